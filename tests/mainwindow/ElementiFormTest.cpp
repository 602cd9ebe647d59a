// Element maintenance on both engines over the test definitions (table 3 the
// declarants, table 12 an element table): renumbering chosen declarants, deleting
// chosen elements of one code.

#include "database/DefinizioniSupport.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibElementiForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// The initials put the three codes in the order A, B, C. The interruption test depends on it, as
// it expects A to be finished and C not to be reached.
const QString kA = QStringLiteral("AAAAAA00A00A000A");
const QString kB = QStringLiteral("BBBBBB00B00B000B");
// a code with both quote characters reaches the statements as a value
const QString kC = QStringLiteral("C'C\"C");

// Texts of one column from top to bottom, so a comparison checks the order of the rows along with
// their content.
QStringList testiColonna(const QTreeWidget* t, int colonna)
{
    QStringList r;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        r << t->topLevelItem(i)->text(colonna);
    return r;
}

QStringList intestazioni(const QTreeWidget* t)
{
    QStringList r;
    for (int c = 0; c < t->columnCount(); ++c)
        r << t->headerItem()->text(c);
    return r;
}

// The caller chooses the column to match because the trees differ. The tick is set on the item in
// column 0, so the form is notified as for a click; a text that is not found changes nothing.
void spunta(QTreeWidget* t, int colonna, const QString& testo)
{
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->text(colonna) == testo)
            t->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

// Shared by the check window and the deletion window: it shows the dialog, lets pending events run
// and then expects the type asked for, so a script meant for one window fails on the other.
template <class F>
F& Avvia(QDialog& d)
{
    d.show();
    QApplication::processEvents();
    auto* f = dynamic_cast<F*>(&d);
    EXPECT_NE(f, nullptr);
    return *f;
}

// Holds three declarants whose element numbers differ in their gaps. Like the windows it tests, it
// works through the global PrgConf and the global locks, so TearDown resets both.
class ElementiFormTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // The base SetUp may have stopped at a failed ASSERT, which does not end this function by
        // itself.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("denominaz");
        // Without a first-name field the list of declarants ends with the denomination column.
        PrgConf.CurrDich.NomeCampoNome.clear();
        const TIdentitaLock io{"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"};
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb), io));
        for (const QString& cf : {kA, kB, kC})
            esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {cf, "DITTA " + cf.left(1)}));
        // A: gaps; B: already 1..n; C: gaps, never ticked in the check
        elementi(kA, {2, 5, 9});
        // A code without gaps shows that renumbering leaves correct numbers as they are.
        elementi(kB, {1, 2, 3});
        elementi(kC, {4, 7});
    }
    void TearDown() override
    {
        // Done before the base TearDown because the lock backend was opened on this test's
        // database.
        ResetLocks();
        PrgConf.SelDich = TPrgConfSelDich();
        PrgConf.CurrDich = TPrgConfCurrDich();
        DefinizioniTest::TearDown();
    }
    // Each element carries its original number in qa001001, to follow it through a renumbering.
    void elementi(const QString& cf, const QList<int>& numeri)
    {
        // The original number is kept three times over: element 5 gets qa001001 = 50 and user
        // "utente5". The date is written as year, month, day, hour and minute, and the deletion
        // window shows it as 04/03/2025 15:30:00.
        for (int n : numeri)
            esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001, ultmoddate, username) "
                                  "values (?, ?, ?, ?, ?)",
                                  {cf, n, n * 10, "202503041530", "utente" + QString::number(n)}));
    }
    // "key2:original" of the code's elements in number order.
    QStringList righe(const QString& cf)
    {
        QStringList r;
        // The code is passed as a parameter, which lets kC with its two quote characters be read
        // like the others.
        TUniQuery* q = db->EseguiQuery(
            TIstruzioneSQL("select key2, qa001001 from prova_quadro_el where key1 = ? order by key2", {cf}), false, {},
            true);
        // A failed query yields an empty list; the tests expect rows, so it shows up as a failure.
        if (!q)
            return r;
        for (q->First(); !q->Eof(); q->Next())
            r << QString::number(q->Fields(0).AsInteger()) + ":" + QString::number(q->Fields(1).AsInteger());
        db->ChiudiDataSet(q);
        return r;
    }
};
DZ_DB_TEST_SUITE(ElementiFormTest);

