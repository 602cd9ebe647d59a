/*
 * Fills the frame's hook table with small lambdas that forward to the database layer, so the frame
 * can run its start-up, backup and shutdown steps through them. The lambdas that depend on UniDB
 * read it when they run, not when they are installed, so installation may come before the
 * connection object exists. CreaConnessioneSQLServer is the hook that gives UniDB its object; the
 * steps that look for, create or connect a database answer false until then.
 */
#include "database/engine/LibDbAvvio.h"

#include "database/schema/LibAggiornaTabelle.h"
#include "database/schema/LibBackupDB.h"
#include "database/schema/LibBackupGiornaliero.h"
#include "database/engine/LibDB.h"
#include "database/schema/LibDbSchema.h"
#include "database/engine/LibDescrizioni.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibHooks.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"

// Assigns the hooks unconditionally, so whatever was installed in them before is replaced.
void InstallaServiziDefinizioni()
{
    TFrameHooks& h = FrameHooks();
    // Without a database object (no database layer installed) the steps are skipped,
    // as every step whose service is missing.
    h.CreaTabellaImpostazioni = [] { return !UniDB || CreaTabellaImpostazioni(); };
    h.CreaTabellaVersioneApplicazione = [] { return !UniDB || CreaTabellaVersioneApplicazione(); };
    h.AggiornaTabelleDiSistema = [] { return !UniDB || AggiornaTabelleDiSistema(); };
    h.CreaResInfoList = [](const QString& nomeFileInf) { return !UniDB || CreaResInfoList(nomeFileInf); };
    h.CreaTabelleDiServizio = [] { return !UniDB || CreaTabelleDiServizio(); };
    h.CreaTabellaInfoPC = [] { return !UniDB || CreaTabellaInfoPC(); };
    h.CreaTabelleDiPartenza = [] { return !UniDB || CreaTabelleDiPartenza(true); };
    h.AggiornaTabellaLookupAnagraficaUnica = [] {
        if (UniDB)
            AggiornaTabellaLookupAnagraficaUnica();
    };
    h.FreeResInfoList = FreeResInfoList;
    // An empty text stands alike for no database object, a missing definition file and one that
    // could not be loaded, so the caller cannot tell these cases apart.
    h.VersioneFileTabella = [](const QString& nomeFile) {
        if (!UniDB || !EsisteFileTabella(nomeFile))
            return QString();
        const std::unique_ptr<IniFile> ini = FileTabellaToMemIni(nomeFile);
        return ini ? ini->readString(QStringLiteral("Globale"), QStringLiteral("Versione")) : QString();
    };
    h.AggiornaAnagraficaUnicaDaDBF = [] {
        if (UniDB)
            AggiornaAnagraficaUnicaDaDBF();
    };
    h.AggiornaTabelleDaImportaDati = [] {
        if (UniDB)
            AggiornaTabelleDaImportaDati();
    };
    h.GetDirectoryBackup = [] { return GetDirectoryBackup(); };
    // Without a database object this answers false, unlike the table steps above, which answer
    // true: a backup that did not run must not be reported as done.
    h.EseguiBackupGiornaliero = [](int modo) { return UniDB && EseguiBackupGiornaliero(modo); };
    h.GetNumeroUtentiConnessi = [] { return GetNumeroUtentiConnessi(QString()); };
    NomeTabellaPerInfoApplicazioni = [](int idRes) { return GetNomeTabella(idRes, meNessuno); };
}

// A hook is set here just when it is still empty, so one installed earlier stays in force and a
// second call changes nothing.
void InstallaConnessioneDatabase()
{
    TFrameHooks& h = FrameHooks();
    // A server that cannot be reached opens the server selection window at start-up
    // (the login hook) instead of ending the program.
    if (!h.VerificaConnessioneSQLServer)
        h.VerificaConnessioneSQLServer = [](const TDBParams& p) { return VerificaConnessioneSQLServer(p); };
    if (!h.CreaConnessioneSQLServer)
        h.CreaConnessioneSQLServer = [] {
            // An existing object is kept, so calling the hook again neither reconnects nor
            // replaces it and answers true.
            if (!UniDB)
                UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
            return UniDB != nullptr;
        };
    if (!h.VerificaVersioneSQLServer)
        h.VerificaVersioneSQLServer = [] { return VerificaVersioneSQLServer(); };
    if (!h.EsisteDatabase)
        h.EsisteDatabase = [](const QString& database) {
            if (!UniDB)
                return false;
            // a database a killed restore left under another name is not missing
            UniDB->RecuperaOperazioniInterrotte(database);
            return UniDB->EsisteDatabase(database);
        };
    if (!h.CreaDatabase)
        h.CreaDatabase = [](const QString& database) {
            // The existence test comes first, so a database already there counts as success and no
            // creation is attempted on it.
            return UniDB && (UniDB->EsisteDatabase(database) || UniDB->CreaDatabase(database));
        };
    if (!h.ConnettiDatabase)
        h.ConnettiDatabase = [](const QString& database) { return UniDB && UniDB->ConnettiDatabase(database); };
    // True when PostgreSQL refused the login a right, noticed either by the database object or by
    // the lock list; Locks may be null and is tested before use.
    if (!h.LoginSenzaDiritti)
        h.LoginSenzaDiritti = [] {
            // SQLite's rights are the system user's, which no login of the server window changes
            return UniDB && UniDB->Motore() == TMotoreDB::PostgreSQL
                   && (UniDB->PermessoNegato() || (Locks && Locks->ErroreDiPermesso()));
        };
    if (!h.IsDBAssegnato)
        h.IsDBAssegnato = [] { return UniDB != nullptr; };
    if (!h.ChiudiConnessioneSQLServer)
        h.ChiudiConnessioneSQLServer = [] { ChiudiConnessioneSQLServer(UniDB); };
}
