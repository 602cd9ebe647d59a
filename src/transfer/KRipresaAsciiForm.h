#pragma once
// The window "Ripresa dati da file esterno": the operator picks a take-over file; the
// window takes it over, then the registry files beside it (".aun", ".au2").

#include "transfer/KRipresaAscii.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TFormAscii : public QDialog {
public:
    explicit TFormAscii(QWidget* parent = nullptr);

    // The "&Importa" button: checks the name, takes the file over and says when done.
    void Button1Click();
    // The browse button.
    void LMDFileOpenEdit1PropertiesButtonClick();
    // Registry and frontispiece data from another return's telematic file (no control of
    // the window is bound to it); true when taken over.
    bool RipresaDaVorstane(const QString& NomefileQV, const QString& siglatel, const QString& cf);

    TRipresaAscii Ripresa;

    QLineEdit* NomeFile = nullptr;
    QToolButton* Sfoglia = nullptr;
    QPushButton* Importa = nullptr;
    QLabel* Stato = nullptr;
    QProgressBar* Progresso = nullptr;

private:
    void impostaStato(const QString& testo);
};

// Creates the window, shows it modally and frees it (the common command 9600).
void ApriFormAscii();

// The dated copy kept beside a file before its take-over: "log" + yyyymmdd + its name
// without the extension, in its folder.
QString NomeCopiaDatata(const QString& NomeFile, const QDate& Data);

inline constexpr const char* STATO_QUADRI = " Elaborazione in corso : quadri               ";
inline constexpr const char* STATO_ANAGRAFICA = " Elaborazione in corso : anagrafica centrale  ";
inline constexpr const char* STATO_ALTRI_DATI = " Elaborazione in corso : altri dati anagrafici";
