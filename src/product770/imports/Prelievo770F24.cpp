/*
 * Copies the declarant's payments from the F24 module's two archives into rows of sections ST, ST3
 * and SV. A command enters through ripresa, which hands a work routine to the log window; the
 * routine opens one query over both archives, then opens a section table and passes the query's
 * records through perOgniLinea to a row writer. A TRipresa carries the query, the open table, the
 * next key and the counts between these calls, so inizio must come first and apriSezione before
 * any writer. Payment lines whose signature matches a row on file are counted off, not written.
 * Back in ripresa, the section's keys and status are brought up to date.
 */
#include "product770/imports/Prelievo770F24.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibCentesimi.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibLogForm.h"
#include "frame/LibMessaggi.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/Prg770.h"
#include "product770/sections/Quadri770.h"

#include <QDate>
#include <map>
#include <optional>

namespace {

// Table ids of the F24 module's two payment archives.
constexpr int ID_RES_F24_VERSAMENTI = 85;
// Both ids are looked up in FILE_INF_F24_V12 through TabelleF24, unlike ID_RES_ST and the other
// section ids, which are resolved without naming a definition file.
constexpr int ID_RES_F24_VERSAMENTI_STORICO = 5;

// Serves both as the filter on payment lines and as the year written in the rows.
// annoDiRiferimento repeats it as the number 2024, and the two dates below go with it, so they
// change together.
const QString ANNO_RIFERIMENTO = QStringLiteral("2024");
// Payments strictly between these dates.
const QString DATA_DAL = QStringLiteral("01/01/2024");
// The comparisons are strict: for plain dates, the first day taken is 02/01/2024 and the last
// 30/01/2025.
const QString DATA_AL = QStringLiteral("31/01/2025");

// Empty parts are dropped because an empty code in a list would match payment lines that carry no
// tax code.
QStringList elenco(const char* codici)
{
    return QString::fromLatin1(codici).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString nomeColonna(int linea, const QString& parte)
{
    return QStringLiteral("x%1_%2").arg(linea).arg(parte);
}

// The columns read from the payment archives; SV reads the ST ones and its own.
QStringList colonneST()
{
    // Despite its name, "mese" holds the payment date: it is filtered against DATA_DAL and DATA_AL
    // and ends up in field 014. Several columns here are not read by the writers, but they still
    // help the UNION tell two payments apart.
    QStringList c{QStringLiteral("key1"),   QStringLiteral("key2"),    QStringLiteral("storico"),
                  QStringLiteral("nonannosol"), QStringLiteral("identif"), QStringLiteral("tipof24"),
                  QStringLiteral("mese")};
    for (int n = 1; n <= 9; ++n)
        for (int k = 1; k <= 5; ++k)
            c << nomeColonna(n, QString::number(k));
    c << QStringLiteral("x10_4") << QStringLiteral("x10_5") << QStringLiteral("x10_6") << QStringLiteral("x11_1")
      << QStringLiteral("x11_2");
    for (int n = 12; n <= 15; ++n)
        for (int k = 1; k <= 7; ++k)
            c << nomeColonna(n, QString::number(k));
    c << QStringLiteral("x16_6") << QStringLiteral("x16_7") << QStringLiteral("x16_8");
    for (int n = 17; n <= 20; ++n)
        for (int k = 1; k <= 6; ++k)
            c << nomeColonna(n, QString::number(k));
    return c;
}

QStringList colonneSV()
{
    QStringList c = colonneST();
    c << QStringLiteral("x21_5") << QStringLiteral("x21_6") << QStringLiteral("x21_7");
    for (int n = 22; n <= 24; ++n)
        for (int k = 1; k <= 11; ++k)
            c << nomeColonna(n, QString::number(k));
    for (int k = 1; k <= 6; ++k)
        c << QStringLiteral("x24_%1b").arg(k);
    return c;
}

// One payment line: its tax code, month, year and amount columns.
struct TLinea {
    // These are column names, not values: the writers look them up in the query's current record,
    // so one list serves the whole run.
    QString codice, mese, anno, importo;
};

TLinea linea(int n, int primaParte, const QString& suffisso = QString())
{
    auto col = [&](int k) { return nomeColonna(n, QString::number(k) + suffisso); };
    return {col(primaParte), col(primaParte + 1), col(primaParte + 2), col(primaParte + 3)};
}

const QList<TLinea>& lineeErario()
{
    static const QList<TLinea> l = [] {
        QList<TLinea> r;
        for (int n = 1; n <= 6; ++n)
            r << linea(n, 1);
        return r;
    }();
    return l;
}

const QList<TLinea>& lineeRegioni()
{
    static const QList<TLinea> l = [] {
        QList<TLinea> r;
        for (int n = 17; n <= 20; ++n)
            r << linea(n, 2);
        return r;
    }();
    return l;
}

const QList<TLinea>& lineeLocali()
{
    static const QList<TLinea> l{linea(22, 2), linea(23, 2), linea(24, 2), linea(24, 2, QStringLiteral("b"))};
    return l;
}

// Null and blank become the same empty text, and trimming lets a padded code equal its entry in
// the lists.
QString testo(const TField& f)
{
    return f.IsNull() ? QString() : f.AsString().trimmed();
}

// Years compared as values: a numeric column holding 2024 is the year 2024.
bool annoDiRiferimento(const TField& f)
{
    const QString t = testo(f);
    if (t == ANNO_RIFERIMENTO)
        return true;
    // A text other than exactly "2024" still passes when it converts to that number; one that does
    // not convert is refused.
    double d = 0;
    return TryStrToFloat(t, d) && d == 2024;
}

// Whole cents let amounts be compared exactly in the signatures: 12.34 becomes 1234. Null and
// unconvertible amounts both give 0, which the ST and ST3 writers skip.
qint64 importoCentesimi(const TField& f)
{
    qint64 c = 0;
    if (f.IsNull())
        return 0;
    // A text amount is converted from its own digits instead of passing through a double.
    if (f.Value().typeId() == QMetaType::QString)
        return centesimi::DaTesto(f.AsString().trimmed(), 2, c) ? c : 0;
    return centesimi::DaDouble(f.AsFloat(), 2, c) ? c : 0;
}

// "0012" gives "12": a text holding "00" keeps its third and fourth characters.
QString meseRiferimento(const QString& mese)
{
    return mese.contains(QStringLiteral("00")) ? mese.mid(2, 2) : mese;
}

// A payment's date as "yyyy-MM-dd", whatever the engine gives for a date column.
QString dataConfronto(const TField& f)
{
    // The archives and the section tables can return the same date in different types, so both
    // sides of the comparison are brought to one form.
    if (f.IsNull())
        return QString();
    const QVariant v = f.Value();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date().toString(Qt::ISODate);
    // Only the first ten characters are parsed, which cuts off a time: "2024-03-18 00:00:00" gives
    // "2024-03-18". A text in none of the formats is returned as it stands, so two equal texts
    // still match.
    const QString t = v.toString().trimmed();
    for (const QString& formato : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy-MM-dd"),
                                   QStringLiteral("yyyy/MM/dd")})
        if (const QDate d = QDate::fromString(t.left(10), formato); d.isValid())
            return d.toString(Qt::ISODate);
    return t;
}

// What tells a row taken over from a payment line: section, month, year, amount, tax
// code and payment date.
QString firmaRiga(const QString& Scelta, const QString& Mese, const QString& Anno, qint64 Importo,
                  const QString& Codice, const QString& Data)
{
    // An ST payment of 123.45 gives, for example, "1|03|2024|12345|1001|2024-03-18". The bars keep
    // neighbouring values of varying length from running together; ST3 and SV leave the first part
    // empty.
    return QStringList{Scelta, Mese, Anno, QString::number(Importo), Codice, Data}.join(QLatin1Char('|'));
}

// What one run keeps.
struct TRipresa {
    // Matches key1 both in the payment archives and in the section tables.
    QString codFisc;
    int numVersamenti = 0;
    // rows of the section already on file, by what tells them (a payment line whose row
    // is there is not taken over again) and how many of each
    std::map<QString, int> presenti;
    int giaPresenti = 0;
    // Owned here and closed by the destructor; the ST routine goes through it twice.
    TUniQuery* query = nullptr;
    // One section at a time: apriSezione overwrites the pointer, so the previous table must be
    // released by chiudiSezione first or its lock could no longer be reached.
    TUniTable* tabella = nullptr;
    // the next key2 of a new row (ST, SV) or module (ST3) of the declarant
    int prossimaChiave = 1;
    // ST3: rows in the module being filled
    int righeModulo = 0;

