#pragma once
// The start-up splash window: the program's title and version, a caption line over
// a bar, a description and a footer. At most one exists; every routine does
// nothing while none is open.

#include <QString>

// Opens the splash window when none is open.
void CreateSplashForm();
void FreeSplashForm();
bool SplashFormVisibile();
// The caption line, then the bar's position and maximum.
void SetProgressSplashForm(const QString& Testo, int Posizione, int Massimo);
void SetDescrSplashForm(const QString& Testo);
void SetFooterSplashForm(const QString& Testo);
