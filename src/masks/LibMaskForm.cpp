/*
 * Builds and runs the dialog in which the fields of one form are edited, saved and recalculated.
 * CreateMaskForm chooses the kind of form, confirms the lock, has creaForm build it, and calls
 * Start before the modal loop; the two recalculation functions take the same path but save inside
 * Start and show no dialog. Field events pass through the Campo methods to the section's callback
 * by way of DoHandleEvent, which also notes what a calculation reads and writes. CurrMaskForm
 * names the current form and is put back after a nested opening. A lock reported lost turns the
 * form read-only.
 */
#include "masks/LibMaskForm.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/locks/LibLockUtils.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "database/windows/LibViewAU.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibNuovoCodiceForm.h"
#include "frame/LibProgressForm.h"
#include "frame/LibRibbon.h"
#include "frame/LibSistema.h"
#include "masks/LibBldMaskForm.h"
#include "masks/LibCreaCodFisc.h"
#include "masks/LibMaskApi.h"
#include "platform/EventGuard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only if it still names that form. The
// opening functions restore the earlier value, so a form opened from another leaves the outer one
// current.
TMaskForm* CurrMaskForm = nullptr;

// ---------------------------------------------------------------- page group

TGroupSezione::TGroupSezione(int pagina, QWidget* parent) : QFrame(parent), m_pagina(pagina)
{
    // A header row with arrow and caption above a panel for the fields. Collapsing hides the panel
    // alone, so the header stays there to open it again.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_testata = new QWidget(this);
    auto* h = new QHBoxLayout(m_testata);
    h->setContentsMargins(2, 2, 2, 2);
    m_espandi = new QToolButton(m_testata);
    m_espandi->setArrowType(Qt::DownArrow);
    m_espandi->setAutoRaise(true);
    m_caption = new QLabel(m_testata);
    QFont f = m_caption->font();
    f.setBold(true);
    m_caption->setFont(f);
    h->addWidget(m_espandi);
    h->addWidget(m_caption, 1);
    v->addWidget(m_testata);
    m_panel = new QFrame(this);
    // The PDF export recognises the panel by this object name and leaves it out of the controls it
    // must not split, so both texts have to stay the same.
    m_panel->setObjectName(QStringLiteral("PanelSezione"));
    m_panel->setFocusPolicy(Qt::NoFocus);
    v->addWidget(m_panel);
    connect(m_espandi, &QToolButton::clicked, this, [this] { SetCollapsed(!Collapsed()); });
}

QString TGroupSezione::Caption() const
{
    return m_caption->text();
}

void TGroupSezione::SetCaption(const QString& caption)
{
    m_caption->setText(caption);
}

bool TGroupSezione::Collapsed() const
{
    // The panel's own hidden flag is asked. isVisible would also be false while the form is not
    // yet on screen, and every section would pass for collapsed.
    return m_panel->isHidden();
}

void TGroupSezione::SetCollapsed(bool collapsed)
{
    // Without a real change nothing is emitted, so listeners do not lay out the page again for
    // nothing.
    if (collapsed == Collapsed())
        return;
    m_panel->setVisible(!collapsed);
    m_espandi->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    if (collapsed)
        emit Chiuso();
    else
        emit Aperto();
}

bool TGroupSezione::CaptionVisible() const
{
    return !m_testata->isHidden();
}

void TGroupSezione::SetCaptionVisible(bool visibile)
{
    m_testata->setVisible(visibile);
}

QToolButton* TGroupSezione::AggiungiBottoneIstruzioni(const QIcon& icona)
{
    // The button is made and connected once; later calls only change its icon. Connecting again
    // would send the signal twice for one click.
    if (!m_istruzioni) {
        m_istruzioni = new QToolButton(m_testata);
        m_istruzioni->setAutoRaise(true);
        m_testata->layout()->addWidget(m_istruzioni);
        connect(m_istruzioni, &QToolButton::clicked, this, [this] { emit IstruzioniCliccato(m_pagina); });
    }
    m_istruzioni->setIcon(icona);
    return m_istruzioni;
}

// ---------------------------------------------------------------- form

namespace {

struct TDefBottone {
    const char* nome;
    const char* caption;
    const char* hint;
};

// The position in this table is the button's kind: the same index reaches BottoniMenu and
// PremiBottone. A new entry must therefore stand where its bm constant points, and the name also
// labels errors of the click.
const TDefBottone BOTTONI[NUMERO_BOTTONI_MENU] = {
    {"ButtonNuovo", "Nuovo", "Nuovo (F2)"},
    {"ButtonElenco", "Elenco", "Elenco (F8)"},
    {"ButtonPrecedente", "Precedente", "Precedente (F5)"},
    {"ButtonSuccessivo", "Successivo", "Successivo (F6)"},
    {"ButtonSalva", "Salva ", "Salva (F10)"},
    {"ButtonSalvaEdEsci", "Salva ed esci", "Salva ed esci (F11)"},
    {"ButtonCancella", "Cancella", "Cancella (F9)"},
    {"ButtonDuplica", "Duplica", "Duplica (F7)"},
    {"ButtonIstruzioni", "Istruzioni", "Istruzioni (F1)"},
    {"ButtonStampa", "Stampa", "Stampa (F4)"},
    {"ButtonCalcolatrice", "Calcolatrice", "Calcolatrice (F3)"},
    {"ButtonElencoVariazioni", "Elenco continuazioni", "Elenco continuazioni"},
    {"ButtonCreaCodFisc", "Crea C.F.", "Crea codice fiscale  (F12)"},
};

const QColor COLORE_BOX_CHIAVE(214, 222, 223);

// Forms alive at the moment, raised in the constructor and lowered in the destructor. Zero tells
// the destructor that the last one is closing.
int s_numeroMaskForm = 0;

// The keys of a mask form are seen before its controls see them, wherever the focus is
// inside the form; tool tips of its fields are built on request.
class TFiltroMaskForm : public QObject {
public:
    // The form is the parent, so the filter is deleted with it and Qt stops calling it; it is
    // installed on the whole application and would otherwise outlive m_form.
    explicit TFiltroMaskForm(TMaskForm* form) : QObject(form), m_form(form) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ToolTip)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Events of other windows are let through, including those of a dialog opened over the
        // form.
        if (!w || w->window() != m_form)
            return false;
        if (e->type() == QEvent::ToolTip)
            return m_form->GestisciHint(w, static_cast<QHelpEvent*>(e)->globalPos());
        auto* k = static_cast<QKeyEvent*>(e);
        // Stays false if the handling does not come to its end, so the key then goes on to the
        // control. The keypad flag is removed so that keys of the numeric pad count as their plain
        // twins.
        bool consumato = false;
        Guarded(QStringLiteral("FormKeyDown"),
                [&] { consumato = m_form->GestisciTasto(k->key(), k->modifiers() & ~Qt::KeypadModifier, w); });
        return consumato;
    }

private:
    TMaskForm* m_form;
};

// A code of a text key: capitals, digits and "#" only.
class TValidatoreCodice : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // The text is changed in place, so the box shows capitals as one types: "ab1#" becomes
        // "AB1#".
        input = input.toUpper();
        // isDigit also accepts digits of other scripts, which is why the limit of 127 is needed.
        // An empty text passes.
        for (QChar c : input)
            if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c.isDigit() || c == QLatin1Char('#'))
                || c.unicode() > 127)
                return Invalid;
        return Acceptable;
    }
};

QString siNo(bool v)
{
    return v ? QStringLiteral("Si") : QStringLiteral("No");
}

} // namespace

