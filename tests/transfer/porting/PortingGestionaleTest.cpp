// "Porting gestionale" through the window, on archives of the other vendor made on a
// real Firebird server: the company list, the export of the ticked companies into the
// spreadsheet and the report, the spreadsheet back into the registry file at the
// record's offsets, and the import program called with its command line.

#include "PortingSupport.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibRegistro.h"
#include "transfer/LibExcel.h"
#include "transfer/porting/LibArchiviGestionale.h"
#include "transfer/porting/LibTrascoForm.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>

namespace {

// The societa() insert leaves out statoresidenza, codstatoestero and numeroivastatoestero, so
// those three columns stay NULL in the fixture rows. The export still has to find them, which is
// why the table declares them.
const QString SOCIETA = QStringLiteral(
    "create table anagraficasocieta (codicefiscale varchar(20), partitaiva varchar(16), persona char(1), "
    "ragionesoc1 varchar(60), ragionesoc2 varchar(60), statoresidenza varchar(30), codstatoestero varchar(3), "
    "numeroivastatoestero varchar(20), emailxagenziaentrate varchar(80), sesso char(1), datanascitapf date, "
    "comunenascitapf varchar(40), provnascitapf varchar(2), citta varchar(40), cap varchar(5), provincia varchar(2), "
    "indirizzo varchar(60), telperagenziaentrate varchar(20), faxperagenziaentrate varchar(20), statocivile char(1))");
const QString ANAGRAFICA = QStringLiteral(
    "create table anagrafica (codice varchar(10), codicefiscale varchar(20), partitaiva varchar(16), "
    "ragionesociale varchar(60), ragionesociale2 varchar(60), statoestero varchar(3), email varchar(80), "
    "email2 varchar(80), datanascita date, cittanascita varchar(40), provincianascita varchar(2), citta varchar(40), "
    "cap varchar(5), provincia varchar(2), indirizzo varchar(60), telefono varchar(20), fax varchar(20), "
    "codiceiso varchar(2))");

// Wraps one row for anagraficasocieta. The values are bound by position, so v must hold 17 entries
// in the order of the column list. A non-empty list is also what makes CreaArchivioFirebird run
// the statement through the driver instead of through isql.
TIstruzioneFb societa(const QVariantList& v)
{
    return {QStringLiteral("insert into anagraficasocieta (codicefiscale, partitaiva, persona, ragionesoc1, ragionesoc2, "
                           "emailxagenziaentrate, sesso, datanascitapf, comunenascitapf, provnascitapf, citta, cap, "
                           "provincia, indirizzo, telperagenziaentrate, faxperagenziaentrate, statocivile) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            v};
}

// Same contract as societa(): 17 values in column order. The column statoestero is not in the list
// and stays NULL; the country reaches the row through codiceiso, the last value.
TIstruzioneFb anagrafica(const QVariantList& v)
{
    return {QStringLiteral("insert into anagrafica (codice, codicefiscale, partitaiva, ragionesociale, ragionesociale2, "
                           "email, email2, datanascita, cittanascita, provincianascita, citta, cap, provincia, indirizzo, "
                           "telefono, fax, codiceiso) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            v};
}

// A null that still carries the type QDate, so the date columns are bound as SQL NULL with a date
// type. The text columns use an empty QString instead.
const QVariant NULLA = QVariant(QMetaType::fromType<QDate>());

} // namespace

// Runs the window against real Firebird files while the program's own database is the one
// PortingTest sets up. The archives live under the fixture's temporary folder and are made again
// by the test that needs them; the Firebird server itself is shared across tests.
class PortingGestionale : public PortingTest {
protected:
    void SetUp() override
    {
        PortingTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the fixture is used further.
        if (HasFatalFailure())
            return;
        QString errore;
        server = ServerFirebirdDiProva(errore);
        ASSERT_FALSE(server.isEmpty()) << errore.toStdString();
        // The path keeps its final slash because the file names are appended to it directly.
        dati = cartella.path() + QStringLiteral("/NewEra/Dati/");
        QDir().mkpath(dati);
    }

    // Makes the archive whose numbers the tests below rely on: four companies and three customers,
    // seven records. Two have codes that cannot be carried over, "RSSMRA/0A01H501U" for its slash
    // and "12345" for its length, so five reach the spreadsheet. The first address is 34
    // characters long, over the limit of 30, and must show up in the report as cut. Adding or
    // changing a row here shifts the counts, the row numbers and the golden file.
    void creaAlfa(const QString& file)
    {
        QString errore;
        const bool creato = CreaArchivioFirebird(
            server, file,
            {{SOCIETA, {}},
             {ANAGRAFICA, {}},
             societa({QStringLiteral("RSSMRA80A01H501U"), QString(), QStringLiteral("t"), QStringLiteral("ROSSI"),
                      QStringLiteral("MARIO"), QStringLiteral("mario.rossi@example.it"), QStringLiteral("M"),
                      QDate(1980, 1, 1), QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("MILANO"),
                      QStringLiteral("20121"), QStringLiteral("MI"), QStringLiteral("VIA DEI GIARDINI DI PORTA NUOVA 12"),
                      QStringLiteral("021234567"), QString(), QStringLiteral("1")}),
             societa({QString(), QStringLiteral("01234567890"), QStringLiteral("F"), QStringLiteral("ALFA COSTRUZIONI"),
                      QString(), QStringLiteral("info@alfa.it"), QString(), NULLA, QString(), QString(),
                      QStringLiteral("TORINO"), QStringLiteral("10121"), QStringLiteral("TO"), QStringLiteral("CORSO FRANCIA 5"),
                      QStringLiteral("0111234567"), QStringLiteral("0117654321"), QString()}),
             societa({QStringLiteral("RSSMRA/0A01H501U"), QString(), QStringLiteral("T"), QStringLiteral("BIANCHI"),
                      QStringLiteral("LUCA"), QString(), QString(), NULLA, QString(), QString(), QStringLiteral("TORINO"),
                      QStringLiteral("10100"), QStringLiteral("TO"), QStringLiteral("VIA PO 3"), QString(), QString(), QString()}),
             societa({QStringLiteral("BNCLCU70B02L219K"), QString(), QStringLiteral("F"), QStringLiteral("BIANCHI LUCA"),
                      QStringLiteral("STUDIO"), QString(), QString(), NULLA, QString(), QString(), QStringLiteral("TORINO"),
                      QStringLiteral("10122"), QStringLiteral("TO"), QStringLiteral("VIA GARIBALDI 7"),
                      QStringLiteral("0119876543"), QString(), QString()}),
             anagrafica({QStringLiteral("C0001"), QStringLiteral("VRDGPP75C03F205Z"), QString(), QStringLiteral("VERDI"),
                         QStringLiteral("GIUSEPPE"), QString(), QStringLiteral("gv@example.it"), QDate(1975, 3, 3),
                         QStringLiteral("MILANO"), QStringLiteral("MI"), QStringLiteral("MONZA"), QStringLiteral("20900"),
                         QStringLiteral("MB"), QStringLiteral("VIA ITALIA 10"), QStringLiteral("039123456"), QString(),
                         QStringLiteral("IT")}),
             anagrafica({QStringLiteral("C0002"), QStringLiteral("09876543210"), QString(), QStringLiteral("GAMMA SPA"),
                         QStringLiteral("UNIPERSONALE"), QString(), QString(), NULLA, QString(), QString(),
                         QStringLiteral("GENOVA"), QStringLiteral("16121"), QStringLiteral("GE"),
                         QStringLiteral("VIA XX SETTEMBRE 2"), QStringLiteral("010123456"), QStringLiteral("010654321"),
                         QStringLiteral("IT")}),
             anagrafica({QStringLiteral("C0003"), QStringLiteral("12345"), QString(), QStringLiteral("DELTA"), QString(),
                         QString(), QString(), NULLA, QString(), QString(), QStringLiteral("GENOVA"),
                         QStringLiteral("16100"), QStringLiteral("GE"), QStringLiteral("VIA MARE 1"), QString(), QString(),
                         QString()})},
            errore);
        // ASSERT leaves this helper but not its caller, so the tests check HasFatalFailure() after
        // calling it.
        ASSERT_TRUE(creato) << errore.toStdString();
    }
    // Builds a complete data folder: two company archives and DatiComuni.gdb, whose table ditte
    // links a company's code and name to its archive file.
    void creaArchivi()
    {
        creaAlfa(dati + QStringLiteral("ALFA.GDB"));
        QString errore;
        // BETA has both tables and no rows, so its export must succeed with a count of zero
        // instead of failing on a missing table.
        ASSERT_TRUE(CreaArchivioFirebird(server, dati + QStringLiteral("BETA.GDB"), {{SOCIETA, {}}, {ANAGRAFICA, {}}}, errore))
            << errore.toStdString();
        // Company 002 is inserted before 001 on purpose for the checks: the window is expected to
        // list 001 first, so a list left in insertion order would fail.
        const bool creato = CreaArchivioFirebird(
            server, dati + QStringLiteral("DatiComuni.gdb"),
            {{QStringLiteral("create table ditte (codice varchar(10), ditta varchar(60), nomemodulo varchar(20), "
                             "archiviodati varchar(60))"),
              {}},
             {QStringLiteral("insert into ditte values (?, ?, ?, ?)"),
              {QStringLiteral("002"), QStringLiteral("Beta Snc"), QStringLiteral("Contabilità"), QStringLiteral("BETA.GDB")}},
             {QStringLiteral("insert into ditte values (?, ?, ?, ?)"),
              {QStringLiteral("001"), QStringLiteral("Alfa Srl"), QStringLiteral("Contabilità"), QStringLiteral("ALFA.GDB")}}},
            errore);
        ASSERT_TRUE(creato) << errore.toStdString();
    }
    // Reads a table row as text, starting from column 1, so index 0 of the result is column 1 and
    // the note in column 5 is index 4. A cell without an item gives an empty string and cannot be
    // told from an empty cell.
    QStringList riga(QTableWidget* t, int r)
    {
        QStringList v;
        for (int c = 1; c < t->columnCount(); ++c)
            v << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return v;
    }
    // The final "-" sends the text to standard output, and -layout keeps the indentation that the
    // report checks look for. If pdftotext is missing or takes over 30 seconds the checks on the
    // content fail, as no complete text comes back.
    static QString pdfText(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString server, dati;
};

// Follows one operator session from start to end, and the steps depend on each other: the list
// must be loaded before the rows are ticked, the export writes the spreadsheet, and the import
// starts from that spreadsheet.
TEST_P(PortingGestionale, EsportazioneDelleDitteSpuntateEImportazione)
{
    creaArchivi();
    if (HasFatalFailure())
        return;
    const QString installazione = preparaInstallazione();
    TTrascoForm form;
    form.show();
    form.NomeServer->setText(server);
    form.PercorsoDati->setText(dati);
    form.AttivaScheda(2);
    form.Comando(QStringLiteral("Carica archivi"))->trigger();
    // The text after << is evaluated only when the assertion fails, so on success the messages
    // stay unread.
    ASSERT_EQ(form.ListaAziende->rowCount(), 2) << messaggi().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(riga(form.ListaAziende, 0),
              (QStringList{"001", "Alfa Srl", QStringLiteral("Contabilità"), "ALFA.GDB", ""}));
    EXPECT_EQ(riga(form.ListaAziende, 1), (QStringList{"002", "Beta Snc", QStringLiteral("Contabilità"), "BETA.GDB", ""}));
    EXPECT_EQ(form.Pannelli[0]->text(), QStringLiteral("Totale aziende: 2"));

    form.Comando(QStringLiteral("Seleziona tutto"))->trigger();
    // Discards the messages shown so far, so that the comparison after the export sees nothing but
    // the export's own.
    messaggi();
    form.Comando(QStringLiteral("Avvia esportazione"))->trigger();
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Operazione di esportazione completata")});
    // The count covers the records read, rejected ones included: 4 companies + 3 customers = 7,
    // although five are exported.
    EXPECT_EQ(form.ListaAziende->item(0, 5)->text(), QStringLiteral("Anagrafiche: 7"));
    EXPECT_EQ(form.ListaAziende->item(1, 5)->text(), QStringLiteral("Anagrafiche: 0"));
    // The temporary work table must be gone once the export ends, or it would still be there for
    // the next one.
    EXPECT_FALSE(EsisteTabella(QStringLiteral("#OMN_ANA"), false));
    EXPECT_FALSE(form.OperazioneInCorso);

    // the spreadsheet, read back
    {
        // The block destroys this reader before the import command works on the same spreadsheet.
        TFileXLS xls(porting + QStringLiteral("omn-ana.xlsx"));
        ASSERT_TRUE(xls.HaWorkbook());
        // One heading row plus the five accepted records.
        EXPECT_EQ(xls.RowCount(), 6);
        QStringList codici;
        for (int r = 2; r <= 6; ++r)
            codici << xls.ReadText(r, 1);
        // The rows are expected in ascending order of code, not in the order of insertion:
        // "RSSMRA80A01H501U" was inserted first and comes fourth. The code "01234567890" comes
        // from partitaiva, because that company has an empty codicefiscale.
        EXPECT_EQ(codici, (QStringList{"01234567890", "09876543210", "BNCLCU70B02L219K", "RSSMRA80A01H501U",
                                       "VRDGPP75C03F205Z"}));
        // With the heading on row 1, the fourth code sits on row 5. The date is expected as
        // day/month/year text.
        EXPECT_EQ(xls.ReadText(5, 19), QStringLiteral("01/01/1980"));
        // Row 3 is "09876543210": its two name fields, "GAMMA SPA" and "UNIPERSONALE", are joined
        // with a space.
        EXPECT_EQ(xls.ReadText(3, 10), QStringLiteral("GAMMA SPA UNIPERSONALE"));
    }
    // the report of the rejected records and of the values cut, opened for the operator
    ASSERT_FALSE(form.FileReport.isEmpty());
    EXPECT_TRUE(aperti.contains(form.FileReport));
    EXPECT_TRUE(QFileInfo(form.FileReport).fileName().startsWith(QStringLiteral("ReportGestionale_")));
    const QString report = pdfText(form.FileReport);
    EXPECT_TRUE(report.contains(QStringLiteral("Le seguenti anagrafiche non verranno riportate: "))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Azienda: ALFA.GDB")));
    // The code appears twice because a company without a partitaiva takes its tax code for both
    // fields. The rejected customer on the next check has "12345; ;" instead: a code of that
    // length is not copied for customers.
    EXPECT_TRUE(report.contains(QStringLiteral("RSSMRA/0A01H501U; RSSMRA/0A01H501U; BIANCHI; LUCA; VIA PO 3; 10100; TORINO")));
    EXPECT_TRUE(report.contains(QStringLiteral("12345; ; C0003; DELTA; VIA MARE 1; 16100; GENOVA")));
    // A cut value is reported with the code of its record and the limit, then the full original
    // text on the following line, so the operator can see what was lost.
    EXPECT_TRUE(report.contains(QStringLiteral("RSSMRA80A01H501U; IndirizzoResidenza ridotto a 30 caratteri:\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("   VIA DEI GIARDINI DI PORTA NUOVA 12\n")));

    // back to the registry file and into the target installation
    aperti.clear();
    form.Comando(QStringLiteral("Avvia importazione"))->trigger();
    // The golden file fixes the registry record byte by byte, offsets included. Splitting on the
    // line feed leaves a carriage return, if there is one, inside the compared line.
    QFile golden(testsupport::FixturesDir() + QStringLiteral("/porting/omn-ana.golden"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QFile scritto(porting + QStringLiteral("omn-ana"));
    ASSERT_TRUE(scritto.open(QIODevice::ReadOnly));
    const QList<QByteArray> attese = golden.readAll().split('\n');
    const QList<QByteArray> righe = scritto.readAll().split('\n');
    // The sizes must match before the loop, which indexes both lists with the same i; comparing
    // line by line lets a failure name the row.
    ASSERT_EQ(righe.size(), attese.size());
    for (int i = 0; i < righe.size(); ++i)
        EXPECT_EQ(righe[i].toStdString(), attese[i].toStdString()) << "riga " << i + 1;
    // preparaInstallazione does not make this folder, so finding it shows that the import did.
    EXPECT_TRUE(QFileInfo(installazione + QStringLiteral("Tazo-Std/Trevul_cmd")).isDir());
    const auto c = chiamate();
    // Two calls in this order: the first asks for the drive, the second imports. Index 0 is the
    // program name, so arguments start at 1, and the folder written to drive.txt must come back in
    // argument 5 of the second call.
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0].value(1), QStringLiteral("/RetDriveVKDProc"));
    EXPECT_EQ(c[1].mid(1, 2), (QStringList{QStringLiteral("/ImportAnagrafica"), QStringLiteral("/PathFileAna=") + porting}));
    EXPECT_EQ(c[1].value(5), QStringLiteral("/DriveMorindo=") + installazione);
}

// Without DatiComuni.gdb there are no company codes or names, so the list falls back on the file
// name and leaves the code empty. The archive sits in a folder other than PercorsoDati, and its
// path contains a space.
TEST_P(PortingGestionale, SenzaDatiComuniGliArchiviSiApronoDoveSonoStatiTrovati)
{
    const QString altrove = cartella.path() + QStringLiteral("/Copia archivi/");
    QDir().mkpath(altrove);
    creaAlfa(altrove + QStringLiteral("ALFA.GDB"));
    if (HasFatalFailure())
        return;
    TTrascoForm form;
    form.NomeServer->setText(server);
    form.PercorsoDati->setText(dati); // holds no archive at all
    // Queued before the load, which takes it as the operator's answer to the request for a folder.
    ui->fileAnswers.push_back(altrove);
    form.CaricaArchiviGestionale();
    ASSERT_EQ(form.ListaAziende->rowCount(), 1);
    EXPECT_EQ(riga(form.ListaAziende, 0), (QStringList{"", "ALFA.GDB", "", "ALFA.GDB", ""}));
    form.SelezionaArchivi(true);
    form.AvviaEsportazione();
    // Seven records again, which is possible only if the export opened the file in the chosen
    // folder, since the data folder holds none.
    EXPECT_EQ(form.ListaAziende->item(0, 5)->text(), QStringLiteral("Anagrafiche: 7"));
    TFileXLS xls(porting + QStringLiteral("omn-ana.xlsx"));
    EXPECT_EQ(xls.RowCount(), 6);
}

// An export with nothing ticked still completes and writes a workbook with its headings, and it
// produces no report.
TEST_P(PortingGestionale, NessunaDittaSpuntataFoglioConLaSolaIntestazione)
{
    creaArchivi();
    if (HasFatalFailure())
        return;
    TTrascoForm form;
    form.NomeServer->setText(server);
    form.PercorsoDati->setText(dati);
    form.CaricaArchiviGestionale();
    messaggi();
    form.AvviaEsportazione();
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Operazione di esportazione completata")});
    EXPECT_TRUE(form.FileReport.isEmpty());
    TFileXLS xls(porting + QStringLiteral("omn-ana.xlsx"));
    EXPECT_EQ(xls.RowCount(), 1);
    EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("CodiceFiscale"));
}

// Checks that the connection refuses to change the archive: a plain delete and a delete placed
// behind a select in the same text must both give a null query.
TEST_P(PortingGestionale, LArchivioEsternoSiLeggeSoltanto)
{
    creaAlfa(dati + QStringLiteral("ALFA.GDB"));
    if (HasFatalFailure())
        return;
    TFirebird fb;
    ASSERT_TRUE(fb.Connetti(server, dati + QStringLiteral("ALFA.GDB")));
    TQueryFirebird* q = fb.EseguiQuery(QStringLiteral("delete from anagrafica"), true);
    EXPECT_EQ(q, nullptr);
    q = fb.EseguiQuery(QStringLiteral("select * from anagrafica; delete from anagrafica"), true);
    EXPECT_EQ(q, nullptr);
    // The same connection must still work after the two refusals, and the three customers inserted
    // by creaAlfa must still be there.
    q = fb.EseguiQuery(QStringLiteral("select count(*) from anagrafica"), false);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Righe.value(0).value(0).toInt(), 3);
    // The query is handed back once its rows have been read.
    TFirebird::ChiudiQuery(q);
}

// A plain TEST, because these functions work on strings and need no database.
TEST(CodiciGestionale, RegoleDelCodiceFiscaleEDellaPartitaIva)
{
    // societa chooses which of the two functions is called; riportato is the answer expected for
    // the resulting cf, not for the one passed in.
    struct Caso {
        bool societa;
        const char *cf, *piva, *cfAtteso, *pivaAtteso;
        bool riportato;
    };
    // An empty tax code is filled from the partitaiva. In the other direction, a company copies
    // its code whatever the length, while a customer copies the one of 11 characters, even
    // "0123456789-", but not those of 12, 14 or 16. Blanks are removed at the ends only: "
    // 012345678901 " becomes 12 characters and is refused for its length, and "RSSMRA80A01 501U"
    // keeps its inner blank and is refused too.
    const Caso casi[] = {
        {true, "", "01234567890", "01234567890", "01234567890", true},
        {false, "", "01234567890", "01234567890", "01234567890", true},
        {false, "0123456789-", "", "0123456789-", "0123456789-", false},
        {false, "RSSMRA80A01H501U", "", "RSSMRA80A01H501U", "", true},
        {true, "RSSMRA80A01H501U", "", "RSSMRA80A01H501U", "RSSMRA80A01H501U", true},
        {true, "RSSMRA80A01 501U", "", "RSSMRA80A01 501U", "RSSMRA80A01 501U", false},
        {false, "RSSMRA80A01H50", "", "RSSMRA80A01H50", "", false},
        {false, " 012345678901 ", "", "012345678901", "", false},
    };
    for (const Caso& c : casi) {
        const TCodiciSoggetto r = c.societa ? CodiciAnagraficaSocieta(QString::fromLatin1(c.cf), QString::fromLatin1(c.piva))
                                            : CodiciAnagrafica(QString::fromLatin1(c.cf), QString::fromLatin1(c.piva));
        EXPECT_EQ(r.cf, QString::fromLatin1(c.cfAtteso)) << c.cf;
        EXPECT_EQ(r.piva, QString::fromLatin1(c.pivaAtteso)) << c.cf;
        EXPECT_EQ(IsCodiceRiportabile(r.cf), c.riportato) << c.cf;
    }
}

// The TEST_P bodies above need this instantiation to run; the plain TEST does not.
DZ_DB_TEST_SUITE(PortingGestionale);
