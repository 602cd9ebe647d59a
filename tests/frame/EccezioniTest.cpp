/*
 * Checks how a caught exception becomes report lines, a message box and an entry in the error log,
 * and also covers the two general logs. The reporting calls are made inside the catch block
 * because they are not handed the exception: they have to find it as the one being handled. The
 * expected reports are put together from testa(), the lines specific to the test and coda(), with
 * ambienteFisso() supplying a fixed time and system. Log files are compared as bytes, since code
 * page and line ends are part of what is checked.
 */
#include "FrameTestSupport.h"

#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {

// An engine error of the kind the legacy database reader raises: a server code,
// hints and an engine detail of its own.
class EMotoreProva : public Exception {
public:
    // The code is the same for each instance; rotto decides whether engineDetail() answers or
    // throws.
    EMotoreProva(QString m, bool rotto) : Exception(std::move(m), 11013), m_rotto(rotto) {}
    QString className() const override { return QStringLiteral("EDBEngineError"); }
    int reportCode() const override { return errorCode(); }
    bool hasEngineDetail() const override { return true; }
    QStringList engineDetail() const override
    {
        // An exception raised while another is being reported: the report must survive it.
        if (m_rotto)
            throw Exception(QStringLiteral("motore non disponibile"));
        // The empty second string is kept, and the expected report has an empty line for it.
        return {QStringLiteral("Numero di errori: 1"), QString()};
    }

private:
    bool m_rotto;
};

// Fixed time, product and path make the expected text the same on any machine. The fields not set
// here stay at their defaults, which is why coda() expects nothing after "Versione kernel: ".
TAmbienteReport ambienteFisso()
{
    TAmbienteReport a;
    a.Ora = QDateTime(QDate(2025, 3, 4), QTime(13, 5, 9));
    a.NomeProdotto = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    a.PercorsoApplicazione = QStringLiteral("/opt/dazaderuvuved770/dazaderuvuved770");
    return a;
}

// The closing part of a report, from the empty line before the system title to the one after the
// temp folder. The folder is a parameter because it changes from test to test; the build number
// and the 64-bit line match what Eccezioni::SetUp puts in PrgConf.
QStringList coda(const QString& temp)
{
    return {QString(),
            QStringLiteral("***Informazioni di sistema***"),
            QString(),
            QStringLiteral("Ver. lib. 04.12.2023"),
            QStringLiteral("Ambiente di lavoro ver: "),
            QString(),
            QStringLiteral("Sistema operativo"),
            QStringLiteral("Nome prodotto: Debian GNU/Linux 12 (bookworm)"),
            QStringLiteral("Versione kernel: "),
            QStringLiteral("64Bit: Si"),
            QString(),
            QStringLiteral("Versione applicazione: 25.0.0.1"),
            QStringLiteral("Percorso applicazione: /opt/dazaderuvuved770/dazaderuvuved770"),
            QStringLiteral("Percorso temp: ") + temp,
            QString()};
}

} // namespace

class Eccezioni : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // These values are repeated as literal text in testa() and coda(), so a change here needs
        // the same change there.
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        PrgConf.AppInfo.NomeComputer = QStringLiteral("UFFICIO-3");
        PrgConf.AppInfo.Build = QStringLiteral("25.0.0.1");
        PrgConf.AppInfo.Windows64 = true;
    }

    // The opening part of a report, up to the empty line after the error code. The date is the one
    // of ambienteFisso(): day first, each part padded to two digits.
    QStringList testa(const QString& classe, const QString& routine, const QString& messaggio, int codice)
    {
        return {QStringLiteral("Data: 04/03/2025 13:05:09"),
                QString(),
                QStringLiteral("Applicazione: Dazaderuvuved 770 - 2025"),
                QStringLiteral("Nome utente: mario"),
                QStringLiteral("Nome macchina: UFFICIO-3"),
                QString(),
                QStringLiteral("Tipo eccezione: ") + classe,
                QStringLiteral("Eccezione catturata dalla funzione: ") + routine,
                QStringLiteral("Messaggio: ") + messaggio,
                QStringLiteral("ErrorCode: ") + QString::number(codice),
                QString()};
    }
};

TEST_F(Eccezioni, ReportGoldenTextWithoutHints)
{
    try {
        // The blanks and the line break around the message must not reach the report. An Exception
        // built without a code is reported with 0.
        throw Exception(QStringLiteral("  Tabella non trovata \r\n"));
    } catch (...) {
        const QStringList r = RigheDettaglioEccezione(nullptr, QStringLiteral("ApriTabella"),
                                                      {QStringLiteral("SQL: select * from x")}, {}, 0, ambienteFisso());
        QStringList atteso = testa("Exception", "ApriTabella", "Tabella non trovata", 0);
        // With no hints there is no "Suggerimento:" block: the parameter line is followed directly
        // by the system part.
        atteso << QStringLiteral("SQL: select * from x") << coda(PrgConf.Dirs.Temp);
        EXPECT_EQ(r, atteso);
    }
}

