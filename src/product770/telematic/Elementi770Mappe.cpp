// The element maps of the 770 sections, made from the sections' table definitions: one
// line per form cell the table stores, code (section, row, column), column number and
// format. Cells the writers fill themselves (registry codici fiscali, periods split in
// month and year, the extinct subject of tables 64 and 65) are left out of the maps.

#include "product770/telematic/Elementi770.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// Gives the column names, in the lower case LeggiColonne turns them to, that
// GeneraMappaElementi770 must skip for a section. A section with no branch here, such as SP or SX,
// gets an empty set and keeps every cell that fits the code pattern.
QSet<QString> CelleDeiScrittori(const QString& sezione)
{
    QSet<QString> s;
    auto righe = [&](const char* prefisso, int da, int a, int colonna) {
        // Both ends of the range count: righe("sf", 4, 8, 21) adds sf004021 to sf008021, five
        // names.
        for (int r = da; r <= a; ++r)
            s << QStringLiteral("%1%2%3").arg(QLatin1String(prefisso)).arg(r, 3, 10, QLatin1Char('0')).arg(colonna, 3, 10, QLatin1Char('0'));
    };
    if (sezione == QLatin1String("SF")) {
        s << QStringLiteral("sf003003");
        righe("sf", 4, 8, 1);
        righe("sf", 4, 8, 21);
    } else if (sezione == QLatin1String("SG")) {
        righe("sg", 2, 10, 1);
    } else if (sezione == QLatin1String("SH")) {
        s << QStringLiteral("sh002003");
    } else if (sezione == QLatin1String("SI")) {
        s << QStringLiteral("si002003");
    } else if (sezione == QLatin1String("SK")) {
        s << QStringLiteral("sk004003");
        righe("sk", 5, 7, 1);
        righe("sk", 5, 7, 13);
    } else if (sezione == QLatin1String("SL")) {
        s << QStringLiteral("sl003003");
        righe("sl", 4, 12, 1);
    } else if (sezione == QLatin1String("SM")) {
        s << QStringLiteral("sm002003");
    } else if (sezione == QLatin1String("SO")) {
        righe("so", 3, 6, 1);
        righe("so", 3, 6, 22);
    } else if (sezione == QLatin1String("SQ")) {
        s << QStringLiteral("sq002003");
    } else if (sezione == QLatin1String("ST3")) {
        s << QStringLiteral("stxxx000") << QStringLiteral("st026003");
    } else if (sezione == QLatin1String("ST2")) {
        s << QStringLiteral("stxxx000") << QStringLiteral("st038003");
    }
    return s;
}

// A column of a table definition as far as the maps need it; Posizione stays 0 until a positive
// number is read, and LeggiColonne drops a column left at 0.
struct TColonnaRes {
    int Posizione = 0;
    QString Nome, Tipo, TipoInput;
};

// Reads the definition text line by line: a [name] line opens a column and the key=value lines
// after it fill it. A column goes into the list only when the next header or the end of the text
// closes it, since its keys may come in any order.
QList<TColonnaRes> LeggiColonne(const QString& testo)
{
    QList<TColonnaRes> colonne;
    TColonnaRes corrente;
    bool inColonna = false;
    auto chiudi = [&] {
        if (inColonna && corrente.Posizione > 0)
            colonne << corrente;
    };
    for (QString riga : testo.split(QLatin1Char('\n'))) {
        // Trimming also takes the carriage return left by splitting on the line feed, without
        // which the test for the closing bracket would fail.
        riga = riga.trimmed();
        if (riga.startsWith(QLatin1Char('[')) && riga.endsWith(QLatin1Char(']'))) {
            chiudi();
            corrente = TColonnaRes{};
            corrente.Nome = riga.mid(1, riga.size() - 2).toLower();
            // The [globale] header closes the column before it like any other, but its own keys
            // are passed over.
            inColonna = corrente.Nome != QLatin1String("globale");
            continue;
        }
        const qsizetype uguale = riga.indexOf(QLatin1Char('='));
        if (!inColonna || uguale < 0)
            continue;
        // The split is at the first equals sign, so a value may hold further ones. Keys are
        // compared with their case, unlike the column names, which are lowered.
        const QString chiave = riga.left(uguale).trimmed();
        const QString valore = riga.mid(uguale + 1).trimmed();
        if (chiave == QLatin1String("Posizione"))
            corrente.Posizione = valore.toInt();
        else if (chiave == QLatin1String("TipoCampo"))
            corrente.Tipo = valore;
        else if (chiave == QLatin1String("TipoInput"))
            corrente.TipoInput = valore;
    }
    // The last column has no header after it to close it.
    chiudi();
    return colonne;
}

