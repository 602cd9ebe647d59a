// Statements, scripts, queries and tables; text that compares ignoring case;
// values with quotes and decimal commas travel unchanged.

#include "database/DbFixture.h"

#include <QSysInfo>

namespace {

// The tests lean on details of this definition: key1 takes 16 characters, cognome 40, note has no
// limit, and the decimals differ in scale because the scale shows in the field type. The position
// counts too, since the catalogue test reads columns 0 and 6 and expects 8 in all.
const char* kTabellaAnagrafica =
    "create table anagrafica (key1 varchar(16) default '', key2 decimal(6,0) default 0, cognome varchar(40) default '', "
    "importo decimal(15,5) default 0, percentuale decimal(6,3) default 0, nascita date, note text default '', "
    "grande decimal(20,6) default 0)";

} // namespace

class Istruzioni : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Skipped when the base SetUp failed, as there may be no session to run it on.
        if (!HasFatalFailure())
            esegui(QString::fromLatin1(kTabellaAnagrafica));
    }
};
DZ_DB_TEST_SUITE(Istruzioni);

TEST_P(Istruzioni, EseguiSQLConValoriERigheToccate)
{
    // Starts at a value no statement returns, so a count that was never written cannot pass for a
    // real one.
    int righe = -1;
    ASSERT_TRUE(db->EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into anagrafica (key1, key2, cognome) values (?, ?, ?)"),
                                             {QStringLiteral("RSSMRA80A01H501U"), 1, QStringLiteral("ROSSI")}),
                              righe, QStringLiteral("test"), true));
    EXPECT_EQ(righe, 1);
    esegui(TIstruzioneSQL(QStringLiteral("insert into anagrafica (key1, key2, cognome) values (?, ?, ?)"),
                          {QStringLiteral("RSSMRA80A01H501U"), 2, QStringLiteral("ROSSI")}));
    // The key is given in small letters while both rows hold it in capitals; the count of 2 below
    // proves that the comparison ignores case for bound values, and the like after it does so for
    // a pattern.
    ASSERT_TRUE(db->EseguiSQL(TIstruzioneSQL(QStringLiteral("update anagrafica set importo = ? where key1 = ?"),
                                             {12.5, QStringLiteral("rssmra80a01h501u")}),
                              righe, QStringLiteral("test"), true));
    EXPECT_EQ(righe, 2) << "text compares ignoring case";
    EXPECT_EQ(valore(QStringLiteral("select count(*) from anagrafica where cognome like 'ros%'")).toInt(), 2);
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(Istruzioni, ErroreDiSintassiSenzaAttesa)
{
    EXPECT_FALSE(db->EseguiSQL(QStringLiteral("updat anagrafica set x = 1"), QStringLiteral("Prova"), true));
    EXPECT_EQ(erroriMostrati(), 1);
    // A syntax error would fail the same way each time, so the operator must not be offered
    // another attempt.
    EXPECT_EQ(ui->count("retry"), 0);
    const auto* m = ui->last("message");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->text.contains(QStringLiteral("EseguiSQL")));
    EXPECT_TRUE(m->text.contains(QStringLiteral("SQL: updat anagrafica set x = 1")));
    EXPECT_TRUE(m->text.contains(QStringLiteral("Nome funzione: Prova")));

    // without ViewError: false in silence
    EXPECT_FALSE(db->EseguiSQL(QStringLiteral("updat anagrafica set x = 1"), QStringLiteral("Prova"), false));
    EXPECT_EQ(erroriMostrati(), 1);
    // A query that fails in silence gives a null pointer, which is all the caller has to go by.
    // The count of shown errors stays at 1, from the first statement.
    EXPECT_EQ(db->EseguiQuery(QStringLiteral("select * from manca"), false, QString(), false), nullptr);
    EXPECT_EQ(erroriMostrati(), 1);
}

TEST_P(Istruzioni, ScriptDiPiuIstruzioni)
{
    int righe = 0;
    // Holds semicolons that must not split it, one inside quotes and one in a comment, and a GO
    // line that separates statements without being one.
    const QString script = QStringLiteral(
        "insert into anagrafica (key1, cognome) values ('A', 'uno');\r\n"
        "insert into anagrafica (key1, cognome) values ('B', 'due; con punto e virgola');\r\n"
        "GO\r\n"
        "-- a comment; with a semicolon\r\n"
        "update anagrafica set importo = 3 where key1 in ('A', 'B')");
    ASSERT_TRUE(db->EseguiScript(script, righe, false, QStringLiteral("test")));
    // The counts of the statements are added up: 1 and 1 for the inserts, 2 for the update.
    EXPECT_EQ(righe, 4);
    EXPECT_EQ(valore(QStringLiteral("select cognome from anagrafica where key1 = 'b'")).toString(),
              QStringLiteral("due; con punto e virgola"));

    // a failing statement stops the script and is reported
    EXPECT_FALSE(db->EseguiScript(QStringLiteral("delete from anagrafica where key1 = 'A'; selec 1; delete from anagrafica"),
                                  false, QStringLiteral("test")));
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_TRUE(ui->last("message")->text.contains(QStringLiteral("EseguiScriptSQL")));
    // Of rows A and B only B is left. The first delete stands although the script failed after it,
    // and the last one, which would have emptied the table, did not run.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from anagrafica")).toInt(), 1);
}

