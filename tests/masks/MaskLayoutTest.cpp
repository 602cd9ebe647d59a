/*
 * Checks how mask text becomes page layout, from parsing sections and counting pages to extending
 * rows, splitting them into styled segments and placing fields beside labels. No mask file is
 * needed: carica parses a string into a TMaskMemIni, which the reading functions then query. The
 * placement tests pass larghezzaFissa as the text measurer, so the expected pixels do not depend
 * on a font. They also hand one counter from call to call, so the order of calls inside such a
 * test matters, while the tests themselves share no state.
 */
#include "masks/LibMaskLayout.h"

#include "StampaQString.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Every character 6 pixels wide: the placement rules become plain arithmetic.
int larghezzaFissa(const QString& t)
{
    return int(t.size()) * 6;
}

TMaskMemIni carica(const QString& testo)
{
    TMaskMemIni m;
    m.Carica(testo);
    return m;
}

} // namespace

TEST(MaskLayout, ParserKeepsLayoutLinesAndTrimsKeyLines)
{
    // The repeated header differs only in case, so "ultima riga" must join the first section
    // rather than open a second one. The text before the first header must not create a section
    // either.
    const TMaskMemIni m = carica(QStringLiteral("prima della sezione\r\n"
                                                "[Pagina 1]\r\n"
                                                "  Titolo  =  Dati generali \r\n"
                                                "; commento\r\n"
                                                "\r\n"
                                                "###\r\n"
                                                "  Codice fiscale :        \r\n"
                                                "Importo = totale\r\n"
                                                "[pagina 1]\r\n"
                                                "ultima riga\r\n"));
    EXPECT_EQ(m.Sections(), QStringList{QStringLiteral("Pagina 1")});
    EXPECT_EQ(m.ReadString(QStringLiteral("PAGINA 1"), QStringLiteral("titolo")), QStringLiteral("Dati generali"));
    QStringList righe;
    ASSERT_TRUE(RigheLayoutPagina(m, 1, righe));
    // Layout lines keep their blanks; a line with "=" loses the blanks around it.
    EXPECT_EQ(righe, (QStringList{QStringLiteral("  Codice fiscale :        "), QStringLiteral("Importo=totale"),
                                  QStringLiteral("ultima riga")}));
}

TEST(MaskLayout, PagesCountUpToTheFirstMissingOne)
{
    // Page 3 is absent, so the count stops at 2 even though page 4 exists.
    const TMaskMemIni m = carica(QStringLiteral("[Pagina 1]\n###\n[Pagina 2]\n###\n[Pagina 4]\n###\n"));
    EXPECT_EQ(ContaPagine(m), 2);
    EXPECT_EQ(ContaPagine(carica(QString())), 0);
    QString sessanta;
    // One page more than the expected ceiling of 60, with no gap, so only the ceiling can stop the
    // count.
    for (int i = 1; i <= 61; ++i)
        sessanta += QStringLiteral("[Pagina %1]\n###\n").arg(i);
    EXPECT_EQ(ContaPagine(carica(sessanta)), 60);

    QStringList righe;
    // Without a "###" line the page has no layout part, and the call reports false instead of
    // treating "riga" as a layout line.
    EXPECT_FALSE(RigheLayoutPagina(carica(QStringLiteral("[Pagina 1]\nTitolo=X\nriga\n")), 1, righe));
}

