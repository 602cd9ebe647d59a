/*
 * Keeps a table's rows in memory and offers them through a cursor, an optional filter and an edit
 * buffer, converting between operator text, engine values and field types. ImpostaDati fills
 * m_righe, RicostruisciVista lists in m_vista the positions of the rows that pass the filter, and
 * m_cursore is a position in that view, not in m_righe. Fields read through valoreCorrente and
 * write through impostaValore, which reaches the buffer alone. Post hands the buffer to
 * DoUpdateRow or DoInsertRow before m_righe changes, and moving the cursor posts a pending edit
 * first. Observers learn of changes through Notifica.
 */
#include "database/engine/DataSet.h"

#include "database/engine/DBError.h"
#include "database/engine/FiltroDataSet.h"
#include "frame/LibFormati.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cmath>

TDBComponent::~TDBComponent() = default;
TDataSetObserver::~TDataSetObserver() = default;

// ---------------------------------------------------------------- values

namespace {

// "12,5" and "1.234,5" (thousands dots): the number; "12.5" is not one, as an
// Italian operator would not mean 12 and a half by it.
bool numeroDaTesto(const QString& testo, double& out)
{
    if (TryStrToFloat(testo, out))
        return true;
    // Dots pass only as separators of whole groups of three digits: "1.234,5" matches, loses its
    // dot and is read as "1234,5", while "12.5" has no such group and is refused.
    static const QRegularExpression migliaia(QStringLiteral("^\\s*[-+]?\\d{1,3}(\\.\\d{3})+(,\\d+)?\\s*$"));
    if (!migliaia.match(testo).hasMatch())
        return false;
    QString s = testo;
    s.remove(QLatin1Char('.'));
    return TryStrToFloat(s, out);
}

// Tries the operator's form first, then yyyy-MM-dd on what precedes the first space or T, so
// "2024-03-05T10:20:00" gives 5 March 2024. Text in neither form gives an invalid QDate, which the
// caller has to test.
QDate dataDaTesto(const QString& testo)
{
    QDate d;
    if (TryStrToDate(testo, d))
        return d;
    // the engines' own form
    const QString s = testo.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('T'), 0, 0);
    d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    return d;
}

QDateTime dataOraDaTesto(const QString& testo)
{
    QDateTime dt;
    if (TryStrToDateTime(testo, dt))
        return dt;
    QString s = testo.trimmed();
    // Engines may put a space between date and time where the ISO form has a T.
    s.replace(QLatin1Char(' '), QLatin1Char('T'));
    dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    // Last resort: text with a readable date but no readable time becomes midnight of that day.
    if (!dt.isValid()) {
        const QDate d = dataDaTesto(testo);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

} // namespace

QString TestoValoreCampo(const QVariant& v, TFieldType tipo)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // The column's type decides here, not the value's: a whole number found in a decimal
        // column is written the way its other values are.
        if (tipo == ftFloat || tipo == ftBCD || tipo == ftFMTBcd)
            return FloatToStr(v.toDouble());
        return IntToStr(v.toLongLong());
    case QMetaType::QDate: return DateToStr(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date column may come from the engine as date and time; only the date is shown.
        return tipo == ftDate ? DateToStr(dt.date()) : DateTimeToStr(dt);
    }
    case QMetaType::QTime: return TimeToStr(v.toTime());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Latin-1 gives one character per byte, and the ftBlob case of ConvertiValoreCampo turns such
    // text back with toLatin1, so the bytes survive the round trip.
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray());
    default: return v.toString();
    }
}

// Brings a value to the type of its column, for SetValue, ScriviColonna and the Locate
// comparisons. A null comes out as an invalid QVariant, and so does blank text for number, date,
// time and boolean columns. Text that cannot be read as the column's type raises an error of kind
// Uso naming the field.
QVariant ConvertiValoreCampo(const QVariant& v, const TFieldDef& def)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    // It only throws, but is declared to return a QVariant so that it can stand in a return or
    // beside a real value in a conditional expression.
    auto nonValido = [&]() -> QVariant {
        throw EDatabaseError(QStringLiteral("Valore non valido per il campo %1: \"%2\"").arg(def.Name, v.toString()),
                             TTipoErroreDB::Uso);
    };
    const bool testo = v.typeId() == QMetaType::QString;
    switch (def.DataType) {
    case ftString:
    case ftMemo:
        // A QVariant holding a null QString is not null itself and gets this far; it becomes an
        // empty text, so that in a text column only a null variant means NULL.
        if (testo)
            return v.toString().isNull() ? QVariant(QStringLiteral("")) : v;
        // With ftUnknown the value's own type alone decides the text, so a QDateTime keeps its
        // time.
        return TestoValoreCampo(v, ftUnknown);
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        if (testo) {
            if (v.toString().trimmed().isEmpty())
                return QVariant();
            double d = 0;
            if (!numeroDaTesto(v.toString(), d))
                return nonValido();
            // Decimals are rounded, halves away from zero: "2,5" gives 3 and "-2,5" gives -3.
            return qlonglong(std::llround(d));
        }
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return qlonglong(std::llround(v.toDouble()));
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? QVariant(n) : nonValido();
    }
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: {
        if (testo) {
            if (v.toString().trimmed().isEmpty())
                return QVariant();
            double d = 0;
            if (!numeroDaTesto(v.toString(), d))
                return nonValido();
            return d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : nonValido();
    }
    case ftDate: {
        if (v.typeId() == QMetaType::QDate)
            return v;
        // The time of day is dropped, so that later comparisons in a date column see the day
        // alone.
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        if (testo && v.toString().trimmed().isEmpty())
            return QVariant();
        const QDate d = dataDaTesto(v.toString());
        return d.isValid() ? QVariant(d) : nonValido();
    }
    case ftDateTime: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        if (testo && v.toString().trimmed().isEmpty())
            return QVariant();
        const QDateTime dt = dataOraDaTesto(v.toString());
        return dt.isValid() ? QVariant(dt) : nonValido();
    }
    case ftTime: {
        if (v.typeId() == QMetaType::QTime)
            return v;
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().time();
        if (testo && v.toString().trimmed().isEmpty())
            return QVariant();
        QTime t;
        return TryStrToTime(v.toString(), t) ? QVariant(t) : nonValido();
    }
    case ftBoolean: {
        if (testo) {
            const QString s = v.toString().trimmed().toLower();
            if (s.isEmpty())
                return QVariant();
            // Besides the engines' forms the Italian "si" is taken, after trimming and lowering
            // the case; a word in neither list is an error, not false.
            if (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("si") || s == QLatin1String("t"))
                return true;
            if (s == QLatin1String("false") || s == QLatin1String("0") || s == QLatin1String("no") || s == QLatin1String("f"))
                return false;
            return nonValido();
        }
        return v.toBool();
    }
    case ftBlob: return testo ? QVariant(v.toString().toLatin1()) : QVariant(v.toByteArray());
    case ftUnknown: break;
    }
    return v;
}

