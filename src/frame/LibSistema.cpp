/*
 * Looks up facts about the machine and the user's session and gives them to the rest of the
 * program as plain values. Most lookups signal absence with an empty string, false or a fixed
 * number, and don't raise. The Desktop Telematico functions build on one another: the installation
 * folder comes from the settings or from the operator, the launcher and the log are found below
 * it, and the log supplies the users to choose from. Code-to-name lookups share one table search,
 * and folders meant for concatenation end in a slash.
 */
#include "frame/LibSistema.h"

#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "platform/IniFile.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMap>
#include <QMimeDatabase>
#include <QPrinterInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTextStream>
#include <QUrl>
#include <utility>

namespace {
// Empty stays empty, because adding the slash would turn "no folder" into the root and defeat the
// callers' isEmpty tests. "/opt/x" becomes "/opt/x/"; a folder already ending in a slash is
// unchanged.
QString conSeparatore(const QString& cartella)
{
    if (cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')))
        return cartella;
    return cartella + QLatin1Char('/');
}

// The isFile test is needed because folders normally carry the execute permission too.
bool eseguibile(const QString& file)
{
    const QFileInfo fi(file);
    return fi.isFile() && fi.isExecutable();
}
} // namespace

// ---------------------------------------------------------------- Java

QString GetPathJava()
{
    const QString javaHome = qEnvironmentVariable("JAVA_HOME").trimmed();
    if (!javaHome.isEmpty()) {
        // The first hit wins, so bin/java is preferred to the one under jre. When neither can be
        // run, the search goes on to the PATH.
        for (const QString& sotto : {QStringLiteral("bin/java"), QStringLiteral("jre/bin/java")}) {
            const QString java = QDir(javaHome).filePath(sotto);
            if (eseguibile(java))
                return conSeparatore(QFileInfo(java).absolutePath());
        }
    }
    const QString trovato = QStandardPaths::findExecutable(QStringLiteral("java"));
    if (trovato.isEmpty())
        return QString();
    // The runtime's own folder, not the link that the PATH names.
    const QString reale = QFileInfo(trovato).canonicalFilePath();
    // canonicalFilePath answers empty when it cannot resolve the file; the name found in the PATH
    // is then kept and tested below.
    const QString java = reale.isEmpty() ? trovato : reale;
    if (!eseguibile(java))
        return QString();
    return conSeparatore(QFileInfo(java).absolutePath());
}

// ---------------------------------------------------------------- disks

QString GetListaDrive()
{
    return QString();
}

namespace {
// Decides by the name of the file system type, so a type missing from the list counts as not being
// on the network.
bool fileSystemDiRete(const QString& path)
{
    QString p = path;
    // The nearest existing folder tells the file system of a path still to be made.
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString su = QFileInfo(p).absolutePath();
        // The root is its own parent; without this exit the climb would never end.
        if (su == p)
            break;
        p = su;
    }
    const QStorageInfo si(p);
    if (!si.isValid())
        return false;
    const QString tipo = QString::fromLatin1(si.fileSystemType()).toLower();
    static const QStringList rete{QStringLiteral("nfs"),       QStringLiteral("nfs4"),
                                  QStringLiteral("cifs"),      QStringLiteral("smbfs"),
                                  QStringLiteral("smb3"),      QStringLiteral("ncpfs"),
                                  QStringLiteral("afs"),       QStringLiteral("9p"),
                                  QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs"),
                                  QStringLiteral("davfs"),     QStringLiteral("fuse.davfs2"),
                                  QStringLiteral("glusterfs"), QStringLiteral("fuse.glusterfs"),
                                  QStringLiteral("ceph"),      QStringLiteral("fuse.rclone")};
    return rete.contains(tipo);
}

// Guards both public tests: for a blank path, or one with no valid volume, IsDiscoLocale and
// IsDiscoDiRete both answer false. One being false therefore does not imply that the other is
// true.
bool esistePercorso(const QString& path)
{
    return !path.trimmed().isEmpty() && QStorageInfo(QFileInfo(path).absoluteFilePath()).isValid();
}
} // namespace

