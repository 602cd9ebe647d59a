#include "frame/LibApplication.h"

#include "frame/LibGlobals.h"
#include "platform/EventGuard.h"

int RunFramework(THandleEventCallBack handler, int argc, char** argv)
{
    if (!handler)
        return 0;
    GuardedApplication app(argc, argv);
    HandleEventApplicazione = handler;
    SendHandleEventApplicazione(MSG_INIT_APP);
    return 0;
}
