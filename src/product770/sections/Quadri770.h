#pragma once
// The sections of the 770 return: the register that maps each mask code of the section
// tree to its table, layout version and handler; the entries that open the masks; the
// section handlers with what every section shares (the extinct subject's field and its
// lookups); the mask of the extinct subjects.

#include "frame/LibHandleEvent.h"
#include "product770/Tabelle770.h"

#include <QList>
#include <QString>

// The instructions document of every section ("qrt-2025-istr.pdf").
inline constexpr int INDICE_ISTRUZIONI_770 = 7;

// How the extinct subject's button looks the subjects up.
enum class TLookupEstinti {
    Nessuno,
    // VediTabellaSoggettiEstinti: "Soggetti estinti"
    Dichiarante,
    // "Tabella soggetti estinti"; the current declaration's subjects as well
    TabellaSoggetti,
};

// One row of the register.
struct TQuadro770 {
    int CodiceMaschera;
    QString Sigla;
    int IdRes;
    QString Versione;
    bool Flag;
    THandleEventCallBack Gestore;
    // The extinct subject's field (0: none) and its lookup.
    int IdMaskEstinto;
    TLookupEstinti Lookup;
    // Whether leaving the extinct subject's field checks it.
    bool ControlloUscita;
};

// Every section opened from the tree, in the register's order (frontispiece first).
const QList<TQuadro770>& RegistroQuadri770();
// The row of a mask code; null when the code opens nothing.
const TQuadro770* QuadroDaCodice(int CodiceMaschera);

// Opens the section of the mask code for the current declarant; an unknown code opens
// nothing (false).
bool ApriMaskFormPrg(int CodiceMaschera);

// ---- entries: each opens its mask and answers CreateMaskForm's result
bool ApriQuadroSF();
bool ApriQuadroSG();
bool ApriQuadroSH();
bool ApriQuadroSI();
bool ApriQuadroSK();
bool ApriQuadroSL();
bool ApriQuadroSM();
bool ApriQuadroSO();
bool ApriQuadroSP();
bool ApriQuadroSQ();
bool ApriQuadroST();
bool ApriQuadroST2();
bool ApriQuadroST3();
bool ApriQuadroSX();
bool ApriQuadroSS();
bool ApriQuadroSY();
bool ApriQuadroSV();
bool ApriQuadroDI();
bool ApriSoggettiEstinti();

// ---- handlers of the mask events
int GestioneQuadroSF(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSG(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSH(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSI(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSK(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSL(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSM(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSO(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSP(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSQ(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroST(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroST2(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroST3(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSX(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSS(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSY(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroSV(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneQuadroDI(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int GestioneSoggettiEstinti(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);

// ---- the field rules' routing
// A section's own rules: every mask event of the section (Msg, IdMask or 0, button index or
// key), after what all sections share; the answer is the handler's (1 at MSG_ON_ENTER makes
// the field read-only; MSG_ON_SAVE_DB is answered 0 so saving goes on).
using TRegoleQuadro = int (*)(unsigned Msg, int wParam, int lParam);
// The mode of a field event as the section rules receive it.
enum TModoCampo : int { mcEntrata = 0, mcUscita = 1, mcTasto = 2, mcBottone = 3, mcClick = 4 };
// The mode of a mask event; -1 for an event that is no field event.
int ModoCampo(unsigned Msg);

// ---- the extinct subjects
// Lets the operator pick one of the current declarant's extinct subjects and writes its
// codice fiscale into the field; nothing is shown when the declarant has none.
void VediTabellaSoggettiEstinti(int IdMask);
