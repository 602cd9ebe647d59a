#pragma once
// What the walks over every table of the database need from the engine beyond the
// table list: the views (which a walk that writes leaves alone) and a text match on a
// column of any type.

#include <QString>
#include <QStringList>
#include <optional>

// The current database's views; nothing when not connected or unreadable.
std::optional<QStringList> GetListaViste();
// The current database's tables without its views, unsorted.
std::optional<QStringList> GetListaTabelleBase();
// The column, read as text, like one bound pattern ("?"), letter case aside. The
// column must already be a name the statement can carry.
QString CondizioneLikeTesto(const QString& Colonna);
