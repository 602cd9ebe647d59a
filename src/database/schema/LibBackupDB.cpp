/*
 * Backs up, restores and imports the office database, either through the server's own backup calls
 * or as a folder of XML files, one per table, and keeps a history of the restores. The server
 * operations are thin passes to UniDB that give a neutral result when there is no connection. A
 * set written by BackupDatabaseInXML is recognised again by its file names; restore and import
 * share RipristinaOImporta, which checks the folder, asks, loads the tables inside one
 * transaction, commits, then shrinks and reindexes. RestoreDatabase and the XML path both end in
 * RegistraRestore, whose records StoricoRestoreRegistrati reads back.
 */
#include "database/schema/LibBackupDB.h"

#include "database/schema/LibAggiornaTabelle.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/LibStatoQuadri.h"
#include "database/engine/NomeSQL.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibForms.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibWaitForm.h"
#include "platform/Cp1252.h"
#include "platform/UiService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace {

// Digits of yyyyMMddHHmmss: 4 + 2 + 2 + 2 + 2 + 2. In a set's file name it is also the offset,
// after the first '@', where the second '@' must stand.
constexpr int kCifreStamp = 14;

bool Connesso()
{
    // The pointer is tested before it is used, so the wrappers below can be called while no
    // database object exists.
    return UniDB && UniDB->Connesso();
}

// Names read from file names and files reach statement text only when they are
// plain names.
bool NomeSemplice(const QString& nome)
{
    return IsNomeSQL(nome);
}

// The wait window of the XML operation running now (XMLProgressCallBack writes there).
TWaitForm* AttesaXML = nullptr;

QString Num(int n)
{
    return IntToStr(n);
}

