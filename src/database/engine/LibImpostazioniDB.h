#pragma once
// The options kept in the database (tbl_impostazioni_2025, one row per option and
// scope) and the record of the build that last ran against it (tbl_app_version).
// What the options mean is decided by the frame (frame/LibImpostazioni.h); these
// routines move them between PrgConf and the tables.

#include "frame/LibImpostazioni.h"

#include <QString>

class TDataSet;

inline constexpr const char* TABELLA_IMPOSTAZIONI = "tbl_impostazioni_2025";
inline constexpr const char* TABELLA_IMPOSTAZIONI_PRECEDENTE = "tbl_impostazioni_2024";
inline constexpr const char* TABELLA_VERSIONE_APPLICAZIONE = "tbl_app_version";

// Loads every option into PrgConf (carrying last year's table over the first time);
// false when the table is missing or cannot be read.
bool CaricaImpostazioni();
// Writes every option of PrgConf, under the table's lock, all or nothing.
bool SalvaImpostazioni();
// Copies last year's rows while this year's table is empty.
bool CaricaImpostazioniAnnoPrecedente();

// Records the running build, or refuses one older than the build recorded (the
// operator is told and offered the update); false stops the start.
bool VerificaVersioneApplicazione();

// The row of an option in a data set of the settings table (the cursor is left on it).
bool TrovaImpostazione(TDataSet& dataSet, TAmbitoImpostazione ambito, const QString& identificativo);

// Puts the settings' start-up and exit steps into the frame's hooks.
void InstallaImpostazioni();
