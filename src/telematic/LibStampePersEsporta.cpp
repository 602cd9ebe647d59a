/*
 * Turns a finished grid of display cells into a file in one of seven formats and, for the
 * operator's export, replaces the old file, reports failures and can open the result.
 * ScriviGrigliaStampePers picks the builder: text formats are composed in memory and then written
 * by scriviTesto, while PDF and Excel go cell by cell through their own writers. Rows may differ
 * in length, so the builders size their output with numeroColonne and read through cellaDi, which
 * fills gaps with an empty cell. Errors travel back as text, and EsportaStampePersPersonalizzata
 * is where they are shown and logged.
 */
#include "telematic/LibStampePersEsporta.h"

#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "platform/PdfDocumento.h"
#include "platform/XlsxWriter.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

// Takes the longest row, so that a short one never narrows the output. Rows of 4, 2 and 6 cells
// give 6; a grid without rows gives 0.
int numeroColonne(const TGrigliaStampePers& g)
{
    size_t n = 0;
    for (const auto& r : g)
        n = std::max(n, r.size());
    return int(n);
}

// The row must exist, since only the column is checked. A column past the end of a short row
// yields one shared empty cell; it is static, so the returned reference does not dangle after the
// call.
const TCellaStampePers& cellaDi(const TGrigliaStampePers& g, int r, int c)
{
    static const TCellaStampePers vuota;
    return c < int(g[size_t(r)].size()) ? g[size_t(r)][size_t(c)] : vuota;
}

bool scriviTesto(const QString& nome, const QByteArray& dati, QString& errore)
{
    // QSaveFile writes to a temporary file and puts it under the final name at commit. A failed
    // open, a short write or a failed commit therefore leaves no half-written file there.
    QSaveFile f(nome);
    if (!f.open(QIODevice::WriteOnly) || f.write(dati) != dati.size() || !f.commit()) {
        errore = QStringLiteral("Impossibile scrivere il file: ") + nome;
        return false;
    }
    return true;
}

// Spreadsheets read UTF-8 text only when it says so.
QByteArray conBom(const QString& testo)
{
    return QByteArray("\xEF\xBB\xBF") + testo.toUtf8();
}

// Serves both text formats. Short rows are padded to the full number of columns, so the fields
// line up on every line.
QString testoSeparato(const TGrigliaStampePers& g, QChar separatore, bool virgolette)
{
    const int colonne = numeroColonne(g);
    QString out;
    for (int r = 0; r < int(g.size()); ++r) {
        QStringList campi;
        for (int c = 0; c < colonne; ++c) {
            QString t = cellaDi(g, r, c).Testo;
            // Line breaks become spaces with or without quoting, one for each character, so that a
            // grid row stays on one line of the file.
            t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            // Without quotes a tab inside a cell would read as a new field, so it becomes a space.
            // With quotes a cell is wrapped only if it holds the separator or a quote, and inner
            // quotes are doubled: a;"b" is written as "a;""b""".
            if (!virgolette)
                t.replace(QLatin1Char('\t'), QLatin1Char(' '));
            else if (t.contains(separatore) || t.contains(QLatin1Char('"')))
                t = QLatin1Char('"') + t.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
            campi << t;
        }
        out += campi.join(separatore) + QStringLiteral("\r\n");
    }
    return out;
}

QString allineamentoCss(TAlignment a)
{
    switch (a) {
    case taRightJustify:
        return QStringLiteral("right");
    case taCenter:
        return QStringLiteral("center");
    case taLeftJustify:
        break;
    }
    return QStringLiteral("left");
}

