// The 770 supply from declarations in the database, on both engines: the whole file
// against a committed golden copy, the record rules every record keeps, and the faults
// a supply must not carry (stored keys in place of codici fiscali, half-written
// declarations, rows of unknown extinct subjects dropped in silence).
//
// DZ_RISCRIVI_FIXTURE=1 rewrites the golden file after a deliberate change of layout.

#include "CodiciFiscali770.h"
#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "platform/IniFile.h"
#include "platform/ShellOpen.h"
#include "product770/telematic/Elementi770.h"
#include "product770/print/Stampa770.h"
#include "support/PdfLettura.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPdfTelematico.h"
#include "product770/telematic/Telematico770.h"
#include "support/LetturaFornitura.h"
#include "support/TestSupport.h"
#include "telematic/ControlloTelematico.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <set>
#include <tuple>

namespace {

// Stored keys shared by the tests. The 16-character codes belong to persons, whose cards have a
// surname, a name and a birth date; the 11-digit ones to companies, whose cards have a
// denomination only. SetUp gives each of them a card in au_2025 except INTERMEDIARIO, which goes
// into tel_fornitori.
const QString PERSONA = QStringLiteral("RSSMRA80A01H501U");
const QString SOCIETA = QStringLiteral("01234560017");
const QString SOCIETA_ST = QStringLiteral("05554440379");
const QString SOCIETA_SX = QStringLiteral("12345670157");
const QString TUTTO = QStringLiteral("GLLFNC82T50D612S");
// Signs for SOCIETA in the golden supply. The frontispiece stores this code alone, so the signer's
// surname in record B has to come from the card behind it.
const QString FIRMATARIO = QStringLiteral("VRDLGU75C41F205E");
// An extinct subject only for a declarant with a tbl_2025_estinti row that names it. The card by
// itself does not make it one.
const QString ESTINTA = QStringLiteral("09876540122");
// Its surname has 31 characters, more than the 16 an element holds, so it exercises the
// continuation. Some ST tests also use it as the subject that the declarant does not carry.
const QString PERCIPIENTE = QStringLiteral("NREPLA70E15A944J");
const QString INTERMEDIARIO = QStringLiteral("BNCGNN60M12L219E");

// One fixed-length record of the supply. A default Record, which value(0) returns for an empty
// list, has no bytes: campo and elemento then give empty values and the comparison fails cleanly,
// but tipo needs at least one byte.
struct Record {
    QByteArray b;
    char tipo() const { return b[0]; }
    // Positions count from 1, as in the expectations below: campo(2, 16) takes bytes 1 to 16 of
    // the array. The padding stays in, so callers trim the value or ask only for its beginning.
    QByteArray campo(int da, int lung) const { return b.mid(da - 1, lung); }
    // the value of an element code in this record (empty when absent)
    QByteArray elemento(const char* codice) const
    {
        // The element area is 75 slots of 24 bytes, 8 of code and 16 of value, starting at byte
        // 89; the last slot starts at 89 + 24 * 74 = 1865. The first slot with the code wins, so a
        // value continued in further slots of the same code comes back cut.
        for (int n = 0; n < 75; ++n) {
            const QByteArray e = b.mid(89 + 24 * n, 24);
            if (e.startsWith(codice))
                return e.mid(8);
        }
        // A slot that is present gives its 16 value bytes even when they are blanks, so isEmpty()
        // tells an absent element from a blank one.
        return QByteArray();
    }
};

// Fixture for the tests that need a database. SetUp loads the definitions and the registry cards;
// a test then stores frontispieces and section rows with the helpers, calls GeneraFile770 on
// risultato with the stored keys, and reads the file back through leggi and diTipo. The sender,
// the settings and the current declaration are process-wide, so TearDown has to put them back.
class Telematico770Test : public DefinizioniTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base class returns only from the base's own SetUp. Without the
        // check that follows, this one would go on with a database that is not there.
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        // The definition files must be in the import folder before avvio, which is given the INF
        // by its bare name.
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n : dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.DEF"), QStringLiteral("*.msk")},
                                               QDir::Files))
            ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n)) << n.toStdString();
        ASSERT_TRUE(avvio(QStringLiteral("qrt-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        // The tag that reaches the installed check as its second argument;
        // ControlloEntratelDiceComeEFinito expects exactly this value.
        PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
        PrgConf.AppInfo.UserName = QStringLiteral("prova");
        PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
        // The active sender outlives a test, so it is cleared here as well as in TearDown: a run
        // must not start with one left by another suite.
        AzzeraIntermediarioAttivo();
        risultato = cartella.filePath(QStringLiteral("770.tel"));
        inserisci(QStringLiteral("tel_fornitori"), {{"key1", INTERMEDIARIO}, {"cognome", QStringLiteral("BIANCHI")},
                                                    {"nome", QStringLiteral("GIOVANNI")}, {"tipo_utent", QStringLiteral("10")}});
        // Cards come first because record B takes the declarant's names from them: a declaration
        // without its card is left out of the file. A valid birth date makes a person's card, a
        // null QDate a company's.
        anagrafica(PERSONA, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QDate(1980, 1, 1));
        anagrafica(FIRMATARIO, QStringLiteral("VERDI"), QStringLiteral("LUIGIA"), QDate(1975, 3, 1));
        anagrafica(PERCIPIENTE, QStringLiteral("NERI DELLA FAMIGLIA MOLTO LUNGA"), QStringLiteral("PAOLO"),
                   QDate(1970, 5, 15));
        anagrafica(SOCIETA, QStringLiteral("ALFA SOCIETA A RESPONSABILITA LIMITATA"), QString(), QDate());
        anagrafica(SOCIETA_ST, QStringLiteral("BETA SPA"), QString(), QDate());
        anagrafica(SOCIETA_SX, QStringLiteral("GAMMA SRL"), QString(), QDate());
        anagrafica(ESTINTA, QStringLiteral("DELTA SRL"), QString(), QDate());
        anagrafica(TUTTO, QStringLiteral("GALLI"), QStringLiteral("FRANCESCA"), QDate(1982, 12, 10));
    }
    void TearDown() override
    {
        AzzeraIntermediarioAttivo();
        // CurrDich is replaced whole, so a test may set its codes without restoring them.
        // ControlloTelematico is not touched here: the tests that switch it on switch it off
        // again.
        PrgConf.CurrDich = TPrgConfCurrDich();
        PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = false;
        DefinizioniTest::TearDown();
    }

    // Builds one parameterised insert from column and value pairs: two pairs give "insert into t
    // (a,b) values (?,?)", the values bound in the same order. Table and column names are joined
    // into the text as they are, so they must be literals of the tests. A failed insert is a fatal
    // failure that ends this helper only; the calling test goes on.
    void inserisci(const QString& tabella, const std::vector<std::pair<const char*, QVariant>>& valori)
    {
        QStringList colonne, segnaposto;
        QVariantList parametri;
        for (const auto& [c, v] : valori) {
            colonne << QString::fromLatin1(c);
            segnaposto << QStringLiteral("?");
            parametri << v;
        }
        ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + tabella + QStringLiteral(" (")
                                                 + colonne.join(QLatin1Char(',')) + QStringLiteral(") values (")
                                                 + segnaposto.join(QLatin1Char(',')) + QLatin1Char(')'),
                                             parametri)))
            << tabella.toStdString();
    }
    // Stores a registry card, a person's or a company's according to whether nascita is valid. The
    // code is the key, so a second card for a code already loaded by SetUp is not a case the tests
    // use.
    void anagrafica(const QString& cf, const QString& cognome, const QString& nome, const QDate& nascita)
    {
        std::vector<std::pair<const char*, QVariant>> v{{"key1", cf}, {"cogn_rag_s", cognome}, {"nome", nome},
                                                        {"email", QStringLiteral("posta@esempio.it")}};
        if (nascita.isValid()) {
            v.push_back({"datanascit", nascita});
            v.push_back({"luogonasci", QStringLiteral("ROMA")});
            v.push_back({"prov_nasci", QStringLiteral("RM")});
            v.push_back({"sesso", QStringLiteral("M")});
            v.push_back({"comune_la", QStringLiteral("MILANO")});
            v.push_back({"prov_la", QStringLiteral("MI")});
        } else {
            // A company's card gets a fax and no telephone, which is what lets the record B test
            // see the fax number taken in its place.
            v.push_back({"fax", QStringLiteral("0612345")});
        }
        inserisci(QStringLiteral("au_2025"), v);
    }
    // Stores the frontispiece that makes a key a declaration. The pairs in altro are appended to
    // the three fixed columns and must not name one of them again, or the insert would list that
    // column twice.
    void frontespizio(const QString& chiave, const std::vector<std::pair<const char*, QVariant>>& altro = {})
    {
        std::vector<std::pair<const char*, QVariant>> v{{"key1", chiave}, {"key20", QStringLiteral("X")},
                                                        {"tipoinvio", QStringLiteral("1")}};
        v.insert(v.end(), altro.begin(), altro.end());
        inserisci(QStringLiteral("tbl_2025_fr"), v);
    }
    // Stores one ST payment row for period 01/2024 with both amounts at 100.5. A scelta of "1"
    // puts it in section I, whose first row gives the ST002 elements, and "2" in section II, which
    // starts at ST014. An empty estinto means the declarant's own row.
    void st(const QString& chiave, int key2, const char* scelta, const QString& estinto, const char* tributo)
    {
        inserisci(QStringLiteral("tbl_2025_st"),
                  {{"key1", chiave}, {"key2", key2}, {"stscelta", QString::fromLatin1(scelta)}, {"stxxx000", estinto},
                   {"stxxx001a", QStringLiteral("01")}, {"stxxx001b", QStringLiteral("2024")},
                   {"stxxx002", 100.5}, {"stxxx007", 100.5}, {"stxxx011", QString::fromLatin1(tributo)},
                   {"stxxx014", QDate(2024, 2, 16)}});
    }

    // The five declarations of the golden supply.
    void dichiarazioni()
    {
        frontespizio(PERSONA, {{"correttiva", QStringLiteral("X")}});
        // Only the recipient's code is stored. The surname and birth date in the SF elements come
        // from the card, so the golden copy also covers that lookup.
        inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", PERSONA}, {"key2", 1}, {"sf004001", PERCIPIENTE},
                                                  {"sf004013", QStringLiteral("A")}, {"sf004014", 1500.0},
                                                  {"sf004016", 26.0}, {"sf004017", 390.0}});

        frontespizio(SOCIETA, {{"cfrappr", FIRMATARIO}, {"codcarica", QStringLiteral("1")},
                               {"datacarica", QDate(2020, 6, 30)}, {"situazione", QStringLiteral("1")}});
        inserisci(QStringLiteral("tbl_2025_sy"), {{"key1", SOCIETA}, {"key2", 1}, {"sy002001", PERCIPIENTE}});
        // Key2 jumps from 1 to 3 on purpose of the data: the golden copy also fixes how a gap in
        // the row numbers is written.
        inserisci(QStringLiteral("tbl_2025_sy"), {{"key1", SOCIETA}, {"key2", 3}, {"sy002001", FIRMATARIO}});

        // two ST modules of its own, one of an extinct subject with section II rows only
        frontespizio(SOCIETA_ST);
        inserisci(QStringLiteral("tbl_2025_estinti"), {{"key1", SOCIETA_ST}, {"key2", 1}, {"cfestinto", ESTINTA}});
        for (int i = 1; i <= 13; ++i)
            st(SOCIETA_ST, i, "1", QString(), "1001");
        st(SOCIETA_ST, 14, "2", ESTINTA, "3802");
        // No stxxx000 here, so this row is the declarant's own and must not end up in the extinct
        // subject's module.
        inserisci(QStringLiteral("tbl_2025_st3"), {{"key1", SOCIETA_ST}, {"key2", 1}, {"st027001a", QStringLiteral("03")},
                                                   {"st027001b", QStringLiteral("2024")}, {"st027002", 50.0}});

        frontespizio(SOCIETA_SX);
        inserisci(QStringLiteral("tbl_2025_sx"), {{"key1", SOCIETA_SX}, {"key2", 1}, {"sx001001", 250.0},
                                                  {"sx001002", 40.25}});
        inserisci(QStringLiteral("tbl_2025_di"), {{"key1", SOCIETA_SX}, {"key2", 1}, {"di001002", QStringLiteral("1")},
                                                  {"di001003", QStringLiteral("2023")}, {"di001004", 250.0}});

        frontespizio(TUTTO);
        // one amount in every section table
        const char* const importi[][2] = {{"sf", "sf004014"}, {"sg", "sg002012"}, {"sh", "sh003001"}, {"si", "si004001"},
                                          {"sk", "sk005028"}, {"sl", "sl004014"}, {"sm", "sm003002"}, {"so", "so003017"},
                                          {"sp", "sp002002"}, {"sq", "sq003002"}, {"ss", "ss002001"}, {"di", "di001004"},
                                          {"sx", "sx001001"}, {"sy", "sy007002"}};
        // Every table needs its own amount column, hence the pairs. Together with the ST, SV, ST2
        // and ST3 rows below, one declaration touches every section, so a section lost from the
        // supply changes the golden comparison.
        for (const auto& [t, colonna] : importi)
            inserisci(QStringLiteral("tbl_2025_") + QString::fromLatin1(t), {{"key1", TUTTO}, {"key2", 1}, {colonna, 7.0}});
        st(TUTTO, 1, "1", QString(), "1040");
        inserisci(QStringLiteral("tbl_2025_sv"), {{"key1", TUTTO}, {"key2", 1}, {"svxxx011", QStringLiteral("1713")},
                                                  {"svxxx002", 12.0}});
        inserisci(QStringLiteral("tbl_2025_st2"), {{"key1", TUTTO}, {"key2", 1}, {"st039002", 9.0}});
        inserisci(QStringLiteral("tbl_2025_st3"), {{"key1", TUTTO}, {"key2", 1}, {"st027002", 8.0}});
    }

    // Reads the generated file and cuts it by length, not at CR LF, so that a wrong line end shows
    // up in the field checks instead of moving the records after it. The checks are EXPECT because
    // a fatal assertion cannot be used in a function that returns a value.
    QVector<Record> leggi()
    {
        QFile f(risultato);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray tutto = f.readAll();
        EXPECT_EQ(tutto.size() % 1900, 0);
        QVector<Record> r;
        // A tail shorter than 1900 bytes is left out of the list; the size expectation above has
        // already failed by then.
        for (qsizetype p = 0; p + 1900 <= tutto.size(); p += 1900)
            r << Record{tutto.mid(p, 1900)};
        return r;
    }
    // Picks the records of one type for one declarant, in file order. It compares the codice
    // fiscale written in positions 2 to 17, trimmed because an 11-digit code is padded to 16. Pass
    // the bare code, not a stored key with a suffix; a declaration and its extended copy both
    // match.
    QVector<Record> diTipo(const QVector<Record>& r, char tipo, const QString& cf)
    {
        QVector<Record> l;
        for (const Record& x : r)
            if (x.tipo() == tipo && x.campo(2, 16).trimmed() == cf.toLatin1())
                l << x;
        return l;
    }

    // Path of the supply inside the test's own folder. It is fixed for the whole test, so a second
    // generation writes to the same place and leggi sees the latest one.
    QString risultato;
};

