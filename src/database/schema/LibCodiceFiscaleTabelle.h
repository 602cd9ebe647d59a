#pragma once
// One tax code across every table of the current database, without the masks: the
// tables holding it, its replacement by another code, the copy of its rows under
// another code, the deletion of its rows; and a text looked for in every column of
// every table.
//
// The writes walk the base tables only (never views, never the program's lock and
// service tables), hold the declarants' locks for the whole walk (refused when another
// workstation holds one) and run in one transaction: the first table that fails rolls
// every table back and is named. Codes and texts travel as bound values; "%" and "_"
// of a searched text still act as wildcards.

#include "database/engine/ListaCampi.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

// The search options in the order of their radio group.
enum TModoRicercaTesto : int { rtIniziaPer = 0, rtFinisceCon = 1, rtContiene = 2 };

// A column that may hold tax codes: text of 11 to 20 characters.
bool IsCampoCodiceFiscale(const TCampoDef& Campo);
// The program's own lock list and service tables ("#" tables, the lock list).
bool IsTabellaDiServizio(const QString& NomeTabella);
// "Inizia per" text%, "Finisce per" %text, otherwise %text%.
QString PatternRicercaTesto(const QString& Testo, int Modo);

// Progress of a walk: the table, its position from 1 and the number of tables.
using TAvanzamentoTabelle = std::function<void(const QString& Tabella, int Indice, int Totale)>;

struct TTabellaConteggio {
    QString Tabella;
    int Righe = 0;
    bool operator==(const TTabellaConteggio&) const = default;
};

// Rows of the table whose text key1 is the code; 0 when key1 is not text or the table
// cannot be read.
int ContaCodFiscKey1(const QString& NomeTabella, const QString& CodFisc);
// Rows of the table with any column matching the pattern of the text; 0 on failure.
int EsisteTesto(const QString& NomeTabella, const QString& Testo, int Modo);

// The tables (all but the service ones) whose key1 holds the code, with their rows;
// nothing when the table list cannot be read.
std::optional<QVector<TTabellaConteggio>> CercaCodFiscKey1(const QString& CodFisc,
                                                           const TAvanzamentoTabelle& Avanzamento = {});
// The tables (views too, not the service ones) with rows matching the text.
std::optional<QVector<TTabellaConteggio>> CercaTesto(const QString& Testo, int Modo,
                                                     const TAvanzamentoTabelle& Avanzamento = {});

struct TEsitoCodiceFiscale {
    bool Eseguito = false;
    // Why not, in the operator's words (empty when done).
    QString Motivo;
    // The table whose statement failed (the transaction was rolled back).
    QString TabellaErrore;
    // Where the new code already stands as key1 (rename and copy refuse then).
    QVector<TTabellaConteggio> GiaPresente;
    // The tables written and their rows (within the rolled-back transaction on failure).
    QVector<TTabellaConteggio> Tabelle;
};

// Every tax-code column holding the old code (letter case aside) takes the new one.
TEsitoCodiceFiscale RinominaCodiceFiscale(const QString& Vecchio, const QString& Nuovo,
                                          const TAvanzamentoTabelle& Avanzamento = {});
// Every row whose key1 is the source code copied with key1 set to the destination.
TEsitoCodiceFiscale DuplicaCodiceFiscale(const QString& Origine, const QString& Destinazione,
                                         const TAvanzamentoTabelle& Avanzamento = {});
// Every row whose key1 is the code deleted.
TEsitoCodiceFiscale EliminaCodiceFiscale(const QString& CodFisc, const TAvanzamentoTabelle& Avanzamento = {});