QString html(const TGrigliaStampePers& g)
{
    const int colonne = numeroColonne(g);
    QString out = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Stampe personalizzate</title>\n"
        "<style>table{border-collapse:collapse;font-family:sans-serif;font-size:10pt}"
        "th,td{border:1px solid #a0a0a0;padding:2px 6px;white-space:nowrap}th{background:#c5d9f1}"
        "tr:nth-child(odd) td{background:#eef3fa}</style></head>\n<body>\n<table>\n");
    for (int r = 0; r < int(g.size()); ++r) {
        out += QStringLiteral("<tr>");
        for (int c = 0; c < colonne; ++c) {
            const TCellaStampePers& v = cellaDi(g, r, c);
            // Escaped before it goes between the tags; a cell holding < or & would otherwise be
            // read as markup.
            const QString testo = v.Testo.toHtmlEscaped();
            // The heading row leaves the loop here: its cells take their look from the th style,
            // and their own alignment and bold flag are not used.
            if (r == 0) {
                out += QStringLiteral("<th>") + testo + QStringLiteral("</th>");
                continue;
            }
            QString stile = QStringLiteral("text-align:") + allineamentoCss(v.Allineamento);
            if (v.Grassetto)
                stile += QStringLiteral(";font-weight:bold");
            out += QStringLiteral("<td style=\"") + stile + QStringLiteral("\">") + testo + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n</body></html>\n");
    return out;
}

QByteArray xml(const TGrigliaStampePers& g)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("StampaPersonalizzata"));
    const int colonne = numeroColonne(g);
    for (int r = 0; r < int(g.size()); ++r) {
        w.writeStartElement(r == 0 ? QStringLiteral("Intestazione") : QStringLiteral("Riga"));
        for (int c = 0; c < colonne; ++c) {
            const TCellaStampePers& v = cellaDi(g, r, c);
            w.writeStartElement(QStringLiteral("Cella"));
            // Columns are numbered from 1 in the file, so grid column 0 is written as 1. The cells
            // missing from a short row are written too, empty.
            w.writeAttribute(QStringLiteral("colonna"), QString::number(c + 1));
            if (r > 0) {
                w.writeAttribute(QStringLiteral("allineamento"), allineamentoCss(v.Allineamento));
                if (v.Grassetto)
                    w.writeAttribute(QStringLiteral("grassetto"), QStringLiteral("si"));
            }
            // The text goes in raw because the stream writer escapes markup itself; escaping it
            // beforehand would encode it twice.
            w.writeCharacters(v.Testo);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Makes a text fit for an RTF body in pure ASCII. Backslash and braces are escaped because they
// are RTF syntax, and control characters become spaces. Anything from 0x80 up is written as a
// signed 16-bit decimal code followed by a question mark for readers that don't know the code:
// U+20AC gives 8364, while U+FF01, which is 65281, gives -255.
QString rtfTesto(const QString& t)
{
    QString r;
    for (const QChar ch : t) {
        const ushort u = ch.unicode();
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('{') || ch == QLatin1Char('}'))
            r += QLatin1Char('\\') + ch;
        else if (u < 0x20)
            r += QLatin1Char(' ');
        else if (u < 0x80)
            r += ch;
        else
            r += QStringLiteral("\\u") + QString::number(qint16(u)) + QLatin1Char('?');
    }
    return r;
}

QByteArray rtf(const TGrigliaStampePers& g)
{
    const int colonne = numeroColonne(g);
    // widths in twips from the longest text of each column
    std::vector<int> larghezze(size_t(colonne), 600);
    // A width only grows from row to row, starting at 600 and stopping at 4200. A text of 3
    // characters asks for 530 and stays at 600, one of 20 gets 2400, and one of 40 asks for 4600
    // and is held to 4200.
    for (int r = 0; r < int(g.size()); ++r)
        for (int c = 0; c < colonne; ++c)
            larghezze[size_t(c)] =
                std::clamp(int(cellaDi(g, r, c).Testo.size()) * 110 + 200, larghezze[size_t(c)], 4200);
    // The row definition is the same for the whole table, so it is built once. The number after
    // cellx is the right edge of the cell, not its width, hence the running sum: widths 600 and
    // 2400 give edges 600 and 3000.
    QString riga = QStringLiteral("\\trowd\\trgaph70");
    int x = 0;
    for (int c = 0; c < colonne; ++c) {
        x += larghezze[size_t(c)];
        riga += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx") +
                QString::number(x);
    }
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n"
                                 "\\paperw16838\\paperh11906\\landscape\\margl720\\margr720\\margt720\\margb720\\f0\\fs18\n");
    for (int r = 0; r < int(g.size()); ++r) {
        // RTF has no table object that rows belong to, so the definition is repeated in front of
        // every row.
        out += riga + QLatin1Char('\n');
        for (int c = 0; c < colonne; ++c) {
            const TCellaStampePers& v = cellaDi(g, r, c);
            const QString all = v.Allineamento == taRightJustify ? QStringLiteral("\\qr")
                                : v.Allineamento == taCenter    ? QStringLiteral("\\qc")
                                                                : QStringLiteral("\\ql");
            const bool grassetto = r == 0 || v.Grassetto;
            out += QStringLiteral("\\pard\\intbl") + all + QLatin1Char(' ') +
                   (grassetto ? QStringLiteral("{\\b ") + rtfTesto(v.Testo) + QLatin1Char('}') : rtfTesto(v.Testo)) +
                   QStringLiteral("\\cell\n");
        }
        out += QStringLiteral("\\row\n");
    }
    out += QStringLiteral("\\pard\\par}\n");
    // Nothing is lost here: rtfTesto leaves only ASCII, and so are the control words.
    return out.toLatin1();
}

