#pragma once
// The values of one row as the data sets keep them: a single block of memory per
// row, texts in one byte a character where they fit, numbers and dates in as few
// bytes as they need. A value read comes back as the variant it was given (NULL as
// an invalid variant), so that a table of a million rows costs about the size of
// its data. Blocks are built by TCostruttoreRiga, straight from an engine's cells
// or from variants, and kept either on their own or in a TArchivioRighe.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstddef>
#include <utility>
#include <vector>

class TArchivioRighe;

class TValoriRiga {
public:
    TValoriRiga() = default;
    // The values of the fields and the engine's row id of the row (invalid: none).
    TValoriRiga(const QVariant* valori, int quanti, const QVariant& rowId = QVariant());
    explicit TValoriRiga(const QVector<QVariant>& valori, const QVariant& rowId = QVariant())
        : TValoriRiga(valori.constData(), int(valori.size()), rowId)
    {
    }
    ~TValoriRiga();
    // A copy is always a block of its own, even of a row kept in a store.
    TValoriRiga(const TValoriRiga& o);
    TValoriRiga& operator=(const TValoriRiga& o);
    TValoriRiga(TValoriRiga&& o) noexcept : m_blocco(std::exchange(o.m_blocco, nullptr)) {}
    TValoriRiga& operator=(TValoriRiga&& o) noexcept
    {
        std::swap(m_blocco, o.m_blocco);
        return *this;
    }

    int size() const;
    QVariant value(int i) const; // invalid out of range
    QVariant rowId() const;
    QVector<QVariant> valori() const;
    // Fields added at the end come empty; fields beyond n go.
    void resize(int n);
    // Value i replaced within the block when its bytes take the room of the old ones (a
    // flag for a flag, a number for a number of its size); false, and nothing changed,
    // when the row must be built again.
    bool sostituisciSulPosto(int i, const QVariant& v);
    // One more field after the last, its value v; the others and the row id are moved
    // as bytes, without being read.
    void aggiungi(const QVariant& v);

private:
    friend class TCostruttoreRiga;
    friend class TArchivioRighe;
    explicit TValoriRiga(char* blocco) : m_blocco(blocco) {}
    void libera();
    char* m_blocco = nullptr;
};

// Builds a row's block straight from an engine's cells, without variants: Inizia,
// one call per field in order, then Fine (or TArchivioRighe::Conserva). Each value
// reads back as the data sets keep that kind of field.
class TCostruttoreRiga {
public:
    TCostruttoreRiga() = default;
    ~TCostruttoreRiga();
    TCostruttoreRiga(const TCostruttoreRiga&) = delete;
    TCostruttoreRiga& operator=(const TCostruttoreRiga&) = delete;

    // A new row of `campi` fields. With conRowId the first value given is the row's
    // row id, and the `campi` fields follow.
    void Inizia(int campi, bool conRowId = false);
    void Nullo();                              // NULL
    void Booleano(bool v);
    void Intero(qint64 v);                     // read back as qlonglong
    void Reale(double v);
    void Data(const QDate& d);                 // invalid date: NULL
    void Testo(const char* utf8, qsizetype n); // text as UTF-8 bytes (n == 0: the empty text)
    void Testo(const QString& s);              // a null text is kept as a null text
    void Byte(const char* p, qsizetype n);     // blob
    void Variante(const QVariant& v);          // anything else, kept as the variant it is
    // The block; the builder is ready again. rowId is the row's row id when it was
    // not given as the first value.
    TValoriRiga Fine(const QVariant& rowId = QVariant());

    int Campi() const { return m_campi; }

private:
    friend class TArchivioRighe;
    friend class TValoriRiga;
    void cella();
    char* spazio(size_t n);
    void byte(quint8 b) { *spazio(1) = char(b); }
    void lunghezza(quint32 n);
    void intero(quint8 base, qint64 v);
    void latino(const char* p, size_t n);
    // Closes the row: the block's size; scrivi then writes it.
    size_t chiudi(const QVariant& rowId);
    void scrivi(char* blocco, bool proprio);

    char* m_dati = nullptr; // the values, the row id first when given as a value
    size_t m_lunghezza = 0;
    size_t m_capienza = 0;
    std::vector<quint32> m_segni; // where every 16th field begins in m_dati
    int m_campi = 0;
    int m_celle = 0;
    bool m_conRowId = false;
    bool m_scatole = false;
    size_t m_inizioCampi = 0;
    // filled by chiudi
    size_t m_daRowId = 0;
    size_t m_nRowId = 0;
    size_t m_daCampi = 0;
    size_t m_nCampi = 0;
    size_t m_base = 0;
    size_t m_larghezza = 1;
    size_t m_totale = 0;
};

// Blocks of many rows in large pieces of memory, without an allocation per row. The
// rows it hands out point into it: it lives as long as they do.
class TArchivioRighe {
public:
    TArchivioRighe() = default;
    ~TArchivioRighe();
    TArchivioRighe(const TArchivioRighe&) = delete;
    TArchivioRighe& operator=(const TArchivioRighe&) = delete;

    TValoriRiga Conserva(TCostruttoreRiga& riga, const QVariant& rowId = QVariant());
    size_t Occupati() const { return m_occupati; }

private:
    std::vector<char*> m_pezzi;
    char* m_libero = nullptr;
    size_t m_restano = 0;
    size_t m_occupati = 0;
    std::vector<const char*> m_conScatole; // blocks holding variants of their own
};
