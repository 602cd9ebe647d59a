/*
 * Finds what belongs to a coded field: its table, the description of its code, the values it may
 * take and the pop-ups and hint that help to fill it in. GetTabellaCodici maps an input type to a
 * table, and both the description query and the code list start from its result. Each field holds
 * its own lookup data and check table, which are opened and released here. The two list windows
 * are reached through replaceable functions kept in this unit, and as long as these are not set
 * the requests to open them do nothing. Chosen values go back into the field through SetAsString
 * or SetAsFloat.
 */
#include "masks/LibMaskLookup.h"

#include "database/engine/DataSet.h"
#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/engine/UniDataSet.h"
#include "database/engine/VirtualTable.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibMaskObjs.h"
#include "platform/EventGuard.h"

#include <QCalendarWidget>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QTreeWidget>


namespace {

TViewElencoCodici viewElencoCodici;
TViewTabellaDataSet viewTabellaDataSet;

inline constexpr int IMMAGINE_VALORE_ASSENTE = 121;

// One row per input type. descrizione may hold several columns separated by commas, which colonne
// takes apart when the query is built.
struct TRigaCodici {
    int tipo;
    const char* tabella;
    const char* descrizione;
    const char* chiave;
};

// The tbgen tables: list "select * from" the table, description by the key column.
const TRigaCodici TABELLE_GENERALI[] = {
    {TIPO_INPUT_REGIONI, "tbgen_regioni", "regione", "key1"},
    {TIPO_INPUT_CODICEATTIVITA, "tbgen_2007_atecofin", "descr", "key1"},
    {TIPO_INPUT_ENTILOCALI, "tbgen_eintiloc", "ente", "key1"},
    {TIPO_INPUT_PAESI, "tbgen_paesi", "descr", "key1"},
    {TIPO_INPUT_UFFICIOIVA, "tbgen_coiva", "descr", "key1"},
    {TIPO_INPUT_CODICETRIBUTO, "tbgen_f24_codici_tributo", "descrizion", "key1"},
    {TIPO_INPUT_CAUSALIINPS, "tbgen_cauinps", "descr", "key1"},
    {TIPO_INPUT_NATURAGIURIDICA, "tbgen_giuridica_2005", "descr", "key1"},
    {TIPO_INPUT_INAIL, "tbgen_inail", "descr", "key1"},
    {TIPO_INPUT_INPDAI, "tbgen_inpdai", "campo2", "campo1"},
    {TIPO_INPUT_INPS, "tbgen_inps", "comune", "key1"},
    {TIPO_INPUT_TABB, "tbgen_tabb", "descr", "key1"},
    {TIPO_INPUT_TABCATASTALI, "tbgen_tabcatas", "key2, descrizion, sigla_prov", "key1"},
    {TIPO_INPUT_ENTIPREVIDENZIALI, "tbgen_entiprev", "descr", "key1"},
    {TIPO_INPUT_PROVINCE, "tbgen_2009_prov2reg", "descrizion", "key1"},
    {TIPO_INPUT_CODICICARICA, "tbgen_carica2004", "descr", "key1"},
    {TIPO_INPUT_UFFICILOCALI, "tbgen_2007_uff_locali", "denominazi", "key1"},
    {TIPO_INPUT_CODICEATTIVITA2025, "tbgen_ateco2025", "descr", "key1"},
};

QStringList colonne(const QString& elenco)
{
    QStringList r;
    for (const QString& c : elenco.split(QLatin1Char(',')))
        r << c.trimmed();
    return r;
}

} // namespace

