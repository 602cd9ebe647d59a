// The pick list, the find dialog and the export options, driven offscreen over real
// tables on both engines.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDBGridForm.h"
#include "support/FrecciaGriglia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace {

// Scripts receive a plain QDialog and need the form's own controls, so the cast goes through here.
// The dialog passed in must be a TDBGridForm, because the reference comes straight from the cast
// pointer.
TDBGridForm& Griglia(QDialog& d)
{
    auto* f = dynamic_cast<TDBGridForm*>(&d);
    EXPECT_NE(f, nullptr);
    return *f;
}

// Walks the header by visual position and turns each one into a logical column, so the list
// follows the order on screen even if sections were moved. Hidden columns are skipped, which lets
// one comparison check presence, order and caption together.
QStringList didascalieVisibili(TDBGridForm& f)
{
    QStringList r;
    QHeaderView* h = f.TableView->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!f.TableView->isColumnHidden(c))
            r << f.DidascaliaColonnaGriglia(c);
    }
    return r;
}

// The grid's rows as the operator sees them: the values of one field.
QStringList righeGriglia(TDBGridForm& f, const QString& campo)
{
    // Rows are read through the proxy, so the result follows the current sort and filter. The
    // column is looked up by field name, which keeps the tests independent of captions and column
    // order.
    QStringList r;
    const int c = f.ColonnaCampo(campo);
    for (int i = 0; i < f.Proxy()->rowCount(); ++i)
        r << f.Proxy()->index(i, c).data().toString();
    return r;
}

// Every test gets a fresh soggetti table with five rows. The tests rely on its exact contents, so
// changing a value here can alter expected counts, sort orders and search results in several of
// them.
class DBGridFormTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal assertion inside the base SetUp leaves just that function, so it has to be
        // checked here before any statement is run on the database.
        if (HasFatalFailure())
            return;
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        // The trailing slash matters: the export test appends a bare file name to this path. The
        // directory is created at once because that test writes a file into it before any export
        // runs.
        PrgConf.Dirs.Documenti = cartella.path() + QStringLiteral("/Documenti/");
        QDir().mkpath(PrgConf.Dirs.Documenti);
        // Among the state marks only r__ and c__ exist here. That is why the R and C check boxes
        // are expected to be visible and the V, S, G and E ones hidden.
        esegui(QStringLiteral("create table soggetti (key1 varchar(16) default '', cognome varchar(40) default '', "
                              "nome varchar(30) default '', r__ varchar(1) default '', c__ varchar(1) default '', "
                              "importo decimal(15,5) default 0)"));
        // The rows are not in key1 order, so a test that sorts can tell the difference. Rostagno
        // is in mixed case to exercise searches that ignore case, D'AMICO holds an apostrophe, and
        // D'AMICO carries both marks while ROSSI has R and BIANCHI has C.
        const QList<QVariantList> righe = {
            {"RSSMRA80A01H501U", "ROSSI", "MARIO", "X", "", 10.5},
            {"BNCLRA70C41F205Z", "BIANCHI", "LAURA", "", "X", 2},
            {"RSTGNN60B02L219K", "Rostagno", "GIANNI", "", "", 0},
            {"DMCNNA75C41H501T", "D'AMICO", "ANNA", "X", "X", 7},
            {"VRDLGU90D01F839P", "VERDI", "LUIGI", "", "", 1},
        };
        // The values are bound as parameters, so the apostrophe in D'AMICO needs no escaping on
        // either engine.
        for (const QVariantList& r : righe)
            esegui(TIstruzioneSQL(QStringLiteral("insert into soggetti values (?, ?, ?, ?, ?, ?)"), r));
    }
    void TearDown() override
    {
        // PrgConf is global and outlives the fixture, so what SetUp or a test stored in it is
        // cleared before the next test starts.
        PrgConf.AppInfo.Titolo.clear();
        PrgConf.Dirs.Documenti.clear();
        PrgConf.LastCodFiscMaskForm.clear();
        // The registry test installs a callback that captures its own local variables by
        // reference. It must be dropped here, since those locals no longer exist once the test
        // body has returned.
        SetApriAnagraficaUnicaNuova(nullptr);
        DefinizioniTest::TearDown();
    }
    // The default statement sorts by key1, which gives the order BIANCHI, D'AMICO, ROSSI,
    // Rostagno, VERDI that several tests count on. The caller closes the query with ChiudiDataSet,
    // after any form built over it is gone.
    TUniQuery* apri(const QString& sql = QStringLiteral("select * from soggetti order by key1"))
    {
        TUniQuery* q = EseguiQuery(sql);
        EXPECT_NE(q, nullptr);
        return q;
    }
    // Counts the messages whose text matches exactly, so a test can tell one showing from a
    // repeated one.
    int informazioni(const QString& testo)
    {
        int n = 0;
        for (const auto& s : ui->shown)
            if (s.what == QLatin1String("message") && s.text == testo)
                ++n;
        return n;
    }
};
DZ_DB_TEST_SUITE(DBGridFormTest);

