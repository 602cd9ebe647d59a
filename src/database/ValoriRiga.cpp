/*
 * Packs the field values of a row and its row id into one malloc block, in place of a QVariant for
 * each. The constructor encodes the values one after another, then writes the head, the table of
 * places and the data; reading looks up a place and decodes that value into a new QVariant. A
 * value with no compact form is boxed: the block holds a pointer to a heap QVariant and owns it,
 * so copying, replacing and freeing have to deal with the boxes as well as the bytes. A row
 * without a block reads as having no fields.
 */
#include "database/ValoriRiga.h"

#include <QDate>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// The block: its head, the place of each value (the fields, then the row id) and
// the values, each a kind byte and its bytes.
struct TTesta {
    // Bytes of the whole block, this head included. It is also where the row id, the last value,
    // ends.
    quint32 totale;
    // The row id is not counted, although it has a place after the fields; loops over all values
    // therefore run to campi + 1.
    quint16 campi;
    quint8 larghezza; // bytes of a place: 1 for a block below 256 bytes, 2 below 64 KB, else 4
    quint8 scatole; // some value is a variant of its own (a kind kept as it is)
};

// The kind keeps the variant's type as well as its value: an int and a small qlonglong both take
// four bytes, but each comes back as the type it was.
enum TTipo : quint8 {
    kNullo,
    kFalso,
    kVero,
    kIntero,  // int
    kLungo32, // qlonglong that fits four bytes
    kLungo,
    kReale,
    kData, // day number in four bytes
    kTestoVuoto,
    kLatino, // text of characters below 256, one byte each
    kUtf16,
    kByte,
    kScatola // any other variant, by pointer
};

constexpr int kTesta = int(sizeof(TTesta));

template <typename T> void aggiungi(std::vector<char>& b, const T& v)
{
    const size_t n = b.size();
    b.resize(n + sizeof(T));
    std::memcpy(b.data() + n, &v, sizeof(T));
}

// Values follow each other without padding, so they may lie at any address; copying the bytes
// avoids an unaligned read.
template <typename T> T leggi(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// A length below 255 takes one byte; from 255 on, the byte 255 announces four more. So 254 takes
// one byte and 300 takes five.
void aggiungiLunghezza(std::vector<char>& b, quint32 n)
{
    if (n < 255) {
        b.push_back(char(n));
    } else {
        b.push_back(char(255));
        aggiungi(b, n);
    }
}

// Moves p past the length, so that the caller finds it on the first byte of the content.
quint32 leggiLunghezza(const char*& p)
{
    const quint8 n = quint8(*p++);
    if (n < 255)
        return n;
    const quint32 lunga = leggi<quint32>(p);
    p += sizeof(quint32);
    return lunga;
}

bool latino(const QString& s)
{
    const ushort* c = s.utf16();
    ushort o = 0;
    // The or of all the units stays below 256 only if each unit does.
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        o |= c[i];
    return o < 256;
}

void codifica(std::vector<char>& b, const QVariant& v, bool& scatole)
{
    if (!v.isValid()) {
        b.push_back(char(kNullo));
        return;
    }
    // A null that has a type skips the switch and is boxed, so its type is not lost; kNullo stands
    // only for an invalid variant.
    if (!v.isNull()) {
        switch (v.typeId()) {
        case QMetaType::Bool: b.push_back(char(v.toBool() ? kVero : kFalso)); return;
        case QMetaType::Int:
            b.push_back(char(kIntero));
            aggiungi(b, qint32(v.toInt()));
            return;
        case QMetaType::LongLong: {
            const qlonglong n = v.toLongLong();
            // 5 is stored in four bytes and 3000000000 in eight, each after its kind byte.
            if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()) {
                b.push_back(char(kLungo32));
                aggiungi(b, qint32(n));
            } else {
                b.push_back(char(kLungo));
                aggiungi(b, qint64(n));
            }
            return;
        }
        case QMetaType::Double:
            b.push_back(char(kReale));
            aggiungi(b, v.toDouble());
            return;
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            const qint64 g = d.toJulianDay();
            if (d.isValid() && g >= std::numeric_limits<qint32>::min() && g <= std::numeric_limits<qint32>::max()) {
                b.push_back(char(kData));
                aggiungi(b, qint32(g));
                return;
            }
            // An invalid date, or one whose day number exceeds four bytes, goes on to the box.
            break;
        }
        case QMetaType::QString: {
            const QString& s = *static_cast<const QString*>(v.constData());
            // A null string is boxed to stay null; an empty one has its own kind, and decodifica
            // gives it back empty but not null.
            if (s.isNull())
                break;
            if (s.isEmpty()) {
                b.push_back(char(kTestoVuoto));
                return;
            }
            const quint32 n = quint32(s.size());
            const ushort* c = s.utf16();
            if (latino(s)) {
                b.push_back(char(kLatino));
                aggiungiLunghezza(b, n);
                const size_t inizio = b.size();
                b.resize(inizio + n);
                char* out = b.data() + inizio;
                for (quint32 i = 0; i < n; ++i)
                    out[i] = char(c[i]);
            } else {
                b.push_back(char(kUtf16));
                // The length counts UTF-16 units, not bytes: the data that follows is twice as
                // long.
                aggiungiLunghezza(b, n);
                const size_t inizio = b.size();
                b.resize(inizio + n * 2);
                std::memcpy(b.data() + inizio, c, n * 2);
            }
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray& a = *static_cast<const QByteArray*>(v.constData());
            if (a.isNull())
                break;
            b.push_back(char(kByte));
            aggiungiLunghezza(b, quint32(a.size()));
            b.insert(b.end(), a.constData(), a.constData() + a.size());
            return;
        }
        default: break;
        }
    }
    b.push_back(char(kScatola));
    // The raw pointer now lives only in these bytes, and whoever takes the buffer owns it. The
    // flag is set but never cleared here, so one flag can gather the answer for a whole row.
    aggiungi(b, new QVariant(v));
    scatole = true;
}

