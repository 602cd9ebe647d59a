/*
 * Builds databases of numbered declarants, runs the supply command on them through its batch
 * window and checks the file that comes out. Prepara makes the database and points UniDB at it,
 * Dichiaranti fills it, PreparaGenerazione sets the folders, and Generazione needs all three done
 * before it; Elimina takes the database away. Generazione queues a script with the scripted UI
 * service and calls createlematico770, so the script runs inside the command, drives the window
 * and leaves what it saw in the result. The steps share the globals UniDB and PrgConf, and
 * TArchivio, whose count of declarants says where the next filling starts.
 */
#include "telematico770/Fornitura770.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibDbSchema.h"
#include "frame/LibGlobals.h"
#include "mainwindow/LibBatchForm.h"
#include "platform/UiHeadless.h"
#include "product770/CodiciFiscali770.h"
#include "product770/Prg770.h"
#include "product770/telematic/Telematico770.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <map>
#include <vector>

namespace fornitura770 {

namespace {

// ST rows per declarant: key2 runs from 1 to this number.
constexpr int kRigheST = 4;

// An exact, case-sensitive match: Server, Utente and Autenticazione treat any other name as
// SQLite.
bool Postgres(const QString& motore)
{
    return motore == QLatin1String("PostgreSQL");
}

// Handling one event may post others, so a single pass could leave the window half updated.
void processa()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The operator's clicks on the key heading until the grid is sorted descending by it: the
// heading may show an order the rows do not have yet, and a click on the heading it marks
// turns that order over.
void OrdinaDiscendente(TBatchForm& f)
{
    QHeaderView* h = f.Grid->horizontalHeader();
    // The field's index in the dataset serves as the header's section number, so the grid's
    // columns must follow the order of the fields.
    const int c = f.TV()->FieldByName(QStringLiteral("key1")).Index();
    // The first click is unconditional, because the indicator alone proves nothing about the rows.
    // With the indicator on another column, click one sorts ascending and click two descending,
    // and the loop ends; already descending on the key, click one turns it over and click two
    // turns it back. The bound of three keeps a heading that does not respond from looping
    // forever; Generazione then checks the rows themselves.
    for (int i = 0; i < 3 && (i == 0 || h->sortIndicatorSection() != c || h->sortIndicatorOrder() != Qt::DescendingOrder);
         ++i) {
        // The point is the middle of the section in viewport coordinates, away from the section's
        // edges, where a press would start a resize instead of a sort.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
        processa();
    }
}

// The scripted UI service in place of the one installed, for as long as it lives.
class TServizioScriptato {
public:
    TServizioScriptato()
    {
        // The raw pointer is taken before the move, which leaves s empty; ownership passes to
        // SetUiService and m_ui only observes.
        auto s = std::make_unique<ScriptedUiService>();
        m_ui = s.get();
        m_prima = SetUiService(std::move(s));
    }
    // Puts the earlier service back, so references obtained from Ui() must not outlive this
    // object.
    ~TServizioScriptato() { SetUiService(std::move(m_prima)); }
    TServizioScriptato(const TServizioScriptato&) = delete;
    TServizioScriptato& operator=(const TServizioScriptato&) = delete;
    ScriptedUiService& Ui() const { return *m_ui; }

private:
    ScriptedUiService* m_ui = nullptr;
    std::unique_ptr<UiService> m_prima;
};

} // namespace

// These are defaulted here and not in the header because destroying the unique_ptr needs the
// complete TUniDB, which the header only forward declares.
TArchivio::TArchivio() = default;
TArchivio::~TArchivio() = default;
TArchivio::TArchivio(TArchivio&&) noexcept = default;
TArchivio& TArchivio::operator=(TArchivio&&) noexcept = default;

QString Chiave(int i)
{
    return codici770::PartitaIva(i);
}

QString Server(const QString& motore, const QString& cartella)
{
    // The SQLite form ends with a slash, naming a folder and not a database file; the database
    // name is given separately when connecting.
    if (!Postgres(motore))
        return QStringLiteral("sqlite:") + cartella + QLatin1Char('/');
    // The host has a default but the port has none: with DZ_PG_PORT unset nothing follows the
    // colon.
    return qEnvironmentVariable("DZ_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(':')
           + qEnvironmentVariable("DZ_PG_PORT");
}

QString Utente(const QString& motore)
{
    return Postgres(motore) ? qEnvironmentVariable("DZ_PG_USER", QStringLiteral("postgres")) : QString();
}

QString Autenticazione(const QString& motore)
{
    return Postgres(motore) ? QStringLiteral("auServer") : QString();
}

// Works in a fixed order: folders and definition files, connection, tables, intermediary. It does
// not set a.Pronto; that is left to the caller.
bool Prepara(TArchivio& a, const QString& motore, const QString& cartella, const record770::TValori& v)
{
    // With the process id it keeps names apart on a shared server: process 4711 makes
    // bench770_4711_1, then bench770_4711_2.
    static int progressivo = 0;
    // Cleared first, so that a failure before the new connection stands does not leave an earlier
    // archive's database as the current one.
    UniDB = nullptr;
    const QString base = cartella + QLatin1Char('/');
    PrgConf.Dirs.ImportaDati = base + QStringLiteral("ImportaDati/");
    PrgConf.Dirs.Temp = base + QStringLiteral("Temp/");
    QDir().mkpath(PrgConf.Dirs.ImportaDati);
    QDir().mkpath(PrgConf.Dirs.Temp);
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    // QFile::copy refuses to overwrite, so without the test for an existing file a second archive
    // prepared in the same folder would fail here.
    for (const QString& n :
         dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.DEF"), QStringLiteral("*.msk")},
                        QDir::Files))
        // the files of an engine prepared before stay
        if (!QFile::exists(PrgConf.Dirs.ImportaDati + n) && !QFile::copy(dati.filePath(n), PrgConf.Dirs.ImportaDati + n))
            return false;
    a.Motore = motore;
    a.Db = std::make_unique<TUniDB>();
    a.Nome = QStringLiteral("bench770_%1_%2").arg(QCoreApplication::applicationPid()).arg(++progressivo);
    // The chain stops at the first failure and resets a.Db. A failure in the table steps further
    // down keeps a.Db instead, so that Elimina can still drop the half-made database.
    if (!a.Db->ConnettiServer(Server(motore, cartella), Utente(motore), QString(), Autenticazione(motore))
        || !a.Db->CreaDatabase(a.Nome) || !a.Db->ConnettiDatabase(a.Nome)) {
        a.Db.reset();
        return false;
    }
    // The calls below take no database argument, so the current one has to be set before them.
    UniDB = a.Db.get();
    PrgConf.AppInfo.SiglaTel = v.Sigla;
    PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
    // as the program at its start: the change log made with the tables
    InstallaRegistroModifiche770();
    if (!(CreaTabellaImpostazioni() && CreaTabellaVersioneApplicazione() && AggiornaTabelleDiSistema()
          && CreaResInfoList(QStringLiteral("qrt-2025.INF")) && CreaTabelleDiServizio() && CreaTabellaInfoPC()
          && CreaTabelleDiPartenza(true)))
        return false;
    return record770::RegistraIntermediario(v);
}

// Adds only what is missing: with 100 declarants present and n = 250 it makes 100 to 249, and with
// n = 100 or less it changes nothing. Rows are first collected per table, then inserted in batches
// within one transaction.
bool Dichiaranti(TArchivio& a, int n, const record770::TValori& v)
{
    std::vector<QVariantList> au, persone, fr, st, sf;
    for (int i = a.Dichiaranti; i < n; ++i) {
        // Even numbers go to signers and odd ones to recipients, so no two people share a code:
        // declarant 3 uses numbers 6 and 7. A shared a.Firmatario must be set before the call that
        // creates declarant 0, the only one that makes its card.
        const QString firmatario = a.Firmatario.isEmpty() ? codici770::CodiceFiscaleNumerato(2 * i) : a.Firmatario;
        const QString percipiente = codici770::CodiceFiscaleNumerato(2 * i + 1);
        au.push_back({Chiave(i), QStringLiteral("SOCIETA' DI PROVA %1 SRL").arg(i), QStringLiteral("posta@esempio.it"),
                      QStringLiteral("0612345")});
        // With a shared signer, the card is added for i == 0 and skipped afterwards, since a
        // second insert would repeat its key; the recipient's card is added for every declarant.
        for (const QString& p : {firmatario, percipiente})
            if (p != a.Firmatario || i == 0)
                persone.push_back({p, QStringLiteral("COGNOME %1").arg(i), QStringLiteral("NOME"), QDate(1970, 1, 1),
                                   QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("M")});
        // verified, and sent by the intermediary: "Generazione" selects it
        fr.push_back({Chiave(i), QStringLiteral("X"), v.Intermediario, firmatario, QStringLiteral("1"), QDate(2020, 6, 30)});
        // The amounts differ by row, 101 to 104, so rows of one declarant can be told apart.
        for (int r = 1; r <= kRigheST; ++r)
            st.push_back({Chiave(i), r, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.0 + r,
                          100.0 + r, QStringLiteral("1001")});
        // The figures agree with each other: 26 percent of 1500 is 390.
        sf.push_back({Chiave(i), 1, percipiente, QStringLiteral("A"), 1500.0, 26.0, 390.0});
    }
    if (au.empty())
        return true;
    TUniDB* db = a.Db.get();
    // A batch counts as done only when the number returned equals the rows handed over; a shorter
    // count leads to the rollback below, as an exception does.
    auto lotto = [db](const QString& sql, const std::vector<QVariantList>& righe) {
        return db->Connessione()->EseguiLotto(sql, righe) == int(righe.size());
    };
    // One transaction for all five batches: a declarant never stays with its card but without its
    // other rows, and after a rollback the next call can start again from the same number.
    db->IniziaTransazione();
    bool fatto = false;
    try {
        fatto = lotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, email, fax) values (?, ?, ?, ?)"), au)
                && lotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome, datanascit, luogonasci, "
                                        "prov_nasci, sesso) values (?, ?, ?, ?, ?, ?, ?)"),
                         persone)
                && lotto(QStringLiteral("insert into tbl_2025_fr (key1, key20, key4, cfrappr, codcarica, datacarica) "
                                        "values (?, ?, ?, ?, ?, ?)"),
                         fr)
                && lotto(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx001a, stxxx001b, stxxx002, "
                                        "stxxx007, stxxx011) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                         st)
                && lotto(QStringLiteral("insert into tbl_2025_sf (key1, key2, sf004001, sf004013, sf004014, sf004016, "
                                        "sf004017) values (?, ?, ?, ?, ?, ?, ?)"),
                         sf);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    if (!fatto) {
        db->AnnullaTransazione();
        return false;
    }
    db->ConfermaTransazione();
    // An office's rows were written long before its supply: on PostgreSQL the server's own
    // vacuum has been through them by then, and a checkpoint has put them on disk. Rows just
    // written would instead have the vacuum, and the checkpoint's writes spread over minutes,
    // run beside the supply, and the supply's time with them (its commits wait for the disk).
    if (Postgres(a.Motore)) {
        // PostgreSQL refuses to run vacuum inside a transaction block, so this has to come after
        // the commit.
        try {
            db->Connessione()->Esegui(QStringLiteral("vacuum (analyze) au_2025, tbl_2025_fr, tbl_2025_st, tbl_2025_sf"));
            db->Connessione()->Esegui(QStringLiteral("checkpoint"));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    }
    a.Dichiaranti = std::max(a.Dichiaranti, n);
    return true;
}

void Elimina(TArchivio& a)
{
    // Taking the pointer out empties a.Db whatever happens next, and the connection object is
    // destroyed on leaving, even by an exception. For SQLite that is all there is to do.
    const std::unique_ptr<TUniDB> db = std::move(a.Db);
    if (db && Postgres(a.Motore)) {
        // The name is read while still connected. PostgreSQL does not drop a database that has a
        // session open on it, hence the disconnection before the drop.
        const QString nome = db->Database();
        db->DisconnettiDatabase();
        db->EliminaDatabase(nome);
    }
}

QString Impostazioni(TUniDB& db)
{
    TUniConnection& c = *db.Connessione();
    if (c.Motore() == TMotoreDB::PostgreSQL) {
        QStringList r;
        // current_setting takes the name as a bound parameter, which a SHOW statement could not.
        // The result reads like "fsync=on, synchronous_commit=on, full_page_writes=on".
        for (const char* nome : {"fsync", "synchronous_commit", "full_page_writes"})
            r << QStringLiteral("%1=%2").arg(QLatin1String(nome),
                                             c.Valore(QStringLiteral("select current_setting(?)"), {QLatin1String(nome)})
                                                 .toString());
        return r.join(QStringLiteral(", "));
    }
    // SQLite reports synchronous as a number, so a result may read "journal_mode=wal,
    // synchronous=2", where 2 is FULL.
    return QStringLiteral("journal_mode=%1, synchronous=%2")
        .arg(c.Valore(QStringLiteral("pragma journal_mode")).toString(),
             c.Valore(QStringLiteral("pragma synchronous")).toString());
}

// Stops at the first thing wrong, so with Errore set the counts cover only the records read until
// then.
TConteggio ContaRecord(const QString& nome)
{
    TConteggio c;
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly)) {
        c.Errore = QStringLiteral("%1 non aperto").arg(nome);
        return c;
    }
    // An empty file needs its own test, since 0 is a multiple of 1900 too.
    if (f.size() % 1900 != 0 || f.size() == 0) {
        c.Errore = QStringLiteral("%1: %2 byte, non un multiplo di 1900").arg(nome).arg(f.size());
        return c;
    }
    const qint64 totale = f.size() / 1900;
    char tipoPrimo = 0;
    while (!f.atEnd()) {
        // Whole records per read, 4096 of them or 7,782,400 bytes, so that no record straddles two
        // blocks and a large supply is not held in memory at once.
        const QByteArray blocco = f.read(qint64(1900) * 4096);
        if (blocco.size() % 1900 != 0) {
            c.Errore = QStringLiteral("%1 letto a metà").arg(nome);
            return c;
        }
        for (qsizetype p = 0; p < blocco.size(); p += 1900) {
            const char* r = blocco.constData() + p;
            ++c.Record;
            if (r[1897] != 'A' || r[1898] != '\r' || r[1899] != '\n') {
                c.Errore = QStringLiteral("%1: il record %2 non finisce con A CR LF").arg(nome).arg(c.Record);
                return c;
            }
            ++c.Tipi[r[0]];
            if (c.Record == 1)
                tipoPrimo = r[0];
            // A copy of the bytes, because r points into a block that is gone at the next read.
            if (c.Record == totale)
                c.Coda = QByteArray(r, 1900);
        }
    }
    if (tipoPrimo != 'A' || c.Coda.isEmpty() || c.Coda.at(0) != 'Z')
        c.Errore = QStringLiteral("%1: senza record di testa A o di coda Z").arg(nome);
    return c;
}

