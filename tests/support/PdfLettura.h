#pragma once
// Reading produced PDF files back with the system's own tools (poppler's pdftotext,
// qpdf), so that tests check the file a viewer would see.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace testsupport {

inline QByteArray EseguiStrumento(const QString& programma, const QStringList& argomenti)
{
    QProcess p;
    p.start(programma, argomenti);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

// The text of each page, in page order.
inline QStringList TestoPagine(const QString& pdf)
{
    QStringList pagine = QString::fromUtf8(EseguiStrumento(QStringLiteral("pdftotext"),
                                                           {QStringLiteral("-layout"), pdf, QStringLiteral("-")}))
                             .split(QLatin1Char('\f'));
    if (!pagine.isEmpty() && pagine.last().trimmed().isEmpty())
        pagine.removeLast();
    return pagine;
}

// All text, with runs of blanks kept.
inline QString TestoPdf(const QString& pdf)
{
    return TestoPagine(pdf).join(QLatin1Char('\f'));
}

struct ParolaPdf {
    int pagina = 0; // from 1
    QString testo;
    QRectF box; // points, origin top-left
};

inline std::vector<ParolaPdf> ParolePdf(const QString& pdf)
{
    std::vector<ParolaPdf> parole;
    QXmlStreamReader xml(EseguiStrumento(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    int pagina = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++pagina;
        } else if (xml.name() == QLatin1String("word")) {
            const auto a = xml.attributes();
            const double x0 = a.value(QLatin1String("xMin")).toDouble();
            const double y0 = a.value(QLatin1String("yMin")).toDouble();
            const double x1 = a.value(QLatin1String("xMax")).toDouble();
            const double y1 = a.value(QLatin1String("yMax")).toDouble();
            parole.push_back(ParolaPdf{pagina, xml.readElementText(), QRectF(x0, y0, x1 - x0, y1 - y0)});
        }
    }
    return parole;
}

// The size of each page in points, in page order.
inline std::vector<QSizeF> PaginePdf(const QString& pdf)
{
    std::vector<QSizeF> pagine;
    QXmlStreamReader xml(EseguiStrumento(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("page"))
            pagine.emplace_back(xml.attributes().value(QLatin1String("width")).toDouble(),
                                xml.attributes().value(QLatin1String("height")).toDouble());
    return pagine;
}

// What a viewer shows of the text of a PDF: each page rendered by poppler as it is and
// once more with its text taken out (every BT ... ET block of the page's content blanked,
// byte for byte, so the file needs no repair); the pixels a word changes are its ink.
// A word outside its page, clipped away or covered by something drawn after it changes
// none, or only part of its box.
class InchiostroPdf {
public:
    explicit InchiostroPdf(const QString& pdf, int dpi = 144) : m_scala(dpi / 72.0)
    {
        if (!m_dir.isValid())
            return;
        const QString qdf = m_dir.filePath(QStringLiteral("qdf.pdf"));
        QProcess q;
        q.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, qdf});
        // exit code 3: written, with warnings
        if (!q.waitForFinished(60000) || (q.exitCode() != 0 && q.exitCode() != 3))
            return;
        QFile f(qdf);
        if (!f.open(QIODevice::ReadOnly))
            return;
        QByteArray dati = f.readAll();
        f.close();
        int blocchi = 0;
        for (qsizetype da = dati.indexOf("%% Contents for page"); da >= 0;
             da = dati.indexOf("%% Contents for page", da + 1)) {
            const qsizetype inizio = dati.indexOf("stream\n", da);
            const qsizetype fine = inizio < 0 ? -1 : dati.indexOf("endstream", inizio);
            if (fine < 0)
                return;
            blocchi += senzaTesto(dati, inizio + 7, fine);
        }
        const QString muto = m_dir.filePath(QStringLiteral("muto.pdf"));
        QFile m(muto);
        if (blocchi == 0 || !m.open(QIODevice::WriteOnly) || m.write(dati) != dati.size())
            return;
        m.close();
        const std::vector<QImage> con = pagine(pdf, dpi, QStringLiteral("con"));
        const std::vector<QImage> senza = pagine(muto, dpi, QStringLiteral("senza"));
        if (con.empty() || con.size() != senza.size())
            return;
        for (size_t n = 0; n < con.size(); ++n)
            if (con[n].isNull() || con[n].size() != senza[n].size())
                return;
        m_con = con;
        m_senza = senza;
        m_valido = true;
    }

    // Both renderings were made.
    bool Valido() const { return m_valido; }

    // The word is drawn where its box says: inside its page, with ink in its box and,
    // for a word of more than one letter, in the first and last third of the box (a
    // word half covered or cut at the page's edge has ink on one side only).
    bool Visibile(const ParolaPdf& p) const
    {
        if (!m_valido || p.pagina < 1 || p.pagina > int(m_con.size()))
            return false;
        const QImage& con = m_con[size_t(p.pagina - 1)];
        const QImage& senza = m_senza[size_t(p.pagina - 1)];
        const QRectF pagina(0, 0, con.width() / m_scala, con.height() / m_scala);
        if (!pagina.contains(p.box))
            return false;
        const QRect r = QRectF(p.box.x() * m_scala, p.box.y() * m_scala, p.box.width() * m_scala,
                               p.box.height() * m_scala)
                            .toAlignedRect()
                            .intersected(con.rect());
        if (r.isEmpty())
            return false;
        int sinistra = r.right() + 1, destra = r.left() - 1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (diversi(con.pixel(x, y), senza.pixel(x, y))) {
                    sinistra = std::min(sinistra, x);
                    destra = std::max(destra, x);
                }
        if (destra < sinistra)
            return false;
        if (p.testo.size() < 2)
            return true;
        return sinistra <= r.left() + r.width() / 3 && destra >= r.right() - r.width() / 3;
    }

private:
    static bool diversi(QRgb a, QRgb b)
    {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
    }

    static bool separatore(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // Blanks the text blocks of the content between da and a; how many it found.
    static int senzaTesto(QByteArray& dati, qsizetype da, qsizetype a)
    {
        const auto operatore = [&dati, da, a](qsizetype i, const char* op) {
            return i + 1 < a && dati[i] == op[0] && dati[i + 1] == op[1] && (i == da || separatore(dati[i - 1]))
                   && (i + 2 >= a || separatore(dati[i + 2]));
        };
        int n = 0;
        for (qsizetype i = da; i < a; ++i) {
            if (!operatore(i, "BT"))
                continue;
            qsizetype j = i + 2;
            while (j < a && !operatore(j, "ET"))
                ++j;
            if (j >= a)
                break;
            for (qsizetype k = i; k < j + 2; ++k)
                if (!separatore(dati[k]))
                    dati[k] = ' ';
            ++n;
            i = j + 1;
        }
        return n;
    }

    // Every page, in page order.
    std::vector<QImage> pagine(const QString& pdf, int dpi, const QString& nome) const
    {
        const QString cartella = m_dir.filePath(nome);
        QProcess p;
        if (!QDir().mkpath(cartella))
            return {};
        p.start(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, cartella + QStringLiteral("/p")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return {};
        // "p-1.png" or "p-01.png": the number padded to the count of pages
        QStringList nomi = QDir(cartella).entryList({QStringLiteral("p-*.png")}, QDir::Files);
        std::sort(nomi.begin(), nomi.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        std::vector<QImage> r;
        for (const QString& n : nomi)
            r.push_back(QImage(cartella + QLatin1Char('/') + n).convertToFormat(QImage::Format_RGB32));
        return r;
    }

    QTemporaryDir m_dir;
    double m_scala;
    bool m_valido = false;
    std::vector<QImage> m_con, m_senza;
};

// The first word with that text, or a word of page 0 when none.
inline ParolaPdf CercaParola(const std::vector<ParolaPdf>& parole, const QString& testo)
{
    for (const ParolaPdf& p : parole)
        if (p.testo == testo)
            return p;
    return ParolaPdf{};
}

inline int NumeroPaginePdf(const QString& pdf)
{
    return QString::fromUtf8(EseguiStrumento(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), pdf}))
        .trimmed()
        .toInt();
}

// Full names of the form fields, in the file's order.
inline QStringList CampiModuloPdf(const QString& pdf)
{
    const QJsonDocument j = QJsonDocument::fromJson(EseguiStrumento(
        QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), pdf}));
    QStringList nomi;
    const QJsonArray campi = j.object().value(QLatin1String("acroform")).toObject().value(QLatin1String("fields")).toArray();
    for (const QJsonValue& c : campi)
        nomi << c.toObject().value(QLatin1String("fullname")).toString();
    return nomi;
}

// qpdf finds no damage in the file.
inline bool PdfValido(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace testsupport
