#pragma once
// A table's structure as the maintenance window shows and exports it: the column list
// as text, as a workbook (names, types and optionally the rows) and as an empty XML
// table file; the dates of the table list, the list of the program's own backups and
// of the table definitions in use.

#include "database/engine/ListaCampi.h"
#include "database/engine/UniConnection.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// The workbook holds at most this many columns.
inline constexpr int MAX_COLONNE_STRUTTURA = 254;

// "varchar(n)", "decimal(15,5)", ...; "Tipo campo non trovato?" for an unknown type.
QString TipoSQLStruttura(TTipoCampo Tipo, int Size);
// The bare type name of the structure view: "varchar", "decimal(15,5)", ...; "Unknown".
QString NomeTipoStruttura(TTipoCampo Tipo);
// The lines of "Visualizza struttura tabella": a header, an empty line, one line a column.
QStringList RigheStrutturaTabella(const TListaCampiDef& Campi);
// The chosen columns with key1 and key2 put first when the table has them and they
// were not chosen.
QStringList CampiStrutturaConChiavi(const QStringList& Scelti, const TListaCampiDef& Campi);

// Called every 50 records with the records written and the total.
using TAvanzamentoStruttura = std::function<void(int Fatti, int Totale)>;
// Row 1 the column names, row 2 their types (the chosen columns in the table's order,
// at most MAX_COLONNE_STRUTTURA); with data the table's rows from row 3, the values as
// text under their columns. The file is written whole or not at all.
bool EsportaStrutturaTabella(const QString& NomeTabella, const QString& NomeFile, bool ConDati,
                             const QStringList& Campi, QString& Errore, const TAvanzamentoStruttura& Avanzamento = {});
// An XML table file with the table's columns and no rows.
bool EsportaStrutturaTabellaXML(const QString& NomeTabella, const QString& NomeFile);

// One backup file of the backup folder.
struct TVoceBackup {
    QDateTime Data;
    QString Database;
    QString File;
    qint64 Dimensione = 0;
};
// The ".bak" files the backup routine wrote ("backup_" + instance + "_" + database +
// "_" + stamp), newest first.
QVector<TVoceBackup> StoricoBackup(const QString& Cartella, const QString& Istanza);

// The dates of the table list: those the schema statements recorded; a table without
// a record (made before they were kept) shows as its change the stored date of the
// definition (".res") it follows, when there is one.
struct TDateElencoTabelle {
    QHash<QString, TDateTabella> Registrate; // by lower-case table name
    QHash<QString, QString> Definizioni;     // lower-case table name -> stored date of its ".res"
    TDateTabella Di(const QString& NomeTabella) const;
};
TDateElencoTabelle LeggiDateTabelle();
// A 14-digit stamp as the list shows it ("dd/mm/yyyy hh:mm:ss"); empty for anything else.
QString TestoDataTabella(const QString& Stamp);

// The lines of "Elenco res utilizzate": the program's definition files, then one line
// per loaded table definition: table id, ".res" file, table, mask file.
QStringList RigheElencoResUtilizzate();
