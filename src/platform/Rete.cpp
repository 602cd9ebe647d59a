#include "platform/Rete.h"

#include <QHostAddress>
#include <QNetworkRequest>

#include <cstdio>

namespace {

TControlloIndirizzo& controlloInstallato()
{
    static TControlloIndirizzo c;
    return c;
}

// A run of the program started with DZ_RETE_SOLO_LOOPBACK refuses every other
// address and says so on its error output, where the test that started it looks.
bool consentitoDaAmbiente(const QUrl& url)
{
    static const bool soloLoopback = qEnvironmentVariableIsSet("DZ_RETE_SOLO_LOOPBACK");
    if (!soloLoopback || IndirizzoLoopback(url))
        return true;
    std::fprintf(stderr, "Richiesta di rete rifiutata: %s\n", qPrintable(url.toString(QUrl::RemoveUserInfo)));
    return false;
}

} // namespace

TControlloIndirizzo SetControlloIndirizzo(TControlloIndirizzo controllo)
{
    TControlloIndirizzo precedente = std::move(controlloInstallato());
    controlloInstallato() = std::move(controllo);
    return precedente;
}

bool IndirizzoLoopback(const QUrl& url)
{
    const QHostAddress indirizzo(url.host());
    return !indirizzo.isNull() && indirizzo.isLoopback();
}

TGestoreRete::TGestoreRete(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* TGestoreRete::createRequest(Operation op, const QNetworkRequest& request, QIODevice* dati)
{
    const TControlloIndirizzo& controllo = controlloInstallato();
    const bool consentito = controllo ? controllo(request.url()) : consentitoDaAmbiente(request.url());
    if (consentito)
        return QNetworkAccessManager::createRequest(op, request, dati);
    // An unknown scheme fails inside Qt without a lookup or a connection.
    QNetworkRequest rifiutata(request);
    rifiutata.setUrl(QUrl(QStringLiteral("rifiutato:") + request.url().host()));
    return QNetworkAccessManager::createRequest(op, rifiutata, dati);
}
