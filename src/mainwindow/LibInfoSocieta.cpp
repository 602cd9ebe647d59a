/*
 * Builds and runs the modal window that keeps a company's details (registers, legal type, shares
 * or quotas, directors, auditors) in one INI-style ".soc" file per company. A valid 11-character
 * code looks up the name in the registry; the name gives the file path, and the file then fills
 * the fields. The radio choices decide how many rows each grid has, so the layout is applied both
 * before and after the grids are read. Person grids store only the codice fiscale; names are
 * looked up again from the registry. Programmatic changes block signals or set FileIniInLettura,
 * so the change handlers do not run in the middle of a load.
 */
#include "mainwindow/LibInfoSocieta.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "database/windows/LibViewAU.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibDBGridForm.h"
#include "platform/EventGuard.h"
#include "platform/IniFile.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Put in the date fields when the window opens and when the file has no value for them. The expiry
// date of the accounting control is the exception: it starts empty and defaults to an empty text
// on load.
const QString DATA_NULLA = QStringLiteral("01/01/1900");

// Person grids: column 0 the name the program fills, column 1 the codice fiscale.
enum : int { COL_INFORMAZIONI = 0, COL_CF = 1 };
// Shares grid columns.
enum : int { COL_TIPO = 0, COL_NUMERO = 1, COL_NOMINALE = 2, COL_TOTALE = 3 };

// A cell that was never written has no item, so item() returns null; that reads as an empty text.
QString testoCella(const QTableWidget* g, int riga, int colonna)
{
    const QTableWidgetItem* it = g->item(riga, colonna);
    return it ? it->text() : QString();
}

// Creates the item on first use. Passing false removes the editable flag, but passing true does
// not give it back: a cell locked once stays locked until its item is deleted, for instance by
// clearContents or by a smaller row count.
void scriviCella(QTableWidget* g, int riga, int colonna, const QString& testo, bool modificabile = true)
{
    QTableWidgetItem* it = g->item(riga, colonna);
    if (!it) {
        it = new QTableWidgetItem;
        g->setItem(riga, colonna, it);
    }
    it->setText(testo);
    if (!modificabile)
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
}

// Blanks removed and "." read as the decimal comma; false for what is no number.
bool leggiNumero(const QString& testo, double& valore)
{
    // "1 000.50" becomes "1000,50" before parsing. A dot is not taken as a thousands separator:
    // "1.000" reaches the parser as "1,000". An empty or blank text returns false, which callers
    // treat as a missing value and not as zero.
    QString t = testo;
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return !t.isEmpty() && TryStrToFloat(t, valore);
}

// Amounts are carried as whole cents and divided only here: 123456 gives 1234.56 with two
// decimals. The text is padded on the left with blanks to 10 characters; a longer one is kept
// whole.
QString testoImporto(qint64 centesimi)
{
    return FloatToStrFixed(double(centesimi) / 100.0, 2).rightJustified(10, QLatin1Char(' '));
}

// textEdited fires for typing but not for setText, so the handler does not call itself, and code
// that fills the field must do its own upper-casing. setText moves the cursor to the end, so the
// position is saved and put back; without that, typing in the middle of a word would jump.
QLineEdit* nuovoEdit(int lunghezza, bool maiuscolo)
{
    auto* e = new QLineEdit;
    e->setMaxLength(lunghezza);
    if (maiuscolo)
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(pos);
        });
    return e;
}

// The placeholder is only a hint: beyond the limit of 10 characters nothing checks the format, and
// the text goes to the file as typed.
QLineEdit* nuovaData()
{
    auto* e = new QLineEdit;
    e->setMaxLength(10);
    e->setPlaceholderText(QStringLiteral("gg/mm/aaaa"));
    e->setMaximumWidth(110);
    return e;
}

// Each button's id is its position in the list. These ids are compared with the SOC_, AMM_ and
// CONTROLLO_ constants and written to the file as "TIPO", so reordering the texts would change the
// meaning of files already saved.
QButtonGroup* nuovoRadioGroup(QWidget* padre, QBoxLayout* layout, const QStringList& voci)
{
    auto* g = new QButtonGroup(padre);
    for (int i = 0; i < voci.size(); ++i) {
        auto* r = new QRadioButton(voci[i]);
        g->addButton(r, i);
        layout->addWidget(r);
    }
    return g;
}

// Any index without a button, such as -1 or an unknown value from a file, ends as "no choice", and
// checkedId() then returns -1. setChecked does not emit idClicked, so callers have to run
// AggiornaLayoutSocieta themselves.
void selezionaRadio(QButtonGroup* g, int indice)
{
    if (QAbstractButton* b = g->button(indice)) {
        b->setChecked(true);
        return;
    }
    // No choice: every button released.
    g->setExclusive(false);
    for (QAbstractButton* b : g->buttons())
        b->setChecked(false);
    // An exclusive group does not let its checked button be released, so exclusivity is switched
    // off for the loop and must come back on here, or several choices could be ticked together.
    g->setExclusive(true);
}

// What the window needs from a registry row: the first name completes a person's name, the two
// seat fields make up the legal seat of the company.
struct TSoggettoAU {
    QString Denominazione; // surname or company name
    QString Nome;
    QString ComuneSL;
    QString IndirizzoSL;
};

// Looks up one registry row by its key. Returns false for a blank code, a missing table name, a
// failed query or no match, and in those cases leaves s untouched, so callers must test the result
// before using it.
bool LeggiSoggettoAU(const QString& codice, TSoggettoAU& s)
{
    const QString tabella = GetNomeTabella(0, meMessaggio);
    if (tabella.isEmpty() || codice.trimmed().isEmpty())
        return false;
    // Every column: a registry without the legal-seat columns still gives the name.
    TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select * ")) + SQLFrom(tabella) +
                               SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codice.trimmed())));
    bool trovato = false;
    if (q) {
        q->First();
        if (!q->Eof()) {
            trovato = true;
            // FindField may return null when the table lacks the column; the field is then left
            // empty instead of failing the whole lookup.
            auto campo = [q](const char* nome) {
                const TField* f = q->FindField(QString::fromLatin1(nome));
                return f ? f->AsString().trimmed() : QString();
            };
            s.Denominazione = campo("cogn_rag_s");
            s.Nome = campo("nome");
            s.ComuneSL = campo("comune_sl");
            s.IndirizzoSL = campo("ind_sl");
        }
        // The data set is closed whether or not a row was found, after the values have been copied
        // into s.
        ChiudiDataSet(q);
    }
    return trovato;
}