DZ_DB_TEST_SUITE(Telematico770Test);

// Checks the structure first and the bytes last, so that a missing record or a wrong total is
// reported as such before the comparison with the golden copy stops at its first different byte.
TEST_P(Telematico770Test, FornituraUgualeAllaCopiaDiRiferimento)
{
    dichiarazioni();
    ASSERT_TRUE(GeneraFile770(risultato, {PERSONA, SOCIETA, SOCIETA_ST, SOCIETA_SX, TUTTO}))
        << messaggi().join(QLatin1Char('\n')).toStdString();
    const QVector<Record> r = leggi();
    ASSERT_GE(r.size(), 3);
    // every record: 1900 bytes, "A" at 1898, CR LF
    for (const Record& x : r)
        EXPECT_EQ(x.campo(1898, 3), QByteArray("A\r\n"));
    EXPECT_EQ(r.first().tipo(), 'A');
    const Record& z = r.last();
    ASSERT_EQ(z.tipo(), 'Z');
    // The table is indexed through uchar because a plain char may be signed, and a byte above 127
    // would then give a negative index.
    int conta[256] = {};
    for (const Record& x : r)
        ++conta[uchar(x.tipo())];
    EXPECT_EQ(conta[uchar('B')], 5);
    // Record Z holds its totals in adjoining fields of nine digits: 16, 25, 34, 43 and 52 are each
    // nine apart. They are compared with what was counted in the file, so the check stays right
    // when the five declarations change.
    EXPECT_EQ(z.campo(16, 9).toInt(), conta[uchar('B')]);
    EXPECT_EQ(z.campo(25, 9).toInt(), conta[uchar('D')]);
    EXPECT_EQ(z.campo(34, 9).toInt(), conta[uchar('E')]);
    EXPECT_EQ(z.campo(43, 9).toInt(), conta[uchar('I')]);
    EXPECT_EQ(z.campo(52, 9).toInt(), conta[uchar('J')]);

    const QString riferimento = testsupport::FixturesDir() + QStringLiteral("/telematico/fornitura-770.tel");
    QFile f(risultato);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray scritto = f.readAll();
    // Only the SQLite run rewrites the golden file; the other engine is still compared with it, so
    // a difference between engines cannot be written away. The old file is removed first because
    // QFile::copy does not overwrite.
    if (qEnvironmentVariableIsSet("DZ_RISCRIVI_FIXTURE") && GetParam() == TMotoreDB::SQLite) {
        QFile::remove(riferimento);
        ASSERT_TRUE(QFile::copy(risultato, riferimento));
    }
    QFile g(riferimento);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly)) << riferimento.toStdString();
    const QByteArray atteso = g.readAll();
    // Must stay fatal and come before the loop, which indexes both arrays by the size of the
    // first.
    ASSERT_EQ(scritto.size(), atteso.size());
    // Stops at the first difference and turns the offset into a place in the layout: byte 3850 is
    // reported as record 3, position 51.
    for (qsizetype i = 0; i < scritto.size(); ++i)
        ASSERT_EQ(scritto[i], atteso[i]) << "record " << i / 1900 + 1 << " posizione " << i % 1900 + 1;
}

