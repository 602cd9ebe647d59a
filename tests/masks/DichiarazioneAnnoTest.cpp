// The per-year declaration helpers on both engines: the registry record of a subject,
// the rewrite of last year's section states, the state rebuild, the amount text of
// printed forms, the shared wait window and the small general tables shipped as files.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "masks/LibDichiarazioneAnno.h"
#include "masks/LibServiziMaschere.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <clocale>
#include <functional>

namespace {

// A person's code has 16 characters and a company's 11. The registry helper treats the two kinds
// differently, so most tests here use one of each.
const QString CF_PERSONA = QStringLiteral("RSSMRA80A01H501U");
const QString CF_SOCIETA = QStringLiteral("01234567890");

// Puts the shipped registry definitions over the fixtures' minimal ones.
void consegnaDefinizioniAnagrafica(const QString& importa)
{
    for (const char* n : {"au-2025.res", "au-2025-altro.res", "au-2025.msk", "au-2025-altro.msk"}) {
        // QFile::copy refuses to overwrite an existing file, so the fixture's copy has to go
        // first.
        QFile::remove(importa + QString::fromLatin1(n));
        ASSERT_TRUE(QFile::copy(QStringLiteral(DZ_DATA_DIR "/") + QString::fromLatin1(n), importa + QString::fromLatin1(n)))
            << n;
    }
}

} // namespace

// Each test starts on a database built from the shipped registry definitions. The helpers under
// test report through the global AUdati and read global settings, so the fixture puts those back
// afterwards.
class DichiarazioneAnno : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        // Must come after the general delivery, whose registry files it replaces, and before the
        // start that loads them.
        consegnaDefinizioniAnagrafica(importa);
        // The assertions in the helper leave only the helper, so its failure has to be looked for
        // here.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(avvio()) << messaggi().join(QLatin1Char('\n')).toStdString();
        // Reading the messages also empties the list, so those shown during the start do not count
        // in a test's own checks.
        messaggi();
    }
    void TearDown() override
    {
        ChiudiMessaggioAttesa();
        // The record is global: without this a test could pass on fields filled by the one before
        // it.
        AUdati = TAUdati();
        PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = false;
        PrgConf.CommandLine.ExpoZR = false;
        DefinizioniTest::TearDown();
    }

    // The columns and values must match in number and order. The key is added by the method
    // itself, so callers leave it out.
    void anagrafica(const QString& cf, const QStringList& colonne, const QVariantList& valori)
    {
        QStringList segnaposto;
        // The bound is inclusive because the key needs a placeholder too: two columns give three
        // question marks. Column names go into the statement's text, the values are bound.
        for (int i = 0; i <= colonne.size(); ++i)
            segnaposto << QStringLiteral("?");
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, %1) values (%2)")
                                  .arg(colonne.join(QStringLiteral(", ")), segnaposto.join(QStringLiteral(", "))),
                              QVariantList{cf} + valori));
    }
    // The balance goes to codcom3112 and the advance to com0101ac. The activity code is the same
    // for each row, so the checks on it need no extra argument.
    void altriDati(const QString& cf, const QString& saldo, const QString& acconto)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025_altro (key1, codcom3112, com0101ac, cod_att_) "
                                             "values (?, ?, ?, ?)"),
                              {cf, saldo, acconto, QStringLiteral("692011")}));
    }
    void fronte(const QString& cf, const QVariant& statosq)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1, statosq) values (?, ?)"), {cf, statosq}));
    }
    // Reads the states back from the table, so the checks see what was stored and not a copy in
    // memory.
    QString statosq(const QString& cf)
    {
        return valore(TIstruzioneSQL(QStringLiteral("select statosq from prova_fronte where key1 = ?"), {cf})).toString();
    }
};