// The registry chooser shared by the code and the person grids; empty when cancelled.
QString ScegliSoggettoAU(QString* denominazione = nullptr)
{
    const QString tabella = GetNomeTabella(0, meMessaggio);
    if (tabella.isEmpty())
        return QString();
    const QString sql = (SQLSelect({QStringLiteral("key1"), QStringLiteral("part_iva"), QStringLiteral("cogn_rag_s"),
                                    QStringLiteral("nome")}) +
                         SQLFrom(tabella) + SQLOrderBy({QStringLiteral("cogn_rag_s")}, true))
                            .Testo;
    QVariant valore;
    if (!ViewDBGridFormBySQL(sql, {}, QString(), QString(), false, QString(), QString(), valore, QStringLiteral("key1"),
                             -1, QString(), QString(), QStringLiteral("Anagrafica")))
        return QString();
    // The chooser returns the value of "key1", the same column LeggiSoggettoAU searches, so the
    // code can be looked up again directly to get the name. If that lookup finds nothing,
    // *denominazione keeps the value the caller gave it.
    const QString codice = valore.toString().trimmed();
    if (denominazione) {
        TSoggettoAU s;
        if (LeggiSoggettoAU(codice, s))
            *denominazione = s.Denominazione;
    }
    return codice;
}

} // namespace

// Turns a company name into a file name without folder or extension. Dots are dropped, while
// slashes, colons, control and format characters and line separators become "_": "Alfa
// S.p.A./Beta" gives "Alfa SpA_Beta". A name made only of dots or blanks gives an empty text,
// which callers take as "no company".
QString NomeBaseFileSocieta(const QString& Denominazione)
{
    QString nome;
    for (const QChar c : Denominazione) {
        if (c == QLatin1Char('.'))
            continue;
        const bool vietato = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
                             c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                             c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        nome += vietato ? QLatin1Char('_') : c;
    }
    return nome.trimmed();
}

// An empty base name gives an empty path, never a bare ".soc"; VerificaSocieta, SalvaFileSocieta
// and ButtonSalvaClick rely on that to stop. The slash is added only when the folder lacks one,
// and an empty folder leaves a relative name.
QString NomeFileSocieta(const QString& Denominazione)
{
    const QString base = NomeBaseFileSocieta(Denominazione);
    if (base.isEmpty())
        return QString();
    QString cartella = PrgConf.Dirs.Extra;
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    return cartella + base + QStringLiteral(".soc");
}

// Part of the file format: column 1, row 3 gives "C1*R3*". Rows are counted from 1 because 0 is
// the header, so callers pass the grid's row index plus one. Changing this text would make
// existing files read as empty.
QString ChiaveCella(int Colonna, int Riga)
{
    return QStringLiteral("C") + IntToStr(Colonna) + QStringLiteral("*R") + IntToStr(Riga) + QStringLiteral("*");
}

// ---------------------------------------------------------------- window

