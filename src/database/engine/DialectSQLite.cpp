// SQLite: one file per database, text compared with COLLATE NOCASE, rowid as row id.

#include "database/engine/Dialect.h"
#include "database/locks/LibLockBackend.h"
#include "database/engine/PresenzeSQLite.h"
#include "database/engine/SqlTesto.h"
#include "database/engine/UniConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStorageInfo>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int KB_CACHE = 32768;
constexpr int PAGINE_CHECKPOINT = 10000;

// The change log's generation the clock gives: milliseconds, to the second.
QString adesso()
{
    return QStringLiteral("cast(strftime('%s', 'now') as integer) * 1000");
}

class TDialectSQLite : public TDialect {
    // the session's page cache before a long write enlarged it (one dialect a session)
    mutable QVariant m_cacheNormale;

public:
    TMotoreDB Motore() const override { return TMotoreDB::SQLite; }
    QString NomeMotore() const override { return QStringLiteral("SQLite"); }
    QString NomeDriver() const override { return QStringLiteral("QSQLITE"); }
    QString EspressioneRowId() const override { return QStringLiteral("rowid"); }
    QString SegnapostoRowId() const override { return QStringLiteral("?"); }

    QString CondizioneValoreLetto(const QString& colonna, TFieldType tipo, const QVariant& valore,
                                  QVariantList& parametri) const override
    {
        parametri << valore;
        // a change of case is a change: text is compared byte by byte
        return colonna + (IsTipoTesto(tipo) ? QStringLiteral(" is ? collate binary") : QStringLiteral(" is ?"));
    }

