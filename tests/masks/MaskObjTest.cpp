/*
 * Checks the behaviour of single mask fields without a database: how a value is written, shown and
 * read back, how typing and pasting are filtered, and when leaving a field is refused. A test
 * builds a field from a TResInfoData, which also creates its input control, and then acts through
 * the setters, the handlers or real Qt events. Messages and questions end up in the scripted ui,
 * where answers have to be queued before the call that asks. PrgConf is shared by the fields and
 * decides whether a value outside its limits is refused or put to the operator.
 */
#include "masks/LibMaskObjs.h"
#include "masks/LibMaskCtrls.h"

#include "StampaQString.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Hosts the fields on one panel. The ui member is declared first and so destroyed last, after the
// panel and the fields.
class MaskObj : public ::testing::Test {
protected:
    void SetUp() override
    {
        InterfacciaAttiva = true;
        panel.resize(800, 400);
        panel.show();
    }
    void TearDown() override
    {
        // Fields are destroyed while the globals and the panel are still as the test left them;
        // only then are the globals reset.
        campi.clear();
        ResetFrameGlobals();
    }

    // Covers the common case, with one name used for both the section and the field. Tests that
    // need other settings fill a TResInfoData and call crea.
    TMaskObj* campo(int tipoInput, int lenCampo = 20, int idMask = 101, const QString& nome = QStringLiteral("sf001001"))
    {
        TResInfoData d;
        d.IdRes = 7;
        d.Section = nome;
        d.NomeCampo = nome;
        d.TipoInput = tipoInput;
        d.LenCampo = lenCampo;
        d.IdMask = idMask;
        return crea(d);
    }
    // Creates the field and its control but does not call CompleteSetup, so a test sees the field
    // as it is right after CreateControl. campi owns the object, and the pointer stays good until
    // TearDown.
    TMaskObj* crea(const TResInfoData& d)
    {
        campi.emplace_back(TMaskObj::CreaMaskObj(d));
        TMaskObj* o = campi.back().get();
        o->CreateControl(&panel, &panel);
        return o;
    }
    // The text as shown in the control, which can differ from AsString: an amount has thousands
    // separators only here.
    static QString testo(TMaskObj* o) { return o->Controllo()->Testo(); }

    testsupport::ScriptedUi ui;
    QWidget panel;
    std::vector<std::unique_ptr<TMaskObj>> campi;
};

} // namespace

TEST_F(MaskObj, AmountFieldShowsItsTextAndTurnsRedWhenNegative)
{
    TMaskObj* o = campo(TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, 15);
    ASSERT_NE(qobject_cast<TMaskCurrencyEdit*>(o->InputControl()), nullptr);
    EXPECT_TRUE(o->Calcolatrice());

    // The amount is rounded to two decimals, so 1234,567 becomes 1234,57. AsInteger cuts instead
    // of rounding and gives 1234, not 1235.
    o->SetAsString(QStringLiteral("1234,567"));
    EXPECT_EQ(testo(o), QStringLiteral("1.234,57"));
    EXPECT_EQ(o->AsString(), QStringLiteral("1234,57"));
    EXPECT_EQ(o->AsInteger(), 1234);

    o->SetAsFloat(-5);
    EXPECT_EQ(testo(o), QStringLiteral("-5,00"));
    EXPECT_EQ(o->FontColor(), QColor(255, 0, 0));
    // A positive value has to bring back the normal text colour, or the red of the last negative
    // would stay.
    o->SetAsInteger(7);
    EXPECT_EQ(testo(o), QStringLiteral("7,00"));
    EXPECT_EQ(o->FontColor(), QApplication::palette().color(QPalette::Text));

    // Zero is shown as an empty field but still reads as 0.
    o->SetAsString(QStringLiteral("0,00"));
    EXPECT_EQ(testo(o), QString());
    EXPECT_EQ(o->AsFloat(), 0.0);
}

TEST_F(MaskObj, TextIsTrimmedAndCutToTheFieldLength)
{
    TMaskObj* o = campo(TIPO_INPUT_STRINGA, 5);
    // Spaces are taken off before the cut: cutting first would leave only "ab" of the five
    // characters.
    o->SetAsString(QStringLiteral("   abcdefg "));
    EXPECT_EQ(o->AsString(), QStringLiteral("abcde"));
    // Typed letters become capitals.
    o->SetAsString(QString());
    o->InputControl()->setFocus();
    QTest::keyClicks(o->InputControl(), QStringLiteral("ab1"));
    EXPECT_EQ(o->AsString(), QStringLiteral("AB1"));

    // The type has its own limit of two characters, which wins over the length of 10 asked for
    // here.
    TMaskObj* mese = campo(TIPO_INPUT_MESI, 10);
    mese->SetAsString(QStringLiteral("123"));
    EXPECT_EQ(mese->AsString(), QStringLiteral("12"));
}

