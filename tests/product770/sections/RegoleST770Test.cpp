// The rules of the payment sections ST (its row mask and the masks of rows 27-37 and
// 39-49) and SV, on the shipped masks and both engines: the tax codes each admits, the
// note lines, the forced period, the date check and the warnings on save.

#include "Prodotto770Test.h"
#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "masks/LibServiziMaschere.h"
#include "product770/Prg770.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770SS.h"
#include "product770/sections/Regole770ST.h"
#include "product770/sections/Regole770SV.h"
#include "product770/sections/Regole770SX.h"
#include "product770/sections/Regole770SY.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>
#include <QTreeWidget>
#include <functional>

using namespace test770;

namespace {

// Checks the entry rules of several sections of the 770 by opening their masks, sending mask
// events to the section handlers and reading back fields, messages and stored rows. A test gives
// maschera a script, which runs while the mask is open; the script addresses fields by numeric id
// and calls handlers through evento and imposta, or moves the real focus with entra. Later tests
// go beyond the payment rows to value lists, totals over stored rows, credit take-overs and last
// year's residuals. Reading the messages also empties them, so scripts read them once just before
// the step they judge.
const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString NON_VALIDO = QStringLiteral("Codice Tributo non valido");
// Shown on save by the single-row masks 611 and 6113. The row modules 6110 and 6111 put their own
// heading before a shorter text, so their test builds the expected message itself.
const QString TRIBUTO_ASSENTE = QStringLiteral("Attenzione : Rigo compilato e tributo assente");

// Enters the field as the operator does, so the mask's own entry handling runs too.
void entra(TMaskForm& f, int idMask)
{
    // With no such field the function returns quietly; the caller then sees an information list
    // that did not change, and its comparison is what reports the problem.
    TMaskObj* o = campo(f, idMask);
    if (!o)
        return;
    // Only a change of focus counts: on a field that already has it, setFocus sends no new
    // focus-in event. A test that wants the same field entered twice must first move to another
    // one. Pending events are then run, so the entry handling is over before the caller reads the
    // list.
    o->InputControl()->setFocus();
    processa();
}

QStringList infoMask(TMaskForm& f)
{
    QStringList r;
    for (int i = 0; i < f.TreeListInfo->topLevelItemCount(); ++i)
        r << f.TreeListInfo->topLevelItem(i)->text(0);
    return r;
}

int evento(const THandleEventCallBack& h, unsigned msg, int w = 0)
{
    // Fresh parameters on each call, dropped on return: nothing a handler leaves in them carries
    // over to the next event. What a test can observe is the return value, the fields, the
    // messages and the database.
    THandleEventParams p;
    return h(msg, w, 0, p);
}

// Sets a field as typed: list fields get their values offered first, then the field is left.
void imposta(const THandleEventCallBack& h, int idMask, const QString& valore)
{
    evento(h, MSG_ON_ENTER, idMask);
    SetAsStringByIdMask(idMask, valore, true);
    evento(h, MSG_ON_EXIT, idMask);
}

} // namespace

class RegoleST770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // tested here before anything is built on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        RossiCorrente(CF);
    }
    QString colonna(const QString& tabella, const QString& col)
    {
        // Reads the declarant's first element, key2 = 1, as trimmed text. Column and table names
        // cannot be bound as SQL parameters, so they are put into the text and must come from the
        // test itself; the key is bound.
        return valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ? and key2 = 1").arg(col, tabella),
                                     {CF}))
            .toString()
            .trimmed();
    }
    // Opens the mask of the code, runs the script, and checks it was shown.
    void maschera(int codice, const std::function<void(TMaskForm&)>& script)
    {
        // Queued before the opening event, because the script has to be waiting when the mask is
        // shown: it runs inside PrgHandleEvent, and the lines after that call see the state left
        // once the mask is closed.
        ui->dialogScripts.push_back(sullaMaschera(script));
        THandleEventParams p;
        PrgHandleEvent(MSG_OPEN_MASKFORM, codice, 0, p);
        // An entry still queued means no mask took the script. Without this check the expectations
        // inside it would never run and the test would pass having verified nothing.
        EXPECT_TRUE(ui->dialogScripts.empty()) << codice;
    }
};
// A TEST_P body runs only for the parameters its suite is instantiated with; this gives the tests
// below their database engines.
DZ_DB_TEST_SUITE(RegoleST770);

