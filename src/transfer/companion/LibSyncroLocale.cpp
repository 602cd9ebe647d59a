/*
 * Carries requests and answers between this program and the companion over a local socket,
 * starting the companion when none answers. Avvia has to succeed before Invia, which does not
 * connect by itself. Incoming bytes gather in m_buffer, and leggiFrame cuts them into frames,
 * called both by readyRead and by the wait inside Invia. A delivery result goes to m_consegna for
 * the waiting Invia; an answer goes to m_risposta until LeggiRisposta takes it, and OnRisposta is
 * told from the event loop.
 */
#include "transfer/companion/LibSyncroLocale.h"

#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {

// The length counts the type byte but not its own 4 bytes: a 12-byte payload gives 13 and a frame
// of 17 bytes.
QByteArray frame(char tipo, const QByteArray& payload)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(quint32(payload.size() + 1), reinterpret_cast<uchar*>(b.data()));
    b.append(tipo);
    b.append(payload);
    return b;
}

// Checks no bounds: the caller makes sure that 4 bytes are there from pos on.
qint32 intero(const QByteArray& b, int pos)
{
    return qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(b.constData()) + pos);
}

// A frame longer than this is no frame of the link.
constexpr quint32 MAX_FRAME = 4u << 20;

} // namespace

TLinkSyncroLocale::TLinkSyncroLocale(const QString& Programma, const QStringList& Argomenti, const QString& NomeServer)
    : m_programma(Programma), m_argomenti(Argomenti), m_nomeServer(NomeServer)
{
}

TLinkSyncroLocale::~TLinkSyncroLocale()
{
    // Deleting the socket also drops its readyRead handler and the pending OnRisposta notices,
    // which both use this object.
    if (m_socket) {
        m_socket->abort();
        delete m_socket;
    }
    if (m_processo) {
        m_processo->terminate();
        // The companion gets 3 seconds to end by itself before it is killed. One that was merely
        // connected to, not started here, is left running.
        if (!m_processo->waitForFinished(3000))
            m_processo->kill();
        m_processo->waitForFinished(3000);
        delete m_processo;
    }
}

bool TLinkSyncroLocale::connetti(int attesaMs)
{
    if (!m_socket) {
        m_socket = new QLocalSocket;
        QObject::connect(m_socket, &QLocalSocket::readyRead, m_socket,
                         [this] { Guarded(QStringLiteral("SyncroReadyRead"), [this] { leggiFrame(); }); });
    }
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    QElapsedTimer t;
    t.start();
    // Tries at least once, even with attesaMs 0. Each round waits up to 200 ms and rests 50, and
    // the loop ends early when the started process has exited, as it can no longer open its
    // server.
    do {
        m_socket->abort();
        m_socket->connectToServer(m_nomeServer);
        if (m_socket->waitForConnected(200))
            return true;
        QThread::msleep(50);
    } while (t.elapsed() < attesaMs && (!m_processo || m_processo->state() != QProcess::NotRunning));
    return false;
}

bool TLinkSyncroLocale::Avvia(bool)
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    // A companion already running answers at once.
    if (connetti(0))
        return true;
    if (!m_processo)
        m_processo = new QProcess;
    if (m_processo->state() == QProcess::NotRunning) {
        m_processo->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_processo->start(m_programma, m_argomenti);
        if (!m_processo->waitForStarted(AttesaMs)) {
            ViewMessaggio({QStringLiteral("Impossibile avviare il programma %1.")
                               .arg(QString::fromLatin1(NOME_PROGRAMMA_COMPAGNO)),
                           QStringLiteral("Programma: ") + m_programma, m_processo->errorString()},
                          QString(), MSG_KIND_ERRORE);
            return false;
        }
    }
    if (connetti(AttesaMs))
        return true;
    ViewMessaggio({QStringLiteral("Il programma %1 non risponde.").arg(QString::fromLatin1(NOME_PROGRAMMA_COMPAGNO)),
                   QStringLiteral("Programma: ") + m_programma},
                  QString(), MSG_KIND_ERRORE);
    return false;
}

bool TLinkSyncroLocale::Invia(TSyncroHeader& Header, const TSyncroIn& In)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    // Clears what an earlier request left, so that a result already read is not taken for this
    // request's.
    m_consegna.reset();
    m_risposta.reset();
    m_socket->write(frame('R', Header.Bytes() + SerializzaSyncroIn(In)));
    if (!m_socket->waitForBytesWritten(AttesaMs))
        return false;
    QDeadlineTimer scadenza(AttesaMs);
    while (!m_consegna) {
        if (scadenza.hasExpired() || m_socket->state() != QLocalSocket::ConnectedState)
            return false;
        // Bytes already in the socket are read without waiting, since waitForReadyRead waits for
        // new ones. That wait may itself run leggiFrame through readyRead; the call below then
        // finds nothing new.
        if (m_socket->bytesAvailable() == 0 &&
            !m_socket->waitForReadyRead(int(qMax<qint64>(1, scadenza.remainingTime()))))
            continue;
        leggiFrame();
    }
    Header.Risultato = *m_consegna;
    m_consegna.reset();
    return true;
}

void TLinkSyncroLocale::leggiFrame()
{
    m_buffer.append(m_socket->readAll());
    while (m_buffer.size() >= 5) {
        const quint32 n = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(m_buffer.constData()));
        if (n == 0 || n > MAX_FRAME) {
            // Not the link's talk: drop it, the request then goes unanswered.
            m_buffer.clear();
            m_socket->abort();
            return;
        }
        // An incomplete frame stays in m_buffer until more bytes come: a delivery frame has n = 5
        // and needs 9 bytes.
        if (quint32(m_buffer.size()) < 4 + n)
            return;
        const char tipo = m_buffer.at(4);
        const QByteArray payload = m_buffer.mid(5, int(n) - 1);
        m_buffer.remove(0, int(4 + n));
        if (tipo == 'D' && payload.size() >= 4) {
            m_consegna = intero(payload, 0);
        } else if (tipo == 'M' && payload.size() >= 8) {
            const int w = intero(payload, 0);
            const int l = intero(payload, 4);
            TSyncroOut out;
            // One answer is kept, the latest that could be read; OnRisposta is called even when
            // this one could not.
            if (DeserializzaSyncroOut(payload.mid(8), out))
                m_risposta = out;
            // As a posted window message: told once the current work is over.
            QTimer::singleShot(0, m_socket, [this, w, l] {
                if (OnRisposta)
                    OnRisposta(w, l);
            });
        }
    }
}

bool TLinkSyncroLocale::LeggiRisposta(TSyncroOut& Out)
{
    if (!m_risposta)
        return false;
    Out = *m_risposta;
    m_risposta.reset();
    return true;
}

bool TLinkSyncroLocale::Attivo() const
{
    if (m_processo && m_processo->state() != QProcess::NotRunning)
        return true;
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

QString TLinkSyncroLocale::NomeEseguibile() const
{
    return QFileInfo(m_programma).fileName();
}

int TLinkSyncroLocale::IdChiamante() const
{
    // Keeps the low 16 bits: process 70000 gives 4464.
    return int(QCoreApplication::applicationPid() & 0xFFFF);
}
