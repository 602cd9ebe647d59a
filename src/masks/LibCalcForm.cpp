/*
 * Evaluates a typed or clicked arithmetic expression and hands its value back to the caller. The
 * buttons only edit the text in edtExpression; Calcola has it evaluated and passes the outcome to
 * MostraValore, the one place that sets m_valore and the labels. ApriCalcolatrice runs the dialog
 * modally, and Riporta is what closes it with a value, which is then read through Valore().
 */
#include "masks/LibCalcForm.h"

#include "masks/LibImporti.h"
#include "masks/LibInFixCalc.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCalcForm::TCalcForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CalcForm"));
    setWindowTitle(QStringLiteral("Calcolatrice"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    edtExpression = new QLineEdit(this);
    edtExpression->setObjectName(QStringLiteral("edtExpression"));
    EditResult = new QLabel(this);
    EditResult->setObjectName(QStringLiteral("EditResult"));
    EditResult->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditResult->setFrameShape(QFrame::StyledPanel);
    EditResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    EditResult->setMinimumHeight(edtExpression->sizeHint().height());
    QFont grande = EditResult->font();
    grande.setBold(true);
    EditResult->setFont(grande);
    LabelErrore = new QLabel(this);
    LabelErrore->setObjectName(QStringLiteral("LabelErrore"));
    LabelErrore->setWordWrap(true);
    LabelErrore->setStyleSheet(QStringLiteral("color: #b00000;"));
    LabelErrore->hide();

    // Without autoDefault the Enter key does not click a button of the dialog and is left to
    // returnPressed, which calculates. NoFocus keeps the cursor in the expression while buttons
    // are clicked.
    auto bottone = [this](const QString& testo, const QString& nome) {
        auto* b = new QPushButton(testo, this);
        b->setObjectName(nome);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    for (int i = 0; i < 10; ++i)
        btnDigits[i] = bottone(QString(QChar('0' + i)), QStringLiteral("btn") + QChar('0' + i));
    btnDecimal = bottone(QStringLiteral("."), QStringLiteral("btnDecimal"));
    btnPlus = bottone(QStringLiteral("+"), QStringLiteral("btnPlus"));
    btnMinus = bottone(QStringLiteral("-"), QStringLiteral("btnMinus"));
    btnMultiply = bottone(QStringLiteral("*"), QStringLiteral("btnMultiply"));
    btnDivide = bottone(QStringLiteral("/"), QStringLiteral("btnDivide"));
    btnLeftBracket = bottone(QStringLiteral("("), QStringLiteral("btnLeftBracket"));
    btnRightBracket = bottone(QStringLiteral(")"), QStringLiteral("btnRightBracket"));
    btnEquals = bottone(QStringLiteral("="), QStringLiteral("btnEquals"));
    btnClear = bottone(QStringLiteral("Cancella"), QStringLiteral("btnClear"));
    BitBtn1 = bottone(QStringLiteral("Riporta"), QStringLiteral("BitBtn1"));

    auto* tasti = new QGridLayout;
    QPushButton* const disposizione[4][5] = {
        {btnDigits[7], btnDigits[8], btnDigits[9], btnDivide, btnLeftBracket},
        {btnDigits[4], btnDigits[5], btnDigits[6], btnMultiply, btnRightBracket},
        {btnDigits[1], btnDigits[2], btnDigits[3], btnMinus, btnClear},
        {btnDigits[0], btnDecimal, btnEquals, btnPlus, BitBtn1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            tasti->addWidget(disposizione[r][c], r, c);

    auto* principale = new QVBoxLayout(this);
    principale->addWidget(edtExpression);
    principale->addWidget(EditResult);
    principale->addWidget(LabelErrore);
    principale->addLayout(tasti);
    // The dialog follows its size hint, so it grows when the error label appears and shrinks when
    // it is hidden.
    principale->setSizeConstraint(QLayout::SetFixedSize);

    // The caption is also the text added to the expression, so changing one of these captions
    // changes what is evaluated. "=", "Cancella" and "Riporta" have their own handlers.
    for (QPushButton* b : {btnDigits[0], btnDigits[1], btnDigits[2], btnDigits[3], btnDigits[4], btnDigits[5],
                           btnDigits[6], btnDigits[7], btnDigits[8], btnDigits[9], btnDecimal, btnPlus, btnMinus,
                           btnMultiply, btnDivide, btnLeftBracket, btnRightBracket})
        connect(b, &QPushButton::clicked, this, [this, b] { Aggiungi(b->text()); });
    connect(btnEquals, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("TCalcForm.Calcola"), [this] { Calcola(); }); });
    connect(edtExpression, &QLineEdit::returnPressed, this,
            [this] { Guarded(QStringLiteral("TCalcForm.Calcola"), [this] { Calcola(); }); });
    connect(btnClear, &QPushButton::clicked, this, [this] { Cancella(); });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("TCalcForm.Riporta"), [this] { Riporta(); }); });
    // A value shown always belongs to the expression shown: any edit takes it away,
    // so "Riporta" never carries the value of an expression that is no longer there.
    connect(edtExpression, &QLineEdit::textChanged, this, [this] { MostraValore(std::nullopt, QString()); });
}

