// Every command of every ribbon tab of the program, run once as a click sends it on the
// real main window: the program's own start (the product's handler, the transfer tools'
// services) on a fresh database of the shipped data, on both engines. Each command has
// the outcome an operator sees: a window with controls, a document handed to the
// desktop, a question, or a message naming the reason in Italian; never a box that
// names a routine.

#include "database/DbFixture.h"
#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibApplication.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "platform/ShellOpen.h"
#include "product770/Prg770.h"
#include "support/ProgrammaProva.h"
#include "transfer/LibTrasferimento.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <iostream>
#include <map>

namespace {

// What the operator sees after the click.
enum class Esito {
    Finestra,     // a window with controls, its title containing the text
    Messaggio,    // a message containing the text
    Domanda,      // a question containing the text (answered with its default: nothing starts)
    Documento,    // a document or folder handed to the desktop, its path containing the text
    Disabilitato, // the item cannot be clicked; by id it says why
    Albero,       // the declarant's section tree shown with its states
    Didascalia,   // the item's own caption turns into the text
    Spunta,       // the item is ticked (a choice among several)
};


// One ribbon item: where it is, what it sends, what comes of it.
struct Caso {
    // Compared with the tab's caption in casoDi, except for "Avanzate", which stands for the strip
    // beside the section tree and is reached through the "Compilazione" tab.
    const char* scheda;
    const char* voce; // caption, trailing blanks trimmed
    // Compared with the item's tag. It is part of the key because a caption can repeat inside one
    // tab: "Elimina" appears twice under "Archivi", as 9304 and as 9303.
    int id;           // 0: a button with a handler of its own
    Esito esito;
    // Text to look for, read as UTF-8. Most outcomes look for it as a fragment, Didascalia
    // compares it whole, and Albero and Spunta do not read it.
    const char* atteso;
};

// In ribbon order. Ids above 0 go through the main window's event handler as a click
// sends them.
const Caso CASI[] = {
    {"Compilazione", "Modifica", 50061, Esito::Finestra, "Anagrafica unica"},
    {"Compilazione", "Altri dati", 50062, Esito::Finestra, "Anagrafica unica - Altri dati"},
    {"Compilazione", "Aggiornamento stati", 50055, Esito::Albero, ""},
    {"Compilazione", "Rimuovi flag da rivedere", 50056, Esito::Albero, ""},
    {"Compilazione", "Comprimi lista", 50057, Esito::Didascalia, "Espandi lista"},
    {"Compilazione", "Sito internet", 0, Esito::Documento, "https://www.telvacor.example"},
    {"Compilazione", "Assistenza online", 50075, Esito::Documento, "https://www.telvacor.example/assistenza-remota"},
    {"Compilazione", "Informazioni", 0, Esito::Messaggio, "Versione programma: "},
    {"Home", "Novità", 201, Esito::Messaggio, "Documento non trovato: qv-qrt-2025.pdf"},
    {"Home", "Istruzioni ministeriali", 200, Esito::Messaggio, "Documento non trovato: qrt-2025-istr.pdf"},
    {"Home", "Modelli ministeriali", 204, Esito::Messaggio, "Documento non trovato: qrt-2025-mod.pdf"},
    {"Stampe", "Apri cartella", 19907, Esito::Documento, "/Documenti/"},
    {"Stampe", "Modelli Rivoroz", 203, Esito::Finestra, "Selezione modelli 770"},
    {"Stampe", "Riepilogo per codici tributo", 214, Esito::Finestra, "Selezione"},
    {"Telematico", "FILE controllati", 9706, Esito::Documento, "/Telematici/"},
    {"Telematico", "file NON controllati", 9707, Esito::Documento, "/Telematici Non controllati/"},
    // without an intermediary on file: its window, to create one
    {"Telematico", "Attiva", 9701, Esito::Finestra, "Intermediari"},
    {"Telematico", "Informazioni", 9700, Esito::Finestra, "Intermediari"},
    {"Telematico", "Registro", 9702, Esito::Finestra, "Registro telematico"},
    {"Telematico", "Lettera Impegno", 9710, Esito::Messaggio, "ntermediari"},
    {"Telematico", "Firma dichiarazione", 9709, Esito::Domanda, "Con questa funzione viene barrato automaticamente"},
    {"Telematico", "Acquisisci ricevute", 9715, Esito::Messaggio, "non installato"},
    {"Telematico", "Visualizzatore", 9703, Esito::Finestra, ""},
    {"Telematico", "Stampa file", 9711, Esito::Finestra, ""},
    {"Telematico", "Unione files telematici", 9878, Esito::Finestra, ""},
    {"Telematico", "Aggiorna Controlli", 9740, Esito::Finestra, "Aggiornamento controlli telematici"},
    {"Telematico", "Desktop telematico", 9745, Esito::Messaggio, "Programma non installato"},
    {"Telematico", "Importazione da file telematico", 126, Esito::Finestra, "Importazione da file telematico"},
    {"Telematico", "Generazione", 209, Esito::Messaggio, "Nessun intermediario attivo"},
    {"Archivi", "Inserimento Modifica", 9300, Esito::Finestra, "Anagrafica unica"},
    {"Archivi", "Elimina", 9304, Esito::Finestra, "Cancellazione anagrafica unica"},
    {"Archivi", "Altri dati", 9301, Esito::Finestra, "Anagrafica unica - Altri dati"},
    {"Archivi", "Info", 9302, Esito::Finestra, "Dati Società"},
    {"Archivi", "Rinomina", 9205, Esito::Finestra, "Sostituzione dichiarante"},
    {"Archivi", "Elimina", 9303, Esito::Finestra, "Cancellazione Dichiarante"},
    {"Archivi", "Esportazione", 9406, Esito::Finestra, "Esportazione dichiaranti"},
    {"Archivi", "Importazione", 9407, Esito::Finestra, "Importazione"},
    {"Archivi", "Importazione da file esterno", 9600, Esito::Finestra, "Importazione da file esterno"},
    {"Archivi", "Porting", 50104, Esito::Finestra, "Porting"},
    {"Archivi", "Controllo elementi", 9204, Esito::Domanda, "Operazione da effettuare solo su precisa indicazione"},
    {"Archivi", "Manutenzione tabelle", 9210, Esito::Finestra, "Manutenzione tabelle"},
    {"Archivi", "Selezione database", 9206, Esito::Finestra, "Selezione database"},
    {"Archivi", "Ricostruzione stati", 9307, Esito::Messaggio, "Ricostruzione stati di compilazione terminata: 1 dichiarante."},
    {"Archivi", "Generazione", 19906, Esito::Finestra, "Stampe personalizzate"},
    {"Strumenti", "Modifica", 50004, Esito::Finestra, "Impostazioni"},
    // the themes: the one chosen is ticked
    {"Strumenti", "Blu", 50301, Esito::Spunta, ""},
    {"Strumenti", "Nero", 50302, Esito::Spunta, ""},
    {"Strumenti", "Argento", 50303, Esito::Spunta, ""},
    {"Strumenti", "Caramel", 50304, Esito::Spunta, ""},
    {"Strumenti", "Imaginary", 50305, Esito::Spunta, ""},
    {"Strumenti", "Lilian", 50306, Esito::Spunta, ""},
    {"Strumenti", "Money Twins", 50307, Esito::Spunta, ""},
    {"Strumenti", "Office 2007 Nero", 50308, Esito::Spunta, ""},
    {"Strumenti", "Office 2007 Blu", 50309, Esito::Spunta, ""},
    {"Strumenti", "Office 2007 Argento", 50310, Esito::Spunta, ""},
    {"Strumenti", "Office 2007 Green", 50311, Esito::Spunta, ""},
    {"Strumenti", "Office 2007 Pink", 50312, Esito::Spunta, ""},
    {"Strumenti", "Coffee", 50313, Esito::Spunta, ""},
    {"Strumenti", "Glass Oceans", 50314, Esito::Spunta, ""},
    {"Strumenti", "Liquid Sky", 50315, Esito::Spunta, ""},
    {"Strumenti", "London Liquid Sky", 50316, Esito::Spunta, ""},
    {"Strumenti", "Mac", 50317, Esito::Spunta, ""},
    {"Strumenti", "Stardust", 50318, Esito::Spunta, ""},
    {"Strumenti", "Office 2010 Nero", 50326, Esito::Spunta, ""},
    {"Strumenti", "Office 2010 Blu", 50327, Esito::Spunta, ""},
    {"Strumenti", "Office 2010 Argento", 50328, Esito::Spunta, ""},
    {"Strumenti", "Express style", 50329, Esito::Spunta, ""},
    {"Strumenti", "VS 2010", 50330, Esito::Spunta, ""},
    {"Strumenti", "Office 2013 Grigio scuro", 50331, Esito::Spunta, ""},
    {"Strumenti", "Office 2013 Grigio chiaro", 50332, Esito::Spunta, ""},
    {"Strumenti", "Office 2013 Bianco", 50333, Esito::Spunta, ""},
    {"Avanzate", "Cancella ST", 112, Esito::Messaggio, ""},
    {"Avanzate", "Cancella SV", 114, Esito::Messaggio, ""},
    {"Avanzate", "Quadro ST da F24", 116, Esito::Messaggio, "F24 non correttamente installata"},
    {"Avanzate", "Quadro SV da F24", 118, Esito::Messaggio, "F24 non correttamente installata"},
    {"Avanzate", "Stampa modelli", 2031, Esito::Finestra, "Selezione modelli 770"},
    {"Avanzate", "Controllo Entratel", 1305, Esito::Messaggio, "Programma di controllo non trovato"},
};

// Texts of boxes that report a routine instead of a reason.
const char* const TECNICI[] = {"Eccezione catturata", "Tipo eccezione", "Funzione: ", "ExportComponentToPDF",
                               "SQLGetValoreCampo", "LogEccezione", "Size campi <> valori"};

// A reachable item together with the place it was found. The tab, the caption and the item's tag
// select its row in CASI; the group goes only into the printed summary.
struct Voce {
    QString scheda, gruppo, caption;
    // Borrowed from the main window, so it is usable only while that window lives. The checks
    // after a click read its current text, tick and enabled state through it.
    TBarItem* item;
};

// Appends the items of one list depth first. Entries of nested submenus keep the tab and group of
// the outermost list, so a table row names no submenu.
void aggiungiVoci(QList<Voce>& voci, const QString& scheda, const QString& gruppo, const TBarLinkList& lista)
{
    for (const TBarItemLink* l : lista.links()) {
        // Only missing items and those with visibility ivNever are left out. Disabled ones stay
        // in, since their state is judged after the click.
        TBarItem* item = l->item();
        if (!item || item->visibility() == ivNever)
            continue;
        // A submenu is normally replaced by its entries. One whose "GestoreProprio" property is
        // true counts as a button itself and its entries are not visited; an unset property reads
        // as false, so the submenu is opened.
        if (auto* sub = dynamic_cast<TBarSubItem*>(item); sub && !item->property("GestoreProprio").toBool()) {
            aggiungiVoci(voci, scheda, gruppo, *sub);
            continue;
        }
        // The caption is copied here, before any click. "Comprimi lista" turns into "Espandi
        // lista" when clicked, and the copy still finds its row while the item shows the new text.
        voci << Voce{scheda, gruppo, item->text().trimmed(), item};
    }
}

// Every item an operator can reach on the ribbon, tab by tab.
QList<Voce> vociRibbon()
{
    QList<Voce> voci;
    for (TRibbonTab* t : MainForm->RibbonMainForm->tabs()) {
        // Hidden tabs are skipped, and so are groups below without a visible toolbar: an item
        // there needs no row in CASI.
        if (!t->isTabVisible())
            continue;
        for (TRibbonGroup* g : t->groups())
            if (g->toolBar() && g->toolBar()->isVisible())
                aggiungiVoci(voci, t->caption(), g->caption(), *g->toolBar());
    }
    // the strip beside the section tree, shown on "Compilazione"
    aggiungiVoci(voci, QStringLiteral("Avanzate"), MainForm->BarAvanzate->caption(), *MainForm->BarAvanzate);
    return voci;
}

// Fixture that runs the whole program inside a test. SetUp installs it and removes the test
// database, avvia starts it and blocks until its window closes, and TearDown takes back the global
// hooks, which hold a pointer to this object.
class ComandiProgramma : public DbTest {
protected:
    QString base, app;
    // Paths and addresses the program tried to open, in order. Both the shell opener of SetUp and
    // the RunShellOpen hook of prodotto write here; the test empties it before each click.
    QStringList aperti;
    // The opener in place before SetUp, put back by TearDown.
    ShellOpener openerPrecedente;
    // Tax code used both as the key of the rows in dichiarante() and as the text of the declarant
    // box. The Albero check in verifica repeats it as a literal, so the two must change together.
    const QString rossi = QStringLiteral("RSSMRA80A01H501U");

