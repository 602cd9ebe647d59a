#pragma once
// "Inserimento nuovo codice fiscale": asks a mask for a new codice fiscale, typed or
// built with "Crea codice fiscale", checked before it is taken when the caller asks.

#include "frame/LibInfoCodiceFiscale.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TNuovoCodiceForm : public QDialog {
    Q_OBJECT
public:
    explicit TNuovoCodiceForm(QWidget* parent = nullptr);

    QLineEdit* EditCodiceFiscale = nullptr;
    QPushButton* ButtonCreaCF = nullptr;
    QPushButton* ButtonConferma = nullptr;
    QPushButton* ButtonAnnulla = nullptr;

    void ButtonCreaCFClick();
    void ButtonConfermaClick();

    TInfoCodiceFiscale FInfoCodiceFiscale;
    bool FCheckCodiceFiscale = false;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the dialog with Info.CodiceFiscale in the box. True when confirmed: Info then
// holds the code (and the personal data when it was built by the dialog). False,
// with Info cleared, otherwise. With Controlla the code must pass the check.
bool InputNuovoCodice(TInfoCodiceFiscale& Info, bool Controlla);
