// The table definitions: the messages for bad ".inf" and ".res" files, what loading
// normalises, and the lookups by table id.

#include "database/DefinizioniSupport.h"

#include "database/engine/UniConnection.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibIniUtils.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

// The application's ".inf" of the tests with one more table named.
QByteArray infCon(const QString& righe)
{
    // Section 3 comes first in what this builds because loading insists on the frontispiece:
    // without it CreaResInfoList fails with its own notices and hides the fault a case is after.
    // For example, infCon("[5]\r\nFileRes=\r\n") names table 3 correctly and leaves only section 5
    // to be refused.
    return ("[3]\r\nFileRes=prova-fronte.res\r\n" + righe).toLatin1();
}

// One bad definition and the message it must produce. The texts in attese are fragments: whatever
// stands between them in the message is free, but their order is checked, so a new case must list
// them as they appear from top to bottom.
struct CasoErrato {
    const char* descrizione;
    QByteArray inf;
    QStringList attese; // lines the operator reads, in this order
};

} // namespace

// Fixture for tests that load a small ".inf" of their own through carica() and then look at the
// global ResInfoList, the messages shown or the tables made from it. The list is shared state, so
// a test that wants to look up names without it has to call FreeResInfoList() first.
class ResInfo : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function, so the derived
        // one has to ask before it goes on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("res-errate"));
        // Runs after both groups of files have been handed over, since the tests refer to them by
        // name. A failed ASSERT here makes GoogleTest skip the test body.
        ASSERT_TRUE(AggiornaTabelleDiSistema());
    }

    // Stores an ".inf" under a new name and loads it.
    bool carica(const QByteArray& inf, QString* nome = nullptr)
    {
        // The counter is shared by all the tests of the process and never goes back, so no two
        // loads use the same name: caso-1.inf, caso-2.inf and so on. The number depends on the
        // tests run before, which is why a caller that needs the name takes it from the out
        // parameter instead of writing it down.
        static int n = 0;
        const QString f = QStringLiteral("caso-%1.inf").arg(++n);
        if (nome)
            *nome = f;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(AggiornaFileTabella(QString::fromLatin1(TBL_FILE_INF), f, inf, QStringLiteral("20250101000000")));
        // The previous list is dropped and the messages so far are taken away before loading, so
        // that what the caller then reads with messaggi() belongs to this load alone. Tests that
        // count the messages rely on this order.
        FreeResInfoList();
        messaggi();
        return CreaResInfoList(f);
    }
};
DZ_DB_TEST_SUITE(ResInfo);

