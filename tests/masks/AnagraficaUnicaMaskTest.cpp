// The single registry's masks as shipped, built by the real builder, and their two
// section handlers answering mask events on the built form (no window shown): the
// fields they address exist, the field rules, the address composition, the postcode
// and country look-ups, the surtax rates and the region check.

#include "MaskDbSupport.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibBldMaskForm.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibDichiarazioneAnno.h"
#include "masks/LibMaskApi.h"
#include "masks/LibServiziMaschere.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

namespace {

// The file is decoded as Windows-1252. A file that cannot be opened gives an empty string rather
// than a failure here, so the caller has to check for it, as SetUp does by asserting on each name.
QString testoDati(const char* nome)
{
    QFile f(QStringLiteral(DZ_DATA_DIR "/") + QString::fromLatin1(nome));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return Cp1252::decode(f.readAll());
}

// The fields the registry handler addresses, and those of "Altri dati".
const QList<int> CAMPI_ANAGRAFICA = {101, 102, 103, 104, 105, 106, 107, 111, 112, 113, 114, 115, 118, 119, 120,
                                     121, 122, 123, 124, 125, 126, 127, 128, 129, 142, 151, 152, 153, 154, 155,
                                     217, 218, 219, 221, 222, 223};
// For these only existence and placement are checked, while the registry list above is also
// checked for an input control.
const QList<int> CAMPI_ALTRI_DATI = {130, 131, 132, 133, 136, 139, 140, 316, 317, 318, 319, 320};

// ROSSI MARIO, born in Rome on 1/1/1980.
const QString CF_ROSSI = QStringLiteral("RSSMRA80A01H501U");

// A grid script that confirms the row whose key1 is the code, noting the title shown.
std::function<int(QDialog&)> scegliCodice(const QString& codice, QString* titolo)
{
    // The code is captured by value because the script runs later, when the dialog opens. The
    // title is written through a bare pointer, so that string must outlive the dialog; nullptr
    // means the caller does not want it.
    return [codice, titolo](QDialog& d) {
        auto* f = dynamic_cast<TDBGridForm*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 0;
        // Window title and header label are joined with "|", so one contains() check covers both
        // places a caption may appear.
        if (titolo)
            *titolo = d.windowTitle() + QLatin1Char('|') + f->LabelHeader->text();
        // Column and rows are those of the proxy, that is, the grid as displayed, and the current
        // index has to come from the proxy too. If no row carries the code, the current row stays
        // as it was and OK is pressed on it, so callers must check the value written to the field.
        const int colonna = f->ColonnaCampo(QStringLiteral("key1"));
        for (int r = 0; r < f->Proxy()->rowCount(); ++r)
            if (f->Proxy()->index(r, colonna).data().toString() == codice)
                f->TableView->setCurrentIndex(f->Proxy()->index(r, 0));
        // Pressing the real button sends the choice through the form's own confirmation, and the
        // result it leaves is returned as the dialog's.
        f->ButtonOk->click();
        return d.result();
    };
}

} // namespace

// Stores the shipped definitions, loads the look-up tables and gives the tests short ways to send
// a message to either handler and to read or write a field by IdMask. Fields are found on the mask
// built last, so a test builds one before using them.
class AnagraficaUnicaMask : public MaskDbTest {
protected:
    void SetUp() override
    {
        MaskDbTest::SetUp();
        // A fatal assertion only leaves the function it stands in, so the base SetUp returns here
        // even when it failed, and the check stops work on a database that is not ready.
        if (HasFatalFailure())
            return;
        // All four texts are stored under their own names, but only the two .res are then loaded
        // under an id.
        for (const char* n : {"au-2025.res", "au-2025-altro.res", "au-2025.msk", "au-2025-altro.msk"}) {
            const QString testo = testoDati(n);
            ASSERT_FALSE(testo.isEmpty()) << n;
            memorizza(QString::fromLatin1(n), testo);
        }
        caricaRes(QStringLiteral("au-2025.res"), ID_RES_ANAGRAFICA_UNICA);
        caricaRes(QStringLiteral("au-2025-altro.res"), ID_RES_AU_ALTRI_DATI);
        // These are the tables the handlers look up. The two surtax tables are left out on
        // purpose: one test first needs the handler to report that they are not there, and loads
        // them itself afterwards.
        ASSERT_TRUE(AggiornaTabellaComuni(QStringLiteral(DZ_DATA_DIR "/tbgen_cfdati15.csv")));
        ASSERT_TRUE(CaricaTabellaGenerale(QStringLiteral("tbgen_paesi"), QStringLiteral(DZ_DATA_DIR "/tbgen_paesi.csv")));
        ASSERT_TRUE(CaricaTabellaGenerale(QStringLiteral("tbgen_2007_atecofin"),
                                          QStringLiteral(DZ_DATA_DIR "/tbgen_2007_atecofin.csv")));
        ASSERT_TRUE(CaricaTabellaGenerale(QStringLiteral("tbgen_ateco2025"),
                                          QStringLiteral(DZ_DATA_DIR "/tbgen_ateco2025.csv")));
    }
    void TearDown() override
    {
        // The handlers' state and the frame hooks outlive a single test. One test installs a hook
        // that refers to its own local list, so it must be gone before another test runs.
        ResetAnagraficaUnica();
        ResetFrameHooks();
        MaskDbTest::TearDown();
    }

