/*
 * Drives external programs that import data or produce files for the import, and prepares and
 * starts the installer of the program that receives them. GetDriveInstallazione finds the drive,
 * which the caller hands to the three import methods; these build a parameter list and leave the
 * run to importa, which judges it by the output file the process leaves behind.
 * GeneraTelematicoProgramma produces the files that ImportaTelematicoDaDLL later looks for, both
 * deriving the name from the same index. InstallazioneZR is a separate sequence in which
 * configuration, download, checksum and registry must succeed before the installer starts.
 */
#include "transfer/porting/LibImportazioneZR.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibInternet.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibRegistro.h"
#include "frame/LibWaitForm.h"
#include "platform/IniFile.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

// An empty folder stays empty: adding the slash would turn an unset setting into the root of the
// file system.
QString conBarra(const QString& cartella)
{
    return cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')) ? cartella : cartella + QLatin1Char('/');
}

// A file that can't be opened and an empty one both give an empty list. The last line break adds
// no line: "1\r\nF:\r\n" gives "1" and "F:".
QStringList leggiRighe(const QString& nome)
{
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString t = QString::fromLocal8Bit(f.readAll());
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList r = t.split(QLatin1Char('\n'));
    if (!r.isEmpty() && r.last().isEmpty())
        r.removeLast();
    return r;
}

// Called between blocking steps so that the window handles its events; handlers can therefore run
// in the middle of the methods that call it.
void pompa()
{
    Ui().processEvents(false);
}

// Waits for the process while the window stays alive; false when it ran past the limit.
bool attendi(QProcess& p, int limiteMs)
{
    // A negative limit waits for as long as the process runs, which is how the callers here use
    // it. When a limit is passed the process is left running and the caller has to deal with it.
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning) {
        p.waitForFinished(50);
        pompa();
        if (limiteMs >= 0 && t.elapsed() > limiteMs)
            return false;
    }
    return true;
}

} // namespace

// The position in this list is the Indice passed to NomeFileTelematicoPrecedente,
// ImportaTelematicoDaDLL and GeneraTelematicoProgramma, so changing the order changes which file
// an index stands for.
const QList<TTelematicoPrecedente>& TelematiciPrecedenti()
{
    static const QList<TTelematicoPrecedente> t = {
        {"RPF18", "IMPTEL740", "RPF18.exe"}, {"RSP18", "IMPTEL750", "RSP18.exe"}, {"RSC18", "IMPTEL760", "RSC18.exe"},
        {"RNC18", "IMPTEL760", "RNC18.exe"}, {"77018", "IMPTEL770", "77018.exe"},
    };
    return t;
}

QString CartellaPorting()
{
    return conBarra(PrgConf.Dirs.Porting);
}

QString FileProgrammaImportazione()
{
    return conBarra(PrgConf.Dirs.App) + QString::fromLatin1(PROGRAMMA_IMPORTAZIONE);
}

// Index 0 gives "RPF182025" in the porting folder. An index outside the list doesn't fail, because
// value() then returns a default row.
QString NomeFileTelematicoPrecedente(int Indice)
{
    return CartellaPorting() + QString::fromLatin1(TelematiciPrecedenti().value(Indice).Prefisso) + QStringLiteral("2025");
}

// The name contains the moment of the call, so a second call can give another name. Callers build
// it once and keep it in the parameters, from which importa takes it back.
QString NomeFileOutputImportazione(const QString& Verbo)
{
    return CartellaPorting() + QStringLiteral("Out_") + Verbo + QLatin1Char('_') +
           GetStringaDataOra(true, QDateTime::currentDateTime()) + QStringLiteral(".txt");
}

QString NomeFileLogImportazione(const QString& Verbo)
{
    return CartellaPorting() + QStringLiteral("Log_") + Verbo + QLatin1Char('_') +
           GetStringaDataOra(true, QDateTime::currentDateTime()) + QStringLiteral(".txt");
}

