#pragma once
// Reading produced PDF files back with the system's own tools (poppler's pdftotext,
// qpdf), so that tests check the file a viewer would see.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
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
