/*
 * Gives the rest of the program free functions to run statements, open and close data sets,
 * bracket transactions and ask about databases and tables, working through the global UniDB; those
 * that need UniDB test it first. Statements are put together from the SQL builders, which check
 * names, keep values apart as "?" parameters and are joined with operator+, then go to EseguiSQL
 * or EseguiQuery. InizioTransazione, ConsolidaTransazione and FineTransazione share the nesting
 * state held in UniDB, and the engine's transaction begins and ends only at the outermost bracket.
 * InstallaServiziDatabase plugs the connection steps into the frame's hooks.
 */
#include "database/engine/LibDBApi.h"

#include "database/engine/DBError.h"
#include "database/engine/NomeSQL.h"
#include "database/locks/LockTabelleHook.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSplashForm.h"

namespace {

// Stricter than testing UniDB alone: the object can exist while its connection is closed.
bool connesso()
{
    return UniDB && UniDB->Connesso();
}

// Names written into statement text, never values.
QString nomeSicuro(const QString& nome)
{
    // Table and column names cannot be bound as parameters, so every builder that writes one into
    // its text has to pass it through here first. The name comes back unchanged.
    VerificaNomeSQL(nome, QStringLiteral("istruzione SQL"), true);
    return nome;
}

QString nomiSicuri(const QStringList& nomi)
{
    // An empty list gives an empty text, which would leave "select" or "order by" without columns;
    // SQLSelect and SQLOrderBy deal with that case before calling.
    QStringList out;
    for (const QString& n : nomi)
        out << nomeSicuro(n);
    return out.join(QLatin1Char(','));
}

} // namespace

// ---------------------------------------------------------------- executors

bool EseguiSQL(const QString& SQL, const QStringList& NomeTabelleLock, const QString& InfoLock, bool ViewError)
{
    // A QString is run exactly as written, without PreparaSQL. The type of the argument therefore
    // decides how quotes are read: a plain literal picks the const char* overload, a
    // QStringLiteral this one.
    return EseguiSQL(TIstruzioneSQL(SQL), NomeTabelleLock, InfoLock, ViewError);
}

bool EseguiSQL(const char* SQL, const QStringList& NomeTabelleLock, const QString& InfoLock, bool ViewError)
{
    // Plain literals may delimit their texts with double quotes, which PreparaSQL turns into
    // apostrophes. For the same reason such a literal cannot hold a double-quoted identifier.
    return EseguiSQL(TIstruzioneSQL(PreparaSQL(QString::fromUtf8(SQL))), NomeTabelleLock, InfoLock, ViewError);
}

bool EseguiSQL(const TIstruzioneSQL& SQL, const QStringList& NomeTabelleLock, const QString& InfoLock, bool ViewError)
{
    if (!UniDB)
        return false;
    // The count of affected rows is dropped here; a caller that needs it has to use the TUniDB
    // overload that returns it.
    int righe = 0;
    return UniDB->EseguiSQL(SQL, NomeTabelleLock, righe, InfoLock, QString(), ViewError);
}

TUniQuery* EseguiQuery(const QString& SQL, bool AbilitaLock, const QString& InfoLock, bool ViewError)
{
    return EseguiQuery(TIstruzioneSQL(SQL), AbilitaLock, InfoLock, ViewError);
}

TUniQuery* EseguiQuery(const char* SQL, bool AbilitaLock, const QString& InfoLock, bool ViewError)
{
    // Same quote rule as the const char* overload of EseguiSQL; the QString overload leaves its
    // text alone.
    return EseguiQuery(TIstruzioneSQL(PreparaSQL(QString::fromUtf8(SQL))), AbilitaLock, InfoLock, ViewError);
}

TUniQuery* EseguiQuery(const TIstruzioneSQL& SQL, bool AbilitaLock, const QString& InfoLock, bool ViewError)
{
    // The query handed out stays registered in UniDB until ChiudiDataSet, so each successful call
    // needs a matching close. A null result must be tested for before use.
    return UniDB ? UniDB->EseguiQuery(SQL, AbilitaLock, InfoLock, ViewError) : nullptr;
}

TUniTable* ApriTabella(const QString& NomeTabella, const QString& InfoLock, bool Apri, bool AbortLockOp, bool AbilitaLock,
                       bool CheckExists)
{
    return UniDB ? UniDB->ApriTabella(NomeTabella, InfoLock, Apri, AbortLockOp, AbilitaLock, CheckExists) : nullptr;
}

