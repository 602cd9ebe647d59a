/*
 * Shows a long text in a modal, read-only window and lets the operator print it, save it or open
 * it as a PDF. ViewMsgMemoForm joins the lines with CRLF and builds a form for one showing, or
 * hands the text to the system message when the interface is not active or the program is closing.
 * The form holds the text twice: m_testo as given, for the files, and the memo's copy with plain
 * line feeds. Print and PDF share CreaPdf, whose file goes to the replaceable functions of
 * ShellMsgMemoForm. Saving writes a temporary text file first and copies it to the chosen place.
 */
#include "frame/MsgMemoForm.h"
#include "frame/LibForms.h"

#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "platform/Cp1252.h"
#include "platform/PdfDocumento.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Separates the lines in m_testo, and so in the saved file; the memo and the PDF layout turn it
// into a single line feed first.
const QString CRLF = QStringLiteral("\r\n");

bool apriConDesktop(const QString& fileOIndirizzo)
{
    // through the desktop's opener, whose verdict is read and said in plain words
    if (QFileInfo::exists(fileOIndirizzo))
        return RunShellOpen(fileOIndirizzo);
    // Text that names no existing file is read as an address; fromUserInput supplies the scheme
    // when it is left out.
    return RunShellOpen(QUrl::fromUserInput(fileOIndirizzo).toString());
}

// Blocks the calling thread for up to 30 seconds. Only a normal exit with code 0 counts as
// printed; a start that fails, a timeout or another exit code is told to the operator here, so
// callers need not report it again.
bool stampaConLp(const QString& file)
{
    QProcess lp;
    lp.start(QStringLiteral("lp"), {file});
    if (lp.waitForFinished(30000) && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0)
        return true;
    QString errore = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
    // When lp could not start there is no error output to read, so Qt's own description of the
    // failure is shown.
    if (errore.isEmpty())
        errore = lp.errorString();
    ViewMessaggio({QStringLiteral("Impossibile stampare il file: ") + file, errore}, QString(), MSG_KIND_ERRORE);
    return false;
}

// Breaks one line into pieces no wider than larghezza, measured with the font and size the
// document has at that moment, so both must be set before the call. The result holds at least one
// piece: an empty line comes back as one empty piece and keeps its row on the page.
QStringList spezzaRiga(const QString& riga, const TPdfDocumento& d, double larghezza)
{
    if (d.LarghezzaTesto(riga) <= larghezza)
        return {riga};
    QStringList out;
    QString corrente;
    auto chiudi = [&] {
        out << corrente;
        corrente.clear();
    };
    // Words first; a word longer than the line is cut where it no longer fits.
    const QStringList parole = riga.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < parole.size(); ++i) {
        QString parola = parole.at(i);
        // The line is tried with the next word added. With room for 10 equal characters, "uno due
        // tremila" keeps "uno due" (7), finds 15 too many, closes the piece and goes on with
        // "tremila".
        const QString prova = corrente.isEmpty() ? parola : corrente + QLatin1Char(' ') + parola;
        if (d.LarghezzaTesto(prova) <= larghezza) {
            corrente = prova;
            continue;
        }
        if (!corrente.isEmpty())
            chiudi();
        // A word of 25 equal characters on a line of 10 gives pieces of 10 and 10; the last 5 stay
        // in corrente, where following words can join them. Since n starts at 1, each turn removes
        // at least one character, so the loop ends even if a single character is wider than the
        // line.
        while (d.LarghezzaTesto(parola) > larghezza && parola.size() > 1) {
            int n = 1;
            while (n < parola.size() && d.LarghezzaTesto(parola.left(n + 1)) <= larghezza)
                ++n;
            out << parola.left(n);
            parola.remove(0, n);
        }
        corrente = parola;
    }
    if (!corrente.isEmpty() || out.isEmpty())
        chiudi();
    return out;
}

} // namespace

TShellMsgMemoForm& ShellMsgMemoForm()
{
    // Made at the first call and returned by reference, so a function put in place of a default
    // stays in force for later windows too.
    static TShellMsgMemoForm shell{apriConDesktop, stampaConLp, [] { return QPrinterInfo::defaultPrinterName(); }};
    return shell;
}

