/*
 * Prints a widget to a paged PDF, opens PDF files at a given page, writes help sections, and turns
 * field data into lines for information windows and test values. Printing runs from
 * ExportComponentToPDF to controlliDi, which measures the controls, then to TagliPagine, which
 * picks the page starts, and back to a loop that draws one slice per page. ApriPdfAPagina asks
 * ArgomentiPdfAPagina for the viewer's arguments and opens the file plainly when that yields
 * nothing. The field functions share the type name, SQL type and link helpers, so a change in one
 * of these shows in several outputs. Nothing is remembered between calls.
 */
#include "masks/LibMaskDocumenti.h"

#include "database/engine/ListaCampi.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibSistema.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "platform/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace {

// Dots per inch, given to the PDF writer and used again to turn its layout into pixels. The two
// uses must agree, or the computed area would not match the page.
const int RISOLUZIONE = 96;

QString xmlTesto(const QString& s)
{
    // The values become XML text, where a bare ampersand would break the packet: "A & B" has to go
    // in with its ampersand written as an entity.
    return s.toHtmlEscaped();
}

// Author, subject and keywords go where PDF readers find them: the XMP packet.
QByteArray metadatiXmp(const TExportPDFOptions& o)
{
    // The five texts are filled in by one call to arg on purpose: the markers are replaced in a
    // single pass, so a title that itself contains "%2" is left as typed.
    const QString x = QStringLiteral(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%3</rdf:li></rdf:Alt></dc:description>\n"
        "<pdf:Keywords>%4</pdf:Keywords>\n<xmp:CreatorTool>%5</xmp:CreatorTool>\n"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>")
                          .arg(xmlTesto(o.Title), xmlTesto(o.Author), xmlTesto(o.Subject), xmlTesto(o.Keywords),
                               xmlTesto(o.Creator));
    return x.toUtf8();
}

// Top and bottom of every control inside the component, in its coordinates.
QList<QPair<int, int>> controlliDi(QWidget* c)
{
    QList<QPair<int, int>> r;
    for (QWidget* w : c->findChildren<QWidget*>()) {
        // Section frames and their inner panels only hold controls. Counted as controls, a whole
        // section would be kept in one piece and pages would be cut far too early. Visibility is
        // asked relative to c, so it also works when the window is not on screen.
        if (!w->isVisibleTo(c) || qobject_cast<TGroupSezione*>(w) || w->objectName() == QLatin1String("PanelSezione"))
            continue;
        // mapTo adds up the offsets of all the parents in between, so controls nested at different
        // depths end up in the same coordinates.
        const QPoint p = w->mapTo(c, QPoint(0, 0));
        // The bottom is the first row below the control: one at 100 with height 20 gives (100,
        // 120), and a cut at 120 does not touch it.
        r.append({p.y(), p.y() + w->height()});
    }
    return r;
}

void testoInFascia(QPainter& p, const QRect& fascia, const QString& sinistra, const QString& centro,
                   const QString& destra)
{
    // Each text is laid out over the whole band and differs only in alignment, so the middle one
    // stays centred on the page whatever the length of its neighbours.
    p.drawText(fascia, Qt::AlignLeft | Qt::AlignVCenter, sinistra);
    p.drawText(fascia, Qt::AlignHCenter | Qt::AlignVCenter, centro);
    p.drawText(fascia, Qt::AlignRight | Qt::AlignVCenter, destra);
}

} // namespace

// Walks down the component page by page, pulling each cut up to the top of a control it would
// split. With height 2500, first page 900, others 1000 and a control at (880, 920), the cut at 900
// moves to 880, the next falls at 1880, and the rest fits: the starts are 0, 880, 1880.
QList<int> TagliPagine(int altezzaTotale, int altezzaPrimaPagina, int altezzaPagina,
                       const QList<QPair<int, int>>& controlli)
{
    QList<int> inizi;
    int inizio = 0;
    // The body runs at least once, so the list holds a 0 even for a height of zero;
    // ExportComponentToPDF relies on that when it reads the last start.
    do {
        inizi << inizio;
        // A page takes at least one row. A title taller than the body would otherwise give zero or
        // negative room and the walk would not advance.
        const int spazio = std::max(1, inizi.size() == 1 ? altezzaPrimaPagina : altezzaPagina);
        const int fine = inizio + spazio;
        if (fine >= altezzaTotale)
            break;
        int taglio = fine;
        // Moving the cut up can drop it into a control already looked at, hence the repeat. With
        // (850, 890) and (880, 920), a cut at 900 goes to 880 in the first pass and to 850 in the
        // second. It ends because the cut only moves up.
        for (bool spostato = true; spostato;) {
            spostato = false;
            // The comparisons are strict, so a cut on a control's edge stays. A control that
            // starts at or above the page start cannot pull the cut back there, which would give
            // an empty page; it is split instead.
            for (const auto& [alto, basso] : controlli)
                if (alto < taglio && taglio < basso && alto > inizio) {
                    taglio = alto;
                    spostato = true;
                }
        }
        inizio = taglio > inizio ? taglio : fine;
    } while (inizio < altezzaTotale);
    return inizi;
}

