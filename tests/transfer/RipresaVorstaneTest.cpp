// Registry and frontispiece data from another return's telematic file: each "B"
// record adds its declarant, each "C" record fills the section rows under its own
// declarant; a map line that names no column stops the take-over with nothing kept.

#include "TrasferimentoSupport.h"

#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "transfer/KRipresaAsciiForm.h"
#include "transfer/imports/KRipresaVorstane.h"

#include <QFile>

namespace {

// Both codes are eleven digits and CF1 sorts before CF2, so the queries with "order by key1" list
// CF1's row first whatever the order of insertion.
const QString CF1 = QStringLiteral("01234567890");
const QString CF2 = QStringLiteral("09876543210");

// One 1900-character record of the agency's layout, filled by position (from 1).
class Record {
public:
    // The text starts as 1900 blanks, so a field that a test does not set reads as blank, and the
    // record has its full length from the start.
    Record(QChar tipo, const QString& cf) : m_testo(1900, QLatin1Char(' '))
    {
        m_testo[0] = tipo;
        metti(2, cf);
    }
    Record& metti(int posizione, const QString& testo)
    {
        // Positions count from 1 and string indexes from 0, hence the "- 1". As many characters
        // are overwritten as are written, which keeps the length at 1900 while the field ends
        // inside the record: metti(151, "ALFA SRL") changes indexes 150 to 157.
        m_testo.replace(posizione - 1, testo.size(), testo);
        return *this;
    }
    // The next element: code and value right-aligned in 16 characters.
    Record& elemento(const QString& codice, const QString& valore, bool continuazione = false)
    {
        // A slot is 24 characters, 8 of code and 16 of value, so the first element stands at
        // position 90, the second at 114, and 75 of them fit before 1900. The justifying only
        // pads: a value longer than 16 would run into the next slot.
        metti(90 + m_elementi * 24, codice + (continuazione ? valore.leftJustified(16, QLatin1Char(' '))
                                                            : valore.rightJustified(16, QLatin1Char(' '))));
        ++m_elementi;
        return *this;
    }
    const QString& testo() const { return m_testo; }

private:
    QString m_testo;
    // Counts the elements written so far and so fixes the slot of the next one; calls to
    // elemento() therefore append in the order they are made.
    int m_elementi = 0;
};

// Builds a company's "B" record. The tests find the name at 151 in cognome and cogn_rag_s, the
// number at 211 in part_iva, the "03" at 726 in cod_nat_gi and the code at 1430 in cfrapprleg, so
// a position changed here breaks those comparisons.
Record societa(const QString& cf, const QString& nome, const QString& piva, const QString& rappresentante)
{
    Record b(QLatin1Char('B'), cf);
    b.metti(151, nome).metti(211, piva).metti(709, QStringLiteral("01012024")).metti(717, QStringLiteral("00000000"));
    b.metti(726, QStringLiteral("03")).metti(1430, rappresentante);
    return b;
}

class RipresaVorstaneTest : public TrasferimentoTest {
protected:
    void SetUp() override
    {
        TrasferimentoTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the statements below would run on a database that was never made ready.
        if (HasFatalFailure())
            return;
        // the registry tables with the columns the take-over fills
        for (const char* c :
             {"au_2025_altro add column cod_att_ varchar(10)", "au_2025_altro add column cod_nat_gi varchar(2)",
              "au_2025_altro add column cod_region varchar(2)", "au_2025 add column sesso varchar(1)",
              "au_2025 add column datanascit date", "au_2025 add column luogonasci varchar(40)",
              "au_2025 add column prov_nasci varchar(2)", "au_2025 add column cfrapprleg varchar(16)"})
            esegui(TIstruzioneSQL(QStringLiteral("alter table ") + QLatin1String(c)));
        // The map every test starts from: record code, column number and kind on each line. With
        // it the values of RS001001 and RS001003 reach qa001001 and qa001003 of rip_qa.
        mappa(QStringLiteral("RS001001|3|NU\r\nRS001003|5|AN\r\n"));
        const TIdentitaLock io{"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"};
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb), io));
        // Reads away the messages of the set-up, and the next line moves the error mark to the end
        // of the list, so the tests compare only what their own take-over shows.
        messaggi();
        erroriLetti = ui->shown.size();
    }
    void TearDown() override
    {
        // The lock backend was built on the base fixture's server and database name, so it is
        // dropped before the base takes those down.
        ResetLocks();
        TrasferimentoTest::TearDown();
    }
    // The company return's RS map, stored as the program ships it.
    void mappa(const QString& testo)
    {
        // Each delivery is stamped a second further ahead than the one before (+1, then +2). A
        // test that calls mappa() again within the same second as SetUp thus still delivers a
        // newer file than the first map.
        consegnaFile(QStringLiteral("QRT-2025-RSC-RS.DEF"), testo.toLatin1(),
                     QDateTime::currentDateTime().addSecs(++m_versione));
        ASSERT_TRUE(AggiornaTabelleDiSistema());
        // Clears any file of this name from the temp folder, so that a copy left there cannot be
        // read in place of the map just delivered.
        QFile::remove(temp + QStringLiteral("QRT-2025-RSC-RS.DEF"));
    }
    // Writes the records one after the other with no separator, one byte per character in code
    // page 1252, so the size is a multiple of 1900. The same name is truncated and reused by each
    // call; an empty list gives an empty file. The file is closed when "out" goes out of scope,
    // before the caller opens it.
    QString fileTelematico(const QList<Record>& record, const QString& nome = QStringLiteral("rsc.txt"))
    {
        QByteArray b;
        for (const Record& r : record)
            b += Cp1252::encode(r.testo());
        const QString f = cartella.filePath(nome);
        QFile out(f);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(b);
        return f;
    }
    QList<Record> dueDichiarazioni()
    {
        // The two declarations differ in each value, so an element stored under the wrong
        // declarant shows up in the comparisons. RF001001 is absent from the map: it feeds the
        // activity code of the registry, not a section row.
        return {Record(QLatin1Char('A'), QString()),
                societa(CF1, QStringLiteral("ALFA SRL"), CF1, QStringLiteral("RSSMRA80A01H501U")),
                Record(QLatin1Char('C'), CF1)
                    .elemento(QStringLiteral("RF001001"), QStringLiteral("111111"))
                    .elemento(QStringLiteral("RS001001"), QStringLiteral("100"))
                    .elemento(QStringLiteral("RS001003"), QStringLiteral("UNO")),
                societa(CF2, QStringLiteral("BETA SPA"), CF2, QStringLiteral("VRDLGU70B02F205X")),
                Record(QLatin1Char('C'), CF2)
                    .elemento(QStringLiteral("RF001001"), QStringLiteral("222222"))
                    .elemento(QStringLiteral("RS001001"), QStringLiteral("200"))
                    .elemento(QStringLiteral("RS001003"), QStringLiteral("DUE"))};
    }
    int m_versione = 0;
};
DZ_DB_TEST_SUITE(RipresaVorstaneTest);

