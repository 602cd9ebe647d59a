/*
 * Connects the frame's hooks to the transfer functions, so that code which knows only FrameHooks()
 * can start them. Each lambda captures nothing and forwards the arguments it gets when the hook is
 * called. Installing runs none of the functions, but it must come before the first use of these
 * hooks.
 */
#include "transfer/LibTrasferimento.h"

#include "frame/LibHooks.h"
#include "transfer/AdTrascoUtils.h"
#include "transfer/KRipresaAscii.h"
#include "transfer/KRipresaAsciiForm.h"
#include "transfer/immobili/LibDBGridVariazImmobiliForm.h"
#include "transfer/immobili/LibElencoImmobili.h"
#include "transfer/imports/LibImpDaTelematico.h"
#include "transfer/porting/LibTrascoForm.h"

void InstallaServiziTrasferimento()
{
    TFrameHooks& h = FrameHooks();
    h.ApriFormAscii = [] { ApriFormAscii(); };
    h.ApriTrascoForm = [] { TrascoForm(); };
    h.TrascoFiles = [](const QString& old, const QString& nuova, const QString& file, bool conStato, bool forza) {
        return TrascoFiles(old, nuova, file, conStato, forza);
    };
    h.Trascofileaggiungendouncampo = [](const QString& old, const QString& nuova) {
        return Trascofileaggiungendouncampo(old, nuova);
    };
    // Each call makes its own TRipresaAscii, which lasts until the call returns, so nothing held
    // in the object passes from one run to the next.
    h.RipresaDaAscii = [](const QString& file, int tipo) { return TRipresaAscii().RipresaDaAscii(file, tipo); };
    h.RipresaDaAsciiPerAU = [](const QString& file, int idRes) { return TRipresaAscii().RipresaDaAsciiPerAU(file, idRes); };
    h.ImportazioneDaTelematico = [](const QString& cartella) { return ImportazioneDaTelematico(cartella); };

    h.AggiornaElencoImmobili = [](const QString& cf) { return AggiornaElencoImmobili(cf); };
    h.MostraElencoImmobili = [](const QString& cf, bool terreni) {
        MostraElencoImmobili(cf, terreni ? teiTerreni : teiFabbricati);
    };
    // One hook serves both kinds: terreni true goes to the Terreni function, false to the
    // Fabbricati one, with the same arguments.
    h.AggiornaElementoDaImmobili = [](const QString& cf, int elemento, int idRes, bool terreni) {
        return terreni ? AggiornaTerrenoDaRintraccioImmobili(cf, elemento, idRes)
                       : AggiornaFabbricatoDaRintraccioImmobili(cf, elemento, idRes);
    };
    // aggiornato stays a reference all the way, so what the chosen function writes reaches the
    // caller of the hook.
    h.AggiungiElementiDaImmobili = [](const QString& cf, int elemento, int idRes, bool terreni, bool& aggiornato) {
        return terreni ? AggiungiTerreniDaElencoImmobili(cf, elemento, idRes, aggiornato)
                       : AggiungiFabbricatiDaElencoImmobili(cf, elemento, idRes, aggiornato);
    };
    h.ElencoContinuazioniImmobili = [](const QString& cf, const QString& id, const QString& tabella, int idRes,
                                       int& key2) { return OpenElencoVariazioniImmobiliForm(cf, id, tabella, idRes, key2); };
}