void ChiudiDataSet(TUniQuery*& query)
{
    if (UniDB)
        UniDB->ChiudiDataSet(query);
}

bool UnlockTabellaDataSet(TDataSet* dataSet)
{
    // Closes through the concrete type, because TUniDB::ChiudiDataSet has one overload per type
    // and takes the pointer by reference.
    if (!dataSet || !UniDB)
        return false;
    if (auto* t = dynamic_cast<TUniTable*>(dataSet)) {
        UniDB->ChiudiDataSet(t);
        // Success is read from the local pointer having been set to null. The caller's own pointer
        // is not touched, so after true it must not be used again.
        return t == nullptr;
    }
    if (auto* vt = dynamic_cast<TVirtualTable*>(dataSet)) {
        UniDB->ChiudiDataSet(vt);
        return vt == nullptr;
    }
    // Anything that is neither of the two table types is left open and reported with its class
    // name.
    ViewMessaggioTesto(QStringLiteral("Errore UnlockTabella: Oggetto sconosciuto (") + dataSet->ClassName() + QLatin1Char(')'),
                       QString(), MSG_KIND_INFORMAZIONE);
    return false;
}

bool SvuotaTabella(TDataSet* DataSet, int MaxRecords)
{
    if (!connesso() || !DataSet || MaxRecords < 0)
        return false;
    try {
        DataSet->DisableControls();
        // Rows go from the end, so those kept are the first MaxRecords in the data set's current
        // order. With 5 rows and MaxRecords 3, the fifth and then the fourth are deleted and the
        // loop stops at 3.
        while (DataSet->RecordCount() > MaxRecords) {
            DataSet->Last();
            DataSet->Delete();
        }
        DataSet->EnableControls();
        return true;
    } catch (...) {
        // Has to be repeated on the error path, or the controls bound to the data set would stay
        // disabled after a failed deletion.
        DataSet->EnableControls();
        LogEccezioneParametri(QStringLiteral("SvuotaTabella"),
                              {QStringLiteral("Max records: ") + IntToStr(MaxRecords),
                               QStringLiteral("Nome tabella: ") + TUniDB::GetNomeTabellaFromDataSet(DataSet)});
        return false;
    }
}

bool SvuotaTabella(const QString& NomeTabella, int MaxRecords)
{
    if (!connesso() || MaxRecords < 0)
        return false;
    // A table that does not exist counts as already emptied, so the answer is true and no error is
    // shown.
    if (!UniDB->EsisteTabella(NomeTabella, false))
        return true;
    // Emptying completely takes a single statement, with the table locked while it runs; only a
    // partial trim has to open the table and delete row by row.
    if (MaxRecords == 0)
        return EseguiSQL(TIstruzioneSQL(QStringLiteral("delete from ") + nomeSicuro(NomeTabella)), {NomeTabella},
                         QStringLiteral("Svuota tabella: ") + NomeTabella, true);
    // Declared outside the try so that the catch can still release the table, which is opened with
    // its lock enabled.
    TUniTable* t = nullptr;
    try {
        t = ApriTabella(NomeTabella, QStringLiteral("Svuota tabella (") + NomeTabella + QLatin1Char(')'), true, false, true,
                        true);
        if (!t)
            return false;
        // This overload catches and logs its own errors, so a failure arrives as false and the
        // table is still released on the next line.
        const bool ok = SvuotaTabella(t, MaxRecords);
        UnlockTabella(t);
        return ok;
    } catch (...) {
        UnlockTabella(t);
        LogEccezioneParametri(QStringLiteral("SvuotaTabella"),
                              {QStringLiteral("NomeTabella: ") + NomeTabella, QStringLiteral("Max records: ") + IntToStr(MaxRecords)});
        return false;
    }
}

QString RaddoppiaApici(const QString& testo)
{
    // Not to be applied twice to the same text: D'Este becomes D''Este, and a second pass would
    // double both apostrophes again.
    QString s = testo;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return s;
}

QString PreparaSQL(const QString& SQL)
{
    // The order matters: apostrophes inside the text are doubled before double quotes become
    // apostrophes, otherwise the new delimiters would be doubled too. Nome = "D'Este" becomes Nome
    // = 'D''Este'. A text already delimited with apostrophes must not come through here, since its
    // delimiters would be doubled.
    QString s = SQL.contains(QLatin1Char('\'')) ? RaddoppiaApici(SQL) : SQL;
    if (s.contains(QLatin1Char('"')))
        s.replace(QLatin1Char('"'), QLatin1Char('\''));
    return s;
}

