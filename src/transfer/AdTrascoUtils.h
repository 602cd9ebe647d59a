#pragma once
// Last year's tables carried into this year's. Each copy is whole or nothing: it runs
// in one transaction, and a failure rolls back every row it had written.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// One line of a transfer map (".TRC"): the old table's field position and the new
// table's, both from 1; 0 in either copies nothing.
struct TRigaTrasferimento {
    int Old = 0;
    int New = 0;
};
// Parses the lines ("7>3", "7>" = "7>7", empty lines skipped); raises EConvertError on
// a line that is not "number>number".
std::vector<TRigaTrasferimento> LeggiMappaTrasferimento(const QStringList& Righe);

// Copies every row of the old table into the new one by the stored transfer map; with
// ConStato the rows carry the status columns marked as taken over. Unless Forza, a new
// table that holds rows is left alone. True when every row was copied.
bool TrascoFiles(const QString& NomeTabellaOld, const QString& NomeTabellaNew, const QString& NomeFileTrasferimento,
                 bool ConStato, bool Forza);

// Copies every row of the old table into the new, empty one, field by field name.
// True when the rows were copied.
bool Trascofileaggiungendouncampo(const QString& NomeTabellaOld, const QString& NomeTabellaNew);
