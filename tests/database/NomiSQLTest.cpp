// Names read from files, catalogues and rows of the database reach statement text only
// through the one check; constant text written in the code is the only text rewritten.

#include "database/DbFixture.h"
#include "database/engine/Dialect.h"
#include "database/schema/LibAggiornaTabelle.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/UniConnection.h"

#include <QFile>
#include <QSysInfo>
#include <sqlite3.h>

namespace {

// A column name that makes the create statement two more statements, all valid.
const char* const kAttacco = "x text); drop table vittima; create table y (z";

// Joins every recorded text whatever its kind, so a test can search for a file or column name
// without knowing which window showed it. The result is empty when nothing was shown.
QString messaggiMostrati(testsupport::ScriptedUi& ui)
{
    QStringList testi;
    for (const auto& s : ui->shown)
        testi << s.text;
    return testi.join(QStringLiteral("\n---\n"));
}

} // namespace

TEST(NomeSQL, SoloNomiSempliciPassano)
{
    // Exactly the longest accepted name; the table below adds one character to it to pin the limit
    // from both sides.
    const QString massimo(LUNGHEZZA_MASSIMA_NOME_SQL, QLatin1Char('a'));
    const struct {
        QString nome;
        // Expected result of the strict check, which is also the one VerificaNomeSQL applies: it
        // must throw exactly when this is false. A "#" name therefore throws even though IsNomeSQL
        // accepts it with its second argument set to true.
        bool semplice;
        bool temporanea; // also accepted as a temporary table's name
    } casi[] = {
        {QStringLiteral("key1"), true, true},
        {QStringLiteral("tbl_2025_fr"), true, true},
        {QStringLiteral("_bck_20250101120000"), true, true},
        {QStringLiteral("Cognome"), true, true},
        {massimo, true, true},
        {massimo + QLatin1Char('a'), false, false},
        {QString(), false, false},
        {QStringLiteral("1importo"), false, false},
        {QStringLiteral("2025"), false, false},
        {QStringLiteral("pg_catalog.pg_class"), false, false},
        {QStringLiteral("a b"), false, false},
        {QStringLiteral("a-b"), false, false},
        {QStringLiteral("a;b"), false, false},
        {QStringLiteral("1=1 or key1"), false, false},
        {QString::fromLatin1(kAttacco), false, false},
        {QStringLiteral("a integer); drop table x; --"), false, false},
        {QStringLiteral("a\"b"), false, false},
        {QStringLiteral("a'b"), false, false},
        {QStringLiteral("a]b"), false, false},
        {QStringLiteral("a\nb"), false, false},
        {QStringLiteral("perch\u00e9"), false, false},
        {QStringLiteral("key1 "), false, false},
        {QStringLiteral("#lavoro"), false, true},
        {QStringLiteral("##comune"), false, true},
        {QStringLiteral("##") + massimo, false, true},
        {QStringLiteral("#_") + massimo, false, false},
        {QStringLiteral("###x"), false, false},
        {QStringLiteral("#"), false, false},
        {QStringLiteral("##"), false, false},
        {QStringLiteral("#1x"), false, false},
        {QStringLiteral("x#"), false, false},
        {QStringLiteral("##x; drop table vittima"), false, false},
        // the engines' reserved words, in any case; words that only begin like one pass
        {QStringLiteral("select"), false, false},
        {QStringLiteral("User"), false, false},
        {QStringLiteral("CURRENT_USER"), false, false},
        {QStringLiteral("#order"), false, false},
        {QStringLiteral("##from"), false, false},
        {QStringLiteral("null"), false, false},
        {QStringLiteral("users"), true, true},
        {QStringLiteral("selezione"), true, true},
        {QStringLiteral("key"), true, true},
        {QStringLiteral("anno"), true, true},
    };
    // The "#" or "##" prefix does not count towards the length: "##" plus the longest name passes,
    // while "#_" plus the same name leaves one character too many after the prefix and fails.
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome.toStdString());
        EXPECT_EQ(IsNomeSQL(c.nome), c.semplice);
        EXPECT_EQ(IsNomeSQL(c.nome, true), c.temporanea);
        if (c.semplice)
            EXPECT_NO_THROW(VerificaNomeSQL(c.nome, QStringLiteral("prova")));
        else
            EXPECT_THROW(VerificaNomeSQL(c.nome, QStringLiteral("prova")), EDatabaseError);
    }
    // Written as try and catch rather than EXPECT_THROW because the error's contents matter: its
    // kind, the source passed as second argument and the refused name must all be there for the
    // operator to find the bad file.
    try {
        VerificaNomeSQL(QString::fromLatin1(kAttacco), QStringLiteral("file dati.xml"));
        ADD_FAILURE() << "name accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), TTipoErroreDB::Uso);
        EXPECT_TRUE(e.message().contains(QStringLiteral("dati.xml"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QString::fromLatin1(kAttacco))) << e.message().toStdString();
    }
}

