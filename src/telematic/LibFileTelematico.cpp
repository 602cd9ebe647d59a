/*
 * Reads, lists and merges telematic files made of fixed-length records whose first byte gives the
 * type. For the viewer, LeggiRecordTelematici yields whole records and GriglieTelematico cuts them
 * into cells, in the same order as the title and description lists. For the print,
 * StampaTelematico lets TStampaTEL write a text listing in the temporary folder and then converts
 * that listing to a PDF. For the merge, UnisciTelematici checks names and sizes, UnisciDisk passes
 * the records of both sources to the inherited writer, and a final Dealloca is needed to put the
 * result in place.
 */
#include "telematic/LibFileTelematico.h"

#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "platform/UiService.h"
#include "telematic/LibPdf.h"
#include "telematic/PaginaTestoDate.h"

#include <QFileInfo>
#include <QSet>
#include <filesystem>
#include <system_error>

namespace {

constexpr int LR = LUNGHEZZA_RECORD_TELEMATICO;

// Positions count from 1 and both ends are included: 2 to 17 becomes mid(1, 16). Windows-1252 has
// one byte per character, so cutting before decoding cannot split one.
QString Campo(const QByteArray& record, int da, int a)
{
    return Cp1252::decode(record.mid(da - 1, a - da + 1));
}

// The record types whose body is a run of code and value pairs; they share the second grid.
bool TipoElementi(char tipo)
{
    return QByteArrayView("CDEFGHIM").contains(tipo);
}

// The declarant of a record: positions 2-17 without blanks.
QString CodiceFiscale(const QByteArray& record)
{
    return Campo(record, 2, 17).trimmed();
}

// False on a short read, whether from the end of the file or an error; the caller has to tell the
// two apart.
bool LeggiRecord(QFile& f, QByteArray& record)
{
    record = f.read(LR);
    return record.size() == LR;
}

} // namespace

// ---------------------------------------------------------------- reading

bool LeggiRecordTelematici(const QString& NomeFile, QList<QByteArray>& Record, QString& Errore)
{
    Record.clear();
    QFile f(NomeFile);
    if (!f.open(QIODevice::ReadOnly)) {
        Errore = QStringLiteral("Impossibile aprire il file: ") + NomeFile;
        return false;
    }
    // With 1900-byte records, 3800 bytes hold two and 3801 are refused. An empty file passes and
    // gives an empty list with a true result.
    if (f.size() % LR != 0) {
        Errore = QStringLiteral("Lunghezza record non conforme alle specifiche Ministeriali");
        return false;
    }
    QByteArray r;
    while (LeggiRecord(f, r))
        Record.append(r);
    // The size was a multiple of the record length, so stopping before the end means that a read
    // failed. The records read so far are dropped, so that a partial list is not taken for the
    // whole file.
    if (!f.atEnd()) {
        Record.clear();
        Errore = QStringLiteral("Errore di lettura nel file: ") + NomeFile;
        return false;
    }
    return true;
}

// The number returned picks both the cell layout in CelleRecordTelematico and the destination list
// in GriglieTelematico, so a new type has to fit both.
int GrigliaRecordTelematico(char Tipo)
{
    if (Tipo == 'B')
        return 0;
    return TipoElementi(Tipo) ? 1 : 2;
}

QStringList CelleRecordTelematico(const QByteArray& Record)
{
    QStringList celle;
    // An empty record is given a blank type, which falls into the third grid instead of reading a
    // byte that does not exist.
    const char tipo = Record.isEmpty() ? ' ' : Record[0];
    const int griglia = GrigliaRecordTelematico(tipo);
    // These types have no layout known here, so each position becomes a cell of its own.
    if (griglia == 2) {
        for (int p = 1; p <= LR; ++p)
            celle << Campo(Record, p, p);
        return celle;
    }
    // The seven leading cells cover positions 1 to 89 without gaps. TitoliTesta and
    // DescrizioniTesta list the same seven in the same order, so a change here has to be made
    // there too.
    celle << Campo(Record, 1, 1) << Campo(Record, 2, 17) << Campo(Record, 18, 25) << Campo(Record, 26, 28)
          << Campo(Record, 29, 53) << Campo(Record, 54, 73) << Campo(Record, 74, 89);
    if (griglia == 0) {
        // Position 90 onward goes one character per cell: 7 leading cells plus 1811 make 1818, the
        // number of titles in TitoliRecordB.
        for (int p = 90; p <= LR; ++p)
            celle << Campo(Record, p, p);
    } else {
        for (int n = 1; n <= ELEMENTI_PER_RECORD; ++n) {
            // Elements follow one another without gaps: for n = 1 the start is the first element's
            // position itself, and each further one starts a whole element length later. The code
            // takes the first part of the element and the value takes what remains.
            const int da = POSIZIONE_PRIMO_ELEMENTO + LUNGHEZZA_ELEMENTO * (n - 1);
            celle << Campo(Record, da, da + LUNGHEZZA_CODICE_ELEMENTO - 1)
                  << Campo(Record, da + LUNGHEZZA_CODICE_ELEMENTO, da + LUNGHEZZA_ELEMENTO - 1);
        }
    }
    return celle;
}

