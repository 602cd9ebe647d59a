#pragma once
// The rules of sections SX and DI: the DI lists; in SX the totals of the declarant's DI
// rows by credit code, the recomputed rows, last year's residual credits and the save
// warnings.

#include <QList>
#include <QPair>
#include <QString>

// The totals of the DI rows by credit code, in cents, as the SX recalculation uses them.
struct TTotaliDI {
    qint64 AF = 0, I = 0, K = 0, L = 0, M = 0, N = 0, P = 0, Q = 0;
};

// Recomputes the DI totals of the current declarant; false when the rows cannot be read.
bool TotaliDaQuadroDI();
const TTotaliDI& TotaliDI();
// Last year's residual credits (rows 32-34) into field 117, when last year's data exist.
void RiportoCreditoAnnoPrecedente();
void CalcoloQuadroSX();
void ControlloQuadroSX();

QList<QPair<QString, QString>> ValoriQuadroDI(int IdMask);

int RegoleQuadroSX(unsigned Msg, int wParam, int lParam);
int RegoleQuadroDI(unsigned Msg, int wParam, int lParam);
