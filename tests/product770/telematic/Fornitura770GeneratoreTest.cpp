// A supply of many declarations of every kind, made by a generator (persons and
// companies, extended copies, every section, ST and SV with extinct subjects and rows
// 26-49, large amounts, accents, long texts), written by the program and read back by the
// reader of the record layout: every value typed is in its record, module and element,
// and every declaration's records are together. Both engines.

#include "CodiciFiscali770.h"
#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "masks/LibCodiceFiscale.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "platform/ShellOpen.h"
#include "product770/imports/RipresaTelematico770.h"
#include "product770/telematic/Telematico770.h"
#include "support/LetturaFornitura.h"
#include "support/PdfLettura.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPdfTelematico.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using codici770::CodiceFiscalePersona;
using codici770::PartitaIva;

// ---- the section tables as their definitions give them

struct Colonna {
    QString nome;
    QString tipo; // TipoCampo
    int lunghezza = 0;
    int input = 0; // TipoInput
};

// Reads a section's definition into a map from position to column. The position is the number by
// which the element maps refer to a column. A column's lines follow its bracketed header, so a
// column is complete only when the next header or the end of the file is reached.
std::map<int, Colonna> LeggiRes(const QString& sezione)
{
    std::map<int, Colonna> colonne;
    QFile f(QStringLiteral(DZ_DATA_DIR "/qrt-2025-") + sezione.toLower() + QStringLiteral(".res"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << sezione.toStdString();
    Colonna c;
    int posizione = 0;
    // Stores the column read so far. A block without a position, or with one that is not a number,
    // stays at 0 and is left out, as is the "globale" block, which describes no column. If two
    // blocks give the same position, the later one stays.
    auto chiudi = [&] {
        if (posizione > 0 && c.nome.compare(QLatin1String("globale"), Qt::CaseInsensitive) != 0)
            colonne[posizione] = c;
    };
    for (const QByteArray& grezza : f.readAll().split('\n')) {
        const QString r = QString::fromLatin1(grezza).trimmed();
        if (r.startsWith(QLatin1Char('['))) {
            chiudi();
            // Starts from a blank column, or an attribute missing in this block would be inherited
            // from the one before.
            c = Colonna();
            // Drops the brackets and lowers the case: "[KEY1]" becomes "key1". The comparisons
            // with "key" and with the anchor columns rely on lower case.
            c.nome = r.mid(1, r.size() - 2).toLower();
            posizione = 0;
        } else if (r.startsWith(QLatin1String("Posizione="))) {
            posizione = r.mid(10).toInt();
        } else if (r.startsWith(QLatin1String("TipoCampo="))) {
            c.tipo = r.mid(10);
        } else if (r.startsWith(QLatin1String("LenCampo="))) {
            c.lunghezza = r.mid(9).toInt();
        } else if (r.startsWith(QLatin1String("TipoInput="))) {
            c.input = r.mid(10).toInt();
        }
    }
    // No header follows the last block, so it has to be stored here.
    chiudi();
    return colonne;
}

struct RigaMappa {
    QString codice;
    int colonna = 0;
    QString formato;
};

// Reads an element map, whose lines give element code, column position and format separated by
// bars. The directory is listed and names are compared without case, because the section table
// below spells them both "qrt" and "QRT" and a file system may tell the two apart.
std::vector<RigaMappa> LeggiMappa(const QString& nome)
{
    std::vector<RigaMappa> righe;
    for (const QString& n : QDir(QStringLiteral(DZ_DATA_DIR)).entryList({QStringLiteral("*.DEF")}, QDir::Files)) {
        if (n.compare(nome + QStringLiteral(".DEF"), Qt::CaseInsensitive) != 0)
            continue;
        QFile f(QStringLiteral(DZ_DATA_DIR "/") + n);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& r : f.readAll().split('\n')) {
            // Lines with fewer than three fields are skipped. Further fields are ignored.
            const QList<QByteArray> p = r.trimmed().split('|');
            if (p.size() >= 3)
                righe.push_back({QString::fromLatin1(p[0]), p[1].toInt(), QString::fromLatin1(p[2]).trimmed()});
        }
    }
    // An empty map would type nothing and expect nothing, and the section would seem to pass.
    EXPECT_FALSE(righe.empty()) << nome.toStdString();
    return righe;
}

// An amount column, for the rows the generator types outside the maps.
const Colonna IMPORTO{QString(), QStringLiteral("N"), 15, 2};

// A value typed in a column, and what the file must carry for it.
struct Valore {
    // The two forms of one value: db is bound in the insert, file is the text the reader of the
    // supply must return for it.
    QVariant db;
    QString file;
};

// ---- the generator

struct Atteso {
    // One element to be found again: the stored key (with "_2" for an extended copy), the record
    // type, the module counted from 1, the element code and its text.
    QString chiave;
    char tipo;
    int modulo;
    QString codice;
    QString valore;
};

class Generatore {
public:
    // Filled while the rows are inserted and then compared by both tests, with the file in one and
    // with the printed page in the other.
    std::vector<Atteso> attesi;
    // A counter, not a random seed: it grows with each call, so neighbouring columns get different
    // values and a swap shows, while each run repeats the same data.
    int seme = 0;
    QString codiceFiscale; // for the columns that hold a codice fiscale

    // A value for a column through its map format; nullopt when the pair is not one a
    // mask produces.
    std::optional<Valore> valore(const Colonna& c, const QString& formato)
    {
        ++seme;
        const bool numero = c.tipo == QLatin1String("N") || c.tipo == QLatin1String("E") || c.tipo == QLatin1String("$");
        if (formato == QLatin1String("VP") && numero) {
            // up to ten digits of units, as many as the amount columns hold
            const qint64 cent = seme % 5 == 0 ? 9876543210LL * 100 + seme % 100 : qint64(seme) * 1013 + 7;
            // Cents are kept as an integer so that the expected text suffers no rounding. With
            // seme 1 they are 1020, typed as 10.20 and expected as "10,20". With seme 5 they are
            // 987654321005, expected as "9876543210,05", the second argument being padded to two
            // digits.
            return Valore{double(cent) / 100.0, QStringLiteral("%1,%2").arg(cent / 100).arg(cent % 100, 2, 10, QLatin1Char('0'))};
        }
        // Whole numbers from 1 to 90, and from 1 to 900 for NU below. The +1 keeps zero out.
        if ((formato == QLatin1String("$") || formato == QLatin1String("PC")) && numero)
            return Valore{double(seme % 90 + 1), QString::number(seme % 90 + 1)};
        if (formato == QLatin1String("NU") && (numero || c.tipo == QLatin1String("S")))
            return Valore{seme % 900 + 1, QString::number(seme % 900 + 1)};
        if (formato == QLatin1String("D") && c.tipo == QLatin1String("D")) {
            // Days stop at 28 so that the date exists in any month. With seme 30 it is 3 July
            // 2024, expected as "03072024".
            const QDate d(2024, 1 + seme % 12, 1 + seme % 28);
            return Valore{d, d.toString(QStringLiteral("ddMMyyyy"))};
        }
        // A ticked box is stored as X but written as 1, so the two forms differ here.
        if (formato == QLatin1String("CB"))
            return Valore{QStringLiteral("X"), QStringLiteral("1")};
        // Must come before the general text case, which would otherwise fill a column meant for a
        // codice fiscale with made-up text.
        if (formato == QLatin1String("AN") && c.tipo == QLatin1String("A") && c.input == 100)
            return Valore{codiceFiscale, codiceFiscale};
        if (formato == QLatin1String("AN") && c.tipo == QLatin1String("A")) {
            const int l = c.lunghezza > 0 ? c.lunghezza : 1;
            // Short columns get one digit, repeated at most twice: with seme 7 and length 3 the
            // value is "88".
            if (l <= 4) {
                const QString v = QString::number(seme % 9 + 1).repeated(std::min(l, 2));
                return Valore{v, v};
            }
            // accents and long texts, as long as the column takes
            QString v = QStringLiteral("Perché Città %1 ").arg(seme);
            // Pads beyond the length and then cuts to it. The trim removes a blank the cut may
            // leave at either end, which could not be told from filler in the file.
            while (v.size() < l)
                v += QStringLiteral("àèìòù lungo ");
            v = v.left(l).trimmed();
            // Typed in mixed case, expected in capitals, accents included. With seme 3 and length
            // 10, "Perché Cit" must be read back as "PERCHÉ CIT".
            return Valore{v, v.toUpper()};
        }
        // The caller then leaves the column out of the insert and expects nothing for it.
        return std::nullopt;
    }
};

const QString INTERMEDIARIO = QStringLiteral("BNCGNN60M12L219E");

class Fornitura770Generata : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n : dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.DEF"),
                                                QStringLiteral("*.msk")},
                                               QDir::Files))
            ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n)) << n.toStdString();
        // The definitions have to be in the import folder by now, since startup takes them from
        // there and creates the tables the inserts below need.
        ASSERT_TRUE(avvio(QStringLiteral("qrt-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
        PrgConf.AppInfo.UserName = QStringLiteral("prova");
        // The configuration is global and outlives the test, so TearDown puts this flag back.
        PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
        // Done here and again in TearDown, so that no test of this fixture starts with the
        // intermediary another one was using.
        AzzeraIntermediarioAttivo();
        inserisci(QStringLiteral("tel_fornitori"), {{QStringLiteral("key1"), INTERMEDIARIO},
                                                    {QStringLiteral("cognome"), QStringLiteral("BIANCHI")},
                                                    {QStringLiteral("tipo_utent"), QStringLiteral("10")}});
    }
    void TearDown() override
    {
        AzzeraIntermediarioAttivo();
        // The print test selects declarations one after another, and the last one must not stay
        // selected for the tests that follow.
        PrgConf.CurrDich = TPrgConfCurrDich();
        PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = false;
        DefinizioniTest::TearDown();
    }
    // The declarations of the supply: their keys, codes and names, and every value typed
    // with the element it must become.
    void genera(Generatore& g, QStringList& chiavi, std::map<QString, QString>& codiceDi,
                std::map<QString, QString>& nomeDi);
    // Builds the insert from name and value pairs. Names and placeholders are collected in the
    // same pass as the values, which keeps them aligned. A failed insert is fatal, but that ends
    // this function and not its caller, so the tests look at HasFatalFailure once genera has
    // returned.
    void inserisci(const QString& tabella, const std::vector<std::pair<QString, QVariant>>& valori)
    {
        QStringList colonne, segnaposto;
        QVariantList parametri;
        for (const auto& [c, v] : valori) {
            colonne << c;
            segnaposto << QStringLiteral("?");
            parametri << v;
        }
        ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + tabella + QStringLiteral(" (")
                                                 + colonne.join(QLatin1Char(',')) + QStringLiteral(") values (")
                                                 + segnaposto.join(QLatin1Char(',')) + QLatin1Char(')'),
                                             parametri)))
            << tabella.toStdString() << " " << colonne.join(QLatin1Char(',')).toStdString() << "\n"
            << messaggi().join(QLatin1Char('\n')).toStdString();
    }
};