// Builds only the frame shared by all forms: tool bars, left column, scroll area and status bar.
// The key and the section are not known yet; creaForm sets them afterwards and Start fills labels
// and boxes.
TMaskForm::TMaskForm(QWidget* parent) : QDialog(parent)
{
    CurrMaskForm = this;
    ++s_numeroMaskForm;
    setObjectName(QStringLiteral("MaskForm"));
    const QScreen* schermo = QGuiApplication::primaryScreen();
    const int larghezzaSchermo = schermo ? schermo->geometry().width() : 1280;
    // LarghezzaPagina works from this width before the window is shown, so it also decides how
    // wide the pages are built: 1100 gives 860, 1020 gives 780. Without a screen, 1280 is assumed
    // and the wider form chosen.
    resize(larghezzaSchermo < 1100 ? 1020 : 1100, 700);
    auto* principale = new QVBoxLayout(this);
    principale->setContentsMargins(2, 2, 2, 2);

    auto* barre = new QHBoxLayout();
    const auto barra = [&](const char* nome, const char* titolo) {
        auto* b = new QToolBar(QString::fromUtf8(titolo), this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        barre->addWidget(b);
        return b;
    };
    BarComandi = barra("BarComandi", "Elemento");
    BarNavigatore = barra("BarNavigatore", "Navigatore");
    BarOperazioni = barra("BarOperazioni", "Operazioni");
    BarAvanzate = barra("BarAvanzate", "Avanzate");
    barre->addStretch(1);
    principale->addLayout(barre);
    // The property lookup has a row of its own (when shown): beside the others it would
    // widen the window past the screen of a small office computer.
    BarRintraccioImmobili = new QToolBar(QStringLiteral("Rintraccio immobili"), this);
    BarRintraccioImmobili->setObjectName(QStringLiteral("BarRintraccioImmobili"));
    BarRintraccioImmobili->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    LabelRintraccioImmobili = new QLabel(BarRintraccioImmobili);
    LabelRintraccioImmobili->setObjectName(QStringLiteral("LabelRintraccioImmobili"));
    LabelRintraccioImmobili->setContentsMargins(4, 0, 8, 0);
    BarRintraccioImmobili->addWidget(LabelRintraccioImmobili);
    principale->addWidget(BarRintraccioImmobili, 0, Qt::AlignLeft);

    for (int i = 0; i < NUMERO_BOTTONI_MENU; ++i) {
        auto* a = new QAction(QString::fromUtf8(BOTTONI[i].caption), this);
        a->setObjectName(QString::fromLatin1(BOTTONI[i].nome));
        a->setToolTip(QString::fromUtf8(BOTTONI[i].hint));
        BottoniMenu[size_t(i)] = a;
        // The index is captured by value, since the loop variable is gone by the time of the
        // click.
        connect(a, &QAction::triggered, this,
                [this, i] { Guarded(QString::fromLatin1(BOTTONI[i].nome) + QStringLiteral("Click"), [&] { PremiBottone(i); }); });
    }
    const auto metti = [&](QToolBar* b, std::initializer_list<int> kinds) {
        for (int k : kinds)
            b->addAction(BottoniMenu[size_t(k)]);
    };
    metti(BarComandi, {bmSalva, bmSalvaEdEsci});
    BarComandi->addSeparator();
    metti(BarComandi, {bmElenco, bmElencoVariazioni, bmPrecedente, bmSuccessivo});
    BarComandi->addSeparator();
    metti(BarComandi, {bmNuovo, bmCancella, bmDuplica});
    metti(BarOperazioni, {bmIstruzioni, bmStampa, bmCalcolatrice, bmCreaCodFisc});
    const auto rintraccio = [&](const char* nome, const char* caption, const char* hint, void (TMaskForm::*comando)()) {
        auto* a = BarRintraccioImmobili->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(nome));
        a->setToolTip(QString::fromUtf8(hint));
        // State is tested again when the command runs, so an action disabled or hidden meanwhile
        // does nothing.
        connect(a, &QAction::triggered, this, [this, a, comando] {
            Guarded(a->objectName() + QStringLiteral("Click"), [&] {
                if (a->isEnabled() && a->isVisible())
                    (this->*comando)();
            });
        });
        return a;
    };
    ButtonNuovaRichiestaRintraccio = rintraccio("ButtonNuovaRichiestaRintraccio", "Nuova richiesta", "Nuova richiesta",
                                                &TMaskForm::ButtonNuovaRichiestaRintraccioClick);
    ButtonAggiornaElemDaRintraccioImmobili =
        rintraccio("ButtonAggiornaElemDaRintraccioImmobili", "Aggiorna", "Aggiorna elemento corrente da visura elenco immobili",
                   &TMaskForm::ButtonAggiornaElemDaRintraccioImmobiliClick);
    ButtonCreaElementoDaRintraccioImmobili =
        rintraccio("ButtonCreaElementoDaRintraccioImmobili", "Aggiungi", "Crea nuovo elemento/i da visura elenco immobili",
                   &TMaskForm::ButtonCreaElementoDaRintraccioImmobiliClick);
    // shown by ImpostaBottoni on the sections that take properties
    for (QAction* a : BarRintraccioImmobili->actions())
        a->setVisible(false);
    BarRintraccioImmobili->hide();
    auto* sezioni = new QToolButton(BarNavigatore);
    sezioni->setObjectName(QStringLiteral("ButtonSezioni"));
    sezioni->setText(QStringLiteral("Sezioni"));
    sezioni->setPopupMode(QToolButton::InstantPopup);
    auto* popup = new QMenu(sezioni);
    popup->setObjectName(QStringLiteral("PopupSezioni"));
    sezioni->setMenu(popup);
    BarNavigatore->addWidget(sezioni);
    connect(popup, &QMenu::aboutToShow, this, [this, popup] {
        Guarded(QStringLiteral("PopupSezioniPopup"), [&] {
            // Refilled at each opening, because sections can be hidden or shown while the form is
            // open.
            popup->clear();
            for (TGroupSezione* g : Sezioni) {
                if (g->isHidden())
                    continue;
                QAction* a = popup->addAction(g->Caption());
                a->setToolTip(g->Caption());
                connect(a, &QAction::triggered, this, [this, g] {
                    if (ScrollBoxSezioni)
                        ScrollBoxSezioni->verticalScrollBar()->setValue(g->y());
                });
            }
        });
    });
    // Actions with a number in their data are passed to the section's callback, with the number
    // and the Tag property. The buttons made above are given no data here, so a click on them is
    // not reported a second time.
    for (QToolBar* b : {BarComandi, BarNavigatore, BarOperazioni, BarAvanzate, BarRintraccioImmobili})
        connect(b, &QToolBar::actionTriggered, this, [this](QAction* a) {
            const int data = a->data().toInt();
            if (data != 0)
                Guarded(QStringLiteral("BarManagerMFClick"),
                        [&] { DoHandleEvent(MSG_ON_MENU, data, a->property("Tag").toInt()); });
        });

    LabelHeader = new QLabel(this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    LabelHeader->hide();
    principale->addWidget(LabelHeader);

    auto* corpo = new QSplitter(Qt::Horizontal, this);
    auto* sinistra = new QWidget(corpo);
    auto* vs = new QVBoxLayout(sinistra);
    vs->setContentsMargins(0, 0, 0, 0);
    QPalette chiave;
    chiave.setColor(QPalette::Base, COLORE_BOX_CHIAVE);
    LabelInfoKey1 = new QLabel(sinistra);
    EditInfoKey1 = new QLineEdit(sinistra);
    EditInfoKey1->setObjectName(QStringLiteral("EditInfoKey1"));
    EditInfoKey1->setReadOnly(true);
    EditInfoKey1->setPalette(chiave);
    LabelSelezione = new QLabel(sinistra);
    EditSelezione = new QLineEdit(sinistra);
    EditSelezione->setObjectName(QStringLiteral("EditSelezione"));
    EditSelezione->setPalette(chiave);
    EditSelezione->setToolTip(QStringLiteral("Per inserire un nuovo codice, premere il pulsante \"Nuovo\""));
    EditSelezione->installEventFilter(this);
    LayoutLabelElementi = new QLabel(sinistra);
    LayoutLabelElementi->setObjectName(QStringLiteral("LayoutLabelElementi"));
    LayoutCheckBox = new QWidget(sinistra);
    auto* vc = new QVBoxLayout(LayoutCheckBox);
    vc->setContentsMargins(0, 0, 0, 0);
    CheckBoxDaRivedere = new QCheckBox(QStringLiteral("Quadro da rivedere"), LayoutCheckBox);
    CheckBoxDaRivedere->setObjectName(QStringLiteral("CheckBoxDaRivedere"));
    CheckBoxDisabilitaControlli = new QCheckBox(QStringLiteral("Disabilita controlli"), LayoutCheckBox);
    CheckBoxDisabilitaControlli->setObjectName(QStringLiteral("CheckBoxDisabilitaControlli"));
    vc->addWidget(CheckBoxDaRivedere);
    vc->addWidget(CheckBoxDisabilitaControlli);
    // Listens to clicked and not to toggled: the setters tick the box from code, and that must not
    // mark the form as modified. The same holds for the box below.
    connect(CheckBoxDaRivedere, &QCheckBox::clicked, this, [this](bool v) {
        FQuadroDaRivedere = v;
        SetQuadroModificato(true);
    });
    connect(CheckBoxDisabilitaControlli, &QCheckBox::clicked, this, [this](bool v) {
        FCalcoloManuale = v;
        SetQuadroModificato(true);
    });
    TreeListInfo = new QTreeWidget(sinistra);
    TreeListInfo->setObjectName(QStringLiteral("TreeListInfo"));
    TreeListInfo->setHeaderLabels({QStringLiteral("Info")});
    TreeListInfo->setRootIsDecorated(false);
    connect(TreeListInfo, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        Guarded(QStringLiteral("TreeListInfo:SelezionaValore"), [&] {
            TMaskObj* o = FCampoInfo;
            // With FFlagCtrlF2 on, the list holds information about the field and not its values,
            // so a double click must not write anything.
            if (!o || FFlagCtrlF2 || !o->Visible() || !o->Enabled() || o->ReadOnly())
                return;
            const int t = o->TipoInput;
            if (t != TIPO_INPUT_M_F && t != TIPO_INPUT_S_N && t != TIPO_INPUT_MESI && t != TIPO_INPUT_COMBOBOX)
                return;
            // CampoEnter adds one row per value in the same order, so the row number is the index
            // into ComboBoxValore. The bounds check covers rows that no longer match the field.
            const int i = TreeListInfo->indexOfTopLevelItem(item);
            if (i < 0 || i >= o->ComboBoxValore.size())
                return;
            o->SetAsString(o->ComboBoxValore.at(i));
            if (QWidget* c = o->InputControl())
                c->setFocus();
        });
    });
    vs->addWidget(LabelInfoKey1);
    vs->addWidget(EditInfoKey1);
    vs->addWidget(LabelSelezione);
    vs->addWidget(EditSelezione);
    vs->addWidget(LayoutLabelElementi);
    vs->addWidget(LayoutCheckBox);
    vs->addWidget(TreeListInfo, 1);

    ScrollBoxSezioni = new QScrollArea(corpo);
    ScrollBoxSezioni->setObjectName(QStringLiteral("ScrollBoxSezioni"));
    ScrollBoxSezioni->setWidgetResizable(true);
    LayoutSezioni = new QWidget();
    LayoutSezioni->setObjectName(QStringLiteral("LayoutSezioni"));
    LayoutSezioniLayout = new QVBoxLayout(LayoutSezioni);
    LayoutSezioniLayout->setContentsMargins(4, 4, 4, 4);
    LayoutSezioniLayout->setSpacing(4);
    // The stretch takes up the spare height, which keeps short pages at the top.
    LayoutSezioniLayout->addStretch(1);
    ScrollBoxSezioni->setWidget(LayoutSezioni);
    corpo->addWidget(sinistra);
    corpo->addWidget(ScrollBoxSezioni);
    corpo->setStretchFactor(0, 0);
    corpo->setStretchFactor(1, 1);
    corpo->setSizes({200, 800});
    principale->addWidget(corpo, 1);

    StatusBarMaskForm = new QStatusBar(this);
    StatusBarMaskForm->setObjectName(QStringLiteral("StatusBarMaskForm"));
    StatusBarMaskForm->setSizeGripEnabled(false);
    // The panels are addressed by number elsewhere: 0 shows the edit mode, 1 "Modificato", 2 the
    // state of the field, 5 the version. Number 4 gets the spare width.
    for (size_t i = 0; i < PannelliStatus.size(); ++i) {
        PannelliStatus[i] = new QLabel(StatusBarMaskForm);
        StatusBarMaskForm->addPermanentWidget(PannelliStatus[i], i == 4 ? 1 : 0);
    }
    principale->addWidget(StatusBarMaskForm);

    qApp->installEventFilter(new TFiltroMaskForm(this));
    // The callback holds this, so the destructor has to withdraw it with the handle kept here.
    m_ascoltoLockPersi = AggiungiAscoltoLockPersi([this](const QList<TLockPerso>& persi) {
        Guarded(QStringLiteral("ChiavePersa"), [&] { ChiavePersa(persi); });
    });
}

