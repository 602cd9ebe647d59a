#pragma once
// Section SQ's rules: code lists and dates of the payment rows, the tax code looked up in the
// F24 table, the running balance and the warning on saving.

// The balance lines: each line's amount due or excess, the excess carried to the next line.
void CalcoloQuadroSQ();
// Warns once of payment rows with an amount and no tax code; saving goes on.
void ControlloQuadroSQ();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSQ(unsigned Msg, int wParam, int lParam);
