#pragma once
// The program's look: 26 skins chosen in the menu "Tema" (command 50301 + index),
// each a palette of Qt's Fusion style kept under the skin's name. The index is
// the user's setting "Skin"; the name follows it.

#include "frame/LibHandleEvent.h"
#include "platform/Ribbon.h"

#include <QList>
#include <QPalette>
#include <QString>

class QWidget;

// Image of the shared bar images that marks the current skin's menu item.
inline constexpr int IMMAGINE_SKIN_CORRENTE = 96;

struct TSkinInfo {
    int Indice;
    const char* Caption; // caption of the menu item
    const char* Nome;    // the skin's name
};

// The skins in index order (indexes 18 to 24 have none).
const QList<TSkinInfo>& ElencoSkin();
// Command ids of the menu "Tema" in menu order.
QList<int> ComandiMenuTema();
// The skin of an index; nullptr when the index has none.
const TSkinInfo* GetSkin(int Indice);

// The palette behind a skin name; the style's own palette for an empty or unknown name.
QPalette PaletteSkin(const QString& NomeSkin);

enum TTMSStyle {
    tsOffice2010Blue, tsOffice2010Black, tsOffice2010Silver, tsOffice2007Silver, tsOffice2013Gray,
    tsOffice2013LightGray, tsOffice2013White
};
TTMSStyle GetGlowButtonStyle(int Index);
TRibbonColorSchemeAccent GetRibbonColorSchemeAccent(int IdApplicazione);

// Switches the whole program to the skin, saves the choice (the settings store's
// SalvaImpostazioni, through the frame's hook) and marks its menu item.
void SetSkinGlb(int Index);
// Applies the current skin to the form (its ribbon, its glow buttons, its palette).
void SetSkinForm(QWidget* Form, bool BloccaAggiornamento);
// Marks the current skin's item of the menu "Tema" of the main window.
void CheckSkinMenuItem();
void ClearSkinMenuImages();
void SetCheckImageBarItemByTag(int Tag);
void SetSkinRibbon(QWidget* Form);
// A form of the program (a window, or the content of a main-window child).
bool IsApplicationComponent(QObject* Component);
