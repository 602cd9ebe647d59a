#pragma once
// Steps shared by the file store and the schema upkeep: statements of the schema,
// the column types of the definition letters, indexes, the splash lines.

#include "database/engine/ListaCampi.h"
#include "database/definitions/LibResUtils.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

namespace schemainterno {

bool Connesso();
bool EsisteTabella(const QString& NomeTabella);
// A schema statement, errors shown.
bool EseguiDDL(const QString& sql, const QString& tabella, const QString& info, const QString& funzione);
// Creates the table when it does not exist yet; false when it exists or fails.
bool CreaTabellaDaColonne(const QString& NomeTabella, const TListaCampiDef& colonne);
// The table's index (name + "_idx") on the columns, after dropping an older one.
bool CreaIndiceSu(const QString& NomeTabella, const QStringList& colonne, bool unico);

void SplashCaption(const QString& testo, int posizione, int massimo);
void SplashDescr(const QString& testo);
void SplashFooter(const QString& testo);

} // namespace schemainterno