// ---------------------------------------------------------------- field

TField::TField(TDataSet* dataSet, int index, const TFieldDef& def) : m_dataSet(dataSet), m_index(index), m_def(def)
{
}

QVariant TField::Value() const
{
    return m_dataSet->valoreCorrente(m_index);
}

// Clear and SetAsString end here too, so the read-only check covers them. The conversion comes
// before impostaValore: a value it refuses leaves the buffer untouched.
void TField::SetValue(const QVariant& v)
{
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("Il campo %1 è di sola lettura").arg(m_def.Name), TTipoErroreDB::Uso);
    m_dataSet->impostaValore(m_index, ConvertiValoreCampo(v, m_def));
}

bool TField::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

void TField::Clear()
{
    SetValue(QVariant());
}

QString TField::AsString() const
{
    return TestoValoreCampo(Value(), m_def.DataType);
}

void TField::SetAsString(const QString& v)
{
    // A null QString is stored as an empty text, which a text column keeps as such and a number or
    // date column turns into NULL. To set a text column to NULL, use Clear.
    SetValue(QVariant(v.isNull() ? QStringLiteral("") : v));
}

// A double is rounded, not cut: 2.7 gives 3. NULL and text that is not a number give 0, so a
// caller that must tell them from a real 0 has to ask IsNull or AsString.
qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return std::llround(v.toDouble());
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        return numeroDaTesto(v.toString(), d) ? std::llround(d) : 0;
    }
    return v.toLongLong();
}

int TField::AsInteger() const
{
    return int(AsLargeInt());
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        return numeroDaTesto(v.toString(), d) ? d : 0;
    }
    return v.toDouble();
}

// NULL, unreadable text and values of other types give an invalid QDate and raise no error.
QDate TField::AsDate() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString)
        return dataDaTesto(v.toString());
    return QDate();
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString)
        return dataOraDaTesto(v.toString());
    return QDateTime();
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("t");
    }
    return v.toBool();
}

// ---------------------------------------------------------------- data set

TDataSet::TDataSet() = default;

// Nothing here calls Close, so destroying an open set neither runs DoClose from this level nor
// tells the observers.
TDataSet::~TDataSet() = default;

void TDataSet::Errore(const QString& testo) const
{
    throw EDatabaseError(testo, TTipoErroreDB::Uso);
}

void TDataSet::verificaAttivo() const
{
    if (m_state == dsInactive)
        Errore(QStringLiteral("Operazione non possibile: il data set è chiuso"));
}

// Observers are told only of a real change, and after m_state is already the new one, so what they
// read back agrees with the notice.
void TDataSet::setState(TDataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    Notifica(TCambioDataSet::Stato, m_cursore);
}

void TDataSet::Open()
{
    if (Active())
        return;
    // DoOpen runs while the state is still dsInactive: if it throws, the set stays closed.
    DoOpen();
    m_state = dsBrowse;
    // The view must exist before First, which places the cursor by it. First also runs
    // AfterScroll, so that handler is called before observers get the Tutto notice.
    RicostruisciVista();
    First();
    Notifica(TCambioDataSet::Tutto);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    // Closing throws a pending edit away, whereas moving the cursor or refreshing posts it.
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    DoClose();
    m_state = dsInactive;
    // The rows go before the store they may point into. A set that keeps its rows skips this and
    // still loses view and cursor, which Open builds again.
    if (!ConservaRigheAllaChiusura()) {
        m_righe.clear();
        m_righe.shrink_to_fit();
        m_archivio.reset();
    }
    m_vista.clear();
    m_cursore = -1;
    m_eof = m_bof = true;
    Notifica(TCambioDataSet::Tutto);
}

