/*
 * Builds a fixed-width text page in memory and appends it to a file, and does simple arithmetic on
 * dates held as text. The page is a single shared object: InizializzaCollection must come before
 * writing, since without a page texts are silently dropped. Rows are created as they are written
 * to and turned into bytes only on output. The date helpers work apart from the page, splitting
 * the text into numbers, stepping back and composing it again.
 */
#include "telematic/PaginaTestoDate.h"

#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QStringList>
#include <memory>

namespace {

struct TPaginaTesto {
    // Used to fill rows with blanks, not as a limit: a text that runs past it makes its row
    // longer.
    int Larghezza = 0;
    QStringList Righe;
};
// Null before InizializzaCollection and after LiberaCollection; the functions that read or write
// the page test for that.
std::unique_ptr<TPaginaTesto> Pagina;

// Indexed by month minus 1. February is 28 here, and SottraiGiorniData raises it to 29 where
// needed.
const int LunghezzaMese[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

void InizializzaCollection(int Width)
{
    Pagina = std::make_unique<TPaginaTesto>();
    Pagina->Larghezza = qMax(0, Width);
}

void LiberaCollection()
{
    Pagina.reset();
}

void ScriviCollection(int Row, int Column, int Length, const QString& Text)
{
    if (!Pagina || Row < 1 || Column < 1)
        return;
    // Rows skipped on the way are added empty: writing first to row 5 creates five rows, four of
    // them empty until written or output as blanks.
    while (Pagina->Righe.size() < Row)
        Pagina->Righe.append(QString());
    QString testo = Text;
    if (testo.size() > Length)
        testo.truncate(qMax(0, Length));
    QString riga = Pagina->Righe[Row - 1];
    if (riga.isEmpty())
        riga = QString(Pagina->Larghezza, QLatin1Char(' '));
    // a column past the end of the line still lands where it was asked for
    if (riga.size() < Column - 1)
        riga += QString(Column - 1 - riga.size(), QLatin1Char(' '));
    // With width 10, "AB" at column 3 keeps 2 blanks, puts the text and keeps the 6 from index 4,
    // so the length stays 10. "ABCD" at column 9 makes it 12.
    riga = riga.left(Column - 1) + testo + riga.mid(Column - 1 + testo.size());
    Pagina->Righe[Row - 1] = riga;
}

QString RigaCollection(int Row)
{
    if (!Pagina || Row < 1 || Row > Pagina->Righe.size())
        return QString();
    return Pagina->Righe[Row - 1];
}

bool ScaricaCollection(int Rows, const QString& FileName)
{
    try {
        const int larghezza = Pagina ? Pagina->Larghezza : 0;
        QByteArray dati;
        // The bytes are all prepared before the file is opened, so an encoding error leaves it
        // untouched. Rows beyond the page are written as blank lines.
        for (int i = 1; i <= Rows; ++i) {
            QString riga = RigaCollection(i);
            if (riga.isEmpty())
                riga = QString(larghezza, QLatin1Char(' '));
            dati += Cp1252::encode(riga);
            dati += "\r\n";
        }
        QFile f(FileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            throw Exception(QStringLiteral("Impossibile aprire il file: ") + FileName + QStringLiteral(" (")
                              + f.errorString() + QLatin1Char(')'));
        // QFile buffers its output; flushing here lets a late write error be reported instead of
        // passing unnoticed at close.
        if (f.write(dati) != dati.size() || !f.flush())
            throw Exception(QStringLiteral("Errore di scrittura nel file: ") + FileName + QStringLiteral(" (")
                              + f.errorString() + QLatin1Char(')'));
        f.close();
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ScaricaCollection"),
                              {QStringLiteral("Nome file: ") + FileName, QStringLiteral("Righe: ") + IntToStr(Rows)});
        return false;
    }
}

void SeparaData(const QString& Date, int& Day, int& Month, int& Year)
{
    int parti[3] = {0, 0, 0};
    qsizetype pos = 0;
    for (int& parte : parti) {
        while (pos < Date.size() && Date[pos].isDigit() && Date[pos].unicode() < 128) {
            // Below this bound one more digit gives at most 999999999, which fits an int. Further
            // digits are skipped but still consumed, so the next group starts in the right place.
            if (parte < 100000000)
                parte = parte * 10 + (Date[pos].unicode() - '0');
            ++pos;
        }
        // May step past the end of the text; the loop condition then leaves the remaining parts at
        // 0.
        ++pos; // the separator
    }
    Day = parti[0];
    Month = parti[1];
    Year = parti[2];
}

void ComponiData(int Day, int Month, int Year, QString& Date)
{
    auto due = [](int n) {
        const QString t = IntToStr(n);
        return t.size() == 1 ? QStringLiteral("0") + t : t;
    };
    Date = due(Day) + QLatin1Char('/') + due(Month) + QLatin1Char('/') + due(Year);
}

int SottraiGiorniData(QString& Date, int Days)
{
    if (Days <= 0)
        return 0;
    int giorno = 0, mese = 0, anno = 0;
    SeparaData(Date, giorno, mese, anno);
    if (mese < 1 || mese > 12)
        return 0;
    // Goes one day at a time. From "01/03/2024" the day drops to 0, the month becomes 2 and the
    // day 29; from "01/01/2025" the result is "31/12/2024". The year is lowered before the
    // February test, which depends on it.
    for (int i = 0; i < Days; ++i) {
        --giorno;
        if (giorno <= 0) {
            --mese;
            if (mese <= 0) {
                mese = 12;
                --anno;
            }
            giorno = LunghezzaMese[mese - 1];
            if (mese == 2 && anno % 4 == 0 && anno != 0)
                giorno = 29;
        }
    }
    ComponiData(giorno, mese, anno, Date);
    return Days;
}

bool DataMaggiore(const QString& Date1, const QString& Date2)
{
    if (Date1.isEmpty() || Date2.isEmpty())
        return false;
    // Rearranged as year, month, day, the texts compare in date order: "05/03/2025" becomes
    // "20250305". The positions are fixed, so day and month need two digits each, as ComponiData
    // writes them.
    auto aaaammgg = [](const QString& d) { return d.mid(6, 4) + d.mid(3, 2) + d.mid(0, 2); };
    return aaaammgg(Date1) > aaaammgg(Date2);
}
