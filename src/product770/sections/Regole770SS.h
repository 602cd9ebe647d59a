#pragma once
// The rules of section SS: its totals are not typed but summed from the other sections'
// rows of the declarant that belong to the module's extinct subject (none: the
// declarant's own rows).

// Runs every section's sums and writes them into the SS fields; a sum that cannot be read
// stops the computation there, the later fields keep their values.
void CalcoloTotaliSS();

int RegoleQuadroSS(unsigned Msg, int wParam, int lParam);
