/*
 * Fetches texts and files over HTTP through Qt's network classes, and gives each transfer a
 * watcher that limits its size and its silence. Text reads gather bytes in memory and judge the
 * outcome once the reply has finished, either after a nested event loop or in a callback. File
 * downloads write block by block into a temporary file that takes the target name only after every
 * check has passed. When the watcher stops a transfer, its reason is examined before the reply's
 * own error, because aborting a reply leaves just a generic cancellation there.
 */
#include "frame/LibInternet.h"

#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/Cp1252.h"
#include "platform/EventGuard.h"
#include "platform/Rete.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {

// What Qt keeps of a reply not yet read: past it the transfer waits for the reader,
// so a fast server cannot fill the memory.
constexpr qint64 BUFFER_RISPOSTA = 1 << 20;

QNetworkRequest richiestaFresca(const QUrl& url)
{
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setRawHeader("Cache-Control", "no-cache");
    req.setRawHeader("Pragma", "no-cache");
    req.setHeader(QNetworkRequest::UserAgentHeader,
                  QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // silence is watched by TSorveglianza, which says what happened
    req.setTransferTimeout(0);
    return req;
}

// An HTTP answer of 400 and above is a failure even though the transfer worked:
// the page the server sends then is not the file asked for.
QString erroreHttp(const QNetworkReply& reply)
{
    // The attribute is invalid when no HTTP status was received, for example after a failed
    // connection. The result is then empty, so callers must also check reply.error().
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400)
        return QStringLiteral("HTTP %1 %2")
            .arg(status.toInt())
            .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    return QString();
}

// Waits for the reply without taking the operator's input meanwhile.
void attendi(QNetworkReply* reply)
{
    // A reply that has already finished will not emit the signal again, so entering the loop would
    // wait forever.
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Timers and network events still run here, which lets the watcher's time-out fire, but also
    // lets other code run before the caller resumes.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The text of a downloaded file as the text-file reader gives it: byte-order mark
// honoured, otherwise the Windows code page; every line ended by CR LF.
QString testoDaBytes(const QByteArray& bytes)
{
    QString t;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        t = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // The mark picks the byte order and is then cut off, so it never reaches the text.
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        t = dec(bytes.mid(2));
    } else
        t = Cp1252::decode(bytes);
    if (t.isEmpty())
        return t;
    // CR LF must be reduced first: replacing lone CR before it would turn each CR LF into two line
    // ends. "a\rb\r\n" becomes "a\nb\n", splits into "a", "b" and "", loses the empty tail and
    // comes back as "a\r\nb\r\n".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList righe = t.split(QLatin1Char('\n'));
    // The empty last piece only shows that the text ended with a line end. Keeping it would add a
    // blank line; blank lines before it are kept.
    if (righe.last().isEmpty())
        righe.removeLast();
    QString r;
    for (const QString& riga : righe)
        r += riga + QStringLiteral("\r\n");
    return r;
}

