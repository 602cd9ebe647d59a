// The main window hears of changed section states from the database layer and passes
// them on to the product while a declarant is on screen.

#include <QCoreApplication>
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "mainwindow/LibMainForm.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(StatoQuadriMainForm, MessaggioInoltratoAlProdotto)
{
    testsupport::ScriptedUi ui;
    EXPECT_FALSE(InviaMessaggioMainForm) << "no window, nothing to tell";
    std::vector<std::tuple<unsigned, int, int>> eventi;
    {
        TMainForm finestra;
        finestra.HandleEvent = [&](unsigned m, int w, int l, THandleEventParams&) {
            eventi.emplace_back(m, w, l);
            return 0;
        };
        ASSERT_TRUE(InviaMessaggioMainForm);
        PrgConf.CurrDich.CodFiscEsteso.clear();
        InviaMessaggioMainForm(WM_STATO_QUADRI, MENU_STATO_QUADRI, 0);
        EXPECT_TRUE(eventi.empty()) << "no declarant on screen";

        PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("RSSMRA80A01H501U");
        finestra.show(); // the selection panel on screen
        QCoreApplication::processEvents();
        ASSERT_TRUE(finestra.PanelSQVisibile());
        InviaMessaggioMainForm(WM_STATO_QUADRI, MENU_STATO_QUADRI, 0);
        InviaMessaggioMainForm(WM_STATO_QUADRI, 1, 0); // another command: passed on as it is
        ASSERT_EQ(eventi.size(), 2u);
        EXPECT_EQ(eventi[0], std::make_tuple(MSG_STATO_QUADRI, MENU_STATO_QUADRI, 0));
        EXPECT_EQ(eventi[1], std::make_tuple(MSG_STATO_QUADRI, 1, 0));
        PrgConf.CurrDich.CodFiscEsteso.clear();
    }
    EXPECT_FALSE(InviaMessaggioMainForm) << "removed with the window";
}
