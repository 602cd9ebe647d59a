/*
 * Lets the user list, add, delete, duplicate and activate the databases of the connected server.
 * CambiaDatabase opens the window modally; its buttons lead to the click handlers, and activation
 * runs through ApplicaDatabase, which creates and fills the target while the old connection is
 * still up, then releases the locks, disconnects and reconnects. Work on a second database goes
 * through sessioneSu, which supplies a separate session, and TSuSessione, which points the global
 * UniDB at it for one scope. Because UniDB is shared with the whole program, each such scope has
 * to end before code that expects the program's own session.
 */
#include "database/windows/LibChangePathDatiForm.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibBackupGiornaliero.h"
#include "database/engine/LibDBKey.h"
#include "database/schema/LibDbSchema.h"
#include "database/engine/LibDescrizioni.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/locks/LibLockUtils.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/EventGuard.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <memory>

// The database treated specially throughout: system tables are copied from it, ButtonDelClick
// refuses to delete it, activating it skips creation and copying, and it is the fallback when
// another database cannot be opened.
const QString NomeDatabasePredefinito = QStringLiteral("Rivoroz");

namespace {

// Set for as long as CambiaDatabase runs its window. ProgressoCambiaDatabase is a plain function
// that receives no form, so this pointer is its way to the status bar; it is null at other times.
TCambiaDatabaseForm* g_form = nullptr;

// The one group whose copy has to succeed: CopiaTabelleDiSistema gives up at the first of these
// four that fails. CopiaTabellaTraDatabase also creates file tables through CreaFileTabella before
// filling them.
const QStringList kTabelleFile = {QStringLiteral("tbl_file_inf"), QStringLiteral("tbl_file_res"),
                                  QStringLiteral("tbl_file_msk"), QStringLiteral("tbl_file_gen")};

// Databases of the suite's other programs that share the server are never offered.
const QString& kDatabaseBilancio = DATABASE_BILANCIO;
// Besides naming one database, its first two characters serve as a prefix in CaricaListaDatabase:
// when this database is on the server, names starting with the same two characters are left out of
// the list as well.
const QString& kDatabaseArchivioAnagrafico = DATABASE_ARCHIVIO_ANAGRAFICO;

// Built on each call because the name of table 494 is looked up at that moment. An empty name is
// left out, otherwise the loops in CopiaTabelleDiSistema would try to drop and copy a table
// without a name.
QStringList tabelleSpeciali()
{
    QStringList t;
    const QString t494 = GetNomeTabella(494, meNessuno);
    if (!t494.isEmpty())
        t << t494;
    t << QStringLiteral("tbl_app_version") << QStringLiteral("tbl_elencoimm") << QStringLiteral("tbl_impostazioni_2025")
      << QStringLiteral("tbl_accounts");
    return t;
}

// Both names are normalized before comparing, so two spellings that NormalizzaNomeDatabase brings
// to the same form count as one database. sessioneSu depends on this to avoid opening a second
// session on the connected database.
bool stessoDatabase(const QString& a, const QString& b)
{
    return NormalizzaNomeDatabase(a).compare(NormalizzaNomeDatabase(b), Qt::CaseInsensitive) == 0;
}

// The sessions on other databases kept while one operation of the window copies or
// drops table after table: a session per table cost two connections on the server
// each (hundreds for one switch of database). Closed when the operation ends, so that
// no database stays in use by this program.
std::map<QString, std::shared_ptr<TUniDB>>* g_sessioni = nullptr;

// Scope object that turns on session reuse in sessioneSu. The outermost instance lends its map to
// g_sessioni; a nested one finds the pointer already set and leaves it alone, so its own map stays
// empty and the outer operation keeps its sessions.
class TSessioniRiusate {
public:
    TSessioniRiusate()
    {
        if (!g_sessioni)
            g_sessioni = &m_sessioni;
    }
    // The pointer is cleared only by the instance that set it. This body runs before m_sessioni is
    // destroyed, so g_sessioni does not point at a dying map; the map then releases its references
    // to the sessions.
    ~TSessioniRiusate()
    {
        if (g_sessioni == &m_sessioni)
            g_sessioni = nullptr;
    }
    TSessioniRiusate(const TSessioniRiusate&) = delete;
    TSessioniRiusate& operator=(const TSessioniRiusate&) = delete;

private:
    std::map<QString, std::shared_ptr<TUniDB>> m_sessioni;
};

// Another session on one database of the server; nullptr for the connected database,
// which the program's own session serves.
std::shared_ptr<TUniDB> sessioneSu(const QString& database)
{
    // A null result is a normal answer, not an error: callers fall back to UniDB, and TSuSessione
    // given null changes nothing. Failed connections are reported by exception instead, so callers
    // need a try block.
    if (!UniDB || stessoDatabase(database, UniDB->Database()))
        return nullptr;
    const QString chiave = NormalizzaNomeDatabase(database);
    // A kept session is reused if it is still connected, has no open transaction and belongs to
    // the server UniDB is on now. Otherwise a new one is opened and replaces the old entry under
    // the same normalized key; a caller still holding the old session keeps it alive through its
    // shared_ptr.
    if (g_sessioni) {
        const auto it = g_sessioni->find(chiave);
        if (it != g_sessioni->end() && it->second->Connesso() && !it->second->InTransazione()
            && it->second->Server() == UniDB->Server()) {
            // the program's own session may have changed the tables meanwhile
            it->second->Connessione()->SvuotaCacheCatalogo();
            return it->second;
        }
    }
    auto s = std::make_shared<TUniDB>();
    if (!s->ConnettiServer(UniDB->Server(), UniDB->Utente(), UniDB->Password(), UniDB->Authentication()))
        throw Exception(QStringLiteral("Connessione al server non riuscita"));
    if (!s->ConnettiDatabase(database))
        throw Exception(QStringLiteral("Connessione al database non riuscita: ") + database);
    // Stored once both connections have succeeded, so a half-connected session does not enter the
    // map. Without an active TSessioniRiusate the caller holds the sole reference, and the session
    // lasts as long as that pointer.
    if (g_sessioni)
        (*g_sessioni)[chiave] = s;
    return s;
}

// Routes the procedural database routines to one session for a while.
class TSuSessione {
public:
    // Remembers the current UniDB even when given null, so the destructor can restore it in either
    // case, also when an exception leaves the scope. It does not own the session: the shared_ptr
    // has to be declared before this object, so that it is destroyed after it.
    explicit TSuSessione(TUniDB* sessione) : m_precedente(UniDB)
    {
        if (sessione)
            UniDB = sessione;
    }
    ~TSuSessione() { UniDB = m_precedente; }
    TSuSessione(const TSuSessione&) = delete;
    TSuSessione& operator=(const TSuSessione&) = delete;

private:
    TUniDB* m_precedente;
};

// "<database>.dbo.<table>" into its two names; a bare name is in the connected database.
void separaNome(const QString& completo, QString& database, QString& tabella)
{
    // With three or more parts the first is the database and the last the table:
    // "Rivoroz.dbo.clienti" gives "Rivoroz" and "clienti". With one or two parts, such as
    // "dbo.clienti", the table is still the last part but the database is the connected one, or
    // empty without a session.
    const QStringList parti = completo.split(QLatin1Char('.'));
    if (parti.size() >= 3) {
        database = parti.first();
        tabella = parti.last();
    } else {
        database = UniDB ? UniDB->Database() : QString();
        tabella = parti.last();
    }
}

// Runs EliminaTabella with UniDB routed to the given database; for the connected one the session
// is null and the program's own is used. Exceptions are logged and turned into false, so
// CopiaTabelleDiSistema can go through its lists without stopping at a table that could not be
// dropped.
bool eliminaTabellaIn(const QString& database, const QString& tabella)
{
    try {
        auto s = sessioneSu(database);
        TSuSessione su(s.get());
        return EliminaTabella(tabella);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EliminaTabella"), {QStringLiteral("Database: ") + database,
                                                                 QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

// An exception, a failed connection included, gives the same false as a missing table, without a
// log entry. ApplicaDatabase then takes the whole-table copy instead of the row-by-row one.
bool esisteTabellaIn(const QString& database, const QString& tabella)
{
    try {
        auto s = sessioneSu(database);
        TSuSessione su(s.get());
        return EsisteTabella(tabella, false);
    } catch (...) {
        return false;
    }
}

QStringList nomiInLista(const QTreeWidget* lista)
{
    QStringList nomi;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        nomi << lista->topLevelItem(i)->text(0);
    return nomi;
}

} // namespace

// An empty result means the name is accepted; otherwise the lines are the message to show. Digits
// are among the permitted characters, so a name made of digits alone needs its own test. The
// duplicate test ignores case: with "Prova" in the list, "PROVA" is refused.
QStringList ControllaNomeNuovoDatabase(const QString& Nome, const QStringList& NomiInLista)
{
    if (!IsIdentificatore(Nome))
        return {QStringLiteral("Sono presenti caratteri non validi: ") + Nome,
                QStringLiteral("Caratteri ammessi: 0..9, a..z, A..Z")};
    if (IsNumerico(Nome))
        return {QStringLiteral("Il nome del database non può essere un numero: ") + Nome};
    if (NomiInLista.contains(Nome, Qt::CaseInsensitive))
        return {QStringLiteral("Database già presente")};
    return {};
}

// Reads the whole source table through one session and appends it to the destination through
// another, with UniDB routed there for the creation and copy routines. False covers a missing
// connection, an unacceptable name, a failed query or copy, and any exception, which is logged. An
// existing destination table is not emptied here: callers that want a fresh copy drop it first.
bool CopiaTabellaTraDatabase(const QString& DatabaseSource, const QString& Tabella, const QString& DatabaseDest)
{
    if (!UniDB || !UniDB->Connesso())
        return false;
    // the name was read from the other database's catalogue
    if (!IsNomeSQL(Tabella)) {
        ViewMessaggio({QStringLiteral("Tabella non copiata"),
                       MessaggioNomeSQLNonValido(Tabella, QStringLiteral("database ") + DatabaseSource)},
                      QString(), MSG_KIND_ERRORE);
        return false;
    }
    TUniQuery* query = nullptr;
    std::shared_ptr<TUniDB> sorgente;
    try {
        sorgente = sessioneSu(DatabaseSource);
        // Taken before UniDB is rerouted, so the query is later closed on the session that opened
        // it even when that is the program's own.
        TUniDB* s = sorgente ? sorgente.get() : UniDB;
        query = s->EseguiQuery(TIstruzioneSQL(QStringLiteral("select * from ") + Tabella), false, QString(), true);
        if (!query)
            return false;
        auto destinazione = sessioneSu(DatabaseDest);
        bool ok = false;
        {
            // The inner block ends the routing before the query is closed. For a file table, a
            // failed CreaFileTabella short-circuits the expression and CopiaTabella is not called.
            TSuSessione su(destinazione.get());
            // the file tables hold bytes, which column lists of definitions cannot describe
            ok = (!IsTabellaFile(Tabella) || CreaFileTabella(Tabella)) && CopiaTabella(query, Tabella, batAppend);
        }
        s->ChiudiDataSet(query);
        return ok;
    } catch (...) {
        // By now unwinding has destroyed the routing object, so UniDB is again the program's
        // session and the fallback closes the query where it was opened. The session pointer is
        // declared outside the try for this reason.
        if (query)
            (sorgente ? sorgente.get() : UniDB)->ChiudiDataSet(query);
        LogEccezioneParametri(QStringLiteral("CopiaTabella"), {QStringLiteral("Nome tabella src: ") + DatabaseSource
                                                                   + QStringLiteral(".dbo.") + Tabella,
                                                               QStringLiteral("Nome tabella dst: ") + DatabaseDest
                                                                   + QStringLiteral(".dbo.") + Tabella});
        return false;
    }
}

// ---------------------------------------------------------------- the window

TCambiaDatabaseForm::TCambiaDatabaseForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Selezione database"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* barre = new QHBoxLayout;
    auto* azioni = new QToolBar(QStringLiteral("Azioni"), this);
    azioni->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Makes one toolbar action whose click runs a member function inside Guarded. The inner lambda
    // captures the member pointer by value because it outlives this constructor, where the local
    // parameter ends.
    const auto bottone = [&](const QString& testo, const QString& hint, void (TCambiaDatabaseForm::*slot)()) {
        QAction* a = azioni->addAction(testo);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, [this, slot]() { Guarded(QStringLiteral("TCambiaDatabaseForm"), [&] { (this->*slot)(); }); });
        return a;
    };
    ButtonAdd = bottone(QStringLiteral("Aggiungi"), QStringLiteral("Aggiungi database alla lista"),
                        &TCambiaDatabaseForm::ButtonAddClick);
    ButtonDel = bottone(QStringLiteral("Elimina"), QStringLiteral("Elimina database dalla lista"),
                        &TCambiaDatabaseForm::ButtonDelClick);
    ButtonApplica = bottone(QStringLiteral("Attiva"), QStringLiteral("Applica database selezionato"),
                            &TCambiaDatabaseForm::ButtonApplicaClick);
    ButtonDuplica = bottone(QStringLiteral("Duplica"), QStringLiteral("Duplica database selezionato"),
                            &TCambiaDatabaseForm::ButtonDuplicaClick);
    barre->addWidget(azioni);
    auto* opzioni = new QToolBar(QStringLiteral("Opzioni"), this);
    CheckBoxAU = new QCheckBox(QStringLiteral("Copia anagrafica unica"), opzioni);
    opzioni->addWidget(CheckBoxAU);
    barre->addWidget(opzioni);
    barre->addStretch();
    layout->addLayout(barre);

