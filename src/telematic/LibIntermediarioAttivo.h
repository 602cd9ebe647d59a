#pragma once
// Before a telematic file is written: the intermediary on whose behalf it goes (one row
// of the intermediaries table, table id 201), the declarations that intermediary may
// send and the name of the new file.

#include "frame/LibHandleEvent.h"

#include <QString>
#include <QStringList>

inline constexpr int ID_RES_INTERMEDIARI = 201;

extern QString IntermediarioAttivoCodFisc;
extern QString IntermediarioAttivoCognome;
extern QString IntermediarioAttivoNome;
extern QString IntermediarioAttivoTipoUtente;

// Makes the intermediary with that tax code active; an empty code takes the first
// intermediary of the table. False, with "Nessun Intermediario trovato!!!" and the
// active one cleared, when there is none.
bool ImpostaIntermediarioAttivo(const QString& CodFisc = QString());
// Clears the active intermediary (tests, closing).
void AzzeraIntermediarioAttivo();
// The operator picks the active intermediary from the table's list.
void AttivaIntermediario();
// The first intermediary, without asking (unattended export). False when there is none.
bool AttivaPrimoIntermediario();

// Fills "#Selezione" with the columns (a comma-separated list of plain names) plus key5
// and key4 of the declarations the active intermediary may send; answers their number,
// -1 when the selection failed (told where it failed).
int CreaSelezioneTelematico(const QString& Colonne);
// What an empty selection means to the operator: the rules the active intermediary's
// supplier type applied, and where a declaration meets them.
QStringList PercheNessunaDichiarazione();

// The files of that name where a supply of this installation may lie: the folder of
// files not yet controlled (with the partial file of a generation still writing; one
// no live writer holds is removed instead) and the folder of controlled ones; letter
// case aside.
QStringList FileTelematicoPresente(const QString& Nome);
// The rules of a new file's name: ddmm, "_", the register's next progressive in four
// digits, "_", the code, ".tel"; a number whose name the register or one of the folders
// holds already is passed over.
QString NomeFileTelematicoProposto(const QString& Codice);
// A name the operator typed may name a file only in the folder of new files.
bool NomeFileTelematicoAmmesso(const QString& Nome);
// Asks the name of a new file (the batch export takes its fixed one) and creates it
// empty (Crea) or checks it opens. The full path, or empty when the operator gave up
// or the file could not be made.
QString GetNomeFileTelematico(bool Crea, const QString& Codice, int NonUsato);

// The intermediary's data-entry mask (table 201) and its handler: supplier types offered
// on entry, postcodes checked and looked up, the tax code checked.
bool ApriMaskFormIntermediario();
int HandleEventIntermediario(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
