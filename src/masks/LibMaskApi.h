#pragma once
// The routines through which the section handlers work on the fields of the open
// mask form (CurrMaskForm), addressing each field by its IdMask. With no form open
// every routine does nothing and answers its neutral value. IdMask 15 is the form's
// selection box (element number or key) where a routine says so.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class TMaskForm;
class TMaskObj;

inline constexpr int ID_MASK_SELEZIONE = 15;

// The field with the IdMask: the focused field when it has it, else the first in the
// form's list. ShowError reports an unknown IdMask ("Errore interno").
TMaskObj* GetMaskObj(int IdMask, bool ShowError);
// Position of the first field with the IdMask in the form's list; -1 when none.
int IndexOfIdMask(int IdMask);
// IdMask of the first field whose column is NomeCampo (case ignored); -1 when none.
int GetIdMaskByNomeCampo(const QString& NomeCampo);

int GetAsIntegerByIdMask(int IdMask, bool ShowError);
double GetAsFloatByIdMask(int IdMask, bool ShowError);
QString GetAsStringByIdMask(int IdMask, bool ShowError);
void SetAsIntegerByIdMask(int IdMask, int Value, bool ShowError);
void SetAsFloatByIdMask(int IdMask, double Value, bool ShowError);
void SetAsStringByIdMask(int IdMask, const QString& Value, bool ShowError);

void SetIntRangeByIdMask(int IdMask, int Min, int Max, bool ShowError);
void SetFloatRangeByIdMask(int IdMask, double Min, double Max, bool ShowError);
void SetStringRangeByIdMask(int IdMask, const QString& Min, const QString& Max, bool ShowError);
void AddItemComboBoxByIdMask(int IdMask, const QString& Valore, const QString& Descrizione, bool ShowError);
void ClearItemsComboBoxByIdMask(int IdMask, bool ShowError);
QPushButton* AddEditButtonByIdMask(int IdMask, int Key, int ImageIndex, const QString& Hint, bool ShowError,
                                   const QString& UID = QString(), const QString& Caption = QString(),
                                   bool Transparent = false);

// ---- focus, visibility and pages
bool CanFocusByIdMask(int IdMask, bool ShowError);
void SetFocusByIdMask(int IdMask, bool ShowError);
void SetVisibleByIdMask(const QList<int>& IdMasks, bool Visible, bool ShowError);
void SetVisibleRangeByIdMask(int First, int Last, bool Visible, bool ShowError);
bool SezioniVisibili(const QList<int>& Pagine);
bool SezioniChiuse(const QList<int>& Pagine);
void SetStatoSezioni(const QList<int>& Pagine, bool Collapsed, bool Visible, bool CaptionVisible);
bool IsEditModeInserimento();

// ---- information list, labels and command buttons
void DisplayInfoMask(bool Clear, const QString& Text);
void FocusDisplayInfoMask(const QString& Text);
QLabel* CreaLabelInSezione(int Pagina, int Left, int Top, const QString& Caption, int FontSize,
                           Qt::Alignment Alignment, int Width, const QColor& FontColor);
// Row 1 stands where the builder's first row stands (6 pixels down), 18 pixels a row.
QLabel* CreaLabelInSezioneRiga(int Pagina, int Left, int Riga, const QString& Caption, int FontSize,
                               Qt::Alignment Alignment, int Width, const QColor& FontColor);
void SetEnabledBottoniMenu(const QList<int>& Bottoni, bool Enabled);
void SetVisibleBottoniMenu(const QList<int>& Bottoni, bool Visible);
bool IsEnabledBottoneMenu(int Kind);
bool IsVisibleBottoneMenu(int Kind);
void AggiornaBarreMaskForm();

// ---- registry link
void AssignIdMaskToAnagrUnica(int IdMask, const QStringList& NomeCampiAU, const QList<int>& IdMaskDest);
void AssignIdMaskExtToAnagrUnica(const QStringList& NomeCampiAU, const QList<int>& IdMaskDest);

// Frees a form held in a variable when it still exists; the variable becomes null.
void LiberaFormSeEsiste(TMaskForm*& form);
