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

namespace {

TAggiornForm* g_aggiornForm = nullptr;

const QString kTitolo = QStringLiteral("Aggiornamento programma");
const QString kRigaInUso = QStringLiteral("Possibile causa: una'altra postazione sta effettuando il download.");

void informa(const QStringList& righe)
{
    ViewMessaggio(righe, kTitolo, MSG_KIND_INFORMAZIONE);
}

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

QString GetVersioneFileTabella(const QString& NomeFile)
{
    const auto& leggi = FrameHooks().VersioneFileTabella;
    return leggi ? leggi(NomeFile) : QString();
}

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
    if (installata.isEmpty())
        return true;
    return Ini.readString(QStringLiteral("Globale"), QStringLiteral("Versione")).compare(installata) > 0;
}

QString UrlDownload(const QString& Url1)
{
    return Url1.toUpper().contains(QLatin1String("HTTP://")) || Url1.toUpper().contains(QLatin1String("HTTPS://"))
        ? Url1
        : QStringLiteral("http://") + Url1;
}

void CheckUpgrade()
{
    try {
        if (PrgConf.UpgradeInfo.Disabled || PrgConf.UpgradeInfo.UrlFileIni.isEmpty())
            return;
        if (g_aggiornForm) {
            g_aggiornForm->showNormal();
            g_aggiornForm->raise();
            g_aggiornForm->activateWindow();
            return;
        }
        SetTextStatusBar(2, QStringLiteral("Ricerca di aggiornamenti in corso..."), 0, 206);
        // A site that cannot be reached is one line in the status bar and the log.
        QString descrizione, descrizioneTabelle, errore, erroreTabelle;
        HTTPLeggiTesto(PrgConf.UpgradeInfo.UrlFileIni, 0, descrizione, errore);
        if (!PrgConf.UpgradeInfo.UrlFileTab.isEmpty())
            HTTPLeggiTesto(PrgConf.UpgradeInfo.UrlFileTab, 0, descrizioneTabelle, erroreTabelle);
        SetTextStatusBar(2, QString());

        if (descrizione.trimmed().isEmpty()) {
            AvvisoRete(QStringLiteral("Impossibile raggiungere il sito per effettuare l'aggiornamento."),
                       errore.isEmpty() ? QStringLiteral("L'aggiornamento è stato rimosso dal server") : errore);
            return;
        }
        IniFile ini;
        ini.loadFromText(descrizione);
        const QString globale = QStringLiteral("Globale");
        if (ConfrontaVersioneBuild(ini.readString(globale, QStringLiteral("Versione")), PrgConf.UpgradeInfo.Build) != 1) {
            informa({QStringLiteral("Nessun aggiornamento del programma disponibile")});
            if (!CheckAggiornamentoTabelle(ini, descrizioneTabelle)) {
                informa({QStringLiteral("In questo momento non sono disponibili aggiornamenti.")});
                return;
            }
        }

        const QString versione = ini.readString(globale, QStringLiteral("Versione"));
        if (ViewQueryMessaggioRighe({ini.readString(globale, QStringLiteral("Messaggio")),
                                     QStringLiteral("Versione: ") + versione,
                                     QStringLiteral("Procedere con l'aggiornamento?")},
                                    QString(), MSG_KIND_INFORMAZIONE, {BTN_SI, BTN_NO}, BTN_SI)
            != MR_YES)
            return;

        const QString nomeFile = ini.readString(globale, QStringLiteral("FileName"));
        const QString destinazione = PrgConf.Dirs.Aggiornamenti + nomeFile;
        if (QFileInfo::exists(destinazione) && ConfrontaVersioneBuild(GetInfoBuild(destinazione), versione) == 0) {
            informa({QStringLiteral("Per effettuare l'aggiornamento del programma, è indispensabile chiudere tutti i "
                                    "quadri ed uscire dall'applicazione.")});
            PrgConf.LastCommandBeforeExit = destinazione;
            return;
        }
        if (!FinestraPrincipale) {
            ScaricaAggiornamentoSenzaForm(ini);
            return;
        }

        auto* form = new TAggiornForm(FinestraPrincipale->Widget());
        form->LabelFileName->setText(QStringLiteral("Nome file: ") + nomeFile);
        form->LabelDirDestinazione->setText(QStringLiteral("Directory di destinazione: ") + PrgConf.Dirs.Aggiornamenti);
        if (CheckFileInUse(destinazione, {kRigaInUso})) {
            delete form;
            return;
        }
        if (QFileInfo::exists(destinazione))
            SafeDeleteFile(destinazione);
        form->Avvia(UrlDownload(ini.readString(globale, QStringLiteral("Url1"))), destinazione);
    } catch (...) {
        SetTextStatusBar(2, QString());
        LogEccezione(QStringLiteral("CheckUpgrade"));
    }
}

