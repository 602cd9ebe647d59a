// The take-over of sectioned ASCII files: parsing of declarant blocks and rows, rows
// updated or appended, the run whole or nothing.

#include "TrasferimentoSupport.h"

#include "database/schema/LibStatoQuadri.h"
#include "database/locks/LockTabelleHook.h"
#include "support/TestSupport.h"
#include "transfer/KRipresaAscii.h"

#include <QTemporaryDir>

namespace {

// Sorted by key1 these codes come out as BNC, RSS, VRD. Queries ordered by key1 therefore list the
// rows of BNC before those of RSS, whatever the order of the blocks in the file.
const QString RSS = QStringLiteral("RSSMRA80A01H501U");
const QString BNC = QStringLiteral("BNCNNA85B41F205X");
const QString VRD = QStringLiteral("VRDLGU70C10L219Y");

// The bytes are written without text mode, so the line ends and encodings under test reach the
// parser exactly as given. The file is closed when f goes out of scope, before the caller can open
// the returned path.
QString scrivi(const QString& percorso, const QByteArray& dati)
{
    QFile f(percorso);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dati);
    return percorso;
}

} // namespace

// Needs no database. The same file goes through the successive parsing steps: the list of
// declarants, the lines of one declarant, a run of rows of one table, a single row, a single
// field.
TEST(RipresaAsciiLettura, BlocchiRigheECampi)
{
    QTemporaryDir dir;
    // CR, LF and CR LF line ends; a block of RSS, one of BNC, then RSS again
    const QString file = scrivi(dir.filePath(QStringLiteral("a.qrt")),
                                "intestazione\r\n[3]\r\nkey1=rssmra80a01h501u\r\n\r\n[7]\rkey1=x\nkey2=1\r\n[7]\r\nkey2=2\r\n"
                                "[ 7]\r\nnome=a=b\r\n[9]\r\n[7]\r\nkey2=3\r\n[3]\r\nkey1=RSSMRA80A01H501U\r\ncognome=R\r\n"
                                "[3]\r\nKEY1=BNCNNA85B41F205X\r\n[7]\r\nkey2=9\r\n[3]\r\nkey1=RSSMRA80A01H501U\r\n");
    TRipresaAscii r;
    // One entry for each "[3]" block, in file order and with repeats kept. The codes come back in
    // upper case, and the name "KEY1" counts as well as "key1".
    EXPECT_EQ(r.ListCFfromFile(file), (QStringList{RSS, RSS, BNC, RSS}));

    // The code is asked for in lower case to show that the comparison ignores case. Two
    // neighbouring blocks of RSS form the run; the block of BNC closes it, so the last "[3]" of
    // RSS stays out.
    const QStringList blocco = r.ListRESfromFile(file, RSS.toLower());
    EXPECT_EQ(blocco, (QStringList{"[3]", "key1=rssmra80a01h501u", "[7]", "key1=x", "key2=1", "[7]", "key2=2", "[ 7]",
                                   "nome=a=b", "[9]", "[7]", "key2=3", "[3]", "key1=RSSMRA80A01H501U", "cognome=R"}))
        << "the first run of its blocks, empty lines left out";
    EXPECT_TRUE(r.ListRESfromFile(file, VRD).isEmpty());

    int n = 0;
    // The run starts at index 2 of the block and lasts while "[7]" headers follow one another. "[
    // 7]" is not such a header and closes it, so the later "[7]" at index 10 is not counted.
    const auto sette = r.ListExctractRes(blocco, 7, n);
    ASSERT_TRUE(sette);
    EXPECT_EQ(n, 2) << "only the first run of rows of table 7";
    EXPECT_EQ(*sette, (QStringList{"[7]", "key1=x", "key2=1", "[7]", "key2=2"}));
    EXPECT_EQ(r.PosizioneRiga, 7);
    // For a table the block does not hold, the result is empty and the count goes from 2 back to
    // 0, so a caller never sees the count of an earlier search.
    EXPECT_FALSE(r.ListExctractRes(blocco, 8, n));
    EXPECT_EQ(n, 0);

    // The extraction of single rows starts from this cursor, which the searches above have moved.
    // Without going back to 0 the first row of table 7, at index 2, would be missed.
    r.PosizioneRiga = 0;
    EXPECT_EQ(r.ListExctractFinal(blocco, 7), (QStringList{"[7]", "key1=x", "key2=1"}));
    EXPECT_EQ(r.PosizioneRiga, 5);
    EXPECT_EQ(r.ListExctractFinal(blocco, 7), (QStringList{"[7]", "key2=2"})) << "\"[ 7]\" ends the row";
    EXPECT_EQ(r.PosizioneRiga, 7);

    // One line for each rule of the field lookup: a repeated name, a name with a leading blank, an
    // empty value, and a value that itself contains "=".
    const QStringList riga{"[7]", "Key2=4", "key2=5", " nome=spazio", "vuoto=", "valore=a=b"};
    // Names are compared without regard to case, and of two lines with the same name the first
    // wins: 4, not 5.
    EXPECT_EQ(TRipresaAscii::GetCampoTxt(&riga, QStringLiteral("KEY2"), QStringLiteral("d")), "4");
    EXPECT_EQ(TRipresaAscii::GetCampoTxt(&riga, QStringLiteral("nome"), QStringLiteral("d")), "d") << "the blank belongs to the name";
    // An empty value counts as a missing one, so the caller gets its own default. A caller that
    // must tell the two apart cannot do so from this result.
    EXPECT_EQ(TRipresaAscii::GetCampoTxt(&riga, QStringLiteral("vuoto"), QStringLiteral("d")), "d");
    EXPECT_EQ(TRipresaAscii::GetCampoTxt(&riga, QStringLiteral("valore"), QString()), "a=b");
    EXPECT_EQ(TRipresaAscii::GetCampoTxt(nullptr, QStringLiteral("valore"), QStringLiteral("d")), "d");
    // The cut is at the first "=", so later ones stay in the value. Without any "=" the whole text
    // is returned, in upper case like the rest.
    EXPECT_EQ(TRipresaAscii::ValoreDopoUguale(QStringLiteral("key1=abc=d")), "ABC=D");
    EXPECT_EQ(TRipresaAscii::ValoreDopoUguale(QStringLiteral("senzauguale")), "SENZAUGUALE");
}

