/*
 * Runs statements on a PostgreSQL connection directly through libpq, giving values and errors the
 * form the Qt driver gives them. A statement goes out through invia, which rewrites its parameters
 * and prepares it when it has values; Leggi then streams the rows into a collector, while Ricevi
 * takes the first row of a result. Cells whose type agrees with the field are read straight from
 * their text, the rest by way of the driver's value. CopiaPostgres loads many rows with COPY.
 * Adatta must accept connection and statement first, and each send must be read to its end before
 * the next.
 */
#include "database/engine/LetturaPostgres.h"

#include "database/engine/SqlTesto.h"
#include "database/engine/UniConnection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <optional>
#include <libpq-fe.h>

namespace {

// What the Qt driver turns a type into: the first step of every value it reads.
enum class TTipoQt { Booleano, Grande, Intero, Reale, Data, Ora, DataOra, Byte, Testo };

// The cases are PostgreSQL type OIDs. One that is not listed is read as text, so an unfamiliar
// type still yields a value.
TTipoQt tipoQt(Oid tipo)
{
    switch (tipo) {
    case 16: return TTipoQt::Booleano;
    case 20: return TTipoQt::Grande;
    case 21:
    case 23: return TTipoQt::Intero;
    case 700:
    case 701:
    case 1700: return TTipoQt::Reale;
    case 1082: return TTipoQt::Data;
    case 1083:
    case 1266: return TTipoQt::Ora;
    case 1114:
    case 1184: return TTipoQt::DataOra;
    case 17: return TTipoQt::Byte;
    default: return TTipoQt::Testo;
    }
}

// Length and precision of a column as the Qt driver reckons them from the type modifier.
void lunghezzaPrecisione(const PGresult* r, int i, Oid tipo, int& lunghezza, int& precisione)
{
    lunghezza = PQfsize(r, i);
    precisione = PQfmod(r, i);
    constexpr int testata = 4; // the modifier of a length counts the varlena header
    switch (tipo) {
    case 1114:
    case 1184: precisione = 3; break;
    case 1700:
        if (precisione != -1) {
            // The modifier holds the digits in its high half and the decimals in its low half,
            // plus the header of 4. For numeric(15,5) it is 983049: shifted by 16 it gives 15, and
            // less 4 its low half gives 5. Without a modifier the length stays at the -1 of a
            // variable size, which CampoPostgres reads as no declared precision.
            lunghezza = precisione >> 16;
            precisione = (precisione - testata) & 0xffff;
        }
        break;
    case 1560: // bit, varbit
    case 1562:
        lunghezza = precisione;
        precisione = -1;
        break;
    default:
        // A varchar(16) has no fixed size and a modifier of 20, so its length is 16. Without a
        // declared length the modifier is -1 and the length stays -1, which makes the field a
        // memo.
        if (lunghezza == -1 && precisione >= testata) {
            lunghezza = precisione - testata;
            precisione = -1;
        }
        break;
    }
}

// Reads exactly n digits, with no sign or blank, and writes out only on success. Overflow is not
// checked: the callers here ask for at most nine digits, which fit an int.
bool cifre(const char* p, int n, int& out)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    out = v;
    return true;
}

} // namespace

// Reads the first ten characters by position and ignores what follows, so a caller that needs a
// bare date must check the length itself. Years of more than four digits fail on the dash, and a
// day that does not exist, such as 2024-02-30, fails on isValid.
bool DataIsoDaTesto(const char* p, int n, QDate& out)
{
    int a, m, g;
    if (n < 10 || p[4] != '-' || p[7] != '-' || !cifre(p, 4, a) || !cifre(p + 5, 2, m) || !cifre(p + 8, 2, g))
        return false;
    out = QDate(a, m, g);
    return out.isValid();
}