TEST_P(DBGridFormTest, EmptySelectShowsItsTextAndNoDialog)
{
    struct Caso {
        QString messaggio;
        QString atteso;
    };
    // An empty message falls back to the general text, while a message given by the caller takes
    // its place.
    for (const Caso& c : {Caso{QString(), QStringLiteral("Tabella vuota")},
                          Caso{QStringLiteral("Nessun comune con questo CAP"), QStringLiteral("Nessun comune con questo CAP")}}) {
        // The variable starts with an old value, so the check below proves that it is cleared even
        // when no dialog opens.
        QVariant valore = QStringLiteral("vecchio");
        EXPECT_FALSE(ViewDBGridFormBySQL(QStringLiteral("select * from soggetti where key1 = 'NESSUNO'"), {}, {}, {}, true,
                                         {}, c.messaggio, valore, QStringLiteral("key1"), -1, {}, {}, {}));
        EXPECT_EQ(informazioni(c.atteso), 1) << messaggi().join('\n').toStdString();
        EXPECT_FALSE(valore.isValid()) << "the value is cleared first";
    }
    // Checked after the loop, so it covers both calls: neither opened a dialog and neither left
    // its query among the connection's open elements.
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    EXPECT_TRUE(UniDB->ListaElementi().empty()) << "the query is closed";
}

