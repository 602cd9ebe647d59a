#pragma once
// Section SM's rules: the rates offered and the tax of each row.

// Each row's tax from its amount and rate.
void CalcoloQuadroSM();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSM(unsigned Msg, int wParam, int lParam);
