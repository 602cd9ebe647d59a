// The commands around the mask form: the buttons each kind of quadro shows, the keys,
// moving between elements, the lists an element or a code is chosen from, duplicating
// the shown record, the read-only look, the calculator and the tax-code button.

#include "masks/LibMaskForm.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/LibDBKey.h"
#include "database/locks/LibLockUtils.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibCalcForm.h"
#include "masks/LibCreaCodFisc.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibInfoMaskForm.h"
#include "masks/LibMaskApi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Tells the ids for which Duplica passes the chosen code through GetCodFiscReale before using it
// as key1; for other ids the chosen code is the key as it stands.
bool isRegistro(int idRes)
{
    return idRes == 0 || idRes == 98 || idRes == 99 || idRes == 500;
}

// Climbs from the widget to its window, and a single hidden or disabled ancestor is enough to
// refuse. Naviga asks this before going back to a field, because a field inside a hidden group is
// not hidden in its own right.
bool puoFocus(QWidget* w)
{
    if (!w || w->focusPolicy() == Qt::NoFocus || !w->window()->isVisible())
        return false;
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->isHidden() || !p->isEnabled())
            return false;
        // The climb ends at the window itself: whatever owns the window has no say in whether its
        // fields can take the focus.
        if (p->isWindow())
            break;
    }
    return true;
}

// The list's columns and order from the table definition.
struct TVistaLista {
    QStringList colonne;
    // Stays empty when the definition gives no usable order, and the query then has no ORDER BY.
    TIstruzioneSQL ordine;
    QString gruppo;
};

// Columns come from the definition's list, or from its sections when the list names none. conKey1
// acts only on that fallback: a list that names key1 keeps it. chiaveOrdine is used only when the
// list has no comma.
TVistaLista vistaLista(int idRes, bool conKey1, const QString& chiaveOrdine)
{
    TVistaLista v;
    const QString globale = QString::fromLatin1(SEZIONE_GLOBALE);
    const QString lista = ReadStringRes(idRes, globale, QStringLiteral("ViewListaNomeCampi"), QString()).trimmed();
    // From "key2, *, nome" come key2 and nome: names are trimmed and the star is dropped. A lone
    // "*" therefore leaves no column and leads to the fallback below.
    for (const QString& c : lista.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (c.trimmed() != QLatin1String("*"))
            v.colonne << c.trimmed();
    if (v.colonne.isEmpty()) {
        // The count starts at 1, so section 0 never becomes a column. With no definition the
        // columns stay empty.
        if (TResInfo* res = GetResInfo(idRes, meNessuno))
            for (int i = 1; i < res->SectionCount(); ++i)
                if (conKey1 || res->GetSection(i).compare(QLatin1String("key1"), Qt::CaseInsensitive) != 0)
                    v.colonne << res->GetSection(i);
    }
    // No comma means an empty list, a star or a single name: the rows then follow the key given by
    // the caller.
    if (!lista.contains(QLatin1Char(','))) {
        v.ordine = SQLOrderBy({chiaveOrdine}, true);
    } else {
        // Values 1 and 2 sort on the first column, in the two opposite directions; any other
        // value, the default 0 included, leaves the order empty.
        const int ordine = ReadIntegerRes(idRes, globale, QStringLiteral("ViewListaSortOrder"), 0);
        if ((ordine == 1 || ordine == 2) && !v.colonne.isEmpty())
            v.ordine = SQLOrderBy({v.colonne.first()}, ordine == 1);
    }
    v.gruppo = ReadStringRes(idRes, globale, QStringLiteral("ViewListaGroupField"), QString());
    return v;
}

} // namespace

// ---------------------------------------------------------------- buttons

