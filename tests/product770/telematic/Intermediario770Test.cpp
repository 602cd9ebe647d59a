// The intermediary an office needs before its first telematic file, on both engines:
// its mask has its fields, an office without one creates it where "Generazione" asks
// for it and goes on, and the engagement letters name the declarants left without one.

#include "Prodotto770Test.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibMaskApi.h"
#include "product770/telematic/Telematico770.h"
#include "telematic/LettereImpegno.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibServiziTelematici.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>

using namespace test770;

namespace {

const QString DICHIARANTE = QStringLiteral("RSSMRA80A01H501U");
const QString INTERMEDIARIO = QStringLiteral("BNCGNN60M12L219E");

// The intermediary's mask as the operator fills it: the code in the selection box, the
// names typed, the kind chosen, "Salva ed esci".
std::function<void(TMaskForm&)> nuovoIntermediario(bool& campi)
{
    return [&campi](TMaskForm& f) {
        campi = campo(f, 101) && campo(f, 102) && campo(f, 115) && campo(f, 107);
        f.EditSelezione->setFocus();
        QTest::keyClicks(f.EditSelezione, INTERMEDIARIO);
        QTest::keyClick(f.EditSelezione, Qt::Key_Tab);
        processa();
        scrivi(f, 101, QStringLiteral("BIANCHI"));
        scrivi(f, 102, QStringLiteral("GIOVANNI"));
        SetAsStringByIdMask(115, QStringLiteral("10"), true);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f, Qt::Key_F11);
        processa();
    };
}

} // namespace

class Intermediario770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        InstallaServiziTelematici();
        AzzeraIntermediarioAttivo();
        RossiCorrente(DICHIARANTE);
        PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
    }
    void TearDown() override
    {
        AzzeraIntermediarioAttivo();
        ResetComandiComuni();
        Prodotto770Test::TearDown();
    }
    QStringList testiMostrati()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QLatin1String("message"))
                r << s.text;
        return r;
    }
    int intermediari()
    {
        return valore(TIstruzioneSQL(QStringLiteral("select count(*) from tel_fornitori"))).toInt();
    }
};
DZ_DB_TEST_SUITE(Intermediario770);

TEST_P(Intermediario770, InformazioniOpensAMaskWithItsFieldsAndSavesTheIntermediary)
{
    bool campi = false;
    ui->dialogScripts.push_back(sullaMaschera(nuovoIntermediario(campi)));
    EseguiMenuComune(MENU_INTERMEDIARIO_INFO);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the mask opened";
    EXPECT_TRUE(campi) << "the mask has the intermediary's fields";
    for (const QString& t : testiMostrati())
        EXPECT_FALSE(t.contains(QStringLiteral("Record non trovato"))) << t.toStdString();
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select cognome || '/' || nome || '/' || tipo_utent from "
                                                   "tel_fornitori where key1 = ?"),
                                    {INTERMEDIARIO}))
                  .toString(),
              QStringLiteral("BIANCHI/GIOVANNI/10"));
}

TEST_P(Intermediario770, GenerazioneWithoutAnIntermediaryLetsTheOfficeCreateItAndGoesOn)
{
    ASSERT_EQ(intermediari(), 0);
    bool campi = false;
    ui->dialogScripts.push_back(sullaMaschera(nuovoIntermediario(campi)));
    createlematico770();
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the mask opened";
    EXPECT_TRUE(campi);
    const QStringList testi = testiMostrati();
    ASSERT_FALSE(testi.isEmpty());
    EXPECT_TRUE(testi.first().contains(QStringLiteral("Nessun Intermediario trovato!!!")));
    EXPECT_EQ(IntermediarioAttivoCodFisc, INTERMEDIARIO) << "the new intermediary is the active one";
    // the generation went on to the selection: no verified declaration of this intermediary
    EXPECT_TRUE(testi.contains(QStringLiteral("Nessuna dichiarazione trovata"))) << testi.join(QLatin1Char('|')).toStdString();
    for (const QString& t : testi)
        EXPECT_FALSE(t.contains(QStringLiteral("Nessun intermediario attivo"))) << t.toStdString();

    // closed without saving: nothing made, and said so
    AzzeraIntermediarioAttivo();
    esegui(TIstruzioneSQL(QStringLiteral("delete from tel_fornitori")));
    ui->shown.clear();
    ui->dialogScripts.push_back(sullaMaschera([](TMaskForm&) {}));
    createlematico770();
    EXPECT_TRUE(IntermediarioAttivoCodFisc.isEmpty());
    EXPECT_TRUE(testiMostrati().contains(
        QStringLiteral("Nessun intermediario attivo: il file telematico non è stato creato.")));
}

