#pragma once
// Data sets over a database session: TUniQuery (a statement) and TUniTable (a whole
// table in key order). A query on one table and a table write posted rows back to
// the row read, found by the table's key (or the engine's row id where the table has
// none) holding the values read; an update or delete that finds its row changed or
// gone raises the "changed by another user" error and writes nothing.
// TUniSQL and TUniScript run statements that return no rows.

#include "database/engine/DataSet.h"

#include <QByteArray>
#include <QHash>
#include <memory>

class TUniConnection;

class TCustomUniDataSet : public TDataSet {
public:
    explicit TCustomUniDataSet(std::shared_ptr<TUniConnection> connessione = {});

    std::shared_ptr<TUniConnection> Connection() const { return m_connessione; }
    void SetConnection(std::shared_ptr<TUniConnection> c)
    {
        m_connessione = std::move(c);
        m_scrittura = TScrittura();
    }

    // Values bound to the "?" of the statement, in order.
    QVariantList Params;
    // A condition joined to the statement's WHERE the next time it opens.
    QString FilterSQL;

    // The table posted rows go to; empty for a read-only data set.
    QString UpdatingTable() const { return m_tabellaAggiornamento; }
    bool CanModify() const override;
    // Reads the rows again, staying on the same row when it still exists.
    void Refresh() override;

protected:
    // The statement to open. With conRowId the engine's row id comes first and tabella
    // receives the table rows are written back to (left empty when the statement
    // cannot be written back).
    virtual QString Istruzione(bool conRowId, QString& tabella) const = 0;

    void DoOpen() override;
    void DoInsertRow(TRigaModifica& nuova, const QVector<bool>& assegnati) override;
    void DoUpdateRow(TRigaModifica& riga, const TRiga& originale, const QVector<bool>& cambiati) override;
    void DoDeleteRow(const TRiga& riga) override;

    TUniConnection& connessione() const;
    // The select statement with the SQL filter applied and, with conRowId, the row id
    // as first column when the statement reads one table (its name goes to tabella).
    QString istruzioneSelect(const QString& sql, bool conRowId, QString& tabella) const;

private:
    QString riscriviSelect(const QString& sql, bool conRowId, bool filtro, QString& tabella) const;
    // What writing rows back needs, worked out once per opening from the catalogue.
    struct TScrittura {
        bool pronta = false;
        quint64 generazione = 0;  // of the session's catalogue it was read from
        QString tabella;          // the table as statement text
        QVector<QString> nomi;    // each field's name quoted
        QVector<int> colonne;     // the fields that are columns of the table
        QVector<int> chiave;      // the fields of the table's key; empty when it cannot find rows
        QString ritorno;          // " returning" the row id and those columns
        QHash<QByteArray, QString> inserimenti; // the insert statement, by the fields given
    };
    const TScrittura& scrittura() const;
    void carica(const QString& sql, bool conRowId);
    // The row as it was read: by the table's key (else its row id) and the values read.
    QString condizioneRiga(const TRiga& riga, QVariantList& parametri) const;
    // Takes the row id and the values of the row a statement returned (the row id
    // first, then the columns of the table in order).
    void rigaDalServer(TRigaModifica& riga, const QVector<QVariant>& valori) const;

    std::shared_ptr<TUniConnection> m_connessione;
    QString m_tabellaAggiornamento;
    mutable TScrittura m_scrittura;
};

class TUniQuery : public TCustomUniDataSet {
public:
    using TCustomUniDataSet::TCustomUniDataSet;
    QString ClassName() const override { return QStringLiteral("TUniQuery"); }
    QString SQL;

protected:
    QString Istruzione(bool conRowId, QString& tabella) const override;
};

class TUniTable : public TCustomUniDataSet {
public:
    using TCustomUniDataSet::TCustomUniDataSet;
    QString ClassName() const override { return QStringLiteral("TUniTable"); }
    QString TableName;

protected:
    QString Istruzione(bool conRowId, QString& tabella) const override;
};

// A statement without rows.
class TUniSQL : public TDBComponent {
public:
    explicit TUniSQL(std::shared_ptr<TUniConnection> connessione = {}) : m_connessione(std::move(connessione)) {}
    QString ClassName() const override { return QStringLiteral("TUniSQL"); }
    QString SQL;
    QVariantList Params;
    int RowsAffected = 0;
    // Several statements separated by ";" run one after the other.
    void Execute();
    std::shared_ptr<TUniConnection> Connection() const { return m_connessione; }

private:
    std::shared_ptr<TUniConnection> m_connessione;
};

// A script: statements separated by ";" or by lines holding only "GO".
class TUniScript : public TDBComponent {
public:
    explicit TUniScript(std::shared_ptr<TUniConnection> connessione = {}) : m_connessione(std::move(connessione)) {}
    QString ClassName() const override { return QStringLiteral("TUniScript"); }
    QString SQL;
    int RowsAffected = 0;
    void Execute();
    std::shared_ptr<TUniConnection> Connection() const { return m_connessione; }

private:
    std::shared_ptr<TUniConnection> m_connessione;
};
