// Declarations from the companion program's spreadsheets ("Porting da XLS"): last
// year's tables loaded from the workbooks, the product's events, both years' tables
// restored, all in one transaction; on both engines.

#include "TrasferimentoSupport.h"

#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "transfer/LibExcel.h"
#include "transfer/LibTrasferimento.h"
#include "transfer/companion/LibSyncroLocale.h"
#include "transfer/imports/LibImpDaTelematico.h"

#include <QDialog>
#include <QDir>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

namespace {

class ImpDaTelematicoTest : public TrasferimentoTest {
protected:
    void SetUp() override
    {
        TrasferimentoTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("porting-xls"));
        ASSERT_TRUE(AggiornaTabelleDiSistema());
        PrgConf.NomeFileRes = QStringLiteral("ripresa-2025.inf");
        const TIdentitaLock io{"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"};
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb), io));
        InstallaServiziTrasferimento();
        // a product that carries last year's declarants into this year's tables
        SetHandlerProdotto([this](unsigned msg, int w, int, THandleEventParams&) {
            eventiProdotto.emplace_back(msg, w);
            if (msg == guastoSuEvento)
                throw std::runtime_error("guasto provocato");
            if (msg == MSG_IMPORTA_DA_TELEMATICO && w == 3)
                esegui(TIstruzioneSQL("insert into rip_fronte (key1, cognome, nome) "
                                      "select key1, cognome, nome from rip_fronte_2024"));
            if (msg == MSG_IMPORTA_DA_TELEMATICO && w == 7)
                esegui(TIstruzioneSQL("insert into rip_qa (key1, key2, qa001001, qa001002, qa001003) "
                                      "select key1, key2, qa001001, qa001002, qa001003 from rip_qa_2024"));
            return 0;
        });
        esegui(TIstruzioneSQL("insert into rip_fronte (key1, key3, cognome) values ('AAA', 1, 'VECCHIO A')"));
        esegui(TIstruzioneSQL("insert into rip_fronte (key1, key3, cognome) values ('BBB', 2, 'VECCHIO B')"));
        esegui(TIstruzioneSQL("insert into rip_qa (key1, key2, qa001001) values ('AAA', 1, 10)"));
        // last year's table as the previous program left it
        ASSERT_TRUE(CreaTabella(QStringLiteral("rip_qa_2024"), GetListaCampiTabella(QStringLiteral("rip_qa"))));
        esegui(TIstruzioneSQL("insert into rip_qa_2024 (key1, key2, qa001003) values ('OLD', 1, 'ANNO SCORSO')"));
        xls = cartella.path() + QStringLiteral("/xls/");
        QDir().mkpath(xls);
        messaggi();
        erroriLetti = ui->shown.size();
    }
    void TearDown() override
    {
        SetHandlerProdotto(nullptr);
        ResetFrameHooks();
        ImpostaLinkSyncro(nullptr);
        ResetLocks();
        PrgConf.NomeFileRes.clear();
        TrasferimentoTest::TearDown();
    }

    // A workbook of the folder: first row the header, then the rows.
    void cartellaDiLavoro(const QString& nome, const QList<QStringList>& righe)
    {
        TFileXLS w(xls + nome);
        for (int r = 0; r < righe.size(); ++r)
            for (int c = 0; c < righe[r].size(); ++c)
                w.WriteText(r + 1, c + 1, righe[r][c]);
        ASSERT_TRUE(w.Save(xls + nome));
    }
    void cartelleValide()
    {
        cartellaDiLavoro(
            QStringLiteral("rip_fronte_2024.xlsx"),
            {{"KEY1", "cognome", "nome"}, {"BBB", "NUOVO B", "ANNA"}, {"CCC", "NUOVO C", "LUCA"}, {"DDD", "", ""}});
        cartellaDiLavoro(QStringLiteral("rip_qa_2024.xlsx"), {{"key1", "key2", "qa001001", "qa001002", "qa001003"},
                                                              {"CCC", "5", "1,5", "31/12/2024 00:00:00", "testo"},
                                                              {"CCC", "9", "2", "", ""}});
        cartellaDiLavoro(QStringLiteral("altro.xlsx"), {{"key1"}, {"ZZZ"}});
    }
    // Every row of the table, sorted ("|" between columns).
    QStringList contenuto(const QString& tabella)
    {
        QStringList r = righe(TIstruzioneSQL(QStringLiteral("select * from ") + tabella));
        r.sort();
        return r;
    }
    // The tables of the test and the backups, as they stand.
    QStringList stato()
    {
        QStringList s;
        for (const char* t : {"rip_fronte", "rip_qa", "rip_qa_2024", "au_2025", "au_2025_altro"})
            s << QString::fromLatin1(t) + QStringLiteral(": ") +
                     contenuto(QString::fromLatin1(t)).join(QStringLiteral(" / "));
        db->Connessione()->SvuotaCacheCatalogo();
        const auto tabelle = db->GetListaTabelle(nomeDb, true);
        for (const QString& t : tabelle.value_or(QStringList()))
            if (t.startsWith(QLatin1Char('_')) || t == QLatin1String("rip_fronte_2024"))
                s << QStringLiteral("tabella: ") + t;
        return s;
    }
    // "Porting da XLS" of the maintenance window, on the folder of the test.
    bool portingDaXls()
    {
        TListEditDBGridForm f;
        ui->fileAnswers.push_back(xls);
        f.ButtonPortingDaXLS->click();
        ultimi = messaggi();
        return ultimi.contains(QStringLiteral("Operazione di porting completata"));
    }

    QString xls;
    QStringList ultimi; // the messages of the last run
    std::vector<std::pair<unsigned, int>> eventiProdotto;
    unsigned guastoSuEvento = 0;
};
DZ_DB_TEST_SUITE(ImpDaTelematicoTest);

