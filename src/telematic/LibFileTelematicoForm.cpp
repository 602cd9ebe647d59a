/*
 * Puts the telematic file tools in front of the operator: a viewer with three grids, a print
 * command and a window that collects the names for a merge. Each command starts from a free
 * function that asks for files and does nothing if the operator cancels. Reading, splitting,
 * printing and merging are left to the functions of LibFileTelematico; the code here picks names,
 * fills tables and shows progress. In the merge window, each change of text refreshes both the Ok
 * button and the width of the boxes.
 */
#include "telematic/LibFileTelematicoForm.h"

#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"
#include "telematic/LibFileTelematico.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets up everything that depends on the titles, once per grid; RiempiGriglia later fills only as
// many columns as were created here.
void PreparaGriglia(QTableWidget* g, const QStringList& titoli, const QStringList& descrizioni)
{
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    g->setFont(font);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setColumnCount(int(titoli.size()));
    g->setHorizontalHeaderLabels(titoli);
    // The header items exist only once the labels are set, so the tips come after them. The
    // shorter of the two lists sets the limit.
    for (int c = 0; c < titoli.size() && c < descrizioni.size(); ++c)
        g->horizontalHeaderItem(c)->setToolTip(descrizioni[c]);
    g->verticalHeader()->setDefaultSectionSize(14);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const QFontMetrics fm(font);
    for (int c = 0; c < titoli.size(); ++c) {
        // The width comes from the title, measured as that many capital X plus 10 pixels: "Codice"
        // gets six of them.
        int larghezza = fm.horizontalAdvance(QString(titoli[c].size(), QLatin1Char('X'))) + 10;
        // "Valore" is as long as "Codice", but its cells hold longer text, so the column gets 120
        // pixels more. The test is on the title's text, so renaming it in TitoliRecordC would lose
        // the extra width.
        if (titoli[c] == QLatin1String("Valore"))
            larghezza += 120;
        g->setColumnWidth(c, larghezza);
    }
}

// Each row of a grid has the same number of cells, so loading another file overwrites the old
// items and setRowCount drops the surplus rows. The table owns the items it is given; the bound on
// the columns keeps out cells it has no place for.
void RiempiGriglia(QTableWidget* g, const QList<QStringList>& righe)
{
    g->setRowCount(int(righe.size()));
    for (int r = 0; r < righe.size(); ++r)
        for (int c = 0; c < righe[r].size() && c < g->columnCount(); ++c)
            g->setItem(r, c, new QTableWidgetItem(righe[r][c]));
}

} // namespace

// Returns the chosen name and also stores it in NomeFile, which is emptied on cancel: a name the
// caller had there is lost. Titolo and NomeDefault only prepare the dialog.
QString ScegliFile(const QString& CartellaIniziale, const QString& Titolo, const QString& Filtro, QString& NomeFile,
                   const QString& NomeDefault)
{
    UiFileRequest r;
    r.kind = UiFileDialog::Open;
    r.caption = Titolo;
    r.directory = CartellaIniziale;
    r.fileName = NomeDefault;
    r.filter = FiltroQt(Filtro);
    const QString scelta = Ui().chooseFile(r).trimmed();
    // Names come back with forward slashes, the form Qt uses internally.
    NomeFile = scelta.isEmpty() ? QString() : QDir::fromNativeSeparators(scelta);
    return NomeFile;
}

// ---------------------------------------------------------------- viewer

TDisplayTelematicoForm::TDisplayTelematicoForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Visualizzatore file telematico"));
    auto* layout = new QVBoxLayout(this);
    auto* alto = new QHBoxLayout;
    ButtonSeleziona = new QPushButton(QStringLiteral("&Seleziona"), this);
    LabelInfo = new QLabel(this);
    alto->addWidget(ButtonSeleziona);
    alto->addWidget(LabelInfo, 1);
    layout->addLayout(alto);
    PageControl = new QTabWidget(this);
    RecordTipoB = new QTableWidget(PageControl);
    Record_C = new QTableWidget(PageControl);
    Record_z = new QTableWidget(PageControl);
    PageControl->addTab(RecordTipoB, QStringLiteral("Record B"));
    PageControl->addTab(Record_C, QStringLiteral("Record C-D-E-F-G-H-I-M"));
    PageControl->addTab(Record_z, QStringLiteral("Altro"));
    layout->addWidget(PageControl, 1);
    // Titles and tips have to come from the same family as the cells that Visualizza puts in the
    // grid, or the columns would be labelled wrongly.
    PreparaGriglia(RecordTipoB, TitoliRecordB(), DescrizioniRecordB());
    PreparaGriglia(Record_C, TitoliRecordC(), DescrizioniRecordC());
    PreparaGriglia(Record_z, TitoliAltri(), DescrizioniAltri());
    resize(900, 600);
    connect(ButtonSeleziona, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("VisualizzaTelematico"), [this] { Seleziona(); }); });
}