TEST_P(ResInfo, BadDefinitionsStopLoadingWithTheirMessage)
{
    // The id is part of each case, not just a free number: senza-key1.res is refused here under 12
    // but accepted under 121 in LoadingNormalisesWhatItAccepts, and prova-extra.res is refused
    // under 1001 but accepted under 700 in LookupsByTableId. Changing an id can therefore change
    // the rule under test. Ids 0 and 99 are already taken by the built-in table, which makes any
    // definition given for them a duplicate.
    const std::vector<CasoErrato> casi = {
        {"built-in id", infCon("[0]\r\nFileRes=au-2025.res\r\n"), {"Res duplicata", "Id: 0"}},
        {"built-in id 99", infCon("[99]\r\nFileRes=au-2025.res\r\n"), {"Res duplicata", "Id: 99"}},
        {"id above 1000", infCon("[1001]\r\nFileRes=prova-extra.res\r\n"), {"Max Section > 1000"}},
        {"no FileRes", infCon("[5]\r\nFileRes=\r\n"), {"Sezione: 5", "Valore non trovato: FileRes"}},
        {"res not stored", infCon("[5]\r\nFileRes=manca.res\r\n"),
         {"Eccezione generata dalla funzione: TResInfo", "File \"res\" non trovato: manca.res"}},
        {"empty res", infCon("[5]\r\nFileRes=vuota.res\r\n"), {"Res non trovata: vuota.res"}},
        {"no globale", infCon("[5]\r\nFileRes=senza-globale.res\r\n"),
         {"Sezione non trovata: globale", "Nome file res: senza-globale.res"}},
        {"globale not first", infCon("[5]\r\nFileRes=globale-non-prima.res\r\n"),
         {"La sezione [globale] deve essere sempre la prima"}},
        {"table name starting with a digit", infCon("[5]\r\nFileRes=tabella-cifra.res\r\n"),
         {"Nome tabella non valida: 2quadro", "Sezione: globale"}},
        {"table name with a hyphen", infCon("[5]\r\nFileRes=tabella-trattino.res\r\n"),
         {"Nome tabella non valida: quadro-a"}},
        {"table name of another schema", infCon("[5]\r\nFileRes=tabella-schema.res\r\n"),
         {"Nome tabella non valida: pg_catalog.pg_class", "Nome non valido (FileDBF): \"pg_catalog.pg_class\"",
          "Sezione: globale", "Nome file res: tabella-schema.res"}},
        {"mask with $", infCon("[5]\r\nFileRes=maschera-dollaro.res\r\n"), {"Trovato identificativo $(DatiComuni)"}},
        {"mask not stored", infCon("[5]\r\nFileRes=maschera-mancante.res\r\n"),
         {"Nome file Res: maschera-mancante.res", "Sezione: globale", "File non trovato: manca.msk"}},
        {"no column", infCon("[5]\r\nFileRes=una-sezione.res\r\n"), {"Numero sezioni < 2"}},
        {"declaration table without key1", infCon("[12]\r\nFileRes=senza-key1.res\r\n"), {"Sezione non trovata: key1"}},
        {"declaration table without username", infCon("[5]\r\nFileRes=senza-username.res\r\n"),
         {"Sezione non trovata: username"}},
        {"repeated column", infCon("[120]\r\nFileRes=sezione-duplicata.res\r\n"), {"Sezione: key1", "Sezione duplicata"}},
        {"upper-case column name", infCon("[120]\r\nFileRes=nome-maiuscolo.res\r\n"),
         {"Sezione: Importo", "Carattere non valido = I"}},
        {"column name starting with a digit", infCon("[120]\r\nFileRes=colonna-cifra.res\r\n"),
         {"Nome file Res: colonna-cifra.res", "Sezione: 1importo", "Nome non valido (campo): \"1importo\""}},
        {"column name longer than a name can be", infCon("[120]\r\nFileRes=colonna-lunga.res\r\n"),
         {"Nome file Res: colonna-lunga.res", "Sezione: importo_xxx", "al massimo 56 caratteri"}},
        {"column named as an SQL word", infCon("[120]\r\nFileRes=nome-comando.res\r\n"),
         {"Sezione: check", "Nome campo = comando SQL"}},
        // on PostgreSQL "user" is the session's user: a table of that name would read it
        {"table named user", infCon("[5]\r\nFileRes=tabella-user.res\r\n"),
         {"Nome tabella non valida: user", "Nome non valido (FileDBF): \"user\" è una parola riservata",
          "Sezione: globale", "Nome file res: tabella-user.res"}},
        {"table named select", infCon("[5]\r\nFileRes=tabella-select.res\r\n"),
         {"Nome tabella non valida: select", "\"select\" è una parola riservata", "Nome file res: tabella-select.res"}},
        {"column named select", infCon("[120]\r\nFileRes=colonna-select.res\r\n"),
         {"Nome file Res: colonna-select.res", "Sezione: select", "\"select\" è una parola riservata"}},
        {"Indicizzato", infCon("[120]\r\nFileRes=indicizzato.res\r\n"),
         {"Eccezione generata dalla funzione: CreaResInfo", "Identificativo: Indicizzato",
          "Togliere l'identificato Indicizzato"}},
        {"no Posizione", infCon("[120]\r\nFileRes=posizione-mancante.res\r\n"),
         {"Identificativo: Posizione", "Identificativo non trovato"}},
        {"wrong Posizione", infCon("[120]\r\nFileRes=posizione-errata.res\r\n"),
         {"Identificativo: Posizione", "Valore non valido"}},
        {"no TipoCampo", infCon("[120]\r\nFileRes=tipo-mancante.res\r\n"),
         {"Identificativo: TipoCampo", "Identificativo non trovato"}},
        {"TipoCampo X", infCon("[120]\r\nFileRes=tipo-x.res\r\n"), {"Identificativo: TipoCampo", "Valore non valido"}},
        {"unknown TipoCampo", infCon("[120]\r\nFileRes=tipo-sconosciuto.res\r\n"),
         {"Identificativo: TipoCampo", "Valore non valido"}},
        {"text without length", infCon("[120]\r\nFileRes=testo-senza-lunghezza.res\r\n"),
         {"Identificativo: LenCampo", "Identificativo non trovato"}},
        {"text of length 0", infCon("[120]\r\nFileRes=testo-lunghezza-zero.res\r\n"),
         {"Identificativo: LenCampo", "Valore non valido"}},
        {"memo without length", infCon("[120]\r\nFileRes=memo-senza-lunghezza.res\r\n"),
         {"Sezione: note", "Identificativo: LenCampo", "Identificativo non trovato"}},
        {"unknown TipoInput", infCon("[120]\r\nFileRes=tipoinput-errato.res\r\n"),
         {"Identificativo: TipoInput", "Valore non valido"}},
        {"negative IdMask", infCon("[120]\r\nFileRes=idmask-negativo.res\r\n"), {"Identificativo: IdMask", "Valore non valido"}},
    };
    for (const CasoErrato& c : casi) {
        SCOPED_TRACE(c.descrizione);
        QString nome;
        EXPECT_FALSE(carica(c.inf, &nome));
        const QStringList visti = messaggi();
        // Exactly one message is wanted: loading stops at the first fault and does not pile up
        // errors that follow from it. The assertion is fatal because first() below needs a list
        // that is not empty, so a case that fails here also ends the cases after it.
        ASSERT_EQ(visti.size(), 1) << visti.join(QStringLiteral("\n---\n")).toStdString();
        const QString testo = visti.first();
        // Position from which the next fragment is searched. With "Sezione: key1" found at p, it
        // moves to p + 13, and "Sezione duplicata" must come after that point; the same two lines
        // in reverse order would give -1.
        int da = 0;
        for (const QString& riga : c.attese) {
            const int p = testo.indexOf(riga, da);
            EXPECT_GE(p, 0) << "missing \"" << riga.toStdString() << "\" in:\n" << testo.toStdString();
            // After a missing fragment the position stays where it was, so the remaining ones are
            // still checked and the failure reports all that are absent.
            if (p >= 0)
                da = p + riga.size();
        }
        // messaggi() gives the texts only, so the kind is read from the last message that ui
        // received. Refused definitions are errors, while those that loading puts right are shown
        // as information.
        EXPECT_EQ(ui->last("message")->kind, MSG_KIND_ERRORE);
    }
}

