/*
 * Runs the table editor window and the server information window against a test database and
 * checks both what they show and what they store. An editor test queues a script in
 * ui->dialogScripts and then calls ViewEditDBGridForm; the script receives the opened dialog,
 * presses its buttons and returns the dialog's result. The script has to be queued before the
 * call, because the window has already closed when the call returns. Changes are then read back
 * with separate queries on the same database, which the fixture publishes through UniDB. The
 * server information window is built and driven directly, without a script.
 */
#include "StampaQString.h"
#include "database/DbFixture.h"
#include "database/engine/LibDBApi.h"
#include "database/windows/LibEditDBGridForm.h"
#include "database/windows/LibServerInfoForm.h"
#include "frame/LibGlobals.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class EditorTabella : public DbTest {
protected:
    void SetUp() override
    {
        // Runs before UniDB and InterfacciaAttiva are set below, so the values given there are the
        // last ones written.
        ResetFrameGlobals();
        DbTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would go on with a database that may not be open.
        if (HasFatalFailure())
            return;
        // A borrowed pointer: the fixture's db stays the owner. Free functions such as EseguiQuery
        // take no database argument, so they depend on this global.
        UniDB = db.get();
        InterfacciaAttiva = true;
        esegui(TIstruzioneSQL("create table voci (key1 varchar(16) not null unique, descr varchar(40), "
                              "gruppo varchar(4))"));
        // The tests count on these rows: three in all, two in group B, A01 first and B02 last in
        // key order. Adding a row changes the expected totals and key lists below.
        for (const auto& [k, d, g] : std::vector<std::tuple<QString, QString, QString>>{
                 {"A01", "PRIMA", "A"}, {"B01", "SECONDA", "B"}, {"B02", "TERZA", "B"}})
            esegui(TIstruzioneSQL("insert into voci (key1, descr, gruppo) values (?, ?, ?)", {k, d, g}));
    }
    void TearDown() override
    {
        // Cleared before the base TearDown, so that the global does not outlast the database it
        // points to.
        UniDB = nullptr;
        ResetFrameGlobals();
        DbTest::TearDown();
    }

    static TEditDbGridForm& Form(QDialog& d)
    {
        // The pointer form of dynamic_cast gives null for another kind of dialog. The exception
        // replaces an ASSERT, which can't be used in a function that returns a value.
        auto* f = dynamic_cast<TEditDbGridForm*>(&d);
        if (!f)
            throw std::runtime_error("finestra inattesa");
        return *f;
    }
    // Types the text into the cell's editor, as the keyboard would, and confirms it.
    static void digita(QTableView* vista, const QModelIndex& cella, const QString& testo, bool conferma = true)
    {
        vista->setCurrentIndex(cella);
        // Making the cell current may already have opened its editor, depending on the view's edit
        // triggers, so edit() is called only when no QLineEdit is found under the viewport.
        auto* editor = vista->viewport()->findChild<QLineEdit*>();
        if (!editor) {
            vista->edit(cella);
            editor = vista->viewport()->findChild<QLineEdit*>();
        }
        // Leaves only this helper when it fails; the calling script carries on with its next step.
        ASSERT_NE(editor, nullptr);
        // With the old text selected the first typed letter replaces it: "abc" typed over "PRIMA"
        // leaves "abc", not a mix of the two.
        editor->selectAll();
        for (const QChar c : testo) {
            // The line edit inserts the text carried by the event, so key code 0 is enough and
            // letters such as "è" need no key of their own.
            QKeyEvent premuto(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &premuto);
        }
        // Leaves the editor open with its text not yet committed, the state the test on closing
        // the window starts from.
        if (!conferma)
            return;
        QKeyEvent invio(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &invio);
        // The delegate commits the editor's text on a queued call.
        QApplication::processEvents();
    }
    // Panel row of a field (one row per field, in the table's order).
    static QModelIndex pannello(TEditDbGridForm& f, int campo) { return f.PannelloRecord->model()->index(campo, 0); }
    QStringList chiavi() const
    {
        // Reads the keys from the table and not from the window, so the result shows what was
        // really stored. The order by lets the tests compare whole lists.
        QStringList r;
        TUniQuery* q = EseguiQuery("select key1 from voci order by key1");
        for (q->First(); !q->Eof(); q->Next())
            r << q->Fields(0).AsString();
        TUniQuery* c = q;
        ChiudiDataSet(c);
        return r;
    }
};

} // namespace

