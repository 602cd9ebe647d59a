/*
 * Drives the row selection dialog that ViewSelectForm opens over a query, and checks what it hands
 * back. The fixture fills a table with six rows and keeps the query over it in dati. A test first
 * queues a script in ui->dialogScripts, then calls ViewSelectForm; the script receives the open
 * dialog, works its controls, and closes it with a button. On confirmation a virtual table comes
 * back, with the ticks in its camposelezione field, and the test releases it with UnlockTabella;
 * cancelling gives a null pointer.
 */
#include "StampaQString.h"
#include "database/DbFixture.h"
#include "database/engine/LibDBApi.h"
#include "database/windows/LibSelectForm.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibGlobals.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {

class SelectForm : public DbTest {
protected:
    // The frame globals are reset first, so nothing set by an earlier test counts. UniDB then
    // borrows the fixture's database, for the free functions such as EseguiQuery that are given no
    // connection.
    void SetUp() override
    {
        ResetFrameGlobals();
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        UniDB = db.get();
        InterfacciaAttiva = true;
        // The dialog shows this as its window title when ViewSelectForm gets an empty one.
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        // Twelve columns; the first is the key.
        QString colonne = QStringLiteral("create table elenco (codice varchar(16), cognome_nome varchar(40)");
        // Adds c3 to c12: with the two named columns that makes twelve, more than the dialog shows
        // unless all are asked for.
        for (int i = 3; i <= 12; ++i)
            colonne += QStringLiteral(", c%1 varchar(10)").arg(i);
        esegui(TIstruzioneSQL(colonne + QLatin1Char(')')));
        // Inserted out of key order, so the order seen in the grid comes from the query. The names
        // serve the search test: mixed case, "ab" at the start and in the middle, and an
        // apostrophe.
        for (const auto& [codice, nome] : std::vector<std::pair<QString, QString>>{
                 {"RSSMRA80A01H501U", "ROSSI MARIO"},
                 {"ABTLGU70B02F205X", "Abate Luigi"},
                 {"BNCNNA75C41L219Y", "BIANCHI ANNA"},
                 {"ABRSRA90D45A944Z", "ABRAMO SARA"},
                 {"CLBPLA60E10G273W", "COLABATE PAOLA"},
                 {"DORNNA88E50H501Q", "D'ORIA ANNA"}})
            esegui(TIstruzioneSQL("insert into elenco (codice, cognome_nome, c3) values (?, ?, 'x')", {codice, nome}));
        // The order by fixes the row numbers: the preselection flags and the row indexes in the
        // tests count on it.
        dati = EseguiQuery("select * from elenco order by codice");
        ASSERT_NE(dati, nullptr);
    }
    // dati is closed while UniDB still points at the database, and UniDB is cleared before the
    // base class takes it down. dati is null when SetUp stopped early.
    void TearDown() override
    {
        if (dati)
            ChiudiDataSet(dati);
        UniDB = nullptr;
        ResetFrameGlobals();
        DbTest::TearDown();
    }

