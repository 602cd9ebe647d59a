#pragma once
// The registry porting record: 94 text columns that make one fixed-width line of 1393
// characters. The same list defines the in-memory table of the accounting export, the
// session table "#OMN_ANA" and the text file "omn-ana" that the import program reads.

#include "database/engine/ListaCampi.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct TColonnaTracciato {
    const char* Nome;
    int Inizio; // from 1
    int Larghezza;
};

// The 94 columns in their order.
const QVector<TColonnaTracciato>& TracciatoAnagrafica();
// The same as column definitions (every column text of its width).
QVector<TCampoDef> CampiTracciatoAnagrafica();
inline constexpr int LUNGHEZZA_RIGA_ANAGRAFICA = 1393;
inline constexpr const char* TABELLA_OMN_ANA = "#OMN_ANA";

// Column index (from 0) of a name, compared without regard to case; -1 when missing.
int IndiceColonnaTracciato(const QString& Nome);

// The value cut to the width and padded on the right with blanks.
QString CampoFisso(const QString& Valore, int Larghezza);
// One line of the record from the values of the 94 columns (missing ones blank).
QString RigaTracciatoAnagrafica(const QStringList& Valori);
