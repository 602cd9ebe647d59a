// The database object's look at the server rather than at one table's rows: who is
// connected, the column defaults of a table, the database files, the native backups.

#include "database/engine/LibDB.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibMessaggi.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>

namespace {

// 1,048,576 as a double, so sizes divided by it keep their fraction; GetDiskFree casts it to an
// integer to get whole megabytes.
constexpr double kMB = 1024.0 * 1024.0;
// A file without a maximum size, as the server reports it: -1 page of 8 KB.
constexpr double kMaxIllimitato = -1.0 * 8 / 1024;
// In MB and compared with a strict greater-than: a log of exactly 120 MB is left alone.
constexpr double kSogliaLogMB = 120.0;

// The file-name part of a program given with its folder (either kind of slash).
QString SoloNomeFile(const QString& percorso)
{
    // "C:\App\prog.exe" becomes "C:/App/prog.exe" and then "prog.exe". A name without slashes
    // comes back whole; one ending in a slash gives an empty text, which GetNumeroUtentiConnessi
    // takes as no filter.
    QString n = percorso.trimmed();
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n.section(QLatin1Char('/'), -1);
}

// A database is treated as having just these two files. Nessuno stands for any other name and
// makes the size and growth methods answer as they do for an unknown file.
enum class TFileDatabase { Nessuno, Dati, Log };

// Tells the file from its logical name alone, ignoring case and without asking the server: for a
// database normalised to "archivio", "Archivio" is the data file and "archivio_LOG" the log. An
// empty database name is turned away first, otherwise an empty file name would match it as data.
TFileDatabase QualeFile(const QString& NomeDatabase, const QString& NomeFile)
{
    const QString d = NormalizzaNomeDatabase(NomeDatabase);
    const QString f = NomeFile.trimmed();
    if (d.isEmpty())
        return TFileDatabase::Nessuno;
    if (f.compare(d, Qt::CaseInsensitive) == 0)
        return TFileDatabase::Dati;
    if (f.compare(d + QStringLiteral("_log"), Qt::CaseInsensitive) == 0)
        return TFileDatabase::Log;
    return TFileDatabase::Nessuno;
}

} // namespace

// ---------------------------------------------------------------- connected users

int TUniDB::GetNumeroUtentiConnessi(const QString& ExeName)
{
    // Counts connections, not distinct people: a program holding two sessions on the database
    // counts twice. An empty ExeName counts them all. Zero also comes back when nothing is
    // connected or the query fails, so it doesn't prove that nobody is there.
    if (!m_connesso || Database().isEmpty())
        return 0;
    const QString exe = SoloNomeFile(ExeName);
    try {
        int n = 0;
        for (const TConnessioneDB& c : m_connessione->Dialetto().ConnessioniDatabase(*m_connessione)) {
            // the server keeps at most 63 characters of a program's name
            if (exe.isEmpty() || c.ProgramName.compare(exe.left(63), Qt::CaseInsensitive) == 0)
                ++n;
        }
        return n;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetNumeroUtentiConnessi"),
                              {QStringLiteral("Database: ") + Database(), QStringLiteral("Exe name: ") + exe});
        return 0;
    }
}

TListaUtentiConnessi TUniDB::GetListaUtentiConnessi()
{
    // The braces below fill the entry by position, so their order must follow the members of the
    // list's element type. On a failure a new empty list is returned, never a half-filled one.
    TListaUtentiConnessi out;
    if (!m_connesso || Database().isEmpty())
        return out;
    try {
        for (const TConnessioneDB& c : m_connessione->Dialetto().ConnessioniDatabase(*m_connessione))
            out.push_back({c.HostName, c.ProgramName, c.HostProcess, c.LoginName});
        return out;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetListaUtentiConnessi"), {QStringLiteral("Database: ") + Database()});
        return {};
    }
}

// ---------------------------------------------------------------- column defaults

bool TUniDB::GetNumeroVincoliTabella(const QString& NomeTabella, int& NumeroVincoli)
{
    // The constraints counted are the column defaults. NumeroVincoli is written only on the way to
    // true, so a caller must not read it after false; a missing table is false, not a count of
    // zero.
    if (!m_connesso)
        return false;
    try {
        if (!EsisteTabella(NomeTabella, false))
            return false;
        NumeroVincoli = m_connessione->Dialetto().NumeroDefault(*m_connessione, NomeTabella);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetNumeroVincoliTabella"), {QStringLiteral("Nome tabella: ") + NomeTabella});
        return false;
    }
}

