// "Dati Società": the ".soc" file's name kept inside the extra folder, and the window
// writing and reading the file back over the test registry (both engines).

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "mainwindow/LibInfoSocieta.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

// Checks how a company name becomes a ".soc" file name, then drives the company window through
// saving that file and reading it back. The name test needs no database; the window tests use a
// fixture that seeds a company and a person in the registry. One test saves from a first window,
// inspects the file with IniFile and reopens it in a second window. The other writes a sparse file
// by hand and checks defaults and share totals. All of them point PrgConf.Dirs.Extra at a
// temporary folder, which must be set before a name is built or a window opened.
TEST(NomeFileSocieta, StaysInsideTheExtraFolder)
{
    QTemporaryDir extra;
    ASSERT_TRUE(extra.isValid());
    // There is no fixture to restore the global folder, so it is put back on the last line. Use
    // only EXPECT in between: a failing ASSERT would return early and leave the temporary path in
    // PrgConf.
    const QString salvato = PrgConf.Dirs.Extra;
    PrgConf.Dirs.Extra = extra.path() + QStringLiteral("/");
    struct Caso {
        const char* denominazione;
        const char* base;
    };
    // Dots are dropped, while slashes, backslashes, colons and control characters each become an
    // underscore: "../../etc/passwd" loses its dots to give "//etc/passwd", then "__etc_passwd".
    // Outer spaces are trimmed, but the final "\r" still leaves an underscore, so it is replaced
    // and not trimmed away.
    const Caso casi[] = {
        {"ALFA S.R.L.", "ALFA SRL"},
        {"A.L.F.A. SRL", "ALFA SRL"}, // names differing by dots share a file
        {"ROSSI/BIANCHI SNC", "ROSSI_BIANCHI SNC"},
        {"../../etc/passwd", "__etc_passwd"},
        {"..\\..\\WINDOWS", "__WINDOWS"},
        {"/ASSOLUTA", "_ASSOLUTA"},
        {"C:CASA", "C_CASA"},
        {"RIGA\nDUE\tTRE\r", "RIGA_DUE_TRE_"},
        {"  SPAZI  ", "SPAZI"},
        {"...", ""},
        {"", ""},
    };
    for (const Caso& c : casi) {
        const QString denominazione = QString::fromUtf8(c.denominazione);
        EXPECT_EQ(NomeBaseFileSocieta(denominazione), QString::fromUtf8(c.base)) << c.denominazione;
        const QString file = NomeFileSocieta(denominazione);
        // A name with nothing left yields no path at all, rather than a file called just ".soc".
        if (QString::fromUtf8(c.base).isEmpty()) {
            EXPECT_TRUE(file.isEmpty()) << c.denominazione;
            continue;
        }
        const QFileInfo info(file);
        // Both sides are made canonical because the temporary folder may itself be reached through
        // a symbolic link, which would make equal folders compare as different.
        EXPECT_EQ(QDir(info.absolutePath()).canonicalPath(), QDir(extra.path()).canonicalPath()) << c.denominazione;
        EXPECT_EQ(info.fileName(), QString::fromUtf8(c.base) + QStringLiteral(".soc"));
    }
    // The arguments are column, then row. In the saved file the grid's column index is kept and
    // its zero-based row is raised by one, so cell (row 2, column 1) is stored under "C1*R3*".
    EXPECT_EQ(ChiaveCella(2, 3), QStringLiteral("C2*R3*"));
    EXPECT_EQ(ChiaveCella(1, 12), QStringLiteral("C1*R12*"));
    PrgConf.Dirs.Extra = salvato;
}

const QString kPartitaIva = QStringLiteral("12345670017");
const QString kPresidente = QStringLiteral("RSSMRA80A01H501U");

// item() is null for a cell that was never filled; such a cell reads as empty text here, so tests
// can compare without a null check.
QString cella(const QTableWidget* g, int r, int c)
{
    const QTableWidgetItem* it = g->item(r, c);
    return it ? it->text() : QString();
}

// The table takes ownership of the new item and deletes the one it replaces. The window reacts to
// the change within this call, which is why totals and names can be checked right after it.
void scrivi(QTableWidget* g, int r, int c, const QString& testo)
{
    g->setItem(r, c, new QTableWidgetItem(testo));
}