// ---------------------------------------------------------------- builders

QString TestoOperatoreSQL(TOperatoreSQL op)
{
    switch (op) {
    case opUguale: return QStringLiteral("=");
    case opDiverso: return QStringLiteral("<>");
    case opMinore: return QStringLiteral("<");
    case opMaggiore: return QStringLiteral(">");
    case opMinoreUguale: return QStringLiteral("<=");
    case opMaggioreUguale: return QStringLiteral(">=");
    }
    // Reached only by a value outside the enumeration, which is treated as equality.
    return QStringLiteral("=");
}

TIstruzioneSQL operator+(const TIstruzioneSQL& a, const TIstruzioneSQL& b)
{
    // Values are matched to the "?" marks by position, so texts and value lists must be joined in
    // the same order. "( A = ? ) " with 1 plus "( B > ? ) " with 2 gives two marks and the values
    // 1, 2.
    return TIstruzioneSQL(a.Testo + b.Testo, a.Parametri + b.Parametri);
}

TIstruzioneSQL SQLSelect(const QStringList& NomiCampi)
{
    // Each builder ends its text with a blank, so pieces can be joined directly:
    // SQLSelect({"A","B"}) + SQLFrom("T") gives "select A,B from T ".
    if (NomiCampi.isEmpty())
        return TIstruzioneSQL(QStringLiteral("select * "));
    return TIstruzioneSQL(QStringLiteral("select ") + nomiSicuri(NomiCampi) + QLatin1Char(' '));
}

TIstruzioneSQL SQLFrom(const QString& NomeTabella)
{
    return TIstruzioneSQL(QStringLiteral("from ") + nomeSicuro(NomeTabella) + QLatin1Char(' '));
}

TIstruzioneSQL SQLWhere(const TIstruzioneSQL& Condizione)
{
    return TIstruzioneSQL(QStringLiteral("where ") + Condizione.Testo + QLatin1Char(' '), Condizione.Parametri);
}

TIstruzioneSQL SQLOrderBy(const QStringList& NomiCampi, bool Ascendente)
{
    // No columns means no clause: the empty text can be added to a statement without changing it.
    if (NomiCampi.isEmpty())
        return TIstruzioneSQL(QString());
    return TIstruzioneSQL(QStringLiteral("order by ") + nomiSicuri(NomiCampi)
                          + (Ascendente ? QStringLiteral(" asc ") : QStringLiteral(" desc ")));
}

TIstruzioneSQL SQLAnd(const TIstruzioneSQL& Condizione)
{
    // With an empty condition only the connective is returned, for the caller to append what
    // follows. Otherwise the condition is bracketed, so an "or" inside it cannot regroup with what
    // stands before: "( Cod = ? ) " gives "and ( ( Cod = ? ) ) ".
    if (Condizione.Testo.isEmpty())
        return TIstruzioneSQL(QStringLiteral("and "));
    return TIstruzioneSQL(QStringLiteral("and ( ") + Condizione.Testo + QStringLiteral(") "), Condizione.Parametri);
}

TIstruzioneSQL SQLOr(const TIstruzioneSQL& Condizione)
{
    if (Condizione.Testo.isEmpty())
        return TIstruzioneSQL(QStringLiteral("or "));
    return TIstruzioneSQL(QStringLiteral("or ( ") + Condizione.Testo + QStringLiteral(") "), Condizione.Parametri);
}

namespace {

TIstruzioneSQL condizione(const QString& nome, const QString& op, const QVariant& valore)
{
    // The value travels only as a parameter and never enters the text, so it needs no quoting:
    // Cod, ">=" and 5 give "( Cod >= ? ) " with the value 5.
    return TIstruzioneSQL(QStringLiteral("( ") + nomeSicuro(nome) + QLatin1Char(' ') + op + QStringLiteral(" ? ) "), {valore});
}

} // namespace

TIstruzioneSQL SQLCondizioneNumero(const QString& NomeCampo, TOperatoreSQL Operatore, qint32 Valore)
{
    return condizione(NomeCampo, TestoOperatoreSQL(Operatore), Valore);
}

TIstruzioneSQL SQLCondizioneTesto(const QString& NomeCampo, TOperatoreSQL Operatore, const QString& Valore)
{
    // A null string is replaced by an empty one so that it is not taken for SQL NULL, with which
    // no comparison is true.
    return condizione(NomeCampo, TestoOperatoreSQL(Operatore), Valore.isNull() ? QStringLiteral("") : Valore);
}

