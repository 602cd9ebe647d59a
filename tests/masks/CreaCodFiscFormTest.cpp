/*
 * Drives the dialog that composes a tax code while the user types, and the small dialog that asks
 * for a new code. CreaCodFiscForm returns all the data in a TInfoCodiceFiscale,
 * GetCodiceFiscaleDaForm the code alone. Each test queues a script that acts as the user on the
 * form's widgets, then opens the dialog and checks what is handed back. The birthplaces come from
 * a replaceable source, which the fixture sets to a five-row list so that the expected codes do
 * not depend on the data file.
 */
#include "masks/LibCreaCodFisc.h"

#include "StampaQString.h"
#include "frame/LibGlobals.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The first four values are the place code, name, province and postcode. CALLIANO appears twice,
// in AT and in TN, so that its name alone cannot identify the place. GERMANIA stands for the
// places abroad: province EE and no postcode.
TElencoComuni CinqueComuni()
{
    return {
        {QStringLiteral("B418"), QStringLiteral("CALLIANO"), QStringLiteral("AT"), QStringLiteral("14031"), {}, {}},
        {QStringLiteral("B419"), QStringLiteral("CALLIANO"), QStringLiteral("TN"), QStringLiteral("38060"), {}, {}},
        {QStringLiteral("F205"), QStringLiteral("MILANO"), QStringLiteral("MI"), QStringLiteral("20121"),
         QStringLiteral("X"), {}},
        {QStringLiteral("H501"), QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("00118"),
         QStringLiteral("X"), {}},
        {QStringLiteral("Z112"), QStringLiteral("GERMANIA"), QStringLiteral("EE"), QString(), {}, {}},
    };
}

// Fixture that swaps the birthplace source for the short list. The source outlives a single test,
// so TearDown has to restore it along with the frame globals.
class CreaCodFisc : public ::testing::Test {
protected:
    void SetUp() override
    {
        InterfacciaAttiva = true;
        // A source fills the list and returns true; on failure it returns false and puts the
        // reason in its second argument.
        SetSorgenteComuni([](TElencoComuni& elenco, QString&) {
            elenco = CinqueComuni();
            return true;
        });
    }
    void TearDown() override
    {
        ResetSorgenteComuni();
        ResetFrameGlobals();
    }

    testsupport::ScriptedUi ui;
};

TCreaCodFiscForm& Form(QDialog& d)
{
    auto* f = dynamic_cast<TCreaCodFiscForm*>(&d);
    EXPECT_NE(f, nullptr);
    return *f;
}

} // namespace

