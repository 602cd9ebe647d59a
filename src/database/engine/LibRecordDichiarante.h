#pragma once
// Helpers on a declarant's records: is the declarant in a table, the registry card's
// fields written, the declarant's row of the declarants table deleted.

#include <QString>
#include <QStringList>
#include <QVariantList>

// The declarant has a row in the table of that id (false for an unknown table).
bool EsisteDichiaranteInTabella(const QString& codiceFiscale, int idRes);
// Writes the fields of the declarant's registry card (table id 0), making the card
// when missing.
bool ScriviCampiAnagraficaUnica(const QString& codiceFiscale, const QStringList& campi, const QVariantList& valori);
// Deletes the declarant's row of the declarants table under the declarant's lock;
// the sections' rows are the caller's business.
bool EliminaDichiarante(const QString& codiceFiscale);