namespace {


// "yyyy-mm-dd hh:mm:ss[.ffffff]" without a zone: the fraction rounded to the
// millisecond half up, into the next second if it must, as the Qt driver reads it.
bool dataOraIso(const char* p, int n, QDateTime& out)
{
    // Whatever is not in this exact form is refused, a zone such as "+01" included, and cella then
    // goes through the driver's value.
    QDate d;
    int h, mi, s;
    if (n < 19 || !DataIsoDaTesto(p, 10, d) || p[10] != ' ' || p[13] != ':' || p[16] != ':' || !cifre(p + 11, 2, h)
        || !cifre(p + 14, 2, mi) || !cifre(p + 17, 2, s) || h > 23 || mi > 59 || s > 59)
        return false;
    qint64 ms = ((h * 60 + mi) * 60 + s) * 1000LL;
    if (n > 19) {
        if (p[19] != '.' || n > 29)
            return false;
        int frazione;
        const int k = n - 20;
        if (k == 0 || !cifre(p + 20, k, frazione))
            return false;
        qint64 den = 1;
        for (int i = 0; i < k; ++i)
            den *= 10;
        // Half up in whole numbers: ".9996" is 9996 over 10000, and (19992000 + 10000) / 20000
        // gives 1000 ms. After 23:59:59 that makes 86400000, a full day, which the step below
        // moves to midnight of the next date.
        ms += (qint64(frazione) * 2000 + den) / (2 * den);
    }
    if (ms >= 86400000LL) {
        d = d.addDays(1);
        ms -= 86400000LL;
    }
    out = QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
    return out.isValid();
}

// A numeric's text of up to 15 digits ("150000.00000"), the common case, as from_chars
// reads it: the digits as a whole number and a power of ten, both exact in a double, so
// that the one division rounds as the full reading does.
bool decimaleBreve(const char* p, int n, double& out)
{
    static constexpr double potenze[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // At most 16 characters after the sign: 15 digits and a point. Fifteen digits stay below 2^53,
    // so the whole number is exact in a double. "150000.00000" becomes 15000000000 with 5
    // decimals, divided by 1e5.
    int i = p[0] == '-' ? 1 : 0;
    if (n - i < 1 || n - i > 16)
        return false;
    qint64 m = 0;
    int cifre = 0;
    int decimali = -1;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            m = m * 10 + (c - '0');
            ++cifre;
            if (decimali >= 0)
                ++decimali;
        } else if (c == '.' && decimali < 0 && cifre > 0) {
            decimali = 0;
        } else {
            return false;
        }
    }
    if (cifre == 0 || cifre > 15 || decimali == 0)
        return false;
    const double v = decimali > 0 ? double(m) / potenze[decimali] : double(m);
    // The sign is put on the double and not on the whole number, so "-0" stays a negative zero.
    out = p[0] == '-' ? -v : v;
    return true;
}

// Tries the short form first and leaves the others to from_chars, which must use up the whole
// text: a number followed by anything else is refused.
bool reale(const char* p, int n, double& out)
{
    if (decimaleBreve(p, n, out))
        return true;
    const auto r = std::from_chars(p, p + n, out);
    return r.ec == std::errc() && r.ptr == p + n;
}

// The kind of the Qt driver's value for a type.
int idQt(TTipoQt tipo)
{
    switch (tipo) {
    case TTipoQt::Booleano: return QMetaType::Bool;
    case TTipoQt::Grande: return QMetaType::LongLong;
    case TTipoQt::Intero: return QMetaType::Int;
    case TTipoQt::Reale: return QMetaType::Double;
    case TTipoQt::Data: return QMetaType::QDate;
    case TTipoQt::Ora: return QMetaType::QTime;
    case TTipoQt::DataOra: return QMetaType::QDateTime;
    case TTipoQt::Byte: return QMetaType::QByteArray;
    case TTipoQt::Testo: break;
    }
    return QMetaType::QString;
}

// The value the Qt driver makes of a cell's text.
QVariant valoreQt(TTipoQt tipo, const char* p, int n)
{
    switch (tipo) {
    case TTipoQt::Booleano: return bool(p[0] == 't');
    case TTipoQt::Grande:
        if (p[0] == '-')
            return QByteArray::fromRawData(p, n).toLongLong();
        return QByteArray::fromRawData(p, n).toULongLong();
    case TTipoQt::Intero: return QByteArray::fromRawData(p, n).toInt();
    case TTipoQt::Reale: {
        double d;
        if (reale(p, n, d))
            return d;
        const QByteArray s = QByteArray::fromRawData(p, n);
        if (qstricmp(s.constData(), "NaN") == 0)
            return qQNaN();
        if (qstricmp(s.constData(), "Infinity") == 0)
            return qInf();
        if (qstricmp(s.constData(), "-Infinity") == 0)
            return -qInf();
        return QVariant();
    }
    case TTipoQt::Data: return QDate::fromString(QString::fromLatin1(p, n), Qt::ISODate);
    case TTipoQt::Ora: return QTime::fromString(QString::fromLatin1(p, n), Qt::ISODate);
    case TTipoQt::DataOra: {
        QString s = QString::fromLatin1(p, n);
        // "+01" is not a whole zone to the ISO reader
        if (s.size() > 3 && (s.at(s.size() - 3) == QLatin1Char('+') || s.at(s.size() - 3) == QLatin1Char('-')))
            s += QLatin1String(":00");
        // A time with a zone is turned into local time; one without a zone is already read as
        // local.
        return QDateTime::fromString(s, Qt::ISODate).toLocalTime();
    }
    case TTipoQt::Byte: {
        size_t lunghezza = 0;
        // libpq allocates the decoded bytes and they must be given back with PQfreemem, after the
        // QByteArray has made its copy.
        unsigned char* dati = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &lunghezza);
        const QByteArray b(reinterpret_cast<const char*>(dati), qsizetype(lunghezza));
        PQfreemem(dati);
        return b;
    }
    case TTipoQt::Testo: break;
    }
    return QString::fromUtf8(p, n);
}

// How a column's cells become values: straight from the text where the field's kind
// and the engine's type agree, else through the Qt driver's value.
enum class TConversione { Testo, Intero, Reale, Data, DataOra, Booleano, Byte, Generica };

