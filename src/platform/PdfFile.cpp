/*
 * Composes new PDF documents and draws over loaded ones. Draw calls only record operations on the
 * selected page of the selected document, together with the font, size, colour and mode of that
 * moment. SalvaSuFile then paints them with QPdfWriter, straight into the file for a document
 * started empty, or into an in-memory PDF whose pages qpdf lays over those of the loaded file. The
 * loaded bytes are kept, so each save starts from the same source and applies the changed field
 * titles again. Merging works on files on disk and does not touch the open documents.
 */
#include "platform/PdfFile.h"

#include "platform/NumeriC.h"
#include "platform/PdfDocumento.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

// Only the new-style shared pointers of qpdf are used here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace {

// Device units per point, so that glyph advances keep their fractions.
constexpr double UNITA = 100.0;
// Must stay 72 times UNITA: positions are multiplied by UNITA while point sizes are resolved
// through the writer's resolution, so changing one alone would make glyphs and coordinates
// disagree.
constexpr int RISOLUZIONE = 7200;
// Metrics are taken on a large pixel size and scaled, independent of any screen.
constexpr int DIMENSIONE_METRICHE = 1000;

QFont fontMetriche(int numero)
{
    QFont f = TPdfDocumento::FontStandard(numero);
    f.setPixelSize(DIMENSIONE_METRICHE);
    return f;
}

QFont fontDisegno(int numero, double dimensione)
{
    QFont f = TPdfDocumento::FontStandard(numero);
    f.setPointSizeF(dimensione);
    return f;
}

// An advance of 4200 at the metric size is 4.2 times the font size, which gives 50.4 points at
// size 12.
double larghezza(int font, double dimensione, const QString& testo)
{
    return QFontMetricsF(fontMetriche(font)).horizontalAdvance(testo) * dimensione / DIMENSIONE_METRICHE;
}

double altezza(int font, double dimensione)
{
    return QFontMetricsF(fontMetriche(font)).height() * dimensione / DIMENSIONE_METRICHE;
}

// qpdf takes file names as bytes; encodeName gives the form Qt itself uses for the file system, so
// both libraries reach the same file.
std::string nomeLocale(const QString& nomeFile)
{
    return QFile::encodeName(nomeFile).toStdString();
}

} // namespace

// One recorded drawing step. The drawing methods fill the type, the box and their own data, while
// aggiungi fills font, size, colour, mode and alignment from the current state. Which fields count
// depends on the type: the box height, for instance, means nothing to the single-line texts.
struct TPdfFile::Operazione {
    enum Tipo { Testo, TestoRuotato, TestoACapo, BoxTesto, Riquadro, Immagine } tipo = Testo;
    QRectF box; // top-left origin; for texts only x and y (baseline), width for wrapping
    double angolo = 0;
    QString testo;
    int font = 0;
    double dimensione = 12;
    QColor colore;
    // Compared with TESTO_CONTORNO for plain and rotated texts only; wrapped and boxed texts are
    // painted filled whatever it holds.
    int modo = 0;
    int allineamento = 0;
    // Vertical place inside a text box: 1 is centred, 2 is at the bottom, other values are at the
    // top.
    int opzioni = 0;
    // Position in the image list counted from 1; 0 means no image.
    int immagine = 0;
};

struct TPdfFile::Pagina {
    QSizeF formato;
    std::vector<Operazione> operazioni;
};

struct TPdfFile::Documento {
    QByteArray origine; // the loaded file; empty for a document started empty
    QString nomeFile;
    QString password;
    // Reads from the bytes of origine without copying them. It is declared after origine so that
    // it is destroyed first; those bytes must not change while it lives.
    std::unique_ptr<QPDF> lettura;
    std::vector<Pagina> pagine;
    std::vector<QString> titoliCampi; // current titles, by field
    // Keyed by the field's number from 1, while titoliCampi is indexed from 0. Only changed titles
    // are here, so a save leaves the other fields alone.
    std::map<int, QString> titoliCambiati;
    int corrente = 0;
};

TPdfFile::TPdfFile() = default;
// Defined here because destroying the owned documents needs the complete Documento type.
TPdfFile::~TPdfFile() = default;

QString TPdfFile::Versione()
{
    return QStringLiteral("qpdf ") + QString::fromStdString(QPDF::QPDFVersion());
}

