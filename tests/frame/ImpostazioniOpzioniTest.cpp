/*
 * Checks the translation between the options table and PrgConf in both directions.
 * LeggiImpostazioni asks a callback for values by scope and identifier and fills PrgConf, while
 * ImpostazioniDaScrivere turns PrgConf back into rows. A map in memory plays the table on both
 * sides: lettore reads from it and scritto fills it, so a save followed by a load needs no
 * database. The tests go through defaults, limits, the list of recent declarants, folders and a
 * full round trip; a last one looks at the year and the texts about an outdated version.
 */
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibImpostazioni.h"

#include <QDate>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// The settings table as the options see it: (scope, identifier) -> value.
using Archivio = QMap<QPair<int, QString>, QString>;

// The returned function keeps a reference to the map, not a copy: the map must outlive it, and
// rows inserted later are seen by the next load.
TLeggiImpostazione lettore(const Archivio& a)
{
    return [&a](TAmbitoImpostazione ambito, const QString& id) -> std::optional<QString> {
        const auto it = a.find({int(ambito), id});
        // A missing row is nullopt and a stored empty value is an empty string, so the loading
        // code can tell them apart.
        if (it == a.end())
            return std::nullopt;
        return *it;
    };
}

// Collects the rows as they would be stored. Two rows with the same key would merge into one here,
// so tests that count rows use the list itself. Building the rows can also change PrgConf, as the
// folder test shows.
Archivio scritto()
{
    Archivio a;
    for (const TRigaImpostazione& r : ImpostazioniDaScrivere())
        a.insert({int(r.Ambito), r.Identificativo}, r.Valore);
    return a;
}

class Opzioni : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        // Telematici and Documenti below are this folder, their own name and Titolo joined
        // together. Saving recognises that form as the default, so the four values have to stay in
        // step.
        PrgConf.Dirs.App = "/srv/qrt/";
        PrgConf.AppInfo.Titolo = "Dazaderuvuved 770 - 2025";
        PrgConf.Dirs.Telematici = "/srv/qrt/Telematici/Dazaderuvuved 770 - 2025/";
        PrgConf.Dirs.Documenti = "/srv/qrt/Documenti/Dazaderuvuved 770 - 2025/";
        PrgConf.Dirs.ImpExpDich = "/srv/qrt/ImpExp/";
    }
    void TearDown() override { ResetFrameGlobals(); }
};

TEST_F(Opzioni, EmptyTableGivesEveryDefaultAndOneRowPerOption)
{
    const Archivio vuoto;
    LeggiImpostazioni(lettore(vuoto));
    const auto& g = PrgConf.Impostazioni.Globale;
    EXPECT_TRUE(g.CheckUpgradeOnStart);
    EXPECT_FALSE(g.DisabilitaSchedaAC);
    EXPECT_TRUE(g.ControlloTelematico);
    EXPECT_TRUE(g.StampaDataSuPdf);
    EXPECT_EQ(g.GiorniBackup, 15);
    EXPECT_TRUE(g.BackupDiTuttiIDatabase);
    EXPECT_FALSE(g.BackupUscita);
    // The supplementary backups are numbered from 1 to 4, like their identifiers, so index 4 is
    // the last one.
    EXPECT_EQ(g.GiorniBackupSupp[4], 15);
    EXPECT_TRUE(PrgConf.Impostazioni.Utente.PrintScreen);
    EXPECT_TRUE(PrgConf.Impostazioni.Utente.VisualizzaNews);
    EXPECT_TRUE(PrgConf.Impostazioni.Utente.RicordaPathBackupSupplementare);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 0);
    EXPECT_EQ(PrgConf.Dirs.ImpExpDich, "/srv/qrt/ImpExp/");
    const auto& f24 = PrgConf.Impostazioni.Applicazione.F24;
    EXPECT_TRUE(f24.ConsideraGiorni);
    EXPECT_EQ(f24.GiorniDaConsiderare, 365);
    // The default date is not a fixed value but today plus the default number of days.
    EXPECT_EQ(f24.DataDaConsiderare, DateToStr(QDate::currentDate().addDays(365)));
    EXPECT_TRUE(f24.GenerazioneAutomatizzataMassiva);
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.RicordaInfoBackup);
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.isEmpty());
    EXPECT_EQ(PrgConf.Dirs.Telematici, "/srv/qrt/Telematici/Dazaderuvuved 770 - 2025/");

    const QList<TRigaImpostazione> righe = ImpostazioniDaScrivere();
    ASSERT_EQ(righe.size(), 42);
    // The scope is used directly as an index, so the four scopes must have the values 0 to 3. The
    // counts add up to the total: 20 + 7 + 8 + 7 = 42.
    int perAmbito[4] = {0, 0, 0, 0};
    for (const TRigaImpostazione& r : righe)
        ++perAmbito[r.Ambito];
    EXPECT_EQ(perAmbito[aiGlobale], 20);
    EXPECT_EQ(perAmbito[aiUtente], 7);
    EXPECT_EQ(perAmbito[aiApplicazione], 8);
    EXPECT_EQ(perAmbito[aiApplicazioneUtente], 7);
    const Archivio a = scritto();
    EXPECT_EQ(a.value({aiGlobale, "CheckUpgradeOnStart"}), "True");
    EXPECT_EQ(a.value({aiGlobale, "DisabilitaSegnalazioneAC"}), "False");
    EXPECT_EQ(a.value({aiGlobale, "GiorniBackup"}), "15");
    EXPECT_EQ(a.value({aiUtente, "PathImpExpDich"}), "/srv/qrt/ImpExp/");
    // The default folders are stored empty.
    EXPECT_EQ(a.value({aiApplicazioneUtente, "PathTelematici"}, "x"), "");
    // The fallback "x" proves that the row exists and is empty, since a missing row would return
    // "x".
    EXPECT_EQ(a.value({aiApplicazioneUtente, "PathDocumenti"}, "x"), "");
}

