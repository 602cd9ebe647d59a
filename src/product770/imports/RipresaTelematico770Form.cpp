/*
 * Builds the window that imports a 770 telematic file and reports how the run went. The operator
 * types or picks a path and ticks the sections; the start button copies that state into an options
 * record and hands it to ImportaTelematico770, which does the import before it returns. Two
 * callbacks bring log lines and progress back into the window meanwhile, and the returned result
 * is then written to the same log as counts and lists of keys. InstallaRipresaTelematico770 has to
 * run before the menu command can open the window.
 */
#include "product770/imports/RipresaTelematico770Form.h"

#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"
#include "product770/Prg770.h"
#include "product770/imports/RipresaTelematico770.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Each line lands in view: the log follows the import, also after the window's questions.
void aggiungiRiga(QPlainTextEdit* memo, const QString& testo)
{
    memo->appendPlainText(testo);
    // ensureCursorVisible scrolls to the text cursor, so the cursor must go to the end first;
    // otherwise the view would go back to wherever the operator last clicked.
    memo->moveCursor(QTextCursor::End);
    memo->ensureCursorVisible();
}
} // namespace

// Set only while ApriRipresaTelematico runs its window, and null before and after, so a user of it
// must test it first.
TFRipresaTelematico* FRipresaTelematico = nullptr;

