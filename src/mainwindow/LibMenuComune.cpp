/*
 * Serves the shared ribbon commands from one table, COMANDI, which gives each id a kind and a
 * description. The three builders create tabs, groups and buttons, passing the current parent
 * along through TabCorrente, BarCorrente and SubItemCorrente. MotivoComandoNonDisponibile derives
 * availability from the command's kind, and the buttons, the later refresh and the dispatcher all
 * consult it, so what the ribbon shows and what runs follow one rule. EseguiMenuComune looks the
 * id up, reports the reason if there is one, and otherwise calls a local window, a frame hook or
 * an installed entry. Configuration and the sender path must be set before the builders run,
 * because they read them while building.
 */
#include "mainwindow/LibMenuComune.h"

#include "database/windows/LibChangePathDatiForm.h"
#include "database/engine/LibDBApi.h"
#include "database/windows/LibEditDBGridForm.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibComandiFrame.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibSistema.h"
#include "mainwindow/LibCodFiscForms.h"
#include "mainwindow/LibDeleteDichForm.h"
#include "mainwindow/LibEsportaDichForm.h"
#include "mainwindow/LibElementiForm.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibDichiarazioneAnno.h"

#include <QMap>

// Shared cursor of the builders: each one sets the tab first, then gruppo replaces the bar, and
// the buttons that follow attach to it. Changing the order of those calls moves buttons to another
// group.
TBarRef TabCorrente;
TBarRef BarCorrente;
TBarRef SubItemCorrente;