// Runs the exit check of field 114 against the section held in 103. The same code changes verdict
// with the section: 3802 is refused under 1 and accepted under 2, 1001 the other way round. With
// no section 1001 passes, and so does an empty code under section 1.
TEST_P(RegoleST770, PaymentRowChecksTheTaxCodeAgainstItsSection)
{
    struct Caso {
        const char* sezione;
        const char* codice;
        bool nonValido;
    };
    const Caso casi[] = {
        {"1", "1001", false}, {"1", "3802", true}, {"2", "3802", false}, {"2", "1001", true},
        {"", "1001", false},  {"1", "", false},    {"1", "100e", true},  {"2", "124E", false},
    };
    maschera(611, [&](TMaskForm& f) {
        for (const Caso& c : casi) {
            SCOPED_TRACE(std::string(c.sezione) + "/" + c.codice);
            // The section goes in before the code, as the verdict depends on it. The code itself
            // is set without imposta, so that the messages can be emptied between the typing and
            // the exit, and the expectation sees the exit's message alone.
            imposta(GestioneQuadroST, 103, QString::fromUtf8(c.sezione));
            SetAsStringByIdMask(114, QString::fromUtf8(c.codice), true);
            messaggi();
            evento(GestioneQuadroST, MSG_ON_EXIT, 114);
            EXPECT_EQ(messaggi(), c.nonValido ? QStringList{NON_VALIDO} : QStringList{});
            // The refusal only informs: the field keeps the refused text, so the operator can
            // correct it instead of typing it again.
            EXPECT_EQ(testo(f, 114), QString::fromUtf8(c.codice)) << "the code stays";
        }
    });
}

TEST_P(RegoleST770, PaymentRowNoteForcesThePeriodAndTheSectionUnfolds)
{
    maschera(611, [&](TMaskForm& f) {
        // Folding is decided by the calculation event, so it is sent once with field 103 still
        // empty, to see the row folded yet visible, and again in the loop with section 1 chosen.
        evento(GestioneQuadroST, MSG_CALCOLO);
        EXPECT_TRUE(SezioniChiuse({2})) << "no section chosen: the payment row is folded";
        EXPECT_TRUE(SezioniVisibili({2}));
        struct Caso {
            const char* nota;
            const char* mese;
        };
        // Notes A, B, D and E turn the month 03 into 12 and the empty year into 2024. C and the
        // empty note are the counterexamples: the month stays 03 and the year stays empty.
        for (const Caso& c : {Caso{"A", "12"}, Caso{"B", "12"}, Caso{"D", "12"}, Caso{"E", "12"}, Caso{"C", "03"},
                              Caso{"", "03"}}) {
            SCOPED_TRACE(c.nota);
            imposta(GestioneQuadroST, 103, QStringLiteral("1"));
            // Month and year are put back on every round, since the round before may have left 12
            // and 2024 in them; otherwise the cases C and empty would find a forced period they
            // did not cause.
            SetAsStringByIdMask(106, QStringLiteral("03"), true);
            SetAsStringByIdMask(107, QString(), true);
            SetAsStringByIdMask(113, QString::fromUtf8(c.nota), true);
            evento(GestioneQuadroST, MSG_CALCOLO);
            EXPECT_EQ(testo(f, 106), QString::fromUtf8(c.mese));
            EXPECT_EQ(testo(f, 107), QString::fromUtf8(c.mese) == QLatin1String("12") ? QStringLiteral("2024")
                                                                                      : QString());
        }
        EXPECT_FALSE(SezioniChiuse({2})) << "a section chosen: the payment row unfolds";
    });
}