    LabelHeaderSelezione = new QLabel(QStringLiteral("Lista database disponibili"), this);
    LabelDatabaseCorrente = new QLabel(this);
    layout->addWidget(LabelHeaderSelezione);
    layout->addWidget(LabelDatabaseCorrente);

    cxTreeList1 = new QTreeWidget(this);
    cxTreeList1->setHeaderLabels({QStringLiteral("Database"), QStringLiteral("Descrizione"), QStringLiteral("Stato"),
                                  QStringLiteral("Data creazione")});
    cxTreeList1->setRootIsDecorated(false);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->header()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(cxTreeList1, 1);
    connect(cxTreeList1, &QTreeWidget::currentItemChanged, this,
            [this]() { Guarded(QStringLiteral("cxTreeList1FocusedNodeChanged"), [&] { cxTreeList1FocusedNodeChanged(); }); });

    auto* stato = new QStatusBar(this);
    StatusBar1 = new QLabel(stato);
    StatusBar1->setFixedWidth(400);
    StatusBar2 = new QLabel(stato);
    stato->addWidget(StatusBar1);
    stato->addWidget(StatusBar2, 1);
    stato->setSizeGripEnabled(false);
    layout->addWidget(stato);

    // No row is current yet, so the actions that need one start disabled;
    // cxTreeList1FocusedNodeChanged enables them when a row becomes current. Adding needs no row
    // and stays available.
    ButtonDel->setEnabled(false);
    ButtonApplica->setEnabled(false);
    ButtonDuplica->setEnabled(false);
    resize(640, 420);
}