// The same accented value in three encodings: a single byte per character without a byte order
// mark, UTF-8 with its mark, and UTF-16 little endian with its mark. All three must give the same
// code.
TEST(RipresaAsciiLettura, CodificheDelFile)
{
    QTemporaryDir dir;
    TRipresaAscii r;
    const QString ansi = scrivi(dir.filePath(QStringLiteral("ansi.qrt")), "[3]\r\nkey1=citt\xE0\r\n");
    const QString utf8 = scrivi(dir.filePath(QStringLiteral("utf8.qrt")), "\xEF\xBB\xBF[3]\nkey1=citt\xC3\xA0\n");
    // Both sizes are explicit because UTF-16 text holds zero bytes, at which a plain C string
    // would end. The text has 15 units of 2 bytes, hence 30; a change to the text needs a new
    // count. The last line has no line end and must be read all the same.
    const QString utf16 = scrivi(dir.filePath(QStringLiteral("utf16.qrt")),
                                 QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"[3]\r\nkey1=città"), 30));
    // The upper case is expected beyond ASCII too: the accented letter must change along with the
    // others.
    for (const QString& f : {ansi, utf8, utf16})
        EXPECT_EQ(r.ListCFfromFile(f), QStringList{QStringLiteral("CITTÀ")}) << f.toStdString();
}

