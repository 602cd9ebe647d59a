/*
 * Checks how the frame builds its global PrgConf: from the program's path, an optional .cfg file
 * beside the program, and the command line. The tests follow the order the functions depend on:
 * LeggiInfoSistema reads the path, GetRootInst finds the installation prefix, ImpostaDirectory and
 * ImpostaNomiFile compose paths, and CreaDirectoryApplicazione touches the disk. PrgConf is shared
 * by the whole process, so the fixture resets it around each test and rows of a table clear it or
 * read it again themselves. Refusals reach the test as exceptions or as messages recorded by the
 * scripted UI.
 */
#include "AvvioTest.h"

#include "frame/LibConfig.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QFileInfo>

#include <sys/stat.h>

namespace avvio {
namespace {

// Brings PrgConf to the state that the path functions start from, without running the program: the
// product handler, which otherwise supplies the code and title, is not involved here.
class ConfigTest : public AvvioTest {
protected:
    void SetUp() override
    {
        // The base fixture must come first: it resets the globals and sets the program path that
        // LeggiInfoSistema then takes apart. The code and title follow, because folder names such
        // as QRT2025 and "Dazaderuvuved 770 - 2025" are made from them.
        AvvioTest::SetUp();
        LeggiInfoSistema();
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    }

    // Writes the configuration file next to the program, under the executable's name. The text is
    // stored as Windows-1252, so an accented letter as in "Città" is one byte and the reader has
    // to decode it. The application folder is made here because the base fixture only names it.
    void ScriviCfg(const QString& testo)
    {
        QDir().mkpath(app);
        QFile f(app + QStringLiteral("dazaderuvuved770.cfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1252::encode(testo));
    }
};

} // namespace

TEST_F(ConfigTest, SystemFactsAndDefaults)
{
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    // The program path ends in Telvacor/Rivoroz/dazaderuvuved770. The folder holding the program
    // becomes RootApp, without a slash, and the one above it becomes RootBase, with a slash; code
    // that joins the two relies on that difference.
    EXPECT_EQ(a.RootDrive, QStringLiteral("/"));
    EXPECT_EQ(a.RootBase, QStringLiteral("Telvacor/"));
    EXPECT_EQ(a.RootApp, QStringLiteral("Rivoroz"));
    EXPECT_EQ(a.ExeName, QStringLiteral("dazaderuvuved770"));
    EXPECT_EQ(a.WinWinVer, wvUnknown);
    EXPECT_FALSE(a.UserName.isEmpty());
    EXPECT_FALSE(a.NomeComputer.isEmpty());
    // Three points mean a build number of four parts.
    EXPECT_EQ(a.Build.count(QLatin1Char('.')), 3);
    EXPECT_TRUE(a.UltimaModifica.isEmpty()); // the program file does not exist here

    ImpostaDatiAziendaPredefiniti();
    EXPECT_FALSE(PrgConf.Copyright.Azienda.isEmpty());
    ImpostaIndirizziPredefiniti();
    // No address is shipped: nothing is contacted until an office names its server.
    EXPECT_TRUE(PrgConf.UpgradeInfo.UrlFileTab.isEmpty());
    EXPECT_TRUE(PrgConf.Web.UrlNews.isEmpty());
    EXPECT_TRUE(PrgConf.Support.URLTicket.isEmpty());
    EXPECT_EQ(PrgConf.RintraccioImmobili.IdResTerreni, -1);
    EXPECT_EQ(PrgConf.ElencoVariazioniImmobili.IdResFabbricati, -1);
}

TEST_F(ConfigTest, WithoutCfgTheDefaultsStay)
{
    // The defaults are set before loading, since loading only replaces what a file provides.
    ImpostaDatiAziendaPredefiniti();
    ImpostaIndirizziPredefiniti();
    // Stands for the address given by the product. With no file it survives the load, whereas a
    // file that lacks the key clears it, as CfgWithoutUpgradeDisablesUpdates shows.
    PrgConf.UpgradeInfo.UrlFileIni = QStringLiteral("http://prodotto/uptxt/set-qrt-2025.txt");
    const TPrgConfCopyright prima = PrgConf.Copyright;
    CaricaConfigurazione();
    // The expected file name is recorded even though no such file exists.
    EXPECT_EQ(PrgConf.NomeFileEsterni, app + QStringLiteral("dazaderuvuved770.cfg"));
    EXPECT_EQ(PrgConf.UpgradeInfo.UrlFileIni, QStringLiteral("http://prodotto/uptxt/set-qrt-2025.txt"));
    EXPECT_EQ(PrgConf.Copyright.Azienda, prima.Azienda);
    EXPECT_FALSE(PrgConf.UpgradeInfo.Disabled);

    // Nobody named an update address: updates are off.
    PrgConf.UpgradeInfo.UrlFileIni.clear();
    // Loading again over the same globals turns Disabled from false to true, so the flag follows
    // the address found at load time.
    CaricaConfigurazione();
    EXPECT_TRUE(PrgConf.UpgradeInfo.Disabled);
}

TEST_F(ConfigTest, CfgReplacesSupplierTextsAndUpdateAddress)
{
    ImpostaDatiAziendaPredefiniti();
    ImpostaIndirizziPredefiniti();
    PrgConf.UpgradeInfo.UrlFileIni = QStringLiteral("http://prodotto/set.txt");
    // The folder is written with a backslash and has to come out as "Telvacor/". AppDir is left
    // out on purpose: RootApp must then keep the name taken from the program path.
    ScriviCfg(QStringLiteral("[App]\r\nBaseDir=Telvacor\\\r\n[Copyright]\r\nAzienda=Studio Città\r\n"
                             "Sito=www.studio.example\r\n[Upgrade]\r\nUrl=http://altro/uptxt/set-x.txt\r\n"));
    CaricaConfigurazione();
    EXPECT_EQ(PrgConf.AppInfo.RootBase, QStringLiteral("Telvacor/"));
    EXPECT_EQ(PrgConf.AppInfo.RootApp, QStringLiteral("Rivoroz"));
    EXPECT_EQ(PrgConf.Copyright.Azienda, QStringLiteral("Studio Città"));
    EXPECT_EQ(PrgConf.Copyright.Sito, QStringLiteral("www.studio.example"));
    EXPECT_TRUE(PrgConf.Copyright.Telefono.isEmpty()); // a missing key is empty
    EXPECT_EQ(PrgConf.UpgradeInfo.UrlFileIni, QStringLiteral("http://altro/uptxt/set-x.txt"));
    EXPECT_FALSE(PrgConf.UpgradeInfo.Disabled);
    EXPECT_TRUE(PrgConf.UpgradeInfo.UrlFileTab.isEmpty());
    EXPECT_TRUE(PrgConf.Web.UrlNews.isEmpty());
    EXPECT_TRUE(PrgConf.Support.URLTicket.isEmpty());
}

TEST_F(ConfigTest, CfgWithoutUpgradeDisablesUpdates)
{
    // The file exists but has no [Upgrade] section, and that counts as an answer: the product's
    // own address is dropped and not used as a fallback.
    ScriviCfg(QStringLiteral("[App]\r\nAppDir=Rivoroz\r\n"));
    PrgConf.UpgradeInfo.UrlFileIni = QStringLiteral("http://prodotto/set.txt");
    CaricaConfigurazione();
    EXPECT_TRUE(PrgConf.UpgradeInfo.UrlFileIni.isEmpty());
    EXPECT_TRUE(PrgConf.UpgradeInfo.Disabled);
}

TEST_F(ConfigTest, CfgBaseFolderOutsideTheProgramPathRaises)
{
    // "Altro" does not occur in the program path, so no installation prefix could be worked out
    // from it.
    ScriviCfg(QStringLiteral("[App]\r\nBaseDir=Altro\\\r\n"));
    try {
        CaricaConfigurazione();
        // FAIL records the failure and returns from the test; it throws nothing here, so the
        // handler below cannot swallow it.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Eccezione generata dalla funzione: CaricaConfigurazione\r\n"
                                              "[RootBase] non valida: ")
                                   + app + QStringLiteral("dazaderuvuved770.cfg"));
    }
}

TEST_F(ConfigTest, InstallationPrefixAndFolderSpelling)
{
    // One program path with the verdict expected from CheckRootBase and, where it is valid, the
    // prefix and base folder derived from it.
    struct Caso {
        const char* programma; // below the test folder
        bool valido;
        const char* rootInst;  // below the test folder
        const char* rootBase;
    };
    const Caso casi[] = {
        {"/casa/Telvacor/Rivoroz/p", true, "/casa/", "Telvacor/"},
        // Names differing in case are other folders here: the path's spelling is kept.
        {"/casa/TELVACOR/rivoroz/p", true, "/casa/", "TELVACOR/"},
        // "Telvacor" must be a whole folder name, and the one holding the application folder.
        {"/mioTelvacor/Telvacor/Rivoroz/p", true, "/mioTelvacor/", "Telvacor/"},
        {"/Telvacor/x/Telvacor/Rivoroz/p", true, "/Telvacor/x/", "Telvacor/"},
        {"/casa/Telvacor/Altro/p", false, "", ""},
        {"/casa/Rivoroz/p", false, "", ""},
    };
    for (const Caso& c : casi) {
        // Each row counts its own messages, so those of the row before must go.
        ui->shown.clear();
        SetNomeFileProgramma(dir.path() + QLatin1String(c.programma));
        // CheckRootBase works on what LeggiInfoSistema took from the path. Without this call it
        // would judge the previous row's folders.
        LeggiInfoSistema();
        ASSERT_EQ(CheckRootBase(), c.valido) << c.programma;
        if (!c.valido) {
            // A refused path gives a message and a false result, not an exception, and the message
            // names the whole program path.
            ASSERT_EQ(ui->shown.size(), 1u);
            EXPECT_EQ(ui->shown.back().text,
                      QStringLiteral("[RootBase] non valida: ") + NomeFileProgramma() + QStringLiteral("\r\nCheckRootBase"));
            continue;
        }
        // The prefix comes back without its leading slash, which is kept apart as RootDrive, so
        // the comparison puts it back. For /Telvacor/x/Telvacor/Rivoroz/p the prefix ends after
        // "x/": the last Telvacor is the base folder, not the first.
        const QString rootInst = GetRootInst();
        EXPECT_EQ(QStringLiteral("/") + rootInst, dir.path() + QLatin1String(c.rootInst)) << c.programma;
        EXPECT_EQ(PrgConf.AppInfo.RootBase, QLatin1String(c.rootBase)) << c.programma;
    }
}

TEST_F(ConfigTest, RootInstMissingBaseRaises)
{
    // Overwrites the name read from the path with one that the path does not contain. GetRootInst
    // must raise, because an empty or partial prefix would put every folder built from it in the
    // wrong place.
    PrgConf.AppInfo.RootBase = QStringLiteral("Assente/");
    EXPECT_THROW(GetRootInst(), Exception);
}

TEST_F(ConfigTest, FolderLayoutAndFileNames)
{
    // ImpostaDirectory builds on RootInst, so the prefix has to be stored before it runs; the file
    // names are set after the folders.
    PrgConf.AppInfo.RootInst = GetRootInst();
    ImpostaDirectory();
    ImpostaNomiFile();
    const TPrgConfDirs& d = PrgConf.Dirs;
    // The user name depends on the machine running the test, so the expected paths are composed
    // with it and not written out.
    const QString u = PrgConf.AppInfo.UserName;
    EXPECT_EQ(d.Base, base + QStringLiteral("Telvacor/"));
    EXPECT_EQ(d.App, app);
    // Each pair holds a composed path and what must follow the application folder. Folders end in
    // a slash and files do not, which lets other code append a name directly.
    const std::pair<QString, QString> attesi[] = {
        {d.PdfManuali, QStringLiteral("PdfManuali/")},
        {d.Vidivo, QStringLiteral("Extra/Vidivo/")},
        {PrgConf.OldDirs.Dati, QStringLiteral("Dati/")},
        {d.Documenti, QStringLiteral("Documenti/Dazaderuvuved 770 - 2025/")},
        {d.DocumentiImmobili, QStringLiteral("Documenti/Immobili/2025/")},
        {d.Telematici, QStringLiteral("Telematici/Dazaderuvuved 770 - 2025/")},
        {d.TelematiciTemp, QStringLiteral("Telematici/Dazaderuvuved 770 - 2025/Telematici Non controllati/")},
        {d.Pormedix, QStringLiteral("Pormedix/2025/")},
        {d.Vorstane, QStringLiteral("Vorstane/2025/")},
        {d.Configs.UserConfig, QStringLiteral("Configs/QRT/") + u + QStringLiteral("/")},
        {d.Documentale.EDoc.Ricevute, QStringLiteral("Documentale/EDoc/Telematici/Ricevute/")},
        {PrgConf.OldDirs.Info, QStringLiteral("Info/")},
        {d.ISA, QStringLiteral("ISA/")},
        {PrgConf.Impostazioni.NomeFileSuDisco, QStringLiteral("Configs/Impostazioni_2025.txt")},
        {PrgConf.Impostazioni.NomeFileSuDiscoAnnoPrecedente, QStringLiteral("Configs/Impostazioni_2024.txt")},
        {PrgConf.AppOptions.FileName, QStringLiteral("Configs/QRT/dazaderuvuved770.txt")},
        {PrgConf.UserOptions.FileName, QStringLiteral("Configs/QRT/") + u + QStringLiteral("/") + u + QStringLiteral("-2025.txt")},
        {PrgConf.Suggerimenti.FileName, QStringLiteral("Configs/Sugg-2025.txt")},
        {PrgConf.Apps.FileName, QStringLiteral("Configs/Apps-2025.txt")},
        {PrgConf.Apps.FileNameMenu, QStringLiteral("Configs/MenuApps-2025.txt")},
        {PrgConf.NomeFileLogEccezioni, QStringLiteral("Configs/ErrorLog_QRT_2025.txt")},
        {PrgConf.FileSemaforo.NomeFile, QStringLiteral("semaforo.txt")},
    };
    for (const auto& [valore, relativo] : attesi)
        EXPECT_EQ(valore, app + relativo);
    // The temporary folder lies in the user's private folder, not below the base.
    EXPECT_EQ(d.Temp, dir.path() + QStringLiteral("/tmp/QRT2025/") + QString::number(QCoreApplication::applicationPid())
                          + QStringLiteral("/"));
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, -1);
    EXPECT_TRUE(PrgConf.ShowSplashForm);
    EXPECT_TRUE(PrgConf.CheckCFInStatoQuadri);
    EXPECT_TRUE(PrgConf.ShowProgressMaskForm);
}