TEST_P(ElementiFormTest, CheckRenumbersTickedDeclarantsInTickedTables)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Avvia<TCtrlElemForm>(d);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Controllo elementi"));
        EXPECT_EQ(intestazioni(f.TreeListDich), (QStringList{"Controlla", "Dichiarante", "Denominazione"}));
        EXPECT_EQ(intestazioni(f.TreeListElem), (QStringList{"Controlla", "Descrizione quadro", "Nome tabella"}));
        EXPECT_EQ(f.LabelDich->text(), QStringLiteral(" Elenco dichiaranti (3)"));
        EXPECT_EQ(f.LabelElem->text(), QStringLiteral(" Lista elementi (3)"));
        // The fixture puts elements into the first table only, but the check offers all three
        // element tables whether or not they hold rows.
        EXPECT_EQ(testiColonna(f.TreeListElem, 2),
                  (QStringList{"prova_quadro_el", "tel_registro_2025", "distinte_2025"}))
            << "table-id order";
        EXPECT_EQ(testiColonna(f.TreeListElem, 1).value(0), QStringLiteral("Tabella prova_quadro_el"));
        EXPECT_EQ(testiColonna(f.TreeListDich, 2).value(0), QStringLiteral("DITTA A"));
        EXPECT_TRUE(f.ProgressBar->isHidden());
        spunta(f.TreeListDich, 1, kA);
        spunta(f.TreeListDich, 1, kB);
        // Declarants are ticked and tables are not: half a selection must be refused without
        // touching the data, which the rows read below confirm.
        f.ButtonElabora->click();
        EXPECT_EQ(ui->shown.back().text,
                  QStringLiteral("Nessun dichiarante o quadro spuntato: spuntare quelli da controllare."))
            << "no table ticked: nothing done, and said so";
        EXPECT_EQ(righe(kA), (QStringList{"2:20", "5:50", "9:90"}));
        // Ticks all the tables at once, so the second attempt has both halves of the selection.
        f.ButtonSelElem->click();
        f.ButtonElabora->click();
        // Caption and selection buttons change during a run and have to be back once the click
        // returns, or the window could not be used again.
        EXPECT_EQ(f.ButtonElabora->text(), QStringLiteral("Elabora"));
        EXPECT_TRUE(f.ButtonSelDich->isEnabled());
        return int(QDialog::Rejected);
    });
    ControlloElementi(false);
    EXPECT_EQ(ui->count(QStringLiteral("question")), 0) << "asked only when the caller says so";
    EXPECT_EQ(ui->shown.back().title, QStringLiteral("Controllo elementi"));
    // The count covers the declarants examined, not those changed: B was already numbered 1 to 3
    // and is still one of the 2.
    EXPECT_EQ(ui->shown.back().text,
              QStringLiteral("Operazione completata\r\nElementi controllati e rinumerati per 2 dichiaranti."));
    // The part after the colon is the original number times ten. Element 5 of A was second in
    // order, so it reads "2:50" now.
    EXPECT_EQ(righe(kA), (QStringList{"1:20", "2:50", "3:90"})) << "order kept, gaps closed";
    EXPECT_EQ(righe(kB), (QStringList{"1:10", "2:20", "3:30"}));
    EXPECT_EQ(righe(kC), (QStringList{"4:40", "7:70"})) << "not ticked";
}

TEST_P(ElementiFormTest, CheckFromTheCommandAsksFirst)
{
    // MR_NONE stands for no queued answer, which leaves the question to its default button. That
    // is "&Annulla", so the outcome must equal an explicit MR_CANCEL: no window. MR_OK opens one.
    const struct {
        int risposta;
        int finestre;
    } casi[] = {{MR_NONE, 0}, {MR_CANCEL, 0}, {MR_OK, 1}};
    for (const auto& c : casi) {
        ui->shown.clear();
        // An answer left over from one case would otherwise be taken by the next.
        ui->questionAnswers.clear();
        if (c.risposta != MR_NONE)
            ui->questionAnswers.push_back(c.risposta);
        ControlloElementi(true);
        const auto* q = ui->last(QStringLiteral("question"));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->text, QStringLiteral("Operazione da effettuare solo su precisa indicazione del servizio clienti."));
        EXPECT_EQ(q->title, QStringLiteral("Controllo elementi"));
        EXPECT_EQ(q->buttons.value(q->defaultIndex), QStringLiteral("&Annulla"));
        // No script is queued here: what matters is whether the window was opened, not what
        // happens in it.
        EXPECT_EQ(ui->count(QStringLiteral("dialog")), c.finestre) << "answer " << c.risposta;
    }
}

