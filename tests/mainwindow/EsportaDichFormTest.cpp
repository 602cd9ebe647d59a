// "Esportazione dichiaranti" (9406) and "Importazione" (9407) driven as an operator
// does, on both engines over the test definitions: the list, the ticks, the folder,
// the run and its closing message.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibEsportaDichForm.h"
#include "mainwindow/LibMenuComune.h"
#include "support/FotoFinestra.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Drives the two windows that export declarants to XML and import them back, checking both the
// screen and the database rows. The fixture seeds three declarants, and allaFinestra queues a
// script that acts on the window once a menu command opens it. The first test exports one
// declarant, alters its rows, imports it back and then imports it again under another code. The
// second test covers a missing folder and an empty selection. Both windows find their folder
// through the global PrgConf, and scripts and answers must be queued before the call that consumes
// them.
const QStringList kCodici{QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("VRDLGU75B02F205X"),
                          QStringLiteral("BNCNNA70C43L219Y")};

class EsportaDichFormTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the seeding would go on without a working database.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.SelDich.IdRes = 3;
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("denominaz");
        ASSERT_TRUE(export_.isValid());
        // The closing slash matters: the tests append file names straight to this string.
        PrgConf.Dirs.ImpExpDich = export_.path() + QLatin1Char('/');
        // Index i gives the name, so kCodici[1] is "DITTA 1" with card "COGNOME 1", while
        // kCodici[2] is "DITTA 2" with no row in au_2025.
        for (int i = 0; i < kCodici.size(); ++i) {
            esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)",
                                  {kCodici[i], QStringLiteral("DITTA %1").arg(i)}));
            esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2) values (?, ?)", {kCodici[i], 1}));
            // the third has no registry card
            if (i < 2)
                esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s) values (?, ?)",
                                      {kCodici[i], QStringLiteral("COGNOME %1").arg(i)}));
        }
        messaggi();
    }
    // PrgConf is global and outlives the fixture, so whatever SetUp put there is reset before the
    // next test can see it.
    void TearDown() override
    {
        PrgConf.AppInfo.Sigla.clear();
        PrgConf.SelDich = TPrgConfSelDich();
        PrgConf.CurrDich = TPrgConfCurrDich();
        PrgConf.Dirs.ImpExpDich.clear();
        DefinizioniTest::TearDown();
    }
    // Queues a script for a window of type F. The result is Rejected in every case, so the script
    // itself must click whatever should happen; closing the window confirms nothing.
    template <class F> void allaFinestra(std::function<void(F&)> script)
    {
        // The script is captured by value because it runs after this function has returned.
        ui->dialogScripts.push_back([script](QDialog& d) {
            auto* f = dynamic_cast<F*>(&d);
            // ASSERT needs a function returning void and this lambda returns int, hence EXPECT
            // followed by an explicit return for the wrong kind of window.
            EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
            if (!f)
                return int(QDialog::Rejected);
            f->show();
            // Pumps events by hand, so that what the window does on being shown is finished before
            // the script looks at it.
            QApplication::processEvents();
            QApplication::processEvents();
            script(*f);
            return int(QDialog::Rejected);
        });
    }
    // Reads one column of the top-level rows in display order, so comparisons check order as well
    // as content. Column 1 holds the code; in the import window column 4 goes from "No" to "Si"
    // once the declarant's data are in.
    static QStringList elenco(const TDichiarantiXMLForm& f, int colonna = 1)
    {
        QStringList r;
        for (int i = 0; i < f.cxTreeList1->topLevelItemCount(); ++i)
            r << f.cxTreeList1->topLevelItem(i)->text(colonna);
        return r;
    }
    QTemporaryDir export_;
};
DZ_DB_TEST_SUITE(EsportaDichFormTest);

