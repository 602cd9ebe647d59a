// The rules of the capital-income sections (SF to SQ) on their shipped masks, both engines:
// values typed into an open mask, the recalculation and the save run by the section's
// handler, the values and messages that result.

#include "F24Fixture.h"
#include "Prodotto770Test.h"
#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "masks/LibMaskValori.h"
#include "masks/LibServiziMaschere.h"
#include "product770/imports/Prelievo770F24.h"
#include "product770/Prg770.h"
#include "product770/sections/Quadri770.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidget>
#include <functional>

using namespace test770;

namespace {

// Key of the taxpayer made current before each test; the saved row is read back through key1 with
// it.
const QString CF = QStringLiteral("RSSMRA80A01H501U");

// Calls the section's handler directly, with the field's id in w where the message concerns one.
// The result matters on entering and saving: the tests take 0 as going on and 1 as the field being
// refused.
int evento(const THandleEventCallBack& h, unsigned msg, int w = 0)
{
    THandleEventParams p;
    return h(msg, w, 0, p);
}

// Sends no event of its own: a test that expects computed values must send the recalculation or
// the field's event afterwards.
void metti(int id, double v)
{
    SetAsFloatByIdMask(id, v, true);
}

double val(int id)
{
    return GetAsFloatByIdMask(id, true);
}

// Trimmed, so the blanks that pad a value do not count in a comparison.
QString testo(int id)
{
    return GetAsStringByIdMask(id, true).trimmed();
}

// The operator picks the list's item with this value: the lookup writes its text.
void scegli(const THandleEventCallBack& h, int id, const QString& voce)
{
    // Entering has to come first, because the handler fills the list at that moment; the check
    // that the value is in the list would fail on a list not yet filled.
    evento(h, MSG_ON_ENTER, id);
    TMaskObj* o = GetMaskObj(id, true);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->EsisteValoreInComboBox(voce)) << id << " " << voce.toStdString();
    o->SetAsString(voce);
    // Leaving completes the choice, so that what the handler does on exit is part of what the test
    // sees, such as a rate losing its decimals.
    evento(h, MSG_ON_EXIT, id);
}

// The text of the first column of each top-level item, in the order shown.
QStringList righeInfo(TMaskForm& f)
{
    QStringList r;
    for (int i = 0; i < f.TreeListInfo->topLevelItemCount(); ++i)
        r << f.TreeListInfo->topLevelItem(i)->text(0);
    return r;
}

using TValori = QList<QPair<int, double>>;

} // namespace

class Regole770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        // A fatal failure in the base set-up ends only that function, so it has to be asked for
        // here before the taxpayer is set on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        RossiCorrente(CF);
    }
    // The messages shown since the last call, with their kinds.
    QList<QPair<int, QString>> avvisi()
    {
        // The position reached is kept between calls, so each message is returned once. Calling
        // this and dropping the result clears what earlier steps said. Entries that are not
        // messages are passed over and count as read.
        QList<QPair<int, QString>> r;
        for (; messaggiLetti < ui->shown.size(); ++messaggiLetti)
            if (ui->shown[messaggiLetti].what == QLatin1String("message"))
                r.append({ui->shown[messaggiLetti].kind, ui->shown[messaggiLetti].text});
        return r;
    }
};
DZ_DB_TEST_SUITE(Regole770);