bool TUniDB::EliminaVincoliTabella(const QString& NomeTabella)
{
    if (!m_connesso)
        return false;
    // False covers more than failure: a table that has no defaults to remove also ends here, so a
    // second call after a successful one answers false.
    int n = 0;
    if (!GetNumeroVincoliTabella(NomeTabella, n) || n < 1)
        return false;
    try {
        const TListaCampiDef lista = GetListaCampiTabella(NomeTabella);
        if (lista.isEmpty())
            return false;
        // Every column goes in with a null text in place of a default, and the final true sets
        // this call apart from the one in CreaVincoliTabella, which passes false.
        QVector<TColonnaDefault> colonne;
        for (const TCampoDef& c : lista)
            colonne.push_back({c, QString()});
        m_connessione->Dialetto().ImpostaDefault(*m_connessione, NomeTabella, colonne, true);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EliminaVincoliTabella"), {QStringLiteral("Nome tabella: ") + NomeTabella});
        return false;
    }
}

bool TUniDB::CreaVincoliTabella(const QString& NomeTabella)
{
    if (!m_connesso)
        return false;
    try {
        const TListaCampiDef lista = GetListaCampiTabella(NomeTabella);
        if (lista.isEmpty())
            return false;
        // The whole list is built before the server is touched. If the third column has an unknown
        // type, the method leaves with the defaults of the first two unchanged as well.
        QVector<TColonnaDefault> colonne;
        for (const TCampoDef& c : lista) {
            QString valore;
            // The values are pieces of SQL, not plain data: text columns get two quote characters,
            // the SQL empty string, and numeric ones 0. Date columns keep the null text, as
            // neither an empty string nor 0 is a date.
            switch (c.Tipo) {
            case tcText:
            case tcMemo: valore = QStringLiteral("''"); break;
            case tcFloat:
            case tcInteger:
            case tcPercent:
            case tcExtended: valore = QStringLiteral("0"); break;
            case tcDate: break;
            case tcUnknown:
                ViewMessaggio({QStringLiteral("Nome funzione: CreaVincoliTabella"), QStringLiteral("Nome tabella: ") + NomeTabella,
                               QStringLiteral("Nome campo : ") + c.Nome, QStringLiteral("Tipo campo non trovato")},
                              QString(), MSG_KIND_INFORMAZIONE);
                return false;
            }
            colonne.push_back({c, valore});
        }
        m_connessione->Dialetto().ImpostaDefault(*m_connessione, NomeTabella, colonne, false);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaVincoliTabella"), {QStringLiteral("Nome tabella: ") + NomeTabella});
        return false;
    }
}

// ---------------------------------------------------------------- disks and database files

bool TUniDB::GetDiskFree(const QString& Drive, int& Valore)
{
    // Drive only reaches the error log; the free space is whatever the dialect reports for the
    // connection.
    Valore = 0;
    if (!m_connesso)
        return false;
    try {
        const qint64 libero = m_connessione->Dialetto().SpazioLibero(*m_connessione);
        // Whole megabytes, rounded down: 5,368,709,120 bytes give 5120. A negative answer from the
        // dialect becomes -1 with a true result, so callers must check Valore as well as the
        // return. The cap keeps a huge disk from overflowing the int.
        Valore = libero < 0 ? -1 : int(qMin<qint64>(libero / qint64(kMB), std::numeric_limits<int>::max()));
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetDiskFree"), {QStringLiteral("Drive: ") + Drive.left(1)});
        return false;
    }
}

double TUniDB::GetSizeDatabaseFile(const QString& NomeDatabase, const QString& NomeFile)
{
    if (!m_connesso)
        return 0;
    try {
        const TDialect& d = m_connessione->Dialetto();
        // Starts at -1 so that a name matching neither file falls through to the same 0 as an
        // unreadable size.
        qint64 byte = -1;
        switch (QualeFile(NomeDatabase, NomeFile)) {
        case TFileDatabase::Dati: byte = d.DimensioneDati(*m_connessione, NomeDatabase); break;
        case TFileDatabase::Log: byte = d.DimensioneLog(*m_connessione, NomeDatabase); break;
        case TFileDatabase::Nessuno: break;
        }
        // In MB with the fraction kept: 1,572,864 bytes give 1.5.
        return byte > 0 ? double(byte) / kMB : 0;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetSizeDatabaseFile"),
                              {QStringLiteral("Nome database: ") + NomeDatabase, QStringLiteral("Nome file: ") + NomeFile});
        return 0;
    }
}

