#pragma once
// Helpers on a declarant's records: is the declarant in a table, the declarant's rows
// of a section table, the registry card's fields written, the declarant's row of the
// declarants table deleted.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// The declarant has a row in the table of that id (false for an unknown table).
bool EsisteDichiaranteInTabella(const QString& codiceFiscale, int idRes);

// A declarant's rows of one table, read by the key as stored in key1. The telematic
// writer and the print read through it, so that the file and the form show the same rows.
struct TRigheDichiarante {
    QString Tabella;
    QStringList Nomi;            // column names in lower case, in the table's order
    QVector<QStringList> Valori; // each row as the data sets show it (decimal comma, "dd/mm/yyyy")
    QVector<QVariantList> Dati;  // each row's values as read; invalid for NULL
    QHash<QString, int> Indice;  // lower-case column name -> position

    int Conta() const { return int(Valori.size()); }
    QString Valore(int riga, const QString& colonna) const;
    int Elemento(int riga) const { return Valore(riga, QStringLiteral("key2")).toInt(); }
};
// Reads the rows of the table whose key1 is Chiave, in ascending key2 (PerElemento) or
// as stored. False when the query fails (said when ViewError); Righe then holds no row.
bool LeggiRigheDichiarante(const QString& Tabella, const QString& Chiave, TRigheDichiarante& Righe,
                           bool PerElemento = true, bool ViewError = true);
// Writes the fields of the declarant's registry card (table id 0), making the card
// when missing.
bool ScriviCampiAnagraficaUnica(const QString& codiceFiscale, const QStringList& campi, const QVariantList& valori);
// Deletes the declarant's row of the declarants table under the declarant's lock;
// the sections' rows are the caller's business.
bool EliminaDichiarante(const QString& codiceFiscale);
