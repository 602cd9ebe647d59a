/*
 * Moves declarants' rows between the database and a folder holding one XML file per table. The
 * export picks the tables, copies the rows of the chosen codes into in-memory tables, writes these
 * to a staging folder and swaps the finished set in for the previous one. While reading, it
 * collects further tax codes, so the two registry tables come last, read with the longer list. The
 * import runs the other way in two stages: Carica turns the files into session tables and records
 * their names in m_tabelle, then ImportaDichiarante and ImportaAnagrafica copy from those into the
 * real tables. Carica must therefore come first, on the same database connection.
 */
#include "database/schema/LibEsportaDichiarantiXML.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBViste.h"
#include "database/engine/NomeSQL.h"
#include "database/schema/LibCodiceFiscaleTabelle.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Serves both as the start of the exported file names and as the year that lets a table through
// IsTabellaDaEsportare, so changing it moves the two together.
const QString ANNO = QStringLiteral("2025");
// Codes bound in one statement: well under either engine's limit of parameters.
constexpr int CODICI_PER_ISTRUZIONE = 500;

// The public operations test this first and report a message, because everything after it
// dereferences UniDB.
bool connesso()
{
    return UniDB && UniDB->Connesso();
}

// "key1 in (?, ...)" over one chunk of the codes.
TIstruzioneSQL condizioneCodici(const QStringList& codici)
{
    // Three codes give " where key1 in (?,?,?)" with three values in the same order. An empty list
    // would give "in ()", which is not valid SQL; aPezzi yields no chunk in that case.
    QStringList segni;
    QVariantList valori;
    for (const QString& c : codici) {
        segni << QStringLiteral("?");
        valori << c;
    }
    return TIstruzioneSQL(QStringLiteral(" where key1 in (") + segni.join(QLatin1Char(',')) + QStringLiteral(")"),
                          valori);
}

QList<QStringList> aPezzi(const QStringList& codici)
{
    // With 500 per statement, 1200 codes give chunks of 500, 500 and 200. No codes give no chunks,
    // and leggiRighe then succeeds without reading anything.
    QList<QStringList> out;
    for (qsizetype i = 0; i < codici.size(); i += CODICI_PER_ISTRUZIONE)
        out << codici.mid(i, CODICI_PER_ISTRUZIONE);
    return out;
}

// Codes once each, letter case aside, in their first order.
QStringList senzaDoppi(const QStringList& codici)
{
    QStringList out;
    QSet<QString> visti;
    for (const QString& c : codici) {
        // The comparison uses the upper-case form, but the list keeps the spelling met first: "
        // abc " followed by "ABC" leaves just "abc". Blank codes are dropped.
        const QString t = c.trimmed();
        if (t.isEmpty() || visti.contains(t.toUpper()))
            continue;
        visti.insert(t.toUpper());
        out << t;
    }
    return out;
}

// The codes are bound as strings, so a table qualifies only when its key1 is a text column. A
// table without key1 gives false too, and the export passes over it.
bool key1Testo(const TListaCampiDef& campi)
{
    for (const TCampoDef& c : campi)
        if (c.Nome.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0)
            return c.Tipo == tcText;
    return false;
}

// Carries a message ready to be shown. It is caught ahead of the general handlers, so these
// expected failures reach the caller as text without being logged as exceptions.
struct TErrore {
    QString testo;
};

