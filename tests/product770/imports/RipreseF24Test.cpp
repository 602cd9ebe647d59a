// The link with the suite's F24 module, both engines: ST, ST3 and SV rows taken from a
// test archive of F24 payments through the product's commands, the SX credits handed to
// the F24 credit table when the SX mask is saved, and what is said without the module.

#include "F24Fixture.h"
#include "Prodotto770Test.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "product770/imports/Prelievo770F24.h"
#include "product770/Prg770.h"

#include <QApplication>
#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

using namespace test770;

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString ALTRO = QStringLiteral("VRDLGU70C03F205Z");
const QString NON_INSTALLATA = QStringLiteral("F24 non correttamente installata");
const QString AVVIO = QStringLiteral("La ripresa dei dati avviene da F24");

using TValori = QList<QPair<QString, QVariant>>;

// A row of a query as text, as the program shows values ("1500", "12,5", "16/01/2025").
using TRighe = QList<QStringList>;

} // namespace

class RipreseF24 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        RossiCorrente(CF);
        InstallaRipreseF24();
    }
    void TearDown() override
    {
        ResetComandiPrg();
        Prodotto770Test::TearDown();
    }
    void inserisci(const QString& tabella, const TValori& valori)
    {
        QStringList nomi, segni;
        QVariantList v;
        for (const auto& [nome, valore] : valori) {
            nomi << nome;
            segni << QStringLiteral("?");
            v << valore;
        }
        esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (%2) values (%3)")
                                  .arg(tabella, nomi.join(QLatin1Char(',')), segni.join(QLatin1Char(','))),
                              v));
    }
    // One F24 payment of the declarant; the lines as column/value pairs.
    void versamento(const QString& tabella, const QDate& data, const TValori& linee, const QString& cf = CF)
    {
        TValori v{{QStringLiteral("key1"), cf}, {QStringLiteral("mese"), data}};
        inserisci(tabella, v + linee);
    }
    TRighe righe(const QString& sql, const QVariantList& valori = {})
    {
        TRighe r;
        TUniQuery* q = EseguiQuery(TIstruzioneSQL(sql, valori));
        EXPECT_NE(q, nullptr) << sql.toStdString();
        for (q ? q->First() : void(); q && !q->Eof(); q->Next()) {
            QStringList riga;
            for (int i = 0; i < q->FieldCount(); ++i)
                riga << (q->Fields(i).IsNull() ? QString() : q->Fields(i).AsString().trimmed());
            r << riga;
        }
        ChiudiDataSet(q);
        return r;
    }
    // The messages shown since the last call, with their kinds.
    QList<QPair<int, QString>> avvisi()
    {
        QList<QPair<int, QString>> r;
        for (; messaggiLetti < ui->shown.size(); ++messaggiLetti)
            if (ui->shown[messaggiLetti].what == QLatin1String("message"))
                r.append({ui->shown[messaggiLetti].kind, ui->shown[messaggiLetti].text});
        return r;
    }
    // The lines written into the log window so far.
    QStringList righeLog()
    {
        QStringList r;
        for (const QString& e : ui->progressEvents)
            if (e.startsWith(QLatin1String("log text ")))
                r << e.mid(9);
        return r;
    }
    // Opens the SX mask, runs the script on it, closes it without saving again.
    void sullaSX(const std::function<void(TMaskForm&)>& script) { sullaSezione(612, script); }
    // Saves SX with the credits of rows 32, 33 and 34 (column 2).
    bool salvaCreditiSX(double r32, double r33, double r34)
    {
        bool salvato = false;
        sullaSX([&](TMaskForm& f) {
            SetAsFloatByIdMask(127, r32, true);
            SetAsFloatByIdMask(129, r33, true);
            SetAsFloatByIdMask(131, r34, true);
            salvato = f.SalvaQuadro();
        });
        return salvato;
    }
    TRighe crediti()
    {
        return righe(QStringLiteral("select c_t_, key2, importo, maximporto, blocca, id_unico, provenienz, sezionef24, "
                                    "rateazione, anno, maxdata from ")
                         + f24test::CREDITI + QStringLiteral(" where key1 = ? order by c_t_"),
                     {CF});
    }
};
DZ_DB_TEST_SUITE(RipreseF24);

