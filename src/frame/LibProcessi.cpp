/*
 * Starts programs, opens and prints documents, finds and ends processes, places this program's
 * windows, and reads file versions, the connection and the default printer. RunPrg, RunPrgWait and
 * RunPrgTimeOut start a command directly through QProcess. RunShellExecute and its short forms go
 * through lanciaShell, which chooses between the desktop's opener, lp and a direct start, and
 * answers with a code that means success above 32. The message functions turn a failure code and
 * the details in TLancio into words for the operator and a log entry. Process searches by name
 * share the comparison in stessoExe.
 */
#include "frame/LibProcessi.h"

#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "platform/ProcessList.h"
#include "platform/Rete.h"
#include "platform/ShellOpen.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPrinterInfo>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <grp.h>
#include <unistd.h>

namespace {

QString nomeFile(const QString& percorso)
{
    return QFileInfo(percorso).fileName();
}

// The comparison works one way: the sought "Calc.EXE" finds the process "calc", but the sought
// "calc" does not find a process "calc.exe".
bool stessoExe(const QString& processo, const QString& cercato)
{
    if (processo.compare(cercato, Qt::CaseInsensitive) == 0)
        return true;
    // Names written for the Windows suite carry ".exe"; programs here do not.
    return cercato.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
           && processo.compare(cercato.chopped(4), Qt::CaseInsensitive) == 0;
}

bool conPercorso(const QString& nome)
{
    return nome.contains(QLatin1Char('/'));
}

// A sought name with a slash must match the whole path, a relative one being completed from the
// current folder. A bare name is compared with the process name alone.
bool corrisponde(const ProcessInfo& p, const QString& cercato)
{
    if (conPercorso(cercato)) {
        const QString assoluto = QFileInfo(cercato).absoluteFilePath();
        return p.path.compare(assoluto, Qt::CaseInsensitive) == 0
               || (assoluto.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
                   && p.path.compare(assoluto.chopped(4), Qt::CaseInsensitive) == 0);
    }
    return stessoExe(p.name, cercato);
}

// The child reads end of file at once and its output is dropped, so a caller that waits has no
// pipe to drain.
void silenzia(QProcess& p)
{
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
}

// A file the system can run itself: a binary or a script with its interpreter line.
bool eseguibile(const QFileInfo& fi)
{
    if (!fi.isFile() || !fi.isExecutable())
        return false;
    QFile f(fi.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The execute permission alone does not decide: a document that happens to carry it fails this
    // test and goes to the desktop's opener. Files shorter than the signature simply do not match.
    const QByteArray head = f.read(4);
    return head.startsWith("\x7f" "ELF") || head.startsWith("#!");
}

// Windows launcher codes, kept so that the messages keep their meaning.
int codiceAvvio(const QString& programma)
{
    if (programma.isEmpty())
        return 2;
    // The folder is tested before the file, so the two failures stay distinct: for "/opt/x/prog" a
    // missing "/opt/x" gives 3, and a missing "prog" in an existing folder gives 2. A name without
    // a slash is searched in PATH instead.
    if (conPercorso(programma)) {
        const QFileInfo fi(programma);
        if (!fi.dir().exists())
            return 3;
        if (!fi.exists())
            return 2;
        if (fi.isDir() || !fi.isExecutable())
            return 11;
        return 0;
    }
    return QStandardPaths::findExecutable(programma).isEmpty() ? 2 : 0;
}

void messaggioAvvio(int tipo, const QString& prima, const QString& applicazione, const QString& errore)
{
    ViewMessaggio({prima, QStringLiteral("Applicazione: ") + applicazione, QStringLiteral("Errore: ") + errore},
                  QString(), tipo);
}

QString testoShell(int codice, const QString& file)
{
    switch (codice) {
    case 0: return QStringLiteral("The operating system is out of memory or resources");
    case 2: return QStringLiteral("File non trovato");
    case 3: return QStringLiteral("Percorso non trovato");
    case 5: return QStringLiteral("Accesso negato al file specificato");
    case 8: return QStringLiteral("There was not enough memory to complete the operation");
    case 11: return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)");
    case 26: return QStringLiteral("Errore di violazione");
    case 27: return QStringLiteral("The filename association is incomplete or invalid");
    case 28: return QStringLiteral("The DDE transaction could not be completed because the request timed out");
    case 29: return QStringLiteral("The DDE transaction failed");
    case 30:
        return QStringLiteral(
            "The DDE transaction could not be completed because other DDE transactions were being processed");
    case 31: {
        const QString t = QStringLiteral("Nessuna applicazione associata a questa estensione di file");
        // suffix() is the part after the last dot, so "modello.2024.pdf" becomes ".PDF" here and
        // gets the extra line.
        if (QStringLiteral(".") + QFileInfo(file).suffix().toUpper() == QLatin1String(".PDF"))
            return QStringLiteral("Acrobat Reader non installato\r\n") + t;
        return t;
    }
    case 32: return QStringLiteral("The specified dynamic-link library was not found");
    default: return QStringLiteral("Errore: ") + IntToStr(codice);
    }
}

bool indirizzo(const QString& file)
{
    const int sep = file.indexOf(QLatin1String("://"));
    return (sep > 1 && !file.left(sep).contains(QLatin1Char('/')))
           || file.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

// The callers test for a code above 32, so 33 is the lowest value that means success. Failures
// stay below it, -1 included.
const int kRiuscito = 33;

// What the shell launcher reports besides its code: the reason in the operator's words,
// the launcher's own words for the log, and where a failure the desktop's opener says
// only after its wait goes.
struct TLancio {
    QString Motivo;
    QString Dettaglio;
    // Handed to the opener together with the request, so it must be set before lanciaShell is
    // called.
    AperturaFallitaDopo Dopo;
};

// Every failure of the opener becomes 31; what tells one from another is the text copied into
// lancio, which the messages prefer to the generic one for the code.
int apriConDesktop(const QUrl& url, TLancio& lancio)
{
    TErroreApertura e;
    if (ShellOpenUrl(url, &e, lancio.Dopo))
        return kRiuscito;
    lancio.Motivo = e.Motivo;
    lancio.Dettaglio = e.Dettaglio;
    return 31;
}

// The shell launcher: a code above 32 on success, else a launcher code.
int lanciaShell(const QString& file, const QString& operazione, const QString& parametri, const QString& cartella,
                TLancio& lancio)
{
    const QString op = operazione.trimmed().toLower();
    const bool apri = op.isEmpty() || op == QLatin1String("open") || op == QLatin1String("explore")
                      || op == QLatin1String("edit");
    // Filling Motivo keeps motivoApertura from blaming a missing file association: "runas" on an
    // existing file gives 31 with the operation named in the message.
    const auto nonDisponibile = [&] {
        lancio.Motivo = QStringLiteral("L'operazione \"") + operazione.trimmed()
                        + QStringLiteral("\" non è disponibile su questo sistema");
        return 31;
    };
    // Addresses are dealt with before the file tests, which would report them as missing. "print"
    // is refused for them, since only opening is offered.
    if (indirizzo(file)) {
        if (!apri)
            return nonDisponibile();
        return apriConDesktop(QUrl(file), lancio);
    }
    QFileInfo fi(file);
    // A relative name is taken from the given working folder, or from the current folder of this
    // program when none is given.
    if (fi.isRelative() && !cartella.isEmpty())
        fi = QFileInfo(QDir(cartella), file);
    if (!fi.exists())
        return fi.dir().exists() ? 2 : 3;
    if (op == QLatin1String("print")) {
        const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
        if (lp.isEmpty() || fi.isDir())
            return 31;
        QProcess p;
        // The output is not silenced here, because lp's error text is read below for the log.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(lp, {QStringLiteral("--"), fi.absoluteFilePath()});
        if (!p.waitForStarted(-1))
            return 31;
        // Blocks the calling thread until lp has ended. Success means that lp took the file, not
        // that the paper is out.
        p.waitForFinished(-1);
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return kRiuscito;
        lancio.Dettaglio =
            QStringLiteral("Stampa non riuscita: ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        // -1 keeps a refusal by lp apart from 2 and 3, which messaggioStampa reads as a file not
        // found.
        return -1;
    }
    if (!apri)
        return nonDisponibile();
    if (eseguibile(fi)) {
        QProcess p;
        p.setProgram(fi.absoluteFilePath());
        // Quoted parts stay together: a "b c" gives two arguments. The parameters reach only a
        // program started here; a document or an address is opened without them.
        p.setArguments(QProcess::splitCommand(parametri));
        p.setWorkingDirectory(cartella.isEmpty() ? fi.absolutePath() : cartella);
        silenzia(p);
        // Detached, so the program goes on after p is destroyed; a QProcess started with start()
        // would kill it then. Success only says that it started.
        if (p.startDetached())
            return kRiuscito;
        lancio.Motivo = QStringLiteral("Il programma non si avvia");
        lancio.Dettaglio = p.errorString();
        return -1;
    }
    // fromLocalFile keeps a '#' or '%' in the name as part of the path, which reading the text as
    // an address would not.
    return apriConDesktop(QUrl::fromLocalFile(fi.absoluteFilePath()), lancio);
}

// An opening that did not go, in the operator's words: the file or address and why,
// the same whether the desktop's opener failed at once or after its wait. The
// launcher's own words go to the log.
void messaggioApertura(bool mostra, const QString& file, const QString& operazione, const QString& parametri,
                       const QString& cartella, const QString& motivo, const QString& dettaglio)
{
    // Written before the test of mostra, so a failure the operator is not shown still leaves its
    // trace in the log.
    ScriviLog({QStringLiteral("RunShellExecute ") + operazione + QStringLiteral(": ") + file,
               QStringLiteral("Messaggio: ") + motivo + (dettaglio.isEmpty() ? QString() : QStringLiteral(" - ") + dettaglio),
               QStringLiteral("Parametri: ") + parametri, QStringLiteral("Directory: ") + cartella});
    if (mostra)
        ViewMessaggio({MessaggioAperturaFallita(QDir::toNativeSeparators(file), motivo)}, QString(), MSG_KIND_ERRORE);
}

// The launcher's own reason wins. The code is consulted only when there is none, as for 2 and 3,
// which lanciaShell returns without any text.
QString motivoApertura(int codice, const QString& motivo)
{
    if (!motivo.isEmpty())
        return motivo;
    switch (codice) {
    case 2: return QStringLiteral("Il file non esiste");
    case 3: return QStringLiteral("La cartella del file non esiste");
    default: return QStringLiteral("Nessun programma del desktop è associato a questo tipo di file o indirizzo");
    }
}

} // namespace

// True means that the program was started, not that it ended well. Every failure shows a message
// and gives false.
bool RunPrg(const QString& Programma, const QString& Parametri, int)
{
    const QString riga = Programma + QLatin1Char(' ') + Parametri;
    QString programma;
    QStringList argomenti;
    // When Programma names an existing file it is taken whole, so a path with spaces needs no
    // quotes. Otherwise program and parameters are joined and split again, so "tool -x" with
    // "file" starts "tool" with the arguments "-x" and "file".
    if (QFileInfo(Programma).isFile()) {
        programma = Programma;
        argomenti = QProcess::splitCommand(Parametri);
    } else {
        argomenti = QProcess::splitCommand(riga);
        if (!argomenti.isEmpty())
            programma = argomenti.takeFirst();
    }
    // Looking first gives the operator a precise reason; a start that fails after these tests can
    // only be shown as "Error code: 1".
    int codice = codiceAvvio(programma);
    if (codice == 0) {
        QProcess p;
        p.setProgram(programma);
        p.setArguments(argomenti);
        silenzia(p);
        if (p.startDetached())
            return true;
        codice = 1;
    }
    QString testo;
    switch (codice) {
    case 0: testo = QStringLiteral("Memoria insufficiente"); break;
    case 2: testo = QStringLiteral("Programma non trovato"); break;
    case 3: testo = QStringLiteral("Directory non trovata"); break;
    case 11: testo = QStringLiteral("Formato file .EXE non valido"); break;
    default: testo = QStringLiteral("Error code: ") + IntToStr(codice);
    }
    ViewMessaggio({QStringLiteral("RunPrg"), QStringLiteral("File: ") + riga, testo}, QString(),
                  MSG_KIND_INFORMAZIONE);
    return false;
}

// Returns the exit code of a program that was waited for. 0 also covers a command that did not
// start and one that was not waited for, so only a different value tells something certain about
// the program.
quint32 RunPrgWait(const QString& RigaComando, int, bool Attendi)
{
    QStringList argomenti = QProcess::splitCommand(RigaComando);
    QProcess p;
    if (!argomenti.isEmpty())
        p.setProgram(argomenti.takeFirst());
    p.setArguments(argomenti);
    silenzia(p);
    const QString errore = QStringLiteral("Impossibile eseguire il programma");
    if (p.program().isEmpty()) {
        messaggioAvvio(MSG_KIND_ERRORE, errore, RigaComando, QStringLiteral("Programma non trovato"));
        return 0;
    }
    if (!Attendi) {
        if (!p.startDetached())
            messaggioAvvio(MSG_KIND_ERRORE, errore, RigaComando, p.errorString());
        return 0;
    }
    p.start();
    if (!p.waitForStarted(-1)) {
        messaggioAvvio(MSG_KIND_ERRORE, errore, RigaComando, p.errorString());
        return 0;
    }
    // No time limit, and no events are served meanwhile: the windows stand still until the program
    // ends.
    p.waitForFinished(-1);
    return quint32(p.exitCode());
}

// True when the program ended within TimeOut, whatever its exit code. When the time runs out the
// operator gets a message and the result is false, but the program is left running.
bool RunPrgTimeOut(const QString& Programma, const QString& Parametri, int TimeOut, int)
{
    QProcess p;
    p.setProgram(Programma);
    p.setArguments(QProcess::splitCommand(Parametri));
    // The program starts in its own folder; for a name without a path this works out as the
    // current folder.
    p.setWorkingDirectory(QFileInfo(Programma).absolutePath());
    silenzia(p);
    qint64 pid = 0;
    // Started on its own, so that a program outliving the time-out stays running.
    if (!p.startDetached(&pid)) {
        messaggioAvvio(MSG_KIND_ERRORE, QStringLiteral("Impossibile eseguire il programma"), Programma,
                       p.errorString());
        return false;
    }
    QString testoErrore;
    QString attesa;
    // The wait goes by process id, because a QProcess object does not follow a program it started
    // detached. Every negative limit is passed on as -1.
    switch (WaitForProcess(pid, TimeOut < 0 ? -1 : TimeOut, &testoErrore)) {
    case ProcessWait::Ended: return true;
    case ProcessWait::TimedOut: attesa = QStringLiteral("WAIT_TIMEOUT"); break;
    case ProcessWait::Failed: attesa = QStringLiteral("WAIT_FAILED (") + testoErrore + QLatin1Char(')'); break;
    }
    messaggioAvvio(MSG_KIND_ERRORE, QStringLiteral("Impossibile creare il processo"), Programma, attesa);
    return false;
}

namespace {

// A print that did not go, in the operator's words and with the file to print by other
// means; the spooler's own text goes to the log.
void messaggioStampa(const QString& file, int codice, const QString& dettaglio)
{
    ScriviLog({QStringLiteral("RunShellExecute print: ") + file,
               dettaglio.isEmpty() ? testoShell(codice, file) : dettaglio});
    QStringList righe{QStringLiteral("Stampa non eseguita.")};
    // The causes are tried from the most basic up: the file, the lp command, any printer at all, a
    // default printer. The first one that is missing is the one told, and the last line is for
    // when none of them is.
    if (codice == 2 || codice == 3)
        righe << QStringLiteral("Il file da stampare non è stato trovato.");
    else if (QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty())
        righe << QStringLiteral("Su questo computer non è installato il sistema di stampa.");
    else if (QPrinterInfo::availablePrinterNames().isEmpty())
        righe << QStringLiteral("Su questo computer non è installata nessuna stampante.");
    else if (QPrinterInfo::defaultPrinterName().isEmpty())
        righe << QStringLiteral("Non è impostata una stampante predefinita.");
    else
        righe << QStringLiteral("La stampante predefinita non ha accettato il file.");
    righe << QString() << QStringLiteral("Il file da stampare:") << QDir::toNativeSeparators(file);
    ViewMessaggio(righe, QStringLiteral("Stampa"), MSG_KIND_ATTENZIONE);
}

} // namespace

bool RunShellExecute(const QString& File, bool MostraErrore, const QString& Operazione, const QString& Parametri,
                     const QString& Cartella, int)
{
    TLancio lancio;
    // Everything is captured by value, so the message can still be built if the opener reports its
    // failure after this call has returned.
    lancio.Dopo = [MostraErrore, File, Operazione, Parametri, Cartella](const TErroreApertura& e) {
        messaggioApertura(MostraErrore, File, Operazione, Parametri, Cartella, e.Motivo, e.Dettaglio);
    };
    const int codice = lanciaShell(File, Operazione, Parametri, Cartella, lancio);
    if (codice > 32)
        return true;
    if (Operazione.trimmed().compare(QLatin1String("print"), Qt::CaseInsensitive) == 0) {
        // Unlike an opening, a failed print with MostraErrore false leaves no log entry either,
        // since messaggioStampa writes both.
        if (MostraErrore)
            messaggioStampa(File, codice, lancio.Dettaglio);
    } else {
        // The operator reads the reason, while the log gets the launcher's own words or, when
        // there are none, the standard text of the code.
        messaggioApertura(MostraErrore, File, Operazione, Parametri, Cartella, motivoApertura(codice, lancio.Motivo),
                          lancio.Dettaglio.isEmpty() ? testoShell(codice, File) : lancio.Dettaglio);
    }
    return false;
}

bool RunShellOpen(const QString& File, const QString& Parametri, const QString& Cartella)
{
    return RunShellExecute(File, true, QStringLiteral("open"), Parametri, Cartella, SW_SHOWNORMAL);
}

bool RunShellPrint(const QString& File)
{
    return RunShellExecute(File, true, QStringLiteral("print"), QString(), QString(), SW_SHOWNORMAL);
}

bool RunShellOpenShowCmd(const QString& File, int ShowCmd)
{
    return RunShellExecute(File, true, QStringLiteral("open"), QString(), QString(), ShowCmd);
}

// Only a file the system can run itself is waited for, and then true means that it ended, whatever
// its exit code. Documents and addresses are handed to the desktop, and true comes back as soon as
// the opening is accepted.
bool RunShellExecuteWait(QWidget*, const QString& File, const QString& Parametri, int)
{
    const QString errore = QStringLiteral("Impossibile eseguire il programma");
    const QFileInfo fi(File);
    // Tested before lanciaShell, which would start the program detached and leave nothing to wait
    // for.
    if (!indirizzo(File) && eseguibile(fi)) {
        QProcess p;
        p.setProgram(fi.absoluteFilePath());
        p.setArguments(QProcess::splitCommand(Parametri));
        silenzia(p);
        p.start();
        if (!p.waitForStarted(-1)) {
            messaggioAvvio(MSG_KIND_ERRORE, errore, File, p.errorString());
            return false;
        }
        p.waitForFinished(-1);
        return true;
    }
    const QString apri = QStringLiteral("open");
    TLancio lancio;
    lancio.Dopo = [File, Parametri, apri](const TErroreApertura& e) {
        messaggioApertura(true, File, apri, Parametri, QString(), e.Motivo, e.Dettaglio);
    };
    const int codice = lanciaShell(File, apri, Parametri, QString(), lancio);
    if (codice > 32)
        return true;
    // a document the desktop did not open says so as every opening does
    if (codice == 31)
        messaggioApertura(true, File, apri, Parametri, QString(), motivoApertura(codice, lancio.Motivo),
                          lancio.Dettaglio);
    else
        messaggioAvvio(MSG_KIND_ERRORE, errore, File,
                       lancio.Dettaglio.isEmpty() ? testoShell(codice, File) : lancio.Dettaglio);
    return false;
}

namespace {

// The name RunningProcesses gives a process (its executable's file name, else the
// command line's, else the kernel's), read with as few system calls as it takes:
// the start asks this of every process on the machine.
QString nomeProcesso(const char* cartella)
{
    char destinazione[4096];
    const QByteArray exe = QByteArray(cartella) + "/exe";
    // readlink adds no terminating zero, so n is the only measure of the text. It fails for
    // processes whose link this user may not read and for kernel threads; the command line is
    // tried next.
    const ssize_t n = ::readlink(exe.constData(), destinazione, sizeof destinazione - 1);
    if (n > 0) {
        QString percorso = QString::fromLocal8Bit(destinazione, qsizetype(n));
        // Linux adds this mark, ten characters long, when the program file was removed or replaced
        // while running. Without the cut, a program just updated would no longer be found by its
        // name.
        if (percorso.endsWith(QLatin1String(" (deleted)")))
            percorso.chop(10);
        return nomeFile(percorso);
    }
    QFile riga(QString::fromLatin1(cartella) + QStringLiteral("/cmdline"));
    if (riga.open(QIODevice::ReadOnly)) {
        const QByteArray tutto = riga.readAll();
        // The arguments are separated by zero bytes, so the text before the first one is the
        // program as it was called. Kernel threads have an empty command line and fall through to
        // comm.
        const qsizetype fine = tutto.indexOf('\0');
        const QString argv0 = QString::fromLocal8Bit(fine < 0 ? tutto : tutto.left(fine));
        if (!argv0.isEmpty())
            return nomeFile(argv0);
    }
    // The last resort, because the kernel cuts this name to 15 characters: a longer sought name
    // would not match it.
    QFile comm(QString::fromLatin1(cartella) + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// Returns at the first running match. When /proc cannot be opened the answer is the same as for a
// program that is not running.
bool attivoPerNome(const QString& NomeExe)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool trovato = false;
    while (dirent* voce = ::readdir(proc)) {
        char* fine = nullptr;
        // Only entries that are numbers from start to end are processes: "1234" passes, while
        // "self" and "meminfo" do not.
        const long long pid = std::strtoll(voce->d_name, &fine, 10);
        if (fine == voce->d_name || *fine != '\0')
            continue;
        const QByteArray cartella = QByteArray("/proc/") + voce->d_name;
        // a zombie has a name but no longer runs
        const QString nome = nomeProcesso(cartella.constData());
        // The state is asked last, so that only processes with the right name cost the further
        // look.
        if (!nome.isEmpty() && stessoExe(nome, NomeExe) && ProcessRunning(qint64(pid))) {
            trovato = true;
            // Leaves the loop rather than the function, because the directory still has to be
            // closed.
            break;
        }
    }
    ::closedir(proc);
    return trovato;
}

} // namespace

// A bare name takes the quick scan of /proc. A name with a path needs the full list, whose entries
// carry the path to compare.
bool ProcessoAttivo(const QString& NomeExe)
{
    if (!conPercorso(NomeExe))
        return attivoPerNome(NomeExe);
    for (const ProcessInfo& p : RunningProcesses())
        if (corrisponde(p, NomeExe))
            return true;
    return false;
}

// Any path in NomeExe is dropped, so a program of the same name in another folder matches too.
// Only the first match is ended, and true is also the answer when none is running.
bool TerminaProcesso(const QString& NomeExe)
{
    const QString nome = nomeFile(NomeExe);
    for (const ProcessInfo& p : RunningProcesses()) {
        if (!stessoExe(p.name, nome))
            continue;
        // The program never ends itself this way: when the first match is its own process it gives
        // up with false, without looking at the rest of the list.
        if (p.pid == QCoreApplication::applicationPid())
            return false;
        return EndProcess(p.pid);
    }
    return true;
}

// Counts the processes of the current user only, by name and without regard to the folder. This
// program is included when the name is its own. After an exception the count reached so far is
// returned.
int GetNumeroProcessi(const QString& NomeExe)
{
    int conta = 0;
    try {
        const QString nome = nomeFile(NomeExe);
        const QString utente = CurrentUserName();
        for (const ProcessInfo& p : RunningProcesses()) {
            if (!stessoExe(p.name, nome))
                continue;
            QString proprietario, dominio;
            // A process that ended since the list was read is simply no longer counted.
            if (!GetUtenteProcesso(p.pid, proprietario, dominio))
                continue;
            if (proprietario.compare(utente, Qt::CaseInsensitive) == 0)
                ++conta;
        }
    } catch (...) {
        LogEccezione(QStringLiteral("GetNumeroProcessi"));
    }
    return conta;
}

// On false, Utente and Dominio keep the values they had. The domain is the name of this computer.
bool GetUtenteProcesso(qint64 IdProcesso, QString& Utente, QString& Dominio)
{
    const QString nome = ProcessUserName(IdProcesso);
    if (nome.isEmpty())
        return false;
    Utente = nome;
    Dominio = QSysInfo::machineHostName();
    return true;
}

// True for root and for members of the groups tested below. Membership is enough, even though it
// gives this process itself no further rights.
bool IsUtenteAmministratore()
{
    if (geteuid() == 0)
        return true;
    // With a size of 0 the call only returns the number of groups, which sizes the buffer for the
    // second call.
    const int n = getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> gruppi(static_cast<size_t>(n));
    if (getgroups(n, gruppi.data()) < 0)
        return false;
    for (gid_t g : gruppi) {
        // A group number without an entry gives null and is skipped. The entry lives in storage
        // that the next call may overwrite, so its name is copied first.
        if (const group* gr = getgrgid(g)) {
            const QString nome = QString::fromLocal8Bit(gr->gr_name);
            if (nome == QLatin1String("sudo") || nome == QLatin1String("wheel") || nome == QLatin1String("admin"))
                return true;
        }
    }
    return false;
}

// Searches this program's own windows, hidden ones included. The title must contain ParteCaption
// with the same capitals, while the class name is compared without regard to them. With Tentativi
// at 0 or below nothing is searched and the result is null.
QWidget* CercaFinestra(const QString& ParteCaption, int Tentativi, const QString& ClasseFinestra)
{
    for (int t = 0; t < Tentativi; ++t) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isWindow() || !w->windowTitle().contains(ParteCaption, Qt::CaseSensitive))
                continue;
            if (ClasseFinestra.isEmpty()
                || QString::fromLatin1(w->metaObject()->className()).compare(ClasseFinestra, Qt::CaseInsensitive) == 0)
                return w;
        }
        // The pause follows every failed attempt, the last one too: 10 attempts take about a
        // second. Serving events afterwards lets a window still being built appear, but it also
        // lets other slots run inside this call.
        QThread::msleep(100);
        QApplication::processEvents();
    }
    return nullptr;
}

