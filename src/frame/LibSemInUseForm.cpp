/*
 * Hands attempts at taking the semaphore file to the user interface's retry service and reduces
 * the outcome, an exception included, to one yes or no.
 */
#include "frame/LibSemInUseForm.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/UiService.h"

bool SemInUseWF(const QString& Testo, int Secondi, const std::function<bool()>& CreaFileSemaforo)
{
    try {
        UiRetry spec;
        spec.title = PrgConf.AppInfo.Titolo;
        spec.lines = QStringList{QString(), Testo, QString()};
        spec.intervalMs = Secondi > 0 ? Secondi * 1000 : 1000;
        spec.attemptPrefix = QStringLiteral("Tentativo numero: ");
        // An attempt that raises ends the wait: the error is reported once, not every second.
        bool fallito = false;
        const bool preso = Ui().retry(spec, [&CreaFileSemaforo, &fallito] {
            try {
                // An empty function counts as a failed attempt, so the wait goes on.
                return CreaFileSemaforo && CreaFileSemaforo();
            } catch (...) {
                LogEccezione(QStringLiteral("SemInUseWF"));
                fallito = true;
                // True here only stops the retries; fallito then makes the final answer false.
                return true;
            }
        });
        return preso && !fallito;
    } catch (...) {
        LogEccezione(QStringLiteral("SemInUseWF"));
        return false;
    }
}
