// The key/description table and the session copy of the single registry.

#include "database/DefinizioniSupport.h"

#include "database/engine/LibDescrizioni.h"
#include "frame/LibGlobals.h"

class Descrizioni : public DefinizioniTest {};
DZ_DB_TEST_SUITE(Descrizioni);

TEST_P(Descrizioni, DescriptionsAndRegistryLookup)
{
    consegna(QStringLiteral("definizioni"));
    // On failure the messages shown so far are printed, which tells which start-up step gave up.
    ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();

    EXPECT_EQ(LeggiDescrizione(QStringLiteral("chiave")), QString());
    EXPECT_TRUE(SalvaDescrizione(QStringLiteral("chiave"), QStringLiteral("D'AMICO \"X\"")));
    EXPECT_EQ(LeggiDescrizione(QStringLiteral("chiave")), QStringLiteral("D'AMICO \"X\""));
    // The same key again must replace the text, not add a row, hence the count of 1 below. The
    // lookup as "CHIAVE" shows that the case of the key does not matter.
    EXPECT_TRUE(SalvaDescrizione(QStringLiteral("chiave"), QStringLiteral("seconda")));
    EXPECT_EQ(LeggiDescrizione(QStringLiteral("CHIAVE")), QStringLiteral("seconda"));
    EXPECT_EQ(valore(QStringLiteral("select count(*) from trace_2025")).toInt(), 1);

    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, part_iva, cogn_rag_s, nome) values (?, ?, ?, ?)"),
                          {QStringLiteral("RSSMRA80A01H501U"), QString(), QStringLiteral("ROSSI"), QStringLiteral("MARIO")}));
    int aggiornamenti = 0;
    // The lambda holds a reference to a local variable, so the global is cleared before the test
    // ends; a later call would use a dead counter.
    AggiornaLookupMainForm = [&] { ++aggiornamenti; };
    AggiornaTabellaLookupAnagraficaUnica();
    const QString lookup = PrgConf.LookupAU.NomeTabella;
    // The name ends in the database name and must stay the same when the table is made again.
    EXPECT_EQ(lookup, QStringLiteral("#au_2025_") + nomeDb);
    EXPECT_EQ(valore(QStringLiteral("select cogn_rag_s from ") + lookup).toString(), QStringLiteral("ROSSI"));

    // Made again with the rows of now.
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s) values (?, ?)"),
                          {QStringLiteral("VRDLGU70B02F205X"), QStringLiteral("VERDI")}));
    // The table is a copy: VERDI, inserted after the first call, is visible only once the copy is
    // rebuilt. Two calls give two rows and two notifications.
    AggiornaTabellaLookupAnagraficaUnica();
    EXPECT_EQ(PrgConf.LookupAU.NomeTabella, lookup);
    EXPECT_EQ(valore(QStringLiteral("select count(*) from ") + lookup).toInt(), 2);
    EXPECT_EQ(aggiornamenti, 2);
    AggiornaLookupMainForm = nullptr;
    EXPECT_EQ(erroriMostrati(), 0);
    // DefinizioniTest::TearDown does not reset this name, and PrgConf lives on into the next test.
    PrgConf.LookupAU.NomeTabella.clear();
}

TEST_P(Descrizioni, PropertyListsKeepTheNewestText)
{
    // This table needs no other, so the test does without avvio and the definition files.
    ASSERT_TRUE(CreaTabellaElencoImmobili());
    const QString cf = QStringLiteral("RSSMRA80A01H501U");
    EXPECT_FALSE(EsisteElencoImmobili(cf));
    EXPECT_TRUE(AggiornaTabellaElencoImmobili(cf, QStringLiteral("<immobili n=\"1\"/>"), QStringLiteral("20250101120000")));
    EXPECT_TRUE(EsisteElencoImmobili(cf));
    // The stamp 20241231235959 is before the stored 20250101120000, so the call succeeds but the
    // newer text stays. The stamps are digits of fixed width, year first, so their order as text
    // is their order in time.
    EXPECT_TRUE(AggiornaTabellaElencoImmobili(cf, QStringLiteral("<vecchio/>"), QStringLiteral("20241231235959")));
    EXPECT_EQ(GetFileXMLElencoImmobili(cf), QStringLiteral("<immobili n=\"1\"/>"));
    EXPECT_TRUE(AggiornaTabellaElencoImmobili(cf, QStringLiteral("<immobili n=\"2\"/>"), QStringLiteral("20250102000000")));
    EXPECT_EQ(GetFileXMLElencoImmobili(cf), QStringLiteral("<immobili n=\"2\"/>"));
    // Three updates for one tax code, one of them out of date, still leave a single row.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from tbl_elencoimm")).toInt(), 1);
    // An unknown code gives an empty text and, as the last check shows, no error message.
    EXPECT_EQ(GetFileXMLElencoImmobili(QStringLiteral("ALTRO")), QString());
    EXPECT_EQ(erroriMostrati(), 0);
}