namespace {

// The kind decides two things that must stay in step: how MotivoComandoNonDisponibile tests
// availability and which branch of EseguiMenuComune runs the command. A new kind needs handling in
// both.
enum TTipoComando {
    // runs here, always available
    tcInterno,
    // served by an entry another layer installs
    tcInstallato,
    // served by the transfer tools' frame hook
    tcRipresaAscii,
};

// One row per command. A tcInterno row also needs its case in eseguiInterno, while a tcInstallato
// row needs only an entry installed under the same id.
struct TVoceComando {
    int id;
    TTipoComando tipo;
    // What the command does, for the operator's reason when it is missing.
    const char* descrizione;
};

// The table of EseguiMenuComune, in id order.
const TVoceComando COMANDI[] = {
    {MENU_TABELLA_ADDIZIONALI_2013, tcInterno, "tabella addizionali 2013"},
    {MENU_ELENCO_DICHIARANTI_COGNOME, tcInterno, "elenco dichiaranti per cognome"},
    {MENU_ELENCO_DICHIARANTI_CODICE, tcInterno, "elenco dichiaranti per codice"},
    {MENU_CONTROLLO_ELEMENTI, tcInterno, "controllo elementi"},
    {MENU_RINOMINA_DICHIARANTE, tcInterno, "rinomina del dichiarante"},
    {MENU_CAMBIA_DATABASE, tcInterno, "selezione database"},
    {MENU_MANUTENZIONE_TABELLE, tcInstallato, "manutenzione tabelle"},
    {MENU_ANAGRAFICA_UNICA, tcInterno, "inserimento e modifica dell'anagrafica unica"},
    {MENU_ANAGRAFICA_ALTRI_DATI, tcInterno, "altri dati dell'anagrafica unica"},
    {MENU_INFO_SOCIETA, tcInstallato, "dati della società"},
    {MENU_ELIMINA_DICHIARANTI, tcInterno, "cancellazione dichiaranti"},
    {MENU_ELIMINA_ANAGRAFICA, tcInterno, "cancellazione anagrafica unica"},
    {MENU_RICOSTRUISCI_STATI, tcInterno, "ricostruzione degli stati dei quadri"},
    {MENU_TABELLA_ADDIZIONALI_2014, tcInterno, "tabella addizionali 2014"},
    {MENU_ESPORTA_DICHIARANTI, tcInterno, "esportazione dichiaranti"},
    {MENU_IMPORTA_DICHIARANTI, tcInterno, "importazione dichiaranti"},
    {MENU_NOTE_RETE, tcInterno, "note sul funzionamento in rete"},
    {MENU_SUPPORTO_CLIENTI, tcInterno, "supporto clienti"},
    {MENU_NOTE_SISTEMA_OPERATIVO, tcInterno, "note sul sistema operativo"},
    {MENU_RIPRESA_ASCII, tcRipresaAscii, "ripresa dati da file esterno"},
    {MENU_INTERMEDIARIO_INFO, tcInstallato, "dati dell'intermediario"},
    {MENU_INTERMEDIARIO_ATTIVA, tcInstallato, "scelta dell'intermediario attivo"},
    {MENU_REGISTRO_TELEMATICO, tcInstallato, "registro dei file telematici"},
    {MENU_VISUALIZZATORE_TELEMATICO, tcInstallato, "visualizzatore dei file telematici"},
    {MENU_CARTELLA_TELEMATICI, tcInterno, "cartella dei file controllati"},
    {MENU_CARTELLA_TELEMATICI_TEMP, tcInterno, "cartella dei file non controllati"},
    {MENU_FIRMA_DICHIARAZIONE, tcInstallato, "firma delle dichiarazioni"},
    {MENU_LETTERA_IMPEGNO, tcInstallato, "lettere di impegno"},
    {MENU_STAMPA_FILE_TELEMATICO, tcInstallato, "stampa di un file telematico"},
    {MENU_STATO_INVII, tcInstallato, "stato degli invii"},
    {MENU_ACQUISISCI_RICEVUTE, tcInstallato, "acquisizione delle ricevute"},
    {MENU_RICEVUTE_CARNELIS, tcInstallato, "ricevute dal programma di invio"},
    {MENU_LOGIN_CARNELIS, tcInstallato, "accesso al programma di invio"},
    {MENU_AVVIA_CARNELIS, tcInstallato, "avvio del programma di invio"},
    {MENU_AGGIORNA_CONTROLLI, tcInstallato, "aggiornamento dei moduli di controllo"},
    {MENU_DESKTOP_TELEMATICO, tcInterno, "Desktop Telematico"},
    {MENU_UNIONE_TELEMATICI, tcInstallato, "unione di file telematici"},
    {MENU_STAMPE_PERSONALIZZATE, tcInstallato, "stampe personalizzate"},
    {MENU_CARTELLA_DOCUMENTI, tcInterno, "cartella dei documenti"},
};

// Linear search by id; nullptr means the id is not a common command. Callers rely on that to leave
// other ids alone, so the result must be tested before use.
const TVoceComando* voce(int id)
{
    for (const TVoceComando& v : COMANDI)
        if (v.id == id)
            return &v;
    return nullptr;
}

// A function-local static is built on first use, so an entry can be installed even during static
// initialisation elsewhere, whatever the order of the source files.
QMap<int, TComandoComune>& entries()
{
    static QMap<int, TComandoComune> m;
    return m;
}

// Built on first use like entries(). It starts empty, and calling an empty std::function throws,
// so it has to be tested before the call.
std::function<QString()>& getPathCarnelis()
{
    static std::function<QString()> f;
    return f;
}

// The hints the items carry while they can run.
QString hintVoce(int id)
{
    // Ids without a case get an empty hint, which also clears an earlier reason when
    // AggiornaStatoMenuComune writes it to the item.
    switch (id) {
    case MENU_INTERMEDIARIO_ATTIVA:
        return QStringLiteral("Attiva l'intermediario");
    case MENU_INTERMEDIARIO_INFO:
        return QStringLiteral("Inserire i dati dell'intermediario");
    // two items captioned "Elimina": the hint says which archive each one empties
    case MENU_ELIMINA_ANAGRAFICA:
        return QStringLiteral("Elimina schede dell'anagrafica unica (dichiaranti e quadri restano)");
    case MENU_ELIMINA_DICHIARANTI:
        return QStringLiteral("Elimina dichiaranti (il solo frontespizio: anagrafica e quadri restano)");
    default:
        return QString();
    }
}

// A button of a common command: enabled and hinted as the build allows.
TBarRef pulsante(const TBarRef& parent, const QString& caption, int id, bool piccolo, bool stessoGruppo = false)
{
    // The reason is asked for once and drives both state and hint. With no entry for 9702 the
    // button is disabled and its hint ends in "registro dei file telematici"; with an entry it is
    // enabled and takes hintVoce, empty for that id.
    const QString motivo = MotivoComandoNonDisponibile(id);
    return AddBarButton(parent, caption, id, -1, motivo.isEmpty(), piccolo, stessoGruppo, glLeft,
                        motivo.isEmpty() ? hintVoce(id) : motivo);
}

TBarRef gruppo(const QString& caption)
{
    // Creates the group on TabCorrente, so a builder must have set the tab before. BarCorrente
    // then points to the new group for the buttons that follow.
    BarCorrente = AddRibbonGroup(TabCorrente, caption, true);
    return BarCorrente;
}

void apriCartella(const QString& cartella)
{
    // An installed RunShellOpen hook takes the place of the direct shell call, and then nothing is
    // launched from here.
    if (FrameHooks().RunShellOpen)
        FrameHooks().RunShellOpen(cartella);
    else
        RunShellExecute(cartella, true, QStringLiteral("open"));
}

// A rebuild over the whole archive runs long: the operator learns how it ended.
void ricostruisciStati()
{
    // The count carries the outcome: negative for a failure, 0 for an empty archive, otherwise the
    // declarants rebuilt. So 1 gives "terminata: 1 dichiarante." and 5 gives "terminata: 5
    // dichiaranti."
    const int rifatti = RicostuisciStatusCompleto();
    if (rifatti < 0)
        return; // the failure was reported
    ViewMessaggioTesto(rifatti == 0 ? QStringLiteral("Nessun dichiarante in archivio: nessuno stato da ricostruire.")
                                    : QStringLiteral("Ricostruzione stati di compilazione terminata: ")
                                          + IntToStr(rifatti)
                                          + (rifatti == 1 ? QStringLiteral(" dichiarante.") : QStringLiteral(" dichiaranti.")),
                       QString(), MSG_KIND_INFORMAZIONE);
}

void editorAddizionali(const QString& tabella)
{
    ViewEditDBGridForm(tabella, {QStringLiteral("Codice")}, -1, QString(), true);
}

void eseguiInterno(int id)
{
    // Reached only for rows marked tcInterno. A row of that kind without a case here would fall to
    // default and do nothing, with no message, while its button stayed enabled.
    switch (id) {
    case MENU_TABELLA_ADDIZIONALI_2013:
        editorAddizionali(TABELLA_ADDIZIONALI_2013);
        break;
    case MENU_TABELLA_ADDIZIONALI_2014:
        editorAddizionali(TABELLA_ADDIZIONALI_2014);
        break;
    case MENU_ELENCO_DICHIARANTI_COGNOME:
        ElencoDichiaranti(1);
        break;
    case MENU_ELENCO_DICHIARANTI_CODICE:
        ElencoDichiaranti(3);
        break;
    case MENU_CONTROLLO_ELEMENTI:
        ControlloElementi(true);
        break;
    case MENU_CAMBIA_DATABASE:
        CambiaDatabase();
        break;
    case MENU_ELIMINA_DICHIARANTI:
        CreateDeleteDichForm();
        break;
    case MENU_RINOMINA_DICHIARANTE:
        RenameDichForm();
        break;
    case MENU_ESPORTA_DICHIARANTI:
        Esportazione();
        break;
    case MENU_IMPORTA_DICHIARANTI:
        Importazione();
        break;
    case MENU_ELIMINA_ANAGRAFICA:
        CreateDeleteAnagUnicaForm();
        break;
    case MENU_ANAGRAFICA_UNICA:
        ApriAnagraficaUnica();
        break;
    case MENU_ANAGRAFICA_ALTRI_DATI:
        ApriAnagraficaUnicaAltriDati();
        break;
    case MENU_RICOSTRUISCI_STATI:
        ricostruisciStati();
        break;
    case MENU_NOTE_RETE:
        ApriConShell(PrgConf.Dirs.Help + QStringLiteral("Note sul funzionamento in rete.pdf"));
        break;
    case MENU_SUPPORTO_CLIENTI:
        ApriConShell(PrgConf.Dirs.Help + QStringLiteral("Supporto Clienti.pdf"));
        break;
    case MENU_NOTE_SISTEMA_OPERATIVO:
        ApriConShell(PrgConf.Dirs.Help + QStringLiteral("Note sul Sistema Operativo.pdf"));
        break;
    case MENU_CARTELLA_TELEMATICI:
        apriCartella(PrgConf.Dirs.Telematici);
        break;
    case MENU_CARTELLA_TELEMATICI_TEMP:
        apriCartella(PrgConf.Dirs.TelematiciTemp);
        break;
    case MENU_DESKTOP_TELEMATICO:
        ApriDesktopTelematico();
        break;
    case MENU_CARTELLA_DOCUMENTI:
        apriCartella(PrgConf.Dirs.Documenti);
        break;
    default:
        break;
    }
}

} // namespace

