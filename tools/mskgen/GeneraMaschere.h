#pragma once
// Writes a section mask (".msk") from the section's table definition (".res") and a
// hand-written layout (".lay", UTF-8). The layout says how the form's section reads:
//
//   # a note of the layout, not copied
//   res qrt-2025-sf.res           the table definition, in the data folder
//   msk qrt-2025-sf.msk           the mask written next to it
//   ; a comment                   copied to the head of the mask
//   page Dati generali            starts the next page, with its title
//   ~Percipienti~                 a group title (any row is copied as written, except:)
//   SF4 | Causale {sf004013}      text before a "|" is the row caption, set in a cell
//                                 of fixed width; {column} places the column's field
//   @rows 4 8 ... @end            the rows between, once per number: {r} is the
//                                 number, {rrr} the same in three digits
//
// Each {column} becomes the ":" that the mask builder reads, followed by the room the
// field's control takes. The builder places the fields in the order of the columns,
// so the layout must name every column that has a field (input type and IdMask not 0,
// not key1 or key2), each once and in column order: anything else is an error, as is
// a row wider than a page or a caption with a character the mask text reserves.
// Columns whose control would take its width from an unlimited length (amounts,
// dates, integers) get a "I<IdMask>" section with their visible characters.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

struct TMascheraGenerata {
    QString NomeFile;  // the "msk" of the layout
    QByteArray Testo;  // cp1252, CR LF
};

class EMascheraLayout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises EMascheraLayout naming the layout file and the fault.
TMascheraGenerata GeneraMaschera(const QString& fileLayout, const QString& cartellaDati);

// The ".lay" files of the folder, sorted by name.
QStringList FileLayout(const QString& cartellaLayout);
