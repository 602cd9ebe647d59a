#pragma once
// The two small windows over the mask form: the field information window (every
// field's definition, the chosen field returned) and the help editor of a field.

#include <QColor>
#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QWidget;
class TMaskForm;
class TMaskObj;

class TInfoMaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoMaskForm(TMaskForm* mask, QWidget* parent = nullptr);
    ~TInfoMaskForm() override;

    QWidget* PanelInfo;
    QLabel* LabelIdRes;
    QLabel* LabelNomeFileRes;
    QLabel* LabelNomeTabella;
    QTreeWidget* TreeListInfo;
    QPlainTextEdit* MemoInfo;
    QColor OldBorderColor;
    int CurrIdMask = -1;
    int ExitIdMask = -1;

    void LoadInfo();
    void ViewExtraInfo();

protected:
    bool event(QEvent* e) override;
    void done(int r) override;

private:
    TMaskObj* campoDiRiga(int riga) const;
    void evidenzia(TMaskObj* campo);
    void ripristina();

    QPointer<TMaskForm> m_mask;
    QPointer<TMaskObj> m_evidenziato;
    bool m_caricato = false;
};

// Shows the field information over the open mask form; the IdMask chosen by a double
// click, -1 when none.
int OpenInfoMaskForm();

class TCreaHelpForm : public QDialog {
    Q_OBJECT
public:
    explicit TCreaHelpForm(QWidget* parent = nullptr);
    QLineEdit* EditHelpCaption;
    QPlainTextEdit* EditHelpText;
    QPushButton* ButtonSalva;
    QPushButton* ButtonEsci;
};

// The help editor on the texts given; true on "Salva", with the edited texts.
bool ApriCreaHelpForm(QString& Caption, QString& Text);