TEST_F(Opzioni, ValuesOutsideTheirLimitsOrKind)
{
    Archivio a;
    a.insert({aiGlobale, "GiorniBackup"}, "3");           // below the minimum of 7
    a.insert({aiGlobale, "GiorniBackup1"}, "3");          // no minimum
    a.insert({aiGlobale, "ControlloTelematico"}, "forse"); // not a flag: the default
    a.insert({aiGlobale, "BackupUscita"}, "true");
    a.insert({aiGlobale, "DataSuPdf"}, "0");
    a.insert({aiUtente, "Skin"}, "12,5");                  // not an integer: the default
    a.insert({aiUtente, "PrintScreen"}, "");               // empty: the default
    a.insert({aiApplicazione, "F24_GiorniDaConsiderare"}, "30");
    LeggiImpostazioni(lettore(a));
    // A value that is too low is raised to the minimum of 7; it does not go back to the default of
    // 15.
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, 7);
    // The supplementary backups have no such minimum, so the same 3 is kept.
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackupSupp[1], 3);
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.ControlloTelematico);
    // Flags are read in more forms than they are written: "true" and "0" are accepted, while
    // saving produces "True" and "False".
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.BackupUscita);
    EXPECT_FALSE(PrgConf.Impostazioni.Globale.StampaDataSuPdf);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 0);
    EXPECT_TRUE(PrgConf.Impostazioni.Utente.PrintScreen);
    // The date follows the stored number of days: 30 gives today plus 30, with no date in the
    // table.
    EXPECT_EQ(PrgConf.Impostazioni.Applicazione.F24.DataDaConsiderare,
              DateToStr(QDate::currentDate().addDays(30)));

    // Replaces the 3 under the same key. A negative number is a valid integer, so it is limited to
    // 7 like any low value.
    a.insert({aiGlobale, "GiorniBackup"}, "-20");
    LeggiImpostazioni(lettore(a));
    EXPECT_EQ(PrgConf.Impostazioni.Globale.GiorniBackup, 7);
}