    // Each call passes fresh parameters, so nothing a handler writes into them reaches the test or
    // the next message. What remains to check is the return value, the fields and the messages.
    int evento(THandleEventCallBack h, unsigned msg, int w = 0, int l = 0)
    {
        THandleEventParams p;
        return h(msg, w, l, p);
    }
    // In the answers checked below, MSG_ON_ENTER gives 1 for a locked field and 0 for an open one,
    // and MSG_ON_SAVE_DB gives 0 to go on and 2 to refuse.
    int au(unsigned msg, int w = 0, int l = 0) { return evento(HandleEventAnagraficaUnica, msg, w, l); }
    int altri(unsigned msg, int w = 0, int l = 0) { return evento(HandleEventAnagraficaAltriDati, msg, w, l); }
    void scrivi(int id, const QString& v) { SetAsStringByIdMask(id, v, true); }
    QString leggi(int id) { return GetAsStringByIdMask(id, true); }
    TMaskObj* campo(int id) { return GetMaskObj(id, false); }
    // Reading empties the list, so each call returns only what was shown since it was last
    // emptied. A second call in a row gives an empty list.
    QStringList messaggiMostrati()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            r << s.text;
        ui->shown.clear();
        return r;
    }
    // The rates are chosen so that each result points to one table: H501 has 0.9 in the earlier
    // and 0.7 in the later, F205 has 0.8 and 0.5. The rows are added after the load, on top of the
    // delivered data.
    void tabelleAddizionali()
    {
        ASSERT_TRUE(CaricaTabellaGenerale(QStringLiteral("tbgen_2014_addizionali2013"),
                                          QStringLiteral(DZ_DATA_DIR "/tbgen_2014_addizionali2013.csv")));
        ASSERT_TRUE(CaricaTabellaGenerale(QStringLiteral("tbgen_2014_addizionali2014"),
                                          QStringLiteral(DZ_DATA_DIR "/tbgen_2014_addizionali2014.csv")));
        const auto riga2013 = [](const char* k, double a) {
            return EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into tbgen_2014_addizionali2013 (key1, comune, prov, "
                                                           "aliquota, esenzione) values (?, '', '', ?, 0)"),
                                            {QString::fromLatin1(k), a}));
        };
        // Only the later table has a publication date, and that date decides whether its rate may
        // be used.
        const auto riga2014 = [](const char* k, double a, QDate d) {
            return EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into tbgen_2014_addizionali2014 (key1, comune, prov, "
                                                           "aliquota, esenzione, data_pubbl) values (?, '', '', ?, 0, ?)"),
                                            {QString::fromLatin1(k), a, d}));
        };
        ASSERT_TRUE(riga2013("H501", 0.9));
        ASSERT_TRUE(riga2013("F205", 0.8));
        ASSERT_TRUE(riga2014("H501", 0.7, QDate(2024, 3, 1)));
        // Published too late for this year: the earlier table's rate stands.
        ASSERT_TRUE(riga2014("F205", 0.5, QDate(2024, 12, 30)));
    }
};