    QString TipoTesto(int lunghezza, const QString& colonna) const override
    {
        QString t = QStringLiteral("varchar(%1) collate nocase").arg(lunghezza);
        // SQLite keeps any length; the check refuses what the declared length cannot hold
        if (!colonna.isEmpty())
            t += QStringLiteral(" check (length(%1) <= %2)").arg(colonna).arg(lunghezza);
        return t;
    }
    QString TipoMemo() const override { return QStringLiteral("text collate nocase"); }
    QString TipoDataOra() const override { return QStringLiteral("datetime"); }
    QString TipoBooleano() const override { return QStringLiteral("boolean"); }
    QString TipoBinario() const override { return QStringLiteral("blob"); }
    QString FunzioneDataOra() const override { return QStringLiteral("datetime('now', 'localtime')"); }
    // The write lock is taken at the start: a transaction never meets a busy
    // database half-way, where retrying could not help.
    QString SQLInizioTransazione() const override { return QStringLiteral("begin immediate"); }
    // deferred: a snapshot from the first read (WAL), other connections writing on
    QString SQLInizioLetturaCoerente() const override { return QStringLiteral("begin"); }
    // One row a key with the generation it was last written in: a reading starts a new
    // generation before its mark (the generation it sees), so that what it does not see is
    // noted in that generation or a later one, as writers commit one at a time; a key
    // written again within a generation costs a look-up and no write, and the log holds a
    // row a key whatever is written. The note is an upsert, whose own conflict clause
    // stands whatever "or ignore" or "or replace" the writing statement passes on to its
    // triggers. The generation moves with the clock too, so that a log made again never
    // starts below the marks readings hold.
    QStringList SQLCreaRegistroModifiche() const override
    {
        return {QStringLiteral("create table if not exists dz_modifiche (key1 text primary key collate nocase, "
                               "gen integer not null) without rowid"),
                QStringLiteral("create index if not exists dz_modifiche_gen on dz_modifiche (gen)"),
                QStringLiteral("create table if not exists dz_modifiche_generazione (n integer primary key check "
                               "(n = 1), g integer not null)"),
                QStringLiteral("insert into dz_modifiche_generazione (n, g) select 1, %1 where not exists (select 1 "
                               "from dz_modifiche_generazione)")
                    .arg(adesso())};
    }
    // The log of earlier versions (a number a row, renewed by a delete and an insert) goes
    // with the triggers that write it: their tables are watched again as they are now.
    QStringList AggiornaRegistroModifiche(TUniConnection& c) const override
    {
        QStringList tabelle;
        if (c.Valore(QStringLiteral("select count(*) from pragma_table_info('dz_modifiche') where name = 'seq'")).toInt()
            == 0)
            return tabelle;
        for (const QVector<QVariant>& r :
             c.Interroga(QStringLiteral("select name, tbl_name from sqlite_master where type = 'trigger' and name like "
                                        "'dz\\_modifiche\\_%' escape '\\'"))
                 .Righe) {
            c.Esegui(QStringLiteral("drop trigger if exists ") + QuotaNome(r.value(0).toString()));
            if (!tabelle.contains(r.value(1).toString()))
                tabelle << r.value(1).toString();
        }
        c.Esegui(QStringLiteral("drop table dz_modifiche"));
        return tabelle;
    }
    QString SQLTabelleNotate() const override
    {
        return QStringLiteral("select lower(tbl_name) from sqlite_master where type = 'trigger' and name like "
                              "'dz\\_modifiche\\_%' escape '\\' group by lower(tbl_name) having count(*) = 3");
    }
    QStringList SQLNotaModifiche(const QString& tabella) const override
    {
        const QString t = QuotaNome(tabella);
        const auto nota = [](const char* riga, const char* condizione = "") {
            return QStringLiteral("insert into dz_modifiche (key1, gen) select %1.key1, (select coalesce(max(g), 0) "
                                  "from dz_modifiche_generazione) where %1.key1 is not null%2 on conflict (key1) do "
                                  "update set gen = excluded.gen where gen < excluded.gen;")
                .arg(QLatin1String(riga), QLatin1String(condizione));
        };
        const auto trigger = [&](const char* tipo, const char* evento, const QString& corpo) {
            const QString nome = QuotaNome(QStringLiteral("dz_modifiche_%1_").arg(QLatin1String(tipo)) + tabella);
            return QStringList{QStringLiteral("drop trigger if exists ") + nome,
                               QStringLiteral("create trigger %1 after %2 on %3 begin %4 end")
                                   .arg(nome, QLatin1String(evento), t, corpo)};
        };
        return trigger("i", "insert", nota("new"))
               + trigger("u", "update", nota("new") + QLatin1Char(' ') + nota("old", " and old.key1 is not new.key1"))
               + trigger("d", "delete", nota("old"));
    }
    // one row a key: bounded by the keys ever written
    QStringList SQLPotaRegistroModifiche() const override { return {}; }
    QStringList ColonneRegistroModifiche() const override { return {QStringLiteral("key1"), QStringLiteral("gen")}; }
    QStringList AltreTabelleRegistroModifiche() const override
    {
        return {QString::fromLatin1(TABELLA_GENERAZIONE_MODIFICHE)};
    }
    QString SQLTabelleConChiave() const override
    {
        return QStringLiteral("select lower(m.name) from sqlite_master m join pragma_table_info(m.name) p where m.type = "
                              "'table' and lower(p.name) = 'key1'");
    }
    QStringList SQLNotaOgniChiave(const QString& tabella) const override
    {
        return {QStringLiteral("insert into dz_modifiche (key1, gen) select distinct key1, (select coalesce(max(g), 0) "
                               "from dz_modifiche_generazione) from %1 where key1 is not null on conflict (key1) do "
                               "update set gen = excluded.gen where gen < excluded.gen")
                    .arg(QuotaNome(tabella))};
    }
    // The generation, and the schema's version: a table (the log's too) dropped and made
    // again may take the very same page and catalogue row, while any change of the schema
    // moves the version (a temporary table's does not).
    QString SQLMarcaModifiche() const override
    {
        return QStringLiteral("select coalesce(max(g), 0) || ':' || (select schema_version from pragma_schema_version) "
                              "from dz_modifiche_generazione");
    }
    QVariantList ValoriMarcaModifiche(const QStringList&) const override { return {}; }
    QString SQLModificheDopo() const override
    {
        return QStringLiteral("select key1, 0 from dz_modifiche where gen >= (select cast(substr(v, 1, instr(v, ':') - "
                              "1) as integer) from (select ? as v)) union all select null, 1 where (select "
                              "cast(substr(v, instr(v, ':') + 1) as integer) from (select ? as v)) is not (select "
                              "schema_version from pragma_schema_version)");
    }
    QVariantList ValoriModificheDopo(const QString& marca, const QStringList&) const override { return {marca, marca}; }
    QString SQLRegistraLettura() const override { return QString(); }
    QString SQLLiberaLettura() const override { return QString(); }
    QString SQLAvanzaModifiche() const override
    {
        return QStringLiteral("insert into dz_modifiche_generazione (n, g) values (1, %1) on conflict (n) do update "
                              "set g = max(g + 1, excluded.g)")
            .arg(adesso());
    }
    QString SQLEsclusivaScrittura(const QString&) const override { return QString(); }

