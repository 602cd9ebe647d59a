#include "PortingSupport.h"

#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "platform/Cp1252.h"
#include "platform/ShellOpen.h"
#include "transfer/porting/LibFirebird.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <cstdlib>

namespace {

// cartella is filled only after a successful start, so the destructor, which runs when the process
// ends, stops nothing that was not started.
struct TServerProprio {
    QString cartella;
    QString server;
    QString errore;
    ~TServerProprio()
    {
        if (!cartella.isEmpty())
            QProcess::execute(QStringLiteral(DZ_SOURCE_DIR "/tools/fb-test-server"), {QStringLiteral("stop"), cartella});
    }
};

TServerProprio& serverProprio()
{
    static TServerProprio s;
    // Both strings are empty only before the first attempt. A failure is remembered in errore, so
    // later tests report it at once instead of waiting up to 60 seconds again.
    if (s.server.isEmpty() && s.errore.isEmpty()) {
        // Twelve digits of a fresh UUID keep test processes running side by side out of each
        // other's folder.
        const QString cartella = QDir::tempPath() + QStringLiteral("/dz-fb-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QProcess p;
        p.start(QStringLiteral(DZ_SOURCE_DIR "/tools/fb-test-server"), {QStringLiteral("start"), cartella});
        // The tool is expected to return while the server keeps running, and to print the port on
        // standard output.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            s.errore = QStringLiteral("il server Firebird di prova non parte: ") + QString::fromLocal8Bit(p.readAllStandardError());
        } else {
            s.cartella = cartella;
            s.server = QStringLiteral("127.0.0.1/") + QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        }
    }
    return s;
}

} // namespace

QString ServerFirebirdDiProva(QString& Errore)
{
    const QByteArray porta = qgetenv("DZ_FB_PORT");
    if (!porta.isEmpty()) {
        const QByteArray host = qgetenv("DZ_FB_HOST");
        return (host.isEmpty() ? QStringLiteral("127.0.0.1") : QString::fromLatin1(host)) + QLatin1Char('/') +
               QString::fromLatin1(porta);
    }
    TServerProprio& s = serverProprio();
    Errore = s.errore;
    return s.server;
}

// Works in two passes. Statements without values go through isql together with the creation, then
// those with values go through the driver. The first group therefore runs first, wherever it
// stands in the list.
bool CreaArchivioFirebird(const QString& Server, const QString& File, const QList<TIstruzioneFb>& Istruzioni,
                          QString& Errore)
{
    // Qt's driver cannot create a database: the server's own tool does
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    if (!isql.waitForStarted(10000)) {
        Errore = QStringLiteral("isql-fb non avviato");
        return false;
    }
    // the tables too: a table is not usable before its creation is committed
    QString script = QStringLiteral("create database '%1:%2' user 'SYSDBA' password '%3' default character set NONE;\n")
                         .arg(Server, File, QString::fromLatin1(TFirebird::PASSWORD));
    for (const TIstruzioneFb& i : Istruzioni)
        if (i.Valori.isEmpty())
            script += i.Testo + QStringLiteral(";\ncommit;\n");
    isql.write((script + QStringLiteral("exit;\n")).toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    const QString uscita = QString::fromLocal8Bit(isql.readAllStandardError() + isql.readAllStandardOutput());
    // The file is looked up on this process's own file system, so the server must write where the
    // test can see it.
    if (isql.exitCode() != 0 || !QFileInfo::exists(File)) {
        Errore = QStringLiteral("archivio non creato: ") + uscita;
        return false;
    }
    // A name of its own keeps this connection apart from Qt's default one and from other fixtures.
    const QString nome = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
        const int barra = Server.indexOf(QLatin1Char('/'));
        db.setHostName(Server.left(barra));
        db.setPort(Server.mid(barra + 1).toInt());
        db.setDatabaseName(File);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(QString::fromLatin1(TFirebird::PASSWORD));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open()) {
            Errore = db.lastError().text();
            ok = false;
        }
        for (const TIstruzioneFb& i : Istruzioni) {
            // Stops at the first failure, so Errore keeps its reason.
            if (!ok)
                break;
            if (i.Valori.isEmpty())
                continue;
            QSqlQuery q(db);
            q.prepare(i.Testo);
            for (const QVariant& v : i.Valori)
                q.addBindValue(v);
            if (!q.exec()) {
                Errore = i.Testo + QStringLiteral(": ") + q.lastError().text();
                ok = false;
            }
            // tables must be committed before rows go into them
            db.commit();
        }
        db.close();
    }
    // Called after the block because Qt wants no QSqlDatabase or QSqlQuery left on a connection
    // when it is removed.
    QSqlDatabase::removeDatabase(nome);
    return ok;
}