TEST_P(RegoleST770, PaymentRowNoteLinesFollowTheSection)
{
    maschera(611, [&](TMaskForm& f) {
        imposta(GestioneQuadroST, 103, QStringLiteral("1"));
        // Entered by real focus and not through evento, since the list is filled by the mask's own
        // entry handling together with the section's handler.
        entra(f, 113);
        EXPECT_EQ(infoMask(f), NoteSTSezione1()) << "section I: its first line clears the list";
        // Pins the number of lines. The comparison above uses the same function as its expected
        // value, so it would also hold if both sides were empty.
        ASSERT_EQ(NoteSTSezione1().size(), 14);

        // Takes the focus away from 113, which still holds it from the first half; without this
        // move the second entry would raise no event. Choosing section 2 does not help, as imposta
        // calls the handler without touching the focus.
        entra(f, 114);
        imposta(GestioneQuadroST, 103, QStringLiteral("2"));
        entra(f, 113);
        const QStringList info = infoMask(f);
        ASSERT_EQ(NoteSTSezione2().size(), 6);
        // Stops here on a short list, because the start index size - 6 used below would be
        // negative. Only the last six lines are compared: section II appends, so whatever stood in
        // the list before stays above them.
        ASSERT_GE(info.size(), 6);
        EXPECT_EQ(info.mid(info.size() - 6), NoteSTSezione2()) << "added below what the list holds";
    });
}