    TTipoErroreDB ClassificaErrore(const QSqlError& e) const override
    {
        const int codice = e.nativeErrorCode().toInt();
        const int primario = codice & 0xff;
        if (primario == SQLITE_BUSY || primario == SQLITE_LOCKED)
            return TTipoErroreDB::LockTimeout;
        if (codice == SQLITE_CONSTRAINT_UNIQUE || codice == SQLITE_CONSTRAINT_PRIMARYKEY
            || (primario == SQLITE_CONSTRAINT && e.databaseText().contains(QLatin1String("UNIQUE"))))
            return TTipoErroreDB::ChiaveDuplicata;
        if (primario == SQLITE_FULL)
            return TTipoErroreDB::DiscoPieno;
        // a file the system user may not write is no busy one: waiting never changes it
        if (primario == SQLITE_READONLY || primario == SQLITE_PERM || primario == SQLITE_AUTH)
            return TTipoErroreDB::Permesso;
        // the driver marks every failed step as a connection error: only the file tells
        if (primario == SQLITE_CANTOPEN || primario == SQLITE_NOTADB)
            return TTipoErroreDB::Connessione;
        return TTipoErroreDB::Generico;
    }

    QString MessaggioPermesso(const TUniConnection& c, const QString& testo, const QString&) const override
    {
        const QString file = c.FileDatabase();
        if (file.isEmpty())
            return testo;
        return MessaggioPermessoFile(file, QStringLiteral("sul database \"%1\"").arg(c.Database()),
                                     QStringLiteral("Messaggio di SQLite: ") + testo);
    }

    TFieldDefs DescriviCampi(QSqlQuery& q) const override
    {
        TFieldDefs out;
        const QSqlRecord rec = q.record();
        sqlite3_stmt* stmt = nullptr;
        const QVariant h = q.result() ? q.result()->handle() : QVariant();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        for (int i = 0; i < rec.count(); ++i) {
            const char* decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            TFieldDef d;
            if (decl)
                d = TipoDaDichiarazione(rec.fieldName(i), QString::fromUtf8(decl));
            d.Name = rec.fieldName(i);
            const char* tab = stmt ? sqlite3_column_table_name(stmt, i) : nullptr;
            if (tab && decl)
                d.TableName = QString::fromUtf8(tab);
            out.push_back(d);
        }
        return out;
    }

    TFieldDefs ColonneTabella(TUniConnection& c, const QString& tabella) const override
    {
        TFieldDefs out;
        const TRisultatoQuery r = c.Interroga(QStringLiteral("pragma table_info(%1)").arg(QuotaNome(nomeCatalogo(tabella))));
        for (const auto& riga : r.Righe) {
            TFieldDef d = TipoDaDichiarazione(riga.value(1).toString(), riga.value(2).toString());
            d.Required = riga.value(3).toInt() != 0;
            d.TableName = tabella;
            out.push_back(d);
        }
        return out;
    }

    QStringList ChiaveTabella(TUniConnection& c, const QString& tabella) const override
    {
        const QString n = nomeCatalogo(tabella);
        QStringList out;
        const TRisultatoQuery pk = c.Interroga(
            QStringLiteral("select name from pragma_table_info(?) where pk > 0 order by pk"), {n});
        for (const auto& riga : pk.Righe)
            out << riga.value(0).toString();
        if (!out.isEmpty())
            return out;
        const TRisultatoQuery indici = c.Interroga(
            QStringLiteral("select name from pragma_index_list(?) where \"unique\" and not partial"), {n});
        for (const auto& indice : indici.Righe) {
            const TRisultatoQuery col = c.Interroga(
                QStringLiteral("select cid, name from pragma_index_info(?) order by seqno"), {indice.value(0).toString()});
            QStringList colonne;
            bool intere = !col.Righe.empty();
            for (const auto& riga : col.Righe) {
                intere = intere && riga.value(0).toInt() >= 0;
                colonne << riga.value(1).toString();
            }
            if (intere && (out.isEmpty() || colonne.size() < out.size()))
                out = colonne;
        }
        return out;
    }

