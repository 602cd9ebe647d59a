// The fixed-width text page of the listings and the dates held as text.

#include "support/TestSupport.h"
#include "telematic/PaginaTestoDate.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Places clipped text on a page of fixed-width rows, then takes day/month/year strings apart,
// rebuilds them, moves them back by days and compares them. No page handle passes between the
// calls, so the rows live in state outside the tests: InizializzaCollection gives the width before
// anything is written, and LiberaCollection empties the page at the end. The date checks need no
// such order and work only on the values passed to them.
TEST(PaginaTesto, TestoTagliatoSovrascriveSoloLaSuaLunghezza)
{
    InizializzaCollection(10);
    // Rows and columns count from 1: the text is cut to ABC and fills columns 5 to 7 of ten, with
    // blanks on both sides.
    ScriviCollection(2, 5, 3, QStringLiteral("ABCDEF"));
    EXPECT_EQ(RigaCollection(1), QString()) << "a row never written stays empty";
    EXPECT_EQ(RigaCollection(2), QStringLiteral("    ABC   "));

    ScriviCollection(2, 1, 10, QStringLiteral("XY"));
    EXPECT_EQ(RigaCollection(2), QStringLiteral("XY  ABC   ")) << "a short text overwrites only its own length";

    ScriviCollection(2, 9, 5, QStringLiteral("12345"));
    EXPECT_EQ(RigaCollection(2), QStringLiteral("XY  ABC 12345")) << "past the end the line grows";

    // Row 3 holds no text yet, so it starts as ten blanks; three more fill columns 11 to 13 before
    // ZZ lands on 14.
    ScriviCollection(3, 14, 2, QStringLiteral("ZZ"));
    EXPECT_EQ(RigaCollection(3), QStringLiteral("          ") + QStringLiteral("   ZZ"))
        << "a column beyond the line's end is reached with blanks";
    LiberaCollection();
    EXPECT_EQ(RigaCollection(2), QString());
}

TEST(PaginaTesto, ScaricaAccodaRigheERiempieLeMancanti)
{
    testsupport::ScriptedUi ui;
    QTemporaryDir cartella;
    const QString nome = cartella.filePath(QStringLiteral("elenco.txt"));
    {
        // The inner scope closes the file, so its bytes are on disk before the page is appended to
        // it.
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("prima\r\n");
    }
    InizializzaCollection(6);
    ScriviCollection(1, 1, 6, QStringLiteral("Città"));
    ASSERT_TRUE(ScaricaCollection(3, nome));
    LiberaCollection();

    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("prima\r\nCitt\xe0 \r\n      \r\n      \r\n"))
        << "appended, Windows-1252, missing rows as blanks";

    InizializzaCollection(4);
    EXPECT_FALSE(ScaricaCollection(1, cartella.filePath(QStringLiteral("manca/elenco.txt"))));
    EXPECT_FALSE(ui->shown.empty()) << "the failure is reported";
    LiberaCollection();
}

TEST(DateTesto, SeparaEComponi)
{
    int g = -1, m = -1, a = -1;
    SeparaData(QStringLiteral("1/3/2024"), g, m, a);
    EXPECT_EQ(std::make_tuple(g, m, a), std::make_tuple(1, 3, 2024));
    SeparaData(QStringLiteral("31-12-1999"), g, m, a);
    EXPECT_EQ(std::make_tuple(g, m, a), std::make_tuple(31, 12, 1999));
    SeparaData(QStringLiteral("//2024"), g, m, a);
    EXPECT_EQ(std::make_tuple(g, m, a), std::make_tuple(0, 0, 2024)) << "a group without digits is 0";

    QString d;
    ComponiData(1, 3, 2024, d);
    EXPECT_EQ(d, QStringLiteral("01/03/2024"));
    ComponiData(15, 11, 5, d);
    EXPECT_EQ(d, QStringLiteral("15/11/05"));
}

TEST(DateTesto, SottraiGiorni)
{
    struct Caso {
        const char* da;
        int giorni;
        const char* atteso;
        int risposta;
    };
    // The answer is the number of days taken off. A zero or negative count and an impossible month
    // such as 13 leave the text as it was and answer 0. A date that does move comes back padded:
    // 1/3/2000 less one day is 29/02/2000.
    const Caso casi[] = {
        {"01/03/2024", 1, "29/02/2024", 1}, {"01/03/2025", 1, "28/02/2025", 1}, {"01/01/2025", 1, "31/12/2024", 1},
        {"31/01/2025", 31, "31/12/2024", 31}, {"15/06/2025", 0, "15/06/2025", 0}, {"15/06/2025", -3, "15/06/2025", 0},
        {"1/3/2000", 1, "29/02/2000", 1},   {"10/13/2025", 1, "10/13/2025", 0},
    };
    for (const Caso& c : casi) {
        QString data = QString::fromLatin1(c.da);
        EXPECT_EQ(SottraiGiorniData(data, c.giorni), c.risposta) << c.da << " - " << c.giorni;
        EXPECT_EQ(data, QString::fromLatin1(c.atteso)) << c.da << " - " << c.giorni;
    }
}

TEST(DateTesto, DataMaggiore)
{
    EXPECT_FALSE(DataMaggiore(QStringLiteral("02/01/2025"), QStringLiteral("02/01/2025")));
    // Compared as plain text, 02 would come before 31 and give the opposite answer; the year has
    // to weigh first.
    EXPECT_TRUE(DataMaggiore(QStringLiteral("02/01/2025"), QStringLiteral("31/12/2024")));
    EXPECT_FALSE(DataMaggiore(QStringLiteral("31/12/2024"), QStringLiteral("02/01/2025")));
    EXPECT_TRUE(DataMaggiore(QStringLiteral("01/02/2025"), QStringLiteral("31/01/2025")));
    EXPECT_FALSE(DataMaggiore(QString(), QStringLiteral("01/01/2025")));
    EXPECT_FALSE(DataMaggiore(QStringLiteral("01/01/2025"), QString()));
}
