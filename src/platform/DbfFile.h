#pragma once
// Reader of dBase (".dbf") files as the older programs of the suite wrote them:
// dBase III/IV headers, character, date, numeric, float, logical and memo fields
// (memo text from the ".dbt" file beside the table). Text is cp1252.
// Records marked deleted are not returned, as the old programs never showed them.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

struct TDbfCampo {
    QString Nome;
    char Tipo = 'C';  // the letter stored in the file
    int Lunghezza = 0;
    int Decimali = 0;
    int Offset = 0;   // within the record, after the deletion mark
};

class TDbfFile {
public:
    // Reads the header and the field descriptions; raises EOSError when the file
    // cannot be read and Exception when it is not a dBase table.
    explicit TDbfFile(const QString& nomeFile);

    const QString& NomeFile() const { return m_nomeFile; }
    const QVector<TDbfCampo>& Campi() const { return m_campi; }
    // Records stored in the file, deleted ones included.
    int NumeroRecordFisici() const { return m_numeroRecord; }

    // The next record not marked deleted; false at the end. Values: QString for
    // character, logical ("T"/"F", empty when unset) and memo fields, QDate for
    // dates, double for numbers; an empty field is an invalid QVariant.
    bool Successivo(QVector<QVariant>& valori);
    void Riavvolgi() { m_prossimo = 0; }

private:
    QVariant valore(const TDbfCampo& campo, const QByteArray& grezzo) const;
    QString memo(quint32 blocco) const;

    QString m_nomeFile;
    QByteArray m_dati;
    QVector<TDbfCampo> m_campi;
    int m_numeroRecord = 0;
    int m_lunghezzaHeader = 0;
    int m_lunghezzaRecord = 0;
    int m_prossimo = 0;
    QByteArray m_memo; // the ".dbt" file, read when the table has memo fields
    int m_bloccoMemo = 512;
    bool m_memoDBase4 = false;
};