// Chooses the direct route when the engine's type fits the field's kind. A mismatch, say a whole
// number for an ftString field, goes through Generica, as do the kinds with no direct route, such
// as ftTime.
TConversione conversione(TTipoQt qt, TFieldType tipo)
{
    switch (tipo) {
    case ftString:
    case ftMemo:
    case ftUnknown:
        // an unknown kind keeps the text as it came, completed after the read
        return qt == TTipoQt::Testo ? TConversione::Testo : TConversione::Generica;
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
        return qt == TTipoQt::Intero || qt == TTipoQt::Grande ? TConversione::Intero : TConversione::Generica;
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: return qt == TTipoQt::Reale ? TConversione::Reale : TConversione::Generica;
    case ftDate: return qt == TTipoQt::Data ? TConversione::Data : TConversione::Generica;
    case ftDateTime: return qt == TTipoQt::DataOra ? TConversione::DataOra : TConversione::Generica;
    case ftBoolean: return qt == TTipoQt::Booleano ? TConversione::Booleano : TConversione::Generica;
    case ftBlob: return qt == TTipoQt::Byte ? TConversione::Byte : TConversione::Generica;
    default: return TConversione::Generica;
    }
}

// The cells of a row become the QVariants of the collector's rows.
class TRigaVarianti {
public:
    void Inizia(int campi)
    {
        if (m_valori.size() != campi)
            m_valori.resize(campi);
        m_i = 0;
    }
    void Nullo() { m_valori[m_i++] = QVariant(); }
    void Booleano(bool v) { m_valori[m_i++] = v; }
    void Intero(qint64 v) { m_valori[m_i++] = qlonglong(v); }
    void Reale(double v) { m_valori[m_i++] = v; }
    void Data(const QDate& d) { m_valori[m_i++] = d.isValid() ? QVariant(d) : QVariant(); }
    void Testo(const char* utf8, qsizetype n)
    {
        // An empty text stays a text, distinct from the invalid variant that stands for NULL.
        m_valori[m_i++] = n ? QString::fromUtf8(utf8, n) : QStringLiteral("");
    }
    void Byte(const char* p, qsizetype n) { m_valori[m_i++] = QByteArray(p, n); }
    void Variante(const QVariant& v) { m_valori[m_i++] = v; }
    void Fine(TRaccoltaRighe& out) { out.Riga(m_valori); }

private:
    QVector<QVariant> m_valori;
    int m_i = 0;
};

// The cells of a row go straight into the collector's compact row.
class TRigaCompatta {
public:
    TRigaCompatta(TCostruttoreRiga& b, bool rowIdInTesta) : m_b(b), m_rowId(rowIdInTesta) {}
    void Inizia(int campi) { m_b.Inizia(m_rowId ? campi - 1 : campi, m_rowId); }
    void Nullo() { m_b.Nullo(); }
    void Booleano(bool v) { m_b.Booleano(v); }
    void Intero(qint64 v) { m_b.Intero(v); }
    void Reale(double v) { m_b.Reale(v); }
    void Data(const QDate& d) { m_b.Data(d); }
    void Testo(const char* utf8, qsizetype n) { m_b.Testo(utf8, n); }
    void Byte(const char* p, qsizetype n) { m_b.Byte(p, n); }
    void Variante(const QVariant& v) { m_b.Variante(v); }
    void Fine(TRaccoltaRighe& out) { out.RigaCompatta(m_b); }

private:
    TCostruttoreRiga& m_b;
    bool m_rowId;
};

// The reading plan of one column, settled once from the first result and then used for each row.
// Only lunghezzaMassima changes while rows are read.
struct TColonna {
    TTipoQt qt = TTipoQt::Testo;
    TConversione conv = TConversione::Generica;
    bool identificatore = false; // a row id (tid): a text whose length is measured
    int lunghezzaMassima = 0;
};

// Writes one cell of row 0, the single row a result holds while Leggi streams. The direct routes
// return as soon as they succeed; one that cannot read the text breaks out to the last line, which
// goes through the driver's value and converts it for the field. So an unusual text, such as an
// infinite date, costs time but is not taken wrongly by the quick readers.
template<class Riga>
void cella(Riga& riga, const PGresult* r, int i, TColonna& c, const TFieldDef& campo)
{
    // a NULL is an empty cell: only those are asked
    const int n = PQgetlength(r, 0, i);
    if (n == 0 && PQgetisnull(r, 0, i)) {
        riga.Nullo();
        return;
    }
    const char* p = PQgetvalue(r, 0, i);
    switch (c.conv) {
    case TConversione::Testo:
        if (c.identificatore)
            c.lunghezzaMassima = qMax(c.lunghezzaMassima, n);
        riga.Testo(p, n);
        return;
    case TConversione::Intero: {
        qint64 v;
        // The whole text has to be a number that fits 64 bits, otherwise the general route
        // decides.
        const auto e = std::from_chars(p, p + n, v);
        if (e.ec == std::errc() && e.ptr == p + n) {
            riga.Intero(v);
            return;
        }
        break;
    }
    case TConversione::Reale: {
        double d;
        if (reale(p, n, d)) {
            riga.Reale(d);
            return;
        }
        break;
    }
    case TConversione::Data: {
        QDate d;
        // The length is checked here because DataIsoDaTesto ignores a tail: "0044-03-15 BC" would
        // pass for a date of our era.
        if (n == 10 && DataIsoDaTesto(p, n, d)) {
            riga.Data(d);
            return;
        }
        break;
    }
    case TConversione::DataOra: {
        QDateTime dt;
        if (dataOraIso(p, n, dt)) {
            riga.Variante(dt);
            return;
        }
        break;
    }
    case TConversione::Booleano: riga.Booleano(p[0] == 't'); return;
    case TConversione::Byte: {
        size_t lunghezza = 0;
        unsigned char* dati = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &lunghezza);
        riga.Byte(reinterpret_cast<const char*>(dati), qsizetype(lunghezza));
        PQfreemem(dati);
        return;
    }
    case TConversione::Generica: break;
    }
    riga.Variante(TUniConnection::ValoreDaMotore(valoreQt(c.qt, p, n), campo));
}

