// Whole supplies on both engines: header from the intermediaries table, declarations
// written in any order and sorted into the file, records counted into the trailer,
// elements packed 75 to a record, section rows turned into elements through a map.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "telematic/CreaTelematico.h"
#include "telematic/LibIntermediarioAttivo.h"

#include "platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// A return's writer as small as the base allows: record B with the declarant, detail
// headers with type, tax code and module, and a trailer with three counters.
class ScrittoreProva : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;
    void ScrivoRecordB() override
    {
        TCreaTelematico::ScrivoRecordB();
        ScrivoBufferA(2, 16, PrgConf.CurrDich.CodFiscReale);
        ScrivoBufferN(18, 8, QStringLiteral("1"));
        ScrivoRecordHd();
    }
    void ScrivoGenerico_Posizionale(const QString& N_Quadro) override
    {
        ScrivoBufferA(1, 1, Tipo_Record);
        ScrivoBufferA(2, 16, PrgConf.CurrDich.CodFiscReale);
        ScrivoBufferN(18, 8, N_Quadro);
    }
    void ScrivoRecordZ() override
    {
        TCreaTelematico::ScrivoRecordZ();
        ScrivoBufferN(16, 9, IntToStr(TotRecord(QLatin1Char('B'))));
        ScrivoBufferN(25, 9, IntToStr(TotRecord(QLatin1Char('D'))));
        ScrivoBufferN(34, 9, IntToStr(TotRecord(QLatin1Char('E'))));
    }
};

// The base writer with the hooks a return's driver uses to take a declaration back.
class ScrittoreScarti : public ScrittoreProva {
public:
    using ScrittoreProva::ScrittoreProva;
    using TCreaTelematico::PosizioneLavoro;
    using TCreaTelematico::ScartaRecordDa;
    // One detail record of a declarant and module, its serial number in the first element.
    void record(const QString& cf, int modulo, int numero)
    {
        PulisciBuffer();
        ScrivoBufferA(1, 1, QStringLiteral("D"));
        ScrivoBufferA(2, 16, cf);
        ScrivoBufferN(18, 8, IntToStr(modulo));
        ScrivoBufferN(POSIZIONE_PRIMO_ELEMENTO, 8, IntToStr(numero));
        ScrivoRecordHd();
    }
};

struct Record {
    QByteArray byte;
    char tipo() const { return byte[0]; }
    QByteArray campo(int da, int lung) const { return byte.mid(da - 1, lung); }
    QByteArray elemento(int n) const { return byte.mid(POSIZIONE_PRIMO_ELEMENTO - 1 + LUNGHEZZA_ELEMENTO * (n - 1), LUNGHEZZA_ELEMENTO); }
};

const QString CF_X = QStringLiteral("AAAAAA80A01H501R");
const QString CF_Y = QStringLiteral("ZZZZZZ80A01H501C");
const QString CF_INTERMEDIARIO = QStringLiteral("BNCLGU70B02F205F");

class FornituraTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        // the program's own intermediaries and register tables, in place of the fixtures' small ones
        for (const QString& nome : {QStringLiteral("tel-fornitori-v12.res"), QStringLiteral("tel-fornitori-v12.msk"),
                                   QStringLiteral("tel-2025-registro.res")}) {
            QFile::remove(importa + nome);
            ASSERT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/../../data/") + nome, importa + nome));
        }
        ASSERT_TRUE(avvio(QStringLiteral("PROVA-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        AzzeraIntermediarioAttivo();
        risultato = cartella.filePath(QStringLiteral("77025.tel"));
    }
    void TearDown() override
    {
        AzzeraIntermediarioAttivo();
        PrgConf.CurrDich.CodFiscReale.clear();
        PrgConf.CurrDich.CodFiscEsteso.clear();
        DefinizioniTest::TearDown();
    }

    void intermediario(const QStringList& colonne, const QVariantList& valori)
    {
        QStringList segnaposto;
        for (qsizetype i = 0; i < colonne.size(); ++i)
            segnaposto << QStringLiteral("?");
        ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (") + colonne.join(QLatin1Char(','))
                                                 + QStringLiteral(") values (") + segnaposto.join(QLatin1Char(','))
                                                 + QLatin1Char(')'),
                                             valori)));
    }
    void intermediarioPersona()
    {
        intermediario({QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"), QStringLiteral("sesso"),
                       QStringLiteral("datadinasc"), QStringLiteral("comunenasc"), QStringLiteral("provincian"),
                       QStringLiteral("comune"), QStringLiteral("prov"), QStringLiteral("indirizzo"), QStringLiteral("cap"),
                       QStringLiteral("tipo_utent"), QStringLiteral("spazio_ute"), QStringLiteral("comunecaf"),
                       QStringLiteral("provcaf"), QStringLiteral("indirizzoc"), QStringLiteral("capcaf")},
                      {CF_INTERMEDIARIO, QStringLiteral("BIANCHI"), QStringLiteral("LUIGI"), QStringLiteral("M"),
                       QDate(1970, 2, 2), QStringLiteral("MILANO"), QStringLiteral("MI"), QStringLiteral("FORLÌ"),
                       QStringLiteral("FC"), QStringLiteral("VIA ROMA 1"), QStringLiteral("2013"), QStringLiteral("99"),
                       QStringLiteral("spazio"), QStringLiteral("BOLOGNA"), QStringLiteral("BO"),
                       QStringLiteral("VIA EMILIA 5"), QStringLiteral("40100")});
    }

    // One declaration: record B, then each group of element lines (module, code, value).
    struct Gruppo {
        QString tipo;
        std::vector<std::pair<QString, QString>> elementi; // module, value (code made from the index)
    };
    void dichiarazione(TCreaTelematico& w, const QString& cf, const std::vector<Gruppo>& gruppi)
    {
        PrgConf.CurrDich.CodFiscReale = cf;
        PrgConf.CurrDich.CodFiscEsteso = cf;
        w.ScrivoRecordB();
        w.PuliscoFileTemporaneo();
        for (const Gruppo& g : gruppi) {
            int n = 0;
            for (const auto& [modulo, valore] : g.elementi)
                w.Scrividettaglio(modulo, g.tipo + QStringLiteral("1") + TCreaTelematico::AddZeri(++n, 6), valore,
                                  QStringLiteral("NU"), false);
            w.Tipo_Record = g.tipo;
            w.ScrivoGenerico();
            w.PuliscoFileTemporaneo();
        }
    }

    std::vector<Record> recordRisultato()
    {
        QFile f(risultato);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << risultato.toStdString();
        const QByteArray tutto = f.readAll();
        EXPECT_EQ(tutto.size() % LUNGHEZZA_RECORD_TELEMATICO, 0);
        std::vector<Record> r;
        for (qsizetype p = 0; p + LUNGHEZZA_RECORD_TELEMATICO <= tutto.size(); p += LUNGHEZZA_RECORD_TELEMATICO)
            r.push_back({tutto.mid(p, LUNGHEZZA_RECORD_TELEMATICO)});
        return r;
    }
    QByteArray recordAScritto()
    {
        QFile f(temp + QStringLiteral("FIL.TEL"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.read(LUNGHEZZA_RECORD_TELEMATICO);
    }

    static void scrivi(const QString& nome, const QByteArray& dati)
    {
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dati);
    }
    static QByteArray leggi(const QString& nome)
    {
        QFile f(nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString risultato;
};
DZ_DB_TEST_SUITE(FornituraTest);

} // namespace

TEST_P(FornituraTest, DichiarazioniOrdinateEContate)
{
    intermediarioPersona();
    ScrittoreProva w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), FULL));
    EXPECT_EQ(IntermediarioAttivoCodFisc, CF_INTERMEDIARIO) << "the first intermediary was made active";

    // Y before X; in Y the groups come E then D, and D's module 2 before module 1
    dichiarazione(w, CF_Y,
                  {{QStringLiteral("E"), {{QStringLiteral("1"), QStringLiteral("5")}}},
                   {QStringLiteral("D"),
                    {{QStringLiteral("2"), QStringLiteral("21")}, {QStringLiteral("1"), QStringLiteral("11")}}}});
    Gruppo lungo{QStringLiteral("D"), {}};
    for (int i = 1; i <= 76; ++i)
        lungo.elementi.emplace_back(QStringLiteral("1"), IntToStr(i));
    dichiarazione(w, CF_X, {lungo});
    ASSERT_TRUE(w.Dealloca(true));

    const std::vector<Record> r = recordRisultato();
    std::vector<std::tuple<char, QByteArray, QByteArray>> visti;
    for (const Record& rec : r)
        visti.emplace_back(rec.tipo(), rec.tipo() == 'A' || rec.tipo() == 'Z' ? QByteArray() : rec.campo(2, 16),
                           rec.tipo() == 'A' || rec.tipo() == 'Z' ? QByteArray() : rec.campo(18, 8));
    const QByteArray x = CF_X.toLatin1(), y = CF_Y.toLatin1(), m1 = "00000001", m2 = "00000002";
    const std::vector<std::tuple<char, QByteArray, QByteArray>> attesi = {
        {'A', {}, {}}, {'B', x, m1}, {'D', x, m1}, {'D', x, m1}, {'B', y, m1},
        {'D', y, m1},  {'D', y, m2}, {'E', y, m1}, {'Z', {}, {}}};
    EXPECT_EQ(visti, attesi);
    ASSERT_EQ(r.size(), attesi.size());

    for (const Record& rec : r)
        EXPECT_EQ(rec.byte.right(3), QByteArray("A\r\n"));
    // X's module 1 kept its writing order across its two records
    EXPECT_EQ(r[2].elemento(1), QByteArray("D1000001               1"));
    EXPECT_EQ(r[2].elemento(75), QByteArray("D1000075              75"));
    EXPECT_EQ(r[3].elemento(1), QByteArray("D1000076              76"));
    EXPECT_EQ(r[3].elemento(2), QByteArray(24, ' '));
    EXPECT_EQ(r[6].elemento(1), QByteArray("D1000001              21"));
    // the module number at 26-28
    EXPECT_EQ(r[1].campo(26, 3), "001");
    EXPECT_EQ(r[6].campo(26, 3), "002");

    EXPECT_EQ(w.TotRecord(QLatin1Char('B')), 2);
    EXPECT_EQ(w.TotRecord(QLatin1Char('D')), 4);
    EXPECT_EQ(w.TotRecord(QLatin1Char('E')), 1);
    EXPECT_EQ(w.TotRecord(QLatin1Char('Z')), 0);
    for (const QString& cf : {CF_X, CF_Y})
        for (const char* tipo : {"B", "D", "E"})
            EXPECT_FALSE(QFile::exists(NomeFileTraccia(cf, QLatin1String(tipo))))
                << "a supply written to a file leaves no print traces: " << tipo;
    EXPECT_EQ(r.back().campo(16, 27), QByteArray("000000002000000004000000001"));

    const Record& a = r.front();
    EXPECT_EQ(a.campo(16, 5), "77025");
    EXPECT_EQ(a.campo(21, 2), "10") << "supplier type 99 is written as 10";
    EXPECT_EQ(a.campo(23, 16), CF_INTERMEDIARIO.toLatin1());
    EXPECT_EQ(a.campo(39, 24), QByteArray("BIANCHI").leftJustified(24, ' '));
    EXPECT_EQ(a.campo(63, 20), QByteArray("LUIGI").leftJustified(20, ' '));
    EXPECT_EQ(a.campo(83, 9), "M02021970");
    EXPECT_EQ(a.campo(134, 40), QByteArray("FORL\xcc").leftJustified(40, ' ')) << "Windows-1252";
    EXPECT_EQ(a.campo(211, 5), "02013") << "a four-digit postcode gets a leading zero";
    EXPECT_EQ(a.campo(216, 137), QByteArray(137, ' '));
    EXPECT_EQ(a.campo(353, 5), "00000");
    EXPECT_EQ(a.campo(435, 5), "00000");
    EXPECT_EQ(a.campo(440, 40), QByteArray("BOLOGNA").leftJustified(40, ' '));
    EXPECT_EQ(a.campo(482, 35), QByteArray("VIA EMILIA 5").leftJustified(35, ' '));
    EXPECT_EQ(a.campo(517, 13), "4010000000000");
    EXPECT_EQ(a.campo(530, 100), QByteArray("spazio").leftJustified(100, ' '));
    EXPECT_EQ(a.campo(630, 1268), QByteArray(1268, ' '));
}

