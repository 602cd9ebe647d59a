/*
 * Calls the free functions that reach a mask's fields, pages, information list and command buttons
 * by number, first with no form open and then on a small two-page mask. The fixture stores a
 * definition and a layout text in the test database, loads the definition and builds the form,
 * which becomes the CurrMaskForm those functions work on. Results are read back through the same
 * functions or from the form's own objects. The scripted user interface records each message, so a
 * message count tells whether a call reported an error. These counts add up within a test, which
 * makes the order of calls matter.
 */
#include "MaskDbSupport.h"

#include "StampaQString.h"
#include "frame/LibGlobals.h"
#include "masks/LibBldMaskForm.h"
#include "masks/LibMaskApi.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Both the slot in ResInfoList and the number quoted in the unknown-IdMask message, so the
// expected "IdRes: 150" has to change with it. It may not exceed MAX_ID_RES, the last slot the
// base fixture makes.
constexpr int ID_API = 150;

// The order of the fields is part of the tests. key2 carries IdMask 15, the number the selection
// box also answers to, so that both can be told apart.
const char* const RES_API = R"([globale]
FileDBF=tbl_api
Titolo=Maschera di prova
FileMSK=api.msk

[key1]
Posizione=1
TipoCampo=A
LenCampo=16
IdMask=0

[key2]
Posizione=2
TipoCampo=S
IdMask=15

[ap001001]
Posizione=3
TipoCampo=A
LenCampo=16
TipoInput=1
IdMask=101

[ap001002]
Posizione=4
TipoCampo=N
TipoInput=2
IdMask=102

[ap002001]
Posizione=5
TipoCampo=A
LenCampo=1
TipoInput=14
IdMask=103

[ap003001]
Posizione=6
TipoCampo=A
LenCampo=11
TipoInput=8
IdMask=104
)";

// The functions number these pages 1 and 2, while form->Sezioni counts from 0. The field with
// IdMask 104 sits on page 2, so collapsing or hiding that page decides whether it can take the
// focus.
const char* const MSK_API = R"([Pagina 1]
###
Codice:                 Importo:
Scelta:
[Pagina 2]
###
Partita IVA:
)";

class MaskApi : public MaskDbTest {
protected:
    void SetUp() override
    {
        // A fatal assertion leaves only the function it stands in, so a failed base set-up still
        // returns here. Without the check that follows, the build would run with no database.
        MaskDbTest::SetUp();
        if (HasFatalFailure())
            return;
        memorizza(QStringLiteral("api.res"), QString::fromUtf8(RES_API));
        memorizza(QStringLiteral("api.msk"), QString::fromUtf8(MSK_API));
        // The texts must be stored before this point, and the definition loaded before the build
        // that looks it up by id.
        caricaRes(QStringLiteral("api.res"), ID_API);
        costruisci(ID_API);
        form->CurrNomeTabella = QStringLiteral("tbl_api");
    }
    // Gives the latest message recorded so far. The tests assert that one exists before they first
    // dereference it.
    const ScriptedUiService::Shown* ultimoMessaggio() { return ui->last(QStringLiteral("message")); }
};

} // namespace

// A plain test with no database. The neutral answer is not the same for all functions: pages count
// as visible and not closed, and the edit mode counts as insertion.
TEST(MaskApiSenzaForm, EveryRoutineIsANoOpWithItsNeutralAnswer)
{
    testsupport::ScriptedUi ui;
    // The form pointer is global, so it is cleared here rather than taken as null.
    CurrMaskForm = nullptr;
    EXPECT_EQ(GetMaskObj(101, true), nullptr);
    EXPECT_EQ(GetAsIntegerByIdMask(15, true), 0);
    EXPECT_EQ(GetAsFloatByIdMask(101, true), 0.0);
    EXPECT_EQ(GetAsStringByIdMask(15, true), QString());
    SetAsStringByIdMask(101, QStringLiteral("x"), true);
    EXPECT_EQ(GetIdMaskByNomeCampo(QStringLiteral("key1")), -1);
    EXPECT_FALSE(CanFocusByIdMask(101, true));
    EXPECT_TRUE(SezioniVisibili({1}));
    EXPECT_FALSE(SezioniChiuse({1}));
    EXPECT_TRUE(IsEditModeInserimento());
    EXPECT_FALSE(IsEnabledBottoneMenu(bmSalva));
    EXPECT_EQ(CreaLabelInSezione(1, 0, 50, QStringLiteral("x"), 8, Qt::AlignLeft, -1, Qt::black), nullptr);
    EXPECT_EQ(AddEditButtonByIdMask(101, VK_F8, -1, QString(), true), nullptr);
    AssignIdMaskToAnagrUnica(101, {}, {});
    DisplayInfoMask(true, QStringLiteral("x"));
    // Counts whatever was shown, not only messages, although the calls above pass true where an
    // unknown field would otherwise be reported.
    EXPECT_EQ(ui->shown.size(), 0u);
}