TIstruzioneSQL SQLCondizioneData(const QString& NomeCampo, TOperatoreSQL Operatore, const QString& Data)
{
    QDate d;
    // A date that cannot be read raises instead of returning a condition, so callers that pass
    // typed text must be ready for EDatabaseError. A valid one is bound as a QDate, which keeps
    // the statement free of any date format.
    if (!TryStrToDate(Data, d))
        throw EDatabaseError(QStringLiteral("Data non valida per il campo %1: \"%2\"").arg(NomeCampo, Data), TTipoErroreDB::Uso);
    return condizione(NomeCampo, TestoOperatoreSQL(Operatore), d);
}

TIstruzioneSQL SQLCondizioneLike(const QString& NomeCampo, TTipoLike Tipo, const QString& Valore)
{
    // The wildcards are put into the bound value, not into the text. For "ab" the patterns are
    // "ab%", "%ab%", "ab" and "%ab", in the order of the cases.
    QString pattern;
    switch (Tipo) {
    case lkIniziaCon: pattern = Valore + QLatin1Char('%'); break;
    case lkContiene: pattern = QLatin1Char('%') + Valore + QLatin1Char('%'); break;
    case lkUguale: pattern = Valore; break;
    case lkFinisceCon: pattern = QLatin1Char('%') + Valore; break;
    }
    return TIstruzioneSQL(QStringLiteral("( ") + nomeSicuro(NomeCampo) + QStringLiteral(" LIKE  ? ) "), {pattern});
}

TIstruzioneSQL SQLCondizioneTestoIn(const QString& NomeCampo, const QStringList& Valori)
{
    // Standard SQL has no empty "in" list, so an empty list raises; callers with possibly no
    // values must decide beforehand what that means.
    if (Valori.isEmpty())
        throw EDatabaseError(QStringLiteral("Nessun valore per la condizione sul campo ") + NomeCampo,
                             TTipoErroreDB::Uso);
    QStringList segni;
    QVariantList valori;
    segni.reserve(Valori.size());
    valori.reserve(Valori.size());
    // One mark per value, in step with the value list: three values give "( Cod in (?,?,?) ) ".
    // Duplicates are kept.
    for (const QString& v : Valori) {
        segni << QStringLiteral("?");
        valori << (v.isNull() ? QStringLiteral("") : v);
    }
    return TIstruzioneSQL(QStringLiteral("( ") + nomeSicuro(NomeCampo) + QStringLiteral(" in (") +
                              segni.join(QLatin1Char(',')) + QStringLiteral(") ) "),
                          valori);
}

// ---------------------------------------------------------------- transactions

bool InizioTransazione()
{
    try {
        if (!UniDB)
            throw EDatabaseError(QStringLiteral("Database non connesso"), TTipoErroreDB::Connessione);
        auto& l = UniDB->LivelliTransazione();
        // Only the outermost bracket opens an engine transaction, and it first clears whatever the
        // previous one left in the levels.
        if (l.Profondita == 0) {
            l = TUniDB::TLivelliTransazione();
            UniDB->SetStatoTransazione(stNessunaTransazione);
            UniDB->IniziaTransazione();
            UniDB->SetStatoTransazione(stInizioTransazione);
        }
        // Counted only after the engine's transaction has begun: if IniziaTransazione raises, the
        // depth stays 0 and no bracket is open.
        ++l.Profondita;
        l.Consolidato.push_back(false);
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("InizioTransazione"));
        return false;
    }
}

namespace {

bool consolida(bool segnala)
{
    if (!UniDB)
        return false;
    auto& l = UniDB->LivelliTransazione();
    // Refuses without a log entry when no bracket is open, when the engine has no transaction, or
    // when this level was already consolidated.
    if (l.Profondita == 0 || !UniDB->InTransazione() || l.Consolidato.back())
        return false;
    // an inner bracket only says it succeeded: the outermost one commits
    if (l.Profondita > 1) {
        l.Consolidato.back() = true;
        return true;
    }
    if (l.DaAnnullare)
        return false; // an inner bracket failed: nothing is committed, FineTransazione rolls back
    // The table-lock layer can veto the commit. The level then stays unconsolidated, so
    // FineTransazione rolls the work back.
    if (!LockTabelleHook().ConsolidaConsentita())
        return false;
    try {
        UniDB->ConfermaTransazione();
        // Marked only after the commit has succeeded; if it raises, the level stays false and
        // FineTransazione still rolls back a transaction left open. The bracket itself stays open
        // until FineTransazione.
        l.Consolidato.back() = true;
        UniDB->SetStatoTransazione(stTransazioneCompletata);
        return true;
    } catch (...) {
        if (!segnala)
            throw;
        LogEccezione(QStringLiteral("ConsolidaTransazione"));
        return false;
    }
}

} // namespace