TEST_P(EditorTabella, TypedLettersAreStoredUpperCaseOnlyAfterModifica)
{
    struct Caso {
        QString digitato;
        QString salvato;
    };
    // Both cases write to row A01, so the second starts from the "ABC" left by the first. In the
    // second the plain letters are raised while "è" keeps its case.
    const std::vector<Caso> casi{{"abc", "ABC"}, {"via è 1b", "VIA è 1B"}};
    for (const Caso& c : casi) {
        // The script captures c by reference. That holds because it runs inside the
        // ViewEditDBGridForm call of the same turn of the loop.
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& f = Form(d);
            f.show();
            // The call below passes an empty title, so the caption is made from the table's name.
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Manutenzione della tabella: voci"));
            EXPECT_TRUE(f.CheckCelleAutodimensionate->isChecked());
            EXPECT_EQ(f.StatusBar->text(), QStringLiteral(" Totale elementi: 3"));
            QAbstractItemModel* m = f.Grid->model();
            const QModelIndex cella = m->index(0, 1);
            // Browsing: neither grid nor panel takes a value.
            EXPECT_FALSE(m->flags(cella) & Qt::ItemIsEditable);
            EXPECT_FALSE(f.PannelloRecord->model()->flags(pannello(f, 1)) & Qt::ItemIsEditable);
            f.ButtonModifica->click();
            EXPECT_TRUE(m->flags(cella) & Qt::ItemIsEditable);
            digita(f.Grid, cella, c.digitato);
            f.ButtonSalva->click();
            EXPECT_EQ(f.Tabella->State(), dsBrowse);
            f.ButtonOK->click();
            // ButtonOK has already closed the dialog here, as click() runs its handler before
            // returning; OK is what makes ViewEditDBGridForm return true.
            return f.result();
        });
        EXPECT_TRUE(ViewEditDBGridForm(QStringLiteral("voci"), {}, -1, QString(), true));
        EXPECT_EQ(valore(TIstruzioneSQL("select descr from voci where key1 = ?", {"A01"})).toString(), c.salvato);
    }
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(EditorTabella, ARowWithoutKeyIsNotWrittenAndClosingWritesTheRowBeingAdded)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        QAbstractItemModel* p = f.PannelloRecord->model();
        EXPECT_EQ(p->headerData(0, Qt::Vertical).toString(), QStringLiteral("Codice"));
        for (const QString& chiave : {QString(), QStringLiteral("   ")}) {
            f.ButtonAggiungi->click();
            EXPECT_TRUE(p->setData(pannello(f, 0), chiave));
            EXPECT_TRUE(p->setData(pannello(f, 1), QStringLiteral("SENZA CHIAVE")));
            f.ButtonSalva->click();
            // The pointer is tested inside the expression because ASSERT_NE can't be used in a
            // lambda that returns a value.
            const auto* m = ui->last(QStringLiteral("message"));
            EXPECT_TRUE(m && m->text == QStringLiteral("Campo [Codice] non assegnato")
                        && m->kind == MSG_KIND_INFORMAZIONE);
            // The refused row is dropped, not left pending, so the next turn can press Aggiungi
            // again from the browse state.
            EXPECT_EQ(f.Tabella->State(), dsBrowse);
        }
        // A row still being added when the window closes is written, with the cell still open.
        f.ButtonAggiungi->click();
        digita(f.PannelloRecord, pannello(f, 0), QStringLiteral("c01"), false);
        f.ButtonChiudi->click();
        return f.result();
    });
    // False only says that the window was left with Chiudi and not with OK. The row is written all
    // the same, as the key list below shows: "c01" arrives as C01.
    EXPECT_FALSE(ViewEditDBGridForm(QStringLiteral("voci"), {QStringLiteral("Codice")}, -1, QString(), true));
    EXPECT_EQ(chiavi(), QStringList({"A01", "B01", "B02", "C01"}));
    // One message for each blank key, the empty one and the three spaces; closing with a valid row
    // adds none.
    EXPECT_EQ(ui->count(QStringLiteral("message")), 2);
}

