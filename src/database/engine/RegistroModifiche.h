#pragma once
// The change log of the declarations' tables: the database notes, for every write of a
// table it watches, the key1 of the rows written, whoever writes (another workstation,
// an import, another program). A piece of work that read rows ahead asks which keys were
// written since its reading, and reads again only those: commits that touch nothing it
// read cost it nothing.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TUniConnection;

// The log made when missing and the writes of those tables noted (a table made again, by
// a restore or a change of its columns, has lost its triggers: they are made again here);
// what no reading needs any more goes. Raises EDatabaseError (a login that may not make
// triggers: kind Permesso).
void PreparaRegistroModifiche(TUniConnection& c, const QStringList& Tabelle);
// Inside a consistent reading: the log as it sees it.
QString MarcaModifiche(TUniConnection& c);
// Among the keys ModificheDopo gives: every key was written (a table emptied at once).
inline constexpr const char* CHIAVE_TUTTE_MODIFICATE = "*";
// The keys (as written) noted since the reading of Marca, by transactions committed by now.
QStringList ModificheDopo(TUniConnection& c, const QString& Marca);

// A piece of work that reads the log, from its first mark to its end. Before each
// consistent reading whose mark it takes: PrimaDellaMarca (what the reading may ask for
// is kept from the log's pruning, and the log tells the writes from then on from those
// before); once the mark is taken, DopoLaMarca lets the earlier marks' go; Fine at the
// end (the session's end does it too).
class TLettoreModifiche {
public:
    // Raises EDatabaseError when the reading cannot be registered.
    void PrimaDellaMarca(TUniConnection& c);
    void DopoLaMarca(TUniConnection& c);
    void Fine(TUniConnection& c) noexcept;

private:
    QVariantList m_registrate; // in order, the last the newest
};