bool IsDiscoLocale(const QString& path)
{
    return esistePercorso(path) && !fileSystemDiRete(path);
}

bool IsDiscoDiRete(const QString& path)
{
    return esistePercorso(path) && fileSystemDiRete(path);
}

bool MapNetworkDrive(const QString& pathUNC, const QString& drive)
{
    // The letter is normalised only for the message: "Z" becomes "Z:" and "Z:/dati" is cut to
    // "Z:".
    QString d = drive;
    if (d.size() == 1)
        d += QLatin1Char(':');
    else if (d.size() > 2)
        d = d.left(2);
    ViewMessaggio(QStringList{QStringLiteral("MapNetworkDrive"),
                              QStringLiteral("Errore: operazione non disponibile su questo sistema"),
                              QStringLiteral("PathUNC: ") + pathUNC, QStringLiteral("Drive: ") + d},
                  QString(), MSG_KIND_ERRORE);
    return false;
}

void ImpostaEnableLinkedConnections()
{
    ViewMessaggioTesto(QStringLiteral("Operazione non disponibile su questo sistema: le unità di rete "
                                      "montate sono visibili a tutti i programmi dell'utente."),
                       QString(), MSG_KIND_INFORMAZIONE);
}

// Exceptions stop here and go to the log, so a caller does not learn that the file was not
// written.
void ScriviInfoXSetupZR()
{
    try {
        IniFile ini(PrgConf.Dirs.Configs.Configs + QStringLiteral("InfoSetupZR.txt"));
        const QString univoco = ini.readString(QStringLiteral("Globale"), QStringLiteral("DriveUnivoco"));
        // Writes back the value just read, so the shared setting keeps its content.
        ini.writeString(QStringLiteral("Globale"), QStringLiteral("DriveUnivoco"), univoco);
        // The section is named computer*user, which gives each pair its own entry in the same
        // file.
        ini.writeString(PrgConf.AppInfo.NomeComputer + QLatin1Char('*') + PrgConf.AppInfo.UserName,
                        QStringLiteral("DriveAssegnati"), GetListaDrive());
        if (!ini.save())
            GeneraEccezione(QStringLiteral("Impossibile scrivere il file: ") + ini.fileName());
    } catch (...) {
        LogEccezione(QStringLiteral("ScriviInfoXSetupZR"));
    }
}

// ---------------------------------------------------------------- Desktop Telematico

namespace {
// The quotation marks are part of the text, since the name is shown quoted in the messages.
const QString DESKTOP_TELEMATICO = QStringLiteral("\"Desktop Telematico\"");
}

// The agency's launcher: the Windows name first, then the names it has elsewhere.
QString GetNomeProgrammaDesktopTelematico(const QString& cartella)
{
    const QString base = conSeparatore(cartella) + QStringLiteral("DesktopTelematico/");
    for (const QString& nome : {QStringLiteral("DesktopTelematico.exe"), QStringLiteral("DesktopTelematico"),
                                QStringLiteral("DesktopTelematico.sh")})
        if (QFileInfo(base + nome).isFile())
            return base + nome;
    // With no launcher on disk the answer is still a name, useful in messages. Callers must
    // therefore test that the file exists and not that the string is non-empty.
    return base + QStringLiteral("DesktopTelematico.exe");
}

// Answers a folder with a trailing slash in which a launcher was found, or empty. It may open a
// folder dialog, so it needs an operator at the screen.
QString GetPathInstallazioneDesktopTelematico()
{
    const QString ricordata = conSeparatore(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico);
    // The remembered folder is checked again each time, as the program may have been moved or
    // removed since; the operator is then asked anew.
    if (!ricordata.isEmpty() && QFileInfo(GetNomeProgrammaDesktopTelematico(ricordata)).isFile())
        return ricordata;
    const QString scelta = conSeparatore(GetSelDirectory(
        QDir::homePath(), QStringLiteral("Selezionare il percorso di installazione di ") + DESKTOP_TELEMATICO));
    if (scelta.isEmpty())
        return QString();
    if (QFileInfo(GetNomeProgrammaDesktopTelematico(scelta)).isFile()) {
        // Only a folder that passed the launcher test is stored, so a wrong choice leaves the
        // earlier setting as it was.
        PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = scelta;
        return scelta;
    }
    ViewMessaggioTesto(QStringLiteral("Programma ") + scelta
                           + QStringLiteral("DesktopTelematico/DesktopTelematico.exe non trovato"),
                       QString(), MSG_KIND_INFORMAZIONE);
    return QString();
}

