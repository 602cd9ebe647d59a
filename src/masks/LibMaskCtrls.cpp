/*
 * Builds the Qt widgets of the mask fields: their look, their text and key rules, and the route by
 * which private messages reach the field object. The editors share one pattern: event() first
 * offers each event to PassaMessaggio and falls back to the Qt base class when it was not a
 * private message. Typed keys of line editors and memos pass a length check and are then
 * capitalised. Stile must be filled in before ApplicaStile, which turns it into a style sheet,
 * except that the check box reads it when painting and the button takes only the font weight from
 * it.
 */
#include "masks/LibMaskCtrls.h"

#include "masks/LibMaskObjs.h"

#include <QAction>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyle>
#include <algorithm>

QColor ColoreBGR(unsigned bgr)
{
    // The lowest byte is red and the third is blue, so 0xFF0000 gives pure blue and 0x984E00 gives
    // red 0x00, green 0x4E, blue 0x98.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QFont FontMaschera(bool grassetto)
{
    QFont f(QString::fromLatin1(FONT_MASCHERA));
    f.setPointSize(FONT_SIZE_MASCHERA);
    f.setBold(grassetto);
    return f;
}

namespace {

QString nomeColore(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

// Typed letters become capitals; the rest of the key passes unchanged.
QKeyEvent* chiaveMaiuscola(QKeyEvent* e, std::unique_ptr<QKeyEvent>& copia)
{
    const QString t = e->text();
    // Keys without text (arrows, function keys) and text already in capitals keep the original
    // event, so no copy is made.
    if (t.isEmpty() || t == t.toUpper())
        return e;
    // The copy belongs to the caller's unique_ptr, which must live until the base handler has
    // finished with the returned pointer.
    copia = std::make_unique<QKeyEvent>(e->type(), e->key(), e->modifiers(), t.toUpper(), e->isAutoRepeat(),
                                        ushort(e->count()));
    return copia.get();
}

} // namespace

void TMaskControllo::ApplicaStile()
{
    QWidget* w = Widget();
    const char* classe = w->metaObject()->className();
    // The rule is addressed to the widget's run-time class, so it does not cascade to child
    // widgets of other classes, such as the pop-up editor's button.
    QString regola = QStringLiteral("%1 { background-color: %2;").arg(QLatin1String(classe), nomeColore(Stile.Sfondo));
    // An invalid colour adds no clause, which leaves that part to the style.
    if (Stile.Testo.isValid())
        regola += QStringLiteral(" color: %1;").arg(nomeColore(Stile.Testo));
    if (Stile.Bordo.isValid())
        regola += QStringLiteral(" border: 1px solid %1;").arg(nomeColore(Stile.Bordo));
    regola += QStringLiteral(" } %1:focus { background-color: %2; }")
                  .arg(QLatin1String(classe), nomeColore(Stile.SfondoFocus));
    w->setStyleSheet(regola);
    QFont f = FontMaschera(Stile.Grassetto);
    w->setFont(f);
    w->update();
}

bool TMaskControllo::PassaMessaggio(QEvent* e)
{
    if (e->type() < QEvent::User || e->type() > QEvent::MaxUser)
        return false;
    // Other code may post events in the same user range; the cast lets those go on to the widget's
    // normal handling.
    auto* m = dynamic_cast<TEventoMessaggio*>(e);
    if (!m)
        return false;
    if (MaskObj)
        MaskObj->DefaultHandler(m->Msg);
    // The message counts as handled even with no field attached, so it never reaches the Qt base
    // class.
    return true;
}

// ---------------------------------------------------------------- editors

QString SenzaCaratteriDiControllo(const QString& testo)
{
    const auto controllo = [](QChar c) {
        // The Unicode line and paragraph separators are tested by name because they are not in the
        // control category.
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(testo.begin(), testo.end(), controllo))
        return testo;
    QString t = testo;
    // The pair must be replaced before the single characters: "A\r\nB" becomes "A B", where the
    // next step alone would leave two spaces.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    std::replace_if(t.begin(), t.end(), controllo, QLatin1Char(' '));
    return t;
}

TMaskLineEdit::TMaskLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(true);
    setFixedHeight(19);
    // Before the field's own handlers: they see the text as it will be kept.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& testo) {
        const QString pulito = SenzaCaratteriDiControllo(testo);
        if (pulito == testo)
            return;
        // The cursor is found by cleaning only the text before it, so a CR LF there counts as one:
        // position 4 in "A\r\nB" becomes 3. It is computed before setText, which moves the cursor
        // to the end. setText does not emit textEdited, so this handler is not entered again.
        const int cursore = int(SenzaCaratteriDiControllo(testo.left(cursorPosition())).size());
        setText(pulito);
        setCursorPosition(cursore);
    });
}

