/*
 * Moves the program's options between PrgConf and the settings table, and keeps the record of the
 * build that last ran. TrovaImpostazione builds the key of an option's row for both loading and
 * saving. Loading first carries last year's rows over, then lets the frame ask for its options one
 * by one through a callback on an open query. Saving works in one transaction and skips rows that
 * would not change. Helpers raise on failure, and the load, save and version routines turn that
 * into a logged false.
 */
#include "database/engine/LibImpostazioniDB.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSistema.h"

#include <QDate>

namespace {

// Column names shared by the search, the comparison and the writing. The delete statement in
// CaricaImpostazioni spells out identificativo and the queries there key2, so a renamed column
// must be changed there too.
const QString K_KEY1 = QStringLiteral("key1");
const QString K_KEY2 = QStringLiteral("key2");
const QString K_APP = QStringLiteral("applicazione");
const QString K_UTENTE = QStringLiteral("utente");
const QString K_ID = QStringLiteral("identificativo");
const QString K_VALORE = QStringLiteral("valore");

QString tabella()
{
    return QString::fromLatin1(TABELLA_IMPOSTAZIONI);
}

// Gives the connected database object or raises, so callers can chain on the result without a test
// of their own. Call it where an exception is caught.
TUniDB& db()
{
    if (!UniDB || !UniDB->Connesso())
        GeneraEccezione(QStringLiteral("Connessione al database non attiva"));
    return *UniDB;
}

// aiApplicazioneUtente passes both this test and usaUtente, so its rows carry application and
// user; a scope named in neither test carries none of the two.
bool usaApplicazione(TAmbitoImpostazione a)
{
    return a == aiApplicazione || a == aiApplicazioneUtente;
}

bool usaUtente(TAmbitoImpostazione a)
{
    return a == aiUtente || a == aiApplicazioneUtente;
}

// Data sets are closed through the database object, also when a step raises.
template <class T> class Aperto {
public:
    // The pointer may be null, as when a query could not be opened; test the wrapper as a bool
    // before using it.
    explicit Aperto(T* ds) : m_ds(ds) {}
    ~Aperto()
    {
        // UniDB is tested again here because the global may have been cleared while the data set
        // was open.
        if (m_ds && UniDB)
            UniDB->ChiudiDataSet(m_ds);
    }
    // A copy would close the same data set twice.
    Aperto(const Aperto&) = delete;
    Aperto& operator=(const Aperto&) = delete;
    T* operator->() const { return m_ds; }
    T& operator*() const { return *m_ds; }
    explicit operator bool() const { return m_ds != nullptr; }

private:
    T* m_ds;
};

// Raises when the query gives no data set, so that an unreadable table cannot pass for an empty
// one and set off the copy of last year's rows. The name goes into the SQL text as it is, so it
// must be a plain table name.
int contaRighe(const QString& nomeTabella)
{
    Aperto<TUniQuery> q(db().EseguiQuery(TIstruzioneSQL(QStringLiteral("select count(*) from ") + nomeTabella), false,
                                         QString(), true));
    if (!q)
        GeneraEccezione(QStringLiteral("Impossibile leggere la tabella: ") + nomeTabella);
    return q->RecordCount() > 0 ? q->Fields(0).AsInteger() : 0;
}

// Writes all the key columns, with empty text where the scope does not use the application or the
// user. rigaInvariata compares against these same values, so the two must change together;
// otherwise rows would be rewritten at each save or wrongly skipped.
void impostaChiavi(TDataSet& ds, TAmbitoImpostazione ambito, const QString& identificativo)
{
    ds.FieldByName(K_KEY1).SetAsString(NomeAmbito(ambito));
    ds.FieldByName(K_KEY2).SetAsInteger(ANNO_DICHIARAZIONE);
    ds.FieldByName(K_APP).SetAsString(usaApplicazione(ambito) ? PrgConf.AppInfo.Sigla : QString());
    ds.FieldByName(K_UTENTE).SetAsString(usaUtente(ambito) ? PrgConf.AppInfo.UserName : QString());
    ds.FieldByName(K_ID).SetAsString(identificativo);
}

// Strict on purpose of the comparison: a missing value, one that is not text, or one differing in
// letter case counts as different, and the row is then rewritten.
bool testoUguale(TDataSet& ds, const QString& campo, const QString& valore)
{
    const QVariant v = ds.FieldByName(campo).Value();
    return v.isValid() && v.typeId() == QMetaType::QString && v.toString() == valore;
}

// Compares by value across the number types: 2025 and 2025.0 both match 2025, while the text
// "2025" or a missing value does not.
bool interoUguale(TDataSet& ds, const QString& campo, int valore)
{
    const QVariant v = ds.FieldByName(campo).Value();
    if (!v.isValid())
        return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong() == valore;
    case QMetaType::Double: return v.toDouble() == double(valore);
    default: return false;
    }
}