// Enough records that their sort rows reach the table in several blocks and the file
// is copied in several stretches, and a count that fills none of them exactly: every
// record arrives once, in sort order, both a long run already in order and records
// scattered over the work file.
TEST_P(FornituraTest, MoltiRecordOrdinatiATratti)
{
    intermediarioPersona();
    ScrittoreScarti w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    constexpr int inFila = 5000;
    constexpr int quanti = inFila + 4321;
    std::vector<std::tuple<QByteArray, int, int>> attesi; // declarant, module, serial
    for (int i = 0; i < inFila; ++i) {
        w.record(CF_X, 1, i);
        attesi.emplace_back(CF_X.toLatin1(), 1, i);
    }
    for (int i = inFila; i < quanti; ++i) {
        // declarants from the last to the first, modules going round
        const QString cf = QStringLiteral("CCCCCC80A01H%1").arg(9 - i % 7, 3, 10, QLatin1Char('0')) + QLatin1Char('X');
        const int modulo = 1 + (i * 5) % 3;
        w.record(cf, modulo, i);
        attesi.emplace_back(cf.toLatin1(), modulo, i);
    }
    ASSERT_TRUE(w.Dealloca(false));
    std::stable_sort(attesi.begin(), attesi.end());

    const std::vector<Record> r = recordRisultato();
    ASSERT_EQ(r.size(), size_t(quanti) + 2);
    EXPECT_EQ(r.front().tipo(), 'A');
    EXPECT_EQ(r.back().tipo(), 'Z');
    for (size_t i = 0; i < attesi.size(); ++i) {
        const Record& rec = r[i + 1];
        const auto& [cf, modulo, numero] = attesi[i];
        ASSERT_EQ(std::make_tuple(rec.campo(2, 16), rec.campo(18, 8).toInt(), rec.campo(POSIZIONE_PRIMO_ELEMENTO, 8).toInt()),
                  std::make_tuple(cf, modulo, numero))
            << "record " << i + 2;
    }
    EXPECT_EQ(w.TotRecord(QLatin1Char('D')), quanti);
}

// Codes compare without regard to case, as the engines compare the table's text; the
// module number at 26-28 as a three-digit field takes it.
TEST_P(FornituraTest, OrdineSenzaMaiuscoleEModuloNelRecord)
{
    intermediarioPersona();
    ScrittoreScarti w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    const struct {
        QString cf;
        int modulo;
        QByteArray colonna;
    } casi[] = {
        {QStringLiteral("CCCCCC80A01H501X"), 1000, "100"},
        {QStringLiteral("bbbbbb80A01H501X"), 999, "999"},
        {QStringLiteral("AAAAAA80A01H501X"), 7, "007"},
        {QStringLiteral("BBBBBB80A01H501Y"), 0, "000"},
    };
    for (int i = 0; i < 4; ++i)
        w.record(casi[i].cf, casi[i].modulo, i);
    ASSERT_TRUE(w.Dealloca(true));
    const std::vector<Record> r = recordRisultato();
    ASSERT_EQ(r.size(), 6u);
    const int ordine[] = {2, 1, 3, 0};
    for (int k = 0; k < 4; ++k) {
        const auto& c = casi[ordine[k]];
        EXPECT_EQ(r[size_t(k) + 1].campo(2, 16), c.cf.toLatin1()) << "place " << k;
        EXPECT_EQ(r[size_t(k) + 1].campo(26, 3), c.colonna) << c.cf.toStdString();
    }
}

// The work file of a supply is written over that of the previous one: a shorter supply
// after a longer one leaves nothing of the longer behind, in the work file or the result.
TEST_P(FornituraTest, FileDiLavoroRiusato)
{
    intermediarioPersona();
    const QString lavoro = temp + QStringLiteral("FIL.TEL");
    for (const int quanti : {3000, 5}) {
        ScrittoreScarti w(risultato, QString(), true, TELEMATICO);
        ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
        for (int i = 0; i < quanti; ++i)
            w.record(CF_X, 1, quanti * 10 + i);
        ASSERT_TRUE(w.Dealloca(false));
        EXPECT_EQ(QFile(lavoro).size(), qint64(quanti + 1) * LUNGHEZZA_RECORD_TELEMATICO);
        const std::vector<Record> r = recordRisultato();
        ASSERT_EQ(r.size(), size_t(quanti) + 2);
        for (int i = 0; i < quanti; ++i)
            ASSERT_EQ(r[size_t(i) + 1].campo(POSIZIONE_PRIMO_ELEMENTO, 8).toInt(), quanti * 10 + i) << i;
    }
    // a supply abandoned part way leaves only its own records too
    {
        ScrittoreScarti w(risultato, QString(), true, TELEMATICO);
        ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    }
    EXPECT_EQ(QFile(lavoro).size(), LUNGHEZZA_RECORD_TELEMATICO);
}

