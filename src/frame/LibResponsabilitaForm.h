#pragma once
// The disclaimer "Responsabilità": shown on its own (frame command) or with the
// choice "Accetto" / "Non accetto".

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class TResponsabilitaForm : public QDialog {
    Q_OBJECT
public:
    explicit TResponsabilitaForm(bool scelta, QWidget* parent = nullptr);

    QLabel* LabelTesto = nullptr;
    QRadioButton* RadioButtonAccetto = nullptr;
    QRadioButton* RadioButtonNonAccetto = nullptr;
    // Only without the choice, which otherwise closes the window.
    QPushButton* ButtonChiudi = nullptr;
};

extern const char* const TESTO_RESPONSABILITA;

// True when the operator chose "Accetto"; with Scelta false the text is only shown.
bool CreaResponsabilitaForm(bool Scelta);