TEST_P(DichiarazioneAnno, APersonWithoutActivityPlaceTakesTheResidenceThereAndInGroupTwo)
{
    // No activity place is given, which makes the record fall back on the residence. A legal seat
    // postcode, 20100, is given on purpose although the subject is a person, and must not come
    // through.
    anagrafica(CF_PERSONA,
               {QStringLiteral("cogn_rag_s"), QStringLiteral("nome"), QStringLiteral("codcom"), QStringLiteral("cap_r"),
                QStringLiteral("comune_r"), QStringLiteral("prov_r"), QStringLiteral("ind_r"), QStringLiteral("tipo_r"),
                QStringLiteral("cap_sl"), QStringLiteral("cfrapprleg")},
               {QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("H501"), QStringLiteral("00184"),
                QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("VIA ROMA 1"), QStringLiteral("VIA"),
                QStringLiteral("20100"), QStringLiteral("VRDGPP70A01F205X")});
    // The empty advance leaves the balance code, H501, as the value to fall back on.
    altriDati(CF_PERSONA, QStringLiteral("H501"), QString());

    // Fatal, because all the checks below read the global record that this call fills.
    ASSERT_TRUE(GetAnagraficaUnica(CF_PERSONA));
    EXPECT_EQ(AUdati.Codice_Fiscale, CF_PERSONA);
    EXPECT_EQ(AUdati.Cognome_denominazione, QStringLiteral("ROSSI"));
    EXPECT_EQ(AUdati.Cap_residenza, QStringLiteral("00184"));
    EXPECT_EQ(AUdati.Cap_luogo_attivita, QStringLiteral("00184"));
    EXPECT_EQ(AUdati.Comune_luogo_attivita, QStringLiteral("ROMA"));
    EXPECT_EQ(AUdati.Tipo_indirizzo_luogo_attivita, QStringLiteral("VIA"));
    EXPECT_EQ(AUdati.Cap_gruppo_1, QStringLiteral("00184"));
    EXPECT_EQ(AUdati.Ind_gruppo_2, QStringLiteral("VIA ROMA 1"));
    EXPECT_TRUE(AUdati.Cap_sede_Legale.isEmpty()) << "a person has no legal seat";
    EXPECT_EQ(AUdati.Cf_rappresentante_legale, QStringLiteral("VRDGPP70A01F205X"));
    EXPECT_EQ(AUdati.Cod_com0101_saldo, QStringLiteral("H501"));
    EXPECT_EQ(AUdati.Cod_com0101_acconto, QStringLiteral("H501")) << "the advance falls back to the balance";
    EXPECT_EQ(AUdati._per_add0101_saldo, 0);
    EXPECT_EQ(AUdati._per_add0101_acconto, 0);
    EXPECT_EQ(AUdati.Cod_attivita, QStringLiteral("692011"));

    // The next call starts from an empty record.
    anagrafica(CF_SOCIETA, {QStringLiteral("cogn_rag_s"), QStringLiteral("cap_sl"), QStringLiteral("comune_sl"),
                            QStringLiteral("codcom"), QStringLiteral("n_civico_r")},
               {QStringLiteral("ALFA SRL"), QStringLiteral("20121"), QStringLiteral("MILANO"), QStringLiteral("F205"),
                QStringLiteral("3")});
    // The same global record is filled again, now for a company. Whatever the company lacks must
    // come out empty and not as the person's data.
    ASSERT_TRUE(GetAnagraficaUnica(CF_SOCIETA));
    EXPECT_EQ(AUdati.Part_iva, CF_SOCIETA) << "an 11-character code is its own partita IVA";
    EXPECT_TRUE(AUdati.Cap_residenza.isEmpty());
    EXPECT_EQ(AUdati.Cap_domicilio_fiscale, QStringLiteral("20121"));
    // The street number comes from the residence column, n_civico_r, although the rest of the
    // company's address is its legal seat.
    EXPECT_EQ(AUdati.N_civico_domicilio_fiscale, QStringLiteral("3"));
    EXPECT_EQ(AUdati.Cod_comune_gruppo_2, QStringLiteral("F205"));
    EXPECT_EQ(AUdati.Comune_gruppo_1, QStringLiteral("MILANO"));
    // The person's H501 was in this field a moment ago, so an empty value also shows that the
    // record was reset.
    EXPECT_TRUE(AUdati.Cod_com0101_saldo.isEmpty()) << "no row of Altri dati for the company";
}

TEST_P(DichiarazioneAnno, AHashCodeIsFoundButComesBackEmpty)
{
    anagrafica(QStringLiteral("#PROVVISORIO"), {QStringLiteral("cogn_rag_s")}, {QStringLiteral("BIANCHI")});
    // A code that begins with "#" counts as found and its other fields are filled, but the code
    // itself is blanked in the record.
    ASSERT_TRUE(GetAnagraficaUnica(QStringLiteral("#PROVVISORIO")));
    EXPECT_TRUE(AUdati.Codice_Fiscale.isEmpty());
    EXPECT_EQ(AUdati.Cognome_denominazione, QStringLiteral("BIANCHI"));
}

