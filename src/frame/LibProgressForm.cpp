/*
 * Wraps the UI service's progress window in a heap object that the caller owns, from
 * CreateProgressForm until FreeProgressForm. Creation opens the window, gives it the application
 * title, blanks its text lines and sets the bar to zero. The setters then pass text and position
 * on, and check both the form and its window first, so a caller can carry on with the null of a
 * failed creation.
 */
#include "frame/LibProgressForm.h"

#include "frame/LibFreeObject.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

TProgressForm* CreateProgressForm(const QString& Intestazione)
{
    try {
        auto form = std::make_unique<TProgressForm>();
        const QString header =
            Intestazione.isEmpty() ? QStringLiteral("Attendere completamento operazioni") : Intestazione;
        form->Finestra = Ui().beginProgress(UiProgressKind::Progress, header, 100, false);
        if (!form->Finestra)
            return nullptr;
        form->Finestra->setLine(UiProgressLine::WindowTitle, PrgConf.AppInfo.Titolo);
        form->Finestra->setLine(UiProgressLine::Title, QString());
        form->Finestra->setLine(UiProgressLine::Description, QString());
        form->Finestra->setLine(UiProgressLine::Footer, QString());
        form->Finestra->setPosition(0);
        Ui().processEvents(true);
        // Ownership passes to the caller only here; on the earlier return or an exception the
        // unique_ptr destroys the half-built form.
        return form.release();
    } catch (...) {
        LogEccezione(QStringLiteral("CreateProgressForm"));
        return nullptr;
    }
}

void SetCaptionProgressForm(TProgressForm* Form, const QString& Testo)
{
    if (Form && Form->Finestra)
        Form->Finestra->setLine(UiProgressLine::WindowTitle, Testo);
}

void SetTitoloProgressForm(TProgressForm* Form, const QString& Testo)
{
    if (Form && Form->Finestra)
        Form->Finestra->setLine(UiProgressLine::Title, Testo);
}

void SetDescrProgressForm(TProgressForm* Form, const QString& Testo, int Percentuale)
{
    if (!Form || !Form->Finestra)
        return;
    Form->Finestra->setLine(UiProgressLine::Description, Testo);
    // Unlike the footer setter there is no value that keeps the bar: -1 would be passed on as it
    // is.
    Form->Finestra->setPosition(Percentuale);
}

void SetFooterProgressForm(TProgressForm* Form, const QString& Testo, int Percentuale)
{
    if (!Form || !Form->Finestra)
        return;
    Form->Finestra->setLine(UiProgressLine::Footer, Testo);
    if (Percentuale >= 0)
        Form->Finestra->setPosition(Percentuale);
}

void FreeProgressForm(TProgressForm*& Form)
{
    FreeObject(Form);
}