TEST_F(AnagraficaUnicaMask, BothShippedMasksBuildWithEveryFieldTheHandlersAddress)
{
    // An empty string means the mask was built without error. The form stays available afterwards,
    // so the loops below look up fields on the mask just built.
    ASSERT_EQ(erroreCostruzione(ID_RES_ANAGRAFICA_UNICA), QString());
    EXPECT_GE(form->Sezioni.size(), 2) << "the multi-postcode labels stand on page 2";
    for (int id : CAMPI_ANAGRAFICA) {
        TMaskObj* o = campo(id);
        // The assertion comes first because the next checks dereference the pointer.
        ASSERT_NE(o, nullptr) << "IdMask " << id;
        // The builder leaves TipoInput at 0 on a field it found no place for, even if the
        // definition gives another value.
        EXPECT_NE(o->TipoInput, 0) << "IdMask " << id << " is not placed on the mask";
        EXPECT_NE(o->InputControl(), nullptr) << "IdMask " << id;
    }
    ASSERT_EQ(erroreCostruzione(ID_RES_AU_ALTRI_DATI), QString());
    EXPECT_GE(form->Sezioni.size(), 4) << "section 4 is the one the handler collapses";
    for (int id : CAMPI_ALTRI_DATI) {
        TMaskObj* o = campo(id);
        ASSERT_NE(o, nullptr) << "IdMask " << id;
        EXPECT_NE(o->TipoInput, 0) << "IdMask " << id << " is not placed on the mask";
    }
}

TEST_F(AnagraficaUnicaMask, RegistryFieldsFollowTheKindOfSubject)
{
    costruisci(ID_RES_ANAGRAFICA_UNICA);
    EXPECT_EQ(au(MSG_INIT_MASK_FORM), 0);
    // These five fields open a list, and their button is looked for only after the init message.
    // The last button is the one checked, so others may come before it.
    for (int id : {118, 112, 122, 126, 151}) {
        ASSERT_FALSE(campo(id)->EditButtons.isEmpty()) << id;
        // "Elenco" on the button, or in its hint where the line leaves the button no room
        // for it beside the field and before the next caption
        const QPushButton* b = campo(id)->EditButtons.last();
        EXPECT_TRUE(b->text() == QLatin1String("Elenco") || (b->text().isEmpty() && b->toolTip() == QLatin1String("Elenco")))
            << id << ": " << b->text().toStdString() << " / " << b->toolTip().toStdString();
        // The button's right edge is measured from the left of the input and must stay within the
        // free space of the line, or it would cover the next caption.
        EXPECT_LE(b->geometry().right() - campo(id)->InputControl()->x(), campo(id)->SpazioLibero()) << id;
    }
    const QList<QLabel*> etichette = GetPanelSezione(form.get(), 2)->findChildren<QLabel*>();
    // Two labels carry asterisks before a municipality is entered; the postcode test finds "Comune
    // multi cap" on the same page once H501 has been left.
    EXPECT_EQ(std::count_if(etichette.begin(), etichette.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("**************"); }),
              2);

    // A company: birth and person address fields are locked, the company's open.
    scrivi(102, QStringLiteral("ALFA SRL"));
    // Field 103 is still empty, and that alone makes the subject a company. Filling it further
    // down turns the same record into a person, with 102 unchanged.
    for (int id : {104, 105, 106, 107, 112, 115, 118, 121})
        EXPECT_EQ(au(MSG_ON_ENTER, id), 1) << id;
    for (int id : {122, 125, 126, 129})
        EXPECT_EQ(au(MSG_ON_ENTER, id), 0) << id;
    scrivi(103, QStringLiteral("MARIO"));
    EXPECT_EQ(au(MSG_ON_ENTER, 104), 0);
    EXPECT_EQ(au(MSG_ON_ENTER, 126), 1);
    // 152 receives the country's name from the code in 151 and is not typed. 133 and 136 belong to
    // the "Altri dati" list, yet this handler refuses them too.
    for (int id : {133, 136, 152})
        EXPECT_EQ(au(MSG_ON_ENTER, id), 1) << id;

    // No country: the foreign address is emptied and locked.
    scrivi(153, QStringLiteral("X123"));
    // The entry message does both things: it refuses the field and clears the X123 written just
    // before, because 151 is empty.
    EXPECT_EQ(au(MSG_ON_ENTER, 153), 1);
    EXPECT_EQ(leggi(153), QString());
    scrivi(151, QStringLiteral("094"));
    // Leaving 151 looks up 094 in the country table and writes the name into 152. With a country
    // present, 153 opens.
    au(MSG_ON_EXIT, 151);
    EXPECT_EQ(leggi(152), QStringLiteral("GERMANIA"));
    EXPECT_EQ(au(MSG_ON_ENTER, 153), 0);

    // The entry message is sent before the list is read. Size, first and last entry are checked
    // together, so adding or reordering street types shows up here.
    au(MSG_ON_ENTER, 217);
    EXPECT_EQ(campo(217)->ComboBoxValore.size(), 21);
    EXPECT_EQ(campo(217)->ComboBoxValore.first(), QStringLiteral("VIA"));
    EXPECT_EQ(campo(217)->ComboBoxValore.last(), QStringLiteral("PASSAGGIO"));
    EXPECT_EQ(au(MSG_ON_KEY_DOWN, 103, Qt::Key_A), 0);
}