// The rows of the codes of one table into an in-memory table; the other tax codes
// found in them are added to Altri. False when a read failed.
bool leggiRighe(const QString& tabella, const QStringList& codici, TVirtualTable* vt, const QStringList& colonneAltri,
                QStringList* altri)
{
    // All chunks are copied into the same vt, so the loop relies on the copies adding up there. A
    // failure in a later chunk leaves the earlier rows in vt, and the caller must discard it on
    // false.
    for (const QStringList& pezzo : aPezzi(codici)) {
        TUniQuery* q = UniDB->EseguiQuery(
            TIstruzioneSQL(QStringLiteral("select * from ") + NomeTabellaSQL(tabella)) + condizioneCodici(pezzo),
            false, QString(), true);
        if (!q)
            return false;
        bool ok = true;
        try {
            if (altri && !colonneAltri.isEmpty()) {
                for (q->First(); !q->Eof(); q->Next())
                    for (const QString& c : colonneAltri) {
                        const QString v = q->FieldByName(c).AsString().trimmed();
                        // The length test keeps blanks and values outside 11 to 20 characters out
                        // of the list. Repeated codes may still be added here; senzaDoppi removes
                        // them before the list is used.
                        if (v.size() >= 11 && v.size() <= 20)
                            *altri << v;
                    }
            }
            ok = CopiaDataSet(q, vt);
        } catch (...) {
            // The query belongs to this function and must be closed on each way out, including
            // when a field read or the copy throws.
            UniDB->ChiudiDataSet(q);
            throw;
        }
        UniDB->ChiudiDataSet(q);
        if (!ok)
            return false;
    }
    return true;
}

// One table's file in the staging folder: false when it failed; nothing written for
// a table without rows of the codes.
bool esportaTabella(const QString& tabella, const QStringList& codici, const QString& file,
                    const QStringList& colonneAltri, QStringList* altri, bool& scritto)
{
    // Cleared first, so a true return with scritto still false means that the table simply had no
    // rows for these codes.
    scritto = false;
    TVirtualTable* vt = CreaTabellaVirtuale(tabella, true);
    if (!vt)
        return false;
    bool ok = false;
    try {
        ok = leggiRighe(tabella, codici, vt, colonneAltri, altri);
        // A table without rows leaves no file in staging. As the swap retires the whole previous
        // set, an old file for that table does not linger beside the new ones.
        if (ok && vt->RecordCount() > 0) {
            ok = TabellaToXML(vt, file, true);
            scritto = ok;
        }
    } catch (...) {
        UniDB->ChiudiDataSet(vt);
        throw;
    }
    UniDB->ChiudiDataSet(vt);
    return ok;
}

// The prefix test leaves other XML files in the folder alone. The two patterns can match the same
// file where case is ignored, and a path listed twice would make its second move fail in
// sostituisciEsportazione, hence the check for duplicates.
QStringList fileDiQuestaApplicazione(const QString& cartella)
{
    QStringList out;
    const QString prefisso = PrefissoFileDichiaranti();
    for (const QFileInfo& fi : QDir(cartella).entryInfoList({QStringLiteral("*.xml"), QStringLiteral("*.XML")},
                                                            QDir::Files))
        if (fi.fileName().startsWith(prefisso, Qt::CaseInsensitive) && !out.contains(fi.absoluteFilePath()))
            out << fi.absoluteFilePath();
    return out;
}

void rimuoviCartella(const QString& cartella)
{
    // An empty path means the current directory to QDir, so without this test the call would
    // delete the working folder.
    if (!cartella.isEmpty())
        QDir(cartella).removeRecursively();
}

