/*
 * Shows a list of PDF files, one row per declarant, and prints, views, merges or mails the ticked
 * ones. OpenPrnPDF gives the window the list's path and runs it; the first showEvent queues the
 * reading, so LeggiListaPdf fills the tree only once the event loop turns. From then on the tree
 * is the only state the actions work from: the check boxes choose what is printed, while the
 * current row chooses what is viewed or mailed. Printing goes either through one merged file built
 * by CreaPDFUnico or file by file, and both ways run between inizioLavoro and fineLavoro.
 */
#include "telematic/LibPrnPdf.h"

#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibConfig.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibSistema.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"
#include "telematic/LibPdf.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

namespace {

// Column positions in the tree. They must keep the order of the header labels and agree with the
// column count set in the constructor, because cells are read back by these numbers: the path
// handed to the printer is the text of COL_FILE.
enum Colonna { COL_STAMPA = 0, COL_CF = 1, COL_COGNOME = 2, COL_NOME = 3, COL_FILE = 4 };

QString stampantePredefinita()
{
    return GetStampantePredefinita(QStringLiteral("Nessuna stampante trovata"));
}

// An empty folder stays empty, since adding a slash would turn it into the root directory. "/tmp"
// becomes "/tmp/", and "/tmp/" is returned unchanged.
QString conBarra(const QString& cartella)
{
    if (cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')))
        return cartella;
    return cartella + QLatin1Char('/');
}

const QString AVVISO_RISERVATEZZA = QStringLiteral(
    "Le informazioni contenute nella presente comunicazione e i relativi allegati possono essere riservate e sono, "
    "comunque, destinate esclusivamente alle persone o alla Società sopraindicate. La diffusione, distribuzione e/o "
    "copiatura del documento trasmesso da parte di qualsiasi soggetto diverso dal destinatario è proibita, sia a "
    "sensi dell'art. 616 c.p. , che ai sensi del D.Lgs.n. 196/2003. Se avete ricevuto questo messaggio per errore, "
    "vi preghiamo di informarci immediatamente a mezzo posta elettronica e subito dopo distruggerla. ");

} // namespace

// ---------------------------------------------------------------- routines

bool LeggiListaPdf(const QString& NomeFile, std::vector<TRigaListaPdf>& righe)
{
    // Rows are appended to righe, which is not cleared first. On a malformed line the result is
    // false but the rows read before it stay in righe, so a caller can still show them.
    QFile f(NomeFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QStringList linee = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < linee.size(); ++i) {
        QString linea = linee[i];
        if (linea.endsWith(QLatin1Char('\r')))
            linea.chop(1);
        // The text after the last newline is an empty piece, not a row, so it ends the reading. An
        // empty line anywhere else goes on to the field count and makes the whole list invalid. An
        // empty file gives true with no rows.
        if (linea.isEmpty() && i == linee.size() - 1)
            break;
        TRigaListaPdf r;
        const QStringList campi = linea.split(QLatin1Char('|'));
        if (campi.size() < 4)
            return false;
        r.CodiceFiscale = campi[0];
        r.Cognome = campi[1];
        r.Nome = campi[2];
        // The path is the last field and may itself contain the separator, so the remaining pieces
        // are joined again: "X|Rossi|Anna|/tmp/a|b.pdf" splits into five pieces, and the third
        // index onwards gives back "/tmp/a|b.pdf".
        r.File = campi.mid(3).join(QLatin1Char('|'));
        if (r.File.isEmpty())
            return false;
        righe.push_back(r);
    }
    return true;
}

QString NomeFilePDFUnico(const QDateTime& ora)
{
    // with the prints it is made of: a print's message names where it stays
    const QString cartella = PrgConf.Dirs.Documenti.isEmpty() ? GetDirectoryTemp() : PrgConf.Dirs.Documenti;
    // The separators are taken out of date and time because a slash left in the name would be read
    // as a folder.
    return conBarra(cartella) + QStringLiteral("FilePDFUnico_") +
           DateToStr(ora.date()).remove(QLatin1Char('/')) + QLatin1Char('_') +
           TimeToStr(ora.time()).remove(QLatin1Char(':')) + QStringLiteral(".pdf");
}

// Makes the page count even by rewriting the file in place, so that in a two-sided print the next
// document starts on a new sheet. A file of 3 pages becomes 4; one of 4 is left untouched and also
// gives true. Because the file itself changes, CreaPDFUnico passes a temporary copy and not the
// declarant's document.
bool AggiungiPaginaVuotaFronteRetro(const QString& NomeFile)
{
    try {
        ZiROVIradeDIZ pdf;
        if (CaricaFilePDF(&pdf, NomeFile, QString()) == 0)
            return false;
        const int pagine = pdf.NumeroPagine();
        if (pagine % 2 == 0)
            return true;
        // The blank page takes its size from the last page, the one it will be printed behind; the
        // width and height read next are those of the selected page.
        pdf.SelezionaPagina(pagine);
        const QSizeF formato(pdf.LarghezzaPagina(), pdf.AltezzaPagina());
        // the blank sheet is a document of its own, merged after the file
        const QString vuota = NomeFile + QStringLiteral(".vuota");
        ZiROVIradeDIZ bianca;
        bianca.NuovoDocumento(formato);
        if (!bianca.SalvaSuFile(vuota))
            return false;
        const QString unito = NomeFile + QStringLiteral(".unito");
        const bool ok = TPdfFile::UnisciFile({NomeFile, vuota}, unito);
        // Removed before the result is tested, so the blank sheet does not stay behind when the
        // merge fails.
        QFile::remove(vuota);
        if (!ok)
            return false;
        // QFile::rename refuses to replace an existing file, so the old one has to go first. The
        // merge writes to a separate name because NomeFile is one of its own inputs.
        if (!QFile::remove(NomeFile) || !QFile::rename(unito, NomeFile)) {
            QFile::remove(unito);
            return false;
        }
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AggiungiPaginaVuotaFronteRetro"), {QStringLiteral("NomeFile: ") + NomeFile});
        return false;
    }
}

// Builds the body as lines that MakeEmail joins with newlines; the empty strings are the blank
// lines between the blocks. Each optional block adds its own blank line, so leaving one out does
// not run the others together.
QStringList CorpoEmail(const QString& Attachment, const QStringList& BodyLines)
{
    QStringList corpo;
    if (!BodyLines.isEmpty()) {
        corpo << QString();
        corpo << BodyLines;
    }
    corpo << QString();
    // std::current_exception is non-null only while an exception is being handled, so a message
    // composed from inside a catch block goes out without the user's standard text.
    if (!PrgConf.Impostazioni.Utente.TestoEMail.isEmpty() && !std::current_exception())
        corpo << PrgConf.Impostazioni.Utente.TestoEMail << QString();
    if (!Attachment.isEmpty())
        corpo << QStringLiteral("Invio del documento: ") + QFileInfo(Attachment).fileName() +
                     QStringLiteral(" relativo a: ") + PrgConf.AppInfo.Titolo
              << QString();
    corpo << QStringLiteral("Distinti Saluti") << QString() << QString() << QString() << AVVISO_RISERVATEZZA;
    return corpo;
}

// Hands the message to the desktop's mail program and waits for the helper to end. True means that
// the helper exited with code 0, not that the message was sent. Each failure gives false; a
// missing helper or a failed run is also shown to the operator, while an exception is only logged.
bool MakeEmail(const QString& Address, const QString& Subject, const QString& Attachment,
               const QStringList& BodyLines)
{
    const QString client = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (client.isEmpty()) {
        ViewMessaggio({QStringLiteral("Impossibile creare email"), QStringLiteral("Nessun client di posta predefinito trovato")},
                      QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    try {
        // Without a subject the attachment's file name supplies one; with neither, the option is
        // left out altogether.
        QString oggetto = Subject;
        if (oggetto.isEmpty() && !Attachment.isEmpty())
            oggetto = QStringLiteral("Invio: ") + QFileInfo(Attachment).fileName();
        QStringList argomenti;
        if (!oggetto.isEmpty())
            argomenti << QStringLiteral("--subject") << oggetto;
        argomenti << QStringLiteral("--body") << CorpoEmail(Attachment, BodyLines).join(QLatin1Char('\n'));
        if (!Attachment.isEmpty())
            argomenti << QStringLiteral("--attach") << Attachment;
        if (!Address.trimmed().isEmpty())
            argomenti << Address.trimmed().toLower();
        QProcess p;
        // The helper gets an empty standard input, so it cannot wait for something to be typed.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(client, argomenti);
        // Both waits have no time limit: the calling thread stays here until the helper has ended.
        const bool avviato = p.waitForStarted(-1);
        if (avviato)
            p.waitForFinished(-1);
        if (avviato && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        // The opener's own words (the whole message, every program it tried) are for
        // the log; the operator reads what happened and where the document is.
        const int codice = avviato && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        ScriviLog(QStringList{QStringLiteral("MakeEmail: ") + client + QStringLiteral(" codice ") + IntToStr(codice),
                              QStringLiteral("Address: ") + Address, QStringLiteral("FileNameAttachment: ") + Attachment}
                  + QString::fromLocal8Bit(avviato ? p.readAllStandardError() : p.errorString().toLocal8Bit())
                        .trimmed()
                        .split(QLatin1Char('\n')));
        // 3: no program takes a "mailto:" address, that is no mail client
        QStringList righe{QStringLiteral("Impossibile creare email")};
        if (codice == 3)
            righe << QStringLiteral("Nessun client di posta predefinito trovato");
        else if (codice == 2)
            righe << QStringLiteral("Il documento da allegare non è stato trovato.");
        else
            righe << QStringLiteral("Il programma di posta non ha preparato il messaggio.");
        if (!Attachment.isEmpty())
            righe << QString() << QStringLiteral("Il documento da inviare si trova in:")
                  << QDir::toNativeSeparators(Attachment);
        ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("MakeEmail"), {QStringLiteral("Address: ") + Address,
                                                            QStringLiteral("FileNameAttachment: ") + Attachment});
        return false;
    }
}

bool OpenPrnPDF(const QString& ListFile)
{
    if (!QFile::exists(ListFile)) {
        ViewMessaggio({QStringLiteral("File non trovato: ") + ListFile}, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    try {
        // The window lives on the stack for the length of exec. FileInfo must be set before that,
        // because the list is read from the event loop that exec runs. The tree is still empty
        // here, so the buttons start disabled and CaricaListaFile enables them. The true returned
        // afterwards says that the window was shown and closed, not that something was printed.
        TPrnPDFForm form;
        form.FileInfo = ListFile;
        form.ButtonViewPDF->setEnabled(false);
        form.ButtonCreaEMail->setEnabled(false);
        form.ButtonApriCartella->setEnabled(false);
        form.ButtonStampa->setEnabled(form.cxTreeList1->topLevelItemCount() > 0);
        Ui().exec(form);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("OpenPrnPDF"), {QStringLiteral("NomeFile: ") + ListFile});
        return false;
    }
}

// ---------------------------------------------------------------- window

TPrnPDFForm::TPrnPDFForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrnPDFForm"));
    setWindowTitle(QStringLiteral("Stampa dei file PDF"));
    auto* layout = new QVBoxLayout(this);

    LabelHeader = new QLabel(QStringLiteral("Elenco File PDF"), this);
    QFont grassetto = LabelHeader->font();
    grassetto.setBold(true);
    LabelHeader->setFont(grassetto);
    LabelHeaderDescr = new QLabel(this);
    layout->addWidget(LabelHeader);
    layout->addWidget(LabelHeaderDescr);

    // the groups' buttons two to a row: the window keeps to an office's screen
    auto* barre = new QHBoxLayout;
    // Adds a titled box to the row of groups and returns its grid, so the caller only has to place
    // the buttons by row and column.
    auto gruppo = [&](const QString& titolo) {
        auto* g = new QGroupBox(titolo, this);
        auto* l = new QGridLayout(g);
        barre->addWidget(g);
        return l;
    };
    QGridLayout* selezione = gruppo(QStringLiteral("Selezione"));
    ButtonSelTutti = new QPushButton(QStringLiteral("Seleziona tutti"), this);
    ButtonDeselTutti = new QPushButton(QStringLiteral("Deseleziona tutti"), this);
    selezione->addWidget(ButtonSelTutti, 0, 0);
    selezione->addWidget(ButtonDeselTutti, 1, 0);
    QGridLayout* azioni = gruppo(QStringLiteral("Azioni"));
    ButtonStampa = new QPushButton(QStringLiteral("Stampa"), this);
    CheckBoxMerge = new QCheckBox(QStringLiteral("Crea PDF unico prima della stampa"), this);
    CheckBoxSelStampante = new QCheckBox(QStringLiteral("Opzioni di stampa per Acrobat Reader"), this);
    cxSpinEdit1 = new QSpinBox(this);
    cxSpinEdit1->setRange(1, 99);
    cxSpinEdit1->setValue(1);
    auto* copie = new QHBoxLayout;
    copie->addWidget(new QLabel(QStringLiteral("Numero copie:"), this));
    copie->addWidget(cxSpinEdit1);
    copie->addStretch();
    azioni->addWidget(ButtonStampa, 0, 0);
    azioni->addLayout(copie, 1, 0);
    azioni->addWidget(CheckBoxMerge, 0, 1);
    azioni->addWidget(CheckBoxSelStampante, 1, 1);
    QGridLayout* altro = gruppo(QStringLiteral("Altro"));
    ButtonViewPDF = new QPushButton(QStringLiteral("Visualizza PDF"), this);
    ButtonViewPDFUnico = new QPushButton(QStringLiteral("Visualizza PDF file unico"), this);
    ButtonCreaEMail = new QPushButton(QStringLiteral("Crea E-Mail"), this);
    ButtonApriCartella = new QPushButton(QStringLiteral("Apri cartella file PDF"), this);
    altro->addWidget(ButtonViewPDF, 0, 0);
    altro->addWidget(ButtonViewPDFUnico, 1, 0);
    altro->addWidget(ButtonCreaEMail, 0, 1);
    altro->addWidget(ButtonApriCartella, 1, 1);
    layout->addLayout(barre);

    cxTreeList1 = new QTreeWidget(this);
    cxTreeList1->setColumnCount(5);
    cxTreeList1->setHeaderLabels({QStringLiteral("Stampa"), QStringLiteral("Codice fiscale"),
                                  QStringLiteral("Cognome / Denominazione"), QStringLiteral("Nome"),
                                  QStringLiteral("File")});
    cxTreeList1->setRootIsDecorated(false);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SpuntaSuTuttaLaCella(cxTreeList1, COL_STAMPA);
    layout->addWidget(cxTreeList1, 1);

    auto* stato = new QHBoxLayout;
    // The loop variable is a reference to the pointer, so the labels created here are stored in
    // the member array. Panel 0 holds the total, 1 the number of ticked rows, and 2 the step in
    // progress, visible only during a job.
    for (QLabel*& p : Pannello) {
        p = new QLabel(this);
        stato->addWidget(p);
    }
    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setRange(0, 100);
    stato->addWidget(cxProgressBar1);
    layout->addLayout(stato);

    // FormCreate
    PosizionaForm(this, true, true);
    Pannello[2]->setVisible(false);
    cxProgressBar1->setVisible(false);
    // Set before the toggled signal is connected, so no handler runs for it; the button for
    // viewing the single file is enabled from its creation and already agrees with the ticked box.
    CheckBoxMerge->setChecked(true);

    // Wraps a handler so that it runs through Guarded under the given name. Only the pointer to
    // the name is captured, so it must outlive the window, as the string literals used below do.
    auto guardia = [](const char* nome, std::function<void()> f) {
        return [nome, f] { Guarded(QString::fromLatin1(nome), f); };
    };
    connect(ButtonSelTutti, &QPushButton::clicked, this, guardia("ButtonSelTuttiClick", [this] { SelezionaTutti(true); }));
    connect(ButtonDeselTutti, &QPushButton::clicked, this,
            guardia("ButtonDeselTuttiClick", [this] { SelezionaTutti(false); }));
    connect(ButtonStampa, &QPushButton::clicked, this, guardia("ButtonStampaClick", [this] { Stampa(); }));
    connect(ButtonViewPDF, &QPushButton::clicked, this, guardia("ButtonViewPDFClick", [this] { VisualizzaPDF(); }));
    connect(ButtonViewPDFUnico, &QPushButton::clicked, this,
            guardia("ButtonViewPDFUnicoClick", [this] { VisualizzaPDFUnico(); }));
    connect(ButtonCreaEMail, &QPushButton::clicked, this, guardia("ButtonCreaEMailClick", [this] { CreaEMail(); }));
    connect(ButtonApriCartella, &QPushButton::clicked, this,
            guardia("ButtonApriCartellaClick", [this] { ApriCartella(); }));
    connect(CheckBoxMerge, &QCheckBox::toggled, this,
            [this](bool attivo) { ButtonViewPDFUnico->setEnabled(attivo); });
    connect(cxTreeList1, &QTreeWidget::itemDoubleClicked, this,
            guardia("cxTreeList1DblClick", [this] { VisualizzaPDF(); }));
    connect(cxTreeList1, &QTreeWidget::currentItemChanged, this,
            guardia("cxTreeList1FocusedNodeChanged", [this] { focusCambiato(); }));
    // itemChanged also fires when a cell's text changes, so only the check box column is let
    // through. Code that ticks many rows blocks the tree's signals and updates the counters
    // itself.
    connect(cxTreeList1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int colonna) {
        if (colonna == COL_STAMPA)
            Guarded(QStringLiteral("cxTreeList1cxTreeListColumn1PropertiesEditValueChanged"), [this] {
                AggiornaContatori();
                focusCambiato();
            });
    });
}

// Can run more than once, since the window may be hidden and shown again: the labels are refreshed
// each time, the list is read only once.
void TPrnPDFForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    LabelHeader->setText(QStringLiteral("Lista File PDF"));
    LabelHeaderDescr->setText(DescrizioneStampante());
    ButtonStampa->setToolTip(QStringLiteral("Stampa su ") + stampantePredefinita());
    if (!m_caricata) {
        // the list is read once the window is on screen
        QTimer::singleShot(0, this, [this] {
            // Tested again here because two shows before the timer fires would queue two readings;
            // the first one to run sets the flag.
            if (!m_caricata)
                Guarded(QStringLiteral("CaricaListaFile"), [this] { CaricaListaFile(); });
        });
    }
}

QString TPrnPDFForm::DescrizioneStampante() const
{
    if (CheckStampanteFronteRetro())
        return QStringLiteral("Stampante predefinita(modalità fronte/retro): ") + stampantePredefinita();
    return QStringLiteral("Stampante predefinita: ") + stampantePredefinita();
}

void TPrnPDFForm::CaricaListaFile()
{
    // Set before the reading starts, so the list is not loaded a second time if the window is
    // shown again, even after a failed reading.
    m_caricata = true;
    cxTreeList1->setUpdatesEnabled(false);
    std::vector<TRigaListaPdf> righe;
    const bool ok = LeggiListaPdf(FileInfo, righe);
    {
        // With the tree's signals blocked, ticking and filling the rows does not call the
        // itemChanged handler for each cell. The counters are brought up to date once, at the end
        // of the method.
        const QSignalBlocker blocco(cxTreeList1);
        cxTreeList1->clear();
        for (const TRigaListaPdf& r : righe) {
            auto* riga = new QTreeWidgetItem(cxTreeList1);
            riga->setFlags(riga->flags() | Qt::ItemIsUserCheckable);
            riga->setCheckState(COL_STAMPA, Qt::Checked);
            riga->setText(COL_CF, r.CodiceFiscale);
            riga->setText(COL_COGNOME, r.Cognome);
            riga->setText(COL_NOME, r.Nome);
            riga->setText(COL_FILE, r.File);
        }
    }
    // codes and names whole; the file's path takes the rest of the row
    for (int c : {COL_STAMPA, COL_CF, COL_COGNOME, COL_NOME})
        cxTreeList1->resizeColumnToContents(c);
    IntestazioniIntere(cxTreeList1->header());
    cxTreeList1->setUpdatesEnabled(true);
    // The message waits until repainting is on again, so the rows that could be read are visible
    // behind it. If the third of five lines is malformed, the first two stay listed and can be
    // used.
    if (!ok)
        ViewMessaggio({QStringLiteral("Formato del file non valido"), FileInfo}, QString(), MSG_KIND_ERRORE);
    cxTreeList1->setFocus();
    if (cxTreeList1->topLevelItemCount() > 0)
        cxTreeList1->setCurrentItem(cxTreeList1->topLevelItem(0));
    AggiornaContatori();
    focusCambiato();
}

// Counts the ticks from the tree each time instead of keeping a running number, so it is right
// after any kind of change. Printing is possible as soon as one row is ticked, whichever row is
// current.
void TPrnPDFForm::AggiornaContatori()
{
    int selezionati = 0;
    const int totale = cxTreeList1->topLevelItemCount();
    for (int i = 0; i < totale; ++i)
        selezionati += cxTreeList1->topLevelItem(i)->checkState(COL_STAMPA) == Qt::Checked ? 1 : 0;
    ButtonStampa->setEnabled(selezionati > 0);
    Pannello[0]->setText(QStringLiteral("Totale: ") + IntToStr(totale));
    Pannello[1]->setText(QStringLiteral("Selezionati: ") + IntToStr(selezionati));
}

void TPrnPDFForm::SelezionaTutti(bool Checked)
{
    {
        // Blocked so that ticking 200 rows gives one recount after the loop and not one for each
        // row; the block must end before the two updates below only in the sense that they are
        // called directly and need no signal.
        const QSignalBlocker blocco(cxTreeList1);
        for (int i = 0; i < cxTreeList1->topLevelItemCount(); ++i)
            cxTreeList1->topLevelItem(i)->setCheckState(COL_STAMPA, Checked ? Qt::Checked : Qt::Unchecked);
    }
    AggiornaContatori();
    focusCambiato();
}

// Refers to the row's check box, not to its highlighting. A null row, as when the list is empty,
// counts as not ticked.
bool TPrnPDFForm::rigaSelezionata(const QTreeWidgetItem* riga) const
{
    return riga && riga->checkState(COL_STAMPA) == Qt::Checked;
}

// The buttons that act on a single document need a current row that is also ticked: moving to an
// unticked row disables them even if other rows are ticked.
void TPrnPDFForm::focusCambiato()
{
    const bool attivo = rigaSelezionata(cxTreeList1->currentItem());
    ButtonViewPDF->setEnabled(attivo);
    ButtonCreaEMail->setEnabled(attivo);
    ButtonApriCartella->setEnabled(attivo);
    // "Stampa" follows the checked rows as a whole
    AggiornaContatori();
}

void TPrnPDFForm::VisualizzaPDF()
{
    // A double click on the tree arrives here too, without passing through the button, so the
    // button's state is tested to apply the same rule to both.
    if (ButtonViewPDF->isEnabled() && cxTreeList1->currentItem())
        RunShellOpen(cxTreeList1->currentItem()->text(COL_FILE));
}

void TPrnPDFForm::ApriCartella()
{
    if (ButtonApriCartella->isEnabled() && cxTreeList1->currentItem())
        RunShellOpen(QFileInfo(cxTreeList1->currentItem()->text(COL_FILE)).absolutePath());
}

// Merges the ticked files, in list order and with their copies, into one new PDF and returns its
// path, or an empty string if any step fails; callers test only for that. Moving through the rows
// changes the current one, so the last row of the list ends up current, ticked or not.
QString TPrnPDFForm::CreaPDFUnico()
{
    QString unito;
    try {
        cxProgressBar1->setValue(0);
        const QString nome = NomeFilePDFUnico();
        LabelHeader->setText(QStringLiteral("Lista File PDF (Attendere creazione file unico in corso... in ") +
                             QDir::toNativeSeparators(QFileInfo(nome).absolutePath()) + QStringLiteral(" )"));
        // Copies and two-sided mode are read once before the loop, so one job treats its files
        // alike even though events are processed between rows.
        const int copie = cxSpinEdit1->value();
        const bool fronteRetro = CheckStampanteFronteRetro();
        QStringList lista;
        const int totale = cxTreeList1->topLevelItemCount();
        for (int i = 0; i < totale; ++i) {
            QTreeWidgetItem* riga = cxTreeList1->topLevelItem(i);
            cxTreeList1->setCurrentItem(riga);
            cxTreeList1->scrollToItem(riga);
            cxProgressBar1->setValue(CalcolaPercentuale(totale, i + 1));
            Ui().processEvents(true);
            if (!rigaSelezionata(riga))
                continue;
            QString file = riga->text(COL_FILE);
            if (fronteRetro) {
                // The padding rewrites its file, so it works on a copy in the temporary folder. An
                // earlier copy is removed first because QFile::copy does not overwrite.
                const QString copia = conBarra(GetDirectoryTemp()) + QLatin1Char('~') + QFileInfo(file).fileName();
                QFile::remove(copia);
                if (!QFile::copy(file, copia) || !AggiungiPaginaVuotaFronteRetro(copia)) {
                    ViewMessaggio({QStringLiteral("Impossibile preparare il file per la stampa fronte/retro:"), file},
                                  QString(), MSG_KIND_ERRORE);
                    // One file that cannot be prepared gives up the whole merge, so no incomplete
                    // set is printed.
                    return QString();
                }
                file = copia;
            }
            // Copies are made by repeating the file in the list: files A and B with 3 copies give
            // A A A B B B. In two-sided mode an A of 3 pages has been padded to 4, so the three
            // copies fill pages 1 to 12 and B starts on 13, a front side.
            for (int n = 1; n <= copie; ++n) {
                lista << file;
                Pannello[2]->setText(QStringLiteral("Unione del file: ") + file + QStringLiteral("  copia(") +
                                     IntToStr(n) + QLatin1Char(')'));
            }
        }
        if (EliminaFileConAttesa(nome, 1000)) {
            Pannello[2]->setText(QStringLiteral("Creazione file unico: ") + nome);
            // a merge that failed leaves no file to print or show
            if (UnisciPDF(lista, nome, fronteRetro))
                unito = nome;
        }
    } catch (...) {
        LogEccezione(QStringLiteral("CreaPDFUnico"));
        unito.clear();
    }
    return unito;
}

// Sends one file once. No number of copies is passed on, so callers get several by repeating the
// file in the merge or by calling again. With the option ticked, the program associated with PDF
// files is started with a print switch, and the quotes keep a path with spaces in one piece.
bool TPrnPDFForm::stampaFile(const QString& file)
{
    if (CheckBoxSelStampante->isChecked())
        return RunPrg(GetProgrammaAssociato(QStringLiteral(".pdf")),
                      QStringLiteral("/p \"") + file + QLatin1Char('"'), SW_SHOWNORMAL);
    return RunShellPrint(file);
}

// Opens a job by clearing and showing the progress panel and bar; fineLavoro must follow on each
// way out, or they stay visible.
void TPrnPDFForm::inizioLavoro()
{
    LabelHeaderDescr->setText(DescrizioneStampante());
    cxProgressBar1->setValue(0);
    Pannello[2]->clear();
    Pannello[2]->setVisible(true);
    cxProgressBar1->setVisible(true);
}

void TPrnPDFForm::fineLavoro()
{
    Pannello[2]->setVisible(false);
    cxProgressBar1->setVisible(false);
    LabelHeader->setText(QStringLiteral("Lista File PDF (Stampante predefinita: ") + stampantePredefinita() +
                         QStringLiteral(" )"));
    LabelHeaderDescr->setText(DescrizioneStampante());
    ButtonStampa->setToolTip(QStringLiteral("Stampa su ") + stampantePredefinita());
}

void TPrnPDFForm::Stampa()
{
    // Both printing methods catch their own exceptions and return normally, so fineLavoro is
    // reached after a failed job as well.
    inizioLavoro();
    if (CheckBoxMerge->isChecked())
        StampaFileUnico();
    else
        StampaFileSingoli();
    fineLavoro();
}

void TPrnPDFForm::StampaFileUnico()
{
    try {
        LabelHeader->setText(QStringLiteral("Lista File PDF (Attendere stampa in corso... su ") + stampantePredefinita() +
                             QStringLiteral(" )"));
        const QString unito = CreaPDFUnico();
        // An empty path means that the merge was abandoned or failed. Nothing is sent to the
        // printer then, and the operator is told so.
        if (unito.isEmpty()) {
            ViewMessaggio({QStringLiteral("File PDF unico non creato: nessuna stampa eseguita")}, QString(),
                          MSG_KIND_ATTENZIONE);
            return;
        }
        Pannello[2]->setText(QStringLiteral("Stampa del file: ") + unito);
        stampaFile(unito);
    } catch (...) {
        LogEccezione(QStringLiteral("StampaFileUnico"));
    }
}

// Prints the ticked files one by one, each repeated for the number of copies: two rows with 3
// copies make six print requests. The files go out as they are, without the blank page that the
// merged print adds in two-sided mode.
void TPrnPDFForm::StampaFileSingoli()
{
    try {
        LabelHeader->setText(QStringLiteral("Lista File PDF (Attendere stampa in corso... su ") + stampantePredefinita() +
                             QStringLiteral(" )"));
        const int copie = cxSpinEdit1->value();
        const int totale = cxTreeList1->topLevelItemCount();
        for (int i = 0; i < totale; ++i) {
            QTreeWidgetItem* riga = cxTreeList1->topLevelItem(i);
            cxTreeList1->setCurrentItem(riga);
            cxTreeList1->scrollToItem(riga);
            cxProgressBar1->setValue(CalcolaPercentuale(totale, i + 1));
            Ui().processEvents(true);
            if (!rigaSelezionata(riga))
                continue;
            const QString file = riga->text(COL_FILE);
            for (int n = 1; n <= copie; ++n) {
                Pannello[2]->setText(QStringLiteral("Stampa del file: ") + file + QStringLiteral("  copia(") +
                                     IntToStr(n) + QLatin1Char(')'));
                // The first request that fails ends the whole job, including the remaining copies
                // and rows.
                if (!stampaFile(file))
                    return;
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("StampaFileSingoli"));
    }
}

// Builds the same file that a merged print would use, so what is shown includes the repeated
// copies and any blank pages added for two-sided printing.
void TPrnPDFForm::VisualizzaPDFUnico()
{
    inizioLavoro();
    const QString unito = CreaPDFUnico();
    if (!unito.isEmpty())
        RunShellOpen(unito);
    fineLavoro();
}

void TPrnPDFForm::CreaEMail()
{
    // The focused row's document, to that row's declarant alone: a return is never
    // sent to another client, whatever else is ticked.
    const QTreeWidgetItem* riga = cxTreeList1->currentItem();
    if (!ButtonCreaEMail->isEnabled() || !rigaSelezionata(riga))
        return;
    QString indirizzo;
    // The address is looked up by the tax code shown in the row. Without a table name it stays
    // empty, and MakeEmail then prepares the message with no recipient, for the operator to fill
    // in.
    const QString tabella = GetNomeTabella(0, meNessuno);
    if (!tabella.isEmpty())
        indirizzo = SQLGetValoreCampo(tabella, QStringLiteral("key1"), riga->text(COL_CF), QStringLiteral("email"),
                                      QString(), false, varString)
                        .toString()
                        .trimmed();
    // The empty subject makes MakeEmail use the attachment's file name, and with no body lines the
    // text is made of the standard blocks only.
    MakeEmail(indirizzo, QString(), riga->text(COL_FILE), QStringList());
}
