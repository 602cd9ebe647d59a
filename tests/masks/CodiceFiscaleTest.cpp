/*
 * Checks the building, validation and decoding of Italian personal tax codes and VAT numbers.
 * CreaCodiceFiscale makes a code from personal data, ControllaCodiceFiscale and
 * ControllaPartitaIva accept or refuse one, and ControllaCodiceFiscaleDatiNascita also reads sex,
 * birth date and place out of it. Most tests are tables of cases run in a loop, comparing both the
 * answer and the exact message. The messages land in the list held by the scripted ui, which the
 * loops clear before a call whose message they examine. Codes made up for a test get their last
 * character from CarattereControlloCF, so that only the part under test can make them fail.
 */
#include "masks/LibCodiceFiscale.h"

#include "frame/LibGlobals.h"
#include "StampaQString.h"
#include "support/TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Fixture that gives every test its own scripted ui and sets the program-wide values the checks
// depend on. Those are globals, so TearDown puts them back; otherwise one test's settings would
// leak into the next.
class CodiceFiscale : public ::testing::Test {
protected:
    void SetUp() override
    {
        InterfacciaAttiva = true;
        // The length message of the VAT check uses this title, and the PartitaIva test compares
        // the two.
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    }
    void TearDown() override { ResetFrameGlobals(); }

    // The text of the only message shown, empty when none; fails when more were shown.
    QString UnicoMessaggio()
    {
        // An empty string stands for "nothing shown", which lets a table row with an empty message
        // be compared in the same way as the others.
        if (ui->shown.empty())
            return QString();
        EXPECT_EQ(ui->shown.size(), 1u);
        return ui->shown.back().text;
    }

    testsupport::ScriptedUi ui;
};

// Digit position p (1-based) replaced by its omocodia letter, check character recomputed.
QString Omocodico(const QString& codice, std::initializer_list<int> posizioni)
{
    // The old check character is dropped because it no longer fits once a digit changes. With
    // RSSMRA80A01H501U and position 15, the digit 1 picks the letter at index 1, M, giving
    // RSSMRA80A01H50M and then the new check character M. The positions passed must hold digits,
    // as the character minus '0' is used as an index into ten letters; in a plain code those are
    // 7, 8, 10, 11, 13, 14 and 15.
    QString c = codice.left(15);
    for (int p : posizioni)
        c[p - 1] = QStringLiteral("LMNPQRSTUV").at(c.at(p - 1).unicode() - '0');
    return c + CarattereControlloCF(c);
}

// One person's input and the code it must give. The date is written dd/MM/yyyy, and comune is the
// four-character place code, not the name of the town.
struct Persona {
    const char* cognome;
    const char* nome;
    const char* sesso;
    const char* data;
    const char* comune;
    const char* codice; // computed independently from the published tables
};

// The rows cover the special cases of the format. A woman's day gets 40 added, so Giulia's 15
// becomes 55. A given name with four or more consonants uses the first, third and fourth:
// Francesco gives FNC, Anna Maria NMR. Names short of consonants go on with vowels and then X: Ugo
// gives GUO, Ea gives EAX. Places abroad have a code starting with Z.
const Persona kPersone[] = {
    {"Rossi", "Mario", "M", "01/01/1980", "H501", "RSSMRA80A01H501U"},
    {"Bianchi", "Giulia", "F", "15/07/2021", "F205", "BNCGLI21L55F205J"},
    {"De Luca", "Anna Maria", "F", "02/11/1964", "F839", "DLCNMR64S42F839D"},
    {"Ben Ali", "Ahmed", "M", "03/03/1975", "Z330", "BNLHMD75C03Z330L"},     // Marocco
    {"Ivanova", "Olga", "F", "29/02/1952", "Z135", "VNVLGO52B69Z135A"},       // Unione Sovietica
    {"Ea", "Ugo", "M", "09/09/1999", "C351", "EAXGUO99P09C351I"},
    {"Ferrari", "Luca", "M", "31/12/2024", "M437", "FRRLCU24T31M437L"},       // Setteville, 2024
    {"Colombo", "Francesco", "M", "05/05/2005", "H501", "CLMFNC05E05H501F"},
    {"Russo", "Chiara", "F", "20/10/1945", "Z112", "RSSCHR45R60Z112E"},       // Germania
    {"Moreno", "Luca", "M", "01/01/2000", "H501", "MRNLCU00A01H501J"},
};

} // namespace

