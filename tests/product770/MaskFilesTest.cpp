// The section masks in data/ are what tools/mskgen makes of its layouts and the
// shipped definitions, and every section definition names its mask. The generator's
// own checks are held against small layouts that break them.

#include "GeneraMaschere.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Gives an empty array when the file cannot be opened. A missing mask therefore differs from the
// generated text and fails the comparison like an outdated one.
QByteArray Leggi(const QString& percorso)
{
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. Truncate matters for "t.lay", which is rewritten for
// each case: the end of a longer layout would otherwise remain after a shorter one.
void Scrivi(const QString& percorso, const QByteArray& testo)
{
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(testo);
}

} // namespace

TEST(MaskFiles, ShippedMasksAreTheGeneratorsOutput)
{
    const QStringList layout = FileLayout(QStringLiteral(DZ_LAYOUT_DIR));
    // With no layouts the loop would compare nothing and the test would pass.
    ASSERT_FALSE(layout.isEmpty());
    for (const QString& l : layout) {
        TMascheraGenerata m;
        try {
            m = GeneraMaschera(l, QStringLiteral(DZ_DATA_DIR));
        } catch (const EMascheraLayout& e) {
            ADD_FAILURE() << e.what();
            // A layout that is refused is recorded as a failure and skipped, so the remaining ones
            // are still compared in the same run.
            continue;
        }
        // The comparison is made inside EXPECT_TRUE so that a failure prints the short advice
        // below and not two whole masks.
        EXPECT_TRUE(Leggi(QStringLiteral(DZ_DATA_DIR "/") + m.NomeFile) == m.Testo)
            << "data/" << m.NomeFile.toStdString() << " is stale or missing: run "
            << "dz-mskgen tools/mskgen/layout data (layout " << QFileInfo(l).fileName().toStdString() << ")";
    }
}

// Reads the pairs of definition and mask names straight from the layouts, without running the
// generator, then holds each definition's FileMSK against them. A section definition that no
// layout names stops the test.
TEST(MaskFiles, EverySectionDefinitionNamesItsGeneratedMask)
{
    std::map<QString, QString> generate; // ".res" -> ".msk" of its layout
    for (const QString& l : FileLayout(QStringLiteral(DZ_LAYOUT_DIR))) {
        QString res, msk;
        for (const QString& riga : QString::fromUtf8(Leggi(l)).split(QLatin1Char('\n'))) {
            // Both keywords take four characters with their blank, hence mid(4): "res t.res" gives
            // "t.res". The trim also drops the carriage return that splitting on the line feed
            // leaves in a CR LF file.
            if (riga.startsWith(QLatin1String("res ")))
                res = riga.mid(4).trimmed();
            if (riga.startsWith(QLatin1String("msk ")))
                msk = riga.mid(4).trimmed();
        }
        generate[res] = msk;
    }
    IniFile inf;
    inf.loadFromBytes(Leggi(QStringLiteral(DZ_DATA_DIR "/qrt-2025.INF")));
    // Each section of the INF is a table id, and its FileRes names the definition file to open.
    for (const QString& id : inf.sections()) {
        const QString res = inf.readString(id, QStringLiteral("FileRes"));
        if (id == QLatin1String("202")) // the processed receipts: no mask
            continue;
        IniFile def;
        def.loadFromBytes(Leggi(QStringLiteral(DZ_DATA_DIR "/") + res));
        const auto it = generate.find(res);
        // Fatal, since the next check reads the iterator and must not do so at the end of the map.
        ASSERT_TRUE(it != generate.end()) << "no layout for " << res.toStdString() << " (table id " << id.toStdString()
                                          << ")";
        EXPECT_EQ(def.readString(QStringLiteral("globale"), QStringLiteral("FileMSK")), it->second) << res.toStdString();
    }
    // the intermediary's table, one of the program's own, has its generated mask too
    IniFile fornitori;
    fornitori.loadFromBytes(Leggi(QStringLiteral(DZ_DATA_DIR "/tel-fornitori-v12.res")));
    const auto it = generate.find(QStringLiteral("tel-fornitori-v12.res"));
    ASSERT_TRUE(it != generate.end()) << "no layout for the intermediary";
    EXPECT_EQ(fornitori.readString(QStringLiteral("globale"), QStringLiteral("FileMSK")), it->second);
}

