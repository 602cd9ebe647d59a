#pragma once
// The data of a codice fiscale as the "Crea codice fiscale" dialog returns them. Kept
// in the frame because the frame's own dialogs hand it to that dialog (which lives
// with the masks) through the frame's hooks.

#include <QString>

struct TInfoCodiceFiscale {
    QString CodiceFiscale;
    QString Cognome;
    QString Nome;
    QString Sesso;          // "M" or "F"
    QString DataDiNascita;  // "dd/mm/yyyy"
    QString ComuneDiNascita;
    QString CodiceCatastale;
    QString Provincia;
    QString Cap;
};