    void SetUp() override
    {
        DbTest::SetUp();
        // A fatal assertion inside a called function leaves only that function, so the failure has
        // to be tested here to stop the set-up. The same holds after the installation below.
        if (HasFatalFailure())
            return;
        testsupport::InstallaProgrammaProva(cartella.path(), QStringLiteral(DZ_DATA_DIR), app);
        if (HasFatalFailure())
            return;
        base = cartella.path() + QStringLiteral("/casa/");
        // a fresh database: the program creates it at its start
        db.reset();
        {
            // A separate connection used only to remove the database, confined to this block so
            // that it is gone before the program starts. The fixture's own connection is released
            // first, because a server can refuse to drop a database that is still in use.
            TUniDB manutenzione;
            ASSERT_TRUE(manutenzione.ConnettiServer(server(), utente(), QString(), authentication()));
            ASSERT_TRUE(manutenzione.EliminaDatabase(nomeDb));
        }
        // Takes the place of the desktop: the request is recorded and reported as successful, so
        // the command goes on as if the document had opened.
        openerPrecedente = SetShellOpener([this](const QUrl& u) {
            // Local files are stored as plain paths and not as file addresses, so that fragments
            // such as "/Documenti/" are compared with a path; web addresses keep their full form.
            aperti << (u.isLocalFile() ? u.toLocalFile() : u.toString());
            return true;
        });
    }
    void TearDown() override
    {
        // The opener and the hooks capture this fixture, so they are removed before the base class
        // tears down and the object goes away.
        SetShellOpener(openerPrecedente);
        ResetFrameHooks();
        ResetFrameGlobals();
        DbTest::TearDown();
    }

