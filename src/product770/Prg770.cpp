#include "product770/Prg770.h"

#include "database/LibDbAvvio.h"
#include "database/LibImpostazioniDB.h"
#include "database/LibLockUtils.h"
#include "database/LibLoginSqlForm.h"
#include "frame/LibComandiFrame.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibServiziFrame.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibInfoSocieta.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibServiziMaschere.h"
#include "telematic/LibPdf.h"
#include "telematic/LibServiziTelematici.h"

void InstallaServiziPrg()
{
    InstallaServiziFrame();
    InstallaMainForm();
    InstallaImpostazioni();
    InstallaLocks();
    InstallaServiziDefinizioni();
    InstallaConnessioneDatabase();
    InstallaServiziMaschere();
    InstallaLoginSQLServer();
    InstallaServiziTelematici();
    InstallaComandoComune(MENU_MANUTENZIONE_TABELLE, [] { ViewModificaTabelle(); });
    InstallaComandoComune(MENU_INFO_SOCIETA, [] { OpenFormInfoSocieta(); });
    SetImmagineInPdf(ZEVOImageToPDF);
}

void ImpostaIdentitaPrg()
{
    PrgConf.SelDich.FiltroCF = tlAll;
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
    PrgConf.NomeFileSQ = QStringLiteral("QRT-2025-SQ.MSK");
    PrgConf.NomeFileRes = QStringLiteral("qrt-2025.INF");
    PrgConf.AppInfo.ResRicevute = 202;
    PrgConf.GestioneVerificata = true;
}

void ImpostaSelezioneDichiarantePrg()
{
    PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
    PrgConf.SelDich.View.Filtro = (1u << fvStatoSQ) | (1u << fvRelazSQ) | (1u << fvKey20) | (1u << fvKey98)
                                  | (1u << fvKey97) | (1u << fvKey99);
    PrgConf.SelDich.IdRes = 3;
    PrgConf.SelDich.View.ListaNomeCampi = QStringLiteral("cognome,nome,key1");
    PrgConf.SelDich.View.NomeCampoIndice = QStringLiteral("key1");
    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
    PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
}

void CreaMenuPrg()
{
    if (!FrameHooks().AggiungiSchedaRibbon)
        return;
    TVoceRibbon novita;
    novita.caption = QStringLiteral("Novità");
    novita.id = MENU_PRG_NOVITA;
    TVoceRibbon istruzioni;
    istruzioni.caption = QStringLiteral("Istruzioni ministeriali");
    istruzioni.id = MENU_PRG_ISTRUZIONI;
    TVoceRibbon modelli;
    modelli.caption = QStringLiteral("Modelli ministeriali");
    modelli.id = MENU_PRG_MODELLI_MINISTERIALI;
    TSchedaRibbon home;
    home.caption = QStringLiteral("Home");
    home.gruppi << TGruppoRibbon{QStringLiteral("Documentazione"), {novita}}
                << TGruppoRibbon{QStringLiteral("Istruzioni Modelli"), {istruzioni, modelli}};
    FrameHooks().AggiungiSchedaRibbon(home);
}

int PrgHandleEvent(unsigned Msg, int wParam, int, THandleEventParams&)
{
    switch (Msg) {
    case MSG_INIT_APP:
        InstallaServiziPrg();
        ImpostaIdentitaPrg();
        break;
    case MSG_INIT_PRG:
        ImpostaSelezioneDichiarantePrg();
        CreaMenuPrg();
        // the tabs every program of the suite shares, after the product's own
        CreaMenuStampe();
        CreaMenuTelematico();
        CreaMenuArchivi();
        break;
    case MSG_ON_MENU:
        // the ministerial documents are not shipped: ApriDocumento says where they go
        if (wParam == MENU_PRG_ISTRUZIONI)
            ApriDocumento(PrgConf.Dirs.PdfManuali, QStringLiteral("qrt-2025-istr.pdf"));
        else if (wParam == MENU_PRG_NOVITA)
            ApriDocumento(PrgConf.Dirs.PdfManuali, QStringLiteral("qv-qrt-2025.pdf"));
        else if (wParam == MENU_PRG_MODELLI_MINISTERIALI)
            ApriDocumento(PrgConf.Dirs.PdfManuali, QStringLiteral("qrt-2025-mod.pdf"));
        else
            EseguiMenuComune(wParam);
        break;
    default:
        break;
    }
    return 0;
}