TEST_P(RipreseF24, EveryF24PathSaysWhenTheModuleIsMissing)
{
    for (int comando : {MENU_PRG_ST_DA_F24, MENU_PRG_SV_DA_F24}) {
        SCOPED_TRACE(comando);
        avvisi();
        EseguiMenuPrg(comando);
        EXPECT_EQ(avvisi(), (QList<QPair<int, QString>>{{MSG_KIND_ATTENZIONE, AVVIO},
                                                         {MSG_KIND_INFORMAZIONE, NON_INSTALLATA}}));
        EXPECT_TRUE(righeLog().isEmpty());
        // refused before it starts: no empty log window left behind the message
        EXPECT_FALSE(ui->progressEvents.join(QLatin1Char('\n')).contains(QLatin1String("log open")))
            << ui->progressEvents.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(righe(QStringLiteral("select key2 from tbl_2025_st")).isEmpty());
    EXPECT_TRUE(righe(QStringLiteral("select key2 from tbl_2025_sv")).isEmpty());

    // SX is saved as ever: without the module it hands nothing over and says nothing of it
    avvisi();
    EXPECT_TRUE(salvaCreditiSX(100, 0, 0));
    EXPECT_TRUE(avvisi().isEmpty());

    // the definition file without the module's tables is no installation either
    ASSERT_TRUE(f24test::InstallaF24());
    esegui(TIstruzioneSQL(QStringLiteral("drop table ") + f24test::STORICO));
    esegui(TIstruzioneSQL(QStringLiteral("drop table ") + f24test::CREDITI));
    avvisi();
    ui->progressEvents.clear();
    EseguiMenuPrg(MENU_PRG_ST_DA_F24);
    EXPECT_EQ(avvisi(), (QList<QPair<int, QString>>{{MSG_KIND_ATTENZIONE, AVVIO},
                                                     {MSG_KIND_INFORMAZIONE, NON_INSTALLATA}}));
    EXPECT_FALSE(ui->progressEvents.join(QLatin1Char('\n')).contains(QLatin1String("log open")));
    EXPECT_TRUE(salvaCreditiSX(100, 0, 0));
    EXPECT_EQ(avvisi(), (QList<QPair<int, QString>>{{MSG_KIND_INFORMAZIONE, NON_INSTALLATA}}))
        << "once, however many credits";
    EXPECT_TRUE(righeLog().isEmpty());
}

TEST_P(RipreseF24, StRowsAndModulesComeFromTheDeclarantsPaymentsOfTheYear)
{
    ASSERT_TRUE(f24test::InstallaF24());
    using f24test::STORICO;
    using f24test::VERSAMENTI;
    // rows already on file: the declarant's two ST rows and ST3 module, another declarant's
    for (int k : {1, 2})
        inserisci(QStringLiteral("tbl_2025_st"), {{"key1", CF}, {"key2", k}, {"stxxx011", QStringLiteral("100E")}});
    inserisci(QStringLiteral("tbl_2025_st"), {{"key1", ALTRO}, {"key2", 7}});
    inserisci(QStringLiteral("tbl_2025_st3"), {{"key1", CF}, {"key2", 1}, {"st027011", QStringLiteral("1030")}});

    const QDate gennaio25(2025, 1, 16);
    const TValori p1{{"x1_1", "1001"}, {"x1_2", "0012"}, {"x1_3", 2024}, {"x1_4", 1500},
                     // another year
                     {"x2_1", "1001"}, {"x2_2", "0012"}, {"x2_3", 2025}, {"x2_4", 900}};
    versamento(VERSAMENTI, gennaio25, p1);
    versamento(STORICO, gennaio25, p1); // the same payment in both archives counts once
    // outside the period, by a day each
    versamento(VERSAMENTI, QDate(2025, 1, 31), {{"x1_1", "1001"}, {"x1_2", "01"}, {"x1_3", 2024}, {"x1_4", 10}});
    versamento(STORICO, QDate(2024, 1, 1), {{"x1_1", "1001"}, {"x1_2", "01"}, {"x1_3", 2024}, {"x1_4", 10}});
    // another declarant's payment
    versamento(VERSAMENTI, QDate(2024, 6, 1), {{"x1_1", "1001"}, {"x1_2", "01"}, {"x1_3", 2024}, {"x1_4", 10}}, ALTRO);
    versamento(STORICO, QDate(2024, 3, 18),
               {{"x1_1", "1004"}, {"x1_2", "0003"}, {"x1_3", 2024}, {"x1_4", 200.5},
                {"x2_1", "1002"}, {"x2_2", "12"}, {"x2_3", 2024}, {"x2_4", 100},
                {"x3_1", "1012"}, {"x3_2", "03"}, {"x3_3", 2024}, {"x3_4", 0}, // no amount
                {"x4_1", "9999"}, {"x4_2", "03"}, {"x4_3", 2024}, {"x4_4", 50}, // no code of ours
                {"x17_2", "3802"}, {"x17_3", "0012"}, {"x17_4", "2024"}, {"x17_5", 80},
                {"x18_2", "3790"}, {"x18_3", "0012"}, {"x18_4", "2024"}, {"x18_5", 0}});
    // 1680 is both an ST and an ST3 code
    versamento(VERSAMENTI, QDate(2024, 4, 16), {{"x1_1", "1680"}, {"x1_2", "0004"}, {"x1_3", 2024}, {"x1_4", 300}});
    // eleven more ST3 lines: twelve in all, two modules; within a payment, by the code list
    TValori sei, cinque;
    const QStringList codici{"1030", "1024", "1025", "1028", "1029", "1031"};
    for (int n = 1; n <= 6; ++n) {
        const QString x = QStringLiteral("x%1_").arg(n);
        sei << TValori{{x + "1", codici[n - 1]}, {x + "2", "0005"}, {x + "3", 2024}, {x + "4", 10 * n}};
        if (n <= 5)
            cinque << TValori{{x + "1", "1045"}, {x + "2", "0006"}, {x + "3", 2024}, {x + "4", 1 + n}};
    }
    versamento(STORICO, QDate(2024, 5, 16), sei);
    versamento(VERSAMENTI, QDate(2024, 6, 17), cinque);

    EseguiMenuPrg(MENU_PRG_ST_DA_F24);
    EXPECT_EQ(righeLog(), (QStringList{"Inizio elaborazione", "", "Sono state elaborati n. 17 versamenti", "",
                                      "Fine elaborazione"}));
    EXPECT_TRUE(ui->progressEvents.contains(QStringLiteral("log stays open")));

    const TRighe st = righe(QStringLiteral("select key2, stscelta, stxxx001a, stxxx001b, stxxx002, stxxx007, stxxx011, "
                                           "stxxx014 from tbl_2025_st where key1 = ? order by key2"),
                            {CF});
    const TRighe attese{
        {"1", "", "", "", "0", "0", "100E", ""},
        {"2", "", "", "", "0", "0", "100E", ""},
        // by the code list within a payment: 1002 comes before 1004
        {"3", "1", "12", "2024", "100", "100", "1002", "18/03/2024"},
        {"4", "1", "03", "2024", "200,5", "200,5", "1004", "18/03/2024"},
        {"5", "2", "12", "2024", "80", "80", "3802", "18/03/2024"},
        {"6", "1", "04", "2024", "300", "300", "1680", "16/04/2024"},
        {"7", "1", "12", "2024", "1500", "1500", "1001", "16/01/2025"},
    };
    EXPECT_EQ(st, attese);
    EXPECT_EQ(righe(QStringLiteral("select key2 from tbl_2025_st where key1 = ?"), {ALTRO}), (TRighe{{"7"}}));

    // modules after the declarant's module 1; the rows in payment order, each payment's
    // lines in the order of the code list
    const TRighe st3 = righe(QStringLiteral("select key2, st027011, st027001a, st028011, st029011, st033011, st034011, "
                                            "st037011, st037002, st037014 from tbl_2025_st3 "
                                            "where key1 = ? order by key2"),
                             {CF});
    ASSERT_EQ(st3.size(), 3);
    EXPECT_EQ(st3[0].mid(0, 2), (QStringList{"1", "1030"}));
    EXPECT_EQ(st3[1], (QStringList{"2", "1680", "04", "1024", "1025", "1031", "1045", "1045", "5", "17/06/2024"}));
    EXPECT_EQ(st3[2].mid(0, 4), (QStringList{"3", "1045", "06", ""})) << "the second module holds row 27 only";

    // A second run takes over only what is not there yet: one payment more since the
    // first run, and the operator deleted one ST row and typed another by hand.
    esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_st where key1 = ? and stxxx011 = ?"),
                          {CF, QStringLiteral("1004")}));
    versamento(VERSAMENTI, QDate(2024, 9, 16),
               {{"x1_1", "1001"}, {"x1_2", "0008"}, {"x1_3", 2024}, {"x1_4", 700},
                {"x2_1", "1030"}, {"x2_2", "0008"}, {"x2_3", 2024}, {"x2_4", 60}});
    ui->progressEvents.clear();
    EseguiMenuPrg(MENU_PRG_ST_DA_F24);
    EXPECT_EQ(righeLog(), (QStringList{"Inizio elaborazione", "", "Sono state elaborati n. 3 versamenti",
                                      "Versamenti già presenti nel quadro e non ripresi di nuovo: n. 16", "",
                                      "Fine elaborazione"}));
    EXPECT_EQ(righe(QStringLiteral("select stscelta, stxxx001a, stxxx002, stxxx011, stxxx014 from tbl_2025_st "
                                   "where key1 = ? order by key2"),
                    {CF}),
              (TRighe{{"", "", "0", "100E", ""},
                      {"", "", "0", "100E", ""},
                      {"1", "12", "100", "1002", "18/03/2024"},
                      {"2", "12", "80", "3802", "18/03/2024"},
                      {"1", "04", "300", "1680", "16/04/2024"},
                      {"1", "12", "1500", "1001", "16/01/2025"},
                      // the deleted row comes back; the new payment's row follows it
                      {"1", "03", "200,5", "1004", "18/03/2024"},
                      {"1", "08", "700", "1001", "16/09/2024"}}));
    EXPECT_EQ(righe(QStringLiteral("select key2, st027011, st027002, st028011 from tbl_2025_st3 "
                                   "where key1 = ? and key2 > 3 order by key2"),
                    {CF}),
              (TRighe{{"4", "1030", "60", ""}}))
        << "only the new payment's ST3 line, in a module after those on file";
    // and a third run finds everything there
    ui->progressEvents.clear();
    EseguiMenuPrg(MENU_PRG_ST_DA_F24);
    EXPECT_TRUE(righeLog().contains(QStringLiteral("Sono state elaborati n. 0 versamenti")));
    EXPECT_EQ(righe(QStringLiteral("select count(*) from tbl_2025_st where key1 = ?"), {CF}), (TRighe{{"8"}}));
    EXPECT_EQ(righe(QStringLiteral("select count(*) from tbl_2025_st3 where key1 = ?"), {CF}), (TRighe{{"4"}}));
}

