/*
 * Fills PDF templates page by page, joins the pages into one output, and offers separate tools for
 * merging files and turning images or text into PDF. The page functions share one state and need
 * this order: FastInizializzaPdf, then for each page fastInitpagepdf, the FastScrivodatopdf calls
 * and FastDonePagePdf or FastScartaPaginaPdf, and at the end FastGeneraMostraPdf. Between
 * InitPdfTotale and DonePdfTotale the outputs are gathered in a list instead of being opened one
 * by one. Values are placed by a box map whose n-th section belongs to page n.
 */
#include "telematic/LibPdf.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibConfig.h"
#include "frame/LibFile.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "masks/LibDichiarazioneAnno.h"
#include "platform/Cp1252.h"
#include "telematic/AdSplashCrea_PDF.h"
#include "telematic/LibPrnPdf.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <cmath>
#include <memory>

namespace {

// The list inside the PDF object that holds the saved page files: FastDonePagePdf adds to it,
// FastGeneraMostraPdf reads and empties it.
const QString LISTA_FAST = QStringLiteral("fastpdf");
const QString CRLF = QStringLiteral("\r\n");

// State carried from one page function to the next. It describes a single output at a time, so two
// outputs cannot be built in alternation.
struct TStatoPipeline {
    std::unique_ptr<ZiROVIradeDIZ> Pdf;
    std::unique_ptr<TMappaBoxPdf> BoxMap;
    // The loaded template's document inside Pdf; 0 means no page is open, and the writing
    // functions then skip their work.
    int IdPagina = 0;
    // Belongs to the document of the open page, so it is taken anew for each page.
    int FontPagina = 0;
    QString FilePdf;
    bool CopiaDocumentale = false;
    QString TempoElaborazione;
    QString VersioneLibreria;
    // Doubles as the mode switch: null means that each output is opened as soon as it is ready,
    // otherwise its path is added here for DonePdfTotale.
    std::unique_ptr<QStringList> ListaPdf;
    std::unique_ptr<TAdSplashCrea_PDF> Splash;
    QString UltimaLista;
};

TStatoPipeline& stato()
{
    static TStatoPipeline s;
    return s;
}

// An empty folder stays empty, since a slash alone would turn a relative path into one from the
// root.
QString conBarra(const QString& cartella)
{
    if (cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')) || cartella.endsWith(QLatin1Char('\\')))
        return cartella;
    return cartella + QLatin1Char('/');
}

QString testoTempo()
{
    return QStringLiteral(" Elaborato in: ") + TempoTrascorso() + QStringLiteral(" secondi");
}

// A null label3 leaves the third label as it is, while an empty but non-null one would blank it.
// The time is stored even when there is no splash window.
void etichette(const QString& label2, const QString& label3)
{
    TStatoPipeline& s = stato();
    s.TempoElaborazione = label2;
    if (!s.Splash)
        return;
    s.Splash->SetLabel(2, label2);
    if (!label3.isNull())
        s.Splash->SetLabel(3, label3);
    s.Splash->Repaint();
}

// Appends lines to a text file in the program's code page, creating it with a header.
bool aggiungiRighe(const QString& nomeFile, const QString& intestazione, const QStringList& righe)
{
    QFile f(nomeFile);
    // Read before the opening, which creates the file: afterwards it would always exist and the
    // header would never be written.
    const bool nuovo = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QString testo;
    if (nuovo && !intestazione.isEmpty())
        testo += intestazione + CRLF;
    for (const QString& r : righe)
        testo += r + CRLF;
    const QByteArray dati = Cp1252::encodeLossy(testo);
    return f.write(dati) == dati.size();
}

} // namespace

// ---------------------------------------------------------------- box map

bool TMappaBoxPdf::Carica(const QString& nomeFile)
{
    QFile f(nomeFile);
    // When the file cannot be opened, the sections and the name loaded earlier stay unchanged.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    CaricaTesto(Cp1252::decode(f.readAll()));
    m_nomeFile = nomeFile;
    return true;
}

// Sections count by position and their names are dropped: the first "[...]" is page 1, the second
// page 2, so reordering them in the file moves the fields to other pages. Blank lines, lines
// starting with ";" and entries before the first section are ignored.
void TMappaBoxPdf::CaricaTesto(const QString& testo)
{
    m_sezioni.clear();
    const QStringList righe = QString(testo).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (const QString& grezza : righe) {
        const QString riga = grezza.trimmed();
        if (riga.isEmpty() || riga.startsWith(QLatin1Char(';')))
            continue;
        if (riga.startsWith(QLatin1Char('[')) && riga.endsWith(QLatin1Char(']'))) {
            m_sezioni.emplace_back();
            continue;
        }
        // The split is at the first "=", so a value may contain others. The test covers both a
        // line without "=" (-1) and one without a name before it (0).
        const qsizetype uguale = riga.indexOf(QLatin1Char('='));
        if (uguale <= 0 || m_sezioni.empty())
            continue;
        m_sezioni.back().emplace_back(riga.left(uguale).trimmed(), riga.mid(uguale + 1).trimmed());
    }
}

// Sections are counted from 1, like pages. Names match without regard to case and the first of two
// equal ones wins. A section out of range, a missing field and an empty value all answer an empty
// string, which DrawTextPDF reads as "not on this page".
QString TMappaBoxPdf::Valore(int sezione, const QString& campo) const
{
    if (sezione < 1 || sezione > int(m_sezioni.size()))
        return QString();
    for (const auto& [chiave, valore] : m_sezioni[size_t(sezione - 1)])
        if (chiave.compare(campo, Qt::CaseInsensitive) == 0)
            return valore;
    return QString();
}

// Each number needs its closing ";": "10;20;100;12;" splits into five pieces and the first four
// are read, while "10;20;100;12" loses the 12 and leaves the fourth number at 0. Missing or
// unreadable numbers are 0 too.
TBoxPdf LeggiBoxPdf(const QString& valore)
{
    double numeri[4] = {0, 0, 0, 0};
    const QStringList parti = valore.split(QLatin1Char(';'));
    // the piece after the last ";" is not a number of the box
    for (int i = 0; i < 4 && i < parti.size() - 1; ++i)
        numeri[i] = StrToFloatDef(parti[i].trimmed(), 0);
    return TBoxPdf{numeri[0], numeri[1], numeri[2], numeri[3]};
}

// ---------------------------------------------------------------- drawing

bool DrawTextPDF(ZiROVIradeDIZ* Pdf, const TMappaBoxPdf* BoxMap, const QString& Campo, const QString& Valore,
                 int FontID, quint8 Allineamento, int DimensioneTesto, bool Adatta, quint8 Opzioni)
{
    // A template without a map has no boxes to fill, which counts as success and not as an error.
    if (!BoxMap)
        return true;
    try {
        if (!Pdf)
            GeneraEccezione(QStringLiteral("Documento PDF non disponibile"));
        // The value is written on every page whose section has the field, so one call can fill
        // several pages. A field found in no section draws nothing and still answers true.
        for (int n = 1; n <= BoxMap->NumeroSezioni(); ++n) {
            Pdf->SelezionaPagina(n);
            Pdf->SelezionaFont(FontID);
            Pdf->ImpostaDimensioneTesto(DimensioneTesto);
            const QString valoreBox = BoxMap->Valore(n, Campo);
            if (valoreBox.isEmpty())
                continue;
            // Tested only after a box was found: a map with more sections than the template has
            // pages does harm only if this field is placed on a page that is not there.
            if (n > Pdf->NumeroPagine())
                GeneraEccezione(QStringLiteral("Il modello non ha la pagina ") + IntToStr(n));
            TBoxPdf b = LeggiBoxPdf(valoreBox);
            Pdf->ImpostaAllineamento(Allineamento);
            // A negative size means that the box extends the other way from its point: y 100 with
            // height -12 becomes y 88 with height 12. The same is done for the width, and it must
            // come before the 2-point margins.
            if (b.h < 0) {
                b.y -= std::fabs(b.h);
                b.h = std::fabs(b.h);
            }
            if (b.w < 0) {
                b.x -= std::fabs(b.w);
                b.w = std::fabs(b.w);
            }
            // once the box runs rightwards, the 2 points off its edge come out of its width,
            // so that a value fitted to the box stays inside it
            if (Allineamento == TPdfFile::ALLINEA_SINISTRA) {
                // Left edge and width change together so that the right edge stays put: x 50 and
                // width 100 become 52 and 98, still ending at 150. Right alignment below gives up
                // only width, ending the text at 148.
                b.x += 2;
                b.w -= 2;
            } else if (Allineamento == TPdfFile::ALLINEA_DESTRA) {
                b.w -= 2;
            }
            // A box lower than one line, such as one whose height was left at 0, is raised to the
            // height of the text. The height depends on the font and size selected above.
            if (b.h < Pdf->AltezzaTesto())
                b.h = Pdf->AltezzaTesto();
            // The width is measured with the font and size set for this page. A value that is too
            // wide is fitted only if the caller asked for it, and Opzioni has no part in that
            // case.
            if (Adatta && Pdf->LarghezzaTesto(Valore) > b.w)
                Pdf->AdattaBoxTesto(b.x, b.y, b.w, b.h, Valore, 0);
            else
                Pdf->DisegnaBoxTesto(b.x, b.y, b.w, b.h, Valore, Opzioni);
            // Drawn after all the corrections, so the frame shows the box actually used and not
            // the one in the map.
            if (PrgConf.CommandLine.ShowBoxPDF)
                Pdf->DisegnaRiquadro(b.x, b.y, b.w, b.h);
        }
        return true;
    } catch (...) {
        // The failure is logged with the field and the map's name and becomes false, so that one
        // bad field does not stop the rest of the page.
        LogEccezioneParametri(QStringLiteral("DrawTextPDF"),
                              {BoxMap->NomeFile().isEmpty() ? QStringLiteral("File coordinate non trovato")
                                                            : QStringLiteral("NomeFileIni: ") + BoxMap->NomeFile(),
                               QStringLiteral("NomeCampo: ") + Campo, QStringLiteral("Valore: ") + Valore});
        return false;
    }
}

QString PiePaginaPredefinitoPdf()
{
    return QStringLiteral("Modello prodotto con il programma ") +
           (PrgConf.AppInfo.Titolo.isEmpty() ? QStringLiteral("Dazaderuvuved 770 - 2025") : PrgConf.AppInfo.Titolo);
}

void StampaPiePaginaPdf(ZiROVIradeDIZ& Pdf, const QString& Testo)
{
    QString testo = Testo;
    QString base = PrgConf.AppInfo.RootBase;
    // Both kinds of slash are brought to one, so that the comparison does not depend on how the
    // folder was written.
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (base.compare(QStringLiteral("Telvacor/"), Qt::CaseInsensitive) != 0)
        testo = PrgConf.Copyright.Azienda + QLatin1Char(' ') + PrgConf.Copyright.Indirizzo + QLatin1Char(' ') +
                PrgConf.Copyright.Citta;
    // The loop moves the selection, so the page selected on entry is remembered and put back at
    // the end.
    const int pagina = Pdf.PaginaSelezionata();
    for (int n = 1; n <= Pdf.NumeroPagine(); ++n) {
        Pdf.SelezionaPagina(n);
        Pdf.SelezionaFont(Pdf.AggiungiFontStandard(TPdfFile::FONT_HELVETICA));
        Pdf.ImpostaDimensioneTesto(6);
        Pdf.DisegnaTestoRuotato(13, 450, 90, testo);
    }
    Pdf.SelezionaPagina(pagina);
}

// Date and protocol share the same spot, so a single text is prepared and the protocol takes the
// date's place when it is printed. The protocol is the key99 of the declaration whose key1 is the
// current tax code.
void StampaDataProtocolloPdf(ZiROVIradeDIZ& Pdf)
{
    QString testo;
    if (PrgConf.Impostazioni.Globale.StampaDataSuPdf)
        testo = QStringLiteral("data/ora di stampa: ") + DateToStr(QDate::currentDate()) + QLatin1Char(' ') +
                TimeToStr(QTime::currentTime());
    if (PrgConf.ProtocolloEntratel.StampaProtocollo) {
        const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes > 0 ? PrgConf.SelDich.IdRes : 3, meNessuno);
        // Without a table name no query is run, and the text prepared so far stays.
        TUniQuery* q = tabella.isEmpty() ? nullptr
                                         : EseguiQuery(SQLSelect({QStringLiteral("key99")}) + SQLFrom(tabella) +
                                                           SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                                                       PrgConf.CurrDich.CodFiscReale)),
                                                       false, QString(), false);
        if (q) {
            testo = GetValoreCampo(q, QStringLiteral("key99"), QString(), false, varString).toString().trimmed();
            if (!testo.isEmpty())
                testo = QStringLiteral("Protocollo Entratel: ") + testo;
            ChiudiDataSet(q);
        }
    }
    // With nothing to print the pages are not touched, not even to select a font.
    if (testo.isEmpty())
        return;
    const int pagina = Pdf.PaginaSelezionata();
    for (int n = 1; n <= Pdf.NumeroPagine(); ++n) {
        Pdf.SelezionaPagina(n);
        Pdf.SelezionaFont(Pdf.AggiungiFontStandard(TPdfFile::FONT_HELVETICA));
        Pdf.ImpostaDimensioneTesto(6);
        Pdf.DisegnaTesto(13, 830, testo);
    }
    Pdf.SelezionaPagina(pagina);
}

