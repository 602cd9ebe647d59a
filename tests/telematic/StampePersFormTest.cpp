// The custom prints wizard on both engines: the declarants it offers, the ticks of
// sections and fields, the grid of the third page, and the files its two exports
// write, read back (the workbook's cells and looks, the PDF's words and places, the
// text formats).

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "frame/XlsxLettura.h"
#include "mainwindow/LibMenuComune.h"
#include "platform/ShellOpen.h"
#include "platform/Workbook.h"
#include "support/FotoFinestra.h"
#include "support/PdfLettura.h"
#include "support/TestSupport.h"
#include "telematic/LibServiziTelematici.h"
#include "telematic/LibStampePersForm.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Drives the custom prints wizard over a small database and compares what it shows and writes.
// SetUp loads the definitions, inserts declarants A, B and C, with amounts for A and C alone, and
// diverts the opening of files into aperti. Most tests then call apri to tick A, C and the amounts
// section, and terzaPagina to reach the grid from which both exports start. Windows opened by the
// wizard itself are answered by scripts queued beforehand in ui->dialogScripts. PrgConf and the
// shell opener are shared by the whole process, so SetUp keeps the earlier values and TearDown
// puts them back.
class StampePersForm : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A failed assertion in the base SetUp returns from that function alone, so without this
        // check the inserts below would run on a database that is not ready.
        if (HasFatalFailure())
            return;
        // The whole configuration is copied before the first change, so TearDown can restore it in
        // one assignment whatever a test has altered.
        salvato = PrgConf;
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("stampe-personalizzate"));
        ASSERT_TRUE(avvio(QStringLiteral("STAMPE-2025.INF")));
        PrgConf.SelDich.IdRes = 3;
        // The code is listed second on purpose: the declarant tests expect key1 in front, which
        // can then come only from the loader's own reordering.
        PrgConf.SelDich.View.ListaNomeCampi = QStringLiteral("denominaz,key1");
        // The final slash is part of the value, because the tests build file names by plain
        // concatenation, as in Documenti + "Export.xlsx".
        PrgConf.Dirs.Documenti = cartella.path() + QStringLiteral("/Documenti/");
        QDir().mkpath(PrgConf.Dirs.Documenti);
        // The order B, A, C differs from the order of the codes, so a list that reads A, B, C
        // shows that the rows were sorted and not just returned as inserted.
        for (const char* d : {"B", "A", "C"})
            esegui(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1, denominaz) values (?, ?)"),
                                  {QLatin1String(d), QStringLiteral("Ditta ") + QLatin1String(d)}));
        // The same number goes into two fields of different type: 1234.567 is shown as "1.234,57"
        // in the one with decimals and as "1.235,00" in the whole one.
        esegui(TIstruzioneSQL(
            QStringLiteral("insert into stampe_importi (key1, importo, intero, casella, nota) values (?, ?, ?, ?, ?)"),
            {QStringLiteral("A"), 1234.567, 1234.567, QStringLiteral("X"), QStringLiteral("prima")}));
        // Edge values for C: 0.4 in the whole amount is shown as "0,00", and the null casella as
        // "No". Declarant B gets no row in this table at all.
        esegui(TIstruzioneSQL(
            QStringLiteral("insert into stampe_importi (key1, importo, intero, casella, nota) values (?, ?, ?, ?, ?)"),
            {QStringLiteral("C"), 5, 0.4, QString(), QStringLiteral("terza")}));
        for (int i = 1; i <= 3; ++i)
            esegui(TIstruzioneSQL(QStringLiteral("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)"),
                                  {QStringLiteral("A"), i, i + 0.5}));
        // The lambda records the path and returns true, so the caller takes the file as opened and
        // no outside program starts. The opener it replaces is kept for TearDown.
        precedente = SetShellOpener([this](const QUrl& u) {
            aperti << u.toLocalFile();
            return true;
        });
    }

    void TearDown() override
    {
        // The replaced opener captures this fixture, so it has to go before the fixture does; a
        // later call through it would write into a destroyed aperti.
        SetShellOpener(precedente);
        PrgConf = salvato;
        DefinizioniTest::TearDown();
    }

    // Looks through top-level items only and returns the first whose first column is exactly
    // testo, or nullptr. It serves both the tree of sections and the tree of fields.
    static QTreeWidgetItem* nodo(QTreeWidget* t, const QString& testo)
    {
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            if (t->topLevelItem(i)->text(0) == testo)
                return t->topLevelItem(i);
        return nullptr;
    }
    // Puts name and tick in one string so that a single comparison covers both: a ticked key1
    // becomes "key1+". A partly checked item gets no plus sign.
    static QStringList testi(QTreeWidget* t)
    {
        QStringList r;
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            r << t->topLevelItem(i)->text(0) + (t->topLevelItem(i)->checkState(0) == Qt::Checked ? "+" : "");
        return r;
    }
    // A cell without an item and a cell with empty text both read as empty, and the empty cells at
    // the end are dropped. A declarant's row of four columns is thus just {"A"}, while leading
    // blanks stay, as in {"", "Quadro importi"}.
    static QStringList riga(const QTableWidget* t, int r)
    {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c)
            out << (t->item(r, c) ? t->item(r, c)->text() : QString());
        while (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    static QStringList intestazioni(const QTableWidget* t)
    {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c)
            out << t->horizontalHeaderItem(c)->text();
        return out;
    }

    // The wizard shown and loaded, with declarants A and C and the amounts section ticked.
    void apri(TStampePersForm& form)
    {
        // The events are run before the rows are counted, and the count is asserted because
        // item(2, 0) below would be null in a shorter list.
        form.show();
        QApplication::processEvents();
        ASSERT_EQ(form.BandedTableView->rowCount(), 3);
        // The list is in code order, so rows 0 and 2 are A and C; B, in row 1, stays unticked and
        // must not turn up in a grid.
        form.BandedTableView->item(0, 0)->setCheckState(Qt::Checked);
        form.BandedTableView->item(2, 0)->setCheckState(Qt::Checked);
        QTreeWidgetItem* importi = nodo(form.cxTreeListQuadri, QStringLiteral("Quadro importi"));
        ASSERT_NE(importi, nullptr);
        // The field tree shows the fields of the focused section, so the section has to be made
        // current before its fields can be looked up by name in the loop below.
        form.cxTreeListQuadri->setCurrentItem(importi);
        importi->setCheckState(0, Qt::Checked);
        // the key and the service columns are left out of the print
        for (const char* campo : {"key1", "newstatus", "ultmoddate", "username"})
            nodo(form.cxTreeListCampi, QLatin1String(campo))->setCheckState(0, Qt::Unchecked);
    }

    // The layout is chosen before the last step because the grid is built on entering the third
    // page. The loop starts from whichever page is current, but it needs a declarant and a section
    // already ticked: with nothing chosen "Avanti" stays on the first page and the loop would not
    // end.
    void terzaPagina(TStampePersForm& form, bool orizzontale)
    {
        (orizzontale ? form.RadioOrizzontale : form.RadioVerticale)->setChecked(true);
        while (form.JvWizard1->currentIndex() < 2)
            form.ButtonAvanti->click();
    }

    TPrgConf salvato;
    ShellOpener precedente;
    // Local paths handed to the shell opener, in the order of the calls; its size tells how many
    // files were opened.
    QStringList aperti;
};
DZ_DB_TEST_SUITE(StampePersForm);

} // namespace

