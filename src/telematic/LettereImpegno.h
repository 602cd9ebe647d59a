#pragma once
// Two batch operations over the declarants: the signature flags set in one go, and the
// engagement letter (the intermediary's commitment to transmit) printed as a PDF.

#include <QString>
#include <QStringList>

inline constexpr const char* MODELLO_LETTERA_IMPEGNO = "2025-letteraimpegno-red.pdf";

// Asks, then sets the signature flags over the declarants chosen in the batch window.
void FirmaAutomatica();
// One engagement letter per chosen declarant, then the list of the produced PDFs.
void StampaLettereImpegno();
// The letter of one declarant; nothing without a row or an intermediary (key4), and
// then the declarant joins SenzaIntermediario. Always 0, so that a batch goes on.
int LetteraImpegno(const QString& CodFisc, bool Checked, bool DocuWare);
// The declarants of the running letters that had no intermediary.
QStringList& SenzaIntermediario();
