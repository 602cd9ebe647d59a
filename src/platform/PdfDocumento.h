#pragma once
// A small PDF document builder for the program's own text documents (long messages,
// notes): pages of text in the fourteen standard fonts, kept in memory and written
// through QPdfWriter when saved. Coordinates are points from the page's top-left
// corner; the y of a text is its baseline. Filling the ministerial PDF templates is a
// different road (qpdf) and does not pass here.
//
// Standard fonts, by number, and the Liberation fonts that draw them:
//   0-3   Courier, Courier-Bold, Courier-BoldOblique, Courier-Oblique   (Liberation Mono)
//   4-7   Helvetica, -Bold, -BoldOblique, -Oblique                      (Liberation Sans)
//   8-11  Times-Roman, -Bold, -Italic, -BoldItalic                      (Liberation Serif)
//   12-13 Symbol, ZapfDingbats                                           (Liberation Sans)

#include <QFont>
#include <QSizeF>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class TPdfDocumento {
public:
    // A4 portrait in points.
    static constexpr double LARGHEZZA_A4 = 595.0;
    static constexpr double ALTEZZA_A4 = 842.0;

    explicit TPdfDocumento(QSizeF pagina = QSizeF(LARGHEZZA_A4, ALTEZZA_A4));

    // Adds a page after the last and selects it; returns its number (from 1).
    int NuovaPagina();
    int NumeroPagine() const { return int(m_pagine.size()); }
    // False for a number outside 1..NumeroPagine().
    bool SelezionaPagina(int numero);
    int PaginaCorrente() const { return m_corrente + 1; }
    double LarghezzaPagina() const { return m_formato.width(); }
    double AltezzaPagina() const { return m_formato.height(); }

    // False for an unknown font number.
    bool ImpostaFontStandard(int numero);
    void ImpostaDimensioneTesto(double punti);
    double DimensioneTesto() const { return m_dimensione; }
    // The distance between two lines of the current font and size, in points.
    double AltezzaTesto() const;
    double LarghezzaTesto(const QString& testo) const;

    void DisegnaTesto(double x, double y, const QString& testo);
    void DisegnaTestoADestra(double xDestra, double y, const QString& testo);

    // Writes the document; false when the file cannot be written.
    bool Salva(const QString& nomeFile) const;

    static QFont FontStandard(int numero);

private:
    struct Testo {
        double x = 0;
        double y = 0;
        int font = 0;
        double dimensione = 10;
        QString testo;
    };
    QSizeF m_formato;
    std::vector<std::vector<Testo>> m_pagine;
    int m_corrente = 0;
    int m_font = 4;
    double m_dimensione = 10;
};

// The process-wide PDF object: documents by id, one of them selected.
class TPdfLibreria {
public:
    // A new document with one empty page, selected; returns its id (from 1).
    int NuovoDocumento(QSizeF pagina = QSizeF(TPdfDocumento::LARGHEZZA_A4, TPdfDocumento::ALTEZZA_A4));
    bool SelezionaDocumento(int id);
    int DocumentoSelezionato() const { return m_selezionato; }
    // The selected document; null when none.
    TPdfDocumento* Documento();
    TPdfDocumento* Documento(int id);
    bool EliminaDocumento(int id);

private:
    std::map<int, std::unique_ptr<TPdfDocumento>> m_documenti;
    int m_prossimo = 1;
    int m_selezionato = 0;
};

// Creates the process-wide object (or returns the one that exists); null when it
// cannot be created.
TPdfLibreria* CreaOggettoPDF();
// The object while it exists, else null.
TPdfLibreria* OggettoPDF();
// Selects the document, deletes an existing file of that name and saves it there;
// false when the document does not exist or the file cannot be written.
bool SalvaDocumentoPDF(int idDocumento, const QString& nomeFile);
// Frees the object; safe when none exists.
void LiberaOggettoPDF();