TEST_P(DBGridFormTest, ColumnsCaptionsAndFlagFilter)
{
    TUniQuery* q = apri();
    // The form is owned by the pointer and the query stays with the test. "Sotto" goes to the
    // sub-header and the empty string after it to the header, which is why one label shows and the
    // other does not.
    std::unique_ptr<TDBGridForm> f(CreateDBGridForm(q, {}, QStringLiteral("Sotto"), QString(), true, {}, {}, -1, {}, {},
                                                    QStringLiteral("Soggetti"), {}, {}));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Soggetti")) << "the program's name shows on every window already";
    EXPECT_EQ(didascalieVisibili(*f), (QStringList{"Codice", "Cognome", "Nome", "R", "C", "Importo"}));
    // one text column takes the room left; the state marks keep to their letter
    QHeaderView* h = f->TableView->horizontalHeader();
    // Stretch is the resize mode that shares out the free width, so counting the sections in that
    // mode tells how many columns grow with the window.
    int adattate = 0;
    for (int c = 0; c < h->count(); ++c)
        adattate += h->sectionResizeMode(c) == QHeaderView::Stretch ? 1 : 0;
    EXPECT_EQ(adattate, 1);
    EXPECT_EQ(h->sectionResizeMode(f->ColonnaCampo("r__")), QHeaderView::Interactive);
    EXPECT_FALSE(f->LabelSubHeader->isHidden());
    EXPECT_TRUE(f->LabelHeader->isHidden()) << "an empty header is not shown";
    EXPECT_EQ(f->LabelElementi->text(), QStringLiteral(" Totale elementi: 5"));
    EXPECT_FALSE(f->BarFiltro->isHidden());
    EXPECT_FALSE(f->CheckBoxR->isHidden());
    EXPECT_FALSE(f->CheckBoxC->isHidden());
    // The table has no column for these four marks, so their boxes would have nothing to filter.
    for (QCheckBox* c : {f->CheckBoxV, f->CheckBoxS, f->CheckBoxG, f->CheckBoxE})
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    EXPECT_TRUE(f->BarAnagUnica->isHidden());
    // The search starts on the first column and offers all six fields, the state marks included.
    EXPECT_EQ(f->EditColonna->currentText(), QStringLiteral("Codice"));
    EXPECT_EQ(f->EditColonna->count(), 6);
    // a flag column shows its text centred
    EXPECT_EQ(f->Proxy()->index(0, f->ColonnaCampo("r__")).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    // R or C: the rows holding either flag
    f->CheckBoxR->setChecked(true);
    // With R alone ROSSI and D'AMICO pass. Adding C brings in BIANCHI, and D'AMICO, which has both
    // marks, is still listed once: three rows in all. An "and" of the two flags would leave just
    // D'AMICO.
    f->CheckBoxC->setChecked(true);
    // The surnames are sorted before comparing because this check concerns which rows pass, not
    // their order.
    QStringList cognomi = righeGriglia(*f, "cognome");
    cognomi.sort();
    EXPECT_EQ(cognomi, (QStringList{"BIANCHI", "D'AMICO", "ROSSI"}));
    EXPECT_EQ(f->LabelElementi->text(), QStringLiteral(" Totale elementi: 3"));
    f->CheckBoxC->setChecked(false);
    EXPECT_EQ(f->Proxy()->rowCount(), 2);
    // No box checked means no flag filter, so all five rows return rather than none.
    f->CheckBoxR->setChecked(false);
    EXPECT_EQ(f->Proxy()->rowCount(), 5);
    // Destroying the form must take its filter off the query, which belongs to the caller. The
    // form goes first because it still works on the open query.
    f.reset();
    EXPECT_FALSE(q->Filtered());
    ChiudiDataSet(q);
}

TEST_P(DBGridFormTest, FourteenColumnsKeepTheirWidthsThirteenFit)
{
    QStringList colonne;
    // Builds c1 to c14, each defaulting to 'x', so the single insert below can name c1 alone and
    // still fill the whole row.
    for (int i = 1; i <= 14; ++i)
        colonne << QStringLiteral("c%1 varchar(5) default 'x'").arg(i);
    esegui(QStringLiteral("create table larga (") + colonne.join(QStringLiteral(", ")) + QStringLiteral(")"));
    esegui(QStringLiteral("insert into larga (c1) values ('a')"));
    struct Caso {
        QString sql;
        int adattate; // columns that take the room left
    };
    // The two cases sit on either side of the limit: with fourteen columns none stretches, with
    // thirteen one does.
    for (const Caso& c : {Caso{QStringLiteral("select * from larga"), 0},
                          Caso{QStringLiteral("select c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12,c13 from larga"), 1}}) {
        TUniQuery* q = apri(c.sql);
        std::unique_ptr<TDBGridForm> f(CreateDBGridForm(q, {}, {}, {}, true, {}, {}, -1, {}, {}, {}, {3}, {}));
        ASSERT_NE(f, nullptr);
        QHeaderView* h = f->TableView->horizontalHeader();
        int adattate = 0;
        for (int k = 0; k < h->count(); ++k) {
            adattate += h->sectionResizeMode(k) == QHeaderView::Stretch ? 1 : 0;
            // no caption is cut
            EXPECT_GE(h->sectionSize(k), h->sectionSizeHint(k)) << c.sql.toStdString() << " " << k;
        }
        EXPECT_EQ(adattate, c.adattate) << c.sql.toStdString();
        // the caller's width for the first, the default twenty characters for the others
        EXPECT_LT(f->TableView->columnWidth(0), f->TableView->columnWidth(1)) << c.sql.toStdString();
        // The form is released before its query is closed, and this happens on each pass because
        // the next one opens a new query.
        f.reset();
        ChiudiDataSet(q);
    }
}

TEST_P(DBGridFormTest, NamedFieldsDefinitionCaptionsAndTitle)
{
    consegna(QStringLiteral("definizioni"));
    {
        // the definition gives the column "descrizione" its own caption
        QFile res(importa + QStringLiteral("prova-extra.res"));
        ASSERT_TRUE(res.open(QIODevice::ReadOnly));
        QByteArray testo = res.readAll();
        res.close();
        // Adds a caption line right under the section heading of the column. The underscore in the
        // value is expected to show as a blank: Ragione_sociale becomes "Ragione sociale".
        testo.replace("[descrizione]", "[descrizione]\r\nDescrizione=Ragione_sociale");
        consegnaFile(QStringLiteral("prova-extra.res"), testo, QDateTime::currentDateTime());
    }
    // The altered definition has to be delivered before this start, since the start is what loads
    // it.
    ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
    // the definition is loaded; the table is made here with just the columns the list shows
    esegui(QStringLiteral("drop table if exists prova_extra"));
    esegui(QStringLiteral("create table prova_extra (codice varchar(10) default '', descrizione varchar(80) default '', "
                          "nome varchar(30) default '')"));
    esegui(QStringLiteral("insert into prova_extra (codice, descrizione, nome) values ('A1', 'PRIMO', 'UNO')"));
    esegui(QStringLiteral("insert into prova_extra (codice, descrizione, nome) values ('B2', 'SECONDO', 'DUE')"));
    TUniQuery* q = apri(QStringLiteral("select * from prova_extra"));
    // The requested order, nome before descrizione, is the reverse of the table's, and "manca" is
    // not a column at all. The key is sought in codice, which is not among the shown fields, so
    // choosing a row does not depend on its key being visible.
    std::unique_ptr<TDBGridForm> f(CreateDBGridForm(q, {"nome", "descrizione", "manca"}, {}, {}, false, {}, {}, 120,
                                                    QStringLiteral(" b2 "), QStringLiteral("codice"), {}, {}, {}));
    ASSERT_NE(f, nullptr);
    // named fields in their order, captions from the definition, missing names left out
    EXPECT_EQ(didascalieVisibili(*f), (QStringList{"Nome", "Ragione sociale"}));
    // No title was passed, so the form makes one from the table's name.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Tabella prova_extra"));
    // The fifth argument is false here, which hides the export bar; the other tests pass true.
    EXPECT_TRUE(f->BarEsporta->isHidden());
    EXPECT_TRUE(f->BarFiltro->isHidden());
    // the key row is chosen, ignoring case and blanks
    EXPECT_EQ(q->FieldByName("codice").AsString(), QStringLiteral("B2"));
    // Rows count from zero: B2 was inserted second, so it is row 1. The grid's current row and the
    // query's current record have to agree.
    EXPECT_EQ(f->TableView->currentIndex().row(), 1);
    // The first form is released before a second is built over the same query, which stays open.
    f.reset();

    // captions given for the named fields replace the definition's
    std::unique_ptr<TDBGridForm> g(CreateDBGridForm(q, {"codice", "nome"}, {}, {}, true, {}, {}, 120, {}, {}, {}, {},
                                                    {"Cod. interno", "nome_breve"}));
    ASSERT_NE(g, nullptr);
    // The captions pair with the fields by position. They go through the same tidying as column
    // names, so "nome_breve" becomes "Nome breve", while "Cod. interno" has nothing to change.
    EXPECT_EQ(didascalieVisibili(*g), (QStringList{"Cod. interno", "Nome breve"}));
    g.reset();
    ChiudiDataSet(q);
}

TEST_P(DBGridFormTest, PrefixSearchAndOkLeaveTheCallerUnfilteredOnTheChosenRow)
{
    TUniQuery* q = apri();
    // The script is queued before the call that opens the dialog and runs inside it, so the locals
    // captured by reference are still alive. Its return value stands for the dialog's result.
    ui->dialogScripts.push_back([&](QDialog& d) {
        TDBGridForm& f = Griglia(d);
        // The dialog is shown because the script types into its fields and moves the focus, which
        // needs a visible window.
        d.show();
        // The combo box lists captions, so the column is picked by "Cognome" and not by its field
        // name.
        f.EditColonna->setCurrentIndex(f.EditColonna->findText("Cognome"));
        QTest::keyClicks(f.EditTesto, QStringLiteral("ros"));
        EXPECT_EQ(f.EditTesto->text(), QStringLiteral("ROS")) << "typed in capitals";
        QStringList cognomi = righeGriglia(f, "cognome");
        cognomi.sort();
        EXPECT_EQ(cognomi, (QStringList{"ROSSI", "Rostagno"})) << "a prefix, in any case";
        // The count follows the text filter as it does the flag filter.
        EXPECT_EQ(f.LabelElementi->text(), QStringLiteral(" Totale elementi: 2"));
        // nothing passes: the grid says so
        QTest::keyClicks(f.EditTesto, QStringLiteral("x"));
        // The text is now ROSX, which begins no surname, so the empty-grid label must appear.
        EXPECT_FALSE(f.LabelVuoto->isHidden());
        EXPECT_EQ(f.LabelVuoto->text(), QStringLiteral("Nessun dato da visualizzare"));
        // an apostrophe in the text is taken as a character
        f.EditTesto->clear();
        QTest::keyClicks(f.EditTesto, QStringLiteral("d'a"));
        // The apostrophe must reach the filter as part of the value. If it ended the quoted text
        // early, the filter expression would be broken instead of matching D'AMICO.
        EXPECT_EQ(righeGriglia(f, "cognome"), QStringList{"D'AMICO"});
        f.EditTesto->clear();
        QTest::keyClicks(f.EditTesto, QStringLiteral("rost"));
        // the grid sorted by a column title, then Enter on the row
        f.TableView->setFocus();
        // Row 0 is counted in the filtered grid, so it is Rostagno. In the unfiltered query the
        // first row is BIANCHI, and the checks after the dialog would catch a mix-up of the two.
        f.TableView->setCurrentIndex(f.Proxy()->index(0, 0));
        QTest::keyClick(f.TableView, Qt::Key_Return);
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        d.hide();
        return d.result();
    });
    EXPECT_TRUE(ViewDBGridForm(q, {}, {}, {}, true, {}, {}, -1, {}, {}, {}));
    // Once the dialog ends the caller gets its query back with no filter and all five rows, yet
    // standing on the chosen record. The filter therefore has to come off without losing the
    // position.
    EXPECT_FALSE(q->Filtered());
    EXPECT_EQ(q->RecordCount(), 5);
    EXPECT_EQ(q->FieldByName("cognome").AsString(), QStringLiteral("Rostagno"));
    ChiudiDataSet(q);
}

TEST_P(DBGridFormTest, SortingByTitleAndDoubleClickChooses)
{
    QVariant valore;
    ui->dialogScripts.push_back([](QDialog& d) {
        TDBGridForm& f = Griglia(d);
        d.show();
        const int c = f.ColonnaCampo("importo");
        f.TableView->sortByColumn(c, Qt::DescendingOrder);
        // 10.5 is the largest amount. Compared as text, 7 would come before it and D'AMICO would
        // be first.
        EXPECT_EQ(righeGriglia(f, "cognome").first(), QStringLiteral("ROSSI")) << "numbers sort as numbers";
        f.TableView->sortByColumn(f.ColonnaCampo("cognome"), Qt::AscendingOrder);
        EXPECT_EQ(righeGriglia(f, "cognome"), (QStringList{"BIANCHI", "D'AMICO", "ROSSI", "Rostagno", "VERDI"}));
        // the navigator: last, then one back
        f.Navigatore.at(5)->click();
        // Button 5 went to the last row, row 4 with VERDI; button 2 steps back to row 3, Rostagno.
        f.Navigatore.at(2)->click();
        EXPECT_EQ(f.Navigatore.at(2)->toolTip(), QStringLiteral("Precedente"));
        const QModelIndex i = f.TableView->currentIndex();
        EXPECT_EQ(i.row(), 3);
        // The signal is emitted directly, which spares the test from working out the mouse
        // position of the cell.
        emit f.TableView->doubleClicked(i);
        return d.result();
    });
    EXPECT_TRUE(ViewDBGridFormBySQL(QStringLiteral("select * from soggetti"), {}, {}, {}, true, {}, {}, valore,
                                    QStringLiteral("key1"), -1, {}, {}, {}));
    // The key must be the one of the row seen in the sorted grid. In the order of insertion row 3
    // is D'AMICO, so using the grid's row number on the query without mapping it would return
    // another subject.
    EXPECT_EQ(valore.toString(), QStringLiteral("RSTGNN60B02L219K"));

    // "Annulla" gives nothing back
    ui->dialogScripts.push_back([](QDialog& d) {
        Griglia(d).ButtonAnnulla->click();
        return d.result();
    });
    // The variable still holds Rostagno's key from the first call, so the check that follows shows
    // that cancelling clears it.
    EXPECT_FALSE(ViewDBGridFormBySQL(QStringLiteral("select * from soggetti"), {}, {}, {}, true, {}, {}, valore,
                                     QStringLiteral("key1"), -1, {}, {}, {}));
    EXPECT_FALSE(valore.isValid());
}

// A list opens with the arrow of the order its rows came in, on the column they were
// sorted by (not the marks that follow it by chance), no row moved; one click on that
// heading turns the rows round. A list in no column's order shows no arrow, and a click
// sorts it ascending.
TEST_P(DBGridFormTest, TheArrowShowsTheOrderTheRowsCameIn)
{
    struct Caso {
        const char* ordine;
        QString freccia;    // as the list opens
        QString dopoUnClic; // on the heading of colonna
        const char* colonna;
    };
    // With key1 the C marks happen to run X, X, then three blanks, which is also a sorted column,
    // yet the arrow belongs on Codice. The last order gives Rostagno, BIANCHI, ROSSI, VERDI,
    // D'AMICO, which follows no column up or down. The amounts are all different, so turning their
    // order round has one possible result.
    const Caso casi[] = {
        {"key1", QStringLiteral("Codice ↑"), QStringLiteral("Codice ↓"), "key1"},
        {"importo", QStringLiteral("Importo ↑"), QStringLiteral("Importo ↓"), "importo"},
        {"importo desc", QStringLiteral("Importo ↓"), QStringLiteral("Importo ↑"), "importo"},
        {"length(nome) desc, key1", QString(), QStringLiteral("Cognome ↑"), "cognome"},
    };
    for (const Caso& c : casi) {
        // Adds the order clause to any failure message, because all the cases share the same
        // checks.
        SCOPED_TRACE(c.ordine);
        const QString sql = QStringLiteral("select * from soggetti order by ") + QLatin1String(c.ordine);
        QStringList lette;
        TUniQuery* q = apri(sql);
        // Reads the rows straight from a query with the same statement, to have the order to
        // compare with before any grid has touched it.
        for (q->First(); !q->Eof(); q->Next())
            lette << q->FieldByName("cognome").AsString();
        ChiudiDataSet(q);
        QStringList mostrate, dopoUnClic;
        QString freccia, frecciaDopo;
        ui->dialogScripts.push_back([&](QDialog& d) {
            TDBGridForm& f = Griglia(d);
            d.show();
            // The arrow and the rows are recorded before the click, as the click changes both. The
            // comparisons are made after the dialog has closed.
            freccia = testsupport::FrecciaGriglia(*f.TableView);
            mostrate = righeGriglia(f, "cognome");
            testsupport::ClicIntestazione(*f.TableView, f.ColonnaCampo(QLatin1String(c.colonna)));
            frecciaDopo = testsupport::FrecciaGriglia(*f.TableView);
            dopoUnClic = righeGriglia(f, "cognome");
            return int(QDialog::Rejected);
        });
        QVariant valore;
        ViewDBGridFormBySQL(sql, {}, {}, {}, true, {}, {}, valore, QStringLiteral("key1"), -1, {}, {}, {});
        EXPECT_EQ(freccia, c.freccia);
        EXPECT_EQ(mostrate, lette) << "no row moved";
        EXPECT_EQ(frecciaDopo, c.dopoUnClic);
        const QStringList rovesciate(lette.crbegin(), lette.crend());
        // Without an arrow there is no order to turn round, so the click sorts by Cognome
        // ascending. In the other cases the result must be the exact reverse of the rows as read.
        if (c.freccia.isEmpty())
            EXPECT_EQ(dopoUnClic, (QStringList{"BIANCHI", "D'AMICO", "ROSSI", "Rostagno", "VERDI"}));
        else
            EXPECT_EQ(dopoUnClic, rovesciate);
    }
}

TEST_P(DBGridFormTest, CallerFilterStaysAndComesBackAfterTheFlagFilter)
{
    TUniQuery* q = apri();
    // Keeps BIANCHI with 2, D'AMICO with 7 and ROSSI with 10.5. VERDI has exactly 1 and is left
    // out.
    q->SetFilter(QStringLiteral("importo > 1"));
    q->SetFiltered(true);
    ui->dialogScripts.push_back([](QDialog& d) {
        TDBGridForm& f = Griglia(d);
        EXPECT_TRUE(f.BarRicerca->isHidden()) << "the text search would replace the caller's filter";
        EXPECT_EQ(f.Proxy()->rowCount(), 3);
        f.CheckBoxR->setChecked(true);
        // The flag filter is joined to the caller's instead of replacing it: of the three rows,
        // D'AMICO and ROSSI carry the R mark.
        EXPECT_EQ(f.Proxy()->rowCount(), 2);
        // In key1 order the two remaining rows are D'AMICO and ROSSI, so row 1 is ROSSI, the
        // record checked after the dialog.
        f.TableView->setCurrentIndex(f.Proxy()->index(1, 0));
        f.ButtonOk->click();
        return d.result();
    });
    ASSERT_TRUE(ViewDBGridForm(q, {}, {}, {}, true, {}, {}, -1, {}, {}, {}));
    EXPECT_TRUE(q->Filtered());
    // Closing the form removes the flag condition alone: the caller's text and its active state
    // come back, with the three rows it let through.
    EXPECT_EQ(q->Filter(), QStringLiteral("importo > 1"));
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldByName("cognome").AsString(), QStringLiteral("ROSSI"));
    ChiudiDataSet(q);
}

