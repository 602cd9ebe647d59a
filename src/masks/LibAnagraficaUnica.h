#pragma once
// The single registry's two masks: the registry card (table ids 0 and 99, the same
// definition, archive and current declarant) and its "Altri dati" (ids 500 and 98).
// Their section handlers answer the mask events on the open mask through the mask
// API, addressing the fields by IdMask; the openers' settings; the copy of last
// year's "Altri dati".

#include "frame/LibHandleEvent.h"
#include "frame/LibInfoCodiceFiscale.h"

#include <QString>

inline constexpr int ID_RES_ANAGRAFICA_UNICA = 0;
inline constexpr int ID_RES_ANAGRAFICA_UNICA_SOGGETTO = 99;
inline constexpr int ID_RES_AU_ALTRI_DATI = 500;
inline constexpr int ID_RES_AU_ALTRI_DATI_SOGGETTO = 98;

int HandleEventAnagraficaUnica(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
int HandleEventAnagraficaAltriDati(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);

// True when tbgen_cfdati15 marks the municipality as having several postcodes
// ("zonepostal" = "X"); false for an empty code and when the table has no such column.
bool Get_Zona_Postale(const QString& CodiceComune);

// Last year's "Altri dati" ("au_2024_altro") copied into the table just created for
// ids 98 and 500 (only into an empty table), under the shared wait window.
void TrascoAnagraficaAltriDati(int IdRes);

// How each opener calls CreateMaskForm: no element list, no dependants, instruction
// and model index 0, element compaction on, no recalculation, not read-only.
struct TAperturaAnagrafica {
    int IdRes = 0;
    QString VersioneQuadro;
    THandleEventCallBack HandleEvent;
    QString ValoreSelezione;
};
enum class TApriAnagrafica {
    ApriAnagraficaUnica,                 // 0, archive
    ApriAnagraficaUnicaSoggetto,         // 99, the current declarant
    ApriModificaAnagraficaUnica,         // 0 on PrgConf.Temp.CFModificaAU
    ApriAnagraficaUnicaAltriDatiSoggetto, // 98
    ApriAnagraficaUnicaAltriDati         // 500
};
TAperturaAnagrafica AperturaAnagrafica(TApriAnagrafica quale);

// The openers: modal, each answers CreateMaskForm's result.
bool ApriAnagraficaUnica();
bool ApriAnagraficaUnicaSoggetto();
bool ApriModificaAnagraficaUnica();
bool ApriAnagraficaUnicaAltriDatiSoggetto();
bool ApriAnagraficaUnicaAltriDati();

// The handlers' state (labels of the open mask); tests and the closing of a mask.
void ResetAnagraficaUnica();

// Names and birth data the next registry card opened for a new subject with this code
// starts from (what "Crea codice fiscale" was given); used once.
void ProponiDatiAnagrafica(const TInfoCodiceFiscale& Info);
