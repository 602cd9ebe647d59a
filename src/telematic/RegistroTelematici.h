#pragma once
// The telematic register: one row per telematic file the suite's programs produced
// (table id 496), with its control state, send and receipt dates, the agency's
// protocol and the outcome. Rows are numbered per application code; every writer
// works under the table's lock, so two workstations never draw the same number.

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

inline constexpr int ID_RES_REGISTRO_TELEMATICI = 496;

inline constexpr const char* STATO_DA_CONTROLLARE = "DA CONTROLLARE";
inline constexpr const char* STATO_CONTROLLATO = "CONTROLLATO";
inline constexpr const char* STATO_PRESENZA_ERRORI = "PRESENZA ERRORI";
inline constexpr const char* STATO_ESPORTATO_CARNELIS = "ESPORTATO IN CARNELIS";
inline constexpr const char* ESITO_FILE_ACCOLTO = "FILE ACCOLTO";
inline constexpr const char* ESITO_FILE_RESPINTO = "FILE RESPINTO";

// The register's table name; empty when no definition names it.
QString NomeTabellaRegistroTelematici();
// The name without its folder ("/" or "\" separated).
QString NomeFileSenzaCartella(const QString& NomeFile);

// Highest progressive of the application code; 0 for none.
int GetUltimoProgressivoRegistroTelematici();
// A row of any application code has that file name (folder stripped).
bool EsisteFileNelRegistroTelematici(const QString& NomeFile);

// The row of a new file: next progressive, active intermediary, today, "DA CONTROLLARE".
// The register held by another workstation is waited for in the lock window, which the
// operator may stop. False when nothing was written (errors are reported, a stopped
// wait is not).
bool MemorizzaRegistroTelematici(const QString& NomeFile);
// The writers by file name act on the first row with that name, ignoring case and
// application code; a name not in the register writes nothing and says nothing.
bool MemorizzaDataControlloNelRegistroTelematici(const QString& NomeFile, const QString& Stato);
bool MemorizzaEsportazioneNelRegistroTelematici(const QString& NomeFile);
// NomeFile without extension: the row of NomeFile + ".tel".
bool MemorizzaDataInvioNelRegistroTelematici(const QString& NomeFile, const QString& DataInvio);
// The receipt's data on the row of the file it names (extension made ".tel"); the
// outcome in upper case. IgnoraMaiuscole: the name matches ignoring case.
bool ScriviRegistroRicevuta(const QString& NomeFile, const QString& Protocollo, const QString& DataInvio,
                            const QString& Esito, const QString& DataRicevuta, bool IgnoraMaiuscole);

// After a definitive print: the value into key97 (Flag) or key98 of a verified
// declarant's row. Nothing unless the print run is definitive.
bool MemorizzaTarga(const QString& CodFisc, bool Flag, const QString& Valore);
// Signature flags of one declarant: key16 "X", and key17 "X" when the engagement date
// (key5) is filled. Always 0, so that a batch goes on.
int firma(const QString& CodFisc, bool Checked, bool DocuWare);
// The same for one declarant; true when its row was found and signed.
bool ApponiFirma(const QString& CodFisc);

// ---- the register as the register window shows and saves it

struct TRigaRegistro {
    QString NomeFile;
    QString Intermediario;
    QString DataCreazione;
    QString StatoControllo;
    QString DataInvio;
    QString DataRicevuta;
    QString Key1;
    int Key2 = 0;
    QString Protocollo;
    QString Esito;
};

// Progress of a long pass: rows done, rows in all, the file name of the current row.
using TProgressoRegistro = std::function<void(int fatti, int totale, const QString& nomeFile)>;

// The rows of the running application code, in table order; nullopt when the
// register could not be read (reported).
std::optional<QVector<TRigaRegistro>> CaricaRegistroTelematici(const TProgressoRegistro& progresso = {});
// Writes each listed row, found by key1 and key2; a row no longer there is reported
// ("Record non trovato:") and the others are still saved. With the rows as they were
// loaded (same order), only the columns the operator changed are written, so that what
// other workstations wrote meanwhile (a receipt's protocol) is not overwritten.
// Answers the rows found; -1 when the register could not be opened.
int SalvaRegistroTelematici(const QVector<TRigaRegistro>& righe, const QVector<TRigaRegistro>& caricate = {},
                            const TProgressoRegistro& progresso = {});
