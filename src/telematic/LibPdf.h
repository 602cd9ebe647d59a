#pragma once
// Printed forms from PDF templates: each page of a template is loaded, stamped
// (footer, print date or protocol, "not verified" watermark), filled from its box map,
// saved as a page file, and the pages of one output are merged at the end. Also the
// small PDF routines other units use (merge, image to PDF, text listings) and the
// formatting of boxed values.
//
// Output sequence for one file:
//   FastInizializzaPdf -> per page: fastInitpagepdf, FastScrivodatopdf..., FastDonePagePdf
//   -> FastGeneraMostraPdf.
// Around a print over many declarants: InitPdfTotale before, DonePdfTotale after.
// One output at a time; everything runs on the GUI thread.

#include "frame/LibRegistro.h"
#include "platform/PdfFile.h"

#include <QString>
#include <QStringList>
#include <vector>

// The program's PDF document object.
class ZiROVIradeDIZ : public TPdfFile {};

// One box of a box map, in points from the page's top-left corner.
struct TBoxPdf {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// The box map beside a template: one INI section per page, in file order (the names
// are free text: two sections of the same name are still two pages); each key a field
// name, each value "x;y;w;h;" with the decimal comma.
class TMappaBoxPdf {
public:
    bool Carica(const QString& nomeFile);
    void CaricaTesto(const QString& testo);
    const QString& NomeFile() const { return m_nomeFile; }
    int NumeroSezioni() const { return int(m_sezioni.size()); }
    // The value of the field in the section (from 1); empty when absent.
    QString Valore(int sezione, const QString& campo) const;

private:
    QString m_nomeFile;
    std::vector<std::vector<std::pair<QString, QString>>> m_sezioni;
};

// The four numbers of a box value: each ";"-terminated item read with the decimal
// comma, 0 when it does not read or is missing; text after the last ";" ignored;
// items beyond the fourth ignored.
TBoxPdf LeggiBoxPdf(const QString& valore);

// ---- output sequence

void FastInizializzaPdf(const QString& NameA, const QString& NameB, const QString& NameC, bool InDocumenti,
                        bool DocuWare, QString& FilePdf);
void fastInitpagepdf(const QString& Template, const QString& Footer, int Copia, bool Verificata);
void FastScrivodatopdf(const QString& Campo, const QString& Valore, bool Spaziato, quint8 Allineamento,
                       int DimensioneTesto, bool Adatta, quint8 Opzioni);
void FastDonePagePdf(const QString& FilePdf, int NumeroPagina, bool NonInLista);
void FastGeneraMostraPdf(const QString& FilePdf, const QString& Descrittore);
// Drops the page being filled without saving it (after a failure), so that the next
// page starts from a clean state.
void FastScartaPaginaPdf();

void InitPdfTotale();
void DonePdfTotale(bool Mostra);
// The list file DonePdfTotale saved last (empty before).
QString UltimoFileListaPdf();

// ---- drawing and stamps

// Draws Valore in the box of Campo on every page whose section lists it. True also
// without a box map (nothing drawn); false after a failure (logged).
bool DrawTextPDF(ZiROVIradeDIZ* Pdf, const TMappaBoxPdf* BoxMap, const QString& Campo, const QString& Valore,
                 int FontID, quint8 Allineamento, int DimensioneTesto, bool Adatta, quint8 Opzioni);
void StampaPiePaginaPdf(ZiROVIradeDIZ& Pdf, const QString& Testo);
void StampaDataProtocolloPdf(ZiROVIradeDIZ& Pdf);
void StampaFiligranaPdf(ZiROVIradeDIZ& Pdf);

// The footer used when a caller passes none.
QString PiePaginaPredefinitoPdf();

// ---- values of boxed fields

// "code|surname|name|" from the single registry; "code|||" when the code has no row.
void GetDatiDichiarantePdf(const QString& CodiceFiscale, QString& Descrittore);
// Raises EConvertError for a text that is not a number.
void FormattaImportoPdf(const QString& Importo, int Spaziatura, bool SenzaVirgola, QString& Risultato);
void FormattaDataPdf(const QString& Data, int Spaziatura, QString& Risultato);
QString SpaziaTesto(int Spaziatura, const QString& Testo);
int ArrotondaPerEccesso(int Numero, int PerModulo);
bool ValueRegExists(HKEY Root, const QString& Chiave);

// ---- PDF utility routines

int CaricaFilePDF(ZiROVIradeDIZ* Pdf, const QString& NomeFile, const QString& Password);
bool UnisciPDF(const QStringList& Files, const QString& Target, bool EliminaSorgenti);
bool ZEVOImageToPDF(const QString& FileImmagine, const QString& FilePdf);
void TimbraPagineReport(ZiROVIradeDIZ& Pdf, int IdDocumento, const QString& Testo);
void CreaFileDiReport(const QStringList& Righe, const QString& NomeFile);
void ConvertTextFileToPDF(const QString& FileTesto, const QString& FilePdf, int DimensioneTesto, bool PiePagina,
                          bool Apri, bool ACapo);

// Forgets the output being built, its open page and the list of outputs (tests).
void ResetPipelinePdf();
