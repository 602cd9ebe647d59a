#pragma once
// What the 770 element writers share: the declarant's rows of a section table, element
// codes, one element in its format, the registry blocks.

#include "database/engine/LibRecordDichiarante.h"

#include <QString>

namespace elementi770 {

// The current declarant's rows of a table (by the code as stored), in element order.
using TRigheSezione = TRigheDichiarante;
// Raises when the table is not defined or the query fails.
TRigheSezione LeggiRigheSezione(int IdRes);

// "SF" + row + column, three digits each.
QString Codice(const QString& Sezione, int Riga, int Colonna);
// One element of the current writer in a format of the writers ("AN", "PR", "A" are text
// that goes on in "+" elements past 16 characters; "N1" keeps the last character).
void Elemento(const QString& Modulo, const QString& Codice, const QString& Valore, const QString& Formato);

enum class TBlocco { F12, F11, F10, S3, SK003, SO002, SP020, SP021 };
// The registry elements of a codice fiscale for one anchor; nothing when the code is
// empty or the registry lacks it.
void BloccoAnagrafico(const QString& Modulo, const QString& Sezione, int Riga, int Colonna, TBlocco Blocco,
                      const QString& CodiceFiscale);

// Inside a catch block: the part of the declaration where the error came, into the
// exception log only. The declaration's driver says, once, what became of it.
void AnnotaErroreSezione(const QString& Etichetta);

} // namespace elementi770
