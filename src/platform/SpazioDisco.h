#pragma once
// Why a file could not be written, as the operator can act on it: a disk with no
// room left is named as such, with the folder and the room there is, instead of the
// library's text (which for a file written aside and renamed may be "Unknown error",
// against a name the program never wrote).

#include <QString>

// The reason for a write of Byte bytes into NomeFile that failed with ErroreLibreria:
// "disco pieno: ..." naming the folder, its volume and the free room when the folder
// has less room than the write needed; ErroreLibreria otherwise.
QString MotivoScritturaNonRiuscita(const QString& NomeFile, qint64 Byte, const QString& ErroreLibreria);
