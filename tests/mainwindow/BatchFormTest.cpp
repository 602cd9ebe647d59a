// The batch runner over real tables on both engines: the range, the ticks, the run
// key by key with its locks, pause and stop, and the unattended export.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "masks/LibDBGridForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace {

// The test script receives its window as a plain QDialog. The cast gives it the form's own
// members, and a window of another type is recorded as a failure.
TBatchForm& Batch(QDialog& d)
{
    auto* f = dynamic_cast<TBatchForm*>(&d);
    EXPECT_NE(f, nullptr);
    return *f;
}

// Shows the window and lets its deferred start run.
TBatchForm& Avvia(QDialog& d)
{
    d.show();
    // The start is deferred, so without this pass of the event loop a script would read bounds and
    // rows before they are filled.
    QApplication::processEvents();
    return Batch(d);
}

// Reads the keys through the proxy, so the list follows the order on screen, sorting included, and
// not the order of the data set underneath.
QStringList chiaviGriglia(TBatchForm& f)
{
    QStringList r;
    for (int i = 0; i < f.Proxy()->rowCount(); ++i)
        r << f.ChiaveRiga(i);
    return r;
}

// Counts the ticks over the rows the grid holds now. Rows outside the present range are not in the
// proxy and do not count.
int selezionate(TBatchForm& f)
{
    int n = 0;
    for (int i = 0; i < f.Proxy()->rowCount(); ++i)
        n += f.RigaSelezionata(i) ? 1 : 0;
    return n;
}

// Fixture with a table of five rows, picked so that each ordering differs. By key the surnames run
// ROSSI, BIANCHI, VERDI, NERI, GIALLI; by surname BIANCHI, GIALLI, NERI, ROSSI, VERDI; by number
// ROSSI, BIANCHI, GIALLI, VERDI, NERI. A test can therefore tell from the sequence of keys alone
// which order a run followed. Adding or renaming a row changes the expected lists in most tests
// below.
class BatchFormTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be looked
        // for here before the table is created.
        if (HasFatalFailure())
            return;
        // A current declarant that matches none of the rows, so a test can see that a run puts it
        // back and does not leave the last key behind.
        PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("CORRENTE_1");
        PrgConf.CurrDich.CodFiscReale = QStringLiteral("CORRENTE");
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
        PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
        // Starts as false so that a test finding it true knows the window set it.
        PrgConf.Definitiva.Valore = false;
        // The number is a decimal column and holds 10 and 20 beside 1, 2 and 3, values that sort
        // differently as text and as numbers.
        esegui(QStringLiteral("create table elenco (key1 varchar(20) default '', cognome varchar(40) default '', "
                              "nome varchar(30) default '', numero decimal(6,0) default 0)"));
        const QList<QVariantList> righe = {
            {"AAAAAA00A00A000A", "ROSSI", "MARIO", 1},  {"BBBBBB00B00B000B_2", "BIANCHI", "LAURA", 2},
            {"CCCCCC00C00C000C", "VERDI", "LUIGI", 10}, {"MMMMMM00M00M000M", "NERI", "ANNA", 20},
            {"ZZZZZZ00Z00Z000Z", "GIALLI", "PIERO", 3},
        };
        for (const QVariantList& r : righe)
            esegui(TIstruzioneSQL(QStringLiteral("insert into elenco values (?, ?, ?, ?)"), r));
    }
    void TearDown() override
    {
        // Both lock users are dropped before the base teardown runs. PrgConf is global and
        // outlives the test, so what the tests change in it goes back to its defaults, or the next
        // test would start from it.
        ResetLocks();
        altro.reset();
        PrgConf.CurrDich = TPrgConfCurrDich();
        PrgConf.CommandLine.ExpoZR = false;
        PrgConf.Definitiva.Valore = false;
        PrgConf.ProtocolloEntratel.StampaProtocollo = false;
        DefinizioniTest::TearDown();
    }
    // Shorthand for a run over the test table with the "Selezione" tick column. The defaults give
    // a run on key1, compared as text and without locks; a test names just the arguments it cares
    // about. It hides the base class's functions of the same name, which the using declaration
    // below brings back.
    bool esegui(const TBatchEventCallBack& cb, const QString& main = QString(), bool definitiva = true,
                bool lock = false, const QString& campo = QStringLiteral("key1"), bool intero = false)
    {
        return ExecuteBatchForm(cb, true, {}, lock, definitiva, false, main, QStringLiteral("Selezione"), intero,
                                campo, QStringLiteral("elenco"));
    }
    using DefinizioniTest::esegui;
    // Sets up two lock users on the same database: the program's own, as anna on PC1, and a second
    // one, as bruno on PC2, that plays another workstation. An ASSERT here leaves just this
    // helper, so the caller must check HasFatalFailure before it uses altro.
    void avviaLock()
    {
        const TIdentitaLock io{"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"};
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb), io));
        altro = std::make_unique<TLocks>(CreaLockBackend(db->ParametriServer(), nomeDb),
                                         TIdentitaLock{"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
        ASSERT_TRUE(altro->ApriTabellaLocks());
    }
    // The other workstation's locks; null unless avviaLock has run.
    std::unique_ptr<TLocks> altro;
};
DZ_DB_TEST_SUITE(BatchFormTest);

