/*
 * Fills the global PrgConf with system facts, company data, folders, file names and command-line
 * values. LeggiInfoSistema supplies the root names, CaricaConfigurazione may replace them from the
 * .cfg file, and CheckRootBase matches them against the program's real path. ImpostaDirectory
 * joins these pieces into the folder tree, which CreaDirectoryApplicazione creates and
 * ImpostaNomiFile uses for its names, so those steps depend on that order. Program path, private
 * folders and parameters can be overridden through setters that share one state.
 */
#include "frame/LibConfig.h"

#include "frame/LibFile.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "platform/ProcessList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef DZ_VERSIONE_PROGRAMMA
// Without a version from the build, the macro is an empty text, so AppInfo.Build is empty too.
#define DZ_VERSIONE_PROGRAMMA ""
#endif

namespace {

// Values that replace what the system would report. An empty text means no override, but an empty
// parameter list is a valid override, hence the separate flag.
struct TPercorsiSistema {
    QString nomeFileProgramma;
    QString cartellaTemp;
    QString cartellaRuntime;
    QStringList parametri;
    bool parametriImpostati = false;
};

TPercorsiSistema& percorsi()
{
    static TPercorsiSistema p;
    return p;
}

QString anno()
{
    return IntToStr(ANNO_DICHIARAZIONE);
}

// A folder only this user can enter: created with mode 0700, refused when it is
// someone else's or not a real folder (a planted symbolic link, say).
QString cartellaPrivata(const QString& padre, const QString& nome)
{
    if (padre.isEmpty())
        return QString();
    const QString percorso = NormalizzaCartella(padre) + nome;
    const QByteArray p = QFile::encodeName(percorso);
    // A folder that already exists is not a failure here; the checks below decide whether it can
    // be used.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // lstat does not follow links, so a symbolic link is seen as a link and fails the directory
    // test even when it points to a folder.
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return QString();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QString();
    // Reached only when the folder belongs to the effective user, who may change its mode. A
    // folder left with wider rights, for example 0755, is brought back to 0700 or refused.
    if ((st.st_mode & 0777) != 0700 && ::chmod(p.constData(), 0700) != 0)
        return QString();
    return percorso + QLatin1Char('/');
}

QString nomeUtenteSistema()
{
    // The account database comes first, then the environment, then the numeric id. The result is
    // therefore never empty, which matters because it names the user's configuration folder.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    for (const char* var : {"USER", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    return QString::number(::geteuid());
}

QString cartellaProgramma()
{
    // The result ends with a slash, and the searches for "/name/" in CheckRootBase and GetRootInst
    // rely on it.
    return NormalizzaCartella(QFileInfo(NomeFileProgramma()).absolutePath());
}

// The switches in the order they are looked for.
const QStringList& switchCommandLine()
{
    // The entries are upper case because they are compared with upper-cased parameters. "/CF="
    // comes before "/QUADRO=" so that, when one parameter holds both, the code has been accepted
    // by the time the number is examined.
    static const QStringList s = {QStringLiteral("/CF="),        QStringLiteral("/PI="),
                                  QStringLiteral("/QUADRO="),    QStringLiteral("/SHOWBOXPDF"),
                                  QStringLiteral("/RUNHANDLE="), QStringLiteral("/USERNAME="),
                                  QStringLiteral("/PASSWORD="),  QStringLiteral("/EXPOZR=")};
    return s;
}

// The value of a switch: the rest of the parameter, up to another switch written
// in the same parameter (so "/CF=X/QUADRO=3" gives the code "X", not "X/QUADRO=3").
QString valoreSwitch(const QString& parametro, int inizio)
{
    // In "/CF=AB/QUADRO=3" the value starts at 4 and "/QUADRO=" is found at 6, so the two
    // characters "AB" are returned. A slash that does not begin a known switch stays in the value.
    int fine = int(parametro.size());
    for (const QString& s : switchCommandLine()) {
        const int q = int(parametro.indexOf(s, inizio));
        if (q >= 0 && q < fine)
            fine = q;
    }
    return parametro.mid(inizio, fine - inizio).trimmed();
}

bool codiceValido(const QString& v)
{
    // An empty code is refused. Lower-case letters need no case of their own because the caller
    // has already upper-cased the text.
    if (v.isEmpty())
        return false;
    for (const QChar c : v) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || c == QLatin1Char('_') || c == QLatin1Char(' ');
        if (!ok)
            return false;
    }
    return true;
}

