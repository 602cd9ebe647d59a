// Switching the program to another database of the server, on both engines.

#include "database/DefinizioniSupport.h"
#include "database/windows/LibChangePathDatiForm.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"

#include <QCheckBox>
#include <QLabel>
#include <QTreeWidget>

TEST(NomeNuovoDatabase, RefusedNamesAndTheirMessages)
{
    const QStringList lista = {QStringLiteral("Rivoroz"), QStringLiteral("ufficio")};
    const struct {
        const char* nome;
        const char* primaRiga; // empty: accepted
    } casi[] = {
        {"ufficio_2", ""},
        {"Studio2024", ""},
        {"2025", "Il nome del database non può essere un numero: 2025"},
        {"uff-1", "Sono presenti caratteri non validi: uff-1"},
        {"uff 1", "Sono presenti caratteri non validi: uff 1"},
        {"x'; drop table t; --", "Sono presenti caratteri non validi: x'; drop table t; --"},
        {"RIVOROZ", "Database già presente"},
    };
    for (const auto& c : casi) {
        const QStringList msg = ControllaNomeNuovoDatabase(QString::fromUtf8(c.nome), lista);
        EXPECT_EQ(msg.value(0), QString::fromUtf8(c.primaRiga)) << c.nome;
    }
}

class CambiaDb : public DefinizioniTest {
protected:
    // The default database and the ones made here have the program's fixed names, which
    // the main road's runs of the program use too: on a server of the test's own.
    bool serverProprio() const override { return true; }
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        // The default database is the one the switch copies from.
        ASSERT_TRUE(db->CreaDatabase(NomeDatabasePredefinito));
        ASSERT_TRUE(db->ConnettiDatabase(NomeDatabasePredefinito));
        ASSERT_TRUE(InitLocks(NomeDatabasePredefinito));
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio());
        esegui(TIstruzioneSQL(QStringLiteral("create table tbgen_prova (codice varchar(5), descrizione varchar(40))")));
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbgen_prova values (?, ?)"),
                              {QStringLiteral("A1"), QStringLiteral("Perché l'àncora")}));
    }
    void TearDown() override
    {
        DoneLocks();
        DefinizioniTest::TearDown();
    }
    int righe(const QString& tabella) { return valore(TIstruzioneSQL(QStringLiteral("select count(*) from ") + tabella)).toInt(); }
    QTreeWidgetItem* riga(TCambiaDatabaseForm& f, const QString& nome)
    {
        const auto trovati = f.cxTreeList1->findItems(nome, Qt::MatchFixedString);
        return trovati.isEmpty() ? nullptr : trovati.first();
    }
};