// Unlike VerificaNomeSQL, this function accepts names that are not simple and puts them in
// brackets, so their text can only be read as one name. It throws when brackets cannot hold the
// name.
TEST(NomeSQL, NomeDiTabellaComeLoScriveUnIstruzione)
{
    EXPECT_EQ(NomeTabellaSQL(QStringLiteral("tbl_2025_fr")), QStringLiteral("tbl_2025_fr"));
    EXPECT_EQ(NomeTabellaSQL(QStringLiteral("##comune")), QStringLiteral("##comune"));
    // any other name between the brackets the dialect quotes
    EXPECT_EQ(NomeTabellaSQL(QStringLiteral("2025")), QStringLiteral("[2025]"));
    // A name that already has its brackets is not wrapped a second time.
    EXPECT_EQ(NomeTabellaSQL(QStringLiteral("[2025]")), QStringLiteral("[2025]"));
    EXPECT_EQ(NomeTabellaSQL(QStringLiteral("t; drop table vittima")), QStringLiteral("[t; drop table vittima]"));
    // A closing bracket inside the name would end the quoting early, so "[a]]" fails because its
    // inner part is "a]". Line breaks and names that are empty or blank, with or without brackets,
    // are refused as well.
    for (const char* nome : {"a]; drop table vittima; --", "[a]]", "a\nb", "", "[]", " "})
        EXPECT_THROW(NomeTabellaSQL(QString::fromLatin1(nome)), EDatabaseError) << nome;
}

TEST(NomeSQL, CostruttoriRifiutanoUnaCondizioneComeNome)
{
    // Pasted unchecked in front of a comparison, this text would make the condition true for every
    // row.
    const QString attacco = QStringLiteral("1=1 or key1");
    EXPECT_THROW(SQLOrderBy({attacco}, true), EDatabaseError);
    // One bad name is enough to refuse the whole list, even after a valid one.
    EXPECT_THROW(SQLSelect({QStringLiteral("key1"), attacco}), EDatabaseError);
    EXPECT_THROW(SQLCondizioneTesto(attacco, opUguale, QString()), EDatabaseError);
    EXPECT_THROW(SQLCondizioneNumero(attacco, opUguale, 1), EDatabaseError);
    EXPECT_THROW(SQLCondizioneLike(attacco, lkContiene, QString()), EDatabaseError);
    EXPECT_THROW(SQLFrom(QStringLiteral("pg_catalog.pg_class")), EDatabaseError);
    // Temporary table names are accepted here, unlike the dotted name above. The trailing space
    // belongs to the contract: pieces are joined with + and need a separator.
    EXPECT_EQ(SQLFrom(QStringLiteral("#lavoro")).Testo, QStringLiteral("from #lavoro "));
}

class NomiSQLDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        // The free functions used by these tests take no connection argument, so the global is
        // pointed at the fixture's. It only borrows the pointer; db keeps ownership.
        UniDB = db.get();
        // The table that the hostile names try to drop. Its survival shows that no part of a name
        // ran as a statement.
        esegui(QStringLiteral("create table vittima (a int)"));
    }
    void TearDown() override
    {
        // Cleared before the base fixture tears down, so the global does not outlive the
        // connection it borrows.
        UniDB = nullptr;
        DbTest::TearDown();
    }

    bool vittimaPresente() { return db->EsisteTabella(QStringLiteral("vittima"), false); }

    // An XML table file with a key column and a second column of the given name.
    QString fileXML(const QString& nomeColonna)
    {
        QString nome = nomeColonna;
        // The ampersand goes first: replaced later, it would also hit the entities just written
        // and turn "&apos;" into "&amp;apos;". Double quotes need no escape because the attributes
        // are delimited by single quotes.
        nome.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('\''), QLatin1String("&apos;"));
        // A line break has to be written as a character reference, since an XML parser turns a raw
        // one inside an attribute into a space.
        nome.replace(QLatin1Char('<'), QLatin1String("&lt;")).replace(QLatin1Char('\n'), QLatin1String("&#10;"));
        // The column under test is declared with the plain name c2, which the data row uses, and
        // carries the given name in rs:name. The file thus stays well-formed XML whatever that
        // name contains.
        const QString testo = QStringLiteral(
            "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
            "\txmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n"
            "<s:Schema id='RowsetSchema'>\r\n"
            "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"
            "\t\t<s:AttributeType name='key1' rs:number='1'><s:datatype dt:type='string' dt:maxLength='16'/></s:AttributeType>\r\n"
            "\t\t<s:AttributeType name='c2' rs:name='%1' rs:number='2'><s:datatype dt:type='string' dt:maxLength='10'/>"
            "</s:AttributeType>\r\n"
            "\t\t<s:extends type='rs:rowbase'/>\r\n"
            "\t</s:ElementType>\r\n"
            "</s:Schema>\r\n"
            "<rs:data>\r\n"
            "\t<z:row key1='A' c2='x'/>\r\n"
            "</rs:data>\r\n"
            "</xml>\r\n")
                                  .arg(nome);
        const QString file = cartella.filePath(testsupport::UniqueName(QStringLiteral("tabella")) + QStringLiteral(".xml"));
        QFile f(file);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testo.toUtf8());
        // The local QFile is destroyed on return, which flushes and closes it before the caller
        // reads the path.
        return file;
    }
};
DZ_DB_TEST_SUITE(NomiSQLDb);

TEST_P(NomiSQLDb, ColonneDiUnFileXMLConSQLRifiutate)
{
    // the well-formed file loads: the refusals below are the names'
    const QString buono = fileXML(QStringLiteral("cognome"));
    ASSERT_TRUE(XMLToTabella(buono, QStringLiteral("importata")));
    // Dropped again so that finding no "importata" in the loop below is proof of a refusal and not
    // confused with this first import.
    EXPECT_TRUE(EliminaTabella(QStringLiteral("importata")));

    for (const QString& colonna : {QString::fromLatin1(kAttacco), QStringLiteral("a integer); drop table vittima; --"),
                                   QStringLiteral("1a"), QStringLiteral("pg_catalog.pg_class"), QStringLiteral("a\"b")}) {
        SCOPED_TRACE(colonna.toStdString());
        const QString file = fileXML(colonna);
        // Emptied on each pass, so the file and column names searched for must come from this
        // refusal and not from an earlier one.
        ui->shown.clear();
        EXPECT_FALSE(XMLToTabella(file, QStringLiteral("importata")));
        EXPECT_TRUE(vittimaPresente());
        EXPECT_FALSE(db->EsisteTabella(QStringLiteral("importata"), false));
        const QString testo = messaggiMostrati(ui);
        EXPECT_TRUE(testo.contains(file)) << testo.toStdString();
        // The message quotes the column name as it was read, without escaping: for a"b the text
        // must contain "a"b".
        EXPECT_TRUE(testo.contains(QLatin1Char('"') + colonna + QLatin1Char('"'))) << testo.toStdString();

        // the reader of the import folder's files refuses it the same way
        ui->shown.clear();
        TVirtualTable* dati = XMLToTabellaVirtuale(file);
        EXPECT_EQ(dati, nullptr);
        // Reached only if the expectation above failed; the table is then released so that a
        // failing run does not keep it locked.
        if (dati)
            UnlockTabella(dati);
        EXPECT_TRUE(messaggiMostrati(ui).contains(file));
    }
    EXPECT_TRUE(vittimaPresente());
}

TEST_P(NomiSQLDb, ColonneDiUnDataSetConSQLNonCreanoTabelle)
{
    // what a dBase archive or any data set brings: the statement is not even built
    ui->shown.clear();
    // The first column is valid and the second is not: the check must cover the whole list before
    // anything is created, so no table with the good column alone may remain.
    EXPECT_FALSE(CreaTabella(QStringLiteral("importata"),
                             TListaCampiDef{{QStringLiteral("key1"), tcText, 16}, {QString::fromLatin1(kAttacco), tcText, 5}}));
    EXPECT_TRUE(vittimaPresente());
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("importata"), false));
    EXPECT_TRUE(messaggiMostrati(ui).contains(QString::fromLatin1(kAttacco)));
}

