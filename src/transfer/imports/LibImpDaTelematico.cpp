/*
 * Carries spreadsheet workbooks through last year's tables into this year's, in one locked
 * transaction. ImportazioneDaTelematico drives a TImportaDaTelematico through phases that must run
 * in order: set aside and empty last year's tables, load the workbooks, compact, set aside and
 * empty this year's tables, let the event handlers write them, merge this year's backups, put last
 * year's back. ListaTabelleAnnoPrecedente ties the phases together: a table enters it once
 * prepared, and loading, compacting and the final restore work from it. Apart from the compaction,
 * a phase that fails returns false or raises, and the driver then does not commit.
 */
#include "transfer/imports/LibImpDaTelematico.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibDescrizioni.h"
#include "database/engine/NomeSQL.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibWaitForm.h"
#include "platform/Exceptions.h"
#include "transfer/LibExcel.h"
#include "transfer/companion/LibDotComUIForm.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// First id the loops over ResInfoList visit; tables reached only through lower ids are neither set
// aside nor offered to the event handlers.
constexpr int ID_RES_PRIMO_QUADRO = 3;
// Id whose definition file is prepared on its own, ahead of the sections of the main definition
// file.
constexpr int ID_RES_ALTRI_DATI_AU = 500;

// Rows of the wait form, one per phase, numbered in the order in which the phases run.
enum : int {
    RIGA_BACKUP_PRECEDENTE = 2,
    RIGA_FILE_XLS = 3,
    RIGA_RICOMPATTA = 4,
    RIGA_BACKUP_CORRENTE = 5,
    RIGA_PORTING = 6,
    RIGA_RESTORE_CORRENTE = 7,
    RIGA_RESTORE_PRECEDENTE = 8,
};

// Derives last year's file name by swapping the year wherever it occurs: "QRT-2025-A.DEF" gives
// "QRT-2024-A.DEF". A name without "2025" comes back unchanged and then still points to the same
// file.
QString annoPrecedente(const QString& nome)
{
    QString r = nome;
    return r.replace(QStringLiteral("2025"), QStringLiteral("2024"));
}

// A name read from a definition file, checked before it is written into a statement.
QString nomeTabella(const QString& nome)
{
    VerificaNomeSQL(nome, QStringLiteral("definizione della tabella"));
    return NomeTabellaSQL(nome);
}

// A date cell: "dd/mm/yyyy" or "yyyy-mm-dd" (a time after a blank is dropped), or the
// spreadsheet's serial day number. Raises on anything else.
QDate dataCella(const QString& cella)
{
    QString t = cella.trimmed();
    // The text is trimmed first, so this blank is an inner one: "31/12/2024 00:00" is cut to
    // "31/12/2024".
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        t = t.left(blank);
    QDate d;
    // A separator tells a written date from a serial number. A negative number takes this branch
    // too, because of its sign, and then fails to parse.
    if (t.contains(QLatin1Char('/')) || t.contains(QLatin1Char('-'))) {
        t.replace(QLatin1Char('-'), QLatin1Char('/'));
        // With dashes turned into slashes, the first separator gives the order of the parts: at
        // index 4 the year leads ("2024-12-31"), otherwise the day does ("31/12/2024"). One-digit
        // days and months are accepted in both forms.
        if (t.indexOf(QLatin1Char('/')) == 4)
            d = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
        else
            d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
    } else {
        bool ok = false;
        const double seriale = t.toDouble(&ok); // the cell's own digits, no locale
        // Days are counted from 30/12/1899: 45292 gives 1 January 2024, and so does 45292.75,
        // since the cast drops the time of day. The last serial accepted, 2958465, is 31/12/9999.
        if (ok && seriale >= 1 && seriale < 2958466)
            d = QDate(1899, 12, 30).addDays(qint64(seriale));
    }
    // An empty cell ends here as well, so a caller that accepts missing dates has to test for them
    // first, as ImportaDatiXLS does.
    if (!d.isValid())
        throw EConvertError(QStringLiteral("Data non valida: \"%1\"").arg(cella));
    return d;
}

// Each call gets fresh parameters, and nothing is read back from them: the handlers can stop the
// import only by raising.
void evento(unsigned msg, int wParam)
{
    THandleEventParams p;
    DispatchHandleEvent(msg, wParam, 0, p);
}

} // namespace