// ListaNomeCampi is "denominaz,key1" here, so the expected {"key1", "denominaz"} shows the loader
// moving the code to the front. ColonnaKey1 is the position after that move, and the rows follow
// the same column order.
TEST_P(StampePersForm, DichiarantiOffertiConIlCodiceInTesta)
{
    TDichiarantiStampePers d;
    ASSERT_TRUE(LoadDichiarantiStampePers(d));
    EXPECT_EQ(d.Campi, (QStringList{"key1", "denominaz"}));
    EXPECT_EQ(d.ColonnaKey1, 0);
    ASSERT_EQ(d.Righe.size(), 3u);
    EXPECT_EQ(d.Righe[0], (QStringList{"A", "Ditta A"}));

    // a list the table cannot answer, or a name that is no column name, leaves nothing
    for (const char* lista : {"denominaz,assente", "key1,denominaz from prova_fronte --"}) {
        PrgConf.SelDich.View.ListaNomeCampi = QLatin1String(lista);
        // A leftover value is put in first, so finding Campi empty after the failure proves that
        // the loader cleared it. In the first round Righe also still holds the three rows of the
        // successful load above.
        d.Campi = QStringList{"resto"};
        EXPECT_FALSE(LoadDichiarantiStampePers(d)) << lista;
        EXPECT_TRUE(d.Campi.isEmpty() && d.Righe.empty()) << lista;
    }
}

