/*
 * Turns tabs described as data into ribbon controls and fills the hook table with the frame's own
 * functions.
 */
#include "frame/LibServiziFrame.h"

#include "frame/LibResponsabilitaForm.h"
#include "frame/LibRibbon.h"
#include "frame/LibSkin.h"
#include "frame/LibUpgrade.h"
#include "frame/LibSuggForm.h"

namespace {

// Adds one entry under padre. A submenu becomes a drop-down and the function calls itself for its
// entries, so nesting may go to any depth.
void aggiungiVoce(const TBarRef& padre, const TVoceRibbon& voce, bool stessoGruppo)
{
    if (voce.tipo == TVoceRibbon::SottoMenu) {
        const TBarRef sub = AddBarSubItem(padre, voce.caption, voce.id, -1, true, stessoGruppo, voce.hint);
        // Only the first entry may start a new group; the later ones stay with it.
        bool primo = true;
        for (const TVoceRibbon& v : voce.voci) {
            aggiungiVoce(sub, v, !primo);
            primo = false;
        }
        return;
    }
    const TBarRef b =
        AddBarButton(padre, voce.caption, voce.id, -1, true, !voce.grande, stessoGruppo, glLeft, voce.hint);
    // The cast gives null for the invalid marker, so a button that was not added is skipped.
    if (auto* item = b.as<TBarItem>())
        item->setDescription(voce.descrizione);
}

} // namespace

void AggiungiSchedaRibbon(const TSchedaRibbon& Scheda)
{
    if (Scheda.soloSeEsiste && !GetRibbonTab(Scheda.caption))
        return;
    // An existing tab keeps its visibility; a new one is shown.
    TRibbonTab* esistente = GetRibbonTab(Scheda.caption);
    const TBarRef tab = AddRibbonTab(Scheda.caption, esistente ? esistente->isTabVisible() : true);
    for (const TGruppoRibbon& g : Scheda.gruppi) {
        const TBarRef bar = AddRibbonGroup(tab, g.caption, true);
        bool primo = true;
        for (const TVoceRibbon& v : g.voci) {
            aggiungiVoce(bar, v, !primo);
            primo = false;
        }
    }
}

void InstallaServiziFrame()
{
    TFrameHooks& h = FrameHooks();
    h.AggiungiSchedaRibbon = AggiungiSchedaRibbon;
    h.SetSkinGlb = SetSkinGlb;
    h.CheckSkinMenuItem = CheckSkinMenuItem;
    // The hook passes an argument that CheckUpgrade does not take; the lambda drops it.
    h.CheckUpgrade = [](bool) { CheckUpgrade(); };
    h.CreaResponsabilitaForm = [](int) { CreaResponsabilitaForm(false); };
    h.ApriSuggerimenti = OpenSuggForm;
}