// The staged files take the place of the previous export: the old files are set
// aside first and put back when a move fails.
bool sostituisciEsportazione(const QString& cartella, const QString& staging, const QString& parcheggio,
                             QStringList& scritti, QString& motivo)
{
    const QStringList vecchi = fileDiQuestaApplicazione(cartella);
    QStringList spostatiVecchi;
    // Undoes a partial swap. The new files must go first, because QFile::rename refuses an
    // existing target and the old files need their names free again. It captures spostatiVecchi by
    // reference, so it sees the old files moved up to the moment it runs.
    auto ripristina = [&](const QStringList& nuoviSpostati) {
        for (const QString& n : nuoviSpostati)
            QFile::remove(cartella + n);
        for (const QString& v : spostatiVecchi)
            QFile::rename(parcheggio + QFileInfo(v).fileName(), v);
    };
    // The parking folder is needed only when there is something to set aside; a first export skips
    // it.
    if (!vecchi.isEmpty() && !QDir().mkpath(parcheggio)) {
        motivo = QStringLiteral("Impossibile creare la cartella: ") + parcheggio;
        return false;
    }
    for (const QString& v : vecchi) {
        if (!QFile::rename(v, parcheggio + QFileInfo(v).fileName())) {
            ripristina({});
            motivo = QStringLiteral("Impossibile sostituire il file: ") + v;
            return false;
        }
        // Recorded after the move has succeeded, so ripristina tries to bring back just the files
        // that really left their place.
        spostatiVecchi << v;
    }
    QStringList nuoviSpostati;
    // The old files are out of the way by now, so a name clash here means a file that is not part
    // of a previous export as seen by fileDiQuestaApplicazione. The move then fails and everything
    // is put back.
    for (const QString& n : QDir(staging).entryList(QDir::Files, QDir::Name)) {
        if (!QFile::rename(staging + n, cartella + n)) {
            ripristina(nuoviSpostati);
            motivo = QStringLiteral("Impossibile scrivere il file: ") + cartella + n;
            return false;
        }
        nuoviSpostati << n;
    }
    scritti.clear();
    for (const QString& n : nuoviSpostati)
        scritti << cartella + n;
    // The old export is deleted only once each new file is in place. The failure paths leave the
    // parking folder, so an old file that could not be moved back can still be found there.
    rimuoviCartella(parcheggio);
    return true;
}

// Statement runs inside the import's transaction: raises on a failure so that the
// caller rolls back.
void esegui(const TIstruzioneSQL& sql, const QString& tabella)
{
    if (!UniDB->EseguiSQL(sql, QStringLiteral("ImportaDati"), true))
        throw TErrore{QStringLiteral("Tabella: ") + tabella + QStringLiteral(" errore")};
}

// The columns a session table and a table share, in the session table's order (read
// from an empty select: the catalogue does not list another session's schema).
QStringList colonneComuni(const QString& temporanea, const QString& tabella)
{
    // The condition 1 = 0 returns no rows but still describes the columns, which is all that is
    // needed here.
    QStringList da;
    if (TUniQuery* q = UniDB->EseguiQuery(
            TIstruzioneSQL(QStringLiteral("select * from ") + temporanea + QStringLiteral(" where 1 = 0")), false,
            QString(), true)) {
        da = q->FieldNames();
        UniDB->ChiudiDataSet(q);
    }
    // An unreadable column list gives an empty result, the same as having nothing in common.
    // ImportaDichiarante treats that as an error, while ImportaAnagrafica skips the table.
    const std::optional<QStringList> a = GetListaNomeCampi(tabella);
    QStringList out;
    if (!a)
        return out;
    for (const QString& c : da)
        if (a->contains(c, Qt::CaseInsensitive))
            out << c;
    return out;
}

// In SQL Server a leading # makes a table private to the session that creates it. The name goes
// into statements unquoted, which relies on Carica having passed the table name through IsNomeSQL.
QString temporanea(const QString& tabella)
{
    return QStringLiteral("#imp_") + tabella;
}

// Returns -1 when the query cannot be run, so that callers can tell a failed read from a count of
// zero.
qint64 conta(const TIstruzioneSQL& sql)
{
    TUniQuery* q = UniDB->EseguiQuery(sql, false, QString(), true);
    if (!q)
        return -1;
    const qint64 n = q->IsEmpty() ? 0 : q->Fields(0).AsLargeInt();
    UniDB->ChiudiDataSet(q);
    return n;
}

} // namespace

QString PrefissoFileDichiaranti()
{
    return ANNO + PrgConf.AppInfo.Sigla + QLatin1Char('@');
}

// The two registry tables are refused here because the export handles them separately at the end,
// with the codes collected from the other tables.
bool IsTabellaDaEsportare(const QString& NomeTabella, const QString& NomeTabellaAU, const QString& NomeTabellaAUAltro)
{
    if ((!NomeTabellaAU.isEmpty() && NomeTabella.compare(NomeTabellaAU, Qt::CaseInsensitive) == 0)
        || (!NomeTabellaAUAltro.isEmpty() && NomeTabella.compare(NomeTabellaAUAltro, Qt::CaseInsensitive) == 0)
        || IsTabellaFile(NomeTabella) || IsTabellaDiServizio(NomeTabella))
        return false;
    // Must come before the loop: a name holding both 2025 and 2019 is exported, one holding just
    // 2019 is not, and one without a year from 2002 to 2024 passes through to the final true.
    if (NomeTabella.contains(ANNO))
        return true;
    for (int anno = 2024; anno >= 2002; --anno)
        if (NomeTabella.contains(QString::number(anno)))
            return false;
    return true;
}