    // The product's handler as main.cpp hands it over; the database is the test's own.
    THandleEventCallBack prodotto(std::function<void()> nelCiclo)
    {
        // Wraps the product's handler: each message goes to it first and its result is returned
        // unchanged. The test adds its own work on two messages only, the initialisation and the
        // start of the run.
        return [this, nelCiclo](unsigned msg, int w, int l, THandleEventParams& p) {
            // Must come before the overrides below: the hooks the product sets while handling
            // MSG_INIT_APP would otherwise replace the test's, and the connection hook copied
            // there would not yet be the product's.
            const int r = PrgHandleEvent(msg, w, l, p);
            if (msg == MSG_INIT_APP) {
                // Reports no internet connection, so the outcomes do not depend on the network of
                // the machine running the test.
                FrameHooks().CheckConnessioneInternet = [](const QString&) { return false; };
                FrameHooks().RunShellOpen = [this](const QString& percorso) {
                    aperti << percorso;
                    return true;
                };
                // A copy of the hook, taken before it is replaced. Calling
                // FrameHooks().CreaConnessioneSQLServer from inside the replacement would call the
                // replacement again without end.
                const auto crea = FrameHooks().CreaConnessioneSQLServer;
                FrameHooks().CreaConnessioneSQLServer = [this, crea] {
                    // The parameters are written at the moment of connecting, so they override
                    // whatever the program's configuration held until then. The product's own
                    // function then makes the connection.
                    PrgConf.DBParams.Server = server();
                    PrgConf.DBParams.Username = utente();
                    PrgConf.DBParams.Authentication = postgres() ? 1 : 0;
                    PrgConf.DBParams.LoginModificato = postgres();
                    PrgConf.DBParams.Database = nomeDb;
                    return crea();
                };
            } else if (msg == MSG_RUN_PRG) {
                // Postponed until the event loop is running and this message has been handled, so
                // the commands are sent to a working window. With MainForm as context, the call is
                // dropped if the window is destroyed first. A fatal assertion in nelCiclo only
                // returns from it, so the window is still closed and the run ends.
                QTimer::singleShot(0, MainForm, [nelCiclo] {
                    nelCiclo();
                    MainForm->close();
                });
            }
            return r;
        };
    }