// Compares record B of a person with that of a company. The person fills surname and name, from
// 116 and 140, and the company only the denomination from 160; fields that do not apply must hold
// their blanks or zeros, not be left from the other declaration.
TEST_P(Telematico770Test, RecordBDellaPersonaEDellaSocieta)
{
    dichiarazioni();
    // the company's legal nature, kept with the registry's other data
    inserisci(QStringLiteral("au_2025_altro"), {{"key1", SOCIETA}, {"cod_nat_gi", QStringLiteral("3")}});
    ASSERT_TRUE(GeneraFile770(risultato, {PERSONA, SOCIETA}, true));
    const QVector<Record> r = leggi();
    const Record p = diTipo(r, 'B', PERSONA).value(0);
    EXPECT_EQ(p.campo(74, 16), QByteArray("04719286531     "));
    EXPECT_EQ(p.campo(90, 1), "1");
    EXPECT_EQ(p.campo(91, 23), QByteArray(23, '0'));
    EXPECT_EQ(p.campo(114, 1), "1");
    EXPECT_EQ(p.campo(116, 5), "ROSSI");
    EXPECT_EQ(p.campo(140, 5), "MARIO");
    EXPECT_EQ(p.campo(262, 8), "01011980");
    EXPECT_EQ(p.campo(1130, 1), "1");
    const Record s = diTipo(r, 'B', SOCIETA).value(0);
    EXPECT_EQ(s.campo(116, 24).trimmed(), QByteArray());
    // A date that does not apply is written as eight zeros, not as blanks. Dates that are present
    // are written day, month, year without separators, as in "01011980" above.
    EXPECT_EQ(s.campo(262, 8), "00000000");
    EXPECT_EQ(s.campo(160, 10), "ALFA SOCIE");
    EXPECT_EQ(s.campo(385, 7), "0612345"); // the fax when there is no telephone
    // Stored as "3" in au_2025_altro and written as two digits.
    EXPECT_EQ(s.campo(504, 2), "03") << "legal nature";
    EXPECT_EQ(s.campo(506, 1), "1");
    EXPECT_EQ(s.campo(797, 16), FIRMATARIO.toLatin1());
    EXPECT_EQ(s.campo(815, 8), "30062020");
    EXPECT_EQ(s.campo(894, 5), "VERDI");
    EXPECT_EQ(s.campo(1087, 8), "00000000");
}

// The section boxes of record B (1131 to 1146) follow the sections' rows, not what the
// frontispiece held when it was last saved: here it was saved before any section and
// holds a stale SF box; the ST box also counts the rows 26-37 and 38-49 alone.
TEST_P(Telematico770Test, QuadriCompilatiDelRecordBDalleRigheDeiQuadri)
{
    // The boxes follow the order of the sections in record B, not the alphabet: SS and DI come
    // last, after SY. Keep the pairs as they are when adding one.
    const struct {
        const char* tabella;
        int posizione; // of the box in record B; 0: none
    } quadri[] = {{"sf", 1131}, {"sg", 1132}, {"sh", 1133}, {"si", 1134}, {"sk", 1135}, {"sl", 1136},
                  {"sm", 1137}, {"so", 1138}, {"sp", 1139}, {"sq", 1140}, {"st", 1141}, {"sv", 1142},
                  {"sx", 1143}, {"sy", 1144}, {"ss", 1145}, {"di", 1146}};
    // The stale value: TUTTO has no SF row at all, so its SF box must still come out as 0.
    frontespizio(TUTTO, {{"quadrosf", QStringLiteral("X")}});
    // These rows hold only their keys. A row that exists is enough to tick the box, with no amount
    // in it.
    for (const char* t : {"sv", "sx", "di", "sq"})
        inserisci(QStringLiteral("tbl_2025_") + QLatin1String(t), {{"key1", TUTTO}, {"key2", 1}});
    // TUTTO has no row in tbl_2025_st, so only this row can tick its ST box.
    inserisci(QStringLiteral("tbl_2025_st2"), {{"key1", TUTTO}, {"key2", 1}, {"st039002", 9.0}});
    frontespizio(PERSONA);
    st(PERSONA, 1, "1", QString(), "1001");
    ASSERT_TRUE(GeneraFile770(risultato, {TUTTO, PERSONA}));
    const QVector<Record> r = leggi();
    const Record tutto = diTipo(r, 'B', TUTTO).value(0);
    const Record persona = diTipo(r, 'B', PERSONA).value(0);
    // Every box is checked for both declarations, the empty ones too. TUTTO must show SV, SX, DI,
    // SQ and ST, and PERSONA only ST, which also proves that one declarant's boxes do not pass to
    // the next.
    for (const auto& q : quadri) {
        const QByteArray t(q.tabella);
        EXPECT_EQ(tutto.campo(q.posizione, 1), (t == "sv" || t == "sx" || t == "di" || t == "sq" || t == "st")
                                                  ? QByteArray("1")
                                                  : QByteArray("0"))
            << q.tabella;
        EXPECT_EQ(persona.campo(q.posizione, 1), t == "st" ? QByteArray("1") : QByteArray("0")) << q.tabella;
    }
}

// A stored key may carry a suffix that tells an extended copy from its declaration. The records
// must show the code without it, while the section rows are still found under the full key.
TEST_P(Telematico770Test, CodiceConSuffissoDiventaIlCodiceFiscaleInOgniRecord)
{
    // No card exists under this key; the only one SetUp loads is that of the bare code, so the
    // declaration can be written only if the card is looked up without the suffix.
    const QString chiave = PERSONA + QStringLiteral("_2");
    frontespizio(chiave);
    inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", chiave}, {"key2", 1}, {"sf004014", 10.0}});
    inserisci(QStringLiteral("tbl_2025_sh"), {{"key1", chiave}, {"key2", 1}, {"sh003001", 10.0}});
    ASSERT_TRUE(GeneraFile770(risultato, {chiave}));
    const QVector<Record> r = leggi();
    ASSERT_EQ(r.size(), 4); // A, B, one E record holding SF and SH module 1, Z
    // Takes records 1 and 2, the B and the E: A and Z belong to the whole supply and not to the
    // declarant.
    for (const Record& x : r.mid(1, 2))
        EXPECT_EQ(x.campo(2, 16), PERSONA.toLatin1()) << x.tipo();
    EXPECT_FALSE(r[2].elemento("SF004014").isEmpty());
    EXPECT_FALSE(r[2].elemento("SH003001").isEmpty());
}

// A section's rows are found as the engine finds them, text compared without regard to
// case, and a table holding other declarants' rows gives a declarant none of them.
TEST_P(Telematico770Test, RigheDeiQuadriTrovateComeLeTrovaIlDatabase)
{
    frontespizio(PERSONA);
    // The frontispiece has the code in capitals and this row in small letters. A lookup that
    // compared the exact text would miss the row, and PERSONA would have no E record.
    inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", PERSONA.toLower()}, {"key2", 1}, {"sf004014", 10.0}});
    frontespizio(SOCIETA);
    inserisci(QStringLiteral("tbl_2025_sh"), {{"key1", SOCIETA}, {"key2", 1}, {"sh003001", 10.0}});
    ASSERT_TRUE(GeneraFile770(risultato, {PERSONA, SOCIETA}));
    const QVector<Record> r = leggi();
    const QVector<Record> persona = diTipo(r, 'E', PERSONA);
    // Both tables hold rows of one declarant only, so reading either without matching the key
    // would put SF into the company's record or SH into the person's.
    const QVector<Record> societa = diTipo(r, 'E', SOCIETA);
    ASSERT_EQ(persona.size(), 1);
    EXPECT_FALSE(persona[0].elemento("SF004014").isEmpty());
    EXPECT_TRUE(persona[0].elemento("SH003001").isEmpty());
    ASSERT_EQ(societa.size(), 1);
    EXPECT_FALSE(societa[0].elemento("SH003001").isEmpty());
    EXPECT_TRUE(societa[0].elemento("SF004014").isEmpty());
}