// The document is built apart and joins m_documenti only after everything has succeeded, so a
// failed load returns 0 and leaves the open documents and the selection as they were.
int TPdfFile::CaricaDaFile(const QString& nomeFile, const QString& password)
{
    m_errore.clear();
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) {
        m_errore = f.errorString();
        return 0;
    }
    auto d = std::make_unique<Documento>();
    d->origine = f.readAll();
    d->nomeFile = nomeFile;
    d->password = password;
    const TNumeriC numeriC; // the page boxes' real numbers are read by the C library
    try {
        d->lettura = std::make_unique<QPDF>();
        d->lettura->setSuppressWarnings(true);
        const std::string pw = password.toStdString();
        // The name only labels qpdf's messages, since the content comes from memory. An empty
        // password is passed as null, meaning none given.
        d->lettura->processMemoryFile(nomeLocale(nomeFile).c_str(), d->origine.constData(), size_t(d->origine.size()),
                                      pw.empty() ? nullptr : pw.c_str());
        for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(*d->lettura).getAllPages()) {
            // Only the size is kept: a box from (10, 20) to (605, 862) gives a page of 595 by 842
            // points. The offset is dealt with when the overlay is placed.
            const QPDFObjectHandle::Rectangle r = p.getMediaBox().getArrayAsRectangle();
            d->pagine.push_back(Pagina{QSizeF(r.urx - r.llx, r.ury - r.lly), {}});
        }
        QPDFAcroFormDocumentHelper moduli(*d->lettura);
        // Titles are kept in the order getFormFields returns them. SalvaSuFile parses the same
        // bytes and finds the fields by that position, so both places must list them the same way.
        for (QPDFFormFieldObjectHelper& c : moduli.getFormFields())
            d->titoliCampi.push_back(QString::fromStdString(c.getPartialName()));
    } catch (const std::exception& e) {
        m_errore = QString::fromLocal8Bit(e.what());
        return 0;
    }
    // Other methods rely on at least one page: pagina() indexes without a check and scriviPagine
    // takes the first page's size.
    if (d->pagine.empty()) {
        m_errore = QStringLiteral("Il documento non ha pagine");
        return 0;
    }
    const int id = m_prossimo++;
    m_documenti[id] = std::move(d);
    m_selezionato = id;
    return id;
}

int TPdfFile::NuovoDocumento(QSizeF formato)
{
    auto d = std::make_unique<Documento>();
    // origine stays empty, which marks the document as one that may gain or resize pages and is
    // written without qpdf.
    d->pagine.push_back(Pagina{formato, {}});
    const int id = m_prossimo++;
    m_documenti[id] = std::move(d);
    m_selezionato = id;
    return id;
}

bool TPdfFile::SelezionaDocumento(int id)
{
    if (m_documenti.find(id) == m_documenti.end())
        return false;
    m_selezionato = id;
    return true;
}

bool TPdfFile::RimuoviDocumento(int id)
{
    if (m_documenti.erase(id) == 0)
        return false;
    // Removing the selected document selects the one with the highest id left: with 1, 2 and 4
    // open, removing 4 selects 2. Removing another document leaves the selection alone.
    if (m_selezionato == id)
        m_selezionato = m_documenti.empty() ? 0 : m_documenti.rbegin()->first;
    return true;
}

// Gives null when the selection matches no document; the callers turn that into 0, false or no
// action.
TPdfFile::Documento* TPdfFile::documento() const
{
    const auto it = m_documenti.find(m_selezionato);
    return it == m_documenti.end() ? nullptr : it->second.get();
}

TPdfFile::Pagina* TPdfFile::pagina() const
{
    Documento* d = documento();
    return d ? &d->pagine[size_t(d->corrente)] : nullptr;
}

int TPdfFile::NumeroPagine() const
{
    const Documento* d = documento();
    return d ? int(d->pagine.size()) : 0;
}

bool TPdfFile::SelezionaPagina(int numero)
{
    Documento* d = documento();
    if (!d || numero < 1 || numero > int(d->pagine.size()))
        return false;
    d->corrente = numero - 1;
    return true;
}

int TPdfFile::PaginaSelezionata() const
{
    const Documento* d = documento();
    return d ? d->corrente + 1 : 0;
}