TEST_P(DichiarazioneAnno, AMissingRegistryRowWarnsUnlessSilencedAndStillReadsAltriDati)
{
    // The subject has a row in the second table and none in the registry, so the two reads can be
    // told apart.
    altriDati(CF_PERSONA, QStringLiteral("H501"), QStringLiteral("F205"));
    EXPECT_FALSE(GetAnagraficaUnica(CF_PERSONA));
    const QStringList mostrati = messaggi();
    // Fatal, because the message is then taken by index.
    ASSERT_EQ(mostrati.size(), 1);
    EXPECT_TRUE(mostrati[0].contains(QStringLiteral("codice fiscale: ") + CF_PERSONA + QStringLiteral(" la scheda non è ")));
    EXPECT_TRUE(mostrati[0].contains(QStringLiteral("menu \"configurazione\" scheda: Anagrafica centrale")));
    // The result was false, yet the second table was read all the same: a missing card does not
    // stop the rest.
    EXPECT_EQ(AUdati.Cod_com0101_acconto, QStringLiteral("F205"));

    PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
    EXPECT_FALSE(GetAnagraficaUnica(CF_PERSONA));
    // The first switch is turned off again so that the second is tried alone. Either one is enough
    // to silence the warning.
    PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = false;
    PrgConf.CommandLine.ExpoZR = true;
    EXPECT_FALSE(GetAnagraficaUnica(CF_PERSONA));
    EXPECT_TRUE(messaggi().isEmpty());
    // An empty code is reported as not found.
    EXPECT_FALSE(GetAnagraficaUnica(QString()));
}

