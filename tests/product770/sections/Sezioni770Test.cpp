// The 770's sections on the shipped definitions, both engines: the delete command of
// ST and SV, the lookups of the extinct subjects, the F24 tax-code check.

#include "Prodotto770Test.h"
#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskForm.h"
#include "masks/LibServiziMaschere.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/Prg770.h"
#include "product770/sections/Quadri770.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");
// The same taxpayer's second declaration: its rows carry the stored key.
const QString CF_2 = CF + QStringLiteral("_2");
// A different taxpayer altogether. Its extinct subject must stay out of the lookups, just like the
// one stored under CF, which shares the taxpayer but not the declaration.
const QString ALTRO = QStringLiteral("BNCLRA85B42F205X");

} // namespace

class Sezioni770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        // A fatal assertion in the base SetUp leaves that function alone, so the failure has to be
        // tested here before the configuration is touched.
        if (HasFatalFailure())
            return;
        // The real code and the stored key differ on purpose. A command that filtered by the real
        // code would work on the rows of CF, and the tests below would see it.
        PrgConf.CurrDich.CodFiscReale = CF;
        PrgConf.CurrDich.CodFiscEsteso = CF_2;
        // Called for its side effect: reading the messages also empties the list, so a test sees
        // just what its own commands said.
        messaggi();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a failed test too, so what the delete command keeps
        // between calls is cleared whichever way the test ended.
        ResetCancellaPercipiente();
        Prodotto770Test::TearDown();
    }

    // Calls a section's handler directly instead of going through PrgHandleEvent. The parameter
    // block is new for each call and is dropped afterwards, so a test can look at the return value
    // and at the dialogs, not at what the handler wrote there.
    int evento(const THandleEventCallBack& h, unsigned msg, int w = 0, int l = 0)
    {
        THandleEventParams p;
        return h(msg, w, l, p);
    }
    // Table and column names cannot be bound as SQL parameters, so they are put into the text with
    // arg(), while the values are bound.
    void percipiente(const QString& tabella, const QString& importo, const QString& cf, int key2, double valore)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (key1, key2, %2) values (?, ?, ?)").arg(tabella, importo),
                              {cf, key2, valore}));
    }
    // key2=amount of the declaration's rows, in key2 order.
    QStringList righe(const QString& tabella, const QString& importo, const QString& cf)
    {
        QStringList r;
        TUniQuery* q = db->EseguiQuery(
            TIstruzioneSQL(QStringLiteral("select key2, %1 from %2 where key1 = ? order by key2").arg(importo, tabella),
                           {cf}),
            false, QString(), true);
        // A query that gives no dataset reads as an empty list. Comparisons with a non-empty list
        // then fail, as they should.
        if (!q)
            return r;
        for (q->First(); !q->Eof(); q->Next())
            r << q->Fields(0).AsString() + QLatin1Char('=') + QString::number(q->Fields(1).AsFloat());
        db->ChiudiDataSet(q);
        return r;
    }
};
DZ_DB_TEST_SUITE(Sezioni770);

