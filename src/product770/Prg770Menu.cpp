// The product's commands: their table, the ribbon items that reach them, and the
// entries other units of the product install by id.

#include "product770/Prg770.h"

#include "frame/LibComandiFrame.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibMenuComune.h"
#include "product770/sections/Quadri770.h"
#include "product770/telematic/Telematico770.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace {

// The kind decides how EseguiMenuPrg() runs a command and whether it can be unavailable:
// tpInstallato is the one kind that needs an entry, so the other two never give a reason for being
// disabled.
enum TTipoComandoPrg {
    // runs here
    tpInterno,
    // a document of the manuals folder
    tpDocumento,
    // served by an entry another unit installs
    tpInstallato,
};

struct TComandoPrgVoce {
    // Unique in the table: the lookup stops at the first match, so a second row with the same id
    // would never be reached.
    int id;
    TTipoComandoPrg tipo;
    // When true, EseguiMenuPrg() returns without a message while no declarant is current.
    bool serveDichiarante;
    // the document's file, or what the command does (the reason when it is missing)
    const char* testo;
};

// A command without a row here does not run, even if an entry has been installed for its id. The
// row order is also the order ComandiMenuPrg() returns. A new tpInterno row needs its case in
// eseguiInterno() too, and an icon is added in iconaComando().
const TComandoPrgVoce COMANDI[] = {
    {MENU_PRG_CANCELLA_ST, tpInterno, true, "cancellazione dei percipienti del prospetto ST"},
    {MENU_PRG_CANCELLA_SV, tpInterno, true, "cancellazione dei percipienti del prospetto SV"},
    {MENU_PRG_ST_DA_F24, tpInstallato, true, "ripresa del prospetto ST dai versamenti F24"},
    {MENU_PRG_SV_DA_F24, tpInstallato, true, "ripresa del prospetto SV dai versamenti F24"},
    {MENU_PRG_IMPORTA_TELEMATICO, tpInstallato, false, "importazione da file telematico"},
    {MENU_PRG_ISTRUZIONI, tpDocumento, false, "qrt-2025-istr.pdf"},
    {MENU_PRG_NOVITA, tpDocumento, false, "qv-qrt-2025.pdf"},
    {MENU_PRG_MODELLI, tpInstallato, false, "stampa dei modelli"},
    {MENU_PRG_MODELLI_MINISTERIALI, tpDocumento, false, "qrt-2025-mod.pdf"},
    {MENU_PRG_GENERAZIONE, tpInstallato, false, "generazione del file telematico"},
    {MENU_PRG_RIEPILOGO_TRIBUTI, tpInstallato, false, "riepilogo per codici tributo"},
    // both act on the current declaration: without one there is nothing to act on
    {MENU_PRG_CONTROLLO_ENTRATEL, tpInstallato, true, "controllo del file telematico del dichiarante"},
    {MENU_PRG_STAMPA_MODELLI, tpInstallato, true, "stampa dei modelli del dichiarante"},
    {COMANDO_PRG_ESPORTAZIONE, tpInstallato, false, "esportazione automatica del file telematico"},
};

// Null for an id that is not a product command; callers use this to tell the product's ids from
// those of the common menus. The pointer goes into a constant table and stays valid.
const TComandoPrgVoce* voce(int id)
{
    for (const TComandoPrgVoce& v : COMANDI)
        if (v.id == id)
            return &v;
    return nullptr;
}

// The map is created at the first call, so units may install entries at any moment of the start-up
// without depending on the order in which static objects are built.
QMap<int, TComandoPrg>& entries()
{
    static QMap<int, TComandoPrg> m;
    return m;
}

void apriDocumento(const QString& nomeFile)
{
    QString cartella = PrgConf.Dirs.PdfManuali;
    // The separator is added just where it is missing: "manuali" becomes "manuali/", while a
    // folder ending in either kind of slash stays as it is. An empty folder stays empty, since a
    // lone "/" would point to the root of the disk.
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')) && !cartella.endsWith(QLatin1Char('\\')))
        cartella += QLatin1Char('/');
    const QString percorso = cartella + nomeFile;
    // False for a missing file and also for a folder of that name; in both cases the user is told
    // which file to copy and where, and the shell is not started.
    if (!QFileInfo(percorso).isFile()) {
        ViewMessaggio({QStringLiteral("Documento non trovato: ") + nomeFile,
                       QStringLiteral("Copiare il file \"") + nomeFile
                           + QStringLiteral("\" nella cartella dei manuali: ") + QDir::toNativeSeparators(cartella)},
                      QString(), MSG_KIND_ATTENZIONE);
        return;
    }
    ApriConShell(percorso);
}

// Serves the tpInterno rows. An id without a case falls to the default and does nothing.
void eseguiInterno(int id)
{
    switch (id) {
    case MENU_PRG_CANCELLA_ST:
        CancellaPercipiente(ID_RES_ST);
        break;
    case MENU_PRG_CANCELLA_SV:
        CancellaPercipiente(ID_RES_SV);
        break;
    default:
        break;
    }
}

