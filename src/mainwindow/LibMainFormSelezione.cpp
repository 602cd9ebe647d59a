// The selection panel of the main window: which declarant (and group) is current,
// its lock, the lookup behind the declarant box, the lists, the recent declarants,
// the verified mark, the notes and the heading.

#include "mainwindow/LibMainForm.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibImpostazioniDB.h"
#include "database/locks/LibLockUtils.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/UniDataSet.h"
#include "database/engine/VirtualTable.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibCreaCodFisc.h"
#include "masks/LibDBGridForm.h"
#include "platform/EventGuard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QSet>
#include <QCheckBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

const QString kInfoLock = QStringLiteral("Identificativo già in uso dallo stato quadri");
const QString kCaptionVerificata = QStringLiteral("Dichiarazione verificata");
const int kRigheCompletamento = 20;
// Resource id of the notes table. LeggiNote, CaricaNote and ScriviNote turn it into a table name,
// and where no name comes back they neither read nor write.
const int kIdResAppunti = 498;

// Upper case; only A-Z, 0-9, blank and "_" stay.
class TValidatoreCodice : public QValidator {
public:
    using QValidator::QValidator;
    // Cleans the text instead of refusing it, so the answer is Acceptable in every case. The
    // cursor steps back by one for each character removed before it: "ab-1" with the cursor at 4
    // becomes "AB1" with the cursor at 3.
    State validate(QString& input, int& pos) const override
    {
        QString pulito;
        int nuovaPos = pos;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i).toUpper();
            if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || c == QLatin1Char(' ') || c == QLatin1Char('_'))
                pulito += c;
            else if (i < pos)
                --nuovaPos;
        }
        input = pulito;
        pos = std::clamp(nuovaPos, 0, int(pulito.size()));
        return Acceptable;
    }
};

// An empty name is the common answer for "no database" and "no such table"; the callers test it
// and give up before building a statement.
QString nomeTabella(int idRes)
{
    if (!IsDBAssegnato())
        return {};
    return GetNomeTabella(idRes, meNessuno);
}

// The columns of a list read from the settings, those that may be written into a
// statement; the others are reported and left out.
QStringList colonneValide(const QString& lista, const QString& routine)
{
    QStringList r;
    for (const QString& c : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString n = c.trimmed();
        if (IsNomeSQL(n))
            r << n;
        else
            LogEccezione(routine, MessaggioNomeSQLNonValido(n, QStringLiteral("elenco colonne")));
    }
    return r;
}

// Only the real code is checked, so an extended code is as valid as the code it extends. The last
// argument is true for a quiet check; ConvalidaDichiarante passes false where the operator must be
// told what is wrong.
bool codiceValido(const QString& testo)
{
    return ControllaCodiceFiscale(GetCodFiscReale(testo), QString(), QString(), true);
}

// Text typed as a code rather than a name: digits only, or sixteen letters and
// digits with a digit among them (a suffix after "_" aside).
bool sembraCodice(const QString& testo)
{
    static const QRegularExpression cifre(QStringLiteral("^[0-9]+$"));
    // The lookahead asks for at least one digit, so a sixteen-letter surname is still treated as a
    // name.
    static const QRegularExpression fiscale(QStringLiteral("^(?=.*[0-9])[A-Za-z0-9]{16}$"));
    const QString reale = GetCodFiscReale(testo.trimmed());
    return cifre.match(reale).hasMatch() || fiscale.match(reale).hasMatch();
}

// 1 for Tab, -1 for Shift+Tab, 0 for any other key.
int TastoTab(const QKeyEvent* k)
{
    // The keypad flag says only where the key sits, so it is removed before comparing. Tab with
    // Ctrl or Alt gives 0 and goes its normal way.
    const Qt::KeyboardModifiers m = k->modifiers() & ~Qt::KeypadModifier;
    if (k->key() == Qt::Key_Tab && m == Qt::NoModifier)
        return 1;
    // Shift+Tab normally arrives as Backtab, with or without the Shift flag, but may also come as
    // Tab with Shift; all these forms count as backwards.
    if ((k->key() == Qt::Key_Backtab && (m == Qt::ShiftModifier || m == Qt::NoModifier))
        || (k->key() == Qt::Key_Tab && m == Qt::ShiftModifier))
        return -1;
    return 0;
}

QString minuscolo(const QString& s)
{
    return s.toLower();
}

// "dd/mm/yyyy hh:mm:ss" both ways, also at midnight.
QString testoDataOra(const QDateTime& d)
{
    return d.isValid() ? DateToStr(d.date()) + QLatin1Char(' ') + TimeToStr(d.time()) : QString();
}

// Reads what testoDataOra writes. An unreadable date gives an invalid value; a missing or
// unreadable time only falls back to midnight, so the day is kept.
QDateTime dataOraDaTesto(const QString& testo)
{
    const QStringList parti = testo.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QDate data;
    if (parti.isEmpty() || !TryStrToDate(parti.at(0), data))
        return {};
    const QTime ora = parti.size() > 1 ? QTime::fromString(parti.at(1), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
    return QDateTime(data, ora.isValid() ? ora : QTime(0, 0));
}

} // namespace

// ---------------------------------------------------------------- the panel

void TMainForm::CreaPanelSQ(QWidget* parent)
{
    // Called once, with the ribbon and the heading label already made, since both are used below.
    // The panel is left hidden; its texts come later from ImpostaPanelSQ and its first show from
    // MostraPanelSQ.
    PanelSQ = new QWidget(parent);
    PanelSQ->setObjectName(QStringLiteral("PanelSQ"));
    auto* colonne = new QHBoxLayout(PanelSQ);

    auto* sinistra = new QVBoxLayout();
    auto* griglia = new QGridLayout();
    LabelGruppo = new QLabel(QStringLiteral("Gruppo"), PanelSQ);
    EditGruppo = new QLineEdit(PanelSQ);
    EditGruppo->setObjectName(QStringLiteral("EditGruppo"));
    // The edit is the validator's parent and deletes it; setValidator by itself does not take
    // ownership.
    EditGruppo->setValidator(new TValidatoreCodice(EditGruppo));
    ButtonSelezionaGruppo = new QPushButton(QStringLiteral("Elenco gruppi"), PanelSQ);
    ButtonSelezionaGruppo->setObjectName(QStringLiteral("ButtonSelezionaGruppo"));
    griglia->addWidget(LabelGruppo, 0, 0);
    griglia->addWidget(EditGruppo, 0, 1);
    griglia->addWidget(ButtonSelezionaGruppo, 0, 2);

    LabelCaptionDichiarante = new QLabel(QStringLiteral("Dichiarante"), PanelSQ);
    LabelCaptionDichiarante->setObjectName(QStringLiteral("LabelCaptionDichiarante"));
    EditDichiarante = new QLineEdit(PanelSQ);
    EditDichiarante->setObjectName(QStringLiteral("EditDichiarante"));
    EditDichiarante->setValidator(new TValidatoreCodice(EditDichiarante));
    EditDichiarante->setClearButtonEnabled(true);
    LabelCaptionDichiarante->setBuddy(EditDichiarante);
    ButtonSelezionaDichiarante = new QPushButton(QStringLiteral("Elenco dichiaranti"), PanelSQ);
    ButtonSelezionaDichiarante->setObjectName(QStringLiteral("ButtonSelezionaDichiarante"));
    griglia->addWidget(LabelCaptionDichiarante, 1, 0);
    griglia->addWidget(EditDichiarante, 1, 1);
    griglia->addWidget(ButtonSelezionaDichiarante, 1, 2);
    LabelDichiarante = new QLabel(PanelSQ);
    LabelDichiarante->setObjectName(QStringLiteral("LabelDichiarante"));
    griglia->addWidget(LabelDichiarante, 2, 1, 1, 2);
    griglia->setColumnStretch(1, 1);
    sinistra->addLayout(griglia);

    auto* bottoni = new QHBoxLayout();
    ButtonNuovoDichiarante = new QPushButton(QStringLiteral("Nuovo dichiarante"), PanelSQ);
    ButtonNuovoDichiarante->setObjectName(QStringLiteral("ButtonNuovoDichiarante"));
    ButtonCreaCodiceFiscale = new QPushButton(QStringLiteral("Crea codice fiscale"), PanelSQ);
    ButtonCreaCodiceFiscale->setObjectName(QStringLiteral("ButtonCreaCodiceFiscale"));
    ButtonDichiarantiRecenti = new QPushButton(QStringLiteral("Dichiaranti recenti"), PanelSQ);
    ButtonDichiarantiRecenti->setObjectName(QStringLiteral("ButtonDichiarantiRecenti"));
    bottoni->addWidget(ButtonNuovoDichiarante);
    bottoni->addWidget(ButtonCreaCodiceFiscale);
    bottoni->addWidget(ButtonDichiarantiRecenti);
    bottoni->addStretch(1);
    sinistra->addLayout(bottoni);

    auto* verificata = new QHBoxLayout();
    CheckBoxVerificata = new QCheckBox(kCaptionVerificata, PanelSQ);
    CheckBoxVerificata->setObjectName(QStringLiteral("CheckBoxVerificata"));
    LabelVerificataDa = new QLabel(PanelSQ);
    LabelVerificataDa->setObjectName(QStringLiteral("LabelVerificataDa"));
    verificata->addWidget(CheckBoxVerificata);
    verificata->addWidget(LabelVerificataDa, 1);
    sinistra->addLayout(verificata);

    // the caption opens the notes in their own window, by mouse or by keyboard
    LabelAppunti = new QLabel(QStringLiteral("<a href=\"appunti\">Appunti</a>"), PanelSQ);
    LabelAppunti->setObjectName(QStringLiteral("LabelAppunti"));
    LabelAppunti->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    LabelAppunti->setToolTip(QStringLiteral("Apri gli appunti del dichiarante in una finestra"));
    sinistra->addWidget(LabelAppunti);
    MemoDich = new QPlainTextEdit(PanelSQ);
    MemoDich->setObjectName(QStringLiteral("MemoDich"));
    // Tab moves on to the sections: it must never write into the declarant's notes
    MemoDich->setTabChangesFocus(true);
    sinistra->addWidget(MemoDich, 1);
    colonne->addLayout(sinistra, 2);

    auto* destra = new QVBoxLayout();
    TreeListQuadri = new QTreeWidget(PanelSQ);
    TreeListQuadri->setObjectName(QStringLiteral("TreeListQuadri"));
    TreeListQuadri->setColumnCount(3);
    TreeListQuadri->setHeaderLabels({QStringLiteral("Descrizione"), QStringLiteral("Elementi"), QString()});
    TreeListQuadri->header()->setStretchLastSection(false);
    TreeListQuadri->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    TreeListQuadri->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    TreeListQuadri->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    TreeListQuadri->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeListQuadri->setToolTip(QStringLiteral("Dettaglio quadri"));
    destra->addWidget(TreeListQuadri, 1);
    auto* legenda = new QHBoxLayout();
    // The colours passed below are the ones iconaStato draws in the tree. They are written in both
    // places, so a change has to be made in both or the legend no longer matches the rows.
    auto etichetta = [&](const char* nome, const char* colore) {
        auto* l = new QLabel(PanelSQ);
        l->setObjectName(QString::fromLatin1(nome));
        l->setStyleSheet(QStringLiteral("border-left: 12px solid %1; padding-left: 4px;").arg(QLatin1String(colore)));
        legenda->addWidget(l);
        return l;
    };
    LayoutLabelVuoti = etichetta("LayoutLabelVuoti", "#d0d0d0");
    LayoutLabelCompilati = etichetta("LayoutLabelCompilati", "#3a9b3a");
    LayoutLabelDaRivedere = etichetta("LayoutLabelDaRivedere", "#e0a000");
    LayoutLabelDaRicalcolare = etichetta("LayoutLabelDaRicalcolare", "#3070d0");
    LayoutLabelAnnoPrecedente = etichetta("LayoutLabelAnnoPrecedente", "#9050b0");
    legenda->addStretch(1);
    destra->addLayout(legenda);
    colonne->addLayout(destra, 3);
    ImpostaLegenda(true);

    m_modelloLookup = new QStandardItemModel(this);
    CompleterDichiarante = new QCompleter(m_modelloLookup, this);
    // The completer must show the model as it stands. The matching is done by
    // FiltraLookupDichiarante, which looks inside names and codes, while the completer's own
    // filter would keep only codes starting with the text.
    CompleterDichiarante->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    CompleterDichiarante->setMaxVisibleItems(kRigheCompletamento);
    CompleterDichiarante->setCaseSensitivity(Qt::CaseInsensitive);
    // A tree view gives the list its several columns and header. It has no parent here because
    // setPopup hands it to the completer, which then owns it.
    auto* popup = new QTreeView();
    popup->setRootIsDecorated(false);
    popup->setObjectName(QStringLiteral("PopupDichiarante"));
    // the list is as wide as its columns (DimensionaCompletamento), not the other way round
    popup->header()->setStretchLastSection(false);
    CompleterDichiarante->setPopup(popup);
    EditDichiarante->setCompleter(CompleterDichiarante);
    // after the completer's own: this filter sees the list's keys and clicks first
    popup->installEventFilter(this);
    // rows that change while the list is open: the completer may set it the same
    // geometry again, which sends no event
    const QAbstractItemModel* corrispondenze = CompleterDichiarante->completionModel();
    const auto ridimensiona = [this] {
        if (CompleterDichiarante->popup()->isVisible() && !m_dimensionandoCompletamento)
            DimensionaCompletamento();
    };
    connect(corrispondenze, &QAbstractItemModel::modelReset, this, ridimensiona);
    connect(corrispondenze, &QAbstractItemModel::layoutChanged, this, ridimensiona);
    connect(corrispondenze, &QAbstractItemModel::rowsInserted, this, ridimensiona);
    connect(corrispondenze, &QAbstractItemModel::rowsRemoved, this, ridimensiona);
    // a click outside the list is passed on here, once (the system would pass it again)
    popup->setAttribute(Qt::WA_NoMouseReplay);

    // The recent declarants live in this memory table: InitDichiarantiRecenti fills it from the
    // settings, AddDichiarantiRecenti updates it during the session and DoneDichiarantiRecenti
    // writes it back.
    VirtualTableDich = new TVirtualTable();
    VirtualTableDich->AddField(QStringLiteral("key1"), ftString, 30);
    VirtualTableDich->AddField(QStringLiteral("cognome"), ftString, 100);
    VirtualTableDich->AddField(QStringLiteral("nome"), ftString, 100);
    VirtualTableDich->AddField(QStringLiteral("lastaccess"), ftDateTime);
    VirtualTableDich->Open();

    // These four controls, the completion list and the window itself all end in eventFilter, which
    // tells them apart by the watched pointer.
    EditDichiarante->installEventFilter(this);
    EditGruppo->installEventFilter(this);
    MemoDich->installEventFilter(this);
    TreeListQuadri->installEventFilter(this);

    // textEdited is sent for the operator's typing only. The many setText calls in this class
    // therefore neither filter the lookup nor open the list.
    connect(EditDichiarante, &QLineEdit::textEdited, this, [this](const QString& t) {
        Guarded(QStringLiteral("EditDichiarante"), [&] { FiltraLookupDichiarante(t); });
    });
    connect(ButtonSelezionaDichiarante, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ApriDichiarante"), [this] { ApriDichiarante(); }); });
    connect(ButtonNuovoDichiarante, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ApriElencoAnagrafica"), [this] { ApriElencoAnagrafica(); }); });
    connect(ButtonCreaCodiceFiscale, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("CreaCodiceFiscale"), [this] { ApriCreaCodiceFiscale(); }); });
    connect(ButtonDichiarantiRecenti, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("DichiarantiRecenti"), [this] { ApriDichiarantiRecenti(); }); });
    // The lookup depends on the group, so it is read again after the list closes. The group box
    // gets the focus first, which takes it away from the declarant box before the list opens.
    connect(ButtonSelezionaGruppo, &QPushButton::clicked, this, [this] {
        Guarded(QStringLiteral("ApriElencoGruppi"), [this] {
            EditGruppo->setFocus();
            ApriElencoGruppi();
            AggiornaLookupAnagraficaDichiarante();
        });
    });
    connect(LabelAppunti, &QLabel::linkActivated, this,
            [this] { Guarded(QStringLiteral("LabelAppuntiClick"), [this] { LabelAppuntiClick(); }); });
    // clicked comes from the operator alone. LeggiDichiarazioneVerificata changes the box through
    // setChecked, which does not lead back here.
    connect(CheckBoxVerificata, &QCheckBox::clicked, this,
            [this] { Guarded(QStringLiteral("CheckBoxVerificata"), [this] { CheckBoxVerificataClick(); }); });
    connect(TreeListQuadri, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int colonna) {
        Guarded(QStringLiteral("TreeListQuadri"), [&] {
            if (colonna == 2)
                ApriMaskFormByNodeElementi(item);
            else
                ApriMaskFormByNode(item);
        });
    });
    // In the third column one click is enough, and only on section rows; the group rows have no
    // list of elements.
    connect(TreeListQuadri, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int colonna) {
        if (colonna == 2 && item && item->parent())
            Guarded(QStringLiteral("ApriMaskFormByNodeElementi"), [&] { ApriMaskFormByNodeElementi(item); });
    });

    EditDichiarante->setToolTip(QStringLiteral("Inserire il: Dichiarante"));
    LabelHeader->clear();
    PanelSQ->hide();

    RibbonTabStatoQuadri = RibbonMainForm->addTab(QStringLiteral("Compilazione"));
    RibbonTabStatoQuadri->setObjectName(QStringLiteral("RibbonTabStatoQuadri"));
    // Connected after the tab has been added, so adding it cannot run this. Leaving the tab closes
    // the declarant through NascondiPanelSQ, and coming back opens it again through
    // ApriStatoQuadri.
    connect(RibbonMainForm->tabBar(), &QTabBar::currentChanged, this, [this](int) {
        Guarded(QStringLiteral("RibbonMainForm"), [this] {
            AggiornaStrisciaAvanzate();
            if (RibbonMainForm->activeTab() == RibbonTabStatoQuadri)
                ApriStatoQuadri();
            else
                NascondiPanelSQ();
        });
    });
}

