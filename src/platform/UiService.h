#pragma once
// The one road from logic to the operator. Every message, question, input box,
// picker, modal window, wait/progress window and retry window goes through the
// installed UiService: Qt dialogs in the program, a scripted service in tests, an
// unattended one in the batch export (default answers, everything logged, never
// blocking). Logic never opens a QMessageBox itself.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

// Message kinds: 0 "Attenzione", 1 "Errore", 2 "Informazione", 3 "Conferma"; others: no icon.
enum : int { MSG_KIND_ATTENZIONE = 0, MSG_KIND_ERRORE = 1, MSG_KIND_INFORMAZIONE = 2, MSG_KIND_CONFERMA = 3 };

// Caption of a message kind ("Attenzione", ...); empty for an unknown kind.
QString UiKindCaption(int kind);

struct UiButton {
    QString caption;
    int result = 0;      // the code the question answers when this button is pressed
    bool escape = false; // Escape presses it ("No", "Annulla"); a lone button always
};

struct UiMessage {
    int kind = MSG_KIND_INFORMAZIONE;
    QString title;
    QString text;
    QString footer;
    QString checkBoxText; // no check box when empty
    bool checkBoxValue = false;
    bool detailButton = false; // offers "Dettaglio"
    QString expandedText;      // "Più informazioni" / "Meno informazioni" block, when not empty
};

struct UiMessageResult {
    bool checked = false;        // check box state at closing
    bool detailPressed = false;  // "Dettaglio" was pressed
};

struct UiQuestion {
    int kind = MSG_KIND_CONFERMA;
    QString title;
    QString text;
    QString footer;
    std::vector<UiButton> buttons;
    int defaultIndex = 0; // index into buttons
};

struct UiInput {
    UiQuestion question;
    int inputType = 0; // 0 line, 1 multi-line, 2 editable list, 3 fixed list, 4 date, 7 time, 8 password
    QStringList items;
};

enum class UiFileDialog { Open, Save, Folder };

struct UiFileRequest {
    UiFileDialog kind = UiFileDialog::Open;
    QString caption;
    QString directory;
    QString fileName;   // proposed name
    QString filter;     // Qt filter text, e.g. "File di testo (*.txt)"
    QString defaultSuffix;
    bool confirmOverwrite = true;
};

// The named text lines of the progress windows, besides the main caption.
//   Splash:   Title = program line, Subtitle = version line, Description, Footer.
//   Progress: WindowTitle, Header (also the caption given at creation), Title,
//             Description, Footer.
//   Wait:     WindowTitle; its nine rows are set with setRow (row 1 = the caption).
enum class UiProgressLine { WindowTitle, Header, Title, Subtitle, Description, Footer };

// A long job's visible state: splash, wait window or progress window. Closing
// happens when the object is destroyed.
class UiProgress {
public:
    virtual ~UiProgress();
    // Splash: the caption line over the bar; wait window: row 1; progress window: the header.
    virtual void setCaption(const QString& caption) = 0;
    virtual void setText(const QString& text) = 0; // secondary line / footer (wait window: row 2)
    virtual void setMaximum(int maximum) = 0;
    virtual void setPosition(int position) = 0;
    virtual bool cancelled() const = 0; // the operator asked to stop

    virtual void setLine(UiProgressLine line, const QString& text) = 0;
    // Rows of the wait window, 1 to 9; other rows and other windows ignore it.
    virtual void setRow(int row, const QString& text) = 0;
    // Places the window; -1 keeps that coordinate where the window put itself.
    virtual void moveTo(int left, int top) = 0;
};

enum class UiProgressKind { Splash, Wait, Progress };

// The log window: a piece of work runs inside it and writes its lines there.
class UiLog {
public:
    virtual ~UiLog();
    virtual void setLabel(int number, const QString& text) = 0; // labels 1 to 5
    virtual void setMeter(int number, int percent) = 0;         // bars 1 and 2; 0 hides the bar
    virtual void addText(const QString& line) = 0;
};

struct UiRetry {
    QString title;
    QStringList lines;       // what is awaited
    int intervalMs = 1000;   // attempts are this far apart
    QString attemptPrefix = QStringLiteral("Tentativo numero: ");
};

class UiService {
public:
    virtual ~UiService();

    // True when a person may answer (Qt dialogs); false in tests and the batch export.
    virtual bool interactive() const = 0;

    virtual UiMessageResult message(const UiMessage& m) = 0;
    // The plain system box used before the program's own windows exist and while closing.
    virtual void systemMessage(const QString& text, const QString& title, int kind) = 0;
    // Result code of the pressed button; 0 when the box was closed otherwise.
    virtual int question(const UiQuestion& q) = 0;
    // Result code of the pressed button (value then holds the text); 0 and value unchanged otherwise.
    virtual int input(const UiInput& in, QString& value) = 0;
    // Empty when cancelled.
    virtual QString chooseFile(const UiFileRequest& request) = 0;

    // Runs a modal window; the scripted service hands it to the test instead, the
    // unattended one rejects it without showing it. Returns QDialog's result code.
    virtual int exec(QDialog& dialog) = 0;

    virtual std::unique_ptr<UiProgress> beginProgress(UiProgressKind kind, const QString& caption,
                                                      int maximum, bool cancellable) = 0;

    // Shows the log window (modal where there is a screen) and runs work inside it once
    // it is shown. work answers false when it failed: the window then stays open
    // even with autoClose, so that the operator can read what happened.
    virtual void runLog(const QString& caption, bool autoClose, const std::function<bool(UiLog&)>& work) = 0;

    // Calls attempt every intervalMs, counting the attempts on screen, until it
    // answers true (returns true) or the operator gives up (returns false).
    virtual bool retry(const UiRetry& spec, const std::function<bool()>& attempt) = 0;

    // Lets pending window messages run during long work on the GUI thread.
    virtual void processEvents(bool excludeUserInput = false) = 0;

    // A line for the log of an unattended run; shown nowhere otherwise.
    virtual void log(const QString& line);
};

// The installed service (never null: the unattended one until another is set).
UiService& Ui();
// Installs a service and returns the previous one.
std::unique_ptr<UiService> SetUiService(std::unique_ptr<UiService> service);

std::unique_ptr<UiService> CreateQtUiService();

// The program's name, for the windows that have no title of their own (the progress
// windows, a message from the desktop). Kept here and not as the application's display
// name: the platform would append that to every window's title.
void SetProgramTitle(const QString& title);
QString ProgramTitle();