// With none on file the messages say where an intermediary is entered: the list of the
// mask's own archive and "Attiva".
TEST_P(Intermediario770, AnEmptyArchiveSaysWhereTheIntermediaryIsEntered)
{
    ASSERT_EQ(intermediari(), 0);
    ui->dialogScripts.push_back(sullaMaschera([](TMaskForm& f) {
        QTest::keyClick(f.EditSelezione, Qt::Key_F8);
        processa();
    }));
    EseguiMenuComune(MENU_INTERMEDIARIO_INFO);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the mask opened";
    QStringList testi = testiMostrati();
    ASSERT_FALSE(testi.isEmpty());
    EXPECT_EQ(testi.last(), QStringLiteral("Tabella vuota: nessun elemento inserito.\nPer inserirne uno digitare "
                                           "\"Codice fiscale\" nella casella di selezione a sinistra e compilare la "
                                           "maschera."));

    ui->shown.clear();
    ui->dialogScripts.push_back(sullaMaschera([](TMaskForm&) {}));
    EseguiMenuComune(MENU_INTERMEDIARIO_ATTIVA);
    testi = testiMostrati();
    ASSERT_FALSE(testi.isEmpty());
    EXPECT_TRUE(testi.first().startsWith(QStringLiteral("Nessun Intermediario trovato!!!")));
    EXPECT_TRUE(testi.first().contains(QStringLiteral("Telematico > Intermediario > Informazioni"))) << testi.first().toStdString();
}

TEST_P(Intermediario770, LetteraImpegnoNamesTheDeclarantsWithoutAnIntermediary)
{
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio) values (?, ?, ?)"),
                          {DICHIARANTE, QStringLiteral("ROSSI"), QStringLiteral("1")}));
    // another declaration names one: the letters are made, the first is named as left out
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio, key4) values (?, ?, ?, ?)"),
                          {QStringLiteral("BNCLGU70B02F205F"), QStringLiteral("BIANCHI"), QStringLiteral("1"),
                           QStringLiteral("RSSMRA80A01H501U")}));
    ui->dialogScripts.push_back([](QDialog& d) {
        auto* f = dynamic_cast<TBatchForm*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        d.show();
        processa();
        f->SelDeselTutti(true);
        f->ButtonElabora->click();
        return d.result();
    });
    EseguiMenuComune(MENU_LETTERA_IMPEGNO);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
    bool detto = false;
    for (const QString& t : testiMostrati())
        detto = detto || (t.contains(QStringLiteral("Lettera d'impegno non prodotta")) && t.contains(DICHIARANTE));
    EXPECT_TRUE(detto) << testiMostrati().join(QLatin1Char('|')).toStdString();
}

TEST_P(Intermediario770, FirmaDichiarazioneSignsTheSelectedAndSaysHowMany)
{
    for (const char* cf : {"RSSMRA80A01H501U", "BNCLGU70B02F205F"})
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio) values (?, ?, ?)"),
                              {QString::fromLatin1(cf), QStringLiteral("ROSSI"), QStringLiteral("1")}));
    // the engagement date set on one: its intermediary's signature is ticked as well
    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key5 = ? where key1 = ?"),
                          {QDate(2025, 2, 15), QStringLiteral("RSSMRA80A01H501U")}));
    ui->questionAnswers.push_back(MR_YES);
    ui->dialogScripts.push_back([](QDialog& d) {
        auto* f = dynamic_cast<TBatchForm*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        d.show();
        processa();
        f->SelDeselTutti(true);
        f->ButtonElabora->click();
        return d.result();
    });
    EseguiMenuComune(MENU_FIRMA_DICHIARAZIONE);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
    EXPECT_TRUE(testiMostrati().contains(QStringLiteral("Firma impostata su 2 dichiarazioni.")))
        << testiMostrati().join(QLatin1Char('|')).toStdString();
    auto campo = [this](const char* colonna, const char* cf) {
        return valore(TIstruzioneSQL(QStringLiteral("select ") + QLatin1String(colonna)
                                         + QStringLiteral(" from tbl_2025_fr where key1 = ?"),
                                     {QString::fromLatin1(cf)}))
            .toString()
            .trimmed();
    };
    EXPECT_EQ(campo("key16", "RSSMRA80A01H501U"), QStringLiteral("X"));
    EXPECT_EQ(campo("key17", "RSSMRA80A01H501U"), QStringLiteral("X"));
    EXPECT_EQ(campo("key16", "BNCLGU70B02F205F"), QStringLiteral("X"));
    EXPECT_EQ(campo("key17", "BNCLGU70B02F205F"), QString());
}