QVariant decodifica(const char* p)
{
    switch (quint8(*p++)) {
    case kNullo: return QVariant();
    case kFalso: return QVariant(false);
    case kVero: return QVariant(true);
    case kIntero: return QVariant(int(leggi<qint32>(p)));
    case kLungo32: return QVariant(qlonglong(leggi<qint32>(p)));
    case kLungo: return QVariant(qlonglong(leggi<qint64>(p)));
    case kReale: return QVariant(leggi<double>(p));
    case kData: return QVariant(QDate::fromJulianDay(leggi<qint32>(p)));
    case kTestoVuoto: return QVariant(QStringLiteral(""));
    case kLatino: {
        const quint32 n = leggiLunghezza(p);
        return QVariant(QString::fromLatin1(p, qsizetype(n)));
    }
    case kUtf16: {
        const quint32 n = leggiLunghezza(p);
        QString s(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), p, size_t(n) * 2);
        return QVariant(s);
    }
    case kByte: {
        const quint32 n = leggiLunghezza(p);
        return QVariant(QByteArray(p, qsizetype(n)));
    }
    // Returns a copy; the box stays with the block.
    case kScatola: return *leggi<QVariant*>(p);
    default: return QVariant();
    }
}

const TTesta& testa(const char* blocco)
{
    return *reinterpret_cast<const TTesta*>(blocco);
}

// The place is counted from the start of the block. An index equal to campi is valid and gives the
// row id.
quint32 posizione(const char* blocco, int i)
{
    const char* p = blocco + kTesta;
    switch (testa(blocco).larghezza) {
    case 1: return quint8(p[i]);
    case 2: return leggi<quint16>(p + i * 2);
    default: return leggi<quint32>(p + i * 4);
    }
}

// The boxed variants of a block copied byte by byte become its own.
void copiaScatole(char* blocco)
{
    const int n = testa(blocco).campi + 1;
    for (int i = 0; i < n; ++i) {
        char* p = blocco + posizione(blocco, i);
        if (quint8(*p) == kScatola) {
            // Without a copy of its own, two blocks would delete the same variant.
            QVariant* copia = new QVariant(*leggi<QVariant*>(p + 1));
            std::memcpy(p + 1, &copia, sizeof(copia));
        }
    }
}

} // namespace

