/*
 * Prepares a private copy of the program's world for tests that check a telematic file, hand it
 * over and read its receipt. SetUp runs on top of the base fixture: it saves the global PrgConf,
 * loads the definitions, then points the folders and codes at a temporary directory, and TearDown
 * undoes this in the order that leaves the base fixture its own configuration. Tests then add what
 * they need: the Java module compiled from fixtures, rows for declarants, and receipts built byte
 * by byte. The shell opener is replaced by one that records paths in aperti, so nothing is
 * launched and tests can ask what would have been opened.
 */
#include "GiroTelematicoSupport.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "telematic/ControlloTelematico.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibPdf.h"
#include "telematic/LinkCarnelis.h"
#include "telematic/RegistroTelematici.h"
#include "support/FotoFinestra.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// Falls back to the search path when JAVA_HOME is unset or its bin folder lacks the tool, as with
// a runtime that ships no javac. An empty result means that neither place has it.
QString StrumentoJava(const QString& nome)
{
    const QString home = qEnvironmentVariable("JAVA_HOME");
    if (!home.isEmpty() && QFileInfo(home + QStringLiteral("/bin/") + nome).isExecutable())
        return home + QStringLiteral("/bin/") + nome;
    return QStandardPaths::findExecutable(nome);
}

// Appends the program's output to uscita, errors included, so several runs can share one string
// for the failure message. A program that does not start, exceeds 120 seconds, crashes or exits
// with a code other than zero gives false.
bool Esegui(const QString& programma, const QStringList& argomenti, QString& uscita)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programma, argomenti);
    // The wait comes first because exit status and exit code mean something only once the process
    // has ended.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    uscita += QString::fromLocal8Bit(p.readAll());
    return ok;
}