TEST_P(CambiaDb, NewDatabaseGetsTheSystemTablesAndTheProductHearsOfIt)
{
    const int fileInf = righe(QStringLiteral("tbl_file_inf"));
    ASSERT_GT(fileInf, 0);

    TCambiaDatabaseForm form;
    form.show();
    ASSERT_NE(riga(form, NomeDatabasePredefinito), nullptr);
    EXPECT_EQ(riga(form, NomeDatabasePredefinito)->text(1), QStringLiteral("Predefinito"));
    EXPECT_EQ(riga(form, NomeDatabasePredefinito)->text(2), QStringLiteral("Attivo"));
    EXPECT_FALSE(form.ButtonApplica->isEnabled());

    // Added to the list only: the database is made when it is activated.
    ui->inputAnswers.push_back(QStringLiteral("ufficio_2"));
    form.ButtonAddClick();
    ASSERT_NE(riga(form, QStringLiteral("ufficio_2")), nullptr);
    EXPECT_TRUE(form.ButtonApplica->isEnabled());
    EXPECT_FALSE(EsisteDatabase(QStringLiteral("ufficio_2")));

    eventi.clear();
    ASSERT_TRUE(form.ApplicaDatabase(QStringLiteral("ufficio_2"))) << messaggi().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(GetNomeDatabase().toLower(), QStringLiteral("ufficio_2"));
    EXPECT_EQ(righe(QStringLiteral("tbl_file_inf")), fileInf);
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select descrizione from tbgen_prova"))).toString(),
              QStringLiteral("Perché l'àncora"));
    EXPECT_TRUE(EsisteTabella(QStringLiteral("tbl_impostazioni_2025"), false));
    EXPECT_NE(std::find(eventi.begin(), eventi.end(), std::make_pair(MSG_INIT_PRG_DATABASE, 0)), eventi.end());
    EXPECT_EQ(form.LabelDatabaseCorrente->text(), QStringLiteral("Database corrente: ufficio_2"));
    EXPECT_EQ(riga(form, QStringLiteral("ufficio_2"))->text(2), QStringLiteral("Attivo"));
    EXPECT_TRUE(riga(form, NomeDatabasePredefinito)->text(2).isEmpty());
    EXPECT_TRUE(messaggi().join(QLatin1Char('\n')).contains(QStringLiteral("Cambio database effettuato")));

    // The connected database cannot be deleted; the default one never.
    form.cxTreeList1->setCurrentItem(riga(form, QStringLiteral("ufficio_2")));
    form.ButtonDelClick();
    EXPECT_TRUE(messaggi().join(QLatin1Char('\n')).contains(QStringLiteral("Impossibile eliminare un database in uso")));

    // Back to the default: no tables made, no event.
    eventi.clear();
    ASSERT_TRUE(form.ApplicaDatabase(NomeDatabasePredefinito));
    EXPECT_EQ(GetNomeDatabase().toLower(), NomeDatabasePredefinito.toLower());
    EXPECT_TRUE(eventi.empty());

    form.cxTreeList1->setCurrentItem(riga(form, NomeDatabasePredefinito));
    form.ButtonDelClick();
    EXPECT_TRUE(messaggi().join(QLatin1Char('\n')).contains(QStringLiteral("Impossibile eliminare il database predefinito")));

    // A duplicate copies every table of its source.
    form.cxTreeList1->setCurrentItem(riga(form, QStringLiteral("ufficio_2")));
    ui->inputAnswers.push_back(QStringLiteral("copia_2"));
    form.ButtonDuplicaClick();
    ASSERT_TRUE(EsisteDatabase(QStringLiteral("copia_2")));
    ASSERT_TRUE(form.ApplicaDatabase(QStringLiteral("copia_2")));
    EXPECT_EQ(righe(QStringLiteral("tbgen_prova")), 1);
    ASSERT_TRUE(form.ApplicaDatabase(NomeDatabasePredefinito));

    // Deleting asks first; "No" keeps the database.
    form.cxTreeList1->setCurrentItem(riga(form, QStringLiteral("ufficio_2")));
    ui->questionAnswers.push_back(MR_NO);
    form.ButtonDelClick();
    EXPECT_TRUE(EsisteDatabase(QStringLiteral("ufficio_2")));
    ui->questionAnswers.push_back(MR_YES);
    form.ButtonDelClick();
    EXPECT_FALSE(EsisteDatabase(QStringLiteral("ufficio_2")));
    EXPECT_EQ(riga(form, QStringLiteral("ufficio_2")), nullptr);

    // With the registry copy, the default database's subjects reach the new one, and a
    // second activation updates them by key instead of doubling them.
    const QString anagrafica = GetNomeTabella(0, meNessuno);
    ASSERT_FALSE(anagrafica.isEmpty());
    esegui(TIstruzioneSQL(QStringLiteral("insert into ") + anagrafica + QStringLiteral(" (key1) values (?)"),
                          {QStringLiteral("RSSMRA80A01H501U")}));
    for (int volta = 0; volta < 2; ++volta) {
        form.CheckBoxAU->setChecked(true);
        ASSERT_TRUE(form.ApplicaDatabase(QStringLiteral("ufficio_2"))) << volta;
        EXPECT_EQ(righe(anagrafica), 1);
        ASSERT_TRUE(form.ApplicaDatabase(NomeDatabasePredefinito));
    }
}

DZ_DB_TEST_SUITE(CambiaDb);
