// The tax-code windows driven as an operator does, on both engines over the test
// definitions: "Sostituzione dichiarante" from command 9205, "Duplica dichiarante",
// "Elimina codice fiscale" and "Cerca testo" from the maintenance window's buttons.

#include "database/DefinizioniSupport.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibCodFiscForms.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibCodiceFiscale.h"
#include "support/FotoFinestra.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Completes fifteen characters with the control character computed from them, so the tests use
// well-formed codes without spelling out the last letter.
QString cf(const char* primi15)
{
    const QString p = QString::fromLatin1(primi15);
    return p + CarattereControlloCF(p);
}

// Fixture in which one code, rossi, has a row in three tables and two rows in prova_quadro_el,
// while verdi has none anywhere. That makes verdi a free target for renaming and copying, and the
// pair of rows shows whether a window handles and counts every row of a code.
class CodFiscFormsTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        PrgConf.SelDich.IdRes = 3;
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        rossi = cf("RSSMRA80A01H501");
        verdi = cf("VRDLGU75B02F205");
        esegui(TIstruzioneSQL("insert into au_2025 (key1, part_iva, cogn_rag_s, nome) values (?, ?, ?, ?)",
                              {rossi, "", "ROSSI", "MARIO"}));
        esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {rossi, "ROSSI MARIO"}));
        esegui(TIstruzioneSQL("insert into prova_soggetti (key1, cognome, nome) values (?, ?, ?)", {rossi, "ROSSI", "M"}));
        for (int k = 1; k <= 2; ++k)
            esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2) values (?, ?)", {rossi, k}));
        // Reading the messages also clears them. Those from the start are dropped here, so that a
        // test can compare the whole list with what its own steps produced.
        messaggi();
    }
    void TearDown() override
    {
        ResetLocks();
        PrgConf.SelDich = TPrgConfSelDich();
        DefinizioniTest::TearDown();
    }
    // The table name is put into the text of the query, as it cannot be a parameter; the code is
    // bound.
    int righe(const QString& tabella, const QString& codice)
    {
        return valore(TIstruzioneSQL("select count(*) from " + tabella + " where key1 = ?", {codice})).toInt();
    }
    // The window the next modal showing opens, driven by the script.
    template <class F> void allaFinestra(std::function<void(F&)> script, QString* titolo = nullptr)
    {
        // The script is copied, because it runs only later, when a window opens. The title is
        // written through a pointer at that moment, so the caller's string must still exist then.
        ui->dialogScripts.push_back([script, titolo](QDialog& d) {
            auto* f = dynamic_cast<F*>(&d);
            // Noted before the type is checked, so a wrong window still reports its title.
            if (titolo)
                *titolo = d.windowTitle();
            // A window of another type is closed without running the script. The test then notices
            // through the values that the script should have filled in.
            if (!f)
                return int(QDialog::Rejected);
            f->show();
            QApplication::processEvents();
            script(*f);
            return int(QDialog::Rejected);
        });
    }
    QString rossi, verdi;
};
DZ_DB_TEST_SUITE(CodFiscFormsTest);