// Each row's tax from the values typed, section by section.
TEST_P(Regole770, RowTaxesAreRecomputedFromAmountAndRate)
{
    // One recalculation: the section's number and handler, the values typed and the values
    // expected, both as pairs of field id and amount.
    struct Caso {
        const char* cosa;
        int codice;
        THandleEventCallBack gestore;
        TValori dati, attesi;
    };
    // In the first case (1000 - 200) at 26 per cento is 208. Rounding: 1000,01 at 26 per cento is
    // 260,0026 and gives 260; 1,40 less 0,35 is 1,05, half of it 0,525, stored as 0,53. In SG
    // 20000 at 0,5 per cento is 100, and a paid tax of 150 comes down to that. In SQ 150 against
    // 100 leaves 50, which shows in 205 and again in 211; the next line then starts from it.
    const QList<Caso> casi{
        {"SF: gross less the part not subject, times the rate", 600, GestioneQuadroSF,
         {{110, 1000}, {111, 200}, {112, 26}, {150, 100}, {152, 20}},
         {{113, 208}, {153, 20}}},
        {"SF: a withholding with fractions of a cent is stored rounded", 600, GestioneQuadroSF,
         {{120, 1000.01}, {122, 26}, {130, 0.1}, {132, 5}},
         {{123, 260}, {133, 0.01}}},
        {"SF: the difference is taken in cents, so that half a cent rounds up", 600, GestioneQuadroSF,
         {{110, 1.40}, {111, 0.35}, {112, 50}},
         {{113, 0.53}}},
        {"SG: reserve tax at 0,5 per cento when the paid tax is 0", 601, GestioneQuadroSG,
         {{171, 20000}, {186, 3000}},
         {{172, 100}, {173, 0}, {187, 15}}},
        {"SG: the paid tax is capped at the computed one", 601, GestioneQuadroSG,
         {{171, 20000}, {172, 100}, {173, 150}},
         {{172, 100}, {173, 100}}},
        {"SH: rows, 12,5 and 20 per cento totals, further rows", 602, GestioneQuadroSH,
         {{109, 1000}, {110, 12.5}, {136, 200}, {137, 25}, {139, 1000}, {141, 1000}, {158, 300}, {159, 10}},
         {{111, 125}, {138, 50}, {140, 125}, {142, 200}, {160, 30}}},
        {"SI: below 10 per cento the withholding keeps its value", 603, GestioneQuadroSI,
         {{108, 1000}, {109, 5}, {111, 7}, {113, 1000}, {114, 12.5}, {153, 400}, {154, 10}},
         {{111, 7}, {116, 125}, {156, 40}}},
        {"SL: every row", 605, GestioneQuadroSL,
         {{110, 1000}, {111, 26}, {125, 200}, {126, 12.5}},
         {{112, 260}, {127, 25}}},
        {"SM: the 22nd row ends at 194", 606, GestioneQuadroSM,
         {{108, 1000}, {109, 20}, {192, 1000}, {193, 26}},
         {{110, 200}, {194, 260}}},
        {"SP: rows and the summary differences", 608, GestioneQuadroSP,
         {{105, 1000}, {106, 27}, {124, 1000}, {125, 200}, {127, 300}, {128, 100}, {129, 50}},
         {{107, 270}, {126, 800}, {130, 350}, {131, 450}}},
        {"SQ: an excess is carried into the next line", 609, GestioneQuadroSQ,
         {{199, 100}, {201, 150}, {214, 5}, {215, 5}},
         {{204, 0}, {205, 50}, {211, 50}, {214, 0}, {215, 50}, {221, 50}}},
        {"SQ: a line summing to 0 shows 0 and 0; a positive one its amount due", 609, GestioneQuadroSQ,
         {{199, 100}, {201, 100}, {309, 30.1}, {310, 0.2}, {312, 0.3}},
         {{204, 0}, {205, 0}, {314, 30}, {315, 0}}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.cosa);
        sullaSezione(c.codice, [&](TMaskForm&) {
            // All the values go in before the single recalculation, as some results depend on
            // several rows: in SP the summary fields are differences of others.
            for (const auto& d : c.dati)
                metti(d.first, d.second);
            evento(c.gestore, MSG_CALCOLO);
            // The comparison allows only the last bits of a double to differ, so an amount left
            // unrounded, such as 260,0026 for 260, fails.
            for (const auto& a : c.attesi)
                EXPECT_DOUBLE_EQ(val(a.first), a.second) << a.first;
        });
    }
}

