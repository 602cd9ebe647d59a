#pragma once
// The questions of the 770 import between its two readings: the declarants already in
// the archive, put to the operator once for the whole file (replace, skip or stop), the
// matching of the codes whose stored copies the file does not tell apart, and what the
// answers make of each declarant.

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
// What becomes of each declarant, in the order of the file: the lists of esito.
void EsitoDichiaranti(const TRipresa& ripresa, const std::vector<TVoceDichiarante>& voci,
                      TEsitoRipresaTelematico& esito);

} // namespace ripresa770