namespace {
// Seven titles, one for each leading cell of CelleRecordTelematico; one more or one less would
// shift the titles of all the columns that follow.
QStringList TitoliTesta()
{
    return {QStringLiteral("[]"),           QStringLiteral("Dichiarante"),
            QStringLiteral("Progressivo"),  QStringLiteral("Spazio utente"),
            QStringLiteral("Non utilizzato"), QStringLiteral("Spazio utente"),
            QStringLiteral("Identificativo produttore")};
}

// Parallel to TitoliTesta: entry by entry, the tip of the title at the same index.
QStringList DescrizioniTesta()
{
    return {QStringLiteral("Tipo record (posizione 1)"),
            QStringLiteral("Codice fiscale del dichiarante (posizioni 2-17)"),
            QStringLiteral("Progressivo del modulo (posizioni 18-25)"),
            QStringLiteral("Spazio a disposizione dell'utente (posizioni 26-28)"),
            QStringLiteral("Spazio non utilizzato (posizioni 29-53)"),
            QStringLiteral("Spazio a disposizione dell'utente (posizioni 54-73)"),
            QStringLiteral("Identificativo del produttore del software (posizioni 74-89)")};
}

// A column of one character: its place in the record, said as such.
QString Posizione(int p)
{
    return QStringLiteral("Pos. ") + IntToStr(p);
}
} // namespace

// Position 90 has a title of its own, so the numbered ones start at 91. The total is 7 + 1 + 1810
// = 1818, as many as the cells of a record B.
QStringList TitoliRecordB()
{
    QStringList t = TitoliTesta();
    t << QStringLiteral("Flag conferma");
    for (int p = 91; p <= LR; ++p)
        t << Posizione(p);
    return t;
}

// The titles repeat for each element, since a cell's meaning depends on the code beside it and not
// on its column. The viewer recognises the value columns by the exact text "Valore" and widens
// them.
QStringList TitoliRecordC()
{
    QStringList t = TitoliTesta();
    for (int n = 1; n <= ELEMENTI_PER_RECORD; ++n)
        t << QStringLiteral("Codice") << QStringLiteral("Valore");
    return t;
}

QStringList TitoliAltri()
{
    QStringList t;
    for (int p = 1; p <= LR; ++p)
        t << Posizione(p);
    return t;
}

// Has to stay as long as TitoliRecordB and in the same order, because the viewer pairs the two
// lists by index.
QStringList DescrizioniRecordB()
{
    QStringList d = DescrizioniTesta();
    d << QStringLiteral("Flag di conferma (posizione 90)");
    for (int p = 91; p <= LR; ++p)
        d << QStringLiteral("Posizione ") + IntToStr(p) + QStringLiteral(" del record");
    return d;
}

QStringList DescrizioniRecordC()
{
    QStringList d = DescrizioniTesta();
    for (int n = 1; n <= ELEMENTI_PER_RECORD; ++n) {
        // The same start formula as in CelleRecordTelematico, so that the positions named in the
        // tip are those the cell was cut from.
        const int da = POSIZIONE_PRIMO_ELEMENTO + LUNGHEZZA_ELEMENTO * (n - 1);
        d << QStringLiteral("Codice del campo %1 (posizioni %2-%3)")
                 .arg(IntToStr(n), IntToStr(da), IntToStr(da + LUNGHEZZA_CODICE_ELEMENTO - 1))
          << QStringLiteral("Valore del campo %1 (posizioni %2-%3)")
                 .arg(IntToStr(n), IntToStr(da + LUNGHEZZA_CODICE_ELEMENTO), IntToStr(da + LUNGHEZZA_ELEMENTO - 1));
    }
    return d;
}