TValoriRiga::TValoriRiga(const QVariant* valori, int quanti, const QVariant& rowId)
{
    // The buffers keep their capacity between calls on the same thread, so building many rows
    // seldom allocates more than the block itself.
    thread_local std::vector<char> dati;
    thread_local std::vector<quint32> posizioni;
    dati.clear();
    posizioni.clear();
    bool scatole = false;
    for (int i = 0; i < quanti; ++i) {
        // Counted from the start of the data for now: where the data begins depends on the width
        // of the places, which is known only once everything is encoded.
        posizioni.push_back(quint32(dati.size()));
        codifica(dati, valori[i], scatole);
    }
    // Written even when the row id is invalid, since rowId() and sostituisciSulPosto rely on this
    // last place.
    posizioni.push_back(quint32(dati.size()));
    codifica(dati, rowId, scatole);
    // the narrowest places that reach the end of the block
    size_t larghezza = 1;
    // Three fields and the row id make four places. With 243 bytes of data the block is 8 + 4 +
    // 243 = 255 and one byte a place is enough; with 244 it would be 256, so the places take two
    // bytes and the block becomes 260.
    while (larghezza < 4 && size_t(kTesta) + posizioni.size() * larghezza + dati.size() > (size_t(1) << (8 * larghezza)) - 1)
        larghezza *= 2;
    const size_t inizio = size_t(kTesta) + posizioni.size() * larghezza;
    const size_t totale = inizio + dati.size();
    m_blocco = static_cast<char*>(std::malloc(totale));
    if (!m_blocco)
        throw std::bad_alloc();
    TTesta t{quint32(totale), quint16(quanti), quint8(larghezza), quint8(scatole ? 1 : 0)};
    std::memcpy(m_blocco, &t, sizeof(t));
    char* p = m_blocco + kTesta;
    for (quint32 pos : posizioni) {
        const quint32 v = quint32(inizio) + pos;
        if (larghezza == 1) {
            *p = char(quint8(v));
        } else if (larghezza == 2) {
            const quint16 corta = quint16(v);
            std::memcpy(p, &corta, 2);
        } else {
            std::memcpy(p, &v, 4);
        }
        p += larghezza;
    }
    std::memcpy(m_blocco + inizio, dati.data(), dati.size());
}

TValoriRiga::~TValoriRiga()
{
    libera();
}

void TValoriRiga::libera()
{
    if (!m_blocco)
        return;
    // The flag spares rows without boxes the scan. The boxes go before the block, which holds the
    // only pointers to them.
    if (testa(m_blocco).scatole) {
        const int n = testa(m_blocco).campi + 1;
        for (int i = 0; i < n; ++i) {
            const char* p = m_blocco + posizione(m_blocco, i);
            if (quint8(*p) == kScatola)
                delete leggi<QVariant*>(p + 1);
        }
    }
    std::free(m_blocco);
    m_blocco = nullptr;
}

TValoriRiga::TValoriRiga(const TValoriRiga& o)
{
    if (!o.m_blocco)
        return;
    const quint32 totale = testa(o.m_blocco).totale;
    m_blocco = static_cast<char*>(std::malloc(totale));
    if (!m_blocco)
        throw std::bad_alloc();
    std::memcpy(m_blocco, o.m_blocco, totale);
    // The bytes just copied still point to the boxes of the other row, so they are replaced before
    // this row can be used or destroyed.
    if (testa(m_blocco).scatole)
        copiaScatole(m_blocco);
}

TValoriRiga& TValoriRiga::operator=(const TValoriRiga& o)
{
    if (this != &o) {
        // The copy is made first: if it throws, this row is unchanged. After the swap, the old
        // block is freed with copia.
        TValoriRiga copia(o);
        std::swap(m_blocco, copia.m_blocco);
    }
    return *this;
}

int TValoriRiga::size() const
{
    return m_blocco ? testa(m_blocco).campi : 0;
}

QVariant TValoriRiga::value(int i) const
{
    if (!m_blocco || i < 0 || i >= testa(m_blocco).campi)
        return QVariant();
    return decodifica(m_blocco + posizione(m_blocco, i));
}

QVariant TValoriRiga::rowId() const
{
    if (!m_blocco)
        return QVariant();
    return decodifica(m_blocco + posizione(m_blocco, testa(m_blocco).campi));
}

QVector<QVariant> TValoriRiga::valori() const
{
    QVector<QVariant> out(size());
    for (int i = 0; i < out.size(); ++i)
        out[i] = value(i);
    return out;
}

