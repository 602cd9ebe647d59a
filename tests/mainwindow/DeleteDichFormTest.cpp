// Deleting declarants and registry subjects from their lists, on both engines, over
// the test definitions (table 3 the declarants, table 0 the registry).

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibDeleteDichForm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The codes are in ascending order, so the list can be compared directly with what rimasti()
// returns, which is sorted by key1. The first letters differ because SetUp builds the names from
// them.
const QStringList kCodici{"AAAAAA00A00A000A", "BBBBBB00B00B000B", "CCCCCC00C00C000C"};

// Gives access to the form without showing it, for a script that has to connect to its signals
// before the list is built.
TDeleteElencoForm& Elenco(QDialog& d)
{
    auto* f = dynamic_cast<TDeleteElencoForm*>(&d);
    EXPECT_NE(f, nullptr);
    return *f;
}

// Shows the dialog and runs the pending events before handing the form over. Scripts read the rows
// and panels straight afterwards, so whatever the form does on being shown must be finished here.
TDeleteElencoForm& Avvia(QDialog& d)
{
    d.show();
    QApplication::processEvents();
    return Elenco(d);
}

QStringList intestazioni(const QTreeWidget* t)
{
    QStringList r;
    for (int c = 0; c < t->columnCount(); ++c)
        r << t->headerItem()->text(c);
    return r;
}

// Column 0 holds the tick box and column 1 the code, in the declarants' window as well as in the
// registry's.
QStringList codiciElenco(const TDeleteElencoForm& f)
{
    QStringList r;
    for (int i = 0; i < f.cxTreeList1->topLevelItemCount(); ++i)
        r << f.cxTreeList1->topLevelItem(i)->text(1);
    return r;
}

// Ticks through the item, so the tree reports the change as it does for a click and the form can
// update its counter and button. A code that is not in the list ticks nothing and raises no
// failure.
void spunta(TDeleteElencoForm& f, const QString& codice)
{
    for (int i = 0; i < f.cxTreeList1->topLevelItemCount(); ++i)
        if (f.cxTreeList1->topLevelItem(i)->text(1) == codice)
            f.cxTreeList1->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

// Each test starts with the same three codes in the declarants' table and in the registry, so a
// deletion in one can be checked against the other. The window reads the global PrgConf and the
// global locks, which is why SetUp fills both and TearDown puts them back.
class DeleteDichFormTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; without this check
        // the code below would go on with a database that may not be there.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("denominaz");
        // With no field for the first name the declarants' list has three columns, the last being
        // the denomination.
        PrgConf.CurrDich.NomeCampoNome.clear();
        // The identity under which the window takes its locks. ACodeInUseStaysAndIsNamed opens a
        // second one with another user and machine but the same remaining fields.
        const TIdentitaLock io{"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"};
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb), io));
        for (const QString& cf : kCodici) {
            esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {cf, "DITTA " + cf.left(1)}));
            esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)",
                                  {cf, "COGNOME " + cf.left(1), "NOME"}));
        }
    }
    void TearDown() override
    {
        // The locks were opened on the test's own database, so they are dropped before the base
        // class tears its part down.
        ResetLocks();
        // PrgConf outlives the test: default values keep table 3 and its field names from reaching
        // the next one.
        PrgConf.SelDich = TPrgConfSelDich();
        PrgConf.CurrDich = TPrgConfCurrDich();
        DefinizioniTest::TearDown();
    }
    // Reads the table itself rather than the window's list, so a row that merely vanished from
    // view is still found. A failed query gives an empty list, which does not match any of the
    // expectations here, as they all name at least one code.
    QStringList rimasti(const QString& tabella)
    {
        QStringList r;
        TUniQuery* q = db->EseguiQuery(TIstruzioneSQL("select key1 from " + tabella + " order by key1"), false, {}, true);
        if (!q)
            return r;
        for (q->First(); !q->Eof(); q->Next())
            r << q->Fields(0).AsString();
        db->ChiudiDataSet(q);
        return r;
    }
};
DZ_DB_TEST_SUITE(DeleteDichFormTest);

