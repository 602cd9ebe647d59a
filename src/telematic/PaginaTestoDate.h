#pragma once
// The fixed-width text page on which listings are laid out before they are appended
// to a text file, and the helpers for dates held as text "dd/mm/yyyy".

#include <QString>

// ---- text page (one per process)

// Starts an empty page of that line width (an earlier page is dropped).
void InizializzaCollection(int Width);
void LiberaCollection();
// Places the text at row and column (both from 1), overwriting at most Length
// characters: a longer text is cut, a shorter one overwrites only its own length.
void ScriviCollection(int Row, int Column, int Length, const QString& Text);
// Appends the first Rows rows to the file (created when missing), each ended by CR LF,
// in Windows-1252; rows never written come out as blanks. False on failure (logged).
bool ScaricaCollection(int Rows, const QString& FileName);
// Row n of the page (from 1); empty when never written or beyond the page.
QString RigaCollection(int Row);

// ---- dates as text

// Reads three groups of digits, each followed by one separator character; a group
// without digits gives 0.
void SeparaData(const QString& Date, int& Day, int& Month, int& Year);
// "dd/mm/yyyy", each part at least two digits.
void ComponiData(int Day, int Month, int Year, QString& Date);
// Steps the date back by Days days and answers Days; 0 and the date untouched when
// Days is not positive or the date has no month from 1 to 12.
int SottraiGiorniData(QString& Date, int Days);
// True when Date1 is later than Date2; false when either is empty.
bool DataMaggiore(const QString& Date1, const QString& Date2);