QStringList DescrizioniAltri()
{
    QStringList d;
    for (int p = 1; p <= LR; ++p)
        d << QStringLiteral("Posizione ") + IntToStr(p) + QStringLiteral(" del record");
    return d;
}

// Keeps the file's order within each grid. Each record needs at least its type byte, which the
// whole records of LeggiRecordTelematici have.
TGriglieTelematico GriglieTelematico(const QList<QByteArray>& Record, const std::function<void(int, int)>& Progresso)
{
    TGriglieTelematico g;
    const int totale = int(Record.size());
    for (int i = 0; i < totale; ++i) {
        // The callback is optional, and an empty std::function would throw if called. Its count
        // starts at 1.
        if (Progresso)
            Progresso(i + 1, totale);
        const QByteArray& r = Record[i];
        switch (GrigliaRecordTelematico(r[0])) {
        case 0:
            g.RecordB.append(CelleRecordTelematico(r));
            break;
        case 1:
            g.RecordC.append(CelleRecordTelematico(r));
            break;
        default:
            g.Altri.append(CelleRecordTelematico(r));
        }
    }
    return g;
}

// ---------------------------------------------------------------- listing

QStringList RigheStampaRecord(const QByteArray& Record)
{
    const char tipo = Record[0];
    QStringList righe;
    righe << QStringLiteral("Record di tipo = ") + Campo(Record, 1, 1);
    // The types in this list are printed under a ruler of positions, the others in the compact
    // layout. The split differs from that of the viewer's grids: a record P goes to the third grid
    // there, yet is listed here like a record C.
    if (!QByteArrayView("ABZSUTXV").contains(tipo)) {
        righe << QStringLiteral("     |") + Campo(Record, 1, 89);
        // Eighteen lines of 96 characters: the last one starts at 90 + 17 * 96 = 1722 and ends at
        // 1817, which is why the closing line starts at 1818 and holds the remaining 83.
        for (int da = 90; da <= 1722; da += 96)
            righe << QStringLiteral("     |") + Campo(Record, da, da + 95);
        righe << QStringLiteral("     |") + Campo(Record, 1818, LR);
    } else {
        righe << QStringLiteral("*****|----+----1----+----2----+----3----+----4----+----5"
                                "----+----6----+----7----+----8----+----9----+----0");
        // Nineteen lines of 100 characters, the last from 1801 to 1900, which lines up with the
        // hundred columns of the ruler.
        for (int da = 1; da <= 1801; da += 100) {
            const QString inizio = IntToStr(da);
            // The start position is right-aligned in five columns, as wide as the ruler's
            // asterisks: 101 gets two blanks before it and 1801 gets one.
            righe << QString(5 - inizio.size(), QLatin1Char(' ')) + inizio + QLatin1Char('|')
                         + Campo(Record, da, da + 99);
        }
    }
    // the record's own line end must not break the listing's lines
    for (QString& r : righe) {
        r.replace(QLatin1Char('\r'), QLatin1Char(' '));
        r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return righe;
}

// The one place that builds this name: TStampaTEL deletes and writes the file and StampaTelematico
// converts it, so they have to agree on it.
QString NomeFileListaTelematico()
{
    return GetDirectoryTemp() + QStringLiteral("tel2pdf");
}

QString NomeFilePdfTelematico()
{
    return PrgConf.Dirs.Documenti + QStringLiteral("Telematico-") + PrgConf.AppInfo.UserName + QStringLiteral(".pdf");
}

// The whole print runs in the constructor, and callers read the outcome from Stampato. The old
// listing is removed before the file is checked, so a refused file leaves no listing at all.
// Exceptions raised in the body are logged here and leave Stampato false.
TStampaTEL::TStampaTEL(const QString& NomeRisultato)
    : TCreaTelematico(NomeRisultato, QString(), false, STAMPA)
{
    // True while the text page is open, so that the handler frees it only if it was set up.
    bool pagina = false;
    try {
        // each print starts from an empty listing: the PDF shows this file only
        if (QFileInfo::exists(NomeFileListaTelematico()) && !QFile::remove(NomeFileListaTelematico()))
            throw EOSError(QStringLiteral("Impossibile cancellare il file: ") + NomeFileListaTelematico());
        if (!QFileInfo(NomeRisultato).isFile()) {
            ViewMessaggio({QStringLiteral("File da elaborare non trovato")}, QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        QList<QByteArray> record;
        QString errore;
        if (!LeggiRecordTelematici(NomeRisultato, record, errore)) {
            // A wrong size gets the print's own wording; a failure to open or read keeps the text
            // set by the reader.
            if (QFileInfo(NomeRisultato).size() % LR != 0)
                errore = QStringLiteral("Lunghezza Record non Conforme nel file!!");
            ViewMessaggio({errore}, QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        InizializzaCollection(120);
        pagina = true;
        int riga = 0;
        auto scrivi = [&riga](const QString& testo) { ScriviCollection(++riga, 1, 110, testo); };
        scrivi(QStringLiteral("Stampa del file: ") + NomeRisultato);
        scrivi(QStringLiteral("Numero record rilevati: ") + IntToStr(record.size()));
        for (const QByteArray& r : record)
            for (const QString& testo : RigheStampaRecord(r))
                scrivi(testo);
        Stampato = ScaricaCollection(riga, NomeFileListaTelematico());
        LiberaCollection();
        pagina = false;
    } catch (...) {
        if (pagina)
            LiberaCollection();
        Stampato = false;
        LogEccezioneParametri(QStringLiteral("stampatelematico"), {QStringLiteral("Nome file: ") + NomeRisultato});
    }
}

// Apri is passed on to the PDF conversion. The result tells whether the listing was made, not how
// the conversion went.
bool StampaTelematico(const QString& NomeFile, bool Apri)
{
    bool stampato = false;
    {
        // The inner block destroys the print object before the listing is converted, so its
        // outcome is copied out first.
        TStampaTEL stampa(NomeFile);
        stampa.Dealloca(false);
        stampato = stampa.Stampato;
    }
    // a refused file gets no PDF: an earlier listing must not pass for this one
    if (stampato)
        ConvertTextFileToPDF(NomeFileListaTelematico(), NomeFilePdfTelematico(), 9, true, Apri, false);
    return stampato;
}

// ---------------------------------------------------------------- merge

TUnisciTEL::TUnisciTEL(const QString& NomeRisultato, const QString& NomeFileTemp, const QString& NomeFile1,
                       const QString& NomeFile2)
    : TCreaTelematico(NomeRisultato + QStringLiteral(".parziale"), NomeFileTemp, true, TELEMATICO)
    , NomeFinale(NomeRisultato)
{
    // Both sources are opened up front, so a missing one raises from the constructor before any
    // record has been copied.
    for (QFile* f : {&ToFile1, &ToFile2}) {
        f->setFileName(f == &ToFile1 ? NomeFile1 : NomeFile2);
        if (!f->open(QIODevice::ReadOnly))
            throw EOSError(QStringLiteral("Manca il file: ") + f->fileName());
    }
}

TUnisciTEL::~TUnisciTEL() = default;

// Overrides the writer's trailer, so the counts are those of the merged supply and not those of
// either source.
void TUnisciTEL::ScrivoRecordZ()
{
    ScrivoBufferA(1, 1, QStringLiteral("Z"));
    ScrivoBufferA(2, 14, QString(14, QLatin1Char('0')));
    int da = 16;
    // The counts stand side by side in this order, nine positions each: B at 16, C at 25, P at 34,
    // Q at 43 and R at 52, ending at 60. Changing the order changes which count a reader of the
    // trailer finds.
    for (const char tipo : {'B', 'C', 'P', 'Q', 'R'}) {
        ScrivoBufferN(da, 9, IntToStr(TotRecord(QLatin1Char(tipo))));
        da += 9;
    }
}

// The first file has to be read in full before the second, because its declarants decide which of
// the second file's records are kept.
void TUnisciTEL::UnisciDisk(bool ConsideroStudi)
{
    QSet<QString> dichiaranti;
    QByteArray r;
    ToFile1.seek(0);
    while (LeggiRecord(ToFile1, r)) {
        // Header and trailer do not belong to a declarant, so their positions 2-17 must not enter
        // the set.
        if (r[0] != 'A' && r[0] != 'Z')
            dichiaranti.insert(CodiceFiscale(r));
        BufRec = r;
        ScrivoRecordHd();
    }
    ToFile2.seek(0);
    while (LeggiRecord(ToFile2, r)) {
        const char tipo = r[0];
        // Applies to the second file only: records of these types in the first one are copied
        // whatever the flag says.
        if (!ConsideroStudi && QByteArrayView("QRST").contains(tipo))
            continue;
        // The first file supplies header and declarations, so taking these too would double them.
        if (tipo == 'A' || tipo == 'Z' || tipo == 'B')
            continue;
        // For example, a record C is kept if its declarant has a record of any type other than A
        // and Z in the first file, and is dropped otherwise. Both codes are trimmed, so padding
        // does not affect the comparison.
        if (!dichiaranti.contains(CodiceFiscale(r)))
            continue;
        BufRec = r;
        ScrivoRecordHd();
    }
    // With the sources closed, the object is good for one merge.
    ToFile1.close();
    ToFile2.close();
    PulisciBuffer();
}

// Has to be called on the finished merge: the destructor does not rename anything, so without this
// call the result stays under its partial name.
bool TUnisciTEL::Dealloca(bool SettoElementi)
{
    // The name is copied before the inherited call closes the work, as it is needed afterwards for
    // the rename and for the clean-up.
    const QString parziale = TempNomeFile;
    if (!TCreaTelematico::Dealloca(SettoElementi))
        return false;
    std::error_code ec;
    // The partial name is the final one with a suffix, so both are in the same folder and the
    // rename does not cross volumes. It replaces an existing file, and the error code overload
    // reports a failure without throwing.
    std::filesystem::rename(QFileInfo(parziale).filesystemAbsoluteFilePath(),
                            QFileInfo(NomeFinale).filesystemAbsoluteFilePath(), ec);
    if (ec) {
        QFile::remove(parziale);
        ViewMessaggio({QStringLiteral("Impossibile scrivere il file: ") + NomeFinale,
                       QString::fromStdString(ec.message())},
                      QStringLiteral("Errore"), MSG_KIND_ERRORE);
        return false;
    }
    return true;
}

// The index returned follows the order of the boxes in the merge window, which uses it to pick the
// one to focus.
int CasellaSenzaFile(const QString& NomeFile1, const QString& NomeFile2, const QString& NomeRisultato,
                     QStringList& Messaggio)
{
    const std::pair<QString, QString> caselle[] = {{NomeFile1, QStringLiteral("come primo file d'origine")},
                                                   {NomeFile2, QStringLiteral("come secondo file d'origine")},
                                                   {NomeRisultato, QStringLiteral("come file finale")}};
    for (int i = 0; i < 3; ++i) {
        // Overwritten at each turn, so the list is empty when -1 is returned and otherwise holds
        // the text for the first box at fault.
        Messaggio = NessunFileScelto(caselle[i].first, caselle[i].second);
        if (!Messaggio.isEmpty())
            return i;
    }
    return -1;
}

// Repeats the check made by the merge window, so the rules also hold for a caller that passes
// names directly.
bool UnisciTelematici(const QString& NomeRisultato, const QString& NomeFile1, const QString& NomeFile2)
{
    QStringList nessuno;
    if (CasellaSenzaFile(NomeFile1, NomeFile2, NomeRisultato, nessuno) >= 0) {
        ViewMessaggio(nessuno, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    // Only the sources have to exist; the result may be a new name.
    for (const QString& nome : {NomeFile1, NomeFile2}) {
        if (!QFileInfo(nome).isFile()) {
            ViewMessaggio({QStringLiteral("Manca il file: ") + nome}, QStringLiteral("Errore"), MSG_KIND_ERRORE);
            return false;
        }
        // a partial record would shift every record after it
        if (QFileInfo(nome).size() % LR != 0) {
            ViewMessaggio({QStringLiteral("Lunghezza record non conforme alle specifiche Ministeriali"),
                           QStringLiteral("Nome file: ") + nome},
                          QStringLiteral("Errore"), MSG_KIND_ERRORE);
            return false;
        }
    }
    // Held until the function returns, so the wait window covers the merge and the final rename,
    // also when an exception is caught.
    std::unique_ptr<UiProgress> attesa =
        Ui().beginProgress(UiProgressKind::Wait, QStringLiteral("Unione dei file telematici in corso..."), 0, false);
    try {
        TUnisciTEL unisci(NomeRisultato, GetDirectoryTemp() + QStringLiteral("tempunisci"), NomeFile1, NomeFile2);
        // False leaves out the second file's records Q, R, S and T.
        unisci.UnisciDisk(false);
        return unisci.Dealloca(false);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("unisciTelematici"),
                              {QStringLiteral("File finale: ") + NomeRisultato,
                               QStringLiteral("File d'origine: ") + NomeFile1,
                               QStringLiteral("Secondo file: ") + NomeFile2});
        return false;
    }
}