// ---------------------------------------------------------------- builders

void CreaMenuStampe()
{
    // The tab is stored before the search for the group, so a product can add its own bars to
    // TabCorrente even when "Documenti" is already there and the builder returns early.
    TabCorrente = AddRibbonTab(QStringLiteral("Stampe"), true);
    // Built again (a second product's menu) the tab keeps its one group.
    if (const auto* tab = TabCorrente.as<TRibbonTab>())
        for (const TRibbonGroup* g : tab->groups())
            if (g->caption() == QLatin1String("Documenti"))
                return;
    gruppo(QStringLiteral("Documenti"));
    pulsante(BarCorrente, QStringLiteral("Apri cartella"), MENU_CARTELLA_DOCUMENTI, false);
}

void CreaMenuTelematico()
{
    // Which groups appear is settled during this call, from PrgConf.AppInfo and the sender path. A
    // later change to either does not add or remove a group by itself.
    TabCorrente = AddRibbonTab(QStringLiteral("Telematico"), true);

    gruppo(QStringLiteral("File telematici"));
    pulsante(BarCorrente, QStringLiteral("FILE controllati"), MENU_CARTELLA_TELEMATICI, true);
    // small buttons of one group stack in a column: the tab's main commands stay in view
    pulsante(BarCorrente, QStringLiteral("file NON controllati"), MENU_CARTELLA_TELEMATICI_TEMP, true, true);

    gruppo(QStringLiteral("Intermediario"));
    pulsante(BarCorrente, QStringLiteral("Attiva"), MENU_INTERMEDIARIO_ATTIVA, false);
    pulsante(BarCorrente, QStringLiteral("Informazioni"), MENU_INTERMEDIARIO_INFO, false);
    pulsante(BarCorrente, QStringLiteral("Registro"), MENU_REGISTRO_TELEMATICO, false);

    gruppo(QStringLiteral("Altre funzionalità"));
    pulsante(BarCorrente, QStringLiteral("Lettera Impegno"), MENU_LETTERA_IMPEGNO, false);
    pulsante(BarCorrente, QStringLiteral("Firma dichiarazione"), MENU_FIRMA_DICHIARAZIONE, false);

    // Without a SiglaTel the whole group is left out, including the file viewer, print and merge
    // commands. They can still be run by id through EseguiMenuComune.
    if (!PrgConf.AppInfo.SiglaTel.isEmpty()) {
        gruppo(QStringLiteral("Telematico Professional"));
        // Zero in ResRicevute hides only the receipts button; the submenu below is built
        // regardless.
        if (PrgConf.AppInfo.ResRicevute != 0)
            pulsante(BarCorrente, QStringLiteral("Acquisisci ricevute"), MENU_ACQUISISCI_RICEVUTE, false);
        // The next three buttons take SubItemCorrente as parent, not BarCorrente, which places
        // them inside the submenu. The submenu has id 0 because it runs no command itself.
        SubItemCorrente = AddBarSubItem(BarCorrente, QStringLiteral("File telematici"), 0, -1, true, false);
        pulsante(SubItemCorrente, QStringLiteral("Visualizzatore"), MENU_VISUALIZZATORE_TELEMATICO, true);
        pulsante(SubItemCorrente, QStringLiteral("Stampa file"), MENU_STAMPA_FILE_TELEMATICO, true);
        // The merge of telematic files has no other way in: the 770 shows it here.
        pulsante(SubItemCorrente, QStringLiteral("Unione files telematici"), MENU_UNIONE_TELEMATICI, true);
    }

    // The outside sender program's bar only where that program is installed.
    if (getPathCarnelis() && !getPathCarnelis()().isEmpty()) {
        // The condition above tests the function before calling it, and the order matters: calling
        // it while empty would throw.
        gruppo(QStringLiteral("Carnelis"));
        pulsante(BarCorrente, QStringLiteral("Avvia Carnelis"), MENU_AVVIA_CARNELIS, true);
        pulsante(BarCorrente, QStringLiteral("Preleva Ricevute"), MENU_RICEVUTE_CARNELIS, true, true);
    }

    gruppo(QStringLiteral("Telematici"));
    pulsante(BarCorrente, QStringLiteral("Aggiorna Controlli"), MENU_AGGIORNA_CONTROLLI, true);
    pulsante(BarCorrente, QStringLiteral("Desktop telematico"), MENU_DESKTOP_TELEMATICO, true, true);
}