TEST_P(ResInfo, MissingInfAndFrontispieceFieldsAreNotices)
{
    // Takes away whatever SetUp() left, because this first load calls CreaResInfoList directly and
    // not through carica(), which would have done it.
    messaggi();
    EXPECT_FALSE(CreaResInfoList(QStringLiteral("manca.inf")));
    // The program stops without its definitions: the notice says how to give them back.
    const QStringList mancante = messaggi();
    ASSERT_EQ(mancante.size(), 1);
    // Only the opening lines are compared exactly. The rest contains the import folder of this
    // run, so the next check looks for that path separately.
    EXPECT_TRUE(mancante[0].startsWith(QStringLiteral("Funzione: CreaResInfoList\r\nNome file Inf manca.inf non trovato\r\n"
                                                      "Nome tabella: tbl_file_inf\r\n")));
    EXPECT_TRUE(mancante[0].contains(QStringLiteral("nella cartella:\r\n") + importa + QStringLiteral("\r\n")))
        << mancante[0].toStdString();

    // No frontispiece at all: the lookup's error, then the notice.
    EXPECT_FALSE(carica("[1]\r\nFileRes=prova-soggetti.res\r\n"));
    // This ".inf" is written without infCon(), so id 3 does not exist. Two messages follow:
    // GetResInfo's "IdRes non trovata" and then the notice about statosq, the first field looked
    // for.
    const QStringList visti = messaggi();
    ASSERT_EQ(visti.size(), 2);
    EXPECT_TRUE(visti[0].contains(QStringLiteral("IdRes non trovata")));
    EXPECT_EQ(visti[1], QStringLiteral("Manca il campo: statosq nel quadro frontespizio"));

    // A frontispiece without relazsq.
    QByteArray fronte = FileTabellaToBytes(QStringLiteral("prova-fronte.res"));
    // Renaming the section header leaves the column and its values in place, so the file still
    // loads as a definition and only the search for relazsq fails. It is stored under a new name
    // to leave prova-fronte.res as it was for the other loads.
    fronte.replace("[relazsq]", "[altro]");
    ASSERT_TRUE(AggiornaFileTabella(QString::fromLatin1(TBL_FILE_RES), QStringLiteral("fronte-senza-relazsq.res"), fronte,
                                    QStringLiteral("20250101000000")));
    EXPECT_FALSE(carica("[3]\r\nFileRes=fronte-senza-relazsq.res\r\n"));
    // A single message this time: the frontispiece exists and statosq is found, so neither of the
    // two messages above appears.
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Manca il campo: relazsq nel quadro frontespizio")});
}

