// A stand-in for the companion program: it opens a local server, reads the link's
// request frames and answers as the companion would, from its arguments:
//   <server name> <folder answered to the import request>
//   [--consegna=N]  delivery result of every request (N other than 0: no answer follows)
//   [--esito=N]     Esito of the answers
//   [--muore]       ends right after the delivery result, as a companion that crashes
//   [--registro=F]  appends each request to F: "comando|versione|valore|valorestr|b0|b1|id"
// Frames: length (4 bytes LE, type and payload), type byte, payload; written here from
// the link's record layout, not with the program's own code.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

namespace {

// Reads four bytes from pos with no bounds check, so the caller must first know that b holds at
// least pos + 4 bytes.
qint32 intero(const QByteArray& b, int pos)
{
    return qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(b.constData()) + pos);
}

void aggiungiIntero(QByteArray& b, qint32 v)
{
    uchar x[4];
    qToLittleEndian<qint32>(v, x);
    b.append(reinterpret_cast<const char*>(x), 4);
}

// The length prefix counts UTF-8 bytes, not characters: "è" goes out with length 2.
void aggiungiTesto(QByteArray& b, const QString& t)
{
    const QByteArray u = t.toUtf8();
    aggiungiIntero(b, qint32(u.size()));
    b.append(u);
}

// The length written covers the type byte too: a 'D' frame with a 4-byte payload carries length 5
// and takes 9 bytes in all.
void invia(QLocalSocket* s, char tipo, const QByteArray& payload)
{
    QByteArray f;
    aggiungiIntero(f, qint32(payload.size() + 1));
    f.append(tipo);
    f.append(payload);
    s->write(f);
    s->flush();
}

// The first argument starting with "nome=" wins. A bare name without '=' yields def, which is why
// --muore is looked up with contains instead.
QString opzione(const QStringList& args, const QString& nome, const QString& def = QString())
{
    for (const QString& a : args)
        if (a.startsWith(nome + QLatin1Char('=')))
            return a.mid(nome.size() + 1);
    return def;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString nomeServer = args[1];
    const QString cartella = args[2];
    const int consegna = opzione(args, QStringLiteral("--consegna"), QStringLiteral("0")).toInt();
    const int esito = opzione(args, QStringLiteral("--esito"), QStringLiteral("0")).toInt();
    const bool muore = args.contains(QStringLiteral("--muore"));
    const QString registro = opzione(args, QStringLiteral("--registro"));

    // On Unix a socket file left by a run that ended abruptly, as with --muore, would make listen
    // fail.
    QLocalServer::removeServer(nomeServer);
    QLocalServer server;
    if (!server.listen(nomeServer))
        return 3;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* s = server.nextPendingConnection();
        // On the heap because it must outlive this handler: it keeps the bytes of a frame still
        // incomplete between one readyRead and the next. Disconnection frees it and ends the
        // program.
        auto* buffer = new QByteArray;
        QObject::connect(s, &QLocalSocket::disconnected, &app, [buffer] {
            delete buffer;
            QCoreApplication::quit();
        });
        QObject::connect(s, &QLocalSocket::readyRead, s, [&, s, buffer] {
            buffer->append(s->readAll());
            while (buffer->size() >= 5) {
                const qint32 n = intero(*buffer, 0);
                // The rest of the frame is still to come; what has arrived stays in the buffer.
                if (buffer->size() < 4 + n)
                    return;
                const char tipo = buffer->at(4);
                const QByteArray p = buffer->mid(5, n - 1);
                buffer->remove(0, 4 + n);
                // A request has a 12-byte header, four 4-byte integers and then the text, so the
                // shortest payload is 28 bytes. The frame has already left the buffer, so skipping
                // it moves on to the next.
                if (tipo != 'R' || p.size() < 12 + 16)
                    continue;
                const auto* h = reinterpret_cast<const uchar*>(p.constData());
                const int idChiamante = qFromLittleEndian<quint16>(h + 2);
                const qint32 comando = intero(p, 12);
                const qint32 versione = intero(p, 16);
                const qint32 valore = intero(p, 20);
                const qint32 lung = intero(p, 24);
                const QString valoreStr = QString::fromUtf8(p.mid(28, lung));
                if (!registro.isEmpty()) {
                    QFile f(registro);
                    // Opened and closed for each request, so the line is in the file before the
                    // delivery result goes out.
                    if (f.open(QIODevice::Append)) {
                        const QStringList campi{
                            QString::number(comando), QString::number(versione), QString::number(valore),     valoreStr,
                            QString::number(h[0]),    QString::number(h[1]),     QString::number(idChiamante)};
                        f.write(campi.join(QLatin1Char('|')).toUtf8() + '\n');
                    }
                }
                QByteArray d;
                aggiungiIntero(d, consegna);
                invia(s, 'D', d);
                if (muore) {
                    // exit does not return to the event loop, so bytes still queued must be
                    // written here.
                    s->waitForBytesWritten(1000);
                    ::exit(0);
                }
                if (consegna != 0)
                    continue;
                // The handler's locals are gone when the timer fires, hence the copies; with s as
                // context, nothing runs once the socket is destroyed.
                QTimer::singleShot(50, s, [s, comando, esito, cartella] {
                    QString risposta;
                    qint32 e = esito;
                    // An unlisted command gets 20 and an empty text, whatever --esito says.
                    if (comando == 11000)
                        risposta = cartella;
                    else if (comando == 10400)
                        risposta = QStringLiteral("25");
                    else if (comando == 10700)
                        risposta = QStringLiteral("CLIENTE-1");
                    else
                        e = 20;
                    // With the text "25" the payload is 16 + 6 + 4 = 26 bytes, so the frame's
                    // length field holds 27.
                    QByteArray m;
                    aggiungiIntero(m, 0);
                    aggiungiIntero(m, 0);
                    aggiungiIntero(m, e);
                    aggiungiIntero(m, comando);
                    aggiungiTesto(m, risposta);
                    aggiungiIntero(m, 0);
                    invia(s, 'M', m);
                });
            }
        });
    });
    return app.exec();
}
