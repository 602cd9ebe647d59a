// Custom prints on both engines: the sections offered and the grid of the ticked
// fields, vertical and horizontal, from the fixture definitions.

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "platform/ShellOpen.h"
#include "platform/Workbook.h"
#include "telematic/LibStampePersGriglia.h"

#include <gtest/gtest.h>

namespace {

// Checks, without any window, which sections can be printed and how the ticked fields become a
// grid. SetUp stores one declarant with one row in section 3 and three rows in section 12, then
// loads the sections unticked into quadri. The tests tick fields straight on those objects, pass
// pointers to them to the two grid builders and compare the text of the cells. The last test goes
// on to write a horizontal grid to a workbook and reads it back.
class StampePersGriglia : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio());
        esegui(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1, denominaz) values (?, ?)"),
                              {QStringLiteral("A"), QStringLiteral("ALFA")}));
        // Three rows under the same key1 make this a section with several elements; their values
        // 1.5, 2.5 and 3.5 are shown as "1,5", "2,5" and "3,5".
        for (int i = 1; i <= 3; ++i)
            esegui(TIstruzioneSQL(QStringLiteral("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)"),
                                  {QStringLiteral("A"), i, i + 0.5}));
        quadri = LoadQuadriStampePers();
    }

    // The returned pointer still belongs to quadri, so it is good only while that vector keeps its
    // elements. An id that is not among the loaded ones gives nullptr.
    TQuadro* quadro(int id)
    {
        for (const auto& q : quadri)
            if (q->IdRes == id)
                return q.get();
        return nullptr;
    }
    // Sets the flag on the loaded field itself, which is what the grid builders read. A name that
    // is not in the section changes nothing.
    void spunta(int id, const QString& campo)
    {
        for (const auto& c : quadro(id)->ListaCampi)
            if (c->NomeCampo == campo)
                c->Checked = true;
    }
    static QStringList testi(const std::vector<TCellaStampePers>& riga)
    {
        QStringList r;
        for (const auto& c : riga)
            r << c.Testo;
        return r;
    }
    // Takes the caption from the loaded definitions, so the expected grids follow the fixture's
    // descriptions and do not repeat them. An unknown field gives an empty string.
    QString descr(int id, const QString& campo)
    {
        for (const auto& c : quadro(id)->ListaCampi)
            if (c->NomeCampo == campo)
                return c->DescrCampo;
        return QString();
    }

    std::vector<std::unique_ptr<TQuadro>> quadri;
};
DZ_DB_TEST_SUITE(StampePersGriglia);

} // namespace

TEST_P(StampePersGriglia, QuadriDa3A99ConIloroCampi)
{
    // ids 1 and 120 are outside 3 to 99; the built-in registry tables 98 and 99 are inside
    std::vector<int> ids;
    for (const auto& q : quadri)
        ids.push_back(q->IdRes);
    EXPECT_EQ(ids, (std::vector<int>{3, 12, 98, 99}));
    ASSERT_GE(quadri.size(), 2u);
    EXPECT_EQ(quadri[1]->DescrQuadro, QStringLiteral("Tabella prova_quadro_el"));
    EXPECT_EQ(quadri[1]->ListaCampi.first()->NomeCampo, QStringLiteral("key1"));
    for (const auto& c : quadri[1]->ListaCampi)
        EXPECT_FALSE(c->Checked);
}