// With both callbacks null the call returns false after one error message that names them both.
// The dialog count of zero shows that the check comes before a window is opened.
TEST_P(BatchFormTest, NoCallbackIsAnErrorAndNoWindow)
{
    EXPECT_FALSE(ExecuteBatchFormParams(nullptr, nullptr, {}, false, true, false, {}, "Selezione", false, "key1",
                                        "elenco", {}, true));
    const auto* m = ui->last(QStringLiteral("message"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
    EXPECT_EQ(m->text, QStringLiteral("BatchEventCallBack = nil\r\nBatchEventParamsCallBack = nil"));
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
}

TEST_P(BatchFormTest, RangeTicksAndARunKeyByKey)
{
    QStringList chiamate;
    QStringList reali;
    // The script plays the operator. It is queued before the call that opens the window, and it
    // runs while that call is waiting on the modal dialog.
    ui->dialogScripts.push_back([&](QDialog& d) {
        TBatchForm& f = Avvia(d);
        EXPECT_EQ(f.EditStart->text(), QStringLiteral("AAAAAA00A00A000A"));
        EXPECT_EQ(f.EditEnd->text(), QStringLiteral("ZZZZZZ00Z00Z000Z"));
        EXPECT_EQ(f.Proxy()->rowCount(), 5);
        EXPECT_EQ(selezionate(f), 0) << "nothing ticked after the start";
        EXPECT_EQ(f.Proxy()->headerData(f.Proxy()->ColonnaSelezione, Qt::Horizontal).toString(), "Selezione");
        EXPECT_EQ(f.Proxy()->headerData(0, Qt::Horizontal).toString(), "Codice");
        // the options of an "&Archivia" run
        EXPECT_TRUE(f.CheckBoxMain->isChecked());
        EXPECT_FALSE(f.CheckBoxDocumentale->isHidden());
        EXPECT_TRUE(f.CheckBoxDefinitiva->isHidden());
        // SetUp left this false and the call below passes false for the final option, so the true
        // value comes from opening the window with the box hidden.
        EXPECT_TRUE(PrgConf.Definitiva.Valore) << "a hidden Definitiva still counts as ticked";

        f.ButtonElabora->click();
        // nothing ticked: what to do is said
        EXPECT_EQ(ui->shown.back().text,
                  QStringLiteral("Nessun identificativo elaborato: nessuna riga spuntata.\r\nSpuntare le righe da elaborare "
                                 "nella colonna \"Selezione\" (o premere \"Seleziona tutti\"), poi \"Elabora\"."));
        EXPECT_NE(d.result(), int(QDialog::Accepted)) << "the window stays open";

        // a new lower bound, typed and left: the new range, all ticked
        f.EditStart->setFocus();
        // Selecting the old bound first makes the typed letter replace it instead of being added
        // to it.
        f.EditStart->selectAll();
        QTest::keyClicks(f.EditStart, QStringLiteral("b"));
        EXPECT_EQ(f.EditStart->text(), QStringLiteral("B"));
        // Return ends the edit, and that rebuilds the range. A bound need not be a key of the
        // table: "B" sorts after "AAAAAA00A00A000A" and before "BBBBBB00B00B000B_2", so one row of
        // five drops out.
        QTest::keyClick(f.EditStart, Qt::Key_Return);
        EXPECT_EQ(chiaviGriglia(f), (QStringList{"BBBBBB00B00B000B_2", "CCCCCC00C00C000C", "MMMMMM00M00M000M",
                                                 "ZZZZZZ00Z00Z000Z"}));
        EXPECT_EQ(selezionate(f), 4);
        // one row unticked by a click on its box; the grid sorted by surname
        f.Grid->sortByColumn(f.TV()->FieldByName("cognome").Index(), Qt::AscendingOrder);
        // The row is looked up after the sort, which has moved it. With ROSSI out of the range the
        // surnames run BIANCHI, GIALLI, NERI, VERDI, so this gives 2.
        const int neri = int(chiaviGriglia(f).indexOf("MMMMMM00M00M000M"));
        const QRect cella = f.Grid->visualRect(f.Proxy()->index(neri, f.Proxy()->ColonnaSelezione));
        // visualRect answers in viewport coordinates, so the click is sent to the viewport and not
        // to the grid itself.
        QTest::mouseClick(f.Grid->viewport(), Qt::LeftButton, {}, cella.center());
        EXPECT_FALSE(f.RigaSelezionata(neri));
        // The whole run takes place inside this click, callbacks included, so the result read on
        // the next line is already the final one.
        f.ButtonElabora->click();
        return d.result();
    });
    EXPECT_TRUE(esegui(
        [&](const QString& key, bool checked, bool docuWare) {
            EXPECT_TRUE(checked);
            EXPECT_FALSE(docuWare);
            // The row's declarant must be in PrgConf before the callback is entered, since the
            // callback may read it from there and not from its argument.
            EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, key);
            reali << PrgConf.CurrDich.CodFiscReale;
            chiamate << key;
            return 0;
        },
        QStringLiteral("&Archivia"), false));
    // in the grid's order: by surname, BIANCHI, GIALLI, VERDI
    EXPECT_EQ(chiamate, (QStringList{"BBBBBB00B00B000B_2", "ZZZZZZ00Z00Z000Z", "CCCCCC00C00C000C"}));
    // The first key is "BBBBBB00B00B000B_2": the extended code keeps the "_2", the real one is cut
    // before it.
    EXPECT_EQ(reali.first(), QStringLiteral("BBBBBB00B00B000B")) << "the tax code without its suffix";
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, QStringLiteral("CORRENTE_1")) << "the current declarant comes back";
    EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, QStringLiteral("CORRENTE"));
}