QStringList TMaskForm::ChiaviLock() const
{
    // its own code (a registry card) or, for a section, the declarant the main window holds
    QStringList chiavi;
    // Put in normalised form, because ChiavePersa compares the keys with those of the lost locks
    // as plain text.
    if (!CurrKey1.isEmpty())
        chiavi << NormalizzaIdentificativoLock(ltKey, CurrKey1);
    if (FTipoQuadro != tqFuoriSQ && !PrgConf.CurrDich.CodFiscReale.isEmpty())
        chiavi << NormalizzaIdentificativoLock(ltKey, PrgConf.CurrDich.CodFiscReale);
    return chiavi;
}

void TMaskForm::ChiavePersa(const QList<TLockPerso>& Persi)
{
    const QStringList proprie = ChiaviLock();
    QStringList righe;
    // Losses of other users' keys or other lock types are no concern of this form. With no
    // matching loss the form stays as it is.
    for (const TLockPerso& p : Persi)
        if ((p.Tipo == ltKey || p.Tipo == ltShareKey) && proprie.contains(p.Identificativo))
            righe << RigaLockPerso(p);
    if (righe.isEmpty())
        return;
    // The lines are stored before the form turns read-only, so they are in place when
    // AspettoSolaConsultazione runs.
    FLockPersi = righe;
    SetQuadroSolaConsultazione(true);
    AspettoSolaConsultazione();
}

bool TMaskForm::LockDelQuadro(bool Conferma, const QString& PrimaRiga)
{
    const QStringList chiavi = ChiaviLock();
    QStringList righe;
    // True means the work may go on. Conferma selects which of the two checks is made; both get
    // righe for the reasons shown below the caller's first line.
    if (Conferma ? ConfermaLockPropri(chiavi, ltKey, &righe) : ControllaLockPropri(chiavi, ltKey, &righe))
        return true;
    ViewMessaggio(QStringList{PrimaRiga} << righe, QString(), MSG_KIND_ATTENZIONE);
    QStringList persi;
    for (const QString& c : chiavi)
        if (const TLockPerso* p = Locks ? Locks->LockPerso(ltKey, c) : nullptr)
            persi << RigaLockPerso(*p);
    // a list out of reach only refuses this time; a lock lost, every time
    if (!persi.isEmpty()) {
        FLockPersi = persi;
        SetQuadroSolaConsultazione(true);
        AspettoSolaConsultazione();
    }
    return false;
}

TMaskForm::~TMaskForm()
{
    // Withdrawn before anything else is torn down, so a lock lost from now on cannot call into a
    // form half destroyed.
    RimuoviAscoltoLockPersi(m_ascoltoLockPersi);
    --s_numeroMaskForm;
    // Taken off so that focus changes during the teardown do not start SelezioneExit, which could
    // load another element.
    EditSelezione->removeEventFilter(this);
    FreeProgressForm(ProgressForm);
    // The section's callback is told while the fields still exist and CurrMaskForm still names
    // this form; the fields are freed only afterwards.
    Guarded(QStringLiteral("FormDestroy"), [this] { DoHandleEvent(MSG_FREE_MASK_FORM); });
    if (CurrMaskForm == this)
        CurrMaskForm = nullptr;
    FreeMaskObjs();
    // The main window hears of the last mask closing, and of every recalculation.
    if (InviaMessaggioMainForm && FTipoQuadro != tqFuoriSQ && (FRicalcolo || s_numeroMaskForm == 0)) {
        // Copied into locals, because the posted call runs when this object is already gone. The
        // count was lowered above, so zero here means no other form is left.
        const int id = CurrIdRes;
        const int ricalcolo = FRicalcolo ? 1 : 0;
        QTimer::singleShot(0, qApp, [id, ricalcolo] {
            if (InviaMessaggioMainForm)
                InviaMessaggioMainForm(WM_MASKFORM_CHIUSA, id, ricalcolo);
        });
    }
}

int TMaskForm::NumeroMaskForm()
{
    return s_numeroMaskForm;
}

void TMaskForm::FreeMaskObjs()
{
    qDeleteAll(MaskObjList);
    MaskObjList.clear();
}

int TMaskForm::LarghezzaPagina() const
{
    // Built before the window is shown: the page takes the scroll box's room as the
    // form's size gives it.
    const int spazio = width() - 200 - 40;
    // 200 is the left column's starting width and 40 is kept free beside the page. Below a width
    // of 840 the floor of 600 applies.
    return std::max(spazio, 600);
}

QAction* TMaskForm::Bottone(int kind) const
{
    // Any number outside the table gives null, so a caller with an index from elsewhere must test
    // the result.
    if (kind < 0 || kind >= NUMERO_BOTTONI_MENU)
        return nullptr;
    return BottoniMenu[size_t(kind)];
}

QString TMaskForm::TestoPannello(int indice) const
{
    if (indice < 0 || indice >= int(PannelliStatus.size()))
        return QString();
    return PannelliStatus[size_t(indice)]->text();
}

// ---------------------------------------------------------------- properties

void TMaskForm::SetQuadroDaRivedere(bool v)
{
    FQuadroDaRivedere = v;
    CheckBoxDaRivedere->setChecked(v);
}

void TMaskForm::SetCalcoloManuale(bool v)
{
    FCalcoloManuale = v;
    CheckBoxDisabilitaControlli->setChecked(v);
}

void TMaskForm::SetQuadroModificato(bool v)
{
    // Flag and panel text change together. The questions before a new element and before closing
    // depend on this flag, so it should be set through here.
    FQuadroModificato = v;
    PannelliStatus[1]->setText(v ? QStringLiteral("Modificato") : QString());
}

void TMaskForm::SetEditMode(TEditMode v)
{
    EditMode = v;
    if (v == emModifica) {
        PannelliStatus[0]->setText(QStringLiteral("Variazione"));
    } else {
        PannelliStatus[0]->setText(QStringLiteral("Inserimento"));
        // A new element has no text of its own for this panel, so what the previous one left there
        // is removed.
        PannelliStatus[4]->clear();
    }
}

void TMaskForm::SetQuadroSolaConsultazione(bool v)
{
    FQuadroSolaConsultazione = v;
    for (TMaskObj* o : MaskObjList) {
        // Type 0 fields take no input, so there is nothing to switch.
        if (o->TipoInput == 0)
            continue;
        // Back from read-only, a field is as its definition has it.
        o->SetReadOnly(v || o->ResInfoData().SolaLettura);
        o->SetEnabled(!v && !o->ResInfoData().Disabilitato);
    }
    CheckBoxDaRivedere->setEnabled(!v);
    CheckBoxDisabilitaControlli->setEnabled(!v);
}

void TMaskForm::CreaRelazioniDipendenze(const QList<int>& RD, int AIdRes)
{
    RelazioniDipendenze = RD;
    // The form's own number closes the list with its sign changed: relations 3 and 7 for form 12
    // give 3, 7, -12.
    RelazioniDipendenze << -AIdRes;
}

// ---------------------------------------------------------------- section handler

