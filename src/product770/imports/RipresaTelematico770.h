#pragma once
// Reading a 770 supply file back into the declaration tables: the declarant's
// frontispiece row from record B, ST (with its rows 26-37 and 38-49), SV and SX from
// the D records, SY from the I records, and the extinct subjects the ST and SV modules
// name. The reader is the inverse of the 770 writer: the same element maps, the same
// value formats read back.
//
// The file is read twice, a stretch at a time, never whole. The first reading checks
// all of it, values included (record order and lengths, record Z and its counts,
// codici fiscali, module numbers, element codes, amounts, dates, texts against their
// columns): a file with any fault writes nothing; the message counts the faults by
// kind and names the first ones, the import's log names every one. Declarants already
// in the archive are then put to the operator once (replace their sections, skip them,
// or stop; an unattended run skips them). Verified declarations are never changed, and
// a code whose stored copies the file cannot be matched to is left alone unless the
// operator says which stored key each of its records goes to. The second reading
// writes each declarant in one transaction, so that a failure leaves the declarants
// before it whole and nothing of its own; it writes a declarant only when its records
// are byte for byte those the first reading checked (a digest of every record is kept),
// and stops the import at the first that is not, naming the declarant and the record;
// records A and Z and the file's length are looked at again before every transaction.

#include "product770/telematic/ControlliElementi770.h" // ConVirgolaDecimale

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
    int Dichiaranti = 0;     // declarants written (new ones and replaced ones)
    int Nuovi = 0;           // of them, new to the archive
    QStringList Sostituiti;  // keys already present whose sections were replaced
    QStringList Saltati;     // keys already present and left as they were
    QStringList Verificate;  // keys of verified declarations, left as they were
    // records of a code whose stored copies the file does not tell apart, left out:
    // "CF (record B n. 3)"
    QStringList NonAbbinati;
    // the same by code, with what the archive holds, which of it is verified and why no
    // choice was made: "CF: nel file 2 record B (n. 3, 5); in archivio 1 dichiarazione (CF)
    // e 1 copia estesa (CF_2) (verificate, non modificabili: CF)"
    QStringList CodiciNonAbbinati;
    // extended copies the import created: "CF_2 (record B n. 5)"
    QStringList CopieEstese;
    // keys written whose declarant has no registry card to fill record B with yet:
    // "CF: manca l'anagrafica unica del dichiarante"
    QStringList SenzaAnagrafica;
    QString Errore;   // why nothing, or not all, was imported
    QString Registro; // the import's log file, when it was written
};

// Log lines for the window, and the progress (false stops; nothing is written when the
// stop comes while the file is being checked).
using TLogRipresaTelematico = std::function<void(const QString& Riga)>;
using TProgressoRipresaTelematico = std::function<bool(int Fatti, int Totale)>;

// Imports the file; the question about declarants already present and the messages the
// operator must see ("Operazione terminata", the reason for refusing a file) go through
// the program's message service.
TEsitoRipresaTelematico ImportaTelematico770(const QString& NomeFile, const TOpzioniRipresaTelematico& Opzioni,
                                             const TLogRipresaTelematico& Log = {},
                                             const TProgressoRipresaTelematico& Progresso = {});

// The import's own log, in the configuration folder (empty while that is unknown):
// every run appends what it read, refused, asked and did, every fault of a refused file
// included.
QString NomeFileLogRipresaTelematico();

// The answers of the question about declarants already in the archive.
inline constexpr int RISPOSTA_SOSTITUISCI = 6; // MR_YES
inline constexpr int RISPOSTA_SALTA = 7;       // MR_NO
inline constexpr int RISPOSTA_INTERROMPI = 2;  // MR_CANCEL

// Value conversions of the import.
QString CasellaDaTelematico(const QString& Valore); // "1" -> "X", else empty
QString DataDaTelematico(const QString& Valore);    // "ddmmyyyy" -> "dd/mm/yyyy"
QString NumeroConZeri(int Numero, int Larghezza);   // 2, 3 -> "002"

// Command "Importazione da file telematico".
int ApriRipresaTelematico();
void InstallaRipresaTelematico770();