TEST_F(MaskObj, NoControlForTypeZeroAndTypesTheMasksDoNotKnow)
{
    TMaskObj* nessuno = campo(TIPO_INPUT_NONE);
    EXPECT_EQ(nessuno->InputControl(), nullptr);
    // With no control to hold it the value is dropped quietly and reads back empty.
    nessuno->SetAsString(QStringLiteral("x"));
    EXPECT_EQ(nessuno->AsString(), QString());
    EXPECT_EQ(nessuno->AddEditButton(QString(), -1, VK_F8, QString(), QString(), false), nullptr);
    EXPECT_FALSE(nessuno->ReadOnly());
    // Both flags read false without a control, so "not read-only" does not mean that the field can
    // be edited.
    EXPECT_FALSE(nessuno->Enabled());

    // Unknown types throw while the field is being built, with the number in the message. Reaching
    // ADD_FAILURE means that a type was accepted.
    for (int tipo : {17, 18, 21, 22, 99}) {
        try {
            campo(tipo);
            ADD_FAILURE() << "tipo " << tipo << " accettato";
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Tipo input non trovato:") + QString::number(tipo));
        }
    }
}

TEST_F(MaskObj, CheckBoxFollowsTheValueWithoutAClick)
{
    TMaskObj* o = campo(TIPO_INPUT_CHECKBOX, 1);
    int click = 0;
    o->OnClick = [&](TMaskObj*) { ++click; };
    auto* cb = qobject_cast<QCheckBox*>(o->InputControl());
    ASSERT_NE(cb, nullptr);
    o->SetAsString(QStringLiteral("X"));
    EXPECT_TRUE(cb->isChecked());
    EXPECT_EQ(o->AsInteger(), 1);
    // Only a capital X counts as checked. A small x clears the box, and the value reads as empty,
    // not as "x".
    o->SetAsString(QStringLiteral("x"));
    EXPECT_FALSE(cb->isChecked());
    EXPECT_EQ(o->AsString(), QString());
    // A number other than zero checks the box, not just 1.
    o->SetAsFloat(2);
    EXPECT_TRUE(cb->isChecked());
    // None of the writes above was a click, so the window must not be told of one.
    EXPECT_EQ(click, 0);

    // Read-only: a click does not change it.
    o->SetReadOnly(true);
    // A real mouse event in the middle of the control, to prove that the control itself holds the
    // click back.
    QTest::mouseClick(cb, Qt::LeftButton, {}, cb->rect().center());
    EXPECT_TRUE(cb->isChecked());
}

// The box as drawn on screen: dark pixels inside it, the tick, only when checked, in
// every look a field's box takes (plain, required, read-only, disabled).
TEST_F(MaskObj, CheckBoxShowsATickOnlyWhenChecked)
{
    struct Caso {
        const char* nome;
        bool obbligatorio, solaLettura, disabilitato;
    };
    const Caso casi[] = {{"plain", false, false, false},
                         {"required", true, false, false},
                         {"read-only", false, true, false},
                         {"disabled", false, false, true}};
    // Each look gets a new field, so no flag carries over from the case before.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        TMaskObj* o = campo(TIPO_INPUT_CHECKBOX, 1);
        auto* cb = dynamic_cast<TMaskCheckBox*>(o->InputControl());
        ASSERT_NE(cb, nullptr);
        o->SetObbligatorio(c.obbligatorio);
        o->SetReadOnly(c.solaLettura);
        o->SetEnabled(!c.disabilitato);
        const QRect casella = cb->RettangoloCasella();
        ASSERT_TRUE(cb->rect().contains(casella));
        // The count below leaves out 2 pixels on each side, so a box of 10 still has an inside 6
        // pixels wide.
        ASSERT_GE(casella.width(), 10);
        // pixels clearly darker than the box's own background, inside its border
        const auto segni = [&](const QString& valore) {
            o->SetAsString(valore);
            const QImage img = cb->grab().toImage();
            const QRect dentro = casella.adjusted(2, 2, -2, -2);
            // The background is sampled from the picture itself, so one threshold serves the
            // different looks. On a grey of 240, for example, only pixels below 180 count.
            const int sfondo = qGray(img.pixel(dentro.topLeft()));
            int n = 0;
            for (int y = dentro.top(); y <= dentro.bottom(); ++y)
                for (int x = dentro.left(); x <= dentro.right(); ++x)
                    n += qGray(img.pixel(x, y)) < sfondo - 60 ? 1 : 0;
            return n;
        };
        EXPECT_EQ(segni(QString()), 0) << "unchecked: an empty box";
        // Asks for at least 10 dark pixels and not for an exact shape, so the drawing of the tick
        // may change.
        EXPECT_GE(segni(QStringLiteral("X")), 10) << "checked: a tick";
        // Shows that the tick is erased again and does not stay from the previous drawing.
        EXPECT_EQ(segni(QString()), 0) << "unchecked again";
    }
}

