/*
 * Shows messages and questions, raises and reports exceptions, writes log files and handles files
 * in use. Dialog requests are filled in here and passed to the Ui() service; when windows cannot
 * be used, messages go to its plain system message instead. Exception reporting works on the
 * exception being handled, so its entry points belong inside a catch block: they show the message,
 * build the full report and append it to the exception log. Log lines and reports share one
 * routine that appends under a file lock, and the same kind of lock tells whether a file is in
 * use.
 */
#include "frame/LibMessaggi.h"

#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "platform/Cp1252.h"
#include "platform/EventGuard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <typeinfo>
#include <unistd.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The first title that is not empty wins: the caller's, then the application's, then the name of
// the executable.
QString titoloOPredefinito(const QString& titolo)
{
    if (!titolo.isEmpty())
        return titolo;
    if (!PrgConf.AppInfo.Titolo.isEmpty())
        return PrgConf.AppInfo.Titolo;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Both flags matter: during shutdown the interface may still be marked active, but no new message
// window should be opened.
bool finestreAttive()
{
    return InterfacciaAttiva && !ChiusuraInCorso;
}

UiQuestion domanda(const QString& testo, const QString& titolo, int tipo, const QList<int>& bottoni,
                   int bottoneDefault, const QStringList& captions, const QString& footer, bool inputBox)
{
    UiQuestion q;
    q.kind = tipo;
    q.title = titolo.isEmpty() ? PrgConf.AppInfo.Titolo : titolo;
    q.text = testo;
    q.footer = footer;
    // -1 stands for no default button. The first button equal to bottoneDefault sets the index:
    // {BTN_SI, BTN_NO} with BTN_NO gives 1, and a default that is not in the list leaves -1.
    q.defaultIndex = -1;
    for (int i = 0; i < bottoni.size(); ++i) {
        q.buttons.push_back(BottoneMessaggio(bottoni[i], inputBox));
        if (q.defaultIndex < 0 && bottoni[i] == bottoneDefault)
            q.defaultIndex = i;
    }
    // Captions replace the standard ones by position. With fewer captions than buttons the
    // remaining buttons keep their own text, and surplus captions are ignored.
    for (int i = 0; i < captions.size() && i < int(q.buttons.size()); ++i)
        q.buttons[size_t(i)].caption = captions[i];
    return q;
}

QString demangle(const char* nome)
{
    int stato = 0;
    char* d = abi::__cxa_demangle(nome, nullptr, nullptr, &stato);
    const QString r = QString::fromLatin1(stato == 0 && d ? d : nome);
    // The demangled name is allocated with malloc and belongs to the caller; on failure the
    // pointer is null, which free accepts. The text has already been copied into r.
    std::free(d);
    return r;
}

// The type of a stored exception can only be found by rethrowing it, so the handlers here act as a
// type switch. A null pointer gives an empty text.
QString messaggioDi(std::exception_ptr e)
{
    if (!e)
        return QString();
    try {
        std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return ex.message();
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Eccezione di tipo sconosciuto");
    }
}

const Exception* comeEccezione(std::exception_ptr e, std::exception_ptr& tieni)
{
    // The pointer stays valid while the exception_ptr keeps the object alive.
    tieni = e;
    if (!e)
        return nullptr;
    try {
        std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return &ex;
    } catch (...) {
        return nullptr;
    }
}

// EAbort is a silent way to unwind the stack; the reporter uses this test to leave it without a
// message.
bool isAbort(std::exception_ptr e)
{
    if (!e)
        return false;
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Last resort when reporting has itself failed: if even the system message throws, the text goes
// to the warning output and nothing leaves this function.
void mostraDoppiaEccezione(const QString& testo)
{
    try {
        Ui().systemMessage(testo, QStringLiteral("Errore"), MSG_KIND_ERRORE);
    } catch (...) {
        qWarning().noquote() << testo;
    }
}

// Builds the report once, so the window and the log file get the same lines. An empty log file
// name skips the file only. Exceptions raised on the way are turned into a short notice, which
// lets the handlers call this without a try of their own.
void dettaglio(std::exception_ptr e, bool mostra, const QString& routine, const QStringList& parametri,
               const QStringList& suggerimenti, int codiceErrore)
{
    try {
        const QStringList righe =
            RigheDettaglioEccezione(e, routine, parametri, suggerimenti, codiceErrore, AmbienteReportCorrente());
        if (mostra)
            ViewMsgMemoForm(righe, QStringLiteral("Errore"));
        if (PrgConf.NomeFileLogEccezioni.isEmpty())
            return;
        // In the file each report is set off by a row of 50 "#" and a blank line before it, and by
        // two blank lines after it.
        QStringList blocco;
        blocco << QString(50, QLatin1Char('#')) << QString();
        blocco << righe;
        blocco << QString() << QString();
        AccodaRigheFile(PrgConf.NomeFileLogEccezioni, blocco);
    } catch (...) {
        mostraDoppiaEccezione(QStringLiteral("Doppia eccezione in *DettaglioEccezione*: (") + routine
                              + QStringLiteral(")"));
    }
}

// A log that cannot be written must not stop the work being logged, so a framework exception ends
// as a warning. An empty name, as given when the configuration folder is unknown, writes nothing.
void scriviLogSuFile(const QString& nomeFile, const QStringList& righe)
{
    if (nomeFile.isEmpty())
        return;
    try {
        AccodaRigheFile(nomeFile, RigheLogTimbrate(righe));
    } catch (const Exception& e) {
        qWarning().noquote() << e.message();
    }
}

} // namespace

// Maps a button kind to its caption and to the result it returns. inputBox changes only the
// spelling of the OK caption, and an unknown kind gives an empty caption with MR_NONE.
UiButton BottoneMessaggio(int kind, bool inputBox)
{
    switch (kind) {
    case BTN_SI: return {QStringLiteral("&Si"), MR_YES};
    case BTN_NO: return {QStringLiteral("&No"), MR_NO, true};
    case BTN_OK: return {inputBox ? QStringLiteral("&OK") : QStringLiteral("&Ok"), MR_OK};
    case BTN_ANNULLA: return {QStringLiteral("&Annulla"), MR_CANCEL, true};
    case BTN_ABORT: return {QStringLiteral("A&bort"), MR_ABORT};
    case BTN_RIPROVA: return {QStringLiteral("&Riprova"), MR_RETRY};
    case BTN_IGNORA: return {QStringLiteral("&Ignora"), MR_IGNORE};
    case BTN_TUTTI: return {QStringLiteral("&Tutti"), MR_ALL};
    case BTN_NO_A_TUTTI: return {QStringLiteral("No a tutti"), MR_NOTOALL};
    case BTN_SI_A_TUTTI: return {QStringLiteral("Si a tutti"), MR_YESTOALL};
    default: return {QString(), MR_NONE};
    }
}

// ---------------------------------------------------------------- messages

bool ViewMessaggio(const QStringList& righe, const QString& titolo, int tipo, bool dettaglio_,
                   const QString& footer, const QString& checkBox)
{
    const QString testo = righe.join(CRLF);
    const QString t = titoloOPredefinito(titolo);
    // The system message has no check box and no detail button, so the result on this path is
    // false whatever checkBox asked for.
    if (!finestreAttive()) {
        Ui().systemMessage(testo, t, tipo);
        return false;
    }
    try {
        UiMessage m;
        m.kind = tipo;
        m.title = t;
        m.text = testo;
        m.footer = footer;
        m.checkBoxText = checkBox;
        m.detailButton = dettaglio_;
        const UiMessageResult r = Ui().message(m);
        // The detail window gets the separate lines rather than the joined text, and opens after
        // the message has returned.
        if (r.detailPressed)
            ViewMsgMemoForm(righe, UiKindCaption(tipo));
        return r.checked;
    } catch (...) {
        // If the message window fails the text must still reach the user, so it is sent again
        // through the system message, with a note of what happened.
        Ui().systemMessage(QStringLiteral("Eccezione in ViewMessaggio") + CRLF + testo, t, MSG_KIND_ERRORE);
        return false;
    }
}

bool ViewMessaggioTesto(const QString& testo, const QString& titolo, int tipo, bool dettaglio_,
                        const QString& footer, const QString& checkBox)
{
    return ViewMessaggio(QStringList{testo}, titolo, tipo, dettaglio_, footer, checkBox);
}

int ViewQueryMessaggio(const QString& testo, const QString& titolo, int tipo, const QList<int>& bottoni,
                       int bottoneDefault, const QStringList& captions, const QString& footer)
{
    try {
        return Ui().question(domanda(testo, titolo, tipo, bottoni, bottoneDefault, captions, footer, false));
    } catch (...) {
        // A failed question is logged and answered with MR_NONE, which equals no real button.
        // Callers that test for one answer thus take it as a refusal: TerminaApplicazione goes on
        // running and CheckFileInUse reports the file as in use.
        LogEccezione(QStringLiteral("ViewQueryMessaggio"));
        return MR_NONE;
    }
}

int ViewQueryMessaggioSemplice(const QString& testo, const QString& titolo, int tipo, const QList<int>& bottoni,
                               int bottoneDefault, const QString& footer)
{
    return ViewQueryMessaggio(testo, titolo, tipo, bottoni, bottoneDefault, QStringList(), footer);
}

int ViewQueryMessaggioRighe(const QStringList& righe, const QString& titolo, int tipo, const QList<int>& bottoni,
                            int bottoneDefault, const QStringList& captions, const QString& footer)
{
    return ViewQueryMessaggio(righe.join(CRLF), titolo, tipo, bottoni, bottoneDefault, captions, footer);
}

int ViewQueryMessaggioRigheSemplice(const QStringList& righe, const QString& titolo, int tipo,
                                    const QList<int>& bottoni, int bottoneDefault, const QString& footer)
{
    return ViewQueryMessaggioRighe(righe, titolo, tipo, bottoni, bottoneDefault, QStringList(), footer);
}

int ViewInputMessaggio(const QString& testo, const QString& titolo, QString& valore, int tipoInput,
                       const QStringList& elementi, int tipo, const QList<int>& bottoni, int bottoneDefault,
                       const QStringList& captions, const QString& footer)
{
    try {
        UiInput in;
        in.question = domanda(testo, titolo, tipo, bottoni, bottoneDefault, captions, footer, true);
        in.inputType = tipoInput;
        in.items = elementi;
        // The dialog edits a copy, so valore stays as it was when the dialog throws or returns
        // MR_NONE. Any other result copies the text back, a cancel button's included; callers must
        // look at the result before using the value.
        QString v = valore;
        const int r = Ui().input(in, v);
        if (r != MR_NONE)
            valore = v;
        return r;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ViewInputMessaggio"), QStringList{QString()});
        return MR_NONE;
    }
}

// Builds a small fixed-size dialog by hand, placing each control below the one before it. valore
// is changed only when the dialog is accepted, and then holds at most 255 characters.
bool InputStringa(const QString& caption, const QString& prompt, QString& valore)
{
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("InputStringaDialog"));
    dlg.setWindowTitle(caption);
    dlg.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QPalette pal = dlg.palette();
    pal.setColor(QPalette::Window, QColor(236, 233, 216));
    dlg.setPalette(pal);
    dlg.setAutoFillBackground(true);

    // Dialog units: a quarter of the average character width, an eighth of its height.
    QSize unita;
    CalcolaLarghezzaMediaCaratteri(dlg.fontMetrics(), unita);
    // Multiplying before dividing keeps the precision that whole numbers would lose: with an
    // average width of 6 pixels x(164) is 164 * 6 / 4 = 246, while 6 / 4 taken first would give
    // 164. With a height of 16, y(14) is 28.
    auto x = [&](int u) { return u * unita.width() / 4; };
    auto y = [&](int u) { return u * unita.height() / 8; };

    auto* label = new QLabel(prompt, &dlg);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);
    label->setFixedWidth(x(164));
    label->move(x(8), y(8));
    // The prompt wraps, so its height depends on the width fixed above; the size hint is used when
    // the label cannot give a height for that width. The controls below start from this height.
    label->setFixedHeight(label->heightForWidth(x(164)) > 0 ? label->heightForWidth(x(164))
                                                              : label->sizeHint().height());

    auto* edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setMaxLength(255);
    edit->setText(valore);
    edit->selectAll();
    edit->setFixedWidth(x(164));
    // QRect::bottom() is the last row inside the rectangle, so + 1 reaches the first free row and
    // the rest is the gap, here 5 pixels. The button row and the dialog height are worked out in
    // the same way.
    edit->move(x(8), label->geometry().bottom() + 1 + 5);

    const int topBottoni = edit->geometry().bottom() + 1 + 15;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dlg);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setGeometry(x(38), topBottoni, x(50), y(14));
    auto* annulla = new QPushButton(QStringLiteral("Annulla"), &dlg);
    annulla->setObjectName(QStringLiteral("Annulla"));
    annulla->setGeometry(x(92), topBottoni, x(50), y(14));
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(annulla, &QPushButton::clicked, &dlg, &QDialog::reject);

    dlg.setFixedSize(x(180), ok->geometry().bottom() + 1 + 13);
    if (const QScreen* schermo = QGuiApplication::primaryScreen()) {
        const QRect r = schermo->availableGeometry();
        dlg.move(r.center() - QPoint(dlg.width() / 2, dlg.height() / 2));
    }
    edit->setFocus();

    if (Ui().exec(dlg) != QDialog::Accepted)
        return false;
    valore = edit->text();
    return true;
}