    // Throws on another kind of dialog, since a reference cannot be null and the script could not
    // go on.
    static TSelectForm& Form(QDialog& d)
    {
        auto* f = dynamic_cast<TSelectForm*>(&d);
        if (!f)
            throw std::runtime_error("finestra inattesa");
        return *f;
    }
    // The key values of the visible rows whose flag is set, in order.
    static QStringList scelti(TDataSet& vt)
    {
        // Moves the cursor of vt and leaves it at the end.
        QStringList r;
        for (vt.First(); !vt.Eof(); vt.Next())
            if (vt.FieldByName(QStringLiteral("camposelezione")).AsBoolean())
                r << vt.FieldByName(QStringLiteral("codice")).AsString();
        return r;
    }
    // Sets the tick through the model's check state, as a click in column 0 would. riga counts the
    // rows now visible, so under a search it is not the row's place in the whole table.
    static void spunta(TSelectForm& f, int riga, bool valore)
    {
        QAbstractItemModel* m = f.Grid->model();
        m->setData(m->index(riga, 0), valore ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    static QStringList stato(const TSelectForm& f)
    {
        return {f.StatusBar[0]->text(), f.StatusBar[1]->text(), f.StatusBar[2]->text()};
    }

    // Held by the fixture from SetUp to TearDown; a test that replaces it must close the old one
    // first.
    TUniQuery* dati = nullptr;
};

TEST_P(SelectForm, ColumnsCaptionsAndPreselection)
{
    struct Caso {
        bool tutti;
        // One flag for each row in key order. {false, true} ticks row 1, ABTLGU, and rows beyond
        // the list stay unticked; flags beyond the sixth row, as in the first case, have no
        // effect.
        QList<bool> preselezione;
        // The tick column is counted too: 12 fields + 1 = 13 when tutti is set, otherwise the
        // first 10 + 1 = 11.
        int colonne;
        QStringList attesi;
    };
    // Rows in key order: ABRSRA, ABTLGU, BNCNNA, CLBPLA, DORNNA, RSSMRA.
    const std::vector<Caso> casi{
        {false, {true, false, true, true, true, true, true, true, true}, 11,
         {"ABRSRA90D45A944Z", "BNCNNA75C41L219Y", "CLBPLA60E10G273W", "DORNNA88E50H501Q", "RSSMRA80A01H501U"}},
        {true, {false, true}, 13, {"ABTLGU70B02F205X"}},
        {false, {}, 11, {}},
    };
    for (const Caso& c : casi) {
        // Capturing c by reference is sound because the script runs inside the ViewSelectForm call
        // of this same pass.
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& f = Form(d);
            f.show();
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Dazaderuvuved 770 - 2025"));
            EXPECT_TRUE(f.GroupHeader->isHidden());
            QAbstractItemModel* m = f.Grid->model();
            EXPECT_EQ(m->columnCount(), c.colonne);
            EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Selezione"));
            EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Codice"));
            // An underscore of a caption shows as a blank; without a caption, the field's name.
            EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("cognome nome"));
            EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("c3"));
            // The list of searchable columns leaves out the tick column, hence one fewer than the
            // grid.
            EXPECT_EQ(f.EditColonna->count(), c.colonne - 1);
            EXPECT_EQ(f.EditColonna->currentText(), QStringLiteral("Codice"));
            EXPECT_EQ(m->rowCount(), 6);
            // In the first case n is 5, so the bar must read 5 selected and 6 - 5 = 1 not
            // selected.
            const int n = int(c.attesi.size());
            EXPECT_EQ(stato(f), QStringList({QStringLiteral("Totale: 6"), QStringLiteral("Selezionati: %1").arg(n),
                                             QStringLiteral("Non selezionati: %1").arg(6 - n)}));
            f.ButtonConferma->click();
            return f.result();
        });
        TVirtualTable* vt = ViewSelectForm(QString(), QString(), QString(), {QStringLiteral("Codice")}, dati,
                                           c.preselezione, c.tutti);
        ASSERT_NE(vt, nullptr);
        EXPECT_EQ(scelti(*vt), c.attesi);
        EXPECT_EQ(vt->RecordCount(), 6);
        // Also sets the caller's pointer to null, as the next line checks.
        UnlockTabella(vt);
        EXPECT_EQ(vt, nullptr);
    }
    EXPECT_EQ(dati->RecordCount(), 6); // the caller's data set is untouched
    // The tick field belongs to the virtual table alone and is not added to the query it was
    // filled from.
    EXPECT_EQ(dati->FindField(QStringLiteral("camposelezione")), nullptr);
}