// Feeds small layouts over one small definition to the generator and looks for a piece of each
// expected message, then compares one accepted mask byte for byte.
TEST(MaskFiles, TheGeneratorRefusesLayoutsTheBuilderWouldMisread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two columns cannot be placed, each for its own reason: key2 has an IdMask but TipoInput 0,
    // t001002 has a TipoInput but IdMask 0. Only t001001 and t002001 are left, and the first case
    // shows that placing these two is enough.
    Scrivi(dir.filePath(QStringLiteral("t.res")),
           "[globale]\r\nFileDBF=tbl_t\r\n\r\n[key1]\r\nPosizione=1\r\nTipoCampo=A\r\nLenCampo=20\r\nTipoInput=0\r\n"
           "IdMask=0\r\n\r\n[key2]\r\nPosizione=2\r\nTipoCampo=S\r\nTipoInput=0\r\nIdMask=15\r\n\r\n"
           "[t001001]\r\nPosizione=3\r\nTipoCampo=A\r\nLenCampo=16\r\nTipoInput=1\r\nIdMask=103\r\n\r\n"
           "[t001002]\r\nPosizione=4\r\nTipoCampo=N\r\nTipoInput=2\r\nIdMask=0\r\n\r\n"
           "[t002001]\r\nPosizione=5\r\nTipoCampo=N\r\nTipoInput=2\r\nIdMask=104\r\n");
    const QByteArray testa = "res t.res\nmsk t.msk\npage Dati\n";
    // Each body breaks one rule, except the first. The "@rows 1 2" case repeats a line that does
    // not use the row number, so t001001 comes out once for row 1 and again for row 2.
    const struct {
        const char* corpo;
        const char* errore; // empty: accepted
    } casi[] = {
        {"T1 | Codice {t001001}\n| Importo {t002001}\n", ""},
        {"| Importo {t002001} Codice {t001001}\n", "t001001 out of column order"},
        {"| Codice {t001001}\n", "not placed: t002001"},
        {"| Codice {t001001} {t001001} {t002001}\n", "placed twice"},
        {"| {t001001} {t001002} {t002001}\n", "t001002 has no field"},
        {"| {key2} {t001001} {t002001}\n", "key2 has no field"},
        {"| Codice: {t001001} {t002001}\n", "reserves"},
        {"| Rigo #5 {t001001} {t002001}\n", "reserves"},
        {"| {t001001} {t002001} {t009001}\n", "no column t009001"},
        {"@rows 1 2\n| {t001001}\n@end\n| {t002001}\n", "placed twice"},
        {"| Una didascalia davvero molto lunga che non entra nella pagina della maschera, nemmeno sulla pagina più larga {t001001} {t002001}\n",
         "pixels wide"},
    };
    for (const auto& c : casi) {
        const QString l = dir.filePath(QStringLiteral("t.lay"));
        Scrivi(l, testa + c.corpo);
        // Stays empty when the generator throws nothing, which is how an accepted layout is told
        // from a refused one.
        std::string errore;
        try {
            GeneraMaschera(l, dir.path());
        } catch (const EMascheraLayout& e) {
            errore = e.what();
        }
        // The accepted case needs its own comparison: searching for an empty text succeeds in any
        // message, so the search below would pass whatever the error was.
        if (*c.errore == 0)
            EXPECT_EQ(errore, "") << c.corpo;
        else
            EXPECT_NE(errore.find(c.errore), std::string::npos) << c.corpo << " gave: " << errore;
    }

    // What the builder reads: pages (also from repeated rows), colons, room after each
    // field, visible characters for the amount, cp1252 and CR LF.
    Scrivi(dir.filePath(QStringLiteral("t.lay")),
           "res t.res\nmsk t.msk\n@rows 1 1\npage Pagina {r}\n~Rigo T{r}~\nT{r} | Codice {t00{r}001} Importo {t002001}\n@end\n");
    // With "@rows 1 1" the row number r is 1 throughout: "Pagina {r}" becomes "Pagina 1" and
    // "t00{r}001" becomes the column t001001.
    const TMascheraGenerata m = GeneraMaschera(dir.filePath(QStringLiteral("t.lay")), dir.path());
    EXPECT_EQ(m.NomeFile, QStringLiteral("t.msk"));
    // The colons after the two captions are the generator's, as the layout has none. Section I104
    // takes its number from the IdMask of t002001; the text column t001001, with IdMask 103, gets
    // no such section.
    const QByteArray atteso = "[Pagina 1]\r\nTitolo=Pagina 1\r\n###\r\n~Rigo T1~\r\nT1" + QByteArray(9, ' ') + "Codice:"
                              + QByteArray(39, ' ') + "Importo:\r\n[I104]\r\nMaxViewChar=14\r\n";
    EXPECT_EQ(m.Testo.toStdString(), atteso.toStdString());
}
