#pragma once
// Helpers on a declarant's records: is the declarant in a table, the declarant's rows
// of a section table, the registry card's fields written, the declarant's row of the
// declarants table deleted.

#include "database/engine/RegistroModifiche.h"
#include "platform/Exceptions.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <memory>
#include <optional>

// The declarant has a row in the table of that id (false for an unknown table).
bool EsisteDichiaranteInTabella(const QString& codiceFiscale, int idRes);

// A declarant's rows of one table, read by the key as stored in key1. The telematic
// writer and the print read through it, so that the file and the form show the same rows.
struct TRigheDichiarante {
    QString Tabella;
    QStringList Nomi;            // column names in lower case, in the table's order
    QVector<QStringList> Valori; // each row as the data sets show it (decimal comma, "dd/mm/yyyy")
    QVector<QVariantList> Dati;  // each row's values as read; invalid for NULL
    QHash<QString, int> Indice;  // lower-case column name -> position

    int Conta() const { return int(Valori.size()); }
    QString Valore(int riga, const QString& colonna) const;
    int Elemento(int riga) const { return Valore(riga, QStringLiteral("key2")).toInt(); }
};
// Reads the rows of the table whose key1 is Chiave, in ascending key2 (PerElemento) or
// as stored. False when the query fails (said when ViewError); Righe then holds no row.
bool LeggiRigheDichiarante(const QString& Tabella, const QString& Chiave, TRigheDichiarante& Righe,
                           bool PerElemento = true, bool ViewError = true);
class TUniQuery;
class TUniConnection;

// The rows of many declarants of one table read in one statement, kept as the data set
// holds them: a declarant's become what LeggiRigheDichiarante reads for it only when
// asked, so that a few hundred declarants' rows cost no more memory than their data set.
class TRigheDichiaranti {
public:
    TRigheDichiaranti() = default;
    ~TRigheDichiaranti();
    TRigheDichiaranti(const TRigheDichiaranti&) = delete;
    TRigheDichiaranti& operator=(const TRigheDichiaranti&) = delete;
    // The rows of the keys given (folded as TChiaviPreviste folds them), in ascending key2
    // when PerElemento. False when the query fails (nothing said).
    bool Leggi(const QString& Tabella, const QStringList& Chiavi, bool PerElemento = true);
    // By key read: the places of its rows (none for a key without rows).
    const QHash<QString, QVector<int>>& Posizioni() const { return m_posizioni; }
    // The rows at those places, with the table's columns.
    void Righe(const QVector<int>& Posizioni, TRigheDichiarante& Righe) const;
    // The column's values in the rows at those places (none for a column the table lacks).
    QStringList Valori(const QString& Colonna, const QVector<int>& Posizioni) const;

private:
    TUniQuery* m_query = nullptr;
    TRigheDichiarante m_colonne;
    QHash<QString, QVector<int>> m_posizioni;
};

// The keys a piece of work will ask for one after the other (declarants of a telematic
// supply), so that their records are read a few hundred a statement: for a key asked,
// the keys from it on that no reading has taken yet. Keys compare as both engines compare
// them, ASCII letters without regard to case; a key with other letters, which each engine
// folds its own way, is never read ahead.
class TChiaviPreviste {
public:
    TChiaviPreviste() = default;
    explicit TChiaviPreviste(const QStringList& Chiavi);
    // The key as the engines compare it; empty for one never read ahead.
    static QString Piegata(const QString& Chiave);
    // Chiave and the keys after it no reading took yet, at most Quante, folded, now taken;
    // empty when Chiave is not among the keys or a reading took it already.
    QStringList Prossime(const QString& Chiave, qsizetype Quante);
    // The keys (folded) to be taken again by a later reading; a key written stays taken.
    void Ridai(const QStringList& Piegate);
    // The key's work is done (folded): no reading takes it again.
    void Scritta(const QString& Piegata);

private:
    QStringList m_chiavi; // folded, each once, in the order given
    QHash<QString, qsizetype> m_posizione;
    QVector<bool> m_prese;
    QVector<bool> m_scritte;
};