QStringList TMaskForm::GetStatusInfo(unsigned Msg, int wParam, int lParam) const
{
    QStringList r{QStringLiteral("Quadro: ") + windowTitle(), QStringLiteral("Messaggio: ") + GetNomeMsg(Msg),
                  QStringLiteral("WParam: ") + IntToStr(wParam), QStringLiteral("LParam: ") + IntToStr(lParam)};
    // No field may have been entered yet, in which case the field lines are left out.
    if (TMaskObj* o = CurrMaskObj) {
        r << QString() << QStringLiteral("Nome campo: ") + o->NomeCampo()
          << QStringLiteral("Tipo input: ") + IntToStr(o->TipoInput)
          << QStringLiteral("IdMask: ") + IntToStr(o->ResInfoData().IdMask)
          << QStringLiteral("Tipo campo: ") + QString(o->ResInfoData().TipoCampo);
    }
    r << QString() << QStringLiteral("IdRes: ") + IntToStr(CurrIdRes)
      << QStringLiteral("Quadro da rivere: ") + siNo(FQuadroDaRivedere)
      << QStringLiteral("Quadro modificato: ") + siNo(FQuadroModificato)
      << QStringLiteral("Calcolo manuale: ") + siNo(FCalcoloManuale)
      << QStringLiteral("Ricalcolo: ") + siNo(FRicalcolo)
      << QStringLiteral("Quadro di sola consultazione: ") + siNo(FQuadroSolaConsultazione)
      << QStringLiteral("Key1: ") + CurrKey1 << QStringLiteral("Key2: ") + IntToStr(CurrKey2)
      << QStringLiteral("Nome tabella: ") + CurrNomeTabella << QStringLiteral("Versione quadro: ") + VersioneQuadro
      << (EditMode == emModifica ? QStringLiteral("Edit mode: Modifica") : QStringLiteral("Edit mode: Inserimento"));
    return r;
}

// The single way to the section's callback. Without a callback, or after a failure, the answer is
// 0, which the callers read as "nothing special"; saves and deletes are the exception below.
int TMaskForm::DoHandleEvent(unsigned Msg, int wParam, int lParam)
{
    if (!HandleEvent)
        return 0;
    try {
        THandleEventParams params;
        // During a recalculation the callback is first asked whether to calculate; an answer of 1
        // skips it.
        if (Msg == MSG_CALCOLO && FRicalcolo && HandleEvent(MSG_IF_ESEGUI_RICALCOLO, wParam, lParam, params) == 1)
            return 0;
        if (Msg != MSG_CALCOLO)
            return HandleEvent(Msg, wParam, lParam, params);
        // Marks the calculation as running for TracciaLettura and TracciaScrittura. The old value
        // comes back on every way out, exceptions included, so later reads are not taken for part
        // of a calculation.
        const QScopedValueRollback inCalcolo(FInCalcolo, true);
        FLettiNelCalcolo.clear();
        return HandleEvent(Msg, wParam, lParam, params);
    } catch (...) {
        QStringList righe;
        // Collecting the details can itself fail; its own try keeps that from swallowing the entry
        // for the first error.
        try {
            righe = GetStatusInfo(Msg, wParam, lParam);
        } catch (...) {
            LogEccezione(QStringLiteral("DoHandleEvent.GetStatusInfo"));
        }
        LogEccezioneParametri(QStringLiteral("DoHandleEvent (TMaskForm)"), righe);
        // A handler that fails while asked about a save or a delete refuses it.
        switch (Msg) {
        case MSG_ON_SAVE_DB:
        case MSG_ON_SAVE_DB_RICALCOLO:
        case MSG_ON_AFTER_SAVE_DB:
            return 2;
        case MSG_ON_DELETE_DB:
            return 3;
        default:
            return 0;
        }
    }
}

// ---------------------------------------------------------------- field events

void TMaskForm::CollegaEventiCampi()
{
    // Runs in the first Start only. Fields without an IdMask have no number the callback could
    // know them by, so their clicks, list closings and keys are not passed on.
    for (TMaskObj* o : MaskObjList) {
        o->OnEnter = [this](TMaskObj* s) { CampoEnter(s); };
        o->OnExit = [this](TMaskObj* s) { CampoExit(s); };
        o->OnChange = [this](TMaskObj* s) { CampoChange(s); };
        o->OnEditButtonClick = [this](TMaskObj* s, int i) { CampoEditButton(s, i); };
        o->OnClick = [this](TMaskObj* s) {
            if (s->ResInfoData().IdMask != 0)
                DoHandleEvent(MSG_ON_CLICK, s->ResInfoData().IdMask);
        };
        o->OnCloseUp = [this](TMaskObj* s) {
            if (s->ResInfoData().IdMask != 0)
                DoHandleEvent(MSG_ON_CLOSEUP, s->ResInfoData().IdMask);
        };
        o->OnKeyDown = [this](TMaskObj* s, int& key, Qt::KeyboardModifiers) {
            if (s->ResInfoData().IdMask != 0)
                DoHandleEvent(MSG_ON_KEY_DOWN, s->ResInfoData().IdMask, key);
        };
        // One field of either type anywhere in the form is enough for the button; CampoEnter then
        // enables it only while such a field is current.
        if (o->TipoInput == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA || o->TipoInput == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA)
            ShowButtonCreaCodFisc = true;
    }
}

void TMaskForm::CampoEnter(TMaskObj* o)
{
    // a field the focus passed through while a message was shown was never left
    if (CurrMaskObj && CurrMaskObj != o)
        CurrMaskObj->SpegniEtichetta();
    // Kept up to date even for fields without an IdMask, which leave the method just below.
    CurrMaskObj = o;
    const int id = o->ResInfoData().IdMask;
    if (id == 0)
        return;
    const int t = o->TipoInput;
    if (ShowButtonCreaCodFisc)
        Bottone(bmCreaCodFisc)->setEnabled(t == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA
                                           || t == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA);
    FCampoInfo = o;
    TreeListInfo->clear();
    if (FFlagCtrlF2)
        MostraInfoCampo();
    else if (!o->ResInfoData().TextInfo.isEmpty())
        new QTreeWidgetItem(TreeListInfo, {o->ResInfoData().TextInfo});
    // The callback may have made the field read-only at an earlier entry, so each entry starts
    // again from the definition before asking anew.
    if (!FQuadroSolaConsultazione)
        o->SetReadOnly(o->ResInfoData().SolaLettura);
    // With the controls switched off the callback is not asked, and the status panel and value
    // list are left alone too.
    if (FCalcoloManuale)
        return;
    // An answer of 1 locks the field for this visit.
    if (DoHandleEvent(MSG_ON_ENTER, id) == 1 && !FQuadroSolaConsultazione)
        o->SetReadOnly(true);
    QStringList stato;
    if (o->Obbligatorio())
        stato << QStringLiteral("Campo Obbligatorio");
    if (o->ReadOnly())
        stato << QStringLiteral("Campo di sola lettura");
    if (!FQuadroSolaConsultazione)
        PannelliStatus[2]->setText(stato.join(QStringLiteral(" - ")));
    TreeListInfo->setHeaderLabels({QStringLiteral("Info")});
    if (!FFlagCtrlF2 && (t == TIPO_INPUT_M_F || t == TIPO_INPUT_S_N || t == TIPO_INPUT_MESI || t == TIPO_INPUT_COMBOBOX)) {
        // These types take one of a fixed set of values, so the list replaces the info text and
        // offers one row per value. The row matching the present value is selected, whatever its
        // case.
        TreeListInfo->setHeaderLabels({QStringLiteral("Doppio click per selezionare")});
        TreeListInfo->clear();
        const QString valore = o->AsString();
        for (int i = 0; i < o->ComboBoxValore.size(); ++i) {
            auto* item = new QTreeWidgetItem(
                TreeListInfo, {o->ComboBoxValore.at(i) + QStringLiteral(" - ") + o->ComboBoxDescrizione.value(i)});
            if (o->ComboBoxValore.at(i).compare(valore, Qt::CaseInsensitive) == 0)
                TreeListInfo->setCurrentItem(item);
        }
    }
}

// The order counts: linked registry data are brought in first, then the callback hears of the
// exit, then it calculates, and only then are the results checked.
void TMaskForm::CampoExit(TMaskObj* o)
{
    PrevMaskObj = o;
    if (o->TipoInput == 0)
        return;
    if (o->TipoInput == TIPO_INPUT_STRINGA && o->LinkAnagrUnica)
        HandleIdMaskToAnagrUnica(o, false);
    const int id = o->ResInfoData().IdMask;
    if (FCalcoloManuale || id == 0)
        return;
    // The texts as they stand before the callback runs; ControllaCalcolati compares with them to
    // find the fields the calculation changed.
    QHash<TMaskObj*, QString> prima;
    for (TMaskObj* p : MaskObjList)
        if (TMaskControllo* c = p->Controllo())
            prima.insert(p, c->Testo());
    DoHandleEvent(MSG_ON_EXIT, id);
    DoHandleEvent(MSG_CALCOLO, id);
    // During a save, or in a read-only form, the results are not checked here, so no question
    // interrupts.
    if (!FInSalva && !FSalvataggio && !FQuadroSolaConsultazione)
        ControllaCalcolati(o, prima);
}