// A round trip: the code is built from the data, accepted by the check, then decoded, and the
// decoded data must equal the input.
TEST_F(CodiceFiscale, PeopleGetTheirCodeWhichPassesAndDecodesBack)
{
    for (const Persona& p : kPersone) {
        SCOPED_TRACE(p.codice);
        const QString cognome = QString::fromUtf8(p.cognome), nome = QString::fromUtf8(p.nome);
        const QString codice = CreaCodiceFiscale(cognome, nome, QString::fromLatin1(p.sesso),
                                                 QString::fromLatin1(p.data), QString::fromLatin1(p.comune), false);
        EXPECT_EQ(codice, QString::fromLatin1(p.codice));
        // The names are upper-cased because the check compares them as given: "Rossi" is refused
        // where "ROSSI" passes, while the builder accepts both.
        EXPECT_TRUE(ControllaCodiceFiscale(codice, cognome.toUpper(), nome.toUpper(), false));

        QString catastale, sesso, data;
        // data goes in empty, which asks for the date to be filled from the code.
        EXPECT_TRUE(ControllaCodiceFiscaleDatiNascita(codice, cognome.toUpper(), nome.toUpper(), catastale, sesso,
                                                      data));
        EXPECT_EQ(data, QString::fromLatin1(p.data));
        EXPECT_EQ(sesso, QString::fromLatin1(p.sesso));
        EXPECT_EQ(catastale, QString::fromLatin1(p.comune));

        // Every omocodic form passes too and gives the same birth data.
        for (const QString& o : {Omocodico(codice, {15}), Omocodico(codice, {14, 15}),
                                 Omocodico(codice, {7, 8, 10, 11, 13, 14, 15})}) {
            SCOPED_TRACE(o.toStdString());
            EXPECT_TRUE(ControllaCodiceFiscale(o, cognome.toUpper(), nome.toUpper(), false));
            QString c2, s2, d2;
            // Empty surname and name switch off the comparison with the names, leaving only the
            // code itself to be judged.
            EXPECT_TRUE(ControllaCodiceFiscaleDatiNascita(o, QString(), QString(), c2, s2, d2));
            EXPECT_EQ(d2, data);
            EXPECT_EQ(s2, sesso);
            EXPECT_EQ(c2, catastale);
        }
        // The given birth date is compared instead of filled.
        QString d3 = QString::fromLatin1(p.data), c3, s3;
        EXPECT_TRUE(ControllaCodiceFiscaleDatiNascita(codice, QString(), QString(), c3, s3, d3));
    }
    // The list is not cleared inside the loop, so this covers all the calls made for all the
    // people.
    EXPECT_EQ(UnicoMessaggio(), QString());
}

TEST_F(CodiceFiscale, PublishedOmocodicCodesPass)
{
    // The second and third codes are forms of the first. In E573 the last digit 3 becomes P, and
    // the check character changes from Z to V; in the third code all seven digits are letters, 32
    // becoming PN and 10 becoming ML.
    for (const char* c : {"BNZVCN32S10E573Z", "BNZVCN32S10E57PV", "BNZVCNPNSMLERTPX", "RSSMRA80A01H50MM"})
        EXPECT_TRUE(ControllaCodiceFiscale(QString::fromLatin1(c), QString(), QString(), true)) << c;
}