// Returns a reference, so there is no null to hand back for a wrong window; it throws instead. The
// reference is good only while the dialog lives, that is, within the script.
TFormInfoSocieta& Avvia(QDialog& d)
{
    auto* f = dynamic_cast<TFormInfoSocieta*>(&d);
    if (!f)
        throw std::runtime_error("finestra inattesa");
    d.show();
    QApplication::processEvents();
    return *f;
}

class InfoSocietaTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // Stops here if the base setup failed, since its ASSERT does not end this function.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        ASSERT_TRUE(extra.isValid());
        PrgConf.Dirs.Extra = extra.path() + QStringLiteral("/");
        // The window takes the company's name from this card, and the file name follows from it.
        // The second card is the person whose code the grids turn into "ROSSI MARIO".
        esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)",
                              {kPartitaIva, "ALFA S.R.L.", ""}));
        esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)",
                              {kPresidente, "ROSSI", "MARIO"}));
    }
    void TearDown() override
    {
        PrgConf.Dirs.Extra.clear();
        DefinizioniTest::TearDown();
    }
    // The path the window is expected to choose by itself: "ALFA S.R.L." without its dots.
    QString fileSoc() const { return extra.path() + QStringLiteral("/ALFA SRL.soc"); }
    QTemporaryDir extra;
};
DZ_DB_TEST_SUITE(InfoSocietaTest);