DZ_DB_TEST_SUITE(Fornitura770Generata);

// The sections written through their element map: code, table, record type.
struct SezioneMappa {
    const char* sezione;
    const char* mappa;
    char tipo;
};
// ST and SV are absent because their rows do not follow one map line per column: genera lays them
// out itself. The letter is the type of the record in which the section's elements are looked for.
const SezioneMappa SEZIONI[] = {
    {"SF", "qrt-2025-SF", 'E'}, {"SG", "qrt-2025-SG", 'E'}, {"SH", "QRT-2025-SH", 'E'}, {"SI", "QRT-2025-SI", 'E'},
    {"SK", "QRT-2025-SK", 'E'}, {"SL", "QRT-2025-SL", 'E'}, {"SM", "QRT-2025-SM", 'E'}, {"SO", "QRT-2025-SO", 'E'},
    {"SP", "QRT-2025-SP", 'E'}, {"SQ", "QRT-2025-SQ", 'E'}, {"SX", "QRT-2025-SX", 'D'}, {"DI", "QRT-2025-DI", 'D'},
    {"SY", "QRT-2025-SY", 'I'}, {"SS", "QRT-2025-SS", 'J'},
};

// Registry anchors: the anchor's column holds a registry code; the module carries the
// code (in the anchor's cell, unless the anchor writes only other cells) and the surname.
struct Ancora {
    const char* colonna;
    const char* codice; // empty: the code itself is not written
    const char* cognome;
};
// In the first line a code typed in sf004001 must appear as SF004001, and the surname from the
// registry as SF004002. For sk003001 the code is empty: it serves to find the person, and just the
// surname in SK003003 is expected.
const Ancora ANCORE[] = {
    {"sf004001", "SF004001", "SF004002"}, {"sf004021", "SF004021", "SF004022"}, {"sg002001", "SG002001", "SG002002"},
    {"sh002003", "SH002003", "SH002004"}, {"si002003", "SI002003", "SI002004"}, {"sk005001", "SK005001", "SK005002"},
    {"sl004001", "SL004001", "SL004002"}, {"sm002003", "SM002003", "SM002004"}, {"so003001", "SO003001", "SO003002"},
    {"sk003001", "", "SK003003"},         {"so002003", "", "SO002004"},         {"sp020001", "", "SP020002"},
    {"sp021001", "", "SP021002"},
};