TEST_F(MaskObj, ValueListsOfListTypesOnly)
{
    TMaskObj* sesso = campo(TIPO_INPUT_M_F, 1);
    EXPECT_EQ(sesso->GetCountComboBox(), 2);
    // Positions count from 1 and letter case is ignored, so "m" finds the first entry. Position 0
    // means not found.
    EXPECT_EQ(sesso->IndexValoreComboBox(QStringLiteral("m")), 1);
    EXPECT_EQ(sesso->IndexValoreComboBox(QStringLiteral("X")), 0);
    EXPECT_EQ(sesso->GetDescrizioneComboBox(2, QStringLiteral("?")), QStringLiteral("Femminile"));
    // Positions past the end, and 0 below, return the fallback and do not fail.
    EXPECT_EQ(sesso->GetValoreComboBox(3, QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_EQ(sesso->GetValoreComboBox(0, QStringLiteral("?")), QStringLiteral("?"));

    TMaskObj* lista = campo(TIPO_INPUT_COMBOBOX, 2);
    EXPECT_EQ(lista->GetCountComboBox(), 0);
    lista->AddItemComboBox(QStringLiteral("A"), QStringLiteral("Prima"));
    lista->AddItemComboBox(QStringLiteral("B"), QString());
    lista->SetDescrizioneComboBox(2, QStringLiteral("Seconda"));
    // Position 5 does not exist in a list of two; the entries already there stay usable.
    lista->SetValoreComboBox(5, QStringLiteral("Z"));
    EXPECT_TRUE(lista->EsisteValoreInComboBox(QStringLiteral("b")));
    EXPECT_EQ(lista->GetDescrizioneComboBox(2, QString()), QStringLiteral("Seconda"));
    // For this type the default list is empty, so the entries added by the program are lost.
    lista->AssignDefaultValues();
    EXPECT_EQ(lista->GetCountComboBox(), 0);

    TMaskObj* testoLibero = campo(TIPO_INPUT_STRINGA);
    // A type without a list ignores the entry, so callers have to look at the count to know
    // whether it was taken.
    testoLibero->AddItemComboBox(QStringLiteral("A"), QString());
    EXPECT_EQ(testoLibero->GetCountComboBox(), 0);
    EXPECT_FALSE(testoLibero->EsisteValoreInComboBox(QStringLiteral("A")));
}

TEST_F(MaskObj, ReadOnlyEnabledVisibleReachTheEditButtons)
{
    TMaskObj* o = campo(TIPO_INPUT_STRINGA, 16);
    // The control is moved before the buttons are added, because their place is worked out from
    // its geometry.
    o->InputControl()->move(10, 20);
    QPushButton* a = o->AddEditButton(QStringLiteral("Primo"), -1, VK_F8, QString(), QString(), true);
    QPushButton* b = o->AddEditButton(QStringLiteral("Secondo"), 3, VK_F5, QString(), QStringLiteral("Vai"), false);
    ASSERT_TRUE(a && b);
    // right() is the last pixel inside a rectangle, so + 1 puts the first button directly against
    // the control. The + 2 of the next one leaves a pixel between the two buttons.
    EXPECT_EQ(a->x(), o->InputControl()->geometry().right() + 1);
    EXPECT_EQ(b->x(), a->geometry().right() + 2);
    EXPECT_EQ(a->y(), 20);
    EXPECT_EQ(a->size(), QSize(19, 19));
    // A caption makes the button wider than the plain 19 by 19 square.
    EXPECT_GT(b->width(), 19);
    EXPECT_EQ(a->toolTip(), QStringLiteral("Primo"));

    o->SetReadOnly(true);
    EXPECT_TRUE(o->ReadOnly());
    EXPECT_FALSE(a->isEnabled());
    // The read-only state also changes the background, so the operator can see it before trying to
    // type.
    EXPECT_EQ(o->Controllo()->Stile.Sfondo, QColor(0xD6, 0xDE, 0xDF));
    o->SetReadOnly(false);
    EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(o->Controllo()->Stile.SfondoFocus, QColor(0xE1, 0xFF, 0xC4));

    o->SetEnabled(false);
    EXPECT_FALSE(o->Enabled());
    EXPECT_FALSE(b->isEnabled());
    o->SetVisible(false);
    EXPECT_FALSE(o->Visible());
    // isHidden looks at the button's own flag, so it proves that the button was hidden itself and
    // not just along with a parent.
    EXPECT_TRUE(a->isHidden());

    // There is no button 7, and the answer is -1.
    EXPECT_EQ(o->SetImageEditButton(7, 2), -1);
    o->DeleteEditButtons();
    EXPECT_TRUE(o->EditButtons.isEmpty());
}

TEST_F(MaskObj, RequiredFieldsShowTheirBorderOnceTheyHaveAControl)
{
    TResInfoData d;
    d.NomeCampo = d.Section = QStringLiteral("sf002001");
    d.TipoInput = TIPO_INPUT_STRINGA;
    d.IdMask = 102;
    d.LenCampo = 10;
    // The flag is part of the definition, and crea turns it into a border colour when it makes the
    // control.
    d.Obbligatorio = true;
    TMaskObj* o = crea(d);
    EXPECT_TRUE(o->Obbligatorio());
    EXPECT_EQ(o->ColoreBordo(), QColor(0xFF, 0x80, 0x80));
    o->SetObbligatorio(false);
    // An invalid colour means that no border colour is set.
    EXPECT_FALSE(o->ColoreBordo().isValid());

    // Without a control the flag reads false.
    std::unique_ptr<TMaskObj> senza(TMaskObj::CreaMaskObj(d));
    EXPECT_FALSE(senza->Obbligatorio());
}

TEST_F(MaskObj, ButtonFieldsSizeToImageAndCaption)
{
    TResInfoData d;
    d.Section = QStringLiteral("#1");
    d.TipoInput = TIPO_INPUT_BOTTONE;
    d.IdMask = 300;
    d.ImageSize = 24;
    TMaskObj* o = crea(d);
    auto* b = qobject_cast<QPushButton*>(o->InputControl());
    ASSERT_NE(b, nullptr);
    // The image size plus 3 on each axis: 24 gives 27.
    EXPECT_EQ(b->height(), 27);
    EXPECT_EQ(b->width(), 27);
    o->SetCaption(QStringLiteral("Calcola"));
    const QFontMetrics fm(b->font());
    // With a caption the width is that of the text plus two letters R as margin. It is worked out
    // from the button's own font, so the check does not depend on the fonts of the machine.
    EXPECT_EQ(b->width(), fm.horizontalAdvance(QStringLiteral("Calcola")) + 2 * fm.horizontalAdvance(QStringLiteral("R")));
    EXPECT_EQ(o->Caption(), QStringLiteral("Calcola"));
    EXPECT_EQ(o->AsString(), QString());
    // A button has no text to protect, so read-only simply disables it.
    o->SetReadOnly(true);
    EXPECT_FALSE(b->isEnabled());

    TMaskObj* t = campo(TIPO_INPUT_STRINGA);
    // Caption and image belong to button fields. Others ignore the write and answer with empty, -1
    // and 0.
    t->SetCaption(QStringLiteral("x"));
    EXPECT_EQ(t->Caption(), QString());
    EXPECT_EQ(t->ImageIndex(), -1);
    EXPECT_EQ(t->ImageSize(), 0);
}

TEST_F(MaskObj, DayFieldStartsWithTodayAndRangesReset)
{
    TMaskObj* o = campo(TIPO_INPUT_DATA_DAY, 10);
    EXPECT_EQ(o->AsString(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    // The limits are given as text but kept in a form that can be read as numbers, and
    // ValoreToData turns them back into dates.
    o->SetStringRange(QStringLiteral("01/01/2024"), QStringLiteral("31/12/2024"));
    double mi = 0, ma = 0;
    o->GetFloatRange(mi, ma);
    EXPECT_EQ(ValoreToData(mi), QDate(2024, 1, 1));
    // Puts back the limits of the type, here a minimum of 1 January 1900, and drops those set
    // above.
    o->AssignDefaultValues();
    o->GetFloatRange(mi, ma);
    EXPECT_EQ(ValoreToData(mi), QDate(1900, 1, 1));

    TMaskObj* intero = campo(TIPO_INPUT_INT_0_MAX, 5);
    int a = 0, b = 0;
    intero->SetIntRange(3, 9);
    intero->GetIntRange(a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 9);
    QString sa, sb;
    // The same limits can be read as text, whichever form they were set in.
    intero->GetStringRange(sa, sb);
    EXPECT_EQ(sa, QStringLiteral("3"));
}

// ---------------------------------------------------------------- leaving a field

TEST_F(MaskObj, OutOfRangeAmountIsRefusedOrConfirmed)
{
    TMaskObj* o = campo(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, 15);
    o->SetFloatRange(0, 100);
    int uscite = 0;
    o->OnExit = [&](TMaskObj*) { ++uscite; };

    o->SetAsString(QStringLiteral("150"));
    // With this setting false the amount is refused: one message, the exit returns false and
    // OnExit does not run.
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    EXPECT_FALSE(o->HandleOnExit());
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    const auto* m = ui->last(QStringLiteral("message"));
    EXPECT_EQ(m->kind, MSG_KIND_ATTENZIONE);
    // The limits appear in the message formatted like the field, with two decimals.
    EXPECT_TRUE(m->text.startsWith(QStringLiteral("Valore fuori dai limiti.\r\nMin: 0,00\r\nMax: 100,00"))) << m->text.toStdString();
    EXPECT_EQ(uscite, 0);

    // With true the same amount leads to a question instead. MR_OK stands for "Continua", so the
    // value is kept and OnExit runs.
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    ui->questionAnswers.push_back(MR_OK);
    EXPECT_TRUE(o->HandleOnExit());
    const auto* q = ui->last(QStringLiteral("question"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->buttons, (QStringList{QStringLiteral("Continua"), QStringLiteral("Correggi")}));
    EXPECT_EQ(uscite, 1);
    EXPECT_EQ(o->AsString(), QStringLiteral("150,00"));

    // Zero is never out of range.
    o->SetFloatRange(10, 100);
    o->SetAsString(QString());
    EXPECT_TRUE(o->HandleOnExit());
    EXPECT_EQ(ui->count(QStringLiteral("question")), 1);
    EXPECT_EQ(uscite, 2);
}

TEST_F(MaskObj, DayMonthAndMonthYearChecks)
{
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    TMaskObj* ggmm = campo(TIPO_INPUT_GG_MM, 4);
    // The field has no year, so 29 February is refused and 28 February is the last day accepted
    // for that month.
    ggmm->SetAsString(QStringLiteral("2902"));
    EXPECT_FALSE(ggmm->HandleOnExit());
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("Esempio: 1805")));
    ggmm->SetAsString(QStringLiteral("2802"));
    EXPECT_TRUE(ggmm->HandleOnExit());

    TMaskObj* mmaaaa = campo(TIPO_INPUT_MM_AAAA, 6);
    mmaaaa->SetAsString(QStringLiteral("102010"));
    EXPECT_TRUE(mmaaaa->HandleOnExit());
    mmaaaa->SetAsString(QStringLiteral("132010"));
    EXPECT_FALSE(mmaaaa->HandleOnExit());

    TMaskObj* lista = campo(TIPO_INPUT_S_N, 1);
    // Leaving the field compares exactly, so a small "s" is refused, although the search in a
    // value list ignores letter case.
    lista->SetAsString(QStringLiteral("s"));
    EXPECT_FALSE(lista->HandleOnExit());
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("Valore non presente nella lista.")));
    lista->SetAsString(QStringLiteral("S"));
    EXPECT_TRUE(lista->HandleOnExit());

    TMaskObj* data = campo(TIPO_INPUT_DATA, 10);
    // SetTesto puts the text straight into the control, as if typed, so that it is the exit that
    // has to judge it.
    data->Controllo()->SetTesto(QStringLiteral("3102"));
    EXPECT_FALSE(data->HandleOnExit());
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(QStringLiteral("Formato data non valido\r\nEs.: ")));
    // Eight digits without separators are read as day, month and year, and the exit writes them
    // back as 31/12/2024.
    data->Controllo()->SetTesto(QStringLiteral("31122024"));
    EXPECT_TRUE(data->HandleOnExit());
    EXPECT_EQ(data->AsString(), QStringLiteral("31/12/2024"));
}