// Each press of the button gets one check further than the last: old code missing, new code
// missing, the two equal, and finally the request to confirm. The order of the steps follows that
// of the checks, so changing one means changing the other.
TEST_P(CodFiscFormsTest, RenameFromCommand9205ChecksThenMovesEveryRow)
{
    QStringList memo;
    QString titolo;
    allaFinestra<TRenameDichForm>(
        [&](TRenameDichForm& f) {
            EXPECT_EQ(f.ButtonOldCodFisc->toolTip(), QStringLiteral("Elenco angrafiche"));
            f.ButtonRinomina->click();
            EXPECT_EQ(messaggi().last(), QStringLiteral("Campo vecchio codice fiscale non assegnato"));
            // Typed in lower case, key by key, to show that the field itself turns it into upper
            // case.
            QTest::keyClicks(f.EditOldCodFisc, rossi.toLower());
            EXPECT_EQ(f.EditOldCodFisc->text(), rossi) << "codes are typed in upper case";
            f.EditOldCodFisc->setText(rossi);
            // setText does not emit this signal, and the name beside the code is looked up in
            // answer to it.
            emit f.EditOldCodFisc->editingFinished();
            EXPECT_EQ(f.LabelInfoDich->text(), QStringLiteral(" ROSSI MARIO"));
            f.ButtonRinomina->click();
            EXPECT_EQ(messaggi().last(), QStringLiteral("Campo nuovo codice fiscale non assegnato"));
            f.EditNewCodFisc->setText(rossi);
            f.ButtonRinomina->click();
            EXPECT_EQ(messaggi().last(),
                      QStringLiteral("Campo nuovo codice fiscale e vecchio codice fiscale non possono coincidere"));
            f.EditNewCodFisc->setText(verdi);
            // The first confirmation is refused, to show that no row moves before the operator
            // says yes.
            ui->questionAnswers.push_back(MR_NO);
            f.ButtonRinomina->click();
            EXPECT_EQ(righe("prova_fronte", rossi), 1) << "No leaves everything";
            ui->questionAnswers.push_back(MR_YES);
            f.ButtonRinomina->click();
            // Copied out while the window still exists; the checks after the call read the copy.
            memo = f.MemoResult->toPlainText().split('\n');
            testsupport::SalvaFotoFinestra(f, QStringLiteral("sostituzione-dichiarante.png"));
            EXPECT_TRUE(testsupport::DidascalieTagliate(f).isEmpty())
                << testsupport::DidascalieTagliate(f).join(',').toStdString();
            EXPECT_TRUE(f.StatusPanel0->text().isEmpty());
        },
        &titolo);
    // Opens the window and returns when the script queued above has finished with it.
    EseguiMenuComune(MENU_RINOMINA_DICHIARANTE);
    EXPECT_EQ(titolo, QStringLiteral("Sostituzione dichiarante"));
    // the walk over the definition-file tables and their blob columns says nothing
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Operazione completata con successo")});
    EXPECT_TRUE(memo.contains(QStringLiteral("Vecchio codice fiscale: ") + rossi));
    // The number in brackets is the count of rows moved in that table, two in this one.
    EXPECT_TRUE(memo.contains(QStringLiteral("Tabella: prova_quadro_el elaborata (2)")));
    EXPECT_EQ(memo.last(), QStringLiteral("Operazione completata"));
    for (const char* t : {"au_2025", "prova_fronte", "prova_soggetti"})
        EXPECT_EQ(righe(t, verdi), 1) << t;
    // Both rows have gone over and none is left under the old code, so the rows were moved and not
    // copied.
    EXPECT_EQ(righe("prova_quadro_el", verdi), 2);
    EXPECT_EQ(righe("prova_quadro_el", rossi), 0);
}