// Adds at the end wherever the cursor stands: "7" after "12" gives "127". setText fires
// textChanged, so a value on show disappears, and after a result "+" extends the expression, not
// the result.
void TCalcForm::Aggiungi(const QString& testo)
{
    edtExpression->setText(edtExpression->text() + testo);
    edtExpression->setFocus();
}

// The explicit MostraValore is needed because clear() on an empty field fires no textChanged, and
// an old error message would stay.
void TCalcForm::Cancella()
{
    edtExpression->clear();
    MostraValore(std::nullopt, QString());
    edtExpression->setFocus();
}

void TCalcForm::MostraValore(std::optional<double> valore, const QString& errore)
{
    m_valore = valore;
    EditResult->setText(valore ? FloatToStr(*valore) : QString());
    LabelErrore->setText(errore);
    LabelErrore->setVisible(!errore.isEmpty());
}

// posizione is 0 on success, otherwise the 1-based place of the failure. If "2,5" fails at 2,
// mid(1, 1) is the comma, the hint about the decimal point is added and the cursor goes to 1, just
// before it.
bool TCalcForm::Calcola()
{
    double valore = 0;
    int posizione = 0;
    QString errore;
    CalcolaEspressione(edtExpression->text(), valore, posizione, &errore);
    if (posizione != 0) {
        // No value at all rather than the part reached before the failure.
        QString testo = QStringLiteral("Espressione non valida (posizione %1): %2").arg(IntToStr(posizione), errore);
        if (edtExpression->text().mid(posizione - 1, 1) == QLatin1String(","))
            testo += QStringLiteral("\nNella calcolatrice i decimali si scrivono con il punto (2.5).");
        MostraValore(std::nullopt, testo);
        edtExpression->setFocus();
        edtExpression->setCursorPosition(posizione - 1);
        return false;
    }
    MostraValore(valore, QString());
    return true;
}

// Evaluates first if no value is on show; when that fails the dialog stays open with the error
// visible.
void TCalcForm::Riporta()
{
    if (!m_valore && !Calcola())
        return;
    accept();
}

// valore and risultato must be different strings, as risultato is emptied before valore is read.
// With riporta false the button is hidden, so the dialog can't be accepted and risultato stays
// empty.
void ApriCalcolatrice(const QString& valore, bool riporta, QString& risultato)
{
    risultato.clear();
    try {
        TCalcForm form(QApplication::activeWindow());
        form.BitBtn1->setVisible(riporta);
        double v = 0;
        // The calculator wants a decimal point, so "1234,5" is entered as "1234.5". Zero or
        // unreadable text leaves the expression empty.
        if (importi::LeggiImporto(valore, v) && v != 0)
            form.edtExpression->setText(FloatToStr(v).replace(SEPARATORE_DECIMALI, QLatin1Char('.')));
        form.edtExpression->setFocus();
        if (Ui().exec(form) == QDialog::Accepted && form.Valore())
            risultato = FloatToStr(*form.Valore());
    } catch (...) {
        LogEccezione(QStringLiteral("ApriCalcolatrice"));
        risultato.clear();
    }
}