TEST(MaskLayout, RowExtension)
{
    const struct {
        const char* riga;
        const char* attesa;
    } casi[] = {
        {"<>", "  "},
        {" ab", " ab   "},
        {"Totale", "Totale"},
        {"___", "______"},
        {"ab_", "ab____"},
        // one "~" pair: 1 + the one "~" after the first
        {"~A~_", "~A~_______"},
        {"$A$ ~B~_", "$A$ ~B~_" "__________"},
        {"x$A$_", "x$A$_" "_______"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(EstendiRiga(QString::fromUtf8(c.riga)), QString::fromUtf8(c.attesa)) << c.riga;
    // The separator check runs on the extended row: underscores alone still qualify after the
    // extension, but leading text rules the row out.
    EXPECT_TRUE(IsRigaSeparatore(EstendiRiga(QStringLiteral("_____"))));
    EXPECT_FALSE(IsRigaSeparatore(EstendiRiga(QStringLiteral("ab_"))));
}

TEST(MaskLayout, SegmentsAndTheirStyles)
{
    using S = TStileSegmento;
    EXPECT_EQ(DividiSegmenti(QStringLiteral("~Quadro SF~")), (QVector<TSegmento>{{QStringLiteral("Quadro SF"), S::Tilde}}));
    // A "$" pair before a "~" pair is plain text, dollars included.
    EXPECT_EQ(DividiSegmenti(QStringLiteral("a $b$ c ~d~ e")),
              (QVector<TSegmento>{{QStringLiteral("a $b$ c "), S::Normale},
                                  {QStringLiteral("d"), S::Tilde},
                                  {QStringLiteral(" e"), S::Normale}}));
    EXPECT_EQ(DividiSegmenti(QStringLiteral("Rigo $SF1$ :")),
              (QVector<TSegmento>{{QStringLiteral("Rigo "), S::Normale},
                                  {QStringLiteral("SF1"), S::Dollaro},
                                  {QStringLiteral(" :"), S::Normale}}));
    // An unclosed marker ends the row with an empty segment.
    EXPECT_EQ(DividiSegmenti(QStringLiteral("ab ~cd")),
              (QVector<TSegmento>{{QStringLiteral("ab "), S::Normale}, {QString(), S::Normale}}));
    // Eleven closed pairs in one row: the result stops at MAX_SEGMENTI_RIGA.
    EXPECT_EQ(DividiSegmenti(QStringLiteral("~1~~2~~3~~4~~5~~6~~7~~8~~9~~10~~11~")).size(), MAX_SEGMENTI_RIGA);

    // An empty text keeps the default passed in, whereas an explicit empty set "[]" overrides it
    // and clears the bold style.
    EXPECT_EQ(LeggiStileFont(QString(), FS_BOLD), FS_BOLD);
    EXPECT_EQ(LeggiStileFont(QStringLiteral("[fsBold,fsItalic]"), 0), FS_BOLD | FS_ITALIC);
    EXPECT_EQ(LeggiStileFont(QStringLiteral("[]"), FS_BOLD), 0);

    const TMaskMemIni m = carica(QStringLiteral("[L2-1]\nColor=clRed\nFontSize=10\nTildeFontStyle=fsUnderline\n"
                                                "FontColor=sconosciuto\n"));
    const TStileRiga s = LeggiStileRiga(m, 2, 1);
    // -1 marks a colour that was not resolved, so this only requires that clRed was recognised.
    // The unknown name in FontColor gives -1 just as an absent key would.
    EXPECT_NE(s.Color, -1);
    EXPECT_EQ(s.FontColor, -1);
    EXPECT_EQ(s.FontSize, 10);
    EXPECT_EQ(s.TildeFontStyle, FS_UNDERLINE);
    EXPECT_EQ(s.FontStyle, -1);
    // There is no [L1-1] section here; a missing font size reads as 0, unlike the styles and
    // colours, which use -1.
    EXPECT_EQ(LeggiStileRiga(m, 1, 1).FontSize, 0);
}

TEST(MaskLayout, ColonsTakeTheNextPlaceableFieldsInColumnOrder)
{
    // The first field object (key1) is never taken by a colon.
    const QVector<TCampoLayout> campi{{QStringLiteral("key1"), false},  {QStringLiteral("key2"), false},
                                      {QStringLiteral("sf001001"), true}, {QStringLiteral("sf001002"), false},
                                      {QStringLiteral("sf001003"), true}, {QStringLiteral("#1"), true}};
    // The counter holds the index of the last field taken by a colon, and the search starts just
    // after it. From 0 it skips key2 and takes 2, then skips 3 and takes 4.
    int contatore = 0;
    const auto piazzati = PiazzaCampiEtichetta(QStringLiteral("A: B:"), contatore, campi, larghezzaFissa);
    // The size is asserted, not just expected, because the indexing below would run out of range
    // on a shorter result.
    ASSERT_EQ(piazzati.size(), 2);
    EXPECT_EQ(piazzati[0].IndiceCampo, 2);
    EXPECT_EQ(piazzati[1].IndiceCampo, 4);
    // "A:" is 12 pixels + 6 = 18, down to 15; the colon sits before " B:", so its room is
    // one blank plus the colon's place (12) + 6 = 18, down to 15.
    EXPECT_EQ(piazzati[0].X, 15);
    ASSERT_TRUE(piazzati[0].Spazio.has_value());
    EXPECT_EQ(*piazzati[0].Spazio, 15);
    // The whole "A: B:" is 30 pixels + 6 = 36, down to 35. Nothing follows this colon, so its room
    // stays unset.
    EXPECT_EQ(piazzati[1].X, 35);
    EXPECT_FALSE(piazzati[1].Spazio.has_value());
    EXPECT_EQ(contatore, 4);

    // The counter runs on across labels, into the mask-only fields; past the last field a
    // colon takes nothing.
    const auto ultimo = PiazzaCampiEtichetta(QStringLiteral("C:"), contatore, campi, larghezzaFissa);
    ASSERT_EQ(ultimo.size(), 1);
    EXPECT_EQ(ultimo[0].IndiceCampo, 5);
    EXPECT_TRUE(PiazzaCampiEtichetta(QStringLiteral("D:"), contatore, campi, larghezzaFissa).isEmpty());
    // A colon becomes a blank instead of being removed, so the caption keeps its length and the
    // later text keeps its place.
    EXPECT_EQ(CaptionSenzaMarcatori(QStringLiteral("A: B:")), QStringLiteral("A  B "));
}

TEST(MaskLayout, RoomOfAFieldIsTheRunOfBlanksAfterItsMarker)
{
    const QVector<TCampoLayout> campi{{QStringLiteral("key1"), false}, {QStringLiteral("a"), true},
                                      {QStringLiteral("b"), true}};
    int contatore = 0;
    const QString riga = QStringLiteral("Codice:") + QString(20, QLatin1Char(' ')) + QStringLiteral("Nome:");
    const auto p = PiazzaCampiEtichetta(riga, contatore, campi, larghezzaFissa);
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].X, 45);                      // 7 x 6 + 6 = 48
    EXPECT_EQ(p[0].Spazio.value_or(-1), 130);   // 21 x 6 + 6 = 132
    EXPECT_FALSE(p[1].Spazio.has_value());
}

