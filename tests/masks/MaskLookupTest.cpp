/*
 * Drives mask fields that take their values from code tables, from the raw lookup functions up to
 * the label, the popup list, the completion and the calendar. The fixture creates a small table of
 * regions, and a test builds a field on a visible panel, acts on it through its setters, its input
 * control or its handlers, and then reads the value, the label and the messages recorded by ui.
 * Tables and configuration have to be in place before the field action that looks them up.
 * UserHint and the list callback are global, so TearDown puts them back between tests.
 */
#include "MaskDbSupport.h"

#include "StampaQString.h"
#include "database/engine/DataSet.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskLookup.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Adds the region table and a host window to the database fixture. Tests that need another code
// table create it themselves, so its absence can be tested too.
class MaskLookup : public MaskDbTest {
protected:
    void SetUp() override
    {
        MaskDbTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the inserts below would run with no usable database.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(EseguiSQL("create table tbgen_regioni (key1 varchar(2), regione varchar(40))"));
        for (const auto& [k, r] : {std::pair{"03", "LOMBARDIA"}, std::pair{"12", "LAZIO"}})
            ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into tbgen_regioni (key1, regione) values (?, ?)"),
                                                 {QString::fromLatin1(k), QString::fromLatin1(r)})));
        // Qt reports a child as visible only when its window is shown, so the panel has to be on
        // screen before fields are put on it.
        panel.resize(800, 200);
        panel.show();
    }
    void TearDown() override
    {
        // The fields go first, while the panel that hosts their controls and the database still
        // exist.
        campi.clear();
        // A test's callback captures its local variables by reference. They are gone by now, so an
        // empty callback has to replace it.
        SetViewElencoCodici({});
        UserHint = TUserHint();
        MaskDbTest::TearDown();
    }
    // Builds a field in the order the tests rely on: object, control, width limit, then
    // CompleteSetup. The returned pointer belongs to campi and stays valid until TearDown, even
    // when the vector grows, because only the owning pointers move.
    TMaskObj* campo(int tipoInput, int lenCampo = 16)
    {
        TResInfoData d;
        d.IdRes = 150;
        d.NomeCampo = d.Section = QStringLiteral("ap001001");
        d.TipoInput = tipoInput;
        d.LenCampo = lenCampo;
        d.IdMask = 101;
        campi.emplace_back(TMaskObj::CreaMaskObj(d));
        TMaskObj* o = campi.back().get();
        o->CreateControl(&panel, &panel);
        o->MaxWidth = 400;
        o->CompleteSetup();
        return o;
    }
    // What the operator typed, not a write through the field.
    static void digita(TMaskObj* o, const QString& t) { qobject_cast<QLineEdit*>(o->InputControl())->setText(t); }

    // Declared before campi, so it is destroyed after it.
    QWidget panel;
    std::vector<std::unique_ptr<TMaskObj>> campi;
};

} // namespace

TEST_F(MaskLookup, CodeTablesAndTheirQueries)
{
    // One variable receives every result in turn, so each check has to follow its own call
    // directly.
    TTabellaCodici t;
    ASSERT_TRUE(GetTabellaCodici(TIPO_INPUT_ENTILOCALI, t));
    EXPECT_EQ(t.Elenco.Testo.trimmed(), QStringLiteral("select * from tbgen_eintiloc"));
    EXPECT_FALSE(t.Anagrafica);
    ASSERT_TRUE(GetTabellaCodici(TIPO_INPUT_INPDAI, t));
    EXPECT_EQ(t.ColonnaChiave, QStringLiteral("campo1"));
    ASSERT_TRUE(GetTabellaCodici(TIPO_INPUT_CAP, t));
    EXPECT_EQ(t.ColonnaChiave, QStringLiteral("cap"));
    EXPECT_EQ(t.ColonneDescrizione, QStringLiteral("comune, prov"));
    // A plain text type has no code table: the answer is false, not an empty definition.
    EXPECT_FALSE(GetTabellaCodici(TIPO_INPUT_STRINGA, t));
    // Without the registry's definition its types have no table.
    EXPECT_FALSE(GetTabellaCodici(TIPO_INPUT_CODICI_ANAGRAFICA_UNICA, t));

    // The code travels as a value, never inside the statement.
    ASSERT_TRUE(GetTabellaCodici(TIPO_INPUT_TABCATASTALI, t));
    const TIstruzioneSQL q = SQLDescrizioneCodice(t, QStringLiteral("A\"' or 1=1"));
    EXPECT_FALSE(q.Testo.contains(QStringLiteral("1=1")));
    EXPECT_EQ(q.Parametri, QVariantList{QStringLiteral("A\"' or 1=1")});
    // Only the start is compared, which fixes the table, the columns and their order but leaves
    // the condition free.
    EXPECT_TRUE(q.Testo.startsWith(QStringLiteral("select key2,descrizion,sigla_prov from tbgen_tabcatas")))
        << q.Testo.toStdString();
}

