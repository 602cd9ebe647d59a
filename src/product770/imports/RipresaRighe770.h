#pragma once
// What a declarant of the 770 file becomes: its rows of the frontispiece, ST (with rows
// 26-37 and 38-49), SV, SX and SY and the extinct subjects its modules name, built from
// its records by the writer's element maps read back.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <vector>

namespace ripresa770 {

// A row to write: the fields given (indexes into the table's columns) and their values.
struct TRigaNuova {
    QVector<int> Campi;
    QVariantList Valori;

    // A field's value; a field given again keeps its place and takes the new value.
    void Imposta(int indice, const QVariant& valore)
    {
        if (const qsizetype gia = Campi.indexOf(indice); gia >= 0) {
            Valori[gia] = valore;
        } else {
            Campi << indice;
            Valori << valore;
        }
    }
};

// What one declarant of the file becomes.
struct TRigheDichiarante {
    TRigaNuova Frontespizio;
    QString Cognome, Nome;
    std::vector<TRigaNuova> ST, ST3, ST2, SV, SX, SY;
    QStringList Estinti;

    size_t Conta() const
    {
        return 1 + ST.size() + ST3.size() + ST2.size() + SV.size() + SX.size() + SY.size() + size_t(Estinti.size());
    }
};


} // namespace ripresa770