TEST_P(RegoleST770, PaymentRowWithoutTaxCodeIsWarnedButSaved)
{
    struct Caso {
        const char* nome;
        const char* anno;
        const char* versato;
        const char* tributo;
        const char* codice20;
        bool avviso;
    };
    // The warning needs a filled row with neither a tax code in 114 nor code 20 in 117. Year 2024
    // alone or amount 10 alone raises it; adding 20 or 1001 to the year silences it. The first
    // case shows that the section and code 20 by themselves raise nothing.
    const Caso casi[] = {
        {"only code 20", "", "", "", "20", false},
        {"a year and no code", "2024", "", "", "", true},
        {"an amount and no code", "", "10", "", "", true},
        {"a year and code 20", "2024", "", "", "20", false},
        {"a year and a tax code", "2024", "", "1001", "", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Each case starts without a stored row. Otherwise the mask would open on the values saved
        // by the case before, and the read-back at the end could find an older row instead of this
        // save.
        esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_st")));
        maschera(611, [&](TMaskForm& f) {
            imposta(GestioneQuadroST, 103, QStringLiteral("1"));
            imposta(GestioneQuadroST, 107, QString::fromUtf8(c.anno));
            SetAsStringByIdMask(110, QString::fromUtf8(c.versato), true);
            SetAsStringByIdMask(114, QString::fromUtf8(c.tributo), true);
            imposta(GestioneQuadroST, 117, QString::fromUtf8(c.codice20));
            messaggi();
            EXPECT_TRUE(f.SalvaQuadro());
            // Looks for this one warning in the list instead of comparing the whole list, so
            // another message on save would not fail the case. SalvaQuadro has to return true with
            // or without the warning.
            EXPECT_EQ(messaggi().contains(TRIBUTO_ASSENTE), c.avviso);
        });
        EXPECT_EQ(colonna(QStringLiteral("tbl_2025_st"), QStringLiteral("stscelta")), QStringLiteral("1"))
            << "saved in any case";
    }
}

TEST_P(RegoleST770, RowsModulesCheckCodesDatesAndMissingTaxCodes)
{
    struct Modulo {
        int codice;
        const char* tabella;
        // Field ids of the module's first row, with passo as the distance to the same field one
        // row further down: row k, counted from 0, has its field at id + k * passo.
        int passo, importo, note, tributo, data;
        const char* buono;
        const char* estraneo;
        QStringList note_;
        QString intestazione;
    };
    // The two modules swap their good and foreign codes: 1035 is accepted in 6110 and refused in
    // 6111, 1065 the reverse. A handler that used the other module's list would fail on both.
    const Modulo moduli[] = {
        {6110, "tbl_2025_st3", 10, 111, 114, 115, 116, "1035", "1065", NoteSTRighi27_37(),
         QStringLiteral("Attenzione : righi da 27 a 37")},
        {6111, "tbl_2025_st2", 14, 114, 117, 118, 120, "1065", "1035", NoteSTRighi39_49(),
         QStringLiteral("Attenzione : righi da 39 a 49")},
    };
    for (const Modulo& m : moduli) {
        SCOPED_TRACE(m.codice);
        const THandleEventCallBack h = m.codice == 6110 ? GestioneQuadroST3 : GestioneQuadroST2;
        maschera(m.codice, [&](TMaskForm& f) {
            const int k = 10; // the last row of the module
            // Rows 27-37 and 39-49 are eleven each, so k runs from 0 to 10. The offset is 100 for
            // 6110 and 140 for 6111: the tax code of the last row is field 215 in the first and
            // 258 in the second. Testing the last row shows that the handler recognises ids across
            // the whole module.
            const int b = k * m.passo;
            // tax codes of the module's own list
            for (const auto& [codice, nonValido] :
                 {std::pair{m.buono, false}, std::pair{m.estraneo, true}, std::pair{"", false}}) {
                SetAsStringByIdMask(m.tributo + b, QString::fromUtf8(codice), true);
                messaggi();
                evento(h, MSG_ON_EXIT, m.tributo + b);
                EXPECT_EQ(messaggi(), nonValido ? QStringList{NON_VALIDO} : QStringList{}) << codice;
            }
            // payment dates before 2024 are refused and emptied
            struct Data {
                const char* testo;
                bool rifiutata;
            };
            // The two days on either side of the limit: 31/12/2023 gives the message and an
            // emptied field, 01/01/2024 is accepted and stays. Unlike a refused tax code, a
            // refused date is not kept.
            for (const Data& d : {Data{"31/12/2023", true}, Data{"01/01/2024", false}}) {
                SetAsStringByIdMask(m.data + b, QString::fromUtf8(d.testo), true);
                messaggi();
                evento(h, MSG_ON_EXIT, m.data + b);
                EXPECT_EQ(messaggi(), d.rifiutata ? QStringList{QStringLiteral("Deve essere maggiore o uguale a 01/01/2024")}
                                                  : QStringList{})
                    << d.testo;
                EXPECT_EQ(testo(f, m.data + b).isEmpty(), d.rifiutata) << d.testo;
            }
            // month list and note lines
            evento(h, MSG_ON_ENTER, 107 + b);
            EXPECT_EQ(campo(f, 107 + b)->GetCountComboBox(), 12);
            entra(f, m.note + b);
            EXPECT_EQ(infoMask(f), m.note_);

            // a filled row without tax code: one warning, the module saved anyway
            SetAsStringByIdMask(m.tributo + b, QString(), true);
            // The amount goes into the first row, without the offset b. The last row still holds
            // the date accepted above and no tax code.
            SetAsStringByIdMask(m.importo, QStringLiteral("150"), true);
            messaggi();
            EXPECT_TRUE(f.SalvaQuadro());
            EXPECT_EQ(messaggi(), QStringList{m.intestazione + QStringLiteral("\n\nRigo compilato e tributo assente")});
            // Gives the first row its tax code, and the next save is silent. The last row has a
            // date but no tax code and still raises nothing, so a date alone does not make a row
            // count as filled.
            SetAsStringByIdMask(m.tributo, QString::fromUtf8(m.buono), true);
            messaggi();
            EXPECT_TRUE(f.SalvaQuadro());
            EXPECT_EQ(messaggi(), QStringList{}) << "rows without values are not checked";
        });
        // One stored row after two saves: the module's eleven rows share a single database row,
        // and the second save updates it instead of adding another.
        EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select count(*) from %1 where key1 = ?")
                                            .arg(QString::fromUtf8(m.tabella)),
                                        {CF}))
                      .toInt(),
                  1);
    }
}

