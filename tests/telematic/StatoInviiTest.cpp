// The status list of the agency's receipts and a receipt's detail, driven through the
// real windows, the receipts window while it works, and the commands of the telematic tab that reach the intermediary, the
// status list and "Desktop Telematico". With DZ_FOTO_CARTELLA set, the windows are also
// saved there as pictures (docs/images).

#include "GiroTelematicoSupport.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRegistro.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibDBGridForm.h"
#include "support/FrecciaGriglia.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibServiziTelematici.h"
#include "telematic/RicevuteTelematiche.h"
#include "telematic/StatoInvii.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Tests the telematic commands against receipt files written to disk, through the same windows an
// operator sees. The fixture writes the receipts under a make-believe program folder, which the
// status list finds through the registry key below, and scripts queued in ui->dialogScripts act on
// each window as it opens. Further tests pick an intermediary, start an external program, watch
// the receipts window while it works and put a named pipe and an oversized file among the
// receipts. The command table is emptied after each test because it outlives the fixture.
const QString CHIAVE_STELEMATICO = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\STelematico");

QStringList Intestazioni(const QTreeWidget* t)
{
    QStringList r;
    for (int c = 0; c < t->columnCount(); ++c)
        r << t->headerItem()->text(c);
    return r;
}

// Turns the whole list into rows of text, so content, order and number of rows are checked in one
// comparison.
QList<QStringList> Righe(const QTreeWidget* t)
{
    QList<QStringList> r;
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QStringList riga;
        for (int c = 0; c < t->columnCount(); ++c)
            riga << t->topLevelItem(i)->text(c);
        r << riga;
    }
    return r;
}

class StatoInvii : public GiroTelematicoTest {
protected:
    void SetUp() override
    {
        GiroTelematicoTest::SetUp();
        if (HasFatalFailure())
            return;
        // This is the folder that the status list derives from the registered program path. It is
        // created for each test, whether or not the program gets registered.
        ricevute = base + QStringLiteral("stel/documenti/ricevute/");
        ASSERT_TRUE(QDir().mkpath(ricevute));
    }
    void TearDown() override
    {
        ResetComandiComuni();
        GiroTelematicoTest::TearDown();
    }
    // Writes the path with backslashes and no final separator; GetPathSTelematico is expected to
    // turn it into base + "stel/", the form to which sub-folders can be appended.
    void registraSTelematico()
    {
        // as the old program registered itself: Windows separators, no trailing one
        ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, CHIAVE_STELEMATICO, QStringLiteral("path"),
                                   QString(base + QStringLiteral("stel")).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    }
    // An accepted supply with one accepted and one rejected declaration, a rejected
    // supply, one whose outcome the agency wrote with another letter, and files the list
    // leaves out (not a receipt, in a sub-folder).
    void ricevuteProva()
    {
        // The letter paired with each tax code is the outcome of that declaration: R is shown as
        // accepted, Q as rejected, and S, for which there is no wording, is shown as the letter
        // itself.
        QByteArray accolta = Ricevuta('P', "77025", "20250310", "1015", "0102_0001_770.tel",
                                      {{QStringLiteral("RSSMRA80A01H501U"), 'R'},
                                       {QStringLiteral("VRDLGI75C03F205X"), 'Q'},
                                       {QStringLiteral("BNCNNA90D44L219T"), 'S'}});
        accolta += QByteArray(700, ' '); // a piece shorter than a record is not a declaration
        scriviFile(ricevute + QStringLiteral("0102_0001_770.rel"), accolta);
        // The extension is written ".Rel" here, so the file is listed only if the case of the
        // letters is ignored. The empty list makes a receipt without declarations.
        scriviFile(ricevute + QStringLiteral("0203_0002_770.Rel"),
                   Ricevuta('Z', "77025", "20250402", "0905", "0203_0002_770.tel", {}));
        scriviFile(ricevute + QStringLiteral("altro.rel"), Ricevuta('E', "F24A0", "20250115", "1740", "f24.tel", {}));
        scriviFile(ricevute + QStringLiteral("note.txt"), Ricevuta('P', "77025", "20250310", "1015", "x.tel", {}));
        scriviFile(ricevute + QStringLiteral("vecchie/0101_0009_770.rel"),
                   Ricevuta('P', "77025", "20250310", "1015", "0101_0009_770.tel", {}));
    }
    QString ricevute;
};
DZ_DB_TEST_SUITE(StatoInvii);

} // namespace