TEST_F(CodiceFiscale, ChecksAndTheirMessages)
{
    // One call and its outcome; an empty messaggio means that nothing may be shown.
    struct Caso {
        const char* codice;
        const char* cognome;
        const char* nome;
        bool atteso;
        const char* messaggio;
    };
    // The rows also fix which message wins. A lower-case month letter is reported as a bad month,
    // while lower case elsewhere gives the general error. A wrong check character gets the
    // omocodia text when a digit place holds a substitute letter, as in H50M. The day LL decodes
    // to 00 and 72 to 32, so both are invalid days. MARIA passes for MARIO because both give MRA,
    // and dots, hyphens, blanks and apostrophes in the surname are ignored. An empty code and one
    // starting with # pass, and eleven digits are judged as a VAT number.
    const Caso casi[] = {
        {"", "", "", true, ""},
        {"#QUALSIASI", "", "", true, ""},
        {"RSSMRA80A01H501", "", "", false, "Controllo codice fiscale: lunghezza errata"},
        {"RSSMRA80A01H501UX", "", "", false, "Controllo codice fiscale: lunghezza errata"},
        {"rssmra80a01h501u", "", "", false, "Codice fiscale errato: Mese non valido."},
        {"rssmra80A01h501u", "", "", false, "Codice fiscale errato."},
        {"RSSMRA80A01H501A", "", "", false, "Codice fiscale errato."},
        {"RSSMRA80A01H50MA", "", "", false, "Codice fiscale errato: Verificare Omocodice."},
        {"RSSMRA8AA01H501U", "", "", false, "Codice fiscale errato: Omocodice non valido.\r\nCarattere: A"},
        {"RSSMRA80Z01H501U", "", "", false, "Codice fiscale errato: Mese non valido."},
        {"RSSMRA80A00H501U", "", "", false, "Codice fiscale errato: Giorno non valido."},
        {"RSSMRA80A32H501U", "", "", false, "Codice fiscale errato: Giorno non valido."},
        {"RSSMRA80A72H501U", "", "", false, "Codice fiscale errato: Giorno non valido."},
        {"RSSMRA80ALLH501U", "", "", false, "Codice fiscale errato: Giorno non valido."},
        {"1SSMRA80A01H501U", "", "", false, "Codice fiscale errato."},
        {"RSSMRA80A01H501U", "ROSSI", "MARIO", true, ""},
        {"RSSMRA80A01H501U", "ROSSI", "", true, ""},
        {"RSSMRA80A01H501U", "R.O-S S'I", "MARIO", true, ""},
        {"RSSMRA80A01H501U", "Rossi", "", false, "Controllo codice fiscale: cognome errato"},
        {"RSSMRA80A01H501U", "BIANCHI", "MARIO", false, "Controllo codice fiscale: cognome errato"},
        {"RSSMRA80A01H501U", "ROSSI", "MARIA", true, ""},
        {"RSSMRA80A01H501U", "ROSSI", "LUIGI", false, "Controllo codice fiscale: nome errato"},
        {"RSSMRA80A01H501U", "", "LUIGI", true, ""}, // the name only after a surname
        {"01114601006", "", "", true, ""},
        {"01114601007", "", "", false, "Partita IVA: errata"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.codice);
        // Without this, the message of the previous row would be counted as this one's.
        ui->shown.clear();
        EXPECT_EQ(ControllaCodiceFiscale(QString::fromLatin1(c.codice), QString::fromLatin1(c.cognome),
                                         QString::fromLatin1(c.nome), false),
                  c.atteso);
        EXPECT_EQ(UnicoMessaggio(), QString::fromLatin1(c.messaggio));
        if (!ui->shown.empty()) {
            EXPECT_EQ(ui->shown.back().kind, int(MSG_KIND_ERRORE));
            EXPECT_EQ(ui->shown.back().title, QStringLiteral("Attenzione"));
        }
        // Silent: the same answer, nothing shown.
        ui->shown.clear();
        // The last argument set to true suppresses the messages but must not alter the answer.
        EXPECT_EQ(ControllaCodiceFiscale(QString::fromLatin1(c.codice), QString::fromLatin1(c.cognome),
                                         QString::fromLatin1(c.nome), true),
                  c.atteso);
        EXPECT_TRUE(ui->shown.empty());
    }
}

