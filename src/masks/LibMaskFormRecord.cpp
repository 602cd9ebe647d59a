// The record side of the mask form: the section's row loaded into the fields, saved
// back with its status columns, deleted; the single registry kept in step with the
// fields linked to it; the "Salva", "Salva ed esci" and "Cancella" commands.

#include "masks/LibMaskForm.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibDescrizioni.h"
#include "database/locks/LibLockUtils.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskApi.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

namespace {

// Sections 0, 98, 99 and 500 get two special treatments: ChiaveRecord passes their key through
// GetCodFiscReale, and EseguiSalva refreshes the registry lookup table after saving one of them.
bool isRegistro(int idRes)
{
    return idRes == 0 || idRes == 98 || idRes == 99 || idRes == 500;
}

// Decides how a field is judged empty: the types listed here by AsFloat() being zero, the others
// by their trimmed text. A 0 in a type 5 field therefore counts as not filled in, while the text
// "0" in a type 7 field counts as filled.
bool isTipoNumerico(int t)
{
    return (t >= 2 && t <= 6) || t == 9 || t == 10 || t == 15 || t == 16 || (t >= 24 && t <= 26);
}

void messaggio(const QStringList& righe)
{
    ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
}

// Handed to LockDelQuadro at each of the three lock checks of a save: before the save event,
// before the row is written and before the commit.
const QString kNonSalvatoLockPerso =
    QStringLiteral("Il quadro non è stato salvato: i dati inseriti sono rimasti nella maschera.");

// "yyyymmddhhmm" as "dd/mm/yyyy hh:mm"; a text with "/" or empty shows nothing.
QString dataUltimaModifica(const QString& s)
{
    if (s.isEmpty() || s.contains(QLatin1Char('/')))
        return QString();
    // The pieces are cut by position: "202403071530" gives day 07, month 03, year 2024, then 15
    // and 30, shown as "07/03/2024 15:30".
    return s.mid(6, 2) + QLatin1Char('/') + s.mid(4, 2) + QLatin1Char('/') + s.mid(0, 4) + QLatin1Char(' ')
           + s.mid(8, 2) + QLatin1Char(':') + s.mid(10, 2);
}

} // namespace

// Key1 in the form the table stores. Reading, writing, deleting and remembering the row must all
// go through here, or they would address different rows; lock release and the marking of dependent
// sections use CurrKey1 as it is.
QString TMaskForm::ChiaveRecord() const
{
    return isRegistro(CurrIdRes) ? GetCodFiscReale(CurrKey1) : CurrKey1;
}

// ---------------------------------------------------------------- load

bool TMaskForm::CaricaQuadro(bool EseguiRipresa)
{
    // The order of the steps counts: defaults and field setup come first so that the stored row
    // overrides them, the carry-over and calculation events work on the loaded values, the
    // registry is laid over the result, and the modified flag is cleared at the end.
    try {
        if (!FQuadroSolaConsultazione)
            for (TMaskObj* o : MaskObjList)
                o->AssignDefaultValues();
        // Reset before the read because CaricaRecord sets it only when a row is found; a section
        // without a row would otherwise keep the flag of the one shown before.
        SetQuadroDaRivedere(false);
        // Held off while the program itself fills the fields, and put back to true at the end of a
        // load that gets that far.
        FChangeTextColor = false;
        DoHandleEvent(MSG_SETUP_CAMPI);
        if (!LeggiRecordQuadro())
            return false;
        // This test has to follow the read, since CaricaRecord takes FCalcoloManuale from the
        // row's "newstatus". With manual calculation neither the carry-over nor the calculation
        // event is raised, whatever the caller asked.
        if (!FCalcoloManuale) {
            // A section open for consultation is shown as stored, so the caller's request for the
            // carry-over is dropped.
            if (FQuadroSolaConsultazione)
                EseguiRipresa = false;
            if (EseguiRipresa) {
                DoHandleEvent(MSG_DORIPRESA);
                DoHandleEvent(MSG_CALCOLO, 0);
            }
            CheckBoxDisabilitaControlli->setVisible(PrgConf.Impostazioni.VisualizzaFlagDisabilitaControlli);
        } else {
            CheckBoxDisabilitaControlli->setVisible(true);
        }
        // Comes after the two events so that the registry's names are the ones left on screen. A
        // recalculation skips it and works with the fields as the row gave them.
        if (!FRicalcolo)
            LeggiAnagrUnica();
        // Cleared only once the program has finished filling the fields, so that its own
        // assignments do not count as changes made by the operator.
        SetQuadroModificato(false);
        FChangeTextColor = true;
        if (FTipoQuadro == tqElementi) {
            AggiornaNavigazione();
            // Fields marked DisabilitaDopoIlPrimo can be edited on element 1 and are disabled on
            // the later ones. This is set again at each load because the same controls serve all
            // the elements.
            if (!FQuadroSolaConsultazione)
                for (TMaskObj* o : MaskObjList)
                    if (o->DisabilitaDopoIlPrimo && o->TipoInput != 0)
                        o->SetEnabled(CurrKey2 == 1);
        }
        // "Nuovo" makes sense only from a stored row; in insertion the window is already on a new
        // one.
        if (FTipoQuadro != tqFuoriSQ)
            Bottone(bmNuovo)->setEnabled(EditMode == emModifica);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CaricaQuadro"), GetStatusInfo(0, 0, 0));
        return false;
    }
}

void TMaskForm::AggiornaNavigazione()
{
    // MaxInputElemento is one past the highest stored number. With 4 elements it is 5, so "next"
    // works on 1 to 3 and is off on 4 and on the blank fifth; "previous" is off on the first.
    Bottone(bmPrecedente)->setEnabled(CurrKey2 > 1);
    Bottone(bmSuccessivo)->setEnabled(CurrKey2 < MaxInputElemento - 1);
}

