/*
 * Runs the action once directly and, only if it fails with a lock time-out, hands it to the UI
 * service's retry, whose callback turns each outcome into an answer: false to try again, true to
 * stop, any other exception being kept in a local until the wait is over.
 */
#include "database/locks/AttesaBlocchi.h"

#include "database/engine/DBError.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockUtils.h"
#include "platform/UiService.h"

#include <exception>

// The action can run several times, so a run refused with a lock time-out must leave nothing that
// a repeat would double. The connection serves only the window's text and may be null.
void EseguiConAttesaBlocchi(TUniConnection* connessione, const std::function<void()>& azione)
{
    try {
        azione();
        return;
    } catch (const EDatabaseError& e) {
        if (e.kind() != TTipoErroreDB::LockTimeout)
            throw;
    }
    UiRetry attesa;
    attesa.title = QStringLiteral("Attendere");
    attesa.lines << QStringLiteral("Timeout della richiesta di blocco: Transazione in corso da un'altra applicazione")
                 << QStringLiteral("Numero transazioni in corso: %1")
                        .arg(connessione && connessione->InTransazione() ? 1 : 0);
    // who keeps the database, when the lock list says so
    for (const QString& titolare : TitolariScritturaDatabase())
        attesa.lines << QStringLiteral("Database occupato da: ") + titolare;
    attesa.intervalMs = 1000;
    // The attempts may run inside the wait window's own event loop: nothing may leave
    // them but their answer.
    std::exception_ptr errore;
    const bool riuscito = Ui().retry(attesa, [&]() {
        try {
            azione();
            return true;
        } catch (const EDatabaseError& e) {
            if (e.kind() == TTipoErroreDB::LockTimeout)
                return false;
            errore = std::current_exception();
            // True here means "stop waiting", not "done": errore, set just above, tells the two
            // apart after the wait.
            return true;
        } catch (...) {
            errore = std::current_exception();
            return true;
        }
    });
    if (errore)
        std::rethrow_exception(errore);
    if (!riuscito)
        throw EDatabaseError(QStringLiteral("Timeout della richiesta di blocco: operazione interrotta dall'operatore"),
                             TTipoErroreDB::LockTimeout);
}