// Writes the "not verified" notice across each page of the selected document and a note on how to
// remove it. Font and size are put back page by page, because fastInitpagepdf has already selected
// the font for the fields.
void StampaFiligranaPdf(ZiROVIradeDIZ& Pdf)
{
    const int pagina = Pdf.PaginaSelezionata();
    for (int n = 1; n <= Pdf.NumeroPagine(); ++n) {
        Pdf.SelezionaPagina(n);
        // On a page 842 points high this gives 817, and the slanted text starts at 817 - 150 =
        // 667.
        const double a = std::round(Pdf.AltezzaPagina()) - 25;
        const double dimensione = Pdf.DimensioneTesto();
        const int font = Pdf.FontSelezionato();
        Pdf.SelezionaFont(Pdf.AggiungiFontStandard(TPdfFile::FONT_COURIER_BOLD));
        Pdf.ImpostaDimensioneTesto(45);
        Pdf.ImpostaModoTesto(TPdfFile::TESTO_CONTORNO);
        Pdf.ImpostaColoreTesto(1, 0, 0);
        Pdf.DisegnaTestoRuotato(40, a - 150, 45, QStringLiteral("Dichiarazione non verificata"));
        // Back to filled letters before the note, which would otherwise be drawn in outline. The
        // red stays for the note and goes back to black only after it.
        Pdf.ImpostaModoTesto(TPdfFile::TESTO_PIENO);
        Pdf.ImpostaDimensioneTesto(8);
        Pdf.DisegnaTesto(20, 5,
                         QStringLiteral("NOTA: Per eliminare la dicitura \"Dichiarazione non verificata\" barrare il "
                                        "flag \"dichiarazione verificata\""));
        Pdf.ImpostaColoreTesto(0, 0, 0);
        Pdf.ImpostaDimensioneTesto(dimensione);
        Pdf.SelezionaFont(font);
    }
    Pdf.SelezionaPagina(pagina);
}