QString ErroreFornitura(const QString& file, int n)
{
    const TConteggio c = ContaRecord(file);
    if (!c.Errore.isEmpty())
        return c.Errore;
    // The map is const and at() throws for a type that never occurred, so absence is turned into 0
    // first.
    auto tipo = [&c](char t) { return c.Tipi.count(t) ? c.Tipi.at(t) : 0; };
    // For 100 declarants 302 records are expected. Once the total and the three counts match, the
    // two records left over are the header and trailer ContaRecord has already checked, so no
    // record of another type can go unnoticed.
    if (c.Record != 3 * qint64(n) + 2 || tipo('B') != n || tipo('D') != n || tipo('E') != n)
        return QStringLiteral("%1 record scritti (%2 B, %3 D, %4 E) invece di %5")
            .arg(c.Record)
            .arg(tipo('B'))
            .arg(tipo('D'))
            .arg(tipo('E'))
            .arg(3 * qint64(n) + 2);
    // the trailer's counts of B, D and E at 16, 25 and 34
    if (c.Coda.mid(15, 9).toLongLong() != n || c.Coda.mid(24, 9).toLongLong() != n
        || c.Coda.mid(33, 9).toLongLong() != n)
        return QStringLiteral("il record Z conta %1 B, %2 D e %3 E invece di %4")
            .arg(QString::fromLatin1(c.Coda.mid(15, 9)), QString::fromLatin1(c.Coda.mid(24, 9)),
                 QString::fromLatin1(c.Coda.mid(33, 9)))
            .arg(n);
    return QString();
}