// Fits the text to the room, cut with dots when it is longer.
QString adatta(const TPdfDocumento& doc, const QString& testo, double spazio)
{
    // Measured with the font and size currently set on the document, so the caller must set both
    // first. When not even one character fits together with the dots, the result is empty.
    if (doc.LarghezzaTesto(testo) <= spazio)
        return testo;
    QString t = testo;
    while (!t.isEmpty() && doc.LarghezzaTesto(t + QStringLiteral("...")) > spazio)
        t.chop(1);
    return t.isEmpty() ? QString() : t + QStringLiteral("...");
}

// Works in two passes: a scratch document measures the texts to settle font size, page direction
// and column widths, then the real document is drawn. The second one can't be created earlier
// because its page size depends on the measures.
bool pdf(const TGrigliaStampePers& g, const QString& nome, QString& errore)
{
    constexpr double margine = 28;
    constexpr double spaziatura = 4;
    constexpr double massimaColonna = 240;
    const int colonne = numeroColonne(g);
    double dimensione = 8;
    std::vector<double> larghezze(size_t(colonne), 0);
    TPdfDocumento misura;
    // Measures the whole grid again at the current size and returns the total width. A column is
    // at least 20 wide, and its upper limit shrinks with the text: 240 at size 8, 150 at size 5.
    auto calcola = [&] {
        misura.ImpostaDimensioneTesto(dimensione);
        std::fill(larghezze.begin(), larghezze.end(), 20.0);
        for (int r = 0; r < int(g.size()); ++r)
            for (int c = 0; c < colonne; ++c) {
                const TCellaStampePers& v = cellaDi(g, r, c);
                misura.ImpostaFontStandard(r == 0 || v.Grassetto ? 5 : 4);
                larghezze[size_t(c)] = std::min(std::max(larghezze[size_t(c)],
                                                         misura.LarghezzaTesto(v.Testo) + 2 * spaziatura),
                                                massimaColonna * dimensione / 8);
            }
        double totale = 0;
        for (double l : larghezze)
            totale += l;
        return totale;
    };
    double totale = calcola();
    // The direction is chosen once, from the widths at size 8. Shrinking starts only afterwards,
    // against the width of the page chosen.
    const bool orizzontale = totale > TPdfDocumento::LARGHEZZA_A4 - 2 * margine;
    const QSizeF pagina = orizzontale ? QSizeF(TPdfDocumento::ALTEZZA_A4, TPdfDocumento::LARGHEZZA_A4)
                                      : QSizeF(TPdfDocumento::LARGHEZZA_A4, TPdfDocumento::ALTEZZA_A4);
    const double utile = pagina.width() - 2 * margine;
    // Goes down by half a point at a time and stops at the first size that fits, or at 5. From 8
    // that is six steps at the most.
    while (totale > utile && dimensione > 5) {
        dimensione -= 0.5;
        totale = calcola();
    }
    // still too wide: every column gives up the same share
    if (totale > utile)
        for (double& l : larghezze)
            l *= utile / totale;

    TPdfDocumento doc(pagina);
    doc.ImpostaDimensioneTesto(dimensione);
    const double altezzaRiga = doc.AltezzaTesto() * 1.3;
    int numeroPagina = 0;
    double y = 0;
    // Draws one grid row at the current height and moves y below it. It is called for the heading
    // by nuovaPagina and for the data rows by the loop at the end.
    auto scriviRiga = [&](int r) {
        double x = margine;
        for (int c = 0; c < colonne; ++c) {
            const TCellaStampePers& v = cellaDi(g, r, c);
            const double w = larghezze[size_t(c)];
            doc.ImpostaFontStandard(r == 0 || v.Grassetto ? 5 : 4);
            // Set again for each cell because nuovaPagina leaves the size of the page number
            // behind, and adatta measures with whatever is set.
            doc.ImpostaDimensioneTesto(dimensione);
            const QString t = adatta(doc, v.Testo, w - 2 * spaziatura);
            // Alignment counts for data rows only; the heading always starts at the left edge of
            // its column.
            if (v.Allineamento == taRightJustify && r > 0)
                doc.DisegnaTestoADestra(x + w - spaziatura, y, t);
            else if (v.Allineamento == taCenter && r > 0)
                doc.DisegnaTesto(x + (w - doc.LarghezzaTesto(t)) / 2, y, t);
            else
                doc.DisegnaTesto(x + spaziatura, y, t);
            x += w;
        }
        y += altezzaRiga;
    };
    // Starts a page with title, page number and the heading row, so that the columns can be read
    // on every page. The first page comes with the document, so NuovaPagina is called from the
    // second on. An empty grid still gives one page with the title.
    auto nuovaPagina = [&] {
        if (++numeroPagina > 1)
            doc.NuovaPagina();
        y = margine + 12;
        doc.ImpostaFontStandard(5);
        doc.ImpostaDimensioneTesto(11);
        doc.DisegnaTesto(margine, y, QStringLiteral("Stampe personalizzate"));
        doc.ImpostaFontStandard(4);
        doc.ImpostaDimensioneTesto(8);
        doc.DisegnaTestoADestra(pagina.width() - margine, y, QStringLiteral("Pagina ") + QString::number(numeroPagina));
        y += 20;
        if (!g.empty())
            scriviRiga(0);
        y += altezzaRiga * 0.3;
    };
    nuovaPagina();
    for (int r = 1; r < int(g.size()); ++r) {
        // Checked before drawing, so a row that would pass the bottom margin goes whole to the
        // next page.
        if (y + altezzaRiga > pagina.height() - margine)
            nuovaPagina();
        scriviRiga(r);
    }
    if (!doc.Salva(nome)) {
        errore = QStringLiteral("Impossibile scrivere il file: ") + nome;
        return false;
    }
    return true;
}

} // namespace