void Fornitura770Generata::genera(Generatore& g, QStringList& chiavi, std::map<QString, QString>& codiceDi,
                                  std::map<QString, QString>& nomeDi)
{
    // The declarants use numbers below 33, so 97 gives a person who is not one of them. Its
    // registry row is what the surnames expected from the anchors come from.
    const QString percipiente = CodiceFiscalePersona(97);
    g.codiceFiscale = percipiente;
    inserisci(QStringLiteral("au_2025"), {{QStringLiteral("key1"), percipiente},
                                          {QStringLiteral("cogn_rag_s"), QStringLiteral("PERCIPIENTE")},
                                          {QStringLiteral("nome"), QStringLiteral("UNO")}});
    // Definitions and maps are parsed once per section here, not again for each of the 33
    // declarations.
    std::map<QString, std::pair<std::map<int, Colonna>, std::vector<RigaMappa>>> tabelle;
    for (const SezioneMappa& s : SEZIONI)
        tabelle[QLatin1String(s.sezione)] = {LeggiRes(QLatin1String(s.sezione)), LeggiMappa(QLatin1String(s.mappa))};

    for (int k = 0; k < 33; ++k) {
        // The remainders give 22 persons, 6 companies and 5 extended copies. A copy has k % 6 ==
        // 5, so the declaration before it has k % 3 == 1: it is a person and not itself a copy.
        const bool persona = k % 3 != 2;
        // every sixth an extended copy of the declaration before it
        const bool copia = k % 6 == 5;
        // The current key is appended further down, so last() is still the previous declaration
        // here.
        const QString cf = copia ? codiceDi[chiavi.last()] : persona ? CodiceFiscalePersona(k) : PartitaIva(k);
        // The made-up codes must pass the program's own check, or a later failure would be blamed
        // on the writer.
        ASSERT_TRUE(ControllaCodiceFiscale(cf, QString(), QString(), true)) << cf.toStdString();
        const QString chiave = copia ? cf + QStringLiteral("_2") : cf;
        chiavi << chiave;
        codiceDi[chiave] = cf;
        // The registry is keyed by the plain code, so an original and its copy share one row, and
        // a copy adds none.
        if (!copia) {
            nomeDi[chiave] = persona ? QStringLiteral("COGNOMÈ %1").arg(k) : QStringLiteral("SOCIETÀ NUMERO %1 SRL").arg(k);
            std::vector<std::pair<QString, QVariant>> au{{QStringLiteral("key1"), cf},
                                                         {QStringLiteral("cogn_rag_s"), nomeDi[chiave]}};
            if (persona) {
                au.push_back({QStringLiteral("nome"), QStringLiteral("NOME")});
                au.push_back({QStringLiteral("datanascit"), QDate(1960 + k, 1 + k % 12, 1 + k % 28)});
            }
            inserisci(QStringLiteral("au_2025"), au);
        } else {
            // The copy's own key is already the last in the list, so the declaration it copies is
            // the last but one.
            nomeDi[chiave] = nomeDi[chiavi[chiavi.size() - 2]];
        }
        // Marks the declaration as verified. The import check at the end of the first test needs
        // this, as it expects to find them all verified.
        inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), chiave}, {QStringLiteral("key20"), QStringLiteral("X")},
                                                  {QStringLiteral("tipoinvio"), QStringLiteral("1")}});

        // every section in a third of the declarations, one or two modules
        int indice = 0;
        for (const SezioneMappa& s : SEZIONI) {
            // Counted before the skip, so that a section keeps its number. For k 0 the sections
            // numbered 3, 6, 9 and 12 are filled, that is SH, SL, SP and DI.
            ++indice;
            if ((k + indice) % 3 != 0)
                continue;
            const auto& [colonne, mappa] = tabelle[QLatin1String(s.sezione)];
            // An odd sum gives two modules, an even one a single module: for k 0, SH gets two and
            // SL one. The module number is the row's key2.
            const int moduli = (k + indice) % 2 + 1;
            for (int m = 1; m <= moduli; ++m) {
                std::vector<std::pair<QString, QVariant>> riga{{QStringLiteral("key1"), chiave}, {QStringLiteral("key2"), m}};
                for (const RigaMappa& r : mappa) {
                    const auto c = colonne.find(r.colonna);
                    // Map lines that point to no known column are passed over, and so are key
                    // columns, which are already in the row and would appear twice in the insert.
                    if (c == colonne.end() || c->second.nome.startsWith(QLatin1String("key")))
                        continue;
                    // a registry anchor the map also writes carries the anchor's code
                    const bool ancora = std::any_of(std::begin(ANCORE), std::end(ANCORE), [&](const Ancora& a) {
                        return c->second.nome == QLatin1String(a.colonna);
                    });
                    // Just the expectation is noted here. The value is typed by the loop over the
                    // anchors below, which would otherwise name the same column a second time.
                    if (ancora) {
                        g.attesi.push_back({chiave, s.tipo, m, r.codice, percipiente});
                        continue;
                    }
                    const std::optional<Valore> v = g.valore(c->second, r.formato);
                    if (!v)
                        continue;
                    riga.push_back({c->second.nome, v->db});
                    g.attesi.push_back({chiave, s.tipo, m, r.codice, v->file});
                }
                for (const Ancora& a : ANCORE) {
                    const QString colonna = QLatin1String(a.colonna);
                    // The first two letters of the column name tell the section an anchor belongs
                    // to.
                    if (!colonna.startsWith(QString::fromLatin1(s.sezione).toLower()))
                        continue;
                    const bool esiste = std::any_of(colonne.begin(), colonne.end(),
                                                    [&](const auto& c) { return c.second.nome == colonna; });
                    // A misspelt anchor is reported by its name here, before it could turn into a
                    // failed insert.
                    ASSERT_TRUE(esiste) << a.colonna;
                    riga.push_back({colonna, percipiente});
                    if (*a.codice)
                        g.attesi.push_back({chiave, s.tipo, m, QLatin1String(a.codice), percipiente});
                    // Nobody types this surname in the section: the writer has to fetch it from
                    // the registry row of the code.
                    g.attesi.push_back({chiave, s.tipo, m, QLatin1String(a.cognome), QStringLiteral("PERCIPIENTE")});
                }
                inserisci(QStringLiteral("tbl_2025_") + QString::fromLatin1(s.sezione).toLower(), riga);
            }
        }
    }

    // ST and SV in every fourth declaration: the declarant's own rows (two modules in some),
    // an extinct subject's, rows 26-37 and 38-49 of both, laid out as the form wants them
    for (int k = 1; k < chiavi.size(); k += 4) {
        // The indexes are 1, 5, 9 and so on to 29, eight declarations. Index 5 is an extended
        // copy, so the _2 keys get ST and SV as well, and the print test uses both 1 and 5.
        const QString chiave = chiavi[k];
        // Numbers from 201 up stay clear of those given to the companies that declare.
        const QString estinto = PartitaIva(200 + k);
        inserisci(QStringLiteral("tbl_2025_estinti"), {{QStringLiteral("key1"), chiave}, {QStringLiteral("key2"), 1},
                                                       {QStringLiteral("cfestinto"), estinto}});
        struct Gruppo {
            QString soggetto;
            // sez1 and sez2 count the rows of the two parts of ST, and sv those of SV, twelve to a
            // module. righe26 and righe38 count rows of which a module holds one.
            int sez1, sez2, righe26, righe38, sv;
        };
        // An empty subject stands for the declarant. Its 13 rows, when k % 8 is 1, spill one row
        // into a second module, and its 14 rows of SV spill two. The extinct subject reaches two
        // modules through righe26 alone.
        const Gruppo gruppi[] = {{QString(), k % 8 == 1 ? 13 : 2, 1, 1, 0, 14}, {estinto, 1, 0, 2, 1, 1}};
        // Kept outside the loop over the subjects: key2 must go on counting within the
        // declaration, and the second subject's modules start after those of the first.
        int key2ST = 0, key2ST3 = 0, key2ST2 = 0, key2SV = 0, baseST = 0, baseSV = 0;
        for (const Gruppo& gr : gruppi) {
            // Adding 11 before dividing rounds up: 13 rows need 2 modules, 2 need 1 and 0 need
            // none. For k 1 the declarant takes max(2, 1, 1, 0) = 2 and the extinct subject max(1,
            // 0, 2, 1) = 2.
            const int moduliST = std::max({(gr.sez1 + 11) / 12, (gr.sez2 + 11) / 12, gr.righe26, gr.righe38});
            // The subject's code is expected at the head of each of its modules, also those that
            // hold nothing but later rows. For k 1 these are modules 3 and 4. The declarant's
            // modules get no such expectation.
            for (int m = 1; m <= moduliST && !gr.soggetto.isEmpty(); ++m)
                g.attesi.push_back({chiave, 'D', baseST + m, QStringLiteral("ST001001"), gr.soggetto});
            // The choice stored in the row decides where it lands on the form: "1" fills the lines
            // from 2 to 13, "2" those from 14 on.
            for (const auto& [scelta, quante, primaRiga] : {std::tuple{"1", gr.sez1, 2}, std::tuple{"2", gr.sez2, 14}}) {
                for (int j = 0; j < quante; ++j) {
                    // The optional can be used without a test, since an N column with format VP is
                    // a pair that yields a value.
                    const std::optional<Valore> importo = g.valore(IMPORTO, QStringLiteral("VP"));
                    const QString tributo = QString::number(1001 + j);
                    const QDate data(2024, 1 + j % 12, 16);
                    inserisci(QStringLiteral("tbl_2025_st"),
                              {{QStringLiteral("key1"), chiave}, {QStringLiteral("key2"), ++key2ST},
                               {QStringLiteral("stscelta"), QLatin1String(scelta)}, {QStringLiteral("stxxx000"), gr.soggetto},
                               {QStringLiteral("stxxx001a"), QStringLiteral("%1").arg(1 + j % 12, 2, 10, QLatin1Char('0'))},
                               {QStringLiteral("stxxx001b"), QStringLiteral("2024")}, {QStringLiteral("stxxx002"), importo->db},
                               {QStringLiteral("stxxx011"), tributo}, {QStringLiteral("stxxx014"), data}});
                    // With baseST 0, row 12 counted from zero falls in module 2, and the remainder
                    // takes it back to line ST002. Row 11 is still on ST013 of module 1.
                    const int modulo = baseST + j / 12 + 1;
                    const QString riga = QStringLiteral("ST%1").arg(primaRiga + j % 12, 3, 10, QLatin1Char('0'));
                    // Month and year sit in two columns but form one element: "01" and "2024" must
                    // be read as "012024".
                    g.attesi.push_back({chiave, 'D', modulo, riga + QStringLiteral("001"),
                                        QStringLiteral("%1").arg(1 + j % 12, 2, 10, QLatin1Char('0')) + QStringLiteral("2024")});
                    g.attesi.push_back({chiave, 'D', modulo, riga + QStringLiteral("002"), importo->file});
                    g.attesi.push_back({chiave, 'D', modulo, riga + QStringLiteral("011"), tributo});
                    g.attesi.push_back({chiave, 'D', modulo, riga + QStringLiteral("014"), data.toString(QStringLiteral("ddMMyyyy"))});
                }
            }
            // The last item is a pointer to the table's own key2 counter, so that both tables can
            // share this loop and still number their rows separately.
            for (const auto& [tabella, quante, codice, key2] :
                 {std::tuple{"tbl_2025_st3", gr.righe26, "st027002", &key2ST3}, std::tuple{"tbl_2025_st2", gr.righe38, "st039002", &key2ST2}}) {
                // A module holds one such row, so row j goes straight to module baseST + j + 1.
                // For k 1 the extinct subject's two rows give ST027002 in modules 3 and 4.
                for (int j = 0; j < quante; ++j) {
                    const std::optional<Valore> importo = g.valore(IMPORTO, QStringLiteral("VP"));
                    inserisci(QLatin1String(tabella), {{QStringLiteral("key1"), chiave}, {QStringLiteral("key2"), ++*key2},
                                                       {QStringLiteral("stxxx000"), gr.soggetto},
                                                       {QLatin1String(codice), importo->db}});
                    g.attesi.push_back({chiave, 'D', baseST + j + 1, QString::fromLatin1(codice).toUpper(), importo->file});
                }
            }
            // Moves on by the modules of the whole subject, not by rows, since the next subject
            // starts on a new module even if the last one has room.
            baseST += moduliST;
            for (int j = 0; j < gr.sv; ++j) {
                const std::optional<Valore> importo = g.valore(IMPORTO, QStringLiteral("VP"));
                inserisci(QStringLiteral("tbl_2025_sv"), {{QStringLiteral("key1"), chiave}, {QStringLiteral("key2"), ++key2SV},
                                                          {QStringLiteral("svxxx000"), gr.soggetto},
                                                          {QStringLiteral("svxxx002"), importo->db},
                                                          {QStringLiteral("svxxx011"), QStringLiteral("3847")}});
                // SV numbers its modules apart from ST. Fourteen rows end in module 2 on line
                // SV003, so the extinct subject's single row opens module 3.
                const int modulo = baseSV + j / 12 + 1;
                const QString riga = QStringLiteral("SV%1").arg(2 + j % 12, 3, 10, QLatin1Char('0'));
                g.attesi.push_back({chiave, 'D', modulo, riga + QStringLiteral("002"), importo->file});
                g.attesi.push_back({chiave, 'D', modulo, riga + QStringLiteral("011"), QStringLiteral("3847")});
                // The remainder is zero on the first row of a module, so the subject's code is
                // expected once per module.
                if (!gr.soggetto.isEmpty() && j % 12 == 0)
                    g.attesi.push_back({chiave, 'D', modulo, QStringLiteral("SV001001"), gr.soggetto});
            }
            baseSV += (gr.sv + 11) / 12;
        }
    }

}