// The same pattern as for ST, but with no section to choose: the codes are checked against one
// list. 3848 and 125E pass, 3802 is refused although ST's section 2 accepts it, and the refused
// text stays in the field.
TEST_P(RegoleST770, MunicipalSurtaxRowChecksItsCodesAndWarnsOnSave)
{
    maschera(6113, [&](TMaskForm& f) {
        for (const auto& [codice, nonValido] : {std::pair{"3848", false}, std::pair{"125E", false},
                                                std::pair{"3802", true}, std::pair{"", false}}) {
            SetAsStringByIdMask(113, QString::fromUtf8(codice), true);
            messaggi();
            evento(GestioneQuadroSV, MSG_ON_EXIT, 113);
            EXPECT_EQ(messaggi(), nonValido ? QStringList{NON_VALIDO} : QStringList{}) << codice;
            EXPECT_EQ(testo(f, 113), QString::fromUtf8(codice));
        }
        entra(f, 112);
        const QStringList info = infoMask(f);
        // Guards the index size - 6 below against a list shorter than six lines.
        ASSERT_GE(info.size(), 6);
        EXPECT_EQ(info.mid(info.size() - 6), NoteSV()) << "added below what the list holds";

        entra(f, 113);
        SetAsStringByIdMask(113, QString(), true);
        // The year is enough to make the row count as filled: with 113 empty the save gives
        // exactly one warning. Code 20 in field 115 then stands in for the tax code and the second
        // save is silent.
        imposta(GestioneQuadroSV, 106, QStringLiteral("2024"));
        messaggi();
        EXPECT_TRUE(f.SalvaQuadro());
        EXPECT_EQ(messaggi(), QStringList{TRIBUTO_ASSENTE});
        imposta(GestioneQuadroSV, 115, QStringLiteral("20"));
        messaggi();
        EXPECT_TRUE(f.SalvaQuadro());
        EXPECT_EQ(messaggi(), QStringList{});
    });
    // Read after the mask has closed: the year typed in 106 is in the stored row, so the warned
    // save did not drop it.
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select svxxx001b from tbl_2025_sv where key1 = ?"), {CF}))
                  .toString()
                  .trimmed(),
              QStringLiteral("2024"));
}

TEST_P(RegoleST770, SumsToNonResidentsOfferTheirListsAndLimitWithholdings)
{
    maschera(616, [&](TMaskForm& f) {
        struct Lista {
            int idMask;
            int voci;
            const char* ultima;
        };
        // exceptional events, the first and last income type, sex and causal of the first
        // and last recipient; 108 and 116 lie between the income types and offer nothing
        for (const Lista& l : {Lista{104, 2, "99"}, Lista{107, 13, "13"}, Lista{159, 13, "13"}, Lista{174, 2, "F"},
                               Lista{234, 2, "F"}, Lista{180, 32, "ZO"}, Lista{240, 32, "ZO"}}) {
            SCOPED_TRACE(l.idMask);
            // The values are offered when the field is entered, so the entry event has to come
            // before the list is counted. The count and the last entry together catch a list that
            // is cut short or belongs to another field.
            evento(GestioneQuadroSY, MSG_ON_ENTER, l.idMask);
            TMaskObj* o = campo(f, l.idMask);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->GetCountComboBox(), l.voci);
            EXPECT_TRUE(o->EsisteValoreInComboBox(QString::fromUtf8(l.ultima)));
        }
        EXPECT_TRUE(ValoriQuadroSY(108).isEmpty());
        EXPECT_TRUE(ValoriQuadroSY(116).isEmpty());

        // Each of these fields may not exceed the amount in the field just before it: 500 in 161
        // gives 162 the range 0 to 500. The range is set on entry, so the amount has to be there
        // first.
        for (int limitato : {162, 165, 168, 171}) {
            SCOPED_TRACE(limitato);
            SetAsFloatByIdMask(limitato - 1, 500, true);
            evento(GestioneQuadroSY, MSG_ON_ENTER, limitato);
            // Starting values outside the expected range, so a call that left them untouched could
            // not pass for a range starting at 0.
            double min = -1, max = -1;
            campo(f, limitato)->GetFloatRange(min, max);
            EXPECT_DOUBLE_EQ(min, 0);
            EXPECT_DOUBLE_EQ(max, 500);
        }
        messaggi();
        EXPECT_TRUE(f.SalvaQuadro()) << "no save checks";
        EXPECT_EQ(messaggi(), QStringList{});
    });
}