TEST_F(MaskApi, ValuesByIdMaskAndTheUnknownIdMask)
{
    // The amount field formats to two decimals with a comma, so "1234,5" reads back as "1234,50"
    // while its float value stays 1234.5.
    SetAsStringByIdMask(102, QStringLiteral("1234,5"), true);
    EXPECT_EQ(GetAsStringByIdMask(102, true), QStringLiteral("1234,50"));
    EXPECT_EQ(GetAsFloatByIdMask(102, true), 1234.5);
    SetAsFloatByIdMask(102, -3, true);
    EXPECT_EQ(GetAsIntegerByIdMask(102, true), -3);
    SetAsIntegerByIdMask(101, 42, true);
    EXPECT_EQ(GetAsStringByIdMask(101, true), QStringLiteral("42"));
    // The definition spells the name in lower case: the lookup ignores case.
    EXPECT_EQ(GetIdMaskByNomeCampo(QStringLiteral("AP001002")), 102);
    EXPECT_EQ(GetIdMaskByNomeCampo(QStringLiteral("nessuno")), -1);
    // A zero-based position in field order: key1, key2, 101 and 102 take 0 to 3, so 103 is at 4.
    EXPECT_EQ(IndexOfIdMask(103), 4);

    SetIntRangeByIdMask(104, 1, 2, true);
    SetFloatRangeByIdMask(102, 0, 10, true);
    double mi = 0, ma = 0;
    GetMaskObj(102, false)->GetFloatRange(mi, ma);
    EXPECT_EQ(ma, 10.0);
    // Each limit is converted on its own: "5" becomes the new minimum, while "x" is no number and
    // leaves the maximum of 10 set above.
    SetStringRangeByIdMask(102, QStringLiteral("5"), QStringLiteral("x"), true);
    GetMaskObj(102, false)->GetFloatRange(mi, ma);
    EXPECT_EQ(mi, 5.0);
    EXPECT_EQ(ma, 10.0);
    // Clearing first makes the count of 1 independent of what the build put in the list.
    ClearItemsComboBoxByIdMask(103, true);
    AddItemComboBoxByIdMask(103, QStringLiteral("A"), QStringLiteral("Altro"), true);
    EXPECT_EQ(GetMaskObj(103, false)->GetCountComboBox(), 1);
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);

    // The focused field answers first, even when another field has its IdMask too.
    form->CurrMaskObj = GetMaskObj(104, false);
    EXPECT_EQ(GetMaskObj(104, false), form->CurrMaskObj.data());

    // The last argument decides whether an unknown IdMask is reported: false stays silent here,
    // true shows exactly one message below.
    EXPECT_EQ(GetAsStringByIdMask(999, false), QString());
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);
    SetAsStringByIdMask(999, QStringLiteral("x"), true);
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_EQ(ultimoMessaggio()->kind, MSG_KIND_INFORMAZIONE);
    EXPECT_TRUE(ultimoMessaggio()->text.startsWith(
        QStringLiteral("Errore interno\r\nGetMaskObj\r\nIdentificativo campo non trovato nella res\r\n"
                       "IdMask: 999\r\nIdRes: 150\r\nNomeTabella: tbl_api")))
        << ultimoMessaggio()->text.toStdString();
}