TEST_P(EditorTabella, ADuplicateKeyIsRefusedWithItsMessage)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        // Moves to B02, so that giving it the key A01 breaks the unique constraint on key1.
        f.ButtonUltimo->click();
        f.ButtonModifica->click();
        EXPECT_TRUE(f.PannelloRecord->model()->setData(pannello(f, 0), QStringLiteral("A01")));
        f.ButtonSalva->click();
        const auto* m = ui->last(QStringLiteral("message"));
        EXPECT_TRUE(m && m->text == QStringLiteral("L'identificativo [A01] esiste già") && m->kind == MSG_KIND_ERRORE
                    && m->title == QStringLiteral("Errore"));
        // The edit is dropped: the row shows its own key again.
        EXPECT_EQ(f.Tabella->State(), dsBrowse);
        EXPECT_EQ(f.Tabella->FieldByName(QStringLiteral("key1")).AsString(), QStringLiteral("B02"));
        f.ButtonOK->click();
        return f.result();
    });
    EXPECT_TRUE(ViewEditDBGridForm(QStringLiteral("voci"), {}, -1, QStringLiteral("Voci"), true));
    EXPECT_EQ(chiavi(), QStringList({"A01", "B01", "B02"}));
}

TEST_P(EditorTabella, FilterShowsTheMatchingRowsOrEveryRowForAFieldWithoutColumn)
{
    struct Caso {
        QString campo;
        QString valore;
        int righe;
        bool pannello;
    };
    // A known column with a value filters and hides the panel: "B" gives 2 rows. An unknown column
    // or an empty value leaves all 3 rows and shows the panel. The quote in the last case belongs
    // to the value, which matches no group, so it gives 0 rows and neither 3 nor an SQL error.
    const std::vector<Caso> casi{
        {"gruppo", "B", 2, false}, {"manca", "B", 3, true}, {"gruppo", "", 3, true}, {"gruppo", "B' or 1=1", 0, false}};
    for (const Caso& c : casi) {
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& f = Form(d);
            f.show();
            EXPECT_EQ(f.Grid->model()->rowCount(), c.righe) << c.campo.toStdString();
            EXPECT_EQ(f.StatusBar->text(), QStringLiteral(" Totale elementi: %1").arg(c.righe));
            // isVisible() is true only when the parents are visible too, so this check needs the
            // show() above.
            EXPECT_EQ(f.PannelloRecord->isVisible(), c.pannello);
            f.ButtonChiudi->click();
            return f.result();
        });
        EXPECT_FALSE(ViewEditDBGridForm(QStringLiteral("voci"), {}, -1, QString(), true, c.campo, c.valore));
    }
}

TEST_P(EditorTabella, ColumnsFillTheGridBelowSixAndCaptionsRelabelTheFirstOnes)
{
    esegui("create table larga (key1 varchar(4), c2 varchar(4), c3 varchar(4), c4 varchar(4), c5 varchar(4), "
           "c6 varchar(4))");
    esegui("create table stretta (key1 varchar(4), c2 varchar(4), c3 varchar(4), c4 varchar(4), c5 varchar(4))");
    // The two sides of the limit: five columns are stretched over the grid, six are not.
    for (const auto& [tabella, riempie] : std::vector<std::pair<QString, bool>>{{"stretta", true}, {"larga", false}}) {
        // A structured binding can't be captured by name in C++17, so both values are copied into
        // captures of the same name.
        ui->dialogScripts.push_back([&, tabella = tabella, riempie = riempie](QDialog& d) {
            auto& f = Form(d);
            f.show();
            QHeaderView* h = f.Grid->horizontalHeader();
            EXPECT_EQ(h->sectionResizeMode(0) == QHeaderView::Stretch, riempie) << tabella.toStdString();
            QAbstractItemModel* m = f.Grid->model();
            EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Codice"));
            EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Secondo"));
            // Only two captions are passed, so the third column keeps its field name.
            EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("c3"));
            EXPECT_GE(f.width(), 786);
            f.ButtonOK->click();
            return f.result();
        });
        EXPECT_TRUE(ViewEditDBGridForm(tabella, {QStringLiteral("Codice"), QStringLiteral("Secondo")}, -1, QString(), true));
    }
}

TEST_P(EditorTabella, AMissingTableIsSaidAndGivesFalse)
{
    // No script is queued, because no window may open; the dialog count of 0 below confirms it.
    EXPECT_FALSE(ViewEditDBGridForm(QStringLiteral("non_esiste"), {}, -1, QString(), true));
    const auto* m = ui->last(QStringLiteral("message"));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->text.startsWith(QStringLiteral("Tabella non trovata"))) << m->text.toStdString();
    EXPECT_TRUE(m->text.endsWith(QStringLiteral("non_esiste")));
    EXPECT_EQ(m->kind, MSG_KIND_INFORMAZIONE);
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
}