TEST_P(EsportaDichFormTest, ExportThenImportUnderTheWindows)
{
    allaFinestra<TEsportaDichForm>([&](TEsportaDichForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Esportazione dichiaranti"));
        EXPECT_EQ(elenco(f), (QStringList{kCodici[0], kCodici[1]})) << "only declarants with a registry card";
        EXPECT_TRUE(ui->logLines.join('\n').contains(
            "I seguenti codici fiscali non saranno elaborati in quanto non presenti in ANAGRAFICA UNICA"));
        EXPECT_TRUE(ui->logLines.join('\n').contains(kCodici[2] + "   (DITTA 2)"));
        EXPECT_FALSE(f.ButtonAzione->isEnabled());
        // A failed ASSERT in here leaves only the script: the window closes and the test carries
        // on with the checks after the menu call.
        ASSERT_TRUE(f.Spunta(kCodici[1]));
        EXPECT_TRUE(f.ButtonAzione->isEnabled());
        EXPECT_EQ(f.PanelSelezionati->text(), QStringLiteral("Selezionati: 1"));
        testsupport::SalvaFotoFinestra(f, QStringLiteral("esportazione-dichiaranti.png"));
        EXPECT_TRUE(testsupport::DidascalieTagliate(f).isEmpty()) << testsupport::DidascalieTagliate(f).join(',').toStdString();
        // click() returns when the export is over, so the message and the button's caption can be
        // read on the next lines.
        f.ButtonAzione->click();
        EXPECT_EQ(messaggi().last(), QStringLiteral("Operazione completata"));
        EXPECT_EQ(f.ButtonAzione->text(), QStringLiteral("Esporta"));
    });
    EseguiMenuComune(MENU_ESPORTA_DICHIARANTI);
    // One file per table, named from the year, the Sigla set in SetUp, "@" and the table: "2025" +
    // "QRT" + "@prova_fronte.xml".
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.ImpExpDich + "2025QRT@prova_fronte.xml"));
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.ImpExpDich + "2025QRT@au_2025.xml"));

    // at home the declarant changed and lost his card: the import puts him back
    esegui(TIstruzioneSQL("update prova_fronte set denominaz = ? where key1 = ?", {"CAMBIATA", kCodici[1]}));
    esegui(TIstruzioneSQL("delete from au_2025 where key1 = ?", {kCodici[1]}));
    allaFinestra<TImportDichForm>([&](TImportDichForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Importazione"));
        // The list comes from the exported files, so it shows the one declarant ticked before and
        // not the other seeded ones.
        EXPECT_EQ(elenco(f), QStringList{kCodici[1]});
        EXPECT_EQ(elenco(f, 4), QStringList{QStringLiteral("No")});
        EXPECT_TRUE(f.CheckBoxEraseDich->isChecked());
        EXPECT_FALSE(f.CheckBoxModCF->isChecked());
        ASSERT_TRUE(f.Spunta(kCodici[1]));
        testsupport::SalvaFotoFinestra(f, QStringLiteral("importazione-dichiaranti.png"));
        EXPECT_TRUE(testsupport::DidascalieTagliate(f).isEmpty()) << testsupport::DidascalieTagliate(f).join(',').toStdString();
        f.ButtonAzione->click();
        EXPECT_EQ(messaggi().last(), QStringLiteral("Operazione completata"));
        EXPECT_EQ(elenco(f, 4), QStringList{QStringLiteral("Si")});
    });
    EseguiMenuComune(MENU_IMPORTA_DICHIARANTI);
    // "DITTA 1" can only come from the file, since the row held "CAMBIATA" just before the import.
    EXPECT_EQ(valore(TIstruzioneSQL("select denominaz from prova_fronte where key1 = ?", {kCodici[1]})).toString(),
              "DITTA 1");
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from au_2025 where key1 = ?", {kCodici[1]})).toInt(), 1);
    EXPECT_FALSE(EsisteTabella("#imp_prova_fronte", false));

    // under a new code, the registry card already there: "Sostituisci" goes on
    allaFinestra<TImportDichForm>([&](TImportDichForm& f) {
        ASSERT_TRUE(f.Spunta(kCodici[1]));
        f.CheckBoxModCF->setChecked(true);
        // the new code: empty first (asked again), then a code on file, typed in lower case
        for (const QString& risposta : {QString(), kCodici[0].toLower()})
            ui->dialogScripts.push_back([risposta](QDialog& d) {
                // These scripts are queued while the import window's own script is running, and
                // are used up by the click further down, one for each time the code is asked.
                auto* edit = d.findChild<QLineEdit*>(QStringLiteral("Edit"));
                auto* ok = d.findChild<QPushButton*>(QStringLiteral("OK"));
                if (!edit || !ok)
                    return int(QDialog::Rejected);
                d.show();
                edit->setText(risposta);
                ok->click();
                return d.result();
            });
        // Queued before the click, because the question comes up while the click is still being
        // handled.
        ui->questionAnswers.push_back(MR_YES);             // "&Sostituisci"
        f.ButtonAzione->click();
        EXPECT_EQ(messaggi().last(), QStringLiteral("Operazione completata"));
    });
    EseguiMenuComune(MENU_IMPORTA_DICHIARANTI);
    // ASSERT rather than EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(ui->last("question"), nullptr) << messaggi().join('|').toStdString();
    EXPECT_TRUE(ui->last("question")->text.contains("è già presente all'interno dell'anagrafica unica"));
    // kCodici[0] started as "DITTA 0". Reading "DITTA 1" shows that the second declarant's data
    // replaced it, and that the code typed in lower case reached the upper-case key.
    EXPECT_EQ(valore(TIstruzioneSQL("select denominaz from prova_fronte where key1 = ?", {kCodici[0]})).toString(),
              "DITTA 1");
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(EsportaDichFormTest, MissingFolderFileAndNothingTickedAreSaid)
{
    // Nothing creates this subfolder, so both windows start from a path that does not exist.
    PrgConf.Dirs.ImpExpDich = export_.path() + "/manca/";
    allaFinestra<TImportDichForm>([&](TImportDichForm& f) {
        EXPECT_TRUE(messaggi().last().startsWith("File non trovato: ")) << messaggi().join('|').toStdString();
        EXPECT_EQ(f.cxTreeList1->topLevelItemCount(), 0);
    });
    EseguiMenuComune(MENU_IMPORTA_DICHIARANTI);
    allaFinestra<TEsportaDichForm>([&](TEsportaDichForm& f) {
        // Called directly because the button stays disabled while nothing is ticked.
        f.Esporta();
        EXPECT_EQ(messaggi().last(), QStringLiteral("Nessun dichiarante selezionato"));
        // With a selection made, the same call gets past the first check and reaches the one on
        // the folder.
        f.SelezionaTutti(true);
        f.Esporta();
        EXPECT_TRUE(messaggi().last().startsWith("Percorso non trovato")) << messaggi().last().toStdString();
    });
    EseguiMenuComune(MENU_ESPORTA_DICHIARANTI);
}

} // namespace
