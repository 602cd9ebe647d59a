#pragma once
// Section SL's rules: the codes and rates offered and the withholding of each row.

// Each row's withholding from its amount and rate.
void CalcoloQuadroSL();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSL(unsigned Msg, int wParam, int lParam);
