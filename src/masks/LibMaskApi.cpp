/*
 * Lets code work on the open mask form through plain functions, with fields addressed by their
 * IdMask. They act on the global CurrMaskForm, and without an open form they do nothing or return
 * a default. Field access goes through GetMaskObj; the value getters and setters also report the
 * field to the form, which traces what was read and written. ID_MASK_SELEZIONE names no field:
 * where it is handled, it stands for the selection box or the form itself. The rest covers focus,
 * sections, the information list, labels, command buttons and the registry link.
 */
#include "masks/LibMaskApi.h"

#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibBldMaskForm.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Reads CurrMaskForm without a test, so it may be called only when a form is open; GetMaskObj has
// checked that by then.
void erroreIdMask(int IdMask)
{
    ViewMessaggio({QStringLiteral("Errore interno"), QStringLiteral("GetMaskObj"),
                   QStringLiteral("Identificativo campo non trovato nella res"),
                   QStringLiteral("IdMask: ") + IntToStr(IdMask),
                   QStringLiteral("IdRes: ") + IntToStr(CurrMaskForm->CurrIdRes),
                   QStringLiteral("NomeTabella: ") + CurrMaskForm->CurrNomeTabella},
                  QString(), MSG_KIND_INFORMAZIONE);
}

// A field the section's calculation reads or writes, for the form to know what each
// written value comes from.
TMaskObj* letto(TMaskObj* o)
{
    // Passes the pointer through, null included, so that a getter can wrap its lookup in this call
    // and test the result once.
    if (o && CurrMaskForm)
        CurrMaskForm->TracciaLettura(o);
    return o;
}

// The setters call this after the value has been stored in the field, and only for a field that
// was found.
void scritto(TMaskObj* o)
{
    if (CurrMaskForm)
        CurrMaskForm->TracciaScrittura(o);
}

QString testoSelezione()
{
    const QString testo = CurrMaskForm->EditSelezione ? CurrMaskForm->EditSelezione->text() : QString();
    // A single section's box stays empty: its code is the one it is open for (the
    // registry handlers read the subject of ids 98 and 99 here).
    if (testo.isEmpty() && CurrMaskForm->TipoQuadro() == tqSingolo)
        return CurrMaskForm->CurrKey1;
    return testo;
}

// Without a selection box the value is dropped silently.
void impostaSelezione(const QString& t)
{
    if (CurrMaskForm->EditSelezione)
        CurrMaskForm->EditSelezione->setText(t);
}

// Whether the control can take the focus: shown, enabled and focusable up to its
// window, which is shown.
bool puoFocus(QWidget* w)
{
    if (!w || w->focusPolicy() == Qt::NoFocus || !w->window()->isVisible())
        return false;
    // Climbs from the control to its window, since a hidden or disabled container blocks the focus
    // as well. It stops at the window, so the state of a window that owns this one does not count.
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->isHidden() || !p->isEnabled())
            return false;
        if (p->isWindow())
            break;
    }
    return true;
}

void messaggioAnagrafica(const QString& funzione, const QString& motivo, const QString& riga3,
                         const QStringList& nomi, const QList<int>& ids)
{
    QStringList righe{QStringLiteral("Funzione: ") + funzione, motivo};
    // Only a null string leaves the line out; an empty but non-null one is still added.
    if (!riga3.isNull())
        righe << riga3;
    righe << QStringLiteral("Nome campi anagrafica unica: ") + nomi.join(QLatin1Char('\n'));
    righe << QStringLiteral("Id mask dest: ") + UnisciInteri(ids, QStringLiteral("\n"));
    ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
}

} // namespace

// Finds a field by id, or returns null. ShowError adds a message for an id that is not in the
// form; with no form open the result is null without a message.
TMaskObj* GetMaskObj(int IdMask, bool ShowError)
{
    if (!CurrMaskForm)
        return nullptr;
    // The current field is tried first, which avoids the scan and makes it win over another field
    // with the same id.
    if (TMaskObj* c = CurrMaskForm->CurrMaskObj; c && c->ResInfoData().IdMask == IdMask)
        return c;
    const int i = IndexOfIdMask(IdMask);
    if (i >= 0)
        return CurrMaskForm->MaskObjList[i];
    if (ShowError)
        erroreIdMask(IdMask);
    return nullptr;
}

