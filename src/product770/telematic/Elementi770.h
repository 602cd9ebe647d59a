#pragma once
// The section element writers of the 770 file: each turns the current declarant's rows
// of one section table into element lines of the current writer (TelematicoCorrente),
// one module per row (ST and SV: twelve rows a module, grouped by extinct subject).
// Rows are read by the declarant code as stored and in element order. A writer that
// fails logs under its label and lets the failure reach the driver, which leaves the
// declaration out of the file.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>

void StampaQuadroSF();
void StampaQuadroSG();
void StampaQuadroSH();
void StampaQuadroSI();
void StampaQuadroSK();
void StampaQuadroSL();
void StampaQuadroSM();
void StampaQuadroSO();
void StampaQuadroSP();
void StampaQuadroSQ();
void StampaQuadroSS();
void StampaQuadroSX();
void StampaQuadroDI();
void StampaQuadroSY();

// The columns of the section tables (by table id) whose values name a subject that its
// module carries with its registry card's data.
const QList<QPair<int, QStringList>>& ColonneSoggetti770();

void StampaQuadroST();
void StampaQuadroST3();
void StampaQuadroST2();
void StampaQuadroSV();

// The columns of an ST or SV payment row in the file, in element order: the form
// column, the row's field after "stxxx" or "svxxx" and the element's format. Column 1
// is the period, month and year joined from the fields "001a" and "001b".
struct TColonnaVersamento770 {
    int Colonna;
    const char* Campo;
    const char* Formato;
};
const QList<TColonnaVersamento770>& ColonneVersamento770();
// The same for one section ("ST" or "SV"), made once for every declarant: each column's
// field ("stxxx002"; column 1's is "stxxx001", its period in "stxxx001a" and
// "stxxx001b") and format, and each column's element code in form rows 0 to 49.
struct TColonneSezioneVersamento770 {
    QList<QString> Campi, Formati;
    QString MesePeriodo, AnnoPeriodo;
    std::array<QList<QString>, 50> Codici;
};
const TColonneSezioneVersamento770& ColonneSezioneVersamento770(const QString& Sezione);

// The extinct subject of the last ST or SV module written; emptied for every declarant.
extern QString CFEstintoCorrente;

// Notes for the operator collected while a file is written (rows left out and why);
// the driver shows them at the end.
QStringList& AvvisiGenerazione770();

// ---- element maps

// The sections whose element map is generated from their table definition, with the
// map's name (without ".DEF") and the definition file.
struct TMappaSezione770 {
    QString Sezione;   // "SF", "ST3", ...
    QString NomeMappa; // "qrt-2025-SF", "QRT-2025-SH", ...
    QString FileRes;   // "qrt-2025-sf.res"
};
const QList<TMappaSezione770>& MappeSezioni770();
// The map of a section from the text of its ".res" (CR LF lines, as shipped).
QString GeneraMappaElementi770(const QString& Sezione, const QString& TestoRes);