// Watches one reply, whose child it is: gives it up when it announces or sends more
// than its bound, or sends nothing for too long, and keeps the reason.
class TSorveglianza : public QObject {
public:
    TSorveglianza(QNetworkReply* reply, qint64 massimo, int attesaMs)
        : QObject(reply), m_reply(reply), m_massimo(massimo), m_attesaMs(attesaMs)
    {
        reply->setReadBufferSize(BUFFER_RISPOSTA);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Rounded up to whole seconds and never below 1: 1500 ms is reported as 2 seconds.
            Interrompi(QStringLiteral("nessun dato ricevuto dal sito per %1 secondi: trasferimento interrotto")
                           .arg(qMax(1, (m_attesaMs + 999) / 1000)));
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant lunghezza = m_reply->header(QNetworkRequest::ContentLengthHeader);
            // Refuses an oversized transfer before its body is read. Error answers are let through
            // so that the HTTP status is reported rather than the size of the error page.
            if (lunghezza.isValid() && lunghezza.toLongLong() > m_massimo && erroreHttp(*m_reply).isEmpty())
                Interrompi(Troppo());
        });
        // Each sign of progress restarts the countdown, so the limit applies to a gap between data
        // and not to the whole transfer.
        QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this] { Riarma(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
        Riarma();
    }
    // Counts bytes read; false, with the reply given up, past the bound.
    bool Conta(qint64 n)
    {
        // A total equal to the bound is still accepted; the first byte beyond it ends the
        // transfer. This catches servers that announce no length or a wrong one.
        m_ricevuti += n;
        if (m_ricevuti <= m_massimo)
            return true;
        Interrompi(Troppo());
        return false;
    }
    // Appends what is there to dati, within the bound.
    bool Accoda(QByteArray& dati)
    {
        while (m_motivo.isEmpty() && m_reply->bytesAvailable() > 0) {
            const QByteArray pezzo = m_reply->read(BUFFER_RISPOSTA);
            // The piece that crosses the bound is counted but not appended, so dati never grows
            // past the limit.
            if (pezzo.isEmpty() || !Conta(pezzo.size()))
                break;
            dati += pezzo;
        }
        return m_motivo.isEmpty();
    }
    // Empty while the reply is within its bounds.
    const QString& Motivo() const { return m_motivo; }

private:
    QString Troppo() const
    {
        return QStringLiteral("la risposta supera la dimensione massima ammessa (%1): trasferimento interrotto")
            .arg(TestoDimensioneLimite(m_massimo));
    }
    void Riarma()
    {
        // Progress may still be signalled while a reply is ending; restarting the timer then would
        // raise a false time-out.
        if (!m_reply->isFinished() && m_motivo.isEmpty())
            m_timer.start(m_attesaMs);
    }
    void Interrompi(const QString& motivo)
    {
        // The first reason wins, so a later trigger cannot replace the real cause.
        if (!m_motivo.isEmpty())
            return;
        // Must be set before abort(), which emits finished at once: the handlers run inside that
        // call and read Motivo() to learn why.
        m_motivo = motivo;
        m_timer.stop();
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    qint64 m_massimo;
    int m_attesaMs;
    qint64 m_ricevuti = 0;
    QString m_motivo;
    QTimer m_timer;
};

int attesaDi(int timeOutMs)
{
    // Zero and negative values both select the default wait.
    return timeOutMs > 0 ? timeOutMs : LimitiRete().AttesaMs;
}

// The bytes of a text read, gathered within the bound as they arrive.
struct TLetturaTesto {
    // Owned by the reply, not by this structure: valid only while the reply exists.
    TSorveglianza* sorveglianza;
    QByteArray dati;
};

std::shared_ptr<TLetturaTesto> leggiTesto(QNetworkReply* reply, int timeOutMs)
{
    // Shared because the readyRead handler and the caller both use it. The handler's copy goes
    // away with the watcher, and the structure holds only a plain pointer back, so no ownership
    // cycle arises.
    auto lettura = std::make_shared<TLetturaTesto>();
    lettura->sorveglianza = new TSorveglianza(reply, LimitiRete().Testo, attesaDi(timeOutMs));
    QObject::connect(reply, &QNetworkReply::readyRead, lettura->sorveglianza,
                     [lettura] { lettura->sorveglianza->Accoda(lettura->dati); });
    return lettura;
}

// The text of a finished reply; false with the reason when the read failed.
bool testoRisposta(QNetworkReply& reply, TLetturaTesto& lettura, const QString& indirizzo, QString& testo,
                   QString& errore)
{
    testo.clear();
    // Collects what arrived after the last readyRead. This can itself cross the bound, which is
    // why the reason is read only afterwards.
    if (lettura.sorveglianza->Motivo().isEmpty())
        lettura.sorveglianza->Accoda(lettura.dati);
    errore = lettura.sorveglianza->Motivo();
    // Checked from the most specific cause to the most general: the watcher's reason, the HTTP
    // status, then Qt's error text.
    if (errore.isEmpty())
        errore = erroreHttp(reply);
    if (errore.isEmpty() && reply.error() != QNetworkReply::NoError)
        errore = reply.errorString();
    if (!errore.isEmpty()) {
        errore = QStringLiteral("Impossibile leggere: ") + indirizzo + QStringLiteral("\r\nErrore: ") + errore;
        return false;
    }
    testo = testoDaBytes(lettura.dati);
    return true;
}

} // namespace

TLimitiRete& LimitiRete()
{
    // One changeable set for the whole program. Each watcher copies its bounds when created, so a
    // change affects only transfers started later.
    static TLimitiRete limiti;
    return limiti;
}

void ResetLimitiRete()
{
    LimitiRete() = TLimitiRete{};
}

QString TestoDimensioneLimite(qint64 byte)
{
    // The largest unit that divides the value exactly is used, so nothing is rounded: 4194304
    // gives "4 MB", 1572864 gives "1536 KB" and 1500 gives "1500 byte".
    if (byte >= (1LL << 20) && byte % (1LL << 20) == 0)
        return QStringLiteral("%1 MB").arg(byte >> 20);
    if (byte >= 1024 && byte % 1024 == 0)
        return QStringLiteral("%1 KB").arg(byte >> 10);
    return QStringLiteral("%1 byte").arg(byte);
}

