// The target suite's import program through its command lines (a stand-in built with
// the tests answers them), the earlier fiscal programs and the installation's files.

#include "PortingSupport.h"

#include "frame/LibGlobals.h"
#include "platform/IniFile.h"
#include "transfer/porting/LibImportazioneZR.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

// The tests run a fake import program, then check how it was called with chiamate(), which files
// were opened for the operator with aperti, and which rows were noted in stato. In a recorded
// call, element 0 is the program and element 1 the command.
class ImportazioneZR : public PortingTest {
protected:
    StatoDiProva stato;
    // Built from stato, so it must stay declared after it: members are initialised in the order of
    // declaration. The tests read in stato what the importer noted, and set there the request to
    // stop.
    TImportatoreZR importatore{stato};
    void SetUp() override
    {
        PortingTest::SetUp();
        importatore.IntervalloMs = 50;
    }
};

TEST_P(ImportazioneZR, SenzaProgrammaDiImportazioneDiceQualeManca)
{
    // The library is present, so the message can only be about the program, which is the file not
    // found.
    QFile lib(app + QString::fromLatin1(LIBRERIA_IMPORTAZIONE));
    ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
    lib.close();
    // Starts with a value to show that the call clears it when it fails.
    QString drive = QStringLiteral("x");
    importatore.GetDriveInstallazione(drive);
    EXPECT_TRUE(drive.isEmpty());
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("File non trovato: ") + app + QStringLiteral("RArizadEZ.exe")});
}

TEST_P(ImportazioneZR, CartellaDiInstallazioneDalProgrammaEDalSuoServerConfig)
{
    const QString installazione = preparaInstallazione();
    QString drive;
    importatore.GetDriveInstallazione(drive);
    EXPECT_EQ(drive, installazione);
    const auto c = chiamate();
    ASSERT_EQ(c.size(), 1);
    // value() gives an empty string for an absent argument, so a short command line fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(c[0].value(1), QStringLiteral("/RetDriveVKDProc"));
    EXPECT_TRUE(c[0].value(2).startsWith(QStringLiteral("/NomeFileOut=") + porting + QStringLiteral("Out_RetDriveVKDProc_")));
    EXPECT_EQ(c[0].value(2).size(), QString(QStringLiteral("/NomeFileOut=") + porting + QStringLiteral("Out_RetDriveVKDProc_")).size() + 17 + 4);

    // The program can still be run, but the folder it gives no longer holds ServerConfig.ini. The
    // result is then the word "Errore", unlike the empty string when the program itself is not
    // found.
    QFile::remove(installazione + QStringLiteral("Tazo-Std/ServerConfig.ini"));
    messaggi();
    importatore.GetDriveInstallazione(drive);
    EXPECT_EQ(drive, QStringLiteral("Errore"));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("File non trovato.\r\n") + installazione + QStringLiteral("Tazo-Std/ServerConfig.ini")});
}

TEST_P(ImportazioneZR, ImportazioneAnagraficaConLaRigaDiComandoPrevista)
{
    const QString drive = preparaInstallazione();
    ASSERT_TRUE(importatore.ImportaAnagraficaDaDLL(drive));
    const auto c = chiamate();
    ASSERT_EQ(c.size(), 1);
    // The exact count guards the indexes below and catches any extra argument.
    ASSERT_EQ(c[0].size(), 6);
    EXPECT_EQ(c[0][0], QStringLiteral("RArizadEZ.exe"));
    EXPECT_EQ(c[0][1], QStringLiteral("/ImportAnagrafica"));
    EXPECT_EQ(c[0][2], QStringLiteral("/PathFileAna=") + porting);
    EXPECT_TRUE(c[0][3].startsWith(QStringLiteral("/NomeFileOut=") + porting + QStringLiteral("Out_ImportAnagrafica_")));
    EXPECT_TRUE(c[0][4].startsWith(QStringLiteral("/NomeFileLog=") + porting + QStringLiteral("Log_ImportAnagrafica_")));
    EXPECT_EQ(c[0][5], QStringLiteral("/DriveMorindo=") + drive);
    // The spaces are part of the expected text: one before the command and two after it, then the
    // remaining arguments separated by one. mid(2) leaves out program and command, already given
    // in the first part.
    EXPECT_EQ(importatore.UltimaRigaComando, QStringLiteral(" /ImportAnagrafica  ") + c[0].mid(2).join(QLatin1Char(' ')));
    // success opens the log for the operator
    ASSERT_EQ(aperti.size(), 1);
    EXPECT_TRUE(aperti[0].startsWith(porting + QStringLiteral("Log_ImportAnagrafica_")));
}