// A linear scan: the first field with the id wins, and -1 means not found or no form.
int IndexOfIdMask(int IdMask)
{
    if (!CurrMaskForm)
        return -1;
    for (int i = 0; i < CurrMaskForm->MaskObjList.size(); ++i)
        if (CurrMaskForm->MaskObjList[i]->ResInfoData().IdMask == IdMask)
            return i;
    return -1;
}

// Ignores case and returns the first match; -1 when no field has that name.
int GetIdMaskByNomeCampo(const QString& NomeCampo)
{
    if (!CurrMaskForm)
        return -1;
    for (TMaskObj* o : CurrMaskForm->MaskObjList)
        if (o->NomeCampo().compare(NomeCampo, Qt::CaseInsensitive) == 0)
            return o->ResInfoData().IdMask;
    return -1;
}

int GetAsIntegerByIdMask(int IdMask, bool ShowError)
{
    if (!CurrMaskForm)
        return 0;
    if (IdMask == ID_MASK_SELEZIONE) {
        const int n = StrToIntDef(testoSelezione().trimmed(), 0);
        // During a recalculation a box that yields 0, whether empty, not numeric or really "0",
        // gives way to the form's own CurrKey2.
        if (CurrMaskForm->FRicalcolo && n == 0)
            return CurrMaskForm->CurrKey2;
        return n;
    }
    TMaskObj* o = letto(GetMaskObj(IdMask, ShowError));
    return o ? o->AsInteger() : 0;
}

double GetAsFloatByIdMask(int IdMask, bool ShowError)
{
    // No test on the form is needed here: GetMaskObj returns null without one, letto passes that
    // on, and the result is 0.
    TMaskObj* o = letto(GetMaskObj(IdMask, ShowError));
    return o ? o->AsFloat() : 0.0;
}

QString GetAsStringByIdMask(int IdMask, bool ShowError)
{
    if (!CurrMaskForm)
        return QString();
    if (IdMask == ID_MASK_SELEZIONE)
        return testoSelezione();
    TMaskObj* o = letto(GetMaskObj(IdMask, ShowError));
    return o ? o->AsString() : QString();
}

void SetAsIntegerByIdMask(int IdMask, int Value, bool ShowError)
{
    if (!CurrMaskForm)
        return;
    // Writes to the selection box are not traced, as there is no field to report; the other two
    // setters do the same.
    if (IdMask == ID_MASK_SELEZIONE)
        return impostaSelezione(IntToStr(Value));
    if (TMaskObj* o = GetMaskObj(IdMask, ShowError)) {
        o->SetAsInteger(Value);
        scritto(o);
    }
}

void SetAsFloatByIdMask(int IdMask, double Value, bool ShowError)
{
    if (!CurrMaskForm)
        return;
    if (IdMask == ID_MASK_SELEZIONE)
        return impostaSelezione(FloatToStr(Value));
    if (TMaskObj* o = GetMaskObj(IdMask, ShowError)) {
        o->SetAsFloat(Value);
        scritto(o);
    }
}

void SetAsStringByIdMask(int IdMask, const QString& Value, bool ShowError)
{
    if (!CurrMaskForm)
        return;
    if (IdMask == ID_MASK_SELEZIONE)
        return impostaSelezione(Value);
    if (TMaskObj* o = GetMaskObj(IdMask, ShowError)) {
        o->SetAsString(Value);
        scritto(o);
    }
}

// GetMaskObj already covers the case of no open form, so this function and the similar ones below
// only test the field.
void SetIntRangeByIdMask(int IdMask, int Min, int Max, bool ShowError)
{
    if (TMaskObj* o = GetMaskObj(IdMask, ShowError))
        o->SetIntRange(Min, Max);
}

void SetFloatRangeByIdMask(int IdMask, double Min, double Max, bool ShowError)
{
    if (TMaskObj* o = GetMaskObj(IdMask, ShowError))
        o->SetFloatRange(Min, Max);
}