    QHash<QString, QString> ImprontaTabelle(TUniConnection& c) const override
    {
        // each table's own statement, as the engine keeps it after every change; the
        // "##" tables come and go with the locks and say nothing of the layout
        const TRisultatoQuery r = c.Interroga(
            QStringLiteral("select name, sql from sqlite_master where type = 'table' and name not like '#%'"));
        QHash<QString, QString> out;
        for (const auto& riga : r.Righe)
            out.insert(riga.value(0).toString().toLower(),
                       QString::fromLatin1(
                           QCryptographicHash::hash(riga.value(1).toString().toUtf8(), QCryptographicHash::Md5).toHex()));
        return out;
    }

    bool EsisteTabella(TUniConnection& c, const QString& tabella) const override
    {
        const QString n = nomeCatalogo(tabella);
        const QVariant v = c.Valore(QStringLiteral(
            "select count(*) from (select name from sqlite_master where type in ('table', 'view') and name = ? collate nocase "
            "union all select name from sqlite_temp_master where type = 'table' and name = ? collate nocase)"),
            {n, n});
        return v.toInt() > 0;
    }

    QStringList ListaTabelle(TUniConnection& c) const override
    {
        QStringList out;
        const TRisultatoQuery r = c.Interroga(QStringLiteral(
            "select name from sqlite_master where type in ('table', 'view') and name not like 'sqlite\\_%' escape '\\'"));
        for (const auto& riga : r.Righe)
            out << riga.value(0).toString();
        return out;
    }

    void PreparaSessione(TUniConnection& c) const override
    {
        if (!c.Database().isEmpty()) {
            // several connections (and programs) share a file: readers never wait for writers
            walSeLibero(c);
            c.Esegui(QStringLiteral("pragma synchronous = normal"));
            // the page cache SQLite ships with, unless a long write is on (ImpostaCacheAmpia)
            m_cacheNormale = QVariant();
            if (c.CacheAmpiaAttiva())
                ImpostaCacheAmpia(c, true);
            // The log goes back into the file every 40 MB instead of every 4: a page
            // changed by many transactions in between is copied and synced once.
            c.Esegui(QStringLiteral("pragma wal_autocheckpoint = %1").arg(PAGINE_CHECKPOINT));
        }
        ImpostaLockTimeout(c, c.LockTimeoutMs());
    }

    // A long write (an import of 100,000 declarants) changes pages of every index all
    // over the file: with the default 2 MB cache each transaction reads them again from
    // the file once the indexes outgrow it. Only for such work: the cache fills with every
    // page read, and a walk of a large table would keep 32 MB of them.
    void ImpostaCacheAmpia(TUniConnection& c, bool ampia) const override
    {
        if (c.Database().isEmpty())
            return;
        if (ampia) {
            if (!m_cacheNormale.isValid())
                m_cacheNormale = c.Valore(QStringLiteral("pragma cache_size"));
            c.Esegui(QStringLiteral("pragma cache_size = -%1").arg(KB_CACHE));
        } else if (m_cacheNormale.isValid()) {
            c.Esegui(QStringLiteral("pragma cache_size = %1").arg(m_cacheNormale.toLongLong()));
            m_cacheNormale = QVariant();
        }
    }

