#pragma once
// The tables the program makes for itself: the system tables the frame needs first,
// and one declaration table per loaded table definition, created, indexed, checked
// against its definition at every start and rebuilt, rows kept, when it differs. The
// product hears of each check, creation and rebuild (events 150 to 155).

#include "database/engine/VirtualTable.h"

#include <QString>

inline constexpr const char* TBL_IMPOSTAZIONI = "tbl_impostazioni_2025";
inline constexpr const char* TBL_APP_VERSION = "tbl_app_version";
inline constexpr const char* TBL_INFO_PC = "tbl_info_pc";
inline constexpr const char* TBL_ELENCO_IMMOBILI = "tbl_elencoimm";
inline constexpr int ID_RES_TRACE = 495;
inline constexpr int MAX_LEN_NOME_TABELLA = 28;

// ---- system tables (true: the table exists, made now or before)
bool CreaTabellaImpostazioni();
bool CreaTabellaVersioneApplicazione();
bool CreaTabellaInfoPC();
bool CreaTabellaElencoImmobili();

// The property list of a declarant as the property-lookup service returned it; the
// row is written only when the stamp is newer than the stored one.
bool AggiornaTabellaElencoImmobili(const QString& CodiceFiscale, const QString& FileXML, const QString& Stamp);
QString GetFileXMLElencoImmobili(const QString& CodiceFiscale);
bool EsisteElencoImmobili(const QString& CodiceFiscale);

// ---- declaration tables
// Every loaded table id (the trace table first): created when missing, otherwise
// checked and rebuilt when its layout changed. The first failure stops.
bool CreaTabelleDiPartenza(bool Eventi, const TProgressCallBack& CallBack = {});
bool CreaTabellaDiPartenza(int IdRes, bool Eventi, const TProgressCallBack& CallBack, int Totale);
// The trace table and the property lists.
bool CreaTabelleDiServizio();
// 0: the table matches its definition; 1: it differs; -1: it cannot be checked.
int VerificaStruttura(int IdRes);
// Drops and re-creates the table from its definition, rows kept, in one transaction:
// a failure leaves the old table and its rows as they were.
bool RistrutturaTabella(int IdRes, bool Eventi, const TProgressCallBack& CallBack = {});

// ---- table creation from a definition, and indexes
// Creates the declaration table of a definition (NomeAlternativo: another name);
// events 150 and 151 when asked; the index when asked.
bool CreaTabellaDaIdRes(int IdRes, const QString& NomeAlternativo, bool GeneraMessaggio, bool GeneraIndice);
// The clustered index a definition asks for (key1 alone unique, key1 + key2, or the
// first two columns); false when the first column is not key1.
bool CreaIndiceDaIdRes(int IdRes);
// The index of any table: its definition's when it has one, otherwise key1 + key2 or
// its first column. Never unique.
bool CreaIndiceTabella(const QString& NomeTabella);
QString CreaNomeIndice(const QString& NomeTabella);
