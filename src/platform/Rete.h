#pragma once
// The one road from the program to the network. Every request is made through a
// TGestoreRete, so one check sees every address before anything is looked up or
// contacted: tests install one that lets only loopback through, and the variable
// DZ_RETE_SOLO_LOOPBACK does the same for a whole run of the program.

#include <QNetworkAccessManager>
#include <QUrl>
#include <functional>

// True when the address may be contacted.
using TControlloIndirizzo = std::function<bool(const QUrl& url)>;

// Installs the check (empty: none) and returns the previous one.
TControlloIndirizzo SetControlloIndirizzo(TControlloIndirizzo controllo);

// A literal loopback address ("127.0.0.1", "::1"): reached without any name lookup.
bool IndirizzoLoopback(const QUrl& url);

// A refused request ends at once with QNetworkReply::ProtocolUnknownError, having
// touched nothing.
class TGestoreRete : public QNetworkAccessManager {
public:
    explicit TGestoreRete(QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* dati) override;
};