void SetStringRangeByIdMask(int IdMask, const QString& Min, const QString& Max, bool ShowError)
{
    if (TMaskObj* o = GetMaskObj(IdMask, ShowError))
        o->SetStringRange(Min, Max);
}

void AddItemComboBoxByIdMask(int IdMask, const QString& Valore, const QString& Descrizione, bool ShowError)
{
    if (TMaskObj* o = GetMaskObj(IdMask, ShowError))
        o->AddItemComboBox(Valore, Descrizione);
}

void ClearItemsComboBoxByIdMask(int IdMask, bool ShowError)
{
    if (TMaskObj* o = GetMaskObj(IdMask, ShowError))
        o->ClearItemsComboBox();
}

QPushButton* AddEditButtonByIdMask(int IdMask, int Key, int ImageIndex, const QString& Hint, bool ShowError,
                                   const QString& UID, const QString& Caption, bool Transparent)
{
    TMaskObj* o = GetMaskObj(IdMask, ShowError);
    // The field's method takes hint, image and key, in another order than this function. Key and
    // image are both int, so swapping them would still compile.
    return o ? o->AddEditButton(Hint, ImageIndex, Key, UID, Caption, Transparent) : nullptr;
}

// ---------------------------------------------------------------- focus and pages

bool CanFocusByIdMask(int IdMask, bool ShowError)
{
    // The selection box is answered with false here, although SetFocusByIdMask does accept its id.
    if (!CurrMaskForm || IdMask == ID_MASK_SELEZIONE)
        return false;
    TMaskObj* o = GetMaskObj(IdMask, ShowError);
    // A TipoInput of 0 marks a field that takes no input, so it cannot be focused whatever its
    // control says.
    return o && o->TipoInput != 0 && puoFocus(o->InputControl());
}

void SetFocusByIdMask(int IdMask, bool ShowError)
{
    if (!CurrMaskForm)
        return;
    if (IdMask == ID_MASK_SELEZIONE) {
        CurrMaskForm->SetFocusEditSelezione();
        return;
    }
    TMaskObj* o = GetMaskObj(IdMask, ShowError);
    if (!o || o->TipoInput == 0 || !o->InputControl())
        return;
    TGroupSezione* g = GetGroupSezione(CurrMaskForm, o->Sezione);
    // A hidden section is left alone: moving the focus must not reveal it. A collapsed one is
    // opened just below.
    if (!puoFocus(o->InputControl()) && g && g->isHidden())
        return;
    if (g && g->Collapsed())
        SetStatoSezioni({o->Sezione}, false, true, true);
    // Asked again because expanding the section may have made the control reachable. If it still
    // is not, the focus stays where it was.
    if (puoFocus(o->InputControl()))
        o->InputControl()->setFocus();
}

void SetVisibleByIdMask(const QList<int>& IdMasks, bool Visible, bool ShowError)
{
    if (!CurrMaskForm)
        return;
    for (int id : IdMasks)
        if (TMaskObj* o = GetMaskObj(id, ShowError))
            o->SetVisible(Visible);
}

void SetVisibleRangeByIdMask(int First, int Last, bool Visible, bool ShowError)
{
    if (!CurrMaskForm)
        return;
    // Both ends are included, and First greater than Last does nothing. With ShowError each id
    // missing from the range gives its own message, so it suits ranges without gaps.
    for (int id = First; id <= Last; ++id)
        if (TMaskObj* o = GetMaskObj(id, ShowError))
            o->SetVisible(Visible);
}

// False as soon as one listed section is hidden. Sections not found are skipped, so an empty list
// or one of unknown pages gives true. isHidden looks at the section's own flag and not at whether
// the form is on screen.
bool SezioniVisibili(const QList<int>& Pagine)
{
    if (!CurrMaskForm)
        return true;
    for (int p : Pagine)
        if (TGroupSezione* g = GetGroupSezione(CurrMaskForm, p); g && g->isHidden())
            return false;
    return true;
}

