/*
 * Moves the porting tables between the database, text files and Excel workbooks in the porting
 * folder. One path reads each "#..." table, turns its rows into fixed-width or separated lines in
 * Windows-1252 and writes them out; property tables are first thinned to the tax codes the
 * operator ticks. The other path writes the registry table to a workbook, which can be edited and
 * converted back into the same registry text file. The table name ties the steps together, since
 * both file names are derived from it. The form passed as TStatoTrasco shows progress and carries
 * the stop request, which long loops test after pumping events. Exported functions report failure
 * as false, and local guard objects close what was opened on every way out.
 */
#include "transfer/porting/LibFileTrasco.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/VirtualTable.h"
#include "database/windows/LibSelectForm.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/Cp1252.h"
#include "platform/UiService.h"
#include "transfer/LibExcel.h"
#include "transfer/porting/LibTracciatoAnagrafica.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

TStatoTrasco::~TStatoTrasco() = default;

namespace {


// Runs pending interface events inside the calling loop, so handlers can execute between two
// records. A stop request can only be seen by Form.Interrompi() once these events have been
// handled, which is why the loops call this first and test afterwards.
void pompa()
{
    // Between records the operator may press "Interrompi".
    Ui().processEvents(false);
}

// Resets the file's attributes and deletes it; false when it is in use and the
// operator gave up.
bool eliminaSeEsiste(const QString& nome)
{
    // A missing file counts as success, because callers only need the name to be free.
    if (!QFileInfo::exists(nome))
        return true;
    // The in-use check comes before the permissions are touched, so a file that is kept also keeps
    // its attributes.
    if (CheckFileInUse(nome))
        return false;
    QFile::setPermissions(nome, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // A failed removal returns false as well, and the callers then stop before creating the new
    // file.
    return QFile::remove(nome);
}

struct TChiudiQuery {
    TUniQuery*& q;
    ~TChiudiQuery() { ChiudiDataSet(q); }
};

// The text of a field as the line writes it: empty for null.
QString testoCampo(const TField& f)
{
    return f.IsNull() ? QString() : f.AsString();
}

// The rows of "#POSTER" ("#POSFAB") whose tax code the operator did not tick lose
// their rows in "#TER" ("#FAB") and in the positions table itself.
bool filtro(TStatoTrasco& Form, const QString& Posizioni, const QString& Immobili, const QString& Avanzamento,
            const QString& Routine)
{
    // These three start as null and are declared before the guard, which holds references to them.
    // It therefore sees whatever they point to at the moment of return, including null on the
    // early exits.
    TUniQuery* scelta = nullptr;
    TVirtualTable* selezione = nullptr;
    TUniQuery* righe = nullptr;
    struct TFine {
        TStatoTrasco& f;
        TUniQuery*& s;
        TVirtualTable*& sel;
        TUniQuery*& r;
        ~TFine()
        {
            // Closing runs in reverse order of opening: the rows of one tax code, then the
            // selection table, then the query the selection was built from.
            ChiudiDataSet(r);
            UnlockTabella(sel);
            ChiudiDataSet(s);
            f.ImpostaPannello(0, QString());
            f.ImpostaPannello(1, QString());
        }
    } fine{Form, scelta, selezione, righe};
    try {
        // A missing positions table stops the whole property export, because
        // EsportaTrascoImmobiliZRToFile gives up on false. This differs from
        // EsportaTabellaTrascoZRToFile, which accepts a missing table.
        if (!EsisteTabella(Posizioni, false))
            return false;
        // Distinct gives the operator one line to tick per tax code, however many positions that
        // code has.
        scelta = EseguiQuery(QStringLiteral("select distinct codicefiscale from ") + Posizioni +
                             QStringLiteral(" order by codicefiscale asc"));
        if (!scelta)
            return false;
        selezione = ViewSelectForm(QStringLiteral("Nome tabella: ") + Posizioni.toUpper(), QString(), QString(), {},
                                   scelta, {}, true);
        // No rows have been deleted up to this point, so leaving the selection without a result
        // keeps both tables whole.
        if (!selezione)
            return false;
        Form.ImpostaPannello(0, Avanzamento);
        pompa();
        TField* flag = selezione->FindField(QString::fromLatin1(CAMPO_SELEZIONE));
        const int totale = selezione->RecordCount();
        int numero = 0;
        for (selezione->First(); !selezione->Eof(); selezione->Next()) {
            // Counted before the ticked codes are skipped, so the progress text shows the position
            // in the whole list. With 12 codes of which the first two are ticked, the third shows
            // "3 di 12".
            ++numero;
            if (flag && flag->AsBoolean())
                continue;
            const QString codice = selezione->FieldByName(QStringLiteral("codicefiscale")).AsString();
            // the tax code travels as a bound value
            righe = EseguiQuery(TIstruzioneSQL(QStringLiteral("select codicefiscale, codimmobile from ") + Posizioni +
                                                   QStringLiteral(" where codicefiscale = ? order by codimmobile asc"),
                                               {codice}));
            if (!righe)
                return false;
            // The property rows must go before the positions, because the positions are what links
            // a tax code to its property numbers. For an unticked code with positions on
            // properties 10 and 11, the rows numbered 10 and 11 are deleted from the property
            // table, then the positions of that code.
            for (righe->First(); !righe->Eof(); righe->Next()) {
                const QString immobile = righe->FieldByName(QStringLiteral("codimmobile")).AsString();
                Form.ImpostaPannello(1, IntToStr(numero) + QStringLiteral(" di ") + IntToStr(totale) +
                                            QStringLiteral(" (") + immobile + QLatin1Char(')'));
                pompa();
                // A position without a property number has nothing to look up in the property
                // table, so no deletion is issued for it.
                if (!immobile.isEmpty())
                    EliminaRecords(Immobili, QStringLiteral("codimmobile"), immobile);
            }
            ChiudiDataSet(righe);
            // Runs after the query on the same table has been closed. Positions with an empty tax
            // code are left in place.
            if (!codice.isEmpty())
                EliminaRecords(Posizioni, QStringLiteral("codicefiscale"), codice);
        }
        return true;
    } catch (...) {
        LogEccezione(Routine);
        return false;
    }
}

} // namespace

// Tables of the registry group, in the order they are exported. The separator is empty because a
// reader finds the fields by their offsets, so the column widths are part of the file format.
const QList<TTabellaTrasco>& TabelleTrascoAnagrafica()
{
    static const QList<TTabellaTrasco> t = {{"#OMN_ANA", ""},  {"#OMN_DATI", ""}, {"#OMN_SEDE", ""}, {"#OMN_ATTI", ""},
                                            {"#OMN_SOCI", ""}, {"#OMN_PART", ""}, {"#OMN_DASO", ""}};
    return t;
}

const QList<TTabellaTrasco>& TabelleTrascoF24()
{
    static const QList<TTabellaTrasco> t = {{"#VER_ANA", ""}, {"#VER_CRE", ""}};
    return t;
}

// All the table names that have a text file, used by EliminaFileTrasco to clear the folder. A
// table added to either group list is picked up here by itself, while the four property tables are
// named directly because they belong to no group list. The list is built once, on the first call.
const QStringList& TabelleTrasco()
{
    static const QStringList t = [] {
        QStringList l;
        for (const auto& x : TabelleTrascoAnagrafica())
            l << QString::fromLatin1(x.Tabella);
        for (const auto& x : TabelleTrascoF24())
            l << QString::fromLatin1(x.Tabella);
        l << QStringLiteral("#TER") << QStringLiteral("#POSTER") << QStringLiteral("#FAB") << QStringLiteral("#POSFAB");
        return l;
    }();
    return t;
}

QString NomeFileTrasco(const QString& Tabella)
{
    // Drops the first character whatever it is, so the name must carry its leading "#". "#OMN_ANA"
    // becomes "omn_ana" and then "omn-ana"; upper and lower case spellings give the same file.
    QString nome = Tabella.mid(1).toLower();
    nome.replace(QLatin1Char('_'), QLatin1Char('-'));
    QString cartella = PrgConf.Dirs.Porting;
    // With no folder configured the slash is left out, so the result is a relative name and not
    // one at the root of the disk.
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    return cartella + nome;
}

QString NomeFileExcelTrasco(const QString& Tabella)
{
    return NomeFileTrasco(Tabella) + QStringLiteral(".xlsx");
}

// Removes the text files of every group, leaving the Excel workbooks alone. Failures are not
// reported here: a file that survives is met again by eliminaSeEsiste when its own table is
// exported.
void EliminaFileTrasco()
{
    for (const QString& t : TabelleTrasco()) {
        const QString nome = NomeFileTrasco(t);
        if (QFileInfo::exists(nome)) {
            QFile::setPermissions(nome, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            QFile::remove(nome);
        }
    }
}

bool EsportaTabellaTrascoZRToFile(TStatoTrasco& Form, const QString& TabellaOriginale, const QString& Separatore)
{
    // Lower case is required further down, where the name is compared with "#omn_ana" to choose
    // the column widths.
    const QString tabella = TabellaOriginale.toLower();
    const QString nomeFile = NomeFileTrasco(tabella);
    TUniQuery* query = nullptr;
    QFile file(nomeFile);
    // Declared after the file and the query so that it is destroyed before them. It also clears
    // the progress panel, whatever the result.
    struct TFine {
        TStatoTrasco& f;
        QFile& file;
        TUniQuery*& q;
        ~TFine()
        {
            file.close();
            ChiudiDataSet(q);
            f.ImpostaPannello(1, QString());
        }
    } fine{Form, file, query};
    try {
        if (!eliminaSeEsiste(nomeFile))
            return false;
        Form.ImpostaPannello(1, QStringLiteral("Esportazione ") + tabella + QStringLiteral(" in corso..."));
        pompa();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            GeneraEccezione(QStringLiteral("Impossibile creare il file: ") + nomeFile, QStringLiteral("EsportaTabellaTrascoZRToFile"));
        // A table that does not exist still produces an empty file and counts as success, so a
        // group export goes on to its next table.
        if (EsisteTabella(tabella, false)) {
            query = EseguiQuery(QStringLiteral("select * from ") + NomeTabellaSQL(tabella));
            if (!query)
                return false;
            // The registry table keeps its record's widths whatever the engine reports.
            QVector<int> larghezze(query->FieldCount(), 0);
            for (int i = 0; i < query->FieldCount(); ++i) {
                // Only the registry table has a record layout to consult. Other tables, and
                // registry columns the layout does not know (index -1), fall back to the size
                // reported by the query.
                const int k = tabella == QLatin1String("#omn_ana") ? IndiceColonnaTracciato(query->Fields(i).FieldName()) : -1;
                larghezze[i] = k >= 0 ? TracciatoAnagrafica()[k].Larghezza : query->Fields(i).Size();
            }
            const int totale = query->RecordCount();
            int numero = 0;
            for (query->First(); !query->Eof(); query->Next()) {
                ++numero;
                // Progress, events and the stop test share the same beat of 50 records, which
                // keeps their cost off the other rows.
                if (numero % 50 == 0) {
                    Form.ImpostaPannello(1, QStringLiteral("Esportazione ") + tabella + QStringLiteral(" in corso...") +
                                                IntToStr(numero) + QStringLiteral(" di ") + IntToStr(totale));
                    pompa();
                    if (Form.Interrompi())
                        return false;
                }
                QString riga;
                for (int i = 0; i < query->FieldCount(); ++i) {
                    const QString valore = testoCampo(query->Fields(i));
                    // a longer value is cut so that the fields after it keep their offsets
                    riga += larghezze[i] > 0 ? CampoFisso(valore, larghezze[i]) : valore;
                    // The separator follows each field, the last one included: two fields without
                    // a fixed width holding A and B give "A;B;" when it is ";". With an empty
                    // separator the fields simply touch.
                    riga += Separatore;
                }
                riga += QStringLiteral("\r\n");
                // Windows-1252 uses one byte per character, so widths counted in characters are
                // also byte offsets in the file. The file is opened without text mode, so the line
                // ending written above is stored unchanged.
                if (file.write(Cp1252::encode(riga)) < 0)
                    GeneraEccezione(QStringLiteral("Impossibile scrivere il file: ") + nomeFile,
                                    QStringLiteral("EsportaTabellaTrascoZRToFile"));
            }
        }
        // Writes are buffered, so a full disk may show up only here. The flush must precede the
        // success message and the true result.
        if (!file.flush())
            GeneraEccezione(QStringLiteral("Impossibile scrivere il file: ") + nomeFile, QStringLiteral("EsportaTabellaTrascoZRToFile"));
        Form.ImpostaPannello(1, QStringLiteral("Esportazione ") + tabella + QStringLiteral(" completata"));
        // The guard clears this panel on return, so the message has to be drawn now to be seen at
        // all.
        Form.Ridisegna();
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EsportaTabellaTrascoZRToFile"),
                              {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Nome file: ") + nomeFile});
        return false;
    }
}

namespace {
// Shared run of the registry and F24 exports. It stops at the first table that fails, and the
// files already written for earlier tables stay in the folder.
bool esportaGruppo(TStatoTrasco& Form, const QList<TTabellaTrasco>& tabelle, const QString& routine)
{
    try {
        // Clears the files of all groups, not just this one, so that files from an earlier export
        // of another kind do not sit beside the new ones.
        EliminaFileTrasco();
        for (const TTabellaTrasco& t : tabelle) {
            if (!EsportaTabellaTrascoZRToFile(Form, QString::fromLatin1(t.Tabella), QString::fromLatin1(t.Separatore)))
                return false;
            // Needed besides the test inside the export: a table with fewer than 50 rows never
            // reaches that one.
            if (Form.Interrompi())
                return false;
        }
        return true;
    } catch (...) {
        LogEccezione(routine);
        return false;
    }
}
} // namespace

bool EsportaTrascoAnagraficaZRToFile(TStatoTrasco& Form)
{
    return esportaGruppo(Form, TabelleTrascoAnagrafica(), QStringLiteral("EsportaTrascoAnagraficaZRToFile"));
}

bool EsportaTrascoF24ZRToFile(TStatoTrasco& Form)
{
    return esportaGruppo(Form, TabelleTrascoF24(), QStringLiteral("EsportaTrascoF24ZRToFile"));
}

bool EsportaTrascoImmobiliZRToFile(TStatoTrasco& Form)
{
    try {
        EliminaFileTrasco();
        const QString sep = QStringLiteral(";");
        // The filter has to come before both land exports, because it deletes rows from "#TER" as
        // well as from "#POSTER".
        if (!FiltroTerreni(Form))
            return false;
        if (!EsportaTabellaTrascoZRToFile(Form, QStringLiteral("#TER"), sep) || Form.Interrompi())
            return false;
        if (!EsportaTabellaTrascoZRToFile(Form, QStringLiteral("#POSTER"), sep) || Form.Interrompi())
            return false;
        // The buildings have their own selection, shown after the land files are written. Giving
        // up here returns false but leaves those two files in the folder.
        if (!FiltroImmobili(Form))
            return false;
        if (!EsportaTabellaTrascoZRToFile(Form, QStringLiteral("#FAB"), sep) || Form.Interrompi())
            return false;
        if (!EsportaTabellaTrascoZRToFile(Form, QStringLiteral("#POSFAB"), sep))
            return false;
        return !Form.Interrompi();
    } catch (...) {
        LogEccezione(QStringLiteral("EsportaTrascoImmobiliZRToFile"));
        return false;
    }
}

bool FiltroTerreni(TStatoTrasco& Form)
{
    // The positions table comes first and the property table second; filtro takes the tax codes
    // from the former and deletes from both.
    return filtro(Form, QStringLiteral("#poster"), QStringLiteral("#ter"), QStringLiteral("Filtro terreni in corso..."),
                  QStringLiteral("FiltroTerreni"));
}

bool FiltroImmobili(TStatoTrasco& Form)
{
    return filtro(Form, QStringLiteral("#posfab"), QStringLiteral("#fab"), QStringLiteral("Filtro fabbricati in corso..."),
                  QStringLiteral("FiltroImmobili"));
}

// Writes one table to a workbook that ExcelToTrascoZR can read back. Both sides rely on the same
// agreement: row 1 holds the layout's column names, and field number i sits in sheet column i.
bool EsportaTabellaTrascoZRToExcel(TStatoTrasco& Form, const QString& TabellaOriginale)
{
    const QString tabella = TabellaOriginale.toLower();
    const QString nomeFile = NomeFileExcelTrasco(tabella);
    TUniQuery* query = nullptr;
    std::unique_ptr<TFileXLS> xls;
    struct TFine {
        TStatoTrasco& f;
        TUniQuery*& q;
        ~TFine()
        {
            ChiudiDataSet(q);
            f.ImpostaPannello(1, QString());
        }
    } fine{Form, query};
    try {
        if (!eliminaSeEsiste(nomeFile))
            return false;
        Form.ImpostaPannello(1, QStringLiteral("Esportazione ") + tabella + QStringLiteral(" in corso..."));
        pompa();
        xls = std::make_unique<TFileXLS>(QString());
        // Unlike the text export, a missing table is reported to the operator and counts as
        // failure.
        if (!EsisteTabella(tabella, false)) {
            ViewMessaggioTesto(QStringLiteral("Tabella non trovata: ") + tabella, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        query = EseguiQuery(QStringLiteral("select * from ") + NomeTabellaSQL(tabella) +
                            QStringLiteral(" order by codicefiscale asc"));
        if (!query)
            return false;
        // the record's own spelling of the names: an engine may fold them to lower case
        auto intestazione = [&] {
            // Starts at 1 because field 0 is not exported. The field index then doubles as the
            // sheet column number, which ExcelToTrascoZR expects when it checks the headings.
            for (int i = 1; i < query->FieldCount(); ++i) {
                const int k = IndiceColonnaTracciato(query->Fields(i).FieldName());
                xls->WriteText(1, i, k >= 0 ? QString::fromLatin1(TracciatoAnagrafica()[k].Nome) : query->Fields(i).FieldName());
            }
        };
        intestazione();
        // Position of the birth date, compared without regard to case because the engine may
        // change the case of names. The value -1 matches no column, so a table without that field
        // is written unconverted.
        const int indiceData = [&] {
            for (int i = 0; i < query->FieldCount(); ++i)
                if (query->Fields(i).FieldName().compare(QLatin1String("DataNascita"), Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        }();
        const int totale = query->RecordCount();
        int numero = 0;
        int riga = 1;
        for (query->First(); !query->Eof(); query->Next()) {
            ++numero;
            // Opens a new sheet before the record is written. With a limit of 100, records 1 to 99
            // fill rows 2 to 100 of the first sheet, and record 100 goes to row 2 of the second;
            // records 100 to 199 then take rows 2 to 101.
            if (numero % RECORD_PER_FOGLIO == 0) {
                pompa();
                if (Form.Interrompi())
                    return false;
                xls->AddSheet();
                // Sheets are numbered from 1 and the new one is the last, so the count is its
                // number. It must be active before the headings are written.
                xls->SetActiveSheet(xls->SheetCount());
                intestazione();
                // Points at the heading row; the increment below moves to row 2 for the first
                // record.
                riga = 1;
            }
            if (numero % 50 == 0) {
                Form.ImpostaPannello(1, QStringLiteral("Esportazione ") + tabella + QStringLiteral(" in corso...") +
                                            IntToStr(numero) + QStringLiteral(" di ") + IntToStr(totale));
                pompa();
                if (Form.Interrompi())
                    return false;
            }
            ++riga;
            for (int i = 1; i < query->FieldCount(); ++i) {
                QString valore = testoCampo(query->Fields(i));
                // Stored dates are year, month and day run together, and are shown as ordinary
                // dates in the sheet. DataNascitaDaExcel turns them back on import. Blank dates
                // skip the conversion and stay blank.
                if (i == indiceData && !valore.trimmed().isEmpty())
                    valore = NormalizzaData(AAAAMMGGToData(valore));
                xls->WriteText(riga, i, valore);
            }
        }
        Form.ImpostaPannello(1, QStringLiteral("Creazione file ") + nomeFile + QStringLiteral(" in corso..."));
        Form.Ridisegna();
        // Writing may have ended on a later sheet, so the first is made active again before
        // saving.
        xls->SetActiveSheet(1);
        // The workbook is given its file name only here, so a run stopped earlier has written
        // nothing under that name.
        if (!xls->Save(nomeFile))
            return false;
        Form.ImpostaPannello(1, QStringLiteral("Esportazione ") + tabella + QStringLiteral(" completata"));
        Form.Ridisegna();
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EsportaTabellaTrascoZRToExcel"),
                              {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Nome file: ") + nomeFile});
        return false;
    }
}

// A stop request still pending after the export makes the result false even though the workbook
// has been saved.
bool EsportaTrascoAnagraficaZRToExcel(TStatoTrasco& Form)
{
    return EsportaTabellaTrascoZRToExcel(Form, QString::fromLatin1(TABELLA_OMN_ANA)) && !Form.Interrompi();
}

// Brings a birth date cell back to the stored form. A valid date with slashes is normalised and
// reordered; for other text the digits are kept in the order they appear, so "1980-02-01" gives
// "19800201" and "19800201" stays as it is. The number of digits is not checked.
QString DataNascitaDaExcel(const QString& Testo)
{
    const QString t = Testo.trimmed();
    if (t.isEmpty())
        return QString();
    if (t.contains(QLatin1Char('/')) && IsDataValida(t))
        return DataToAAAAMMGG(NormalizzaData(t));
    QString cifre;
    for (const QChar c : t)
        if (c.isDigit())
            cifre += c;
    return cifre;
}

// Converts the workbook in two passes: the headings of all sheets are checked first, then the rows
// are written. A wrong heading on the last sheet therefore stops the work before any record is
// converted.
bool ExcelToTrascoZR(TStatoTrasco& Form, const QString& TabellaOriginale)
{
    const QString tabella = TabellaOriginale.toLower();
    const QString nomeXls = NomeFileExcelTrasco(tabella);
    const QString nomeFile = NomeFileTrasco(tabella);
    const auto& colonne = TracciatoAnagrafica();
    std::unique_ptr<TFileXLS> xls;
    QFile file(nomeFile);
    // Becomes true only as the last step. The guard holds a reference to it, so each earlier
    // return or exception counts as a failure.
    bool riuscita = false;
    struct TFine {
        TStatoTrasco& f;
        QFile& file;
        const bool& ok;
        std::unique_ptr<TFileXLS>& x;
        ~TFine()
        {
            x.reset();
            // Must be read before closing. It tells whether this run created the file: if the run
            // ended before opening it, whatever stands under that name is left alone. Closing in
            // turn comes before removal, since Windows does not normally delete an open file.
            const bool aperto = file.isOpen();
            file.close();
            // a failed conversion leaves no partial registry file behind
            if (aperto && !ok)
                QFile::remove(file.fileName());
            f.ImpostaPannello(1, QString());
        }
    } fine{Form, file, riuscita, xls};
    try {
        // Checked before the old registry file is deleted, so a missing workbook does not cost the
        // operator the existing file.
        if (!QFileInfo::exists(nomeXls)) {
            ViewMessaggio({QStringLiteral("File non trovato."), nomeXls}, QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        if (!eliminaSeEsiste(nomeFile))
            return false;
        if (CheckFileInUse(nomeXls))
            return false;
        Form.ImpostaPannello(1, QStringLiteral("Conversione ") + nomeXls + QStringLiteral(" in corso..."));
        pompa();
        xls = std::make_unique<TFileXLS>(nomeXls);
        if (!xls->HaWorkbook())
            return false;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            GeneraEccezione(QStringLiteral("Impossibile creare il file: ") + nomeFile, QStringLiteral("ExcelToTrascoZR"));

        const int fogli = xls->SheetCount();
        int totale = 0;
        for (int foglio = 1; foglio <= fogli; ++foglio) {
            xls->SetActiveSheet(foglio);
            // Column 0 of the layout has no place in the sheet, so sheet column j is compared with
            // layout column j from 1 on. Outer spaces and letter case are ignored, but the order
            // of the columns is binding.
            for (int j = 1; j < colonne.size(); ++j) {
                const QString cella = xls->ReadText(1, j).trimmed();
                if (cella.compare(QLatin1String(colonne[j].Nome), Qt::CaseInsensitive) != 0) {
                    ViewMessaggio({QStringLiteral("Formato file xls non valido."),
                                   QStringLiteral("Il nome dei campi non corrisponde al formato tabella."),
                                   QStringLiteral("Nome tabella: ") + tabella,
                                   QStringLiteral("Nome campo: ") + QString::fromLatin1(colonne[j].Nome),
                                   QStringLiteral("Posizione campo: ") + IntToStr(j),
                                   QStringLiteral("Numero foglio: ") + IntToStr(foglio)},
                                  QString(), MSG_KIND_INFORMAZIONE);
                    return false;
                }
            }
            // Serves the progress text only. It includes the heading rows, which the counter below
            // does not: two sheets of 100 rows give a total of 200, while the counter ends at 198.
            totale += xls->RowCount();
        }
        const int indiceData = IndiceColonnaTracciato(QStringLiteral("DataNascita"));
        int conta = 0;
        for (int foglio = 1; foglio <= fogli; ++foglio) {
            xls->SetActiveSheet(foglio);
            const int righe = xls->RowCount();
            for (int r = 2; r <= righe; ++r) {
                ++conta;
                if (conta % 50 == 0) {
                    Form.ImpostaPannello(1, QStringLiteral("Conversione ") + tabella + QStringLiteral("Pagina: ") +
                                                IntToStr(foglio) + QStringLiteral(" di ") + IntToStr(fogli) +
                                                QStringLiteral(" - ") + IntToStr(conta) + QStringLiteral(" di ") +
                                                IntToStr(totale) + QStringLiteral(" in corso...") + QStringLiteral(" - "));
                    pompa();
                    if (Form.Interrompi())
                        return false;
                }
                // A row with a blank first column is taken as empty and writes no line, which also
                // passes over blank rows within or after the data. It has already been counted for
                // progress.
                if (xls->ReadText(r, 1).trimmed().isEmpty())
                    continue;
                QStringList valori;
                // Placeholder for layout column 0, which the sheet lacks. Without it each value
                // would shift one column to the left in the record.
                valori << QString();
                for (int j = 1; j < colonne.size(); ++j) {
                    QString v = xls->ReadText(r, j);
                    if (j == indiceData)
                        v = DataNascitaDaExcel(v);
                    valori << v;
                }
                const QByteArray byte = Cp1252::encode(RigaTracciatoAnagrafica(valori) + QStringLiteral("\r\n"));
                if (file.write(byte) < 0)
                    GeneraEccezione(QStringLiteral("Impossibile scrivere il file: ") + nomeFile, QStringLiteral("ExcelToTrascoZR"));
            }
        }
        // Comes before success is recorded, so an error that surfaces while emptying the buffer
        // still makes the guard remove the file.
        if (!file.flush())
            GeneraEccezione(QStringLiteral("Impossibile scrivere il file: ") + nomeFile, QStringLiteral("ExcelToTrascoZR"));
        Form.ImpostaPannello(1, QStringLiteral("Conversione ") + tabella + QStringLiteral(" completata"));
        Form.Ridisegna();
        riuscita = true;
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ExcelToTrascoZR"),
                              {QStringLiteral("Nome tabella: ") + tabella, QStringLiteral("Nome file: ") + nomeFile});
        return false;
    }
}

bool ExcelToAnagraficaGestionaleZR(TStatoTrasco& Form)
{
    if (!ExcelToTrascoZR(Form, QString::fromLatin1(TABELLA_OMN_ANA)))
        return false;
    // The conversion has already succeeded at this point, so a late stop request returns false but
    // leaves the complete registry file in the folder.
    return !Form.Interrompi();
}