// Database tests of the sectioned take-over. The helpers write the rows stored beforehand and read
// the tables back as one string a row, columns joined by "|", so that a whole table is compared at
// once.
class RipresaAscii : public TrasferimentoTest {
protected:
    void SetUp() override
    {
        TrasferimentoTest::SetUp();
        // A fatal failure inside the base SetUp only leaves that function. Without this check the
        // set-up would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // The hook is global and the lambda keeps a pointer to this fixture, so it must not
        // outlive the test; TearDown takes it away before anything else is torn down.
        InviaMessaggioMainForm = [this](unsigned, int, int) { ++aggiornamentiAlbero; };
    }
    void TearDown() override
    {
        InviaMessaggioMainForm = nullptr;
        TrasferimentoTest::TearDown();
    }
    // username is left out on purpose: a stored row the take-over does not touch can then be told
    // by its empty last column.
    void dichiarante(const QString& cf, int key3, const QString& cognome, const QString& nome = QString())
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into rip_fronte (key1, key3, cognome, nome) values (?, ?, ?, ?)"),
                              {cf, key3, cognome, nome}));
    }
    // Ordered by the progressive key3, so the expected lists also show in what order new
    // declarants were numbered.
    QStringList fronte() { return righe(QStringLiteral("select key1, key3, cognome, nome, username from rip_fronte order by key3")); }
    QStringList qa()
    {
        return righe(QStringLiteral("select key1, key2, qa001001, qa001002, qa001003, username from rip_qa order by key1, key2"));
    }
    QStringList qb() { return righe(QStringLiteral("select key1, qb001001, qb001002, username from rip_qb order by key1")); }

    int aggiornamentiAlbero = 0;
    TRipresaAscii ripresa;
};
DZ_DB_TEST_SUITE(RipresaAscii);

// Stored and new rows in one run, with the rules for values side by side: blanks trimmed, upper
// case, empty values skipped, key3 and username of the file ignored. The rows before the first
// "[3]" belong to nobody, so VRD gets no row. The "[0]" and "[101]" blocks are passed over without
// an error.
TEST_P(RipresaAscii, AggiornaEAccodaLeRighe)
{
    // The highest stored progressive is 5, so BNC, which is not stored yet, must become 6.
    dichiarante(RSS, 5, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    esegui(TIstruzioneSQL(QStringLiteral("insert into rip_qa (key1, key2, qa001001, qa001003) values (?, 1, 10, 'VECCHIO')"), {RSS}));
    const QString file = scriviFile(QStringLiteral("studio.QRT"), {
        QStringLiteral("righe prima del primo blocco"), QStringLiteral("[7]"), QStringLiteral("key1=") + VRD,
        QStringLiteral("[3]"), QStringLiteral("key1=") + RSS, QStringLiteral("cognome=  rossi srl  "), QStringLiteral("nome="),
        QStringLiteral("key3=99"),
        QStringLiteral("[9]"), QStringLiteral("key1=") + RSS, QStringLiteral("qb001001=abc"), QStringLiteral("qb001002 =7"),
        QStringLiteral("[7]"), QStringLiteral("key1=") + RSS, QStringLiteral("key2=1"), QStringLiteral("qa001001=20,50"),
        QStringLiteral("qa001003="),
        QStringLiteral("[7]"), QStringLiteral("key1=") + RSS.toLower(), QStringLiteral("key2=2"),
        QStringLiteral("qa001002=31/12/2024"), QStringLiteral("qa001003=  nuovo "), QStringLiteral("username=pippo"),
        QStringLiteral("[0]"), QStringLiteral("key1=") + RSS, QStringLiteral("[101]"), QStringLiteral("key1=") + RSS,
        QStringLiteral("[3]"), QStringLiteral("key1=") + BNC, QStringLiteral("cognome=Bianchi"),
        QStringLiteral("[7]"), QStringLiteral("key1=") + BNC, QStringLiteral("key2=1"), QStringLiteral("qa001003=x"),
    });
    std::vector<int> progresso;
    ripresa.Progresso = [&](int p) { progresso.push_back(p); };
    EXPECT_TRUE(ripresa.RipresaDaAscii(file, 1));
    EXPECT_TRUE(errori().isEmpty()) << ui->shown.back().text.toStdString();
    // The take-over writes this mark into username of every row it inserts or updates here, also
    // over the "pippo" that the file gives.
    const QString mark = QStringLiteral("trv-imp-ascii-QRT");
    EXPECT_EQ(fronte(), (QStringList{RSS + "|5|ROSSI SRL|MARIO|" + mark, BNC + "|6|BIANCHI||" + mark}))
        << "key3 never from the file; a new declarant one above the last";
    EXPECT_EQ(qa(), (QStringList{BNC + "|1|0||X|" + mark, RSS + "|1|20,5||VECCHIO|" + mark,
                                 RSS + "|2|0|31/12/2024|NUOVO|" + mark}))
        << "an empty value leaves the stored one; an amount left out of a new row is 0";
    EXPECT_EQ(qb(), QStringList{RSS + "|ABC|0|" + mark}) << "a blank before \"=\" names no column";
    // Position 6 stands for table 7 and position 8 for table 9. RSS has rows in both and reads C,
    // V, C; BNC has rows only in table 7 and reads C, V, V.
    EXPECT_EQ(ReadStatusSQ(RSS).mid(6, 3), QStringLiteral("CVC"));
    EXPECT_EQ(ReadStatusSQ(BNC).mid(6, 3), QStringLiteral("CVV"));
    EXPECT_GT(aggiornamentiAlbero, 0);
    // The percentage is reported before each declarant is worked on: with two of them 0 and 50,
    // and 100 is not sent.
    EXPECT_EQ(progresso, (std::vector<int>{0, 50}));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(3), "rig") << "only the unattended take-over marks the file";
}

