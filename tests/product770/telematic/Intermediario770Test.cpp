// The intermediary an office needs before its first telematic file, on both engines:
// its mask has its fields, an office without one creates it where "Generazione" asks
// for it and goes on, and the engagement letters name the declarants left without one.

#include "Prodotto770Test.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibMaskApi.h"
#include "product770/telematic/Telematico770.h"
#include "support/PdfLettura.h"
#include "telematic/LettereImpegno.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPrnPdf.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibServiziTelematici.h"
#include "telematic/RegistroTelematici.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        ResetComandiPrg();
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
    // The letter's template and its box map delivered in the import folder, loaded as
    // a start loads them.
    void installaModelloLettera()
    {
        const QString modello = QString::fromLatin1(MODELLO_LETTERA_IMPEGNO);
        QFile::remove(importa + modello);
        ASSERT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/pdf/modello-prova.pdf"), importa + modello));
        QByteArray mappa = "[Lettera]\r\n";
        for (int box = 1; box <= 9; ++box)
            mappa += QByteArray::number(box) + "=60;" + QByteArray::number(60 + 40 * box) + ";400;12;\r\n";
        QFile f(importa + QFileInfo(modello).completeBaseName() + QStringLiteral(".ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mappa);
        f.close();
        ASSERT_TRUE(AggiornaTabelleDiSistema());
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
    bool nessuna = false;
    for (const QString& t : testi)
        nessuna = nessuna || t.startsWith(QStringLiteral("Nessuna dichiarazione trovata"));
    EXPECT_TRUE(nessuna) << testi.join(QLatin1Char('|')).toStdString();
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

// "Generazione" that finds nothing to send says which declarations it takes: the
// verified ones, with the active intermediary in the frontispiece (or, for a supplier
// sending its own, the supplier's own), not yet sent.
TEST_P(Intermediario770, GenerazioneWithNothingToSendSaysWhatItTakes)
{
    InstallaComandoPrg(MENU_PRG_GENERAZIONE, [] { createlematico770(); });
    esegui(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) values (?, ?, ?, ?)"),
                          {INTERMEDIARIO, QStringLiteral("BIANCHI"), QStringLiteral("GIOVANNI"), QStringLiteral("10")}));
    // the declaration names the intermediary but is not verified yet
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio, key4) values (?, ?, ?, ?)"),
                          {DICHIARANTE, QStringLiteral("ROSSI"), QStringLiteral("1"), INTERMEDIARIO}));
    const auto nessuna = [this]() -> QString {
        for (const QString& t : testiMostrati())
            if (t.startsWith(QStringLiteral("Nessuna dichiarazione trovata")))
                return t;
        return QString();
    };
    struct Caso {
        const char* tipo;
        QStringList detto;
        QStringList taciuto;
    };
    const Caso casi[] = {
        {"10",
         {QStringLiteral("flag \"Verificata\""), QStringLiteral("\"Dichiarazione verificata\""),
          QStringLiteral("\"Codice fiscale dell'intermediario\""), QStringLiteral("BIANCHI GIOVANNI (") + INTERMEDIARIO},
         {QStringLiteral("fornitore attivo")}},
        {"01",
         {QStringLiteral("flag \"Verificata\""), QStringLiteral("il cui dichiarante è il fornitore attivo"),
          INTERMEDIARIO},
         {QStringLiteral("Codice fiscale dell'intermediario")}},
    };
    for (const Caso& c : casi) {
        esegui(TIstruzioneSQL(QStringLiteral("update tel_fornitori set tipo_utent = ?"), {QString::fromLatin1(c.tipo)}));
        ASSERT_TRUE(ImpostaIntermediarioAttivo(INTERMEDIARIO));
        ui->shown.clear();
        EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
        const QString t = nessuna();
        ASSERT_FALSE(t.isEmpty()) << c.tipo << ": " << testiMostrati().join(QLatin1Char('|')).toStdString();
        for (const QString& d : c.detto)
            EXPECT_TRUE(t.contains(d)) << c.tipo << ": " << d.toStdString() << " in " << t.toStdString();
        for (const QString& d : c.taciuto)
            EXPECT_FALSE(t.contains(d)) << c.tipo << ": " << d.toStdString();
        EXPECT_EQ(ui->count(QStringLiteral("input")), 0) << "no file name asked";
    }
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
    installaModelloLettera();
    PrgConf.Dirs.Documenti = temp;
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio) values (?, ?, ?)"),
                          {DICHIARANTE, QStringLiteral("ROSSI"), QStringLiteral("1")}));
    // another declaration names one: the letters are made, the first is named as left out
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio, key4) values (?, ?, ?, ?)"),
                          {QStringLiteral("BNCLGU70B02F205F"), QStringLiteral("BIANCHI"), QStringLiteral("1"),
                           QStringLiteral("RSSMRA80A01H501U")}));
    ui->dialogScripts.push_back(elaboraTutte());
    EseguiMenuComune(MENU_LETTERA_IMPEGNO);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
    bool detto = false;
    for (const QString& t : testiMostrati())
        detto = detto || (t.contains(QStringLiteral("Lettera d'impegno non prodotta")) && t.contains(DICHIARANTE));
    EXPECT_TRUE(detto) << testiMostrati().join(QLatin1Char('|')).toStdString();
}