QWidget* CercaFinestraDaProcesso(const QString& NomeExe)
{
    // Qt knows only the windows of its own process, so for any other program the answer is null.
    // For this one the active window is preferred, then the first visible one.
    if (!stessoExe(nomeFile(QCoreApplication::applicationFilePath()), nomeFile(NomeExe)))
        return nullptr;
    if (QWidget* w = QApplication::activeWindow())
        return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible())
            return w;
    return nullptr;
}

QString GetExeFinestra(QWidget* Finestra)
{
    return Finestra ? nomeFile(QCoreApplication::applicationFilePath()) : QString();
}

QString GetClasseFinestra(QWidget* Finestra)
{
    // The name comes from Qt's meta-object: a class declared without Q_OBJECT shows the name of
    // its nearest base that has it.
    return Finestra ? QString::fromLatin1(Finestra->metaObject()->className()).left(260) : QString();
}

void PortaInPrimoPiano(QWidget* Finestra)
{
    if (!Finestra)
        return;
    Finestra->raise();
    Finestra->activateWindow();
}

void CentraFinestra(QWidget* Finestra)
{
    if (!Finestra)
        return;
    QScreen* schermo = nullptr;
    // The active window shows which screen the operator is using. The window being placed does not
    // count, as it would only confirm the screen it is already on.
    if (QWidget* attiva = QApplication::activeWindow(); attiva && attiva != Finestra)
        schermo = attiva->screen();
    if (!schermo)
        schermo = QGuiApplication::primaryScreen();
    if (!schermo)
        return;
    const QRect m = schermo->geometry();
    const QSize s = Finestra->frameGeometry().size();
    // Centred across, but with a third of the free height above: a window 480 high on a screen of
    // 1080 gets 200 above and 400 below. m.left() and m.top() matter on a second screen, which
    // does not start at 0. The frame is included in the size, since move() places the frame.
    Finestra->move(m.left() + (m.width() - s.width()) / 2, m.top() + (m.height() - s.height()) / 3);
}

