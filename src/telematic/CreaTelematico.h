#pragma once
// The writer of telematic files in the agency's fixed-record format: 1900-byte records,
// one header record "A", for every declaration its record "B" and the detail records of
// its sections, one trailer "Z". Records go to a work file as they are written and only
// their sort keys and offsets to the temporary table "#telsort"; closing the supply copies
// them, sorted by declaration, record type, module and writing order, into the result file
// and counts them by type. A return's writer derives from this class and lays out its
// own record B, detail headers and trailer.
//
// Detail records carry 75 elements of 24 characters (8-character code, 16-character
// value) from position 90. A section's elements are first collected, one line each, in
// the element work file CICUS.FIL and then packed into records of the group's type.
//
// In print mode nothing reaches a result file: every declarant's record B and element
// lines are left in trace files (tax code + "." + record type) for the print.
//
// Text reaches the records and the work files in Windows-1252, one byte per character;
// a character outside it stops the writing with an error instead of being garbled.

#include "platform/Cp1252.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class EDatabaseError;
class TLegameSessione;

enum TargetTelematico : int { STAMPA = 0, TELEMATICO = 1 };
enum TipoRecordA : int { FULL = 0, LIGHT = 1, L730 = 2 };

// Where the closing of a supply stands, for a caller that stops it there (the tests).
enum class TPassoFornitura {
    CodaScritta, // the trailer written, the last write of the file
    PrimaDelNome // the file whole and on the disk, about to take its final name
};

using TTelemBuffer = QByteArray;

inline constexpr int LUNGHEZZA_RECORD_TELEMATICO = 1900;
inline constexpr int LUNGHEZZA_VALORE_ELEMENTO = 16;
inline constexpr int LUNGHEZZA_CODICE_ELEMENTO = 8;
inline constexpr int LUNGHEZZA_ELEMENTO = 24;
inline constexpr int ELEMENTI_PER_RECORD = 75;
inline constexpr int POSIZIONE_PRIMO_ELEMENTO = 90;

// The record types counted by the trailer, in the order of TotRecordRis.
inline constexpr const char TIPI_RECORD_CONTATI[] = "BCDFGHIKPEQRTUMVXLJ";

// The trace file of a declarant and record type in the temporary folder: the writer
// and the print both name it through here.
QString NomeFileTraccia(const QString& CodFisc, const QString& TipoRecord);
// The element work file in the temporary folder.
QString NomeFileElementi();
// The name a supply is written under, beside its final name, until it is whole: a
// supply cut short (a kill, a full disk) never lies under the final name.
QString NomeFileTelematicoParziale(const QString& NomeFinale);
// Whether a supply is being written under that partial file now. Its writer keeps the
// file locked for as long as it lives, and the lock dies with its program: a partial
// file no one holds is what a killed program left, and is removed here (false once it
// is gone). A file system that takes no locks cannot tell: the file stays, true.
bool FileTelematicoInScrittura(const QString& FileParziale);
// Every partial file of the folder that no live writer holds, removed.
void TogliFileTelematiciInterrotti(const QString& Cartella);
// Tells the operator that the session a supply lives in was lost and the file not made;
// NomeFile, when already given, is named.
void MostraConnessionePersaTelematico(const QString& NomeFile, const EDatabaseError& Errore);

// The digits an "N" + number type holds ("N5" 5), 0 for any other type.
int CifreTipoN(const QString& Tipo);
// Types written as text, in capitals and left-aligned: "AN", "CF", "PR", none and
// every type not given a rule of its own.
bool IsTipoElementoTesto(const QString& Tipo);

// A byte no record of a supply holds, whoever writes or reads it: the C0 controls, DEL
// and the bytes Windows-1252 leaves undefined. The writer refuses such a character in a
// value, the readers refuse a file that holds one.
constexpr bool IsByteNonAmmessoTelematico(unsigned char Byte)
{
    return Byte < 0x20 || Byte == 0x7F || Cp1252::isUndefined(Byte);
}
// What such a byte is, for the messages: "carattere nullo (NUL)", "carattere di
// controllo (codice 9)", "carattere non definito in Windows-1252 (byte 0x8D)".
QString DescrizioneByteNonAmmesso(unsigned char Byte);

class TCreaTelematico {
public:
    // NomeFile empty: "FIL.TEL" in the temporary folder. CancelloRisultato empties the
    // work file; in file mode the result file is always rewritten from empty.
    TCreaTelematico(const QString& NomeRisultato, const QString& NomeFile, bool CancelloRisultato,
                    TargetTelematico ATarget);
    virtual ~TCreaTelematico();
    TCreaTelematico(const TCreaTelematico&) = delete;
    TCreaTelematico& operator=(const TCreaTelematico&) = delete;

    // ---- operations a return's writer may replace