void ViewMsgMemoFormByList(const QStringList* righe, const QString& header, bool courierNew)
{
    if (!righe)
        return;
    ViewMsgMemoForm(QStringList(*righe), header, courierNew);
}

// ---------------------------------------------------------------- raising

void GeneraEccezione(const QString& messaggio, const QString& routine)
{
    if (routine.isEmpty())
        throw Exception(messaggio);
    throw Exception(QStringLiteral("Eccezione generata dalla funzione: ") + routine + CRLF + messaggio);
}

void GeneraEccezioneRighe(const QStringList& righe, const QString& routine)
{
    GeneraEccezione(righe.join(CRLF), routine);
}

void GeneraEccezioneSistema(int codice, const QString& testo, const QString& routine)
{
    // Read before anything else, because building the strings below may call system functions that
    // change errno.
    const int ultimo = errno;
    QString t;
    if (!routine.isEmpty())
        t += QStringLiteral(" Eccezione generata dalla funzione: ") + routine + CRLF;
    if (!testo.isEmpty())
        t += QStringLiteral(" ") + testo + CRLF;
    // A code given by the caller wins; 0 means the last system error.
    if (codice == 0)
        codice = ultimo;
    // The texts in t begin with a space because they follow the system's description directly.
    // Code 2 with routine "Apri" gives "System Error.  Code: 2.", a new line, the description of
    // error 2, then " Eccezione generata dalla funzione: Apri".
    if (codice != 0)
        throw EOSError(QStringLiteral("System Error.  Code: ") + IntToStr(codice) + QStringLiteral(".") + CRLF
                           + QString::fromLocal8Bit(std::strerror(codice)) + t,
                       codice);
    // Reached when neither the caller nor errno gave a code: the exception carries only the text,
    // or a general sentence when there is none.
    throw EOSError(t.isEmpty() ? QStringLiteral("A call to an OS function failed") : t);
}

