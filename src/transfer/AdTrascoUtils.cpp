/*
 * Copies the rows of an old table into a new one, either by a stored map of field positions or by
 * matching field names. Both copies follow the same path: check the tables, open the progress
 * window, open old and then new under a lock, start a transaction, append row by row, and commit
 * at the end. A guard object declared before the work ends the transaction and unlocks the tables
 * on the way out, so an early return or an exception needs no cleanup of its own beyond cancelling
 * a pending row. Failures inside the copy are logged and returned as false.
 */
#include "transfer/AdTrascoUtils.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/schema/LibStatoQuadriRegole.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/UiService.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const QString CAPTION_SPLASH = QStringLiteral("Elaborazione dei file");
const QString LOCK_TRASCO = QStringLiteral("Trasferimento anno precedente");
// The bar moves at rows 50, 100 and so on; a table of 120 rows moves it twice, one of 49 not at
// all.
constexpr int PASSO_PROGRESSO = 50;

// The small progress window of a copy: new and old table names, one bar.
std::unique_ptr<UiProgress> ApriSplashTrasco(const QString& NomeTabellaNew, const QString& NomeTabellaOld)
{
    // The maximum starts at 0 because the row count is known only once the old table is open; the
    // callers set it then.
    auto p = Ui().beginProgress(UiProgressKind::Progress, CAPTION_SPLASH, 0, false);
    if (p) {
        p->setLine(UiProgressLine::Title, NomeTabellaNew.toLower());
        p->setLine(UiProgressLine::Subtitle, NomeTabellaOld.toLower());
    }
    return p;
}

// Without a window this does nothing, so the copy loops can call it for each row unconditionally.
void AvanzaSplash(UiProgress* p, int i)
{
    if (p && i % PASSO_PROGRESSO == 0) {
        p->setPosition(i);
        Ui().processEvents(true);
    }
}

// Closes the tables and, unless the work was consolidated, rolls it back.
struct TChiusuraCopia {
    // References, not copies: the guard is built while both pointers are still null and must see
    // the tables opened afterwards. The pointers have to be declared before the guard, so that
    // they outlive it.
    TUniTable*& Old;
    TUniTable*& New;
    TTransazione Transazione;
    ~TChiusuraCopia()
    {
        // The transaction ends while both tables are still held; unlocking first would let go of
        // the new table with its rows not yet settled.
        Transazione.Fine();
        UnlockTabella(New);
        UnlockTabella(Old);
    }
};

// Map positions count from 1 and Fields from 0. In a table of five fields, 5 gives Fields(4),
// while 6 or a negative number raises an error naming the position and the table.
TField& CampoInPosizione(TDataSet& ds, int posizione, const QString& tabella)
{
    if (posizione < 1 || posizione > ds.FieldCount())
        GeneraEccezione(QStringLiteral("Posizione campo %1 inesistente nella tabella %2 (campi: %3)")
                            .arg(IntToStr(posizione), tabella, IntToStr(ds.FieldCount())),
                        QStringLiteral("TrascoFiles"));
    return ds.Fields(posizione - 1);
}

// A row taken over from last year is to be reviewed.
QString StatoTrasferito(const QString& newstatus)
{
    // The flag is put in front once; a status that already has it passes unchanged.
    return HaFlagDaRivedere(newstatus) ? newstatus : QChar(FLAG_DA_RIVEDERE) + newstatus;
}

} // namespace

std::vector<TRigaTrasferimento> LeggiMappaTrasferimento(const QStringList& Righe)
{
    std::vector<TRigaTrasferimento> mappa;
    for (const QString& r : Righe) {
        const QString riga = r.trimmed();
        if (riga.isEmpty())
            continue;
        const qsizetype p = riga.indexOf(QLatin1Char('>'));
        // Tested after trimming and after the blank-line skip, so a line of spaces is ignored but
        // text without ">" raises.
        if (p < 0)
            throw EConvertError(QStringLiteral("Riga della mappa di trasferimento non valida: \"%1\"").arg(riga));
        TRigaTrasferimento t;
        t.Old = StrToInt(riga.left(p));
        const QString nuova = riga.mid(p + 1).trimmed();
        // Only the right side has a default: "7>" gives 7 and 7, while "7>3" gives 7 and 3.
        t.New = nuova.isEmpty() ? t.Old : StrToInt(nuova);
        mappa.push_back(t);
    }
    return mappa;
}