TEST_P(Regole770, ComputedAmountsAreStoredToTheCent)
{
    // Filled while the mask is open and used after it is closed: the column's name comes from the
    // mask object of field 113.
    QString colonna;
    sullaSezione(600, [&](TMaskForm& f) {
        metti(110, 1000.01);
        metti(112, 26);
        evento(GestioneQuadroSF, MSG_CALCOLO);
        colonna = GetMaskObj(113, true)->ResInfoData().NomeCampo;
        EXPECT_TRUE(f.SalvaQuadro());
    });
    // An empty name would turn the query below into a syntax error instead of a clear failure.
    ASSERT_FALSE(colonna.isEmpty());
    // A column name cannot be bound as a parameter, so it is put into the text; the key is bound.
    const QVariant v =
        valore(TIstruzioneSQL(QStringLiteral("select %1 from tbl_2025_sf where key1 = ?").arg(colonna), {CF}));
    // 1000,01 at 26 per cento is 260,0026; the database must hold 260, as the mask shows it.
    EXPECT_DOUBLE_EQ(v.toDouble(), 260.0) << v.toString().toStdString();
}

// Covers lists written with a point ("12.5") and with a comma ("6,25"). If the separator were not
// understood, the rate would lose its decimals and the tax computed from it would be wrong.
TEST_P(Regole770, RatesChosenFromAListKeepTheirDecimals)
{
    sullaSezione(601, [&](TMaskForm&) {
        scegli(GestioneQuadroSG, 108, QStringLiteral("12.5"));
        EXPECT_DOUBLE_EQ(val(108), 12.5);
        scegli(GestioneQuadroSG, 114, QStringLiteral("18"));
        EXPECT_DOUBLE_EQ(val(114), 18);
    });
    sullaSezione(605, [&](TMaskForm&) {
        // Each entry makes the handler fill the list, so three entries without clearing would
        // leave nine items instead of three.
        for (int i = 0; i < 3; ++i)
            evento(GestioneQuadroSL, MSG_ON_ENTER, 116);
        EXPECT_EQ(GetMaskObj(116, true)->GetCountComboBox(), 3) << "the list is not repeated";
        scegli(GestioneQuadroSL, 116, QStringLiteral("12.5"));
        metti(115, 1000);
        // The rate picked from the list feeds the calculation: 1000 at 12,5 per cento is 125.
        evento(GestioneQuadroSL, MSG_CALCOLO);
        EXPECT_DOUBLE_EQ(val(116), 12.5);
        EXPECT_DOUBLE_EQ(val(117), 125);
    });
    sullaSezione(602, [&](TMaskForm&) {
        scegli(GestioneQuadroSH, 116, QStringLiteral("6,25"));
        EXPECT_DOUBLE_EQ(val(116), 6.25);
    });
}