// Rows read ahead turned out newer than the rest of a declarant's turn (the declarant's
// data were written while they were read outside the turn's consistent reading): the turn
// is to be done again, with TLetturaAnticipata::InizioTurno(..., true).
class ELetturaSuperata : public Exception {
public:
    ELetturaSuperata() : Exception(QStringLiteral("Dati cambiati da un'altra postazione durante la lettura")) {}
    QString className() const override { return QStringLiteral("ELetturaSuperata"); }
};

// The rows of the declarants a piece of work takes one after the other (a telematic
// supply), read a block of declarants a statement a table, and each declarant's as stored
// at its turn (its lock held, when the work locks). The database notes which keys every
// write touches (RegistroModifiche): at a turn, the rows in hand serve unless the
// declarant's own rows, or a registry card its rows were written from (DipendeDa), were
// written since they were read; then that declarant alone is read again, inside a
// consistent reading that lasts until the turn ends, and the block stays for the turns
// after it. A write of a declarant whose turn is over, or of one the block does not hold,
// costs nothing; a write that touches more declarants still ahead than a block is worth
// reading alone (a registry card they share) reads the block again from the turn's
// declarant. When the declarant is not in the block in hand a new block starts at it
// (of declarants whose turn has not come: a declarant done is never read again), read
// inside a consistent reading of the database that lasts until the turn ends, so that the
// declarant's tables all show one state. Commits that touch nothing of the block (other
// tables, other declarants, the lock list, other databases) cost nothing. A table first
// asked later in a block is read then for the rest of the block, and when the declarant
// was written meanwhile the turn is done again (ELetturaSuperata), the declarant alone.
// Only the tables given are read ahead. Each block finds the log whole for them, in the
// state its rows are read in, and each turn's question to the log also asks whether the
// log and the tables' triggers are still those (not made again, dropped or disabled):
// when not, the turn starts as a block does. Where the log is missing or damaged, or a
// table's triggers are gone or disabled (a table made again by another program, a login
// that may not make them), every declarant is read alone at its turn from then on, said
// once in the log file.
class TLetturaAnticipata {
public:
    static constexpr qsizetype MASSIMO_BLOCCO = 500;
    // Rows read longer ago than this are read again rather than checked.
    static constexpr qint64 DURATA_MASSIMA_BLOCCO_MS = 3600 * 1000;
    // Declarants read alone that cost about as much as a block's reading: a write that
    // touches more of those still ahead in the block (a registry card they share) reads the
    // block again from the turn's declarant instead.
    static constexpr int LETTURE_SOLE_PER_BLOCCO = 16;
    // The declarants' keys (as stored), in the order their turns will come, and the tables
    // that will be read ahead, registry cards included: the log is checked for them (made
    // or mended where missing, when this login may), and they are made ready for a search
    // by many keys, before any reading.
    explicit TLetturaAnticipata(const QStringList& Chiavi = {}, const QStringList& Tabelle = {});
    ~TLetturaAnticipata();
    TLetturaAnticipata(const TLetturaAnticipata&) = delete;
    TLetturaAnticipata& operator=(const TLetturaAnticipata&) = delete;