    // Writes the current record: its sort row and its bytes in the work file (file mode),
    // the declarant's trace of record B (print mode); then empties the buffer.
    virtual void ScrivoRecordHd();
    // A provisional header naming the current declarant as supplier (type "01").
    virtual void ScrivoRecordA_Fittizio(const QString& IdDich);
    // Starts record B: empty buffer, "B" at position 1.
    virtual void ScrivoRecordB();
    // Fills the trailer (called with an empty buffer once all counters are known); it
    // must not write the record itself.
    virtual void ScrivoRecordZ();
    // Fills the header positions of a detail record right before it is written.
    virtual void ScrivoGenerico_Posizionale(const QString& N_Quadro);
    // What the records of one declaration are sorted by, ahead of type and module, so
    // that they stay together: by default the tax code at 2-17 of the record.
    virtual QString ChiaveOrdinamento() const;

    // ---- the supply

    // The header record from the active intermediary (file mode only; the first
    // intermediary is made active when none is). False when it could not be written;
    // true at once in print mode, which has no header.
    bool ScrivoRecordA(const QString& IdDich, TipoRecordA Tipo);
    // Closes the supply. File mode: header, sorted records and trailer into the result
    // file, which takes its final name only when whole; SettoElementi writes the module
    // number at 26-28. Print mode: only closes the work file. False on any failure, with
    // the incomplete file removed and whatever lay under the final name untouched.
    bool Dealloca(bool SettoElementi);
    // Why the supply could not be written (a full disk, a file refused, the connection
    // to the database lost), already told to the operator; empty while it can. Once set,
    // every further record raises EAbort.
    const QString& ErroreScrittura() const { return m_erroreScrittura; }
    // Appends the buffer to the result file as the trailer and empties the buffer.
    void RegistroRecordZ();
    // Called by Dealloca at each of its steps.
    std::function<void(TPassoFornitura)> Passo;

    // ---- the record buffer (positions from 1)

    void PulisciBuffer();
    void ScrivoBufferA(int Start, int Lung, const QString& Dettaglio);
    void ScrivoBufferN(int Start, int Lung, const QString& Dettaglio);
    void ScrivoBufferC(int Start, const QString& Dettaglio);
    QString LeggoAlfa(int Da, int A) const;
    int LeggoNum(int Da, int A) const;

    bool ElaboroQuadro(const QString& ID) const;
    bool CreaFilediSort(const QString& NomeTabella);
    // The count of records of that type in the finished file (0 for a type not counted).
    int TotRecord(QChar Tipo) const;

    static QString VersioneTelematico();
    static QString AddZeri(qint64 Valore, int QuantiCaratteri);
    static QString TrasformoData(const QString& Valore);

    // ---- detail elements

    // Creates CICUS.FIL empty and keeps it open for appending.
    void PuliscoFileTemporaneo();
    // The elements of a section row (the current declarant's; of element number
    // Elemento when not 0) through the field map NomeDelDrive + ".DEF".
    void Crea_Dettaglio(const QString& NomeDelDrive, const QString& NomeFilediLavoro, const QString& Num_MODELLO,
                        int Elemento);
    // The same for a row already read: its values as text in the table's column order.
    void Crea_Dettaglio(const QString& NomeDelDrive, const QStringList& Valori, const QString& NomeFilediLavoro,
                        const QString& Num_MODELLO);
    // One element line; ACapo marks a continuation piece of a long value.
    void Scrividettaglio(const QString& Num_Mod, const QString& Id, const QString& Dettaglio, const QString& Tipo,
                         bool ACapo);
    // A free text under a code, split into pieces as a map's values are.
    void ScrividettaglioSTR(const QString& Num_mod, const QString& Id, const QString& Dettaglio);
    // Packs CICUS.FIL into records of type Tipo_Record (print mode: only its trace).
    void ScrivoGenerico();
    // The text of Riga before its first "|", removed with the "|"; empty, and Riga left
    // as it is, when there is no "|".
    QString TrattaLinea();

    static QString CheckQuota(const QString& AStr);
    static QString CheckDec(const QString& AStr);
    static void Telefono(const QString& NumeroUnico, QString& Prefisso, QString& Numero);
    static QString TrattaNumeroTelefono(const QString& Dettaglio, const QString& Cosa);

    // ---- state, as a return's writer reads and sets it

    std::array<int, 19> TotRecordRis{};
    TTelemBuffer BufRec;
    QString Riga;
    QString TempNomeFile;
    QString Num_Quadro;
    QString Tipo_Record;
    TargetTelematico Target = TELEMATICO;
    QString StringaElaborazione;

