#pragma once
// What the masks put into the frame's hooks at start-up: the codice fiscale check and
// the "Crea codice fiscale" dialog for the frame's own dialogs, and the birthplace
// table loaded into the database and read from there.

#include "masks/TabComuni.h"

// Creates tbgen_cfdati15 from the shipped file when it is missing, or fills it afresh
// when it holds another number of rows than the file; all or nothing. True when the
// table is there and up to date; false (and said so) when the file cannot be read or
// the table cannot be written. Without the file the table is left as it is.
bool AggiornaTabellaComuni(const QString& nomeFile = NomeFileComuni());

// The rows of tbgen_cfdati15 ordered by key1; the shipped file while the table is not
// in the database (no connection yet, or not loaded).
bool LeggiComuniDaDatabase(TElencoComuni& elenco, QString& errore);

void InstallaServiziMaschere();