TEST_F(CreaCodFisc, SaveIsEnabledOnlyOnceTheCodeIsValid)
{
    TInfoCodiceFiscale info;
    // An old value that the saved code has to replace.
    info.CodiceFiscale = QStringLiteral("VECCHIO");
    ui->dialogScripts.push_back([](QDialog& d) {
        TCreaCodFiscForm& f = Form(d);
        // isVisible() is true only for a window that has been shown, and the script relies on it
        // to see that Enter did not close the form.
        f.show();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Crea codice fiscale"));
        EXPECT_TRUE(f.RadioButtonM->isChecked());
        EXPECT_FALSE(f.ButtonSalva->isEnabled());

        QTest::keyClicks(f.EditCognome, QStringLiteral("rossi"));
        EXPECT_EQ(f.EditCognome->text(), QStringLiteral("ROSSI"));
        QTest::keyClicks(f.EditNome, QStringLiteral("mario"));
        // Only digits and "/" are taken in the date.
        QTest::keyClicks(f.EditDataNascita, QStringLiteral("01a/01/1980"));
        EXPECT_EQ(f.EditDataNascita->text(), QStringLiteral("01/01/1980"));
        // Enter moves on; it does not press a button.
        QTest::keyClick(f.EditDataNascita, Qt::Key_Return);
        EXPECT_EQ(f.result(), int(QDialog::Rejected));
        EXPECT_TRUE(f.isVisible());
        // Eleven characters would pass the general check as a partita IVA: not savable.
        EXPECT_EQ(f.EditCodFiscResult->text(), QStringLiteral("RSSMRA80A01"));
        EXPECT_FALSE(f.ButtonSalva->isEnabled());

        // The place is recognised once the typed text equals a whole name, whatever its case. That
        // one match fills the place code, province and postcode and completes the tax code.
        QTest::keyClicks(f.EditComuneNascita->lineEdit(), QStringLiteral("Roma"));
        EXPECT_EQ(f.EditCodCat->text(), QStringLiteral("H501"));
        EXPECT_EQ(f.EditProv->text(), QStringLiteral("RM"));
        EXPECT_EQ(f.EditCap->text(), QStringLiteral("00118"));
        EXPECT_EQ(f.EditCodFiscResult->text(), QStringLiteral("RSSMRA80A01H501U"));
        EXPECT_TRUE(f.ButtonSalva->isEnabled());

        // An impossible date leaves a partial code.
        f.EditDataNascita->setText(QStringLiteral("31/02/1980"));
        EXPECT_EQ(f.EditCodFiscResult->text(), QStringLiteral("RSSMRAH501"));
        EXPECT_FALSE(f.ButtonSalva->isEnabled());
        f.EditDataNascita->setText(QStringLiteral("01/01/1980"));
        EXPECT_TRUE(f.ButtonSalva->isEnabled());

        // A name that is no birthplace takes the birthplace away.
        f.EditComuneNascita->lineEdit()->setText(QStringLiteral("ROMANO"));
        // ROMANO begins with ROMA but is not in the list, so the data of the earlier match must
        // go; otherwise the code would keep a birthplace the field no longer shows.
        EXPECT_EQ(f.EditCodCat->text(), QString());
        EXPECT_FALSE(f.ButtonSalva->isEnabled());

        // Two places of one name: the row chosen decides.
        int trento = -1;
        // Column 1 of the list's model holds the province, the only thing that tells the two rows
        // named CALLIANO apart here.
        for (int i = 0; i < f.EditComuneNascita->count(); ++i)
            if (f.EditComuneNascita->model()->index(i, 1).data().toString() == QLatin1String("TN"))
                trento = i;
        EXPECT_GE(trento, 0);
        f.EditComuneNascita->setCurrentIndex(trento);
        EXPECT_EQ(f.EditCodCat->text(), QStringLiteral("B419"));

        QTest::mouseClick(f.RadioButtonF, Qt::LeftButton);
        // Switching to F rebuilds the code at once: day 01 becomes 41. The check character is left
        // out of the comparison and is verified after the dialog by ControllaCodiceFiscale.
        EXPECT_EQ(f.EditCodFiscResult->text().left(15), QStringLiteral("RSSMRA80A41B419"));
        EXPECT_TRUE(f.ButtonSalva->isEnabled());
        QTest::mouseClick(f.ButtonSalva, Qt::LeftButton);
        return f.result();
    });
    // The answer is true only because the script ended with ButtonSalva; the fields of info are
    // meaningful from here on.
    ASSERT_TRUE(CreaCodFiscForm(info));
    EXPECT_EQ(info.CodiceFiscale.left(15), QStringLiteral("RSSMRA80A41B419"));
    EXPECT_TRUE(ControllaCodiceFiscale(info.CodiceFiscale, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), true));
    EXPECT_EQ(info.Cognome, QStringLiteral("ROSSI"));
    EXPECT_EQ(info.Nome, QStringLiteral("MARIO"));
    EXPECT_EQ(info.Sesso, QStringLiteral("F"));
    EXPECT_EQ(info.DataDiNascita, QStringLiteral("01/01/1980"));
    EXPECT_EQ(info.ComuneDiNascita, QStringLiteral("CALLIANO"));
    EXPECT_EQ(info.CodiceCatastale, QStringLiteral("B419"));
    EXPECT_EQ(info.Provincia, QStringLiteral("TN"));
    EXPECT_EQ(info.Cap, QStringLiteral("38060"));
    // Everything is reported inside the form, so no message box may have appeared.
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);
}