// Finds the row for the current keys, sets EditMode from its presence and remembers it for the
// comparison made at save time. It returns false when the query fails or the number of rows makes
// no sense, and then no new row is remembered.
bool TMaskForm::LeggiRecordQuadro()
{
    const QString chiave = ChiaveRecord();
    TIstruzioneSQL sql = SQLSelect({}) + SQLFrom(CurrNomeTabella)
                         + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave));
    if (FTipoQuadro == tqElementi) {
        const int massimo = SQLGetMax(CurrNomeTabella, QStringLiteral("key2"),
                                      SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave), 0)
                                .toInt();
        // With key2 running from 1 to 3 the highest is 3, the next free number is 4 and the label
        // shows 3. The total is right because CancellaElementi leaves no holes in the numbering.
        MaxInputElemento = massimo + 1;
        LayoutLabelElementi->setText(QStringLiteral("Totale elementi: ") + IntToStr(MaxInputElemento - 1));
        // CurrKey2 at 0 asks for the first element. If the table has none it stays 0 and the next
        // test opens a new element 1.
        if (CurrKey2 == 0 && massimo > 0) {
            CurrKey2 = 1;
            EditSelezione->setText(QStringLiteral("1"));
        }
        // The number after the last stored one is a new element, so no row is looked for and the
        // defaults stay in the fields. The row is remembered as absent, which lets a save notice
        // that someone else has stored the same number in the meantime.
        if (CurrKey2 == 0 || CurrKey2 == MaxInputElemento) {
            EditSelezione->setText(IntToStr(MaxInputElemento));
            CurrKey2 = MaxInputElemento;
            SetEditMode(emInserimento);
            RicordaRiga(nullptr);
            return true;
        }
        sql = sql + SQLAnd(SQLCondizioneNumero(QStringLiteral("key2"), opUguale, CurrKey2));
    } else if (FTipoQuadro == tqFuoriSQ && chiave.isEmpty()) {
        // Without a code there is nothing to look up, so the window opens on a blank record.
        SetEditMode(emInserimento);
        RicordaRiga(nullptr);
        return true;
    }
    TUniQuery* q = EseguiQuery(sql);
    if (!q)
        return false;
    try {
        const int righe = q->RecordCount();
        bool esito = true;
        if (righe > 1) {
            messaggio({QStringLiteral("Numero elementi > 1"),
                       QStringLiteral("Per risolvere il problema effettuare il controllo elementi dal menu Archivi.")});
            // Numbers up to the highest stored one must exist, so a missing element is an error
            // here; for the other kinds of section no row simply means a new one.
            esito = false;
        } else if (righe == 0 && FTipoQuadro == tqElementi) {
            messaggio({QStringLiteral("Numero elementi = 0"), QStringLiteral("SQL: ") + sql.Descrizione()});
            esito = false;
        } else {
            // The mode is set before the fields are filled, and the row is remembered while the
            // dataset is still open, because its values are copied from there.
            SetEditMode(righe == 1 ? emModifica : emInserimento);
            if (righe == 1)
                CaricaRecord(q);
            RicordaRiga(righe == 1 ? q : nullptr);
        }
        ChiudiDataSet(q);
        return esito;
    } catch (...) {
        // The dataset is closed here before the exception goes on to CaricaQuadro, which logs it
        // and returns false.
        ChiudiDataSet(q);
        throw;
    }
}

void TMaskForm::CaricaRecord(TDataSet* DataSet)
{
    CaricaCampiDaDataSet(DataSet);
    // ScriviRecord does not write the status columns for this kind of section, so they are not
    // read either.
    if (FTipoQuadro == tqFuoriSQ)
        return;
    // A column the table lacks reads as empty text instead of stopping the load.
    const auto colonna = [&](const char* nome) {
        TField* f = DataSet->FindField(QString::fromLatin1(nome));
        return f ? f->AsString() : QString();
    };
    // The letters are looked for independently and in either case: "RM" sets both flags, an empty
    // text clears both. ScriviRecord builds the column again from the same two flags.
    const QString stato = colonna("newstatus");
    SetCalcoloManuale(stato.contains(QLatin1Char('M'), Qt::CaseInsensitive));
    SetQuadroDaRivedere(stato.contains(QLatin1Char('R'), Qt::CaseInsensitive));
    const QString utente = colonna("username").toLower();
    const QString data = dataUltimaModifica(colonna("ultmoddate").trimmed());
    PannelliStatus[4]->setText(utente + QStringLiteral(" il: ") + data);
}

// Fields and columns are paired by index, field i with column i, so the order of MaskObjList must
// follow that of the table. The load stops with an exception at the first disagreement rather than
// show a value in the wrong field.
bool TMaskForm::CaricaCampiDaDataSet(TDataSet* DataSet)
{
    if (MaskObjList.isEmpty())
        return false;
    // Only extra columns are refused; extra fields at the end of the list are tolerated and left
    // untouched by the loop's bounds.
    if (DataSet->FieldCount() > MaskObjList.size())
        GeneraEccezione(QStringLiteral("MaskObjList.Count < DataSet.Fields.Count"), QStringLiteral("CaricaCampiDaDataSet"));
    for (int i = 0; i < MaskObjList.size() && i < DataSet->FieldCount(); ++i) {
        TMaskObj* o = MaskObjList[i];
        const TResInfoData& d = o->ResInfoData();
        // An entry without a column name or with type 0 still takes up its index, so it is skipped
        // here and must not be taken out of the list.
        if (d.NomeCampo.isEmpty() || o->TipoInput == 0)
            continue;
        // Posizione counts from 1: the field at index 4 must declare 5.
        if (d.Posizione != i + 1)
            GeneraEccezioneRighe({QStringLiteral("Nome campo disallineato: ") + d.NomeCampo,
                                  QStringLiteral("Posizione Res: ") + IntToStr(i)});
        const TField& f = DataSet->Fields(i);
        switch (d.TipoCampo.toUpper().unicode()) {
        case 'A': {
            const QString v = f.IsNull() ? QString() : f.AsString().trimmed();
            // Dates kept as text are turned round for display: "20240307" becomes "07/03/2024". A
            // value that is not eight characters long is shown as it is.
            if (o->TipoInput == TIPO_INPUT_DATA_AAAA_MM_GG && v.size() == 8)
                o->SetAsString(v.mid(6, 2) + QLatin1Char('/') + v.mid(4, 2) + QLatin1Char('/') + v.left(4));
            else
                o->SetAsString(v);
            break;
        }
        case 'D':
            o->SetAsString(f.IsNull() ? QString() : DateToStr(f.AsDate()));
            break;
        case 'M':
            o->SetAsString(f.IsNull() ? QString() : f.AsString());
            break;
        case 'S':
            // A null number is shown as 0, here and in the decimal types below, and a later save
            // writes that 0 back in place of the null.
            o->SetAsInteger(f.IsNull() ? 0 : f.AsInteger());
            break;
        case 'N':
        case '$':
        case 'E':
            o->SetAsFloat(f.IsNull() ? 0.0 : f.AsFloat());
            break;
        default:
            GeneraEccezione(QStringLiteral("Campo non valido: ") + QString(d.TipoCampo), QStringLiteral("CaricaCampiDaDataSet"));
        }
    }
    return true;
}

