#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(IniFile, KeepsOrderAndIgnoresCaseOfNames)
{
    IniFile ini;
    ini.loadFromText(QStringLiteral("[Zeta]\r\nb=2\r\na = 1 \r\n[alfa]\nX=y\n"));
    EXPECT_EQ(ini.sections(), (QStringList{"Zeta", "alfa"}));
    EXPECT_EQ(ini.sectionKeys("ZETA"), (QStringList{"b", "a"}));
    EXPECT_EQ(ini.readString("zeta", "A"), "1");
    EXPECT_EQ(ini.readString("ALFA", "x"), "y");
    EXPECT_EQ(ini.readString("alfa", "missing", "def"), "def");

    ini.writeString("ALFA", "x", "z");      // existing key keeps its spelling and place
    ini.writeString("Nuova", "k", "v");     // a new section goes last
    EXPECT_EQ(ini.toText(), QStringLiteral("[Zeta]\r\nb=2\r\na=1\r\n\r\n[alfa]\r\nX=z\r\n\r\n[Nuova]\r\nk=v\r\n"));
}

TEST(IniFile, NumbersFlagsErasingAndSectionValues)
{
    IniFile ini;
    ini.loadFromText(QStringLiteral("[S]\nn=42\nh=$1F\nbad=x1\nt=True\nf=0\nraw line\n"));
    EXPECT_EQ(ini.readInteger("s", "n", -1), 42);
    EXPECT_EQ(ini.readInteger("s", "h", -1), 31);
    EXPECT_EQ(ini.readInteger("s", "bad", -1), -1);
    EXPECT_TRUE(ini.readBool("s", "t", false));
    EXPECT_FALSE(ini.readBool("s", "f", true));
    EXPECT_EQ(ini.sectionValues("s").last(), "raw line");
    ini.deleteKey("S", "N");
    EXPECT_FALSE(ini.valueExists("S", "n"));
    ini.eraseSection("s");
    EXPECT_FALSE(ini.sectionExists("S"));
}

TEST(IniFile, FileRoundTripInCp1252AndUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prova.ini");
    IniFile ini(path);
    EXPECT_TRUE(ini.isEmpty());
    ini.writeString("Città", "Nome", "Perché € ok");
    ASSERT_TRUE(ini.save());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, Cp1252::encode(QStringLiteral("[Città]\r\nNome=Perché € ok\r\n")));
    f.close();

    IniFile back(path);
    EXPECT_EQ(back.readString("CITTÀ", "nome"), QStringLiteral("Perché € ok"));

    // A file with a UTF-8 mark stays UTF-8 and may hold any character.
    IniFile u;
    u.loadFromBytes(QByteArray("\xEF\xBB\xBF[A]\r\nk=\xE2\x9C\x93\r\n"));
    EXPECT_EQ(u.readString("a", "k"), QString(QChar(0x2713)));
    EXPECT_TRUE(u.toBytes().startsWith("\xEF\xBB\xBF"));

    // A character the code page lacks is refused with a clear error, the file untouched.
    back.writeString("Città", "Nome", QString(QChar(0x2713)));
    EXPECT_THROW(back.save(), EEncodingError);
    EXPECT_EQ(IniFile(path).readString("Città", "Nome"), QStringLiteral("Perché € ok"));
}

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = Cp1252::decode(all);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
    EXPECT_EQ(text.at(0xE8), QChar(0x00E8));
    // The five undefined bytes come back as their C1 control and go out as the same byte.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(text.at(b), QChar(b));
        EXPECT_TRUE(Cp1252::canEncode(QString(QChar(b))));
    }
    EXPECT_EQ(Cp1252::encode(text), all);
    EXPECT_EQ(Cp1252::encodeLossy(text), all);
    // A C1 control that has a character of its own in the code page is not a byte.
    EXPECT_FALSE(Cp1252::canEncode(QString(QChar(0x0080))));
    EXPECT_EQ(Cp1252::encodeLossy(QStringLiteral("a✓b")), QByteArray("a?b"));
}

TEST(IniFile, AFileWithAnUndefinedCp1252ByteSavesAsItWasRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("indefiniti.ini");
    const QByteArray bytes("[Sezione]\r\nNome=A\x81" "B\x8D\x8F\x90\x9D" "C\r\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Sezione", "Nome").size(), 8);
    ASSERT_TRUE(ini.save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

// Sections are found by name however they were spelt, after every kind of change.
TEST(IniFile, SectionsFoundAfterLoadWriteEraseAndCopy)
{
    IniFile ini;
    ini.loadFromText(QStringLiteral("[Uno]\nk=1\n[DUE]\nk=2\n[uno]\nj=3\n[Ärger]\nk=4\n[\U00010400x]\nk=5\n"));
    EXPECT_EQ(ini.sections(), (QStringList{"Uno", "DUE", "Ärger", QStringLiteral("\U00010400x")}));
    EXPECT_EQ(ini.readString("UNO", "j"), "3"); // a repeated header adds to the first
    EXPECT_EQ(ini.readString("ärger", "K"), "4");
    EXPECT_EQ(ini.readString(QStringLiteral("\U00010428X"), "k"), "5");

    ini.eraseSection("uno");
    EXPECT_FALSE(ini.sectionExists("Uno"));
    EXPECT_EQ(ini.readString("due", "k"), "2");
    EXPECT_EQ(ini.readString("ÄRGER", "k"), "4");
    ini.writeString("Tre", "k", "6");
    ini.writeString("TRE", "j", "7");
    EXPECT_EQ(ini.sections(), (QStringList{"DUE", "Ärger", QStringLiteral("\U00010400x"), "Tre"}));

    IniFile copia = ini;
    ini.clear();
    EXPECT_FALSE(ini.sectionExists("due"));
    EXPECT_EQ(copia.readString("tre", "J"), "7");
    EXPECT_EQ(copia.readString("due", "k"), "2");
    ini.writeString("due", "k", "8");
    EXPECT_EQ(ini.sections(), QStringList{"due"});
}
