#pragma once
// Section SI's rules: the codes offered and the withholding of each row.

// Each row's withholding from its amount and rate, when the rate is 10 or more.
void CalcoloQuadroSI();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSI(unsigned Msg, int wParam, int lParam);