TEST_P(NomiSQLDb, RegistroDelleTabelleGlobaliNonEseguito)
{
    // a program registers its "##" tables; a row written otherwise is data, never a statement
    TUniDB* proprietario = nuovaSessione();
    // The owning session stays open for the whole test, so its registered table is in use and the
    // sweep must leave it alone.
    esegui(*proprietario, QStringLiteral("create table ##vera (a int)"));
    // A session mark in the form each engine uses, standing for a session that is gone, so the
    // sweep treats the rows inserted with it as left behind. The embedded form ends with this
    // machine's host name.
    const QString morta = postgres() ? QStringLiteral("pg:1:1") : QStringLiteral("999999:1@") + QSysInfo::machineHostName();
    const QString ins = QStringLiteral("insert into dz_tabelle_globali (nome, sessione) values (?, ?)");
    // Two names carry a second statement, "vittima" is a real table without the "##" prefix, and
    // "##" has nothing after it. They are bound as parameters, so they enter the registry exactly
    // as written.
    for (const char* nome : {"##x; drop table vittima", "##x where 1=1; drop table vittima; --", "vittima", "##"})
        esegui(TIstruzioneSQL(ins, {QString::fromLatin1(nome), morta}));

    TUniDB* nuovo = nuovaSessione(); // each connection sweeps the registry
    EXPECT_TRUE(nuovo->EsisteTabella(QStringLiteral("vittima"), false));
    // Of five registry rows, the four inserted by hand go and the one for ##vera stays, which is
    // why the count below must be 1.
    EXPECT_TRUE(nuovo->EsisteTabella(QStringLiteral("##vera"), false));
    // the rows that name no table of the program are forgotten
    EXPECT_EQ(valore(QStringLiteral("select count(*) from dz_tabelle_globali")).toInt(), 1);
}

TEST_P(NomiSQLDb, TabelleDelCatalogoConNomiNonValidiIgnorate)
{
    // The double quotes make the whole text one identifier, so a table with this name really
    // exists in the catalogue and nothing is dropped here.
    esegui(QStringLiteral("create table \"strana; drop table vittima\" (a int)"));
    const std::optional<QStringList> tabelle = TabelleDelDatabase();
    // An absent value is kept apart from an empty list, and the optional must hold a value before
    // it is dereferenced below.
    ASSERT_TRUE(tabelle.has_value());
    EXPECT_TRUE(tabelle->contains(QStringLiteral("vittima"), Qt::CaseInsensitive));
    EXPECT_FALSE(tabelle->contains(QStringLiteral("strana; drop table vittima"), Qt::CaseInsensitive));
    // a name brought from the catalogue is quoted where it is still named
    EXPECT_TRUE(GetListaCampiTabella(QStringLiteral("strana; drop table vittima")).size() == 1);
    EXPECT_TRUE(vittimaPresente());
}

TEST_P(NomiSQLDb, SoloIlTestoCostanteERiscritto)
{
    esegui(QStringLiteral("create table quadro (key1 varchar(20), cognome varchar(40))"));
    // Holds every character a rewriting step could mistake for syntax: both kinds of quote, single
    // and doubled, a comment mark and a semicolon. It must come back identical.
    const QString cognome = QStringLiteral("D'AMICO \"X\" -- ; '' \"\"");
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into quadro (key1, cognome) values (?, ?)"),
                                         {QStringLiteral("K1"), cognome})));

    // bound values are never rewritten
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("cognome")}) + SQLFrom(QStringLiteral("quadro")));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Fields(0).AsString(), cognome);
    // Closed before q is reused for the next query, since the pointer to this data set would
    // otherwise be lost.
    ChiudiDataSet(q);

    // text built at run time runs as it stands: a name the dialect quoted stays a name
    q = EseguiQuery(QStringLiteral("select ") + TDialect::QuotaNome(QStringLiteral("cognome")) + QStringLiteral(" from quadro"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Fields(0).AsString(), cognome);
    ChiudiDataSet(q);
    // The same rule for a statement that writes: the quoted table name in a QString must reach the
    // engine as a name, not as a text value.
    ASSERT_TRUE(EseguiSQL(QStringLiteral("update ") + TDialect::QuotaNome(QStringLiteral("quadro"))
                          + QStringLiteral(" set key1 = 'K2'")));
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select key1 from quadro"))).toString(), QStringLiteral("K2"));

    // constant text written in the code keeps its texts between double quotes
    ASSERT_TRUE(EseguiSQL("update quadro set cognome = \"L'ALTRO\""));
    // The statement above is passed as a plain string literal, not a QString, and that selects the
    // rewriting: "L'ALTRO" between double quotes becomes a text value with its apostrophe kept. In
    // a QString the same quotes mark a name.
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select cognome from quadro"))).toString(), QStringLiteral("L'ALTRO"));
}

