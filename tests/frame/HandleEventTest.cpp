/*
 * Checks how events travel and what the frame's own menus do with them. InviaHandleEvent passes an
 * event through HandleEventApplicazione to DispatchHandleEvent, which records it in
 * ParametriHandleEvent and calls the product's handler, whose answer goes back to the sender. The
 * fixture supplies that handler and notes what it sees. The last tests build the ribbon tabs and
 * follow their commands to the hooks that open files and links.
 */
#include "AvvioTest.h"

#include "frame/LibComandiFrame.h"
#include "frame/LibHandleEvent.h"

namespace avvio {
namespace {

// One event as the handler got it, with a copy of the shared record at that moment; the record
// itself has changed by the time a test looks at it.
struct EventoVisto {
    unsigned msg;
    int w, l;
    TParametriHandleEvent durante;
};

class DispatchTest : public AvvioTest {
protected:
    std::vector<EventoVisto> visti;
    void SetUp() override
    {
        AvvioTest::SetUp();
        // Answers with message plus first parameter, so a test can tell that its answer came back.
        // The event is noted before anything else, so a throwing or nesting one is listed too.
        // Message 77 throws and 10 sends 11 from within.
        SetHandlerProdotto([this](unsigned m, int w, int l, THandleEventParams&) {
            visti.push_back({m, w, l, ParametriHandleEvent});
            if (m == 77)
                throw Exception(QStringLiteral("Guasto"));
            if (m == 10) {
                // A handler that sends another event while it handles one.
                THandleEventParams p;
                DispatchHandleEvent(11, 5, 6, p);
            }
            return int(m) + w;
        });
        // Connects InviaHandleEvent to the dispatcher; the tests that call DispatchHandleEvent
        // directly do not depend on it.
        HandleEventApplicazione = DispatchHandleEvent;
    }
};

} // namespace

TEST_F(DispatchTest, KeepsTheEventAndClearsInCorso)
{
    THandleEventParams p;
    // The handler answers 5 + 3 = 8. Afterwards just InCorso is cleared: the message and its
    // parameters stay, so the last event can still be reported.
    EXPECT_EQ(DispatchHandleEvent(5, 3, 4, p), 8);
    ASSERT_EQ(visti.size(), 1u);
    EXPECT_TRUE(visti[0].durante.InCorso);
    EXPECT_EQ(visti[0].durante.Msg, 5u);
    EXPECT_EQ(visti[0].durante.WParam, 3);
    EXPECT_EQ(visti[0].durante.LParam, 4);
    EXPECT_EQ(ParametriHandleEvent.Msg, 5u);
    EXPECT_EQ(ParametriHandleEvent.LParam, 4);
    EXPECT_FALSE(ParametriHandleEvent.InCorso);
}

TEST_F(DispatchTest, AThrowingHandlerReachesTheSenderWithInCorsoCleared)
{
    THandleEventParams p;
    // The dispatcher lets the exception through but must clear InCorso on the way, or the frame
    // would seem busy for good.
    EXPECT_THROW(DispatchHandleEvent(77, 1, 2, p), Exception);
    EXPECT_FALSE(ParametriHandleEvent.InCorso);
    EXPECT_EQ(ParametriHandleEvent.Msg, 77u);
    EXPECT_EQ(ParametriHandleEvent.WParam, 1);
}

TEST_F(DispatchTest, NestedEventLeavesTheInnermostRecorded)
{
    THandleEventParams p;
    DispatchHandleEvent(10, 0, 0, p);
    ASSERT_EQ(visti.size(), 2u);
    EXPECT_EQ(visti[1].durante.Msg, 11u);
    // The outer event's values are not put back when the nested one ends, so the record still
    // shows 11 after 10 has finished.
    EXPECT_EQ(ParametriHandleEvent.Msg, 11u);
    EXPECT_EQ(ParametriHandleEvent.WParam, 5);
    EXPECT_FALSE(ParametriHandleEvent.InCorso);
}

TEST_F(DispatchTest, AppHandleEventReportsAndAnswersZero)
{
    // Unlike the dispatcher, this call catches the exception: it shows one message naming the
    // event and its parameters, and answers 0.
    EXPECT_EQ(InviaHandleEvent(77, 8, 9), 0);
    ASSERT_EQ(ui->shown.size(), 1u);
    const QString t = ui->shown.back().text;
    EXPECT_TRUE(t.contains(QLatin1String("AppHandleEvent")));
    EXPECT_TRUE(t.contains(QLatin1String("Msg: 77")));
    EXPECT_TRUE(t.contains(QLatin1String("WParam: 8")));
    EXPECT_TRUE(t.contains(QLatin1String("LParam: 9")));
    EXPECT_FALSE(ParametriHandleEvent.InCorso);
    // Other events pass the product's answer back.
    EXPECT_EQ(InviaHandleEvent(MSG_ON_NEW_DICH, 1), int(MSG_ON_NEW_DICH) + 1);
}

TEST_F(DispatchTest, FrameCommandsActAndStillReachTheProduct)
{
    PrgConf.Dirs.PdfManuali = QStringLiteral("/manuali/");
    PrgConf.Dirs.Aggiornamenti = QStringLiteral("/aggiornamenti/");
    QStringList aperti;
    QList<int> temi, pagine;
    int ricerche = 0, responsabilita = 0, suggerimenti = 0;
    TFrameHooks& h = FrameHooks();
    h.RunShellOpen = [&aperti](const QString& p) {
        aperti << p;
        return true;
    };
    h.SetSkinGlb = [&temi](int i) { temi << i; };
    h.OpenConfigForm = [&pagine](int p) { pagine << p; };
    // The sums tell the argument as well as the number of calls: a total of 1 means a single call
    // with true, as any other call would add 100. The next hook does the same for mode 0.
    h.CheckUpgrade = [&ricerche](bool manuale) { ricerche += manuale ? 1 : 100; };
    h.CreaResponsabilitaForm = [&responsabilita](int modo) { responsabilita += modo == 0 ? 1 : 100; };
    h.ApriSuggerimenti = [&suggerimenti] { ++suggerimenti; };

    // A theme command gives the skin its distance from 50301: 50318 gives 17, 50326 gives 25 and
    // 50333 gives 32. The last two ids are no commands of the frame and are there to show that
    // they still reach the product.
    for (int id : {MENU_IMPOSTAZIONI, MENU_RICERCA_AGGIORNAMENTI, MENU_CARTELLA_AGGIORNAMENTI, MENU_RESPONSABILITA,
                   MENU_SUGGERIMENTI, MENU_PDF_INTEGRAZIONE, MENU_PDF_BROCHURE, MENU_PDF_SOSTITUTIVA, 50301, 50318,
                   50319, 50325, 50326, 50333, MENU_TEMA, 0, 112})
        InviaHandleEvent(MSG_ON_MENU, id, id == MENU_IMPOSTAZIONI ? 3 : 0);

    EXPECT_EQ(pagine, QList<int>{3});
    EXPECT_EQ(ricerche, 1);
    EXPECT_EQ(responsabilita, 1);
    EXPECT_EQ(suggerimenti, 1);
    EXPECT_EQ(aperti, (QStringList{QStringLiteral("/aggiornamenti/"),
                                   QStringLiteral("/manuali/EntratelIntegrazionePravenum.pdf"),
                                   QStringLiteral("/manuali/EntratelBrochurePravenum.pdf"),
                                   QStringLiteral("/manuali/EntratelBrochureSostitutiva.pdf")}));
    // 50319 to 50325 and the menu itself do nothing.
    EXPECT_EQ(temi, (QList<int>{0, 17, 25, 32}));
    // Every one of them reached the product too.
    EXPECT_EQ(visti.size(), 17u);
    for (const EventoVisto& v : visti)
        EXPECT_EQ(v.msg, MSG_ON_MENU);
}

TEST_F(DispatchTest, StrumentiTabHasUpdatesOnlyWithAnAddress)
{
    PrgConf.UpgradeInfo.UrlFileIni = QStringLiteral("http://x/uptxt/set-qrt-2025.txt");
    TSchedaRibbon s = MenuStrumenti();
    EXPECT_EQ(s.caption, QStringLiteral("Strumenti"));
    ASSERT_EQ(s.gruppi.size(), 3);
    EXPECT_EQ(s.gruppi[0].caption, QStringLiteral("Impostazioni"));
    EXPECT_EQ(s.gruppi[0].voci[0].id, MENU_IMPOSTAZIONI);
    EXPECT_EQ(s.gruppi[1].caption, QStringLiteral("Aggiornamenti"));
    EXPECT_EQ(s.gruppi[1].voci[1].caption, QStringLiteral("Apri cartella"));
    // Refers into s, so it must not be used once s is assigned again below.
    const TVoceRibbon& tema = s.gruppi[2].voci[0];
    EXPECT_EQ(tema.tipo, TVoceRibbon::SottoMenu);
    EXPECT_EQ(tema.id, MENU_TEMA);
    // 26 entries match the ids that act, 18 from 50301 to 50318 and 8 from 50326 to 50333. The
    // menu does not follow their order, so a position does not give the id.
    ASSERT_EQ(tema.voci.size(), 26);
    EXPECT_EQ(tema.voci[0].caption, QStringLiteral("Blu"));
    EXPECT_EQ(tema.voci[21].id, 50331); // the 2013 skins before "Express style" and "VS 2010"
    EXPECT_EQ(tema.voci[25].caption, QStringLiteral("VS 2010"));

    // The address is still set, but this switch alone removes the updates group, and the
    // appearance group moves from third to second.
    PrgConf.UpgradeInfo.Disabled = true;
    s = MenuStrumenti();
    ASSERT_EQ(s.gruppi.size(), 2);
    EXPECT_EQ(s.gruppi[1].caption, QStringLiteral("Aspetto"));
}

TEST_F(DispatchTest, VideoMenuButtonsAndTheirLinks)
{
    QString lista;
    // Builds 60 sections, ten more than the number of buttons that act, to test both sides of that
    // limit.
    for (int i = 0; i < 60; ++i)
        lista += QStringLiteral("[v%1]\r\ncaption=Video %1\r\ndescrizione=Come fare %1\r\nlink=https://video/%1\r\n").arg(i);
    const TSchedaRibbon s = MenuVideo(lista);
    EXPECT_EQ(s.caption, QStringLiteral("Home"));
    EXPECT_TRUE(s.soloSeEsiste);
    ASSERT_EQ(s.gruppi.size(), 1);
    EXPECT_EQ(s.gruppi[0].caption, QStringLiteral("Formazione"));
    const TVoceRibbon& video = s.gruppi[0].voci[0];
    ASSERT_EQ(video.voci.size(), 60);
    // Ids run on from 50401 in list order, so video 59 has 50460.
    EXPECT_EQ(video.voci[0].id, 50401);
    EXPECT_EQ(video.voci[0].hint, QStringLiteral("Come fare 0"));
    EXPECT_EQ(video.voci[59].id, 50460);
    // With no videos the tab has no group at all, rather than an empty one.
    EXPECT_TRUE(MenuVideo(QString()).gruppi.isEmpty());

    // Without an update server no list is asked for and no item opens anything.
    QStringList aperti;
    FrameHooks().RunShellOpen = [&aperti](const QString& p) {
        aperti << p;
        return true;
    };
    AddMenuVideo();
    EXPECT_TRUE(LinkVideo().isEmpty());
    ApriVideo(50401);
    EXPECT_TRUE(aperti.isEmpty());

    // Only the first 50 buttons act.
    std::vector<TSchedaRibbon> consegnate;
    FrameHooks().AggiungiSchedaRibbon = [&consegnate](const TSchedaRibbon& sc) { consegnate.push_back(sc); };
    // Hands the tab to the ribbon and also keeps the links, which the menu commands below look up
    // by id.
    ImpostaMenuVideo(lista);
    ASSERT_EQ(consegnate.size(), 1u);
    // 50450 is the fiftieth button and opens link 49; 50451 and 50460 are shown in the menu but
    // open nothing.
    for (int id : {50401, 50450, 50451, 50460})
        InviaHandleEvent(MSG_ON_MENU, id);
    EXPECT_EQ(aperti, (QStringList{QStringLiteral("https://video/0"), QStringLiteral("https://video/49")}));
}

} // namespace avvio
