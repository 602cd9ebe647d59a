// Two workstations on one database, on both engines: "anna" runs "Importa da XML"
// (replace) in a process of her own, stopped by the import at the step it has reached,
// while this workstation ("bruno") saves a declarant's section through the mask
// window. While her import reads and matches the file's rows it holds nothing of the
// database: the save goes through without waiting. While her rows are being written
// (SQLite keeps the whole file to one writer) a save that waits is told which
// operation of which workstation keeps the database, and goes through once she is done.

#include "StampaQString.h"

#include "MaskFormFixture.h"
#include "database/ImportaHelperAvvio.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskApi.h"

using namespace testmaschere;

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");
constexpr int ID_QA = 4;
constexpr int RIGHE_TABELLA = 300;
constexpr int RIGHE_FILE = 200;

QString chiave(int i)
{
    return QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

class ImportaTabellaPostazioni : public MaskFormFixture {
protected:
    void SetUp() override
    {
        MaskFormFixture::SetUp();
        if (HasFatalFailure())
            return;
        dichiaranti({{CF, QStringLiteral("ROSSI")}});
        // the table anna replaces rows of, and her file: the first keys of the table
        CreaTabelleImporta(*db, RIGHE_TABELLA, chiave);
        std::vector<QVariantList> righe;
        for (int i = 1; i <= RIGHE_FILE; ++i)
            righe.push_back({chiave(i), 1, QStringLiteral("DI ANNA %1").arg(i)});
        db->Connessione()->InserisciRighe("zz_fonte", {"key1", "key2", "nome"}, righe);
        xml = cartella.path() + QStringLiteral("/zz_fonte.xml");
        ASSERT_TRUE(TabellaToXML(QStringLiteral("zz_fonte"), xml, true));
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"bruno", "PC-BRUNO", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        messaggi();
    }
    void TearDown() override
    {
        if (anna && anna->state() != QProcess::NotRunning) {
            anna->kill();
            anna->waitForFinished(30000);
        }
        ResetLocks();
        MaskFormFixture::TearDown();
    }

    // Anna's import, stopped at the step named; true once she says she is there.
    bool annaFinoA(const char* passo)
    {
        anna = AvviaImportaHelper({server(), utente(), nomeDb, QStringLiteral("zz_importa"), xml, QString::fromLatin1(passo),
                                   QStringLiteral("sostituisci")});
        return RigaImportaHelper(*anna) == passo;
    }
    // Lets her go on; the rows her import kept, as she says when she is done.
    QByteArray annaFinisce()
    {
        anna->write("avanti\n");
        const QByteArray r = RigaImportaHelper(*anna);
        EXPECT_TRUE(anna->waitForFinished(30000));
        EXPECT_EQ(anna->exitCode(), 0) << anna->readAllStandardError().toStdString();
        return r;
    }

    // The section opened for the declarant, the text typed into its first field and
    // the save asked for; the window closed afterwards.
    void salvaSezione(const QString& testo, const std::function<void(TMaskForm&)>& dopo)
    {
        ui->dialogScripts.push_back(sullaMaschera(
            [&](TMaskForm& f) {
                scrivi(f, 101, testo);
                tasto(f, Qt::Key_F10);
                dopo(f);
            },
            [](TMaskForm& f) {
                if (f.isVisible()) {
                    f.close();
                    processa();
                }
            }));
        EXPECT_TRUE(CreateMaskForm(ID_QA, {}, QStringLiteral("25.1"),
                                   [](unsigned m, int, int, THandleEventParams&) {
                                       return m == MSG_ON_SAVE_DB_INIT_TRANSACTION ? 1 : 0;
                                   },
                                   {}, 0, true, false, false, QString(), false, 0));
    }
    QString sezione()
    {
        return valore(TIstruzioneSQL(QStringLiteral("select qa001001 from maschere_qa where key1 = ?"), {CF})).toString();
    }
    QString nome(const QString& key1)
    {
        return valore(TIstruzioneSQL(QStringLiteral("select nome from zz_importa where key1 = ?"), {key1})).toString();
    }

    QString xml;
    std::unique_ptr<QProcess> anna;
};
DZ_DB_TEST_SUITE(ImportaTabellaPostazioni);

TEST_P(ImportaTabellaPostazioni, ASectionSaveGoesThroughWhileAnotherWorkstationImportsOrIsToldWhoKeepsTheDatabase)
{
    // a save kept waiting gives up at once: she goes on only when told
    ui->retryGiveUpAfter = 1;
    // her rows read and matched: nothing of the database is hers
    ASSERT_TRUE(annaFinoA("preparate")) << anna->readAllStandardError().toStdString();
    salvaSezione(QStringLiteral("Mentre anna legge"), [](TMaskForm& f) { EXPECT_FALSE(f.QuadroModificato()); });
    EXPECT_EQ(ui->count("retry"), 0) << "the save did not wait";
    EXPECT_EQ(sezione(), QStringLiteral("MENTRE ANNA LEGGE"));
    EXPECT_EQ(nome(chiave(1)), QStringLiteral("PRIMA 1")) << "her rows are not there yet";
    // a row she matched taken away meanwhile: she matches her rows again when she writes
    esegui(TIstruzioneSQL(QStringLiteral("delete from zz_importa where key1 = ?"), {chiave(1)}));
    EXPECT_EQ(annaFinisce(), QByteArray("finito ") + QByteArray::number(RIGHE_FILE));
    EXPECT_EQ(nome(chiave(1)), QStringLiteral("DI ANNA 1"));
    EXPECT_EQ(nome(chiave(RIGHE_FILE + 1)), QStringLiteral("PRIMA %1").arg(RIGHE_FILE + 1));
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from zz_importa")).toInt(), RIGHE_TABELLA);

    // her rows being written: on SQLite the file is hers until she commits
    esegui(TIstruzioneSQL("update zz_importa set nome = 'PRIMA'"));
    ASSERT_TRUE(annaFinoA("scritte")) << anna->readAllStandardError().toStdString();
    salvaSezione(QStringLiteral("Mentre anna scrive"), [&](TMaskForm& f) {
        if (!postgres()) {
            EXPECT_TRUE(f.QuadroModificato()) << "given up waiting, not saved";
            const QString detto = messaggi().join(QLatin1Char('\n'));
            EXPECT_TRUE(detto.contains(QStringLiteral("Timeout della richiesta di blocco"))) << detto.toStdString();
            // she is done: the same save goes through
            EXPECT_EQ(annaFinisce(), QByteArray("finito ") + QByteArray::number(RIGHE_FILE));
            tasto(f, Qt::Key_F10);
        }
        EXPECT_FALSE(f.QuadroModificato());
    });
    if (postgres()) {
        EXPECT_EQ(ui->count("retry"), 0) << "PostgreSQL keeps only her table to her";
        EXPECT_EQ(annaFinisce(), QByteArray("finito ") + QByteArray::number(RIGHE_FILE));
    } else {
        ASSERT_EQ(ui->count("retry"), 1);
        EXPECT_EQ(ui->last("retry")->text,
                  QStringLiteral("Timeout della richiesta di blocco: Transazione in corso da un'altra applicazione\r\n"
                                 "Numero transazioni in corso: 0\r\n"
                                 "Database occupato da: Importazione tabella da xml (utente: anna, computer: PC-ANNA)"));
    }
    EXPECT_EQ(sezione(), QStringLiteral("MENTRE ANNA SCRIVE"));
    EXPECT_EQ(nome(chiave(1)), QStringLiteral("DI ANNA 1"));
    EXPECT_EQ(nome(chiave(RIGHE_FILE + 1)), QStringLiteral("PRIMA"));
    EXPECT_EQ(erroriMostrati(), postgres() ? 0 : 1) << "the save given up, on SQLite";
}