void TMaskForm::ControllaCalcolati(TMaskObj* uscito, const QHash<TMaskObj*, QString>& prima)
{
    for (TMaskObj* p : MaskObjList) {
        TMaskControllo* c = p->Controllo();
        // Looks only at visible fields other than the one just left whose text has changed. A
        // field missing from the earlier texts cannot be compared and is passed over.
        if (p == uscito || !c || !p->Visible() || !prima.contains(p) || prima.value(p) == c->Testo())
            continue;
        // No refusal, or one already accepted for this field, needs no question.
        const TRifiutoCampo r = p->Rifiuto();
        if (!r || p->RifiutoAccettato(r))
            continue;
        const QStringList righe = r.Righe + RigheCampo(p);
        // A value that may be forced is put to the user; accepting it moves on to the next changed
        // field. The lines say which field is meant and what it came from.
        if (r.Forzabile && TMaskObj::DialogoControllo(righe)) {
            p->AccettaValore();
            continue;
        }
        if (!r.Forzabile)
            ViewMessaggio(righe, QString(), MSG_KIND_ATTENZIONE);
        // The refusal is charged to the field just left, since that is where the user can correct
        // the input. The first refused value ends the check.
        uscito->RifiutaUscita();
        return;
    }
}

QStringList TMaskForm::RigheCampo(TMaskObj* o) const
{
    if (!o->ValoreCalcolato())
        return {QStringLiteral("Campo: ") + o->NomeVisibile()};
    // A calculated field is shown with its value and sources, for instance "Campo calcolato:
    // Totale (150)" followed by "Calcolato da: Imponibile, Imposta".
    QStringList righe{QStringLiteral("Campo calcolato: ") + o->NomeVisibile() + QStringLiteral(" (")
                      + (o->Controllo() ? o->Controllo()->Testo().trimmed() : QString()) + QLatin1Char(')')};
    QStringList origini;
    for (const TMaskObj* d : OriginiCompilate(o))
        origini << d->NomeVisibile();
    if (!origini.isEmpty())
        righe << QStringLiteral("Calcolato da: ") + origini.join(QStringLiteral(", "));
    return righe;
}

QList<TMaskObj*> TMaskForm::OriginiCompilate(TMaskObj* o) const
{
    // the fields read that hold nothing only decided what to add up
    QList<TMaskObj*> r;
    for (TMaskObj* d : o->Origini()) {
        // Numeric fields count as empty at zero, other fields when only blanks are left.
        const bool numero = IsTipoImporto(d->TipoInput) || IsTipoIntero(d->TipoInput);
        if (numero ? d->AsFloat() != 0 : !d->AsString().trimmed().isEmpty())
            r << d;
    }
    return r;
}

void TMaskForm::TracciaLettura(TMaskObj* o)
{
    // Each field is noted once and only while a calculation runs; reads at other times say nothing
    // about where a value comes from.
    if (FInCalcolo && o && !FLettiNelCalcolo.contains(o))
        FLettiNelCalcolo << o;
}

void TMaskForm::TracciaScrittura(TMaskObj* o)
{
    if (!FInCalcolo || !o)
        return;
    // What was read since the last write is taken as the source of this one, without the field
    // itself. Reading A and B and writing C gives C the sources A and B; then reading C and
    // writing D gives D only C.
    FLettiNelCalcolo.removeAll(o);
    o->SegnaCalcolato(FLettiNelCalcolo);
    FLettiNelCalcolo.clear();
}

void TMaskForm::CampoChange(TMaskObj*)
{
    SetQuadroModificato(true);
}

void TMaskForm::CampoEditButton(TMaskObj* o, int indice)
{
    const int t = o->TipoInput;
    const auto schedaOCopia = [&] {
        // With no fields set to be copied, the button opens the card of the code. The second
        // argument is false when that code is the form's own key.
        if (o->NomeCampiAU.isEmpty() && o->IdMaskDestAU.isEmpty()) {
            const QString codice = o->AsString();
            ViewAUFormByCF(codice, codice.compare(CurrKey1, Qt::CaseInsensitive) != 0);
        } else {
            HandleIdMaskToAnagrUnica(o, true);
        }
    };
    // In the two code types only button 1 has an action here. In other linked fields button 0 goes
    // to the registry table and button 1 to the card or the copy.
    if (t == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA || t == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA) {
        if (indice == 1)
            schedaOCopia();
    } else if (t != TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA && o->LinkAnagrUnica) {
        if (indice == 0)
            HandleIdMaskTabellaAnagrUnica(o);
        else if (indice == 1)
            schedaOCopia();
    }
    // The callback is told of the click in every case, after the standard action.
    DoHandleEvent(MSG_ON_CLICK_EDIT_BUTTON, o->ResInfoData().IdMask, indice);
}

void TMaskForm::SelezioneEnter()
{
    TreeListInfo->clear();
    new QTreeWidgetItem(TreeListInfo,
                        {FTipoQuadro == tqFuoriSQ ? QStringLiteral("F8-Elenco") : QStringLiteral("F8-Lista elementi")});
    DoHandleEvent(MSG_ON_ENTER_EDIT_EXTERNAL);
}

void TMaskForm::SelezioneExit()
{
    // An answer of 1 keeps the user in the box. Focus is given back by a zero timer, once the
    // focus change now under way is over, and the pointer check covers a form closed in between.
    if (DoHandleEvent(MSG_ON_EXIT_EDIT_EXTERNAL) == 1) {
        QPointer<QLineEdit> box = EditSelezione;
        QTimer::singleShot(0, this, [box] {
            if (box)
                box->setFocus();
        });
        return;
    }
    LeggiSelezione();
}

// ---------------------------------------------------------------- start

void TMaskForm::Start(const QString& ValoreSelezione, bool QuadroDiSolaConsultazione)
{
    // Sets the flag on every way out, early returns included. A recalculation over many elements
    // calls Start once per element on the same form, and the one-time steps must run in the first
    // call only.
    struct Fine {
        bool& f;
        ~Fine() { f = true; }
    } fine{StartInizializzata};
    if (!StartInizializzata)
        CollegaEventiCampi();
    bool solaConsultazione = QuadroDiSolaConsultazione;
    // A declaration marked as verified overrides the caller's wish to edit. The notice is left out
    // in a recalculation, which runs without the user.
    if (FTipoQuadro != tqFuoriSQ && IsDichiarazioneVerificata(CurrKey1)) {
        solaConsultazione = true;
        if (!FRicalcolo)
            ViewMessaggio({QStringLiteral("Quadro di sola consultazione"), QString(),
                           QStringLiteral("Per riattivare il quadro agire sul flag di Verificata")},
                          QString(), MSG_KIND_INFORMAZIONE);
    }
    SetQuadroSolaConsultazione(solaConsultazione);
    if (!FRicalcolo)
        ImpostaBottoni();
    if (!StartInizializzata)
        DoHandleEvent(MSG_INIT_MASK_FORM);
    if (FRicalcolo) {
        // Failure is assumed beforehand, so a load that does not succeed counts as failed without
        // further code. The rest of Start only prepares the visible dialog and is skipped.
        EsitoUltimoSalva = TEsitoSalva::Fallito;
        if (CaricaQuadro(true))
            SalvaQuadro();
        return;
    }
    if (PrgConf.Impostazioni.Utente.BoldInput) {
        QFont f = EditSelezione->font();
        f.setBold(true);
        EditSelezione->setFont(f);
    }
    switch (FTipoQuadro) {
    case tqSingolo:
    case tqElementi:
        LabelInfoKey1->setText(PrgConf.SelDich.LabelCaption);
        EditInfoKey1->setText(CurrKey1);
        if (FTipoQuadro == tqSingolo) {
            LabelSelezione->hide();
            EditSelezione->hide();
            LayoutLabelElementi->hide();
        } else {
            LabelSelezione->setText(QStringLiteral("Numero elemento"));
            // An element is chosen by number, so the box takes digits only, five at most.
            EditSelezione->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), EditSelezione));
            EditSelezione->setMaxLength(5);
        }
        break;
    case tqFuoriSQ: {
        LabelInfoKey1->hide();
        EditInfoKey1->hide();
        LayoutLabelElementi->hide();
        // Outside a declaration the key is described by the form's first section, which supplies
        // the box's label, type and length.
        TResInfo* res = GetResInfo(CurrIdRes, meNessuno);
        if (!res)
            return;
        const TResInfoData primo = LeggiResInfoData(*res, res->GetSection(1));
        LabelSelezione->setText(primo.Descrizione.isEmpty() ? primo.NomeCampo : primo.Descrizione);
        if (primo.TipoCampo != QLatin1Char('A')) {
            EditSelezione->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), EditSelezione));
            EditSelezione->setMaxLength(5);
            // A starting value that is not a number becomes 0.
            if (EditSelezione->text().isEmpty())
                EditSelezione->setText(IntToStr(StrToIntDef(ValoreSelezione, 0)));
        } else {
            EditSelezione->setValidator(new TValidatoreCodice(EditSelezione));
            if (primo.LenCampo > 0)
                EditSelezione->setMaxLength(primo.LenCampo);
            if (EditSelezione->text().isEmpty())
                EditSelezione->setText(ValoreSelezione.toUpper());
        }
        // The key handed in is the declarant's and is dropped for forms numbered above 99. After
        // that a text in the box wins over the key, and an empty box shows whatever key is left.
        if (CurrIdRes > 99)
            CurrKey1.clear();
        if (!EditSelezione->text().trimmed().isEmpty())
            CurrKey1 = EditSelezione->text().trimmed();
        else
            EditSelezione->setText(CurrKey1);
        CurrKey2 = 0;
        // A code shown is held locked while the form shows it.
        if (!CurrKey1.isEmpty() && !StartLock(CurrKey1, ltKey, QStringLiteral("Lettura elemento: ") + CurrKey1, true)) {
            // With the lock refused the form opens without a code, so AllaChiusura does not
            // release a lock it never got.
            CurrKey1.clear();
            EditSelezione->clear();
        }
        break;
    }
    }
    if (!EsisteResInfo(CurrIdRes))
        return;
    if (FQuadroSolaConsultazione) {
        // Loaded first and dressed as read-only afterwards, since the fields have to be filled
        // before their look is settled.
        CaricaQuadro(false);
        AspettoSolaConsultazione();
    } else {
        CaricaQuadro(true);
    }
    if (CurrKey2 > 0)
        EditSelezione->setText(IntToStr(CurrKey2));
    AggiornaBarreMaskForm();
    if (InviaMessaggioMainForm)
        QTimer::singleShot(0, qApp, [] {
            if (InviaMessaggioMainForm)
                InviaMessaggioMainForm(WM_APPLICA_SKIN, 0, 0);
        });
    // The box for the two ticks would leave an empty gap if both are hidden.
    LayoutCheckBox->setVisible(!CheckBoxDaRivedere->isHidden() || !CheckBoxDisabilitaControlli->isHidden());
    if (!StartInizializzata)
        DoHandleEvent(MSG_AFTER_INIT_MASK_FORM);
    if (CurrKey1.compare(PrgConf.CurrDich.CodFiscEsteso, Qt::CaseInsensitive) == 0)
        LabelHeader->setText(GetTestoHeader());
    LabelHeader->setVisible(!LabelHeader->text().isEmpty());
    // Applied once more at the end, because loading and the callback may have changed the state of
    // single fields since the first time.
    if (FQuadroSolaConsultazione)
        SetQuadroSolaConsultazione(true);
}