// Eseguita is set only after the swap has succeeded. A cancelled run sets Interrotta instead and
// leaves the previous export untouched, since until the swap new files are written just to
// staging.
TEsitoEsportazione EsportaDichiarantiXML(const QStringList& Codici, const QString& Cartella,
                                         const TAvanzamentoDichiaranti& Avanzamento)
{
    TEsitoEsportazione esito;
    if (!connesso()) {
        esito.Motivo = QStringLiteral("Database non connesso");
        return esito;
    }
    const QStringList codici = senzaDoppi(Codici);
    if (codici.isEmpty()) {
        esito.Motivo = QStringLiteral("Nessun dichiarante selezionato");
        return esito;
    }
    QString cartella = QDir::fromNativeSeparators(Cartella);
    // The paths below are built by plain concatenation and need the trailing slash.
    if (!cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    if (!QFileInfo(cartella).isDir()) {
        esito.Motivo = QStringLiteral("Percorso non trovato: ") + cartella;
        return esito;
    }
    // The process id keeps two running programs that export to the same folder from sharing
    // working folders. Both folders sit inside the destination, so the swap moves files within one
    // directory tree.
    const QString processo = QString::number(QCoreApplication::applicationPid());
    const QString staging = cartella + QStringLiteral(".esportazione_in_corso_") + processo + QLatin1Char('/');
    const QString parcheggio = cartella + QStringLiteral(".esportazione_precedente_") + processo + QLatin1Char('/');
    // Files left by an interrupted run with the same process id would otherwise be swapped in as
    // part of this export, since the swap takes every file found in staging.
    rimuoviCartella(staging);
    if (!QDir().mkpath(staging)) {
        esito.Motivo = QStringLiteral("Impossibile creare la cartella: ") + staging;
        return esito;
    }
    const QString prefisso = PrefissoFileDichiaranti();
    const QString au = GetNomeTabella(0, meNessuno);
    const QString auAltro = GetNomeTabella(500, meNessuno);
    QString corrente;
    try {
        const std::optional<QStringList> tutte = GetListaTabelleBase();
        if (!tutte)
            throw TErrore{QStringLiteral("Impossibile leggere l'elenco delle tabelle")};
        QStringList tabelle;
        for (const QString& t : *tutte)
            if (IsTabellaDaEsportare(t, au, auAltro))
                tabelle << t;
        // Two extra steps stand for the registry tables: 40 tables give a maximum of 42, with the
        // registry tables at steps 41 and 42.
        const int massimo = int(tabelle.size()) + 2;
        // Starts from the chosen codes, so the registry files include the declarants themselves as
        // well as the people named in their rows.
        QStringList altri = codici;
        for (int i = 0; i < tabelle.size(); ++i) {
            corrente = tabelle.at(i);
            if (Avanzamento && !Avanzamento(QStringLiteral("Nome tabella:: ") + corrente, i + 1, massimo)) {
                esito.Interrotta = true;
                break;
            }
            const TListaCampiDef campi = GetListaCampiTabella(corrente);
            if (!key1Testo(campi))
                continue;
            QStringList colonneAltri;
            // Other columns that hold a tax code lead to further registry rows. key1 is left out
            // because its codes are already in the list.
            for (const TCampoDef& c : campi)
                if (IsCampoCodiceFiscale(c) && c.Nome.compare(QLatin1String("key1"), Qt::CaseInsensitive) != 0
                    && c.Nome.compare(QLatin1String("newstatus"), Qt::CaseInsensitive) != 0)
                    colonneAltri << c.Nome;
            bool scritto = false;
            if (!esportaTabella(corrente, codici, staging + prefisso + corrente + QStringLiteral(".xml"), colonneAltri,
                                &altri, scritto))
                throw TErrore{QStringLiteral("Tabella: ") + corrente + QStringLiteral(": esportazione non riuscita")};
        }
        if (!esito.Interrotta) {
            // Can be computed only after the loop over the tables has finished, when altri is
            // complete.
            const QStringList registro = senzaDoppi(altri);
            int pos = int(tabelle.size());
            for (const QString& t : {au, auAltro}) {
                // Advanced before the test that may skip the table, so the second registry table
                // keeps its step number even when the first is absent.
                ++pos;
                corrente = t;
                if (t.isEmpty() || !EsisteTabella(t, false))
                    continue;
                if (Avanzamento && !Avanzamento(QStringLiteral("Nome tabella:: ") + t, pos, massimo)) {
                    esito.Interrotta = true;
                    break;
                }
                bool scritto = false;
                // No columns and no list are passed, so codes are not collected from the registry
                // tables and the search stops at one level.
                if (!esportaTabella(t, registro, staging + prefisso + t + QStringLiteral(".xml"), {}, nullptr, scritto))
                    throw TErrore{QStringLiteral("Tabella: ") + t + QStringLiteral(": esportazione non riuscita")};
            }
        }
        if (!esito.Interrotta) {
            if (!sostituisciEsportazione(cartella, staging, parcheggio, esito.File, esito.Motivo))
                throw TErrore{esito.Motivo};
            esito.Eseguita = true;
        }
    } catch (const TErrore& e) {
        esito.Motivo = e.testo;
    } catch (...) {
        // Exceptions that IsSilentAbort recognises go on to the caller unlogged. Staging has to be
        // removed here because the rethrow bypasses the removal at the end.
        if (IsSilentAbort(std::current_exception())) {
            rimuoviCartella(staging);
            throw;
        }
        LogEccezioneParametri(QStringLiteral("Esporta"), {QStringLiteral("Directory destinazione: ") + cartella,
                                                          QStringLiteral("Nome tabella: ") + corrente});
        esito.Motivo = QStringLiteral("Tabella: ") + corrente + QStringLiteral(": esportazione non riuscita");
    }
    // After a successful swap this removes the emptied folder; after a cancellation or an error it
    // also discards the files written so far.
    rimuoviCartella(staging);
    return esito;
}

// ---------------------------------------------------------------- import

TTabelleImportate::~TTabelleImportate()
{
    Elimina();
}

void TTabelleImportate::Elimina()
{
    // Without a connection the tables cannot be dropped and just the list is cleared, which lets
    // the destructor run after a disconnection.
    if (connesso())
        for (const QString& t : m_tabelle)
            EliminaTabella(temporanea(t));
    m_tabelle.clear();
}

// All or nothing: a failed or cancelled load drops the tables made so far and returns false with
// Motivo filled in. A folder without matching files is not a failure and returns true with an
// empty list.
bool TTabelleImportate::Carica(const QString& Cartella, const TAvanzamentoDichiaranti& Avanzamento)
{
    Elimina();
    Motivo.clear();
    if (!connesso()) {
        Motivo = QStringLiteral("Database non connesso");
        return false;
    }
    const QString prefisso = ANNO + PrgConf.AppInfo.Sigla;
    QString file;
    try {
        const QFileInfoList files =
            QDir(Cartella).entryInfoList({QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDir::Name);
        for (const QFileInfo& fi : files) {
            file = fi.fileName();
            const QString base = fi.completeBaseName();
            const qsizetype chiocciola = base.indexOf(QLatin1Char('@'));
            if (chiocciola < 0 || base.left(chiocciola).compare(prefisso, Qt::CaseInsensitive) != 0)
                continue;
            const QString tabella = base.mid(chiocciola + 1);
            // Names that differ only in letter case count as the same table, so the first file in
            // name order is loaded and the later one ignored.
            if (m_tabelle.contains(tabella, Qt::CaseInsensitive))
                continue;
            // The table name is taken from a file name and will become part of SQL text, so it is
            // checked before the first statement that uses it.
            if (!IsNomeSQL(tabella)) {
                Motivo = MessaggioNomeSQLNonValido(tabella, QStringLiteral("file ") + file);
                Elimina();
                return false;
            }
            if (Avanzamento && !Avanzamento(QStringLiteral("File: ") + file, 0, 0)) {
                Motivo = QStringLiteral("Operazione interrotta");
                Elimina();
                return false;
            }
            TVirtualTable* vt = XMLToTabellaVirtuale(fi.absoluteFilePath());
            if (!vt) {
                Motivo = QStringLiteral("File non caricato: ") + file;
                Elimina();
                return false;
            }
            // Clears a session table of the same name that m_tabelle does not know about, which
            // the initial Elimina would have missed.
            EliminaTabella(temporanea(tabella));
            const bool creata = CreaTabellaTemp(vt, temporanea(tabella), batCopy, false);
            UniDB->ChiudiDataSet(vt);
            if (!creata) {
                Motivo = QStringLiteral("Tabella temporanea non creata: ") + temporanea(tabella);
                Elimina();
                return false;
            }
            // Elimina drops, and the import methods read, just what is listed here, so the name is
            // added once its session table exists.
            m_tabelle << tabella;
        }
    } catch (...) {
        if (IsSilentAbort(std::current_exception())) {
            Elimina();
            throw;
        }
        LogEccezioneParametri(QStringLiteral("CaricaTabelleXml"), {QStringLiteral("Nome file xml: ") + file});
        Motivo = QStringLiteral("File non caricato: ") + file;
        Elimina();
        return false;
    }
    return true;
}

// Replaces the rows of Key1Dest with those the files hold for Key1Src; the two may differ, which
// files the data under another code. The session tables are left as they are, so the method can be
// called again for further declarants after one Carica.
bool TTabelleImportate::ImportaDichiarante(const QString& Key1Src, const QString& Key1Dest, bool EliminaQuadri,
                                           QString& Errore)
{
    Errore.clear();
    if (!connesso()) {
        Errore = QStringLiteral("Database non connesso");
        return false;
    }
    const QString au = GetNomeTabella(0, meNessuno);
    const QString auAltro = GetNomeTabella(500, meNessuno);
    QString corrente;
    try {
        // what each table takes, read (and missing tables made) before the transaction
        struct TPasso {
            QString tabella;
            QStringList colonne;
        };
        QVector<TPasso> passi;
        for (const QString& t : m_tabelle) {
            corrente = t;
            // The registry tables belong to ImportaAnagrafica, which adds missing rows and does
            // not replace existing ones.
            if (t.compare(au, Qt::CaseInsensitive) == 0 || t.compare(auAltro, Qt::CaseInsensitive) == 0)
                continue;
            const qint64 righe = conta(TIstruzioneSQL(QStringLiteral("select count(*) from ") + temporanea(t)
                                                          + QStringLiteral(" where key1 = ?"),
                                                      {Key1Src}));
            if (righe < 0)
                throw TErrore{QStringLiteral("Tabella: ") + temporanea(t) + QStringLiteral(" non leggibile")};
            // A table without source rows gets no step, so the rows already stored for Key1Dest
            // stay there unless EliminaQuadri empties the table.
            if (righe == 0)
                continue;
            // A table missing from the database is created with the layout of the imported one,
            // taken from an empty select. This happens before the transaction, so a later rollback
            // does not undo it.
            if (!EsisteTabella(t, false)) {
                TUniQuery* q = UniDB->EseguiQuery(
                    TIstruzioneSQL(QStringLiteral("select * from ") + temporanea(t) + QStringLiteral(" where 1 = 0")),
                    false, QString(), true);
                const bool creata = q && CreaTabella(t, q);
                UniDB->ChiudiDataSet(q);
                if (!creata)
                    throw TErrore{QStringLiteral("Tabella: ") + t + QStringLiteral(" non creata")};
                CreaIndice(t);
            }
            // The columns are read after any creation, so a table just made is covered too.
            passi.append({t, colonneComuni(temporanea(t), t)});
        }
        QStringList daSvuotare;
        // Gathers the existing tables with ids 0 to 99, each once, so that the destination's rows
        // are cleared even from tables for which the files bring nothing.
        if (EliminaQuadri)
            for (int id = 0; id <= 99; ++id) {
                const QString t = GetNomeTabella(id, meNessuno);
                if (!t.isEmpty() && !daSvuotare.contains(t, Qt::CaseInsensitive) && EsisteTabella(t, false))
                    daSvuotare << t;
            }

        if (!InizioTransazione())
            throw TErrore{QStringLiteral("Impossibile iniziare la transazione")};
        try {
            for (const QString& t : daSvuotare) {
                corrente = t;
                esegui(TIstruzioneSQL(QStringLiteral("delete from ") + NomeTabellaSQL(t)
                                          + QStringLiteral(" where key1 = ?"),
                                      {Key1Dest}),
                       t);
            }
            for (const TPasso& p : passi) {
                corrente = p.tabella;
                if (p.colonne.isEmpty())
                    throw TErrore{QStringLiteral("Tabella: ") + p.tabella + QStringLiteral(": nessuna colonna in comune")};
                // Old rows go before the new ones are inserted, in the same transaction, so
                // running an import twice does not double them.
                esegui(TIstruzioneSQL(QStringLiteral("delete from ") + NomeTabellaSQL(p.tabella)
                                          + QStringLiteral(" where key1 = ?"),
                                      {Key1Dest}),
                       p.tabella);
                QStringList nomi, valori;
                for (const QString& c : p.colonne) {
                    nomi << NomeTabellaSQL(c);
                    // Keeps the select list aligned with the column names while swapping the key.
                    // Columns key1 and a give "insert into t (key1,a) select ?,a from #imp_t where
                    // key1 = ?", so Key1Dest must be bound first and Key1Src second.
                    valori << (c.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0 ? QStringLiteral("?")
                                                                                             : NomeTabellaSQL(c));
                }
                esegui(TIstruzioneSQL(QStringLiteral("insert into ") + NomeTabellaSQL(p.tabella) + QStringLiteral(" (")
                                          + nomi.join(QLatin1Char(',')) + QStringLiteral(") select ")
                                          + valori.join(QLatin1Char(',')) + QStringLiteral(" from ")
                                          + temporanea(p.tabella) + QStringLiteral(" where key1 = ?"),
                                      {Key1Dest, Key1Src}),
                       p.tabella);
            }
            if (!ConsolidaTransazione())
                throw TErrore{QStringLiteral("Transazione non consolidata")};
        } catch (...) {
            // FineTransazione closes the transaction on both paths. Here it is reached without a
            // completed ConsolidaTransazione, so the deletions and insertions are not kept.
            FineTransazione();
            throw;
        }
        FineTransazione();
        return true;
    } catch (const TErrore& e) {
        Errore = e.testo;
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("ImportaDati"),
                              {QStringLiteral("Key1 src: ") + Key1Src, QStringLiteral("Key dest: ") + Key1Dest,
                               QStringLiteral("Nome tabella dest: ") + corrente});
        Errore = QStringLiteral("Tabella: ") + corrente + QStringLiteral(" errore");
    }
    return false;
}

// Works on the whole registry files, not on one declarant, and adds rows whose key1 is not stored
// yet. With no usable registry table it still succeeds, having run an empty transaction.
bool TTabelleImportate::ImportaAnagrafica(QString& Errore)
{
    Errore.clear();
    if (!connesso()) {
        Errore = QStringLiteral("Database non connesso");
        return false;
    }
    QString corrente;
    try {
        QVector<QPair<QString, QStringList>> passi;
        for (const int id : {0, 500}) {
            const QString t = GetNomeTabella(id, meNessuno);
            corrente = t;
            // Unlike ImportaDichiarante, this does not create a missing table; it skips it.
            if (t.isEmpty() || !m_tabelle.contains(t, Qt::CaseInsensitive) || !EsisteTabella(t, false))
                continue;
            const QStringList colonne = colonneComuni(temporanea(t), t);
            // The test for existing rows joins on key1, so a table where the column is not shared
            // cannot be handled.
            if (!colonne.contains(QStringLiteral("key1"), Qt::CaseInsensitive))
                continue;
            passi.append({t, colonne});
        }
        if (!InizioTransazione())
            throw TErrore{QStringLiteral("Impossibile iniziare la transazione")};
        try {
            for (const auto& [t, colonne] : passi) {
                corrente = t;
                QStringList nomi, sorgenti;
                for (const QString& c : colonne) {
                    nomi << NomeTabellaSQL(c);
                    // The alias i marks the session table: columns key1 and a give "select
                    // i.key1,i.a from #imp_t i", while a is the alias of the stored table inside
                    // the subquery.
                    sorgenti << QStringLiteral("i.") + NomeTabellaSQL(c);
                }
                // existing registry rows are never overwritten
                esegui(TIstruzioneSQL(QStringLiteral("insert into ") + NomeTabellaSQL(t) + QStringLiteral(" (")
                                      + nomi.join(QLatin1Char(',')) + QStringLiteral(") select ")
                                      + sorgenti.join(QLatin1Char(',')) + QStringLiteral(" from ") + temporanea(t)
                                      + QStringLiteral(" i where not exists (select 1 from ") + NomeTabellaSQL(t)
                                      + QStringLiteral(" a where a.key1 = i.key1)")),
                       t);
            }
            if (!ConsolidaTransazione())
                throw TErrore{QStringLiteral("Transazione non consolidata")};
        } catch (...) {
            FineTransazione();
            throw;
        }
        FineTransazione();
        return true;
    } catch (const TErrore& e) {
        Errore = e.testo;
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("ImportaAnagrafica"), {QStringLiteral("Nome tabella: ") + corrente});
        Errore = QStringLiteral("Tabella: ") + corrente + QStringLiteral(" errore");
    }
    return false;
}

