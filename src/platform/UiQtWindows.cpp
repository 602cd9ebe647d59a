/*
 * Builds the splash, wait, progress and log windows and fits them to the UiProgress and UiLog
 * interfaces. For the first three, CreateQtProgressWindow returns an adapter that creates and
 * shows its window, passes each call on to the window's labels, rows or bar, and deletes the
 * window in its destructor. The log window implements UiLog itself: RunQtLogWindow blocks in its
 * modal loop while the work runs from a timer callback. Since the work occupies the GUI thread,
 * changes are painted with repaint(), and letEventsRun() is called where a window first appears.
 */
#include "platform/UiQtWindows.h"

#include "platform/EventGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Header text that the wait and progress windows start with; setLine with Header can replace it.
const QString kAttendere = QStringLiteral("Attendere completamento operazioni");

void letEventsRun()
{
    // Paint and timer events are handled here, but clicks and keys stay queued, so the operator
    // cannot start another action in the middle of the work.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The parent owns the label, so callers keep plain pointers and never delete them.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A header strip: bold text on the window's highlight colour.
QLabel* makeHeader(QWidget* parent, const QString& text)
{
    QLabel* l = makeLabel(parent, "LabelHeader", text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setMargin(8);
    // A QLabel does not fill its background by default, so without this the Midlight role would
    // not show.
    l->setAutoFillBackground(true);
    l->setBackgroundRole(QPalette::Midlight);
    return l;
}

// Centres w horizontally in area; verticalDivisor sets the share of free height left above it, 2
// meaning the middle. In an area 1920 wide starting at 0, a window 480 wide gets left = 720.
void centreOn(QWidget* w, const QRect& area, int verticalDivisor)
{
    // The size must be settled first, because both coordinates are computed from it. Callers
    // therefore fill in their texts before centring.
    w->adjustSize();
    const int left = area.left() + (area.width() - w->width()) / 2;
    const int top = area.top() + (area.height() - w->height()) / verticalDivisor;
    w->move(left, top);
}

QRect desktopArea()
{
    QScreen* s = QGuiApplication::primaryScreen();
    // availableGeometry leaves out the space of task bars and docks; the fixed rectangle serves
    // when there is no primary screen.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A progress bar that accepts a position given before its maximum, as the
// callers do (position first, then maximum).
class Bar {
public:
    // Bar does not own the QProgressBar, which belongs to its Qt parent; Bar only keeps the two
    // numbers beside it.
    explicit Bar(QProgressBar* bar) : m_bar(bar) {}
    void setPosition(int position)
    {
        // The position is stored unclamped. With maximum 100, setPosition(250) shows a full bar,
        // and a later setMaximum(500) shows 250 of 500; clamping here would lose the 250.
        m_position = position;
        apply();
    }
    void setMaximum(int maximum)
    {
        m_maximum = maximum;
        apply();
    }
    QProgressBar* widget() const { return m_bar; }

private:
    void apply()
    {
        // A zero maximum means "no measure": an empty bar, not Qt's busy animation.
        const int max = m_maximum > 0 ? m_maximum : 1;
        // With no measure the range is 0 to 1 and the value 0, since a range of 0 to 0 is what
        // starts the busy animation. Negative maximums are treated the same way.
        m_bar->setRange(0, max);
        m_bar->setValue(m_maximum > 0 ? qBound(0, m_position, max) : 0);
        m_bar->repaint();
    }
    QProgressBar* m_bar;
    int m_position = 0;
    int m_maximum = 100;
};

void setLabel(QLabel* label, const QString& text)
{
    if (!label)
        return;
    // setText only schedules a paint, which would wait for the event loop; the repaint shows the
    // text at once.
    label->setText(text);
    label->repaint();
}

// ---------------------------------------------------------------- splash

class SplashWindow : public QWidget {
public:
    SplashWindow()
        : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QString::fromLatin1(UI_SPLASH_FORM));
        // SplashProgress deletes this window, so closing it must not delete it as well.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setCursor(Qt::WaitCursor);
        setMinimumWidth(480);
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);
        auto* v = new QVBoxLayout(frame);
        labelPrg = makeLabel(frame, "LabelPrg");
        QFont f = labelPrg->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.4);
        labelPrg->setFont(f);
        labelBuild = makeLabel(frame, "LabelBuild");
        labelCaption = makeLabel(frame, "LabelCaption");
        labelCaption->setWordWrap(true);
        auto* bar = new QProgressBar(frame);
        bar->setObjectName(QStringLiteral("ProgressBar"));
        bar->setTextVisible(true);
        // The local variable hides the member of the same name, hence this->. The layouts and the
        // frame own the Qt side; the member owns just the wrapper.
        this->bar = std::make_unique<Bar>(bar);
        labelDescr = makeLabel(frame, "LabelDescr");
        labelFooter = makeLabel(frame, "LabelFooter");
        v->addWidget(labelPrg);
        v->addWidget(labelBuild);
        v->addSpacing(12);
        v->addWidget(labelCaption);
        v->addWidget(bar);
        v->addWidget(labelDescr);
        v->addWidget(labelFooter);
        // The bar stays empty until the adapter passes on the caller's maximum.
        this->bar->setMaximum(0);
    }

    QLabel* labelPrg;
    QLabel* labelBuild;
    QLabel* labelCaption;
    QLabel* labelDescr;
    QLabel* labelFooter;
    std::unique_ptr<Bar> bar;
};