// The reverse of CaricaCampiDaDataSet, with the same pairing by index and the same check on
// Posizione. The dataset must already be in edit or insert state, which ScriviRecordQuadro sees
// to; posting is left to ScriviRecord.
bool TMaskForm::ScriviCampiSuDataSet(TDataSet* DataSet)
{
    if (MaskObjList.isEmpty())
        return false;
    for (int i = 0; i < MaskObjList.size() && i < DataSet->FieldCount(); ++i) {
        TMaskObj* o = MaskObjList[i];
        const TResInfoData& d = o->ResInfoData();
        if (d.NomeCampo.isEmpty() || o->TipoInput == 0)
            continue;
        if (d.Posizione != i + 1)
            GeneraEccezioneRighe({QStringLiteral("Nome campo disallineato: ") + d.NomeCampo,
                                  QStringLiteral("Posizione Res: ") + IntToStr(i)});
        TField& f = DataSet->Fields(i);
        switch (d.TipoCampo.toUpper().unicode()) {
        case 'A': {
            QString v = o->AsString();
            if (o->TipoInput == TIPO_INPUT_DATA_AAAA_MM_GG) {
                QDate data;
                // "07/03/2024" is stored as "20240307". An empty text, or one that does not parse
                // as a date, is stored as empty.
                v = (!v.isEmpty() && TryStrToDate(v, data)) ? data.toString(QStringLiteral("yyyyMMdd")) : QString();
            }
            f.SetAsString(v);
            break;
        }
        case 'D': {
            QDate data;
            // An empty or unparsable text leaves the date column null rather than keeping the old
            // date.
            if (TryStrToDate(o->AsString(), data))
                f.SetAsDate(data);
            else
                f.Clear();
            break;
        }
        case 'M':
            f.SetAsString(o->AsString());
            break;
        case 'S':
            f.SetAsInteger(o->AsInteger());
            break;
        case 'N':
        case '$':
        case 'E':
            f.SetAsFloat(o->AsFloat());
            break;
        default:
            GeneraEccezione(QStringLiteral("Campo non valido: ") + QString(d.TipoCampo), QStringLiteral("ScriviCampiSuDataSet"));
        }
    }
    return true;
}

// ---------------------------------------------------------------- save

bool TMaskForm::EsisteCampoCompilato() const
{
    // A mask with no fields cannot be judged, so it does not count as empty and
    // MSG_ON_QUADRO_VUOTO is not raised for it.
    if (MaskObjList.isEmpty())
        return true;
    for (const TMaskObj* o : MaskObjList) {
        // Buttons and hidden fields do not count, so a section whose only values are in hidden
        // fields is treated as empty.
        if (o->TipoInput == 0 || o->TipoInput == TIPO_INPUT_BOTTONE || !o->Visible())
            continue;
        if (isTipoNumerico(o->TipoInput) ? o->AsFloat() != 0 : !o->AsString().trimmed().isEmpty())
            return true;
    }
    return false;
}

bool TMaskForm::SpostaFocus(QWidget* w)
{
    // A widget that cannot take the focus, or a form not on screen, makes the move fail outright,
    // and Salva then stops before writing.
    if (!w || w->focusPolicy() == Qt::NoFocus || w->isHidden() || !w->isEnabled() || !isVisible())
        return false;
    // Moving the focus makes the field being left run its exit. Success is then judged by where
    // the focus really ended up, except in an inactive window, which does not hold the
    // application's focus and is taken as good.
    w->setFocus(Qt::OtherFocusReason);
    // A field that refuses its value keeps the focus.
    return QApplication::focusWidget() == w || !isActiveWindow();
}

void TMaskForm::FocusSuccessivo()
{
    focusNextChild();
}

bool TMaskForm::SalvaQuadro()
{
    // Noted beforehand because ScriviRecordQuadro clears the flag as soon as the row is posted. If
    // a later step or the commit fails, the flag has to go back up or the operator could leave
    // without being warned.
    const bool modificatoPrima = FQuadroModificato;
    EsitoUltimoSalva = Salva();
    // What was typed stays on screen, and counts as unsaved, unless it reached the table.
    if (EsitoUltimoSalva != TEsitoSalva::Salvato)
        SetQuadroModificato(modificatoPrima || FQuadroModificato);
    return EsitoUltimoSalva == TEsitoSalva::Salvato;
}

