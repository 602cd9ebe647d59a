/*
 * Runs the calculator dialog from the outside: each test queues a script, calls ApriCalcolatrice
 * with the field's text, a flag for offering the carry-back button and a result string, then
 * checks that string. The script plays the user, clicking and typing on the form and returning its
 * dialog result. Two notations meet here: the field and the shown result use a decimal comma, the
 * expression a decimal point. A value comes back only when BitBtn1 closes the dialog on a valid
 * expression; the other ways out tested leave the result empty.
 */
#include "masks/LibCalcForm.h"

#include "StampaQString.h"
#include "frame/LibGlobals.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
TCalcForm& Form(QDialog& d)
{
    auto* f = dynamic_cast<TCalcForm*>(&d);
    EXPECT_NE(f, nullptr);
    return *f;
}
} // namespace

TEST(CalcForm, FieldValueInButtonsAndBackIntoTheField)
{
    testsupport::ScriptedUi ui;
    ui->dialogScripts.push_back([](QDialog& d) {
        TCalcForm& f = Form(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Calcolatrice"));
        EXPECT_FALSE(f.BitBtn1->isHidden());
        // The field's amount, thousands points and all, in the evaluator's syntax.
        EXPECT_EQ(f.edtExpression->text(), QStringLiteral("1234.56"));
        for (QPushButton* b : {f.btnMultiply, f.btnLeftBracket, f.btnDigits[1], f.btnPlus, f.btnDigits[1],
                               f.btnRightBracket})
            b->click();
        EXPECT_EQ(f.edtExpression->text(), QStringLiteral("1234.56*(1+1)"));
        f.btnEquals->click();
        EXPECT_EQ(f.EditResult->text(), QStringLiteral("2469,12"));
        f.BitBtn1->click();
        return f.result();
    });
    // Starts as "x" so that an untouched result cannot pass for a returned one.
    QString risultato = QStringLiteral("x");
    ApriCalcolatrice(QStringLiteral("1.234,56"), true, risultato);
    EXPECT_EQ(risultato, QStringLiteral("2469,12"));
}

TEST(CalcForm, EnterShowsTheValueAndRiportaEvaluatesWhenNeeded)
{
    testsupport::ScriptedUi ui;
    ui->dialogScripts.push_back([](QDialog& d) {
        TCalcForm& f = Form(d);
        EXPECT_EQ(f.edtExpression->text(), QString()); // a field holding 0 opens empty
        QTest::keyClicks(f.edtExpression, QStringLiteral("pi"));
        QTest::keyClick(f.edtExpression, Qt::Key_Return);
        EXPECT_EQ(f.EditResult->text(), QStringLiteral("3,14159265358979"));
        EXPECT_EQ(f.result(), int(QDialog::Rejected)); // Enter did not close it
        f.btnClear->click();
        EXPECT_EQ(f.edtExpression->text(), QString());
        EXPECT_EQ(f.EditResult->text(), QString());
        // Equals is not pressed here, so BitBtn1 has to evaluate 10/4 itself before it can hand
        // back 2,5.
        f.edtExpression->setText(QStringLiteral("10/4"));
        f.BitBtn1->click();
        return f.result();
    });
    QString risultato;
    ApriCalcolatrice(QStringLiteral("0"), true, risultato);
    EXPECT_EQ(risultato, QStringLiteral("2,5"));
}

TEST(CalcForm, AFailedCalculationCarriesNothingBack)
{
    testsupport::ScriptedUi ui;
    // The field full of "(": deeper than the stack would hold.
    const QByteArray annidata(32767, '(');
    // One case per kind of failure: decimal comma, division by zero, missing operand, root of a
    // negative number, and 32767 open brackets.
    for (const char* espressione : {"2,5", "1/0", "2+", "sqrt(-1)", annidata.constData()}) {
        SCOPED_TRACE(espressione);
        ui->dialogScripts.push_back([espressione](QDialog& d) {
            TCalcForm& f = Form(d);
            f.edtExpression->setText(QString::fromLatin1(espressione));
            f.btnEquals->click();
            EXPECT_EQ(f.EditResult->text(), QString()); // no partial value shown
            EXPECT_FALSE(f.LabelErrore->isHidden());
            EXPECT_TRUE(f.LabelErrore->text().startsWith(QStringLiteral("Espressione non valida (posizione ")));
            // "Riporta" on a failing expression keeps the dialog open.
            f.BitBtn1->click();
            EXPECT_EQ(f.result(), int(QDialog::Rejected));
            EXPECT_FALSE(f.Valore().has_value());
            // The hint about the decimal point belongs to the comma case alone.
            EXPECT_EQ(f.LabelErrore->text().contains(QStringLiteral("con il punto")),
                      QByteArray(espressione) == "2,5");
            // BitBtn1 refused to close the dialog, so the script has to leave it by rejecting.
            f.reject();
            return f.result();
        });
        QString risultato = QStringLiteral("x");
        ApriCalcolatrice(QStringLiteral("5"), true, risultato);
        EXPECT_EQ(risultato, QString());
    }
}

TEST(CalcForm, AValueShownBelongsToTheExpressionShown)
{
    testsupport::ScriptedUi ui;
    ui->dialogScripts.push_back([](QDialog& d) {
        TCalcForm& f = Form(d);
        f.edtExpression->setText(QStringLiteral("2+2"));
        f.btnEquals->click();
        EXPECT_EQ(f.EditResult->text(), QStringLiteral("4"));
        f.btnMultiply->click();
        f.btnDigits[3]->click();
        // Any edit after a calculation must clear the shown 4, or it would stand beside 2+2*3 as
        // if it were its value.
        EXPECT_EQ(f.EditResult->text(), QString());
        f.BitBtn1->click();
        return f.result();
    });
    QString risultato;
    ApriCalcolatrice(QString(), true, risultato);
    EXPECT_EQ(risultato, QStringLiteral("8")); // 2+2*3, not the 4 shown before the edit
}

TEST(CalcForm, WithoutRiportaOrClosedGivesNothing)
{
    testsupport::ScriptedUi ui;
    ui->dialogScripts.push_back([](QDialog& d) {
        TCalcForm& f = Form(d);
        // The second argument of ApriCalcolatrice is false here, which hides the carry-back
        // button.
        EXPECT_TRUE(f.BitBtn1->isHidden());
        EXPECT_EQ(f.edtExpression->text(), QStringLiteral("-0.5"));
        f.btnEquals->click();
        EXPECT_EQ(f.EditResult->text(), QStringLiteral("-0,5"));
        f.close(); // the window's close box
        return f.result();
    });
    QString risultato = QStringLiteral("x");
    ApriCalcolatrice(QStringLiteral("-0,5"), false, risultato);
    // A value was calculated and shown, yet closing the window still replaces "x" with an empty
    // string.
    EXPECT_EQ(risultato, QString());
}