// The letter's template is not shipped: the command says, once, which files to copy into
// which folder, and runs no declarant; with them copied and loaded the letter is made.
TEST_P(Intermediario770, LetteraImpegnoWithoutItsTemplateSaysWhatToCopyAndWhere)
{
    PrgConf.Dirs.Documenti = temp;
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio, key4) values (?, ?, ?, ?)"),
                          {DICHIARANTE, QStringLiteral("ROSSI"), QStringLiteral("1"), INTERMEDIARIO}));
    for (const auto& [cf, cognome] : {std::pair{DICHIARANTE, QStringLiteral("ROSSI")},
                                      std::pair{INTERMEDIARIO, QStringLiteral("BIANCHI")}}) {
        // the fixture may have given the declarant a card already
        esegui(TIstruzioneSQL(QStringLiteral("delete from au_2025 where key1 = ?"), {cf}));
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                              {cf, cognome, QStringLiteral("MARIO")}));
    }
    EseguiMenuComune(MENU_LETTERA_IMPEGNO);
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0) << "no batch window: no letter can be made";
    ASSERT_EQ(ui->shown.size(), 1u) << testiMostrati().join(QLatin1Char('|')).toStdString();
    const auto& m = ui->shown.front();
    EXPECT_EQ(m.title, QStringLiteral("Lettera Impegno"));
    EXPECT_EQ(m.text,
              QStringLiteral("Il modello della lettera d'impegno non è installato: nessuna lettera prodotta.\r\n\r\n"
                             "Copiare i file \"2025-letteraimpegno-red.pdf\" e \"2025-letteraimpegno-red.ini\" nella "
                             "cartella:\r\n")
                  + importa
                  + QStringLiteral("\r\ne riavviare il programma: i file della cartella sono caricati all'avvio."));
    for (const char* tecnico : {"Funzione", "FileTabellaToFile", "Path:", "Errore"})
        EXPECT_FALSE(m.text.contains(QString::fromLatin1(tecnico))) << tecnico;
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("*Impegno*")}, QDir::Files).isEmpty());

    // as the message says: the files in that folder, then a start
    installaModelloLettera();
    ui->shown.clear();
    ui->dialogScripts.push_back(elaboraTutte());
    EseguiMenuComune(MENU_LETTERA_IMPEGNO);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
    EXPECT_TRUE(testiMostrati().isEmpty()) << testiMostrati().join(QLatin1Char('|')).toStdString();
    std::vector<TRigaListaPdf> lettere;
    ASSERT_TRUE(LeggiListaPdf(UltimoFileListaPdf(), lettere));
    ASSERT_EQ(lettere.size(), 1u);
    const QString testo = testsupport::TestoPdf(lettere.front().File);
    EXPECT_TRUE(testo.contains(INTERMEDIARIO)) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("ROSSI MARIO"))) << testo.toStdString();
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
    ui->dialogScripts.push_back(elaboraTutte());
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