TEST_P(NomiSQLDb, OgniParolaCheIlMotoreNonPrendeComeNomeERifiutata)
{
    // every keyword the engine knows: where it cannot name a table and its column in the
    // statements the program writes, the check refuses it
    QStringList parole;
    if (postgres()) {
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select word from pg_get_keywords()"), false, QString(), true);
        ASSERT_NE(q, nullptr);
        for (q->First(); !q->Eof(); q->Next())
            parole << q->Fields(0).AsString();
        // The words have been copied into the list by now, so the data set can be closed before
        // the statements below run.
        db->ChiudiDataSet(q);
    } else {
        for (int i = 0; i < sqlite3_keyword_count(); ++i) {
            const char* z = nullptr;
            int n = 0;
            // SQLite returns a pointer and a length, and the text is not zero-terminated, so the
            // string must be built with n. Its keywords come in capitals and are lowered to match
            // the names tried.
            sqlite3_keyword_name(i, &z, &n);
            parole << QString::fromLatin1(z, n).toLower();
        }
    }
    // Guards against a vacuous pass: with an empty or truncated list the loop would check little
    // or nothing.
    ASSERT_GT(parole.size(), 100);
    TUniConnection& c = *db->Connessione();
    QStringList rifiutateDalMotore;
    for (const QString& k : parole) {
        // Every %1 receives the same word, which thus serves as table, column, index prefix and
        // qualified column. For "order" the first statement becomes "create table order (order
        // integer, b integer)", which the engine rejects.
        const QString t = QStringLiteral("create table %1 (%1 integer, b integer); create index %1_idx on %1 (%1); "
                                         "insert into %1 (%1, b) values (1, 2); update %1 set %1 = 3 where %1 = 1; "
                                         "select %1, b from %1 where %1 = 3 order by %1; select x.%1 from %1 x; "
                                         "delete from %1 where %1 = 3")
                              .arg(k);
        bool rifiutata = false;
        // Run one at a time, stopping at the first error: the later statements depend on the
        // table, and one refusal is enough to rule the word out.
        for (const QString& istruzione : t.split(QStringLiteral("; "))) {
            try {
                c.Esegui(istruzione);
            } catch (const EDatabaseError&) {
                rifiutata = true;
                break;
            }
        }
        try {
            // Runs whether or not the word was refused, as an error halfway leaves the table
            // behind. The name is quoted because a reserved word could not be named otherwise, and
            // an error here is ignored since it says nothing about the check.
            c.Esegui(QStringLiteral("drop table if exists ") + TDialect::QuotaNome(k));
        } catch (const EDatabaseError&) {
        }
        // The implication runs one way: a word the engine refuses must be refused by IsNomeSQL,
        // but the check may be stricter, so words the engine accepts are not tested.
        if (rifiutata) {
            rifiutateDalMotore << k;
            EXPECT_FALSE(IsNomeSQL(k)) << k.toStdString();
        }
    }
    // the words of the report among them
    for (const char* k : {"select", "order", "from", "null"})
        EXPECT_TRUE(rifiutateDalMotore.contains(QString::fromLatin1(k))) << k;
    // Asserted for this engine alone; the embedded one is not required to refuse "user", although
    // IsNomeSQL refuses it on both.
    if (postgres()) {
        EXPECT_TRUE(rifiutateDalMotore.contains(QStringLiteral("user")));
    }
}