// ---------------------------------------------------------------- output sequence

void FastInizializzaPdf(const QString& NameA, const QString& NameB, const QString& NameC, bool InDocumenti,
                        bool DocuWare, QString& FilePdf)
{
    TStatoPipeline& s = stato();
    try {
        AvviaCronometro();
        // NameB "770", NameA "ABC" and NameC "1/2" give "770-ABC-12.PDF": the slashes are taken
        // out because they would split the path. Only the first 35 characters are kept before the
        // extension, so what tells two outputs apart must come early in the name.
        QString nome = NameB + QLatin1Char('-') + NameA;
        if (!NameC.isEmpty())
            nome += QLatin1Char('-') + QString(NameC).remove(QLatin1Char('/'));
        nome = nome.left(35) + QStringLiteral(".PDF");
        const QString cartella = conBarra(InDocumenti ? PrgConf.Dirs.Documenti : GetDirectoryTemp());
        const QString uscita = cartella + nome;
        // The copy to the document archive needs both the caller's request and the registry key;
        // FastGeneraMostraPdf acts on it later.
        s.CopiaDocumentale =
            DocuWare && ValueRegExists(HKEY_LOCAL_MACHINE, QStringLiteral("\\SOFTWARE\\DOCUNET\\DocuWare"));

        s.Splash = std::make_unique<TAdSplashCrea_PDF>();
        s.Splash->Repaint();
        s.Splash->SetLabel(1, QStringLiteral("Generazione: ") + QFileInfo(uscita).fileName());
        etichette(testoTempo(), QStringLiteral("Creazione del PDF - fast"));

        // The caller gets the path here and must hand it back to FastGeneraMostraPdf, which does
        // nothing with an empty one. After an earlier exception FilePdf keeps the value it came in
        // with.
        FilePdf = uscita;
        s.FilePdf = uscita;
        // Whatever an unfinished output left open is dropped. ListaPdf is left alone, because a
        // total runs across several outputs.
        s.Pdf.reset();
        s.BoxMap.reset();
        s.IdPagina = 0;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("FastInizializzaPdf"),
                              {QStringLiteral("NameA: ") + NameA, QStringLiteral("NameB: ") + NameB,
                               QStringLiteral("NameC: ") + NameC});
    }
}