// The counterpart for collapsed sections: unknown pages are skipped in the same way, but without a
// form the answer is false.
bool SezioniChiuse(const QList<int>& Pagine)
{
    if (!CurrMaskForm)
        return false;
    for (int p : Pagine)
        if (TGroupSezione* g = GetGroupSezione(CurrMaskForm, p); g && !g->Collapsed())
            return false;
    return true;
}

void SetStatoSezioni(const QList<int>& Pagine, bool Collapsed, bool Visible, bool CaptionVisible)
{
    if (!CurrMaskForm)
        return;
    for (int p : Pagine) {
        TGroupSezione* g = GetGroupSezione(CurrMaskForm, p);
        if (!g)
            continue;
        g->SetCollapsed(Collapsed);
        // True when the present state is the opposite of the one asked for: hidden and wanted
        // visible, or shown and wanted hidden. The update is requested only on such a change.
        if (g->isHidden() == Visible) {
            g->setVisible(Visible);
            // Posted, so the form handles it once control is back in the event loop. The event
            // queue takes ownership and deletes the event, which is why it must be created with
            // new.
            QApplication::postEvent(CurrMaskForm, new TEventoMessaggio(WM_AGGIORNA_SEZIONI));
        }
        if (g->CaptionVisible() != CaptionVisible)
            g->SetCaptionVisible(CaptionVisible);
    }
}

bool IsEditModeInserimento()
{
    // With no form open the answer is true, as if inserting.
    return !CurrMaskForm || CurrMaskForm->EditMode == emInserimento;
}

// ---------------------------------------------------------------- information list and labels

void DisplayInfoMask(bool Clear, const QString& Text)
{
    if (!CurrMaskForm || !CurrMaskForm->TreeListInfo)
        return;
    try {
        if (Clear)
            CurrMaskForm->TreeListInfo->clear();
        // Built with the tree as parent, the item is appended to it and owned by it. An empty Text
        // adds no row, so Clear with an empty Text just empties the list.
        if (!Text.isEmpty())
            new QTreeWidgetItem(CurrMaskForm->TreeListInfo, {Text});
    } catch (...) {
        LogEccezione(QStringLiteral("DisplayInfoMask"));
    }
}

void FocusDisplayInfoMask(const QString& Text)
{
    if (!CurrMaskForm || !CurrMaskForm->TreeListInfo || Text.isEmpty())
        return;
    try {
        QTreeWidget* t = CurrMaskForm->TreeListInfo;
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = t->topLevelItem(i);
            const QString riga = item->text(0);
            // The key of a row is what precedes its first hyphen, trimmed: "A12 - Totale" is found
            // by "a12". Rows without a hyphen are skipped, and the first match is selected.
            const int trattino = int(riga.indexOf(QLatin1Char('-')));
            if (trattino < 0)
                continue;
            if (riga.left(trattino).trimmed().compare(Text, Qt::CaseInsensitive) != 0)
                continue;
            t->setCurrentItem(item);
            t->scrollToItem(item);
            t->setFocus();
            return;
        }
    } catch (...) {
        LogEccezione(QStringLiteral("FocusDisplayInfoMask"));
    }
}

namespace {

// Builds a label on the page's panel, which owns it; null when the page has no panel. A FontSize
// of 0 or less keeps the size of the panel's font.
QLabel* creaLabel(int Pagina, int Left, int Top, const QString& Caption, int FontSize, Qt::Alignment Alignment,
                  int Width, const QColor& FontColor)
{
    QWidget* panel = GetPanelSezione(CurrMaskForm, Pagina);
    if (!panel)
        return nullptr;
    auto* l = new QLabel(panel);
    QFont f = panel->font();
    if (FontSize > 0)
        f.setPointSize(FontSize);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, FontColor);
    l->setPalette(p);
    l->setAttribute(Qt::WA_TranslucentBackground);
    // Keeps a caption that contains markup characters from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(Caption);
    l->setAlignment(Alignment | Qt::AlignVCenter);
    // Has to follow the font and the text, which it measures; the height used below comes from
    // here.
    l->adjustSize();
    const bool autoSize = (Alignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft;
    // A left-aligned label sizes itself to its text.
    const int w = (Width != -1 && !autoSize) ? Width : l->width();
    l->setGeometry(Left, Top, w, l->height());
    // A child added to a panel that is already on screen stays hidden until it is shown
    // explicitly.
    l->show();
    return l;
}

} // namespace