bool HTTPLeggiTesto(const QString& url, int timeOutMs, QString& testo, QString& errore)
{
    const QString indirizzo = CompletaUrlHttp(url);
    // Declared before the reply so that it is destroyed after it.
    TGestoreRete rete;
    std::unique_ptr<QNetworkReply> reply(rete.get(richiestaFresca(QUrl(indirizzo))));
    const std::shared_ptr<TLetturaTesto> lettura = leggiTesto(reply.get(), timeOutMs);
    attendi(reply.get());
    return testoRisposta(*reply, *lettura, indirizzo, testo, errore);
}

void HTTPReadString(const QString& url, int timeOutMs, QString& testo)
{
    testo.clear();
    try {
        QString errore;
        // Raised so that a failed read and an unexpected exception share the reporting below.
        if (!HTTPLeggiTesto(url, timeOutMs, testo, errore))
            GeneraEccezione(errore);
    } catch (...) {
        testo.clear();
        // The batch export runs unattended: the failure goes to its log only.
        if (PrgConf.CommandLine.ExpoZR)
            Ui().log(QStringLiteral("HTTPReadString: ") + GetMessaggioEccezione());
        else
            LogEccezione(QStringLiteral("HTTPReadString"));
    }
}

void HTTPLeggiTestoAsincrono(const QString& url, int timeOutMs, const TFineLettura& fatto)
{
    const QString indirizzo = CompletaUrlHttp(url);
    // The manager lives until its one reply has finished (or the application ends).
    auto* rete = new TGestoreRete(QCoreApplication::instance());
    QNetworkReply* reply = rete->get(richiestaFresca(QUrl(indirizzo)));
    const std::shared_ptr<TLetturaTesto> lettura = leggiTesto(reply, timeOutMs);
    // The captured lettura keeps the gathered bytes alive after this function returns.
    QObject::connect(reply, &QNetworkReply::finished, rete, [rete, reply, lettura, indirizzo, fatto] {
        QString testo, errore;
        const bool ok = testoRisposta(*reply, *lettura, indirizzo, testo, errore);
        // Deferred deletion is needed because this code runs inside a signal of the reply itself.
        reply->deleteLater();
        rete->deleteLater();
        Guarded(QStringLiteral("HTTPLeggiTestoAsincrono"), [&] { fatto(ok, testo, errore); });
    });
}

void AvvisoRete(const QString& riga, const QString& motivo)
{
    SetTextStatusBar(2, riga);
    QStringList righe{riga};
    // A reason of several lines becomes separate entries for ScriviLog, while the other log gets
    // everything joined on one line.
    if (!motivo.isEmpty())
        righe << motivo.split(QStringLiteral("\r\n"));
    Ui().log(righe.join(QLatin1Char(' ')));
    ScriviLog(righe);
}

