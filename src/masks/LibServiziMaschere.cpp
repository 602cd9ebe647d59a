/*
 * Loads shipped data files into database tables at start-up and connects the mask dialogs to the
 * frame's hooks. InstallaServiziMaschere is the entry point: it registers a start step that runs
 * AggiornaTabellaComuni and then CaricaTabellaGenerale for each name in TABELLE_GENERALI_SPEDITE,
 * and makes LeggiComuniDaDatabase the source behind LeggiComuni. Both loaders read and check the
 * whole file before they open a transaction, so a malformed file leaves the table as it was. The
 * municipality table is refilled when a stamp and a row count no longer match the file; a general
 * table is filled only when it is missing.
 */
#include "masks/LibServiziMaschere.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/windows/LibEditDBGridForm.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSplashForm.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibCreaCodFisc.h"
#include "masks/LibDBGridForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

QString tabella()
{
    return QString::fromLatin1(TABELLA_COMUNI);
}

// Same columns, in the same order, as the name list and the value rows in inserisci and the select
// in LeggiComuniDaDatabase: a change here has to be made there too.
TListaCampiDef colonneComuni()
{
    return CreaListaCampi({{QStringLiteral("key1"), tcText, 4},
                           {QStringLiteral("comune"), tcText, 60},
                           {QStringLiteral("prov"), tcText, 2},
                           {QStringLiteral("cap"), tcText, 5},
                           {QStringLiteral("zonepostal"), tcText, 1},
                           {QStringLiteral("cocre"), tcText, 3}});
}

bool connesso()
{
    return UniDB && UniDB->Connesso();
}

// Returns -1 when the count cannot be had. No file gives a negative number of rows, so in
// AggiornaTabellaComuni a failed count never passes for a current table.
int righeTabella()
{
    TUniQuery* q = EseguiQuery("select count(*) from tbgen_cfdati15");
    if (!q)
        return -1;
    const int n = q->RecordCount() > 0 ? q->Fields(0).AsInteger() : -1;
    ChiudiDataSet(q);
    return n;
}

// Rows go through the database's bulk load, a piece at a time so that the splash
// shows how far it is.
bool inserisci(const TElencoComuni& elenco)
{
    // With 25000 rows the loop makes three pieces, 0-9999, 10000-19999 and 20000-24999, and the
    // splash shows 10000, 20000 and 25000. An empty list makes no piece and still returns true.
    constexpr size_t RIGHE_PER_AVANZAMENTO = 10000;
    static const QStringList colonne{QStringLiteral("key1"), QStringLiteral("comune"), QStringLiteral("prov"),
                                     QStringLiteral("cap"), QStringLiteral("zonepostal"), QStringLiteral("cocre")};
    try {
        for (size_t inizio = 0; inizio < elenco.size();) {
            const size_t fine = std::min(elenco.size(), inizio + RIGHE_PER_AVANZAMENTO);
            std::vector<QVariantList> righe;
            righe.reserve(fine - inizio);
            for (size_t i = inizio; i < fine; ++i) {
                // The order of the values must follow colonne, since the two are matched by
                // position.
                const TComuneCF& c = elenco[i];
                righe.push_back({c.Key1, c.Comune, c.Prov, c.Cap, c.ZonePostal, c.CoCre});
            }
            UniDB->Connessione()->InserisciRighe(tabella(), colonne, righe);
            inizio = fine;
            SetDescrSplashForm(QStringLiteral("Aggiornamento tabella: %1 (%2 di %3)")
                                   .arg(tabella(), IntToStr(qint64(inizio)), IntToStr(qint64(elenco.size()))));
        }
        return true;
    } catch (...) {
        // The exception ends here and becomes false, so that the caller still reaches
        // transazione.Fine() and its own message instead of being unwound past them.
        LogEccezione(QStringLiteral("AggiornaTabellaComuni"));
        return false;
    }
}

// Where the start keeps what it loaded last: the file's size and time and the rows
// it gave, so that a later start knows the table current without reading the file.
const char* const TABELLA_IMPRONTE = "dz_impronte_file";

// Size and modification time in milliseconds, joined as in "431200|1700000000000". The content is
// not read, which keeps the check cheap at each start; a file copied again with a new time counts
// as changed.
QString improntaFile(const QString& nomeFile)
{
    const QFileInfo f(nomeFile);
    return QString::number(f.size()) + QLatin1Char('|')
        + QString::number(f.lastModified().toMSecsSinceEpoch());
}

// An empty text covers every case without a usable stamp: no stamp table yet, a failed query, or
// no row for this table. The caller then goes on to read the file.
QString improntaRegistrata()
{
    if (!EsisteTabella(QString::fromLatin1(TABELLA_IMPRONTE), false))
        return {};
    TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select impronta from ") + QString::fromLatin1(TABELLA_IMPRONTE)
                                                  + QStringLiteral(" where tabella = ?"),
                                              {tabella()}),
                               false, QString(), false);
    if (!q)
        return {};
    const QString impronta = q->RecordCount() > 0 ? q->Fields(0).AsString() : QString();
    ChiudiDataSet(q);
    return impronta;
}