// ---------------------------------------------------------------- wait

class WaitWindow : public QDialog {
public:
    // CustomizeWindowHint with only the title hint leaves a title bar without a close button.
    WaitWindow(QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QString::fromLatin1(UI_WAIT_FORM));
        setModal(false);
        auto* v = new QVBoxLayout(this);
        v->addWidget(makeHeader(this, kAttendere));
        rows = new QListWidget(this);
        rows->setObjectName(QStringLiteral("ListaRighe"));
        rows->setSelectionMode(QAbstractItemView::NoSelection);
        rows->setFocusPolicy(Qt::NoFocus);
        // The nine items are created once, because setRow only changes the text of existing items.
        for (int i = 0; i < 9; ++i) {
            auto* item = new QListWidgetItem(rows);
            item->setTextAlignment(Qt::AlignCenter);
        }
        rows->setMinimumWidth(420);
        // The height fits nine rows exactly, so the list needs no scrolling. With a row hint of 17
        // and a frame of 1 it is 153 + 2 + 4 = 159. It must follow the loop, as sizeHintForRow
        // needs an existing row.
        rows->setFixedHeight(rows->sizeHintForRow(0) * 9 + 2 * rows->frameWidth() + 4);
        v->addWidget(rows);
    }

    void setRow(int row, const QString& text)
    {
        // Rows count from 1 for callers and from 0 in the list, so row 9 is item 8; numbers
        // outside the range are ignored.
        if (row < 1 || row > rows->count())
            return;
        rows->item(row - 1)->setText(text);
        rows->repaint();
    }

    QListWidget* rows;

protected:
    // Deleting the window sends no close event, so WaitProgress can still remove it.
    void closeEvent(QCloseEvent* e) override { e->ignore(); } // the work decides when it ends
    void reject() override {}                                  // Esc does not close it either
};

// ---------------------------------------------------------------- progress

class ProgressWindow : public QDialog {
public:
    // The Annulla button exists only when cancellable is true; the window itself is shown
    // non-modally, so the caller's work continues after it appears.
    ProgressWindow(QWidget* parent, bool cancellable)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QString::fromLatin1(UI_PROGRESS_FORM));
        setModal(false);
        setMinimumWidth(460);
        auto* v = new QVBoxLayout(this);
        labelHeader = makeHeader(this, kAttendere);
        labelTitolo = makeLabel(this, "LabelTitolo");
        labelTitolo->setAlignment(Qt::AlignCenter);
        labelDescr = makeLabel(this, "LabelDescr");
        auto* b = new QProgressBar(this);
        b->setObjectName(QStringLiteral("ProgressBar"));
        b->setTextVisible(false);
        bar = std::make_unique<Bar>(b);
        bar->setMaximum(100);
        labelFooter = makeLabel(this, "LabelFooter");
        v->addWidget(labelHeader);
        v->addWidget(labelTitolo);
        v->addWidget(labelDescr);
        v->addWidget(b);
        v->addWidget(labelFooter);
        if (cancellable) {
            auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
            cancel->setObjectName(QStringLiteral("ButtonAnnulla"));
            // The click only sets a flag. It arrives when user input events are processed, and the
            // work has to poll cancelled() to stop.
            connect(cancel, &QPushButton::clicked, this, [this] { cancelled = true; });
            auto* h = new QHBoxLayout;
            h->addStretch();
            h->addWidget(cancel);
            v->addLayout(h);
        }
    }

    QLabel* labelHeader;
    QLabel* labelTitolo;
    QLabel* labelDescr;
    QLabel* labelFooter;
    std::unique_ptr<Bar> bar;
    // Nothing sets this back to false, so a request to stop holds for the window's lifetime.
    bool cancelled = false;

protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
    // Esc records a request to stop but does not call QDialog::reject, so the window stays until
    // its adapter deletes it.
    void reject() override { cancelled = true; }
};

// ---------------------------------------------------------------- adapters

QString programTitle()
{
    return ProgramTitle();
}

// Adapter for the splash. Its window has no parent, so the destructor here is what frees it.
class SplashProgress : public UiProgress {
public:
    SplashProgress(const QString& caption, int maximum)
    {
        m_w = new SplashWindow;
        m_w->setWindowTitle(programTitle());
        setLabel(m_w->labelCaption, caption);
        m_w->bar->setMaximum(maximum);
        centreOn(m_w, desktopArea(), 2);
        // The caller goes straight on with its work, so the window is painted here before the
        // constructor returns.
        m_w->show();
        m_w->raise();
        m_w->repaint();
        letEventsRun();
    }
    ~SplashProgress() override { delete m_w; }
    void setCaption(const QString& caption) override { setLabel(m_w->labelCaption, caption); }
    void setText(const QString& text) override { setLabel(m_w->labelFooter, text); }
    void setMaximum(int maximum) override { m_w->bar->setMaximum(maximum); }
    void setPosition(int position) override { m_w->bar->setPosition(position); }
    bool cancelled() const override { return false; }
    void setLine(UiProgressLine line, const QString& text) override
    {
        switch (line) {
        case UiProgressLine::WindowTitle: m_w->setWindowTitle(text); break;
        // Title and Header share one label, so the later of the two calls wins.
        case UiProgressLine::Title:
        case UiProgressLine::Header: setLabel(m_w->labelPrg, text); break;
        case UiProgressLine::Subtitle: setLabel(m_w->labelBuild, text); break;
        case UiProgressLine::Description: setLabel(m_w->labelDescr, text); break;
        case UiProgressLine::Footer: setLabel(m_w->labelFooter, text); break;
        }
    }
    void setRow(int, const QString&) override {}
    void moveTo(int left, int top) override
    {
        // Any negative value keeps its coordinate, each independently: moveTo(-1, 40) changes only
        // the top.
        m_w->move(left < 0 ? m_w->x() : left, top < 0 ? m_w->y() : top);
    }

private:
    SplashWindow* m_w;
};

// Adapter for the wait window, which has rows of text but no bar, so maximum and position are
// ignored.
class WaitProgress : public UiProgress {
public:
    explicit WaitProgress(const QString& caption)
    {
        // Read before the new window is created; it becomes the parent and the area to centre on.
        // With no active window the desktop is used.
        QWidget* parent = QApplication::activeWindow();
        m_w = new WaitWindow(parent);
        m_w->setWindowTitle(programTitle());
        m_w->setRow(1, caption);
        centreOn(m_w, parent ? parent->frameGeometry() : desktopArea(), 2);
        m_w->show();
        letEventsRun();
        m_w->raise();
        // Override cursors form a stack, so this call must be matched by exactly one
        // restoreOverrideCursor, made in the destructor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_w->repaint();
        letEventsRun();
    }
    ~WaitProgress() override
    {
        QApplication::restoreOverrideCursor();
        delete m_w;
    }
    void setCaption(const QString& caption) override { m_w->setRow(1, caption); }
    void setText(const QString& text) override { m_w->setRow(2, text); }
    void setMaximum(int) override {}
    void setPosition(int) override {}
    bool cancelled() const override { return false; }
    void setLine(UiProgressLine line, const QString& text) override
    {
        if (line == UiProgressLine::WindowTitle)
            m_w->setWindowTitle(text);
        else if (line == UiProgressLine::Header)
            setLabel(m_w->findChild<QLabel*>(QStringLiteral("LabelHeader")), text);
    }
    void setRow(int row, const QString& text) override { m_w->setRow(row, text); }
    void moveTo(int left, int top) override
    {
        m_w->move(left < 0 ? m_w->x() : left, top < 0 ? m_w->y() : top);
    }

private:
    WaitWindow* m_w;
};