TEST_F(MaskLookup, DescriptionOfACode)
{
    // The table holds LOMBARDIA; the description comes back with only its first letter capital.
    EXPECT_EQ(GetDescrInput(TIPO_INPUT_REGIONI, QStringLiteral("03"), QStringLiteral("???")), QStringLiteral("Lombardia"));
    // The third argument is the fallback. It is returned for an unknown code, and below also for
    // an empty code and for a type without a table.
    EXPECT_EQ(GetDescrInput(TIPO_INPUT_REGIONI, QStringLiteral("99"), QStringLiteral("???")), QStringLiteral("???"));
    EXPECT_EQ(GetDescrInput(TIPO_INPUT_REGIONI, QString(), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(GetDescrInput(TIPO_INPUT_STRINGA, QStringLiteral("03"), QStringLiteral("d")), QStringLiteral("d"));
    // Only the first letter of the whole text stays capital, not that of each word, so the L of
    // LUCA becomes small.
    EXPECT_EQ(CapitalizzaDescrizione(QStringLiteral("DE LUCA")), QStringLiteral("De luca"));
    // a table that is not installed (the F24 module's tax codes) gives no description and no error
    ASSERT_FALSE(EsisteTabella(QStringLiteral("tbgen_f24_codici_tributo"), false));
    EXPECT_EQ(GetDescrInput(TIPO_INPUT_CODICETRIBUTO, QStringLiteral("1001"), QString()), QString());
    EXPECT_EQ(ui->count(QStringLiteral("message")) + ui->count(QStringLiteral("system")), 0);
}

TEST_F(MaskLookup, LabelBesideTheCodeAndTheWarningOnLeaving)
{
    TMaskObj* o = campo(TIPO_INPUT_REGIONI, 2);
    ASSERT_EQ(o->EditButtons.size(), 1);
    EXPECT_EQ(o->EditButtons[0]->toolTip(), QStringLiteral("Regioni"));
    TMaskLabelInput* l = o->LabelInput();
    ASSERT_NE(l, nullptr);
    // QRect::right() is the last pixel inside the button, so + 1 gives the first one past it and +
    // 3 is the gap before the label.
    EXPECT_EQ(l->x(), o->EditButtons[0]->geometry().right() + 1 + 3);

    // A write by the program refreshes the label at once, with no exit from the field.
    o->SetAsString(QStringLiteral("03"));
    EXPECT_EQ(l->text(), QStringLiteral("Lombardia"));
    EXPECT_EQ(l->CurrValue, QStringLiteral("03"));

    digita(o, QStringLiteral("99"));
    // An unknown code only warns. The handler still returns true, so the operator can leave the
    // field.
    EXPECT_TRUE(o->HandleOnExit());
    EXPECT_EQ(l->text(), QStringLiteral("???"));
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(QStringLiteral("Valore non presente in tabella")));
    // The same code again: no new query, no new warning.
    EXPECT_TRUE(o->HandleOnExit());
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1) << ui->last(QStringLiteral("message"))->text.toStdString();

    // Emptying the field clears CurrValue as well as the text, so no earlier code stays
    // remembered.
    o->SetAsString(QString());
    EXPECT_EQ(l->text(), QString());
    EXPECT_EQ(l->CurrValue, QString());

    // A tax code not found shows an empty description and no warning.
    ASSERT_TRUE(EseguiSQL("create table tbgen_f24_codici_tributo (key1 varchar(4), descrizion varchar(40))"));
    TMaskObj* tributo = campo(TIPO_INPUT_CODICETRIBUTO, 4);
    digita(tributo, QStringLiteral("1001"));
    EXPECT_TRUE(tributo->HandleOnExit());
    EXPECT_EQ(tributo->LabelInput()->text(), QString());
    // Still the single warning given for region 99: the tax code added none.
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1);
}

