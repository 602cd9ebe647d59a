#pragma once
// The take-over of sectioned ASCII files written by other software, and of the registry
// files (".aun", ".au2") that lie beside them.
//
// A take-over file names, declarant by declarant, rows of the declaration tables by
// table id ("[7]") and column ("qa001001=12,50"). Each row updates the declarant's stored
// row or is appended. A take-over is whole or nothing: the file's rows are written in
// one transaction, and any failure rolls back everything it had written.
//
// The routines need no window: the take-over window (KRipresaAsciiForm.h) and the
// product's unattended import both call them.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

inline constexpr const char* LOCK_RIPRESA_ASCII = "Lock ripresa da ascii";
inline constexpr const char* CF_NULLO_AU = "00000000000";

class TRipresaAscii {
public:
    // The mark every written row carries in username: "trv-imp-ascii-" + application code.
    static QString UserNameRipresa();

    // The text lines of a file: CR LF, CR or LF; a byte-order mark selects UTF-8 or UTF-16,
    // otherwise Windows-1252. Raises when it cannot be read.
    static QStringList LeggiRighe(const QString& NomeFile);
    // The text after the first "=" (the whole line without one), upper-cased.
    static QString ValoreDopoUguale(const QString& Riga);
    // The value of the first "NAME=VALUE" line named NomeCampo (case ignored, NAME not
    // trimmed); DefaultValue when there is no list, no such line or an empty value.
    static QString GetCampoTxt(const QStringList* List, const QString& NomeCampo, const QString& DefaultValue);

    // The codice fiscale opened by each "[3]" line, in file order. Raises when "[3]" is the
    // last line.
    QStringList ListCFfromFile(const QString& FileName);
    // The first run of blocks of that codice fiscale, empty lines left out.
    QStringList ListRESfromFile(const QString& FileName, const QString& CF);
    // The first run of rows of table Numres in a block, and how many rows it holds.
    std::optional<QStringList> ListExctractRes(const QStringList& List, int Numres, int& NumOfEle);
    // The next row of table Numres from PosizioneRiga on.
    std::optional<QStringList> ListExctractFinal(const QStringList& List, int Numres);

    // Takes the whole file over. Tipo 1: the progress follows the declarants; Tipo 2 (the
    // unattended import): the file is marked as taken over afterwards. True when every row
    // was written; false (said to the operator) when nothing was kept.
    bool RipresaDaAscii(const QString& NomefileAscii, int Tipo);
    // Overwrites the first three bytes of the file with "[#]", so that its first
    // declarant is not found again.
    static void ModificaAscii(const QString& NomeAscii);

    // Registry files: the lines of record number XXX (from 0) of table id IdRes.
    QStringList ListCFfromAU(const QString& FileName, int IdRes, int XXX);
    // Takes every record of the file over into the table of IdRes. True when every
    // record was written; false (said to the operator) when nothing was kept.
    bool RipresaDaAsciiPerAU(const QString& FileName, int IdRes);

    // Where the last row search stopped (index in the block).
    int PosizioneRiga = 0;
    // Told the percentage reached (0-100) while a take-over runs; may be empty.
    std::function<void(int)> Progresso;

private:
    static QStringList cfDaRighe(const QStringList& Righe);
    // The first run of blocks of every codice fiscale, by code, read in one pass.
    static QHash<QString, QStringList> blocchiDaRighe(const QStringList& Righe);
    // Every record of table IdRes, in file order.
    static QList<QStringList> recordsAU(const QStringList& Righe, int IdRes);
    void ripresaBlocco(const QStringList& Blocco);

    int m_ultimoProgressivo = 0; // key3 of the declarant appended last in the run
    // The highest key3 of the declarants' table, read once a run at its first new declarant.
    std::optional<int> m_massimoProgressivo;
};
