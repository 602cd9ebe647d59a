#include "frame/LibWaitForm.h"

#include "frame/LibGlobals.h"

TWaitForm* CreateWaitForm(const QString& Messaggio, int Left, int Top)
{
    auto form = std::make_unique<TWaitForm>();
    // After the main loop the window is made but never shown, and the cursor is left alone.
    if (ChiusuraInCorso)
        return form.release();
    try {
        form->Finestra = Ui().beginProgress(UiProgressKind::Wait, Messaggio, 0, false);
        if (!form->Finestra)
            return nullptr;
        form->Finestra->setLine(UiProgressLine::WindowTitle, PrgConf.AppInfo.Titolo);
        if (Left != -1 || Top != -1)
            form->Finestra->moveTo(Left, Top);
        Ui().processEvents(true);
    } catch (...) {
        return nullptr;
    }
    return form.release();
}

void SetTextWaitForm(TWaitForm* Form, int Riga, const QString& Testo)
{
    if (!Form || !Form->Finestra || ChiusuraInCorso || Riga < 1 || Riga > 9)
        return;
    Form->Finestra->setRow(Riga, Testo);
}

void FreeWaitForm(TWaitForm*& Form)
{
    if (!Form)
        return;
    // The window takes its hourglass with it when it goes.
    delete Form;
    Form = nullptr;
}
