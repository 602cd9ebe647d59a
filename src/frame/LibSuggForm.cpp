/*
 * Shows and edits one text file of notes in a modal dialog. Showing the window loads the file into
 * the memo, typing sets Modificato, and Salva writes the text back and clears the flag. Printing,
 * the PDF and the mail button all call Salva first and then work on the memo's text, not on the
 * file. Closing goes through reject, which asks about unsaved changes.
 */
#include "frame/LibSuggForm.h"

#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/MsgMemoForm.h"
#include "platform/Cp1252.h"
#include "platform/EventGuard.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Points to the dialog that lives on OpenSuggForm's stack; it owns nothing.
TSuggForm* g_suggForm = nullptr;

QString nomeFile()
{
    return PrgConf.Suggerimenti.FileName;
}

} // namespace

TSuggForm* SuggForm()
{
    return g_suggForm;
}

TSuggForm::TSuggForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SuggForm"));
    setWindowTitle(QStringLiteral("Suggerimenti"));
    resize(760, 540);
    auto* layout = new QVBoxLayout(this);

    auto* barra = new QGroupBox(QStringLiteral("Azioni"), this);
    barra->setObjectName(QStringLiteral("BarAzioni"));
    auto* barraLayout = new QHBoxLayout(barra);
    auto bottone = [&](const QString& nome, const QString& testo, QStyle::StandardPixmap icona) {
        return CreaPulsanteBarra(barra, nome, testo, icona);
    };
    ButtonStampa = bottone(QStringLiteral("ButtonStampa"), QStringLiteral("Stampa"), QStyle::SP_FileDialogDetailedView);
    ButtonSalva = bottone(QStringLiteral("ButtonSalva"), QStringLiteral("Salva"), QStyle::SP_DialogSaveButton);
    ButtonPDF = bottone(QStringLiteral("ButtonPDF"), QStringLiteral("PDF"), QStyle::SP_FileIcon);
    ButtonEMail = bottone(QStringLiteral("ButtonEMail"), QStringLiteral("E-Mail"), QStyle::SP_DirIcon);
    ButtonAssistenza = bottone(QStringLiteral("ButtonAssistenza"), QStringLiteral("Assistenza online"),
                               QStyle::SP_MessageBoxQuestion);
    ButtonAssistenza->setToolTip(QStringLiteral("Clicca qui per inviare  un ticket al servizio assistenza"));
    barraLayout->addStretch();
    layout->addWidget(barra);

    LabelHeader = new QLabel(QStringLiteral("Testo suggerimenti"), this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    QFont f = LabelHeader->font();
    f.setBold(true);
    LabelHeader->setFont(f);
    layout->addWidget(LabelHeader);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    layout->addWidget(Memo, 1);

    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar);

    // Only the first change after a load or save needs to switch the state on. Changes made by
    // Leggi itself are ignored through m_caricamento.
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_caricamento && !Modificato)
            ImpostaModificato(true);
    });
    // Each button runs a member function behind a catch, because an exception must not escape from
    // a Qt slot into the event loop. The routine name goes into the log.
    auto collega = [this](QToolButton* b, const QString& routine, void (TSuggForm::*azione)()) {
        connect(b, &QToolButton::clicked, this, [this, routine, azione] {
            try {
                (this->*azione)();
            } catch (...) {
                LogEccezione(routine);
            }
        });
    };
    collega(ButtonStampa, QStringLiteral("Stampa"), &TSuggForm::Stampa);
    collega(ButtonSalva, QStringLiteral("Salva"), &TSuggForm::ButtonSalvaClick);
    collega(ButtonPDF, QStringLiteral("CreaPDF"), &TSuggForm::CreaPDF);
    collega(ButtonEMail, QStringLiteral("CreaEMail"), &TSuggForm::CreaEMail);
    collega(ButtonAssistenza, QStringLiteral("ButtonAssistenzaClick"), &TSuggForm::ButtonAssistenzaClick);
}

void TSuggForm::ImpostaModificato(bool valore)
{
    Modificato = valore;
    StatusBar->setText(valore ? QStringLiteral("Modificato") : QString());
}

void TSuggForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    try {
        Leggi();
    } catch (...) {
        LogEccezione(QStringLiteral("Leggi"));
    }
    // Runs after the load, and also when the load failed, so the status line starts empty.
    ImpostaModificato(false);
}

void TSuggForm::Leggi()
{
    QFile f(nomeFile());
    if (nomeFile().isEmpty() || !f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        ViewMessaggio({QStringLiteral("Impossibile leggere il file: ") + nomeFile(), f.errorString()}, QString(),
                      MSG_KIND_ATTENZIONE);
        return;
    }
    QString testo = Cp1252::decode(f.readAll());
    // The pair is replaced before the single CR; in the other order each CR LF would become two
    // line breaks. The file text "a", CR LF, "b", CR LF ends up as two memo lines.
    testo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    testo.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // One memo line per file line: the last line's end is not an extra line.
    if (testo.endsWith(QLatin1Char('\n')))
        testo.chop(1);
    // setPlainText emits textChanged, and the flag keeps that signal from marking the loaded text
    // as modified.
    m_caricamento = true;
    Memo->setPlainText(testo);
    m_caricamento = false;
}