// The grid opens in the order its heading shows, the key ascending, whatever order the
// server keeps the rows in: PostgreSQL gives a row it updated last. A run of them all goes
// in that order too.
TEST_P(BatchFormTest, TheGridOpensInTheOrderItsHeadingShows)
{
    esegui(TIstruzioneSQL(QStringLiteral("update elenco set numero = ? where key1 = ?"), {4, "AAAAAA00A00A000A"}));
    const QStringList crescenti{"AAAAAA00A00A000A", "BBBBBB00B00B000B_2", "CCCCCC00C00C000C", "MMMMMM00M00M000M",
                                "ZZZZZZ00Z00Z000Z"};
    ui->dialogScripts.push_back([&](QDialog& d) {
        TBatchForm& f = Avvia(d);
        const QHeaderView* h = f.Grid->horizontalHeader();
        EXPECT_TRUE(h->isSortIndicatorShown());
        // The indicator's section is turned into its heading text, so the check holds wherever the
        // key column stands.
        EXPECT_EQ(f.Proxy()->headerData(h->sortIndicatorSection(), Qt::Horizontal).toString(), "Codice");
        EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_EQ(chiaviGriglia(f), crescenti);
        f.SelDeselTutti(true);
        f.ButtonElabora->click();
        return d.result();
    });
    QStringList chiamate;
    EXPECT_TRUE(esegui([&](const QString& key, bool, bool) {
        chiamate << key;
        return 0;
    }));
    EXPECT_EQ(chiamate, crescenti);
}