TEST_P(InfoSocietaTest, SavedCompanyReadsBackIntoANewWindow)
{
    ui->dialogScripts.push_back([](QDialog& d) {
        TFormInfoSocieta& f = Avvia(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Dati Società"));
        EXPECT_FALSE(f.PageControl->isTabVisible(3)) << "the print tab belongs to another program";
        EXPECT_FALSE(f.ButtonSalva->isEnabled());
        f.EditCF->setText(QStringLiteral("1234567890")); // ten characters: nothing happens
        EXPECT_FALSE(f.ButtonSalva->isEnabled());
        // The eleventh character completes the code and sets off the lookup: the name is filled
        // in, saving is enabled and the field is locked.
        f.EditCF->setText(kPartitaIva);
        EXPECT_TRUE(f.ButtonSalva->isEnabled());
        EXPECT_EQ(f.EditDenominazione->text(), QStringLiteral("ALFA S.R.L."));
        EXPECT_FALSE(f.EditCF->isEnabled()) << "the code is fixed once its file is read";

        f.RadioGroupSottoTipoSocieta->button(SOC_SRL)->click();
        EXPECT_EQ(f.AdvGridAzioniQuote->rowCount(), 1);
        EXPECT_EQ(f.GroupBoxAzioniQuote->title(), QStringLiteral("Quote"));
        EXPECT_FALSE(f.LMDCalendarEditGovernance->isEnabled());
        f.EditSedeRea->setText(QStringLiteral("MI"));
        f.EditNumeroRea->setText(QStringLiteral("1234567"));
        f.EditRegImprese->setText(QStringLiteral("MI001"));
        f.EditRegImpreseNumero->setText(QStringLiteral("R-99"));
        f.CheckBoxUnipersonale->setChecked(true);
        // Column 1 is the quantity, column 2 the unit value and column 3 their product: 100 x
        // 10.50 = 1050,00, padded on the left to ten characters and written with a decimal comma.
        scrivi(f.AdvGridAzioniQuote, 0, 1, QStringLiteral("100"));
        scrivi(f.AdvGridAzioniQuote, 0, 2, QStringLiteral("10.50"));
        EXPECT_EQ(cella(f.AdvGridAzioniQuote, 0, 3), QStringLiteral("   1050,00"));
        // The code goes in column 1 and the window fills column 0 with the name found in the
        // registry.
        scrivi(f.AdvColumnGridPresidente, 0, 1, kPresidente);
        EXPECT_EQ(cella(f.AdvColumnGridPresidente, 0, 0), QStringLiteral("ROSSI MARIO"));
        // The third row is used with the first two left empty, to see that a row keeps its place
        // in the file and does not move up.
        scrivi(f.AdvColumnGridSindaciEffettivi, 2, 1, kPresidente);
        f.LMDCalendarEditScadenzaAmministrazione->setText(QStringLiteral("31/12/2027"));
        f.RadioGroupControlloContabile->button(CONTROLLO_REVISORE)->click();
        EXPECT_EQ(f.GroupBoxControlloContabile->title(), QStringLiteral("Revisore contabile"));
        // Saving is the button's work; the Rejected returned next does not undo it.
        f.ButtonSalva->click();
        return int(QDialog::Rejected);
    });
    OpenFormInfoSocieta();
    ASSERT_TRUE(QFileInfo::exists(fileSoc()));
    EXPECT_EQ(erroriMostrati(), 0);
    // the save says where the data went
    const auto* salvato = ui->last(QStringLiteral("message"));
    // The pointer is dereferenced below, so the test must stop here if no message was shown.
    ASSERT_NE(salvato, nullptr);
    EXPECT_EQ(salvato->kind, MSG_KIND_INFORMAZIONE);
    EXPECT_TRUE(salvato->text.startsWith(QStringLiteral("Dati della società salvati nel file:")))
        << salvato->text.toStdString();
    EXPECT_TRUE(salvato->text.contains(QDir::toNativeSeparators(fileSoc()))) << salvato->text.toStdString();

    // Reads the file without the window, so a mistake made alike in saving and loading would still
    // show up here.
    IniFile ini(fileSoc());
    EXPECT_EQ(ini.readString("GENERALE", "CF"), kPartitaIva);
    EXPECT_FALSE(ini.readString("GENERALE", "DATA UPDATE").isEmpty());
    EXPECT_EQ(ini.sectionKeys("AZIONI"), (QStringList{"AZIONI*C1*R1*", "AZIONI*C2*R1*", "AZIONI*C3*R1*"}))
        << "an S.r.l. keeps one row of shares";
    EXPECT_EQ(ini.readString("AZIONI", "AZIONI*C2*R1*"), QStringLiteral("10.50"));
    EXPECT_EQ(ini.readInteger("PRESIDENTE", "ROWCOUNT"), 2);
    EXPECT_EQ(ini.readString("PRESIDENTE", "CF*C1*R1*"), kPresidente);
    EXPECT_EQ(ini.readInteger("DELEGATO", "ROWCOUNT"), 2);
    EXPECT_EQ(ini.readInteger("CONSIGLIERI", "ROWCOUNT"), 11);
    EXPECT_EQ(ini.readInteger("SINDACI EFFETTIVI", "ROWCOUNT"), 6);
    EXPECT_EQ(ini.readString("SINDACI EFFETTIVI", "CF*C1*R3*"), kPresidente);
    EXPECT_EQ(ini.readInteger("TIPO AZIENDA", "TIPO"), SOC_SRL);
    EXPECT_TRUE(ini.readBool("TIPO AZIENDA", "UNIPERSONALE"));
    EXPECT_EQ(ini.readInteger("CONTROLLO CONTABILE", "TIPO"), CONTROLLO_REVISORE);

    // A new window starts blank, so apart from the names looked up in the registry the values
    // below can only come from the file.
    ui->dialogScripts.push_back([](QDialog& d) {
        TFormInfoSocieta& f = Avvia(d);
        f.EditCF->setText(kPartitaIva);
        EXPECT_EQ(f.TipoSocieta(), SOC_SRL);
        EXPECT_EQ(f.EditSedeRea->text(), QStringLiteral("MI"));
        EXPECT_EQ(f.EditNumeroRea->text(), QStringLiteral("1234567"));
        EXPECT_EQ(f.EditRegImprese->text(), QStringLiteral("MI001"));
        EXPECT_EQ(f.EditRegImpreseNumero->text(), QStringLiteral("R-99"));
        EXPECT_TRUE(f.CheckBoxUnipersonale->isChecked());
        EXPECT_EQ(cella(f.AdvGridAzioniQuote, 0, 1), QStringLiteral("100"));
        EXPECT_EQ(cella(f.AdvGridAzioniQuote, 0, 3), QStringLiteral("   1050,00"));
        EXPECT_EQ(cella(f.AdvColumnGridPresidente, 0, 1), kPresidente);
        EXPECT_EQ(cella(f.AdvColumnGridPresidente, 0, 0), QStringLiteral("ROSSI MARIO")) << "names looked up again";
        EXPECT_EQ(cella(f.AdvColumnGridSindaciEffettivi, 2, 0), QStringLiteral("ROSSI MARIO"));
        EXPECT_EQ(f.LMDCalendarEditScadenzaAmministrazione->text(), QStringLiteral("31/12/2027"));
        EXPECT_EQ(f.ControlloContabile(), CONTROLLO_REVISORE);
        // isHidden() tells whether the box itself was hidden; isVisible() would also be false
        // merely because its tab is not the current one.
        EXPECT_FALSE(f.GroupBoxControlloContabile->isHidden());
        return int(QDialog::Rejected);
    });
    OpenFormInfoSocieta();
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(InfoSocietaTest, MissingSectionsReadAsTheirDefaultsAndSharesAddUp)
{
    // The file must bear the name the window derives from the registry card, or it would not be
    // found. Only two sections are written, which leaves the others to their defaults.
    IniFile ini;
    ini.setFileName(fileSoc());
    ini.writeInteger("TIPO AZIENDA", "TIPO", SOC_SPA);
    // The amounts cover the accepted spellings: a space between thousands, and either a dot or a
    // comma for decimals. "XYZ" stands for a quantity that cannot be read.
    ini.writeString("AZIONI", "AZIONI*C1*R1*", "1 000");
    ini.writeString("AZIONI", "AZIONI*C2*R1*", "0.10");
    ini.writeString("AZIONI", "AZIONI*C1*R2*", "3");
    ini.writeString("AZIONI", "AZIONI*C2*R2*", "2,5");
    ini.writeString("AZIONI", "AZIONI*C1*R3*", "XYZ");
    ASSERT_TRUE(ini.save());

    ui->dialogScripts.push_back([](QDialog& d) {
        TFormInfoSocieta& f = Avvia(d);
        f.EditCF->setText(kPartitaIva);
        EXPECT_EQ(f.TipoAmministrazione(), AMM_CDA) << "no administration section: C.d.A.";
        // -1 means that no kind of control is chosen, which differs from any of the buttons.
        EXPECT_EQ(f.ControlloContabile(), -1);
        EXPECT_FALSE(f.GroupBoxControlloContabile->isHidden()) << "hidden only for the Collegio sindacale";
        EXPECT_EQ(f.GroupBoxControlloContabile->title(), QStringLiteral("Controllo Contabile"));
        EXPECT_EQ(f.LMDCalendarEditGovernance->text(), QStringLiteral("01/01/1900"));
        // Nine rows, the last of which (index 8) carries the totals.
        EXPECT_EQ(f.AdvGridAzioniQuote->rowCount(), 9);
        EXPECT_EQ(f.AdvColumnGridDelegato->rowCount(), 5) << "C.d.A. of an S.p.A.";
        f.CalcolaAzioniQuote();
        EXPECT_EQ(cella(f.AdvGridAzioniQuote, 0, 3), QStringLiteral("    100,00"));
        EXPECT_EQ(cella(f.AdvGridAzioniQuote, 1, 3), QStringLiteral("      7,50"));
        EXPECT_EQ(cella(f.AdvGridAzioniQuote, 2, 3), QString()) << "not a number: no total";
        // 1000 + 3 = 1003 shares and 100,00 + 7,50 = 107,50 in value; the unreadable row adds
        // nothing to either.
        EXPECT_EQ(cella(f.AdvGridAzioniQuote, 8, 1), QStringLiteral("1003"));
        EXPECT_EQ(cella(f.AdvGridAzioniQuote, 8, 3), QStringLiteral("    107,50"));

        // A sole administrator needs no second group and no board members, so the one is hidden
        // and the other's grid is emptied.
        f.RadioGroupTipoAmministrazione->button(AMM_UNICO)->click();
        EXPECT_EQ(f.GroupAmm1->title(), QStringLiteral("Amministratore unico"));
        EXPECT_TRUE(f.GroupAmm2->isHidden());
        EXPECT_EQ(f.AdvColumnGridConsiglieri->rowCount(), 0);
        // With the Collegio chosen the box disappears, the opposite of the unset case checked
        // above.
        f.RadioGroupControlloContabile->button(CONTROLLO_COLLEGIO)->click();
        EXPECT_TRUE(f.GroupBoxControlloContabile->isHidden());
        return int(QDialog::Rejected);
    });
    OpenFormInfoSocieta();
}

} // namespace