bool ExportComponentToPDF(const TExportPDFOptions& Options)
{
    QWidget* c = Options.Component;
    if (!c)
        return false;
    // A file that cannot be written is the operator's to mend: said plainly, with the place.
    const auto nonScrivibile = [&Options](const QString& motivo) {
        ViewMessaggio({QStringLiteral("Impossibile creare il file di stampa:"), QDir::toNativeSeparators(Options.NomeFilePDF),
                       motivo},
                      QString(), MSG_KIND_ERRORE);
        // Answering false lets each check show its message and refuse in a single return
        // statement.
        return false;
    };
    const QFileInfo destinazione(Options.NomeFilePDF);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(destinazione.absolutePath()))
        return nonScrivibile(QStringLiteral("La cartella non esiste e non può essere creata."));
    {
        // A trial open gives the operator the system's own reason before any drawing starts. It
        // also empties an existing file, so the earlier print is lost from here on. The block
        // closes the file again before the PDF writer opens the same path.
        QFile prova(Options.NomeFilePDF);
        if (!prova.open(QIODevice::WriteOnly))
            return nonScrivibile(prova.errorString());
    }
    try {
        QPdfWriter writer(Options.NomeFilePDF);
        writer.setTitle(Options.Title);
        writer.setCreator(Options.Creator);
        // This packet replaces the one Qt would write itself, which is why title and creator are
        // in it too, although they were just set on the writer.
        writer.setDocumentXmpMetadata(metadatiXmp(Options));
        // Resolution and page layout come before the painter begins, because the first page is
        // started at that point.
        writer.setResolution(RISOLUZIONE);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        QPainter p;
        if (!p.begin(&writer))
            GeneraEccezione(QStringLiteral("Impossibile creare il file: ") + Options.NomeFilePDF,
                            QStringLiteral("ExportComponentToPDF"));
        // A4 less 10 mm on each side is 190 by 277 mm, about 718 by 1047 pixels at 96 dots per
        // inch. Only the size is used below, since the painter's origin already lies inside the
        // margins.
        const QRect area = writer.pageLayout().paintRectPixels(RISOLUZIONE);
        const int larghezza = area.width();
        QFont carattere(QStringLiteral("Liberation Sans"), 8);
        QFont titolo(QStringLiteral("Liberation Sans"), 12, QFont::Bold);
        const int fascia = QFontMetrics(carattere).height() + 6;
        // A heading longer than the page's width goes on as many lines as it needs.
        const int righeTitolo = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        // Measured with the writer's metrics and the same wrapping flags as the drawing below; if
        // the two differed, the last line of a long title could be cut off.
        const int altezzaTitolo =
            Options.TextReportTitle.isEmpty()
                ? 0
                : QFontMetrics(titolo, &writer).boundingRect(QRect(0, 0, larghezza, area.height()), righeTitolo,
                                                              Options.TextReportTitle).height()
                      + 10;
        const int altezzaNota = Options.TextReportFooterTitle.isEmpty() ? 0 : fascia;
        const int corpo = area.height() - 2 * fascia;

        // Shrunk to the page width, never enlarged.
        const double scala = std::min(1.0, double(larghezza) / std::max(1, c->width()));
        const int altezzaComponente = c->height();
        // Room on the page is in page pixels while the cuts are in rows of the component, hence
        // the division: at scale 0.5 a body of 1000 pixels takes 2000 rows. The title only
        // shortens the first page.
        const QList<int> inizi = TagliPagine(altezzaComponente, int((corpo - altezzaTitolo) / scala), int(corpo / scala),
                                             controlliDi(c));
        int pagine = int(inizi.size());
        const int ultimaFine = altezzaComponente - inizi.last();
        // The closing line goes under the last slice if it fits, otherwise on a page of its own.
        // With a body of 1000, a last slice of 980 and a line of 21, the sum is 1001 and a page is
        // added.
        const bool notaAParte =
            altezzaNota > 0 && int(ultimaFine * scala) + altezzaNota > (pagine == 1 ? corpo - altezzaTitolo : corpo);
        if (notaAParte)
            ++pagine;
        const QString destraTestata = Options.TextHeaderRight;
        // Read once before the loop, so all pages carry the same date and time.
        const QDateTime adesso = QDateTime::currentDateTime();
        const QString destraPiede = Options.TextFooterRight.isEmpty()
                                        ? DateToStr(adesso.date()) + QLatin1Char(' ') + TimeToStr(adesso.time())
                                        : Options.TextFooterRight;
        const QWidget::RenderFlags modo =
            Options.Transparents ? QWidget::DrawChildren : (QWidget::DrawChildren | QWidget::DrawWindowBackground);

        for (int n = 0; n < pagine; ++n) {
            if (n > 0)
                writer.newPage();
            p.setFont(carattere);
            p.setPen(Qt::black);
            // Without a text of its own, the right corner shows the page number, such as "2 di 3".
            // The total already includes the extra page for the closing line.
            testoInFascia(p, QRect(0, 0, larghezza, fascia), Options.TextHeaderLeft, Options.TextHeaderCenter,
                          destraTestata.isEmpty() ? IntToStr(n + 1) + QStringLiteral(" di ") + IntToStr(pagine)
                                                  : destraTestata);
            int y = fascia;
            if (n == 0 && altezzaTitolo > 0) {
                p.setFont(titolo);
                p.drawText(QRect(0, y, larghezza, altezzaTitolo), righeTitolo, Options.TextReportTitle);
                p.setFont(carattere);
                y += altezzaTitolo;
            }
            // A page past the last start has no slice; it only carries the closing line, right
            // under the header.
            if (n < inizi.size()) {
                const int inizio = inizi.at(n);
                const int fine = n + 1 < inizi.size() ? inizi.at(n + 1) : altezzaComponente;
                // Rendered unscaled, then drawn shrunk: a widget rendered straight through a
                // scaling painter gets its children's clips scaled twice on the PDF, and
                // labels further from the corner vanish outside them.
                QPicture pezzo;
                {
                    // The inner block ends the recording painter, which must finish before the
                    // picture can be played back.
                    QPainter registra(&pezzo);
                    // The region picks the rows of this slice, and rendering puts its top left
                    // corner at the picture's origin.
                    c->render(&registra, QPoint(0, 0), QRegion(0, inizio, c->width(), fine - inizio), modo);
                }
                p.save();
                // Moving comes before scaling, so y is still counted in page pixels. The save and
                // restore around it keep scale and clip away from the header and footer bands.
                p.translate(0, y);
                p.scale(scala, scala);
                p.setClipRect(QRect(0, 0, c->width(), fine - inizio));
                p.drawPicture(0, 0, pezzo);
                p.restore();
                y += int((fine - inizio) * scala);
            }
            if (n == pagine - 1 && altezzaNota > 0) {
                p.setFont(carattere);
                p.drawText(QRect(0, y, larghezza, altezzaNota), Qt::AlignLeft | Qt::AlignVCenter,
                           Options.TextReportFooterTitle);
            }
            testoInFascia(p, QRect(0, area.height() - fascia, larghezza, fascia), Options.TextFooterLeft,
                          Options.TextFooterCenter, destraPiede);
        }
        // Ended by hand so that the result can be checked; left to the destructor, a failure would
        // pass unnoticed.
        if (!p.end())
            GeneraEccezione(QStringLiteral("Impossibile scrivere il file: ") + Options.NomeFilePDF,
                            QStringLiteral("ExportComponentToPDF"));
    } catch (...) {
        LogEccezione(QStringLiteral("ExportComponentToPDF"));
        return false;
    }
    // The writer went out of scope with the try block, so the file is finished and closed before a
    // viewer opens it.
    if (Options.ApriPDFDopoEsportazione)
        RunShellOpen(Options.NomeFilePDF);
    return true;
}

