#pragma once
// Small shared files of the suite: the configuration semaphore, one value of a
// configuration file read or written under it, INI files held in memory, whole files
// as bytes, file dates and stamps, scrambled texts and the suite's applications.

#include "platform/IniFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

// ---- configuration semaphore ("semaforo.txt" in the application folder)
//
// Every program of the suite that shares the application folder takes it around each
// read or write of a shared configuration file. It is an exclusive lock on the file
// that the system drops when the holder closes it or dies, so a crashed workstation
// never blocks the others.

// Takes the semaphore; while another process holds it, retries every second in the
// retry window (info text shown) until it is free (true) or the operator gives up. A
// file the system user may not open is reported at once (false): no wait frees it.
bool StartSemaforo(const QString& info);
void EndSemaforo();
// One attempt; the open descriptor is kept in PrgConf.FileSemaforo.HandleFile. Raises
// EOSError when the system user has no right to open the file.
bool CreaFileSemaforo();
void LiberaFileSemaforo();

// ---- configuration files
enum : int {
    FILE_CONF_IMPOSTAZIONI = 0, // settings file, shared (under the semaphore)
    FILE_CONF_APPLICAZIONE = 1, // application options, shared (under the semaphore)
    FILE_CONF_UTENTE = 2        // user options, private
};

void ScriviFileConfigurazione(int tipo, const QString& sezione, const QString& chiave, const QString& valore);
QString LeggiFileConfigurazione(int tipo, const QString& sezione, const QString& chiave,
                                const QString& predefinito = QString());

// ---- INI files held in memory
std::unique_ptr<IniFile> OpenMemIniFile(const QString& nomeFile);
bool UpdateMemIniFile(IniFile* ini);
void SetMemIniFile(IniFile& ini, const QString& testo);
std::unique_ptr<IniFile> StringToMemIniFile(const QString& testo);
QString MemIniFileToString(const IniFile* ini);

// ---- whole files as bytes
bool AnsiStringToFile(const QString& nomeFile, const QByteArray& dati);
void FileToAnsiString(const QString& nomeFile, QByteArray& dati);
// Full names of the plain files matching the mask (case ignored, as on Windows),
// in name order; "folder/*.res".
QStringList GetListaFile(const QString& pathConMaschera);

// ---- dates (local time; an invalid date-time stands for "no date")
QDateTime GetDataUltimaModifica(const QString& nomeFile);
QDateTime GetDataFile(const QString& nomeFile);
QDateTime FileTimeToDataOra(const QDateTime& utc);
// yyyymmddhhnnss, with three more digits of milliseconds when asked.
QString GetStringaDataOra(bool conMillisecondi, const QDateTime& dataOra);

// ---- scrambled texts (the program's scrambler with its fixed key; the text passes
// through Windows-1252 both ways, so DecriptaStringa(CriptaStringa(t)) == t for any
// text the code page holds)
inline constexpr int CHIAVE_CRIPTA = 98573;
QString CriptaStringa(const QString& testo);
QString DecriptaStringa(const QString& testo);

// ---- the suite's applications (rows 1 to 25; this program is row 11)
struct TInfoApplicazione {
    int Id = 0;
    QString Sigla;
    QString Titolo;
    QString NomeProgramma;
    int IdCaf = 0;
};
inline constexpr int NUM_APPLICAZIONI = 25;
const TInfoApplicazione& GetApplicazione(int riga); // 1 .. 25
int GetIndiceApplicazione(const QString& sigla);
int GetIdApplicazioneDaSigla(const QString& sigla);
int GetIdApplicazioneCafDaSigla(const QString& sigla);

// The library version written into the applications file.
inline constexpr const char* VERSIONE_LIBRERIA = "04.12.2023";

// Table names the applications file records; installed by the database layer once the
// table definitions exist (empty names until then).
using TNomeTabellaHook = QString (*)(int idRes);
extern TNomeTabellaHook NomeTabellaPerInfoApplicazioni;

// Writes this program's section of the suite's applications file.
bool AggiornaInfoApplicazioni();
