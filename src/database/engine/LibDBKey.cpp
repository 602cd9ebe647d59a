/*
 * Reads, writes, deletes, copies and renumbers rows found by key, either in a data set the caller
 * has open or by statements built here with bound values. Field reads meet in leggiCampo, which
 * turns null and empty text into the caller's default and converts the rest. Keyed statements take
 * their condition from condizioneChiavi, and queries run in a TQueryAperta that closes them. As a
 * rule a caught failure is logged and becomes the default or false, after a silent abort has been
 * let through. Table and column names enter the text unquoted, so they must be valid SQL names.
 */
#include "database/engine/LibDBKey.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/EventGuard.h"

#include <cmath>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

bool connesso()
{
    // UniDB is tested before it is used, since it can be null while there is no database object.
    return UniDB && UniDB->Connesso();
}

QString unisci(const QStringList& l)
{
    return UnisciStringhe(l, kCRLF);
}

QString unisci(const QVariantList& l)
{
    return UnisciVarianti(l, kCRLF);
}

QString tabellaDi(const TDataSet* ds)
{
    return TUniDB::GetNomeTabellaFromDataSet(ds);
}

void messaggio(int tipo, const QStringList& righe)
{
    ViewMessaggio(righe, QString(), tipo);
}

void rilanciaSeAbort()
{
    // Works only inside a catch block, where there is a current exception to look at and to throw
    // again. Handlers call it first: a silent abort must reach the code that waits for it, not end
    // as a log entry and a default value.
    if (IsSilentAbort(std::current_exception()))
        throw;
}

// ---------------------------------------------------------------- the common read

QVariant convertiRisultato(const QVariant& v, quint16 tipo)
{
    // The type code decides the result: varInteger and varDouble give a number or raise, varString
    // gives text, and other codes, varVariant among them, give the value as it stands.
    switch (tipo) {
    case varInteger: {
        switch (v.typeId()) {
        case QMetaType::Double:
        // Rounded to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives
        // -3, where a plain cast would give 2 and -2.
        case QMetaType::Float: return int(std::llround(v.toDouble()));
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: return int(v.toLongLong());
        default: break;
        }
        // Other types go by their text: whole numbers first, then text with decimals, rounded as
        // above, so a text that reads as 12.6 gives 13. What is neither raises, and the
        // GetValoreCampo routines turn that into their default.
        const QString t = VariantToStr(v).trimmed();
        int n = 0;
        if (TryStrToInt(t, n))
            return n;
        double d = 0;
        if (TryStrToFloat(t, d))
            return int(std::llround(d));
        throw EConvertError(QStringLiteral("\"") + t + QStringLiteral("\" non è un numero intero valido"));
    }
    case varDouble: {
        // Text goes through StrToFloat because QVariant reads numbers in the C locale only; dates
        // have no conversion to double in QVariant and take the same way.
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QDate
            || v.typeId() == QMetaType::QDateTime)
            return StrToFloat(VariantToStr(v));
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("\"") + VariantToStr(v) + QStringLiteral("\" non è un numero valido"));
        return d;
    }
    case varString: return VariantToStr(v);
    default: return v;
    }
}

// The field of the current record: the default for a missing field or an empty value.
// Raises when the value cannot be converted to the requested type.
QVariant leggiCampo(TDataSet* ds, const QString& nomeCampo, const QVariant& def, bool showError, quint16 tipo)
{
    // The connection is required even for a data set that lives in memory: without it each read
    // gives the default.
    if (!connesso() || !ds)
        return def;
    TField* f = ds->FindField(nomeCampo);
    if (!f) {
        if (showError)
            messaggio(MSG_KIND_INFORMAZIONE, {QStringLiteral("Nome campo non trovato"),
                                              QStringLiteral("Nome campo: ") + nomeCampo,
                                              QStringLiteral("Nome tabella: ") + tabellaDi(ds)});
        return def;
    }
    QVariant v;
    // A date becomes text by DateToStr, and a null date becomes empty text, so that the test below
    // gives the default for it.
    if (f->DataType() == ftDate)
        v = f->IsNull() ? QString() : DateToStr(f->AsDate());
    else
        v = f->Value();
    // a zero is not empty: only null and empty text give the default
    if (VariantToStr(v).isEmpty())
        return def;
    // Only a value found in the field is converted. The default goes back as the caller gave it,
    // whatever type was asked for.
    return convertiRisultato(v, tipo);
}

void posiziona(TDataSet* ds, int numeroRecord)
{
    // Record numbers start at 1: record 3 is reached from the first by 2 steps. 0 and negative
    // numbers keep the current record, and nothing moves when the data set is already there.
    if (numeroRecord > 0 && numeroRecord != ds->RecNo()) {
        ds->First();
        ds->MoveBy(numeroRecord - 1);
    }
}

// "(k1 = ?) and (k2 = ?)": every key value searched as given, an empty one as empty text.
QString condizioneChiavi(const QStringList& campi, const QVariantList& valori, QVariantList& parametri)
{
    // Values are appended to parametri in the order of their "?" in the text. Callers pass the
    // list of a new statement, so the condition's values stand first in it.
    QStringList parti;
    for (int i = 0; i < campi.size(); ++i) {
        parti << QStringLiteral("(") + campi.at(i) + QStringLiteral(" = ?)");
        // Past the end of the list value(i) gives an invalid value, so a missing key value is
        // searched as empty text too. Empty text is bound in place of null because "= ?" bound to
        // null matches no row in SQL.
        const QVariant v = valori.value(i);
        parametri << (VariantToStr(v).isEmpty() ? QVariant(QString()) : v);
    }
    return parti.join(QStringLiteral(" and "));
}

// A value as a statement binds it: nothing becomes null.
QVariant valoreDaScrivere(const QVariant& v)
{
    return v.isValid() ? v : QVariant();
}

// Owner of one query for the length of a block: the destructor closes it on return and on an
// exception. Routines with a handler declare it before their try block, so the query is still open
// when the handler runs.
class TQueryAperta {
public:
    TQueryAperta() = default;
    ~TQueryAperta() { chiudi(); }
    // Not copyable: two owners would close the same query twice.
    TQueryAperta(const TQueryAperta&) = delete;
    TQueryAperta& operator=(const TQueryAperta&) = delete;
    void apri(const TIstruzioneSQL& sql, bool lock = false, const QString& infoLock = QString())
    {
        // A query still open is closed first, so one owner can serve several statements in turn,
        // as in RicompattaElementi. q stays null when there is no database object or EseguiQuery
        // gives nothing: callers test it before use.
        chiudi();
        q = UniDB ? EseguiQuery(sql, lock, infoLock, true) : nullptr;
    }
    void chiudi()
    {
        // ChiudiDataSet is called only while the database object exists; without it the pointer is
        // just dropped. A second call finds q null and does nothing.
        if (q && UniDB)
            ChiudiDataSet(q);
        q = nullptr;
    }
    TUniQuery* q = nullptr;
};

} // namespace

