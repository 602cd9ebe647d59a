#pragma once
// The PDF object of the printed forms: documents loaded from files (form templates)
// or started empty, drawn on page by page, saved, and whole files merged.
//
// A loaded file is never rewritten in memory: what is drawn on its pages is kept as a
// list of operations, rendered at save time into an overlay page of the same size
// (QPdfWriter with the Liberation fonts) and laid over the template page by qpdf. A
// document that was started empty is written by QPdfWriter alone. Saving the same
// document twice therefore gives the same file.
//
// Coordinates are points. With origin ORIGINE_ALTO_SINISTRA (what the forms use) y grows
// downwards from the page's top edge; with ORIGINE_BASSO_SINISTRA (the default) y grows
// upwards from the bottom edge, as in PDF itself. The y of a text is its baseline; the
// y of a box or an image is its top edge.
//
// Standard fonts are numbered as in PdfDocumento.h (0 Courier, 1 Courier-Bold,
// 4 Helvetica, ...).

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class TPdfFile {
public:
    enum : int { ORIGINE_BASSO_SINISTRA = 0, ORIGINE_ALTO_SINISTRA = 1 };
    enum : int { ALLINEA_SINISTRA = 0, ALLINEA_CENTRO = 1, ALLINEA_DESTRA = 2, ALLINEA_GIUSTIFICATO = 3 };
    enum : int { TESTO_PIENO = 0, TESTO_CONTORNO = 1 };
    enum : int {
        FONT_COURIER = 0, FONT_COURIER_BOLD = 1, FONT_HELVETICA = 4, FONT_HELVETICA_BOLD = 5, FONT_TIMES = 8
    };

    TPdfFile();
    ~TPdfFile();
    TPdfFile(const TPdfFile&) = delete;
    TPdfFile& operator=(const TPdfFile&) = delete;

    // The library's version text.
    static QString Versione();

    // Loads a file as a new document and selects it; its id (from 1), or 0 when the file
    // cannot be read as a PDF (Errore() then says why).
    int CaricaDaFile(const QString& nomeFile, const QString& password = QString());
    // A new document of one empty page, selected; its id.
    int NuovoDocumento(QSizeF pagina = QSizeF(595.0, 842.0));
    bool SelezionaDocumento(int id);
    int DocumentoSelezionato() const { return m_selezionato; }
    bool RimuoviDocumento(int id);
    int NumeroDocumenti() const { return int(m_documenti.size()); }
    // Writes the selected document (an existing file is replaced); false with Errore().
    bool SalvaSuFile(const QString& nomeFile);
    QString Errore() const { return m_errore; }

    // Pages of the selected document, from 1.
    int NumeroPagine() const;
    bool SelezionaPagina(int numero);
    int PaginaSelezionata() const;
    double LarghezzaPagina() const;
    double AltezzaPagina() const;
    // Appends a page (of the current page's size) to a document started empty and selects it.
    int NuovaPagina();
    void ImpostaDimensionePagina(QSizeF punti);

    void ImpostaOrigine(int origine) { m_origine = origine; }
    // Only points are known here: any other unit is refused.
    bool ImpostaUnita(int unita) { return unita == 0; }

    // The font id (non-zero) of a standard font, 0 for an unknown one.
    int AggiungiFontStandard(int numero);
    bool SelezionaFont(int idFont);
    int FontSelezionato() const { return m_font + 1; }
    void ImpostaDimensioneTesto(double punti);
    double DimensioneTesto() const { return m_dimensione; }
    void ImpostaAllineamento(int allineamento) { m_allineamento = allineamento; }
    void ImpostaModoTesto(int modo) { m_modo = modo; }
    void ImpostaColoreTesto(double r, double g, double b);

    // Line height and width at the current font and size.
    double AltezzaTesto() const;
    double LarghezzaTesto(const QString& testo) const;
    // Height of the text wrapped to the width.
    double AltezzaTestoACapo(double larghezza, const QString& testo) const;

    void DisegnaTesto(double x, double y, const QString& testo);
    // Rotated counter-clockwise by the angle in degrees around (x, y).
    void DisegnaTestoRuotato(double x, double y, double angolo, const QString& testo);
    // Wrapped to the width; y is the first line's baseline.
    void DisegnaTestoACapo(double x, double y, double larghezza, const QString& testo);
    // The text inside the box, wrapped, with the current alignment; opzioni 0 top,
    // 1 middle, 2 bottom.
    void DisegnaBoxTesto(double x, double y, double w, double h, const QString& testo, int opzioni = 0);
    // The same on one line, the text size lowered until the text fits the width.
    void AdattaBoxTesto(double x, double y, double w, double h, const QString& testo, int opzioni = 0);
    void DisegnaRiquadro(double x, double y, double w, double h);

    // An image for DisegnaImmagine; its id, 0 when the file is not an image.
    int AggiungiImmagine(const QString& nomeFile);
    int LarghezzaImmagine() const;
    int AltezzaImmagine() const;
    void DisegnaImmagine(double x, double y, double w, double h);

    // Form fields of the selected loaded document, from 1.
    int NumeroCampiModulo() const;
    QString TitoloCampo(int indice) const;
    bool ImpostaTitoloCampo(int indice, const QString& titolo);

    // Named lists of file names.
    void SvuotaListaFile(const QString& lista);
    void AggiungiAListaFile(const QString& lista, const QString& nomeFile);
    int ContaListaFile(const QString& lista) const;
    QString ElementoListaFile(const QString& lista, int indice) const; // from 0
    // Merges the listed files, in list order, into one file (form fields kept);
    // false with Errore().
    bool UnisciListaFile(const QString& lista, const QString& destinazione);

    // The same for a plain list; the error text in errore.
    static bool UnisciFile(const QStringList& file, const QString& destinazione, QString* errore = nullptr);

    struct Operazione;
    struct Pagina;
    struct Documento;

private:
    Documento* documento() const;
    Pagina* pagina() const;
    double yAlto(double y) const; // y from the top edge
    void aggiungi(Operazione op);

    std::map<int, std::unique_ptr<Documento>> m_documenti;
    int m_prossimo = 1;
    int m_selezionato = 0;
    int m_origine = ORIGINE_BASSO_SINISTRA;
    int m_font = FONT_HELVETICA;
    double m_dimensione = 12;
    int m_allineamento = ALLINEA_SINISTRA;
    int m_modo = TESTO_PIENO;
    QColor m_colore = Qt::black;
    std::vector<QImage> m_immagini;
    int m_immagine = 0;
    std::map<QString, QStringList> m_liste;
    QString m_errore;
};
