#pragma once
// The in-memory table: fields defined by the caller, rows kept in memory (also
// while closed, until EmptyTable), filters, locate and editing as any data set.

#include "database/engine/DataSet.h"

#include <functional>

using TProgressCallBack = std::function<int(const QString& Descr, int Position, int Max)>;

class TVirtualTable : public TDataSet {
public:
    TVirtualTable();
    QString ClassName() const override { return QStringLiteral("TVirtualTable"); }

    // Field definitions: only while the table is closed; rows kept get the new field empty.
    void AddField(const QString& nome, TFieldType tipo, int size = 0, int precision = 0);
    void ClearFields();
    void SetFieldDefs(const TFieldDefs& defs);

    TFieldDefs DefinizioniCampi() const override { return m_definizioni; }

    // Removes every row.
    void EmptyTable();

    // Takes over the fields of another data set and, with conDati, its rows (the
    // visible ones, in their order). Every field is writable afterwards.
    void Assign(const TDataSet& sorgente, bool conDati = true);
    // As Assign with the rows, for a source that is closed right after: its rows are
    // moved here rather than copied where they can be. The source is left closed.
    void PrendiDati(TDataSet& sorgente);
    // AddField with every row kept taking the value given.
    void AggiungiCampo(const QString& nome, TFieldType tipo, const QVariant& valore, int size = 0, int precision = 0);
    // The field of every visible row takes the value, as an Edit / Post on each row
    // would, the cursor staying put; views are told once.
    void AssegnaColonna(const QString& campo, const QVariant& valore);

    // Reports loading progress every 50 rows when set (the new-record handler calls it).
    TProgressCallBack ProgressCallBack;

protected:
    void DoOpen() override;
    bool ConservaRigheAllaChiusura() const override { return true; }

private:
    TFieldDefs m_definizioni;
};