// The run is the grid as it stands at "Elabora": its ticked keys in its order, told to the
// caller once before the first key. Headings clicked while the run goes sort the grid, not
// the run: no key is passed over or taken twice. Nothing ticked tells nothing.
TEST_P(BatchFormTest, TheRunKeepsTheGridsOrderAtElaboraWhateverIsSortedMeanwhile)
{
    // Filled in by the dialog script and used by the run's callback, which is called while that
    // script is still inside its click and the window is alive.
    TBatchForm* form = nullptr;
    // the operator's click on the heading of a column
    const auto clicIntestazione = [&](const char* colonna) {
        QHeaderView* h = form->Grid->horizontalHeader();
        const int c = form->TV()->FieldByName(colonna).Index();
        // Brings the column into view first, because a click outside the header's visible part
        // would reach no section.
        form->Grid->scrollTo(form->Proxy()->index(0, c));
        // The click lands in the middle of the part of the section that can be seen. A section
        // that starts left of the viewport has a negative position, taken as 0; one that runs past
        // the right edge is cut there. With a section at 300, 200 wide, in a viewport of 400, the
        // visible part is 100 and the click falls at 350.
        const int x = qMax(0, h->sectionViewportPosition(c));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(x + qMin(h->sectionSize(c), h->viewport()->width() - x) / 2, h->height() / 2));
    };
    QStringList previste;
    int dette = 0;
    QStringList allElabora;
    QStringList dopo; // the grid after the run
    ui->dialogScripts.push_back([&](QDialog& d) {
        TBatchForm& f = Avvia(d);
        form = &f;
        // A first press with no tick, to show that the list of keys is not announced for a run
        // that has nothing to do.
        f.ButtonElabora->click();
        EXPECT_EQ(dette, 0) << "nothing ticked, nothing told";
        f.SelDeselTutti(true);
        clicIntestazione("cognome");
        // Unticked after the sort, by a row number looked up in the sorted grid. NERI then sits in
        // the middle, at row 2, so a run that ignored ticks or order would show it.
        f.SelezionaRiga(int(chiaviGriglia(f).indexOf("MMMMMM00M00M000M")), false);
        allElabora = chiaviGriglia(f);
        f.ButtonElabora->click();
        dopo = chiaviGriglia(f);
        return d.result();
    });
    QStringList chiamate;
    // Called directly because the fixture's shorthand has no argument for the last callback, the
    // one that receives the list of keys before the run.
    EXPECT_TRUE(ExecuteBatchForm(
        [&](const QString& key, bool, bool) {
            // Checked at each key, so it catches both a list announced too late and one announced
            // again during the run.
            EXPECT_EQ(dette, 1) << "told before the first key";
            chiamate << key;
            // by number, then by number the other way
            if (chiamate.size() <= 2)
                clicIntestazione("numero");
            return 0;
        },
        true, {}, false, true, false, {}, QStringLiteral("Selezione"), false, QStringLiteral("key1"),
        QStringLiteral("elenco"),
        [&](const QStringList& chiavi) {
            ++dette;
            previste = chiavi;
        }));
    // BIANCHI, GIALLI, NERI (unticked), ROSSI, VERDI
    EXPECT_EQ(allElabora, (QStringList{"BBBBBB00B00B000B_2", "ZZZZZZ00Z00Z000Z", "MMMMMM00M00M000M", "AAAAAA00A00A000A",
                                       "CCCCCC00C00C000C"}));
    // The order seen at "Elabora" without the unticked third key. The announced list and the keys
    // really called must both equal it, though the grid was sorted twice in between.
    const QStringList spuntate{"BBBBBB00B00B000B_2", "ZZZZZZ00Z00Z000Z", "AAAAAA00A00A000A", "CCCCCC00C00C000C"};
    EXPECT_EQ(previste, spuntate);
    EXPECT_EQ(chiamate, spuntate);
    EXPECT_EQ(dette, 1);
    // The first click sorts by number ascending, the second turns it round, and no click follows.
    // The grid ends on 20, 10, 3, 2, 1: NERI, VERDI, GIALLI, BIANCHI, ROSSI.
    EXPECT_EQ(dopo, (QStringList{"MMMMMM00M00M000M", "CCCCCC00C00C000C", "ZZZZZZ00Z00Z000Z", "BBBBBB00B00B000B_2",
                                 "AAAAAA00A00A000A"}))
        << "the clicks sorted the grid";
}