// Both row kinds share this one path, so a change to the order of the calls touches them together.
template<class Riga>
void aggiungiRiga(Riga& riga, const PGresult* r, QVector<TColonna>& colonne, const TFieldDefs& campi,
                  TRaccoltaRighe& out)
{
    const int nc = int(colonne.size());
    riga.Inizia(nc);
    for (int i = 0; i < nc; ++i)
        cella(riga, r, i, colonne[i], campi[i]);
    riga.Fine(out);
}

// The error as the Qt driver words it: the connection's message and the SQLSTATE.
QSqlError erroreQt(PGconn* conn, const PGresult* r, const char* contesto)
{
    QString testo = QString::fromUtf8(PQerrorMessage(conn));
    const char* stato = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString codice = stato ? QString::fromLatin1(stato) : QString();
    if (r)
        testo += QLatin1Char('(') + codice + QLatin1Char(')');
    // a connection gone is told apart even when the server could not say why
    const QSqlError::ErrorType tipo =
        PQstatus(conn) == CONNECTION_BAD ? QSqlError::ConnectionError : QSqlError::StatementError;
    return QSqlError(QStringLiteral("QPSQL: ") + QString::fromLatin1(contesto), testo, tipo, codice);
}

// Results still coming are read to the end however the reading stops: the
// connection is left idle, as the Qt driver expects it.
struct TScarico {
    PGconn* conn;
    ~TScarico()
    {
        while (PGresult* r = PQgetResult(conn))
            PQclear(r);
    }
};

// Frees one result at the end of its scope, on each path out of it, a continue included. PQclear
// accepts null, so a call that gave no result needs no test. It must not be copied, or the result
// would be freed twice.
struct TRisultato {
    PGresult* r;
    ~TRisultato() { PQclear(r); }
};

// The text of a value bound to a statement (values as ValorePerMotore leaves them).
bool testoValore(const QVariant& v, QByteArray& out)
{
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool: out = v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"); break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar: out = QByteArray::number(v.toLongLong()); break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: out = QByteArray::number(v.toULongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (qIsNaN(d))
            out = QByteArrayLiteral("NaN");
        else if (qIsInf(d))
            out = d < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
        else
            out = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        break;
    }
    case QMetaType::QByteArray: out = QByteArrayLiteral("\\x") + v.toByteArray().toHex(); break;
    default: out = v.toString().toUtf8(); break;
    }
    return true;
}

} // namespace

// Expects length and precision as lunghezzaPrecisione gives them. A numeric(10,2) becomes an ftBCD
// of 10 digits and 2 decimals, a numeric(18,4) an ftFMTBcd, and a numeric without declared digits
// an ftFloat.
TFieldDef CampoPostgres(const QString& nome, unsigned tipo, int lunghezza, int precisione, bool testo, unsigned tabella,
                        int colonnaTabella)
{
    TFieldDef d;
    d.Name = nome;
    switch (tipo) {
    case 16: d.DataType = ftBoolean; break;
    case 17: d.DataType = ftBlob; break;
    case 20: d.DataType = ftLargeint; break;
    case 21: d.DataType = ftSmallint; break;
    case 23: d.DataType = ftInteger; break;
    case 25: d.DataType = ftMemo; break;
    case 700:
    case 701: d.DataType = ftFloat; break;
    case 1042:
    case 1043:
        d.DataType = lunghezza > 0 ? ftString : ftMemo;
        d.Size = qMax(0, lunghezza);
        break;
    case 1082: d.DataType = ftDate; break;
    case 1083: d.DataType = ftTime; break;
    case 1114:
    case 1184: d.DataType = ftDateTime; break;
    case 1700:
        if (lunghezza > 0) {
            d.Precision = lunghezza;
            d.Size = qMax(0, precisione);
            d.DataType = d.Precision >= 15 ? ftFMTBcd : ftBCD;
        } else {
            d.DataType = ftFloat;
        }
        break;
    default:
        // a column of a table (citext and its domains): the catalogue tells the
        // kind and length once the rows are read; an expression is a text
        if (tabella != InvalidOid) {
            d.DataType = ftUnknown;
            // Table and column share one key, the column in the low 16 bits: table 16385, column 3
            // gives 1073807363. System columns have negative numbers, and the cast to quint16
            // keeps their sign bits out of the table's part. Leggi looks the kind up in tipiNoti
            // by this key.
            d.OrigineMotore = (qint64(tabella) << 16) | quint16(qint16(colonnaTabella));
        } else {
            d.DataType = testo ? ftMemo : ftUnknown;
        }
        break;
    }
    return d;
}