// What keeps the code from being built is said beside it, and the code cannot be saved.
TEST_F(CreaCodFisc, AnImpossibleDateOrDigitsInANameAreSaid)
{
    ui->dialogScripts.push_back([](QDialog& d) {
        TCreaCodFiscForm& f = Form(d);
        f.show();
        QTest::keyClicks(f.EditCognome, QStringLiteral("rossi"));
        QTest::keyClicks(f.EditNome, QStringLiteral("mario"));
        QTest::keyClicks(f.EditComuneNascita->lineEdit(), QStringLiteral("Roma"));
        EXPECT_TRUE(f.LabelAvviso->isHidden());

        // A date as typed, the warning it must raise, and the code then shown; an empty codice
        // leaves the code uncompared.
        struct Caso {
            const char* data;
            const char* avviso; // empty: none
            const char* codice;
        };
        // Eight digits are read as day, month and year, so the warning for 31022024 speaks of
        // 31/02/2024. 2024 is a leap year, so 29022024 is good and gives 24B29. Four digits count
        // as incomplete, not as impossible. A date in the future exists but is refused as well.
        const Caso casi[] = {
            {"31022024", "Data di nascita non valida: il 31/02/2024 non esiste.", "RSSMRAH501"},
            {"29022024", "", "RSSMRA24B29H501G"}, // a leap year: eight digits as gg/mm/aaaa
            {"01/13/1980", "Data di nascita non valida: il 01/13/1980 non esiste.", "RSSMRAH501"},
            {"0101", "Data di nascita incompleta: scrivere gg/mm/aaaa (es. 01/01/1980).", "RSSMRAH501"},
            {"01/01/2999", "Data di nascita non valida: il 01/01/2999 è successivo a oggi.", ""},
        };
        for (const Caso& c : casi) {
            f.EditDataNascita->setFocus();
            // The field still holds the previous row's date, and the new digits would be added to
            // it.
            f.EditDataNascita->clear();
            QTest::keyClicks(f.EditDataNascita, QString::fromLatin1(c.data));
            // Tab leaves the field as a user would, before the warning and the button are
            // examined.
            QTest::keyClick(f.EditDataNascita, Qt::Key_Tab);
            // Read as UTF-8 because of the accented letter in the warning about a future date.
            const QString avviso = QString::fromUtf8(c.avviso);
            EXPECT_EQ(f.LabelAvviso->isVisible(), !avviso.isEmpty()) << c.data;
            EXPECT_EQ(f.LabelAvviso->text(), avviso) << c.data;
            EXPECT_EQ(f.ButtonSalva->isEnabled(), avviso.isEmpty()) << c.data;
            if (*c.codice) {
                EXPECT_EQ(f.EditCodFiscResult->text(), QString::fromLatin1(c.codice)) << c.data;
            }
        }
        EXPECT_EQ(f.EditDataNascita->text(), QStringLiteral("01/01/2999"));

        // A valid date has to be back before the names are tried, so that the warnings that follow
        // can only come from them. The digits typed without slashes are also rewritten as
        // 01/01/1980 in the field.
        f.EditDataNascita->setFocus();
        f.EditDataNascita->clear();
        QTest::keyClicks(f.EditDataNascita, QStringLiteral("01011980"));
        QTest::keyClick(f.EditDataNascita, Qt::Key_Tab);
        EXPECT_EQ(f.EditDataNascita->text(), QStringLiteral("01/01/1980"));
        EXPECT_TRUE(f.ButtonSalva->isEnabled());

        // digits in a name: said, never dropped quietly into a code
        QTest::keyClicks(f.EditNome, QStringLiteral("2"));
        EXPECT_EQ(f.LabelAvviso->text(),
                  QStringLiteral("Il nome contiene caratteri non ammessi (\"2\"): solo lettere, spazi e apostrofi."));
        EXPECT_FALSE(f.ButtonSalva->isEnabled());
        // The 2 is removed before the surname is spoiled, so that the next warning can concern the
        // surname alone.
        QTest::keyClick(f.EditNome, Qt::Key_Backspace);
        QTest::keyClicks(f.EditCognome, QStringLiteral("1"));
        EXPECT_TRUE(f.LabelAvviso->text().startsWith(QStringLiteral("Il cognome contiene caratteri non ammessi (\"1\")")));
        QTest::keyClick(f.EditCognome, Qt::Key_Backspace);
        // an apostrophe and a blank are part of names
        f.EditCognome->setText(QStringLiteral("D'ANGELO DI MARCO"));
        EXPECT_TRUE(f.LabelAvviso->isHidden());
        EXPECT_TRUE(f.ButtonSalva->isEnabled());
        f.ButtonSalva->click();
        return f.result();
    });
    TInfoCodiceFiscale info;
    ASSERT_TRUE(CreaCodFiscForm(info));
    EXPECT_EQ(info.DataDiNascita, QStringLiteral("01/01/1980"));
    // D'ANGELO gives DNG. CreaCodiceFiscale leaves out a surname that contains an apostrophe, so
    // this also shows that the form gets such names through to a full code.
    EXPECT_EQ(info.CodiceFiscale.left(11), QStringLiteral("DNGMRA80A01"));
}

// Accented letters count as their plain ones, and a place abroad is handled like any other row of
// the list.
TEST_F(CreaCodFisc, ForeignBirthplaceAndAccentedName)
{
    QString codice = QStringLiteral("VECCHIO");
    ui->dialogScripts.push_back([](QDialog& d) {
        TCreaCodFiscForm& f = Form(d);
        f.EditCognome->setText(QStringLiteral("MÜLLER"));
        f.EditNome->setText(QStringLiteral("JOSÉ"));
        f.EditDataNascita->setText(QStringLiteral("20/10/1945"));
        // Picks the row by its index, as a choice from the drop-down list would, instead of typing
        // the name.
        f.EditComuneNascita->setCurrentIndex(f.EditComuneNascita->findText(QStringLiteral("GERMANIA")));
        EXPECT_EQ(f.EditProv->text(), QStringLiteral("EE"));
        EXPECT_TRUE(f.ButtonSalva->isEnabled());
        f.ButtonSalva->click();
        return f.result();
    });
    GetCodiceFiscaleDaForm(codice);
    // MULLER -> MLL, JOSE -> JSO
    EXPECT_EQ(codice.left(15), QStringLiteral("MLLJSO45R20Z112"));
    EXPECT_TRUE(ControllaCodiceFiscale(codice, QString(), QString(), true));
}

