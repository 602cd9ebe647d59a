#pragma once
// Rounding and completion of amounts, and the reading of an amount as a field shows
// it (thousands points and decimal comma).

#include <QString>

// Rounds half away from zero, once, the number as written (its shortest decimal
// form): modo 0 to whole units (2,495 gives 2), any other value to cents (2,675
// gives 2,68).
double ArrotondaValore(int modo, double valore);

// "12" -> "12,00", "12,5" -> "12,50"; any other text unchanged.
QString CompletaDecimali(const QString& testo);

namespace importi {

// Reads an amount in the program's format: optional sign, digits with optional
// thousands points, optional decimal comma ("-1.234,56", "1234,5", ",5").
// False, with valore untouched, for anything else.
bool LeggiImporto(const QString& testo, double& valore);

} // namespace importi
