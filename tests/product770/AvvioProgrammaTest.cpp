// The program on an empty database: start-up stores the shipped definition files,
// creates the system and declaration tables and reaches the main window.

#include "frame/AvvioTest.h"

#include "database/engine/LibDB.h"
#include "platform/IniFile.h"
#include "product770/Prg770.h"

#include <QDir>
#include <QFile>

using namespace avvio;

namespace {

// The start installs the product's commands: the next test finds none.
class AvvioProgramma : public AvvioTest {
protected:
    // Runs even when an assertion stops the test half way, so the commands are cleared in that
    // case too.
    void TearDown() override
    {
        ResetComandiPrg();
        AvvioTest::TearDown();
    }
};

} // namespace

TEST_F(AvvioProgramma, EmptyDatabaseReachesTheMainWindowWithTheShippedTables)
{
    const QString importa = app + QStringLiteral("ImportaDati/");
    ASSERT_TRUE(QDir().mkpath(importa));
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    // The files are copied because the start takes them out of ImportaDati: after the run the test
    // expects none of the three kinds left there, while data/ must stay whole.
    for (const QString& n :
         dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.inf"), QStringLiteral("*.msk")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n));

    bool finestra = false;
    // Wraps the product's own handler. The product handles each message first, so at MSG_RUN_PRG
    // the main window is looked for only after the product's handler has returned.
    const THandleEventCallBack prodotto = [&](unsigned msg, int w, int l, THandleEventParams& p) {
        const int r = PrgHandleEvent(msg, w, l, p);
        if (msg == MSG_RUN_PRG && FinestraPrincipale) {
            finestra = true;
            // The zero timer closes the window from the event loop and not from inside the message
            // being handled. The close lets the run end without a user.
            QTimer::singleShot(0, FinestraPrincipale->Widget(), [] { FinestraPrincipale->Widget()->close(); });
        }
        return r;
    };
    // Laid out as main() receives it: one argument, then a null pointer that the count of 1 leaves
    // out.
    std::vector<char*> argv{const_cast<char*>("dazaderuvuved770"), nullptr};
    ASSERT_EQ(RunFramework(prodotto, 1, argv.data()), 0) << Messaggi().join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(finestra);
    EXPECT_EQ(QDir(importa).entryList({QStringLiteral("*.res"), QStringLiteral("*.inf"), QStringLiteral("*.msk")},
                                      QDir::Files),
              QStringList());

    // The test opens its own connection after the run, so the tables are looked for in the stored
    // database and not in what the program remembers.
    TUniDB db;
    ASSERT_TRUE(db.ConnettiServer(QStringLiteral("sqlite:") + app + QStringLiteral("Dati"), QString(), QString(), QString()));
    ASSERT_TRUE(db.ConnettiDatabase(QStringLiteral("Rivoroz")));
    for (const char* t : {"tbl_file_inf", "tbl_file_res", "tbl_file_msk", "tbl_file_gen", "tbl_impostazioni_2025",
                          "tbl_app_version", "tbl_info_pc", "tbl_elencoimm", "au_2025", "au_2025_altro", "tbl_trace"})
        EXPECT_TRUE(db.EsisteTabella(QString::fromLatin1(t), false)) << t;
    // every table the shipped ".res" files name
    for (const QString& n : dati.entryList({QStringLiteral("*.res")}, QDir::Files)) {
        const QString tabella = IniFile(dati.filePath(n)).readString(QStringLiteral("globale"), QStringLiteral("FileDBF")).toLower();
        EXPECT_TRUE(db.EsisteTabella(tabella, false)) << n.toStdString() << " " << tabella.toStdString();
    }
}
