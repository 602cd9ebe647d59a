#pragma once
// The settings file of the installation ("Impostazioni_2025.txt" in the
// configuration folder): the database connection parameters and two office-wide
// switches, needed before the database can be reached. The options kept in the
// database (tbl_impostazioni_2025) are loaded and saved by the database layer.

#include "frame/LibGlobals.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Scope of an option of the settings table.
enum TAmbitoImpostazione : quint8 {
    aiGlobale = 0,           // every application and user
    aiUtente = 1,            // one user in every application
    aiApplicazione = 2,      // one application, every user
    aiApplicazioneUtente = 3 // one user in one application
};
// "globale", "utente", "applicazione", "applicazione_utente".
QString NomeAmbito(TAmbitoImpostazione ambito);

// TDBParams::Authentication: the server's own login or the system's.
enum TAutenticazione : int { auWindows = 0, auServer = 1 };
QString NomeAutenticazione(int autenticazione);

// The instance and database the program uses.
inline const QString ISTANZA_PREDEFINITA = QStringLiteral("TREVUL");
inline const QString DATABASE_PREDEFINITO = QStringLiteral("Rivoroz");
inline const QString UTENTE_PREDEFINITO_DB = QStringLiteral("postgres");

// The built-in login's password, kept only scrambled as hexadecimal text: set here,
// or else in the ".cfg" file beside the program ("Database", "PasswordPredefinita");
// empty: no password.
void SetPasswordPredefinitaDB(const QString& esadecimale);
QString PasswordPredefinitaDB();

// A stored password: the scrambled bytes as upper-case hexadecimal text, and back.
QString CriptaPassword(const QString& password);
QString DecriptaPassword(const QString& esadecimale);

// Creates the 2025 file from the 2024 one when missing, then reads the switches of
// section "Globale" into PrgConf.Impostazioni.SuDisco.
bool CaricaImpostazioniDaDisco();
bool CaricaImpostazioniDaDiscoAnnoPrecedente();
bool SalvaImpostazioniSuDisco();
// Section "Database" into the parameters, with the built-in login unless the
// operator set an own one.
bool CaricaParametriDatabase(TDBParams& params);
bool SalvaParametriDatabase(const TDBParams& params);

// ---- the options of the settings table, as PrgConf holds them
// The database layer reads and writes the rows; what each option means, its default
// and its limits are decided here.

struct TRigaImpostazione {
    TAmbitoImpostazione Ambito = aiGlobale;
    QString Identificativo;
    QString Valore; // flags "True"/"False", numbers in digits, texts as they are
};

// The stored value of an option of a scope; nullopt when it has no row.
using TLeggiImpostazione = std::function<std::optional<QString>(TAmbitoImpostazione, const QString&)>;

// Loads every option of the four scopes into PrgConf: a missing row, an empty value
// or one that is not of the option's kind gives the default; values outside their
// limits are brought back within them.
void LeggiImpostazioni(const TLeggiImpostazione& leggi);
// Every option of the four scopes as it is to be stored, in scope order (41 rows and
// one per recent declarant, at most 30).
QList<TRigaImpostazione> ImpostazioniDaScrivere();
// The identifiers of the recent-declarant rows, "DocumentiRecenti1" to "DocumentiRecenti30".
QStringList IdentificativiDocumentiRecenti();
inline constexpr int MAX_DOCUMENTI_RECENTI = 30;

// Installs the setters of the telematic and documents folders (they create the folder
// and fall back to the default); without them the folder is taken as it is.
void SetImpostaCartelleImpostazioni(std::function<void(const QString&)> telematici,
                                    std::function<void(const QString&)> documenti);

// ---- the build that last ran against the database (tbl_app_version)

// The year key of an application code: "2025", empty for "F24".
QString AnnoVersioneApplicazione(const QString& sigla);
// The lines shown when the running build is older than the stored one.
QStringList MessaggioVersionePrecedente(const QString& buildCorrente, const QString& buildInstallata,
                                        const QString& installataIl, const QString& utente,
                                        const QString& computer);

// A computer of the installation (tbl_info_pc); nothing reads or writes its rows.
struct TRecordInfoPC {
    QString Nome;
    QString Indice;
    QString Versione;
    QString Info;
    QString Reserved;
    QString DataUltMod;
};
// Answers false and touches nothing.
bool AggiornaInfoPC();