// The limit checks turned off let a date outside its limits through with "Continua", never
// a date, day or month that does not exist: that is refused as with the checks on, the
// text kept for correction, and the exit's events never run on it.
TEST_F(MaskObj, WithTheLimitChecksOffADateThatDoesNotExistIsStillRefused)
{
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    struct Caso {
        int tipo;
        int len;
        const char* scritto;
        const char* messaggio; // start of the message; empty: asked with "Continua"
    };
    // The refused rows cover a day missing from its month, with and without separators, 29
    // February of a common year and a month 13, each in a field type that can hold it.
    const Caso casi[] = {
        {TIPO_INPUT_DATA, 10, "31/02/2024", "Formato data non valido\r\nEs.: "},
        {TIPO_INPUT_DATA, 10, "31022024", "Formato data non valido\r\nEs.: "},
        {TIPO_INPUT_DATA, 10, "29/02/2023", "Formato data non valido\r\nEs.: "},
        {TIPO_INPUT_DATA, 10, "1/13/2024", "Formato data non valido\r\nEs.: "},
        {TIPO_INPUT_GG_MM, 4, "3102", "Formato data non valido\r\nEsempio: 1805"},
        {TIPO_INPUT_MM_AAAA, 6, "132010", "Formato data non valido\r\nEs.: 102010"},
        // a real date before the field's lower limit: the setting's own case
        {TIPO_INPUT_DATA, 10, "01/01/1850", ""},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.scritto);
        TMaskObj* o = campo(c.tipo, c.len);
        int uscite = 0;
        o->OnExit = [&](TMaskObj*) { ++uscite; };
        o->Controllo()->SetTesto(QString::fromLatin1(c.scritto));
        // The ui keeps counting from one case to the next, so the checks compare with the counts
        // taken just before the exit.
        const int domande = ui->count(QStringLiteral("question"));
        const int messaggi = ui->count(QStringLiteral("message"));
        // Queued for the refused rows as well: a question asked by mistake would be answered with
        // "Continua", and the field would be left.
        ui->questionAnswers.push_back(MR_OK); // "Continua", where it is offered
        const bool lasciato = o->HandleOnExit();
        // An empty string begins with its terminating zero, so this is false for the row that
        // expects a question.
        if (*c.messaggio) {
            EXPECT_FALSE(lasciato);
            EXPECT_EQ(ui->count(QStringLiteral("question")), domande) << "no \"Continua\"";
            ASSERT_EQ(ui->count(QStringLiteral("message")), messaggi + 1);
            EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(QString::fromLatin1(c.messaggio)))
                << ui->last(QStringLiteral("message"))->text.toStdString();
            EXPECT_EQ(testo(o), QString::fromLatin1(c.scritto)) << "kept for correction";
            EXPECT_EQ(uscite, 0);
            EXPECT_TRUE(o->Rifiuto()) << "a save refuses it too";
            // A refusal that cannot be forced: for these texts no answer of the operator lets the
            // value through.
            EXPECT_FALSE(o->Rifiuto().Forzabile);
        } else {
            EXPECT_TRUE(lasciato);
            ASSERT_EQ(ui->count(QStringLiteral("question")), domande + 1);
            EXPECT_EQ(ui->last(QStringLiteral("question"))->buttons,
                      (QStringList{QStringLiteral("Continua"), QStringLiteral("Correggi")}));
            EXPECT_EQ(uscite, 1);
            // The field still reports the refusal after "Continua" but remembers that it was
            // accepted, so the two have to be read together.
            EXPECT_TRUE(o->RifiutoAccettato(o->Rifiuto()));
        }
        // The refused rows leave their answer unused, and the next case would take it.
        ui->questionAnswers.clear();
    }
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
}

