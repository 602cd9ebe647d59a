// ST and SV: twelve payment rows a module (ST: twelve of section I and twelve of section
// II), the declarant's own rows first, then those of each extinct subject in the order
// of the extinct subjects' table; ST rows 26-37 and 38-49 one table row per module, in
// the modules of the row's own subject.

#include "product770/telematic/Elementi770.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "product770/Tabelle770.h"
#include "product770/telematic/Elementi770Comune.h"
#include "product770/telematic/Telematico770.h"

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace elementi770;

namespace {

// Modules used by the subjects already written in the current section, so the n-th module of the
// next subject is TotaleModuli + n. StampaQuadroST and StampaQuadroSV each start it again from 0.
int TotaleModuli = 0;

// The codes trimmed, without blanks or repeats, in element order. That order fixes the module
// numbers, so a code listed twice must not open a second run of modules.
QStringList SoggettiEstinti()
{
    const TRigheSezione e = LeggiRigheSezione(ID_RES_SOGGETTI_ESTINTI);
    QStringList l;
    for (int i = 0; i < e.Conta(); ++i) {
        const QString cf = e.Valore(i, QStringLiteral("cfestinto")).trimmed();
        if (!cf.isEmpty() && !l.contains(cf))
            l << cf;
    }
    return l;
}

// Rows naming a subject the extinct subjects' table lacks cannot belong to any module.
void SegnalaSoggettiMancanti(const TRigheSezione& r, const QString& colonna, const QStringList& soggetti,
                             const QString& sezione)
{
    for (int i = 0; i < r.Conta(); ++i) {
        // A blank code is no error: it marks a row of the declarant's own. The warning removes
        // nothing; the row stays out because the writers go only through the declarant and the
        // listed subjects.
        const QString cf = r.Valore(i, colonna).trimmed();
        if (!cf.isEmpty() && !soggetti.contains(cf))
            AvvisiGenerazione770() << QStringLiteral("%1 - quadro %2, riga %3: soggetto estinto %4 assente nella "
                                                     "tabella dei soggetti estinti, riga non inviata")
                                          .arg(PrgConf.CurrDich.CodFiscReale, sezione, QString::number(r.Elemento(i)), cf);
    }
}

// One payment row as form row rr of its module.
void RigaVersamento(const TRigheSezione& r, int i, const QString& modulo, const QString& sezione, int rr)
{
    const TColonneSezioneVersamento770& c = ColonneSezioneVersamento770(sezione);
    // The lists of c run in parallel, so k picks field, code and format together. Entry 0 is the
    // period, which the table keeps in two columns: month "03" and year "2024" are written as
    // "032024".
    for (qsizetype k = 0; k < c.Campi.size(); ++k) {
        const QString valore = k == 0 ? r.Valore(i, c.MesePeriodo).trimmed() + r.Valore(i, c.AnnoPeriodo).trimmed()
                                      : r.Valore(i, c.Campi[k]);
        Elemento(modulo, c.Codici[size_t(rr)][k], valore, c.Formati[k]);
    }
}

// Indexes of the rows of one subject, in table order; an empty soggetto picks the declarant's own.
// The stscelta column is read only when scelta is given, so SV, which has no such choice, can use
// this too.
QVector<int> Filtra(const TRigheSezione& r, const QString& colonnaSoggetto, const QString& soggetto,
                    const QString& scelta = QString())
{
    QVector<int> l;
    for (int i = 0; i < r.Conta(); ++i)
        if (r.Valore(i, colonnaSoggetto).trimmed() == soggetto
            && (scelta.isEmpty() || r.Valore(i, QStringLiteral("stscelta")).trimmed() == scelta))
            l << i;
    return l;
}

// Rounds up to whole modules of twelve rows: 0 rows give 0 modules, 12 give 1 and 13 give 2.
int Moduli(qsizetype righe)
{
    return int((righe + 11) / 12);
}

// The module of the k-th row (from 0) of tables 64 and 65 of a subject: the subject's own
// modules, counted from its first; StampaQuadroST sizes every subject's run of modules to
// hold them, so that a row never lands in another subject's module.
QHash<QString, int> PrimoModuloSoggetto;

// Used for counting only: each row of table 64 or 65 takes a module of its own, so the number of
// rows is the number of modules needed.
QVector<int> RigheSoggetto(const TRigheSezione& r, const QString& soggetto)
{
    return Filtra(r, QStringLiteral("stxxx000"), soggetto);
}

// Rows 26-37 (table 64) or 38-49 (table 65): one table row per module, in the modules of
// its own subject.
void ScriviTabellaModuli(int IdRes, int RigaCf, int PrimaRiga, const QString& Mappa, const QString& Etichetta)
{
    try {
        const TRigheSezione r = LeggiRigheSezione(IdRes);
        SegnalaSoggettiMancanti(r, QStringLiteral("stxxx000"), SoggettiEstinti(), QStringLiteral("ST"));
        // Rows of this table already written for each subject; a subject seen for the first time
        // starts from 0.
        QHash<QString, int> giaScritte;
        for (int i = 0; i < r.Conta(); ++i) {
            const QString soggetto = r.Valore(i, QStringLiteral("stxxx000")).trimmed();
            // The map is cleared and filled only by StampaQuadroST, which therefore has to run
            // first for the same declaration. A subject it did not meet has no modules, and its
            // row is skipped after the warning above.
            const auto primo = PrimoModuloSoggetto.constFind(soggetto);
            if (primo == PrimoModuloSoggetto.constEnd())
                continue;
            // With a first module of 5, the subject's first row goes to module 5 and its third to
            // module 7, even when rows of other subjects lie between them in the table.
            const QString modulo = QString::number(*primo + giaScritte[soggetto]++);
            BloccoAnagrafico(modulo, QStringLiteral("ST"), RigaCf, 3, TBlocco::S3,
                             r.Valore(i, Codice(QStringLiteral("st"), RigaCf, 3)));
            // Eleven form rows after the one with the codice fiscale: 27 to 37 for table 64, 39 to
            // 49 for table 65.
            for (int k = 0; k <= 10; ++k) {
                const QString base = Codice(QStringLiteral("st"), PrimaRiga + k, 1);
                const QString mese = r.Valore(i, base + QLatin1Char('a')).trimmed();
                const QString anno = r.Valore(i, base + QLatin1Char('b')).trimmed();
                QString periodo;
                // Month and year are joined as text when both are there, so "03" and "2024" give
                // "032024". With only one of them it goes through a number and loses its leading
                // zeros, "03" becoming "3", and with neither the period is "0".
                if (!mese.isEmpty() && !anno.isEmpty())
                    periodo = mese + anno;
                else
                    periodo = QString::number((mese.isEmpty() ? anno : mese).toLongLong());
                Elemento(modulo, base.toUpper(), periodo, QStringLiteral("N"));
            }
            // The row's other cells are left to the map, which leaves out the codice fiscale and
            // the split periods written above.
            TelematicoCorrente->Crea_Dettaglio(Mappa, r.Valori[i], r.Tabella, modulo);
        }
    } catch (...) {
        AnnotaErroreSezione(Etichetta);
        throw;
    }
}

} // namespace