    // Covers the early returns and the exceptions of the work routines, which have no release code
    // of their own on those paths.
    ~TRipresa()
    {
        if (tabella)
            UnlockTabella(tabella);
        ChiudiDataSet(query);
    }
};

// Rows are appended after the declarant's rows already on file, whose keys stay unique.
int chiaveSuccessiva(const QString& tabella, const QString& codFisc)
{
    // A highest key of 7 gives 8, and a declarant without rows starts from 1. Gaps lower down are
    // not filled here.
    return SQLGetMax(tabella, QStringLiteral("key2"), SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codFisc), 0)
               .toInt()
           + 1;
}

// Fills the six fields of one row in a record the caller has already appended, and leaves the Post
// to the caller. The field name is prefix plus suffix: "st027" and "002" give "st027002".
void impostaRiga(TDataSet& t, const TField& mese, const TField& importo, const TField& codice, const TField& data,
                 const QString& prefisso, const QStringList& suffissi)
{
    // Going through cents means the amount stored is the one importoCentesimi will read back for
    // the signature in a later run.
    const double euro = centesimi::ADouble(importoCentesimi(importo), 2);
    t.FieldByName(prefisso + suffissi[0]).SetAsString(meseRiferimento(testo(mese)));
    t.FieldByName(prefisso + suffissi[1]).SetAsString(ANNO_RIFERIMENTO);
    t.FieldByName(prefisso + suffissi[2]).SetAsFloat(euro);
    t.FieldByName(prefisso + suffissi[3]).SetAsFloat(euro);
    t.FieldByName(prefisso + suffissi[4]).SetAsString(testo(codice));
    // The date is passed on in the type the engine gave, and a null payment date leaves the field
    // null.
    t.FieldByName(prefisso + suffissi[5]).SetValue(data.IsNull() ? QVariant() : data.Value());
}

