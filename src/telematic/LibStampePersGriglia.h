#pragma once
// Custom prints: the sections the operator may pick and the grid of stored values the
// wizard shows and exports, vertical (one row per field) or horizontal (one column per
// field). Logic only: the wizard window shows what these build.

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

// The grids of the checked fields of the sections, for the declarants (key1 values) in
// order. Interrompi is asked before each declarant: true stops with the rows built.
TGrigliaStampePers ViewEsportaVert(const QStringList& Dichiaranti, const std::vector<const TQuadro*>& Quadri,
                                   const std::function<bool()>& Interrompi = {});
TGrigliaStampePers ViewEsportaHorz(const QStringList& Dichiaranti, const std::vector<const TQuadro*>& Quadri,
                                   const std::function<bool()>& Interrompi = {});

// Writes the grid to "Export.xlsx" in the documents folder (the earlier file deleted
// first) and opens it; answers the file written, empty after a failure (reported).
QString EsportaStampePersExcel(const TGrigliaStampePers& Griglia);