// IdMask 15 names two things. The integer and string calls and the float write go to
// EditSelezione, while the float read finds key2, which is empty and gives 0.
TEST_F(MaskApi, SelectionBoxAnswersForIdMask15)
{
    form->EditSelezione->setText(QStringLiteral("3"));
    EXPECT_EQ(GetAsIntegerByIdMask(15, true), 3);
    EXPECT_EQ(GetAsStringByIdMask(15, true), QStringLiteral("3"));
    // The box gets the shortest form with a comma, "2,5", without the padding to two decimals of
    // an amount field.
    SetAsFloatByIdMask(15, 2.5, true);
    EXPECT_EQ(form->EditSelezione->text(), QStringLiteral("2,5"));
    SetAsIntegerByIdMask(15, 7, true);
    EXPECT_EQ(form->EditSelezione->text(), QStringLiteral("7"));
    EXPECT_FALSE(CanFocusByIdMask(15, true));

    // An empty box reads as 0 even though CurrKey2 is 4. CurrKey2 stands in for it only once
    // FRicalcolo is set.
    form->CurrKey2 = 4;
    form->EditSelezione->clear();
    EXPECT_EQ(GetAsIntegerByIdMask(15, true), 0);
    form->FRicalcolo = true;
    EXPECT_EQ(GetAsIntegerByIdMask(15, true), 4);

    // key2 carries IdMask 15 in the definition, so the float read finds that field.
    EXPECT_EQ(GetAsFloatByIdMask(15, true), 0.0);
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);
}

TEST_F(MaskApi, VisibilityFocusAndPages)
{
    form->show();
    // A range whose start is above its end is empty, so 101 stays visible. The next range, 101 to
    // 102, includes both ends.
    SetVisibleRangeByIdMask(104, 101, false, true);
    EXPECT_TRUE(GetMaskObj(101, false)->Visible());
    SetVisibleRangeByIdMask(101, 102, false, true);
    EXPECT_FALSE(GetMaskObj(101, false)->Visible());
    EXPECT_FALSE(GetMaskObj(102, false)->Visible());
    EXPECT_FALSE(CanFocusByIdMask(101, true));
    SetVisibleByIdMask({101}, true, true);
    EXPECT_TRUE(CanFocusByIdMask(101, true));

    // A collapsed page opens when one of its fields is to take the focus.
    SetStatoSezioni({2}, true, true, true);
    EXPECT_TRUE(SezioniChiuse({2}));
    // True only when each listed page is closed, and page 1 is still open.
    EXPECT_FALSE(SezioniChiuse({1, 2}));
    EXPECT_FALSE(CanFocusByIdMask(104, true));
    SetFocusByIdMask(104, true);
    EXPECT_FALSE(form->Sezioni[1]->Collapsed());
    // The focus change has to be processed before hasFocus can show it.
    QApplication::processEvents();
    EXPECT_TRUE(GetMaskObj(104, false)->InputControl()->hasFocus());

    // Only a change of visibility posts the message to the form.
    QApplication::processEvents();
    // Taken after the queue is drained: the form counts a posted message only when events are
    // processed, so one still pending would be added to the later counts.
    const int prima = form->AggiornamentiSezioniRicevuti;
    SetStatoSezioni({2}, false, true, true);
    QApplication::processEvents();
    EXPECT_EQ(form->AggiornamentiSezioniRicevuti, prima);
    // Page 9 does not exist and is skipped. Page 2 is hidden and posts one message, and later an
    // unknown page does not make SezioniVisibili false.
    SetStatoSezioni({2, 9}, false, false, false);
    QApplication::processEvents();
    EXPECT_EQ(form->AggiornamentiSezioniRicevuti, prima + 1);
    EXPECT_FALSE(SezioniVisibili({1, 2}));
    EXPECT_TRUE(SezioniVisibili({1, 9}));
    EXPECT_FALSE(form->Sezioni[1]->CaptionVisible());
    // A field on a hidden page is left alone.
    SetFocusByIdMask(104, true);
    EXPECT_TRUE(form->Sezioni[1]->isHidden());
}