// ---------------------------------------------------------------- reads of a data set

QVariant GetValoreCampo(TDataSet* DataSet, const QString& NomeCampo, const QVariant& Default, bool ShowError,
                        quint16 TipoRisultato)
{
    try {
        return leggiCampo(DataSet, NomeCampo, Default, ShowError, TipoRisultato);
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("GetValoreCampo"), {QStringLiteral("Nome campo: ") + NomeCampo,
                                                                QStringLiteral("Nome tabella: ") + tabellaDi(DataSet)});
        return Default;
    }
}

QVariant GetValoreCampo(TDataSet* DataSet, int NumeroRecord, const QString& NomeCampo, const QVariant& Default,
                        bool ShowError, quint16 TipoRisultato)
{
    try {
        if (!connesso() || !DataSet)
            return Default;
        // The data set stays on the record it was moved to; the old position is not restored.
        posiziona(DataSet, NumeroRecord);
        return leggiCampo(DataSet, NomeCampo, Default, ShowError, TipoRisultato);
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("GetValoreCampo"),
                              {QStringLiteral("Numero record: ") + IntToStr(NumeroRecord),
                               QStringLiteral("Nome campo: ") + NomeCampo,
                               QStringLiteral("Nome tabella: ") + tabellaDi(DataSet)});
        return Default;
    }
}

QVariant GetValoreCampo(TDataSet* DataSet, int NumeroRecord, int NumeroCampo, const QVariant& Default,
                        bool ShowError, quint16 TipoRisultato)
{
    try {
        if (!connesso() || !DataSet)
            return Default;
        posiziona(DataSet, NumeroRecord);
        // Field numbers start at 1 while Fields counts from 0, so number 1 is Fields(0); 0 and
        // numbers past FieldCount are refused before the index is used. The field is then read by
        // its name, as in the other forms.
        if (NumeroCampo < 1 || NumeroCampo > DataSet->FieldCount()) {
            if (ShowError)
                messaggio(MSG_KIND_INFORMAZIONE, {QStringLiteral("Numero campo non trovato"),
                                                  QStringLiteral("Numero campo: ") + IntToStr(NumeroCampo),
                                                  QStringLiteral("Nome tabella: ") + tabellaDi(DataSet)});
            return Default;
        }
        return leggiCampo(DataSet, DataSet->Fields(NumeroCampo - 1).FieldName(), Default, ShowError, TipoRisultato);
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("GetValoreCampo"),
                              {QStringLiteral("Numero records: ") + IntToStr(NumeroRecord),
                               QStringLiteral("Numero campo: ") + IntToStr(NumeroCampo),
                               QStringLiteral("Nome tabella: ") + tabellaDi(DataSet)});
        return Default;
    }
}

QVariant GetValoreCampo(TDataSet* DataSet, const QString& NomiCampiChiave, const QVariant& ValoreChiave,
                        const QString& NomeCampo, const QVariant& Default, bool ShowError, quint16 TipoRisultato)
{
    try {
        if (!connesso() || !DataSet)
            return Default;
        // The search ignores case and leaves the data set on the row found. A key that is not
        // found gives the default without a message, even with ShowError, which covers missing
        // fields only.
        if (!DataSet->Locate(NomiCampiChiave, ValoreChiave, loCaseInsensitive))
            return Default;
        return leggiCampo(DataSet, NomeCampo, Default, ShowError, TipoRisultato);
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("GetValoreCampo"), {QStringLiteral("Nome campo: ") + NomeCampo,
                                                                QStringLiteral("Nome tabella: ") + tabellaDi(DataSet)});
        return Default;
    }
}

// ---------------------------------------------------------------- reads by key from a table

QVariant SQLGetValoreCampo(const QString& NomeTabella, const QString& NomeCampoChiave,
                           const QVariant& ValoreCampoChiave, const QString& NomeCampo, const QVariant& Default,
                           bool ShowError, quint16 TipoRisultato)
{
    QVariant risultato = Default;
    // An empty key value asks nothing and tells nothing: the default comes back at once. The form
    // with key lists below differs, since it searches an empty key as empty text.
    if (!connesso() || VariantToStr(ValoreCampoChiave).isEmpty())
        return risultato;
    // The names become part of the text, the key value is bound to the "?". The statement is built
    // before the try block so that the handler can log it.
    const TIstruzioneSQL sql(QStringLiteral("select ") + NomeCampo + QStringLiteral(" from ") + NomeTabella
                                 + QStringLiteral(" where ( ") + NomeCampoChiave + QStringLiteral(" = ? )"),
                             {ValoreCampoChiave});
    TQueryAperta query;
    try {
        query.apri(sql);
        if (!query.q)
            return risultato;
        if (!query.q->IsEmpty()) {
            // several rows are not an error: the first one gives the value
            query.q->First();
            risultato = leggiCampo(query.q, NomeCampo, Default, ShowError, TipoRisultato);
        } else if (ShowError) {
            messaggio(MSG_KIND_ATTENZIONE, {QStringLiteral("Funzione: SQLGetValoreCampo"),
                                            QStringLiteral("Record non trovato"),
                                            QStringLiteral("Tabella: ") + NomeTabella,
                                            QStringLiteral("Nome campo chiave: ") + NomeCampoChiave,
                                            QStringLiteral("Valore campo chiave: ") + VariantToStr(ValoreCampoChiave),
                                            QStringLiteral("Nome campo: ") + NomeCampo});
        }
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("SQLGetValoreCampo"),
                              {QStringLiteral("NomeTabella: ") + NomeTabella,
                               QStringLiteral("CampoChiave: ") + NomeCampoChiave,
                               QStringLiteral("ValoreCampoChiave: ") + VariantToStr(ValoreCampoChiave),
                               QStringLiteral("NomeCampo: ") + NomeCampo,
                               QStringLiteral("SQL Text: ") + sql.Descrizione()});
        risultato = Default;
    }
    return risultato;
}