// One bad section must take out the whole declaration, sections already composed included, without
// stopping the run. The return value stays true because another declaration was written; the loss
// is told by the counter and by the message.
TEST_P(Telematico770Test, DichiarazioneNonRiuscitaFuoriDalFileInteraEContata)
{
    frontespizio(PERSONA);
    inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", PERSONA}, {"key2", 1}, {"sf004014", 10.0}});
    frontespizio(SOCIETA);
    // A good SF row beside the bad ST one: the company's E record must vanish along with the part
    // that failed.
    inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", SOCIETA}, {"key2", 1}, {"sf004014", 10.0}});
    // a flag that is no digit cannot be written: the company's ST module fails
    inserisci(QStringLiteral("tbl_2025_st"), {{"key1", SOCIETA}, {"key2", 1}, {"stscelta", QStringLiteral("1")},
                                              {"stxxx001", QStringLiteral("x")}});
    ASSERT_TRUE(GeneraFile770(risultato, {PERSONA, SOCIETA}));
    EXPECT_EQ(DichiarazioniEscluse770(), 1);
    EXPECT_TRUE(messaggi().join(QLatin1Char('\n')).contains(QStringLiteral("1 dichiarazioni escluse per errori")));
    const QVector<Record> r = leggi();
    EXPECT_EQ(diTipo(r, 'B', SOCIETA).size(), 0);
    EXPECT_EQ(diTipo(r, 'E', SOCIETA).size(), 0);
    EXPECT_EQ(diTipo(r, 'B', PERSONA).size(), 1);
    // The total in record Z has to match the declarations that stayed in, not those requested.
    EXPECT_EQ(r.last().campo(16, 9).toInt(), 1);
    // The supply being built is reachable through this global; it must be null again after a run,
    // one with errors included.
    EXPECT_EQ(TelematicoCorrente, nullptr);
}

// Three rows make two modules: the declarant's own, then the extinct subject's, which exists
// although it has section II rows only. The third row names a subject with no tbl_2025_estinti row
// for this declarant, so it gets no module and its code appears in the messages.
TEST_P(Telematico770Test, SoggettiEstintiNeiModuliSTeSV)
{
    frontespizio(SOCIETA_ST);
    inserisci(QStringLiteral("tbl_2025_estinti"), {{"key1", SOCIETA_ST}, {"key2", 1}, {"cfestinto", ESTINTA}});
    st(SOCIETA_ST, 1, "1", QString(), "1001");
    st(SOCIETA_ST, 2, "2", ESTINTA, "3802");    // a group with section II rows only
    st(SOCIETA_ST, 3, "1", PERCIPIENTE, "1001"); // not an extinct subject of this declarant
    ASSERT_TRUE(GeneraFile770(risultato, {SOCIETA_ST}));
    const QVector<Record> d = diTipo(leggi(), 'D', SOCIETA_ST);
    ASSERT_EQ(d.size(), 2);
    // The declarant's own module does not carry ST001001 at all; only an extinct subject's module
    // names its subject there.
    EXPECT_TRUE(d[0].elemento("ST001001").isEmpty());
    EXPECT_EQ(d[0].elemento("ST002011").trimmed(), "1001");
    EXPECT_EQ(d[0].elemento("ST002001").trimmed(), "012024");
    // Positions 18 to 25 hold the module number, zero-filled to eight digits.
    EXPECT_EQ(d[1].campo(18, 8), "00000002");
    EXPECT_EQ(d[1].elemento("ST001001").trimmed(), ESTINTA.toLatin1());
    EXPECT_EQ(d[1].elemento("ST014011").trimmed(), "3802");
    EXPECT_TRUE(messaggi().join(QLatin1Char('\n')).contains(PERCIPIENTE));
}

// Guards against state kept from one declarant to the next. If the generator still remembered that
// an ST module had named a subject, the second declarant's only module would come out without
// ST001001.
TEST_P(Telematico770Test, SoggettoEstintoNonPassaAlDichiaranteSeguente)
{
    // the first declarant's last ST module is an extinct subject's; the second has only
    // rows 26-37, which name their own subject only when no ST module named one
    frontespizio(SOCIETA_ST);
    inserisci(QStringLiteral("tbl_2025_estinti"), {{"key1", SOCIETA_ST}, {"key2", 1}, {"cfestinto", ESTINTA}});
    st(SOCIETA_ST, 1, "1", ESTINTA, "1001");
    frontespizio(SOCIETA_SX);
    inserisci(QStringLiteral("tbl_2025_estinti"), {{"key1", SOCIETA_SX}, {"key2", 1}, {"cfestinto", ESTINTA}});
    inserisci(QStringLiteral("tbl_2025_st3"), {{"key1", SOCIETA_SX}, {"key2", 1}, {"stxxx000", ESTINTA},
                                               {"st027002", 5.0}});
    ASSERT_TRUE(GeneraFile770(risultato, {SOCIETA_ST, SOCIETA_SX}));
    const QVector<Record> d = diTipo(leggi(), 'D', SOCIETA_SX);
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d[0].elemento("ST001001").trimmed(), ESTINTA.toLatin1());
}