// The list is loaded on show rather than in the constructor, so each show event rereads the server
// and clears the copy option. Rows added by hand for databases not yet created are lost on such a
// reload.
void TCambiaDatabaseForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Guarded(QStringLiteral("FormShow"), [&] { FormShow(); });
}

void TCambiaDatabaseForm::FormShow()
{
    LabelDatabaseCorrente->setText(QStringLiteral("Database corrente: ") + GetNomeDatabase());
    CheckBoxAU->setChecked(false);
    CaricaListaDatabase();
}

void TCambiaDatabaseForm::cxTreeList1FocusedNodeChanged()
{
    const bool riga = cxTreeList1->currentItem() != nullptr;
    ButtonDel->setEnabled(riga);
    ButtonApplica->setEnabled(riga);
    ButtonDuplica->setEnabled(riga);
}

// The window's long operations run in the same thread as its painting, so the labels are repainted
// at once and events processed here; otherwise the text would not change until the operation
// returned.
void TCambiaDatabaseForm::WriteStatusBar(const QString& S1, const QString& S2)
{
    StatusBar1->setText(S1);
    StatusBar2->setText(S2);
    StatusBar1->repaint();
    StatusBar2->repaint();
    Ui().processEvents(true);
}

QTreeWidgetItem* TCambiaDatabaseForm::riga(const QString& nome) const
{
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
        if (cxTreeList1->topLevelItem(i)->text(0).compare(nome, Qt::CaseInsensitive) == 0)
            return cxTreeList1->topLevelItem(i);
    return nullptr;
}