// The position in this list matters: the export window fills its rows from it and turns the chosen
// row back into a format by index. The first entry is also the fallback of InfoFormatoStampePers.
const std::vector<TInfoFormatoStampePers>& FormatiStampePers()
{
    static const std::vector<TInfoFormatoStampePers> formati = {
        {fsExcel, QStringLiteral("Excel"), QStringLiteral("xlsx")},
        {fsPdf, QStringLiteral("PDF"), QStringLiteral("pdf")},
        {fsHtml, QStringLiteral("HTML"), QStringLiteral("html")},
        {fsRtf, QStringLiteral("Word (RTF)"), QStringLiteral("rtf")},
        {fsXml, QStringLiteral("XML"), QStringLiteral("xml")},
        {fsTesto, QStringLiteral("Testo separato da tabulazioni"), QStringLiteral("txt")},
        {fsCsv, QStringLiteral("CSV separato da punto e virgola"), QStringLiteral("csv")},
    };
    return formati;
}

const TInfoFormatoStampePers& InfoFormatoStampePers(TFormatoStampePers Formato)
{
    for (const auto& f : FormatiStampePers())
        if (f.Formato == Formato)
            return f;
    return FormatiStampePers().front();
}

bool ScriviExcelStampePers(const TGrigliaStampePers& Griglia, const QString& NomeFile,
                           const TProgressoEsportazione& Progresso, bool& Fermato, QString& Errore)
{
    // Cleared at the start, so the caller never reads a stop left over from an earlier run.
    Fermato = false;
    XlsxWriter x;
    if (!x.open(NomeFile) || !x.addSheet(QStringLiteral("Stampa personalizzata"))) {
        Errore = x.errorText();
        return false;
    }
    const int colonne = numeroColonne(Griglia);
    const double larghezze[] = {22, 30, 45, 18};
    // Four widths are given, and columns from the fifth on take 18.
    for (int c = 0; c < colonne; ++c)
        x.setColumnWidth(c, c < 4 ? larghezze[c] : 18);
    const int totale = int(Griglia.size());
    for (int r = 0; r < totale && !Fermato; ++r) {
        for (int c = 0; c < colonne; ++c) {
            const TCellaStampePers& v = cellaDi(Griglia, r, c);
            if (!x.writeText(r, c, v.Testo, StileExcelStampePers(r, c, v))) {
                Errore = x.errorText();
                return false;
            }
        }
        // Progress is reported every 50 rows and after the last one: with 120 rows at 50, 100 and
        // 120. The operator can stop at those points only, and an empty Progresso means no reports
        // and no stop.
        if (Progresso && ((r + 1) % 50 == 0 || r + 1 == totale))
            Fermato = !Progresso(r + 1, totale);
    }
    // The workbook is closed after a stop as well, so the function then returns true with Fermato
    // set; the caller has to look at both.
    if (!x.close()) {
        Errore = x.errorText();
        return false;
    }
    return true;
}

