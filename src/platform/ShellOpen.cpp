/*
 * Opens a file or address by the first route that applies: an installed opener function, then a
 * configured program, then the desktop's launcher. The two overrides are process-wide state,
 * written by the setters and read by ShellOpenUrl at the time of the call. A launched program can
 * fail in two ways: within the wait, as false with the reason in errore, or later from the event
 * loop, after the caller has already been given true. Both ways build their reason with the same
 * helper, so the operator reads the same words.
 */
#include "platform/ShellOpen.h"

#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace {
// A function-local static exists from its first use, so a setter can run before this file's own
// globals are initialised. An empty function means that no override is installed.
ShellOpener& installed()
{
    static ShellOpener opener;
    return opener;
}

struct ProgrammaApertura {
    QString programma;
    int attesaMs = 1500;
};

ProgrammaApertura& programmaApertura()
{
    static ProgrammaApertura p;
    return p;
}

const QString NESSUN_PROGRAMMA =
    QStringLiteral("Nessun programma del desktop è associato a questo tipo di file o indirizzo");

// The opener's exit in the operator's words (xdg-open's codes).
QString motivo(int codice)
{
    switch (codice) {
    case 2: return QStringLiteral("Il file o l'indirizzo non esiste");
    case 3: return NESSUN_PROGRAMMA;
    case 4: return QStringLiteral("Il programma associato non è riuscito ad aprirlo");
    default:
        return QStringLiteral("Il programma di apertura del desktop ha terminato con il codice ") + QString::number(codice);
    }
}

// Needs a finished process. It drains the error channel, so it can be called once per run. Exit
// code 3 gives a detail such as "xdg-open: codice di uscita 3 (last error line)".
TErroreApertura esitoOpener(const QString& programma, QProcess& p)
{
    const bool terminato = p.exitStatus() == QProcess::NormalExit;
    // After a crash the exit code means nothing; -1 only fills the variable, since both texts
    // below test terminato first.
    const int codice = terminato ? p.exitCode() : -1;
    QString dettaglio = programma + (terminato ? QStringLiteral(": codice di uscita ") + QString::number(codice)
                                               : QStringLiteral(": terminato in modo anomalo"));
    // The first trim drops the final newline, without which the last section would be empty:
    // "a\nb\n" gives "b".
    const QString errori =
        QString::fromLocal8Bit(p.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1).trimmed();
    if (!errori.isEmpty())
        dettaglio += QStringLiteral(" (") + errori + QLatin1Char(')');
    return {terminato ? motivo(codice) : QStringLiteral("Il programma di apertura del desktop si è interrotto"),
            dettaglio};
}

QString testoIndirizzo(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}
} // namespace

ShellOpener SetShellOpener(ShellOpener opener)
{
    ShellOpener previous = std::move(installed());
    installed() = std::move(opener);
    return previous;
}

QString SetProgrammaApertura(const QString& programma, int attesaMs)
{
    // Only the program is handed back, not its wait: putting the previous program back sets the
    // wait to the argument given then, or to 1500.
    QString previous = std::exchange(programmaApertura().programma, programma);
    programmaApertura().attesaMs = attesaMs;
    return previous;
}

QString MessaggioAperturaFallita(const QString& fileOIndirizzo, const QString& motivo)
{
    return QStringLiteral("Impossibile aprire: ") + fileOIndirizzo + QStringLiteral("\r\n") + motivo;
}

bool ApriConOpener(const QString& programma, const QUrl& url, TErroreApertura* errore, int attesaMs,
                   AperturaFallitaDopo dopo)
{
    // Owned by the application while it runs: a program still open when the wait ends
    // keeps its opener, which goes when it ends.
    auto* p = new QProcess(QCoreApplication::instance());
    // deleteLater only queues the deletion, so p can still be read below after waitForFinished has
    // emitted this signal.
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setProcessChannelMode(QProcess::SeparateChannels);
    // The address travels as one argument with no shell between, so spaces and quotes need no
    // escaping.
    p->start(programma, {testoIndirizzo(url)});
    if (!p->waitForStarted(-1)) {
        if (errore)
            *errore = {QStringLiteral("Il programma di apertura del desktop non si avvia"),
                       QStringLiteral("Impossibile avviare ") + programma + QStringLiteral(": ") + p->errorString()};
        // A program that never started emits no finished signal, so the connection above would not
        // free it.
        p->deleteLater();
        return false;
    }
    if (!p->waitForFinished(attesaMs)) {
        // A slow desktop may still fail after the wait: the operator hears of it then,
        // in the same words as a failure within the wait.
        const QString indirizzo = testoIndirizzo(url);
        // The values are captured by copy or move because this runs after the function has
        // returned and the caller's references may be gone.
        QObject::connect(p, &QProcess::finished, p,
                         [p, programma, indirizzo, dopo = std::move(dopo)](int codice, QProcess::ExitStatus stato) {
                             if (stato == QProcess::NormalExit && codice == 0)
                                 return;
                             const TErroreApertura e = esitoOpener(programma, *p);
                             Guarded(QStringLiteral("ApriConOpener"), [&] {
                                 if (dopo) {
                                     dopo(e);
                                     return;
                                 }
                                 UiMessage m;
                                 m.kind = MSG_KIND_ERRORE;
                                 m.title = ProgramTitle();
                                 m.text = MessaggioAperturaFallita(indirizzo, e.Motivo);
                                 Ui().log(m.text + QStringLiteral(" - ") + e.Dettaglio);
                                 Ui().message(m);
                             });
                         });
        // True here means only that no failure is known yet; errore is left untouched.
        return true;
    }
    const bool riuscito = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    if (!riuscito && errore)
        *errore = esitoOpener(programma, *p);
    p->deleteLater();
    return riuscito;
}

bool ShellOpenUrl(const QUrl& url, TErroreApertura* errore, AperturaFallitaDopo dopo)
{
    // Filled even when the caller passes no errore, so the steps below need no null checks.
    TErroreApertura e;
    bool aperto = false;
    if (installed()) {
        // This route yields a bare bool: e stays empty, and dopo is not called.
        aperto = installed()(url);
    } else if (!programmaApertura().programma.isEmpty()) {
        aperto = ApriConOpener(programmaApertura().programma, url, &e, programmaApertura().attesaMs, std::move(dopo));
    } else {
        // On a desktop the opener's own verdict is read; Qt's launcher only says it started.
        const QString piattaforma = QGuiApplication::platformName();
        // Other platform names, such as "offscreen", leave the path empty, as does a missing
        // xdg-open; both fall through to QDesktopServices.
        const QString opener = piattaforma == QLatin1String("xcb") || piattaforma.startsWith(QLatin1String("wayland"))
                                   ? QStandardPaths::findExecutable(QStringLiteral("xdg-open"))
                                   : QString();
        if (!opener.isEmpty())
            aperto = ApriConOpener(opener, url, &e, 1500, std::move(dopo));
        else
            aperto = QDesktopServices::openUrl(url);
    }
    if (aperto)
        return true;
    // Reached with an empty reason after the routes that return only a bool.
    if (e.Motivo.isEmpty())
        e.Motivo = NESSUN_PROGRAMMA;
    if (errore)
        *errore = e;
    return false;
}