TEST_P(ResInfo, LoadingNormalisesWhatItAccepts)
{
    // Three definitions with something out of the ordinary that must not stop the load: a repeated
    // IdMask, a table name with a ".dbf" extension, and a declaration-style table without key1
    // under an id where that is allowed. The first two leave a notice each, the third none.
    ASSERT_TRUE(carica(infCon("[130]\r\nFileRes=idmask-doppio.res\r\n[120]\r\nFileRes=tabella-dbf.res\r\n"
                              "[121]\r\nFileRes=senza-key1.res\r\n")));
    const QStringList visti = messaggi();
    ASSERT_EQ(visti.size(), 2) << visti.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(visti[0].contains(QStringLiteral("Sezione: due\r\nIdMask: 7\r\nIdMask duplicata")));
    EXPECT_TRUE(visti[1].startsWith(QStringLiteral("Nome tabella non valida: quadro_a.dbf\r\nSezione: globale")));
    EXPECT_EQ(ui->last("message")->kind, MSG_KIND_INFORMAZIONE);

    // QUADRO_A.DBF is the table quadro_a; a lower-case type letter is its upper-case
    // type, with the length that type always has.
    EXPECT_EQ(GetNomeTabella(120, meMessaggio), QStringLiteral("quadro_a"));
    EXPECT_EQ(ReadStringRes(120, QStringLiteral("importo"), QStringLiteral("TipoCampo"), QString()), QStringLiteral("N"));
    // The defaults passed here, an empty string and 0, differ from the values expected, so "N" and
    // 15 can only come from the loaded definition.
    EXPECT_EQ(ReadIntegerRes(120, QStringLiteral("importo"), QStringLiteral("LenCampo"), 0), 15);
    EXPECT_EQ(GetNomeTabella(121, meMessaggio), QStringLiteral("senza_key1")) << "outside the declaration key1 is not needed";
    EXPECT_EQ(GetResInfo(3, meNessuno)->GetFileMSK(), QStringLiteral("prova-fronte.msk"));

    // ... and the table is made with that type.
    ASSERT_TRUE(CreaTabelleDiPartenza(false));
    // Compares the table just created with its definition; 0 is the result for a table that agrees
    // with it. The check on the errors shown then covers the creation and the comparison together.
    EXPECT_EQ(VerificaStruttura(120), 0);
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(ResInfo, LookupsByTableId)
{
    ASSERT_TRUE(carica(infCon("[1]\r\nFileRes=prova-soggetti.res\r\n[12]\r\nFileRes=PROVA-QUADRO-EL.RES\r\n"
                              "[700]\r\nFileRes=prova-extra.res\r\n")));
    // The list is indexed by table id, so its size is the highest id plus one: 700 + 1 = 701. Most
    // positions are holes, which is why an id such as 50 can be within the range and still have no
    // definition.
    EXPECT_EQ(ResInfoList->size(), size_t(701));
    EXPECT_TRUE(EsisteResInfo(700));
    EXPECT_FALSE(EsisteResInfo(50));
    EXPECT_FALSE(EsisteResInfo(-1));

    messaggi();
    // Three ways for an id to be wrong, each with its own message: 50 is a hole in the list, 701
    // is the first position past the end (the last is 700), and -3 is negative. The call for 702
    // asks for no message, and the list of exactly three texts below proves that it stayed silent.
    EXPECT_EQ(GetResInfo(50, meMessaggio), nullptr);
    EXPECT_EQ(GetResInfo(701, meMessaggio), nullptr);
    EXPECT_EQ(GetResInfo(-3, meMessaggio), nullptr);
    EXPECT_EQ(GetResInfo(702, meNessuno), nullptr);
    EXPECT_EQ(messaggi(), (QStringList{QStringLiteral("Nome funzione : GetResInfo\r\nIdRes non trovata\r\nIdRes: 50"),
                                       QStringLiteral("Nome funzione : GetResInfo\r\nIdRes > ResInfoList.Count\r\nIdRes: 701"),
                                       QStringLiteral("Nome funzione : GetResInfo\r\nIdRes < 0\r\nIdRes: -3")}));
    // The same hole as above, but the caller's choice of meEccezione turns the message into an
    // exception.
    EXPECT_THROW(GetResInfo(50, meEccezione), Exception);

    EXPECT_EQ(GetNomeTabella(12, meNessuno), QStringLiteral("prova_quadro_el"));
    EXPECT_EQ(GetNomeTabella(50, meNessuno), QString());
    // The ".inf" wrote this name in capitals; it is kept in lower case, so comparisons with stored
    // names do not depend on how the ".inf" was typed.
    EXPECT_EQ(GetNomeFileRes(12, meNessuno), QStringLiteral("prova-quadro-el.res"));
    EXPECT_TRUE(IsQuadroAdElementi(12));
    EXPECT_FALSE(IsQuadroAdElementi(1));
    EXPECT_FALSE(IsQuadroAdElementi(50));
    EXPECT_EQ(GetIdResDaNomeTabella(QStringLiteral("PROVA_QUADRO_EL")), 12);
    // Both 0 and 99 carry this table and the lower id is returned. Since 0 is a valid answer,
    // callers have to test for -1, not for zero, to know that a name was not found.
    EXPECT_EQ(GetIdResDaNomeTabella(QStringLiteral("au_2025")), 0);
    EXPECT_EQ(GetIdResDaNomeTabella(QStringLiteral("nessuna")), -1);

    EXPECT_EQ(GetListaNomeCampiRes(1, 2), QStringLiteral("key1,cognome"));
    // A count of 0 means all the columns, and so does a count above the six there are, as the next
    // line shows with 99. With 2 only key1 and cognome are returned, in the order of the
    // definition.
    EXPECT_EQ(GetListaNomeCampiRes(1, 0), QStringLiteral("key1,cognome,nome,newstatus,ultmoddate,username"));
    EXPECT_EQ(GetListaNomeCampiRes(1, 99), GetListaNomeCampiRes(1, 0));
    EXPECT_EQ(GetListaNomeCampiRes(50, 0), QString());

    EXPECT_EQ(ReadStringRes(3, QStringLiteral("globale"), QStringLiteral("ViewListaNomeCampi"), QString()),
              QStringLiteral("key1,denominaz"));
    EXPECT_EQ(ReadStringRes(50, QStringLiteral("globale"), QStringLiteral("Titolo"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_TRUE(ReadBoolRes(3, QStringLiteral("denominaz"), QStringLiteral("Obbligatorio"), false));
    // Changes the loaded definition of table 3, so the reads that follow see the new values: the
    // list of names, "key1,denominaz" before, becomes "*" when none is given, and the sort order
    // becomes 2. Checks on the original values have to come before this line.
    ImpostaViewListaRes(3, QString(), 2, QStringLiteral("denominaz"), QStringLiteral("key1"));
    EXPECT_EQ(ReadStringRes(3, QStringLiteral("globale"), QStringLiteral("ViewListaNomeCampi"), QString()), QStringLiteral("*"));
    EXPECT_EQ(ReadIntegerRes(3, QStringLiteral("globale"), QStringLiteral("ViewListaSortOrder"), 0), 2);

    // The pointer can be dereferenced without a test because infCon() always defines id 3 and the
    // load above succeeded.
    const TResInfoData d = LeggiResInfoData(*GetResInfo(3, meNessuno), QStringLiteral("datanasc"));
    EXPECT_EQ(d.Posizione, 3);
    EXPECT_EQ(d.TipoCampo, QLatin1Char('D'));
    EXPECT_EQ(d.LenCampo, 10);
    EXPECT_EQ(d.TipoInput, 4);
    EXPECT_EQ(d.IdMask, 2);
    EXPECT_EQ(d.ImageIndex, -1);
    EXPECT_EQ(d.NumCol, 5);

    // ids 0 and 99 name the same table: listed once when sorted.
    const std::optional<QStringList> tabelle = GetListaTabelleRes(true);
    // The result is an optional, empty when no definitions are loaded, as the end of this test
    // shows after FreeResInfoList(). It has to be checked before it is used.
    ASSERT_TRUE(tabelle);
    EXPECT_EQ(tabelle->count(QStringLiteral("au_2025")), 1);
    EXPECT_EQ(GetListaTabelleRes(false)->count(QStringLiteral("au_2025")), 2);

    // tabella-dbf.res is not named in this ".inf", so the name is read from the file itself. It
    // comes back in lower case but still with ".dbf"; the extension is only taken off when the
    // definition is loaded, where the same table is quadro_a.
    QString nome = QStringLiteral("prima");
    GetNomeTabellaDaFileRes(QStringLiteral("tabella-dbf.res"), nome);
    EXPECT_EQ(nome, QStringLiteral("quadro_a.dbf"));

    FreeResInfoList();
    EXPECT_EQ(ResInfoList, nullptr);
    EXPECT_FALSE(GetListaTabelleRes(true));
    EXPECT_EQ(GetIdResDaNomeTabella(QStringLiteral("au_2025")), -1);
}

TEST_P(ResInfo, TableNamesFromAnotherApplicationsDefinitions)
{
    QString inf;
    ASSERT_TRUE(carica(infCon("[1]\r\nFileRes=prova-soggetti.res\r\n[12]\r\nFileRes=prova-quadro-el.res\r\n"), &inf));
    ASSERT_TRUE(CreaTabelleDiPartenza(false));
    // With the list gone, the names below can only come from the ".inf" passed as the last
    // argument. The tables were created beforehand because GetNomeTabella, when given an ".inf",
    // also wants the table to exist in the database.
    FreeResInfoList();

    EXPECT_EQ(GetNomeTabella(12, meMessaggio, inf), QStringLiteral("prova_quadro_el"));
    // A table the other application names but this database lacks gives the empty name.
    ASSERT_TRUE(carica(infCon("[1]\r\nFileRes=prova-soggetti.res\r\n[121]\r\nFileRes=senza-key1.res\r\n"), &inf));
    FreeResInfoList();
    messaggi();
    EXPECT_EQ(GetNomeTabella(121, meNessuno, inf), QString());
    EXPECT_TRUE(messaggi().isEmpty());
    EXPECT_EQ(GetNomeTabella(121, meMessaggio, inf), QString());
    EXPECT_TRUE(messaggi().join(QString()).contains(QStringLiteral("Tabella non trovata: senza_key1")));
    EXPECT_EQ(GetNomeTabella(40, meNessuno, inf), QString());

    QString v;
    // The fallback comes before the identifier and the section in the argument list, and the
    // result is returned through v. The same fallback is given when the identifier is missing and
    // when the ".inf" itself cannot be found.
    ReadStringResEsterna(inf, meNessuno, 1, v, QStringLiteral("def"), QStringLiteral("LenCampo"), QStringLiteral("nome"));
    EXPECT_EQ(v, QStringLiteral("30"));
    ReadStringResEsterna(inf, meNessuno, 1, v, QStringLiteral("def"), QStringLiteral("Manca"), QStringLiteral("nome"));
    EXPECT_EQ(v, QStringLiteral("def"));
    ReadStringResEsterna(QStringLiteral("manca.inf"), meNessuno, 1, v, QStringLiteral("def"), QStringLiteral("LenCampo"),
                         QStringLiteral("nome"));
    EXPECT_EQ(v, QStringLiteral("def"));
}

TEST_P(ResInfo, TableNameLongerThan28StopsTheTables)
{
    // Loading accepts all three; the length is only checked when the tables are made.
    // "tabella_nome_lungo_" has 19 characters, so nine more give 28, which is allowed, and ten
    // more give 29, which is not.
    ASSERT_TRUE(carica(infCon("[121]\r\nFileRes=tabella-28.res\r\n[122]\r\nFileRes=tabella-29.res\r\n"
                              "[123]\r\nFileRes=prova-extra.res\r\n")));
    messaggi();
    EXPECT_FALSE(CreaTabelleDiPartenza(false));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Nome tabella troppo lungo (Max = 28)\r\n"
                                                     "Nome tabella: tabella_nome_lungo_xxxxxxxxxx")});
    // The table of id 121 was made before 122 was refused and it stays: stopping does not undo
    // what was already created.
    EXPECT_TRUE(db->EsisteTabella(QStringLiteral("tabella_nome_lungo_yyyyyyyyy"), false));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("prova_extra"), false)) << "later ids are not processed";
}