// Adds the final line end that Leggi removes, so loading and saving do not make the text grow: "a"
// and "b" on two lines become 6 bytes. An empty memo gives an empty file. When saving fails
// Modificato is left as it was, so closing still asks.
bool TSuggForm::Salva()
{
    QString testo = Memo->toPlainText();
    QByteArray byte;
    try {
        if (!testo.isEmpty())
            byte = Cp1252::encode(testo.replace(QLatin1Char('\n'), QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    } catch (const std::exception& e) {
        ViewMessaggio({QStringLiteral("Impossibile salvare i suggerimenti: il testo contiene caratteri non ammessi."),
                       QString::fromUtf8(e.what())},
                      QString(), MSG_KIND_ATTENZIONE);
        return false;
    }
    // Written whole or not at all: the previous text stays until the new one is there.
    QSaveFile f(nomeFile());
    // QSaveFile writes to a temporary file, and commit puts it in place of the old one. The tests
    // run in this order, and the first failure skips the rest.
    if (nomeFile().isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(byte) != byte.size() || !f.commit()) {
        ViewMessaggio({QStringLiteral("Impossibile salvare il file: ") + nomeFile(), f.errorString()}, QString(),
                      MSG_KIND_ERRORE);
        return false;
    }
    ImpostaModificato(false);
    return true;
}

void TSuggForm::ButtonSalvaClick()
{
    Salva();
}

void TSuggForm::Stampa()
{
    Salva();
    QPrinter printer;
    QPrintDialog dialogo(&printer, this);
    if (Ui().exec(dialogo) != QDialog::Accepted)
        return;
    QPainter p;
    if (!p.begin(&printer)) {
        ViewMessaggio({QStringLiteral("Impossibile avviare la stampa.")}, QString(), MSG_KIND_ERRORE);
        return;
    }
    p.setFont(Memo->font());
    // The metrics are taken for the printer, because line heights on the screen would not fit its
    // resolution.
    const QFontMetrics metriche(p.font(), &printer);
    const int altezza = metriche.lineSpacing();
    const QRect pagina = printer.pageLayout().paintRectPixels(printer.resolution());
    // y is the baseline of a line, so a page starts at the ascent and not at 0. With ascent 80,
    // spacing 100 and height 1000 the baselines run from 80 to 980; the next, 1080, is past the
    // page and starts a new one, giving 10 lines a page.
    int y = metriche.ascent();
    for (const QString& riga : Memo->toPlainText().split(QLatin1Char('\n'))) {
        if (y > pagina.height()) {
            printer.newPage();
            y = metriche.ascent();
        }
        p.drawText(0, y, riga);
        y += altezza;
    }
    p.end();
}

// completeBaseName cuts only the last extension, so "note.old.txt" gives "note.old.pdf" in the
// same folder.
QString TSuggForm::NomeFilePDF()
{
    const QFileInfo fi(nomeFile());
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".pdf");
}

void TSuggForm::CreaPDF()
{
    Salva();
    const QString pdf = NomeFilePDF();
    // The old PDF is removed first, so one that cannot be replaced is reported before the new
    // document is built.
    if (QFile::exists(pdf) && !QFile::remove(pdf)) {
        ViewMessaggio({QStringLiteral("Impossibile sostituire il file: ") + pdf}, QString(), MSG_KIND_ATTENZIONE);
        return;
    }
    QString testo = Memo->toPlainText();
    testo.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!CreaPdfMessaggio(testo, pdf)) {
        ViewMessaggio({QStringLiteral("Impossibile creare il documento PDF."), QStringLiteral("Nome file: ") + pdf},
                      QString(), MSG_KIND_ATTENZIONE);
        return;
    }
    if (FrameHooks().RunShellOpen)
        FrameHooks().RunShellOpen(pdf);
    else
        RunShellOpen(pdf);
}

void TSuggForm::CreaEMail()
{
    Salva();
}

void TSuggForm::ButtonAssistenzaClick()
{
    const QString indirizzo = PrgConf.Support.URLTicket;
    // no address is shipped: only an office's own support service is opened
    if (indirizzo.isEmpty())
        return;
    if (FrameHooks().RunShellOpen)
        FrameHooks().RunShellOpen(indirizzo);
    else
        RunShellOpenShowCmd(indirizzo, SW_SHOWNORMAL);
}

// Yes closes only if Salva succeeded, so a failed save keeps the text on screen. No closes without
// saving, and another answer keeps the window open.
bool TSuggForm::PuoChiudere()
{
    if (!Modificato)
        return true;
    const int risposta = ViewQueryMessaggio(QStringLiteral("Salvare i cambiamenti correnti?"), QStringLiteral("Suggerimenti"),
                                            MSG_KIND_INFORMAZIONE, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_SI);
    if (risposta == MR_YES)
        return Salva();
    return risposta == MR_NO;
}

void TSuggForm::reject()
{
    // Starts as true and changes only when PuoChiudere returns an answer.
    bool chiudi = true;
    Guarded(QStringLiteral("FormCloseQuery"), [&] { chiudi = PuoChiudere(); });
    if (chiudi)
        QDialog::reject();
}

void OpenSuggForm()
{
    try {
        TSuggForm form;
        g_suggForm = &form;
        // Declared after the form, so it is destroyed before it, also when an exception leaves the
        // block. SuggForm() therefore does not return a pointer to a destroyed dialog.
        struct Rilascio {
            ~Rilascio() { g_suggForm = nullptr; }
        } rilascio;
        PosizionaForm(&form, true, true);
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("OpenSuggForm"));
    }
}