// The row found already holds exactly what would be written: every start saves the
// settings it has just loaded, and rewriting them row by row changes nothing.
bool rigaInvariata(TDataSet& ds, TAmbitoImpostazione ambito, const QString& identificativo, const QString& valore)
{
    return testoUguale(ds, K_KEY1, NomeAmbito(ambito)) && interoUguale(ds, K_KEY2, ANNO_DICHIARAZIONE)
           && testoUguale(ds, K_APP, usaApplicazione(ambito) ? PrgConf.AppInfo.Sigla : QString())
           && testoUguale(ds, K_UTENTE, usaUtente(ambito) ? PrgConf.AppInfo.UserName : QString())
           && testoUguale(ds, K_ID, identificativo) && testoUguale(ds, K_VALORE, valore);
}

// Edits the option's row when there is one and appends it otherwise. The caller holds the
// transaction and the open table.
void ScriviImpostazione(TDataSet& ds, TAmbitoImpostazione ambito, const QString& identificativo, const QString& valore)
{
    if (TrovaImpostazione(ds, ambito, identificativo)) {
        if (rigaInvariata(ds, ambito, identificativo, valore))
            return;
        // Edit acts on the row where TrovaImpostazione left the cursor, so nothing may move the
        // cursor in between.
        ds.Edit();
    } else {
        ds.Append();
    }
    try {
        impostaChiavi(ds, ambito, identificativo);
        ds.FieldByName(K_VALORE).SetAsString(valore);
        ds.Post();
    } catch (...) {
        // Takes the data set out of its editing state before the error goes on to the caller,
        // which then gives up the whole save.
        ds.Cancel();
        throw;
    }
}

} // namespace

// Field names and values are added in step, since they are paired by position. For
// aiApplicazioneUtente the fields read "key1;key2;applicazione;utente;identificativo"; for
// aiUtente applicazione is left out, so a row matches whatever that column holds.
bool TrovaImpostazione(TDataSet& ds, TAmbitoImpostazione ambito, const QString& identificativo)
{
    QStringList campi{K_KEY1, K_KEY2};
    QVariantList valori{NomeAmbito(ambito), ANNO_DICHIARAZIONE};
    if (usaApplicazione(ambito)) {
        campi << K_APP;
        valori << PrgConf.AppInfo.Sigla;
    }
    if (usaUtente(ambito)) {
        campi << K_UTENTE;
        valori << PrgConf.AppInfo.UserName;
    }
    campi << K_ID;
    valori << identificativo;
    if (ds.IsEmpty())
        return false;
    // The search ignores letter case, so a row stored with other capitals is found and reused
    // instead of gaining a twin.
    return ds.Locate(campi.join(QLatin1Char(';')), valori, loCaseInsensitive);
}

