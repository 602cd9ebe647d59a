#pragma once
// The account window "Account": a new account or the change of an existing one.

#include "database/engine/LibSecurityGlobals.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the window holds when "OK" is pressed.
struct TInputAccount {
    QString Nome;
    int Tipo = ACCOUNT_AMMINISTRATORE;
    QString ScadenzaAccount;
    QString Password;
    QString ConfermaPassword;
    bool DisabilitaScadenzaPassword = false;
    QString ScadenzaPassword;
    bool DirittiDiStampa = false;
    QString Descrizione;
};

enum TCampoAccount { caNessuno, caNome, caPassword, caConferma, caScadenzaPassword, caScadenzaAccount };

struct TEsitoAccount {
    bool Ok = false;
    QStringList Messaggio; // the "Informazione" lines when not Ok
    TCampoAccount Campo = caNessuno;
    TAccountData Dati;     // the account to save when Ok
};

// The checks of "OK" (all but the duplicate name, which needs the table).
TEsitoAccount ControllaInputAccount(const TInputAccount& input, const QDate& oggi = QDate::currentDate());

class TAccountForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccountForm(QWidget* parent = nullptr);

    TAccountData CurrAccountData;
    QString NomeAccount;
    bool Variazione = false;

    void LoadInfo();
    void ButtonOKClick();
    TInputAccount Input() const;

    QLineEdit* EditNomeAccount = nullptr;
    QComboBox* EditTipoAccount = nullptr;
    QLineEdit* EditAccountScadeIl = nullptr;
    QLineEdit* EditPsw = nullptr;
    QLineEdit* EditPswConferma = nullptr;
    QCheckBox* EditShowPassword = nullptr;
    QLineEdit* EditScadenzaPassword = nullptr;
    QCheckBox* EditDisabilitaScadenzaPassword = nullptr;
    QCheckBox* EditDirittiStampa = nullptr;
    QLineEdit* EditDescrizione = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TipoCambiato();
    void DisabilitaScadenzaCambiato();
    QString scadenzaPasswordCaricata() const;
    bool m_caricato = false;
};

// The window for the account Nome (empty: a new one). True when it closed with OK, and
// NomeNuovo is then the name in the window; false with NomeNuovo empty otherwise.
bool OpenAccountForm(const QString& Nome, QString& NomeNuovo);
