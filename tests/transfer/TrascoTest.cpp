// Last year's tables carried into this year's: by a stored transfer map, or by field
// name; whole or nothing.

#include "TrasferimentoSupport.h"

#include "database/schema/LibSchemaTabelle.h"
#include "transfer/AdTrascoUtils.h"

namespace {

// Old 2024 table and new 2025 table: SetUp creates both empty, and the tests pass the old one
// first and the new one second to the copy functions.
const QString OLD = QStringLiteral("tbl_2024_fr");
const QString NEW = QStringLiteral("tbl_2025_fr");
// The same name is used to store the map in mappa() and to ask for it in TrascoFiles, so the two
// must stay equal or the copy finds no map.
const QString TRC = QStringLiteral("qrt-2025-FRD.TRC");

} // namespace

// Each test starts from two empty tables that hold the same data in a different order: the old one
// has importo, data, nome in positions 3 to 5, the new one has nome, importo, data, and then a
// note column that the old one lacks. A test fills the old table with vecchia(), stores a map with
// mappa() when the copy needs one, runs the copy and compares nuove() with the expected rows.
// Adding or moving a field here shifts the positions used in all the maps below.
class Trasco : public TrasferimentoTest {
protected:
    void SetUp() override
    {
        TrasferimentoTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // tables would be created on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        // old: key1, cognome, importo, data, nome, newstatus, ultmoddate, username
        ASSERT_TRUE(CreaTabella(OLD, CreaListaCampi({{QStringLiteral("key1"), tcText, 16},
                                                     {QStringLiteral("cognome"), tcText, 40},
                                                     {QStringLiteral("importo"), tcFloat, 0},
                                                     {QStringLiteral("data"), tcDate, 0},
                                                     {QStringLiteral("nome"), tcText, 30},
                                                     {QStringLiteral("newstatus"), tcText, 5},
                                                     {QStringLiteral("ultmoddate"), tcText, 12},
                                                     {QStringLiteral("username"), tcText, 50}})));
        // new: key1, cognome, nome, importo, data, note, newstatus, ultmoddate, username
        ASSERT_TRUE(CreaTabella(NEW, CreaListaCampi({{QStringLiteral("key1"), tcText, 16},
                                                     {QStringLiteral("cognome"), tcText, 40},
                                                     {QStringLiteral("nome"), tcText, 30},
                                                     {QStringLiteral("importo"), tcFloat, 0},
                                                     {QStringLiteral("data"), tcDate, 0},
                                                     {QStringLiteral("note"), tcText, 20},
                                                     {QStringLiteral("newstatus"), tcText, 5},
                                                     {QStringLiteral("ultmoddate"), tcText, 12},
                                                     {QStringLiteral("username"), tcText, 50}})));
    }

    // Stores the text as the current map under TRC. Each line is "old position>new position",
    // counted from 1, as the expected rows of CopiaPerMappaConStato show.
    void mappa(const QString& testo)
    {
        // each new map is stored as newer than the one before
        const QString stamp = QStringLiteral("2025010100%1").arg(++versioneMappa, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(AggiornaFileTabella(GetNomeTabellaFile(TRC), TRC, Cp1252::encode(testo), stamp));
    }
    // Amount, date and modification stamp are the same for every old row, so a test chooses only
    // key, names, status and, if needed, user.
    void vecchia(const QString& key1, const QString& cognome, const QString& nome, const QString& newstatus,
                 const QString& username = QStringLiteral("anna"))
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (key1, cognome, importo, data, nome, newstatus, ultmoddate, username) "
                                             "values (?, ?, ?, ?, ?, ?, ?, ?)").arg(OLD),
                              {key1, cognome, 1234.5, QDate(2024, 6, 30), nome, newstatus, QStringLiteral("202405021030"), username}));
    }
    // One string per new row with its nine columns joined by "|", sorted by key1 so that the
    // comparison does not depend on the order of insertion. Null and empty text look the same
    // here.
    QStringList nuove()
    {
        return righe(QStringLiteral("select key1, cognome, nome, importo, data, note, newstatus, ultmoddate, username from %1 order by key1").arg(NEW));
    }

    // Raised before use, so the first stamp ends in 0001. GoogleTest builds a new fixture for each
    // test, which restarts the count at 0.
    int versioneMappa = 0;
};
DZ_DB_TEST_SUITE(Trasco);