// At this level it only refuses a closed set and posts a pending edit; nothing is read again.
void TDataSet::Refresh()
{
    verificaAttivo();
    verificaNavigazione();
}

// Takes the definitions of a new result. If names, types and sizes match in the same order, the
// TField objects stay and just get the new definition, so pointers to them held elsewhere survive.
// Otherwise they are destroyed and made again, the name index is emptied and m_idCampi changes,
// which is what TCampiPerNome watches for.
void TDataSet::ImpostaCampi(const TFieldDefs& defs)
{
    bool uguali = defs.size() == m_defs.size() && int(m_campi.size()) == defs.size();
    for (int i = 0; uguali && i < defs.size(); ++i)
        uguali = defs[i].Name == m_defs[i].Name && defs[i].DataType == m_defs[i].DataType && defs[i].Size == m_defs[i].Size;
    m_defs = defs;
    if (uguali) {
        for (int i = 0; i < defs.size(); ++i)
            m_campi[size_t(i)]->m_def = defs[i];
        return;
    }
    m_campi.clear();
    m_indiceCampi.clear();
    m_campi.reserve(size_t(defs.size()));
    for (int i = 0; i < defs.size(); ++i)
        m_campi.push_back(std::make_unique<TField>(this, i, defs[i]));
    // One counter serves all data sets, so two sets never share a number given here; being atomic,
    // it keeps them distinct across threads too.
    static std::atomic<quint64> ultimoIdCampi{0};
    m_idCampi = ++ultimoIdCampi;
    // The filter was compiled against the old field list and has to be compiled again for the new
    // one.
    if (m_filtro) {
        QString errore;
        m_filtro = TFiltroEspressione::Compila(m_filtroTesto, m_defs, &errore);
    }
}

// Replaces fields, rows and store together. The view is not touched: whoever calls this must have
// RicostruisciVista run afterwards, as Open does after DoOpen.
void TDataSet::ImpostaDati(const TFieldDefs& defs, std::vector<TRiga> righe, std::shared_ptr<TArchivioRighe> archivio)
{
    ImpostaCampi(defs);
    m_righe = std::move(righe);
    // the rows that pointed into the old store are gone first
    if (archivio)
        m_archivio = std::move(archivio);
    // Each row gets one value per field and a fresh id. m_prossimoId goes on from the previous
    // load, so an old bookmark does not hit a row of the new one.
    for (TRiga& r : m_righe) {
        r.valori.resize(defs.size());
        r.id = m_prossimoId++;
    }
}

TDataSet::TRigaModifica TDataSet::NuovaRiga() const
{
    TRigaModifica r;
    r.valori.resize(m_defs.size());
    return r;
}

TField* TDataSet::FindField(const QString& nome) const
{
    // a row of many columns read by name: the names are indexed at the first look-up
    if (m_indiceCampi.isEmpty() && !m_campi.empty()) {
        m_indiceCampi.reserve(qsizetype(m_campi.size()));
        for (size_t i = 0; i < m_campi.size(); ++i) {
            // the first of two names that differ only in case is the one found
            const QString chiave = m_campi[i]->FieldName().toCaseFolded();
            if (!m_indiceCampi.contains(chiave))
                m_indiceCampi.insert(chiave, int(i));
        }
    }
    // The searched name is folded like the keys of the index, so case does not matter.
    const auto it = m_indiceCampi.constFind(nome.toCaseFolded());
    return it == m_indiceCampi.constEnd() ? nullptr : m_campi[size_t(*it)].get();
}

// Remembers the position of each name asked for, so that reading many rows by name costs one
// FindField per name. The remembered number tells at once whether the fields are still the same;
// names not found are kept as -1 and not searched again.
const TField* TCampiPerNome::Campo(const TDataSet& ds, const QString& nome)
{
    if (ds.IdCampi() != m_idCampi || m_idCampi == 0) {
        // fields made again, or another data set: the positions hold while the names do
        const TFieldDefs& defs = ds.FieldDefs();
        // Different TField objects with the same names in the same order leave the positions
        // right, for instance when one query runs again on another data set. Only a real
        // difference in the names empties the cache.
        bool uguali = defs.size() == m_nomiCampi.size() && ds.FieldCount() == defs.size();
        for (qsizetype i = 0; uguali && i < defs.size(); ++i)
            uguali = defs[i].Name == m_nomiCampi[i];
        if (!uguali) {
            m_posizioni.clear();
            m_nomiCampi.clear();
            m_nomiCampi.reserve(defs.size());
            for (const TFieldDef& d : defs)
                m_nomiCampi << d.Name;
        }
        m_idCampi = ds.IdCampi();
    }
    auto it = m_posizioni.constFind(nome);
    if (it == m_posizioni.constEnd()) {
        const TField* f = ds.FindField(nome);
        it = m_posizioni.insert(nome, f ? f->Index() : -1);
    }
    return *it < 0 ? nullptr : &ds.Fields(*it);
}

// For names that must exist: a missing one raises an error here, where FindField returns null.
TField& TDataSet::FieldByName(const QString& nome) const
{
    TField* f = FindField(nome);
    if (!f)
        Errore(QStringLiteral("Campo non trovato: ") + nome);
    return *f;
}

QStringList TDataSet::FieldNames() const
{
    QStringList out;
    for (const auto& c : m_campi)
        out << c->FieldName();
    return out;
}

// ---------------------------------------------------------------- rows and view

