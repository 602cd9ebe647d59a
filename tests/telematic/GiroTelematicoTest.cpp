// A telematic file's road on both engines: the stand-in control module run through
// the real command lines, the verdict and its report, the hand-off to "Desktop
// Telematico", and the agency's receipts writing the protocol back.

#include "GiroTelematicoSupport.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "mainwindow/LibMenuComune.h"
#include "frame/LibMessaggi.h"
#include "telematic/ControlloTelematico.h"
#include "telematic/LibRegTelForm.h"
#include "telematic/LibServiziTelematici.h"
#include "telematic/LinkCarnelis.h"
#include "telematic/RegistroTelematici.h"
#include "telematic/RicevuteTelematiche.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// CF3 gets no row in prova_fronte, which makes it the declarant a receipt names but the database
// does not know.
const QString CF1 = QStringLiteral("AAAAAA80A01H501R");
const QString CF2 = QStringLiteral("BBBBBB80A01H501S");
const QString CF3 = QStringLiteral("CCCCCC80A01H501T");
// The register row is found under this name, while the other files of the trip share its stem with
// their own extensions: .WRI and .DCM beside it, .dcm once handed over, .rel for the receipt.
const QString NOME = QStringLiteral("0102_0001_770.tel");

// A file that is missing or cannot be opened reads as empty, the same as a file with nothing in
// it.
QByteArray Leggi(const QString& nome)
{
    QFile f(nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The final "-" sends the text to standard output and -layout keeps the words of a line together,
// so phrases can be searched. If pdftotext is not installed the text is empty and the searches
// fail.
QString TestoPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class GiroTelematico : public GiroTelematicoTest {
protected:
    // The fixture supply in the folder of files not yet checked, registered.
    QString fornitura(const QByteArray& dati = Leggi(testsupport::FixturesDir() + QStringLiteral("/telematico/fornitura-prova.tel")))
    {
        // The name is fixed whatever the content, so a test can damage the data and still look the
        // file up as NOME.
        const QString path = PrgConf.Dirs.TelematiciTemp + NOME;
        scriviFile(path, dati);
        // Registration has to precede the check: the verdict is later read from the register row
        // made here.
        EXPECT_TRUE(MemorizzaRegistroTelematici(path));
        return path;
    }
    // An empty string stands for no message, so a search in it fails the test instead of following
    // a null pointer.
    QString ultimoMessaggio()
    {
        const auto* m = ui->last(QStringLiteral("message"));
        return m ? m->text : QString();
    }
};
DZ_DB_TEST_SUITE(GiroTelematico);

} // namespace

TEST(EsitoControllo, FrasiDelRapporto)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.WRI"));
    // Each text goes through both readers, which look at different phrases. The outcome sentence
    // decides the general verdict, in upper or lower case, and leaves the F24 one at 1; the counts
    // and the error line do the reverse. In the case with 10, the label takes 30 characters and 8
    // blanks follow, so the digits fall on 39 and 40; reading position 40 alone would find 0 and
    // pass the file.
    const struct {
        const char* testo;
        int generale;
        int f24;
    } casi[] = {
        {"Esito dei controlli : nessun errore\r\n", 1, 1},
        {"ESITO DEI CONTROLLI : Rilevati Errori\r\n", 0, 1},
        // discard counts of zero and a total that is not: passed; a count of 10: errors
        // the counts stand in positions 39 and 40
        {"scartate per errori bloccanti:         0\r\nTotale dichiarazioni elaborate         3\r\n", 1, 1},
        {"scartate per errori bloccanti:        10\r\n", 1, 0},
        {"Totale dichiarazioni elaborate         0\r\n", 1, 0},
        {"Messaggio di errore: codice fiscale\r\n", 1, 0},
    };
    for (const auto& c : casi) {
        // One file is reused for the cases, and Truncate keeps the tail of a longer text from
        // surviving under a shorter one.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.testo);
        // Closed before the checks, since the functions open the file by name and would miss text
        // still in the buffer.
        f.close();
        EXPECT_EQ(EsitoControlloTelematico(file), c.generale) << c.testo;
        EXPECT_EQ(EsitoControlloTelematicoF24(file), c.f24) << c.testo;
    }
}