TEST_F(MaskObj, KeyAndTextFilters)
{
    TMaskObj* nodec = campo(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, 10);
    // QChar(15) is what the filter returns in place of a key it rejects. An accepted key comes
    // back unchanged, as on the next line.
    EXPECT_EQ(nodec->HandleOnKeyPress(QLatin1Char(',')), QChar(15));
    EXPECT_EQ(nodec->HandleOnKeyPress(QLatin1Char('5')), QLatin1Char('5'));

    TMaskObj* numerico = campo(TIPO_INPUT_STRINGA_NUMERICA, 10);
    EXPECT_EQ(numerico->HandleOnKeyPress(QLatin1Char('A')), QChar(15));
    int cambi = 0;
    numerico->OnChange = [&](TMaskObj*) { ++cambi; };
    // A paste with characters that do not belong empties the field.
    qobject_cast<QLineEdit*>(numerico->InputControl())->setText(QStringLiteral("12A4"));
    EXPECT_EQ(numerico->AsString(), QString());
    // The emptying is not reported as a change; only the clean text written next is.
    EXPECT_EQ(cambi, 0);
    qobject_cast<QLineEdit*>(numerico->InputControl())->setText(QStringLiteral("124"));
    EXPECT_EQ(cambi, 1);

    TMaskObj* data = campo(TIPO_INPUT_DATA, 10);
    EXPECT_EQ(data->HandleOnKeyPress(QLatin1Char('/')), QLatin1Char('/'));
    // Of the two separators only the slash is accepted in a date.
    EXPECT_EQ(data->HandleOnKeyPress(QLatin1Char('-')), QChar(15));
}