TEST_P(Trasco, CopiaPerMappaConStato)
{
    // Read with old positions on the left: 5>3 takes nome to the third new column, 3>4 and 4>5
    // move importo and data, and 0>6 leaves note without a source. "2>" with nothing on the right
    // keeps the same position, so cognome goes from 2 to 2. The blank line is skipped.
    mappa(QStringLiteral("1>1\r\n\r\n2>\r\n5>3\r\n0>6\r\n3>4\r\n4>5\r\n"));
    vecchia(QStringLiteral("A1"), QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("C"));
    vecchia(QStringLiteral("A2"), QStringLiteral("BIANCHI"), QStringLiteral("ANNA"), QStringLiteral("RC"));
    vecchia(QStringLiteral("A3"), QStringLiteral("VERDI"), QString(), QString());
    // The fourth argument asks for the status columns to be carried too, although the map does not
    // name them; the fifth is Forza.
    EXPECT_TRUE(TrascoFiles(OLD, NEW, TRC, true, false));
    // The carried status gains an R in front unless it already has one: C becomes RC, RC stays RC,
    // empty becomes R. The user gets " TRV-" and the application code QRT, while ultmoddate passes
    // unchanged.
    EXPECT_EQ(nuove(), (QStringList{QStringLiteral("A1|ROSSI|MARIO|1234,5|30/06/2024||RC|202405021030|anna TRV-QRT"),
                                    QStringLiteral("A2|BIANCHI|ANNA|1234,5|30/06/2024||RC|202405021030|anna TRV-QRT"),
                                    QStringLiteral("A3|VERDI||1234,5|30/06/2024||R|202405021030|anna TRV-QRT")}));
    EXPECT_TRUE(errori().isEmpty());
    EXPECT_TRUE(ui->progressEvents.contains(QStringLiteral("open progress Elaborazione dei file")))
        << ui->progressEvents.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ui->progressEvents.contains(QStringLiteral("line title ") + NEW));
    EXPECT_TRUE(ui->progressEvents.contains(QStringLiteral("line subtitle ") + OLD));
    // The progress window must be closed by the time the copy returns, so nothing may be reported
    // after "close".
    EXPECT_EQ(ui->progressEvents.last(), QStringLiteral("close"));
}

TEST_P(Trasco, SenzaStatoLeColonneDiStatoRestanoNuove)
{
    mappa(QStringLiteral("1>1\r\n2>2\r\n"));
    vecchia(QStringLiteral("A1"), QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("C"));
    EXPECT_TRUE(TrascoFiles(OLD, NEW, TRC, false, false));
    // Only the two mapped columns arrive. The amount reads 0 and date, note and the three status
    // columns read empty, even though the old row had values for them.
    EXPECT_EQ(nuove(), QStringList{QStringLiteral("A1|ROSSI||0|||||")});
}

TEST_P(Trasco, TabellaNuovaGiaPienaSoloConForza)
{
    mappa(QStringLiteral("1>1\r\n2>2\r\n"));
    vecchia(QStringLiteral("A1"), QStringLiteral("ROSSI"), QString(), QStringLiteral("C"));
    esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (key1, cognome) values (?, ?)").arg(NEW), {QStringLiteral("B9"), QStringLiteral("GIA")}));
    // One row already in the new table is enough to refuse the copy, and the count after it shows
    // that nothing was added.
    EXPECT_FALSE(TrascoFiles(OLD, NEW, TRC, true, false));
    EXPECT_EQ(nuove().size(), 1);
    EXPECT_TRUE(TrascoFiles(OLD, NEW, TRC, true, true));
    EXPECT_EQ(nuove().size(), 2) << "with Forza the rows are appended";
}