// Works in two passes: the first wraps and draws the text, opening pages as it goes; the second
// returns to each page for its header and footer, because "di N" needs the final page count. Once
// the library object is obtained there is no early return, so LiberaOggettoPDF is reached whether
// or not the document was made.
bool CreaPdfMessaggio(const QString& testo, const QString& nomeFile, const QDateTime& stampatoIl)
{
    TPdfLibreria* lib = CreaOggettoPDF();
    if (!lib)
        return false;
    const int id = lib->NuovoDocumento();
    TPdfDocumento* d = lib->Documento();
    bool ok = d != nullptr;
    if (ok) {
        // Font and size come before the line height and the widths are measured, as the wrapping
        // must match what is drawn.
        d->ImpostaFontStandard(0);
        d->ImpostaDimensioneTesto(10);
        // The step is at least 1, so y grows with each line. On a page 842 high with a step of 12
        // the limit is 817: the 67th line is drawn at 817, y becomes 829, and a further line opens
        // a new page at 25.
        const double passo = qMax(1.0, std::round(d->AltezzaTesto()));
        const double limite = std::round(d->AltezzaPagina()) - 25;
        const double larghezza = d->LarghezzaPagina() - 20 - 20;

        QString t = testo;
        t.replace(CRLF, QStringLiteral("\n"));
        // Tabs become four blanks before the widths are measured, so the text measured is the text
        // drawn.
        t.replace(QLatin1Char('\t'), QStringLiteral("    "));
        QStringList righe;
        for (const QString& r : t.split(QLatin1Char('\n')))
            righe << spezzaRiga(r, *d, larghezza);

        double y = 25;
        for (qsizetype i = 0; i < righe.size(); ++i) {
            d->DisegnaTesto(20, y, righe.at(i));
            y += passo;
            // No page is opened after the last line: it would stay blank.
            if (y > limite && i + 1 < righe.size()) {
                d->NuovaPagina();
                y = 25;
            }
        }

        const int pagine = d->NumeroPagine();
        const QString stampato =
            QStringLiteral("Stampato il: ") + DateToStr(stampatoIl.date()) + QLatin1Char(' ') + TimeToStr(stampatoIl.time());
        for (int p = 1; p <= pagine; ++p) {
            d->SelezionaPagina(p);
            // The font is chosen again for each selected page, and the size changes between the
            // small footer and the page number.
            d->ImpostaFontStandard(4);
            d->ImpostaDimensioneTesto(6);
            d->DisegnaTesto(5, d->AltezzaPagina() - 5, stampato);
            d->ImpostaDimensioneTesto(10);
            d->DisegnaTestoADestra(d->LarghezzaPagina() - 5, 10,
                                   QStringLiteral("Pagina ") + IntToStr(p) + QStringLiteral(" di ") + IntToStr(pagine));
        }
        ok = SalvaDocumentoPDF(id, nomeFile);
    }
    LiberaOggettoPDF();
    return ok;
}

// ---------------------------------------------------------------- window