TEST_P(ImportazioneZR, EsitoZeroFallisceEMostraIlFileDiUscita)
{
    const QString drive = preparaInstallazione();
    // Makes the fake program answer 0, which the importer must take as a failure even though the
    // program ran.
    impostaFinto(QStringLiteral("esito.txt"), QStringLiteral("0"));
    EXPECT_FALSE(importatore.ImportaImmobiliDaDLL(drive));
    const auto c = chiamate();
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].value(1), QStringLiteral("/ImportImmobili"));
    EXPECT_EQ(c[0].value(2), QStringLiteral("/NomeFileImmobili=") + porting);
    ASSERT_EQ(aperti.size(), 1);
    // After a failure the output file is opened, where a success opens the log.
    EXPECT_TRUE(aperti[0].startsWith(porting + QStringLiteral("Out_ImportImmobili_")));
}

TEST_P(ImportazioneZR, TelematicoMancanteAnnotatoEProgrammaNonAvviato)
{
    const QString drive = preparaInstallazione();
    // Returns true although nothing was imported: an absent file is noted in stato and the program
    // is not started, so a caller cannot tell the two outcomes apart from the result alone. Index
    // 0 stands for the file RPF182025.
    EXPECT_TRUE(importatore.ImportaTelematicoDaDLL(drive, 0, QStringLiteral("IMPTEL740")));
    ASSERT_EQ(stato.righe.size(), 1);
    EXPECT_EQ(stato.righe[0][0], QStringLiteral("Importazione telematico: ") + porting + QStringLiteral("RPF182025"));
    EXPECT_EQ(stato.righe[0][1], QStringLiteral("File telematico non trovato: ") + porting + QStringLiteral("RPF182025"));
    EXPECT_TRUE(chiamate().isEmpty());

    QFile t(porting + QStringLiteral("77018") + QStringLiteral("2025"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    // Index 4 leads to the file 770182025 created just above, so this time the program is started,
    // and its outcome becomes the second row in stato.
    EXPECT_TRUE(importatore.ImportaTelematicoDaDLL(drive, 4, QStringLiteral("IMPTEL770")));
    const auto c = chiamate();
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].value(1), QStringLiteral("/ImportTelematico"));
    EXPECT_EQ(c[0].value(2), QStringLiteral("/NomeFileTelematico=") + porting + QStringLiteral("770182025"));
    EXPECT_EQ(c[0].value(6), QStringLiteral("/TipoFileTelematico=IMPTEL770"));
    EXPECT_EQ(stato.righe[1][1], QStringLiteral("Importazione completata"));
}

TEST_P(ImportazioneZR, InterrompiFermaIlProgrammaInCorso)
{
    const QString drive = preparaInstallazione();
    impostaFinto(QStringLiteral("attesa.txt"), QStringLiteral("20000"));
    // Set before the import starts, so the request to stop is already there when the importer
    // first looks at it.
    stato.interrompi = true;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(importatore.ImportaAnagraficaDaDLL(drive));
    // The fake program is told to wait 20000, so returning in under 15000 ms means that it was
    // stopped and not waited for.
    EXPECT_LT(t.elapsed(), 15000);
}

