#pragma once
// Custom prints: the sections the operator may pick and the grid of stored values the
// wizard shows and exports, vertical (one row per field) or horizontal (one column per
// field). Logic only: the wizard window shows what these build.

#include "platform/XlsxWriter.h"
#include "telematic/LibStampePers.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Every defined table id from 3 to 99, titled from its definition, its fields (every
// section of the ".res" after [globale]) unchecked.
std::vector<std::unique_ptr<TQuadro>> LoadQuadriStampePers();

struct TCellaStampePers {
    QString Testo;
    TAlignment Allineamento = taLeftJustify;
    bool Grassetto = false;
};
// Row 0 holds the column captions.
using TGrigliaStampePers = std::vector<std::vector<TCellaStampePers>>;

// Told before each declarant: its number (from 1), how many, its code.
using TAvanzamentoStampePers = std::function<void(int Numero, int Totale, const QString& Codice)>;

// The grids of the checked fields of the sections, for the declarants (key1 values) in
// order. Interrompi is asked before each declarant: true stops with the rows built.
TGrigliaStampePers ViewEsportaVert(const QStringList& Dichiaranti, const std::vector<const TQuadro*>& Quadri,
                                   const std::function<bool()>& Interrompi = {},
                                   const TAvanzamentoStampePers& Avanzamento = {});
TGrigliaStampePers ViewEsportaHorz(const QStringList& Dichiaranti, const std::vector<const TQuadro*>& Quadri,
                                   const std::function<bool()>& Interrompi = {},
                                   const TAvanzamentoStampePers& Avanzamento = {});

// Told every 50 rows written and at the end; false stops the export.
using TProgressoEsportazione = std::function<bool(int Fatte, int Totale)>;

// Writes the grid to "Export.xlsx" in the documents folder (the earlier file deleted
// first) and opens it; answers the file written, empty after a failure (reported) or
// when stopped (nothing is left behind then).
QString EsportaStampePersExcel(const TGrigliaStampePers& Griglia, const TProgressoEsportazione& Progresso = {});

// The look of a grid cell in the spreadsheet: the captions' row on its own fill, the
// other rows on alternating fills, the grid's alignment from the fourth column on.
XlsxStile StileExcelStampePers(int Riga, int Colonna, const TCellaStampePers& Cella);

// The declarants the wizard offers: the columns of the selection view of the
// declarants' table, key1 first.
struct TDichiarantiStampePers {
    QStringList Campi;
    QStringList Didascalie;
    std::vector<QStringList> Righe;
    int ColonnaKey1 = -1;
};
// False (reported) when the query does not open: the window stays empty.
bool LoadDichiarantiStampePers(TDichiarantiStampePers& Dichiaranti);
