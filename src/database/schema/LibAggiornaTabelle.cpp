/*
 * Brings tables up to date from delivered XML files and from an old DBF archive, and repairs
 * missing indexes and column constraints across the database. Both import routes end in
 * AggiornaTabella, which compares the delivery's stamp with the one saved for the table, backs the
 * table up, replaces its rows in a transaction and records the new stamp last. The index and
 * constraint passes instead walk the list built by TabelleDelDatabase. Progress goes to the splash
 * form or a wait form, and locks, forms and data sets are released after the catch blocks so that
 * an exception does not skip them.
 */
#include "database/schema/LibAggiornaTabelle.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibDescrizioni.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/locks/LibLockUtils.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/engine/NomeSQL.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSplashForm.h"
#include "frame/LibWaitForm.h"
#include "platform/UiService.h"

#include <QDateTime>
#include "database/schema/LibDBF.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {

QString Num(int n)
{
    return IntToStr(n);
}

QString StampOra()
{
    return GetStringaDataOra(true, QDateTime::currentDateTime());
}

QString ChiaveStamp(const QString& tabella)
{
    return QString::fromLatin1(PREFISSO_STAMP_IMPORTA_DATI) + tabella;
}

void Avvisa(const TProgressCallBack& cb, const QString& testo)
{
    // The callback may be empty. The two zeros mean plain text without a counter, and an empty
    // text clears the line when ImportaDatiProgressCallBack is the receiver.
    if (cb)
        cb(testo, 0, 0);
}

// The file's last-write time as 14 digits; empty (after the message) when unreadable.
QString StampFile(const QString& file)
{
    // A missing file yields an invalid date and so takes the same message path as an unreadable
    // one.
    const QDateTime quando = QFileInfo::exists(file) ? GetDataUltimaModifica(file) : QDateTime();
    if (quando.isValid())
        return GetStringaDataOra(false, quando);
    // errno is copied before the message is built, because later library calls may overwrite it; a
    // zero is reported as ENOENT so that the text does not speak of success.
    const int errore = errno;
    ViewMessaggio({QStringLiteral("Impossibile leggere la data ultima modifica del file: ") + file,
                   QStringLiteral("Errore: ") + QString::fromLocal8Bit(std::strerror(errore ? errore : ENOENT))},
                  QString(), MSG_KIND_INFORMAZIONE);
    return QString();
}

void EliminaFileConsegnato(const QString& file)
{
    // Write permission comes first because some platforms refuse to delete a read-only file.
    // Neither result is checked: a delivery that stays behind is recognised by its stamp at the
    // next run and deleted then.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QFile::remove(file);
}

// True when the table already holds that delivery (or a later one).
bool GiaApplicato(const QString& tabella, const QString& stamp)
{
    const QString salvato = LeggiDescrizione(ChiaveStamp(tabella));
    // The stamps are compared as text, which follows time only while they have a fixed width and
    // run from year to second: "20240301120000" is then later than "20240229235959". A table with
    // no saved stamp counts as not yet updated.
    return !salvato.isEmpty() && salvato >= stamp;
}

// Every table of the current database, unsorted; nothing when it cannot be read.
std::optional<QStringList> TabelleDatabase()
{
    return TabelleDelDatabase();
}

} // namespace

std::optional<QStringList> TabelleDelDatabase()
{
    std::optional<QStringList> tabelle = GetListaTabelle(GetNomeDatabase(), false);
    // The empty optional is passed on, so callers can tell a catalogue that could not be read from
    // a database without tables.
    if (!tabelle)
        return tabelle;
    const QString listaLock = QStringLiteral("locks_") + GetNomeDatabase().toLower();
    QStringList out;
    for (const QString& t : *tabelle) {
        // These names are skipped without a log entry. For a database called Dati the second test
        // drops "locks_dati" in any letter case.
        if (t.contains(QLatin1Char('#')) || t.compare(listaLock, Qt::CaseInsensitive) == 0)
            continue;
        // the program makes no table so named: one made otherwise is neither read nor dropped by name
        if (!IsNomeSQL(t)) {
            ScriviLog({QStringLiteral("Tabella ignorata: ") + MessaggioNomeSQLNonValido(t, QStringLiteral("catalogo del database"))});
            continue;
        }
        out << t;
    }
    return out;
}