void GeneraEccezioneSistemaRighe(int codice, const QStringList& righe, const QString& routine)
{
    GeneraEccezioneSistema(codice, righe.join(CRLF), routine);
}

// modo picks the reaction: 0 or less stays silent, 1 shows the error and returns, and from 2 up an
// exception is thrown, so code after the call runs only in the first two cases.
void SegnalaErrore(int modo, const QStringList& righe, const QString& routine)
{
    if (modo <= 0)
        return;
    if (modo == 1) {
        const QString testo = routine.isEmpty() ? righe.join(CRLF)
                                                : QStringLiteral("Nome funzione : ") + routine + CRLF + righe.join(CRLF);
        ViewMessaggioTesto(testo, QString(), MSG_KIND_ERRORE);
        return;
    }
    GeneraEccezioneRighe(righe, routine);
}

// Works only while an exception is being handled; elsewhere there is no current exception and the
// text is empty.
QString GetMessaggioEccezione()
{
    return messaggioDi(std::current_exception());
}

// Framework exceptions name their own class, standard ones are named from their run-time type, and
// any other thrown value is "Unknown". A null pointer gives an empty name.
QString GetClasseEccezione(std::exception_ptr e)
{
    if (!e)
        return QString();
    try {
        std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return ex.className();
    } catch (const std::exception& ex) {
        return demangle(typeid(ex).name());
    } catch (...) {
        return QStringLiteral("Unknown");
    }
}

