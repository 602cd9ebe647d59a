#pragma once
// The rules of section ST: the payment row mask (sections I and II) and the two masks of
// rows 27-37 and 39-49; the code lists they offer and the tax codes they admit.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

using TValoriST = QList<QPair<QString, QString>>;

// Tax codes admitted, compared exactly.
const QStringList& TributiSTSezione1();
const QStringList& TributiSTSezione2();
const QStringList& TributiSTRighi27_37();
const QStringList& TributiSTRighi39_49();

// The exceptional events' codes ("1", "99") and the suspension code "20", shared with SV.
const TValoriST& ValoriEventiEccezionali();
const TValoriST& ValoriCodice20();

// The note lines shown on entering the note code.
QStringList NoteSTSezione1();
QStringList NoteSTSezione2();
QStringList NoteSTRighi27_37();
QStringList NoteSTRighi39_49();

// A payment date of rows 27-49 is refused when its last four characters read as a year
// before 2024; shorter texts pass.
bool DataVersamentoAnteriore2024(const QString& Data);

int RegoleQuadroST(unsigned Msg, int wParam, int lParam);
int RegoleQuadroST3(unsigned Msg, int wParam, int lParam);
int RegoleQuadroST2(unsigned Msg, int wParam, int lParam);