// Runs the whole save and tells three outcomes apart: Salvato, Rinunciato when the operator, an
// event or a lost lock stopped it, Fallito for the rest. The sequence is checks, save event, row,
// registry, dependent sections, after-save event, commit.
TEsitoSalva TMaskForm::Salva()
{
    if (FQuadroSolaConsultazione)
        return TEsitoSalva::Rinunciato;
    // Declared outside the try so that the closing code can still see whether it is open. It is
    // started only when the section asks for it.
    TTransazione transazione;
    TEsitoSalva esito = TEsitoSalva::Fallito;
    try {
        // The steps sit in a lambda so that each early return falls through to the common ending,
        // which forgets the remembered row and closes the transaction. A plain return there leaves
        // the outcome at Fallito, so anything else must be set first.
        [&] {
            if (FRicalcolo) {
                // A recalculation has no operator at the window: it skips the field checks, the
                // focus move and this lock check, and raises its own event. As in the normal save,
                // an answer of 2 gives up.
                if (DoHandleEvent(MSG_ON_SAVE_DB_RICALCOLO) == 2) {
                    esito = TEsitoSalva::Rinunciato;
                    return;
                }
            } else {
                // What a field holds is checked before its exit runs (one message, the
                // text and the focus stay) and again after (what the calculation wrote),
                // whether or not the focus could move.
                const QScopedValueRollback salvataggio(FSalvataggio, true);
                if (!ControllaValoriCampi()) {
                    esito = TEsitoSalva::Rinunciato;
                    return;
                }
                // The focus goes to the key box so that the field still being edited hands over
                // its value before anything is written. A refused move ends the save as Fallito.
                if (!SpostaFocus(FTipoQuadro == tqSingolo ? static_cast<QWidget*>(EditInfoKey1)
                                                          : static_cast<QWidget*>(EditSelezione)))
                    return;
                if (!ControllaValoriCampi()) {
                    esito = TEsitoSalva::Rinunciato;
                    return;
                }
                // nothing is written on a declarant whose lock this program no longer holds
                if (!LockDelQuadro(true, kNonSalvatoLockPerso)) {
                    esito = TEsitoSalva::Rinunciato;
                    return;
                }
                // Raised after the lock check, so that what a section does in this event is not
                // done under a lock already lost. An answer of 2 gives up without a message from
                // here.
                if (DoHandleEvent(MSG_ON_SAVE_DB) == 2) {
                    esito = TEsitoSalva::Rinunciato;
                    return;
                }
            }
            if (FTipoQuadro == tqFuoriSQ && EditSelezione->text().trimmed().isEmpty()) {
                messaggio({QStringLiteral("Codice non inserito")});
                return;
            }
            if (!EsisteCampoCompilato()) {
                // The section decides what an empty form means: 0 shows the message and gives up,
                // 2 gives up silently, and another answer lets the empty row be stored.
                const int r = DoHandleEvent(MSG_ON_QUADRO_VUOTO);
                if (r == 0) {
                    messaggio({QStringLiteral("Nessun campo compilato."), QStringLiteral("Il quadro non verrà salvato.")});
                    esito = TEsitoSalva::Rinunciato;
                    return;
                }
                if (r == 2) {
                    esito = TEsitoSalva::Rinunciato;
                    return;
                }
            }
            // An answer of 1 asks for a transaction. It must start before the row is written, so
            // that the row, the registry and the marks on dependent sections are undone together;
            // without it each write stands on its own.
            if (!FRicalcolo && DoHandleEvent(MSG_ON_SAVE_DB_INIT_TRANSACTION) == 1) {
                if (!transazione.Inizia())
                    return;
            }
            if (!ScriviRecordQuadro()) {
                // ScriviRecordQuadro returns false for several reasons. A non-empty FLockPersi
                // singles out the lost lock, which counts as given up instead of failed.
                if (!FLockPersi.isEmpty())
                    esito = TEsitoSalva::Rinunciato;
                return;
            }
            if (FTipoQuadro != tqFuoriSQ && !ScriviAnagrUnica())
                return;
            if (!FRicalcolo && FTipoQuadro != tqFuoriSQ) {
                // The other open mask windows are told to take up the new data. sendEvent returns
                // only after the event has been handled, so the event object can live on the
                // stack.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* altro = qobject_cast<TMaskForm*>(w); altro && altro != this) {
                        TEventoMessaggio ripresa(WM_RIPRESA_MASKFORM);
                        QApplication::sendEvent(altro, &ripresa);
                    }
            }
            if (FTipoQuadro != tqFuoriSQ)
                ImpostaQuadriDaRicalcolare(CurrKey1, RelazioniDipendenze);
            if (FRicalcolo) {
                DoHandleEvent(MSG_ON_AFTER_SAVE_DB_RICALCOLO);
            } else if (DoHandleEvent(MSG_ON_AFTER_SAVE_DB) == 2 && transazione.Aperta()) {
                // An answer of 2 can undo the save only while a transaction is open. Without one
                // the row is already in the table, so the answer is ignored and the outcome is
                // Salvato.
                esito = TEsitoSalva::Rinunciato;
                return;
            }
            if (transazione.Aperta()) {
                // The last moment at which the writes can still be undone, so the lock is checked
                // once more before the commit makes them permanent.
                if (!LockDelQuadro(false, kNonSalvatoLockPerso)) {
                    esito = TEsitoSalva::Rinunciato;
                    return;
                }
                if (!transazione.Consolida())
                    return;
            }
            esito = TEsitoSalva::Salvato;
        }();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("SalvaQuadro"), GetStatusInfo(0, 0, 0));
        esito = TEsitoSalva::Fallito;
    }
    // a save undone leaves the row unknown: the next one is not checked against it
    if (esito != TEsitoSalva::Salvato)
        FRigaLetta.Nota = false;
    if (transazione.Aperta()) {
        transazione.Fine();
        // No general message after a recalculation, nor after a lost lock, for which LockDelQuadro
        // was already given its own text.
        if (esito != TEsitoSalva::Salvato && !FRicalcolo && FLockPersi.isEmpty())
            messaggio({QStringLiteral("Il quadro non è stato salvato:"),
                       QStringLiteral("le modifiche alla base dati sono state annullate.")});
    }
    return esito;
}

// Reads the row again under the current keys, checks that it is still the one the operator started
// from, then appends or updates it. On a true return the row is posted, but an open transaction
// has yet to be committed by Salva.
bool TMaskForm::ScriviRecordQuadro()
{
    const QString chiave = ChiaveRecord();
    TIstruzioneSQL sql = SQLSelect({}) + SQLFrom(CurrNomeTabella)
                         + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave));
    if (FTipoQuadro == tqElementi)
        sql = sql + SQLAnd(SQLCondizioneNumero(QStringLiteral("key2"), opUguale, CurrKey2));
    TUniQuery* q = EseguiQuery(sql, true, QStringLiteral("Aggiornamento record: ") + chiave);
    if (!q)
        return false;
    // the table's lock has just used the lock list: a lock lost there writes nothing
    if (!LockDelQuadro(false, kNonSalvatoLockPerso)) {
        ChiudiDataSet(q);
        return false;
    }
    bool scritto = false;
    try {
        const int righe = q->RecordCount();
        // A recalculation only updates rows that exist; it does not create a missing one. In a
        // normal save no row means an insertion.
        if (righe == 0 && FRicalcolo) {
            messaggio({QStringLiteral("Impossibile salvare il quadro: record non trovato!"),
                       QStringLiteral("Key1: ") + chiave, QStringLiteral("Key2: ") + IntToStr(CurrKey2)});
        } else if (righe > 1) {
            // With more than one row under the same key it is not known which to update, so none
            // is touched.
            messaggio({QStringLiteral("Impossibile salvare il quadro: RecordCount > 1!"),
                       QStringLiteral("Key1: ") + chiave, QStringLiteral("Key2: ") + IntToStr(CurrKey2)});
        } else if (!FRicalcolo && RigaCambiataDaAltri(righe == 1 ? q : nullptr)) {
            // Yields empty text when the other user deleted the row, since there is then nothing
            // to read the name and date from.
            const auto colonna = [&](const char* nome) {
                TField* f = righe == 1 ? q->FindField(QString::fromLatin1(nome)) : nullptr;
                return f ? f->AsString().trimmed() : QString();
            };
            QStringList righeMessaggio{QStringLiteral("Il record è stato modificato da un altro utente")};
            if (righe == 0)
                righeMessaggio << QStringLiteral("(il quadro è stato cancellato)");
            else if (!colonna("username").isEmpty())
                righeMessaggio << QStringLiteral("Ultima modifica: ") + colonna("username").toLower()
                                      + QStringLiteral(" il: ") + dataUltimaModifica(colonna("ultmoddate"));
            righeMessaggio << QStringLiteral("I dati inseriti sono rimasti nella maschera e non sono stati salvati.")
                           << QStringLiteral("Salvando di nuovo si sostituiscono i dati dell'altro utente;")
                           << QStringLiteral("uscendo senza salvare si mantengono.");
            ViewMessaggio(righeMessaggio, QString(), MSG_KIND_ATTENZIONE);
            // the operator has seen the other's row: the next save is a choice
            RicordaRiga(righe == 1 ? q : nullptr);
        } else {
            if (righe == 0)
                q->Append();
            else
                q->Edit();
            // the row read again once the save is kept (a failed commit undoes it)
            scritto = ScriviRecord(q);
            // a window saved twice compares with what it wrote itself
            if (scritto)
                RicordaRiga(q);
        }
    } catch (...) {
        // A half-done edit or insertion is dropped before the dataset is closed; the exception
        // then reaches Salva, which logs it and reports Fallito.
        if (q->State() == dsEdit || q->State() == dsInsert)
            q->Cancel();
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
    // Cleared even though a transaction may still be open; SalvaQuadro puts the flag back if the
    // save does not go through.
    if (scritto)
        SetQuadroModificato(false);
    return scritto;
}

