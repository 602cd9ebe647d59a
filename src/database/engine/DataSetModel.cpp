/*
 * Translates between a data set and Qt's views: notifications from the data set become model
 * signals, and a view's edits and row changes become cursor moves and posts. The model registers
 * as an observer of the data set, which it does not own, so the data set must outlive it or be
 * detached first with SetDataSet(nullptr). Cells are read by row position without moving the
 * cursor, while an edit does move it. Column numbers go through m_colonne, rebuilt inside each
 * model reset.
 */
#include "database/engine/DataSetModel.h"

#include "frame/LibMessaggi.h"

TDataSetModel::TDataSetModel(TDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent)
{
    SetDataSet(dataSet);
}

TDataSetModel::~TDataSetModel()
{
    if (m_dataSet)
        m_dataSet->RimuoviOsservatore(this);
}

void TDataSetModel::SetDataSet(TDataSet* dataSet)
{
    beginResetModel();
    if (m_dataSet)
        m_dataSet->RimuoviOsservatore(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AggiungiOsservatore(this);
    aggiornaColonne();
    endResetModel();
}

// With fields 0, 1 and 2 and field 1 hidden, m_colonne becomes {0, 2}, so column 1 shows field 2.
// Visibility is read here alone: a later SetVisible shows only after the next reset.
void TDataSetModel::aggiornaColonne()
{
    m_colonne.clear();
    if (!m_dataSet)
        return;
    for (int i = 0; i < m_dataSet->FieldCount(); ++i)
        if (m_dataSet->Fields(i).Visible())
            m_colonne << i;
}

TField* TDataSetModel::CampoColonna(int colonna) const
{
    if (!m_dataSet || colonna < 0 || colonna >= m_colonne.size())
        return nullptr;
    return &m_dataSet->Fields(m_colonne[colonna]);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return m_dataSet->RecordCount();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_colonne.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    TField* f = index.isValid() ? CampoColonna(index.column()) : nullptr;
    if (!f)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return TestoValoreCampo(m_dataSet->ValoreInRiga(index.row(), f->Index()), f->DataType());
    case Qt::EditRole: return m_dataSet->ValoreInRiga(index.row(), f->Index());
    case Qt::TextAlignmentRole:
        return IsTipoNumerico(f->DataType()) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                             : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default: return QVariant();
    }
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TField* f = index.isValid() ? CampoColonna(index.column()) : nullptr;
    if (!f || role != Qt::EditRole || !m_editabile)
        return false;
    try {
        // Model rows count from 0, RecNo from 1.
        m_dataSet->SetRecNo(index.row() + 1);
        m_dataSet->Edit();
        f->SetValue(value);
        m_dataSet->Post();
        return true;
    } catch (...) {
        // Logged before Cancel, while the exception being handled is still the one from the edit.
        LogEccezioneParametri(QStringLiteral("TDataSetModel.setData"),
                              {QStringLiteral("Nome campo: ") + f->FieldName(),
                               QStringLiteral("Valore: ") + TestoValoreCampo(value, ftUnknown)});
        try {
            // A refused Post leaves the data set in edit state, so the edit is dropped here; a
            // second failure must not escape into the view.
            m_dataSet->Cancel();
        } catch (...) {
        }
        return false;
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        TField* f = CampoColonna(section);
        return f ? QVariant(f->DisplayLabel()) : QVariant();
    }
    return QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    TField* campo = index.isValid() ? CampoColonna(index.column()) : nullptr;
    if (campo && m_editabile && !campo->ReadOnly() && m_dataSet->CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

void TDataSetModel::VaiARiga(int riga)
{
    // The test against the current row stops the echo: a cursor move emits rigaCorrenteCambiata,
    // the grid follows, and its own row change comes back here. A riga of -1, no current row, is
    // ignored.
    if (m_dataSet && m_dataSet->Active() && riga >= 0 && riga != m_dataSet->RigaCorrente())
        m_dataSet->SetRecNo(riga + 1);
}

void TDataSetModel::DataSetCambiato(TDataSet& ds, TCambioDataSet cambio, int riga)
{
    Q_UNUSED(ds);
    switch (cambio) {
    case TCambioDataSet::Tutto:
        beginResetModel();
        aggiornaColonne();
        endResetModel();
        break;
    case TCambioDataSet::Riga:
        // Without columns the last index would be column -1, and Notifica passes -1 when no row is
        // named.
        if (riga >= 0 && !m_colonne.isEmpty())
            emit dataChanged(index(riga, 0), index(riga, int(m_colonne.size()) - 1));
        break;
    case TCambioDataSet::Posizione: emit rigaCorrenteCambiata(riga); break;
    case TCambioDataSet::Stato: break;
    }
}