void ApriDesktopTelematico()
{
    const QString cartella = GetPathInstallazioneDesktopTelematico();
    if (cartella.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Programma non installato"), QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    const QString programma = GetNomeProgrammaDesktopTelematico(cartella);
    if (!QFileInfo(programma).isFile()) {
        ViewMessaggio(QStringList{QStringLiteral("Programma non trovato"), programma}, QString(),
                      MSG_KIND_INFORMAZIONE);
        return;
    }
    // The launcher starts with its own folder as the working directory.
    RunShellOpen(programma, QString(), QFileInfo(programma).absolutePath());
}

// Reads the log from start to end and keeps one record per user in a list, not a map, so that the
// order of the latest lines survives.
QStringList VociDesktopTelematico(const QString& fileLog)
{
    QFile f(fileLog);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        GeneraEccezione(QStringLiteral("Impossibile leggere il file: ") + fileLog);

    // User -> folder; a later line of the same user replaces the earlier one and
    // moves to the end. The marker is found ignoring case; user and folder keep
    // theirs, since folder names here are case-sensitive.
    QList<std::pair<QString, QString>> record;
    const QString marcatore = QStringLiteral("desktopdb - user:");
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString riga = in.readLine();
        const qsizetype p = riga.indexOf(marcatore, 0, Qt::CaseInsensitive);
        if (p < 0)
            continue;
        // Skips the marker and the one character after it. From "desktopdb - user: anna /home/db"
        // there remains "anna /home/db", which splits at the first space into user "anna" and
        // folder "/home/db".
        const QString resto = riga.mid(p + marcatore.size() + 1).trimmed();
        const qsizetype spazio = resto.indexOf(QLatin1Char(' '));
        // A line with a user but no folder has no space left after trimming, and is ignored.
        if (spazio <= 0)
            continue;
        const QString u = resto.left(spazio);
        const QString c = QDir::fromNativeSeparators(resto.mid(spazio).trimmed());
        // This test comes before the removal below: a later line whose folder is gone leaves the
        // user's earlier, still existing folder in the list.
        if (c.isEmpty() || !QFileInfo(c).isDir())
            continue;
        // Runs backwards so that removing an element does not shift those still to be visited.
        // Users are compared ignoring case, so "Anna" replaces "anna".
        for (qsizetype i = record.size() - 1; i >= 0; --i)
            if (record[i].first.compare(u, Qt::CaseInsensitive) == 0)
                record.removeAt(i);
        record.append({u, c});
    }
    QStringList voci;
    // The " - " put here is the separator that GetPathDaDesktopTelematico searches for; the two
    // must change together.
    for (const auto& r : record)
        voci << r.first + QStringLiteral(" - ") + r.second;
    return voci;
}