// Column number, end of the field name and format of a payment row, shared by ST and SV. The
// period must stay first, because RigaVersamento joins month and year for entry 0. Columns 3 to 5
// and 13 are not listed, so no payment row writes them.
const QList<TColonnaVersamento770>& ColonneVersamento770()
{
    static const QList<TColonnaVersamento770> colonne = {
        {1, "001", "N"},   {2, "002", "VP"},  {6, "006", "VP"},  {7, "007", "VP"},
        {8, "008", "VP"},  {9, "009", "CB"},  {10, "010", "AN"}, {11, "011", "AN"},
        {12, "012", "CB"}, {14, "014", "D"},  {15, "015", "AN"}, {16, "016", "VP"}};
    return colonne;
}

// Field names and element codes are put together once for each section and kept, so that
// RigaVersamento only indexes them for each row. Any name other than "ST" gets the SV set.
const TColonneSezioneVersamento770& ColonneSezioneVersamento770(const QString& Sezione)
{
    auto fai = [](const char* s) {
        TColonneSezioneVersamento770 c;
        const QString p = QString::fromLatin1(s).toLower() + QStringLiteral("xxx");
        for (const TColonnaVersamento770& v : ColonneVersamento770()) {
            c.Campi << p + QLatin1String(v.Campo);
            c.Formati << QLatin1String(v.Formato);
        }
        // The first field is stxxx001 or svxxx001, so the month is read from stxxx001a and the
        // year from stxxx001b.
        c.MesePeriodo = c.Campi.first() + QLatin1Char('a');
        c.AnnoPeriodo = c.Campi.first() + QLatin1Char('b');
        // Codici is indexed by form row, then by position in the column list: row 2 and the third
        // column give ST002006. It has to reach row 25, the last that StampaQuadroST asks for.
        for (int r = 0; r < int(c.Codici.size()); ++r)
            for (const TColonnaVersamento770& v : ColonneVersamento770())
                c.Codici[size_t(r)] << Codice(QLatin1String(s), r, v.Colonna);
        return c;
    };
    static const TColonneSezioneVersamento770 st = fai("ST"), sv = fai("SV");
    return Sezione == QLatin1String("ST") ? st : sv;
}

