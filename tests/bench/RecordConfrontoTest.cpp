// bench_telematico770 sets the telematic writer beside two baselines: they must write the
// writer's own bytes, or the ratio compares different work. And the comparison the bench
// makes of each round's files finds where two files part.

#include "telematico770/RecordConfronto.h"

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "telematic/CreaTelematico.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QFile>

namespace {

class RecordConfrontoTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        // the program's own table of intermediaries, which the header is read from
        for (const QString& nome : {QStringLiteral("tel-fornitori-v12.res"), QStringLiteral("tel-fornitori-v12.msk")}) {
            QFile::remove(importa + nome);
            ASSERT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/../../data/") + nome, importa + nome));
        }
        ASSERT_TRUE(avvio(QStringLiteral("PROVA-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        AzzeraIntermediarioAttivo();
    }
    void TearDown() override
    {
        AzzeraIntermediarioAttivo();
        DefinizioniTest::TearDown();
    }

    static QByteArray leggi(const QString& nome)
    {
        QFile f(nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
DZ_DB_TEST_SUITE(RecordConfrontoTest);

void scrivi(const QString& nome, const QByteArray& dati)
{
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(dati), dati.size());
}

} // namespace

TEST_P(RecordConfrontoTest, BasiConIByteDelloScrittore)
{
    record770::TValori v;
    ASSERT_TRUE(record770::RegistraIntermediario(v));
    const QString scrittore = cartella.filePath(QStringLiteral("scrittore.tel"));
    const QString grezzi = cartella.filePath(QStringLiteral("grezzi.tel"));
    const QString memoria = cartella.filePath(QStringLiteral("memoria.tel"));
    // fewer declarants than a module holds; three modules, the last one short
    for (const int record : {7, 2500}) {
        SCOPED_TRACE(record);
        v.Record = record;
        ASSERT_TRUE(record770::ConScrittore(scrittore, v)) << messaggi().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(record770::Grezzi(grezzi, v));
        ASSERT_TRUE(record770::InMemoria(memoria, v));
        EXPECT_EQ(record770::Differenza(scrittore, grezzi), QString());
        EXPECT_EQ(record770::Differenza(scrittore, memoria), QString());

        // the work is the whole supply: header from the intermediary, each record D with its
        // module in both places, declarants in order, trailer
        const QByteArray file = leggi(scrittore);
        ASSERT_EQ(file.size(), qsizetype(record + 2) * LUNGHEZZA_RECORD_TELEMATICO);
        EXPECT_EQ(file.mid(0, 1), "A");
        EXPECT_EQ(file.mid(15, 5), v.Sigla.toLatin1());
        EXPECT_EQ(file.mid(22, 16), v.Intermediario.toLatin1());
        QByteArray precedente;
        for (int r = 1; r <= record; ++r) {
            const QByteArray d = file.mid(qsizetype(r) * LUNGHEZZA_RECORD_TELEMATICO, LUNGHEZZA_RECORD_TELEMATICO);
            ASSERT_EQ(d.at(0), 'D') << r;
            EXPECT_EQ(d.mid(17, 8).toInt(), d.mid(25, 3).toInt()) << r;
            EXPECT_LE(precedente, d.mid(1, 27)) << r;
            precedente = d.mid(1, 27);
        }
        EXPECT_EQ(file.at(file.size() - LUNGHEZZA_RECORD_TELEMATICO), 'Z');
    }
}

TEST(RecordConfronto, DifferenzaDoveIFileSiSeparano)
{
    QTemporaryDir cartella;
    const QString a = cartella.filePath(QStringLiteral("a.tel")), b = cartella.filePath(QStringLiteral("b.tel"));
    QByteArray dati(3 * LUNGHEZZA_RECORD_TELEMATICO, ' ');
    dati[LUNGHEZZA_RECORD_TELEMATICO] = 'D';
    scrivi(a, dati);
    scrivi(b, dati);
    EXPECT_EQ(record770::Differenza(a, b), QString());

    dati[LUNGHEZZA_RECORD_TELEMATICO + 26] = '7';
    scrivi(b, dati);
    EXPECT_EQ(record770::Differenza(a, b), QStringLiteral("record 2 (D), posizione 27: \"        \" contro \"7       \""));

    scrivi(b, dati.left(2 * LUNGHEZZA_RECORD_TELEMATICO).replace(LUNGHEZZA_RECORD_TELEMATICO + 26, 1, " "));
    EXPECT_EQ(record770::Differenza(a, b), QStringLiteral("lunghezze diverse: 5700 e 3800 byte"));
    EXPECT_EQ(record770::Differenza(a, cartella.filePath(QStringLiteral("manca.tel"))),
              cartella.filePath(QStringLiteral("manca.tel")) + QStringLiteral(" non aperto"));
}
