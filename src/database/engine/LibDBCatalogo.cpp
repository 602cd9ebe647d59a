// Databases, tables and the server: the catalogue questions of the database object.

#include "database/engine/LibDB.h"

#include "database/engine/DBError.h"
#include "database/engine/Dialect.h"
#include "database/locks/LockTabelleHook.h"
#include "database/engine/NomeSQL.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"

namespace {

// Gives back the name itself when it is reserved and empty text when it is not, so the caller
// tests for isEmpty. The list is compared ignoring case, and a "$" anywhere in the name makes it
// reserved too: "MASTER" comes back as "MASTER", "Archivio" as empty text.
QString nomeRiservato(const QString& nome)
{
    static const QStringList riservati{QStringLiteral("master"), QStringLiteral("tempdb"), QStringLiteral("model"),
                                       QStringLiteral("msdb"), QStringLiteral("postgres")};
    return riservati.contains(nome, Qt::CaseInsensitive) || nome.contains(QLatin1Char('$')) ? nome : QString();
}

} // namespace

bool TUniDB::FilterSQL(TDataSet* DataSet, const QString& Filter)
{
    if (!DataSet)
        return false;
    try {
        // Three outcomes: a data set of the database takes the filter; an in-memory table raises,
        // and the handler below logs it and gives false; other kinds are left as they are and
        // still give true.
        if (auto* ds = dynamic_cast<TCustomUniDataSet*>(DataSet)) {
            ds->FilterSQL = Filter;
            return true;
        }
        if (dynamic_cast<TVirtualTable*>(DataSet))
            throw EDatabaseError(QStringLiteral("Funzione non disponibile in \"Tabella virtuale\""), TTipoErroreDB::Uso);
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("FilterSQL"), QStringLiteral("Filter: ") + Filter);
        return false;
    }
}