TEST_F(MaskLookup, F8OpensTheListOfTheCodeTable)
{
    TMaskObj* o = campo(TIPO_INPUT_REGIONI, 2);
    o->SetAsString(QStringLiteral("03"));
    QString sql, chiave, preselezione;
    // Starts as true so that the false expected below can only come from the callback.
    bool anagrafica = true;
    // Stands in for the operator's choice: it records what the list was asked to show, picks code
    // 12 and returns true for a confirmed selection.
    SetViewElencoCodici([&](const TIstruzioneSQL& s, const QString& k, const QString& p, bool a, QString& scelto) {
        sql = s.Testo;
        chiave = k;
        preselezione = p;
        anagrafica = a;
        scelto = QStringLiteral("12");
        return true;
    });
    QList<int> indici;
    o->OnEditButtonClick = [&](TMaskObj*, int i) { indici << i; };
    // The key ends in a click on button 0, so the list opens and the window's click event is
    // reported too, once.
    EXPECT_TRUE(o->HandleOnKeyDown(VK_F8, {}));
    EXPECT_EQ(sql.trimmed(), QStringLiteral("select * from tbgen_regioni"));
    EXPECT_EQ(chiave, QStringLiteral("key1"));
    EXPECT_EQ(preselezione, QStringLiteral("03"));
    EXPECT_FALSE(anagrafica);
    // The chosen code replaces 03 and the label follows it, so the selection takes the same path
    // as a write by the program.
    EXPECT_EQ(o->AsString(), QStringLiteral("12"));
    EXPECT_EQ(o->LabelInput()->text(), QStringLiteral("Lazio"));
    EXPECT_EQ(indici, QList<int>{0});
}

TEST_F(MaskLookup, CompletionWhileTypingAFiscalCode)
{
    ASSERT_TRUE(EseguiSQL("create table lookup_au (key1 varchar(16), part_iva varchar(11), cogn_rag_s varchar(40), "
                          "nome varchar(40))"));
    // A person, with a surname and a name, and below a company whose name column is empty. The two
    // lead to different label texts.
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into lookup_au values (?, ?, ?, ?)"),
                                         {QStringLiteral("RSSMRA80A01H501U"), QString(), QStringLiteral("ROSSI"),
                                          QStringLiteral("MARIO")})));
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into lookup_au values (?, ?, ?, ?)"),
                                         {QStringLiteral("01234567890"), QStringLiteral("01234567890"),
                                          QStringLiteral("ALFA SRL"), QString()})));
    // Has to be set before the field is used: without a registry table this type has nothing to
    // look up.
    PrgConf.LookupAU.NomeTabella = QStringLiteral("lookup_au");
    TMaskObj* o = campo(TIPO_INPUT_CODICI_ANAGRAFICA_UNICA, 16);
    ASSERT_EQ(o->EditButtons.size(), 2);
    EXPECT_EQ(o->LookupFieldName(), QStringLiteral("key1"));
    // Opened while the field has the focus.
    o->HandleOnEnter();
    ASSERT_NE(o->LookupDataSet(), nullptr);

    auto* le = qobject_cast<QLineEdit*>(o->InputControl());
    // Text and cursor are placed by hand and the key goes straight to LookupKeyPress, with no key
    // event. RS plus s gives RSS, which only the first row begins with, in spite of the small
    // letter.
    le->setText(QStringLiteral("RS"));
    le->setCursorPosition(2);
    LookupKeyPress(o, QLatin1Char('s'));
    ASSERT_NE(le->completer(), nullptr);
    // The model is read again at the end of the test, so the completer has to keep this same
    // object from one key to the next.
    QAbstractItemModel* m = le->completer()->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_EQ(o->LabelInput()->text(), QStringLiteral("Rossi - Mario"));

    le->setText(QStringLiteral("0123"));
    le->setCursorPosition(4);
    LookupKeyPress(o, QLatin1Char('4'));
    // With no name there is no " - " either, unlike the label of the person above.
    EXPECT_EQ(o->LabelInput()->text(), QStringLiteral("Alfa srl"));
    // A hyphen does not disturb the match already found: the label stays as it was.
    LookupKeyPress(o, QLatin1Char('-'));
    EXPECT_EQ(o->LabelInput()->text(), QStringLiteral("Alfa srl"));
    le->setText(QStringLiteral("ZZ"));
    le->setCursorPosition(2);
    // No key begins with ZZ, so the old suggestion and its label must both disappear.
    LookupKeyPress(o, QLatin1Char('Z'));
    EXPECT_EQ(o->LabelInput()->text(), QString());
    EXPECT_EQ(m->rowCount(), 0);

    // Leaving the field releases the data set that entering it opened.
    o->HandleOnExit();
    EXPECT_EQ(o->LookupDataSet(), nullptr);
}

