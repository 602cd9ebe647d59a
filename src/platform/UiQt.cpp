// The Qt face of the UI service: the program's own dialogs for a person at the screen.

#include "platform/UiQtWindows.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A kind outside the four known ones gets no icon, so the box still opens.
QMessageBox::Icon iconFor(int kind)
{
    switch (kind) {
    case MSG_KIND_ATTENZIONE:
        return QMessageBox::Warning;
    case MSG_KIND_ERRORE:
        return QMessageBox::Critical;
    case MSG_KIND_INFORMAZIONE:
        return QMessageBox::Information;
    case MSG_KIND_CONFERMA:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// The start-up splash stays above every window: one that waits for the operator is
// not to lie under it, so the splash steps aside while that window is open.
class SplashDaParte {
public:
    // Only splashes visible now are remembered. When two of these objects nest, the inner one
    // finds nothing to hide, and the splash returns only when the outer one ends.
    SplashDaParte()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String(UI_SPLASH_FORM)) {
                w->hide();
                m_nascosti << w;
            }
    }
    ~SplashDaParte()
    {
        // The pointer becomes null if the splash was destroyed while the window was open, for
        // instance when start-up ended meanwhile.
        for (const QPointer<QWidget>& w : m_nascosti)
            if (w)
                w->show();
    }
    // A copy would show the splash again at its own end, while the original's window was still
    // open.
    SplashDaParte(const SplashDaParte&) = delete;
    SplashDaParte& operator=(const SplashDaParte&) = delete;

private:
    QList<QPointer<QWidget>> m_nascosti;
};

QWidget* parentWindow()
{
    // Null when none of the program's windows is active; the dialogs then open without a parent.
    QWidget* w = QApplication::activeWindow();
    return w ? w : nullptr;
}

// A message box is as narrow as its text: the window manager would cut its title
// ("A... 25"). Its width is kept to the title plus the frame's icon and buttons,
// within the screen.
int larghezzaTitolo(const QWidget& finestra)
{
    const QString titolo = finestra.windowTitle();
    // Measured in bold so the estimate errs on the wide side: a title 200 pixels wide gives 200 *
    // 115 / 100 + 140 = 370.
    QFont grassetto = finestra.font();
    grassetto.setBold(true);
    // window managers draw titles in a font of their own, often a size larger
    int larghezza = QFontMetrics(grassetto).horizontalAdvance(titolo) * 115 / 100 + 140;
    // Caps the width for very long titles: on a screen with 1366 pixels available it stops at
    // 1326. With no screen at all the estimate stands as it is.
    if (const QScreen* schermo = finestra.screen() ? finestra.screen() : QGuiApplication::primaryScreen())
        larghezza = qMin(larghezza, schermo->availableGeometry().width() - 40);
    return larghezza;
}