// Stores rows for several subjects and two declarants, then changes the subject in field 103 and
// compares the totals. The exit from 103 recalculates them, and so does the take-over event.
TEST_P(RegoleST770, SummaryAddsUpTheSectionsOfTheModulesSubject)
{
    const QString estinto = QStringLiteral("BNCLRA85B42F205X");
    const auto sf = [&](const QString& key1, int key2, const QVariant& filtro, const QVariant& r4, const QVariant& r5,
                        const QVariant& s4, const QVariant& s5) {
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_sf (key1, key2, sf001001, sf004017, sf005017, "
                                             "sf004018, sf005018) values (?, ?, ?, ?, ?, ?, ?)"),
                              {key1, key2, filtro, r4, r5, s4, s5}));
    };
    // Typed nulls, so that the insert stores a NULL and still tells the driver the kind of the
    // column: one for the amounts, one for a subject that was never written.
    const QVariant nullo(QMetaType::fromType<double>());
    const QVariant nessuno(QMetaType::fromType<QString>());
    // the declarant's own rows: a subject never written and an empty one; a null in one
    // column leaves the row's other columns in the sums
    sf(CF, 1, nessuno, 100.0, 50.0, nullo, 3.0);
    // With the row before, this makes the totals of the empty subject: 100 + 50 + 0.1 + 0.2 =
    // 150.3 and 3 + 1 = 4, the null amounts counting as nothing. The third row belongs to another
    // subject and gives 7 and 0. The 1000s of the other declarant must not appear in any total.
    sf(CF, 2, QString(), 0.1, 0.2, 1.0, nullo);
    sf(CF, 3, estinto, 7.0, nullo, nullo, nullo);
    sf(QStringLiteral("VRDLGU70C03F205Z"), 1, QString(), 1000.0, 0.0, 1000.0, 0.0);
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_sy (key1, key2, sy012003) values (?, 1, ?)"), {CF, 12.5}));

    maschera(615, [&](TMaskForm& f) {
        struct Caso {
            QString soggetto;
            double rit, rso, sy;
        };
        const Caso casi[] = {
            {QString(), 150.3, 4, 12.5},
            {estinto, 7, 0, 0},
            {QStringLiteral("X' OR '1'='1"), 0, 0, 0}, // the operator's text matches no row
        };
        for (const Caso& c : casi) {
            SCOPED_TRACE(c.soggetto.toStdString());
            SetAsStringByIdMask(103, c.soggetto, true);
            evento(GestioneQuadroSS, MSG_ON_EXIT, 103);
            EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(104, true), c.rit);
            EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(105, true), c.rso);
            EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(127, true), c.sy);
            EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(119, true), 0) << "no rows in SI";
        }
        // a typed total is replaced on the next take-over
        SetAsStringByIdMask(103, QString(), true);
        // 999 stands for a total typed over by hand; the take-over event reads the rows again and
        // brings back 150.3, which is also what the save stores.
        SetAsFloatByIdMask(104, 999, true);
        evento(GestioneQuadroSS, MSG_DORIPRESA);
        EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(104, true), 150.3);
        EXPECT_EQ(testo(f, 104).isEmpty(), false);
        EXPECT_TRUE(f.SalvaQuadro());
    });
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_ss"), QStringLiteral("ss002001")).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
              150.3);
}