TEST_F(Eccezioni, ReportGoldenTextWithHintsEngineDetailAndTheEventBlock)
{
    // The last field marks an event as in progress, and that is what adds the final block. wParam
    // 12 and lParam -3 are printed in decimal with their sign.
    ParametriHandleEvent = TParametriHandleEvent{MSG_OPEN_MASKFORM, 12, -3, true};
    PrgConf.Dirs.Temp = QStringLiteral("Temp/"); // a relative folder is printed in full
    try {
        throw EMotoreProva(QStringLiteral("Indice danneggiato"), false);
    } catch (...) {
        const QStringList r = RigheDettaglioEccezione(
            nullptr, QStringLiteral("ApriDBF"), {QString()},
            {QStringLiteral("Questo errore si verifica per i seguenti motivi"), QStringLiteral("Antivirus")}, 11013,
            ambienteFisso());
        QStringList atteso = testa("EDBEngineError", "ApriDBF", "Indice danneggiato", 11013);
        // The order is fixed: parameters, hints, engine detail, system, event. A list with one
        // empty string still prints a line, unlike an empty list.
        atteso << QString() // the one empty parameter line
               << QString() << QStringLiteral("Suggerimento:")
               << QStringLiteral("Questo errore si verifica per i seguenti motivi") << QStringLiteral("Antivirus")
               << QStringLiteral("Numero di errori: 1") << QString()
               << coda(QDir::currentPath() + QStringLiteral("/Temp/"));
        atteso << QStringLiteral("Parametri HandleEvent") << QStringLiteral("Msg: 94") << QStringLiteral("wParam: 12")
               << QStringLiteral("lParam: -3") << QString();
        EXPECT_EQ(r, atteso);
    }
    // An engine detail that fails is noted, the report goes on.
    ParametriHandleEvent.InCorso = false;
    try {
        throw EMotoreProva(QStringLiteral("x"), true);
    } catch (...) {
        const QStringList r =
            RigheDettaglioEccezione(nullptr, QStringLiteral("R"), {}, {}, 0, ambienteFisso());
        const qsizetype i = r.indexOf(QStringLiteral(" GetDBEngineError: Failed"));
        // Rules out both -1, for a line not found, and 0, for which i - 1 below would be outside
        // the list.
        ASSERT_GT(i, 0);
        EXPECT_EQ(r.at(i - 1), QString());
        // Two lines on, because coda() begins with an empty line.
        EXPECT_EQ(r.at(i + 2), QStringLiteral("***Informazioni di sistema***"));
        // The event values are still there from the first half; clearing InCorso is enough to
        // leave the block out.
        EXPECT_FALSE(r.contains(QStringLiteral("Parametri HandleEvent")));
    }
}

TEST_F(Eccezioni, MidnightShowsTheDateAlone)
{
    TAmbienteReport a = ambienteFisso();
    // Exactly 00:00 drops the time, so a report made at midnight shows "04/03/2025" and nothing
    // after it.
    a.Ora = QDateTime(QDate(2025, 3, 4), QTime(0, 0));
    try {
        throw Exception(QStringLiteral("x"));
    } catch (...) {
        EXPECT_EQ(RigheDettaglioEccezione(nullptr, QString(), {}, {}, 0, a).first(), QStringLiteral("Data: 04/03/2025"));
    }
}

