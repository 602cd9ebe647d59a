/*
 * Answers HTTP requests on the loopback interface with replies chosen by the test. Each connection
 * collects bytes until headers and body are complete, then the request is recorded and the reply
 * comes from risponditore if set, otherwise from the table by path, with 404 as the fallback.
 * Everything runs on Qt signals, so the thread that owns the server must keep its event loop
 * turning for an answer to leave.
 */
#include "TestHttpServer.h"

#include <QTcpSocket>

TestHttpServer::TestHttpServer()
{
    // Port 0 lets the system pick a free port, so tests have to build their addresses through
    // url().
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            s->setParent(this);
            // Shared by the two handlers of this socket and freed when it disconnects.
            auto* buffer = new QByteArray;
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                delete buffer;
                s->deleteLater();
            });
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                *buffer += s->readAll();
                const qsizetype fine = buffer->indexOf("\r\n\r\n");
                // The headers may arrive in pieces; wait for the next readyRead.
                if (fine < 0)
                    return;
                const QList<QByteArray> righe = buffer->left(fine).split('\n');
                Richiesta req;
                const QList<QByteArray> prima = righe.value(0).trimmed().split(' ');
                req.metodo = prima.value(0);
                req.path = prima.value(1);
                for (qsizetype i = 1; i < righe.size(); ++i) {
                    const qsizetype p = righe[i].indexOf(':');
                    if (p > 0)
                        req.headers.insert(righe[i].left(p).trimmed().toLower(), righe[i].mid(p + 1).trimmed());
                }
                const qsizetype lunghezza = req.headers.value("content-length", "0").toLongLong();
                // The 4 is the blank line's length: with fine at 50 and a body of 10, 64 bytes are
                // needed.
                if (buffer->size() < fine + 4 + lunghezza)
                    return;
                req.body = buffer->mid(fine + 4, lunghezza);
                buffer->clear();
                m_richieste << req;
                const Risposta r =
                    risponditore ? risponditore(req) : m_risposte.value(req.path, Risposta{404, "non trovato", true});
                QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Errore")
                    + "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
                // A declared length wins over the real one, so a reply can announce more or less
                // than it sends.
                if (r.lunghezzaDichiarata >= 0)
                    out += "Content-Length: " + QByteArray::number(r.lunghezzaDichiarata) + "\r\n";
                else if (r.conLunghezza && r.flusso == Flusso::Intero)
                    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
                out += "\r\n";
                s->write(out);
                s->write(r.body);
                // Counts bytes handed to the socket, not those the client has read.
                m_inviati += r.body.size();
                if (r.flusso == Flusso::Intero) {
                    s->disconnectFromHost();
                } else if (r.flusso == Flusso::Infinito) {
                    // a little ahead of the client, never all at once
                    QObject::connect(s, &QTcpSocket::bytesWritten, s, [this, s, body = r.body] {
                        // Writes again only while less than four bodies are waiting, which keeps
                        // memory bounded when the client is slow.
                        if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * body.size()) {
                            s->write(body);
                            m_inviati += body.size();
                        }
                    });
                }
            });
        }
    });
}

QString TestHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}