    // The turn of the declarant; Nuovo reads the declarant again whatever is in hand (a
    // turn done again). True when rows were read for the turn, a new block or the declarant
    // alone (DaSolo): what the caller reads with them (inside the turn's consistent reading)
    // is to be read again. Raises on a database error.
    bool InizioTurno(const QString& Chiave, bool Nuovo = false);
    // Ends the turn's consistent reading, when one is open. Raises when it cannot be ended.
    void FineTurno();
    // The keys read for the turn (folded): the block's from the turn's declarant on, or the
    // declarant alone, for what the caller reads with them.
    QStringList Blocco() const;
    // The turn's declarant was read again alone: the block, and what the caller read with
    // it, stay for the turns after it.
    bool DaSolo() const { return !m_solo.isEmpty(); }
    // Other keys of the log (registry cards) the declarant's rows are written from: a write
    // of one of them, as of the declarant, reads the declarant again at its turn.
    void DipendeDa(const QString& Chiave, const QStringList& Chiavi);
    // The keys the declarant's rows were registered as written from (folded).
    QSet<QString> Dipendenze(const QString& Chiave) const;
    // The declarant's rows of the table (Key1 as stored): from the block when it holds the
    // declarant, else read on their own, as LeggiRigheDichiarante reads them. Raises the
    // engine's error when they cannot be read (nothing shown), and ELetturaSuperata (see above).
    bool Righe(const QString& Tabella, const QString& Chiave, TRigheDichiarante& Righe, bool PerElemento = true);
    // Whether the table holds rows of the declarant, from the same rows; nullopt when the
    // block does not hold it.
    std::optional<bool> HaRighe(const QString& Tabella, const QString& Chiave);
    // The column's values in the declarant's rows of the table read for the turn; none when
    // they do not hold the declarant.
    QStringList Valori(const QString& Tabella, const QString& Colonna, const QString& Chiave, bool PerElemento = true);
    // Blocks started, and declarants read again alone (tests and benchmarks).
    int Blocchi() const { return m_blocchi; }
    int Riletture() const { return m_riletture; }

private:
    // The rows of the table for the rest of the block (or the declarant read alone), read
    // now when missing; nullptr when the block holds no declarant or the reading failed.
    const TRigheDichiaranti* tabella(const QString& Tabella, bool PerElemento);
    // The declarant's places in them; nullptr for a declarant they do not hold.
    const QVector<int>* posizioni(const QString& Tabella, const QString& Chiave, bool PerElemento,
                                  const TRigheDichiaranti** Righe = nullptr);
    // Whether the declarant (folded), or a card its rows are written from, is among the keys.
    bool toccato(const QString& Chiave, const QSet<QString>& Scritte) const;
    // Whether the declarant (folded), or a card its rows are written from, was written since
    // the reading of Marca, or the log cannot tell (m_rileggiBlocco: the block is to be read
    // again rather than the declarant alone).
    bool scritto(const QString& Chiave, const QString& Marca);
    // The turn's consistent reading, unless the workstation's own transaction is one.
    void apriLettura(TUniConnection& c);
    // The same with the log's mark as it sees (empty without the log); Blocco: the mark of a
    // new block, which the earlier marks' hold on the log gives way to.
    QString apriLetturaConMarca(TUniConnection& c, bool Blocco);
    void chiudiLettura();
    // From now on without the log (said once in the log file, with the reason).
    void senzaRegistro(const QString& Motivo);
    // The log found whole for the tables read, else senzaRegistro.
    bool registroIntegro(TUniConnection& c);

    struct TTabella {
        std::shared_ptr<TRigheDichiaranti> Righe;
    };
    TChiaviPreviste m_chiavi;
    QStringList m_blocco;          // folded, in order
    QHash<QString, qsizetype> m_posizione; // in the block
    qsizetype m_turno = -1;        // the turn's place in the block
    qsizetype m_dimensione = MASSIMO_BLOCCO;
    bool m_registro = false;       // the change log is kept for the tables read
    bool m_senzaRegistroDetto = false;
    QSet<QString> m_osservate;     // the tables given, lower case: the only ones read ahead
    QStringList m_tabelleRegistro; // the same as given
    QString m_marca;               // the log as the block's reading saw it
    // the log's last answer: every key written since the mark, the log or the tables changed,
    // or more declarants ahead written than a block is worth
    bool m_rileggiBlocco = false;
    TLettoreModifiche m_lettore;   // what the marks keep of the log
    QElapsedTimer m_letto;         // since the block was read
    QHash<QString, QSet<QString>> m_dipendenze; // folded: by declarant, the cards
    bool m_inLettura = false;      // the turn's consistent reading is open
    QHash<QString, TTabella> m_tabelle;
    // the turn's declarant read again alone (folded), the log as that reading saw it, its rows
    QString m_solo;
    QString m_marcaSolo;
    QHash<QString, TTabella> m_tabelleSolo;
    QSet<QString> m_preparate; // tables made ready for a search by many keys
    int m_blocchi = 0;
    int m_riletture = 0;
};

// Writes the fields of the declarant's registry card (table id 0), making the card
// when missing.
bool ScriviCampiAnagraficaUnica(const QString& codiceFiscale, const QStringList& campi, const QVariantList& valori);
// Deletes the declarant's row of the declarants table under the declarant's lock;
// the sections' rows are the caller's business.
bool EliminaDichiarante(const QString& codiceFiscale);