// Cards read ahead for a run of subjects are the cards read one at a time, field for
// field, found or not, with their "Altri dati", in whatever case a code is asked; they
// take a statement a table for a few hundred codes. A code not given is read on its own
// and leaves the cards in hand to serve the codes after it.
TEST_P(DichiarazioneAnno, CardsReadAheadAreTheCardsReadOneByOne)
{
    // Many codes below have no card, and each would otherwise show a warning. The final check on
    // messages depends on this.
    PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
    QStringList codici;
    // The number is padded to four digits, giving CF0000X to CF0519X. There are enough codes that
    // one statement does not hold them all.
    for (int i = 0; i < 520; ++i)
        codici << QStringLiteral("CF%1X").arg(i, 4, 10, QLatin1Char('0'));
    for (int i = 0; i < codici.size(); ++i) {
        // Leaves out 3, 10, 17 and so on, along with their second-table rows, so missing cards are
        // spread through the run.
        if (i % 7 == 3)
            continue; // no card
        // Even numbers are filled as persons with a residence and odd ones as companies with a
        // legal seat, so both kinds of address go through the comparison.
        if (i % 2 == 0)
            anagrafica(codici[i], {QStringLiteral("cogn_rag_s"), QStringLiteral("nome"), QStringLiteral("comune_r")},
                       {QStringLiteral("ROSSI %1").arg(i), QStringLiteral("MARIO"), QStringLiteral("ROMA")});
        else
            anagrafica(codici[i], {QStringLiteral("cogn_rag_s"), QStringLiteral("comune_sl")},
                       {QStringLiteral("SOCIETÀ %1").arg(i), QStringLiteral("MILANO")});
        if (i % 5 == 0)
            altriDati(codici[i], QStringLiteral("H501"), QString());
    }
    // Number 3 has no card, yet gets a row in the second table. This is the case where a subject
    // is not found but part of the record is still filled.
    altriDati(codici[3], QStringLiteral("F205"), QStringLiteral("L219"));
    // Copies the fields into a list at once, because the next call overwrites the global record.
    // The first entry tells whether the card was found.
    auto scheda = [](const QString& codice) {
        const bool trovata = GetAnagraficaUnica(codice);
        const TAUdati& a = AUdati;
        return QStringList{trovata ? QStringLiteral("trovata") : QStringLiteral("assente"), a.Codice_Fiscale,
                           a.Cognome_denominazione, a.Nome, a.Comune_gruppo_1, a.Comune_residenza,
                           a.Comune_sede_Legale, a.Cod_com0101_saldo, a.Cod_com0101_acconto, a.Cod_attivita};
    };
    // asked as the work asks them: in order, one in lower case, a subject not given (a
    // signer) among them, the first again at the end
    QStringList chieste = codici;
    chieste[12] = chieste[12].toLower();
    // Inserted after position 12, so indexes 3 and 12 used below still point to the same codes.
    chieste.insert(20, QStringLiteral("ESTRANEO"));
    chieste << codici[0];
    QList<QStringList> unaAllaVolta;
    // The reference run, made before any cards are read ahead, so each code is read from the
    // tables.
    for (const QString& c : chieste)
        unaAllaVolta << scheda(c);
    EXPECT_EQ(unaAllaVolta[3].value(0), QStringLiteral("assente"));
    // Index 8 is the advance code, L219, which comes from the row given to the subject without a
    // card.
    EXPECT_EQ(unaAllaVolta[3].value(8), QStringLiteral("L219"));
    // Asked in lower case, the code comes back in capitals, as stored.
    EXPECT_EQ(unaAllaVolta[12].value(1), codici[12]);

    ASSERT_TRUE(InitDBMonitor());
    DBMonitor->NomeFile.clear();
    int schede = 0, altri = 0, unaSola = 0;
    // the statements that read the two tables, without the values the trace adds
    static const QRegularExpression lettura(QStringLiteral("^select .* from \"?au_2025(_altro)?\"? where (.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Called with each traced statement. Only the first line is matched, and statements on other
    // tables are ignored.
    DBMonitor->Destinazione = [&](const QString& t) {
        const QRegularExpressionMatch m = lettura.match(t.section(QStringLiteral("\r\n"), 0, 0).trimmed());
        if (!m.hasMatch())
            return;
        // Picks one of three counters: a condition without a list of codes is a single read,
        // otherwise the table name decides, with an empty first capture meaning the registry
        // itself. A change to how these statements are written would need the pattern changed too.
        ++(!m.captured(2).contains(QLatin1String(" in (")) ? unaSola : m.captured(1).isEmpty() ? schede : altri);
    };
    AbilitaDBMonitor(true);
    QList<QStringList> anticipate;
    {
        // The calls to GetAnagraficaUnica are the same as in the first run; what differs is that
        // this object is alive around them. The block ends its life before the trace is switched
        // off.
        TAnagraficheAnticipate anticipo;
        ASSERT_TRUE(anticipo.Leggi(codici));
        for (const QString& c : chieste)
            anticipate << scheda(c);
    }
    AbilitaDBMonitor(false);
    FreeDBMonitor();
    // The results are compared by position, so a card served to the wrong code shows up even if it
    // is a valid one.
    for (qsizetype i = 0; i < chieste.size(); ++i)
        EXPECT_EQ(anticipate[i], unaAllaVolta[i]) << chieste[i].toStdString();
    // The 520 codes took two statements on each table. The lower-case code and the first one asked
    // again added none, or the count of single reads below would be higher.
    EXPECT_EQ(schede, 2);
    EXPECT_EQ(altri, 2);
    // the one not given, card and "Altri dati"
    EXPECT_EQ(unaSola, 2);
    EXPECT_TRUE(messaggi().isEmpty());
}

// Cards read again for a few codes replace those codes' cards in hand, as stored now, and
// keep the others; once the codes answered from the cards in hand are limited, any other is
// read on its own, as stored now.
TEST_P(DichiarazioneAnno, CardsReadAgainReplaceTheirOwnAndOnlyTheCodesAllowedAreAnsweredFromHand)
{
    PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
    const QStringList codici{QStringLiteral("CFA"), QStringLiteral("CFB"), QStringLiteral("CFC")};
    for (const QString& c : codici)
        anagrafica(c, {QStringLiteral("cogn_rag_s")}, {QStringLiteral("PRIMA ") + c});
    // Reduces a read to the surname, which tells whether the old or the new card was used.
    const auto cognome = [](const QString& codice) {
        return GetAnagraficaUnica(codice) ? AUdati.Cognome_denominazione : QStringLiteral("assente");
    };
    TAnagraficheAnticipate anticipo;
    // The cards are taken while the surnames still begin with PRIMA. The update that follows
    // changes the table alone, so PRIMA means a card in hand and DOPO a fresh read.
    ASSERT_TRUE(anticipo.Leggi(codici));
    for (const QString& c : codici)
        esegui(TIstruzioneSQL(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"),
                              {QStringLiteral("DOPO ") + c, c}));
    // The steps are cumulative: each one works on the cards left by the one before. After the
    // limit to CFA and CFC, CFB is read from the table and shows DOPO, while CFC still comes from
    // hand and shows PRIMA. The last step reads all three without the second argument, which
    // replaces the cards and lifts the limit.
    const struct {
        const char* passo;
        std::function<void()> fai;
        QStringList attesi; // CFA, CFB, CFC
    } passi[] = {
        {"as read", {}, {"PRIMA CFA", "PRIMA CFB", "PRIMA CFC"}},
        {"CFA read again", [&] { ASSERT_TRUE(anticipo.Leggi({QStringLiteral("cfa")}, true)); },
         {"DOPO CFA", "PRIMA CFB", "PRIMA CFC"}},
        {"only CFA and CFC from hand", [&] { anticipo.SoloPer({QStringLiteral("cfa"), QStringLiteral("cfc")}); },
         {"DOPO CFA", "DOPO CFB", "PRIMA CFC"}},
        {"all read anew", [&] { ASSERT_TRUE(anticipo.Leggi(codici)); }, {"DOPO CFA", "DOPO CFB", "DOPO CFC"}},
    };
    for (const auto& p : passi) {
        SCOPED_TRACE(p.passo);
        // The first step has no action, and calling an empty std::function would throw.
        if (p.fai)
            p.fai();
        QStringList letti;
        for (const QString& c : codici)
            letti << cognome(c);
        EXPECT_EQ(letti, p.attesi);
    }
    EXPECT_TRUE(messaggi().isEmpty());
}

TEST_P(DichiarazioneAnno, LastYearsStatesBecomeCarriedOverAndShortStringsStayInside)
{
    // One hundred characters, one per section, beginning with each of the four states so that each
    // conversion can be seen.
    const QString lunga = QStringLiteral("CRVO") + QString(96, QLatin1Char('C'));
    fronte(CF_PERSONA, lunga);
    fronte(CF_SOCIETA, QStringLiteral("CRCCC")); // short: sections 6 and on are absent
    fronte(QStringLiteral("BNCLRA70C41F205Z"), QString());

    // Number 12 is not the status table, so the call must leave the states alone.
    ImpostaStatoSQAnnoPrecedente(12, {5});
    EXPECT_EQ(statosq(CF_PERSONA), lunga) << "only the status table is rewritten";

    // C and R become O, while V and O become V. The listed sections 5 and 50 count from one and
    // are set to V. The listed 3 and 100 have no effect: in the short string the third place
    // becomes O like its neighbours, and the last of the long one stays O.
    ImpostaStatoSQAnnoPrecedente(ID_RES_FRONTESPIZIO, {5, 50, 3, 100});
    QString attesa = QStringLiteral("OOVV") + QString(96, QLatin1Char('O'));
    // Section 5 is at index 4 and section 50 at index 49.
    attesa[4] = QLatin1Char('V');
    attesa[49] = QLatin1Char('V');
    EXPECT_EQ(statosq(CF_PERSONA), attesa);
    EXPECT_EQ(statosq(CF_SOCIETA), QStringLiteral("OOOOV")) << "section 50 lies past the end and is left absent";
    // An empty state stays empty and is not filled up to the full length.
    EXPECT_EQ(statosq(QStringLiteral("BNCLRA70C41F205Z")), QString());
    EXPECT_TRUE(messaggi().isEmpty());
}

TEST_P(DichiarazioneAnno, TheStateRebuildIgnoresIdsOutsideTheSectionsAndShowsItsWaitWindow)
{
    // The start may have opened wait windows of its own, so the list is emptied before checking
    // that nothing is shown.
    ui->progressEvents.clear();
    RicostuisciStatusCompletoByIdFile(100);
    // Neither 100 nor 2 is a section that can be rebuilt, so both calls return before opening the
    // wait window.
    RicostuisciStatusCompletoByIdFile(2);
    EXPECT_TRUE(ui->progressEvents.isEmpty());
    fronte(CF_PERSONA, QString(100, QLatin1Char('V')));
    RicostuisciStatusCompletoByIdFile(ID_RES_FRONTESPIZIO);
    EXPECT_TRUE(ui->progressEvents.join(QLatin1Char('\n')).contains(QStringLiteral("Ricostruzione stato di compilazione: prova_fronte")));
    EXPECT_FALSE(MessaggioAttesaAperto());
    // The rebuild may change the states but must keep one character for each place.
    EXPECT_EQ(statosq(CF_PERSONA).size(), 100);
}

TEST_P(DichiarazioneAnno, TheFullRebuildWalksEveryDeclarantAndSectionInItsOwnWaitWindow)
{
    // All sections are marked compiled although their tables have no rows, so the rebuild has
    // something to correct.
    fronte(CF_PERSONA, QString(100, QLatin1Char('C')));
    ui->progressEvents.clear();
    RicostuisciStatusCompleto();
    const QString eventi = ui->progressEvents.join(QLatin1Char('\n'));
    EXPECT_TRUE(eventi.contains(QStringLiteral("Ricostruzione stati di compilazione")));
    EXPECT_TRUE(eventi.contains(QStringLiteral("row 2 Record: 1 di 1")));
    EXPECT_TRUE(eventi.contains(QStringLiteral("row 3 ") + CF_PERSONA));
    // There are 99 sections to walk, one less than the length of the state string.
    EXPECT_TRUE(eventi.contains(QStringLiteral("row 4 Quadro: 99 di 99")));
    EXPECT_TRUE(eventi.contains(QStringLiteral("row 5 Tabella: prova_fronte")));
    // The close has to be the last event, so nothing is written to the window after it has gone.
    EXPECT_TRUE(ui->progressEvents.last().startsWith(QStringLiteral("close")));
    // Sections without rows are no longer compiled.
    EXPECT_EQ(statosq(CF_PERSONA).at(11), QLatin1Char('V'));
}

TEST_P(DichiarazioneAnno, ShippedGeneralTablesAreCreatedOnceAndOperatorRowsKept)
{
    for (const char* t : TABELLE_GENERALI_SPEDITE) {
        const QString nome = QString::fromLatin1(t);
        ASSERT_TRUE(CaricaTabellaGenerale(nome, QStringLiteral(DZ_DATA_DIR "/") + nome + QStringLiteral(".csv")))
            << t << messaggi().join(QLatin1Char('\n')).toStdString();
    }
    // The key is text: its leading zero is part of it.
    EXPECT_EQ(valore(TIstruzioneSQL("select descr from tbgen_paesi where key1 = '094'")).toString(),
              QStringLiteral("GERMANIA"));
    QString descrizione;
    GetDescrizioneDaTabella(QStringLiteral("tbgen_2007_atecofin"), QStringLiteral("692011"), descrizione);
    EXPECT_EQ(descrizione, QStringLiteral("Servizi forniti da dottori commercialisti"));
    // The variable still holds the description found just before, so an empty result proves that
    // an unknown code clears it.
    GetDescrizioneDaTabella(QStringLiteral("tbgen_2007_atecofin"), QStringLiteral("999999"), descrizione);
    EXPECT_TRUE(descrizione.isEmpty());

    // The operator's rates stay at the next start.
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbgen_2014_addizionali2014 (key1, comune, prov, aliquota, esenzione, "
                                         "data_pubbl) values (?, ?, ?, ?, ?, ?)"),
                          {QStringLiteral("H501"), QStringLiteral("ROMA"), QStringLiteral("RM"), 0.9, 0,
                           QDate(2024, 1, 15)}));
    ASSERT_TRUE(CaricaTabellaGenerale(QStringLiteral("tbgen_2014_addizionali2014"),
                                      QStringLiteral(DZ_DATA_DIR "/tbgen_2014_addizionali2014.csv")));
    // Loading the same table again neither removes the operator's row nor adds others to it.
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from tbgen_2014_addizionali2014")).toInt(), 1);

    // A malformed file creates nothing and says which row.
    const QString guasto = importa + QStringLiteral("tbgen_guasto.csv");
    QFile f(guasto);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The heading is row 1 and H501 is a good row 2. The third has a word where the rate should be
    // a number, and the message counts rows from the heading.
    f.write("key1:A:4;aliquota:$\r\nH501;0,8\r\nF205;otto\r\n");
    f.close();
    EXPECT_FALSE(CaricaTabellaGenerale(QStringLiteral("tbgen_guasto"), guasto));
    // The good row before the bad one is not kept either: the table is not created at all.
    EXPECT_FALSE(EsisteTabella(QStringLiteral("tbgen_guasto"), false));
    EXPECT_TRUE(messaggi().join(QLatin1Char('\n')).contains(QStringLiteral("Riga 3 non valida")));
}