TEST_F(AnagraficaUnicaMask, TheCalculationComposesTheAddressAndEmptiesTheOtherKind)
{
    costruisci(ID_RES_ANAGRAFICA_UNICA);
    scrivi(103, QStringLiteral("MARIO"));
    scrivi(217, QStringLiteral("VIA"));
    scrivi(218, QStringLiteral("ROMA"));
    scrivi(219, QStringLiteral("1"));
    scrivi(122, QStringLiteral("20121"));
    scrivi(125, QStringLiteral("VECCHIO"));
    // The person's parts 217, 218 and 219 are joined with blanks into 115, while the company's
    // address and postcode typed above are wiped, since 103 holds a name.
    au(MSG_CALCOLO);
    EXPECT_EQ(leggi(115), QStringLiteral("VIA ROMA 1"));
    EXPECT_EQ(leggi(125), QString());
    EXPECT_EQ(leggi(122), QString());

    scrivi(103, QString());
    // The birth date is written after the name has been removed, so that there is something for
    // the calculation to clear.
    scrivi(104, QStringLiteral("01/01/1980"));
    scrivi(221, QStringLiteral("PIAZZA"));
    scrivi(222, QStringLiteral("DUOMO"));
    scrivi(223, QStringLiteral("2"));
    au(MSG_CALCOLO);
    // 217 to 219 were not touched since the first calculation. The same "VIA ROMA 1" now goes to
    // 125 instead of 115, because the subject has become a company; 221 to 223 make up 129.
    EXPECT_EQ(leggi(125), QStringLiteral("VIA ROMA 1"));
    EXPECT_EQ(leggi(129), QStringLiteral("PIAZZA DUOMO 2"));
    EXPECT_EQ(leggi(115), QString());
    EXPECT_EQ(leggi(104), QString()) << "a company has no birth date";
}

TEST_F(AnagraficaUnicaMask, TheMunicipalityFillsAnEmptyPostcodeAndAMultiPostcodeOneAcceptsAnyCap)
{
    costruisci(ID_RES_ANAGRAFICA_UNICA);
    au(MSG_INIT_MASK_FORM);
    scrivi(103, QStringLiteral("MARIO"));
    scrivi(111, QStringLiteral("H501"));
    au(MSG_ON_EXIT, 111);
    // 112 was empty, so leaving the municipality code H501 fills in a postcode. The next case has
    // 118 already typed and must not be overwritten.
    EXPECT_EQ(leggi(112), QStringLiteral("00118"));
    const QList<QLabel*> etichette = GetPanelSezione(form.get(), 2)->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(etichette.begin(), etichette.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("Comune multi cap"); }));

    scrivi(142, QStringLiteral("A001"));
    scrivi(118, QStringLiteral("35000"));
    au(MSG_ON_EXIT, 142);
    EXPECT_EQ(leggi(118), QStringLiteral("35000")) << "a postcode already typed is kept";

    // Rome has many postcodes: one the table does not list passes without a word.
    scrivi(112, QStringLiteral("00199"));
    au(MSG_ON_EXIT, 112);
    EXPECT_TRUE(messaggiMostrati().isEmpty());
    // Abano Terme has one: a wrong one is said.
    au(MSG_ON_EXIT, 118);
    // 118 still holds the 35000 typed above and belongs to A001. The earlier check emptied the
    // message list, so the comparison also proves that exactly one message came out.
    EXPECT_EQ(messaggiMostrati(), QStringList{QStringLiteral("CAP errato e/o inesistente")});
    // The right one fills municipality and province.
    scrivi(118, QStringLiteral("35031"));
    au(MSG_ON_EXIT, 118);
    EXPECT_EQ(leggi(119), QStringLiteral("ABANO TERME"));
    EXPECT_EQ(leggi(120), QStringLiteral("PD"));
    // Several municipalities share a postcode: the one typed is kept without a list.
    scrivi(118, QStringLiteral("35010"));
    // The municipality is typed before the postcode is left, since it is the value that settles
    // which of the places sharing 35010 is meant.
    scrivi(119, QStringLiteral("CADONEGHE"));
    au(MSG_ON_EXIT, 118);
    EXPECT_EQ(leggi(119), QStringLiteral("CADONEGHE"));
    EXPECT_TRUE(messaggiMostrati().isEmpty());
    // Both an empty code and A001, the municipality with a single postcode, must answer false.
    EXPECT_FALSE(Get_Zona_Postale(QString()));
    EXPECT_FALSE(Get_Zona_Postale(QStringLiteral("A001")));
}

