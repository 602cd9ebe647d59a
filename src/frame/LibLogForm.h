#pragma once
// The log window: runs a piece of work that writes its progress and lines into it.

#include "platform/UiService.h"

#include <QString>
#include <functional>

class TLogForm;
using TLogFormCallBack = std::function<void(TLogForm& Form)>;

// What the work routine sees of the window.
class TLogForm {
public:
    explicit TLogForm(UiLog& finestra) : m_finestra(finestra) {}

    void StatusLabel1(const QString& S) { m_finestra.setLabel(1, S); }
    void StatusLabel2(const QString& S) { m_finestra.setLabel(2, S); }
    void StatusLabel3(const QString& S) { m_finestra.setLabel(3, S); }
    void StatusLabel4(const QString& S) { m_finestra.setLabel(4, S); }
    void StatusLabel5(const QString& S) { m_finestra.setLabel(5, S); }
    // 0 hides the bar; any other value shows it and sets its position.
    void StatusMeter1(int PercentValue) { m_finestra.setMeter(1, PercentValue); }
    void StatusMeter2(int PercentValue) { m_finestra.setMeter(2, PercentValue); }
    void AddText(const QString& S) { m_finestra.addText(S); }

private:
    UiLog& m_finestra;
};

// Shows the window, runs CallBack inside it once it is shown, and with AutoClose
// closes it when the work is done. Work that raises is reported and the window
// stays open, also with AutoClose.
void CreateLogForm(const TLogFormCallBack& CallBack, bool AutoClose);