    // Another program opening the same new file at the same moment may refuse the
    // change at once (no wait where two would wait for each other): tried again, and
    // nothing to do once the file is in WAL.
    static void walSeLibero(TUniConnection& c)
    {
        for (int tentativo = 0;; ++tentativo) {
            try {
                c.Esegui(QStringLiteral("pragma journal_mode = wal"));
                return;
            } catch (const EDatabaseError& e) {
                if (e.kind() != TTipoErroreDB::LockTimeout || tentativo >= 100)
                    throw;
            }
            try {
                if (c.Valore(QStringLiteral("pragma journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
                    return;
            } catch (const EDatabaseError&) {
            }
            QThread::msleep(20);
        }
    }

    void ImpostaLockTimeout(TUniConnection& c, int ms) const override
    {
        c.Esegui(QStringLiteral("pragma busy_timeout = %1").arg(qMax(0, ms)));
    }

    QString VersioneServer(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("select sqlite_version()")).toString();
    }

    qint64 IdSessione(TUniConnection&) const override { return QCoreApplication::applicationPid(); }

    // One file, one process: sessions, services and the system have no counterpart.
    QString SQLInfoServer(TInfoServer info) const override
    {
        switch (info) {
        case TInfoServer::Versione: return QStringLiteral("select sqlite_version() as versione");
        case TInfoServer::FileDatabases: return QStringLiteral("select * from pragma_database_list");
        case TInfoServer::Databases: return QStringLiteral("select name from pragma_database_list");
        case TInfoServer::DataOra: return QStringLiteral("select ") + FunzioneDataOra() + QStringLiteral(" as dataoraserver");
        case TInfoServer::TipiDati:
            return QStringLiteral("select 'INTEGER' as tipo union all select 'REAL' union all select 'TEXT' "
                                  "union all select 'BLOB' union all select 'NUMERIC'");
        case TInfoServer::Sessioni:
        case TInfoServer::Connessioni:
        case TInfoServer::SistemaOperativo:
        case TInfoServer::Servizi:
        case TInfoServer::Utenti: break;
        }
        return {};
    }

    QString VersioneCompleta(TUniConnection& c) const override
    {
        return QStringLiteral("SQLite ") + VersioneServer(c);
    }

    QDateTime DataOraServer(TUniConnection&) const override
    {
        // the server is this computer
        return QDateTime::currentDateTime();
    }

    QString NomeIstanza(TUniConnection&) const override { return QString(); }

    QList<QPair<QString, QString>> ProprietaServer(TUniConnection& c) const override
    {
        QList<QPair<QString, QString>> p;
        p << qMakePair(QStringLiteral("ProductName"), QStringLiteral("SQLite"))
          << qMakePair(QStringLiteral("ProductVersion"), VersioneServer(c))
          << qMakePair(QStringLiteral("Platform"), QSysInfo::prettyProductName())
          << qMakePair(QStringLiteral("FileDatabase"), c.FileDatabase())
          << qMakePair(QStringLiteral("JournalMode"), c.Valore(QStringLiteral("pragma journal_mode")).toString())
          << qMakePair(QStringLiteral("Encoding"), c.Valore(QStringLiteral("pragma encoding")).toString());
        return p;
    }

    QStringList ListaDatabase(TUniConnection& c) const override
    {
        QStringList out;
        const QDir cartella(c.Server().Cartella);
        for (const QFileInfo& f : cartella.entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
            out << f.completeBaseName();
        return out;
    }

    QDateTime DataCreazioneDatabase(TUniConnection& c, const QString& nome) const override
    {
        const QFileInfo f(QDir(c.Server().Cartella).filePath(nome + QStringLiteral(".db")));
        if (!f.exists())
            return {};
        const QDateTime nascita = f.birthTime();
        return nascita.isValid() ? nascita : f.lastModified();
    }

    QString SessioneCorrente(TUniConnection&) const override { return SessioneProcessoCorrente(); }
    bool SessioneViva(TUniConnection&, const QString& sessione) const override { return SessioneProcessoViva(sessione); }

    bool TestoSenzaMaiuscole(TUniConnection&) const override { return true; }
    void PreparaTestoSenzaMaiuscole(TUniConnection&) const override {}

    QList<TConnessioneDB> ConnessioniDatabase(TUniConnection& c) const override
    {
        return c.Database().isEmpty() ? QList<TConnessioneDB>() : PresenzeSQLite(c.FileDatabase());
    }

    int NumeroDefault(TUniConnection& c, const QString& tabella) const override
    {
        return c.Valore(QStringLiteral("select count(*) from pragma_table_info(?) where dflt_value is not null"),
                        {nomeCatalogo(tabella)})
            .toInt();
    }

    void ImpostaDefault(TUniConnection& c, const QString& tabella, const QVector<TColonnaDefault>& colonne,
                        bool rimuovi) const override
    {
        // SQLite cannot change a column's default: the table is made again with its
        // rows and indexes, inside a savepoint so that a failure leaves it as it was
        const QString nome = nomeCatalogo(tabella);
        const QString nuova = nome + QStringLiteral("__dz_default");
        QStringList definizioni;
        QStringList nomi;
        for (const TColonnaDefault& col : colonne) {
            QString tipo;
            switch (col.Campo.Tipo) {
            case tcText: tipo = TipoTesto(col.Campo.Size, QuotaNome(col.Campo.Nome)); break;
            case tcMemo: tipo = TipoMemo(); break;
            default: tipo = TipoSQLCampo(col.Campo.Tipo, col.Campo.Size).section(QStringLiteral(" default"), 0, 0); break;
            }
            if (tipo.isEmpty())
                throw EDatabaseError(QStringLiteral("Tipo campo non trovato: ") + col.Campo.Nome);
            if (!rimuovi && !col.Default.isEmpty())
                tipo += QStringLiteral(" default ") + col.Default;
            definizioni << QuotaNome(col.Campo.Nome) + QLatin1Char(' ') + tipo;
            nomi << QuotaNome(col.Campo.Nome);
        }
        const TRisultatoQuery indici = c.Interroga(
            QStringLiteral("select sql from sqlite_master where type = 'index' and tbl_name = ? collate nocase and sql is not null"),
            {nome});
        c.Esegui(QStringLiteral("savepoint dz_default"));
        try {
            c.Esegui(QStringLiteral("drop table if exists ") + QuotaNome(nuova));
            c.Esegui(QStringLiteral("create table ") + QuotaNome(nuova) + QStringLiteral(" (") + definizioni.join(QStringLiteral(", "))
                     + QLatin1Char(')'));
            c.Esegui(QStringLiteral("insert into %1 (%2) select %2 from %3")
                         .arg(QuotaNome(nuova), nomi.join(QStringLiteral(", ")), QuotaNome(nome)));
            c.Esegui(QStringLiteral("drop table ") + QuotaNome(nome));
            c.Esegui(QStringLiteral("alter table %1 rename to %2").arg(QuotaNome(nuova), QuotaNome(nome)));
            for (const auto& riga : indici.Righe)
                c.Esegui(riga.value(0).toString());
            c.Esegui(QStringLiteral("release dz_default"));
        } catch (...) {
            try {
                c.Esegui(QStringLiteral("rollback to dz_default"));
                c.Esegui(QStringLiteral("release dz_default"));
            } catch (...) {
            }
            throw;
        }
        c.SvuotaCacheCatalogo();
    }

    qint64 DimensioneDati(TUniConnection& c, const QString& database) const override
    {
        const QFileInfo f(fileDi(c, database));
        return f.exists() ? f.size() : -1;
    }

    qint64 DimensioneLog(TUniConnection& c, const QString& database) const override
    {
        const QString file = fileDi(c, database);
        if (!QFileInfo::exists(file))
            return -1;
        const QFileInfo wal(file + QStringLiteral("-wal"));
        return wal.exists() ? wal.size() : 0;
    }

    void RiduciLog(TUniConnection& c, const QString& database) const override
    {
        // the write-ahead log goes back into the database file and is cut to nothing
        if (NormalizzaNomeDatabase(database) == c.Database()) {
            c.Valore(QStringLiteral("pragma wal_checkpoint(truncate)"));
            return;
        }
        TUniConnection altra(c.Server(), NormalizzaNomeDatabase(database));
        altra.Apri();
        altra.Valore(QStringLiteral("pragma wal_checkpoint(truncate)"));
    }

    qint64 SpazioLibero(TUniConnection& c) const override
    {
        const QStorageInfo s(c.Server().Cartella);
        return s.isValid() ? s.bytesAvailable() : -1;
    }

    void BackupNativo(TUniConnection& c, const QString& database, const QString& file) const override
    {
        const QString nome = NormalizzaNomeDatabase(database);
        if (!QFileInfo::exists(fileDi(c, nome)))
            throw EDatabaseError(QStringLiteral("Database non trovato: ") + nome);
        // written aside and put in place whole: an older backup of that name is only
        // replaced by a complete one
        const QString provvisorio = file + QStringLiteral(".dztmp");
        QFile::remove(provvisorio);
        try {
            TUniConnection sorgente(c.Server(), nome);
            sorgente.Apri();
            sorgente.Esegui(QStringLiteral("vacuum into ?"), {provvisorio});
        } catch (const EDatabaseError& e) {
            // half a copy (a full disk) fills the disk further
            for (const QString& f : TDialect::FileProvvisoriBackup(provvisorio))
                QFile::remove(f);
            throw ErroreBackup(e, file);
        } catch (...) {
            for (const QString& f : TDialect::FileProvvisoriBackup(provvisorio))
                QFile::remove(f);
            throw;
        }
        if (std::rename(QFile::encodeName(provvisorio).constData(), QFile::encodeName(file).constData()) != 0) {
            QFile::remove(provvisorio);
            throw EDatabaseError(QStringLiteral("Impossibile scrivere il file di backup: ") + file);
        }
    }

    void VerificaBackupNativo(TUniConnection&, const QString& file) const override { verificaFile(file); }

    void RestoreNativo(TUniConnection& c, const QString& database, const QString& file) const override
    {
        const QString nome = NormalizzaNomeDatabase(database);
        if (nome.isEmpty() || nome == c.Database())
            throw EDatabaseError(QStringLiteral("Impossibile ripristinare il database in uso: ") + nome, TTipoErroreDB::Uso);
        const QString destinazione = c.Server().Cartella + nome + QStringLiteral(".db");
        if (QFileInfo::exists(destinazione) && !PresenzeSQLite(destinazione).isEmpty())
            throw EDatabaseError(QStringLiteral("Il database ") + nome + QStringLiteral(" è in uso da altri utenti"),
                                 TTipoErroreDB::Uso);
        if (!QFileInfo::exists(file))
            throw EDatabaseError(QStringLiteral("File di backup non trovato: ") + file);
        const QString provvisorio = destinazione + QStringLiteral(".dzrestore");
        QFile::remove(provvisorio);
        if (!QFile::copy(file, provvisorio))
            throw EDatabaseError(QStringLiteral("Impossibile copiare il file di backup: ") + file);
        try {
            verificaFile(provvisorio);
        } catch (...) {
            QFile::remove(provvisorio);
            throw;
        }
        // a log left by the old file must not be replayed onto the new one
        for (const QString& f : {destinazione + QStringLiteral("-wal"), destinazione + QStringLiteral("-shm")})
            QFile::remove(f);
        if (std::rename(QFile::encodeName(provvisorio).constData(), QFile::encodeName(destinazione).constData()) != 0) {
            QFile::remove(provvisorio);
            throw EDatabaseError(QStringLiteral("Impossibile sostituire il file del database: ") + destinazione);
        }
    }

    QStringList RecuperaRipristinoInterrotto(TUniConnection& c, const QString& database) const override
    {
        // the file is put in place by one rename: a restore killed midway leaves the
        // old file and, at most, the copy it was making
        const QString nome = NormalizzaNomeDatabase(database);
        if (nome.isEmpty())
            return {};
        const QString provvisorio = fileDi(c, nome) + QStringLiteral(".dzrestore");
        const QFileInfo info(provvisorio);
        // one being copied now is another workstation's
        if (!info.exists() || info.lastModified() > QDateTime::currentDateTime().addSecs(-10 * 60))
            return {};
        if (!QFile::remove(provvisorio))
            throw EDatabaseError(QStringLiteral("Impossibile eliminare la copia incompleta: ") + provvisorio);
        return {QStringLiteral("Ripristino del database %1 interrotto prima della fine: eliminata la copia "
                               "incompleta %2; il database non è stato modificato")
                    .arg(nome, provvisorio)};
    }

private:
    static QString fileDi(TUniConnection& c, const QString& database)
    {
        return c.Server().Cartella + NormalizzaNomeDatabase(database) + QStringLiteral(".db");
    }

    // A database file that opens and passes the engine's integrity check.
    static void verificaFile(const QString& file)
    {
        const QString nomeConnessione = QStringLiteral("dz_verifica_") + QString::number(quintptr(&file));
        QString esito;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nomeConnessione);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("pragma integrity_check")) && q.next())
                    esito = q.value(0).toString();
                else
                    esito = q.lastError().text();
                db.close();
            } else {
                esito = db.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(nomeConnessione);
        if (esito != QLatin1String("ok"))
            throw EDatabaseError(QStringLiteral("Il file di backup non è valido: ") + file + QStringLiteral("\r\n") + esito);
    }

    static QString nomeCatalogo(const QString& tabella)
    {
        QString n = tabella.trimmed();
        if (n.contains(QLatin1Char('#')))
            n = n.mid(n.indexOf(QLatin1Char('#'))).toLower();
        if (n.startsWith(QLatin1Char('[')) || n.startsWith(QLatin1Char('"')))
            n = n.mid(1, n.size() - 2);
        return n;
    }
};

} // namespace

std::unique_ptr<TDialect> CreaDialettoSQLite()
{
    return std::make_unique<TDialectSQLite>();
}