TEST_P(ImpDaTelematicoTest, PortingDaXlsCarriesTheDeclarantsAndRestoresBothYears)
{
    // a table of two ids (98 and 500): restored once, with its rows
    esegui(TIstruzioneSQL("insert into au_2025_altro (key1, note) values ('AAA', 'NOTA A')"));
    cartelleValide();
    ASSERT_TRUE(portingDaXls()) << errori().join('\n').toStdString();
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, note from au_2025_altro")), QStringList{"AAA|NOTA A"});
    EXPECT_EQ(contenuto(QStringLiteral("rip_fronte")).size(), 3);
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, cognome, nome from rip_fronte order by key1")),
              (QStringList{"AAA|VECCHIO A|", "BBB|NUOVO B|ANNA", "CCC|NUOVO C|LUCA"}));
    // the elements renumbered from 1, the date without its time, the amount with its comma
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, key2, qa001001, qa001002, qa001003 from rip_qa order by key1, key2")),
              (QStringList{"AAA|1|10||", "CCC|1|1,5|31/12/2024|testo", "CCC|2|2||"}));
    // last year's tables as they were: the one made for the import is gone
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, qa001003 from rip_qa_2024")), QStringList{"OLD|ANNO SCORSO"});
    const QStringList s = stato();
    EXPECT_FALSE(s.join('\n').contains(QStringLiteral("tabella: "))) << s.join('\n').toStdString();
    // the product heard the start, one event per table id from 3 up, and the end
    ASSERT_FALSE(eventiProdotto.empty());
    EXPECT_EQ(eventiProdotto.front(), std::make_pair(MSG_INIZIO_IMPORTA_DA_TELEMATICO, -1));
    EXPECT_EQ(eventiProdotto.back(), std::make_pair(MSG_FINE_IMPORTA_DA_TELEMATICO, -1));
    EXPECT_NE(std::find(eventiProdotto.begin(), eventiProdotto.end(), std::make_pair(MSG_IMPORTA_DA_TELEMATICO, 7)),
              eventiProdotto.end());
    // the workbook of no table stays in the folder
    EXPECT_TRUE(QFile::exists(xls + QStringLiteral("altro.xlsx")));
}

TEST_P(ImpDaTelematicoTest, AFailureLeavesBothYearsTablesExactlyAsTheyWere)
{
    esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s) values ('AAA', 'ANAGRAFICA A')"));
    esegui(TIstruzioneSQL("insert into au_2025_altro (key1, note) values ('AAA', 'NOTA A')"));
    const QStringList prima = stato();
    ASSERT_TRUE(prima.join('\n').contains(QStringLiteral("ANNO SCORSO")));

    // the product fails at the end of its work
    cartelleValide();
    guastoSuEvento = MSG_FINE_IMPORTA_DA_TELEMATICO;
    EXPECT_FALSE(portingDaXls());
    EXPECT_EQ(stato(), prima);
    guastoSuEvento = 0;

    // a date that is none stops the load
    cartellaDiLavoro(QStringLiteral("rip_qa_2024.xlsx"), {{"key1", "key2", "qa001002"}, {"CCC", "1", "2024-13-45"}});
    EXPECT_FALSE(portingDaXls());
    EXPECT_EQ(stato(), prima);
    EXPECT_TRUE(QFile(PrgConf.NomeFileLogEccezioni).exists());

    // and after all that a run goes through
    cartelleValide();
    EXPECT_TRUE(portingDaXls()) << errori().join('\n').toStdString();
}