// Adapter for the progress window, the one kind that can report a request to stop.
class WindowProgress : public UiProgress {
public:
    WindowProgress(const QString& caption, int maximum, bool cancellable)
    {
        m_w = new ProgressWindow(QApplication::activeWindow(), cancellable);
        m_w->setWindowTitle(programTitle());
        // An empty caption leaves the default header in place.
        if (!caption.isEmpty())
            m_w->labelHeader->setText(caption);
        // A missing maximum becomes 100 at creation, whereas a later setMaximum(0) goes through
        // and shows an empty bar.
        m_w->bar->setMaximum(maximum > 0 ? maximum : 100);
        m_w->bar->setPosition(0);
        centreOn(m_w, desktopArea(), 2);
        m_w->show();
        m_w->repaint();
        letEventsRun();
    }
    ~WindowProgress() override { delete m_w; }
    void setCaption(const QString& caption) override { setLabel(m_w->labelHeader, caption); }
    void setText(const QString& text) override { setLabel(m_w->labelFooter, text); }
    void setMaximum(int maximum) override { m_w->bar->setMaximum(maximum); }
    void setPosition(int position) override { m_w->bar->setPosition(position); }
    bool cancelled() const override { return m_w->cancelled; }
    void setLine(UiProgressLine line, const QString& text) override
    {
        switch (line) {
        case UiProgressLine::WindowTitle: m_w->setWindowTitle(text); break;
        case UiProgressLine::Header: setLabel(m_w->labelHeader, text); break;
        // Title and Subtitle write to the same label, so the later text replaces the earlier.
        case UiProgressLine::Title:
        case UiProgressLine::Subtitle: setLabel(m_w->labelTitolo, text); break;
        case UiProgressLine::Description: setLabel(m_w->labelDescr, text); break;
        case UiProgressLine::Footer: setLabel(m_w->labelFooter, text); break;
        }
    }
    void setRow(int, const QString&) override {}
    void moveTo(int left, int top) override
    {
        m_w->move(left < 0 ? m_w->x() : left, top < 0 ? m_w->y() : top);
    }

private:
    ProgressWindow* m_w;
};

// ---------------------------------------------------------------- log

class LogWindow : public QDialog, public UiLog {
public:
    // The window keeps its own copy of work, which run() calls once the modal loop is going.
    LogWindow(QWidget* parent, bool autoClose, std::function<bool(UiLog&)> work)
        : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          m_autoClose(autoClose), m_work(std::move(work))
    {
        setObjectName(QString::fromLatin1(UI_LOG_FORM));
        resize(640, 480);
        auto* v = new QVBoxLayout(this);
        v->addWidget(makeHeader(this, QStringLiteral("Dettaglio")));
        m_log = new QTextEdit(this);
        m_log->setObjectName(QStringLiteral("MemoLog"));
        m_log->setReadOnly(true);
        m_log->setLineWrapMode(QTextEdit::NoWrap);
        m_log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        v->addWidget(m_log, 1);
        for (int i = 0; i < 5; ++i) {
            m_labels[i] = makeLabel(this, "");
            m_labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
            // Labels 4 and 5 show their text literally, so characters in a path are not taken as
            // rich text.
            if (i >= 3)
                m_labels[i]->setTextFormat(Qt::PlainText);
            v->addWidget(m_labels[i]);
        }
        for (int i = 0; i < 2; ++i) {
            m_bars[i] = new QProgressBar(this);
            m_bars[i]->setObjectName(QStringLiteral("ProgressBar%1").arg(i + 1));
            m_bars[i]->setTextVisible(false);
            m_bars[i]->setRange(0, 100);
            // A bar stays hidden until setMeter gives it a percentage other than 0.
            m_bars[i]->hide();
            v->addWidget(m_bars[i]);
        }
        QLabel* footer = makeLabel(this, "LabelFooter", QStringLiteral("Stato di avanzamento"));
        v->addWidget(footer);
    }