TEST_P(RipreseF24, SvRowsComeFromTheLocalTaxLines)
{
    ASSERT_TRUE(f24test::InstallaF24());
    inserisci(QStringLiteral("tbl_2025_sv"), {{"key1", CF}, {"key2", 1}, {"svxxx011", QStringLiteral("3847")}});
    versamento(f24test::VERSAMENTI, QDate(2024, 7, 16),
               {{"x22_2", "3848"}, {"x22_3", "0006"}, {"x22_4", 2024}, {"x22_5", 12.34},
                {"x23_2", "3845"}, {"x23_3", "06"}, {"x23_4", 2024}, {"x23_5", 0}, // written all the same
                {"x24_2", "3846"}, {"x24_3", "06"}, {"x24_4", 2023}, {"x24_5", 5},  // last year's
                {"x24_2b", "3795"}, {"x24_3b", "0007"}, {"x24_4b", 2024}, {"x24_5b", 7},
                // an Erario line with a local-tax code is no local-tax line
                {"x1_1", "3848"}, {"x1_2", "06"}, {"x1_3", 2024}, {"x1_4", 9}});

    EseguiMenuPrg(MENU_PRG_SV_DA_F24);
    EXPECT_TRUE(righeLog().contains(QStringLiteral("Sono state elaborati n. 3 versamenti")));
    EXPECT_EQ(righe(QStringLiteral("select key2, svxxx001a, svxxx001b, svxxx002, svxxx007, svxxx011, svxxx014 "
                                   "from tbl_2025_sv where key1 = ? order by key2"),
                    {CF}),
              (TRighe{{"1", "", "", "0", "0", "3847", ""},
                      {"2", "07", "2024", "7", "7", "3795", "16/07/2024"},
                      {"3", "06", "2024", "0", "0", "3845", "16/07/2024"},
                      {"4", "06", "2024", "12,34", "12,34", "3848", "16/07/2024"}}));
    EXPECT_TRUE(righe(QStringLiteral("select key2 from tbl_2025_st")).isEmpty()) << "SV writes SV only";

    // run again, nothing is doubled, the zero amount line included
    EseguiMenuPrg(MENU_PRG_SV_DA_F24);
    EXPECT_TRUE(righeLog().contains(QStringLiteral("Versamenti già presenti nel quadro e non ripresi di nuovo: n. 3")));
    EXPECT_EQ(righe(QStringLiteral("select count(*) from tbl_2025_sv where key1 = ?"), {CF}), (TRighe{{"4"}}));
}

