// The noise of a working office beside a supply, in a process of its own, --al-secondo
// times a second, evenly spaced: another workstation committing one row of a small table
// of its own (--lavoro riga, in the database named: the supply's or another of the same
// server), or its lock manager, of an identity of its own (--postazione: PC2 by default),
// taking and releasing the lock of a key no supply writes (--lavoro lock), or saving
// declarations of the supply's selection under their locks (--lavoro salva, --ordine: a file
// of the supply's keys in the order of its turns, one a line): in turns, one the supply wrote
// a little before (its rows written as they are, which changes nothing the supply sends) and
// one a little ahead of it (an amount of its ST rows raised by one, which the supply must
// send). Where the supply stands is the declarant whose lock another workstation holds; a
// save is "ahead" only when, with its own lock held, the supply is still before it. Or
// saving a registry card as it is, under its lock (--lavoro scheda, --scheda: the card's
// code, one every declarant names).
// It works from the start to the end; on its
// standard input "via" starts the count and "fine" (or the input closed) ends the work; on
// its output "pronto" once the first piece of work is done, then "fatti N rifiutati R in M
// ms": the pieces done and refused (a lock the list's semaphore kept from it) between "via"
// and "fine". Work that fails ends it with the reason and 1.
//
//   bench_rumore_ufficio --server sqlite:FOLDER/|HOST:PORT [--utente U] --database D
//                        --lavoro riga|lock|salva|scheda --al-secondo N [--postazione N] [--ordine FILE]
//                        [--scheda CODICE]

#include "Argomenti.h"
#include "Esito.h"
#include "database/engine/LibDB.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "platform/IniFile.h"
#include "platform/UiHeadless.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <poll.h>
#include <unistd.h>

using esito::Fallisce;

