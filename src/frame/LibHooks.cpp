/*
 * Holds the main window pointer and the single hook table, which is created on first use and
 * emptied by assignment.
 */
#include "frame/LibHooks.h"

TFinestraPrincipale::~TFinestraPrincipale() = default;

TFinestraPrincipale* FinestraPrincipale = nullptr;

TFrameHooks& FrameHooks()
{
    static TFrameHooks hooks;
    return hooks;
}

void ResetFrameHooks()
{
    FrameHooks() = TFrameHooks{};
}

QString MessaggioRintraccioNonDisponibile()
{
    return QStringLiteral("Il rintraccio immobili non è disponibile in questa versione del programma.");
}