DZ_DB_TEST_SUITE(DichiarazioneAnno);

// ---- without a database

TEST(FormattaImportoDueDecimali, CompletesTwoDecimalsWhateverTheProcessLocale)
{
    struct Caso {
        const char* importo;
        const char* atteso;
    };
    // A point or a comma is accepted and surrounding blanks are dropped. Missing decimals are
    // filled up to two, but a third one is kept and not rounded. Zero in any form, text that is
    // not a number and an empty string all give an empty result.
    const Caso casi[] = {{"12", "12,00"}, {"12.5", "12,50"}, {" 12,5 ", "12,50"}, {"12,345", "12,345"},
                         {"1234,56", "1234,56"}, {"-7", "-7,00"}, {"0", ""}, {"0,00", ""}, {"abc", ""}, {"", ""}};
    const QLocale prima;
    // The name is copied into a string because later calls to setlocale may overwrite the buffer
    // it points to.
    const std::string numericPrima = std::setlocale(LC_NUMERIC, nullptr);
    for (const QLocale& l : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        // Qt's default locale and the C library's are separate settings, so both are changed. The
        // first locale writes decimals with a point, the second with a comma, and the expected
        // text is the same for both.
        QLocale::setDefault(l);
        std::setlocale(LC_NUMERIC, l.language() == QLocale::English ? "C" : "de_DE.UTF-8");
        for (const Caso& c : casi) {
            // The output starts with some text, so the cases that expect an empty string show that
            // it was cleared and not just left alone.
            QString r = QStringLiteral("resto");
            FormattaImportoDueDecimali(QString::fromUtf8(c.importo), r);
            EXPECT_EQ(r, QString::fromUtf8(c.atteso)) << c.importo << " in " << l.name().toStdString();
        }
    }
    // Both settings hold for the whole process and would otherwise affect the tests that run
    // afterwards.
    QLocale::setDefault(prima);
    std::setlocale(LC_NUMERIC, numericPrima.c_str());
}