TMsgMemoForm::TMsgMemoForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MsgMemoForm"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    resize(760, 540);

    auto* layout = new QVBoxLayout(this);

    auto* barra = new QGroupBox(QStringLiteral("Azioni"), this);
    barra->setObjectName(QStringLiteral("BarAzioni"));
    auto* barraLayout = new QHBoxLayout(barra);
    auto bottone = [&](const QString& nome, const QString& testo, QStyle::StandardPixmap icona) {
        return CreaPulsanteBarra(barra, nome, testo, icona);
    };
    ButtonStampa = bottone(QStringLiteral("ButtonStampa"), QStringLiteral("Stampa"), QStyle::SP_FileDialogDetailedView);
    ButtonSalva = bottone(QStringLiteral("ButtonSalva"), QStringLiteral("Salva su file"), QStyle::SP_DialogSaveButton);
    ButtonPDF = bottone(QStringLiteral("ButtonPDF"), QStringLiteral("PDF"), QStyle::SP_FileIcon);
    ButtonAssitenzaOnline = bottone(QStringLiteral("ButtonAssitenzaOnline"), QStringLiteral("Assistenza online"),
                                    QStyle::SP_MessageBoxQuestion);
    ButtonAssitenzaOnline->setToolTip(QStringLiteral("Clicca qui per inviare  un ticket al servizio assistenza"));
    ButtonEMail = bottone(QStringLiteral("ButtonEMail"), QStringLiteral("E-Mail"), QStyle::SP_DirIcon);
    // Hidden, yet still connected: its routine is also the first step of ButtonSalvaClick.
    ButtonEMail->setVisible(false);
    barraLayout->addStretch();
    layout->addWidget(barra);

    LabelHeader = new QLabel(QStringLiteral("Dettaglio messaggio"), this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    QFont f = LabelHeader->font();
    f.setBold(true);
    LabelHeader->setFont(f);
    layout->addWidget(LabelHeader);

    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setReadOnly(true);
    cxMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(cxMemo1, 1);

    // Each click runs inside a try block: an exception must not leave a slot and enter Qt's event
    // loop. It is logged under the routine's name instead.
    auto collega = [this](QToolButton* b, const QString& routine, void (TMsgMemoForm::*azione)()) {
        connect(b, &QToolButton::clicked, this, [this, routine, azione] {
            try {
                (this->*azione)();
            } catch (...) {
                LogEccezione(routine);
            }
        });
    };
    collega(ButtonStampa, QStringLiteral("ButtonStampaClick"), &TMsgMemoForm::ButtonStampaClick);
    collega(ButtonSalva, QStringLiteral("ButtonSalvaClick"), &TMsgMemoForm::ButtonSalvaClick);
    collega(ButtonPDF, QStringLiteral("ButtonPDFClick"), &TMsgMemoForm::ButtonPDFClick);
    collega(ButtonAssitenzaOnline, QStringLiteral("ButtonAssitenzaOnlineClick"),
            &TMsgMemoForm::ButtonAssitenzaOnlineClick);
    collega(ButtonEMail, QStringLiteral("ButtonEMailClick"), &TMsgMemoForm::ButtonEMailClick);

    // The printer's name is asked for once, when the window is made. The function is tested first
    // because a replacement may leave it empty.
    const QString stampante = ShellMsgMemoForm().StampantePredefinita ? ShellMsgMemoForm().StampantePredefinita()
                                                                      : QString();
    ButtonStampa->setToolTip(QStringLiteral("Stampa su ")
                             + (stampante.isEmpty() ? QStringLiteral("Nessuna stampante trovata") : stampante));
}

// m_testo stays as given because the saved file and the PDF are made from it, not from the memo.
void TMsgMemoForm::ImpostaTesto(const QString& testo)
{
    m_testo = testo;
    QString t = testo;
    t.replace(CRLF, QStringLiteral("\n"));
    cxMemo1->setPlainText(t);
}

