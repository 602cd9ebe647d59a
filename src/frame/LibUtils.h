#pragma once
// The frame's small text routines: dates as "dd/mm/yyyy" and "yyyymmdd", typed dates
// normalised, numbers with thousands dots and a decimal comma, byte counts as sizes,
// character classes and sets, padding, splitting, joining, replacement, variants as
// text, hexadecimal text and the scrambler that keeps stored passwords unreadable.
// Pure functions: no state, no messages. Texts are indexed from 1 where a position
// is returned, as the callers expect. The program's number and date conversions
// themselves (FloatToStr, StrToDate, ...) are in LibFormati.h.

#include "frame/LibFormati.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <bitset>

// ---- dates

// False for empty text; true when the text reads as a date of the program's short
// format ("1/2/2024", "01/02/2024") and that day exists.
bool IsDataValida(const QString& testo);
// The digits of a typed date as "dd/mm/yyyy": 8 digits split 2/2/4; 5 or 6 digits get
// the century before the year ("19" when the two-digit year is above 25, else "20",
// or "200" for a one-digit year); other counts give the digits alone.
QString NormalizzaData(const QString& testo);
// "dd/mm/yyyy" -> "yyyymmdd"; empty stays empty.
QString DataToAAAAMMGG(const QString& data);
// "yyyymmdd" -> "dd/mm/yyyy"; empty (after trimming) stays empty.
QString AAAAMMGGToData(const QString& data);
// Empty text when the text reads (decimal comma) as 0 or does not read at all.
QString SvuotaSeZero(const QString& testo);

// ---- numbers and sizes

// Thousands dots into a number text that uses the decimal comma: "-1234567,5" ->
// "-1.234.567,5"; keeps only digits, "+", "-" and ","; dots for 4 to 12 integer digits.
QString FormattaNumero(const QString& testo);
// "1024 bytes", "1,5 KB", "2,44 MB", "4,19 GB" (units 1024, 1024000, 1024000000).
QString FormattaDimensione(quint32 byte);
// "Si" / "No".
QString BoolToSiNo(bool valore);

// ---- character classes and sets

// A set of character codes 0 to 255; a character above 255 never belongs to it.
class TSetCaratteri {
public:
    TSetCaratteri() = default;
    // Every character of the text ("0123456789+-,").
    TSetCaratteri(const char* caratteri);
    TSetCaratteri(const QString& caratteri);
    // The characters from da to a, both included.
    static TSetCaratteri Intervallo(char16_t da, char16_t a);

    bool Contiene(QChar c) const { return c.unicode() < 256 && m_bits.test(c.unicode()); }
    TSetCaratteri& Aggiungi(QChar c);
    TSetCaratteri operator+(const TSetCaratteri& altro) const;
    TSetCaratteri operator-(const TSetCaratteri& altro) const;
    bool operator==(const TSetCaratteri& altro) const = default;

private:
    std::bitset<256> m_bits;
};

extern const TSetCaratteri SET_CIFRE;   // 0-9
extern const TSetCaratteri SET_LETTERE; // A-Z a-z _
extern const TSetCaratteri SET_IDENTIFICATORE; // A-Z a-z 0-9 _

bool IsCifra(QChar c);
bool IsLettera(QChar c); // the underscore counts as a letter
bool IsCarattereIdentificatore(QChar c);
bool IsNumerico(const QString& testo);        // false for empty text
bool IsIdentificatore(const QString& testo);  // false for empty text
bool IsNumericoConSegno(const QString& testo); // digits, "+", "-"; true for empty text
int ContaCaratteri(const QString& testo, const TSetCaratteri& set);
// 1-based position of the first character in the set; 0 when none.
int PosCaratteri(const TSetCaratteri& set, const QString& testo);
QString EliminaCaratteri(const QString& testo, const TSetCaratteri& set);
QString MantieniCaratteri(const QString& testo, const TSetCaratteri& set);

// ---- editing

// Fill characters in front (or behind) up to the length; a longer text is never cut.
QString PadSinistra(const QString& testo, int lunghezza, QChar riempimento);
QString PadDestra(const QString& testo, int lunghezza, QChar riempimento);
QString EliminaCaratteriIniziali(const QString& testo, QChar carattere);
QString SostituisciCarattere(const QString& testo, QChar vecchio, QChar nuovo);
// Every occurrence of vecchio (case-sensitive) replaced by nuovo; occurrences that a
// replacement forms with the text around it are replaced too ("aa" -> "a" in "aaaa"
// gives "a"). When nuovo contains vecchio each occurrence is replaced once, left to
// right, so the routine always ends. An empty vecchio leaves the text unchanged.
QString SostituisciTesto(const QString& vecchio, const QString& nuovo, const QString& testo);
// The bytes from index 0 up to the first zero byte or the last index (0 or less: the
// array's last index), each as the character with the same code. A positive last
// index outside the array raises.
QString ArrayToString(const QByteArray& byte, int ultimoIndice = 0);

// An address with "http://" in front when it names no scheme of its own; "https://x",
// "HTTP://x" and "ftp://x" stay as they are. Blanks around are dropped; empty stays empty.
QString CompletaUrlHttp(const QString& indirizzo);

// ---- lists

// Fills the elements in order with the trimmed pieces of the text before each
// separator; the last element takes the trimmed rest; elements left over are empty,
// text left over is dropped ("1.2.3.4.5" into four elements: 1, 2, 3, 4).
void DividiStringa(const QString& testo, QStringList& elementi, QChar separatore);
QString UnisciStringhe(const QStringList& elementi, const QString& separatore);
QString UnisciVarianti(const QVariantList& valori, const QString& separatore);
QString UnisciInteri(const QList<int>& valori, const QString& separatore);
// 0-based index of the first element equal to the text, ASCII letters compared without
// regard to case; -1 when none.
int CercaStringa(const QString& testo, const QStringList& elementi);
int CercaStringaInArray(const QString& testo, const QStringList& elementi);
bool IsArrayVuoto(const QStringList& elementi); // every element empty (also no element)
void SvuotaArray(QStringList& elementi);

// ---- variants

// The value as text in the program's formats (1.5 -> "1,5", a date "dd/mm/yyyy", a
// null value ""); the default when it has no text form.
QString VariantToStr(const QVariant& valore, const QString& predefinito = QString());
// The value as an integer (no value: 0; a number rounds, halves to even; a text reads
// with the decimal comma); the default for a null value, a text that is no number or a
// value outside 32 bits.
int VariantToInt(const QVariant& valore, int predefinito = 0);

// ---- hexadecimal text and the scrambler

// Two upper-case hexadecimal digits per byte.
QString StringToHex(const QByteArray& byte);
// Each pair of digits (a last single digit alone) as one byte, turned into text through
// the files' code page; a pair that is not hexadecimal raises EConvertError.
QString HexToString(const QString& esadecimale);
// The same bytes without the code page.
QByteArray HexToBytes(const QString& esadecimale);
// The program's symmetric scrambler: only the key's low 16 bits matter; zero bytes can
// occur in the output. DecriptaBytes(CriptaBytes(b, k), k) == b.
QByteArray CriptaBytes(const QByteArray& byte, quint32 chiave);
QByteArray DecriptaBytes(const QByteArray& byte, quint32 chiave);
