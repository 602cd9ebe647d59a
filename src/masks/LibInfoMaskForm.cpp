/*
 * Runs two modal dialogs: a list of the open mask form's fields, which returns the id of the one
 * double-clicked, and an editor for a help title and text. On its first show the list window
 * queues LoadInfo, which fills the tree and selects a row; the selection triggers ViewExtraInfo,
 * which shows the details and turns the field's border red in the form behind. One field at a time
 * is highlighted, and ripristina gives it back its own colour before the next highlight and when
 * the window closes. Tree rows are matched to fields by index, so the tree must keep the order of
 * MaskObjList.
 */
#include "masks/LibInfoMaskForm.h"

#include "database/definitions/LibResUtils.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibMessaggi.h"
#include "masks/LibBldMaskForm.h"
#include "masks/LibMaskDocumenti.h"
#include "masks/LibMaskForm.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QColor BORDO_EVIDENZIATO(255, 0, 0);
}

TInfoMaskForm::TInfoMaskForm(TMaskForm* mask, QWidget* parent) : QDialog(parent), m_mask(mask)
{
    setObjectName(QStringLiteral("InfoMaskForm"));
    setWindowTitle(QStringLiteral("Informazioni MaskForm"));
    auto* v = new QVBoxLayout(this);
    PanelInfo = new QWidget(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto* h = new QHBoxLayout(PanelInfo);
    LabelIdRes = new QLabel(PanelInfo);
    LabelNomeFileRes = new QLabel(PanelInfo);
    LabelNomeTabella = new QLabel(PanelInfo);
    for (QLabel* l : {LabelIdRes, LabelNomeFileRes, LabelNomeTabella})
        h->addWidget(l);
    h->addStretch(1);
    v->addWidget(PanelInfo);
    auto* divisore = new QSplitter(Qt::Vertical, this);
    TreeListInfo = new QTreeWidget(divisore);
    TreeListInfo->setObjectName(QStringLiteral("TreeListInfo"));
    TreeListInfo->setRootIsDecorated(false);
    TreeListInfo->setHeaderLabels({QStringLiteral("Posizione"), QStringLiteral("IdMask"), QStringLiteral("Tipo"),
                                   QStringLiteral("Len"), QStringLiteral("Nome campo"), QStringLiteral("Tipo input"),
                                   QStringLiteral("Tipo SQL"), QStringLiteral("Stato")});
    MemoInfo = new QPlainTextEdit(divisore);
    MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
    MemoInfo->setReadOnly(true);
    divisore->addWidget(TreeListInfo);
    divisore->addWidget(MemoInfo);
    divisore->setStretchFactor(0, 3);
    v->addWidget(divisore, 1);
    // Fires for selections made in code too, so the setCurrentItem in LoadInfo is enough to show
    // the first details.
    connect(TreeListInfo, &QTreeWidget::currentItemChanged, this, [this] {
        Guarded(QStringLiteral("ViewExtraInfo"), [this] { ViewExtraInfo(); });
    });
    connect(TreeListInfo, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        bool ok = false;
        // The id is read back from the text of the IdMask column. The ok flag tells a real 0 from
        // text that is no number, which yields -1 even though the dialog is accepted.
        const int id = item ? item->text(1).trimmed().toInt(&ok) : 0;
        ExitIdMask = ok ? id : -1;
        accept();
    });
}

// Covers a window destroyed without passing through done; after done there is nothing left to
// restore and the call has no effect.
TInfoMaskForm::~TInfoMaskForm()
{
    ripristina();
}

bool TInfoMaskForm::event(QEvent* e)
{
    // The flag lets only the first show position the window and load the data; a later show would
    // otherwise fill the tree again.
    if (e->type() == QEvent::Show && !m_caricato) {
        m_caricato = true;
        const bool r = QDialog::event(e);
        PosizionaForm(this, true, true);
        // Loaded once the window shows.
        QTimer::singleShot(0, this, [this] { Guarded(QStringLiteral("LoadInfo"), [this] { LoadInfo(); }); });
        return r;
    }
    return QDialog::event(e);
}

// Accepting and rejecting both end here, so the border is put back whichever way the user leaves.
void TInfoMaskForm::done(int r)
{
    ripristina();
    QDialog::done(r);
}

// Null for a row out of range, -1 included, and when the mask form has been destroyed, which
// clears the guarded pointer m_mask.
TMaskObj* TInfoMaskForm::campoDiRiga(int riga) const
{
    if (!m_mask || riga < 0 || riga >= m_mask->MaskObjList.size())
        return nullptr;
    return m_mask->MaskObjList.at(riga);
}