// The icon of each product command (a name of the desktop's icon theme).
const char* iconaComando(int id)
{
    switch (id) {
    case MENU_PRG_CANCELLA_ST:
    case MENU_PRG_CANCELLA_SV: return "edit-delete";
    case MENU_PRG_ST_DA_F24:
    case MENU_PRG_SV_DA_F24: return "edit-paste";
    case MENU_PRG_IMPORTA_TELEMATICO: return "document-open";
    case MENU_PRG_ISTRUZIONI:
    case MENU_PRG_NOVITA: return "help-browser";
    case MENU_PRG_MODELLI:
    case MENU_PRG_STAMPA_MODELLI: return "document-print";
    case MENU_PRG_MODELLI_MINISTERIALI: return "x-office-document";
    case MENU_PRG_GENERAZIONE: return "document-save";
    case MENU_PRG_RIEPILOGO_TRIBUTI: return "x-office-spreadsheet";
    case MENU_PRG_CONTROLLO_ENTRATEL: return "edit-find";
    // Null means no icon, and conIcona() then leaves the item alone. The unattended export ends
    // here, as it has no button.
    default: return nullptr;
    }
}

// Returns the reference it was given, so it can wrap the call that creates a button. A reference
// that is not a TBarItem passes through unchanged.
TBarRef conIcona(const TBarRef& b, int id)
{
    if (auto* item = b.as<TBarItem>(); item && iconaComando(id)) {
        item->setProperty("Icona", QString::fromLatin1(iconaComando(id)));
        item->refreshIcon();
    }
    return b;
}

// A product button: enabled and hinted as the build allows.
TBarRef pulsante(const TBarRef& parent, const QString& caption, int id, bool piccolo, bool stessoGruppo)
{
    // An empty reason means the command can run. The same text drives both the enabled state and
    // the hint, so a new button starts in the state AggiornaStatoMenuPrg() would give it.
    const QString motivo = MotivoComandoPrgNonDisponibile(id);
    return conIcona(AddBarButton(parent, caption, id, -1, motivo.isEmpty(), piccolo, stessoGruppo, glLeft, motivo), id);
}

TBarRef pulsanteAvanzate(const TBarRef& parent, const QString& caption, int id, bool stessoGruppo)
{
    const QString motivo = MotivoComandoPrgNonDisponibile(id);
    return conIcona(AddBarButtonAvanzate(parent, caption, id, motivo, -1, stessoGruppo, motivo.isEmpty(), false), id);
}

} // namespace