// ---------------------------------------------------------------- PDF at a page

QStringList ArgomentiPdfAPagina(const QString& Programma, const QString& File, int Pagina)
{
    // The comparisons below need a bare lower-case name: a path ending in Viewer.EXE is reduced to
    // "viewer".
    QString nome = QFileInfo(Programma).fileName().toLower();
    if (nome.endsWith(QLatin1String(".exe")))
        nome.chop(4);
    const QString n = IntToStr(Pagina);
    if (nome == QLatin1String("acroread") || nome == QLatin1String("acrord32") || nome == QLatin1String("acrobat"))
        return {QStringLiteral("/A"), QStringLiteral("page=") + n, File};
    if (nome == QLatin1String("evince") || nome == QLatin1String("atril") || nome == QLatin1String("xreader"))
        return {QStringLiteral("--page-index=") + n, File};
    if (nome == QLatin1String("okular"))
        return {QStringLiteral("-p"), n, File};
    if (nome == QLatin1String("zathura"))
        return {QStringLiteral("-P"), n, File};
    if (nome == QLatin1String("qpdfview"))
        return {File + QLatin1Char('#') + n};
    if (nome == QLatin1String("mupdf") || nome == QLatin1String("mupdf-gl") || nome == QLatin1String("xpdf"))
        return {File, n};
    if (nome == QLatin1String("firefox") || nome == QLatin1String("firefox-esr") || nome == QLatin1String("chromium")
        || nome == QLatin1String("google-chrome") || nome == QLatin1String("microsoft-edge")) {
        // Browsers take the page from the URL fragment. Setting it apart from the path keeps a "#"
        // in the file name encoded as part of the name instead of starting the fragment early.
        QUrl u = QUrl::fromLocalFile(File);
        u.setFragment(QStringLiteral("page=") + n);
        return {u.toString(QUrl::FullyEncoded)};
    }
    // The empty list is what sends ApriPdfAPagina to the plain open.
    return {};
}

