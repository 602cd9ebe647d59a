#pragma once
// Reading a 770 supply file back into the declaration tables: the declarant's
// frontispiece row from record B, ST (with its rows 26-37 and 38-49), SV and SX from
// the D records, SY from the I records. The reader is the inverse of the 770 writer:
// the same element maps, the same value formats read back.
//
// The whole file is checked and indexed before anything is written: a file whose
// records are not all 1900 bytes, or whose records are out of order, imports nothing.
// Each declarant is written in one transaction, so that a failure leaves the
// declarants before it whole and nothing of its own.

#include <QString>
#include <QStringList>
#include <functional>

struct TOpzioniRipresaTelematico {
    bool QuadroST = true;
    bool QuadroSV = true;
    bool QuadroSX = false;
    bool QuadroSY = true;
    // amounts written without their decimal comma by other programs
    bool InserisciVirgola = false;
};

struct TEsitoRipresaTelematico {
    bool Completata = false; // the walk reached the end of the file
    int Dichiaranti = 0;     // declarants imported
    QString Errore;          // why nothing, or not all, was imported
};

// Log lines for the window, and the progress after each declarant (false stops).
using TLogRipresaTelematico = std::function<void(const QString& Riga)>;
using TProgressoRipresaTelematico = std::function<bool(int Fatti, int Totale)>;

// Imports the file; the messages the operator must see ("Operazione terminata", the
// reason for refusing a file) go through the program's message service.
TEsitoRipresaTelematico ImportaTelematico770(const QString& NomeFile, const TOpzioniRipresaTelematico& Opzioni,
                                             const TLogRipresaTelematico& Log = {},
                                             const TProgressoRipresaTelematico& Progresso = {});

// Value conversions of the import.
QString CasellaDaTelematico(const QString& Valore); // "1" -> "X", else empty
QString DataDaTelematico(const QString& Valore);    // "ddmmyyyy" -> "dd/mm/yyyy"
QString NumeroConZeri(int Numero, int Larghezza);   // 2, 3 -> "002"
QString ConVirgolaDecimale(const QString& Valore);  // "5" -> "0,05", "123456" -> "1234,56"

// Command "Importazione da file telematico".
int ApriRipresaTelematico();
void InstallaRipresaTelematico770();