    // Runs the program from start to exit, with nelCiclo called once in its event loop. It returns
    // only after that, so nelCiclo may capture the caller's local variables by reference.
    void avvia(std::function<void()> nelCiclo)
    {
        InstallaServiziTrasferimento();
        // The closing nullptr follows the convention for argv and is not counted: the argument
        // count passed below is 2, the program name and one switch.
        std::vector<char*> argv{const_cast<char*>("dazaderuvuved770"), const_cast<char*>("/NOSPLASH"), nullptr};
        ASSERT_EQ(RunFramework(prodotto(std::move(nelCiclo)), 2, argv.data()), 0) << testiMostrati();
    }

    // Lists the boxes shown from index da onwards, one after another, with each text cut to 300
    // characters. avvia adds the whole list to its failure message, so a failed start tells what
    // the program said.
    std::string testiMostrati(size_t da = 0)
    {
        std::string r;
        for (size_t i = da; i < ui->shown.size(); ++i)
            r += (ui->shown[i].what + QStringLiteral(" [") + ui->shown[i].title + QStringLiteral("] ")
                  + ui->shown[i].text.left(300) + QLatin1Char('\n'))
                     .toStdString();
        return r;
    }

    // ROSSI MARIO on file and typed in the declarant box: the "Compilazione" commands
    // act on him.
    void dichiarante()
    {
        // The table names come from the running program, and the tables exist only once it has
        // created the fresh database, so this is called from inside the loop and not from SetUp.
        const QString au = GetNomeTabella(0, meNessuno);
        const QString fronte = GetNomeTabella(3, meNessuno);
        ASSERT_FALSE(au.isEmpty());
        ASSERT_FALSE(fronte.isEmpty());
        ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + au
                                                 + QStringLiteral(" (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                                             {rossi, QStringLiteral("ROSSI"), QStringLiteral("MARIO")})));
        ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + fronte
                                                 + QStringLiteral(" (key1, cognome, nome) values (?, ?, ?)"),
                                             {rossi, QStringLiteral("ROSSI"), QStringLiteral("MARIO")})));
        // Set last, so that whatever reacts to the new text finds both rows already stored.
        MainForm->EditDichiarante->setText(rossi);
    }
};
DZ_DB_TEST_SUITE(ComandiProgramma);