// A character the agency's files cannot carry is taken out as it is typed or pasted, in a
// line and in a memo, with a message naming it; the characters around it stay.
TEST_F(MaskObj, CharactersTheAgencyFilesCannotCarryAreRefusedWhenTyped)
{
    TMaskObj* riga = campo(TIPO_INPUT_STRINGA, 30);
    TMaskObj* memo = campo(TIPO_INPUT_MEMO, 200, 102, QStringLiteral("note"));
    struct Caso {
        TMaskObj* o;
        QString scritto;
        QString atteso;
        QStringList nominati;
    };
    // Removed characters leave nothing in their place: "Via Ł 1" keeps the two spaces that stood
    // around the letter. Accented letters and the euro sign stay, and small letters become
    // capitals.
    const Caso casi[] = {
        {riga, QStringLiteral("ŁÓDŹ È"), QStringLiteral("ÓD È"), {QStringLiteral("\"Ł\""), QStringLiteral("\"Ź\"")}},
        {memo, QStringLiteral("Via Ł 1 €"), QStringLiteral("VIA  1 €"), {QStringLiteral("\"Ł\"")}},
    };
    for (const Caso& c : casi) {
        // The messages of the case before have to go, or their text could satisfy the checks
        // below.
        ui->shown.clear();
        c.o->InputControl()->setFocus();
        // typed as a keyboard sends them: a key event carrying each character
        for (const QChar ch : c.scritto) {
            // The key code is left unknown, so the character reaches the field only through the
            // text of the event, whatever the keyboard layout.
            QKeyEvent premuto(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(c.o->InputControl(), &premuto);
            QKeyEvent rilasciato(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(c.o->InputControl(), &rilasciato);
        }
        EXPECT_EQ(c.o->AsString(), c.atteso) << c.scritto.toStdString();
        ASSERT_GE(ui->count(QStringLiteral("message")), 1) << c.scritto.toStdString();
        QString testo; // one message a character typed
        for (const auto& m : ui->shown)
            testo += m.text;
        for (const QString& n : c.nominati)
            EXPECT_TRUE(testo.contains(n)) << testo.toStdString();
    }
    // a paste is filtered the same way
    ui->shown.clear();
    riga->SetAsString(QString());
    auto* le = qobject_cast<QLineEdit*>(riga->InputControl());
    le->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("AŁB"));
    le->paste();
    EXPECT_EQ(riga->AsString(), QStringLiteral("AB"));
    // The whole paste gives one message, while typing can give one for each character.
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1);
    // values the program sets are not the operator's typing and say nothing
    ui->shown.clear();
    memo->SetAsString(QStringLiteral("già Ł"));
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);
}