// Rows 26-49 join a module of their own subject: the extinct subject's row never lands in
// the declarant's module nor the declarant's in the extinct subject's; a subject with more
// such rows than payment modules gets modules of its own; a row of a subject the
// declarant does not carry is left out and named.
TEST_P(Telematico770Test, Righe26A49NeiModuliDelProprioSoggetto)
{
    frontespizio(SOCIETA_ST);
    inserisci(QStringLiteral("tbl_2025_estinti"), {{"key1", SOCIETA_ST}, {"key2", 1}, {"cfestinto", ESTINTA}});
    st(SOCIETA_ST, 1, "1", QString(), "1001");
    st(SOCIETA_ST, 2, "1", ESTINTA, "1040");
    // Key2, subject and amount. 22 goes to the declarant's module 1 and 11 to the extinct
    // subject's module 2; 33 finds row 27 of module 2 taken and opens module 3; 55 belongs to a
    // subject the declarant does not carry and is left out.
    const std::tuple<int, QString, double> righe26[] = {{1, ESTINTA, 11}, {2, QString(), 22}, {3, ESTINTA, 33},
                                                        {4, PERCIPIENTE, 55}};
    for (const auto& [key2, soggetto, importo] : righe26)
        inserisci(QStringLiteral("tbl_2025_st3"),
                  {{"key1", SOCIETA_ST}, {"key2", key2}, {"stxxx000", soggetto}, {"st027002", importo}});
    // Row 39 of module 2 is still free, since 11 took row 27 only, so 44 joins that module.
    inserisci(QStringLiteral("tbl_2025_st2"), {{"key1", SOCIETA_ST}, {"key2", 1}, {"stxxx000", ESTINTA},
                                               {"st039002", 44.0}});
    ASSERT_TRUE(GeneraFile770(risultato, {SOCIETA_ST}));
    // An unreadable file becomes an empty array, which then fails the expectations on the
    // declarations instead of ending the test inside the lambda.
    const lettura::Fornitura f = lettura::LeggiFornitura([&] {
        QFile file(risultato);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    EXPECT_TRUE(f.Errori.isEmpty()) << f.Errori.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(f.Dichiarazioni.size(), 1);
    const lettura::Dichiarazione& d = f.Dichiarazioni[0];
    // module: subject, payment row, row 27, row 39
    const std::tuple<int, QString, QString, QString, QString> attesi[] = {
        {1, QString(), QStringLiteral("1001"), QStringLiteral("22,00"), QString()},
        {2, ESTINTA, QStringLiteral("1040"), QStringLiteral("11,00"), QStringLiteral("44,00")},
        {3, ESTINTA, QString(), QStringLiteral("33,00"), QString()},
    };
    // The empty expectations matter as much as the full ones: module 3 must name its subject but
    // repeat neither the payment row nor row 39 of module 2.
    for (const auto& [modulo, soggetto, tributo, riga27, riga39] : attesi) {
        EXPECT_EQ(d.Valore('D', modulo, QStringLiteral("ST001001")), soggetto) << modulo;
        EXPECT_EQ(d.Valore('D', modulo, QStringLiteral("ST002011")), tributo) << modulo;
        EXPECT_EQ(d.Valore('D', modulo, QStringLiteral("ST027002")), riga27) << modulo;
        EXPECT_EQ(d.Valore('D', modulo, QStringLiteral("ST039002")), riga39) << modulo;
    }
    // Exactly three, so the row left out has not opened a module of its own either.
    EXPECT_EQ(d.Moduli.size(), 3u);
    EXPECT_TRUE(messaggi().join(QLatin1Char('\n')).contains(PERCIPIENTE));
}

// The ST pages of the print are the ST modules of the file: page t shows module t's
// subject, payment rows and rows 26-49. The declaration here is an extended copy without
// its base declaration, whose rows the print reads by the key they are stored under.
TEST_P(Telematico770Test, PagineSTStampateComeIModuliDelFile)
{
    // The key under which the rows are stored. No frontispiece is stored for the bare code, so a
    // print that looked for the base declaration's rows would find none.
    const QString chiave = SOCIETA_ST + QStringLiteral("_2");
    frontespizio(chiave);
    inserisci(QStringLiteral("tbl_2025_estinti"), {{"key1", chiave}, {"key2", 1}, {"cfestinto", ESTINTA}});
    st(chiave, 1, "1", QString(), "1001");
    st(chiave, 2, "1", ESTINTA, "1040");
    st(chiave, 3, "2", QString(), "3802");
    // No condition on key1 is needed, as this is the only declaration in the table. It marks the
    // payment row that lands in module 1.
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("update tbl_2025_st set stxxx012 = ? where key2 = 1"),
                                         {QStringLiteral("X")})));
    const std::tuple<int, QString, double> righe26[] = {{1, ESTINTA, 11}, {2, QString(), 22}, {3, ESTINTA, 33}};
    for (const auto& [key2, soggetto, importo] : righe26)
        inserisci(QStringLiteral("tbl_2025_st3"),
                  {{"key1", chiave}, {"key2", key2}, {"stxxx000", soggetto}, {"st027002", importo}});
    inserisci(QStringLiteral("tbl_2025_st2"), {{"key1", chiave}, {"key2", 1}, {"stxxx000", ESTINTA}, {"st039002", 44.0}});
    ASSERT_TRUE(GeneraFile770(risultato, {chiave}));
    QFile file(risultato);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const lettura::Fornitura f = lettura::LeggiFornitura(file.readAll());
    EXPECT_TRUE(f.Errori.isEmpty()) << f.Errori.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(f.Dichiarazioni.size(), 1);
    const lettura::Dichiarazione& d = f.Dichiarazioni[0];

    // The print reads its folders, tags and current declaration from the global PrgConf. The whole
    // structure is copied now and put back after printing, so the changes below need not be undone
    // one at a time.
    const TPrgConf salvato = PrgConf;
    // Replaces what opens the finished document, so that no viewer starts during the test; the
    // previous opener is kept and restored after the print.
    const ShellOpener apri = SetShellOpener([](const QUrl&) { return true; });
    for (const char* n : {"qrt-2025-ST.pdf", "qrt-2025-ST.ini"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(DZ_DATA_DIR "/") + QLatin1String(n), temp + QLatin1String(n)));
    ASSERT_TRUE(QDir(cartella.path()).mkpath(QStringLiteral("configs")));
    PrgConf.Dirs.Configs.Configs = cartella.path() + QStringLiteral("/configs/");
    PrgConf.SelDich.IdRes = 3;
    PrgConf.GestioneVerificata = true;
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    PrgConf.AppInfo.RootBase = QStringLiteral("Telvacor/");
    // The two codes differ on purpose: the page must show the bare one, in box 149, while the rows
    // are read by the extended key.
    PrgConf.CurrDich.CodFiscReale = SOCIETA_ST;
    PrgConf.CurrDich.CodFiscEsteso = chiave;
    // The print keeps its state outside this test, so it is cleared before and after. The order
    // then is fixed: initialise, which gives the path in pdf, set the page counter to zero, print
    // the module, and close the document.
    ResetPipelinePdf();
    QString pdf;
    FastInizializzaPdf(PrgConf.AppInfo.Sigla, SOCIETA_ST, QStringLiteral("2025"), false, false, pdf);
    ContatorePagine = 0;
    StampaModuloST();
    FastGeneraMostraPdf(pdf, QString());
    ResetPipelinePdf();
    SetShellOpener(apri);
    PrgConf = salvato;

    IniFile box;
    box.loadFromBytes([] {
        QFile ini(QStringLiteral(DZ_DATA_DIR "/qrt-2025-ST.ini"));
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    }());
    const auto parole = testsupport::ParolePdf(pdf);
    // what the page shows in a numbered box
    auto nelBox = [&](int pagina, int campo) {
        // An entry of the ini is a list separated by semicolons whose first four numbers are left,
        // top, width and height. The rectangle is widened by 2 on every side so that text touching
        // the border still counts.
        const QStringList p = box.readString(box.sections().value(0), QString::number(campo)).split(QLatin1Char(';'));
        const QRectF r = QRectF(p.value(0).toDouble(), p.value(1).toDouble(), p.value(2).toDouble(), p.value(3).toDouble())
                             .adjusted(-2, -2, 2, 2);
        QStringList t;
        // A word belongs to the box that contains its centre, so one that sticks out over the edge
        // is not lost. A box with no words gives an empty string, which the comparisons below rely
        // on.
        for (const auto& w : parole)
            if (w.pagina == pagina && r.contains(w.box.center()))
                t << w.testo;
        return t.join(QLatin1Char(' '));
    };
    // Moduli is keyed by record type and module number; a set keeps each D module once, however
    // many entries it has.
    std::set<int> moduli;
    for (const auto& [chiaveModulo, elementi] : d.Moduli)
        if (chiaveModulo.first == 'D')
            moduli.insert(chiaveModulo.second);
    ASSERT_EQ(moduli.size(), 3u);
    EXPECT_EQ(testsupport::NumeroPaginePdf(pdf), 3);
    // element of the module, box of the page (row 1 of section I and II, rows 27 and 39)
    const std::pair<const char*, int> confronti[] = {{"ST001001", 3},   {"ST002011", 13},  {"ST002002", 7},
                                                     {"ST014011", 159}, {"ST027002", 304}, {"ST039002", 421}};
    // The number t is used both as module of the file and as page of the document, which is the
    // very rule under test.
    for (const int t : moduli) {
        SCOPED_TRACE(t);
        EXPECT_EQ(nelBox(t, 149), SOCIETA_ST);
        for (const auto& [codice, campo] : confronti) {
            // An element missing from the module gives an empty string and asks for an empty box,
            // so a value printed on the wrong page fails here too.
            const QString atteso = d.Valore('D', t, QLatin1String(codice));
            EXPECT_EQ(nelBox(t, campo), atteso) << codice;
        }
        // The file writes this box as "1" and the page shows an "X", so the two cannot be compared
        // directly.
        EXPECT_EQ(nelBox(t, 551), d.Valore('D', t, QStringLiteral("ST002012")).isEmpty() ? QString() : QStringLiteral("X"));
    }
    // Makes sure the comparison above saw a ticked box at least once: with none in the file, three
    // empty boxes would also have agreed.
    EXPECT_EQ(d.Valore('D', 1, QStringLiteral("ST002012")), QStringLiteral("1"));
}

// A declaration and its extended copy in one supply: each one's records together, the
// copy after the declaration, each with its own values.
TEST_P(Telematico770Test, DichiarazioneESuaCopiaEstesaNonSiMescolano)
{
    const QString copia = PERSONA + QStringLiteral("_2");
    // The same three sections for both keys, with 10 for the declaration and 20 for the copy, so
    // any value that crosses over can be recognised.
    for (const auto& [chiave, importo] : {std::pair{PERSONA, 10.0}, std::pair{copia, 20.0}}) {
        frontespizio(chiave);
        inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", chiave}, {"key2", 1}, {"sf004014", importo}});
        inserisci(QStringLiteral("tbl_2025_sx"), {{"key1", chiave}, {"key2", 1}, {"sx001001", importo}});
        inserisci(QStringLiteral("tbl_2025_ss"), {{"key1", chiave}, {"key2", 1}, {"ss002001", importo}});
    }
    // The copy is passed first. The file must still put the declaration before it.
    ASSERT_TRUE(GeneraFile770(risultato, {copia, PERSONA}));
    QFile file(risultato);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray tutto = file.readAll();
    QByteArray tipi;
    // Starts after record A, and the strict comparison leaves out the last record, Z. With ten
    // records, 19000 bytes, p stops at 15200 and eight types are collected.
    for (qsizetype p = 1900; p + 1900 < tutto.size(); p += 1900)
        tipi += tutto.at(p);
    // SX goes into D, SF into E and SS into J. Records grouped by type over the two declarations
    // would read "BBDDEEJJ".
    EXPECT_EQ(tipi, QByteArray("BDEJBDEJ"));
    const lettura::Fornitura f = lettura::LeggiFornitura(tutto);
    EXPECT_TRUE(f.Errori.isEmpty()) << f.Errori.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(f.Dichiarazioni.size(), 2);
    const char* importi[] = {"10,00", "20,00"};
    // Both declarations carry the same codice fiscale, so only their position in the file tells
    // them apart.
    for (int i = 0; i < 2; ++i) {
        const lettura::Dichiarazione& d = f.Dichiarazioni[i];
        EXPECT_EQ(d.CodiceFiscale, PERSONA);
        EXPECT_EQ(d.Valore('E', 1, QStringLiteral("SF004014")), QLatin1String(importi[i])) << i;
        EXPECT_EQ(d.Valore('D', 1, QStringLiteral("SX001001")), QLatin1String(importi[i])) << i;
        EXPECT_EQ(d.Valore('J', 1, QStringLiteral("SS002001")), QLatin1String(importi[i])) << i;
    }
}