bool GetInetFileURL(const QString& url, const QString& nomeFile, const TProgressCallBack& progresso,
                    const QStringList& messaggioExtra, qint64 DimensioneMassima)
{
    const auto mostraErrore = [&](const QString& riga, const QString& errore) {
        QStringList righe{riga, QStringLiteral("Errore: ") + errore};
        if (!messaggioExtra.isEmpty())
            righe << messaggioExtra.join(QStringLiteral("\r\n"));
        ViewMessaggio(righe, QString(), MSG_KIND_ERRORE);
    };

    // Unlike the text reads, no scheme is added here: an address without one is refused before any
    // request is made.
    const QUrl indirizzo(url.trimmed());
    if (!indirizzo.isValid() || indirizzo.scheme().isEmpty()) {
        mostraErrore(QStringLiteral("Impossibile raggiungere il sito web"),
                     QStringLiteral("indirizzo non valido: ") + url);
        return false;
    }

    try {
        TGestoreRete rete;
        std::unique_ptr<QNetworkReply> reply(rete.get(richiestaFresca(indirizzo)));
        auto* sorveglianza = new TSorveglianza(
            reply.get(), DimensioneMassima > 0 ? DimensioneMassima : LimitiRete().File, LimitiRete().AttesaMs);

        // The old copy goes first, so a failed download cannot leave an outdated file that looks
        // like the new one.
        if (QFile::exists(nomeFile) && !QFile::remove(nomeFile))
            GeneraEccezione(QStringLiteral("Impossibile sostituire il file: ") + nomeFile);
        QSaveFile file(nomeFile);
        if (!file.open(QIODevice::WriteOnly))
            GeneraEccezione(QStringLiteral("Impossibile creare il file: ") + nomeFile + QStringLiteral("\r\n")
                            + file.errorString());

        bool interrotto = false;
        bool rispostaValida = false;
        QString erroreScrittura;
        std::exception_ptr errore;
        qint64 ricevuti = 0;

        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
            // Signals may still arrive while an abort is under way; nothing more may be written by
            // then.
            if (interrotto || errore)
                return;
            // Only a proper answer is written: an error page is not the file.
            if (!erroreHttp(*reply).isEmpty()) {
                // The error page is read and thrown away, since an unread body would fill the
                // reply's buffer and stall the transfer. It still counts towards the bound.
                while (reply->bytesAvailable() > 0 && sorveglianza->Conta(reply->skip(BUFFER_RISPOSTA))) {
                }
                return;
            }
            rispostaValida = true;
            try {
                const qint64 lunghezza = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                while (reply->bytesAvailable() > 0) {
                    const QByteArray blocco = reply->read(1024);
                    if (blocco.isEmpty() || !sorveglianza->Conta(blocco.size()))
                        break;
                    if (file.write(blocco) != blocco.size()) {
                        erroreScrittura = file.errorString();
                        interrotto = true;
                        reply->abort();
                        return;
                    }
                    ricevuti += blocco.size();
                    // Called after every block of at most 1024 bytes, so the callback should be
                    // quick. Sizes are capped to fit an int: past 2 GB the position stays at
                    // 2147483647.
                    if (progresso && progresso(nomeFile, int(qMin<qint64>(ricevuti, INT_MAX)),
                                               int(qMin<qint64>(lunghezza, INT_MAX)))
                                         == -1) {
                        interrotto = true;
                        reply->abort();
                        return;
                    }
                }
            } catch (...) {
                // An exception must not travel through Qt's signal delivery, so it is kept here
                // and thrown again once the wait is over.
                errore = std::current_exception();
                reply->abort();
            }
        });
        attendi(reply.get());

        if (errore)
            std::rethrow_exception(errore);
        // Must precede the test of interrotto, which a write error also sets; otherwise the
        // failure would pass for a silent stop by the callback.
        if (!erroreScrittura.isEmpty())
            GeneraEccezione(QStringLiteral("Errore di scrittura del file: ") + nomeFile + QStringLiteral("\r\n")
                            + erroreScrittura);
        if (interrotto) {
            file.cancelWriting();
            return false;
        }
        if (!sorveglianza->Motivo().isEmpty()) {
            file.cancelWriting();
            mostraErrore(QStringLiteral("Impossibile leggere dal sito web: ") + url, sorveglianza->Motivo());
            return false;
        }
        const QString http = erroreHttp(*reply);
        if (!http.isEmpty() || reply->error() != QNetworkReply::NoError) {
            file.cancelWriting();
            // rispostaValida is set when body data of a proper answer arrives, so it separates a
            // transfer that broke midway from a site that never answered properly.
            mostraErrore(rispostaValida ? QStringLiteral("Impossibile leggere dal sito web")
                                        : QStringLiteral("Impossibile raggiungere il sito web"),
                         http.isEmpty() ? reply->errorString() : http);
            return false;
        }
        // Only here does the temporary file take the target name.
        if (!file.commit())
            GeneraEccezione(QStringLiteral("Impossibile salvare il file: ") + nomeFile + QStringLiteral("\r\n")
                            + file.errorString());
        return true;
    } catch (...) {
        QFile::remove(nomeFile);
        LogEccezione(QStringLiteral("GetInetFileURL"));
        return false;
    }
}

qint64 GetDimensioneFileURL(const QString& url)
{
    const QUrl indirizzo(url.trimmed());
    if (!indirizzo.isValid() || indirizzo.scheme().isEmpty())
        return 0;
    TGestoreRete rete;
    std::unique_ptr<QNetworkReply> reply(rete.get(richiestaFresca(indirizzo)));
    // The bound is out of reach on purpose: only the silence limit matters, since no body is
    // wanted. The reply owns the watcher.
    new TSorveglianza(reply.get(), std::numeric_limits<qint64>::max(), LimitiRete().AttesaMs);
    qint64 lunghezza = 0;
    // The headers are enough: the body is not fetched.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        // A missing length header converts to 0, and an error answer leaves the 0 set above, so
        // the length of an error page is never returned.
        if (erroreHttp(*reply).isEmpty())
            lunghezza = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // Ends the reply, which emits finished and releases the wait below.
        reply->abort();
    });
    attendi(reply.get());
    return lunghezza;
}

QString GetNomeFileDaUrl(const QString& url)
{
    const qsizetype p = url.lastIndexOf(QLatin1Char('/'));
    return p < 0 ? url : url.mid(p + 1);
}

QString CalcolaMD5(const QString& testo)
{
    // The digest is taken over the UTF-8 bytes, so accented text matches only digests computed
    // from the same encoding.
    return QString::fromLatin1(QCryptographicHash::hash(testo.toUtf8(), QCryptographicHash::Md5).toHex()).toUpper();
}
