#pragma once
// The data sets every part of the program works with: rows fetched whole, a cursor
// that moves both ways, fields by name, locate, filters, editing with Post / Cancel.
// TDataSet keeps the rows; the derived classes say where they come from and where
// posted rows go (an SQL table through the engine's row id, or nowhere: in memory).

#include "database/engine/FieldDef.h"
#include "database/engine/ValoriRiga.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDataSet;
class TFiltroEspressione;

// Anything the database object can run or open (queries, tables, commands, scripts).
class TDBComponent {
public:
    virtual ~TDBComponent();
    virtual QString ClassName() const = 0;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption : int { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

enum TFilterOption : int { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = int;

using TBookmark = quint64; // 0: no bookmark

class TField {
public:
    TField(TDataSet* dataSet, int index, const TFieldDef& def);

    TDataSet& DataSet() const { return *m_dataSet; }
    int Index() const { return m_index; }
    const TFieldDef& Def() const { return m_def; }
    const QString& FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    int Precision() const { return m_def.Precision; }
    bool Required() const { return m_def.Required; }

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_def.Name : m_displayLabel; }
    void SetDisplayLabel(const QString& v) { m_displayLabel = v; }

    QVariant Value() const; // invalid for NULL
    void SetValue(const QVariant& v);
    bool IsNull() const;
    void Clear();

    QString AsString() const; // numbers with decimal comma, dates "dd/mm/yyyy"
    void SetAsString(const QString& v);
    int AsInteger() const;
    void SetAsInteger(int v) { SetValue(v); }
    qint64 AsLargeInt() const;
    double AsFloat() const;
    void SetAsFloat(double v) { SetValue(v); }
    QDate AsDate() const;
    void SetAsDate(const QDate& v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    bool AsBoolean() const;
    void SetAsBoolean(bool v) { SetValue(v); }
    QString DisplayText() const { return AsString(); }

private:
    friend class TDataSet;
    TDataSet* m_dataSet;
    int m_index;
    TFieldDef m_def;
    bool m_readOnly = false;
    bool m_visible = true;
    QString m_displayLabel;
};

// Text of a value as the program shows it (decimal comma, "dd/mm/yyyy").
QString TestoValoreCampo(const QVariant& v, TFieldType tipo);
// A value made fit for a field; raises EDatabaseError when it cannot be.
QVariant ConvertiValoreCampo(const QVariant& v, const TFieldDef& def);

enum class TCambioDataSet {
    Tutto,    // structure or rows changed: read everything again
    Riga,     // one row's values changed (riga = its position)
    Posizione, // the current row moved
    Stato     // browse / edit / insert
};

class TDataSetObserver {
public:
    virtual ~TDataSetObserver();
    virtual void DataSetCambiato(TDataSet& ds, TCambioDataSet cambio, int riga) = 0;
};

// The visible rows of a data set: positions in its row list, or, without a filter,
// simply all of them (no index then).
class TVistaRighe {
public:
    void Tutte(int n)
    {
        m_tutte = true;
        m_n = n;
        m_indici.clear();
        m_indici.shrink_to_fit();
    }
    void Elenco()
    {
        m_tutte = false;
        m_indici.clear();
    }
    void clear() { Tutte(0); }
    void reserve(size_t n)
    {
        if (!m_tutte)
            m_indici.reserve(n);
    }
    size_t size() const { return m_tutte ? size_t(m_n) : m_indici.size(); }
    bool empty() const { return size() == 0; }
    int operator[](size_t i) const { return m_tutte ? int(i) : m_indici[i]; }
    void push_back(int riga)
    {
        if (m_tutte && riga == m_n) {
            ++m_n;
            return;
        }
        elenca();
        m_indici.push_back(riga);
    }
    // The visible row at a position leaves the rows, and those after it move up one.
    void Togli(int posizione)
    {
        if (m_tutte) {
            --m_n;
            return;
        }
        m_indici.erase(m_indici.begin() + posizione);
        for (size_t i = size_t(posizione); i < m_indici.size(); ++i)
            --m_indici[i];
    }
    struct const_iterator {
        const TVistaRighe* v;
        size_t i;
        int operator*() const { return (*v)[i]; }
        const_iterator& operator++()
        {
            ++i;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return i != o.i; }
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    void elenca()
    {
        if (!m_tutte)
            return;
        m_indici.resize(size_t(m_n));
        for (int i = 0; i < m_n; ++i)
            m_indici[size_t(i)] = i;
        m_tutte = false;
    }
    bool m_tutte = true;
    int m_n = 0;
    std::vector<int> m_indici;
};

class TDataSet : public TDBComponent {
public:
    TDataSet();
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    QString ClassName() const override { return QStringLiteral("TDataSet"); }

    // Life.
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool v) { v ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    virtual void Refresh();

    // Fields.
    const TFieldDefs& FieldDefs() const { return m_defs; }
    // The fields the data set has or will have when it opens (an in-memory table
    // defined but not opened yet).
    virtual TFieldDefs DefinizioniCampi() const { return m_defs; }
    int FieldCount() const { return int(m_campi.size()); }
    TField& Fields(int i) const { return *m_campi.at(size_t(i)); }
    TField* FindField(const QString& nome) const;
    TField& FieldByName(const QString& nome) const; // raises when missing
    QStringList FieldNames() const;
    // The fields the data set has now: a number no fields of any data set had before,
    // new whenever they are made again (a first open, an open with other columns); 0
    // before that.
    quint64 IdCampi() const { return m_idCampi; }

    // Cursor.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int n);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecordCount() const { return int(m_vista.size()); }
    bool IsEmpty() const { return m_vista.empty() && m_state != dsInsert; }
    int RecNo() const { return m_cursore < 0 ? 0 : m_cursore + 1; } // 1-based; 0 when empty
    void SetRecNo(int n);

    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark b) const;
    bool GotoBookmark(TBookmark b);

    // Several fields separated by ";"; values one variant or a QVariantList.
    bool Locate(const QString& campi, const QVariant& valori, TLocateOptions opzioni = 0);
    // What Locate (without loPartialKey) compares, as texts: those a field's value
    // answers to, and the one a value looked for gives (none when it can match
    // nothing). Locate takes the two as equal when the latter is among the former, for
    // the values keys hold (texts, whole numbers, dates): many rows are then found
    // through one hash rather than a Locate each.
    static QStringList ChiaviValoreLocate(const QVariant& campo, const TFieldDef& def, TLocateOptions opzioni);
    static std::optional<QString> ChiaveCercataLocate(const QVariant& cercato, const TFieldDef& def,
                                                      TLocateOptions opzioni);

    // Client-side filter: an expression ("cognome like 'ROS%' and importo > 0") or a callback.
    QString Filter() const { return m_filtroTesto; }
    void SetFilter(const QString& testo); // raises on a bad expression
    bool Filtered() const { return m_filtrato; }
    void SetFiltered(bool v);
    TFilterOptions FilterOptions() const { return m_opzioniFiltro; }
    void SetFilterOptions(TFilterOptions v);
    std::function<bool(TDataSet&)> OnFilterRecord;
    void ApplicaFiltro(); // evaluates the filter again (after changing OnFilterRecord)

    // Editing.
    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    virtual bool CanModify() const { return !m_readOnly; }

    std::function<void(TDataSet&)> OnNewRecord;
    std::function<void(TDataSet&)> BeforePost;
    std::function<void(TDataSet&)> AfterPost;
    std::function<void(TDataSet&)> BeforeDelete;
    std::function<void(TDataSet&)> AfterScroll;

    // Grids and other views.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_controlliDisabilitati > 0; }
    void AggiungiOsservatore(TDataSetObserver* o);
    void RimuoviOsservatore(TDataSetObserver* o);
    // A value of the row at a position of the visible rows, without moving the cursor.
    QVariant ValoreInRiga(int riga, int campo) const;
    int RigaCorrente() const { return m_cursore; }

    // Free for the caller (the in-memory tables keep their progress callback here).
    QVariant Tag;

protected:
    struct TRiga {
        TValoriRiga valori; // with the engine's row id of a table row
        quint64 id = 0;     // bookmark
        QVariant rowId() const { return valori.rowId(); }
    };
    // The row being edited or inserted, as the server gives it back.
    struct TRigaModifica {
        QVector<QVariant> valori;
        QVariant rowId;
    };

    // Called by Open: fill the field definitions and the rows (ImpostaDati).
    virtual void DoOpen() = 0;
    virtual void DoClose() {}
    // Called by Post and Delete before the row store changes; raising keeps the
    // data set in its state. Rows written to a server take their new row id and
    // the values the server gave them.
    virtual void DoInsertRow(TRigaModifica& nuova, const QVector<bool>& assegnati);
    virtual void DoUpdateRow(TRigaModifica& riga, const TRiga& originale, const QVector<bool>& cambiati);
    virtual void DoDeleteRow(const TRiga& riga);
    // True for data sets that keep their rows when closed (in-memory tables).
    virtual bool ConservaRigheAllaChiusura() const { return false; }

    void ImpostaCampi(const TFieldDefs& defs);
    // archivio: the store the rows point into (none: they are blocks of their own, or
    // in the store the data set has already).
    void ImpostaDati(const TFieldDefs& defs, std::vector<TRiga> righe, std::shared_ptr<TArchivioRighe> archivio = {});
    TRigaModifica NuovaRiga() const;
    std::vector<TRiga>& Righe() { return m_righe; }
    const std::vector<TRiga>& Righe() const { return m_righe; }
    const TRiga* RigaCorrenteDati() const;
    void Notifica(TCambioDataSet cambio, int riga = -1);
    void RicostruisciVista(quint64 posizionaSu = 0);
    // Moves the rows of a data set out of it, leaving it closed, when its view shows
    // all of them in their order and no row is being edited; false otherwise (nothing
    // taken). The rows may point into the store that comes with them.
    static bool PrendiRighe(TDataSet& da, std::vector<TRiga>& righe, std::shared_ptr<TArchivioRighe>& archivio);
    // The store the rows now kept point into (it goes after them).
    void TieniArchivio(std::shared_ptr<TArchivioRighe> archivio) { m_archivio = std::move(archivio); }
    // A field of every visible row takes one value, as an Edit / Post on each row would
    // for rows kept in memory (no row is written anywhere else), the cursor staying put;
    // the views hear of it once.
    void ScriviColonna(int campo, const QVariant& valore);
    [[noreturn]] void Errore(const QString& testo) const;

private:
    friend class TField;
    QVariant valoreCorrente(int campo) const;
    void impostaValore(int campo, const QVariant& v);
    void verificaAttivo() const;
    void verificaNavigazione();
    void dopoSpostamento();
    bool passaFiltro(const TRiga& r);
    void nuovoRecord(bool inFondo);
    void setState(TDataSetState s);
    static bool valoreUguale(const QVariant& campo, const QVariant& cercato, const TFieldDef& def, TLocateOptions opzioni);

    TFieldDefs m_defs;
    std::vector<std::unique_ptr<TField>> m_campi;
    // the fields by name folded to one case (names are looked up without regard to
    // it); made at the first look-up
    mutable QHash<QString, int> m_indiceCampi;
    quint64 m_idCampi = 0;
    std::shared_ptr<TArchivioRighe> m_archivio; // where the rows read are kept: goes after them
    std::vector<TRiga> m_righe;
    TVistaRighe m_vista; // positions in m_righe of the visible rows
    quint64 m_prossimoId = 1;
    int m_cursore = -1;       // position in m_vista
    bool m_eof = true;
    bool m_bof = true;
    TDataSetState m_state = dsInactive;
    bool m_readOnly = false;

    TRigaModifica m_buffer;    // the row being edited or inserted
    QVector<bool> m_modificati;
    int m_rigaInModifica = -1; // position in m_righe of the row being edited
    int m_posizioneInserimento = -1; // where an inserted row goes (-1: at the end)
    const TRiga* m_rigaValutata = nullptr; // the row a filter callback is looking at

    QString m_filtroTesto;
    std::unique_ptr<TFiltroEspressione> m_filtro;
    bool m_filtrato = false;
    TFilterOptions m_opzioniFiltro = 0;

    int m_controlliDisabilitati = 0;
    std::vector<TDataSetObserver*> m_osservatori;
};

// Fields read by name from one data set after another of the same columns (a query run
// again for every declarant of a file): a name is looked up in the first of them, and
// its position serves every later one with the same columns in the same order. A data
// set with other columns, or one opened again with other columns, has its names looked
// up afresh.
class TCampiPerNome {
public:
    // The field of that name in the data set (as FindField finds it); nullptr when none.
    const TField* Campo(const TDataSet& ds, const QString& nome);

private:
    quint64 m_idCampi = 0;
    QStringList m_nomiCampi; // the columns the positions are of
    QHash<QString, int> m_posizioni; // by the name asked for; -1: no such field
};
