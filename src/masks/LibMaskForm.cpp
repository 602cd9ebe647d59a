#include "masks/LibMaskForm.h"

#include "platform/EventGuard.h"

#include <QAction>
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

TMaskForm* CurrMaskForm = nullptr;

// ---------------------------------------------------------------- page group

TGroupSezione::TGroupSezione(int pagina, QWidget* parent) : QFrame(parent), m_pagina(pagina)
{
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
    return m_panel->isHidden();
}

void TGroupSezione::SetCollapsed(bool collapsed)
{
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
};

const TDefBottone BOTTONI[NUMERO_BOTTONI_MENU] = {
    {"ButtonNuovo", "Nuovo"},       {"ButtonElenco", "Elenco"},
    {"ButtonPrecedente", "Precedente"}, {"ButtonSuccessivo", "Successivo"},
    {"ButtonSalva", "Salva"},       {"ButtonSalvaEdEsci", "Salva ed esci"},
    {"ButtonCancella", "Cancella"}, {"ButtonDuplica", "Duplica"},
    {"ButtonIstruzioni", "Istruzioni"}, {"ButtonStampa", "Stampa"},
    {"ButtonCalcolatrice", "Calcolatrice"}, {"ButtonElencoVariazioni", "Elenco continuazioni"},
    {"ButtonCreaCodFisc", "Crea C.F."},
};

} // namespace

TMaskForm::TMaskForm(QWidget* parent) : QDialog(parent)
{
    CurrMaskForm = this;
    resize(1000, 700);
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

    for (int i = 0; i < NUMERO_BOTTONI_MENU; ++i) {
        auto* a = new QAction(QString::fromUtf8(BOTTONI[i].caption), this);
        a->setObjectName(QString::fromLatin1(BOTTONI[i].nome));
        BottoniMenu[size_t(i)] = a;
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

    auto* corpo = new QSplitter(Qt::Horizontal, this);
    auto* sinistra = new QWidget(corpo);
    auto* vs = new QVBoxLayout(sinistra);
    vs->setContentsMargins(0, 0, 0, 0);
    EditSelezione = new QLineEdit(sinistra);
    EditSelezione->setObjectName(QStringLiteral("EditSelezione"));
    TreeListInfo = new QTreeWidget(sinistra);
    TreeListInfo->setObjectName(QStringLiteral("TreeListInfo"));
    TreeListInfo->setHeaderLabels({QStringLiteral("Info")});
    TreeListInfo->setRootIsDecorated(false);
    vs->addWidget(EditSelezione);
    vs->addWidget(TreeListInfo, 1);

    ScrollBoxSezioni = new QScrollArea(corpo);
    ScrollBoxSezioni->setObjectName(QStringLiteral("ScrollBoxSezioni"));
    ScrollBoxSezioni->setWidgetResizable(true);
    LayoutSezioni = new QWidget();
    LayoutSezioni->setObjectName(QStringLiteral("LayoutSezioni"));
    LayoutSezioniLayout = new QVBoxLayout(LayoutSezioni);
    LayoutSezioniLayout->setContentsMargins(4, 4, 4, 4);
    LayoutSezioniLayout->setSpacing(4);
    LayoutSezioniLayout->addStretch(1);
    ScrollBoxSezioni->setWidget(LayoutSezioni);
    corpo->addWidget(sinistra);
    corpo->addWidget(ScrollBoxSezioni);
    corpo->setStretchFactor(0, 0);
    corpo->setStretchFactor(1, 1);
    corpo->setSizes({200, 800});
    principale->addWidget(corpo, 1);
}

TMaskForm::~TMaskForm()
{
    FreeMaskObjs();
    if (CurrMaskForm == this)
        CurrMaskForm = nullptr;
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
    return std::max(spazio, 600);
}

QAction* TMaskForm::Bottone(int kind) const
{
    if (kind < 0 || kind >= NUMERO_BOTTONI_MENU)
        return nullptr;
    return BottoniMenu[size_t(kind)];
}

void TMaskForm::LayoutSelezioneButtonClick(int) {}
void TMaskForm::ScrollBoxSezioniMinimize(TGroupSezione*) {}
void TMaskForm::ScrollBoxSezioniMaximize(TGroupSezione*) {}
void TMaskForm::PanelMouseDown(QWidget*, QMouseEvent*) {}
void TMaskForm::PanelMouseMove(QWidget*, QMouseEvent*) {}
void TMaskForm::PanelMouseUp(QWidget*, QMouseEvent*) {}

void TMaskForm::SetFocusEditSelezione()
{
    if (EditSelezione && EditSelezione->isEnabled())
        EditSelezione->setFocus();
}

void TMaskForm::AggiornaSezioni()
{
    ++AggiornamentiSezioniRicevuti;
}

void TMaskForm::CollegaMouse(QWidget* w)
{
    w->installEventFilter(this);
}

bool TMaskForm::event(QEvent* e)
{
    if (e->type() == TEventoMessaggio::Tipo(WM_AGGIORNA_SEZIONI)) {
        Guarded(QStringLiteral("AggiornaSezioni"), [this] { AggiornaSezioni(); });
        return true;
    }
    return QDialog::event(e);
}

bool TMaskForm::eventFilter(QObject* watched, QEvent* e)
{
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
