/*
 * Opens the masks of the 770 sections and routes their events, both driven by one register. A mask
 * code or a section opener leads to the register row, whose version, flag and handler go to
 * CreateMaskForm; the events then come back to that handler. Most handlers only add their table id
 * and rule function and pass on to gestioneQuadro, which does the shared work on the extinct
 * subject's field, asks the section's rules and refreshes the frontispiece boxes after a save or
 * delete. The frontispiece and the extinct subjects' mask have handlers of their own outside that
 * path.
 */
#include "product770/sections/Quadri770.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/sections/Regole770SF.h"
#include "product770/sections/Regole770SG.h"
#include "product770/sections/Regole770SH.h"
#include "product770/sections/Regole770SI.h"
#include "product770/sections/Regole770SK.h"
#include "product770/sections/Regole770SL.h"
#include "product770/sections/Regole770SM.h"
#include "product770/sections/Regole770SO.h"
#include "product770/sections/Regole770SP.h"
#include "product770/sections/Regole770SQ.h"
#include "product770/sections/Regole770SS.h"
#include "product770/sections/Regole770ST.h"
#include "product770/sections/Regole770SV.h"
#include "product770/sections/Regole770SX.h"
#include "product770/sections/Regole770SY.h"

namespace {

// The two titles are all the operator sees of the difference between the lookups: both run
// scegliEstinto with the same query.
const QString TITOLO_SOGGETTI_ESTINTI = QStringLiteral("Soggetti estinti");
const QString TITOLO_TABELLA_ESTINTI = QStringLiteral("Tabella soggetti estinti");

// The current declaration's extinct subjects into the field, picked in the grid.
void scegliEstinto(int IdMask, const QString& Titolo, const QString& Routine)
{
    TUniQuery* q = nullptr;
    try {
        const QString tabella = GetNomeTabella(ID_RES_SOGGETTI_ESTINTI, meMessaggio);
        if (!tabella.isEmpty()) {
            // Filters by the declarant code held in CurrDich, so subjects entered under another
            // declaration stay out of the grid.
            q = EseguiQuery(SQLSelect({QStringLiteral("cfestinto")}) + SQLFrom(tabella)
                                + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                              PrgConf.CurrDich.CodFiscEsteso)),
                            false, QString(), true);
            // The grid is the last condition, so it opens only on a query with rows. When it
            // answers false the field keeps what it had.
            if (q && !q->IsEmpty()
                && ViewDBGridForm(q, QStringList(), QString(), QString(), false, QString(), QString(), -1, QString(),
                                  QString(), Titolo)) {
                // Reads the dataset's current row after the grid has closed, so it relies on the
                // grid leaving the cursor on the row picked. Column 0 is the only one selected.
                const TField& f = q->Fields(0);
                SetAsStringByIdMask(IdMask, f.IsNull() ? QString() : f.AsString(), true);
            }
        }
    } catch (...) {
        LogEccezioneParametri(Routine, {});
    }
    // Placed after the catch so that the dataset is closed on the normal path and after an
    // exception alike.
    ChiudiDataSet(q);
}

// What every section does with a field: the extinct subject's check and lookup.
int regoleComuniCampo(const TQuadro770& quadro, int IdMask, int Modo)
{
    // The test for 0 is needed on its own: an event that arrives with field 0 would otherwise
    // match a section that has no extinct subject's field.
    if (quadro.IdMaskEstinto == 0 || IdMask != quadro.IdMaskEstinto)
        return 0;
    // The check on leaving depends on the register's ControlloUscita: with it false, as for SY,
    // leaving the field does nothing here.
    if (Modo == mcUscita && quadro.ControlloUscita)
        ControllaCodiceFiscale(GetAsStringByIdMask(IdMask, false));
    else if (Modo == mcBottone) {
        // Both branches end in scegliEstinto and differ in the grid's title and the name written
        // to the log. With Nessuno the button does nothing.
        if (quadro.Lookup == TLookupEstinti::Dichiarante)
            VediTabellaSoggettiEstinti(IdMask);
        else if (quadro.Lookup == TLookupEstinti::TabellaSoggetti)
            // Every declarant's subjects would show other clients' data: the current
            // declaration's only, as the other sections list them.
            scegliEstinto(IdMask, TITOLO_TABELLA_ESTINTI, QStringLiteral("VediTabella"));
    }
    return 0;
}