qint64 TUniDB::GetDimensioneDatabase(const QString& NomeDatabase)
{
    // Bytes here, not MB, with -1 for unknown, where GetSizeDatabaseFile answers 0. The call isn't
    // a pure read: it asks for the log to be reduced before measuring.
    if (!m_connesso)
        return -1;
    try {
        const TDialect& d = m_connessione->Dialetto();
        try {
            d.RiduciLog(*m_connessione, NomeDatabase);
        } catch (const EDatabaseError&) {
            // another session reading keeps the log: it is counted as it stands
        }
        // Measured after the reduction, which may change the size of both files.
        const qint64 dati = d.DimensioneDati(*m_connessione, NomeDatabase);
        if (dati < 0)
            return -1;
        // An unknown log size counts as nothing rather than lowering the total: data of 4,096,000
        // bytes with a log of -1 gives 4,096,000.
        return dati + std::max<qint64>(0, d.DimensioneLog(*m_connessione, NomeDatabase));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetDimensioneDatabase"), {QStringLiteral("Nome database: ") + NomeDatabase});
        return -1;
    }
}

double TUniDB::GetMaxSizeDatabaseFile(const QString& NomeDatabase, const QString& NomeFile)
{
    if (!m_connesso)
        return 0;
    try {
        // The result has three readings: the negative constant for a known file without a limit, 0
        // for an unknown file or database, and 0 again on failure. Whether the database exists is
        // judged by its data size being readable, even when the log is asked for.
        if (QualeFile(NomeDatabase, NomeFile) == TFileDatabase::Nessuno
            || m_connessione->Dialetto().DimensioneDati(*m_connessione, NomeDatabase) < 0)
            return 0;
        return kMaxIllimitato;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetMaxSizeDatabaseFile"),
                              {QStringLiteral("Nome database: ") + NomeDatabase, QStringLiteral("Nome file: ") + NomeFile});
        return 0;
    }
}

bool TUniDB::GetGrowthDatabaseFile(const QString& NomeDatabase, const QString& NomeFile, TGrowthType& GrowthType,
                                   int& Valore)
{
    // Both outputs hold these fixed values whatever the file; only the return value carries
    // information, namely whether the file belongs to a database whose data size can be read.
    GrowthType = gtInMB;
    Valore = 0;
    if (!m_connesso)
        return false;
    try {
        return QualeFile(NomeDatabase, NomeFile) != TFileDatabase::Nessuno
            && m_connessione->Dialetto().DimensioneDati(*m_connessione, NomeDatabase) >= 0;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetGrowthDatabaseFile"),
                              {QStringLiteral("Nome database: ") + NomeDatabase, QStringLiteral("Nome file: ") + NomeFile});
        return false;
    }
}

bool TUniDB::ChangeGrowthDatabaseFile(const QString& NomeDatabase, const QString& NomeFile, int Valore,
                                      TGrowthType GrowthType)
{
    // Nothing is altered on the server. True means only that there is a connection and the name is
    // one of the database's two files.
    Q_UNUSED(Valore);
    Q_UNUSED(GrowthType);
    return m_connesso && QualeFile(NomeDatabase, NomeFile) != TFileDatabase::Nessuno;
}

void TUniDB::ImpostaPropietaFileDatabase(const QString& NomeDatabase)
{
    if (!m_connesso)
        return;
    try {
        const QString d = NormalizzaNomeDatabase(NomeDatabase);
        // GetGrowthDatabaseFile always answers with gtInMB, so the condition below holds for both
        // files. The early return matters more: a database that can't be read never reaches the
        // log reduction.
        for (const QString& file : {d, d + QStringLiteral("_log")}) {
            TGrowthType tipo = gtInMB;
            int valore = 0;
            if (!GetGrowthDatabaseFile(d, file, tipo, valore))
                return;
            if (tipo == gtInMB || valore < 10)
                ChangeGrowthDatabaseFile(d, file, 10, gtInPerc);
        }
        // A failed size read gives 0, which stays under the threshold, so the log is then left
        // untouched.
        if (GetSizeDatabaseFile(d, d + QStringLiteral("_log")) > kSogliaLogMB)
            m_connessione->Dialetto().RiduciLog(*m_connessione, d);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ImpostaPropietaFileDatabase"), {QStringLiteral("Nome database: ") + NomeDatabase});
    }
}

void TUniDB::ImpostaPropietaFileDatabaseTempDB()
{
    // neither engine keeps a shared temporary database whose files could be set
}

// ---------------------------------------------------------------- native backups