void CreaMenuArchivi()
{
    TabCorrente = AddRibbonTab(QStringLiteral("Archivi"), true);

    gruppo(QStringLiteral("Anagrafica unica"));
    pulsante(BarCorrente, QStringLiteral("Inserimento Modifica"), MENU_ANAGRAFICA_UNICA, false);
    pulsante(BarCorrente, QStringLiteral("Elimina"), MENU_ELIMINA_ANAGRAFICA, false);
    pulsante(BarCorrente, QStringLiteral("Altri dati"), MENU_ANAGRAFICA_ALTRI_DATI, false);

    // The company data, as the suite's other programs show them.
    gruppo(QStringLiteral("Società"));
    pulsante(BarCorrente, QStringLiteral("Info"), MENU_INFO_SOCIETA, false);

    // The caption comes from the product's configuration, so the group carries the name that
    // product gives its declarants.
    gruppo(PrgConf.SelDich.LabelCaption);
    pulsante(BarCorrente, QStringLiteral("Rinomina"), MENU_RINOMINA_DICHIARANTE, false);
    pulsante(BarCorrente, QStringLiteral("Elimina "), MENU_ELIMINA_DICHIARANTI, false);

    gruppo(QStringLiteral("Operazioni su archivi"));
    pulsante(BarCorrente, QStringLiteral("Esportazione "), MENU_ESPORTA_DICHIARANTI, true);
    pulsante(BarCorrente, QStringLiteral("Importazione "), MENU_IMPORTA_DICHIARANTI, true, true);
    pulsante(BarCorrente, QStringLiteral("Importazione da file esterno "), MENU_RIPRESA_ASCII, true, true);
    // the porting window answers the main window's own command
    pulsante(BarCorrente, QStringLiteral("Porting"), MENU_PORTING, true, true);

    gruppo(QStringLiteral("Manutenzione"));
    // As in the telematic tab, the buttons below hang from the submenu, while BarCorrente still
    // refers to the "Manutenzione" group.
    SubItemCorrente = AddBarSubItem(BarCorrente, QStringLiteral("Archivi"), 0, -1, true, false);
    pulsante(SubItemCorrente, QStringLiteral("Controllo elementi"), MENU_CONTROLLO_ELEMENTI, true);
    // Otherwise reached only by key or by id: the operator finds them here.
    pulsante(SubItemCorrente, QStringLiteral("Manutenzione tabelle"), MENU_MANUTENZIONE_TABELLE, true);
    pulsante(SubItemCorrente, QStringLiteral("Selezione database"), MENU_CAMBIA_DATABASE, true);
    pulsante(SubItemCorrente, QStringLiteral("Ricostruzione stati"), MENU_RICOSTRUISCI_STATI, true);

    gruppo(QStringLiteral("Stampe personalizzate"));
    pulsante(BarCorrente, QStringLiteral("Generazione"), MENU_STAMPE_PERSONALIZZATE, false);
}

