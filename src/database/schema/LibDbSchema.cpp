/*
 * Creates, indexes, checks and rebuilds the database tables. At start-up CreaTabelleDiPartenza
 * walks the definitions: a missing table is created, one whose columns differ is rebuilt with its
 * rows, and one whose remembered stamps still match is passed without reading its columns. A
 * definition travels from its resource through a column list to a "create table" statement, and
 * the index comes after the table. The system tables have their column lists written here instead.
 * All of this shares the connection in UniDB, whose cached catalogue has to be emptied before
 * columns are read, since the statements run here change them.
 */
#include "database/schema/LibDbSchema.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/UniConnection.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/RegistroModifiche.h"
#include "database/definitions/LibResUtils.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/SchemaInterno.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSplashForm.h"

#include <QCryptographicHash>
#include <QDate>

using namespace schemainterno;

// ---------------------------------------------------------------- shared steps

namespace schemainterno {

bool Connesso()
{
    return UniDB && UniDB->Connesso();
}

bool EsisteTabella(const QString& NomeTabella)
{
    return Connesso() && UniDB->EsisteTabella(NomeTabella, false);
}

bool EseguiDDL(const QString& sql, const QString& tabella, const QString& info, const QString& funzione)
{
    if (!Connesso())
        return false;
    return UniDB->EseguiSQL(TIstruzioneSQL(sql), QStringList{tabella}, info, funzione, true);
}

// An existing table gives false, just as a missing connection or an empty column list does.
// Callers content with a table that is already there have to test for it first, as
// creaTabellaDiSistema does.
bool CreaTabellaDaColonne(const QString& NomeTabella, const TListaCampiDef& colonne)
{
    if (!Connesso() || EsisteTabella(NomeTabella) || colonne.isEmpty())
        return false;
    const QString campi = UniDB->ListaCampiToSQL(colonne);
    if (campi.isEmpty())
        return false;
    return EseguiDDL(QStringLiteral("create table ") + NomeTabella + QLatin1Char(' ') + campi, NomeTabella,
                     QStringLiteral("Crea tabella: ") + NomeTabella, QStringLiteral("CreaTabella"));
}

bool CreaIndiceSu(const QString& NomeTabella, const QStringList& colonne, bool unico)
{
    // The index name depends on the table alone, so each call replaces the index made by an
    // earlier one. Without the drop, a second call would ask for a name already in use.
    const QString indice = CreaNomeIndice(NomeTabella);
    if (!EseguiDDL(QStringLiteral("drop index if exists ") + indice, NomeTabella,
                   QStringLiteral("Elimina indice: ") + NomeTabella, QStringLiteral("EliminaIndice")))
        return false;
    QStringList parti;
    for (const QString& c : colonne)
        parti << c + QStringLiteral(" asc");
    // For a table "tbl_x" with columns key1 and key2 and unico false this gives "create clustered
    // index tbl_x_idx on tbl_x (key1 asc, key2 asc);".
    const QString sql = QStringLiteral("create ") + (unico ? QStringLiteral("unique ") : QString())
                        + QStringLiteral("clustered index ") + indice + QStringLiteral(" on ") + NomeTabella
                        + QStringLiteral(" (") + parti.join(QStringLiteral(", ")) + QStringLiteral(");");
    if (EseguiDDL(sql, NomeTabella, QStringLiteral("Crea indice: ") + NomeTabella, QStringLiteral("CreaIndice")))
        return true;
    ViewMessaggioTesto(QStringLiteral("Impossibile creare un indice per la tabella: ") + NomeTabella, QString(),
                       MSG_KIND_INFORMAZIONE);
    return false;
}

void SplashCaption(const QString& testo, int posizione, int massimo)
{
    SetProgressSplashForm(testo, posizione, massimo);
}

void SplashDescr(const QString& testo)
{
    SetDescrSplashForm(testo);
}

void SplashFooter(const QString& testo)
{
    SetFooterSplashForm(testo);
}

} // namespace schemainterno

QString CreaNomeIndice(const QString& NomeTabella)
{
    return NomeTabella + QStringLiteral("_idx");
}

// ---------------------------------------------------------------- indexes

bool CreaIndiceDaIdRes(int IdRes)
{
    QString tabella;
    try {
        const TResInfo* res = GetResInfo(IdRes, meMessaggio);
        if (!res)
            return false;
        tabella = GetNomeTabella(IdRes, meMessaggio);
        if (tabella.isEmpty())
            return false;
        // Sections 1 and 2 are the first two fields of the definition. A definition whose first
        // field is not key1 gets no index from here, and the caller sees false.
        const QString s1 = res->GetSection(1);
        const QString s2 = res->GetSection(2);
        if (s1.compare(QStringLiteral("key1"), Qt::CaseInsensitive) != 0)
            return false;
        if (s2.compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0)
            return CreaIndiceSu(tabella, {s1, s2}, false);
        // Reached when the second field is not key2. "Index" missing or true means one row for
        // each key1, so the index is unique; when it is false, the first two fields are indexed
        // without uniqueness, whatever the second is called.
        if (res->MemIniFile().readBool(QString::fromLatin1(SEZIONE_GLOBALE), QStringLiteral("Index"), true))
            return CreaIndiceSu(tabella, {s1}, true);
        return CreaIndiceSu(tabella, s2.isEmpty() ? QStringList{s1} : QStringList{s1, s2}, false);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaIndiceDaIdRes"),
                              {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("IdRes: ") + QString::number(IdRes)});
        return false;
    }
}