TEST_P(DBGridFormTest, RegistryBarOnlyOutsideAnotherListAndNuovaGivesTheNewCode)
{
    consegna(QStringLiteral("definizioni"));
    ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
    esegui(QStringLiteral("insert into au_2025 (key1, cogn_rag_s) values ('RSSMRA80A01H501U', 'ROSSI')"));
    PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("CORRENTE");
    // A code left by an earlier mask. Since the first callback does not change it, the list must
    // not take it for a newly saved subject.
    PrgConf.LastCodFiscMaskForm = QStringLiteral("VECCHIOCODICE");
    // Starts with a mark that is neither empty nor a code, so the final check for an empty
    // declarant cannot pass if the callback was never run.
    QString dichiaranteDuranteMaschera = QStringLiteral("?");
    SetApriAnagraficaUnicaNuova([&] {
        dichiaranteDuranteMaschera = PrgConf.CurrDich.CodFiscEsteso;
        // the operator closes the registry mask without saving
    });
    // Starts true so that the check fails if the inner dialog's script does not run.
    bool barraInterna = true;
    ui->dialogScripts.push_back([&](QDialog& esterna) {
        TDBGridForm& f = Griglia(esterna);
        EXPECT_FALSE(f.BarAnagUnica->isHidden());
        f.ButtonNuovaAU->click();
        EXPECT_EQ(esterna.result(), int(QDialog::Rejected)) << "nothing saved: the list stays open";
        // a list over the registry opened from this one has no registry bar
        f.show();
        // Queued while the outer script is still running, so it serves the list opened just below,
        // inside the first one.
        ui->dialogScripts.push_back([&](QDialog& interna) {
            barraInterna = !Griglia(interna).BarAnagUnica->isHidden();
            return int(QDialog::Rejected);
        });
        QVariant v;
        ViewDBGridFormBySQL(QStringLiteral("select * from au_2025"), {}, {}, {}, true, {}, {}, v,
                            QStringLiteral("key1"), 0, {}, {}, {});
        f.hide();
        // this time the mask saves a new subject
        SetApriAnagraficaUnicaNuova([] { PrgConf.LastCodFiscMaskForm = QStringLiteral("BNCLRA70C41F205Z"); });
        // The callback now changes the last code, and the click closes the list with it as if a
        // row had been chosen.
        f.ButtonNuovaAU->click();
        return esterna.result();
    });
    QVariant valore;
    EXPECT_TRUE(ViewDBGridFormBySQL(QStringLiteral("select * from au_2025"), {}, {}, {}, true, {}, {}, valore,
                                    QStringLiteral("key1"), 0, {}, {}, {}));
    EXPECT_EQ(dichiaranteDuranteMaschera, QString()) << "the registry mask opens with no current declarant";
    EXPECT_FALSE(barraInterna);
    // The registry table holds just ROSSI's row, so this code can have come only from the mask and
    // not from the grid.
    EXPECT_EQ(valore.toString(), QStringLiteral("BNCLRA70C41F205Z"));
    // The current declarant is emptied while the mask is open and has to be put back afterwards.
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, QStringLiteral("CORRENTE"));
}