// Every widget gets a Qt parent, directly or through its layout, so the window deletes them all
// and the member pointers own nothing.
TFRipresaTelematico::TFRipresaTelematico(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importazione da file telematico"));
    auto* principale = new QVBoxLayout(this);
    auto* pannello = new QGroupBox(QStringLiteral("Importazione"), this);
    principale->addWidget(pannello);
    auto* griglia = new QGridLayout(pannello);

    griglia->addWidget(new QLabel(QStringLiteral("Nome File"), pannello), 0, 0);
    LMDFileOpenEdit1 = new QLineEdit(pannello);
    LMDFileOpenEdit1->setMinimumWidth(360);
    griglia->addWidget(LMDFileOpenEdit1, 0, 1);
    Sfoglia = new QToolButton(pannello);
    Sfoglia->setText(QStringLiteral("..."));
    griglia->addWidget(Sfoglia, 0, 2);
    SpeedButton1 = new QPushButton(QStringLiteral("Avvia"), pannello);
    SpeedButton1->setToolTip(QStringLiteral("Avvia importazione"));
    griglia->addWidget(SpeedButton1, 0, 3);

    auto* selezione = new QGroupBox(QStringLiteral("Selezione quadro"), pannello);
    auto* caselle = new QHBoxLayout(selezione);
    CheckBoxst = new QCheckBox(QStringLiteral("Quadro ST"), selezione);
    CheckBoxSV = new QCheckBox(QStringLiteral("Quadro SV"), selezione);
    CheckBoxsx = new QCheckBox(QStringLiteral("Quadro SX"), selezione);
    CheckBoxSY = new QCheckBox(QStringLiteral("Quadro SY"), selezione);
    for (QCheckBox* c : {CheckBoxst, CheckBoxSV, CheckBoxsx, CheckBoxSY})
        caselle->addWidget(c);
    // The starting ticks repeat the defaults of TOpzioniRipresaTelematico, with SX left off.
    // LMDButton2Click overwrites each option from its box, so a default changed in the structure
    // alone has no effect here.
    CheckBoxst->setChecked(true);
    CheckBoxSV->setChecked(true);
    CheckBoxSY->setChecked(true);
    griglia->addWidget(selezione, 1, 0, 1, 4);
    CheckBox1 = new QCheckBox(QStringLiteral("Inserisci virgola (il dato è con i decimali senza virgola)"), pannello);
    griglia->addWidget(CheckBox1, 2, 0, 1, 4);
    Memo1 = new QPlainTextEdit(pannello);
    Memo1->setReadOnly(true);
    Memo1->setMinimumHeight(220);
    griglia->addWidget(Memo1, 3, 0, 1, 4);
    Avanzamento = new QProgressBar(pannello);
    Avanzamento->setVisible(false);
    griglia->addWidget(Avanzamento, 4, 0, 1, 4);

    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    Button4 = new QPushButton(QStringLiteral("&Esci"), this);
    bottoni->addWidget(Button4);
    principale->addLayout(bottoni);

    connect(Sfoglia, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("LMDFileOpenEdit1PropertiesButtonClick"),
                [this] { LMDFileOpenEdit1PropertiesButtonClick(); });
    });
    connect(SpeedButton1, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("importazionetelematico"), [this] { LMDButton2Click(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

void TFRipresaTelematico::LMDFileOpenEdit1PropertiesButtonClick()
{
    const QString scelto = GetSelFile(QStringLiteral("File Telematico"));
    // An empty answer means that no file was chosen, and the path already in the box is kept.
    if (!scelto.isEmpty())
        LMDFileOpenEdit1->setText(scelto);
}

void TFRipresaTelematico::LMDButton2Click()
{
    const QString nome = LMDFileOpenEdit1->text().trimmed();
    if (nome.isEmpty()) {
        ViewMessaggio({QStringLiteral("Nessun file da importare."),
                       QStringLiteral("Indicare nella casella \"Nome File\" il file telematico del modello 770,"),
                       QStringLiteral("scritto per intero o scelto con il pulsante \"...\".")},
                      QString(), MSG_KIND_INFORMAZIONE);
        LMDFileOpenEdit1->setFocus();
        return;
    }
    TOpzioniRipresaTelematico o;
    o.QuadroST = CheckBoxst->isChecked();
    o.QuadroSV = CheckBoxSV->isChecked();
    o.QuadroSX = CheckBoxsx->isChecked();
    o.QuadroSY = CheckBoxSY->isChecked();
    o.InserisciVirgola = CheckBox1->isChecked();
    // The import processes events and puts questions to the operator while it runs; with the
    // button disabled, a second import cannot be started from inside the first.
    SpeedButton1->setEnabled(false);
    Avanzamento->setValue(0);
    Avanzamento->setVisible(true);
    const TEsitoRipresaTelematico esito = ImportaTelematico770(
        nome, o, [this](const QString& riga) { aggiungiRiga(Memo1, riga); },
        [this](int fatti, int totale) {
            // The total is known only from the callback, so the maximum is set again at each call,
            // before the value, which Qt ignores when it is out of range. A total of 0 would turn
            // the bar into a busy indicator.
            Avanzamento->setMaximum(totale);
            Avanzamento->setValue(fatti);
            // the window is redrawn, the operator's input waits for the end
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // False would stop the import; this window offers no way to stop, so it answers true
            // each time.
            return true;
        });
    Avanzamento->setVisible(false);
    SpeedButton1->setEnabled(true);
    // A run that did not reach the end of the file shows its reason alone; the counts and lists
    // below belong to completed runs.
    if (!esito.Completata) {
        aggiungiRiga(Memo1, esito.Errore);
        return;
    }
    aggiungiRiga(Memo1, QStringLiteral("Dichiaranti importati: %1 (nuovi: %2)").arg(esito.Dichiaranti).arg(esito.Nuovi));
    // the first keys of a list, and how many more
    auto elenco = [](const QStringList& chiavi) {
        // With 53 keys the line shows the first 50 and ends with " e altri 3"; with 50 or fewer
        // nothing is added.
        constexpr qsizetype MOSTRATE = 50;
        QString t = chiavi.mid(0, MOSTRATE).join(QStringLiteral(", "));
        if (chiavi.size() > MOSTRATE)
            t += QStringLiteral(" e altri %1").arg(chiavi.size() - MOSTRATE);
        return t;
    };
    if (!esito.Sostituiti.isEmpty())
        aggiungiRiga(
            Memo1,
            QStringLiteral("Dichiaranti già presenti con i quadri sostituiti (%1): ").arg(esito.Sostituiti.size()) +
                elenco(esito.Sostituiti));
    // Each title goes with a pointer into esito, which outlives the loop. An empty list leaves no
    // line in the log, and a further list needs only one more row here.
    const std::pair<QString, const QStringList*> elenchi[] = {
        {QStringLiteral("Dichiaranti già presenti e non importati"), &esito.Saltati},
        {QStringLiteral("Dichiarazioni verificate, non modificate"), &esito.Verificate},
        {QStringLiteral("Record non importati, il file non dice a quale dichiarazione in archivio vanno"),
         &esito.NonAbbinati},
        {QStringLiteral("Copie estese create"), &esito.CopieEstese},
        {QStringLiteral("Dichiaranti senza i dati dell'anagrafica unica"), &esito.SenzaAnagrafica}};
    for (const auto& [titolo, chiavi] : elenchi)
        if (!chiavi->isEmpty())
            aggiungiRiga(Memo1, QStringLiteral("%1 (%2): ").arg(titolo).arg(chiavi->size()) + elenco(*chiavi));
    if (!esito.Registro.isEmpty())
        aggiungiRiga(Memo1, QStringLiteral("Registro dell'importazione: ") + esito.Registro);
}

int ApriRipresaTelematico()
{
    TFRipresaTelematico form(QApplication::activeWindow());
    // The form lives on this function's stack, so the global pointer is cleared before the return
    // destroys the form.
    FRipresaTelematico = &form;
    const int esito = Ui().exec(form);
    FRipresaTelematico = nullptr;
    return esito;
}

void InstallaRipresaTelematico770()
{
    InstallaComandoPrg(MENU_PRG_IMPORTA_TELEMATICO, [] { ApriRipresaTelematico(); });
}