bool CreaIndiceTabella(const QString& NomeTabella)
{
    try {
        if (!EsisteTabella(NomeTabella))
            return false;
        // A definition decides the index when the table has one; -1 sends the choice to the
        // columns found in the catalogue.
        const int id = GetIdResDaNomeTabella(NomeTabella);
        if (id != -1)
            return CreaIndiceDaIdRes(id);
        // The table may have been created a moment ago by the caller, so columns cached earlier
        // cannot be relied on.
        UniDB->Connessione()->SvuotaCacheCatalogo();
        const TFieldDefs colonne = UniDB->Connessione()->ColonneTabella(NomeTabella);
        if (colonne.isEmpty())
            return false;
        bool haKey1 = false;
        bool haKey2 = false;
        for (const TFieldDef& d : colonne) {
            haKey1 = haKey1 || d.Name.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0;
            haKey2 = haKey2 || d.Name.compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0;
        }
        // key1 and key2 are looked for by name, but the index takes the first two columns by
        // position. Otherwise the first column alone is indexed. Neither case asks for uniqueness,
        // because nothing here says whether the values repeat.
        if (haKey1 && haKey2 && colonne.size() >= 2)
            return CreaIndiceSu(NomeTabella, {colonne[0].Name, colonne[1].Name}, false);
        return CreaIndiceSu(NomeTabella, {colonne[0].Name}, false);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaIndice"), {QStringLiteral("Nome tabella: ") + NomeTabella});
        return false;
    }
}

// ---------------------------------------------------------------- a table from its definition

