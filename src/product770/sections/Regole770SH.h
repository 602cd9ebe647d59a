#pragma once
// Section SH's rules: the rates offered and the tax of each row.

// Each row's tax from its amount and rate, then the totals at 12,5 and 20 per cento and the further rows.
void CalcoloQuadroSH();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSH(unsigned Msg, int wParam, int lParam);