TEST_F(AnagraficaUnicaMask, TheNameFillsBirthDataAndAWrongSurnameRefusesTheSave)
{
    costruisci(ID_RES_ANAGRAFICA_UNICA);
    scrivi(ID_MASK_SELEZIONE, CF_ROSSI);
    scrivi(102, QStringLiteral("ROSSI"));
    scrivi(103, QStringLiteral("MARIO"));
    // Leaving the name reads the birth data out of the tax code in the selection field: in
    // RSSMRA80A01H501U, 80 A 01 gives 01/01/1980, a day not raised by 40 gives M, and H501 gives
    // ROMA and RM.
    au(MSG_ON_EXIT, 103);
    EXPECT_EQ(leggi(104), QStringLiteral("01/01/1980"));
    EXPECT_EQ(leggi(107), QStringLiteral("M"));
    EXPECT_EQ(leggi(105), QStringLiteral("ROMA"));
    EXPECT_EQ(leggi(106), QStringLiteral("RM"));
    EXPECT_EQ(au(MSG_ON_SAVE_DB), 0);
    EXPECT_TRUE(messaggiMostrati().isEmpty());

    // BIANCHI would begin the code with BNC, while the one selected begins with RSS, so the save
    // is refused with 2 and a message.
    scrivi(102, QStringLiteral("BIANCHI"));
    EXPECT_EQ(au(MSG_ON_SAVE_DB), 2);
    EXPECT_TRUE(messaggiMostrati().join(QLatin1Char('\n')).contains(QStringLiteral("cognome errato")));
}