TEST_P(Regole770, CodeListsAndInformationLines)
{
    // For one field, the number of items its list must have and the last of them. Count and last
    // item together show a list cut short or grown without spelling out every item.
    struct Lista {
        int codice;
        THandleEventCallBack gestore;
        int id;
        int voci;
        QString ultima;
    };
    const QList<Lista> liste{
        {600, GestioneQuadroSF, 104, 2, "B"},   {600, GestioneQuadroSF, 149, 21, "Y"},
        {601, GestioneQuadroSG, 153, 3, "N"},   {601, GestioneQuadroSG, 156, 3, "23"},
        {601, GestioneQuadroSG, 166, 4, "F"},   {601, GestioneQuadroSG, 182, 5, "M"},
        {602, GestioneQuadroSH, 131, 5, "27,00"}, {602, GestioneQuadroSH, 150, 3, "25,00"},
        {603, GestioneQuadroSI, 155, 2, "I"},   {603, GestioneQuadroSI, 159, 3, "3"},
        {604, GestioneQuadroSK, 104, 7, "G"},   {604, GestioneQuadroSK, 172, 6, "6"},
        {604, GestioneQuadroSK, 171, 4, "4"},   {606, GestioneQuadroSM, 193, 3, "26,00"},
        {607, GestioneQuadroSO, 144, 24, "X"},  {607, GestioneQuadroSO, 145, 13, "13"},
        {607, GestioneQuadroSO, 171, 12, "12"}, {607, GestioneQuadroSO, 264, 5, "5"},
        {608, GestioneQuadroSP, 122, 1, "27,00"}, {609, GestioneQuadroSQ, 191, 5, "2020"},
        {609, GestioneQuadroSQ, 196, 2, "L"},
    };
    for (const Lista& l : liste) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(l.codice).arg(l.id).toStdString());
        sullaSezione(l.codice, [&](TMaskForm&) {
            // The list is filled on entering the field, so nothing can be counted before this.
            evento(l.gestore, MSG_ON_ENTER, l.id);
            TMaskObj* o = GetMaskObj(l.id, true);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->GetCountComboBox(), l.voci);
            // Items are numbered from 1 here: the count itself is the position of the last one.
            EXPECT_EQ(o->GetValoreComboBox(l.voci, QString()), l.ultima);
        });
    }
    // an information line replaces the list's content
    sullaSezione(600, [&](TMaskForm& f) {
        // The line shown for field 140 depends on the code in 139, so the code is set before
        // entering.
        SetAsStringByIdMask(139, QStringLiteral("R"), true);
        evento(GestioneQuadroSF, MSG_ON_ENTER, 140);
        const QStringList r = righeInfo(f);
        // Exactly one line: content left from before would make the list longer.
        ASSERT_EQ(r.size(), 1);
        EXPECT_TRUE(r[0].startsWith(QStringLiteral("Se nel punto 13 è stato indicato il codice R,")));
        // the part not subject is limited by the gross amount
        metti(140, 500);
        // The limit is set on entering 141, from the amount that 140 holds at that moment; hence
        // 500 is typed first.
        evento(GestioneQuadroSF, MSG_ON_ENTER, 141);
        double mn = 0, mx = 0;
        GetMaskObj(141, true)->GetFloatRange(mn, mx);
        EXPECT_DOUBLE_EQ(mx, 500);
    });
    sullaSezione(604, [&](TMaskForm& f) {
        evento(GestioneQuadroSK, MSG_ON_ENTER, 195);
        const QStringList r = righeInfo(f);
        ASSERT_EQ(r.size(), 1);
        EXPECT_TRUE(r[0].startsWith(QStringLiteral("Barrare se il sostituto")));
    });
}

TEST_P(Regole770, SgRowAmountsFollowTheirCode)
{
    sullaSezione(601, [&](TMaskForm&) {
        // With 162 empty the handler answers 1, and the three amounts cannot be entered.
        for (int id : {163, 164, 165})
            EXPECT_EQ(evento(GestioneQuadroSG, MSG_ON_ENTER, id), 1) << "locked without the code";
        SetAsStringByIdMask(162, QStringLiteral("D"), true);
        // The code is read again on leaving its field, so the text alone, set without this event,
        // is not what the test relies on.
        evento(GestioneQuadroSG, MSG_ON_EXIT, 162);
        EXPECT_EQ(evento(GestioneQuadroSG, MSG_ON_ENTER, 163), 0);
        metti(163, 10);
        metti(164, 20);
        metti(165, 30);
        // Taking the code away must also empty the amounts that hung on it; otherwise they would
        // stay in the record while their fields are locked.
        SetAsStringByIdMask(162, QString(), true);
        evento(GestioneQuadroSG, MSG_ON_EXIT, 162);
        for (int id : {163, 164, 165})
            EXPECT_DOUBLE_EQ(val(id), 0) << id;

        // a date past the year of the return is said, and stays
        avvisi();
        // Last day of the return's year: the limit itself is still accepted. The day after, below,
        // is the first that gives the message.
        SetAsStringByIdMask(170, QStringLiteral("31/12/2025"), true);
        evento(GestioneQuadroSG, MSG_ON_EXIT, 170);
        EXPECT_TRUE(avvisi().isEmpty());
        SetAsStringByIdMask(170, QStringLiteral("01/01/2026"), true);
        evento(GestioneQuadroSG, MSG_ON_EXIT, 170);
        const auto a = avvisi();
        ASSERT_EQ(a.size(), 1);
        EXPECT_EQ(a[0].first, MSG_KIND_INFORMAZIONE);
        EXPECT_EQ(a[0].second, QStringLiteral("Attenzione : data maggiore dell'anno della dichiarazione"));
        // The message is information only, and the handler leaves the date as typed.
        EXPECT_EQ(testo(170), QStringLiteral("01/01/2026"));

        // the save warns and goes on
        metti(159, 10);
        // Column 3 above column 2, 20 against 10, is what the message speaks of.
        metti(160, 20);
        // The message is of the error kind, yet the answer is 0, so the save is not stopped. The
        // kind alone does not tell whether a save goes on.
        EXPECT_EQ(evento(GestioneQuadroSG, MSG_ON_SAVE_DB), 0);
        const auto s = avvisi();
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].first, MSG_KIND_ERRORE);
        EXPECT_EQ(s[0].second, QStringLiteral("ATTENZIONE : Righi da 11 a 13 colonna 3 maggiore di colonna 2"));
        // The amounts in 159 and 160 are left as they are, so their test still holds and is
        // counted among the three messages below.
        metti(183, 1);
        metti(184, 2);
        metti(185, 3);
        evento(GestioneQuadroSG, MSG_ON_SAVE_DB);
        EXPECT_EQ(avvisi().size(), 3) << "each test that holds, once";
    });
}

