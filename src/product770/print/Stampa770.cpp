/*
 * Prints the 770 declaration as PDF and writes a text summary of withholdings by tax code. The
 * selection window turns its ticks into StringaSelezione, which the trace writer receives and
 * every section of the print consults. For each declarant the installed writer first produces
 * trace files, then the pages are filled from them; the ST pages are the exception and are filled
 * straight from the database tables. The summary follows a path of its own: a batch run appends
 * each declarant's totals to one open text file, converted to PDF at the end. Both paths depend on
 * PrgConf.CurrDich being the declarant in hand.
 */
#include "product770/print/Stampa770.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibCentesimi.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "mainwindow/LibBatchForm.h"
#include "masks/LibDichiarazioneAnno.h"
#include "platform/Cp1252.h"
#include "platform/UiService.h"
#include "product770/Tabelle770.h"
#include "telematic/CreaTelematico.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPdfTelematico.h"
#include "telematic/RegistroTelematici.h"

#include <QDate>
#include <algorithm>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <map>
#include <vector>

// The chosen section codes, each closed by "#", for example "FR#ST#". It must be set before either
// GeneraModello770 routine runs, because the writer gets it when it opens and selezionato reads it
// during the print.
QString StringaSelezione;

namespace {

// The hooks of the trace writer, kept in a function-local static so that they exist on first use,
// whatever the start-up order of the program's units. Until ImpostaScrittoreTracce770 is called
// the hooks are tested and skipped.
TScrittoreTracce770& scrittore()
{
    static TScrittoreTracce770 s;
    return s;
}

// Copied from the window just before a print and read at the end of GeneraStampa7702025, where it
// decides whether the finished file is opened.
bool daMenu = false;

using TRiga = std::map<QString, QVariant>; // lower-case column name -> value

// Every row of a table for the declarant, in ascending key2; false when it does not open.
bool righeDichiarante(int idRes, const QString& codice, std::vector<TRiga>& righe, bool ordina = true)
{
    righe.clear();
    const QString tabella = GetNomeTabella(idRes, meNessuno);
    TRigheDichiarante lette;
    // An empty table name and a failed read both give false; a declarant without rows gives true
    // and an empty list, so callers can tell the two apart.
    if (tabella.isEmpty() || !LeggiRigheDichiarante(tabella, codice, lette, ordina, false))
        return false;
    for (const QVariantList& dati : lette.Dati) {
        TRiga r;
        // Values are matched to names by position. The names are stored as they come, while testo
        // and centesimiDi look them up in lower case, so they have to arrive in lower case.
        for (int c = 0; c < lette.Nomi.size(); ++c)
            r[lette.Nomi[c]] = dati[c];
        righe.push_back(std::move(r));
    }
    return true;
}

// The value of a column as text to print. A missing column reads like a null one, as an empty
// string, so a misspelt column name shows up only as an empty box.
QString testo(const TRiga& r, const QString& colonna)
{
    const auto it = r.find(colonna.toLower());
    if (it == r.end() || !it->second.isValid() || it->second.isNull())
        return QString();
    // Dates are turned into day/month/year here, whichever of the two date types the engine
    // returns, so that DATA columns reach scriviValore in one format.
    if (it->second.typeId() == QMetaType::QDate)
        return it->second.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (it->second.typeId() == QMetaType::QDateTime)
        return it->second.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    return it->second.toString().trimmed();
}

// Cents of an amount column; 0 when empty.
qint64 centesimiDi(const TRiga& r, const QString& colonna)
{
    const auto it = r.find(colonna.toLower());
    if (it == r.end() || !it->second.isValid() || it->second.isNull())
        return 0;
    qint64 c = 0;
    bool ok = false;
    // Text is converted straight to cents; only values that are already numeric pass through a
    // double. Text that cannot be read as an amount counts as 0.
    if (it->second.typeId() == QMetaType::QString)
        ok = centesimi::DaTesto(it->second.toString(), 2, c);
    else
        ok = centesimi::DaDouble(it->second.toDouble(), 2, c);
    return ok ? c : 0;
}

// The kind of a printed column, which decides its formatting and its alignment in scriviValore.
enum TGenere { TESTO, IMPORTO, DATA };

// One printed column: the ending that completes the database column name, and its kind. The
// position in the array matters as well, because it gives the PDF field number.
struct TColonnaST {
    const char* suffisso;
    TGenere genere;
};

const TColonnaST COLONNE_I_II[] = {{"001a", TESTO}, {"001b", TESTO}, {"002", IMPORTO}, {"006", IMPORTO},
                                   {"007", IMPORTO}, {"008", IMPORTO}, {"009", TESTO}, {"010", TESTO},
                                   {"011", TESTO},  {"014", DATA},    {"015", TESTO},   {"016", IMPORTO}};
// Ten columns a row, for rows 27 to 37; the step of 10 in StampaModuloST has to match this length.
const TColonnaST COLONNE_III[] = {{"001a", TESTO}, {"001b", TESTO}, {"002", IMPORTO}, {"006", IMPORTO},
                                  {"007", IMPORTO}, {"008", IMPORTO}, {"009", TESTO}, {"010", TESTO},
                                  {"011", TESTO},  {"014", DATA}};
// Twelve columns a row, for rows 39 to 49, with 003 and 004 in place of the 015 and 016 of the
// first table.
const TColonnaST COLONNE_IV[] = {{"001a", TESTO}, {"001b", TESTO}, {"002", IMPORTO}, {"003", IMPORTO},
                                 {"004", IMPORTO}, {"006", IMPORTO}, {"007", IMPORTO}, {"008", IMPORTO},
                                 {"009", TESTO},  {"010", TESTO},   {"011", TESTO},   {"014", DATA}};

void scriviValore(int campo, const QString& valore, TGenere genere)
{
    // An empty value skips both formatters and is written empty, so that a missing amount does not
    // depend on what they do with empty text.
    QString v = valore;
    if (genere == IMPORTO && !valore.isEmpty())
        FormattaImportoPdf(valore, 0, false, v);
    else if (genere == DATA && !valore.isEmpty())
        FormattaDataPdf(valore, 0, v);
    // Amounts get alignment 2, while texts and dates share alignment 1.
    const quint8 allineamento = genere == IMPORTO ? 2 : 1;
    // a value wider than its box is made smaller, never cut nor wrapped out of it
    FastScrivodatopdf(QString::number(campo), v, false, allineamento, 8, true, 0);
}

// One row of the page: the columns of the row, from the field number onwards.
template <size_t N>
void scriviRiga(const TRiga* r, const QString& prefisso, const TColonnaST (&colonne)[N], int primoCampo,
                const QString& routine)
{
    // Callers pass null for a line of the page that has no row; its boxes are then left unwritten.
    if (!r)
        return;
    try {
        // The field number advances for every column, empty ones included; otherwise the values
        // after an empty box would land one field too early.
        int campo = primoCampo;
        for (const TColonnaST& c : colonne) {
            // The prefix chooses the row and the ending the column: "st027" and "001a" give
            // "st027001a".
            const QString colonna = prefisso + QLatin1String(c.suffisso);
            QString v = testo(*r, colonna);
            // amounts leave the table as cents, whatever text the engine gives for a decimal
            if (c.genere == IMPORTO && !v.isEmpty())
                v = centesimi::Testo(centesimiDi(*r, colonna), 2);
            scriviValore(campo++, v, c.genere);
        }
    } catch (...) {
        // A failure costs the rest of this row only; the page goes on with the next one. The
        // routine name passed in serves this log entry.
        LogEccezione(routine);
    }
}

void scriviAnagrafica(const QString& codice, int primoCampo)
{
    // GetAnagraficaUnica fills the shared AUdati, which the three lines below read, so nothing may
    // load another card in between. Without a code or a card the three boxes stay empty.
    if (codice.isEmpty() || !GetAnagraficaUnica(codice))
        return;
    FastScrivodatopdf(QString::number(primoCampo), AUdati.Codice_Fiscale, false, 0, 9, true, 0);
    FastScrivodatopdf(QString::number(primoCampo + 1), AUdati.Cognome_denominazione, false, 0, 9, true, 0);
    FastScrivodatopdf(QString::number(primoCampo + 2), AUdati.Cod_st_estero, false, 0, 9, true, 0);
}

// The order in which codes enter StringaSelezione. It differs from the order of the check boxes:
// SV stands after ST here, but after SS in the window.
const QStringList CODICI_SELEZIONE = {QStringLiteral("FR"), QStringLiteral("SF"), QStringLiteral("SG"),
                                      QStringLiteral("SH"), QStringLiteral("SI"), QStringLiteral("SK"),
                                      QStringLiteral("SL"), QStringLiteral("SM"), QStringLiteral("SO"),
                                      QStringLiteral("SP"), QStringLiteral("SQ"), QStringLiteral("ST"),
                                      QStringLiteral("SV"), QStringLiteral("SX"), QStringLiteral("SY"),
                                      QStringLiteral("SS"), QStringLiteral("DI")};

// The closing "#" is part of the search, as StringaSelezioneDa writes it after every code.
bool selezionato(const QString& codice)
{
    return StringaSelezione.contains(codice + QLatin1Char('#'));
}

} // namespace

