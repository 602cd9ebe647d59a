#pragma once
// The two small dialogs that ask for a tax code: "Crea codice fiscale", which
// builds one from the personal data over the birthplace table, and "Inserimento
// nuovo codice".

#include "masks/LibCodiceFiscale.h"
#include "masks/TabComuni.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;

class TCreaCodFiscForm : public QDialog {
    Q_OBJECT
public:
    explicit TCreaCodFiscForm(const TElencoComuni& comuni, QWidget* parent = nullptr);

    // The nine fields as the dialog holds them.
    TInfoCodiceFiscale Info() const;

    QLineEdit* EditCognome;
    QLineEdit* EditNome;
    QRadioButton* RadioButtonM;
    QRadioButton* RadioButtonF;
    QLineEdit* EditDataNascita;
    QComboBox* EditComuneNascita;
    QLineEdit* EditCodCat;
    QLineEdit* EditProv;
    QLineEdit* EditCap;
    QLineEdit* EditCodFiscResult;
    // what keeps the code from being built, in words; empty when nothing does
    QLabel* LabelAvviso;
    QPushButton* ButtonSalva;
    QPushButton* ButtonChiudi;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ComuneCambiato();
    void TestoComuneCambiato();
    void AggiornaCodice();
    void Salva();

    TElencoComuni m_comuni;
    QStandardItemModel* m_modello;
};

// What is wrong with the data typed into "Crea codice fiscale", one line each: letters
// only in surname and name, a birth date that exists (typed "gg/mm/aaaa" or as eight
// digits) and is not in the future, a birthplace of the list. Empty: nothing is wrong.
QStringList AvvisiCreaCodiceFiscale(const QString& cognome, const QString& nome, const QString& data,
                                    const QString& comune, bool comuneInElenco);
// The date as "gg/mm/aaaa" when eight digits were typed; otherwise as typed.
QString NormalizzaDataNascita(const QString& data);

// Runs "Crea codice fiscale"; true when the operator saved a checked code, and then
// info holds all nine fields. False (info cleared) when cancelled or when the
// birthplace table cannot be read (the operator is told why).
bool CreaCodFiscForm(TInfoCodiceFiscale& info);

// The same, giving back only the code (empty when cancelled).
void GetCodiceFiscaleDaForm(QString& codice);

class TInputCodiceForm : public QDialog {
    Q_OBJECT
public:
    explicit TInputCodiceForm(QWidget* parent = nullptr);
    QLineEdit* EditCodice;
    QPushButton* ButtonConferma;
    QPushButton* ButtonExit;
};

// "Inserimento nuovo codice" with the edit preset to codice; true on "Conferma" with
// the edited text (in capitals) in codice. etichetta and titolo are accepted for the
// callers' sake; the dialog keeps its own label and caption.
bool InputCodiceForm(QString& codice, const QString& etichetta = QString(), const QString& titolo = QString());