TEST_F(CodiceFiscale, PartitaIva)
{
    struct Caso {
        const char* codice;
        bool atteso;
        const char* messaggio;
    };
    // The check digit can be followed on 00743110157. The digits in odd places, 0, 7, 3, 1 and 1,
    // add up to 12. Those in even places are doubled, with 9 taken off above 9: 0, 8, 2, 0 and 1,
    // which is 11. The total of 23 needs 7 to reach 30, and 7 is the last digit, so 00743110158
    // fails.
    const Caso casi[] = {
        {"", true, ""},
        {"01114601006", true, ""},
        {"00743110157", true, ""},
        {"011146010069", true, ""}, // only the first 11 characters count
        {"0111460100", false, "Errore lunghezza (Partita Iva = 11 caratteri)"},
        {"00743110158", false, "Partita IVA: errata"},
        // Not digits: refused even where a letter would have counted as 0 and matched.
        {"0A743110157", false, "Partita IVA: errata"},
        {"0074311015A", false, "Partita IVA: errata"},
        {"00743 10157", false, "Partita IVA: errata"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.codice);
        ui->shown.clear();
        EXPECT_EQ(ControllaPartitaIva(QString::fromLatin1(c.codice), false), c.atteso);
        EXPECT_EQ(UnicoMessaggio(), QString::fromLatin1(c.messaggio));
        ui->shown.clear();
        EXPECT_EQ(ControllaPartitaIva(QString::fromLatin1(c.codice), true), c.atteso);
        EXPECT_TRUE(ui->shown.empty());
    }
    // The length message carries the program's title, the check digit one "Attenzione".
    ui->shown.clear();
    ControllaPartitaIva(QStringLiteral("123"), false);
    EXPECT_EQ(ui->shown.back().title, PrgConf.AppInfo.Titolo);
    // "0A743110157" would pass if the letter counted as 0.
    EXPECT_TRUE(ControllaPartitaIva(QStringLiteral("00743110157"), true));
}

// The serial number and the office code are checked besides the check digit: these
// codes all have a right check digit.
TEST_F(CodiceFiscale, PartitaIvaWithoutSerialNumberOrWithAnOfficeNotAssigned)
{
    // The first seven digits are the serial number, the next three the office, the last the check
    // digit. 12345671007 has office 100 and passes, 12345671015 has office 101 and fails. The rows
    // sit on the edges of what is accepted: 001 and 100 pass but 000 and 101 do not, 120 and 121
    // pass but 119 and 122 do not, and 888 and 999 pass but 998 does not. 00000000000 fails, while
    // serial number 0000001 is enough.
    const struct {
        const char* codice;
        bool atteso;
    } casi[] = {
        {"00000000000", false}, {"00000010017", true},  {"12345670017", true},  {"12345671007", true},
        {"12345670009", false}, {"12345671015", false}, {"12345671197", false}, {"12345671205", true},
        {"12345671213", true},  {"12345671221", false}, {"12345678887", true},  {"12345679992", true},
        {"12345679984", false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.codice);
        ui->shown.clear();
        EXPECT_EQ(ControllaPartitaIva(QString::fromLatin1(c.codice), false), c.atteso);
        EXPECT_EQ(UnicoMessaggio(), c.atteso ? QString() : QStringLiteral("Partita IVA: errata"));
        EXPECT_EQ(ControllaCodiceFiscale(QString::fromLatin1(c.codice), QString(), QString(), true), c.atteso)
            << "the general check of an 11-digit code is the same";
    }
}