// A declaration taken back goes whole, both the records whose sort rows already reached
// the table and those still waiting; the declarations around it stay.
TEST_P(FornituraTest, DichiarazioneTolta)
{
    intermediarioPersona();
    ScrittoreScarti w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    for (int i = 0; i < 10; ++i)
        w.record(CF_Y, 1, i);
    const qint64 inizio = w.PosizioneLavoro();
    EXPECT_EQ(inizio, 11 * LUNGHEZZA_RECORD_TELEMATICO);
    for (int i = 0; i < 3000; ++i)
        w.record(CF_X, 1 + i / 1000, 100 + i);
    w.ScartaRecordDa(inizio);
    w.record(CF_X, 1, 7000);
    ASSERT_TRUE(w.Dealloca(false));

    const std::vector<Record> r = recordRisultato();
    ASSERT_EQ(r.size(), 13u) << "A, X's one record, Y's ten, Z";
    EXPECT_EQ(r[1].campo(2, 16), CF_X.toLatin1());
    EXPECT_EQ(r[1].campo(POSIZIONE_PRIMO_ELEMENTO, 8), "00007000");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r[size_t(i) + 2].campo(POSIZIONE_PRIMO_ELEMENTO, 8), IntToStr(i).rightJustified(8, QLatin1Char('0')).toLatin1());
    EXPECT_EQ(w.TotRecord(QLatin1Char('D')), 11);
}

// Records whose sort rows could not be stored would be missing from the file without a
// word: the supply fails instead, and leaves no file.
TEST_P(FornituraTest, OrdinamentoNonRegistratoNessunFile)
{
    intermediarioPersona();
    ScrittoreScarti w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    w.record(CF_X, 1, 1);
    ASSERT_TRUE(EseguiSQL(QStringLiteral("drop table #telsort")));
    bool sollevato = false;
    try {
        for (int i = 0; i < 5000; ++i)
            w.record(CF_Y, 1, i);
    } catch (const EDatabaseError&) {
        sollevato = true;
    }
    EXPECT_TRUE(sollevato) << "the writing stops where the rows could not be stored";
    EXPECT_FALSE(w.Dealloca(false));
    EXPECT_FALSE(QFile::exists(risultato));
}

TEST_P(FornituraTest, FornituraSenzaDichiarazioni)
{
    intermediarioPersona();
    ScrittoreProva w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    ASSERT_TRUE(w.Dealloca(true));
    const std::vector<Record> r = recordRisultato();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].tipo(), 'A');
    EXPECT_EQ(r[0].campo(39, 483), QByteArray(483, ' ')) << "the light header leaves 39-521 blank";
    EXPECT_EQ(r[1].tipo(), 'Z');
    EXPECT_EQ(r[1].campo(16, 27), QByteArray(27, '0'));
    for (int n : w.TotRecordRis)
        EXPECT_EQ(n, 0);

    // a second supply on the same connection starts from an empty sort table
    ScrittoreProva w2(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w2.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    dichiarazione(w2, CF_X, {});
    ASSERT_TRUE(w2.Dealloca(false));
    const std::vector<Record> r2 = recordRisultato();
    ASSERT_EQ(r2.size(), 3u);
    EXPECT_EQ(r2[1].campo(26, 3), "   ") << "no module number without SettoElementi";
}

TEST_P(FornituraTest, RecordPieniESoloModuliConElementi)
{
    intermediarioPersona();
    ScrittoreProva w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    // exactly 75 elements of module 1, then one of module 2: two records, none empty
    Gruppo g{QStringLiteral("D"), {}};
    for (int i = 1; i <= 75; ++i)
        g.elementi.emplace_back(QStringLiteral("1"), IntToStr(i));
    g.elementi.emplace_back(QStringLiteral("2"), QStringLiteral("99"));
    dichiarazione(w, CF_X, {g, {QStringLiteral("E"), {}}});
    ASSERT_TRUE(w.Dealloca(true));
    const std::vector<Record> r = recordRisultato();
    ASSERT_EQ(r.size(), 5u) << "A, B, D module 1, D module 2, Z";
    EXPECT_EQ(r[2].campo(18, 8), "00000001");
    EXPECT_EQ(r[2].elemento(75), QByteArray("D1000075              75"));
    EXPECT_EQ(r[3].campo(18, 8), "00000002");
    EXPECT_EQ(r[3].elemento(1), QByteArray("D1000076              99"));
    EXPECT_EQ(w.TotRecord(QLatin1Char('D')), 2);
    EXPECT_EQ(w.TotRecord(QLatin1Char('E')), 0) << "a group without elements writes no record";
}

// The bytes of a small supply, kept in a fixture: any change to the layout shows here.
// DZ_RISCRIVI_FIXTURE=1 rewrites the fixture after a deliberate change.
TEST_P(FornituraTest, FileUgualeAlCampione)
{
    intermediarioPersona();
    ScrittoreProva w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), FULL));
    PrgConf.CurrDich.CodFiscReale = CF_X;
    w.ScrivoRecordB();
    w.PuliscoFileTemporaneo();
    w.Scrividettaglio(QStringLiteral("1"), QStringLiteral("DA001001"), QStringLiteral("1234,56"), QStringLiteral("VP"), false);
    w.Scrividettaglio(QStringLiteral("1"), QStringLiteral("DA001002"), QStringLiteral("31/12/2024"), QStringLiteral("D"), false);
    w.Scrividettaglio(QStringLiteral("1"), QStringLiteral("DA001003"), QStringLiteral("X"), QStringLiteral("CB"), false);
    w.ScrividettaglioSTR(QStringLiteral("2"), QStringLiteral("DA002001"), QStringLiteral("SOCIETÀ COOPERATIVA AGRICOLA"));
    w.Tipo_Record = QStringLiteral("D");
    w.ScrivoGenerico();
    w.PuliscoFileTemporaneo();
    ASSERT_TRUE(w.Dealloca(true));

    QFile f(risultato);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray scritto = f.readAll();
    const QString campione = testsupport::FixturesDir() + QStringLiteral("/telematico/fornitura-prova.tel");
    if (qEnvironmentVariableIntValue("DZ_RISCRIVI_FIXTURE") == 1) {
        QFile c(campione);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
        c.write(scritto);
    }
    QFile c(campione);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly)) << campione.toStdString();
    const QByteArray atteso = c.readAll();
    ASSERT_EQ(scritto.size(), atteso.size());
    for (qsizetype i = 0; i < scritto.size(); ++i)
        if (scritto[i] != atteso[i]) {
            ADD_FAILURE() << "record " << i / LUNGHEZZA_RECORD_TELEMATICO + 1 << ", position "
                          << i % LUNGHEZZA_RECORD_TELEMATICO + 1;
            break;
        }
}