// Generazione composes the path of the supply from TelematiciTemp, so this must have run before
// it.
void PreparaGenerazione(const QString& cartella)
{
    ImpostaIdentitaPrg();
    ImpostaSelezioneDichiarantePrg();
    PrgConf.AppInfo.UserName = QStringLiteral("Mario");
    PrgConf.Dirs.Telematici = cartella + QStringLiteral("/TELEMATICI/");
    PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Telematici + QStringLiteral("Telematici Non controllati/");
    QDir().mkpath(PrgConf.Dirs.TelematiciTemp);
}

TGenerazione Generazione(TArchivio& a, int n, bool Rovescio, const record770::TValori& v,
                         const std::function<void()>& Avvio, const std::function<void()>& Fine,
                         const std::function<void(const QStringList&)>& Griglia)
{
    static int progressivo = 0;
    // Declared first so that it outlives the script, which refers to it, and so that each return
    // puts the earlier UI service back.
    const TServizioScriptato servizio;
    ScriptedUiService& ui = servizio.Ui();
    TGenerazione g;
    UniDB = a.Db.get();
    const QString nome =
        QStringLiteral("fornitura_%1_%2.tel").arg(QCoreApplication::applicationPid()).arg(++progressivo);
    g.File = PrgConf.Dirs.TelematiciTemp + nome;
    // as the program opens the database: its lock manager, the active intermediary
    if (!InitLocks(a.Nome)) {
        ResetLocks();
        g.Errore = QStringLiteral("gestore dei lock non avviato sul database ") + a.Nome;
        return g;
    }
    if (!ImpostaIntermediarioAttivo(v.Intermediario)) {
        ResetLocks();
        g.Errore = QStringLiteral("intermediario non attivato");
        return g;
    }
    // The command asks for a file name; this answer must be the name g.File ends with, or the
    // check at the end would look at another file.
    ui.inputAnswers.push_back(nome);
    QString finestra; // what the batch window showed that it should not have
    // Runs while createlematico770 is executing, so the locals captured by reference are still
    // alive. Its return value is the dialog's result.
    ui.dialogScripts.push_back([&](QDialog& d) {
        auto* f = dynamic_cast<TBatchForm*>(&d);
        if (!f) {
            finestra = QStringLiteral("aperta la finestra \"%1\" invece di quella di elaborazione").arg(d.windowTitle());
            return int(QDialog::Rejected);
        }
        // The window must be laid out before the heading is clicked, as the click's position comes
        // from the sections' sizes.
        d.show();
        processa();
        if (Rovescio)
            OrdinaDiscendente(*f);
        const int righe = f->Proxy()->rowCount();
        // Checked before anything is selected, so a run over the wrong number of declarations is
        // never reported as a valid time. The descending check compares the first and last keys
        // and refuses equal ones, so Rovescio needs at least two declarations.
        if (righe != n)
            finestra = QStringLiteral("la finestra di elaborazione elenca %1 dichiarazioni invece di %2").arg(righe).arg(n);
        else if (Rovescio && f->ChiaveRiga(0) <= f->ChiaveRiga(righe - 1))
            finestra = QStringLiteral("la griglia non è in ordine discendente (%1 ... %2)")
                           .arg(f->ChiaveRiga(0), f->ChiaveRiga(righe - 1));
        if (!finestra.isEmpty())
            return int(QDialog::Rejected);
        f->ButtonSelTutti->click();
        if (Griglia) {
            QStringList chiavi;
            for (int r = 0; r < righe; ++r)
                chiavi << f->ChiaveRiga(r);
            Griglia(chiavi);
        }
        // each declaration's turn ends closing its wait message
        ui.onProgressEvent = [&g](const QString& e) {
            // The current declarant is read at the moment of the event, and repeated closes in one
            // turn count once: closes during A, A, B give A, B.
            if (e == QLatin1String("close") && (g.Ordine.isEmpty() || g.Ordine.last() != PrgConf.CurrDich.CodFiscEsteso))
                g.Ordine << PrgConf.CurrDich.CodFiscEsteso;
        };
        f->ButtonElabora->click();
        // The handler is removed so that messages closed after the run are not taken for turns.
        ui.onProgressEvent = {};
        // the writer still lives: the command closes its file once the window is gone
        g.Blocchi = TelematicoCorrente ? TelematicoCorrente->BlocchiLetti() : -1;
        g.Rilette = TelematicoCorrente ? TelematicoCorrente->DichiarazioniRilette() : -1;
        return d.result();
    });
    if (Avvio)
        Avvio();
    // Started after Avvio and read before Fine, so neither counts in Secondi; the script does,
    // including the sorting clicks and Griglia.
    QElapsedTimer t;
    t.start();
    createlematico770();
    g.Secondi = double(t.nsecsElapsed()) / 1e9;
    if (Fine)
        Fine();
    ResetLocks();

    QStringList avvisi;
    // Only errors and warnings count against the run; other messages are ignored.
    for (const ScriptedUiService::Shown& s : ui.shown)
        if ((s.what == QLatin1String("message") || s.what == QLatin1String("system"))
            && (s.kind == MSG_KIND_ERRORE || s.kind == MSG_KIND_ATTENZIONE))
            avvisi << s.text.simplified().left(300);
    // Causes come before consequences: a window the script refused explains a missing file, so it
    // is reported first, and the file is read only when nothing else went wrong.
    if (!finestra.isEmpty())
        g.Errore = finestra;
    else if (!ui.dialogScripts.empty())
        g.Errore = QStringLiteral("la finestra di elaborazione non si è aperta");
    else if (!avvisi.isEmpty())
        g.Errore = QStringLiteral("mostrato: ") + avvisi.mid(0, 3).join(QStringLiteral(" | "));
    else if (DichiarazioniEscluse770() != 0)
        g.Errore = QStringLiteral("%1 dichiarazioni escluse").arg(DichiarazioniEscluse770());
    else
        g.Errore = ErroreFornitura(g.File, n);
    return g;
}

} // namespace fornitura770