namespace {

struct TOpzioni {
    QString Server;
    QString Utente;
    QString Database;
    QString Lavoro;
    int AlSecondo = 0;
    int Postazione = 2;
    QString Ordine;
    QString Scheda;
};

// What the parent wrote on the standard input, a line at a time.
class TComandi {
public:
    // Waits for input up to attesaNs; false when the input is closed.
    bool Leggi(qint64 attesaNs)
    {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const timespec t{time_t(attesaNs / 1000000000), long(attesaNs % 1000000000)};
        const int r = ppoll(&p, 1, &t, nullptr);
        if (r < 0 && errno != EINTR)
            Fallisce(QStringLiteral("ingresso non leggibile"));
        if (r <= 0)
            return true;
        char buffer[256];
        const ssize_t letti = read(STDIN_FILENO, buffer, sizeof buffer);
        if (letti <= 0)
            return false;
        m_testo.append(buffer, letti);
        return true;
    }
    // The next whole line, or an empty one.
    QByteArray Riga()
    {
        const qsizetype fine = m_testo.indexOf('\n');
        if (fine < 0)
            return QByteArray();
        const QByteArray r = m_testo.left(fine).trimmed();
        m_testo.remove(0, fine + 1);
        return r;
    }

private:
    QByteArray m_testo;
};

// The lock list of the database, as the workstation's lock manager opens it.
std::unique_ptr<TLocks> listaLock(TUniDB& db, const TOpzioni& o)
{
    auto locks = std::make_unique<TLocks>(
        CreaLockBackend(db.ParametriServer(), o.Database),
        TIdentitaLock{QStringLiteral("postazione %1").arg(o.Postazione), QStringLiteral("PC%1").arg(o.Postazione),
                      QStringLiteral("QRT"), QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025")});
    if (!locks->CreaTabellaLocks() || !locks->ApriTabellaLocks())
        Fallisce(QStringLiteral("lista dei lock di %1 non aperta").arg(o.Database));
    return locks;
}

int Lavora(const TOpzioni& o)
{
    TUniDB db;
    const bool sqlite = o.Server.startsWith(QLatin1String("sqlite:"));
    if (!db.ConnettiServer(o.Server, o.Utente, QString(), sqlite ? QString() : QStringLiteral("auServer"))
        || !db.ConnettiDatabase(o.Database))
        Fallisce(QStringLiteral("database %1 non raggiunto su %2").arg(o.Database, o.Server));
    TUniConnection& c = *db.Connessione();
    std::unique_ptr<TLocks> locks;
    // the selection's keys in the supply's order, and their places by key (upper case)
    QStringList chiavi;
    QHash<QString, int> posti;
    QDateTime letto; // when the file of the order read was written
    // one piece of work; false when it was refused
    std::function<bool(qint64)> passo;
    if (o.Lavoro == QLatin1String("riga")) {
        c.Esegui(QStringLiteral("create table if not exists rumore_ufficio (id integer primary key, conteggio integer "
                                "not null)"));
        // a row of its own: workstations that updated one row would wait for each other's commits
        const qint64 riga = QCoreApplication::applicationPid();
        if (c.Valore(QStringLiteral("select count(*) from rumore_ufficio where id = ?"), {riga}).toInt() == 0)
            c.Esegui(QStringLiteral("insert into rumore_ufficio (id, conteggio) values (?, 0)"), {riga});
        // each statement a transaction of its own: one commit
        passo = [&c, riga](qint64) {
            if (c.Esegui(QStringLiteral("update rumore_ufficio set conteggio = conteggio + 1 where id = ?"), {riga}) != 1)
                Fallisce(QStringLiteral("la riga di rumore_ufficio non c'è più"));
            return true;
        };
    } else if (o.Lavoro == QLatin1String("salva")) {
        locks = listaLock(db, o);
        // the supply's order, read again whenever the file was written anew (each run's grid)
        const auto leggiOrdine = [&]() {
            const QFileInfo info(o.Ordine);
            if (letto.isValid() && info.lastModified() == letto)
                return;
            QFile f(o.Ordine);
            if (!f.open(QIODevice::ReadOnly))
                Fallisce(QStringLiteral("ordine dei turni non leggibile: ") + o.Ordine);
            letto = info.lastModified();
            chiavi.clear();
            posti.clear();
            for (const QByteArray& riga : f.readAll().split('\n'))
                if (const QString k = QString::fromUtf8(riga).trimmed(); !k.isEmpty()) {
                    posti.insert(k.toUpper(), int(chiavi.size()));
                    chiavi << k;
                }
            if (chiavi.isEmpty())
                Fallisce(QStringLiteral("nessuna dichiarazione in ") + o.Ordine);
        };
        // the place of the declarant whose lock another workstation (the supply) holds; -1 for none
        const auto fornitura = [&]() {
            IniFile elenco;
            if (!locks->LeggiElenco(elenco, 1000))
                return -2;
            for (const QString& sezione : elenco.sections())
                if (sezione.startsWith(QLatin1String("KEY_"), Qt::CaseInsensitive)
                    && elenco.readString(sezione, QStringLiteral("Computer")) != QStringLiteral("PC%1").arg(o.Postazione))
                    if (const auto p = posti.constFind(sezione.mid(4).toUpper()); p != posti.constEnd())
                        return *p;
            return -1;
        };
        passo = [&, fornitura, leggiOrdine](qint64 i) {
            leggiOrdine();
            const int qui = fornitura();
            if (qui == -2)
                return false;
            const bool avanti = i % 2 == 0 && qui >= 0;
            QRandomGenerator& caso = *QRandomGenerator::global();
            const int ultimo = int(chiavi.size()) - 1;
            const int posto = qui < 0 ? int(caso.bounded(ultimo + 1))
                                      : qBound(0, avanti ? qui + 20 + int(caso.bounded(300)) : qui - 1 - int(caso.bounded(200)),
                                               ultimo);
            const QString chiave = chiavi[posto];
            const int esito = locks->StartLockKey(chiave, QStringLiteral("Frontespizio"), 1000);
            if (esito == LOCK_ERRORE && !locks->ErroreDefinitivo().isEmpty())
                Fallisce(locks->ErroreDefinitivo());
            if (esito != LOCK_CONCESSO)
                return false;
            // with its lock held the supply cannot pass it: still before it, it will read the new
            // amount (the order read again: the supply takes no lock before its run's is written)
            leggiOrdine();
            const int ora = avanti ? fornitura() : -1;
            const bool cambia = ora >= 0 && ora < posti.value(chiave.toUpper(), -1);
            c.IniziaTransazione();
            c.Esegui(QStringLiteral("update tbl_2025_fr set key20 = key20 where key1 = ?"), {chiave});
            c.Esegui(cambia ? QStringLiteral("update tbl_2025_st set stxxx002 = stxxx002 + 1 where key1 = ?")
                            : QStringLiteral("update tbl_2025_st set stxxx002 = stxxx002 where key1 = ?"),
                     {chiave});
            c.Conferma();
            if (!locks->EndLockKey(chiave, 1000))
                Fallisce(QStringLiteral("lock di %1 non rilasciato").arg(chiave));
            return true;
        };
    } else if (o.Lavoro == QLatin1String("scheda")) {
        locks = listaLock(db, o);
        if (c.Valore(QStringLiteral("select count(*) from au_2025 where key1 = ?"), {o.Scheda}).toInt() != 1)
            Fallisce(QStringLiteral("scheda %1 non trovata").arg(o.Scheda));
        // the card's mask saves it whole, in a transaction, under its lock
        passo = [&c, &locks, &o](qint64) {
            const int esito = locks->StartLockKey(o.Scheda, QStringLiteral("Anagrafica"), 1000);
            if (esito == LOCK_ERRORE && !locks->ErroreDefinitivo().isEmpty())
                Fallisce(locks->ErroreDefinitivo());
            if (esito != LOCK_CONCESSO)
                return false;
            c.IniziaTransazione();
            c.Esegui(QStringLiteral("update au_2025 set cogn_rag_s = cogn_rag_s, nome = nome where key1 = ?"),
                     {o.Scheda});
            c.Conferma();
            if (!locks->EndLockKey(o.Scheda, 1000))
                Fallisce(QStringLiteral("lock di %1 non rilasciato").arg(o.Scheda));
            return true;
        };
    } else {
        locks = listaLock(db, o);
        // keys of declarations the supply does not hold: never a partita IVA's eleven digits.
        // A lock refused (the list's semaphore busy past the wait the program allows) is
        // one a workstation asks again later: counted, not done.
        passo = [&locks, &o](qint64 i) {
            const QString chiave =
                QStringLiteral("ALTRO%1-%2").arg(o.Postazione).arg(i % 1000, 4, 10, QLatin1Char('0'));
            const int esito = locks->StartLockKey(chiave, QStringLiteral("Frontespizio"), 1000);
            if (esito == LOCK_ERRORE && !locks->ErroreDefinitivo().isEmpty())
                Fallisce(locks->ErroreDefinitivo());
            return esito == LOCK_CONCESSO && locks->EndLockKey(chiave, 1000);
        };
    }
    qint64 pezzo = 0;
    if (!passo(pezzo++))
        Fallisce(QStringLiteral("il primo lavoro è stato rifiutato"));
    std::printf("pronto\n");
    std::fflush(stdout);

    const qint64 intervallo = 1000000000LL / o.AlSecondo;
    QElapsedTimer orologio;
    orologio.start();
    qint64 prossimo = orologio.nsecsElapsed() + intervallo;
    qint64 via = -1;
    qint64 fatti = 0;
    qint64 rifiutati = 0;
    TComandi comandi;
    for (bool finito = false; !finito;) {
        const qint64 ora = orologio.nsecsElapsed();
        if (!comandi.Leggi(qMax<qint64>(0, prossimo - ora)))
            break;
        for (QByteArray r = comandi.Riga(); !r.isEmpty(); r = comandi.Riga()) {
            if (r == "via") {
                via = orologio.nsecsElapsed();
                fatti = 0;
                rifiutati = 0;
            } else if (r == "fine") {
                finito = true;
            } else {
                Fallisce(QStringLiteral("comando sconosciuto: ") + QString::fromUtf8(r));
            }
        }
        if (finito || orologio.nsecsElapsed() < prossimo)
            continue;
        const bool fatto = passo(pezzo++);
        if (via >= 0)
            ++(fatto ? fatti : rifiutati);
        // a piece that came late does not bunch the ones after it
        prossimo = qMax(prossimo + intervallo, orologio.nsecsElapsed() - intervallo);
    }
    const qint64 ms = via < 0 ? 0 : (orologio.nsecsElapsed() - via) / 1000000;
    if (locks)
        locks->ChiudiTabellaLocks();
    std::printf("fatti %lld rifiutati %lld in %lld ms\n", static_cast<long long>(fatti),
                static_cast<long long>(rifiutati), static_cast<long long>(ms));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TOpzioni o;
    argomenti::TArgomenti argomenti(QStringLiteral("bench_rumore_ufficio"),
                                    QStringLiteral("--server sqlite:CARTELLA/|HOST:PORTA [--utente U] --database D "
                                                   "--lavoro riga|lock|salva|scheda --al-secondo N [--postazione N] "
                                                   "[--ordine FILE] [--scheda CODICE]"));
    argomenti.Testo(QStringLiteral("--server"), o.Server)
        .Testo(QStringLiteral("--utente"), o.Utente)
        .Testo(QStringLiteral("--database"), o.Database)
        .Scelta(QStringLiteral("--lavoro"), o.Lavoro,
                {QStringLiteral("riga"), QStringLiteral("lock"), QStringLiteral("salva"), QStringLiteral("scheda")})
        .Intero(QStringLiteral("--al-secondo"), o.AlSecondo, 1, 100000)
        .Intero(QStringLiteral("--postazione"), o.Postazione, 2, 999)
        .Testo(QStringLiteral("--ordine"), o.Ordine)
        .Testo(QStringLiteral("--scheda"), o.Scheda)
        .LeggiOEsci(argc, argv);
    if (o.Server.isEmpty() || o.Database.isEmpty() || o.Lavoro.isEmpty() || o.AlSecondo == 0)
        argomenti.Rifiuta(QStringLiteral("--server, --database, --lavoro e --al-secondo sono necessari"));
    if (o.Lavoro == QLatin1String("salva") && o.Ordine.isEmpty())
        argomenti.Rifiuta(QStringLiteral("--lavoro salva vuole --ordine"));
    if (o.Lavoro == QLatin1String("scheda") && o.Scheda.isEmpty())
        argomenti.Rifiuta(QStringLiteral("--lavoro scheda vuole --scheda"));
    auto servizio = std::make_unique<UnattendedUiService>();
    UnattendedUiService* righe = servizio.get();
    SetUiService(std::move(servizio));
    return esito::Esegui("bench_rumore_ufficio", [&o] { return Lavora(o); }, [righe] { return righe->lines(); });
}