// The checks go from general to particular: the id must be in the table, the command must be able
// to run, and a declarant must be current if the row asks for one. Only then does the row's kind
// choose the way to run it.
void EseguiMenuPrg(int Comando)
{
    const TComandoPrgVoce* v = voce(Comando);
    if (!v)
        return;
    const QString motivo = MotivoComandoPrgNonDisponibile(Comando);
    if (!motivo.isEmpty()) {
        if (Comando == COMANDO_PRG_ESPORTAZIONE)
            ScriviLog({motivo}); // unattended: nobody reads a message box
        else
            ViewMessaggioTesto(motivo, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (v->serveDichiarante && PrgConf.CurrDich.CodFiscReale.isEmpty())
        return;
    try {
        switch (v->tipo) {
        case tpInterno:
            eseguiInterno(Comando);
            break;
        case tpDocumento:
            apriDocumento(QString::fromUtf8(v->testo));
            break;
        case tpInstallato: {
            // a copy: the entry may reinstall itself while it runs
            const TComandoPrg entry = entries().value(Comando);
            // Never empty at this point: for a tpInstallato command without an entry the reason
            // above is not empty and the function has already returned.
            entry();
            break;
        }
        }
    } catch (...) {
        // An exception thrown by a command stops here and is logged with the command's id, so it
        // does not reach the caller that delivered the menu event.
        LogEccezioneParametri(QStringLiteral("EseguiMenuPrg"), {QStringLiteral("Comando: ") + IntToStr(Comando)});
    }
}

void CreaMenuPrg()
{
    // The hook is optional. Without it the "Home" tab with the three documents is left out and the
    // rest of the ribbon is still built.
    if (FrameHooks().AggiungiSchedaRibbon) {
        TVoceRibbon novita;
        novita.caption = QStringLiteral("Novità");
        novita.id = MENU_PRG_NOVITA;
        TVoceRibbon istruzioni;
        istruzioni.caption = QStringLiteral("Istruzioni ministeriali");
        istruzioni.id = MENU_PRG_ISTRUZIONI;
        TVoceRibbon modelli;
        modelli.caption = QStringLiteral("Modelli ministeriali");
        modelli.id = MENU_PRG_MODELLI_MINISTERIALI;
        TSchedaRibbon home;
        home.caption = QStringLiteral("Home");
        home.gruppi << TGruppoRibbon{QStringLiteral("Documentazione"), {novita}}
                    << TGruppoRibbon{QStringLiteral("Istruzioni Modelli"), {istruzioni, modelli}};
        FrameHooks().AggiungiSchedaRibbon(home);
    }

    // each common builder leaves its tab current: the product's groups land in it
    CreaMenuStampe();
    BarCorrente = AddRibbonGroup(TabCorrente, QStringLiteral("Modelli"), true);
    pulsante(BarCorrente, QStringLiteral("Modelli Rivoroz"), MENU_PRG_MODELLI, false, false);
    pulsante(BarCorrente, QStringLiteral("Riepilogo per codici tributo"), MENU_PRG_RIEPILOGO_TRIBUTI, true, true);

    CreaMenuTelematico();
    BarCorrente = AddRibbonGroup(TabCorrente, QStringLiteral("Telematico"), true);
    pulsante(BarCorrente, QStringLiteral("Importazione da file telematico"), MENU_PRG_IMPORTA_TELEMATICO, false,
             false);
    pulsante(BarCorrente, QStringLiteral("Generazione"), MENU_PRG_GENERAZIONE, false, true);

    CreaMenuArchivi();
}

void CreaMenuSQPrg()
{
    const TBarRef avanzate; // nil: the main window's "Avanzate" bar
    pulsanteAvanzate(avanzate, QStringLiteral("Cancella ST"), MENU_PRG_CANCELLA_ST, true);
    pulsanteAvanzate(avanzate, QStringLiteral("Cancella SV"), MENU_PRG_CANCELLA_SV, true);
    const TBarRef riprese =
        AddBarSubItemAvanzate(avanzate, QStringLiteral("Riprese da altri moduli"), 0, QString(), -1, true);
    // These two sit inside the submenu just created, so they use the plain button builder with
    // that submenu as parent instead of the one for the "Avanzate" bar.
    pulsante(riprese, QStringLiteral("Quadro ST da F24 "), MENU_PRG_ST_DA_F24, true, true);
    pulsante(riprese, QStringLiteral("Quadro SV da F24 "), MENU_PRG_SV_DA_F24, true, true);
    pulsanteAvanzate(avanzate, QStringLiteral("Stampa modelli"), MENU_PRG_STAMPA_MODELLI, true);
    pulsanteAvanzate(avanzate, QStringLiteral("Controllo Entratel"), MENU_PRG_CONTROLLO_ENTRATEL, false);
}

void InstallaComandoPrg(int Comando, TComandoPrg Entry)
{
    // A second entry for the same id replaces the first. An empty std::function is never stored,
    // so an entry found in the map can be called.
    if (Entry)
        entries().insert(Comando, std::move(Entry));
    else
        entries().remove(Comando);
    AggiornaStatoMenuPrg();
}

void ResetComandiPrg()
{
    // The items already on the ribbon are not refreshed here; they keep their state until the next
    // AggiornaStatoMenuPrg().
    entries().clear();
    // the check of "Generazione" and "Controllo Entratel" is installed with them
    InstallaControlloTelematico770(nullptr, nullptr);
}

// The unattended export is skipped because it has no ribbon item, although EseguiMenuPrg() runs it
// as well: of the 14 rows, 13 ids come back.
QList<int> ComandiMenuPrg()
{
    QList<int> r;
    for (const TComandoPrgVoce& v : COMANDI)
        if (v.id != COMANDO_PRG_ESPORTAZIONE)
            r << v.id;
    return r;
}

QString MotivoComandoPrgNonDisponibile(int Comando)
{
    const TComandoPrgVoce* v = voce(Comando);
    // The map returns an empty function for an id it lacks, and that tests as false. An unknown id
    // gives an empty reason too, so this text alone does not prove that a command exists;
    // EseguiMenuPrg() looks the id up first. Documents are never reported here, because a missing
    // file is noticed when it is opened.
    if (!v || v->tipo != tpInstallato || entries().value(Comando))
        return QString();
    return QStringLiteral("Funzione non ancora disponibile in questa versione del programma: ")
           + QString::fromUtf8(v->testo);
}

void AggiornaStatoMenuPrg()
{
    // Null while the main window has no bars yet. Entries installed that early change nothing on
    // screen, and the buttons read their state when they are created.
    TBarManager* manager = MainFormBars().BarManager;
    if (!manager)
        return;
    for (TBarItem* item : manager->items()) {
        // An item's tag is matched with the command ids. Items with tag 0 or with an id outside
        // the product's table belong to others, and their state must not be overwritten.
        if (item->tag() == 0 || !voce(item->tag()))
            continue;
        const QString motivo = MotivoComandoPrgNonDisponibile(item->tag());
        item->setEnabled(motivo.isEmpty());
        // Set even when empty, so the old reason disappears once the command's entry has been
        // installed.
        item->setHint(motivo);
    }
}
