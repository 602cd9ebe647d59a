// The 770 supply beside a working office, on SQLite and (with DZ_PG_PORT set) on
// PostgreSQL: "Generazione" of --dichiaranti verified declarations (10,000 by default) as
// the operator runs it (the command, its batch window offscreen, the lock manager taking
// each declarant's lock), quiet, then while a second process (bench_rumore_ufficio) makes
// an office's noise:
//   - another workstation committing one row of a table the supply never reads, in the
//     same database, 10 and 100 times a second;
//   - another workstation's lock manager taking and releasing locks of other keys, 100
//     times a second;
//   - PostgreSQL only: another database of the same server committing 1,000 times a second
//     (ten workstations of 100 a second: one session commits no faster than the server's
//     disk flushes);
//   - another workstation saving declarations of the selection under their locks, 10 times a
//     second: in turns one the supply wrote a little before (as it is) and one a little
//     ahead of it (an amount changed, which the file must carry);
//   - another workstation saving, as it is, the registry card of the signer every declarant
//     names, once a second: each save touches every declarant ahead, and costs at most one
//     block read again.
// Each condition runs --giri times, in turns with the others (the least counts, as a
// machine's other work only ever adds to a run); a "Generazione" before them, not timed,
// warms the archive and writes the file every run must equal after record A, or the
// program fails; after a run beside the saves the file must equal, after record A, the one
// a "Generazione" writes then from the still archive, which the runs after it must equal.
// The noise must really run while the supply does: a process that did less than half of
// what was asked over the supply's time fails the program, as a figure measured beside no
// noise would mislead. Then a table: the supply's seconds, against the quiet run (goal:
// within 1.2 times, 1.3 beside the saves and the shared card's), the blocks of declarations read ahead
// (Make770Ord::BlocchiLetti), the declarations read again alone at their turn
// (Make770Ord::DichiarazioniRilette) and the noise made a second. The engines' settings
// that weigh on a commit are printed first.
//
//   bench_ufficio770 [--giri N] [--dichiaranti 1000|10000]
// Widgets need a platform: offscreen unless QT_QPA_PLATFORM names another.

#include "Argomenti.h"
#include "Esito.h"
#include "telematico770/Fornitura770.h"
#include "database/engine/LibDB.h"
#include "frame/LibGlobals.h"
#include "platform/UiHeadless.h"
#include "product770/CodiciFiscali770.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

using esito::Fallisce;
using fornitura770::TArchivio;

namespace {

record770::TValori Valori;
int Giri = 2;
int Dichiaranti = 10000;
// the signer every declarant names: a registry card they all depend on
const QString Firmatario = codici770::CodiceFiscaleNumerato(10000000);

// One way the office works beside the supply, AlSecondo times a second in all, shared by
// Processi workstations (a process each: a session commits no faster than the server's disk
// flushes, and an office's many sessions flush together); AlSecondo 0: none (the quiet run).
struct TRumore {
    QString Nome;
    QString Lavoro; // "riga", "lock", "salva" or "scheda"
    int AlSecondo = 0;
    bool AltroDatabase = false;
    int Processi = 1;
    double Obiettivo = 1.2; // the goal: the supply's seconds within this many times the quiet run's
};

// What one condition measured: the least seconds, the blocks and the noise's rate of that
// run, every round's seconds.
struct TMisura {
    double Secondi = -1;
    int Blocchi = -1;
    int Rilette = -1;
    double RumoreAlSecondo = 0;
    QStringList Giri;
};

// A noise process while it lives; it is ended (and waited for) however the work leaves.
class TProcessoRumore {
public:
    // postazione: the workstation's number, from 2 (the supply's is the first)
    TProcessoRumore(const TRumore& r, int postazione, const QString& server, const QString& utente,
                    const QString& database, const QString& ordine, const QString& scheda)
        : m_nome(r.Nome)
    {
        QStringList argomenti{QStringLiteral("--server"), server, QStringLiteral("--database"), database,
                              QStringLiteral("--lavoro"), r.Lavoro, QStringLiteral("--al-secondo"),
                              QString::number(std::max(1, r.AlSecondo / r.Processi)), QStringLiteral("--postazione"),
                              QString::number(postazione)};
        if (!utente.isEmpty())
            argomenti << QStringLiteral("--utente") << utente;
        if (r.Lavoro == QLatin1String("salva"))
            argomenti << QStringLiteral("--ordine") << ordine;
        if (r.Lavoro == QLatin1String("scheda"))
            argomenti << QStringLiteral("--scheda") << scheda;
        m_p.setProgram(QStringLiteral(DZ_RUMORE_UFFICIO));
        m_p.setArguments(argomenti);
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start();
        if (!m_p.waitForStarted(30000))
            Fallisce(QStringLiteral("%1: bench_rumore_ufficio non avviato").arg(m_nome));
    }
    ~TProcessoRumore()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(30000);
        }
    }
    TProcessoRumore(const TProcessoRumore&) = delete;
    TProcessoRumore& operator=(const TProcessoRumore&) = delete;

    // Ready once its first piece of work is done.
    void Pronto()
    {
        if (Riga(60000) != "pronto")
            Fallisce(QStringLiteral("%1: il rumore non è partito: %2").arg(m_nome, Errori()));
    }
    // the word goes out now: the supply's time starts or ends with it
    void Via() { Scrivi("via\n"); }
    void Fine() { Scrivi("fine\n"); }
    // The pieces of work done and refused between "via" and "fine", and the seconds between them.
    std::tuple<qint64, qint64, double> Fatti()
    {
        const QByteArray r = Riga(60000);
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(30000) || m_p.exitStatus() != QProcess::NormalExit || m_p.exitCode() != 0)
            Fallisce(QStringLiteral("%1: il rumore non è finito bene: %2").arg(m_nome, Errori()));
        // "fatti N rifiutati R in M ms"
        const QList<QByteArray> parti = r.split(' ');
        bool ok = parti.size() == 7 && parti[0] == "fatti" && parti[2] == "rifiutati" && parti[6] == "ms";
        const qint64 fatti = ok ? parti[1].toLongLong(&ok) : 0;
        const qint64 rifiutati = ok ? parti[3].toLongLong(&ok) : 0;
        const double secondi = ok ? parti[5].toLongLong(&ok) / 1000.0 : 0;
        if (!ok)
            Fallisce(QStringLiteral("%1: il rumore ha risposto \"%2\"").arg(m_nome, QString::fromUtf8(r)));
        return {fatti, rifiutati, secondi};
    }