TEST_P(Sezioni770, CancellaPercipienteDeletesTheStoredDeclarationsRowsAndRenumbers)
{
    struct Caso {
        int comando;
        QString tabella;
        QString importo;
        QString quadro;
    };
    for (const Caso& c : {Caso{MENU_PRG_CANCELLA_ST, "tbl_2025_st", "stxxx002", "ST"},
                          Caso{MENU_PRG_CANCELLA_SV, "tbl_2025_sv", "svxxx002", "SV"}}) {
        SCOPED_TRACE(c.tabella.toStdString());
        // The amount is ten times the original key, so a row can still be recognised after its key
        // has changed: "2=40" is the former row 4.
        for (int k = 1; k <= 5; ++k)
            percipiente(c.tabella, c.importo, CF_2, k, k * 10);
        // the first declaration of the same taxpayer is stored under the real code
        percipiente(c.tabella, c.importo, CF, 1, 100);
        percipiente(c.tabella, c.importo, CF, 2, 200);

        QStringList chiavi;
        QString titolo;
        // Plays the user in the batch window: it notes title and keys, ticks the rows with keys 2
        // and 3 and presses the button. The same script serves both the "No" and the "Yes" run,
        // and it reports through the variables it captures.
        const auto finestra = [&](QDialog& d) {
            auto* f = dynamic_cast<TBatchForm*>(&d);
            EXPECT_NE(f, nullptr);
            // EXPECT plus an explicit return, because the ASSERT macros return void and would not
            // compile in a lambda that returns an int.
            if (!f)
                return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            titolo = d.windowTitle();
            // The script runs twice per section. Without this the list would hold ten keys at the
            // check after the second run.
            chiavi.clear();
            for (int r = 0; r < f->Proxy()->rowCount(); ++r) {
                chiavi << f->ChiaveRiga(r);
                // The state is set for every row and not just for the two wanted ones, so the
                // selection does not depend on what the window ticks by itself.
                f->SelezionaRiga(r, f->ChiaveRiga(r) == QLatin1String("2") || f->ChiaveRiga(r) == QLatin1String("3"));
            }
            f->ButtonElabora->click();
            return d.result();
        };
        // asked first: "No" deletes nothing and says nothing of a deletion
        ui->dialogScripts.push_back(finestra);
        // Script and answer are queued before the command, since PrgHandleEvent returns only when
        // window and question are over.
        ui->questionAnswers.push_back(MR_NO);
        messaggi();
        THandleEventParams p;
        EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, c.comando, 0, p), 0);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
        const auto* domanda = ui->last(QStringLiteral("question"));
        // Fatal, because the pointer is dereferenced right below.
        ASSERT_NE(domanda, nullptr);
        EXPECT_EQ(domanda->text, QStringLiteral("Eliminare 2 percipienti del quadro ") + c.quadro + QStringLiteral(" di ")
                                     + CF_2 + QStringLiteral("?\r\nLe righe eliminate non potranno essere recuperate."));
        EXPECT_EQ(domanda->defaultIndex, 1) << "\"No\" preselected";
        EXPECT_EQ(righe(c.tabella, c.importo, CF_2), (QStringList{"1=10", "2=20", "3=30", "4=40", "5=50"}));
        // The cut-off prefix catches the singular and the plural form of the message alike.
        for (const QString& m : messaggi())
            EXPECT_FALSE(m.startsWith(QStringLiteral("Eliminat"))) << m.toStdString();

        // "Sì": the rows go, the rest is renumbered, and the count is said
        ui->dialogScripts.push_back(finestra);
        ui->questionAnswers.push_back(MR_YES);
        EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, c.comando, 0, p), 0);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
        EXPECT_EQ(chiavi, (QStringList{"1", "2", "3", "4", "5"})) << "only the current declaration's rows";
        EXPECT_TRUE(titolo.contains(QStringLiteral("Elimina percipiente"))) << titolo.toStdString();
        // Rows 2 and 3 are gone, and old keys 4 and 5 become 2 and 3 with their amounts 40 and 50,
        // so the numbering has no gap.
        EXPECT_EQ(righe(c.tabella, c.importo, CF_2), (QStringList{"1=10", "2=40", "3=50"}));
        EXPECT_EQ(righe(c.tabella, c.importo, CF), (QStringList{"1=100", "2=200"})) << "the other declaration stays";
        EXPECT_TRUE(messaggi().contains(QStringLiteral("Eliminati 2 percipienti del quadro ") + c.quadro
                                        + QStringLiteral("\r\nPercipienti rimasti: 3")));
        // The command must leave the current declaration selected as it found it.
        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_2);
    }
}

// A verified declaration is read-only: neither command opens its window nor deletes.
TEST_P(Sezioni770, CancellaPercipienteLeavesAVerifiedDeclarationAlone)
{
    // The X in key20 of the frontispiece row is what makes the declaration verified.
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, key20) values (?, ?)"), {CF_2, QStringLiteral("X")}));
    percipiente(QStringLiteral("tbl_2025_st"), QStringLiteral("stxxx002"), CF_2, 1, 10);
    percipiente(QStringLiteral("tbl_2025_sv"), QStringLiteral("svxxx002"), CF_2, 1, 20);
    for (const int comando : {MENU_PRG_CANCELLA_ST, MENU_PRG_CANCELLA_SV}) {
        THandleEventParams p;
        EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, comando, 0, p), 0);
        const QStringList visti = messaggi();
        // One message per command: the list was emptied by the previous pass, and the size must
        // hold before the first element is read.
        ASSERT_EQ(visti.size(), 1);
        EXPECT_TRUE(visti[0].contains(QStringLiteral("di sola consultazione"))) << visti[0].toStdString();
    }
    // The counters cover both commands, so zero here speaks for ST and SV together.
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
    EXPECT_EQ(righe(QStringLiteral("tbl_2025_st"), QStringLiteral("stxxx002"), CF_2), QStringList{"1=10"});
    EXPECT_EQ(righe(QStringLiteral("tbl_2025_sv"), QStringLiteral("svxxx002"), CF_2), QStringList{"1=20"});
}

TEST_P(Sezioni770, CancellaPercipienteWithoutRowsSaysSoAndOpensNoWindow)
{
    // The table is not empty: its one row belongs to the first declaration, while the current key
    // is CF_2. Reporting no rows therefore proves the filter on the stored key.
    percipiente(QStringLiteral("tbl_2025_st"), QStringLiteral("stxxx002"), CF, 1, 100);
    CancellaPercipiente(ID_RES_ST);
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Nessun percipiente trovato")});
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    EXPECT_EQ(righe(QStringLiteral("tbl_2025_st"), QStringLiteral("stxxx002"), CF), QStringList{"1=100"});
}