// Returns false both for a copy that was not needed and for one that failed; the difference shows
// in the message or the log. The map is read before the tables are opened, so a missing map takes
// no lock.
bool TrascoFiles(const QString& NomeTabellaOld, const QString& NomeTabellaNew, const QString& NomeFileTrasferimento,
                 bool ConStato, bool Forza)
{
    if (NomeTabellaOld.trimmed().isEmpty() || !EsisteTabella(NomeTabellaOld, false))
        return false;
    // With Forza the rows already in the new table stay, and the copied ones are appended to them.
    if (!Forza && GetNumeroRecord(NomeTabellaNew) > 0)
        return false;

    QStringList righeMappa;
    bool mappaLetta = false;
    if (!NomeFileTrasferimento.isEmpty() && EsisteFileTabella(NomeFileTrasferimento)
        && FileTabellaToFile(NomeFileTrasferimento, GetDirectoryTemp())) {
        // The stored map is first written out to the temporary folder, then read back from there
        // as an ordinary file.
        QFile f(GetDirectoryTemp() + NomeFileTrasferimento);
        if (f.open(QIODevice::ReadOnly)) {
            // The CR LF pair comes first in the pattern so that it counts as one break, not two.
            righeMappa = Cp1252::decode(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            mappaLetta = true;
        }
    }
    if (!mappaLetta) {
        // A caller that passes no map name gets a silent false; a name that cannot be read is
        // reported to the operator.
        if (!NomeFileTrasferimento.isEmpty())
            ViewMessaggioTesto(QStringLiteral("File trasferimento non trovato: ") + NomeFileTrasferimento, QString(),
                               MSG_KIND_ERRORE);
        return false;
    }

    auto splash = ApriSplashTrasco(NomeTabellaNew, NomeTabellaOld);
    TUniTable* old = nullptr;
    TUniTable* nuova = nullptr;
    // Declared outside the try, so the handler below runs with the transaction and the tables
    // still open, and the rollback follows on return.
    TChiusuraCopia chiusura{old, nuova, {}};
    // Kept outside the try so that the log can name the pair of positions last reached.
    int oldFld = 0;
    int newFld = 0;
    try {
        old = ApriTabella(NomeTabellaOld, LOCK_TRASCO, true, true, true, false);
        // An old table without rows is no error: nothing is logged and the guard lets it go.
        if (!old || old->IsEmpty())
            return false;
        nuova = ApriTabella(NomeTabellaNew, LOCK_TRASCO, true, true, true, false);
        if (!nuova)
            return false;
        if (splash)
            splash->setMaximum(old->RecordCount());

        // a bad map stops the copy before anything is written
        std::vector<TRigaTrasferimento> mappa;
        // Lines are parsed one at a time to keep track of the last good pair. With "1>1", "2>3"
        // and "x", the log shows 2 and 3, so the faulty line is the one after.
        for (const QString& riga : righeMappa) {
            const auto una = LeggiMappaTrasferimento({riga});
            if (!una.empty()) {
                oldFld = una.front().Old;
                newFld = una.front().New;
                mappa.push_back(una.front());
            }
        }

        if (!chiusura.Transazione.Inizia())
            GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"), QStringLiteral("TrascoFiles"));
        int i = 0;
        for (old->First(); !old->Eof(); old->Next()) {
            AvanzaSplash(splash.get(), ++i);
            nuova->Append();
            for (const TRigaTrasferimento& t : mappa) {
                oldFld = t.Old;
                newFld = t.New;
                // Has to come before the lookups, since CampoInPosizione raises on position 0.
                if (t.Old == 0 || t.New == 0)
                    continue;
                TField& da = CampoInPosizione(*old, t.Old, NomeTabellaOld);
                TField& a = CampoInPosizione(*nuova, t.New, NomeTabellaNew);
                // Dates are passed as values, without a detour through text; other types go as
                // text, which lets the two fields differ in type.
                if (a.DataType() == ftDate || a.DataType() == ftDateTime)
                    a.SetValue(da.Value());
                else
                    a.SetAsString(da.AsString());
            }
            // Written after the mapped fields, so these values replace whatever the map put in the
            // same columns. The old modification date is kept, and the user name gains a suffix:
            // "user1" becomes "user1 TRV-" followed by the program's Sigla.
            if (ConStato) {
                nuova->FieldByName(QStringLiteral("newstatus"))
                    .SetAsString(StatoTrasferito(old->FieldByName(QStringLiteral("newstatus")).AsString()));
                nuova->FieldByName(QStringLiteral("ultmoddate"))
                    .SetAsString(old->FieldByName(QStringLiteral("ultmoddate")).AsString());
                nuova->FieldByName(QStringLiteral("username"))
                    .SetAsString(old->FieldByName(QStringLiteral("username")).AsString() + QStringLiteral(" TRV-")
                                 + PrgConf.AppInfo.Sigla);
            }
            nuova->Post();
        }
        // Until this succeeds, leaving the function undoes the appended rows.
        if (!chiusura.Transazione.Consolida())
            GeneraEccezione(QStringLiteral("Impossibile confermare la transazione"), QStringLiteral("TrascoFiles"));
        return true;
    } catch (...) {
        // A failure between Append and Post leaves a row half entered; it is dropped before the
        // guard closes the table. A table in browse state or inactive has no such row.
        if (nuova && nuova->State() != dsBrowse && nuova->State() != dsInactive)
            nuova->Cancel();
        LogEccezioneParametri(QStringLiteral("TrascoFiles"),
                              {QStringLiteral("NewFld: ") + IntToStr(newFld), QStringLiteral("OldFld: ") + IntToStr(oldFld),
                               QString(), QStringLiteral("File Transfer: ") + NomeFileTrasferimento});
        return false;
    }
}

// The new table's fields lead the copy. With old fields A, B, C and new fields A, C, D, it copies
// A and C, drops B and leaves D as Append set it.
bool Trascofileaggiungendouncampo(const QString& NomeTabellaOld, const QString& NomeTabellaNew)
{
    if (!EsisteTabella(NomeTabellaOld, false) || GetNumeroRecord(NomeTabellaNew) > 0)
        return false;
    auto splash = ApriSplashTrasco(NomeTabellaNew, NomeTabellaOld);
    TUniTable* old = nullptr;
    TUniTable* nuova = nullptr;
    TChiusuraCopia chiusura{old, nuova, {}};
    QString key1;
    QString key2;
    // True only around Post, so the handler can tell a row refused by the table from a failure
    // elsewhere.
    bool rigaInScrittura = false;
    try {
        old = ApriTabella(NomeTabellaOld, LOCK_TRASCO, true, true, true, false);
        if (!old || old->IsEmpty())
            return false;
        nuova = ApriTabella(NomeTabellaNew, LOCK_TRASCO, true, true, true, false);
        if (!nuova)
            return false;
        if (splash)
            splash->setMaximum(old->RecordCount());
        if (!chiusura.Transazione.Inizia())
            GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"),
                            QStringLiteral("Trascofileaggiungendouncampo"));
        int i = 0;
        for (old->First(); !old->Eof(); old->Next()) {
            AvanzaSplash(splash.get(), ++i);
            // The first key is taken by position and the second by name, if there is one; both
            // serve only to identify the row in the log.
            key1 = old->FieldCount() > 0 ? old->Fields(0).AsString() : QString();
            const TField* k2 = old->FindField(QStringLiteral("key2"));
            key2 = k2 ? k2->AsString() : QString();
            nuova->Append();
            for (int c = 0; c < nuova->FieldCount(); ++c) {
                const QString nome = nuova->Fields(c).FieldName();
                if (const TField* da = old->FindField(nome))
                    SetValoreCampo(nuova, {nome}, {da->Value()}, false);
            }
            rigaInScrittura = true;
            nuova->Post();
            // Cleared at once, so that a later failure, such as a refused commit, is not blamed on
            // this row.
            rigaInScrittura = false;
        }
        if (!chiusura.Transazione.Consolida())
            GeneraEccezione(QStringLiteral("Impossibile confermare la transazione"),
                            QStringLiteral("Trascofileaggiungendouncampo"));
        return true;
    } catch (...) {
        if (nuova && nuova->State() != dsBrowse && nuova->State() != dsInactive)
            nuova->Cancel();
        const QString nonAssegnato = QStringLiteral("Non assegnato");
        if (rigaInScrittura)
            // the copy is whole or nothing: this row stops it and nothing is kept
            LogEccezioneParametri(QStringLiteral("Trascofileaggiungendouncampo"),
                                  {QStringLiteral("Questo record non verrà importato"),
                                   QStringLiteral("Nessun record della tabella è stato copiato"),
                                   QStringLiteral("Nome tabella old: ") + NomeTabellaOld,
                                   QStringLiteral("Nome tabella new: ") + NomeTabellaNew,
                                   QStringLiteral("Nome campo key1: ") + (key1.isEmpty() ? nonAssegnato : key1),
                                   QStringLiteral("Nome campo elemento: ") + (key2.isEmpty() ? nonAssegnato : key2)});
        else
            LogEccezioneParametri(QStringLiteral("Trascofileaggiungendouncampo"),
                                  {QStringLiteral("Nome tabella old: ") + NomeTabellaOld,
                                   QStringLiteral("Nome tabella new: ") + NomeTabellaNew,
                                   QStringLiteral("Nome campo key1: ") + key1, QStringLiteral("Nome campo key2: ") + key2});
        // Returning runs the guard, which rolls back the rows posted before the failure.
        return false;
    }
}