TEST_P(ResInfo, DefinitionsOfAnOldProgramOnDisk)
{
    // The folder names end with a slash because file names are simply appended to them, here and
    // in the expected paths.
    const QString vecchio = cartella.path() + QStringLiteral("/vecchio/");
    QDir().mkpath(vecchio + QStringLiteral("dati"));
    PrgConf.OldDirs.Info = vecchio;
    PrgConf.OldDirs.Dati = vecchio + QStringLiteral("dati/");
    // The ASSERT inside the lambda returns from the lambda only, so a file that cannot be written
    // is reported but the test goes on.
    auto scrivi = [](const QString& nome, const QByteArray& testo) {
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testo);
    };
    // Each section stands for one outcome: 4 names a ".rsx" although the file on disk is a ".res",
    // 5 has no name at all, and 6 names a file that is not there. The empty quadro4.dbf written
    // below is enough, since only its presence matters.
    scrivi(vecchio + QStringLiteral("vecchio.inf"), "[4]\r\nFileRes=quadro4.rsx\r\n[5]\r\nFileRes=\r\n[6]\r\nFileRes=manca.res\r\n");
    scrivi(vecchio + QStringLiteral("quadro4.res"), "[globale]\r\nFileDBF=Quadro4.DBF\r\n[key1]\r\nLenCampo=16\r\n");
    scrivi(vecchio + QStringLiteral("dati/quadro4.dbf"), "");

    QString v;
    ReadStringResEsterna(vecchio + QStringLiteral("vecchio.inf"), meNessuno, 4, v, QString(), QStringLiteral("LenCampo"),
                         QStringLiteral("key1"));
    EXPECT_EQ(v, QStringLiteral("16")) << "the \".res\" beside the \".inf\", whatever extension it was named with";
    // A name with "DBF" is a file of the old data folder, which must be there.
    EXPECT_EQ(GetNomeTabella(4, meMessaggio, vecchio + QStringLiteral("vecchio.inf")),
              PrgConf.OldDirs.Dati + QStringLiteral("quadro4.dbf"));
    messaggi();
    EXPECT_EQ(GetNomeTabella(5, meMessaggio, vecchio + QStringLiteral("vecchio.inf")), QString());
    EXPECT_TRUE(messaggi().join(QString()).contains(QStringLiteral("Identificativo non assegnato: FileRes\r\nSezione: 5")));
    EXPECT_EQ(GetNomeTabella(6, meMessaggio, vecchio + QStringLiteral("vecchio.inf")), QString());
    EXPECT_TRUE(messaggi().join(QString()).contains(QStringLiteral("File non trovato: ") + vecchio + QStringLiteral("manca.res")));
    // PrgConf is global and outlives the test, so the folders are cleared for the tests that
    // follow.
    PrgConf.OldDirs.Info.clear();
    PrgConf.OldDirs.Dati.clear();
}