TEST_P(Istruzioni, QueryCursoreECampi)
{
    // Five rows share the key K, with key2 from 1 to 5 and importo at 1.25 times key2, so each row
    // can be recognised by its number.
    for (int i = 1; i <= 5; ++i)
        esegui(TIstruzioneSQL(QStringLiteral("insert into anagrafica (key1, key2, importo, nascita) values (?, ?, ?, ?)"),
                              {QStringLiteral("K"), i, i * 1.25, QDate(2000, 1, i)}));
    TUniQuery* q = db->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from anagrafica where key1 = ? order by key2 desc"),
                                                  {QStringLiteral("k")}),
                                   false, QString(), true);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->RecordCount(), 5);
    // The name is in capitals although the column is not: fields are found ignoring case.
    // Descending order puts 5 first.
    EXPECT_EQ(q->FieldByName(QStringLiteral("KEY2")).AsInteger(), 5);
    EXPECT_TRUE(q->Bof());
    int visti = 0;
    // Running past the end leaves the cursor on the last row, the one with key2 1. That is why the
    // Prior after the loop reaches key2 2 and does not merely return to the last row.
    while (!q->Eof()) {
        ++visti;
        q->Next();
    }
    EXPECT_EQ(visti, 5);
    EXPECT_EQ(q->FieldByName(QStringLiteral("key2")).AsInteger(), 1);
    q->Prior();
    EXPECT_EQ(q->FieldByName(QStringLiteral("key2")).AsInteger(), 2);
    // Text is given the Italian way: 2 times 1.25 reads as 2,5 and the date as day, month, year.
    // AsDate returns the date itself.
    EXPECT_EQ(q->FieldByName(QStringLiteral("importo")).AsString(), QStringLiteral("2,5"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("nascita")).AsString(), QStringLiteral("02/01/2000"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("nascita")).AsDate(), QDate(2000, 1, 2));
    // Last sets Eof at once, without a further Next, so a loop on Eof started from here would
    // visit nothing. RecNo counts from 1.
    q->Last();
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->RecNo(), 5);
    // The two lookups differ on an unknown name: FindField returns null, FieldByName throws.
    EXPECT_EQ(q->FindField(QStringLiteral("manca")), nullptr);
    EXPECT_THROW(q->FieldByName(QStringLiteral("manca")), EDatabaseError);
    EXPECT_EQ(db->ListaElementi().size(), 1u);
    // Closing also takes the query off the session's list and sets the caller's variable to null,
    // so the pointer cannot be used afterwards by mistake.
    db->ChiudiDataSet(q);
    EXPECT_EQ(q, nullptr);
    EXPECT_TRUE(db->ListaElementi().empty());
}

// The table is empty here, so the types can only come from the columns and not from values read.
TEST_P(Istruzioni, TipiDeiCampiLettiDalServer)
{
    TUniQuery* q = db->EseguiQuery(QStringLiteral("select * from anagrafica"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    // Size depends on the type: the length for a string, the digits after the comma for a decimal,
    // 0 for a date or a memo. So decimal(6,3) gives ftBCD with 3, and decimal(15,5) gives ftFMTBcd
    // with 5.
    struct Atteso {
        const char* nome;
        TFieldType tipo;
        int size;
    };
    const Atteso attesi[] = {{"key1", ftString, 16},    {"key2", ftBCD, 0},   {"cognome", ftString, 40},
                             {"importo", ftFMTBcd, 5},  {"percentuale", ftBCD, 3}, {"nascita", ftDate, 0},
                             {"note", ftMemo, 0},       {"grande", ftFMTBcd, 6}};
    for (const Atteso& a : attesi) {
        const TField* f = q->FindField(QString::fromLatin1(a.nome));
        ASSERT_NE(f, nullptr) << a.nome;
        EXPECT_EQ(f->DataType(), a.tipo) << a.nome;
        EXPECT_EQ(f->Size(), a.size) << a.nome;
    }
    db->ChiudiDataSet(q);
    // the same from the catalogue
    const TFieldDefs colonne = db->Connessione()->ColonneTabella(QStringLiteral("anagrafica"));
    ASSERT_EQ(colonne.size(), 8);
    EXPECT_EQ(colonne[0].DataType, ftString);
    EXPECT_EQ(colonne[0].Size, 16);
    EXPECT_EQ(colonne[6].DataType, ftMemo);
}

TEST_P(Istruzioni, TestoPiuLungoDelCampoRifiutato)
{
    // 17 characters against a column of 16 must be refused, not cut; the 16 of the next statement
    // are the longest that fit.
    EXPECT_FALSE(db->EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into anagrafica (key1) values (?)"),
                                              {QStringLiteral("12345678901234567")}),
                               QStringLiteral("test"), false));
    EXPECT_TRUE(db->EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into anagrafica (key1) values (?)"),
                                             {QStringLiteral("1234567890123456")}),
                              QStringLiteral("test"), false));
}