// The order of the files is whatever the directory yields; that is enough because javac receives
// them in one call and resolves references between them.
QStringList Sorgenti(const QString& cartella)
{
    QStringList s;
    QDirIterator it(cartella, {QStringLiteral("*.java")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        s << it.next();
    return s;
}

} // namespace

void FotoFinestra(QWidget& Finestra, const char* Nome)
{
    const QString cartella = qEnvironmentVariable("DZ_FOTO_CARTELLA");
    if (cartella.isEmpty())
        return;
    Finestra.show();
    Finestra.raise();
    // qWait keeps the event loop running, so the window is painted before it is grabbed; a plain
    // sleep would leave it blank.
    QTest::qWait(300);
    QDir().mkpath(cartella);
    EXPECT_TRUE(testsupport::SalvaFotoFinestra(Finestra, QString::fromLatin1(Nome)));
}

// An empty result means failure, already recorded with ADD_FAILURE: the fatal ASSERT macros need a
// void function. Callers have to test for it before building paths.
QString GiroTelematicoTest::ModuloProvaCompilato()
{
    // Static, so the tests of one process share the folder and it is removed when the process
    // ends. After a failure esito stays empty and the next call compiles again.
    static QTemporaryDir dir;
    static QString esito; // empty until compiled; "ok" after
    if (esito == QStringLiteral("ok"))
        return dir.path() + QLatin1Char('/');
    const QString javac = StrumentoJava(QStringLiteral("javac"));
    const QString jar = StrumentoJava(QStringLiteral("jar"));
    if (javac.isEmpty() || jar.isEmpty()) {
        ADD_FAILURE() << "javac/jar not found: tools/install-deps installs default-jdk-headless";
        return QString();
    }
    const QString sorgenti = testsupport::FixturesDir() + QStringLiteral("/controlli-telematici/prova/");
    const QString d = dir.path() + QLatin1Char('/');
    QString uscita;
    // The order matters: the control sources compile against the support classes, and the archives
    // are made from both outputs. With -C, jar enters the folder first, so entries start at the
    // package (prova/controllo/...) and not at "ctl", which the class loader could not match to
    // prova.controllo.Controllo770.
    const bool ok =
        Esegui(javac, QStringList{QStringLiteral("-d"), d + QStringLiteral("sup")} + Sorgenti(sorgenti + QStringLiteral("supporto")), uscita)
        && Esegui(javac, QStringList{QStringLiteral("-cp"), d + QStringLiteral("sup"), QStringLiteral("-d"), d + QStringLiteral("ctl")}
                             + Sorgenti(sorgenti + QStringLiteral("controllo")),
                  uscita)
        && Esegui(jar, {QStringLiteral("cf"), d + QStringLiteral("SuppTelem.jar"), QStringLiteral("-C"), d + QStringLiteral("sup"), QStringLiteral(".")}, uscita)
        && Esegui(jar, {QStringLiteral("cf"), d + QStringLiteral("ctrl770.jar"), QStringLiteral("-C"), d + QStringLiteral("ctl"), QStringLiteral(".")}, uscita);
    if (!ok) {
        ADD_FAILURE() << "stand-in control module not compiled: " << uscita.toStdString();
        return QString();
    }
    esito = QStringLiteral("ok");
    return d;
}

void GiroTelematicoTest::SetUp()
{
    DefinizioniTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // looked for here.
    if (HasFatalFailure())
        return;
    salvato = PrgConf;
    consegna(QStringLiteral("definizioni"));
    for (const QString& nome : {QStringLiteral("tel-fornitori-v12.res"), QStringLiteral("tel-fornitori-v12.msk"), QStringLiteral("tel-2025-registro.res"),
                                QStringLiteral("tel-controlli.res"), QStringLiteral("tel-2025-ricevute.res")}) {
        // QFile::copy refuses to overwrite, so a file already delivered is removed first; there
        // may be none, and the result is ignored.
        QFile::remove(importa + nome);
        ASSERT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/../../data/") + nome, importa + nome));
    }
    {
        // The section number is the one given to ResRicevute below. The inner block closes the
        // file, and so flushes it, before avvio is given its name.
        QFile inf(importa + QStringLiteral("PROVA-2025.INF"));
        ASSERT_TRUE(inf.open(QIODevice::Append));
        inf.write("\r\n[202]\r\nFileRes=tel-2025-ricevute.res\r\n");
    }
    ASSERT_TRUE(avvio(QStringLiteral("PROVA-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
    // The empty default lets a row that omits some of these columns, such as key16 in dichiarante,
    // read back as an empty string.
    for (const char* c : {"key4", "key5", "key6", "key16", "key17", "key20", "key99"})
        ASSERT_TRUE(EseguiSQL(QStringLiteral("alter table prova_fronte add ") + QString::fromLatin1(c)
                              + QStringLiteral(" varchar(80) default ''")));

    base = cartella.path() + QLatin1Char('/');
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    // The same code is the key of the module's row in tel_controlli and the code expected in
    // receipts; a receipt bearing 73025 is passed over.
    PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
    PrgConf.AppInfo.ResRicevute = 202;
    PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    PrgConf.AppInfo.UserName = QStringLiteral("operatore");
    PrgConf.SelDich.IdRes = 3;
    PrgConf.Dirs.TelematiciTemp = base + QStringLiteral("Telematici Non controllati/");
    PrgConf.Dirs.Telematici = base + QStringLiteral("Telematici/");
    PrgConf.Dirs.ControlliTelematici = base + QStringLiteral("ControlliTelematici/");
    PrgConf.Dirs.Configs.Configs = base + QStringLiteral("Configs/");
    PrgConf.Dirs.Documenti = base + QStringLiteral("Documenti/");
    for (const QString& d : {PrgConf.Dirs.TelematiciTemp, PrgConf.Dirs.Telematici, PrgConf.Dirs.ControlliTelematici,
                             PrgConf.Dirs.Configs.Configs, PrgConf.Dirs.Documenti})
        ASSERT_TRUE(QDir().mkpath(d));
    PrgConf.Impostazioni.Globale.ControlloTelematico = true;
    IntermediarioAttivoCodFisc = QStringLiteral("BNCLGU70B02F205F");

    // "Desktop Telematico": its launcher (not executable, so the desktop "opens" it)
    // and the log naming the user's folder.
    const QString installazione = base + QStringLiteral("dt/");
    ASSERT_TRUE(QDir().mkpath(installazione + QStringLiteral("DesktopTelematico/Logs")));
    ASSERT_TRUE(QDir().mkpath(cartellaDesktop()));
    scriviFile(installazione + QStringLiteral("DesktopTelematico/DesktopTelematico.sh"), "#!/bin/sh\n");
    // rispostaUtenteDesktop repeats the user and folder of this line, so the two have to change
    // together.
    scriviFile(installazione + QStringLiteral("DesktopTelematico/Logs/rcp.log"),
               "2025-03-01 10:00:00 INFO desktopdb - user: mario " + cartellaDesktop().toUtf8() + "\n");
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = installazione;

    // The lambda holds this, so it must be replaced before the fixture goes away. Returning true
    // reports the document as opened; toLocalFile gives an empty string for a URL that is not a
    // file.
    openerPrecedente = SetShellOpener([this](const QUrl& url) {
        aperti << url.toLocalFile();
        return true;
    });
}

// The hooks are process-wide and go back first. PrgConf is restored before the base TearDown,
// which then sees the configuration its own SetUp left.
void GiroTelematicoTest::TearDown()
{
    SetShellOpener(openerPrecedente);
    SetSenderCarnelis(nullptr);
    ResetPipelinePdf();
    AzzeraIntermediarioAttivo();
    PrgConf = salvato;
    DefinizioniTest::TearDown();
}

void GiroTelematicoTest::installaModuloProva(const QString& nomeJar)
{
    const QString compilato = ModuloProvaCompilato();
    // Stops this function but not the calling test, which goes on with the failure recorded.
    ASSERT_FALSE(compilato.isEmpty());
    const QString cartellaControlli = PrgConf.Dirs.ControlliTelematici;
    // Only the control archive follows nomeJar; the support archive keeps its name. The row below
    // stores the same nomeJar, which keeps table and folder in step.
    for (const auto& [da, a] : {std::pair{QStringLiteral("SuppTelem.jar"), QStringLiteral("SuppTelem.jar")},
                                std::pair{QStringLiteral("ctrl770.jar"), nomeJar}}) {
        QFile::remove(cartellaControlli + a);
        ASSERT_TRUE(QFile::copy(compilato + da, cartellaControlli + a));
    }
    esegui(TIstruzioneSQL(QStringLiteral("insert into tel_controlli (key1, descrizione, nomejar, classecontrollo, "
                                         "classevisualizza, datapubblica, versione, dataversione) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {QStringLiteral("77025"), QStringLiteral("Modello 770/2025"), nomeJar,
                           QStringLiteral("prova.controllo.Controllo770"), QStringLiteral("prova.controllo.Visualizza770"),
                           QStringLiteral("202501150900"), QStringLiteral("9"), QStringLiteral("20250115")}));
}

void GiroTelematicoTest::dichiarante(const QString& cf, const QString& intermediario, const QString& dataImpegno,
                                     const QString& tipoImpegno)
{
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1, key4, key5, key6, key20, key99) "
                                         "values (?, ?, ?, ?, 'X', '')"),
                          {cf, intermediario, dataImpegno, tipoImpegno}));
}

