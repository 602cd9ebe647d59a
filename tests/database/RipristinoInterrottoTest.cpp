// What a restore or a backup killed midway leaves, made here directly, and the next
// start finding it: the database under its own name again (never an empty archive
// made in its place), the copies of no use gone, the operator told.

#include "database/DbFixture.h"
#include "database/engine/LibDbAvvio.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

class RipristinoInterrotto : public DbTest {
protected:
    void SetUp() override
    {
        ResetFrameHooks();
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        // the backup folder of the test's own
        PrgConf.Dirs.App = cartella.path() + QStringLiteral("/app/");
        UniDB = db.get();
        InstallaConnessioneDatabase();
        archivio = nomeDb + QStringLiteral("_arc");
    }
    void TearDown() override
    {
        if (db && postgres()) {
            for (const QString& d : databaseDellArchivio())
                db->EliminaDatabase(d);
        }
        UniDB = nullptr;
        PrgConf.Dirs.App.clear();
        ResetFrameHooks();
        DbTest::TearDown();
    }

    // A database of the server holding one row that says which copy it is.
    void creaCopia(const QString& nome, const QString& contenuto)
    {
        ASSERT_TRUE(db->CreaDatabase(nome));
        TUniDB s;
        ASSERT_TRUE(s.ConnettiServer(server(), utente(), QString(), authentication()));
        ASSERT_TRUE(s.ConnettiDatabase(nome));
        esegui(s, QStringLiteral("create table copia (v varchar(20))"));
        esegui(s, TIstruzioneSQL(QStringLiteral("insert into copia (v) values (?)"), {contenuto}));
    }
    QString contenuto(const QString& nome)
    {
        TUniDB s;
        EXPECT_TRUE(s.ConnettiServer(server(), utente(), QString(), authentication()));
        if (!s.ConnettiDatabase(nome))
            return QString();
        return valore(s, QStringLiteral("select v from copia")).toString();
    }
    // The archive's name and every copy of it on the server, sorted.
    QStringList databaseDellArchivio()
    {
        QStringList out;
        TUniQuery* q = db->EseguiQuery(
            TIstruzioneSQL(QStringLiteral("select datname from pg_database where datname like ? order by datname"),
                           {archivio.left(40) + QStringLiteral("%")}),
            false, QString(), true);
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString();
        db->ChiudiDataSet(q);
        return out;
    }
    // Start-up's look for the database, as the frame asks it.
    bool avvio()
    {
        ui->shown.clear();
        return FrameHooks().EsisteDatabase(archivio);
    }
    QString detto()
    {
        QStringList t;
        for (const auto& m : ui->shown)
            t << m.text;
        return t.join(QLatin1Char('\n'));
    }

    QString archivio;
};
DZ_DB_TEST_SUITE(RipristinoInterrotto);

TEST_P(RipristinoInterrotto, IlDatabaseLasciatoSottoUnAltroNomeTornaAlSuo)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite puts the restored file in place with one rename";
    // named as a restore names them
    const QString old = archivio.left(40) + QStringLiteral("_dzold_");
    const QString rst = archivio.left(40) + QStringLiteral("_dzrst_");
    struct Caso {
        const char* descrizione;
        std::vector<std::pair<QString, QString>> copie; // database, its content
        bool esito;
        QString contenuto;     // of the archive afterwards
        QStringList rimasti;   // the databases afterwards
        const char* messaggio; // what the operator reads
    };
    const std::vector<Caso> casi = {
        {"killed between the two renames: the restore is finished",
         {{old + "100", "vecchio"}, {rst + "100", "ripristinato"}}, true, "ripristinato", {archivio},
         "completato"},
        {"the old one alone under its other name: the swap is undone", {{old + "200", "vecchio"}}, true, "vecchio",
         {archivio}, "annullato"},
        {"pg_restore killed: its copy goes", {{archivio, "vecchio"}, {rst + "300", "parziale"}}, true, "vecchio",
         {archivio}, "eliminata la copia incompleta"},
        {"killed before the old one was dropped", {{archivio, "ripristinato"}, {old + "400", "vecchio"}}, true,
         "ripristinato", {archivio}, "eliminato il database sostituito"},
        {"both beside a database of that name: left to be looked at",
         {{archivio, "vuoto"}, {old + "500", "vecchio"}, {rst + "500", "ripristinato"}}, true, "vuoto",
         {archivio, old + "500", rst + "500"}, "vanno esaminate"},
        {"nothing left: nothing said", {{archivio, "vecchio"}}, true, "vecchio", {archivio}, ""},
        {"no database at all: start-up makes it", {}, false, "", {}, ""},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.descrizione);
        for (const QString& d : databaseDellArchivio())
            ASSERT_TRUE(db->EliminaDatabase(d));
        for (const auto& [nome, testo] : c.copie)
            creaCopia(nome, testo);
        EXPECT_EQ(avvio(), c.esito);
        EXPECT_EQ(databaseDellArchivio(), c.rimasti);
        if (c.esito) {
            EXPECT_EQ(contenuto(archivio), c.contenuto);
        }
        if (*c.messaggio) {
            EXPECT_TRUE(detto().contains(QString::fromUtf8(c.messaggio))) << detto().toStdString();
            EXPECT_TRUE(detto().startsWith(QStringLiteral("Operazioni interrotte trovate all'avvio:")));
        } else {
            EXPECT_EQ(detto(), QString());
        }
    }
}

TEST_P(RipristinoInterrotto, IFileProvvisoriDiUnBackupInterrottoVanno)
{
    const QString cartellaBackup = db->GetDirectoryBackup();
    ASSERT_FALSE(cartellaBackup.isEmpty());
    const QDateTime ore = QDateTime::currentDateTime().addSecs(-3600);
    const auto crea = [](const QString& f, const QDateTime& quando) {
        QFile x(f);
        ASSERT_TRUE(x.open(QIODevice::WriteOnly));
        x.write("mezzo backup");
        x.flush(); // a write at close would make the file new again
        ASSERT_TRUE(x.setFileTime(quando, QFileDevice::FileModificationTime));
    };
    const QString vecchio = cartellaBackup + QStringLiteral("backup_a_20250101.bak.dztmp");
    const QString giornale = vecchio + QStringLiteral("-journal");
    const QString inCorso = cartellaBackup + QStringLiteral("backup_b_20250101.bak.dztmp");
    const QString backup = cartellaBackup + QStringLiteral("backup_a_20250101.bak");
    crea(vecchio, ore);
    crea(giornale, ore);
    crea(backup, ore);
    // another workstation's backup being written now
    crea(inCorso, QDateTime::currentDateTime());
    QString restore;
    if (!postgres()) {
        // a restore killed while it copied the file aside
        restore = db->ParametriServer().Cartella + archivio + QStringLiteral(".db.dzrestore");
        crea(restore, ore);
    }
    avvio();
    EXPECT_FALSE(QFile::exists(vecchio));
    EXPECT_FALSE(QFile::exists(giornale));
    EXPECT_TRUE(QFile::exists(backup)) << "a whole backup stays";
    EXPECT_TRUE(QFile::exists(inCorso));
    EXPECT_TRUE(detto().contains(QStringLiteral("Backup interrotto prima della fine: eliminati i file provvisori ")))
        << detto().toStdString();
    EXPECT_TRUE(detto().contains(vecchio));
    if (!postgres()) {
        EXPECT_FALSE(QFile::exists(restore));
        EXPECT_TRUE(detto().contains(QStringLiteral("eliminata la copia incompleta ") + restore)) << detto().toStdString();
    }
    // found and said once
    avvio();
    EXPECT_EQ(detto(), QString());
}