private:
    void Scrivi(const char* parola)
    {
        m_p.write(parola);
        m_p.waitForBytesWritten(10000);
    }
    QByteArray Riga(int attesaMs)
    {
        while (!m_p.canReadLine() && m_p.state() == QProcess::Running)
            if (!m_p.waitForReadyRead(attesaMs))
                break;
        return m_p.canReadLine() ? m_p.readLine().trimmed() : QByteArray();
    }
    QString Errori()
    {
        const QString e = QString::fromUtf8(m_p.readAllStandardError()).simplified();
        return e.isEmpty() ? QStringLiteral("nessun messaggio") : e;
    }

    QString m_nome;
    QProcess m_p;
};

// The noise of a condition: its processes, all at work before the supply starts.
class TRumoreInCorso {
public:
    TRumoreInCorso(const TRumore& r, const QString& server, const QString& utente, const QString& database,
                   const QString& ordine, const QString& scheda)
        : m_rumore(r)
    {
        for (int i = 0; i < r.Processi; ++i)
            m_processi.push_back(std::make_unique<TProcessoRumore>(r, i + 2, server, utente, database, ordine, scheda));
        for (const auto& p : m_processi)
            p->Pronto();
    }
    void Via()
    {
        for (const auto& p : m_processi)
            p->Via();
    }
    void Fine()
    {
        for (const auto& p : m_processi)
            p->Fine();
    }
    // The noise made a second while the supply ran; fails when it made less than half of
    // what was asked over the supply's seconds, as the run then measured no such noise.
    double AlSecondo(double secondiFornitura)
    {
        qint64 fatti = 0;
        double secondi = 0;
        Rifiutati = 0;
        for (const auto& p : m_processi) {
            const auto [n, r, s] = p->Fatti();
            fatti += n;
            Rifiutati += r;
            secondi = std::max(secondi, s);
        }
        if (fatti < 0.5 * m_rumore.AlSecondo * secondiFornitura)
            Fallisce(QStringLiteral("%1: il rumore ha fatto %2 lavori in %3 s (la fornitura %4 s): meno della metà "
                                    "dei %5 al secondo chiesti")
                         .arg(m_rumore.Nome)
                         .arg(fatti)
                         .arg(secondi, 0, 'f', 1)
                         .arg(secondiFornitura, 0, 'f', 1)
                         .arg(m_rumore.AlSecondo));
        return secondi > 0 ? fatti / secondi : 0;
    }
    // Locks refused to the noise while the supply ran.
    qint64 Rifiutati = 0;

private:
    TRumore m_rumore;
    std::vector<std::unique_ptr<TProcessoRumore>> m_processi;
};

