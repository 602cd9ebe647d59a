#pragma once
// The wait window: "Attendere completamento operazioni" over nine centred rows,
// shown while long work runs on the GUI thread. Callers free it in a final step.

#include "platform/UiService.h"

#include <QString>
#include <memory>

class TWaitForm {
public:
    // Null while the program is closing: the window exists but is never shown.
    std::unique_ptr<UiProgress> Finestra;
};

// Null when the window cannot be made. Left/Top other than -1 place the window
// there instead of centring it on the main window.
TWaitForm* CreateWaitForm(const QString& Messaggio, int Left = -1, int Top = -1);
// Row 1 to 9; other rows change nothing.
void SetTextWaitForm(TWaitForm* Form, int Riga, const QString& Testo);
// Puts the cursor back, frees the window and clears the variable; nothing for null.
void FreeWaitForm(TWaitForm*& Form);