// Opens a template as the current page: loads it with its box map, stamps footer, date or protocol
// and, if needed, the watermark, then selects the font for the fields. Copia distinguishes the
// form fields of pages made from the same template.
void fastInitpagepdf(const QString& Template, const QString& Footer, int Copia, bool Verificata)
{
    TStatoPipeline& s = stato();
    try {
        try {
            // The PDF object is made with the first page and lives until FastGeneraMostraPdf. Its
            // file list is emptied only here, so the later pages add to the earlier ones.
            if (!s.Pdf) {
                s.Pdf = std::make_unique<ZiROVIradeDIZ>();
                s.Pdf->SvuotaListaFile(LISTA_FAST);
                s.VersioneLibreria = TPdfFile::Versione();
            }
            const QString temp = conBarra(GetDirectoryTemp());
            const QString filePagina = temp + Template;
            // Only the last extension is replaced: "quadro.a.pdf" looks for "quadro.a.ini".
            const QString fileMappa = temp + QFileInfo(Template).completeBaseName() + QStringLiteral(".ini");
            // A copy already in the temporary folder is used as it is; template and map are
            // extracted only when missing there. A template replaced in the archive therefore
            // shows only once the old copy is gone.
            if (!QFile::exists(filePagina))
                FileTabellaToFile(Template, temp);

            s.IdPagina = s.Pdf->CaricaDaFile(filePagina);
            // The work goes on without a page: IdPagina stays 0, FastScrivodatopdf skips the
            // values and FastDonePagePdf reports that there is nothing to save.
            if (s.IdPagina == 0)
                ViewMessaggio({QStringLiteral("Errore nella lettura del PDF:") + filePagina}, QString(),
                              MSG_KIND_ERRORE);
            const QString footer = Footer.isEmpty() ? PiePaginaPredefinitoPdf() : Footer;

            if (!QFile::exists(fileMappa))
                FileTabellaToFile(QFileInfo(fileMappa).fileName(), temp);
            s.BoxMap = std::make_unique<TMappaBoxPdf>();
            // Without a readable map the pointer is emptied, and DrawTextPDF then writes nothing
            // and reports no error.
            if (!s.BoxMap->Carica(fileMappa))
                s.BoxMap.reset();

            if (s.IdPagina == 0) {
                // nothing to stamp or fill: the fields of this page are skipped
                s.FontPagina = 0;
            } else {
                // Origin and unit come before the stamps, whose fixed positions are counted from
                // the top-left corner.
                s.Pdf->ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
                s.Pdf->ImpostaUnita(0);
                StampaPiePaginaPdf(*s.Pdf, footer);
                StampaDataProtocolloPdf(*s.Pdf);
                // Selected after the two stamps, which leave their own font and size behind. The
                // watermark that may follow restores this one.
                s.FontPagina = s.Pdf->AggiungiFontStandard(TPdfFile::FONT_COURIER_BOLD);
                s.Pdf->SelezionaFont(s.FontPagina);
                if (!Verificata && PrgConf.GestioneVerificata)
                    StampaFiligranaPdf(*s.Pdf);
            }
            if (s.Splash)
                s.Splash->SetCaption(QStringLiteral("PDF lib. ver. ") + s.VersioneLibreria + QStringLiteral(" (9.1.22)"));
            etichette(testoTempo(), QStringLiteral("Creazione della singola pagina PDF"));

            if (s.IdPagina != 0) {
                // Copy 2 turns the field "CF" into "CF__2". In a PDF form, fields of the same name
                // share one value, so without the suffix the joined copies of a template would
                // show each other's data. Fields are counted from 1.
                for (int i = 1; i <= s.Pdf->NumeroCampiModulo(); ++i)
                    s.Pdf->ImpostaTitoloCampo(i, s.Pdf->TitoloCampo(i) + QStringLiteral("__") + IntToStr(Copia));
                s.IdPagina = s.Pdf->DocumentoSelezionato();
            }
        } catch (...) {
            // A page whose preparation broke off loses its map, so later values are not drawn on
            // it; the exception goes on to the outer catch, which logs it.
            s.BoxMap.reset();
            throw;
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("fastInitpagepdf"),
                              {QStringLiteral("Template: ") + Template, QStringLiteral("Copia: ") + IntToStr(Copia)});
    }
}

// Writes one value into its box on the open page. An empty value, a missing page or a field
// without a box passes silently; a failed drawing is logged by DrawTextPDF and shown to the
// operator here.
void FastScrivodatopdf(const QString& Campo, const QString& Valore, bool Spaziato, quint8 Allineamento,
                       int DimensioneTesto, bool Adatta, quint8 Opzioni)
{
    TStatoPipeline& s = stato();
    try {
        if (Valore.isEmpty())
            return;
        QString valore = Valore;
        int dimensione = DimensioneTesto;
        // Spaced text ignores the size passed by the caller and is always 12 points, with one
        // blank after each character: "ABC" becomes "A B C ".
        if (Spaziato) {
            dimensione = 12;
            valore = SpaziaTesto(1, Valore);
        }
        // a page whose template did not load has nothing to write on
        if (!s.Pdf || s.IdPagina == 0 || !s.Pdf->SelezionaDocumento(s.IdPagina))
            return;
        if (!DrawTextPDF(s.Pdf.get(), s.BoxMap.get(), Campo, valore, s.FontPagina, Allineamento, dimensione, Adatta,
                         Opzioni))
            ViewMessaggio({QStringLiteral("Errore nella scrittura del campo del PDF: ") + Campo +
                           QStringLiteral(" Dato: ") + valore},
                          QString(), MSG_KIND_ERRORE);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("FastScrivodatopdf"),
                              {QStringLiteral("Campo: ") + Campo, QStringLiteral("Valore: ") + Valore});
    }
}