// The first show: captions, hints and lists from the product's settings.
void TMainForm::ImpostaPanelSQ()
{
    // Both the window's first show and ApriStatoQuadri come through here, whichever happens first.
    // The flag is raised before the work, so an event set off by it cannot start a second round.
    if (m_pannelloImpostato)
        return;
    m_pannelloImpostato = true;
    for (int i = 0; i <= 6; ++i)
        ImpostaPannello(i, {QString(), 0, true, -1});
    // the user's name has its own place at the bar's right end
    LabelDichiarante->clear();
    CheckBoxVerificata->setVisible(PrgConf.GestioneVerificata);
    LabelVerificataDa->setVisible(PrgConf.GestioneVerificata);
    ButtonSelezionaGruppo->setToolTip(PrgConf.SelGruppo.HintEditButton);
    ButtonSelezionaDichiarante->setToolTip(PrgConf.SelDich.HintEditButton);

    // group box
    const TPrgConfSelGruppo& g = PrgConf.SelGruppo;
    if (!g.LabelCaption.isEmpty())
        LabelGruppo->setText(g.LabelCaption);
    EditGruppo->setText(g.EditTextValue);
    EditGruppo->setToolTip(QString());
    if (!g.CaptionButton.isEmpty())
        ButtonSelezionaGruppo->setText(g.CaptionButton);
    // The group is never typed: it comes from the list of groups or from the settings, and
    // eventFilter empties it on Delete.
    EditGruppo->setReadOnly(true);
    for (QWidget* w : std::initializer_list<QWidget*>{LabelGruppo, EditGruppo, ButtonSelezionaGruppo})
        w->setVisible(g.Visibile);

    // declarant box
    const TPrgConfSelDich& d = PrgConf.SelDich;
    const QString caption = d.LabelCaption.isEmpty() ? QStringLiteral("Dichiarante") : d.LabelCaption;
    LabelCaptionDichiarante->setText(caption);
    // An empty configured value does not wipe a code already in the box; a configured one replaces
    // it.
    if (!d.EditTextValue.isEmpty() || EditDichiarante->text().isEmpty())
        EditDichiarante->setText(d.EditTextValue);
    EditDichiarante->setToolTip(PrgConf.CheckCFInStatoQuadri
                                    ? QStringLiteral("Inserire Cognome / Denominazione oppure Codice fiscale / partita iva")
                                    : QStringLiteral("Inserire il: ") + caption);
    EditDichiarante->setPlaceholderText(EditDichiarante->toolTip());
    if (IsDBAssegnato() && d.IdRes > 0 && EsisteResInfo(d.IdRes)) {
        // The key's length from the definitions is only a default: a maximum already set, other
        // than 0, is left as it is.
        const int lunghezza = ReadIntegerRes(d.IdRes, QStringLiteral("key1"), QStringLiteral("LenCampo"), 0);
        if (lunghezza > 0 && MaxLengthDichiarante() == 0)
            SetMaxLengthDichiarante(lunghezza);
    }
    if (!d.CaptionButton.isEmpty())
        ButtonSelezionaDichiarante->setText(d.CaptionButton);
    ButtonNuovoDichiarante->setText(QStringLiteral("Nuovo ") + minuscolo(caption));
    // The same setting is tested again inside the methods these buttons run, because F7 and F8
    // reach some of them without passing through a button.
    const bool liste = !d.DisabilitaListaCampi;
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonNuovoDichiarante, ButtonCreaCodiceFiscale,
                                                      ButtonDichiarantiRecenti})
        w->setEnabled(liste);

    InitDichiarantiRecenti();
    if (IsDBAssegnato() && EsisteResInfo(ID_RES_ANAGRAFICA_UNICA))
        ImpostaViewListaRes(ID_RES_ANAGRAFICA_UNICA, QStringLiteral("key1,part_iva,cogn_rag_s,nome"), 1, QString(),
                            QString());
    // The tree and the lookup are read last, when the group and the code are in their boxes: the
    // lookup filters by the one and looks for the name of the other.
    CaricaAlberoQuadri();
    AggiornaLookupAnagraficaDichiarante();
}

bool TMainForm::PanelSQVisibile() const
{
    return m_panelVisibile;
}

// The one place that raises m_panelVisibile. It also lowers FSkipEventEditDich, which
// NascondiPanelSQ leaves raised for as long as the panel is away.
void TMainForm::MostraPanelSQ()
{
    FSkipEventEditDich = false;
    StatusBarMain->hide();
    LabelHeader->show();
    PanelSQ->show();
    m_panelVisibile = true;
    // A lock lost while the panel was hidden is dealt with now. The member is emptied as it is
    // passed, so it is handled once, and the flag above must already be true or DichiarantePerso
    // would only store it again.
    if (!m_dichiarantePerso.isEmpty())
        DichiarantePerso({std::exchange(m_dichiarantePerso, QString())});
    // Left to the event loop so that the panel is shown before the section opens over it.
    // ApriQuadroDaRigaComando resets the request, so later shows do not repeat it.
    if (PrgConf.CommandLine.ApriQuadro != 0)
        QTimer::singleShot(0, this, [this] {
            Guarded(QStringLiteral("ApriQuadro"), [this] { ApriQuadroDaRigaComando(); });
        });
}

// Can be called at any time: with the panel already up it is only raised, and neither the
// declarant nor the focus changes.
void TMainForm::ApriStatoQuadri()
{
    Guarded(QStringLiteral("ApriStatoQuadri"), [this] {
        ImpostaPanelSQ();
        TreeListQuadri->clearSelection();
        if (m_panelVisibile) {
            PanelSQ->raise();
            return;
        }
        MostraPanelSQ();
        RiapriDichiarante();
        if (PrgConf.SelGruppo.Visibile && EditGruppo->text().trimmed().isEmpty())
            EditGruppo->setFocus();
        else
            EditDichiarante->setFocus();
    });
}

