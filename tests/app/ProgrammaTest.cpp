// The installed program as a process: it reaches its main window without a display
// and without touching the network, refuses a second copy for the same user without
// touching that copy's folders, is not blocked by a copy that crashed, and runs the
// batch export without a loop.

#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

const char* const RIGA_FINESTRA = "Finestra principale: Dazaderuvuved 770 - 2025";

class ProgrammaTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString programma;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Installed as tools/run installs it: <base>/Telvacor/Rivoroz/.
        const QString app = dir.path() + QStringLiteral("/base/Telvacor/Rivoroz/");
        ASSERT_TRUE(QDir().mkpath(app));
        programma = app + QStringLiteral("dazaderuvuved770");
        ASSERT_TRUE(QFile::copy(QStringLiteral(DZ_PROGRAMMA), programma));
        // The shipped files, which start-up loads from the import folder.
        ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("ImportaDati")));
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n : dati.entryList(QDir::Files)) {
            if (!n.startsWith(QLatin1String("README"))) {
                ASSERT_TRUE(QFile::copy(dati.filePath(n), app + QStringLiteral("ImportaDati/") + n));
            }
        }
        for (const char* c : {"/tmp", "/run"}) {
            ASSERT_TRUE(QDir().mkpath(dir.path() + QLatin1String(c)));
            QFile::setPermissions(dir.path() + QLatin1String(c),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString Temp() const
    {
        return dir.path() + QStringLiteral("/tmp/Telvacor-%1/QRT2025/").arg(::geteuid());
    }

    std::unique_ptr<QProcess> Avvia(const QStringList& parametri, int chiudiDopoMs)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), dir.path() + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/run"));
        env.remove(QStringLiteral("DZ_CHIUDI_DOPO_MS"));
        // Any address but loopback is refused and reported on the error output.
        env.insert(QStringLiteral("DZ_RETE_SOLO_LOOPBACK"), QStringLiteral("1"));
        if (chiudiDopoMs >= 0)
            env.insert(QStringLiteral("DZ_CHIUDI_DOPO_MS"), QString::number(chiudiDopoMs));
        p->setProcessEnvironment(env);
        p->start(programma, parametri);
        EXPECT_TRUE(p->waitForStarted(30000));
        return p;
    }

    // Reads the output until the line appears or the process ends.
    static bool AttendiRiga(QProcess& p, const char* riga, QByteArray& letto)
    {
        QDeadlineTimer limite(60000);
        while (!letto.contains(riga) && !limite.hasExpired()) {
            if (p.state() == QProcess::NotRunning) {
                letto += p.readAllStandardOutput();
                break;
            }
            p.waitForReadyRead(200);
            letto += p.readAllStandardOutput();
        }
        return letto.contains(riga);
    }

    static int Termina(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

} // namespace

TEST_F(ProgrammaTest, ReachesItsMainWindowWithoutADisplay)
{
    auto p = Avvia({}, 100);
    QByteArray uscita;
    EXPECT_TRUE(AttendiRiga(*p, RIGA_FINESTRA, uscita)) << uscita.toStdString();
    EXPECT_EQ(Termina(*p), 0);
    // An office that configured no server sees no network traffic at all.
    const QByteArray errori = p->readAllStandardError();
    EXPECT_FALSE(errori.contains("Richiesta di rete")) << errori.toStdString();
    const QString app = dir.path() + QStringLiteral("/base/Telvacor/Rivoroz/");
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("Configs/QRT")).isDir());
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("Configs/Impostazioni_2025.txt")).isFile());
    EXPECT_FALSE(QFileInfo::exists(Temp())); // removed at exit
}

TEST_F(ProgrammaTest, ADatabaseMadeAfterTheFirstStartGetsTheDefinitions)
{
    auto prima = Avvia({QStringLiteral("/NOSPLASH")}, 100);
    QByteArray uscita;
    ASSERT_TRUE(AttendiRiga(*prima, RIGA_FINESTRA, uscita)) << uscita.toStdString();
    ASSERT_EQ(Termina(*prima), 0);
    const QString app = dir.path() + QStringLiteral("/base/Telvacor/Rivoroz/");
    // the definitions left the import folder, kept for any later database
    EXPECT_FALSE(QDir(app + QStringLiteral("Definizioni")).entryList({QStringLiteral("*.inf")}, QDir::Files).isEmpty());

    // Another server whose database does not exist yet: start-up makes it and fills it.
    IniFile impostazioni(app + QStringLiteral("Configs/Impostazioni_2025.txt"));
    impostazioni.writeString(QStringLiteral("Database"), QStringLiteral("Server"),
                             QStringLiteral("sqlite:") + dir.path() + QStringLiteral("/altro"));
    ASSERT_TRUE(impostazioni.save());
    auto seconda = Avvia({QStringLiteral("/NOSPLASH")}, 100);
    QByteArray uscitaSeconda;
    EXPECT_TRUE(AttendiRiga(*seconda, RIGA_FINESTRA, uscitaSeconda))
        << uscitaSeconda.toStdString() << seconda->readAllStandardError().toStdString();
    EXPECT_EQ(Termina(*seconda), 0);
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/altro")).entryList(QDir::Files).isEmpty());
}