void PortingTest::SetUp()
{
    DbTest::SetUp();
    if (HasFatalFailure())
        return;
    // A borrowed pointer: db keeps the ownership.
    UniDB = db.get();
    app = cartella.path() + QStringLiteral("/App/");
    configs = cartella.path() + QStringLiteral("/Configs/");
    porting = cartella.path() + QStringLiteral("/Porting/");
    for (const QString& c : {app, configs, porting})
        QDir().mkpath(c);
    PrgConf.Dirs.App = app;
    PrgConf.Dirs.Configs.Configs = configs;
    PrgConf.Dirs.Porting = porting;
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    PrgConf.NomeFileLogEccezioni = cartella.path() + QStringLiteral("/ErrorLog_QRT_2025.txt");
    // Records the path instead of opening anything. The lambda holds this, so TearDown must remove
    // it before the fixture is destroyed.
    SetShellOpener([this](const QUrl& url) {
        aperti << url.toLocalFile();
        return true;
    });
}

// Google Test calls this even after a fatal failure in SetUp, so it must cope with globals that
// were not set. They are reset before the base class tears down the database.
void PortingTest::TearDown()
{
    SetShellOpener(nullptr);
    UniDB = nullptr;
    PrgConf.Dirs.App.clear();
    PrgConf.Dirs.Configs.Configs.clear();
    PrgConf.Dirs.Porting.clear();
    PrgConf.AppInfo.Sigla.clear();
    PrgConf.NomeFileLogEccezioni.clear();
    DbTest::TearDown();
}

void PortingTest::installaFinto(const QString& Nome)
{
    const QString destinazione = app + Nome;
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(destinazione);
    ASSERT_TRUE(QFile::copy(QStringLiteral(DZ_IMPORTATORE_FINTO), destinazione));
    QFile::setPermissions(destinazione, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void PortingTest::impostaFinto(const QString& Nome, const QString& Testo)
{
    QFile f(app + Nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Testo.toUtf8() + '\n');
}

// The log has one item per line and "--" closes a call: a name, "/RetDriveVKDProc" and "--" give
// one list of two strings. Empty lines are skipped, so an empty argument would shift the indexes
// after it. No log file means no calls.
QList<QStringList> PortingTest::chiamate() const
{
    QList<QStringList> r;
    QFile f(app + QStringLiteral("chiamate.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return r;
    QStringList corrente;
    for (const QByteArray& riga : f.readAll().split('\n')) {
        if (riga == "--") {
            r << corrente;
            corrente.clear();
        } else if (!riga.isEmpty()) {
            corrente << QString::fromUtf8(riga);
        }
    }
    return r;
}

QString PortingTest::preparaInstallazione()
{
    const QString drive = cartella.path() + QStringLiteral("/Condivisa/");
    QDir().mkpath(drive + QStringLiteral("Tazo-Std"));
    QFile f(drive + QStringLiteral("Tazo-Std/ServerConfig.ini"));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Instance]\r\n");
    f.close();
    installaFinto(QString::fromLatin1(PROGRAMMA_IMPORTAZIONE));
    // Opening for writing is enough to create it, so the library is an empty file that merely
    // exists.
    QFile lib(app + QString::fromLatin1(LIBRERIA_IMPORTAZIONE));
    EXPECT_TRUE(lib.open(QIODevice::WriteOnly));
    impostaFinto(QStringLiteral("drive.txt"), drive);
    return drive;
}

// letti remembers how far the list has been read, so a message is returned once and a second call
// gives what came after.
QStringList PortingTest::messaggi()
{
    QStringList r;
    for (; letti < ui->shown.size(); ++letti)
        r << ui->shown[letti].text;
    return r;
}

QStringList PortingTest::righeFile(const QString& Nome)
{
    QFile f(Nome);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray dati = f.readAll();
    QStringList r;
    // "A\r\n\r\nB\r\n" gives "A", "" and "B": the blank line still holds its carriage return and
    // is kept, while the empty piece after the last line feed is dropped.
    for (const QByteArray& riga : dati.split('\n'))
        if (!riga.isEmpty())
            r << Cp1252::decode(riga.endsWith('\r') ? riga.chopped(1) : riga);
    return r;
}
