#pragma once
// The target installation and the outside programs of the porting: the target suite's
// import program "RArizadEZ.exe" (its command lines, output and log files), the
// suite's earlier fiscal programs that write their telematic files into the porting
// folder, and the installation's files (ServerConfig.ini, InfoSetupZR.txt).
//
// On this system the installation is a folder that every workstation reaches (a
// mounted network share is just a path): the installation drive is that folder, with a
// trailing "/".

#include "transfer/porting/LibFileTrasco.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

inline constexpr const char* PROGRAMMA_IMPORTAZIONE = "RArizadEZ.exe";
// The target suite's utility library the import program needs beside it.
inline constexpr const char* LIBRERIA_IMPORTAZIONE = "VKDUtility.dll";
inline constexpr const char* PROGRAMMA_PASSWORD = "WritePwd4SQL.exe";
inline constexpr const char* INSTALLER = "AggiornamentoDaInternet.exe";
inline constexpr const char* PERCORSO_INSTALLER = "/dwl/aggiornamentodainternet.exe";
inline constexpr const char* CARTELLA_INSTALLAZIONE = "Tazo-Std/";
inline constexpr const char* FILE_SERVER_CONFIG = "ServerConfig.ini";
inline constexpr const char* LOCK_AGGIORNAMENTO = "Lock_AggDaIntZR";

// The telematic files of the earlier programs: prefix, import type and the program.
struct TTelematicoPrecedente {
    const char* Prefisso;
    const char* TipoImportazione;
    const char* Programma; // in the application folder
};
const QList<TTelematicoPrecedente>& TelematiciPrecedenti();
// Porting folder + prefix + "2025".
QString NomeFileTelematicoPrecedente(int Indice);

// "Out_" / "Log_" + verb + "_" + 17-digit time stamp + ".txt" in the porting folder.
QString NomeFileOutputImportazione(const QString& Verbo);
QString NomeFileLogImportazione(const QString& Verbo);

// The import program's arguments, one per parameter it takes (a folder with blanks
// stays one argument), and the command-line text they make.
QStringList ParametriRetDrive(const QString& FileOut);
QStringList ParametriImportAnagrafica(const QString& FileOut, const QString& FileLog, const QString& Drive);
QStringList ParametriImportTelematico(const QString& FileTelematico, const QString& FileOut, const QString& FileLog,
                                      const QString& Drive, const QString& Tipo);
QStringList ParametriImportImmobili(const QString& FileOut, const QString& FileLog, const QString& Drive);
QString RigaComandoImportazione(const QStringList& Parametri);

QString CartellaPorting(); // with a trailing "/"
// Ends the import program of this installation (the one in the application folder)
// when it still runs; a program of the same name elsewhere is left alone.
void TerminaProgrammaImportazione();
QString FileProgrammaImportazione();

// The rows of the "Porting fiscali" list, and the status texts, as the window shows them.
class TFinestraImportazione : public TStatoTrasco {
public:
    // A new row of the list; its index.
    virtual int AggiungiRiga(const QString& Descrizione) = 0;
    virtual void ImpostaNote(int Riga, const QString& Note) = 0;
    virtual QWidget* Finestra() { return nullptr; }
};

// Runs and watches the outside programs for the porting window.
class TImportatoreZR {
public:
    explicit TImportatoreZR(TFinestraImportazione& Form) : FForm(Form) {}

    bool VerificaFileImportazione();
    void GetDriveInstallazioneDaDLL(QString& Drive);
    // The folder with a trailing "/"; empty, or "Errore" when it holds no ServerConfig.ini.
    void GetDriveInstallazione(QString& Drive);

    bool ImportaAnagraficaDaDLL(const QString& Drive);
    bool ImportaTelematicoDaDLL(const QString& Drive, int Indice, const QString& Tipo);
    bool ImportaImmobiliDaDLL(const QString& Drive);
    bool GeneraTelematicoProgramma(const QString& Programma, const QString& Parametri, int Indice);

    // The watch's beat (a second; tests make it shorter).
    int IntervalloMs = 1000;
    // The last command line started, for the log and the tests.
    QString UltimaRigaComando;

private:
    struct TTesti {
        QString Attesa, PrimaDeiPunti, ErroreAvvio;
    };
    bool importa(const QString& Verbo, const QStringList& Parametri, const TTesti& Testi, int RigaTelematico,
                 const QString& FileTelematico);

    TFinestraImportazione& FForm;
};

// ---- the installation

// Writes drive + "Tazo-Std/ServerConfig.ini" when it is missing (section "Instance").
// The password never reaches it here nor any command line: the password program gets
// it on its standard input. False when the file could not be written.
bool ScriviServerConfig(const QString& Drive);
// Prepares and starts the installation in the folder.
bool InstallazioneZR(const QString& Drive);
// The installer's address: the maker's host (the ".cfg" "Upgrade" address) with the
// installer's path; empty when no address is configured.
QString UrlInstaller();
// A downloaded installer may start only when it is a Windows program and its SHA-256
// equals the one published beside it (the address + ".sha256").
bool VerificaInstallerScaricato(const QString& NomeFile, const QString& ImprontaPubblicata);

// "InfoSetupZR.txt": the shared installation folder of all workstations.
QString NomeFileInfoSetupZR();
QString LeggiDriveUnivoco();
bool ScriviDriveUnivoco(const QString& Drive);