TEST_P(StatoInvii, ElencoDelleRicevuteEDettaglioDiUnaRicevuta)
{
    ricevuteProva();
    registraSTelematico();
    EXPECT_EQ(GetPathSTelematico(), base + QStringLiteral("stel/"));
    EXPECT_EQ(CartellaRicevuteStatoInvii(), ricevute);

    // The rows come in order of file name, with the names in capitals. P and Z become "ACCOLTO"
    // and "RESPINTO", while E stays a letter; "20250310" and "1015" are joined as
    // "10/03/2025-10:15".
    const QList<QStringList> attese{
        {QStringLiteral("0102_0001_770.REL"), QStringLiteral("ACCOLTO"), QStringLiteral("77025"),
         QStringLiteral("10/03/2025-10:15")},
        {QStringLiteral("0203_0002_770.REL"), QStringLiteral("RESPINTO"), QStringLiteral("77025"),
         QStringLiteral("02/04/2025-09:05")},
        {QStringLiteral("ALTRO.REL"), QStringLiteral("E"), QStringLiteral("F24A0"), QStringLiteral("15/01/2025-17:40")},
    };
    QList<QStringList> dettaglio;
    QString titoloDettaglio;
    QString intestazioneDettaglio;
    QStringList colonneDettaglio;
    ui->dialogScripts.push_back([&](QDialog& d) {
        d.show();
        auto* lista = d.findChild<QTreeWidget*>(QStringLiteral("AdvListView1"));
        // ASSERT_NE cannot be used in a lambda that returns a value, as it leaves with a bare
        // return. The check is therefore an expectation followed by an explicit way out, which
        // also avoids using a null list.
        EXPECT_NE(lista, nullptr);
        if (!lista)
            return int(QDialog::Rejected);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Stato invii"));
        EXPECT_EQ(Intestazioni(lista), (QStringList{QStringLiteral("Nome file"), QStringLiteral("Stato del file"),
                                                    QStringLiteral("Cod. fornitura"), QStringLiteral("Data/Ora Invio")}));
        EXPECT_EQ(Righe(lista), attese);
        QStringList etichette;
        for (const QLabel* l : d.findChildren<QLabel*>())
            etichette << l->text();
        EXPECT_TRUE(etichette.contains(QStringLiteral("Stato invii")));
        EXPECT_TRUE(etichette.contains(QStringLiteral("Ver. 04.1")));
        auto* stampa = d.findChild<QPushButton*>(QStringLiteral("ButtonStampa"));
        // The window has already been shown at this point, so a button that is not visible has
        // been hidden on its own account.
        EXPECT_TRUE(stampa && stampa->text() == QStringLiteral("&Stampa") && !stampa->isVisible())
            << "the print button is there, hidden";
        FotoFinestra(d, "stato-invii.png");

        // a double-click opens the receipt's detail
        ui->dialogScripts.push_back([&](QDialog& dd) {
            // This script is queued from inside the first one and serves the detail window. It
            // copies what it sees into the outer variables, which are compared after both windows
            // have closed.
            dd.show();
            titoloDettaglio = dd.windowTitle();
            if (auto* t = dd.findChild<QLabel*>(QStringLiteral("Intestazione")))
                intestazioneDettaglio = t->text();
            if (auto* l = dd.findChild<QTreeWidget*>(QStringLiteral("AdvListView1"))) {
                colonneDettaglio = Intestazioni(l);
                dettaglio = Righe(l);
            }
            return int(QDialog::Accepted);
        });
        // Emitting the signal opens the detail before the call returns, so the script for it has
        // to be in the queue already. Item 0 is the accepted supply, the one that carries
        // declarations.
        emit lista->itemDoubleClicked(lista->topLevelItem(0), 0);
        return int(QDialog::Accepted);
    });
    OpenFormInvii();
    // The list and the detail make two windows; with fewer, the checks inside the scripts would
    // not have run.
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 2);
    EXPECT_EQ(titoloDettaglio, QStringLiteral("Dettaglio ricevute"));
    EXPECT_EQ(intestazioneDettaglio, QStringLiteral("Dettaglio ricevute"));
    EXPECT_EQ(colonneDettaglio, (QStringList{QStringLiteral("Codice fiscale"), QStringLiteral("Cognome/Nome"),
                                             QStringLiteral("Stato della dichiarazione")}));
    // Three rows and no more: the 700 blanks added to the end of the file must not appear as a
    // fourth declaration.
    EXPECT_EQ(dettaglio, (QList<QStringList>{
                             {QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("ROSSI MARIO"),
                              QStringLiteral("DICHIARAZIONE ACCOLTA")},
                             {QStringLiteral("VRDLGI75C03F205X"), QStringLiteral("ROSSI MARIO"),
                              QStringLiteral("DICHIARAZIONE RESPINTA")},
                             {QStringLiteral("BNCNNA90D44L219T"), QStringLiteral("ROSSI MARIO"), QStringLiteral("S")},
                         }));
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0) << messaggi().join(QLatin1Char('\n')).toStdString();
}

