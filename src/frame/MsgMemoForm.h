#pragma once
// The long-message window: a long text (an exception report, a list of problems) with
// its commands "Stampa", "Salva su file", "PDF" and "Assistenza online". Shown through
// ViewMsgMemoForm (LibMessaggi.h); created for one showing and freed after it.

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QToolButton;

// How the window reaches the desktop. The defaults open through the desktop's handler
// and print with "lp"; tests and the shell helpers may put others in place.
struct TShellMsgMemoForm {
    std::function<bool(const QString& fileOIndirizzo)> Apri;
    std::function<bool(const QString& file)> Stampa;
    std::function<QString()> StampantePredefinita; // empty when there is none
};
TShellMsgMemoForm& ShellMsgMemoForm();

// The text as the window prints it: each line at left 20 from top 25, standard font 0
// at size 10, new pages as needed; on every page "Stampato il: " + date and time at the
// bottom left and "Pagina n di N" at the top right. False when it cannot be made.
bool CreaPdfMessaggio(const QString& testo, const QString& nomeFile,
                      const QDateTime& stampatoIl = QDateTime::currentDateTime());

class TMsgMemoForm : public QDialog {
    Q_OBJECT
public:
    explicit TMsgMemoForm(QWidget* parent = nullptr);

    void ImpostaTesto(const QString& testo);
    const QString& Testo() const { return m_testo; }
    void ImpostaCourier(bool courier);

    QLabel* LabelHeader = nullptr;
    QPlainTextEdit* cxMemo1 = nullptr;
    QToolButton* ButtonStampa = nullptr;
    QToolButton* ButtonSalva = nullptr;
    QToolButton* ButtonPDF = nullptr;
    QToolButton* ButtonAssitenzaOnline = nullptr;
    QToolButton* ButtonEMail = nullptr; // hidden: only writes "Errore.txt"

    void ButtonStampaClick();
    void ButtonSalvaClick();
    void ButtonPDFClick();
    void ButtonAssitenzaOnlineClick();
    void ButtonEMailClick();

    // The PDF of the text in the temporary folder ("Messaggio.pdf"); empty on failure.
    QString CreaPdf();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString fileTemporaneo(const QString& nome) const;
    QString m_testo;
};