// ---------------------------------------------------------------- handlers

void LogEccezione(const QString& routine, const QString& testo)
{
    LogEccezioneParametri(routine, QStringList{testo});
}

void LogEccezioneParametri(const QString& routine, const QStringList& parametri)
{
    // Outside a catch block this is null and the call does nothing. EAbort is left out too, which
    // lets TerminaApplicazione unwind through handlers that log everything they catch.
    const std::exception_ptr e = std::current_exception();
    if (!e || isAbort(e))
        return;
    // Declared outside the try so that the handler at the end can still report whatever had been
    // collected when the second failure came.
    int codice = 0;
    QStringList suggerimenti;
    try {
        // tieni must live as long as ex is used, since it keeps the exception object alive.
        std::exception_ptr tieni;
        if (const Exception* ex = comeEccezione(e, tieni)) {
            codice = ex->reportCode();
            suggerimenti = ex->reportHints();
        }
        const QString classe = GetClasseEccezione(e);
        const QString messaggio = messaggioDi(e).trimmed();
        if (finestreAttive()) {
            QStringList espanso{QStringLiteral("Tipo eccezione: "),
                                classe,
                                QString(),
                                QStringLiteral("Eccezione catturata dalla funzione: "),
                                routine,
                                QString(),
                                QStringLiteral("Messaggio: "),
                                messaggio,
                                QString(),
                                QStringLiteral("ErrorCode: "),
                                IntToStr(codice),
                                QString(),
                                QStringLiteral("Parametro: ")};
            espanso << parametri;
            if (!suggerimenti.isEmpty())
                espanso << QString() << QStringLiteral("Suggerimento: ") << suggerimenti;
            UiMessage m;
            m.kind = MSG_KIND_ERRORE;
            m.title = titoloOPredefinito(QString());
            m.text = messaggio;
            m.expandedText = espanso.join(CRLF);
            m.detailButton = true;
            const UiMessageResult r = Ui().message(m);
            // Called whether or not the button was pressed: the flag decides only about the
            // window, while the report goes to the log file in both cases.
            dettaglio(e, r.detailPressed, routine, parametri, suggerimenti, codice);
        } else {
            // Without windows the whole account goes into one message, because there is no
            // expandable part and no detail button to hold the rest.
            ViewMessaggio({QStringLiteral("Tipo eccezione: ") + classe,
                           QStringLiteral("Eccezione catturata dalla funzione: ") + routine,
                           QStringLiteral("Messaggio: ") + messaggio,
                           QStringLiteral("Messaggio supp.: ") + parametri.join(CRLF),
                           QStringLiteral("Suggerimento: ") + suggerimenti.join(CRLF),
                           QStringLiteral("ErrorCode: ") + IntToStr(codice)},
                          QString(), MSG_KIND_INFORMAZIONE);
        }
    } catch (...) {
        // Showing the error has failed as well. A short notice names the routine, then the first
        // exception, still held in e, is put on file without trying another window.
        mostraDoppiaEccezione(QStringLiteral("Doppia eccezione: (") + routine + QStringLiteral(")"));
        dettaglio(e, false, routine, parametri, suggerimenti, codice);
    }
}