// Saves the open page as its own file and closes it. The file is named after NumeroPagina, so each
// page of an output needs its own number: number 3 becomes "3.PDF" in the temporary folder, and
// using it twice would list the same file twice.
void FastDonePagePdf(const QString& FilePdf, int NumeroPagina, bool NonInLista)
{
    Q_UNUSED(FilePdf);
    TStatoPipeline& s = stato();
    try {
        if (!s.Pdf || s.IdPagina == 0 || !s.Pdf->SelezionaDocumento(s.IdPagina)) {
            ViewMessaggio({QStringLiteral("Errore nella select del PDF")}, QString(), MSG_KIND_ERRORE);
        } else {
            const QString filePagina = conBarra(GetDirectoryTemp()) + IntToStr(NumeroPagina) + QStringLiteral(".PDF");
            // A page enters the list only once it is on disk, so the final merge does not look for
            // a file that was not saved. With NonInLista it is saved but stays out of the output.
            if (!s.Pdf->SalvaSuFile(filePagina)) {
                ViewMessaggio({QStringLiteral("Errore nel salvataggio del PDF-base"), filePagina}, QString(),
                              MSG_KIND_ERRORE);
            } else if (!NonInLista) {
                s.Pdf->AggiungiAListaFile(LISTA_FAST, filePagina);
            }
            // Closed even if the save failed, so that the next template does not start with this
            // document still open.
            s.Pdf->RimuoviDocumento(s.IdPagina);
            s.IdPagina = 0;
        }
        etichette(testoTempo(), QStringLiteral("Salvataggio della pagina: ") + IntToStr(NumeroPagina));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("FastDonePagePdf"), {QStringLiteral("Pagina: ") + IntToStr(NumeroPagina)});
    }
    // Outside the try, so the map of this page goes even after an exception and is not applied to
    // the next one.
    s.BoxMap.reset();
}

// Closes the open page without saving it. The pages already listed stay in the output, and with no
// page open the call has no effect.
void FastScartaPaginaPdf()
{
    TStatoPipeline& s = stato();
    if (s.Pdf && s.IdPagina != 0) {
        s.Pdf->RimuoviDocumento(s.IdPagina);
        s.IdPagina = 0;
    }
    s.BoxMap.reset();
}

// Ends the output: joins the listed pages, adds the path to the running total if there is one,
// makes the archive copy if requested, and opens the result when no total is running.
void FastGeneraMostraPdf(const QString& FilePdf, const QString& Descrittore)
{
    TStatoPipeline& s = stato();
    if (FilePdf.isEmpty())
        return;
    // An empty file of the output's name is a leftover (an earlier run that stopped):
    // it is replaced like any other, so that the pages built now are not lost.
    try {
        if (s.Pdf) {
            const int pagine = s.Pdf->ContaListaFile(LISTA_FAST);
            // Two or more pages are merged and a single one is just copied; with none listed no
            // output is written.
            if (pagine >= 2) {
                if (QFile::exists(FilePdf))
                    SafeDeleteFile(FilePdf);
                if (!s.Pdf->UnisciListaFile(LISTA_FAST, FilePdf))
                    GeneraEccezioneRighe({QStringLiteral("Unione delle pagine non riuscita"), s.Pdf->Errore()},
                                         QStringLiteral("FastGeneraMostraPdf"));
            } else if (pagine == 1) {
                // QFile::copy does not overwrite, so a file of the same name has to go first.
                if (QFile::exists(FilePdf))
                    SafeDeleteFile(FilePdf);
                if (!QFile::copy(s.Pdf->ElementoListaFile(LISTA_FAST, 0), FilePdf))
                    GeneraEccezione(QStringLiteral("Copia della pagina non riuscita: ") + FilePdf,
                                    QStringLiteral("FastGeneraMostraPdf"));
                // The copy may take over the attributes of the page file, which are set back to
                // normal here.
                SafeSetFileAttributes(FilePdf, faNormal);
            }
            s.Pdf->SvuotaListaFile(LISTA_FAST);
            s.Pdf.reset();
            s.BoxMap.reset();
            s.IdPagina = 0;
            etichette(testoTempo(), QStringLiteral("Salvataggio del PDF finale su disco"));

            // a list line for an output that was never written would only fail later
            if (s.ListaPdf && QFile::exists(FilePdf))
                s.ListaPdf->append(Descrittore + FilePdf);

            if (s.CopiaDocumentale && QFile::exists(FilePdf)) {
                const QString cartella = conBarra(PrgConf.Dirs.Documentale.Documentale);
                const QString nome = QFileInfo(FilePdf).fileName();
                const QString destinazione = cartella + nome;
                // Noted before the old copy is deleted: the index gets a line only for a file that
                // is new to the archive, so printing a declaration again does not list it twice.
                const bool esisteva = QFile::exists(destinazione);
                if (esisteva)
                    SafeDeleteFile(destinazione);
                if (!QFile::copy(FilePdf, destinazione))
                    GeneraEccezione(QStringLiteral("Copia nell'archivio documentale non riuscita: ") + destinazione,
                                    QStringLiteral("FastGeneraMostraPdf"));
                SafeSetFileAttributes(destinazione, faNormal);
                // The header has six columns. Descrittore supplies three of them and must end with
                // "|", as GetDatiDichiarantePdf makes it: "2025|" + "CF|COGNOME|NOME|" + title +
                // "|" + file name.
                if (!esisteva &&
                    !aggiungiRighe(cartella + QStringLiteral("DocuWare.txt"),
                                   QStringLiteral("Anno|CodiceFiscale|Cognome|Nome|Modello|NomefilePDF"),
                                   {QStringLiteral("2025|") + Descrittore + PrgConf.AppInfo.Titolo + QLatin1Char('|') + nome}))
                    GeneraEccezione(QStringLiteral("Scrittura non riuscita: ") + cartella + QStringLiteral("DocuWare.txt"),
                                    QStringLiteral("FastGeneraMostraPdf"));
            }
            if (s.Splash) {
                s.Splash->SetLabel(2, QFileInfo(FilePdf).fileName() + testoTempo());
                s.Splash->Repaint();
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("FastGeneraMostraPdf"),
                              {QStringLiteral("FilePdf: ") + FilePdf, QStringLiteral("Descrittore: ") + Descrittore});
    }
    // Done after the catch as well, so that a failed output leaves neither pages nor splash window
    // to the next one. Only ListaPdf goes on, for the outputs of the same total.
    s.Pdf.reset();
    s.BoxMap.reset();
    s.Splash.reset();
    if (!s.ListaPdf) {
        if (QFile::exists(FilePdf))
            RunShellOpen(FilePdf);
        else
            ViewMessaggio({QStringLiteral("File non trovato : ") + FilePdf}, QString(), MSG_KIND_INFORMAZIONE);
    }
}

// From here to DonePdfTotale the outputs are collected and not opened. A list begun earlier and
// never closed is thrown away.
void InitPdfTotale()
{
    stato().ListaPdf = std::make_unique<QStringList>();
}

// Writes the collected lines to a text file named after the current date and time and, if Mostra
// is set, opens the print window on it. Each line is the descriptor followed directly by the path.
// Without a previous InitPdfTotale nothing happens.
void DonePdfTotale(bool Mostra)
{
    TStatoPipeline& s = stato();
    if (!s.ListaPdf)
        return;
    const QString nomeFile =
        conBarra(GetDirectoryTemp()) + GetStringaDataOra(true, QDateTime::currentDateTime()) + QStringLiteral(".txt");
    // Taken out of the shared state first, so the total is over even if the writing fails and the
    // next output is opened normally again.
    const std::unique_ptr<QStringList> lista = std::move(s.ListaPdf);
    try {
        // QSaveFile puts the file in place only at the commit, so a list cut short is never left
        // behind. The commit also fails after a failed write, which is why the write itself is not
        // tested.
        QSaveFile f(nomeFile);
        if (!f.open(QIODevice::WriteOnly))
            GeneraEccezione(f.errorString(), QStringLiteral("DonePdfTotale"));
        QString testo;
        for (const QString& r : *lista)
            testo += r + CRLF;
        f.write(testo.toUtf8());
        if (!f.commit())
            GeneraEccezione(f.errorString(), QStringLiteral("DonePdfTotale"));
        // Set only after the commit, so UltimoFileListaPdf always names a list that was completely
        // written. An empty list is written too, but opens no window.
        s.UltimaLista = nomeFile;
        if (!lista->isEmpty() && Mostra)
            OpenPrnPDF(nomeFile);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("DonePdfTotale"), {QStringLiteral("Nome file: ") + nomeFile});
    }
}