// impostaRiga uses these by position: month, year, amount, amount again, code, date. leggiPresenti
// spells out the same names for the signature, all but 007, so a change here has to be made there
// too.
const QStringList& suffissiRiga()
{
    static const QStringList s{QStringLiteral("001a"), QStringLiteral("001b"), QStringLiteral("002"),
                               QStringLiteral("007"),  QStringLiteral("011"),  QStringLiteral("014")};
    return s;
}

// The row of the payment line is on file already: it counts it off.
bool giaRipreso(TRipresa& r, const TLinea& l, const QString& Scelta)
{
    TUniQuery& q = *r.query;
    // Built from the values as they would be written, with the month already shortened; with the
    // raw "0012" a row holding "12" would not be recognised.
    const QString firma = firmaRiga(Scelta, meseRiferimento(testo(q.FieldByName(l.mese))), ANNO_RIFERIMENTO,
                                    importoCentesimi(q.FieldByName(l.importo)), testo(q.FieldByName(l.codice)),
                                    dataConfronto(q.FieldByName(QStringLiteral("mese"))));
    const auto it = r.presenti.find(firma);
    if (it == r.presenti.end() || it->second == 0)
        return false;
    // Counting matters when payments are identical: with one such row on file and two equal
    // payment lines, the first is counted off and the second is written.
    --it->second;
    ++r.giaPresenti;
    return true;
}

