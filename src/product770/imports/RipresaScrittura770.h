#pragma once
// The batch writer of the 770 import: the second reading goes back to each declarant's
// records, builds its rows and writes the declarants some thousands a transaction, each
// whole, in the order of their codes; a batch that fails is written again one declarant
// a transaction, so that the ones before the declarant that fails stay.

#include "product770/imports/RipresaLettura770.h"
#include "product770/imports/RipresaRighe770.h"

#include <QString>
#include <vector>

namespace ripresa770 {

// A row with the key it goes to.
struct TRigaChiave {
    const QString* Chiave;
    const TRigaNuova* Riga;
};


// A declarant's rows, ready to be written to its key.
struct TDaScrivere {
    QString Chiave;
    int RecordB = 0;
    qint64 Key3 = 0;
    TAzione Azione = TAzione::Importa;
    TRigheDichiarante Righe;
};

class TRipresa;

// Second reading: the declarants that are not skipped, written, each marked Scritto once
// it is in the archive. The first line of the message that says why it stopped ("Importazione
// interrotta ..."), empty when every one of them was written; esito.Dichiaranti counts
// those in the archive.
QString ScriviDichiaranti(TRipresa& ripresa, TFileFornitura& file, std::vector<TVoceDichiarante>& voci,
                          TRegistroRipresa& registro, const TProgressoRipresaTelematico& progresso,
                          TEsitoRipresaTelematico& esito);

} // namespace ripresa770