TEST_P(SelectForm, SearchShowsRowsBeginningWithTheTextAndClearsTheTicks)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        EXPECT_FALSE(f.GroupHeader->isHidden());
        EXPECT_EQ(f.LabelHeader->text(), QStringLiteral("Dichiaranti"));
        EXPECT_EQ(f.Grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Stampa"));
        // Entry 1 is the second field, which is column 2 of the grid, since the list has no entry
        // for the tick column.
        f.EditColonna->setCurrentIndex(1);
        EXPECT_EQ(f.EditColonna->currentText(), QStringLiteral("cognome nome"));
        f.EditTesto->setText(QStringLiteral("ab"));
        // "Abate" and "ABRAMO", not "COLABATE" which only contains it; every tick cleared.
        EXPECT_EQ(f.Grid->model()->rowCount(), 2);
        EXPECT_EQ(stato(f), QStringList({QStringLiteral("Totale: 2"), QStringLiteral("Selezionati: 0"),
                                         QStringLiteral("Non selezionati: 2")}));
        f.ButtonSelezionaTutti->click();
        EXPECT_EQ(f.StatusBar[1]->text(), QStringLiteral("Selezionati: 2"));
        // Row 0 of the two found; the counter must follow a single tick as well as the button.
        spunta(f, 0, false);
        EXPECT_EQ(f.StatusBar[1]->text(), QStringLiteral("Selezionati: 1"));
        // An apostrophe is only a character to look for.
        f.EditTesto->setText(QStringLiteral("D'O"));
        EXPECT_EQ(f.Grid->model()->rowCount(), 1);
        EXPECT_EQ(f.StatusBar[1]->text(), QStringLiteral("Selezionati: 0"));
        // Emptying the text shows every row, again with no tick.
        f.EditTesto->clear();
        EXPECT_EQ(f.Grid->model()->rowCount(), 6);
        EXPECT_EQ(f.StatusBar[1]->text(), QStringLiteral("Selezionati: 0"));
        f.EditTesto->setText(QStringLiteral("ab"));
        // The rows found keep key order, ABRSRA then ABTLGU, so row 1 is the ABTLGU expected in
        // the result.
        spunta(f, 1, true);
        f.ButtonConferma->click();
        return f.result();
    });
    // All six rows start ticked, so the zero counted after the first search proves that searching
    // clears the ticks.
    TVirtualTable* vt = ViewSelectForm(QStringLiteral("Scelta"), QStringLiteral("Dichiaranti"), QStringLiteral("Stampa"),
                                       {}, dati, {true, true, true, true, true, true}, false);
    ASSERT_NE(vt, nullptr);
    // Handed over with the last search still applied.
    EXPECT_EQ(vt->RecordCount(), 2);
    EXPECT_EQ(scelti(*vt), QStringList{QStringLiteral("ABTLGU70B02F205X")});
    UnlockTabella(vt);
}

TEST_P(SelectForm, CancelledGivesNothingAndLocateCutsTheValue)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        // The value is longer than the 16-character field: cut, then found ignoring case.
        EXPECT_EQ(f.Grid->currentIndex().row(), 5);
        EXPECT_EQ(f.VT->FieldByName(QStringLiteral("codice")).AsString(), QStringLiteral("RSSMRA80A01H501U"));
        f.ButtonAnnulla->click();
        return f.result();
    });
    // The field name is given with blanks around it and must still be found. Cancelling returns
    // null, so there is no table to release.
    EXPECT_EQ(ViewSelectForm(QString(), QString(), QString(), {}, dati, {}, false, QString(), QStringLiteral(" codice "),
                             QStringLiteral("rssmra80a01h501uXYZ")),
              nullptr);
}

TEST_P(SelectForm, AnEmptyDataSetSaysSo)
{
    // The query from SetUp is closed before its pointer is reused; the new one goes into dati so
    // that TearDown closes it.
    ChiudiDataSet(dati);
    // No key has this value, so the query opens with no rows. Standard SQL takes double quotes for
    // a name, so the test counts on EseguiQuery reading them as text.
    dati = EseguiQuery("select * from elenco where codice = \"nessuno\"");
    ASSERT_NE(dati, nullptr);
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Form(d);
        f.show();
        EXPECT_FALSE(f.LabelNessunDato->isHidden());
        EXPECT_EQ(f.StatusBar[0]->text(), QStringLiteral("Totale: 0"));
        // With no rows there is nothing to tick, and the button must cope with that.
        f.ButtonSelezionaTutti->click();
        f.ButtonConferma->click();
        return f.result();
    });
    // The single flag has no row to apply to and must be ignored.
    TVirtualTable* vt = ViewSelectForm(QString(), QString(), QString(), {}, dati, {true}, false);
    // Confirming an empty list gives an empty table, not the null that stands for a cancelled
    // dialog.
    ASSERT_NE(vt, nullptr);
    EXPECT_EQ(vt->RecordCount(), 0);
    UnlockTabella(vt);
}

} // namespace

DZ_DB_TEST_SUITE(SelectForm);