void TMaskForm::ImpostaBottoni()
{
    // It can only hide, so the steps below add up: a button hidden for one reason is not brought
    // back by a later step that does not mention it.
    const auto nascondi = [this](std::initializer_list<int> kinds) {
        for (int k : kinds)
            Bottone(k)->setVisible(false);
    };
    // Comes before the read-only step, which must be able to hide this button again.
    Bottone(bmCreaCodFisc)->setVisible(ShowButtonCreaCodFisc);
    if (FQuadroSolaConsultazione) {
        nascondi({bmNuovo, bmSalva, bmSalvaEdEsci, bmCancella, bmDuplica, bmCalcolatrice, bmCreaCodFisc});
        // A quadro of elements keeps list, previous and next even when read-only, since these only
        // move between rows.
        if (FTipoQuadro == tqSingolo)
            nascondi({bmElenco, bmPrecedente, bmSuccessivo});
        BarAvanzate->hide();
    }
    if (FTipoQuadro == tqSingolo) {
        nascondi({bmNuovo, bmElenco, bmPrecedente, bmSuccessivo, bmDuplica});
        if (CurrIdRes == 99)
            nascondi({bmCancella});
        if (CurrIdRes == 98 || CurrIdRes == 99)
            CheckBoxDaRivedere->hide();
    } else if (FTipoQuadro == tqFuoriSQ) {
        nascondi({bmPrecedente, bmSuccessivo, bmDuplica});
        CheckBoxDaRivedere->hide();
    }
    // Hiding the button also silences F1, because PremiBottone ignores a button that is not
    // visible.
    if (NomeFileIstruzioni.isEmpty())
        nascondi({bmIstruzioni});
    // Hidden first in every case, then shown again only for the two configured sections of a
    // quadro of elements.
    nascondi({bmElencoVariazioni});
    // Starts disabled even where it is visible, so F12 has no effect until the button is enabled.
    Bottone(bmCreaCodFisc)->setEnabled(false);
    // a section id is above 0 (0 is the registry, -1 none)
    if (FTipoQuadro == tqElementi && CurrIdRes > 0
        && (CurrIdRes == PrgConf.ElencoVariazioniImmobili.IdResTerreni
            || CurrIdRes == PrgConf.ElencoVariazioniImmobili.IdResFabbricati))
        Bottone(bmElencoVariazioni)->setVisible(true);

    // The property lookup, on the land and building sections that can be written.
    const bool terreni = CurrIdRes == PrgConf.RintraccioImmobili.IdResTerreni;
    const bool fabbricati = CurrIdRes == PrgConf.RintraccioImmobili.IdResFabbricati;
    // The test above 0 keeps the registry and the "no section" value out, even if a configured id
    // happened to hold the same number.
    const bool rintraccio = !FQuadroSolaConsultazione && CurrIdRes > 0 && (terreni || fabbricati);
    if (rintraccio) {
        BarRintraccioImmobili->setWindowTitle(terreni ? QStringLiteral("Elenco terreni da visura")
                                                      : QStringLiteral("Elenco immobili da visura"));
        const QString tipo = terreni ? QStringLiteral("terreni") : QStringLiteral("fabbricati");
        ButtonNuovaRichiestaRintraccio->setToolTip(QStringLiteral("Nuova richiesta di elenco ") + tipo
                                                   + QStringLiteral(" da visura catastale (Servizio a pagamento)"));
        ButtonAggiornaElemDaRintraccioImmobili->setToolTip(QStringLiteral("Aggiorna elemento corrente da elenco ") + tipo);
        ButtonCreaElementoDaRintraccioImmobili->setToolTip(QStringLiteral("Crea nuovo elemento/i da elenco ") + tipo);
        LabelRintraccioImmobili->setText(BarRintraccioImmobili->windowTitle() + QLatin1Char(':'));
    }
    // Visibility is set on each action of the bar, not on the bar; the refresh of the bars comes
    // last, when every action has its final state.
    for (QAction* a : BarRintraccioImmobili->actions())
        a->setVisible(rintraccio);
    AggiornaBarreMaskForm();
}

// Finds the command by the number stored in the action's data and does not stop at the first
// match, so an id present on several bars changes on all of them.
void TMaskForm::SetStatoBottoneMenu(int IdMenu, bool Visibile, bool Abilitato)
{
    for (QToolBar* b : {BarComandi, BarNavigatore, BarOperazioni, BarAvanzate, BarRintraccioImmobili})
        for (QAction* a : b->actions())
            if (a->data().toInt() == IdMenu && IdMenu != 0) {
                a->setVisible(Visibile);
                a->setEnabled(Abilitato);
            }
    AggiornaBarreMaskForm();
}

// Buttons' commands asked for by key pass through here, so a hidden or disabled button also
// disarms its key. An index without a case does nothing.
void TMaskForm::PremiBottone(int indice)
{
    QAction* a = Bottone(indice);
    if (!a || !a->isEnabled() || !a->isVisible())
        return;
    switch (indice) {
    case bmNuovo: EseguiNuovo(); break;
    case bmElenco: ApriElenco(); break;
    case bmPrecedente: Naviga(false); break;
    case bmSuccessivo: Naviga(true); break;
    case bmSalva: EseguiSalva(false, true); break;
    case bmSalvaEdEsci: EseguiSalva(true, true); break;
    case bmCancella: EseguiCancella(); break;
    case bmDuplica: Duplica(); break;
    case bmCalcolatrice: EseguiCalcolatrice(); break;
    case bmCreaCodFisc: EseguiCreaCodFisc(); break;
    case bmIstruzioni: ApriIstruzioni(); break;
    case bmStampa: PrintQuadro(); break;
    case bmElencoVariazioni: ButtonElencoVariazioniClick(); break;
    default: break;
    }
}

// ---------------------------------------------------------------- property lookup