QVariant SQLGetValoreCampo(const QString& NomeTabella, const QStringList& NomiCampiChiave,
                           const QVariantList& ValoriCampiChiave, const QString& NomeCampo, const QVariant& Default,
                           bool ShowError, quint16 TipoRisultato)
{
    QVariant risultato = Default;
    if (!connesso())
        return risultato;
    auto errore = [&](const QString& problema) {
        messaggio(MSG_KIND_ERRORE, {QStringLiteral("Funzione: SQLGetValoreCampo"), problema,
                                    QStringLiteral("Nome tabella: ") + NomeTabella,
                                    QStringLiteral("Nome campo: ") + NomeCampo,
                                    QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                                    QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave)});
    };
    // Without a key the statement would have no condition, so this is refused before any text is
    // built; unequal list lengths are refused because names and values are paired by position.
    if (NomiCampiChiave.isEmpty()) {
        errore(QStringLiteral("Nome campo chiave non assegnato"));
        return risultato;
    }
    if (NomiCampiChiave.size() != ValoriCampiChiave.size()) {
        errore(QStringLiteral("Size nome campi <> Valori"));
        return risultato;
    }
    TIstruzioneSQL sql;
    // The condition is built first and fills sql.Parametri on the way. Keys key1 and key2 with
    // values A and 3 give "where (key1 = ?) and (key2 = ?)" with A and 3 bound in that order.
    const QString condizione = condizioneChiavi(NomiCampiChiave, ValoriCampiChiave, sql.Parametri);
    sql.Testo = QStringLiteral("select ") + NomeCampo + QStringLiteral(" from ") + NomeTabella
                + QStringLiteral(" where ") + condizione;
    TQueryAperta query;
    try {
        query.apri(sql);
        if (!query.q)
            return risultato;
        if (!query.q->IsEmpty()) {
            query.q->First();
            risultato = leggiCampo(query.q, NomeCampo, Default, ShowError, TipoRisultato);
        } else if (ShowError) {
            messaggio(MSG_KIND_ATTENZIONE, {QStringLiteral("Funzione: SQLGetValoreCampo"),
                                            QStringLiteral("Record non trovato"),
                                            QStringLiteral("Tabella: ") + NomeTabella,
                                            QStringLiteral("Nome campo: ") + NomeCampo,
                                            QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                                            QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave)});
        }
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("SQLGetValoreCampo"),
                              {QStringLiteral("Tabella: ") + NomeTabella, QStringLiteral("Nome campo: ") + NomeCampo,
                               QStringLiteral("Nome Campo chiave: ") + unisci(NomiCampiChiave),
                               QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                               QStringLiteral("SQL Text: ") + sql.Descrizione()});
        risultato = Default;
    }
    return risultato;
}

namespace {

// The read both forms share once the statement is built.
bool leggiValoriCampi(const QString& routine, const QString& NomeTabella, const TIstruzioneSQL& sql,
                      const QString& testoChiave, const QStringList& NomiCampi, QVariantList& Valori, bool ShowError)
{
    // Old values are wiped first, so that a row not found leaves invalid values and not those of
    // an earlier call. Callers have already checked that Valori is as long as NomiCampi: the loop
    // below writes by index.
    for (QVariant& v : Valori)
        v = QVariant();
    bool risultato = false;
    TQueryAperta query;
    try {
        query.apri(sql);
        if (!query.q)
            return false;
        query.q->First();
        if (!query.q->IsEmpty()) {
            // Missing and empty fields give empty text, others their value unconverted. When a
            // read raises midway, the values read so far stay in Valori, so only a true result
            // makes the list usable.
            for (int i = 0; i < NomiCampi.size(); ++i)
                Valori[i] = leggiCampo(query.q, NomiCampi.at(i), QString(QStringLiteral("")), ShowError, varVariant);
            risultato = true;
        } else if (ShowError) {
            messaggio(MSG_KIND_ATTENZIONE, {QStringLiteral("Funzione: ") + routine,
                                            QStringLiteral("Dato inesistente in tabella: ") + NomeTabella,
                                            QStringLiteral("Nome tabella: ") + NomeTabella,
                                            QStringLiteral("Valore campo chiave: ") + testoChiave,
                                            QStringLiteral("Nome campi: ") + unisci(NomiCampi),
                                            QStringLiteral("Valore campi: ") + unisci(Valori),
                                            QStringLiteral("SQL: ") + sql.Descrizione()});
        }
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(routine, {QStringLiteral("Nome tabella: ") + NomeTabella,
                                        QStringLiteral("Valore campo chiave: ") + testoChiave,
                                        QStringLiteral("Nome campi: ") + unisci(NomiCampi),
                                        QStringLiteral("Valore campi: ") + unisci(Valori),
                                        QStringLiteral("SQL: ") + sql.Descrizione()});
        risultato = false;
    }
    return risultato;
}

} // namespace

bool GetValoreCampi(const QString& NomeTabella, const QString& NomeCampoChiave, const QVariant& ValoreCampoChiave,
                    const QStringList& NomiCampi, QVariantList& Valori, bool ShowError)
{
    if (!connesso() || VariantToStr(ValoreCampoChiave).isEmpty())
        return false;
    // Valori is filled in place, not grown: the caller gives it one entry for each field name
    // beforehand.
    if (NomiCampi.size() != Valori.size()) {
        messaggio(MSG_KIND_ERRORE, {QStringLiteral("Funzione: GetValoreCampi"), QStringLiteral("Size campi <> valori"),
                                    QStringLiteral("Nome tabella: ") + NomeTabella,
                                    QStringLiteral("Valore campo chiave: ") + VariantToStr(ValoreCampoChiave),
                                    QStringLiteral("Nome campi: ") + unisci(NomiCampi),
                                    QStringLiteral("Valore campi: ") + unisci(Valori)});
        return false;
    }
    const TIstruzioneSQL sql(QStringLiteral("select * from ") + NomeTabella + QStringLiteral(" where ")
                                 + NomeCampoChiave + QStringLiteral("=?"),
                             {ValoreCampoChiave});
    return leggiValoriCampi(QStringLiteral("GetValoreCampi"), NomeTabella, sql, VariantToStr(ValoreCampoChiave),
                            NomiCampi, Valori, ShowError);
}