// One continuous trip in which each stage uses what the one before left: the check leaves the
// report and the checked copy, the hand-off moves them on, and the receipt is matched to the
// register row.
TEST_P(GiroTelematico, ControllatoConsegnatoEProtocolloDallaRicevuta)
{
    installaModuloProva();
    dichiarante(CF1);
    dichiarante(CF2);
    const QString path = fornitura();

    EXPECT_EQ(EseguiControlloTelematico(path, QStringLiteral("77025")), 1) << ultimoMessaggio().toStdString();
    const QString bat = QString::fromLocal8Bit(Leggi(PrgConf.Dirs.ControlliTelematici + QStringLiteral("ESEGUI.BAT")));
    // The command line shows that the row in tel_controlli was used: its archive comes after the
    // support one and its class is the one started. The colon is the Unix separator for class
    // paths.
    EXPECT_TRUE(bat.contains(QStringLiteral("-cp \"SuppTelem.jar:ctrl770.jar\" prova.controllo.Controllo770"))) << bat.toStdString();
    const QString pdf = PrgConf.Dirs.Temp + QStringLiteral("Controlli.PDF");
    EXPECT_TRUE(aperti.contains(pdf));
    EXPECT_TRUE(TestoPdf(pdf).contains(QStringLiteral("nessun errore rilevato")));

    // answered No, or the box closed: filed, but nothing is handed over
    const QByteArray dati = Leggi(path);
    // The user's answer is queued although the flow should stop before asking for it, then cleared
    // so that it cannot serve a later question. The source file is written back at the end of each
    // pass because filing takes it out of the folder.
    for (const int risposta : {MR_NO, MR_NONE}) {
        ui->questionAnswers.push_back(risposta);
        rispostaUtenteDesktop();
        PreparaInvioFileTelematico(path);
        ui->inputAnswers.clear();
        EXPECT_FALSE(QDir(cartellaDesktop() + QStringLiteral("entratel/documenti/controllati")).exists()) << risposta;
        EXPECT_TRUE(aperti.filter(QStringLiteral("DesktopTelematico.sh")).isEmpty()) << risposta;
        scriviFile(path, dati);
    }

    ui->questionAnswers.push_back(MR_YES);
    rispostaUtenteDesktop();
    PreparaInvioFileTelematico(path);
    EXPECT_FALSE(QFile::exists(path));
    // The supply is filed under its own name with its bytes unchanged, and the copy handed over as
    // .dcm must have the same content.
    EXPECT_EQ(Leggi(PrgConf.Dirs.Telematici + NOME),
              Leggi(testsupport::FixturesDir() + QStringLiteral("/telematico/fornitura-prova.tel")));
    const QString consegnato = cartellaDesktop() + QStringLiteral("entratel/documenti/controllati/0102_0001_770.dcm");
    EXPECT_EQ(Leggi(consegnato), Leggi(PrgConf.Dirs.Telematici + NOME)) << ultimoMessaggio().toStdString();
    EXPECT_TRUE(aperti.contains(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico
                                + QStringLiteral("DesktopTelematico/DesktopTelematico.sh")));
    EXPECT_EQ(rigaRegistro(NOME).value(0), QStringLiteral("CONTROLLATO"));

    // The receipt: CF1 accepted, CF2 rejected, CF3 not on file; an unreadable receipt
    // met first does not stop the scan.
    const QString ricevute = cartellaDesktop() + QStringLiteral("entratel/documenti/ricevute/");
    // The file's own outcome is 'P', the declarations have theirs. The receipt names the .dcm that
    // was handed over, yet it has to reach the register row stored as .tel.
    scriviFile(ricevute + QStringLiteral("2025/0102_0001_770.rel"),
               Ricevuta('P', "77025", "20250310", "1015", "0102_0001_770.dcm",
                        {{CF1, 'R', "000001", "123456"}, {CF2, 'Q'}, {CF3, 'R'}}));
    // A link to a folder, named like a receipt, gives the scan an entry that exists but cannot be
    // read as a file.
    QDir().mkpath(base + QStringLiteral("cartella"));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("cartella"), ricevute + QStringLiteral("2025/0000_illeggibile.rel")));

    ui->questionAnswers.push_back(MR_YES);
    rispostaUtenteDesktop();
    ElaboraRicevuteEntratel();
    // Built from the declaration's record and the file's: protocol 25031012345671001, number
    // 123456, then 20250310 and 1015 turned into 10/03/2025 and 10:15.
    EXPECT_EQ(campoDichiarante(CF1, QStringLiteral("key99")),
              QStringLiteral("25031012345671001 - 123456  DEL: 10/03/2025-10:15"));
    EXPECT_EQ(campoDichiarante(CF2, QStringLiteral("key99")), QString());
    // The register takes the protocol of the file record, ending in 8901, and not that of a
    // declaration. The sending date comes from position 39 and the receipt date, a day later, from
    // position 53.
    EXPECT_EQ(rigaRegistro(NOME), (QStringList{QStringLiteral("CONTROLLATO"), QStringLiteral("10/03/2025"),
                                               QStringLiteral("11/03/2025"), QStringLiteral("25031012345678901"),
                                               QStringLiteral("FILE ACCOLTO")}));
    // Found is CF1 and lost is CF3; CF2, on file but rejected, counts in neither. The unreadable
    // entry is not counted as a receipt.
    EXPECT_TRUE(ultimoMessaggio().contains(QStringLiteral("N. ricevute: 1\r\n\r\nN. anagrafiche trovate: 1\r\nN. anagrafiche perse: 1")))
        << ultimoMessaggio().toStdString();
    EXPECT_TRUE(ui->logLines.contains(QStringLiteral("Ricevuta ignorata: ") + ricevute
                                      + QStringLiteral("2025/0000_illeggibile.rel (non è un file ma una cartella)")))
        << "the unreadable receipt is named in the log: " << ui->logLines.join(QLatin1Char('|')).toStdString();

    // met again, the receipt is known and left alone
    ui->questionAnswers.push_back(MR_YES);
    // Both answers were used up by the first run and have to be queued again. The receipt is still
    // in its folder, so a count of 0 shows that it was recognised and that the counters start
    // afresh.
    rispostaUtenteDesktop();
    ElaboraRicevuteEntratel();
    EXPECT_TRUE(ultimoMessaggio().contains(QStringLiteral("N. ricevute: 0"))) << ultimoMessaggio().toStdString();
}