TEST_P(FornituraTest, RecordADaIntermediario)
{
    intermediario({QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"), QStringLiteral("comune"),
                   QStringLiteral("prov"), QStringLiteral("indirizzo"), QStringLiteral("cap"), QStringLiteral("comunel"),
                   QStringLiteral("provl"), QStringLiteral("indirizzol"), QStringLiteral("capl"),
                   QStringLiteral("tipo_utent"), QStringLiteral("comunecaf"), QStringLiteral("provcaf"),
                   QStringLiteral("indirizzoc"), QStringLiteral("capcaf")},
                  {QStringLiteral("01234567890"), QStringLiteral("STUDIO ROSSI SRL"), QStringLiteral(""),
                   QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("VIA APPIA 2"), QStringLiteral("123"),
                   QStringLiteral("TORINO"), QStringLiteral("TO"), QStringLiteral("CORSO FRANCIA 3"),
                   QStringLiteral("10100"), QStringLiteral("1"), QStringLiteral("PARMA"), QStringLiteral("PR"),
                   QStringLiteral("VIA VERDI 4"), QStringLiteral("43121")});
    ASSERT_TRUE(ImpostaIntermediarioAttivo(QStringLiteral("01234567890")));

    struct Caso {
        TipoRecordA tipo;
        std::vector<std::tuple<int, int, QByteArray>> campi;
    };
    const Caso casi[] = {
        {FULL,
         {{21, 2, "01"},
          {39, 45, QByteArray(45, ' ')},
          {84, 8, "00000000"},
          {92, 119, QByteArray(119, ' ')},
          {211, 5, "00000"},
          {216, 60, QByteArray("STUDIO ROSSI SRL").leftJustified(60, ' ')},
          {276, 42, QByteArray("TORINO").leftJustified(40, ' ') + "TO"},
          {318, 40, QByteArray("CORSO FRANCIA 3").leftJustified(35, ' ') + "10100"},
          {358, 42, QByteArray("ROMA").leftJustified(40, ' ') + "RM"},
          {400, 40, QByteArray("VIA APPIA 2").leftJustified(35, ' ') + "00123"},
          {440, 42, QByteArray("PARMA").leftJustified(40, ' ') + "PR"},
          {517, 13, "4312100000000"}}},
        {L730,
         {{39, 42, QByteArray("PARMA").leftJustified(40, ' ') + "PR"},
          {81, 40, QByteArray("VIA VERDI 4").leftJustified(35, ' ') + "43121"},
          {121, 401, QByteArray(401, ' ')},
          {522, 8, "00000000"}}},
    };
    for (const Caso& c : casi) {
        ScrittoreProva w(risultato, QString(), true, TELEMATICO);
        ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), c.tipo));
        const QByteArray a = recordAScritto();
        ASSERT_EQ(a.size(), LUNGHEZZA_RECORD_TELEMATICO);
        for (const auto& [da, lung, atteso] : c.campi)
            EXPECT_EQ(a.mid(da - 1, lung), atteso) << "layout " << int(c.tipo) << " at " << da;
        EXPECT_TRUE(w.Dealloca(false));
    }
}

TEST_P(FornituraTest, SenzaRecordANessunFile)
{
    ScrittoreProva w(risultato, QString(), true, TELEMATICO);
    EXPECT_FALSE(w.ScrivoRecordA(QStringLiteral("77025"), FULL)) << "no intermediary in the table";
    dichiarazione(w, CF_X, {{QStringLiteral("D"), {{QStringLiteral("1"), QStringLiteral("7")}}}});
    EXPECT_FALSE(w.Dealloca(true));
    EXPECT_FALSE(QFile::exists(risultato)) << "no file that starts with a declaration's record";
    EXPECT_GE(erroriMostrati(), 1);

    {
        ScrittoreProva abbandonato(risultato, QString(), true, TELEMATICO);
        EXPECT_TRUE(QFile::exists(NomeFileTelematicoParziale(risultato)));
        EXPECT_FALSE(QFile::exists(risultato)) << "nothing under the final name while the supply is written";
    }
    EXPECT_FALSE(QFile::exists(NomeFileTelematicoParziale(risultato))) << "a supply never closed leaves no file";
    EXPECT_FALSE(QFile::exists(risultato));
}

// A supply is written under its partial name and takes the final one only when whole:
// killed at any point before, it leaves the earlier file under the final name as it was.
TEST_P(FornituraTest, FornituraSottoIlNomeFinaleSoloQuandoIntera)
{
    intermediarioPersona();
    const QByteArray vecchia = QByteArray(LUNGHEZZA_RECORD_TELEMATICO * 3, 'V');
    scrivi(risultato, vecchia);
    ScrittoreProva w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    dichiarazione(w, CF_X, {{QStringLiteral("D"), {{QStringLiteral("1"), QStringLiteral("7")}}}});
    EXPECT_EQ(leggi(risultato), vecchia) << "the earlier supply stays whole while the new one is written";
    EXPECT_TRUE(QFile::exists(NomeFileTelematicoParziale(risultato)));
    ASSERT_TRUE(w.Dealloca(true));
    EXPECT_FALSE(QFile::exists(NomeFileTelematicoParziale(risultato)));
    const std::vector<Record> r = recordRisultato();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r.front().tipo(), 'A');
    EXPECT_EQ(r.back().tipo(), 'Z');
}