double TPdfFile::LarghezzaPagina() const
{
    const Pagina* p = pagina();
    return p ? p->formato.width() : 0;
}

double TPdfFile::AltezzaPagina() const
{
    const Pagina* p = pagina();
    return p ? p->formato.height() : 0;
}

int TPdfFile::NuovaPagina()
{
    Documento* d = documento();
    // A loaded document keeps its page count, because the overlay is matched to its pages by
    // index.
    if (!d || !d->origine.isEmpty())
        return 0;
    // The new page copies the size of the current page but goes after the last one, even when the
    // current page is in the middle.
    d->pagine.push_back(Pagina{d->pagine[size_t(d->corrente)].formato, {}});
    d->corrente = int(d->pagine.size()) - 1;
    return d->corrente + 1;
}

void TPdfFile::ImpostaDimensionePagina(QSizeF punti)
{
    Documento* d = documento();
    // Set the size before drawing when y is measured from the bottom: yAlto converts with the
    // height of that moment, and operations already recorded are not moved.
    if (d && d->origine.isEmpty() && punti.width() > 0 && punti.height() > 0)
        d->pagine[size_t(d->corrente)].formato = punti;
}

int TPdfFile::AggiungiFontStandard(int numero)
{
    if (numero < 0 || numero > 13)
        return 0;
    // Numbers 0 to 13 become ids 1 to 14, which leaves 0 free to mean failure; SelezionaFont
    // subtracts the 1 again.
    return numero + 1;
}

bool TPdfFile::SelezionaFont(int idFont)
{
    if (idFont < 1 || idFont > 14)
        return false;
    m_font = idFont - 1;
    return true;
}

void TPdfFile::ImpostaDimensioneTesto(double punti)
{
    if (punti > 0)
        m_dimensione = punti;
}

void TPdfFile::ImpostaColoreTesto(double r, double g, double b)
{
    // Each component runs from 0 to 1, as QColor::fromRgbF expects.
    m_colore = QColor::fromRgbF(float(r), float(g), float(b));
}

double TPdfFile::AltezzaTesto() const
{
    return altezza(m_font, m_dimensione);
}

double TPdfFile::LarghezzaTesto(const QString& testo) const
{
    return larghezza(m_font, m_dimensione, testo);
}

double TPdfFile::AltezzaTestoACapo(double w, const QString& testo) const
{
    if (w <= 0)
        return AltezzaTesto();
    // The wrapping is measured at the metric size, so the width is enlarged first and the height
    // reduced afterwards. At size 10 the scale is 100: a width of 200 points is laid out as 20000,
    // and a height of 3600 comes back as 36 points.
    const double scala = DIMENSIONE_METRICHE / m_dimensione;
    const QRectF r = QFontMetricsF(fontMetriche(m_font))
                         .boundingRect(QRectF(0, 0, w * scala, 1e9), Qt::TextWordWrap | Qt::AlignLeft, testo);
    // An empty text still counts as one line.
    return std::max(r.height() / scala, AltezzaTesto());
}

// On a page 842 high, y = 100 from the bottom becomes 742 from the top. Only the starting y is
// converted; heights always run downwards, so for boxes and images y is the top edge under either
// origin.
double TPdfFile::yAlto(double y) const
{
    return m_origine == ORIGINE_ALTO_SINISTRA ? y : AltezzaPagina() - y;
}

// Every draw call passes through here. Copying the current state into the operation is what lets
// the caller change font or colour afterwards without altering what is already recorded. Without a
// selected page the operation is dropped.
void TPdfFile::aggiungi(Operazione op)
{
    Pagina* p = pagina();
    if (!p)
        return;
    op.font = m_font;
    op.dimensione = m_dimensione;
    op.colore = m_colore;
    op.modo = m_modo;
    op.allineamento = m_allineamento;
    p->operazioni.push_back(std::move(op));
}

void TPdfFile::DisegnaTesto(double x, double y, const QString& testo)
{
    Operazione op;
    op.tipo = Operazione::Testo;
    op.box = QRectF(x, yAlto(y), 0, 0);
    op.testo = testo;
    aggiungi(std::move(op));
}