QString UltimoFileListaPdf()
{
    return stato().UltimaLista;
}

// Drops an output and a total in progress without saving anything; page files already in the
// temporary folder are not deleted.
void ResetPipelinePdf()
{
    TStatoPipeline& s = stato();
    s.Pdf.reset();
    s.BoxMap.reset();
    s.Splash.reset();
    s.ListaPdf.reset();
    s.IdPagina = 0;
    s.FontPagina = 0;
    s.FilePdf.clear();
    s.CopiaDocumentale = false;
    s.UltimaLista.clear();
}

// ---------------------------------------------------------------- values of boxed fields

void GetDatiDichiarantePdf(const QString& CodiceFiscale, QString& Descrittore)
{
    QString cognome;
    QString nome;
    const QString tabella = GetNomeTabella(0, meNessuno);
    // Without a table or a code the names stay empty, and the descriptor is still built with all
    // its separators.
    if (!tabella.isEmpty() && !CodiceFiscale.isEmpty()) {
        QVariantList valori{QVariant(), QVariant()};
        if (GetValoreCampi(tabella, QStringLiteral("key1"), CodiceFiscale,
                           {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")}, valori, false) &&
            valori.size() == 2) {
            cognome = valori[0].toString().trimmed();
            // A tax code of 16 characters belongs to a person; the shorter one of a company has no
            // first name, so that column is left empty.
            if (CodiceFiscale.size() == 16)
                nome = valori[1].toString().trimmed();
        }
    }
    // A company gives "12345678901|DITTA||". The separators are always three, because the archive
    // index counts on them to keep its columns aligned.
    Descrittore = CodiceFiscale + QLatin1Char('|') + cognome + QLatin1Char('|') + nome + QLatin1Char('|');
}

// Blank and zero amounts give an empty result, so that the box stays empty instead of showing 0.
// The dot is read as a decimal comma and not as a thousands separator.
void FormattaImportoPdf(const QString& ImportoIn, int Spaziatura, bool SenzaVirgola, QString& Risultato)
{
    // a copy: callers format a value in place, passing the same string twice
    const QString Importo = ImportoIn;
    Risultato.clear();
    if (Importo.trimmed().isEmpty())
        return;
    // an amount that is no number is the caller's fault: it raises
    if (StrToFloat(Importo.trimmed().replace(QLatin1Char('.'), QLatin1Char(','))) == 0)
        return;
    QString testo;
    FormattaImportoDueDecimali(Importo, testo);
    // For boxes that take digits only: "12,50" becomes "1250", and with a spacing of 1 "1 2 5 0 ".
    if (SenzaVirgola)
        testo.remove(QLatin1Char(','));
    Risultato = SpaziaTesto(Spaziatura, testo);
}

// With spacing 1, "31/12/2025" first becomes "31 12 2025" and then "3 1   1 2   2 0 2 5 ". Only
// the length of 10 is checked: the third and sixth characters are replaced whatever they are, and
// a text of another length gives an empty result.
void FormattaDataPdf(const QString& DataIn, int Spaziatura, QString& Risultato)
{
    const QString Data = DataIn; // the same string may come in and go out
    Risultato.clear();
    if (Data.size() != 10)
        return;
    QString testo = Data;
    testo[2] = QLatin1Char(' ');
    testo[5] = QLatin1Char(' ');
    Risultato = SpaziaTesto(Spaziatura, testo);
}

// The blanks follow every character, the last one included: spacing 2 turns "AB" into "A  B  ",
// six characters, which is just what reserve asks for. A spacing of zero or less returns the text
// unchanged.
QString SpaziaTesto(int Spaziatura, const QString& Testo)
{
    if (Spaziatura <= 0)
        return Testo;
    const QString spazi(Spaziatura, QLatin1Char(' '));
    QString r;
    r.reserve(Testo.size() * (Spaziatura + 1));
    for (const QChar c : Testo)
        r += c + spazi;
    return r;
}

// Counts the groups needed to hold Numero items: 10 by 4 is 2 plus a remainder, hence 3, while 8
// by 4 is exactly 2. A group size of zero or less answers 0 instead of dividing.
int ArrotondaPerEccesso(int Numero, int PerModulo)
{
    if (PerModulo <= 0)
        return 0;
    return Numero / PerModulo + (Numero % PerModulo > 0 ? 1 : 0);
}

// Looks for a key, not for a value in it. Leading backslashes are cut, as FastInizializzaPdf
// passes a path that starts with one, and an exception counts as a key that does not exist.
bool ValueRegExists(HKEY Root, const QString& Chiave)
{
    try {
        QString chiave = Chiave;
        while (chiave.startsWith(QLatin1Char('\\')))
            chiave.remove(0, 1);
        return EsisteChiaveRegScrivibile(Root, chiave);
    } catch (...) {
        LogEccezione(QStringLiteral("ValueRegExists"), Chiave);
        return false;
    }
}

// ---------------------------------------------------------------- PDF utility routines

int CaricaFilePDF(ZiROVIradeDIZ* Pdf, const QString& NomeFile, const QString& Password)
{
    return Pdf ? Pdf->CaricaDaFile(NomeFile, Password) : 0;
}

// No files answers false without a message, one is copied, more are merged. Failures are shown to
// the operator and answered with false, and the sources are then left in place.
bool UnisciPDF(const QStringList& Files, const QString& Target, bool EliminaSorgenti)
{
    try {
        if (Files.isEmpty())
            return false;
        if (Files.size() == 1) {
            // The old target must go first because the copy does not overwrite; if it cannot be
            // removed, nothing is copied.
            if (QFile::exists(Target) && !QFile::remove(Target)) {
                ViewMessaggio({QStringLiteral("UnisciPDF"), QStringLiteral("Nome file: ") + Target,
                               QStringLiteral("Errore : ") + QStringLiteral("impossibile sostituire il file")},
                              QString(), MSG_KIND_INFORMAZIONE);
                return false;
            }
            QFile sorgente(Files.first());
            if (!sorgente.copy(Target)) {
                ViewMessaggio({QStringLiteral("UnisciPDF"), QStringLiteral("Nome file: ") + Target,
                               QStringLiteral("Errore : ") + sorgente.errorString()},
                              QString(), MSG_KIND_INFORMAZIONE);
                return false;
            }
        } else {
            ZiROVIradeDIZ pdf;
            pdf.SvuotaListaFile(QStringLiteral("UnisciPDF"));
            for (const QString& f : Files)
                pdf.AggiungiAListaFile(QStringLiteral("UnisciPDF"), f);
            if (!pdf.UnisciListaFile(QStringLiteral("UnisciPDF"), Target)) {
                ViewMessaggio({QStringLiteral("UnisciPDF"), QStringLiteral("Nome file: ") + Target,
                               QStringLiteral("Errore: ") + pdf.Errore()},
                              QString(), MSG_KIND_INFORMAZIONE);
                return false;
            }
        }
        // Reached only when the target has been written. A source that is the target itself is
        // kept, otherwise the result would be deleted with the rest.
        if (EliminaSorgenti) {
            for (const QString& f : Files)
                if (QFileInfo(f).absoluteFilePath() != QFileInfo(Target).absoluteFilePath())
                    QFile::remove(f);
        }
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("UnisciPDF"), {QStringLiteral("FilePDF: ") + Target});
        return false;
    }
}

bool ZEVOImageToPDF(const QString& FileImmagine, const QString& FilePdf)
{
    try {
        if (!QFile::exists(FileImmagine))
            return false;
        ZiROVIradeDIZ pdf;
        pdf.NuovoDocumento();
        // The image has to be loaded before its size can be asked for; 0 means that it could not
        // be read.
        if (pdf.AggiungiImmagine(FileImmagine) == 0)
            return false;
        const double w = pdf.LarghezzaImmagine();
        const double h = pdf.AltezzaImmagine();
        // The page takes the size of the image, one unit for each of its units, so the picture
        // fills it without margins or distortion.
        pdf.ImpostaDimensionePagina(QSizeF(w, h));
        pdf.DisegnaImmagine(0, h, w, h);
        return pdf.SalvaSuFile(FilePdf);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ZEVOImageToPDF"),
                              {QStringLiteral("File Img: ") + FileImmagine, QStringLiteral("File Pdf: ") + FilePdf});
        return false;
    }
}