TEST_P(DBGridFormTest, FindNextByCriterionAndDirection)
{
    TUniQuery* q = apri();
    struct Passo {
        QString testo;
        // A pointer to member, because the steps are listed before the dialog exists. It is
        // applied to the form inside the script.
        QRadioButton* TFindDBForm::*criterio;
        bool su;
        QString atteso; // the surname the data set stands on afterwards
        bool trovato;
    };
    // rows by key1: BIANCHI, D'AMICO, ROSSI, Rostagno, VERDI
    const std::vector<Passo> passi = {
        {"bian", &TFindDBForm::RadioIniziaPer, false, "BIANCHI", true}, // the first row is examined too
        {"ros", &TFindDBForm::RadioContiene, false, "ROSSI", true},
        {"ros", &TFindDBForm::RadioContiene, false, "Rostagno", true},
        {"ros", &TFindDBForm::RadioContiene, false, "Rostagno", false}, // no further match: back where it started
        {"ico", &TFindDBForm::RadioFiniscePer, true, "D'AMICO", true},
        {"rossi", &TFindDBForm::RadioUguale, true, "D'AMICO", false},
    };
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TFindDBForm&>(d);
        EXPECT_EQ(f.GroupBoxTesto->title(), QStringLiteral("Ricerca testo sul campo: Cognome"));
        // The dialog opens on "contains" and downwards, the defaults before the script changes
        // them.
        EXPECT_TRUE(f.RadioContiene->isChecked());
        EXPECT_TRUE(f.RadioGiu->isChecked());
        for (const Passo& p : passi) {
            f.EditFind->setText(p.testo);
            (f.*p.criterio)->setChecked(true);
            (p.su ? f.RadioSu : f.RadioGiu)->setChecked(true);
            // The number of messages before the search: an unchanged count afterwards means a
            // match, and one more means the end-of-search notice.
            const size_t prima = ui->shown.size();
            QTest::keyClick(f.EditFind, Qt::Key_Return);
            // The steps build on each other, as each search starts where the last one stopped. The
            // fifth goes up from Rostagno, passes ROSSI and stops on D'AMICO. The sixth looks
            // further up, where only BIANCHI remains, and does not wrap round to the ROSSI row
            // below.
            EXPECT_EQ(q->FieldByName("cognome").AsString(), p.atteso) << p.testo.toStdString();
            EXPECT_EQ(ui->shown.size() == prima, p.trovato) << p.testo.toStdString();
            if (!p.trovato) {
                EXPECT_EQ(ui->shown.back().text, QStringLiteral("Ricerca terminata"));
            }
        }
        EXPECT_EQ(f.EditFind->text(), QStringLiteral("rossi")) << "Enter is not typed into the text";
        return int(QDialog::Rejected);
    });
    // The query is left on VERDI on purpose: the first search goes down and still has to find
    // BIANCHI at the top, so it cannot simply start from the current row.
    q->Last();
    ExecuteFindDBForm(q, QStringLiteral("cognome"), QStringLiteral("Cognome"));
    ChiudiDataSet(q);
}

