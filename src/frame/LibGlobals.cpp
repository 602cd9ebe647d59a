/*
 * Defines the process-wide configuration record, the run flags and the hint record. ClearPrgConf
 * blanks only the configuration record, while ResetFrameGlobals builds on it and then calls the
 * reset functions of the other frame units.
 */
#include "frame/LibGlobals.h"

#include "frame/LibApplication.h"
#include "frame/LibComandiFrame.h"
#include "frame/LibConfig.h"
#include "frame/LibContenitore.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "frame/LibInternet.h"
#include "frame/LibIstanza.h"

TPrgConf PrgConf;
bool InterfacciaAttiva = false;
bool ChiusuraInCorso = false;
bool ApplicazioneTerminata = false;
bool CicloPrincipaleInCorso = false;
TUserHint UserHint;

void ClearPrgConf()
{
    PrgConf = TPrgConf{};
    // Cleared means every number 0, as the record is zeroed at start-up.
    PrgConf.ElencoVariazioniImmobili = {0, 0};
    PrgConf.RintraccioImmobili = {0, 0};
    // Unlike the other numbers it stays -1, because 0 is a valid descriptor and would read as a
    // semaphore file being held.
    PrgConf.FileSemaforo.HandleFile = -1;
}

void ResetFrameGlobals()
{
    ClearPrgConf();
    ResetLimitiRete();
    InterfacciaAttiva = false;
    ChiusuraInCorso = false;
    ApplicazioneTerminata = false;
    UserHint = TUserHint();
    ResetHandleEvent();
    ResetFrameHooks();
    ResetComandiFrame();
    ResetPercorsiSistema();
    ResetApplicazione();
    RilasciaIstanza();
    FreeContenitore();
    FinestraPrincipale = nullptr;
}