    // The session holding the sort table is gone, or the lock list out of reach: the supply
    // cannot be finished, in that session or in a new one; told once, whoever meets it.
    void ConnessionePersa(const EDatabaseError& Errore);

protected:
    // Appends raw bytes to the result file; a write that fails fails the supply, saying why.
    void ScriviRisultato(const QByteArray& dati, const QStringList& righeErrore);
    void ScriviRisultato(const char* dati, qint64 quanti, const QStringList& righeErrore);
    [[noreturn]] void ErroreRisultato(const QStringList& righeErrore);
    // The supply fails: the lines, what failed and why (disk full and where) are told
    // once, the program goes on, and EAbort ends what was being written.
    [[noreturn]] void ScritturaFallita(const QFileDevice& File, const QStringList& righeErrore);
    [[noreturn]] void ScritturaFallita(const QString& Motivo, const QStringList& righeErrore);
    // The value of an element as a reader of the supply finds it (the formatted value,
    // or a long text with its pieces joined, without outer blanks), right before it is
    // written; a return's writer raises EConvertError for a value its readers refuse.
    virtual void ControllaElemento(const QString& Num_Mod, const QString& Id, const QString& Valore);
    // The element value formatted by its type; false when the element is left out (a
    // blank value, a zero, an unticked box). Continua: the first piece of a longer
    // value. A value its type cannot hold raises EConvertError rather than being cut.
    bool FormattaElemento(const QString& Id, const QString& Dettaglio, const QString& Tipo, QString& Valore,
                          bool Continua) const;
    void ScriviRigaElementi(const QString& riga);
    void ScriviPezziValore(const QString& Num_Mod, const QString& Id, const QString& Valore, const QString& Tipo);
    // The size of the record work file, records still in the buffer included: where
    // the next record goes.
    qint64 PosizioneLavoro() const { return m_fineLavoro; }
    // Takes the records written from Posizione on out of the supply (their bytes stay
    // in the work file, unsorted and so never copied).
    void ScartaRecordDa(qint64 Posizione);

    QFile F;     // CICUS.FIL
    QFile ToF;   // the record work file
    // The result file, under its partial name until Dealloca; written through the descriptor
    // that holds its lock, so it has no name of its own (NomeParziale).
    QFile ToRis;
    QString m_nomeFinale;
    QString NomeFileLavoro;
    bool RecordAScritto = false;
    // Items 4 to 6 of the map line being processed ("C" and "UG").
    QStringList ParametriMappa;

private:
    struct TRigaOrdinamento {
        QString CodFisc;
        QString Tipo;
        int Modulo;
        qint64 Posizione;
    };
    // Sort rows go to the table in blocks; a block that fails spoils the whole supply.
    void RegistraRigheOrdinamento();
    // Hands the records kept in memory to the work file; false when they could not be written.
    bool ScaricaLavoro();
    // Cuts the work file to the records of this supply and closes it.
    void ChiudiLavoro();
    // What was written of the result since the last call starts for the disk, and the
    // stretch handed over the time before is waited for and leaves the cache.
    void SpingiRisultato(const QStringList& righeErrore);
    // Copies the records of the sorted rows into the result file, a stretch at a time.
    void CopiaOrdinati(const std::vector<std::pair<qint64, qint64>>& ordinati, bool SettoElementi,
                       const QStringList& erroreFinale);
    // The elements of one row through its map; numeroRiga follows the map line.
    void ElementiDaMappa(const QString& NomeDelDrive, const QStringList& Valori, const QString& Num_MODELLO,
                         int& numeroRiga);
    // The lines of a field map, split at "|", read once per writer.
    const QList<QStringList>& RigheMappa(const QString& NomeMappa);

    // Removes the partial file while still holding it, then lets it go.
    void TogliParziale();
    QString NomeParziale() const;

    QString m_erroreScrittura;
    // The partial file, locked, from its creation until it is renamed or removed; the only
    // descriptor of it. Where flock is carried by POSIX locks (NFS, some SMB clients) the
    // lock is the process's, and closing any descriptor of the file would drop it.
    int m_bloccoParziale = -1;
    // The database session bound to the supply while it lives (its sort table is there).
    std::unique_ptr<TLegameSessione> m_legame;
    std::vector<TRigaOrdinamento> m_righeOrdinamento;
    bool m_ordinamentoFallito = false;
    bool m_lavoroFallito = false;
    qint64 m_fineLavoro = 0;
    // The result file's size so far; the stretch [m_inizioSuDisco, m_fineSuDisco) is on its
    // way to the disk. m_suDisco: the file system lets a stretch be sent early.
    qint64 m_scrittoRisultato = 0;
    qint64 m_inizioSuDisco = 0;
    qint64 m_fineSuDisco = 0;
    bool m_suDisco = true;
    // Records not yet in the work file: written in large pieces, not one by one.
    QByteArray m_lavoroInAttesa;
    // After ScrivoGenerico the next element line starts a new element file.
    bool m_elementiLetti = false;
    // The element lines of a supply, encoded: kept in memory, never in the file the print
    // reads (its traces come from the file).
    QByteArray m_elementi;
    void ScrivoGenericoInMemoria();
    QHash<QString, QList<QStringList>> m_mappe;
};