TFormInfoSocieta::TFormInfoSocieta(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormInfoSocieta"));
    setWindowTitle(QStringLiteral("Dati Società"));
    auto* principale = new QVBoxLayout(this);

    // Company code, name and legal seat.
    auto* testa = new QGridLayout;
    // The limit matches the 11 characters VerificaSocieta waits for before it looks anything up.
    EditCF = nuovoEdit(11, true);
    EditCF->setObjectName(QStringLiteral("EditCF"));
    ButtonSceltaCF = new QToolButton;
    ButtonSceltaCF->setText(QStringLiteral("..."));
    ButtonSceltaCF->setToolTip(QStringLiteral("Scegli dall'anagrafica"));
    ButtonSchedaCF = new QToolButton;
    ButtonSchedaCF->setText(QStringLiteral("Scheda"));
    ButtonSchedaCF->setToolTip(QStringLiteral("Apri la scheda anagrafica"));
    ButtonApriFile = new QToolButton;
    ButtonApriFile->setText(QStringLiteral("Apri file"));
    ButtonApriFile->setToolTip(QStringLiteral("Apri un file società"));
    EditDenominazione = new QLineEdit;
    EditDenominazione->setReadOnly(true);
    EditSedeLegale = new QLineEdit;
    EditSedeLegale->setReadOnly(true);
    auto* rigaCF = new QHBoxLayout;
    rigaCF->addWidget(EditCF);
    rigaCF->addWidget(ButtonSceltaCF);
    rigaCF->addWidget(ButtonSchedaCF);
    rigaCF->addWidget(ButtonApriFile);
    rigaCF->addStretch();
    testa->addWidget(new QLabel(QStringLiteral("Partita IVA")), 0, 0);
    testa->addLayout(rigaCF, 0, 1);
    testa->addWidget(new QLabel(QStringLiteral("Denominazione")), 1, 0);
    testa->addWidget(EditDenominazione, 1, 1);
    testa->addWidget(new QLabel(QStringLiteral("Sede legale")), 2, 0);
    testa->addWidget(EditSedeLegale, 2, 1);
    principale->addLayout(testa);

    PageControl = new QTabWidget;
    principale->addWidget(PageControl, 1);

    // ---- "Info anagrafiche"
    auto* pagina1 = new QWidget;
    auto* l1 = new QGridLayout(pagina1);
    auto* gRea = new QGroupBox(QStringLiteral("R.e.a."));
    auto* lRea = new QHBoxLayout(gRea);
    EditSedeRea = nuovoEdit(2, true);
    EditSedeRea->setMaximumWidth(50);
    auto* bProv = new QToolButton;
    bProv->setText(QStringLiteral("..."));
    bProv->setToolTip(QStringLiteral("Provincie"));
    EditNumeroRea = nuovoEdit(16, true);
    lRea->addWidget(EditSedeRea);
    lRea->addWidget(bProv);
    lRea->addWidget(EditNumeroRea, 1);
    auto* gReg = new QGroupBox(QStringLiteral("Registro Imprese"));
    auto* lReg = new QHBoxLayout(gReg);
    EditRegImprese = nuovoEdit(5, true);
    EditRegImprese->setMaximumWidth(70);
    auto* bCct = new QToolButton;
    bCct->setText(QStringLiteral("..."));
    bCct->setToolTip(QStringLiteral("Tribunali & CCIA"));
    EditRegImpreseNumero = nuovoEdit(16, true);
    lReg->addWidget(EditRegImprese);
    lReg->addWidget(bCct);
    lReg->addWidget(EditRegImpreseNumero, 1);
    auto* gInfo = new QGroupBox(QStringLiteral("Info Società"));
    auto* lInfo = new QHBoxLayout(gInfo);
    CheckBoxUnipersonale = new QCheckBox(QStringLiteral("Unipersonale"));
    LMDCalendarEditGovernance = nuovaData();
    lInfo->addWidget(CheckBoxUnipersonale);
    lInfo->addWidget(new QLabel(QStringLiteral("Data cambio governance")));
    lInfo->addWidget(LMDCalendarEditGovernance);
    lInfo->addStretch();
    auto* gTipo = new QGroupBox(QStringLiteral("Tipo Società"));
    auto* lTipo = new QHBoxLayout(gTipo);
    // The order gives the ids stored as "TIPO" in "TIPO AZIENDA"; the first one is also what a
    // file without that value falls back to.
    RadioGroupSottoTipoSocieta = nuovoRadioGroup(
        this, lTipo,
        {QStringLiteral("S.p.A."), QStringLiteral("S.r.l."), QStringLiteral("S.a.s."), QStringLiteral("S.n.c.")});
    GroupBoxAzioniQuote = new QGroupBox(QStringLiteral("Azioni"));
    auto* lAz = new QVBoxLayout(GroupBoxAzioniQuote);
    // Starts without rows: AggiornaLayoutSocieta gives it nine rows for an S.p.A. and one
    // otherwise.
    AdvGridAzioniQuote = new QTableWidget(0, 4);
    AdvGridAzioniQuote->setHorizontalHeaderLabels(
        {QStringLiteral("Tipo"), QStringLiteral("Numero"), QStringLiteral("Nominale"), QStringLiteral("Totale")});
    const int larghezze[] = {133, 60, 100, 100};
    for (int c = 0; c < 4; ++c)
        AdvGridAzioniQuote->setColumnWidth(c, larghezze[c]);
    AdvGridAzioniQuote->horizontalHeader()->setMinimumHeight(35);
    AdvGridAzioniQuote->verticalHeader()->hide();
    lAz->addWidget(AdvGridAzioniQuote);
    l1->addWidget(gRea, 0, 0);
    l1->addWidget(gReg, 0, 1);
    l1->addWidget(gInfo, 1, 0);
    l1->addWidget(gTipo, 1, 1);
    l1->addWidget(GroupBoxAzioniQuote, 2, 0, 1, 2);
    PageControl->addTab(pagina1, QStringLiteral("Info &anagrafiche"));

    // ---- "Amministrazione"
    auto* pagina2 = new QWidget;
    auto* l2 = new QVBoxLayout(pagina2);
    auto* gTipoAmm = new QGroupBox(QStringLiteral("Tipo amministrazione"));
    auto* lTipoAmm = new QHBoxLayout(gTipoAmm);
    RadioGroupTipoAmministrazione = nuovoRadioGroup(
        this, lTipoAmm,
        {QStringLiteral("Amministratore unico"), QStringLiteral("C.d.A."), QStringLiteral("Liquidatore")});
    lTipoAmm->addStretch();
    lTipoAmm->addWidget(new QLabel(QStringLiteral("Scadenza mandato")));
    LMDCalendarEditScadenzaAmministrazione = nuovaData();
    lTipoAmm->addWidget(LMDCalendarEditScadenzaAmministrazione);
    l2->addWidget(gTipoAmm);
    // Makes a titled box around a new person grid. The grid pointer is passed by reference because
    // the lambda fills the member itself; those members must be set before grigliePersone() is
    // used to connect the signals.
    auto gruppo = [this](const QString& titolo, QTableWidget*& griglia) {
        auto* g = new QGroupBox(titolo);
        auto* l = new QVBoxLayout(g);
        griglia = nuovaGrigliaPersone();
        l->addWidget(griglia);
        return g;
    };
    GroupAmm1 = gruppo(QStringLiteral("Presidente del Consiglio di Amministrazione"), AdvColumnGridPresidente);
    GroupAmm2 = gruppo(QStringLiteral("Consigliere delegato"), AdvColumnGridDelegato);
    GroupAmm3 = gruppo(QStringLiteral("Consigliere"), AdvColumnGridConsiglieri);
    l2->addWidget(GroupAmm1);
    l2->addWidget(GroupAmm2);
    l2->addWidget(GroupAmm3, 1);
    PageControl->addTab(pagina2, QStringLiteral("A&mministrazione"));

    // ---- "Controllo"
    auto* pagina3 = new QWidget;
    auto* l3 = new QGridLayout(pagina3);
    auto* gCollegio = new QGroupBox(QStringLiteral("Collegio Sindacale"));
    auto* lCollegio = new QVBoxLayout(gCollegio);
    auto* rigaScad = new QHBoxLayout;
    rigaScad->addWidget(new QLabel(QStringLiteral("Scadenza mandato")));
    LMDCalendarEditScadenzaCollegio = nuovaData();
    rigaScad->addWidget(LMDCalendarEditScadenzaCollegio);
    rigaScad->addStretch();
    lCollegio->addLayout(rigaScad);
    lCollegio->addWidget(gruppo(QStringLiteral("Presidente Collegio Sindacale"), AdvColumnGridPresidenteCS));
    lCollegio->addWidget(gruppo(QStringLiteral("Sindaci Effettivi"), AdvColumnGridSindaciEffettivi));
    lCollegio->addWidget(gruppo(QStringLiteral("Sindaci Supplenti"), AdvColumnGridSindaciSupplenti));
    auto* gCC = new QGroupBox(QStringLiteral("Controllo Contabile effettuato da:"));
    auto* lCC = new QVBoxLayout(gCC);
    RadioGroupControlloContabile =
        nuovoRadioGroup(this, lCC,
                        {QStringLiteral("Collegio sindacale"), QStringLiteral("Società di revisione"),
                         QStringLiteral("Revisore contabile")});
    // A separate box inside the radio group's box, so that AggiornaLayoutSocieta can hide the grid
    // and its expiry date together.
    GroupBoxControlloContabile = new QGroupBox(QStringLiteral("Controllo Contabile"));
    auto* lGCC = new QVBoxLayout(GroupBoxControlloContabile);
    AdvColumnGridControlloContabile = nuovaGrigliaPersone();
    lGCC->addWidget(AdvColumnGridControlloContabile);
    auto* rigaScadCC = new QHBoxLayout;
    rigaScadCC->addWidget(new QLabel(QStringLiteral("Scadenza mandato")));
    LMDCalendarEditScadenzaControlloContabile = nuovaData();
    rigaScadCC->addWidget(LMDCalendarEditScadenzaControlloContabile);
    rigaScadCC->addStretch();
    lGCC->addLayout(rigaScadCC);
    lCC->addWidget(GroupBoxControlloContabile);
    lCC->addStretch();
    l3->addWidget(gCollegio, 0, 0);
    l3->addWidget(gCC, 0, 1);
    PageControl->addTab(pagina3, QStringLiteral("&Controllo"));

    // Document generation belongs to another program of the suite: never shown here.
    PageControl->addTab(new QWidget, QStringLiteral("Moduli &Stampe"));
    // The index counts tabs in the order they were added, so a new tab placed before this one
    // would need a different number here.
    PageControl->setTabVisible(3, false);

    auto* piede = new QHBoxLayout;
    piede->addStretch();
    ButtonSalva = new QPushButton(QStringLiteral("Salva"));
    ButtonSalva->setObjectName(QStringLiteral("ButtonSalva"));
    piede->addWidget(ButtonSalva);
    auto* chiudi = new QPushButton(QStringLiteral("Chiudi"));
    piede->addWidget(chiudi);
    principale->addLayout(piede);

    // ---- events
    connect(EditCF, &QLineEdit::textChanged, this,
            [this] { Guarded(QStringLiteral("EditCFPropertiesChange"), [this] { VerificaSocieta(); }); });
    // Leaving the field locks the code once Save is enabled, that is, once VerificaSocieta has
    // accepted it. The buttons beside it stay active, so another company can still be chosen from
    // the registry.
    connect(EditCF, &QLineEdit::editingFinished, this, [this] {
        Guarded(QStringLiteral("EditCFExit"), [this] {
            if (ButtonSalva->isEnabled())
                EditCF->setEnabled(false);
        });
    });
    connect(ButtonSceltaCF, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditCFPropertiesButtonClick"), [this] { EditCFPropertiesButtonClick(0); });
    });
    connect(ButtonSchedaCF, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditCFPropertiesButtonClick"), [this] { EditCFPropertiesButtonClick(1); });
    });
    connect(ButtonApriFile, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditCFPropertiesButtonClick"), [this] { EditCFPropertiesButtonClick(2); });
    });
    connect(bProv, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditSedeReaPropertiesButtonClick"), [this] { EditSedeReaPropertiesButtonClick(); });
    });
    connect(bCct, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("EditRegImpresePropertiesButtonClick"),
                [this] { EditRegImpresePropertiesButtonClick(); });
    });
    // idClicked comes from a click by the user, not from selezionaRadio, so loading a file does
    // not rebuild the layout once per radio group.
    for (QButtonGroup* g : {RadioGroupSottoTipoSocieta, RadioGroupTipoAmministrazione, RadioGroupControlloContabile})
        connect(g, &QButtonGroup::idClicked, this,
                [this] { Guarded(QStringLiteral("RadioGroupClick"), [this] { AggiornaLayoutSocieta(); }); });
    // Recalculates after each edit. CalcolaAzioniQuote writes into this same grid, so it blocks
    // the grid's signals while it works.
    connect(AdvGridAzioniQuote, &QTableWidget::cellChanged, this,
            [this] { Guarded(QStringLiteral("AdvGridAzioniQuoteCellValidate"), [this] { CalcolaAzioniQuote(); }); });
    for (const TGrigliaPersone& p : grigliePersone()) {
        QTableWidget* g = p.Griglia;
        // The grid is captured as well, since one handler serves the seven person grids; a double
        // click on the name column does nothing.
        connect(g, &QTableWidget::cellDoubleClicked, this, [this, g](int riga, int colonna) {
            Guarded(QStringLiteral("AdvColumnGridPresidenteEllipsClick"), [this, g, riga, colonna] {
                if (colonna == COL_CF)
                    AdvColumnGridPresidenteEllipsClick(g, riga);
            });
        });
        // Only the code column triggers a lookup; the name column is the one ScriviNominativo
        // writes. While a file is being read nothing is looked up here, because LeggiFileSocieta
        // fills in the names at the end with AggiornaNominativi.
        connect(g, &QTableWidget::cellChanged, this, [this, g](int riga, int colonna) {
            if (colonna == COL_CF && !FileIniInLettura)
                Guarded(QStringLiteral("ScriviNominativo"), [this, g, riga] { ScriviNominativo(g, riga); });
        });
    }
    connect(ButtonSalva, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("ButtonSalvaClick"), [this] { ButtonSalvaClick(); }); });
    connect(chiudi, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    ButtonSalva->setEnabled(false);
    // The starting choices come before AggiornaLayoutSocieta, which reads them to size the grids,
    // show or hide the boxes and enable the governance date.
    selezionaRadio(RadioGroupSottoTipoSocieta, SOC_SPA);
    selezionaRadio(RadioGroupTipoAmministrazione, AMM_CDA);
    selezionaRadio(RadioGroupControlloContabile, -1);
    LMDCalendarEditGovernance->setText(DATA_NULLA);
    LMDCalendarEditScadenzaAmministrazione->setText(DATA_NULLA);
    LMDCalendarEditScadenzaCollegio->setText(DATA_NULLA);
    AggiornaLayoutSocieta();
    PageControl->setCurrentIndex(0);
    resize(900, 640);
}

