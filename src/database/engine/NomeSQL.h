#pragma once
// The one check of a name (table, column) that is written into statement text and
// did not come from the program itself: read from a file (".res", XML table files,
// dBase archives), a catalogue or a database row. Values never need it: they are bound.

#include <QString>

// Room for the "#_" and "_idx" the program adds to a table's name, within the 63
// characters PostgreSQL keeps of a name (it cuts longer ones without a word).
inline constexpr int LUNGHEZZA_MASSIMA_NOME_SQL = 56;

// Whether a name may be written into a statement as it stands: letters a-z A-Z,
// digits and "_", not starting with a digit, 1 to LUNGHEZZA_MASSIMA_NOME_SQL
// characters, and no word either engine reserves ("select", "user", ...). With
// Temporanea the name may also begin with "#" or "##".
bool IsNomeSQL(const QString& Nome, bool Temporanea = false);

// A word that SQLite or PostgreSQL does not take as a table's or a column's name
// (in any case); it would end the statement or, as "user" on PostgreSQL, read
// something else in silence.
bool IsParolaRiservataSQL(QStringView Nome);

// The message of a refused name; Origine says where it was read ("file X", ...).
QString MessaggioNomeSQLNonValido(const QString& Nome, const QString& Origine);

// Raises EDatabaseError (of use) with that message when the name is refused.
void VerificaNomeSQL(const QString& Nome, const QString& Origine, bool Temporanea = false);

// A table's name as a statement writes it: as it stands when it passes the check
// (temporary names too); any other (a table of the catalogue named by digits only)
// between square brackets, which the dialect quotes. A name the brackets cannot hold
// (a "]", a control character) raises as VerificaNomeSQL does.
QString NomeTabellaSQL(const QString& Nome);