QString TUniDB::GetDirectoryBackup()
{
    if (!m_connesso)
        return QString();
    // The folder name is appended without a separator, so both base folders must already end in a
    // slash. The result ends in one too, ready for a file name.
    const QString cartella = m_parametri.Motore == TMotoreDB::SQLite
                                 ? m_parametri.Cartella + QStringLiteral("Backup/")
                                 : CartellaDatabaseSQLitePredefinita() + QStringLiteral("Backup PostgreSQL/");
    if (!QDir().mkpath(cartella)) {
        ViewMessaggio({QStringLiteral("Impossibile creare la cartella dei backup:"), cartella}, QString(), MSG_KIND_ERRORE);
        return QString();
    }
    return cartella;
}

QString TUniDB::GetIstanzaBackup()
{
    if (!m_connesso)
        return QString();
    return IstanzaNelNomeBackup(m_parametri.Motore, GetNomeIstanza());
}

QString IstanzaNelNomeBackup(TMotoreDB Motore, const QString& Istanza)
{
    QString istanza = Istanza;
    // a cluster's name such as "15/main" would make a folder of the file's name
    static const QRegularExpression nonAmmessi(QStringLiteral("[^A-Za-z0-9._-]"));
    // Every character outside the set becomes its own hyphen: "15/main" on PostgreSQL gives
    // "pg-15-main".
    istanza.replace(nonAmmessi, QStringLiteral("-"));
    if (Motore == TMotoreDB::PostgreSQL)
        return istanza.isEmpty() ? QStringLiteral("pg") : QStringLiteral("pg-") + istanza;
    // For SQLite the cleaned name is returned without a prefix and may be empty.
    return istanza;
}

bool TUniDB::EsisteFileBackup(const QString& NomeFile)
{
    // Looks through the file system of the machine running the program; a folder of that name
    // doesn't count.
    return m_connesso && !NomeFile.isEmpty() && QFileInfo(NomeFile).isFile();
}

bool TUniDB::DeleteFileBackup(const QString& PathBackup, const QString& DataStart)
{
    if (!m_connesso)
        return false;
    // The date must have the exact form yyyy/MM/dd. It is checked before the folder is opened, so
    // a badly written date deletes nothing.
    const QDate limite = QDate::fromString(DataStart.trimmed(), QStringLiteral("yyyy/MM/dd"));
    if (!limite.isValid()) {
        ViewMessaggio({QStringLiteral("Funzione DeleteFileBackup: data non valida"), QStringLiteral("Data: ") + DataStart},
                      QString(), MSG_KIND_ERRORE);
        return false;
    }
    const QDir cartella(PathBackup);
    // No folder means no old backups, which counts as success.
    if (!cartella.exists())
        return true;
    bool ok = true;
    QStringList nonEliminati;
    // Midnight, local time, at the start of the given day. With 2024/03/10, a file last modified
    // on the 9th at 23:59 goes and one from the 10th at 00:00 stays.
    const QDateTime inizio(limite.startOfDay());
    for (const QFileInfo& f : cartella.entryInfoList({QStringLiteral("*.bak")}, QDir::Files)) {
        if (f.suffix().compare(QLatin1String("bak"), Qt::CaseInsensitive) != 0 || f.lastModified() >= inizio)
            continue;
        // A file that can't be removed doesn't stop the loop: the others are still tried, and the
        // failures are shown together in one message at the end.
        if (!QFile::remove(f.absoluteFilePath())) {
            ok = false;
            nonEliminati << f.absoluteFilePath();
        }
    }
    if (!ok)
        ViewMessaggio(QStringList{QStringLiteral("Impossibile eliminare i file di backup:")} + nonEliminati, QString(),
                      MSG_KIND_ERRORE);
    return ok;
}