TEST_P(DBGridFormTest, XmlExportWritesTheRowsAndOffersToOpen)
{
    TUniQuery* q = apri();
    const QString nome = PrgConf.Dirs.Documenti + QStringLiteral("Esporta.xml");
    QFile vecchio(nome);
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    // The chosen file already exists with other content, so the export has to write over it.
    vecchio.write("vecchio");
    vecchio.close();
    // Both answers are queued before the export asks for them: the file name, then a "no" to
    // opening the result, so that no outside program is started.
    ui->fileAnswers.push_back(nome);
    ui->questionAnswers.push_back(MR_NO);
    ui->dialogScripts.push_back([](QDialog& d) {
        Griglia(d).ButtonEsportaInXML->click();
        return int(QDialog::Rejected);
    });
    ViewDBGridForm(q, {}, {}, {}, true, {}, {}, -1, {}, {}, {});
    ChiudiDataSet(q);
    const auto* domanda = ui->last(QStringLiteral("question"));
    // Fatal, because the pointer is used on the next line.
    ASSERT_NE(domanda, nullptr);
    EXPECT_EQ(domanda->text, QStringLiteral("Vuoi aprire il file: ") + nome);
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray testo = f.readAll();
    // Inside XML text an apostrophe may be written as itself or as an entity, so either form is
    // accepted.
    EXPECT_TRUE(testo.contains("D&apos;AMICO") || testo.contains("D'AMICO")) << testo.left(400).toStdString();
    EXPECT_TRUE(testo.contains("RSTGNN60B02L219K"));
}

} // namespace

