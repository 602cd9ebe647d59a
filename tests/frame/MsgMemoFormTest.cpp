/*
 * Tests the long-message window and the PDF made from its text. The PDF tests call
 * CreaPdfMessaggio directly and read the result back as text; the window tests queue a dialog
 * script that clicks the buttons while ViewMsgMemoForm has the window open. The fixture replaces
 * the shell functions for opening and printing with recorders, so that a click leaves a path in a
 * list instead of starting a viewer or a printer.
 */
#include "FrameTestSupport.h"

#include "frame/LibMessaggi.h"
#include "frame/MsgMemoForm.h"
#include "platform/Cp1252.h"
#include "platform/PdfDocumento.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

// Fixture with the windows marked as existing and the shell functions replaced. The replacements
// capture this, so they must not outlive the test object.
class MsgMemo : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        InterfacciaAttiva = true;
        // Copied before the replacements below, so that TearDown can put the whole set back.
        salvato = ShellMsgMemoForm();
        ShellMsgMemoForm().Apri = [this](const QString& f) {
            aperti << f;
            // Reports success, so the window carries on as if the file had been opened.
            return true;
        };
        ShellMsgMemoForm().Stampa = [this](const QString& f) {
            stampati << f;
            return true;
        };
        ShellMsgMemoForm().StampantePredefinita = [] { return QStringLiteral("Ufficio-Laser"); };
    }
    void TearDown() override
    {
        // Put back first, while the lists that the recorders write to still exist.
        ShellMsgMemoForm() = salvato;
        FrameTest::TearDown();
    }

    TShellMsgMemoForm salvato;
    QStringList aperti;
    QStringList stampati;
};