TEST_F(Opzioni, RecentDeclarantsStopAtTheFirstGap)
{
    Archivio a;
    a.insert({aiApplicazioneUtente, "DocumentiRecenti1"}, "RSSMRA80A01H501U*ROSSI*MARIO*01/02/2025");
    // A row with nothing before its first asterisk is skipped without ending the list, so row 3 is
    // still read. Row 4 is missing altogether, which stops the reading before row 5.
    a.insert({aiApplicazioneUtente, "DocumentiRecenti2"}, "*SENZA*CODICE*x");
    a.insert({aiApplicazioneUtente, "DocumentiRecenti3"}, "01234567890*ALFA SRL**");
    a.insert({aiApplicazioneUtente, "DocumentiRecenti5"}, "DOPO*IL*BUCO*x");
    LeggiImpostazioni(lettore(a));
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti,
              QStringList({"RSSMRA80A01H501U*ROSSI*MARIO*01/02/2025", "01234567890*ALFA SRL**"}));

    // At most 30 are stored, numbered from 1.
    QStringList molti;
    for (int i = 1; i <= 35; ++i)
        molti << QStringLiteral("CF%1*X*Y*Z").arg(i);
    // Of the 35 entries the first 30 are kept, in order; CF31 to CF35 are left out.
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = molti;
    const Archivio s = scritto();
    // The 42 rows are those of an empty list; each recent declarant adds one.
    EXPECT_EQ(ImpostazioniDaScrivere().size(), 42 + 30);
    EXPECT_EQ(s.value({aiApplicazioneUtente, "DocumentiRecenti1"}), "CF1*X*Y*Z");
    EXPECT_EQ(s.value({aiApplicazioneUtente, "DocumentiRecenti30"}), "CF30*X*Y*Z");
    EXPECT_FALSE(s.contains({aiApplicazioneUtente, "DocumentiRecenti31"}));
}

TEST_F(Opzioni, FoldersGetTheirDelimiterAndTheDefaultIsStoredEmpty)
{
    PrgConf.Dirs.ImpExpDich = "/home/mario/export";
    PrgConf.Dirs.Telematici = "/SRV/QRT/telematici/DAZADERUVUVED 770 - 2025/"; // the default, other case
    PrgConf.Dirs.Documenti = "/home/mario/documenti/";
    const Archivio s = scritto();
    // Saving also corrects PrgConf itself: the missing slash is added to the folder in memory, not
    // just to the stored row.
    EXPECT_EQ(PrgConf.Dirs.ImpExpDich, "/home/mario/export/");
    EXPECT_EQ(s.value({aiUtente, "PathImpExpDich"}), "/home/mario/export/");
    EXPECT_EQ(s.value({aiApplicazioneUtente, "PathTelematici"}, "x"), "");
    EXPECT_EQ(s.value({aiApplicazioneUtente, "PathDocumenti"}), "/home/mario/documenti/");

    // A stored folder goes through the folder setter.
    QStringList impostate;
    // The callbacks only note their argument, with a letter for the folder concerned, so both the
    // value and the order of the calls can be checked.
    SetImpostaCartelleImpostazioni([&](const QString& c) { impostate << "T " + c; },
                                   [&](const QString& c) { impostate << "D " + c; });
    Archivio a;
    a.insert({aiApplicazioneUtente, "PathTelematici"}, "/dati/tel/");
    a.insert({aiApplicazioneUtente, "PathDocumenti"}, "/dati/doc/");
    a.insert({aiUtente, "PathImpExpDich"}, "/dati/impexp");
    LeggiImpostazioni(lettore(a));
    // The callbacks refer to the local list, so they are removed before it goes out of scope.
    SetImpostaCartelleImpostazioni({}, {});
    EXPECT_EQ(impostate, QStringList({"T /dati/tel/", "D /dati/doc/"}));
    // The import and export folder does not go through the setters: it is put in Dirs directly,
    // with its slash added.
    EXPECT_EQ(PrgConf.Dirs.ImpExpDich, "/dati/impexp/");
}