// Tipo decides first; TipoInput is looked at only when Tipo is none of the five codes above it, so
// a column with Tipo "N" and TipoInput "12" is "VP", not "CB".
QString FormatoElemento(const TColonnaRes& c)
{
    if (c.Tipo == QLatin1String("N"))
        return QStringLiteral("VP");
    if (c.Tipo == QLatin1String("S"))
        return QStringLiteral("NU");
    if (c.Tipo == QLatin1String("$"))
        return QStringLiteral("$");
    if (c.Tipo == QLatin1String("E"))
        return QStringLiteral("PC");
    if (c.Tipo == QLatin1String("D"))
        return QStringLiteral("D");
    if (c.TipoInput == QLatin1String("12"))
        return QStringLiteral("CB");
    return QStringLiteral("AN");
}

} // namespace

// Section, table name and definition file name of each map, built at the first call and kept. The
// table names of SF and SG begin in lower case and the others in upper case, while the file names
// are all lower case: SY gives QRT-2025-SY and qrt-2025-sy.res.
const QList<TMappaSezione770>& MappeSezioni770()
{
    static const QList<TMappaSezione770> mappe = [] {
        QList<TMappaSezione770> l;
        for (const char* s : {"SF", "SG"})
            l << TMappaSezione770{QString::fromLatin1(s), QStringLiteral("qrt-2025-") + QString::fromLatin1(s),
                                  QStringLiteral("qrt-2025-") + QString::fromLatin1(s).toLower() + QStringLiteral(".res")};
        for (const char* s : {"SH", "SI", "SK", "SL", "SM", "SO", "SP", "SQ", "SS", "SX", "DI", "SY", "ST3", "ST2"})
            l << TMappaSezione770{QString::fromLatin1(s), QStringLiteral("QRT-2025-") + QString::fromLatin1(s),
                                  QStringLiteral("qrt-2025-") + QString::fromLatin1(s).toLower() + QStringLiteral(".res")};
        return l;
    }();
    return mappe;
}

// Turns one definition into map lines: in section ST3 a column st027002 with Posizione 5 and Tipo
// "N" becomes ST027002|5|VP. The section's first two letters choose the cells, so ST3 and ST2 both
// take the "st" ones.
QString GeneraMappaElementi770(const QString& Sezione, const QString& TestoRes)
{
    static const QRegularExpression cella(QStringLiteral("^([a-z]{2})(\\d{6})$"));
    const QString lettere = Sezione.left(2).toLower();
    const QSet<QString> escluse = CelleDeiScrittori(Sezione);
    QMap<QString, QString> righe; // by code, so that the map lists the form's cells in order
    for (const TColonnaRes& c : LeggiColonne(TestoRes)) {
        if (escluse.contains(c.Nome))
            continue;
        QString codice;
        // These two SY columns have names that the pattern and letters test below would turn away,
        // so their codes are given by hand.
        if (Sezione == QLatin1String("SY") && c.Nome == QLatin1String("au000000"))
            codice = QStringLiteral("SY001001");
        else if (Sezione == QLatin1String("SY") && c.Nome == QLatin1String("eventi"))
            codice = QStringLiteral("SY001002");
        else {
            const QRegularExpressionMatch m = cella.match(c.Nome);
            // Names with a suffix, like the month and year columns ending in a and b, fail the
            // pattern here and need no entry among the excluded cells.
            if (!m.hasMatch() || m.captured(1) != lettere)
                continue;
            codice = c.Nome.toUpper();
        }
        // All codes are two letters and six digits, so the text order of the keys is also row and
        // column order. A code met twice keeps its last line.
        righe.insert(codice, codice + QLatin1Char('|') + QString::number(c.Posizione) + QLatin1Char('|')
                                 + FormatoElemento(c));
    }
    QString testo;
    for (const QString& r : std::as_const(righe))
        testo += r + QStringLiteral("\r\n");
    return testo;
}