QVector<QVariant> TMaskForm::ValoriDaConfrontare(TDataSet* DataSet) const
{
    // the fields the window writes and who saved last, when; the columns other
    // routines keep in the row (the section states, "newstatus") do not count
    QVector<QVariant> valori;
    // Same walk and same skips as ScriviCampiSuDataSet, so the list holds exactly the columns a
    // save would overwrite. The fixed order lets two lists be compared position by position.
    for (int i = 0; i < MaskObjList.size() && i < DataSet->FieldCount(); ++i) {
        const TMaskObj* o = MaskObjList[i];
        if (!o->ResInfoData().NomeCampo.isEmpty() && o->TipoInput != 0)
            valori << DataSet->Fields(i).Value();
    }
    for (const char* nome : {"ultmoddate", "username"})
        if (TField* f = DataSet->FindField(QString::fromLatin1(nome)))
            valori << f->Value();
    return valori;
}

// Takes the snapshot that RigaCambiataDaAltri checks against. A null DataSet records that the row
// is known not to exist, which differs from Nota being false, where nothing is known and no
// comparison is made.
void TMaskForm::RicordaRiga(TDataSet* DataSet)
{
    FRigaLetta.Nota = true;
    FRigaLetta.Key1 = ChiaveRecord();
    FRigaLetta.Key2 = FTipoQuadro == tqElementi ? CurrKey2 : 0;
    FRigaLetta.Presente = DataSet != nullptr;
    FRigaLetta.Valori = DataSet ? ValoriDaConfrontare(DataSet) : QVector<QVariant>();
}

