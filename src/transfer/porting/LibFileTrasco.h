#pragma once
// The porting files in the porting folder: the fixed-width text files of the session's
// porting tables, the registry spreadsheet and its conversion back to text, and the two
// property filters the operator applies before the property files are written.
// Every routine that runs long reports through the window's state (TStatoTrasco) and
// stops when the operator asked to.

#include <QString>
#include <QStringList>

// What an export needs of the window that runs it.
class TStatoTrasco {
public:
    virtual ~TStatoTrasco();
    // Status panels 0 to 3.
    virtual void ImpostaPannello(int Pannello, const QString& Testo) = 0;
    virtual bool Interrompi() const = 0;
    virtual void Ridisegna() {}
};

// The porting tables and their text files, in the order they are exported.
struct TTabellaTrasco {
    const char* Tabella;
    const char* Separatore;
};
const QList<TTabellaTrasco>& TabelleTrascoAnagrafica(); // "#OMN_ANA" to "#OMN_DASO"
const QList<TTabellaTrasco>& TabelleTrascoF24();        // "#VER_ANA", "#VER_CRE"
const QStringList& TabelleTrasco();                     // the thirteen

// The table's name without "#", lower case, "_" as "-", in the porting folder.
QString NomeFileTrasco(const QString& Tabella);
// The registry spreadsheet ("omn-ana.xlsx": spreadsheets are written as ".xlsx").
QString NomeFileExcelTrasco(const QString& Tabella);

void EliminaFileTrasco();
bool EsportaTabellaTrascoZRToFile(TStatoTrasco& Form, const QString& Tabella, const QString& Separatore);
bool EsportaTrascoAnagraficaZRToFile(TStatoTrasco& Form);
bool EsportaTrascoF24ZRToFile(TStatoTrasco& Form);
bool EsportaTrascoImmobiliZRToFile(TStatoTrasco& Form);

// Only the tax codes the operator ticks keep their land (buildings) rows.
bool FiltroTerreni(TStatoTrasco& Form);
bool FiltroImmobili(TStatoTrasco& Form);

bool EsportaTabellaTrascoZRToExcel(TStatoTrasco& Form, const QString& Tabella);
bool EsportaTrascoAnagraficaZRToExcel(TStatoTrasco& Form);
bool ExcelToTrascoZR(TStatoTrasco& Form, const QString& Tabella);
bool ExcelToAnagraficaGestionaleZR(TStatoTrasco& Form);

// A date of birth as the spreadsheet shows it ("dd/mm/yyyy", or already "yyyymmdd")
// back to the table's "yyyymmdd"; anything else reduced to its digits.
QString DataNascitaDaExcel(const QString& Testo);

// Records per sheet of the spreadsheet: the record whose number is a multiple of this
// starts a new sheet.
inline constexpr int RECORD_PER_FOGLIO = 50000;