TEST_F(MaskApi, InformationListAndLabels)
{
    DisplayInfoMask(false, QStringLiteral("Nota senza trattino"));
    DisplayInfoMask(false, QStringLiteral("B2 - Altro"));
    DisplayInfoMask(false, QStringLiteral("a1 - Totale"));
    // An empty text adds no row, so four calls leave three.
    DisplayInfoMask(false, QString());
    EXPECT_EQ(form->TreeListInfo->topLevelItemCount(), 3);
    // The key is the part before " - ", compared without case: "A1" finds "a1 - Totale". A row
    // with no dash has no key, so the next search leaves the current row alone.
    FocusDisplayInfoMask(QStringLiteral("A1"));
    ASSERT_NE(form->TreeListInfo->currentItem(), nullptr);
    EXPECT_EQ(form->TreeListInfo->currentItem()->text(0), QStringLiteral("a1 - Totale"));
    FocusDisplayInfoMask(QStringLiteral("Nota senza trattino"));
    EXPECT_EQ(form->TreeListInfo->currentItem()->text(0), QStringLiteral("a1 - Totale"));
    // True empties the list before adding, which leaves one row.
    DisplayInfoMask(true, QStringLiteral("Solo"));
    EXPECT_EQ(form->TreeListInfo->topLevelItemCount(), 1);

    QLabel* l = CreaLabelInSezione(1, 20, 100, QStringLiteral("Nota"), 10, Qt::AlignRight, 80, Qt::red);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->parentWidget(), GetPanelSezione(form.get(), 1));
    // Coordinates are relative to the page's panel: x is kept, and the y of 100 comes out as 58.
    EXPECT_EQ(l->geometry().topLeft(), QPoint(20, 58));
    EXPECT_EQ(l->width(), 80);
    EXPECT_EQ(l->font().pointSize(), 10);
    QLabel* r = CreaLabelInSezioneRiga(2, 5, 3, QStringLiteral("Riga tre"), 8, Qt::AlignLeft, 300, Qt::black);
    ASSERT_NE(r, nullptr);
    // Rows count from 1, 18 pixels each, after a top margin of 6: row 3 starts at 2 * 18 + 6 = 42.
    EXPECT_EQ(r->y(), 2 * 18 + 6);
    EXPECT_LT(r->width(), 300);
    EXPECT_EQ(CreaLabelInSezione(3, 0, 50, QStringLiteral("x"), 8, Qt::AlignLeft, -1, Qt::black), nullptr);
}

TEST_F(MaskApi, CommandButtonsAndTheirBars)
{
    SetEnabledBottoniMenu({bmSalva, bmCancella}, false);
    EXPECT_FALSE(IsEnabledBottoneMenu(bmSalva));
    EXPECT_TRUE(IsEnabledBottoneMenu(bmNuovo));
    // A number outside the set of buttons answers false instead of failing.
    EXPECT_FALSE(IsEnabledBottoneMenu(13));
    EXPECT_FALSE(IsVisibleBottoneMenu(-1));

    SetVisibleBottoniMenu({bmIstruzioni, bmStampa, bmCalcolatrice}, false);
    EXPECT_FALSE(IsVisibleBottoneMenu(bmStampa));
    EXPECT_FALSE(form->BarOperazioni->isHidden()); // "Crea C.F." still there
    // This takes the last visible button of its bar, and the bar hides with it. Showing bmStampa
    // below brings the bar back.
    SetVisibleBottoniMenu({bmCreaCodFisc}, false);
    EXPECT_TRUE(form->BarOperazioni->isHidden());
    EXPECT_TRUE(form->BarAvanzate->isHidden());
    SetVisibleBottoniMenu({bmStampa}, true);
    EXPECT_FALSE(form->BarOperazioni->isHidden());
    EXPECT_EQ(form->Bottone(bmSalvaEdEsci)->text(), QStringLiteral("Salva ed esci"));
    EXPECT_EQ(form->Bottone(bmCreaCodFisc)->text(), QStringLiteral("Crea C.F."));
}

