/*
 * Collects positioned texts page by page in memory and produces a PDF only on saving, when a
 * QPainter replays them onto a QPdfWriter. A draw call stores the font number and size current at
 * that moment, so later changes leave earlier texts alone. Documents belong to a process-wide
 * library object, which must be created before any look-up and destroys them all when it is freed.
 */
#include "platform/PdfDocumento.h"

#include <QFile>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Points are drawn at this many device units each, so that glyph advances keep their
// fractions instead of being rounded to whole points.
constexpr int RISOLUZIONE = 7200;
// 7200 / 72 gives 100 units per point: a text at x = 72 is painted at device x 7200, one inch from
// the left edge.
constexpr double UNITA_PER_PUNTO = RISOLUZIONE / 72.0;

// Metrics are taken on a large pixel size and scaled, independent of any screen.
constexpr int DIMENSIONE_METRICHE = 1000;

QFont fontMetriche(int numero)
{
    QFont f = TPdfDocumento::FontStandard(numero);
    f.setPixelSize(DIMENSIONE_METRICHE);
    return f;
}

} // namespace

// The first page exists from the start and no method removes pages, so m_corrente = 0 is a valid
// index at once.
TPdfDocumento::TPdfDocumento(QSizeF pagina) : m_formato(pagina)
{
    m_pagine.emplace_back();
}

QFont TPdfDocumento::FontStandard(int numero)
{
    QString famiglia = QStringLiteral("Liberation Sans");
    QFont::StyleHint stile = QFont::SansSerif;
    // The remainder picks the style: 0 regular, 1 bold, 2 bold and slanted, 3 slanted. Font 6
    // gives 2, bold oblique.
    int variante = numero % 4;
    if (numero >= 0 && numero <= 3) {
        famiglia = QStringLiteral("Liberation Mono");
        stile = QFont::Monospace;
        // Courier's order: regular, bold, bold oblique, oblique.
    } else if (numero >= 8 && numero <= 11) {
        // Times lists italic before bold italic, so 10 and 11 trade remainders: 10 becomes 3,
        // italic only, and 11 becomes 2, both.
        famiglia = QStringLiteral("Liberation Serif");
        stile = QFont::Serif;
        // Times' order: roman, bold, italic, bold italic.
        variante = numero == 10 ? 3 : numero == 11 ? 2 : variante;
    } else if (numero > 11) {
        variante = 0;
    }
    QFont f(famiglia);
    f.setStyleHint(stile);
    f.setBold(variante == 1 || variante == 2);
    f.setItalic(variante == 2 || variante == 3);
    f.setKerning(false);
    return f;
}

int TPdfDocumento::NuovaPagina()
{
    m_pagine.emplace_back();
    m_corrente = int(m_pagine.size()) - 1;
    return m_corrente + 1;
}

bool TPdfDocumento::SelezionaPagina(int numero)
{
    if (numero < 1 || numero > NumeroPagine())
        return false;
    // DisegnaTesto indexes m_pagine without a check of its own and relies on the range test above.
    m_corrente = numero - 1;
    return true;
}

bool TPdfDocumento::ImpostaFontStandard(int numero)
{
    if (numero < 0 || numero > 13)
        return false;
    m_font = numero;
    return true;
}

void TPdfDocumento::ImpostaDimensioneTesto(double punti)
{
    if (punti > 0)
        m_dimensione = punti;
}

double TPdfDocumento::AltezzaTesto() const
{
    return QFontMetricsF(fontMetriche(m_font)).height() * m_dimensione / DIMENSIONE_METRICHE;
}

double TPdfDocumento::LarghezzaTesto(const QString& testo) const
{
    // An advance of 5000 at the 1000-pixel metric size means 5 times the font size, so 50 points
    // at size 10.
    return QFontMetricsF(fontMetriche(m_font)).horizontalAdvance(testo) * m_dimensione / DIMENSIONE_METRICHE;
}

void TPdfDocumento::DisegnaTesto(double x, double y, const QString& testo)
{
    m_pagine[size_t(m_corrente)].push_back(Testo{x, y, m_font, m_dimensione, testo});
}

void TPdfDocumento::DisegnaTestoADestra(double xDestra, double y, const QString& testo)
{
    DisegnaTesto(xDestra - LarghezzaTesto(testo), y, testo);
}

bool TPdfDocumento::Salva(const QString& nomeFile) const
{
    QPdfWriter writer(nomeFile);
    writer.setResolution(RISOLUZIONE);
    writer.setCreator(QStringLiteral("Dazaderuvuved 770"));
    const QPageLayout layout(QPageSize(m_formato, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                             QPageLayout::Point);
    // The layout has to be set before the painter begins, because begin() opens the first page;
    // newPage() is therefore called only from the second page on.
    if (!writer.setPageLayout(layout))
        return false;
    QPainter p;
    if (!p.begin(&writer))
        return false;
    for (size_t i = 0; i < m_pagine.size(); ++i) {
        if (i > 0 && !writer.newPage()) {
            p.end();
            return false;
        }
        for (const Testo& t : m_pagine[i]) {
            QFont f = FontStandard(t.font);
            f.setPointSizeF(t.dimensione);
            p.setFont(f);
            p.drawText(QPointF(t.x * UNITA_PER_PUNTO, t.y * UNITA_PER_PUNTO), t.testo);
        }
    }
    // end() completes the file, so it must run before the check that the file exists.
    return p.end() && QFile::exists(nomeFile);
}

// ---------------------------------------------------------------- library object

int TPdfLibreria::NuovoDocumento(QSizeF pagina)
{
    // Ids only grow, so the id of a deleted document finds nothing instead of a newer document.
    const int id = m_prossimo++;
    m_documenti[id] = std::make_unique<TPdfDocumento>(pagina);
    m_selezionato = id;
    return id;
}

bool TPdfLibreria::SelezionaDocumento(int id)
{
    if (m_documenti.find(id) == m_documenti.end())
        return false;
    m_selezionato = id;
    return true;
}

TPdfDocumento* TPdfLibreria::Documento()
{
    return Documento(m_selezionato);
}

TPdfDocumento* TPdfLibreria::Documento(int id)
{
    const auto it = m_documenti.find(id);
    return it == m_documenti.end() ? nullptr : it->second.get();
}

bool TPdfLibreria::EliminaDocumento(int id)
{
    if (m_documenti.erase(id) == 0)
        return false;
    // Ids start at 1, so 0 matches no document and Documento() returns null until another is
    // selected or created.
    if (m_selezionato == id)
        m_selezionato = 0;
    return true;
}

namespace {
std::unique_ptr<TPdfLibreria>& oggetto()
{
    static std::unique_ptr<TPdfLibreria> o;
    return o;
}
} // namespace

TPdfLibreria* CreaOggettoPDF()
{
    if (!oggetto())
        oggetto() = std::make_unique<TPdfLibreria>();
    return oggetto().get();
}

TPdfLibreria* OggettoPDF()
{
    return oggetto().get();
}

bool SalvaDocumentoPDF(int idDocumento, const QString& nomeFile)
{
    TPdfLibreria* lib = OggettoPDF();
    if (!lib || !lib->SelezionaDocumento(idDocumento))
        return false;
    // The document is already selected here and stays so even when the removal or the save fails.
    if (QFile::exists(nomeFile) && !QFile::remove(nomeFile))
        return false;
    return lib->Documento()->Salva(nomeFile);
}

void LiberaOggettoPDF()
{
    // Pointers to the library and its documents end here; the next CreaOggettoPDF starts an empty
    // library whose ids begin at 1 again.
    oggetto().reset();
}