// Unpacks the row and builds it again with the same row id. Added fields are invalid variants;
// when shrinking, the last ones are dropped.
void TValoriRiga::resize(int n)
{
    if (n == size())
        return;
    QVector<QVariant> v = valori();
    v.resize(n);
    *this = TValoriRiga(v, rowId());
}

// Overwrites a field only if the new encoding is exactly as long as the old one. An int 7 can
// become 900, but "Rossi" takes 7 bytes and "Bianchi" 9, so that returns false. On false the row
// is unchanged.
bool TValoriRiga::sostituisciSulPosto(int i, const QVariant& v)
{
    if (!m_blocco || i < 0 || i >= testa(m_blocco).campi)
        return false;
    char* p = m_blocco + posizione(m_blocco, i);
    if (quint8(*p) == kScatola)
        return false;
    thread_local std::vector<char> dati;
    dati.clear();
    bool scatole = false;
    codifica(dati, v, scatole);
    if (scatole) {
        // The trial encoding made a box that no block will own, so it is deleted here; its pointer
        // follows the kind byte.
        delete leggi<QVariant*>(dati.data() + 1);
        return false;
    }
    // Values lie in order without gaps, so the distance to the next place is the length of this
    // one. For the last field the next place is that of the row id.
    if (dati.size() != size_t(posizione(m_blocco, i + 1) - posizione(m_blocco, i)))
        return false;
    std::memcpy(p, dati.data(), dati.size());
    return true;
}

// Adds a field after the last one and before the row id, copying the encoded bytes as they are
// instead of decoding the row.
void TValoriRiga::aggiungi(const QVariant& v)
{
    if (!m_blocco) {
        *this = TValoriRiga(&v, 1);
        return;
    }
    const TTesta t = testa(m_blocco);
    const quint32 inizioCampi = posizione(m_blocco, 0);
    const quint32 inizioRowId = posizione(m_blocco, t.campi);
    thread_local std::vector<char> nuovo;
    nuovo.clear();
    bool scatola = false;
    codifica(nuovo, v, scatola);
    const size_t campi = inizioRowId - inizioCampi;
    const size_t rowId = t.totale - inizioRowId;
    const size_t dati = campi + nuovo.size() + rowId;
    // One place for the new field and one for the row id.
    const size_t posti = size_t(t.campi) + 2;
    size_t larghezza = 1;
    while (larghezza < 4 && size_t(kTesta) + posti * larghezza + dati > (size_t(1) << (8 * larghezza)) - 1)
        larghezza *= 2;
    const size_t inizio = size_t(kTesta) + posti * larghezza;
    const size_t totale = inizio + dati;
    char* b = static_cast<char*>(std::malloc(totale));
    if (!b) {
        // The old block has not been touched yet, so the row survives the exception; only the new
        // box must be released.
        if (scatola)
            delete leggi<QVariant*>(nuovo.data() + 1);
        throw std::bad_alloc();
    }
    const TTesta nt{quint32(totale), quint16(t.campi + 1), quint8(larghezza), quint8(t.scatole || scatola ? 1 : 0)};
    std::memcpy(b, &nt, sizeof(nt));
    auto scrivi = [&](int i, size_t pos) {
        char* p = b + kTesta + size_t(i) * larghezza;
        if (larghezza == 1) {
            *p = char(quint8(pos));
        } else if (larghezza == 2) {
            const quint16 corta = quint16(pos);
            std::memcpy(p, &corta, 2);
        } else {
            const quint32 lunga = quint32(pos);
            std::memcpy(p, &lunga, 4);
        }
    };
    // The old fields all move by the same distance. With two fields and one-byte places the data
    // began at 8 + 3 = 11 and now begins at 12, so each place grows by 1. This reads the old
    // block, which must still exist.
    for (int i = 0; i < t.campi; ++i)
        scrivi(i, inizio + (posizione(m_blocco, i) - inizioCampi));
    scrivi(t.campi, inizio + campi);
    scrivi(t.campi + 1, inizio + campi + nuovo.size());
    std::memcpy(b + inizio, m_blocco + inizioCampi, campi);
    std::memcpy(b + inizio + campi, nuovo.data(), nuovo.size());
    std::memcpy(b + inizio + campi + nuovo.size(), m_blocco + inizioRowId, rowId);
    // the boxed values have moved with their pointers: the old block goes without them
    std::free(m_blocco);
    m_blocco = b;
}
