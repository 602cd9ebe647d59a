// XML backup sets of the whole database: written, restored whole or not at all, and
// merged into the tables.

#include "database/DefinizioniSupport.h"
#include "database/schema/LibBackupDB.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/LibXMLTabelle.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

#include <QDir>
#include <QFile>

namespace {

// Replaces the whole content of the file. The ASSERT only leaves this helper: if the file does not
// open, the test is marked as failed but the caller goes on.
void ScriviFile(const QString& nome, const QByteArray& dati)
{
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dati);
}

// Builds the bytes of a prova_fronte file without running a backup. Each row must list its values
// in the order of the columns, key1 first and then denominaz, because the rows carry no column
// names.
QByteArray Fronte(const std::vector<TRigaXML>& righe)
{
    TTabellaXML t;
    t.Colonne = {TColonnaXML::Testo(QStringLiteral("key1"), 16), TColonnaXML::Testo(QStringLiteral("denominaz"), 60)};
    t.Righe = righe;
    return TabellaXMLToBytes(t);
}

} // namespace

// Runs the XML backup, restore and import against a real database, with anna's lock session open.
// Each test starts from the same two rows in prova_fronte and an empty set folder. A test queues
// the folder answer, calls the operation, then judges it by the last message, the rows left in the
// tables and the list of locks. The folder answer must be queued before the call, since the
// operation asks for it while it runs.
class BackupXml : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would go on with a database that may not be there.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        // The trailing slash is needed: the tests make file paths by plain concatenation, as in
        // set + files.first().
        set = cartella.path() + QStringLiteral("/Set/");
        ASSERT_TRUE(QDir().mkpath(set));
        // The fixture does not create prova_fronte itself, so the rows can go in only once the
        // start-up above has succeeded.
        esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {"RSSMRA80A01H501U", "Rossi"}));
        esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {"BNCLRA70C41F205Z", "Bianchi"}));
        // Drops the messages of the preparation, so that a test reads only those of its own
        // operation.
        messaggi();
    }
    void TearDown() override
    {
        // The locks were opened after the base SetUp, so they are closed before the base TearDown.
        ResetLocks();
        DefinizioniTest::TearDown();
    }
    // Gives one "key1|denominaz" text per row, sorted by key so that a comparison does not depend
    // on the physical order. A query that cannot be opened gives an empty list, which fails
    // against the expected rows instead of crashing.
    QStringList fronte()
    {
        QStringList out;
        TUniQuery* q = db->EseguiQuery(TIstruzioneSQL("select key1, denominaz from prova_fronte order by key1"), false,
                                       QString(), true);
        if (!q)
            return out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString() + QLatin1Char('|') + q->Fields(1).AsString();
        db->ChiudiDataSet(q);
        return out;
    }
    // A second table with one row, for the restores that must or must not bring it back.
    void listino()
    {
        ASSERT_TRUE(CreaTabella(QStringLiteral("listino"), TListaCampiDef{{QStringLiteral("codice"), tcText, 10}}));
        esegui("insert into listino (codice) values ('A1')");
    }
    // The operator picks the set's folder.
    void scegli(const QString& cartellaSet) { ui->fileAnswers.push_back(cartellaSet); }
    // A list of locks that cannot be read counts as false, so a read error is not taken for "no
    // locks".
    bool nessunLock()
    {
        IniFile elenco;
        return Locks->LeggiElenco(elenco, 1000) && elenco.sections().isEmpty();
    }
    QString set;
};