TEST_P(GiroTelematico, FileRespintoRestaNonControllatoColRapporto)
{
    installaModuloProva();
    QByteArray dati = Leggi(testsupport::FixturesDir() + QStringLiteral("/telematico/fornitura-prova.tel"));
    // Records are 1900 bytes long, so 2 * 1900 skips two and 1897 is the 1898th byte of the third;
    // the report names record 3 for this reason. The fixture has to hold at least 5698 bytes.
    dati[2 * 1900 + 1897] = 'X';
    const QString path = fornitura(dati);

    // 0 says that the module ran and found errors, unlike -1, which says that no check took place.
    EXPECT_EQ(EseguiControlloTelematico(path, QStringLiteral("77025")), 0);
    const QString pdf = PrgConf.Dirs.Temp + QStringLiteral("Controlli.PDF");
    ASSERT_TRUE(aperti.contains(pdf));
    const QString testo = TestoPdf(pdf);
    EXPECT_TRUE(testo.contains(QStringLiteral("rilevati errori"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("record 3: carattere di controllo finale errato"))) << testo.toStdString();
    EXPECT_TRUE(QFile::exists(path)) << "stays among the files not checked";
    // No checked copy may remain after a rejection, because its presence is what would let the
    // file be handed over.
    EXPECT_FALSE(QFile::exists(PrgConf.Dirs.TelematiciTemp + QStringLiteral("0102_0001_770.DCM")));
    EXPECT_EQ(rigaRegistro(NOME).value(0), QStringLiteral("DA CONTROLLARE"));
}

// Goes through three ways in which no checked copy comes about: no module, checks switched off,
// and a supply with no declarations.
TEST_P(GiroTelematico, SenzaModuloOSenzaControlloNienteVieneConsegnato)
{
    const QString path = fornitura();
    // no control module for the supply code
    EXPECT_EQ(EseguiControlloTelematico(path, QStringLiteral("77025")), -1);
    EXPECT_TRUE(ultimoMessaggio().contains(QStringLiteral("Programma di controllo non trovato")));
    EXPECT_TRUE(ultimoMessaggio().contains(QStringLiteral("Il file non è stato controllato.")));
    // and what to do: the command that installs the module, and where it goes
    EXPECT_TRUE(ultimoMessaggio().contains(QStringLiteral("Telematico > Telematici > \"Aggiorna Controlli\"")))
        << ultimoMessaggio().toStdString();
    EXPECT_TRUE(ultimoMessaggio().contains(QDir::toNativeSeparators(PrgConf.Dirs.ControlliTelematici)));

    // controls switched off: the file counts as passed, but there is no checked copy,
    // so nothing reaches "Desktop Telematico"
    PrgConf.Impostazioni.Globale.ControlloTelematico = false;
    // Passed here means not refused. The hand-off below therefore cannot rely on this value and
    // looks for the checked copy itself.
    EXPECT_EQ(EseguiControlloTelematico(path, QStringLiteral("77025")), 1);
    ui->questionAnswers.push_back(MR_YES);
    PreparaInvioFileTelematico(path);
    EXPECT_TRUE(ultimoMessaggio().contains(QStringLiteral("manca il file controllato"))) << ultimoMessaggio().toStdString();
    EXPECT_FALSE(QDir(cartellaDesktop() + QStringLiteral("entratel/documenti/controllati")).exists());
    // Holds for the whole test so far: neither a report nor the launcher has been opened.
    EXPECT_TRUE(aperti.isEmpty());

    // header and trailer only: errors, and Java is not started
    PrgConf.Impostazioni.Globale.ControlloTelematico = true;
    installaModuloProva();
    const QString corto = PrgConf.Dirs.TelematiciTemp + QStringLiteral("corto.tel");
    // 3800 bytes are two records of 1900, which leaves no room for a declaration between header
    // and trailer.
    scriviFile(corto, QByteArray(3800, ' '));
    // Cleared beforehand so that finding the file afterwards could only mean that this check wrote
    // the command.
    QFile::remove(PrgConf.Dirs.ControlliTelematici + QStringLiteral("ESEGUI.BAT"));
    EXPECT_EQ(EseguiControlloTelematico(corto, QStringLiteral("77025")), 0);
    EXPECT_FALSE(QFile::exists(PrgConf.Dirs.ControlliTelematici + QStringLiteral("ESEGUI.BAT")));
}

// The row stays in the table with a class that does not exist, so the run gets past the search for
// the module and fails at the start of Java.
TEST_P(GiroTelematico, UnRapportoVecchioNonVieneMaiLetto)
{
    installaModuloProva();
    // a module that fails to start writes nothing; the reports of an earlier run remain
    esegui(TIstruzioneSQL(QStringLiteral("update tel_controlli set classecontrollo = ?, classevisualizza = ?"),
                          {QStringLiteral("prova.controllo.Inesistente"), QStringLiteral("prova.controllo.Inesistente")}));
    const QString path = fornitura();
    // Hides the fixture's base within this test: here it is the path of the supply without its
    // extension.
    const QString base = PrgConf.Dirs.TelematiciTemp + QStringLiteral("0102_0001_770");
    // This text says that the check passed, so reading it by mistake would return 1 instead of -1;
    // the old .DCM beside it would then be handed over as if checked.
    scriviFile(base + QStringLiteral(".WRI"), "Esito dei controlli : nessun errore rilevato\r\n");
    scriviFile(base + QStringLiteral(".DCM"), "vecchio");

    EXPECT_EQ(EseguiControlloTelematico(path, QStringLiteral("77025")), -1);
    EXPECT_TRUE(ultimoMessaggio().contains(QStringLiteral("File diagnostico non trovato")));
    // The old copy has to be gone even though the run produced nothing to replace it; the refusal
    // in the next line depends on that.
    EXPECT_FALSE(QFile::exists(base + QStringLiteral(".DCM")));
    EXPECT_FALSE(InviaTramiteDesktopTelematico(path));
}

TEST_P(GiroTelematico, RicevuteFiltrateEFileIncompletiNonRegistrati)
{
    dichiarante(CF1);
    // Registered by bare name, whereas fornitura passes a full path; in both cases the row is
    // found under NOME.
    ASSERT_TRUE(MemorizzaRegistroTelematici(NOME));
    // Hides the fixture's temporary directory of the same name; from here on it is the folder with
    // the receipts.
    const QString cartella = base + QStringLiteral("ricevute/");
    const QByteArray buona = Ricevuta('P', "77025", "20250310", "1015", "0102_0001_770.TEL", {{CF1, 'R'}});
    // The declaration keeps its default outcome 'R', so the file's 'Z' is the one thing that can
    // cause the refusal. The next receipt differs from a good one in its code, 73025 in place of
    // 77025.
    scriviFile(cartella + QStringLiteral("respinta.rel"), Ricevuta('Z', "77025", "20250310", "1015", "0102_0001_770.tel", {{CF1}}));
    scriviFile(cartella + QStringLiteral("altra.rel"), Ricevuta('P', "73025", "20250310", "1015", "0102_0001_770.tel", {{CF1}}));
    // 2300 bytes stop short of the first 2502-byte record, out of 5004 for the whole receipt.
    // Being in a subfolder, it also shows that the scan goes down the tree.
    scriviFile(cartella + QStringLiteral("sub/incompleta.rel"), buona.left(2300));

    // The counters are shared by the whole process and this call does not go through the command
    // that starts them afresh, so they are cleared by hand. They are not cleared again below: the
    // 1 found there is the sum of both passes.
    ContatoriRicevute() = {};
    ElaboraCartellaRicevute(cartella, false);
    EXPECT_EQ(ContatoriRicevute().Ricevute, 0);
    EXPECT_EQ(campoDichiarante(CF1, QStringLiteral("key99")), QString());
    EXPECT_EQ(rigaRegistro(NOME).value(3), QString());
    // Remembering the name now would make the completed file look already processed and lose its
    // protocol.
    EXPECT_FALSE(EsisteCacheNomeFile(QStringLiteral("incompleta.rel"))) << "a piece of a receipt is not processed";

    // once complete, the same file is processed
    scriviFile(cartella + QStringLiteral("sub/incompleta.rel"), buona);
    ElaboraCartellaRicevute(cartella, false);
    EXPECT_EQ(ContatoriRicevute().Ricevute, 1);
    EXPECT_TRUE(EsisteCacheNomeFile(QStringLiteral("incompleta.rel")));
    EXPECT_EQ(rigaRegistro(NOME).value(4), QStringLiteral("FILE ACCOLTO")) << "the name's extension made .tel";

    // a receipt of the year before: the window takes it, the archive import does not
    const QString vecchia = cartella + QStringLiteral("vecchia.rel");
    scriviFile(vecchia, Ricevuta('P', "77025", "20240310", "1015", "0102_0001_770.tel", {{CF1}}));
    // The two checks differ on the same file, so they are not interchangeable: the date 20240310
    // is refused by the first and accepted by the second.
    EXPECT_FALSE(VerificaFileRicevutaArchivio(vecchia));
    EXPECT_TRUE(VerificaFileRicevuta(vecchia));
}

// Needs no database: it installs the commands into the program's global tables and asks whether
// they can be used. What it installs has to be removed at the end, or later tests of the same
// process would find it.
TEST(ServiziTelematici, ComandiDelGiroInstallati)
{
    testsupport::ScriptedUi ui;
    const bool interfaccia = InterfacciaAttiva;
    InterfacciaAttiva = true;
    ResetComandiComuni();
    InstallaServiziTelematici();
    // An empty reason means that the command is available; otherwise the text says why it is not.
    for (int id : {MENU_FIRMA_DICHIARAZIONE, MENU_LETTERA_IMPEGNO, MENU_ACQUISISCI_RICEVUTE, MENU_RICEVUTE_CARNELIS,
                   MENU_LOGIN_CARNELIS, MENU_AVVIA_CARNELIS, MENU_AGGIORNA_CONTROLLI})
        EXPECT_TRUE(MotivoComandoNonDisponibile(id).isEmpty()) << id;
    for (int id : {MENU_STATO_INVII, MENU_INTERMEDIARIO_INFO, MENU_INTERMEDIARIO_ATTIVA})
        EXPECT_TRUE(MotivoComandoNonDisponibile(id).isEmpty()) << id;
    EXPECT_TRUE(bool(FrameHooks().CheckAggiornamentoControlliTelematici));
    // Runs a command through the menu to show that it is really connected: without an installation
    // it answers with its own message.
    EseguiMenuComune(MENU_AVVIA_CARNELIS);
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QString::fromUtf8(MSG_CARNELIS_NON_INSTALLATO));
    ResetComandiComuni();
    // These hooks are set apart from the command table, so ResetComandiComuni is not relied on to
    // clear them.
    FrameHooks().CheckAggiornamentoControlliTelematici = nullptr;
    GetPathCarnelisHook = nullptr;
    EsportaFileInCarnelisHook = nullptr;
    InterfacciaAttiva = interfaccia;
}
