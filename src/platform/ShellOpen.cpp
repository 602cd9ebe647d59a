#include "platform/ShellOpen.h"

#include "platform/UiService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {
ShellOpener& installed()
{
    static ShellOpener opener;
    return opener;
}

QString motivo(int codice, const QString& messaggio)
{
    QString testo;
    switch (codice) {
    case 2:
        testo = QStringLiteral("Il file o l'indirizzo non esiste");
        break;
    case 3:
        testo = QStringLiteral("Nessun programma del desktop è associato a questo tipo di file o indirizzo");
        break;
    case 4:
        testo = QStringLiteral("Il programma associato non è riuscito ad aprirlo");
        break;
    default:
        testo = QStringLiteral("Il programma di apertura del desktop ha terminato con il codice ")
                + QString::number(codice);
        break;
    }
    return messaggio.isEmpty() ? testo : testo + QStringLiteral(" (") + messaggio + QLatin1Char(')');
}
} // namespace

ShellOpener SetShellOpener(ShellOpener opener)
{
    ShellOpener previous = std::move(installed());
    installed() = std::move(opener);
    return previous;
}

bool ApriConOpener(const QString& programma, const QUrl& url, QString* errore, int attesaMs)
{
    // Owned by the application while it runs: a program still open when the wait ends
    // keeps its opener, which goes when it ends.
    auto* p = new QProcess(QCoreApplication::instance());
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(programma, {url.isLocalFile() ? url.toLocalFile() : url.toString()});
    if (!p->waitForStarted(-1)) {
        if (errore)
            *errore = QStringLiteral("Impossibile avviare ") + programma + QStringLiteral(": ") + p->errorString();
        p->deleteLater();
        return false;
    }
    if (!p->waitForFinished(attesaMs)) {
        // A slow desktop may still fail after the wait: the operator hears of it then.
        const QString indirizzo = url.isLocalFile() ? url.toLocalFile() : url.toString();
        QObject::connect(p, &QProcess::finished, p, [p, indirizzo](int codice, QProcess::ExitStatus stato) {
            if (stato == QProcess::NormalExit && codice == 0)
                return;
            UiMessage m;
            m.kind = MSG_KIND_ERRORE;
            m.title = ProgramTitle();
            m.text = QStringLiteral("Impossibile aprire: ") + indirizzo + QStringLiteral("\r\n")
                     + motivo(stato == QProcess::NormalExit ? codice : -1,
                              QString::fromLocal8Bit(p->readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1));
            Ui().message(m);
        });
        return true;
    }
    const bool riuscito = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    if (!riuscito && errore)
        *errore = motivo(p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                         QString::fromLocal8Bit(p->readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1));
    p->deleteLater();
    return riuscito;
}

bool ShellOpenUrl(const QUrl& url, QString* errore)
{
    if (installed())
        return installed()(url);
    // On a desktop the opener's own verdict is read; Qt's launcher only says it started.
    const QString piattaforma = QGuiApplication::platformName();
    if (piattaforma == QLatin1String("xcb") || piattaforma.startsWith(QLatin1String("wayland"))) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty())
            return ApriConOpener(opener, url, errore);
    }
    return QDesktopServices::openUrl(url);
}
