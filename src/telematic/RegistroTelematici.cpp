/*
 * Maintains the register of telematic files and sets a few marks in the declaration table. A file
 * gets a row when it is created; later steps find that row by file name and fill in control state,
 * send date and receipt data. Rows can also be loaded as a whole, edited elsewhere and saved back
 * by key. The functions that write keep the table locked from opening to the end, and on an
 * exception cancel the pending edit, unlock and log.
 */
#include "telematic/RegistroTelematici.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QDate>

namespace {

const QString INFO_LOCK_REGISTRO = QStringLiteral("Aggiornamento registro telematici");

QString Oggi()
{
    return DateToStr(QDate::currentDate());
}

// Opens the register under its lock; null (silently) when it has no table. Interrompibile:
// the lock window lets the operator stop waiting without closing the program.
TUniTable* ApriRegistro(const QString& infoLock, bool interrompibile = false)
{
    const QString tabella = NomeTabellaRegistroTelematici();
    if (tabella.isEmpty())
        return nullptr;
    // A non-null result is held under lock, so the caller must reach UnlockTabella on each way
    // out, errors included.
    return ApriTabella(tabella, infoLock, true, interrompibile, true, true);
}

// Writes the columns of the first row whose file name matches; false when there is none.
bool AggiornaRigaPerNome(const QString& nome, bool ignoraMaiuscole, const QString& infoLock,
                         const QList<std::pair<const char*, QString>>& colonne, const QString& routine,
                         const QString& rigaLog)
{
    // Declared outside the try so that the handler can still cancel the edit and release the lock.
    TUniTable* t = nullptr;
    try {
        t = ApriRegistro(infoLock);
        if (!t)
            return false;
        bool scritto = false;
        if (t->Locate(QStringLiteral("nomefile"), nome, ignoraMaiuscole ? loCaseInsensitive : 0)) {
            // Locate compares as the engine's column would; an exact match must be exact
            if (ignoraMaiuscole || t->FieldByName(QStringLiteral("nomefile")).AsString() == nome) {
                t->Edit();
                // The columns go in with one Edit and one Post, so date and state, for example,
                // are not posted separately.
                for (const auto& [colonna, valore] : colonne)
                    t->FieldByName(QString::fromLatin1(colonna)).SetAsString(valore);
                t->Post();
                scritto = true;
            }
        }
        UnlockTabella(t);
        return scritto;
    } catch (...) {
        if (t) {
            // A pending edit is cancelled before unlocking so that half-written columns are not
            // left on an open row.
            if (t->State() == dsEdit || t->State() == dsInsert)
                t->Cancel();
            UnlockTabella(t);
        }
        LogEccezione(routine, rigaLog);
        return false;
    }
}

} // namespace

// An empty name means there is no register; callers then give up quietly with false, 0 or an empty
// result.
QString NomeTabellaRegistroTelematici()
{
    return GetNomeTabella(ID_RES_REGISTRO_TELEMATICI, meNessuno);
}

// Takes the later of the two kinds of separator, so mixed paths work: "C:\dati/abc.tel" gives
// "abc.tel". A path that ends in a separator gives an empty name.
QString NomeFileSenzaCartella(const QString& NomeFile)
{
    const qsizetype p = qMax(NomeFile.lastIndexOf(QLatin1Char('/')), NomeFile.lastIndexOf(QLatin1Char('\\')));
    return p < 0 ? NomeFile : NomeFile.mid(p + 1);
}

// The highest key2 among the rows of this program, so each program has its own numbering. No
// table, or a value that is not a number, counts as 0, which makes the first row number 1.
int GetUltimoProgressivoRegistroTelematici()
{
    const QString tabella = NomeTabellaRegistroTelematici();
    if (tabella.isEmpty())
        return 0;
    const QVariant v = SQLGetMax(tabella, QStringLiteral("key2"),
                                 SQLCondizioneTesto(QStringLiteral("key1"), opUguale, PrgConf.AppInfo.Sigla), 0);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}

