/*
 * Checks the municipality table twice over: as a CSV file parsed by CaricaFileComuni, and through
 * CercaComune, which asks whichever source is installed. The parsing tests pass their paths
 * directly, while the look-up test goes through global state, namely PrgConf.Dirs.ImportaDati and
 * the source set by SetSorgenteComuni, so it puts both back before it ends. Small files come from
 * Scrivi; the delivered table is read from DZ_DATA_DIR.
 */
#include "masks/TabComuni.h"

#include "StampaQString.h"
#include "frame/LibGlobals.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Returns the path once the file is complete: f is closed when it goes out of scope, so the caller
// can open it at once. WriteOnly truncates, so repeated calls in one folder reuse t.csv.
QString Scrivi(const QTemporaryDir& dir, const QByteArray& testo, const QString& nome = QStringLiteral("t.csv"))
{
    const QString percorso = dir.filePath(nome);
    QFile f(percorso);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testo);
    return percorso;
}
} // namespace

TEST(TabComuni, ShippedFileHoldsMunicipalitiesAndForeignStates)
{
    TElencoComuni elenco;
    QString errore;
    ASSERT_TRUE(CaricaFileComuni(QStringLiteral(DZ_DATA_DIR "/tbgen_cfdati15.csv"), elenco, errore))
        << errore.toStdString();
    EXPECT_GT(elenco.size(), 8000u);
    int esteri = 0;
    QString precedente;
    for (const TComuneCF& c : elenco) {
        ASSERT_TRUE(c.Key1.size() == 4 && c.Key1.at(0).isUpper()) << c.Key1.toStdString();
        // The null string sorts before any code, so the first row passes. Being strict, the
        // comparison also fails on a repeated code.
        EXPECT_LT(precedente, c.Key1); // one row per code, in code order
        precedente = c.Key1;
        EXPECT_FALSE(c.Comune.isEmpty());
        if (c.Prov == QLatin1String("EE")) {
            ++esteri;
            EXPECT_TRUE(c.Key1.startsWith(QLatin1Char('Z')));
        }
    }
    EXPECT_GT(esteri, 200);
    auto trova = [&](const char* codice) {
        for (const TComuneCF& c : elenco)
            if (c.Key1 == QLatin1String(codice))
                return c;
        // An unknown code gives an empty record, so the expectations below fail with a readable
        // difference.
        return TComuneCF();
    };
    const TComuneCF roma = trova("H501");
    EXPECT_EQ(roma.Comune, QStringLiteral("ROMA"));
    EXPECT_EQ(roma.Prov, QStringLiteral("RM"));
    EXPECT_EQ(roma.ZonePostal, QStringLiteral("X"));
    EXPECT_EQ(roma.CoCre, QStringLiteral("12"));
    EXPECT_EQ(trova("A001").Cap, QStringLiteral("35031"));
    EXPECT_EQ(trova("D704").Comune, QStringLiteral("FORLÌ"));
    EXPECT_EQ(trova("Z112").Comune, QStringLiteral("GERMANIA"));
    EXPECT_EQ(trova("Z135").Prov, QStringLiteral("EE")); // a former state keeps its code
    EXPECT_EQ(trova("M437").Comune, QStringLiteral("SETTEVILLE"));
}

TEST(TabComuni, MalformedFilesAreRefusedWithAReason)
{
    QTemporaryDir dir;
    TElencoComuni elenco;
    QString errore;
    EXPECT_FALSE(CaricaFileComuni(dir.filePath(QStringLiteral("manca.csv")), elenco, errore));
    EXPECT_TRUE(errore.startsWith(QStringLiteral("Impossibile leggere la tabella dei comuni: ")));
    EXPECT_FALSE(CaricaFileComuni(Scrivi(dir, "codice;nome\r\nH501;ROMA\r\n"), elenco, errore));
    EXPECT_TRUE(errore.contains(QStringLiteral("intestazione")));
    EXPECT_FALSE(CaricaFileComuni(Scrivi(dir, "key1;comune;prov;cap\r\nH501;ROMA;RM;00118\r\nF205;MILANO\r\n"),
                                  elenco, errore));
    EXPECT_TRUE(errore.contains(QStringLiteral("riga 3")));
    EXPECT_TRUE(elenco.empty());
    EXPECT_FALSE(CaricaFileComuni(Scrivi(dir, ""), elenco, errore));
    // Four columns are enough; LF line ends too.
    ASSERT_TRUE(CaricaFileComuni(Scrivi(dir, "key1;comune;prov;cap\nH501;ROMA;RM;00118\n"), elenco, errore));
    ASSERT_EQ(elenco.size(), 1u);
    EXPECT_EQ(elenco[0].Cap, QStringLiteral("00118"));
}

TEST(TabComuni, LookupsReadTheInstalledSource)
{
    QTemporaryDir dir;
    // The look-up finds the file by folder and fixed name, so the name given to Scrivi below
    // matters.
    PrgConf.Dirs.ImportaDati = dir.path();
    Scrivi(dir, "key1;comune;prov;cap;zonepostal;cocre\r\nF205;MILANO;MI;20121;X;03\r\nH501;ROMA;RM;00118;X;12\r\n",
           QStringLiteral("tbgen_cfdati15.csv"));
    ASSERT_TRUE(CercaComune(QStringLiteral("H501")).has_value());
    EXPECT_EQ(CercaComune(QStringLiteral("H501"))->Comune, QStringLiteral("ROMA"));
    // Codes are compared with their case, and a null code finds nothing.
    EXPECT_FALSE(CercaComune(QStringLiteral("h501")).has_value());
    EXPECT_FALSE(CercaComune(QString()).has_value());

    // Another source (the database table, later) takes over every look-up.
    SetSorgenteComuni([](TElencoComuni& elenco, QString&) {
        elenco.push_back({QStringLiteral("Z112"), QStringLiteral("GERMANIA"), QStringLiteral("EE"), {}, {}, {}});
        return true;
    });
    // H501 was found a moment ago; a look-up still answering from the first source's rows would
    // fail here.
    EXPECT_FALSE(CercaComune(QStringLiteral("H501")).has_value());
    EXPECT_EQ(CercaComune(QStringLiteral("Z112"))->Prov, QStringLiteral("EE"));
    ResetSorgenteComuni();
    EXPECT_TRUE(CercaComune(QStringLiteral("H501")).has_value());
    ResetFrameGlobals();
}