TEST_P(RipreseF24, SxCreditsAreHandedToTheF24CreditTable)
{
    ASSERT_TRUE(f24test::InstallaF24());
    inserisci(f24test::TRIBUTI, {{"key1", "6781"}, {"sezione", "ER"}, {"format_rat", "NNRR"}, {"minimo", 0}});
    const QString ieri = QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));
    const QString domani = QDate::currentDate().addDays(1).toString(QStringLiteral("dd/MM/yyyy"));
    const auto data = [](const QString& t) { return QDate::fromString(t, QStringLiteral("dd/MM/yyyy")); };

    // first hand-over: a row per positive credit, in the order of the rows
    avvisi();
    ASSERT_TRUE(salvaCreditiSX(1500, 0, 300.1));
    EXPECT_EQ(avvisi(), (QList<QPair<int, QString>>{
                            {MSG_KIND_INFORMAZIONE,
                             QStringLiteral("Crediti passati a F24:\r\nSX032002= 1500\r\nSX033002= 0\r\nSX034002= 300,1")}}));
    TRighe c = crediti();
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0].mid(0, 5), (QStringList{"6781", "1", "1500", "1500", ""}));
    EXPECT_EQ(c[0].mid(6), (QStringList{"96", "ER", "NNRR", "2024", "31/12/2025"}));
    EXPECT_EQ(c[1].mid(0, 4), (QStringList{"6783", "2", "300,1", "300,1"}));
    EXPECT_EQ(c[1].mid(7, 2), (QStringList{"", ""})) << "a code the F24 module does not know";
    for (const QStringList& r : c)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{17}$")).match(r[5]).hasMatch()) << r[5].toStdString();
    EXPECT_NE(c[0][5], c[1][5]) << "ids given in one save are distinct";
    const QString id6781 = c[0][5];

    // the same credit again: nothing changes
    avvisi();
    esegui(TIstruzioneSQL(QStringLiteral("update ") + f24test::CREDITI + QStringLiteral(" set provenienz = 'ZZ'")));
    ASSERT_TRUE(salvaCreditiSX(1500, 0, 0));
    EXPECT_EQ(crediti()[0][6], QStringLiteral("ZZ"));

    struct Caso {
        const char* cosa;
        double storedImporto; // what the F24 module holds before the save (-1: as left)
        TValori utilizzi;     // uses of the 6781 credit
        double sx;
        QString importoAtteso;
        bool avviso;
    };
    const QList<Caso> casi{
        {"the same amount to the cent: nothing written", 1499.999, {}, 1500, "1499,999", false},
        {"raised: the row keeps its id and takes the amount", -1, {}, 2000, "2000", false},
        {"lowered below what was used before today: refused with the warning", -1,
         {{"importo", 1200}, {"data_rif", data(ieri)}}, 1000, "2000", true},
        {"lowered below settled uses dated later: refused too", -1,
         {{"importo", 1200}, {"data_rif", data(domani)}, {"storico", "X"}}, 1000, "2000", true},
        {"lowered above the uses: lowered", -1, {{"importo", 800}, {"data_rif", data(ieri)}}, 1000, "1000", false},
        {"uses still to come and unsettled do not hold a credit up", 1000,
         {{"importo", 1200}, {"data_rif", data(domani)}}, 900, "900", false},
        {"another credit's uses do not count", 900, {{"importo", 5000}, {"data_rif", data(ieri)}, {"id_unico", "X"}}, 800,
         "800", false},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.cosa);
        esegui(TIstruzioneSQL(QStringLiteral("delete from ") + f24test::UTILIZZI));
        if (k.storedImporto >= 0)
            esegui(TIstruzioneSQL(QStringLiteral("update ") + f24test::CREDITI
                                      + QStringLiteral(" set importo = ?, maximporto = ? where c_t_ = '6781'"),
                                  {k.storedImporto, k.storedImporto}));
        esegui(TIstruzioneSQL(QStringLiteral("update ") + f24test::CREDITI + QStringLiteral(" set blocca = 'X'")));
        if (!k.utilizzi.isEmpty()) {
            TValori u{{"key1", CF}, {"key2", 1}, {"id_unico", id6781}, {"storico", ""}};
            for (const auto& v : k.utilizzi) {
                for (auto& w : u)
                    if (w.first == v.first)
                        w.second = v.second;
                if (std::none_of(u.begin(), u.end(), [&](const auto& w) { return w.first == v.first; }))
                    u << v;
            }
            inserisci(f24test::UTILIZZI, u);
        }
        avvisi();
        ASSERT_TRUE(salvaCreditiSX(k.sx, 0, 0));
        const QList<QPair<int, QString>> a = avvisi();
        ASSERT_FALSE(a.isEmpty());
        EXPECT_EQ(a.size(), k.avviso ? 2 : 1);
        if (k.avviso) {
            EXPECT_EQ(a[0].first, MSG_KIND_ATTENZIONE);
            EXPECT_TRUE(a[0].second.startsWith(
                QStringLiteral("Gli utilizzi dei crediti con CT: 6781 risultano BLOCCATI o utilizzati con data "
                               "antecedente!!\r\n il nuovo valore è pari a: 1000\r\n mentre nell'archivio è presente: "
                               "2000\r\n risulta un utilizzo pari a: 1200\r\n \r\nSi consiglia")))
                << a[0].second.toStdString();
        }
        c = crediti();
        ASSERT_EQ(c.size(), 2);
        EXPECT_EQ(c[0][2], k.importoAtteso);
        EXPECT_EQ(c[0][3], k.importoAtteso);
        EXPECT_EQ(c[0][5], id6781) << "an existing credit keeps its id";
        // a credit written loses its blocking mark; one left alone keeps it
        const bool scritto = k.importoAtteso == FloatToStr(k.sx).replace(QLatin1Char('.'), QLatin1Char(','));
        EXPECT_EQ(c[0][4], scritto ? QString() : QStringLiteral("X"));
    }
}

TEST_P(RipreseF24, OnlyASavedSxModuleHandsItsCreditsOver)
{
    ASSERT_TRUE(f24test::InstallaF24());
    sullaSX([&](TMaskForm& f) {
        SetAsFloatByIdMask(127, 1500, true);
        // the table can no longer be written: the save fails
        esegui(TIstruzioneSQL(QStringLiteral("alter table tbl_2025_sx rename to tbl_2025_sx_altrove")));
        EXPECT_FALSE(f.SalvaQuadro());
        esegui(TIstruzioneSQL(QStringLiteral("alter table tbl_2025_sx_altrove rename to tbl_2025_sx")));
    });
    EXPECT_TRUE(crediti().isEmpty());
    for (const auto& a : avvisi())
        EXPECT_FALSE(a.second.startsWith(QStringLiteral("Crediti passati a F24:")));

    // saved, the credit is there
    ASSERT_TRUE(salvaCreditiSX(1500, 0, 0));
    EXPECT_EQ(crediti().size(), 1);
}
