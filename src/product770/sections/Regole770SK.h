#pragma once
// Section SK's rules: code lists and, in each of the three blocks, the dividend amount, the
// taxable base and the withholding.

// The dividend amount, the taxable base and the withholding of the three blocks.
void CalcoloQuadroSK();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSK(unsigned Msg, int wParam, int lParam);