bool SQLGetValoreCampi(const QString& NomeTabella, const QStringList& NomiCampiChiave,
                       const QVariantList& ValoriCampiChiave, const QStringList& NomiCampi, QVariantList& Valori,
                       bool ShowError)
{
    if (!connesso())
        return false;
    auto erroreChiave = [&](const QString& problema) {
        messaggio(MSG_KIND_ERRORE, {QStringLiteral("Funzione: SQLGetValoreCampi"), problema,
                                    QStringLiteral("Nome tabella: ") + NomeTabella,
                                    QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                                    QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                                    QStringLiteral("Nome campi: ") + unisci(NomiCampi)});
    };
    // The key must be named and its lists equally long, as in SQLGetValoreCampo, and the list of
    // results must already have its length. An empty key value is allowed and searched as empty
    // text, while GetValoreCampi refuses it.
    if (NomiCampiChiave.isEmpty()) {
        erroreChiave(QStringLiteral("Nome campo chiave non assegnato"));
        return false;
    }
    if (NomiCampiChiave.size() != ValoriCampiChiave.size()) {
        erroreChiave(QStringLiteral("Size nome campo chiave <> Valore campo chiave"));
        return false;
    }
    if (NomiCampi.size() != Valori.size()) {
        messaggio(MSG_KIND_ERRORE, {QStringLiteral("Funzione: SQLGetValoreCampi"), QStringLiteral("Size campi <> valori"),
                                    QStringLiteral("Nome tabella: ") + NomeTabella,
                                    QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                                    QStringLiteral("Nome campi: ") + unisci(NomiCampi),
                                    QStringLiteral("Valore campi: ") + unisci(Valori)});
        return false;
    }
    TIstruzioneSQL sql;
    const QString condizione = condizioneChiavi(NomiCampiChiave, ValoriCampiChiave, sql.Parametri);
    sql.Testo = QStringLiteral("select * from ") + NomeTabella + QStringLiteral(" where ") + condizione;
    return leggiValoriCampi(QStringLiteral("SQLGetValoreCampi"), NomeTabella, sql, unisci(ValoriCampiChiave),
                            NomiCampi, Valori, ShowError);
}

int GetNumeroRecord(const QString& NomeTabella)
{
    if (!connesso())
        return 0;
    const TIstruzioneSQL sql(QStringLiteral("select count(*) cnt from ") + NomeTabella);
    TQueryAperta query;
    try {
        query.apri(sql);
        if (!query.q)
            return 0;
        query.q->First();
        TField* f = query.q->FindField(QStringLiteral("cnt"));
        // 0 is also the answer without a connection and after an error, so it does not prove an
        // empty table.
        return f && !query.q->IsEmpty() ? f->AsInteger() : 0;
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("GetNumeroRecord"), {QStringLiteral("Nome tabella: ") + NomeTabella,
                                                                 QStringLiteral("SQL: ") + sql.Descrizione()});
        return 0;
    }
}

namespace {

QVariant aggregato(const QString& funzione, const QString& NomeTabella, const QString& NomeColonna,
                   const TIstruzioneSQL& Condizione, const QVariant& Default, bool soloConRighe)
{
    TIstruzioneSQL sql(QStringLiteral("select ") + funzione + QStringLiteral("(") + NomeColonna
                       + QStringLiteral(") from ") + NomeTabella);
    // Condizione is the bare condition: "where" is added here, and a blank one means the whole
    // table. Its values are taken over with the text, which has no other "?".
    if (!Condizione.Testo.trimmed().isEmpty()) {
        sql.Testo += QStringLiteral(" where ") + Condizione.Testo;
        sql.Parametri = Condizione.Parametri;
    }
    TQueryAperta query;
    query.apri(sql);
    // For max a result without rows gives the default at once; for count that test is left out and
    // the read below decides.
    if (!query.q || (soloConRighe && query.q->IsEmpty()))
        return Default;
    // The result column gets no name in the statement, so it is read as field 1 of record 1. With
    // no matching rows SQL gives max as null, which becomes the default, but count as 0, which is
    // a value and comes back as 0.
    return GetValoreCampo(query.q, 1, 1, Default, true, varVariant);
}

} // namespace

QVariant SQLGetCount(const QString& NomeTabella, const QString& NomeColonna, const TIstruzioneSQL& Condizione,
                     const QVariant& Default)
{
    return aggregato(QStringLiteral("count"), NomeTabella, NomeColonna, Condizione, Default, false);
}

QVariant SQLGetMax(const QString& NomeTabella, const QString& NomeColonna, const TIstruzioneSQL& Condizione,
                   const QVariant& Default)
{
    return aggregato(QStringLiteral("max"), NomeTabella, NomeColonna, Condizione, Default, true);
}

// ---------------------------------------------------------------- statement writes

bool UpdateValoreCampo(const QString& NomeTabella, const QString& NomeCampoChiave, const QVariant& ValoreCampoChiave,
                       const QStringList& NomiCampi, const QVariantList& Valori)
{
    auto errore = [&](const QString& problema) {
        messaggio(MSG_KIND_ERRORE, {QStringLiteral("Funzione: UpdateValoreCampo"), problema,
                                    QStringLiteral("Nome tabella: ") + NomeTabella,
                                    QStringLiteral("Nome campo chiave: ") + NomeCampoChiave,
                                    QStringLiteral("Valore campo chiave: ") + VariantToStr(ValoreCampoChiave),
                                    QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                                    QStringLiteral("Valore campo: ") + unisci(Valori)});
    };
    if (NomiCampi.isEmpty()) {
        errore(QStringLiteral("NomeCampo non assegnato"));
        return false;
    }
    if (NomiCampi.size() != Valori.size()) {
        errore(QStringLiteral("Size NomeCampi <> Valori"));
        return false;
    }
    if (!UniDB)
        return false;
    TIstruzioneSQL sql;
    QStringList assegnazioni;
    for (int i = 0; i < NomiCampi.size(); ++i) {
        assegnazioni << NomiCampi.at(i) + QStringLiteral("=?");
        sql.Parametri << valoreDaScrivere(Valori.at(i));
    }
    sql.Testo = QStringLiteral("update ") + NomeTabella + QStringLiteral(" set ") + assegnazioni.join(QStringLiteral(", "))
                + QStringLiteral(" where ") + NomeCampoChiave + QStringLiteral("=?");
    // The key value is bound last because its "?" is the last in the text: fields a and b with 1
    // and 2 and key k with 9 give "set a=?, b=? where k=?" and the values 1, 2, 9.
    sql.Parametri << ValoreCampoChiave;
    // The table is named for the lock. The result tells how the statement went; nothing here
    // checks whether a row had that key.
    return EseguiSQL(sql, {NomeTabella}, QString(), true);
}