// ---------------------------------------------------------------- delivered data tables

void AggiornaTabelleDaImportaDati()
{
    // Declared outside the try so that the release at the end runs after an exception too, and
    // only if the lock was really obtained.
    bool lockPreso = false;
    try {
        SetProgressSplashForm(QStringLiteral("Verifica tabelle da aggiornare in corso... "), 0, 0);
        const QStringList lista = GetListaFile(PrgConf.Dirs.ImportaDati + QStringLiteral("*.xml"));
        if (lista.isEmpty())
            return;
        lockPreso = StartLockOperazione(QString::fromLatin1(LOCK_AGGIORNA_TABELLE),
                                        QStringLiteral("Aggiornamento tabelle da \"Importa Dati\""), true);
        if (!lockPreso)
            return;
        const int n = int(lista.size());
        for (int i = 1; i <= n; ++i) {
            const QString file = lista.at(i - 1);
            // The list was read before the lock was taken, so another workstation may have applied
            // and deleted this file in between.
            if (!QFileInfo::exists(file))
                continue;
            // Only the last suffix is removed and the rest is lowered: "Clienti.xml" updates the
            // table "clienti". The same spelling then serves for the stamp key.
            const QString tabella = QFileInfo(file).completeBaseName().toLower();
            if (!IsNomeSQL(tabella)) {
                // the name becomes a table's: a file named otherwise is left where it is
                ViewMessaggio({QStringLiteral("Nome file non valido per una tabella: ") + file,
                               MessaggioNomeSQLNonValido(tabella, QStringLiteral("file ") + file)},
                              QString(), MSG_KIND_INFORMAZIONE);
                continue;
            }
            SetProgressSplashForm(QStringLiteral("Aggiornamento tabella: ") + tabella, i, n);
            SetFooterSplashForm(QStringLiteral("Tabella: ") + Num(i) + QStringLiteral(" di ") + Num(n));
            const QString stamp = StampFile(file);
            if (stamp.isEmpty())
                continue;
            // The stamp is kept apart from the table and can outlive it, so the table must exist
            // as well; otherwise a dropped table would never be rebuilt from its delivery.
            if (EsisteTabella(tabella, false) && GiaApplicato(tabella, stamp)) {
                EliminaFileConsegnato(file);
                continue;
            }
            TVirtualTable* dati = XMLToTabellaVirtuale(file, ImportaDatiProgressCallBack);
            if (!dati)
                continue;
            const bool applicato = AggiornaTabella(tabella, dati, stamp, ImportaDatiProgressCallBack);
            // AggiornaTabella only reads the data set, so it is released here whether or not the
            // update succeeded.
            UnlockTabella(dati);
            // a delivery that could not be applied stays for the next start
            if (applicato)
                EliminaFileConsegnato(file);
        }
        SetProgressSplashForm(QStringLiteral("Aggiornamento tabelle completata"), 0, 0);
        SetFooterSplashForm(QString());
    } catch (...) {
        // An exception ends the whole loop, not just the current file; the files not yet reached
        // stay in the folder for the next run.
        LogEccezione(QStringLiteral("AggiornaTabelleDaImportaDati"));
    }
    if (lockPreso)
        EndLockOperazione(QString::fromLatin1(LOCK_AGGIORNA_TABELLE));
}

