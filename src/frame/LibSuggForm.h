#pragma once
// The notes window "Suggerimenti": a free text kept in the notes file of the
// configuration folder (PrgConf.Suggerimenti.FileName), saved, printed, turned into
// a PDF file beside it, and the support-ticket address.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QToolButton;

class TSuggForm : public QDialog {
    Q_OBJECT
public:
    explicit TSuggForm(QWidget* parent = nullptr);

    // The text changed since it was loaded or saved.
    bool Modificato = false;

    QLabel* LabelHeader = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLabel* StatusBar = nullptr;
    QToolButton* ButtonStampa = nullptr;
    QToolButton* ButtonSalva = nullptr;
    QToolButton* ButtonPDF = nullptr;
    QToolButton* ButtonEMail = nullptr;
    QToolButton* ButtonAssistenza = nullptr;

    // Loads the file when it exists.
    void Leggi();
    // Writes the lines to the file (Windows-1252, CR LF), replacing it; false, after a
    // message, when it cannot (the text stays in the window).
    bool Salva();
    // The printer dialog, then the lines in the memo's font.
    void Stampa();
    // The text as a PDF file beside the notes file, then opened.
    void CreaPDF();
    // Only saves: the mail step has no content.
    void CreaEMail();

    void ButtonSalvaClick();
    void ButtonAssistenzaClick();

    // The PDF written by CreaPDF.
    static QString NomeFilePDF();

public slots:
    // Escape, the close button and "Annulla" all come here: unsaved changes are asked about.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks about unsaved changes; false keeps the window open.
    bool PuoChiudere();
    void ImpostaModificato(bool valore);
    bool m_caricamento = false;
};

void OpenSuggForm();
// The window while it is open (nullptr otherwise).
TSuggForm* SuggForm();