void ScaricaAggiornamentoSenzaForm(const IniFile& Ini)
{
    try {
        Ui().processEvents(false);
        const QString globale = QStringLiteral("Globale");
        const QString destinazione = PrgConf.Dirs.Aggiornamenti + Ini.readString(globale, QStringLiteral("FileName"));
        SetProgressSplashForm(QStringLiteral("Download aggiornamento ") + PrgConf.AppInfo.Titolo
                                  + QStringLiteral(" in corso..."),
                              80, 100);
        SetDescrSplashForm(QStringLiteral("Nome file: ") + destinazione + QStringLiteral(" Versione: ")
                           + Ini.readString(globale, QStringLiteral("Versione")));
        const QString url = UrlDownload(Ini.readString(globale, QStringLiteral("Url1")));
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
        QFile::setPermissions(destinazione, QFile::permissions(destinazione) | QFileDevice::ExeOwner);
        SetProgressSplashForm(QStringLiteral("Download completato"), 0, 100);
        SetDescrSplashForm(QString());
        SetFooterSplashForm(QString());
        informa({QStringLiteral("Download del file: ") + QFileInfo(destinazione).fileName() + QStringLiteral(" completato."),
                 QString(), QStringLiteral("Al termine dell'applicazione verrà avviato il programma di installazione:"),
                 destinazione});
        PrgConf.LastCommandBeforeExit = destinazione;
        pulisci();
    } catch (...) {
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
    if (m_errore || !m_completato) {
        annullaCopia();
        if (!m_nomeFile.isEmpty())
            QFile::remove(m_nomeFile);
        PrgConf.LastCommandBeforeExit.clear();
    }
    if (g_aggiornForm == this)
        g_aggiornForm = nullptr;
}

void TAggiornForm::Avvia(const QString& url, const QString& nomeFile)
{
    m_url = url;
    m_nomeFile = nomeFile;
    m_file = new QFile(nomeFile, this);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        erroreDownload({QStringLiteral("Codice errore: ") + IntToStr(int(m_file->error())),
                        QStringLiteral("Errore: ") + m_file->errorString()});
        return;
    }
    QNetworkRequest richiesta{QUrl(url)};
    richiesta.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_inizioMs = QDateTime::currentMSecsSinceEpoch();
    m_risposta = m_rete->get(richiesta);
    connect(m_risposta, &QNetworkReply::readyRead, this, [this] {
        if (m_risposta && m_file)
            m_file->write(m_risposta->readAll());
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
    ProgressBar1->setMaximum(int(qMax<qint64>(totale, 0) / 1024));
    ProgressBar1->setValue(int(ricevuti / 1024));
    LabelFileSize->setText(QStringLiteral("Dimensione file: %1 Kb").arg(FormatFloat(QStringLiteral("0.0"), double(qMax<qint64>(totale, 0)) / 1024)));
    LabelDownloaded->setText(QStringLiteral("Ricevuti: %1 Kb:").arg(FormatFloat(QStringLiteral("0.0"), double(ricevuti) / 1024)));
    const qint64 trascorsiMs = qMax<qint64>(QDateTime::currentMSecsSinceEpoch() - m_inizioMs, 1);
    const double kbAlSecondo = double(ricevuti) / 1024 / (double(trascorsiMs) / 1000);
    LabelTranfertRate->setText(QStringLiteral("Velocità di trasferimento: ")
                               + FormatFloat(QStringLiteral("0.0"), kbAlSecondo) + QStringLiteral(" Kb/s"));
    const qint64 restanti = totale > 0 && kbAlSecondo > 0 ? qint64(double(totale - ricevuti) / 1024 / kbAlSecondo) : -1;
    LabelEstimateTimeLeft->setText(QStringLiteral("Tempo stimato: ") + durata(restanti));
    LabelTimeLeft->setText(QStringLiteral("Tempo trascorso: ") + durata(trascorsiMs / 1000));
    if (isMinimized() || isMaximized())
        setWindowTitle(QStringLiteral("(") + IntToStr(CalcolaPercentuale(int(totale), int(ricevuti))) + QStringLiteral("%)"));
    else
        setWindowTitle(QStringLiteral("Download in corso..."));
}

void TAggiornForm::finito()
{
    QNetworkReply* r = m_risposta;
    if (!r)
        return;
    m_risposta = nullptr;
    r->deleteLater();
    if (m_file) {
        m_file->write(r->readAll());
        m_file->close();
    }
    showNormal();
    if (m_errore)
        return;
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
    // The installer must be runnable when the program starts it after exit.
    QFile::setPermissions(m_nomeFile, QFile::permissions(m_nomeFile) | QFileDevice::ExeOwner);
    ViewMessaggio({QStringLiteral("Download del file terminato."),
                   QStringLiteral("Per effettuare l'aggiornamento del programma, è indispensabile"),
                   QStringLiteral("chiudere tutti i quadri ed uscire dall'applicazione.")},
                  kTitolo, MSG_KIND_INFORMAZIONE);
    PrgConf.LastCommandBeforeExit = m_nomeFile;
    m_completato = true;
    close();
}

void TAggiornForm::erroreDownload(const QStringList& righe)
{
    if (m_errore)
        return;
    ViewMessaggio(righe, kTitolo, MSG_KIND_ERRORE);
    InterrompiDownload();
}

void TAggiornForm::InterrompiDownload()
{
    m_completato = true;
    m_errore = true;
    annullaCopia();
    close();
}

void TAggiornForm::annullaCopia()
{
    if (m_risposta) {
        QNetworkReply* r = m_risposta;
        m_risposta = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    if (m_file)
        m_file->close();
}

void TAggiornForm::ButtonStopClick()
{
    if (!m_errore)
        close();
}

void TAggiornForm::closeEvent(QCloseEvent* e)
{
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
        if (r != MR_YES) {
            e->ignore();
            return;
        }
        m_errore = true;
        annullaCopia();
    }
    e->accept();
}