bool ApriPdfAPagina(const QString& File, int Pagina)
{
    if (Pagina <= 0)
        return RunShellOpen(File);
    const QString programma = GetProgrammaAssociato(File);
    const QStringList argomenti = programma.isEmpty() ? QStringList() : ArgomentiPdfAPagina(programma, File, Pagina);
    if (!argomenti.isEmpty()) {
        QStringList citati;
        // Quoted one by one, so that a space in the path does not split an argument. A quote
        // inside is tripled, the form Qt's command splitting reads as one literal quote.
        for (QString a : argomenti)
            citati << QLatin1Char('"') + a.replace(QLatin1Char('"'), QStringLiteral("\"\"\"")) + QLatin1Char('"');
        if (RunPrg(programma, citati.join(QLatin1Char(' '))))
            return true;
    }
    return RunShellOpen(File);
}

// ---------------------------------------------------------------- help

void ScriviHelpCampo(IniFile& Help, const QString& NomeCampo, const QString& Titolo, const QString& Testo)
{
    QString testo = Testo;
    // The pair goes first: replaced singly, carriage return and line feed would give two "$" for
    // one line break.
    testo.replace(QStringLiteral("\r\n"), QStringLiteral("$")).replace(QLatin1Char('\n'), QLatin1Char('$'))
        .replace(QLatin1Char('\r'), QLatin1Char('$'));
    // The old section is dropped whole, so keys other than the two written below do not outlive
    // the rewrite.
    Help.eraseSection(NomeCampo);
    Help.writeString(NomeCampo, QStringLiteral("Titolo"), Titolo);
    Help.writeString(NomeCampo, QStringLiteral("Testo"), testo);
}

// ---------------------------------------------------------------- field information