// Ticking or unticking all rows must leave three things alone: the sort order, the grid's current
// cell and the data set's cursor. The test first sets the last two to different rows, so that
// neither can pass by following the other.
TEST_P(BatchFormTest, SelectAllAndNoneKeepTheSortedGridOnItsRow)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        TBatchForm& f = Avvia(d);
        f.Grid->sortByColumn(f.TV()->FieldByName("cognome").Index(), Qt::AscendingOrder);
        const QStringList ordine = chiaviGriglia(f);
        EXPECT_EQ(ordine.first(), QStringLiteral("BBBBBB00B00B000B_2")) << "BIANCHI first";
        const int colonna = f.TV()->FieldByName("nome").Index();
        // The grid's cell goes to row 3, ROSSI, while the tick on the next line puts the data set
        // on row 1, GIALLI.
        f.Grid->setCurrentIndex(f.Proxy()->index(3, colonna));
        f.SelezionaRiga(1, true); // a tick moves the rows' cursor to its row
        const QString corrente = f.TV()->FieldByName("key1").AsString();
        // The first pass starts from a single tick, the second clears them all, and the third
        // starts from none, so each button is tried from a different state.
        for (const auto& [bottone, attese] : {std::pair{f.ButtonSelTutti, 5}, std::pair{f.ButtonDeselTutti, 0},
                                              std::pair{f.ButtonSelTutti, 5}}) {
            bottone->click();
            EXPECT_EQ(selezionate(f), attese) << bottone->text().toStdString();
            EXPECT_EQ(chiaviGriglia(f), ordine) << bottone->text().toStdString();
            EXPECT_EQ(f.Grid->currentIndex().row(), 3) << bottone->text().toStdString();
            EXPECT_EQ(f.Grid->currentIndex().column(), colonna) << bottone->text().toStdString();
            EXPECT_EQ(f.TV()->FieldByName("key1").AsString(), corrente) << bottone->text().toStdString();
        }
        // one box unticked afterwards still counts
        f.SelezionaRiga(0, false);
        EXPECT_EQ(selezionate(f), 4);
        // Closes the window without a run, since "Elabora" was never pressed.
        return int(QDialog::Rejected);
    });
    // The callback is never reached here, but it has to be given: with no callback at all the
    // window would not open.
    esegui([](const QString&, bool, bool) { return 0; });
}

// The same five rows with the number as key. As text the highest value would be "3", and the range
// from "2" to "10" would be empty because "10" sorts before "2". As numbers the bounds are 1 and
// 20, and the range takes in 2, 3 and 10.
TEST_P(BatchFormTest, NumericKeysCompareAsNumbers)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        TBatchForm& f = Avvia(d);
        EXPECT_EQ(f.EditStart->text(), QStringLiteral("1"));
        EXPECT_EQ(f.EditEnd->text(), QStringLiteral("20"));
        f.EditStart->setText(QStringLiteral("2"));
        f.EditEnd->setText(QStringLiteral("10"));
        // setText does not emit editingFinished, so the query for the new bounds is asked for by
        // hand.
        f.CreateBatchQuery(true);
        QStringList cognomi;
        for (int i = 0; i < f.Proxy()->rowCount(); ++i)
            cognomi << f.Proxy()->index(i, f.TV()->FieldByName("cognome").Index()).data().toString();
        // Sorted before the comparison, as this test is about which rows are in the range and not
        // about their order.
        cognomi.sort();
        EXPECT_EQ(cognomi, (QStringList{"BIANCHI", "GIALLI", "VERDI"}));
        return int(QDialog::Rejected);
    });
    esegui([](const QString&, bool, bool) { return 0; }, {}, true, false, QStringLiteral("numero"), true);
}

// Stopping is tried by the button and by closing the window, each with both answers. The key in
// progress is always finished: "Fine" leaves two keys done and a false result, "Riprendi" carries
// on to all five and a true one.
TEST_P(BatchFormTest, InterrompiAsksAndFineStopsBeforeTheNextKey)
{
    // One way of interrupting a run, with the keys and the result expected from it.
    struct Caso {
        int risposta;
        QStringList attese;
        bool risultato;
        bool chiudeFinestra; // the window's close button instead of "Interrompi"
    };
    const QStringList tutte{"AAAAAA00A00A000A", "BBBBBB00B00B000B_2", "CCCCCC00C00C000C", "MMMMMM00M00M000M",
                            "ZZZZZZ00Z00Z000Z"};
    for (const Caso& c : {Caso{MR_CANCEL, tutte.mid(0, 2), false, false}, Caso{MR_OK, tutte, true, false},
                          Caso{MR_CANCEL, tutte.mid(0, 2), false, true}, Caso{MR_OK, tutte, true, true}}) {
        QStringList chiamate;
        TBatchForm* form = nullptr;
        ui->dialogScripts.push_back([&](QDialog& d) {
            TBatchForm& f = Avvia(d);
            form = &f;
            f.SelDeselTutti(true);
            f.ButtonElabora->click();
            return d.result();
        });
        // Queued before the run starts, because the question comes up in the middle of it, when
        // the test has no other chance to answer.
        ui->questionAnswers.push_back(c.risposta);
        const bool esito = esegui([&](const QString& key, bool, bool) {
            chiamate << key;
            // The window is handled from within the callback, which is the moment a real operator
            // would find the run busy. The same button that started the run carries the other
            // caption until it ends.
            if (chiamate.size() == 2) {
                // the operator presses the button while the second key is processed
                EXPECT_EQ(form->ButtonElabora->text(), QStringLiteral("Interrompi"));
                if (c.chiudeFinestra)
                    form->reject();
                else
                    form->ButtonElabora->click();
            }
            return 0;
        });
        EXPECT_EQ(esito, c.risultato);
        EXPECT_EQ(chiamate, c.attese);
        const auto* q = ui->last(QStringLiteral("question"));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->text, QStringLiteral("Ripredere l'esecuzione?"));
        EXPECT_EQ(q->kind, MSG_KIND_ATTENZIONE);
        EXPECT_EQ(q->buttons, (QStringList{"Riprendi", "Fine"}));
        EXPECT_EQ(q->defaultIndex, 0);
    }
}