// Column 12 of an ST or SV payment row ("Tesoreria") reaches its element.
TEST_P(Telematico770Test, TesoreriaDelleRigheSTESV)
{
    frontespizio(SOCIETA_ST);
    st(SOCIETA_ST, 1, "1", QString(), "1001");
    st(SOCIETA_ST, 2, "2", QString(), "3802");
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("update tbl_2025_st set stxxx012 = ? where key1 = ?"),
                                         {QStringLiteral("X"), SOCIETA_ST})));
    ASSERT_TRUE(GeneraFile770(risultato, {SOCIETA_ST}));
    const Record d = diTipo(leggi(), 'D', SOCIETA_ST).value(0);
    EXPECT_EQ(d.elemento("ST002012").trimmed(), "1");
    EXPECT_EQ(d.elemento("ST014012").trimmed(), "1");

    // Added after the first generation, so the ST checks above ran on a file without SV. The
    // second run replaces that file.
    inserisci(QStringLiteral("tbl_2025_sv"), {{"key1", SOCIETA_ST}, {"key2", 1}, {"svxxx011", QStringLiteral("3848")},
                                               {"svxxx002", 10}, {"svxxx012", QStringLiteral("X")}});
    ASSERT_TRUE(GeneraFile770(risultato, {SOCIETA_ST}));
    bool trovato = false;
    // SV and ST both go into D records, so the element is looked for in every one of them without
    // assuming which module holds it.
    for (const Record& r : diTipo(leggi(), 'D', SOCIETA_ST))
        trovato = trovato || r.elemento("SV002012").trimmed() == "1";
    EXPECT_TRUE(trovato);
}

// A character the file's code page lacks, or a byte no record holds, in the registry
// card or in a section: the declaration stays out of the file, and the note says which
// declarant, which field and which character; the other declarations are written.
TEST_P(Telematico770Test, CarattereNonAmmessoNominatoConCampoEDichiarante)
{
    // Five declarations, four of them with a character that cannot be written and SOCIETA_SX left
    // as it is to show that the run goes on. The faults cover both kinds of character, in the card
    // and in a section.
    frontespizio(PERSONA);
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"),
                                         {QStringLiteral("ŁUKASZ"), PERSONA})));
    frontespizio(SOCIETA);
    inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", SOCIETA}, {"key2", 1}, {"sf003002", QStringLiteral("VIA Ż 1")}});
    // a byte the code page leaves undefined fits it, but no record holds it
    frontespizio(SOCIETA_ST);
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"),
                                         {QStringLiteral("BETA") + QChar(0x81) + QStringLiteral(" SPA"), SOCIETA_ST})));
    frontespizio(SOCIETA_SX);
    // and in a section's value, where the element says the place
    frontespizio(TUTTO);
    inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", TUTTO}, {"key2", 1},
                                              {"sf003002", QStringLiteral("VIA") + QChar(0x81) + QStringLiteral(" ROMA 1")}});
    ASSERT_TRUE(GeneraFile770(risultato, {PERSONA, SOCIETA, SOCIETA_ST, SOCIETA_SX, TUTTO}));
    EXPECT_EQ(DichiarazioniEscluse770(), 4);
    const QString testo = messaggi().join(QLatin1Char('\n'));
    // In record B the note gives the name of the field, which depends on the declarant: "Cognome"
    // for a person and "Denominazione" for a company.
    EXPECT_TRUE(testo.contains(PERSONA + QStringLiteral(" - frontespizio, campo \"Cognome\": Il carattere \"Ł\"")))
        << testo.toStdString();
    // In a section the place comes from the element code: SF003002 is section SF, row 3, column 2.
    EXPECT_TRUE(testo.contains(SOCIETA + QStringLiteral(" - quadro SF, modulo 1, rigo 3, colonna 2: Il carattere \"Ż\"")))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(SOCIETA_ST + QStringLiteral(" - frontespizio, campo \"Denominazione\": Il carattere non "
                                                           "definito in Windows-1252 (byte 0x81)")))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(TUTTO + QStringLiteral(" - quadro SF, modulo 1, rigo 3, colonna 2: Il carattere non "
                                                      "definito in Windows-1252 (byte 0x81) non può essere scritto nel "
                                                      "file telematico. Dichiarazione non inserita")))
        << testo.toStdString();
    const QVector<Record> r = leggi();
    EXPECT_EQ(diTipo(r, 'B', PERSONA).size(), 0);
    EXPECT_EQ(diTipo(r, 'B', SOCIETA).size(), 0);
    EXPECT_EQ(diTipo(r, 'B', SOCIETA_ST).size(), 0);
    EXPECT_EQ(diTipo(r, 'B', SOCIETA_SX).size(), 1);
    EXPECT_EQ(diTipo(r, 'B', TUTTO).size(), 0);
}

// A value longer than one element goes on in further elements with the same code, whose value
// starts with "+". Sixteen characters in the first and fifteen after the "+" in the second are
// just enough for this 31-character surname.
TEST_P(Telematico770Test, RighePiuLungheDiSediciCaratteriContinuano)
{
    frontespizio(PERSONA);
    inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", PERSONA}, {"key2", 1}, {"sf004001", PERCIPIENTE}});
    ASSERT_TRUE(GeneraFile770(risultato, {PERSONA}));
    const Record e = diTipo(leggi(), 'E', PERSONA).value(0);
    QByteArray cognome;
    // Walks the slots itself because elemento() stops at the first one. It joins the pieces in
    // file order and drops the "+" that marks a continuation.
    for (int n = 0; n < 75; ++n) {
        const QByteArray el = e.b.mid(89 + 24 * n, 24);
        if (el.startsWith("SF004002"))
            cognome += el.mid(8).startsWith('+') ? el.mid(9) : el.mid(8);
    }
    EXPECT_EQ(cognome.trimmed(), "NERI DELLA FAMIGLIA MOLTO LUNGA");
    EXPECT_EQ(e.elemento("SF004005").trimmed(), "15051970");
}

// An office runs LANG=it_IT.UTF-8, where the C library writes "1,5": the amounts in the
// records stay what was typed.
TEST_P(Telematico770Test, ImportiGiustiNellaLinguaDellUfficio)
{
    // Lives until the end of the test, so that the inserts and the generation both run under the
    // Italian locale.
    const testsupport::LocaleItaliano italiano;
    // Fails instead of skipping when the locale is not installed: under another one the test would
    // pass without having checked anything.
    ASSERT_TRUE(italiano.Attivo()) << "it_IT.UTF-8 non generato (tools/install-deps)";
    frontespizio(SOCIETA_SX);
    inserisci(QStringLiteral("tbl_2025_sx"), {{"key1", SOCIETA_SX}, {"key2", 1}, {"sx001001", 1500.0},
                                              {"sx001002", 500.0}});
    inserisci(QStringLiteral("tbl_2025_di"), {{"key1", SOCIETA_SX}, {"key2", 1}, {"di001002", QStringLiteral("1")},
                                              {"di001003", QStringLiteral("2023")}, {"di001004", 1234567.0}});
    ASSERT_TRUE(GeneraFile770(risultato, {SOCIETA_SX})) << messaggi().join(QLatin1Char('\n')).toStdString();
    const QVector<Record> r = leggi();
    QByteArray sx1, sx2, di4;
    // Gathers the elements from the four record types without assuming which one holds a section.
    // The pieces are appended, so an element written twice would give "1500,001500,00" and fail.
    for (const Record& x : diTipo(r, 'D', SOCIETA_SX) + diTipo(r, 'E', SOCIETA_SX) + diTipo(r, 'I', SOCIETA_SX)
                               + diTipo(r, 'J', SOCIETA_SX)) {
        sx1 += x.elemento("SX001001").trimmed();
        sx2 += x.elemento("SX001002").trimmed();
        di4 += x.elemento("DI001004").trimmed();
    }
    EXPECT_EQ(sx1, "1500,00");
    EXPECT_EQ(sx2, "500,00");
    EXPECT_EQ(di4, "1234567,00");
}