// Replaces the whole set of hooks, so a caller has to supply together all those it wants to keep.
void ImpostaScrittoreTracce770(const TScrittoreTracce770& Scrittore)
{
    scrittore() = Scrittore;
}

// The captions of the window's 17 boxes. Position links a box, its tick and its code, so this
// list, the Caselle array and the argument of StringaSelezioneDa must keep the same order.
const QStringList& SezioniSelezionabili770()
{
    static const QStringList s = {QStringLiteral("Frontespizio"), QStringLiteral("SF"), QStringLiteral("SG"),
                                  QStringLiteral("SH"), QStringLiteral("SI"), QStringLiteral("SK"),
                                  QStringLiteral("SL"), QStringLiteral("SM"), QStringLiteral("SO"),
                                  QStringLiteral("SP"), QStringLiteral("SQ"), QStringLiteral("ST"),
                                  QStringLiteral("SX"), QStringLiteral("SY"), QStringLiteral("SS"),
                                  QStringLiteral("SV"), QStringLiteral("DI")};
    return s;
}

// Turns the ticks into the selection string, in the order of CODICI_SELEZIONE. Ticks at positions
// 12 (SX) and 15 (SV) give "SV#SX#"; no tick gives an empty string, which Button3Click refuses.
QString StringaSelezioneDa(const std::array<bool, 17>& Spunte)
{
    QStringList spuntati;
    for (int i = 0; i < 17; ++i)
        if (Spunte[size_t(i)])
            spuntati << (i == 0 ? QStringLiteral("FR") : SezioniSelezionabili770()[i]);
    QString r;
    for (const QString& c : CODICI_SELEZIONE)
        if (spuntati.contains(c))
            r += c + QLatin1Char('#');
    return r;
}