// Birth dates that do not exist, for men and for women (day + 40), with the check
// character right; two digits of the year pass when the date exists in 19yy or 20yy.
TEST_F(CodiceFiscale, BirthDatesThatDoNotExistAreRefused)
{
    // 80B69 is a woman born on 29 February 1980, as 69 less 40 is 29. 00B29 passes because 2000
    // was a leap year although 1900 was not; 23B29 fails because neither 1923 nor 2023 was one. 40
    // is invalid for both sexes: too high for a man's day, and day 0 for a woman.
    const struct {
        const char* data; // yy, month letter, day as in the code
        bool esiste;
    } casi[] = {
        {"80B28", true},  {"80B29", true},  {"81B29", false}, {"80B30", false}, {"80B31", false},
        {"80D30", true},  {"80D31", false}, {"80H31", false}, {"80P31", false}, {"80S31", false},
        {"80T31", true},  {"80A31", true},  {"80B69", true},  {"81B69", false}, {"80B70", false},
        {"80D71", false}, {"80D70", true},  {"00B29", true},  {"00B69", true},  {"04B29", true},
        {"23B29", false}, {"80A00", false}, {"80A32", false}, {"80A40", false}, {"80A72", false},
    };
    for (const auto& c : casi) {
        // Six letters for the names, five characters for the date and four for the place make the
        // 15 that the check character is computed from.
        const QString primi15 = QStringLiteral("RSSMRA") + QLatin1String(c.data) + QStringLiteral("H501");
        const QString codice = primi15 + CarattereControlloCF(primi15);
        SCOPED_TRACE(codice.toStdString());
        ui->shown.clear();
        EXPECT_EQ(ControllaCodiceFiscale(codice, QString(), QString(), false), c.esiste);
        EXPECT_EQ(UnicoMessaggio(), c.esiste ? QString() : QStringLiteral("Codice fiscale errato: Giorno non valido."));

        // Cleared again because the decoding below has to show its own message, not lean on the
        // one from the plain check.
        ui->shown.clear();
        QString catastale, sesso, data;
        EXPECT_EQ(ControllaCodiceFiscaleDatiNascita(codice, QString(), QString(), catastale, sesso, data), c.esiste);
        if (c.esiste) {
            EXPECT_TRUE(QDate::fromString(data, QStringLiteral("dd/MM/yyyy")).isValid()) << data.toStdString();
        } else {
            EXPECT_TRUE(data.isEmpty()) << "no date handed back";
            EXPECT_EQ(UnicoMessaggio(), QStringLiteral("Codice fiscale errato: Giorno non valido."));
        }
        // an omocodic variant of the same code decodes to the same date
        const QString omocodico = Omocodico(codice, {10, 11});
        EXPECT_EQ(ControllaCodiceFiscale(omocodico, QString(), QString(), true), c.esiste);
    }
    // A given date with the code's digits that does not exist in its own century.
    const QString primi15 = QStringLiteral("RSSMRA00B29H501");
    const QString codice = primi15 + CarattereControlloCF(primi15);
    QString catastale, sesso;
    QString data = QStringLiteral("29/02/1900");
    ui->shown.clear();
    EXPECT_FALSE(ControllaCodiceFiscaleDatiNascita(codice, QString(), QString(), catastale, sesso, data));
    EXPECT_EQ(UnicoMessaggio(), QStringLiteral("Controllo codice fiscale: giorno nascita errato"));
    data = QStringLiteral("29/02/2000");
    EXPECT_TRUE(ControllaCodiceFiscaleDatiNascita(codice, QString(), QString(), catastale, sesso, data));
}

