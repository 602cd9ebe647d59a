#pragma once
// Helpers on a declarant's records: is the declarant in a table, the declarant's rows
// of a section table, the registry card's fields written, the declarant's row of the
// declarants table deleted.

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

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
    // The keys (folded) to be taken again by a later reading.
    void Ridai(const QStringList& Piegate);

private:
    QStringList m_chiavi; // folded, each once, in the order given
    QHash<QString, qsizetype> m_posizione;
    QVector<bool> m_prese;
};

// Of the keys (folded) a reading ahead would take, those another workstation holds at
// this moment (the lock list of the running program); none without a lock manager.
QSet<QString> ChiaviInUsoAltrove(const QStringList& Piegate);

// What a reading ahead holds: the value of each key of the last reading, for a short
// while. A reading older than that (the work waited on a lock or on the operator, and
// another workstation may have saved in the meantime) is dropped and read again, so that
// a value is never older than the waits of the work itself. A key another workstation
// holds when the reading is made may be saved before the work takes its lock: it is
// left to be read on its own.
template <class T> class TLetturaAnticipata {
public:
    static constexpr qint64 VALIDITA_MS = 2000;
    explicit TLetturaAnticipata(const TChiaviPreviste& Chiavi = {}, qint64 ValiditaMs = VALIDITA_MS)
        : m_chiavi(Chiavi), m_validitaNs(ValiditaMs * 1000000)
    {
    }
    using TLettura = std::function<bool(const QStringList& Piegate, QHash<QString, T>& Valori)>;
    // The value of a key: from the last reading, or from a new one of the key and the next
    // ones (at most Quante) made by Leggi, false when it fails. nullptr when the key is to
    // be read on its own: not among those to come, read before and gone, or in a reading
    // that failed.
    const T* Valore(const QString& Chiave, qsizetype Quante, const TLettura& Leggi)
    {
        const QString k = TChiaviPreviste::Piegata(Chiave);
        if (k.isEmpty() || m_altrove.contains(k))
            return nullptr;
        if (!m_lette.isEmpty() && m_quando.nsecsElapsed() > m_validitaNs) {
            m_chiavi.Ridai(m_lette);
            m_lette.clear();
            m_valori.clear();
        }
        auto it = m_valori.constFind(k);
        if (it != m_valori.constEnd())
            return &*it;
        m_valori.clear();
        m_lette = m_chiavi.Prossime(Chiave, Quante);
        if (m_lette.isEmpty())
            return nullptr;
        // the key asked is the work's own now (its lock taken, when the work locks)
        for (const QString& c : ChiaviInUsoAltrove(m_lette))
            if (c != k) {
                m_lette.removeOne(c);
                m_altrove.insert(c);
            }
        m_quando.start();
        bool letti = false;
        try {
            letti = Leggi(m_lette, m_valori);
        } catch (...) {
            m_valori.clear();
            throw;
        }
        if (!letti) {
            m_valori.clear();
            return nullptr;
        }
        it = m_valori.constFind(k);
        return it == m_valori.constEnd() ? nullptr : &*it;
    }

private:
    TChiaviPreviste m_chiavi;
    qint64 m_validitaNs;
    QStringList m_lette;
    QHash<QString, T> m_valori;
    QElapsedTimer m_quando;
    QSet<QString> m_altrove;
};

// Writes the fields of the declarant's registry card (table id 0), making the card
// when missing.
bool ScriviCampiAnagraficaUnica(const QString& codiceFiscale, const QStringList& campi, const QVariantList& valori);
// Deletes the declarant's row of the declarants table under the declarant's lock;
// the sections' rows are the caller's business.
bool EliminaDichiarante(const QString& codiceFiscale);