// Follows the tick rule in both directions on the first page: a section passes its tick to all its
// fields, while a field only decides whether its section has at least one field ticked.
TEST_P(StampePersForm, ProceduraGuidataDallaSceltaAllaGriglia)
{
    TStampePersForm form;
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Stampe personalizzate"));
    // The tick column is added in front of the loaded fields, so field i of the declarant list
    // sits in grid column i + 1.
    EXPECT_EQ(intestazioni(form.BandedTableView), (QStringList{"Selezione", "key1", "denominaz"}));
    EXPECT_EQ(form.BandedTableView->columnWidth(1), 200);
    EXPECT_EQ(riga(form.BandedTableView, 0), (QStringList{"", "A", "Ditta A"}));
    EXPECT_EQ(testi(form.cxTreeListQuadri),
              (QStringList{"Tabella prova_fronte", "Tabella prova_quadro_el", "Quadro importi",
                           "Tabella au_2025_altro", "Tabella au_2025"}));
    // isHidden asks for the state of the button itself. isVisible would also be false when only
    // the page or the window around it is not shown.
    EXPECT_TRUE(form.ButtonEsporta->isHidden() && form.ButtonExcel->isHidden());

    // ticks: the section takes all its fields; the fields move the section's tick alone
    QTreeWidgetItem* importi = nodo(form.cxTreeListQuadri, QStringLiteral("Quadro importi"));
    ASSERT_NE(importi, nullptr);
    form.cxTreeListQuadri->setCurrentItem(importi);
    // Only the head of the list is compared, since the service columns of the table are offered as
    // fields too.
    EXPECT_EQ(testi(form.cxTreeListCampi).mid(0, 5),
              (QStringList{"key1", "Importo con decimali", "Importo intero", "Casella barrata", "nota"}));
    importi->setCheckState(0, Qt::Checked);
    EXPECT_EQ(testi(form.cxTreeListCampi).mid(0, 3),
              (QStringList{"key1+", "Importo con decimali+", "Importo intero+"}));
    // Clearing the fields takes away the last tick in the section, so the section must lose its
    // own.
    form.ButtonDeselCampo->click();
    EXPECT_EQ(importi->checkState(0), Qt::Unchecked);
    // Here the section's tick changes as a result of a field's tick. If that change were handled
    // like a click on the section, all the other fields would be ticked as well, which the list
    // below rules out.
    nodo(form.cxTreeListCampi, QStringLiteral("Casella barrata"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(importi->checkState(0), Qt::Checked);
    EXPECT_EQ(testi(form.cxTreeListCampi).mid(0, 4),
              (QStringList{"key1", "Importo con decimali", "Importo intero", "Casella barrata+"}))
        << "the other fields stay as they were";
    nodo(form.cxTreeListCampi, QStringLiteral("Casella barrata"))->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(importi->checkState(0), Qt::Unchecked);
    // another section focused and back: the ticks are kept per section
    nodo(form.cxTreeListCampi, QStringLiteral("Importo con decimali"))->setCheckState(0, Qt::Checked);
    // Nothing is ticked in the first section, so a plus sign here would mean that ticks had leaked
    // over from the section just left.
    form.cxTreeListQuadri->setCurrentItem(form.cxTreeListQuadri->topLevelItem(0));
    EXPECT_FALSE(testi(form.cxTreeListCampi).join(QString()).contains(QLatin1Char('+')));
    form.cxTreeListQuadri->setCurrentItem(importi);
    EXPECT_EQ(testi(form.cxTreeListCampi)[1], QStringLiteral("Importo con decimali+"));
    form.ButtonSelQuadro->click();
    // The field tree shows one section at a time, so the ticks of all sections are checked on the
    // data objects behind it.
    for (const auto& q : form.Quadri())
        for (const auto& c : q->ListaCampi)
            EXPECT_TRUE(c->Checked) << c->NomeCampo.toStdString();
    form.ButtonDeselQuadro->click();
    EXPECT_FALSE(testi(form.cxTreeListQuadri).join(QString()).contains(QLatin1Char('+')));

    form.ButtonSelDich->click();
    EXPECT_EQ(form.DichiarantiSelezionati(), (QStringList{"A", "B", "C"}));
    form.ButtonDeselDich->click();
    EXPECT_TRUE(form.DichiarantiSelezionati().isEmpty());
}

// Builds both layouts from the same ticks in one run of the wizard, which also shows that going
// back and changing the layout replaces the earlier grid and does not add to it.
TEST_P(StampePersForm, GrigliaVerticaleEOrizzontaleSullaTerzaPagina)
{
    TStampePersForm form;
    apri(form);
    form.ButtonAvanti->click();
    EXPECT_EQ(form.JvWizard1->currentIndex(), 1);
    EXPECT_TRUE(form.RadioVerticale->isChecked()) << "vertical is the default";
    EXPECT_TRUE(form.ButtonEsporta->isHidden());
    EXPECT_FALSE(form.ButtonFine->isEnabled());
    form.ButtonAvanti->click();
    ASSERT_EQ(form.JvWizard1->currentIndex(), 2);
    EXPECT_FALSE(form.ButtonEsporta->isHidden() || form.ButtonExcel->isHidden());
    EXPECT_EQ(form.ButtonEsporta->text(), QStringLiteral("Personalizzata"));

    // The pointer is taken once and used again after the second build, because the wizard refills
    // the same table widget.
    const QTableWidget* g = form.AdvStringGridEsporta;
    EXPECT_EQ(intestazioni(g), (QStringList{"Dichiarante", "Quadro", "Campo", "Valore"}));
    // Each declarant takes a row of its own, a section row and one row per ticked field, so the
    // two of them give 2 x (1 + 1 + 4) = 12 rows. The captions are in the table header and not
    // among these rows.
    const std::vector<QStringList> verticale = {
        {"A"},
        {"", "Quadro importi"},
        {"", "", "Importo con decimali", "1.234,57"},
        {"", "", "Importo intero", "1.235,00"},
        {"", "", "Casella barrata", "Si"},
        {"", "", "nota", "prima"},
        {"C"},
        {"", "Quadro importi"},
        {"", "", "Importo con decimali", "5,00"},
        {"", "", "Importo intero", "0,00"},
        {"", "", "Casella barrata", "No"},
        {"", "", "nota", "terza"},
    };
    ASSERT_EQ(g->rowCount(), int(verticale.size()));
    for (int r = 0; r < g->rowCount(); ++r)
        EXPECT_EQ(riga(g, r), verticale[size_t(r)]) << r;
    EXPECT_TRUE(g->item(0, 0)->font().bold());
    // textAlignment holds the vertical flags too, so the mask keeps the horizontal part alone.
    // Rows 2, 4 and 5 are an amount, a box and a text: right, centre and left.
    EXPECT_EQ(g->item(2, 3)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(g->item(4, 3)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(g->item(5, 3)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(g->columnWidth(2), 270);

    // back to the layout: the export buttons go; the other layout rebuilds the grid
    form.ButtonIndietro->click();
    EXPECT_TRUE(form.ButtonEsporta->isHidden() && form.ButtonExcel->isHidden());
    form.RadioOrizzontale->setChecked(true);
    form.ButtonAvanti->click();
    // Only the first two captions are compared: in this layout the further columns have no fixed
    // meaning, as the field names stand in the rows of each section.
    EXPECT_EQ(intestazioni(g).mid(0, 2), (QStringList{"Dichiarante", "Quadro"}));
    // Here a section takes one row of field names and one of values, repeated for each declarant,
    // which gives 2 x (1 + 2) = 6 rows.
    const std::vector<QStringList> orizzontale = {
        {"A"},
        {"", "Quadro importi", "Importo con decimali", "Importo intero", "Casella barrata", "nota"},
        {"", "Quadro importi", "1.234,57", "1.235,00", "Si", "prima"},
        {"C"},
        {"", "Quadro importi", "Importo con decimali", "Importo intero", "Casella barrata", "nota"},
        {"", "Quadro importi", "5,00", "0,00", "No", "terza"},
    };
    ASSERT_EQ(g->rowCount(), int(orizzontale.size()));
    for (int r = 0; r < g->rowCount(); ++r)
        EXPECT_EQ(riga(g, r), orizzontale[size_t(r)]) << r;
    EXPECT_TRUE(g->item(1, 3)->font().bold());

    EXPECT_TRUE(form.ButtonFine->isEnabled());
    form.ButtonFine->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_P(StampePersForm, AnnullaDuranteLaCostruzioneFermaLaGriglia)
{
    TStampePersForm form;
    apri(form);
    form.ButtonAvanti->click();
    // "Annulla" pressed while the first of the two declarants is being read
    QObject::connect(form.StatusBar, &QStatusBar::messageChanged, &form, [&form](const QString& m) {
        // The click is queued, not made inside the status bar's signal, so it arrives only when
        // the wizard lets events run during the build. The message names the first declarant of
        // two, which puts the stop in the middle of the work.
        if (m.endsWith(QStringLiteral("1 di 2 (A)")))
            QMetaObject::invokeMethod(form.ButtonAnnulla, &QPushButton::click, Qt::QueuedConnection);
    });
    form.ButtonAvanti->click();
    // The stop request stays readable afterwards, while the mark of work in progress must be
    // cleared on this early way out too.
    EXPECT_TRUE(form.AbortElaborazione);
    EXPECT_FALSE(form.ElaborazioneInCorso);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
    ASSERT_FALSE(form.Griglia().empty());
    // One row of captions, A's own row, its section row and four fields make 7. The declarant
    // being read is completed, and the stop takes effect before C.
    EXPECT_EQ(form.Griglia().size(), 7u) << "captions and declarant A's rows only";
}

TEST_P(StampePersForm, EsportazioneExcelConLeSueTinte)
{
    // as an office runs it, with the decimal comma in the C library
    const testsupport::LocaleItaliano italiano;
    // If the Italian locale is not installed the C library would keep the decimal point and the
    // export would pass without testing the comma, so the test fails here instead.
    ASSERT_TRUE(italiano.Attivo()) << "it_IT.UTF-8 non generato (tools/install-deps)";
    TStampePersForm form;
    apri(form);
    terzaPagina(form, false);
    const QString file = PrgConf.Dirs.Documenti + QStringLiteral("Export.xlsx");
    form.ButtonExcel->click();
    ASSERT_EQ(aperti, QStringList{file});
    const auto celle = LeggiFoglioXlsx(file);
    const TGrigliaStampePers& g = form.Griglia();
    // Positions are the same in grid and sheet, row 0 being the captions. A cell missing from the
    // sheet is read as a default one, so it matches an empty grid cell.
    for (size_t r = 0; r < g.size(); ++r)
        for (size_t c = 0; c < g[r].size(); ++c)
            EXPECT_EQ(celle.value({int(r), int(c)}).valore, g[r][c].Testo) << r << " " << c;
    // Expected looks by sheet position. Below the captions the background alternates by row, white
    // on odd rows and tinted on even ones, and covers empty cells too, as in {6, 1}. An empty
    // allineamento means that no horizontal alignment is recorded.
    struct Atteso {
        int riga, colonna;
        const char* testo;
        bool grassetto;
        const char* allineamento;
        const char* sfondo;
    } attesi[] = {
        {0, 0, "Dichiarante", true, "", "FFC5D9F1"},
        {0, 3, "Valore", true, "left", "FFC5D9F1"},
        {1, 0, "A", true, "", "FFFFFFFF"},
        {2, 1, "Quadro importi", true, "", "FFEEF3FA"},
        {3, 2, "Importo con decimali", false, "", "FFFFFFFF"},
        {3, 3, "1.234,57", false, "right", "FFFFFFFF"},
        {5, 3, "Si", false, "center", "FFFFFFFF"},
        {6, 3, "prima", false, "left", "FFEEF3FA"},
        {6, 1, "", false, "", "FFEEF3FA"},
    };
    for (const Atteso& a : attesi) {
        SCOPED_TRACE(std::to_string(a.riga) + " " + std::to_string(a.colonna));
        const CellaXlsx c = celle.value({a.riga, a.colonna});
        EXPECT_EQ(c.valore, QString::fromUtf8(a.testo));
        // A cell carries only the number of its style, so its looks have to be resolved through
        // the styles stored in the same file.
        const AspettoXlsx s = AspettoStileXlsx(file, c.stile);
        EXPECT_EQ(s.grassetto, a.grassetto);
        EXPECT_EQ(s.allineamento, QLatin1String(a.allineamento));
        EXPECT_EQ(s.sfondo, QLatin1String(a.sfondo));
    }

    // stopped by the operator: the earlier file is gone and no half file is left or opened
    ui->progressCancelled = true;
    form.ButtonExcel->click();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(aperti.size(), 1);
}

TEST_P(StampePersForm, EsportazionePersonalizzataInOgniFormato)
{
    TStampePersForm form;
    apri(form);
    terzaPagina(form, false);
    // the button shows the export window with its default name and its status
    QString stato, nomeProposto;
    // The script answers in the user's place while the export window is open. The status text is
    // copied at that moment because it describes the open window, and Rejected ends the window
    // without writing a file.
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* e = dynamic_cast<TEsportazionePersForm*>(&d);
        if (e)
            nomeProposto = e->EditNomeFile->text();
        stato = form.StatusBar->currentMessage();
        return int(QDialog::Rejected);
    });
    form.ButtonEsporta->click();
    EXPECT_EQ(nomeProposto, PrgConf.Dirs.Documenti + QStringLiteral("nome file.xlsx"));
    EXPECT_EQ(stato, QStringLiteral("Esportazione personalizzata"));

    const QString base = PrgConf.Dirs.Documenti + QStringLiteral("stampa");
    // Runs one export in a fresh window over the same grid and returns the file name. The name
    // starts as "stampa.old", so reading "stampa.pdf" after the choice of PDF shows that the
    // extension was replaced and not appended.
    auto esporta = [&](TFormatoStampePers formato) {
        TEsportazionePersForm dialogo(form.Griglia());
        // The name is typed before the format is chosen, since it is the choice of format that
        // rewrites the extension.
        dialogo.EditNomeFile->setText(base + QStringLiteral(".old"));
        dialogo.ImpostaFormato(formato);
        const QString nome = dialogo.EditNomeFile->text();
        EXPECT_EQ(nome, base + QLatin1Char('.') + InfoFormatoStampePers(formato).Estensione) << "the extension follows";
        dialogo.ButtonEsegui->click();
        EXPECT_EQ(dialogo.result(), QDialog::Accepted);
        return nome;
    };
    // A file that cannot be opened reads as an empty string, so the content checks that follow
    // fail without a separate test.
    auto leggi = [](const QString& nome) {
        QFile f(nome);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    const QString xlsx = esporta(fsExcel);
    Workbook w;
    ASSERT_TRUE(w.load(xlsx)) << w.errorText().toStdString();
    // Sheet 0, row 3, column 3: after the captions, A's row and the section row comes the first
    // amount.
    EXPECT_EQ(w.cell(0, 3, 3).text, QStringLiteral("1.234,57"));

    const QString pdf = esporta(fsPdf);
    EXPECT_TRUE(testsupport::PdfValido(pdf));
    const auto parole = testsupport::ParolePdf(pdf);
    const auto grande = testsupport::CercaParola(parole, QStringLiteral("1.234,57"));
    const auto piccolo = testsupport::CercaParola(parole, QStringLiteral("5,00"));
    const auto prima = testsupport::CercaParola(parole, QStringLiteral("prima"));
    const auto terza = testsupport::CercaParola(parole, QStringLiteral("terza"));
    // All four words must be found on page 1 before their boxes are compared, since positions on
    // different pages say nothing about alignment.
    ASSERT_TRUE(grande.pagina == 1 && piccolo.pagina == 1 && prima.pagina == 1 && terza.pagina == 1);
    // "1.234,57" is wider than "5,00", so their right edges agree only if the column is set to the
    // right. The two notes below are compared on the left edge for the same reason.
    EXPECT_NEAR(grande.box.right(), piccolo.box.right(), 1.0) << "amounts right-aligned";
    EXPECT_NEAR(prima.box.left(), terza.box.left(), 1.0) << "text left-aligned";
    EXPECT_GT(grande.box.top(), testsupport::CercaParola(parole, QStringLiteral("Valore")).box.bottom());
    const QString testoPdf = testsupport::TestoPdf(pdf);
    for (const char* t : {"Stampe personalizzate", "Dichiarante", "Quadro importi", "Importo con decimali", "1.235,00"})
        EXPECT_TRUE(testoPdf.contains(QLatin1String(t))) << t;

    const QString html = leggi(esporta(fsHtml));
    EXPECT_TRUE(html.contains(QStringLiteral("<th>Valore</th>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"text-align:right\">1.234,57</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"text-align:center\">Si</td>")));

    const QString rtf = leggi(esporta(fsRtf));
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\qr 1.234,57\\cell")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("{\\b Quadro importi}")));
    // In RTF \row closes a table row, so there must be one for each grid row, captions included.
    EXPECT_EQ(rtf.count(QStringLiteral("\\row")), int(form.Griglia().size()));

    QXmlStreamReader x(leggi(esporta(fsXml)));
    QStringList valori;
    // Collects column 4 of every row as "alignment:text"; the column numbers in the file start
    // from 1, so 4 is "Valore". The attributes are read before readElementText, which moves the
    // reader on to the end of the element.
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Cella" &&
            x.attributes().value(QStringLiteral("colonna")) == u"4") {
            const QString allineamento = x.attributes().value(QStringLiteral("allineamento")).toString();
            valori << allineamento + QLatin1Char(':') + x.readElementText();
        }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    // The first four rows are the captions, A, the section and the first amount. The two in the
    // middle have an empty value but still carry an alignment, hence "left:".
    EXPECT_EQ(valori.mid(0, 4), (QStringList{":Valore", "left:", "left:", "right:1.234,57"}));

    const QStringList txt = leggi(esporta(fsTesto)).split(QStringLiteral("\r\n"));
    // Taking out U+FEFF drops a byte order mark at the start of the text, which would otherwise
    // make the first caption differ.
    EXPECT_EQ(txt.value(0).remove(QChar(0xFEFF)), QStringLiteral("Dichiarante\tQuadro\tCampo\tValore"));
    EXPECT_EQ(txt.value(3), QStringLiteral("\t\tImporto con decimali\t1.234,57"));

    const QStringList csv = leggi(esporta(fsCsv)).split(QStringLiteral("\r\n"));
    // With the semicolon as separator the decimal comma can stay in the field without quotes. The
    // two empty cells in front give the two leading semicolons.
    EXPECT_EQ(csv.value(3), QStringLiteral(";;Importo con decimali;1.234,57"));

    // Seven formats were run through esporta, one file each; the window rejected at the start adds
    // nothing.
    EXPECT_EQ(aperti.size(), 7) << "each file opened once written";
}

// The command table is shared by the process, so it is emptied first to see the command
// unavailable, then filled, and emptied again at the end for the tests that follow.
TEST_P(StampePersForm, IlComandoComuneApreLaProcedura)
{
    ResetComandiComuni();
    EXPECT_FALSE(MotivoComandoNonDisponibile(MENU_STAMPE_PERSONALIZZATE).isEmpty());
    InstallaServiziTelematici();
    EXPECT_TRUE(MotivoComandoNonDisponibile(MENU_STAMPE_PERSONALIZZATE).isEmpty());
    QString titolo;
    ui->dialogScripts.push_back([&](QDialog& d) {
        // If another window opens, titolo stays empty and the comparison after the command fails.
        if (dynamic_cast<TStampePersForm*>(&d))
            titolo = d.windowTitle();
        return int(QDialog::Rejected);
    });
    EseguiMenuComune(MENU_STAMPE_PERSONALIZZATE);
    EXPECT_EQ(titolo, QStringLiteral("Stampe personalizzate"));
    ResetComandiComuni();
}

// Reached by its command, the wizard refuses to go on while nothing is ticked, as the
// batch window's "Elabora" does: no grid of headers only, no "Export.xlsx" written.
TEST_P(StampePersForm, SenzaSelezioneLaProceduraNonProsegue)
{
    ResetComandiComuni();
    InstallaServiziTelematici();
    QStringList detti;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* form = dynamic_cast<TStampePersForm*>(&d);
        EXPECT_NE(form, nullptr) << d.windowTitle().toStdString();
        if (!form)
            return int(QDialog::Rejected);
        form->show();
        QApplication::processEvents();
        // Clears the recorded messages, presses "Avanti" and notes the last message shown, or an
        // empty string if there was none. Clearing first ties each message to its own click; the
        // returned page index tells whether the wizard moved.
        const auto avanti = [&] {
            ui->shown.clear();
            form->ButtonAvanti->click();
            QApplication::processEvents();
            detti << (ui->shown.empty() ? QString() : ui->shown.back().text);
            return form->JvWizard1->currentIndex();
        };
        EXPECT_EQ(avanti(), 0) << "no declarant ticked";
        form->BandedTableView->item(0, 0)->setCheckState(Qt::Checked);
        EXPECT_EQ(avanti(), 0) << "a declarant, no section";
        // Sections are ticked and declarants cleared in one go, so that the next attempt lacks
        // only the declarant.
        form->ButtonSelQuadro->click();
        form->ButtonDeselDich->click();
        EXPECT_EQ(avanti(), 0) << "sections, no declarant";
        form->ButtonSelDich->click();
        EXPECT_EQ(avanti(), 1) << "both ticked";
        EXPECT_EQ(ui->shown.size(), 0u);
        return int(QDialog::Rejected);
    });
    EseguiMenuComune(MENU_STAMPE_PERSONALIZZATE);
    // An empty queue proves that the script ran. Had the command opened no window, the checks
    // inside it would have been skipped in silence.
    EXPECT_TRUE(ui->dialogScripts.empty());
    EXPECT_EQ(detti, (QStringList{"Nessun dichiarante selezionato", "Nessun quadro selezionato",
                                  "Nessun dichiarante selezionato", QString()}));
    EXPECT_FALSE(QFile::exists(PrgConf.Dirs.Documenti + QStringLiteral("Export.xlsx")));
    EXPECT_TRUE(aperti.isEmpty());
    ResetComandiComuni();
}

// Each page is shown and laid out before it is measured, and an empty list means that no caption
// is cut off. The export window is measured over a real grid, so the wizard has to reach its third
// page first.
TEST_P(StampePersForm, FinestraLeggibileSuOgniPagina)
{
    TStampePersForm form;
    apri(form);
    nodo(form.cxTreeListCampi, QStringLiteral("nota"))->setCheckState(0, Qt::Unchecked);
    QApplication::processEvents();
    EXPECT_EQ(testsupport::DidascalieTagliate(form), QStringList());
    testsupport::SalvaFotoFinestra(form, QStringLiteral("stampe-personalizzate.png"));
    form.ButtonAvanti->click();
    EXPECT_EQ(testsupport::DidascalieTagliate(form), QStringList());
    // The wizard is already on the second page here; terzaPagina goes on from the current page, so
    // only one more step is taken.
    terzaPagina(form, true);
    QApplication::processEvents();
    EXPECT_EQ(testsupport::DidascalieTagliate(form), QStringList());
    testsupport::SalvaFotoFinestra(form, QStringLiteral("stampe-personalizzate-griglia.png"));
    TEsportazionePersForm dialogo(form.Griglia());
    dialogo.show();
    QApplication::processEvents();
    EXPECT_EQ(testsupport::DidascalieTagliate(dialogo), QStringList());
    testsupport::SalvaFotoFinestra(dialogo, QStringLiteral("esportazione-personalizzata.png"));
}
