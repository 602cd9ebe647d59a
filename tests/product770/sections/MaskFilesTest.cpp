// The section masks in data/ are what tools/mskgen makes of its layouts and the
// shipped definitions, and every section definition names its mask. The generator's
// own checks are held against small layouts that break them.

#include "GeneraMaschere.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// A file that cannot be opened reads as an empty array, just like an empty file, so callers test
// for emptiness or compare the bytes. It is opened without text mode, which keeps CR LF as stored.
QByteArray Leggi(const QString& percorso)
{
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion stops this helper and not the test that called it: after a failed open the caller
// runs on with the old content. Truncating matters because the generator test writes the same
// layout file again and again.
void Scrivi(const QString& percorso, const QByteArray& testo)
{
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(testo);
}

// A column of a table definition as the mask text places it.
struct TColonnaRes {
    QString Nome;
    QString Descrizione;
    // True when a ":" of the mask can stand for this column: it is not a key, and both its
    // TipoInput and its IdMask are other than 0.
    bool Piazzabile = false;
};

// Takes the first section as the table's own and reads the mask name from it; the sections after
// it become the columns, in file order. A definition without sections gives an empty name and no
// columns, and the caller then passes it over.
std::vector<TColonnaRes> LeggiColonne(const QString& percorsoRes, QString& fileMsk)
{
    IniFile ini;
    ini.loadFromBytes(Leggi(percorsoRes));
    const QStringList sezioni = ini.sections();
    fileMsk = sezioni.isEmpty() ? QString() : ini.readString(sezioni.first(), QStringLiteral("FileMSK"));
    std::vector<TColonnaRes> r;
    for (int i = 1; i < sezioni.size(); ++i) {
        const QString& s = sezioni[i];
        // The keys are ruled out by name, whatever their TipoInput and IdMask say, since counting
        // one as a field would shift each later colon by one column.
        const bool chiave = s.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0
                            || s.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0;
        r.push_back({s, ini.readString(s, QStringLiteral("Descrizione")),
                     !chiave && ini.readInteger(s, QStringLiteral("TipoInput"), 0) != 0
                         && ini.readInteger(s, QStringLiteral("IdMask"), 0) != 0});
    }
    return r;
}

// The words of a caption or a description that carry its meaning: short joining
// words and dots dropped, section letters ("DI", "SF") kept.
QSet<QString> Parole(const QString& testo)
{
    // Held in lower case, as the lookup below lowers the word first. Forms such as "dell", "l" and
    // "d" are here because the apostrophe splits words: "dell'addizionale" gives "dell" and
    // "addizionale".
    static const QSet<QString> vuote = {"di", "del", "della", "dei", "degli", "delle", "dell", "e", "ed", "o",
                                        "il", "la", "lo", "le", "i", "gli", "a", "al", "da", "per", "in", "su",
                                        "con", "l", "d", "un", "una", "col", "nel", "nella"};
    static const QRegularExpression parola(QStringLiteral("[\\p{L}0-9]+"));
    QSet<QString> r;
    // Dots go before the split, so that "C.A.F." becomes the one word "CAF" and not three single
    // letters, which would be dropped.
    auto it = parola.globalMatch(QString(testo).remove(QLatin1Char('.')));
    while (it.hasNext()) {
        const QString p = it.next().captured();
        // Upper case is what tells the section "DI" from the joining word "di". A number also
        // equals its own upper case, hence the test on the first character.
        const bool sigla = p.size() >= 2 && p == p.toUpper() && !p.at(0).isDigit();
        // Single characters are dropped, digits included, while a number such as "13" stays. Words
        // are stored in lower case, so "Mese" and "mese" meet in the comparison.
        if (sigla || (p.size() > 1 && !vuote.contains(p.toLower())))
            r.insert(p.toLower());
    }
    return r;
}

// Empty when the caption a field sits after fits its column's description; else why not.
// A description "SF4 col. 13 - Causale" wants the row's cell "SF4" and the column
// number 13 at either end of the caption; any other description shares its words
// with the caption (one side's words all in the other's).
QString DidascaliaErrata(const QString& didascalia, const QString& cella, const QString& descrizione)
{
    // Bound to the start of the description: "SF4 col. 13 - Causale" gives the row "SF4", while
    // "Quadro DI compilato" gives none.
    static const QRegularExpression rigo(QStringLiteral("^([A-Z]{2}\\d+)\\b"));
    static const QRegularExpression colonna(QStringLiteral("col\\.\\s*(\\d+)"));
    static const QRegularExpression numeroIniziale(QStringLiteral("^(\\d+)(\\s+|$)"));
    static const QRegularExpression numeroFinale(QStringLiteral("(^|\\s)(\\d+)$"));
    // The marks "~" are not part of the wording; left in, one would also hide a number at the
    // start of the caption from the patterns above.
    QString c = QString(didascalia).remove(QLatin1Char('~')).trimmed();
    // The first caption of a row still has the cell in front. "SF4      13 Causale" must become
    // "13 Causale" before a leading number can be found.
    if (!cella.isEmpty() && c.startsWith(cella))
        c = c.mid(cella.size()).trimmed();
    // A pattern that does not match captures an empty string, so an empty row or number below
    // means that the description names none.
    const QString r = rigo.match(descrizione).captured(1);
    const QString n = colonna.match(descrizione).captured(1);
    // Checked before the numbers, because the same column number comes back in other rows: "13
    // Causale" in row SF5 is wrong for "SF4 col. 13 - Causale" although 13 agrees.
    if (!r.isEmpty() && !cella.isEmpty() && r != cella)
        return QStringLiteral("row ") + cella + QStringLiteral(" for a column of row ") + r;
    const QRegularExpressionMatch inizio = numeroIniziale.match(c);
    const QRegularExpressionMatch fine = numeroFinale.match(c);
    // When both sides carry a number it decides alone and the words are not compared. "SS2
    // Quadro SF 1" fits "SS2 col. 1 - Totale SF" by its final 1. A caption without a number goes
    // on to the comparison of words.
    if (!n.isEmpty() && (inizio.hasMatch() || fine.hasMatch())) {
        if (inizio.captured(1) == n || fine.captured(2) == n)
            return QString();
        return QStringLiteral("column number of another column");
    }
    // Reached with a leading number only when the description has no column number. "1 Periodo,
    // mese" becomes "Periodo, mese", which holds the single word left of "ST39 - Mese".
    if (inizio.hasMatch())
        c = c.mid(inizio.capturedLength());
    QString d = QString(descrizione).remove(rigo).remove(colonna);
    const QSet<QString> pc = Parole(c), pd = Parole(d);
    // This has to come before the comparison: an empty set is contained in every set, so a missing
    // caption would otherwise fit any description.
    if (pc.isEmpty())
        return QStringLiteral("no caption");
    // Either side may be the longer one: "DI" fits "Quadro DI compilato", and "Periodo, mese" fits
    // "Mese". One word in common is not enough when each side also has words of its own.
    if (pc.contains(pd) || pd.contains(pc))
        return QString();
    return QStringLiteral("caption of another meaning");
}

} // namespace

