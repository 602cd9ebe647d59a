#pragma once
// "Stato invii": the receipts the agency's sending program keeps in its folder, one row
// per receipt with the supply's outcome, and the detail of one receipt, one row per
// declaration with its own outcome.

#include <QString>
#include <QVector>

struct TRigaStatoInvii {
    QString NomeFile; // upper case, as listed
    QString Percorso; // full path of the receipt
    QString Stato;    // "ACCOLTO", "RESPINTO" or the receipt's own character
    QString CodiceFornitura;
    QString DataOraInvio; // dd/mm/yyyy-hh:mm
};

struct TRigaDettaglioRicevuta {
    QString CodiceFiscale;
    QString Nominativo;
    QString Stato; // "DICHIARAZIONE ACCOLTA", "DICHIARAZIONE RESPINTA" or the character
};

// The folder of the old sending program, from its registration ("path" of its App
// Paths key), with a trailing "/"; empty when it is not registered.
QString GetPathSTelematico();
// The folder whose receipts the status window lists; empty when there is none.
QString CartellaRicevuteStatoInvii();

// The "*.rel" files directly in the folder, by name. A receipt that cannot be read is
// reported and left out; the others are listed.
QVector<TRigaStatoInvii> ElencoStatoInvii(const QString& Cartella);
// Records 2 to n of a receipt.
QVector<TRigaDettaglioRicevuta> LeggiDettaglioRicevuta(const QString& NomeFile);

// Command "Stato invii": the status list, modal.
void OpenFormInvii();
// The detail of one receipt, modal.
void ApriDettaglioRicevute(const QString& NomeFile);