// The partial file is its writer's for as long as the writer lives, and no longer: asked
// meanwhile it is a supply in progress; another program's partial file makes a writer
// refuse the name and leaves that file alone; once that program is killed, what it left
// is taken over and the supply is whole.
TEST_P(FornituraTest, FileParzialeDelloScrittoreFinCheVive)
{
    intermediarioPersona();
    const QString parziale = NomeFileTelematicoParziale(risultato);
    {
        ScrittoreProva w(risultato, QString(), true, TELEMATICO);
        ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
        EXPECT_TRUE(FileTelematicoInScrittura(parziale));
        EXPECT_TRUE(QFile::exists(parziale)) << "a live writer's file is not taken for a leftover";
        dichiarazione(w, CF_X, {{QStringLiteral("D"), {{QStringLiteral("1"), QStringLiteral("7")}}}});
        ASSERT_TRUE(w.Dealloca(true));
        EXPECT_FALSE(FileTelematicoInScrittura(parziale));
    }
    EXPECT_EQ(recordRisultato().size(), 4u);

    const QByteArray lasciato = QByteArray(LUNGHEZZA_RECORD_TELEMATICO * 2, 'L');
    QFile::remove(risultato);
    scrivi(parziale, lasciato);
    testsupport::FileTenutoAltrove altro(parziale);
    ASSERT_TRUE(altro.Tenuto());
    EXPECT_TRUE(FileTelematicoInScrittura(parziale));
    try {
        ScrittoreProva w(risultato, QString(), true, TELEMATICO);
        ADD_FAILURE() << "a writer took a name another program is writing";
    } catch (const EOSError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("è in corso di generazione da un'altra postazione")))
            << e.message().toStdString();
    }
    EXPECT_EQ(leggi(parziale), lasciato);

    ASSERT_TRUE(altro.Uccidi());
    EXPECT_EQ(leggi(parziale), lasciato) << "a killed program leaves its file";
    ScrittoreProva w(risultato, QString(), true, TELEMATICO);
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    dichiarazione(w, CF_Y, {{QStringLiteral("D"), {{QStringLiteral("1"), QStringLiteral("8")}}}});
    ASSERT_TRUE(w.Dealloca(true));
    const std::vector<Record> r = recordRisultato();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1].campo(2, 16), CF_Y.toLatin1());
    EXPECT_FALSE(QFile::exists(parziale));
}

// What another workstation finds of the file now, "tenuto" or "libero": by its flock
// ("flock"), by a POSIX lock ("posix"), by the program's own check ("inscrittura").
std::string VistoDaAltroProgramma(const QString& modo, const QString& file)
{
    QProcess p;
    p.start(QStringLiteral(DZ_PARZIALE_HELPER), {modo, file});
    if (!p.waitForFinished(30000))
        return "non terminato";
    return (p.readAllStandardOutput() + p.readAllStandardError()).trimmed().toStdString();
}

// The partial file is held from its creation until it has its final name: another
// workstation asking after the last write or right before the rename finds a supply in
// progress and leaves it. Where flock is carried by POSIX locks (NFS, some SMB clients)
// the lock is the process's, and closing any descriptor of the file drops it. On a local
// Linux file system the two kinds are apart and the writer's flock is no POSIX lock: the
// test process takes a POSIX lock of its own on the file, which lasts, as the writer's
// would there, only while the process closes no descriptor of the file.
TEST_P(FornituraTest, FileParzialeTenutoFinoAlNomeFinale)
{
    intermediarioPersona();
    const QString parziale = NomeFileTelematicoParziale(risultato);
    ScrittoreProva w(risultato, QString(), true, TELEMATICO);
    const int comePosix = ::open(QFile::encodeName(parziale).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(comePosix, 0) << std::strerror(errno);
    struct TChiudi {
        int fd;
        ~TChiudi() { ::close(fd); }
    } chiudi{comePosix};
    struct flock blocco {};
    blocco.l_type = F_WRLCK;
    blocco.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(comePosix, F_SETLK, &blocco), 0) << std::strerror(errno);

    const auto tenuto = [&](const char* dove) {
        SCOPED_TRACE(dove);
        for (const QString& modo : {QStringLiteral("flock"), QStringLiteral("posix"), QStringLiteral("inscrittura")})
            EXPECT_EQ(VistoDaAltroProgramma(modo, parziale), "tenuto") << modo.toStdString();
        EXPECT_TRUE(QFile::exists(parziale));
        EXPECT_FALSE(QFile::exists(risultato));
    };
    tenuto("created");
    ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
    dichiarazione(w, CF_X, {{QStringLiteral("D"), {{QStringLiteral("1"), QStringLiteral("7")}}}});
    std::vector<TPassoFornitura> passi;
    w.Passo = [&](TPassoFornitura passo) {
        passi.push_back(passo);
        tenuto(passo == TPassoFornitura::CodaScritta ? "trailer written" : "before the rename");
    };
    ASSERT_TRUE(w.Dealloca(true)) << messaggi().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(passi, (std::vector<TPassoFornitura>{TPassoFornitura::CodaScritta, TPassoFornitura::PrimaDelNome}));
    // let go once renamed; the POSIX lock with it, as the writer's own close drops it
    for (const QString& modo : {QStringLiteral("flock"), QStringLiteral("posix")})
        EXPECT_EQ(VistoDaAltroProgramma(modo, risultato), "libero") << modo.toStdString();
    EXPECT_FALSE(QFile::exists(parziale));
    const std::vector<Record> r = recordRisultato();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1].campo(2, 16), CF_X.toLatin1());
}