void TPdfFile::DisegnaTestoRuotato(double x, double y, double angolo, const QString& testo)
{
    Operazione op;
    op.tipo = Operazione::TestoRuotato;
    op.box = QRectF(x, yAlto(y), 0, 0);
    op.angolo = angolo;
    op.testo = testo;
    aggiungi(std::move(op));
}

void TPdfFile::DisegnaTestoACapo(double x, double y, double w, const QString& testo)
{
    Operazione op;
    op.tipo = Operazione::TestoACapo;
    op.box = QRectF(x, yAlto(y), w, 0);
    op.testo = testo;
    aggiungi(std::move(op));
}

void TPdfFile::DisegnaBoxTesto(double x, double y, double w, double h, const QString& testo, int opzioni)
{
    Operazione op;
    op.tipo = Operazione::BoxTesto;
    op.box = QRectF(x, yAlto(y), w, h);
    op.testo = testo;
    op.opzioni = opzioni;
    aggiungi(std::move(op));
}

void TPdfFile::AdattaBoxTesto(double x, double y, double w, double h, const QString& testo, int opzioni)
{
    const double prima = m_dimensione;
    // The size falls in steps of 0.25 until the text fits on one line or reaches 1. A text 104
    // points wide at size 12, with 100 available, measures about 101.8 at 11.75 and 99.7 at 11.5,
    // where the loop stops.
    while (m_dimensione > 1 && LarghezzaTesto(testo) > w)
        m_dimensione = std::max(1.0, m_dimensione - 0.25);
    // This must come before the size is put back, because aggiungi records the current one. The
    // box grows to at least one line of the reduced size.
    DisegnaBoxTesto(x, y, w, std::max(h, AltezzaTesto()), testo, opzioni);
    m_dimensione = prima;
}

void TPdfFile::DisegnaRiquadro(double x, double y, double w, double h)
{
    Operazione op;
    op.tipo = Operazione::Riquadro;
    op.box = QRectF(x, yAlto(y), w, h);
    aggiungi(std::move(op));
}

int TPdfFile::AggiungiImmagine(const QString& nomeFile)
{
    QImage img(nomeFile);
    // An unreadable image returns 0 and leaves the previously selected image current.
    if (img.isNull())
        return 0;
    m_immagini.push_back(img);
    // The new image becomes the current one. The list belongs to this object and not to a
    // document, so one image can be drawn in several documents.
    m_immagine = int(m_immagini.size());
    return m_immagine;
}

int TPdfFile::LarghezzaImmagine() const
{
    return m_immagine > 0 ? m_immagini[size_t(m_immagine - 1)].width() : 0;
}

int TPdfFile::AltezzaImmagine() const
{
    return m_immagine > 0 ? m_immagini[size_t(m_immagine - 1)].height() : 0;
}

void TPdfFile::DisegnaImmagine(double x, double y, double w, double h)
{
    if (m_immagine <= 0)
        return;
    Operazione op;
    op.tipo = Operazione::Immagine;
    op.box = QRectF(x, yAlto(y), w, h);
    op.immagine = m_immagine;
    aggiungi(std::move(op));
}

int TPdfFile::NumeroCampiModulo() const
{
    const Documento* d = documento();
    return d ? int(d->titoliCampi.size()) : 0;
}

QString TPdfFile::TitoloCampo(int indice) const
{
    const Documento* d = documento();
    if (!d || indice < 1 || indice > int(d->titoliCampi.size()))
        return QString();
    return d->titoliCampi[size_t(indice - 1)];
}

bool TPdfFile::ImpostaTitoloCampo(int indice, const QString& titolo)
{
    Documento* d = documento();
    if (!d || indice < 1 || indice > int(d->titoliCampi.size()))
        return false;
    // Both stores are needed: this one answers TitoloCampo, the map below tells the save what to
    // rewrite. The parsed document in lettura is left as it was.
    d->titoliCampi[size_t(indice - 1)] = titolo;
    d->titoliCambiati[indice] = titolo;
    return true;
}

void TPdfFile::SvuotaListaFile(const QString& lista)
{
    // A name not seen before gets an empty list here.
    m_liste[lista].clear();
}

void TPdfFile::AggiungiAListaFile(const QString& lista, const QString& nomeFile)
{
    m_liste[lista].append(nomeFile);
}