TEST_P(Regole770, SkDividendsBasesAndWithholdings)
{
    // The steps share one open mask and build on each other: the later recalculations work on the
    // values left by the earlier ones.
    sullaSezione(604, [&](TMaskForm&) {
        // block 0, type 1: dividend from shares, 26 per cento of 40 per cento of the base
        SetAsStringByIdMask(114, QStringLiteral("1"), true);
        metti(116, 10);
        metti(118, 100);
        metti(132, 26);
        // block 1, type 4: the amounts summed, no base
        SetAsStringByIdMask(143, QStringLiteral("4"), true);
        metti(149, 500);
        metti(150, 500);
        metti(159, 777);
        metti(161, 26);
        // block 2, type 2 zeroed by its field 192
        SetAsStringByIdMask(172, QStringLiteral("2"), true);
        metti(178, 1000);
        metti(179, 1);
        metti(190, 26);
        metti(192, 1);
        // Block 0: 10 by 100 is 1000, 40 per cento of it 400, and 26 per cento of that 104. Block
        // 1: 500 + 500 is 1000, which at 26 per cento gives 260, and the 777 typed as a base is
        // set to 0. Block 2: 1000 + 1 is 1001, but 192 holds 1, so the withholding in 191 is 0.
        evento(GestioneQuadroSK, MSG_CALCOLO);
        EXPECT_DOUBLE_EQ(val(120), 1000);
        EXPECT_DOUBLE_EQ(val(130), 1000);
        EXPECT_DOUBLE_EQ(val(133), 104);
        EXPECT_DOUBLE_EQ(val(159), 0);
        EXPECT_DOUBLE_EQ(val(162), 260);
        EXPECT_DOUBLE_EQ(val(188), 1001);
        EXPECT_DOUBLE_EQ(val(191), 0);

        // a base of its own overrides the type's formula
        metti(131, 2000);
        evento(GestioneQuadroSK, MSG_CALCOLO);
        // 2000 at 26 per cento: a base typed in 131 is taken whole, without the 40 per cento of
        // type 1.
        EXPECT_DOUBLE_EQ(val(133), 520);

        // type 4 sums its amounts in cents: 0,70 + 0,35 at 50 per cento is 0,53, not 0,52
        metti(149, 0.70);
        metti(150, 0.35);
        metti(161, 50);
        evento(GestioneQuadroSK, MSG_CALCOLO);
        EXPECT_DOUBLE_EQ(val(162), 0.53);

        // reported as "C": no dividend recomputed, the zeroing fields cleared
        SetAsStringByIdMask(104, QStringLiteral("C"), true);
        metti(118, 200);
        evento(GestioneQuadroSK, MSG_CALCOLO);
        // With the dividend recomputed, 10 by 200 would have given 2000; it keeps the 1000 from
        // before.
        EXPECT_DOUBLE_EQ(val(120), 1000);
        EXPECT_DOUBLE_EQ(val(192), 0);
        // Clearing 192 lets the withholding come back: 1001 at 26 per cento is 260,26.
        EXPECT_DOUBLE_EQ(val(191), 260.26) << "no longer zeroed";
    });
}