bool TDataSet::passaFiltro(const TRiga& r)
{
    // Both the filter expression and OnFilterRecord count only while the set is filtered; when
    // both are there, a row has to pass the two of them.
    if (!m_filtrato)
        return true;
    // Partial comparison is on unless foNoPartialCompare is set, hence the negation.
    if (m_filtro
        && !m_filtro->Valuta(r.valori, m_opzioniFiltro & foCaseInsensitive, !(m_opzioniFiltro & foNoPartialCompare)))
        return false;
    if (OnFilterRecord) {
        const TRiga* prima = m_rigaValutata;
        // While the handler runs, valoreCorrente answers from this row, so the handler reads
        // fields as if the cursor stood on it. The previous pointer is put back even when the
        // handler throws; otherwise later reads would go on showing the row under test.
        m_rigaValutata = &r;
        bool ok = false;
        try {
            ok = OnFilterRecord(*this);
        } catch (...) {
            m_rigaValutata = prima;
            throw;
        }
        m_rigaValutata = prima;
        return ok;
    }
    return true;
}

// Makes the view again and tries to stay on a row: the one with id posizionaSu or, when that is 0,
// the current one. The id has to be taken before m_vista changes, since GetBookmark goes through
// it. No notice is sent; that is left to the caller.
void TDataSet::RicostruisciVista(quint64 posizionaSu)
{
    const quint64 corrente = posizionaSu ? posizionaSu : GetBookmark();
    const int vecchio = m_cursore;
    if (!m_filtrato) {
        m_vista.Tutte(int(m_righe.size()));
    } else {
        m_vista.Elenco();
        m_vista.reserve(m_righe.size());
        for (int i = 0; i < int(m_righe.size()); ++i)
            if (passaFiltro(m_righe[size_t(i)]))
                m_vista.push_back(i);
    }
    m_cursore = -1;
    if (corrente) {
        for (int i = 0; i < int(m_vista.size()); ++i) {
            if (m_righe[size_t(m_vista[size_t(i)])].id == corrente) {
                m_cursore = i;
                break;
            }
        }
    }
    // The row is no longer in the view: the cursor keeps its old position as far as it can. From
    // position 4, in a view now 3 rows long, it goes to 2; from -1 it goes to 0.
    if (m_cursore < 0 && !m_vista.empty())
        m_cursore = std::clamp(vecchio, 0, int(m_vista.size()) - 1);
    m_eof = m_bof = m_vista.empty();
}

const TDataSet::TRiga* TDataSet::RigaCorrenteDati() const
{
    if (m_cursore < 0 || m_cursore >= int(m_vista.size()))
        return nullptr;
    // a view not yet rebuilt over rows read again may point past them
    const size_t riga = size_t(m_vista[size_t(m_cursore)]);
    return riga < m_righe.size() ? &m_righe[riga] : nullptr;
}

// The order of the tests matters. A row under filter evaluation comes first, then the buffer of a
// pending edit or insert, and last the row under the cursor. With no current row the result is an
// invalid QVariant, which fields report as NULL.
QVariant TDataSet::valoreCorrente(int campo) const
{
    if (m_rigaValutata)
        return m_rigaValutata->valori.value(campo);
    if (m_state == dsEdit || m_state == dsInsert)
        return m_buffer.valori.value(campo);
    const TRiga* r = RigaCorrenteDati();
    return r ? r->valori.value(campo) : QVariant();
}

// Reads a row by its position in the view without moving the cursor. The row being edited shows
// the buffer; a row being inserted is not in the view until Post.
QVariant TDataSet::ValoreInRiga(int riga, int campo) const
{
    if (riga == m_cursore && (m_state == dsEdit))
        return m_buffer.valori.value(campo);
    if (riga < 0 || riga >= int(m_vista.size()))
        return QVariant();
    return m_righe[size_t(m_vista[size_t(riga)])].valori.value(campo);
}

void TDataSet::impostaValore(int campo, const QVariant& v)
{
    if (m_state != dsEdit && m_state != dsInsert)
        Errore(QStringLiteral("Il data set non è in modifica: impossibile assegnare il campo ") + m_defs.value(campo).Name);
    m_buffer.valori[campo] = v;
    // The flag is set even if the new value equals the old one; Post skips DoUpdateRow only when
    // no field was assigned.
    m_modificati[campo] = true;
}

// ---------------------------------------------------------------- cursor

void TDataSet::verificaNavigazione()
{
    // A throw from Post goes through to the caller before the cursor has moved, so the operator
    // stays on the row still to be corrected.
    if (m_state == dsEdit || m_state == dsInsert)
        Post();
}

// Observers hear first, then the AfterScroll handler. DisableControls silences the former only;
// the handler still runs.
void TDataSet::dopoSpostamento()
{
    Notifica(TCambioDataSet::Posizione, m_cursore);
    if (AfterScroll)
        AfterScroll(*this);
}

void TDataSet::First()
{
    verificaAttivo();
    verificaNavigazione();
    m_cursore = m_vista.empty() ? -1 : 0;
    m_bof = true;
    // On the first row m_eof stays false unless the view is empty, so a loop until the end also
    // visits a single row.
    m_eof = m_vista.empty();
    dopoSpostamento();
}

void TDataSet::Last()
{
    verificaAttivo();
    verificaNavigazione();
    m_cursore = int(m_vista.size()) - 1;
    m_eof = true;
    m_bof = m_vista.empty();
    dopoSpostamento();
}