// The first declarant of an empty table gets progressive 1. Mode 2 also marks the file once its
// data are in.
TEST_P(RipresaAscii, ProgressivoInTabellaVuotaEMarcaDelFile)
{
    const QString file = scriviFile(QStringLiteral("vuota.QRT"),
                                    {QStringLiteral("[3]"), QStringLiteral("key1=") + RSS, QStringLiteral("cognome=ROSSI"),
                                     QStringLiteral("[7]"), QStringLiteral("key1=") + RSS, QStringLiteral("key2=1")});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are kept before the run so that the comparison further down can show that nothing
    // but the mark has changed.
    const QByteArray prima = f.readAll();
    f.close();
    EXPECT_TRUE(ripresa.RipresaDaAscii(file, 2));
    EXPECT_EQ(fronte(), QStringList{RSS + "|1|ROSSI||trv-imp-ascii-QRT"});
    EXPECT_EQ(righe(QStringLiteral("select key3 from rip_qa")), QStringList{QStringLiteral("1")})
        << "a section row appended takes its declarant's progressive";
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The mark overwrites the first three bytes and inserts nothing, so the length stays the same.
    // Here it turns the opening "[3]" into "[#]", which no longer starts a block.
    EXPECT_EQ(f.readAll(), "[#]" + prima.mid(3));
    f.close();
    EXPECT_TRUE(ripresa.ListCFfromFile(file).isEmpty()) << "the marked file's declarant is not found again";
}

// The first two "[7]" rows have no key2 and both update the stored row 1: the amount comes from
// the first, the text SECONDO from the second. The row with key2=5 comes after a "[9]", outside
// the first run of table 7, and is not stored.
TEST_P(RipresaAscii, RigheSenzaKey2EBlocchiRipetuti)
{
    dichiarante(RSS, 1, QStringLiteral("ROSSI"));
    esegui(TIstruzioneSQL(QStringLiteral("insert into rip_qa (key1, key2, qa001003) values (?, 1, 'UNO'), (?, 2, 'DUE')"), {RSS, RSS}));
    const QString file = scriviFile(QStringLiteral("ripetuti.QRT"), {
        QStringLiteral("[3]"), QStringLiteral("key1=") + RSS,
        QStringLiteral("[7]"), QStringLiteral("key1=") + RSS, QStringLiteral("qa001003=primo"), QStringLiteral("qa001001=1"),
        QStringLiteral("[7]"), QStringLiteral("key1=") + RSS, QStringLiteral("qa001003=secondo"),
        QStringLiteral("[9]"), QStringLiteral("key1=") + RSS, QStringLiteral("qb001001=uno"),
        QStringLiteral("[7]"), QStringLiteral("key1=") + RSS, QStringLiteral("key2=5"),
        QStringLiteral("[3]"), QStringLiteral("key1=") + BNC,
        QStringLiteral("[3]"), QStringLiteral("key1=") + RSS,
        QStringLiteral("[9]"), QStringLiteral("key1=") + RSS, QStringLiteral("qb001001=due"),
    });
    EXPECT_TRUE(ripresa.RipresaDaAscii(file, 1));
    EXPECT_EQ(qa(), (QStringList{RSS + "|1|1||SECONDO|trv-imp-ascii-QRT", RSS + "|2|0||DUE|"}))
        << "rows without key2 land on the first stored row; the second run of table 7 is not read";
    EXPECT_EQ(qb(), QStringList{RSS + "|UNO|0|trv-imp-ascii-QRT"})
        << "the later block of the same declarant is not read: its first run is taken once";
    EXPECT_EQ(fronte().size(), 2);
}

