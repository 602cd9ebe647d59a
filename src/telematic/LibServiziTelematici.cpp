#include "telematic/LibServiziTelematici.h"

#include "mainwindow/LibMenuComune.h"
#include "telematic/LibFileTelematicoForm.h"
#include "telematic/LibRegTelForm.h"

void InstallaServiziTelematici()
{
    InstallaComandoComune(MENU_REGISTRO_TELEMATICO, [] { RegistroTelematico(); });
    InstallaComandoComune(MENU_VISUALIZZATORE_TELEMATICO, [] { OpenDisplayTelematicoForm(); });
    InstallaComandoComune(MENU_STAMPA_FILE_TELEMATICO, [] { StampaFileTelematico(); });
    InstallaComandoComune(MENU_UNIONE_TELEMATICI, [] { UnisciFilesTelematici(); });
    InstallaGetPathCarnelis([] { return GetPathCarnelisHook ? GetPathCarnelisHook() : QString(); });
}