TEST_P(Sezioni770, ExtinctSubjectLookupsListOnlyTheCurrentDeclarations)
{
    const auto estinto = [this](const QString& cf, int key2, const QString& codice) {
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_estinti (key1, key2, cfestinto) values (?, ?, ?)"),
                              {cf, key2, codice}));
    };
    // Four subjects under three keys. Just the first two belong to the current declaration, and
    // they are the whole list expected from each lookup.
    estinto(CF_2, 1, QStringLiteral("01234567890"));
    estinto(CF_2, 2, QStringLiteral("VRDLGU70C03F205Z"));
    estinto(CF, 1, QStringLiteral("09876543210"));
    estinto(ALTRO, 1, QStringLiteral("11111111111"));

    struct Caso {
        const char* sezione;
        THandleEventCallBack gestore;
        // The control whose button is pressed. ST answers on 104, the other five sections on 103.
        int idMask;
        const char* titolo;
    };
    for (const Caso& c : {Caso{"SF", GestioneQuadroSF, 103, "Soggetti estinti"},
                          Caso{"SS", GestioneQuadroSS, 103, "Soggetti estinti"},
                          Caso{"ST2", GestioneQuadroST2, 103, "Soggetti estinti"},
                          Caso{"ST", GestioneQuadroST, 104, "Tabella soggetti estinti"},
                          Caso{"SV", GestioneQuadroSV, 103, "Tabella soggetti estinti"},
                          Caso{"SY", GestioneQuadroSY, 103, "Tabella soggetti estinti"}}) {
        SCOPED_TRACE(c.sezione);
        QStringList elencati;
        QString titolo;
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* f = dynamic_cast<TDBGridForm*>(&d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            titolo = d.windowTitle() + QLatin1Char('|') + f->LabelHeader->text();
            // The column is found by field name, so the test does not depend on the order of the
            // grid's columns.
            const int colonna = f->ColonnaCampo(QStringLiteral("cfestinto"));
            for (int r = 0; r < f->Proxy()->rowCount(); ++r)
                elencati << f->Proxy()->index(r, colonna).data().toString().trimmed();
            // Closes the grid without choosing a row: the list is under test here, not the
            // transfer of the choice.
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(evento(c.gestore, MSG_ON_CLICK_EDIT_BUTTON, c.idMask, 0), 0);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the grid opened";
        // The order of the grid is not part of the check.
        elencati.sort();
        EXPECT_EQ(elencati, (QStringList{"01234567890", "VRDLGU70C03F205Z"}));
        EXPECT_TRUE(titolo.contains(QString::fromUtf8(c.titolo))) << titolo.toStdString();
        // A script left in the queue holds references to this pass's variables, and the next
        // dialog would run it after they are gone.
        ui->dialogScripts.clear();
    }

    // a declarant without extinct subjects: nothing shown
    PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("NESSUNO");
    // The six lookups above have already been counted, so the check compares with this number and
    // not with zero.
    const int prima = ui->count(QStringLiteral("dialog"));
    evento(GestioneQuadroSF, MSG_ON_CLICK_EDIT_BUTTON, 103, 0);
    evento(GestioneQuadroST, MSG_ON_CLICK_EDIT_BUTTON, 104, 0);
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), prima);
    EXPECT_TRUE(messaggi().isEmpty());
}

TEST_P(Sezioni770, TaxCodeCheckPassesWithoutTheF24DefinitionsAndListsCompareExactly)
{
    EXPECT_TRUE(EsisteCodiceTributoF24(QStringLiteral("1001")));
    EXPECT_TRUE(EsisteCodiceTributoF24(QStringLiteral("XXXX")));
    EXPECT_TRUE(messaggi().isEmpty());
    EXPECT_TRUE(CodiceInElenco(QStringLiteral("1001"), {QStringLiteral("1012"), QStringLiteral("1001")}));
    // A prefix of a listed code is no match, a different case is none either, and an empty code is
    // not found in an empty list.
    EXPECT_FALSE(CodiceInElenco(QStringLiteral("100"), {QStringLiteral("1001")}));
    EXPECT_FALSE(CodiceInElenco(QStringLiteral("a1"), {QStringLiteral("A1")}));
    EXPECT_FALSE(CodiceInElenco(QString(), {}));
}

TEST_P(Sezioni770, ANewTableTakesLastYearsAltriDati)
{
    QStringList copie;
    // Stands in for the real file copy: it records source and target and reports success, so
    // nothing is copied.
    FrameHooks().Trascofileaggiungendouncampo = [&](const QString& da, const QString& a) {
        copie << da + QStringLiteral(" -> ") + a;
        return true;
    };
    THandleEventParams p;
    // Four table ids go through the handler and all return 0, but a single copy may result, for
    // the 2025 table, from the one of the year before.
    for (int id : {500, 3, 50, 82})
        EXPECT_EQ(PrgHandleEvent(MSG_AFTER_CREATE_FILE_DBF, id, 0, p), 0) << id;
    EXPECT_EQ(copie, QStringList{QStringLiteral("au_2024_altro -> au_2025_altro")});
    EXPECT_EQ(erroriMostrati(), 0);
}