// What one click produced.
struct Visto {
    // File pickers are counted here too, by their title.
    QStringList finestre; // titles of windows with controls
    QStringList vuote;    // titles of windows without any
    QStringList messaggi, domande;
};

// Finds the row whose tab, caption and id all match exactly, or null. The result points into CASI
// itself, so its address identifies the row and the test can keep a set of rows already met.
// Captions are decoded as UTF-8 because some, like "Novità", are not plain ASCII.
const Caso* casoDi(const Voce& v)
{
    for (const Caso& c : CASI)
        if (v.scheda == QString::fromUtf8(c.scheda) && v.caption == QString::fromUtf8(c.voce) && v.item->tag() == c.id)
            return &c;
    return nullptr;
}

// Compares one click with its row. Boxes come from visto and opened documents from aperti, while
// ticks, captions and enabled state are read from the item as it is now. The checks are non-fatal,
// so one wrong command does not keep the others from being tried.
void verifica(const Caso& c, const Voce& v, const Visto& visto, const QStringList& aperti)
{
    const QString atteso = QString::fromUtf8(c.atteso);
    // One entry containing the text is enough, and further entries do no harm. The match is
    // case-sensitive, which is why a row can ask for "ntermediari": it fits both "Intermediari"
    // and "intermediari".
    const auto contiene = [&atteso](const QStringList& l) {
        for (const QString& t : l)
            if (t.contains(atteso))
                return true;
        return false;
    };
    switch (c.esito) {
    case Esito::Finestra:
        EXPECT_TRUE(contiene(visto.finestre)) << "windows: " << visto.finestre.join(QLatin1Char(',')).toStdString();
        break;
    case Esito::Messaggio:
        EXPECT_TRUE(contiene(visto.messaggi)) << "messages: " << visto.messaggi.join(QLatin1Char('|')).toStdString();
        break;
    case Esito::Domanda:
        EXPECT_TRUE(contiene(visto.domande)) << "questions: " << visto.domande.join(QLatin1Char('|')).toStdString();
        break;
    case Esito::Documento:
        EXPECT_TRUE(contiene(aperti)) << "opened: " << aperti.join(QLatin1Char(',')).toStdString();
        break;
    case Esito::Disabilitato:
        EXPECT_FALSE(v.item->isEnabled());
        EXPECT_TRUE(v.item->toolTip().contains(atteso)) << v.item->toolTip().toStdString();
        // The list is searched for the whole tooltip, not a part of it: the message given when the
        // command is sent by id must be identical to it.
        EXPECT_TRUE(visto.messaggi.contains(v.item->toolTip())) << "by id it says why";
        break;
    case Esito::Albero:
        EXPECT_TRUE(MainForm->PanelSQVisibile());
        EXPECT_GT(MainForm->TreeListQuadri->topLevelItemCount(), 0);
        // The current declarant must be the one typed by dichiarante(), so a tree left showing
        // someone else does not pass.
        EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, QStringLiteral("RSSMRA80A01H501U"));
        break;
    case Esito::Didascalia:
        // Compared whole, unlike the other texts: "Espandi lista" with anything added would fail.
        EXPECT_EQ(v.item->text(), atteso);
        break;
    case Esito::Spunta:
        // Read straight after the item's own click, before the next theme is chosen, so it does
        // not matter that a later choice may untick it.
        EXPECT_TRUE(v.item->isChecked());
        break;
    }
    // A disabled item is still sent by id and may produce a message. Without this check, such a
    // message could satisfy a Messaggio row although the operator cannot click the item.
    if (c.esito != Esito::Disabilitato) {
        EXPECT_TRUE(v.item->isEnabled());
    }
}