TEST(GridExportForm, CancelKeepsBothOptionsTrueContinueReadsThem)
{
    testsupport::ScriptedUi ui;
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TGridExportForm&>(d);
        // A choice different from the default is made before cancelling, to show that it is thrown
        // away.
        f.RadioSelezionato->setChecked(true);
        f.ButtonAnnulla->click();
        return d.result();
    });
    // Both start false, so the true values found after cancelling were written by the call.
    bool espandi = false, tutto = false;
    EXPECT_FALSE(ExecuteGridExportForm(espandi, tutto));
    EXPECT_TRUE(espandi);
    EXPECT_TRUE(tutto);

    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TGridExportForm&>(d);
        // The second opening starts from the defaults again, not from the choice made and
        // cancelled in the first.
        EXPECT_TRUE(f.RadioTutto->isChecked());
        EXPECT_TRUE(f.RadioEspandiSi->isChecked());
        EXPECT_EQ(f.ButtonOk->text(), QStringLiteral("Continua"));
        f.RadioSelezionato->setChecked(true);
        f.RadioEspandiNo->setChecked(true);
        f.ButtonOk->click();
        return d.result();
    });
    // Both variables are true at this point, so the false values that follow come from the two
    // radio buttons.
    EXPECT_TRUE(ExecuteGridExportForm(espandi, tutto));
    EXPECT_FALSE(espandi);
    EXPECT_FALSE(tutto);
}