TEST_F(Eccezioni, HandlerShowsTheErrorAndAppendsTheReport)
{
    InterfacciaAttiva = true;
    try {
        // The blank at the end of the message is there to be trimmed, both in the box and in its
        // expanded text.
        throw EFCreateError(QStringLiteral("Impossibile creare il file: perché.txt "));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("SalvaFile"),
                              {QStringLiteral("File: perché.txt"), QStringLiteral("Modo: scrittura")});
    }
    ASSERT_EQ(ui->count("message"), 1);
    const auto* m = ui->last("message");
    EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
    EXPECT_EQ(m->title, PrgConf.AppInfo.Titolo);
    EXPECT_TRUE(m->text.startsWith(QStringLiteral("Impossibile creare il file: perché.txt\r\n\r\n")));
    // Here each caption stands on a line of its own with the value below it, whereas the report
    // puts both on one line. The hints are not passed by the test: they follow from the exception
    // being an EFCreateError.
    EXPECT_EQ(m->expanded, QStringLiteral("Tipo eccezione: \r\nEFCreateError\r\n\r\n"
                                          "Eccezione catturata dalla funzione: \r\nSalvaFile\r\n\r\n"
                                          "Messaggio: \r\nImpossibile creare il file: perché.txt\r\n\r\n"
                                          "ErrorCode: \r\n0\r\n\r\n"
                                          "Parametro: \r\nFile: perché.txt\r\nModo: scrittura\r\n\r\n"
                                          "Suggerimento: \r\nQuesto errore si verifica per i seguenti motivi\r\n"
                                          "Nome file non valido\r\n"
                                          "Attributo del file impostato a sola lettura\r\n"
                                          "Verificare i diritti di lettura/scrittura del Server di rete\r\n"
                                          "Antivirus che interferisce con gli attributi del file (Provare a "
                                          "disabilitare l'antivirus)"));

    // The report: separator, empty line, report lines, two empty lines; cp1252 and CR LF.
    const QByteArray file = leggi(PrgConf.NomeFileLogEccezioni);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.startsWith(QByteArray(50, '#') + "\r\n\r\nData: "));
    EXPECT_TRUE(file.endsWith("\r\n\r\n\r\n"));
    // An empty line made of bare LFs would put two of them side by side; with CR LF there is a CR
    // in between.
    EXPECT_FALSE(file.contains("\n\n")); // every line break is CR LF
    const QString testo = Cp1252::decode(file);
    // In cp1252 "é" is the single byte E9; UTF-8 would have written two bytes.
    EXPECT_TRUE(file.contains("File: perch\xE9.txt\r\nModo: scrittura\r\n"));
    EXPECT_TRUE(testo.contains(QStringLiteral("Tipo eccezione: EFCreateError\r\n")));
    EXPECT_TRUE(testo.contains(QStringLiteral("\r\n\r\nSuggerimento:\r\nQuesto errore si verifica per i seguenti "
                                              "motivi\r\nNome file non valido\r\n")));
    EXPECT_FALSE(testo.contains(QStringLiteral("Parametri HandleEvent")));

    // A second report is appended after the first.
    InterfacciaAttiva = false; // no windows: plain box, no report (early start-up)
    try {
        throw Exception(QStringLiteral("prima dei moduli"));
    } catch (...) {
        LogEccezione(QStringLiteral("InitApplication"), QStringLiteral("extra"));
    }
    // Byte for byte the same file: nothing was added while the interface was off.
    EXPECT_EQ(leggi(PrgConf.NomeFileLogEccezioni), file);
    const auto* s = ui->last("system");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, MSG_KIND_INFORMAZIONE);
    // The box has its own layout, with the additional text under "Messaggio supp." and the hint
    // caption present even when there is no hint.
    EXPECT_EQ(s->text, QStringLiteral("Tipo eccezione: Exception\r\n"
                                      "Eccezione catturata dalla funzione: InitApplication\r\n"
                                      "Messaggio: prima dei moduli\r\n"
                                      "Messaggio supp.: extra\r\n"
                                      "Suggerimento: \r\n"
                                      "ErrorCode: 0"));

    InterfacciaAttiva = true;
    ParametriHandleEvent = TParametriHandleEvent{MSG_ON_MENU, 50055, 0, true};
    try {
        // Not derived from Exception: it is still reported with its type name, and with error code
        // 0.
        throw std::logic_error("secondo");
    } catch (...) {
        LogEccezione(QStringLiteral("AppHandleEvent"));
    }
    const QByteArray due = leggi(PrgConf.NomeFileLogEccezioni);
    // The first report must be intact at the start, and two separators prove that one more was
    // added after it.
    EXPECT_TRUE(due.startsWith(file));
    EXPECT_EQ(due.count(QByteArray(50, '#')), 2);
    // Four line ends in all: the one of the lParam line, the empty line of the event block and the
    // two that close a report.
    EXPECT_TRUE(due.endsWith("Parametri HandleEvent\r\nMsg: 80\r\nwParam: 50055\r\nlParam: 0\r\n\r\n\r\n\r\n"));
    EXPECT_TRUE(due.contains("Tipo eccezione: std::logic_error\r\n"));
    // LogEccezione's text is the one parameter line, empty here.
    EXPECT_TRUE(due.contains("ErrorCode: 0\r\n\r\n\r\n\r\n***Informazioni di sistema***"));
}

