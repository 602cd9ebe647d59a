#pragma once
// Section SG's rules: code lists, amounts locked without their row code, the tax on the
// mathematical reserves and the warnings on saving.

// The reserve tax (0,5 per cento) and the tax on the value of the contracts.
void CalcoloQuadroSG();
// Warns of a column greater than the one before it in rows 11-13 and 15-17; saving goes on.
void ControlloQuadroSG();
// The section's own answer to a mask event (see TRegoleQuadro).
int RegoleQuadroSG(unsigned Msg, int wParam, int lParam);