bool ConsolidaTransazione()
{
    return consolida(true);
}

bool ConsolidaTransazioneORilancia()
{
    // Only an exception raised by the commit reaches the caller. The refusals checked before it
    // still come back as false, so the result must be tested here too.
    return consolida(false);
}

bool FineTransazione()
{
    if (!UniDB)
        return false;
    auto& l = UniDB->LivelliTransazione();
    // Closing with no bracket open is harmless and answers true, for instance after
    // InizioTransazione has failed.
    if (l.Profondita == 0) {
        UniDB->SetStatoTransazione(stNessunaTransazione);
        return true;
    }
    const bool consolidato = l.Consolidato.back();
    l.Consolidato.pop_back();
    --l.Profondita;
    // One unconsolidated level condemns the whole transaction. With two levels, if the inner one
    // closes without ConsolidaTransazione, the outer one's commit is refused and its own
    // FineTransazione rolls everything back, the outer work included.
    if (!consolidato)
        l.DaAnnullare = true;
    if (l.Profondita > 0)
        return true;
    bool ok = true;
    try {
        // After a commit the engine has no open transaction, so nothing is undone.
        if (UniDB->InTransazione() && l.DaAnnullare)
            UniDB->AnnullaTransazione();
    } catch (...) {
        LogEccezione(QStringLiteral("FineTransazione"));
        ok = false;
    }
    // Reset even when the rollback failed, so that the next InizioTransazione starts again from
    // depth 0. The failure is told only by the result.
    l = TUniDB::TLivelliTransazione();
    UniDB->SetStatoTransazione(stNessunaTransazione);
    return ok;
}

// ---------------------------------------------------------------- other routines

bool IsDBAssegnato()
{
    return UniDB != nullptr;
}

bool ConfrontaListaCampi(const TListaCampiDef& ListaCampi1, const TListaCampiDef& ListaCampi2)
{
    if (ListaCampi1.size() != ListaCampi2.size())
        return false;
    // Columns are compared by position: the same columns in another order are different lists.
    // Names ignore case, while type and size must be equal.
    for (int i = 0; i < ListaCampi1.size(); ++i) {
        const TCampoDef& a = ListaCampi1[i];
        const TCampoDef& b = ListaCampi2[i];
        if (a.Nome.compare(b.Nome, Qt::CaseInsensitive) != 0 || a.Tipo != b.Tipo || a.Size != b.Size)
            return false;
    }
    return true;
}

bool CompattaDatabase(TEsitoCompattazione* Esito)
{
    return UniDB && UniDB->CompattaDatabase(Esito);
}

void MostraPercentualeSplash(const QString& testo, int posizione, int totale)
{
    QString t = testo;
    // A total of 0 or less shows the text alone, which keeps a zero total out of the percentage.
    if (totale > 0)
        t += QLatin1Char(' ') + IntToStr(CalcolaPercentuale(totale, posizione)) + QLatin1Char('%');
    SetDescrSplashForm(t);
}

void InstallaServiziDatabase()
{
    // fills in the steps nobody installed yet
    TFrameHooks& h = FrameHooks();
    // Each hook is filled only while empty, so one installed earlier keeps its place and calling
    // this again changes nothing.
    if (!h.VerificaConnessioneSQLServer)
        h.VerificaConnessioneSQLServer = [](const TDBParams& p) { return VerificaConnessioneSQLServer(p); };
    if (!h.CreaConnessioneSQLServer)
        h.CreaConnessioneSQLServer = []() {
            // An existing UniDB is reused; creating a second would lose the pointer to the first,
            // together with its connection and registered data sets.
            if (!UniDB)
                UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
            return UniDB != nullptr;
        };
    if (!h.VerificaVersioneSQLServer)
        h.VerificaVersioneSQLServer = []() { return VerificaVersioneSQLServer(); };
    if (!h.EsisteDatabase)
        h.EsisteDatabase = [](const QString& d) {
            // a database a killed restore left under another name is not missing
            if (UniDB)
                UniDB->RecuperaOperazioniInterrotte(d);
            return EsisteDatabase(d);
        };
    if (!h.CreaDatabase)
        h.CreaDatabase = [](const QString& d) { return CreaDatabase(d); };
    if (!h.ConnettiDatabase)
        h.ConnettiDatabase = [](const QString& d) { return ConnettiDatabase(d); };
    if (!h.AttivaDBMonitor)
        h.AttivaDBMonitor = []() {
            // The trace is switched on only if the monitor could be set up.
            if (InitDBMonitor())
                AbilitaDBMonitor(true);
        };
    if (!h.IsDBAssegnato)
        h.IsDBAssegnato = []() { return IsDBAssegnato(); };
    // The global pointer itself is passed by reference, so the closing routine can change it for
    // the whole program.
    if (!h.ChiudiConnessioneSQLServer)
        h.ChiudiConnessioneSQLServer = []() { ChiudiConnessioneSQLServer(UniDB); };
    if (!h.FreeDBMonitor)
        h.FreeDBMonitor = []() { FreeDBMonitor(); };
}

