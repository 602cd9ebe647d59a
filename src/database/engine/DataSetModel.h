#pragma once
// The one grid adapter: a QAbstractTableModel over any data set. Rows are the data
// set's visible rows, columns its visible fields; edits go through Edit / Post of
// the data set, so they are written back as any other change.

#include "database/engine/DataSet.h"

#include <QAbstractTableModel>
#include <QPointer>

class TDataSetModel : public QAbstractTableModel, private TDataSetObserver {
    Q_OBJECT
public:
    explicit TDataSetModel(TDataSet* dataSet, QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    // Off by default: grids of the program mostly show.
    void SetEditabile(bool v) { m_editabile = v; }
    bool Editabile() const { return m_editabile; }
    // The data set's field shown in a column.
    TField* CampoColonna(int colonna) const;
    // Moves the data set's cursor to a grid row (a grid's current row changed).
    void VaiARiga(int riga);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The data set's current row moved (a grid follows it).
    void rigaCorrenteCambiata(int riga);

private:
    void DataSetCambiato(TDataSet& ds, TCambioDataSet cambio, int riga) override;
    void aggiornaColonne();

    TDataSet* m_dataSet = nullptr;
    QVector<int> m_colonne; // field index of each column
    bool m_editabile = false;
};
