#pragma once
// The program's number and date formats, fixed for the whole run: decimal comma,
// thousands dot, short date "dd/mm/yyyy", time "hh:mm:ss". Every number or date that
// a user, a file or a stored value sees becomes text here (or through the helpers of
// LibUtils.h built on these). QVariant::toString() and QString::number() write "1.5"
// where the program needs "1,5": never use them for such text.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

inline constexpr QChar SEPARATORE_DECIMALI = u',';
inline constexpr QChar SEPARATORE_MIGLIAIA = u'.';
inline constexpr QChar SEPARATORE_DATA = u'/';
inline constexpr QChar SEPARATORE_ORA = u':';

// ---- numbers to text

// Decimal integer, no separators ("-1234").
QString IntToStr(qint64 valore);

// The general number format: up to 15 significant digits, decimal comma, no
// thousands dots, no trailing zeros ("1,5", "0,3", "33,3333333333333"); scientific
// notation only beyond 15 integer digits or below 0,0001 ("1E15", "1,5E-5"). What it
// writes reads back with TryStrToFloat (next to the largest double it writes 17 digits,
// as 15 would round past it); "INF", "-INF" and "NAN" are not numbers and do not.
QString FloatToStr(double valore);

// A number by pattern, as the program's format patterns are written: "0" a digit
// always shown, "#" a digit shown when significant, "." the place of the decimal
// comma, "," anywhere before it asks for thousands dots, "E+00"/"E-00" scientific,
// text between quotes and any other character copied, up to three sections
// "positive;negative;zero". Halves round away from zero, once, on the shortest
// decimal form of the number (2,675 gives 2,68 although it is stored as 2,67499...;
// 0,125 gives 0,13).
//   FormatFloat("#,##0.00", 1234.5) = "1.234,50"   FormatFloat("#.##", 0) = ""
//   FormatFloat("0.00", -0.001) = "0,00"            FormatFloat("#.## KB", 1.5) = "1,5 KB"
QString FormatFloat(const QString& formato, double valore);

// Fixed notation with exactly that many decimals and no thousands dots ("12,50").
QString FloatToStrFixed(double valore, int decimali);

// ---- text to numbers

// Blanks around allowed; optional sign; digits with one decimal comma; optional
// exponent. A point is never a decimal separator, so "12.5" does not read; nor does
// anything beyond the largest double, nor infinities and NAN.
bool TryStrToFloat(const QString& testo, double& valore);
double StrToFloatDef(const QString& testo, double predefinito);
// Raises EConvertError naming the text.
double StrToFloat(const QString& testo);

// Blanks around and a sign allowed; 32-bit range.
bool TryStrToInt(const QString& testo, int& valore);
int StrToIntDef(const QString& testo, int predefinito);
int StrToInt(const QString& testo); // raises EConvertError
bool TryStrToInt64(const QString& testo, qint64& valore);

// ---- dates and times to text

// "dd/mm/yyyy"; empty for an invalid date.
QString DateToStr(const QDate& data);
// "hh:mm:ss"; empty for an invalid time.
QString TimeToStr(const QTime& ora);
// "dd/mm/yyyy hh:mm:ss", the date alone at exactly midnight; empty when invalid.
QString DateTimeToStr(const QDateTime& dataOra);
// "yyyymmddhhmm": the stamp of the last change kept in declaration rows (ultmoddate).
QString DataOraToAAAAMMGGHHMM(const QDateTime& dataOra);

// ---- text to dates and times

// Day, month and year separated by "/": "1/2/2024", "01/02/2024"; a year of one or
// two digits falls from 50 years back to 49 years ahead of the present ("24" is 2024,
// "80" 1980 in 2025); without a year, the present year. The day must exist. Blanks
// around are allowed.
bool TryStrToDate(const QString& testo, QDate& data);
QDate StrToDate(const QString& testo); // raises EConvertError
// "hh:mm" or "hh:mm:ss".
bool TryStrToTime(const QString& testo, QTime& ora);
// A date, optionally followed by a blank and a time.
bool TryStrToDateTime(const QString& testo, QDateTime& dataOra);