// The derived name is the only link between a table and its backup: no list of backups is kept,
// and the restore builds the same name again ("_2024_" before the table's name). Changing the
// prefix affects both phases.
QString NomeBackupAnnoPrecedente(const QString& NomeTabella)
{
    return QStringLiteral("_2024_") + NomeTabella;
}

QString NomeBackupAnnoCorrente(const QString& NomeTabella)
{
    return QStringLiteral("_2025_") + NomeTabella;
}

// The form is created here because every phase writes its progress to it; it lives as long as the
// object, so resetting the object is what closes it.
TImportaDaTelematico::TImportaDaTelematico(const QString& APathXLS) : PathXLS(APathXLS)
{
    WaitForm = CreateWaitForm(QStringLiteral("Importazione da telematico"));
}

TImportaDaTelematico::~TImportaDaTelematico()
{
    FreeWaitForm(WaitForm);
}

bool TImportaDaTelematico::BackupTabelleAnnoPrecedente()
{
    SetTextWaitForm(WaitForm, RIGA_BACKUP_PRECEDENTE, QStringLiteral("Backup tabelle anno precedente in corso..."));
    // The destructor writes the phase's closing text on whichever return is taken, so none of the
    // exits below has to. The later phases with early returns use the same guard.
    struct Fine {
        TWaitForm* w;
        ~Fine()
        {
            SetTextWaitForm(w, RIGA_BACKUP_PRECEDENTE, QStringLiteral("Backup tabelle anno precedente completato"));
        }
    } fine{WaitForm};
    const QString inf = annoPrecedente(PrgConf.NomeFileRes);
    if (!EsisteFileTabella(inf)) {
        ViewMessaggio({QStringLiteral("File tabella non trovata: ") + inf}, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    const std::unique_ptr<IniFile> ini = FileTabellaToMemIni(inf);
    if (!ini)
        return false;
    // If a section below names this table again, the list check in BackupTabellaAnnoPrecedente
    // skips it, so being handled first does no harm.
    const QString resAltriDati = annoPrecedente(GetNomeFileRes(ID_RES_ALTRI_DATI_AU, meMessaggio));
    if (!resAltriDati.isEmpty() && !BackupTabellaAnnoPrecedente(resAltriDati))
        return false;
    for (const QString& sezione : ini->sections()) {
        // A section without a "FileRes" entry reads as empty and is passed over; it is not an
        // error.
        const QString res = ini->readString(sezione, QStringLiteral("FileRes")).trimmed();
        if (!res.isEmpty() && !BackupTabellaAnnoPrecedente(res))
            return false;
    }
    return true;
}

// Prepares one of last year's tables so that the workbooks load into an empty one. An existing
// table has its rows copied to the backup and is emptied; a missing one is created from its
// definition and gets no backup. A definition that names no table counts as success, with nothing
// to prepare.
bool TImportaDaTelematico::BackupTabellaAnnoPrecedente(const QString& NomeFileRes)
{
    QString tabella;
    try {
        const std::unique_ptr<IniFile> res = FileTabellaToMemIni(NomeFileRes);
        if (!res)
            return false;
        // Lower case is required, not cosmetic: LeggiFileXls looks a lowered file name up in the
        // list with a case-sensitive indexOf.
        tabella = res->readString(QStringLiteral("globale"), QStringLiteral("FileDBF")).trimmed().toLower();
        if (tabella.isEmpty())
            return true;
        // two ids of one table: it is prepared once
        if (ListaTabelleAnnoPrecedente.contains(tabella, Qt::CaseInsensitive))
            return true;
        VerificaNomeSQL(tabella, QStringLiteral("file ") + NomeFileRes);
        SetTextWaitForm(WaitForm, RIGA_BACKUP_PRECEDENTE, QStringLiteral("Backup tabelle anno precedente: ") + tabella);
        if (EsisteTabella(tabella, false)) {
            const QString backup = NomeBackupAnnoPrecedente(tabella);
            // The order matters: an old backup makes way first, and the rows are copied before the
            // table is emptied. Done twice in one run, this would replace the backup with the
            // emptied table, which is why the list is checked above.
            if (!EliminaTabella(backup) || !CopiaTabella(tabella, backup) || !SvuotaTabella(tabella, 0))
                return false;
            // Added only after the steps succeeded, since the restore will empty or drop whatever
            // the list holds.
            ListaTabelleAnnoPrecedente << tabella;
            return true;
        }
        const TListaCampiDef campi = GetListaCampiTabella(res.get());
        if (campi.isEmpty()) {
            ViewMessaggio({QStringLiteral("Lista campi vuota!"), QStringLiteral("Nome file res: ") + NomeFileRes},
                          QString(), MSG_KIND_ERRORE);
            return false;
        }
        // No backup is made on this path; RestoreTabelleAnnoPrecedente takes a table without one
        // as created for the run and drops it.
        if (!CreaTabella(tabella, campi) || !CreaIndice(tabella))
            return false;
        ListaTabelleAnnoPrecedente << tabella;
        return true;
    } catch (...) {
        LogEccezioneParametri(
            QStringLiteral("BackupTabellaAnnoPrecedente"),
            {QStringLiteral("Nome file res: ") + NomeFileRes, QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

// Loads the workbooks whose base name matches a prepared table and stops at the first that fails.
// Finding no match at all is a failure too, because the rest of the run would have nothing to
// carry over.
bool TImportaDaTelematico::LeggiFileXls()
{
    SetTextWaitForm(WaitForm, RIGA_FILE_XLS, QStringLiteral("Importazione file XLS in corso..."));
    struct Fine {
        TWaitForm* w;
        ~Fine() { SetTextWaitForm(w, RIGA_FILE_XLS, QStringLiteral("Importazione file XLS completato")); }
    } fine{WaitForm};
    try {
        // the companion's ".xls" and the ".xlsx" this program writes
        QStringList file = GetListaFile(PathXLS);
        // The mask ends in "*.xls", so one more letter makes it "*.xlsx".
        file << GetListaFile(PathXLS + QLatin1Char('x'));
        // Sorting the joined lists fixes the loading order. It counts when two workbooks feed one
        // table: without a key2 field, the first row for a key1 is kept.
        file.sort(Qt::CaseInsensitive);
        int importati = 0;
        for (const QString& f : file) {
            const QString tabella = QFileInfo(f).completeBaseName();
            const qsizetype i = ListaTabelleAnnoPrecedente.indexOf(tabella.toLower());
            if (i < 0) {
                // not a table of last year's program: left in the folder, untouched
                continue;
            }
            ++importati;
            const QString testo = QStringLiteral("Importazione file XLS: ") + QFileInfo(f).fileName();
            SetTextWaitForm(WaitForm, RIGA_FILE_XLS, testo);
            // The name passed on is the list's own spelling, not the file's, so the file may be in
            // any letter case.
            if (!ImportaDatiXLS(f, ListaTabelleAnnoPrecedente[i], testo))
                return false;
        }
        if (importati == 0) {
            ViewMessaggio({QStringLiteral("Nessun file xls valido per il porting")}, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("LeggiFileXls"));
        return false;
    }
}

// Appends one workbook's rows to a table. The sheets and the header are checked in full before the
// first row is written; a bad cell found later raises and makes the method return false, and the
// rows already posted are then undone by the driver's transaction, not here.
bool TImportaDaTelematico::ImportaDatiXLS(const QString& NomeFileXLS, const QString& NomeTabella,
                                          const QString& WaitMsg)
{
    QString campo;
    TUniTable* tabella = nullptr;
    // Holds a reference to the pointer, since the table is opened only further down. Being outside
    // the try, it unlocks after the catch block has cancelled a pending row.
    struct Chiudi {
        TUniTable*& t;
        ~Chiudi() { UnlockTabella(t); }
    } chiudi{tabella};
    try {
        TFileXLS xls(NomeFileXLS);
        if (!xls.HaWorkbook())
            return false;
        const QString foglio = xls.ActiveSheetName();
        auto rifiuta = [&](const QStringList& righe) {
            ViewMessaggio(righe + QStringList{QStringLiteral("Nome file XLS: ") + NomeFileXLS,
                                              QStringLiteral("Nome tabella: ") + NomeTabella},
                          QString(), MSG_KIND_ERRORE);
            return false;
        };
        // Sizes are read before the loop below changes the active sheet, because RowCount and
        // ReadText follow whichever sheet is active.
        const int righe = xls.RowCount();
        const int colonne = xls.ColCount();
        // The table's rows are the active sheet's: another sheet with data would be lost.
        const int attivo = xls.ActiveSheet();
        for (int s = 1; s <= xls.SheetCount(); ++s) {
            if (s == attivo)
                continue;
            xls.SetActiveSheet(s);
            const bool vuoto = xls.RowCount() == 0;
            const QString nome = xls.GetSheetName(s);
            // The original sheet is made active again at once, before a possible refusal, so that
            // later reads come from the table's own sheet.
            xls.SetActiveSheet(attivo);
            if (!vuoto)
                return rifiuta(
                    {QStringLiteral("Foglio non previsto dalla tabella."), QStringLiteral("Foglio: ") + nome});
        }
        tabella = ApriTabella(NomeTabella, QString(), true, true, true, false);
        if (!tabella)
            return false;
        // Tells tables with several rows per declarant from those with one; the duplicate test on
        // key1 applies only to the latter.
        const bool conKey2 = EsisteCampo(tabella, {QStringLiteral("key2")});

        // The header: every named column must be a field of the table, before any row.
        QStringList nomi;
        // Runs parallel to nomi and to each row's cells: the entry at c - 1 belongs to sheet
        // column c. Unnamed columns get a null entry to keep the positions aligned.
        std::vector<TField*> campi;
        int colKey1 = -1;
        for (int c = 1; c <= colonne; ++c) {
            const QString nome = xls.ReadText(1, c);
            nomi << nome;
            TField* f = nome.isEmpty() ? nullptr : tabella->FindField(nome);
            if (!nome.isEmpty() && !f)
                return rifiuta({QStringLiteral("Campo non trovato in tabella."), QStringLiteral("Nome campo: ") + nome,
                                QStringLiteral("Foglio: ") + foglio, QStringLiteral("Riga: 1")});
            // An unnamed column is tolerated only if it is empty all the way down; a value in it
            // would have no field to go to and would be dropped unnoticed.
            if (nome.isEmpty()) {
                for (int r = 2; r <= righe; ++r)
                    if (!xls.ReadText(r, c).isEmpty())
                        return rifiuta({QStringLiteral("Colonna senza nome di campo."),
                                        QStringLiteral("Colonna: ") + IntToStr(c),
                                        QStringLiteral("Foglio: ") + foglio});
            }
            // Stored from 0, as the cell list is indexed, while sheet columns count from 1. If two
            // columns are headed key1, the first one counts.
            if (nome.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0 && colKey1 < 0)
                colKey1 = c - 1;
            campi.push_back(f);
        }

        SetTextWaitForm(WaitForm, RIGA_FILE_XLS, WaitMsg + QStringLiteral(" Riga 0 di ") + IntToStr(righe));
        // A workbook with just a header is accepted, even one without a key1 column, since that is
        // tested row by row.
        if (righe < 2)
            return true;
        for (int r = 2; r <= righe; ++r) {
            if (r % 25 == 0)
                SetTextWaitForm(WaitForm, RIGA_FILE_XLS,
                                WaitMsg + QStringLiteral(" Riga ") + IntToStr(r) + QStringLiteral(" di ") +
                                    IntToStr(righe));
            QStringList celle;
            for (int c = 1; c <= colonne; ++c)
                celle << xls.ReadText(r, c);
            const QStringList dove{QStringLiteral("Nome file XLS: ") + NomeFileXLS,
                                   QStringLiteral("Nome tabella: ") + NomeTabella,
                                   QStringLiteral("Riga: ") + IntToStr(r)};
            if (colKey1 < 0) {
                ViewMessaggio(QStringList{QStringLiteral("Nome campo Key1 non presente.")} + dove, QString(),
                              MSG_KIND_ERRORE);
                return false;
            }
            const QString key1 = celle[colKey1];
            if (key1.isEmpty()) {
                ViewMessaggio(QStringList{QStringLiteral("Valore campo Key1 non presente.")} + dove, QString(),
                              MSG_KIND_ERRORE);
                return false;
            }
            // One row per declarant: a code already loaded, from this workbook or an earlier one,
            // is skipped and the first row stands. The table was emptied beforehand, so old data
            // cannot cause a match.
            if (!conKey2 && tabella->Locate(QStringLiteral("key1"), key1, loCaseInsensitive))
                continue;
            bool vuota = true;
            // A row that holds nothing but its key1 carries no data, so no record is made for it.
            for (int c = 0; c < colonne && vuota; ++c)
                vuota = c == colKey1 || celle[c].isEmpty();
            if (vuota)
                continue;
            tabella->Append();
            for (int c = 0; c < colonne; ++c) {
                TField* f = campi[size_t(c)];
                if (!f)
                    continue;
                // Kept outside the try so that the log can name the column being written when a
                // conversion raises.
                campo = nomi[c];
                const QString& v = celle[c];
                switch (f->DataType()) {
                case ftString:
                    f->SetAsString(v);
                    break;
                case ftDate:
                case ftDateTime:
                    // Tested here because dataCella raises on empty text.
                    if (v.isEmpty())
                        f->Clear();
                    else
                        f->SetAsDate(dataCella(v));
                    break;
                case ftSmallint:
                case ftInteger:
                case ftLargeint:
                case ftFloat:
                case ftBCD:
                case ftFMTBcd:
                    f->SetAsString(v);
                    break;
                default:
                    break;
                }
            }
            tabella->Post();
        }
        return true;
    } catch (...) {
        // Appending leaves the table in an insert state until Post; the half-filled row is
        // cancelled before the guard unlocks the table.
        if (tabella && tabella->State() != dsBrowse && tabella->Active())
            tabella->Cancel();
        LogEccezioneParametri(QStringLiteral("ImportaDatiXLS"),
                              {QStringLiteral("Nome file XLS: ") + NomeFileXLS,
                               QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("Nome campo: ") + campo});
        return false;
    }
}

// Compacts the loaded rows of each declarant in the tables that have key2. It must follow the
// loading and precede Importa, which works on the result. An exception is logged and the next
// table is tried, and the run goes on regardless.
void TImportaDaTelematico::RicompattaElementiTabelleAnnoPrecedente()
{
    SetTextWaitForm(WaitForm, RIGA_RICOMPATTA, QStringLiteral("Ricompatta elementi in corso..."));
    for (const QString& tabella : ListaTabelleAnnoPrecedente) {
        try {
            if (!EsisteCampo(tabella, {QStringLiteral("key2")}))
                continue;
            SetTextWaitForm(WaitForm, RIGA_RICOMPATTA, QStringLiteral("Ricompatta elementi: ") + tabella);
            TUniQuery* q =
                EseguiQuery(TIstruzioneSQL(QStringLiteral("select distinct key1 from ") + nomeTabella(tabella)));
            if (!q)
                break;
            QStringList codici;
            for (q->First(); !q->Eof(); q->Next())
                codici << q->Fields(0).AsString().trimmed();
            // The codes are copied out and the query closed first, so no cursor is open on the
            // table while its rows are being rewritten.
            ChiudiDataSet(q);
            for (const QString& cf : codici) {
                if (cf.isEmpty())
                    continue;
                SetTextWaitForm(WaitForm, RIGA_RICOMPATTA,
                                QStringLiteral("Ricompatta elementi: ") + tabella + QStringLiteral(" (") + cf +
                                    QLatin1Char(')'));
                RicompattaElementi(tabella, cf);
            }
        } catch (...) {
            LogEccezione(QStringLiteral("RicompattaElementiInterno"), QStringLiteral("Nome tabella: ") + tabella);
        }
    }
    SetTextWaitForm(WaitForm, RIGA_RICOMPATTA, QStringLiteral("Ricompatta elementi completato"));
}

// The duplicates have to go: BackupTabelleAnnoCorrente, meeting a table a second time, would drop
// the good backup and copy the emptied table in its place. False means that an existing id has no
// table name.
bool TImportaDaTelematico::tabelleAnnoCorrente(QStringList& Tabelle)
{
    Tabelle.clear();
    // Without a list the last id is -1, the loop does not run and the result is an empty list,
    // returned as success.
    const int ultimo = ResInfoList ? int(ResInfoList->size()) - 1 : -1;
    for (int id = ID_RES_PRIMO_QUADRO; id <= ultimo; ++id) {
        if (!EsisteResInfo(id))
            continue;
        const QString tabella = GetNomeTabella(id, meMessaggio);
        if (tabella.isEmpty())
            return false;
        if (!Tabelle.contains(tabella, Qt::CaseInsensitive))
            Tabelle << tabella;
    }
    return true;
}

// Leaves this year's tables empty, so that whatever key1 they hold after Importa was written by
// the event handlers. RestoreTabelleAnnoCorrente depends on this to tell new declarants from old.
bool TImportaDaTelematico::BackupTabelleAnnoCorrente()
{
    SetTextWaitForm(WaitForm, RIGA_BACKUP_CORRENTE, QStringLiteral("Backup tabelle anno corrente in corso..."));
    struct Fine {
        TWaitForm* w;
        ~Fine() { SetTextWaitForm(w, RIGA_BACKUP_CORRENTE, QStringLiteral("Backup tabelle anno corrente completato")); }
    } fine{WaitForm};
    try {
        if (!tabelleAnnoCorrente(ListaTabelleAnnoCorrente))
            return false;
        for (const QString& tabella : ListaTabelleAnnoCorrente) {
            VerificaNomeSQL(tabella, QStringLiteral("definizione della tabella"));
            const QString backup = NomeBackupAnnoCorrente(tabella);
            // Dropped even when the table itself does not exist; a leftover backup would otherwise
            // be merged in by the restore as if it belonged to this run.
            if (!EliminaTabella(backup))
                return false;
            SetTextWaitForm(WaitForm, RIGA_BACKUP_CORRENTE, QStringLiteral("Backup tabelle anno corrente: ") + tabella);
            if (!EsisteTabella(tabella, false))
                continue;
            if (!CopiaTabella(tabella, backup) || !SvuotaTabella(tabella, 0))
                return false;
        }
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("BackupTabelleAnnoCorrente"));
        return false;
    }
}

// Announces the start, then each id, then the end; start and end carry -1 in place of an id.
// Unlike the backup, it does not join ids that share a table: each id is announced by itself.
bool TImportaDaTelematico::Importa()
{
    SetTextWaitForm(WaitForm, RIGA_PORTING, QStringLiteral("Porting in corso..."));
    struct Fine {
        TWaitForm* w;
        ~Fine() { SetTextWaitForm(w, RIGA_PORTING, QStringLiteral("Porting completato")); }
    } fine{WaitForm};
    try {
        evento(MSG_INIZIO_IMPORTA_DA_TELEMATICO, -1);
        const int ultimo = ResInfoList ? int(ResInfoList->size()) - 1 : -1;
        for (int id = ID_RES_PRIMO_QUADRO; id <= ultimo; ++id) {
            if (!EsisteResInfo(id))
                continue;
            const QString tabella = GetNomeTabella(id, meMessaggio);
            if (tabella.isEmpty())
                return false;
            SetTextWaitForm(WaitForm, RIGA_PORTING, QStringLiteral("Porting: ") + tabella);
            evento(MSG_IMPORTA_DA_TELEMATICO, id);
        }
        evento(MSG_FINE_IMPORTA_DA_TELEMATICO, -1);
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("Importa"));
        return false;
    }
}

// Brings back the declarants the import did not touch. Say a table held A and B, and the handlers
// wrote B and C: B is deleted from the backup, A is copied back, and the table ends with A, the
// new B and C.
bool TImportaDaTelematico::RestoreTabelleAnnoCorrente()
{
    SetTextWaitForm(WaitForm, RIGA_RESTORE_CORRENTE, QStringLiteral("Restore tabelle anno corrente in corso..."));
    struct Fine {
        TWaitForm* w;
        ~Fine()
        {
            SetTextWaitForm(w, RIGA_RESTORE_CORRENTE, QStringLiteral("Restore tabelle anno corrente completato"));
        }
    } fine{WaitForm};
    try {
        QStringList tabelle;
        if (!tabelleAnnoCorrente(tabelle))
            return false;
        for (const QString& tabella : tabelle) {
            SetTextWaitForm(WaitForm, RIGA_RESTORE_CORRENTE,
                            QStringLiteral("Restore tabelle anno corrente: ") + tabella);
            const QString backup = NomeBackupAnnoCorrente(tabella);
            if (!EsisteTabella(backup, false))
                continue;
            // the backup keeps only the declarants the product did not write anew
            const QString sql = QStringLiteral("delete from %1 where key1 in (select key1 from %2)")
                                    .arg(nomeTabella(backup), nomeTabella(tabella));
            // The deletion must come before the copy, or B would be in the table twice. The copy
            // has to add to the rows already there, not replace them.
            if (!EseguiSQL(sql, {tabella}, QString(), true) || !CopiaTabella(backup, tabella) ||
                !EliminaTabella(backup))
                return false;
        }
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("RestoreTabelleAnnoCorrente"));
        return false;
    }
}

// Removes what the workbooks loaded. It has to be the last phase, since Importa takes its data
// from these tables.
bool TImportaDaTelematico::RestoreTabelleAnnoPrecedente()
{
    SetTextWaitForm(WaitForm, RIGA_RESTORE_PRECEDENTE, QStringLiteral("Restore tabelle anno precedente in corso..."));
    struct Fine {
        TWaitForm* w;
        ~Fine()
        {
            SetTextWaitForm(w, RIGA_RESTORE_PRECEDENTE, QStringLiteral("Restore tabelle anno precedente completato"));
        }
    } fine{WaitForm};
    try {
        for (const QString& tabella : ListaTabelleAnnoPrecedente) {
            SetTextWaitForm(WaitForm, RIGA_RESTORE_PRECEDENTE,
                            QStringLiteral("Restore tabelle anno precedente: ") + tabella);
            const QString backup = NomeBackupAnnoPrecedente(tabella);
            if (EsisteTabella(backup, false)) {
                if (!SvuotaTabella(tabella, 0) || !CopiaTabella(backup, tabella) || !EliminaTabella(backup))
                    return false;
            } else if (!EliminaTabella(tabella)) {
                return false;
            }
        }
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("RestoreTabelleAnnoPrecedente"));
        return false;
    }
}

bool ImportazioneDaTelematico(const QString& PathXLS)
{
    QString cartella = PathXLS.trimmed();
    if (cartella.isEmpty()) {
        // The companion program is asked only when no folder was given; if it supplies none
        // either, the import ends without a message.
        GetPathImportazioneDaTelematico(cartella);
        cartella = cartella.trimmed();
        if (cartella.isEmpty())
            return false;
    }
    cartella = QDir::fromNativeSeparators(cartella);
    if (!cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    if (!QDir(cartella).exists()) {
        ViewMessaggio({QStringLiteral("Percorso non trovato: ") + cartella}, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    if (!StartLock(QString(), ltFull, QStringLiteral("Porting in corso..."), true))
        return false;
    const QString auPerDotCom = PrgConf.NomeTabellaAUPerDotCom;
    // Cleared for the length of the run and put back further down. The catch block lets no
    // exception past, so the restoring line is reached after a failure as well.
    PrgConf.NomeTabellaAUPerDotCom.clear();
    bool consolidato = false;
    bool transazione = false;
    std::unique_ptr<TImportaDaTelematico> importa;
    try {
        importa = std::make_unique<TImportaDaTelematico>(cartella + QStringLiteral("*.xls"));
        transazione = InizioTransazione();
        if (!transazione)
            GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"));
        // The && chains carry the order of the phases: the first false skips the rest, and so the
        // commit.
        bool ok = importa->BackupTabelleAnnoPrecedente() && importa->LeggiFileXls();
        if (ok) {
            importa->RicompattaElementiTabelleAnnoPrecedente();
            ok = importa->BackupTabelleAnnoCorrente() && importa->Importa() && importa->RestoreTabelleAnnoCorrente() &&
                 importa->RestoreTabelleAnnoPrecedente();
        }
        consolidato = ok && ConsolidaTransazione();
    } catch (...) {
        LogEccezione(QStringLiteral("ImportazioneDaTelematico"), QStringLiteral("Path XLS: ") + cartella);
        consolidato = false;
    }
    // Called after a commit as well as after a failure, but only if the transaction was started.
    // The lock is released afterwards, so nobody else gets at the tables while the transaction is
    // still open.
    if (transazione)
        FineTransazione();
    EndLock(QString(), ltFull);
    // Closes the wait form before one of the messages below is shown.
    importa.reset();
    PrgConf.NomeTabellaAUPerDotCom = auPerDotCom;
    if (!consolidato) {
        ViewMessaggio({QStringLiteral("Operazione di porting non completata: le tabelle sono rimaste come erano."),
                       QStringLiteral("Cartella: ") + cartella},
                      QString(), MSG_KIND_ATTENZIONE);
        return false;
    }
    ViewMessaggio({QStringLiteral("Operazione di porting completata")}, QString(), MSG_KIND_INFORMAZIONE);
    // Refreshed only after the commit; after a failure the tables are as before and the lookup
    // still fits them.
    AggiornaTabellaLookupAnagraficaUnica();
    return true;
}