    void setLabel(int number, const QString& text) override
    {
        if (number >= 1 && number <= 5)
            ::setLabel(m_labels[number - 1], elided(number, text));
    }
    void setMeter(int number, int percent) override
    {
        if (number < 1 || number > 2)
            return;
        QProgressBar* b = m_bars[number - 1];
        // Exactly 0 hides the bar; other values show it, clamped to 0 to 100, so 150 appears as
        // 100.
        if (percent == 0) {
            b->hide();
        } else {
            b->show();
            b->setValue(qBound(0, percent, 100));
        }
        b->repaint();
    }
    void addText(const QString& line) override
    {
        m_log->append(line);
        m_log->repaint();
    }

    // Blocks until the window is closed. The timer is queued before exec(), because exec() does
    // not return until then and its event loop is what fires the timer.
    void run()
    {
        // The work starts once the window is on screen, as a posted start would.
        QTimer::singleShot(0, this, [this] {
            // While this is set, closeEvent and reject refuse to close the window, which the work
            // is still using.
            m_running = true;
            // Stays false unless the work answers true or there is no work, so a work that does
            // not finish normally keeps the window open.
            bool ok = false;
            Guarded(QStringLiteral("LogFormCallBack"), [this, &ok] {
                letEventsRun();
                ok = !m_work || m_work(*this);
            });
            // Cleared before the final step, so that the operator can close a window that stays
            // open.
            m_running = false;
            Guarded(QStringLiteral("LogFormCallBack"), [this, &ok] {
                // Labels and bars describe work in progress and are reset; the log text remains
                // for reading.
                for (QLabel* l : m_labels)
                    l->clear();
                for (QProgressBar* b : m_bars)
                    b->hide();
                letEventsRun();
                raise();
                if (ok && m_autoClose)
                    accept();
            });
        });
        exec();
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The same test stands in reject(), because Esc gets there without a close event.
        if (m_running)
            e->ignore();
        else
            QDialog::closeEvent(e);
    }
    void reject() override
    {
        if (!m_running)
            QDialog::reject();
    }

private:
    QString elided(int number, const QString& text) const
    {
        // The last two labels hold paths and names: cut them to the window's width.
        if (number < 4)
            return text;
        // Cutting the middle keeps the start and the end of a path visible. A window 640 wide
        // allows 600 pixels, and a very narrow one still gets 100.
        return m_labels[number - 1]->fontMetrics().elidedText(text, Qt::ElideMiddle, qMax(100, width() - 40));
    }

    bool m_autoClose;
    std::function<bool(UiLog&)> m_work;
    bool m_running = false;
    QTextEdit* m_log;
    QLabel* m_labels[5];
    QProgressBar* m_bars[2];
};

} // namespace

std::unique_ptr<UiProgress> CreateQtProgressWindow(UiProgressKind kind, const QString& caption, int maximum,
                                                   bool cancellable)
{
    // Only the progress window uses cancellable, and the wait window also does without maximum.
    switch (kind) {
    case UiProgressKind::Splash: return std::make_unique<SplashProgress>(caption, maximum);
    case UiProgressKind::Wait: return std::make_unique<WaitProgress>(caption);
    case UiProgressKind::Progress: return std::make_unique<WindowProgress>(caption, maximum, cancellable);
    }
    // Reached only with a value outside the enumeration.
    return nullptr;
}

void RunQtLogWindow(const QString& caption, bool autoClose, const std::function<bool(UiLog&)>& work)
{
    // The window lives on the stack, which works because run() returns only after the modal loop
    // has ended.
    LogWindow w(QApplication::activeWindow(), autoClose, work);
    w.setWindowTitle(caption.isEmpty() ? programTitle() : caption);
    centreOn(&w, desktopArea(), 2);
    w.run();
}