TEST_F(AnagraficaUnicaMask, AltriDatiHidesTheRatesAndComputesThemFromBothTables)
{
    costruisci(ID_RES_AU_ALTRI_DATI);
    // In Qt a child of a window that was never shown is not visible either, so the form is shown
    // first; otherwise the two hidden rates could not be told from the rest.
    form->show();
    EXPECT_EQ(altri(MSG_INIT_MASK_FORM), 0);
    EXPECT_FALSE(campo(317)->Visible());
    EXPECT_FALSE(campo(319)->Visible());
    EXPECT_TRUE(campo(318)->Visible()) << "only the two rates are hidden";
    TGroupSezione* quarta = GetGroupSezione(form.get(), 4);
    ASSERT_NE(quarta, nullptr);
    EXPECT_TRUE(quarta->Collapsed());
    EXPECT_TRUE(quarta->isHidden());
    EXPECT_TRUE(quarta->CaptionVisible());
    // The order of the two buttons matters: the click message carries the button's index, and
    // index 1 has to open the new codes.
    ASSERT_EQ(campo(131)->EditButtons.size(), 2);
    EXPECT_EQ(campo(131)->EditButtons[0]->text(), QStringLiteral("\"Vecchi\" codici ATECO"));
    EXPECT_EQ(campo(131)->EditButtons[1]->text(), QStringLiteral("\"Nuovi\" codici ATECO"));

    // Without the surtax tables: said, and no rate.
    scrivi(316, QStringLiteral("H501"));
    altri(MSG_ON_EXIT, 316);
    EXPECT_TRUE(messaggiMostrati().join(QLatin1Char('\n')).contains(QStringLiteral("Tabella addizionali non trovata")));
    EXPECT_EQ(GetAsFloatByIdMask(317, true), 0);

    tabelleAddizionali();
    // 316 still holds H501, so the same message is simply repeated now that the tables exist.
    altri(MSG_ON_EXIT, 316);
    EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(317, true), 0.9) << "the balance reads the earlier table only";
    // The test has not written 318 yet, so the advance takes its rate from the municipality of
    // 316: 0.7, published on 1/3/2024.
    EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(319, true), 0.7) << "the advance reads the later table";
    scrivi(318, QStringLiteral("F205"));
    // Leaving 320 works out the advance again for the municipality in 318. The later table's 0.5
    // for F205 is dated 30/12/2024, so the earlier table's 0.8 is used.
    altri(MSG_ON_EXIT, 320);
    EXPECT_DOUBLE_EQ(GetAsFloatByIdMask(319, true), 0.8) << "a rate published too late falls back";
    EXPECT_EQ(altri(MSG_ON_ENTER, 317), 1);
    EXPECT_EQ(form->TreeListInfo->topLevelItemCount(), 4);

    scrivi(131, QStringLiteral("692011"));
    // The code was written straight into the field, with no exit message. This message makes the
    // handler show the activity's description on page 2.
    altri(MSG_DORIPRESA);
    const QList<QLabel*> etichette = GetPanelSezione(form.get(), 2)->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(etichette.begin(), etichette.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("Servizi forniti da dottori commercialisti");
    }));
}

TEST_F(AnagraficaUnicaMask, AMunicipalityOfAnotherRegionAsksAndTheSaveGoesOnEitherWay)
{
    costruisci(ID_RES_AU_ALTRI_DATI);
    scrivi(130, QStringLiteral("03"));
    scrivi(316, QStringLiteral("H501")); // Lazio, "12"
    // Answers are queued before the save that asks for them. "No" leaves the chosen region alone,
    // "Yes" replaces it with the municipality's, and both let the save go on with 0.
    ui->questionAnswers.push_back(MR_NO);
    EXPECT_EQ(altri(MSG_ON_SAVE_DB), 0);
    EXPECT_EQ(leggi(130), QStringLiteral("03"));
    // Asserted, because the next line dereferences the last question.
    ASSERT_EQ(ui->count(QStringLiteral("question")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("question"))->text.contains(
        QStringLiteral("Il comune al 01/01/2024 non fa parte della regione selezionata")));
    ui->questionAnswers.push_back(MR_YES);
    EXPECT_EQ(altri(MSG_ON_SAVE_DB), 0);
    EXPECT_EQ(leggi(130), QStringLiteral("12"));

    scrivi(318, QStringLiteral("F205")); // Lombardia, "03"
    // Emptied so that the count below covers this save only. The region is now 12 and F205 lies in
    // 03, but for the 2025 municipality the user is just told, with no question to answer.
    ui->shown.clear();
    EXPECT_EQ(altri(MSG_ON_SAVE_DB), 0);
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(
        QStringLiteral("Il comune al 01/01/2025 non fa parte della regione selezionata")));
}