void TDataSet::Next()
{
    verificaAttivo();
    verificaNavigazione();
    if (m_cursore + 1 < int(m_vista.size())) {
        ++m_cursore;
        m_bof = false;
        m_eof = false;
        dopoSpostamento();
    } else {
        // The end is reached by trying to go past the last row, not by standing on it. With 3 rows
        // the third Next leaves the cursor at 2 and sets m_eof, so a loop that tests it still
        // handles the last row.
        m_eof = true;
    }
}

void TDataSet::Prior()
{
    verificaAttivo();
    verificaNavigazione();
    if (m_cursore > 0) {
        --m_cursore;
        m_bof = false;
        m_eof = false;
        dopoSpostamento();
    } else {
        m_bof = true;
    }
}

// Returns the steps really made, negative when going back. From the second of 5 rows, MoveBy(10)
// makes 3 moves, the next try sets m_eof and the result is 3. Each step runs the whole of Next or
// Prior, notices included.
int TDataSet::MoveBy(int n)
{
    int fatti = 0;
    while (n > 0 && !m_eof) {
        const int prima = m_cursore;
        Next();
        if (m_cursore != prima)
            ++fatti;
        --n;
    }
    while (n < 0 && !m_bof) {
        const int prima = m_cursore;
        Prior();
        if (m_cursore != prima)
            --fatti;
        ++n;
    }
    return fatti;
}

void TDataSet::SetRecNo(int n)
{
    verificaAttivo();
    verificaNavigazione();
    if (m_vista.empty())
        return;
    // n counts from 1 and is brought into range: with 5 rows, 0 goes to the first and 9 to the
    // last.
    m_cursore = std::clamp(n - 1, 0, int(m_vista.size()) - 1);
    m_bof = m_eof = false;
    dopoSpostamento();
}

// The bookmark is the row's id, not its position, so it survives inserts, deletes and changes of
// filter; 0 means no current row.
TBookmark TDataSet::GetBookmark() const
{
    const TRiga* r = RigaCorrenteDati();
    return r ? r->id : 0;
}

// A row hidden by the filter counts as not valid, in line with GotoBookmark, which searches the
// view too.
bool TDataSet::BookmarkValid(TBookmark b) const
{
    if (!b)
        return false;
    for (int i : m_vista)
        if (m_righe[size_t(i)].id == b)
            return true;
    return false;
}

// When the id is not in the view the cursor stays where it was and no movement is announced,
// though a pending edit has been posted.
bool TDataSet::GotoBookmark(TBookmark b)
{
    verificaAttivo();
    verificaNavigazione();
    for (int i = 0; i < int(m_vista.size()); ++i) {
        if (m_righe[size_t(m_vista[size_t(i)])].id == b) {
            m_cursore = i;
            m_bof = m_eof = false;
            dopoSpostamento();
            return true;
        }
    }
    return false;
}