TEST_P(DeleteDichFormTest, TickedDeclarantsGoAfterTheWarningAnswerYes)
{
    // The script is queued before the window is created, since CreateDeleteDichForm runs it while
    // the dialog is open. Its return value stands for the dialog's result.
    ui->dialogScripts.push_back([](QDialog& d) {
        TDeleteElencoForm& f = Avvia(d);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Cancellazione Dichiarante"));
        EXPECT_EQ(intestazioni(f.cxTreeList1), (QStringList{"Elimina", "Dichiarante", "Denominazione"}));
        EXPECT_EQ(f.PanelTotale->text(), QStringLiteral("Totale: 3"));
        EXPECT_FALSE(f.ButtonElimina->isEnabled());
        // The first and last codes are ticked and the middle one is not, so a deletion that went
        // by position or took a whole range would show.
        spunta(f, kCodici[0]);
        spunta(f, kCodici[2]);
        EXPECT_TRUE(f.ButtonElimina->isEnabled());
        EXPECT_EQ(f.PanelSelezionati->text(), QStringLiteral("Selezionati: 2"));
        // The click returns when the question has been answered and the deletion is over, so the
        // next lines already see the rebuilt list. The caption is checked because the same button
        // serves as "Interrompi" during the run.
        f.ButtonElimina->click();
        EXPECT_EQ(codiciElenco(f), QStringList{kCodici[1]}) << "the list is built again";
        EXPECT_EQ(f.ButtonElimina->text(), QStringLiteral("Elimina"));
        return int(QDialog::Rejected);
    });
    ui->questionAnswers.push_back(MR_YES);
    CreateDeleteDichForm();
    const auto* q = ui->last(QStringLiteral("question"));
    ASSERT_NE(q, nullptr);
    // the sections stay, and the question says so
    EXPECT_TRUE(q->text.startsWith(QStringLiteral("ATTENZIONE: Si vuole procedere con la cancellazione dei\r\n"
                                                  "dichiaranti selezionati?\r\n\r\nViene eliminato il solo "
                                                  "frontespizio: le righe dei quadri restano nell'archivio")))
        << q->text.toStdString();
    EXPECT_EQ(q->kind, MSG_KIND_ATTENZIONE);
    // The preselected button must be the harmless one: pressing Enter without reading may not
    // delete anything.
    EXPECT_EQ(q->buttons.value(q->defaultIndex), QStringLiteral("&No"));
    EXPECT_EQ(ui->shown.back().text, QStringLiteral("Operazione completata"));
    EXPECT_EQ(rimasti("prova_fronte"), QStringList{kCodici[1]});
    EXPECT_EQ(rimasti("au_2025"), kCodici) << "the registry is another window's business";
}

TEST_P(DeleteDichFormTest, NothingTickedOrDefaultAnswerDeletesNothing)
{
    ui->dialogScripts.push_back([&](QDialog& d) {
        TDeleteElencoForm& f = Avvia(d);
        // Called directly because the button is disabled while nothing is ticked; the method has
        // to refuse an empty selection by itself.
        f.Elimina();
        EXPECT_EQ(ui->shown.back().text, QStringLiteral("Nessun dichiarante selezionato!"));
        f.SelezionaTutti(true);
        EXPECT_EQ(f.PanelSelezionati->text(), QStringLiteral("Selezionati: 3"));
        f.ButtonElimina->click(); // Enter on the question: its default, No
        return int(QDialog::Rejected);
    });
    // No answer was queued, so the question gets its default button and all three rows must
    // survive although all were ticked.
    CreateDeleteDichForm();
    EXPECT_EQ(rimasti("prova_fronte"), kCodici);
}