namespace {

// The hook of a property command; null, and said so, when the transfer tools did not
// install it.
template <class F> const F* comandoImmobili(const F& hook)
{
    // The address of the hook is handed back, not a copy; callers must test it for null before
    // calling through it.
    if (hook)
        return &hook;
    ViewMessaggioTesto(MessaggioRintraccioNonDisponibile(), QString(), MSG_KIND_INFORMAZIONE);
    return nullptr;
}

} // namespace

// The lookup commands appear only on the land and building sections, so for them false means
// buildings.
bool TMaskForm::SezioneTerreni() const
{
    return CurrIdRes == PrgConf.RintraccioImmobili.IdResTerreni;
}

// True means the caller may go on: there was nothing to save, the operator declined, or the save
// succeeded. False means that the caller must leave everything as it is.
bool TMaskForm::SalvaPrimaDiContinuare()
{
    if (FQuadroSolaConsultazione || !FQuadroModificato)
        return true;
    // The fields are checked before the question, so a refused value stops the caller even if the
    // operator would have answered No.
    if (!ControllaValoriCampi())
        return false;
    const int r = ViewQueryMessaggio(QStringLiteral("Salvare il quadro prima di continuare?"), QString(),
                                     MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_SI);
    // Every answer other than Yes and No, Annulla among them, stops the caller.
    if (r != MR_YES && r != MR_NO)
        return false;
    // With No nothing is written and the typed values remain in the fields, until a caller that
    // reloads the quadro replaces them.
    return r == MR_NO || EseguiSalva(false, true);
}

void TMaskForm::ButtonNuovaRichiestaRintraccioClick()
{
    // Only key1 is passed and the result is not used: no field of the quadro changes, so there is
    // no save or reload around the call.
    if (const auto* aggiorna = comandoImmobili(FrameHooks().AggiornaElencoImmobili))
        (*aggiorna)(CurrKey1);
}

void TMaskForm::ButtonAggiornaElemDaRintraccioImmobiliClick()
{
    const auto* aggiorna = comandoImmobili(FrameHooks().AggiornaElementoDaImmobili);
    // A false answer from the hook leaves the quadro as it was, without marking it modified.
    if (!aggiorna || !(*aggiorna)(CurrKey1, CurrKey2, CurrIdRes, SezioneTerreni()))
        return;
    // The chosen property's values are in the fields, not yet in the table: reloading
    // would throw them away. They are the operator's to check and save.
    SetQuadroModificato(true);
    // The new values feed the calculated fields, which are worked out again only when the
    // calculation is not manual.
    if (!FCalcoloManuale)
        DoHandleEvent(MSG_CALCOLO, 0);
}

void TMaskForm::ButtonCreaElementoDaRintraccioImmobiliClick()
{
    // The hook is looked for before the save question, so the operator is not asked to save for a
    // command that is not available.
    const auto* aggiungi = comandoImmobili(FrameHooks().AggiungiElementiDaImmobili);
    // The command writes the section's rows, this element's among them.
    if (!aggiungi || !SalvaPrimaDiContinuare())
        return;
    bool aggiornato = false;
    if (!(*aggiungi)(CurrKey1, CurrKey2, CurrIdRes, SezioneTerreni(), aggiornato))
        return;
    // The hook sets aggiornato when the quadro on screen has to be read again. The reload then
    // replaces the fields, and the renumbering below is skipped.
    if (aggiornato) {
        CaricaQuadro(true);
        return;
    }
    // A new element being typed keeps what it holds, under the first number still free.
    if (FTipoQuadro == tqElementi && EditMode == emInserimento && CurrKey2 < MaxInputElemento) {
        // If element 4 is being typed and MaxInputElemento has meanwhile become 6, the element on
        // screen becomes 6 and no longer claims a number taken by an added row.
        CurrKey2 = MaxInputElemento;
        EditSelezione->setText(IntToStr(CurrKey2));
    }
    if (FTipoQuadro == tqElementi)
        AggiornaNavigazione();
}

