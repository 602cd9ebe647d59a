/*
 * Packs the values of a row into one block of bytes and reads them back as variants. Values are
 * first encoded one after another into the builder's growing buffer, with a mark where each 16th
 * field starts; chiudi then fixes the sizes and scrivi copies header, places, row id and fields
 * into memory from malloc or from a store's piece. Reading goes the other way: testa decodes the
 * header, campo jumps to the nearest place and skips along, decodifica makes the variant. The
 * builder, salta and decodifica must agree on the length of each kind, since no value's position
 * is kept except those places.
 */
#include "database/engine/ValoriRiga.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The block: a flags byte (with the number of fields when below 16, else a varint
// follows), the place of every 16th field, the row id, then the fields. A value is a kind byte and its bytes; short
// texts of one byte a character and small integers are told by the kind byte alone.
enum TBandiere : quint8 {
    kLarghezza = 3, // places: 0 one byte, 1 two, 2 four
    kConScatole = 4, // some value is a variant of its own (a kind kept as it is)
    // Decides who frees: libera frees the block and its boxed variants only when this bit is set,
    // so a row pointing into a store merely forgets its pointer.
    kProprio = 8     // the block is its value's, not a store's
};
// Four bits hold 1 to 15. A count of 0 leaves them zero as well, which is the sign that a varint
// follows, so an empty row also spends a byte on its count.
constexpr int kCampiInTesta = 16; // fewer fields than this are told in the flags' high bits

// The kinds of one family must stay next to each other and in order of width: the builder adds a
// width index to kLungo1 or kCent1, and the readers subtract the same base to get the width back.
enum TTipo : quint8 {
    kNullo,
    kFalso,
    kVero,
    kInt, // int, four bytes
    kLungo1, // qlonglong in 1, 2, 3, 4 or 8 bytes
    kLungo2,
    kLungo3,
    kLungo4,
    kLungo8,
    kCent1, // double that is a whole number of hundredths, in 1 to 4 bytes
    kCent2,
    kCent3,
    kCent4,
    kReale,
    kData3, // day number in three bytes
    kData4,
    kLatino, // longer text of characters below 256: length and one byte each
    kUtf16,
    kByte,
    kScatola, // any other variant, by pointer
    kCifre,   // text of 4-255 decimal digits: length and two digits a byte
    kPiccolo = 0x40, // 0x40-0x7f: qlonglong -8..55
    kCorto = 0x80    // 0x80-0xff: text of 0-127 characters below 256
};

constexpr int kOgni = 16; // a place every kOgni fields
constexpr qint64 kPiccoloMin = -8;
constexpr qint64 kPiccoloMax = 55;

// Values are packed with no padding, so a number can begin at an odd address; copying its bytes
// avoids an unaligned read.
template <typename T> T leggi(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Seven bits a byte, lowest first, the high bit meaning that more follow. The bytes AC 02 give 44
// + (2 << 7) = 300. The caller's pointer is left on the first byte after the number.
quint32 leggiVarint(const char*& p)
{
    quint32 n = 0;
    int spost = 0;
    for (;;) {
        const quint8 b = quint8(*p++);
        n |= quint32(b & 0x7f) << spost;
        if (!(b & 0x80))
            return n;
        spost += 7;
    }
}

size_t lunghezzaVarint(quint32 n)
{
    size_t l = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++l;
    }
    return l;
}