bool ScriviGrigliaStampePers(const TGrigliaStampePers& Griglia, TFormatoStampePers Formato, const QString& NomeFile,
                             QString& Errore)
{
    // Every format returns from its own case. A value outside the enumeration falls out of the
    // switch and ends in the error below.
    switch (Formato) {
    case fsExcel: {
        bool fermato = false;
        return ScriviExcelStampePers(Griglia, NomeFile, {}, fermato, Errore);
    }
    case fsPdf:
        return pdf(Griglia, NomeFile, Errore);
    case fsHtml:
        return scriviTesto(NomeFile, html(Griglia).toUtf8(), Errore);
    case fsRtf:
        return scriviTesto(NomeFile, rtf(Griglia), Errore);
    case fsXml:
        return scriviTesto(NomeFile, xml(Griglia), Errore);
    case fsTesto:
        return scriviTesto(NomeFile, conBom(testoSeparato(Griglia, QLatin1Char('\t'), false)), Errore);
    case fsCsv:
        return scriviTesto(NomeFile, conBom(testoSeparato(Griglia, QLatin1Char(';'), true)), Errore);
    }
    Errore = QStringLiteral("Formato di esportazione sconosciuto");
    return false;
}

bool EsportaStampePersPersonalizzata(const TGrigliaStampePers& Griglia, TFormatoStampePers Formato,
                                     const QString& NomeFile, bool Apri)
{
    QString errore;
    // The old file goes first. If it can't be deleted, the export ends here with a message and
    // nothing is written.
    if (QFile::exists(NomeFile) && !QFile::remove(NomeFile)) {
        ViewMessaggio({QStringLiteral("Impossibile cancellare il file: ") + NomeFile}, QString(),
                      MSG_KIND_INFORMAZIONE);
        return false;
    }
    if (!ScriviGrigliaStampePers(Griglia, Formato, NomeFile, errore)) {
        ScriviLog({QStringLiteral("EsportazionePersonalizzata"), QStringLiteral("Nome file: ") + NomeFile, errore});
        ViewMessaggio({QStringLiteral("Esportazione non riuscita"), errore}, QString(), MSG_KIND_ERRORE);
        return false;
    }
    // Reached only after a successful write, so a failed export never opens anything.
    if (Apri)
        RunShellOpen(NomeFile);
    return true;
}