TEST_P(Regole770, SoTaxOnForeignAssets)
{
    // One asset: its value, the months held, the amount set against the tax, and the three results
    // expected.
    struct Caso {
        const char* cosa;
        bool ridotta;
        double valore, mesi, compensato;
        double imposta, saldo, eccedenza;
    };
    // The full rate comes to 0,76 per cento: 100000 gives 760. On 20000 it would be 152, which
    // falls under the threshold and becomes 0. The reduced rate gives 80 for a year on 20000 and
    // 40 for 6 months. With 1000 set against 760 the balance is 0 and the excess 240.
    const QList<Caso> casi{
        {"full rate", false, 100000, 12, 0, 760, 760, 0},
        {"under the threshold the tax is 0", false, 20000, 12, 0, 0, 0, 0},
        {"reduced rate has no threshold", true, 20000, 6, 0, 40, 40, 0},
        {"set against more than the net: an excess", false, 100000, 12, 1000, 760, 0, 240},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.cosa);
        sullaSezione(607, [&](TMaskForm&) {
            // second block: the first one's fields plus 13
            metti(169, c.valore);
            metti(170, 100);
            metti(171, c.mesi);
            metti(176, c.compensato);
            // Written in both cases, so the choice does not depend on what the field held before.
            SetAsStringByIdMask(179, c.ridotta ? QStringLiteral("X") : QString(), true);
            // The click on the box recalculates by itself: no MSG_CALCOLO is sent in these cases.
            evento(GestioneQuadroSO, MSG_ON_CLICK, 179);
            EXPECT_DOUBLE_EQ(val(172), c.imposta);
            EXPECT_DOUBLE_EQ(val(177), c.saldo);
            EXPECT_DOUBLE_EQ(val(178), c.eccedenza);
        });
    }
    sullaSezione(607, [&](TMaskForm&) {
        // The code "L" fills 122 with 0101, and after that field 125 is refused while 113 can
        // still be entered.
        SetAsStringByIdMask(120, QStringLiteral("L"), true);
        evento(GestioneQuadroSO, MSG_CALCOLO);
        EXPECT_EQ(testo(122), QStringLiteral("0101"));
        EXPECT_EQ(evento(GestioneQuadroSO, MSG_ON_ENTER, 125), 1);
        EXPECT_EQ(evento(GestioneQuadroSO, MSG_ON_ENTER, 113), 0);
        evento(GestioneQuadroSO, MSG_ON_ENTER, 147);
        // Started at -1, which neither limit expected can be, so a range that is not set shows as
        // a failure.
        int mn = -1, mx = -1;
        GetMaskObj(147, true)->GetIntRange(mn, mx);
        EXPECT_EQ(mn, 0);
        EXPECT_EQ(mx, 2024);
    });
}

