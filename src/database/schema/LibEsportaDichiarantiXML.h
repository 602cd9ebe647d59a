#pragma once
// Chosen declarants, with their rows in every table, moved between installations as a
// folder of XML table files (one per table, named "2025" + application code + "@" +
// table + ".xml"), and brought back in.
//
// The export writes into a staging folder beside the destination and replaces the
// previous export of this application only once every file is written: an export that
// fails half-way leaves the previous one as it was. The import loads the files into
// "#imp_" session tables (dropped on every path) and writes each declarant in one
// transaction. Codes travel as bound lists, in chunks.

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

// "2025" + application code + "@".
QString PrefissoFileDichiaranti();
// Tables that go into an export: not the two registry tables nor the definition-file
// tables; a name with another year than 2025 (2024 down to 2002) stays out.
bool IsTabellaDaEsportare(const QString& NomeTabella, const QString& NomeTabellaAU,
                          const QString& NomeTabellaAUAltro);

// Progress of a run: a text for the status bar, a position and its maximum; answers
// false to stop the run.
using TAvanzamentoDichiaranti = std::function<bool(const QString& Testo, int Posizione, int Massimo)>;

struct TEsitoEsportazione {
    bool Eseguita = false;
    bool Interrotta = false;
    QString Motivo;        // why not (the table or file that failed)
    QStringList File;      // the files written, in order
};

// Exports the declarants' rows into Cartella (ending in "/"). A failure or a stop
// leaves the folder's previous export untouched.
TEsitoEsportazione EsportaDichiarantiXML(const QStringList& Codici, const QString& Cartella,
                                         const TAvanzamentoDichiaranti& Avanzamento = {});

// The session tables loaded from a folder's files; dropped when the object goes.
class TTabelleImportate {
public:
    TTabelleImportate() = default;
    ~TTabelleImportate();
    TTabelleImportate(const TTabelleImportate&) = delete;
    TTabelleImportate& operator=(const TTabelleImportate&) = delete;

    // Loads every file of this application in the folder; false (with Motivo, nothing
    // kept) when one cannot be loaded.
    bool Carica(const QString& Cartella, const TAvanzamentoDichiaranti& Avanzamento = {});
    // The tables loaded (their names in the destination database).
    const QStringList& Tabelle() const { return m_tabelle; }
    QString Motivo;

    // One declarant's rows replaced in every loaded table (the registry ones aside),
    // under DestKey1; with EliminaQuadri its rows of every table of ids 0 to 99 are
    // deleted first. One transaction: a failure leaves the database as it was.
    bool ImportaDichiarante(const QString& Key1Src, const QString& Key1Dest, bool EliminaQuadri, QString& Errore);
    // The registry rows of the files whose code the registry does not have yet.
    bool ImportaAnagrafica(QString& Errore);
    // Drops the session tables.
    void Elimina();

private:
    QStringList m_tabelle;
};

// The declarants listed in a folder's export (the declarants table's file): code,
// surname, first name; empty when the file is missing (FileMancante set).
struct TDichiaranteFile {
    QString Codice;
    QString Cognome;
    QString Nome;
};
QVector<TDichiaranteFile> DichiarantiInCartella(const QString& Cartella, QString& FileCercato, bool& Trovato);
