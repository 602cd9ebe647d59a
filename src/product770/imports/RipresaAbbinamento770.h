#pragma once
// Keys and matching of the 770 import: the stored key each declarant of the file goes to
// (its codice fiscale, an extended copy "CF_2", or one the operator picks for a code whose
// stored copies the file does not tell apart), what the archive holds of it, and the
// numbers of the declarants new to the frontispiece.

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace ripresa770 {

// A codice fiscale whose stored declarations the file's B records cannot be matched to
// by themselves (the archive holds another number of them, or only extended copies).
struct TCodiceDaAbbinare {
    QString Codice;
    QStringList Chiavi;     // stored, in the writer's order
    QStringList Verificate; // those of them that are verified
    std::vector<int> Voci;  // the file's declarants of the code, in file order
    std::vector<int> RecordB;
};

// One way of matching a code's records: per record the key it goes to (empty: not
// imported), and which of those keys are new extended copies.
struct TAbbinamento {
    QString Descrizione; // "record B n. 3 -> CF_2, ..."
    QStringList Chiavi;
    QList<int> Nuove;
};

} // namespace ripresa770