// The pattern every section handler follows; the section's own rules (`TRegoleQuadro`)
// hear every event after the common handling, and their answer is the handler's.
int gestioneQuadro(int IdRes, unsigned Msg, int wParam, int lParam, TRegoleQuadro regole = nullptr)
{
    // Points into the register's static list, so it stays valid for the whole call. A table id
    // without a row gets answer 0, and its rules are not asked.
    const TQuadro770* quadro = nullptr;
    for (const TQuadro770& q : RegistroQuadri770())
        if (q.IdRes == IdRes)
            quadro = &q;
    if (!quadro)
        return 0;
    // Creation of the mask is no field event, so the two branches exclude each other: the F8
    // button is added once here, and its click comes back later as mcBottone.
    if (Msg == MSG_INIT_MASK_FORM) {
        if (quadro->IdMaskEstinto != 0)
            AddEditButtonByIdMask(quadro->IdMaskEstinto, VK_F8, 0, QStringLiteral("Tabella sostituti"), true,
                                  QString(), QString(), true);
    } else if (const int modo = ModoCampo(Msg); modo >= 0)
        regoleComuniCampo(*quadro, wParam, modo);
    // The rules must run before the boxes are refreshed, because their answer decides: 2 at
    // MSG_ON_AFTER_SAVE_DB skips the refresh. After a delete the refresh happens whatever they
    // answer.
    const int risposta = regole ? regole(Msg, wParam, lParam) : 0;
    // the frontispiece's section boxes follow every save and delete of a section's rows
    if ((Msg == MSG_ON_AFTER_SAVE_DB && risposta != 2) || Msg == MSG_ON_AFTER_DELETE_DB)
        AggiornaQuadriCompilati770(PrgConf.CurrDich.CodFiscEsteso);
    return risposta;
}

// Searches by table id, not by mask code, so that the tree and the section openers share one path
// and get the same version, handler and flag. Answers false for an id that is not in the register.
bool apri(int IdRes)
{
    for (const TQuadro770& q : RegistroQuadri770())
        if (q.IdRes == IdRes)
            return CreateMaskForm(q.IdRes, {}, q.Versione, q.Gestore, {}, INDICE_ISTRUZIONI_770, q.Flag, true,
                                  false, QString(), false, 0);
    return false;
}

} // namespace

// The modes start at 0 (mcEntrata), so a caller must test the result with >= 0; used as a plain
// truth value it would lose the enter event and take -1 for a field event.
int ModoCampo(unsigned Msg)
{
    switch (Msg) {
    case MSG_ON_ENTER:
        return mcEntrata;
    case MSG_ON_EXIT:
        return mcUscita;
    case MSG_ON_KEY_DOWN:
        return mcTasto;
    case MSG_ON_CLICK_EDIT_BUTTON:
        return mcBottone;
    case MSG_ON_CLICK:
        return mcClick;
    default:
        return -1;
    }
}