// Gives each subject a run of consecutive modules, long enough for whichever of its four sets of
// rows needs the most. With 30 rows of section I, 5 of section II, 4 in table 64 and none in table
// 65, the needs are 3, 1, 4 and 0, so it gets 4 modules and the next subject starts at the fifth.
void StampaQuadroST()
{
    const QStringList estinti = SoggettiEstinti();
    const TRigheSezione r = LeggiRigheSezione(ID_RES_ST);
    const TRigheSezione r26 = LeggiRigheSezione(ID_RES_ST3);
    const TRigheSezione r38 = LeggiRigheSezione(ID_RES_ST2);
    SegnalaSoggettiMancanti(r, QStringLiteral("stxxx000"), estinti, QStringLiteral("ST"));
    // Both outlive the call, so what the previous declaration left must go before the first
    // subject is placed.
    TotaleModuli = 0;
    PrimoModuloSoggetto.clear();
    // One turn more than there are extinct subjects: turn 0 has an empty code and stands for the
    // declarant.
    for (qsizetype g = 0; g <= estinti.size(); ++g) {
        const QString soggetto = g == 0 ? QString() : estinti[g - 1];
        const QVector<int> sez1 = Filtra(r, QStringLiteral("stxxx000"), soggetto, QStringLiteral("1"));
        const QVector<int> sez2 = Filtra(r, QStringLiteral("stxxx000"), soggetto, QStringLiteral("2"));
        // a subject's rows 26-49 need modules of its own too, even without payment rows
        const int m = std::max({Moduli(sez1.size()), Moduli(sez2.size()), int(RigheSoggetto(r26, soggetto).size()),
                                int(RigheSoggetto(r38, soggetto).size())});
        // Entered even when m is 0. Such a subject shares its number with the next one, but it has
        // no row in tables 64 and 65 to look it up.
        PrimoModuloSoggetto.insert(soggetto, TotaleModuli + 1);
        // the flag of the group: its first section I row, else its first section II row
        const int primaRiga = !sez1.isEmpty() ? sez1.first() : !sez2.isEmpty() ? sez2.first() : -1;
        for (int n = 1; n <= m; ++n) {
            const QString modulo = QString::number(TotaleModuli + n);
            CFEstintoCorrente = soggetto;
            Elemento(modulo, QStringLiteral("ST001001"), soggetto, QStringLiteral("A"));
            // The row index is -1 for a subject whose modules are there only for its rows in table
            // 64 or 65.
            Elemento(modulo, QStringLiteral("ST001002"), r.Valore(primaRiga, QStringLiteral("stxxx001")),
                     QStringLiteral("N1"));
            for (int j = 0; j < 12; ++j) {
                const qsizetype p = qsizetype(12) * (n - 1) + j;
                if (p < sez1.size()) {
                    try {
                        RigaVersamento(r, sez1[p], modulo, QStringLiteral("ST"), j + 2);
                    } catch (...) {
                        AnnotaErroreSezione(QStringLiteral("StampastSez1"));
                        throw;
                    }
                }
            }
            for (int j = 0; j < 12; ++j) {
                const qsizetype p = qsizetype(12) * (n - 1) + j;
                if (p < sez2.size()) {
                    try {
                        RigaVersamento(r, sez2[p], modulo, QStringLiteral("ST"), j + 14);
                    } catch (...) {
                        AnnotaErroreSezione(QStringLiteral("StampastSez2"));
                        throw;
                    }
                }
            }
        }
        // Moves on only after the whole group, since the module numbers in the loop above count
        // from the old total.
        TotaleModuli += m;
    }
}

