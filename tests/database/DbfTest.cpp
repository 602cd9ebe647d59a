// dBase archives of the older programs read into in-memory tables.

#include "database/DbFixture.h"
#include "database/DbfScrittura.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibDBF.h"
#include "database/engine/VirtualTable.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QtEndian>

namespace {

// A dBase III memo file: block 0 is the header, each text in its own 512-byte block.
QByteArray MemoDbt(const QStringList& testi)
{
    QByteArray m(512, '\0');
    // The header holds the number of the next free block: two texts fill blocks 1 and 2, so 3 is
    // written. Those block numbers are what a record's memo field must contain.
    qToLittleEndian<quint32>(quint32(testi.size() + 1), m.data());
    for (const QString& t : testi) {
        // Each text must fit in 510 bytes once encoded, leaving room for the two end marks:
        // leftJustified does not cut here, and a longer one would move the blocks after it.
        QByteArray b = Cp1252::encode(t) + "\x1a\x1a";
        m += b.leftJustified(512, '\0');
    }
    return m;
}

// Returns void because ASSERT_TRUE needs it; a failure ends this helper, not the calling test. The
// file is closed on return, so the reader finds all the bytes.
void Scrivi(const QString& file, const QByteArray& dati)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dati);
}

} // namespace

class Dbf : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The DBF functions take no connection argument, so the program's global must point at the
        // database that the base SetUp has just made.
        UniDB = db.get();
    }
};

TEST_P(Dbf, ReadsEveryColumnTypeSkippingDeletedAndKeylessRows)
{
    const std::vector<CampoDbf> campi = {{"CODFIS", 'C', 16, 0}, {"NASCITA", 'D', 8, 0}, {"IMPORTO", 'N', 10, 2},
                                         {"PERC", 'N', 5, 2},    {"NUM", 'N', 4, 0},     {"ATTIVO", 'L', 1, 0},
                                         {"NOTE", 'M', 10, 0}};
    // NOTE holds the memo block number as text: "1" and "2" lead to the two texts written below.
    // The '?' is the dBase mark for a logical value not yet set.
    Scrivi(cartella.filePath(QStringLiteral("ANAGRAF.DBF")),
           TabellaDbf(campi, {{false, {"RSSMRA80A01H501U", "19800101", "1234.56", "12.50", "7", "T", "1"}},
                              {true, {"CANCELLATO", "20000101", "1", "1", "1", "F", ""}},
                              {false, {"", "19900101", "2", "2", "2", "T", ""}},
                              {false, {"D'ANGELO È", "", "", "", "", "?", "2"}}}));
    Scrivi(cartella.filePath(QStringLiteral("ANAGRAF.DBT")), MemoDbt({QStringLiteral("Via Roma, 1\r\nPerché sì"),
                                                                    QStringLiteral("seconda")}));

    // Another extension, another case: the ".dbf" of that name is read.
    TVirtualTable* t = ApriTabellaDBF(cartella.filePath(QStringLiteral("anagraf.txt")));
    ASSERT_NE(t, nullptr);
    // Four records were written; the second is marked deleted and the third has a blank CODFIS, so
    // the first and the fourth remain, in that order.
    EXPECT_EQ(t->RecordCount(), 2);

    const TFieldDefs defs = t->DefinizioniCampi();
    ASSERT_EQ(defs.size(), 7);
    TTipoCampo tipo = tcUnknown;
    // The type follows width and decimals as well as the letter: N 10,2 is a float, N 5,2 a
    // percentage and N 4,0 an integer. A logical column is expected as text.
    const TTipoCampo attesi[] = {tcText, tcDate, tcFloat, tcPercent, tcInteger, tcText, tcMemo};
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(TipoCampoDaCampoDati(defs.at(i), tipo)) << i;
        EXPECT_EQ(tipo, attesi[i]) << defs.at(i).Name.toStdString();
    }

    t->First();
    EXPECT_EQ(t->FieldByName(QStringLiteral("CODFIS")).AsString(), QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("NASCITA")).AsDate(), QDate(1980, 1, 1));
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("IMPORTO")).AsFloat(), 1234.56);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PERC")).AsFloat(), 12.5);
    EXPECT_EQ(t->FieldByName(QStringLiteral("NUM")).AsInteger(), 7);
    EXPECT_EQ(t->FieldByName(QStringLiteral("ATTIVO")).AsString(), QStringLiteral("T"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("NOTE")).AsString(), QStringLiteral("Via Roma, 1\r\nPerché sì"));
    t->Next();
    // The apostrophe and the accented letter check that the text survives the Cp1252 encoding.
    EXPECT_EQ(t->FieldByName(QStringLiteral("CODFIS")).AsString(), QStringLiteral("D'ANGELO È"));
    // Eight blanks in a date column must be read as null, and the '?' of ATTIVO as empty text.
    EXPECT_TRUE(t->FieldByName(QStringLiteral("NASCITA")).IsNull());
    EXPECT_TRUE(t->FieldByName(QStringLiteral("ATTIVO")).AsString().isEmpty());
    EXPECT_EQ(t->FieldByName(QStringLiteral("NOTE")).AsString(), QStringLiteral("seconda"));
    // The table is released before the session name is checked: none may be left after its last
    // use.
    UnlockTabella(t);
    EXPECT_TRUE(NomeSessioneBDE().isEmpty());
}

TEST_P(Dbf, MissingFileUnsupportedTypeAndStatementGiveNothing)
{
    EXPECT_EQ(ApriTabellaDBF(cartella.filePath(QStringLiteral("manca"))), nullptr);
    EXPECT_TRUE(ui->shown.empty()); // a missing archive is not an error

    // Type 'I' is not among the accepted ones. CODICE alone would be readable, but one such column
    // refuses the whole table, and the message must name that column.
    Scrivi(cartella.filePath(QStringLiteral("strano.dbf")),
           TabellaDbf({{"CODICE", 'C', 5, 0}, {"CONTATORE", 'I', 4, 0}}, {{false, {"A", "1234"}}}));
    EXPECT_EQ(ApriTabellaDBF(cartella.filePath(QStringLiteral("strano"))), nullptr);
    ASSERT_FALSE(ui->shown.empty());
    EXPECT_TRUE(ui->shown.back().text.contains(QStringLiteral("Tipo campo non valido")));
    EXPECT_TRUE(ui->shown.back().text.contains(QStringLiteral("Nome campo: CONTATORE")));

    // Only whole files are read: anything else is refused, never half-run.
    EXPECT_EQ(QueryDBF(QStringLiteral("select CODICE from \"") + cartella.filePath(QStringLiteral("strano.dbf")) + "\""),
              nullptr);

    // These 15 bytes are fewer than the 32 of the fixed header, so there is no field list to read.
    // The result must be null, with no session name left behind.
    Scrivi(cartella.filePath(QStringLiteral("rotto.dbf")), QByteArray("non sono un dbf"));
    EXPECT_EQ(ApriTabellaDBF(cartella.filePath(QStringLiteral("rotto"))), nullptr);
    EXPECT_TRUE(NomeSessioneBDE().isEmpty());
}

DZ_DB_TEST_SUITE(Dbf);