// Built at the first call and kept until the program ends, so the references and pointers handed
// out stay valid. Opening and event handling both read it: a section missing here can neither be
// opened through apri nor get an answer from its rules.
const QList<TQuadro770>& RegistroQuadri770()
{
    using L = TLookupEstinti;
    // The values follow the order of TQuadro770's fields, so a field added in the middle of the
    // struct shifts each row. In the ST row, 611 is the mask code, 104 the extinct subject's
    // field, TabellaSoggetti its lookup and the last true the check on leaving. Sections without
    // such a field carry 0, Nessuno and false.
    static const QList<TQuadro770> registro = {
        {100, QStringLiteral("Frontespizio"), ID_RES_FRONTESPIZIO_770, QStringLiteral("25.2.3"), false,
         GestioneFrontespizio, 0, L::Nessuno, false},
        {600, QStringLiteral("SF"), ID_RES_SF, QStringLiteral("24.2.26"), true, GestioneQuadroSF, 103, L::Dichiarante, true},
        {601, QStringLiteral("SG"), ID_RES_SG, QStringLiteral("24.2.26"), true, GestioneQuadroSG, 103, L::Dichiarante, true},
        {602, QStringLiteral("SH"), ID_RES_SH, QStringLiteral("19.1.22"), true, GestioneQuadroSH, 103, L::Dichiarante, true},
        {603, QStringLiteral("SI"), ID_RES_SI, QStringLiteral("23.2.3"), true, GestioneQuadroSI, 103, L::Dichiarante, true},
        {604, QStringLiteral("SK"), ID_RES_SK, QStringLiteral("24.2.26"), true, GestioneQuadroSK, 103, L::Dichiarante, true},
        {605, QStringLiteral("SL"), ID_RES_SL, QStringLiteral("24.2.26"), true, GestioneQuadroSL, 103, L::Dichiarante, true},
        {606, QStringLiteral("SM"), ID_RES_SM, QStringLiteral("24.2.26"), true, GestioneQuadroSM, 103, L::Dichiarante, true},
        {607, QStringLiteral("SO"), ID_RES_SO, QStringLiteral("24.2.26"), true, GestioneQuadroSO, 103, L::Dichiarante, true},
        {608, QStringLiteral("SP"), ID_RES_SP, QStringLiteral("16.1.27"), true, GestioneQuadroSP, 103, L::Dichiarante, true},
        {609, QStringLiteral("SQ"), ID_RES_SQ, QStringLiteral("24.2.26"), true, GestioneQuadroSQ, 103, L::Dichiarante, true},
        {611, QStringLiteral("ST"), ID_RES_ST, QStringLiteral("25.2.27"), false, GestioneQuadroST, 104,
         L::TabellaSoggetti, true},
        {6111, QStringLiteral("ST2"), ID_RES_ST2, QStringLiteral("25.2.27"), true, GestioneQuadroST2, 103,
         L::Dichiarante, true},
        {6110, QStringLiteral("ST3"), ID_RES_ST3, QStringLiteral("25.2.27"), true, GestioneQuadroST3, 103,
         L::Dichiarante, true},
        {612, QStringLiteral("SX"), ID_RES_SX, QStringLiteral("24.2.27"), false, GestioneQuadroSX, 0, L::Nessuno, false},
        {613, QStringLiteral("Soggetti estinti"), ID_RES_SOGGETTI_ESTINTI, QStringLiteral("7.5.31"), true,
         GestioneSoggettiEstinti, 0, L::Nessuno, false},
        {615, QStringLiteral("SS"), ID_RES_SS, QStringLiteral("24.2.26"), true, GestioneQuadroSS, 103, L::Dichiarante, true},
        // SY's handler hears no leave event
        {616, QStringLiteral("SY"), ID_RES_SY, QStringLiteral("24.2.27"), false, GestioneQuadroSY, 103,
         L::TabellaSoggetti, false},
        {6113, QStringLiteral("SV"), ID_RES_SV, QStringLiteral("24.2.27"), false, GestioneQuadroSV, 103,
         L::TabellaSoggetti, true},
        {6151, QStringLiteral("DI"), ID_RES_DI, QStringLiteral("25.2.27"), true, GestioneQuadroDI, 0, L::Nessuno, false},
    };
    return registro;
}

// Codes are not consecutive: 611 finds ST, while 610 has no row and gives null. The pointer refers
// to the static register and must not be deleted.
const TQuadro770* QuadroDaCodice(int CodiceMaschera)
{
    for (const TQuadro770& q : RegistroQuadri770())
        if (q.CodiceMaschera == CodiceMaschera)
            return &q;
    return nullptr;
}

bool ApriMaskFormPrg(int CodiceMaschera)
{
    // 999 has no row in the register, so it must be caught before the lookup, which would answer
    // null and open nothing.
    if (CodiceMaschera == 999)
        return ApriAnagraficaUnicaSoggetto();
    const TQuadro770* q = QuadroDaCodice(CodiceMaschera);
    return q ? apri(q->IdRes) : false;
}

// These openers go by table id for callers that have no mask code at hand. Everything else about
// the mask comes from its register row, so a new layout version is changed there alone.
bool ApriQuadroSF() { return apri(ID_RES_SF); }
bool ApriQuadroSG() { return apri(ID_RES_SG); }
bool ApriQuadroSH() { return apri(ID_RES_SH); }
bool ApriQuadroSI() { return apri(ID_RES_SI); }
bool ApriQuadroSK() { return apri(ID_RES_SK); }
bool ApriQuadroSL() { return apri(ID_RES_SL); }
bool ApriQuadroSM() { return apri(ID_RES_SM); }
bool ApriQuadroSO() { return apri(ID_RES_SO); }
bool ApriQuadroSP() { return apri(ID_RES_SP); }
bool ApriQuadroSQ() { return apri(ID_RES_SQ); }
bool ApriQuadroST() { return apri(ID_RES_ST); }
bool ApriQuadroST2() { return apri(ID_RES_ST2); }
bool ApriQuadroST3() { return apri(ID_RES_ST3); }
bool ApriQuadroSX() { return apri(ID_RES_SX); }
bool ApriQuadroSS() { return apri(ID_RES_SS); }
bool ApriQuadroSY() { return apri(ID_RES_SY); }
bool ApriQuadroSV() { return apri(ID_RES_SV); }
bool ApriQuadroDI() { return apri(ID_RES_DI); }
bool ApriSoggettiEstinti() { return apri(ID_RES_SOGGETTI_ESTINTI); }