// Each declarant's rows found by key among its own: new declarants numbered one above
// the highest stored, each in turn; stored rows and rows the file wrote earlier updated,
// never appended again. A code named again is taken over once, from its first run of
// blocks; nothing is written twice, and a table is read only for the keys of its run.
TEST_P(RipresaAscii, RigheTrovatePerChiaveNienteScrittoDueVolte)
{
    dichiarante(RSS, 5, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    // VRD is not in the file and holds the highest progressive, 9. New declarants must therefore
    // start from 10, not from 6 after RSS.
    dichiarante(VRD, 9, QStringLiteral("VERDI"));
    esegui(TIstruzioneSQL(QStringLiteral("insert into rip_qa (key1, key2, qa001003) values (?, 1, 'UNO'), (?, 2, 'DUE')"), {RSS, RSS}));
    const QString NRI = QStringLiteral("NRIPLA75A41F205K");
    const QString file = scriviFile(QStringLiteral("doppi.QRT"), {
        QStringLiteral("[3]"), QStringLiteral("key1=") + BNC, QStringLiteral("cognome=Bianchi"),
        QStringLiteral("[7]"), QStringLiteral("key1=") + BNC, QStringLiteral("key2=1"), QStringLiteral("qa001003=a"),
        QStringLiteral("[7]"), QStringLiteral("key1=") + BNC, QStringLiteral("key2=1"), QStringLiteral("qa001001=3"),
        QStringLiteral("[3]"), QStringLiteral("key1=") + RSS, QStringLiteral("nome=Mario Luigi"),
        QStringLiteral("[7]"), QStringLiteral("key1=") + RSS, QStringLiteral("key2=2"), QStringLiteral("qa001003=due bis"),
        QStringLiteral("[7]"), QStringLiteral("key1=") + RSS, QStringLiteral("key2=3"), QStringLiteral("qa001003=tre"),
        QStringLiteral("[3]"), QStringLiteral("key1=") + NRI, QStringLiteral("cognome=Neri"),
        QStringLiteral("[9]"), QStringLiteral("key1=") + NRI, QStringLiteral("qb001001=n"),
        QStringLiteral("[3]"), QStringLiteral("key1=") + RSS, QStringLiteral("nome=Altro"),
        QStringLiteral("[3]"), QStringLiteral("key1=") + BNC.toLower(), QStringLiteral("cognome=Altra"),
    });
    ASSERT_TRUE(InitDBMonitor());
    QMap<QString, int> scritture;
    int lettureQa = 0;
    // The lambda holds references to the local counters, so the monitor is released before they go
    // out of scope. It receives the text of each statement, from which table and verb are read.
    DBMonitor->Destinazione = [&](const QString& t) {
        // names as written, quoted or not
        const QString s = t.simplified().toLower().remove(QLatin1Char('"'));
        // The blank after the table name keeps longer names with the same beginning out of the
        // count. Updates of rip_fronte are not counted either, so the expected map has no entry
        // for them.
        for (const char* tabella : {"rip_fronte", "rip_qa", "rip_qb"})
            for (const char* verbo : {"insert into ", "update "})
                if (s.startsWith(QLatin1String(verbo) + QLatin1String(tabella) + QLatin1Char(' '))
                    && (QLatin1String(tabella) != QLatin1String("rip_fronte") || QLatin1String(verbo) != QLatin1String("update ")))
                    ++scritture[QLatin1String(verbo) + QLatin1String(tabella)];
        // the table's rows read to be written, only those of the run's keys
        if (s.startsWith(QLatin1String("select")) && s.contains(QLatin1String("* from rip_qa")))
            lettureQa += s.contains(QLatin1String("key1 in")) ? 1 : 100;
    };
    // Switched on for the take-over alone: neither the rows prepared above nor the queries that
    // check the result enter the counts.
    AbilitaDBMonitor(true);
    const bool ripreso = ripresa.RipresaDaAscii(file, 1);
    AbilitaDBMonitor(false);
    FreeDBMonitor();
    EXPECT_TRUE(ripreso);
    EXPECT_TRUE(errori().isEmpty());
    const QString mark = QStringLiteral("trv-imp-ascii-QRT");
    // BNC and NRI are numbered 10 and 11 in the order of the file. The values ALTRO and ALTRA
    // belong to repeated blocks and must appear nowhere.
    EXPECT_EQ(fronte(), (QStringList{RSS + "|5|ROSSI|MARIO LUIGI|" + mark, VRD + "|9|VERDI||",
                                     BNC + "|10|BIANCHI||" + mark, NRI + "|11|NERI||" + mark}));
    EXPECT_EQ(qa(), (QStringList{BNC + "|1|3||A|" + mark, RSS + "|1|0||UNO|", RSS + "|2|0||DUE BIS|" + mark,
                                 RSS + "|3|0||TRE|" + mark}))
        << "a row the file wrote earlier is updated by the next one of its key";
    EXPECT_EQ(righe(QStringLiteral("select key1, key3 from rip_qa where key3 is not null and key3 <> 0 order by key1, key2")),
              (QStringList{BNC + "|10", RSS + "|10"}))
        << "a row appended takes the progressive of the declarant appended last";
    EXPECT_EQ(qb(), QStringList{NRI + "|N|0|" + mark});
    // For rip_qa the four rows of the file give two inserts, BNC 1 and RSS 3, and two updates, BNC
    // 1 met again and RSS 2.
    EXPECT_EQ(scritture, (QMap<QString, int>{{"insert into rip_fronte", 2}, {"insert into rip_qa", 2}, {"update rip_qa", 2},
                                             {"insert into rip_qb", 1}}));
    // One reading for the run of BNC and one for that of RSS; NRI has no rows of table 7 and costs
    // none.
    EXPECT_EQ(lettureQa, 2) << "a reading a run of rows, of its keys";
}

// Each case puts something wrong after a block that is good, so that data have already been
// written when the error comes. Only a rollback of the whole run can leave the tables as they
// were.
TEST_P(RipresaAscii, UnErroreNonLasciaNulla)
{
    dichiarante(RSS, 1, QStringLiteral("ROSSI"));
    struct Caso {
        QString descrizione;
        QStringList righe;
    };
    // Taken alone this block would change the stored surname and append a row to rip_qa; both
    // effects are looked for after each failure.
    const QStringList buono{QStringLiteral("[3]"), QStringLiteral("key1=") + RSS, QStringLiteral("cognome=CAMBIATO"),
                            QStringLiteral("[7]"), QStringLiteral("key1=") + RSS, QStringLiteral("key2=1")};
    const std::vector<Caso> casi = {
        {QStringLiteral("an amount that is no number"),
         buono + QStringList{QStringLiteral("[3]"), QStringLiteral("key1=") + BNC, QStringLiteral("[7]"),
                             QStringLiteral("key1=") + BNC, QStringLiteral("qa001001=DODICI")}},
        {QStringLiteral("no such date"),
         buono + QStringList{QStringLiteral("[3]"), QStringLiteral("key1=") + BNC, QStringLiteral("[7]"),
                             QStringLiteral("key1=") + BNC, QStringLiteral("qa001002=31/02/2024")}},
        {QStringLiteral("a table id without definition"), buono + QStringList{QStringLiteral("[8]"), QStringLiteral("key1=") + RSS}},
        {QStringLiteral("\"[3]\" as the last line"), buono + QStringList{QStringLiteral("[3]")}},
    };
    for (const Caso& c : casi) {
        const QString file = scriviFile(QStringLiteral("errore.QRT"), c.righe);
        // Mode 2 is the one that marks the file, so the check of its first bytes below means
        // something: the mark must wait for a run that succeeded.
        EXPECT_FALSE(ripresa.RipresaDaAscii(file, 2)) << c.descrizione.toStdString();
        EXPECT_EQ(fronte(), QStringList{RSS + "|1|ROSSI||"}) << c.descrizione.toStdString();
        EXPECT_TRUE(qa().isEmpty()) << c.descrizione.toStdString();
        // The messages read here do not come back at the next call, which is why every pass of the
        // loop can expect exactly one.
        const QStringList e = errori();
        ASSERT_EQ(e.size(), 1) << c.descrizione.toStdString();
        for (const QString& riga : {QStringLiteral("RipresaDaAscii"), QStringLiteral("NomeFileAscii: ") + file,
                                    QStringLiteral("Tipo: 2"), QStringLiteral("Nessun dato del file è stato importato")})
            EXPECT_TRUE(e[0].contains(riga)) << c.descrizione.toStdString() << ": " << e[0].toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(3), "[3]") << "a file not taken over is not marked";
    }
    // A file that does not exist fails like the others: false and a single message, no exception
    // reaching the caller.
    EXPECT_FALSE(ripresa.RipresaDaAscii(cartella.filePath(QStringLiteral("manca.QRT")), 1));
    EXPECT_EQ(errori().size(), 1);
}

