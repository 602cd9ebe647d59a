#pragma once
// Checked file and folder operations, one-shot text and INI file access, folder
// walks. The "Safe" routines raise the operating-system error; the others report
// through LogEccezione and answer a neutral result.

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <functional>

// File attribute bits as callers pass them; on this system only the read-only bit acts.
enum : quint32 {
    faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faDirectory = 0x10, faArchive = 0x20, faNormal = 0x80
};

// Raise EOSError with the system's text and two lines naming the routine and the path.
void SafeForceDirectories(const QString& Cartella);
void SafeDeleteFile(const QString& NomeFile);
void SafeSetFileAttributes(const QString& NomeFile, quint32 Attributi);

// Deletes the folder's plain visible files and then the folder. Raises nothing: a
// failure (a hidden file or a sub-folder left, a file that cannot go) is reported.
// True when the folder is gone.
bool SafeRemoveDir(const QString& Cartella);

// Creates the folder with its parents when missing; raises as SafeForceDirectories.
void CreaDirectory(const QString& Cartella);
// Deletes the folder's plain files and the folder, ignoring every failure.
void EliminaDirectory(const QString& Cartella);

// The whole file as lines, each followed by CR LF (UTF-8/UTF-16 with a byte-order
// mark, otherwise Windows-1252); empty when the file does not exist.
QString ReadTextFile(const QString& NomeFile);
void WriteStringToIni(const QString& NomeFile, const QString& Sezione, const QString& Chiave, const QString& Valore);
QString ReadStringToIni(const QString& NomeFile, const QString& Sezione, const QString& Chiave,
                        const QString& Default = QString());

// Opens the file as a new empty text file (an existing one is truncated); raises
// EFCreateError when it cannot.
void CreaFileTesto(QFile& File, const QString& NomeFile);
void ChiudiFileTesto(QFile& File);

// Size in bytes; -1 when no entry of that name exists (hidden files count). Sizes
// beyond the 32-bit range answer the largest 32-bit value.
int GetDimensioneFile(const QString& NomeFile);

// Folder (with its trailing "/"), the entry found, and the two integers handed through.
using TEsploraDirectoryCallBack =
    std::function<void(const QString& Cartella, const QFileInfo& Voce, int A, int B)>;
// Every entry of the path's folder (the file-name part of Path is ignored), hidden
// ones included, by name. Recursive: sub-folders are walked instead of being passed
// to the callback (links to folders are passed, not followed).
void EsploraDirectory(const QString& Path, bool Ricorsivo, const TEsploraDirectoryCallBack& CallBack, int A = 0,
                      int B = 0);

// Why a write to the file failed, as the operator reads it: "disco pieno" with the
// folder when the disk (or the user's quota) is full, the system's text otherwise.
QString MotivoErroreScrittura(const QFileDevice& File);
// The same for a file opened on a descriptor, which has no name of its own: told by NomeFile.
QString MotivoErroreScrittura(const QFileDevice& File, const QString& NomeFile);
// The same from the system's error code of an operation on the file.
QString MotivoErroreScrittura(int CodiceErrore, const QString& NomeFile);

// Opens the file for reading only when it is a regular file (a link is followed) of at
// most DimensioneMassima bytes; a named pipe, a device or a socket is never waited on.
// False with the reason in Motivo otherwise.
bool ApriFileRegolare(QFile& File, const QString& NomeFile, qint64 DimensioneMassima, QString& Motivo);