// Lists the declarants found in the exported file of the table selected by PrgConf.SelDich.
// Trovato with an empty list means that the file exists but could not be read, has no key1 column
// or has no rows.
QVector<TDichiaranteFile> DichiarantiInCartella(const QString& Cartella, QString& FileCercato, bool& Trovato)
{
    QVector<TDichiaranteFile> out;
    Trovato = false;
    const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
    QString cartella = QDir::fromNativeSeparators(Cartella);
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    // Set before the existence test, so the caller can name the expected path even when no file is
    // there.
    FileCercato = cartella + PrefissoFileDichiaranti() + tabella + QStringLiteral(".xml");
    if (tabella.isEmpty() || !QFileInfo::exists(FileCercato))
        return out;
    Trovato = true;
    TVirtualTable* vt = XMLToTabellaVirtuale(FileCercato);
    if (!vt)
        return out;
    try {
        // A surname or name field that is not configured or not in the file gives empty text for
        // that part. Without key1 the loop does not run at all, because an entry would have no
        // code.
        TField* cognome = PrgConf.CurrDich.NomeCampoCognome.isEmpty() ? nullptr
                                                                       : vt->FindField(PrgConf.CurrDich.NomeCampoCognome);
        TField* nome = PrgConf.CurrDich.NomeCampoNome.isEmpty() ? nullptr : vt->FindField(PrgConf.CurrDich.NomeCampoNome);
        TField* key1 = vt->FindField(QStringLiteral("key1"));
        for (vt->First(); key1 && !vt->Eof(); vt->Next())
            out.append({key1->AsString(), cognome ? cognome->AsString() : QString(), nome ? nome->AsString() : QString()});
    } catch (...) {
        // The in-memory table is owned here and must be closed before the exception goes on to the
        // caller.
        UniDB->ChiudiDataSet(vt);
        throw;
    }
    UniDB->ChiudiDataSet(vt);
    return out;
}