// The rows of the section the declarant has: ST and SV one per record (Scelta from
// stscelta for ST), ST3 rows 027 to 037 of each module.
bool leggiPresenti(TRipresa& r, const QString& tabella, int IdRes)
{
    // ST and ST3 share one TRipresa, so what remains of the previous section must not count for
    // the next.
    r.presenti.clear();
    TUniQuery* q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella)
                                   + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, r.codFisc)),
                               false, QString(), true);
    if (!q)
        return false;
    // A row without a tax code gives no signature, so the unused rows of an ST3 module do not
    // enter the count.
    auto firma = [q](const QString& p, const QString& scelta) -> std::optional<QString> {
        const TField* codice = q->FindField(p + QStringLiteral("011"));
        if (!codice || testo(*codice).isEmpty())
            return std::nullopt;
        return firmaRiga(scelta, testo(q->FieldByName(p + QStringLiteral("001a"))),
                         testo(q->FieldByName(p + QStringLiteral("001b"))),
                         importoCentesimi(q->FieldByName(p + QStringLiteral("002"))), testo(*codice),
                         dataConfronto(q->FieldByName(p + QStringLiteral("014"))));
    };
    for (q->First(); !q->Eof(); q->Next()) {
        QList<std::optional<QString>> firme;
        if (IdRes == ID_RES_ST3) {
            for (int riga = 27; riga <= 37; ++riga)
                firme << firma(QStringLiteral("st%1").arg(riga, 3, 10, QLatin1Char('0')), QString());
        } else if (IdRes == ID_RES_ST) {
            // The choice is part of the signature, so a row with "1" does not stand for the same
            // payment under "2".
            firme << firma(QStringLiteral("stxxx"), testo(q->FieldByName(QStringLiteral("stscelta"))));
        } else {
            firme << firma(QStringLiteral("svxxx"), QString());
        }
        for (const auto& f : firme)
            if (f)
                ++r.presenti[*f];
    }
    ChiudiDataSet(q);
    return true;
}

// One ST or SV row; Scelta empty for SV.
void scriviRiga(TRipresa& r, const TLinea& l, const QString& prefisso, const QString& Scelta)
{
    TUniQuery& q = *r.query;
    // Tested before the key is taken, so a line already on file uses up no number.
    if (giaRipreso(r, l, Scelta))
        return;
    ++r.numVersamenti;
    TDataSet& t = *r.tabella;
    t.Append();
    t.FieldByName(QStringLiteral("key1")).SetAsString(r.codFisc);
    t.FieldByName(QStringLiteral("key2")).SetAsInteger(r.prossimaChiave++);
    // Only ST passes a choice; for SV the field stscelta is not touched at all.
    if (!Scelta.isEmpty())
        t.FieldByName(QStringLiteral("stscelta")).SetAsString(Scelta);
    impostaRiga(t, q.FieldByName(l.mese), q.FieldByName(l.importo), q.FieldByName(l.codice),
                q.FieldByName(QStringLiteral("mese")), prefisso, suffissiRiga());
    t.Post();
}

void ScriviRigaST(TRipresa& r, const TLinea& l, const QString& Scelta)
{
    // Lines with no amount, or one that cannot be read, leave neither a row nor a count.
    if (importoCentesimi(r.query->FieldByName(l.importo)) == 0)
        return;
    scriviRiga(r, l, QStringLiteral("stxxx"), Scelta);
}

void ScriviRigaSTRegioni(TRipresa& r, const TLinea& l)
{
    // The choice "2" goes with the codes of CodiciTributoSTRegioni, where the other ST lines carry
    // "1".
    ScriviRigaST(r, l, QStringLiteral("2"));
}

// An SV line is written whatever its amount.
void ScriviRigaSV(TRipresa& r, const TLinea& l)
{
    scriviRiga(r, l, QStringLiteral("svxxx"), QString());
}