TEST_P(Fornitura770Generata, OgniValoreNelSuoRecordModuloEdElemento)
{
    Generatore g;
    QStringList chiavi;
    std::map<QString, QString> codiceDi, nomeDi;
    genera(g, chiavi, codiceDi, nomeDi);
    // genera runs its assertions in functions of its own, so a failure there does not stop this
    // test by itself.
    if (HasFatalFailure())
        return;
    const QString risultato = cartella.filePath(QStringLiteral("generata.tel"));
    ASSERT_TRUE(GeneraFile770(risultato, chiavi)) << messaggi().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(DichiarazioniEscluse770(), 0) << messaggi().join(QLatin1Char('\n')).toStdString();
    QFile f(risultato);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const lettura::Fornitura fornitura = lettura::LeggiFornitura(f.readAll());
    // The reader's own findings come first: with a broken layout the value checks below would give
    // many misleading failures.
    EXPECT_TRUE(fornitura.Errori.isEmpty()) << fornitura.Errori.join(QLatin1Char('\n')).toStdString();
    // Fatal, because the loop below indexes the declarations by the position of the keys.
    ASSERT_EQ(fornitura.Dichiarazioni.size(), chiavi.size());

    // the declarations in the order of their stored keys, each one's records together
    QStringList ordinate = chiavi;
    // Compares without case, and a key that is the start of another comes first, so a taxpayer's
    // declaration is directly followed by its "_2" copy.
    std::sort(ordinate.begin(), ordinate.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    std::map<QString, const lettura::Dichiarazione*> perChiave;
    for (int i = 0; i < ordinate.size(); ++i) {
        const lettura::Dichiarazione& d = fornitura.Dichiarazioni[i];
        perChiave[ordinate[i]] = &d;
        EXPECT_EQ(d.CodiceFiscale, codiceDi[ordinate[i]]) << i;
        // A personal code starts with a letter, a company's is all digits. The name lies in a
        // different stretch of record B for the two, so position and length depend on this.
        const bool persona = !d.CodiceFiscale.at(0).isDigit();
        EXPECT_EQ(d.B(persona ? 116 : 160, persona ? 24 : 60).trimmed(), nomeDi[ordinate[i]]) << i;
        if (i > 0) {
            // Consecutive record numbers show that no record of another declaration lies in
            // between.
            EXPECT_EQ(d.PrimoRecord, fornitura.Dichiarazioni[i - 1].UltimoRecord + 1);
        }
    }
    for (const Atteso& a : g.attesi) {
        // The subscript would add a null entry for an unknown key, hence the check before the
        // pointer is used.
        const lettura::Dichiarazione* d = perChiave[a.chiave];
        ASSERT_NE(d, nullptr);
        const QString letto = d->Valore(a.tipo, a.modulo, a.codice);
        // Reports key, type, module and element on one line and goes on, so a single run shows
        // each value that went astray.
        if (letto != a.valore) {
            ADD_FAILURE() << a.chiave.toStdString() << " " << a.tipo << a.modulo << " " << a.codice.toStdString()
                          << ": expected '" << a.valore.toStdString() << "', read '" << letto.toStdString() << "'";
        }
    }
    // Makes sure the loop above had something to compare: a generator that typed almost nothing
    // would pass it too.
    EXPECT_GT(g.attesi.size(), 1000u);

    // the import takes every record, code and value the writer puts in a file; all the
    // declarations are already here and verified, so none is changed and each is named
    TOpzioniRipresaTelematico o;
    o.QuadroSX = true;
    const TEsitoRipresaTelematico e = ImportaTelematico770(risultato, o);
    EXPECT_TRUE(e.Completata) << e.Errore.toStdString();
    EXPECT_EQ(e.Verificate.size(), chiavi.size());
    EXPECT_EQ(e.Dichiaranti, 0);
}

} // namespace

