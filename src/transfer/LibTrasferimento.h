#pragma once
// What the transfer tools offer the lower parts of the program through the frame's hooks
// (FrameHooks(): ApriFormAscii, ApriTrascoForm, TrascoFiles, Trascofileaggiungendouncampo,
// RipresaDaAscii, RipresaDaAsciiPerAU, ImportazioneDaTelematico, and the property lookup's
// commands: AggiornaElencoImmobili, MostraElencoImmobili, AggiornaElementoDaImmobili,
// AggiungiElementiDaImmobili, ElencoContinuazioniImmobili).

void InstallaServiziTrasferimento();