// The result is reset first, so a false return leaves no table from an earlier call in it. General
// tables are tried before the special cases, and there one column serves both as list key and as
// code.
bool GetTabellaCodici(int TipoInput, TTabellaCodici& t)
{
    t = TTabellaCodici();
    for (const TRigaCodici& r : TABELLE_GENERALI) {
        if (r.tipo != TipoInput)
            continue;
        t.Tabella = QString::fromLatin1(r.tabella);
        t.ColonneDescrizione = QString::fromLatin1(r.descrizione);
        t.ColonnaChiave = t.ColonnaCodice = QString::fromLatin1(r.chiave);
        t.Elenco = SQLSelect({}) + SQLFrom(t.Tabella);
        return true;
    }
    switch (TipoInput) {
    case TIPO_INPUT_CAP:
    case TIPO_INPUT_CODCATASTCOMUNE:
        // The shipped birthplace table lists the places in force only, so it needs no
        // condition on their end of validity.
        t.Tabella = QStringLiteral("tbgen_cfdati15");
        t.Elenco = SQLSelect({QStringLiteral("key1"), QStringLiteral("prov"), QStringLiteral("cap"),
                              QStringLiteral("comune"), QStringLiteral("zonepostal")})
                   + SQLFrom(t.Tabella);
        // Both types read the same table and differ in the column that is the code: "cap" for the
        // one, "key1" for the other. The descriptions differ to match, so the code is not repeated
        // in its own description.
        t.ColonnaChiave = t.ColonnaCodice = TipoInput == TIPO_INPUT_CAP ? QStringLiteral("cap") : QStringLiteral("key1");
        t.ColonneDescrizione =
            TipoInput == TIPO_INPUT_CAP ? QStringLiteral("comune, prov") : QStringLiteral("cap, comune, prov");
        return true;
    case TIPO_INPUT_CODICI_ANAGRAFICA_UNICA:
    case TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA:
    case TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA: {
        const QString registro = GetNomeTabella(0, meNessuno);
        // Without a registry table name there is nothing to query, and the caller is told that the
        // type has no table.
        if (registro.isEmpty())
            return false;
        t.Tabella = registro;
        t.Anagrafica = true;
        t.ColonneDescrizione = QStringLiteral("cogn_rag_s, nome");
        if (TipoInput == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA) {
            t.ColonnaChiave = t.ColonnaCodice = QStringLiteral("part_iva");
            t.Elenco = SQLSelect({QStringLiteral("part_iva"), QStringLiteral("cogn_rag_s"), QStringLiteral("nome")})
                       + SQLFrom(registro)
                       + SQLWhere(SQLCondizioneTesto(QStringLiteral("part_iva"), opDiverso, QString()));
        } else {
            t.ColonnaChiave = t.ColonnaCodice = QStringLiteral("key1");
            t.Elenco = SQLSelect({QStringLiteral("key1"), QStringLiteral("cogn_rag_s"), QStringLiteral("nome")})
                       + SQLFrom(registro);
            // Limits the list to keys of at least 16 characters. The description query is built
            // from Tabella and not from Elenco, so a shorter key typed by hand can still be
            // described.
            if (TipoInput == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA)
                t.Elenco = t.Elenco + TIstruzioneSQL(QStringLiteral("where length(key1) >= 16 "));
        }
        return true;
    }
    default:
        return false;
    }
}

// Selects the description columns alone, in the order in which GetDescrInput joins them.
TIstruzioneSQL SQLDescrizioneCodice(const TTabellaCodici& t, const QString& Codice)
{
    return SQLSelect(colonne(t.ColonneDescrizione)) + SQLFrom(t.Tabella)
           + SQLWhere(SQLCondizioneTesto(t.ColonnaCodice, opUguale, Codice));
}

// Only the first letter of the whole text is raised: "VIA ROMA" becomes "Via roma".
QString CapitalizzaDescrizione(const QString& testo)
{
    QString t = testo.toLower();
    if (!t.isEmpty())
        t[0] = t[0].toUpper();
    return t;
}

// Default comes back for an empty code, a type without codes, a missing table, a code that is not
// found and a failed query alike, so the caller cannot tell these apart.
QString GetDescrInput(int TipoInput, const QString& Code, const QString& Default)
{
    if (Code.isEmpty() || !IsTipoCodificato(TipoInput))
        return Default;
    QString risultato = Default;
    TUniQuery* q = nullptr;
    try {
        TTabellaCodici t;
        // a table of another program of the suite (the F24 tax codes) may not be installed:
        // no description then, rather than an error at every code typed
        if (!GetTabellaCodici(TipoInput, t) || !EsisteTabella(t.Tabella, false))
            return Default;
        q = EseguiQuery(SQLDescrizioneCodice(t, Code), false, QString(), true);
        // Only the first row is used. Its columns are joined in order: "ROMA" and "RM" give "Roma
        // - Rm".
        if (q && !q->IsEmpty()) {
            q->First();
            QStringList parti;
            for (int i = 0; i < q->FieldCount(); ++i)
                parti << CapitalizzaDescrizione(q->Fields(i).AsString().trimmed());
            risultato = parti.join(QStringLiteral(" - "));
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetDescrInput"),
                              {QStringLiteral("Tipo input: ") + IntToStr(TipoInput), QStringLiteral("Valore key: ") + Code});
    }
    ChiudiDataSet(q);
    return risultato;
}