void ImpostaSegnalazioneEccezioniEventi()
{
    SetGuardReporter([](const QString& routine, std::exception_ptr e) {
        // The guard hands over a stored exception, but LogEccezione reads the current one.
        // Rethrowing and catching it here makes it current again.
        try {
            std::rethrow_exception(e);
        } catch (...) {
            LogEccezione(routine);
        }
    });
}

void DettaglioEccezione(bool mostra, const QString& routine, const QStringList& parametri,
                        const QStringList& suggerimenti, int codiceErrore)
{
    dettaglio(std::current_exception(), mostra, routine, parametri, suggerimenti, codiceErrore);
}

// Collects the values that depend on the machine and the moment, apart from the formatting, so
// RigheDettaglioEccezione can also be given a fixed set. ServicePack receives the kernel version,
// and the path stays empty while no application object exists.
TAmbienteReport AmbienteReportCorrente()
{
    TAmbienteReport a;
    a.Ora = QDateTime::currentDateTime();
    a.NomeProdotto = QSysInfo::prettyProductName();
    a.ServicePack = QSysInfo::kernelVersion();
    if (QCoreApplication::instance())
        a.PercorsoApplicazione = QCoreApplication::applicationFilePath();
    return a;
}

QStringList RigheDettaglioEccezione(std::exception_ptr e, const QString& routine, const QStringList& parametri,
                                    const QStringList& suggerimenti, int codiceErrore,
                                    const TAmbienteReport& ambiente)
{
    // A null pointer means the exception being handled. If there is none either, the report is
    // still built, with the class and message left blank.
    if (!e)
        e = std::current_exception();
    QStringList r;
    r << QStringLiteral("Data: ") + DateTimeToStr(ambiente.Ora) << QString();
    r << QStringLiteral("Applicazione: ") + PrgConf.AppInfo.Titolo;
    r << QStringLiteral("Nome utente: ") + PrgConf.AppInfo.UserName;
    r << QStringLiteral("Nome macchina: ") + PrgConf.AppInfo.NomeComputer << QString();
    r << QStringLiteral("Tipo eccezione: ") + GetClasseEccezione(e);
    r << QStringLiteral("Eccezione catturata dalla funzione: ") + routine;
    r << QStringLiteral("Messaggio: ") + messaggioDi(e).trimmed();
    r << QStringLiteral("ErrorCode: ") + IntToStr(codiceErrore) << QString();
    r << parametri;
    if (!suggerimenti.isEmpty())
        r << QString() << QStringLiteral("Suggerimento:") << suggerimenti;
    std::exception_ptr tieni;
    // Only framework exceptions can carry engine detail. Reading it may throw, and then one line
    // says so and the rest of the report goes on.
    if (const Exception* ex = comeEccezione(e, tieni); ex && ex->hasEngineDetail()) {
        try {
            r << ex->engineDetail();
        } catch (...) {
            r << QString() << QStringLiteral(" GetDBEngineError: Failed");
        }
    }
    r << QString() << QStringLiteral("***Informazioni di sistema***") << QString();
    r << QStringLiteral("Ver. lib. ") + QString::fromLatin1(VERSIONE_LIB_FRAMEWORK);
    r << QStringLiteral("Ambiente di lavoro ver: ");
    r << QString() << QStringLiteral("Sistema operativo");
    r << QStringLiteral("Nome prodotto: ") + ambiente.NomeProdotto;
    r << QStringLiteral("Versione kernel: ") + ambiente.ServicePack;
    r << QStringLiteral("64Bit: ") + (PrgConf.AppInfo.Windows64 ? QStringLiteral("Si") : QStringLiteral("No"));
    r << QString();
    r << QStringLiteral("Versione applicazione: ") + PrgConf.AppInfo.Build;
    r << QStringLiteral("Percorso applicazione: ") + ambiente.PercorsoApplicazione;
    const QString temp = PrgConf.Dirs.Temp;
    // A relative folder is resolved against the current directory, so "tmp" under /home/x is
    // reported as /home/x/tmp. An empty setting stays empty instead of turning into the current
    // directory.
    r << QStringLiteral("Percorso temp: ")
             + (temp.isEmpty() || QDir::isAbsolutePath(temp) ? temp : QDir::current().absoluteFilePath(temp));
    r << QString();
    // These values mean something only while an event is being handled, so they are left out at
    // other times.
    if (ParametriHandleEvent.InCorso) {
        r << QStringLiteral("Parametri HandleEvent");
        r << QStringLiteral("Msg: ") + QString::number(ParametriHandleEvent.Msg);
        r << QStringLiteral("wParam: ") + IntToStr(ParametriHandleEvent.WParam);
        r << QStringLiteral("lParam: ") + IntToStr(ParametriHandleEvent.LParam);
        r << QString();
    }
    return r;
}