TEST_F(ProgrammaTest, SecondCopyStopsAndACrashedCopyBlocksNothing)
{
    auto prima = Avvia({}, 600000);
    QByteArray uscita;
    ASSERT_TRUE(AttendiRiga(*prima, RIGA_FINESTRA, uscita)) << uscita.toStdString();
    const QString lavoroPrima = Temp() + QString::number(prima->processId()) + QStringLiteral("/in-uso.txt");
    QFile lavoro(lavoroPrima);
    ASSERT_TRUE(lavoro.open(QIODevice::WriteOnly));
    lavoro.close();

    // the running copy comes forward and the second start ends, its work done
    auto seconda = Avvia({QStringLiteral("/NOSPLASH")}, 100);
    EXPECT_EQ(Termina(*seconda), 0);
    EXPECT_FALSE(seconda->readAllStandardOutput().contains(RIGA_FINESTRA));
    EXPECT_TRUE(seconda->readAllStandardError().contains("portata in primo piano"));
    // the batch export cannot run beside the window: it says so and fails
    auto esportazione = Avvia({QStringLiteral("/EXPOZR=true")}, -1);
    EXPECT_EQ(Termina(*esportazione), 1);
    const QByteArray errori = esportazione->readAllStandardError();
    EXPECT_TRUE(errori.contains("Esportazione non eseguita: il programma \xC3\xA8 gi\xC3\xA0 in esecuzione"))
        << errori.toStdString();
    QFile log(dir.path() + QStringLiteral("/base/Telvacor/Rivoroz/Configs/Log_QRT_2025.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Esportazione non eseguita"));
    EXPECT_TRUE(QFileInfo::exists(lavoroPrima));
    EXPECT_EQ(prima->state(), QProcess::Running);

    // The first copy dies without any chance of cleaning up.
    prima->kill();
    prima->waitForFinished(30000);
    auto terza = Avvia({}, 100);
    QByteArray uscitaTerza;
    EXPECT_TRUE(AttendiRiga(*terza, RIGA_FINESTRA, uscitaTerza)) << uscitaTerza.toStdString();
    EXPECT_EQ(Termina(*terza), 0);
}

TEST_F(ProgrammaTest, BatchExportRunsWithoutALoop)
{
    // No closing timer is asked for: without a message loop the run ends by itself. An
    // empty archive has nothing to export, which a script must not take for success.
    auto p = Avvia({QStringLiteral("/EXPOZR=true")}, -1);
    EXPECT_EQ(Termina(*p), 1);
    EXPECT_TRUE(p->readAllStandardError().contains("Esportazione non eseguita"));
    EXPECT_FALSE(p->readAllStandardOutput().contains(RIGA_FINESTRA));
}

TEST_F(ProgrammaTest, BatchExportWritesOnlyTheVerifiedDeclarations)
{
    auto prima = Avvia({QStringLiteral("/NOSPLASH")}, 100);
    QByteArray uscita;
    ASSERT_TRUE(AttendiRiga(*prima, RIGA_FINESTRA, uscita)) << uscita.toStdString();
    ASSERT_EQ(Termina(*prima), 0);
    const QString app = dir.path() + QStringLiteral("/base/Telvacor/Rivoroz/");
    const QFileInfoList archivi = QDir(app + QStringLiteral("Dati")).entryInfoList({QStringLiteral("*.db")}, QDir::Files);
    ASSERT_EQ(archivi.size(), 1);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("esportazione"));
        db.setDatabaseName(archivi.first().filePath());
        ASSERT_TRUE(db.open());
        const char* const righe[] = {
            "insert into tel_fornitori (key1, cognome, nome, tipo_utent) values ('BNCGNN60M12L219E', 'BIANCHI', 'GIOVANNI', '10')",
            "insert into au_2025 (key1, cogn_rag_s, nome) values ('RSSMRA80A01H501U', 'ROSSI', 'MARIO')",
            "insert into au_2025 (key1, cogn_rag_s, nome) values ('VRDLGU75C41F205E', 'VERDI', 'LUIGIA')",
            "insert into tbl_2025_fr (key1, key20) values ('RSSMRA80A01H501U', 'X')",
            "insert into tbl_2025_fr (key1, key20) values ('VRDLGU75C41F205E', '')",
            "insert into tbl_2025_sf (key1, key2, sf004014) values ('RSSMRA80A01H501U', 1, 120.5)"};
        for (const char* r : righe) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QString::fromLatin1(r))) << r << " " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("esportazione"));

    auto p = Avvia({QStringLiteral("/EXPOZR=true")}, -1);
    EXPECT_EQ(Termina(*p), 0) << p->readAllStandardError().toStdString();
    QFile f(app + QStringLiteral("Porting/770252025"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    ASSERT_EQ(file.size() % 1900, 0);
    QByteArray tipi;
    for (qsizetype i = 0; i < file.size(); i += 1900) {
        tipi += file[i];
        if (file[i] != 'A' && file[i] != 'Z') {
            EXPECT_EQ(file.mid(i + 1, 16), "RSSMRA80A01H501U");
        }
    }
    EXPECT_EQ(tipi, "ABEZ");
}
