#pragma once
// The questions of the 770 import between its two readings: the declarants already in
// the archive, put to the operator once for the whole file (replace, skip or stop), the
// matching of the codes whose stored copies the file does not tell apart, and what the
// answers make of each declarant.

#include "product770/imports/RipresaAbbinamento770.h"
#include "product770/imports/RipresaLettura770.h"
#include "product770/imports/RipresaRegistro770.h"

#include <optional>
#include <vector>

namespace ripresa770 {

class TRipresa;

// Declarants already here: asked once, then the matchings. The refusal when the operator
// stops the import.
std::optional<TRifiuto> ChiediDichiarantiPresenti(TRipresa& ripresa, std::vector<TVoceDichiarante>& voci,
                                                  TRegistroRipresa& registro, const TOpzioniRipresaTelematico& opzioni);
// What became of each declarant, in the order of the file, once the writing ended: the
// lists of esito, with the declarants written that have no registry card to fill record B.
void EsitoDichiaranti(TRipresa& ripresa, const std::vector<TVoceDichiarante>& voci, TEsitoRipresaTelematico& esito);
// What the file and the archive hold of a code to match: "nel file 2 record B (n. 3, 7);
// in archivio 1 dichiarazione (CF) e nessuna copia estesa".
QString StatoCodice(const TCodiceDaAbbinare& c);

} // namespace ripresa770