// ---------------------------------------------------------------- selection

bool TMaskForm::LeggiSelezione()
{
    // Loads what the box names. Answers true when the wanted element is now current, false when
    // the box was put back to the old one.
    const QString testo = EditSelezione->text().trimmed();
    if (FTipoQuadro == tqFuoriSQ) {
        // The same code again keeps both data and lock as they are, so unsaved changes are not
        // loaded over.
        if (!testo.isEmpty() && testo.compare(CurrKey1, Qt::CaseInsensitive) == 0)
            return true;
        // The new code is locked before the old one is released. If that fails, the box returns to
        // the old code, which is still held.
        if (!testo.isEmpty() && !StartLock(testo, ltKey, QStringLiteral("Lettura elemento: ") + testo, true)) {
            EditSelezione->setText(CurrKey1);
            return false;
        }
        if (!CurrKey1.isEmpty())
            EndLock(CurrKey1, ltKey);
        CurrKey1 = testo;
        CaricaQuadro(true);
        return true;
    }
    // An empty box means 0, while a text that is not a number becomes -1 and is caught by the
    // range check.
    const int n = testo.isEmpty() ? 0 : StrToIntDef(testo, -1);
    // Read-only forms cannot reach 0 or the top number, which EseguiNuovo uses for a new element.
    // With MaxInputElemento at 4, editing accepts 0 to 4 and consultation 1 to 3.
    const int minimo = FQuadroSolaConsultazione ? 1 : 0;
    const int massimo = FQuadroSolaConsultazione ? MaxInputElemento - 1 : MaxInputElemento;
    if (n < minimo || n > massimo) {
        ViewMessaggio({QStringLiteral("Valore fuori dai limiti."), QStringLiteral("Min: 1"),
                       QStringLiteral("Max: ") + IntToStr(massimo)},
                      QString(), MSG_KIND_INFORMAZIONE);
        EditSelezione->setText(IntToStr(CurrKey2));
        QPointer<QLineEdit> box = EditSelezione;
        QTimer::singleShot(0, this, [box] {
            if (box)
                box->setFocus();
        });
        return false;
    }
    if (n == CurrKey2)
        return true;
    CurrKey2 = n;
    CaricaQuadro(true);
    return true;
}

// ---------------------------------------------------------------- new element or code

void TMaskForm::EseguiNuovo()
{
    // The key and the menu can both lead here, so the button's state is tested again before
    // anything is done.
    if (!Bottone(bmNuovo)->isEnabled() || FTipoQuadro == tqSingolo || FQuadroSolaConsultazione)
        return;
    // The field being edited must be accepted and left first; otherwise its last input would be
    // missing from the question about saving.
    if (!ControllaValoriCampi() || !SpostaFocus(EditSelezione))
        return;
    if (FQuadroModificato) {
        const int r = ViewQueryMessaggio(QStringLiteral("Salvare il quadro prima di continuare?"), QString(),
                                         MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_SI);
        // Any answer but yes or no, a closed box included, gives up the new element. So does a
        // save that does not succeed.
        if (r != MR_YES && r != MR_NO)
            return;
        if (r == MR_YES && !EseguiSalva(false, true))
            return;
    }
    SetCalcoloManuale(false);
    if (FTipoQuadro == tqElementi) {
        // The new element takes the highest number allowed, and LeggiSelezione then loads it as if
        // it had been typed.
        EditSelezione->setText(IntToStr(MaxInputElemento));
        LeggiSelezione();
        return;
    }
    QString codice;
    TInfoCodiceFiscale info;
    // These four forms ask for a code through the personal data window; the others through a plain
    // code box.
    const bool registro = CurrIdRes == 0 || CurrIdRes == 98 || CurrIdRes == 99 || CurrIdRes == 500;
    if (registro) {
        if (!InputNuovoCodice(info, CurrIdRes == 0))
            return;
        codice = info.CodiceFiscale.trimmed();
    } else if (!InputCodiceForm(codice)) {
        return;
    }
    codice = codice.trimmed();
    // Tested before the lock is released, so giving up or typing the current code leaves the form
    // untouched.
    if (codice.isEmpty() || codice.compare(CurrKey1, Qt::CaseInsensitive) == 0)
        return;
    if (!CurrKey1.isEmpty())
        EndLock(CurrKey1, ltKey);
    EditSelezione->setText(codice);
    // The old lock was just released, and an empty key keeps LeggiSelezione from releasing it a
    // second time.
    CurrKey1.clear();
    LeggiSelezione();
    if (CurrIdRes == 0) {
        // The data typed for the new code go to fields 102 to 107 in this order, surname at 102
        // and sex at 107. Fields that do not exist or already hold something are passed over.
        const QStringList dati{info.Cognome, info.Nome, info.DataDiNascita, info.ComuneDiNascita, info.Provincia,
                               info.Sesso};
        for (int i = 0; i < dati.size(); ++i)
            if (GetMaskObj(102 + i, false) && GetAsStringByIdMask(102 + i, false).isEmpty())
                SetAsStringByIdMask(102 + i, dati.at(i), false);
    }
}

// ---------------------------------------------------------------- closing

