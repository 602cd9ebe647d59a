#pragma once
// "Scheda anagrafica": the read-only card of one codice fiscale of the single registry.

#include <QDialog>
#include <QMap>

class QGroupBox;
class QLineEdit;
class QPushButton;

class TFormViewAnagrafica : public QDialog {
    Q_OBJECT
public:
    explicit TFormViewAnagrafica(QWidget* parent = nullptr);

    QString CurrCodFisc;
    // Fills the boxes from the registry row; false (and the card is not to be shown)
    // when there is none or it cannot be read.
    bool LoadDati();
    void ButtonModificaClick();

    // The box of a column of the registry table.
    QLineEdit* Campo(const QString& colonna) const { return m_campi.value(colonna); }

    QGroupBox* GroupGenerali = nullptr;
    QGroupBox* GroupResidenza = nullptr;
    QGroupBox* GroupLuogoAttivita = nullptr;
    QGroupBox* GroupSedeLegale = nullptr;
    QGroupBox* GroupDomicilioFiscale = nullptr;
    QPushButton* ButtonModifica = nullptr;
    QPushButton* ButtonEsci = nullptr;

private:
    QMap<QString, QLineEdit*> m_campi;
};

void ViewAUFormByCF(const QString& CodiceFiscale, bool Modifica);