TEST_P(StatoInvii, SenzaProgrammaRegistratoElencoVuotoEDalComando)
{
    // The receipts are on disk all the same, so the empty list below comes from the missing
    // registration and not from an empty folder.
    ricevuteProva();
    EXPECT_TRUE(GetPathSTelematico().isEmpty());
    EXPECT_TRUE(CartellaRicevuteStatoInvii().isEmpty());
    // An empty folder name must give an empty list, and must not be taken as the current folder.
    EXPECT_TRUE(ElencoStatoInvii(QString()).isEmpty());

    // the command opens the list, here empty
    ResetComandiComuni();
    InstallaServiziTelematici();
    // Starts at -1 so that a window without the list cannot pass for a list with no rows.
    int righe = -1;
    ui->dialogScripts.push_back([&](QDialog& d) {
        d.show();
        if (auto* l = d.findChild<QTreeWidget*>(QStringLiteral("AdvListView1")))
            righe = l->topLevelItemCount();
        return int(QDialog::Accepted);
    });
    EseguiMenuComune(MENU_STATO_INVII);
    EXPECT_EQ(righe, 0);
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);
}

TEST_P(StatoInvii, ComandiDellIntermediario)
{
    ResetComandiComuni();
    InstallaServiziTelematici();
    for (int id : {MENU_INTERMEDIARIO_INFO, MENU_INTERMEDIARIO_ATTIVA, MENU_STATO_INVII})
        EXPECT_TRUE(MotivoComandoNonDisponibile(id).isEmpty()) << id;

    // none on file: the operator is told, and the intermediary's mask is offered
    AzzeraIntermediarioAttivo();
    // With no intermediary on file the command explains itself first, so the text is read from the
    // front of the recorded messages, whatever is shown after it.
    EseguiMenuComune(MENU_INTERMEDIARIO_ATTIVA);
    ASSERT_GE(ui->count(QStringLiteral("message")), 1);
    // and where an intermediary is entered
    const QStringList linee = ui->shown.front().text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(linee.value(0), QStringLiteral("Nessun Intermediario trovato!!!"));
    EXPECT_TRUE(ui->shown.front().text.contains(QStringLiteral("Telematico > Intermediario > Informazioni")))
        << ui->shown.front().text.toStdString();
    EXPECT_TRUE(ui->shown.front().text.contains(QStringLiteral("La maschera dell'intermediario si apre ora")));
    EXPECT_TRUE(IntermediarioAttivoCodFisc.isEmpty());

    // two on file: the one picked from the list becomes active
    ui->shown.clear();
    // The two rows are inserted in code order, so the one with VERDI is the second in the list and
    // the one the script picks.
    for (const auto& [cf, cognome] : {std::pair{QStringLiteral("BNCLGU70B02F205F"), QStringLiteral("BIANCHI")},
                                      std::pair{QStringLiteral("VRDGPP60A01H501X"), QStringLiteral("VERDI")}})
        esegui(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) values (?, ?, 'LUIGI', '10')"),
                              {cf, cognome}));
    QString titolo;
    QString freccia;
    ui->dialogScripts.push_back([&titolo, &freccia](QDialog& d) {
        auto* f = dynamic_cast<TDBGridForm*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        d.show();
        titolo = d.windowTitle();
        freccia = testsupport::FrecciaGriglia(*f->TableView);
        const QModelIndex seconda = f->TableView->model()->index(1, 0);
        // Emitting doubleClicked by hand does not move the current row as a real double-click
        // would, so the row is made current first.
        f->TableView->setCurrentIndex(seconda);
        emit f->TableView->doubleClicked(seconda);
        // Returns the result that the window set for itself on the double-click. A fixed code here
        // would hide a double-click that does not confirm the choice.
        return d.result();
    });
    EseguiMenuComune(MENU_INTERMEDIARIO_ATTIVA);
    EXPECT_TRUE(titolo.startsWith(QStringLiteral("Elenco Intermediari"))) << titolo.toStdString();
    EXPECT_EQ(freccia, QStringLiteral("Codice fiscale ↑")) << "the rows as they came: by code";
    EXPECT_EQ(IntermediarioAttivoCodFisc, QStringLiteral("VRDGPP60A01H501X"));
    EXPECT_EQ(IntermediarioAttivoCognome, QStringLiteral("VERDI"));
}

