#pragma once
// Rows of sections ST, ST3 (rows 27-37) and SV taken from the payments that the suite's
// F24 module keeps in the same database. The F24 module is another program: its tables
// are only read, named by table id in its definition file.

#include <QList>
#include <QString>
#include <QStringList>

class TLogForm;

// The F24 module's definition file; its presence says the module shares the database.
inline constexpr const char* FILE_INF_F24_V12 = "F24-V12.INF";
// Said when an F24 path finds no definition of the module.
inline constexpr const char* MSG_F24_NON_INSTALLATA = "F24 non correttamente installata";

// True when the F24 module's definition file is stored in the file tables.
bool F24Installata();
// The F24 module's tables of these ids, in order; with any of them missing (or the module
// absent) it says "F24 non correttamente installata" and gives nothing.
QStringList TabelleF24(const QList<int>& IdRes);

// Tax codes taken, in the order rows are written.
const QStringList& CodiciTributoST();
const QStringList& CodiciTributoSTRegioni();
const QStringList& CodiciTributoST3();
const QStringList& CodiciTributoSV();

// Commands "Quadro ST da F24 " and "Quadro SV da F24 " for the current declarant.
void RipresaSTDaF24();
void RipresaSVDaF24();
// The work routines the log window runs.
void LogFormCallBackQuadroST(TLogForm& Form);
void LogFormCallBackQuadroSV(TLogForm& Form);

// Installs both commands among the product's commands.
void InstallaRipreseF24();
