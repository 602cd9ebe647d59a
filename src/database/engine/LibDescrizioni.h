#pragma once
// Small database services of the frame: the key/description table (the trace table,
// columns key1 and descriz) and the session copy of the single registry that the
// declarant lookups read.

#include <QString>
#include <functional>

bool SalvaDescrizione(const QString& Chiave, const QString& Descrizione);
QString LeggiDescrizione(const QString& Chiave);

// Rebuilds the session table "#" + registry table + "_" + database, holding key1,
// part_iva, cogn_rag_s and nome; its name goes into PrgConf.LookupAU.NomeTabella
// (empty when it could not be made).
void AggiornaTabellaLookupAnagraficaUnica();
// Installed by the main window: refreshes its declarant lookup from that table.
extern std::function<void()> AggiornaLookupMainForm;
