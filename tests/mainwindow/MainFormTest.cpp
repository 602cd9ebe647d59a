/*
 * Runs the main window through GoogleTest, either created on its own or inside a full framework
 * run. In a full run, a scripted product callback fills PrgConf as the start-up messages arrive,
 * then queues a step that records the window's state, sends a command and closes the window. The
 * window is already freed when the run returns, so those tests check the recorded copy and the
 * message log instead of the live form.
 */
#include "frame/LibApplication.h"
#include "frame/LibConfig.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "mainwindow/LibMainForm.h"
#include "support/TestSupport.h"

#include "frame/LibSistema.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    testsupport::ScriptedUi ui;

    void SetUp() override
    {
        ResetFrameGlobals();
        SetNomeFileProgramma(dir.path() + QStringLiteral("/Telvacor/Rivoroz/dazaderuvuved770"));
        SetCartellaTempUtente(dir.path() + QStringLiteral("/tmp"));
        SetCartellaRuntimeUtente(dir.path() + QStringLiteral("/run"));
        QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
        QDir().mkpath(dir.path() + QStringLiteral("/run"));
        FrameHooks().CheckConnessioneInternet = [](const QString&) { return false; };
        InstallaMainForm();
    }
    void TearDown() override
    {
        // Also covers a test that stopped early at a failed ASSERT. After a full run the window is
        // already gone, and this second call then only clears the globals.
        FreeMainForm();
        ResetFrameGlobals();
    }

    // What the window looked like while the message loop ran.
    struct Vista {
        bool visibile = false;
        QString titolo, dichiarante;
        // Starts as true so that the test expecting a hidden button cannot pass unless the
        // snapshot was really taken.
        bool pulsanteVisibile = true;
        bool conHandler = false;
    };

    // Message number and first int argument of each callback call, in order of arrival; the second
    // int is not kept.
    std::vector<std::pair<unsigned, int>> eventi;
    Vista vista;
    // This and maxLength are read while MSG_INIT_PRG is handled, so a test must set them before
    // calling Esegui.
    bool disabilitaLista = false;
    int maxLength = 0;

    THandleEventCallBack Prodotto()
    {
        return [this](unsigned m, int w, int, THandleEventParams&) {
            eventi.emplace_back(m, w);
            if (m == MSG_INIT_APP) {
                PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
                PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
                PrgConf.NomeFileRes = QStringLiteral("qrt-2025.INF");
                PrgConf.NomeFileSQ = QStringLiteral("QRT-2025-SQ.MSK");
                PrgConf.SelDich.FiltroCF = tlAll;
            } else if (m == MSG_INIT_PRG) {
                PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
                PrgConf.SelDich.IdRes = 3;
                PrgConf.SelDich.View.ListaNomeCampi = QStringLiteral("cognome,nome,key1");
                PrgConf.SelDich.View.NomeCampoIndice = QStringLiteral("key1");
                PrgConf.SelDich.View.Filtro = 0x3F;
                PrgConf.SelDich.DisabilitaListaCampi = disabilitaLista;
                MainForm->SetMaxLengthDichiarante(maxLength);
            } else if (m == MSG_RUN_PRG) {
                // The zero delay queues the step until the event loop runs, after this callback
                // has returned. With MainForm as context, Qt drops the step if the form is
                // destroyed first.
                QTimer::singleShot(0, MainForm, [this] {
                    // The values must follow the field order of Vista. isVisibleTo tells whether
                    // the button itself is hidden relative to the form, independently of whether
                    // the form is on screen.
                    vista = {MainForm->isVisible(), MainForm->windowTitle(), MainForm->EditDichiarante->text(),
                             MainForm->ButtonSelezionaDichiarante->isVisibleTo(MainForm), bool(MainForm->HandleEvent)};
                    // A ribbon item clicked: the command reaches the product through the frame.
                    MainForm->EseguiComando(112);
                    MainForm->close();
                });
            }
            return 0;
        };
    }

    int Esegui(const QStringList& parametri = {})
    {
        // Owns the argument text that argv points into, so it is filled before any pointer is
        // taken and lives until RunFramework returns.
        std::vector<QByteArray> byte{QByteArray("dazaderuvuved770")};
        for (const QString& p : parametri)
            byte.push_back(p.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : byte)
            argv.push_back(b.data());
        // The closing null is not counted in argc: one parameter gives argc 2 and three argv
        // entries.
        argv.push_back(nullptr);
        return RunFramework(Prodotto(), int(byte.size()), argv.data());
    }
};

} // namespace

TEST_F(MainFormTest, CreatedEmptyAndFreedWithItsGlobals)
{
    CreateMainForm();
    ASSERT_NE(MainForm, nullptr);
    // The globals are typed as base classes, so the casts compare the same object through each
    // base.
    EXPECT_EQ(FinestraPrincipale, static_cast<TFinestraPrincipale*>(MainForm));
    EXPECT_EQ(MainFormFrame(), static_cast<TMainFormFrame*>(MainForm));
    EXPECT_TRUE(MainForm->windowTitle().isEmpty());
    EXPECT_EQ(MainForm->MaxLengthDichiarante(), 0);
    FreeMainForm();
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(FinestraPrincipale, nullptr);
    EXPECT_EQ(MainFormFrame(), nullptr);
    FreeMainForm(); // with no window it only clears the globals
}

TEST_F(MainFormTest, RunShowsTheTitleAndClosingEndsTheLoop)
{
    EXPECT_EQ(Esegui(), 0);
    EXPECT_TRUE(vista.visibile);
    EXPECT_EQ(vista.titolo, QStringLiteral("Dazaderuvuved 770 - 2025"));
    EXPECT_TRUE(vista.conHandler);
    EXPECT_TRUE(vista.pulsanteVisibile);
    // The command of the ribbon item, then the end of the run.
    const auto menu = std::find(eventi.begin(), eventi.end(), std::pair<unsigned, int>{MSG_ON_MENU, 112});
    ASSERT_NE(menu, eventi.end());
    // The end message must come directly after the command, with nothing logged between them.
    EXPECT_EQ((menu + 1)->first, MSG_DONE_PRG);
    EXPECT_EQ(MainForm, nullptr); // freed at shutdown
}

TEST_F(MainFormTest, CommandLineDeclarantFitsTheBoxAndTheListCanBeHidden)
{
    // The argument value has 19 characters; with a limit of 16 the box must show it without the
    // final "_01".
    maxLength = 16;
    disabilitaLista = true;
    EXPECT_EQ(Esegui({QStringLiteral("/CF=RSSMRA80A01H501U_01")}), 0);
    EXPECT_EQ(vista.dichiarante, QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_FALSE(vista.pulsanteVisibile);
}

TEST_F(MainFormTest, StatusBarPanelsForTheHelpers)
{
    CreateMainForm();
    SetTextStatusBar(1, QStringLiteral("Pronto"));
    ASSERT_EQ(MainForm->NumeroPannelli(), 3);
    EXPECT_EQ(MainForm->Pannello(1).Testo, QStringLiteral("Pronto"));
    EXPECT_TRUE(MainForm->Pannello(1).Visibile);
    // Sets the label directly to check that GetTestoHeader reads its text from the live form.
    MainForm->LabelHeader->setText(QStringLiteral("Quadro ST"));
    EXPECT_EQ(GetTestoHeader(), QStringLiteral("Quadro ST"));
}