// The comparison behind Locate. Text columns compare as text; other columns first convert the
// searched value to the column's type, and a value that cannot be converted matches nothing
// instead of raising an error.
bool TDataSet::valoreUguale(const QVariant& campo, const QVariant& cercato, const TFieldDef& def, TLocateOptions opzioni)
{
    const bool cercatoNullo = !cercato.isValid() || cercato.isNull();
    const bool campoNullo = !campo.isValid() || campo.isNull();
    if (IsTipoTesto(def.DataType) || def.DataType == ftUnknown) {
        // A searched NULL finds only NULL, while a searched empty text also finds a NULL field,
        // whose text is empty.
        if (cercatoNullo)
            return campoNullo;
        const QString a = campoNullo ? QString() : TestoValoreCampo(campo, def.DataType);
        const QString b = TestoValoreCampo(cercato, ftUnknown);
        const Qt::CaseSensitivity cs = (opzioni & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (opzioni & loPartialKey)
            return a.startsWith(b, cs);
        return a.compare(b, cs) == 0;
    }
    if (cercatoNullo || campoNullo)
        return cercatoNullo && campoNullo;
    QVariant c;
    try {
        c = ConvertiValoreCampo(cercato, def);
    } catch (const EDatabaseError&) {
        return false;
    }
    if (!c.isValid())
        return false;
    if (IsTipoNumerico(def.DataType)) {
        const double x = campo.toDouble();
        const double y = c.toDouble();
        // The tolerance is a billionth of the larger value and never below 1e-9. So 0.1 + 0.2
        // equals 0.3, and 1000000 equals 1000000.0005, as the limit there is 0.001.
        return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
    }
    return campo == c;
}

// The same steps as valoreUguale, each side on its own.
QStringList TDataSet::ChiaviValoreLocate(const QVariant& campo, const TFieldDef& def, TLocateOptions opzioni)
{
    // Gives the keys under which a field's value can be looked up; ChiaveCercataLocate gives the
    // one to look for. The first letter keeps NULL, text, numbers and other types apart.
    // loPartialKey plays no part, so a search by prefix cannot use these keys.
    const bool nullo = !campo.isValid() || campo.isNull();
    if (IsTipoTesto(def.DataType) || def.DataType == ftUnknown) {
        // an empty text looked for finds a NULL too
        if (nullo)
            return {QStringLiteral("N"), QStringLiteral("T")};
        const QString t = TestoValoreCampo(campo, def.DataType);
        return {QLatin1Char('T') + ((opzioni & loCaseInsensitive) ? t.toCaseFolded() : t)};
    }
    if (nullo)
        return {QStringLiteral("N")};
    if (IsTipoNumerico(def.DataType)) {
        // equal within a billionth of the larger (of one, below it), as valoreUguale
        double x = campo.toDouble();
        if (std::fabs(x) < 1) {
            x = std::round(x * 1e9) / 1e9;
            // Fixed nine decimals below one: 0.5 gives "F0.500000000". A tiny negative number
            // rounds to -0, whose text would carry a minus sign; it is turned into plain 0 first.
            return {QLatin1Char('F') + QString::number(x == 0 ? 0.0 : x, 'f', 9)};
        }
        // Nine significant digits from one up: 1234.5 gives "F1234.5".
        return {QLatin1Char('F') + QString::number(x, 'g', 9)};
    }
    return {QStringLiteral("V%1:").arg(campo.typeId()) + campo.toString()};
}

// The key of a searched value, always a single one: "N" for NULL, which finds only NULL fields,
// and "T" for an empty text, which a NULL field lists among its keys too. No key at all means that
// no row can match.
std::optional<QString> TDataSet::ChiaveCercataLocate(const QVariant& cercato, const TFieldDef& def,
                                                     TLocateOptions opzioni)
{
    const bool nullo = !cercato.isValid() || cercato.isNull();
    if (nullo)
        return QStringLiteral("N");
    if (IsTipoTesto(def.DataType) || def.DataType == ftUnknown) {
        const QString t = TestoValoreCampo(cercato, ftUnknown);
        return QLatin1Char('T') + ((opzioni & loCaseInsensitive) ? t.toCaseFolded() : t);
    }
    QVariant c;
    try {
        c = ConvertiValoreCampo(cercato, def);
    } catch (const EDatabaseError&) {
        return std::nullopt;
    }
    if (!c.isValid())
        return std::nullopt;
    // The value is already of the column's type and not null, and text columns were dealt with
    // above, so the list has exactly one key.
    return ChiaviValoreLocate(c, def, opzioni).front();
}

// Looks through the view from its first row and stops at the first match, where it puts the
// cursor. Field names are separated by ";", as in "Anno;Numero" with a list of two values in the
// same order. An unknown field or a wrong number of values raises an error; no match returns false
// and leaves the cursor alone.
bool TDataSet::Locate(const QString& campi, const QVariant& valori, TLocateOptions opzioni)
{
    verificaAttivo();
    verificaNavigazione();
    QVector<int> indici;
    for (const QString& n : campi.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        indici << FieldByName(n.trimmed()).Index();
    if (indici.isEmpty())
        return false;
    QVariantList cercati;
    // With one field the value may come bare or as a list of one; both are taken.
    if (indici.size() == 1)
        cercati << (valori.typeId() == QMetaType::QVariantList && valori.toList().size() == 1 ? valori.toList().front() : valori);
    else
        cercati = valori.toList();
    if (cercati.size() != indici.size())
        Errore(QStringLiteral("Locate: i valori cercati non corrispondono ai campi (%1)").arg(campi));
    for (int i = 0; i < int(m_vista.size()); ++i) {
        const TRiga& r = m_righe[size_t(m_vista[size_t(i)])];
        bool ok = true;
        for (int k = 0; ok && k < indici.size(); ++k)
            ok = valoreUguale(r.valori.value(indici[k]), cercati[k], m_defs[indici[k]], opzioni);
        if (ok) {
            m_cursore = i;
            m_bof = m_eof = false;
            dopoSpostamento();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- filter

void TDataSet::SetFilter(const QString& testo)
{
    if (testo.trimmed().isEmpty()) {
        m_filtro.reset();
        m_filtroTesto.clear();
    } else {
        QString errore;
        // Compiled into a local first: if the text is not valid, Errore throws and the filter in
        // force stays as it was.
        auto f = TFiltroEspressione::Compila(testo, m_defs, &errore);
        if (!f)
            Errore(QStringLiteral("Filtro non valido: ") + testo + QStringLiteral("\r\n") + errore);
        m_filtro = std::move(f);
        m_filtroTesto = testo;
    }
    // A filter set while the set is closed or not filtered is only kept, and takes effect when
    // SetFiltered or Open builds the view.
    if (Active() && m_filtrato)
        ApplicaFiltro();
}

void TDataSet::SetFiltered(bool v)
{
    if (m_filtrato == v)
        return;
    m_filtrato = v;
    if (Active())
        ApplicaFiltro();
}

void TDataSet::SetFilterOptions(TFilterOptions v)
{
    m_opzioniFiltro = v;
    if (Active() && m_filtrato)
        ApplicaFiltro();
}

void TDataSet::ApplicaFiltro()
{
    if (!Active())
        return;
    verificaNavigazione();
    RicostruisciVista();
    // RicostruisciVista tried to stay on the old row; a new filter starts from the first one
    // instead.
    m_cursore = m_vista.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_vista.empty();
    Notifica(TCambioDataSet::Tutto);
    dopoSpostamento();
}

// ---------------------------------------------------------------- editing

void TDataSet::Edit()
{
    verificaAttivo();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (!CanModify())
        Errore(QStringLiteral("Il data set è di sola lettura: impossibile modificare i dati"));
    // With no row to edit, Edit starts a new one, so the caller may end up in dsInsert.
    if (m_vista.empty()) {
        Append();
        return;
    }
    // The position in m_righe is kept, not the one in the view: Post writes to the row through it.
    m_rigaInModifica = m_vista[size_t(m_cursore)];
    const TRiga& riga = m_righe[size_t(m_rigaInModifica)];
    // The buffer is a copy, so the row in m_righe stays as read until Post succeeds, and Cancel
    // only has to drop the buffer.
    m_buffer = TRigaModifica{riga.valori.valori(), riga.rowId()};
    m_modificati = QVector<bool>(m_defs.size(), false);
    setState(dsEdit);
}

void TDataSet::nuovoRecord(bool inFondo)
{
    verificaAttivo();
    verificaNavigazione();
    if (!CanModify())
        Errore(QStringLiteral("Il data set è di sola lettura: impossibile aggiungere righe"));
    m_buffer = NuovaRiga();
    m_modificati = QVector<bool>(m_defs.size(), false);
    m_rigaInModifica = -1;
    // A new row takes the place of the current one, which moves down; -1 puts it at the end, for
    // Append or when there is no current row.
    m_posizioneInserimento = inFondo || m_cursore < 0 ? -1 : m_vista[size_t(m_cursore)];
    // The state comes before OnNewRecord, as impostaValore refuses values outside an edit. Values
    // the handler assigns are flagged as modified like any others.
    setState(dsInsert);
    if (OnNewRecord) {
        try {
            OnNewRecord(*this);
        } catch (...) {
            // A handler that fails must not leave the set in a half-prepared insert.
            Cancel();
            throw;
        }
    }
}

void TDataSet::Append()
{
    nuovoRecord(true);
}

void TDataSet::Insert()
{
    nuovoRecord(false);
}

// Writes the pending edit or insert, and does nothing in other states. Until the hook has
// succeeded only the buffer is involved: a throw from BeforePost or from a hook leaves the state
// and the buffer as they are, so the operator can correct and post again, or cancel.
void TDataSet::Post()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // Still in edit here, so the handler can assign fields and have them written with the rest.
    if (BeforePost)
        BeforePost(*this);
    quint64 id = 0;
    if (m_state == dsEdit) {
        TRiga& originale = m_righe[size_t(m_rigaInModifica)];
        // An edit in which no field was assigned writes nothing.
        if (m_modificati.contains(true)) {
            // The hook gets a copy it may change, for instance to fill in values or the rowId;
            // what it leaves there becomes the row in memory.
            TRigaModifica nuova = m_buffer;
            DoUpdateRow(nuova, originale, m_modificati);
            originale.valori = TValoriRiga(nuova.valori, nuova.rowId);
        }
        id = originale.id;
    } else {
        TRigaModifica inserita = m_buffer;
        DoInsertRow(inserita, m_modificati);
        TRiga nuova{TValoriRiga(inserita.valori, inserita.rowId), m_prossimoId++};
        id = nuova.id;
        // Only m_righe grows here. After an insert in the middle the positions held by the view
        // are out of step until RicostruisciVista runs below.
        if (m_posizioneInserimento < 0 || m_posizioneInserimento >= int(m_righe.size()))
            m_righe.push_back(std::move(nuova));
        else
            m_righe.insert(m_righe.begin() + m_posizioneInserimento, std::move(nuova));
    }
    const bool eraModifica = m_state == dsEdit;
    // Set directly and not through setState: observers must not be told before row and view are
    // right, so the Stato notice goes out at the end. It also has to precede the other notices, or
    // reads would still go to the buffer emptied on the next line.
    m_state = dsBrowse;
    m_buffer = TRigaModifica();
    const int rigaModificata = m_rigaInModifica;
    m_rigaInModifica = -1;
    if (eraModifica) {
        // the row keeps its place; with a filter it may leave the view
        if (!m_filtrato || passaFiltro(m_righe[size_t(rigaModificata)])) {
            Notifica(TCambioDataSet::Riga, m_cursore);
        } else {
            // The edited row no longer passes the filter, so its id will not be found and the
            // cursor settles on the row now at its old position, or on the last one.
            RicostruisciVista(id);
            Notifica(TCambioDataSet::Tutto);
        }
    } else if (!m_filtrato && (m_posizioneInserimento < 0 || m_posizioneInserimento >= int(m_righe.size()) - 1)) {
        // appended at the end: the view grows by one
        m_vista.push_back(int(m_righe.size()) - 1);
        m_cursore = int(m_vista.size()) - 1;
        m_bof = m_eof = false;
        Notifica(TCambioDataSet::Tutto);
    } else {
        // Inserted in the middle or with a filter on: the view is made again and the cursor goes
        // to the new row if the filter lets it through.
        RicostruisciVista(id);
        m_bof = m_eof = m_vista.empty();
        Notifica(TCambioDataSet::Tutto);
    }
    Notifica(TCambioDataSet::Stato, m_cursore);
    if (AfterPost)
        AfterPost(*this);
}

// An inserted row was never in m_righe and an edited one was never changed there, so dropping the
// buffer undoes both.
void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    m_buffer = TRigaModifica();
    m_rigaInModifica = -1;
    setState(dsBrowse);
    Notifica(TCambioDataSet::Riga, m_cursore);
}

// In an insert it only gives up the new row. In an edit it drops the changes and then deletes the
// row itself.
void TDataSet::Delete()
{
    verificaAttivo();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_state == dsEdit)
        Cancel();
    if (m_vista.empty())
        Errore(QStringLiteral("Operazione non possibile: il data set è vuoto"));
    if (!CanModify())
        Errore(QStringLiteral("Il data set è di sola lettura: impossibile cancellare righe"));
    if (BeforeDelete)
        BeforeDelete(*this);
    const int posizione = m_vista[size_t(m_cursore)];
    // The hook comes before the erase: if it throws, the row stays in memory and in the view.
    DoDeleteRow(m_righe[size_t(posizione)]);
    m_righe.erase(m_righe.begin() + posizione);
    // the view stays in row order: the row leaves it and those after it move up one,
    // so that emptying a table from its end costs each row alike
    m_vista.Togli(m_cursore);
    const int cursore = m_cursore;
    // The cursor passes to the row that followed; after deleting the last of 3 rows it goes from 2
    // to 1, and to -1 when none is left.
    m_cursore = m_vista.empty() ? -1 : std::min(cursore, int(m_vista.size()) - 1);
    m_bof = m_cursore <= 0;
    m_eof = m_vista.empty();
    Notifica(TCambioDataSet::Tutto);
    dopoSpostamento();
}

// Moves the rows of another data set out without copying them and closes it. Returns false,
// changing nothing, if that set is not in browse or its view does not hold as many rows as it has,
// as under a filter.
bool TDataSet::PrendiRighe(TDataSet& da, std::vector<TRiga>& righe, std::shared_ptr<TArchivioRighe>& archivio)
{
    if (da.m_state != dsBrowse || da.m_vista.size() != da.m_righe.size())
        return false;
    righe = std::move(da.m_righe);
    // The store goes with the rows, which may point into it.
    archivio = std::move(da.m_archivio);
    // A vector that was moved from has no guaranteed content; rows, view and cursor are emptied so
    // that Close and its observers find a consistent empty set.
    da.m_righe.clear();
    da.m_vista.clear();
    da.m_cursore = -1;
    da.Close();
    return true;
}

// Gives one value to a column in all the rows of the view, in memory only: no Do... hook,
// BeforePost or AfterPost runs. Rows hidden by the filter keep their value.
void TDataSet::ScriviColonna(int campo, const QVariant& valore)
{
    verificaAttivo();
    verificaNavigazione();
    if (!CanModify())
        Errore(QStringLiteral("Il data set è di sola lettura: impossibile modificare i dati"));
    const TField& f = Fields(campo);
    if (f.ReadOnly())
        throw EDatabaseError(QStringLiteral("Il campo %1 è di sola lettura").arg(f.FieldName()), TTipoErroreDB::Uso);
    // Converted once before the loop, so a value that is refused changes no row.
    const QVariant v = ConvertiValoreCampo(valore, m_defs[campo]);
    for (int i : m_vista) {
        TValoriRiga& valori = m_righe[size_t(i)].valori;
        // When the value cannot be replaced in place, the row's values are taken out, changed and
        // packed again with the same rowId.
        if (!valori.sostituisciSulPosto(campo, v)) {
            QVector<QVariant> tutti = valori.valori();
            tutti[campo] = v;
            valori = TValoriRiga(tutti, valori.rowId());
        }
    }
    // with a filter, rows may leave the view
    if (m_filtrato)
        RicostruisciVista();
    Notifica(TCambioDataSet::Tutto);
}

// The three hooks do nothing here: with these bodies, inserts, changes and deletions live only in
// m_righe.
void TDataSet::DoInsertRow(TRigaModifica&, const QVector<bool>&)
{
}

void TDataSet::DoUpdateRow(TRigaModifica&, const TRiga&, const QVector<bool>&)
{
}

void TDataSet::DoDeleteRow(const TRiga&)
{
}

// ---------------------------------------------------------------- views

void TDataSet::DisableControls()
{
    // Calls nest by counting: each needs its own EnableControls, and only the last one wakes the
    // observers.
    ++m_controlliDisabilitati;
}

void TDataSet::EnableControls()
{
    // Notices suppressed in between are not kept; a single Tutto stands for them all. A call
    // without a matching DisableControls does nothing.
    if (m_controlliDisabilitati > 0 && --m_controlliDisabilitati == 0)
        Notifica(TCambioDataSet::Tutto);
}

void TDataSet::AggiungiOsservatore(TDataSetObserver* o)
{
    // A null or an observer already in the list is ignored, so each one is told once per change.
    // The list does not own the observers: they must remove themselves before they are destroyed.
    if (o && std::find(m_osservatori.begin(), m_osservatori.end(), o) == m_osservatori.end())
        m_osservatori.push_back(o);
}

void TDataSet::RimuoviOsservatore(TDataSetObserver* o)
{
    m_osservatori.erase(std::remove(m_osservatori.begin(), m_osservatori.end(), o), m_osservatori.end());
}

void TDataSet::Notifica(TCambioDataSet cambio, int riga)
{
    if (m_controlliDisabilitati > 0)
        return;
    // The loop runs on a copy because an observer may add or remove observers while it is being
    // told, which would invalidate the iteration over the list itself.
    const auto copia = m_osservatori;
    for (TDataSetObserver* o : copia)
        o->DataSetCambiato(*this, cambio, riga);
}
