/*
 * Checks what ViewAUFormByCF shows and asks for a given code, against two cards inserted in
 * au_2025 before each test. The fixture puts recorders in two frame hooks, one for the code check
 * and one for the editing window, so the tests read from two lists what was called. Dialog scripts
 * and answers are queued in ui before the call, because the call itself consumes them. A code goes
 * through the check, a question if it fails, the search for the card, and then either the dialog
 * or the offer to create the card.
 */
#include "StampaQString.h"
#include "database/DefinizioniSupport.h"
#include "database/windows/LibViewAU.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class SchedaAnagrafica : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is tested here
        // before the database is used.
        if (HasFatalFailure())
            return;
        ResetFrameHooks();
        // The shipped definitions, with a registry that has every column of the card.
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("anagrafica"));
        ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
        // The person has seat fields filled in too, so a seat group that stays hidden does so
        // because of the kind of subject, not for want of data.
        esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome, datanascit, sesso, codcom, cap_r, comune_r, "
                              "ind_r, cap_sl, comune_sl) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              {"RSSMRA80A01H501U", "ROSSI", "MARIO", QDate(1980, 1, 1), "M", "H501", "00118", "ROMA",
                               "VIA ROMA 1", "99999", "NON MOSTRATO"}));
        esegui(TIstruzioneSQL("insert into au_2025 (key1, part_iva, cogn_rag_s, nome, cap_sl, comune_sl, ind_sl, "
                              "comune_df) values (?, ?, ?, ?, ?, ?, ?, ?)",
                              {"01234567897", "01234567897", "ALFA S.R.L.", "", "20121", "MILANO", "VIA DANTE 2",
                               "MILANO"}));
        FrameHooks().ControllaCodiceFiscale = [this](const QString& codice, bool silenzioso) {
            EXPECT_TRUE(silenzioso);
            controllati << codice;
            return codice != QStringLiteral("ERRATO");
        };
        // The code is read when the hook runs, so it must already be in PrgConf.Temp by then.
        FrameHooks().ModificaAnagrafica = [this] { aperture << PrgConf.Temp.CFModificaAU; };
    }
    void TearDown() override
    {
        // The hooks capture this, so they must not outlive the fixture.
        ResetFrameHooks();
        DefinizioniTest::TearDown();
    }
    static TFormViewAnagrafica& Form(QDialog& d)
    {
        auto* f = dynamic_cast<TFormViewAnagrafica*>(&d);
        // Throws because a gtest ASSERT cannot be used in a function that returns a value.
        if (!f)
            throw std::runtime_error("finestra inattesa");
        return *f;
    }
    QStringList controllati;
    QStringList aperture;
};

TEST_P(SchedaAnagrafica, APersonShowsResidenceAndACompanyItsSeat)
{
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = Form(d);
        // isVisible answers true only when the parents are shown as well; without this the groups
        // expected to be visible would read as hidden.
        f.show();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Scheda anagrafica"));
        EXPECT_EQ(f.Campo(QStringLiteral("key1"))->text(), QStringLiteral("RSSMRA80A01H501U"));
        EXPECT_EQ(f.Campo(QStringLiteral("cogn_rag_s"))->text(), QStringLiteral("ROSSI"));
        EXPECT_EQ(f.Campo(QStringLiteral("datanascit"))->text(), QStringLiteral("01/01/1980"));
        EXPECT_EQ(f.Campo(QStringLiteral("comune_r"))->text(), QStringLiteral("ROMA"));
        EXPECT_TRUE(f.Campo(QStringLiteral("key1"))->isReadOnly());
        EXPECT_TRUE(f.GroupResidenza->isVisible());
        EXPECT_TRUE(f.GroupLuogoAttivita->isVisible());
        EXPECT_FALSE(f.GroupSedeLegale->isVisible());
        EXPECT_FALSE(f.GroupDomicilioFiscale->isVisible());
        EXPECT_FALSE(f.ButtonModifica->isVisible());
        f.ButtonEsci->click();
        return f.result();
    });
    ViewAUFormByCF(QStringLiteral("RSSMRA80A01H501U"), false);
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = Form(d);
        f.show();
        EXPECT_EQ(f.Campo(QStringLiteral("comune_sl"))->text(), QStringLiteral("MILANO"));
        EXPECT_FALSE(f.GroupResidenza->isVisible());
        EXPECT_FALSE(f.GroupLuogoAttivita->isVisible());
        EXPECT_TRUE(f.GroupSedeLegale->isVisible());
        EXPECT_TRUE(f.GroupDomicilioFiscale->isVisible());
        EXPECT_TRUE(f.ButtonModifica->isVisible());
        f.ButtonModifica->click();
        return f.result();
    });
    ViewAUFormByCF(QStringLiteral("01234567897"), true);
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 2);
    // Only the second call, made with true, had the button to click, so one code is recorded for
    // two dialogs.
    EXPECT_EQ(aperture, QStringList{QStringLiteral("01234567897")});
}

TEST_P(SchedaAnagrafica, AWrongOrMissingCodeAsksFirst)
{
    // An empty code ends the call before the check: no question and nothing recorded.
    ViewAUFormByCF(QString(), true);
    EXPECT_TRUE(ui->shown.empty());
    EXPECT_TRUE(controllati.isEmpty());

    // A code that fails the check, answered "No": nothing opens.
    ui->questionAnswers.push_back(MR_NO);
    ViewAUFormByCF(QStringLiteral("ERRATO"), true);
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(ui->shown[0].text, QStringLiteral("Codice fiscale/partita iva errata\r\nVuoi continuare?"));
    EXPECT_EQ(ui->shown[0].kind, MSG_KIND_CONFERMA);
    EXPECT_EQ(ui->shown[0].defaultIndex, 1); // "No" preselected

    // Answered "Si", and the code has no card: offered to create it.
    ui->shown.clear();
    // Answers are taken in order: the first accepts the wrong code, the second accepts creating
    // the card.
    ui->questionAnswers = {MR_YES, MR_YES};
    ViewAUFormByCF(QStringLiteral("ERRATO"), true);
    ASSERT_EQ(ui->count(QStringLiteral("question")), 2);
    EXPECT_EQ(ui->last(QStringLiteral("question"))->text, QStringLiteral("Scheda anagrafica non trovata...la vuoi creare?"));
    EXPECT_EQ(ui->last(QStringLiteral("question"))->kind, MSG_KIND_ATTENZIONE);
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    EXPECT_EQ(aperture, QStringList{QStringLiteral("ERRATO")});

    // This code passes the check, so the single answer goes to the offer to create, and the list
    // keeps its one earlier entry.
    ui->questionAnswers = {MR_NO};
    ViewAUFormByCF(QStringLiteral("BNCNNA75C41L219Y"), true);
    EXPECT_EQ(aperture.size(), 1);
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
}

} // namespace

DZ_DB_TEST_SUITE(SchedaAnagrafica);
