#pragma once
// The four windows that act on one tax code in every table of the database, without
// the masks: "Sostituzione dichiarante", "Duplica dichiarante", "Elimina codice
// fiscale" and "Cerca testo". Each keeps a log of what it did and a status bar of the
// table being walked; the work itself is LibCodiceFiscaleTabelle's.

#include <QDialog>
#include <QString>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

class TCodFiscForm : public QDialog {
    Q_OBJECT
public:
    QPlainTextEdit* MemoResult = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QLabel* LabelInfoDich = nullptr;

    void Memo(const QString& riga);
    void PulisciMemo();

protected:
    TCodFiscForm(const QString& titolo, QWidget* parent);
    // A code edit in upper case; with a button (hint) beside it when the hint is given.
    QLineEdit* editCodice(const QString& etichetta, const QString& hint, QToolButton** bottone);
    QPushButton* azione(const QString& testo, const QString& hint, void (TCodFiscForm::*metodo)());
    // Progress of a walk in the status bar.
    void avanzamento(const QString& sinistra, const QString& destra);
    void fineGiro();
    // The registry picker over the single registry: the chosen code into the edit.
    void scegliCodice(QLineEdit* edit);
    // The registry line under the source code.
    void AggiornaLabelInfoDich(const QString& codice);

    QVBoxLayout* m_selezione = nullptr;
    QHBoxLayout* m_azioni = nullptr;
};

class TRenameDichForm : public TCodFiscForm {
    Q_OBJECT
public:
    explicit TRenameDichForm(QWidget* parent = nullptr);
    void Rinomina();

    QLineEdit* EditOldCodFisc = nullptr;
    QLineEdit* EditNewCodFisc = nullptr;
    QToolButton* ButtonOldCodFisc = nullptr;
    QToolButton* ButtonNewCodFisc = nullptr;
    QPushButton* ButtonRinomina = nullptr;
};

class TCloneDichForm : public TCodFiscForm {
    Q_OBJECT
public:
    explicit TCloneDichForm(QWidget* parent = nullptr);
    void Duplica();

    QLineEdit* EditSourceCodFisc = nullptr;
    QLineEdit* EditDestCodFisc = nullptr;
    QToolButton* ButtonSourceCodFisc = nullptr;
    QToolButton* ButtonDestCodFisc = nullptr;
    QPushButton* ButtonDuplica = nullptr;
};

class TDeleteCodFiscForm : public TCodFiscForm {
    Q_OBJECT
public:
    explicit TDeleteCodFiscForm(QWidget* parent = nullptr);
    void Cerca();
    void Elimina();

    QLineEdit* EditCodiceFiscale = nullptr;
    QToolButton* ButtonCodiceFiscale = nullptr;
    QPushButton* ButtonCerca = nullptr;
    QPushButton* ButtonPulisci = nullptr;
    QPushButton* ButtonElimina = nullptr;
};

class TCercaTestoForm : public TCodFiscForm {
    Q_OBJECT
public:
    explicit TCercaTestoForm(QWidget* parent = nullptr);
    void Cerca();

    QButtonGroup* RadioGroupLike = nullptr;
    QLineEdit* EditTesto = nullptr;
    QPushButton* ButtonCerca = nullptr;
    QPushButton* ButtonPulisci = nullptr;
};

// Each creates its window, shows it modally and frees it.
void RenameDichForm();
void CloneDichForm();
void DeleteCodFiscForm();
void ApriCercaTestoForm();
