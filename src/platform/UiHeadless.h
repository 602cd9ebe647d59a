#pragma once
// The two services that run without a person: the scripted one (tests answer from a
// script and read back what was shown) and the unattended one (batch export: default
// answers, every message written to the log, nothing ever waits for a click).

#include "platform/UiService.h"

#include <QStringList>
#include <deque>
#include <optional>

class UnattendedUiService : public UiService {
public:
    // logLine receives every line; without one the lines are only kept in lines().
    explicit UnattendedUiService(std::function<void(const QString&)> logLine = {});

    bool interactive() const override { return false; }
    UiMessageResult message(const UiMessage& m) override;
    void systemMessage(const QString& text, const QString& title, int kind) override;
    int question(const UiQuestion& q) override;
    int input(const UiInput& in, QString& value) override;
    QString chooseFile(const UiFileRequest& request) override;
    int exec(QDialog& dialog) override;
    std::unique_ptr<UiProgress> beginProgress(UiProgressKind kind, const QString& caption, int maximum,
                                              bool cancellable) override;
    void runLog(const QString& caption, bool autoClose, const std::function<bool(UiLog&)>& work) override;
    bool retry(const UiRetry& spec, const std::function<bool()>& attempt) override;
    void processEvents(bool excludeUserInput) override;
    void log(const QString& line) override;

    const QStringList& lines() const { return m_lines; }
    // Attempts a retry window makes before it gives up on its own.
    int maxRetryAttempts = 30;

private:
    std::function<void(const QString&)> m_logLine;
    QStringList m_lines;
};

class ScriptedUiService : public UiService {
public:
    struct Shown {
        QString what; // "message", "system", "question", "input", "file", "dialog", "retry"
        int kind = -1;
        QString title;
        QString text;        // for a message: its text, then its expanded block after an empty line
        QStringList buttons; // question and input captions, in order
        int defaultIndex = -1;
        QString footer;
        QString expanded; // a message's "Più informazioni" block alone
        QString value;    // the value an input proposed
        QStringList items; // the choices of a list input
    };

    bool interactive() const override { return false; }
    UiMessageResult message(const UiMessage& m) override;
    void systemMessage(const QString& text, const QString& title, int kind) override;
    int question(const UiQuestion& q) override;
    int input(const UiInput& in, QString& value) override;
    QString chooseFile(const UiFileRequest& request) override;
    int exec(QDialog& dialog) override;
    std::unique_ptr<UiProgress> beginProgress(UiProgressKind kind, const QString& caption, int maximum,
                                              bool cancellable) override;
    void runLog(const QString& caption, bool autoClose, const std::function<bool(UiLog&)>& work) override;
    bool retry(const UiRetry& spec, const std::function<bool()>& attempt) override;
    void processEvents(bool excludeUserInput) override;
    void log(const QString& line) override;

    // What was shown, in order.
    std::vector<Shown> shown;
    QStringList logLines;
    // Progress events as text: "open <kind> <caption>", "caption <text>", "text <t>",
    // "max <n>", "pos <n>", "line <name> <text>" (windowtitle, header, title, subtitle,
    // descr, footer), "row <n> <text>", "move <left> <top>", "close"; the log window
    // adds "log open <caption>", "log label<n> <t>", "log meter<n> <p>", "log text <t>"
    // and "log close" or "log stays open".
    QStringList progressEvents;
    // Called with each progress event as it happens: a test acts at a given moment of
    // long work (another workstation saving between two declarations).
    std::function<void(const QString& event)> onProgressEvent;

    // Answers, consumed in order. An empty queue answers with the default button,
    // cancels an input or a file choice and rejects a dialog. A question answer that
    // none of the question's buttons gives cannot be pressed: the question closes
    // unanswered (0), as an operator could only close it.
    std::deque<UiMessageResult> messageAnswers;
    std::deque<int> questionAnswers;
    std::deque<std::optional<QString>> inputAnswers; // nullopt: cancelled
    std::deque<QString> fileAnswers;
    std::deque<std::function<int(QDialog&)>> dialogScripts;
    // Attempts a retry window makes before the "operator" gives up; -1: until success
    // (bounded at 10000 attempts).
    int retryGiveUpAfter = -1;
    // When true the retry loop sleeps the interval between attempts, as a person waits.
    bool retryRealTime = false;
    // Set to make the next progress windows report a cancel request.
    bool progressCancelled = false;

    int count(const QString& what) const;
    const Shown* last(const QString& what) const;

private:
    void evento(const QString& e);
};