// A stamp yyyymmddhhnnss as the operator reads it.
QString StampLeggibile(const QString& s)
{
    // "20240131174500" is shown as "31/01/2024 17:45:00". A stamp that is 14 digits but no real
    // date, such as "20249999999999", is shown as it is.
    const QDateTime d = QDateTime::fromString(s, QStringLiteral("yyyyMMddHHmmss"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : s;
}

// The folder the operator picks; empty (after the message for a missing one) when none.
QString ScegliCartella(const QString& titolo)
{
    const QString cartella = GetSelDirectory(QString(), titolo);
    if (cartella.isEmpty())
        return QString();
    if (!QDir(cartella).exists()) {
        ViewMessaggio({QStringLiteral("Percorso non trovato"), cartella}, QString(), MSG_KIND_ERRORE);
        return QString();
    }
    // Callers append file names and "*.xml" directly to the result, so it must end with a slash.
    return cartella.endsWith(QLatin1Char('/')) ? cartella : cartella + QLatin1Char('/');
}

// Every tenth step the window comes to the front and the events are served.
void Respira(int posizione)
{
    // True at 1, 11, 21 and so on: counting must start from 1 for the first step to be served at
    // once.
    if (posizione % 10 == 1)
        Ui().processEvents(true);
}

// File and Tabelle run in parallel: the table of File[i] is Tabelle[i], so the two must be filled
// together.
struct TSetXML {
    QString Database;
    QString Stamp;
    QStringList File;    // full names, in the folder's order
    QStringList Tabelle; // the table of each file
};

// The check of the folder's set. False (after its message) when the operation must end.
// Files whose names are not of a set are left out.
bool VerificaSetXML(const QString& cartella, bool stampSenzaMaiuscole, bool respira, TSetXML& set)
{
    SetTextWaitForm(AttesaXML, 2, QStringLiteral("Verifica formato file xml in corso..."));
    const QStringList lista = GetListaFile(cartella + QStringLiteral("*.xml"));
    QString primoDb;
    QString primoStamp;
    int i = 0;
    for (const QString& file : lista) {
        ++i;
        if (respira)
            Respira(i);
        SetTextWaitForm(AttesaXML, 3, QStringLiteral("File xml: ") + file);
        const QString nome = QFileInfo(file).fileName();
        // A file without '@' is ignored, but one that has it must carry the same database name as
        // the first, even if the rest of its name is not of a set: this comparison comes before
        // the full parse below.
        const int chiocciola = int(nome.indexOf(QLatin1Char('@')));
        if (chiocciola < 0)
            continue;
        const QString db = nome.left(chiocciola);
        if (primoDb.isNull())
            primoDb = db;
        else if (db.compare(primoDb, Qt::CaseInsensitive) != 0) {
            ViewMessaggio({QStringLiteral("Il formato dei file xml non è valido"), file}, QString(), MSG_KIND_ERRORE);
            return false;
        }
        QString d, stamp, tabella;
        if (!LeggiNomeFileSetXML(nome, d, stamp, tabella))
            continue;
        // The folder must hold a single set. With files stamped 20240131174500 and 20240201090000
        // side by side the operation stops, since tables of two different moments would be mixed.
        if (primoStamp.isNull())
            primoStamp = stamp;
        else if (stamp.compare(primoStamp, stampSenzaMaiuscole ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0) {
            ViewMessaggio({QStringLiteral("Il formato dei file xml non è valido"), file}, QString(), MSG_KIND_ERRORE);
            return false;
        }
        set.File << file;
        set.Tabelle << tabella;
    }
    // a folder without a file of the set never reaches the dropping of tables
    if (set.File.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Nessun file xml presente"));
        return false;
    }
    set.Database = primoDb;
    set.Stamp = primoStamp;
    return true;
}

// Shrink, then every index rebuilt. False when a step failed.
bool CompattaERicostruisci(const QString& db)
{
    SetTextWaitForm(AttesaXML, 2, QStringLiteral("Compressione database ") + db + QStringLiteral(" in corso.."));
    // Rows 3 to 5 still show the last file loaded; they are cleared because the shrink reports
    // nothing there.
    for (int r = 3; r <= 5; ++r)
        SetTextWaitForm(AttesaXML, r, QString());
    if (!CompattaDatabase())
        return false;
    SetTextWaitForm(AttesaXML, 2, QStringLiteral("Ricostruzione indici database ") + db + QStringLiteral(" in corso.."));
    // Read again at this point, after the commit, so tables just created from files are included.
    // Those with columns XML cannot represent are not in this list and are not rebuilt here.
    const QStringList tabelle = TabelleSetXML();
    const int n = int(tabelle.size());
    for (int k = 0; k < n; ++k) {
        SetTextWaitForm(AttesaXML, 3, QStringLiteral("Tabella: ") + tabelle.at(k));
        SetTextWaitForm(AttesaXML, 4, Num(k + 1) + QStringLiteral(" di ") + Num(n));
        if (!RebuildIndice(tabelle.at(k)))
            return false;
    }
    return true;
}

// Appends the rows of the staging table to the table, columns matched by name.
bool AccodaPerNome(const QString& origine, const QString& destinazione)
{
    // An empty optional means the columns could not be read; that ends in false before any
    // statement is built.
    const std::optional<QStringList> colOrigine = GetListaNomeCampi(origine);
    const std::optional<QStringList> colDest = GetListaNomeCampi(destinazione);
    if (!colOrigine || !colDest)
        return false;
    QStringList comuni;
    // Column names of the staging table come from the file and go into the statement as text,
    // hence the plain-name test. With staging columns ID, Nome, Note and table columns Nome, ID
    // the list is "ID, Nome".
    for (const QString& c : *colOrigine)
        if (NomeSemplice(c) && colDest->contains(c, Qt::CaseInsensitive))
            comuni << c;
    if (comuni.isEmpty())
        return false;
    // The same list serves the insert and the select, so values land in the right columns even
    // when the two tables order them differently. The three-argument arg() replaces in one pass,
    // so the inserted text is not searched for markers again.
    const QString elenco = comuni.join(QStringLiteral(", "));
    return EseguiSQL(QStringLiteral("insert into %1 (%2) select %2 from %3").arg(destinazione, elenco, origine),
                     {destinazione, origine}, QStringLiteral("Aggiorna tabella: ") + destinazione);
}

enum class TModoXML { Restore, Importa };

// The main window reads again what it keeps of the rows.
void AvvisaDatiRipristinati()
{
    // The hook is tested because it may not be set.
    if (InviaMessaggioMainForm)
        InviaMessaggioMainForm(WM_DATI_RIPRISTINATI, 0, 0);
}

// Common path of the two XML operations. A restore drops each table of the set and loads it anew;
// an import keeps the existing tables, adds the rows they lack and creates the tables that are
// missing. Everything up to the commit belongs to one transaction, so a failure part-way undoes
// both kinds of change.
void RipristinaOImporta(TModoXML modo)
{
    const bool restore = modo == TModoXML::Restore;
    const QString routine = restore ? QStringLiteral("RestoreDatabaseInXML") : QStringLiteral("ImportaDatabaseInXML");
    const QString cartella = ScegliCartella(restore ? QStringLiteral("Cartella del backup XML da ripristinare")
                                                    : QStringLiteral("Cartella del backup XML da importare"));
    if (cartella.isEmpty() || !Connesso())
        return;
    // The full lock is taken before the transaction and the wait window exist, so a refusal can
    // simply return. From here on no path may leave the function without reaching EndLock.
    if (!StartLock(QString(), ltFull,
                   restore ? QStringLiteral("Restore database xml in corso...") : QStringLiteral("Importazione database xml in corso..."),
                   true))
        return;
    // Declared outside the try block so that the closing Fine() can be reached after an exception
    // too.
    TTransazione transazione;
    // the table a restore could not load: everything since the start is rolled back
    QString nonCaricata;
    // True only between the first possible drop of a restore and its commit. It decides whether
    // the closing message says that the restore was undone.
    bool daAnnullare = false;
    QString db;
    try {
        db = GetNomeDatabase();
        AttesaXML = CreateWaitForm(QString());
        SetTextWaitForm(AttesaXML, 1,
                        (restore ? QStringLiteral("Restore database: ") : QStringLiteral("Importazione database: ")) + db
                            + QStringLiteral(" in corso..."));
        if (transazione.Inizia()) {
            // A return inside this lambda abandons the work, not the function: the rollback, the
            // unlock and the closing of the wait window below still run.
            [&] {
                TSetXML set;
                if (!VerificaSetXML(cartella, restore, !restore, set))
                    return;
                const QString data = StampLeggibile(set.Stamp);
                const QString domanda = restore
                    ? QStringLiteral("Continuare con il restore del database ") + set.Database + QStringLiteral(" del ") + data
                    : QStringLiteral("Importare il database ") + set.Database + QStringLiteral(" del ") + data;
                // Nothing has been changed up to this question, so answering no leaves the
                // database as it was.
                if (ViewQueryMessaggio(domanda, QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI) != MR_YES)
                    return;
                const int n = int(set.File.size());
                QStringList nonImportati;
                QStringList senzaFile;
                if (restore) {
                    // a table is replaced only by its own file: one the set lacks stays as it is
                    const QStringList tabelle = TabelleSetXML();
                    for (const QString& t : tabelle)
                        if (!set.Tabelle.contains(t, Qt::CaseInsensitive))
                            senzaFile << t;
                    SetTextWaitForm(AttesaXML, 2, QStringLiteral("Importazione file xml in corso..."));
                    // Set before the loop, because the first pass may already drop a table.
                    daAnnullare = true;
                    for (int i = 1; i <= n; ++i) {
                        Respira(i);
                        const QString& T = set.Tabelle.at(i - 1);
                        SetTextWaitForm(AttesaXML, 3, QStringLiteral("Caricamento file xml: ") + set.File.at(i - 1));
                        SetTextWaitForm(AttesaXML, 4, Num(i) + QStringLiteral(" di ") + Num(n));
                        SetTextWaitForm(AttesaXML, 5, QString());
                        // Recorded before the drop, so that a failure of either the drop or the
                        // load, or an exception from them, names this table.
                        nonCaricata = T;
                        // Only a table found in the list taken before the loop is dropped; for the
                        // others the load follows directly.
                        if (tabelle.contains(T, Qt::CaseInsensitive) && !EliminaTabella(T))
                            return;
                        if (!XMLToTabella(set.File.at(i - 1), T, XMLProgressCallBack))
                            return;
                    }
                    // The files are all in: a later failure, for instance of the commit, must not
                    // be blamed on the last table.
                    nonCaricata.clear();
                } else {
                    SetTextWaitForm(AttesaXML, 2, QStringLiteral("Importazione file xml in corso..."));
                    SetTextWaitForm(AttesaXML, 3, QString());
                    SetTextWaitForm(AttesaXML, 4, QString());
                    for (int i = 1; i <= n; ++i) {
                        Respira(i);
                        const QString file = set.File.at(i - 1);
                        const QString T = set.Tabelle.at(i - 1);
                        SetTextWaitForm(AttesaXML, 3, QStringLiteral("Caricamento file xml: ") + file);
                        SetTextWaitForm(AttesaXML, 4, Num(i) + QStringLiteral(" di ") + Num(n));
                        SetTextWaitForm(AttesaXML, 5, QString());
                        // With no table to merge into, the file is loaded straight under its own
                        // name and the staging steps are skipped.
                        if (!EsisteTabella(T, false)) {
                            if (!XMLToTabella(file, T, XMLProgressCallBack))
                                return;
                            continue;
                        }
                        // The file goes first into a staging table, "#_" plus the table name. One
                        // left from an earlier run is dropped, or its rows would be in the way of
                        // this load.
                        const QString temp = QStringLiteral("#_") + T;
                        if (EsisteTabella(temp, false) && !EliminaTabella(temp))
                            return;
                        if (!XMLToTabella(file, temp, XMLProgressCallBack))
                            return;
                        const std::optional<QStringList> campi = GetListaNomeCampi(temp);
                        if (!campi || campi->isEmpty())
                            return;
                        // The staging table's first column acts as the key for the merge, so the
                        // outcome depends on the column order in the file. Its name enters the
                        // delete as text and must therefore be a plain name.
                        const QString F = campi->first();
                        if (!NomeSemplice(F))
                            return;
                        // rows whose first column the table already holds keep the table's values
                        if (!EseguiSQL(QStringLiteral("delete from %1 where %2 in (select %2 from %3)").arg(temp, F, T), {temp, T}))
                            return;
                        SetTextWaitForm(AttesaXML, 5, QStringLiteral("Aggiorna tabella: ") + T);
                        // A failed append does not stop the import: the file is listed for the
                        // operator at the end. The failures above return instead, and so roll back
                        // the whole import.
                        if (!AccodaPerNome(temp, T))
                            nonImportati << file;
                        EliminaTabella(temp);
                    }
                }
                // Done before the commit, since tables just loaded from XML may lack the indexes
                // and column defaults the program expects.
                VerificaIndici();
                VerificaVincoliTabelle();
                // When the commit fails in a restore, daAnnullare is still true and the closing
                // message reports the rollback.
                if (!transazione.Consolida())
                    return;
                // The transaction is closed here, ahead of the history record and the shrink,
                // which must not run inside it. The Fine() at the end of the function is then
                // called a second time. Clearing daAnnullare matters just as much: from here on
                // the new data stays, even if a later step fails.
                transazione.Fine();
                daAnnullare = false;
                // The name recorded is that of the connected database, which may differ from the
                // one in the file names.
                RegistraRestore(restore ? TTipoRestore::XML : TTipoRestore::ImportazioneXML, db, cartella);
                AvvisaDatiRipristinati();
                // A failure here ends the work without the completion message, but the data is
                // already committed.
                if (!CompattaERicostruisci(db))
                    return;
                const QString riavvio = QStringLiteral("Per rendere effettive le impostazioni, è necessario uscire e rientrare nel programma");
                // A restore whose set lacked some tables is reported as not completed, with their
                // names, because those tables still hold their earlier rows beside restored ones.
                if (restore && !senzaFile.isEmpty()) {
                    senzaFile.sort(Qt::CaseInsensitive);
                    ViewMessaggio({QStringLiteral("Restore del database ") + db + QStringLiteral(" in formato XML non completato"),
                                   QString(), QStringLiteral("Tabelle non ripristinate, lasciate come erano (file non presente nel backup):"),
                                   senzaFile.join(QStringLiteral(", ")), QString(), riavvio},
                                  QString(), MSG_KIND_ATTENZIONE);
                } else if (restore) {
                    ViewMessaggio({QStringLiteral("Restore del database ") + db + QStringLiteral(" in formato XML completato"), QString(),
                                   riavvio});
                } else {
                    ViewMessaggio({QStringLiteral("Importazione database ") + set.Database + QStringLiteral(" del ") + data
                                       + QStringLiteral(" in formato XML completato"),
                                   QString(), riavvio});
                    if (!nonImportati.isEmpty()) {
                        QStringList righe{QStringLiteral("Lista file xml non importati"), QString()};
                        righe += nonImportati;
                        ViewMsgMemoFormByList(&righe, QStringLiteral("Lista file xml non importati"), true);
                    }
                }
            }();
        }
    } catch (...) {
        // The exception goes no further, so the cleanup below runs as after a normal return.
        LogEccezione(routine);
    }
    // without the commit everything done since the start is rolled back
    transazione.Fine();
    // The lock is released only after the transaction is closed, so that whoever gets it next does
    // not meet changes still pending. The closing message comes later still, so the lock is not
    // held while the operator reads it.
    EndLock(QString(), ltFull);
    FreeWaitForm(AttesaXML);
    if (daAnnullare) {
        QStringList righe{QStringLiteral("Restore del database ") + db + QStringLiteral(" in formato XML non completato")};
        if (!nonCaricata.isEmpty())
            righe << QStringLiteral("Tabella non caricata: ") + nonCaricata;
        righe << QStringLiteral("Nessuna tabella è stata modificata");
        ViewMessaggio(righe, QString(), MSG_KIND_ERRORE);
    }
}

} // namespace

// ---------------------------------------------------------------- procedural forms

QString GetDirectoryBackup()
{
    // An empty result also means no connection; the history functions below take it as no folder
    // available.
    return Connesso() ? UniDB->GetDirectoryBackup() : QString();
}

QString GetIstanzaBackup()
{
    return Connesso() ? UniDB->GetIstanzaBackup() : QString();
}

bool EsisteFileBackup(const QString& NomeFile)
{
    // False also when there is no connection, so it does not prove that the file is missing.
    return Connesso() && UniDB->EsisteFileBackup(NomeFile);
}

bool DeleteFileBackup(const QString& PathBackup, const QString& DataStart)
{
    return Connesso() && UniDB->DeleteFileBackup(PathBackup, DataStart);
}

bool BackupDatabase(const QString& NomeDatabase, const QString& BackupFile, const QString& Nome,
                    const QString& Descrizione, bool Verifica)
{
    return Connesso() && UniDB->BackupDatabase(NomeDatabase, BackupFile, Nome, Descrizione, Verifica);
}

bool RestoreDatabase(const QString& NomeDatabase, const QString& BackupFile)
{
    if (!Connesso() || !UniDB->RestoreDatabase(NomeDatabase, BackupFile))
        return false;
    // Recorded only after the server reports success. The outcome of the record is ignored on
    // purpose of the result: the database has been restored even if its history line could not be
    // written.
    RegistraRestore(TTipoRestore::Database, NomeDatabase, BackupFile);
    AvvisaDatiRipristinati();
    return true;
}

// ---------------------------------------------------------------- restore history

namespace {

const QString kFileStoricoRestore = QStringLiteral("storico_restore.txt");
// Used both to write and to read the history lines: changing it would make the lines already in
// the file unreadable, and StoricoRestore would skip them.
const QString kFormatoStamp = QStringLiteral("yyyyMMddHHmmss");

// Tabs part the fields of a line: none may hold one.
QString campo(const QString& testo)
{
    // Line breaks go too, because the reader splits the file at CR LF: a path holding one would
    // become two broken lines.
    QString t = testo;
    return t.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The position of a code is the numeric value of its TTipoRestore, used in both directions.
// Reordering either side, or changing a code, would alter the meaning of records already stored.
const char* const kCodiciTipo[] = {"D", "X", "I"};

} // namespace

QString DescrizioneTipoRestore(TTipoRestore Tipo)
{
    switch (Tipo) {
    case TTipoRestore::Database: return QStringLiteral("Database");
    case TTipoRestore::XML: return QStringLiteral("XML");
    case TTipoRestore::ImportazioneXML: return QStringLiteral("Importazione XML");
    }
    return QString();
}

bool RestoreSostituisce(TTipoRestore Tipo)
{
    // An import leaves the rows already present and only adds to them; the other kinds replace
    // what was there.
    return Tipo != TTipoRestore::ImportazioneXML;
}

QString FileStoricoRestore(const QString& Cartella)
{
    // An empty folder must stay empty: joined to the file name it would give a path in the current
    // directory.
    return Cartella.isEmpty() ? QString() : QDir(Cartella).filePath(kFileStoricoRestore);
}

namespace {

// The record of the connected server, where it keeps one: its connection's dialect
// decides. The same session runs no other statement meanwhile: the dialect opens its own.
TDialect const* dialettoStorico()
{
    // The dialect belongs to the connection, so the pointer is asked for at each use and not kept.
    return Connesso() && UniDB->Connessione() ? &UniDB->Connessione()->Dialetto() : nullptr;
}

std::optional<TTipoRestore> tipoDaCodice(const QString& codice)
{
    // The match is exact, case included: "X" is found at position 1 and becomes TTipoRestore(1).
    // An unknown code gives nothing, and the readers skip that record.
    const auto i = std::find_if(std::begin(kCodiciTipo), std::end(kCodiciTipo),
                                [&codice](const char* k) { return codice == QLatin1String(k); });
    if (i == std::end(kCodiciTipo))
        return std::nullopt;
    return TTipoRestore(i - std::begin(kCodiciTipo));
}

} // namespace

// Tries the server first and falls back to the text file in the backup folder. True means the
// record was written in one of the two places, false in neither; the operator gets a message
// whenever the server refused or the file failed.
bool RegistraRestore(TTipoRestore Tipo, const QString& NomeDatabase, const QString& File)
{
    // The program's account is preferred; when it is blank, the user name held in AppInfo is
    // recorded instead.
    const QString account = PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount.trimmed();
    const TRestoreRegistrato r{QDateTime::currentDateTime(),
                               NormalizzaNomeDatabase(NomeDatabase),
                               QString::fromLatin1(kCodiciTipo[int(Tipo)]),
                               account.isEmpty() ? PrgConf.AppInfo.UserName : account,
                               PrgConf.AppInfo.NomeComputer,
                               File};
    // A restore replaces the database the whole office uses: the record goes where
    // every workstation reads it, when the server keeps one.
    QString rifiuto;
    if (const TDialect* d = dialettoStorico()) {
        try {
            // False without an exception means that the server made no record: the file is used
            // and nothing is said about the server. An exception also leads to the file, but its
            // text is shown.
            if (d->RegistraRestore(*UniDB->Connessione(), r, QString::fromLatin1(DATABASE_STORICO_RESTORE)))
                return true;
        } catch (...) {
            rifiuto = GetMessaggioEccezione();
            // A non-empty rifiuto is what marks the server's refusal further down, so an exception
            // without a message needs a text of its own.
            if (rifiuto.isEmpty())
                rifiuto = QStringLiteral("errore sconosciuto");
        }
    }
    const QString nome = FileStoricoRestore(GetDirectoryBackup());
    QString errore;
    if (nome.isEmpty()) {
        errore = QStringLiteral("cartella dei backup non disponibile");
    } else {
        // Six fields in a fixed order, which StoricoRestore reads by position. The time goes first
        // and the type is its one-letter code; neither needs campo() since they cannot hold a tab.
        const QStringList campi{r.Data.toString(kFormatoStamp), campo(r.Database), r.Tipo, campo(r.Utente),
                                campo(r.Computer), campo(r.File)};
        try {
            AccodaRigheFile(nome, {campi.join(QLatin1Char('\t'))});
        } catch (...) {
            errore = GetMessaggioEccezione();
        }
    }
    // The restore itself is done: the operator learns where its line went, or that it
    // went nowhere, and the log keeps it too.
    QStringList righe;
    if (!rifiuto.isEmpty())
        righe << QStringLiteral("Il restore del database ") + NomeDatabase
                     + QStringLiteral(" non è stato registrato sul server ") + UniDB->ParametriServer().Descrizione()
                     + QLatin1Char(':')
              << rifiuto << QString();
    // With no error and no refusal the file was the expected place, so the function ends in
    // silence. After a refusal the same success is reported, because other workstations will not
    // see this line.
    if (errore.isEmpty()) {
        if (righe.isEmpty())
            return true;
        righe << QStringLiteral("È stato registrato su questa postazione, nel file ") + nome
                     + QStringLiteral(": lo elenca \"History Restore\" di questa postazione, non quello delle altre.");
    } else {
        righe << QStringLiteral("Il restore del database ") + NomeDatabase + QStringLiteral(" non è stato registrato")
                     + (nome.isEmpty() ? QString() : QStringLiteral(" nel file ") + nome) + QLatin1Char(':')
              << errore;
    }
    ScriviLog(righe);
    ViewMessaggio(righe, QString(), MSG_KIND_ATTENZIONE);
    return errore.isEmpty();
}

QVector<TVoceRestore> StoricoRestore(const QString& Cartella)
{
    QVector<TVoceRestore> out;
    QFile f(FileStoricoRestore(Cartella));
    // A file that cannot be opened gives an empty history without a message: before the first
    // record there is no file.
    if (Cartella.isEmpty() || !f.open(QIODevice::ReadOnly))
        return out;
    const QStringList righe = Cp1252::decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& riga : righe) {
        const QStringList c = riga.split(QLatin1Char('\t'));
        // Lines with fewer than six fields are skipped, as are those below with an invalid time or
        // an unknown type, so one damaged line does not hide the rest. Fields beyond the sixth are
        // ignored.
        if (c.size() < 6)
            continue;
        TVoceRestore v;
        v.Data = QDateTime::fromString(c[0], kFormatoStamp);
        const std::optional<TTipoRestore> tipo = tipoDaCodice(c[2]);
        if (!v.Data.isValid() || !tipo)
            continue;
        v.Database = c[1];
        v.Tipo = *tipo;
        v.Utente = c[3];
        v.Computer = c[4];
        v.File = c[5];
        out << v;
    }
    // Newest first. The stamp has no fraction of a second, and two records of the same second keep
    // the order they have in the file.
    std::stable_sort(out.begin(), out.end(), [](const TVoceRestore& a, const TVoceRestore& b) { return a.Data > b.Data; });
    return out;
}

QString DoveStoricoRestore()
{
    const TDialect* d = dialettoStorico();
    if (d && d->Motore() == TMotoreDB::PostgreSQL)
        return QStringLiteral("Server: ") + UniDB->ParametriServer().Descrizione();
    return QStringLiteral("Cartella: ") + GetDirectoryBackup();
}

// Joins the local file's records with those of the server, since a restore the server refused is
// found only in the file of the workstation that ran it.
QVector<TVoceRestore> StoricoRestoreRegistrati()
{
    QVector<TVoceRestore> out = StoricoRestore(GetDirectoryBackup());
    const TDialect* d = dialettoStorico();
    if (!d)
        return out;
    std::optional<QList<TRestoreRegistrato>> server;
    try {
        server = d->RestoreRegistrati(*UniDB->Connessione(), QString::fromLatin1(DATABASE_STORICO_RESTORE));
    } catch (...) {
        // what this workstation's folder holds is still shown
        ViewMessaggio({QStringLiteral("Impossibile leggere lo storico dei restore sul server ")
                           + UniDB->ParametriServer().Descrizione() + QLatin1Char(':'),
                       GetMessaggioEccezione()},
                      QString(), MSG_KIND_ATTENZIONE);
    }
    // Empty when the server gave no list or when the read above failed; the local records are
    // returned in both cases.
    if (!server)
        return out;
    for (const TRestoreRegistrato& r : *server) {
        const std::optional<TTipoRestore> tipo = tipoDaCodice(r.Tipo);
        if (r.Data.isValid() && tipo)
            out << TVoceRestore{r.Data, r.Database, *tipo, r.Utente, r.Computer, r.File};
    }
    // The server's rows were appended after the local ones, already sorted, so the whole list is
    // sorted again. At equal times the local record comes first.
    std::stable_sort(out.begin(), out.end(), [](const TVoceRestore& a, const TVoceRestore& b) { return a.Data > b.Data; });
    return out;
}

int GetNumeroUtentiConnessi(const QString& ExeName)
{
    return Connesso() ? UniDB->GetNumeroUtentiConnessi(ExeName) : 0;
}

TListaUtentiConnessi GetListaUtentiConnessi()
{
    return Connesso() ? UniDB->GetListaUtentiConnessi() : TListaUtentiConnessi();
}

qint64 GetDimensioneDatabase(const QString& NomeDatabase)
{
    // Without a connection the result is -1, which cannot be taken for a real size.
    return Connesso() ? UniDB->GetDimensioneDatabase(NomeDatabase) : -1;
}

double GetSizeDatabaseFile(const QString& NomeDatabase, const QString& NomeFile)
{
    return Connesso() ? UniDB->GetSizeDatabaseFile(NomeDatabase, NomeFile) : 0;
}

// ---------------------------------------------------------------- XML sets

QString NomeFileSetXML(const QString& Database, const QString& Stamp, const QString& Tabella)
{
    return Database + QLatin1Char('@') + Stamp + QLatin1Char('@') + Tabella + QStringLiteral(".xml");
}

// Splits a set's file name into its three parts. The outputs are written only once every check has
// passed; on false they keep what the caller had in them.
bool LeggiNomeFileSetXML(const QString& NomeFile, QString& Database, QString& Stamp, QString& Tabella)
{
    const QString nome = QFileInfo(NomeFile).fileName();
    const int chiocciola = int(nome.indexOf(QLatin1Char('@')));
    if (chiocciola < 0)
        return false;
    const QString resto = nome.mid(chiocciola + 1);
    if (resto.indexOf(QLatin1Char('@')) != kCifreStamp)
        return false;
    // isDigit() also accepts digits of other scripts, hence the limit to ASCII.
    for (int i = 0; i < kCifreStamp; ++i)
        if (!resto.at(i).isDigit() || resto.at(i).unicode() > 127)
            return false;
    QString tabella = resto.mid(kCifreStamp + 1);
    if (tabella.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        tabella.chop(4);
    // The table name read here later goes into drop, delete and insert statements as text, so
    // anything but a plain name is refused.
    if (!NomeSemplice(tabella))
        return false;
    Database = nome.left(chiocciola);
    Stamp = resto.left(kCifreStamp);
    Tabella = tabella;
    return true;
}

// A single column whose type is not known is enough to leave the whole table out. A table without
// columns, or whose columns cannot be read, also counts as not representable.
bool TabellaRappresentabileXML(const QString& NomeTabella)
{
    if (!Connesso())
        return false;
    try {
        const TFieldDefs campi = UniDB->Connessione()->ColonneTabella(NomeTabella);
        if (campi.isEmpty())
            return false;
        for (const TFieldDef& c : campi) {
            TTipoCampo tipo = tcUnknown;
            if (!TipoCampoDaCampoDati(c, tipo) || tipo == tcUnknown)
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

QStringList TabelleSetXML()
{
    QStringList out;
    // A table list that cannot be read becomes an empty one, so callers cannot tell that case from
    // a database without suitable tables.
    for (const QString& t : TabelleDelDatabase().value_or(QStringList()))
        if (TabellaRappresentabileXML(t))
            out << t;
    return out;
}

void BackupDatabaseInXML()
{
    TWaitForm* attesa = nullptr;
    // the set is written into a hidden folder and moved beside the others only once whole:
    // a backup that failed or stopped half-way leaves no set a restore would take for one
    QString parziale;
    try {
        const QString cartella = ScegliCartella(QStringLiteral("Cartella del backup XML"));
        if (cartella.isEmpty() || !Connesso())
            return;
        const QString D = GetNomeDatabase();
        attesa = CreateWaitForm(QString());
        SetTextWaitForm(attesa, 1, QStringLiteral("Backup database: ") + D + QStringLiteral(" in corso..."));
        // Checked first because TabelleSetXML would return an empty list on a failed read, and the
        // backup would seem complete with no tables in it.
        if (!GetListaTabelle(D, false)) {
            FreeWaitForm(attesa);
            return;
        }
        const QStringList tabelle = TabelleSetXML();
        QStringList escluse;
        // Tables the set cannot hold are gathered here and named in the final message, so the
        // operator knows the XML files do not cover them.
        for (const QString& t : TabelleDelDatabase().value_or(QStringList()))
            if (!tabelle.contains(t))
                escluse << t;
        // Taken once and used in every file name: VerificaSetXML refuses a folder whose stamps
        // differ.
        const QString S = GetStringaDataOra(false, QDateTime::currentDateTime());
        parziale = cartella + QLatin1Char('.') + D + QLatin1Char('@') + S + QStringLiteral(".parziale/");
        QDir(parziale).removeRecursively();
        QStringList falliti;
        // If the folder cannot be made, every table counts as failed: both loops are skipped and
        // the common cleanup and error message follow.
        if (!QDir().mkpath(parziale))
            falliti = tabelle;
        const int n = int(tabelle.size());
        for (int i = 1; i <= n && falliti.isEmpty(); ++i) {
            const QString& T = tabelle.at(i - 1);
            SetTextWaitForm(attesa, 2, QStringLiteral("Tabella: ") + T);
            SetTextWaitForm(attesa, 3, Num(i) + QStringLiteral(" di ") + Num(n));
            // The loop ends at the first failure, so the message names that table and not the ones
            // never tried.
            if (!TabellaToXML(T, parziale + NomeFileSetXML(D, S, T), true))
                falliti << T;
            Respira(i);
        }
        QStringList spostati;
        for (int i = 0; i < n && falliti.isEmpty(); ++i) {
            const QString nome = NomeFileSetXML(D, S, tabelle.at(i));
            // QFile::rename does not overwrite, so a file already there under the same name has to
            // go first.
            QFile::remove(cartella + nome);
            if (QFile::rename(parziale + nome, cartella + nome))
                spostati << cartella + nome;
            else
                falliti << tabelle.at(i);
        }
        // If one move fails, the files already moved are deleted, so that no partial set stays in
        // the chosen folder.
        if (!falliti.isEmpty())
            for (const QString& f : spostati)
                QFile::remove(f);
        QDir(parziale).removeRecursively();
        // Tells the handler below that the hidden folder has already been dealt with.
        parziale.clear();
        FreeWaitForm(attesa);
        // a set with a table missing is no backup: the operator must know
        if (!falliti.isEmpty()) {
            ViewMessaggio(QStringList{QStringLiteral("Backup del database ") + D + QStringLiteral(" in formato XML non completato"),
                                      QStringLiteral("Tabelle non salvate:")}
                              + falliti + QStringList{QString(), QStringLiteral("I file del backup incompleto sono stati eliminati")},
                          QString(), MSG_KIND_ERRORE);
            return;
        }
        QStringList righe{QStringLiteral("Backup del database ") + D + QStringLiteral(" in formato XML completato")};
        if (!escluse.isEmpty()) {
            escluse.sort(Qt::CaseInsensitive);
            righe << QString() << QStringLiteral("Tabelle non comprese (colonne non rappresentabili in XML, salvate dal backup del database):")
                  << escluse.join(QStringLiteral(", "));
        }
        ViewMessaggio(righe);
    } catch (...) {
        FreeWaitForm(attesa);
        // The test is essential: QDir with an empty path is the current directory, and removing
        // that recursively would delete unrelated files.
        if (!parziale.isEmpty())
            QDir(parziale).removeRecursively();
        LogEccezione(QStringLiteral("BackupDatabaseInXML"));
    }
}

void RestoreDatabaseInXML()
{
    RipristinaOImporta(TModoXML::Restore);
}

void ImportaDatabaseInXML()
{
    RipristinaOImporta(TModoXML::Importa);
}

// Max above zero adds a percentage; -1 means the total is unknown, so the count is shown, as in
// "350 elementi"; with other values the description stands alone. It writes to AttesaXML, the
// window of the running restore or import; the backup has its own window and does not use this
// function.
int XMLProgressCallBack(const QString& Descr, int Position, int Max)
{
    QString testo = Descr;
    if (Max > 0)
        testo += QLatin1Char(' ') + Num(CalcolaPercentuale(Max, Position)) + QLatin1Char('%');
    else if (Max == -1)
        testo += QLatin1Char(' ') + Num(Position) + QStringLiteral(" elementi ");
    SetTextWaitForm(AttesaXML, 5, testo);
    return 0;
}