TEST_P(ImpDaTelematicoTest, AWorkbookWithAColumnOrSheetTheTableLacksIsRefusedByName)
{
    const QStringList prima = stato();
    cartelleValide();
    cartellaDiLavoro(QStringLiteral("rip_qa_2024.xlsx"), {{"key1", "qa999999"}, {"CCC", "1"}});
    EXPECT_FALSE(portingDaXls());
    QString e = errori().join('\n');
    EXPECT_TRUE(e.contains(QStringLiteral("Campo non trovato in tabella.")) &&
                e.contains(QStringLiteral("Nome campo: qa999999")) && e.contains(QStringLiteral("Foglio: ")) &&
                e.contains(QStringLiteral("Nome tabella: rip_qa_2024")))
        << e.toStdString();
    EXPECT_EQ(stato(), prima);

    // a second sheet with rows: they would be lost
    QFile::remove(xls + QStringLiteral("rip_qa_2024.xlsx"));
    {
        TFileXLS w(xls + QStringLiteral("rip_qa_2024.xlsx"));
        w.WriteText(1, 1, QStringLiteral("key1"));
        w.WriteText(2, 1, QStringLiteral("CCC"));
        ASSERT_TRUE(w.AddSheet());
        w.SetActiveSheet(2);
        w.WriteText(1, 1, QStringLiteral("key1"));
        w.SetActiveSheet(1);
        ASSERT_TRUE(w.Save(xls + QStringLiteral("rip_qa_2024.xlsx")));
    }
    EXPECT_FALSE(portingDaXls());
    e = errori().join('\n');
    EXPECT_TRUE(e.contains(QStringLiteral("Foglio non previsto dalla tabella.")) &&
                e.contains(QStringLiteral("Foglio: ")))
        << e.toStdString();
    EXPECT_EQ(stato(), prima);
}

TEST_P(ImpDaTelematicoTest, TheRowsRulesOfTheWorkbook)
{
    // no key1 column: refused at the first row; a workbook of the header alone is fine
    cartellaDiLavoro(QStringLiteral("rip_qa_2024.xlsx"), {{"key2", "qa001003"}, {"1", "X"}});
    cartellaDiLavoro(QStringLiteral("rip_fronte_2024.xlsx"), {{"key1", "cognome"}});
    EXPECT_FALSE(portingDaXls());
    EXPECT_TRUE(errori().join('\n').contains(QStringLiteral("Nome campo Key1 non presente.")));

    // an empty key1 cell
    cartellaDiLavoro(QStringLiteral("rip_qa_2024.xlsx"), {{"key1", "qa001003"}, {"", "X"}});
    EXPECT_FALSE(portingDaXls());
    EXPECT_TRUE(errori().join('\n').contains(QStringLiteral("Valore campo Key1 non presente.")));

    // no workbook of a prepared table
    QDir(xls).removeRecursively();
    QDir().mkpath(xls);
    cartellaDiLavoro(QStringLiteral("altro.xlsx"), {{"key1"}, {"ZZZ"}});
    EXPECT_FALSE(portingDaXls());
    EXPECT_TRUE(ultimi.contains(QStringLiteral("Nessun file xls valido per il porting")));

    // a folder that is not there
    EXPECT_FALSE(ImportazioneDaTelematico(cartella.path() + QStringLiteral("/manca")));
    EXPECT_TRUE(messaggi().join('\n').contains(QStringLiteral("Percorso non trovato: ")));
}

TEST_P(ImpDaTelematicoTest, WithoutAFolderTheCompanionGivesIt)
{
    cartelleValide();
    const QString server = testsupport::UniqueName(QStringLiteral("dz-syncro"));
    ImpostaLinkSyncro(
        std::make_unique<TLinkSyncroLocale>(QStringLiteral(DZ_SYNCRO_COMPAGNO), QStringList{server, xls}, server));
    ui->dialogScripts.push_back([](QDialog& d) { return EseguiFinestraModale(d); });
    EXPECT_TRUE(ImportazioneDaTelematico(QString())) << errori().join('\n').toStdString();
    EXPECT_EQ(righe(TIstruzioneSQL("select key1, nome from rip_fronte where key1 = 'CCC'")), QStringList{"CCC|LUCA"});

    // with no companion, the import says so and does nothing
    ImpostaLinkSyncro(nullptr);
    messaggi();
    EXPECT_FALSE(ImportazioneDaTelematico(QString()));
    EXPECT_TRUE(messaggi().join('\n').contains(QStringLiteral("non è installato")));
}

} // namespace