QLabel* CreaLabelInSezione(int Pagina, int Left, int Top, const QString& Caption, int FontSize,
                           Qt::Alignment Alignment, int Width, const QColor& FontColor)
{
    if (!CurrMaskForm)
        return nullptr;
    // The caller's Top starts 42 pixels above the panel's own origin, so a Top of 60 is placed at
    // 18.
    return creaLabel(Pagina, Left, Top - 42, Caption, FontSize, Alignment, Width, FontColor);
}

QLabel* CreaLabelInSezioneRiga(int Pagina, int Left, int Riga, const QString& Caption, int FontSize,
                               Qt::Alignment Alignment, int Width, const QColor& FontColor)
{
    if (!CurrMaskForm)
        return nullptr;
    // the row where the builder put it; past the page's rows, the fixed pitch
    const TGroupSezione* g = GetGroupSezione(CurrMaskForm, Pagina);
    // Rows count from 1 and the list from 0. Without a recorded position, also when the section is
    // missing or Riga is below 1, the formula applies: row 3 is 2 * 18 = 36 below TOP_PRIMA_RIGA.
    const int top = g && Riga >= 1 && Riga <= g->TopRighe.size() ? g->TopRighe.at(Riga - 1)
                                                                    : (Riga - 1) * 18 + TOP_PRIMA_RIGA;
    return creaLabel(Pagina, Left, top, Caption, FontSize, Alignment, Width, FontColor);
}

// ---------------------------------------------------------------- command buttons

void SetEnabledBottoniMenu(const QList<int>& Bottoni, bool Enabled)
{
    if (!CurrMaskForm)
        return;
    for (int k : Bottoni)
        if (QAction* a = CurrMaskForm->Bottone(k))
            a->setEnabled(Enabled);
}

void SetVisibleBottoniMenu(const QList<int>& Bottoni, bool Visible)
{
    if (!CurrMaskForm)
        return;
    for (int k : Bottoni)
        if (QAction* a = CurrMaskForm->Bottone(k))
            a->setVisible(Visible);
    // Needed after the loop because hiding a bar's last button must hide the bar, and showing one
    // must bring it back.
    AggiornaBarreMaskForm();
}

bool IsEnabledBottoneMenu(int Kind)
{
    QAction* a = CurrMaskForm ? CurrMaskForm->Bottone(Kind) : nullptr;
    return a && a->isEnabled();
}

bool IsVisibleBottoneMenu(int Kind)
{
    // The action's own flag; a missing form or button counts as not visible.
    QAction* a = CurrMaskForm ? CurrMaskForm->Bottone(Kind) : nullptr;
    return a && a->isVisible();
}

void AggiornaBarreMaskForm()
{
    if (!CurrMaskForm)
        return;
    for (QToolBar* b : {CurrMaskForm->BarComandi, CurrMaskForm->BarOperazioni, CurrMaskForm->BarAvanzate,
                        CurrMaskForm->BarNavigatore, CurrMaskForm->BarRintraccioImmobili}) {
        if (!b)
            continue;
        bool visibile = false;
        // Separators do not count, so a bar left with nothing else is hidden rather than shown
        // empty.
        for (QAction* a : b->actions())
            visibile = visibile || (!a->isSeparator() && a->isVisible());
        b->setVisible(visibile);
    }
}

// ---------------------------------------------------------------- registry link