TEST_P(ImportazioneZR, ProgrammiPrecedentiNonInstallatiOGenerati)
{
    // A program that is not installed is noted and still counts as true, as with the absent file
    // in the import.
    EXPECT_TRUE(importatore.GeneraTelematicoProgramma(app + QStringLiteral("RPF18.exe"), QString(), 0));
    EXPECT_EQ(stato.righe.value(0), (QStringList{QStringLiteral("Generazione telematici: RPF18"),
                                                QStringLiteral("Programma non installato")}));
    installaFinto(QStringLiteral("RSP18.exe"));
    // Tells the fake program where to leave its file; the importer's own command line carries only
    // /EXPOZR=true.
    impostaFinto(QStringLiteral("porting.txt"), porting);
    EXPECT_TRUE(importatore.GeneraTelematicoProgramma(app + QStringLiteral("RSP18.exe"), QString(), 1));
    EXPECT_EQ(stato.righe.value(1).value(1), QStringLiteral("Generazione completata"));
    // Index 1 selects RSP182025 as the file the generation must leave in the porting folder.
    EXPECT_TRUE(QFileInfo::exists(porting + QStringLiteral("RSP182025")));
    EXPECT_EQ(chiamate().value(0), (QStringList{QStringLiteral("RSP18.exe"), QStringLiteral("/EXPOZR=true")}));
}

TEST_P(ImportazioneZR, ServerConfigScrittoUnaVoltaSenzaPassword)
{
    // The test does not create this folder, so ScriviServerConfig has to do it.
    const QString drive = cartella.path() + QStringLiteral("/Nuova/");
    ASSERT_TRUE(ScriviServerConfig(drive));
    const QString nome = drive + QStringLiteral("Tazo-Std/ServerConfig.ini");
    IniFile ini(nome);
    // The fallback "x" would come back if the key were absent, so an empty result means that the
    // key is written without a password.
    EXPECT_EQ(ini.readString(QStringLiteral("Instance"), QStringLiteral("SqlPwd"), QStringLiteral("x")), QString());
    EXPECT_EQ(ini.readString(QStringLiteral("Instance"), QStringLiteral("IntegratedAuth")), QStringLiteral("S"));
    ini.writeString(QStringLiteral("Instance"), QStringLiteral("Name"), QStringLiteral("mia"));
    ASSERT_TRUE(ini.save());
    // The second call succeeds without touching the file, so the instance name changed by hand
    // survives. Reading it through a new IniFile checks the disk and not the object in memory.
    ASSERT_TRUE(ScriviServerConfig(drive));
    EXPECT_EQ(IniFile(nome).readString(QStringLiteral("Instance"), QStringLiteral("Name")), QStringLiteral("mia"));
}

TEST(InstallerScaricato, SiAvviaSoloConLImprontaPubblicata)
{
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("AggiornamentoDaInternet.exe"));
    // Replaces the whole file at each call. The QFile closes at the end of the lambda, so the data
    // is on disk before the check reads it.
    auto scrivi = [&](const QByteArray& dati) {
        QFile f(nome);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(dati);
    };
    const QByteArray programma = QByteArray("MZ") + QByteArray(100, 'x');
    const QString impronta = QString::fromLatin1(QCryptographicHash::hash(programma, QCryptographicHash::Sha256).toHex());
    scrivi(programma);
    // The published text may carry the file name and a line end after the hash, in the layout of
    // sha256sum.
    EXPECT_TRUE(VerificaInstallerScaricato(nome, impronta + QStringLiteral("  aggiornamentodainternet.exe\n")));
    // Without a published hash the installer is refused, not accepted by default. The next line
    // tries a hash of the right length that does not match.
    EXPECT_FALSE(VerificaInstallerScaricato(nome, QString()));
    EXPECT_FALSE(VerificaInstallerScaricato(nome, QString(64, QLatin1Char('0'))));
    const QByteArray pagina("<html>not found</html>");
    scrivi(pagina);
    // The hash matches its file here and the answer is still no: the content must also be a
    // Windows program, which begins with "MZ", and not an error page saved under the installer's
    // name.
    EXPECT_FALSE(VerificaInstallerScaricato(
        nome, QString::fromLatin1(QCryptographicHash::hash(pagina, QCryptographicHash::Sha256).toHex())));
}

// Runs on SQLite alone, with NomeMotore supplying the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Cartelle, ImportazioneZR, ::testing::Values(TMotoreDB::SQLite), NomeMotore);
