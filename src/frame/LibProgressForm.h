#pragma once
// The progress window: a header, a title, a description, a bar from 0 to 100 and a
// footer. It does not change the cursor.

#include "platform/UiService.h"

#include <QString>
#include <memory>

class TProgressForm {
public:
    std::unique_ptr<UiProgress> Finestra;
};

// Null on failure (reported); the setters accept null.
TProgressForm* CreateProgressForm(const QString& Intestazione = QString());
void SetCaptionProgressForm(TProgressForm* Form, const QString& Testo);
void SetTitoloProgressForm(TProgressForm* Form, const QString& Testo);
// The description and the bar's position.
void SetDescrProgressForm(TProgressForm* Form, const QString& Testo, int Percentuale);
// The footer; the bar's position only when Percentuale is 0 or more (-1 keeps it).
void SetFooterProgressForm(TProgressForm* Form, const QString& Testo, int Percentuale = -1);
void FreeProgressForm(TProgressForm*& Form);