bool TUniDB::BackupDatabase(const QString& NomeDatabase, const QString& BackupFile, const QString& Nome,
                            const QString& Descrizione, bool Verifica)
{
    if (!m_connesso)
        return false;
    // Nome and Descrizione appear only in messages and in the log; the dialect never receives
    // them.
    if (NomeDatabase.trimmed().isEmpty()) {
        ViewMessaggio({QStringLiteral("Funzione BackupDatabase: Nome database non assegnato"),
                       QStringLiteral("Backup file : ") + BackupFile, QStringLiteral("Nome: ") + Nome,
                       QStringLiteral("Descrizione: ") + Descrizione},
                      QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    if (BackupFile.trimmed().isEmpty()) {
        ViewMessaggio({QStringLiteral("Funzione BackupDatabase: Backup file non assegnato"),
                       QStringLiteral("Nome database : ") + NomeDatabase, QStringLiteral("Nome: ") + Nome,
                       QStringLiteral("Descrizione: ") + Descrizione},
                      QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    try {
        const TDialect& d = m_connessione->Dialetto();
        d.BackupNativo(*m_connessione, NomeDatabase, BackupFile);
        // Verification reports trouble by throwing, so the result is false even though the backup
        // step itself had completed.
        if (Verifica)
            d.VerificaBackupNativo(*m_connessione, BackupFile);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("BackupDatabase"),
                              {QStringLiteral("Nome database: ") + NomeDatabase, QStringLiteral("Backup file: ") + BackupFile,
                               QStringLiteral("Nome: ") + Nome, QStringLiteral("Descrizione: ") + Descrizione});
        return false;
    }
}

void TUniDB::RecuperaOperazioniInterrotte(const QString& NomeDatabase)
{
    if (!m_connesso)
        return;
    // Collects one text for each thing put right, from both steps. If the dialect's recovery
    // throws, the failure is logged and the clean-up of provisional files still runs.
    QStringList fatto;
    try {
        fatto = m_connessione->Dialetto().RecuperaRipristinoInterrotto(*m_connessione, NomeDatabase);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RecuperaOperazioniInterrotte"),
                              {QStringLiteral("Nome database: ") + NomeDatabase});
    }
    const QString cartella = GetDirectoryBackup();
    QStringList rimossi;
    // Ten minutes of grace protect a backup that another session may be writing right now: at
    // 10:00 a provisional file last modified at 09:45 is removed, one from 09:55 is kept.
    const QDateTime limite = QDateTime::currentDateTime().addSecs(-10 * 60);
    if (!cartella.isEmpty()) {
        // Hidden files are listed as well, or provisional ones with a hidden name would be missed.
        // One that can't be removed is left without a message.
        for (const QFileInfo& f : QDir(cartella).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (TDialect::IsFileProvvisorioBackup(f.fileName()) && f.lastModified() < limite
                && QFile::remove(f.absoluteFilePath()))
                rimossi << f.absoluteFilePath();
        }
    }
    if (!rimossi.isEmpty())
        fatto << QStringLiteral("Backup interrotto prima della fine: eliminati i file provvisori ")
                     + rimossi.join(QStringLiteral(", "));
    if (fatto.isEmpty())
        return;
    ScriviLog(QStringList{QStringLiteral("Operazioni interrotte trovate all'avvio")} + fatto);
    ViewMessaggio(QStringList{QStringLiteral("Operazioni interrotte trovate all'avvio:")} + fatto, QString(),
                  MSG_KIND_ATTENZIONE);
}

bool TUniDB::RestoreDatabase(const QString& NomeDatabase, const QString& BackupFile)
{
    if (!m_connesso)
        return false;
    // Copied before the disconnection because the same name is needed to connect again afterwards.
    const QString corrente = Database();
    const bool stesso = !corrente.isEmpty() && NormalizzaNomeDatabase(NomeDatabase) == corrente;
    // These flags record how far the method got, so that the steps at the end undo only what was
    // really done. When another database is restored both stay false and the current connection
    // isn't touched.
    bool uscito = false;
    bool locksChiusi = false;
    bool ok = false;
    try {
        if (stesso) {
            // Nothing has been closed yet if this fails, so leaving at once needs no reopening.
            if (!DisconnettiDatabase())
                return false;
            uscito = true;
            // the lock list's own session on the database must leave it too
            if (Locks) {
                Locks->ChiudiTabellaLocks();
                locksChiusi = true;
            }
        }
        m_connessione->Dialetto().RestoreNativo(*m_connessione, NomeDatabase, BackupFile);
        ok = true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RestoreDatabase"),
                              {QStringLiteral("Nome database: ") + NomeDatabase, QStringLiteral("Backup file: ") + BackupFile,
                               QStringLiteral("Il database non è stato modificato.")});
    }
    // The order of the operands matters: ConnettiDatabase must run even after a failed restore, to
    // bring the program back to its database. Testing ok first would skip the reconnection.
    if (uscito && ConnettiDatabase(corrente) && ok) {
        // the tables came back as the backup had them: the change log as the program keeps it
        try {
            // A database error here is logged but doesn't change ok, since the restore itself
            // succeeded.
            AggiornaRegistroModifiche(*m_connessione);
        } catch (const EDatabaseError& e) {
            LogEccezioneParametri(QStringLiteral("RestoreDatabase"), {e.message()});
        }
    }
    // Comes last, after the attempt to reconnect, and also after a failed restore, so the lock
    // list isn't left closed.
    if (locksChiusi && Locks)
        Locks->ApriTabellaLocks();
    // Speaks of the restore alone: it can be true when the reconnection failed, so a caller that
    // goes on working must check the connection itself.
    return ok;
}