TEST_P(RipresaVorstaneTest, TwoDeclarationsEachUnderItsOwnCode)
{
    TFormAscii form;
    ASSERT_TRUE(form.RipresaDaVorstane(fileTelematico(dueDichiarazioni()), QStringLiteral("RSC25"), CF1))
        << errori().join('\n').toStdString();
    EXPECT_TRUE(errori().isEmpty());
    // The table starts empty, so key3 numbers the new declarants 1 and 2 in file order.
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, key3, cognome from rip_fronte order by key1")),
              (QStringList{CF1 + "|1|ALFA SRL", CF2 + "|2|BETA SPA"}));
    EXPECT_EQ(
        righe(TIstruzioneSQL("select key1, cogn_rag_s, part_iva, cfrapprleg from au_2025 order by key1")),
        (QStringList{CF1 + "|ALFA SRL|" + CF1 + "|RSSMRA80A01H501U", CF2 + "|BETA SPA|" + CF2 + "|VRDLGU70B02F205X"}));
    // the activity code of each declarant's own elements
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, cod_att_, cod_nat_gi from au_2025_altro order by key1")),
              (QStringList{CF1 + "|111111|03", CF2 + "|222222|03"}));
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, key2, qa001001, qa001003 from rip_qa order by key1")),
              (QStringList{CF1 + "|1|100|UNO", CF2 + "|1|200|DUE"}));
}

TEST_P(RipresaVorstaneTest, ADeclarantAlreadyPresentKeepsItsRowAndRegistry)
{
    // Only CF2 is present beforehand, with number 7. The take-over gives CF1 the next number, 8,
    // leaves CF2's name alone and adds no registry row for CF2, yet it still fills the section
    // rows of both.
    esegui(TIstruzioneSQL("insert into rip_fronte (key1, key3, cognome) values (?, 7, 'GIA PRESENTE')", {CF2}));
    ASSERT_TRUE(
        TRipresaVorstane().RipresaDaVorstane(fileTelematico(dueDichiarazioni()), QStringLiteral("RSC25"), QString()));
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, key3, cognome from rip_fronte order by key1")),
              (QStringList{CF1 + "|8|ALFA SRL", CF2 + "|7|GIA PRESENTE"}));
    EXPECT_EQ(righe(TIstruzioneSQL("select key1 from au_2025")), QStringList{CF1});
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, qa001001 from rip_qa order by key1")),
              (QStringList{CF1 + "|100", CF2 + "|200"}));
}