TEST_F(MsgMemo, PdfOfAShortTextHasTheTextAndTheFooter)
{
    const QString pdf = path(QStringLiteral("breve.pdf"));
    // The print time is passed in so that the footer can be compared exactly. The accented letter
    // and the euro sign check that characters beyond ASCII survive the way into the PDF and back.
    ASSERT_TRUE(CreaPdfMessaggio(QStringLiteral("Prima riga\r\nSeconda riga: perché € 1.234,50"), pdf,
                                 QDateTime(QDate(2025, 3, 4), QTime(13, 5, 9))));
    const QString t = TestoPdf(pdf);
    EXPECT_TRUE(t.contains(QStringLiteral("Prima riga"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Seconda riga: perché € 1.234,50"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Pagina 1 di 1"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Stampato il: 04/03/2025 13:05:09"))) << t.toStdString();
    EXPECT_EQ(OggettoPDF(), nullptr); // the shared object is released afterwards
}

TEST_F(MsgMemo, LongTextsRunOverSeveralPagesAndLongLinesWrap)
{
    QStringList righe;
    for (int i = 1; i <= 200; ++i)
        righe << QStringLiteral("Riga numero %1").arg(i, 3, 10, QLatin1Char('0'));
    // Adds a line of 5 + 20 * 21 + 4 = 429 characters, far wider than a page, with a marker at its
    // very end to show that wrapping loses nothing.
    righe << QStringLiteral("SQL: ") + QStringLiteral("colonna_molto_lunga, ").repeated(20) + QStringLiteral("FINE");
    const QString pdf = path(QStringLiteral("lungo.pdf"));
    ASSERT_TRUE(CreaPdfMessaggio(righe.join(QStringLiteral("\r\n")), pdf));

    // A4 (842 points) with 11-point lines from 25 to 817: 72 lines a page.
    TPdfDocumento d;
    d.ImpostaFontStandard(0);
    d.ImpostaDimensioneTesto(10);
    const int passo = int(std::round(d.AltezzaTesto()));
    ASSERT_GT(passo, 8);
    const QString t = TestoPdf(pdf);
    // Counts the footers upwards from page 1 until a number is missing; the loop below then checks
    // that they all name this same total.
    int pagine = 0;
    while (t.contains(QStringLiteral("Pagina %1 di ").arg(pagine + 1)))
        ++pagine;
    ASSERT_GE(pagine, 3);
    for (int p = 1; p <= pagine; ++p)
        EXPECT_TRUE(t.contains(QStringLiteral("Pagina %1 di %2").arg(p).arg(pagine))) << p;
    EXPECT_EQ(t.count(QStringLiteral("Stampato il: ")), pagine);
    // At 72 lines a page, rows 72 and 73 lie on either side of the first page break, where a line
    // would most easily be lost.
    for (int i : {1, 72, 73, 200})
        EXPECT_TRUE(t.contains(QStringLiteral("Riga numero %1").arg(i, 3, 10, QLatin1Char('0')))) << i;
    EXPECT_TRUE(t.contains(QStringLiteral("FINE"))); // the end of the long line is on the page
    // Pages break at the page height, none left blank at the end.
    const QStringList pagineTesto = t.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pagineTesto.size(), pagine);
    EXPECT_TRUE(pagineTesto.first().contains(QStringLiteral("Riga numero 001")));
    EXPECT_FALSE(pagineTesto.at(1).contains(QStringLiteral("Riga numero 001")));
    EXPECT_TRUE(pagineTesto.last().contains(QStringLiteral("FINE")));
}

TEST_F(MsgMemo, WindowShowsTheTextAndBuildsItsPdf)
{
    PrgConf.Support.URLTicket = QStringLiteral("https://assistenza.example/ticket");
    bool eseguito = false;
    ui->dialogScripts.push_back([&](QDialog& d) {
        // The cast to a reference throws if some other dialog has been opened.
        auto& f = dynamic_cast<TMsgMemoForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Errori trovati")) << "named by what it lists";
        EXPECT_EQ(f.LabelHeader->text(), QStringLiteral("Errori trovati"));
        EXPECT_EQ(f.cxMemo1->toPlainText(), QStringLiteral("uno\ndue"));
        EXPECT_TRUE(f.cxMemo1->isReadOnly());
        EXPECT_EQ(QFontInfo(f.cxMemo1->font()).family(), QStringLiteral("Liberation Mono"));
        EXPECT_EQ(f.ButtonStampa->toolTip(), QStringLiteral("Stampa su Ufficio-Laser"));
        EXPECT_EQ(f.ButtonAssitenzaOnline->toolTip(),
                  QStringLiteral("Clicca qui per inviare  un ticket al servizio assistenza"));
        // isVisibleTo asks about the button's own state, which does not depend on the window being
        // on screen.
        EXPECT_FALSE(f.ButtonEMail->isVisibleTo(&f));

        // The three clicks fill the recorders: the PDF and the ticket address are opened, in that
        // order, and the PDF is printed.
        f.ButtonPDF->click();
        f.ButtonStampa->click();
        f.ButtonAssitenzaOnline->click();
        eseguito = true;
        return int(QDialog::Accepted);
    });
    ViewMsgMemoForm({QStringLiteral("uno"), QStringLiteral("due")}, QStringLiteral("Errori trovati"), true);
    // Without this check, a window that did not open would skip all the expectations inside the
    // script unnoticed.
    ASSERT_TRUE(eseguito);
    const QString pdf = PrgConf.Dirs.Temp + QStringLiteral("Messaggio.pdf");
    EXPECT_EQ(aperti, (QStringList{pdf, PrgConf.Support.URLTicket}));
    EXPECT_EQ(stampati, QStringList{pdf});
    const QString t = TestoPdf(pdf);
    EXPECT_TRUE(t.contains(QStringLiteral("uno")));
    EXPECT_TRUE(t.contains(QStringLiteral("Pagina 1 di 1")));
}

TEST_F(MsgMemo, SaveToFile)
{
    const QString destinazione = path(QStringLiteral("copia"));
    ui->fileAnswers = {destinazione};
    ui->dialogScripts.push_back([](QDialog& d) {
        dynamic_cast<TMsgMemoForm&>(d).ButtonSalva->click();
        return int(QDialog::Accepted);
    });
    ViewMsgMemoForm({QStringLiteral("Città"), QStringLiteral("fine")}, QStringLiteral("h"));
    const auto* richiesta = ui->last("file");
    ASSERT_NE(richiesta, nullptr);
    EXPECT_EQ(richiesta->title, QStringLiteral("Salva su file"));
    // ".txt" added to a name without extension; the text in the files' code page.
    EXPECT_EQ(leggi(destinazione + QStringLiteral(".txt")), QByteArray("Citt\xE0\r\nfine"));
    // The text is also in Errore.txt in the temporary directory; in code page 1252 the letter à is
    // the single byte E0.
    EXPECT_EQ(leggi(PrgConf.Dirs.Temp + QStringLiteral("Errore.txt")), QByteArray("Citt\xE0\r\nfine"));

    // Choosing the temporary file itself keeps it.
    ui->fileAnswers = {PrgConf.Dirs.Temp + QStringLiteral("Errore.txt")};
    ui->dialogScripts.push_back([](QDialog& d) {
        dynamic_cast<TMsgMemoForm&>(d).ButtonSalva->click();
        return int(QDialog::Accepted);
    });
    ViewMsgMemoForm({QStringLiteral("x")}, QStringLiteral("h"));
    EXPECT_EQ(leggi(PrgConf.Dirs.Temp + QStringLiteral("Errore.txt")), QByteArray("x"));
    // No message was shown, so neither save reported a problem.
    EXPECT_EQ(ui->count("message"), 0);
}

TEST_F(MsgMemo, BeforeTheWindowsExistTheTextGoesToTheSystemBox)
{
    // Undoes what SetUp set, to get the state before the windows exist.
    InterfacciaAttiva = false;
    ViewMsgMemoForm({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("Intestazione"));
    ASSERT_EQ(ui->count("dialog"), 0);
    const auto* s = ui->last("system");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->title, QStringLiteral("Intestazione"));
    EXPECT_EQ(s->text, QStringLiteral("a\r\nb"));
    EXPECT_EQ(s->kind, MSG_KIND_ATTENZIONE);

    ViewMsgMemoFormByList(nullptr, QStringLiteral("x")); // a missing list: nothing
    // The one entry is the system box of the call before.
    EXPECT_EQ(ui->shown.size(), 1u);
}
