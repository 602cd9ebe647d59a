#pragma once
// The definition files (".inf", ".res", ".msk" and the support files: PDF templates,
// INI maps, coordinate files...) live in four file tables, so every workstation sees
// the same version. Files delivered in the import folder are stored at start-up when
// newer than the stored copy. Contents are stored as bytes: a PDF template comes back
// exactly as delivered.

#include "platform/IniFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

inline constexpr const char* TBL_FILE_INF = "tbl_file_inf";
inline constexpr const char* TBL_FILE_RES = "tbl_file_res";
inline constexpr const char* TBL_FILE_MSK = "tbl_file_msk";
inline constexpr const char* TBL_FILE_GEN = "tbl_file_gen";
inline constexpr int MAX_LEN_NOME_FILE_TABELLA = 50;

// The four file tables, in the order above.
const QStringList& ListaTabelleFile();
QString GetNomeTabellaFile(const QString& NomeFile);
bool IsTabellaFile(const QString& NomeTabella);

// Start-up load of the import folder into the file tables; then of the kept
// definition files (PrgConf.Dirs.Definizioni) that the database lacks or has older.
bool AggiornaTabelleDiSistema();
bool CreaFileTabella(const QString& NomeTabella);
// Every file matching the mask ("folder/*.res") newer than its stored copy is stored;
// every matching file then leaves the folder, moved into PrgConf.Dirs.Definizioni
// unless a copy at least as new is kept there (or its name is too long to store).
bool AggiornaFileTabella(const QString& NomeTabella, const QString& PathConMaschera);
// Stores one file when Stamp (yyyymmddhhnnss) is newer than the stored one.
bool AggiornaFileTabella(const QString& NomeTabella, const QString& NomeFile, const QByteArray& Contenuto,
                         const QString& Stamp);
void EliminoFileNonDiSistema(const QString& PathConMaschera);

// Reading stored files; names are looked up without regard to case.
bool EsisteFileTabella(const QString& NomeFile);
QByteArray FileTabellaToBytes(const QString& NomeFile);
// The stored text of a definition file (Windows-1252).
QString FileTabellaToString(const QString& NomeFile);
// The same in one look-up, saying nothing: false when the file is not stored.
bool LeggiFileTabellaTesto(const QString& NomeFile, QString& Testo);
// Destination: empty (the temporary folder), a folder ending in "/", or a full name.
bool FileTabellaToFile(const QString& NomeFile, const QString& Destinazione);
// A new INI image of the stored file (empty when not stored); null after an error.
std::unique_ptr<IniFile> FileTabellaToMemIni(const QString& NomeFile);