// The grid is created without rows; AggiornaLayoutSocieta or LeggiGrigliaPersone sets their
// number. Only the code column has a fixed starting width, and the name takes the rest.
QTableWidget* TFormInfoSocieta::nuovaGrigliaPersone()
{
    auto* g = new QTableWidget(0, 2);
    g->setHorizontalHeaderLabels({QStringLiteral("Informazioni"), QStringLiteral("Codice fiscale")});
    g->horizontalHeader()->setSectionResizeMode(COL_INFORMAZIONI, QHeaderView::Stretch);
    g->setColumnWidth(COL_CF, 160);
    g->verticalHeader()->hide();
    g->setToolTip(QStringLiteral("Doppio clic sul codice fiscale per scegliere dall'anagrafica"));
    return g;
}

// Pairs each person grid with its section in the file. The constructor, load, save and name
// refresh all go through this list, so a new person grid has to be added here to take part in
// them. The section names belong to the file format. The pointers are copied, so the grids must
// already exist when this is called.
QList<TFormInfoSocieta::TGrigliaPersone> TFormInfoSocieta::grigliePersone() const
{
    return {{QStringLiteral("PRESIDENTE"), AdvColumnGridPresidente},
            {QStringLiteral("DELEGATO"), AdvColumnGridDelegato},
            {QStringLiteral("CONSIGLIERI"), AdvColumnGridConsiglieri},
            {QStringLiteral("PRESIDENTE CS"), AdvColumnGridPresidenteCS},
            {QStringLiteral("SINDACI EFFETTIVI"), AdvColumnGridSindaciEffettivi},
            {QStringLiteral("SINDACI SUPPLENTI"), AdvColumnGridSindaciSupplenti},
            {QStringLiteral("CONTROLLO CONTABILE"), AdvColumnGridControlloContabile}};
}