// A one-line field holds one line: a tab or line break pasted from another program
// becomes a space, on screen and in the value, so the words stay apart and none is lost;
// a value the program writes is cleaned the same way. A memo keeps its lines.
TEST_F(MaskObj, AOneLineFieldTurnsPastedTabsAndLineBreaksIntoSpaces)
{
    // The field types differ in the control or lookup behind them, and each has its own mask
    // number so that a failure can be traced to its field.
    TMaskObj* testo1 = campo(TIPO_INPUT_STRINGA, 60);
    TMaskObj* lista = campo(TIPO_INPUT_COMBOBOX, 60, 102, QStringLiteral("tipo"));
    TMaskObj* codice = campo(TIPO_INPUT_CODICI_ANAGRAFICA_UNICA, 60, 103, QStringLiteral("cfsocio"));
    TMaskObj* memo = campo(TIPO_INPUT_MEMO, 200, 104, QStringLiteral("note"));
    struct Caso {
        QString incollato;
        QString atteso;
    };
    // A carriage return with its line feed counts as one break and gives one space. The last row
    // covers a lone carriage return and the rarer separator and control characters, each becoming
    // one space.
    const Caso casi[] = {
        {QStringLiteral("ALFA\tSRL\nUNIPERSONALE"), QStringLiteral("ALFA SRL UNIPERSONALE")},
        {QStringLiteral("VIA ROMA\r\n12"), QStringLiteral("VIA ROMA 12")},
        {QStringLiteral("A\rB\u2028C\u0085D\u007fE"), QStringLiteral("A B C D E")},
    };
    for (TMaskObj* o : {testo1, lista, codice}) {
        auto* le = qobject_cast<QLineEdit*>(o->InputControl());
        ASSERT_NE(le, nullptr);
        for (const Caso& c : casi) {
            SCOPED_TRACE(o->ResInfoData().IdMask);
            // Empties the field first, so that each paste is compared alone and the cursor starts
            // from an empty line.
            o->SetAsString(QString());
            le->setFocus();
            QApplication::clipboard()->setText(c.incollato);
            // Goes through the keyboard shortcut, not a direct call to paste(), so the key
            // handling of the field is part of the test.
            QTest::keyClick(le, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(le->text(), c.atteso) << c.incollato.toStdString();
            EXPECT_EQ(o->AsString(), c.atteso);
            // the cursor stays after what was pasted
            QTest::keyClicks(le, QStringLiteral("x"));
            // The typed x arrives as a capital after the last pasted character, which proves where
            // the cursor was.
            EXPECT_EQ(o->AsString(), c.atteso + QLatin1Char('X'));
            o->SetAsString(c.incollato);
            EXPECT_EQ(le->text(), c.atteso) << "written by the program";
        }
    }
    // The same shortcut in a memo has to keep the line break, so the cleaning must stay limited to
    // the one-line types.
    memo->InputControl()->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("PRIMA RIGA\nSECONDA RIGA"));
    QTest::keyClick(memo->InputControl(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->AsString(), QStringLiteral("PRIMA RIGA\nSECONDA RIGA"));
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0) << "nothing to say: nothing was lost";
}

