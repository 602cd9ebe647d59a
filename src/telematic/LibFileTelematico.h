#pragma once
// Tools on telematic files already on disk, whatever program wrote them: reading their
// records for the viewer, listing them as text pages in a PDF, and merging the detail
// records of a second file into a first one under a fresh trailer.

#include "telematic/CreaTelematico.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// ---- reading

// The records of a file of 1900-byte records. False, with Errore set, when the file
// cannot be read or its size is not a multiple of 1900 (nothing is returned then).
bool LeggiRecordTelematici(const QString& NomeFile, QList<QByteArray>& Record, QString& Errore);

// The three grids of the viewer: record B, detail records (C to M), everything else.
struct TGriglieTelematico {
    QList<QStringList> RecordB;
    QList<QStringList> RecordC;
    QList<QStringList> Altri;
};
// The grid each record type goes to: 0 record B, 1 detail record, 2 the rest.
int GrigliaRecordTelematico(char Tipo);
// The cells of one record in its grid.
QStringList CelleRecordTelematico(const QByteArray& Record);
// The column titles of the three grids, and what each column holds (the titles' tips).
QStringList TitoliRecordB();
QStringList TitoliRecordC();
QStringList TitoliAltri();
QStringList DescrizioniRecordB();
QStringList DescrizioniRecordC();
QStringList DescrizioniAltri();
// Splits the records into the grids; Progresso (record n, total) is called before each.
TGriglieTelematico GriglieTelematico(const QList<QByteArray>& Record,
                                     const std::function<void(int, int)>& Progresso = {});

// ---- listing

// The text lines listing one record (its type line first), as the print lays them out.
QStringList RigheStampaRecord(const QByteArray& Record);

// Lists a file on the text page and appends it to the listing file "tel2pdf" in the
// temporary folder (emptied first, so a print never shows an earlier one). A missing
// file or a size not a multiple of 1900 is reported and nothing is listed.
class TStampaTEL : public TCreaTelematico {
public:
    explicit TStampaTEL(const QString& NomeRisultato);
    // True when the listing file holds this file's listing.
    bool Stampato = false;
};
QString NomeFileListaTelematico();
// The PDF of the listing: Documenti + "Telematico-" + user + ".pdf".
QString NomeFilePdfTelematico();
// Lists the file and turns the listing into the PDF (opened when Apri). False when the
// file was refused: no PDF is made then.
bool StampaTelematico(const QString& NomeFile, bool Apri);

// ---- merge

// Joins into a new file the first file's header, declarations and detail records and
// the second file's detail records of the first file's declarants, sorted as the writer
// sorts a supply, with a fresh trailer. The result is written beside its final name and
// put in place only when complete: a failed merge leaves no file and an earlier file of
// that name untouched.
class TUnisciTEL : public TCreaTelematico {
public:
    // Empty NomeFileTemp: "FIL.TEL" in the temporary folder. Raises when a source
    // cannot be opened.
    TUnisciTEL(const QString& NomeRisultato, const QString& NomeFileTemp, const QString& NomeFile1,
               const QString& NomeFile2);
    ~TUnisciTEL() override;

    // Trailer: "Z", fourteen zeros, the counts of records B, C, P, Q and R in nine digits.
    void ScrivoRecordZ() override;

    // ConsideroStudi keeps the second file's records Q, R, S and T.
    void UnisciDisk(bool ConsideroStudi);
    // Writes the result (see TCreaTelematico::Dealloca) and puts it in place.
    bool Dealloca(bool SettoElementi);

    QFile ToFile1;
    QFile ToFile2;

private:
    QString NomeFinale;
};

// The merge's first box (0 first source, 1 second, 2 result) that names no file, an empty
// name or a folder, with what the operator reads of it (NessunFileScelto); -1 when none.
int CasellaSenzaFile(const QString& NomeFile1, const QString& NomeFile2, const QString& NomeRisultato,
                     QStringList& Messaggio);
// The merge as the operator runs it: the three names checked (files chosen, sources
// present, whole records, not the result itself), wait window, merge. True when the result
// was written.
bool UnisciTelematici(const QString& NomeRisultato, const QString& NomeFile1, const QString& NomeFile2);
