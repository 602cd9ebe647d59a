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

// The small general tables the registry masks read, shipped as "<table>.csv" in the
// import folder: UTF-8, ";"-separated, a header of "name:type[:length]" (type A text,
// N number, $ percentage, D date "dd/mm/yyyy"; numbers with the decimal comma), then
// one row per line. A table is created and filled only when it is missing, all or
// nothing: rows the operator changed later are never replaced.
inline constexpr const char* TABELLE_GENERALI_SPEDITE[] = {"tbgen_paesi",
                                                          "tbgen_2007_atecofin",
                                                          "tbgen_ateco2025",
                                                          "tbgen_2014_addizionali2013",
                                                          "tbgen_2014_addizionali2014",
                                                          "tbgen_carica2004",
                                                          "tbgen_giuridica_2005",
                                                          "tbgen_f24_codici_tributo"};
QString NomeFileTabellaGenerale(const QString& nomeTabella);
// True when the table is there (already, or created now); false, and said so, when
// the file is malformed or the table cannot be written. No file: left as it is.
bool CaricaTabellaGenerale(const QString& nomeTabella, const QString& nomeFile);

// Also the registry card behind "Nuova" of the pick lists and behind ModificaAnagrafica.
void InstallaServiziMaschere();