// Returns the id of the checked button, or -1 when none is checked, as the two methods below do.
int TFormInfoSocieta::TipoSocieta() const
{
    return RadioGroupSottoTipoSocieta->checkedId();
}

int TFormInfoSocieta::TipoAmministrazione() const
{
    return RadioGroupTipoAmministrazione->checkedId();
}

int TFormInfoSocieta::ControlloContabile() const
{
    return RadioGroupControlloContabile->checkedId();
}

// Righe counts the header row, as the file's "ROWCOUNT" does.
void TFormInfoSocieta::impostaRighe(QTableWidget* Griglia, int Righe)
{
    // Righe 10 gives nine data rows, and 1 or less gives none. The previous blocking state is
    // restored, not simply set to false: LeggiFileSocieta calls this through LeggiGrigliaPersone
    // with signals already blocked, and unblocking here would let the writes that follow fire
    // cellChanged.
    const bool blocco = Griglia->blockSignals(true);
    Griglia->setRowCount(std::max(0, Righe - 1));
    Griglia->blockSignals(blocco);
}

// Fits the window to the current radio choices. It can be called repeatedly: rows that remain keep
// their contents, but rows cut off lose theirs, so changing from S.p.A. to another type drops the
// categories after the first.
void TFormInfoSocieta::AggiornaLayoutSocieta()
{
    const int tipo = TipoSocieta();
    const int amm = TipoAmministrazione();
    const bool spa = tipo == SOC_SPA;

    impostaRighe(AdvGridAzioniQuote, spa ? 10 : 2);
    GroupBoxAzioniQuote->setTitle(spa ? QStringLiteral("Azioni") : QStringLiteral("Quote"));
    {
        const bool blocco = AdvGridAzioniQuote->blockSignals(true);
        for (int r = 0; r < AdvGridAzioniQuote->rowCount(); ++r) {
            // An S.p.A. has indexes 0 to 7 as "Categoria 1" to "Categoria 8" and index 8 as the
            // totals row, the same index CalcolaAzioniQuote uses. The label is rewritten on each
            // call because row 0 is shared by both layouts and changes from "Categoria 1" to
            // "Quote".
            const QString tipoRiga =
                spa ? (r == 8 ? QStringLiteral("Totale") : QStringLiteral("Categoria ") + IntToStr(r + 1))
                    : QStringLiteral("Quote");
            scriviCella(AdvGridAzioniQuote, r, COL_TIPO, tipoRiga, false);
            // The total cell needs an item to be read-only, since a cell without one can be
            // edited. An existing item is left alone so that a total already calculated is not
            // wiped.
            if (!AdvGridAzioniQuote->item(r, COL_TOTALE))
                scriviCella(AdvGridAzioniQuote, r, COL_TOTALE, QString(), false);
        }
        AdvGridAzioniQuote->blockSignals(blocco);
    }
    LMDCalendarEditGovernance->setEnabled(spa);

    // One row: the chairman when there is a board, otherwise the sole director or the liquidator.
    // The group title below says which.
    impostaRighe(AdvColumnGridPresidente, 2);
    if (amm == AMM_CDA) {
        GroupAmm1->setTitle(QStringLiteral("Presidente del consiglio di amministrazione"));
        impostaRighe(AdvColumnGridDelegato, spa ? 6 : 2);
        impostaRighe(AdvColumnGridConsiglieri, 11);
        GroupAmm2->setVisible(true);
        GroupAmm3->setVisible(true);
    } else {
        // With no choice the id is -1 and button() returns null, so the title is left empty.
        GroupAmm1->setTitle(RadioGroupTipoAmministrazione->button(amm)
                                ? RadioGroupTipoAmministrazione->button(amm)->text()
                                : QString());
        // Without a board these two grids are emptied as well as hidden, so codes the user can no
        // longer see are not saved. One row in this count is the header alone, which means no data
        // rows.
        for (QTableWidget* g : {AdvColumnGridDelegato, AdvColumnGridConsiglieri}) {
            g->clearContents();
            impostaRighe(g, 1);
        }
        GroupAmm2->setVisible(false);
        GroupAmm3->setVisible(false);
    }
    // Fixed sizes: one chairman, five standing auditors, two substitutes and one accounting
    // controller. A file with more rows than these is cut to fit.
    impostaRighe(AdvColumnGridPresidenteCS, 2);
    impostaRighe(AdvColumnGridSindaciEffettivi, 6);
    impostaRighe(AdvColumnGridSindaciSupplenti, 3);
    impostaRighe(AdvColumnGridControlloContabile, 2);

    const int controllo = ControlloContabile();
    // With no choice made the box is visible but keeps the title it had, as only a real choice
    // above the first one supplies a new title.
    GroupBoxControlloContabile->setVisible(controllo != CONTROLLO_COLLEGIO);
    if (controllo > CONTROLLO_COLLEGIO)
        GroupBoxControlloContabile->setTitle(RadioGroupControlloContabile->button(controllo)->text());
}