void TerminaApplicazione(bool chiedi, const QString& domanda_)
{
    // Once termination has begun, a further call returns normally and does not throw, so code
    // after the call can run in that case.
    if (ApplicazioneTerminata)
        return;
    if (!chiedi) {
        // With chiedi false the user is only informed. Otherwise any answer but yes, a failed
        // question included, leaves the application running and the flag unset.
        ViewMessaggioTesto(QStringLiteral("Applicazione terminata"), QString(), MSG_KIND_INFORMAZIONE);
    } else if (ViewQueryMessaggioSemplice(domanda_, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
               != MR_YES) {
        return;
    }
    // Outside the main loop the abort alone ends the run: an exit asked there would
    // stay pending and make every later modal loop return at once.
    if (QCoreApplication::instance() && CicloPrincipaleInCorso) {
        QCoreApplication::exit(0);
        Ui().processEvents(false);
    }
    // Set before the throw, so that calls made while the stack unwinds neither ask again nor throw
    // a second abort.
    ApplicazioneTerminata = true;
    throw EAbort();
}

// ---------------------------------------------------------------- logs

QString GetNomeFileLog()
{
    // The file name is appended directly, so the configured folder has to end with its separator.
    // With Sigla "ABC" and year 2024 the name is "Log_ABC_2024.txt". An unknown folder gives an
    // empty name, which makes ScriviLog do nothing.
    const QString cartella = PrgConf.Dirs.Configs.Configs;
    if (cartella.isEmpty())
        return QString();
    return cartella + QStringLiteral("Log_") + PrgConf.AppInfo.Sigla + QLatin1Char('_')
           + IntToStr(ANNO_DICHIARAZIONE) + QStringLiteral(".txt");
}

// Unlike the name above, this one does not depend on Sigla or on the year: programs set to the
// same folder share the file.
QString GetNomeFileLogServer()
{
    const QString cartella = PrgConf.Dirs.Configs.Configs;
    if (cartella.isEmpty())
        return QString();
    return cartella + QStringLiteral("LogSrv.txt");
}

QStringList RigheLogTimbrate(const QStringList& righe)
{
    // The clock is read once, so the lines of one call carry the same time even if a second passes
    // meanwhile.
    const QDateTime ora = QDateTime::currentDateTime();
    const QString timbro = DateToStr(ora.date()) + QLatin1Char(' ') + TimeToStr(ora.time()) + QStringLiteral(" - ");
    QStringList timbrate;
    timbrate.reserve(righe.size());
    for (const QString& r : righe)
        timbrate << timbro + r;
    return timbrate;
}

void ScriviLog(const QStringList& righe)
{
    scriviLogSuFile(GetNomeFileLog(), righe);
}

void ScriviLogServer(const QStringList& righe)
{
    scriviLogSuFile(GetNomeFileLogServer(), righe);
}

void AccodaRigheFile(const QString& nomeFile, const QStringList& righe)
{
    // The whole block is encoded before the file is opened, which keeps the time under the lock
    // down to the writing itself.
    QByteArray dati;
    for (const QString& r : righe) {
        // A character the code page lacks becomes "?": a report is never lost for it.
        dati += Cp1252::encodeLossy(r);
        dati += "\r\n";
    }
    const QByteArray nome = QFile::encodeName(nomeFile);
    // O_APPEND puts each write at the current end of the file, even if another process has made it
    // longer since the open.
    const int fd = ::open(nome.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EFCreateError(QStringLiteral("Impossibile aprire il file: ") + nomeFile + QStringLiteral(" (")
                                + QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(")"),
                            errno);
    int r;
    do {
        // Waits for other writers that take the same lock, so that their blocks do not mix with
        // this one. A signal may interrupt the wait, which then starts again.
        r = ::flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    qsizetype scritti = 0;
    int errore = 0;
    while (scritti < dati.size()) {
        // write may take fewer bytes than offered: if 60 of 100 are taken, the next turn starts at
        // byte 60 with 40 left. An interrupted call is repeated from the same place.
        const ssize_t n = ::write(fd, dati.constData() + scritti, size_t(dati.size() - scritti));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept apart from errno, which unlocking and closing may overwrite before the
            // exception is built.
            errore = errno;
            break;
        }
        scritti += n;
    }
    ::flock(fd, LOCK_UN);
    // Some file systems report a failed write only at close, so its error counts too, but an
    // earlier one takes precedence as the cause.
    if (::close(fd) != 0 && errore == 0)
        errore = errno;
    if (errore != 0)
        throw EFCreateError(QStringLiteral("Impossibile scrivere il file: ") + nomeFile + QStringLiteral(" (")
                                + QString::fromLocal8Bit(std::strerror(errore)) + QStringLiteral(")"),
                            errore);
}

// ---------------------------------------------------------------- files in use

bool IsFileInUse(const QString& nomeFile)
{
    // Tests the file by trying to take an exclusive lock without waiting. Only holders of an flock
    // are noticed; a program that merely has the file open is not. A file that is missing or
    // cannot be opened counts as not in use.
    const QByteArray nome = QFile::encodeName(nomeFile);
    if (nome.isEmpty() || !QFileInfo::exists(nomeFile))
        return false;
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    // Only EWOULDBLOCK means that someone else holds the lock. It is worked out before close,
    // which may change errno; closing also drops the lock if the test obtained it.
    const bool inUso = r != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return inUso;
}

bool CheckFileInUse(const QString& nomeFile, const QStringList& righeExtra, bool soloNome)
{
    // Without a person to press "Riprova" the question would come back at once for ever:
    // the default answer retries a bounded number of times, a moment apart.
    constexpr int tentativiSenzaOperatore = 30;
    int tentativi = 0;
    // Returns false as soon as the file is free, and true when the user gives up or there is no
    // interface to ask with. The file is tested again before each question, so pressing "Riprova"
    // after the other program has closed it ends the loop.
    for (;;) {
        if (!IsFileInUse(nomeFile))
            return false;
        if (!InterfacciaAttiva)
            return true;
        const QString nome =
            soloNome ? QLatin1Char('"') + QFileInfo(nomeFile).fileName() + QLatin1Char('"') : nomeFile;
        const QStringList righe{QStringLiteral("Il file: ") + nome
                                    + QStringLiteral(" è già in uso da un altro utente o programma."),
                                QString(), QStringLiteral("Chiudere il programma che sta utilizzando il file, quindi riprovare."),
                                QString(), righeExtra.join(CRLF)};
        const int r = ViewQueryMessaggioRighe(righe, QString(), MSG_KIND_ATTENZIONE, {BTN_RIPROVA, BTN_ANNULLA},
                                              BTN_RIPROVA, {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
        if (r != MR_RETRY)
            return true;
        if (!Ui().interactive()) {
            // Attempts 1 to 29 are each followed by a pause of 100 ms, about 2.9 seconds in all;
            // the thirtieth returns the result of one last test.
            if (++tentativi >= tentativiSenzaOperatore)
                return IsFileInUse(nomeFile);
            QThread::msleep(100);
        }
    }
}

bool CheckFileInUseWF(const QString& nomeFile, const QStringList& righeExtra)
{
    if (!IsFileInUse(nomeFile))
        return false;
    if (!InterfacciaAttiva)
        return true;
    try {
        UiRetry spec;
        spec.title = titoloOPredefinito(QString());
        // Here the caller's lines replace the standard text, while CheckFileInUse adds them after
        // it.
        spec.lines = righeExtra;
        if (spec.lines.isEmpty())
            spec.lines = QStringList{QStringLiteral("Il file: \"") + nomeFile
                                         + QStringLiteral("\" è già in uso da un altro utente o programma."),
                                     QString(), QStringLiteral("Chiudere il programma che sta utilizzando il file.")};
        spec.intervalMs = 1000;
        // The service repeats the test, with an interval of 1000 ms. Its result is negated to keep
        // the meaning shared with CheckFileInUse, where true says the file is still taken.
        return !Ui().retry(spec, [&nomeFile] { return !IsFileInUse(nomeFile); });
    } catch (...) {
        LogEccezione(QStringLiteral("FileInUseWF"));
        return true;
    }
}

bool EliminaFileConAttesa(const QString& nomeFile, int timeoutMs)
{
    // exists() follows symbolic links, so a link whose target is gone looks missing. The second
    // test keeps it from being taken as already deleted.
    if (!QFileInfo::exists(nomeFile) && !QFileInfo(nomeFile).isSymLink())
        return true;
    // Removal is tried only when nobody holds the lock: Unix lets a file be removed while others
    // use it, so remove alone would not protect them.
    if (!IsFileInUse(nomeFile) && QFile::remove(nomeFile))
        return true;
    // If the first removal failed for a reason other than a lock, CheckFileInUseWF returns false
    // without a window and the timed attempts below still run.
    if (!InterfacciaAttiva || CheckFileInUseWF(nomeFile))
        return false;
    // One attempt for every 50 ms and at least one: 1000 gives 20 attempts, 120 gives 2, and 0 or
    // a negative value gives 1. There is no pause after the last, so 20 attempts wait 19 times.
    const int tentativi = qMax(timeoutMs, 50) / 50;
    for (int i = 0; i < tentativi; ++i) {
        // A file that someone else has removed in the meantime counts as success.
        if (QFile::remove(nomeFile) || !QFileInfo::exists(nomeFile))
            return true;
        if (i + 1 < tentativi)
            QThread::msleep(50);
    }
    return false;
}

// ---------------------------------------------------------------- small helpers

int CalcolaPercentuale(int totale, int valore)
{
    // Both zeros must be caught here, because each of them is used as a divisor below.
    if (totale == 0 || valore == 0)
        return 0;
    // Working in double avoids whole-number division: 50 of 200 gives 100 / 4 = 25. Under the
    // default rounding mode halves go to the even number, so 1 of 8, which is 12.5, gives 12. The
    // result is not limited, and a valore above totale goes past 100.
    return int(std::nearbyint(100.0 / (double(totale) / double(valore))));
}

bool IsQuadroFuoriSQ(int idRes)
{
    // False only for 1 to 99 and for negative values.
    return idRes == 0 || idRes >= 100;
}

void CalcolaLarghezzaMediaCaratteri(const QFontMetrics& metriche, QSize& dimensione)
{
    static const QString lettere = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average comes from the width of the 52 letters set as one string, cut to whole pixels:
    // 370 / 52 gives 7. The height is that of the font, not of these letters. InputStringa bases
    // its layout on both numbers.
    dimensione = QSize(metriche.horizontalAdvance(lettere) / 52, metriche.height());
}

void CalcolaLarghezzaMediaCaratteri(const QFont& font, QSize& dimensione)
{
    CalcolaLarghezzaMediaCaratteri(QFontMetrics(font), dimensione);
}

void CalcolaLarghezzaMediaCaratteri(const QPainter& painter, QSize& dimensione)
{
    CalcolaLarghezzaMediaCaratteri(painter.fontMetrics(), dimensione);
}
