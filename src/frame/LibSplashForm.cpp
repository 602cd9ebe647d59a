/*
 * Drives the splash window through one UiProgress object, which CreateSplashForm obtains from the
 * UI service and FreeSplashForm destroys. The setters test that object first, so start-up code can
 * report progress without knowing whether a splash is open.
 */
#include "frame/LibSplashForm.h"

#include "frame/LibGlobals.h"
#include "platform/UiService.h"

#include <memory>

namespace {
// The static inside the function is built on first use, so it does not depend on the
// initialisation order of other files.
std::unique_ptr<UiProgress>& splash()
{
    static std::unique_ptr<UiProgress> window;
    return window;
}
} // namespace

void CreateSplashForm()
{
    if (splash())
        return;
    splash() = Ui().beginProgress(UiProgressKind::Splash, QString(), 0, false);
    // The service may return no window; the splash then counts as closed and the later calls do
    // nothing.
    if (!splash())
        return;
    UiProgress& w = *splash();
    w.setLine(UiProgressLine::WindowTitle, PrgConf.AppInfo.Titolo);
    w.setLine(UiProgressLine::Title, QStringLiteral(" ") + PrgConf.AppInfo.Titolo);
    w.setLine(UiProgressLine::Subtitle, QStringLiteral("    Versione: ") + PrgConf.AppInfo.Build
                                            + QStringLiteral(" del ") + PrgConf.AppInfo.UltimaModifica);
    w.setCaption(QString());
    w.setPosition(0);
    w.setMaximum(0);
    w.setLine(UiProgressLine::Description, QString());
    w.setLine(UiProgressLine::Footer, QString());
}

void FreeSplashForm()
{
    splash().reset();
}

bool SplashFormVisibile()
{
    return splash() != nullptr;
}

void SetProgressSplashForm(const QString& Testo, int Posizione, int Massimo)
{
    if (!splash())
        return;
    splash()->setCaption(Testo);
    splash()->setPosition(Posizione);
    splash()->setMaximum(Massimo);
}

void SetDescrSplashForm(const QString& Testo)
{
    if (splash())
        splash()->setLine(UiProgressLine::Description, Testo);
}

void SetFooterSplashForm(const QString& Testo)
{
    if (splash())
        splash()->setLine(UiProgressLine::Footer, Testo);
}