TEST_F(CreaCodFisc, ClosingGivesNothing)
{
    // info goes in with old data to show that closing the dialog empties it, not merely that it
    // leaves it alone.
    TInfoCodiceFiscale info;
    info.Cognome = QStringLiteral("VECCHIO");
    ui->dialogScripts.push_back([](QDialog& d) {
        TCreaCodFiscForm& f = Form(d);
        f.EditCognome->setText(QStringLiteral("ROSSI"));
        f.ButtonChiudi->click();
        // The surname had been entered, yet after ButtonChiudi the result field holds no partial
        // code.
        EXPECT_EQ(f.EditCodFiscResult->text(), QString());
        return f.result();
    });
    EXPECT_FALSE(CreaCodFiscForm(info));
    EXPECT_EQ(info.Cognome, QString());
    EXPECT_EQ(info.CodiceFiscale, QString());

    QString codice = QStringLiteral("VECCHIO");
    GetCodiceFiscaleDaForm(codice); // the scripted service rejects an unscripted dialog
    EXPECT_EQ(codice, QString());
}

// The places are needed before the dialog can work, so a failing source ends the call with a
// single error message and the answer false.
TEST_F(CreaCodFisc, UnreadableBirthplaceTableIsReportedAndNoDialogShown)
{
    SetSorgenteComuni([](TElencoComuni&, QString& errore) {
        errore = QStringLiteral("Impossibile leggere la tabella dei comuni: /x/tbgen_cfdati15.csv");
        return false;
    });
    TInfoCodiceFiscale info;
    EXPECT_FALSE(CreaCodFiscForm(info));
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->kind, int(MSG_KIND_ERRORE));
    // The message must carry the source's own text, since the path in it tells the user which file
    // to look for.
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("/x/tbgen_cfdati15.csv")));
}

TEST_F(CreaCodFisc, RealTableInTheDialog)
{
    // Undoes the replacement made in SetUp, so that the places are read from the real table in the
    // folder given by DZ_DATA_DIR.
    ResetSorgenteComuni();
    PrgConf.Dirs.ImportaDati = QStringLiteral(DZ_DATA_DIR);
    QString codice;
    ui->dialogScripts.push_back([](QDialog& d) {
        TCreaCodFiscForm& f = Form(d);
        // Far more than the five rows of the short list, which shows that the real table was
        // loaded.
        EXPECT_GT(f.EditComuneNascita->count(), 8000);
        f.EditCognome->setText(QStringLiteral("BIANCHI"));
        f.EditNome->setText(QStringLiteral("GIULIA"));
        f.RadioButtonF->setChecked(true);
        f.EditDataNascita->setText(QStringLiteral("15/07/2021"));
        f.EditComuneNascita->lineEdit()->setText(QStringLiteral("milano"));
        EXPECT_EQ(f.EditCodCat->text(), QStringLiteral("F205"));
        f.ButtonSalva->click();
        return f.result();
    });
    GetCodiceFiscaleDaForm(codice);
    // The same person and code as in the table of people in the tests of CreaCodiceFiscale,
    // reached here through the form.
    EXPECT_EQ(codice, QStringLiteral("BNCGLI21L55F205J"));
}

TEST_F(CreaCodFisc, InputCodiceForm)
{
    // The value passed in is what the dialog opens with, so the script has to clear it before
    // typing.
    QString codice = QStringLiteral("abc");
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TInputCodiceForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Inserimento nuovo codice"));
        EXPECT_EQ(f.EditCodice->text(), QStringLiteral("abc"));
        f.EditCodice->clear();
        QTest::keyClicks(f.EditCodice, QStringLiteral("ente01"));
        f.ButtonConferma->click();
        return f.result();
    });
    // The two further texts have no visible effect: the window title stays the same. The code
    // typed in lower case comes back in capitals.
    EXPECT_TRUE(InputCodiceForm(codice, QStringLiteral("ignorata"), QStringLiteral("ignorato")));
    EXPECT_EQ(codice, QStringLiteral("ENTE01"));

    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TInputCodiceForm&>(d);
        f.EditCodice->setText(QStringLiteral("ALTRO"));
        f.ButtonExit->click();
        return f.result();
    });
    EXPECT_FALSE(InputCodiceForm(codice));
    // Leaving with ButtonExit keeps the caller's code, unlike CreaCodFiscForm, which empties its
    // data when closed.
    EXPECT_EQ(codice, QStringLiteral("ENTE01"));
}