// A handler is not told which section an event belongs to, so each section needs its own function
// to supply the table id and the rules. The two must belong together: the id selects the register
// row and with it the extinct subject's field. The event parameters are not passed on, so the
// rules hear only Msg, wParam and lParam.
int GestioneQuadroSF(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SF, Msg, wParam, lParam, RegoleQuadroSF);
}
int GestioneQuadroSG(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SG, Msg, wParam, lParam, RegoleQuadroSG);
}
int GestioneQuadroSH(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SH, Msg, wParam, lParam, RegoleQuadroSH);
}
int GestioneQuadroSI(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SI, Msg, wParam, lParam, RegoleQuadroSI);
}
int GestioneQuadroSK(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SK, Msg, wParam, lParam, RegoleQuadroSK);
}
int GestioneQuadroSL(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SL, Msg, wParam, lParam, RegoleQuadroSL);
}
int GestioneQuadroSM(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SM, Msg, wParam, lParam, RegoleQuadroSM);
}
int GestioneQuadroSO(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SO, Msg, wParam, lParam, RegoleQuadroSO);
}
int GestioneQuadroSP(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SP, Msg, wParam, lParam, RegoleQuadroSP);
}
int GestioneQuadroSQ(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SQ, Msg, wParam, lParam, RegoleQuadroSQ);
}
// ST, ST2 and ST3 are separate rows with their own tables and rules; the extinct subject's field
// is 104 in ST and 103 in the other two.
int GestioneQuadroST(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_ST, Msg, wParam, lParam, RegoleQuadroST);
}
int GestioneQuadroST2(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_ST2, Msg, wParam, lParam, RegoleQuadroST2);
}
int GestioneQuadroST3(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_ST3, Msg, wParam, lParam, RegoleQuadroST3);
}
int GestioneQuadroSX(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SX, Msg, wParam, lParam, RegoleQuadroSX);
}
int GestioneQuadroSS(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SS, Msg, wParam, lParam, RegoleQuadroSS);
}
int GestioneQuadroSY(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SY, Msg, wParam, lParam, RegoleQuadroSY);
}
int GestioneQuadroSV(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_SV, Msg, wParam, lParam, RegoleQuadroSV);
}
// DI's row has no extinct subject's field, as with SX, so the shared part adds no button and no
// check; its rules and the refresh of the boxes still apply.
int GestioneQuadroDI(unsigned Msg, int wParam, int lParam, THandleEventParams&)
{
    return gestioneQuadro(ID_RES_DI, Msg, wParam, lParam, RegoleQuadroDI);
}

// ---------------------------------------------------------------- extinct subjects

void VediTabellaSoggettiEstinti(int IdMask)
{
    scegliEstinto(IdMask, TITOLO_SOGGETTI_ESTINTI, QStringLiteral("VediTabellaSoggettiEstinti"));
}

// Bypasses gestioneQuadro: the field is tied to the subject archive when the mask is created and
// checked when the operator leaves it. The answer is 0 for every event, so this handler makes no
// field read-only.
int GestioneSoggettiEstinti(unsigned Msg, int wParam, int, THandleEventParams&)
{
    constexpr int ID_MASK_CF_ESTINTO = 101;
    if (Msg == MSG_INIT_MASK_FORM)
        AssignIdMaskToAnagrUnica(ID_MASK_CF_ESTINTO, {}, {});
    else if (Msg == MSG_ON_EXIT && wParam == ID_MASK_CF_ESTINTO)
        ControllaCodiceFiscale(GetAsStringByIdMask(ID_MASK_CF_ESTINTO, false));
    return 0;
}