TEST(MessaggioAttesa, OneWindowAtATimeKeepsTheFirstMessage)
{
    testsupport::ScriptedUi ui;
    MostraMessaggioAttesa(QStringLiteral("Primo"));
    // A window is already open, so this call opens no second one and its text is dropped. Changing
    // the text takes an explicit update, as on the next line.
    MostraMessaggioAttesa(QStringLiteral("Secondo"));
    AggiornaMessaggioAttesa(QStringLiteral("Aggiornato"));
    EXPECT_TRUE(MessaggioAttesaAperto());
    ChiudiMessaggioAttesa();
    // Closing a second time is allowed and does nothing, so callers need not check whether the
    // window is still open.
    ChiudiMessaggioAttesa();
    EXPECT_FALSE(MessaggioAttesaAperto());
    // With no window open the update is ignored and does not open a new one.
    AggiornaMessaggioAttesa(QStringLiteral("Dopo"));
    const QString eventi = ui->progressEvents.join(QLatin1Char('\n'));
    // The events are a record of everything sent to the window, so a single "open" covers both
    // calls that asked for one.
    EXPECT_EQ(ui->progressEvents.filter(QStringLiteral("open")).size(), 1);
    EXPECT_TRUE(eventi.contains(QStringLiteral("row 1 Primo")));
    EXPECT_FALSE(eventi.contains(QStringLiteral("Secondo")));
    EXPECT_TRUE(eventi.contains(QStringLiteral("row 1 Aggiornato")));
    EXPECT_FALSE(eventi.contains(QStringLiteral("Dopo")));
    EXPECT_TRUE(eventi.contains(QStringLiteral("line windowtitle Attenzione")));
    EXPECT_TRUE(eventi.contains(QStringLiteral("move 100 100")));
}