TEST_P(EditorTabella, CercaHandsTheFocusedColumnToTheFindWindow)
{
    QStringList cercati;
    // Stands in for the find window and records what it would receive: the field name first, then
    // its caption.
    SetExecuteFindDBFormHook([&](TDataSet* ds, const QString& campo, const QString& didascalia) {
        cercati << campo << didascalia;
        EXPECT_EQ(ds->RecordCount(), 3);
    });
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        // Column 1 is descr, captioned "Descrizione" in the call below, so the hook has to get
        // that pair and not the first column's.
        f.Grid->setCurrentIndex(f.Grid->model()->index(1, 1));
        f.ButtonCerca->click();
        f.ButtonOK->click();
        return f.result();
    });
    EXPECT_TRUE(ViewEditDBGridForm(QStringLiteral("voci"), {QStringLiteral("Codice"), QStringLiteral("Descrizione")}, -1,
                                   QString(), true));
    // The hook holds a reference to the local cercati, so it must be gone before the test ends.
    SetExecuteFindDBFormHook(nullptr);
    EXPECT_EQ(cercati, QStringList({"descr", "Descrizione"}));
}

TEST_P(EditorTabella, ServerInformationColumnsFollowTheResult)
{
    TServerInfoForm f;
    QString dieci = QStringLiteral("select 1 as c1");
    // arg() replaces both %1 marks in one go, giving "select 1 as c1, 2 as c2" and so on up to "10
    // as c10".
    for (int i = 2; i <= 10; ++i)
        dieci += QStringLiteral(", %1 as c%1").arg(i);
    f.AggiornaTreeList(dieci + QStringLiteral(", 11 as c11"));
    EXPECT_EQ(f.TreeList->columnCount(), 11);
    EXPECT_NE(f.TreeList->header()->sectionResizeMode(0), QHeaderView::Stretch);
    // Ten columns after eleven: the stretched layout has to come back on a tree that was just
    // filled without it.
    f.AggiornaTreeList(dieci);
    EXPECT_EQ(f.TreeList->columnCount(), 10);
    EXPECT_EQ(f.TreeList->header()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(f.TreeList->headerItem()->text(9), QStringLiteral("c10"));
    EXPECT_EQ(f.TreeList->topLevelItem(0)->text(9), QStringLiteral("10"));
    EXPECT_EQ(f.StatusBar->text(), QStringLiteral("Totale elementi: 1"));
    // A statement that fails leaves the last result in place.
    f.AggiornaTreeList(QStringLiteral("select * from tabella_che_non_esiste"));
    EXPECT_EQ(f.TreeList->columnCount(), 10);
    EXPECT_EQ(f.TreeList->topLevelItemCount(), 1);
}

TEST_P(EditorTabella, EveryServerQuestionRunsOnTheEngine)
{
    TServerInfoForm f;
    // Taken before the loop, so that only errors raised by the questions themselves count.
    const int errori = erroriMostrati();
    for (int i = 0; i < f.Pulsanti.size(); ++i) {
        f.Pulsanti[i]->click();
        // Exactly one button may stay down, the one just pressed.
        for (int k = 0; k < f.Pulsanti.size(); ++k)
            EXPECT_EQ(f.Pulsanti[k]->isChecked(), k == i);
        EXPECT_EQ(f.LabelHeader->text(), QLatin1Char(' ') + f.Pulsanti[i]->text());
        EXPECT_EQ(erroriMostrati(), errori) << f.Pulsanti[i]->text().toStdString();
    }
    // The buttons are picked by position here and below, so a change in their order breaks these
    // checks.
    f.Pulsanti[0]->click();
    EXPECT_GE(f.TreeList->topLevelItemCount(), 1);
    f.Pulsanti[8]->click(); // "Data ora"
    EXPECT_EQ(f.TreeList->headerItem()->text(0), QStringLiteral("dataoraserver"));
    EXPECT_EQ(f.TreeList->topLevelItemCount(), 1);
    // Neither engine has a counterpart: an empty list.
    f.Pulsanti[4]->click(); // "Servizi"
    // The tree held a one-row answer just before, so zero columns show that it was emptied and not
    // left as it was.
    EXPECT_EQ(f.TreeList->columnCount(), 0);
    EXPECT_EQ(f.StatusBar->text(), QStringLiteral("Totale elementi: 0"));
}

DZ_DB_TEST_SUITE(EditorTabella);