TEST_P(RipresaVorstaneTest, AMapLineWithoutAColumnNumberStopsWithNothingKept)
{
    mappa(QStringLiteral("RS001001|3|NU\r\nRS001003|terza|AN\r\n"));
    EXPECT_FALSE(
        TRipresaVorstane().RipresaDaVorstane(fileTelematico(dueDichiarazioni()), QStringLiteral("RSC25"), CF1));
    const QString e = errori().join('\n');
    EXPECT_TRUE(e.contains(QStringLiteral("Errore nella riga con id: RS001003 nfile: QRT-2025-RSC-RS.DEF riga: 2")))
        << e.toStdString();
    EXPECT_TRUE(righe(TIstruzioneSQL("select key1 from rip_fronte")).isEmpty());
    EXPECT_TRUE(righe(TIstruzioneSQL("select key1 from au_2025")).isEmpty());
    EXPECT_TRUE(righe(TIstruzioneSQL("select key1 from rip_qa")).isEmpty());
}

TEST_P(RipresaVorstaneTest, FileLengthsAndKinds)
{
    TRipresaVorstane r;
    // empty: nothing to take, nothing said
    EXPECT_TRUE(r.RipresaDaVorstane(fileTelematico({}), QStringLiteral("RSC25"), CF1));
    EXPECT_TRUE(messaggi().isEmpty());
    // one byte too many
    const QString f = fileTelematico(dueDichiarazioni());
    {
        // Five records make 9500 bytes; the extra blank makes 9501, which is no longer a multiple
        // of 1900.
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(" ");
    }
    EXPECT_FALSE(r.RipresaDaVorstane(f, QStringLiteral("RSC25"), CF1));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Lunghezza record errata")});
    // a kind the take-over does not know writes nothing
    EXPECT_TRUE(r.RipresaDaVorstane(fileTelematico(dueDichiarazioni()), QStringLiteral("XYZ"), CF1));
    EXPECT_TRUE(righe(TIstruzioneSQL("select key1 from rip_fronte")).isEmpty());
}

TEST_P(RipresaVorstaneTest, PersonalIncomeFrontispieceWithZeroFields)
{
    // A person's record is read at other positions than a company's: surname at 107 and first name
    // at 131. The all-zero date at 338 and the all-zero number at 211 must be stored as empty,
    // hence the two blanks in the expected registry row.
    Record b(QLatin1Char('B'), QStringLiteral("RSSMRA80A01H501U"));
    b.metti(107, QStringLiteral("ROSSI")).metti(131, QStringLiteral("MARIO")).metti(346, QStringLiteral("M"));
    b.metti(338, QStringLiteral("00000000")).metti(296, QStringLiteral("ROMA")).metti(336, QStringLiteral("RM"));
    b.metti(211, QStringLiteral("00000000000"));
    ASSERT_TRUE(TRipresaVorstane().RipresaDaVorstane(fileTelematico({b}), QStringLiteral("RPF25"), QString()));
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, cognome, nome from rip_fronte")),
              QStringList{"RSSMRA80A01H501U|ROSSI|MARIO"});
    EXPECT_EQ(righe(TIstruzioneSQL(
                  "select cogn_rag_s, nome, sesso, datanascit, luogonasci, prov_nasci, part_iva from au_2025")),
              QStringList{"ROSSI|MARIO|M||ROMA|RM|"});
}

TEST(RipresaVorstaneRecord, ElementsAndFields)
{
    TRipresaVorstane r;
    Record c(QLatin1Char('C'), CF1);
    // "ALFA E BETA SOCI" fills all 16 characters of its slot, so the rest goes to a second element
    // with the same code. The reader drops the "+" and joins the parts with no blank between them.
    c.elemento(QStringLiteral("RS001003"), QStringLiteral("ALFA E BETA SOCI"))
        .elemento(QStringLiteral("RS001003"), QStringLiteral("+ETA"), true)
        .elemento(QStringLiteral("RS001001"), QStringLiteral("000"));
    r.Record = c.testo();
    // a continuation is written left-aligned after its "+"
    EXPECT_EQ(r.CercaElemento(QStringLiteral("RS001003")), QStringLiteral("ALFA E BETA SOCIETA"));
    EXPECT_TRUE(r.CercaElemento(QStringLiteral("RX001001")).isEmpty());
    EXPECT_TRUE(r.LeggiCampoRecord(2, 16).startsWith(CF1));
    EXPECT_EQ(TRipresaVorstane::ConvertiData(QStringLiteral("31122024")), QStringLiteral("31/12/2024"));
    EXPECT_TRUE(TRipresaVorstane::ConvertiData(QStringLiteral("00000000")).isEmpty());
    // The code occurs twice in the list and the later entry wins, so the answer is 3 and not 1.
    EXPECT_EQ(TRipresaVorstane::CercaInLista({"RF001001|1", "RG001001|2", "RF001001|3"}, QStringLiteral("RF001001")),
              QStringLiteral("3"));
    QString t = QStringLiteral("RS001001|3|NU");
    // PrimoCampo also shortens its argument by the field and its separator, so repeated calls walk
    // along a line; that is why a variable is passed.
    EXPECT_EQ(TRipresaVorstane::PrimoCampo(t), QStringLiteral("RS001001"));
    EXPECT_EQ(t, QStringLiteral("3|NU"));
}

} // namespace