TEST_P(Istruzioni, ApostrofiVirgoletteEVirgolaDecimale)
{
    // Each piece would do harm if pasted into a statement: the apostrophe ends a literal, the
    // dashes open a comment, the semicolon splits, the question mark reads as a placeholder. Bound
    // as a value, it is plain text.
    const QString difficile = QStringLiteral("D'AMICO \"X\" 12,5 -- ; ? \\ è");
    esegui(TIstruzioneSQL(QStringLiteral("insert into anagrafica (key1, cognome, note, importo) values (?, ?, ?, ?)"),
                          {QStringLiteral("Q"), difficile, difficile, 1234.56}));
    TUniQuery* q = db->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from anagrafica where cognome = ?"), {difficile}),
                                   false, QString(), true);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("note")).AsString(), difficile);
    EXPECT_EQ(q->FieldByName(QStringLiteral("importo")).AsString(), QStringLiteral("1234,56"));
    // through the data set: Italian text in, the same value out
    q->Edit();
    // The dot groups the thousands and the comma marks the decimals, so this is 1234.5.
    q->FieldByName(QStringLiteral("importo")).SetAsString(QStringLiteral("1.234,5"));
    // The doubled text has 54 characters, too many for cognome with its 40, so it goes to note
    // alone.
    q->FieldByName(QStringLiteral("note")).SetAsString(difficile + difficile);
    q->Post();
    db->ChiudiDataSet(q);
    EXPECT_DOUBLE_EQ(valore(QStringLiteral("select importo from anagrafica")).toDouble(), 1234.5);
    EXPECT_EQ(valore(QStringLiteral("select note from anagrafica")).toString(), difficile + difficile);
}

TEST_P(Istruzioni, ApriTabellaInOrdineDiChiave)
{
    // Inserted out of order and in mixed case. An order by character code would put the capitals A
    // and C before the small letters.
    const QList<QPair<QString, int>> righe = {{QStringLiteral("c"), 2}, {QStringLiteral("A"), 3}, {QStringLiteral("b"), 1},
                                              {QStringLiteral("a"), 1}, {QStringLiteral("C"), 1}};
    for (const auto& r : righe)
        esegui(TIstruzioneSQL(QStringLiteral("insert into anagrafica (key1, key2) values (?, ?)"), {r.first, r.second}));
    TUniTable* t = db->ApriTabella(QStringLiteral("anagrafica"), QString(), true, false, false, true);
    ASSERT_NE(t, nullptr);
    QStringList ordine;
    // The case is levelled because a1 and A3 have equal keys when case is ignored, and only key2
    // decides between them.
    for (t->First(); !t->Eof(); t->Next())
        ordine << t->FieldByName(QStringLiteral("key1")).AsString().toLower() + t->FieldByName(QStringLiteral("key2")).AsString();
    EXPECT_EQ(ordine, (QStringList{QStringLiteral("a1"), QStringLiteral("a3"), QStringLiteral("b1"), QStringLiteral("c1"),
                                   QStringLiteral("c2")}));
    db->ChiudiDataSet(t);

    EXPECT_EQ(db->ApriTabella(QStringLiteral("manca"), QString(), true, false, false, true), nullptr);
    ASSERT_NE(ui->last("message"), nullptr);
    EXPECT_TRUE(ui->last("message")->text.startsWith(QStringLiteral("Tabella non trovata o non correttamente installata")));
    EXPECT_EQ(db->ApriTabella(QString(), QString(), true, false, false, true), nullptr);
    EXPECT_EQ(ui->last("message")->text, QStringLiteral("Nome tabella non specificata"));
}

