#pragma once
// The values of one row as the data sets keep them: a single block of memory per
// row, texts in one byte a character where they fit, numbers and dates as their
// bytes. A value read comes back as the variant it was given (NULL as an invalid
// variant), so that a table of a million rows costs about the size of its data.

#include <QVariant>
#include <QVector>
#include <utility>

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
    void libera();
    char* m_blocco = nullptr;
};
