/*
 * Keeps a progress window in step with the texts its caller sets. The constructor opens the window
 * through the UI service and blanks its three label lines. Later texts reach it only if one was
 * returned, while label texts are also kept in the object.
 */
#include "telematic/AdSplashCrea_PDF.h"

namespace {
UiProgressLine rigaLabel(int numero)
{
    return numero == 1 ? UiProgressLine::Title : numero == 2 ? UiProgressLine::Description : UiProgressLine::Footer;
}
} // namespace

TAdSplashCrea_PDF::TAdSplashCrea_PDF()
    : m_finestra(Ui().beginProgress(UiProgressKind::Progress, QStringLiteral("Elaborazione dei file"), 0, false))
{
    if (m_finestra) {
        m_finestra->setLine(UiProgressLine::Subtitle, QStringLiteral("Ver. 12.11.19"));
        m_finestra->setPosition(0);
        for (int i = 1; i <= 3; ++i)
            m_finestra->setLine(rigaLabel(i), QString());
    }
}

void TAdSplashCrea_PDF::SetCaption(const QString& testo)
{
    if (m_finestra)
        m_finestra->setLine(UiProgressLine::WindowTitle, testo);
}

void TAdSplashCrea_PDF::SetLabel(int numero, const QString& testo)
{
    if (numero < 1 || numero > 3)
        return;
    // Stored before the window is checked, so Label gives the text back even when no window was
    // opened.
    m_label[numero - 1] = testo;
    if (m_finestra)
        m_finestra->setLine(rigaLabel(numero), testo);
}

const QString& TAdSplashCrea_PDF::Label(int numero) const
{
    static const QString vuoto;
    // Any number outside 1 to 3 gets the shared empty string, so the returned reference stays
    // valid.
    return numero >= 1 && numero <= 3 ? m_label[numero - 1] : vuoto;
}

void TAdSplashCrea_PDF::Repaint()
{
    Ui().processEvents(true);
}