namespace {

// The field map of the form that prints a code of a record type, with the field.
struct CampoStampato {
    QString mappa;
    TFilpdf campo;
};

// Gathers the box fields of the printed forms under record type and element code, the same pair an
// expected value carries. Fields with another TipoRecord, or without a single letter as type, are
// left out. If two forms print the same pair, the one read last stays.
std::map<std::pair<char, QString>, CampoStampato> CampiStampati()
{
    std::map<std::pair<char, QString>, CampoStampato> campi;
    for (const QString& n : QDir(QStringLiteral(DZ_DATA_DIR)).entryList({QStringLiteral("*.DPD")}, QDir::Files)) {
        QFile f(QStringLiteral(DZ_DATA_DIR "/") + n);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const TFilpdf& c : LeggiMappaCampiPdf(Cp1252::decode(f.readAll())))
            if (c.TipoRecord == 0 && c.PosTipo.size() == 1)
                campi[{c.PosTipo.at(0).toLatin1(), c.Nome}] = {n.left(n.size() - 4), c};
    }
    return campi;
}

} // namespace

// Three declarations of the generated supply printed from the writer's traces: persons
// with many sections, ST and SV of an extinct subject, and an extended copy.
// Every value of a section form lies in the box its field map gives, on the page of its
// module; the frontispiece shows the code and the name.
TEST_P(Fornitura770Generata, OgniValoreStampatoNelSuoBox)
{
    Generatore g;
    QStringList chiavi;
    std::map<QString, QString> codiceDi, nomeDi;
    genera(g, chiavi, codiceDi, nomeDi);
    if (HasFatalFailure())
        return;
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    for (const QString& n : dati.entryList({QStringLiteral("*.PDF"), QStringLiteral("*.ini"), QStringLiteral("*.DPD")},
                                           QDir::Files))
        ASSERT_TRUE(QFile::copy(dati.filePath(n), temp + n)) << n.toStdString();
    const auto campi = CampiStampati();
    // The whole configuration is copied, because the lines below change many of its fields, and it
    // is put back at the end of the test.
    const TPrgConf salvato = PrgConf;
    // Replaces the opener by one that just reports success, so that showing the PDF starts no
    // viewer on the machine running the tests.
    const ShellOpener apri = SetShellOpener([](const QUrl&) { return true; });
    ASSERT_TRUE(QDir(cartella.path()).mkpath(QStringLiteral("configs")));
    PrgConf.Dirs.Configs.Configs = cartella.path() + QStringLiteral("/configs/");
    PrgConf.SelDich.IdRes = 3;
    PrgConf.GestioneVerificata = true;
    PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
    PrgConf.AppInfo.RootBase = QStringLiteral("Telvacor/");

    int controllati = 0;
    for (const QString& chiave : {chiavi[0], chiavi[1], chiavi[5]}) {
        SCOPED_TRACE(chiave.toStdString());
        const QString cf = codiceDi[chiave];
        // The original and the copy share this code. The extended key is what tells their rows
        // apart.
        PrgConf.CurrDich.CodFiscReale = cf;
        PrgConf.CurrDich.CodFiscEsteso = chiave;
        {
            Make770Ord w(QString(), QString(), true, STAMPA);
            // The global points to a local object, so it must be set to null before the block ends
            // and the writer is destroyed.
            TelematicoCorrente = &w;
            EliminaFilediComodo(cf);
            // The trace files are named by code and record type. They are removed first, so that
            // the pages are made from this run's traces and not from older ones.
            for (const char* t : {"B", "D", "E", "I", "J"})
                QFile::remove(NomeFileTraccia(cf, QLatin1String(t)));
            GeneraTelematico770(chiave, false, false);
            w.Dealloca(false);
            TelematicoCorrente = nullptr;
        }
        ResetPipelinePdf();
        QString pdf;
        FastInizializzaPdf(PrgConf.AppInfo.Sigla, cf, QStringLiteral("2025"), false, false, pdf);
        // The counter is global. stampa compares it before and after a call to learn whether a
        // page was produced.
        ContatorePagine = 0;
        // the first page each form and module took (a form has the pages of its box map)
        std::map<std::pair<QString, int>, int> primaPagina;
        // Counts the pages by the box maps: one section of a form's .ini stands for one page.
        int pagine = 0;
        auto stampa = [&](const QString& mappa, const QString& modello, int modulo) {
            const int prima = ContatorePagine;
            GeneraPdfDaTelematico(cf, mappa, modello, pdf, QString(), modulo);
            // A module without data adds no page. It must not be entered in the map, or the pages
            // of later forms would be shifted.
            if (ContatorePagine == prima)
                return;
            // Pages count from 1. If three are taken, a form whose map has two sections starts on
            // page 4 and the next one on page 6.
            primaPagina[{mappa.toUpper(), modulo}] = pagine + 1;
            IniFile box;
            QFile f(QStringLiteral(DZ_DATA_DIR "/") + modello + QStringLiteral(".ini"));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << modello.toStdString();
            box.loadFromBytes(f.readAll());
            pagine += int(box.sections().size());
        };
        // The frontispiece goes first, with module number 2, and the lookups of its boxes below
        // must use the same number.
        stampa(QStringLiteral("QRT-2025-fro"), QStringLiteral("qrt-2025-fro"), 2);
        std::set<QString> mappe;
        for (const auto& [chiaveCampo, c] : campi)
            mappe.insert(c.mappa);
        // Three modules are tried for each form because SV needs them: two for the declarant's 14
        // rows and a third for the extinct subject's.
        for (const QString& m : mappe)
            if (m.compare(QLatin1String("QRT-2025-fro"), Qt::CaseInsensitive) != 0)
                for (int modulo = 1; modulo <= 3; ++modulo)
                    stampa(m, m, modulo);
        FastGeneraMostraPdf(pdf, QString());
        // a copy for the documentation's pictures, when asked for
        if (const QString copia = qEnvironmentVariable("DZ_COPIA_STAMPA_770"); !copia.isEmpty() && !postgres()
            && chiave == chiavi[1])
            QFile::copy(pdf, copia);
        // Read once per document. The words carry their page and box, which nelBox searches again
        // and again.
        const auto parole = testsupport::ParolePdf(pdf);
        // the text of a box of a form's page, blanks left out
        auto nelBox = [&](const QString& mappa, int modulo, const QString& campo) {
            // The texts in angle brackets are no printed values: they make a failed comparison say
            // whether page, box map or box is missing.
            const auto p = primaPagina.find({mappa.toUpper(), modulo});
            if (p == primaPagina.end())
                return QStringLiteral("<no page>");
            IniFile box;
            QFile f(QStringLiteral(DZ_DATA_DIR "/") + (mappa.compare(QLatin1String("QRT-2025-fro"), Qt::CaseInsensitive) == 0
                                                          ? QStringLiteral("qrt-2025-fro")
                                                          : mappa) + QStringLiteral(".ini"));
            if (!f.open(QIODevice::ReadOnly))
                return QStringLiteral("<no box map>");
            box.loadFromBytes(f.readAll());
            const QStringList sezioni = box.sections();
            for (int i = 0; i < sezioni.size(); ++i) {
                // A field is given as left, top, width and height separated by semicolons. Fewer
                // than four parts mean that this page of the form does not have the field, and the
                // next section is tried.
                const QStringList v = box.readString(sezioni[i], campo).split(QLatin1Char(';'));
                if (v.size() < 4)
                    continue;
                // Widens the box by one unit on each side: "100;200;50;10" becomes a rectangle
                // from 99,199 to 151,211, so that small shifts in the text do not count as errors.
                const QRectF r(v[0].toDouble() - 1, v[1].toDouble() - 1, v[2].toDouble() + 2, v[3].toDouble() + 2);
                QString t;
                // Section i is page i of the form counted from its first page. A word belongs to
                // the box that holds its centre, so one that sticks out a little is still taken.
                for (const auto& w : parole)
                    if (w.pagina == p->second + i && r.contains(w.box.center()))
                        t += w.testo;
                return t;
            }
            return QStringLiteral("<no box>");
        };
        EXPECT_EQ(nelBox(QStringLiteral("QRT-2025-fro"), 2, QStringLiteral("CF")), cf);
        const bool persona = !cf.at(0).isDigit();
        // The words are joined without blanks, so the expected name must lose its own before the
        // comparison.
        EXPECT_EQ(nelBox(QStringLiteral("QRT-2025-fro"), 2, persona ? QStringLiteral("COGNOME") : QStringLiteral("DENOMINAZIONE")),
                  QString(nomeDi[chiave]).remove(QLatin1Char(' ')));
        for (const Atteso& a : g.attesi) {
            if (a.chiave != chiave)
                continue;
            const auto c = campi.find({a.tipo, a.codice});
            if (c == campi.end())
                continue; // ST, printed by coordinates
            // Fields of type 4 are tick boxes: the file carries "1" but the page shows an X. For
            // the others the text is the same as in the file, less the blanks.
            const QString atteso = c->second.campo.TipoCampo == 4 ? QStringLiteral("X") : QString(a.valore).remove(QLatin1Char(' '));
            EXPECT_EQ(nelBox(c->second.mappa, a.modulo, c->second.campo.NomeCampoPdf), atteso)
                << c->second.mappa.toStdString() << " module " << a.modulo << " " << a.codice.toStdString();
            ++controllati;
        }
    }
    ResetPipelinePdf();
    // The previous opener goes back in place, and the saved configuration after it, so the tests
    // that follow find both as they were.
    SetShellOpener(apri);
    PrgConf = salvato;
    // Expected values without a box field are passed over in silence, so this minimum shows that a
    // large number of them really were compared.
    EXPECT_GT(controllati, 300);
}