TEST_P(StampePersGriglia, GrigliaVerticaleEOrizzontale)
{
    // The " - Elemento n" rows expected below appear because section 12 counts as one with
    // elements, so this is settled first.
    ASSERT_TRUE(IsQuadroAdElementi(12));
    spunta(3, QStringLiteral("denominaz"));
    spunta(12, QStringLiteral("qa001001"));
    const std::vector<const TQuadro*> scelti{quadro(3), quadro(12)};
    const QString fronte = QStringLiteral("Tabella prova_fronte");
    const QString el = QStringLiteral("Tabella prova_quadro_el - Elemento ");

    const TGrigliaStampePers v = ViewEsportaVert({QStringLiteral("A"), QStringLiteral("B")}, scelti);
    std::vector<QStringList> attese = {
        {"Dichiarante", "Quadro", "Campo", "Valore"}, {"A"}, {"", fronte}, {"", "", descr(3, "denominaz"), "ALFA"}};
    // In the vertical layout each element repeats the section row with its number, followed by its
    // own field rows.
    for (int i = 1; i <= 3; ++i) {
        attese.push_back({"", el + QString::number(i)});
        attese.push_back({"", "", descr(12, "qa001001"), QString::number(i) + QStringLiteral(",5")});
    }
    attese.push_back({"B"}); // no rows in either section: only its own row
    ASSERT_EQ(v.size(), attese.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(testi(v[i]), attese[i]) << i;
    EXPECT_TRUE(v[1][0].Grassetto);

    const TGrigliaStampePers h = ViewEsportaHorz({QStringLiteral("A"), QStringLiteral("B")}, scelti);
    // In the horizontal layout the field names of section 12 appear once, beside the plain section
    // name, and then each element adds a single row of values.
    attese = {{"Dichiarante", "Quadro"}, {"A"}, {"", fronte, descr(3, "denominaz")}, {"", fronte, "ALFA"},
              {"", "Tabella prova_quadro_el", descr(12, "qa001001")}};
    for (int i = 1; i <= 3; ++i)
        attese.push_back({"", el + QString::number(i), QString::number(i) + QStringLiteral(",5")});
    attese.push_back({"B"});
    ASSERT_EQ(h.size(), attese.size());
    for (size_t i = 0; i < h.size(); ++i)
        EXPECT_EQ(testi(h[i]), attese[i]) << i;

    // stopped before the second declarant: the rows built so far stay
    int chiamate = 0;
    // The stop function is asked before each declarant: the first call gives 1 > 1, false, and A
    // is built; the second gives 2 > 1, true, and B is not started. B would have added only its
    // own row, hence one row fewer.
    const TGrigliaStampePers parziale =
        ViewEsportaVert({QStringLiteral("A"), QStringLiteral("B")}, scelti, [&] { return ++chiamate > 1; });
    EXPECT_EQ(parziale.size(), v.size() - 1);
}

TEST_P(StampePersGriglia, EsportazioneNelFoglioDiCalcolo)
{
    spunta(12, QStringLiteral("qa001001"));
    const TGrigliaStampePers g = ViewEsportaHorz({QStringLiteral("A")}, {quadro(12)});
    const TPrgConf salvato = PrgConf;
    PrgConf.Dirs.Documenti = cartella.path() + QLatin1Char('/');
    QStringList aperti;
    const ShellOpener precedente = SetShellOpener([&](const QUrl& u) {
        aperti << u.toLocalFile();
        return true;
    });
    {
        // A file that is no workbook already holds the export's name, so the export has to replace
        // it. The inner block closes it, and so flushes it, before the export starts.
        QFile vecchio(PrgConf.Dirs.Documenti + QStringLiteral("Export.xlsx"));
        ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
        vecchio.write("non un foglio");
    }
    const QString file = EsportaStampePersExcel(g);
    // The shared opener and configuration are put back before the assertions that follow, since a
    // failed one leaves the test at once.
    SetShellOpener(precedente);
    PrgConf = salvato;
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(aperti, QStringList{file});
    Workbook w;
    ASSERT_TRUE(w.load(file)) << w.errorText().toStdString();
    // The captions are row 0 of the grid and of the sheet alike, so the row counts must be equal.
    ASSERT_EQ(w.rowCount(0), int(g.size()));
    for (size_t r = 0; r < g.size(); ++r)
        for (size_t c = 0; c < g[r].size(); ++c)
            EXPECT_EQ(w.cell(0, int(r), int(c)).text, g[r][c].Testo) << r << " " << c;
}