QString NomeTipoInputInfo(int TipoInput, bool sviluppo)
{
    // A number without a name gives an empty text, which the callers put in their lines as it is.
    switch (TipoInput) {
    case 0: return QStringLiteral("NONE");
    case 1: return QStringLiteral("STRINGA");
    case 2: return QStringLiteral("DOUBLE_0_MAX_NO_ARR");
    case 3: return QStringLiteral("DOUBLE_MIN_MAX_NO_ARR");
    case 4: return QStringLiteral("DOUBLE_0_MAX_ARR");
    case 5: return QStringLiteral("DOUBLE_MIN_MAX_ARR");
    case 6: return QStringLiteral("DECIMAL_0_100");
    case 7: return QStringLiteral("DATA");
    case 8: return QStringLiteral("STRINGA NUMERICA");
    case 9: return QStringLiteral("INT_0_MAX");
    case 10: return QStringLiteral("INT_MIN_MAX");
    case 11: return QStringLiteral("DATA_DAY");
    case 12: return QStringLiteral("CHECKBOX");
    case 13: return QStringLiteral("M_F");
    case 14: return QStringLiteral("S_N");
    case 15: return QStringLiteral("MESI");
    case 19: return QStringLiteral("GG_MM");
    case 20: return QStringLiteral("MM_AAAA");
    case 23: return QStringLiteral("COMBOBOX");
    case 24: return QStringLiteral("DOUBLE_0_MAX_NO_ARR_NO_DEC");
    case 25: return QStringLiteral("DOUBLE_MIN_MAX_NO_ARR_NO_DEC");
    case 26: return QStringLiteral("STRINGA_NUMERICA_DECIMAL");
    case 50: return QStringLiteral("DATA_AAAA_MM_GG");
    case 60: return QStringLiteral("MEMO");
    case 65: return QStringLiteral("DBLOOKUP");
    case 66: return sviluppo ? QStringLiteral("BUTTON") : QString();
    case 100: return QStringLiteral("CODICI_ANAGRAFICA_UNICA");
    case 101: return QStringLiteral("PARTITAIVA_ANAGRAFICA_UNICA");
    case 102: return QStringLiteral("REGIONI");
    case 103: return QStringLiteral("CODICEATTIVITA");
    case 104: return QStringLiteral("ENTILOCALI");
    case 105: return QStringLiteral("PAESI");
    case 106: return QStringLiteral("UFFICIOIVA");
    case 107: return QStringLiteral("CODICETRIBUTO");
    case 108: return QStringLiteral("CAUSALIINPS");
    case 109: return QStringLiteral("NATURAGIURIDICA");
    case 110: return QStringLiteral("INAIL");
    case 111: return QStringLiteral("INPDAI");
    case 112: return QStringLiteral("INPS");
    case 113: return QStringLiteral("TABB");
    case 114: return QStringLiteral("TABCATASTALI");
    case 115: return QStringLiteral("ENTIPREVIDENZIALI");
    case 116: return QStringLiteral("PROVINCE");
    case 117: return QStringLiteral("CAP");
    case 118: return QStringLiteral("CODICICARICA");
    case 119: return QStringLiteral("UFFICILOCALI");
    case 120: return QStringLiteral("CODCATASTCOMUNE");
    case 121: return QStringLiteral("CODICEFISCALE_ANAGRAFICA_UNICA");
    case 122: return QStringLiteral("CODICEATTIVITA2025");
    default: return QString();
    }
}

QString TipoSQLLettera(QChar Lettera, int Lunghezza)
{
    // Keeps what comes before the default clause: "decimal(15,5) default 0" would become
    // "decimal(15,5)". A text without such a clause comes back whole.
    return TipoSQLCampo(TipoCampoDaLettera(Lettera), Lunghezza).section(QStringLiteral(" default"), 0, 0);
}

QStringList RigaInfoCampo(const TMaskObj& Campo)
{
    const TResInfoData& d = Campo.ResInfoData();
    // The state begins with visibility and grows by suffixes, for example "Visibile-Sola
    // lettura-Obbligatorio". A field without an input control is not reported as disabled.
    QString stato = Campo.Visible() ? QStringLiteral("Visibile") : QStringLiteral("Nascosto");
    if (Campo.ReadOnly())
        stato += QStringLiteral("-Sola lettura");
    if (Campo.InputControl() && !Campo.Enabled())
        stato += QStringLiteral("-Disabilitato");
    if (Campo.Obbligatorio())
        stato += QStringLiteral("-Obbligatorio");
    return {IntToStr(d.Posizione), IntToStr(d.IdMask), QString(d.TipoCampo), IntToStr(d.LenCampo), d.NomeCampo,
            NomeTipoInputInfo(Campo.TipoInput), TipoSQLLettera(d.TipoCampo, d.LenCampo), stato};
}

