#pragma once
// Rows of a file already read into a data set (an XML table file, a dBase archive)
// brought into a table of the database, for table maintenance. The rows are first
// read, made fit for the table's fields and matched to the table's rows with nothing
// of the database held but the table's entry in the lock list; then they are written
// in one short transaction, while that entry tells the other workstations who keeps
// the database. All or nothing: a write the database refuses as a whole (a full disk,
// a lost connection), the operator giving up or the program killed half-way leave the
// table as it was, never some of the rows.

#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;

enum class TModoImportaTabella {
    Accoda,     // every row appended
    Sostituisci // a row replaces the table's row of its key1 (and key2, when both have
                // one; the first column is the key1), or is appended; rows without a key1
                // are left out
};

// Where an import stands, for a caller that stops it there (the tests).
enum class TPassoImportaTabella {
    RighePreparate, // the rows read, checked and matched; nothing of the database held
    RigheScritte    // the rows written, not yet committed: the database's writes held
};

struct TImportaTabella {
    TModoImportaTabella Modo = TModoImportaTabella::Accoda;
    QString InfoLock;      // the text of the table lock
    QString Routine;       // the name a failure is reported under
    QStringList Parametri; // the lines of that report
    // Which rows of the source are imported; unset: all.
    std::function<bool(TDataSet& Origine)> Scelta;
    // Every fiftieth row: rows done of the chosen ones.
    std::function<void(int Fatti, int Totale)> Avanzamento;
    // Called while a row the table refused is being handled (its exception current):
    // true goes on without the row, false gives the import up. Unset: the row is
    // counted and left out. Asked with nothing of the database held (in the caller's
    // own transaction, if any, the question comes inside it).
    std::function<bool()> RigaRifiutata;
    std::function<void(TPassoImportaTabella)> Passo;
};

enum class TStatoImportaTabella {
    NonAperta,   // the table did not open (missing, or its lock refused): nothing done
    Consolidata, // the rows are in the table
    Rinuncia,    // the operator gave up: nothing written
    Fallita      // the database refused the writes as a whole: nothing written
};

struct TEsitoImportaTabella {
    TStatoImportaTabella Stato = TStatoImportaTabella::NonAperta;
    int Totale = 0;      // rows chosen
    int Importati = 0;   // rows written (kept only when Consolidata)
    int SenzaChiave = 0; // replace mode: rows without a key1, left out
    int Rifiutati = 0;   // rows the table refused, left out
    // The failure that undid the import, as the database gave it; empty when it came
    // from the commit, which reports its own.
    QString Errore;
};

// Reports a failure under Opzioni.Routine (LogEccezioneParametri) as it happens.
TEsitoImportaTabella ImportaRigheTabella(TDataSet& Origine, const QString& NomeTabella, const TImportaTabella& Opzioni);
