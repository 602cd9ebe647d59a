#include "product770/Prg770.h"

#include "frame/LibGlobals.h"

int PrgHandleEvent(unsigned Msg, int, int, THandleEventParams&)
{
    if (Msg == MSG_INIT_APP) {
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    }
    return 0;
}