// True means that the table holds the delivery, also when it already did and nothing was written.
// The data set stays the caller's. On false the saved stamp has not moved forward, so the same
// delivery is tried again.
bool AggiornaTabella(const QString& NomeTabella, TDataSet* DataSet, const QString& Stamp,
                     const TProgressCallBack& ProgressCallBack)
{
    if (!DataSet)
        return false;
    const QString T = NomeTabella;
    try {
        const bool esiste = EsisteTabella(T, false);
        if (esiste && GiaApplicato(T, Stamp))
            return true;
        const QString B = QStringLiteral("imp_") + StampOra();
        // A leftover with the backup's name must go before the copy; if it cannot be dropped, the
        // update stops with the table still untouched.
        if (EsisteTabella(B, false) && !EliminaTabella(B))
            return false;
        // The stamp is written only once the rows are in. An interruption before this point
        // therefore leads to a repeated import, not to a delivery wrongly taken as applied.
        auto riuscito = [&] {
            Avvisa(ProgressCallBack, QString());
            return SalvaDescrizione(ChiaveStamp(T), Stamp);
        };

        if (!esiste) {
            // A new table has no old rows to protect, so this branch needs neither backup nor
            // transaction.
            if (CopiaTabella(DataSet, T, batCopy) && CreaIndice(T))
                return riuscito();
            return false;
        }

        Avvisa(ProgressCallBack, QStringLiteral("Backup tabella imp: ") + T + QStringLiteral(" in ") + B + QStringLiteral(" corso..."));
        if (!CopiaTabella(T, B))
            return false;
        // This count has two uses: it proves the backup complete before anything is removed, and
        // after a failure it tells whether the old rows came back.
        const int righe = GetNumeroRecord(T);
        if (righe != GetNumeroRecord(B)) {
            ViewMessaggio({QStringLiteral("Funzione: AggiornaTabella"), QStringLiteral("Copia tabella non andata a buon fine"),
                           QStringLiteral("Numero records differenti")},
                          QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        Avvisa(ProgressCallBack, QStringLiteral("Aggiornamento tabella: ") + T + QStringLiteral(" in corso..."));
        // the replacement is one transaction: a step that fails gives the old rows back
        TTransazione transazione;
        bool ok = transazione.Inizia();
        if (ok) {
            // A table for which the lookup gives -1 is dropped and created again from the data
            // set, so its columns follow the delivery. Any other table keeps its structure and
            // only has its rows replaced.
            if (GetIdResDaNomeTabella(T) == -1)
                ok = EliminaTabella(T) && CopiaTabella(DataSet, T, batCopy) && CreaIndice(T);
            else
                ok = SvuotaTabella(T, 0) && ImportaTabella(T, DataSet, ProgressCallBack);
            // The commit belongs to the chain: if it is refused, ok turns false and the recovery
            // check below runs as for any failed step.
            if (ok)
                ok = transazione.Consolida();
        }
        // Called on success and on failure alike, and before the backup is dropped or the rows are
        // counted, so that those steps see the table after the transaction has ended.
        transazione.Fine();
        if (ok) {
            // The backup goes only after the commit. Its result is ignored, since a copy left over
            // does not undo an import that succeeded.
            EliminaTabella(B);
            return riuscito();
        }

        // the new rows are not in: the table must at least be back as it was
        if (!EsisteTabella(T, false) || GetNumeroRecord(T) != righe) {
            Avvisa(ProgressCallBack, QStringLiteral("Recupero tabella ") + T + QStringLiteral(" in corso..."));
            EliminaTabella(T);
            // The index is created again because the table was dropped just before. The backup is
            // not deleted on this path, whether or not the recovery works, and the messages give
            // its name.
            if (!(EsisteTabella(B, false) && CopiaTabella(B, T) && CreaIndice(T))) {
                ViewMessaggio({QStringLiteral("Funzione: AggiornaTabella"), QStringLiteral("Impossibile recuperare la tabella: ") + T,
                               QStringLiteral("Copia della tabella: ") + B, QStringLiteral("Contattare il servizio assistenza")},
                              QString(), MSG_KIND_ERRORE);
                return false;
            }
        }
        Avvisa(ProgressCallBack, QString());
        ViewMessaggio({QStringLiteral("Aggiornamento tabella non riuscito: ") + T,
                       QStringLiteral("La tabella è rimasta com'era; copia di sicurezza: ") + B},
                      QString(), MSG_KIND_ATTENZIONE);
        // False even though the old rows are in place: the delivery was not applied, so the caller
        // must keep its file.
        return false;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AggiornaTabella"), {QStringLiteral("Nome tabella: ") + T});
        return false;
    }
}

// Fills the table from the old archive only while it has no rows, so data already entered is never
// replaced. False covers both a failure and the cases where there is nothing to import, such as a
// filled table or no archive.
bool AggiornaAnagraficaUnicaDaDBF()
{
    TVirtualTable* dati = nullptr;
    bool esito = false;
    try {
        const QString T = GetNomeTabella(0, meMessaggio);
        if (T.isEmpty())
            return false;
        if (GetNumeroRecord(T) > 0)
            return false;
        SetProgressSplashForm(QStringLiteral("Verifica aggiornamento tabella anagrafica unica in corso... "), 0, 0);
        // the old archive may be spelled in any case
        const QString F = TrovaFileDBF(PrgConf.OldDirs.Dati + QString::fromLatin1(FILE_ANAGRAFICA_DBF));
        if (F.isEmpty())
            return false;
        dati = ApriTabellaDBF(F);
        if (!dati)
            return false;
        // An archive without rows counts as done; neither the table nor its stamp is touched.
        if (dati->RecordCount() == 0) {
            esito = true;
        } else {
            const QString stamp = StampFile(F);
            // Without a stamp there is nothing to record the import under, so it is skipped and
            // the result stays false; StampFile has already told the user.
            if (!stamp.isEmpty()) {
                esito = AggiornaTabella(T, dati, stamp, ImportaDatiProgressCallBack);
                SetProgressSplashForm(QStringLiteral("Aggiornameto anagrafica unica completata"), 0, 0);
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaAnagraficaUnicaDaDBF"));
        esito = false;
    }
    if (dati)
        UnlockTabella(dati);
    return esito;
}

// ---------------------------------------------------------------- indexes

bool VerificaIndici()
{
    TWaitForm* attesa = nullptr;
    TUniQuery* q = nullptr;
    bool esito = false;
    try {
        const QString db = GetNomeDatabase();
        attesa = CreateWaitForm(QString());
        SetTextWaitForm(attesa, 1, QStringLiteral("Verifica indici database ") + db + QStringLiteral(" in corso..."));
        q = EseguiQuery(QStringLiteral("select * from ") + QString::fromLatin1(TBL_FILE_RES));
        if (q) {
            SetTextWaitForm(attesa, 2, QStringLiteral("Creazione indici database ") + db + QStringLiteral(" in corso..."));
            SetTextWaitForm(attesa, 3, QString());
            SetTextWaitForm(attesa, 4, QString());
            const int n = q->RecordCount();
            int i = 0;
            for (q->First(); !q->Eof(); q->Next()) {
                const QString R = q->FieldByName(QStringLiteral("key1")).AsString();
                SetTextWaitForm(attesa, 3, QStringLiteral("Nome file res: ") + R);
                SetTextWaitForm(attesa, 4, Num(++i) + QStringLiteral(" di ") + Num(n));
                QString T;
                GetNomeTabellaDaFileRes(R, T);
                // A res file may give no table name, or name a table this database does not have;
                // both are passed over.
                if (!T.isEmpty() && EsisteTabella(T, false) && !EsisteIndice(T))
                    CreaIndiceDaFileRes(R);
            }
            ChiudiDataSet(q);
            const std::optional<QStringList> tabelle = TabelleDatabase();
            if (tabelle) {
                const int m = int(tabelle->size());
                for (int k = 0; k < m; ++k) {
                    const QString& T = tabelle->at(k);
                    SetTextWaitForm(attesa, 3, QStringLiteral("Tabella: ") + T);
                    SetTextWaitForm(attesa, 4, Num(k + 1) + QStringLiteral(" di ") + Num(m));
                    if (!EsisteIndice(T))
                        CreaIndice(T);
                }
                // True says that both passes reached their end; the results of the single index
                // creations are not part of it.
                esito = true;
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("VerificaIndici"));
        esito = false;
    }
    if (q)
        ChiudiDataSet(q);
    FreeWaitForm(attesa);
    return esito;
}

bool RebuildIndici()
{
    TWaitForm* attesa = nullptr;
    bool esito = false;
    try {
        attesa = CreateWaitForm(QString());
        SetTextWaitForm(attesa, 1, QStringLiteral("Ricostruzione indici del database ") + GetNomeDatabase() + QStringLiteral(" in corso..."));
        const std::optional<QStringList> tabelle = TabelleDatabase();
        if (tabelle) {
            // Set before the loop, so a database without tables counts as success. The loop
            // condition then ends the work at the first table whose rebuild fails.
            esito = true;
            const int n = int(tabelle->size());
            for (int k = 0; k < n && esito; ++k) {
                // Events are handled at tables 0, 10, 20 and so on, which keeps the window
                // responsive without paying the cost for each table.
                if (k % 10 == 0)
                    Ui().processEvents(true);
                SetTextWaitForm(attesa, 2, QStringLiteral("Tabella: ") + tabelle->at(k));
                SetTextWaitForm(attesa, 3, Num(k + 1) + QStringLiteral(" di ") + Num(n));
                esito = RebuildIndice(tabelle->at(k));
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("RebuildIndici"));
        esito = false;
    }
    FreeWaitForm(attesa);
    return esito;
}

// ---------------------------------------------------------------- column defaults

void VerificaVincoliTabelle()
{
    QStringList ristrutturate;
    TWaitForm* attesa = nullptr;
    // Kept outside the try so that the log entry can name the table being worked on when the
    // exception came.
    QString corrente;
    try {
        const std::optional<QStringList> tabelle = TabelleDatabase();
        if (!tabelle)
            return;
        // A wait form is made only when no splash form is showing. From here on a null attesa is
        // what sends the texts of mostra to the splash form.
        if (!SplashFormVisibile())
            attesa = CreateWaitForm(QStringLiteral("VerificaVincoliTabelle"));
        auto mostra = [&](const QString& testo) {
            if (attesa)
                SetTextWaitForm(attesa, 1, testo);
            else
                SetDescrSplashForm(testo);
        };
        const int n = int(tabelle->size());
        for (int i = 1; i <= n; ++i) {
            corrente = tabelle->at(i - 1);
            const QString avanzamento = QStringLiteral("Analisi vincoli tabella in corso.. ") + Num(i) + QStringLiteral(" di ") + Num(n);
            // Shown at tables 50, 100, 150 and so on; a database of 49 tables shows this text only
            // if a table needs restructuring.
            if (i % 50 == 0)
                mostra(avanzamento);
            int vincoli = 0;
            // A count that could not be read is not taken as zero, so such a table is left alone
            // instead of being emptied and reloaded for nothing.
            if (UniDB->GetNumeroVincoliTabella(corrente, vincoli) && vincoli < 1) {
                ristrutturate << corrente;
                mostra(avanzamento + QStringLiteral(" (Ristrutturazione tabella: ") + corrente + QLatin1Char(')'));
                // The constraints are created first, and then the existing rows are taken out and
                // loaded again under them. If the creation fails, the rows are not touched.
                if (UniDB->CreaVincoliTabella(corrente)) {
                    RistrutturaVincoliTabella(corrente);
                    mostra(avanzamento);
                    SetFooterSplashForm(QString());
                }
            }
        }
        if (!ristrutturate.isEmpty()) {
            ristrutturate.prepend(QStringLiteral("Lista tabelle ristrutturate"));
            ViewMsgMemoFormByList(&ristrutturate, QStringLiteral("Attenzione"), false);
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("VerificaVincoliTabelle"), {QStringLiteral("Nome tabella: ") + corrente});
    }
    FreeWaitForm(attesa);
    SetDescrSplashForm(QString());
}

// Empties the table and reloads it from its own rows, with a backup copy as second source. True
// means the reload went through at the first attempt; a table recovered afterwards still gives
// false.
bool RistrutturaVincoliTabella(const QString& NomeTabella)
{
    if (!UniDB || !UniDB->Connesso())
        return false;
    const QString T = NomeTabella;
    // Taken before the try, so a refusal can return at once with nothing to undo.
    if (!StartLockTabellaDB(T, QStringLiteral("Ristrutturazione vincoli tabella"), false))
        return false;
    // Off only while this table's lock is held. Both are restored after the catch, in reverse
    // order, so a return added inside the try would leave locks inactive and the table locked.
    SetLocksActive(false);
    TUniQuery* q = nullptr;
    bool esito = false;
    try {
        // Opened before the table is emptied, because it is the source of the reload; it has to
        // stay open until the recovery attempts are over.
        q = EseguiQuery(QStringLiteral("select * from ") + NomeTabellaSQL(T));
        if (q) {
            const QString B = QStringLiteral("_bck_") + StampOra();
            if (CopiaTabella(T, B)) {
                // A backup with a different number of rows stops the work here, while the table
                // still has its rows.
                if (GetNumeroRecord(T) != GetNumeroRecord(B)) {
                    ViewMessaggio({QStringLiteral("Funzione: RistrutturaVincoliTabella"), QStringLiteral("Copia tabella non andata a buon fine"),
                                   QStringLiteral("Numero records differenti"), QStringLiteral("Nome tabella: ") + T},
                                  QString(), MSG_KIND_INFORMAZIONE);
                } else if (SvuotaTabella(T, 0)) {
                    if (ImportaTabella(T, q, VincoliProgressCallBack)) {
                        // The backup is dropped only after a full reload; on every other path it
                        // is left in the database.
                        EliminaTabella(B);
                        esito = true;
                    } else {
                        ViewMessaggioTesto(QStringLiteral("Impossibile ristrutturare vincoli tabella: ") + T);
                        // The open query is tried again first, then the backup. The table is
                        // emptied before each attempt because a failed one may leave part of the
                        // rows: 30 left over from 100 would otherwise become 130.
                        bool recuperata = SvuotaTabella(T, 0) && ImportaTabella(T, q);
                        if (!recuperata && EsisteTabella(B, false))
                            recuperata = SvuotaTabella(T, 0) && ImportaTabella(T, B);
                        if (!recuperata)
                            ViewMessaggio({QStringLiteral("Funzione: RistrutturaVincoliTabella"),
                                           QStringLiteral("Impossibile recuperare la tabella: ") + T,
                                           QStringLiteral("Contattare il servizio assistenza")},
                                          QString(), MSG_KIND_INFORMAZIONE);
                    }
                }
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RistrutturaVincoliTabella"), {QStringLiteral("Nome tabella: ") + T});
        esito = false;
    }
    if (q)
        ChiudiDataSet(q);
    SetLocksActive(true);
    EndLockTabellaDB(T);
    return esito;
}

// ---------------------------------------------------------------- progress

int ImportaDatiProgressCallBack(const QString& Descr, int Position, int Max)
{
    // A positive Max is a known total, so "Clienti", 3, 10 shows "Clienti 3 di 10". With -1 the
    // total is unknown and only the running count appears; other values show the text alone.
    if (Max > 0)
        SetDescrSplashForm(Descr + QLatin1Char(' ') + Num(Position) + QStringLiteral(" di ") + Num(Max));
    else if (Max == -1)
        SetDescrSplashForm(Descr + QLatin1Char(' ') + Num(Position) + QStringLiteral(" elementi "));
    else
        SetDescrSplashForm(Descr);
    return 0;
}

int VincoliProgressCallBack(const QString& Descr, int Position, int Max)
{
    // The test also keeps a zero total away from the percentage. Writing to the footer leaves the
    // description line free for the table name that VerificaVincoliTabelle shows during the
    // reload.
    if (Max > 0)
        SetFooterSplashForm(Descr + QLatin1Char(' ') + Num(CalcolaPercentuale(Max, Position)) + QLatin1Char('%'));
    else
        SetFooterSplashForm(Descr);
    return 0;
}