TEST_P(BackupXml, BackupERestoreDellInteroDatabase)
{
    scegli(set);
    BackupDatabaseInXML();
    const QStringList messaggiBackup = messaggi();
    ASSERT_FALSE(messaggiBackup.isEmpty());
    EXPECT_TRUE(messaggiBackup.last().startsWith(QStringLiteral("Backup del database ") + nomeDb
                                                 + QStringLiteral(" in formato XML completato")))
        << messaggiBackup.join(QStringLiteral("\n")).toStdString();
    // the definition files' tables hold binary texts: left to the native backup, and said so
    EXPECT_TRUE(messaggiBackup.last().contains(QStringLiteral("tbl_file_res")));
    // The tables are read back from the file names. The two contains() checks prove only those
    // names; the size check is what notices a table left out or a file too many.
    const QStringList files = QDir(set).entryList({QStringLiteral("*.xml")}, QDir::Files);
    QString d, s, t;
    QStringList tabelle;
    for (const QString& f : files) {
        ASSERT_TRUE(LeggiNomeFileSetXML(f, d, s, t)) << f.toStdString();
        EXPECT_EQ(d, nomeDb);
        tabelle << t;
    }
    EXPECT_TRUE(tabelle.contains(QStringLiteral("prova_fronte")));
    EXPECT_TRUE(tabelle.contains(QStringLiteral("au_2025")));
    EXPECT_EQ(tabelle.size(), TabelleSetXML().size());
    // Counted before the restore, since no file of the set carries this table and the restore must
    // leave the number as it is.
    const int righeFile = valore("select count(*) from tbl_file_res").toInt();

    // One row is deleted and the other changed, so the restore has to bring back a missing row and
    // also overwrite an existing one. Adding missing keys alone would leave "Cambiato" in place.
    esegui("delete from prova_fronte where key1 = 'BNCLRA70C41F205Z'");
    esegui("update prova_fronte set denominaz = 'Cambiato'");

    scegli(set);
    RestoreDatabaseInXML();
    const QStringList m = messaggi();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.last().startsWith(QStringLiteral("Restore del database ") + nomeDb + QStringLiteral(" in formato XML completato")))
        << m.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(fronte(), QStringList({"BNCLRA70C41F205Z|Bianchi", "RSSMRA80A01H501U|Rossi"}));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("prova_fronte")));
    EXPECT_EQ(valore("select count(*) from tbl_file_res").toInt(), righeFile) << "tables no set carries stay";
    EXPECT_TRUE(nessunLock()) << "the full lock is released";
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(BackupXml, RestoreConUnFileGuastoNonCambiaNulla)
{
    scegli(set);
    BackupDatabaseInXML();
    // Takes the time stamp of the backup just made. The damaged file needs the same one: a folder
    // with two different stamps is refused as a set before its tables matter, as
    // CartelleCheNonSonoUnSet shows.
    const QString stamp = [&] {
        QString d, s, t;
        LeggiNomeFileSetXML(QDir(set).entryList({QStringLiteral("*.xml")}).first(), d, s, t);
        return s;
    }();
    // The name is valid and only the content is broken, so the file is accepted as part of the set
    // and the failure comes when it is loaded.
    ScriviFile(set + NomeFileSetXML(nomeDb, stamp, QStringLiteral("zz_guasta")), "<xml rotto");
    esegui("update prova_fronte set denominaz = 'Cambiato'");
    // Created after the backup, so the set has no file for it. A restore that drops tables before
    // it fails has to bring this one back too.
    ASSERT_TRUE(CreaTabella(QStringLiteral("estranea"), TListaCampiDef{{QStringLiteral("codice"), tcText, 10}}));
    messaggi();

    scegli(set);
    RestoreDatabaseInXML();
    EXPECT_EQ(fronte(), QStringList({"BNCLRA70C41F205Z|Cambiato", "RSSMRA80A01H501U|Cambiato"}));
    EXPECT_TRUE(EsisteTabella(QStringLiteral("estranea"), false)) << "the tables dropped on the way are back";
    EXPECT_TRUE(EsisteTabella(QStringLiteral("tbl_file_res"), false));
    const QStringList m = messaggi();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.last().contains(QStringLiteral("Tabella non caricata: zz_guasta"))) << m.last().toStdString();
    // "XML non completato" does not contain "XML completato", so the failure message passes this
    // check and only a claim of success is caught. It also relies on the backup's own success
    // message having been dropped above.
    for (const QString& t : m)
        EXPECT_FALSE(t.contains(QStringLiteral("XML completato"))) << t.toStdString();
    EXPECT_TRUE(nessunLock());
}

