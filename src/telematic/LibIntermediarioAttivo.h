#pragma once
// The intermediary on whose behalf telematic files are written: its tax code, names
// and kind of user, taken from the intermediaries table (table id 201).

#include <QString>

inline constexpr int ID_RES_INTERMEDIARI = 201;

extern QString IntermediarioAttivoCodFisc;
extern QString IntermediarioAttivoCognome;
extern QString IntermediarioAttivoNome;
extern QString IntermediarioAttivoTipoUtente;

// Makes the intermediary with that tax code active; an empty code takes the first
// intermediary of the table. False, and the active one cleared, when there is none.
bool ImpostaIntermediarioAttivo(const QString& CodFisc = QString());
// Clears the active intermediary (tests, closing).
void AzzeraIntermediarioAttivo();
