#pragma once
// A small HTTP/1.1 server on loopback for the tests of the internet helpers: each
// path answers with a fixed status and body; the requests are kept for inspection.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

class TestHttpServer : public QObject {
public:
    struct Risposta {
        int status = 200;
        QByteArray body;
        bool conLunghezza = true; // Content-Length header sent
    };
    struct Richiesta {
        QByteArray metodo;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    TestHttpServer();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;
    void imposta(const QByteArray& path, const Risposta& r) { m_risposte.insert(path, r); }
    const QList<Richiesta>& richieste() const { return m_richieste; }

private:
    void servi(QTcpSocket* s);
    QTcpServer m_server;
    QHash<QByteArray, Risposta> m_risposte;
    QList<Richiesta> m_richieste;
};
