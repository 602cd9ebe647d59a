// SQLite: one file per database, text compared with COLLATE NOCASE, rowid as row id.

#include "database/Dialect.h"
#include "database/LibLockBackend.h"
#include "database/SqlTesto.h"
#include "database/UniConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

namespace {

// Declares no fields: each answer comes from the arguments, the connection passed in, the file
// system or this process.
class TDialectSQLite : public TDialect {
public:
    TMotoreDB Motore() const override { return TMotoreDB::SQLite; }
    QString NomeMotore() const override { return QStringLiteral("SQLite"); }
    QString NomeDriver() const override { return QStringLiteral("QSQLITE"); }
    QString EspressioneRowId() const override { return QStringLiteral("rowid"); }
    QString SegnapostoRowId() const override { return QStringLiteral("?"); }

    // The column name goes into the check exactly as given, so the caller quotes it if it needs
    // quoting. TipoTesto(30, "Nome") gives "varchar(30) collate nocase check (length(Nome) <=
    // 30)"; with an empty column name the length is declared but nothing enforces it.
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

    TTipoErroreDB ClassificaErrore(const QSqlError& e) const override
    {
        const int codice = e.nativeErrorCode().toInt();
        // Extended result codes keep the primary code in their low byte: 2067, a unique violation,
        // is 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT. Masking lets all variants of busy or
        // locked count as a lock timeout. A code that is not a number becomes 0 and ends as
        // Generico.
        const int primario = codice & 0xff;
        if (primario == SQLITE_BUSY || primario == SQLITE_LOCKED)
            return TTipoErroreDB::LockTimeout;
        // The extended codes tell a duplicate key from the other constraints. When only another
        // constraint code arrives, the message text decides, so a failed check or not-null
        // constraint stays Generico.
        if (codice == SQLITE_CONSTRAINT_UNIQUE || codice == SQLITE_CONSTRAINT_PRIMARYKEY
            || (primario == SQLITE_CONSTRAINT && e.databaseText().contains(QLatin1String("UNIQUE"))))
            return TTipoErroreDB::ChiaveDuplicata;
        // the driver marks every failed step as a connection error: only the file tells
        if (primario == SQLITE_CANTOPEN || primario == SQLITE_NOTADB)
            return TTipoErroreDB::Connessione;
        return TTipoErroreDB::Generico;
    }

    // Combines the driver's record with what SQLite knows of the prepared statement. Without a
    // usable handle the fields still come out, with their names only.
    TFieldDefs DescriviCampi(QSqlQuery& q) const override
    {
        TFieldDefs out;
        const QSqlRecord rec = q.record();
        sqlite3_stmt* stmt = nullptr;
        const QVariant h = q.result() ? q.result()->handle() : QVariant();
        // The variant holds the statement pointer itself, so constData() is the address of that
        // pointer and needs one more dereference. The type name is compared first because the cast
        // checks nothing.
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        for (int i = 0; i < rec.count(); ++i) {
            // Null for an expression such as count(*), which has no declared type; the field then
            // keeps the defaults of TFieldDef.
            const char* decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            TFieldDef d;
            if (decl)
                d = TipoDaDichiarazione(rec.fieldName(i), QString::fromUtf8(decl));
            // Set here for both cases, because a column without a declaration never goes through
            // TipoDaDichiarazione.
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
        // The rows of table_info hold the name in column 1, the declared type in 2 and the
        // not-null flag in 3. An unknown table yields no rows, hence an empty list. The fields
        // carry the table name as the caller wrote it, not the catalogue form.
        const TRisultatoQuery r = c.Interroga(QStringLiteral("pragma table_info(%1)").arg(QuotaNome(nomeCatalogo(tabella))));
        for (const auto& riga : r.Righe) {
            TFieldDef d = TipoDaDichiarazione(riga.value(1).toString(), riga.value(2).toString());
            d.Required = riga.value(3).toInt() != 0;
            d.TableName = tabella;
            out.push_back(d);
        }
        return out;
    }

    bool EsisteTabella(TUniConnection& c, const QString& tabella) const override
    {
        // The cleaned name is bound twice, once for each catalogue: temporary tables are listed
        // only in sqlite_temp_master. The union all keeps both searches in one count.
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
        // In LIKE an underscore matches any character, so it is escaped: only names that really
        // begin with "sqlite_", SQLite's own tables, are left out. Temporary tables are not
        // listed.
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
            c.Esegui(QStringLiteral("pragma journal_mode = wal"));
            // In WAL mode this level syncs at checkpoints and not at each commit: writes are
            // faster, but a power cut can lose the latest commits. Unlike the journal mode, which
            // stays in the file, it must be set again for each connection.
            c.Esegui(QStringLiteral("pragma synchronous = normal"));
        }
        ImpostaLockTimeout(c, c.LockTimeoutMs());
    }

    void ImpostaLockTimeout(TUniConnection& c, int ms) const override
    {
        // Zero turns waiting off: a statement that meets a lock fails at once, and
        // ClassificaErrore reports it as LockTimeout. Negative values are treated the same way.
        c.Esegui(QStringLiteral("pragma busy_timeout = %1").arg(qMax(0, ms)));
    }

    QString VersioneServer(TUniConnection& c) const override
    {
        return c.Valore(QStringLiteral("select sqlite_version()")).toString();
    }

    // All connections of one process share this number, so it tells programs apart, not
    // connections.
    qint64 IdSessione(TUniConnection&) const override { return QCoreApplication::applicationPid(); }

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
        // The databases are the files of the server's folder. Only the last suffix is cut, so
        // "ditta.2024.db" is listed as "ditta.2024", and DataCreazioneDatabase finds the file
        // again by adding ".db".
        for (const QFileInfo& f : cartella.entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
            out << f.completeBaseName();
        return out;
    }

    QDateTime DataCreazioneDatabase(TUniConnection& c, const QString& nome) const override
    {
        const QFileInfo f(QDir(c.Server().Cartella).filePath(nome + QStringLiteral(".db")));
        if (!f.exists())
            return {};
        // Some file systems record no creation time; the last change then stands in for it. A
        // missing file has already returned an invalid date.
        const QDateTime nascita = f.birthTime();
        return nascita.isValid() ? nascita : f.lastModified();
    }

    QString SessioneCorrente(TUniConnection&) const override { return SessioneProcessoCorrente(); }
    bool SessioneViva(TUniConnection&, const QString& sessione) const override { return SessioneProcessoViva(sessione); }

    // No query is needed: TipoTesto and TipoMemo put "collate nocase" on the columns they declare.
    // NOCASE folds only the ASCII letters, so "à" and "À" still compare as different.
    bool TestoSenzaMaiuscole(TUniConnection&) const override { return true; }
    void PreparaTestoSenzaMaiuscole(TUniConnection&) const override {}

private:
    // Turns a name as written in a statement into the one the catalogue holds. Whatever precedes
    // the first # is dropped and the rest put in lower case: "tempdb..#Righe" gives "#righe".
    // Brackets or quotes around a name go too: "[Clienti]" gives "Clienti".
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