// Works one way only: false leaves the memo's font as it is and does not undo an earlier true. The
// monospace hint lets Qt choose another fixed-width font where the named one is missing, so
// aligned columns still line up.
void TMsgMemoForm::ImpostaCourier(bool courier)
{
    if (!courier)
        return;
    QFont f(QStringLiteral("Liberation Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(cxMemo1->font().pointSizeF());
    cxMemo1->setFont(f);
}

// The folder and the name are simply joined, so the folder must end with a separator; the fallback
// adds its own. The names are fixed, so a new file replaces the one of an earlier showing.
QString TMsgMemoForm::fileTemporaneo(const QString& nome) const
{
    QString cartella = GetDirectoryTemp();
    if (cartella.isEmpty())
        cartella = QDir::tempPath() + QLatin1Char('/');
    return cartella + nome;
}

// A failure is told here, and the empty name tells the callers to stop without a second message.
QString TMsgMemoForm::CreaPdf()
{
    const QString nome = fileTemporaneo(QStringLiteral("Messaggio.pdf"));
    if (!CreaPdfMessaggio(m_testo, nome)) {
        ViewMessaggio({QStringLiteral("Impossibile creare il documento PDF."), QStringLiteral("Nome file: ") + nome},
                      QString(), MSG_KIND_ATTENZIONE);
        return QString();
    }
    return nome;
}

void TMsgMemoForm::ButtonStampaClick()
{
    const QString pdf = CreaPdf();
    if (!pdf.isEmpty() && ShellMsgMemoForm().Stampa)
        ShellMsgMemoForm().Stampa(pdf);
}

void TMsgMemoForm::ButtonPDFClick()
{
    const QString pdf = CreaPdf();
    if (!pdf.isEmpty() && ShellMsgMemoForm().Apri)
        ShellMsgMemoForm().Apri(pdf);
}

void TMsgMemoForm::ButtonAssitenzaOnlineClick()
{
    if (ShellMsgMemoForm().Apri && !PrgConf.Support.URLTicket.isEmpty())
        ShellMsgMemoForm().Apri(PrgConf.Support.URLTicket);
}

// Writes the text in the Windows-1252 code page, where characters outside it cannot be kept. The
// exception on failure is logged by the click handler, or ends ButtonSalvaClick before its dialog
// opens. The file is closed on return, so it is complete when it is copied.
void TMsgMemoForm::ButtonEMailClick()
{
    QFile f(fileTemporaneo(QStringLiteral("Errore.txt")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Cp1252::encodeLossy(m_testo)) < 0)
        throw EFCreateError(QStringLiteral("Impossibile scrivere il file: ") + f.fileName());
}

void TMsgMemoForm::ButtonSalvaClick()
{
    const QString origine = fileTemporaneo(QStringLiteral("Errore.txt"));
    ButtonEMailClick();

    UiFileRequest richiesta;
    richiesta.kind = UiFileDialog::Save;
    richiesta.caption = QStringLiteral("Salva su file");
    richiesta.directory = QCoreApplication::applicationDirPath();
    richiesta.fileName = origine;
    richiesta.filter = QStringLiteral("File di testo (*.txt)");
    richiesta.defaultSuffix = QStringLiteral("txt");
    richiesta.confirmOverwrite = true;
    QString destinazione = Ui().chooseFile(richiesta);
    if (destinazione.isEmpty())
        return;
    // "elenco" becomes "elenco.txt", while "elenco.csv" keeps its own suffix.
    if (QFileInfo(destinazione).suffix().isEmpty())
        destinazione += QStringLiteral(".txt");
    // The proposed name is the temporary file itself: the text is already there, and
    // deleting the "old target" would delete the source.
    if (QFileInfo(destinazione).absoluteFilePath() == QFileInfo(origine).absoluteFilePath())
        return;
    // QFile::copy does not overwrite, so an existing target is removed first; the dialog was asked
    // to confirm the overwriting.
    QFile target(destinazione);
    if (target.exists() && !target.remove()) {
        ViewMessaggio({QStringLiteral("Impossibile cancellare il file."), QStringLiteral("Nome file: ") + destinazione,
                       target.errorString()},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    QFile sorgente(origine);
    if (!sorgente.copy(destinazione))
        ViewMessaggio({QStringLiteral("Impossibile effettuare la copia del file."),
                       QStringLiteral("Nome file origine: ") + origine,
                       QStringLiteral("Nome file destinazione: ") + destinazione, sorgente.errorString()},
                      QString(), MSG_KIND_INFORMAZIONE);
}

// The window is the timer's context object, so the pending call is dropped if the window is
// destroyed before it runs.
void TMsgMemoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // As the window's own start message: let what is pending run, then come to the front.
    QTimer::singleShot(0, this, [this] {
        QCoreApplication::processEvents();
        raise();
        activateWindow();
    });
}

// ActivationChange also arrives when the window loses activation, hence the second test.
void TMsgMemoForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        raise();
}

// ---------------------------------------------------------------- entry points

void ViewMsgMemoForm(const QStringList& righe, const QString& header, bool courierNew)
{
    const QString testo = righe.join(CRLF);
    // Neither state allows a window of our own, so the joined text goes out as a system message
    // and no widget is created.
    if (!InterfacciaAttiva || ChiusuraInCorso) {
        Ui().systemMessage(testo, header, MSG_KIND_ATTENZIONE);
        return;
    }
    // Without a person the window is not shown: its text must still reach the run's log.
    if (!Ui().interactive())
        Ui().log(QStringLiteral("[%1] %2").arg(header, QString(testo).replace(CRLF, QStringLiteral(" | "))));
    // The form lives on the stack for this one showing; the active window, if there is one, is its
    // parent.
    TMsgMemoForm form(QApplication::activeWindow());
    // the window is named by what it lists; the program's name is on the main window
    form.setWindowTitle(header.trimmed().isEmpty() ? PrgConf.AppInfo.Titolo : header.trimmed());
    form.LabelHeader->setText(header);
    form.ImpostaCourier(courierNew);
    form.ImpostaTesto(testo);
    Ui().exec(form);
}