// The verb has to be the first element, since RigaComandoImportazione tells this request from the
// imports by it.
QStringList ParametriRetDrive(const QString& FileOut)
{
    return {QStringLiteral("/RetDriveVKDProc"), QStringLiteral("/NomeFileOut=") + FileOut};
}

// PathFileAna receives the porting folder with its final slash, not a file. importa searches the
// list for "/NomeFileOut=" and "/NomeFileLog=", so those two prefixes must stay as they are in
// each import list.
QStringList ParametriImportAnagrafica(const QString& FileOut, const QString& FileLog, const QString& Drive)
{
    return {QStringLiteral("/ImportAnagrafica"), QStringLiteral("/PathFileAna=") + CartellaPorting(),
            QStringLiteral("/NomeFileOut=") + FileOut, QStringLiteral("/NomeFileLog=") + FileLog,
            QStringLiteral("/DriveMorindo=") + Drive};
}

QStringList ParametriImportTelematico(const QString& FileTelematico, const QString& FileOut, const QString& FileLog,
                                      const QString& Drive, const QString& Tipo)
{
    return {QStringLiteral("/ImportTelematico"), QStringLiteral("/NomeFileTelematico=") + FileTelematico,
            QStringLiteral("/NomeFileOut=") + FileOut, QStringLiteral("/NomeFileLog=") + FileLog,
            QStringLiteral("/DriveMorindo=") + Drive, QStringLiteral("/TipoFileTelematico=") + Tipo};
}

// NomeFileImmobili is given the porting folder, although its name speaks of a file.
QStringList ParametriImportImmobili(const QString& FileOut, const QString& FileLog, const QString& Drive)
{
    return {QStringLiteral("/ImportImmobili"), QStringLiteral("/NomeFileImmobili=") + CartellaPorting(),
            QStringLiteral("/NomeFileOut=") + FileOut, QStringLiteral("/NomeFileLog=") + FileLog,
            QStringLiteral("/DriveMorindo=") + Drive};
}

// Builds the text kept in UltimaRigaComando and shown in messages; the process itself is started
// with the list, so values containing blanks need no quotes. The list "/ImportImmobili", "/A=1",
// "/B=2" becomes " /ImportImmobili  /A=1 /B=2".
QString RigaComandoImportazione(const QStringList& Parametri)
{
    if (Parametri.isEmpty())
        return QString();
    if (Parametri.first() == QLatin1String("/RetDriveVKDProc"))
        return Parametri.join(QLatin1Char(' '));
    // the import verbs are preceded by a blank and followed by two
    return QLatin1Char(' ') + Parametri.first() + QStringLiteral("  ") + Parametri.mid(1).join(QLatin1Char(' '));
}

// ---------------------------------------------------------------- import program

void TerminaProgrammaImportazione()
{
    // Processes are recognised by the resolved path of their executable, so a program of the same
    // name in another folder is left alone. The early return matters: links in /proc that can't be
    // read also resolve to empty text and would all match an empty path.
    const QString programma = QFileInfo(FileProgrammaImportazione()).canonicalFilePath();
    if (programma.isEmpty())
        return;
    const QStringList processi = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processi) {
        bool numero = false;
        const qint64 id = pid.toLongLong(&numero);
        // Only the numeric folders of /proc are processes, and this application must not signal
        // itself.
        if (!numero || id == QCoreApplication::applicationPid())
            continue;
        if (QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).canonicalFilePath() == programma)
            ::kill(pid_t(id), SIGTERM);
    }
}