bool TMaskLineEdit::event(QEvent* e)
{
    if (PassaMessaggio(e))
        return true;
    return QLineEdit::event(e);
}

void TMaskLineEdit::keyPressEvent(QKeyEvent* e)
{
    // Selected text is subtracted because typing replaces it: with limit 5 and 5 characters, one
    // of them selected, 5 - 1 + 1 = 5 is allowed. Backspace and other unprintable keys pass at any
    // length.
    if (m_limite > 0 && !isReadOnly() && !e->text().isEmpty() && e->text().at(0).isPrint()
        && text().size() - selectedText().size() + e->text().size() > m_limite) {
        e->accept();
        return;
    }
    std::unique_ptr<QKeyEvent> copia;
    QLineEdit::keyPressEvent(chiaveMaiuscola(e, copia));
}

QString TagliaInserimento(const QString& testo, int limite, int& cursore)
{
    const int eccesso = int(testo.size()) - limite;
    if (limite <= 0 || eccesso <= 0)
        return testo;
    // With fewer characters before the cursor than must go, or a cursor outside the text, the
    // insertion cannot be trimmed there, so the end of the whole text is cut.
    if (cursore < eccesso || cursore > testo.size()) {
        cursore = limite;
        return testo.left(limite);
    }
    // Example: "ABXYZCD", limit 5, cursor 5 after "XYZ". The excess is 2, the cursor becomes 3,
    // and "ABX" + "CD" remains.
    cursore -= eccesso;
    return testo.left(cursore) + testo.mid(cursore + eccesso);
}

TMaskCurrencyEdit::TMaskCurrencyEdit(QWidget* parent) : TMaskLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

namespace {
// The editor's own action button takes 26 pixels, which leaves a code box of the
// definition's width (two characters: 42 pixels) no room for its value.
constexpr int kLarghezzaBottone = 14;
} // namespace

TMaskPopupEdit::TMaskPopupEdit(QWidget* parent) : TMaskLineEdit(parent)
{
    AzionePopup = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this);
    connect(AzionePopup, &QAction::triggered, this, &TMaskPopupEdit::PopupRichiesto);
    m_bottone = new QToolButton(this);
    // The button mirrors its default action, so disabling AzionePopup in SetReadOnly also disables
    // the button.
    m_bottone->setDefaultAction(AzionePopup);
    m_bottone->setAutoRaise(true);
    m_bottone->setIconSize(QSize(10, 10));
    // A click must not take the focus away from the editor.
    m_bottone->setFocusPolicy(Qt::NoFocus);
    m_bottone->setCursor(Qt::ArrowCursor);
    setTextMargins(0, 0, kLarghezzaBottone, 0);
}

void TMaskPopupEdit::resizeEvent(QResizeEvent* e)
{
    TMaskLineEdit::resizeEvent(e);
    const int cornice = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // No layout manages the button, so it is placed again at each resize, inside the frame. At
    // width 42 with a 2-pixel frame it starts at x = 26, within the margin reserved by
    // setTextMargins.
    m_bottone->setGeometry(width() - cornice - kLarghezzaBottone, cornice, kLarghezzaBottone,
                           height() - 2 * cornice);
}

void TMaskPopupEdit::SetReadOnly(bool ro)
{
    setReadOnly(ro);
    AzionePopup->setEnabled(!ro);
}

TMaskCheckBox::TMaskCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setFixedSize(18, 18);
    setText(QString());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TMaskCheckBox::SetTesto(const QString& testo)
{
    // The check follows the value without a click event.
    const QSignalBlocker blocco(this);
    // Only a capital "X" checks the box; any other text, the empty one included, clears it.
    setChecked(testo == QLatin1String("X"));
}

void TMaskCheckBox::ApplicaStile()
{
    // Painted by the control itself: a style sheet on the indicator drops the tick.
    update();
}

QRect TMaskCheckBox::RettangoloCasella() const
{
    QStyleOptionButton opzione;
    initStyleOption(&opzione);
    QRect r = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opzione, this);
    if (!r.isValid() || r.isEmpty())
        r = QRect(0, 0, 13, 13);
    // The box stays square and keeps a pixel free around it, so in the 18-pixel control its side
    // is at most 16.
    const int lato = std::min({r.width(), r.height(), width() - 2, height() - 2});
    r.setSize(QSize(lato, lato));
    r.moveCenter(QPoint(r.center().x(), rect().center().y()));
    return r;
}

void TMaskCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = RettangoloCasella();
    const bool attivo = isEnabled();
    QColor sfondo = hasFocus() && Stile.SfondoFocus.isValid() ? Stile.SfondoFocus : Stile.Sfondo;
    // A disabled box ignores the field's colours and takes the palette's disabled base.
    if (!sfondo.isValid() || !attivo)
        sfondo = palette().color(attivo ? QPalette::Active : QPalette::Disabled, QPalette::Base);
    const QColor bordo = Stile.Bordo.isValid() ? Stile.Bordo : palette().color(QPalette::Dark);
    p.fillRect(r, sfondo);
    p.setPen(QPen(bordo, 1));
    // A one-pixel pen draws the right and bottom edges just outside the rectangle, hence the
    // reduction by one.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (!isChecked())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const QColor segno = attivo ? QColor(0x10, 0x10, 0x10) : QColor(0x80, 0x80, 0x80);
    p.setPen(QPen(segno, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // For a 13-pixel box the tick has an 8 by 8 area: it runs from the left edge at 4.4 down to
    // the bottom at about 3.0, then up to the top right corner.
    const QRectF a = QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5);
    const QPointF punti[3] = {{a.left(), a.top() + a.height() * 0.55},
                              {a.left() + a.width() * 0.38, a.bottom()},
                              {a.right(), a.top()}};
    p.drawPolyline(punti, 3);
}

bool TMaskCheckBox::event(QEvent* e)
{
    if (PassaMessaggio(e))
        return true;
    return QCheckBox::event(e);
}

bool TMaskCheckBox::hitButton(const QPoint& pos) const
{
    // Refusing the hit stops mouse toggling while the control stays enabled and can still take the
    // focus; keyPressEvent does the same for the space bar.
    return !m_readOnly && QCheckBox::hitButton(pos);
}

void TMaskCheckBox::keyPressEvent(QKeyEvent* e)
{
    if (m_readOnly && e->key() == Qt::Key_Space) {
        e->accept();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

TMaskMemo::TMaskMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setCenterOnScroll(false);
}

bool TMaskMemo::event(QEvent* e)
{
    if (PassaMessaggio(e))
        return true;
    return QPlainTextEdit::event(e);
}

void TMaskMemo::keyPressEvent(QKeyEvent* e)
{
    // A limit of 0 means none. The selection is left out of the count, so a full memo still
    // accepts a key that replaces selected text.
    if (m_maxLength > 0 && !e->text().isEmpty() && e->text().at(0).isPrint()
        && toPlainText().size() - textCursor().selectedText().size() >= m_maxLength) {
        e->accept();
        return;
    }
    std::unique_ptr<QKeyEvent> copia;
    QPlainTextEdit::keyPressEvent(chiaveMaiuscola(e, copia));
}

TMaskButton::TMaskButton(QWidget* parent) : QPushButton(parent)
{
    setFixedHeight(18);
    setFocusPolicy(Qt::StrongFocus);
}

void TMaskButton::ApplicaStile()
{
    setFont(FontMaschera(Stile.Grassetto));
}

bool TMaskButton::event(QEvent* e)
{
    if (PassaMessaggio(e))
        return true;
    return QPushButton::event(e);
}

// ---------------------------------------------------------------- labels

TMaskLabelInput::TMaskLabelInput(QWidget* parent) : QLabel(parent)
{
    setFont(FontMaschera());
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColoreBGR(0xFF0000));
    setPalette(p);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool TMaskLabelInput::TestoTroncato() const
{
    // Measures the text as a single line in the label's current font; text exactly as wide as the
    // label is not truncated.
    return QFontMetrics(font()).horizontalAdvance(text()) > width();
}

TMaskLabel::TMaskLabel(QWidget* parent) : QLabel(parent)
{
    setFont(FontMaschera());
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    TildeColor = QWidget::palette().color(QPalette::Button);
    TildeFontColor = ColoreBGR(0x984E00);
    ColoreTesto = Qt::black;
}

void TMaskLabel::ImpostaColori(const QColor& sfondo, const QColor& testo)
{
    Sfondo = sfondo;
    ColoreTesto = testo;
    QPalette p = palette();
    // An invalid colour is remembered in its field but leaves the palette as it was. The fill must
    // be switched on, since a child label otherwise does not paint its Window colour.
    if (sfondo.isValid()) {
        p.setColor(QPalette::Window, sfondo);
        setAutoFillBackground(true);
    }
    if (testo.isValid())
        p.setColor(QPalette::WindowText, testo);
    setPalette(p);
}
