#pragma once
// "Calcolatrice": the operator types or clicks an expression, sees its value and
// carries it back into the field.

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TCalcForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalcForm(QWidget* parent = nullptr);

    // Evaluates the expression and shows its value, or why it has none.
    // True when a value is shown.
    bool Calcola();
    // The value shown; nothing when none is (not yet evaluated, or failed).
    std::optional<double> Valore() const { return m_valore; }

    QLineEdit* edtExpression;
    QLabel* EditResult;
    QLabel* LabelErrore;
    QPushButton* btnDigits[10];
    QPushButton* btnDecimal;
    QPushButton* btnPlus;
    QPushButton* btnMinus;
    QPushButton* btnMultiply;
    QPushButton* btnDivide;
    QPushButton* btnLeftBracket;
    QPushButton* btnRightBracket;
    QPushButton* btnEquals;
    QPushButton* btnClear;
    QPushButton* BitBtn1; // "Riporta"

private:
    void Aggiungi(const QString& testo);
    void Cancella();
    void Riporta();
    void MostraValore(std::optional<double> valore, const QString& errore);

    std::optional<double> m_valore;
};

// Runs the calculator on a field's text (program number format). risultato is empty
// unless the dialog was closed with "Riporta" on an expression that has a value,
// and then holds it in the program's format (decimal comma).
void ApriCalcolatrice(const QString& valore, bool riporta, QString& risultato);