TEST_P(DeleteDichFormTest, FineStopsAfterTheCurrentCodeAndCloses)
{
    bool chiusa = false;
    ui->dialogScripts.push_back([&](QDialog& d) {
        TDeleteElencoForm& f = Avvia(d);
        f.SelezionaTutti(true);
        // The progress value changes more than once and the click below is made from inside the
        // running deletion; the flag keeps it to a single press.
        bool premuto = false;
        QObject::connect(f.ProgressBar, &QProgressBar::valueChanged, &f, [&](int valore) {
            // the operator presses "Interrompi" while the first code is deleted
            if (!premuto && valore > 0) {
                premuto = true;
                f.ButtonElimina->click();
            }
        });
        f.ButtonElimina->click();
        // Read inside the script, while the dialog still exists. After an interruption the form
        // closes itself, so the script returns the result it set instead of a fixed Rejected.
        chiusa = !d.isVisible();
        return d.result();
    });
    // Answers are used in order: MR_YES confirms the deletion, MR_CANCEL goes to the question
    // raised by the second press and ends the run.
    ui->questionAnswers = {MR_YES, MR_CANCEL};
    CreateDeleteDichForm();
    EXPECT_TRUE(chiusa);
    EXPECT_EQ(ui->shown.back().text, QStringLiteral("Operazione interrotta"));
    // The press comes while the first code is being deleted. That code is still completed, and the
    // other two are not started.
    EXPECT_EQ(rimasti("prova_fronte"), (QStringList{kCodici[1], kCodici[2]}));
}