TEST_P(BackupXml, RestoreDiUnSetSenzaIlFileDiUnaTabella)
{
    // Must exist before the backup, otherwise the set would have no file for it and the restore
    // could not bring its row back.
    listino();
    scegli(set);
    BackupDatabaseInXML();
    messaggi();
    // The stamp in the name is not known here, so the file is found by its ending. Exactly one
    // match also proves that the backup did write this table.
    const QStringList files = QDir(set).entryList({QStringLiteral("*@prova_fronte.xml")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(QFile::remove(set + files.first()));
    // Three states to tell apart: prova_fronte is changed and has lost its file, listino is
    // emptied and has its file, estranea is newer than the set.
    esegui("update prova_fronte set denominaz = 'Cambiato'");
    esegui("delete from listino");
    ASSERT_TRUE(CreaTabella(QStringLiteral("estranea"), TListaCampiDef{{QStringLiteral("codice"), tcText, 10}}));

    scegli(set);
    RestoreDatabaseInXML();
    const QStringList m = messaggi();
    ASSERT_FALSE(m.isEmpty());
    // A table without a file makes the restore partial, not void: the message says "non
    // completato", yet listino is restored. A file that is there but cannot be read stops
    // everything instead, as in the tests with a damaged or truncated file.
    EXPECT_TRUE(m.last().startsWith(QStringLiteral("Restore del database ") + nomeDb + QStringLiteral(" in formato XML non completato")))
        << m.join(QStringLiteral("\n")).toStdString();
    // The table newer than the set and the one whose file was removed are reported alike, in one
    // list.
    EXPECT_TRUE(m.last().contains(QStringLiteral("estranea, prova_fronte"))) << m.last().toStdString();
    EXPECT_EQ(fronte(), QStringList({"BNCLRA70C41F205Z|Cambiato", "RSSMRA80A01H501U|Cambiato"})) << "the table without a file stays";
    EXPECT_TRUE(EsisteTabella(QStringLiteral("estranea"), false));
    EXPECT_EQ(valore("select count(*) from listino").toInt(), 1) << "the tables with a file are restored";
    EXPECT_TRUE(nessunLock());
}

TEST_P(BackupXml, RestoreConUnFileTroncatoNonCambiaNulla)
{
    listino();
    scegli(set);
    BackupDatabaseInXML();
    messaggi();
    const QStringList files = QDir(set).entryList({QStringLiteral("*@prova_fronte.xml")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(set + files.first());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // cut after the first row: the rows read so far would make a table of their own
    const QByteArray dati = f.readAll();
    // The inner search finds the first row and the outer one the end of that row; 4 is the length
    // of "/>" plus the line end, so the cut falls right after it. The file is opened without text
    // mode, so the offsets in the bytes read are true positions in the file.
    ASSERT_TRUE(f.resize(dati.indexOf("/>\r\n", dati.indexOf("<z:row")) + 4));
    f.close();
    esegui("update prova_fronte set denominaz = 'Cambiato'");
    esegui("delete from listino");

    scegli(set);
    RestoreDatabaseInXML();
    const QStringList m = messaggi();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_EQ(m.last(), QStringLiteral("Restore del database %1 in formato XML non completato\r\nTabella non caricata: prova_fronte\r\n"
                                       "Nessuna tabella è stata modificata")
                            .arg(nomeDb));
    for (const QString& t : m)
        EXPECT_FALSE(t.contains(QStringLiteral("XML completato"))) << t.toStdString();
    EXPECT_EQ(fronte(), QStringList({"BNCLRA70C41F205Z|Cambiato", "RSSMRA80A01H501U|Cambiato"}));
    // The file of listino is whole and would have given 1 row. Zero shows that one bad file also
    // holds back the good ones.
    EXPECT_EQ(valore("select count(*) from listino").toInt(), 0) << "no table is restored";
    EXPECT_TRUE(nessunLock());
}

TEST_P(BackupXml, CaratteriDiControlloNelBackup)
{
    // The literal is split because a hex escape takes in all the hex digits that follow: "\x01B"
    // would be a single character. The second half holds a backslash and "x01" as plain text,
    // which must not come back as the control character.
    const QString strano = QStringLiteral("A\x01" "B\x1F" "C \\x01 \\ fine");
    esegui(TIstruzioneSQL("update prova_fronte set denominaz = ? where key1 = 'RSSMRA80A01H501U'", {strano}));
    scegli(set);
    BackupDatabaseInXML();
    const QStringList mb = messaggi();
    ASSERT_FALSE(mb.isEmpty());
    EXPECT_TRUE(mb.last().startsWith(QStringLiteral("Backup del database ") + nomeDb + QStringLiteral(" in formato XML completato")))
        << mb.join(QStringLiteral("\n")).toStdString();
    esegui("update prova_fronte set denominaz = 'Cambiato'");

    scegli(set);
    RestoreDatabaseInXML();
    const QStringList m = messaggi();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.last().contains(QStringLiteral("in formato XML completato"))) << m.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(fronte(), QStringList({"BNCLRA70C41F205Z|Bianchi", "RSSMRA80A01H501U|" + strano}));
}

TEST_P(BackupXml, BackupFallitoNonLasciaIlSet)
{
    // a number the file cannot carry: infinity on SQLite, NaN on PostgreSQL
    ASSERT_TRUE(CreaTabella(QStringLiteral("numeri"), TListaCampiDef{{QStringLiteral("importo"), tcFloat, 0}}));
    esegui(postgres() ? "insert into numeri (importo) values ('NaN')" : "insert into numeri (importo) values (9e999)");
    messaggi();
    scegli(set);
    BackupDatabaseInXML();
    const QStringList m = messaggi();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.last().startsWith(QStringLiteral("Backup del database ") + nomeDb + QStringLiteral(" in formato XML non completato")))
        << m.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(m.last().contains(QStringLiteral("numeri")));
    // Hidden entries and folders are listed too, so a temporary file left behind would also fail
    // the test.
    EXPECT_EQ(QDir(set).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "no partial set for a later restore";
}

TEST_P(BackupXml, CartelleCheNonSonoUnSet)
{
    struct {
        const char* caso;
        QStringList nomi;
        QString messaggio;
    } casi[] = {
        {"no xml at all", {}, QStringLiteral("Nessun file xml presente")},
        {"no file named as a set", {"prova_fronte.xml", "db@2025@prova_fronte.xml"}, QStringLiteral("Nessun file xml presente")},
        {"two databases",
         {"uno@20250101120000@prova_fronte.xml", "due@20250101120000@au_2025.xml"},
         QStringLiteral("Il formato dei file xml non è valido")},
        {"two moments",
         {"uno@20250101120000@prova_fronte.xml", "uno@20250101120001@au_2025.xml"},
         QStringLiteral("Il formato dei file xml non è valido")},
    };
    int i = 0;
    for (const auto& c : casi) {
        // Each case gets a folder of its own (Set/1/, Set/2/ and so on), so the files of one case
        // cannot mix with those of the next.
        const QString dir = set + QString::number(++i) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(dir));
        // The files hold a readable row, "X|Estraneo". If a folder were accepted by mistake, the
        // row would show up in fronte().
        for (const QString& n : c.nomi)
            ScriviFile(dir + n, Fronte({{"X", "Estraneo"}}));
        // Restore and import must refuse the same folders with the same message, so each folder is
        // tried with both.
        for (int modo = 0; modo < 2; ++modo) {
            scegli(dir);
            if (modo == 0)
                RestoreDatabaseInXML();
            else
                ImportaDatabaseInXML();
            const QStringList m = messaggi();
            ASSERT_FALSE(m.isEmpty()) << c.caso;
            EXPECT_TRUE(m.last().startsWith(c.messaggio)) << c.caso << ": " << m.last().toStdString();
            EXPECT_EQ(fronte(), QStringList({"BNCLRA70C41F205Z|Bianchi", "RSSMRA80A01H501U|Rossi"})) << c.caso;
            EXPECT_TRUE(nessunLock()) << c.caso;
        }
    }
}

TEST_P(BackupXml, ImportazioneAggiungeSoloLeRigheNuove)
{
    // Year, month, day, hour, minute and second without separators: the messages show it as
    // 01/03/2025 09:30:00.
    const QString S = QStringLiteral("20250301093000");
    // The first key is already in the table under another name, the second is new. The import
    // keeps "Rossi" and adds only "Verdi", where a restore would have replaced the table.
    ScriviFile(set + NomeFileSetXML(QStringLiteral("altro"), S, QStringLiteral("prova_fronte")),
               Fronte({{"RSSMRA80A01H501U", "Rossi dal file"}, {"VRDGNN60A01F205X", "Verdi"}}));
    // This local variable hides the fixture's listino(), which is not called here. The table does
    // not exist yet, so the import has to create it from the columns in the file.
    TTabellaXML listino;
    listino.Colonne = {TColonnaXML::Testo(QStringLiteral("codice"), 10)};
    listino.Righe = {{"A1"}, {"B2"}};
    ScriviFile(set + NomeFileSetXML(QStringLiteral("altro"), S, QStringLiteral("listino")), TabellaXMLToBytes(listino));

    scegli(set);
    ImportaDatabaseInXML();
    const QStringList m = messaggi();
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.last().startsWith(QStringLiteral("Importazione database altro del 01/03/2025 09:30:00 in formato XML completato")))
        << m.join(QStringLiteral("\n")).toStdString();
    const auto* domanda = ui->last(QStringLiteral("question"));
    ASSERT_NE(domanda, nullptr);
    EXPECT_EQ(domanda->text, QStringLiteral("Importare il database altro del 01/03/2025 09:30:00"));
    EXPECT_EQ(fronte(), QStringList({"BNCLRA70C41F205Z|Bianchi", "RSSMRA80A01H501U|Rossi", "VRDGNN60A01F205X|Verdi"}));
    EXPECT_EQ(valore("select count(*) from listino").toInt(), 2);
    EXPECT_TRUE(nessunLock());
}

TEST_P(BackupXml, ImportazioneRifiutataNonCambiaNulla)
{
    ScriviFile(set + NomeFileSetXML(QStringLiteral("altro"), QStringLiteral("20250301093000"), QStringLiteral("prova_fronte")),
               Fronte({{"VRDGNN60A01F205X", "Verdi"}}));
    // The import test above queues no answer and still goes through, so a refusal has to be queued
    // explicitly, before the call that asks.
    ui->questionAnswers.push_back(MR_NO);
    scegli(set);
    ImportaDatabaseInXML();
    EXPECT_EQ(fronte(), QStringList({"BNCLRA70C41F205Z|Bianchi", "RSSMRA80A01H501U|Rossi"}));
    EXPECT_TRUE(nessunLock());
}

TEST(NomeFileSetXML, PartiDelNome)
{
    // A leading folder and an upper-case extension are accepted, and the table name keeps its
    // case. The refused stamps have 13 digits, or 13 digits and a letter; an empty table name is
    // refused too.
    struct {
        const char* nome;
        bool valido;
        const char* tabella;
    } casi[] = {
        {"rivoroz@20250101120000@prova_fronte.xml", true, "prova_fronte"},
        {"/cartella/Rivoroz@20250101120000@AU_2025.XML", true, "AU_2025"},
        {"prova_fronte.xml", false, ""},
        {"rivoroz@2025010112000@prova.xml", false, ""},
        {"rivoroz@2025010112000x@prova.xml", false, ""},
        {"rivoroz@20250101120000@.xml", false, ""},
        // a name that would reach statement text is no table of a set
        {"rivoroz@20250101120000@t; drop table x.xml", false, ""},
        {"rivoroz@20250101120000@t@u.xml", false, ""},
    };
    for (const auto& c : casi) {
        QString d, s, t;
        EXPECT_EQ(LeggiNomeFileSetXML(QString::fromUtf8(c.nome), d, s, t), c.valido) << c.nome;
        // For a refused name only the return value is checked; what the three output strings then
        // hold is left open.
        if (c.valido) {
            EXPECT_EQ(t, QString::fromUtf8(c.tabella)) << c.nome;
        }
    }
    EXPECT_EQ(NomeFileSetXML(QStringLiteral("db"), QStringLiteral("20250101120000"), QStringLiteral("t")),
              QStringLiteral("db@20250101120000@t.xml"));
}

// The TEST_P bodies run only through this instantiation; the plain TEST above needs neither it nor
// a database.
DZ_DB_TEST_SUITE(BackupXml);
