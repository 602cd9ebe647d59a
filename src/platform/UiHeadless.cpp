/*
 * Answers the program's requests to the user without showing a window. The unattended service
 * turns requests into log lines and gives the default or cancelling answer; the scripted one first
 * records what was asked, then takes the next answer from the queue for that kind of request.
 * Since recording comes first, a test finds the request even when its queue was empty. Progress
 * and log windows become text events sent to a sink function, which the unattended service
 * discards for progress and the scripted one stores in order.
 */
#include "platform/UiHeadless.h"

#include <QCoreApplication>
#include <QDialog>
#include <QThread>

namespace {

// Keeps a message on one log line: a text "a\r\nb" comes out as "[what] title: a | b". The
// three-argument arg fills its places in one pass, so a "%2" inside a title is not expanded.
QString describe(const QString& what, const QString& title, const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    return QStringLiteral("[%1] %2: %3").arg(what, title, t);
}

int defaultResult(const UiQuestion& q)
{
    // An index outside the buttons falls back to the first one: with three buttons, 5 or -1 both
    // give the first button's result. With no buttons the result is 0.
    if (q.defaultIndex >= 0 && q.defaultIndex < int(q.buttons.size()))
        return q.buttons[size_t(q.defaultIndex)].result;
    return q.buttons.empty() ? 0 : q.buttons.front().result;
}

class LoggingProgress : public UiProgress {
public:
    // The sink is called without a check, so it must not be empty. A sink that captures its
    // service also needs that service to outlive this object.
    explicit LoggingProgress(std::function<void(const QString&)> sink, bool cancelled = false)
        : m_sink(std::move(sink)), m_cancelled(cancelled)
    {
    }
    // The end of the window is reported by destruction, so "close" appears when the caller
    // releases the pointer, also when an exception unwinds it.
    ~LoggingProgress() override { m_sink(QStringLiteral("close")); }
    void setCaption(const QString& caption) override { m_sink(QStringLiteral("caption ") + caption); }
    void setText(const QString& text) override { m_sink(QStringLiteral("text ") + text); }
    void setMaximum(int maximum) override { m_sink(QStringLiteral("max ") + QString::number(maximum)); }
    void setPosition(int position) override { m_sink(QStringLiteral("pos ") + QString::number(position)); }
    // Fixed at construction: changing the scripted flag later affects only windows opened
    // afterwards.
    bool cancelled() const override { return m_cancelled; }
    void setLine(UiProgressLine line, const QString& text) override
    {
        m_sink(QStringLiteral("line %1 %2").arg(lineName(line), text));
    }
    void setRow(int row, const QString& text) override
    {
        m_sink(QStringLiteral("row %1 %2").arg(QString::number(row), text));
    }
    void moveTo(int left, int top) override
    {
        m_sink(QStringLiteral("move %1 %2").arg(QString::number(left), QString::number(top)));
    }

