#pragma once
// Single values read and written by key, the way the whole program wants them
// without handling a data set: a field of the current row of a data set, a field of
// the row of a table found by its key, counts and maxima; rows written, deleted and
// copied by key; the element rows of one declarant renumbered 1, 2, 3 ...
// They never raise: they answer with the caller's default or a success flag, show a
// message where the caller asks for it and report unexpected failures. Values travel
// as bound parameters.

#include "database/engine/DataSet.h"
#include "database/engine/LibDB.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// What the caller wants back from a read.
enum : quint16 {
    varInteger = 3,  // 32-bit integer
    varDouble = 5,   // double
    varVariant = 12, // the value as the field gives it (any code but the other three)
    varString = 256  // text
};

// Modes of the keyed writes.
enum : quint8 {
    MODO_AGGIORNA = 0,            // a missing row is not created
    MODO_INSERISCI = 1,           // an existing row is left untouched
    MODO_AGGIORNA_O_INSERISCI = 2 // any other value acts as this
};

// ---- reads of the current row of a data set

QVariant GetValoreCampo(TDataSet* DataSet, const QString& NomeCampo, const QVariant& Default, bool ShowError,
                        quint16 TipoRisultato);
// Moves to the 1-based record first (0 or less: the current one).
QVariant GetValoreCampo(TDataSet* DataSet, int NumeroRecord, const QString& NomeCampo, const QVariant& Default,
                        bool ShowError, quint16 TipoRisultato);
// The field by its 1-based position.
QVariant GetValoreCampo(TDataSet* DataSet, int NumeroRecord, int NumeroCampo, const QVariant& Default,
                        bool ShowError, quint16 TipoRisultato);
// Locates the record first (several key fields separated by ";", the values as a list),
// ignoring case; the default when none matches.
QVariant GetValoreCampo(TDataSet* DataSet, const QString& NomiCampiChiave, const QVariant& ValoreChiave,
                        const QString& NomeCampo, const QVariant& Default, bool ShowError, quint16 TipoRisultato);

// ---- reads by key from a table

QVariant SQLGetValoreCampo(const QString& NomeTabella, const QString& NomeCampoChiave,
                           const QVariant& ValoreCampoChiave, const QString& NomeCampo, const QVariant& Default,
                           bool ShowError, quint16 TipoRisultato);
QVariant SQLGetValoreCampo(const QString& NomeTabella, const QStringList& NomiCampiChiave,
                           const QVariantList& ValoriCampiChiave, const QString& NomeCampo, const QVariant& Default,
                           bool ShowError, quint16 TipoRisultato);
// Fills Valori (as many as NomiCampi) from the first row found.
bool GetValoreCampi(const QString& NomeTabella, const QString& NomeCampoChiave, const QVariant& ValoreCampoChiave,
                    const QStringList& NomiCampi, QVariantList& Valori, bool ShowError);
bool SQLGetValoreCampi(const QString& NomeTabella, const QStringList& NomiCampiChiave,
                       const QVariantList& ValoriCampiChiave, const QStringList& NomiCampi, QVariantList& Valori,
                       bool ShowError);
int GetNumeroRecord(const QString& NomeTabella);
// The count of non-null values of the column over the rows the condition selects
// (an empty condition: every row). The condition's values are bound ("?").
QVariant SQLGetCount(const QString& NomeTabella, const QString& NomeColonna, const TIstruzioneSQL& Condizione,
                     const QVariant& Default);
QVariant SQLGetMax(const QString& NomeTabella, const QString& NomeColonna, const TIstruzioneSQL& Condizione,
                   const QVariant& Default);

// ---- writes, deletes and copies

bool UpdateValoreCampo(const QString& NomeTabella, const QString& NomeCampoChiave, const QVariant& ValoreCampoChiave,
                       const QStringList& NomiCampi, const QVariantList& Valori);
bool InsertValoreCampo(const QString& NomeTabella, const QStringList& NomiCampi, const QVariantList& Valori);
// An empty value deletes nothing (false).
bool EliminaRecords(const QString& NomeTabella, const QString& NomeCampo, const QVariant& Valore);
// The same on the table of a table id; an id without a table is false (and said so).
bool EliminaRecordsDaIdRes(int IdRes, const QString& NomeCampo, const QVariant& Valore);
// Operator "and" or "or"; a null value selects the rows where the field is null.
bool DeleteRecords(const QString& NomeTabella, const QStringList& NomiCampi, const QVariantList& Valori,
                   const QString& Operatore);

// The current record (the caller has put it into edit or insert state and posts).
bool SetValoreCampo(TDataSet* DataSet, const QStringList& NomiCampi, const QVariantList& Valori, bool ShowError);
// The record of the data set with these keys, edited or appended as the mode says, and posted.
bool SetValoreCampo(TDataSet* DataSet, const QStringList& NomiCampiChiave, const QVariantList& ValoriCampiChiave,
                    const QStringList& NomiCampi, const QVariantList& Valori, quint8 Modo, bool ShowError);
// The row of the table with these keys, under the table's lock.
bool SetValoreCampo(const QString& NomeTabella, const QStringList& NomiCampiChiave,
                    const QVariantList& ValoriCampiChiave, const QStringList& NomiCampi, const QVariantList& Valori,
                    quint8 Modo, bool ShowError);

// Same-named fields of the source's current record into the destination's current record.
bool CopiaValoriRecord(TDataSet* DataSetSource, TDataSet* DataSetDest, bool ShowError);
// The source's rows of one declarant appended to the destination under another
// declarant's key, all or none.
bool CopiaRecords(const QString& ValoreCampoChiaveSource, TDataSet* DataSetSource,
                  const QString& ValoreCampoChiaveDest, TDataSet* DataSetDest,
                  const TProgressCallBack& ProgressCallBack = {});
// The source's current row into the destination's row with these keys (appended when
// missing, overwritten when the mode allows).
bool CopiaRecord(TDataSet* DataSetSource, const QStringList& NomiCampiChiave, const QVariantList& ValoriCampiChiave,
                 TDataSet* DataSetDest, quint8 Modo);

// Makes key2 run 1, 2, 3 ... over one declarant's rows in the given order, in one
// transaction: a failure leaves the rows as they were.
bool RicompattaElementi(const QString& NomeTabella, const QString& CodiceFiscale,
                        const QString& ColonnaOrdine = QStringLiteral("key2"),
                        const QString& Ordinamento = QStringLiteral("asc"));
