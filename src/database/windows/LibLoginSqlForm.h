#pragma once
// "Selezione del server": where the program's databases are. A PostgreSQL server
// ("host", "host:port") with its login, or, with an empty name, the embedded SQLite
// databases of the data folder. The window edits a copy of the login settings and
// hands it back only when confirmed after a successful trial connection.

#include "frame/LibGlobals.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TUniDB;

// The names to offer: with the filter only those ending in "TREVUL" (ignoring case).
QStringList FiltraIstanze(const QStringList& nomi, bool soloTrevul);

class TLoginSQLForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginSQLForm(QWidget* parent = nullptr);

    TDBParams DBParams;

    // Shows the parameters (the window's start).
    void Avvia();
    void Connetti(bool SoloTest);
    // False when the server already holds the program's database and the operator
    // does not want to switch to it.
    bool CheckEsisteDatabase(TUniDB& Connessione);
    // Fills the server list (each time it drops down).
    void AggiornaElencoServer();

    QComboBox* EditServer = nullptr;
    QCheckBox* CheckBoxIstanzeTrevul = nullptr;
    QCheckBox* CheckBoxModificaLogin = nullptr;
    QComboBox* EditAutent = nullptr;
    QLineEdit* EditUsername = nullptr;
    QLineEdit* EditPassword = nullptr;
    QCheckBox* CheckBoxSavePassword = nullptr;
    QPushButton* ButtonConnetti = nullptr;
    QPushButton* ButtonTest = nullptr;
    QPushButton* ButtonAnnulla = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RegolaLogin(bool attivo);
    // The user and the password take part only in the server's own login.
    void AbilitaCredenziali();
    bool m_avviato = false;
    // The stored login was shown once: from then on the boxes keep what was typed.
    bool m_loginMostrato = false;
    struct {
        int autenticazione = 1;
        QString utente;
        QString password;
        bool salva = true;
        bool valido = false;
    } m_digitato;
};

// True when confirmed: Params then holds the new server and login.
bool LoginSQLServer(TDBParams& Params);

// Puts the window into the frame's hooks (start-up server check, settings).
void InstallaLoginSQLServer();