TEST(DBGridForm, CaptionsOfColumns)
{
    struct Caso {
        const char* testo;
        const char* atteso;
    };
    // The two key names have fixed captions in any case. Underscores become blanks, and a name all
    // in capitals is lowered after its first letter, but text already in mixed case, such as the
    // one with "Entratel", is left alone.
    for (const Caso& c : {Caso{"KEY1", "Codice"}, Caso{"key2", "Elemento"}, Caso{"cogn_rag_s", "Cogn rag s"},
                          Caso{"DATA NASCITA", "Data nascita"}, Caso{"", ""},
                          Caso{"Protocollo Entratel della dichiarazione", "Protocollo Entratel della dichiarazione"}})
        EXPECT_EQ(DidascaliaColonna(QString::fromUtf8(c.testo)), QString::fromUtf8(c.atteso)) << c.testo;
    for (const char* s : {"R__", "c__", "E__", "G__", "S__", "v__"})
        EXPECT_TRUE(IsColonnaFlagStato(QString::fromUtf8(s))) << s;
    // Each name misses one condition: X is not a state letter, the next two have too few or too
    // many underscores, and RR_ has a second letter where an underscore is needed.
    for (const char* s : {"X__", "R_", "R___", "RR_", "key1"})
        EXPECT_FALSE(IsColonnaFlagStato(QString::fromUtf8(s))) << s;
}
