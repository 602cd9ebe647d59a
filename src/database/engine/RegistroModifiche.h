#pragma once
// The change log of the declarations' tables: the database notes, for every write of a
// table it watches, the key1 of the rows written, whoever writes (another workstation,
// an import, another program). A piece of work that read rows ahead asks which keys were
// written since its reading, and reads again only those: commits that touch nothing it
// read cost it nothing.
//
// The log and its triggers are made with the archive's tables: by the start-up's schema
// update (AggiornaRegistroModifiche), and by every statement of the program that makes a
// watched table (again): its triggers come in the same transaction (NotaTabellaRifatta).
// A piece of work only checks them (StatoRegistroModifiche) and mends what it finds
// missing when it may.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class EDatabaseError;
class TUniConnection;

// The tables whose writes are noted, named by the layer that reads them ahead (installed at
// start; none until then). Each name is looked up when asked: the definitions name them.
void ImpostaTabelleRegistroModifiche(std::function<QStringList()> Tabelle);
QStringList TabelleRegistroModifiche();

// What the log is for some tables, from the catalogue as it is now.
struct TStatoRegistroModifiche {
    bool Registro = false;  // the log, with every column of its own
    QStringList NonNotate;  // tables with a key1 whose writes are not all noted (triggers gone or disabled)
    bool Integro() const { return Registro && NonNotate.isEmpty(); }
    // In the operator's words: what is missing.
    QString Descrizione() const;
};
TStatoRegistroModifiche StatoRegistroModifiche(TUniConnection& c, const QStringList& Tabelle);

// The log and the triggers of the tables made where missing, disabled or damaged (a log
// without one of its columns is made again), in one transaction under the creation lock:
// workstations doing it together do it once. Raises EDatabaseError (a login that may not
// make triggers: kind Permesso; another session's open write on a table: LockTimeout).
void PreparaRegistroModifiche(TUniConnection& c, const QStringList& Tabelle);

// The start-up's step: the log of TabelleRegistroModifiche() checked, and made or mended
// when it is not whole. Never fails the start: false when the log could not be made (the
// reason is in the log file), for the next start or supply to try again.
bool AggiornaRegistroModifiche(TUniConnection& c);

// A table this session has just made, or renamed into place: when watched, its triggers
// (and the log when missing), in the statement's transaction, and every key it came with
// noted. A failure is written in the log file and leaves the table as made (a reading that
// checks finds it unwatched).
void NotaTabellaRifatta(TUniConnection& c, const QString& Tabella);

// A table this session is about to drop or rename away: when watched, each of its keys
// noted as written (its rows go without a write of theirs). A failure is written in the
// log file and never stops the statement.
void NotaTabellaTolta(TUniConnection& c, const QString& Tabella);

// A statement of the program refused because the log is missing or lacks a column
// (changed by hand): the log's triggers met it, not the statement. The caller then makes
// the log again (RifaiRegistroModifiche) and runs the statement once more, so that a save
// is never refused because of the log.
bool ErroreDelRegistroModifiche(const EDatabaseError& e, const QString& sql);
// The log made again when missing or damaged. Raises EDatabaseError.
void RifaiRegistroModifiche(TUniConnection& c);

// What no reading needs any more goes. Never fails: a failure is written in the log file.
void PotaRegistroModifiche(TUniConnection& c);

// Inside a consistent reading: the log as it sees it, with what the log and the watched
// tables given (their triggers included) are.
QString MarcaModifiche(TUniConnection& c, const QStringList& Tabelle = {});
// Among the keys ModificheDopo gives: every key was written (a table emptied at once).
inline constexpr const char* CHIAVE_TUTTE_MODIFICATE = "*";
struct TModificheDopo {
    // The keys (as written) noted since the reading of the mark, by transactions committed by now.
    QStringList Chiavi;
    // The log or the tables are no longer what the mark saw (the log made again, a table
    // made again, a trigger dropped, disabled or made again): writes since may be missing
    // from the keys.
    bool Cambiato = false;
};
// What the log says since the reading of Marca, for the same tables: one statement, which
// any session of the database may run.
TModificheDopo ModificheDopo(TUniConnection& c, const QString& Marca, const QStringList& Tabelle = {});

// A piece of work that reads the log, from its first mark to its end. Before each
// consistent reading whose mark it takes: PrimaDellaMarca (what the reading may ask for
// is kept from the log's pruning, and the log tells the writes from then on from those
// before); once the mark is taken, DopoLaMarca lets the earlier marks' go; Fine at the
// end (the session's end does it too).
class TLettoreModifiche {
public:
    // Raises EDatabaseError when the reading cannot be registered. Registra false: a mark
    // taken while an earlier one of this reader is still in use, whose hold on the log
    // covers it (its horizon is older).
    void PrimaDellaMarca(TUniConnection& c, bool Registra = true);
    void DopoLaMarca(TUniConnection& c);
    void Fine(TUniConnection& c) noexcept;

private:
    QVariantList m_registrate; // in order, the last the newest
};
