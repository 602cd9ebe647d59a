#pragma once
// Form pages filled from the record traces that the telematic writer leaves in print
// mode: a field map (".DPD", INI text, one section per printed field) says where each
// value comes from (an element of the detail records, a fixed position of record B, or
// a value built by a named filter) and how it is written into the template's boxes.
// A page on which no counted field received a value is left out of the output.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// One field of a field map.
struct TConfronto {
    int Tipo = 0;
    std::array<QString, 21> Valore;       // 1..20
    std::array<QString, 21> NomeCampoPdf; // 1..20
};

struct TFilpdf {
    QString Nome;
    int TipoRecord = 0;
    int TipoCampo = 0;
    QString PosTipo;
    int PosStart = 0;
    int PosLen = 0;
    QString NomeCampoPdf;
    QString Filtro;
    TConfronto Confronto;
    int Spazi = 0;
    bool NonTestareSeCompilato = false;
};

// The number of the last page produced for the current output; the caller sets it to 0
// before the first template of an output.
extern int ContatorePagine;

// Prints one template (NomeModello + ".PDF", its box map NomeModello + ".ini") for one
// module through the field map NomeMappa + ".DPD", into the output FilePdf.
void GeneraPdfDaTelematico(const QString& CodiceFiscale, const QString& NomeMappa, const QString& NomeModello,
                           const QString& FilePdf, const QString& PiePagina, int Modulo);

// The highest module number of the element trace of that record type; 0 without one.
int MaxModello(const QString& CodiceFiscale, const QString& TipoRecord);
// Characters Inizio .. Inizio + Lunghezza - 1 (from 1) of the positional trace's first
// record, right-trimmed; empty when the trace is missing or the range lies beyond it.
void LeggiPosizionale(const QString& CodiceFiscale, const QString& TipoRecord, int Inizio, int Lunghezza,
                      QString& Valore);
// The value of element Codice in module Modulo, continuation pieces joined.
void LeggiID(const QString& CodiceFiscale, const QString& TipoRecord, const QString& Codice, int Modulo,
             QString& Valore);
void FiltroCostruzione(const QString& CodiceFiscale, const QString& Filtro, int Modulo, QString& Valore);
void FiltroOutput(const QString& Filtro, const QString& Valore, QString& Risultato);
void TogliZeriIniziali(const QString& Valore, QString& Risultato);

// Reads a field map's text into its fields, in file order.
std::vector<TFilpdf> LeggiMappaCampiPdf(const QString& testo);