// Compares the name without its folder, as rows store it. The search is not limited to this
// program or intermediary, and there is no try here, so a query error reaches the caller.
bool EsisteFileNelRegistroTelematici(const QString& NomeFile)
{
    const QString tabella = NomeTabellaRegistroTelematici();
    if (tabella.isEmpty())
        return false;
    TUniQuery* q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella)
                               + SQLWhere(SQLCondizioneTesto(QStringLiteral("nomefile"), opUguale,
                                                             NomeFileSenzaCartella(NomeFile))));
    if (!q)
        return false;
    const bool esiste = q->RecordCount() > 0;
    ChiudiDataSet(q);
    return esiste;
}

bool MemorizzaRegistroTelematici(const QString& NomeFile)
{
    TUniTable* t = nullptr;
    try {
        // the file is made already: the caller tells the operator when it is not registered
        t = ApriRegistro(INFO_LOCK_REGISTRO, true);
        if (!t)
            return false;
        t->Append();
        t->FieldByName(QStringLiteral("key1")).SetAsString(PrgConf.AppInfo.Sigla);
        // Read while the register lock is held, so two stations adding a row do not get the same
        // number. With 7 as the highest, the new row gets 8.
        t->FieldByName(QStringLiteral("key2")).SetAsInteger(GetUltimoProgressivoRegistroTelematici() + 1);
        t->FieldByName(QStringLiteral("nomefile")).SetAsString(NomeFileSenzaCartella(NomeFile));
        t->FieldByName(QStringLiteral("intermed")).SetAsString(IntermediarioAttivoCodFisc);
        t->FieldByName(QStringLiteral("dtcreazion")).SetAsString(Oggi());
        t->FieldByName(QStringLiteral("stcontroll")).SetAsString(QString::fromLatin1(STATO_DA_CONTROLLARE));
        // The empty send date places the new row among those SincronizzaForniture asks the sender
        // about.
        t->FieldByName(QStringLiteral("dtinvio")).SetAsString(QString());
        t->FieldByName(QStringLiteral("dtricevuta")).SetAsString(QString());
        t->Post();
        UnlockTabella(t);
        return true;
    } catch (...) {
        if (t) {
            // Cancelling drops the appended row if it failed before Post, so no half-filled row
            // stays in the register.
            if (t->State() == dsEdit || t->State() == dsInsert)
                t->Cancel();
            UnlockTabella(t);
        }
        LogEccezione(QStringLiteral("MemorizzaRegistroTelematici"), NomeFile);
        return false;
    }
}

// Writes only the state passed in; no date column changes. False when no row has that file name.
bool MemorizzaDataControlloNelRegistroTelematici(const QString& NomeFile, const QString& Stato)
{
    return AggiornaRigaPerNome(NomeFileSenzaCartella(NomeFile), true, INFO_LOCK_REGISTRO, {{"stcontroll", Stato}},
                               QStringLiteral("MemorizzaDataControlloNelRegistroTelematici"), NomeFile);
}

// Records today as the send date together with the exported state, which puts a row without a
// protocol number among those awaiting a receipt.
bool MemorizzaEsportazioneNelRegistroTelematici(const QString& NomeFile)
{
    return AggiornaRigaPerNome(NomeFileSenzaCartella(NomeFile), true, INFO_LOCK_REGISTRO,
                               {{"dtinvio", Oggi()}, {"stcontroll", QString::fromLatin1(STATO_ESPORTATO_CARNELIS)}},
                               QStringLiteral("MemorizzaDataControlloNelRegistroTelematici"), NomeFile);
}

// Expects the name without extension, as SincronizzaForniture reads it from the sender: "abc"
// finds "abc.tel", while "abc.tel" would look for "abc.tel.tel".
bool MemorizzaDataInvioNelRegistroTelematici(const QString& NomeFile, const QString& DataInvio)
{
    return AggiornaRigaPerNome(NomeFileSenzaCartella(NomeFile) + QStringLiteral(".tel"), true, INFO_LOCK_REGISTRO,
                               {{"dtinvio", DataInvio}}, QStringLiteral("MemorizzaDataControlloNelRegistroTelematici"),
                               NomeFile);
}