// Same plan as StampaQuadroST with a single set of twelve rows, form rows 2 to 13. A subject
// without SV rows gets no module, and nothing here touches PrimoModuloSoggetto, so the ST modules
// stay as they were placed.
void StampaQuadroSV()
{
    const QStringList estinti = SoggettiEstinti();
    const TRigheSezione r = LeggiRigheSezione(ID_RES_SV);
    SegnalaSoggettiMancanti(r, QStringLiteral("svxxx000"), estinti, QStringLiteral("SV"));
    TotaleModuli = 0;
    for (qsizetype g = 0; g <= estinti.size(); ++g) {
        const QString soggetto = g == 0 ? QString() : estinti[g - 1];
        const QVector<int> righe = Filtra(r, QStringLiteral("svxxx000"), soggetto);
        const int m = Moduli(righe.size());
        for (int n = 1; n <= m; ++n) {
            const QString modulo = QString::number(TotaleModuli + n);
            CFEstintoCorrente = soggetto;
            Elemento(modulo, QStringLiteral("SV001001"), soggetto, QStringLiteral("A"));
            // The list cannot be empty here: the loop runs only when there is at least one module,
            // which takes at least one row.
            Elemento(modulo, QStringLiteral("SV001002"), r.Valore(righe.first(), QStringLiteral("svxxx001")),
                     QStringLiteral("N1"));
            for (int j = 0; j < 12; ++j) {
                const qsizetype p = qsizetype(12) * (n - 1) + j;
                if (p < righe.size()) {
                    try {
                        RigaVersamento(r, righe[p], modulo, QStringLiteral("SV"), j + 2);
                    } catch (...) {
                        AnnotaErroreSezione(QStringLiteral("Stampasv2"));
                        throw;
                    }
                }
            }
        }
        TotaleModuli += m;
    }
}

// Table 64: codice fiscale in form row 26, periods from row 27. It relies on the modules
// StampaQuadroST has placed.
void StampaQuadroST3()
{
    ScriviTabellaModuli(ID_RES_ST3, 26, 27, QStringLiteral("QRT-2025-ST3"), QStringLiteral("Stampa Quadro ST 3"));
}

// Table 65, in the same way: codice fiscale in form row 38, periods from row 39, counting again
// from each subject's first module.
void StampaQuadroST2()
{
    ScriviTabellaModuli(ID_RES_ST2, 38, 39, QStringLiteral("QRT-2025-ST2"), QStringLiteral("Stampa Quadro ST 2"));
}