// The lock on rip_fronte is granted and the one on rip_qa refused, so the run stops halfway, with
// the declarant already written.
TEST_P(RipresaAscii, TabellaBloccataDaUnAltraPostazione)
{
    const QString file = scriviFile(QStringLiteral("bloccata.QRT"), {QStringLiteral("[3]"), QStringLiteral("key1=") + RSS,
                                                                      QStringLiteral("[7]"), QStringLiteral("key1=") + RSS});
    // the other workstation's lock refused: the operator gives up in the retry window
    bool bloccata = false;
    // The hook in place is taken out and kept, since it is shared by the whole program and must be
    // put back after the run.
    auto precedente = SetLockTabelleHook(nullptr);
    struct TRifiuta : TLockTabelleHook {
        // A reference to the test's own flag: the hook belongs to the registry once installed, and
        // the flag must stay readable after it has been replaced.
        bool& rifiutata;
        explicit TRifiuta(bool& r) : rifiutata(r) {}
        bool StartLockTabella(const QString& nome, const QString&, bool) override
        {
            if (nome != QLatin1String("rip_qa"))
                return true;
            rifiutata = true;
            return false;
        }
        bool EndLockTabella(const QString&) override { return true; }
    };
    SetLockTabelleHook(std::make_unique<TRifiuta>(bloccata));
    EXPECT_FALSE(ripresa.RipresaDaAscii(file, 1));
    // Put back before the first check, so that a failed assertion, which leaves the test at once,
    // cannot leave the refusing hook behind for the next ones.
    SetLockTabelleHook(std::move(precedente));
    // Shows that the lock on rip_qa was really asked for and that the run did not fail for some
    // other reason.
    EXPECT_TRUE(bloccata);
    EXPECT_TRUE(fronte().isEmpty()) << "the declarant written before the refusal is rolled back";
    const auto* m = ui->last(QStringLiteral("message"));
    ASSERT_TRUE(m);
    // Only the beginning is compared, because details follow it; the name of the refused table is
    // looked for separately.
    EXPECT_TRUE(m->text.startsWith(QStringLiteral("Ripresa dati interrotta: nessun dato del file è stato importato.")))
        << m->text.toStdString();
    EXPECT_TRUE(m->text.contains(QStringLiteral("rip_qa")));
}
