/*
 * Runs a work routine inside the log window and turns its outcome into the boolean the window
 * service receives: true when it returns, false when it throws.
 */
#include "frame/LibLogForm.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

void CreateLogForm(const TLogFormCallBack& CallBack, bool AutoClose)
{
    try {
        Ui().runLog(PrgConf.AppInfo.Titolo, AutoClose, [&CallBack](UiLog& finestra) {
            TLogForm form(finestra);
            try {
                if (CallBack)
                    CallBack(form);
                return true;
            } catch (...) {
                // Must stay inside the handler, since the report reads the current exception.
                LogEccezioneParametri(QStringLiteral("LogFormCallBack"), QStringList());
                return false;
            }
        });
    } catch (...) {
        LogEccezione(QStringLiteral("CreateLogForm"));
    }
}