void AssignIdMaskExtToAnagrUnica(const QStringList& NomeCampiAU, const QList<int>& IdMaskDest)
{
    if (!CurrMaskForm)
        return;
    // Each refusal shows both lists in full and returns before anything is stored, so the form
    // keeps its previous assignment.
    const auto errore = [&](const char* motivo) {
        ViewMessaggio({QStringLiteral("Funzione: AssignIdMaskExtToAnagrUnica"), QString::fromUtf8(motivo),
                       QStringLiteral("Nome campi: ") + NomeCampiAU.join(QLatin1Char('\n')),
                       QStringLiteral("Id mask dest: ") + UnisciInteri(IdMaskDest, QStringLiteral("\n"))},
                      QString(), MSG_KIND_INFORMAZIONE);
    };
    if (NomeCampiAU.isEmpty())
        return errore("Nome campi anagrafica unica non assegnato");
    if (IdMaskDest.isEmpty())
        return errore("IdMaskDest non assegnato");
    // The two lists are parallel, one destination id for each name, so they must have the same
    // length.
    if (NomeCampiAU.size() != IdMaskDest.size())
        return errore("Numero NomeCampiAnagrUnica <> IdMaskDest");
    CurrMaskForm->NomeCampiAUExt = NomeCampiAU;
    CurrMaskForm->IdMaskDestAUExt = IdMaskDest;
}

void AssignIdMaskToAnagrUnica(int IdMask, const QStringList& NomeCampiAU, const QList<int>& IdMaskDest)
{
    // The selection box has no field to hold the lists, so they are stored on the form instead.
    if (IdMask == ID_MASK_SELEZIONE)
        return AssignIdMaskExtToAnagrUnica(NomeCampiAU, IdMaskDest);
    if (!CurrMaskForm)
        return;
    TMaskObj* o = GetMaskObj(IdMask, true);
    if (!o || o->TipoInput == 0)
        return;
    const QString funzione = QStringLiteral("AssignIdMaskToAnagrUnica");
    const QString campo = QStringLiteral("Nome campo: ") + o->NomeCampo();
    if (o->TipoInput != TIPO_INPUT_STRINGA && o->TipoInput != TIPO_INPUT_STRINGA_NUMERICA)
        return messaggioAnagrafica(funzione,
                                   QStringLiteral("Tipo di input valido: [TIPO_INPUT_STRINGA, TIPO_INPUT_STRING_NUMERICA]"),
                                   campo, NomeCampiAU, IdMaskDest);
    // Only one list without the other is refused. Both empty is valid: it passes the size check as
    // 0 = 0, and the field is linked without fields to fill.
    if (NomeCampiAU.isEmpty() && !IdMaskDest.isEmpty())
        return messaggioAnagrafica(funzione, QStringLiteral("NomeCampiAnagrUnica non assegnato"), campo, NomeCampiAU,
                                   IdMaskDest);
    if (!NomeCampiAU.isEmpty() && IdMaskDest.isEmpty())
        return messaggioAnagrafica(funzione, QStringLiteral("IdMaskDest non assegnato"), campo, NomeCampiAU, IdMaskDest);
    if (NomeCampiAU.size() != IdMaskDest.size())
        return messaggioAnagrafica(funzione, QStringLiteral("Numero NomeCampiAnagrUnica <> IdMaskDest"), campo,
                                   NomeCampiAU, IdMaskDest);
    // Reached only after all the checks, so a refused call leaves the field's lists, buttons and
    // link as they were.
    o->NomeCampiAU = NomeCampiAU;
    o->IdMaskDestAU = IdMaskDest;
    AddEditButtonByIdMask(IdMask, VK_F8, 84, QStringLiteral("Tabella anagrafica"), true, QString(), QString(), true);
    // F5 gets one of two buttons: without a list of names it opens the registry information, with
    // one it forces the data to be taken again from the registry.
    if (NomeCampiAU.isEmpty())
        AddEditButtonByIdMask(IdMask, VK_F5, 38, QStringLiteral("Visualizza/Gestione informazioni anagrafica"), true,
                              QString(), QString(), true);
    else
        AddEditButtonByIdMask(IdMask, VK_F5, 143, QStringLiteral("Forza ripresa da anagrafica"), true, QString(),
                              QString(), true);
    o->LinkAnagrUnica = true;
}

void LiberaFormSeEsiste(TMaskForm*& form)
{
    // The pointer may refer to a form already destroyed elsewhere, so it is deleted only if
    // EsisteForm still finds it. The caller's variable is cleared in both cases, which makes a
    // second call harmless.
    if (form && EsisteForm(form))
        delete form;
    form = nullptr;
}