// Delete followed by insert leaves one stamp row per table, whether or not there was one before.
// The && chain stops at the first statement that fails.
bool registraImpronta(const QString& impronta)
{
    const QString nome = QString::fromLatin1(TABELLA_IMPRONTE);
    return EseguiSQL(QStringLiteral("create table if not exists ") + nome
                     + QStringLiteral(" (tabella varchar(64), impronta varchar(128))"))
        && EseguiSQL(TIstruzioneSQL(QStringLiteral("delete from ") + nome + QStringLiteral(" where tabella = ?"), {tabella()}))
        && EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + nome + QStringLiteral(" (tabella, impronta) values (?, ?)"),
                                    {tabella(), impronta}));
}

// "name:type[:length]" of the header; false on anything else.
bool leggiIntestazione(const QString& riga, TListaCampiDef& campi)
{
    // Column names are later joined into the insert statement as plain text, as names cannot be
    // bound to "?", so just lower-case letters, digits and underscores are let through.
    static const QRegularExpression nome(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    for (const QString& voce : riga.split(QLatin1Char(';'))) {
        // "comune:A:60" gives a text column of 60, "aliquota:$" a percentage. An entry without a
        // type is refused, and so is the empty entry left by a ";" at the end of the header.
        const QStringList parti = voce.trimmed().split(QLatin1Char(':'));
        if (parti.size() < 2 || !nome.match(parti[0]).hasMatch())
            return false;
        TCampoDef c;
        c.Nome = parti[0];
        const QString tipo = parti[1].toUpper();
        if (tipo == QLatin1String("A")) {
            c.Tipo = tcText;
            bool ok = false;
            // A missing length reads as an empty text, which toInt refuses: a text column must
            // state a length above 0. For the other types a third part is ignored.
            c.Size = parti.value(2).toInt(&ok);
            if (!ok || c.Size <= 0)
                return false;
        } else if (tipo == QLatin1String("N")) {
            c.Tipo = tcFloat;
        } else if (tipo == QLatin1String("$")) {
            c.Tipo = tcPercent;
        } else if (tipo == QLatin1String("D")) {
            c.Tipo = tcDate;
        } else {
            return false;
        }
        campi.append(c);
    }
    return !campi.isEmpty();
}

// The value of a cell for its column; false when it does not read as that type.
bool valoreCella(const TCampoDef& c, const QString& testo, QVariant& valore)
{
    // Blanks around a cell are dropped before the length check and before storing, so padding in
    // the file does no harm.
    const QString t = testo.trimmed();
    switch (c.Tipo) {
    case tcText:
        valore = t;
        // A text that is too long makes the row invalid instead of being cut; a text of exactly
        // c.Size characters still passes.
        return t.size() <= c.Size;
    case tcFloat:
    case tcPercent: {
        double v = 0;
        // An empty number is stored as 0, not as null, whereas an empty date below becomes a null
        // date.
        if (t.isEmpty()) {
            valore = 0.0;
            return true;
        }
        if (!TryStrToFloat(t, v))
            return false;
        valore = v;
        return true;
    }
    case tcDate: {
        if (t.isEmpty()) {
            // A null variant that still carries the date type, so the column receives "no date"
            // and not an empty text.
            valore = QVariant(QMetaType(QMetaType::QDate));
            return true;
        }
        QDate d;
        if (!TryStrToDate(t, d))
            return false;
        valore = d;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

QString NomeFileTabellaGenerale(const QString& nomeTabella)
{
    return QDir(PrgConf.Dirs.ImportaDati).filePath(nomeTabella + QStringLiteral(".csv"));
}

// nomeTabella is put into the SQL text as it is, so it has to be a plain table name, like those in
// TABELLE_GENERALI_SPEDITE.
bool CaricaTabellaGenerale(const QString& nomeTabella, const QString& nomeFile)
{
    if (!connesso())
        return false;
    try {
        // Tested before the file is even looked for: an existing table gives true whatever the
        // file holds, and with no table a missing file gives false without a message.
        if (EsisteTabella(nomeTabella, false))
            return true;
        if (!QFileInfo::exists(nomeFile))
            return false;
        QFile f(nomeFile);
        if (!f.open(QIODevice::ReadOnly)) {
            ViewMessaggio({QStringLiteral("Impossibile leggere il file: ") + QDir::toNativeSeparators(nomeFile)},
                          QString(), MSG_KIND_ATTENZIONE);
            return false;
        }
        // Accepts LF and CRLF line ends. There is no quoting: a ";" inside a text would split the
        // cell.
        const QStringList righe = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\\r?\\n")));
        TListaCampiDef campi;
        if (righe.isEmpty() || !leggiIntestazione(righe.first(), campi)) {
            ViewMessaggio({QStringLiteral("Intestazione non valida nel file: ") + QDir::toNativeSeparators(nomeFile)},
                          QString(), MSG_KIND_ATTENZIONE);
            return false;
        }
        QList<QVariantList> valori;
        for (int i = 1; i < righe.size(); ++i) {
            if (righe[i].trimmed().isEmpty())
                continue;
            const QStringList celle = righe[i].split(QLatin1Char(';'));
            QVariantList riga;
            // A row needs exactly as many cells as the header has columns, so one ";" too many at
            // the end also refuses it. The first bad cell ends the loop.
            bool ok = celle.size() == campi.size();
            for (int c = 0; ok && c < campi.size(); ++c) {
                QVariant v;
                ok = valoreCella(campi[c], celle[c], v);
                riga << v;
            }
            if (!ok) {
                ViewMessaggio({QStringLiteral("Riga %1 non valida nel file: ").arg(IntToStr(i + 1))
                                   + QDir::toNativeSeparators(nomeFile)},
                              QString(), MSG_KIND_ATTENZIONE);
                return false;
            }
            valori << riga;
        }
        SetDescrSplashForm(QStringLiteral("Aggiornamento tabella: ") + nomeTabella);
        // From here on the database is written. All rows are already converted in valori, so only
        // the database itself can still make the load fail.
        TTransazione transazione;
        if (!transazione.Inizia())
            return false;
        bool ok = CreaTabella(nomeTabella, CreaListaCampi(campi)) && CreaIndice(nomeTabella);
        QStringList nomi, segnaposto;
        for (const TCampoDef& c : campi) {
            nomi << c.Nome;
            segnaposto << QStringLiteral("?");
        }
        // For columns a and b this gives "insert into t (a, b) values (?, ?)"; the values are
        // bound row by row, in header order.
        const QString insert = QStringLiteral("insert into ") + nomeTabella + QStringLiteral(" (") + nomi.join(QStringLiteral(", "))
                               + QStringLiteral(") values (") + segnaposto.join(QStringLiteral(", ")) + QLatin1Char(')');
        for (int i = 0; ok && i < valori.size(); ++i)
            ok = EseguiSQL(TIstruzioneSQL(insert, valori[i]));
        // Consolida is reached only if the table, its index and all rows went in; Fine closes the
        // transaction in either case, before the operator gets a message.
        if (ok)
            ok = transazione.Consolida();
        transazione.Fine();
        SetDescrSplashForm(QString());
        if (!ok)
            ViewMessaggio({QStringLiteral("Impossibile aggiornare la tabella: ") + nomeTabella}, QString(),
                          MSG_KIND_ERRORE);
        return ok;
    } catch (...) {
        // An exception skips the normal clearing of the splash text, so it is repeated here.
        SetDescrSplashForm(QString());
        LogEccezione(QStringLiteral("CaricaTabellaGenerale"), QStringLiteral("Nome file: ") + nomeFile);
        return false;
    }
}

bool AggiornaTabellaComuni(const QString& nomeFile)
{
    if (!connesso())
        return false;
    try {
        // Nothing delivered: the table stays as it is (the look-ups say what is missing).
        if (!QFileInfo::exists(nomeFile))
            return EsisteTabella(tabella(), false);
        const bool esiste = EsisteTabella(tabella(), false);
        // the same file as last time and the rows it gave all there: nothing to read
        const QString file = improntaFile(nomeFile);
        // A stamp such as "431200|1700000000000#7900" is split at "#": the first part must equal
        // the file's present size and time, and 7900 must be the rows now in the table. The second
        // test catches a table emptied or changed in size since the load.
        if (esiste) {
            const QString registrata = improntaRegistrata();
            if (!registrata.isEmpty() && registrata.section(QLatin1Char('#'), 0, 0) == file
                && registrata.section(QLatin1Char('#'), 1).toInt() == righeTabella())
                return true;
        }
        TElencoComuni elenco;
        QString errore;
        if (!CaricaFileComuni(nomeFile, elenco, errore)) {
            ViewMessaggio({errore}, QString(), MSG_KIND_ATTENZIONE);
            return false;
        }
        // The number of rows is known only after reading, so it is added here and not in
        // improntaFile.
        const QString impronta = file + QLatin1Char('#') + QString::number(elenco.size());
        // The result of registraImpronta is not needed: if the stamp is not written, the next
        // start just reads the file again.
        if (esiste && righeTabella() == int(elenco.size())) {
            // loaded by a build that kept no stamp: the stamp alone is written
            registraImpronta(impronta);
            return true;
        }
        SetDescrSplashForm(QStringLiteral("Aggiornamento tabella: ") + tabella());
        TTransazione transazione;
        if (!transazione.Inizia())
            return false;
        // The && belongs to the last branch: an existing table is emptied and keeps its structure,
        // a missing one is created together with its index.
        bool ok = esiste ? EseguiSQL("delete from tbgen_cfdati15")
                         : CreaTabella(tabella(), colonneComuni()) && CreaIndice(tabella());
        // The stamp is written inside the same transaction and after the rows, so a failed insert
        // never leaves a stamp that calls the table current.
        ok = ok && inserisci(elenco) && registraImpronta(impronta);
        if (ok)
            ok = transazione.Consolida();
        transazione.Fine();
        SetDescrSplashForm(QString());
        if (!ok)
            ViewMessaggio({QStringLiteral("Impossibile aggiornare la tabella: ") + tabella()}, QString(),
                          MSG_KIND_ERRORE);
        return ok;
    } catch (...) {
        SetDescrSplashForm(QString());
        LogEccezione(QStringLiteral("AggiornaTabellaComuni"), QStringLiteral("Nome file: ") + nomeFile);
        return false;
    }
}

bool LeggiComuniDaDatabase(TElencoComuni& elenco, QString& errore)
{
    elenco.clear();
    // Calls CaricaFileComuni directly: LeggiComuni would come back to this function once it is the
    // installed source.
    if (!connesso() || !EsisteTabella(tabella(), false))
        return CaricaFileComuni(NomeFileComuni(), elenco, errore);
    TUniQuery* q = EseguiQuery("select key1, comune, prov, cap, zonepostal, cocre from tbgen_cfdati15 order by key1",
                               false, QString(), false);
    if (!q) {
        errore = QStringLiteral("Impossibile leggere la tabella dei comuni: ") + tabella();
        return false;
    }
    try {
        elenco.reserve(size_t(q->RecordCount()));
        for (q->First(); !q->Eof(); q->Next()) {
            TComuneCF c;
            // Fields are read by position, in the order of the select above. Trimming lets
            // CercaComune compare codes exactly even if the database pads them with blanks.
            c.Key1 = q->Fields(0).AsString().trimmed();
            c.Comune = q->Fields(1).AsString().trimmed();
            c.Prov = q->Fields(2).AsString().trimmed();
            c.Cap = q->Fields(3).AsString().trimmed();
            c.ZonePostal = q->Fields(4).AsString().trimmed();
            c.CoCre = q->Fields(5).AsString().trimmed();
            elenco.push_back(std::move(c));
        }
    } catch (...) {
        // The dataset is closed on this path as well, and the rows read so far are dropped, so a
        // caller never works with part of the table.
        ChiudiDataSet(q);
        elenco.clear();
        errore = QStringLiteral("Impossibile leggere la tabella dei comuni: ") + tabella();
        return false;
    }
    ChiudiDataSet(q);
    return true;
}

// Meant to run once: a second call would take its own start step as precedente and run the loads
// twice.
void InstallaServiziMaschere()
{
    TFrameHooks& h = FrameHooks();
    h.ControllaCodiceFiscale = [](const QString& codice, bool silenzioso) {
        return ControllaCodiceFiscale(codice, QString(), QString(), silenzioso);
    };
    h.CreaCodFiscForm = [](TInfoCodiceFiscale& info) { return CreaCodFiscForm(info); };
    // The delivered data tables are loaded at that step of the start: the birthplace
    // table joins whatever is already installed there.
    auto precedente = h.AggiornaTabelleDaImportaDati;
    // precedente is captured by value because the local variable is gone when the hook runs. UniDB
    // is tested at that moment, not at installation. The loaders' results are ignored, so one
    // table that fails does not keep the next from loading.
    h.AggiornaTabelleDaImportaDati = [precedente] {
        if (precedente)
            precedente();
        if (UniDB) {
            AggiornaTabellaComuni();
            for (const char* t : TABELLE_GENERALI_SPEDITE)
                CaricaTabellaGenerale(QString::fromLatin1(t), NomeFileTabellaGenerale(QString::fromLatin1(t)));
        }
    };
    SetSorgenteComuni(LeggiComuniDaDatabase);
    InstallaGriglieMaschere();
    // "Nuova" of a pick list creates the subject in the registry archive; the registry
    // views open the card of PrgConf.Temp.CFModificaAU.
    SetApriAnagraficaUnicaNuova([] { ApriAnagraficaUnica(); });
    h.ModificaAnagrafica = [] { ApriModificaAnagraficaUnica(); };
    SetExecuteFindDBFormHook([](TDataSet* DataSet, const QString& NomeCampo, const QString& Didascalia) {
        ExecuteFindDBForm(DataSet, NomeCampo, Didascalia);
    });
}
