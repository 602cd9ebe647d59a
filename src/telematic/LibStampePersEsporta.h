#pragma once
// Custom prints: the grid written to the formats of the "Personalizzata" export. The
// grid's cells already hold display text (decimal comma, thousands dot, dd/mm/yyyy);
// every format keeps it as it stands.

#include "telematic/LibStampePersGriglia.h"

#include <QString>
#include <vector>

enum TFormatoStampePers : int { fsExcel = 0, fsPdf, fsHtml, fsRtf, fsXml, fsTesto, fsCsv };

struct TInfoFormatoStampePers {
    TFormatoStampePers Formato;
    QString Descrizione;
    QString Estensione; // without the dot
};
// In the order the export window lists them.
const std::vector<TInfoFormatoStampePers>& FormatiStampePers();
const TInfoFormatoStampePers& InfoFormatoStampePers(TFormatoStampePers Formato);

// Writes the xlsx workbook (the looks of StileExcelStampePers); Progresso as for
// EsportaStampePersExcel. False with Errore when the file cannot be written; Fermato
// when the operator stopped it (the file is then incomplete).
bool ScriviExcelStampePers(const TGrigliaStampePers& Griglia, const QString& NomeFile,
                           const TProgressoEsportazione& Progresso, bool& Fermato, QString& Errore);

// Writes the grid to the file in the format; false with Errore when it cannot.
bool ScriviGrigliaStampePers(const TGrigliaStampePers& Griglia, TFormatoStampePers Formato, const QString& NomeFile,
                             QString& Errore);

// The export the operator asked for: the earlier file replaced, a failure reported and
// logged, the file opened when Apri; true when it was written.
bool EsportaStampePersPersonalizzata(const TGrigliaStampePers& Griglia, TFormatoStampePers Formato,
                                     const QString& NomeFile, bool Apri);