    static QString lineName(UiProgressLine line)
    {
        switch (line) {
        case UiProgressLine::WindowTitle: return QStringLiteral("windowtitle");
        case UiProgressLine::Header: return QStringLiteral("header");
        case UiProgressLine::Title: return QStringLiteral("title");
        case UiProgressLine::Subtitle: return QStringLiteral("subtitle");
        case UiProgressLine::Description: return QStringLiteral("descr");
        case UiProgressLine::Footer: return QStringLiteral("footer");
        }
        // Reached only by a value outside the listed ones; without a default label the compiler
        // can warn when a new line is added to the enum.
        return QString();
    }

private:
    std::function<void(const QString&)> m_sink;
    bool m_cancelled;
};

// The log window's lines as events for a sink.
class LoggingLog : public UiLog {
public:
    explicit LoggingLog(std::function<void(const QString&)> sink) : m_sink(std::move(sink)) {}
    void setLabel(int number, const QString& text) override
    {
        m_sink(QStringLiteral("log label%1 %2").arg(QString::number(number), text));
    }
    void setMeter(int number, int percent) override
    {
        m_sink(QStringLiteral("log meter%1 %2").arg(QString::number(number), QString::number(percent)));
    }
    void addText(const QString& line) override { m_sink(QStringLiteral("log text ") + line); }

private:
    std::function<void(const QString&)> m_sink;
};

QString kindName(UiProgressKind kind)
{
    switch (kind) {
    case UiProgressKind::Splash: return QStringLiteral("splash");
    case UiProgressKind::Wait: return QStringLiteral("wait");
    case UiProgressKind::Progress: return QStringLiteral("progress");
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------- unattended

UnattendedUiService::UnattendedUiService(std::function<void(const QString&)> logLine)
    : m_logLine(std::move(logLine))
{
}

void UnattendedUiService::log(const QString& line)
{
    // Stored before it is passed on, so a callback that reads lines() already finds it.
    m_lines << line;
    if (m_logLine)
        m_logLine(line);
}

namespace {
// What a message shows in all: its text and, below it, its expanded block.
QString testoCompleto(const UiMessage& m)
{
    // After describe, the empty line between the two parts shows as " |  | " in the log.
    if (m.expandedText.isEmpty())
        return m.text;
    return m.text + QStringLiteral("\r\n\r\n") + m.expandedText;
}
} // namespace

UiMessageResult UnattendedUiService::message(const UiMessage& m)
{
    log(describe(UiKindCaption(m.kind), m.title, testoCompleto(m)));
    // The check box keeps the value it was proposed with, as if the operator had only pressed OK.
    return UiMessageResult{m.checkBoxValue, false};
}

void UnattendedUiService::systemMessage(const QString& text, const QString& title, int kind)
{
    log(describe(UiKindCaption(kind), title, text));
}

int UnattendedUiService::question(const UiQuestion& q)
{
    const int r = defaultResult(q);
    // The chosen result is logged with the question, for example "[Domanda] title: text -> 6", so
    // the log shows which way the run went.
    log(describe(QStringLiteral("Domanda"), q.title, q.text) + QStringLiteral(" -> ") + QString::number(r));
    return r;
}

int UnattendedUiService::input(const UiInput& in, QString&)
{
    // The value parameter is unnamed because it is left as the caller set it; 0 reports the
    // cancel.
    log(describe(QStringLiteral("Input"), in.question.title, in.question.text) + QStringLiteral(" -> annullato"));
    return 0;
}

QString UnattendedUiService::chooseFile(const UiFileRequest& request)
{
    log(describe(QStringLiteral("File"), request.caption, request.directory) + QStringLiteral(" -> annullato"));
    return QString();
}

int UnattendedUiService::exec(QDialog& dialog)
{
    // The dialog is never run, so code that depends on its being shown does not execute; the
    // caller sees a rejection.
    log(describe(QStringLiteral("Finestra"), dialog.windowTitle(), QStringLiteral("non mostrata")));
    return QDialog::Rejected;
}

std::unique_ptr<UiProgress> UnattendedUiService::beginProgress(UiProgressKind kind, const QString& caption,
                                                               int, bool)
{
    log(QStringLiteral("[%1] %2").arg(kindName(kind), caption));
    // Only the opening line above reaches the log; position and text updates would flood it. The
    // window never reports a cancel.
    return std::make_unique<LoggingProgress>([](const QString&) {});
}

void UnattendedUiService::runLog(const QString& caption, bool, const std::function<bool(UiLog&)>& work)
{
    log(QStringLiteral("[log] ") + caption);
    // Only the lines of the log reach the run's log: labels and bars are screen furniture.
    class Lines : public UiLog {
    public:
        explicit Lines(UnattendedUiService& ui) : m_ui(ui) {}
        void setLabel(int, const QString&) override {}
        void setMeter(int, int) override {}
        void addText(const QString& line) override { m_ui.log(line); }

    private:
        UnattendedUiService& m_ui;
    } lines(*this);
    // Runs to its end before this returns, which keeps the local lines object valid. Its result is
    // ignored, as there is no window to leave open.
    if (work)
        work(lines);
}

bool UnattendedUiService::retry(const UiRetry& spec, const std::function<bool()>& attempt)
{
    // Blocks the calling thread. With 30 attempts and an interval of 1000 ms, giving up takes at
    // least 30 seconds, since each failure is followed by a sleep. A limit of 0 returns false
    // without trying.
    for (int n = 1; n <= maxRetryAttempts; ++n) {
        if (attempt())
            return true;
        log(describe(QStringLiteral("Attesa"), spec.title, spec.lines.join(QStringLiteral("\r\n")))
            + QStringLiteral(" ") + spec.attemptPrefix + QString::number(n));
        // A negative interval is raised to 0 before the cast; as an unsigned number, -1 would
        // become an enormous sleep.
        QThread::msleep(static_cast<unsigned long>(qMax(0, spec.intervalMs)));
    }
    return false;
}

void UnattendedUiService::processEvents(bool excludeUserInput)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(excludeUserInput ? QEventLoop::ExcludeUserInputEvents
                                                         : QEventLoop::AllEvents);
}

// ---------------------------------------------------------------- scripted

UiMessageResult ScriptedUiService::message(const UiMessage& m)
{
    // The values are matched to Shown's fields by position, here and in the other methods, so a
    // field added in the middle of that struct shifts them all.
    shown.push_back(Shown{QStringLiteral("message"), m.kind, m.title, testoCompleto(m), {}, -1, m.footer,
                          m.expandedText, {}, {}});
    if (!messageAnswers.empty()) {
        UiMessageResult r = messageAnswers.front();
        messageAnswers.pop_front();
        return r;
    }
    return UiMessageResult{m.checkBoxValue, false};
}

void ScriptedUiService::systemMessage(const QString& text, const QString& title, int kind)
{
    shown.push_back(Shown{QStringLiteral("system"), kind, title, text, {}, -1, {}, {}, {}, {}});
}

int ScriptedUiService::question(const UiQuestion& q)
{
    Shown s{QStringLiteral("question"), q.kind, q.title, q.text, {}, q.defaultIndex, q.footer, {}, {}, {}};
    for (const UiButton& b : q.buttons)
        s.buttons << b.caption;
    shown.push_back(s);
    if (!questionAnswers.empty()) {
        const int r = questionAnswers.front();
        // The answer is spent even when no button gives it, so a mismatch does not carry over to
        // the next question.
        questionAnswers.pop_front();
        for (const UiButton& b : q.buttons)
            if (b.result == r)
                return r;
        return 0;
    }
    return defaultResult(q);
}

int ScriptedUiService::input(const UiInput& in, QString& value)
{
    // Holds the value as proposed, taken before the scripted answer overwrites it.
    Shown s{QStringLiteral("input"), in.question.kind, in.question.title, in.question.text, {},
            in.question.defaultIndex, in.question.footer, {}, value, in.items};
    for (const UiButton& b : in.question.buttons)
        s.buttons << b.caption;
    shown.push_back(s);
    if (inputAnswers.empty())
        return 0;
    // Copied out because pop_front destroys the queue's element.
    const std::optional<QString> answer = inputAnswers.front();
    inputAnswers.pop_front();
    if (!answer)
        return 0;
    value = *answer;
    // An accepted input answers like the question's default button, so the script supplies only
    // the text.
    return defaultResult(in.question);
}

QString ScriptedUiService::chooseFile(const UiFileRequest& request)
{
    shown.push_back(Shown{QStringLiteral("file"), -1, request.caption, request.directory, {}, -1, {}, {}, {}, {}});
    if (fileAnswers.empty())
        return QString();
    const QString r = fileAnswers.front();
    fileAnswers.pop_front();
    return r;
}

int ScriptedUiService::exec(QDialog& dialog)
{
    shown.push_back(Shown{QStringLiteral("dialog"), -1, dialog.windowTitle(), QString(), {}, -1, {}, {}, {}, {}});
    if (dialogScripts.empty())
        return QDialog::Rejected;
    // Moved out and removed before it runs, so a script that opens another dialog takes the next
    // entry, not itself.
    auto script = std::move(dialogScripts.front());
    dialogScripts.pop_front();
    return script(dialog);
}

std::unique_ptr<UiProgress> ScriptedUiService::beginProgress(UiProgressKind kind, const QString& caption,
                                                             int maximum, bool)
{
    evento(QStringLiteral("open %1 %2").arg(kindName(kind), caption));
    // The maximum is reported as an event of its own, in the form setMaximum also uses, so a test
    // reads both alike.
    evento(QStringLiteral("max ") + QString::number(maximum));
    // The sink captures this service, which must outlive the window because its destructor still
    // sends "close".
    return std::make_unique<LoggingProgress>([this](const QString& e) { evento(e); }, progressCancelled);
}

void ScriptedUiService::runLog(const QString& caption, bool autoClose, const std::function<bool(UiLog&)>& work)
{
    evento(QStringLiteral("log open ") + caption);
    LoggingLog sink([this](const QString& e) { evento(e); });
    const bool ok = work ? work(sink) : true;
    // A failed work keeps the window open even with autoClose, so the operator could read it. A
    // missing work counts as successful.
    evento(ok && autoClose ? QStringLiteral("log close") : QStringLiteral("log stays open"));
}

void ScriptedUiService::evento(const QString& e)
{
    // Appended before the callback, which can therefore find the event as the last entry of the
    // list.
    progressEvents << e;
    if (onProgressEvent)
        onProgressEvent(e);
}

bool ScriptedUiService::retry(const UiRetry& spec, const std::function<bool()>& attempt)
{
    // Recorded once per retry window, however many attempts follow.
    shown.push_back(Shown{QStringLiteral("retry"), -1, spec.title, spec.lines.join(QStringLiteral("\r\n")), {},
                          -1, {}, {}, {}, {}});
    // A negative value means 10000 attempts, a bound that stops an attempt that never succeeds
    // from hanging the test; 3 means three attempts, and 0 fails without trying.
    const int limit = retryGiveUpAfter < 0 ? 10000 : retryGiveUpAfter;
    for (int n = 1; n <= limit; ++n) {
        if (attempt())
            return true;
        if (retryRealTime)
            QThread::msleep(static_cast<unsigned long>(qMax(0, spec.intervalMs)));
        // Lets timers and queued signals run between attempts, since one of them may be what makes
        // the next attempt succeed.
        processEvents(true);
    }
    return false;
}

void ScriptedUiService::processEvents(bool excludeUserInput)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(excludeUserInput ? QEventLoop::ExcludeUserInputEvents
                                                         : QEventLoop::AllEvents);
}

void ScriptedUiService::log(const QString& line)
{
    logLines << line;
}

int ScriptedUiService::count(const QString& what) const
{
    int n = 0;
    for (const Shown& s : shown)
        if (s.what == what)
            ++n;
    return n;
}

// Searches from the end, so the most recent match wins. The pointer refers into the shown vector:
// a later request may reallocate it, so read what is needed before going on. Null when nothing
// matches.
const ScriptedUiService::Shown* ScriptedUiService::last(const QString& what) const
{
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (it->what == what)
            return &*it;
    return nullptr;
}