char* scriviVarint(char* p, quint32 n)
{
    while (n >= 0x80) {
        *p++ = char((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *p++ = char(n);
    return p;
}

// Reads w bytes and restores the sign by pushing them to the top of the word and shifting back
// arithmetically. With w = 1 the byte FE goes up by 56 bits and comes back as -2.
qint64 leggiIntero(const char* p, int w)
{
    quint64 u = 0;
    std::memcpy(&u, p, size_t(w)); // little-endian
    const int spost = 64 - 8 * w;
    return qint64(u << spost) >> spost;
}

int larghezzaIntero(qint64 v)
{
    if (v >= -128 && v <= 127)
        return 1;
    if (v >= -32768 && v <= 32767)
        return 2;
    if (v >= -8388608 && v <= 8388607)
        return 3;
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
        return 4;
    return 8;
}

// Turns a width into the offset from kLungo1 or kCent1: 1 to 4 give 0 to 3, and 8 gives 4. The
// kCent family has no fifth member, so Reale must never pass a value that needs 8 bytes.
int indiceLarghezza(int w)
{
    return w == 8 ? 4 : w - 1;
}

// Finds the next value from the kind byte, and from the length where one is stored, without
// decoding. A new kind needs its case here as well as in decodifica, otherwise the default moves
// by one byte and all that follows is misread.
const char* salta(const char* p)
{
    const quint8 t = quint8(*p);
    if (t >= kCorto)
        return p + 1 + (t - kCorto);
    if (t >= kPiccolo)
        return p + 1;
    switch (t) {
    case kNullo:
    case kFalso:
    case kVero: return p + 1;
    case kInt: return p + 5;
    case kLungo1:
    case kLungo2:
    case kLungo3:
    case kLungo4: return p + 1 + (t - kLungo1 + 1);
    case kLungo8: return p + 9;
    case kCent1:
    case kCent2:
    case kCent3:
    case kCent4: return p + 1 + (t - kCent1 + 1);
    case kReale: return p + 9;
    case kData3: return p + 4;
    case kData4: return p + 5;
    case kLatino:
    case kByte: {
        ++p;
        const quint32 n = leggiVarint(p);
        return p + n;
    }
    case kUtf16: {
        ++p;
        const quint32 n = leggiVarint(p);
        return p + size_t(n) * 2;
    }
    case kScatola: return p + 1 + sizeof(QVariant*);
    // An odd number of digits still fills its last byte: 5 digits take 2 + 3 bytes.
    case kCifre: return p + 2 + (quint8(p[1]) + 1) / 2;
    default: return p + 1;
    }
}

// The variant's type follows the kind and not the number: kInt gives an int, while kPiccolo and
// the kLungo kinds give a qlonglong. The text and blob cases copy their bytes, so the result
// doesn't depend on the block afterwards.
QVariant decodifica(const char* p)
{
    const quint8 t = quint8(*p++);
    if (t >= kCorto) {
        if (t == kCorto)
            return QVariant(QStringLiteral(""));
        return QVariant(QString::fromLatin1(p, qsizetype(t - kCorto)));
    }
    if (t >= kPiccolo)
        return QVariant(qlonglong(qint64(t - kPiccolo) + kPiccoloMin));
    switch (t) {
    case kNullo: return QVariant();
    case kFalso: return QVariant(false);
    case kVero: return QVariant(true);
    case kInt: return QVariant(int(leggi<qint32>(p)));
    case kLungo1:
    case kLungo2:
    case kLungo3:
    case kLungo4: return QVariant(qlonglong(leggiIntero(p, t - kLungo1 + 1)));
    case kLungo8: return QVariant(qlonglong(leggi<qint64>(p)));
    case kCent1:
    case kCent2:
    case kCent3:
    case kCent4: return QVariant(double(leggiIntero(p, t - kCent1 + 1)) / 100.0);
    case kReale: return QVariant(leggi<double>(p));
    // leggiIntero extends the sign, but a three-byte day number is unsigned; the mask removes the
    // extension for days from 0x800000 up.
    case kData3: return QVariant(QDate::fromJulianDay(qint64(leggiIntero(p, 3) & 0xffffff)));
    case kData4: return QVariant(QDate::fromJulianDay(leggi<qint32>(p)));
    case kLatino: {
        const quint32 n = leggiVarint(p);
        return QVariant(QString::fromLatin1(p, qsizetype(n)));
    }
    case kUtf16: {
        const quint32 n = leggiVarint(p);
        QString s(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), p, size_t(n) * 2);
        return QVariant(s);
    }
    case kByte: {
        const quint32 n = leggiVarint(p);
        return QVariant(QByteArray(p, qsizetype(n)));
    }
    case kScatola: return *leggi<QVariant*>(p);
    case kCifre: {
        const int n = quint8(*p++);
        QString s(n, Qt::Uninitialized);
        QChar* c = s.data();
        // The even digit is in the high half of the byte and the odd one in the low half, the
        // order in which cifre packs them.
        for (int i = 0; i < n; ++i)
            c[i] = QChar(char16_t(u'0' + ((quint8(p[i / 2]) >> (i % 2 ? 0 : 4)) & 0xf)));
        return QVariant(s);
    }
    default: return QVariant();
    }
}

// The decoded header. Its pointers lead into the block, so it is valid only while the block is.
struct TTesta {
    quint8 bandiere;
    int campi;
    int larghezza;
    const char* posti;  // the places of fields kOgni, 2*kOgni, ...
    const char* rowId;  // the first value
};

TTesta testa(const char* b)
{
    TTesta t;
    t.bandiere = quint8(*b);
    const char* p = b + 1;
    t.campi = t.bandiere >> 4;
    if (!t.campi)
        t.campi = int(leggiVarint(p));
    t.larghezza = 1 << (t.bandiere & kLarghezza);
    t.posti = p;
    // Field 0 needs no place, and none is kept for a field past the end: 16 fields have 0 places,
    // 17 have 1, 40 have 2 (fields 16 and 32). cella marks by the same rule, and the two must stay
    // in step.
    const int posti = t.campi > kOgni ? (t.campi - 1) / kOgni : 0;
    t.rowId = p + posti * t.larghezza;
    return t;
}

quint32 posto(const TTesta& t, int k)
{
    const char* p = t.posti + k * t.larghezza;
    switch (t.larghezza) {
    case 1: return quint8(*p);
    case 2: return leggi<quint16>(p);
    default: return leggi<quint32>(p);
    }
}

// Reaches field i with at most 15 skips after the starting point. Field 37 uses place 37 / 16 - 1
// = 1, which is field 32, then skips 5 values. Below 16 it starts after the row id. The caller has
// to check i against the number of fields first.
const char* campo(const char* b, const TTesta& t, int i)
{
    const char* p;
    int resta;
    if (i >= kOgni) {
        p = b + posto(t, i / kOgni - 1);
        resta = i % kOgni;
    } else {
        p = salta(t.rowId);
        resta = i;
    }
    while (resta-- > 0)
        p = salta(p);
    return p;
}

// Calls f on every value of the block, row id included.
template <typename F> const char* perOgniValore(const char* b, F f)
{
    const TTesta t = testa(b);
    const char* p = t.rowId;
    for (int i = 0; i <= t.campi; ++i) {
        // f runs before the skip, and may delete a boxed variant or overwrite its pointer, but
        // must leave the kind byte and the length alone because salta reads them next.
        f(p);
        p = salta(p);
    }
    return p;
}

// The size isn't stored in the block, so it is found by walking to the end of the last value.
size_t dimensione(const char* b)
{
    return size_t(perOgniValore(b, [](const char*) {}) - b);
}

void liberaScatole(const char* b)
{
    perOgniValore(b, [](const char* p) {
        if (quint8(*p) == kScatola)
            delete leggi<QVariant*>(p + 1);
    });
}

// The units are OR-ed together: the result stays below 256 only if no unit has a bit above the low
// eight.
bool latino16(const QString& s)
{
    const ushort* c = s.utf16();
    ushort o = 0;
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        o |= c[i];
    return o < 256;
}

bool ascii(const char* p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (leggi<quint64>(p + i) & 0x8080808080808080ULL)
            return false;
    for (; i < n; ++i)
        if (quint8(p[i]) & 0x80)
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- the builder

TCostruttoreRiga::~TCostruttoreRiga()
{
    std::free(m_dati);
}

// Reserves n bytes at the end of the buffer. realloc may move it, so a pointer from an earlier
// call is not to be used after the next one. Capacity doubles until it suffices: from 256, a need
// of 1000 goes to 512 and then 1024. If it fails, the old buffer is still held and the destructor
// frees it.
char* TCostruttoreRiga::spazio(size_t n)
{
    if (m_lunghezza + n > m_capienza) {
        size_t c = m_capienza ? m_capienza * 2 : 256;
        while (c < m_lunghezza + n)
            c *= 2;
        char* nuovo = static_cast<char*>(std::realloc(m_dati, c));
        if (!nuovo)
            throw std::bad_alloc();
        m_dati = nuovo;
        m_capienza = c;
    }
    char* p = m_dati + m_lunghezza;
    m_lunghezza += n;
    return p;
}

// Resets the counters but keeps the buffer, so a builder used for many rows soon stops allocating.
void TCostruttoreRiga::Inizia(int campi, bool conRowId)
{
    m_campi = qMax(0, campi);
    m_conRowId = conRowId;
    m_celle = 0;
    m_lunghezza = 0;
    m_inizioCampi = 0;
    m_scatole = false;
    m_segni.clear();
}

// Must be called once for each value and before its bytes are written, since it records the
// current length as the value's start. When the row id comes first it counts as field -1, and the
// fields begin at the following call.
inline void TCostruttoreRiga::cella()
{
    const int campo = m_celle - (m_conRowId ? 1 : 0);
    ++m_celle;
    if (campo <= 0) {
        if (campo == 0)
            m_inizioCampi = m_lunghezza;
        return;
    }
    if (campo % kOgni == 0 && campo < m_campi)
        m_segni.push_back(quint32(m_lunghezza));
}

void TCostruttoreRiga::lunghezza(quint32 n)
{
    char* p = spazio(lunghezzaVarint(n));
    scriviVarint(p, n);
}

void TCostruttoreRiga::intero(quint8 base, qint64 v)
{
    const int w = larghezzaIntero(v);
    char* p = spazio(size_t(1 + w));
    *p++ = char(base + indiceLarghezza(w));
    std::memcpy(p, &v, size_t(w)); // little-endian
}

namespace {

// Codes, numbers and dates kept as text: two digits a byte.
template <typename C> bool soloCifre(const C* c, size_t n)
{
    // Below 4 digits packing gains nothing: 3 digits take 2 + 2 bytes against 1 + 3 as short text,
    // while 4 take 4 against 5. Above 255 the length would not fit in its single byte.
    if (n < 4 || n > 255)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (c[i] < '0' || c[i] > '9')
            return false;
    return true;
}

// The text 12345 becomes the bytes 12 34 50 in hexadecimal. The spare half is zero, and the stored
// length tells the reader to ignore it.
template <typename C> void cifre(char* out, const C* c, size_t n)
{
    for (size_t i = 0; i < n; i += 2) {
        const int alta = c[i] - '0';
        const int bassa = i + 1 < n ? c[i + 1] - '0' : 0;
        out[i / 2] = char((alta << 4) | bassa);
    }
}

} // namespace

// Expects cella to have been called already. Digits are tried first, then the form whose length is
// in the kind byte (up to kCorto + 127 = 0xff), then the one with a varint length.
void TCostruttoreRiga::latino(const char* p, size_t n)
{
    if (soloCifre(reinterpret_cast<const unsigned char*>(p), n)) {
        char* q = spazio(2 + (n + 1) / 2);
        q[0] = char(kCifre);
        q[1] = char(n);
        cifre(q + 2, reinterpret_cast<const unsigned char*>(p), n);
        return;
    }
    if (n < 128) {
        char* q = spazio(1 + n);
        *q = char(kCorto + n);
        std::memcpy(q + 1, p, n);
        return;
    }
    byte(kLatino);
    lunghezza(quint32(n));
    std::memcpy(spazio(n), p, n);
}

void TCostruttoreRiga::Nullo()
{
    cella();
    byte(kNullo);
}

void TCostruttoreRiga::Booleano(bool v)
{
    cella();
    byte(v ? kVero : kFalso);
}

void TCostruttoreRiga::Intero(qint64 v)
{
    cella();
    // One byte holds both kind and value: 5 is stored as 0x40 + 13 = 0x4d.
    if (v >= kPiccoloMin && v <= kPiccoloMax)
        byte(quint8(kPiccolo + (v - kPiccoloMin)));
    else
        intero(kLungo1, v);
}

void TCostruttoreRiga::Reale(double v)
{
    cella();
    // amounts are mostly whole hundredths: kept as such when they read back bit for bit
    if (std::fabs(v) < 2.0e7) {
        // 12.34 becomes 1234, two bytes after the kind instead of eight. The bound of 2.0e7 keeps
        // the hundredths within 32 bits, so intero never picks the 8-byte index. Comparing bytes
        // and not values keeps -0.0 as a full double, because 0 / 100.0 gives +0.0; a NaN fails
        // the bound and is kept whole too.
        const qint64 c = std::llround(v * 100.0);
        const double indietro = double(c) / 100.0;
        if (std::memcmp(&indietro, &v, sizeof(double)) == 0) {
            intero(kCent1, c);
            return;
        }
    }
    char* p = spazio(9);
    *p = char(kReale);
    std::memcpy(p + 1, &v, sizeof(double));
}

void TCostruttoreRiga::Data(const QDate& d)
{
    if (!d.isValid()) {
        Nullo();
        return;
    }
    const qint64 g = d.toJulianDay();
    if (g >= 0 && g < (qint64(1) << 24)) {
        cella();
        char* p = spazio(4);
        *p = char(kData3);
        const quint32 u = quint32(g);
        std::memcpy(p + 1, &u, 3);
    } else if (g >= std::numeric_limits<qint32>::min() && g <= std::numeric_limits<qint32>::max()) {
        cella();
        char* p = spazio(5);
        *p = char(kData4);
        const qint32 i = qint32(g);
        std::memcpy(p + 1, &i, 4);
    } else {
        // Variante repeats the 32-bit range check before it calls Data, so a date outside the
        // range is boxed there and the two don't call each other forever.
        Variante(QVariant(d));
    }
}

void TCostruttoreRiga::Testo(const char* utf8, qsizetype n)
{
    if (n <= 0) {
        cella();
        byte(kCorto);
        return;
    }
    // Pure ASCII bytes are the same in Latin-1 and can be stored without making a QString. Other
    // text is handed over before cella is called, because the other Testo calls it; doing it here
    // too would count the field twice.
    if (ascii(utf8, size_t(n))) {
        cella();
        latino(utf8, size_t(n));
        return;
    }
    Testo(QString::fromUtf8(utf8, n));
}

void TCostruttoreRiga::Testo(const QString& s)
{
    // A null text goes into a box, since the short form with length 0 reads back as an empty text
    // that isn't null.
    if (s.isNull()) {
        Variante(QVariant(s));
        return;
    }
    cella();
    const size_t n = size_t(s.size());
    const ushort* c = s.utf16();
    if (soloCifre(c, n)) {
        char* q = spazio(2 + (n + 1) / 2);
        q[0] = char(kCifre);
        q[1] = char(n);
        cifre(q + 2, c, n);
        return;
    }
    if (latino16(s)) {
        char* p;
        if (n < 128) {
            p = spazio(1 + n);
            *p++ = char(kCorto + n);
        } else {
            byte(kLatino);
            lunghezza(quint32(n));
            p = spazio(n);
        }
        for (size_t i = 0; i < n; ++i)
            p[i] = char(c[i]);
    } else {
        byte(kUtf16);
        lunghezza(quint32(n));
        std::memcpy(spazio(n * 2), c, n * 2);
    }
}

void TCostruttoreRiga::Byte(const char* p, qsizetype n)
{
    cella();
    byte(kByte);
    lunghezza(quint32(qMax<qsizetype>(0, n)));
    if (n > 0)
        std::memcpy(spazio(size_t(n)), p, size_t(n));
}

// Keeps the type as well as the value, in compact form where a kind exists for it and otherwise as
// a copy on the heap. Null texts, null blobs and invalid dates also end in a box. Each path leads
// to exactly one call of cella.
void TCostruttoreRiga::Variante(const QVariant& v)
{
    if (!v.isValid()) {
        Nullo();
        return;
    }
    if (!v.isNull()) {
        switch (v.typeId()) {
        case QMetaType::Bool: Booleano(v.toBool()); return;
        // An int has a kind of fixed width, even when small, so that it doesn't come back as a
        // qlonglong: 5 takes five bytes as an int and one as a qlonglong.
        case QMetaType::Int: {
            cella();
            char* p = spazio(5);
            *p = char(kInt);
            const qint32 i = qint32(v.toInt());
            std::memcpy(p + 1, &i, 4);
            return;
        }
        case QMetaType::LongLong: Intero(v.toLongLong()); return;
        case QMetaType::Double: Reale(v.toDouble()); return;
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            const qint64 g = d.toJulianDay();
            if (d.isValid() && g >= std::numeric_limits<qint32>::min() && g <= std::numeric_limits<qint32>::max()) {
                Data(d);
                return;
            }
            break;
        }
        case QMetaType::QString: {
            const QString& s = *static_cast<const QString*>(v.constData());
            if (s.isNull())
                break;
            Testo(s);
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray& a = *static_cast<const QByteArray*>(v.constData());
            if (a.isNull())
                break;
            Byte(a.constData(), a.size());
            return;
        }
        default: break;
        }
    }
    cella();
    char* p = spazio(1 + sizeof(QVariant*));
    *p = char(kScatola);
    // From here the buffer holds the only pointer to this copy. It passes to the block when scrivi
    // copies the bytes, and the flag set below is what makes the block's owner delete it.
    QVariant* scatola = new QVariant(v);
    std::memcpy(p + 1, &scatola, sizeof(scatola));
    m_scatole = true;
}

// Completes the row and computes the layout, leaving the bytes in the buffer. scrivi must follow
// on the same builder, with room for the size returned here.
size_t TCostruttoreRiga::chiudi(const QVariant& rowId)
{
    // fields not given are NULL
    while (m_celle < m_campi + (m_conRowId ? 1 : 0))
        Nullo();
    if (m_conRowId) {
        // With no fields cella never reaches field 0, so the end of the row id has to be set here.
        if (m_campi == 0)
            m_inizioCampi = m_lunghezza;
        m_daRowId = 0;
        m_nRowId = m_inizioCampi;
        m_daCampi = m_inizioCampi;
        m_nCampi = m_lunghezza - m_inizioCampi;
    } else {
        // the row id goes before the fields: it is put after them here and moved as the block is written
        m_daCampi = m_inizioCampi;
        m_nCampi = m_lunghezza - m_inizioCampi;
        m_daRowId = m_lunghezza;
        const int celle = m_celle;
        m_celle = -(1 << 20); // no place is marked for it
        Variante(rowId);
        m_celle = celle;
        m_nRowId = m_lunghezza - m_daRowId;
    }
    const size_t posti = m_segni.size();
    m_base = 1 + (m_campi > 0 && m_campi < kCampiInTesta ? 0 : lunghezzaVarint(quint32(m_campi)));
    m_larghezza = 1;
    // Places count from the start of the block and take room themselves, so the width is tried
    // again with its own cost included. With 20 fields, a one-byte row id and 252 bytes of fields,
    // the last offset is 2 + 1 + 1 + 252 - 1 = 255 and one byte is enough; with 253 it is 256 and
    // two are used.
    while (m_larghezza < 4 && m_base + posti * m_larghezza + m_nRowId + m_nCampi - 1 > (size_t(1) << (8 * m_larghezza)) - 1)
        m_larghezza *= 2;
    m_totale = m_base + posti * m_larghezza + m_nRowId + m_nCampi;
    return m_totale;
}

void TCostruttoreRiga::scrivi(char* b, bool proprio)
{
    const quint8 larghezza = m_larghezza == 1 ? 0 : m_larghezza == 2 ? 1 : 2;
    const bool inTesta = m_campi > 0 && m_campi < kCampiInTesta;
    b[0] = char(larghezza | (m_scatole ? kConScatole : 0) | (proprio ? kProprio : 0) | (inTesta ? m_campi << 4 : 0));
    char* p = inTesta ? b + 1 : scriviVarint(b + 1, quint32(m_campi));
    const size_t inizio = m_base + m_segni.size() * m_larghezza + m_nRowId; // of the fields in the block
    for (quint32 s : m_segni) {
        // A mark is an offset in the buffer; taking away where the fields began there and adding
        // where they begin in the block gives the place, whichever side of them the row id was on.
        const quint32 v = quint32(inizio + (s - m_daCampi));
        if (m_larghezza == 1) {
            *p = char(quint8(v));
        } else if (m_larghezza == 2) {
            const quint16 corta = quint16(v);
            std::memcpy(p, &corta, 2);
        } else {
            std::memcpy(p, &v, 4);
        }
        p += m_larghezza;
    }
    std::memcpy(p, m_dati + m_daRowId, m_nRowId);
    std::memcpy(p + m_nRowId, m_dati + m_daCampi, m_nCampi);
    // The boxed variants now belong to the block, so the builder forgets its bytes and its flag
    // but keeps its memory.
    m_lunghezza = 0;
    m_celle = 0;
    m_segni.clear();
    m_scatole = false;
}

TValoriRiga TCostruttoreRiga::Fine(const QVariant& rowId)
{
    const size_t n = chiudi(rowId);
    char* b = static_cast<char*>(std::malloc(n));
    if (!b)
        throw std::bad_alloc();
    scrivi(b, true);
    return TValoriRiga(b);
}

// ---------------------------------------------------------------- the store

namespace {

constexpr size_t kPezzo = size_t(1) << 20;

// Pieces of the stores let go, kept for the next ones up to a bound: a large table
// read again would otherwise take fresh pages from the system each time, every one
// of them a fault on first touch, which costs more than the reading itself.
class TPezziLiberi {
public:
    char* Prendi()
    {
        if (m_pezzi.empty()) {
            char* p = static_cast<char*>(std::malloc(kPezzo));
            if (!p)
                throw std::bad_alloc();
            return p;
        }
        char* p = m_pezzi.back();
        m_pezzi.pop_back();
        return p;
    }
    void Rendi(char* p)
    {
        if (m_pezzi.size() < kTrattenuti)
            m_pezzi.push_back(p);
        else
            std::free(p);
    }

private:
    // At one mebibyte a piece, up to 16 MiB stay with the process after the stores are gone.
    static constexpr size_t kTrattenuti = 16;
    std::vector<char*> m_pezzi;
};

// never destroyed: a store may outlive the other statics
TPezziLiberi& pezziLiberi()
{
    static TPezziLiberi* p = new TPezziLiberi;
    return *p;
}

} // namespace

TArchivioRighe::~TArchivioRighe()
{
    // Boxed variants go first, because finding them means walking blocks that lie in the pieces
    // released below.
    for (const char* b : m_conScatole)
        liberaScatole(b);
    for (char* p : m_pezzi) {
        // a large row's own block is marked in its lowest bit (blocks are aligned)
        const auto a = reinterpret_cast<quintptr>(p);
        if (a & 1)
            std::free(reinterpret_cast<char*>(a & ~quintptr(1)));
        else
            pezziLiberi().Rendi(p);
    }
}

// Places the row at the end of the current piece. The returned row doesn't own its bytes, and its
// destructor still reads the flags byte, so the store must outlive it.
TValoriRiga TArchivioRighe::Conserva(TCostruttoreRiga& riga, const QVariant& rowId)
{
    const size_t n = riga.chiudi(rowId);
    char* b;
    // The limit is 131,072 bytes. It also bounds what is lost at the end of a piece when the next
    // row doesn't fit, which is less than that amount.
    if (n > kPezzo / 8) {
        // a large row has a piece of its own; the current one goes on
        b = static_cast<char*>(std::malloc(n));
        if (!b)
            throw std::bad_alloc();
        m_pezzi.push_back(reinterpret_cast<char*>(reinterpret_cast<quintptr>(b) | 1));
    } else {
        if (n > m_restano) {
            // Room in the list is made before the piece is taken, so the push_back can't throw and
            // leave the piece without an owner.
            m_pezzi.reserve(m_pezzi.size() + 1);
            m_libero = pezziLiberi().Prendi();
            m_pezzi.push_back(m_libero);
            m_restano = kPezzo;
        }
        b = m_libero;
        m_libero += n;
        m_restano -= n;
    }
    m_occupati += n;
    // Read before scrivi, which clears the flag.
    const bool scatole = riga.m_scatole;
    riga.scrivi(b, false);
    if (scatole)
        m_conScatole.push_back(b);
    return TValoriRiga(b);
}

// ---------------------------------------------------------------- the row

TValoriRiga::TValoriRiga(const QVariant* valori, int quanti, const QVariant& rowId)
{
    // One builder per thread, so that its buffer serves row after row.
    thread_local TCostruttoreRiga c;
    c.Inizia(quanti);
    for (int i = 0; i < quanti; ++i)
        c.Variante(valori[i]);
    *this = c.Fine(rowId);
}

TValoriRiga::~TValoriRiga()
{
    libera();
}

void TValoriRiga::libera()
{
    if (!m_blocco)
        return;
    const quint8 bandiere = quint8(*m_blocco);
    // a block of a store is the store's, its variants too
    if (bandiere & kProprio) {
        if (bandiere & kConScatole)
            liberaScatole(m_blocco);
        std::free(m_blocco);
    }
    m_blocco = nullptr;
}

TValoriRiga::TValoriRiga(const TValoriRiga& o)
{
    if (!o.m_blocco)
        return;
    const size_t n = dimensione(o.m_blocco);
    char* b = static_cast<char*>(std::malloc(n));
    if (!b)
        throw std::bad_alloc();
    std::memcpy(b, o.m_blocco, n);
    // The source may lie in a store, where this bit is clear; without it the copy would never be
    // freed.
    b[0] = char(quint8(b[0]) | kProprio);
    m_blocco = b;
    if (quint8(b[0]) & kConScatole) {
        // The copied bytes still hold the source's pointers. Each is replaced by a copy of its
        // variant, or both rows would delete the same one.
        perOgniValore(b, [](const char* p) {
            if (quint8(*p) == kScatola) {
                QVariant* copia = new QVariant(*leggi<QVariant*>(p + 1));
                std::memcpy(const_cast<char*>(p) + 1, &copia, sizeof(copia));
            }
        });
    }
}

// The copy is made before anything changes, so if memory runs out this row keeps its values; the
// old block goes with the temporary.
TValoriRiga& TValoriRiga::operator=(const TValoriRiga& o)
{
    if (this != &o) {
        TValoriRiga copia(o);
        std::swap(m_blocco, copia.m_blocco);
    }
    return *this;
}

int TValoriRiga::size() const
{
    if (!m_blocco)
        return 0;
    return testa(m_blocco).campi;
}

QVariant TValoriRiga::value(int i) const
{
    if (!m_blocco || i < 0)
        return QVariant();
    const TTesta t = testa(m_blocco);
    if (i >= t.campi)
        return QVariant();
    return decodifica(campo(m_blocco, t, i));
}

QVariant TValoriRiga::rowId() const
{
    if (!m_blocco)
        return QVariant();
    return decodifica(testa(m_blocco).rowId);
}

// Walks the block once from the first field, which is cheaper than calling value for each index,
// as that starts again from a place.
QVector<QVariant> TValoriRiga::valori() const
{
    QVector<QVariant> out(size());
    if (out.isEmpty())
        return out;
    const char* p = salta(testa(m_blocco).rowId);
    for (int i = 0; i < out.size(); ++i) {
        out[i] = decodifica(p);
        p = salta(p);
    }
    return out;
}

void TValoriRiga::resize(int n)
{
    if (n == size())
        return;
    // The row is decoded and built again, since the header and the places depend on the number of
    // fields. The row id is carried over, and the invalid variants added by the resize become
    // NULL.
    QVector<QVariant> v = valori();
    v.resize(n);
    *this = TValoriRiga(v, rowId());
}

bool TValoriRiga::sostituisciSulPosto(int i, const QVariant& v)
{
    if (!m_blocco || i < 0 || i >= size())
        return false;
    char* p = const_cast<char*>(campo(m_blocco, testa(m_blocco), i));
    // Writing over a boxed value would lose the pointer to its variant, so such a field is left to
    // a rebuild.
    if (quint8(*p) == kScatola)
        return false;
    const size_t vecchi = size_t(salta(p) - p);
    thread_local TCostruttoreRiga c;
    c.Inizia(1);
    c.Variante(v);
    if (c.m_scatole) {
        c.Fine(); // the boxed value goes with the block
        return false;
    }
    // Only an equal length leaves the later values and the places where they are. The kind may
    // change: false can become 7, both one byte, but 3 to 300 goes from one byte to three and is
    // refused.
    if (c.m_lunghezza != vecchi)
        return false;
    std::memcpy(p, c.m_dati, vecchi);
    return true;
}

void TValoriRiga::aggiungi(const QVariant& v)
{
    if (!m_blocco) {
        *this = TValoriRiga(&v, 1);
        return;
    }
    const TTesta t = testa(m_blocco);
    thread_local TCostruttoreRiga c;
    c.Inizia(t.campi + 1, true);
    // the row id and the fields go over as bytes; a boxed value is copied, since the
    // old block still owns it
    const char* p = t.rowId;
    for (int i = 0; i <= t.campi; ++i) {
        const char* q = salta(p);
        if (quint8(*p) == kScatola) {
            c.Variante(*leggi<QVariant*>(p + 1));
        } else {
            // Called for the copied bytes too, so that places are computed afresh: the header may
            // grow, and going from 16 to 17 fields adds the first place.
            c.cella();
            std::memcpy(c.spazio(size_t(q - p)), p, size_t(q - p));
        }
        p = q;
    }
    c.Variante(v);
    *this = c.Fine();
}