// CurrValue remembers the code last described, which spares a query while the code stays the same.
// LookupKeyPress writes to the label without touching CurrValue, so the label can show a text
// while the code is empty.
void AggiornaDescrizioneCampo(TMaskObj* Campo)
{
    TMaskLabelInput* l = Campo->LabelInput();
    if (!l)
        return;
    const QString codice = Campo->AsString();
    // An empty code with text still on the label goes on to the clearing step, although CurrValue
    // may be empty too.
    if (codice.compare(l->CurrValue, Qt::CaseInsensitive) == 0 && !(codice.isEmpty() && !l->text().isEmpty()))
        return;
    if (codice.isEmpty()) {
        l->CurrValue.clear();
        l->setText(QString());
        l->setPixmap(QPixmap());
        l->ImageIndex = -1;
        return;
    }
    // Stored before the lookup, so another call with the same code returns early and does not
    // repeat the warning.
    l->CurrValue = codice;
    const int tipo = Campo->TipoInput;
    const QString descr =
        GetDescrInput(tipo, codice, tipo == TIPO_INPUT_CODICETRIBUTO ? QString() : QStringLiteral("???"));
    l->setText(descr);
    // The warning is given only while the field is being left, and not for the three registry
    // types, whose codes may be absent from the table without a message.
    if (descr == QLatin1String("???") && tipo != TIPO_INPUT_CODICI_ANAGRAFICA_UNICA
        && tipo != TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA && tipo != TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA
        && Campo->InOnExit()) {
        l->ImageIndex = IMMAGINE_VALORE_ASSENTE;
        ViewMessaggio({QStringLiteral("Valore non presente in tabella")}, QString(), MSG_KIND_ATTENZIONE);
    }
}

// ---------------------------------------------------------------- lookup state

void TMaskObj::SetDBLookup(const TIstruzioneSQL& SQL, const QString& TableName, TDataSet* DataSet,
                           const QString& FieldName)
{
    FLookupSQL = SQL;
    FLookupTableName = TableName;
    FLookupGiven = DataSet;
    FLookupFieldName = FieldName;
}

// The first source that is set wins: SQL text, then table name, then the given data set. A failed
// opening is logged and leaves the field without lookup data, which LookupKeyPress takes as
// nothing to do.
void TMaskObj::CreateLookup()
{
    try {
        // Releases the earlier query or table first, since the pointers to them are about to be
        // overwritten.
        DestroyLookup();
        if (!FLookupSQL.Testo.isEmpty()) {
            FLookupQuery = EseguiQuery(FLookupSQL, false, QString(), false);
            FLookupDataSet = FLookupQuery;
        } else if (!FLookupTableName.isEmpty()) {
            FLookupTable = ApriTabella(FLookupTableName, QString(), true, false, false, false);
            FLookupDataSet = FLookupTable;
        } else {
            FLookupDataSet = FLookupGiven;
        }
    } catch (...) {
        FLookupDataSet = nullptr;
        LogEccezione(QStringLiteral("CreateLookup"));
    }
}

// Closes only what CreateLookup opened; a data set given by the caller is just let go. The source
// settings stay, so CreateLookup can open it again.
void TMaskObj::DestroyLookup()
{
    try {
        if (FLookupQuery)
            ChiudiDataSet(FLookupQuery);
        if (FLookupTable)
            UnlockTabella(FLookupTable);
    } catch (...) {
        LogEccezione(QStringLiteral("DestroyLookup"));
    }
    // Cleared even after a failed close, so that a second call does not close the same object
    // twice.
    FLookupQuery = nullptr;
    FLookupTable = nullptr;
    FLookupDataSet = nullptr;
}

void TMaskObj::LiberaTabellaDiControllo()
{
    try {
        if (FTabellaDiControllo)
            UnlockTabella(FTabellaDiControllo);
    } catch (...) {
        LogEccezione(QStringLiteral("AssignTabellaDiControllo"));
    }
    FTabellaDiControllo = nullptr;
}