TEST_P(ElementiFormTest, FineStopsTheCheckAfterTheCurrentDeclarant)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Avvia<TCtrlElemForm>(d);
        f.ButtonSelDich->click();
        f.ButtonSelElem->click();
        bool premuto = false;
        // With three declarants, one third done is 33 and two thirds 67, so a threshold of 50
        // falls between the first and the second. The flag prevents a second press, since the
        // handler runs inside the run it interrupts.
        QObject::connect(f.ProgressBar, &QProgressBar::valueChanged, &f, [&](int valore) {
            // pressed when the second declarant comes up: the first one is done
            if (!premuto && valore > 50) {
                premuto = true;
                f.ButtonElabora->click();
            }
        });
        f.ButtonElabora->click();
        EXPECT_FALSE(f.InterrompiOperazione()) << "cleared when the run ends";
        return int(QDialog::Rejected);
    });
    // One answer is enough: called with false, the command asks nothing at the start, so MR_CANCEL
    // goes to the question about resuming.
    ui->questionAnswers.push_back(MR_CANCEL);
    ControlloElementi(false);
    EXPECT_EQ(ui->last(QStringLiteral("question"))->text, QStringLiteral("Ripredere l'esecuzione?"));
    EXPECT_EQ(ui->shown.back().text,
              QStringLiteral("Operazione interrotta\r\nElementi controllati e rinumerati per 2 dichiaranti."))
        << "the one running when it stopped counts";
    EXPECT_EQ(righe(kA), (QStringList{"1:20", "2:50", "3:90"})) << "the first declarant ends its tables";
    // A and C are the codes that tell how far the run got; the rows of B read the same whether or
    // not its turn was completed.
    EXPECT_EQ(righe(kC), (QStringList{"4:40", "7:70"}));
}

TEST_P(ElementiFormTest, DeleteTickedElementsAndRenumberTheRest)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Avvia<TDeleteElemForm>(d);
        EXPECT_EQ(intestazioni(f.cxTreeListQuadri),
                  (QStringList{"Descrizione quadro", "Nome file", "Data ultima modifica"}));
        EXPECT_EQ(intestazioni(f.cxTreeListElem), (QStringList{"Elimina", "Elemento", "Ultima modifica", "Modificato da:"}));
        f.EditCF->setText(kC);
        // Setting the text does not stand for the operator's confirmation; Return makes the form
        // look the code up. Using kC here takes both quote characters through the form's own
        // statements.
        QTest::keyClick(f.EditCF, Qt::Key_Return);
        // Unlike the check window, this one lists just the tables where the code has elements,
        // hence one out of three.
        EXPECT_EQ(testiColonna(f.cxTreeListQuadri, 1), QStringList{"prova_quadro_el"});
        EXPECT_EQ(testiColonna(f.cxTreeListQuadri, 2), QStringList{"04/03/2025 15:30:00"});
        // The first table is already current without a click, so its elements are listed at once.
        EXPECT_EQ(f.CurrNomeTabella(), QStringLiteral("prova_quadro_el"));
        EXPECT_EQ(testiColonna(f.cxTreeListElem, 1), (QStringList{"4", "7"}));
        EXPECT_EQ(testiColonna(f.cxTreeListElem, 3), (QStringList{"utente4", "utente7"}));
        EXPECT_FALSE(f.ButtonElimina->isEnabled());
        spunta(f.cxTreeListElem, 1, "4");
        EXPECT_TRUE(f.ButtonElimina->isEnabled());
        EXPECT_EQ(f.PanelStato->text(), QStringLiteral("Selezionati: 1"));
        f.ButtonElimina->click();
        // Element 4 is deleted and element 7 moves up to number 1, so the rebuilt list shows a
        // number that was not there before.
        EXPECT_EQ(testiColonna(f.cxTreeListElem, 1), QStringList{"1"}) << "the list is built again";
        EXPECT_TRUE(d.isVisible());
        return int(QDialog::Rejected);
    });
    CancellaElementi();
    // No confirmation is asked before deleting elements, in contrast with the deletion of
    // declarants; tests that queue answers here must not count one for it.
    EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
    EXPECT_EQ(ui->shown.back().text, QStringLiteral("Operazione completata"));
    // The 70 proves that the survivor is the former element 7 and not the ticked 4.
    EXPECT_EQ(righe(kC), QStringList{"1:70"});
    EXPECT_EQ(righe(kA), (QStringList{"2:20", "5:50", "9:90"})) << "another code's elements";
}

