/*
 * Holds a transparent modal window open while the companion program works, and turns its answer
 * into the dialog's result. Showing the form queues AvvioForm, which sends the request; the link
 * later calls OnRisposta, and RispostaSyncro reads the answer and accepts or rejects. The timer is
 * the other way out, when the companion no longer runs. m_attesa marks the span in which an answer
 * counts.
 */
#include "transfer/companion/LibDotComUIForm.h"

#include "frame/LibFormati.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibWaitForm.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

namespace {

const char* nomeChiusura(TTipoUIForm t)
{
    switch (t) {
    case tuifAnagrafica:
        return "ChiudiAnagrafica";
    case tuifCredenziali:
        return "ChiudiCredenziali";
    default:
        return "ChiudiImportazioneDaTelematico";
    }
}

} // namespace

TDotComUIForm::TDotComUIForm(TTipoUIForm Tipo, QWidget* parent) : QDialog(parent), TipoForm(Tipo)
{
    setObjectName(QStringLiteral("DotComUIForm"));
    setWindowTitle(QStringLiteral("DOT COM UI"));
    // Covers the main window without being seen.
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowOpacity(0.0);
    if (FinestraPrincipale && FinestraPrincipale->Widget())
        setGeometry(FinestraPrincipale->Widget()->frameGeometry());
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded(QStringLiteral("Timer"), [this] { Timer1Timer(); }); });
    LinkSyncro().OnRisposta = [this](int w, int l) {
        Guarded(QString::fromLatin1(nomeChiusura(TipoForm)), [this, w, l] { RispostaSyncro(w, l); });
    };
}

TDotComUIForm::~TDotComUIForm()
{
    Timer1->stop();
    // The callback holds this form's address, so it must not outlive the form.
    LinkSyncro().OnRisposta = nullptr;
}

void TDotComUIForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Queued rather than called, so that the show event is finished before the request goes out or
    // a refusal closes the dialog.
    QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("AvvioForm"), [this] { AvvioForm(); }); });
    Timer1->start();
}

void TDotComUIForm::done(int r)
{
    // accept() and reject() both pass through here, so the timer stops whichever way the dialog
    // closes.
    Timer1->stop();
    QDialog::done(r);
}

void TDotComUIForm::AvvioForm()
{
    Ui().processEvents(false);
    PortaInPrimoPiano(this);
    const quint32 handle = quint32(winId());
    bool accettata = false;
    switch (TipoForm) {
    case tuifAnagrafica:
        accettata = ApriFormAnagrafica(handle, AnagParam);
        break;
    case tuifCredenziali:
        accettata = ApriFormCredenziali(handle, CredParam);
        break;
    case tuifImportazioneDaTelematico:
        accettata = ApriFormImportazioneDaTelematico(handle, TelemParam.Path);
        break;
    }
    if (!accettata) {
        reject();
        return;
    }
    m_attesa = true;
    setEnabled(false);
}

void TDotComUIForm::RispostaSyncro(int wParam, int)
{
    // An answer that nobody awaits is ignored, such as a second one to the same request.
    if (!m_attesa)
        return;
    m_attesa = false;
    setEnabled(true);
    PortaInPrimoPiano(this);
    const QString funzione = QString::fromLatin1(nomeChiusura(TipoForm));
    if (wParam != 0 && !ControllaRisultatoSyncro(wParam, QStringLiteral("Funzione: ") + funzione)) {
        reject();
        return;
    }
    TSyncroOut risposta;
    // wParam concerned only the delivery; Esito tells whether the work was done. The parameters
    // change only when both are 0 and the record could be read.
    if (!LinkSyncro().LeggiRisposta(risposta) || !ControllaEsitoSyncro(risposta, QString())) {
        reject();
        return;
    }
    switch (TipoForm) {
    case tuifAnagrafica:
        AnagParam.IdAnagrafica = StrToIntDef(risposta.ValoreStr.trimmed(), 0);
        break;
    case tuifCredenziali:
        if (CredParam.Selezione == scdcCredenziali_Conto_Bilancio_XBRL)
            CredParam.Esito = risposta.ValoreStr;
        else
            CredParam.CodCliente = risposta.ValoreStr;
        break;
    case tuifImportazioneDaTelematico:
        TelemParam.Path = risposta.ValoreStr;
        break;
    }
    accept();
}

void TDotComUIForm::Timer1Timer()
{
    if (m_inTimer)
        return;
    m_inTimer = true;
    // Clears the flag on every way out, exceptions included; otherwise one early return would
    // silence all later ticks.
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{m_inTimer};
    if (LinkSyncro().Attivo())
        return;
    Timer1->stop();
    TWaitForm* attesa =
        CreateWaitForm(QStringLiteral("Riavvio di %1 in corso...").arg(QString::fromLatin1(NOME_PROGRAMMA_COMPAGNO)));
    LinkSyncro().Avvia(false);
    FreeWaitForm(attesa);
    // The request was lost with the process that had received it, so the form is cancelled
    // whatever the restart gave.
    m_attesa = false;
    reject();
}

bool ApriDotComUIFormImportazioneDaTelematico(TDotComUITelemParam& TelemParam)
{
    try {
        Ui().processEvents(false);
        if (!LinkSyncro().Avvia(false))
            return false;
        TDotComUIForm form(tuifImportazioneDaTelematico, FinestraPrincipale ? FinestraPrincipale->Widget() : nullptr);
        form.TelemParam = TelemParam;
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        // The form works on its own copy, so a cancelled or failed request leaves the caller's
        // parameters as they were.
        TelemParam = form.TelemParam;
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("ApriDotComUIFormImportazioneDaTelematico"));
        return false;
    }
}

void GetPathImportazioneDaTelematico(QString& Path)
{
    // Cleared first, so that a cancelled request gives an empty path and not the caller's old one.
    Path.clear();
    TDotComUITelemParam p;
    if (ApriDotComUIFormImportazioneDaTelematico(p))
        Path = p.Path;
}