// Reads the file a block at a time, so a large installer is never held whole in memory. An empty
// string stands for an unreadable file, no marker, or a marker without a full version.
QString VersioneMarcata(const QString& NomeFile)
{
    static const QByteArray marca = QByteArrayLiteral(MARCA_VERSIONE_FILE);
    constexpr qint64 BLOCCO = 1 << 20;
    constexpr qint64 CODA = 64; // the marker and its four numbers, when cut by a block's end
    QFile f(NomeFile);
    if (!QFileInfo(NomeFile).isFile() || !f.open(QIODevice::ReadOnly))
        return QString();
    QByteArray finestra;
    while (!f.atEnd()) {
        const QByteArray blocco = f.read(BLOCCO);
        if (blocco.isEmpty())
            break;
        finestra += blocco;
        const qsizetype p = finestra.indexOf(marca);
        // A marker near the end of the window may have its numbers cut, so it is read only when
        // CODA bytes are there from its start or the file is over. One starting 20 bytes before
        // the end waits for the next block.
        if (p >= 0 && (f.atEnd() || finestra.size() - p >= CODA)) {
            qsizetype fine = p + marca.size();
            while (fine < finestra.size() && (std::isdigit(static_cast<unsigned char>(finestra.at(fine))) || finestra.at(fine) == '.'))
                ++fine;
            const QString versione = QString::fromLatin1(finestra.mid(p + marca.size(), fine - p - marca.size()));
            return versione.count(QLatin1Char('.')) == 3 ? versione : QString();
        }
        // The tail carries over a marker cut in two, or one still waiting for its numbers: the one
        // 20 bytes from the end is then found at position 44 of the next window.
        finestra = finestra.right(CODA);
    }
    return QString();
}

