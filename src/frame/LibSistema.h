#pragma once
// What the program finds around itself: the Java runtime, the tax agency's
// "Desktop Telematico", disks, the program that opens a file type, the printer,
// the screen and the clipboard; version comparison and a few names for reports.

#include <QString>
#include <QStringList>

// Folder (with a trailing "/") of the Java runtime's "java": JAVA_HOME first,
// then the PATH; empty when there is none.
QString GetPathJava();

// Drive letters of the system: none here (paths have no drive letters).
QString GetListaDrive();
// The path lies on a local disk / on a network file system.
bool IsDiscoLocale(const QString& path);
bool IsDiscoDiRete(const QString& path);
// Mapping shares to drive letters has no meaning here: says so and answers false.
bool MapNetworkDrive(const QString& pathUNC, const QString& drive);
void ImpostaEnableLinkedConnections();
// Records the drives of this computer and user in "InfoSetupZR.txt".
void ScriviInfoXSetupZR();

// "Desktop Telematico": the installation folder (remembered in the settings, asked
// when unknown), opening it, and the user and folder of its database from its log.
QString GetNomeProgrammaDesktopTelematico(const QString& cartella);
QString GetPathInstallazioneDesktopTelematico();
void ApriDesktopTelematico();
bool GetPathDaDesktopTelematico(QString& utente, QString& cartella);
// The "user - folder" entries of the log whose folder exists, one per user, the
// user's latest line last.
QStringList VociDesktopTelematico(const QString& fileLog);

// The program the desktop opens the file with; empty when none is registered.
QString GetProgrammaAssociato(const QString& nomeFile);
// The default printer prints on both sides as it stands.
bool CheckStampanteFronteRetro();
// Pixels per inch of the screen; -1 without a screen.
int GetDPISchermo();
// Height of the system's title font as a negative pixel count; -11 when unknown.
int GetAltezzaFontSistema();
void SetTextClipboard(const QString& testo);

// Dotted versions on their first three numbers: 0 a older, 1 same, 2 a newer.
int ConfrontaVersioni(const QString& a, const QString& b);
// Event and input-type names for reports; the code in decimal when unnamed.
QString GetNomeMsg(unsigned msg);
QString GetNomeTipoInput(int tipoInput);
// The main window's header text; empty without a main window.
QString GetTestoHeader();
QString GetPathPormedix();
// Identifiers of land ("TE") and building ("FB") rows: the prefix and 7 digits 0 to 8.
QString GeneraIdTerreno();
QString GeneraIdFabbricato();