// The steps build on each other and cannot be reordered freely. The copy gives verdi the same rows
// as rossi, the search runs over both, and the deletion needs the copied rows to have something to
// remove.
TEST_P(CodFiscFormsTest, MaintenanceButtonsOpenTheFourWindows)
{
    TListEditDBGridForm manutenzione;
    manutenzione.show();
    QApplication::processEvents();
    manutenzione.BuildModificaTabelle();
    testsupport::SalvaFotoFinestra(manutenzione, QStringLiteral("manutenzione-tabelle.png"));

    // "Duplica": a refused copy onto a code on file, then the copy
    QStringList memo;
    allaFinestra<TCloneDichForm>([&](TCloneDichForm& f) {
        f.EditSourceCodFisc->setText(rossi);
        // The same code in lower case: the comparison must not be misled by the case of the
        // letters.
        f.EditDestCodFisc->setText(rossi.toLower());
        f.ButtonDuplica->click();
        EXPECT_EQ(messaggi().last(),
                  QStringLiteral("Campo origine codice fiscale e destinazione codice fiscale non possono coincidere"));
        f.EditDestCodFisc->setText(verdi);
        ui->questionAnswers.push_back(MR_YES);
        f.ButtonDuplica->click();
        EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Operazione completata con successo")});
        testsupport::SalvaFotoFinestra(f, QStringLiteral("duplica-dichiarante.png"));
        // The same copy once more. verdi now has rows, so the operation is refused even after a
        // yes.
        ui->questionAnswers.push_back(MR_YES);
        f.ButtonDuplica->click();
        memo = f.MemoResult->toPlainText().split('\n');
    });
    manutenzione.ButtonCloneCodFisc->click();
    EXPECT_EQ(righe("prova_quadro_el", rossi), 2);
    // Still two after the refused second attempt, which added nothing.
    EXPECT_EQ(righe("prova_quadro_el", verdi), 2);
    EXPECT_TRUE(memo.contains(QStringLiteral("Codice fiscale: ") + verdi + QStringLiteral(" già presente in una o più tabella")));
    EXPECT_EQ(messaggi().last(), QStringLiteral("Impossibile completare l'operazione\r\nCodice fiscale: ") + verdi
                                     + QStringLiteral(" già presente in una o più tabella"));

    // "Cerca testo": three tables hold "ROSSI"
    allaFinestra<TCercaTestoForm>([&](TCercaTestoForm& f) {
        EXPECT_EQ(f.RadioGroupLike->checkedId(), 2);
        // Typed in lower case while the tables hold "ROSSI", so the search ignores case.
        f.EditTesto->setText(QStringLiteral("rossi"));
        f.ButtonCerca->click();
        memo = f.MemoResult->toPlainText().split('\n');
        testsupport::SalvaFotoFinestra(f, QStringLiteral("cerca-testo.png"));
        EXPECT_TRUE(testsupport::DidascalieTagliate(f).isEmpty())
            << testsupport::DidascalieTagliate(f).join(',').toStdString();
        // Empties the results, which is why they were copied into memo beforehand.
        f.ButtonPulisci->click();
        EXPECT_TRUE(f.MemoResult->toPlainText().isEmpty());
        f.EditTesto->setText(QStringLiteral("%nessuno%"));
        f.ButtonCerca->click();
    });
    manutenzione.ButtonCercaTesto->click();
    // Matched only up to the bracket: each table must be listed once, whatever its number of hits.
    // The total of three below then rules out any further table.
    for (const char* t : {"au_2025", "prova_fronte", "prova_soggetti"})
        EXPECT_TRUE(memo.filter(QStringLiteral("Tabella: %1 (").arg(t)).size() == 1) << t << memo.join('|').toStdString();
    EXPECT_EQ(memo.filter(QStringLiteral("Tabella: ")).size(), 3) << memo.join('|').toStdString();
    EXPECT_EQ(messaggi().last(), QStringLiteral("Testo: non trovato"));

    // "Elimina codice fiscale": the code's rows leave every table, the other code's stay
    allaFinestra<TDeleteCodFiscForm>([&](TDeleteCodFiscForm& f) {
        f.EditCodiceFiscale->setText(verdi);
        // The search only reports where the code is found; nothing is deleted until the other
        // button is pressed and confirmed.
        f.ButtonCerca->click();
        EXPECT_EQ(messaggi().last(), QStringLiteral("Codice fiscale: ") + verdi + QStringLiteral(" presente in una o più tabella"));
        EXPECT_TRUE(f.MemoResult->toPlainText().contains(QStringLiteral("Tabella: prova_quadro_el (2)")));
        testsupport::SalvaFotoFinestra(f, QStringLiteral("elimina-codice-fiscale.png"));
        ui->questionAnswers.push_back(MR_YES);
        f.ButtonElimina->click();
        EXPECT_EQ(messaggi().last(), QStringLiteral("Operazione completata con successo"));
    });
    manutenzione.ButtonEliminaCodFisc->click();
    for (const char* t : {"au_2025", "prova_fronte", "prova_soggetti", "prova_quadro_el"}) {
        // verdi must be gone from all four tables while rossi, whose rows were the source of the
        // copy, keeps its own.
        EXPECT_EQ(righe(t, verdi), 0) << t;
        EXPECT_GT(righe(t, rossi), 0) << t;
    }

    // "Rinomina"
    QString titolo;
    // An empty script is enough, as only the title is wanted to tell which window the button
    // opens.
    allaFinestra<TRenameDichForm>([](TRenameDichForm&) {}, &titolo);
    manutenzione.ButtonRenameCodFisc->click();
    EXPECT_EQ(titolo, QStringLiteral("Sostituzione dichiarante"));
    EXPECT_EQ(erroriMostrati(), 0);
}

} // namespace