bool GetInfoBuild(const QString& NomeFile, TBuildWord& Versione)
{
    try {
        const QFileInfo fi(NomeFile);
        if (!fi.exists())
            return false;
        // Programs here carry no version resource: this program knows its own version, and
        // another file (an installer) carries it as a marker in its bytes.
        const bool questoProgramma =
            fi.canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        // The paths were compared in canonical form, so this program is recognised through a
        // symbolic link as well.
        const QString versione = questoProgramma ? QCoreApplication::applicationVersion() : VersioneMarcata(NomeFile);
        const QStringList parti = versione.split(QLatin1Char('.'));
        // Splitting an empty string gives one empty part rather than none, so the first part has
        // to be tested too. Up to here Versione is untouched.
        if (parti.isEmpty() || parti.constFirst().isEmpty())
            return false;
        Versione = {0, 0, 0, 0};
        for (int i = 0; i < 4 && i < parti.size(); ++i)
            Versione[size_t(i)] = quint16(parti[i].toUInt());
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("GetInfoBuild"), NomeFile);
        return false;
    }
}

QString GetInfoBuild(const QString& NomeFile)
{
    TBuildWord v{};
    if (!GetInfoBuild(NomeFile, v))
        return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

// True when the address answers at all: a page that is not found still proves the connection. A
// name that cannot be resolved or a refused connection gives false.
bool CheckConnessioneInternet(const QString& Url)
{
    QString indirizzo = Url.trimmed();
    // No address, nothing to try: the program names no public site of its own.
    if (indirizzo.isEmpty())
        return false;
    const QString minuscolo = indirizzo.toLower();
    // "https://" already names its scheme: only a bare address gets "http://".
    if (!minuscolo.contains(QLatin1String("http://")) && !minuscolo.startsWith(QLatin1String("https://")))
        indirizzo = QStringLiteral("http://") + indirizzo;
    TGestoreRete rete;
    QNetworkRequest richiesta{QUrl(indirizzo)};
    richiesta.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("InetURL:/1.0"));
    // A copy from a cache would count as an answer even without a connection.
    richiesta.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    richiesta.setTransferTimeout(2000);
    QNetworkReply* risposta = rete.get(richiesta);
    QEventLoop attesa;
    bool rispostaArrivata = false;
    // The arrival of the headers is enough, so the wait ends without downloading the page.
    QObject::connect(risposta, &QNetworkReply::metaDataChanged, &attesa, [&] {
        rispostaArrivata = true;
        attesa.quit();
    });
    QObject::connect(risposta, &QNetworkReply::finished, &attesa, &QEventLoop::quit);
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &attesa, &QEventLoop::quit);
    // Two limits work together: the transfer time-out stops a request on which nothing moves for 2
    // seconds, and this one ends the wait after 10 even when data keeps trickling in.
    limite.start(10000);
    // A reply that is already finished would not signal again, and the loop would run until the
    // timer. User input is held back, so no button can be pressed during the wait.
    if (!risposta->isFinished())
        attesa.exec(QEventLoop::ExcludeUserInputEvents);
    const bool ok = rispostaArrivata
                    || risposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                    || (risposta->isFinished() && risposta->error() == QNetworkReply::NoError);
    // The result is worked out before this call, because abort() itself ends an unfinished reply
    // with an error.
    risposta->abort();
    delete risposta;
    return ok;
}

QString GetStampantePredefinita(const QString& Default)
{
    // Default is returned only when no printer is installed. With printers but none set as
    // default, the result is an empty string.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return Default;
    // Keeps the part before the first comma: "Ufficio,raw" gives "Ufficio".
    return QPrinterInfo::defaultPrinterName().section(QLatin1Char(','), 0, 0);
}