// A callback that returns -1 and one that throws have the same outcome on the first key: the run
// ends there, nothing counts as processed, and the window stays open with its button back to
// "Elabora".
TEST_P(BatchFormTest, StopOrFailureOnTheFirstKeyKeepsTheWindowOpen)
{
    struct Caso {
        bool lancia;
    };
    for (const Caso& c : {Caso{false}, Caso{true}}) {
        int chiamate = 0;
        bool apertaDopo = false;
        ui->dialogScripts.push_back([&](QDialog& d) {
            TBatchForm& f = Avvia(d);
            f.SelDeselTutti(true);
            f.ButtonElabora->click();
            // Read inside the script, straight after the run, since by the time the call returns
            // the window is gone whatever happened.
            apertaDopo = d.isVisible();
            EXPECT_EQ(f.ButtonElabora->text(), QStringLiteral("Elabora"));
            return d.result();
        });
        EXPECT_FALSE(esegui([&](const QString&, bool, bool) -> int {
            ++chiamate;
            if (c.lancia)
                throw std::runtime_error("guasto");
            return -1;
        }));
        // One call although five rows were ticked: the other four are not tried.
        EXPECT_EQ(chiamate, 1);
        EXPECT_TRUE(apertaDopo);
        // Shorter than the text given when no row is ticked, which also explains how to tick them.
        EXPECT_EQ(ui->shown.back().text, QStringLiteral("Nessun identificativo elaborato"));
        // The current declarant comes back even when the callback left by an exception.
        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, QStringLiteral("CORRENTE_1"));
    }
}

TEST_P(BatchFormTest, EachKeyLockedForItsCallAndAKeyInUseIsNotTakenAsDone)
{
    avviaLock();
    ASSERT_FALSE(HasFatalFailure());
    // The other workstation takes the third key before the run starts, so the run meets it with
    // two keys done and two still to go.
    ASSERT_EQ(altro->StartLockKey("CCCCCC00C00C000C", "altro lavoro", 1000), LOCK_CONCESSO);
    ui->retryGiveUpAfter = 1;
    ui->questionAnswers.push_back(MR_YES); // "Interrompere l'operazione?" in the lock window
    QStringList chiamate;
    int rifiutiAltri = 0;
    ui->dialogScripts.push_back([](QDialog& d) {
        TBatchForm& f = Avvia(d);
        f.SelDeselTutti(true);
        f.ButtonElabora->click();
        return d.result();
    });
    const bool esito = esegui(
        [&](const QString& key, bool, bool) {
            // The refused key must not show up in this list, as its callback is not to be called
            // without the lock.
            chiamate << key;
            // held by this workstation while its call runs
            rifiutiAltri += altro->StartLockKey(key, "prova", 1000) == LOCK_IN_USO ? 1 : 0;
            return 0;
        },
        {}, true, true);
    EXPECT_EQ(chiamate, (QStringList{"AAAAAA00A00A000A", "BBBBBB00B00B000B_2", "MMMMMM00M00M000M", "ZZZZZZ00Z00Z000Z"}));
    // One refusal for each of the four keys called. A lower number would mean that a key was
    // processed while another workstation could still take it.
    EXPECT_EQ(rifiutiAltri, 4);
    EXPECT_FALSE(esito) << "a run that passed over a key is not whole";
    bool detto = false;
    // The warning is looked for among everything shown, because the lock window and its question
    // are recorded there too.
    for (const auto& s : ui->shown)
        detto = detto || (s.what == QLatin1String("message") && s.text.contains(QLatin1String("CCCCCC00C00C000C"))
                          && s.kind == MSG_KIND_ATTENZIONE);
    EXPECT_TRUE(detto);
    // released after each call
    EXPECT_EQ(altro->StartLockKey("AAAAAA00A00A000A", "prova", 1000), LOCK_CONCESSO);
}

