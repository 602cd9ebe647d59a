/*
 * Keeps a table in memory, its field definitions in m_definizioni and its rows in what Righe()
 * returns, and hands both over together when it opens. The structure is set while the table is
 * closed; Assign and PrendiDati close it, fill both from another data set and open it again. The
 * column methods at the end work on all the rows, and definitions and row values have to stay in
 * the same order and number.
 */
#include "database/engine/VirtualTable.h"

#include "database/engine/DBError.h"

TVirtualTable::TVirtualTable() = default;

void TVirtualTable::AddField(const QString& nome, TFieldType tipo, int size, int precision)
{
    if (Active())
        Errore(QStringLiteral("Impossibile aggiungere il campo %1: la tabella è aperta").arg(nome));
    // Names are compared without case, so Codice and CODICE count as the same field.
    for (const TFieldDef& d : m_definizioni)
        if (d.Name.compare(nome, Qt::CaseInsensitive) == 0)
            Errore(QStringLiteral("Campo già presente: ") + nome);
    TFieldDef d;
    d.Name = nome;
    d.DataType = tipo;
    d.Size = size;
    d.Precision = precision;
    m_definizioni.push_back(d);
}

void TVirtualTable::ClearFields()
{
    if (Active())
        Errore(QStringLiteral("Impossibile cambiare i campi: la tabella è aperta"));
    m_definizioni.clear();
    Righe().clear();
}

// Goes through AddField so that duplicate names are checked; the rows are dropped with the old
// fields.
void TVirtualTable::SetFieldDefs(const TFieldDefs& defs)
{
    ClearFields();
    for (const TFieldDef& d : defs)
        AddField(d.Name, d.DataType, d.Size, d.Precision);
}

void TVirtualTable::DoOpen()
{
    // The rows added while closed are moved out and passed on, so this step copies none of them.
    std::vector<TRiga> righe = std::move(Righe());
    ImpostaDati(m_definizioni, std::move(righe));
}

void TVirtualTable::EmptyTable()
{
    // A pending edit is cancelled while its row still exists.
    if (Active() && (State() == dsEdit || State() == dsInsert))
        Cancel();
    Righe().clear();
    if (Active()) {
        RicostruisciVista(0);
        First();
        Notifica(TCambioDataSet::Tutto);
    }
}

// Copies value by value, so the source keeps its rows; without conDati only the structure is
// taken. Required is cleared on the copied definitions.
void TVirtualTable::Assign(const TDataSet& sorgente, bool conDati)
{
    Close();
    TFieldDefs defs = sorgente.FieldDefs();
    for (TFieldDef& d : defs)
        d.Required = false;
    m_definizioni = defs;
    Righe().clear();
    if (conDati) {
        for (int r = 0; r < sorgente.RecordCount(); ++r) {
            QVector<QVariant> valori(defs.size());
            for (int c = 0; c < defs.size(); ++c)
                valori[c] = sorgente.ValoreInRiga(r, c);
            Righe().push_back(TRiga{TValoriRiga(valori), 0});
        }
    }
    Open();
    for (int i = 0; i < FieldCount(); ++i)
        Fields(i).SetReadOnly(false);
}

void TVirtualTable::PrendiDati(TDataSet& sorgente)
{
    // Read before the rows are taken, while the source is still as it was.
    TFieldDefs defs = sorgente.FieldDefs();
    std::vector<TRiga> righe;
    std::shared_ptr<TArchivioRighe> archivio;
    if (!PrendiRighe(sorgente, righe, archivio)) {
        // When the rows can't be taken they are copied, and the source is closed here so that it
        // isn't left open after handing over its data.
        Assign(sorgente, true);
        sorgente.Close();
        return;
    }
    Close();
    for (TFieldDef& d : defs)
        d.Required = false;
    m_definizioni = defs;
    Righe() = std::move(righe);
    // The rows may point into this store, so it must be kept for as long as they are.
    TieniArchivio(std::move(archivio));
    Open();
    for (int i = 0; i < FieldCount(); ++i)
        Fields(i).SetReadOnly(false);
}

void TVirtualTable::AggiungiCampo(const QString& nome, TFieldType tipo, const QVariant& valore, int size, int precision)
{
    AddField(nome, tipo, size, precision);
    const TFieldDef& d = m_definizioni.back();
    QVariant v;
    try {
        // Converted once and before any row is touched: on failure removing the definition is
        // enough to restore the table.
        v = ConvertiValoreCampo(valore, d);
    } catch (...) {
        m_definizioni.removeLast();
        throw;
    }
    const int prima = int(m_definizioni.size()) - 1;
    for (TRiga& r : Righe()) {
        // A row of another length is first brought to the old field count, so that the value lands
        // at the new field's index. With 3 fields before, a row of 2 values gets a NULL and then
        // the value at index 3.
        if (r.valori.size() != prima)
            r.valori.resize(prima);
        r.valori.aggiungi(v);
    }
}

void TVirtualTable::AssegnaColonna(const QString& campo, const QVariant& valore)
{
    TField& f = FieldByName(campo);
    // With neither hook set the column is written directly, without an Edit and Post for each row.
    if (!BeforePost && !AfterPost) {
        ScriviColonna(f.Index(), valore);
        return;
    }
    // the hooks see each row as it is posted
    const TBookmark b = IsEmpty() ? 0 : GetBookmark();
    DisableControls();
    try {
        for (First(); !Eof(); Next()) {
            Edit();
            f.SetValue(valore);
            Post();
        }
    } catch (...) {
        // Controls are enabled again on this path too; the cursor stays at the row that failed,
        // and the rows already posted keep the new value.
        EnableControls();
        throw;
    }
    if (b && BookmarkValid(b))
        GotoBookmark(b);
    EnableControls();
}