int TPdfFile::ContaListaFile(const QString& lista) const
{
    const auto it = m_liste.find(lista);
    return it == m_liste.end() ? 0 : int(it->second.size());
}

QString TPdfFile::ElementoListaFile(const QString& lista, int indice) const
{
    const auto it = m_liste.find(lista);
    // The index counts from 0, unlike pages and fields; one out of range gives an empty string.
    return it == m_liste.end() ? QString() : it->second.value(indice);
}

bool TPdfFile::UnisciListaFile(const QString& lista, const QString& destinazione)
{
    const auto it = m_liste.find(lista);
    // An unknown list is merged as an empty one, so it fails with the message for no files.
    return UnisciFile(it == m_liste.end() ? QStringList() : it->second, destinazione, &m_errore);
}

// ---------------------------------------------------------------- rendering

namespace {

// Paints one recorded operation, turning points into device units. The save and restore around it
// keep the pen, brush and rotation from reaching the next operation.
void disegna(QPainter& p, const TPdfFile::Operazione& op, const std::vector<QImage>& immagini)
{
    using Op = TPdfFile::Operazione;
    p.save();
    QFont f = fontDisegno(op.font, op.dimensione);
    p.setFont(f);
    p.setPen(op.colore);
    const QRectF box(op.box.x() * UNITA, op.box.y() * UNITA, op.box.width() * UNITA, op.box.height() * UNITA);
    auto testoInLinea = [&](QPointF punto, const QString& testo) {
        if (op.modo == TPdfFile::TESTO_CONTORNO) {
            // a path has no device: its font is sized in device units directly
            QFont fontPercorso = f;
            // At 100 units per point, size 12 becomes 1200 pixels; the minimum of 1 is there
            // because a font cannot have a pixel size of 0.
            fontPercorso.setPixelSize(std::max(1, qRound(op.dimensione * UNITA)));
            QPainterPath percorso;
            percorso.addText(punto, fontPercorso, testo);
            p.strokePath(percorso, QPen(op.colore, 0.5 * UNITA));
        } else {
            p.drawText(punto, testo);
        }
    };
    switch (op.tipo) {
    case Op::Testo:
        testoInLinea(box.topLeft(), op.testo);
        break;
    case Op::TestoRuotato:
        p.translate(box.topLeft());
        // QPainter turns clockwise for positive angles, so the minus sign makes positive angles
        // counter-clockwise. Moving the origin first makes the text turn around the start of its
        // baseline.
        p.rotate(-op.angolo);
        testoInLinea(QPointF(0, 0), op.testo);
        break;
    case Op::TestoACapo: {
        // y is the first baseline: the layout box starts one ascent higher.
        const double ascesa = QFontMetricsF(fontMetriche(op.font)).ascent() * op.dimensione / DIMENSIONE_METRICHE;
        // The huge height leaves only the width to limit the text, as in AltezzaTestoACapo.
        p.drawText(QRectF(box.x(), box.y() - ascesa * UNITA, box.width(), 1e9), Qt::TextWordWrap | Qt::AlignLeft,
                   op.testo);
        break;
    }
    case Op::BoxTesto: {
        int flag = Qt::TextWordWrap;
        switch (op.allineamento) {
        case TPdfFile::ALLINEA_CENTRO: flag |= Qt::AlignHCenter; break;
        case TPdfFile::ALLINEA_DESTRA: flag |= Qt::AlignRight; break;
        case TPdfFile::ALLINEA_GIUSTIFICATO: flag |= Qt::AlignJustify; break;
        default: flag |= Qt::AlignLeft; break;
        }
        flag |= op.opzioni == 1 ? Qt::AlignVCenter : op.opzioni == 2 ? Qt::AlignBottom : Qt::AlignTop;
        p.drawText(box, flag, op.testo);
        break;
    }
    case Op::Riquadro:
        // Frames are black and half a point wide, whatever the text colour.
        p.setPen(QPen(Qt::black, 0.5 * UNITA));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        break;
    case Op::Immagine:
        // The image is stretched to fill the box; its own proportions are not kept.
        if (op.immagine > 0 && op.immagine <= int(immagini.size()))
            p.drawImage(box, immagini[size_t(op.immagine - 1)]);
        break;
    }
    p.restore();
}

// Every page of the list, drawn by QPdfWriter into the device.
bool scriviPagine(QIODevice* uscita, const std::vector<TPdfFile::Pagina>& pagine, const std::vector<QImage>& immagini)
{
    QPdfWriter writer(uscita);
    writer.setResolution(RISOLUZIONE);
    writer.setCreator(QStringLiteral("Dazaderuvuved 770"));
    auto layout = [](QSizeF formato) {
        return QPageLayout(QPageSize(formato, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Point);
    };
    if (!writer.setPageLayout(layout(pagine.front().formato)))
        return false;
    QPainter p;
    if (!p.begin(&writer))
        return false;
    for (size_t i = 0; i < pagine.size(); ++i) {
        if (i > 0) {
            // While the painter is active a new layout applies from the next page, so it has to be
            // set before newPage().
            writer.setPageLayout(layout(pagine[i].formato));
            if (!writer.newPage()) {
                p.end();
                return false;
            }
        }
        for (const TPdfFile::Operazione& op : pagine[i].operazioni)
            disegna(p, op, immagini);
    }
    return p.end();
}

} // namespace

// Takes one of two routes after clearing the target: a document started empty is painted straight
// into the file, a loaded one is parsed again, given its new titles and overlay, and written by
// qpdf.
bool TPdfFile::SalvaSuFile(const QString& nomeFile)
{
    m_errore.clear();
    Documento* d = documento();
    if (!d) {
        m_errore = QStringLiteral("Nessun documento selezionato");
        return false;
    }
    // The target may be the very file that was loaded, since its content is already held in
    // origine.
    if (QFile::exists(nomeFile) && !QFile::remove(nomeFile)) {
        m_errore = QStringLiteral("Impossibile sostituire il file ") + nomeFile;
        return false;
    }
    if (d->origine.isEmpty()) {
        QFile f(nomeFile);
        if (!f.open(QIODevice::WriteOnly)) {
            m_errore = f.errorString();
            return false;
        }
        const bool ok = scriviPagine(&f, d->pagine, m_immagini);
        f.close();
        if (!ok) {
            m_errore = QStringLiteral("Impossibile scrivere il PDF");
            // A half-written file is not left behind.
            QFile::remove(nomeFile);
        }
        return ok;
    }

    // With nothing drawn on the pages the overlay is skipped, and only the titles are applied.
    bool disegnato = false;
    for (const Pagina& pg : d->pagine)
        disegnato = disegnato || !pg.operazioni.empty();
    QByteArray sovrapposizione;
    if (disegnato) {
        QBuffer buffer(&sovrapposizione);
        buffer.open(QIODevice::WriteOnly);
        // The overlay holds a page for each page of the document, blank ones included, so that
        // layer i belongs to page i.
        if (!scriviPagine(&buffer, d->pagine, m_immagini)) {
            m_errore = QStringLiteral("Impossibile comporre il testo delle pagine");
            return false;
        }
    }
    const TNumeriC numeriC;
    try {
        // A fresh parse of the loaded bytes each time: the document in memory stays as loaded.
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        const std::string pw = d->password.toStdString();
        pdf.processMemoryFile(nomeLocale(d->nomeFile).c_str(), d->origine.constData(), size_t(d->origine.size()),
                              pw.empty() ? nullptr : pw.c_str());
        if (!d->titoliCambiati.empty()) {
            QPDFAcroFormDocumentHelper moduli(pdf);
            std::vector<QPDFFormFieldObjectHelper> campi = moduli.getFormFields();
            for (const auto& [indice, titolo] : d->titoliCambiati) {
                if (indice >= 1 && indice <= int(campi.size()))
                    campi[size_t(indice - 1)].getObjectHandle().replaceKey(
                        "/T", QPDFObjectHandle::newUnicodeString(titolo.toStdString()));
            }
        }
        // Declared outside the block below because objects copied from it may still take their
        // stream data from it while the result is being written.
        QPDF sopra;
        if (disegnato) {
            sopra.setSuppressWarnings(true);
            sopra.processMemoryFile("sovrapposizione", sovrapposizione.constData(), size_t(sovrapposizione.size()));
            std::vector<QPDFPageObjectHelper> pagine = QPDFPageDocumentHelper(pdf).getAllPages();
            std::vector<QPDFPageObjectHelper> strati = QPDFPageDocumentHelper(sopra).getAllPages();
            for (size_t i = 0; i < pagine.size() && i < strati.size() && i < d->pagine.size(); ++i) {
                if (d->pagine[i].operazioni.empty())
                    continue;
                // The overlay page is wrapped as a form XObject, one drawable object with its own
                // resources. It belongs to another QPDF and must be copied before this one can
                // refer to it.
                QPDFObjectHandle fo = pdf.copyForeignObject(strati[i].getFormXObjectForPage());
                // The true asks for a private copy when the dictionary is shared or inherited, so
                // the name added below does not show up in other pages' resources.
                QPDFObjectHandle risorse = pagine[i].getAttribute("/Resources", true);
                if (!risorse.isDictionary()) {
                    risorse = QPDFObjectHandle::newDictionary();
                    pagine[i].getObjectHandle().replaceKey("/Resources", risorse);
                }
                QPDFObjectHandle xobject = risorse.getKey("/XObject");
                if (!xobject.isDictionary()) {
                    xobject = QPDFObjectHandle::newDictionary();
                    risorse.replaceKey("/XObject", xobject);
                }
                int suffisso = 0;
                // A name not yet in the page's resources, so the overlay cannot replace one of the
                // template's own objects.
                const std::string nome = risorse.getUniqueResourceName("/Dz", suffisso);
                xobject.replaceKey(nome, fo);
                // The layer has the size of the MediaBox, so fitting it there keeps its scale and
                // moves it to the box's corner, which need not be (0, 0).
                const std::string contenuto =
                    pagine[i].placeFormXObject(fo, nome, pagine[i].getMediaBox().getArrayAsRectangle());
                // The template's own drawing state must not leak into the overlay.
                pagine[i].addPageContents(pdf.newStream("q\n"), true);
                // Appended after the existing contents, so the drawing lies on top of the
                // template.
                pagine[i].addPageContents(pdf.newStream("\nQ\n" + contenuto), false);
            }
        }
        // The writer keeps the name's pointer and reads it again in write().
        const std::string destinazione = nomeLocale(nomeFile);
        QPDFWriter w(pdf, destinazione.c_str());
        w.write();
    } catch (const std::exception& e) {
        m_errore = QString::fromLocal8Bit(e.what());
        QFile::remove(nomeFile);
        return false;
    }
    return true;
}

bool TPdfFile::UnisciFile(const QStringList& file, const QString& destinazione, QString* errore)
{
    if (file.isEmpty()) {
        if (errore)
            *errore = QStringLiteral("Nessun file da unire");
        return false;
    }
    const TNumeriC numeriC;
    try {
        // Declared before unione so that the sources outlive it: the pages added below may still
        // read their streams from them during the write.
        std::vector<std::unique_ptr<QPDF>> sorgenti;
        QPDF unione;
        unione.emptyPDF();
        QPDFPageDocumentHelper pagineUnione(unione);
        QPDFAcroFormDocumentHelper moduliUnione(unione);
        for (const QString& nome : file) {
            auto s = std::make_unique<QPDF>();
            s->setSuppressWarnings(true);
            s->processFile(nomeLocale(nome).c_str());
            QPDFAcroFormDocumentHelper moduli(*s);
            for (QPDFPageObjectHelper& pagina : QPDFPageDocumentHelper(*s).getAllPages()) {
                // False appends the page at the end, which keeps the order of the list and makes
                // back() on the next line the page just added.
                pagineUnione.addPage(pagina, false);
                QPDFObjectHandle copiata = pagineUnione.getAllPages().back().getObjectHandle();
                // Copying a page alone would leave its form fields outside the merged document's
                // form; this registers them there.
                moduliUnione.fixCopiedAnnotations(copiata, pagina.getObjectHandle(), moduli);
            }
            sorgenti.push_back(std::move(s));
        }
        // The old destination goes only after every source has been opened and its pages added, so
        // an unreadable source leaves it in place.
        if (QFile::exists(destinazione))
            QFile::remove(destinazione);
        // The writer keeps the name's pointer and reads it again in write().
        const std::string nomeDestinazione = nomeLocale(destinazione);
        QPDFWriter w(unione, nomeDestinazione.c_str());
        w.write();
    } catch (const std::exception& e) {
        if (errore)
            *errore = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}