// Works out the total of each row and, for an S.p.A., the totals row. The flag and the blocked
// signals keep its own writes from starting it again through cellChanged.
void TFormInfoSocieta::CalcolaAzioniQuote()
{
    if (m_calcolando)
        return;
    m_calcolando = true;
    const bool blocco = AdvGridAzioniQuote->blockSignals(true);
    const int righe = AdvGridAzioniQuote->rowCount();
    // Index 8 is a totals row only in the nine-row S.p.A. layout. Leaving it out of the data rows
    // keeps the old totals from being added to the new ones.
    const bool rigaTotali = TipoSocieta() == SOC_SPA && righe == 9;
    const int righeDati = rigaTotali ? 8 : righe;
    double sommaNumero = 0;
    double sommaNominale = 0;
    qint64 sommaTotale = 0;
    for (int r = 0; r < righeDati; ++r) {
        double numero = 0;
        double nominale = 0;
        const bool n = leggiNumero(testoCella(AdvGridAzioniQuote, r, COL_NUMERO), numero);
        const bool v = leggiNumero(testoCella(AdvGridAzioniQuote, r, COL_NOMINALE), nominale);
        if (n)
            sommaNumero += numero;
        if (v)
            sommaNominale += nominale;
        // A row needs both numbers to have a total; with only one, that number still counts in its
        // column sum but the total is blank. 1000 at 0.52 gives 52000 cents, shown as 520.00. Each
        // row is rounded to whole cents before it is added, so the grand total matches the sum of
        // the rows as displayed.
        if (n && v) {
            const qint64 centesimi = std::llround(numero * nominale * 100.0);
            sommaTotale += centesimi;
            scriviCella(AdvGridAzioniQuote, r, COL_TOTALE, testoImporto(centesimi), false);
        } else {
            scriviCella(AdvGridAzioniQuote, r, COL_TOTALE, QString(), false);
        }
    }
    // Locks these cells on every pass: LeggiFileSocieta writes the number and nominal columns of
    // this row as ordinary cells, and this makes them read-only.
    if (rigaTotali) {
        scriviCella(AdvGridAzioniQuote, 8, COL_NUMERO, FloatToStr(sommaNumero), false);
        scriviCella(AdvGridAzioniQuote, 8, COL_NOMINALE, FloatToStrFixed(sommaNominale, 2), false);
        scriviCella(AdvGridAzioniQuote, 8, COL_TOTALE, testoImporto(sommaTotale), false);
    }
    AdvGridAzioniQuote->blockSignals(blocco);
    m_calcolando = false;
}

// Runs at each change of the code. Save is switched off first and comes back only when the code
// has 11 characters, passes the check and leads to a usable file name, so a half-typed code cannot
// be saved. The last step loads the company's file.
void TFormInfoSocieta::VerificaSocieta()
{
    ButtonSalva->setEnabled(false);
    const QString codice = EditCF->text().trimmed();
    if (codice.size() != 11)
        return;
    if (!ControllaCodiceFiscale(codice)) {
        EditCF->setFocus();
        return;
    }
    TSoggettoAU s;
    if (LeggiSoggettoAU(codice, s)) {
        EditDenominazione->setText(s.Denominazione);
        EditSedeLegale->setText(s.ComuneSL + QStringLiteral(" - ") + s.IndirizzoSL);
    }
    const QString file = NomeFileSocieta(EditDenominazione->text());
    if (file.isEmpty()) {
        EditCF->setFocus();
        return;
    }
    ButtonSalva->setEnabled(true);
    // The file need not exist yet: the fields then take their default values, ready for a new
    // company.
    LeggiFileSocieta(file);
}

void TFormInfoSocieta::LeggiGrigliaPersone(const IniFile& Ini, const QString& Sezione, QTableWidget* Griglia)
{
    // "ROWCOUNT" includes the header: 3 means that "CF*C1*R1*" and "CF*C1*R2*" go into grid rows 0
    // and 1. A missing or smaller value becomes 1, so no rows. Only codes are read and the old
    // contents are cleared, names included; the caller must run AggiornaNominativi afterwards.
    const int righe = std::max(1, Ini.readInteger(Sezione, QStringLiteral("ROWCOUNT"), 1));
    impostaRighe(Griglia, righe);
    Griglia->clearContents();
    for (int r = 1; r < righe; ++r)
        scriviCella(Griglia, r - 1, COL_CF,
                    Ini.readString(Sezione, QStringLiteral("CF*") + ChiaveCella(COL_CF, r)).trimmed());
}

void TFormInfoSocieta::ScriviGrigliaPersone(IniFile& Ini, const QString& Sezione, QTableWidget* Griglia) const
{
    // The counterpart of LeggiGrigliaPersone: one is added for the header, so an empty grid writes
    // "ROWCOUNT" 1 and no codes. Names are not written, because they come from the registry on
    // load.
    const int righe = Griglia->rowCount() + 1;
    Ini.writeInteger(Sezione, QStringLiteral("ROWCOUNT"), righe);
    for (int r = 1; r < righe; ++r)
        Ini.writeString(Sezione, QStringLiteral("CF*") + ChiaveCella(COL_CF, r),
                        testoCella(Griglia, r - 1, COL_CF).trimmed());
}