// Record B takes the declarant's names from its registry card: a declaration whose card
// is missing, or would leave record B without a person's surname and name or a company's
// denomination, stays out of the file, named with what is missing, as an imported
// declarant that has only its frontispiece; the others are written with their names.
TEST_P(Telematico770Test, SenzaNomiDellAnagraficaUnicaFuoriDalFile)
{
    // One row for each way a card can fall short, and two complete ones. The codes are numbered 11
    // to 18, so no two cases share one. A denomination of blanks only counts as missing.
    const struct {
        const char* caso;
        QString cf;
        bool scheda;
        QString cognome, nome;
        const char* manca; // nullptr: written
    } casi[] = {
        {"persona senza scheda", codici770::CodiceFiscalePersona(11), false, {}, {},
         "manca l'anagrafica unica del dichiarante"},
        {"società senza scheda", codici770::PartitaIva(12), false, {}, {}, "manca l'anagrafica unica del dichiarante"},
        {"persona senza nome", codici770::CodiceFiscalePersona(13), true, QStringLiteral("ROSSI"), {},
         "manca il nome del dichiarante nell'anagrafica unica"},
        {"persona senza cognome", codici770::CodiceFiscalePersona(14), true, {}, QStringLiteral("MARIO"),
         "manca il cognome del dichiarante nell'anagrafica unica"},
        {"persona senza cognome e nome", codici770::CodiceFiscalePersona(15), true, {}, {},
         "mancano il cognome e il nome del dichiarante nell'anagrafica unica"},
        {"società senza denominazione", codici770::PartitaIva(16), true, QStringLiteral("   "), {},
         "manca la denominazione del dichiarante nell'anagrafica unica"},
        {"persona completa", codici770::CodiceFiscalePersona(17), true, QStringLiteral("VERDI"), QStringLiteral("ANNA"),
         nullptr},
        {"società completa", codici770::PartitaIva(18), true, QStringLiteral("OMEGA SRL"), {}, nullptr},
    };
    QStringList chiavi, attesi;
    for (const auto& c : casi) {
        if (c.scheda)
            inserisci(QStringLiteral("au_2025"), {{"key1", c.cf}, {"cogn_rag_s", c.cognome}, {"nome", c.nome}});
        // the frontispiece as the import leaves it: names and no card
        frontespizio(c.cf, {{"cognome", QStringLiteral("DAL FILE")}, {"nome", QStringLiteral("IMPORTATO")}});
        // Gives each declaration one ST module, so the loop below can check that its D record
        // stays or goes together with its B record.
        st(c.cf, 1, "1", QString(), "1001");
        chiavi << c.cf;
        // The expected notes are gathered in the order the keys are passed, because the list of
        // warnings is compared whole, order included.
        if (c.manca)
            attesi << QStringLiteral("%1 - anagrafica unica: %2. Dichiarazione non inserita nel file: compilare la "
                                     "scheda \"Anagrafica unica\" del dichiarante e generare di nuovo.")
                          .arg(c.cf, QString::fromUtf8(c.manca));
    }
    ASSERT_TRUE(GeneraFile770(risultato, chiavi)) << messaggi().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(DichiarazioniEscluse770(), attesi.size());
    EXPECT_EQ(AvvisiGenerazione770(), attesi);
    const QString detto = messaggi().join(QLatin1Char('\n'));
    for (const QString& a : attesi)
        EXPECT_TRUE(detto.contains(a)) << a.toStdString() << "\n" << detto.toStdString();
    const QVector<Record> r = leggi();
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        const QVector<Record> b = diTipo(r, 'B', c.cf);
        EXPECT_EQ(diTipo(r, 'D', c.cf).size(), b.size());
        if (c.manca) {
            EXPECT_TRUE(b.isEmpty());
            continue;
        }
        ASSERT_EQ(b.size(), 1);
        // In the table only the companies among the written cases have no name. Their denomination
        // is read from 160; a person's surname and name are read from 116 and 140.
        if (c.nome.isEmpty()) {
            EXPECT_EQ(b[0].campo(160, 60).trimmed(), c.cognome.toLatin1());
        } else {
            EXPECT_EQ(b[0].campo(116, 24).trimmed(), c.cognome.toLatin1());
            EXPECT_EQ(b[0].campo(140, 20).trimmed(), c.nome.toLatin1());
        }
    }
    EXPECT_EQ(r.last().campo(16, 9).toInt(), 2) << "record Z counts the two written";

    // none with its names: no file
    QFile::remove(risultato);
    EXPECT_FALSE(GeneraFile770(risultato, {casi[0].cf}));
    // The warnings are those of the last run only: one declaration asked for, one note, although
    // the run before had left six.
    EXPECT_EQ(AvvisiGenerazione770(), attesi.mid(0, 1));
    EXPECT_FALSE(QFile::exists(risultato));
    messaggi();

    // "Controllo Entratel" of a declaration left out checks no file without it: it says why
    PrgConf.CurrDich.CodFiscReale = casi[0].cf;
    PrgConf.CurrDich.CodFiscEsteso = casi[0].cf;
    bool controllato = false;
    InstallaControlloTelematico770(
        [&](const QString&, const QString&) {
            controllato = true;
            return 1;
        },
        nullptr);
    PrgConf.Impostazioni.Globale.ControlloTelematico = true;
    CreaTelematico770DaStatoQuadro();
    // The installed function refers to controllato, a local of this test, so it must not stay
    // installed after the test ends.
    InstallaControlloTelematico770(nullptr, nullptr);
    PrgConf.Impostazioni.Globale.ControlloTelematico = false;
    EXPECT_FALSE(controllato);
    const QString controllo = messaggi().join(QLatin1Char('\n'));
    EXPECT_TRUE(controllo.contains(attesi[0])) << controllo.toStdString();
    EXPECT_FALSE(controllo.contains(QStringLiteral("Controllo superato"))) << controllo.toStdString();
}

// An office's declarations name signers and subjects that have registry cards of their own:
// the supply reads every card, the declarants' and the subjects' alike, a few hundred a
// statement, and a card that is no declarant's never sends the others to be read one by one.
TEST_P(Telematico770Test, SchedeDeiDichiarantiEDeiSoggettiNominatiLetteAPiuCentinaia)
{
    // Three cards for each of 200 declarations, 600 in all. Signers take the numbers 100 to 299
    // and recipients 1000 to 1199 of the same series: the ranges must not overlap, or two cards
    // would have one code.
    QStringList chiavi;
    for (int i = 0; i < 200; ++i) {
        const QString cf = codici770::PartitaIva(100 + i);
        const QString rappresentante = codici770::CodiceFiscalePersona(100 + i);
        const QString percipiente = codici770::CodiceFiscalePersona(1000 + i);
        anagrafica(cf, QStringLiteral("SOCIETA %1 SRL").arg(i), QString(), QDate());
        anagrafica(rappresentante, QStringLiteral("RAPPRESENTANTE %1").arg(i), QStringLiteral("LUIGI"), QDate(1970, 1, 1));
        anagrafica(percipiente, QStringLiteral("PERCIPIENTE %1").arg(i), QStringLiteral("PAOLO"), QDate(1980, 1, 1));
        frontespizio(cf, {{"cfrappr", rappresentante}, {"codcarica", QStringLiteral("1")},
                          {"datacarica", QDate(2020, 6, 30)}});
        inserisci(QStringLiteral("tbl_2025_sf"), {{"key1", cf}, {"key2", 1}, {"sf004001", percipiente},
                                                  {"sf004013", QStringLiteral("A")}, {"sf004014", 1500.0},
                                                  {"sf004016", 26.0}, {"sf004017", 390.0}});
        chiavi << cf;
    }
    ASSERT_TRUE(InitDBMonitor());
    DBMonitor->NomeFile.clear();
    int perBlocco = 0, unaSola = 0;
    static const QRegularExpression lettura(QStringLiteral("^select .* from \"?au_2025\"? where (.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    DBMonitor->Destinazione = [&](const QString& t) {
        // Only the first line of a traced statement is matched. What follows "where" tells the two
        // ways of reading apart: " in (" is a block of cards, anything else a card read alone.
        const QRegularExpressionMatch m = lettura.match(t.section(QStringLiteral("\r\n"), 0, 0).trimmed());
        if (m.hasMatch())
            ++(m.captured(1).contains(QLatin1String(" in (")) ? perBlocco : unaSola);
    };
    AbilitaDBMonitor(true);
    const bool scritto = GeneraFile770(risultato, chiavi);
    AbilitaDBMonitor(false);
    // Released before the first fatal check. The callback counts into locals of this test, which
    // an early return would leave behind it.
    FreeDBMonitor();
    ASSERT_TRUE(scritto) << messaggi().join(QLatin1Char('\n')).toStdString();
    // 600 cards at 500 a statement make two: 500 and then 100. Reading the signers' or recipients'
    // cards apart from the declarants' would raise the count.
    EXPECT_EQ(perBlocco, 2) << "the 600 cards of 200 declarations, 500 a statement";
    EXPECT_EQ(unaSola, 0);
    const QVector<Record> r = leggi();
    // Samples the first declaration, the last and one in between, to show that the cards read in
    // blocks went to the right declarant.
    for (int i : {0, 117, 199}) {
        const QVector<Record> b = diTipo(r, 'B', chiavi[i]);
        ASSERT_EQ(b.size(), 1);
        EXPECT_EQ(b[0].campo(894, 24).trimmed(), QStringLiteral("RAPPRESENTANTE %1").arg(i).toLatin1());
        bool percipiente = false;
        // A plain search in the bytes is enough: "PERCIPIENTE 199" has 15 characters and fits one
        // element, so no continuation splits it.
        for (const Record& e : diTipo(r, 'E', chiavi[i]))
            percipiente = percipiente || e.b.contains(QStringLiteral("PERCIPIENTE %1").arg(i).toLatin1());
        EXPECT_TRUE(percipiente) << i;
    }
}

// An empty list is a failure and not an empty supply: no file with only A and Z is left, and no
// supply stays current.
TEST_P(Telematico770Test, SenzaDichiarazioniNessunFile)
{
    EXPECT_FALSE(GeneraFile770(risultato, {}));
    EXPECT_FALSE(QFile::exists(risultato));
    EXPECT_EQ(TelematicoCorrente, nullptr);
}

// "Controllo Entratel": the test file of the current declaration is checked and every
// end is told, whatever the check answers.
TEST_P(Telematico770Test, ControlloEntratelDiceComeEFinito)
{
    frontespizio(PERSONA);
    PrgConf.CurrDich.CodFiscReale = PERSONA;
    PrgConf.CurrDich.CodFiscEsteso = PERSONA;
    // A case is the setting, whether a check is installed, what it answers, and the message
    // expected. An answer of 1 means passed and 0 errors found; with -1 the check has already
    // spoken for itself, so nothing may be added.
    struct Caso {
        bool controlloAttivo;
        bool installato;
        int esito;
        int kind;            // -1: nothing more than what the check itself said
        const char* testo;
    };
    const Caso casi[] = {
        {true, true, 1, MSG_KIND_INFORMAZIONE, "Controllo superato: nessun errore rilevato nella dichiarazione di "},
        {true, true, 0, MSG_KIND_ATTENZIONE, "Il controllo ha rilevato errori nella dichiarazione di "},
        {true, true, -1, -1, ""},
        {true, false, 0, MSG_KIND_ATTENZIONE, "Il modulo di controllo non è disponibile in questa installazione:"},
        {false, true, 1, MSG_KIND_ATTENZIONE, "Il controllo dei file telematici è disattivato nelle impostazioni:"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.testo);
        ui->shown.clear();
        PrgConf.Impostazioni.Globale.ControlloTelematico = c.controlloAttivo;
        QStringList controllati;
        if (c.installato)
            InstallaControlloTelematico770(
                [&](const QString& file, const QString& sigla) {
                    controllati << sigla;
                    // PERSONA has a frontispiece and no sections, so three records, 5700 bytes,
                    // are the least a complete file can have.
                    EXPECT_GE(QFileInfo(file).size(), 3 * 1900) << "records A, B and Z";
                    return c.esito;
                },
                nullptr);
        else
            InstallaControlloTelematico770(nullptr, nullptr);
        CreaTelematico770DaStatoQuadro();
        // Also counts the calls: the check runs once, with the tag set in SetUp, and not at all
        // when the setting is off or nothing is installed.
        EXPECT_EQ(controllati, c.installato && c.controlloAttivo ? QStringList{QStringLiteral("77025")} : QStringList());
        if (c.kind < 0) {
            // The text after << is evaluated only when the expectation fails, which is when shown
            // has a first element; on success front() is not reached.
            EXPECT_TRUE(ui->shown.empty()) << ui->shown.front().text.toStdString();
            continue;
        }
        ASSERT_EQ(ui->shown.size(), 1u);
        EXPECT_EQ(ui->shown[0].title, QStringLiteral("Controllo Entratel"));
        EXPECT_EQ(ui->shown[0].kind, c.kind);
        EXPECT_TRUE(ui->shown[0].text.startsWith(QString::fromUtf8(c.testo))) << ui->shown[0].text.toStdString();
    }
    // The last function installed holds references to locals of the loop that has just ended, so
    // it is removed before anything can call it.
    InstallaControlloTelematico770(nullptr, nullptr);
    PrgConf.Impostazioni.Globale.ControlloTelematico = false;

    // the program's own check: without the agency's module it says the file went unchecked
    InstallaControlloTelematico770(EseguiControlloTelematico, PreparaInvioFileTelematico);
    PrgConf.Impostazioni.Globale.ControlloTelematico = true;
    ui->shown.clear();
    CreaTelematico770DaStatoQuadro();
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_TRUE(ui->shown[0].text.startsWith(QStringLiteral("Programma di controllo non trovato")))
        << ui->shown[0].text.toStdString();
    EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("Il file non è stato controllato.")));
    InstallaControlloTelematico770(nullptr, nullptr);
    PrgConf.Impostazioni.Globale.ControlloTelematico = false;
}

