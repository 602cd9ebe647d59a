#pragma once
// "Accounts Manager": the list of operator accounts with adding, changing, renaming
// and removing. While an administrator account exists it opens only after an
// administrator's login.

#include <QDialog>

class QLabel;
class QToolButton;
class QTreeWidget;

class TAccountsManagerForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccountsManagerForm(QWidget* parent = nullptr);

    // Fills the list again and focuses the row of that name (empty: the first row).
    void AggiornaTreeListAccount(const QString& NomeAccount);
    void AggiungiAccount();
    void ModificaAccount();
    void EliminaAccount();
    void RinominaAccount();
    // The name of the focused row; empty without one.
    QString NomeSelezionato() const;

    QToolButton* ButtonAggiungi = nullptr;
    QToolButton* ButtonModifica = nullptr;
    QToolButton* ButtonRinomina = nullptr;
    QToolButton* ButtonElimina = nullptr;
    QLabel* LabelHeader = nullptr;
    QTreeWidget* TreeListAccount = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_caricato = false;
};

// Modo 0 asks for an administrator's login when administrators exist.
void OpenAccountsManagerForm(int Modo);