// A null DataSet removes the check and counts as success. False means that the table could not be
// created; the field is then left without a check and accepts every value.
bool TMaskObj::AssignTabellaDiControllo(TDataSet* DataSet, const QString& CampoDiControllo)
{
    // The old table goes first, even if creating the new one then fails.
    LiberaTabellaDiControllo();
    FNomeCampoTabellaDiControllo.clear();
    if (!DataSet)
        return true;
    try {
        FTabellaDiControllo = CreaTabellaVirtuale(DataSet, false);
    } catch (...) {
        LogEccezione(QStringLiteral("AssignTabellaDiControllo"));
        FTabellaDiControllo = nullptr;
    }
    if (!FTabellaDiControllo)
        return false;
    FNomeCampoTabellaDiControllo = CampoDiControllo;
    return true;
}

TDataSet* TMaskObj::TabellaDiControllo() const
{
    return FTabellaDiControllo;
}

void TMaskObj::ViewTabellaDiControllo()
{
    TDataSet* t = FTabellaDiControllo;
    if (!t || !t->FindField(FNomeCampoTabellaDiControllo) || !viewTabellaDataSet)
        return;
    QString scelto;
    // The field changes only when the window reports a choice; otherwise it keeps its value.
    if (viewTabellaDataSet(t, FNomeCampoTabellaDiControllo, AsString(), scelto))
        SetAsString(scelto);
}