TEST_P(DeleteDichFormTest, ACodeInUseStaysAndIsNamed)
{
    // A second lock holder on the same database, with its own backend. It lives until the end of
    // the test, so the code stays locked during the whole deletion and waiting cannot help.
    TLocks altro(CreaLockBackend(db->ParametriServer(), nomeDb),
                 TIdentitaLock{"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    ASSERT_TRUE(altro.ApriTabellaLocks());
    ASSERT_EQ(altro.StartLockKey(kCodici[1], "in lavorazione", 1000), LOCK_CONCESSO);
    ui->retryGiveUpAfter = 1;
    ui->dialogScripts.push_back([](QDialog& d) {
        TDeleteElencoForm& f = Avvia(d);
        f.SelezionaTutti(true);
        f.ButtonElimina->click();
        // The locked code lies between the two others. Both of them are gone, so the run skips a
        // code it cannot lock and carries on with the next.
        EXPECT_EQ(codiciElenco(f), QStringList{kCodici[1]});
        return int(QDialog::Rejected);
    });
    ui->questionAnswers = {MR_YES, MR_YES}; // the deletion, then giving up in the lock window
    CreateDeleteDichForm();
    EXPECT_EQ(rimasti("prova_fronte"), QStringList{kCodici[1]});
    const auto& fine = ui->shown.back();
    // A partial deletion ends with a warning that names the code left behind, and must not also
    // claim completion.
    EXPECT_EQ(fine.kind, MSG_KIND_ATTENZIONE);
    EXPECT_TRUE(fine.text.contains(kCodici[1])) << fine.text.toStdString();
    EXPECT_FALSE(fine.text.contains(QLatin1String("Operazione completata")));
}

// "Cancella ST/SV" leave a verified declaration alone: the deletion of its frontispiece
// is asked about by name, and only the ticked verified ones are named.
TEST_P(DeleteDichFormTest, TheQuestionNamesTheTickedVerifiedDeclarations)
{
    // The column is added here alone, so the other tests on declarants, bar the one with many
    // verified rows, run on a table without key20. The empty default leaves existing rows
    // unverified until the update below marks the first and third.
    ASSERT_TRUE(EseguiSQL(QStringLiteral("alter table prova_fronte add key20 varchar(1) default ''")));
    for (const QString& cf : {kCodici[0], kCodici[2]})
        esegui(TIstruzioneSQL("update prova_fronte set key20 = 'X' where key1 = ?", {cf}));
    struct Caso {
        const char* nome;
        QStringList spuntati;
        QString avviso; // empty: no word of verified declarations
    };
    // The first case ticks one verified code and one that is not, giving a count of 1 and the
    // singular wording. The second ticks all three, of which two are verified, giving 2 and the
    // plural. The third ticks just the unverified one, and the paragraph must be missing.
    const Caso casi[] = {
        {"una verificata tra due", {kCodici[0], kCodici[1]},
         QStringLiteral("selezionati?\r\n\r\nTra i dichiaranti selezionati 1 ha la dichiarazione verificata:\r\n - ")
             + kCodici[0] + QStringLiteral("\r\nAnche il suo frontespizio viene eliminato.\r\n\r\nViene eliminato")},
        {"due verificate", kCodici,
         QStringLiteral("Tra i dichiaranti selezionati 2 hanno la dichiarazione verificata:\r\n - ") + kCodici[0]
             + QStringLiteral("\r\n - ") + kCodici[2] + QStringLiteral("\r\nAnche il loro frontespizio viene eliminato.")},
        {"nessuna verificata", {kCodici[1]}, QString()},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Drops the messages of the previous case, so that last() cannot return an older question
        // and let this case pass on it.
        ui->shown.clear();
        ui->dialogScripts.push_back([&c](QDialog& d) {
            TDeleteElencoForm& f = Avvia(d);
            for (const QString& cf : c.spuntati)
                spunta(f, cf);
            f.ButtonElimina->click(); // the question's default: No
            return int(QDialog::Rejected);
        });
        CreateDeleteDichForm();
        const auto* q = ui->last(QStringLiteral("question"));
        ASSERT_NE(q, nullptr);
        if (c.avviso.isEmpty())
            EXPECT_FALSE(q->text.contains(QStringLiteral("verificata"))) << q->text.toStdString();
        else
            EXPECT_TRUE(q->text.contains(c.avviso)) << q->text.toStdString();
        EXPECT_FALSE(q->text.contains(kCodici[1])) << "a declaration not verified is not named";
        // Since the default answer deletes nothing, each case finds the same three rows as the one
        // before.
        EXPECT_EQ(rimasti("prova_fronte"), kCodici);
    }
}

// The verified ones among many are listed up to a point, the rest counted.
TEST_P(DeleteDichFormTest, ManyVerifiedAreListedThenCounted)
{
    ASSERT_TRUE(EseguiSQL(QStringLiteral("alter table prova_fronte add key20 varchar(1) default ''")));
    // The number is padded to three digits, V000 to V029, so that text order and number order
    // agree and the cut in the list falls at a known code.
    for (int i = 0; i < 30; ++i)
        esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz, key20) values (?, ?, 'X')",
                              {QStringLiteral("V%1").arg(i, 3, 10, QLatin1Char('0')), "VERIFICATA"}));
    ui->dialogScripts.push_back([](QDialog& d) {
        TDeleteElencoForm& f = Avvia(d);
        f.SelezionaTutti(true);
        f.ButtonElimina->click();
        return int(QDialog::Rejected);
    });
    CreateDeleteDichForm();
    const auto* q = ui->last(QStringLiteral("question"));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->text.contains(QStringLiteral("Tra i dichiaranti selezionati 30 hanno la dichiarazione verificata:")))
        << q->text.toStdString();
    // The names run from V000 to V018, which makes 19; of the 30 verified, 30 - 19 = 11 are left
    // to be counted.
    EXPECT_TRUE(q->text.contains(QStringLiteral(" - V018\r\n ... e altre 11\r\n"))) << q->text.toStdString();
    EXPECT_FALSE(q->text.contains(QStringLiteral("V019")));
    // The 30 rows added here plus the 3 from SetUp, which are unverified and do not enter the
    // count of 30. The question got its default, so none is gone.
    EXPECT_EQ(rimasti("prova_fronte").size(), 33);
}