namespace {

QStringList righeLink(const TMaskObj& Campo)
{
    QStringList r{QStringLiteral("Link anagr. unica: ") + (Campo.LinkAnagrUnica ? QStringLiteral("True") : QStringLiteral("False"))};
    if (Campo.LinkAnagrUnica) {
        QStringList ids;
        for (int id : Campo.IdMaskDestAU)
            ids << IntToStr(id);
        r << QStringLiteral("Nome campi anagr. unica:") << Campo.NomeCampiAU.join(QStringLiteral(", "))
          << QStringLiteral("IdMaskDest: ") + ids.join(QStringLiteral(", "));
    }
    return r;
}

QString unoZero(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QStringList InfoExtraCampo(const TMaskObj& Campo, const TInfoSezione* Sezione)
{
    const TResInfoData& d = Campo.ResInfoData();
    QStringList r = righeLink(Campo);
    // Disabled is read here from the field as it stands now, whereas InfoSviluppoCampo reports the
    // flag of its definition, so the two can differ. Without a section the PDF name is empty and
    // the page is 0.
    r << QStringLiteral("Descrizione: ") + d.Descrizione << QStringLiteral("MaxViewChar: ") + IntToStr(d.MaxViewChar)
      << QStringLiteral("Contabilità = ") + d.Contabilita
      << QStringLiteral("Disabilitato = ") + unoZero(Campo.InputControl() && !Campo.Enabled())
      << QStringLiteral("Disabilita dopo il primo = ") + unoZero(Campo.DisabilitaDopoIlPrimo)
      << QStringLiteral("Nome file pdf: ") + (Sezione ? Sezione->NomeFilePDF : QString())
      << QStringLiteral("Pagina pdf: ") + IntToStr(Sezione ? Sezione->PaginaPDF : 0);
    return r;
}

QStringList InfoSviluppoCampo(const TMaskObj& Campo, int IdRes, const QString& NomeTabella)
{
    const TResInfoData& d = Campo.ResInfoData();
    QString minimo, massimo;
    Campo.GetStringRange(minimo, massimo);
    QStringList r{QStringLiteral("Posizione = ") + IntToStr(d.Posizione),
                  QStringLiteral("IdMask = ") + IntToStr(d.IdMask),
                  QStringLiteral("Tipo campo DB = ") + QString(d.TipoCampo),
                  QStringLiteral("Len campo DB = ") + IntToStr(d.LenCampo),
                  QStringLiteral("Nome campo DB = ") + d.NomeCampo,
                  QStringLiteral("Contabilità = ") + d.Contabilita,
                  QStringLiteral("Disabilitato = ") + unoZero(d.Disabilitato),
                  QStringLiteral("Disabilita dopo il primo = ") + unoZero(Campo.DisabilitaDopoIlPrimo),
                  QStringLiteral("Min = ") + minimo,
                  QStringLiteral("Max = ") + massimo,
                  QStringLiteral("Tipo input = ") + IntToStr(Campo.TipoInput) + QStringLiteral(" : ")
                      + NomeTipoInputInfo(Campo.TipoInput, true)};
    r << righeLink(Campo) << QStringLiteral("IdRes = ") + IntToStr(IdRes);
    const QString sql = TipoSQLLettera(d.TipoCampo, d.LenCampo);
    // The line is left out, not shown blank, when the letter has no SQL type.
    if (!sql.isEmpty())
        r << QStringLiteral("Tipo campo SQL: ") + sql;
    r << QStringLiteral("Nome file: ") + NomeTabella << QStringLiteral("Descrizione: ") + d.Descrizione
      << QStringLiteral("MaxViewChar: ") + IntToStr(d.MaxViewChar);
    return r;
}

// ---------------------------------------------------------------- test fill

QList<std::optional<QString>> ValoriRiempimentoTest(const QList<TCampoRiempimento>& Campi, const QDate& Oggi)
{
    QList<std::optional<QString>> r;
    // Raised before use, so the first numbered field gets 2. Fields left alone raise it too, while
    // the three code types do not. A text of length 5, a NONE, a code and an integer give "2---*",
    // nothing, the code and "4".
    int contatore = 1;
    for (const TCampoRiempimento& c : Campi) {
        const int t = c.TipoInput;
        const bool codice = t == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA || t == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA
                            || t == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA;
        if (!codice)
            ++contatore;
        switch (t) {
        // An empty entry keeps the result in step with the fields, index by index.
        case TIPO_INPUT_NONE: r << std::nullopt; break;
        case TIPO_INPUT_STRINGA: {
            // Dashes fill up to one short of the limit and the asterisk takes the last place, so a
            // text cut short on its way shows by the missing mark.
            QString s = IntToStr(contatore);
            // A field without a length of its own gets the number and the mark alone.
            if (c.LunghezzaMassima > 0 && c.LunghezzaMassima < 32767)
                while (s.size() < c.LunghezzaMassima - 1)
                    s += QLatin1Char('-');
            r << s + QLatin1Char('*');
            break;
        }
        case TIPO_INPUT_DATA:
        case TIPO_INPUT_DATA_DAY: r << DateToStr(Oggi); break;
        case TIPO_INPUT_CHECKBOX: r << QStringLiteral("X"); break;
        case TIPO_INPUT_CODICI_ANAGRAFICA_UNICA:
        case TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA: r << QStringLiteral("TSTPRV75B14D612Q"); break;
        case TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA: r << QStringLiteral("04719286531"); break;
        default: r << IntToStr(contatore); break;
        }
    }
    return r;
}