// Here an extension is replaced, not added, so a receipt file finds the row of the file it belongs
// to: "x/abc.rcv" looks for "abc.tel". Filling protocollo takes the row out of the set awaiting a
// receipt.
bool ScriviRegistroRicevuta(const QString& NomeFile, const QString& Protocollo, const QString& DataInvio,
                            const QString& Esito, const QString& DataRicevuta, bool IgnoraMaiuscole)
{
    QString nome = NomeFileSenzaCartella(NomeFile.trimmed());
    const qsizetype punto = nome.lastIndexOf(QLatin1Char('.'));
    if (punto >= 0)
        nome.truncate(punto);
    nome += QStringLiteral(".tel");
    return AggiornaRigaPerNome(nome, IgnoraMaiuscole, QString(),
                               {{"dtinvio", DataInvio},
                                {"dtricevuta", DataRicevuta},
                                {"protocollo", Protocollo},
                                {"stato", Esito.toUpper()}},
                               QStringLiteral("scrivo nel registro ricevute"), QString());
}

bool MemorizzaTarga(const QString& CodFisc, bool Flag, const QString& Valore)
{
    try {
        // An empty code, a setting that is not definitive or an unverified declaration gives false
        // with no log entry; the table is not opened.
        if (CodFisc.isEmpty() || !PrgConf.Definitiva.Valore || !IsDichiarazioneVerificata(CodFisc))
            return false;
        const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
        if (tabella.isEmpty())
            return false;
        TUniTable* t = ApriTabella(tabella, QStringLiteral("Aggiornamento informazioni ") + CodFisc + QStringLiteral(" )"),
                                   true, false, true, true);
        if (!t)
            return false;
        bool scritto = false;
        try {
            if (t->Locate(QStringLiteral("key1"), CodFisc, loCaseInsensitive)) {
                t->Edit();
                // Flag picks the column: true writes key97, false key98. The other one is left as
                // it was.
                t->FieldByName(Flag ? QStringLiteral("key97") : QStringLiteral("key98")).SetAsString(Valore);
                t->Post();
                scritto = true;
            }
        } catch (...) {
            // The table is known only in this inner block, so it is released here; the exception
            // then goes on to the outer handler, which logs it once.
            if (t->State() == dsEdit)
                t->Cancel();
            UnlockTabella(t);
            throw;
        }
        UnlockTabella(t);
        return scritto;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("MemorizzaTarga"), {QStringLiteral("CodFisc: ") + CodFisc});
        return false;
    }
}

// Answers 0 whether or not a row was marked; call ApponiFirma directly when the outcome matters.
int firma(const QString& CodFisc, bool Checked, bool DocuWare)
{
    Q_UNUSED(Checked);
    Q_UNUSED(DocuWare);
    ApponiFirma(CodFisc);
    return 0;
}

bool ApponiFirma(const QString& CodFisc)
{
    bool firmata = false;
    try {
        const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
        if (tabella.isEmpty())
            return false;
        TUniTable* t = ApriTabella(tabella, QString(), true, false, true, true);
        if (!t)
            return false;
        try {
            if (t->Locate(QStringLiteral("key1"), CodFisc, loCaseInsensitive)) {
                t->Edit();
                t->FieldByName(QStringLiteral("key16")).SetAsString(QStringLiteral("X"));
                // key16 is marked for each row found, key17 only when key5 holds more than blanks.
                if (!t->FieldByName(QStringLiteral("key5")).AsString().trimmed().isEmpty())
                    t->FieldByName(QStringLiteral("key17")).SetAsString(QStringLiteral("X"));
                t->Post();
                firmata = true;
            }
        } catch (...) {
            if (t->State() == dsEdit)
                t->Cancel();
            UnlockTabella(t);
            throw;
        }
        UnlockTabella(t);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("firma"), {QStringLiteral("CodFisc: ") + CodFisc});
        return false;
    }
    return firmata;
}