QString GiroTelematicoTest::campoDichiarante(const QString& cf, const QString& colonna)
{
    // A column name cannot be a bound parameter, so colonna is joined to the text and has to be a
    // fixed name; cf is bound.
    return valore(TIstruzioneSQL(QStringLiteral("select ") + colonna + QStringLiteral(" from prova_fronte where key1 = ?"),
                                 {cf}))
        .toString();
}

// Gives stcontroll, dtinvio, dtricevuta, protocollo and stato at indexes 0 to 4, from the first
// matching row. Without a row the list is empty, so tests read it with value(i), which then yields
// an empty string.
QStringList GiroTelematicoTest::rigaRegistro(const QString& nomeFile)
{
    QStringList r;
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("stcontroll"), QStringLiteral("dtinvio"),
                                          QStringLiteral("dtricevuta"), QStringLiteral("protocollo"),
                                          QStringLiteral("stato")})
                               + SQLFrom(NomeTabellaRegistroTelematici())
                               + SQLWhere(SQLCondizioneTesto(QStringLiteral("nomefile"), opUguale, nomeFile)));
    if (q && q->RecordCount() > 0)
        for (int i = 0; i < q->FieldCount(); ++i)
            r << q->Fields(i).AsString().trimmed();
    if (q)
        ChiudiDataSet(q);
    return r;
}

void GiroTelematicoTest::rispostaUtenteDesktop()
{
    ui->inputAnswers.push_back(QStringLiteral("mario - ") + cartellaDesktop());
}

// Lays out fixed records of 2502 bytes with no separator: one for the file, then one per
// declaration. A receipt with one declaration is therefore 5004 bytes long.
QByteArray GiroTelematicoTest::Ricevuta(char esitoFile, const QByteArray& codice, const QByteArray& dataInvio,
                                        const QByteArray& oraInvio, const QByteArray& nomeFile,
                                        const QList<TDichiarazioneRicevuta>& dichiarazioni)
{
    // Positions count from 1, as in a record layout. The text replaces as many bytes as it has, so
    // the length holds: "77025" at 28 fills 28 to 32 and the blanks after it remain.
    auto metti = [](QByteArray& r, int da, const QByteArray& valore) { r.replace(da - 1, valore.size(), valore); };
    QByteArray r1(2502, ' ');
    metti(r1, 1, "25031012345678901");
    // Index 17 counts from 0, so this is position 18, right after the 17 digits of the protocol.
    r1[17] = esitoFile;
    metti(r1, 28, codice);
    metti(r1, 39, dataInvio);
    metti(r1, 47, oraInvio);
    metti(r1, 53, "20250311");
    metti(r1, 524, nomeFile);
    QByteArray tutto = r1;
    int n = 0;
    for (const TDichiarazioneRicevuta& d : dichiarazioni) {
        QByteArray r(2502, ' ');
        // Thirteen fixed digits plus a four-digit counter make 17: the first declaration gets
        // 25031012345671001, the second ends in 1002. Beyond 8999 declarations the number would
        // run into the outcome at position 18.
        metti(r, 1, QByteArray("2503101234567") + QByteArray::number(1000 + ++n));
        r[17] = d.esito;
        metti(r, 33, d.progressivo);
        metti(r, 39, d.cf.toLatin1());
        metti(r, 247, "ROSSI MARIO");
        metti(r, 553, d.numero);
        tutto += r;
    }
    return tutto;
}

// Creates missing parent folders and replaces earlier content. The data reaches the disk when f
// closes on return, so the caller can read the file at once.
void GiroTelematicoTest::scriviFile(const QString& nome, const QByteArray& dati)
{
    QDir().mkpath(QFileInfo(nome).absolutePath());
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << nome.toStdString();
    f.write(dati);
}