bool CaricaImpostazioniAnnoPrecedente()
{
    // Declared outside the try block so that the log can name the row being copied when something
    // fails.
    QString identificativo;
    try {
        const QString precedente = QString::fromLatin1(TABELLA_IMPOSTAZIONI_PRECEDENTE);
        // Having nothing to carry over counts as success. The tests run from left to right, so
        // last year's table is counted just when it exists, and a single row in this year's table
        // is enough to stop the copy.
        if (!db().EsisteTabella(precedente, false) || contaRighe(precedente) == 0 || contaRighe(tabella()) > 0)
            return true;
        Aperto<TUniQuery> q(
            db().EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from ") + precedente), false, QString(), true));
        if (!q)
            return false;
        Aperto<TUniTable> t(db().ApriTabella(tabella(), QStringLiteral("Salvataggio impostazioni in corso..."), true,
                                             false, true, false));
        if (!t)
            return false;
        // Declared after q and t, so it is destroyed before the two data sets are closed, also
        // when an exception leaves the block.
        TTransazione tr;
        if (!tr.Inizia())
            GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"));
        for (q->First(); !q->Eof(); q->Next()) {
            identificativo = q->FieldByName(K_ID).AsString();
            t->Append();
            try {
                // Columns are paired by name, not by position: one that this year's table lacks is
                // skipped. The copy also brings the old year into key2, so the year must be set
                // after this loop; rows keeping the old one would not be read by
                // CaricaImpostazioni.
                for (int i = 0; i < q->FieldCount(); ++i) {
                    const TField& sorgente = q->Fields(i);
                    if (TField* dest = t->FindField(sorgente.FieldName()))
                        dest->SetValue(sorgente.Value());
                }
                // This year's rows, and the two reminders back on.
                t->FieldByName(K_KEY2).SetAsInteger(ANNO_DICHIARAZIONE);
                if (identificativo.compare(QStringLiteral("RicordaPathBackupSupplementare"), Qt::CaseInsensitive) == 0
                    || identificativo.compare(QStringLiteral("RicordaInfoBackup"), Qt::CaseInsensitive) == 0)
                    t->FieldByName(K_VALORE).SetAsString(QStringLiteral("True"));
                t->Post();
            } catch (...) {
                // A row that does not fit this year's table is left behind; the rest goes on.
                t->Cancel();
            }
        }
        // A failed commit is raised as an error, so the caller gets false and does not go on as if
        // the rows had been carried over.
        if (!tr.Consolida())
            GeneraEccezione(QStringLiteral("Impossibile confermare la transazione"));
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CaricaImpostazioniAnnoPrecedente"),
                              {QStringLiteral("Identificativo: ") + identificativo});
        return false;
    }
}

bool CaricaImpostazioni()
{
    try {
        if (!db().EsisteTabella(tabella(), false))
            return false;
        // The carry-over has to come before the query below, or the first start of a new year
        // would not see the copied rows.
        if (!CaricaImpostazioniAnnoPrecedente())
            return false;
        // Removes the rows of this identifier whatever their scope or year. It follows the
        // carry-over, so rows just copied from last year go as well, and precedes the query, so
        // none of them is loaded.
        if (!db().EseguiSQL(TIstruzioneSQL(QStringLiteral("delete from ") + tabella()
                                               + QStringLiteral(" where identificativo = ?"),
                                           {QStringLiteral("TestoEMail")}),
                            QStringLiteral("CaricaImpostazioni"), true))
            return false;
        Aperto<TUniQuery> q(db().EseguiQuery(
            TIstruzioneSQL(QStringLiteral("select * from ") + tabella() + QStringLiteral(" where key2 = ?"),
                           {ANNO_DICHIARAZIONE}),
            false, QString(), true));
        if (!q)
            return false;
        // The callback answers nullopt when an option has no row, which differs from a row holding
        // an empty value. It refers to q, so it is valid just while this query is open.
        LeggiImpostazioni([&q](TAmbitoImpostazione ambito, const QString& id) -> std::optional<QString> {
            if (!TrovaImpostazione(*q, ambito, id))
                return std::nullopt;
            return q->FieldByName(K_VALORE).AsString();
        });
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("CaricaImpostazioni"));
        return false;
    }
}

bool SalvaImpostazioni()
{
    try {
        if (!db().EsisteTabella(tabella(), false))
            return false;
        Aperto<TUniTable> t(db().ApriTabella(tabella(), QStringLiteral("Salvataggio impostazioni in corso..."), true,
                                             false, true, false));
        if (!t)
            return false;
        // Gathered before the transaction begins, so a failure while collecting the values leaves
        // the table untouched.
        const QList<TRigaImpostazione> righe = ImpostazioniDaScrivere();
        TTransazione tr;
        if (!tr.Inizia())
            GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"));
        // The recent declarants are written afresh: a shorter list leaves no old rows.
        for (const QString& id : IdentificativiDocumentiRecenti())
            if (TrovaImpostazione(*t, aiApplicazioneUtente, id))
                t->Delete();
        // Has to follow the deletion above: the other way round, the recent declarants just
        // written would be removed again.
        for (const TRigaImpostazione& r : righe)
            ScriviImpostazione(*t, r.Ambito, r.Identificativo, r.Valore);
        if (!tr.Consolida())
            GeneraEccezione(QStringLiteral("Impossibile confermare la transazione"));
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("SalvaImpostazioni"));
        return false;
    }
}