// Rebuilds the list from the server, leaving out the databases of other programs. If the server
// gives no list the tree stays empty; an exception is logged and leaves the rows added so far.
void TCambiaDatabaseForm::CaricaListaDatabase()
{
    try {
        cxTreeList1->clear();
        const std::optional<QStringList> lista = GetListaDatabase();
        if (!lista)
            return;
        const bool altraSuite = lista->contains(kDatabaseArchivioAnagrafico, Qt::CaseInsensitive);
        const QString corrente = GetNomeDatabase();
        for (const QString& nome : *lista) {
            if (nome.compare(kDatabaseBilancio, Qt::CaseInsensitive) == 0)
                continue;
            if (altraSuite && nome.left(2).compare(kDatabaseArchivioAnagrafico.left(2), Qt::CaseInsensitive) == 0)
                continue;
            auto* r = new QTreeWidgetItem(cxTreeList1);
            r->setText(0, nome);
            if (nome.compare(NomeDatabasePredefinito, Qt::CaseInsensitive) == 0)
                r->setText(1, QStringLiteral("Predefinito"));
            if (stessoDatabase(nome, corrente))
                r->setText(2, QStringLiteral("Attivo"));
            const QDateTime creato = UniDB->DataCreazioneDatabase(nome);
            if (creato.isValid())
                r->setText(3, DateTimeToStr(creato));
        }
        // Leaves no row selected, so activating or deleting takes a deliberate choice. The handler
        // is called directly because clearing the tree resets its selection without a signal, and
        // setting an already null current item emits none either.
        cxTreeList1->setCurrentItem(nullptr);
        cxTreeList1FocusedNodeChanged();
    } catch (...) {
        LogEccezione(QStringLiteral("CaricaListaDatabase"));
    }
}

