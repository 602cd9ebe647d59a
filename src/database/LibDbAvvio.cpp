/*
 * Hands the table-building functions of the database layer to the frame through its hooks, so the
 * frame can call them without including their headers; a hook has its function only after this has
 * run.
 */
#include "database/LibDbAvvio.h"

#include "database/LibDbSchema.h"
#include "database/LibDescrizioni.h"
#include "database/LibFileTabelle.h"
#include "database/LibResUtils.h"
#include "frame/LibHooks.h"
#include "frame/LibIniUtils.h"

void InstallaServiziDefinizioni()
{
    TFrameHooks& h = FrameHooks();
    h.CreaTabellaImpostazioni = CreaTabellaImpostazioni;
    h.CreaTabellaVersioneApplicazione = CreaTabellaVersioneApplicazione;
    h.AggiornaTabelleDiSistema = AggiornaTabelleDiSistema;
    h.CreaResInfoList = CreaResInfoList;
    h.CreaTabelleDiServizio = CreaTabelleDiServizio;
    h.CreaTabellaInfoPC = CreaTabellaInfoPC;
    // The wrapper fixes the argument to true, as the hook is called without any.
    h.CreaTabelleDiPartenza = [] { return CreaTabelleDiPartenza(true); };
    h.AggiornaTabellaLookupAnagraficaUnica = AggiornaTabellaLookupAnagraficaUnica;
    h.FreeResInfoList = FreeResInfoList;
    NomeTabellaPerInfoApplicazioni = [](int idRes) { return GetNomeTabella(idRes, meNessuno); };
}