bool InsertValoreCampo(const QString& NomeTabella, const QStringList& NomiCampi, const QVariantList& Valori)
{
    auto errore = [&](const QString& problema) {
        messaggio(MSG_KIND_ERRORE, {QStringLiteral("Funzione: InsertValoreCampo"), problema,
                                    QStringLiteral("Nome tabella: ") + NomeTabella,
                                    QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                                    QStringLiteral("Valore campo: ") + unisci(Valori)});
    };
    if (NomiCampi.isEmpty()) {
        errore(QStringLiteral("NomeCampo non assegnato"));
        return false;
    }
    if (NomiCampi.size() != Valori.size()) {
        errore(QStringLiteral("Size NomeCampi <> Valori"));
        return false;
    }
    if (!UniDB)
        return false;
    TIstruzioneSQL sql;
    QStringList segnaposto;
    // One "?" for each value, in the order of the names: fields a and b give "(a, b) values(?,
    // ?)". An invalid value is bound as null.
    for (const QVariant& v : Valori) {
        segnaposto << QStringLiteral("?");
        sql.Parametri << valoreDaScrivere(v);
    }
    sql.Testo = QStringLiteral("insert into ") + NomeTabella + QStringLiteral(" (") + NomiCampi.join(QStringLiteral(", "))
                + QStringLiteral(") values(") + segnaposto.join(QStringLiteral(", ")) + QStringLiteral(")");
    return EseguiSQL(sql, {NomeTabella}, QString(), true);
}

bool EliminaRecords(const QString& NomeTabella, const QString& NomeCampo, const QVariant& Valore)
{
    // a null or empty value never deletes
    if (!connesso() || VariantToStr(Valore).isEmpty())
        return false;
    const TIstruzioneSQL sql(QStringLiteral("delete from ") + NomeTabella + QStringLiteral(" where ") + NomeCampo
                                 + QStringLiteral(" = ?"),
                             {Valore});
    return EseguiSQL(sql, {NomeTabella}, QStringLiteral("Elimina records dalla tabella: ") + NomeTabella, true);
}

bool EliminaRecordsDaIdRes(int IdRes, const QString& NomeCampo, const QVariant& Valore)
{
    const QString tabella = GetNomeTabella(IdRes, meMessaggio);
    // The name is tested first, so an IdRes without a table deletes nothing and gives false.
    return !tabella.isEmpty() && EliminaRecords(tabella, NomeCampo, Valore);
}

bool DeleteRecords(const QString& NomeTabella, const QStringList& NomiCampi, const QVariantList& Valori,
                   const QString& Operatore)
{
    if (!connesso())
        return false;
    auto errore = [&](const QStringList& problema) {
        messaggio(MSG_KIND_ERRORE, QStringList{QStringLiteral("Funzione: DeleteRecords")} + problema
                                       + QStringList{QStringLiteral("Nome tabella: ") + NomeTabella,
                                                     QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                                                     QStringLiteral("Valore campo: ") + unisci(Valori),
                                                     QStringLiteral("Operatore: ") + Operatore});
    };
    if (NomiCampi.isEmpty()) {
        errore({QStringLiteral("Nome campo non assegnato")});
        return false;
    }
    if (NomiCampi.size() != Valori.size()) {
        errore({QStringLiteral("Numero nome campi <>  valore campi: DeleteRecords")});
        return false;
    }
    // The operator goes into the text as a word, so only these two are let through; case and outer
    // blanks do not matter, and " AND " counts as "and".
    const QString op = Operatore.trimmed().toLower();
    if (op != QLatin1String("and") && op != QLatin1String("or")) {
        errore({QStringLiteral("Operatore non valido"), QStringLiteral("Valori ammessi: \"or\", \"and\"")});
        return false;
    }
    TIstruzioneSQL sql;
    QStringList condizioni;
    for (int i = 0; i < NomiCampi.size(); ++i) {
        const QVariant& v = Valori.at(i);
        // A null is searched with "is null" because "= null" matches no row; it adds no "?" and so
        // binds no value. Field a null and field b 5, joined by "and", give "( a is null) and ( b
        // = ?)" with the one value 5. Unlike in EliminaRecords, a null value does delete here.
        if (!v.isValid() || v.isNull()) {
            condizioni << QStringLiteral("( ") + NomiCampi.at(i) + QStringLiteral(" is null)");
        } else {
            condizioni << QStringLiteral("( ") + NomiCampi.at(i) + QStringLiteral(" = ?)");
            sql.Parametri << v;
        }
    }
    sql.Testo = QStringLiteral("delete from ") + NomeTabella + QStringLiteral(" where ")
                + condizioni.join(QLatin1Char(' ') + op + QLatin1Char(' '));
    return EseguiSQL(sql, {NomeTabella}, QStringLiteral("Elimina records dalla tabella: ") + NomeTabella, true);
}

// ---------------------------------------------------------------- data set writes

bool SetValoreCampo(TDataSet* DataSet, const QStringList& NomiCampi, const QVariantList& Valori, bool ShowError)
{
    // The data set must already be in edit or insert state: this form only fills fields of the
    // current record, and Edit or Append before it and Post after it belong to the caller.
    if (!connesso() || !DataSet)
        return false;
    if (NomiCampi.size() != Valori.size()) {
        messaggio(MSG_KIND_INFORMAZIONE, {QStringLiteral("Funzione: SetValoreCampo"),
                                          QStringLiteral("Numero campi differente da numero valori"),
                                          QStringLiteral("Dataset: ") + tabellaDi(DataSet),
                                          QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                                          QStringLiteral("Valore campo: ") + unisci(Valori)});
        return false;
    }
    try {
        for (int i = 0; i < NomiCampi.size(); ++i) {
            TField* f = DataSet->FindField(NomiCampi.at(i));
            if (!f) {
                if (ShowError)
                    messaggio(MSG_KIND_INFORMAZIONE, {QStringLiteral("Funzione: SetValoreCampo"),
                                                      QStringLiteral("Nome campo non trovato"),
                                                      QStringLiteral("Dataset: ") + tabellaDi(DataSet),
                                                      QStringLiteral("Nome campo: ") + unisci(NomiCampi)});
                // Fields before the missing one are already set in the record; the caller decides
                // whether they are posted or cancelled.
                return false;
            }
            const QVariant& v = Valori.at(i);
            const bool vuoto = VariantToStr(v).isEmpty();
            // Empty values are written by field type: decimal fields get 0, dates take the text as
            // it is, and the rest are cleared to null. GetValoreCampo therefore reads 0 from an
            // emptied decimal field, not its default.
            switch (f->DataType()) {
            case ftBCD:
            case ftFMTBcd: f->SetValue(vuoto ? QVariant(0) : v); break;
            case ftDate: f->SetAsString(VariantToStr(v)); break;
            default:
                if (vuoto)
                    f->Clear();
                else
                    f->SetValue(v);
                break;
            }
        }
        return true;
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("SetValoreCampo"), {QStringLiteral("Dataset: ") + tabellaDi(DataSet),
                                                                QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                                                                QStringLiteral("Valore campo: ") + unisci(Valori)});
        return false;
    }
}