// Tries once to open the declarant that was open when the panel was hidden or released. The stored
// code is cleared first, so a failed attempt is not repeated at the next show.
void TMainForm::RiapriDichiarante()
{
    const QString codice = m_dichiaranteDaRiaprire;
    m_dichiaranteDaRiaprire.clear();
    if (!PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        return;
    // only the declarant still in the box and still on file: a code missing since would
    // be taken for a new declarant
    if (!codice.isEmpty() && EditDichiarante->text().trimmed().compare(codice, Qt::CaseInsensitive) == 0
        && EsisteDichiaranteInTabella(codice, PrgConf.SelDich.IdRes)
        && EsisteDichiaranteInTabella(GetCodFiscReale(codice), ID_RES_ANAGRAFICA_UNICA)
        && ConvalidaDichiarante(true, false) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        return;
    // a code in the box is only typed, not opened: no name beside it
    LabelDichiarante->clear();
}

// Leaves the selection: the code and the group are remembered in the settings, the declarant is
// closed with its lock released, and the status bar takes the place of the panel.
void TMainForm::NascondiPanelSQ()
{
    if (!m_panelVisibile)
        return;
    auto& imp = PrgConf.Impostazioni.ApplicazioneUtente;
    if (!EditDichiarante->text().trimmed().isEmpty())
        imp.UltimoCF = EditDichiarante->text().trimmed();
    if (!EditGruppo->text().trimmed().isEmpty())
        imp.UltimoGruppo = EditGruppo->text().trimmed();
    // Raised before the panel goes, because hiding it takes the focus from the box and that loss
    // must not start a validation.
    FSkipEventEditDich = true;
    // Must be read before ChiudiDichiarante, which empties CurrDich. RiapriDichiarante compares it
    // later with what the box still shows.
    m_dichiaranteDaRiaprire = PrgConf.CurrDich.CodFiscEsteso;
    ChiudiDichiarante();
    PrgConf.CurrDich.CodFiscReale.clear();
    PrgConf.CurrDich.CodFiscEsteso.clear();
    PrgConf.CurrDich.Cognome.clear();
    PrgConf.CurrDich.Nome.clear();
    PrgConf.CurrDich.CodFiscConiuge.clear();
    PanelSQ->hide();
    m_panelVisibile = false;
    StatusBarMain->show();
}

// ---------------------------------------------------------------- keys and focus

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The window watches itself for its first show; once m_pannelloImpostato is set this branch is
    // never entered again.
    if (watched == this && event->type() == QEvent::Show && !m_pannelloImpostato) {
        ImpostaPanelSQ();
        // the operator's day starts from the selection when its tab is the one in front
        QTimer::singleShot(0, this, [this] {
            if (RibbonMainForm->activeTab() == RibbonTabStatoQuadri && !m_panelVisibile)
                ApriStatoQuadri();
        });
    }
    if (CompleterDichiarante && watched == CompleterDichiarante->popup() && event->type() == QEvent::MouseButtonPress
        && ClicFuoriCompletamento(static_cast<QMouseEvent*>(event)))
        return true;
    // the completer sizes its list every time it shows or fills it; the geometry set here
    // replaces that one, whose event is then stale
    if (CompleterDichiarante && watched == CompleterDichiarante->popup() && !m_dimensionandoCompletamento
        && (event->type() == QEvent::Show || event->type() == QEvent::Resize || event->type() == QEvent::Move)
        && DimensionaCompletamento())
        return event->type() != QEvent::Show;
    // Enter while the completion list is open reaches the list, which would hand it to
    // the box past this filter: the box's Enter is run here, with the row chosen
    if (CompleterDichiarante && watched == CompleterDichiarante->popup() && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // only a row the operator moved to: the completer keeps the first row whose code
        // starts with the text current, unselected, which is not always the code typed
        QAbstractItemView* elenco = CompleterDichiarante->popup();
        const QModelIndex scelta =
            elenco->selectionModel() && elenco->selectionModel()->hasSelection() ? elenco->currentIndex() : QModelIndex();
        // Both Enter keys are taken, plain or from the keypad. With Ctrl, Alt or Shift they are
        // left to the list.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            && (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier)) {
            Guarded(QStringLiteral("EditDichiarante"), [&] { InvioDichiarante(scelta); });
            return true;
        }
        // the list would put its row into the box and move on, opening nothing
        if (const int verso = TastoTab(k); verso != 0 && m_panelVisibile && !FSkipEventEditDich) {
            Guarded(QStringLiteral("EditDichiarante"), [&] { TabDichiarante(scelta, verso > 0); });
            return true;
        }
    }
    if (watched == EditDichiarante) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // During a validation FSkipEventEditDich is raised, and Tab then moves the focus in
            // the ordinary way instead of starting a second one.
            if (const int verso = TastoTab(k); verso != 0 && m_panelVisibile && !FSkipEventEditDich) {
                Guarded(QStringLiteral("EditDichiarante"), [&] { TabDichiarante(QModelIndex(), verso > 0); });
                return true;
            }
            if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
                switch (k->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    Guarded(QStringLiteral("EditDichiarante"), [this] { InvioDichiarante(QModelIndex()); });
                    return true;
                case Qt::Key_F8:
                    Guarded(QStringLiteral("ApriDichiarante"), [this] { ApriDichiarante(); });
                    return true;
                case Qt::Key_F7:
                    Guarded(QStringLiteral("ApriElencoAnagrafica"), [this] { ApriElencoAnagrafica(); });
                    return true;
                // Up moves to the group box above, when there is one; otherwise the key goes on to
                // the box itself.
                case Qt::Key_Up:
                    if (PrgConf.SelGruppo.Visibile) {
                        EditGruppo->setFocus();
                        return true;
                    }
                    break;
                default: break;
                }
            }
        } else if (event->type() == QEvent::FocusOut) {
            auto* f = static_cast<QFocusEvent*>(event);
            // a list, a message or a popup taking the focus is not leaving the box; Tab
            // was dealt with at its key
            if (m_panelVisibile && !FSkipEventEditDich && f->reason() != Qt::PopupFocusReason
                && f->reason() != Qt::ActiveWindowFocusReason && f->reason() != Qt::OtherFocusReason
                && f->reason() != Qt::TabFocusReason && f->reason() != Qt::BacktabFocusReason) {
                // The decision waits for the event loop because at this moment the focus is still
                // on its way. One turn later focusWidget names the control that really received
                // it.
                QTimer::singleShot(0, this, [this] {
                    Guarded(QStringLiteral("EditDichiarante"), [this] {
                        QWidget* fuoco = QApplication::focusWidget();
                        // the panel's own buttons choose or make the declarant themselves: the
                        // box left for them is not validated, or its question would stack
                        // over the button's own window
                        if (fuoco
                            && (fuoco == ButtonNuovoDichiarante || fuoco == ButtonCreaCodiceFiscale
                                || fuoco == ButtonDichiarantiRecenti || fuoco == ButtonSelezionaDichiarante
                                || fuoco == ButtonSelezionaGruppo))
                            return;
                        // With no control holding the focus the check is silent. A code that
                        // cannot be opened gives way to the declarant that is open, or to an empty
                        // box.
                        if (!fuoco) {
                            if (!ConvalidaDichiarante(true, true))
                                RimettiDichiaranteAperto();
                        } else if (fuoco != EditDichiarante && !ConvalidaDichiarante(false, true)) {
                            // back to the box to mend the code, or the box shows what is open
                            if (fuoco == TreeListQuadri || fuoco == CheckBoxVerificata || fuoco == MemoDich)
                                EditDichiarante->setFocus();
                            else if (focusWidget() != EditDichiarante)
                                RimettiDichiaranteAperto();
                        }
                    });
                });
            }
        }
    } else if (watched == EditGruppo && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The box is read-only, so these keys are its whole handling: Enter and Down confirm,
        // Delete empties, F8 opens the list.
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            Guarded(QStringLiteral("EditGruppo"), [this] { ConvalidaGruppo(true); });
            return true;
        case Qt::Key_Delete:
            // The tooltip carries the group's name, which ConvalidaDichiarante copies into
            // CurrGruppo, so code and name are cleared together.
            EditGruppo->clear();
            EditGruppo->setToolTip(QString());
            return true;
        case Qt::Key_F8:
            Guarded(QStringLiteral("ApriElencoGruppi"), [this] { ApriElencoGruppi(); });
            return true;
        default: break;
        }
    } else if (watched == MemoDich) {
        // Entering the notes reads them again from the archive, so a text changed there since the
        // declarant was opened is the one edited. Leaving them writes back only what was changed.
        if (event->type() == QEvent::FocusIn)
            Guarded(QStringLiteral("CaricaNote"), [this] { CaricaNote(); });
        else if (event->type() == QEvent::FocusOut)
            Guarded(QStringLiteral("SalvaNote"), [this] { SalvaNote(); });
    } else if (watched == TreeListQuadri && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        QTreeWidgetItem* nodo = TreeListQuadri->currentItem();
        // On a closed group Enter expands it. On an open group it does nothing, since
        // ApriMaskFormByNode refuses rows without a parent, yet the key is used up all the same.
        if (nodo && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            if (!nodo->parent() && !nodo->isExpanded())
                nodo->setExpanded(true);
            else
                Guarded(QStringLiteral("TreeListQuadri"), [&] { ApriMaskFormByNode(nodo); });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The completion list open under the box takes every click of the window for itself, to
// close: the operator's first click on a button, a caption or the tree would do nothing.
// A click outside it closes it and reaches what it fell on, with the focus a click gives.
bool TMainForm::ClicFuoriCompletamento(QMouseEvent* Clic)
{
    QWidget* elenco = CompleterDichiarante->popup();
    const QPointF globale = Clic->globalPosition();
    // A press inside the list returns false and follows its normal path, so choosing a row works
    // as usual.
    if (elenco->rect().contains(elenco->mapFromGlobal(globale.toPoint())))
        return false;
    // The list goes away before the search, or widgetAt could find the list itself instead of what
    // lies beneath.
    elenco->hide();
    QWidget* sotto = QApplication::widgetAt(globale.toPoint());
    QWindow* finestra = sotto ? sotto->window()->windowHandle() : nullptr;
    // In these cases the press has done its work by closing the list: nothing of this program lies
    // beneath, or a modal window is open and what lies beneath belongs to another one.
    if (!finestra || sotto->window() == elenco || (QApplication::activeModalWidget()
                                                    && QApplication::activeModalWidget() != sotto->window()))
        return true;
    // Climbs from the control under the pointer to the first enabled one that accepts focus by
    // click, and stops at its window. Clicking a plain caption may thus give the focus to a
    // container, or to nothing.
    for (QWidget* w = sotto; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
    // through the window, as the press itself came: the release that follows reaches the
    // same control
    const QPointF locale = finestra->mapFromGlobal(globale.toPoint());
    QMouseEvent premuto(QEvent::MouseButtonPress, locale, locale, globale, Clic->button(), Clic->buttons(),
                        Clic->modifiers());
    QCoreApplication::sendEvent(finestra, &premuto);
    return true;
}

// The completer makes its list as high as its rows alone and as wide as the box: the
// header above the rows took the room of the first ones (one match showed only the header
// and a scroll bar) and the columns ran past the right edge. Here the list takes the header,
// its rows up to the limit and its columns, within the screen: below the box, or above it
// when there is more room there. True when the list was moved or resized.
bool TMainForm::DimensionaCompletamento()
{
    auto* vista = qobject_cast<QTreeView*>(CompleterDichiarante->popup());
    const QAbstractItemModel* modello = vista ? vista->model() : nullptr;
    // Counts the rows to show, at most kRigheCompletamento. With no view or no rows the answer is
    // false and the event goes on untouched.
    const int righe = modello ? std::min(modello->rowCount(), kRigheCompletamento) : 0;
    if (righe == 0 || modello->columnCount() == 0)
        return false;
    // The height is the distance between two measured rows, which stays the same when the list is
    // scrolled. Three rows of 20 pixels in a one-pixel frame give 2 + 59 - 0 + 1 = 62, and a
    // header of 24 makes 86.
    const QRect primaRiga = vista->visualRect(modello->index(0, 0));
    const QRect ultimaRiga = vista->visualRect(modello->index(righe - 1, 0));
    const int cornice = 2 * vista->frameWidth();
    int altezza = cornice + ultimaRiga.bottom() - primaRiga.top() + 1;
    if (!vista->isHeaderHidden())
        altezza += vista->header()->sizeHint().height();
    int larghezza = cornice + vista->header()->length();
    // Rows beyond the limit bring a vertical scroll bar, and its width is added so that it does
    // not cover the last column.
    if (modello->rowCount() > righe)
        larghezza += vista->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vista->verticalScrollBar());
    larghezza = std::max(larghezza, EditDichiarante->width());
    const QRect schermo = EditDichiarante->screen()->availableGeometry();
    // A list wider than the screen is cut to it and then needs a horizontal scroll bar, whose
    // height is added so that it does not hide the last row.
    if (larghezza > schermo.width()) {
        larghezza = schermo.width();
        altezza += vista->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vista->horizontalScrollBar());
    }
    const QPoint sopra = EditDichiarante->mapToGlobal(QPoint(0, 0));
    const int sotto = sopra.y() + EditDichiarante->height();
    // QRect::right is the last pixel inside, hence the + 1. The width has already been limited to
    // the screen, so the upper bound cannot fall below the lower one, which clamp requires.
    const int x = std::clamp(sopra.x(), schermo.left(), schermo.right() + 1 - larghezza);
    int y = sotto;
    const int spazioSotto = schermo.bottom() + 1 - sotto;
    const int spazioSopra = sopra.y() - schermo.top();
    // No room on either side means the box itself is off the screen, and the list is left where
    // the completer put it.
    if (spazioSotto <= 0 && spazioSopra <= 0)
        return false;
    // Goes above only when the list does not fit below and there is more room above. On a screen
    // 1080 high, a box at 900 and 30 high leaves 150 below and 900 above: a list of 400 goes
    // above, starting at 500.
    if (altezza > spazioSotto && spazioSopra > spazioSotto) {
        altezza = std::min(altezza, spazioSopra);
        y = sopra.y() - altezza;
    } else {
        altezza = std::min(altezza, spazioSotto);
    }
    const QRect voluta(x, y, larghezza, altezza);
    // Unchanged geometry answers false, which lets the filter pass the event on.
    if (vista->geometry() == voluta)
        return false;
    // setGeometry sends move and resize events to the filter while it runs. The flag keeps them
    // from coming back in here.
    m_dimensionandoCompletamento = true;
    vista->setGeometry(voluta);
    m_dimensionandoCompletamento = false;
    return true;
}

// Decides which code the box holds before validation: the row moved to, the only matching row, or
// the text as typed. The list is closed in every case.
void TMainForm::PrendiRigaCompletamento(const QModelIndex& Scelta)
{
    QAbstractItemView* elenco = CompleterDichiarante->popup();
    // Read before the list is hidden, because the choice below depends on whether the operator
    // could see it.
    const bool aperto = elenco->isVisible();
    const int colonna = CompleterDichiarante->completionColumn();
    // The row may have been chosen through any column, so the code is taken from the same row in
    // the completion column. The next case takes a single row on its own, but with the list closed
    // a complete valid code is never replaced by it.
    if (aperto && Scelta.isValid()) {
        // the row the operator moved to
        EditDichiarante->setText(Scelta.sibling(Scelta.row(), colonna).data().toString());
    } else if ((aperto || !codiceValido(EditDichiarante->text())) && m_modelloLookup->rowCount() == 1
               && !EditDichiarante->text().trimmed().isEmpty()) {
        // one matching row of the list gives its code
        EditDichiarante->setText(m_modelloLookup->item(0, colonna)->text());
    }
    elenco->hide();
}

// Enter, from the box or from the list. The focus goes to the tree only when a declarant is really
// open; otherwise it stays where the validation left it.
void TMainForm::InvioDichiarante(const QModelIndex& Scelta)
{
    PrendiRigaCompletamento(Scelta);
    if (ConvalidaDichiarante(false, true) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        TreeListQuadri->setFocus();
}

// Tab leaves the box as Enter confirms it: a code left behind unopened read as the
// declarant while the heading, the name and the tree told another one, and the next
// command opened it unasked.
void TMainForm::TabDichiarante(const QModelIndex& Scelta, bool Avanti)
{
    // an emptied box asks for nothing: it only gives the open declarant back
    if (EditDichiarante->text().trimmed().isEmpty())
        CompleterDichiarante->popup()->hide();
    else {
        PrendiRigaCompletamento(Scelta);
        ConvalidaDichiarante(false, true);
    }
    // Whatever the validation answered, the box ends on the declarant that is open. After a
    // success the two are already equal and nothing changes.
    RimettiDichiaranteAperto();
    // a question or a section opened on the way may have put the focus elsewhere. The
    // window's own focus: right after a message box closes the window may not be active
    // again yet
    if (focusWidget() == EditDichiarante)
        focusNextPrevChild(Avanti);
}

// Used when a list is left without a choice or a code is not made. A box that still has the focus
// keeps its text, since the operator may be in the middle of typing.
void TMainForm::DichiaranteNonScelto()
{
    // with no declarant open the code typed stays, still to be opened
    if (focusWidget() != EditDichiarante && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        RimettiDichiaranteAperto();
}

// With no declarant open the box and the name are emptied. When the box already shows the open one
// nothing is set, so the cursor does not move.
void TMainForm::RimettiDichiaranteAperto()
{
    const QString aperto = PrgConf.CurrDich.CodFiscEsteso;
    if (EditDichiarante->text().trimmed().compare(aperto, Qt::CaseInsensitive) == 0)
        return;
    EditDichiarante->setText(aperto);
    LabelDichiarante->setText(aperto.isEmpty() ? QString() : ConvCodFiscToDenom(GetCodFiscReale(aperto)));
}

// ---------------------------------------------------------------- lookup

void TMainForm::AggiornaLookupAnagraficaDichiarante()
{
    // A read-only box or lists switched off need no lookup; the one read before, if any, stays in
    // use.
    if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi)
        return;
    const QString frd = nomeTabella(PrgConf.SelDich.IdRes);
    const QString au = nomeTabella(ID_RES_ANAGRAFICA_UNICA);
    if (frd.isEmpty() || au.isEmpty())
        return;
    if (FQLookupDich)
        ChiudiDataSet(FQLookupDich);
    const QString routine = QStringLiteral("AggiornaLookupAnagraficaDichiarante");
    const QStringList campi = colonneValide(PrgConf.SelDich.View.ListaNomeCampi, routine);
    // The name is built even where the registry has no first name or no row at all.
    QString testo = QStringLiteral("select trim(coalesce(cast(au.cogn_rag_s as text), '') || ' ' || "
                                   "coalesce(cast(au.nome as text), '')) as denominazione");
    for (const QString& c : campi)
        testo += QStringLiteral(", frd.") + c;
    // The left join keeps declarants that have no registry row: they are listed with an empty name
    // and can still be found by code.
    testo += QStringLiteral(" from ") + NomeTabellaSQL(frd) + QStringLiteral(" frd left join ") + NomeTabellaSQL(au)
             + QStringLiteral(" au on ");
    QVariantList parametri;
    const QString link = PrgConf.SelGruppo.NomeCampoLinkFRD.trimmed();
    const QString gruppo = EditGruppo->text().trimmed();
    // With a group chosen, rows of that group and rows without a group are listed. The real key is
    // cut at the underscore: 12345678901_2 has it at position 12 and gives the first 11
    // characters, while a code of 16 has it at position 17. The link column is written as text, so
    // it must be a valid name.
    if (PrgConf.SelGruppo.Visibile && !gruppo.isEmpty() && IsNomeSQL(link)) {
        // extended keys find the registry row of their real code
        testo += QStringLiteral("au.key1 = case when substr(frd.key1, 17, 1) = '_' then substr(frd.key1, 1, 16) "
                                "when substr(frd.key1, 12, 1) = '_' then substr(frd.key1, 1, 11) else frd.key1 end "
                                "where (frd.%1 = ? or frd.%1 is null or frd.%1 = '')")
                     .arg(link);
        parametri << gruppo;
    } else {
        testo += QStringLiteral("frd.key1 = au.key1");
    }
    // A comma means that more than one column is configured; the first valid one then sets the
    // order. A single column leaves the order to the engine.
    if (PrgConf.SelDich.View.ListaNomeCampi.contains(QLatin1Char(',')) && !campi.isEmpty())
        testo += QStringLiteral(" order by frd.") + campi.first();
    const TIstruzioneSQL sql(testo, parametri);
    // A query that returns nothing is turned into an exception, so it ends in the same log entry
    // as any other failure, with the statement beside it.
    try {
        FQLookupDich = EseguiQuery(sql, false, QString(), false);
        if (!FQLookupDich)
            throw std::runtime_error("lookup");
        // The filter holds the address of m_filtroLookup, not a copy: FiltraLookupDichiarante
        // changes the text and applies the filter again without installing a new one.
        const QString* filtro = &m_filtroLookup;
        TUniQuery* q = FQLookupDich;
        FQLookupDich->OnFilterRecord = [filtro, q](TDataSet&) {
            // the operator's text is matched literally: "_" and "%" are no wildcards
            if (filtro->isEmpty())
                return true;
            TField* d = q->FindField(QStringLiteral("denominazione"));
            TField* k = q->FindField(QStringLiteral("key1"));
            return (d && d->AsString().contains(*filtro, Qt::CaseInsensitive))
                   || (k && k->AsString().contains(*filtro, Qt::CaseInsensitive));
        };
        FQLookupDich->SetFilterOptions(foCaseInsensitive);
        // Starts unfiltered, so the completion list and the searches by name or code see all the
        // rows.
        FQLookupDich->SetFiltered(false);
        AggiornaCompletamento();
        // a name only beside the declarant that is open
        const QString nelBox = EditDichiarante->text().trimmed();
        const bool aperto =
            !nelBox.isEmpty() && nelBox.compare(PrgConf.CurrDich.CodFiscEsteso, Qt::CaseInsensitive) == 0;
        LabelDichiarante->setText(aperto ? ConvCodFiscToDenom(GetCodFiscReale(nelBox)) : QString());
    } catch (...) {
        LogEccezioneParametri(routine + QLatin1Char(';'), {QStringLiteral("SQL: ") + sql.Descrizione()});
    }
}

void TMainForm::FiltraLookupDichiarante(const QString& Testo)
{
    // Without a lookup there is nothing to match, and the typed text is left to
    // ConvalidaDichiarante.
    if (!FQLookupDich)
        return;
    m_filtroLookup = Testo.trimmed();
    // The filter is on only while the matching rows are copied into the completion model. It goes
    // off again at once because ConvCodFiscToDenom and ConvDenomToCodFisc walk the same data set
    // and need every row.
    FQLookupDich->SetFiltered(true);
    FQLookupDich->ApplicaFiltro();
    AggiornaCompletamento();
    FQLookupDich->SetFiltered(false);
    // The list opens only for text being typed in the box: not when the box has lost the focus,
    // when nothing matches or when the text is blank.
    if (EditDichiarante->hasFocus() && m_modelloLookup->rowCount() > 0 && !m_filtroLookup.isEmpty())
        CompleterDichiarante->complete();
}

// The completion list: the visible lookup rows, one column per query column.
void TMainForm::AggiornaCompletamento()
{
    // Drops the columns and headers as well as the rows, since the columns may differ after the
    // settings or the group have changed. Without a lookup the list stays empty.
    m_modelloLookup->clear();
    if (!FQLookupDich)
        return;
    QStringList titoli;
    int colonnaChiave = 0;
    // The first two titles are fixed. Other columns take their description from the section's
    // definitions, and their own name where there is none.
    for (int c = 0; c < FQLookupDich->FieldCount(); ++c) {
        const QString n = FQLookupDich->Fields(c).FieldName();
        if (n.compare(QStringLiteral("denominazione"), Qt::CaseInsensitive) == 0)
            titoli << QStringLiteral("Cognome / Denominazione");
        else if (n.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0) {
            titoli << QStringLiteral("Codice");
            colonnaChiave = c;
        } else {
            const QString descr = EsisteResInfo(PrgConf.SelDich.IdRes)
                                      ? ReadStringRes(PrgConf.SelDich.IdRes, n, QStringLiteral("Descrizione"), n)
                                      : n;
            titoli << DidascaliaColonna(descr);
        }
    }
    m_modelloLookup->setHorizontalHeaderLabels(titoli);
    // The loop leaves the data set at its end, which is why every other reader starts again from
    // First. The items made here belong to the model.
    for (FQLookupDich->First(); !FQLookupDich->Eof(); FQLookupDich->Next()) {
        QList<QStandardItem*> riga;
        for (int c = 0; c < FQLookupDich->FieldCount(); ++c)
            riga << new QStandardItem(FQLookupDich->Fields(c).AsString());
        m_modelloLookup->appendRow(riga);
    }
    // The column that reaches the box when a row is taken: always the code, wherever the settings
    // place key1 among the columns.
    CompleterDichiarante->setCompletionColumn(colonnaChiave);
    auto* vista = qobject_cast<QTreeView*>(CompleterDichiarante->popup());
    if (vista && m_modelloLookup->columnCount() > 0) {
        // The statement puts the name first, so column 0 gets the most room.
        // DimensionaCompletamento adds these widths up: name, code and one more column make 600
        // pixels.
        vista->setColumnWidth(0, 300);
        for (int c = 1; c < m_modelloLookup->columnCount(); ++c)
            vista->setColumnWidth(c, c == colonnaChiave ? 200 : 100);
    }
}

// Gives the name of a valid code as the lookup has it, and an empty text when it has no such row,
// so a declarant missing from the lookup simply shows no name.
QString TMainForm::ConvCodFiscToDenom(const QString& CodFisc)
{
    if (CodFisc.isEmpty())
        return {};
    if (codiceValido(CodFisc)) {
        if (!FQLookupDich)
            return {};
        FQLookupDich->SetFiltered(false);
        for (FQLookupDich->First(); !FQLookupDich->Eof(); FQLookupDich->Next())
            if (FQLookupDich->FieldByName(QStringLiteral("key1")).AsString().compare(CodFisc, Qt::CaseInsensitive) == 0)
                return FQLookupDich->FieldByName(QStringLiteral("denominazione")).AsString();
        return {};
    }
    // A text that is no valid code is returned unchanged only if a row has it both as name and as
    // key; in all other cases the answer is empty.
    return ConvDenomToCodFisc(CodFisc).compare(CodFisc, Qt::CaseInsensitive) == 0 ? CodFisc : QString();
}

// Accepts either kind of input: a valid code comes back as it is, a name is compared whole and
// without regard to case. Where two rows share a name, the first in the lookup's order gives its
// code.
QString TMainForm::ConvDenomToCodFisc(const QString& Denom)
{
    if (Denom.isEmpty())
        return {};
    if (codiceValido(Denom))
        return Denom;
    if (!FQLookupDich)
        return {};
    // A filter left on would hide rows and make an existing name look unknown.
    FQLookupDich->SetFiltered(false);
    const QString cercato = Denom.trimmed();
    for (FQLookupDich->First(); !FQLookupDich->Eof(); FQLookupDich->Next())
        if (FQLookupDich->FieldByName(QStringLiteral("denominazione")).AsString().trimmed().compare(
                cercato, Qt::CaseInsensitive)
            == 0)
            return FQLookupDich->FieldByName(QStringLiteral("key1")).AsString();
    return {};
}

// ---------------------------------------------------------------- validation

bool TMainForm::ConvalidaDichiarante(bool Silenzioso, bool ChiediConferma)
{
    // Messages and forms opened below run their own event loops and move the focus, which could
    // start this again. A nested call is refused at once, and since it returns before the guard is
    // made it does not reset the flags of the outer one.
    if (FConvalidaDichiaranteInCorso)
        return false;
    FSkipEventEditDich = true;
    FConvalidaDichiaranteInCorso = true;
    QWidget* attivo = QApplication::focusWidget();
    // Its destructor runs on every way out, exceptions included, so the many returns below need
    // not lower the flags themselves. One forgotten flag would block every later validation.
    struct Uscita {
        TMainForm* f;
        QWidget* attivo;
        ~Uscita()
        {
            f->FSkipEventEditDich = false;
            f->FConvalidaDichiaranteInCorso = false;
            // a name only beside the declarant that is open: one refused on the way (its
            // lock held elsewhere, a question answered No) is only typed
            const QString nelBox = f->EditDichiarante->text().trimmed();
            if (nelBox.isEmpty() || nelBox.compare(PrgConf.CurrDich.CodFiscEsteso, Qt::CaseInsensitive) != 0)
                f->LabelDichiarante->clear();
            if (!QApplication::focusWidget() && attivo)
                attivo->setFocus();
        }
    } uscita{this, attivo};

    TPrgConfCurrDich& cd = PrgConf.CurrDich;
    const bool gruppi = PrgConf.SelGruppo.Visibile;
    const QString captionGruppo = LabelGruppo->text();
    const QString caption = PrgConf.SelDich.LabelCaption.isEmpty() ? LabelCaptionDichiarante->text()
                                                                     : PrgConf.SelDich.LabelCaption;

    // 2
    if (gruppi && EditGruppo->text().trimmed().isEmpty()) {
        ViewMessaggio({QLatin1Char('"') + captionGruppo + QStringLiteral("\" non selezionato")}, QString(),
                      MSG_KIND_INFORMAZIONE);
        // Without a group no declarant can stay open either, so the current one is closed with its
        // lock before the focus goes to the group.
        ChiudiDichiarante();
        EditGruppo->setFocus();
        return false;
    }
    // 3
    LabelDichiarante->clear();
    // Kept apart from the code, because a name that is not found leaves the code empty while the
    // message still depends on what was typed.
    const QString digitato = EditDichiarante->text().trimmed();
    QString codice = digitato;
    if (!codiceValido(codice))
        codice = ConvDenomToCodFisc(codice);
    // 4
    if (codice.isEmpty()) {
        // A silent call with nothing usable in the box changes nothing and leaves the open
        // declarant open. Only the call that speaks also closes it.
        if (!Silenzioso) {
            if (digitato.isEmpty())
                ViewMessaggio({caption + QStringLiteral(" non selezionato")}, QString(), MSG_KIND_ERRORE);
            else if (sembraCodice(digitato)) // the check says what is wrong with it
                ControllaCodiceFiscale(GetCodFiscReale(digitato).toUpper(), QString(), QString(), false);
            else
                ViewMessaggio({caption + QStringLiteral(" non selezionato")}, QString(), MSG_KIND_ERRORE);
            ChiudiDichiarante();
        }
        return false;
    }
    // 5
    codice = codice.toUpper();
    // The box now shows the code in capitals, even where a name was typed: later comparisons with
    // CurrDich read it from there.
    EditDichiarante->setText(codice);
    LabelDichiarante->setText(ConvCodFiscToDenom(codice));
    // The full code finds the row among the declarants; the real one finds the registry row and
    // names the lock. Two extended codes of the same person therefore share one lock.
    const QString reale = GetCodFiscReale(codice);
    // 6
    if (!codice.contains(QLatin1Char('#'))) {
        // Told by length alone: 16 characters for a person, 11 for a company. Asking for persons
        // refuses a code of 11, and asking for companies refuses one of 16.
        const TFiltroCF filtro = PrgConf.SelDich.FiltroCF;
        if ((filtro == tlPersonaFisica && reale.size() != 16) || (filtro == tlSocieta && reale.size() != 11)) {
            if (!Silenzioso)
                ViewMessaggio({QStringLiteral("Tipo dichiarante incompatibile")}, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
    }
    // 7
    if (codice.compare(cd.CodFiscEsteso, Qt::CaseInsensitive) == 0)
        return true;
    // 8
    ChiudiDichiarante();
    // The product can refuse by answering -1. The previous declarant has already been closed, so
    // after a refusal none is open.
    if (InviaEvento(MSG_BEFORE_CONVALIDA_DICHIARANTE, 0, 0) == -1)
        return false;
    // ChiudiDichiarante has just emptied this code, so the release applies only if a handler of
    // the event has filled it in again.
    if (!cd.CodFiscReale.isEmpty())
        EndLock(cd.CodFiscReale, ltShareKey);
    // 9
    if (PrgConf.CheckCFInStatoQuadri && !ControllaCodiceFiscale(reale))
        return false;
    // 10
    if (!EsisteDichiaranteInTabella(reale, ID_RES_ANAGRAFICA_UNICA)) {
        // The registry row comes before the declarant's own. Without it the operator is offered
        // the card, and a No ends here with nothing written.
        const QStringList righe{
            caption + QLatin1Char(' ') + codice + QStringLiteral(" non trovato in \"Anagrafica Unica\""), QString(),
            QStringLiteral("Per procedere è necessario compilare i dati della scheda \"Anagrafica unica\"."),
            QString(), QStringLiteral("Continuare con la compilazione?")};
        if (ViewQueryMessaggioRighe(righe, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI) != MR_YES)
            return false;
        // Opened without validation, since this one is still running and a nested call would fail.
        // The table is asked again afterwards because the card can be closed without saving.
        ApriMaskForm(-1, ID_RES_ANAGRAFICA_UNICA_SOGGETTO, reale, false, false);
        if (!EsisteDichiaranteInTabella(reale, ID_RES_ANAGRAFICA_UNICA))
            return false;
    }
    // 11
    const QString frd = nomeTabella(PrgConf.SelDich.IdRes);
    QString linkGruppo, cognome, nome;
    // Reads the group link, surname and name in one query and tells whether the row exists. It
    // serves twice, before and after a new declarant is made, and both times fills the same three
    // variables.
    auto leggiRiga = [&]() {
        QStringList campi;
        const QString link = gruppi ? PrgConf.SelGruppo.NomeCampoLinkFRD.trimmed() : QString();
        for (const QString& c : {link, cd.NomeCampoCognome, cd.NomeCampoNome})
            if (!c.isEmpty())
                campi << c;
        // With no field configured the key itself is read, just to learn whether the row is there.
        if (campi.isEmpty())
            campi << QStringLiteral("key1");
        QVariantList valori(campi.size());
        if (!GetValoreCampi(frd, QStringLiteral("key1"), codice, campi, valori, false))
            return false;
        // The index follows the order in which the fields were added and advances only for those
        // configured: without a link the surname is at 0 and the name at 1.
        int i = 0;
        if (!link.isEmpty())
            linkGruppo = valori.value(i++).toString().trimmed();
        if (!cd.NomeCampoCognome.isEmpty())
            cognome = valori.value(i++).toString();
        if (!cd.NomeCampoNome.isEmpty())
            nome = valori.value(i++).toString();
        return true;
    };
    // With no declarants' table nothing can be found, and the path for a new declarant is taken.
    const bool trovato = !frd.isEmpty() && leggiRiga();
    // 12
    if (!trovato) {
        // a declarant deleted earlier leaves its sections' rows: the new one finds them
        QStringList rimaste;
        if (const QList<TRigheQuadro> righe = RigheQuadriDelCodice(codice); !righe.isEmpty())
            rimaste = QStringList{QStringLiteral("Per il codice ") + codice
                                  + QStringLiteral(" l'archivio conserva righe di quadri (di un dichiarante eliminato):")}
                + DescriviRigheQuadri(righe)
                + QStringList{QStringLiteral("Il nuovo dichiarante le ritroverà nei suoi quadri. Per eliminarle prima usare"),
                              QStringLiteral("\"Elimina codice fiscale\" (Archivi > Manutenzione > Archivi > Manutenzione "
                                             "tabelle)."),
                              QString()};
        if (ChiediConferma
            && ViewQueryMessaggioRighe(rimaste + QStringList{QStringLiteral("Dichiarante non trovato, lo vuoi creare?")},
                                       QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
                   != MR_YES)
            return false;
        // Without a question to put them in, the leftover rows are told in a message of their own;
        // the last line is left off, being only the blank that separated them from the question.
        if (!ChiediConferma && !rimaste.isEmpty())
            ViewMessaggio(rimaste.mid(0, rimaste.size() - 1), QString(), MSG_KIND_ATTENZIONE);
        // The lock is taken before the creation, so two workstations cannot make the same
        // declarant at once.
        if (!StartLock(reale, ltShareKey, kInfoLock, true))
            return false;
        // Set before the form opens, because the first section is written for the current
        // declarant.
        cd.CodFiscReale = reale;
        cd.CodFiscEsteso = codice;
        cd.Cognome.clear();
        cd.Nome.clear();
        PrgConf.CurrGruppo.Gruppo = EditGruppo->text();
        PrgConf.CurrGruppo.Cognome = EditGruppo->toolTip();
        AggiornaHeader();
        // The last argument sends ApriMaskForm to the new-declarant event, and validation is off
        // because this one is still running.
        ApriMaskForm(0, PrgConf.SelDich.IdRes, QString(), false, true);
        // The creation's lock ends here; from this point the new declarant goes through the same
        // checks as an existing one and is locked again before it becomes current.
        EndLock(reale, ltShareKey);
        AggiornaLookupAnagraficaDichiarante();
        // the row the new declarant's first section wrote is what becomes current
        if (frd.isEmpty() || !leggiRiga()) {
            // No row was written, so the creation was given up: declarant and group are emptied
            // again and the heading follows.
            cd.CodFiscReale.clear();
            cd.CodFiscEsteso.clear();
            cd.Cognome.clear();
            cd.Nome.clear();
            cd.CodFiscConiuge.clear();
            PrgConf.CurrGruppo = TPrgConfCurrGruppo();
            AggiornaHeader();
            return false;
        }
        EditDichiarante->setText(codice);
        LabelDichiarante->setText(ConvCodFiscToDenom(codice));
    }
    // 13
    if (gruppi && !linkGruppo.isEmpty() && linkGruppo.compare(EditGruppo->text().trimmed(), Qt::CaseInsensitive) != 0) {
        // Reached only when the row names another group. A row with an empty link belongs to no
        // group and is accepted under any of them.
        ViewMessaggio({QStringLiteral("Anagrafica non appartente a: ") + PrgConf.SelGruppo.LabelCaption
                       + QStringLiteral(" selezionato")},
                      QString(), MSG_KIND_ERRORE);
        EditDichiarante->clear();
        return false;
    }
    // 14
    if (!StartLock(reale, ltShareKey, kInfoLock, true))
        return false;
    // 15
    cd.CodFiscReale = reale;
    // Everything is filled only after the lock is held, so CurrDich never names an existing
    // declarant that another workstation keeps from us.
    cd.CodFiscEsteso = codice;
    cd.Cognome = cognome;
    cd.Nome = nome;
    PrgConf.CurrGruppo.Gruppo = EditGruppo->text();
    // The group's name has no field in the panel: ApriElencoGruppi leaves it in the box's tooltip
    // and it is picked up here.
    PrgConf.CurrGruppo.Cognome = EditGruppo->toolTip();
    AggiornaHeader();
    AddDichiarantiRecenti(codice, cognome, nome);
    // 16
    if (InviaEvento(MSG_AFTER_CONVALIDA_DICHIARANTE, 0, 0) == -1)
        return false;
    // The product's refresh goes before the reading of mark and states, so that what its handlers
    // change is already there when the tree is coloured.
    InviaEvento(MSG_REFRESH_SQ, 0, 0);
    LeggiDichiarazioneVerificata();
    AggiornaInfoSQ();
    // CaricaNote leaves the memo alone when there is no notes table, so it is emptied beforehand
    // and cannot show another declarant's text.
    MemoDich->clear();
    CaricaNote();
    ImpostaQuadriDaRicalcolare(codice, {});
    return true;
}

// Confirms the group and goes on with the declarant in the box. CurrGruppo is not set here:
// ConvalidaDichiarante sets it, once a declarant of the group is accepted. True therefore means
// that the group was already current or that a declarant is open.
bool TMainForm::ConvalidaGruppo(bool Silenzioso)
{
    const QString gruppo = EditGruppo->text().trimmed();
    if (gruppo.isEmpty()) {
        if (Silenzioso)
            return false;
        ViewMessaggio({QLatin1Char('"') + LabelGruppo->text() + QStringLiteral("\" non selezionato")}, QString(),
                      MSG_KIND_INFORMAZIONE);
        ChiudiDichiarante();
        EditGruppo->setFocus();
        return false;
    }
    if (gruppo.compare(PrgConf.CurrGruppo.Gruppo, Qt::CaseInsensitive) == 0)
        return true;
    // The second event is sent only if the first was not refused. Either refusal keeps the focus
    // in the group box.
    if (InviaEvento(MSG_BEFORE_CONVALIDA_GRUPPO, 0, 0) == -1 || InviaEvento(MSG_AFTER_CONVALIDA_GRUPPO, 0, 0) == -1) {
        EditGruppo->setFocus();
        return false;
    }
    // The group is accepted but there is no declarant to open yet, so the operator is taken to the
    // box and the answer is false.
    if (EditDichiarante->text().trimmed().isEmpty()) {
        EditDichiarante->setFocus();
        return false;
    }
    return ConvalidaDichiarante(false, true);
}

// Run when the rows may have changed under the panel, as after a restore: if the code shown no
// longer has a row among the declarants, box, name and heading are emptied.
void TMainForm::VerificaDichiaranteMostrato()
{
    // the code the panel shows: the current declarant's, or the one kept in the box
    // while another tab is in front
    QString codice = PrgConf.CurrDich.CodFiscEsteso;
    if (codice.isEmpty())
        codice = EditDichiarante->text().trimmed().toUpper();
    const QString frd = nomeTabella(PrgConf.SelDich.IdRes);
    // A name or half a code in the box is not looked for: it never stood for a row, so it cannot
    // have gone missing.
    if (codice.isEmpty() || frd.isEmpty() || !IsDBAssegnato() || !EsisteTabella(frd, false) || !codiceValido(codice))
        return;
    // only a definite answer clears the selection (a failing query leaves it)
    TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select count(*) from ") + NomeTabellaSQL(frd)
                                                  + QStringLiteral(" where key1 = ?"),
                                              {codice}),
                               false, QString(), false);
    if (!q)
        return;
    // An empty result counts as present. Only a count of 0 that was really read clears the
    // selection.
    const bool presente = q->RecordCount() == 0 || q->Fields(0).AsInteger() > 0;
    ChiudiDataSet(q);
    if (presente)
        return;
    // deleted or renamed by the command: no longer selected, and its code typed again
    // is a new declarant's
    AggiornaLookupAnagraficaDichiarante();
    if (!PrgConf.CurrDich.CodFiscEsteso.isEmpty()) {
        ChiudiDichiarante();
        AggiornaHeader();
    }
    EditDichiarante->clear();
    LabelDichiarante->clear();
    // The remembered last code goes too, if it is the same one, so that the settings do not keep
    // naming a declarant that is gone.
    auto& imp = PrgConf.Impostazioni.ApplicazioneUtente;
    if (imp.UltimoCF.compare(codice, Qt::CaseInsensitive) == 0)
        imp.UltimoCF.clear();
    if (m_panelVisibile)
        EditDichiarante->setFocus();
}

// The order matters: the tree is rebuilt with empty images, names and lookup are read, the
// declarant is checked against the restored rows, and only then are its states painted.
void TMainForm::DatiRipristinati()
{
    // Before the first show nothing has been read, so there is nothing to bring up to date;
    // ImpostaPanelSQ will read the restored rows itself.
    if (!m_pannelloImpostato)
        return;
    // the declarants, their names and the sections as the restored rows have them: the
    // lookup behind the box is read at the first show only
    CaricaAlberoQuadri();
    AggiornaDichiarantiRecenti();
    AggiornaLookupAnagraficaDichiarante();
    VerificaDichiaranteMostrato();
    // VerificaDichiaranteMostrato may have closed the declarant a moment ago; the rest concerns
    // only one that is still open.
    if (PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        return;
    AggiornaHeader();
    LeggiDichiarazioneVerificata();
    AggiornaInfoSQ();
    // The memo is filled again without SalvaNote, so a text typed before the restore is not
    // written over the restored one.
    MemoDich->clear();
    CaricaNote();
}

// The two calls form a pair: true closes the declarant and keeps its code, false opens it again.
// In between no shared lock of this declarant is held by the panel.
void TMainForm::LiberaDichiarante(bool Libera)
{
    if (Libera) {
        // only the declarant the panel shows: one a section or a registry card opened
        // over the panel is working on keeps its locks, and the full lock says so
        if (PrgConf.CurrDich.CodFiscEsteso.isEmpty() || !m_panelVisibile)
            return;
        const QString codice = PrgConf.CurrDich.CodFiscEsteso;
        ChiudiDichiarante();
        if (!PrgConf.CurrDich.CodFiscEsteso.isEmpty())
            return;
        LabelDichiarante->clear();
        m_dichiaranteLiberato = codice;
        return;
    }
    if (m_dichiaranteLiberato.isEmpty())
        return;
    // The code is handed to RiapriDichiarante, which runs now or, when the panel is away, from
    // ApriStatoQuadri. Clearing the released code makes a second call with false do nothing.
    m_dichiaranteDaRiaprire = m_dichiaranteLiberato;
    m_dichiaranteLiberato.clear();
    // off the panel it is opened again when the panel is shown
    if (m_panelVisibile)
        RiapriDichiarante();
}

// Receives the identifiers of the locks that were lost, in the lock list's own form, so the
// current code is brought to that form before the comparison. Losses that concern other codes are
// ignored.
void TMainForm::DichiarantePerso(const QStringList& Identificativi)
{
    const QString reale = PrgConf.CurrDich.CodFiscReale;
    if (reale.isEmpty() || !Identificativi.contains(NormalizzaIdentificativoLock(ltShareKey, reale)))
        return;
    // With the panel hidden a form may be working on this declarant, so the loss is only noted and
    // MostraPanelSQ calls this again.
    if (!m_panelVisibile) {
        m_dichiarantePerso = reale;
        return;
    }
    // the notes typed here are not written over what the other workstation keeps
    MemoDich->document()->setModified(false);
    ChiudiDichiarante();
    // the code stays in the box, only typed: no name beside it
    LabelDichiarante->clear();
}

// Tells whether work on the current declarant may go on. With no declarant, or with locks not in
// use, there is nothing to lose and the answer is true.
bool TMainForm::DichiaranteTenuto()
{
    const QString reale = PrgConf.CurrDich.CodFiscReale;
    if (reale.isEmpty() || !Locks || !Locks->Active())
        return true;
    // a list out of reach is told once; the command's writes are then refused their table locks
    Locks->ConfermaLockPropri(3000);
    QStringList righe;
    if (ControllaLockPropri({reale}, ltShareKey, &righe))
        return true;
    // The loss is handled as if the lock list had reported it, before the message is shown: by the
    // time the operator reads it the declarant has been closed, or noted for the panel's next
    // show.
    DichiarantePerso({NormalizzaIdentificativoLock(ltShareKey, reale)});
    ViewMessaggio(righe, QString(), MSG_KIND_ATTENZIONE);
    return false;
}

void TMainForm::ChiudiDichiarante()
{
    // The notes go first, while CodFiscReale still says whose they are. After the code is cleared
    // SalvaNote would write nothing.
    SalvaNote();
    MemoDich->clear();
    TPrgConfCurrDich& cd = PrgConf.CurrDich;
    // let go even when the release could not be written: it is written at the lock
    // list's next use, and the declarant is no longer this program's
    if (!cd.CodFiscReale.isEmpty())
        EndLock(cd.CodFiscReale, ltShareKey);
    // The names of the surname and name fields are settings and stay, as does the text in the box:
    // each caller decides whether the code remains there as merely typed.
    cd.CodFiscReale.clear();
    cd.CodFiscEsteso.clear();
    cd.Cognome.clear();
    cd.Nome.clear();
    cd.CodFiscConiuge.clear();
    MostraVerificaSenzaDichiarante();
    // Comes after the clearing, because it reads the code: finding none, it paints every section
    // empty and the heading and status panes are blanked with it.
    AggiornaInfoSQ();
    LabelHeader->clear();
}

// ---------------------------------------------------------------- heading and status bar

void TMainForm::AggiornaHeader()
{
    // The names are read from the registry by real code, not from the ones kept in CurrDich, so a
    // name just changed on the card appears at the next call.
    const TPrgConfCurrDich& cd = PrgConf.CurrDich;
    const QString au = nomeTabella(ID_RES_ANAGRAFICA_UNICA);
    QString cognome, nome;
    if (!au.isEmpty() && !cd.CodFiscReale.isEmpty()) {
        QVariantList v(2);
        if (GetValoreCampi(au, QStringLiteral("key1"), cd.CodFiscReale, {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")},
                           v, false)) {
            cognome = v.value(0).toString().trimmed();
            nome = v.value(1).toString().trimmed();
        }
    }
    QString gruppo;
    // With groups in use the heading begins with the group's code and name, divided from the
    // declarant by an asterisk.
    if (PrgConf.SelGruppo.Visibile && !au.isEmpty()) {
        const QString nomeGruppo =
            SQLGetValoreCampo(au, QStringLiteral("key1"), PrgConf.CurrGruppo.Gruppo, QStringLiteral("cogn_rag_s"), QString(),
                              false, varString)
                .toString();
        gruppo = QLatin1Char('[') + PrgConf.CurrGruppo.Gruppo + QStringLiteral("] ") + nomeGruppo
                 + QStringLiteral("  *  ");
    }
    // The length decides the form: 16 characters are a person, with surname and name, and 11 a
    // company, with its denomination only. Any other length, or no registry table, blanks both
    // panes and the heading.
    const int n = au.isEmpty() ? 0 : int(cd.CodFiscReale.size());
    if (n == 16) {
        ImpostaPannello(0, {QStringLiteral("Codice fiscale: ") + cd.CodFiscEsteso, 0, true, -1});
        ImpostaPannello(1, {cognome + QLatin1Char(' ') + nome, 0, true, -1});
        LabelHeader->setText(gruppo + QLatin1Char('[') + cd.CodFiscEsteso + QStringLiteral("] ") + cognome
                             + QLatin1Char(' ') + nome);
    } else if (n == 11) {
        ImpostaPannello(0, {QStringLiteral("Partita I.V.A.: ") + cd.CodFiscEsteso, 0, true, -1});
        ImpostaPannello(1, {cognome, 0, true, -1});
        LabelHeader->setText(gruppo + QLatin1Char('[') + cd.CodFiscEsteso + QStringLiteral("] ") + cognome);
    } else {
        ImpostaPannello(0, {QString(), 0, true, -1});
        ImpostaPannello(1, {QString(), 0, true, -1});
        LabelHeader->clear();
    }
}

// ---------------------------------------------------------------- verified mark

// No declarant open: the box's own caption, which tells nothing of the code in the box
// ("Non verificata" beside a verified declarant's code would be false).
void TMainForm::MostraVerificaSenzaDichiarante()
{
    const QSignalBlocker blocco(CheckBoxVerificata);
    CheckBoxVerificata->setChecked(false);
    CheckBoxVerificata->setText(kCaptionVerificata);
    LabelVerificataDa->clear();
}

// Shows what is stored, whatever the box displayed before; CheckBoxVerificataClick ends here on
// most of its paths so that a refused click is undone. If the reading fails the box is left as it
// is.
void TMainForm::LeggiDichiarazioneVerificata()
{
    if (!PrgConf.GestioneVerificata || PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        return;
    bool verificata = false;
    QString data, utente;
    if (!GetDichiarazioneVerificata(PrgConf.CurrDich.CodFiscEsteso, verificata, data, utente))
        return;
    const QSignalBlocker blocco(CheckBoxVerificata);
    CheckBoxVerificata->setChecked(verificata);
    CheckBoxVerificata->setText(verificata ? QStringLiteral("Verificata il: ") + data : QStringLiteral("Non verificata"));
    LabelVerificataDa->setText(verificata ? QStringLiteral("da: ") + utente : QString());
    // The product is told the stored state, 1 or 0, at each reading, including the one made when a
    // declarant is opened.
    InviaEvento(MSG_DICHIARAZIONE_VERIFICATA, verificata ? 1 : 0, 0);
}

void TMainForm::CheckBoxVerificataClick()
{
    // the click asks for the state opposite to the one shown
    const bool voluta = CheckBoxVerificata->isChecked();
    // The wish was read before this call on purpose: opening a declarant ends in
    // LeggiDichiarazioneVerificata, which sets the box to the stored state.
    ConvalidaDichiarante(false, true);
    const QString codice = PrgConf.CurrDich.CodFiscEsteso;
    if (codice.isEmpty()) {
        const QSignalBlocker blocco(CheckBoxVerificata);
        CheckBoxVerificata->setChecked(false);
        return;
    }
    // what is stored decides, not what the box showed: a state already stored (by
    // another workstation, or before the declarant was opened) keeps its date and user
    bool memorizzata = false;
    QString data, utente;
    // When the wish and the stored state agree nothing is written; the box is only brought back in
    // line with date and user.
    if (!GetDichiarazioneVerificata(codice, memorizzata, data, utente) || memorizzata == voluta) {
        LeggiDichiarazioneVerificata();
        return;
    }
    if (voluta) {
        // Only setting the mark has conditions. Sections to recalculate forbid it outright, while
        // sections to review leave the decision to the operator. Removing the mark passes straight
        // on.
        if (EsistonoQuadriDaRicalcolare(codice)) {
            ViewMessaggio({QStringLiteral("Impossibile eseguire l'operazione richiesta:"),
                           QStringLiteral("In quanto esistono quadri da ricalcolare")},
                          QString(), MSG_KIND_INFORMAZIONE);
            LeggiDichiarazioneVerificata();
            return;
        }
        if (!CheckQuadriDaRivedere()) {
            LeggiDichiarazioneVerificata();
            return;
        }
    }
    SetDichiarazioneVerificata(codice, voluta, true);
    // Read back rather than assumed, so the box shows the date, the user and the state that were
    // really stored.
    LeggiDichiarazioneVerificata();
}

// True lets the mark be set. An unreadable state or an exception answers false, so in doubt the
// declaration is not marked.
bool TMainForm::CheckQuadriDaRivedere()
{
    try {
        const QString stato = ReadStatusSQ(PrgConf.CurrDich.CodFiscEsteso);
        if (stato.isEmpty())
            return false;
        QStringList daRivedere;
        for (int g = 0; g < TreeListQuadri->topLevelItemCount(); ++g) {
            QTreeWidgetItem* gruppo = TreeListQuadri->topLevelItem(g);
            for (int c = 0; c < gruppo->childCount(); ++c) {
                QTreeWidgetItem* nodo = gruppo->child(c);
                const int id = nodo->data(0, Qt::UserRole).toInt() >> 16;
                // The string is not padded here, so its length is tested as well. With "CVR", id 3
                // is at index 2 and is listed, while id 4 is beyond the end and is passed over.
                if (id > 0 && id <= stato.size() && stato.at(id - 1) == QLatin1Char('R'))
                    daRivedere << nodo->text(0);
            }
        }
        // Nothing to review needs no question.
        if (daRivedere.isEmpty())
            return true;
        QStringList righe{QStringLiteral("Attenzione: sono presenti quadri con stato di compilazione \"Da rivedere\""),
                          QString()};
        righe << daRivedere << QStringLiteral("Continuare con l'operazione");
        return ViewQueryMessaggioRighe(righe, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI) == MR_YES;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CheckQuadriDaRivedere"),
                              {QStringLiteral("Codice fiscale: ") + PrgConf.CurrDich.CodFiscEsteso});
        return false;
    }
}

// ---------------------------------------------------------------- notes

bool TMainForm::LeggiNote(const QString& CodFiscReale, QString& Testo)
{
    // Distinguishes two cases for the caller: true with an empty text means that there are no
    // notes, false that they could not be read.
    Testo.clear();
    const QString tab = nomeTabella(kIdResAppunti);
    if (tab.isEmpty() || CodFiscReale.isEmpty())
        return false;
    TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select descriz from ") + NomeTabellaSQL(tab)
                                                  + QStringLiteral(" where key1 = ?"),
                                              {CodFiscReale}),
                               false, QString(), true);
    if (!q)
        return false;
    if (!q->IsEmpty())
        Testo = q->Fields(0).AsString();
    ChiudiDataSet(q);
    return true;
}

// Fills the memo and marks it as unmodified, so that SalvaNote recognises what the operator types
// from then on. With no declarant or no table the memo is not touched.
void TMainForm::CaricaNote()
{
    const QString tab = PrgConf.CurrDich.CodFiscReale.isEmpty() ? QString() : nomeTabella(kIdResAppunti);
    if (tab.isEmpty())
        return;
    const QString testo = SQLGetValoreCampo(tab, QStringLiteral("key1"), PrgConf.CurrDich.CodFiscReale,
                                            QStringLiteral("descriz"), QString(), false, varString)
                              .toString();
    MemoDich->setPlainText(testo);
    MemoDich->document()->setModified(false);
}

// Updates the row of the real code or inserts it. Being tied to the real code, the notes are the
// same for all the extended codes of one person.
bool TMainForm::ScriviNote(const QString& CodFiscReale, const QString& Testo)
{
    const QString tab = nomeTabella(kIdResAppunti);
    return !tab.isEmpty() && !CodFiscReale.isEmpty()
           && SetValoreCampo(tab, {QStringLiteral("key1")}, {CodFiscReale}, {QStringLiteral("descriz")}, {Testo},
                             MODO_AGGIORNA_O_INSERISCI, true);
}

void TMainForm::SalvaNote()
{
    // only what the operator changed: an untouched memo writes no row
    if (PrgConf.CurrDich.CodFiscReale.isEmpty() || !MemoDich->document()->isModified())
        return;
    // The modified mark is lowered only after a successful write. A failed one leaves it raised,
    // and the text is still known to be unsaved.
    if (ScriviNote(PrgConf.CurrDich.CodFiscReale, MemoDich->toPlainText().trimmed()))
        MemoDich->document()->setModified(false);
}

// ---------------------------------------------------------------- lists

void TMainForm::ApriDichiarante()
{
    if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi)
        return;
    // F8 in the box leaves a code being typed there; the button or the command left the box
    const bool dalBox = focusWidget() == EditDichiarante;
    // The focus goes to the box before the list opens, so the remark above about where it was had
    // to be taken first.
    EditDichiarante->setFocus();
    const QString frd = nomeTabella(PrgConf.SelDich.IdRes);
    if (frd.isEmpty())
        return;
    // Without a valid column there is no list to build; colonneValide has already logged the names
    // it refused.
    const QStringList campi = colonneValide(PrgConf.SelDich.View.ListaNomeCampi, QStringLiteral("ApriDichiarante"));
    if (campi.isEmpty())
        return;
    // Ties a filter bit of the settings to the column to read and to the alias under which the
    // list shows it as a mark.
    struct Stato {
        TFiltroVista bit;
        const char* colonna;
        const char* alias;
    };
    static const Stato stati[] = {{fvStatoSQ, "statosq", "R__"}, {fvRelazSQ, "relazsq", "C__"},
                                  {fvKey20, "key20", "V__"},     {fvKey98, "key98", "S__"},
                                  {fvKey97, "key97", "G__"},     {fvKey99, "key99", "E__"}};
    QString testo = QStringLiteral("select ") + campi.join(QStringLiteral(", "));
    QStringList alias;
    // Only the columns asked for by the settings are added. Their aliases are collected in the
    // same order, because they are both translated below and appended to the list's columns.
    for (const Stato& s : stati)
        if (PrgConf.SelDich.View.hasFiltro(s.bit)) {
            // quoted, so that every engine keeps the alias's capitals
            testo += QStringLiteral(", ") + QLatin1String(s.colonna) + QStringLiteral(" as \"")
                     + QLatin1String(s.alias) + QLatin1Char('"');
            alias << QLatin1String(s.alias);
        }
    testo += QStringLiteral(" from ") + NomeTabellaSQL(frd);
    QVariantList parametri;
    const QString link = PrgConf.SelGruppo.NomeCampoLinkFRD.trimmed();
    const QString gruppo = EditGruppo->text().trimmed();
    // Same condition as in the lookup behind the box: rows of the chosen group and rows that
    // belong to none.
    if (PrgConf.SelGruppo.Visibile && !gruppo.isEmpty() && IsNomeSQL(link)) {
        testo += QStringLiteral(" where (%1 = ? or %1 is null or %1 = '')").arg(link);
        parametri << gruppo;
    }
    if (PrgConf.SelDich.View.ListaNomeCampi.contains(QLatin1Char(',')))
        testo += QStringLiteral(" order by ") + campi.first();
    const TIstruzioneSQL sql(testo, parametri);
    const QString caption = LabelCaptionDichiarante->text();
    bool scelto = false;
    QString codice;
    try {
        TUniQuery* q = EseguiQuery(sql, false, QString(), true);
        if (!q)
            return;
        // The rows are copied into memory because their mark columns are about to be rewritten:
        // the archive is not touched and the query can be closed at once.
        TVirtualTable vt;
        vt.Assign(*q, true);
        ChiudiDataSet(q);
        vt.Open();
        for (vt.First(); !vt.Eof(); vt.Next()) {
            vt.Edit();
            for (const QString& a : alias) {
                TField& f = vt.FieldByName(a);
                const QString v = f.AsString();
                QString x;
                // The raw contents become an X or a blank. State and relation strings give X if an
                // R appears anywhere: "CVR" does, "CVC" does not. For V__ the value itself must be
                // X, and for the remaining ones any text that is not blank is enough.
                if (a == QLatin1String("R__") || a == QLatin1String("C__"))
                    x = v.contains(QLatin1Char('R')) ? QStringLiteral("X") : QString();
                else if (a == QLatin1String("V__"))
                    x = v.trimmed().compare(QStringLiteral("X"), Qt::CaseInsensitive) == 0 ? QStringLiteral("X") : QString();
                else
                    x = v.trimmed().isEmpty() ? QString() : QStringLiteral("X");
                f.SetAsString(x);
            }
            vt.Post();
        }
        vt.SetFilterOptions(foCaseInsensitive);
        vt.First();
        QStringList nomi = campi;
        nomi << alias;
        scelto = ViewDBGridForm(&vt, nomi, QString(), caption, false, QString(),
                                QStringLiteral("Nessun ") + minuscolo(caption) + QStringLiteral(" trovato"),
                                PrgConf.SelDich.IdRes, EditDichiarante->text().trimmed(), QStringLiteral("key1"),
                                caption);
        // The list leaves the table on the chosen row. The code can be read only if key1 is among
        // the configured columns; otherwise it stays empty and counts as no choice.
        if (scelto && vt.FindField(QStringLiteral("key1")))
            codice = vt.FieldByName(QStringLiteral("key1")).AsString();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ApriDichiarante"), {QStringLiteral("SQL: ") + sql.Descrizione()});
        return;
    }
    if (!scelto || codice.isEmpty()) {
        // the box back on the declarant open, empty with none: a code typed before the
        // list and left there read as the declarant while the panel showed another one
        if (!dalBox)
            RimettiDichiaranteAperto();
        return;
    }
    // From here a chosen code follows the same road as a typed one. If it is refused the focus
    // returns to the box.
    EditDichiarante->setText(codice);
    if (ConvalidaDichiarante(false, true) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        TreeListQuadri->setFocus();
    else
        EditDichiarante->setFocus();
}

// Chooses from the registry, not from the declarants: the person picked may not be a declarant
// yet, and ConvalidaDichiarante then makes one.
void TMainForm::ApriElencoAnagrafica()
{
    if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi)
        return;
    const QString au = nomeTabella(ID_RES_ANAGRAFICA_UNICA);
    if (au.isEmpty())
        return;
    QString testo = QStringLiteral("select * from ") + NomeTabellaSQL(au);
    // A person has both fields filled and a company only the first. coalesce makes a null count as
    // blank, so rows that never had a first name are found among the companies. With tlNone the
    // whole registry is listed.
    switch (PrgConf.SelDich.FiltroCF) {
    case tlPersonaFisica:
        testo += QStringLiteral(" where coalesce(cogn_rag_s, '') <> '' and coalesce(nome, '') <> ''");
        break;
    case tlSocieta: testo += QStringLiteral(" where coalesce(cogn_rag_s, '') <> '' and coalesce(nome, '') = ''"); break;
    case tlAll: testo += QStringLiteral(" where coalesce(cogn_rag_s, '') <> ''"); break;
    case tlNone: break;
    }
    testo += QStringLiteral(" order by cogn_rag_s");
    QVariant valore;
    if (GetNumeroRecord(au) == 0) {
        // nothing to pick: the operator is led to the new subject's card instead
        const QString caption = LabelCaptionDichiarante->text();
        const QStringList righe{
            QStringLiteral("Nessuna anagrafica presente."), QString(),
            QStringLiteral("Un nuovo dichiarante si crea compilando la sua scheda anagrafica:"),
            QStringLiteral("codice fiscale o partita IVA, cognome e nome o denominazione."),
            QStringLiteral("In alternativa digitare il codice fiscale o la partita IVA nella casella \"") + caption
                + QStringLiteral("\" e premere Invio."),
            QString(), QStringLiteral("Compilare ora la scheda anagrafica?")};
        if (ViewQueryMessaggioRighe(righe, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI) != MR_YES) {
            EditDichiarante->setFocus();
            return;
        }
        const QString nuovo = NuovaAnagraficaUnica();
        // An empty answer means that the card was closed without a new subject, which is treated
        // like a list left without a choice.
        if (nuovo.isEmpty()) {
            DichiaranteNonScelto();
            return;
        }
        AggiornaLookupAnagraficaDichiarante();
        EditDichiarante->setText(nuovo);
        // The second argument is false: the operator has just made this subject for the purpose,
        // so the question about creating the declarant is not put.
        if (ConvalidaDichiarante(false, false) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
            TreeListQuadri->setFocus();
        return;
    }
    // The key of the chosen row comes back in valore. The text now in the box is passed along with
    // key1.
    const bool scelto = ViewDBGridFormBySQL(
        TIstruzioneSQL(testo), {QStringLiteral("key1"), QStringLiteral("part_iva"), QStringLiteral("cogn_rag_s"), QStringLiteral("nome")},
        QString(), QStringLiteral("Anagrafica centrale"), false, QString(), QStringLiteral("Nessuna anagrafica trovata"),
        valore, QStringLiteral("key1"), ID_RES_ANAGRAFICA_UNICA, EditDichiarante->text().trimmed(), QStringLiteral("key1"),
        QStringLiteral("Anagrafica centrale"),
        {QStringLiteral("Codice fiscale"), QStringLiteral("P.iva"), QStringLiteral("Cognome/denominazione"),
         QStringLiteral("Nome")});
    if (!scelto || valore.toString().isEmpty()) {
        DichiaranteNonScelto();
        return;
    }
    AggiornaLookupAnagraficaDichiarante();
    EditDichiarante->setText(valore.toString());
    // As above, no question before creating. If the validation stopped for want of a group and
    // moved the focus to the group box, it is left there.
    if (ConvalidaDichiarante(false, false) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        TreeListQuadri->setFocus();
    else if (!(PrgConf.SelGruppo.Visibile && EditGruppo->hasFocus()))
        EditDichiarante->setFocus();
}

// Changing group closes the declarant, puts the new group in its box and tries the code still in
// the declarant box under it.
void TMainForm::ApriElencoGruppi()
{
    if (PrgConf.SelDich.DisabilitaListaCampi)
        return;
    const QString tab = nomeTabella(PrgConf.SelGruppo.IdRes);
    const QStringList campi = colonneValide(PrgConf.SelGruppo.View.ListaNomeCampi, QStringLiteral("ApriElencoGruppi"));
    if (tab.isEmpty() || campi.isEmpty())
        return;
    QString testo = QStringLiteral("select ") + campi.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                    + NomeTabellaSQL(tab);
    if (PrgConf.SelGruppo.View.ListaNomeCampi.contains(QLatin1Char(',')))
        testo += QStringLiteral(" order by ") + campi.first();
    const QString caption = PrgConf.SelGruppo.LabelCaption;
    const QString vuoto = QStringLiteral("Nessun \"") + caption + QStringLiteral("\" trovato.\r\n")
                          + QStringLiteral("Compilare la scheda \"Dati Sostituto\"\r\n")
                          + QStringLiteral("sotto il menu Home->Dati Sostituto");
    QVariant valore;
    if (!ViewDBGridFormBySQL(TIstruzioneSQL(testo), campi, QString(), caption, false, QString(), vuoto, valore,
                             QStringLiteral("key1"), PrgConf.SelGruppo.IdRes, EditGruppo->text().trimmed(),
                             QStringLiteral("key1"), caption))
        return;
    const QString gruppo = valore.toString();
    // The group already current changes nothing, so the open declarant stays open.
    if (gruppo.isEmpty() || gruppo.compare(PrgConf.CurrGruppo.Gruppo, Qt::CaseInsensitive) == 0)
        return;
    EditGruppo->setText(gruppo);
    const QString au = nomeTabella(ID_RES_ANAGRAFICA_UNICA);
    // The tooltip is where the group's name is kept until ConvalidaDichiarante copies it into
    // CurrGruppo; without a registry table it is left empty.
    EditGruppo->setToolTip(au.isEmpty() ? QString()
                                        : SQLGetValoreCampo(au, QStringLiteral("key1"), gruppo, QStringLiteral("cogn_rag_s"),
                                                            QString(), false, varString)
                                              .toString());
    // The open declarant belongs to the previous group, so notes and lock are settled before the
    // new one is confirmed.
    ChiudiDichiarante();
    PrgConf.CurrDich.CodFiscReale.clear();
    PrgConf.CurrDich.CodFiscEsteso.clear();
    PrgConf.CurrDich.Cognome.clear();
    PrgConf.CurrDich.Nome.clear();
    PrgConf.CurrDich.CodFiscConiuge.clear();
    // If the declarant box still holds a code it is validated under the new group, and
    // ConvalidaDichiarante refuses it when its row names another.
    ConvalidaGruppo(true);
}

void TMainForm::ApriDichiarantiRecenti()
{
    // The two settings that close the lists are tested here as well, since the enabled state of
    // the button is set only once, at the first show.
    if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi)
        return;
    AggiornaDichiarantiRecenti();
    // most recent first, and kept in that order
    struct Riga {
        QString key1, cognome, nome;
        QDateTime accesso;
    };
    // The memory table is copied out, sorted and written again, because the list shows its rows in
    // the order in which they are stored.
    std::vector<Riga> righe;
    for (VirtualTableDich->First(); !VirtualTableDich->Eof(); VirtualTableDich->Next())
        righe.push_back({VirtualTableDich->FieldByName(QStringLiteral("key1")).AsString(),
                         VirtualTableDich->FieldByName(QStringLiteral("cognome")).AsString(),
                         VirtualTableDich->FieldByName(QStringLiteral("nome")).AsString(),
                         VirtualTableDich->FieldByName(QStringLiteral("lastaccess")).AsDateTime()});
    // A stable sort: rows with the same moment of access keep the order they had.
    std::stable_sort(righe.begin(), righe.end(), [](const Riga& a, const Riga& b) { return a.accesso > b.accesso; });
    VirtualTableDich->EmptyTable();
    VirtualTableDich->Open();
    for (const Riga& r : righe) {
        VirtualTableDich->Append();
        VirtualTableDich->FieldByName(QStringLiteral("key1")).SetAsString(r.key1);
        VirtualTableDich->FieldByName(QStringLiteral("cognome")).SetAsString(r.cognome);
        VirtualTableDich->FieldByName(QStringLiteral("nome")).SetAsString(r.nome);
        VirtualTableDich->FieldByName(QStringLiteral("lastaccess")).SetAsDateTime(r.accesso);
        VirtualTableDich->Post();
    }
    VirtualTableDich->First();
    const QString caption = LabelCaptionDichiarante->text();
    if (!ViewDBGridForm(VirtualTableDich,
                        {QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"), QStringLiteral("lastaccess")},
                        QString(), caption, false, QString(),
                        QStringLiteral("Nessun ") + minuscolo(caption) + QStringLiteral(" trovato"), 0,
                        EditDichiarante->text().trimmed(), QStringLiteral("key1"), caption,
                        {QString(), QString(), QString(), QStringLiteral("Ultimo accesso")})) {
        DichiaranteNonScelto();
        return;
    }
    // After the choice the table stands on the chosen row.
    EditDichiarante->setText(VirtualTableDich->FieldByName(QStringLiteral("key1")).AsString());
    EditDichiarante->setFocus();
    // The validation can open questions and forms, so it starts from the event loop after this
    // method, and the list with it, has ended.
    QTimer::singleShot(0, this, [this] {
        Guarded(QStringLiteral("DichiarantiRecenti"), [this] {
            if (ConvalidaDichiarante(false, true) && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
                TreeListQuadri->setFocus();
        });
    });
}

// Builds a code from the personal data, then opens it like a typed one. Leaving the form or
// getting no code is treated as no choice.
void TMainForm::ApriCreaCodiceFiscale()
{
    if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi)
        return;
    TInfoCodiceFiscale info;
    if (!CreaCodFiscForm(info) || info.CodiceFiscale.isEmpty()) {
        DichiaranteNonScelto();
        return;
    }
    // the registry card of the new subject starts from the data the code was built on
    ProponiDatiAnagrafica(info);
    // The proposal had to be in place by now: the validation below may open the registry card, and
    // that is when it is used.
    EditDichiarante->setText(info.CodiceFiscale);
    AggiornaLookupAnagraficaDichiarante();
    const bool convalidato = ConvalidaDichiarante(false, true);
    // Replaced with empty data once the validation is over, or the next new subject's card would
    // start from this person.
    ProponiDatiAnagrafica(TInfoCodiceFiscale());
    if (convalidato && !PrgConf.CurrDich.CodFiscEsteso.isEmpty())
        TreeListQuadri->setFocus();
    else
        DichiaranteNonScelto();
}

// ---------------------------------------------------------------- recent declarants

void TMainForm::InitDichiarantiRecenti()
{
    // Rebuilds the recent list from the settings. Entries whose declarant is no longer in the
    // table are left out, and DoneDichiarantiRecenti will not write them again.
    try {
        VirtualTableDich->EmptyTable();
        VirtualTableDich->Open();
        const QString frd = nomeTabella(PrgConf.SelDich.IdRes);
        if (frd.isEmpty())
            return;
        // All the existing keys are read with one query and kept in capitals, so each stored entry
        // is checked without a query of its own and without regard to case.
        QSet<QString> esistenti;
        TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select key1 from ") + NomeTabellaSQL(frd)), false,
                                   QString(), false);
        if (!q)
            return;
        for (q->First(); !q->Eof(); q->Next())
            esistenti.insert(q->Fields(0).AsString().toUpper());
        ChiudiDataSet(q);
        for (const QString& voce : PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti) {
            // An entry is key, surname, name and last access divided by asterisks: "K1*A*B*"
            // followed by the moment. value gives an empty text for a missing part, so a short
            // entry does no harm.
            const QStringList p = voce.split(QLatin1Char('*'));
            const QString key1 = p.value(0);
            if (key1.isEmpty() || !esistenti.contains(key1.toUpper()))
                continue;
            VirtualTableDich->Append();
            VirtualTableDich->FieldByName(QStringLiteral("key1")).SetAsString(key1);
            VirtualTableDich->FieldByName(QStringLiteral("cognome")).SetAsString(p.value(1));
            VirtualTableDich->FieldByName(QStringLiteral("nome")).SetAsString(p.value(2));
            // Everything after the third asterisk belongs to the moment and is joined again before
            // it is read. An unreadable one gives an invalid moment, but the entry stays.
            VirtualTableDich->FieldByName(QStringLiteral("lastaccess"))
                .SetAsDateTime(dataOraDaTesto(p.mid(3).join(QLatin1Char('*'))));
            VirtualTableDich->Post();
        }
        // The names stored in the settings may be old, so the registry's replace them straight
        // away.
        AggiornaDichiarantiRecenti();
    } catch (...) {
        LogEccezione(QStringLiteral("InitDichiarantiRecenti"));
    }
}

void TMainForm::AggiornaDichiarantiRecenti()
{
    try {
        const QString au = nomeTabella(ID_RES_ANAGRAFICA_UNICA);
        // An empty list must stop here: it would give a statement with nothing between the
        // brackets after "in".
        if (au.isEmpty() || VirtualTableDich->IsEmpty())
            return;
        QStringList segnaposto;
        QVariantList chiavi;
        // One placeholder for each row, so three rows give "?,?,?". The keys are reduced to their
        // real codes because the registry knows only those.
        for (VirtualTableDich->First(); !VirtualTableDich->Eof(); VirtualTableDich->Next()) {
            segnaposto << QStringLiteral("?");
            chiavi << GetCodFiscReale(VirtualTableDich->FieldByName(QStringLiteral("key1")).AsString());
        }
        TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select key1, cogn_rag_s, nome from ") + NomeTabellaSQL(au)
                                                      + QStringLiteral(" where key1 in (") + segnaposto.join(QLatin1Char(','))
                                                      + QLatin1Char(')'),
                                                  chiavi),
                                   false, QString(), false);
        if (!q)
            return;
        // Kept by code in capitals, the same form used for the search below, so differences of
        // case between the two tables do not matter.
        QHash<QString, QPair<QString, QString>> nomi;
        for (q->First(); !q->Eof(); q->Next())
            nomi.insert(q->Fields(0).AsString().toUpper(), {q->Fields(1).AsString(), q->Fields(2).AsString()});
        ChiudiDataSet(q);
        for (VirtualTableDich->First(); !VirtualTableDich->Eof(); VirtualTableDich->Next()) {
            const QString k = GetCodFiscReale(VirtualTableDich->FieldByName(QStringLiteral("key1")).AsString()).toUpper();
            // A row without a registry entry keeps the names it had. The moment of access is never
            // changed here.
            if (!nomi.contains(k))
                continue;
            VirtualTableDich->Edit();
            VirtualTableDich->FieldByName(QStringLiteral("cognome")).SetAsString(nomi[k].first);
            VirtualTableDich->FieldByName(QStringLiteral("nome")).SetAsString(nomi[k].second);
            VirtualTableDich->Post();
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaDichiarantiRecenti"));
    }
}

// Called by ConvalidaDichiarante for each declarant it opens. The change stays in memory until
// DoneDichiarantiRecenti, and a failure is only logged, so it cannot stop the opening.
void TMainForm::AddDichiarantiRecenti(const QString& CodFisc, const QString& Cognome, const QString& Nome)
{
    try {
        // A declarant already listed is updated and not added again, whatever the case of its
        // code. The new moment is what brings it to the top the next time the list is shown.
        if (VirtualTableDich->Locate(QStringLiteral("key1"), CodFisc, loCaseInsensitive))
            VirtualTableDich->Edit();
        else {
            VirtualTableDich->Append();
            VirtualTableDich->FieldByName(QStringLiteral("key1")).SetAsString(CodFisc);
        }
        VirtualTableDich->FieldByName(QStringLiteral("cognome")).SetAsString(Cognome);
        VirtualTableDich->FieldByName(QStringLiteral("nome")).SetAsString(Nome);
        VirtualTableDich->FieldByName(QStringLiteral("lastaccess")).SetAsDateTime(QDateTime::currentDateTime());
        VirtualTableDich->Post();
    } catch (...) {
        LogEccezione(QStringLiteral("AddDichiarantiRecenti"));
    }
}

// Writes the list into the settings in the form InitDichiarantiRecenti reads. It replaces the
// stored entries completely.
void TMainForm::DoneDichiarantiRecenti()
{
    try {
        // The list is written only if it was opened and there is somewhere to put it. Without
        // these tests a program closed before its first show, or with no archive, would fail here
        // or save an empty list over the old one.
        if (!VirtualTableDich || !VirtualTableDich->Active() || !IsDBAssegnato()
            || !EsisteTabella(QString::fromLatin1(TABELLA_IMPOSTAZIONI), false))
            return;
        QStringList voci;
        for (VirtualTableDich->First(); !VirtualTableDich->Eof(); VirtualTableDich->Next())
            voci << VirtualTableDich->FieldByName(QStringLiteral("key1")).AsString() + QLatin1Char('*')
                        + VirtualTableDich->FieldByName(QStringLiteral("cognome")).AsString() + QLatin1Char('*')
                        + VirtualTableDich->FieldByName(QStringLiteral("nome")).AsString() + QLatin1Char('*')
                        + testoDataOra(VirtualTableDich->FieldByName(QStringLiteral("lastaccess")).AsDateTime());
        PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = voci;
        // Saves the settings as a whole, so the last code and the last group noted by
        // NascondiPanelSQ are among what is handed over.
        SalvaImpostazioni();
    } catch (...) {
        LogEccezione(QStringLiteral("DoneDichiarantiRecenti"));
    }
}