TLetturaPostgres::~TLetturaPostgres() = default;

// Gives the statement in libpq's form, with its count of parameters, and remembers it. The
// reference points into m_testi, which a later call may clear or rearrange, so use it at once or
// copy it, as invia does.
const TLetturaPostgres::TTesto& TLetturaPostgres::testo(const QString& sql)
{
    auto it = m_testi.constFind(sql);
    if (it != m_testi.constEnd())
        return *it;
    // statements built with values in their text would fill it without end
    if (m_testi.size() >= 512)
        m_testi.clear();
    TTesto t;
    QString out;
    int parametri = 0;
    bool fine = false;
    bool significativo = false;
    bool adatto = true;
    for (const TTokenSQL& x : TokenizzaSQL(sql)) {
        // A closing semicolon is kept and does no harm; only something significant after it makes
        // the text a script.
        if (x.simbolo(";")) {
            fine = true;
            out += x.testo;
            continue;
        }
        if (x.significativo()) {
            // a script of several statements goes as the Qt driver sends it
            if (fine)
                adatto = false;
            significativo = true;
        }
        if (x.tipo == TTokenSQL::Parametro)
            out += QLatin1Char('$') + QString::number(++parametri);
        else
            out += x.testo;
    }
    if (adatto && significativo) {
        t.sql = out.toUtf8();
        t.parametri = parametri;
    }
    // A text that does not suit is stored as well, with the defaults of TTesto, so that it is not
    // taken apart again at the next call.
    return *m_testi.insert(sql, t);
}

// The gate to the other methods: it refuses a connection still busy with a command, and a
// statement whose parameters do not match the number of values. It also ties the object to the
// connection, which rilascia checks before it sends anything.
bool TLetturaPostgres::Adatta(pg_conn* conn, const QString& sql, int valori)
{
    // a connection cut off is read here too: its error is told as one
    if (!conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE || PQisBusy(conn))
        return false;
    // Prepared names live in the session that made them, so those of another connection are
    // dropped without a word to the server.
    if (conn != m_conn) {
        Chiusa();
        m_conn = conn;
    }
    return testo(sql).parametri == valori;
}

// Returns in nome a statement ready to run, the remembered one unless its Rifai asks for a new
// one. In that case the old name is queued for release and its usage record passes to the new
// statement, so the count does not start over.
bool TLetturaPostgres::prepara(pg_conn* conn, const QString& sql, const TTesto& t, QByteArray& nome, QSqlError& errore)
{
    TUsiPreparata usi;
    if (auto it = m_preparate.find(sql); it != m_preparate.end()) {
        if (!it->usi.Rifai()) {
            nome = it->nome;
            return true;
        }
        usi = it->usi;
        m_daRilasciare.push_back(it->nome);
        m_preparate.erase(it);
    }
    // At 128 statements all are given up together, which bounds what the server has to keep for
    // this session.
    if (m_preparate.size() >= 128)
        Dimentica(conn);
    rilascia(conn);
    // The counter only goes up, so a new name cannot clash with an old one still waiting in
    // m_daRilasciare.
    nome = QByteArrayLiteral("dz_lettura_") + QByteArray::number(++m_contatore);
    // No parameter types are given: the server infers them from the statement, which is why the
    // values can travel as plain texts.
    TRisultato r{PQprepare(conn, nome.constData(), t.sql.constData(), t.parametri, nullptr)};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
        errore = erroreQt(conn, r.r, "Unable to prepare statement");
        return false;
    }
    m_preparate.insert(sql, {nome, usi});
    return true;
}

// The names move to the waiting list before the table is cleared. If they cannot be released now,
// the statements are forgotten here but still queued for the server.
void TLetturaPostgres::Dimentica(pg_conn* conn)
{
    for (const TPreparata& p : std::as_const(m_preparate))
        m_daRilasciare.push_back(p.nome);
    m_preparate.clear();
    rilascia(conn);
}