// Both outputs are filled only when the answer is true; on every other way out they are empty.
bool GetPathDaDesktopTelematico(QString& utente, QString& cartella)
{
    utente.clear();
    cartella.clear();
    try {
        const QString installazione = GetPathInstallazioneDesktopTelematico();
        if (installazione.isEmpty() || !QFileInfo(installazione).isDir()) {
            ViewMessaggioTesto(QStringLiteral("Programma ") + DESKTOP_TELEMATICO + QStringLiteral(" non installato"),
                               QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        // The installation folder already ends in a slash, so the relative path can simply be
        // appended.
        const QString log = installazione + QStringLiteral("DesktopTelematico/Logs/rcp.log");
        if (!QFileInfo::exists(log)) {
            ViewMessaggio(QStringList{QStringLiteral("File non trovato"), log}, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        const QStringList voci = VociDesktopTelematico(log);
        QString scelta;
        if (ViewInputMessaggio(QStringLiteral("Selezionare utente e percorso ") + DESKTOP_TELEMATICO,
                               QString(), scelta, 3, voci, MSG_KIND_CONFERMA, {BTN_OK, BTN_ANNULLA}, BTN_OK)
            != MR_OK)
            return false;
        if (scelta.trimmed().isEmpty()) {
            ViewMessaggioTesto(QStringLiteral("Utente non selezionato"), QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        // The user is what stands before the separator the list put there, so a
        // folder holding "-" is kept whole.
        const qsizetype sep = scelta.indexOf(QStringLiteral(" - "));
        if (sep < 0) {
            ViewMessaggioTesto(QStringLiteral("Utente non selezionato"), QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        // The first separator splits the entry and its three characters are skipped: "u1 - /dati/a
        // - b" gives user "u1" and folder "/dati/a - b/".
        utente = scelta.left(sep).trimmed();
        cartella = conSeparatore(scelta.mid(sep + 3).trimmed());
        return true;
    } catch (...) {
        // Cleared again because the exception may have come after one of them was set.
        utente.clear();
        cartella.clear();
        LogEccezione(QStringLiteral("GetPathDaDesktopTelematico"));
        return false;
    }
}

// ---------------------------------------------------------------- files, printer, screen

QString GetProgrammaAssociato(const QString& nomeFile)
{
    // MatchExtension looks at the name alone, so the file need not exist or be readable.
    const QMimeType tipo = QMimeDatabase().mimeTypeForFile(nomeFile, QMimeDatabase::MatchExtension);
    // The default type is what Qt answers for an unknown extension; asking for its program would
    // say nothing about this file.
    if (!tipo.isValid() || tipo.isDefault())
        return QString();
    QProcess xdg;
    xdg.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), tipo.name()});
    // Waits at most ten seconds, blocking the caller. A tool that cannot be started also ends
    // here, since the wait then fails.
    if (!xdg.waitForFinished(10000) || xdg.exitCode() != 0) {
        // Ends a process still running after the timeout and gives it a second to go, before the
        // QProcess is destroyed.
        xdg.kill();
        xdg.waitForFinished(1000);
        return QString();
    }
    // The answer is the name of a desktop entry, not a program; only the first is kept if several
    // are separated by semicolons.
    const QString desktop = QString::fromUtf8(xdg.readAllStandardOutput()).trimmed().section(QLatin1Char(';'), 0, 0);
    if (desktop.isEmpty())
        return QString();
    const QString fileDesktop = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktop);
    if (fileDesktop.isEmpty())
        return QString();
    const IniFile voce(fileDesktop);
    QString comando = voce.readString(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")).trimmed();
    // The program without its arguments.
    QString programma;
    // A quoted program may contain spaces: "/opt/a b/prog" %f gives /opt/a b/prog, while prog %U
    // gives prog.
    if (comando.startsWith(QLatin1Char('"')))
        programma = comando.mid(1).section(QLatin1Char('"'), 0, 0);
    else
        programma = comando.section(QLatin1Char(' '), 0, 0);
    if (programma.isEmpty())
        return QString();
    // An absolute path is taken as it is if the file exists; a bare name is searched for in the
    // PATH below.
    if (QFileInfo(programma).isAbsolute())
        return QFileInfo(programma).isFile() ? programma : QString();
    return QStandardPaths::findExecutable(programma);
}

// Two conditions must hold: the printer can do duplex, and its default mode is a duplex one. A
// capable printer set to single-sided answers false.
bool CheckStampanteFronteRetro()
{
    const QPrinterInfo stampante = QPrinterInfo::defaultPrinter();
    if (stampante.isNull())
        return false;
    const QList<QPrinter::DuplexMode> modi = stampante.supportedDuplexModes();
    const bool capace = modi.contains(QPrinter::DuplexLongSide) || modi.contains(QPrinter::DuplexShortSide)
        || modi.contains(QPrinter::DuplexAuto);
    if (!capace)
        return false;
    const QPrinter::DuplexMode corrente = stampante.defaultDuplexMode();
    return corrente == QPrinter::DuplexLongSide || corrente == QPrinter::DuplexShortSide
        || corrente == QPrinter::DuplexAuto;
}

int GetDPISchermo()
{
    QScreen* schermo = QGuiApplication::primaryScreen();
    // This is the logical resolution, the one fonts are scaled by, and may differ from the panel's
    // physical density.
    return schermo ? qRound(schermo->logicalDotsPerInchX()) : -1;
}

int GetAltezzaFontSistema()
{
    // The system font and the screen can be asked for only once the application object exists.
    if (!QGuiApplication::instance())
        return -11;
    const QFont f = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    // A font sized in pixels needs no conversion; pixelSize is -1 when the size was given in
    // points.
    if (f.pixelSize() > 0)
        return -f.pixelSize();
    const int dpi = GetDPISchermo();
    // A point is 1/72 of an inch: 11 points at 96 dpi are 14.67 pixels, so the answer is -15.
    if (f.pointSizeF() > 0 && dpi > 0)
        return -qRound(f.pointSizeF() * dpi / 72.0);
    return -11;
}

void SetTextClipboard(const QString& testo)
{
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        return;
    c->clear();
    c->setText(testo);
}

// ---------------------------------------------------------------- lookups

int ConfrontaVersioni(const QString& a, const QString& b)
{
    // Pads to four parts so that the indexes below always exist: "5.1" becomes 5, 1 and two empty
    // parts.
    const auto parti = [](const QString& v) {
        QStringList p = v.split(QLatin1Char('.'));
        while (p.size() < 4)
            p << QString();
        return p;
    };
    const QStringList pa = parti(a);
    const QStringList pb = parti(b);
    // Three numbers decide; the fourth (the build) is not compared.
    for (int i = 0; i < 3; ++i) {
        // Compared as numbers, not text: "2.10" is newer than "2.9" and gives 2. An empty or
        // non-numeric part counts as 0, so "5.1" equals "5.1.0".
        const int na = pa[i].trimmed().toInt();
        const int nb = pb[i].trimmed().toInt();
        if (na < nb)
            return 0;
        if (na > nb)
            return 2;
    }
    return 1;
}

namespace {
struct CodiceNome {
    unsigned codice;
    const char* nome;
};

// Builds a row from the constant and its own spelling, so the code and the reported name cannot
// drift apart.
#define DZ_MSG(n) {n, #n}
const CodiceNome NOMI_MSG[] = {
    DZ_MSG(MSG_INIT_APP), DZ_MSG(MSG_RUN_APP), DZ_MSG(MSG_DONE_APP), DZ_MSG(MSG_INIT_APP_BEFORE_BDE_START),
    DZ_MSG(MSG_INIT_VIEW_LISTA_NOME_CAMPI), DZ_MSG(MSG_INIT_PRG), DZ_MSG(MSG_RUN_PRG), DZ_MSG(MSG_DONE_PRG),
    DZ_MSG(MSG_BEFORE_RUN_PRG), DZ_MSG(MSG_ON_TIMER), DZ_MSG(MSG_INIT_PRG_DATABASE), DZ_MSG(MSG_INIT_SQ_FORM),
    DZ_MSG(MSG_FREE_SQ_FORM), DZ_MSG(MSG_OPEN_SQ_FORM), DZ_MSG(MSG_CLOSE_SQ_FORM), DZ_MSG(MSG_INIT_MASK_FORM),
    DZ_MSG(MSG_FREE_MASK_FORM), DZ_MSG(MSG_AFTER_INIT_MASK_FORM), DZ_MSG(MSG_ON_ENTER), DZ_MSG(MSG_ON_EXIT),
    DZ_MSG(MSG_ON_KEY_DOWN), DZ_MSG(MSG_ON_CLICK_EDIT_BUTTON), DZ_MSG(MSG_ON_CLICK),
    DZ_MSG(MSG_ON_EXIT_EDIT_EXTERNAL), DZ_MSG(MSG_ON_ENTER_EDIT_EXTERNAL), DZ_MSG(MSG_ON_KEY_PRESS),
    DZ_MSG(MSG_ON_CLOSEUP), DZ_MSG(MSG_ON_NEW_DICH), DZ_MSG(MSG_ON_SAVE_DB_INIT_TRANSACTION),
    DZ_MSG(MSG_ON_SAVE_DB), DZ_MSG(MSG_ON_DELETE_DB), DZ_MSG(MSG_ON_SAVE_DB_RICALCOLO),
    DZ_MSG(MSG_ON_AFTER_SAVE_DB), DZ_MSG(MSG_ON_AFTER_SAVE_DB_RICALCOLO), DZ_MSG(MSG_ON_AFTER_DELETE_DB),
    DZ_MSG(MSG_ON_QUADRO_VUOTO), DZ_MSG(MSG_ON_MENU), DZ_MSG(MSG_SETUP_CAMPI), DZ_MSG(MSG_DORIPRESA),
    DZ_MSG(MSG_CALCOLO), DZ_MSG(MSG_REFRESH_SQ), DZ_MSG(MSG_OPEN_MASKFORM), DZ_MSG(MSG_MODIFICA_AU),
    DZ_MSG(MSG_BEFORE_CONVALIDA_DICHIARANTE), DZ_MSG(MSG_AFTER_CONVALIDA_DICHIARANTE),
    DZ_MSG(MSG_IF_ESEGUI_RICALCOLO), DZ_MSG(MSG_AFTER_FREE_MASKFORM), DZ_MSG(MSG_BEFORE_CONVALIDA_GRUPPO),
    DZ_MSG(MSG_AFTER_CONVALIDA_GRUPPO), DZ_MSG(MSG_DICHIARAZIONE_VERIFICATA), DZ_MSG(MSG_BEFORE_CREATE_FILE_DBF),
    DZ_MSG(MSG_AFTER_CREATE_FILE_DBF), DZ_MSG(MSG_BEFORE_RESTRUCTURE_FILE_DBF),
    DZ_MSG(MSG_AFTER_RESTRUCTURE_FILE_DBF), DZ_MSG(MSG_BEFORE_CHECK_FILE_DBF), DZ_MSG(MSG_AFTER_CHECK_FILE_DBF),
    DZ_MSG(MSG_BEFORE_DUPLICA_ELEMENTO), DZ_MSG(MSG_AFTER_DUPLICA_ELEMENTO), DZ_MSG(MSG_STATO_QUADRI),
    DZ_MSG(MSG_COMANDO_NASCOSTO), DZ_MSG(MSG_DISTURBA), DZ_MSG(MSG_INIZIO_IMPORTA_DA_TELEMATICO),
    DZ_MSG(MSG_IMPORTA_DA_TELEMATICO), DZ_MSG(MSG_FINE_IMPORTA_DA_TELEMATICO),
};
#undef DZ_MSG
// Stops the build when rows are added or lost without updating the count.
static_assert(std::size(NOMI_MSG) == 64, "the program names 64 event codes");

// The codes have gaps, for instance between 16 and 19, so the table is searched by code and never
// indexed by it.
const CodiceNome NOMI_TIPO_INPUT[] = {
    {0, "TIPO_INPUT_NONE"},
    {1, "TIPO_INPUT_STRINGA"},
    {2, "TIPO_INPUT_DOUBLE_0_MAX_NO_ARR"},
    {3, "TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR"},
    {4, "TIPO_INPUT_DOUBLE_0_MAX_ARR"},
    {5, "TIPO_INPUT_DOUBLE_MIN_MAX_ARR"},
    {6, "TIPO_INPUT_DECIMAL_0_100"},
    {7, "TIPO_INPUT_DATA"},
    {8, "TIPO_INPUT_STRINGA_NUMERICA"},
    {9, "TIPO_INPUT_INT_0_MAX"},
    {10, "TIPO_INPUT_INT_MIN_MAX"},
    {11, "TIPO_INPUT_DATA_DAY"},
    {12, "TIPO_INPUT_CHECKBOX"},
    {13, "TIPO_INPUT_M_F"},
    {14, "TIPO_INPUT_S_N"},
    {15, "TIPO_INPUT_MESI"},
    {16, "TIPO_INPUT_N_DECIMALI"},
    {19, "TIPO_INPUT_GG_MM"},
    {20, "TIPO_INPUT_MM_AAAA"},
    {23, "TIPO_INPUT_COMBOBOX"},
    {24, "TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC"},
    {25, "TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC"},
    {26, "TIPO_INPUT_STRINGA_NUMERICA_DECIMAL"},
    {50, "TIPO_INPUT_DATA_AAAA_MM_GG"},
    {60, "TIPO_INPUT_MEMO"},
    {65, "TIPO_INPUT_DBLOOKUP"},
    {100, "TIPO_INPUT_CODICI_ANAGRAFICA_UNICA"},
    {101, "TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA"},
    {102, "TIPO_INPUT_REGIONI"},
    {103, "TIPO_INPUT_CODICEATTIVITA"},
    {104, "TIPO_INPUT_ENTILOCALI"},
    {105, "TIPO_INPUT_PAESI"},
    {106, "TIPO_INPUT_UFFICIOIVA"},
    {107, "TIPO_INPUT_CODICETRIBUTO"},
    {108, "TIPO_INPUT_CAUSALIINPS"},
    {109, "TIPO_INPUT_NATURAGIURIDICA"},
    {110, "TIPO_INPUT_INAIL"},
    {111, "TIPO_INPUT_INPDAI"},
    {112, "TIPO_INPUT_INPS"},
    {113, "TIPO_INPUT_TABB"},
    {114, "TIPO_INPUT_TABCATASTALI"},
    {115, "TIPO_INPUT_ENTIPREVIDENZIALI"},
    {116, "TIPO_INPUT_PROVINCE"},
    {117, "TIPO_INPUT_CAP"},
    {118, "TIPO_INPUT_CODICICARICA"},
    {119, "TIPO_INPUT_UFFICILOCALI"},
    {120, "TIPO_INPUT_CODCATASTCOMUNE"},
    {121, "TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA"},
    {122, "TIPO_INPUT_CODICEATTIVITA2025"},
};
static_assert(std::size(NOMI_TIPO_INPUT) == 49, "the masks name 49 input types");

// Linear search in which the first match wins. N is deduced from the array, so one function serves
// tables of different lengths.
template <size_t N>
QString cerca(const CodiceNome (&tabella)[N], unsigned codice)
{
    for (const CodiceNome& v : tabella)
        if (v.codice == codice)
            return QString::fromLatin1(v.nome);
    return QString::number(codice);
}
} // namespace

QString GetNomeMsg(unsigned msg)
{
    return cerca(NOMI_MSG, msg);
}

QString GetNomeTipoInput(int tipoInput)
{
    // Negative values are handled first, because the conversion to unsigned would print -1 as
    // 4294967295.
    if (tipoInput < 0)
        return QString::number(tipoInput);
    return cerca(NOMI_TIPO_INPUT, unsigned(tipoInput));
}

QString GetTestoHeader()
{
    // The main window may not exist yet, or no longer, hence the null test.
    TMainFormFrame* main = MainFormFrame();
    return main ? main->TestoHeader() : QString();
}

QString GetPathPormedix()
{
    return PrgConf.Dirs.Pormedix;
}

namespace {
QString generaId(const QString& prefisso)
{
    QString id = prefisso;
    // bounded excludes its upper limit, so each digit runs from 0 to 8. With the two-letter prefix
    // the result has nine characters, such as TE0358142.
    for (int i = 0; i < 7; ++i)
        id += QChar(u'0' + QRandomGenerator::global()->bounded(9));
    return id;
}
} // namespace

QString GeneraIdTerreno()
{
    return generaId(QStringLiteral("TE"));
}

QString GeneraIdFabbricato()
{
    return generaId(QStringLiteral("FB"));
}