TEST_F(MaskLookup, ControlTableRefusesValuesNotInItsColumn)
{
    TMaskObj* o = campo(TIPO_INPUT_STRINGA, 2);
    TUniQuery* q = EseguiQuery("select key1, regione from tbgen_regioni");
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(o->AssignTabellaDiControllo(q, QStringLiteral("key1")));
    // The source query is closed before any check, so the field cannot depend on it staying open.
    ChiudiDataSet(q);

    o->SetAsString(QStringLiteral("03"));
    EXPECT_TRUE(o->HandleOnExit());
    o->SetAsString(QStringLiteral("44"));
    // With this setting false a value outside the table is refused outright; with true the
    // operator is asked and may keep it.
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    EXPECT_FALSE(o->HandleOnExit());
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(QStringLiteral("Valore non presente in tabella")));
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    // The answer has to be queued before the exit, which asks its question during the call.
    ui->questionAnswers.push_back(MR_OK);
    EXPECT_TRUE(o->HandleOnExit());

    // A null query is accepted and removes the control table.
    EXPECT_TRUE(o->AssignTabellaDiControllo(nullptr, QString()));
    EXPECT_EQ(o->TabellaDiControllo(), nullptr);
}

TEST_F(MaskLookup, PopupListWritesTheChosenValue)
{
    TMaskObj* o = campo(TIPO_INPUT_S_N, 1);
    int chiusure = 0;
    o->OnCloseUp = [&](TMaskObj*) { ++chiusure; };
    o->SetAsString(QStringLiteral("N"));
    ApriPopupCampo(o);
    QTreeWidget* lista = nullptr;
    // The popup is a window of its own, not a child of the panel, so it is searched among the
    // visible top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<QTreeWidget*>(w); t && t->isVisible())
            lista = t;
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(lista->topLevelItemCount(), 2);
    // The list opens on the value the field already holds.
    EXPECT_EQ(lista->currentItem()->text(0), QStringLiteral("N"));
    EXPECT_EQ(lista->topLevelItem(0)->text(1), QStringLiteral("Si"));
    // Emitting the signal replaces a mouse click. It writes the value and reports the closing
    // once.
    emit lista->itemClicked(lista->topLevelItem(0), 0);
    EXPECT_EQ(o->AsString(), QStringLiteral("S"));
    EXPECT_EQ(chiusure, 1);
}

