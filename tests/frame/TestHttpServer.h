#pragma once
// A small HTTP/1.1 server on loopback for the tests of the internet helpers: each
// path answers with a fixed status and body, or a responder decides from the request;
// the requests, with their bodies, are kept for inspection.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <functional>

class TestHttpServer : public QObject {
public:
    // How the body goes out: whole, then the connection closed; repeated for ever (until
    // the client goes); or the body and then silence, the connection kept open.
    enum class Flusso { Intero, Infinito, Fermo };
    struct Risposta {
        int status = 200;
        QByteArray body;
        bool conLunghezza = true; // Content-Length header sent
        Flusso flusso = Flusso::Intero;
        qint64 lunghezzaDichiarata = -1; // Content-Length to announce instead of the body's
    };
    struct Richiesta {
        QByteArray metodo;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;                       // as long as its Content-Length says
    };
    // Answers every request when set; the fixed answers by path otherwise.
    std::function<Risposta(const Richiesta&)> risponditore;

    TestHttpServer();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;
    void imposta(const QByteArray& path, const Risposta& r) { m_risposte.insert(path, r); }
    const QList<Richiesta>& richieste() const { return m_richieste; }
    // Bytes of body sent so far on every connection.
    qint64 inviati() const { return m_inviati; }

private:
    void servi(QTcpSocket* s);
    QTcpServer m_server;
    QHash<QByteArray, Risposta> m_risposte;
    QList<Richiesta> m_richieste;
    qint64 m_inviati = 0;
};