bool esadecimaleValido(const QString& v)
{
    // Empty text passes and decodes to an empty value. Only capital A to F are listed, as the
    // parameter arrives upper-cased.
    for (const QChar c : v) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// Pairs of hexadecimal digits become bytes of the code page; a last lone digit is read alone.
QString daEsadecimale(const QString& v)
{
    QByteArray byte;
    // For example "416" gives the bytes 0x41 and 0x06. The caller has checked the digits with
    // esadecimaleValido, so the conversion result is not tested here.
    for (int i = 0; i < v.size(); i += 2)
        byte.append(char(v.mid(i, 2).toUInt(nullptr, 16)));
    return Cp1252::decode(byte);
}

void mostraErroreCartella(const QString& cosa, const QString& percorso, const QString& predefinita)
{
    // The callers switch to the default folder before calling this, so predefinita names the
    // folder already in force when the message appears.
    ViewMessaggio({QStringLiteral("Impossibile creare la directory ") + cosa, QStringLiteral("Percorso: ") + percorso,
                   QString(), QStringLiteral("Verificare il percorso ") + cosa + QStringLiteral(" alla voce di menu"),
                   QStringLiteral("Strumenti-Impostazioni-Modifica-\"Applicazione utente\""), QString(),
                   QStringLiteral("Attenzione il percorso ") + cosa
                       + QStringLiteral(" attuale verrà sostituito con quello predefinito"),
                   predefinita},
                  QString(), MSG_KIND_ERRORE);
}

} // namespace

QString NormalizzaCartella(const QString& cartella)
{
    QString c = cartella;
    c.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty text stays empty instead of becoming "/", so an unset folder can still be recognised
    // and never turns into the root.
    if (!c.isEmpty() && !c.endsWith(QLatin1Char('/')))
        c += QLatin1Char('/');
    return c;
}

// ---------------------------------------------------------------- system paths

QString NomeFileProgramma()
{
    // Without an override the path comes from Qt, which needs the application object to exist.
    if (!percorsi().nomeFileProgramma.isEmpty())
        return percorsi().nomeFileProgramma;
    return QCoreApplication::applicationFilePath();
}

void SetNomeFileProgramma(const QString& nomeFile)
{
    percorsi().nomeFileProgramma = nomeFile;
}

QString CartellaTempUtente()
{
    if (!percorsi().cartellaTemp.isEmpty())
        return percorsi().cartellaTemp;
    // The user id in the name keeps users of the same temporary folder apart. The folder is
    // created by this very call when missing, and an empty result means it could not be made or
    // was refused.
    return cartellaPrivata(QDir::tempPath(), QStringLiteral("Telvacor-") + QString::number(::geteuid()));
}

void SetCartellaTempUtente(const QString& cartella)
{
    // Setting an empty folder removes the override, since the getter tests for empty text.
    percorsi().cartellaTemp = NormalizzaCartella(cartella);
}

QString CartellaRuntimeUtente()
{
    if (!percorsi().cartellaRuntime.isEmpty())
        return percorsi().cartellaRuntime;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // When the session has no runtime folder, or the private one inside it is refused, the
    // temporary folder takes its place.
    if (!runtime.isEmpty()) {
        const QString c = cartellaPrivata(runtime, QStringLiteral("Telvacor"));
        if (!c.isEmpty())
            return c;
    }
    return CartellaTempUtente();
}

void SetCartellaRuntimeUtente(const QString& cartella)
{
    percorsi().cartellaRuntime = NormalizzaCartella(cartella);
}

QStringList ParametriCommandLine()
{
    if (percorsi().parametriImpostati)
        return percorsi().parametri;
    // The first argument is the program itself and is left out, so both sources give parameters
    // only.
    return QCoreApplication::arguments().mid(1);
}

void SetParametriCommandLine(const QStringList& parametri)
{
    percorsi().parametri = parametri;
    percorsi().parametriImpostati = true;
}

void ResetPercorsiSistema()
{
    // Assigning a fresh structure clears the flag together with the values; clearing only the list
    // would leave an empty override in force.
    percorsi() = TPercorsiSistema{};
}

// ---------------------------------------------------------------- start-up