// Packs payment lines eleven to a record. Thirteen lines fill rows 027 to 037 of one module and
// 027 and 028 of the next, which stays unposted until the caller posts it.
void ScriviRigaST3(TRipresa& r, const TLinea& l)
{
    TUniQuery& q = *r.query;
    if (importoCentesimi(q.FieldByName(l.importo)) == 0 || giaRipreso(r, l, QString()))
        return;
    ++r.numVersamenti;
    TDataSet& t = *r.tabella;
    // The counter rises before the test, so the first row of a module appends the record and takes
    // one key for all its rows.
    if (++r.righeModulo == 1) {
        t.Append();
        t.FieldByName(QStringLiteral("key1")).SetAsString(r.codFisc);
        t.FieldByName(QStringLiteral("key2")).SetAsInteger(r.prossimaChiave++);
    }
    // Position 1 gives "st027" and position 11 gives "st037".
    const QString prefisso = QStringLiteral("st") + QString::number(r.righeModulo + 26).rightJustified(3, QLatin1Char('0'));
    impostaRiga(t, q.FieldByName(l.mese), q.FieldByName(l.importo), q.FieldByName(l.codice),
                q.FieldByName(QStringLiteral("mese")), prefisso, suffissiRiga());
    // A full module is posted and the counter returns to 0, so the next line opens a new record
    // and the caller knows nothing is pending.
    if (r.righeModulo == 11) {
        t.Post();
        r.righeModulo = 0;
    }
}

// Each list code in order, each line in order: the line is taken when it carries the code
// and the reference year.
template <class Scrivi>
void perOgniLinea(TRipresa& r, const QStringList& codici, const QList<TLinea>& linee, Scrivi scrivi)
{
    TUniQuery& q = *r.query;
    for (const QString& codice : codici)
        for (const TLinea& l : linee)
            if (testo(q.FieldByName(l.codice)) == codice && annoDiRiferimento(q.FieldByName(l.anno)))
                scrivi(l);
}

// The payments of the declarant from both archives, by payment date; false when the F24
// tables or the query fail.
bool apriVersamenti(TRipresa& r, const QStringList& colonne, const QString& tabella85, const QString& tabella5)
{
    // Both archives are read with the same columns in the same order, as a UNION requires.
    const auto select = [&](const QString& tabella) {
        return SQLSelect(colonne) + SQLFrom(tabella)
               + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, r.codFisc))
               + SQLAnd(SQLCondizioneData(QStringLiteral("mese"), opMaggiore, DATA_DAL))
               + SQLAnd(SQLCondizioneData(QStringLiteral("mese"), opMinore, DATA_AL));
    };
    // UNION without ALL also drops duplicates: a record present in both archives with equal values
    // in all the chosen columns comes through once.
    r.query = EseguiQuery(select(tabella85) + TIstruzioneSQL(QStringLiteral("UNION ")) + select(tabella5)
                              + SQLOrderBy({QStringLiteral("mese")}, true),
                          false, QString(), true);
    return r.query != nullptr;
}

// On false the work routine simply returns, and the destructor of TRipresa gives back whatever was
// opened.
bool apriSezione(TRipresa& r, int IdRes, const QString& infoLock)
{
    const QString nome = GetNomeTabella(IdRes, meMessaggio);
    if (nome.isEmpty())
        return false;
    r.tabella = ApriTabella(nome, infoLock, true, false, true, true);
    if (!r.tabella)
        return false;
    // The highest key and the rows on file are read after the table has been opened with its lock,
    // so they are the basis on which this run appends.
    r.prossimaChiave = chiaveSuccessiva(nome, r.codFisc);
    return leggiPresenti(r, nome, IdRes);
}

void chiudiSezione(TRipresa& r)
{
    if (r.tabella)
        UnlockTabella(r.tabella);
}

