#pragma once
// What a mask field does for the operator beyond holding its value: the code tables
// of the coded input types (the list F8 opens, the description beside the code,
// completion while typing), the pop-up value lists and calendars, the control table
// and the field's dynamic hint.

#include "database/engine/LibDB.h"

#include <QString>
#include <functional>

class TMaskObj;

// The list and description sources of a coded input type (100-122).
struct TTabellaCodici {
    TIstruzioneSQL Elenco;    // the list F8 opens
    QString ColonnaChiave;    // the column whose value is written back
    QString ColonneDescrizione; // "cogn_rag_s, nome"
    QString Tabella;          // table of the description
    QString ColonnaCodice;    // key column of the description
    bool Anagrafica = false;  // the list opens in its registry mode
};
// False for types outside 100-122, or when the registry table is not known.
bool GetTabellaCodici(int TipoInput, TTabellaCodici& Tabella);

// The description query of a code: "select <columns> from <table> where <key> = ?".
TIstruzioneSQL SQLDescrizioneCodice(const TTabellaCodici& Tabella, const QString& Codice);

// The description of a code: its row's columns, each lower case with a capital first
// letter, joined by " - "; Default for an empty code, a type outside 100-122 or a code
// not found. Query errors are logged.
QString GetDescrInput(int TipoInput, const QString& Code, const QString& Default);
// "ROSSI" -> "Rossi", "DE LUCA" -> "De luca".
QString CapitalizzaDescrizione(const QString& testo);

// After a write of a coded field: the description label shows the code's description
// ("???" when not found; empty for 107), with the warning "Valore non presente in
// tabella" when the field is being left.
void AggiornaDescrizioneCampo(TMaskObj* Campo);

// Completion while typing in a field with an open lookup.
void LookupKeyPress(TMaskObj* Campo, QChar Key);

// The pop-up of a list or date field (F8 or its button).
void ApriPopupCampo(TMaskObj* Campo);

// The list of a coded field's table (its first edit button); the chosen code becomes
// the value.
void ApriElencoCodici(TMaskObj* Campo);

// The grid the code lists are chosen from: the select, the key column, the value to
// preselect and the registry mode; true with the chosen key when the operator
// confirms. The grid dialogs install it; without it the lists do not open.
using TViewElencoCodici = std::function<bool(const TIstruzioneSQL& SQL, const QString& ColonnaChiave,
                                             const QString& Preselezione, bool Anagrafica, QString& Scelto)>;
TViewElencoCodici SetViewElencoCodici(TViewElencoCodici f);
// The same grid on a data set (the control table).
using TViewTabellaDataSet = std::function<bool(TDataSet* DataSet, const QString& ColonnaChiave,
                                               const QString& Preselezione, QString& Scelto)>;
TViewTabellaDataSet SetViewTabellaDataSet(TViewTabellaDataSet f);

// False when the field has a control table holding its column and the non-empty value
// is not in that column (case ignored).
bool ControllaTabellaDiControllo(const TMaskObj* Campo, const QString& Valore);

// Fills UserHint (frame/LibGlobals.h) for the field; the controller copied its own
// caption and hint there first.
void MostraHintCampo(TMaskObj* Campo);