// A full disk while a supply is written fails that supply with a message naming what
// and where, and the program goes on: the work file and the result file each on a
// device that answers every write with "no space left".
TEST_P(FornituraTest, DiscoPienoFallisceLaFornituraNonIlProgramma)
{
    intermediarioPersona();
    const QByteArray vecchia = QByteArray(LUNGHEZZA_RECORD_TELEMATICO, 'V');
    const QString parziale = NomeFileTelematicoParziale(risultato);
    for (const bool lavoroPieno : {true, false}) {
        SCOPED_TRACE(lavoroPieno ? "work file" : "result file");
        scrivi(risultato, vecchia);
        if (!lavoroPieno) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), parziale));
        }
        messaggi();
        {
            ScrittoreProva w(risultato, lavoroPieno ? QStringLiteral("/dev/full") : QString(), true, TELEMATICO);
            const bool testa = w.ScrivoRecordA(QStringLiteral("77025"), LIGHT);
            EXPECT_EQ(testa, !lavoroPieno);
            if (testa) {
                dichiarazione(w, CF_X, {{QStringLiteral("D"), {{QStringLiteral("1"), QStringLiteral("7")}}}});
            } else {
                EXPECT_THROW(dichiarazione(w, CF_X, {}), EAbort) << "a spoiled supply takes no more records";
            }
            EXPECT_FALSE(w.Dealloca(true));
            EXPECT_FALSE(w.ErroreScrittura().isEmpty());
        }
        const QStringList visti = messaggi();
        ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
        // the folder of the file that could not be written
        const QString cartellaPiena = lavoroPieno ? QStringLiteral("/dev") : QFileInfo(risultato).absolutePath();
        EXPECT_TRUE(visti[0].contains(QStringLiteral("disco pieno: spazio esaurito nella cartella ") + cartellaPiena))
            << visti[0].toStdString();
        EXPECT_TRUE(visti[0].contains(QStringLiteral("Il file telematico non è stato creato.")));
        EXPECT_FALSE(ApplicazioneTerminata) << "the program is not ended";
        EXPECT_EQ(leggi(risultato), vecchia);
        EXPECT_FALSE(QFileInfo(parziale).exists() || QFileInfo(parziale).isSymLink());
    }
}

// A disk that fills up part way through a write takes the bytes it has room for and
// refuses the rest: the operator still reads that the disk is full and where, never a
// reason-less "Unknown error", and no file is left behind. A small file system holds
// the result, then the work file.
TEST_P(FornituraTest, DiscoPienoAMetaScritturaDettoConLaCartella)
{
    intermediarioPersona();
    const QString disco = cartella.filePath(QStringLiteral("disco"));
    if (!testsupport::MontaDiscoPiccolo(disco, QStringLiteral("64k")))
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    struct TSmonta {
        QString cartella;
        ~TSmonta() { testsupport::SmontaDisco(cartella); }
    } smonta{disco};
    for (const bool lavoroPieno : {false, true}) {
        SCOPED_TRACE(lavoroPieno ? "work file" : "result file");
        const QString finale = lavoroPieno ? risultato : disco + QStringLiteral("/77025.tel");
        const QString lavoro = lavoroPieno ? disco + QStringLiteral("/FIL.TEL") : QString();
        messaggi();
        {
            ScrittoreScarti w(finale, lavoro, true, TELEMATICO);
            ASSERT_TRUE(w.ScrivoRecordA(QStringLiteral("77025"), LIGHT));
            // some 380 KB: more than the disk holds, all in one write of either file
            for (int i = 0; i < 200; ++i)
                w.record(CF_X, 1, i);
            EXPECT_FALSE(w.Dealloca(true));
            EXPECT_EQ(w.ErroreScrittura().toStdString(),
                      (QStringLiteral("disco pieno: spazio esaurito nella cartella ") + disco).toStdString());
        }
        const QStringList visti = messaggi();
        ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
        for (const QString& riga : {QStringLiteral("Nome file: ") + finale,
                                    QStringLiteral("Errore: disco pieno: spazio esaurito nella cartella ") + disco,
                                    QStringLiteral("Il file telematico non è stato creato.")})
            EXPECT_TRUE(visti[0].contains(riga)) << visti[0].toStdString();
        EXPECT_FALSE(QFile::exists(finale));
        EXPECT_FALSE(QFile::exists(NomeFileTelematicoParziale(finale))) << "no partial file";
        QFile::remove(lavoro);
    }
}

TEST_P(FornituraTest, RecordAProvvisorio)
{
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + GetNomeTabella(0, meEccezione)
                                             + QStringLiteral(" (key1) values (?)"),
                                         {CF_X})));
    for (const QString& cf : {CF_X, CF_Y}) {
        PrgConf.CurrDich.CodFiscReale = cf;
        ScrittoreProva w(risultato, QString(), true, TELEMATICO);
        w.ScrivoRecordA_Fittizio(QStringLiteral("77025"));
        ASSERT_TRUE(w.Dealloca(true));
        const std::vector<Record> r = recordRisultato();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].campo(1, 20), QByteArray("A") + QByteArray(14, ' ') + "77025");
        EXPECT_EQ(r[0].campo(21, 18), cf == CF_X ? "01" + CF_X.toLatin1() : QByteArray(18, ' '))
            << "the declarant as supplier only when its registry record exists";
        EXPECT_EQ(r[0].campo(522, 8), "00000000");
    }
}