// The opening common to both commands; false when the run ends there.
bool inizio(TLogForm& Form, TRipresa& r, const QStringList& colonne)
{
    // Names come back in the order of the ids, which is how tabelle[0] and tabelle[1] are told
    // apart below.
    const QStringList tabelle = TabelleF24({ID_RES_F24_VERSAMENTI, ID_RES_F24_VERSAMENTI_STORICO});
    if (tabelle.isEmpty())
        return false;
    Form.AddText(QStringLiteral("Inizio elaborazione"));
    Form.AddText(QString());
    r.codFisc = PrgConf.CurrDich.CodFiscReale;
    return apriVersamenti(r, colonne, tabelle[0], tabelle[1]);
}

// Reached only after the sections of the command have been gone through; an early return leaves
// the log without these lines.
void fine(TLogForm& Form, const TRipresa& r)
{
    Form.AddText(QStringLiteral("Sono state elaborati n. ") + IntToStr(r.numVersamenti) + QStringLiteral(" versamenti"));
    if (r.giaPresenti > 0)
        Form.AddText(QStringLiteral("Versamenti già presenti nel quadro e non ripresi di nuovo: n. ")
                     + IntToStr(r.giaPresenti));
    Form.AddText(QString());
    Form.AddText(QStringLiteral("Fine elaborazione"));
}

void ripresa(const TLogFormCallBack& lavoro, int IdRes)
{
    ViewMessaggioTesto(QStringLiteral("La ripresa dei dati avviene da F24"), QString(), MSG_KIND_ATTENZIONE);
    // Refused before the log window opens: an empty window would stay behind the message.
    if (TabelleF24({ID_RES_F24_VERSAMENTI, ID_RES_F24_VERSAMENTI_STORICO}).isEmpty())
        return;
    // The steps after this call work on the rows the routine has written: key2 is renumbered
    // first, then the section status and the list of compiled sections are refreshed. They run
    // even when nothing was added.
    CreateLogForm(lavoro, false);
    const QString codFisc = PrgConf.CurrDich.CodFiscReale;
    const QString nome = GetNomeTabella(IdRes, meNessuno);
    if (!nome.isEmpty())
        RicompattaElementi(nome, codFisc, QStringLiteral("key2"), QStringLiteral("asc"));
    UpdateStatusSQ(IdRes, codFisc);
    AggiornaQuadriCompilati770(PrgConf.CurrDich.CodFiscEsteso);
}

} // namespace

bool F24Installata()
{
    return EsisteFileTabella(QString::fromLatin1(FILE_INF_F24_V12));
}

// All or nothing: the first id without a name ends the search and the shorter list brings up the
// message. Callers take an empty list as failure and show nothing more themselves.
QStringList TabelleF24(const QList<int>& IdRes)
{
    QStringList nomi;
    if (F24Installata())
        for (int id : IdRes) {
            const QString nome = GetNomeTabella(id, meNessuno, QString::fromLatin1(FILE_INF_F24_V12));
            if (nome.isEmpty())
                break;
            nomi << nome;
        }
    if (nomi.size() == IdRes.size())
        return nomi;
    ViewMessaggioTesto(QString::fromLatin1(MSG_F24_NON_INSTALLATA), QString(), MSG_KIND_INFORMAZIONE);
    return {};
}

// The order here decides the order of the rows. The adjacent literals are joined into one text, so
// each piece but the last must end with a space or two codes would merge.
const QStringList& CodiciTributoST()
{
    static const QStringList l = elenco(
        "100E 102E 104E 110E 111E 112E 114E 115E 116E 117E 118E 119E 120E 121E 122E 123E 129E 130E 131E 132E 133E "
        "134E 135E 136E 141E 142E 143E 145E 146E 147E 148E 165E 192E 1001 1002 1004 1012 1013 1018 1019 1020 1033 "
        "1038 1039 1040 1049 1052 1053 1054 1055 1056 1057 1059 1301 1302 1305 1307 1312 1601 1602 1604 1606 1612 "
        "1613 1618 1619 1630 1655 1680 1685 1686 1687 1688 1689 1690 1691 1692 1693 1694 1712 1713 1845 1846 1901 "
        "1902 1904 1905 1907 1908 1912 1913 1914 1916 1920 1921 4201 4330 4331 4630 4631 4730 4731 4930 4931 4932 "
        "4933");
    return l;
}