// Rejects a value only when there is a table with the check column and no row matches. Blank
// values pass, so a mandatory field needs its own test. Blanks at both ends and case are ignored:
// " ab " matches "AB".
bool ControllaTabellaDiControllo(const TMaskObj* Campo, const QString& Valore)
{
    TDataSet* t = Campo->TabellaDiControllo();
    if (!t || Valore.trimmed().isEmpty())
        return true;
    TField* f = t->FindField(Campo->NomeCampoTabellaDiControllo());
    if (!f)
        return true;
    // Rows are read by column number, and the name is taken from the field found because the
    // search in the name list is case-sensitive.
    const int colonna = int(t->FieldNames().indexOf(f->FieldName()));
    for (int r = 0; r < t->RecordCount(); ++r)
        if (VariantToStr(t->ValoreInRiga(r, colonna)).trimmed().compare(Valore.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------- completion

void LookupKeyPress(TMaskObj* Campo, QChar Key)
{
    auto* le = qobject_cast<QLineEdit*>(Campo->InputControl());
    TDataSet* ds = Campo->LookupDataSet();
    if (!le || !ds || Campo->ReadOnly() || !Campo->Enabled())
        return;
    TField* chiave = ds->FindField(Campo->LookupFieldName());
    if (!chiave)
        return;
    const QChar c = Key.toUpper();
    // Other keys, such as punctuation and control characters, leave suggestion and label as they
    // are.
    if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
        return;
    QString testo = le->text();
    int inizio = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
    int lunghezza = le->hasSelectedText() ? int(le->selectedText().size()) : 0;
    // The key replaces the selection or goes in at the cursor: "AB12" with "12" selected and "c"
    // typed gives "ABC".
    QString tentativo = testo.left(inizio) + c + testo.mid(inizio + lunghezza);
    // A text longer than the key column could match no row, so it is cut to the column size when
    // one is known.
    const int max = chiave->Size();
    if (max > 0 && tentativo.size() > max)
        tentativo.truncate(max);

    auto* completer = le->completer();
    if (!completer) {
        // Created at the first key and reused afterwards. Model and completer are children of the
        // editor and are destroyed with it.
        completer = new QCompleter(new QStringListModel(le), le);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        le->setCompleter(completer);
    }
    auto* modello = qobject_cast<QStringListModel*>(completer->model());
    // Emptied before the search, so the suggestion for the previous key does not remain when
    // nothing matches.
    if (modello)
        modello->setStringList({});

    const int colonnaChiave = int(ds->FieldNames().indexOf(chiave->FieldName()));
    // The index is -1 when the data set lacks the column, and that part of the description is then
    // left out.
    const int colCognome = int(ds->FieldNames().indexOf(QStringLiteral("cogn_rag_s")));
    const int colNome = int(ds->FieldNames().indexOf(QStringLiteral("nome")));
    TMaskLabelInput* label = Campo->LabelInput();
    for (int r = 0; r < ds->RecordCount(); ++r) {
        const QString k = VariantToStr(ds->ValoreInRiga(r, colonnaChiave));
        if (!k.startsWith(tentativo, Qt::CaseInsensitive))
            continue;
        if (modello)
            modello->setStringList({k});
        if (label) {
            QString d = colCognome >= 0 ? CapitalizzaDescrizione(VariantToStr(ds->ValoreInRiga(r, colCognome))) : QString();
            const QString n = colNome >= 0 ? CapitalizzaDescrizione(VariantToStr(ds->ValoreInRiga(r, colNome))) : QString();
            if (!n.isEmpty())
                d += QStringLiteral(" - ") + n;
            label->setText(d);
        }
        // One match is enough. The label is cleared below only when the whole scan finds none.
        return;
    }
    if (label)
        label->setText(QString());
}

// ---------------------------------------------------------------- pop-ups

namespace {

// A list of the field's values that deletes itself on closing. The field is held by a QPointer,
// which turns null if the field is destroyed while the list is open.
class TPopupLista : public QTreeWidget {
public:
    explicit TPopupLista(TMaskObj* campo) : m_campo(campo)
    {
        setWindowFlags(Qt::Popup);
        setAttribute(Qt::WA_DeleteOnClose);
        setRootIsDecorated(false);
        bool conDescrizione = false;
        // One description that is not empty is enough to show the headers and widen the list from
        // 150 to 300.
        for (const QString& d : campo->ComboBoxDescrizione)
            conDescrizione = conDescrizione || !d.isEmpty();
        setColumnCount(2);
        setHeaderLabels({campo->ComboBoxColonna[0], campo->ComboBoxColonna[1]});
        setHeaderHidden(!conDescrizione);
        if (conDescrizione)
            setColumnWidth(0, 20);
        resize(conDescrizione ? 300 : 150, 200);
        const QString attuale = campo->AsString();
        QTreeWidgetItem* scelto = nullptr;
        for (int i = 0; i < campo->ComboBoxValore.size(); ++i) {
            // value(i) gives an empty text when there are fewer descriptions than values.
            auto* item = new QTreeWidgetItem(this, {campo->ComboBoxValore[i], campo->ComboBoxDescrizione.value(i)});
            if (!scelto && campo->ComboBoxValore[i].compare(attuale, Qt::CaseInsensitive) == 0)
                scelto = item;
        }
        // Without a match the first row is selected, so Enter has something to pick; in an empty
        // list this is still null.
        if (!scelto)
            scelto = topLevelItem(0);
        if (scelto) {
            setCurrentItem(scelto);
            scrollToItem(scelto);
        }
        connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { scegli(item); });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            scegli(currentItem());
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            // Escape leaves the field as it was and does not call HandleCloseUp.
            close();
            return;
        }
        QTreeWidget::keyPressEvent(e);
    }

private:
    void scegli(QTreeWidgetItem* item)
    {
        Guarded(QStringLiteral("HandleMaskTreeListClick"), [&] {
            if (item && m_campo)
                m_campo->SetAsString(item->text(0));
        });
        // Outside the guarded step, so the list also closes when there was no item to pick. The
        // deletion on closing is deferred to the event loop, so m_campo can still be read here.
        close();
        if (m_campo)
            m_campo->HandleCloseUp();
    }
    QPointer<TMaskObj> m_campo;
};

// The calendar counterpart of TPopupLista, with the same self-deletion and the same guarded
// pointer to the field.
class TPopupCalendario : public QCalendarWidget {
public:
    explicit TPopupCalendario(TMaskObj* campo) : m_campo(campo)
    {
        setWindowFlags(Qt::Popup);
        setAttribute(Qt::WA_DeleteOnClose);
        const double v = campo->AsFloat();
        // 0 stands for no date, and the calendar then keeps its own starting day.
        if (v != 0)
            setSelectedDate(ValoreToData(v));
        // Qt sends this signal on a double click or Enter, so a single click only moves the
        // selection.
        connect(this, &QCalendarWidget::activated, this, [this](QDate d) {
            Guarded(QStringLiteral("HandleMaskDateNavigatorDblClick"), [&] {
                if (m_campo && d.isValid())
                    m_campo->SetAsFloat(DataToValore(d));
            });
            close();
            if (m_campo)
                m_campo->HandleCloseUp();
        });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QCalendarWidget::keyPressEvent(e);
    }

private:
    QPointer<TMaskObj> m_campo;
};

} // namespace

// The pop-up has no parent and no pointer to it is kept, because it deletes itself when closed.
// Types that are neither list nor date open nothing.
void ApriPopupCampo(TMaskObj* Campo)
{
    QWidget* c = Campo->InputControl();
    if (!c || Campo->ReadOnly())
        return;
    QWidget* popup = nullptr;
    if (IsTipoLista(Campo->TipoInput))
        popup = new TPopupLista(Campo);
    else if (IsTipoData(Campo->TipoInput))
        popup = new TPopupCalendario(Campo);
    if (!popup)
        return;
    // A pop-up is placed in screen coordinates, so the lower left corner of the input control is
    // converted first.
    popup->move(c->mapToGlobal(QPoint(0, c->height())));
    popup->show();
    popup->setFocus();
}

// Returns the function that was set before, so a caller can put it back later.
TViewElencoCodici SetViewElencoCodici(TViewElencoCodici f)
{
    std::swap(f, viewElencoCodici);
    return f;
}

TViewTabellaDataSet SetViewTabellaDataSet(TViewTabellaDataSet f)
{
    std::swap(f, viewTabellaDataSet);
    return f;
}

void ApriElencoCodici(TMaskObj* Campo)
{
    TTabellaCodici t;
    if (!viewElencoCodici || !GetTabellaCodici(Campo->TipoInput, t))
        return;
    QString scelto;
    // The choice is written only when the window returns true.
    if (viewElencoCodici(t.Elenco, t.ColonnaChiave, Campo->AsString(), t.Anagrafica, scelto))
        Campo->SetAsString(scelto);
}

// ---------------------------------------------------------------- hint

void MostraHintCampo(TMaskObj* Campo)
{
    try {
        TUserHint& u = UserHint;
        TUserHintInfo& h = u.HintInfo;
        const int tipo = Campo->TipoInput;
        const QString valore = Campo->AsString();
        if (IsTipoData(tipo)) {
            u.Caption.clear();
            h.HintStr = QStringLiteral("F8 Calendario");
        } else if (IsTipoLista(tipo)) {
            const int i = Campo->IndexValoreComboBox(valore);
            if (i > 0 && !Campo->GetDescrizioneComboBox(i, QString()).isEmpty()) {
                u.Caption = QStringLiteral("Descrizione valore");
                h.HintStr = Campo->GetValoreComboBox(i, QString()) + QStringLiteral(": ")
                            + Campo->GetDescrizioneComboBox(i, QString());
            } else if (valore.isEmpty() || i > 0) {
                if (Campo->ComboBoxValore.isEmpty()) {
                    u.Caption.clear();
                    h.HintStr = QStringLiteral("F8 Elenco valori");
                } else {
                    u.Caption = QStringLiteral("F8 Elenco valori");
                    // At most 13 values are listed: 20 values give 13 lines and a last "Altro..".
                    QStringList righe = Campo->ComboBoxValore.mid(0, 13);
                    if (Campo->ComboBoxValore.size() > 13)
                        righe << QStringLiteral("Altro..");
                    h.HintStr = righe.join(QLatin1Char('\n'));
                }
            }
        } else if (IsTipoCodificato(tipo)) {
            u.Caption.clear();
            TMaskLabelInput* l = Campo->LabelInput();
            // The description is already on the label, so it is repeated here only when it does
            // not fit.
            h.HintStr = (l && l->TestoTroncato()) ? l->text() : QString();
        }
        // Puts a notice on top and moves the earlier caption into the text, so nothing is lost. A
        // read-only date field shows "Campo di sola lettura", an empty line and "F8 Calendario".
        // If the field is also mandatory and empty, that notice comes above these, as the last one
        // added.
        const auto avviso = [&](const QString& testo) {
            QString precedente = h.HintStr;
            if (!u.Caption.isEmpty())
                precedente = u.Caption + QLatin1Char('\n') + precedente;
            u.Caption = QStringLiteral("Informazione");
            h.HintStr = precedente.isEmpty() ? testo : testo + QStringLiteral("\n\n") + precedente;
        };
        if (Campo->ReadOnly())
            avviso(QStringLiteral("Campo di sola lettura"));
        if (Campo->Obbligatorio() && valore.isEmpty())
            avviso(QStringLiteral("Campo obbligatorio"));
        if (!Campo->HelpText.isEmpty()) {
            u.Caption = Campo->HelpCaption;
            h.HintStr = Campo->HelpText;
            // Longer help stays visible longer: each blank adds 1000, so a text with 12 blanks
            // adds 12000.
            h.HideTimeout += 1000 * int(Campo->HelpText.count(QLatin1Char(' ')));
        }
    } catch (...) {
    }
}