// Stamps text and page number on every page of a finished document. It must run after the last
// page has been added, as the total is counted here, and it expects the top-left origin. An empty
// text is replaced by the print date, and the last page stays selected.
void TimbraPagineReport(ZiROVIradeDIZ& Pdf, int IdDocumento, const QString& Testo)
{
    if (!Pdf.SelezionaDocumento(IdDocumento))
        return;
    const QString testo = Testo.isEmpty() ? QStringLiteral("Stampato il: ") + DateToStr(QDate::currentDate()) +
                                                QLatin1Char(' ') + TimeToStr(QTime::currentTime())
                                          : Testo;
    const int totale = Pdf.NumeroPagine();
    for (int n = 1; n <= totale; ++n) {
        Pdf.SelezionaPagina(n);
        Pdf.SelezionaFont(Pdf.AggiungiFontStandard(TPdfFile::FONT_HELVETICA));
        Pdf.ImpostaDimensioneTesto(6);
        Pdf.DisegnaTesto(5, Pdf.AltezzaPagina() - 5, testo);
        Pdf.ImpostaDimensioneTesto(10);
        const QString numero = QStringLiteral("Pagina ") + IntToStr(n) + QStringLiteral(" di ") + IntToStr(totale);
        // Set against the right edge: on a page 595 wide, a number 50 wide starts at 540 and ends
        // 5 before the border. The width is measured after the size has been set to 10.
        Pdf.DisegnaTesto(Pdf.LarghezzaPagina() - Pdf.LarghezzaTesto(numero) - 5, 10, numero);
    }
}

