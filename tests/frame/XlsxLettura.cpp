/*
 * Reads cells and styles back from an .xlsx file, which is a zip archive of XML parts. One helper
 * extracts a part into memory, and each public function opens the file afresh and scans the parts
 * it needs with a stream reader, so no state is kept between calls. The style index stored in a
 * cell can be passed to the two style functions. A missing file or part reads as empty data and
 * leads to an empty result, not to an error.
 */
#include "XlsxLettura.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <zip.h>

namespace {
QByteArray leggiVoce(const QString& nomeFile, const char* voce)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(nomeFile).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, voce, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, voce, 0)) {
            out.resize(qsizetype(st.size));
            const zip_int64_t n = zip_fread(f, out.data(), st.size);
            // The buffer was sized from the archive's directory; it is cut to the bytes really
            // read, and to nothing when the read fails with a negative count.
            out.resize(n < 0 ? 0 : qsizetype(n));
            zip_fclose(f);
        }
    }
    zip_close(z);
    return out;
}

// Turns a reference into a zero-based row and column, with letters read as base 26 digits from A =
// 1 to Z = 26. "AB12" gives 1 * 26 + 2 = 28, so the result is row 11, column 27.
QPair<int, int> riferimento(const QString& r)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < r.size() && r[i].isLetter(); ++i)
        col = col * 26 + (r[i].toUpper().unicode() - 'A' + 1);
    return {r.mid(i).toInt() - 1, col - 1};
}
} // namespace

QMap<QPair<int, int>, CellaXlsx> LeggiFoglioXlsx(const QString& nomeFile, int foglio)
{
    // Read before the sheet, because a cell of type "s" holds only an index into this list.
    QStringList condivise;
    {
        QXmlStreamReader x(leggiVoce(nomeFile, "xl/sharedStrings.xml"));
        QString corrente;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                inSi = true;
                // An entry may be split into several formatted runs, each with its own text; they
                // are joined until the entry ends.
                corrente.clear();
            } else if (x.isStartElement() && x.name() == u"t" && inSi)
                corrente += x.readElementText();
            else if (x.isEndElement() && x.name() == u"si") {
                condivise << corrente;
                inSi = false;
            }
        }
    }
    QMap<QPair<int, int>, CellaXlsx> celle;
    // The sheet number goes straight into the part's name and counts from 1.
    const QByteArray voce = "xl/worksheets/sheet" + QByteArray::number(foglio) + ".xml";
    QXmlStreamReader x(leggiVoce(nomeFile, voce.constData()));
    QPair<int, int> pos;
    CellaXlsx cella;
    bool inCella = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"c") {
            pos = riferimento(x.attributes().value(QStringLiteral("r")).toString());
            const QString t = x.attributes().value(QStringLiteral("t")).toString();
            // A cell without a type is a number by the format's rule, and a missing style reads as
            // 0.
            cella = CellaXlsx{t.isEmpty() ? QStringLiteral("n") : t, QString(), x.attributes().value(QStringLiteral("s")).toInt()};
            inCella = true;
        } else if (inCella && x.isStartElement() && (x.name() == u"v" || x.name() == u"t")) {
            cella.valore += x.readElementText();
        } else if (x.isEndElement() && x.name() == u"c") {
            if (cella.tipo == u"s") {
                // An index outside the list gives an empty text. Inline and formula strings
                // already hold their text and just take the same type "s", so callers see one kind
                // of string.
                cella.valore = condivise.value(cella.valore.toInt());
            } else if (cella.tipo == u"inlineStr" || cella.tipo == u"str")
                cella.tipo = QStringLiteral("s");
            // Cells without a value are stored as well, so their style can still be checked. The
            // map is ordered by row, then by column.
            celle.insert(pos, cella);
            inCella = false;
        }
    }
    return celle;
}

QString FormatoStileXlsx(const QString& nomeFile, int stile)
{
    QXmlStreamReader x(leggiVoce(nomeFile, "xl/styles.xml"));
    QMap<int, QString> formati;
    QList<int> xfFormati;
    // The cellStyleXfs section also contains xf elements; counting those would shift every style
    // index.
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"numFmt")
            formati.insert(x.attributes().value(QStringLiteral("numFmtId")).toInt(), x.attributes().value(QStringLiteral("formatCode")).toString());
        else if (x.isStartElement() && x.name() == u"cellXfs")
            inCellXfs = true;
        else if (x.isEndElement() && x.name() == u"cellXfs")
            inCellXfs = false;
        else if (inCellXfs && x.isStartElement() && x.name() == u"xf")
            xfFormati << x.attributes().value(QStringLiteral("numFmtId")).toInt();
    }
    // Two steps: the style gives a format id, and the id gives its code. Built-in formats are
    // normally not written in the file, so they come back empty.
    return formati.value(xfFormati.value(stile));
}

AspettoXlsx AspettoStileXlsx(const QString& nomeFile, int stile)
{
    QXmlStreamReader x(leggiVoce(nomeFile, "xl/styles.xml"));
    QList<bool> fontGrassetti;
    QStringList sfondi;
    QList<AspettoXlsx> xf;
    QList<int> xfFont, xfFill;
    // Name of the section being read. Fonts and fills also occur elsewhere in the part, for
    // instance in conditional formats, and must not be counted, since the ids are positions within
    // these sections.
    QString blocco;
    while (!x.atEnd()) {
        x.readNext();
        const auto n = x.name();
        if (x.isStartElement() && (n == u"fonts" || n == u"fills" || n == u"cellXfs" || n == u"cellStyleXfs"))
            blocco = n.toString();
        else if (x.isEndElement() && (n == u"fonts" || n == u"fills" || n == u"cellXfs" || n == u"cellStyleXfs"))
            blocco.clear();
        else if (!x.isStartElement())
            continue;
        else if (blocco == u"fonts" && n == u"font")
            fontGrassetti << false;
        else if (blocco == u"fonts" && n == u"b" && !fontGrassetti.isEmpty())
            fontGrassetti.last() = true;
        else if (blocco == u"fills" && n == u"fill")
            sfondi << QString();
        else if (blocco == u"fills" && n == u"fgColor" && !sfondi.isEmpty())
            sfondi.last() = x.attributes().value(QStringLiteral("rgb")).toString();
        else if (blocco == u"cellXfs" && n == u"xf") {
            // The three lists grow together, so one style index is valid in all of them.
            xf << AspettoXlsx();
            xfFont << x.attributes().value(QStringLiteral("fontId")).toInt();
            xfFill << x.attributes().value(QStringLiteral("fillId")).toInt();
        } else if (blocco == u"cellXfs" && n == u"alignment" && !xf.isEmpty())
            xf.last().allineamento = x.attributes().value(QStringLiteral("horizontal")).toString();
    }
    // The direct indexing below needs this check; an unknown style gives a default appearance.
    if (stile < 0 || stile >= xf.size())
        return {};
    AspettoXlsx a = xf[stile];
    // Font and fill are looked up only now, when all sections have been read; an id out of range
    // gives not bold and no background.
    a.grassetto = fontGrassetti.value(xfFont[stile]);
    a.sfondo = sfondi.value(xfFill[stile]);
    return a;
}
