#pragma once
// The tax agency's receipts: files of 2502-byte records, the first for the whole supply,
// one more per declaration. Reading one writes the send and receipt dates, protocol and
// outcome into the register row of the sent file, and each accepted declaration's
// protocol text into the declarant's row (key99).

#include <QByteArray>
#include <QString>

inline constexpr int LUNGHEZZA_RECORD_RICEVUTA = 2502;
// The largest receipt read: some 26,000 declarations. A bigger file is no receipt of
// this program's supplies and is skipped.
inline constexpr qint64 DIMENSIONE_MASSIMA_RICEVUTA = 64LL << 20;

class QFile;

// True when the file can be read as a receipt: a regular file within the size bound.
// Otherwise a line in the log says why it is skipped, and nothing waits on it.
bool RicevutaLeggibile(const QString& NomeFile);
// Opens a receipt for reading; raises EOSError with the reason when it cannot.
void ApriRicevuta(QFile& File, const QString& NomeFile);

struct TContatoriRicevute {
    int Ricevute = 0;
    int Trovate = 0;
    int Perse = 0;
};
// Counters of the receipts window, cleared at each of its starts.
TContatoriRicevute& ContatoriRicevute();

// Record 1 read from the first 1900 bytes (a file shorter than 2002 bytes reads as
// NULs): send date-time "dd/mm/yyyy-hh:mm" and outcome ("ACCOLTO", "RESPINTO" or the
// character itself).
void LeggiDataEsitoRicevuta(const QString& NomeFile, QString& DataOra, QString& Esito);
QString LeggiCodiceFornituraRicevuta(const QString& NomeFile);
QString LeggiAnnoRicevuta(const QString& NomeFile);

// The protocol text written into key99 for an accepted declaration.
QString TestoProtocolloEntratel(const QByteArray& Record, const QByteArray& Progressivo, const QString& DataInvio,
                                const QString& OraInvio);

// key99 of the declarant's row; false when there is no such row.
bool scrivofrontespizioprotocolloentratel(const QString& CodFisc, const QString& Testo);

// The table of receipt files already processed (by name, folder stripped).
bool EsisteCacheNomeFile(const QString& NomeFile);
void ScriviCacheNomeFile(const QString& NomeFile);

// One receipt file, as the receipts window / the archive import meet it. True when it
// was processed. A file that cannot be read, or too short to hold one whole record, is
// left out (and not recorded as processed).
bool VerificaFileRicevuta(const QString& NomeFile);
bool VerificaFileRicevutaArchivio(const QString& NomeFile);
void ElaboraRicevuta(const QString& NomeFile);
void ElaboraRicevutaArchivio(const QString& NomeFile);

// Walks the folder and its sub-folders; a receipt that cannot be read is logged and
// the walk goes on.
void ElaboraCartellaRicevute(const QString& Cartella, bool Archivio);

// Command "Acquisisci ricevute": asks where from, processes, then shows the counts.
void ElaboraRicevuteEntratel();
