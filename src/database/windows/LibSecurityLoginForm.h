#pragma once
// "Account login": an operator names an account and gives its password.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TAccountLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccountLoginForm(QWidget* parent = nullptr);

    void LoadInfo();
    void ButtonOkClick();
    void ButtonGestioneAccountsClick();

    QComboBox* EditNomeAccount = nullptr;
    QLineEdit* EditPassword = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonGestioneAccounts = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NomeCambiato();
    bool m_caricato = false;
};

// Shows the login with Nome proposed; NomeScelto is the account logged in, or empty.
void AccountLoginForm(const QString& Nome, bool MostraGestione, QString& NomeScelto);