TEST_F(CodiceFiscale, BirthDataCheckAndItsMessages)
{
    struct Caso {
        const char* codice;
        const char* data; // given date, or empty to have it filled
        bool atteso;
        const char* messaggio;
        const char* dataAttesa;
        const char* sessoAtteso;
    };
    // This check differs from the general one at the edges: an empty code fails without a message,
    // and characters after the sixteenth are ignored instead of being a length error. A given date
    // needs two-digit day and month, so 1/1/1980 is refused though it names the right day.
    // 01011980 without slashes is accepted and stays as written. A VAT number passes but carries
    // no birth data.
    const Caso casi[] = {
        {"", "", false, "", "", ""},
        {"RSSMRA80A01H50", "", false, "Errore lunghezza (Codice fiscale / Partita Iva)", "", ""},
        {"RSSMRA80A01H501UXYZ", "", true, "", "01/01/1980", "M"}, // only the first 16 count
        {"RSSMRA80A01H501A", "", false,
         "Controllo codice fiscale: caratteri inseriti (AAA AAA NN A NN A NNN A)", "", ""},
        {"RSSMRA80A01H50MA", "", false,
         "Controllo codice fiscale: caratteri inseriti (AAA AAA NN A NN A NNN A)\r\nTrovato omocodice", "", ""},
        {"RSSMRA8AA01H501U", "", false, "Codice fiscale errato: Omocodice non valido.\r\nCarattere: A", "", ""},
        {"RSSMRA80A01H501U", "01/01/1981", false, "Controllo codice fiscale: anno nascita errato", "", ""},
        {"RSSMRA80A01H501U", "1/1/1980", false, "Controllo codice fiscale: anno nascita errato", "", ""},
        {"RSSMRA80A01H501U", "02/01/1980", false, "Controllo codice fiscale: giorno nascita errato", "", ""},
        {"RSSMRA80A01H501U", "01/02/1980", false, "Controllo codice fiscale: mese nascita errato", "", ""},
        {"RSSMRA80A01H501U", "01011980", true, "", "01011980", "M"},
        {"01114601006", "", true, "", "", ""},
        {"01114601007", "", false, "Partita IVA: errata", "", ""},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.codice);
        ui->shown.clear();
        // The question marks reveal whether the call wrote to its outputs; a failed code must
        // leave them in place.
        QString catastale = QStringLiteral("?"), sesso = QStringLiteral("?");
        QString data = QString::fromLatin1(c.data);
        EXPECT_EQ(ControllaCodiceFiscaleDatiNascita(QString::fromLatin1(c.codice), QString(), QString(), catastale,
                                                    sesso, data),
                  c.atteso);
        EXPECT_EQ(UnicoMessaggio(), QString::fromLatin1(c.messaggio));
        // The VAT row expects no sex, so it is held only to its answer and message.
        if (c.atteso && QByteArray(c.sessoAtteso).size() > 0) {
            EXPECT_EQ(data, QString::fromLatin1(c.dataAttesa));
            EXPECT_EQ(sesso, QString::fromLatin1(c.sessoAtteso));
            EXPECT_EQ(catastale, QStringLiteral("H501"));
        } else if (!c.atteso) {
            // Nothing is handed back from a code that failed.
            EXPECT_EQ(catastale, QStringLiteral("?"));
            EXPECT_EQ(sesso, QStringLiteral("?"));
            EXPECT_EQ(data, QString::fromLatin1(c.data));
        }
    }
}

// Two digits do not tell the century, so the year is placed by comparing it with the current one.
TEST_F(CodiceFiscale, TwoDigitYearsOfRecentBirthsStayInThisCentury)
{
    // Day digits 52: a woman born on the 12th.
    struct Caso {
        const char* anno;
        const char* atteso;
    };
    // 05 to 24 fall in this century, 45 and 99 in the last. As the limit moves with the calendar,
    // the row for 45 holds until the year 2045 arrives.
    const Caso casi[] = {{"05", "2005"}, {"45", "1945"}, {"19", "2019"}, {"20", "2020"}, {"23", "2023"},
                         {"24", "2024"}, {"99", "1999"}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.anno);
        const QString primi15 = QStringLiteral("RSSMRA") + QLatin1String(c.anno) + QStringLiteral("E52H501");
        const QString codice = primi15 + CarattereControlloCF(primi15);
        QString catastale, sesso, data;
        // Stops the test on failure, since the lines after it read the values this call fills in.
        ASSERT_TRUE(ControllaCodiceFiscaleDatiNascita(codice, QString(), QString(), catastale, sesso, data));
        EXPECT_EQ(data, QStringLiteral("12/05/") + QLatin1String(c.atteso));
        EXPECT_EQ(sesso, QStringLiteral("F"));
    }
    // The pivot follows the calendar: this year's two digits are this year, next
    // year's are a century ago.
    const int oggi = QDate::currentDate().year();
    EXPECT_EQ(AnnoNascitaDaDueCifre(oggi % 100), oggi);
    EXPECT_EQ(AnnoNascitaDaDueCifre((oggi + 1) % 100), oggi + 1 - 100);
}

