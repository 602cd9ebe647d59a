#pragma once
// Section SO's rules: code lists, the fields of code "L" and the two tax blocks on the value
// of foreign-held assets.

// Presets the code "L" blocks and recomputes both tax blocks.
void CalcoloQuadroSO();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSO(unsigned Msg, int wParam, int lParam);