void TLetturaPostgres::rilascia(pg_conn* conn)
{
    if (m_daRilasciare.isEmpty() || !conn || conn != m_conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        return;
    // one trip for all; in a failed transaction they wait for the next chance
    QByteArray sql;
    for (const QByteArray& nome : std::as_const(m_daRilasciare))
        sql += QByteArrayLiteral("deallocate ") + nome + ';';
    TRisultato r{PQexec(conn, sql.constData())};
    // The list is emptied only when the server has accepted the command; otherwise the same names
    // are sent again at the next call.
    if (PQresultStatus(r.r) == PGRES_COMMAND_OK)
        m_daRilasciare.clear();
}

// To be called when the session is gone: the server drops prepared statements with it, so nothing
// is sent. The rewritten texts in m_testi stay, since they do not depend on a connection.
void TLetturaPostgres::Chiusa()
{
    m_conn = nullptr;
    m_preparate.clear();
    m_daRilasciare.clear();
}

// Sends without waiting. After true the results are on their way and the caller has to read them
// to the end, as Leggi and Ricevi do; after false errore tells why.
bool TLetturaPostgres::invia(pg_conn* conn, const QString& sql, const QVariantList& valori, QSqlError& errore)
{
    const TTesto t = testo(sql);
    const int n = int(valori.size());
    // The pointers passed to libpq lead into these arrays, so the vector gets its full size at the
    // start and lives until the send. A pointer left null is a NULL value.
    QVector<QByteArray> testi(n);
    QVector<const char*> puntatori(n, nullptr);
    for (int i = 0; i < n; ++i) {
        if (!testoValore(valori[i], testi[i]))
            continue;
        // a text is sent up to its first NUL: the server would read less than was given
        if (testi[i].contains('\0') && valori[i].typeId() != QMetaType::QByteArray) {
            errore = QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                               QStringLiteral("ERROR:  invalid byte sequence for encoding \"UTF8\": 0x00\n(22021)"),
                               QSqlError::StatementError, QStringLiteral("22021"));
            return false;
        }
        puntatori[i] = testi[i].constData();
    }
    int inviata;
    // Without values the statement goes in one trip and nothing is prepared. With values it is
    // prepared under its name, so repeating it with others spares the server the parsing.
    if (n == 0) {
        inviata = PQsendQueryParams(conn, t.sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    } else {
        QByteArray nome;
        if (!prepara(conn, sql, t, nome, errore))
            return false;
        // No lengths are passed since each value is a text ended by a NUL, and the final 0 asks
        // for results as text, the form the cell readers expect.
        inviata = PQsendQueryPrepared(conn, nome.constData(), n, puntatori.constData(), nullptr, nullptr, 0);
    }
    if (!inviata) {
        errore = erroreQt(conn, nullptr, "Unable to create query");
        return false;
    }
    return true;
}

bool TLetturaPostgres::Leggi(pg_conn* conn, const QString& sql, const QVariantList& valori,
                             const QHash<qint64, TFieldDef>& tipiNoti, TRaccoltaRighe& out, bool compatte,
                             int& righe, QSqlError& errore)
{
    righe = 0;
    if (!invia(conn, sql, valori, errore))
        return false;
    TScarico scarico{conn};
    // This has to come right after the send, before the first PQgetResult. Each row then arrives
    // as a result of its own instead of the whole set being held in memory.
    PQsetSingleRowMode(conn);

    TRigaVarianti varianti;
    TCostruttoreRiga costruttore;
    std::optional<TRigaCompatta> compatta;
    QVector<TColonna> colonne;
    bool descritta = false;
    bool fallita = false;
    while (PGresult* pr = PQgetResult(conn)) {
        TRisultato r{pr};
        const ExecStatusType stato = PQresultStatus(pr);
        // After an error the loop goes on only to fetch and free what is left.
        if (fallita)
            continue;
        if (stato == PGRES_SINGLE_TUPLE || stato == PGRES_TUPLES_OK) {
            // The columns are described from the first result. A query with no rows still ends
            // with an empty PGRES_TUPLES_OK, so out has its fields in that case too.
            if (!descritta) {
                descritta = true;
                const int nc = PQnfields(pr);
                out.Campi.clear();
                out.Campi.reserve(nc);
                out.SoloTesto.clear();
                out.SoloTesto.reserve(nc);
                colonne.resize(nc);
                for (int i = 0; i < nc; ++i) {
                    const Oid tipo = PQftype(pr, i);
                    int lunghezza, precisione;
                    lunghezzaPrecisione(pr, i, tipo, lunghezza, precisione);
                    TColonna& c = colonne[i];
                    c.qt = tipoQt(tipo);
                    TFieldDef d = CampoPostgres(QString::fromUtf8(PQfname(pr, i)), tipo, lunghezza, precisione,
                                                c.qt == TTipoQt::Testo, PQftable(pr, i), PQftablecol(pr, i));
                    if (d.DataType == ftUnknown && d.OrigineMotore) {
                        const auto k = tipiNoti.constFind(d.OrigineMotore);
                        // A kind the caller has already learned from the catalogue is used from
                        // the first row; otherwise the field stays unknown and SoloTesto marks its
                        // cells as plain text.
                        if (k != tipiNoti.constEnd() && k->DataType != ftUnknown) {
                            d.DataType = k->DataType;
                            d.Size = k->Size;
                            d.Precision = k->Precision;
                        } else if (tipo == 27) {
                            // a row id is a text of the longest one read
                            d.DataType = ftString;
                            c.identificatore = true;
                        }
                    }
                    c.conv = conversione(c.qt, d.DataType);
                    // an unknown kind keeps the text as it came
                    out.SoloTesto.push_back(d.DataType == ftUnknown && c.conv == TConversione::Testo);
                    out.Campi.push_back(d);
                }
                // The collector is asked about the row id only now, since the fields have just
                // been filled. The row writer is made once and reused for all rows.
                if (compatte)
                    compatta.emplace(costruttore, nc > 0 && out.RowIdInTesta());
            }
            if (stato == PGRES_SINGLE_TUPLE) {
                if (compatta)
                    aggiungiRiga(*compatta, pr, colonne, out.Campi, out);
                else
                    aggiungiRiga(varianti, pr, colonne, out.Campi, out);
                ++righe;
            }
        } else if (stato == PGRES_COMMAND_OK) {
            // A command that returns no rows reports how many it touched; one without a count
            // gives an empty text, which reads as 0.
            righe = QByteArray(PQcmdTuples(pr)).toInt();
        } else if (stato != PGRES_EMPTY_QUERY) {
            errore = erroreQt(conn, pr, "Unable to create query");
            fallita = true;
        }
    }
    // Rows that came before the error have already been passed to the collector, so on false the
    // caller must not take its content as complete.
    if (fallita)
        return false;
    // The length of a row id is known only after the last row. With no rows it is 1, so that the
    // ftString keeps a length.
    for (int i = 0; i < colonne.size(); ++i)
        if (colonne[i].identificatore)
            out.Campi[i].Size = qMax(1, colonne[i].lunghezzaMassima);
    return true;
}

// Sends a statement and waits for its outcome. Both outputs are reset first, so they hold no old
// values if the send fails.
bool TLetturaPostgres::Scrivi(pg_conn* conn, const QString& sql, const QVariantList& valori, QVector<QVariant>& riga,
                              bool& trovata, int& righe, QSqlError& errore)
{
    righe = 0;
    trovata = false;
    if (!invia(conn, sql, valori, errore))
        return false;
    return Ricevi(conn, riga, trovata, righe, errore);
}

// The first half of Scrivi, for a caller with other work to do while the server runs the
// statement. Ricevi has to follow on the same connection before anything else is sent there.
bool TLetturaPostgres::Invia(pg_conn* conn, const QString& sql, const QVariantList& valori, QSqlError& errore)
{
    return invia(conn, sql, valori, errore);
}

// Reads the outcome of a statement already sent and keeps its first row, for example that of a
// RETURNING clause. The caller sets the size of riga to the number of values it wants: extra
// columns are ignored, and places beyond the last column become invalid variants. With no row
// returned, riga is left as it was and trovata is false.
bool TLetturaPostgres::Ricevi(pg_conn* conn, QVector<QVariant>& riga, bool& trovata, int& righe, QSqlError& errore)
{
    righe = 0;
    trovata = false;
    TScarico scarico{conn};
    bool fallita = false;
    while (PGresult* pr = PQgetResult(conn)) {
        TRisultato r{pr};
        const ExecStatusType stato = PQresultStatus(pr);
        if (fallita)
            continue;
        if (stato == PGRES_TUPLES_OK || stato == PGRES_COMMAND_OK) {
            righe = QByteArray(PQcmdTuples(pr)).toInt();
            if (stato != PGRES_TUPLES_OK || PQntuples(pr) == 0)
                continue;
            trovata = true;
            for (int i = 0; i < riga.size(); ++i) {
                if (i >= PQnfields(pr)) {
                    riga[i] = QVariant();
                    continue;
                }
                const TTipoQt qt = tipoQt(PQftype(pr, i));
                // a NULL is the driver's null of the column's kind
                riga[i] = PQgetisnull(pr, 0, i) ? QVariant(QMetaType(idQt(qt)))
                                                : valoreQt(qt, PQgetvalue(pr, 0, i), PQgetlength(pr, 0, i));
            }
        } else if (stato != PGRES_EMPTY_QUERY) {
            errore = erroreQt(conn, pr, "Unable to create query");
            fallita = true;
        }
    }
    // A row may have been read before a later result failed; it must not count as found.
    if (fallita)
        trovata = false;
    return !fallita;
}

namespace {

// One byte of a value into COPY's text form at p, the separators and the backslash
// escaped: where the next one goes.
char* byteCopia(char c, char* p)
{
    // Works on UTF-8 bytes as well: those of a character outside ASCII are all 0x80 or above, so
    // none is mistaken for a separator. The caller must leave room for two bytes.
    switch (c) {
    case '\\': *p++ = '\\'; *p++ = '\\'; break;
    case '\t': *p++ = '\\'; *p++ = 't'; break;
    case '\n': *p++ = '\\'; *p++ = 'n'; break;
    case '\r': *p++ = '\\'; *p++ = 'r'; break;
    default: *p++ = c; break;
    }
    return p;
}

// A value into COPY's text form (NULL is \N): each byte at most two once escaped.
void testoCopia(const QByteArray& t, QByteArray& out)
{
    const qsizetype inizio = out.size();
    // Room is made for the worst case, each byte escaped, and the excess is cut off after the
    // writing. A byte value such as \x0aff gets its backslash doubled, so that COPY gives the type
    // back its own text.
    out.resize(inizio + 2 * t.size());
    char* p = out.data() + inizio;
    for (const char c : t)
        p = byteCopia(c, p);
    out.resize(p - out.constData());
}

// The usual values straight into COPY's text form, without a text made of each first:
// a whole number, a text in ASCII without a NUL. False, with nothing added, for any
// other value, which takes the long way.
bool copiaSemplice(const QVariant& v, QByteArray& out)
{
    if (v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: {
        // The longest 64-bit number, with its sign, takes 20 characters.
        char cifre[24];
        const auto fine = std::to_chars(cifre, cifre + sizeof cifre, v.toLongLong()).ptr;
        out.append(cifre, fine - cifre);
        return true;
    }
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        // Below 0x80 a character is one UTF-8 byte, so the cast to char is exact. A NUL is turned
        // down so that the long way can report it. An empty text passes and adds nothing, which
        // COPY reads as empty and not as NULL.
        if (!std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() != 0 && c.unicode() < 0x80; }))
            return false;
        const qsizetype inizio = out.size();
        out.resize(inizio + 2 * s.size());
        char* p = out.data() + inizio;
        for (const QChar c : s)
            p = byteCopia(char(c.unicode()), p);
        out.resize(p - out.constData());
        return true;
    }
    default: return false;
    }
}

} // namespace