TEST_F(MaskApi, RegistryLink)
{
    // Only text fields can be linked.
    AssignIdMaskToAnagrUnica(102, {QStringLiteral("cogn_rag_s")}, {101});
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ultimoMessaggio()->text.startsWith(
        QStringLiteral("Funzione: AssignIdMaskToAnagrUnica\r\n"
                       "Tipo di input valido: [TIPO_INPUT_STRINGA, TIPO_INPUT_STRING_NUMERICA]\r\n"
                       "Nome campo: ap001002\r\nNome campi anagrafica unica: cogn_rag_s\r\nId mask dest: 101")))
        << ultimoMessaggio()->text.toStdString();
    // A refused link leaves the field untouched: no buttons are added.
    EXPECT_TRUE(GetMaskObj(102, false)->EditButtons.isEmpty());

    // Names and destinations pair up by position, so two names with one destination are refused,
    // and so is a destination with no names.
    AssignIdMaskToAnagrUnica(101, {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")}, {104});
    EXPECT_TRUE(ultimoMessaggio()->text.contains(QStringLiteral("Numero NomeCampiAnagrUnica <> IdMaskDest")));
    AssignIdMaskToAnagrUnica(101, {}, {104});
    EXPECT_TRUE(ultimoMessaggio()->text.contains(QStringLiteral("NomeCampiAnagrUnica non assegnato")));
    EXPECT_FALSE(GetMaskObj(101, false)->LinkAnagrUnica);

    AssignIdMaskToAnagrUnica(101, {QStringLiteral("part_iva")}, {104});
    TMaskObj* o = GetMaskObj(101, false);
    EXPECT_TRUE(o->LinkAnagrUnica);
    EXPECT_EQ(o->NomeCampiAU, QStringList{QStringLiteral("part_iva")});
    // The order counts, because clicks report the button's index. The property "Tag" holds the key
    // each button stands for.
    ASSERT_EQ(o->EditButtons.size(), 2);
    EXPECT_EQ(o->EditButtons[0]->toolTip(), QStringLiteral("Tabella anagrafica"));
    EXPECT_EQ(o->EditButtons[0]->property("Tag").toInt(), VK_F8);
    EXPECT_EQ(o->EditButtons[1]->toolTip(), QStringLiteral("Forza ripresa da anagrafica"));
    EXPECT_EQ(o->EditButtons[1]->property("Tag").toInt(), VK_F5);

    // With both lists empty the link is accepted, but the second button offers viewing and
    // managing instead of a forced reload.
    AssignIdMaskToAnagrUnica(104, {}, {});
    EXPECT_EQ(GetMaskObj(104, false)->EditButtons[1]->toolTip(),
              QStringLiteral("Visualizza/Gestione informazioni anagrafica"));

    // The selection box keeps its lists on the form.
    AssignIdMaskToAnagrUnica(15, {QStringLiteral("cogn_rag_s")}, {101});
    EXPECT_EQ(form->IdMaskDestAUExt, QList<int>{101});
    AssignIdMaskExtToAnagrUnica({}, {101});
    EXPECT_TRUE(ultimoMessaggio()->text.contains(QStringLiteral("Nome campi anagrafica unica non assegnato")));
}

TEST_F(MaskApi, EditButtonsAndFreeingTheForm)
{
    QPushButton* b = AddEditButtonByIdMask(101, VK_F8, -1, QStringLiteral("Cerca"), true, QStringLiteral("uid"),
                                           QString(), true);
    ASSERT_NE(b, nullptr);
    QList<int> cliccati;
    // The handler gets the index of the button within the field, 0 for the first one added.
    GetMaskObj(101, false)->OnEditButtonClick = [&](TMaskObj*, int i) { cliccati << i; };
    b->click();
    EXPECT_EQ(cliccati, QList<int>{0});
    EXPECT_EQ(b->property("HelpKeyword").toString(), QStringLiteral("uid"));

    EXPECT_FALSE(IsEditModeInserimento() && form->EditMode == emModifica);
    form->EditMode = emModifica;
    EXPECT_FALSE(IsEditModeInserimento());

    // Ownership leaves the unique_ptr because LiberaFormSeEsiste destroys the form; otherwise
    // TearDown would delete it again. The call also nulls the pointer passed, so repeating it does
    // nothing.
    TMaskForm* f = form.release();
    LiberaFormSeEsiste(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(CurrMaskForm, nullptr);
    LiberaFormSeEsiste(f);
}
