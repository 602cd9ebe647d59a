/*
 * Answers the frame's application events for the 770 product and wires its services together.
 * MSG_INIT_APP installs the services, the command entries and the product's identity; MSG_INIT_PRG
 * then sets the declarant selection and builds the ribbon. Later events are passed on to the
 * menus, the masks, the export or the steps that follow the creation of a table. Commands are
 * stored as entries under their id, so the menu code can run them without knowing which unit
 * serves them. The print's writer is a single object shared by three callbacks that open it, feed
 * it and close it.
 */
#include "product770/Prg770.h"

#include "database/engine/LibDbAvvio.h"
#include "database/engine/LibImpostazioniDB.h"
#include "database/locks/LibLockUtils.h"
#include "database/windows/LibConfigForm.h"
#include "database/windows/LibLoginSqlForm.h"
#include "frame/LibComandiFrame.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibServiziFrame.h"
#include "mainwindow/LibInfoSocieta.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibDichiarazioneAnno.h"
#include "masks/LibServiziMaschere.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/imports/Prelievo770F24.h"
#include "product770/imports/RipresaTelematico770.h"
#include "product770/imports/Trasco770.h"
#include "product770/sections/Quadri770.h"
#include "product770/print/Stampa770.h"
#include "product770/telematic/Telematico770.h"
#include "telematic/ControlloTelematico.h"
#include "telematic/LibPdf.h"
#include "telematic/LibServiziTelematici.h"

#include <memory>

namespace {
// The print reads the 770 writer's traces: for each print run the writer works in print
// mode and is released at the end.
std::unique_ptr<Make770Ord> ScrittoreStampa;
} // namespace

// Gives the print three callbacks that share ScrittoreStampa: Apri creates the writer and writes
// record A, Dichiarazione generates one declaration, and Chiudi releases everything.
void InstallaScrittoreStampa770()
{
    TScrittoreTracce770 s;
    s.Apri = [](const QString& Sezioni) {
        ScrittoreStampa = std::make_unique<Make770Ord>(QStringLiteral("770PRM"), QString(), true, STAMPA);
        // A borrowed pointer: ScrittoreStampa keeps the ownership. It is set before record A is
        // written, and a new Apri replaces a writer left from an earlier run.
        TelematicoCorrente = ScrittoreStampa.get();
        ScrittoreStampa->StringaElaborazione = Sezioni;
        return ScrittoreStampa->ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT);
    };
    s.Dichiarazione = [](const QString& Key, bool DocuWare) { GeneraTelematico770(Key, false, DocuWare); };
    s.Chiudi = [] {
        // Chiudi may arrive without a writer, hence the test. TelematicoCorrente is cleared before
        // the object is destroyed, so it never points to a dead writer.
        if (ScrittoreStampa)
            ScrittoreStampa->Dealloca(true);
        TelematicoCorrente = nullptr;
        ScrittoreStampa.reset();
    };
    ImpostaScrittoreTracce770(s);
}

// Runs at MSG_INIT_APP, before the ribbon is built at MSG_INIT_PRG. The buttons ask for the
// installed entries when they are created, so commands installed here start enabled; one installed
// later is enabled by the refresh inside InstallaComandoPrg().
void InstallaServiziPrg()
{
    InstallaServiziFrame();
    InstallaMainForm();
    InstallaImpostazioni();
    InstallaLocks();
    InstallaServiziDefinizioni();
    InstallaConnessioneDatabase();
    InstallaServiziMaschere();
    InstallaLoginSQLServer();
    InstallaConfigForm();
    InstallaServiziTelematici();
    InstallaComandoComune(MENU_MANUTENZIONE_TABELLE, [] { ViewModificaTabelle(); });
    InstallaComandoComune(MENU_INFO_SOCIETA, [] { OpenFormInfoSocieta(); });
    InstallaComandoPrg(MENU_PRG_GENERAZIONE, [] { createlematico770(); });
    InstallaComandoPrg(MENU_PRG_CONTROLLO_ENTRATEL, [] { CreaTelematico770DaStatoQuadro(); });
    // "Generazione" and "Controllo Entratel" check their file with the agency's module.
    InstallaControlloTelematico770(EseguiControlloTelematico, PreparaInvioFileTelematico);
    // The result of the export is dropped on this path. MSG_RUN_EXPO calls the function directly
    // because it has to report the outcome.
    InstallaComandoPrg(COMANDO_PRG_ESPORTAZIONE, [] { createlematicoZR(); });
    InstallaScrittoreStampa770();
    InstallaRegistroModifiche770();
    // One function serves two commands: true for "Modelli", which runs without a declarant, and
    // false for "Stampa modelli", which the command table ties to the current one.
    InstallaComandoPrg(MENU_PRG_MODELLI, [] { SelezioneModelli(true); });
    InstallaComandoPrg(MENU_PRG_STAMPA_MODELLI, [] { SelezioneModelli(false); });
    InstallaComandoPrg(MENU_PRG_RIEPILOGO_TRIBUTI, [] { RiepilogoCodiciTributo(); });
    InstallaRipreseF24();
    InstallaRipresaTelematico770();
    SetImmagineInPdf(ZEVOImageToPDF);
}