namespace {

bool chiaveVuota(const QStringList& nomi)
{
    // A key counts as empty when it has no names or when one of them is blank: a search on the
    // names left over could hit other rows.
    if (nomi.isEmpty())
        return true;
    for (const QString& n : nomi)
        if (n.trimmed().isEmpty())
            return true;
    return false;
}

// The new row gets its key from the search values, so callers need not repeat the key among the
// fields. It runs before the other fields are written: a key column that is also in that list ends
// with the value given there.
void impostaChiavi(TDataSet* ds, const QStringList& nomi, const QVariantList& valori)
{
    for (int i = 0; i < nomi.size(); ++i)
        ds->FieldByName(nomi.at(i)).SetAsString(VariantToStr(valori.value(i)));
}

// Takes the data set out of edit or insert after a failure; null and other states are left alone.
// An error of Cancel itself is dropped so that the handler can go on to log the first one.
void annullaModifica(TDataSet* ds)
{
    try {
        if (ds && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Cancel();
    } catch (...) {
        rilanciaSeAbort();
    }
}

} // namespace

// Updates the row with this key or adds it. MODO_INSERISCI leaves an existing row as it is and
// MODO_AGGIORNA adds none; both cases give true, so true does not mean that something was written.
bool SetValoreCampo(TDataSet* DataSet, const QStringList& NomiCampiChiave, const QVariantList& ValoriCampiChiave,
                    const QStringList& NomiCampi, const QVariantList& Valori, quint8 Modo, bool ShowError)
{
    if (chiaveVuota(NomiCampiChiave)) {
        messaggio(MSG_KIND_INFORMAZIONE, {QStringLiteral("Funzione: SetValoreCampo"),
                                          QStringLiteral("Nome campo chiave non assegnato"),
                                          QStringLiteral("DataSet: ") + tabellaDi(DataSet),
                                          QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                                          QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                                          QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                                          QStringLiteral("Valore campo: ") + unisci(Valori)});
        return false;
    }
    if (!DataSet)
        return false;
    try {
        DataSet->First();
        // Several key columns are searched at once: their names joined by ";" and the values as
        // one list in the same order. Case is ignored, so a key differing only in case counts as
        // found.
        const bool trovato = DataSet->Locate(NomiCampiChiave.join(QLatin1Char(';')), QVariant(ValoriCampiChiave),
                                             loCaseInsensitive);
        if (trovato) {
            if (Modo == MODO_INSERISCI)
                return true;
            DataSet->Edit();
        } else {
            if (Modo == MODO_AGGIORNA)
                return true;
            DataSet->Append();
            impostaChiavi(DataSet, NomiCampiChiave, ValoriCampiChiave);
        }
        // a field the data set lacks does not stop the others
        SetValoreCampo(DataSet, NomiCampi, Valori, ShowError);
        DataSet->Post();
        return true;
    } catch (...) {
        rilanciaSeAbort();
        // Without the cancel the data set would stay in edit or insert with the half-filled row.
        annullaModifica(DataSet);
        LogEccezioneParametri(QStringLiteral("SetValoreCampo"),
                              {QStringLiteral("DataSet: ") + tabellaDi(DataSet),
                               QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                               QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                               QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                               QStringLiteral("Valore campo: ") + unisci(Valori)});
        return false;
    }
}

// The same rules as the form for an open data set, but the row is selected from the table, and of
// several rows with the key only the first is changed. Here a field that cannot be written cancels
// the row and gives false, while the data set form posts the rest.
bool SetValoreCampo(const QString& NomeTabella, const QStringList& NomiCampiChiave,
                    const QVariantList& ValoriCampiChiave, const QStringList& NomiCampi, const QVariantList& Valori,
                    quint8 Modo, bool ShowError)
{
    if (chiaveVuota(NomiCampiChiave)) {
        messaggio(MSG_KIND_INFORMAZIONE, {QStringLiteral("Funzione: SetValoreCampo"),
                                          QStringLiteral("Nome tabella: ") + NomeTabella,
                                          QStringLiteral("Nome campo chiave non assegnato"),
                                          QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                                          QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                                          QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                                          QStringLiteral("Valore campo: ") + unisci(Valori)});
        return false;
    }
    TIstruzioneSQL sql;
    const QString condizione = condizioneChiavi(NomiCampiChiave, ValoriCampiChiave, sql.Parametri);
    sql.Testo = QStringLiteral("select * from ") + NomeTabella + QStringLiteral(" where ") + condizione;
    TQueryAperta query;
    try {
        // the table stays locked from the select to the close
        query.apri(sql, true);
        TUniQuery* q = query.q;
        if (!q)
            return false;
        q->First();
        if (!q->IsEmpty()) {
            // The early returns leave the query to its owner, whose destructor closes it and so
            // ends the lock.
            if (Modo == MODO_INSERISCI)
                return true;
            q->Edit();
        } else {
            if (Modo == MODO_AGGIORNA)
                return true;
            q->Append();
            impostaChiavi(q, NomiCampiChiave, ValoriCampiChiave);
        }
        if (!SetValoreCampo(q, NomiCampi, Valori, ShowError)) {
            annullaModifica(q);
            return false;
        }
        q->Post();
        return true;
    } catch (...) {
        rilanciaSeAbort();
        // The query is still open here, because its owner lives outside the try block, so the row
        // can be cancelled before the close.
        annullaModifica(query.q);
        LogEccezioneParametri(QStringLiteral("SetValoreCampo"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella,
                               QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                               QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                               QStringLiteral("Nome campo: ") + unisci(NomiCampi),
                               QStringLiteral("Valore Campo: ") + unisci(Valori)});
        return false;
    }
}

// ---------------------------------------------------------------- copies

bool CopiaValoriRecord(TDataSet* DataSetSource, TDataSet* DataSetDest, bool ShowError)
{
    if (!DataSetSource || !DataSetDest)
        return false;
    bool risultato = true;
    // The destination's fields lead: fields only the source has are ignored, and those only the
    // destination has keep their value. A field that fails makes the result false, but the others
    // are still copied. Edit or Append and Post are the caller's.
    for (int i = 0; i < DataSetDest->FieldCount(); ++i) {
        const QString nome = DataSetDest->Fields(i).FieldName();
        const TField* sorgente = DataSetSource->FindField(nome);
        if (sorgente && !SetValoreCampo(DataSetDest, {nome}, {sorgente->Value()}, ShowError))
            risultato = false;
    }
    return risultato;
}

bool CopiaRecords(const QString& ValoreCampoChiaveSource, TDataSet* DataSetSource,
                  const QString& ValoreCampoChiaveDest, TDataSet* DataSetDest, const TProgressCallBack& ProgressCallBack)
{
    if (!connesso() || !DataSetSource || !DataSetDest)
        return false;
    // Both positions are kept because the copy moves through the source and appends to the
    // destination; they are restored at the end, after a logged failure too.
    const TBookmark segnoSource = DataSetSource->GetBookmark();
    const TBookmark segnoDest = DataSetDest->GetBookmark();
    bool risultato = false;
    try {
        // a copy is whole or not at all: a declarant half copied is worse than none
        TTransazione transazione;
        // The bracket is local to the try block: on an exception it is ended before the handler
        // runs, which is why the handler can refresh the destination afterwards.
        if (!transazione.Inizia())
            return false;
        const TField* chiaveSource = DataSetSource->FindField(QStringLiteral("key1"));
        // The total is fixed before the first append, so rows that join the source meanwhile do
        // not lengthen the loop, and Eof ends it when there are fewer. Progress counts rows read,
        // not rows copied.
        const int totale = DataSetSource->RecordCount();
        DataSetSource->First();
        for (int i = 0; i < totale && !DataSetSource->Eof(); ++i) {
            if (ProgressCallBack)
                ProgressCallBack(QString(), i + 1, totale);
            // The whole source is walked and compared row by row, ignoring case. Without a field
            // key1 nothing matches, nothing is copied and the empty transaction is still
            // consolidated.
            if (chiaveSource
                && chiaveSource->AsString().compare(ValoreCampoChiaveSource, Qt::CaseInsensitive) == 0) {
                DataSetDest->Append();
                for (int c = 0; c < DataSetDest->FieldCount(); ++c) {
                    TField& dest = DataSetDest->Fields(c);
                    const TField* sorgente = DataSetSource->FindField(dest.FieldName());
                    if (!sorgente)
                        continue;
                    try {
                        const QVariant v = sorgente->Value();
                        if (VariantToStr(v).isEmpty())
                            dest.Clear();
                        else
                            dest.SetValue(v);
                    } catch (...) {
                        rilanciaSeAbort();
                        // a value the destination cannot take is left out
                    }
                }
                TField* chiaveDest = DataSetDest->FindField(QStringLiteral("key1"));
                if (!chiaveDest) {
                    DataSetDest->Cancel();
                } else {
                    // Set after the field loop, which has just copied the source's own key1 into
                    // the row; the other way round the copy would keep the old key.
                    chiaveDest->SetAsString(ValoreCampoChiaveDest);
                    try {
                        DataSetDest->Post();
                    } catch (...) {
                        // A row that cannot be posted, unlike a single field, ends the whole copy:
                        // it is cancelled and the error goes on to the outer handler.
                        annullaModifica(DataSetDest);
                        throw;
                    }
                }
            }
            DataSetSource->Next();
        }
        risultato = transazione.Consolida();
    } catch (...) {
        rilanciaSeAbort();
        annullaModifica(DataSetDest);
        LogEccezioneParametri(QStringLiteral("CopiaRecords"),
                              {QStringLiteral("Valore campo chiave source = ") + ValoreCampoChiaveSource,
                               QStringLiteral("Valore campo chiave dest = ") + ValoreCampoChiaveDest,
                               QStringLiteral("Nome tabella source: ") + tabellaDi(DataSetSource),
                               QStringLiteral("Nome tabella dest: ") + tabellaDi(DataSetDest)});
        // rows posted before the failure were undone with the transaction
        if (auto* dest = dynamic_cast<TCustomUniDataSet*>(DataSetDest)) {
            // The destination may still show rows that no longer exist in the table; reading it
            // again drops them. An error of this refresh is passed over, as the copy has already
            // failed.
            try {
                dest->Refresh();
            } catch (...) {
                rilanciaSeAbort();
            }
        }
    }
    // A row can be gone after the refresh, so the bookmark is tested before it is used.
    if (DataSetSource->BookmarkValid(segnoSource))
        DataSetSource->GotoBookmark(segnoSource);
    if (DataSetDest->BookmarkValid(segnoDest))
        DataSetDest->GotoBookmark(segnoDest);
    return risultato;
}

bool CopiaRecord(TDataSet* DataSetSource, const QStringList& NomiCampiChiave, const QVariantList& ValoriCampiChiave,
                 TDataSet* DataSetDest, quint8 Modo)
{
    auto avviso = [&](const QString& problema) {
        messaggio(MSG_KIND_INFORMAZIONE, {QStringLiteral("Funzione: CopiaRecord"), problema,
                                          QStringLiteral("DataSet source: ") + tabellaDi(DataSetSource),
                                          QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                                          QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                                          QStringLiteral("DataSet dest: ") + tabellaDi(DataSetDest)});
    };
    if (chiaveVuota(NomiCampiChiave)) {
        avviso(QStringLiteral("Nome campo chiave non assegnato"));
        return false;
    }
    // Each key value must be given: value(i) makes a missing one count as empty. This is stricter
    // than the keyed SetValoreCampo, which accepts empty values.
    for (int i = 0; i < NomiCampiChiave.size(); ++i)
        if (VariantToStr(ValoriCampiChiave.value(i)).isEmpty()) {
            avviso(QStringLiteral("Valore campo chiave non assegnato"));
            return false;
        }
    if (!DataSetSource || !DataSetDest)
        return false;
    try {
        // The key is searched in the destination only. The source must already stand on the row to
        // be copied; it is neither moved nor searched.
        DataSetDest->First();
        const bool trovato = DataSetDest->Locate(NomiCampiChiave.join(QLatin1Char(';')), QVariant(ValoriCampiChiave),
                                                 loCaseInsensitive);
        // Nothing to do when the row is there and may only be inserted, or is missing and may only
        // be updated; both count as success.
        if (trovato ? Modo == MODO_INSERISCI : Modo == MODO_AGGIORNA)
            return true;
        // a row already there is brought in line with the source, as the keyed write does
        if (trovato)
            DataSetDest->Edit();
        else
            DataSetDest->Append();
        // The fields are copied by name, the key fields like the others, so a new row has the key
        // of the source's current row, not the one passed in. Results are ignored: a field that
        // cannot be set does not hold up the rest.
        for (int i = 0; i < DataSetDest->FieldCount(); ++i) {
            const QString nome = DataSetDest->Fields(i).FieldName();
            if (const TField* sorgente = DataSetSource->FindField(nome))
                SetValoreCampo(DataSetDest, {nome}, {sorgente->Value()}, false);
        }
        DataSetDest->Post();
        return true;
    } catch (...) {
        rilanciaSeAbort();
        annullaModifica(DataSetDest);
        LogEccezioneParametri(QStringLiteral("CopiaRecord"),
                              {QStringLiteral("DataSet source: ") + tabellaDi(DataSetSource),
                               QStringLiteral("Nome campo chiave: ") + unisci(NomiCampiChiave),
                               QStringLiteral("Valore campo chiave: ") + unisci(ValoriCampiChiave),
                               QStringLiteral("DataSet dest: ") + tabellaDi(DataSetDest)});
        return false;
    }
}

// ---------------------------------------------------------------- renumbering

bool RicompattaElementi(const QString& NomeTabella, const QString& CodiceFiscale, const QString& ColonnaOrdine,
                        const QString& Ordinamento)
{
    if (!connesso())
        return false;
    // Gives the rows of one key1 the numbers 1 to n in key2, in the order of the chosen column,
    // which is key2 itself when none is given. Column and direction go into the text as words, and
    // the direction is checked against the two allowed.
    const QString colonna = ColonnaOrdine.trimmed().isEmpty() ? QStringLiteral("key2") : ColonnaOrdine.trimmed();
    QString verso = Ordinamento.trimmed().toLower();
    if (verso.isEmpty())
        verso = QStringLiteral("asc");
    if (verso != QLatin1String("asc") && verso != QLatin1String("desc")) {
        messaggio(MSG_KIND_ERRORE, {QStringLiteral("Funzione: RicompattaElementi"),
                                    QStringLiteral("Ordinamento non valido: ") + Ordinamento,
                                    QStringLiteral("Valori ammessi: \"asc\", \"desc\"")});
        return false;
    }
    const QString ordine = QStringLiteral(" order by ") + colonna + QLatin1Char(' ') + verso;
    // key2 is read first and is Fields(0) in the check below; the sort column is added only when
    // it is another one, so that key2 is not selected twice.
    const bool altraColonna = colonna.compare(QLatin1String("key2"), Qt::CaseInsensitive) != 0;
    TIstruzioneSQL sql(QStringLiteral("select key2") + (altraColonna ? QStringLiteral(", ") + colonna : QString())
                           + QStringLiteral(" from ") + NomeTabella + QStringLiteral(" where key1 = ?") + ordine,
                       {CodiceFiscale});
    TQueryAperta query;
    try {
        query.apri(sql);
        if (!query.q)
            return false;
        // already 1..n in this order, or a number that is no whole number before the
        // first misplaced one: nothing to do
        bool daRinumerare = false;
        int i = 1;
        // Row i must hold number i. Numbers 1, 2, 4 differ at the third row and are renumbered; 1,
        // 2, 3 are left alone, and so is a key with no rows. An empty key2 counts as 0, which
        // never equals i, since i starts at 1.
        for (query.q->First(); !query.q->Eof(); query.q->Next(), ++i) {
            const QString testo = VariantToStr(query.q->Fields(0).Value(), QStringLiteral("0"));
            int n = 0;
            // -123456 is treated like a text that is no whole number: the routine ends with true
            // and changes nothing.
            if (!TryStrToInt(testo.isEmpty() ? QStringLiteral("0") : testo, n) || n == -123456)
                return true;
            if (n != i) {
                daRinumerare = true;
                break;
            }
        }
        if (!daRinumerare)
            return true;
        // The check ran without a lock; it is closed before the rows are read again with the table
        // locked, this time with all columns because the rows are edited.
        query.chiudi();

        sql = TIstruzioneSQL(QStringLiteral("select * from ") + NomeTabella + QStringLiteral(" where key1 = ?") + ordine,
                             {CodiceFiscale});
        // every write below is one transaction: a failure leaves the declarant's rows as they were
        TTransazione transazione;
        // Started before the locked select, so that the row moves and the update at the end stand
        // or fall together: a return without Consolida leaves the bracket unconsolidated.
        if (!transazione.Inizia())
            return false;
        query.apri(sql, true,
                   QStringLiteral("Ricompatta-elementi fisico (Codice fiscale = ") + CodiceFiscale
                       + QStringLiteral(" )"));
        TUniQuery* righe = query.q;
        if (!righe)
            return false;
        // the rows move to a key of their own first, so that no number is ever taken twice
        const QString chiaveTemporanea = GetStringaDataOra(true, QDateTime::currentDateTime()).left(16);
        // Without the temporary key two rows holding 2 and 1 in the new order would clash: the
        // first would take 1 while the second still has it. Under the temporary key the numbers 1
        // and 2 are free.
        int numero = 0;
        for (righe->First(); !righe->Eof(); righe->Next()) {
            righe->Edit();
            righe->FieldByName(QStringLiteral("key1")).SetAsString(chiaveTemporanea);
            righe->FieldByName(QStringLiteral("key2")).SetAsInteger(++numero);
            righe->Post();
        }
        // Closed before the update, which names the same table for its own lock.
        query.chiudi();
        // Brings the rows back under their key1 with one statement; their key2 is already final.
        // sql is reused for each step, so the handler logs the statement at which the work failed.
        sql = TIstruzioneSQL(QStringLiteral("update ") + NomeTabella + QStringLiteral(" set key1 = ? where key1 = ?"),
                             {CodiceFiscale, chiaveTemporanea});
        if (!EseguiSQL(sql, {NomeTabella}, QString(), true))
            return false;
        return transazione.Consolida();
    } catch (...) {
        rilanciaSeAbort();
        LogEccezioneParametri(QStringLiteral("RicompattaElementi"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella,
                               QStringLiteral("Codice fiscale: ") + CodiceFiscale,
                               QStringLiteral("SQL: ") + sql.Descrizione()});
        return false;
    }
}