TEST_P(RegoleST770, CreditsTakeTheDeclarantsDetailRowsByCode)
{
    const auto di = [&](const QString& key1, int key2, int rigo, const QString& codice, double importo) {
        // Builds the column names from the row number padded to three digits: row 1 gives di001002
        // for the code and di001005 for the amount, row 20 gives di020002 and di020005.
        const QString r = QStringLiteral("di") + QString::number(rigo).rightJustified(3, QLatin1Char('0'));
        esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_di set ") + r + QStringLiteral("002 = ?, ") + r
                                  + QStringLiteral("005 = ? where key1 = ? and key2 = ?"),
                              {codice, importo, key1, key2}));
    };
    // The helper di only updates, and an update that matches no row changes nothing without an
    // error, so the rows must exist before it is called.
    for (const auto& [key1, key2] : {std::pair{CF, 1}, std::pair{CF, 2}, std::pair{QStringLiteral("VRDLGU70C03F205Z"), 1}})
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_di (key1, key2) values (?, ?)"), {key1, key2}));
    di(CF, 1, 1, "A", 100.1);
    di(CF, 1, 2, "C", 49.9);
    di(CF, 1, 3, "G", 1000); // no SX field
    di(CF, 1, 4, "I", 20);
    di(CF, 1, 20, "K", 7);
    di(CF, 1, 5, "O", 5); // no SX field
    di(CF, 2, 1, "Q", 3.5);
    di(QStringLiteral("VRDLGU70C03F205Z"), 1, 1, "A", 900);

    maschera(612, [&](TMaskForm& f) {
        // First the take-over, which collects the detail amounts by code, then amounts entered by
        // hand, then the calculation that combines the two.
        evento(GestioneQuadroSX, MSG_DORIPRESA);
        SetAsFloatByIdMask(103, 10, true);
        SetAsFloatByIdMask(121, 500, true);
        SetAsFloatByIdMask(191, 0.1, true);
        SetAsFloatByIdMask(190, 0.2, true);
        evento(GestioneQuadroSX, MSG_CALCOLO);
        struct Atteso {
            int idMask;
            double valore;
        };
        // A and C give 100.1 + 49.9 = 150 in 119, and with the 10 of field 103 field 120 holds
        // 160. The 500 typed in 121 is cut to those 160, leaving 0 in 122. Field 196 is 3.5 + 0.1
        // + 0.2 = 3.8: the 3.5 of code Q comes from the declarant's second detail element, so the
        // take-over is not limited to the first. The other declarant's 900 appears nowhere.
        for (const Atteso& a : {Atteso{119, 150}, Atteso{120, 160}, Atteso{121, 160}, Atteso{122, 0}, Atteso{136, 20},
                                Atteso{154, 7}, Atteso{162, 0}, Atteso{196, 3.8}}) {
            SCOPED_TRACE(a.idMask);
            EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(a.idMask, true), a.valore);
        }
        // a negative row 4 is written as 0
        SetAsFloatByIdMask(110, 500, true);
        evento(GestioneQuadroSX, MSG_CALCOLO);
        EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(120, true), 0);

        // a module other than 1: rows 4 and 37 stay as they are, the later rows are recomputed
        QMap<int, double> primo;
        // Keeps the values calculated as module 1, to be compared after a calculation as module 2.
        // The new amounts in 109 and 132 would change them if these rows were still recalculated;
        // the 30 in 147 does take effect, bringing 154 from 7 to 37.
        for (int id : {119, 120, 121, 122, 136})
            primo[id] = GetAsFloatByIdMask(id, true);
        f.EditSelezione->setText(QStringLiteral("2"));
        SetAsFloatByIdMask(109, 1000, true);
        SetAsFloatByIdMask(132, 40, true);
        SetAsFloatByIdMask(147, 30, true);
        evento(GestioneQuadroSX, MSG_CALCOLO);
        for (auto it = primo.cbegin(); it != primo.cend(); ++it)
            EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(it.key(), true), it.value()) << "module 2, field " << it.key();
        EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(154, true), 37) << "module 2";
        f.EditSelezione->setText(QStringLiteral("1"));
        // Clears the amounts entered for module 2 and calculates again as module 1, so that they
        // play no part in the save checks below.
        for (int id : {109, 132, 147})
            SetAsFloatByIdMask(id, 0, true);
        evento(GestioneQuadroSX, MSG_CALCOLO);

        // the warnings inform and the module is saved
        SetAsFloatByIdMask(111, 10, true);
        SetAsFloatByIdMask(112, 10.01, true);
        messaggi();
        EXPECT_TRUE(f.SalvaQuadro());
        EXPECT_EQ(messaggi(),
                  (QStringList{QStringLiteral("Attenzione : rigo 1 colonna 8 maggiore della somma delle colonne da 1 a 7"),
                               QStringLiteral("Attenzione : rigo 2 colonna 2 maggiore di colonna 1")}));
    });
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_sx"), QStringLiteral("sx004003")).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 150);
}