void TInfoMaskForm::LoadInfo()
{
    try {
        TreeListInfo->clear();
        if (!m_mask)
            return;
        LabelIdRes->setText(QStringLiteral("IdRes: ") + IntToStr(m_mask->CurrIdRes));
        LabelNomeFileRes->setText(QStringLiteral("Nome file res: ") + GetNomeFileRes(m_mask->CurrIdRes, meNessuno));
        LabelNomeTabella->setText(QStringLiteral("Nome tabella: ") + m_mask->CurrNomeTabella);
        QTreeWidgetItem* corrente = nullptr;
        // One row for each field, none skipped: campoDiRiga relies on row n being element n of the
        // list.
        for (TMaskObj* o : m_mask->MaskObjList) {
            auto* item = new QTreeWidgetItem(TreeListInfo, RigaInfoCampo(*o));
            if (o == m_mask->CurrMaskObj)
                corrente = item;
        }
        // The form's current field is preselected, otherwise the first row; with no fields this
        // stays null and nothing is selected.
        if (!corrente)
            corrente = TreeListInfo->topLevelItem(0);
        if (corrente) {
            TreeListInfo->setCurrentItem(corrente);
            TreeListInfo->scrollToItem(corrente);
        }
        TreeListInfo->setFocus();
    } catch (...) {
        LogEccezione(QStringLiteral("LoadInfo"));
    }
}

void TInfoMaskForm::ViewExtraInfo()
{
    try {
        MemoInfo->clear();
        QTreeWidgetItem* item = TreeListInfo->currentItem();
        TMaskObj* o = item ? campoDiRiga(TreeListInfo->indexOfTopLevelItem(item)) : nullptr;
        // Called with null as well, so that losing the selection also removes the previous
        // highlight.
        evidenzia(o);
        if (!o)
            return;
        TGroupSezione* g = GetGroupSezione(m_mask, o->Sezione);
        MemoInfo->setPlainText(InfoExtraCampo(*o, g ? g->Data.get() : nullptr).join(QLatin1Char('\n')));
    } catch (...) {
        LogEccezione(QStringLiteral("ViewExtraInfo"));
    }
}

void TInfoMaskForm::evidenzia(TMaskObj* campo)
{
    // Must come before the colour is saved. Highlighting the same field twice would otherwise
    // store red as its original colour, and moving to another would leave the first one red.
    ripristina();
    CurrIdMask = campo ? campo->ResInfoData().IdMask : -1;
    TMaskControllo* c = campo ? campo->Controllo() : nullptr;
    if (!c)
        return;
    OldBorderColor = c->Stile.Bordo;
    c->Stile.Bordo = BORDO_EVIDENZIATO;
    c->ApplicaStile();
    // Set only once the old colour is saved, so that ripristina has a valid colour whenever this
    // is not null. A field without a control is not recorded.
    m_evidenziato = campo;
}

// The control is asked for again, as the field may no longer have one; the field is forgotten in
// either case. If the field itself was destroyed, the guarded pointer is already null.
void TInfoMaskForm::ripristina()
{
    if (!m_evidenziato)
        return;
    if (TMaskControllo* c = m_evidenziato->Controllo()) {
        c->Stile.Bordo = OldBorderColor;
        c->ApplicaStile();
    }
    m_evidenziato = nullptr;
}

int OpenInfoMaskForm()
{
    try {
        // No open form, a cancelled dialog and an exception all give -1, the same value as no
        // choice.
        if (!CurrMaskForm)
            return -1;
        TInfoMaskForm form(CurrMaskForm, CurrMaskForm);
        if (Ui().exec(form) != QDialog::Accepted)
            return -1;
        return form.ExitIdMask;
    } catch (...) {
        LogEccezione(QStringLiteral("OpenInfoMaskForm"));
        return -1;
    }
}

// ---------------------------------------------------------------- help editor

TCreaHelpForm::TCreaHelpForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CreaHelpForm"));
    setWindowTitle(QStringLiteral("Crea help campo"));
    auto* v = new QVBoxLayout(this);
    auto* azioni = new QGroupBox(QStringLiteral("Azioni"), this);
    auto* h = new QHBoxLayout(azioni);
    ButtonSalva = new QPushButton(QStringLiteral("Salva"), azioni);
    ButtonSalva->setObjectName(QStringLiteral("ButtonSalva"));
    ButtonEsci = new QPushButton(QStringLiteral("Esci"), azioni);
    ButtonEsci->setObjectName(QStringLiteral("ButtonEsci"));
    h->addWidget(ButtonSalva);
    h->addWidget(ButtonEsci);
    h->addStretch(1);
    v->addWidget(azioni);
    v->addWidget(new QLabel(QStringLiteral("Titolo:"), this));
    EditHelpCaption = new QLineEdit(this);
    EditHelpCaption->setObjectName(QStringLiteral("EditHelpCaption"));
    v->addWidget(EditHelpCaption);
    v->addWidget(new QLabel(QStringLiteral("Testo:"), this));
    EditHelpText = new QPlainTextEdit(this);
    EditHelpText->setObjectName(QStringLiteral("EditHelpText"));
    v->addWidget(EditHelpText, 1);
    // The dialog stores nothing itself: the buttons only set the result, and ApriCreaHelpForm
    // copies the texts out.
    connect(ButtonSalva, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonEsci, &QPushButton::clicked, this, &QDialog::reject);
    resize(500, 350);
}

// Caption and Text go in as the initial contents and are overwritten only after "Salva"; on cancel
// they keep the caller's values.
bool ApriCreaHelpForm(QString& Caption, QString& Text)
{
    try {
        TCreaHelpForm form(QApplication::activeWindow());
        form.EditHelpCaption->setText(Caption);
        form.EditHelpText->setPlainText(Text);
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        Caption = form.EditHelpCaption->text();
        Text = form.EditHelpText->toPlainText();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("ApriCreaHelpForm"));
        return false;
    }
}