// Gets the identifier of the property from the fields, lets the hook offer the linked elements and
// moves to the one chosen, saving first if needed.
void TMaskForm::ButtonElencoVariazioniClick()
{
    const auto* elenco = comandoImmobili(FrameHooks().ElencoContinuazioniImmobili);
    if (!elenco)
        return;
    // Looks a field up by column name, ignoring case. A mask without that field gives an empty
    // text, just like a field left blank.
    const auto valoreCampo = [this](const QString& colonna) {
        for (TMaskObj* o : MaskObjList)
            if (o->NomeCampo().compare(colonna, Qt::CaseInsensitive) == 0)
                return o->AsString().trimmed();
        return QString();
    };
    // The continuation id has precedence; the element's own id is used only when the first is
    // empty or not on the mask.
    QString idImmobile = valoreCampo(QStringLiteral("idcontinua"));
    if (idImmobile.isEmpty())
        idImmobile = valoreCampo(CurrIdRes == PrgConf.ElencoVariazioniImmobili.IdResTerreni ? QStringLiteral("idterreno")
                                                                                            : QStringLiteral("idfabbrica"));
    int elemento = 0;
    // Element 0 means no choice, and the current element needs no move: in both cases the operator
    // is not asked to save.
    if (!(*elenco)(CurrKey1, idImmobile, CurrNomeTabella, CurrIdRes, elemento) || elemento == 0 || elemento == CurrKey2)
        return;
    // Both steps come before anything changes, because the load below replaces the fields: if
    // either refuses, the element on screen stays.
    if (!SalvaPrimaDiContinuare() || !SpostaFocus(EditSelezione))
        return;
    // The box and CurrKey2 change together before the load, so that the number shown and the
    // element loaded are the same.
    EditSelezione->setText(IntToStr(elemento));
    CurrKey2 = elemento;
    CaricaQuadro(true);
    EditSelezione->setFocus();
    DoHandleEvent(MSG_AFTER_CONVALIDA_DICHIARANTE);
    FocusSuccessivo();
}

// ---------------------------------------------------------------- keys

namespace {
// The function object is created at the first call, so it can be registered even while other
// static objects are still being built.
std::function<void()>& apriManutenzioneTabelle()
{
    static std::function<void()> f;
    return f;
}
} // namespace

// Keeps one action only: a later call replaces the earlier one. Until one is registered,
// Ctrl+Shift+F12 is consumed without effect.
void SetApriManutenzioneTabelle(std::function<void()> apri)
{
    apriManutenzioneTabelle() = std::move(apri);
}

