#pragma once
// The window shown while an output PDF is built: which output, the elapsed time and
// the current phase. It is not modal and does not advance its bar.

#include "platform/UiService.h"

#include <QString>
#include <memory>

class TAdSplashCrea_PDF {
public:
    TAdSplashCrea_PDF();

    void SetCaption(const QString& testo);
    // Labels 1 (the output), 2 (elapsed time) and 3 (the phase).
    void SetLabel(int numero, const QString& testo);
    const QString& Label(int numero) const;
    // Lets the window system paint it.
    void Repaint();

private:
    std::unique_ptr<UiProgress> m_finestra;
    QString m_label[3];
};
