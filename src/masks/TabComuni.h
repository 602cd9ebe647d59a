#pragma once
// The birthplace table tbgen_cfdati15: Italian municipalities and foreign states
// by cadastral code. Its shipped form is a text file (data/tbgen_cfdati15.csv,
// installed into the import folder); the dialogs and look-ups read it through
// one replaceable source, so that the start-up can later serve the same rows from
// the database table of that name.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

inline constexpr const char* TABELLA_COMUNI = "tbgen_cfdati15";

struct TComuneCF {
    QString Key1;       // cadastral code ("H501", "Z112")
    QString Comune;     // name
    QString Prov;       // province, "EE" for a foreign state
    QString Cap;        // postcode
    QString ZonePostal; // "X" when the municipality has several postcodes
    QString CoCre;      // region code
};
using TElencoComuni = std::vector<TComuneCF>;

// Reads the table file (UTF-8, ";"-separated, header "key1;comune;prov;cap;..."),
// rows in file order. False with an Italian error text when the file is missing or
// malformed; elenco is then empty.
bool CaricaFileComuni(const QString& nomeFile, TElencoComuni& elenco, QString& errore);

// The shipped file in the import folder.
QString NomeFileComuni();

// A source of the table's rows, ordered by key1. False with an error text when
// the rows cannot be read.
using TSorgenteComuni = std::function<bool(TElencoComuni& elenco, QString& errore)>;

// Installs the source the program reads (the default reads NomeFileComuni());
// returns the previous one. ResetSorgenteComuni puts the default back.
TSorgenteComuni SetSorgenteComuni(TSorgenteComuni sorgente);
void ResetSorgenteComuni();

bool LeggiComuni(TElencoComuni& elenco, QString& errore);

// The row of a cadastral code (exact, capitals), nothing when absent or when the
// table cannot be read.
std::optional<TComuneCF> CercaComune(const QString& codiceCatastale);