// SiglaTel has to be in place before a print starts, because the print's writer passes it to
// record A.
void ImpostaIdentitaPrg()
{
    PrgConf.SelDich.FiltroCF = tlAll;
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
    PrgConf.NomeFileSQ = QStringLiteral("QRT-2025-SQ.MSK");
    PrgConf.NomeFileRes = QStringLiteral("qrt-2025.INF");
    PrgConf.AppInfo.ResRicevute = 202;
    PrgConf.GestioneVerificata = true;
}

void ImpostaSelezioneDichiarantePrg()
{
    PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
    // Each fv constant is a bit position, not a mask: a constant worth 3 would add the value 8. A
    // further filter is joined with another shift.
    PrgConf.SelDich.View.Filtro = (1u << fvStatoSQ) | (1u << fvRelazSQ) | (1u << fvKey20) | (1u << fvKey98)
                                  | (1u << fvKey97) | (1u << fvKey99);
    PrgConf.SelDich.IdRes = 3;
    PrgConf.SelDich.View.ListaNomeCampi = QStringLiteral("cognome,nome,key1");
    PrgConf.SelDich.View.NomeCampoIndice = QStringLiteral("key1");
    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
    PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
}

namespace {

// Runs on the table whose id came with MSG_AFTER_CREATE_FILE_DBF. The order is fixed: the two
// conversion steps come first and the two state steps last, after the conversions have had the
// table.
void dopoCreazioneTabella(int IdRes)
{
    TrascoAnagraficaAltriDati(IdRes);
    Trascodifico_2024_2025(IdRes);
    RicostuisciStatusCompletoByIdFile(IdRes);
    ImpostaStatoSQAnnoPrecedente(IdRes, {});
}

} // namespace

// Every event answers 0 except MSG_RUN_EXPO, which answers 1 when the export reports failure. An
// unknown message is ignored.
int PrgHandleEvent(unsigned Msg, int wParam, int, THandleEventParams&)
{
    switch (Msg) {
    case MSG_INIT_APP:
        InstallaServiziPrg();
        ImpostaIdentitaPrg();
        break;
    case MSG_INIT_PRG:
        ImpostaSelezioneDichiarantePrg();
        CreaMenuPrg();
        break;
    case MSG_INIT_SQ_FORM:
        CreaMenuSQPrg();
        break;
    case MSG_ON_NEW_DICH:
        ApriFrontespizio();
        break;
    case MSG_ON_MENU:
        // Both menus receive the same id. EseguiMenuPrg() does nothing for an id outside its
        // table, so a common command passes through it and reaches EseguiMenuComune().
        EseguiMenuPrg(wParam);
        EseguiMenuComune(wParam);
        break;
    case MSG_OPEN_MASKFORM:
        ApriMaskFormPrg(wParam);
        break;
    case MSG_MODIFICA_AU:
        ApriModificaAnagraficaUnica();
        break;
    case MSG_BEFORE_RUN_PRG:
        ImportazioneFromContabilita();
        break;
    case MSG_AFTER_CREATE_FILE_DBF:
        dopoCreazioneTabella(wParam);
        break;
    case MSG_RUN_EXPO:
        return createlematicoZR() ? 0 : 1;
    case MSG_DONE_PRG:
        ResetCancellaPercipiente();
        break;
    default:
        break;
    }
    return 0;
}
