#pragma once
// The frame's own services behind the hooks its spine calls: the ribbon tabs
// described as data, and the skins. The product installs them at start-up.

#include "frame/LibHooks.h"

void InstallaServiziFrame();

// Builds a tab described as data with the ribbon helpers (the main window's ribbon).
void AggiungiSchedaRibbon(const TSchedaRibbon& Scheda);