TEST_P(Regole770, SqPaymentRowsWithoutTaxCodeWarnOnce)
{
    sullaSezione(609, [&](TMaskForm&) {
        avvisi();
        // An empty section is saved without a word: the warning is for rows with amounts and no
        // code.
        EXPECT_EQ(evento(GestioneQuadroSQ, MSG_ON_SAVE_DB), 0);
        EXPECT_TRUE(avvisi().isEmpty());
        // Two rows are filled, both without a tax code, and a single message must speak for them
        // together.
        metti(111, 10);
        metti(120, 5);
        // The save goes on in spite of the message, as the 0 shows.
        EXPECT_EQ(evento(GestioneQuadroSQ, MSG_ON_SAVE_DB), 0);
        const auto a = avvisi();
        ASSERT_EQ(a.size(), 1);
        EXPECT_EQ(a[0].first, MSG_KIND_INFORMAZIONE);
        EXPECT_EQ(a[0].second, QStringLiteral("Attenzione : righi da 3 a 12\n\nRigo compilato e tributo assente"));
        SetAsStringByIdMask(114, QStringLiteral("1001"), true);
        SetAsStringByIdMask(123, QStringLiteral("1001"), true);
        // the tax-code field's own description lookup speaks without the F24 tables
        avvisi();
        // Both rows now have their code, in 114 and 123, so the same save stays silent.
        evento(GestioneQuadroSQ, MSG_ON_SAVE_DB);
        EXPECT_TRUE(avvisi().isEmpty());
    });
}

// Leaving a payment's tax code looks it up in the F24 module's table when the module is
// there; entering a payment's date bounds it.
TEST_P(Regole770, SqTaxCodesAreLookedUpInTheF24TableAndDatesAreBounded)
{
    const QString assente = QStringLiteral("Codice tributo assente in tabella");
    // One exit from a tax-code field: whether the F24 module must be there, the field, the code
    // typed and whether the message is expected.
    struct Caso {
        const char* cosa;
        bool f24;
        int id;
        const char* codice;
        bool avviso;
    };
    // The order matters: the first case needs the module absent, and once installed it stays for
    // the cases after it. Only the code 1001 is put in the table, so 9999 and 1002 are both
    // missing from it.
    const QList<Caso> casi{
        {"without the F24 module every code passes", false, 114, "9999", false},
        {"a code of the F24 table", true, 114, "1001", false},
        {"a code missing from it", true, 114, "9999", true},
        {"the last payment row too", true, 195, "1002", true},
        {"an empty code is not looked up", true, 123, "", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.cosa);
        // Installed at the first case that asks for it; the later ones find it there, and neither
        // the set-up nor the insert is repeated.
        if (c.f24 && !F24Installata()) {
            ASSERT_TRUE(f24test::InstallaF24());
            esegui(TIstruzioneSQL(QStringLiteral("insert into ") + f24test::TRIBUTI + QStringLiteral(" (key1) values (?)"),
                                  {QStringLiteral("1001")}));
        }
        sullaSezione(609, [&](TMaskForm&) {
            avvisi();
            SetAsStringByIdMask(c.id, QString::fromLatin1(c.codice), true);
            // The lookup runs on leaving the field, so this is the event that can bring the
            // message.
            evento(GestioneQuadroSQ, MSG_ON_EXIT, c.id);
            using TAvvisi = QList<QPair<int, QString>>;
            const TAvvisi attesi = c.avviso ? TAvvisi{{MSG_KIND_INFORMAZIONE, assente}} : TAvvisi{};
            // Whole lists are compared, so a second message, or one of another kind, fails as much
            // as a missing one.
            EXPECT_EQ(avvisi(), attesi);
        });
    }
    sullaSezione(609, [&](TMaskForm&) {
        // The date fields of two payment rows, to show that the bounds are not set for one row
        // alone.
        for (int id : {116, 197}) {
            // The range is set on entering the field, so it cannot be read before this.
            evento(GestioneQuadroSQ, MSG_ON_ENTER, id);
            double mn = 0, mx = 0;
            GetMaskObj(id, true)->GetFloatRange(mn, mx);
            // Dates are bounded as numbers, so the expected days pass through the same conversion.
            // The range runs from the first day of 2024 to 20 December 2025.
            EXPECT_DOUBLE_EQ(mn, DataToValore(QDate(2024, 1, 1))) << id;
            EXPECT_DOUBLE_EQ(mx, DataToValore(QDate(2025, 12, 20))) << id;
        }
    });
}
