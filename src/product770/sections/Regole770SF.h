#pragma once
// Section SF's rules: code lists, limits and the withholding of each row.

// Every row's withholding from its gross amount, the part not subject and the rate.
void CalcoloQuadroSF();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSF(unsigned Msg, int wParam, int lParam);