TEST(MaskLayout, MaskOnlyFieldsByTheirSection)
{
    const QVector<TCampoLayout> campi{{QStringLiteral("key1"), false}, {QStringLiteral("a"), true},
                                      {QStringLiteral("#12"), true}, {QStringLiteral("#13"), false}};
    int contatore = 0;
    // "#12" picks its field by section name and leaves the counter alone, so the colon still takes
    // index 1. "#13" exists but is not placeable, so it yields no entry.
    const auto p = PiazzaCampiEtichetta(QStringLiteral("Nota #12   fine #13 :"), contatore, campi, larghezzaFissa);
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].IndiceCampo, 2);
    // Up to and including the marker: 6 characters, 36 + 6 = 42, down to 40; its room is the
    // marker, its blanked digits and the three blanks after them.
    EXPECT_EQ(p[0].X, 40);
    EXPECT_EQ(p[0].Spazio.value_or(-1), 40);
    EXPECT_EQ(p[1].IndiceCampo, 1);

    try {
        PiazzaCampiEtichetta(QStringLiteral("Nota #99"), contatore, campi, larghezzaFissa);
        // Reached only if the unknown section raised no exception; without it the test would pass
        // silently.
        ADD_FAILURE() << "nessun errore";
    } catch (const std::exception& e) {
        const QString t = QString::fromUtf8(e.what());
        EXPECT_TRUE(t.contains(QStringLiteral("Sezione non trovata nel file Msk!!!."))) << e.what();
        EXPECT_TRUE(t.contains(QStringLiteral("Sezione: #99"))) << e.what();
    }
}

TEST(MaskLayout, FieldsOfTheMaskTextAndTheirDisplayOptions)
{
    // IdMask=300 leads to the section [I300]. The NumRighe=4 in [I301] is a decoy that must not be
    // picked up.
    const TMaskMemIni m = carica(QStringLiteral("[#12]\nTipoInput=66\nIdMask=300\nCaption=Calcola\nLenCampo=4\n"
                                                "[I300]\nInfo=Aiuto\nMaxViewChar=3\n"
                                                "[I301]\nNumRighe=4\n"));
    TResInfoData d = LeggiCampoMaschera(m, 7, QStringLiteral("#12"));
    EXPECT_EQ(d.IdRes, 7);
    EXPECT_EQ(d.Section, QStringLiteral("#12"));
    EXPECT_TRUE(d.NomeCampo.isEmpty());
    EXPECT_EQ(d.TipoInput, 66);
    EXPECT_EQ(d.Caption, QStringLiteral("Calcola"));
    EXPECT_EQ(d.ImageIndex, -1);
    EXPECT_EQ(d.TipoCampo, QLatin1Char('X'));
    // Values different from the defaults, so the checks below can tell a reset to 1 and 5 from
    // fields left untouched.
    d.NumRighe = 9;
    d.NumCol = 9;
    ApplicaOpzioniVista(m, d);
    EXPECT_EQ(d.TextInfo, QStringLiteral("Aiuto"));
    EXPECT_EQ(d.MaxViewChar, 3);
    // Absent keys of the "I" section give their defaults, whatever the definition said.
    EXPECT_EQ(d.NumRighe, 1);
    EXPECT_EQ(d.NumCol, 5);
}