TEST_F(MaskObj, EditButtonKeyClicksTheButtonAndReachesTheWindow)
{
    TMaskObj* o = campo(TIPO_INPUT_STRINGA, 10);
    // The order of adding gives the index passed to OnEditButtonClick: F8 is 0 and F5 is 1.
    o->AddEditButton(QString(), -1, VK_F8, QString(), QString(), true);
    o->AddEditButton(QString(), -1, VK_F5, QString(), QString(), true);
    QList<int> indici;
    o->OnEditButtonClick = [&](TMaskObj*, int i) { indici << i; };
    int tasti = 0;
    o->OnKeyDown = [&](TMaskObj*, int&, Qt::KeyboardModifiers) { ++tasti; };
    // The key of a button is used up by its click and does not reach OnKeyDown. Key 65 has no
    // button, so it goes on to the window, which is the one call counted.
    EXPECT_TRUE(o->HandleOnKeyDown(VK_F5, {}));
    EXPECT_FALSE(o->HandleOnKeyDown(65, {}));
    EXPECT_EQ(indici, QList<int>{1});
    EXPECT_EQ(tasti, 1);
    // A key the window clears is consumed.
    o->OnKeyDown = [&](TMaskObj*, int& k, Qt::KeyboardModifiers) { k = 0; };
    EXPECT_TRUE(o->HandleOnKeyDown(65, {}));

    o->InputControl()->setFocus();
    // The same path from a real key event on the control; it adds index 0 to the list.
    QTest::keyClick(o->InputControl(), Qt::Key_F8);
    EXPECT_EQ(indici, (QList<int>{1, 0}));

    o->SetReadOnly(true);
    // Read-only disables the buttons, so this one is enabled by hand to reach the second check,
    // made at the click itself. The window is not called and the operator gets a message.
    o->EditButtons[0]->setEnabled(true);
    o->EditButtons[0]->click();
    EXPECT_EQ(indici.size(), 2);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("Campo di sola lettura")));
}