TEST_F(Eccezioni, DetailButtonShowsTheReportAndExpandedTextNamesEverything)
{
    InterfacciaAttiva = true;
    // The second field is the request for details, which opens the window served by the script
    // below.
    ui->messageAnswers.push_back(UiMessageResult{false, true});
    QString header, memo;
    ui->dialogScripts.push_back([&](QDialog& d) {
        // The widgets are looked up by object name, so these two names must stay as they are in
        // the form.
        header = d.findChild<QLabel*>(QStringLiteral("LabelHeader"))->text();
        memo = d.findChild<QPlainTextEdit*>(QStringLiteral("cxMemo1"))->toPlainText();
        return int(QDialog::Accepted);
    });
    try {
        throw EFCreateError(QStringLiteral("bloccato"));
    } catch (...) {
        LogEccezione(QStringLiteral("Salva"), QStringLiteral("File: a.txt"));
    }
    EXPECT_EQ(header, QStringLiteral("Errore"));
    EXPECT_TRUE(memo.startsWith(QStringLiteral("Data: ")));
    EXPECT_TRUE(memo.contains(QStringLiteral("\nEccezione catturata dalla funzione: Salva\n")));
    // Asking for the details does not replace the log: the report is written as well.
    EXPECT_TRUE(QFile::exists(PrgConf.NomeFileLogEccezioni));
}

TEST_F(Eccezioni, ReportWriteFailureEndsInTheDoubleExceptionBox)
{
    InterfacciaAttiva = true;
    // The folder "manca" does not exist, so the file cannot be created and the write fails.
    PrgConf.NomeFileLogEccezioni = path(QStringLiteral("manca/ErrorLog.txt"));
    try {
        throw Exception(QStringLiteral("x"));
    } catch (...) {
        LogEccezione(QStringLiteral("Routine"));
    }
    const auto* s = ui->last("system");
    ASSERT_NE(s, nullptr);
    // The routine's name is kept in brackets, so the place of the first error is still known when
    // its report could not be written.
    EXPECT_EQ(s->text, QStringLiteral("Doppia eccezione in *DettaglioEccezione*: (Routine)"));
    EXPECT_EQ(s->title, QStringLiteral("Errore"));
    EXPECT_EQ(s->kind, MSG_KIND_ERRORE);

    // An empty log name skips the writing silently.
    PrgConf.NomeFileLogEccezioni.clear();
    // Taken beforehand because the boxes of the first half are still in the list; what counts is
    // that none is added.
    const size_t mostrati = ui->shown.size();
    try {
        throw Exception(QStringLiteral("x"));
    } catch (...) {
        DettaglioEccezione(false, QStringLiteral("R"), {}, {}, 0);
    }
    EXPECT_EQ(ui->shown.size(), mostrati);
}

TEST_F(Eccezioni, CharactersOutsideTheCodePageDoNotLoseTheReport)
{
    try {
        throw Exception(QStringLiteral("file 文件.txt"));
    } catch (...) {
        DettaglioEccezione(false, QStringLiteral("R"), {}, {}, 0);
    }
    // Each character missing from cp1252 becomes one question mark, two here. The notes window
    // refuses such a text, but for an error report a damaged line is better than none.
    EXPECT_TRUE(leggi(PrgConf.NomeFileLogEccezioni).contains("Messaggio: file ??.txt\r\n"));
}

TEST_F(Eccezioni, GeneralAndServerLogs)
{
    EXPECT_EQ(GetNomeFileLog(), PrgConf.Dirs.Configs.Configs + QStringLiteral("Log_QRT_2025.txt"));
    EXPECT_EQ(GetNomeFileLogServer(), PrgConf.Dirs.Configs.Configs + QStringLiteral("LogSrv.txt"));
    // Two lines in one call: each gets its own time stamp.
    ScriviLog({QStringLiteral("Avvio"), QStringLiteral("città")});
    ScriviLogServer({QStringLiteral("backup")});
    ScriviLog({QStringLiteral("Fine")});
    const QStringList righe = Cp1252::decode(leggi(GetNomeFileLog())).split(QStringLiteral("\r\n"));
    // Three lines written, plus the empty piece after the last CR LF. The server line is not among
    // them, as it goes to its own file.
    ASSERT_EQ(righe.size(), 4);
    const QRegularExpression timbro(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - "));
    EXPECT_TRUE(timbro.match(righe[0]).hasMatch()) << righe[0].toStdString();
    EXPECT_TRUE(righe[1].endsWith(QStringLiteral(" - città")));
    EXPECT_TRUE(righe[2].endsWith(QStringLiteral(" - Fine")));
    EXPECT_EQ(righe[3], QString());
    EXPECT_TRUE(leggi(GetNomeFileLogServer()).endsWith(" - backup\r\n"));

    // Without a configuration folder nothing is written and nothing fails.
    PrgConf.Dirs.Configs.Configs.clear();
    // An empty folder gives an empty name and not a bare file name, which would end up in the
    // current directory.
    EXPECT_EQ(GetNomeFileLog(), QString());
    ScriviLog({QStringLiteral("perso")});
}
