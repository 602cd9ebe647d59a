/*
 * Records which programs have an SQLite database open, through one small file each in a folder
 * beside the database. A TPresenzaSQLite writes its file and holds a lock on it for as long as it
 * lives. PresenzeSQLite reads the folder, taking a file whose lock is free as left behind and
 * deleting it, so a program that ended abruptly drops off the list at the next reading.
 */
#include "database/engine/PresenzeSQLite.h"

#include "database/locks/LibLockBackend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>
#include <atomic>
#include <map>

namespace {

const QString kEstensione = QStringLiteral(".ini");

QString utenteSistema()
{
    QString u = qEnvironmentVariable("USER");
    if (u.isEmpty())
        u = qEnvironmentVariable("LOGNAME");
    return u;
}

} // namespace

QString NomeProgrammaConnessione()
{
    // The executable's path can be asked only once the application object exists; before that the
    // fixed name is used.
    if (!QCoreApplication::instance())
        return QStringLiteral("Dazaderuvuved770");
    const QString nome = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return nome.isEmpty() ? QStringLiteral("Dazaderuvuved770") : nome;
}

QString CartellaPresenzeSQLite(const QString& fileDatabase)
{
    return fileDatabase + QStringLiteral("-utenti/");
}

// A failure at any step leaves m_lock empty: the object then stands for no presence and its
// destructor does nothing.
TPresenzaSQLite::TPresenzaSQLite(const QString& fileDatabase)
{
    // Keeps names apart when one process makes two presences in the same millisecond; atomic
    // because they may come from different threads. A name looks like "4321_1700000000000_1.ini".
    static std::atomic<int> progressivo{0};
    const QString cartella = CartellaPresenzeSQLite(fileDatabase);
    if (!QDir().mkpath(cartella))
        return;
    const QString base = cartella + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_')
        + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_') + QString::number(++progressivo);
    // written and locked under another name first: a reader never sweeps a file whose
    // lock is not taken yet
    const QString provvisorio = base + QStringLiteral(".tmp");
    {
        // The inner block ends the stream and closes the file, so its text is written out before
        // the lock and the rename.
        QFile f(provvisorio);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        QTextStream out(&f);
        out << "HostName=" << QSysInfo::machineHostName() << '\n'
            << "ProgramName=" << NomeProgrammaConnessione() << '\n'
            << "HostProcess=" << QCoreApplication::applicationPid() << '\n'
            << "LoginName=" << utenteSistema() << '\n';
    }
    auto lock = std::make_unique<TLockFile>(provvisorio);
    // The rename to ".ini" is what makes the file visible to PresenzeSQLite, which lists that
    // extension only.
    if (!lock->Prova() || !QFile::rename(provvisorio, base + kEstensione)) {
        lock.reset();
        QFile::remove(provvisorio);
        return;
    }
    m_lock = std::move(lock);
    m_file = base + kEstensione;
}

TPresenzaSQLite::~TPresenzaSQLite()
{
    if (!m_lock)
        return;
    // Removed while the lock is still held, then released.
    QFile::remove(m_file);
    m_lock.reset();
}

QList<TConnessioneDB> PresenzeSQLite(const QString& fileDatabase)
{
    // Ordered by time, oldest first; a multimap, so two programs that started at the same moment
    // are both kept.
    std::multimap<QDateTime, TConnessioneDB> elenco;
    const QDir cartella(CartellaPresenzeSQLite(fileDatabase));
    for (const QFileInfo& fi : cartella.entryInfoList({QLatin1Char('*') + kEstensione}, QDir::Files)) {
        TLockFile prova(fi.absoluteFilePath());
        if (prova.Prova()) {
            // nobody holds it: its program is gone
            QFile::remove(fi.absoluteFilePath());
            continue;
        }
        QFile f(fi.absoluteFilePath());
        // A file that cannot be opened, for instance one removed since the listing, is left out of
        // the result.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        TConnessioneDB c;
        const QStringList righe = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (const QString& riga : righe) {
            const QString chiave = riga.section(QLatin1Char('='), 0, 0);
            // Takes everything after the first "=", so a value holding that sign stays whole:
            // "ProgramName=a=b" gives "a=b". The empty piece after the last line break matches no
            // key.
            const QString valore = riga.section(QLatin1Char('='), 1);
            if (chiave == QLatin1String("HostName"))
                c.HostName = valore;
            else if (chiave == QLatin1String("ProgramName"))
                c.ProgramName = valore;
            else if (chiave == QLatin1String("HostProcess"))
                c.HostProcess = valore;
            else if (chiave == QLatin1String("LoginName"))
                c.LoginName = valore;
        }
        // Some file systems keep no creation time, and the last modification then takes its place.
        elenco.emplace(fi.birthTime().isValid() ? fi.birthTime() : fi.lastModified(), c);
    }
    QList<TConnessioneDB> out;
    for (const auto& [quando, c] : elenco)
        out << c;
    return out;
}