namespace {

// The lock list of the database, until its server goes away.
class ListaCheSiPerde : public TLockBackend {
public:
    // Takes over the real backend, but holds the switch by reference: the test cuts the server off
    // by setting its own variable after the backend has been handed over.
    ListaCheSiPerde(std::unique_ptr<TLockBackend> vera, const bool& persa) : m_vera(std::move(vera)), m_persa(persa) {}
    QString NomeSemaforo() const override { return m_vera->NomeSemaforo(); }
    QString NomeTabellaLocks() const override { return m_vera->NomeTabellaLocks(); }
    void CreaTabellaLocks() override { m_vera->CreaTabellaLocks(); }
    void ApriTabellaLocks() override { m_vera->ApriTabellaLocks(); }
    void ChiudiTabellaLocks() override { m_vera->ChiudiTabellaLocks(); }
    bool Aperta() const override { return m_vera->Aperta(); }
    // The one call that differs from the real backend. Once the switch is on it throws a
    // connection error instead of answering false, so that a lost server can be told from a
    // semaphore that is merely taken.
    bool ProvaSemaforo() override
    {
        if (m_persa)
            throw EDatabaseError(QStringLiteral("Server non raggiungibile: 127.0.0.1:5432"), TTipoErroreDB::Connessione);
        return m_vera->ProvaSemaforo();
    }
    bool RilasciaSemaforo() override { return m_vera->RilasciaSemaforo(); }
    QString LeggiTesto() override { return m_vera->LeggiTesto(); }
    void ScriviTesto(const QString& testo) override { m_vera->ScriviTesto(testo); }
    void Ricrea() override { m_vera->Ricrea(); }
    QString Sessione() override { return m_vera->Sessione(); }
    bool SessioneViva(const QString& sessione) override { return m_vera->SessioneViva(sessione); }

private:
    std::unique_ptr<TLockBackend> m_vera;
    const bool& m_persa;
};

} // namespace