TEST_F(Opzioni, EveryOptionSurvivesSaveAndLoad)
{
    auto& imp = PrgConf.Impostazioni;
    // These lists fill the structures by position, so a field that is added or moved there shifts
    // the values here. The 30 days are above the minimum of 7 and come back unchanged.
    imp.Globale = {false, true, false, false, 30, true, false, {}, {}, {}, QDate(2025, 3, 9)};
    // Starts from 1 because slot 0 has no row of its own. The flag is set for 2 and 4 and the days
    // equal the index, so swapped slots would be noticed.
    for (int i = 1; i <= 4; ++i) {
        imp.Globale.PathBackupSupp[size_t(i)] = QStringLiteral("/backup/%1/").arg(i);
        imp.Globale.AbilitaGiorniBackupSupp[size_t(i)] = i % 2 == 0;
        imp.Globale.GiorniBackupSupp[size_t(i)] = i;
    }
    imp.Utente = {false, true, false, "Buongiorno,\r\nin allegato.", 7, "Nero", false};
    imp.Applicazione.F24 = {true, true, false, 10, "31/12/2025", false, true, true};
    imp.ApplicazioneUtente = {"RSSMRA80A01H501U", "GRUPPO1", true, false, {"A*B*C*D", "E*F*G*H"}, "mario"};
    // imp refers to the global itself, so a real copy is needed for the comparison. The rows must
    // be built before the clearing below, or they would hold empty settings.
    const TPrgConfImpostazioni prima = imp;
    const Archivio a = scritto();
    imp = {};
    LeggiImpostazioni(lettore(a));
    EXPECT_EQ(imp.Globale.CheckUpgradeOnStart, prima.Globale.CheckUpgradeOnStart);
    EXPECT_EQ(imp.Globale.DisabilitaSchedaAC, prima.Globale.DisabilitaSchedaAC);
    EXPECT_EQ(imp.Globale.GiorniBackup, 30);
    EXPECT_EQ(imp.Globale.BackupDiTuttiIDatabase, prima.Globale.BackupDiTuttiIDatabase);
    EXPECT_EQ(imp.Globale.BackupUscita, prima.Globale.BackupUscita);
    EXPECT_EQ(imp.Globale.PathBackupSupp, prima.Globale.PathBackupSupp);
    EXPECT_EQ(imp.Globale.AbilitaGiorniBackupSupp, prima.Globale.AbilitaGiorniBackupSupp);
    EXPECT_EQ(imp.Globale.GiorniBackupSupp, prima.Globale.GiorniBackupSupp);
    EXPECT_EQ(imp.Utente.BoldInput, true);
    // The line break inside the text has to survive as part of a single value.
    EXPECT_EQ(imp.Utente.TestoEMail, "Buongiorno,\r\nin allegato.");
    EXPECT_EQ(imp.Utente.CurrentSkin, 7);
    EXPECT_TRUE(imp.Utente.CurrentSkinName.isEmpty()); // not stored
    EXPECT_EQ(imp.Applicazione.F24.GiorniDaConsiderare, 10);
    // The date comes back as it was stored and is not worked out again as today plus the 10 days.
    EXPECT_EQ(imp.Applicazione.F24.DataDaConsiderare, "31/12/2025");
    EXPECT_EQ(imp.Applicazione.F24.DisabilitaAutoCompensazione, true);
    EXPECT_EQ(imp.ApplicazioneUtente.UltimoCF, "RSSMRA80A01H501U");
    EXPECT_EQ(imp.ApplicazioneUtente.UltimoGruppo, "GRUPPO1");
    EXPECT_EQ(imp.ApplicazioneUtente.ChiediConfermaExitMaskForm, true);
    EXPECT_EQ(imp.ApplicazioneUtente.RicordaInfoBackup, false);
    EXPECT_EQ(imp.ApplicazioneUtente.DocumentiRecenti, prima.ApplicazioneUtente.DocumentiRecenti);
    EXPECT_EQ(imp.ApplicazioneUtente.NomeAccount, "mario");
    EXPECT_EQ(imp.Globale.DataInfoBackup, QDate(2025, 3, 9));
}

TEST(VersioneApplicazione, YearKeyAndMessages)
{
    EXPECT_EQ(AnnoVersioneApplicazione("QRT"), "2025");
    EXPECT_EQ(AnnoVersioneApplicazione("f24"), "");
    const QStringList breve = MessaggioVersionePrecedente("37.1.0.5", "38.0.0.0", "01/03/2025", "anna", "PC2");
    ASSERT_EQ(breve.size(), 4);
    EXPECT_EQ(breve[1], "è necessario aggiornare l'applicazione corrente alla versione: 38.0.0.0 o superiore");
    EXPECT_EQ(breve[3], "Versione corrente: 37.1.0.5");
    const QStringList lungo = MessaggioVersionePrecedente("37.1.0.5", "37.2.1.7", "01/03/2025", "anna", "PC2");
    ASSERT_EQ(lungo.size(), 11);
    EXPECT_EQ(lungo[4], "Ultima versione installata: 37.2.1.7");
    EXPECT_EQ(lungo[6], "Installata il: 01/03/2025");
    EXPECT_EQ(lungo[10], "Aggiornare l'applicazione alla versione: 37.2.1.7 o superiore");
}

} // namespace