// Walks the ribbon in both directions: each item found is clicked and must match a row, and
// afterwards each row must have been met by an item. Adding, renaming or renumbering a command
// therefore requires a change in CASI.
TEST_P(ComandiProgramma, EveryRibbonCommandShowsItsOutcome)
{
    // Declared outside the lambda because it and visti are filled while the program runs and read
    // after it has closed.
    QStringList riassunto;
    QSet<const Caso*> visti;
    avvia([&] {
        dichiarante();
        // the 770 has no land or building section: the property lookup is not offered
        EXPECT_FALSE(MainForm->BarRintraccioImmobili->isVisible());
        // Collected once, before the first click, so changes that commands make to captions or
        // visibility do not alter the list being walked.
        const QList<Voce> voci = vociRibbon();
        ASSERT_FALSE(voci.isEmpty());
        for (const Voce& v : voci) {
            const int id = v.item->tag();
            // Each failure inside this pass, including those in verifica, is reported with the
            // tab, caption and id of the item.
            SCOPED_TRACE((v.scheda + QStringLiteral(" / ") + v.caption + QStringLiteral(" / ") + QString::number(id))
                             .toStdString());
            // The strip's items are tried with "Compilazione" active, since "Avanzate" is the name
            // of the strip and the strip is shown on that tab.
            MainForm->RibbonMainForm->setActiveTab(GetRibbonTab(
                v.scheda == QLatin1String("Avanzate") ? QStringLiteral("Compilazione") : v.scheda, MainForm->BarManagerMainForm));
            // A previous command may have emptied the box; the commands that act on a declarant
            // need it filled again.
            if (MainForm->EditDichiarante->text().isEmpty())
                MainForm->EditDichiarante->setText(rossi);
            // Lets the effects of changing tab and declarant finish first, so that a box they
            // raise falls before the index taken below and is not attributed to this command.
            QCoreApplication::processEvents();
            // The record of boxes keeps growing over the run. Starting from this index selects the
            // ones raised by this click: with 5 already shown, reading begins at entry 5.
            const size_t prima = ui->shown.size();
            aperti.clear();
            Visto visto;
            // The same script is queued eight times, so a command that opens several dialogs in a
            // row meets it again for the following ones.
            for (int i = 0; i < 8; ++i)
                ui->dialogScripts.push_back([&visto](QDialog& d) {
                    // Shown and given its events before counting, so that controls created only on
                    // display are included.
                    d.show();
                    QCoreApplication::processEvents();
                    // The search covers all nested children. One button, one edit field or one
                    // list is enough; a dialog with nothing but labels goes to vuote and fails the
                    // test below.
                    const bool controlli = !d.findChildren<QAbstractButton*>().isEmpty()
                                           || !d.findChildren<QLineEdit*>().isEmpty()
                                           || !d.findChildren<QAbstractItemView*>().isEmpty();
                    (controlli ? visto.finestre : visto.vuote) << d.windowTitle();
                    // Answers as a cancel, so the dialog is looked at but the operation behind it
                    // is not confirmed.
                    return int(QDialog::Rejected);
                });
            // Kept from before the click, because the command itself may change the state.
            // verifica reads the state again afterwards.
            const bool abilitato = v.item->isEnabled();
            if (abilitato) {
                v.item->trigger();
            } else {
                // A disabled item is not triggered, so its id is sent straight to the main
                // window's handler, where the command can still give its reason.
                THandleEventParams p;
                MainForm->DoHandleEvent(MSG_ON_MENU, id, p, 0);
            }
            // Work the command has posted for later runs here, while the scripts are still in
            // place to answer its dialogs.
            QCoreApplication::processEvents();
            // Unused scripts hold a reference to visto, which ends with this pass; left in the
            // queue, they would write to a dead object when the next command opens a dialog.
            ui->dialogScripts.clear();
            // Sorts the boxes of this click by kind. Program and system messages count alike, and
            // a kind not named here is ignored.
            for (size_t i = prima; i < ui->shown.size(); ++i) {
                const auto& s = ui->shown[i];
                if (s.what == QLatin1String("message") || s.what == QLatin1String("system"))
                    visto.messaggi << s.text;
                else if (s.what == QLatin1String("question"))
                    visto.domande << s.text;
                else if (s.what == QLatin1String("file"))
                    visto.finestre << s.title; // a file picker
            }
            // Applied to the messages of every command, whatever its expected outcome: a command
            // that opens the right window still fails if it also shows one of these texts.
            for (const QString& m : visto.messaggi)
                for (const char* t : TECNICI)
                    EXPECT_FALSE(m.contains(QLatin1String(t))) << m.toStdString();
            EXPECT_TRUE(visto.vuote.isEmpty()) << visto.vuote.join(QLatin1Char(',')).toStdString();
            if (const Caso* c = casoDi(v)) {
                // Marked as met even if verifica then fails, so a wrong outcome is not reported a
                // second time as a row missing from the ribbon.
                visti << c;
                verifica(*c, v, visto, aperti);
            } else {
                ADD_FAILURE() << "a ribbon command without its row in the table";
            }
            // All nine values are given in one call, so a percent sign followed by a digit inside
            // a message is not taken for a placeholder. Line breaks become spaces and long texts
            // are cut, to 200 characters for messages and 120 for questions, which keeps an item
            // on one line.
            riassunto << QStringLiteral("%1 | %2 | %3 | %4 | %5 | win=%6 | msg=%7 | ask=%8 | open=%9")
                             .arg(v.scheda, v.gruppo, v.caption, QString::number(id),
                                  abilitato ? QStringLiteral("on") : QStringLiteral("off"),
                                  visto.finestre.join(QLatin1Char(';')),
                                  visto.messaggi.join(QLatin1Char(';')).replace(QLatin1Char('\n'), QLatin1Char(' ')).left(200),
                                  visto.domande.join(QLatin1Char(';')).replace(QLatin1Char('\n'), QLatin1Char(' ')).left(120),
                                  aperti.join(QLatin1Char(';')));
            // windows left open by the command
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != MainForm && w->isVisible() && !w->inherits("QMenu")) {
                    // Windows still open are noted and closed so that they do not carry over to
                    // the next command. The main window is spared, because closing it would end
                    // the run.
                    riassunto << QStringLiteral("   left open: ") + w->windowTitle();
                    w->close();
                }
        }
    });
    // The opposite check: a row no item matched is an error too. If the program did not start,
    // visti is empty and each row is reported here.
    for (const Caso& c : CASI)
        EXPECT_TRUE(visti.contains(&c)) << "not on the ribbon: " << c.scheda << " / " << c.voce << " / " << c.id;
    // The summary is printed when something failed, or on request when the variable is set, even
    // to an empty value.
    if (HasFailure() || qEnvironmentVariableIsSet("DZ_ELENCO_COMANDI"))
        for (const QString& r : riassunto)
            std::cerr << r.toStdString() << "\n";
}

} // namespace