// An absent value means the register could not be opened or read; an empty vector means it was
// read but has no rows of this program.
std::optional<QVector<TRigaRegistro>> CaricaRegistroTelematici(const TProgressoRegistro& progresso)
{
    TUniTable* t = nullptr;
    try {
        t = ApriRegistro(INFO_LOCK_REGISTRO);
        if (!t)
            return std::nullopt;
        QVector<TRigaRegistro> righe;
        const int totale = t->RecordCount();
        int letti = 0;
        auto testo = [t](const char* nome) { return t->FieldByName(QString::fromLatin1(nome)).AsString(); };
        for (t->First(); !t->Eof(); t->Next()) {
            // Counts the rows of other programs too, because the total covers the whole table.
            // With 10 rows and only the last 3 belonging here, progress is reported as 8, 9 and 10
            // of 10.
            ++letti;
            if (testo("key1").compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) != 0)
                continue;
            TRigaRegistro r;
            r.Key1 = testo("key1");
            r.Key2 = t->FieldByName(QStringLiteral("key2")).AsInteger();
            r.NomeFile = testo("nomefile");
            r.Intermediario = testo("intermed");
            r.DataCreazione = testo("dtcreazion");
            r.StatoControllo = testo("stcontroll");
            r.DataInvio = testo("dtinvio");
            r.DataRicevuta = testo("dtricevuta");
            r.Protocollo = testo("protocollo");
            r.Esito = testo("stato");
            righe.append(r);
            if (progresso)
                progresso(letti, totale, r.NomeFile);
        }
        UnlockTabella(t);
        return righe;
    } catch (...) {
        if (t)
            UnlockTabella(t);
        LogEccezione(QStringLiteral("LoadRegistroTelematico"));
        return std::nullopt;
    }
}

// Saves edited rows by key1 and key2, which are never changed themselves. caricate holds the rows
// as they were loaded, in the same order as righe, because they are compared by position. Answers
// how many rows were found, or -1 on failure.
int SalvaRegistroTelematici(const QVector<TRigaRegistro>& righe, const QVector<TRigaRegistro>& caricate,
                            const TProgressoRegistro& progresso)
{
    TUniTable* t = nullptr;
    try {
        t = ApriRegistro(INFO_LOCK_REGISTRO);
        if (!t)
            return -1;
        int salvate = 0;
        for (int i = 0; i < righe.size(); ++i) {
            const TRigaRegistro& r = righe[i];
            if (progresso)
                progresso(i + 1, int(righe.size()), r.NomeFile);
            // A row that is gone from the table is reported to the operator and skipped; the
            // others are still saved.
            if (!t->Locate(QStringLiteral("key1;key2"), QVariantList{r.Key1, r.Key2}, loCaseInsensitive)) {
                ViewMessaggio({QStringLiteral("Record non trovato:"), QStringLiteral("Tabella: ") + t->TableName},
                              QString(), MSG_KIND_ERRORE);
                continue;
            }
            const bool confronta = caricate.size() == righe.size();
            // Without a matching list of loaded rows, o is just r, so that the table of columns
            // can be built. The comparison is then skipped and all eight columns are written.
            const TRigaRegistro& o = confronta ? caricate[i] : r;
            const QList<std::tuple<const char*, QString, QString>> colonne = {
                {"nomefile", r.NomeFile, o.NomeFile},
                {"intermed", r.Intermediario, o.Intermediario},
                {"dtcreazion", r.DataCreazione, o.DataCreazione},
                {"stcontroll", r.StatoControllo, o.StatoControllo},
                {"dtinvio", r.DataInvio, o.DataInvio},
                {"dtricevuta", r.DataRicevuta, o.DataRicevuta},
                {"protocollo", r.Protocollo, o.Protocollo},
                {"stato", r.Esito, o.Esito}};
            bool modificata = false;
            for (const auto& [colonna, valore, prima] : colonne) {
                // Leaving equal columns alone preserves what someone else may have written to them
                // since the rows were loaded.
                if (confronta && valore == prima)
                    continue;
                // Edit starts at the first column to be written, so a row without differences is
                // neither edited nor posted.
                if (!modificata)
                    t->Edit();
                modificata = true;
                t->FieldByName(QString::fromLatin1(colonna)).SetAsString(valore);
            }
            if (modificata)
                t->Post();
            // Counts unchanged rows as well: of 5 rows with 1 missing and 2 modified, the result
            // is 4.
            ++salvate;
        }
        UnlockTabella(t);
        return salvate;
    } catch (...) {
        if (t) {
            if (t->State() == dsEdit || t->State() == dsInsert)
                t->Cancel();
            UnlockTabella(t);
        }
        LogEccezione(QStringLiteral("LoadRegistroTelematico"));
        return -1;
    }
}