QString PiePagina770()
{
    // Each part brings its own leading blank only when it is filled in, so an empty address leaves
    // no double space; the trim covers an empty company name.
    QString produttore = PrgConf.Copyright.Azienda;
    if (!PrgConf.Copyright.Indirizzo.isEmpty())
        produttore += QLatin1Char(' ') + PrgConf.Copyright.Indirizzo;
    if (!PrgConf.Copyright.Citta.isEmpty())
        produttore += QLatin1Char(' ') + PrgConf.Copyright.Citta;
    return produttore.trimmed() + QStringLiteral(" - Conforme al provvedimento del 24/02/2025");
}

// ---------------------------------------------------------------- window

TFormSelezioneModelli::TFormSelezioneModelli(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Selezione modelli 770"));
    auto* griglia = new QGridLayout;
    for (int i = 0; i < 17; ++i) {
        Caselle[size_t(i)] = new QCheckBox(SezioniSelezionabili770()[i], this);
        // Filled by columns of six: box 7 goes to row 1, column 1, and the third column holds the
        // last five.
        griglia->addWidget(Caselle[size_t(i)], i % 6, i / 6);
    }
    BtnSelezionaTutti = new QPushButton(QStringLiteral("&Seleziona Tutti"), this);
    BtnDeselezionaTutti = new QPushButton(QStringLiteral("&Deseleziona Tutti"), this);
    BtnStampa = new QPushButton(QStringLiteral("S&tampa"), this);
    BtnEsci = new QPushButton(QStringLiteral("&Esci"), this);
    auto* bottoni = new QHBoxLayout;
    for (QPushButton* b : {BtnSelezionaTutti, BtnDeselezionaTutti, BtnStampa, BtnEsci})
        bottoni->addWidget(b);
    griglia->setHorizontalSpacing(32);
    auto* l = new QVBoxLayout(this);
    l->addLayout(griglia);
    l->addSpacing(10);
    l->addLayout(bottoni);
    connect(BtnSelezionaTutti, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BtnDeselezionaTutti, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(BtnStampa, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(BtnEsci, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormSelezioneModelli::Button1Click()
{
    for (QCheckBox* c : Caselle)
        c->setChecked(true);
}

void TFormSelezioneModelli::Button2Click()
{
    for (QCheckBox* c : Caselle)
        c->setChecked(false);
}

// Starts the print of the ticked sections: for a batch of declarants when the window came from the
// menu, otherwise for the current declaration alone.
void TFormSelezioneModelli::Button3Click()
{
    // The print can show windows of its own and process events, so a second click may arrive
    // before the first print has returned.
    if (m_inStampa)
        return;
    std::array<bool, 17> spunte{};
    for (size_t i = 0; i < spunte.size(); ++i)
        spunte[i] = Caselle[i]->isChecked();
    const QString selezione = StringaSelezioneDa(spunte);
    // an empty list would make the writer write every section and print nothing
    if (selezione.isEmpty()) {
        ViewMessaggio({QStringLiteral("Selezionare almeno un quadro da stampare.")}, QString(), MSG_KIND_ATTENZIONE);
        return;
    }
    m_inStampa = true;
    // Both globals must be in place before the generators start, because the code they call reads
    // them and takes no such parameter.
    StringaSelezione = selezione;
    daMenu = E_stata_richiamata_da_menu;
    // InitPdfTotale comes before any declaration is printed, and DonePdfTotale closes the run with
    // the generator's result; one has to follow the other on both branches.
    InitPdfTotale();
    if (E_stata_richiamata_da_menu)
        DonePdfTotale(GeneraModello770(GetNomeTabella(ID_RES_FRONTESPIZIO_770, meNessuno)));
    else
        DonePdfTotale(GeneraModello770DaStatoQuadri());
    m_inStampa = false;
}

void SelezioneModelli(bool DaMenu)
{
    TFormSelezioneModelli form;
    // The flag is set between construction and exec, since the button handler reads it only when
    // the print is started.
    form.E_stata_richiamata_da_menu = DaMenu;
    Ui().exec(form);
}

// ---------------------------------------------------------------- print driver

bool GeneraModello770(const QString& NomeTabella)
{
    // Stays false when the batch throws, so the caller learns of the failure through the result
    // while the exception is logged here.
    bool risultato = false;
    try {
        TScrittoreTracce770& s = scrittore();
        // The hook is optional, but when it is there and answers false nothing is printed, and
        // Chiudi is not called for a writer that never opened.
        if (s.Apri && !s.Apri(StringaSelezione))
            return false;
        // The batch form calls GeneraStampa7702025 for the declarants taken from the frontispiece
        // table by their key1.
        risultato = ExecuteBatchForm(&GeneraStampa7702025, true, QStringList(), true, true, true,
                                     QStringLiteral("&Archivia"), QStringLiteral("Selezione"), false,
                                     QStringLiteral("key1"), NomeTabella);
        if (s.Chiudi)
            s.Chiudi();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GeneraModello770"), {QStringLiteral("Nome file: ") + NomeTabella});
    }
    return risultato;
}

// Prints the current declaration without the batch form, between the same opening and closing of
// the writer as GeneraModello770. The extended key is preferred to the real code, the same choice
// StampaModuloST makes for its rows.
bool GeneraModello770DaStatoQuadri()
{
    try {
        TScrittoreTracce770& s = scrittore();
        if (s.Apri && !s.Apri(StringaSelezione))
            return false;
        // kept in the documents folder, as the batch's "Archivia" keeps it: the
        // temporary folder goes with the program
        GeneraStampa7702025(PrgConf.CurrDich.CodFiscEsteso.isEmpty() ? PrgConf.CurrDich.CodFiscReale
                                                                     : PrgConf.CurrDich.CodFiscEsteso,
                            true, true);
        if (s.Chiudi)
            s.Chiudi();
    } catch (...) {
        LogEccezione(QStringLiteral("GeneraModello770DaStatoQuadri"));
    }
    return false;
}

// Prints one declarant: clears its old traces, has the writer produce new ones, fills the pages,
// then closes the PDF. Key is the stored key the writer reads by, while the traces are named by
// the real code in PrgConf.CurrDich, so both must refer to the same declaration. Exceptions are
// logged here and 0 is returned all the same.
int GeneraStampa7702025(const QString& Key, bool Checked, bool DocuWare)
{
    try {
        const QString cf = PrgConf.CurrDich.CodFiscReale;
        // the writer appends to the traces: an earlier print of the same declarant must not add up
        for (const char* tipo : {"B", "D", "E", "I", "J"})
            QFile::remove(NomeFileTraccia(cf, QLatin1String(tipo)));
        if (scrittore().Dichiarazione)
            scrittore().Dichiarazione(Key, DocuWare);

        QString file;
        FastInizializzaPdf(PrgConf.AppInfo.Sigla, cf, QStringLiteral("2025"), Checked, DocuWare, file);
        // Starts the page numbers of this declarant again; StampaModuloST carries the count on
        // from wherever the earlier pages left it.
        ContatorePagine = 0;
        const QString piede = PiePagina770();
        // every page is asked with the real code, the name of the traces
        if (selezionato(QStringLiteral("FR")))
            GeneraPdfDaTelematico(cf, QStringLiteral("QRT-2025-fro"), QStringLiteral("qrt-2025-fro"), file, piede, 2);
        // Module counts are asked after the writer has run, because they come from the traces it
        // has just written. Each record type carries several sections, so one count serves all the
        // sections of that type.
        const int nD = MaxModello(cf, QStringLiteral("D"));
        const int nE = MaxModello(cf, QStringLiteral("E"));
        const int nI = MaxModello(cf, QStringLiteral("I"));
        const int nJ = MaxModello(cf, QStringLiteral("J"));
        // Prints one section once for each module, from 1 to the count; a count of 0 prints
        // nothing even when the section is selected.
        auto sezione = [&](const QString& codice, const QString& nome, int moduli) {
            if (!selezionato(codice))
                return;
            for (int m = 1; m <= moduli; ++m)
                GeneraPdfDaTelematico(cf, nome, nome, file, piede, m);
        };
        for (const char* c : {"SF", "SG", "SH", "SI", "SK", "SL", "SM", "SO", "SP", "SQ"})
            sezione(QLatin1String(c), QStringLiteral("QRT-2025-") + QLatin1String(c), nE);
        // ST is drawn from the tables by its own routine, which needs the PDF already started; its
        // place here fixes where its pages fall.
        if (selezionato(QStringLiteral("ST")))
            StampaModuloST();
        sezione(QStringLiteral("SV"), QStringLiteral("QRT-2025-SV2"), nD);
        sezione(QStringLiteral("SX"), QStringLiteral("QRT-2025-SX"), nD);
        sezione(QStringLiteral("DI"), QStringLiteral("QRT-2025-DI"), nD);
        sezione(QStringLiteral("SY"), QStringLiteral("QRT-2025-SY"), nI);
        sezione(QStringLiteral("SS"), QStringLiteral("QRT-2025-SS"), nJ);

        QString descrittore;
        GetDatiDichiarantePdf(cf, descrittore);
        FastGeneraMostraPdf(file, descrittore);
        // From the menu the batch may go through many declarants, and none of their files is
        // opened here; a single print opens its file if it was really written.
        if (!daMenu && QFile::exists(file))
            RunShellOpen(file);
        MemorizzaTarga(Key, false, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GeneraStampa7702025"), {QStringLiteral("Key: ") + Key});
    }
    return 0;
}

void StampaModuloST()
{
    const QString c = PrgConf.CurrDich.CodFiscReale;
    const QString chiave = PrgConf.CurrDich.CodFiscEsteso.isEmpty() ? c : PrgConf.CurrDich.CodFiscEsteso;
    // the ST pages carry the watermark like every other page of the declaration
    const bool verificata = IsDichiarazioneVerificata(chiave);
    const QString piede = PiePagina770();

    // the tables hold the declaration's stored key, as the writer reads them: an extended
    // copy prints its own rows, and prints them without a base declaration
    std::vector<TRiga> estinti, st, st3, st2;
    if (!righeDichiarante(ID_RES_SOGGETTI_ESTINTI, chiave, estinti, false))
        return;
    // All the tables are read before the first page, so one that does not open leaves no
    // half-printed module. ID_RES_ST3 holds the rows from 26 on and ID_RES_ST2 those from 38 on,
    // against the order of their numbers.
    if (!righeDichiarante(ID_RES_ST, chiave, st) || !righeDichiarante(ID_RES_ST3, chiave, st3) ||
        !righeDichiarante(ID_RES_ST2, chiave, st2))
        return;
    // The empty first entry stands for the declarant, whose rows carry no subject in stxxx000.
    QStringList soggetti{QString()};
    for (const TRiga& e : estinti)
        soggetti << testo(e, QStringLiteral("cfestinto"));

    // Runs on across subjects: if the declarant fills two pages, the first extinct subject starts
    // at module 3.
    int paginaST = 0;
    for (const QString& s : soggetti) {
        // These point into the vectors read above, which therefore must not be changed or resized
        // while the pages are drawn.
        std::vector<const TRiga*> sez1, sez2, rec3, rec4;
        for (const TRiga& r : st) {
            if (testo(r, QStringLiteral("stxxx000")) != s)
                continue;
            const QString scelta = testo(r, QStringLiteral("stscelta"));
            if (scelta == QLatin1String("1"))
                sez1.push_back(&r);
            else if (scelta == QLatin1String("2"))
                sez2.push_back(&r);
        }
        for (const TRiga& r : st3)
            if (testo(r, QStringLiteral("stxxx000")) == s)
                rec3.push_back(&r);
        for (const TRiga& r : st2)
            if (testo(r, QStringLiteral("stxxx000")) == s)
                rec4.push_back(&r);
        const int pagine = std::max({ArrotondaPerEccesso(int(sez1.size()), 12), ArrotondaPerEccesso(int(sez2.size()), 12),
                                     int(rec3.size()), int(rec4.size())});
        // Null past the end, which scriviRiga accepts, so the shorter parts leave their boxes
        // empty on the later pages.
        auto elemento = [](const std::vector<const TRiga*>& v, size_t i) { return i < v.size() ? v[i] : nullptr; };
        for (int p = 1; p <= pagine; ++p) {
            ++paginaST;
            ++ContatorePagine;
            fastInitpagepdf(QStringLiteral("qrt-2025-ST.pdf"), piede, ContatorePagine, verificata);
            // The module number always has two digits: 7 prints as "07".
            const QString numero = QStringLiteral("%1").arg(paginaST % 100, 2, 10, QLatin1Char('0'));
            FastScrivodatopdf(QStringLiteral("1"), c, true, 0, 10, true, 0);
            // The declarant's code is repeated at the head of each later part of the page, just
            // before the fields of that part; the module number goes into the field that follows
            // each one.
            for (const char* f : {"149", "295", "412"})
                FastScrivodatopdf(QLatin1String(f), c, false, 0, 9, true, 0);
            FastScrivodatopdf(QStringLiteral("2"), numero, true, 2, 12, true, 0);
            for (const char* f : {"150", "296", "413"})
                FastScrivodatopdf(QLatin1String(f), numero, false, 2, 9, true, 0);
            const size_t primo = size_t(p - 1) * 12;
            const TRiga* r3 = elemento(rec3, size_t(p - 1));
            const TRiga* r4 = elemento(rec4, size_t(p - 1));
            // the subject and the flag of the page: section I, else section II, else rows 26-37
            QString campo3;
            QString campo4;
            for (const TRiga* r : {elemento(sez1, primo), elemento(sez2, primo)}) {
                if (!r)
                    continue;
                if (const QString v = testo(*r, QStringLiteral("stxxx000")); !v.isEmpty())
                    campo3 = v;
                if (const QString v = testo(*r, QStringLiteral("stxxx001")); !v.isEmpty())
                    campo4 = v;
            }
            if (r3)
                if (const QString v = testo(*r3, QStringLiteral("stxxx000")); !v.isEmpty())
                    campo3 = v;
            FastScrivodatopdf(QStringLiteral("3"), campo3, false, 0, 10, true, 0);
            FastScrivodatopdf(QStringLiteral("4"), campo4, false, 0, 10, true, 0);
            for (int i = 1; i <= 12; ++i) {
                scriviRiga(elemento(sez1, primo + size_t(i - 1)), QStringLiteral("stxxx"), COLONNE_I_II,
                           12 * (i - 1) + 5, QStringLiteral("Stampast"));
                // twelve columns a row: the rows fill 151 to 294 exactly
                scriviRiga(elemento(sez2, primo + size_t(i - 1)), QStringLiteral("stxxx"), COLONNE_I_II,
                           12 * (i - 1) + 151, QStringLiteral("Stampast2"));
                // column 12 ("Tesoreria") is numbered after the page's other fields
                for (const auto& [riga, campo] : {std::pair{elemento(sez1, primo + size_t(i - 1)), 550 + i},
                                                  std::pair{elemento(sez2, primo + size_t(i - 1)), 562 + i}})
                    if (riga && !testo(*riga, QStringLiteral("stxxx012")).isEmpty())
                        FastScrivodatopdf(QString::number(campo), QStringLiteral("X"), false, 1, 8, true, 0);
            }
            if (r3) {
                // Row 26 is laid out unlike the rows below it: two texts in 297 and 298, then the
                // three registry boxes 299 to 301.
                FastScrivodatopdf(QStringLiteral("297"), testo(*r3, QStringLiteral("st026001")), false, 0, 9, true, 0);
                FastScrivodatopdf(QStringLiteral("298"), testo(*r3, QStringLiteral("st026002")), false, 0, 9, true, 0);
                scriviAnagrafica(testo(*r3, QStringLiteral("st026003")), 299);
                // Rows 27 to 37, ten fields each: row 27 starts at 302 and row 37 ends at 411,
                // just before the repeated code in 412.
                for (int i = 1; i <= 11; ++i)
                    scriviRiga(r3, QStringLiteral("st0%1").arg(26 + i), COLONNE_III, 10 * (i - 1) + 302,
                               QStringLiteral("Stampast3"));
            }
            if (r4) {
                // Row 38 is laid out like row 26, with its registry boxes in 416 to 418.
                FastScrivodatopdf(QStringLiteral("414"), testo(*r4, QStringLiteral("st038001")), false, 0, 9, true, 0);
                FastScrivodatopdf(QStringLiteral("415"), testo(*r4, QStringLiteral("st038002")), false, 0, 9, true, 0);
                scriviAnagrafica(testo(*r4, QStringLiteral("st038003")), 416);
                for (int i = 1; i <= 11; ++i)
                    scriviRiga(r4, QStringLiteral("st0%1").arg(38 + i), COLONNE_IV, 12 * (i - 1) + 419,
                               QStringLiteral("Stampast4"));
            }
            FastDonePagePdf(QString(), ContatorePagine, false);
        }
    }
}

// ---------------------------------------------------------------- tax-code summary

namespace {

// Right-aligned in a column of that width, with a blank before it at least.
QString aDestra(const QString& testo, int larghezza)
{
    // A figure that fills its column still gets a blank: 14 characters in a width of 14 become 15.
    // The rest of the line moves right, but two figures never run together.
    return testo.size() >= larghezza ? QLatin1Char(' ') + testo : testo.rightJustified(larghezza);
}

// Every amount in one format: thousands dots and two decimals ("1.000,00", "234,56").
QString importo(qint64 centesimiValore)
{
    return FormatFloat(QStringLiteral("#,##0.00"), centesimi::ADouble(centesimiValore, 2));
}

QString fileRiepilogo()
{
    return GetDirectoryTemp() + QStringLiteral("listatributi.txt");
}

// Running totals of one tax code: the number of rows, and the amounts withheld and paid, in whole
// cents so that adding them up brings no rounding.
struct TTotale {
    qint64 righe = 0;
    qint64 operate = 0;
    qint64 versate = 0;
};

void accumula(std::map<QString, TTotale>& totali, const QString& codice, qint64 operate, qint64 versate)
{
    // The first row of a code creates its entry with zero totals. The map also sorts by code,
    // which gives the order of the printed lines.
    TTotale& t = totali[codice];
    ++t.righe;
    t.operate += operate;
    t.versate += versate;
}

} // namespace

// One line of the summary, with amounts in cents. The widths 14, 14, 18, 21 and 21 follow the
// heading in RigheRiepilogoCodiciTributo and must change with it. The last figure is paid minus
// withheld: 100000 withheld and 90000 paid give minus 10000 cents, a negative difference.
QString RigaTotaleTributo(const QString& Codice, qint64 Righe, qint64 Operate, qint64 Versate)
{
    // each figure ends under the end of its heading
    return Codice.leftJustified(14) + aDestra(IntToStr(Righe), 14) + aDestra(importo(Operate), 18)
           + aDestra(importo(Versate), 21) + aDestra(importo(Versate - Operate), 21);
}

bool RigheRiepilogoCodiciTributo(const QString& Key, const QString& CodiceFiscale, QStringList& Righe)
{
    // the surname or company name of the declarant's own frontispiece row
    QString cognome;
    const QString frontespizio = GetNomeTabella(ID_RES_FRONTESPIZIO_770, meNessuno);
    if (!frontespizio.isEmpty())
        cognome = SQLGetValoreCampo(frontespizio, QStringLiteral("key1"), Key, QStringLiteral("cognome"), QString(),
                                    false, varString)
                      .toString()
                      .trimmed();
    // Lines are added as the tables are read, so after a false return Righe holds the heading and
    // whatever was gathered before the table that did not open.
    Righe << QStringLiteral("RIEPILOGO TOTALE PER CODICE TRIBUTO DELLE RITENUTE OPERATE E DEI RELATIVI VERSAMENTI")
          << QStringLiteral("Codice fiscale: ") + CodiceFiscale
          << QStringLiteral("Cognome/Denominazione.: ") + cognome
          << QStringLiteral("Codice Tributo  Tot.Elementi      Rit. Operate         Rit. versate           Differenza")
          << QString(120, QLatin1Char('-'));
    std::vector<TRiga> st, st3, st4, sv;
    if (!righeDichiarante(ID_RES_ST, CodiceFiscale, st) || !righeDichiarante(ID_RES_ST3, CodiceFiscale, st3) ||
        !righeDichiarante(ID_RES_ST2, CodiceFiscale, st4))
        return false;
    // ST rows and the rows of the module records add up into the same totals, so a code found in
    // both prints one line.
    std::map<QString, TTotale> totaliST;
    for (const TRiga& r : st)
        accumula(totaliST, testo(r, QStringLiteral("stxxx011")), centesimiDi(r, QStringLiteral("stxxx002")),
                 centesimiDi(r, QStringLiteral("stxxx007")));
    // the rows kept one record per module: 27 to 37, and 39 to 49 counted the same way
    auto righeModulo = [&](const std::vector<TRiga>& records, int da, int a) {
        for (const TRiga& r : records)
            for (int riga = da; riga <= a; ++riga) {
                const QString p = QStringLiteral("st0%1").arg(riga);
                const QString codice = testo(r, p + QStringLiteral("011"));
                // Each record has fixed places for its rows; a place without a tax code is an
                // unused row and must not raise the count.
                if (!codice.isEmpty())
                    accumula(totaliST, codice, centesimiDi(r, p + QStringLiteral("002")),
                             centesimiDi(r, p + QStringLiteral("007")));
            }
    };
    // The first rows of the two records, 26 and 38, hold no amounts in this layout, so the
    // counting starts one row later.
    righeModulo(st3, 27, 37);
    righeModulo(st4, 39, 49);
    for (const auto& [codice, t] : totaliST)
        Righe << RigaTotaleTributo(codice, t.righe, t.operate, t.versate);
    if (!righeDichiarante(ID_RES_SV, CodiceFiscale, sv))
        return false;
    // SV keeps a map of its own: a code present in both ST and SV prints once in each block and is
    // not added together.
    std::map<QString, TTotale> totaliSV;
    for (const TRiga& r : sv)
        accumula(totaliSV, testo(r, QStringLiteral("svxxx011")), centesimiDi(r, QStringLiteral("svxxx002")),
                 centesimiDi(r, QStringLiteral("svxxx007")));
    for (const auto& [codice, t] : totaliSV)
        if (!codice.isEmpty())
            Righe << RigaTotaleTributo(codice, t.righe, t.operate, t.versate);
    Righe << QString() << QString() << QString(120, QLatin1Char('='));
    return true;
}

namespace {
// Hands the open file to the batch callback, whose signature has no room for it. It owns nothing
// and is set only while RiepilogoCodiciTributo runs its batch.
QFile* fileRiepilogoAperto = nullptr;
}

// Batch callback of the summary: appends one declarant's lines to the shared file. An exception is
// logged and the lines gathered so far are still written, so that the other declarants follow in
// the same file.
int RiepilogoCodiciTributoDichiarante(const QString& Key, bool Checked, bool DocuWare)
{
    Q_UNUSED(Checked);
    Q_UNUSED(DocuWare);
    QStringList righe;
    try {
        RigheRiepilogoCodiciTributo(Key, PrgConf.CurrDich.CodFiscReale, righe);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RiepilogoCodiciTributoDichiarante"), {QStringLiteral("Key: ") + Key});
    }
    // Lines end in CR LF, with one more after the last, so that the next declarant starts on a new
    // line. Characters outside code page 1252 cannot be kept.
    if (fileRiepilogoAperto && !righe.isEmpty())
        fileRiepilogoAperto->write(Cp1252::encodeLossy(righe.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    return 0;
}

// Runs the summary for the declarants chosen in the batch form. The file is emptied at the start,
// so the callbacks add up to one report holding this run alone.
void RiepilogoCodiciTributo()
{
    QFile f(fileRiepilogo());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ViewMessaggio({QStringLiteral("Impossibile scrivere il file: ") + f.fileName()}, QString(), MSG_KIND_ERRORE);
        return;
    }
    fileRiepilogoAperto = &f;
    bool eseguito = false;
    try {
        eseguito = ExecuteBatchForm(&RiepilogoCodiciTributoDichiarante, true, QStringList(), true, false, false,
                                    QString(), QStringLiteral("Selezione"), false, QStringLiteral("key1"),
                                    GetNomeTabella(ID_RES_FRONTESPIZIO_770, meNessuno));
    } catch (...) {
        LogEccezione(QStringLiteral("RiepilogoCodiciTributo"));
    }
    // Cleared before f goes out of scope, and also after an exception, since the catch above lets
    // control reach this line.
    fileRiepilogoAperto = nullptr;
    f.close();
    // The conversion reads the file by name, so it has to come after the close, which flushes the
    // last lines. A batch that reports false gives no PDF.
    if (eseguito)
        ConvertTextFileToPDF(fileRiepilogo(), PrgConf.Dirs.Documenti + QStringLiteral("listatributi.PDF"), 8, false,
                             true, false);
}
