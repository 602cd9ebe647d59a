#pragma once
// The list of PDFs produced by a print over many declarants ("Stampa dei file PDF"):
// check the files, print them one by one or merged into one file (a blank page added
// where double-sided printing needs it), view them, mail one to its declarant, open
// its folder. Also MakeEmail, the e-mail with one attachment in the user's mail client.

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

// One line of the list file: code, surname, first name, path.
struct TRigaListaPdf {
    QString CodiceFiscale;
    QString Cognome;
    QString Nome;
    QString File;
};

// Reads the list file. False at the first line without a path (the rows read so far
// stay in righe) or when the file cannot be read.
bool LeggiListaPdf(const QString& NomeFile, std::vector<TRigaListaPdf>& righe);

// PrgConf.Dirs.Documenti (the temporary folder when it is not set) +
// "FilePDFUnico_ddmmyyyy_hhmmss.pdf": the merged file stays with the prints.
QString NomeFilePDFUnico(const QDateTime& ora = QDateTime::currentDateTime());

// Pads a file of odd page count with one blank page, so that the next document of a
// double-sided print starts on a new sheet. False when the file cannot be read or saved.
bool AggiungiPaginaVuotaFronteRetro(const QString& NomeFile);

// The body of the e-mail MakeEmail prepares, line by line.
QStringList CorpoEmail(const QString& Attachment, const QStringList& BodyLines);
// Prepares the e-mail in the user's mail client (xdg-email), which shows it for
// sending: one recipient at most, one document at most, so that no message carries
// one client's document to another. False, with a message, when it was not prepared.
bool MakeEmail(const QString& Address, const QString& Subject, const QString& Attachment,
               const QStringList& BodyLines);

// Shows the list window modally on the list file; false when the file is missing.
bool OpenPrnPDF(const QString& ListFile);

class TPrnPDFForm : public QDialog {
public:
    explicit TPrnPDFForm(QWidget* parent = nullptr);

    QString FileInfo;

    QLabel* LabelHeader = nullptr;
    QLabel* LabelHeaderDescr = nullptr;
    QTreeWidget* cxTreeList1 = nullptr;
    QPushButton* ButtonSelTutti = nullptr;
    QPushButton* ButtonDeselTutti = nullptr;
    QPushButton* ButtonStampa = nullptr;
    QCheckBox* CheckBoxMerge = nullptr;
    QCheckBox* CheckBoxSelStampante = nullptr;
    QSpinBox* cxSpinEdit1 = nullptr;
    QPushButton* ButtonViewPDF = nullptr;
    QPushButton* ButtonViewPDFUnico = nullptr;
    QPushButton* ButtonCreaEMail = nullptr;
    QPushButton* ButtonApriCartella = nullptr;
    // status panels: 0 total, 1 checked, 2 current action; the bar is panel 3
    QLabel* Pannello[3] = {nullptr, nullptr, nullptr};
    QProgressBar* cxProgressBar1 = nullptr;

    void CaricaListaFile();
    void SelezionaTutti(bool Checked);
    void AggiornaContatori();
    void VisualizzaPDF();
    void ApriCartella();
    // The merged file's name; empty when nothing was merged.
    QString CreaPDFUnico();
    void VisualizzaPDFUnico();
    void Stampa();
    void CreaEMail();
    QString DescrizioneStampante() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool stampaFile(const QString& file);
    void StampaFileUnico();
    void StampaFileSingoli();
    void inizioLavoro();
    void fineLavoro();
    void focusCambiato();
    bool rigaSelezionata(const QTreeWidgetItem* riga) const;

    bool m_caricata = false;
};