TEST_P(Trasco, CentoVentiRigheConProgresso)
{
    mappa(QStringLiteral("1>1\r\n"));
    // Keys run from K001 to K120.
    for (int i = 1; i <= 120; ++i)
        vecchia(QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')), QString(), QString(), QString());
    EXPECT_TRUE(TrascoFiles(OLD, NEW, TRC, true, false));
    EXPECT_EQ(valore(QStringLiteral("select count(*) from %1").arg(NEW)).toInt(), 120);
    QStringList posizioni;
    for (const QString& e : ui->progressEvents)
        if (e.startsWith(QStringLiteral("pos ")) || e.startsWith(QStringLiteral("max ")))
            posizioni << e;
    // The maximum is first reset to 0, then set to the row count. The position moves every 50
    // rows, so 120 rows give 50 and 100 and no final step at 120.
    EXPECT_EQ(posizioni, (QStringList{QStringLiteral("max 0"), QStringLiteral("max 120"), QStringLiteral("pos 50"), QStringLiteral("pos 100")}));
}

TEST_P(Trasco, NienteDaCopiare)
{
    mappa(QStringLiteral("1>1\r\n"));
    // A valid map is stored, so these three refusals come from the old table alone: empty,
    // nonexistent, or without a name. None of them reports an error.
    EXPECT_FALSE(TrascoFiles(OLD, NEW, TRC, true, false)) << "empty old table";
    EXPECT_FALSE(TrascoFiles(QStringLiteral("tbl_2024_manca"), NEW, TRC, true, false));
    EXPECT_FALSE(TrascoFiles(QString(), NEW, TRC, true, false));
    EXPECT_TRUE(nuove().isEmpty());
    EXPECT_TRUE(errori().isEmpty());

    // With a row to copy, the call gets as far as looking for the map, and an unknown map name is
    // now reported as an error.
    vecchia(QStringLiteral("A1"), QStringLiteral("ROSSI"), QString(), QString());
    EXPECT_FALSE(TrascoFiles(OLD, NEW, QStringLiteral("qrt-2025-XXX.TRC"), true, false));
    EXPECT_EQ(errori(), QStringList{QStringLiteral("File trasferimento non trovato: qrt-2025-XXX.TRC")});
    EXPECT_FALSE(TrascoFiles(OLD, NEW, QString(), true, false));
    EXPECT_TRUE(nuove().isEmpty());
}

TEST_P(Trasco, UnErroreNonLasciaRigheCopiate)
{
    struct Caso {
        QString mappa;
        QString newFld;
        QString oldFld;
    };
    // a line without ">", a position beyond the fields, a value the new field refuses
    // (the name into the amount) on the second row only
    vecchia(QStringLiteral("A1"), QStringLiteral("12,5"), QString(), QStringLiteral("C"));
    // "12,5" in the first row is a valid amount and "ROSSI" is not, so in the third case the
    // failure comes after a row has already been accepted.
    vecchia(QStringLiteral("A2"), QStringLiteral("ROSSI"), QString(), QStringLiteral("C"));
    // The expected positions are those being handled at the failure. The line "7" has no pair of
    // its own, so the message still shows 1 and 1 from the line before; 12 exceeds the nine new
    // fields; 2>4 puts cognome into importo.
    for (const Caso& c : {Caso{QStringLiteral("1>1\r\n7"), QStringLiteral("NewFld: 1"), QStringLiteral("OldFld: 1")},
                          Caso{QStringLiteral("1>1\r\n2>12"), QStringLiteral("NewFld: 12"), QStringLiteral("OldFld: 2")},
                          Caso{QStringLiteral("1>1\r\n2>4"), QStringLiteral("NewFld: 4"), QStringLiteral("OldFld: 2")}}) {
        mappa(c.mappa);
        EXPECT_FALSE(TrascoFiles(OLD, NEW, TRC, true, false)) << c.mappa.toStdString();
        // Also needed by the next pass: Forza is off, so a row left behind would make the
        // following copy fail for a different reason.
        EXPECT_TRUE(nuove().isEmpty()) << c.mappa.toStdString();
        // errori() returns only messages not read before, so each pass sees its own error and not
        // those of earlier maps.
        const QStringList e = errori();
        ASSERT_EQ(e.size(), 1) << c.mappa.toStdString();
        EXPECT_TRUE(e[0].contains(QStringLiteral("TrascoFiles")));
        EXPECT_TRUE(e[0].contains(c.newFld)) << e[0].toStdString();
        EXPECT_TRUE(e[0].contains(c.oldFld)) << e[0].toStdString();
        EXPECT_TRUE(e[0].contains(QStringLiteral("File Transfer: ") + TRC));
    }
    // One close for each of the three failed copies: the error path must close the progress window
    // as well.
    EXPECT_EQ(ui->progressEvents.count(QStringLiteral("close")), 3);
}

TEST_P(Trasco, CopiaPerNomeDiCampo)
{
    vecchia(QStringLiteral("A1"), QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("C"));
    vecchia(QStringLiteral("A2"), QStringLiteral("BIANCHI"), QString(), QString());
    EXPECT_TRUE(Trascofileaggiungendouncampo(OLD, NEW));
    // Fields are paired by name, so the different column order needs no map. Status and user
    // arrive as they were, C and anna, without the R and the TRV mark that TrascoFiles adds.
    EXPECT_EQ(nuove(), (QStringList{QStringLiteral("A1|ROSSI|MARIO|1234,5|30/06/2024||C|202405021030|anna"),
                                    QStringLiteral("A2|BIANCHI||1234,5|30/06/2024|||202405021030|anna")}))
        << "\"note\" is not in the old table: it keeps its default";
    EXPECT_FALSE(Trascofileaggiungendouncampo(OLD, NEW)) << "the new table is no longer empty";
    EXPECT_EQ(nuove().size(), 2);
    EXPECT_FALSE(Trascofileaggiungendouncampo(QStringLiteral("tbl_2024_manca"), QStringLiteral("tbl_2025_altra")));
    EXPECT_TRUE(errori().isEmpty());
}

TEST_P(Trasco, CopiaPerNomeTuttaONiente)
{
    // The index makes the second A1 fail on insertion, after the first row has gone in, which is
    // the only way to see that the first is undone.
    esegui(QStringLiteral("create unique index tbl_2025_fr_key1 on tbl_2025_fr (key1)"));
    vecchia(QStringLiteral("A1"), QStringLiteral("ROSSI"), QString(), QString());
    vecchia(QStringLiteral("A1"), QStringLiteral("DOPPIO"), QString(), QString());
    EXPECT_FALSE(Trascofileaggiungendouncampo(OLD, NEW));
    EXPECT_TRUE(nuove().isEmpty()) << "the first row goes with the one that failed";
    const QStringList e = errori();
    ASSERT_EQ(e.size(), 1);
    // The message must let the operator find the record: both table names and the key1 value of
    // the row that failed.
    for (const QString& riga : {QStringLiteral("Trascofileaggiungendouncampo"), QStringLiteral("Questo record non verrà importato"),
                                QStringLiteral("Nome tabella old: ") + OLD, QStringLiteral("Nome tabella new: ") + NEW,
                                QStringLiteral("Nome campo key1: A1"), QStringLiteral("Nome campo elemento: Non assegnato")})
        EXPECT_TRUE(e[0].contains(riga)) << riga.toStdString() << "\n" << e[0].toStdString();
}