void CreaFileDiReport(const QStringList& Righe, const QString& NomeFile)
{
    try {
        if (QFile::exists(NomeFile))
            SafeDeleteFile(NomeFile);
        ZiROVIradeDIZ pdf;
        const int id = pdf.NuovoDocumento();
        if (id == 0)
            return;
        pdf.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
        pdf.SelezionaFont(pdf.AggiungiFontStandard(TPdfFile::FONT_COURIER));
        const double riga = pdf.AltezzaTesto();
        double y = 20;
        for (const QString& r : Righe) {
            // With a page 842 high and lines of 12, the limit is 842 - 12 - 40 = 790: a line that
            // would end beyond it opens a new page at 30. Otherwise y moves first and the line is
            // drawn after, so the first one stands at 32.
            if (y + riga > pdf.AltezzaPagina() - riga - 40) {
                pdf.NuovaPagina();
                y = 30;
            } else {
                y += riga;
            }
            pdf.DisegnaTesto(33, y, r);
        }
        // Only now is the number of pages final, so "Pagina n di totale" is right on all of them.
        TimbraPagineReport(pdf, id, QString());
        if (!pdf.SalvaSuFile(NomeFile))
            GeneraEccezione(pdf.Errore(), QStringLiteral("CreaFileDiReport"));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaFileDiReport"), {QStringLiteral("Nome file Pdf: ") + NomeFile});
    }
}

void ConvertTextFileToPDF(const QString& FileTesto, const QString& FilePdf, int DimensioneTesto, bool PiePagina,
                          bool Apri, bool ACapo)
{
    try {
        if (!QFile::exists(FileTesto)) {
            ViewMessaggio({QStringLiteral("File non trovato: ") + FileTesto}, QString(), MSG_KIND_ERRORE);
            return;
        }
        // If the old file cannot be removed, it may be open in a reader: CheckFileInUse gets a
        // hint for the operator, and when it answers true the conversion is given up. Otherwise a
        // second deletion is tried.
        if (QFile::exists(FilePdf) && !QFile::remove(FilePdf)) {
            if (CheckFileInUse(FilePdf, {QStringLiteral("Suggerimento: Chiudere l'applicazione Adobe Reader")}))
                return;
            if (QFile::exists(FilePdf))
                SafeDeleteFile(FilePdf);
        }
        QFile f(FileTesto);
        if (!f.open(QIODevice::ReadOnly))
            GeneraEccezione(f.errorString(), QStringLiteral("ConvertTextFileToPDF"));
        QString testo = Cp1252::decode(f.readAll());
        testo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList righe = testo.split(QLatin1Char('\n'));
        // A text that ends with a line break leaves an empty last piece: "a\nb\n" splits into
        // three. It is dropped, so no blank line, and perhaps a blank page, is added at the end.
        if (!righe.isEmpty() && righe.last().isEmpty())
            righe.removeLast();

        ZiROVIradeDIZ pdf;
        pdf.NuovoDocumento();
        pdf.ImpostaOrigine(TPdfFile::ORIGINE_ALTO_SINISTRA);
        const int courier = pdf.AggiungiFontStandard(TPdfFile::FONT_COURIER);
        const int courierBold = pdf.AggiungiFontStandard(TPdfFile::FONT_COURIER_BOLD);
        // Selects the text font and size; needed at the start, on each new page, and after the
        // footer, which uses a bold font of size 8.
        auto fontPagina = [&] {
            pdf.SelezionaFont(courier);
            pdf.ImpostaDimensioneTesto(DimensioneTesto);
        };
        fontPagina();
        const double larghezza = pdf.LarghezzaPagina();
        const double altezza = pdf.AltezzaPagina();
        // Measured after fontPagina, so it is the line height at the requested size.
        const double riga = pdf.AltezzaTesto();
        // Taken once, so that all the pages carry the same date and time.
        const QString timbro = QStringLiteral("  del: ") + DateToStr(QDate::currentDate()) + QLatin1Char(' ') +
                               TimeToStr(QTime::currentTime());
        int pagina = 1;
        // Reads pagina by reference, so it prints the number of the page being closed and must be
        // called before the counter moves on.
        auto piePagina = [&] {
            pdf.SelezionaFont(courierBold);
            pdf.ImpostaDimensioneTesto(8);
            pdf.DisegnaTesto(430, altezza - 10, QStringLiteral("Pagina: ") + IntToStr(pagina) + timbro);
            fontPagina();
        };
        double y = 20;
        for (const QString& r : righe) {
            // With wrapping, a long line takes the height of all its rows within the page width
            // less 10; without it, each line counts as one row.
            const double h = ACapo ? pdf.AltezzaTestoACapo(larghezza - 10, r) : riga;
            // The footer is written before NuovaPagina, while the full page is still the selected
            // one. After that, position, font and page number are set for the new page.
            if (y + h > altezza - riga - 10) {
                if (PiePagina)
                    piePagina();
                y = 20;
                pdf.NuovaPagina();
                fontPagina();
                ++pagina;
            } else {
                y += h;
            }
            if (ACapo)
                pdf.DisegnaTestoACapo(5, y, larghezza - 10, r);
            else
                pdf.DisegnaTesto(5, y, r);
        }
        // The loop writes the footer only on the pages it leaves, so the last one gets it here;
        // this also covers an empty text, which has a single page.
        if (PiePagina)
            piePagina();
        if (!pdf.SalvaSuFile(FilePdf))
            GeneraEccezione(pdf.Errore(), QStringLiteral("ConvertTextFileToPDF"));
        // Reached only after a successful save, because a failed one raises just above.
        if (Apri)
            RunShellOpen(FilePdf);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ConvertTextFileToPDF"),
                              {QStringLiteral("NomeFileTesto: ") + FileTesto, QStringLiteral("NomeFilePDF: ") + FilePdf});
    }
}