// Stops at the first missing file, so the operator sees one message, the library's before the
// program's.
bool TImportatoreZR::VerificaFileImportazione()
{
    const QString libreria = conBarra(PrgConf.Dirs.App) + QString::fromLatin1(LIBRERIA_IMPORTAZIONE);
    if (!QFileInfo::exists(libreria)) {
        ViewMessaggioTesto(QStringLiteral("File non trovato: ") + libreria, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    if (!QFileInfo::exists(FileProgrammaImportazione())) {
        ViewMessaggioTesto(QStringLiteral("File non trovato: ") + FileProgrammaImportazione(), QString(),
                           MSG_KIND_INFORMAZIONE);
        return false;
    }
    return true;
}

// Drive is assigned on the last step, after all the checks, so each failure leaves it empty and
// has already been shown or logged.
void TImportatoreZR::GetDriveInstallazioneDaDLL(QString& Drive)
{
    Drive.clear();
    try {
        pompa();
        const QString out = NomeFileOutputImportazione(QStringLiteral("RetDriveVKDProc"));
        const QStringList parametri = ParametriRetDrive(out);
        UltimaRigaComando = RigaComandoImportazione(parametri);
        QProcess p;
        p.setWorkingDirectory(QFileInfo(FileProgrammaImportazione()).absolutePath());
        p.start(FileProgrammaImportazione(), parametri);
        if (!p.waitForStarted(10000)) {
            ViewMessaggio({QStringLiteral("Impossibile avviare l'applicazione: ") + FileProgrammaImportazione(), p.errorString()},
                          QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        // There is no time limit here and the window's stop request isn't consulted, though events
        // are still handled.
        attendi(p, -1);
        if (!QFileInfo::exists(out)) {
            ViewMessaggio({QStringLiteral("Funzione Dll: RetDriveVKDProc"), QStringLiteral("File non trovato: ") + out},
                          QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        const QStringList righe = leggiRighe(out);
        // The drive is expected on the second line of the output. The first isn't examined, and a
        // shorter file counts as no drive.
        const QString drive = righe.size() >= 2 ? righe[1].trimmed() : QString();
        if (drive.isEmpty()) {
            ViewMessaggioTesto(QStringLiteral("Drive di installazione non assegnato (RetDriveVKDProc)"), QString(),
                               MSG_KIND_INFORMAZIONE);
            return;
        }
        if (!QFileInfo(conBarra(drive)).isDir()) {
            ViewMessaggio({QStringLiteral("Drive di installazione non trovato (RetDriveVKDProc)"), QStringLiteral("Drive: ") + drive},
                          QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        Drive = drive;
    } catch (...) {
        LogEccezione(QStringLiteral("GetDriveInstallazioneDaDLL"));
    }
}

// Three outcomes are possible: empty when the program or the drive wasn't found, the drive with a
// final slash when its server configuration exists, and the word "Errore" when the drive is there
// but that file is not. Callers must test for "Errore" before using the result as a path.
void TImportatoreZR::GetDriveInstallazione(QString& Drive)
{
    Drive.clear();
    if (!VerificaFileImportazione())
        return;
    QString d;
    GetDriveInstallazioneDaDLL(d);
    if (d.isEmpty())
        return;
    d = conBarra(d);
    const QString config = d + QString::fromLatin1(CARTELLA_INSTALLAZIONE) + QString::fromLatin1(FILE_SERVER_CONFIG);
    if (QFileInfo::exists(config)) {
        Drive = d;
    } else {
        ViewMessaggio({QStringLiteral("File non trovato."), config}, QString(), MSG_KIND_INFORMAZIONE);
        Drive = QStringLiteral("Errore");
    }
}

// Runs one import from start to verdict. True means that the output file exists and its first line
// is not "0"; false covers an operator's stop, a failed start, a missing output file, a reported
// error and an exception. RigaTelematico is the row that receives progress notes, or -1 for none.
bool TImportatoreZR::importa(const QString& Verbo, const QStringList& Parametri, const TTesti& Testi, int RigaTelematico,
                             const QString& FileTelematico)
{
    // Clears panel 1 on each way out, exceptions included, so no return below has to do it.
    struct TFine {
        TFinestraImportazione& f;
        ~TFine() { f.ImpostaPannello(1, QString()); }
    } fine{FForm};
    try {
        FForm.ImpostaPannello(1, Testi.Attesa);
        pompa();
        // one import per workstation: an import program of this installation still running is ended
        TerminaProgrammaImportazione();
        // The prefix "/NomeFileOut=" is 13 characters long, so mid(13) leaves the bare path; the
        // log prefix has the same length. Taking the path from the parameters guarantees that the
        // file checked later is the one the program was told to write.
        const QString out = Parametri.filter(QStringLiteral("/NomeFileOut=")).value(0).mid(13);
        UltimaRigaComando = RigaComandoImportazione(Parametri);
        QProcess p;
        p.setWorkingDirectory(QFileInfo(FileProgrammaImportazione()).absolutePath());
        p.start(FileProgrammaImportazione(), Parametri);
        if (!p.waitForStarted(10000)) {
            ViewMessaggio({Testi.ErroreAvvio, FileProgrammaImportazione(), p.errorString()}, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        pompa();
        QString punti;
        while (true) {
            // The dots grow from one to ten and then start again from one, so the text keeps
            // moving while the process is silent.
            punti = punti.size() >= 10 ? QStringLiteral(".") : punti + QLatin1Char('.');
            FForm.ImpostaPannello(1, Testi.PrimaDeiPunti + punti);
            if (RigaTelematico >= 0)
                FForm.ImpostaNote(RigaTelematico, QStringLiteral("importazione telematico in corso") + punti);
            pompa();
            // Tested right after the events are handled, so a stop just requested is seen in this
            // round. After kill, up to five seconds are allowed for the process to end before its
            // QProcess object is destroyed.
            if (FForm.Interrompi()) {
                p.kill();
                p.waitForFinished(5000);
                return false;
            }
            if (p.state() == QProcess::NotRunning)
                break;
            // Waits one interval in slices of at most 50 ms, so the window stays responsive while
            // the dots advance once per interval. With IntervalloMs at 500 that is about ten
            // slices, and a process that ends sooner cuts the wait short.
            QElapsedTimer t;
            t.start();
            while (p.state() != QProcess::NotRunning && t.elapsed() < IntervalloMs) {
                p.waitForFinished(qMin(50, IntervalloMs));
                pompa();
            }
        }
        const QString log = Parametri.filter(QStringLiteral("/NomeFileLog=")).value(0).mid(13);
        // The exit code isn't used: the output file alone tells how the run went, and its absence
        // is treated as a failed start.
        if (!QFileInfo::exists(out)) {
            QStringList righe{Testi.ErroreAvvio, QStringLiteral("File non trovato: ") + out};
            if (RigaTelematico >= 0)
                righe << QStringLiteral("File telematico: ") + FileTelematico << QString()
                      << QStringLiteral("Parametri: ") + UltimaRigaComando;
            ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        const QStringList righe = leggiRighe(out);
        // Only a first line equal to "0" means an error, and the file is then opened for the
        // operator to read. An empty output file counts as success.
        if (!righe.isEmpty() && righe.first().trimmed() == QLatin1String("0")) {
            if (RigaTelematico >= 0)
                ViewMessaggio({QStringLiteral("Errore in fase di importazione telematico"),
                               QStringLiteral("File telematico: ") + FileTelematico, QString(),
                               QStringLiteral("Parametri: ") + UltimaRigaComando},
                              QString(), MSG_KIND_INFORMAZIONE);
            RunShellOpen(out);
            return false;
        }
        if (RigaTelematico >= 0) {
            FForm.ImpostaNote(RigaTelematico, QStringLiteral("Importazione completata"));
            pompa();
        }
        // The log is optional: a successful import without one still returns true.
        if (QFileInfo::exists(log))
            RunShellOpen(log);
        return true;
    } catch (...) {
        LogEccezione(Verbo);
        return false;
    }
}

// Passes -1 as the row, so progress appears only in the status panel and no grid note is written.
bool TImportatoreZR::ImportaAnagraficaDaDLL(const QString& Drive)
{
    const QString verbo = QStringLiteral("ImportAnagrafica");
    return importa(QStringLiteral("ImportaAnagraficaDaDLL"),
                   ParametriImportAnagrafica(NomeFileOutputImportazione(verbo), NomeFileLogImportazione(verbo), Drive),
                   {QStringLiteral("Attendere importazione anagrafica in corso..."),
                    QStringLiteral("Attendere importazione anagrafica in corso"),
                    QStringLiteral("Impossibile avviare il processo di importazione anagrafica")},
                   -1, QString());
}

// A missing file is noted on its row and returns true, so a caller working through the list can go
// on to the next one; false is left for an import that failed or was stopped.
bool TImportatoreZR::ImportaTelematicoDaDLL(const QString& Drive, int Indice, const QString& Tipo)
{
    const QString file = NomeFileTelematicoPrecedente(Indice);
    const int riga = FForm.AggiungiRiga(QStringLiteral("Importazione telematico: ") + file);
    if (!QFileInfo::exists(file)) {
        FForm.ImpostaNote(riga, QStringLiteral("File telematico non trovato: ") + file);
        return true;
    }
    const QString verbo = QStringLiteral("ImportTelematico");
    return importa(QStringLiteral("ImportaTelematicoDaDLL"),
                   ParametriImportTelematico(file, NomeFileOutputImportazione(verbo), NomeFileLogImportazione(verbo), Drive,
                                             Tipo),
                   {QStringLiteral("Attendere importazione telematico in corso..."),
                    QStringLiteral("Attendere importazione telematico in corso"),
                    QStringLiteral("Impossibile avviare il processo di importazione telematico")},
                   riga, file);
}

// Differs from the registry import only in verb, parameters and texts; it has no grid row either.
bool TImportatoreZR::ImportaImmobiliDaDLL(const QString& Drive)
{
    const QString verbo = QStringLiteral("ImportImmobili");
    return importa(QStringLiteral("ImportaImmobiliDaDLL"),
                   ParametriImportImmobili(NomeFileOutputImportazione(verbo), NomeFileLogImportazione(verbo), Drive),
                   {QStringLiteral("Attendere importazione immobili in corso..."),
                    QStringLiteral("Attendere importazione immobili in corso"),
                    QStringLiteral("Impossibile avviare il processo di importazione immobili")},
                   -1, QString());
}

// True also covers a program that isn't installed or that is this application: both are noted on
// the row and skipped. False means a stop request, a failed start or no file produced. Programma
// and Indice must belong to the same entry, because the expected file name comes from the index
// alone.
bool TImportatoreZR::GeneraTelematicoProgramma(const QString& Programma, const QString& Parametri, int Indice)
{
    pompa();
    if (FForm.Interrompi())
        return false;
    const int riga = FForm.AggiungiRiga(QStringLiteral("Generazione telematici: ") + QFileInfo(Programma).completeBaseName());
    const QString atteso = NomeFileTelematicoPrecedente(Indice);
    if (!QFileInfo::exists(Programma)) {
        FForm.ImpostaNote(riga, QStringLiteral("Programma non installato"));
        return true;
    }
    // Comparing resolved paths also catches a link that leads back to this executable, which would
    // otherwise start a second copy of the application.
    if (QFileInfo(Programma).canonicalFilePath().compare(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(),
                                                         Qt::CaseInsensitive) == 0) {
        FForm.ImpostaNote(riga, QStringLiteral("L'applicazione non può eseguire se stessa!"));
        ViewMessaggio({QStringLiteral("Impossibile completare l'operazione."),
                       QStringLiteral("L'applicazione non può eseguire se stessa!"), Programma},
                      QString(), MSG_KIND_INFORMAZIONE);
        return true;
    }
    FForm.ImpostaNote(riga, QStringLiteral("Elaborazione in corso..."));
    // splitCommand respects double quotes, so a quoted value with blanks stays one argument: /A "b
    // c" gives two. The export switch is added after the caller's own parameters.
    QStringList argomenti = QProcess::splitCommand(Parametri.trimmed());
    argomenti << QStringLiteral("/EXPOZR=true");
    QProcess p;
    p.setWorkingDirectory(QFileInfo(Programma).absolutePath());
    p.start(Programma, argomenti);
    if (!p.waitForStarted(10000)) {
        ViewMessaggio({QStringLiteral("Impossibile avviare l'applicazione: ") + Programma, p.errorString()}, QString(),
                      MSG_KIND_INFORMAZIONE);
        FForm.ImpostaNote(riga, QStringLiteral("Impossibile avviare l'applicazione: ") + Programma);
        return false;
    }
    attendi(p, -1);
    // Success is the presence of the expected file; the exit code of the program isn't looked at.
    if (QFileInfo::exists(atteso)) {
        FForm.ImpostaNote(riga, QStringLiteral("Generazione completata"));
        pompa();
        return true;
    }
    ViewMessaggioTesto(QStringLiteral("File telematico non trovato: ") + atteso, QString(), MSG_KIND_INFORMAZIONE);
    FForm.ImpostaNote(riga, QStringLiteral("File telematico non trovato: ") + atteso);
    return false;
}

// ---------------------------------------------------------------- installation

QString NomeFileInfoSetupZR()
{
    return conBarra(PrgConf.Dirs.Configs.Configs) + QStringLiteral("InfoSetupZR.txt");
}

// Section and key must stay equal to those in ScriviDriveUnivoco, which writes the value read
// here.
QString LeggiDriveUnivoco()
{
    const IniFile ini(NomeFileInfoSetupZR());
    return ini.readString(QStringLiteral("Globale"), QStringLiteral("DriveUnivoco"));
}

bool ScriviDriveUnivoco(const QString& Drive)
{
    IniFile ini(NomeFileInfoSetupZR());
    ini.writeString(QStringLiteral("Globale"), QStringLiteral("DriveUnivoco"), Drive);
    return ini.save();
}

// A configuration already on the drive is left untouched and counts as success, so changed
// connection settings don't reach it through this function.
bool ScriviServerConfig(const QString& Drive)
{
    const QString cartella = conBarra(Drive) + QString::fromLatin1(CARTELLA_INSTALLAZIONE);
    const QString nome = cartella + QString::fromLatin1(FILE_SERVER_CONFIG);
    QDir().mkpath(cartella);
    if (QFileInfo::exists(nome))
        return true;
    IniFile ini(nome);
    const QString sezione = QStringLiteral("Instance");
    ini.writeString(sezione, QStringLiteral("Name"), GetNomeIstanza());
    // Keeps the part before the backslash: "PC1\SQL" gives "PC1", while a name without an instance
    // passes whole.
    ini.writeString(sezione, QStringLiteral("MachineName"), GetNomeServer().section(QLatin1Char('\\'), 0, 0));
    // Only "auServer", in any letter case, gives "N"; other values give "S".
    ini.writeString(sezione, QStringLiteral("IntegratedAuth"),
                    GetAuthentication().compare(QLatin1String("auServer"), Qt::CaseInsensitive) == 0 ? QStringLiteral("N")
                                                                                                   : QStringLiteral("S"));
    ini.writeString(sezione, QStringLiteral("SqlUser"), GetUtente());
    // The password field is written empty here; the value goes separately to the password program
    // below.
    ini.writeString(sezione, QStringLiteral("SqlPwd"), QString());
    if (!ini.save())
        return false;
    const QString password = GetPassword();
    const QString programma = conBarra(PrgConf.Dirs.App) + QString::fromLatin1(PROGRAMMA_PASSWORD);
    // Without a password or without the program this step is skipped, and the function still
    // returns true because the file has been saved.
    if (!password.isEmpty() && QFileInfo::exists(programma)) {
        // Adding the slash and then cutting it makes "F:" and "F:/" both arrive as "F:".
        QString drive = conBarra(Drive);
        drive.chop(1);
        // Allocated on the heap because the process may outlive this function; it deletes itself
        // when it finishes. A process that never started doesn't emit finished, so that branch has
        // to delete it by hand.
        QProcess* p = new QProcess;
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        p->setWorkingDirectory(QFileInfo(programma).absolutePath());
        p->start(programma, {drive, GetNomeIstanza()});
        if (!p->waitForStarted(10000)) {
            delete p;
            ViewMessaggioTesto(QStringLiteral("Errore in fase di crypting"), QString(), MSG_KIND_INFORMAZIONE);
        } else {
            // the password goes through the pipe: a command line is readable by every user
            p->write(password.toUtf8() + '\n');
            // Qt closes the channel once the pending data is written, and the program then sees
            // the end of its input.
            p->closeWriteChannel();
        }
    }
    return true;
}

// Takes scheme, host and explicit port from the update address and replaces the path with the
// fixed one, so query and login parts aren't carried over. Empty text means there is no usable
// address, and InstallazioneZR stops on it.
QString UrlInstaller()
{
    const QUrl base(PrgConf.UpgradeInfo.UrlFileIni.trimmed());
    if (!base.isValid() || base.host().isEmpty())
        return QString();
    QUrl u;
    u.setScheme(base.scheme());
    u.setHost(base.host());
    if (base.port() > 0)
        u.setPort(base.port());
    u.setPath(QString::fromLatin1(PERCORSO_INSTALLER));
    return u.toString();
}

// Accepts the file only if it starts with "MZ", the mark of a Windows executable, and its SHA-256
// equals the published one. An error page saved in its place already fails the first test.
bool VerificaInstallerScaricato(const QString& NomeFile, const QString& ImprontaPubblicata)
{
    QFile f(NomeFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray dati = f.readAll();
    if (!dati.startsWith("MZ"))
        return false;
    // Checksum files often carry the file name after the hash, so only the first word counts:
    // "ab12  setup.exe" gives "ab12". An empty value never matches, so a missing checksum refuses
    // the file.
    const QString attesa = ImprontaPubblicata.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    const QString calcolata =
        QString::fromLatin1(QCryptographicHash::hash(dati, QCryptographicHash::Sha256).toHex()).toLower();
    return !attesa.isEmpty() && attesa == calcolata;
}

namespace {
bool impostaChiaveDrive(HKEY Root, const QString& NomeValore, const QString& Valore)
{
    const QString chiave = QStringLiteral("\\Software\\AutoSetupInfo");
    try {
        // A value that is already right isn't written again, so the call can succeed without write
        // permission. After a write the value is read back, and only what is then found in the
        // registry counts. An exception falls through to the same message as a failed write.
        const QString attuale = ReadRegString(Root, chiave, NomeValore, QString(), false);
        if (attuale.compare(Valore, Qt::CaseInsensitive) == 0 || WriteRegString(Root, chiave, NomeValore, Valore, false))
            if (ReadRegString(Root, chiave, NomeValore, QString(), false).compare(Valore, Qt::CaseInsensitive) == 0)
                return true;
    } catch (...) {
    }
    ViewMessaggio({QStringLiteral("Impossibile modificare alcune chiavi di registro."),
                   QStringLiteral("Uscire dal programma e riavviare in modalità \"Amministratore di Sistema\"")},
                  QString(), MSG_KIND_INFORMAZIONE);
    return false;
}
} // namespace

// Returns true once the installer has been launched; the outcome of the installation itself isn't
// read here. Each step returns false on failure, so nothing after it runs.
bool InstallazioneZR(const QString& Drive)
{
    if (Drive.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Drive di installazione non assegnato"), QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    TWaitForm* attesa = nullptr;
    bool lock = false;
    // Holds references because the wait window and the lock are obtained later; the destructor
    // sees their final values on each exit and releases the lock only if it was taken.
    struct TFine {
        TWaitForm*& a;
        bool& l;
        ~TFine()
        {
            if (l)
                EndLockOperazione(QString::fromLatin1(LOCK_AGGIORNAMENTO));
            FreeWaitForm(a);
        }
    } fine{attesa, lock};
    try {
        pompa();
        if (!ScriviServerConfig(Drive)) {
            ViewMessaggioTesto(QStringLiteral("Impossibile scrivere il file: ") + conBarra(Drive) +
                                   QString::fromLatin1(CARTELLA_INSTALLAZIONE) + QString::fromLatin1(FILE_SERVER_CONFIG),
                               QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        const QString url = UrlInstaller();
        if (url.isEmpty()) {
            ViewMessaggio({QStringLiteral("Indirizzo di download non configurato."),
                           QStringLiteral("Il programma di installazione non può essere scaricato.")},
                          QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        attesa = CreateWaitForm(QStringLiteral("Download in corso..."));
        const QString target = conBarra(Drive) + QString::fromLatin1(INSTALLER);
        lock = StartLockOperazione(QString::fromLatin1(LOCK_AGGIORNAMENTO),
                                   QStringLiteral("Download ed installazione in corso da ") + PrgConf.AppInfo.UserName, true);
        // The lock comes before target is touched, so a second workstation can't delete or
        // overwrite the download while it is being used.
        if (!lock)
            return false;
        // Removes an earlier download so that a leftover file can't be taken for the new one.
        QFile::remove(target);
        const TProgressCallBack progresso = [&attesa](const QString&, int ricevuti, int) {
            SetTextWaitForm(attesa, 2, QStringLiteral("Ricevuti: ") + IntToStr(ricevuti / 1024) + QStringLiteral(" KB"));
            return 0;
        };
        if (!GetInetFileURL(url, target, progresso, {QStringLiteral("Funzione: InstallazioneZR")}))
            return false;
        const QString impronta = target + QStringLiteral(".sha256");
        const bool firmata = GetInetFileURL(url + QStringLiteral(".sha256"), impronta, {}, {QStringLiteral("Funzione: InstallazioneZR")});
        QFile fi(impronta);
        // If the checksum can't be downloaded or opened this stays empty, and the verification
        // below then refuses the installer.
        const QString pubblicata = firmata && fi.open(QIODevice::ReadOnly) ? QString::fromLatin1(fi.readAll()) : QString();
        fi.close();
        QFile::remove(impronta);
        if (!VerificaInstallerScaricato(target, pubblicata)) {
            QFile::remove(target);
            ViewMessaggio({QStringLiteral("Il programma di installazione scaricato non corrisponde all'impronta pubblicata."),
                           QStringLiteral("L'installazione non è stata avviata.")},
                          QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        SetTextWaitForm(attesa, 2, QStringLiteral("Aggiornamento chiavi di registro in corso..."));
        QString valore = conBarra(Drive);
        valore.chop(1);
        // The chain stops at the first key that can't be set, so only one message appears; keys
        // set before it keep their new value. The per-user keys come first, the machine-wide ones
        // after.
        if (!impostaChiaveDrive(HKEY_CURRENT_USER, QStringLiteral("ArchiviPath"), valore) ||
            !impostaChiaveDrive(HKEY_CURRENT_USER, QStringLiteral("ProgramPath"), valore) ||
            !impostaChiaveDrive(HKEY_LOCAL_MACHINE, QStringLiteral("ArchiviPath"), valore) ||
            !impostaChiaveDrive(HKEY_LOCAL_MACHINE, QStringLiteral("AutoSetupPath"), valore) ||
            !impostaChiaveDrive(HKEY_LOCAL_MACHINE, QStringLiteral("ProgramPath"), valore))
            return false;
        SetTextWaitForm(attesa, 3, QStringLiteral("Installazione in corso..."));
        pompa();
        // Handled after the registry values are in place and just before the start, so an
        // installer already running under this name doesn't get in the way of the new one.
        if (ProcessoAttivo(QString::fromLatin1(INSTALLER)))
            TerminaProcesso(QString::fromLatin1(INSTALLER));
        if (!RunShellExecute(target, false, QStringLiteral("open"))) {
            ViewMessaggioTesto(QStringLiteral("Errore in fase di esecuzione: ") + target, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("InstallazioneZR"));
        return false;
    }
}