// Fills the whole window from one file. The order matters: radio choices first, then the layout
// that depends on them, then the grids, the layout again, and last the totals and names, which
// need the final rows.
void TFormInfoSocieta::LeggiFileSocieta(const QString& File)
{
    if (FileIniInLettura)
        return;
    FileIniInLettura = true;
    // Its destructor clears the flag on every way out, exceptions included. If the flag stayed
    // set, later loads would return at once and typed codes would no longer get their names.
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FileIniInLettura};

    IniFile ini;
    // A missing file is accepted and leaves ini empty, so each read below returns its default. A
    // file that exists but cannot be loaded is reported before any field has been changed.
    if (QFileInfo::exists(File) && !ini.load(File))
        GeneraEccezione(QStringLiteral("Impossibile leggere il file ") + File, QStringLiteral("LeggiFileSocieta"));
    NomeFile = File;
    if (EditCF->text().trimmed().isEmpty()) {
        // The code is taken from the file only when the field is empty. Signals are blocked
        // because the change would start VerificaSocieta, with its registry lookup and Save button
        // handling, in the middle of this read.
        const bool blocco = EditCF->blockSignals(true);
        EditCF->setText(ini.readString(QStringLiteral("GENERALE"), QStringLiteral("CF")));
        EditCF->blockSignals(blocco);
    }
    EditSedeRea->setText(ini.readString(QStringLiteral("REA"), QStringLiteral("SEDE")));
    EditNumeroRea->setText(ini.readString(QStringLiteral("REA"), QStringLiteral("NUMERO")));
    EditRegImprese->setText(ini.readString(QStringLiteral("REGISTRO IMPRESE"), QStringLiteral("IMPRESE")));
    EditRegImpreseNumero->setText(ini.readString(QStringLiteral("REGISTRO IMPRESE"), QStringLiteral("NUMERO")));
    selezionaRadio(RadioGroupSottoTipoSocieta,
                   ini.readInteger(QStringLiteral("TIPO AZIENDA"), QStringLiteral("TIPO"), 0));
    CheckBoxUnipersonale->setChecked(
        ini.readBool(QStringLiteral("TIPO AZIENDA"), QStringLiteral("UNIPERSONALE"), false));
    LMDCalendarEditGovernance->setText(
        ini.readString(QStringLiteral("TIPO AZIENDA"), QStringLiteral("GOVERNANCE"), DATA_NULLA));
    selezionaRadio(RadioGroupTipoAmministrazione,
                   ini.readInteger(QStringLiteral("TIPO AMMINISTRAZIONE"), QStringLiteral("TIPO"), AMM_CDA));
    LMDCalendarEditScadenzaAmministrazione->setText(
        ini.readString(QStringLiteral("TIPO AMMINISTRAZIONE"), QStringLiteral("SCADENZA"), DATA_NULLA));
    LMDCalendarEditScadenzaCollegio->setText(
        ini.readString(QStringLiteral("PRESIDENTE CS"), QStringLiteral("SCADENZA"), DATA_NULLA));
    // The default -1 keeps "no choice" for files without the value, whereas the company type falls
    // back to 0 and the administration to AMM_CDA.
    selezionaRadio(RadioGroupControlloContabile,
                   ini.readInteger(QStringLiteral("CONTROLLO CONTABILE"), QStringLiteral("TIPO"), -1));
    LMDCalendarEditScadenzaControlloContabile->setText(
        ini.readString(QStringLiteral("CONTROLLO CONTABILE"), QStringLiteral("SCADENZA")));

    // The shares grid is read over the size its company type gives it.
    AggiornaLayoutSocieta();
    {
        // Blocked so that the totals are not recalculated for every cell; CalcolaAzioniQuote runs
        // once further down. The stored totals are read too, but that call replaces them.
        const bool blocco = AdvGridAzioniQuote->blockSignals(true);
        for (int r = 1; r <= AdvGridAzioniQuote->rowCount(); ++r)
            for (int c = COL_NUMERO; c <= COL_TOTALE; ++c)
                scriviCella(AdvGridAzioniQuote, r - 1, c,
                            ini.readString(QStringLiteral("AZIONI"), QStringLiteral("AZIONI*") + ChiaveCella(c, r)),
                            c != COL_TOTALE);
        AdvGridAzioniQuote->blockSignals(blocco);
    }
    for (const TGrigliaPersone& p : grigliePersone()) {
        const bool blocco = p.Griglia->blockSignals(true);
        LeggiGrigliaPersone(ini, p.Sezione, p.Griglia);
        p.Griglia->blockSignals(blocco);
    }
    // The person grids have just taken their row counts from the file, which may be zero for a new
    // company. This second call restores the rows the chosen types need, so there are blank lines
    // to fill in.
    AggiornaLayoutSocieta();
    CalcolaAzioniQuote();
    AggiornaNominativi();
    // Focus is moved away before the code field is disabled, so that it lands on the first
    // register field and not on whatever widget Qt would pick next.
    EditSedeRea->setFocus();
    EditCF->setEnabled(false);
}

// Writes what is on screen into a new IniFile, without loading the stored file first. The path is
// built from the company name, not from NomeFile, which is updated only after a successful save.
// Returns false without a message when there is no name, and with one when writing fails.
bool TFormInfoSocieta::SalvaFileSocieta()
{
    const QString file = NomeFileSocieta(EditDenominazione->text());
    if (file.isEmpty())
        return false;
    IniFile ini;
    ini.setFileName(file);
    ini.writeString(QStringLiteral("GENERALE"), QStringLiteral("DATA UPDATE"),
                    DateTimeToStr(QDateTime::currentDateTime()));
    ini.writeString(QStringLiteral("GENERALE"), QStringLiteral("CF"), EditCF->text().trimmed());
    ini.writeString(QStringLiteral("REA"), QStringLiteral("SEDE"), EditSedeRea->text());
    ini.writeString(QStringLiteral("REA"), QStringLiteral("NUMERO"), EditNumeroRea->text());
    ini.writeString(QStringLiteral("REGISTRO IMPRESE"), QStringLiteral("IMPRESE"), EditRegImprese->text());
    ini.writeString(QStringLiteral("REGISTRO IMPRESE"), QStringLiteral("NUMERO"), EditRegImpreseNumero->text());
    ini.writeInteger(QStringLiteral("TIPO AZIENDA"), QStringLiteral("TIPO"), TipoSocieta());
    ini.writeBool(QStringLiteral("TIPO AZIENDA"), QStringLiteral("UNIPERSONALE"), CheckBoxUnipersonale->isChecked());
    ini.writeString(QStringLiteral("TIPO AZIENDA"), QStringLiteral("GOVERNANCE"), LMDCalendarEditGovernance->text());
    // Rows run from 1 to match the keys LeggiFileSocieta reads. The label column is skipped
    // because the layout recreates it.
    for (int r = 1; r <= AdvGridAzioniQuote->rowCount(); ++r)
        for (int c = COL_NUMERO; c <= COL_TOTALE; ++c)
            ini.writeString(QStringLiteral("AZIONI"), QStringLiteral("AZIONI*") + ChiaveCella(c, r),
                            testoCella(AdvGridAzioniQuote, r - 1, c));
    ini.writeInteger(QStringLiteral("TIPO AMMINISTRAZIONE"), QStringLiteral("TIPO"), TipoAmministrazione());
    ini.writeString(QStringLiteral("TIPO AMMINISTRAZIONE"), QStringLiteral("SCADENZA"),
                    LMDCalendarEditScadenzaAmministrazione->text());
    // Writes the grids as they stand, so those emptied for lack of a board are saved with no
    // people.
    for (const TGrigliaPersone& p : grigliePersone())
        ScriviGrigliaPersone(ini, p.Sezione, p.Griglia);
    ini.writeString(QStringLiteral("PRESIDENTE CS"), QStringLiteral("SCADENZA"),
                    LMDCalendarEditScadenzaCollegio->text());
    ini.writeInteger(QStringLiteral("CONTROLLO CONTABILE"), QStringLiteral("TIPO"), ControlloContabile());
    ini.writeString(QStringLiteral("CONTROLLO CONTABILE"), QStringLiteral("SCADENZA"),
                    LMDCalendarEditScadenzaControlloContabile->text());
    // Creates the folder on the first save; an existing one is no error. The result is not tested,
    // since a folder that could not be made shows up as a failed save just below.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!ini.save()) {
        ViewMessaggio({QStringLiteral("Impossibile salvare il file:"), file}, QString(), MSG_KIND_ERRORE);
        return false;
    }
    NomeFile = file;
    return true;
}

