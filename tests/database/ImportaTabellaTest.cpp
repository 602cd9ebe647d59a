// A table import killed half-way, on both engines: the import runs in a process of its
// own, which the test kills with SIGKILL once half the file's rows are read, or once
// all are written but not yet committed; the table that already held rows is then
// exactly as it was. Nobody sees half of it meanwhile either.

#include "database/DbFixture.h"
#include "database/DbfScrittura.h"
#include "database/ImportaHelperAvvio.h"
#include "database/StampaQString.h"
#include "database/engine/UniConnection.h"
#include "database/schema/LibSchemaTabelle.h"

#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

const int RIGHE_TABELLA = 100;
const int RIGHE_FILE = 2000;

class ImportaTabellaUccisa : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        UniDB = db.get();
        CreaTabelleImporta(*db, RIGHE_TABELLA, [](int i) { return QStringLiteral("K%1").arg(i); });
        const QStringList colonne{"key1", "key2", "nome"};
        std::vector<QVariantList> righe;
        std::vector<std::pair<bool, QStringList>> dbf;
        for (int i = 1; i <= RIGHE_FILE; ++i) {
            righe.push_back({QStringLiteral("X%1").arg(i), 1, QStringLiteral("XML %1").arg(i)});
            dbf.push_back({false, {QStringLiteral("D%1").arg(i), "1", QStringLiteral("DBF %1").arg(i)}});
        }
        db->Connessione()->InserisciRighe("zz_fonte", colonne, righe);
        xml = cartella.path() + "/zz_fonte.xml";
        ASSERT_TRUE(TabellaToXML(QStringLiteral("zz_fonte"), xml, true));
        dbfFile = cartella.path() + "/FONTE.DBF";
        QFile f(dbfFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TabellaDbf({{"KEY1", 'C', 16, 0}, {"KEY2", 'N', 6, 0}, {"NOME", 'C', 30, 0}}, dbf));
    }
    void TearDown() override
    {
        UniDB = nullptr;
        DbTest::TearDown();
    }

    QStringList istantanea()
    {
        QStringList out;
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select key1, key2, nome from zz_importa order by key1"), false,
                                       QString(), true);
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString() + '|' + q->Fields(1).AsString() + '|' + q->Fields(2).AsString();
        db->ChiudiDataSet(q);
        return out;
    }

    // The import of the file in its own process; the first line it prints.
    std::unique_ptr<QProcess> importa(const QString& file, const QString& ferma, QByteArray& riga)
    {
        auto p = AvviaImportaHelper({server(), utente(), nomeDb, QStringLiteral("zz_importa"), file, ferma});
        riga = RigaImportaHelper(*p);
        return p;
    }

    QString xml;
    QString dbfFile;
};
DZ_DB_TEST_SUITE(ImportaTabellaUccisa);

TEST_P(ImportaTabellaUccisa, KilledHalfWayLeavesTheTableAsItWas)
{
    const QStringList prima = istantanea();
    ASSERT_EQ(prima.size(), RIGHE_TABELLA);
    // half the rows read; every row written, the commit still to come
    const std::pair<QString, QByteArray> fermate[] = {{QString::number(RIGHE_FILE / 2), "a metà"}, {"scritte", "scritte"}};
    for (const auto& [ferma, annuncio] : fermate)
        for (const QString& file : {xml, dbfFile}) {
            SCOPED_TRACE(file.toStdString() + " " + annuncio.toStdString());
            QByteArray riga;
            auto p = importa(file, ferma, riga);
            ASSERT_EQ(riga, annuncio) << p->readAllStandardError().toStdString();
            EXPECT_EQ(istantanea(), prima) << "another session sees none of the rows written so far";
            ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
            ASSERT_TRUE(p->waitForFinished(30000));
            EXPECT_EQ(istantanea(), prima);
        }

    // the same import left to end keeps every row
    for (const QString& file : {xml, dbfFile}) {
        QByteArray riga;
        auto p = importa(file, QStringLiteral("0"), riga);
        EXPECT_EQ(riga, QByteArray("finito ") + QByteArray::number(RIGHE_FILE)) << p->readAllStandardError().toStdString();
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    const QStringList dopo = istantanea();
    EXPECT_EQ(dopo.size(), RIGHE_TABELLA + 2 * RIGHE_FILE);
    EXPECT_TRUE(dopo.contains(QStringLiteral("D2000|1|DBF 2000")));
    EXPECT_TRUE(dopo.contains(QStringLiteral("X1000|1|XML 1000")));
    for (const QString& r : prima)
        EXPECT_TRUE(dopo.contains(r)) << r.toStdString();
}

} // namespace