TEST_P(ElementiFormTest, ACodeWithoutElementsHasNothingToDelete)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Avvia<TDeleteElemForm>(d);
        // An unknown code and one made of blanks go through the same form one after the other, and
        // both must leave the two lists empty.
        for (const QString& cf : {QStringLiteral("ZZZZZZ00Z00Z000Z"), QStringLiteral("   ")}) {
            f.EditCF->setText(cf);
            QTest::keyClick(f.EditCF, Qt::Key_Return);
            EXPECT_EQ(f.cxTreeListQuadri->topLevelItemCount(), 0);
            EXPECT_EQ(f.cxTreeListElem->topLevelItemCount(), 0);
            // Called directly, as the button is disabled. With nothing listed it has to return
            // silently, which the message count after the window confirms.
            f.Elimina();
            EXPECT_FALSE(f.ButtonElimina->isEnabled());
        }
        return int(QDialog::Rejected);
    });
    CancellaElementi();
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);
    EXPECT_EQ(righe(kA).size(), 3);
}

TEST_P(ElementiFormTest, InterruptedDeletionStillRenumbersAndCloses)
{
    bool chiusa = false;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Avvia<TDeleteElemForm>(d);
        f.EditCF->setText(kA);
        QTest::keyClick(f.EditCF, Qt::Key_Return);
        f.ButtonSelTutti->click();
        EXPECT_EQ(f.PanelStato->text(), QStringLiteral("Selezionati: 3"));
        // Progress moves on while the nested click is being handled, so the flag limits the
        // interruption to one press.
        bool premuto = false;
        QObject::connect(f.ProgressBar, &QProgressBar::valueChanged, &f, [&](int valore) {
            if (!premuto && valore > 0) {
                premuto = true;
                f.ButtonElimina->click();
            }
        });
        f.ButtonElimina->click();
        // The form closes itself after an interrupted deletion; this is read before the script
        // ends, and the result it set is passed on unchanged.
        chiusa = !d.isVisible();
        return d.result();
    });
    ui->questionAnswers.push_back(MR_CANCEL);
    CancellaElementi();
    EXPECT_TRUE(chiusa);
    EXPECT_EQ(ui->shown.back().text, QStringLiteral("Operazione interrotta"));
    // Element 2 was deleted before the stop, while 5 and 9 remain. They are renumbered 1 and 2 all
    // the same, so stopping does not leave a gap.
    EXPECT_EQ(righe(kA), (QStringList{"1:50", "2:90"}));
}

TEST_P(ElementiFormTest, ATableInUseDeletesNothingAndSaysSo)
{
    // Another user on another machine holds the whole table, not a single code, and keeps it until
    // the test ends.
    TLocks altro(CreaLockBackend(db->ParametriServer(), nomeDb),
                 TIdentitaLock{"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    ASSERT_TRUE(altro.ApriTabellaLocks());
    ASSERT_EQ(altro.StartLockTabella(QStringLiteral("prova_quadro_el"), "manutenzione", 1000), LOCK_CONCESSO);
    ui->retryGiveUpAfter = 1;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = Avvia<TDeleteElemForm>(d);
        f.EditCF->setText(kA);
        QTest::keyClick(f.EditCF, Qt::Key_Return);
        spunta(f.cxTreeListElem, 1, "5");
        f.ButtonElimina->click();
        // The ticked element 5 is still listed and the numbers keep their gaps: without the table
        // lock neither deletion nor renumbering may take place.
        EXPECT_EQ(testiColonna(f.cxTreeListElem, 1), (QStringList{"2", "5", "9"}));
        return int(QDialog::Rejected);
    });
    ui->questionAnswers = {MR_YES, MR_YES, MR_YES, MR_YES};
    CancellaElementi();
    EXPECT_EQ(righe(kA), (QStringList{"2:20", "5:50", "9:90"}));
    // Either wording counts, in any message shown along the way, because the notice need not be
    // the last one. The last one is checked separately so that it does not report success.
    bool detto = false;
    for (const auto& s : ui->shown)
        detto = detto || s.text.contains(QLatin1String("non eliminati")) || s.text.contains(QLatin1String("non riuscita"));
    EXPECT_TRUE(detto);
    EXPECT_NE(ui->shown.back().text, QStringLiteral("Operazione completata"));
}

} // namespace