// The registry's deletion removes the registry card only, as its question says.
TEST_P(DeleteDichFormTest, RegistryListInCodeOrderAndItsDeletion)
{
    // Inserted last but first in code order: a list in order of insertion would show it at the
    // bottom.
    esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)", {"0000", "PRIMO", "P"}));
    ui->dialogScripts.push_back([](QDialog& d) {
        TDeleteElencoForm& f = Avvia(d);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Cancellazione anagrafica unica"));
        EXPECT_EQ(f.LabelCaption->text(), QStringLiteral(" Elenco anagrafica unica"));
        EXPECT_EQ(intestazioni(f.cxTreeList1), (QStringList{"Elimina", "Codice fiscale", "Cognome/Denominazione", "Nome"}));
        EXPECT_EQ(codiciElenco(f), (QStringList{"0000"} + kCodici));
        EXPECT_EQ(f.cxTreeList1->topLevelItem(0)->text(2), QStringLiteral("PRIMO"));
        spunta(f, kCodici[1]);
        f.ButtonElimina->click();
        return int(QDialog::Rejected);
    });
    ui->questionAnswers.push_back(MR_YES);
    // Same form class, opened on the registry: title, columns and question differ, and the rows go
    // from au_2025.
    CreateDeleteAnagUnicaForm();
    // the question says what stays and which command removes it
    EXPECT_EQ(ui->last(QStringLiteral("question"))->text,
              QStringLiteral("ATTENZIONE: Si vuole procedere con la cancellazione dei\r\ncodici fiscali selezionati?\r\n\r\n"
                             "Viene eliminata la sola scheda dell'anagrafica unica: il frontespizio del dichiarante,\r\n"
                             "gli \"Altri dati\" e le righe dei quadri restano nell'archivio.\r\n"
                             "Per eliminare il codice fiscale da tutte le tabelle usare \"Elimina codice fiscale\"\r\n"
                             "(Archivi > Manutenzione > Archivi > Manutenzione tabelle, gruppo \"Codice fiscale\")."));
    EXPECT_EQ(rimasti("au_2025"), (QStringList{"0000", kCodici[0], kCodici[2]}));
    // The same code was deleted from the registry, yet its declarant's row has to remain.
    EXPECT_EQ(rimasti("prova_fronte"), kCodici);
}

TEST_P(DeleteDichFormTest, BuildShowsProgressEveryFiftyRows)
{
    // 117 rows plus the 3 of SetUp make 120, which is not a multiple of 50, so the end of the list
    // does not fall on a progress step.
    for (int i = 0; i < 117; ++i)
        esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)",
                              {QStringLiteral("X%1").arg(i, 3, 10, QLatin1Char('0')), "ALTRA"}));
    QList<int> percentuali;
    ui->dialogScripts.push_back([&](QDialog& d) {
        // The form is taken without showing it, so the signal is connected before the BuildForm
        // call whose steps are collected.
        auto& f = Elenco(d);
        QObject::connect(&f, &TDeleteElencoForm::avanzamentoCostruzione, &f,
                         [&](const QString& testo, int p) {
                             EXPECT_TRUE(testo.startsWith(QLatin1String("Codice fiscale: ")));
                             percentuali << p;
                         });
        f.BuildForm();
        EXPECT_EQ(f.PanelTotale->text(), QStringLiteral("Totale: 120"));
        // isHidden() is used because the dialog was not shown: isVisible() would be false for the
        // bar in any case, while isHidden() tells that the form hid it.
        EXPECT_TRUE(f.ProgressBar->isHidden());
        return int(QDialog::Rejected);
    });
    CreateDeleteDichForm();
    // Steps at rows 50 and 100 of 120: 41.67 is rounded to 42 and 83.33 to 83. The remaining 20
    // rows give no further signal.
    EXPECT_EQ(percentuali, (QList<int>{42, 83}));
}

} // namespace
