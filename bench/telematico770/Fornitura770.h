#pragma once
// What the 770 supply benchmarks share: the archives of generated declarants (as an
// office's: a registry card, a frontispiece naming its signer and the intermediary, a few
// ST rows and an SF row of a recipient, the signer and the recipient with registry cards of
// their own), the check of a supply file as a reader of the supply counts it, and
// "Generazione" as the operator runs it: the command, its batch window offscreen answered
// by the scripted UI service ("Seleziona tutti", "Elabora"), the lock manager the program
// opens on the database taking each declarant's lock.

#include "telematico770/RecordConfronto.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class TUniDB;

namespace fornitura770 {

// A company's partita IVA per declarant, with its check digit: the writer refuses a code
// the agency would refuse, and the declaration with it.
QString Chiave(int i);

// A database of a benchmark, with its declarants 0..Dichiaranti-1.
struct TArchivio {
    std::unique_ptr<TUniDB> Db;
    QString Motore; // "SQLite" or "PostgreSQL"
    QString Nome;
    int Dichiaranti = 0;
    bool Pronto = false; // its tables and intermediary made
    // The signer every declarant names, its card made once; empty: each declarant its own.
    QString Firmatario;
    TArchivio();
    ~TArchivio();
    TArchivio(TArchivio&&) noexcept;
    TArchivio& operator=(TArchivio&&) noexcept;
};

// The server of the engine: SQLite in the folder given, PostgreSQL the one DZ_PG_HOST and
// DZ_PG_PORT name.
QString Server(const QString& motore, const QString& cartella);
QString Utente(const QString& motore);
QString Autenticazione(const QString& motore);

// A new database on the engine with the 770 tables and one intermediary, the current one
// (UniDB) from now on; the definition files are delivered into cartella/ImportaDati. False
// when it could not be made (a.Db keeps what was made, to be dropped).
bool Prepara(TArchivio& a, const QString& motore, const QString& cartella, const record770::TValori& v);
// Declarants 0..n-1 exist in a after the call (added on top of the ones already there).
bool Dichiaranti(TArchivio& a, int n, const record770::TValori& v);
// The database goes (PostgreSQL: dropped; SQLite's goes with its folder); raises when the
// server is gone.
void Elimina(TArchivio& a);

// What the engine does on a commit, as the office's server is set: PostgreSQL's fsync,
// synchronous_commit and full_page_writes, SQLite's journal mode and synchronous.
QString Impostazioni(TUniDB& db);

// The records of a file as a reader of the supply counts them: 1900 bytes each, ending
// "A" CR LF, the header first and the trailer last; by type. Errore says what broke.
struct TConteggio {
    qint64 Record = 0;
    std::map<char, qint64> Tipi;
    QByteArray Coda;
    QString Errore;
};
TConteggio ContaRecord(const QString& nome);

// Empty when the file is the supply of n declarants whole: 3n+2 records of 1900 bytes, the
// header first and the trailer last, one B, one D and one E a declarant, and the trailer
// counting them so; otherwise what is wrong.
QString ErroreFornitura(const QString& file, int n);

// The program as its start sets it for "Generazione": its identity, the declarant
// selection, the folders of the telematic files under cartella. Once a process.
void PreparaGenerazione(const QString& cartella);

// One "Generazione" of the archive's verified declarations (all n), as the operator runs
// it, the scripted UI service answering it for the run; Rovescio: the grid sorted descending by its key heading first, as an operator clicks
// it. Secondi is the command's time, from the menu to the end of the file; Blocchi the
// blocks of declarations the writer read ahead; File the supply written (checked: n
// declarations whole, none left out, nothing shown as an error). Errore says what went
// wrong; then the other figures count for nothing. Avvio runs right before the command,
// Fine right after it.
struct TGenerazione {
    double Secondi = 0;
    int Blocchi = -1;
    int Rilette = -1; // declarations read again alone at their turn
    QStringList Ordine; // the declarations in the order of their turns
    QString File;
    QString Errore;
};
// Griglia, when given, is told the grid's keys in the order the run will take them, right
// before "Elabora".
TGenerazione Generazione(TArchivio& a, int n, bool Rovescio, const record770::TValori& v,
                         const std::function<void()>& Avvio = {}, const std::function<void()>& Fine = {},
                         const std::function<void(const QStringList&)>& Griglia = {});

} // namespace fornitura770