TEST_P(StatoInvii, DesktopTelematicoAvviatoDallaSuaCartella)
{
    const QString installazione = PrgConf.Impostazioni.SuDisco.PathDesktopTelematico;
    const QString programma = installazione + QStringLiteral("DesktopTelematico/DesktopTelematico.sh");
    const QString segno = installazione + QStringLiteral("avviato.txt");
    scriviFile(programma, "#!/bin/sh\npwd > \"$(dirname \"$0\")/../avviato.txt\"\n");
    // A script can be started only with the execute permission, which is set here explicitly once
    // the file is written.
    ASSERT_TRUE(QFile::setPermissions(programma, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    EseguiMenuComune(MENU_DESKTOP_TELEMATICO);
    // The shell creates the file before pwd writes into it, so the wait is for some content and
    // not just for the file to exist. The program runs on its own, hence the wait of up to 20
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(segno).size() > 0; }, 20000)) << "the program was not started";
    QFile f(segno);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Both paths are made canonical because a temporary folder may be reached through a link,
    // which would make two names of the same place differ. The trim removes the newline written by
    // pwd.
    EXPECT_EQ(QDir(QString::fromLocal8Bit(f.readAll()).trimmed()).canonicalPath(),
              QDir(installazione + QStringLiteral("DesktopTelematico")).canonicalPath())
        << "started in its own folder";
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0) << messaggi().join(QLatin1Char('\n')).toStdString();

    // not configured, or its program gone: the operator is asked for the folder; giving
    // none says so plainly
    const struct {
        const char* caso;
        bool configurato;
    } casi[] = {{"not configured", false}, {"program gone", true}};
    // Removed once before the loop, so in the second case the folder is configured and present but
    // has no program in it.
    QFile::remove(programma);
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        // Clears what the previous round recorded; otherwise its file request and message would
        // satisfy the checks of this one.
        ui->shown.clear();
        PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = c.configurato ? installazione : QString();
        EseguiMenuComune(MENU_DESKTOP_TELEMATICO);
        ASSERT_NE(ui->last(QStringLiteral("file")), nullptr);
        ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
        EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("Programma non installato"));
        EXPECT_EQ(ui->last(QStringLiteral("message"))->kind, MSG_KIND_INFORMAZIONE);
    }
}

