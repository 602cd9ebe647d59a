/*
 * Connects the telematic tools to the common menu, to the register window and to the frame by
 * storing callbacks; no tool is started here. It has to run before a command is chosen or a
 * register window is built.
 */
#include "telematic/LibServiziTelematici.h"

#include "frame/LibHooks.h"
#include "mainwindow/LibMenuComune.h"
#include "telematic/AggiornamentoControlli.h"
#include "telematic/LettereImpegno.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibFileTelematicoForm.h"
#include "telematic/LibRegTelForm.h"
#include "telematic/LibStampePersForm.h"
#include "telematic/LinkCarnelis.h"
#include "telematic/RicevuteTelematiche.h"
#include "telematic/StatoInvii.h"

void InstallaServiziTelematici()
{
    // Each lambda adapts a tool to a command without arguments and drops its result, such as the
    // bool of RegistroTelematico.
    InstallaComandoComune(MENU_INTERMEDIARIO_INFO, [] { ApriMaskFormIntermediario(); });
    InstallaComandoComune(MENU_INTERMEDIARIO_ATTIVA, [] { AttivaIntermediario(); });
    InstallaComandoComune(MENU_REGISTRO_TELEMATICO, [] { RegistroTelematico(); });
    InstallaComandoComune(MENU_VISUALIZZATORE_TELEMATICO, [] { OpenDisplayTelematicoForm(); });
    InstallaComandoComune(MENU_STAMPA_FILE_TELEMATICO, [] { StampaFileTelematico(); });
    InstallaComandoComune(MENU_UNIONE_TELEMATICI, [] { UnisciFilesTelematici(); });
    InstallaComandoComune(MENU_FIRMA_DICHIARAZIONE, [] { FirmaAutomatica(); });
    InstallaComandoComune(MENU_LETTERA_IMPEGNO, [] { StampaLettereImpegno(); });
    InstallaComandoComune(MENU_STATO_INVII, [] { OpenFormInvii(); });
    InstallaComandoComune(MENU_ACQUISISCI_RICEVUTE, [] { ElaboraRicevuteEntratel(); });
    InstallaComandoComune(MENU_RICEVUTE_CARNELIS, [] { ImportaRicevuteArchivioCarnelis(); });
    InstallaComandoComune(MENU_LOGIN_CARNELIS, [] { LoginCarnelis(); });
    InstallaComandoComune(MENU_AVVIA_CARNELIS, [] { AvviaCarnelis(); });
    InstallaComandoComune(MENU_AGGIORNA_CONTROLLI, [] { OpenAggiornamentoControlliTelematiciForm(); });
    InstallaComandoComune(MENU_STAMPE_PERSONALIZZATE, [] { OpenStampePersForm(); });
    // These two fill the globals that the register window tests in its constructor; set later,
    // they would not bring the export into a window already open.
    GetPathCarnelisHook = [] { return GetPathCarnelis(); };
    EsportaFileInCarnelisHook = [](const QString& NomeFile) { return EsportaFileInCarnelis(NomeFile); };
    // The hook is looked up at each call, so a replacement is followed, and an empty hook gives an
    // empty path instead of throwing.
    InstallaGetPathCarnelis([] { return GetPathCarnelisHook ? GetPathCarnelisHook() : QString(); });
    FrameHooks().CheckAggiornamentoControlliTelematici = [] { CheckAggiornamentoControlliTelematici(); };
}