// Each ":" of a mask's rows places the next column with a field, in column order: the
// caption before it must be the one that column means, or the operator types into the
// wrong column. Read here from the shipped texts, for every ".res" that names a mask.
TEST(MaskFiles, EachFieldSitsAfterTheCaptionOfItsColumn)
{
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    int controllate = 0;
    for (const QString& res : dati.entryList({QStringLiteral("*.res")}, QDir::Files, QDir::Name)) {
        QString msk;
        const std::vector<TColonnaRes> colonne = LeggiColonne(dati.filePath(res), msk);
        if (msk.isEmpty())
            continue;
        const QByteArray testo = Leggi(dati.filePath(msk));
        ASSERT_FALSE(testo.isEmpty()) << msk.toStdString();
        const QStringList righe = Cp1252::decode(testo).split(QRegularExpression(QStringLiteral("\\r?\\n")));
        static const QRegularExpression cellaRigo(QStringLiteral("^([A-Z]{2}\\d+)\\s"));
        // Counts through the whole mask and is not reset at a new page, since the columns run on
        // from page to page. It is raised before use, so entry 0, the section right after the
        // table's own, is passed over without being tested.
        size_t contatore = 0;
        bool inPagina = false, dopoTesta = false;
        QString cella;
        for (const QString& riga : righe) {
            // Any line starting with "[" opens a new block. Only the "[Pagina" blocks hold rows;
            // in one like "[I104]", which carries properties of a field, a colon must not be
            // counted.
            if (riga.startsWith(QLatin1Char('['))) {
                inPagina = riga.startsWith(QLatin1String("[Pagina"), Qt::CaseInsensitive);
                dopoTesta = false;
                cella.clear();
                continue;
            }
            if (!inPagina)
                continue;
            // The lines of a page up to "###" are its heading, such as "Titolo=Pagina 1"; a colon
            // in them places nothing.
            if (!dopoTesta) {
                dopoTesta = riga.trimmed() == QLatin1String("###");
                continue;
            }
            // A line without a cell of its own keeps the one above, so a row may run over several
            // lines. A line starting with "~" ends that row, and the captions after it belong to
            // no cell.
            if (const QRegularExpressionMatch m = cellaRigo.match(riga); m.hasMatch())
                cella = m.captured(1);
            else if (riga.trimmed().startsWith(QLatin1Char('~')))
                cella.clear();
            // Start of the current caption: the beginning of the line, or just after the previous
            // ":" or "#" field. In "Codice:   Importo:" the second caption is therefore "Importo"
            // alone.
            qsizetype inizio = 0;
            for (qsizetype i = 0; i < riga.size(); ++i) {
                if (riga[i] == QLatin1Char('#')) { // a field of the mask alone, no column
                    qsizetype j = i + 1;
                    while (j < riga.size() && riga[j].isDigit())
                        ++j;
                    inizio = j;
                    // One less than the next character to read, because the loop adds one.
                    i = j - 1;
                    continue;
                }
                if (riga[i] != QLatin1Char(':'))
                    continue;
                const QString didascalia = riga.mid(inizio, i - inizio);
                inizio = i + 1;
                // Steps to the next column that has a field. With key1, key2, t001001, t001002
                // (IdMask 0) and t002001, the first colon lands on entry 2 and the second on entry
                // 4. The test on the size comes first, so the vector is not read past its end.
                do
                    ++contatore;
                while (contatore < colonne.size() && !colonne[contatore].Piazzabile);
                if (contatore >= colonne.size()) {
                    ADD_FAILURE() << msk.toStdString() << ": \"" << riga.toStdString()
                                  << "\": a colon with no column left to place";
                    continue;
                }
                const TColonnaRes& c = colonne[contatore];
                // the surtax rates: computed, and kept hidden by the "Altri dati" handler
                if (didascalia.trimmed().isEmpty()
                    && (c.Nome == QLatin1String("perc3112") || c.Nome == QLatin1String("perc0101ac")))
                    continue;
                const QString errore = DidascaliaErrata(didascalia, cella, c.Descrizione);
                EXPECT_TRUE(errore.isEmpty())
                    << msk.toStdString() << ": column " << c.Nome.toStdString() << " (\""
                    << c.Descrizione.toStdString() << "\") after \"" << didascalia.trimmed().toStdString()
                    << "\": " << errore.toStdString();
                ++controllate;
            }
        }
    }
    // Without this the test would pass with nothing compared, for instance if no definition were
    // found in the data directory.
    EXPECT_GT(controllate, 0);
}