TEST_F(AnagraficaUnicaMask, PickListsWriteTheChosenRowIntoTheFields)
{
    costruisci(ID_RES_ANAGRAFICA_UNICA);
    ui->dialogScripts.push_back(scegliCodice(QStringLiteral("071"), nullptr));
    // The message carries the field's IdMask first and the button's index second. The queued
    // script confirms the row for 071, and both code and name must be written.
    au(MSG_ON_CLICK_EDIT_BUTTON, 151, 0);
    EXPECT_EQ(leggi(151), QStringLiteral("071"));
    EXPECT_EQ(leggi(152), QStringLiteral("SVIZZERA"));
    // Cancelled: nothing changes.
    au(MSG_ON_CLICK_EDIT_BUTTON, 151, 0);
    EXPECT_EQ(leggi(151), QStringLiteral("071"));

    costruisci(ID_RES_AU_ALTRI_DATI);
    // The second mask replaces the first and needs its own init message before its buttons are
    // used.
    altri(MSG_INIT_MASK_FORM);
    QString titolo;
    ui->dialogScripts.push_back(scegliCodice(QStringLiteral("692012"), &titolo));
    altri(MSG_ON_CLICK_EDIT_BUTTON, 131, 1);
    EXPECT_EQ(leggi(131), QStringLiteral("692012"));
    EXPECT_TRUE(titolo.contains(QStringLiteral("\"Nuovi\" codici ATECO"))) << titolo.toStdString();
    // After a choice from the list the description is already up to date, without the
    // MSG_DORIPRESA that a value written directly needs.
    const QList<QLabel*> etichette = GetPanelSezione(form.get(), 2)->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(etichette.begin(), etichette.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("Servizi forniti da ragionieri e periti commerciali");
    }));
}

TEST_F(AnagraficaUnicaMask, LastYearsAltriDatiAreCopiedOnlyForTheirTwoIds)
{
    QStringList copie;
    // The hook stands in for the real table copy and only notes the names, reporting success. It
    // keeps a reference to the local list, which is why TearDown resets the hooks.
    FrameHooks().Trascofileaggiungendouncampo = [&](const QString& da, const QString& a) {
        copie << da + QStringLiteral(" -> ") + a;
        return true;
    };
    caricaRes(QStringLiteral("au-2025-altro.res"), ID_RES_AU_ALTRI_DATI_SOGGETTO);
    TrascoAnagraficaAltriDati(ID_RES_AU_ALTRI_DATI_SOGGETTO);
    TrascoAnagraficaAltriDati(ID_RES_AU_ALTRI_DATI);
    TrascoAnagraficaAltriDati(ID_RES_ANAGRAFICA_UNICA);
    // Three calls leave two entries: the registry's own id copies nothing. The source is the same
    // table name with the year one lower, 2025 to 2024.
    EXPECT_EQ(copie, (QStringList{QStringLiteral("au_2024_altro -> au_2025_altro"),
                                  QStringLiteral("au_2024_altro -> au_2025_altro")}));
    EXPECT_FALSE(MessaggioAttesaAperto());
    // One closing for each of the three calls, though only two of them copy, so the wait message
    // must be closed on the path without a copy as well.
    EXPECT_EQ(ui->progressEvents.filter(QStringLiteral("close")).size(), 3);
}

// There is no fixture here, so the global tax code is set and cleared by hand.
TEST(AperturaAnagrafica, EachOpenerNamesItsTableVersionAndHandler)
{
    PrgConf.Temp.CFModificaAU = CF_ROSSI;
    const auto a = AperturaAnagrafica(TApriAnagrafica::ApriModificaAnagraficaUnica);
    EXPECT_EQ(a.IdRes, 0);
    EXPECT_EQ(a.VersioneQuadro, QStringLiteral("13.11.5"));
    EXPECT_EQ(a.ValoreSelezione, CF_ROSSI);
    EXPECT_EQ(AperturaAnagrafica(TApriAnagrafica::ApriAnagraficaUnicaSoggetto).IdRes, 99);
    // CFModificaAU is still set at this point, yet this opener leaves the selection empty; the one
    // for modifying takes it over.
    EXPECT_TRUE(AperturaAnagrafica(TApriAnagrafica::ApriAnagraficaUnicaSoggetto).ValoreSelezione.isEmpty());
    const auto b = AperturaAnagrafica(TApriAnagrafica::ApriAnagraficaUnicaAltriDatiSoggetto);
    EXPECT_EQ(b.IdRes, 98);
    EXPECT_EQ(b.VersioneQuadro, QStringLiteral("13.11.4"));
    EXPECT_EQ(AperturaAnagrafica(TApriAnagrafica::ApriAnagraficaUnicaAltriDati).IdRes, 500);
    THandleEventParams p;
    // The handler is called through the opening's own member, with no form built by this test, and
    // must still answer 0.
    EXPECT_EQ(b.HandleEvent(MSG_SETUP_CAMPI, 0, 0, p), 0);
    // PrgConf is shared by the whole process, and a code left in it would reach later tests.
    PrgConf.Temp.CFModificaAU.clear();
}