// True means the key has been dealt with and must go no further; false leaves it to the widget
// that received it. Modifiers are compared exactly, so Shift+F5 is not F5.
bool TMaskForm::GestisciTasto(int key, Qt::KeyboardModifiers modificatori, QWidget* destinatario)
{
    const bool nessuno = modificatori == Qt::NoModifier;
    const bool ctrl = modificatori == Qt::ControlModifier;
    const bool ctrlShift = modificatori == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool memo = qobject_cast<QPlainTextEdit*>(destinatario) != nullptr;
    const bool suSelezione = destinatario == EditSelezione;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a multi-line text Enter belongs to the text, where it starts a new line.
        if (memo)
            return false;
        // In a read-only quadro Enter in the selection box loads the typed element or code
        // directly; elsewhere it moves on to the next field.
        if (suSelezione && FQuadroSolaConsultazione) {
            LeggiSelezione();
            return true;
        }
        FocusSuccessivo();
        return true;
    case Qt::Key_Escape:
        // The close is queued, so the window is not closed while this key event is still being
        // handled inside it.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!nessuno)
            return false;
        // Moves the sections by 50 at a time; the scroll bar itself stops the value at its two
        // ends.
        ScrollBoxSezioni->verticalScrollBar()->setValue(ScrollBoxSezioni->verticalScrollBar()->value()
                                                        + (key == Qt::Key_PageUp ? -50 : 50));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Multi-line texts and the information tree need the arrows for their own cursor; in the
        // other widgets the arrows move between fields.
        if (!nessuno || memo || destinatario == TreeListInfo || TreeListInfo->isAncestorOf(destinatario))
            return false;
        if (key == Qt::Key_Up)
            focusPreviousChild();
        else
            FocusSuccessivo();
        return true;
    case Qt::Key_F2:
        if (nessuno) {
            PremiBottone(bmNuovo);
            return true;
        }
        if (ctrl) {
            // Works as a switch: one press shows the developer information of the current field
            // and copies its name to the clipboard, the next one empties the tree.
            FFlagCtrlF2 = !FFlagCtrlF2;
            if (FFlagCtrlF2)
                MostraInfoCampo();
            else
                TreeListInfo->clear();
            return true;
        }
        return false;
    case Qt::Key_F3:
        if (ctrl) {
            const int id = OpenInfoMaskForm();
            // An id of -1 means that no field was picked in the list, and the focus stays where it
            // is.
            if (id != -1)
                SetFocusByIdMask(id, false);
            return true;
        }
        if (!nessuno)
            return false;
        PremiBottone(bmCalcolatrice);
        return true;
    case Qt::Key_K:
        // Without Ctrl+Shift the K must reach the field as a typed letter.
        if (!ctrlShift)
            return false;
        FillMaskObjs();
        return true;
    case Qt::Key_F4:
        // Alt+F4 is handled before the test for no modifier, which would turn it away; the close
        // is queued as for Esc.
        if (modificatori == Qt::AltModifier) {
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
            return true;
        }
        if (!nessuno)
            return false;
        PremiBottone(bmStampa);
        return true;
    case Qt::Key_F1:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11:
    case Qt::Key_F12: {
        // The two Ctrl+Shift combinations come first, since the test below returns false for any
        // key with a modifier.
        if (key == Qt::Key_F1 && ctrlShift) {
            CreaFileDiHelp();
            return true;
        }
        if (key == Qt::Key_F12 && ctrlShift) {
            if (apriManutenzioneTabelle())
                apriManutenzioneTabelle()();
            return true;
        }
        if (!nessuno)
            return false;
        const int bottone = key == Qt::Key_F1    ? bmIstruzioni
                            : key == Qt::Key_F5  ? bmPrecedente
                            : key == Qt::Key_F6  ? bmSuccessivo
                            : key == Qt::Key_F7  ? bmDuplica
                            : key == Qt::Key_F9  ? bmCancella
                            : key == Qt::Key_F10 ? bmSalva
                            : key == Qt::Key_F11 ? bmSalvaEdEsci
                                                 : bmCreaCodFisc;
        // The key counts as handled even when PremiBottone finds the button disabled or hidden, so
        // the widget does not receive it.
        PremiBottone(bottone);
        return true;
    }
    case Qt::Key_F8:
        // In a field F8 belongs to the field's own list.
        if (!nessuno || !suSelezione || FTipoQuadro == tqSingolo)
            return false;
        // A quadro of codes opens the list of codes, one of elements the full list, not just those
        // to be looked at again.
        if (FTipoQuadro == tqFuoriSQ)
            ElencoCodici();
        else
            ElencoElementi(false);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- moving between elements

void TMaskForm::Naviga(bool avanti)
{
    // A refused text stays with its field: the element is not left under it.
    if (!ControllaValoriCampi())
        return;
    // The question appears only when the user's settings ask for it. Any answer other than Yes and
    // No cancels the move.
    if (!FQuadroSolaConsultazione && FQuadroModificato
        && PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm) {
        const int r = ViewQueryMessaggio(QStringLiteral("Salvare il quadro prima di uscire?"), QString(),
                                         MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_SI);
        if (r != MR_YES && r != MR_NO)
            return;
        // A save that failed keeps the operator on the element, with what was typed.
        if (r == MR_YES && !EseguiSalva(false, true))
            return;
    }
    // Noted before the focus moves, since the move can change PrevMaskObj. The QPointer turns null
    // if the field is destroyed meanwhile, and the focus then goes to the next control instead.
    QPointer<TMaskObj> ritorno = PrevMaskObj;
    if (ritorno && !puoFocus(ritorno->InputControl()))
        ritorno = nullptr;
    // Leaving the current field can be refused, and then the element must not change.
    if (!SpostaFocus(EditSelezione))
        return;
    if (FTipoQuadro == tqElementi) {
        // MaxInputElemento is the number of the next new element. With 5, forward goes from 3 to 4
        // but stays on 4, and back stays on 1. A text that is not a number counts as 0, so forward
        // leads to 1.
        int n = StrToIntDef(EditSelezione->text().trimmed(), 0);
        if (avanti && n + 1 < MaxInputElemento)
            ++n;
        else if (!avanti && n - 1 > 0)
            --n;
        EditSelezione->setText(IntToStr(n));
        // read now, not when the box loses the focus (which it may not while the window
        // waits to be active again): the number shown is always the element shown
        if (!LeggiSelezione())
            return;
    }
    // When read-only the focus stays on the selection box; otherwise it returns to the field it
    // came from, if that can still take it.
    if (FQuadroSolaConsultazione)
        LeggiSelezione();
    else if (ritorno)
        ritorno->InputControl()->setFocus();
    else
        FocusSuccessivo();
}

// ---------------------------------------------------------------- lists

void TMaskForm::ApriElenco()
{
    // The button can be pressed from any field, so the values are checked and the focus is brought
    // to the selection box first. F8 skips this step because it already starts from that box.
    if (!ControllaValoriCampi() || !SpostaFocus(EditSelezione))
        return;
    if (FTipoQuadro == tqFuoriSQ)
        ElencoCodici();
    else
        ElencoElementi(false);
}

// The section's handler may make the choice itself: answer 1 means the code is in
// PrgConf.CustomKey.Value. Otherwise the operator picks it from a grid of the table. Either way
// the choice then goes through lock, load and focus.
void TMaskForm::ElencoCodici()
{
    QString codice;
    if (DoHandleEvent(MSG_BEFORE_CONVALIDA_DICHIARANTE, 0) == 1) {
        codice = PrgConf.CustomKey.Value;
        // Emptied as soon as it is read, so a later list cannot take this choice for its own.
        PrgConf.CustomKey.Value.clear();
    } else {
        const TVistaLista v = vistaLista(CurrIdRes, true, QStringLiteral("key1"));
        QVariant scelto;
        // an empty archive says how its first row is made
        const QString casella = LabelSelezione->text().trimmed();
        const QString vuoto = QStringLiteral("Tabella vuota: nessun elemento inserito.\nPer inserirne uno digitare ")
                              + (casella.isEmpty() ? QStringLiteral("il codice")
                                                   : QStringLiteral("\"") + casella + QStringLiteral("\""))
                              + QStringLiteral(" nella casella di selezione a sinistra e compilare la maschera.");
        if (!ViewDBGridFormBySQL(SQLSelect(v.colonne) + SQLFrom(CurrNomeTabella) + v.ordine, {}, QString(), QString(),
                                 false, v.gruppo, vuoto, scelto, QStringLiteral("key1"), CurrIdRes,
                                 EditSelezione->text(), QStringLiteral("key1"), QStringLiteral("Elenco")))
            return;
        codice = VariantToStr(scelto);
    }
    codice = codice.trimmed();
    if (codice.isEmpty())
        return;
    // The new code is locked before the old one is released: if the lock is refused, the operator
    // stays on the present code with its lock still held. Choosing the same code again, in any
    // case of letters, needs no new lock.
    if (codice.compare(CurrKey1, Qt::CaseInsensitive) != 0) {
        if (!StartLock(codice, ltKey, QStringLiteral("Lettura elemento: ") + codice, true))
            return;
        // With no code shown yet there is no lock to release.
        if (!CurrKey1.isEmpty())
            EndLock(CurrKey1, ltKey);
    }
    // Box and key are set before the load; the message to the section follows it, when the fields
    // already hold the new record.
    EditSelezione->setText(codice);
    CurrKey1 = codice;
    CaricaQuadro(true);
    EditSelezione->setFocus();
    DoHandleEvent(MSG_AFTER_CONVALIDA_DICHIARANTE);
    FocusSuccessivo();
}

// Works like ElencoCodici, but within the rows of the current key and without locks, since the key
// does not change. The flag reaches the handler as 1 or 0.
void TMaskForm::ElencoElementi(bool soloDaRivedere)
{
    int n = 0;
    if (DoHandleEvent(MSG_BEFORE_CONVALIDA_DICHIARANTE, soloDaRivedere ? 1 : 0) == 1) {
        n = StrToIntDef(PrgConf.CustomKey.Value.trimmed(), 0);
        PrgConf.CustomKey.Value.clear();
    } else {
        // key1 is left out of the fallback columns: the condition below gives it the same value on
        // every row.
        const TVistaLista v = vistaLista(CurrIdRes, false, QStringLiteral("key2"));
        TIstruzioneSQL condizione = SQLCondizioneTesto(QStringLiteral("key1"), opUguale, ChiaveRecord());
        // Looks for the letter anywhere in newstatus, because the state can hold more than one:
        // Duplica writes "RM" for a record both to be looked at again and in manual calculation.
        if (soloDaRivedere)
            condizione = condizione + SQLAnd(SQLCondizioneLike(QStringLiteral("newstatus"), lkContiene, QStringLiteral("R")));
        QVariant scelto;
        if (!ViewDBGridFormBySQL(SQLSelect(v.colonne) + SQLFrom(CurrNomeTabella) + SQLWhere(condizione) + v.ordine, {},
                                 QString(), QString(), false, v.gruppo, QString(), scelto, QStringLiteral("key2"),
                                 CurrIdRes, EditSelezione->text(), QStringLiteral("key2"),
                                 QStringLiteral("Lista elementi")))
            return;
        n = StrToIntDef(VariantToStr(scelto), 0);
    }
    // Zero covers a choice that is not a number as well as an empty one, and the element on screen
    // stays.
    if (n == 0)
        return;
    EditSelezione->setText(IntToStr(n));
    CurrKey2 = n;
    CaricaQuadro(true);
    EditSelezione->setFocus();
    DoHandleEvent(MSG_AFTER_CONVALIDA_DICHIARANTE);
    FocusSuccessivo();
}

// ---------------------------------------------------------------- duplicate

void TMaskForm::Duplica()
{
    // The copy runs in a fixed order: recipient, key and number, consent of the section and of the
    // operator, writing in one transaction, then counters and navigation. Every return before the
    // transaction leaves the table untouched by this method.
    if (FQuadroSolaConsultazione || FTipoQuadro == tqFuoriSQ || !Bottone(bmDuplica)->isEnabled())
        return;
    if (!ControllaValoriCampi())
        return;
    if (FTipoQuadro == tqElementi && !SpostaFocus(EditSelezione))
        return;
    // Cleared at the start and filled only after a successful copy, so the handlers called before
    // that find no recipient left from an earlier one.
    PrgConf.Key1Duplica.clear();
    QString destinatario;
    try {
        // Answer 2 from the section's handler stops the copy before a recipient is asked for.
        if (DoHandleEvent(MSG_ON_SAVE_DB) == 2)
            return;
        // Yes copies within the current declarant. No, or a quadro that is not made of elements,
        // leads to the list of declarants.
        if (FTipoQuadro == tqElementi
            && ViewQueryMessaggio(QStringLiteral("Effettuare la duplica sul dichiarante selezionato?"), QString(),
                                  MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
                   == MR_YES) {
            destinatario = CurrKey1;
        } else {
            QStringList colonne{QStringLiteral("key1"), PrgConf.CurrDich.NomeCampoCognome};
            // The column of the first name is optional in the configuration; the list then shows
            // key and surname only.
            if (!PrgConf.CurrDich.NomeCampoNome.isEmpty())
                colonne << PrgConf.CurrDich.NomeCampoNome;
            QVariant scelto;
            if (!ViewDBGridFormBySQL(SQLSelect(colonne) + SQLFrom(GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno))
                                         + SQLOrderBy({PrgConf.CurrDich.NomeCampoCognome}, true),
                                     {}, QString(), QString(), false, QString(), QString(), scelto,
                                     QStringLiteral("key1"), PrgConf.SelDich.IdRes, CurrKey1, QStringLiteral("key1"),
                                     QStringLiteral("Elenco")))
                return;
            destinatario = VariantToStr(scelto).trimmed();
        }
        if (destinatario.isEmpty())
            return;
        // destinatario stays as chosen and is compared with CurrKey1 below; chiave is what goes
        // into the condition and the new row.
        const QString chiave = isRegistro(CurrIdRes) ? GetCodFiscReale(destinatario) : destinatario;
        const TIstruzioneSQL condizione = SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave);
        // Within the same declarant the copy takes the next free number. For another one it
        // follows the highest already there: elements up to 7 give 8, none gives 1.
        int nuovo = MaxInputElemento;
        if (FTipoQuadro == tqElementi && destinatario.compare(CurrKey1, Qt::CaseInsensitive) != 0)
            nuovo = SQLGetMax(CurrNomeTabella, QStringLiteral("key2"), condizione, 0).toInt() + 1;
        // A single quadro replaces the rows found under its key1, so a copy onto the same
        // declarant would only overwrite its own record.
        if (FTipoQuadro == tqSingolo && destinatario.compare(CurrKey1, Qt::CaseInsensitive) == 0) {
            ViewMessaggio({QStringLiteral("Impossibile effettuare la duplica del record su se stesso")});
            return;
        }
        // The handler is told the number of the source element; answer 4 forbids the copy.
        if (DoHandleEvent(MSG_BEFORE_DUPLICA_ELEMENTO, CurrKey2) == 4)
            return;
        if (FTipoQuadro == tqSingolo && SQLGetCount(CurrNomeTabella, QStringLiteral("key1"), condizione, 0).toInt() > 0
            && ViewQueryMessaggioRighe({QStringLiteral("Identificativo già presente."), QStringLiteral("Si vuole sostituire?")},
                                       QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
                   != MR_YES)
            return;

        // The row replaced and the copy go together or not at all.
        TIstruzioneSQL sql = SQLSelect({}) + SQLFrom(CurrNomeTabella) + SQLWhere(condizione);
        // For elements the condition points at the new number, so the query serves to append. For
        // a single quadro it finds all the rows under the key, which are the ones to be replaced.
        if (FTipoQuadro == tqElementi)
            sql = sql + SQLAnd(SQLCondizioneNumero(QStringLiteral("key2"), opUguale, nuovo));
        TTransazione transazione;
        if (!transazione.Inizia())
            return;
        bool copiato = false;
        TUniQuery* q = nullptr;
        try {
            q = EseguiQuery(sql, true, QStringLiteral("Duplica elemento in corso...: ") + CurrKey1);
            if (q) {
                // Each Delete shortens the set, and the loop ends when it is empty. Only a single
                // quadro gets here; existing elements are not removed.
                while (FTipoQuadro == tqSingolo && !q->IsEmpty())
                    q->Delete();
                q->Append();
                // The copy is taken from the fields on screen, not from the stored row, so changes
                // not yet saved are part of it.
                if (ScriviCampiSuDataSet(q)) {
                    // The keys are set after the fields, so the recipient's values prevail over
                    // any key the fields may have written.
                    q->FieldByName(QStringLiteral("key1")).SetAsString(chiave);
                    if (FTipoQuadro == tqElementi)
                        q->FieldByName(QStringLiteral("key2")).SetAsInteger(nuovo);
                    // The state is rebuilt from the two flags: empty, "R", "M" or "RM", with R
                    // always first.
                    QString stato;
                    if (FQuadroDaRivedere)
                        stato += QLatin1Char('R');
                    if (FCalcoloManuale)
                        stato += QLatin1Char('M');
                    q->FieldByName(QStringLiteral("ultmoddate")).SetAsString(DataOraToAAAAMMGGHHMM(QDateTime::currentDateTime()));
                    q->FieldByName(QStringLiteral("newstatus")).SetAsString(stato);
                    q->FieldByName(QStringLiteral("username")).SetAsString(PrgConf.AppInfo.UserName);
                    q->Post();
                    // Success depends on the commit, not on the Post: if the commit fails, the
                    // operator gets the failure message.
                    copiato = transazione.Consolida();
                } else {
                    // The appended row is dropped and Consolida is not reached; copiato stays
                    // false and the message below says so.
                    q->Cancel();
                }
            }
        } catch (...) {
            // The dataset is closed before the transaction ends, as on the normal path; the
            // exception then goes on to the outer handler, which logs it.
            if (q)
                ChiudiDataSet(q);
            transazione.Fine();
            throw;
        }
        if (q)
            ChiudiDataSet(q);
        transazione.Fine();
        if (!copiato) {
            ViewMessaggio({QStringLiteral("Duplica non eseguita: i dati sono rimasti come erano.")});
            return;
        }
        // Only a copy within the shown declarant changes its count. With four elements
        // MaxInputElemento is 5: the copy takes 5 and the counter becomes 6. An operator who was
        // typing a new element as 5 is moved to 6, and the label shows 5 in total.
        if (FTipoQuadro == tqElementi && destinatario.compare(CurrKey1, Qt::CaseInsensitive) == 0) {
            const bool sulNuovo = CurrKey2 == MaxInputElemento;
            ++MaxInputElemento;
            if (sulNuovo) {
                CurrKey2 = MaxInputElemento;
                EditSelezione->setText(IntToStr(CurrKey2));
            }
            LayoutLabelElementi->setText(QStringLiteral("Totale elementi: ") + IntToStr(MaxInputElemento - 1));
        }
        // The recipient stays readable here while the section's handler reacts to the copy, and is
        // cleared once the final message has been shown.
        PrgConf.Key1Duplica = destinatario;
        DoHandleEvent(MSG_AFTER_DUPLICA_ELEMENTO, nuovo);
        if (FTipoQuadro == tqElementi)
            AggiornaNavigazione();
        ViewMessaggio({QStringLiteral("Duplica effettuata"), QStringLiteral("Codice fiscale: ") + destinatario,
                       QStringLiteral("Elemento: ") + IntToStr(nuovo)});
        PrgConf.Key1Duplica.clear();
    } catch (...) {
        // Nothing goes beyond this point: the error is logged with the recipient, which is empty
        // if the failure came before the choice.
        LogEccezioneParametri(QStringLiteral("Duplica"), {QStringLiteral("Key1: ") + destinatario});
    }
}

// ---------------------------------------------------------------- other commands

namespace {
// Shared by the two methods below, so the text removed from the title is exactly the one that was
// added.
constexpr QLatin1String SUFFISSO_SOLA_CONSULTAZIONE(" (Quadro di sola consultazione)");
} // namespace

void TMaskForm::AspettoSolaConsultazione()
{
    setToolTip(QStringLiteral("Quadro di sola consultazione"));
    // The check lets the method run more than once without adding the suffix again.
    if (!windowTitle().endsWith(SUFFISSO_SOLA_CONSULTAZIONE))
        setWindowTitle(windowTitle() + SUFFISSO_SOLA_CONSULTAZIONE);
    PannelliStatus[2]->setText(QStringLiteral("Quadro di sola consultazione"));
}

// Gives the title without the read-only suffix, leaving the window's own title unchanged;
// PrintQuadro uses it for the file name and the report title.
QString TMaskForm::TitoloQuadro() const
{
    QString t = windowTitle();
    if (t.endsWith(SUFFISSO_SOLA_CONSULTAZIONE))
        t.chop(SUFFISSO_SOLA_CONSULTAZIONE.size());
    return t;
}

void TMaskForm::EseguiCalcolatrice()
{
    TMaskObj* o = CurrMaskObj;
    // Without a current field, or on one that has no calculator or cannot be written, the command
    // does nothing.
    if (!o || !o->Calcolatrice() || o->ReadOnly())
        return;
    QString risultato;
    ApriCalcolatrice(o->AsString(), true, risultato);
    // An empty result leaves the field's value as it was.
    if (!risultato.isEmpty())
        o->SetAsString(risultato);
}

void TMaskForm::EseguiCreaCodFisc()
{
    TMaskObj* o = CurrMaskObj;
    // The code is written only into an enabled, writable field of one of these two input types; on
    // any other field the form is not opened.
    if (!o || !o->Enabled() || o->ReadOnly()
        || (o->TipoInput != TIPO_INPUT_CODICI_ANAGRAFICA_UNICA && o->TipoInput != TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA))
        return;
    QString codice;
    GetCodiceFiscaleDaForm(codice);
    // If the form gives back no code, the field keeps its value.
    if (!codice.isEmpty())
        o->SetAsString(codice);
}
