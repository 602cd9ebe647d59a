#pragma once
// The calculator's infix expression evaluator.
//
//   expression = [ "+" | "-" ] term { ( "+" | "-" ) term }
//   term       = factor { ( "*" | "/" ) factor }
//   factor     = "(" expression ")" | unsigned number | function
//   function   = name [ "(" expression { "," expression } ")" ]
//
// Numbers use the decimal point ("1.5e2"); the functions are ABS, ARCTAN, COS, EXP,
// LN, PI, SIN, SQR and SQRT (names in any case). Every operation is guarded so that
// no value leaves the range of 1e37. Brackets (a function's included) nest at most
// 100 deep.

#include <QString>

// Evaluates the text. posizioneErrore is 0 after a clean evaluation, else the
// 1-based position where reading stopped, and testoErrore (when given) the failure
// ("Error:  division by zero attempted."). After a failure valore holds the value
// reached so far, which is no result: callers must not use it as one.
void CalcolaEspressione(const QString& espressione, double& valore, int& posizioneErrore,
                        QString* testoErrore = nullptr);