TEST_F(MaskLookup, HintOfAFieldAskedThroughItsControl)
{
    // Clears the global hint, then sends the event. sendEvent returns only after the control has
    // handled it, so UserHint already holds the answer, and a copy is returned.
    const auto chiedi = [](TMaskObj* o) {
        UserHint = TUserHint();
        TEventoMessaggio m(WM_HINT_CAMPO);
        QApplication::sendEvent(o->InputControl(), &m);
        return UserHint;
    };
    TMaskObj* lista = campo(TIPO_INPUT_COMBOBOX, 2);
    // Fills the list with 01 to 20, padded to two digits.
    for (int i = 1; i <= 20; ++i)
        lista->AddItemComboBox(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QString());
    TUserHint h = chiedi(lista);
    EXPECT_EQ(h.Caption, QStringLiteral("F8 Elenco valori"));
    const QStringList righe = h.HintInfo.HintStr.split(QLatin1Char('\n'));
    // Twenty values give only 14 lines, and the last one says that there are more.
    ASSERT_EQ(righe.size(), 14);
    EXPECT_EQ(righe.last(), QStringLiteral("Altro.."));

    // Positions count from 1, so 2 is the value 02. Once the field holds a value, the hint
    // describes it instead of listing them all.
    lista->SetDescrizioneComboBox(2, QStringLiteral("Secondo"));
    lista->SetAsString(QStringLiteral("02"));
    h = chiedi(lista);
    EXPECT_EQ(h.Caption, QStringLiteral("Descrizione valore"));
    EXPECT_EQ(h.HintInfo.HintStr, QStringLiteral("02: Secondo"));

    TMaskObj* data = campo(TIPO_INPUT_DATA, 10);
    data->SetReadOnly(true);
    h = chiedi(data);
    EXPECT_EQ(h.Caption, QStringLiteral("Informazione"));
    // The read-only notice comes first, then the key of the button, with an empty line between.
    EXPECT_EQ(h.HintInfo.HintStr, QStringLiteral("Campo di sola lettura\n\nF8 Calendario"));

    data->HelpCaption = QStringLiteral("Data");
    data->HelpText = QStringLiteral("La data di nascita");
    h = chiedi(data);
    EXPECT_EQ(h.Caption, QStringLiteral("Data"));
    // A help text of the field's own stays 3000 longer than the default, which is read from a
    // fresh TUserHintInfo.
    EXPECT_EQ(h.HintInfo.HideTimeout, TUserHintInfo().HideTimeout + 3000);
}

TEST_F(MaskLookup, F8InADateFieldOpensTheCalendar)
{
    TMaskObj* o = campo(TIPO_INPUT_DATA, 10);
    o->SetAsString(QStringLiteral("15/03/2024"));
    int chiusure = 0;
    o->OnCloseUp = [&](TMaskObj*) { ++chiusure; };
    EXPECT_TRUE(o->HandleOnKeyDown(VK_F8, {}));
    QCalendarWidget* calendario = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<QCalendarWidget*>(w); c && c->isVisible())
            calendario = c;
    ASSERT_NE(calendario, nullptr);
    EXPECT_EQ(calendario->selectedDate(), QDate(2024, 3, 15));
    // Stands for the operator confirming a day. The date is written as dd/MM/yyyy and the closing
    // is reported once.
    emit calendario->activated(QDate(2024, 4, 2));
    EXPECT_EQ(o->AsString(), QStringLiteral("02/04/2024"));
    EXPECT_EQ(chiusure, 1);
}

TEST_F(MaskLookup, EnteringAnAmountShowsThePlainNumber)
{
    TMaskObj* o = campo(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, 15);
    o->SetAsString(QStringLiteral("1234,5"));
    EXPECT_EQ(o->Controllo()->Testo(), QStringLiteral("1.234,50"));
    int entrate = 0;
    o->OnEnter = [&](TMaskObj*) { ++entrate; };
    // Entering swaps the formatted 1.234,50 for the bare 1234,5, without thousands separator or
    // padding zero; leaving formats it again.
    o->HandleOnEnter();
    EXPECT_EQ(o->Controllo()->Testo(), QStringLiteral("1234,5"));
    EXPECT_EQ(entrate, 1);
    EXPECT_TRUE(o->HandleOnExit());
    EXPECT_EQ(o->Controllo()->Testo(), QStringLiteral("1.234,50"));
}