bool TUniDB::SvuotaDatabase(const QString& NomeDatabase)
{
    if (!m_connesso)
        return false;
    // Only the database of the open session can be emptied: another name is refused, not connected
    // to.
    if (NormalizzaNomeDatabase(NomeDatabase) != Database())
        return false;
    // Kept outside the try block so that the log can name the table at which the work stopped.
    QString tabella;
    try {
        const std::optional<QStringList> tabelle = GetListaTabelle(QString(), false);
        if (!tabelle)
            return false;
        for (const QString& t : *tabelle) {
            tabella = t;
            // Each drop runs by itself and no transaction is opened here, so tables dropped before
            // a failure are not restored by this method. The list comes from GetListaTabelle, so
            // the bookkeeping tables it hides are not dropped.
            if (!EseguiSQL(QStringLiteral("drop table ") + TDialect::QuotaNome(t), {t},
                           QStringLiteral("Elimina tabella: ") + t, QStringLiteral("SvuotaDatabase"), true))
                return false;
        }
        // every table dropped: the database is empty, and the caller hears so
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("SvuotaDatabase"),
                              {QStringLiteral("Database: ") + NomeDatabase, QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

bool TUniDB::CheckDatabaseCollate(const QString& NomeDatabase, const QString& Collate)
{
    Q_UNUSED(Collate); // the one collation the system asks for: text compared ignoring case
    try {
        if (!m_connesso)
            return false;
        const QString nome = NormalizzaNomeDatabase(NomeDatabase);
        // The open session answers for its own database; another one needs a session of its own,
        // opened after EsisteDatabase has confirmed the name and used for this one question.
        if (nome == Database())
            return m_connessione->Dialetto().TestoSenzaMaiuscole(*m_connessione);
        if (!EsisteDatabase(nome))
            return false;
        TUniConnection c(m_parametri, nome);
        c.Apri();
        return c.Dialetto().TestoSenzaMaiuscole(c);
    } catch (...) {
        LogEccezione(QStringLiteral("CheckDatabaseCollate"), QStringLiteral("Database: ") + NomeDatabase);
        return false;
    }
}

bool TUniDB::ChangeDatabaseCollate(const QString& NomeDatabase, const QString& Collate)
{
    Q_UNUSED(Collate);
    try {
        if (!m_connesso)
            return false;
        const QString nome = NormalizzaNomeDatabase(NomeDatabase);
        if (nome == Database()) {
            m_connessione->Dialetto().PreparaTestoSenzaMaiuscole(*m_connessione);
            return true;
        }
        // No EsisteDatabase check here, unlike in CheckDatabaseCollate: an opening that raises
        // ends in the handler and gives false.
        TUniConnection c(m_parametri, nome);
        c.Apri(); // a session of a database makes its text case-insensitive as it opens
        c.Dialetto().PreparaTestoSenzaMaiuscole(c);
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("ChangeDatabaseCollate"), QStringLiteral("Database: ") + NomeDatabase);
        return false;
    }
}

bool TUniDB::ModificaLinguaDatabase()
{
    // messages of our engines are not shown to the operator: there is no language to set
    return m_connesso;
}

std::optional<QStringList> TUniDB::GetListaDatabase()
{
    // No value means that the question could not be answered, for want of a connection or after an
    // error; an empty list is an answer, namely no database besides the reserved ones.
    if (!m_connesso)
        return std::nullopt;
    try {
        QStringList out;
        for (const QString& n : m_connessione->Dialetto().ListaDatabase(*m_connessione))
            if (nomeRiservato(n).isEmpty())
                out << n;
        out.sort(Qt::CaseInsensitive);
        return out;
    } catch (...) {
        LogEccezione(QStringLiteral("GetListaDatabase"));
        return std::nullopt;
    }
}

QHash<QString, TDateTabella> TUniDB::GetDateTabelle()
{
    // An empty result does not prove that there are no tables: no connection and a failed read
    // give it as well.
    if (!m_connesso)
        return {};
    try {
        return m_connessione->DateTabelle();
    } catch (...) {
        LogEccezione(QStringLiteral("GetDateTabelle"));
        return {};
    }
}

QDateTime TUniDB::DataCreazioneDatabase(const QString& NomeDatabase)
{
    if (!m_connesso)
        return {};
    try {
        return m_connessione->Dialetto().DataCreazioneDatabase(*m_connessione, NomeDatabase);
    } catch (...) {
        // A failure is not logged: the caller sees only an invalid date, the same as without a
        // connection.
        return {};
    }
}

std::optional<QStringList> TUniDB::GetListaTabelle(const QString& NomeDatabase, bool Sorted)
{
    if (!m_connesso)
        return std::nullopt;
    try {
        QStringList tabelle;
        const QString nome = NormalizzaNomeDatabase(NomeDatabase);
        // An empty name means the current database. Another database is read through a second
        // connection with the same parameters, and the open session is left where it is.
        if (nome.isEmpty() || nome == Database()) {
            tabelle = m_connessione->Dialetto().ListaTabelle(*m_connessione);
        } else {
            TUniConnection c(m_parametri, nome);
            c.Apri();
            tabelle = c.Dialetto().ListaTabelle(c);
        }
        // The system's own tables are taken out by exact name, upper and lower case distinguished,
        // so that callers working through the whole list, as SvuotaDatabase does, do not touch
        // them.
        tabelle.removeAll(QStringLiteral("sysdiagrams"));
        tabelle.removeAll(QStringLiteral("dz_tabelle_globali")); // who owns the "##" tables
        tabelle.removeAll(QStringLiteral("dz_impronte_file"));   // the files the start loaded last
        tabelle.removeAll(QStringLiteral("dz_date_tabelle"));    // when each table was made and changed
        tabelle.removeAll(QString::fromLatin1(TABELLA_MODIFICHE)); // which declarants were written lately
        tabelle.removeAll(QString::fromLatin1(TABELLA_SOGLIE_MODIFICHE));
        tabelle.removeAll(QString::fromLatin1(TABELLA_GENERAZIONE_MODIFICHE));
        if (Sorted)
            tabelle.sort(Qt::CaseInsensitive);
        return tabelle;
    } catch (...) {
        LogEccezione(QStringLiteral("GetListaTabelle"), QStringLiteral("Database: ") + NomeDatabase);
        return std::nullopt;
    }
}

bool TUniDB::RinominaTabella(const QString& NomeTabellaOld, const QString& NomeTabellaNew)
{
    if (!m_connesso)
        return false;
    const QStringList nomi{NomeTabellaNew, NomeTabellaOld};
    // Old and new name are both locked for the length of the rename. The lock is ended on each way
    // out, after a refused start too, and the statement itself passes no table list because the
    // names are held already.
    if (!LockTabelleHook().StartLockTabelle(nomi, QStringLiteral("Rinomina tabella: ") + NomeTabellaOld + QStringLiteral(" -> ")
                                                      + NomeTabellaNew,
                                            false)) {
        LockTabelleHook().EndLockTabelle({NomeTabellaOld, NomeTabellaNew});
        return false;
    }
    const bool ok = EseguiSQL(QStringLiteral("alter table ") + NomeTabellaOld + QStringLiteral(" rename to ") + NomeTabellaNew,
                              QStringLiteral("RinominaTabella"), true);
    LockTabelleHook().EndLockTabelle({NomeTabellaOld, NomeTabellaNew});
    return ok;
}

int TUniDB::GetNumeroCampi(TDataSet* DataSet)
{
    if (!m_connesso || !DataSet)
        return 0;
    try {
        return int(DataSet->DefinizioniCampi().size());
    } catch (...) {
        LogEccezione(QStringLiteral("GetNumeroCampi"), QStringLiteral("Nome tabella: ") + GetNomeTabellaFromDataSet(DataSet));
        return 0;
    }
}

int TUniDB::GetNumeroCampi(const QString& NomeTabella)
{
    if (!m_connesso || NomeTabella.trimmed().isEmpty())
        return 0;
    QString nome;
    try {
        nome = NomeTabellaSQL(NomeTabella);
    } catch (const EDatabaseError&) {
        LogEccezione(QStringLiteral("GetNumeroCampi"));
        return 0;
    }
    // One row at most is needed: the columns are counted, not the rows. A result of 0 also stands
    // for no connection, an invalid name and a failed select.
    TUniQuery* q = EseguiQuery(QStringLiteral("select top 1 * from ") + nome, false, QString(), false);
    if (!q)
        return 0;
    const int n = GetNumeroCampi(static_cast<TDataSet*>(q));
    ChiudiDataSet(q);
    return n;
}

QDateTime TUniDB::GetDataOraServer()
{
    // An invalid date means no answer; callers that compute with the server's time must test it.
    if (!m_connesso)
        return QDateTime();
    try {
        return m_connessione->Dialetto().DataOraServer(*m_connessione);
    } catch (...) {
        LogEccezione(QStringLiteral("GetDataOraServer"));
        return QDateTime();
    }
}

QString TUniDB::GetNomeIstanza()
{
    if (!m_connesso)
        return QString();
    try {
        return m_connessione->Dialetto().NomeIstanza(*m_connessione);
    } catch (...) {
        LogEccezione(QStringLiteral("GetNomeIstanza"));
        return QString();
    }
}

std::optional<QStringList> TUniDB::GetServerProperty()
{
    if (!m_connesso)
        return std::nullopt;
    try {
        QStringList out;
        // Each property gives two entries, the name and then name=value: a property A with value 1
        // adds "A" and "A=1", so three properties make a list of six entries.
        for (const auto& [nome, valore] : m_connessione->Dialetto().ProprietaServer(*m_connessione))
            out << nome << nome + QLatin1Char('=') + valore;
        return out;
    } catch (...) {
        LogEccezione(QStringLiteral("GetServerProperty"));
        return std::nullopt;
    }
}

QString TUniDB::GetSQLVersion()
{
    if (!m_connesso)
        return QString();
    try {
        return m_connessione->Dialetto().VersioneCompleta(*m_connessione);
    } catch (...) {
        return QString(); // asked quietly, as the server-information window does
    }
}

bool TUniDB::CompattaDatabase(TEsitoCompattazione* Esito)
{
    if (!m_connesso)
        return false;
    if (InTransazione()) {
        // the engines compact only outside a transaction
        ViewMessaggio({QStringLiteral("Impossibile compattare il database durante una transazione"),
                       QStringLiteral("Nome database: ") + Database()},
                      QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    // Filled locally and handed over only at the end: when false is returned the caller's
    // structure is unchanged.
    TEsitoCompattazione esito;
    QString istruzione;
    try {
        const TPianoCompattazione piano = m_connessione->Dialetto().PianoCompattazione(*m_connessione);
        for (const auto& [tabella, sql] : piano.Istruzioni) {
            // The text is noted before it runs so that the log shows the statement that failed.
            // Compattate counts statements that ended without raising, those without a table name
            // included.
            istruzione = sql;
            TUniSQL cmd(m_connessione);
            cmd.SQL = sql;
            try {
                ReExecuteDataSetOnError(&cmd);
                ++esito.Compattate;
            } catch (const EDatabaseError& e) {
                // another workstation keeps the table and the operator gave up waiting:
                // the others are compacted all the same
                if (e.kind() != TTipoErroreDB::LockTimeout || tabella.isEmpty())
                    throw;
                // Only a lock timeout on a named table gets here; other errors, and a timeout of a
                // statement without a table, go to the outer handler and end the work with false.
                esito.NonCompattate << tabella + QStringLiteral(": in uso da un'altra postazione");
            }
        }
        // Tables the plan left out beforehand follow the ones found in use, each with its reason.
        // True can therefore come with tables not compacted: the caller reads NonCompattate to
        // know.
        for (const TTabellaNonCompattata& t : piano.Escluse)
            esito.NonCompattate << t.Tabella + QStringLiteral(": ") + t.Motivo;
        esito.TabelleSistemaEscluse = piano.TabelleSistemaEscluse;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CompattaDatabase"),
                              {QStringLiteral("Nome database: ") + Database(), QStringLiteral("SQL: ") + istruzione});
        return false;
    }
    if (Esito)
        *Esito = esito;
    return true;
}