// The conditions on an engine's archive of its own, in turns, and their table.
void MisuraMotore(const QString& motore, const QString& cartella)
{
    TArchivio a;
    a.Firmatario = Firmatario;
    const auto elimina = qScopeGuard([&a] {
        UniDB = nullptr;
        try {
            fornitura770::Elimina(a);
        } catch (...) {
            std::fprintf(stderr, "archivio %s non eliminato: %s\n", qPrintable(a.Nome), qPrintable(esito::Motivo()));
        }
    });
    if (!fornitura770::Prepara(a, motore, cartella, Valori) || !fornitura770::Dichiaranti(a, Dichiaranti, Valori))
        Fallisce(QStringLiteral("%1: archivio non preparato").arg(motore));
    const bool pg = motore == QLatin1String("PostgreSQL");
    std::printf("%s: %s\n", qPrintable(motore), qPrintable(fornitura770::Impostazioni(*a.Db)));
    std::fflush(stdout);
    const QString server = fornitura770::Server(motore, cartella);
    const QString utente = fornitura770::Utente(motore);

    // the other database of the server, with the noise's table in it
    QString altro;
    TUniDB servizio;
    const auto eliminaAltro = qScopeGuard([&] {
        if (!altro.isEmpty())
            try {
                servizio.EliminaDatabase(altro);
            } catch (...) {
                std::fprintf(stderr, "database %s non eliminato: %s\n", qPrintable(altro), qPrintable(esito::Motivo()));
            }
    });
    if (pg) {
        const QString nome = a.Nome + QStringLiteral("_altro");
        if (!servizio.ConnettiServer(server, utente, QString(), fornitura770::Autenticazione(motore))
            || !servizio.CreaDatabase(nome))
            Fallisce(QStringLiteral("%1: l'altro database non è stato creato").arg(motore));
        altro = nome;
    }

    std::vector<TRumore> rumori{{QStringLiteral("nessuno"), QString(), 0, false, 0},
                                {QStringLiteral("commit di una riga, 10/s"), QStringLiteral("riga"), 10, false, 1},
                                {QStringLiteral("commit di una riga, 100/s"), QStringLiteral("riga"), 100, false, 1},
                                {QStringLiteral("lock di altre chiavi, 100/s"), QStringLiteral("lock"), 100, false, 1}};
    if (pg)
        rumori.push_back({QStringLiteral("altro database, commit 1000/s"), QStringLiteral("riga"), 1000, true, 10});
    rumori.push_back({QStringLiteral("salvataggi della selezione, 10/s"), QStringLiteral("salva"), 10, false, 1, 1.3});
    rumori.push_back(
        {QStringLiteral("scheda del firmatario di tutti, 1/s"), QStringLiteral("scheda"), 1, false, 1, 1.3});

    // not timed: the archive warmed, the file every run must equal
    const fornitura770::TGenerazione primo = fornitura770::Generazione(a, Dichiaranti, false, Valori);
    if (!primo.Errore.isEmpty())
        Fallisce(QStringLiteral("%1, Generazione: %2").arg(motore, primo.Errore));
    // a file's records after record A, the file removed
    const auto dopoIlRecordA = [](const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            Fallisce(QStringLiteral("%1 non aperto").arg(file));
        const QByteArray r = f.readAll().mid(1900);
        f.close();
        QFile::remove(file);
        return r;
    };
    QByteArray riferimento = dopoIlRecordA(primo.File);
    // the order of the supply's turns, for the saves a little before and a little ahead of it:
    // the grid's of each run (PostgreSQL gives the selection's rows in the order they lie,
    // which the saves change), written whole before its first turn
    const QString ordine = cartella + QStringLiteral("/ordine_%1.txt").arg(motore);
    const auto scriviOrdine = [&](const QStringList& chiavi) {
        QSaveFile f(ordine);
        if (!f.open(QIODevice::WriteOnly) || f.write(chiavi.join(QLatin1Char('\n')).toUtf8() + '\n') < 0 || !f.commit())
            Fallisce(QStringLiteral("%1: ordine dei turni non scritto").arg(motore));
    };
    scriviOrdine(primo.Ordine);

    std::vector<TMisura> misure(rumori.size());
    for (int giro = 1; giro <= Giri; ++giro)
        for (size_t i = 0; i < rumori.size(); ++i) {
            const TRumore& r = rumori[i];
            const QString riga = QStringLiteral("%1, rumore: %2, giro %3").arg(motore, r.Nome).arg(giro);
            std::unique_ptr<TRumoreInCorso> rumore;
            if (r.AlSecondo > 0)
                rumore = std::make_unique<TRumoreInCorso>(r, server, utente, r.AltroDatabase ? altro : a.Nome, ordine,
                                                          a.Firmatario);
            const fornitura770::TGenerazione g = fornitura770::Generazione(
                a, Dichiaranti, false, Valori, [&] { if (rumore) rumore->Via(); }, [&] { if (rumore) rumore->Fine(); },
                scriviOrdine);
            if (g.Errore.isEmpty() && g.Ordine.size() != Dichiaranti)
                Fallisce(riga + QStringLiteral(": %1 turni invece di %2").arg(g.Ordine.size()).arg(Dichiaranti));
            const double alSecondo = rumore ? rumore->AlSecondo(g.Secondi) : 0;
            const qint64 rifiutati = rumore ? rumore->Rifiutati : 0;
            rumore.reset();
            if (!g.Errore.isEmpty())
                Fallisce(riga + QStringLiteral(": ") + g.Errore);
            const QByteArray scritto = dopoIlRecordA(g.File);
            // the saves changed the archive: the file is the one the still archive gives now
            if (r.Lavoro == QLatin1String("salva")) {
                const fornitura770::TGenerazione ferma = fornitura770::Generazione(a, Dichiaranti, false, Valori);
                if (!ferma.Errore.isEmpty())
                    Fallisce(riga + QStringLiteral(", Generazione a database fermo: ") + ferma.Errore);
                riferimento = dopoIlRecordA(ferma.File);
            }
            if (scritto != riferimento)
                Fallisce(riga + QStringLiteral(": il file non è quello scritto a database fermo (dopo il record A)"));
            TMisura& m = misure[i];
            m.Giri << QString::number(g.Secondi, 'f', 2);
            if (m.Secondi < 0 || g.Secondi < m.Secondi) {
                m.Secondi = g.Secondi;
                m.Blocchi = g.Blocchi;
                m.Rilette = g.Rilette;
                m.RumoreAlSecondo = alSecondo;
            }
            std::printf("%-60s %8.2f s, %5d blocchi, %5d rilette", qPrintable(riga), g.Secondi, g.Blocchi, g.Rilette);
            if (r.AlSecondo > 0)
                std::printf(", rumore %.0f al secondo", alSecondo);
            if (rifiutati > 0)
                std::printf(", %lld lock rifiutati al rumore", static_cast<long long>(rifiutati));
            std::printf("\n");
            std::fflush(stdout);
        }

    std::printf("| %-10s | %-32s | %11s | %22s | %7s | %7s | %17s |\n", "motore", "rumore", "fornitura s",
                "rispetto alla quiete", "blocchi", "rilette", "rumore al secondo");
    const double quiete = misure[0].Secondi;
    for (size_t i = 0; i < rumori.size(); ++i) {
        const TMisura& m = misure[i];
        const double rapporto = quiete > 0 ? m.Secondi / quiete : 0;
        char confronto[64] = "";
        char alSecondo[32] = "";
        if (i > 0) {
            std::snprintf(confronto, sizeof confronto, "x%.2f (%s)", rapporto,
                          rapporto <= rumori[i].Obiettivo ? "raggiunto" : "NON raggiunto");
            std::snprintf(alSecondo, sizeof alSecondo, "%.0f", m.RumoreAlSecondo);
        }
        std::printf("| %-10s | %-32s | %11.2f | %22s | %7d | %7d | %17s |\n", qPrintable(motore),
                    qPrintable(rumori[i].Nome), m.Secondi, confronto, m.Blocchi, m.Rilette, alSecondo);
    }
    std::printf("(obiettivo: entro x1,2 la fornitura a database fermo, x1,3 accanto ai salvataggi e alla scheda "
                "condivisa; giri: %s)\n",
                qPrintable([&] {
                    QStringList t;
                    for (size_t i = 0; i < rumori.size(); ++i)
                        t << rumori[i].Nome + QStringLiteral(" ") + misure[i].Giri.join(QStringLiteral("/")) + QStringLiteral(" s");
                    return t.join(QStringLiteral("; "));
                }()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    argomenti::TArgomenti argomenti(QStringLiteral("bench_ufficio770"),
                                    QStringLiteral("[--giri N] [--dichiaranti 1000|10000]"));
    argomenti.Intero(QStringLiteral("--giri"), Giri, 1)
        .Scelta(QStringLiteral("--dichiaranti"), Dichiaranti, {1000, 10000})
        .ServerPostgreSQL()
        .LeggiOEsci(argc, argv);
    auto servizio = std::make_unique<UnattendedUiService>();
    UnattendedUiService* righe = servizio.get();
    SetUiService(std::move(servizio));
    QStringList motori{QStringLiteral("SQLite")};
    if (!qEnvironmentVariable("DZ_PG_PORT").isEmpty())
        motori << QStringLiteral("PostgreSQL");
    else
        std::fprintf(stderr, "DZ_PG_PORT non impostata: misuro solo SQLite (tools/bench avvia PostgreSQL)\n");
    QTemporaryDir cartella;
    fornitura770::PreparaGenerazione(cartella.path());
    return esito::Esegui(
        "bench_ufficio770",
        [&] {
            for (const QString& motore : motori)
                MisuraMotore(motore, cartella.path());
            return 0;
        },
        [righe] { return righe->lines(); });
}