void LeggiInfoSistema()
{
    // The root pieces follow a fixed form: RootDrive and RootBase end with a slash and RootApp
    // does not. ImpostaDirectory and CheckRootBase join them on that assumption.
    TPrgConfAppInfo& a = PrgConf.AppInfo;
    a.WinWinVer = wvUnknown; // not Windows: the old-system check always passes
    a.WinWinVerStr = QSysInfo::prettyProductName();
    a.NomeComputer = QSysInfo::machineHostName();
    a.UserName = nomeUtenteSistema();
    a.ProcessId = QCoreApplication::applicationPid();
    a.Windows64 = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
    a.RootDrive = QStringLiteral("/");
    a.RootBase = QStringLiteral("Telvacor/");
    a.RootApp = QStringLiteral("Rivoroz");
    // RootInst is the part of the path between the drive and the base folder, the part GetRootInst
    // works out. It is emptied here so that no earlier value remains.
    a.RootInst.clear();
    a.Titolo.clear();
    const QFileInfo programma(NomeFileProgramma());
    a.ExeName = programma.fileName();
    a.Build = QStringLiteral(DZ_VERSIONE_PROGRAMMA);
    a.UltimaModifica = DateToStr(GetDataFile(programma.absoluteFilePath()).date());
}

void ImpostaDatiAziendaPredefiniti()
{
    // These values hold when there is no .cfg file; CaricaConfigurazione replaces all of them from
    // the file when there is one.
    TPrgConfCopyright& c = PrgConf.Copyright;
    c.CompanyName = QStringLiteral("Telvacor");
    c.Azienda = QStringLiteral("Telvacor S.r.l.");
    c.Indirizzo = QStringLiteral("Via dei Mille, 12");
    c.Citta = QStringLiteral("00185 Roma (RM)");
    c.Telefono = QStringLiteral("Tel. 06 0000000 - Fax 06 0000001");
    c.Email = QStringLiteral("E-mail: assistenza@telvacor.example");
    c.Sito = QStringLiteral("www.telvacor.example");
    c.AssistenzaOnline = QStringLiteral("www.telvacor.example/assistenza-remota");
}

void ImpostaIndirizziPredefiniti()
{
    // The build number is copied from AppInfo, so LeggiInfoSistema has to run first.
    PrgConf.UpgradeInfo.Build = PrgConf.AppInfo.Build;
    PrgConf.UpgradeInfo.UrlFileTab.clear();
    PrgConf.Web.UrlNews.clear();
    PrgConf.Support.URLTicket.clear();
    PrgConf.RintraccioImmobili = {-1, -1};
    PrgConf.ElencoVariazioniImmobili = {-1, -1};
}