const QStringList& CodiciTributoSTRegioni()
{
    static const QStringList l = elenco("3790 3802 3803 3815 124E 126E 381E");
    return l;
}

const QStringList& CodiciTributoST3()
{
    static const QStringList l =
        elenco("105E 106E 107E 157E 168E 1024 1025 1028 1029 1030 1031 1032 1034 1035 1036 1045 1046 1047 1048 1050 "
               "1051 1058 1061 1241 1243 1245 1672 1680 1705 1706 1707 1964");
    return l;
}

// Searched only through lineeLocali, so on a query that has the SV columns.
const QStringList& CodiciTributoSV()
{
    static const QStringList l = elenco("125E 127E 128E 384E 385E 3795 3845 3846 3847 3848");
    return l;
}

void LogFormCallBackQuadroST(TLogForm& Form)
{
    // Declared outside the try so that the handler can still log the declarant's code.
    TRipresa r;
    try {
        if (!inizio(Form, r, colonneST()))
            return;
        TUniQuery& q = *r.query;
        if (!apriSezione(r, ID_RES_ST, QStringLiteral("Lock quadro ST ripresa F24")))
            return;
        for (q.First(); !q.Eof(); q.Next()) {
            perOgniLinea(r, CodiciTributoST(), lineeErario(),
                         [&](const TLinea& l) { ScriviRigaST(r, l, QStringLiteral("1")); });
            perOgniLinea(r, CodiciTributoSTRegioni(), lineeRegioni(), [&](const TLinea& l) { ScriviRigaSTRegioni(r, l); });
        }
        // The ST table is released before ST3 is opened, because both use the same pointer in
        // TRipresa.
        chiudiSezione(r);

        if (!apriSezione(r, ID_RES_ST3, QStringLiteral("Lock quadro ST ripresa F24")))
            return;
        // The first pass left the query at its end, so First goes back to the start for the ST3
        // codes.
        for (q.First(); !q.Eof(); q.Next())
            perOgniLinea(r, CodiciTributoST3(), lineeErario(), [&](const TLinea& l) { ScriviRigaST3(r, l); });
        // The last module is posted here when it holds from one to ten rows; a full one was posted
        // by ScriviRigaST3.
        if (r.righeModulo > 0)
            r.tabella->Post();
        chiudiSezione(r);
        fine(Form, r);
    } catch (...) {
        // The exception stops here and goes to the log, so ripresa still carries on with its
        // closing steps.
        LogEccezioneParametri(QStringLiteral("LogFormCallBack quadro ST"), {r.codFisc});
    }
}

void LogFormCallBackQuadroSV(TLogForm& Form)
{
    TRipresa r;
    try {
        if (!inizio(Form, r, colonneSV()))
            return;
        TUniQuery& q = *r.query;
        if (!apriSezione(r, ID_RES_SV, QStringLiteral("Lock quadro SV ripresa F24")))
            return;
        // One pass is enough, and each row is posted as it is written, so nothing is pending at
        // the end.
        for (q.First(); !q.Eof(); q.Next())
            perOgniLinea(r, CodiciTributoSV(), lineeLocali(), [&](const TLinea& l) { ScriviRigaSV(r, l); });
        chiudiSezione(r);
        fine(Form, r);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("LogFormCallBack quadro SV"), {r.codFisc});
    }
}

void RipresaSTDaF24()
{
    ripresa(LogFormCallBackQuadroST, ID_RES_ST);
}

void RipresaSVDaF24()
{
    ripresa(LogFormCallBackQuadroSV, ID_RES_SV);
}

void InstallaRipreseF24()
{
    InstallaComandoPrg(MENU_PRG_ST_DA_F24, [] { RipresaSTDaF24(); });
    InstallaComandoPrg(MENU_PRG_SV_DA_F24, [] { RipresaSVDaF24(); });
}