TEST_P(StatoInvii, FinestraRicevuteMostraFileECodiceInLavorazione)
{
    dichiarante(QStringLiteral("RSSMRA80A01H501U"));
    scriviFile(cartellaDesktop() + QStringLiteral("entratel/documenti/ricevute/0102_0001_770.rel"),
               Ricevuta('P', "77025", "20250310", "1015", "0102_0001_770.tel", {{QStringLiteral("RSSMRA80A01H501U"), 'R'}}));
    // The window is created and closed inside the call under test, so it can be reached only
    // through the application's list of top-level windows. The cast in the last return gives both
    // returns the same type, which a lambda without a declared one needs.
    auto finestra = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("TFormGetProtocolloEntratel") && w->isVisible())
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    QString titolo, nome, cf;
    bool inPrimoPiano = false;
    bool animata = false;
    QTimer osserva;
    // A timer with interval 0 fires each time the event loop runs, so it can look at the window
    // while ElaboraRicevuteEntratel is still working and has not returned.
    osserva.setInterval(0);
    QObject::connect(&osserva, &QTimer::timeout, [&] {
        QWidget* w = finestra();
        auto* etichettaCf = w ? w->findChild<QLabel*>(QStringLiteral("Labelcf")) : nullptr;
        // Waits until the tax code has been filled in and then acts once: after the first reading
        // cf is no longer empty, and later ticks leave at this line.
        if (!etichettaCf || etichettaCf->text().isEmpty() || !cf.isEmpty())
            return;
        cf = etichettaCf->text();
        titolo = w->windowTitle();
        inPrimoPiano = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (auto* n = w->findChild<QLabel*>(QStringLiteral("Labelnomericevuta"))) {
            // The full path is read from the tooltip, while the label is only required to end with
            // the file name.
            nome = n->toolTip();
            EXPECT_TRUE(n->text().endsWith(QStringLiteral("0102_0001_770.rel"))) << n->text().toStdString();
        }
        // Minimum and maximum both 0 put a QProgressBar in its busy state, in which it moves
        // without showing a percentage.
        if (auto* a = w->findChild<QProgressBar*>(QStringLiteral("Animate1")))
            animata = a->minimum() == 0 && a->maximum() == 0;
        FotoFinestra(*w, "ricevute.png");
    });
    osserva.start();
    // The answer is queued ahead because the call below returns only when all its work is done.
    ui->questionAnswers.push_back(MR_YES);
    rispostaUtenteDesktop();
    ElaboraRicevuteEntratel();
    osserva.stop();
    EXPECT_EQ(cf, QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_TRUE(nome.endsWith(QStringLiteral("/entratel/documenti/ricevute/0102_0001_770.rel"))) << nome.toStdString();
    EXPECT_EQ(titolo, QStringLiteral("Elabora ricevute entratel"));
    EXPECT_TRUE(inPrimoPiano);
    EXPECT_TRUE(animata) << "the bar moves while the folder is read";
    EXPECT_EQ(finestra(), nullptr) << "closed once the folder is read";
    // The stored text joins the protocol with the date and time of the receipt, "20250310" and
    // "1015" being written as in the status list.
    EXPECT_EQ(campoDichiarante(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("key99")),
              QStringLiteral("25031012345671001 - 123456  DEL: 10/03/2025-10:15"));
}

