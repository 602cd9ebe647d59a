/*
 * Produces one set of telematic records in three ways and finds the first byte where two files
 * differ. ConScrittore hands the records to TCreaTelematico in order of arrival, Grezzi computes
 * the sorted order beforehand and writes straight through, and InMemoria collects them all and
 * sorts an index. Codice and Modulo derive a record's declarant and module from its number alone,
 * which is what lets the three agree. RegistraIntermediario must come before ConScrittore, whose
 * header is read from that row.
 */
#include "telematico770/RecordConfronto.h"

#include "database/engine/LibDBApi.h"
#include "product770/CodiciFiscali770.h"
#include "telematic/CreaTelematico.h"

#include <QFile>
#include <algorithm>
#include <utility>
#include <vector>

namespace record770 {

namespace {

constexpr int kDichiaranti = 1000;
constexpr qsizetype L = LUNGHEZZA_RECORD_TELEMATICO;

// The declarant of record i: a company's partita IVA with its check digit, as the writer
// refuses a code the agency would refuse.
QString Codice(int i)
{
    return codici770::PartitaIva(i % kDichiaranti);
}

// Record 2500 belongs to declarant 500 as module 3; records 0 to 999 are all module 1.
int Modulo(int i)
{
    return i / kDichiaranti + 1;
}

// Offsets count from 0, so the closing bytes sit at positions 1898 to 1900.
QByteArray Vuoto(char tipo)
{
    QByteArray r(L, ' ');
    r[0] = tipo;
    r[1897] = 'A';
    r[1898] = '\r';
    r[1899] = '\n';
    return r;
}

QByteArray Testa(const TValori& v)
{
    // Each value is cut or padded to its field's exact width; a longer one would make replace()
    // lengthen the record and shift all that follows.
    QByteArray r = Vuoto('A');
    r.replace(15, 5, v.Sigla.toLatin1().leftJustified(5, ' ', true));
    r.replace(20, 2, v.TipoUtente.toLatin1().rightJustified(2, '0', true));
    r.replace(22, 16, v.Intermediario.toLatin1().leftJustified(16, ' ', true));
    r.replace(521, 8, "00000000");
    return r;
}

// Record i with its module number in both places, into r (a record D already).
void RecordD(QByteArray& r, int i)
{
    // Nothing is truncated here: module 1000 would put four digits in the three-digit field and
    // lengthen the record, hence MASSIMO_RECORD.
    r.replace(1, 16, Codice(i).toLatin1().leftJustified(16, ' '));
    r.replace(17, 8, QByteArray::number(Modulo(i)).rightJustified(8, '0'));
    r.replace(25, 3, QByteArray::number(Modulo(i)).rightJustified(3, '0'));
}

} // namespace

bool RegistraIntermediario(const TValori& v)
{
    return EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) "
                                                   "values (?, ?, ?, ?)"),
                                    {v.Intermediario, QStringLiteral("BIANCHI"), QStringLiteral("GIOVANNI"),
                                     v.TipoUtente}));
}

bool ConScrittore(const QString& file, const TValori& v)
{
    TCreaTelematico w(file, QString(), true, TELEMATICO);
    if (!w.ScrivoRecordA(v.Sigla, LIGHT))
        return false;
    // Declarants change at every record, so the file's order is left entirely to the writer.
    // Positions here count from 1, unlike the offsets in RecordD.
    for (int i = 0; i < v.Record; ++i) {
        w.PulisciBuffer();
        w.ScrivoBufferA(1, 1, QStringLiteral("D"));
        w.ScrivoBufferA(2, 16, Codice(i));
        w.ScrivoBufferN(18, 8, QString::number(Modulo(i)));
        w.ScrivoRecordHd();
    }
    return w.Dealloca(true);
}