// Clicks the button of field 117 in three situations, the result being column 2 less column 1 over
// rows 32, 33 and 34 of last year's table. It starts with the table present but last year's
// definitions absent, to show that the table alone is not enough.
TEST_P(RegoleST770, LastYearsResidualCreditsComeFromTheStoredKeyOrTheRealCode)
{
    const QString reale = QStringLiteral("RSSMRA80A01H501U");
    esegui(TIstruzioneSQL(QStringLiteral("create table tbl_2024_sx (key1 varchar(20), key2 integer, sx032001 double precision, "
                                         "sx032002 double precision, sx033001 double precision, sx033002 double precision, "
                                         "sx034001 double precision, sx034002 double precision)")));
    // Gives 500 - 200 = 300; the columns left null count as 0.
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2024_sx (key1, key2, sx032002, sx032001) values (?, 1, 500, 200)"),
                          {reale}));
    maschera(612, [&](TMaskForm&) {
        // A value no calculation here would give, so finding it unchanged proves that the click
        // wrote nothing.
        SetAsFloatByIdMask(117, 1, true);
        evento(GestioneQuadroSX, MSG_ON_CLICK_EDIT_BUTTON, 117);
        EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(117, true), 1) << "without last year's definitions nothing happens";

        ASSERT_TRUE(AggiornaFileTabella(GetNomeTabellaFile(QStringLiteral("QRT-2024.inf")), QStringLiteral("QRT-2024.inf"),
                                        QByteArray("[x]\r\n"), QStringLiteral("20250101000000")));
        evento(GestioneQuadroSX, MSG_ON_CLICK_EDIT_BUTTON, 117);
        EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(117, true), 300) << "by the real code: the stored key has no row";

        // the stored key of a declarant numbered beside its real code is read first
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2024_sx (key1, key2, sx033002, sx034002, sx034001) "
                                             "values (?, 1, 40.1, 10, 0.05)"),
                              {reale + QStringLiteral("-2")}));
        PrgConf.CurrDich.CodFiscEsteso = reale + QStringLiteral("-2");
        evento(GestioneQuadroSX, MSG_ON_CLICK_EDIT_BUTTON, 117);
        EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(117, true), 50.05);
        // PrgConf is global and outlives the script, so the declarant's key is put back for
        // whatever runs after it.
        PrgConf.CurrDich.CodFiscEsteso = reale;
    });
}

TEST_P(RegoleST770, CreditDetailOffersCodesAndYears)
{
    maschera(6151, [&](TMaskForm& f) {
        // Two pairs of fields from different rows of the mask: 104 and 180 offer the 14 codes, 105
        // and 181 the 5 years. A handler that served only the first row would fail on the second
        // field of each pair.
        for (const auto& [idMask, voci] : {std::pair{104, 14}, std::pair{180, 14}, std::pair{105, 5}, std::pair{181, 5}}) {
            evento(GestioneQuadroDI, MSG_ON_ENTER, idMask);
            EXPECT_EQ(campo(f, idMask)->GetCountComboBox(), voci) << idMask;
        }
        EXPECT_TRUE(ValoriQuadroDI(106).isEmpty()) << "amounts have no list";
        EXPECT_TRUE(campo(f, 104)->EsisteValoreInComboBox(QStringLiteral("Q")));
        EXPECT_TRUE(campo(f, 105)->EsisteValoreInComboBox(QStringLiteral("2022")));
    });
}
