#pragma once
// The XML persistence of the in-memory table: its fields and rows saved as a rowset
// file (LibXMLTabelle.h) and loaded back, field kinds mapped both ways.

#include "database/schema/LibXMLTabelle.h"
#include "database/engine/VirtualTable.h"

// The rowset column of a field: texts with their length, memos, exact decimals (the
// small exact decimal of scale 0 as the format's currency), dates, and the other kinds.
TColonnaXML ColonnaXMLDaCampo(const TFieldDef& campo);
// The field a rowset column reads back as: numeric and decimal columns as wide exact
// decimals with their scale, currency as the small exact decimal of scale 0, a text
// without length as a memo.
TFieldDef CampoDaColonnaXML(const TColonnaXML& colonna);

// The visible rows of the table, in their order, written to the file,
// replacing it whole only once written. Raises EFormatoXML or the file's error text.
void SalvaTabellaVirtualeXML(TVirtualTable& tabella, const QString& nomeFile);

// The table receives the file's fields and rows (it is closed, redefined and opened);
// righeColonne, when given, the file's line declaring each field.
// Raises EFormatoXML, also for a file that cannot be read.
void CaricaTabellaVirtualeXML(TVirtualTable& tabella, const QString& nomeFile,
                              const TAvanzamentoLetturaXML& avanzamento = {}, QVector<qint64>* righeColonne = nullptr);