bool CreaTabellaDaIdRes(int IdRes, const QString& NomeAlternativo, bool GeneraMessaggio, bool GeneraIndice)
{
    QString tabella;
    // Tells the catch below whether this call made the table. An exception raised before that must
    // not drop a table that belongs to someone else.
    bool creata = false;
    try {
        const TResInfo* res = GetResInfo(IdRes, meMessaggio);
        if (!res)
            return false;
        tabella = NomeAlternativo.isEmpty() ? res->GetNomeTabella() : NomeAlternativo;
        if (tabella.isEmpty())
            return false;
        if (tabella.size() > MAX_LEN_NOME_TABELLA) {
            ViewMessaggio({QStringLiteral("Nome tabella troppo lungo (Max = %1)").arg(MAX_LEN_NOME_TABELLA),
                           QStringLiteral("Nome tabella: ") + tabella},
                          QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        if (GeneraMessaggio)
            SendHandleEventApplicazione(MSG_BEFORE_CREATE_FILE_DBF, IdRes, 0);
        // An existing table is a failure here, not a success. RistrutturaTabella therefore has to
        // drop the old table before calling, and the start-up check tests for existence itself.
        if (EsisteTabella(tabella))
            return false;
        if (!CreaTabellaDaColonne(tabella, UniDB->GetListaCampiTabella(IdRes))) {
            // The table was absent just above, so one found after a failed creation is taken as a
            // leftover of this attempt and removed; otherwise the next call would stop at the
            // existence test.
            if (EsisteTabella(tabella))
                EseguiDDL(QStringLiteral("drop table ") + tabella, tabella, QStringLiteral("Elimina tabella: ") + tabella,
                          QStringLiteral("EliminaTabella"));
            return false;
        }
        // From here on an exception, for instance out of the after-create event, makes the catch
        // drop the new table. The result of the index step is not looked at: a table without its
        // index still counts as created.
        creata = true;
        if (GeneraIndice)
            CreaIndiceTabella(tabella);
        if (GeneraMessaggio)
            SendHandleEventApplicazione(MSG_AFTER_CREATE_FILE_DBF, IdRes, 0);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaTabella"),
                              {QStringLiteral("IdRes: ") + QString::number(IdRes), QStringLiteral("Nome tabella: ") + tabella,
                               QStringLiteral("Path alternativa: "), QStringLiteral("Nome alternativo: ") + NomeAlternativo});
        if (creata)
            EseguiDDL(QStringLiteral("drop table ") + tabella, tabella, QStringLiteral("Elimina tabella: ") + tabella,
                      QStringLiteral("EliminaTabella"));
        return false;
    }
}

// ---------------------------------------------------------------- system tables

namespace {

bool creaTabellaDiSistema(const QString& routine, const QString& tabella, const TListaCampiDef& colonne)
{
    try {
        // An existing table is accepted as it stands, without comparing its columns. A change to
        // one of the column lists below therefore reaches new databases but not those that already
        // have the table.
        if (EsisteTabella(tabella))
            return true;
        SplashDescr(QStringLiteral("Creazione tabella: ") + tabella + QStringLiteral(" in corso.."));
        const bool ok = CreaTabellaDaColonne(tabella, colonne) && CreaIndiceTabella(tabella);
        SplashDescr(QString());
        return ok;
    } catch (...) {
        SplashDescr(QString());
        LogEccezione(routine, QStringLiteral("Nome tabella: ") + tabella);
        return false;
    }
}

TCampoDef testo(const char* nome, int lunghezza)
{
    return TCampoDef{QString::fromLatin1(nome), tcText, lunghezza};
}

TCampoDef tipo(const char* nome, TTipoCampo t)
{
    return TCampoDef{QString::fromLatin1(nome), t, 0};
}

} // namespace

bool CreaTabellaImpostazioni()
{
    // key1 and key2 stand first on purpose of the index: when no definition bears the table's
    // name, CreaIndiceTabella takes the first two columns by position.
    return creaTabellaDiSistema(QStringLiteral("CreaTabellaImpostazioni"), QString::fromLatin1(TBL_IMPOSTAZIONI),
                                {testo("key1", 20), tipo("key2", tcInteger), testo("applicazione", 20), testo("utente", 30),
                                 testo("identificativo", 80), tipo("valore", tcMemo), testo("info", 50),
                                 testo("reserved", 50)});
}

bool CreaTabellaVersioneApplicazione()
{
    return creaTabellaDiSistema(QStringLiteral("CreaTabellaVersioneApplicazione"), QString::fromLatin1(TBL_APP_VERSION),
                                {testo("key1", 20), testo("anno", 10), testo("build", 30), tipo("firstrun", tcDate),
                                 testo("username", 30), testo("computer", 30), testo("reserved", 50)});
}

bool CreaTabellaInfoPC()
{
    return creaTabellaDiSistema(QStringLiteral("CreaTabellaInfoPC"), QString::fromLatin1(TBL_INFO_PC),
                                {testo("key1", 30), testo("key2", 18), testo("versione", 1), testo("info", 200),
                                 testo("reserved", 50), testo("ultmod", 18)});
}

bool CreaTabellaElencoImmobili()
{
    return creaTabellaDiSistema(QStringLiteral("CreaTabellaElencoImmobili"), QString::fromLatin1(TBL_ELENCO_IMMOBILI),
                                {testo("key1", 20), tipo("filexml", tcMemo), testo("ultmod", 18)});
}

bool AggiornaTabellaElencoImmobili(const QString& CodiceFiscale, const QString& FileXML, const QString& Stamp)
{
    const QString tabella = QString::fromLatin1(TBL_ELENCO_IMMOBILI);
    bool bloccata = false;
    bool ok = false;
    try {
        // The lock covers both the reading of the old stamp and the write that depends on it, so
        // two workstations going through here cannot both find the row missing and both insert it.
        if (Connesso() && EsisteTabella(tabella)
            && StartLockTabellaDB(tabella, QStringLiteral("Aggiornamento elenco immobili"), false)) {
            bloccata = true;
            TUniQuery* q = UniDB->EseguiQuery(
                TIstruzioneSQL(QStringLiteral("select ultmod from tbl_elencoimm where key1 = ?"), {CodiceFiscale}), false,
                QString(), true);
            if (q) {
                const bool esiste = q->RecordCount() > 0;
                // Copied out before the data set is closed. With no row the stamp stays empty, and
                // any non-empty Stamp is then greater, which leads to the insert.
                const QString ultmod = esiste ? q->Fields(0).AsString() : QString();
                UniDB->ChiudiDataSet(q);
                ok = true;
                // The stamps are compared as text, so they have to be of fixed width with the
                // largest unit first: "20250110" comes after "20241231". An equal or older stamp
                // leaves the stored XML alone and the function still returns true.
                if (Stamp > ultmod) {
                    const TIstruzioneSQL sql =
                        esiste ? TIstruzioneSQL(QStringLiteral("update tbl_elencoimm set filexml = ?, ultmod = ? where key1 = ?"),
                                                {FileXML, Stamp, CodiceFiscale})
                               : TIstruzioneSQL(QStringLiteral("insert into tbl_elencoimm (key1, filexml, ultmod) values (?, ?, ?)"),
                                                {CodiceFiscale, FileXML, Stamp});
                    UniDB->EseguiSQL(sql, QStringLiteral("AggiornaTabellaElencoImmobili"), true);
                }
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaTabellaElencoImmobili"));
        ok = false;
    }
    // Outside the try, so the lock is released after an exception too, and only if this call
    // obtained it.
    if (bloccata)
        EndLockTabellaDB(tabella);
    return ok;
}

QString GetFileXMLElencoImmobili(const QString& CodiceFiscale)
{
    // No connection, a failed query, a missing row and an empty document all give an empty string.
    // A caller that must know whether a row exists asks EsisteElencoImmobili.
    if (!Connesso())
        return QString();
    TUniQuery* q = UniDB->EseguiQuery(
        TIstruzioneSQL(QStringLiteral("select filexml from tbl_elencoimm where key1 = ?"), {CodiceFiscale}), false,
        QString(), true);
    if (!q)
        return QString();
    const QString r = q->RecordCount() > 0 ? q->Fields(0).AsString() : QString();
    UniDB->ChiudiDataSet(q);
    return r;
}

bool EsisteElencoImmobili(const QString& CodiceFiscale)
{
    if (!Connesso())
        return false;
    TUniQuery* q = UniDB->EseguiQuery(
        TIstruzioneSQL(QStringLiteral("select count(key1) from tbl_elencoimm where key1 = ?"), {CodiceFiscale}), false,
        QString(), true);
    if (!q)
        return false;
    // A count returns a row even when nothing matches, so it is the value that decides, not the
    // number of rows.
    const bool r = q->RecordCount() > 0 && q->Fields(0).AsInteger() > 0;
    UniDB->ChiudiDataSet(q);
    return r;
}

// ---------------------------------------------------------------- checking a table

namespace {

// How the catalogue describes a column of the definition's type letter.
bool colonnaCorrisponde(const TFieldDef& d, QChar tipo, int lunghezza)
{
    // Two pairs of letters share a data type and differ by size alone: 'N' wants 5 where 'E' wants
    // 6, and 'S' wants 0 where '$' wants 3. The length in the definition counts for 'A' only. An
    // unknown letter, or the blank read when the type is missing, accepts any column and so does
    // not cause a rebuild.
    switch (tipo.unicode()) {
    case 'A': return d.DataType == ftString && d.Size == lunghezza;
    case 'N': return d.DataType == ftFMTBcd && d.Size == 5;
    case 'S': return d.DataType == ftBCD && d.Size == 0;
    case '$': return d.DataType == ftBCD && d.Size == 3;
    case 'D': return d.DataType == ftDate;
    case 'M': return d.DataType == ftMemo;
    case 'E': return d.DataType == ftFMTBcd && d.Size == 6;
    default: return true;
    }
}

} // namespace

// Gives 0 when the table matches its definition, 1 when it differs and -1 when it could not be
// checked. The difference matters to the start-up check, which rebuilds on 1 but stops on -1, so a
// failed reading must not be turned into 1.
int VerificaStruttura(int IdRes)
{
    QString tabella;
    try {
        if (!Connesso())
            return -1;
        tabella = GetNomeTabella(IdRes, meMessaggio);
        if (tabella.isEmpty())
            return -1;
        if (!EsisteTabella(tabella)) {
            ViewMessaggio({QStringLiteral("Funzione: VerificaStruttura"), QStringLiteral("Tabella non trovata: ") + tabella,
                           QStringLiteral("IdRes: ") + QString::number(IdRes)},
                          QString(), MSG_KIND_INFORMAZIONE);
            return -1;
        }
        const TResInfo* res = GetResInfo(IdRes, meMessaggio);
        if (!res)
            return -1;
        UniDB->Connessione()->SvuotaCacheCatalogo();
        const TFieldDefs colonne = UniDB->Connessione()->ColonneTabella(tabella);
        if (colonne.isEmpty())
            return -1;
        // Section 0 is not a field, so a definition with 9 sections needs exactly 8 columns. With
        // the counts equal, finding each field among the columns is enough to notice an extra
        // column as well.
        if (res->SectionCount() - 1 != colonne.size())
            return 1;
        const IniFile& ini = res->MemIniFile();
        for (int k = 1; k < res->SectionCount(); ++k) {
            const QString campo = res->GetSection(k);
            int posizione = -1;
            for (int c = 0; c < colonne.size(); ++c)
                if (colonne[c].Name.compare(campo, Qt::CaseInsensitive) == 0) {
                    posizione = c + 1;
                    break;
                }
            // Positions count from 1. The same columns in another order are a difference too: a
            // field with Posizione 3 that stands second in the table gives 1.
            if (posizione < 0 || ini.readInteger(campo, QStringLiteral("Posizione"), -1) != posizione)
                return 1;
            const QString tipo = ini.readString(campo, QStringLiteral("TipoCampo"), QStringLiteral(" "));
            const int lunghezza = ini.readInteger(campo, QStringLiteral("LenCampo"), -1);
            if (!colonnaCorrisponde(colonne[posizione - 1], tipo.isEmpty() ? QLatin1Char(' ') : tipo[0], lunghezza))
                return 1;
        }
        return 0;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("VerificaStruttura"),
                              {QStringLiteral("SQL: select top 1 * from ") + tabella,
                               QStringLiteral("IdRes: ") + QString::number(IdRes), QStringLiteral("Nome tabella: ") + tabella});
        return -1;
    }
}

// ---------------------------------------------------------------- rebuilding a table

namespace {

// The value an old row gives a column of the new layout; nullopt leaves the column
// to its default.
std::optional<QVariant> valorePerColonna(const QVariant& v, const TFieldDef& d)
{
    const bool testoVuoto = !v.isValid() || v.isNull() || TestoValoreCampo(v, ftUnknown).isEmpty();
    // An empty value is returned as a value, not as nullopt: text columns get an empty string and
    // the others a null. An empty number in an old row thus stays null instead of becoming the 0
    // that predefinito would give.
    if (testoVuoto)
        return (d.DataType == ftString || d.DataType == ftMemo) ? QVariant(QStringLiteral("")) : QVariant();
    try {
        QVariant r = ConvertiValoreCampo(v, d);
        // Text longer than a shortened column is cut to fit: 25 characters going into a column of
        // 20 keep the first 20. Left whole, it would be longer than the new column allows.
        if (d.DataType == ftString && d.Size > 0 && r.toString().size() > d.Size)
            r = r.toString().left(d.Size);
        return r;
    } catch (...) {
        // A value that cannot be converted costs that one column its content, not the whole
        // rebuild.
        return std::nullopt;
    }
}

// Used for columns the old table did not have and for values that failed to convert. Numbers start
// from 0 and text from an empty string; dates and the remaining types stay null.
QVariant predefinito(const TFieldDef& d)
{
    if (d.DataType == ftString || d.DataType == ftMemo)
        return QStringLiteral("");
    if (IsTipoNumerico(d.DataType))
        return 0;
    return QVariant();
}

bool riempiTabella(const QString& tabella, TUniQuery& vecchia, const TProgressCallBack& cb)
{
    // The table was dropped and created again just before, so the cached columns may still
    // describe the old layout.
    UniDB->Connessione()->SvuotaCacheCatalogo();
    const TFieldDefs nuove = UniDB->Connessione()->ColonneTabella(tabella);
    QStringList nomi;
    QVector<int> origine; // field of the old rows for each new column, -1 when none
    for (const TFieldDef& d : nuove) {
        nomi << d.Name;
        // Old and new columns are paired by name, not by position, so reordered columns keep their
        // data. A renamed column counts as a new one, and old columns without a counterpart are
        // not copied.
        const TField* f = vecchia.FindField(d.Name);
        origine << (f ? f->Index() : -1);
    }
    const int n = vecchia.RecordCount();
    // The rows are all built in memory and handed over in one call, so a large table needs room
    // for its old and new rows together.
    std::vector<QVariantList> righe;
    righe.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        QVariantList valori;
        for (int c = 0; c < nuove.size(); ++c) {
            std::optional<QVariant> v;
            if (origine[c] >= 0)
                v = valorePerColonna(vecchia.ValoreInRiga(r, origine[c]), nuove[c]);
            valori << (v ? *v : predefinito(nuove[c]));
        }
        righe.push_back(valori);
        if (cb && (r + 1) % 50 == 0)
            cb(QStringLiteral("Copia dati in corso...: da ") + tabella + QStringLiteral(" a ") + tabella, r + 1, n);
    }
    if (!righe.empty())
        UniDB->Connessione()->InserisciRighe(tabella, nomi, righe);
    // This is the only return, so a failed insert can reach RistrutturaTabella only as an
    // exception, which leaves the transaction unconfirmed.
    return true;
}

} // namespace

bool RistrutturaTabella(int IdRes, bool Eventi, const TProgressCallBack& CallBack)
{
    auto cb = [&](const QString& t, int p, int n) {
        if (CallBack)
            CallBack(t, p, n);
    };
    QString tabella;
    TUniQuery* vecchia = nullptr;
    bool bloccata = false;
    bool locksSospesi = false;
    // Declared outside the try, like the flags above, because the clean-up after the catch needs
    // to know how far the work went.
    TTransazione transazione;
    bool ok = false;
    try {
        if (!Connesso())
            return false;
        tabella = GetNomeTabella(IdRes, meMessaggio);
        if (tabella.isEmpty())
            return false;
        if (Eventi)
            SendHandleEventApplicazione(MSG_BEFORE_RESTRUCTURE_FILE_DBF, IdRes, 0);
        if (!transazione.Inizia())
            return false;
        cb(QStringLiteral("Ristrutturazione tabella ") + tabella + QStringLiteral(" in corso..."), 0, 0);
        bloccata = StartLockTabellaDB(tabella, QStringLiteral("Ristrutturazione tabella"), false);
        if (bloccata) {
            // drop, create and fill take no further locks
            SetLocksActive(false);
            locksSospesi = true;
            // Has to be read before the drop: the copy takes the old rows from this data set,
            // which therefore stays open until the new table is filled.
            vecchia = UniDB->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from ") + tabella), false, QString(), true);
            if (vecchia) {
                cb(QStringLiteral("Backup tabella ") + tabella, 0, 0);
                // The order of the chain is binding. The creation refuses an existing table, and
                // the filling needs the new one. Creation events and index are switched off here;
                // the index is made once, after the rows are in.
                if (EseguiDDL(QStringLiteral("drop table ") + tabella, tabella, QStringLiteral("Elimina tabella: ") + tabella,
                              QStringLiteral("EliminaTabella"))
                    && CreaTabellaDaIdRes(IdRes, tabella, false, false) && riempiTabella(tabella, *vecchia, CallBack)) {
                    CreaIndiceTabella(tabella);
                    cb(QStringLiteral("Ristrutturazione tabella ") + tabella + QStringLiteral(" completata"), 100, 100);
                    if (Eventi)
                        SendHandleEventApplicazione(MSG_AFTER_RESTRUCTURE_FILE_DBF, IdRes, 0);
                    ok = transazione.Consolida();
                }
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RistrutturaTabella"),
                              {QStringLiteral("IdRes: ") + QString::number(IdRes), QStringLiteral("Nome tabella: ") + tabella});
        ok = false;
    }
    // The resources are given back in the reverse of the order in which they were taken: data set,
    // suspended locks, table lock, transaction. Each step has its own test, since the work may
    // have stopped at any point.
    if (vecchia)
        UniDB->ChiudiDataSet(vecchia);
    if (locksSospesi)
        SetLocksActive(true);
    if (bloccata)
        EndLockTabellaDB(tabella);
    // rolls back what was not consolidated: the dropped table and its rows come back
    transazione.Fine();
    // The catalogue may have seen the new layout that the rollback took back.
    if (UniDB && UniDB->Connessione())
        UniDB->Connessione()->SvuotaCacheCatalogo();
    cb(QString(), 0, 0);
    return ok;
}

// ---------------------------------------------------------------- declaration tables at start-up

namespace {

// The tables found matching their definitions at a start, each with the stamp of its
// definition and its own layout's at the end of that start: a later start under the
// same two reads nothing of the table from the catalogue. Tables made or changed
// beside it (the lookup tables loaded later in a start) do not count.
const char* const TABELLA_STRUTTURE = "dz_strutture_verificate";

// Carries the remembered state through one start: leggiStrutture fills letta, tabelle and lette,
// creaTabellaDiPartenza compares against them and fills trovate, and registraStrutture writes
// trovate back together with the entries of lette it did not meet.
struct TStruttureVerificate {
    bool letta = false;              // false: nothing remembered (first start, unreadable)
    QHash<QString, QString> tabelle; // table -> its layout's stamp now
    QHash<QString, QString> lette;   // table -> "definition|layout"
    QHash<QString, QString> trovate; // table -> definition stamp, this start
    bool cambiate = false;           // some table was checked against the catalogue
};

// What VerificaStruttura compares, as the definition gives it: the table and each
// field's name, position, type and length.
QString improntaDefinizione(const TResInfo& res, const QString& tabella)
{
    // The hash only detects change. Names are lowered because VerificaStruttura ignores their
    // case, so a change of case alone does not force a check. Anything added to that comparison
    // has to be added here too, or a changed definition would go unnoticed while the stamps match.
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(tabella.toLower().toUtf8());
    const IniFile& ini = res.MemIniFile();
    for (int k = 1; k < res.SectionCount(); ++k) {
        const QString campo = res.GetSection(k);
        // A field key1 at position 1, of type A and length 16, adds a line break and "key1 1 A
        // 16"; the separators keep neighbouring values from running together.
        const QString voce = QLatin1Char('\n') + campo.toLower() + QLatin1Char(' ')
                             + ini.readString(campo, QStringLiteral("Posizione"), QString()) + QLatin1Char(' ')
                             + ini.readString(campo, QStringLiteral("TipoCampo"), QStringLiteral(" ")) + QLatin1Char(' ')
                             + ini.readString(campo, QStringLiteral("LenCampo"), QString());
        h.addData(voce.toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

TStruttureVerificate leggiStrutture()
{
    TStruttureVerificate v;
    try {
        TUniConnection& c = *UniDB->Connessione();
        if (!c.Dialetto().EsisteTabella(c, QString::fromLatin1(TABELLA_STRUTTURE)))
            return v;
        const TRisultatoQuery r =
            c.Interroga(QStringLiteral("select tabella, impronta from ") + QString::fromLatin1(TABELLA_STRUTTURE));
        for (const auto& riga : r.Righe)
            v.lette.insert(riga.value(0).toString(), riga.value(1).toString());
        v.tabelle = c.Dialetto().ImprontaTabelle(c);
        // Set last, once both the remembered stamps and the present ones have been read, because
        // creaTabellaDiPartenza trusts the two lists only when this is true.
        v.letta = true;
    } catch (const EDatabaseError&) {
        // nothing remembered: every table is checked
        v = TStruttureVerificate();
    }
    return v;
}

void registraStrutture(const TStruttureVerificate& v)
{
    // If no table had to be checked, the stored stamps still hold and the start writes nothing.
    if (!v.cambiate)
        return;
    TUniConnection& c = *UniDB->Connessione();
    const QString nome = QString::fromLatin1(TABELLA_STRUTTURE);
    bool transazione = false;
    try {
        // The stamp of the definition is an MD5 in hexadecimal, 32 characters, plus the "|", which
        // leaves 47 of the 80 for the stamp of the layout.
        c.Esegui(QStringLiteral("create table if not exists ") + nome
                 + QStringLiteral(" (tabella varchar(64), impronta varchar(80))"));
        // the tables as this start leaves them
        const QHash<QString, QString> tabelle = c.Dialetto().ImprontaTabelle(c);
        std::vector<QVariantList> righe;
        for (auto it = v.trovate.constBegin(); it != v.trovate.constEnd(); ++it)
            if (tabelle.contains(it.key()))
                righe.push_back({it.key(), it.value() + QLatin1Char('|') + tabelle.value(it.key())});
        // another program's tables in the same database keep what it found of them
        for (auto it = v.lette.constBegin(); it != v.lette.constEnd(); ++it)
            if (!v.trovate.contains(it.key()))
                righe.push_back({it.key(), it.value()});
        // A transaction already open belongs to the caller and is neither confirmed nor rolled
        // back here. The delete and the insert go together, so that a failure between them does
        // not lose the stamps of earlier starts.
        if (!c.InTransazione()) {
            c.IniziaTransazione();
            transazione = true;
        }
        c.Esegui(QStringLiteral("delete from ") + nome);
        c.InserisciRighe(nome, {QStringLiteral("tabella"), QStringLiteral("impronta")}, righe);
        if (transazione)
            c.Conferma();
    } catch (const EDatabaseError& e) {
        // only a later start's speed depends on it
        if (transazione && c.InTransazione()) {
            // The rollback may fail as well, for instance on a lost connection; that error is
            // dropped so that the first one is the one logged.
            try {
                c.Annulla();
            } catch (const EDatabaseError&) {
            }
        }
        LogEccezioneParametri(QStringLiteral("CreaTabelleDiPartenza"), {e.message()});
    }
}

bool creaTabellaDiPartenza(int IdRes, bool Eventi, const TProgressCallBack& CallBack, int Totale,
                           TStruttureVerificate* strutture)
{
    QString tabella;
    try {
        // A number without a definition counts as done, so gaps in the numbering do not stop the
        // walk of CreaTabelleDiPartenza.
        if (!EsisteResInfo(IdRes))
            return true;
        const TResInfo* res = GetResInfo(IdRes, meEccezione);
        tabella = res ? res->GetNomeTabella() : QString();
        if (tabella.isEmpty())
            return false;
        if (Eventi)
            SendHandleEventApplicazione(MSG_BEFORE_CHECK_FILE_DBF, IdRes, 0);
        const QString chiave = tabella.toLower();
        const QString impronta = strutture ? improntaDefinizione(*res, tabella) : QString();
        // The stored text has to equal the definition stamp and the present layout stamp joined by
        // "|". With "ab|cd" stored, a definition now giving "ax" or a layout now giving "cy" sends
        // the table to the full check. A table missing from the catalogue fails the second
        // condition and goes on to be created.
        if (strutture && strutture->letta && strutture->tabelle.contains(chiave)
            && strutture->lette.value(chiave) == impronta + QLatin1Char('|') + strutture->tabelle.value(chiave)) {
            strutture->trovate.insert(chiave, impronta);
            if (Eventi)
                SendHandleEventApplicazione(MSG_AFTER_CHECK_FILE_DBF, IdRes, 0);
            return true;
        }
        // Set before the outcome is known, because any table reaching this point may need a new
        // stamp. If the check then fails, the start stops before registraStrutture and nothing is
        // written.
        if (strutture)
            strutture->cambiate = true;
        if (!EsisteTabella(tabella)) {
            if (CallBack)
                CallBack(QStringLiteral("Creazione tabella: ") + tabella, IdRes + 1, Totale);
            const bool creata = CreaTabellaDaIdRes(IdRes, QString(), Eventi, true);
            if (creata && strutture)
                strutture->trovate.insert(chiave, impronta);
            return creata;
        }
        if (CallBack)
            CallBack(QStringLiteral("Verifica tabella: ") + tabella, IdRes + 1, Totale);
        const int r = VerificaStruttura(IdRes);
        if (r == -1)
            return false;
        if (r == 1) {
            const TProgressCallBack splash = [](const QString& testo, int posizione, int totale) {
                QString t = testo;
                // Row 150 of 400 shows 37%, the division being whole. Messages sent with a total
                // of 0 carry no percentage, which also avoids dividing by zero.
                if (totale > 0)
                    t += QStringLiteral(" ") + QString::number(posizione * 100 / totale) + QStringLiteral("%");
                SplashDescr(t);
                return 0;
            };
            if (!RistrutturaTabella(IdRes, Eventi, splash))
                return false;
        }
        // Reached with a matching table or after a successful rebuild, so the stamp stands for a
        // layout that follows the definition.
        if (strutture)
            strutture->trovate.insert(chiave, impronta);
        if (Eventi)
            SendHandleEventApplicazione(MSG_AFTER_CHECK_FILE_DBF, IdRes, 0);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaTabellaDiPartenza"),
                              {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("IdRes: ") + QString::number(IdRes)});
        return false;
    }
}

// The change log made at start in one transaction: a connection lost there takes it along
// unasked. The next statement asks the usual question: on "Riprova" the log is made again
// on the session opened anew, on "Annulla" the start stops with nothing more said; a
// server still out of reach after a few tries is told by the caller.
bool aggiornaRegistroAllAvvio(TUniConnection& c)
{
    constexpr int TENTATIVI = 4;
    bool annullato = false;
    // Puts the previous handler back on each way out, exceptions included. The handler installed
    // below refers to local variables of this function and must not stay on the connection after
    // it returns.
    struct TDomanda {
        TUniConnection& c;
        const std::function<bool(const QString&, const QString&)> prima;
        ~TDomanda() { c.SuConnessionePersa = prima; }
    } domanda{c, c.SuConnessionePersa};
    c.SuConnessionePersa = [&](const QString& componente, const QString& causa) {
        // The earlier handler still asks the question; its answer is noted here so the loop can
        // tell a refusal from a server that cannot be reached. With no earlier handler the answer
        // counts as a refusal.
        annullato = !(domanda.prima && domanda.prima(componente, causa));
        return !annullato;
    };
    for (int tentativo = 1;; ++tentativo) {
        try {
            AggiornaRegistroModifiche(c);
            return true;
        } catch (const EDatabaseError& e) {
            // Errors other than a lost connection are passed on at once. Lost connections on
            // attempts 1 to 3 lead to another try and the fourth is passed on, while a refusal at
            // any attempt returns false without an exception.
            if (e.kind() != TTipoErroreDB::Connessione || (!annullato && tentativo >= TENTATIVI))
                throw;
            if (annullato)
                return false;
        }
    }
}

} // namespace

bool CreaTabellaDiPartenza(int IdRes, bool Eventi, const TProgressCallBack& CallBack, int Totale)
{
    // Without remembered stamps the table is compared with the catalogue at each call, and nothing
    // is recorded for later starts.
    return creaTabellaDiPartenza(IdRes, Eventi, CallBack, Totale, nullptr);
}

bool CreaTabelleDiPartenza(bool Eventi, const TProgressCallBack& CallBack)
{
    int corrente = -1;
    try {
        if (!Connesso())
            return false;
        // nobody outside the office may put functions or operators where the program's
        // sessions find them
        if (const QString schema = UniDB->Connessione()->Dialetto().ProteggiSchema(*UniDB->Connessione());
            !schema.isEmpty()) {
            // The text returned by ProteggiSchema is the reason for stopping; an empty one lets
            // the start go on.
            ScriviLog({schema});
            ViewMessaggioTesto(schema, QString(), MSG_KIND_ERRORE);
            return false;
        }
        SplashCaption(QStringLiteral("Analisi tabelle in corso..."), 0, 100);
        const int n = ResInfoList ? int(ResInfoList->size()) : 0;
        // the tables found as their definitions want them at an earlier start, with
        // nothing changed since, are not read again
        TStruttureVerificate strutture = leggiStrutture();
        // The trace table is dealt with before the others, and the loop below skips its number so
        // that it is not handled twice.
        if (!creaTabellaDiPartenza(ID_RES_TRACE, Eventi, CallBack, n, &strutture))
            return false;
        for (int id = 0; id < n; ++id) {
            if (id == ID_RES_TRACE)
                continue;
            corrente = id;
            // The first table that fails ends the start. The stamps gathered so far are then not
            // stored, so a later start checks those tables again.
            if (!creaTabellaDiPartenza(id, Eventi, CallBack, n, &strutture))
                return false;
        }
        // the change log with the tables: a supply only checks it
        if (!aggiornaRegistroAllAvvio(*UniDB->Connessione()))
            return false;
        // Comes after the tables and the change log, because the layout stamps are read from the
        // catalogue at this moment and have to include what those steps changed.
        registraStrutture(strutture);
        SplashDescr(QString());
        SplashCaption(QStringLiteral("Analisi tabelle completata"), 100, 100);
        if (CallBack)
            CallBack(QStringLiteral("Analisi tabelle completata"), 0, 0);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaTabelleDiPartenza"), {QStringLiteral("IdRes: ") + QString::number(corrente)});
        return false;
    }
}

bool CreaTabelleDiServizio()
{
    SplashDescr(QStringLiteral("Verifica tabella: Log trace"));
    // Goes through the full check with events but without a progress callback; the total of 0
    // would only have served that callback.
    if (!CreaTabellaDiPartenza(ID_RES_TRACE, true, {}, 0))
        return false;
    SplashDescr(QStringLiteral("Verifica tabella: Elenco immobili"));
    if (!CreaTabellaElencoImmobili())
        return false;
    SplashDescr(QString());
    return true;
}