namespace {

bool stessoValore(const QVariant& a, const QVariant& b)
{
    const bool nullaA = !a.isValid() || a.isNull();
    const bool nullaB = !b.isValid() || b.isNull();
    // Null matches only null: a column that went from null to 0 counts as changed.
    if (nullaA || nullaB)
        return nullaA == nullaB;
    // Numbers of different types, such as an Int and a Double, are compared by value, since the
    // type a column comes back with may differ between two reads.
    const auto numero = [](const QVariant& v) {
        const int t = v.typeId();
        return t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
               || t == QMetaType::ULongLong;
    };
    if (numero(a) && numero(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // The tolerance grows with the size of the numbers. Around 1,000,000 it is about 0.001, so
        // a difference of 0.01 is a change; below 1 it stays at 1e-9.
        return std::abs(x - y) <= 1e-9 * std::max({1.0, std::abs(x), std::abs(y)});
    }
    // Values of different types that print the same are equal, so a mere difference in type raises
    // no false alarm.
    return a == b || a.toString() == b.toString();
}

} // namespace

// Compares the row just read with the one remembered, and answers false whenever there is no basis
// for a comparison. ScriviRecordQuadro calls it before touching the dataset, since Edit or Append
// would alter what is compared.
bool TMaskForm::RigaCambiataDaAltri(TDataSet* DataSet)
{
    // a row read under another key (a code given at save time) says nothing
    if (!FRigaLetta.Nota || FRigaLetta.Key1 != ChiaveRecord()
        || FRigaLetta.Key2 != (FTipoQuadro == tqElementi ? CurrKey2 : 0))
        return false;
    // Catches a row deleted since it was shown, and one that has appeared: if element 4 was opened
    // as new and someone else has stored a 4, the save would otherwise overwrite it.
    if (FRigaLetta.Presente != (DataSet != nullptr))
        return true;
    if (!DataSet)
        return false;
    const QVector<QVariant> ora = ValoriDaConfrontare(DataSet);
    // The lists differ in length when a column has come or gone since the load, and pairing them
    // by position would then be meaningless.
    if (ora.size() != FRigaLetta.Valori.size())
        return true;
    for (int i = 0; i < ora.size(); ++i)
        if (!stessoValore(ora[i], FRigaLetta.Valori[i]))
            return true;
    return false;
}

// Fills and posts a dataset already in edit or insert state. Each false return first cancels that
// state, so the caller only has to close the dataset.
bool TMaskForm::ScriviRecord(TDataSet* DataSet)
{
    if (CurrKey1.isEmpty()) {
        QString codice;
        if (ViewInputMessaggio(QStringLiteral("Nuovo codice"), QString(), codice, INPUT_EDIT, {}, MSG_KIND_CONFERMA,
                               {BTN_OK, BTN_ANNULLA}, BTN_OK)
            != MR_OK) {
            DataSet->Cancel();
            return false;
        }
        if (codice.trimmed().isEmpty()) {
            messaggio({QStringLiteral("Codice non assegnato")});
            DataSet->Cancel();
            return false;
        }
        // Set before the columns are written, because ChiaveRecord below builds the row's key1
        // from it.
        CurrKey1 = codice.trimmed();
    }
    if (!ScriviCampiSuDataSet(DataSet)) {
        DataSet->Cancel();
        return false;
    }
    // The keys are written after the fields, so that they prevail if a field of the mask is tied
    // to a key column.
    DataSet->FieldByName(QStringLiteral("key1")).SetAsString(ChiaveRecord());
    if (FTipoQuadro == tqElementi)
        DataSet->FieldByName(QStringLiteral("key2")).SetAsInteger(CurrKey2);
    if (FTipoQuadro != tqFuoriSQ) {
        QString stato;
        if (FQuadroDaRivedere)
            stato += QLatin1Char('R');
        if (FCalcoloManuale)
            stato += QLatin1Char('M');
        // Written as "yyyymmddhhmm", the form dataUltimaModifica takes apart. Together with the
        // user name it also makes this save visible to another window's comparison.
        DataSet->FieldByName(QStringLiteral("ultmoddate")).SetAsString(DataOraToAAAAMMGGHHMM(QDateTime::currentDateTime()));
        // The column is replaced as a whole by "R", "M", "RM" or an empty text; letters it held
        // besides these are not kept.
        DataSet->FieldByName(QStringLiteral("newstatus")).SetAsString(stato);
        DataSet->FieldByName(QStringLiteral("username")).SetAsString(PrgConf.AppInfo.UserName);
    }
    DataSet->Post();
    return true;
}

bool TMaskForm::ControllaCampiObbligatori()
{
    if (FRicalcolo)
        return true;
    for (TMaskObj* o : MaskObjList) {
        const int t = o->TipoInput;
        // Check boxes and buttons have no empty state, so they cannot be missing even when marked
        // as mandatory.
        if (!o->Obbligatorio() || t == 0 || t == TIPO_INPUT_CHECKBOX || t == TIPO_INPUT_BOTTONE)
            continue;
        // In a numeric field 0 counts as not filled in, so a mandatory amount cannot be saved as
        // zero.
        const bool vuoto = isTipoNumerico(t) ? o->AsFloat() == 0 : o->AsString().trimmed().isEmpty();
        if (!vuoto)
            continue;
        // The field gets the focus before the message opens, so the operator finds it ready once
        // the message is closed. Only the first missing field is reported.
        SetFocusByIdMask(o->ResInfoData().IdMask, false);
        if (QWidget* c = o->InputControl(); c && c->isVisible())
            c->setFocus();
        messaggio({QStringLiteral("Campo obbligatorio non compilato")});
        return false;
    }
    return true;
}

// Goes through the visible fields and stops at the first value refused and not accepted by the
// operator. One save calls it up to three times, once from EseguiSalva and twice from Salva, so a
// value already accepted must not be asked about again.
bool TMaskForm::ControllaValoriCampi()
{
    if (FRicalcolo || FQuadroSolaConsultazione)
        return true;
    for (TMaskObj* o : MaskObjList) {
        if (o->TipoInput == 0 || o->TipoInput == TIPO_INPUT_BOTTONE || !o->Controllo() || !o->Visible())
            continue;
        const TRifiutoCampo r = o->Rifiuto();
        // a value outside the field's list is never stored, whatever was answered on leaving it
        const bool lista = r.Elenco && IsTipoLista(o->TipoInput);
        if (!r || (!lista && o->RifiutoAccettato(r)))
            continue;
        // The focus goes first where the operator corrects it (the field, or for a
        // calculated one the first field it comes from that can take it), while the
        // window is active: the field it leaves runs its exit as usual.
        TMaskObj* dove = o;
        if (o->ReadOnly() || o->ValoreCalcolato())
            for (TMaskObj* d : OriginiCompilate(o))
                if (!d->ReadOnly() && d->Visible() && d->Enabled()) {
                    dove = d;
                    break;
                }
        {
            // The rollback restores the earlier value, not simply false, because inside Salva the
            // flag is already up and must stay so.
            const QScopedValueRollback salvataggio(FSalvataggio, true);
            SetFocusByIdMask(dove->ResInfoData().IdMask, false);
            if (QWidget* c = dove->InputControl(); c && c->isVisible() && QApplication::focusWidget() != c)
                c->setFocus();
        }
        QStringList righe = r.Righe;
        // The field's own lines are added when the refusal does not name it, and for a calculated
        // value, where the focus may be on a different field from the one refused.
        if (!righe.join(QLatin1Char('\n')).contains(o->NomeVisibile()) || o->ValoreCalcolato())
            righe << RigheCampo(o);
        // Where the settings allow forcing a limit, the operator may keep the value. AccettaValore
        // is called on the field so that the RifiutoAccettato test above can let it pass on the
        // next check. List values do not get this choice.
        if (r.Forzabile && !lista && PrgConf.Impostazioni.DisabilitaControlloLimiti) {
            if (TMaskObj::DialogoControllo(righe)) {
                o->AccettaValore();
                continue;
            }
            return false;
        }
        righe << QString()
              << (lista ? QStringLiteral("Scegliere un valore dell'elenco (F8): il quadro non è stato salvato.")
                        : QStringLiteral("Il quadro non è stato salvato."));
        ViewMessaggio(righe, QString(), MSG_KIND_ATTENZIONE);
        return false;
    }
    return true;
}

// Runs the commands "Salva" and "Salva ed esci". True also covers the cases with nothing to do,
// such as a disabled button or a section in consultation, so it does not prove that a row was
// written.
bool TMaskForm::EseguiSalva(bool Chiudi, bool Ricarica)
{
    // Messages and events during a save can bring a second command here; it is dropped while the
    // first is still running.
    if (FInSalva)
        return true;
    // Tested before the plain consultation case, which returns true: here typed data are still
    // unsaved, so the operator must be told and the command must fail.
    if (FQuadroSolaConsultazione && !FLockPersi.isEmpty()) {
        ViewMessaggio(QStringList{QStringLiteral("Il quadro non è stato salvato: è in sola consultazione perché questa "
                                                 "postazione non ha più in uso:")}
                          << FLockPersi << QString()
                          << QStringLiteral("I dati inseriti sono rimasti nella maschera. Per continuare chiudere il "
                                            "quadro e riaprirlo: si legge come lo ha lasciato l'altra postazione."),
                      QString(), MSG_KIND_ATTENZIONE);
        return false;
    }
    if (FQuadroSolaConsultazione || !Bottone(bmSalva)->isEnabled())
        return true;
    FInSalva = true;
    // The destructor lowers FInSalva on each return below and on an exception; a flag left up
    // would turn the later saves into silent no-ops.
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FInSalva};
    if (!ControllaValoriCampi() || !ControllaCampiObbligatori())
        return false;
    if (!SalvaQuadro())
        return false;
    if (isRegistro(CurrIdRes))
        AggiornaTabellaLookupAnagraficaUnica();
    if (Chiudi) {
        // The code's lock goes when the window closes.
        Esci(1);
        return true;
    }
    // Reading the row back turns an insertion into an edit and renews the remembered row. After
    // saving a new element 4 the highest number is 4, so the reload finds it as a stored row and 5
    // becomes the next free one.
    switch (FTipoQuadro) {
    case tqSingolo:
        CaricaQuadro(Ricarica);
        break;
    case tqElementi:
        CaricaQuadro(Ricarica);
        FocusSuccessivo();
        break;
    case tqFuoriSQ:
        // The code stays shown, so it stays locked (released when another is read).
        EditSelezione->setText(CurrKey1);
        CaricaQuadro(Ricarica);
        break;
    }
    return true;
}