// The register numbers the supplies of its own database while the folders belong to
// the installation: after a switch of database, "Generazione" proposes a name that
// neither folder holds, and a name typed over one that is there is asked about, naming
// the folder it lies in. Nothing already in the folders is replaced unasked.
TEST_P(Intermediario770, GenerazioneNeverReplacesASupplyLeftByAnotherDatabase)
{
    const QString cartella = temp + QStringLiteral("TELEMATICI/");
    PrgConf.Dirs.Telematici = cartella;
    PrgConf.Dirs.TelematiciTemp = cartella + QStringLiteral("Telematici Non controllati/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.TelematiciTemp));
    esegui(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) values (?, ?, ?, ?)"),
                          {INTERMEDIARIO, QStringLiteral("BIANCHI"), QStringLiteral("GIOVANNI"), QStringLiteral("10")}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio, key4, key20) values (?, ?, ?, ?, ?)"),
                          {DICHIARANTE, QStringLiteral("ROSSI"), QStringLiteral("1"), INTERMEDIARIO, QStringLiteral("X")}));
    const QString ddmm = QDate::currentDate().toString(QStringLiteral("ddMM"));
    const auto nome = [&](int n) { return ddmm + QStringLiteral("_%1_770.tel").arg(n, 4, 10, QLatin1Char('0')); };
    // the other database's first supply waits for its check, its second one was checked
    const QString nonControllato = PrgConf.Dirs.TelematiciTemp + nome(1);
    const QString controllato = PrgConf.Dirs.Telematici + nome(2);
    for (const QString& f : {nonControllato, controllato}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("FORNITURA DI UN ALTRO DATABASE");
    }
    const auto contenuto = [](const QString& f) {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto registro = [this] {
        return valore(TIstruzioneSQL(QStringLiteral("select count(*) from ") + NomeTabellaRegistroTelematici())).toInt();
    };
    ASSERT_EQ(registro(), 0) << "this database has sent nothing yet";
    InstallaComandoPrg(MENU_PRG_GENERAZIONE, [] { createlematico770(); });
    ASSERT_TRUE(ImpostaIntermediarioAttivo(INTERMEDIARIO));
    const auto batch = elaboraTutte();

    // a name typed over the unchecked supply: asked, naming its folder; "No" keeps it
    ui->inputAnswers.push_back(nome(1));
    ui->questionAnswers.push_back(MR_NO);
    EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
    const auto* domanda = ui->last(QStringLiteral("question"));
    ASSERT_NE(domanda, nullptr);
    EXPECT_EQ(domanda->text, QStringLiteral("Il file: ") + nonControllato
                                 + QStringLiteral("\r\ne' già presente nella cartella Telematici Non controllati!\r\nSovrascrivo?"));
    EXPECT_EQ(domanda->defaultIndex, 1) << "\"No\" preselected";
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0) << "nothing generated";
    // and the operator is told so
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(
        QStringLiteral("Il file esistente non è stato sovrascritto: il file telematico non è stato creato.")))
        << ui->last(QStringLiteral("message"))->text.toStdString();

    // the proposal passes over both names, and the new supply takes the next one
    ui->shown.clear();
    ui->inputAnswers.push_back(std::nullopt);
    EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
    ASSERT_NE(ui->last(QStringLiteral("input")), nullptr);
    EXPECT_EQ(ui->last(QStringLiteral("input"))->value, nome(3));
    ui->inputAnswers.push_back(nome(3));
    ui->dialogScripts.push_back(batch);
    EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
    EXPECT_GE(QFileInfo(PrgConf.Dirs.TelematiciTemp + nome(3)).size(), 3 * 1900) << "records A, B and Z";
    EXPECT_EQ(registro(), 1);
    for (const QString& f : {nonControllato, controllato})
        EXPECT_EQ(contenuto(f), QByteArray("FORNITURA DI UN ALTRO DATABASE")) << f.toStdString();

    // a name typed over the checked one is asked about in the same way
    ui->shown.clear();
    ui->inputAnswers.push_back(nome(2));
    ui->questionAnswers.push_back(MR_NO);
    EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
    ASSERT_NE(ui->last(QStringLiteral("question")), nullptr);
    EXPECT_TRUE(ui->last(QStringLiteral("question"))->text.startsWith(
        QStringLiteral("Il file: ") + controllato + QStringLiteral("\r\ne' già presente nella cartella TELEMATICI!")));
    EXPECT_EQ(contenuto(controllato), QByteArray("FORNITURA DI UN ALTRO DATABASE"));
    EXPECT_EQ(registro(), 1);
}