// Cancelling leaves the file on display as it is.
void TDisplayTelematicoForm::Seleziona()
{
    QString nome;
    ScegliFile(PrgConf.Dirs.Telematici, QStringLiteral("Seleziona file telematico..."),
               QStringLiteral("File telematico (*.*)|*.*"), nome);
    if (!nome.isEmpty())
        Visualizza(nome);
}

// The file is read in full before anything on screen changes, so a refused one leaves the grids,
// the label and NomeComodo as they were.
bool TDisplayTelematicoForm::Visualizza(const QString& NomeFile)
{
    QList<QByteArray> record;
    QString errore;
    if (!LeggiRecordTelematici(NomeFile, record, errore)) {
        ViewMessaggio({errore}, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    NomeComodo = NomeFile;
    const TGriglieTelematico g = GriglieTelematico(record, [this](int n, int totale) {
        // Refreshing at each record would slow down a large file, so the label changes at the
        // first of each hundred and at the last: with 250 records, at 1, 101, 201 and 250. Events
        // are processed so that the new text is painted while the loop runs.
        if (n % 100 == 1 || n == totale) {
            LabelInfo->setText(QStringLiteral("Elaboro record: ") + IntToStr(n) + QStringLiteral(" di: ")
                               + IntToStr(totale));
            Ui().processEvents(true);
        }
    });
    // The tables are filled after the whole split, so the progress shown does not include this
    // step.
    RiempiGriglia(RecordTipoB, g.RecordB);
    RiempiGriglia(Record_C, g.RecordC);
    RiempiGriglia(Record_z, g.Altri);
    LabelInfo->setText(QStringLiteral("la fornitura è composta da: ") + IntToStr(record.size())
                       + QStringLiteral(" record"));
    return true;
}

void OpenDisplayTelematicoForm()
{
    TDisplayTelematicoForm form;
    Ui().exec(form);
}

// ---------------------------------------------------------------- print

void StampaFileTelematico()
{
    QString nome;
    ScegliFile(PrgConf.Dirs.Telematici, QStringLiteral("Apri file telematico..."), QStringLiteral("File telematico|*.*"),
               nome);
    // An empty name means that the choice was cancelled. True asks for the finished PDF to be
    // opened.
    if (!nome.isEmpty())
        StampaTelematico(nome, true);
}

// ---------------------------------------------------------------- merge

TaduniscifilesForm::TaduniscifilesForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Unione files telematici"));
    auto* griglia = new QGridLayout(this);
    // Builds one row of the window and stores the new box in the member passed by reference. An
    // empty label leaves the first column blank, as for the second source.
    auto riga = [this, griglia](int r, const QString& etichetta, QLineEdit*& edit) {
        if (!etichetta.isEmpty())
            griglia->addWidget(new QLabel(etichetta, this), r, 0);
        // The starting text is the telematic folder, so a box is not blank even though no file has
        // been chosen yet; the check on Ok relies on telling the two apart.
        edit = new QLineEdit(PrgConf.Dirs.Telematici, this);
        edit->installEventFilter(this);
        griglia->addWidget(edit, r, 1);
        auto* sfoglia = new QToolButton(this);
        sfoglia->setText(QStringLiteral("..."));
        griglia->addWidget(sfoglia, r, 2);
        // The capture copies the pointer and not the reference, so the handler stays valid after
        // this helper returns. A cancelled choice keeps the text already there.
        connect(sfoglia, &QToolButton::clicked, this, [edit] {
            Guarded(QStringLiteral("ScegliFilesDaUnire"), [edit] {
                const QString scelto = GetSelFile(QStringLiteral("Selezione file"));
                if (!scelto.isEmpty())
                    edit->setText(scelto);
            });
        });
        connect(edit, &QLineEdit::textChanged, this, [this] {
            AggiornaOk();
            AdattaCaselle();
        });
    };
    riga(0, QStringLiteral("File d'origine:"), LMDFileOpenEdit1);
    riga(1, QString(), LMDFileOpenEdit2);
    riga(2, QStringLiteral("File finale:"), LMDFileOpenEdit3);
    auto* bottoni = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button2 = new QPushButton(QStringLiteral("&Annulla"), this);
    bottoni->addStretch();
    bottoni->addWidget(Button1);
    bottoni->addWidget(Button2);
    griglia->addLayout(bottoni, 3, 0, 1, 3);
    // a box still holding the folder it started with has no file chosen: the window stays,
    // with the other two choices, and the box takes the focus, ready for the file's name
    connect(Button1, &QPushButton::clicked, this, [this] {
        QStringList nessuno;
        // The same check that UnisciTelematici makes, done here while the window is still open so
        // that the other names are not lost.
        const int casella = CasellaSenzaFile(LMDFileOpenEdit1->text(), LMDFileOpenEdit2->text(),
                                             LMDFileOpenEdit3->text(), nessuno);
        if (casella < 0) {
            accept();
            return;
        }
        ViewMessaggio(nessuno, QString(), MSG_KIND_INFORMAZIONE);
        // The list has to keep the order of the names passed above, as the index returned refers
        // to it. It is 0 to 2 here, since -1 has already left the handler.
        QLineEdit* e = QList<QLineEdit*>{LMDFileOpenEdit1, LMDFileOpenEdit2, LMDFileOpenEdit3}[casella];
        e->setFocus();
        e->end(false);
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The boxes got their starting text before their signal was connected, so the first refresh is
    // made by hand, once the boxes and the Ok button exist.
    AggiornaOk();
    AdattaCaselle();
}

// Gives the three boxes one common width, that of the longest text, within the limit of the
// screen.
void TaduniscifilesForm::AdattaCaselle()
{
    const QList<QLineEdit*> caselle{LMDFileOpenEdit1, LMDFileOpenEdit2, LMDFileOpenEdit3};
    // A call while the rows are still being built finds boxes not yet made; measuring has to wait
    // for all three.
    if (caselle.contains(nullptr))
        return;
    const QFontMetrics fm(LMDFileOpenEdit1->font());
    // the folder alone still has a file's name to take
    const int nomeFile = fm.horizontalAdvance(QStringLiteral("0000_0000_770.tel"));
    int serve = 0;
    for (QLineEdit* e : caselle) {
        const QString t = e->text();
        // A path ending in a slash has no file name, so room for a typical one is added; a full
        // path counts as it is.
        serve = qMax(serve, fm.horizontalAdvance(t) + (QFileInfo(t).fileName().isEmpty() ? nomeFile : 0));
    }
    serve += 16;
    const QScreen* schermo = screen() ? screen() : QGuiApplication::primaryScreen();
    // At most three quarters of the usable screen width: on 1920 pixels the boxes stop at 1440,
    // and the tip shows the path in full.
    if (schermo)
        serve = qMin(serve, schermo->availableGeometry().width() * 3 / 4);
    for (QLineEdit* e : caselle) {
        e->setMinimumWidth(serve);
        // Keeps the whole path readable when the box cuts it.
        e->setToolTip(e->text());
        // a path longer than the box shows its start, where the folders are
        if (!e->hasFocus())
            e->setCursorPosition(0);
    }
    // Widens the window when the boxes need more room but does not shrink it, so a size set by the
    // operator is kept. Before the window is shown, the layout takes care of the size.
    if (isVisible())
        resize(width() < sizeHint().width() ? sizeHint().width() : width(), height());
}

// Only blank boxes disable Ok. A folder without a file passes here and is caught by the check on
// the click.
void TaduniscifilesForm::AggiornaOk()
{
    Button1->setEnabled(!LMDFileOpenEdit1->text().trimmed().isEmpty() && !LMDFileOpenEdit2->text().trimmed().isEmpty()
                        && !LMDFileOpenEdit3->text().trimmed().isEmpty());
}

bool TaduniscifilesForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the boxes before the button is made, hence the test on the
    // pointer. The event is then passed on, so the boxes behave as usual.
    if (event->type() == QEvent::FocusOut && Button1)
        AggiornaOk();
    return QDialog::eventFilter(watched, event);
}

// The names are cleared first, so a cancelled window returns three empty strings, which
// UnisciFilesTelematici takes as nothing to do.
void ScegliFilesDaUnire(QString& Primo, QString& Secondo, QString& Risultato)
{
    Primo.clear();
    Secondo.clear();
    Risultato.clear();
    TaduniscifilesForm form;
    if (Ui().exec(form) != QDialog::Accepted)
        return;
    // The window no longer shows here but still exists, so its boxes can be read. The names are
    // trimmed because blanks typed around a path would become part of it.
    Primo = form.LMDFileOpenEdit1->text().trimmed();
    Secondo = form.LMDFileOpenEdit2->text().trimmed();
    Risultato = form.LMDFileOpenEdit3->text().trimmed();
}

void UnisciFilesTelematici()
{
    QString primo, secondo, risultato;
    ScegliFilesDaUnire(primo, secondo, risultato);
    if (primo.isEmpty() || secondo.isEmpty() || risultato.isEmpty())
        return;
    // The window collects the names as first source, second source and result, while the merge
    // wants the result first. The sources are not interchangeable: the first one decides which
    // declarants are kept.
    UnisciTelematici(risultato, primo, secondo);
}
