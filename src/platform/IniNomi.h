#pragma once
// How the INI files see names and sections, for whoever keeps an index of their own.

#include <QString>
#include <QStringList>

// A name as the INI look-ups compare it: two names are one exactly when they fold alike.
QString IniNomeConfronto(const QString& nome);

// The section headers of an INI text in text order, repeats included (the INI image
// merges them).
QStringList IniSezioniDelTesto(const QString& testo);
