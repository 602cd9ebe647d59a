#pragma once
// Filter expressions of the data sets, evaluated on each row in memory:
//   comparisons  campo = 'testo', importo >= 10.5, data < '01/02/2024'
//   patterns     cognome like 'ROS%'   ('%' any text, '_' one character)
//   nulls        campo is null, campo is not null
//   lists        codice in ('A', 'B')
//   and / or / not and parentheses; names may stand between [ ].
// With partial compare a text ending in '*' matches as a prefix.

#include "database/engine/FieldDef.h"
#include "database/engine/ValoriRiga.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class TFiltroEspressione {
public:
    virtual ~TFiltroEspressione();
    // nullptr and the reason when the text cannot be read.
    static std::unique_ptr<TFiltroEspressione> Compila(const QString& testo, const TFieldDefs& campi, QString* errore);
    virtual bool Valuta(const TValoriRiga& valori, bool ignoraMaiuscole, bool confrontoParziale) const = 0;
};