// Asks for a name and checks it; the output stays empty unless the result is true. Cancelling and
// an empty answer end silently, while a refused name gets a message and, if it is already listed,
// its row is selected.
bool TCambiaDatabaseForm::nomeNuovoAccettato(const QString& testo, QString& nome)
{
    nome.clear();
    QString valore;
    if (ViewInputMessaggio(testo, QString(), valore, 0, {}, MSG_KIND_CONFERMA, {BTN_OK, BTN_ANNULLA}, BTN_OK) != MR_OK)
        return false;
    valore = valore.trimmed();
    if (valore.isEmpty())
        return false;
    const QStringList errore = ControllaNomeNuovoDatabase(valore, nomiInLista(cxTreeList1));
    if (!errore.isEmpty()) {
        if (QTreeWidgetItem* r = riga(valore))
            cxTreeList1->setCurrentItem(r);
        ViewMessaggio(errore, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    // The list check is not enough, since CaricaListaDatabase hides some databases: a name missing
    // from the tree may still exist on the server.
    if (EsisteDatabase(valore)) {
        ViewMessaggio({QStringLiteral("Database già presente."),
                       QStringLiteral("Per una lista completa dei database, eseguire il programma:"),
                       QStringLiteral("Microsoft SQL Server Management Studio")},
                      QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    nome = valore;
    return true;
}

// Adds a row and creates nothing on the server. The database comes into being when the row is
// activated, through CreaDatabase in ApplicaDatabase; until then ButtonDelClick can drop the row
// without a question.
void TCambiaDatabaseForm::ButtonAddClick()
{
    QString nome;
    if (!nomeNuovoAccettato(QStringLiteral("Inserire un nuovo nome di database da creare."), nome))
        return;
    auto* r = new QTreeWidgetItem(cxTreeList1);
    r->setText(0, nome);
    cxTreeList1->setCurrentItem(r);
}

void TCambiaDatabaseForm::ButtonDuplicaClick()
{
    QTreeWidgetItem* corrente = cxTreeList1->currentItem();
    if (!corrente) {
        ViewMessaggio({QStringLiteral("Nessun database selezionato")}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // The name is copied out before the selection moves to the new row, and the item itself is
    // destroyed when CaricaListaDatabase rebuilds the tree.
    const QString sorgente = corrente->text(0);
    // Lives until the handler returns, so the whole table loop shares one extra session for each
    // database involved instead of connecting again for every table.
    TSessioniRiusate riuso;
    QString nome;
    if (!nomeNuovoAccettato(QStringLiteral("Inserire un nuovo nome di database da duplicare"), nome))
        return;
    auto* r = new QTreeWidgetItem(cxTreeList1);
    r->setText(0, nome);
    cxTreeList1->setCurrentItem(r);
    cxTreeList1->repaint();

    WriteStatusBar(QStringLiteral("Creazione database: ") + nome, QString());
    if (!CreaDatabase(nome)) {
        WriteStatusBar(QString(), QString());
        return;
    }
    const std::optional<QStringList> tabelle = UniDB->GetListaTabelle(sorgente, false);
    if (tabelle) {
        for (int i = 0; i < tabelle->size(); ++i) {
            WriteStatusBar(QStringLiteral("Copia tabella : ") + tabelle->at(i),
                           IntToStr(i + 1) + QStringLiteral(" di ") + IntToStr(int(tabelle->size())));
            CopiaTabellaTraDatabase(sorgente, tabelle->at(i), nome); // a table that fails stays behind
        }
    }
    WriteStatusBar(QString(), QString());
    ViewMessaggio({QStringLiteral("Duplica del database ") + sorgente + QStringLiteral(" in ") + nome
                   + QStringLiteral(" effettuato")},
                  QString(), MSG_KIND_INFORMAZIONE);
    CaricaListaDatabase();
}

// The order of the checks matters: the default database is refused first, then a row with no
// database behind it is removed without a question, then the database in use is refused. The
// confirmation about losing data comes after these, when there is really something to delete.
void TCambiaDatabaseForm::ButtonDelClick()
{
    QTreeWidgetItem* corrente = cxTreeList1->currentItem();
    if (cxTreeList1->topLevelItemCount() == 0 || !corrente)
        return;
    const QString nome = corrente->text(0);
    if (nome.compare(NomeDatabasePredefinito, Qt::CaseInsensitive) == 0) {
        ViewMessaggio({QStringLiteral("Impossibile eliminare il database predefinito")}, QString(),
                      MSG_KIND_INFORMAZIONE);
        return;
    }
    if (!EsisteDatabase(nome)) {
        delete corrente;
        cxTreeList1FocusedNodeChanged();
        return;
    }
    if (stessoDatabase(nome, GetNomeDatabase())) {
        ViewMessaggio({QStringLiteral("Impossibile eliminare un database in uso")}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (ViewQueryMessaggioRighe({QStringLiteral("Attenzione tutti i dati contenuti nel database: ") + nome
                                     + QStringLiteral(" verranno cancellati"),
                                 QStringLiteral("Proseguire con l'operazione?")},
                                QString(), MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO}, BTN_SI)
        != MR_YES)
        return;
    if (EliminaDatabase(nome)) {
        delete corrente;
        cxTreeList1FocusedNodeChanged();
    } else {
        ViewMessaggio({QStringLiteral("Impossibile cancellare il database: ") + nome}, QString(),
                      MSG_KIND_INFORMAZIONE);
    }
}

void TCambiaDatabaseForm::ButtonApplicaClick()
{
    if (QTreeWidgetItem* r = cxTreeList1->currentItem())
        ApplicaDatabase(r->text(0));
}

// The locks of the old database are released before those of the new one are taken, and the
// connection is tried only if the locks succeed.
bool TCambiaDatabaseForm::riconnetti(const QString& NomeDatabase)
{
    DoneLocks();
    return InitLocks(NomeDatabase) && ConnettiDatabase(NomeDatabase);
}

// Switches the program to a database and returns true only when the whole sequence is done. The
// default database needs just a reconnection. Any other name, including one already on the server,
// goes through CreaDatabase, the system tables and the optional registry copy before the current
// database is left, so a failure in those steps returns with the old connection still in place.
bool TCambiaDatabaseForm::ApplicaDatabase(const QString& NomeDatabase)
{
    const QString N = NomeDatabase;
    TSessioniRiusate riuso;
    WriteStatusBar(QString(), QString());
    const bool predefinito = N.compare(NomeDatabasePredefinito, Qt::CaseInsensitive) == 0;
    const QString corrente = GetNomeDatabase();
    if (predefinito && stessoDatabase(corrente, NomeDatabasePredefinito))
        return false;

    const auto lasciaCorrente = [&]() {
        WriteStatusBar(QStringLiteral("Disconnessione dal database: ") + corrente + QStringLiteral(" in corso..."),
                       QString());
        DoneLocks();
        return DisconnettiDatabase();
    };
    // Used when no database can be opened any more, not even the default. It returns false so that
    // callers can end the method with it in one statement.
    const auto irreversibile = [&]() {
        ViewMessaggio({QStringLiteral("Errore irreversibile l'applicazione verrà terminata")}, QString(),
                      MSG_KIND_ERRORE);
        TerminaApplicazione(false);
        return false;
    };

    if (predefinito) {
        if (!lasciaCorrente())
            return false;
        WriteStatusBar(QStringLiteral("Connessione al database: ") + N + QStringLiteral(" in corso..."), QString());
        if (!(InitLocks(N) && ConnettiDatabase(N)))
            return irreversibile();
        AggiornaTabellaLookupAnagraficaUnica();
    } else {
        WriteStatusBar(QStringLiteral("Creazione database: ") + N, QString());
        if (!CreaDatabase(N))
            return false;
        WriteStatusBar(QStringLiteral("Copia tabelle di sistema in corso..."), QString());
        if (!CopiaTabelleDiSistema(N))
            return false;

        if (CheckBoxAU->isChecked()) {
            const struct {
                int IdRes;
                const char* Stato;
            } anagrafiche[] = {{0, "Copia anagrafica unica in corso..."},
                               {500, "Copia anagrafica unica altro in corso..."}};
            // A table already in the target is updated row by row through CopiaAnagrafica, so it
            // is not dropped; a missing one is copied whole. The first failure ends the switch
            // before the current database is left.
            for (const auto& a : anagrafiche) {
                const QString tabella = GetNomeTabella(a.IdRes, meMessaggio);
                if (tabella.isEmpty())
                    return false;
                WriteStatusBar(QString::fromUtf8(a.Stato), QString());
                const bool ok = esisteTabellaIn(N, tabella)
                    ? CopiaAnagrafica(NomeDatabasePredefinito + QStringLiteral(".dbo.") + tabella,
                                      N + QStringLiteral(".dbo.") + tabella)
                    : CopiaTabellaTraDatabase(NomeDatabasePredefinito, tabella, N);
                if (!ok)
                    return false;
            }
        }

        if (!lasciaCorrente())
            return false;
        WriteStatusBar(QStringLiteral("Connessione al database: ") + N + QStringLiteral(" in corso..."), QString());
        if (!(InitLocks(N) && ConnettiDatabase(N))) {
            // Back to the default database, and the switch does not go on: saying it
            // succeeded while the program works on another database would mislead.
            if (!riconnetti(NomeDatabasePredefinito))
                return irreversibile();
            LabelDatabaseCorrente->setText(QStringLiteral("Database corrente: ") + NomeDatabasePredefinito);
            FormattaCaptionMainForm(NomeDatabasePredefinito);
            VisualizzaDatabaseAttivo(NomeDatabasePredefinito);
            WriteStatusBar(QString(), QString());
            ViewMessaggio({QStringLiteral("Impossibile aprire il database: ") + N,
                           QStringLiteral("Database corrente: ") + NomeDatabasePredefinito},
                          QString(), MSG_KIND_ATTENZIONE);
            return false;
        }

        WriteStatusBar(QStringLiteral("Creazione tabelle corso..."), QString());
        // Takes no database name, so it has to come after the connection to the new database. Its
        // progress returns to this window through ProgressoCambiaDatabase.
        if (!CreaTabelleDiPartenza(false, ProgressoCambiaDatabase))
            return false;
        AggiornaTabellaLookupAnagraficaUnica();
        if (SendHandleEventApplicazione(MSG_INIT_PRG_DATABASE, 0, 0) == -1)
            return false;
    }

    LabelDatabaseCorrente->setText(QStringLiteral("Database corrente: ") + N);
    FormattaCaptionMainForm(N);
    WriteStatusBar(QString(), QString());
    VisualizzaDatabaseAttivo(N);
    ViewMessaggio({QStringLiteral("Cambio database effettuato"), QStringLiteral("Database corrente: ") + N}, QString(),
                  MSG_KIND_INFORMAZIONE);
    return true;
}

// Refreshes three groups of tables in the target: file tables, those starting with "tbgen_", and
// the special ones. Each group is dropped before it is copied, because the copy appends and old
// rows would otherwise remain beside the new. A failed file table or an unreadable table list
// stops the work; a failed copy in the other two groups does not.
bool TCambiaDatabaseForm::CopiaTabelleDiSistema(const QString& NomeDatabase)
{
    const QString& N = NomeDatabase;
    const int nFile = int(kTabelleFile.size());
    for (int i = 0; i < nFile; ++i) {
        WriteStatusBar(QStringLiteral("Elimina tabella di sistema: ") + kTabelleFile.at(i),
                       IntToStr(i + 1) + QStringLiteral(" di ") + IntToStr(nFile));
        eliminaTabellaIn(N, kTabelleFile.at(i));
    }
    for (int i = 0; i < nFile; ++i) {
        WriteStatusBar(QStringLiteral("Copia tabella di sistema: ") + kTabelleFile.at(i),
                       IntToStr(i + 1) + QStringLiteral(" di ") + IntToStr(nFile));
        if (!CopiaTabellaTraDatabase(NomeDatabasePredefinito, kTabelleFile.at(i), N))
            return false;
    }

    const std::optional<QStringList> tabelle = UniDB->GetListaTabelle(QString(), false);
    if (!tabelle)
        return false;
    QStringList supporto;
    for (const QString& t : *tabelle)
        if (t.startsWith(QLatin1String("tbgen_"), Qt::CaseInsensitive))
            supporto << t;
    const int nSupp = int(supporto.size());
    for (int i = 0; i < nSupp; ++i) {
        WriteStatusBar(QStringLiteral("Elimina tabella di supporto: ") + supporto.at(i),
                       IntToStr(i + 1) + QStringLiteral(" di ") + IntToStr(nSupp));
        eliminaTabellaIn(N, supporto.at(i));
    }
    for (int i = 0; i < nSupp; ++i) {
        WriteStatusBar(QStringLiteral("Copia tabella di supporto: ") + supporto.at(i),
                       IntToStr(i + 1) + QStringLiteral(" di ") + IntToStr(nSupp));
        CopiaTabellaTraDatabase(NomeDatabasePredefinito, supporto.at(i), N);
    }

    const QStringList speciali = tabelleSpeciali();
    for (const QString& t : speciali) {
        WriteStatusBar(QStringLiteral("Elimina tabella speciale: ") + t, QString());
        eliminaTabellaIn(N, t);
    }
    for (const QString& t : speciali) {
        if (!EsisteTabella(t, false))
            continue;
        WriteStatusBar(QStringLiteral("Copia tabella speciale: ") + t, QString());
        CopiaTabellaTraDatabase(NomeDatabasePredefinito, t, N);
    }
    WriteStatusBar(QString(), QString());
    return true;
}

// Copies every source row into the existing destination table, handing CopiaRecord the row's key1
// as its key. It stops at the first row refused, and fails at once if the source has no key1
// field.
bool TCambiaDatabaseForm::CopiaAnagrafica(const QString& NomeTabellaSource, const QString& NomeTabellaDest)
{
    // key1 is declared outside the try so that the log can name the row being copied when an
    // exception arrives; it is empty if the failure came before the first row.
    QString dbSorgente, tabSorgente, dbDest, tabDest, key1;
    separaNome(NomeTabellaSource, dbSorgente, tabSorgente);
    separaNome(NomeTabellaDest, dbDest, tabDest);
    const QString sql = QStringLiteral("select * from ") + tabSorgente;
    std::shared_ptr<TUniDB> sSorgente;
    std::shared_ptr<TUniDB> sDest;
    TUniQuery* query = nullptr;
    TUniTable* tabella = nullptr;
    // Captures by reference, so it sees the datasets opened after this point and skips those still
    // null. Each is closed on the session that opened it, with UniDB standing for a null session,
    // so it has to run after the TSuSessione block has ended.
    const auto chiudi = [&]() {
        if (query)
            (sSorgente ? sSorgente.get() : UniDB)->ChiudiDataSet(query);
        if (tabella)
            (sDest ? sDest.get() : UniDB)->ChiudiDataSet(tabella);
    };
    try {
        sSorgente = sessioneSu(dbSorgente);
        sDest = sessioneSu(dbDest);
        query = (sSorgente ? sSorgente.get() : UniDB)->EseguiQuery(TIstruzioneSQL(sql), false, QString(), true);
        if (!query)
            return false;
        tabella = (sDest ? sDest.get() : UniDB)
                      ->ApriTabella(tabDest, QStringLiteral("Copia anagrafica unica"), true, false, !sDest, true);
        if (!tabella) {
            chiudi();
            return false;
        }
        TField* campoKey1 = query->FindField(QStringLiteral("key1"));
        if (!campoKey1) {
            chiudi();
            return false;
        }
        const int totale = query->RecordCount();
        int conta = 0;
        bool ok = true;
        {
            TSuSessione su(sDest.get());
            for (query->First(); !query->Eof(); query->Next()) {
                key1 = campoKey1->AsString();
                ++conta;
                // Repainting for every row would slow the copy, so the counter moves every 50
                // rows: with 120 rows it shows "50 di 120" and "100 di 120".
                if (conta % 50 == 0)
                    WriteStatusBar(QStringLiteral("Aggiornamento tabella: ") + NomeTabellaDest,
                                   IntToStr(conta) + QStringLiteral(" di ") + IntToStr(totale));
                if (!CopiaRecord(query, {QStringLiteral("key1")}, {key1}, tabella, 2)) {
                    ok = false;
                    break;
                }
            }
        }
        chiudi();
        return ok;
    } catch (...) {
        chiudi();
        LogEccezioneParametri(QStringLiteral("CopiaAnagrafica"),
                              {QStringLiteral("Nome tabella source: ") + NomeTabellaSource,
                               QStringLiteral("Nome tabella dest: ") + NomeTabellaDest, QStringLiteral("SQL: ") + sql,
                               QStringLiteral("Key1: ") + key1});
        return false;
    }
}

// Cuts the title at the first "[" before adding the new suffix, so repeated switches do not pile
// up: "Programma [ Database selezionato: uno ]" becomes "Programma", then "Programma [ Database
// selezionato: due ]". The default database gets no suffix. The base title itself must therefore
// contain no "[".
void TCambiaDatabaseForm::FormattaCaptionMainForm(const QString& NomeDatabase)
{
    if (!FinestraPrincipale || !FinestraPrincipale->Widget())
        return;
    QString caption = FinestraPrincipale->Widget()->windowTitle();
    const int p = int(caption.indexOf(QLatin1Char('[')));
    if (p >= 0)
        caption = caption.left(p);
    caption = caption.trimmed();
    if (NomeDatabase.compare(NomeDatabasePredefinito, Qt::CaseInsensitive) != 0)
        caption += QStringLiteral(" [ Database selezionato: ") + NomeDatabase + QStringLiteral(" ]");
    FinestraPrincipale->SetCaption(caption);
}

// Rewrites the state of every row, which also clears the mark from the database that was active
// before, without reading the list again from the server.
void TCambiaDatabaseForm::VisualizzaDatabaseAttivo(const QString& NomeDatabase)
{
    for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* r = cxTreeList1->topLevelItem(i);
        r->setText(2, r->text(0).compare(NomeDatabase, Qt::CaseInsensitive) == 0 ? QStringLiteral("Attivo") : QString());
    }
}

void CambiaDatabase()
{
    try {
        // The switch is refused while a declaration is loaded, recognized by its non-empty code,
        // since its data belongs to the database about to be left.
        if (!PrgConf.CurrDich.CodFiscEsteso.isEmpty()) {
            ViewMessaggio({QStringLiteral("Per effetture questa operazione, chiudere prima lo stato quadri")},
                          QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        TCambiaDatabaseForm form(FinestraPrincipale ? FinestraPrincipale->Widget() : nullptr);
        g_form = &form;
        // Declared after the form, so it is destroyed first and g_form is null before the form
        // goes away, also when exec ends with an exception.
        struct Azzera {
            ~Azzera() { g_form = nullptr; }
        } azzera;
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("CambiaDatabase"));
    }
}

// Progress callback handed to CreaTabelleDiPartenza. Without an open window it shows nothing, and
// it returns 0 either way.
int ProgressoCambiaDatabase(const QString& Descr, int Position, int Max)
{
    if (g_form)
        g_form->WriteStatusBar(Descr, IntToStr(Position) + QStringLiteral(" di ") + IntToStr(Max));
    return 0;
}