TEST_P(Istruzioni, TabellaTemporanea)
{
    auto altra = nuovaSessione();
    // Created with a capital and used below without it: the names of temporary tables ignore case
    // as well.
    esegui(QStringLiteral("create table #Lavoro (codice varchar(10), valore decimal(15,5))"));
    esegui(TIstruzioneSQL(QStringLiteral("insert into #lavoro (codice, valore) values (?, ?)"), {QStringLiteral("X"), 2.5}));
    EXPECT_TRUE(db->EsisteTabella(QStringLiteral("#lavoro"), false));
    EXPECT_TRUE(db->EsisteTabella(QStringLiteral("#LAVORO"), false));
    EXPECT_FALSE(altra->EsisteTabella(QStringLiteral("#lavoro"), false)) << "a session's temporary table is its own";
    // The # belongs to the name, so the bare name must find nothing.
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("lavoro"), false));
    // The top 1 form comes from SQL Server and neither PostgreSQL nor SQLite knows it, so the
    // statement is translated before the engine gets it.
    EXPECT_DOUBLE_EQ(valore(QStringLiteral("select top 1 valore from #lavoro where codice = 'x'")).toDouble(), 2.5);
    TUniTable* t = db->ApriTabella(QStringLiteral("#lavoro"), QString(), true, false, true, true);
    ASSERT_NE(t, nullptr);
    t->Edit();
    t->FieldByName(QStringLiteral("valore")).SetAsFloat(3);
    t->Post();
    db->ChiudiDataSet(t);
    EXPECT_DOUBLE_EQ(valore(QStringLiteral("select valore from #lavoro")).toDouble(), 3);
    esegui(QStringLiteral("drop table #lavoro"));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("#lavoro"), false));

    // a global one is seen by every session
    esegui(QStringLiteral("create table ##comune (a int)"));
    EXPECT_TRUE(altra->EsisteTabella(QStringLiteral("##comune"), false));
    // Any session may drop a global table, not just its creator, and the first session must see it
    // gone.
    esegui(*altra, QStringLiteral("drop table ##comune"));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("##comune"), false));
}

TEST_P(Istruzioni, TabelleGlobaliOrfaneSpazzateAllAvvio)
{
    // One table will lose its owner and the other keeps it, so the sweep has to tell them apart
    // and not drop them all.
    TUniDB* proprietario = nuovaSessione();
    esegui(*proprietario, QStringLiteral("create table ##orfana (a int)"));
    esegui(*proprietario, QStringLiteral("create table ##viva (a int)"));
    // the owner of the first one is gone (a program that crashed)
    const QString morta = postgres() ? QStringLiteral("pg:1:1") : QStringLiteral("999999:1@") + QSysInfo::machineHostName();
    // Instead of crashing a program, the test rewrites the owner recorded for ##orfana to a
    // session that is not there. On SQLite the record also carries the name of this machine.
    esegui(TIstruzioneSQL(QStringLiteral("update dz_tabelle_globali set sessione = ? where nome = ?"),
                          {morta, QStringLiteral("##orfana")}));
    // Opening a session is what starts the sweep, so this must come after the owner was changed.
    TUniDB* nuovo = nuovaSessione();
    EXPECT_FALSE(nuovo->EsisteTabella(QStringLiteral("##orfana"), false));
    EXPECT_TRUE(nuovo->EsisteTabella(QStringLiteral("##viva"), false));
    // dropped by its owner, it leaves nothing behind
    esegui(*proprietario, QStringLiteral("drop table ##viva"));
    // Zero takes both paths: the sweep removed the record of ##orfana and the drop removed that of
    // ##viva. The register itself is kept out of the list of tables.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from dz_tabelle_globali")).toInt(), 0);
    EXPECT_FALSE(db->GetListaTabelle(QString(), false)->contains(QStringLiteral("dz_tabelle_globali")));
}

TEST_P(Istruzioni, ElencoDegliElementiAllaChiusura)
{
    // A session of its own is closed with items still open, so the fixture's db is left alone.
    auto altro = nuovaSessione();
    TUniQuery* q = altro->EseguiQuery(QStringLiteral("select * from anagrafica"), false, QString(), true);
    TUniTable* t = altro->ApriTabella(QStringLiteral("anagrafica"), QString(), true, false, false, false);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(altro->ListaElementi().size(), 2u);
    EXPECT_EQ(altro->ListaElementi()[0].Tipo, tiQuery);
    EXPECT_EQ(altro->ListaElementi()[1].Tipo, tiTabella);
    // Empties what was shown so far, so the message found below can only come from the closing.
    ui->shown.clear();
    chiudiSessione(altro);
    ASSERT_NE(ui->last("message"), nullptr);
    const QString testo = ui->last("message")->text;
    EXPECT_TRUE(testo.startsWith(QStringLiteral("Lista Items non vuota! Num. Items = 2")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Query: select * from anagrafica")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Tabella: anagrafica")));
}

TEST_P(Istruzioni, ComponenteNonValido)
{
    TVirtualTable vt;
    try {
        // A data set with no statement behind it cannot be run again; the error must name the
        // class of the object that was passed.
        ReExecuteDataSetOnError(&vt);
        FAIL() << "expected an error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("DataSet non valido: TVirtualTable")));
    }
}