// The rule itself on captions that fit and captions that do not.
TEST(MaskFiles, TheCaptionRuleTellsAFieldUnderAnotherColumnsCaption)
{
    const struct {
        const char* didascalia;
        const char* cella;
        const char* descrizione;
        bool giusta;
    } casi[] = {
        {"Cognome o denominazione", "", "Cognome o denominazione", true},
        {"Data apertura fallimento", "", "Data di apertura del fallimento", true},
        {"Codice fiscale del C.A.F.", "", "Codice fiscale del CAF", true},
        {"DI", "", "Quadro DI compilato", true},
        {"SF4      13 Causale", "SF4", "SF4 col. 13 - Causale", true},
        {"SS2      Quadro SF 1", "SS2", "SS2 col. 1 - Totale SF", true},
        {"ST39    1 Periodo, mese", "ST39", "ST39 - Mese", true},
        {"~Persona fisica", "", "CAP di residenza", false},
        {"CAP", "", "Comune di residenza", false},
        {"14 Ammontare lordo corrisposto", "SF4", "SF4 col. 15 - Parte non soggetta a ritenuta", false},
        {"13 Causale", "SF5", "SF4 col. 13 - Causale", false},
        {"", "", "Aliquota dell'addizionale comunale (saldo)", false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(DidascaliaErrata(QString::fromUtf8(c.didascalia), QString::fromUtf8(c.cella),
                                   QString::fromUtf8(c.descrizione))
                      .isEmpty(),
                  c.giusta)
            << c.didascalia << " / " << c.descrizione;
}

TEST(MaskFiles, ShippedMasksAreTheGeneratorsOutput)
{
    const QStringList layout = FileLayout(QStringLiteral(DZ_LAYOUT_DIR));
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(layout.isEmpty());
    for (const QString& l : layout) {
        TMascheraGenerata m;
        // A refused layout is reported with its own message and the loop goes on, so one run shows
        // the state of all the others too.
        try {
            m = GeneraMaschera(l, QStringLiteral(DZ_DATA_DIR));
        } catch (const EMascheraLayout& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // Compared byte for byte, line ends and encoding included. A missing file reads as empty
        // and so differs from any text generated. With the plain == a failure prints the message
        // and not both texts.
        EXPECT_TRUE(Leggi(QStringLiteral(DZ_DATA_DIR "/") + m.NomeFile) == m.Testo)
            << "data/" << m.NomeFile.toStdString() << " is stale or missing: run "
            << "dz-mskgen tools/mskgen/layout data (layout " << QFileInfo(l).fileName().toStdString() << ")";
    }
}

TEST(MaskFiles, EverySectionDefinitionNamesItsGeneratedMask)
{
    std::map<QString, QString> generate; // ".res" -> ".msk" of its layout
    for (const QString& l : FileLayout(QStringLiteral(DZ_LAYOUT_DIR))) {
        QString res, msk;
        // Only the two heading lines are read here, without the generator, so a layout that the
        // generator refuses still counts as present.
        for (const QString& riga : QString::fromUtf8(Leggi(l)).split(QLatin1Char('\n'))) {
            if (riga.startsWith(QLatin1String("res ")))
                res = riga.mid(4).trimmed();
            if (riga.startsWith(QLatin1String("msk ")))
                msk = riga.mid(4).trimmed();
        }
        generate[res] = msk;
    }
    IniFile inf;
    inf.loadFromBytes(Leggi(QStringLiteral(DZ_DATA_DIR "/qrt-2025.INF")));
    for (const QString& id : inf.sections()) {
        const QString res = inf.readString(id, QStringLiteral("FileRes"));
        if (id == QLatin1String("202")) // the processed receipts: no mask
            continue;
        IniFile def;
        def.loadFromBytes(Leggi(QStringLiteral(DZ_DATA_DIR "/") + res));
        const auto it = generate.find(res);
        // Stops the test at the first definition without a layout; the iterator could not be
        // followed in the next check.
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

TEST(MaskFiles, TheGeneratorRefusesLayoutsTheBuilderWouldMisread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Five columns, of which only t001001 and t002001 can be placed: the keys have TipoInput 0,
    // key2 even with an IdMask of 15, and t001002 has an IdMask of 0. The cases below lean on
    // exactly these differences.
    Scrivi(dir.filePath(QStringLiteral("t.res")),
           "[globale]\r\nFileDBF=tbl_t\r\n\r\n[key1]\r\nPosizione=1\r\nTipoCampo=A\r\nLenCampo=20\r\nTipoInput=0\r\n"
           "IdMask=0\r\n\r\n[key2]\r\nPosizione=2\r\nTipoCampo=S\r\nTipoInput=0\r\nIdMask=15\r\n\r\n"
           "[t001001]\r\nPosizione=3\r\nTipoCampo=A\r\nLenCampo=16\r\nTipoInput=1\r\nIdMask=103\r\n\r\n"
           "[t001002]\r\nPosizione=4\r\nTipoCampo=N\r\nTipoInput=2\r\nIdMask=0\r\n\r\n"
           "[t002001]\r\nPosizione=5\r\nTipoCampo=N\r\nTipoInput=2\r\nIdMask=104\r\n");
    const QByteArray testa = "res t.res\nmsk t.msk\npage Dati\n";
    const struct {
        const char* corpo;
        // Part of the message expected, so the wording around it may change without touching the
        // case.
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
        // Stays empty when no exception comes, which is how an accepted layout is told from a
        // refused one.
        std::string errore;
        try {
            GeneraMaschera(l, dir.path());
        } catch (const EMascheraLayout& e) {
            errore = e.what();
        }
        if (*c.errore == 0)
            EXPECT_EQ(errore, "") << c.corpo;
        else
            EXPECT_NE(errore.find(c.errore), std::string::npos) << c.corpo << " gave: " << errore;
    }

    // What the builder reads: pages (also from repeated rows), colons, room after each
    // field, visible characters for the amount, cp1252 and CR LF.
    Scrivi(dir.filePath(QStringLiteral("t.lay")),
           "res t.res\nmsk t.msk\n@rows 1 1\npage Pagina {r}\n~Rigo T{r}~\nT{r} | Codice {t00{r}001} Importo {t002001}\n@end\n");
    // One repeated row with r = 1: "T{r}" becomes T1 and "t00{r}001" becomes t001001, and the page
    // line inside the repetition is filled in as well.
    const TMascheraGenerata m = GeneraMaschera(dir.filePath(QStringLiteral("t.lay")), dir.path());
    EXPECT_EQ(m.NomeFile, QStringLiteral("t.msk"));
    // The full text expected, spaces included: 9 between the cell and the first caption, 39 after
    // the first colon for its field. The amount t002001 has IdMask 104, which gives the block its
    // name.
    const QByteArray atteso = "[Pagina 1]\r\nTitolo=Pagina 1\r\n###\r\n~Rigo T1~\r\nT1" + QByteArray(9, ' ') + "Codice:"
                              + QByteArray(39, ' ') + "Importo:\r\n[I104]\r\nMaxViewChar=14\r\n";
    EXPECT_EQ(m.Testo.toStdString(), atteso.toStdString());
}