// ---------------------------------------------------------------- forwarders

bool EsisteDatabase(const QString& NomeDatabase)
{
    return UniDB && UniDB->EsisteDatabase(NomeDatabase);
}

bool CreaDatabase(const QString& NomeDatabase)
{
    return UniDB && UniDB->CreaDatabase(NomeDatabase);
}

bool ConnettiDatabase(const QString& NomeDatabase)
{
    return UniDB && UniDB->ConnettiDatabase(NomeDatabase);
}

bool EliminaDatabase(const QString& NomeDatabase)
{
    return UniDB && UniDB->EliminaDatabase(NomeDatabase);
}

bool DisconnettiDatabase()
{
    return UniDB && UniDB->DisconnettiDatabase();
}

QString GetNomeDatabase()
{
    return UniDB ? UniDB->Database() : QString();
}

QString GetNomeServer()
{
    return UniDB ? UniDB->Server() : QString();
}

QString GetAuthentication()
{
    return UniDB ? UniDB->Authentication() : QString();
}

QString GetUtente()
{
    return UniDB ? UniDB->Utente() : QString();
}

QString GetPassword()
{
    return UniDB ? UniDB->Password() : QString();
}

QDateTime GetDataOraServer()
{
    return UniDB ? UniDB->GetDataOraServer() : QDateTime();
}

QString GetNomeIstanza()
{
    return UniDB ? UniDB->GetNomeIstanza() : QString();
}

std::optional<QStringList> GetListaDatabase()
{
    // nullopt means the list could not be had, which callers must keep apart from a list with no
    // entries.
    return UniDB ? UniDB->GetListaDatabase() : std::nullopt;
}

std::optional<QStringList> GetListaTabelle(const QString& NomeDatabase, bool Sorted)
{
    return connesso() ? UniDB->GetListaTabelle(NomeDatabase, Sorted) : std::nullopt;
}

QHash<QString, TDateTabella> GetDateTabelle()
{
    return connesso() ? UniDB->GetDateTabelle() : QHash<QString, TDateTabella>();
}

bool EsisteTabella(const QString& NomeTabella, bool ShowError)
{
    return UniDB && UniDB->EsisteTabella(NomeTabella, ShowError);
}

void PreparaRicercaPerChiavi(const QString& NomeTabella)
{
    // A database error here is dropped on purpose and the caller gets no sign of it: the
    // preparation is optional and must not stop the search that follows. Exceptions of other types
    // still pass through.
    try {
        if (UniDB && UniDB->Connessione())
            UniDB->Connessione()->Dialetto().PreparaRicercaPerChiavi(*UniDB->Connessione(), NomeTabella);
    } catch (const EDatabaseError&) {
    }
}

QString GetNomeTabellaFromDataSet(const TDataSet* DataSet)
{
    // This and the next two forward to static members, so they work before any connection exists.
    return TUniDB::GetNomeTabellaFromDataSet(DataSet);
}

TTipoCampo ParadoxToTipoCampo(const QString& TipoCampo)
{
    return TUniDB::ParadoxToTipoCampo(TipoCampo);
}

TListaCampiDef CreaListaCampi(const QVector<TCampoDef>& CampiDef)
{
    return TUniDB::CreaListaCampi(CampiDef);
}

TListaCampiDef GetListaCampiTabella(const IniFile* FileRes)
{
    // Without UniDB the list is empty, so an empty result does not prove that the definition has
    // no columns.
    return UniDB ? UniDB->GetListaCampiTabella(FileRes) : TListaCampiDef();
}

TListaCampiDef GetListaCampiTabella(const QString& NomeTabella)
{
    return UniDB ? UniDB->GetListaCampiTabella(NomeTabella) : TListaCampiDef();
}