void TMaskForm::Esci(int risultato)
{
    FChiudiSenzaDomanda = true;
    ExitResult = risultato;
    // A second call before the form has closed only changes the result; one close is already on
    // its way.
    if (ExitInProgress)
        return;
    ExitInProgress = true;
    // Queued, so that the callback or key handler that asked for the exit finishes before the form
    // closes.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

bool TMaskForm::PuoChiudere()
{
    // The question is asked only when there are changes, the form can be edited, the user's
    // settings want it, and Esci did not announce the exit. "No" closes, a failed save or any
    // other answer keeps the form open.
    if (!FChiudiSenzaDomanda && !FQuadroSolaConsultazione && FQuadroModificato
        && PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm) {
        const int r = ViewQueryMessaggio(QStringLiteral("Salvare il quadro prima di uscire?"), QString(),
                                         MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_SI);
        if (r == MR_YES)
            return EseguiSalva(false, true);
        return r == MR_NO;
    }
    return true;
}

void TMaskForm::AllaChiusura()
{
    // Forms outside a declaration hold the lock on their own code and release it here. The others
    // leave the declarant's lock alone and have the section's status updated instead.
    if (FTipoQuadro == tqFuoriSQ && !CurrKey1.isEmpty())
        EndLock(CurrKey1, ltKey);
    if (!FRicalcolo && !FQuadroSolaConsultazione && FTipoQuadro != tqFuoriSQ)
        UpdateStatusSQ(CurrIdRes, CurrKey1);
}

void TMaskForm::closeEvent(QCloseEvent* e)
{
    // Starts as true, so a check that breaks off does not trap the user in the form.
    bool chiudi = true;
    Guarded(QStringLiteral("FormCloseQuery"), [&] { chiudi = PuoChiudere(); });
    if (!chiudi) {
        // Both flags go back, so that a later Esci works again and an ordinary close asks its
        // question again.
        ExitInProgress = false;
        FChiudiSenzaDomanda = false;
        e->ignore();
        return;
    }
    Guarded(QStringLiteral("FormClose"), [this] { AllaChiusura(); });
    e->accept();
    // Ends the modal loop with the result chosen by Esci.
    QDialog::done(ExitResult);
}

void TMaskForm::reject()
{
    // Escape would otherwise end the dialog without closeEvent, skipping both the question and the
    // release of the lock.
    close();
}

// ---------------------------------------------------------------- messages, sections, hints

bool TMaskForm::event(QEvent* e)
{
    if (e->type() == TEventoMessaggio::Tipo(WM_AGGIORNA_SEZIONI)) {
        Guarded(QStringLiteral("AggiornaSezioni"), [this] { AggiornaSezioni(); });
        return true;
    }
    if (e->type() == TEventoMessaggio::Tipo(WM_RIPRESA_MASKFORM)) {
        Guarded(QStringLiteral("WMRipresaMaskForm"), [this] { DoHandleEvent(MSG_DORIPRESA); });
        return true;
    }
    if (e->type() == TEventoMessaggio::Tipo(WM_CLICK_BOTTONE_MENU)) {
        const int indice = int(static_cast<TEventoMessaggio*>(e)->WParam);
        Guarded(QStringLiteral("WMClickBottoneMenu"), [&] {
            // Events already waiting are handled first, so the button acts on the form as they
            // leave it.
            Ui().processEvents(false);
            PremiBottone(indice);
        });
        return true;
    }
    if (e->type() == QEvent::Show) {
        // The base class comes first: position and focus are set on a dialog that is already being
        // shown.
        const bool r = QDialog::event(e);
        Guarded(QStringLiteral("FormShow"), [this] {
            PosizionaForm(this, true, false);
            if (FTipoQuadro != tqSingolo)
                EditSelezione->setFocus();
            AggiornaBarreMaskForm();
            // The registry form opened without a code starts with "Nuovo" by itself. The press is
            // posted, so it comes after the showing is complete.
            if (CurrIdRes == 0 && CurrKey1.isEmpty() && EditSelezione->text().trimmed().isEmpty())
                QApplication::postEvent(this, new TEventoMessaggio(WM_CLICK_BOTTONE_MENU, bmNuovo));
        });
        return r;
    }
    return QDialog::event(e);
}

void TMaskForm::UpdateScrollBoxSezioni()
{
    // Hidden pages give their room back at once.
    LayoutSezioniLayout->invalidate();
    LayoutSezioniLayout->activate();
    LayoutSezioni->adjustSize();
    if (ScrollBoxSezioni->widgetResizable()) {
        // At least as high as the visible area, so short pages fill it, and otherwise as high as
        // the content plus 5 pixels.
        LayoutSezioni->resize(ScrollBoxSezioni->viewport()->width(),
                              std::max(ScrollBoxSezioni->viewport()->height(), LayoutSezioni->sizeHint().height() + 5));
    }
}

void TMaskForm::AggiornaSezioni()
{
    ++AggiornamentiSezioniRicevuti;
    UpdateScrollBoxSezioni();
}

void TMaskForm::ScrollBoxSezioniMinimize(TGroupSezione*)
{
    // Posted and not called directly, so that the room is worked out again after the collapse
    // under way has finished.
    QApplication::postEvent(this, new TEventoMessaggio(WM_AGGIORNA_SEZIONI));
}

void TMaskForm::ScrollBoxSezioniMaximize(TGroupSezione*)
{
    QApplication::postEvent(this, new TEventoMessaggio(WM_AGGIORNA_SEZIONI));
}

void TMaskForm::PanelMouseDown(QWidget*, QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The drag is measured in screen coordinates, because the panel under the mouse moves along
    // with the scrolling.
    YMouseMove = int(e->globalPosition().y());
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
}

void TMaskForm::PanelMouseMove(QWidget*, QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const int y = int(e->globalPosition().y());
    QScrollBar* b = ScrollBoxSezioni->verticalScrollBar();
    // The page follows the hand: moving the mouse up by 30 raises the scroll value by 30. The
    // reference is then renewed, so each move counts only its own distance.
    b->setValue(b->value() - (y - YMouseMove));
    YMouseMove = y;
}

void TMaskForm::PanelMouseUp(QWidget*, QMouseEvent* e)
{
    // Only a cursor actually set is taken back, so a release without a drag changes nothing.
    if (e->button() == Qt::LeftButton && QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TMaskForm::SetFocusEditSelezione()
{
    if (EditSelezione && EditSelezione->isEnabled())
        EditSelezione->setFocus();
}

void TMaskForm::CollegaMouse(QWidget* w)
{
    w->installEventFilter(this);
}

bool TMaskForm::GestisciHint(QWidget* w, const QPoint& pos)
{
    auto* c = dynamic_cast<TMaskControllo*>(w);
    // False leaves the tool tip to Qt, which is right for widgets that are not fields and for
    // those with a fixed text.
    if (!c || !c->MaskObj || !w->toolTip().isEmpty())
        return false;
    UserHint = TUserHint();
    UserHint.HintInfo.HintStr = w->toolTip();
    TEventoMessaggio richiesta(WM_HINT_CAMPO);
    // Sent and not posted: the answer has to be in UserHint before the next line reads it.
    QApplication::sendEvent(w, &richiesta);
    QString testo = UserHint.HintInfo.HintStr;
    if (!UserHint.Caption.isEmpty())
        testo = UserHint.Caption + QLatin1Char('\n') + testo;
    if (testo.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(pos, testo, w, QRect(), UserHint.HintInfo.HideTimeout);
    return true;
}

bool TMaskForm::eventFilter(QObject* watched, QEvent* e)
{
    // Watches the selection box for focus and the connected panels for dragging. The events are
    // never consumed, so the widgets react as usual.
    if (watched == EditSelezione) {
        if (e->type() == QEvent::FocusIn) {
            Guarded(QStringLiteral("EditSelezioneEnter"), [this] { SelezioneEnter(); });
        } else if (e->type() == QEvent::FocusOut) {
            const auto motivo = static_cast<QFocusEvent*>(e)->reason();
            // A message box or a pop-up over the form does not leave the box.
            if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
                Guarded(QStringLiteral("EditSelezioneExit"), [this] { SelezioneExit(); });
        }
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        Guarded(QStringLiteral("PanelMouseDown"), [&] { PanelMouseDown(w, static_cast<QMouseEvent*>(e)); });
        break;
    case QEvent::MouseMove:
        Guarded(QStringLiteral("PanelMouseMove"), [&] { PanelMouseMove(w, static_cast<QMouseEvent*>(e)); });
        break;
    case QEvent::MouseButtonRelease:
        Guarded(QStringLiteral("PanelMouseUp"), [&] { PanelMouseUp(w, static_cast<QMouseEvent*>(e)); });
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------- opening

namespace {

bool erroreApertura(const QString& funzione, const QString& riga)
{
    // Answers false so that the opening functions can report and refuse in one statement.
    ViewMessaggio({QStringLiteral("Errore nella funzione: ") + funzione, riga}, QString(), MSG_KIND_INFORMAZIONE);
    return false;
}

QString chiaveTabella(int idRes, const QString& chiave)
{
    // For these four forms the table is searched by what GetCodFiscReale makes of the key, for the
    // others by the key as given.
    return (idRes == 0 || idRes == 98 || idRes == 99 || idRes == 500) ? GetCodFiscReale(chiave) : chiave;
}

// Filled by position in the callers, so a field added in the middle would shift the values after
// it; neighbours of the same type would be mixed up without an error from the compiler.
struct TParametriForm {
    TTipoQuadro tipo;
    int idRes;
    QString nomeTabella;
    QString versione;
    THandleEventCallBack handler;
    QList<int> rd;
    int istruzioni;
    int modello;
    bool compatta;
    bool ricalcolo;
};

// The form built as every run wants it; it becomes the open one.
std::unique_ptr<TMaskForm> creaForm(const TParametriForm& p, const QString& testoProgress)
{
    // The constructor makes the new form the current one. Everything up to BuildMaskForm is set
    // first, because that call receives only the form and its number.
    auto form = std::make_unique<TMaskForm>();
    form->FTipoQuadro = p.tipo;
    if (PrgConf.ShowProgressMaskForm)
        form->ProgressForm = CreateProgressForm();
    form->VersioneQuadro = p.versione;
    form->PannelliStatus[5]->setText(QStringLiteral("Ver. ") + p.versione);
    form->HandleEvent = p.handler;
    form->CurrNomeTabella = p.nomeTabella;
    // An index of zero or less means there is no such document, and the name stays empty.
    form->NomeFileIstruzioni = p.istruzioni > 0 ? GetNomeFileIstruzioni(p.istruzioni) : QString();
    form->NomeFileModello = p.modello > 0 ? GetNomeFileModello(p.modello) : QString();
    form->CurrIdRes = p.idRes;
    form->CreaRelazioniDipendenze(p.rd, p.idRes);
    form->FRicalcolo = p.ricalcolo;
    form->FCompattaElementi = p.compatta;
    SetDescrProgressForm(form->ProgressForm, testoProgress, 0);
    BuildMaskForm(form.get(), p.idRes);
    return form;
}

// Puts back the mask form that was open before, whatever happens.
struct TRipristinaCurrMaskForm {
    // The value is taken when the object is declared, so the declaration has to come before
    // CurrMaskForm is set to null.
    TMaskForm* precedente = CurrMaskForm;
    ~TRipristinaCurrMaskForm() { CurrMaskForm = precedente; }
};

} // namespace

// Opens a form for editing and returns when it is closed. True means that it was opened and run,
// not that anything was saved.
bool CreateMaskForm(int AIdRes, const QList<int>& Elementi, const QString& VersioneQuadro,
                    const THandleEventCallBack& HandleEvent, const QList<int>& RD, int IndiceIstruzioni,
                    bool Riservato, bool CompattaElementi, bool Ricalcolo, const QString& ValoreSelezione,
                    bool QuadroDiSolaConsultazione, int IndiceModello)
{
    const QString funzione = QStringLiteral("CreateMaskForm");
    if (!HandleEvent)
        return erroreApertura(funzione, QStringLiteral("HandleEvent = nil"));
    const bool fuoriSQ = IsQuadroFuoriSQ(AIdRes);
    const bool elementi = IsQuadroAdElementi(AIdRes);
    if (fuoriSQ && elementi)
        return erroreApertura(funzione, QStringLiteral("Impossibile gestire un quadro fuori SQ ed un quadro ad elementi)"));
    const TTipoQuadro tipo = fuoriSQ ? tqFuoriSQ : (elementi ? tqElementi : tqSingolo);
    // Recalculations leave here, before the lock check and the dialog, and have their own way
    // through Start.
    if (Ricalcolo) {
        switch (tipo) {
        case tqSingolo:
            return RicalcoloMaskForm(tipo, AIdRes, VersioneQuadro, HandleEvent, RD, IndiceIstruzioni, Riservato,
                                     CompattaElementi, ValoreSelezione, QuadroDiSolaConsultazione, IndiceModello);
        case tqElementi:
            return RicalcoloQuadroAdElementi(tipo, AIdRes, Elementi, VersioneQuadro, HandleEvent, RD, IndiceIstruzioni,
                                             Riservato, CompattaElementi, ValoreSelezione, QuadroDiSolaConsultazione,
                                             IndiceModello);
        case tqFuoriSQ:
            return erroreApertura(funzione, QStringLiteral("Quadro fuori SQ e ricalcolo?"));
        }
    }
    const QString nome = GetNomeTabella(AIdRes, meNessuno);
    if (nome.isEmpty())
        return erroreApertura(funzione, QStringLiteral("IdRes: ") + IntToStr(AIdRes) + QStringLiteral(" non trovato"));

    // opened for editing under the declarant's lock held in the current lock session: one
    // lost meanwhile opens nothing
    if (!QuadroDiSolaConsultazione && !PrgConf.CurrDich.CodFiscReale.isEmpty()) {
        // Each reason for the refusal is shown below the first line, and nothing has been changed
        // yet at this point.
        QStringList righe;
        if (!ConfermaLockPropri({PrgConf.CurrDich.CodFiscReale}, ltKey, &righe)) {
            ViewMessaggio(QStringList{QStringLiteral("Il quadro non è stato aperto.")} << righe, QString(),
                          MSG_KIND_ATTENZIONE);
            return false;
        }
    }

    bool risultato = false;
    TRipristinaCurrMaskForm ripristino;
    std::unique_ptr<TMaskForm> form;
    try {
        // Cleared first, so that after this call it names a code only if the form was left with
        // result 1.
        PrgConf.LastCodFiscMaskForm.clear();
        const QString chiave = PrgConf.CurrDich.CodFiscEsteso;
        const int elemento = PrgConf.CurrDich.Elemento;
        // The requested element is used up by this opening; left in place, the next form would
        // start on it too.
        PrgConf.CurrDich.Elemento = 0;
        CurrMaskForm = nullptr;
        SetVisibleStatusBar(false);
        form = creaForm({tipo, AIdRes, nome, VersioneQuadro, HandleEvent, RD, IndiceIstruzioni, IndiceModello,
                         CompattaElementi, false},
                        QStringLiteral("Caricamento quadro in corso per: ") + chiave);
        form->CurrKey1 = chiave;
        form->CurrKey2 = elemento;
        form->Start(ValoreSelezione, QuadroDiSolaConsultazione);
        // The progress window goes away before the modal loop, which would otherwise run behind
        // it.
        FreeProgressForm(form->ProgressForm);
        form->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
        Ui().exec(*form);
        if (form->ExitResult == 1)
            PrgConf.LastCodFiscMaskForm = form->CurrKey1;
        risultato = true;
    } catch (...) {
        LogEccezioneParametri(funzione, {QStringLiteral("IdRes: ") + IntToStr(AIdRes),
                                         QStringLiteral("Key1: ") + PrgConf.CurrDich.CodFiscEsteso});
        risultato = false;
    }
    // Reached after success and failure alike, so the main status bar comes back in both cases.
    SetVisibleStatusBar(true);
    Ui().processEvents(false);
    // Destroyed by hand before the function ends, so the destructor's callback runs before the
    // earlier current form is put back.
    form.reset();
    return risultato;
}

bool RicalcoloMaskForm(TTipoQuadro TipoQuadro, int AIdRes, const QString& VersioneQuadro,
                       const THandleEventCallBack& HandleEvent, const QList<int>& RD, int IndiceIstruzioni, bool,
                       bool CompattaElementi, const QString& ValoreSelezione, bool QuadroDiSolaConsultazione,
                       int IndiceModello)
{
    const QString funzione = QStringLiteral("RicalcoloMaskForm");
    const QString nome = GetNomeTabella(AIdRes, meNessuno);
    if (nome.isEmpty())
        return erroreApertura(funzione, QStringLiteral("IdRes: ") + IntToStr(AIdRes) + QStringLiteral(" non trovato"));
    TRipristinaCurrMaskForm ripristino;
    try {
        const QString chiave = PrgConf.CurrDich.CodFiscEsteso;
        const int righe = SQLGetCount(nome, QStringLiteral("key1"),
                                      SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiaveTabella(AIdRes, chiave)),
                                      0)
                              .toInt();
        // No stored row means nothing to recalculate, which counts as success and spares building
        // the form.
        if (righe == 0)
            return true;
        CurrMaskForm = nullptr;
        auto form = creaForm({TipoQuadro, AIdRes, nome, VersioneQuadro, HandleEvent, RD, IndiceIstruzioni,
                              IndiceModello, CompattaElementi, true},
                             QStringLiteral("Ricalcolo in corso per: ") + chiave);
        form->CurrKey1 = chiave;
        form->CurrKey2 = 0;
        // Loads, calculates and saves in one go; no dialog is shown, and the outcome is read from
        // the form afterwards.
        form->Start(ValoreSelezione, QuadroDiSolaConsultazione);
        return form->EsitoUltimoSalva != TEsitoSalva::Fallito;
    } catch (...) {
        LogEccezioneParametri(funzione, {QStringLiteral("IdRes: ") + IntToStr(AIdRes),
                                         QStringLiteral("Key1: ") + PrgConf.CurrDich.CodFiscEsteso});
        return false;
    }
}

bool RicalcoloQuadroAdElementi(TTipoQuadro TipoQuadro, int AIdRes, const QList<int>& Elementi,
                               const QString& VersioneQuadro, const THandleEventCallBack& HandleEvent,
                               const QList<int>& RD, int IndiceIstruzioni, bool, bool CompattaElementi,
                               const QString& ValoreSelezione, bool QuadroDiSolaConsultazione, int IndiceModello)
{
    const QString funzione = QStringLiteral("RicalcoloQuadroAdElementi");
    const QString nome = GetNomeTabella(AIdRes, meNessuno);
    if (nome.isEmpty())
        return erroreApertura(funzione, QStringLiteral("IdRes: ") + IntToStr(AIdRes) + QStringLiteral(" non trovato"));
    TRipristinaCurrMaskForm ripristino;
    try {
        const QString chiave = PrgConf.CurrDich.CodFiscEsteso;
        CurrMaskForm = nullptr;
        auto form = creaForm({TipoQuadro, AIdRes, nome, VersioneQuadro, HandleEvent, RD, IndiceIstruzioni,
                              IndiceModello, CompattaElementi, true},
                             QStringLiteral("Ricalcolo in corso per: ") + chiave);
        const int massimo = SQLGetMax(nome, QStringLiteral("key2"),
                                      SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave), 0)
                                .toInt();
        // The highest element number bounds the work below; zero means there are no elements, and
        // that is a success.
        if (massimo == 0)
            return true;
        bool riuscito = true;
        // One form serves all elements: only the key changes before each Start. A failed element
        // is remembered and the others still get their turn.
        const auto esegui = [&](int elemento, const QString& piede, int percentuale) {
            form->CurrKey1 = chiave;
            form->CurrKey2 = elemento;
            SetFooterProgressForm(form->ProgressForm, piede, percentuale);
            form->Start(ValoreSelezione, QuadroDiSolaConsultazione);
            if (form->EsitoUltimoSalva == TEsitoSalva::Fallito)
                riuscito = false;
        };
        if (Elementi.isEmpty()) {
            for (int i = 1; i <= massimo; ++i)
                esegui(i, QStringLiteral("Elemento ") + IntToStr(i) + QStringLiteral(" di ") + IntToStr(massimo),
                       CalcolaPercentuale(massimo, i));
        } else {
            for (int p = 0; p < Elementi.size(); ++p) {
                const int n = Elementi.at(p);
                // Numbers beyond the stored elements are skipped but still count in the progress:
                // for 2, 9, 3 with a highest element of 5, the last one shows "Elemento 3 [ 3 di 3
                // ]".
                if (n < 1 || n > massimo)
                    continue;
                esegui(n,
                       QStringLiteral("Elemento ") + IntToStr(n) + QStringLiteral(" [ ") + IntToStr(p + 1)
                           + QStringLiteral(" di ") + IntToStr(int(Elementi.size())) + QStringLiteral(" ]"),
                       CalcolaPercentuale(int(Elementi.size()), p + 1));
            }
        }
        return riuscito;
    } catch (...) {
        LogEccezioneParametri(funzione, {QStringLiteral("IdRes: ") + IntToStr(AIdRes),
                                         QStringLiteral("Key1: ") + PrgConf.CurrDich.CodFiscEsteso});
        return false;
    }
}
