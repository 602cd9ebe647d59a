#pragma once
// The operator accounts kept in tbl_accounts of the shared database: a name, a kind
// (administrator or standard user), the expiry of the account and of its password, a
// print right, the password and a description.
//
// Passwords are kept scrambled with the program's scrambler and its fixed key, as
// the upper-case hexadecimal text of the scrambled bytes (as every stored password of
// the program): the raw scrambled text may hold characters a text column refuses.

#include "database/engine/ListaCampi.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

inline constexpr const char* TABELLA_ACCOUNTS = "tbl_accounts";

enum : int { ACCOUNT_AMMINISTRATORE = 0, ACCOUNT_UTENTE_STANDARD = 1 };

struct TAccountData {
    QString NomeAccount;
    int Tipo = ACCOUNT_AMMINISTRATORE;
    QString DataScadenzaAccount;  // "dd/mm/yyyy"; empty for administrators
    QString DataScadenzaPassword; // "dd/mm/yyyy"; empty when it never expires
    int DisabilitaScadenzaPassword = 0;
    int DirittiDiStampa = 0;
    QString Password;             // in clear, upper case: only in memory
    QString Descrizione;
    QString Info;
    QString Reserved;
};

// Lengths the account window allows.
inline constexpr int MAX_LEN_NOME_ACCOUNT = 20;
inline constexpr int MIN_LEN_PASSWORD = 6;
inline constexpr int MAX_LEN_PASSWORD = 16;
inline constexpr int MAX_LEN_DESCRIZIONE_ACCOUNT = 30;

// The columns of tbl_accounts, in order.
TListaCampiDef ListaCampiAccounts();

// Creates the table, or recreates it (empty) when its columns differ from the list.
bool CreaTabellaAccounts();
// The table exists or has just been created; every routine below calls it first.
bool CheckTabellaAccounts();

int GetNumeroAmministratori();
// Names compare without regard to case, as every text of the database.
bool EsisteAccount(const QString& NomeAccount);
bool CancellaAccount(const QString& NomeAccount);
bool RinominaAccount(const QString& NomeVecchio, const QString& NomeNuovo);
// Writes the account (a new row, or the row of the same name), under the table's lock.
bool SalvaAccount(const TAccountData& Dati);
// Dati is cleared first; false when there is no such account.
bool LeggiAccount(const QString& NomeAccount, TAccountData& Dati);
// 0 administrator, 1 standard user; -1 for a missing account or another value.
int GetTipoAccount(const QString& NomeAccount);
// The password in clear; empty for a missing account.
QString GetPasswordAccount(const QString& NomeAccount);
// The trimmed, non-empty names in the table's order; nothing when the table cannot be read.
std::optional<QStringList> GetListaAccounts();
// A standard user whose account expiry is today or earlier, or missing or unreadable;
// administrators never expire; false for an unknown account.
bool AccountScaduto(const QString& NomeAccount, const QDate& Oggi = QDate::currentDate());