// The server of the lock list gone part way through a run: the run stops there, told
// once why; the keys after it were not reached, and none is said to be in use by
// another user.
TEST_P(BatchFormTest, LockListOutOfReachStopsTheRunAndNoKeyIsInUse)
{
    bool persa = false;
    ASSERT_TRUE(InitLocksConBackend(std::make_unique<ListaCheSiPerde>(CreaLockBackend(db->ParametriServer(), nomeDb), persa),
                                    {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
    ui->dialogScripts.push_back([](QDialog& d) {
        TBatchForm& f = Avvia(d);
        f.SelDeselTutti(true);
        f.ButtonElabora->click();
        return d.result();
    });
    QStringList chiamate;
    const bool esito = esegui(
        [&](const QString& key, bool, bool) {
            chiamate << key;
            // Turned on during the second key's call. Its work still completes, and the next
            // attempt on the semaphore fails, so the third key is never called.
            persa = chiamate.size() == 2;
            return 0;
        },
        {}, true, true);
    EXPECT_FALSE(esito) << "a run that stopped part way is not whole";
    EXPECT_EQ(chiamate, (QStringList{"AAAAAA00A00A000A", "BBBBBB00B00B000B_2"}));
    QStringList detto;
    // Windows are recorded in the same list, so only messages and questions are kept for the
    // count.
    for (const auto& s : ui->shown)
        if (s.what == QLatin1String("message") || s.what == QLatin1String("question"))
            detto << s.text;
    // Fatal, because the lines below read the first element. More than one text would mean that
    // the loss was reported again for later keys.
    ASSERT_EQ(detto.size(), 1) << detto.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(detto[0].contains(QStringLiteral("Server non raggiungibile"))) << detto[0].toStdString();
    EXPECT_FALSE(detto[0].contains(QStringLiteral("in uso")));
}

// With ExpoZR set there is no window and so no ticks: all five rows are run, and the list
// announced before the first key is the same as the keys called. The first callback may be null as
// long as the one taking parameters is given.
TEST_P(BatchFormTest, UnattendedExportRunsEveryRowWithoutAWindow)
{
    PrgConf.CommandLine.ExpoZR = true;
    TParamsEventBatchForm visti;
    int valore = 7;
    QStringList chiamate;
    QStringList previste;
    EXPECT_TRUE(ExecuteBatchFormParams(
        nullptr,
        [&](TParamsEventBatchForm& p) {
            chiamate << p.Key;
            // Keeps the parameters of the last call for the checks after the run.
            visti = p;
            return 0;
        },
        {&valore}, false, true, false, {}, "Selezione", false, "key1", "elenco", {}, true,
        [&](const QStringList& chiavi) { previste = chiavi; }));
    EXPECT_EQ(chiamate.size(), 5);
    EXPECT_EQ(previste, chiamate);
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    ASSERT_EQ(visti.Data.size(), 1u);
    // The caller's pointer arrives unchanged, so a callback can reach the caller's own data
    // through it.
    EXPECT_EQ(visti.Data[0], &valore);
    EXPECT_NE(visti.DataSet, nullptr);
}

// Two windows are open at once here. A script queued from inside the batch window's script is used
// by the list that the next key press or click opens.
TEST_P(BatchFormTest, BoundPickedFromTheListTicksTheNewRange)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        TBatchForm& f = Avvia(d);
        // the list opens on the current bound; the operator picks the row of MMM...
        ui->dialogScripts.push_back([](QDialog& lista) {
            auto& g = dynamic_cast<TDBGridForm&>(lista);
            EXPECT_TRUE(g.windowTitle().contains(QLatin1String("Selezione:")));
            EXPECT_EQ(g.DataSet()->FieldByName("key1").AsString(), QStringLiteral("AAAAAA00A00A000A"));
            // The operator's choice is made by moving the list's data set; OK then takes the row
            // the cursor is on.
            g.DataSet()->Locate("key1", QStringLiteral("MMMMMM00M00M000M"));
            g.ButtonOk->click();
            return lista.result();
        });
        f.EditStart->setFocus();
        QTest::keyClick(f.EditStart, Qt::Key_F8);
        EXPECT_EQ(f.EditStart->text(), QStringLiteral("MMMMMM00M00M000M"));
        // The picked key is the new lower bound and belongs to the range itself, which leaves two
        // rows, both ticked.
        EXPECT_EQ(chiaviGriglia(f), (QStringList{"MMMMMM00M00M000M", "ZZZZZZ00Z00Z000Z"}));
        EXPECT_EQ(selezionate(f), 2);
        // "A:" below "Da:" pulls "Da:" down with it
        ui->dialogScripts.push_back([](QDialog& lista) {
            auto& g = dynamic_cast<TDBGridForm&>(lista);
            g.DataSet()->First();
            g.ButtonOk->click();
            return lista.result();
        });
        // "B" sorts before the "MMMMMM00M00M000M" just picked as lower bound, which would leave
        // the range upside down. The check after the list closes finds the lower bound at the same
        // "B".
        f.EditEnd->setText(QStringLiteral("B"));
        f.ButtonEditEnd->click();
        EXPECT_EQ(f.EditStart->text(), QStringLiteral("B"));
        return int(QDialog::Rejected);
    });
    esegui([](const QString&, bool, bool) { return 0; });
}

TEST_P(BatchFormTest, ExportOfTheTickedRowsNeedsATick)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        TBatchForm& f = Avvia(d);
        // Queued ahead of the click, as the options window opens inside it.
        ui->dialogScripts.push_back([](QDialog& opzioni) {
            auto& o = dynamic_cast<TGridExportForm&>(opzioni);
            o.RadioSelezionato->setChecked(true);
            o.ButtonOk->click();
            return opzioni.result();
        });
        f.EsportaExcel->click();
        EXPECT_EQ(ui->shown.back().text, QStringLiteral("Nessun elemento selezionato"));
        // The refusal comes before a file is asked for.
        EXPECT_EQ(ui->count(QStringLiteral("file")), 0);
        return int(QDialog::Rejected);
    });
    esegui([](const QString&, bool, bool) { return 0; });
}

} // namespace