TEST_F(ConfigTest, TemporaryFolderIsRenewedAndUnusableOneRaises)
{
    PrgConf.AppInfo.RootInst = GetRootInst();
    // This call only composes the names; nothing is on disk until CreaDirectoryApplicazione runs.
    ImpostaDirectory();
    // A file inside a subfolder shows that the old content is removed at every depth, not just at
    // the top.
    QDir().mkpath(PrgConf.Dirs.Temp + QStringLiteral("sotto"));
    QFile f(PrgConf.Dirs.Temp + QStringLiteral("sotto/vecchio.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    CreaDirectoryApplicazione();
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.Temp).isDir());
    EXPECT_TRUE(QDir(PrgConf.Dirs.Temp).isEmpty());
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.ISA).isDir());
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.Documenti).isDir());
    // This is the DocumentiImmobili folder, several levels deep: its missing parents are made too.
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("Documenti/Immobili/2025/")).isDir());

    // Replaced after ImpostaDirectory, so the refusal must come from CreaDirectoryApplicazione
    // looking at the path it is about to use.
    PrgConf.Dirs.Temp = QStringLiteral("/t");
    try {
        CreaDirectoryApplicazione();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cartella temporanea di sistema non valida."));
    }
}

// A second running copy (another database, another installation) keeps its working
// files: each copy has a folder of its own, and a start removes only the folders of
// copies that no longer run.
TEST_F(ConfigTest, EachRunningCopyKeepsItsOwnTemporaryFolder)
{
    PrgConf.AppInfo.RootInst = GetRootInst();
    ImpostaDirectory();
    // Ends in our own process id, for example .../QRT2025/1234/. Its parent therefore holds one
    // folder for each running copy, and the folders made below are its neighbours.
    const QString proprio = PrgConf.Dirs.Temp;
    ASSERT_TRUE(QDir().mkpath(proprio));
    QDir padre(proprio);
    ASSERT_TRUE(padre.cdUp());
    // Makes a neighbour folder with one file in it and returns the file's path. The file matters:
    // a removal that handles only empty folders would leave the ended copy's folder behind.
    const auto cartellaCon = [&padre](const QString& nome) {
        const QString file = padre.filePath(nome + QStringLiteral("/lavoro.txt"));
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return file;
    };
    // A real process gives an id that is certainly in use; sixty seconds is far longer than the
    // calls below need, and it is killed at the end.
    QProcess vivo;
    vivo.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(vivo.waitForStarted());
    QProcess finito;
    finito.start(QStringLiteral("true"), {});
    ASSERT_TRUE(finito.waitForStarted());
    // The id has to be read before waiting, because QProcess reports 0 once the process has ended.
    const qint64 pidFinito = finito.processId();
    // Waiting also collects the ended child, so that its id no longer belongs to any process when
    // the folders are examined.
    ASSERT_TRUE(finito.waitForFinished());
    const QString diUnaCopiaViva = cartellaCon(QString::number(vivo.processId()));
    const QString diUnaCopiaFinita = cartellaCon(QString::number(pidFinito));
    // Not a number, so it cannot be a process id and the cleaning has to leave it alone.
    const QString nonDiUnaCopia = cartellaCon(QStringLiteral("altro"));
    // Our own id is in use, by us, yet this file is a leftover: the rule that spares running
    // copies must not spare our own folder.
    const QString nostroVecchio = cartellaCon(QDir(proprio).dirName());

    CreaDirectoryApplicazione();
    EXPECT_TRUE(QFile::exists(diUnaCopiaViva)) << "a running copy's files stay";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(diUnaCopiaFinita).path())) << "an ended copy's folder goes";
    EXPECT_TRUE(QFile::exists(nonDiUnaCopia));
    EXPECT_FALSE(QFile::exists(nostroVecchio)) << "left by an ended copy with our process id";
    EXPECT_TRUE(QFileInfo(proprio).isDir());

    // removed meanwhile (a cleaner of /tmp): made again when asked for
    ASSERT_TRUE(QDir(proprio).removeRecursively());
    // Asking for the path also restores the folder, so callers can write there without checking
    // first.
    EXPECT_EQ(GetDirectoryTemp(), proprio);
    EXPECT_TRUE(QFileInfo(proprio).isDir());

    // Ended explicitly, since destroying a QProcess that is still running prints a warning.
    vivo.kill();
    vivo.waitForFinished();
}

