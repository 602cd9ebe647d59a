/*
 * Looks for a newer version, downloads its installer and leaves its path in
 * PrgConf.LastCommandBeforeExit to be started at exit. CheckUpgrade reads the description from the
 * site, compares versions, asks the user and then picks one of two ways: TAggiornForm with a main
 * window, or ScaricaAggiornamentoSenzaForm on the splash without one. Both set the exit command
 * only after InstallatoreVerificato has matched the file with the offered version. In the window,
 * m_completato and m_errore decide whether closing asks and whether the destructor removes the
 * file.
 */
#include "frame/LibUpgrade.h"

#include "frame/LibFile.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibInternet.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibSplashForm.h"
#include "frame/LibUtils.h"
#include "platform/EventGuard.h"
#include "platform/IniFile.h"
#include "platform/Rete.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

namespace {

// Set by the constructor and cleared by the destructor of TAggiornForm; CheckUpgrade uses it to
// keep to a single download window.
TAggiornForm* g_aggiornForm = nullptr;

const QString kTitolo = QStringLiteral("Aggiornamento programma");
const QString kRigaInUso = QStringLiteral("Possibile causa: una'altra postazione sta effettuando il download.");

void informa(const QStringList& righe)
{
    ViewMessaggio(righe, kTitolo, MSG_KIND_INFORMAZIONE);
}

// 3725 seconds give "01:02:05". A negative value means the time is unknown and gives "-", which
// progresso uses when it cannot estimate.
QString durata(qint64 secondi)
{
    if (secondi < 0)
        return QStringLiteral("-");
    return QStringLiteral("%1:%2:%3")
        .arg(secondi / 3600, 2, 10, QLatin1Char('0'))
        .arg((secondi / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secondi % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int ConfrontaVersioneBuild(const QString& a, const QString& b)
{
    QStringList pa(4), pb(4);
    DividiStringa(a, pa, QLatin1Char('.'));
    DividiStringa(b, pb, QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        int va = pa.value(i).trimmed().toInt(&ok);
        if (!ok)
            va = 0;
        int vb = pb.value(i).trimmed().toInt(&ok);
        if (!ok)
            vb = 0;
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    return 0;
}

// Without a hook the version is empty, which CheckAggiornamentoTabelle treats as not installed.
QString GetVersioneFileTabella(const QString& NomeFile)
{
    const auto& leggi = FrameHooks().VersioneFileTabella;
    return leggi ? leggi(NomeFile) : QString();
}

// Ini is an output as well: past the first test its content is replaced by the tables'
// description. After a true result the caller goes on with the file name, version and address of
// the tables.
bool CheckAggiornamentoTabelle(IniFile& Ini, const QString& DescrizioneTabelle)
{
    if (PrgConf.UpgradeInfo.UrlFileTab.isEmpty() || DescrizioneTabelle.isEmpty())
        return false;
    Ini.clear();
    Ini.loadFromText(DescrizioneTabelle);
    const QString file = Ini.readString(QStringLiteral("Globale"), QStringLiteral("FileNameCheckVersion"));
    if (file.isEmpty())
        return false;
    const QString installata = GetVersioneFileTabella(file);
    // No installed version means the tables are missing, so the update is offered whatever its
    // version.
    if (installata.isEmpty())
        return true;
    return Ini.readString(QStringLiteral("Globale"), QStringLiteral("Versione")).compare(installata) > 0;
}

namespace {

// The scheme in front of "://", lower-cased; empty when the address names none.
QString schemaDi(const QString& url)
{
    const QString t = url.trimmed();
    const qsizetype p = t.indexOf(QStringLiteral("://"));
    // Rejects a missing separator (-1) and an empty scheme (0).
    if (p <= 0 || !t.at(0).isLetter())
        return QString();
    // Only ASCII letters, digits, plus, minus and dot may stand before the separator. An address
    // that carries another one in its query has a slash or question mark there, so it counts as
    // having no scheme.
    for (qsizetype i = 0; i < p; ++i) {
        const QChar c = t.at(i);
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.')))
            return QString();
    }
    return t.left(p).toLower();
}

} // namespace

// Addresses without a scheme follow the one configured for the description file, and https when
// that has none either.
QString SchemaAggiornamenti()
{
    const QString configurato = schemaDi(PrgConf.UpgradeInfo.UrlFileIni);
    return configurato.isEmpty() ? QStringLiteral("https") : configurato;
}

// An empty address stays empty, so a caller does not receive a bare scheme. One that already names
// its scheme is only trimmed.
QString CompletaUrlAggiornamenti(const QString& Url)
{
    const QString t = Url.trimmed();
    if (t.isEmpty() || !schemaDi(t).isEmpty())
        return t;
    return SchemaAggiornamenti() + QStringLiteral("://") + t;
}

QString UrlDownload(const QString& Url1)
{
    return CompletaUrlAggiornamenti(Url1);
}

// Accepts a plain file name only: "setup.exe" passes, while "..\setup.exe" fails on the backslash.
// Both kinds of slash and the colon are refused on every platform, since the name is appended
// directly to the updates folder. Errore is filled only when the result is false.
bool NomeFileAggiornamentoValido(const QString& FileName, QStringList& Errore)
{
    Errore.clear();
    bool valido = !FileName.trimmed().isEmpty() && FileName != QLatin1String(".") && FileName != QLatin1String("..");
    for (const QChar c : FileName)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32 || c.unicode() == 127)
            valido = false;
    if (!valido)
        Errore = {QStringLiteral("Nome del file di aggiornamento non valido: \"") + FileName + QLatin1Char('"'),
                  QStringLiteral("Il nome deve essere quello di un file nella cartella degli aggiornamenti, senza "
                                 "cartelle: l'aggiornamento non è stato scaricato.")};
    return valido;
}

bool InstallatoreVerificato(const QString& NomeFile, const QString& Versione, QStringList& Errore)
{
    Errore.clear();
    const QString trovata = GetInfoBuild(NomeFile);
    if (!trovata.isEmpty() && ConfrontaVersioneBuild(trovata, Versione) == 0)
        return true;
    Errore = {QStringLiteral("Il file scaricato non riporta la versione offerta: non verrà avviato."),
              QStringLiteral("File: ") + QFileInfo(NomeFile).fileName(),
              QStringLiteral("Versione offerta: ") + Versione,
              QStringLiteral("Versione del file: ") + (trovata.isEmpty() ? QStringLiteral("nessuna") : trovata)};
    return false;
}

// Runs the whole check in order: description, versions, question, a file already there, download.
// Each early return leaves the exit command as it was, except where the installer is already in
// the folder.
void CheckUpgrade()
{
    try {
        if (PrgConf.UpgradeInfo.Disabled || PrgConf.UpgradeInfo.UrlFileIni.isEmpty())
            return;
        // A download is already running: its window comes to the front and no second check starts.
        if (g_aggiornForm) {
            g_aggiornForm->showNormal();
            g_aggiornForm->raise();
            g_aggiornForm->activateWindow();
            return;
        }
        SetTextStatusBar(2, QStringLiteral("Ricerca di aggiornamenti in corso..."), 0, 206);
        // A site that cannot be reached is one line in the status bar and the log.
        QString descrizione, descrizioneTabelle, errore, erroreTabelle;
        HTTPLeggiTesto(CompletaUrlAggiornamenti(PrgConf.UpgradeInfo.UrlFileIni), 0, descrizione, errore);
        // A failure here is not reported; the empty text makes CheckAggiornamentoTabelle return
        // false.
        if (!PrgConf.UpgradeInfo.UrlFileTab.isEmpty())
            HTTPLeggiTesto(CompletaUrlAggiornamenti(PrgConf.UpgradeInfo.UrlFileTab), 0, descrizioneTabelle,
                           erroreTabelle);
        SetTextStatusBar(2, QString());

        // An empty description without an error means the site answered but the file had no
        // content, hence the different second message.
        if (descrizione.trimmed().isEmpty()) {
            AvvisoRete(QStringLiteral("Impossibile raggiungere il sito per effettuare l'aggiornamento."),
                       errore.isEmpty() ? QStringLiteral("L'aggiornamento è stato rimosso dal server") : errore);
            return;
        }
        IniFile ini;
        ini.loadFromText(descrizione);
        const QString globale = QStringLiteral("Globale");
        // Only 1 means the site has something newer; an equal or older version leads to the check
        // of the tables.
        if (ConfrontaVersioneBuild(ini.readString(globale, QStringLiteral("Versione")), PrgConf.UpgradeInfo.Build) != 1) {
            informa({QStringLiteral("Nessun aggiornamento del programma disponibile")});
            // On true, ini now holds the tables' description, and the steps below offer that
            // instead of the program.
            if (!CheckAggiornamentoTabelle(ini, descrizioneTabelle)) {
                informa({QStringLiteral("In questo momento non sono disponibili aggiornamenti.")});
                return;
            }
        }

        // Read after the possible change of ini, so the values belong to the update really
        // offered.
        const QString versione = ini.readString(globale, QStringLiteral("Versione"));
        const QString nomeFile = ini.readString(globale, QStringLiteral("FileName"));
        // the name comes from the server: it must not reach outside the updates folder
        QStringList nomeErrato;
        if (!NomeFileAggiornamentoValido(nomeFile, nomeErrato)) {
            ViewMessaggio(nomeErrato, kTitolo, MSG_KIND_ERRORE);
            return;
        }
        if (ViewQueryMessaggioRighe({ini.readString(globale, QStringLiteral("Messaggio")),
                                     QStringLiteral("Versione: ") + versione,
                                     QStringLiteral("Procedere con l'aggiornamento?")},
                                    QString(), MSG_KIND_INFORMAZIONE, {BTN_SI, BTN_NO}, BTN_SI)
            != MR_YES)
            return;

        // The two parts are joined as they are, so the folder setting must end with a separator.
        const QString destinazione = PrgConf.Dirs.Aggiornamenti + nomeFile;
        QStringList nonVerificato;
        // An installer left by an earlier download is used again if its version matches; otherwise
        // it is replaced further down.
        if (QFileInfo(destinazione).isFile() && InstallatoreVerificato(destinazione, versione, nonVerificato)) {
            informa({QStringLiteral("Per effettuare l'aggiornamento del programma, è indispensabile chiudere tutti i "
                                    "quadri ed uscire dall'applicazione.")});
            PrgConf.LastCommandBeforeExit = destinazione;
            return;
        }
        // Without a main window there is no parent for the download window, so progress goes to
        // the splash.
        if (!FinestraPrincipale) {
            ScaricaAggiornamentoSenzaForm(ini);
            return;
        }

        auto* form = new TAggiornForm(FinestraPrincipale->Widget());
        form->LabelFileName->setText(QStringLiteral("Nome file: ") + nomeFile);
        form->LabelDirDestinazione->setText(QStringLiteral("Directory di destinazione: ") + PrgConf.Dirs.Aggiornamenti);
        if (CheckFileInUse(destinazione, {kRigaInUso})) {
            // The window has not been shown, so WA_DeleteOnClose does not apply and it is deleted
            // by hand. Avvia has not set m_nomeFile yet, so the destructor does not remove the
            // file in use.
            delete form;
            return;
        }
        if (QFileInfo::exists(destinazione))
            SafeDeleteFile(destinazione);
        // From here the window manages its own life and deletes itself on closing, even after an
        // error at the start; form must not be used after this call.
        form->Avvia(UrlDownload(ini.readString(globale, QStringLiteral("Url1"))), destinazione, versione);
    } catch (...) {
        SetTextStatusBar(2, QString());
        LogEccezione(QStringLiteral("CheckUpgrade"));
    }
}

// Returns only when the download has ended. It checks the file name again because it can be called
// without going through CheckUpgrade. The splash setters do nothing when no splash is open, so it
// also works without one.
void ScaricaAggiornamentoSenzaForm(const IniFile& Ini)
{
    try {
        Ui().processEvents(false);
        const QString globale = QStringLiteral("Globale");
        const QString nomeFile = Ini.readString(globale, QStringLiteral("FileName"));
        QStringList nomeErrato;
        if (!NomeFileAggiornamentoValido(nomeFile, nomeErrato)) {
            ViewMessaggio(nomeErrato, kTitolo, MSG_KIND_ERRORE);
            return;
        }
        const QString destinazione = PrgConf.Dirs.Aggiornamenti + nomeFile;
        const QString versione = Ini.readString(globale, QStringLiteral("Versione"));
        SetProgressSplashForm(QStringLiteral("Download aggiornamento ") + PrgConf.AppInfo.Titolo
                                  + QStringLiteral(" in corso..."),
                              80, 100);
        SetDescrSplashForm(QStringLiteral("Nome file: ") + destinazione + QStringLiteral(" Versione: ") + versione);
        const QString url = UrlDownload(Ini.readString(globale, QStringLiteral("Url1")));
        // Empties the splash lines; each way out after this point has to call it, or the download
        // text would stay on the splash.
        const auto pulisci = [] {
            SetProgressSplashForm(QString(), 0, 100);
            SetDescrSplashForm(QString());
            SetFooterSplashForm(QString());
        };
        if (CheckFileInUse(destinazione, {kRigaInUso})) {
            pulisci();
            return;
        }
        if (QFileInfo::exists(destinazione))
            SafeDeleteFile(destinazione);
        Ui().processEvents(false);
        const bool ok = GetInetFileURL(
            url, destinazione,
            [](const QString&, int ricevuti, int) {
                SetFooterSplashForm(QStringLiteral("Ricevuti: ") + FormattaDimensione(quint32(ricevuti)));
                return 0;
            },
            {QStringLiteral("Funzione: ScaricaAggiornamento")});
        if (!ok) {
            pulisci();
            return;
        }
        QStringList nonVerificato;
        if (!InstallatoreVerificato(destinazione, versione, nonVerificato)) {
            // A file with the wrong version is deleted, so it cannot be left in the folder as the
            // installer.
            QFile::remove(destinazione);
            pulisci();
            ViewMessaggio(nonVerificato, kTitolo, MSG_KIND_ERRORE);
            return;
        }
        QFile::setPermissions(destinazione, QFile::permissions(destinazione) | QFileDevice::ExeOwner);
        SetProgressSplashForm(QStringLiteral("Download completato"), 0, 100);
        SetDescrSplashForm(QString());
        SetFooterSplashForm(QString());
        informa({QStringLiteral("Download del file: ") + QFileInfo(destinazione).fileName() + QStringLiteral(" completato."),
                 QString(), QStringLiteral("Al termine dell'applicazione verrà avviato il programma di installazione:"),
                 destinazione});
        // Set only here, after the version check, so a failed download does not schedule anything
        // for the exit.
        PrgConf.LastCommandBeforeExit = destinazione;
        pulisci();
    } catch (...) {
        // Repeats the steps of pulisci, which is declared inside the try block and cannot be
        // reached from here.
        SetProgressSplashForm(QString(), 0, 100);
        SetDescrSplashForm(QString());
        SetFooterSplashForm(QString());
        LogEccezione(QStringLiteral("ScaricaAggiornamentoSenzaForm"));
    }
}

// ---------------------------------------------------------------- the download window

TAggiornForm* AggiornFormAttivo()
{
    return g_aggiornForm;
}

TAggiornForm::TAggiornForm(QWidget* parent) : QDialog(parent)
{
    g_aggiornForm = this;
    // Closing destroys the window, and its destructor does the final cleaning.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Download in corso..."));
    auto* g = new QGridLayout(this);
    const auto etichetta = [&](int riga) {
        auto* l = new QLabel(this);
        g->addWidget(l, riga, 0, 1, 2);
        return l;
    };
    LabelFileName = etichetta(0);
    LabelDirDestinazione = etichetta(1);
    ProgressBar1 = new QProgressBar(this);
    g->addWidget(ProgressBar1, 2, 0, 1, 2);
    LabelFileSize = etichetta(3);
    LabelDownloaded = etichetta(4);
    LabelTranfertRate = etichetta(5);
    LabelEstimateTimeLeft = etichetta(6);
    LabelTimeLeft = etichetta(7);
    ButtonStop = new QPushButton(QStringLiteral("Interrompi"), this);
    g->addWidget(ButtonStop, 8, 1, Qt::AlignRight);
    connect(ButtonStop, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonStopClick"), [this] { ButtonStopClick(); }); });
    m_rete = new TGestoreRete(this);
    resize(480, 260);
}

TAggiornForm::~TAggiornForm()
{
    // Only m_completato without m_errore counts as success. In the other cases the copy is dropped
    // first, so that the file is closed, and then the target is removed, because a file that
    // failed the version check is already there under its final name.
    if (m_errore || !m_completato) {
        annullaCopia();
        if (!m_nomeFile.isEmpty())
            QFile::remove(m_nomeFile);
        PrgConf.LastCommandBeforeExit.clear();
    }
    if (g_aggiornForm == this)
        g_aggiornForm = nullptr;
}

// Starts the transfer and returns while it runs; the signals connected here carry it on. Data goes
// from readyRead into m_file, and finito closes the work. The limits on size and silence end the
// transfer through interrompi, which leaves the reason in m_motivo.
void TAggiornForm::Avvia(const QString& url, const QString& nomeFile, const QString& versione)
{
    m_url = url;
    m_nomeFile = nomeFile;
    m_versione = versione;
    m_ricevuti = 0;
    m_motivo.clear();
    // the installer arrives under a temporary name and takes its own only when whole
    m_file = new QSaveFile(nomeFile, this);
    if (!m_file->open(QIODevice::WriteOnly)) {
        erroreDownload({QStringLiteral("Codice errore: ") + IntToStr(int(m_file->error())),
                        QStringLiteral("Errore: ") + m_file->errorString()});
        return;
    }
    QNetworkRequest richiesta{QUrl(url)};
    // Follows redirects, but not from https to http.
    richiesta.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_inizioMs = QDateTime::currentMSecsSinceEpoch();
    m_risposta = m_rete->get(richiesta);
    // The reply holds at most 1 << 20 = 1048576 unread bytes, so a large file does not fill the
    // memory.
    m_risposta->setReadBufferSize(1 << 20);
    const qint64 massimo = LimitiRete().File;
    // The first reason wins. It is stored before abort, because abort makes the reply emit
    // finished, and finito reads m_motivo to choose the message.
    const auto interrompi = [this](const QString& motivo) {
        if (!m_motivo.isEmpty() || !m_risposta)
            return;
        m_motivo = motivo;
        m_risposta->abort();
    };
    const QString troppo = QStringLiteral("il file supera la dimensione massima ammessa (%1)")
                               .arg(TestoDimensioneLimite(massimo));
    m_silenzio = new QTimer(this);
    m_silenzio->setSingleShot(true);
    connect(m_silenzio, &QTimer::timeout, this, [interrompi] {
        // Rounds the milliseconds up to whole seconds: 1500 gives (1500 + 999) / 1000 = 2, and the
        // message shows at least 1.
        interrompi(QStringLiteral("nessun dato ricevuto dal sito per %1 secondi")
                       .arg(qMax(1, (LimitiRete().AttesaMs + 999) / 1000)));
    });
    m_silenzio->start(LimitiRete().AttesaMs);
    // A declared length over the limit stops the download before its data is read. The header can
    // be missing, so readyRead counts the bytes as well.
    connect(m_risposta, &QNetworkReply::metaDataChanged, this, [this, massimo, interrompi, troppo] {
        const QVariant lunghezza = m_risposta ? m_risposta->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (lunghezza.isValid() && lunghezza.toLongLong() > massimo)
            interrompi(troppo);
    });
    connect(m_risposta, &QNetworkReply::readyRead, this, [this, massimo, interrompi, troppo] {
        if (!m_risposta || !m_file || !m_motivo.isEmpty())
            return;
        // Each block of data restarts the timer, so it limits the silence between blocks and not
        // the length of the whole download.
        m_silenzio->start(LimitiRete().AttesaMs);
        const QByteArray dati = m_risposta->readAll();
        m_ricevuti += dati.size();
        // A file of exactly the maximum size is accepted. The count is checked before the write,
        // so the excess does not reach the disk.
        if (m_ricevuti > massimo)
            interrompi(troppo);
        else if (m_file->write(dati) != dati.size())
            interrompi(QStringLiteral("errore di scrittura del file ") + m_nomeFile + QStringLiteral(": ")
                       + m_file->errorString());
    });
    connect(m_risposta, &QNetworkReply::downloadProgress, this, [this](qint64 ricevuti, qint64 totale) {
        Guarded(QStringLiteral("WebCopy1CopyProgress"), [&] { progresso(ricevuti, totale); });
    });
    connect(m_risposta, &QNetworkReply::finished, this,
            [this] { Guarded(QStringLiteral("WebCopy1CopyDone"), [this] { finito(); }); });
    show();
    raise();
    Ui().processEvents(false);
}

void TAggiornForm::progresso(qint64 ricevuti, qint64 totale)
{
    // The bar counts in units of 1024 bytes, because its values are int and large files would
    // overflow it in bytes. An unknown total arrives as -1 and becomes 0, which Qt shows as a busy
    // bar.
    ProgressBar1->setMaximum(int(qMax<qint64>(totale, 0) / 1024));
    ProgressBar1->setValue(int(ricevuti / 1024));
    LabelFileSize->setText(QStringLiteral("Dimensione file: %1 Kb").arg(FormatFloat(QStringLiteral("0.0"), double(qMax<qint64>(totale, 0)) / 1024)));
    LabelDownloaded->setText(QStringLiteral("Ricevuti: %1 Kb:").arg(FormatFloat(QStringLiteral("0.0"), double(ricevuti) / 1024)));
    // At least 1 ms, so the division for the speed cannot be by zero.
    const qint64 trascorsiMs = qMax<qint64>(QDateTime::currentMSecsSinceEpoch() - m_inizioMs, 1);
    const double kbAlSecondo = double(ricevuti) / 1024 / (double(trascorsiMs) / 1000);
    LabelTranfertRate->setText(QStringLiteral("Velocità di trasferimento: ")
                               + FormatFloat(QStringLiteral("0.0"), kbAlSecondo) + QStringLiteral(" Kb/s"));
    // With 2048 of 10240 Kb received in 4 seconds the speed is 512 Kb/s, so 8192 / 512 = 16
    // seconds remain. Without a total or a speed, -1 makes durata show "-".
    const qint64 restanti = totale > 0 && kbAlSecondo > 0 ? qint64(double(totale - ricevuti) / 1024 / kbAlSecondo) : -1;
    LabelEstimateTimeLeft->setText(QStringLiteral("Tempo stimato: ") + durata(restanti));
    LabelTimeLeft->setText(QStringLiteral("Tempo trascorso: ") + durata(trascorsiMs / 1000));
    if (isMinimized() || isMaximized())
        setWindowTitle(QStringLiteral("(") + IntToStr(CalcolaPercentuale(int(totale), int(ricevuti))) + QStringLiteral("%)"));
    else
        setWindowTitle(QStringLiteral("Download in corso..."));
}

// Ends the transfer for success, network error and abort alike. m_risposta is cleared at once, so
// a second call returns immediately.
void TAggiornForm::finito()
{
    QNetworkReply* r = m_risposta;
    if (!r)
        return;
    m_risposta = nullptr;
    // The reply is still emitting its signal, so it must not be deleted directly; r stays usable
    // for the tests below.
    r->deleteLater();
    if (m_silenzio)
        m_silenzio->stop();
    if (m_file && m_motivo.isEmpty() && r->error() == QNetworkReply::NoError) {
        // Bytes may remain in the reply without another readyRead, and without this read the file
        // would lack its end. The same size limit applies to them.
        const QByteArray resto = r->readAll();
        m_ricevuti += resto.size();
        if (m_ricevuti > LimitiRete().File)
            m_motivo = QStringLiteral("il file supera la dimensione massima ammessa (%1)")
                           .arg(TestoDimensioneLimite(LimitiRete().File));
        else if (m_file->write(resto) != resto.size())
            m_motivo = QStringLiteral("errore di scrittura del file ") + m_nomeFile + QStringLiteral(": ")
                       + m_file->errorString();
    }
    showNormal();
    if (m_errore)
        return;
    // Tested before the reply's error, because an abort of our own would otherwise appear as a
    // cancelled operation instead of its real reason.
    if (!m_motivo.isEmpty()) {
        erroreDownload({QStringLiteral("Download interrotto: ") + m_motivo});
        return;
    }
    // Is 0 when no HTTP answer arrived; the general message further down then shows the network
    // error number.
    const int stato = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() == QNetworkReply::ConnectionRefusedError || r->error() == QNetworkReply::HostNotFoundError
        || r->error() == QNetworkReply::TimeoutError) {
        erroreDownload({QStringLiteral("Impossibile connettersi il sito.")});
        return;
    }
    if (stato == 404 || r->error() == QNetworkReply::ContentNotFoundError) {
        erroreDownload({QStringLiteral("Impossibile trovare al sito.")});
        return;
    }
    if (r->error() != QNetworkReply::NoError) {
        erroreDownload({QStringLiteral("Codice errore: ") + IntToStr(stato > 0 ? stato : int(r->error())),
                        QStringLiteral("Errore: ") + r->errorString()});
        return;
    }
    // Only commit gives the file its final name. Up to here a failure leaves the temporary copy,
    // which annullaCopia discards.
    if (!m_file || !m_file->commit()) {
        erroreDownload({QStringLiteral("Impossibile salvare il file: ") + m_nomeFile,
                        QStringLiteral("Errore: ") + (m_file ? m_file->errorString() : QString())});
        return;
    }
    QStringList nonVerificato;
    // The version is read from the file by name, so this has to come after commit. On a mismatch
    // the destructor removes the file.
    if (!InstallatoreVerificato(m_nomeFile, m_versione, nonVerificato)) {
        erroreDownload(nonVerificato);
        return;
    }
    // The installer must be runnable when the program starts it after exit.
    QFile::setPermissions(m_nomeFile, QFile::permissions(m_nomeFile) | QFileDevice::ExeOwner);
    ViewMessaggio({QStringLiteral("Download del file terminato."),
                   QStringLiteral("Per effettuare l'aggiornamento del programma, è indispensabile"),
                   QStringLiteral("chiudere tutti i quadri ed uscire dall'applicazione.")},
                  kTitolo, MSG_KIND_INFORMAZIONE);
    PrgConf.LastCommandBeforeExit = m_nomeFile;
    // Must be set before close: otherwise closeEvent would ask about interrupting, and the
    // destructor would delete the installer and clear the exit command.
    m_completato = true;
    close();
}

// Shows the message and then closes the window; once m_errore is set, further errors stay silent.
void TAggiornForm::erroreDownload(const QStringList& righe)
{
    if (m_errore)
        return;
    ViewMessaggio(righe, kTitolo, MSG_KIND_ERRORE);
    InterrompiDownload();
}

void TAggiornForm::InterrompiDownload()
{
    // The two flags together mean ended with an error: m_completato keeps closeEvent from asking,
    // and m_errore makes the destructor remove the file.
    m_completato = true;
    m_errore = true;
    annullaCopia();
    close();
}

// Called from several ending paths, and again by the destructor; after the first call both
// pointers are null and nothing happens.
void TAggiornForm::annullaCopia()
{
    if (m_risposta) {
        QNetworkReply* r = m_risposta;
        m_risposta = nullptr;
        // Disconnected before abort, which would otherwise emit finished and bring finito into a
        // window that is being closed.
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    // an installer not committed leaves nothing behind
    delete m_file;
    m_file = nullptr;
}

void TAggiornForm::ButtonStopClick()
{
    // Goes through close, so closeEvent asks the same question as for the window's own close
    // button.
    if (!m_errore)
        close();
}

void TAggiornForm::closeEvent(QCloseEvent* e)
{
    // The program itself is closing: the download is dropped without a question that could hold up
    // the exit.
    if (ChiusuraInCorso) {
        m_errore = true;
        annullaCopia();
        e->accept();
        return;
    }
    if (!m_completato) {
        const int r = ViewQueryMessaggioRighe({QStringLiteral("Vuoi interrompere il download del file:"),
                                               QFileInfo(m_nomeFile).fileName() + QStringLiteral("?")},
                                              kTitolo, MSG_KIND_INFORMAZIONE, {BTN_SI, BTN_NO}, BTN_NO);
        // Any answer but yes keeps the window and the download; "no" is the default button.
        if (r != MR_YES) {
            e->ignore();
            return;
        }
        // Marks the download as failed, so the destructor removes what was saved and clears the
        // exit command.
        m_errore = true;
        annullaCopia();
    }
    e->accept();
}
