#pragma once
// The controls of a mask field: text, numeric, pop-up, check box, memo and button,
// the description label of coded fields and the layout label of mask rows. Each
// control knows its field object (the "Tag") and passes the field's private messages
// to it.

#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

class TMaskObj;

// Private window messages of the masks.
inline constexpr unsigned WM_USER_MASCHERE = 0x0400;
inline constexpr unsigned WM_HINT_CAMPO = WM_USER_MASCHERE + 111;
inline constexpr unsigned WM_AGGIORNA_SEZIONI = WM_USER_MASCHERE + 151;

// A private message delivered as a Qt event.
class TEventoMessaggio : public QEvent {
public:
    explicit TEventoMessaggio(unsigned msg, qintptr wParam = 0, qintptr lParam = 0)
        : QEvent(Tipo(msg)), Msg(msg), WParam(wParam), LParam(lParam) {}
    static QEvent::Type Tipo(unsigned msg) { return QEvent::Type(QEvent::User + int(msg - WM_USER_MASCHERE)); }
    unsigned Msg;
    qintptr WParam;
    qintptr LParam;
};

// Colours as the definitions write them ($BBGGRR) to Qt colours.
QColor ColoreBGR(unsigned bgr);

inline constexpr const char* FONT_MASCHERA = "MS Sans Serif";
inline constexpr int FONT_SIZE_MASCHERA = 8;

// The look of an editor: background while not focused and while focused, text
// colour, border colour (invalid = the style's own) and bold text.
struct TStileEditor {
    QColor Sfondo = Qt::white;
    QColor SfondoFocus = QColor(0xE1, 0xFF, 0xC4);
    QColor Testo;
    QColor Bordo;
    bool Grassetto = false;
};

// What every field control offers the field object.
class TMaskControllo {
public:
    virtual ~TMaskControllo() = default;
    TMaskObj* MaskObj = nullptr;
    TStileEditor Stile;

    virtual QWidget* Widget() = 0;
    // The control's text as shown (a check box: "X" or empty).
    virtual QString Testo() const = 0;
    virtual void SetTesto(const QString& testo) = 0;
    virtual int MaxLength() const { return 0; }
    virtual void SetMaxLength(int) {}
    virtual bool IsReadOnly() const = 0;
    virtual void SetReadOnly(bool ro) = 0;
    // Applies Stile.
    virtual void ApplicaStile();

protected:
    // Delivers a private message to the field; true when it was one.
    bool PassaMessaggio(QEvent* e);
};

// A one-line text without control characters: a tab or a line break (CR LF as one)
// becomes a space, so that words pasted from another program stay apart.
QString SenzaCaratteriDiControllo(const QString& testo);

// Upper-cases typed letters, as the mask editors do. Holds one line: a pasted tab or
// line break shows, and is read, as a space.
class TMaskLineEdit : public QLineEdit, public TMaskControllo {
    Q_OBJECT
public:
    explicit TMaskLineEdit(QWidget* parent = nullptr);
    QWidget* Widget() override { return this; }
    QString Testo() const override { return SenzaCaratteriDiControllo(text()); }
    void SetTesto(const QString& testo) override { setText(SenzaCaratteriDiControllo(testo)); }
    // The column's width. The editor itself takes longer text, so that a paste cut to
    // it can be told (the field cuts it and says so); typing stops at it.
    int MaxLength() const override { return m_limite > 0 ? m_limite : 32767; }
    void SetMaxLength(int n) override { m_limite = n > 0 ? n : 0; }
    bool IsReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool ro) override { setReadOnly(ro); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int m_limite = 0;
};

class TMaskTextEdit : public TMaskLineEdit {
    Q_OBJECT
public:
    using TMaskLineEdit::TMaskLineEdit;
};

class TMaskCurrencyEdit : public TMaskLineEdit {
    Q_OBJECT
public:
    explicit TMaskCurrencyEdit(QWidget* parent = nullptr);
};

// A text editor with a drop-down button; F8 or the button asks for the pop-up.
class TMaskPopupEdit : public TMaskLineEdit {
    Q_OBJECT
public:
    explicit TMaskPopupEdit(QWidget* parent = nullptr);
    QAction* AzionePopup = nullptr;
    void SetReadOnly(bool ro) override;
protected:
    void resizeEvent(QResizeEvent* e) override;
private:
    QToolButton* m_bottone = nullptr;
public:
    // Headings of the two list columns.
    QString Colonna1 = QStringLiteral("Codice");
    QString Colonna2 = QStringLiteral("Descrizione");
signals:
    void PopupRichiesto();
};

class TMaskCheckBox : public QCheckBox, public TMaskControllo {
    Q_OBJECT
public:
    explicit TMaskCheckBox(QWidget* parent = nullptr);
    QWidget* Widget() override { return this; }
    QString Testo() const override { return isChecked() ? QStringLiteral("X") : QString(); }
    void SetTesto(const QString& testo) override;
    bool IsReadOnly() const override { return m_readOnly; }
    void SetReadOnly(bool ro) override { m_readOnly = ro; }
    void ApplicaStile() override;
    // Where the box is drawn, inside the control.
    QRect RettangoloCasella() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_readOnly = false;
};

class TMaskMemo : public QPlainTextEdit, public TMaskControllo {
    Q_OBJECT
public:
    explicit TMaskMemo(QWidget* parent = nullptr);
    QWidget* Widget() override { return this; }
    QString Testo() const override { return toPlainText(); }
    void SetTesto(const QString& testo) override { setPlainText(testo); }
    int MaxLength() const override { return m_maxLength; }
    void SetMaxLength(int n) override { m_maxLength = n; }
    bool IsReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool ro) override { setReadOnly(ro); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int m_maxLength = 0;
};

class TMaskButton : public QPushButton, public TMaskControllo {
    Q_OBJECT
public:
    explicit TMaskButton(QWidget* parent = nullptr);
    QWidget* Widget() override { return this; }
    QString Testo() const override { return QString(); }
    void SetTesto(const QString&) override {}
    bool IsReadOnly() const override { return !isEnabled(); }
    void SetReadOnly(bool ro) override { setEnabled(!ro); }
    void ApplicaStile() override;

protected:
    bool event(QEvent* e) override;
};

// The description beside a coded field; CurrValue is the code it describes.
class TMaskLabelInput : public QLabel {
    Q_OBJECT
public:
    explicit TMaskLabelInput(QWidget* parent = nullptr);
    TMaskObj* MaskObj = nullptr;
    QString CurrValue;
    int ImageIndex = -1;
    // The text is wider than the label.
    bool TestoTroncato() const;
};

// One text segment of a mask row.
class TMaskLabel : public QLabel {
    Q_OBJECT
public:
    explicit TMaskLabel(QWidget* parent = nullptr);
    int Sezione = 0;
    QColor TildeColor;
    int TildeFontSize = 8;
    QColor TildeFontColor;
    int TildeFontStyle = 1; // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    // The label's colours (background, text) as set by the builder.
    QColor Sfondo;
    QColor ColoreTesto;
    void ImpostaColori(const QColor& sfondo, const QColor& testo);
};

// What an insertion ending at the cursor leaves when the text must keep within the
// limit: the inserted text's end is dropped, as an editor's own limit drops it; the
// cursor follows.
QString TagliaInserimento(const QString& testo, int limite, int& cursore);

// The font of mask labels and editors.
QFont FontMaschera(bool grassetto = false);
