#pragma once
// The mask builder: lays a mask form out from its section's table definition (".res")
// and mask text (".msk"): pages, rows of labels, the field objects and their controls
// in place, and the fields' help (".hfc").

#include "masks/LibMaskLayout.h"

#include <QString>

class QWidget;
class TGroupSezione;
class TMaskForm;

// Builds the form for the table id. Errors (page without "###", unknown "#" section,
// duplicate IdMask, unknown input type, unknown table id) pass to the caller after the
// clean-up. Nothing for a null form.
void BuildMaskForm(TMaskForm* form, int IdRes);

// The panel and the group of a page (1-based); null when absent.
QWidget* GetPanelSezione(TMaskForm* form, int pagina);
TGroupSezione* GetGroupSezione(TMaskForm* form, int pagina);

// Loads a mask text with the mask parser; errors are logged.
void SetMaskMemIniFile(TMaskMemIni& ini, const QString& testo);

// Reads the fields' help from the stored help file; skipped in a recalculation and
// when the file is not stored.
void AssegnaHelpCampi(TMaskForm* form, const QString& NomeFileHelp);

// Layout constants of the builder.
inline constexpr int TOP_PRIMA_RIGA = 6;
inline constexpr int MARGINE_SINISTRO = 3;
inline constexpr int SPAZIO_RIGHE = 10;
inline constexpr int ALTEZZA_SEPARATORE = 13;
inline constexpr int MARGINE_DESTRO = 8;
inline constexpr int IMMAGINE_ISTRUZIONI_MODELLO = 217;