// Looks up the record of this application and year, writes it when there is none, and otherwise
// lets the comparison of builds decide. An error also answers false, so the start stops when the
// record cannot be read.
bool VerificaVersioneApplicazione()
{
    const QString sigla = PrgConf.AppInfo.Sigla;
    const QString anno = AnnoVersioneApplicazione(sigla);
    const QString build = PrgConf.AppInfo.Build;
    const QString nomeTabella = QString::fromLatin1(TABELLA_VERSIONE_APPLICAZIONE);
    try {
        // Updates first and inserts when no row was touched, so it serves both a missing and an
        // existing record. One value list fits both statements because key1 and anno come last in
        // each: they are the update's condition and the insert's final two columns.
        const auto scrivi = [&]() {
            const QVariantList valori{build, QDate::currentDate(), PrgConf.AppInfo.UserName,
                                      PrgConf.AppInfo.NomeComputer, sigla, anno};
            int righe = 0;
            if (!db().EseguiSQL(TIstruzioneSQL(QStringLiteral("update ") + nomeTabella
                                                   + QStringLiteral(" set build = ?, firstrun = ?, username = ?, "
                                                                    "computer = ? where key1 = ? and anno = ?"),
                                               valori),
                                righe, QStringLiteral("VerificaVersioneApplicazione"), true))
                return false;
            if (righe > 0)
                return true;
            return db().EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + nomeTabella
                                                     + QStringLiteral(" (build, firstrun, username, computer, key1, "
                                                                      "anno) values (?, ?, ?, ?, ?, ?)"),
                                                 valori),
                                  QStringLiteral("VerificaVersioneApplicazione"), true);
        };

        QString installata, utente, computer;
        QVariant firstrun;
        bool trovata = false;
        {
            // The inner block closes this query before scrivi writes to the same table; what the
            // message may need is copied out first.
            Aperto<TUniQuery> q(db().EseguiQuery(
                TIstruzioneSQL(QStringLiteral("select build, firstrun, username, computer from ") + nomeTabella
                                   + QStringLiteral(" where key1 = ? and anno = ?"),
                               {sigla, anno}),
                false, QString(), false));
            if (!q)
                GeneraEccezione(QStringLiteral("Impossibile leggere la tabella: ") + nomeTabella);
            if (q->RecordCount() > 0) {
                trovata = true;
                installata = q->FieldByName(QStringLiteral("build")).AsString();
                firstrun = q->FieldByName(QStringLiteral("firstrun")).Value();
                utente = q->FieldByName(QStringLiteral("username")).AsString();
                computer = q->FieldByName(QStringLiteral("computer")).AsString();
            }
        }
        if (!trovata)
            return scrivi();
        // Answer 1 goes on and leaves the record as it is, 2 writes the running build over it, and
        // anything else is handled as a recorded build newer than the running one.
        switch (ConfrontaVersioni(build, installata)) {
        case 1:
            return true;
        case 2:
            return scrivi();
        default: {
            // A value that does not give a valid date is shown as its plain text, so the message
            // can still be built.
            const QString il = firstrun.canConvert<QDate>() && firstrun.toDate().isValid()
                ? DateToStr(firstrun.toDate())
                : firstrun.toString();
            ViewMessaggio(MessaggioVersionePrecedente(build, installata, il, utente, computer),
                          PrgConf.AppInfo.Titolo, MSG_KIND_INFORMAZIONE);
            // The hook is optional; with or without it the result is false and the start stops.
            if (FrameHooks().CheckUpgrade)
                FrameHooks().CheckUpgrade(true);
            return false;
        }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("VerificaVersioneApplicazione"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("Sigla: ") + sigla,
                               QStringLiteral("Anno: ") + anno, QStringLiteral("Build: ") + build});
        return false;
    }
}

// The lambdas test UniDB when they are called, so this may run before the database object is
// created.
void InstallaImpostazioni()
{
    TFrameHooks& h = FrameHooks();
    // Without a database object (no database layer installed) there is no table to
    // read: the steps are skipped, as every step whose service is missing.
    h.CaricaImpostazioni = [] { return !UniDB || CaricaImpostazioni(); };
    h.SalvaImpostazioni = [] { return !UniDB || SalvaImpostazioni(); };
    h.VerificaVersioneApplicazione = [] { return !UniDB || VerificaVersioneApplicazione(); };
    SetImpostaCartelleImpostazioni(ImpostaDirectoryTelematici, ImpostaDirectoryDocumenti);
}
