#pragma once
// The printed forms of the 770 sections, drawn by the program itself: for each section
// an A4 template (".PDF"), its box map (".ini": where each field is written) and, for
// the sections filled from the record traces, its field map (".DPD": where each field's
// value comes from). All three are written from one description per section, so that a
// box, its place and its source cannot drift apart. The rows and columns come from the
// section tables' ".res" files.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace moduli {

// Writes every template, box map and field map into cartellaUscita (which must exist),
// reading the ".res" files from cartellaRes. Answers the names written, in order;
// empty, with the reason in errore, after a failure.
QStringList Genera(const QString& cartellaRes, const QString& cartellaUscita, QString* errore);

// A generated PDF with its creation date and document id blanked (same length, so the
// offsets hold): two runs then give the same bytes.
QByteArray PdfSenzaData(const QByteArray& pdf);

} // namespace moduli