TEST_F(ConfigTest, UserTemporaryFolderIsPrivate)
{
    // The base fixture fixed the temporary folder by hand. This test wants the one found through
    // TMPDIR, so that setting is dropped first.
    ResetPercorsiSistema();
    // The environment belongs to the whole process; the old value is kept so that later tests find
    // it unchanged.
    const QByteArray tmpPrima = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const QString privata = CartellaTempUtente();
    ASSERT_FALSE(privata.isEmpty());
    EXPECT_TRUE(privata.startsWith(dir.path()));
    struct stat st {};
    // lstat describes the entry itself, where stat would follow a link and report the folder
    // behind it.
    ASSERT_EQ(::lstat(QFile::encodeName(privata).constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The name taken by a link to someone else's folder: no private folder at all.
    QDir(privata).removeRecursively();
    const QString altro = dir.path() + QStringLiteral("/altro");
    QDir().mkpath(altro);
    // The path ends in a slash, which would not do as the name of a link, so the last character is
    // cut.
    ASSERT_TRUE(QFile::link(altro, privata.chopped(1)));
    // The second call has to examine the folder again: the path accepted a moment ago is now
    // refused, and the refusal is an empty string.
    EXPECT_TRUE(CartellaTempUtente().isEmpty());
    // qgetenv returns a null array for a variable that was not set, which differs from one set to
    // nothing; only the first case is undone by unsetting.
    if (tmpPrima.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpPrima);
}

// A command line and all that it should leave in PrgConf, with the number of messages shown.
// Listing the untouched fields too catches a switch that spills over into another one.
struct CasoCommandLine {
    QStringList parametri;
    QString dichiarante;
    bool conBarraCF;
    int quadro;
    quintptr runHandle;
    bool expo;
    bool showBox;
    int messaggi;
};

TEST_F(ConfigTest, CommandLineSwitches)
{
    // Switches are recognised in either case and also inside a parameter, as in "x/CF=ABC", and
    // declarant codes come out in capitals. "/PI=" fills the same field as "/CF=" but does not set
    // StartConBarraCF. A refused value leaves its field at the default while good ones beside it
    // still count, and words that are no switch pass without a message.
    const CasoCommandLine casi[] = {
        {{QStringLiteral("/cf=rssmra80a01h501u")}, QStringLiteral("RSSMRA80A01H501U"), true, 0, 0, false, false, 0},
        {{QStringLiteral("x/CF=ABC")}, QStringLiteral("ABC"), true, 0, 0, false, false, 0},
        // Cut to the declarant box's length.
        {{QStringLiteral("/CF=RSSMRA80A01H501U_01")}, QStringLiteral("RSSMRA80A01H501U"), true, 0, 0, false, false, 0},
        {{QStringLiteral("/PI=01234567890")}, QStringLiteral("01234567890"), false, 0, 0, false, false, 0},
        // "/QUADRO=" counts only after "/CF=".
        {{QStringLiteral("/QUADRO=611"), QStringLiteral("/CF=ABC")}, QStringLiteral("ABC"), true, 0, 0, false, false, 0},
        {{QStringLiteral("/CF=ABC"), QStringLiteral("/QUADRO=611")}, QStringLiteral("ABC"), true, 611, 0, false, false, 0},
        // Several switches in one parameter: each value ends where the next switch begins.
        {{QStringLiteral("/CF=ABC/QUADRO=612/SHOWBOXPDF")}, QStringLiteral("ABC"), true, 612, 0, false, true, 0},
        {{QStringLiteral("/RUNHANDLE=4660")}, QString(), false, 0, 4660, false, false, 0},
        {{QStringLiteral("/expozr=True")}, QString(), false, 0, 0, true, false, 0},
        {{QStringLiteral("/EXPOZR=false")}, QString(), false, 0, 0, false, false, 0},
        // Bad values are refused, with one message naming them all.
        {{QStringLiteral("/EXPOZR=si")}, QString(), false, 0, 0, false, false, 1},
        {{QStringLiteral("/CF=A"), QStringLiteral("/QUADRO=sei"), QStringLiteral("/RUNHANDLE=0x")}, QStringLiteral("A"),
         true, 0, 0, false, false, 1},
        {{QStringLiteral("/CF=RSS;DROP")}, QString(), false, 0, 0, false, false, 1},
        {{QStringLiteral("/PASSWORD=4G")}, QString(), false, 0, 0, false, false, 1},
        {{QStringLiteral("/nosplash"), QStringLiteral("qualcosa")}, QString(), false, 0, 0, false, false, 0},
    };
    for (const CasoCommandLine& c : casi) {
        // Switches only add to PrgConf, so a value left by the row before would look like a result
        // of this one.
        ClearPrgConf();
        ui->shown.clear();
        // 16 is the length limit for the declarant: RSSMRA80A01H501U_01 has 19 characters and
        // loses its last three.
        LeggiCommandLine(c.parametri, 16);
        const QString nome = c.parametri.join(QLatin1Char(' '));
        EXPECT_EQ(PrgConf.SelDich.EditTextValue, c.dichiarante) << nome.toStdString();
        EXPECT_EQ(PrgConf.CommandLine.StartConBarraCF, c.conBarraCF) << nome.toStdString();
        EXPECT_EQ(PrgConf.CommandLine.ApriQuadro, c.quadro) << nome.toStdString();
        EXPECT_EQ(PrgConf.CommandLine.RunHandle, c.runHandle) << nome.toStdString();
        EXPECT_EQ(PrgConf.CommandLine.ExpoZR, c.expo) << nome.toStdString();
        EXPECT_EQ(PrgConf.CommandLine.ShowBoxPDF, c.showBox) << nome.toStdString();
        EXPECT_EQ(int(ui->shown.size()), c.messaggi) << nome.toStdString();
        // This function reads the parameters itself, without PrgConf, and must reach the same
        // answer as the full parsing.
        EXPECT_EQ(RichiestaEsportazioneBatch(c.parametri), c.expo) << nome.toStdString();
    }
    ClearPrgConf();
    ui->shown.clear();
    LeggiCommandLine({QStringLiteral("/CF=A"), QStringLiteral("/QUADRO=sei")}, 0);
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(ui->shown.back().kind, MSG_KIND_ATTENZIONE);
    // The message quotes the switch in capitals, so "sei" is reported as "SEI".
    EXPECT_TRUE(ui->shown.back().text.contains(QLatin1String("/QUADRO=SEI")));
}

TEST_F(ConfigTest, UserNameAndPasswordAreKept)
{
    // The password is given as pairs of hexadecimal digits, one pair for each character: 41 is "A"
    // and e9 is "é". That is why "4G" is refused in the table above. The user name is plain text
    // and is put in capitals.
    LeggiCommandLine({QStringLiteral("/USERNAME=mario"), QStringLiteral("/PASSWORD=41e9")}, 0);
    EXPECT_EQ(PrgConf.CommandLine.UserName, QStringLiteral("MARIO"));
    EXPECT_EQ(PrgConf.CommandLine.Password, QStringLiteral("Aé"));
}

TEST_F(ConfigTest, TelematicFolderMovesAndFallsBack)
{
    PrgConf.AppInfo.RootInst = GetRootInst();
    ImpostaDirectory();
    const QString predefinita = PrgConf.Dirs.Telematici;
    // Given without a final slash, which the function has to add before it appends the subfolder.
    const QString mia = dir.path() + QStringLiteral("/miei telematici");
    ImpostaDirectoryTelematici(mia);
    EXPECT_EQ(PrgConf.Dirs.Telematici, mia + QStringLiteral("/"));
    EXPECT_EQ(PrgConf.Dirs.TelematiciTemp, mia + QStringLiteral("/Telematici Non controllati/"));
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.TelematiciTemp).isDir());
    EXPECT_TRUE(ui->shown.empty());

    // A folder that cannot be made: the default comes back, and the operator is told.
    QFile bloccante(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(bloccante.open(QIODevice::WriteOnly));
    bloccante.close();
    ImpostaDirectoryTelematici(dir.path() + QStringLiteral("/file/sotto"));
    EXPECT_EQ(PrgConf.Dirs.Telematici, predefinita);
    // After the fallback the default folder must really exist, not just be named.
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.TelematiciTemp).isDir());
    ASSERT_EQ(ui->shown.size(), 1u);
    const QStringList righe = ui->shown.back().text.split(QStringLiteral("\r\n"));
    // The operator sees one message of eight lines: the refused path, where to change the setting,
    // and on the last line the folder used instead.
    ASSERT_EQ(righe.size(), 8);
    EXPECT_EQ(righe[0], QStringLiteral("Impossibile creare la directory telematici"));
    EXPECT_EQ(righe[1], QStringLiteral("Percorso: ") + dir.path() + QStringLiteral("/file/sotto/"));
    EXPECT_EQ(righe[4], QStringLiteral("Strumenti-Impostazioni-Modifica-\"Applicazione utente\""));
    EXPECT_EQ(righe[7], predefinita);

    // Moved away once more, so that the empty path in the next call has something to undo; empty
    // means the default.
    ImpostaDirectoryTelematici(mia);
    ImpostaDirectoryTelematici(QString());
    EXPECT_EQ(PrgConf.Dirs.Telematici, predefinita);
}

TEST_F(ConfigTest, DocumentsFolderMoves)
{
    PrgConf.AppInfo.RootInst = GetRootInst();
    ImpostaDirectory();
    const QString mia = dir.path() + QStringLiteral("/documenti/");
    ImpostaDirectoryDocumenti(mia);
    EXPECT_EQ(PrgConf.Dirs.Documenti, mia);
    // The property folder follows the move but keeps its own "Documenti/Immobili/2025/" below the
    // chosen folder.
    EXPECT_EQ(PrgConf.Dirs.DocumentiImmobili, mia + QStringLiteral("Documenti/Immobili/2025/"));
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.DocumentiImmobili).isDir());
    ImpostaDirectoryDocumenti(QString());
    EXPECT_EQ(PrgConf.Dirs.Documenti, GetDirectoryDocumentiPredefinita());
    // Going back to the default, this path hangs from the application folder and not from the
    // default documents folder, which carries the product's title.
    EXPECT_EQ(PrgConf.Dirs.DocumentiImmobili, app + QStringLiteral("Documenti/Immobili/2025/"));
    EXPECT_TRUE(QFileInfo(PrgConf.Dirs.DocumentiImmobili).isDir());
}

} // namespace avvio