void CaricaConfigurazione()
{
    const QFileInfo programma(NomeFileProgramma());
    // The configuration file sits beside the program and shares its name: completeBaseName drops
    // just the last suffix, so "prog.1.bin" looks for "prog.1.cfg".
    PrgConf.NomeFileEsterni = NormalizzaCartella(programma.absolutePath()) + programma.completeBaseName()
                              + QStringLiteral(".cfg");
    // Running without the file is allowed. The values set earlier stay, and updates are switched
    // off unless an address is already present.
    if (!QFileInfo::exists(PrgConf.NomeFileEsterni)) {
        if (PrgConf.UpgradeInfo.UrlFileIni.trimmed().isEmpty())
            PrgConf.UpgradeInfo.Disabled = true;
        return;
    }

    PrgConf.UpgradeInfo.UrlFileTab.clear();
    PrgConf.Web.UrlNews.clear();
    PrgConf.Support.URLTicket.clear();

    const IniFile ini(PrgConf.NomeFileEsterni);
    const QString app = QStringLiteral("App");
    if (ini.valueExists(app, QStringLiteral("BaseDir"))) {
        // Leading slashes are removed and a final one is added, so "\Base" becomes "Base/". The
        // base is later placed after RootDrive and RootInst, which bring their own slash.
        QString base = NormalizzaCartella(ini.readString(app, QStringLiteral("BaseDir")));
        while (base.startsWith(QLatin1Char('/')))
            base.remove(0, 1);
        PrgConf.AppInfo.RootBase = base;
    }
    if (ini.valueExists(app, QStringLiteral("AppDir"))) {
        QString dir = ini.readString(app, QStringLiteral("AppDir"));
        dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Final slashes go because the code that uses RootApp adds one itself.
        while (dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        PrgConf.AppInfo.RootApp = dir;
    }

    const QString cr = QStringLiteral("Copyright");
    TPrgConfCopyright& c = PrgConf.Copyright;
    c.CompanyName = ini.readString(cr, QStringLiteral("CompanyName"));
    c.Azienda = ini.readString(cr, QStringLiteral("Azienda"));
    c.Indirizzo = ini.readString(cr, QStringLiteral("Indirizzo"));
    c.Citta = ini.readString(cr, QStringLiteral("Citta"));
    c.Telefono = ini.readString(cr, QStringLiteral("Telefono"));
    c.Email = ini.readString(cr, QStringLiteral("Email"));
    c.Sito = ini.readString(cr, QStringLiteral("Sito"));
    c.AssistenzaOnline = ini.readString(cr, QStringLiteral("AssistenzaOnline"));

    PrgConf.UpgradeInfo.UrlFileIni = ini.readString(QStringLiteral("Upgrade"), QStringLiteral("Url"));
    // The flag is only raised here and never lowered, so updates already disabled stay disabled
    // even when the file gives an address.
    if (PrgConf.UpgradeInfo.UrlFileIni.isEmpty())
        PrgConf.UpgradeInfo.Disabled = true;

    // A first, loose test: the base may appear at any point of the path and in any case. An empty
    // base passes it and is refused by CheckRootBase, which also requires the application folder.
    if (!cartellaProgramma().contains(PrgConf.AppInfo.RootBase, Qt::CaseInsensitive))
        GeneraEccezione(QStringLiteral("[RootBase] non valida: ") + PrgConf.NomeFileEsterni,
                        QStringLiteral("CaricaConfigurazione"));
}

bool CheckRootBase()
{
    const QString cartella = cartellaProgramma();
    // The slashes at both ends make the search match whole folder names. In "/opt/Base/App/bin/"
    // the text "/Base/App/" is found at 4, so RootBase is re-read from position 5 and RootApp from
    // position 10.
    const QString cercato = QLatin1Char('/') + PrgConf.AppInfo.RootBase + PrgConf.AppInfo.RootApp + QLatin1Char('/');
    // The last occurrence is taken, so a parent path that repeats the same names does not win over
    // the folders nearest the program.
    const int p = int(cartella.lastIndexOf(cercato, -1, Qt::CaseInsensitive));
    if (PrgConf.AppInfo.RootBase.isEmpty() || p < 0) {
        ViewMessaggio({QStringLiteral("[RootBase] non valida: ") + NomeFileProgramma(), QStringLiteral("CheckRootBase")},
                      QString(), MSG_KIND_ERRORE);
        return false;
    }
    // The folders keep the spelling they have on disk: on this system names differing
    // only in case are different folders.
    PrgConf.AppInfo.RootBase = cartella.mid(p + 1, PrgConf.AppInfo.RootBase.size());
    // The offset uses the size of RootBase, which the line above leaves unchanged: the search
    // ignores case, but the replaced text has the same length.
    PrgConf.AppInfo.RootApp = cartella.mid(p + 1 + PrgConf.AppInfo.RootBase.size(), PrgConf.AppInfo.RootApp.size());
    return true;
}

QString GetRootInst()
{
    // The drive is cut off and one slash put back, so that a base folder directly below the root
    // can also be matched with a slash in front.
    const QString resto = QLatin1Char('/') + cartellaProgramma().mid(PrgConf.AppInfo.RootDrive.size());
    const QString base = QLatin1Char('/') + PrgConf.AppInfo.RootBase;
    // The base folder is a whole folder name, and the one that holds the
    // application folder when the path names it twice.
    int p = int(resto.lastIndexOf(base + PrgConf.AppInfo.RootApp + QLatin1Char('/'), -1, Qt::CaseInsensitive));
    // When the application folder is not directly below the base, the last occurrence of the base
    // alone is accepted.
    if (p < 0)
        p = int(resto.lastIndexOf(base, -1, Qt::CaseInsensitive));
    if (PrgConf.AppInfo.RootBase.isEmpty() || p < 0)
        GeneraEccezione(QStringLiteral("Percorso non valido: [RootBase] non trovata: ") + NomeFileProgramma(),
                        QStringLiteral("GetRootInst"));
    // For "/opt/Base/App/" the match is at 4 and the result is "opt/", ending with a slash. A base
    // directly below the root matches at 0 and gives an empty text.
    return resto.mid(1, p);
}

void ImpostaDirectory()
{
    // Works out names and, apart from the user's private temporary folder, creates nothing. Sigla,
    // UserName, Titolo and RootInst have to be set beforehand because they become parts of the
    // paths.
    TPrgConfDirs& d = PrgConf.Dirs;
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    d.Base = a.RootDrive + a.RootInst + a.RootBase;
    // App is assigned before everything else because the default documents and telematic folders
    // are derived from PrgConf.Dirs.App, the same field this reference points into.
    d.App = d.Base + a.RootApp + QLatin1Char('/');
    const QString& app = d.App;
    d.PdfManuali = app + QStringLiteral("PdfManuali/");
    d.Extra = app + QStringLiteral("Extra/");
    d.Help = app + QStringLiteral("Help/");
    d.Vidivo = app + QStringLiteral("Extra/Vidivo/");
    PrgConf.OldDirs.Dati = app + QStringLiteral("Dati/");
    d.Documenti = GetDirectoryDocumentiPredefinita();
    d.DocumentiImmobili = app + QStringLiteral("Documenti/Immobili/") + anno() + QLatin1Char('/');
    d.Telematici = GetDirectoryTelematiciPredefinita();
    d.TelematiciTemp = d.Telematici + QStringLiteral("Telematici Non controllati/");
    d.Aggiornamenti = app + QStringLiteral("Aggiornamenti/");
    d.Pormedix = app + QStringLiteral("Pormedix/") + anno() + QLatin1Char('/');
    d.Vorstane = app + QStringLiteral("Vorstane/") + anno() + QLatin1Char('/');
    d.Configs.Configs = app + QStringLiteral("Configs/");
    // Three nested levels: common to the whole installation, then one folder per product, then one
    // per user of that product.
    d.Configs.AppConfig = d.Configs.Configs + a.Sigla + QLatin1Char('/');
    d.Configs.UserConfig = d.Configs.AppConfig + a.UserName + QLatin1Char('/');
    d.Documentale.Documentale = app + QStringLiteral("Documentale/");
    d.Documentale.EDoc.EDoc = d.Documentale.Documentale + QStringLiteral("EDoc/");
    d.Documentale.EDoc.Telematici = d.Documentale.EDoc.EDoc + QStringLiteral("Telematici/");
    d.Documentale.EDoc.Ricevute = d.Documentale.EDoc.Telematici + QStringLiteral("Ricevute/");
    d.Mervaso = app + QStringLiteral("Mervaso/");
    d.ImportaDati = app + QStringLiteral("ImportaDati/");
    d.Definizioni = app + QStringLiteral("Definizioni/");
    d.Porting = app + QStringLiteral("Porting/");
    d.ControlliTelematici = app + QStringLiteral("ControlliTelematici/");
    PrgConf.OldDirs.Info = app + QStringLiteral("Info/");
    d.ISA = app + QStringLiteral("ISA/");
    // One folder per running copy: two copies (another database, another installation)
    // never share, nor empty each other's, working files.
    const QString tempUtente = CartellaTempUtente();
    // An empty private folder leaves Temp empty instead of producing a relative path, and
    // CreaDirectoryApplicazione then stops on it.
    d.Temp = tempUtente.isEmpty() ? QString()
                                  : tempUtente + a.Sigla + anno() + QLatin1Char('/')
                                        + QString::number(qint64(::getpid())) + QLatin1Char('/');
}

void CreaDirectoryApplicazione()
{
    const TPrgConfDirs& d = PrgConf.Dirs;
    // Parents are listed before the folders inside them, for example Documentale, then EDoc, then
    // Telematici, then Ricevute.
    for (const QString& c : {d.App, PrgConf.OldDirs.Dati, d.Documenti, d.DocumentiImmobili, d.Telematici,
                             d.TelematiciTemp, d.Vidivo, d.Pormedix, d.Vorstane, d.Configs.Configs,
                             d.Configs.AppConfig, d.Configs.UserConfig, d.Aggiornamenti, d.Documentale.Documentale,
                             d.Documentale.EDoc.EDoc, d.Documentale.EDoc.Telematici, d.Documentale.EDoc.Ricevute,
                             d.Mervaso, d.ImportaDati, d.Definizioni, d.Porting, d.ControlliTelematici})
        CreaDirectory(c);
    // This test has to precede the recursive removal below: an empty or root-like path must never
    // reach it.
    if (d.Temp.size() <= 3)
        GeneraEccezione(QStringLiteral("Cartella temporanea di sistema non valida."));
    EliminaDirectoryTempTerminate();
    // Everything goes, sub-folders and hidden files too: the folder is ours alone (one
    // with our process id was left by a copy that ended).
    if (QFileInfo::exists(d.Temp))
        QDir(d.Temp).removeRecursively();
    CreaDirectory(d.Temp);
    CreaDirectory(d.ISA);
}

void EliminaDirectoryTempTerminate()
{
    const QString& temp = PrgConf.Dirs.Temp;
    if (temp.size() <= 3)
        return;
    // The last part of Temp is this copy's process id; the folders beside it belong to other
    // copies of the same product and year.
    const QString proprio = QDir(temp).dirName();
    QDir padre(temp);
    if (!padre.cdUp())
        return;
    // Symbolic links are left out of the list, so a link placed here is not treated as a leftover
    // folder.
    for (const QFileInfo& f : padre.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        bool ok = false;
        const qint64 pid = f.fileName().toLongLong(&ok);
        // Only names that are exactly a positive number are considered. "0123" parses as 123 but
        // is not written that way, so it is left alone, as are this copy's folder and anything
        // with letters.
        if (!ok || pid <= 0 || f.fileName() == proprio || f.fileName() != QString::number(pid))
            continue;
        // The id alone is checked, so a folder stays while any process now has that number, even
        // if it is another program.
        if (!ProcessRunning(pid))
            QDir(f.absoluteFilePath()).removeRecursively();
    }
}

QString GetDirectoryTemp()
{
    const QString& temp = PrgConf.Dirs.Temp;
    // The folder may have been removed while the program was running, so it is made again on
    // request. The path is returned even when that fails.
    if (temp.size() > 3 && !QFileInfo(temp).isDir()) {
        // the user's private folder first, with its own rights: never below one not ours
        // best effort: a folder that cannot be made is said by the writer that needs it,
        // with its own name and reason
        if (!CartellaTempUtente().isEmpty())
            QDir().mkpath(temp);
    }
    return temp;
}

void ImpostaNomiFile()
{
    // All the names hang from folders computed by ImpostaDirectory, so that has to run first. Most
    // also contain the year, so a new year starts with new files.
    const QString& configs = PrgConf.Dirs.Configs.Configs;
    PrgConf.Impostazioni.NomeFileSuDisco = configs + QStringLiteral("Impostazioni_") + anno() + QStringLiteral(".txt");
    PrgConf.Impostazioni.NomeFileSuDiscoAnnoPrecedente =
        configs + QStringLiteral("Impostazioni_") + IntToStr(ANNO_PRECEDENTE) + QStringLiteral(".txt");
    PrgConf.AppOptions.FileName = PrgConf.Dirs.Configs.AppConfig
                                  + QFileInfo(NomeFileProgramma()).completeBaseName() + QStringLiteral(".txt");
    PrgConf.UserOptions.FileName =
        PrgConf.Dirs.Configs.UserConfig + PrgConf.AppInfo.UserName + QLatin1Char('-') + anno() + QStringLiteral(".txt");
    PrgConf.Suggerimenti.FileName = configs + QStringLiteral("Sugg-") + anno() + QStringLiteral(".txt");
    PrgConf.Apps.FileName = configs + QStringLiteral("Apps-") + anno() + QStringLiteral(".txt");
    PrgConf.Apps.FileNameMenu = configs + QStringLiteral("MenuApps-") + anno() + QStringLiteral(".txt");
    PrgConf.NomeFileLogEccezioni =
        configs + QStringLiteral("ErrorLog_") + PrgConf.AppInfo.Sigla + QLatin1Char('_') + anno() + QStringLiteral(".txt");
    PrgConf.FileSemaforo.NomeFile = PrgConf.Dirs.App + QStringLiteral("semaforo.txt");
    // From here on the function sets starting values, not names. Calling it again after the user's
    // choices have been read would overwrite them.
    PrgConf.Impostazioni.Utente.CurrentSkin = -1;
    PrgConf.CheckCFInStatoQuadri = true;
    PrgConf.ShowSplashForm = true;
    PrgConf.ShowProgressMaskForm = true;
}

// ---------------------------------------------------------------- command line

void LeggiCommandLine(const QStringList& parametri, int maxLenDichiarante)
{
    TPrgConfCommandLine& cl = PrgConf.CommandLine;
    // Refusals are collected and shown in one message at the end, so a bad value does not stop the
    // switches that follow it.
    QStringList errori;
    const auto rifiuta = [&errori](const QString& sw, const QString& valore, const QString& motivo) {
        errori << sw + valore + QStringLiteral(": ") + motivo;
    };
    const auto taglia = [maxLenDichiarante](const QString& v) {
        // A limit of zero or less means no limit. The cut comes after the character check, so a
        // wrong character beyond the limit still refuses the whole code.
        return maxLenDichiarante > 0 && v.size() > maxLenDichiarante ? v.left(maxLenDichiarante) : v;
    };
    const QString motivoCodice = QStringLiteral("il codice può contenere solo lettere, cifre, spazi e il carattere _");
    const QString motivoIntero = QStringLiteral("il valore deve essere un numero intero");

    bool cfVisto = false;
    for (const QString& parametro : parametri) {
        // Upper-casing lets switches be typed in any case, but it also means that values, the user
        // name included, are stored in capitals.
        const QString u = parametro.toUpper();
        for (const QString& sw : switchCommandLine()) {
            // A switch is looked for anywhere in the parameter, so one parameter can carry
            // several. Only the first occurrence of each is read.
            const int p = int(u.indexOf(sw));
            if (p < 0)
                continue;
            const QString v = valoreSwitch(u, p + int(sw.size()));
            if (sw == QLatin1String("/CF=")) {
                if (!codiceValido(v)) {
                    rifiuta(sw, v, motivoCodice);
                    // Moves on to the next switch of the same parameter; a refused code leaves the
                    // previous EditTextValue in place.
                    continue;
                }
                PrgConf.SelDich.EditTextValue = taglia(v);
                cl.StartConBarraCF = true;
                cfVisto = true;
            } else if (sw == QLatin1String("/PI=")) {
                if (!codiceValido(v)) {
                    rifiuta(sw, v, motivoCodice);
                    continue;
                }
                // Fills the same field as "/CF=" but does not set StartConBarraCF or cfVisto, so
                // "/QUADRO=" has no effect after this switch alone.
                PrgConf.SelDich.EditTextValue = taglia(v);
            } else if (sw == QLatin1String("/QUADRO=")) {
                // Without an accepted "/CF=" earlier in the parameters the number is ignored, with
                // no message.
                if (!cfVisto)
                    continue;
                bool ok = false;
                cl.ApriQuadro = v.toInt(&ok);
                if (!ok) {
                    cl.ApriQuadro = 0;
                    rifiuta(sw, v, motivoIntero);
                }
            } else if (sw == QLatin1String("/SHOWBOXPDF")) {
                cl.ShowBoxPDF = true;
            } else if (sw == QLatin1String("/RUNHANDLE=")) {
                bool ok = false;
                // The value is read as an unsigned decimal number; on failure the handle goes back
                // to 0.
                cl.RunHandle = quintptr(v.toULongLong(&ok));
                if (!ok) {
                    cl.RunHandle = 0;
                    rifiuta(sw, v, motivoIntero);
                }
            } else if (sw == QLatin1String("/USERNAME=")) {
                cl.UserName = v;
            } else if (sw == QLatin1String("/PASSWORD=")) {
                if (!esadecimaleValido(v)) {
                    rifiuta(sw, v, QStringLiteral("il valore deve essere un testo esadecimale"));
                    continue;
                }
                cl.Password = daEsadecimale(v);
            } else if (sw == QLatin1String("/EXPOZR=")) {
                // Text other than TRUE turns the export off, but FALSE is the only such value
                // accepted without a warning.
                cl.ExpoZR = v == QLatin1String("TRUE");
                if (!cl.ExpoZR && v != QLatin1String("FALSE"))
                    rifiuta(sw, v, QStringLiteral("valori ammessi: TRUE o FALSE"));
            }
        }
    }
    if (!errori.isEmpty())
        ViewMessaggio(QStringList{QStringLiteral("Parametri della riga di comando non validi (ignorati):"), QString()}
                          + errori,
                      QString(), MSG_KIND_ATTENZIONE);
}

void LeggiCommandLine()
{
    // Before the main window exists there is no length to respect, and the 0 passed instead leaves
    // the codes uncut.
    LeggiCommandLine(ParametriCommandLine(), FinestraPrincipale ? FinestraPrincipale->MaxLengthDichiarante() : 0);
}

bool RichiestaEsportazioneBatch(const QStringList& parametri)
{
    // Applies the same reading rule as LeggiCommandLine without storing anything or showing
    // messages. When the switch is repeated, the last parameter that contains it decides, so
    // "/EXPOZR=TRUE" followed by "/EXPOZR=FALSE" gives false.
    bool batch = false;
    const QString sw = QStringLiteral("/EXPOZR=");
    for (const QString& parametro : parametri) {
        const QString u = parametro.toUpper();
        const int p = int(u.indexOf(sw));
        if (p >= 0)
            batch = valoreSwitch(u, p + int(sw.size())) == QLatin1String("TRUE");
    }
    return batch;
}

// ---------------------------------------------------------------- telematic and documents folders

QString GetDirectoryTelematiciPredefinita()
{
    // The title is part of the path, so the default changes with it and is worked out again at
    // each call.
    return PrgConf.Dirs.App + QStringLiteral("Telematici/") + PrgConf.AppInfo.Titolo + QLatin1Char('/');
}

void ReimpostaDirectoryTelematici()
{
    PrgConf.Dirs.Telematici = GetDirectoryTelematiciPredefinita();
    PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Telematici + QStringLiteral("Telematici Non controllati/");
    // Creating the inner folder also creates the telematic folder above it, so one call is enough.
    QDir().mkpath(PrgConf.Dirs.TelematiciTemp);
}

void ImpostaDirectoryTelematici(const QString& cartella)
{
    // An empty setting is the way back to the default folder.
    if (cartella.isEmpty()) {
        ReimpostaDirectoryTelematici();
        return;
    }
    const QString c = NormalizzaCartella(cartella);
    // The comparison comes after normalisation, so the same folder written with backslashes or
    // without the final slash counts as unchanged.
    if (c == PrgConf.Dirs.Telematici)
        return;
    const QString cosa = QStringLiteral("telematici");
    if (!QDir().mkpath(c)) {
        // The default is restored before the message is shown, because the last argument is read
        // from PrgConf.Dirs.Telematici and must name the folder that takes over.
        ReimpostaDirectoryTelematici();
        mostraErroreCartella(cosa, c, PrgConf.Dirs.Telematici);
        return;
    }
    const QString nonControllati = c + QStringLiteral("Telematici Non controllati/");
    if (!QDir().mkpath(nonControllati)) {
        ReimpostaDirectoryTelematici();
        mostraErroreCartella(cosa, nonControllati, PrgConf.Dirs.Telematici);
        return;
    }
    // Both fields change together and only once both folders exist, so a failure halfway cannot
    // leave them under different parents.
    PrgConf.Dirs.Telematici = c;
    PrgConf.Dirs.TelematiciTemp = nonControllati;
}

QString GetDirectoryDocumentiPredefinita()
{
    return PrgConf.Dirs.App + QStringLiteral("Documenti/") + PrgConf.AppInfo.Titolo + QLatin1Char('/');
}

void ReimpostaDirectoryDocumenti()
{
    PrgConf.Dirs.Documenti = GetDirectoryDocumentiPredefinita();
    // The property documents sit under Documenti/Immobili by year, outside the folder named after
    // the title, so each path needs its own creation call.
    PrgConf.Dirs.DocumentiImmobili = PrgConf.Dirs.App + QStringLiteral("Documenti/Immobili/") + anno() + QLatin1Char('/');
    QDir().mkpath(PrgConf.Dirs.Documenti);
    QDir().mkpath(PrgConf.Dirs.DocumentiImmobili);
}

void ImpostaDirectoryDocumenti(const QString& cartella)
{
    if (cartella.isEmpty()) {
        ReimpostaDirectoryDocumenti();
        return;
    }
    const QString c = NormalizzaCartella(cartella);
    // Nothing is created or changed when the folder is already the current one.
    if (c == PrgConf.Dirs.Documenti)
        return;
    const QString cosa = QStringLiteral("documenti");
    if (!QDir().mkpath(c)) {
        // As with the telematic folders, the reset comes first so that the message reports the
        // default now in use.
        ReimpostaDirectoryDocumenti();
        mostraErroreCartella(cosa, c, PrgConf.Dirs.Documenti);
        return;
    }
    // A chosen folder gets its own complete sub-path: "/srv/doc" leads to
    // "/srv/doc/Documenti/Immobili/", followed by the year.
    const QString immobili = c + QStringLiteral("Documenti/Immobili/") + anno() + QLatin1Char('/');
    if (!QDir().mkpath(immobili)) {
        ReimpostaDirectoryDocumenti();
        mostraErroreCartella(cosa, immobili, PrgConf.Dirs.Documenti);
        return;
    }
    // Stored last, after both folders have been made; until then the previous pair stays in force.
    PrgConf.Dirs.Documenti = c;
    PrgConf.Dirs.DocumentiImmobili = immobili;
}
