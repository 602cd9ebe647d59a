#pragma once
// Steps shared by the file store and the schema upkeep: statements of the schema,
// the column types of the definition letters, indexes, the splash lines.

#include "database/LibResUtils.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

namespace schemainterno {

struct TColonna {
    QString Nome;
    QChar Tipo;        // the definition letter: A N S $ D M E
    int Lunghezza = 0; // of a text column
};

bool Connesso();
bool EsisteTabella(const QString& NomeTabella);
// A schema statement, errors shown.
bool EseguiDDL(const QString& sql, const QString& tabella, const QString& info, const QString& funzione);
// The column type and default of a letter; empty for a letter that is no type.
QString TipoColonna(QChar lettera, int lunghezza);
// Creates the table when it does not exist yet; false when it exists or fails.
bool CreaTabellaDaColonne(const QString& NomeTabella, const std::vector<TColonna>& colonne);
// The table's index (name + "_idx") on the columns, after dropping an older one.
bool CreaIndiceSu(const QString& NomeTabella, const QStringList& colonne, bool unico);
std::vector<TColonna> ColonneDefinizione(const TResInfo& res);

void SplashCaption(const QString& testo, int posizione, int massimo);
void SplashDescr(const QString& testo);
void SplashFooter(const QString& testo);

} // namespace schemainterno