// ---------------------------------------------------------------- delete

bool TMaskForm::EseguiCancella()
{
    if (FQuadroSolaConsultazione || !Bottone(bmCancella)->isEnabled())
        return false;
    // A record in insertion has no row in the table yet, so there is nothing to delete.
    if (EditMode == emInserimento) {
        messaggio({QStringLiteral("Impossibile cancellare un quadro/elemento in fase di inserimento")});
        return false;
    }
    if (!ConfermaCancellazione())
        return false;
    switch (FTipoQuadro) {
    case tqSingolo:
        Esci(2);
        break;
    case tqElementi:
        // Zero sends LeggiRecordQuadro to the first element left, or to a new element 1 if that
        // was the last.
        CurrKey2 = 0;
        CaricaQuadro(true);
        break;
    case tqFuoriSQ:
        // The lock must be released while CurrKey1 still holds the code; after the clear there
        // would be no key to release.
        EndLock(CurrKey1, ltKey);
        CurrKey1.clear();
        EditSelezione->clear();
        CaricaQuadro(true);
        break;
    }
    return true;
}

bool TMaskForm::ConfermaCancellazione()
{
    // The section named in PrgConf.SelDich cannot be deleted from its mask; the operator is sent
    // to the Archivi menu.
    if (CurrIdRes == PrgConf.SelDich.IdRes) {
        messaggio({QStringLiteral("Per effettuare la cancellazione definitiva,"),
                   QStringLiteral("andare nel menu Archivi alla voce: Elimina ") + PrgConf.SelDich.LabelCaption});
        return false;
    }
    const QString domanda = FTipoQuadro == tqElementi
                                ? QStringLiteral("Si conferma la cancellazione dell'elemento n. ") + IntToStr(CurrKey2)
                                      + QLatin1Char('?')
                                : QStringLiteral("Si conferma la cancellazione?");
    if (ViewQueryMessaggio(domanda, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI) != MR_YES)
        return false;
    // Checked after the answer, since the lock may be lost while the question stays open.
    if (!LockDelQuadro(true, QStringLiteral("Cancellazione non eseguita: i dati sono rimasti come erano.")))
        return false;
    // Here the answer that stops the operation is 3, not the 2 used by the save events, and no
    // message follows.
    if (DoHandleEvent(MSG_ON_DELETE_DB) == 3)
        return false;
    const bool cancellato = CancellaRecordQuadro();
    if (FTipoQuadro != tqFuoriSQ)
        ImpostaQuadriDaRicalcolare(CurrKey1, RelazioniDipendenze);
    if (!cancellato)
        messaggio({QStringLiteral("Cancellazione non eseguita: i dati sono rimasti come erano.")});
    return cancellato;
}

bool TMaskForm::CancellaRecordQuadro()
{
    const QString chiave = ChiaveRecord();
    // A section with one row per key needs one delete and no renumbering, so no transaction is
    // opened, and the after-delete event is raised whatever the result.
    if (FTipoQuadro != tqElementi) {
        const bool ok = DeleteRecords(CurrNomeTabella, {QStringLiteral("key1")}, {chiave}, QStringLiteral("and"));
        DoHandleEvent(MSG_ON_AFTER_DELETE_DB);
        return ok;
    }
    // The element's row and the renumbering of the others go together or not at all.
    TTransazione transazione;
    if (!transazione.Inizia())
        return false;
    bool ok = false;
    bool evento = false;
    try {
        ok = CancellaElementi(chiave, evento);
        // The commit is tried only if both the delete and the renumbering succeeded, and its own
        // failure also makes the deletion fail.
        ok = ok && transazione.Consolida();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CancellaRecordQuadro"), GetStatusInfo(0, 0, 0));
        ok = false;
    }
    transazione.Fine();
    // Raised once the transaction is over, and only when other elements were renumbered, which is
    // what CancellaElementi reports through evento.
    if (ok && evento)
        DoHandleEvent(MSG_ON_AFTER_DELETE_DB);
    return ok;
}

// Deletes the element and closes the gap it leaves, within the caller's transaction. A false
// return means that the caller must not commit.
bool TMaskForm::CancellaElementi(const QString& chiave, bool& evento)
{
    evento = false;
    if (!DeleteRecords(CurrNomeTabella, {QStringLiteral("key1"), QStringLiteral("key2")}, {chiave, CurrKey2},
                       QStringLiteral("and")))
        return false;
    // With FCompattaElementi the renumbering is left to RicompattaElementi; otherwise only the
    // last element is moved, further down.
    if (FCompattaElementi) {
        evento = RicompattaElementi(CurrNomeTabella, chiave);
        return evento;
    }
    // The last element, or the only one, leaves no hole to fill.
    const int massimo = SQLGetMax(CurrNomeTabella, QStringLiteral("key2"),
                                  SQLCondizioneTesto(QStringLiteral("key1"), opUguale, chiave), 0)
                            .toInt();
    if (massimo == 0 || CurrKey2 > massimo)
        return true;
    evento = true;
    // The last element takes the number just freed. With 1 to 5 stored and 2 deleted, 5 becomes 2
    // and 1 to 4 remain; with 5 deleted the highest is 4 and the test above has already returned.
    // Element order is not kept.
    return SetValoreCampo(CurrNomeTabella, {QStringLiteral("key1"), QStringLiteral("key2")}, {chiave, massimo},
                          {QStringLiteral("key2")}, {CurrKey2}, MODO_AGGIORNA, true);
}

// ---------------------------------------------------------------- single registry