void TFormInfoSocieta::ButtonSalvaClick()
{
    // Tested here because SalvaFileSocieta gives no message when the name is missing. A write
    // failure is already reported there, so there is no second message for it below.
    if (NomeFileSocieta(EditDenominazione->text()).isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Nessuna società scelta: indicare prima il codice fiscale della società."),
                           QString(), MSG_KIND_ATTENZIONE);
        return;
    }
    if (SalvaFileSocieta())
        ViewMessaggio({QStringLiteral("Dati della società salvati nel file:"), QDir::toNativeSeparators(NomeFile)},
                      QString(), MSG_KIND_INFORMAZIONE);
}

// Shows surname or company name followed by the first name; trimming removes the blank left when
// there is no first name. An empty or unknown code clears the cell, so a name from an earlier code
// does not remain beside a new one.
void TFormInfoSocieta::ScriviNominativo(QTableWidget* Griglia, int Riga)
{
    const QString codice = testoCella(Griglia, Riga, COL_CF).trimmed();
    QString nome;
    TSoggettoAU s;
    if (!codice.isEmpty() && LeggiSoggettoAU(codice, s))
        nome = (s.Denominazione + QStringLiteral(" ") + s.Nome).trimmed();
    const bool blocco = Griglia->blockSignals(true);
    scriviCella(Griglia, Riga, COL_INFORMAZIONI, nome, false);
    Griglia->blockSignals(blocco);
}

// Looks up every person row again, with one registry query for each code that is not empty.
void TFormInfoSocieta::AggiornaNominativi()
{
    for (const TGrigliaPersone& p : grigliePersone())
        for (int r = 0; r < p.Griglia->rowCount(); ++r)
            ScriviNominativo(p.Griglia, r);
}

// Serves the three buttons beside the code: 0 chooses from the registry, 1 opens the registry
// card, 2 opens a company file. Cancelling either chooser leaves the window as it was.
void TFormInfoSocieta::EditCFPropertiesButtonClick(int Bottone)
{
    switch (Bottone) {
    case 0: {
        QString denominazione;
        const QString codice = ScegliSoggettoAU(&denominazione);
        if (codice.isEmpty())
            return;
        // Set before the code because changing the code starts VerificaSocieta straight away, and
        // that builds the file name from this field.
        EditDenominazione->setText(denominazione);
        EditCF->setText(codice);
        break;
    }
    case 1:
        ViewAUFormByCF(EditCF->text().trimmed(), true);
        // Called directly because the code itself has not changed, so textChanged does not fire,
        // while the name or seat may have been edited in the card. It also reads the company's
        // file again.
        VerificaSocieta();
        break;
    case 2: {
        UiFileRequest r;
        r.kind = UiFileDialog::Open;
        r.caption = QStringLiteral("Apri file società...");
        r.directory = PrgConf.Dirs.Extra;
        r.filter = QStringLiteral("File società (*.soc *.Soc *.SOC)");
        const QString file = Ui().chooseFile(r);
        if (file.isEmpty())
            return;
        // Reads the chosen file directly, without deriving a path from the company name.
        LeggiFileSocieta(file);
        break;
    }
    default:
        break;
    }
}

void TFormInfoSocieta::EditSedeReaPropertiesButtonClick()
{
    // The key of the chosen row is the value returned. It is upper-cased and cut to 2 characters
    // here because the upper-casing in nuovoEdit acts only on typed text; when the chooser returns
    // false the field is not touched.
    QVariant valore;
    if (ViewDBGridFormBySQL(QStringLiteral("select * from tbgen_2009_prov2reg"), {}, QString(), QString(), false,
                            QString(), QString(), valore, QStringLiteral("key1"), -1, QString(), QString(),
                            QStringLiteral("Provincie")))
        EditSedeRea->setText(valore.toString().trimmed().toUpper().left(2));
}

void TFormInfoSocieta::EditRegImpresePropertiesButtonClick()
{
    // Works like the province chooser, with the code cut to the 5 characters the field accepts.
    QVariant valore;
    if (ViewDBGridFormBySQL(QStringLiteral("select * from tbgen_2005_cct"), {}, QString(), QString(), false, QString(),
                            QString(), valore, QStringLiteral("key1"), -1, QString(), QString(),
                            QStringLiteral("Tribunali & CCIA")))
        EditRegImprese->setText(valore.toString().trimmed().toUpper().left(5));
}

void TFormInfoSocieta::AdvColumnGridPresidenteEllipsClick(QTableWidget* Griglia, int Riga)
{
    const QString codice = ScegliSoggettoAU();
    if (codice.isEmpty())
        return;
    scriviCella(Griglia, Riga, COL_CF, codice);
    // Choosing the code already in the cell causes no cellChanged, so the name is refreshed
    // explicitly instead of relying on that signal.
    ScriviNominativo(Griglia, Riga);
}

// The form lives on the stack, so it exists only while the modal loop runs and is destroyed on
// return. Exceptions are logged here and do not reach the caller.
void OpenFormInfoSocieta()
{
    try {
        TFormInfoSocieta form;
        PosizionaForm(&form, true, true);
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("OpenFormInfoSocieta"));
    }
}