// ---------------------------------------------------------------- dispatcher

void EseguiMenuComune(int Comando)
{
    // An unknown id ends here in silence. This test must come before the reason is asked for,
    // since MotivoComandoNonDisponibile returns an empty text for unknown ids too.
    const TVoceComando* v = voce(Comando);
    if (!v)
        return;
    // A disabled button cannot be clicked, but a command can also arrive by id, so availability is
    // checked again. Past this point the hook or entry called below is known to be filled.
    const QString motivo = MotivoComandoNonDisponibile(Comando);
    if (!motivo.isEmpty()) {
        ViewMessaggioTesto(motivo, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // Exceptions from a command's window stop here and are logged with the id, so they do not
    // reach the caller's event handling.
    try {
        switch (v->tipo) {
        case tcInterno:
            eseguiInterno(Comando);
            break;
        case tcRipresaAscii:
            FrameHooks().ApriFormAscii();
            break;
        case tcInstallato: {
            // a copy: the entry may reinstall itself while it runs
            const TComandoComune entry = entries().value(Comando);
            entry();
            break;
        }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EseguiMenuComune"), {QStringLiteral("Comando: ") + IntToStr(Comando)});
    }
}

void ElencoDichiaranti(int Ordine)
{
    // Declared outside the try so that the closing call after the catch can reach it on both the
    // normal and the exception path. The early return for a missing table name leaves before any
    // query exists.
    TUniQuery* query = nullptr;
    try {
        QStringList campi{QStringLiteral("key1"), PrgConf.CurrDich.NomeCampoCognome};
        // Products that keep the whole name in one field leave NomeCampoNome empty; the list then
        // has two fields instead of three.
        if (!PrgConf.CurrDich.NomeCampoNome.isEmpty())
            campi << PrgConf.CurrDich.NomeCampoNome;
        const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meMessaggio);
        if (tabella.isEmpty())
            return;
        TIstruzioneSQL sql = SQLSelect(campi) + SQLFrom(tabella);
        if (Ordine == 1)
            sql = sql + SQLOrderBy({PrgConf.CurrDich.NomeCampoCognome}, true);
        else if (Ordine == 3)
            sql = sql + SQLOrderBy({QStringLiteral("key1")}, true);
        // one caption per field, or the grid takes none; the name keeps its own
        QStringList didascalie{QStringLiteral("Cod.Fiscale"), QStringLiteral("Cognome/Denominazione")};
        // With three fields the two captions are padded to three by one empty text; with two
        // fields the loop does not run.
        while (didascalie.size() < campi.size())
            didascalie << QString();
        // An empty result opens no grid and shows no message.
        query = EseguiQuery(sql);
        if (query && !query->IsEmpty())
            ViewDBGridForm(query, campi, QString(), QString(), false, QString(), QString(), -1, QString(), QString(),
                           QStringLiteral("Anagrafiche inserite"), didascalie);
    } catch (...) {
        LogEccezione(QStringLiteral("ElencoDichiaranti"));
    }
    ChiudiDataSet(query);
}

// ---------------------------------------------------------------- entries

void InstallaComandoComune(int Comando, TComandoComune Entry)
{
    // Installing again under the same id replaces the earlier entry. Entries are consulted only
    // for tcInstallato rows: one stored under an internal command's id is kept but not run.
    if (Entry)
        entries().insert(Comando, std::move(Entry));
    else
        entries().remove(Comando);
    // Refreshing here lets entries be installed before or after the ribbon is built: earlier ones
    // are seen by pulsante, later ones by this call.
    AggiornaStatoMenuComune();
}

void InstallaGetPathCarnelis(std::function<QString()> GetPath)
{
    // Only stores the function. CreaMenuTelematico is what calls it, so it has to be installed
    // before that tab is built for the sender's group to appear.
    getPathCarnelis() = std::move(GetPath);
}

void ResetComandiComuni()
{
    // Clears the builders' references along with the entries, so a builder must run again before
    // gruppo or pulsante has a parent to work on.
    entries().clear();
    getPathCarnelis() = nullptr;
    TabCorrente = TBarRef();
    BarCorrente = TBarRef();
    SubItemCorrente = TBarRef();
}

QList<int> ComandiMenuComune()
{
    QList<int> r;
    for (const TVoceComando& v : COMANDI)
        r << v.id;
    return r;
}

QString MotivoComandoNonDisponibile(int Comando)
{
    // Empty means either "can run" or "not in the table". MENU_PORTING is of the second sort:
    // pulsante therefore shows it enabled, and the command is left to the main window.
    const TVoceComando* v = voce(Comando);
    if (!v)
        return QString();
    // Internal commands keep this initial value, as they depend on nothing installed.
    bool disponibile = true;
    // value() returns an empty function for a missing id without inserting it, so asking does not
    // alter the map; the conversion to bool is then false.
    if (v->tipo == tcInstallato)
        disponibile = bool(entries().value(Comando));
    else if (v->tipo == tcRipresaAscii)
        disponibile = bool(FrameHooks().ApriFormAscii);
    if (disponibile)
        return QString();
    // The descriptions are plain char text with accented letters, as in "dati della società",
    // hence the explicit UTF-8 conversion.
    return QStringLiteral("Funzione non ancora disponibile in questa versione del programma: ")
           + QString::fromUtf8(v->descrizione);
}

void AggiornaStatoMenuComune()
{
    // Entries may be installed before the main window has its bars; there is nothing to refresh
    // then, and pulsante works out the state later.
    TBarManager* manager = MainFormBars().BarManager;
    if (!manager)
        return;
    for (TBarItem* item : manager->items()) {
        // Items with tag 0 carry no command, and tags outside the table belong to the product or
        // the main window, so their state and hint are left untouched.
        if (item->tag() == 0 || !voce(item->tag()))
            continue;
        const QString motivo = MotivoComandoNonDisponibile(item->tag());
        item->setEnabled(motivo.isEmpty());
        // The hint is rewritten in both directions. When the entry for 9701 arrives, the reason
        // gives way to "Attiva l'intermediario"; when it is removed, the reason returns.
        item->setHint(motivo.isEmpty() ? hintVoce(item->tag()) : motivo);
    }
}