// Loads all the rows with one COPY or none of them: any failure ends the command with an error.
// The values of each row must be in the order of the columns of istruzione. The caller passes
// errore without an error in it, since one already set would make the result false.
bool CopiaPostgres(pg_conn* conn, const QByteArray& istruzione, const std::vector<QVariantList>& righe, int& scritte,
                   QSqlError& errore)
{
    scritte = 0;
    // the server answers COPY once the last row is in: rows go in pieces of this size
    constexpr qsizetype PEZZO = qsizetype(1) << 18;
    if (!PQsendQuery(conn, istruzione.constData())) {
        errore = erroreQt(conn, nullptr, "Unable to create query");
        return false;
    }
    TScarico scarico{conn};
    {
        // Data may be sent only once the server has answered that it is ready for it. The scope
        // frees this answer before the rows start.
        TRisultato r{PQgetResult(conn)};
        if (PQresultStatus(r.r) != PGRES_COPY_IN) {
            errore = erroreQt(conn, r.r, "Unable to create query");
            return false;
        }
    }
    QByteArray pezzo;
    // The spare room is for the row that crosses the limit, as a piece is sent only after a whole
    // row.
    pezzo.reserve(PEZZO + 4096);
    QByteArray testo;
    const char* rinuncia = nullptr;
    // Sends what has gathered and empties the buffer while keeping its memory. On failure the
    // buffer is left full, and the row loop stops.
    auto invia = [&]() {
        if (!pezzo.isEmpty() && PQputCopyData(conn, pezzo.constData(), int(pezzo.size())) != 1)
            return false;
        pezzo.resize(0);
        return true;
    };
    for (const QVariantList& riga : righe) {
        for (qsizetype i = 0; i < riga.size(); ++i) {
            if (i > 0)
                pezzo += '\t';
            const QVariant v = TUniConnection::ValorePerMotore(riga[i], TMotoreDB::PostgreSQL);
            if (copiaSemplice(v, pezzo))
                continue;
            // the Qt driver binds a null byte array as NULL, as an insert of the row would
            const bool nullo = v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull();
            if (nullo || !testoValore(v, testo)) {
                pezzo += "\\N";
                continue;
            }
            // as a bound text: the server would read it only up to its first NUL
            if (testo.contains('\0') && v.typeId() != QMetaType::QByteArray) {
                // This leaves the loop over the values; the test after it leaves the one over the
                // rows, before the broken row gets its line end.
                rinuncia = "NUL";
                break;
            }
            testoCopia(testo, pezzo);
        }
        if (rinuncia)
            break;
        pezzo += '\n';
        if (pezzo.size() >= PEZZO && !invia())
            break;
    }
    // Sends the last, partly filled piece. When it or a value failed, PQputCopyEnd is given a
    // message instead of null, which makes the server abandon the COPY, so the pieces already sent
    // are not kept.
    const bool inviate = !rinuncia && invia();
    if (PQputCopyEnd(conn, inviate ? nullptr : "righe non inviate") != 1) {
        errore = erroreQt(conn, nullptr, "Unable to create query");
        return false;
    }
    bool riuscita = false;
    // Only the final answer tells whether the rows were stored, and how many. If several errors
    // arrive, the first one is kept.
    while (PGresult* pr = PQgetResult(conn)) {
        TRisultato r{pr};
        if (PQresultStatus(pr) == PGRES_COMMAND_OK) {
            scritte = QByteArray(PQcmdTuples(pr)).toInt();
            riuscita = true;
        } else if (!errore.isValid()) {
            errore = erroreQt(conn, pr, "Unable to create query");
        }
    }
    // The server's answer only says that the COPY was given up, so it is replaced by the real
    // cause, worded as invia words it for a bound value.
    if (rinuncia) {
        errore = QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                           QStringLiteral("ERROR:  invalid byte sequence for encoding \"UTF8\": 0x00\n(22021)"),
                           QSqlError::StatementError, QStringLiteral("22021"));
        return false;
    }
    // No success and no error result either, as when the connection is lost: the connection's own
    // message is used, so that false does not come back without a reason.
    if (!riuscita && !errore.isValid())
        errore = erroreQt(conn, nullptr, "Unable to create query");
    return riuscita && !errore.isValid();
}