TEST_P(FornituraTest, ElementiDaRigaDelQuadroConMappa)
{
    ASSERT_TRUE(EseguiSQL("create table quadro_prova (key1 varchar(20) default \"\", key2 decimal(6,0) default 0, "
                          "importo decimal(15,5) default 0, data date, testo varchar(60) default \"\", "
                          "codice varchar(5) default \"\", zero decimal(15,5) default 0)"));
    const QString insert = QStringLiteral("insert into quadro_prova (key1, key2, importo, data, testo, codice, zero) "
                                          "values (?, ?, ?, ?, ?, ?, ?)");
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(insert, {CF_X, 1, 1234.56, QDate(2024, 12, 31),
                                                  QStringLiteral("VIA ROMA 1, INTERNO 22 SCALA B"), QStringLiteral("AB"), 0})));
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(insert, {CF_X, 2, 99.5, QDate(2025, 1, 2), QStringLiteral("BREVE"),
                                                  QStringLiteral("ZZ"), 0})));
    QFile mappa(temp + QStringLiteral("QP.DEF"));
    ASSERT_TRUE(mappa.open(QIODevice::WriteOnly));
    mappa.write("QP001001|3|NU|\r\n"
                "QP001002|4|D|\r\n"
                "\r\n"
                "QP001003|5||\r\n"
                "QP001004|6|C|K9|SX|\r\n"
                "QP001005|6|UG|AB|Y|\r\n"
                "QP001006|6|UG|ZZ|N|SX|\r\n"
                "QP001007|x|NU|\r\n"
                "QP001008| 7 |NU|\r\n"
                "|||\r\n"
                "QP001009|3|VP|\r\n"
                "QP001010|2|N3|\r\n");
    mappa.close();

    PrgConf.CurrDich.CodFiscReale = CF_X;
    PrgConf.CurrDich.CodFiscEsteso = CF_X;
    ScrittoreProva w(QString(), QString(), true, STAMPA);
    w.PuliscoFileTemporaneo();
    w.Crea_Dettaglio(QStringLiteral("QP"), QStringLiteral("quadro_prova"), QStringLiteral("1"), 1);
    w.Crea_Dettaglio(QStringLiteral("QP"), QStringLiteral("quadro_prova"), QStringLiteral("2"), 2);
    w.Crea_Dettaglio(QStringLiteral("QP"), QStringLiteral("quadro_prova"), QStringLiteral("3"), 3); // no row
    w.Tipo_Record = QStringLiteral("Q");
    w.ScrivoGenerico();

    QFile traccia(NomeFileTraccia(CF_X, QStringLiteral("Q")));
    ASSERT_TRUE(traccia.open(QIODevice::ReadOnly));
    const QStringList righe = QString::fromLatin1(traccia.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList attese = {
        QStringLiteral("1|QP001001            1235|"), // rounded to the unit
        QStringLiteral("1|QP001002        31122024|"),
        QStringLiteral("1|QP001003VIA ROMA 1, INTE|"),
        QStringLiteral("1|QP001003+RNO 22 SCALA B|"),
        QStringLiteral("1|QP001004K9|"),
        QStringLiteral("1|QP001005               Y|"),
        QStringLiteral("1|QP001009         1234,56|"),
        QStringLiteral("1|QP001010             001|"),
        QStringLiteral("2|QP001001             100|"),
        QStringLiteral("2|QP001002        02012025|"),
        QStringLiteral("2|QP001003BREVE|"),
        QStringLiteral("2|QP001004K9|"),
        QStringLiteral("2|QP001006N|"),
        QStringLiteral("2|QP001009           99,50|"),
        QStringLiteral("2|QP001010             002|"),
    };
    EXPECT_EQ(righe, attese);
    int segnalati = 0;
    for (const auto& s : ui->shown)
        if (s.text.contains(QStringLiteral("Errore nella riga con id: QP001007 nfile: QP riga: 8")))
            ++segnalati;
    EXPECT_EQ(segnalati, 2) << "the bad line is reported for each row and the map goes on";
    w.Dealloca(false);
}

TEST_P(FornituraTest, MappaDalleTabelleDeiFileOMancante)
{
    ASSERT_TRUE(EseguiSQL("create table quadro_prova (key1 varchar(20) default \"\", importo decimal(15,5) default 0)"));
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into quadro_prova (key1, importo) values (?, ?)"),
                                         {CF_Y, 12.5})));
    // delivered with the definition files: stored in the file tables, not yet in the temporary folder
    consegnaFile(QStringLiteral("qs.def"), "QS001001|2|$|\r\n", QDateTime::currentDateTime().addDays(-1));
    ASSERT_TRUE(avvio(QStringLiteral("PROVA-2025.INF")));
    ASSERT_FALSE(QFile::exists(temp + QStringLiteral("QS.DEF")));

    PrgConf.CurrDich.CodFiscReale = CF_Y;
    PrgConf.CurrDich.CodFiscEsteso = CF_Y;
    ScrittoreProva w(QString(), QString(), true, STAMPA);
    w.PuliscoFileTemporaneo();
    w.Crea_Dettaglio(QStringLiteral("QS"), QStringLiteral("quadro_prova"), QStringLiteral("1"), 0);
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("QS.DEF")));
    const int erroriPrima = erroriMostrati();
    w.Crea_Dettaglio(QStringLiteral("MANCANTE"), QStringLiteral("quadro_prova"), QStringLiteral("1"), 0);
    EXPECT_GT(erroriMostrati(), erroriPrima) << "a missing map is reported";
    w.Tipo_Record = QStringLiteral("S");
    w.ScrivoGenerico();
    QFile traccia(NomeFileTraccia(CF_Y, QStringLiteral("S")));
    ASSERT_TRUE(traccia.open(QIODevice::ReadOnly));
    EXPECT_EQ(traccia.readAll(), QByteArray("1|QS001001            12,5|\r\n"));
    w.Dealloca(false);
}