// QMessageBox computes its own size from its layout, so a minimum width set on the window would
// not hold; an invisible spacer inside the layout does. Call it last before exec, because setting
// texts or a check box can rebuild the layout and drop the spacer.
void titoloIntero(QMessageBox& box)
{
    auto* griglia = qobject_cast<QGridLayout*>(box.layout());
    if (!griglia)
        return;
    // A new row below the existing ones, spanning all the columns, with no height. The layout
    // takes ownership of the spacer.
    griglia->addItem(new QSpacerItem(larghezzaTitolo(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                     griglia->rowCount(), 0, 1, griglia->columnCount());
}

// The methods that ask something build a modal dialog on the stack and block in its own event loop
// until it closes, then read the answer from it. Timers and other events keep running meanwhile,
// so callers must expect program state to change during the call.
class QtUiService : public UiService {
public:
    bool interactive() const override { return true; }

    UiMessageResult message(const UiMessage& m) override
    {
        QMessageBox box(iconFor(m.kind), m.title, m.text, QMessageBox::NoButton, parentWindow());
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (!UiKindCaption(m.kind).isEmpty())
            box.setText(QStringLiteral("<b>%1</b>").arg(UiKindCaption(m.kind)));
        box.setInformativeText(m.text);
        if (!m.expandedText.isEmpty())
            box.setDetailedText(m.expandedText);
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        QPushButton* detail = nullptr;
        // The button closes the box like OK does; the caller learns of it from detailPressed and
        // shows the detail itself.
        if (m.detailButton)
            detail = box.addButton(QStringLiteral("Dettaglio"), QMessageBox::ActionRole);
        box.setDefaultButton(ok);
        QCheckBox* check = nullptr;
        if (!m.checkBoxText.isEmpty()) {
            check = new QCheckBox(m.checkBoxText, &box);
            check->setChecked(m.checkBoxValue);
            box.setCheckBox(check);
        }
        titoloIntero(box);
        box.exec();
        UiMessageResult r;
        // Read while the box still exists, since the box owns the check box. It is false when none
        // was asked for.
        r.checked = check && check->isChecked();
        r.detailPressed = detail && box.clickedButton() == detail;
        return r;
    }

    void systemMessage(const QString& text, const QString& title, int kind) override
    {
        QMessageBox box(iconFor(kind), title, text, QMessageBox::Ok);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        titoloIntero(box);
        box.exec();
    }

    int question(const UiQuestion& q) override
    {
        QMessageBox box(iconFor(q.kind), q.title, q.text, QMessageBox::NoButton, parentWindow());
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (!q.footer.isEmpty())
            box.setInformativeText(q.footer);
        std::vector<QPushButton*> buttons;
        // The captions mark a shortcut letter with an ampersand, which is removed: "&Annulla"
        // becomes "Annulla". The vector keeps the order of q.buttons, so one index serves both.
        for (const UiButton& b : q.buttons)
            buttons.push_back(box.addButton(QString(b.caption).remove(QLatin1Char('&')), QMessageBox::ActionRole));
        if (q.defaultIndex >= 0 && q.defaultIndex < int(buttons.size()))
            box.setDefaultButton(buttons[size_t(q.defaultIndex)]);
        // Escape presses the (last) button that gives up, or a lone button
        QPushButton* rinuncia = buttons.size() == 1 ? buttons.front() : nullptr;
        // The last marked button wins: of Yes, No and Cancel with the last two marked, Escape
        // presses Cancel.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (q.buttons[i].escape)
                rinuncia = buttons[i];
        // With several buttons and none marked, Qt finds no escape button among action roles, so
        // Escape does nothing and the operator must choose.
        if (rinuncia)
            box.setEscapeButton(rinuncia);
        titoloIntero(box);
        box.exec();
        // The clicked button is found by pointer, so two buttons with the same caption remain
        // distinct.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i])
                return q.buttons[i].result;
        return 0;
    }

    int input(const UiInput& in, QString& value) override
    {
        QInputDialog dlg(parentWindow());
        dlg.setWindowTitle(in.question.title);
        dlg.setLabelText(in.question.text);
        // Types 2 and 3 both offer the list, but only 2 accepts text outside it; 1 gives a
        // multi-line field, 8 hides what is typed, and other values leave a single line.
        if (in.inputType == 2 || in.inputType == 3) {
            dlg.setComboBoxItems(in.items);
            dlg.setComboBoxEditable(in.inputType == 2);
        } else if (in.inputType == 1) {
            dlg.setOption(QInputDialog::UsePlainTextEditForTextInput);
        } else if (in.inputType == 8) {
            dlg.setTextEchoMode(QLineEdit::Password);
        }
        dlg.setTextValue(value);
        if (!in.question.buttons.empty())
            dlg.setOkButtonText(QString(in.question.buttons.front().caption).remove(QLatin1Char('&')));
        dlg.setCancelButtonText(QStringLiteral("Annulla"));
        dlg.setMinimumWidth(larghezzaTitolo(dlg));
        // Lives until the method returns, so the splash comes back on the cancel path as well.
        const SplashDaParte splash;
        // A cancel leaves the caller's value unchanged.
        if (dlg.exec() != QDialog::Accepted)
            return 0;
        value = dlg.textValue();
        // OK stands for the first button whatever the others are; without buttons it is 1, to
        // differ from the 0 of a cancel.
        return in.question.buttons.empty() ? 1 : in.question.buttons.front().result;
    }

    // The pickers' dates in the program's language (QLocale's default), not the
    // process's locale.
    class DateNellaLingua : public QIdentityProxyModel {
    public:
        using QIdentityProxyModel::QIdentityProxyModel;
        // Column 3 is the modification date in QFileSystemModel. That model knows only its own
        // indexes, hence mapToSource; the other cells and roles pass through unchanged.
        QVariant data(const QModelIndex& index, int role) const override
        {
            if (role == Qt::DisplayRole && index.column() == 3)
                if (auto* fs = qobject_cast<QFileSystemModel*>(sourceModel()))
                    return QLocale().toString(fs->lastModified(mapToSource(index)), QLocale::ShortFormat);
            return QIdentityProxyModel::data(index, role);
        }
    };

    QString chooseFile(const UiFileRequest& r) override
    {
        // A picker with nowhere to start opens in the operator's home, not at "/".
        QString cartella = r.directory;
        // A folder that does not exist yet is kept when its parent does: "/data/new" passes if
        // "/data" is there.
        if (cartella.isEmpty() || (!QFileInfo::exists(cartella) && !QFileInfo(cartella).absoluteDir().exists()))
            cartella = QDir::homePath();
        QFileDialog dlg(parentWindow(), r.caption, cartella, r.filter);
        // Qt applies a proxy model only to its own dialog, so the native one would lose the
        // translated dates.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setProxyModel(new DateNellaLingua(&dlg));
        switch (r.kind) {
        case UiFileDialog::Open:
            dlg.setFileMode(QFileDialog::ExistingFile);
            break;
        case UiFileDialog::Save:
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
            // Qt asks before overwriting by default; this turns the question off when the caller
            // did not request it.
            if (!r.confirmOverwrite)
                dlg.setOption(QFileDialog::DontConfirmOverwrite);
            break;
        case UiFileDialog::Folder:
            dlg.setFileMode(QFileDialog::Directory);
            break;
        }
        // Added to a typed name that has no extension: with "pdf", "report" becomes "report.pdf".
        if (!r.defaultSuffix.isEmpty())
            dlg.setDefaultSuffix(r.defaultSuffix);
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        const SplashDaParte splash;
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        return dlg.selectedFiles().constFirst();
    }

    int exec(QDialog& dialog) override
    {
        const SplashDaParte splash;
        return dialog.exec();
    }

    std::unique_ptr<UiProgress> beginProgress(UiProgressKind kind, const QString& caption, int maximum,
                                              bool cancellable) override
    {
        return CreateQtProgressWindow(kind, caption, maximum, cancellable);
    }

    void runLog(const QString& caption, bool autoClose, const std::function<bool(UiLog&)>& work) override
    {
        RunQtLogWindow(caption, autoClose, work);
    }

    bool retry(const UiRetry& spec, const std::function<bool()>& attempt) override
    {
        // The first attempt comes before any window, so an immediate success shows nothing.
        if (attempt())
            return true;
        QDialog dlg(parentWindow());
        dlg.setWindowTitle(spec.title);
        auto* layout = new QVBoxLayout(&dlg);
        layout->addWidget(new QLabel(spec.lines.join(QLatin1Char('\n')), &dlg));
        auto* counter = new QLabel(spec.attemptPrefix + QStringLiteral("1"), &dlg);
        layout->addWidget(counter);
        auto* cancel = new QPushButton(QStringLiteral("Annulla"), &dlg);
        layout->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
        // Starts at 1, like the label above, because the attempt made before the window counts.
        int n = 1;
        // Declared after dlg and so destroyed before it; the lambda's references to local
        // variables hold because exec keeps this function running.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &dlg, [&] {
            ++n;
            counter->setText(spec.attemptPrefix + QString::number(n));
            // Runs in the interface thread: the window answers Annulla only between attempts, so
            // an attempt should be short.
            if (attempt())
                dlg.accept();
        });
        // At least 1 ms, since an interval of 0 would fire whenever the event loop is idle, and a
        // negative one is not valid. With 500 the second attempt comes half a second after the
        // window opens.
        timer.start(qMax(1, spec.intervalMs));
        // Closing the window counts as giving up, just like Annulla.
        return dlg.exec() == QDialog::Accepted;
    }

    void processEvents(bool excludeUserInput) override
    {
        QApplication::processEvents(excludeUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    }
};

} // namespace

std::unique_ptr<UiService> CreateQtUiService()
{
    return std::make_unique<QtUiService>();
}