TEST_P(ResInfo, StructureChecksAreRememberedUntilATableOrItsDefinitionChanges)
{
    ASSERT_TRUE(carica(infCon("[12]\r\nFileRes=prova-quadro-el.res\r\n[120]\r\nFileRes=tabella-dbf.res\r\n")));
    TUniConnection& c = *db->Connessione();
    // the statements that read a table's columns from the catalogue
    QStringList lette;
    c.Traccia = [&](const QString& sql) {
        if (sql.contains(QLatin1String("table_info")) || sql.contains(QLatin1String("to_regclass")))
            lette << sql;
    };
    c.TracciaAttiva = nullptr;
    // Plays one start of the program and returns how many catalogue reads it took. Both lists are
    // emptied first, so each count, and the events looked at afterwards, belong to the latest
    // start only.
    auto avvia = [&]() {
        lette.clear();
        eventi.clear();
        EXPECT_TRUE(CreaTabelleDiPartenza(true));
        return lette.size();
    };
    EXPECT_GT(avvia(), 0) << "first start: every table is created or checked";
    EXPECT_EQ(avvia(), 0) << "nothing changed: nothing read again";
    // a table beside them (a lookup table loaded later in the start) changes none of theirs
    TUniDB* accanto = nuovaSessione();
    esegui(*accanto, QStringLiteral("create table tabella_accanto (codice varchar(5))"));
    EXPECT_EQ(avvia(), 0) << "another table made: the checked ones are not read again";
    // the section handlers still hear of every table
    EXPECT_NE(std::find(eventi.begin(), eventi.end(), std::pair<unsigned, int>{MSG_AFTER_CHECK_FILE_DBF, 12}),
              eventi.end());

    // another workstation drops a column: the table is checked and rebuilt from its definition
    TUniDB* altro = nuovaSessione();
    // The change is made by a second session, so the first one cannot know of it from its own
    // statements. The next start has to notice it, put the column back, and then remember the
    // table as checked again.
    esegui(*altro, QStringLiteral("alter table prova_quadro_el drop column qa001003"));
    EXPECT_GT(avvia(), 0);
    EXPECT_TRUE(colonne(QStringLiteral("prova_quadro_el")).contains(QStringLiteral("qa001003")));
    EXPECT_EQ(avvia(), 0);

    // a definition that changed: its table is checked and gets the new column
    QByteArray res = FileTabellaToBytes(QStringLiteral("prova-quadro-el.res"));
    // Puts a new column at position 7 and moves the three after it: newstatus from 7 to 8,
    // ultmoddate from 8 to 9, username from 9 to 10. The later replacements include the section
    // header, so the "Posizione=7" of the new column is not touched.
    res.replace("[newstatus]", "[qa001005]\r\nPosizione=7\r\nTipoCampo=A\r\nLenCampo=5\r\n[newstatus]");
    res.replace("[newstatus]\r\nPosizione=7", "[newstatus]\r\nPosizione=8");
    res.replace("[ultmoddate]\r\nPosizione=8", "[ultmoddate]\r\nPosizione=9");
    res.replace("[username]\r\nPosizione=9", "[username]\r\nPosizione=10");
    ASSERT_TRUE(AggiornaFileTabella(QString::fromLatin1(TBL_FILE_RES), QStringLiteral("prova-quadro-el.res"), res,
                                    QStringLiteral("20991231000000")));
    // Storing the ".res" does not alter the definitions already in memory; they have to be loaded
    // again before a start can see the new column.
    ASSERT_TRUE(carica(infCon("[12]\r\nFileRes=prova-quadro-el.res\r\n[120]\r\nFileRes=tabella-dbf.res\r\n")));
    EXPECT_GT(avvia(), 0);
    EXPECT_TRUE(colonne(QStringLiteral("prova_quadro_el")).contains(QStringLiteral("qa001005")));
    c.Traccia = nullptr;
}