TEST_F(CodiceFiscale, SurnameAndNameLetters)
{
    // nome chooses between the rule for given names and the one for surnames.
    struct Caso {
        const char* testo;
        bool nome;
        const char* atteso;
    };
    // The two rules part only from four consonants up. GIANFRANCO has G, N, F, R, N, C: as a
    // surname it takes the first three, GNF, as a given name the first, third and fourth, GFR.
    // With fewer than three, vowels follow the consonants even when they come first in the word,
    // so OR gives ROX. Blanks are skipped, and an empty text gives an empty result instead of XXX.
    const Caso casi[] = {
        {"ROSSI", false, "RSS"},    {"BRT", false, "BRT"},     {"BRA", false, "BRA"},   {"BR", false, "BRX"},
        {"OR", false, "ROX"},       {"B", false, "BXX"},       {"BA", false, "BAX"},    {"BOA", false, "BOA"},
        {"AIE", false, "AIE"},      {"AI", false, "AIX"},      {"A", false, "AXX"},     {"DE LUCA", false, "DLC"},
        {"GIANFRANCO", true, "GFR"}, {"GIANFRANCO", false, "GNF"}, {"MARCO", true, "MRC"}, {"ANNA MARIA", true, "NMR"},
        {"LUCA", true, "LCU"},      {"", false, ""},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(LettereCognomeNome(QString::fromLatin1(c.testo), c.nome), QString::fromLatin1(c.atteso))
            << c.testo;
}

TEST_F(CodiceFiscale, BuildingPartialAndInvalidInput)
{
    // Partial: no municipality gives the first 11 characters without check character.
    EXPECT_EQ(CreaCodiceFiscale(QStringLiteral("Rossi"), QStringLiteral("Mario"), QStringLiteral("M"),
                                QStringLiteral("01/01/1980"), QString(), true),
              QStringLiteral("RSSMRA80A01"));
    // The same incomplete data without the partial flag gives nothing at all.
    EXPECT_EQ(CreaCodiceFiscale(QStringLiteral("Rossi"), QStringLiteral("Mario"), QStringLiteral("M"),
                                QStringLiteral("01/01/1980"), QString(), false),
              QString());
    // Normalised input: blanks, lower case, a sex word.
    EXPECT_EQ(CreaCodiceFiscale(QStringLiteral(" de luca "), QStringLiteral("anna maria"), QStringLiteral(" femmina"),
                                QStringLiteral(" 02/11/1964 "), QStringLiteral(" f839 "), false),
              QStringLiteral("DLCNMR64S42F839D"));

    struct Caso {
        const char* cognome;
        const char* nome;
        const char* sesso;
        const char* data;
        const char* comune;
        const char* parziale; // the result with parziale; without it, always empty
    };
    // In a partial result the invalid piece is left out and the others close up: a bad date turns
    // RSSMRA80A01H501 into RSSMRAH501, and a bad place leaves the first 11 characters. An
    // apostrophe makes a surname invalid for the builder, although the check ignores it. A missing
    // sex is the exception: the day is coded as a woman's, 41, and the code even gets its check
    // character, but the strict call still refuses it.
    const Caso casi[] = {
        {"", "Mario", "M", "01/01/1980", "H501", "MRA80A01H501"},
        {"D'Angelo", "Mario", "M", "01/01/1980", "H501", "MRA80A01H501"},
        {"Rossi", "", "M", "01/01/1980", "H501", "RSS80A01H501"},
        {"Rossi", "Mario", "", "01/01/1980", "H501", "RSSMRA80A41H501Y"},
        {"Rossi", "Mario", "M", "31/02/1980", "H501", "RSSMRAH501"},
        {"Rossi", "Mario", "M", "1/1/1980", "H501", "RSSMRAH501"},
        {"Rossi", "Mario", "M", "01-01-1980", "H501", "RSSMRAH501"},
        {"Rossi", "Mario", "M", "01/01/1980", "H50", "RSSMRA80A01"},
        {"Rossi", "Mario", "M", "01/01/1980", "1501", "RSSMRA80A01"},
        {"Rossi", "Mario", "M", "01/01/1980", "H5011", "RSSMRA80A01"},
        {"Rossi", "Mario", "M", "01/01/1980", "H-12", "RSSMRA80A01"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.parziale);
        const QString cognome = QString::fromLatin1(c.cognome), nome = QString::fromLatin1(c.nome),
                      sesso = QString::fromLatin1(c.sesso), data = QString::fromLatin1(c.data),
                      comune = QString::fromLatin1(c.comune);
        EXPECT_EQ(CreaCodiceFiscale(cognome, nome, sesso, data, comune, true), QString::fromLatin1(c.parziale));
        EXPECT_EQ(CreaCodiceFiscale(cognome, nome, sesso, data, comune, false), QString());
    }
}