void TMaskForm::LeggiAnagrUnica()
{
    // Cleared first, so that each early exit leaves the registry row marked as not read;
    // ScriviAnagrUnica then writes only the fields that have a value and cannot blank the rest.
    CodiceAULetto.clear();
    if (FQuadroSolaConsultazione || CurrKey1.isEmpty() || NomeCampiAUExt.isEmpty())
        return;
    const QString codice = GetCodFiscReale(CurrKey1);
    QVariantList valori(NomeCampiAUExt.size());
    try {
        if (!GetValoreCampi(GetNomeTabella(0, meNessuno), QStringLiteral("key1"), codice, NomeCampiAUExt, valori,
                            false))
            return;
        // The three lists are matched by position: the column name, the field it goes to and the
        // value read. The shortest one sets the limit.
        for (int i = 0; i < NomeCampiAUExt.size() && i < IdMaskDestAUExt.size() && i < valori.size(); ++i) {
            const QString v = VariantToStr(valori.at(i)).trimmed();
            if (v.isEmpty())
                continue;
            const QString nome = NomeCampiAUExt.at(i).toLower();
            TMaskObj* o = GetMaskObj(IdMaskDestAUExt.at(i), false);
            if (!o)
                continue;
            // The two name columns replace what the section holds, so the registry prevails for
            // them; the others only fill fields left empty.
            if (nome == QLatin1String("cogn_rag_s") || nome == QLatin1String("nome") || o->AsString().isEmpty())
                o->SetAsString(v);
        }
        // Set only after the fields have been filled. From here on an emptied field is written
        // back to the registry as empty.
        CodiceAULetto = codice;
    } catch (...) {
        QStringList testi;
        for (const QVariant& v : valori)
            testi << VariantToStr(v);
        LogEccezioneParametri(QStringLiteral("LeggiAnagrUnica"),
                              {QStringLiteral("Key1: ") + CurrKey1,
                               QStringLiteral("Valore campi AU: ") + testi.join(QLatin1Char('\n')),
                               QStringLiteral("Nome tabella: ") + GetNomeTabella(0, meNessuno)});
    }
}

// Does for a code typed in a field what LeggiAnagrUnica does for the section's key, and keeps the
// code read on the field itself. With forzato the registry's values replace all the linked fields,
// empty ones included.
void TMaskForm::HandleIdMaskToAnagrUnica(TMaskObj* campo, bool forzato)
{
    if (FQuadroSolaConsultazione || !campo)
        return;
    const QString codice = campo->AsString().trimmed();
    try {
        if (codice.isEmpty()) {
            if (forzato)
                messaggio({QStringLiteral("Codice fiscale/Partita I.V.A. non inserita")});
            // Without a code the linked fields would still describe the previous person, so they
            // are emptied and the code read is forgotten.
            for (int id : campo->IdMaskDestAU)
                if (TMaskObj* o = GetMaskObj(id, false))
                    o->SetAsString(QString());
            campo->CodiceAULetto.clear();
            return;
        }
        if (campo->NomeCampiAU.isEmpty())
            return;
        QVariantList valori(campo->NomeCampiAU.size());
        // A code not in the registry leaves the linked fields as typed. CodiceAULetto keeps the
        // earlier code, so the save sees a row not read and writes only the fields with a value.
        if (!GetValoreCampi(GetNomeTabella(0, meNessuno), QStringLiteral("key1"), codice, campo->NomeCampiAU, valori,
                            false))
            return;
        campo->CodiceAULetto = codice;
        for (int i = 0; i < campo->NomeCampiAU.size() && i < campo->IdMaskDestAU.size() && i < valori.size(); ++i) {
            const QString v = VariantToStr(valori.at(i)).trimmed();
            TMaskObj* o = GetMaskObj(campo->IdMaskDestAU.at(i), false);
            if (!o || (v.isEmpty() && !forzato))
                continue;
            const QString nome = campo->NomeCampiAU.at(i).toLower();
            if (forzato || nome == QLatin1String("cogn_rag_s") || nome == QLatin1String("nome") || o->AsString().isEmpty())
                o->SetAsString(v);
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("HandleIdMaskToAnagrUnica"), {QStringLiteral("Key: ") + codice});
    }
}

void TMaskForm::HandleIdMaskTabellaAnagrUnica(TMaskObj* campo)
{
    if (!campo)
        return;
    try {
        const QString registro = GetNomeTabella(0, meNessuno);
        if (registro.isEmpty())
            return;
        QStringList colonne = ReadStringRes(0, QString::fromLatin1(SEZIONE_GLOBALE), QStringLiteral("ViewListaNomeCampi"),
                                            QString())
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString& c : colonne)
            c = c.trimmed();
        // The names are put in the query as a list of columns, so the asterisk is removed.
        colonne.removeAll(QStringLiteral("*"));
        QVariant scelto;
        if (ViewDBGridFormBySQL(SQLSelect(colonne) + SQLFrom(registro), {}, QString(), QString(), false, QString(),
                                QString(), scelto, QStringLiteral("key1"), 0, campo->AsString(), QStringLiteral("key1"),
                                QStringLiteral("Anagrafica centrale"))
            && !VariantToStr(scelto).isEmpty())
            campo->SetAsString(VariantToStr(scelto));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("HandleIdMaskTabellaAnagrUnica"),
                              {QStringLiteral("Key: ") + campo->AsString()});
    }
}

namespace {

// The registry columns a save may write: every one of a row the fields were filled
// from; of any other row only those the fields give a value, so that a row never read
// (a failed read, a recalculation, a code typed but not looked up) loses nothing.
bool scriviColonneAnagrafica(const QString& codice, const QString& codiceLetto, const QStringList& colonne,
                             const QList<int>& idMask)
{
    // Upper and lower case do not matter: "abc1" typed and "ABC1" read are the same row. Only then
    // may an empty field blank its column.
    const bool letta = codiceLetto.compare(codice, Qt::CaseInsensitive) == 0;
    QStringList nomi;
    QVariantList valori;
    for (int i = 0; i < colonne.size() && i < idMask.size(); ++i) {
        const QString v = GetAsStringByIdMask(idMask.at(i), false);
        if (!letta && v.trimmed().isEmpty())
            continue;
        nomi << colonne.at(i);
        valori << v;
    }
    // Having nothing to write counts as success, so a section with these fields empty can still be
    // saved.
    return nomi.isEmpty() || ScriviCampiAnagraficaUnica(codice, nomi, valori);
}

} // namespace

// Writes the linked fields' rows first, then the row of the section's own key. The first failure,
// or an exception, returns false and makes Salva end as Fallito; what was already written is
// undone only if a transaction is open.
bool TMaskForm::ScriviAnagrUnica()
{
    if (CurrKey1.isEmpty())
        return true;
    try {
        for (TMaskObj* o : MaskObjList) {
            if (!o->LinkAnagrUnica || o->NomeCampiAU.isEmpty())
                continue;
            const QString codice = o->AsString().trimmed();
            if (codice.isEmpty())
                continue;
            if (!scriviColonneAnagrafica(codice, o->CodiceAULetto, o->NomeCampiAU, o->IdMaskDestAU))
                return false;
        }
        if (!NomeCampiAUExt.isEmpty()
            && !scriviColonneAnagrafica(GetCodFiscReale(CurrKey1), CodiceAULetto, NomeCampiAUExt, IdMaskDestAUExt))
            return false;
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ScriviAnagrUnica"), {QStringLiteral("Key1: ") + CurrKey1});
        return false;
    }
}
