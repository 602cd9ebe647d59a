#pragma once
// The Italian tax codes: the 16-character codice fiscale of a person and the
// 11-digit partita IVA. The one check every tax-code field runs, the fuller check
// that reads the birth data back, and the construction of a codice fiscale.

#include "frame/LibInfoCodiceFiscale.h"

#include <QString>

// A 16-character codice fiscale or an 11-digit partita IVA; empty codes and codes
// beginning with "#" pass. Surname and name, when given, are compared with the
// code's letters. Messages ("Attenzione") only when not silenzioso.
bool ControllaCodiceFiscale(const QString& codice, const QString& cognome = QString(),
                            const QString& nome = QString(), bool silenzioso = false);

// An empty code passes; the first 11 characters must be digits with the right
// check digit, a serial number (digits 1-7) other than 0000000 and an office code
// (digits 8-10) the agency assigns: 001-100, 120, 121, 888 or 999.
bool ControllaPartitaIva(const QString& codice, bool silenzioso = false);
// Why ControllaPartitaIva refuses the code, in words ("codice ufficio 150 ..."); empty
// when it passes.
QString MotivoPartitaIvaErrata(const QString& codice);

// The full check, always with messages. dataNascita is compared when given
// ("dd/mm/yyyy") and filled when empty; sesso and codiceCatastale are filled.
// The three are written only when the check passes.
bool ControllaCodiceFiscaleDatiNascita(const QString& codice, const QString& cognome, const QString& nome,
                                       QString& codiceCatastale, QString& sesso, QString& dataNascita);

// Builds a codice fiscale from the personal data (dataNascita "dd/mm/yyyy",
// codiceComune the cadastral code). With parziale the parts that can be built are
// kept, in order (a shorter result has no check character); without it any
// invalid input gives an empty result.
QString CreaCodiceFiscale(const QString& cognome, const QString& nome, const QString& sesso,
                          const QString& dataNascita, const QString& codiceComune, bool parziale);

// The three letters of a surname, or of a name (nome = true), from its capital
// letters A-Z; empty when it has none.
QString LettereCognomeNome(const QString& testo, bool nome);

// The check character of the first 15 characters; a null QChar when one of them has
// no value in the tables.
QChar CarattereControlloCF(const QString& primi15);

// The four-digit year of a two-digit birth year: not later than the current year.
int AnnoNascitaDaDueCifre(int dueCifre);