// The name must be a plain file name: separators, "..", quotes and the empty string are refused,
// and letters, digits, underscores and a dot pass.
TEST(NomeFileTelematico770, NomiCheEsconoDallaCartellaRifiutati)
{
    for (const char* n : {"../x.tel", "/tmp/x.tel", "a/b.tel", "..", "x'; drop table t; --.tel", ""})
        EXPECT_FALSE(NomeFileTelematicoAmmesso(QString::fromLatin1(n))) << n;
    for (const char* n : {"0102_0001_770.tel", "prova.tel"})
        EXPECT_TRUE(NomeFileTelematicoAmmesso(QString::fromLatin1(n))) << n;
}

// The .DEF maps are kept in the data folder but derived from the .res files. Each one is generated
// again in memory and must equal the stored one, so a .res changed without running the tool named
// in the message fails here.
TEST(MappeElementi770, MappeInDatiAggiornate)
{
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    for (const TMappaSezione770& m : MappeSezioni770()) {
        QFile res(dati.filePath(m.FileRes));
        ASSERT_TRUE(res.open(QIODevice::ReadOnly)) << m.FileRes.toStdString();
        const QString testoRes = QString::fromLatin1(res.readAll());
        const QString mappa = GeneraMappaElementi770(m.Sezione, testoRes);
        QFile def(dati.filePath(m.NomeMappa + QStringLiteral(".DEF")));
        ASSERT_TRUE(def.open(QIODevice::ReadOnly)) << m.NomeMappa.toStdString() << ": tools/genera-mappe-770";
        EXPECT_EQ(QString::fromLatin1(def.readAll()), mappa) << m.NomeMappa.toStdString() << ": tools/genera-mappe-770";
        // every code names a column of the table, at the column number the line gives
        for (const QString& riga : mappa.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // A line of the map has three parts separated by "|": the element code first, then the
            // column's position.
            const QStringList v = riga.split(QLatin1Char('|'));
            ASSERT_EQ(v.size(), 3) << riga.toStdString();
            // A column is normally the code in small letters, SF004014 being sf004014. Two cells
            // of SY are stored under names of their own.
            const QString colonna = v[0] == QLatin1String("SY001001") ? QStringLiteral("au000000")
                                    : v[0] == QLatin1String("SY001002") ? QStringLiteral("eventi")
                                                                        : v[0].toLower();
            // The line end after the number is part of the search, so that position 1 does not
            // match a column at position 12.
            EXPECT_TRUE(testoRes.contains(QLatin1Char('[') + colonna + QStringLiteral("]\r\nPosizione=") + v[1] + QStringLiteral("\r\n")))
                << m.NomeMappa.toStdString() << " " << riga.toStdString();
        }
    }
}

// Compares the codes the generator derives from the .res files with the cells listed here by hand.
// Both are sets, so order does not matter, while a code missing or in excess on either side fails.
TEST(MappeElementi770, CodiciSXeSYComeLImportazione)
{
    auto codici = [](const QString& sezione) {
        QFile res(QDir(QStringLiteral(DZ_DATA_DIR)).filePath(QStringLiteral("qrt-2025-") + sezione.toLower() + QStringLiteral(".res")));
        EXPECT_TRUE(res.open(QIODevice::ReadOnly));
        QSet<QString> s;
        for (const QString& r : GeneraMappaElementi770(sezione, QString::fromLatin1(res.readAll())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            s << r.section(QLatin1Char('|'), 0, 0);
        return s;
    };
    // the cells the import of a 770 file reads, row by row
    auto attesi = [](const QString& sez, const std::vector<std::pair<std::vector<int>, std::vector<int>>>& righe) {
        // Expands groups of rows and columns into codes, each number filled to three digits:
        // section SX, row 3, column 4 gives "SX003004". Rows in one group share the same columns.
        QSet<QString> s;
        for (const auto& [rr, cc] : righe)
            for (int r : rr)
                for (int c : cc)
                    s << sez + QStringLiteral("%1%2").arg(r, 3, 10, QLatin1Char('0')).arg(c, 3, 10, QLatin1Char('0'));
        return s;
    };
    // Both ends are included: da(2, 6) gives five numbers.
    auto da = [](int a, int b) {
        std::vector<int> v;
        for (int i = a; i <= b; ++i)
            v.push_back(i);
        return v;
    };
    // Ninety-four cells. The rows are not continuous and some skip columns: row 37 has no column
    // 5, and row 47 has only 1, 4 and 5.
    const QSet<QString> sx = attesi(QStringLiteral("SX"), {{{1}, da(1, 8)}, {{2}, da(1, 2)}, {{3}, da(1, 4)}, {{4}, da(1, 6)},
                                                          {{31}, da(1, 3)}, {{32, 33, 34}, da(1, 2)}, {{37}, {1, 2, 3, 4, 6}},
                                                          {{40, 42}, da(1, 10)}, {{41}, da(1, 8)}, {{44, 49}, da(1, 7)},
                                                          {{46}, da(1, 8)}, {{47}, {1, 4, 5}}, {{48}, da(1, 7)}});
    EXPECT_EQ(codici(QStringLiteral("SX")), sx);
    // Here the rows run from 1 to 20 without gaps, 158 cells in all; the largest block is rows 16
    // to 20 with 15 columns each.
    const QSet<QString> sy = attesi(QStringLiteral("SY"), {{{1}, da(1, 2)}, {da(2, 6), da(1, 11)}, {da(7, 10), da(1, 3)},
                                                          {{11}, da(1, 2)}, {da(12, 15), da(1, 3)}, {da(16, 20), da(1, 15)}});
    EXPECT_EQ(codici(QStringLiteral("SY")), sy);
}

} // namespace