// A named pipe, a link to it and a file past the size bound, each called "*.rel" beside
// a real receipt: the status list and the receipt scan read the receipt, skip the rest
// with a line in the log, and never wait on the pipe (a helper releases a reader still
// blocked on it long after the scan should have ended, so that the fault fails rather than hangs).
TEST_P(StatoInvii, PipeEFileEnormiSaltatiConUnaRigaNelLog)
{
    dichiarante(QStringLiteral("RSSMRA80A01H501U"));
    scriviFile(ricevute + QStringLiteral("0102_0001_770.rel"),
               Ricevuta('P', "77025", "20250310", "1015", "0102_0001_770.tel", {{QStringLiteral("RSSMRA80A01H501U"), 'R'}}));
    const QString pipe = ricevute + QStringLiteral("pipe.rel");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The link has the extension of a receipt but leads to the pipe, so the check has to look at
    // what the link points to and not at the link itself.
    ASSERT_TRUE(QFile::link(pipe, ricevute + QStringLiteral("collegamento.rel")));
    {
        // a whole receipt's header, then a hole up to one byte past the bound
        QFile enorme(ricevute + QStringLiteral("enorme.rel"));
        ASSERT_TRUE(enorme.open(QIODevice::WriteOnly));
        // The file begins like a good receipt, so its size is the only ground for skipping it. One
        // byte past the bound is the smallest size that must be refused, and resize reaches it
        // without writing the content.
        enorme.write(Ricevuta('P', "77025", "20250311", "1015", "enorme.tel", {{QStringLiteral("RSSMRA80A01H501U"), 'R'}}));
        ASSERT_TRUE(enorme.resize(DIMENSIONE_MASSIMA_RICEVUTA + 1));
    }

    // The scan opens each name without waiting, so a reader may hold the pipe for an
    // instant; only one that is still there when the scan should long be over waits on it.
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m and set once both scans have returned. lettoreBloccato needs no lock, as it is
    // written by the helper thread and read only after the join.
    bool fine = false;
    bool lettoreBloccato = false;
    std::thread guardia([&] {
        std::unique_lock<std::mutex> l(m);
        // Waiting with a condition covers both a notification sent before the wait begins and a
        // wake-up without cause. It returns true as soon as fine is set, and the pipe is then left
        // alone.
        if (cv.wait_for(l, std::chrono::seconds(20), [&] { return fine; }))
            return;
        // opening the writing end without waiting succeeds only when a reader waits
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        // Without a reader this open fails at once. When it succeeds, a reader was stuck on the
        // pipe; the open lets it go on, and the close gives it the end of the file.
        if (fd >= 0) {
            lettoreBloccato = true;
            ::close(fd);
        }
    });
    const QVector<TRigaStatoInvii> elenco = ElencoStatoInvii(ricevute);
    // The counters are shared by the whole process, so they are cleared for the totals below to
    // belong to this scan alone.
    ContatoriRicevute() = {};
    ElaboraCartellaRicevute(ricevute, false);
    {
        // The inner block releases the lock before the notification, so the helper can take it as
        // soon as it wakes up.
        std::lock_guard<std::mutex> l(m);
        fine = true;
    }
    cv.notify_one();
    // The join comes before all the assertions that can leave the test early: destroying a
    // std::thread that has not been joined ends the whole process.
    guardia.join();

    EXPECT_FALSE(lettoreBloccato) << "a reader waited on the pipe";
    // Asserted and not just expected, because the next line reads element 0.
    ASSERT_EQ(elenco.size(), 1);
    EXPECT_EQ(elenco[0].NomeFile, QStringLiteral("0102_0001_770.REL"));
    // Skipped files count neither as receipts nor as declarants found, so both totals stay at the
    // one real receipt.
    EXPECT_EQ(ContatoriRicevute().Ricevute, 1);
    EXPECT_EQ(ContatoriRicevute().Trovate, 1);
    EXPECT_EQ(ui->count("message"), 0) << "no window for a skipped file";
    for (const char* nome : {"pipe.rel", "collegamento.rel"}) {
        const QString riga = QStringLiteral("Ricevuta ignorata: ") + ricevute + QString::fromLatin1(nome)
                             + QStringLiteral(" (non è un file ma una pipe con nome)");
        EXPECT_EQ(ui->logLines.count(riga), 2) << riga.toStdString() << " (list and scan)";
    }
    // The line in the log gives the actual size and the bound, so the expected text is built from
    // the same constant and stays right if the bound changes.
    const QString rigaEnorme = QStringLiteral("Ricevuta ignorata: ") + ricevute
                               + QStringLiteral("enorme.rel (file di %1 byte, oltre il massimo di %2 byte)")
                                     .arg(DIMENSIONE_MASSIMA_RICEVUTA + 1)
                                     .arg(DIMENSIONE_MASSIMA_RICEVUTA);
    EXPECT_EQ(ui->logLines.count(rigaEnorme), 2) << ui->logLines.join(QLatin1Char('\n')).toStdString();
}