bool Grezzi(const QString& file, const TValori& v)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // the declarants in the file's order; each one's modules follow one another
    std::vector<std::pair<QString, int>> ordine;
    // With fewer than 1,000 records only the declarants that have one are listed.
    for (int d = 0; d < std::min(v.Record, kDichiaranti); ++d)
        ordine.emplace_back(Codice(d).toLower(), d);
    std::sort(ordine.begin(), ordine.end());
    bool scritto = f.write(Testa(v)) == L;
    QByteArray r = Vuoto('D');
    for (const auto& [codice, d] : ordine)
        for (int i = d; i < v.Record && scritto; i += kDichiaranti) {
            // One buffer serves all records, because RecordD overwrites every field that varies.
            RecordD(r, i);
            scritto = f.write(r) == L;
        }
    return scritto && f.write(Vuoto('Z')) == L && f.flush();
}

bool InMemoria(const QString& file, const TValori& v)
{
    struct TChiave {
        QString codice; // folded
        int modulo;
        // An offset into lavoro, so sorting moves small keys and not 1900-byte records.
        qsizetype posizione;
    };
    QByteArray lavoro;
    lavoro.reserve(qsizetype(v.Record) * L);
    std::vector<TChiave> chiavi;
    chiavi.reserve(size_t(v.Record));
    QByteArray r = Vuoto('D');
    for (int i = 0; i < v.Record; ++i) {
        RecordD(r, i);
        chiavi.push_back({Codice(i).toLower(), Modulo(i), lavoro.size()});
        lavoro += r;
    }
    // The type is not compared, since all are D. The position settles ties, as std::sort does not
    // keep the order of equal elements.
    std::sort(chiavi.begin(), chiavi.end(), [](const TChiave& a, const TChiave& b) {
        if (a.codice != b.codice)
            return a.codice < b.codice;
        if (a.modulo != b.modulo)
            return a.modulo < b.modulo;
        return a.posizione < b.posizione;
    });
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    constexpr qsizetype kBlocco = qsizetype(1) << 20;
    QByteArray uscita;
    // Room for one record past the limit: a block is written as soon as it reaches 1 MiB, so it
    // never exceeds it by a whole record.
    uscita.reserve(kBlocco + L);
    uscita += Testa(v);
    bool scritto = true;
    for (const TChiave& k : chiavi) {
        uscita.append(lavoro.constData() + k.posizione, L);
        if (uscita.size() >= kBlocco) {
            scritto = scritto && f.write(uscita) == uscita.size();
            uscita.resize(0);
        }
    }
    uscita += Vuoto('Z');
    scritto = scritto && f.write(uscita) == uscita.size();
    return scritto && f.flush();
}

QString Differenza(const QString& primo, const QString& secondo)
{
    QFile a(primo), b(secondo);
    if (!a.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 non aperto").arg(primo);
    if (!b.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 non aperto").arg(secondo);
    constexpr qint64 kBlocco = qint64(L) * 1024;
    qint64 inizio = 0;
    while (true) {
        const QByteArray x = a.read(kBlocco), y = b.read(kBlocco);
        const qsizetype comuni = std::min(x.size(), y.size());
        const auto diversi = std::mismatch(x.constBegin(), x.constBegin() + comuni, y.constBegin());
        if (diversi.first != x.constBegin() + comuni) {
            // Byte 3826 of the file gives 3826 / 1900 + 1 = record 3 and 3826 % 1900 + 1 =
            // position 27.
            const qint64 p = inizio + (diversi.first - x.constBegin());
            const qsizetype r = qsizetype(p / L) * L - inizio; // the record's start in the block, if it is there
            const char tipo = r >= 0 ? x.at(r) : '?';
            return QStringLiteral("record %1 (%2), posizione %3: \"%4\" contro \"%5\"")
                .arg(p / L + 1)
                .arg(QLatin1Char(tipo))
                .arg(p % L + 1)
                .arg(QString::fromLatin1(x.mid(diversi.first - x.constBegin(), 8)),
                     QString::fromLatin1(y.mid(diversi.second - y.constBegin(), 8)));
        }
        if (x.size() != y.size())
            return QStringLiteral("lunghezze diverse: %1 e %2 byte").arg(a.size()).arg(b.size());
        // The sizes are equal here, so an empty block means both files ended together.
        if (x.isEmpty())
            return QString();
        inizio += x.size();
    }
}

} // namespace record770
