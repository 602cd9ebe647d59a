#pragma once
// Section SP's rules: the rate offered, the computed fields locked, the codes checked and the tax of each row.

// Each row's tax from its amount and rate, then the differences of the summary.
void CalcoloQuadroSP();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSP(unsigned Msg, int wParam, int lParam);
