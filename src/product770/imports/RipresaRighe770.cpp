#include "product770/imports/RipresaRighe770.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/DataSet.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "database/locks/AttesaBlocchi.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibCentesimi.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibCodiceFiscale.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "product770/Tabelle770.h"
#include "product770/imports/Ripresa770.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Elementi770Comune.h"
#include "telematic/CreaTelematico.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <span>

namespace ripresa770 {

namespace {

using controlli770::IsFormatoImporto;

// "ST002" or "SV002" (rows 0 to 99), made once.
const QString& RigaSezione(const char* sezione, int riga)
{
    // Row 2 gives "ST002", the five characters that HaPrefisso is asked for.
    auto righe = [](const char* s) {
        std::array<QString, 100> r;
        for (int j = 0; j < 100; ++j)
            r[size_t(j)] = QLatin1String(s) + QStringLiteral("%1").arg(j, 3, 10, QLatin1Char('0'));
        return r;
    };
    // Built at the first call and kept, so the returned reference stays valid. riga must be
    // between 0 and 99, as it is not checked, and any section whose second letter is not T gets
    // the SV names.
    static const std::array<QString, 100> st = righe("ST"), sv = righe("SV");
    return (sezione[1] == 'T' ? st : sv)[size_t(riga)];
}

// The value a field gets from an element written in a format; empty: leave the field.
QString ValoreDaFormato(const QString& valore, const QString& formato, bool virgola)
{
    // Emptiness is tested first so that no conversion sees an empty text. The callers leave the
    // column alone when nothing comes back.
    if (valore.isEmpty())
        return QString();
    if (formato == QLatin1String("CB"))
        return CasellaDaTelematico(valore);
    if (formato == QLatin1String("D") || formato == QLatin1String("DT"))
        return DataDaTelematico(valore);
    // The decimal comma is added only to formats that count as amounts, and only when the caller's
    // option asks for it; otherwise the digits pass as they are in the file.
    if (virgola && IsFormatoImporto(formato))
        return ConVirgolaDecimale(valore);
    return valore;
}

// The frontispiece columns record B carries, with their positions in the record.
enum TTipoB { BA, BC, BN, BD };
// posizione counts from 1, so the field starts at byte posizione - 1 of the record. BA and BN are
// copied as text, BC is converted as a box and BD as a date.
struct TCampoB {
    const char* colonna;
    int posizione, lunghezza;
    TTipoB tipo;
};

// Made at the first call, then shared by every declarant. Fields that follow one another regularly
// are added by the loops below, where the order of the names sets the position: a name moved or
// inserted shifts all those after it.
const QList<TCampoB>& CampiRecordB()
{
    static const QList<TCampoB> campi = [] {
        QList<TCampoB> l{{"protseparata", 91, 23, BN},
                         {"correttiva", 114, 1, BC},
                         {"integrativ", 115, 1, BC},
                         {"eventi", 276, 2, BN},
                         {"casipart", 278, 1, BC},
                         {"stato", 503, 1, BN},
                         {"situazione", 506, 1, BN},
                         {"cfdicastero", 507, 11, BN},
                         {"cfrappr", 797, 16, BA},
                         {"codcarica", 813, 2, BN},
                         {"datacarica", 815, 8, BD},
                         {"datafallim", 1087, 8, BD},
                         {"cfsocieta", 1095, 11, BN},
                         {"tipoinvio", 1130, 1, BN},
                         {"quadross", 1145, 1, BC},
                         {"quadrodi", 1146, 1, BC},
                         {"incarsepar", 1196, 1, BC},
                         {"noprospetti", 1197, 1, BN},
                         {"firmarevisione", 1288, 1, BC},
                         {"attestazione", 1289, 1, BC},
                         {"sitparticolari", 1497, 2, BN},
                         {"key16", 1713, 1, BC},
                         {"ricezioneavviso", 1714, 1, BC},
                         {"key4", 1715, 16, BA},
                         {"key6", 1736, 1, BN},
                         {"key5", 1737, 8, BD},
                         {"key17", 1745, 1, BC},
                         {"cfrespcaf", 1746, 16, BA},
                         {"cfcaf", 1762, 11, BN},
                         {"cfprofessionista", 1773, 16, BA},
                         {"firmavisto", 1789, 1, BC}};
        // Fourteen boxes of one character, 1131 to 1144, ending just before quadross at 1145.
        int p = 1131;
        for (const char* q : {"quadrosf", "quadrosg", "quadrosh", "quadrosi", "quadrosk", "quadrosl", "quadrosm",
                              "quadroso", "quadrosp", "quadrosq", "quadrost", "quadrosv", "quadrosx", "quadrosy"})
            l << TCampoB{q, p++, 1, BC};
        // Five more boxes, 1147 to 1151, ending just before the first sep block.
        p = 1147;
        for (const char* q : {"dipendente", "autonomo", "capitali", "locbrevi", "altrerit"})
            l << TCampoB{q, p++, 1, BC};
        static const char* const sep[2][7] = {
            {"sepcf1", "sepsost1", "sepdip1", "sepaut1", "sepcap1", "seplocbrevi1", "sepaltrerit1"},
            {"sepcf2", "sepsost2", "sepdip2", "sepaut2", "sepcap2", "seplocbrevi2", "sepaltrerit2"}};
        // Each block takes 22 characters: a 16-character code, then six boxes. With base 1152 the
        // code fills 1152-1167 and, k starting at 1, the boxes fall at 1168 to 1173, right before
        // the second base, 1174.
        for (int s = 0; s < 2; ++s) {
            const int base = s == 0 ? 1152 : 1174;
            l << TCampoB{sep[s][0], base, 16, BA};
            for (int k = 1; k < 7; ++k)
                l << TCampoB{sep[s][k], base + 15 + k, 1, BC};
        }
        static const char* const rev[5][3] = {{"revfirma1", "revcf1", "revsogg1"},
                                              {"revfirma2", "revcf2", "revsogg2"},
                                              {"revfirma3", "revcf3", "revsogg3"},
                                              {"revfirma4", "revcf4", "revsogg4"},
                                              {"revfirma5", "revcf5", "revsogg5"}};
        // Five blocks of 18 characters: a box, a 16-character code and one digit. The first holds
        // them at 1198, 1199-1214 and 1215; the last starts at 1270 and ends at 1287, just before
        // firmarevisione.
        for (int r = 0; r < 5; ++r) {
            const int base = 1198 + 18 * r;
            l << TCampoB{rev[r][0], base, 1, BC} << TCampoB{rev[r][1], base + 1, 16, BA}
              << TCampoB{rev[r][2], base + 17, 1, BN};
        }
        return l;
    }();
    return campi;
}

} // namespace

// Returns true only when the value was stored. An empty value or a column the table lacks gives
// false without any fault, so callers can pass optional elements without testing them. record and
// codice serve only to say where a bad value is.
bool TRipresa::imposta(const TTabellaImport& t, TRigaNuova& riga, const QString& campo, const QString& valore,
                       int record, const QString& codice, TErrori* errori)
{
    if (valore.isEmpty())
        return false;
    const int indice = t.Indice(campo);
    if (indice < 0)
        return false;
    const TFieldDef& def = t.Campi[indice];
    // With a collector the fault is recorded and the column stays unset, so one pass can report
    // many. Without one the exception stops the building of the declarant.
    auto sbagliato = [&](const QString& motivo) {
        if (!errori)
            throw EConvertError(TErrori::Descrizione(record, codice, valore, motivo));
        errori->Elemento(record, codice, valore, motivo);
        return false;
    };
    // The length is checked before the conversion, so that the operator reads both the actual
    // length and the limit. A text column with no declared size is not limited here. TipoDaMotivo
    // recognises this reason by its first words.
    if (def.DataType == ftString && def.Size > 0 && valore.size() > def.Size)
        return sbagliato(QStringLiteral("testo di %1 caratteri, il campo %2 ne contiene al massimo %3")
                             .arg(valore.size())
                             .arg(def.Name)
                             .arg(def.Size));
    QVariant v;
    // Only EDatabaseError is taken as a fault of the value; any other exception goes up to the
    // caller even when faults are being collected.
    try {
        v = ConvertiValoreCampo(QVariant(valore), def);
    } catch (const EDatabaseError&) {
        return sbagliato(QStringLiteral("valore non valido per il campo %1").arg(def.Name));
    }
    riga.Imposta(indice, v);
    return true;
}

// A period fills two columns, base plus "a" for the month and base plus "b" for the year.
void TRipresa::periodo(const TTabellaImport& t, TRigaNuova& riga, const QString& base, const TElementi& e,
                       const QString& codice, TErrori* errori)
{
    const QString p = e.Valore(codice);
    if (p.isEmpty())
        return;
    const int record = e.Record(codice);
    // month and year, or the one of the two that was typed
    if (p.size() == 6) {
        // "032024" gives "03" and "2024".
        imposta(t, riga, base + QLatin1Char('a'), p.left(2), record, codice, errori);
        imposta(t, riga, base + QLatin1Char('b'), p.mid(2), record, codice, errori);
    } else {
        // The length tells which half was typed: "03" goes to the month, "2024" to the year. Any
        // other length above two also goes to the year column, where imposta checks it.
        imposta(t, riga, base + (p.size() <= 2 ? QLatin1Char('a') : QLatin1Char('b')), p, record, codice, errori);
    }
}

// A payment row of ST or SV from its form row's elements.
void TRipresa::rigaVersamento(const TTabellaImport& t, TRigaNuova& riga, const TElementi& e, const QString& sezione,
                              int rr, TErrori* errori)
{
    // The codes of form row rr, the columns and the formats are parallel lists: position k means
    // the same field in all three.
    const TColonneSezioneVersamento770& c = ColonneSezioneVersamento770(sezione);
    const QList<QString>& codici = c.Codici[size_t(rr)];
    for (qsizetype k = 0; k < codici.size(); ++k) {
        const QString& codice = codici[k];
        if (!e.Ha(codice))
            continue;
        // The first field of the list is the period, which spreads over two columns and so cannot
        // go through the single call below.
        if (k == 0) {
            periodo(t, riga, c.Campi[k], e, codice, errori);
            continue;
        }
        const QString v = ValoreDaFormato(e.Valore(codice), c.Formati[k], m_opzioni.InserisciVirgola);
        imposta(t, riga, c.Campi[k], v, e.Record(codice), codice, errori);
    }
}

// ST rows 2-25 or SV rows 2-13: one table row per form row that has elements.
void TRipresa::righeVersamento(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const char* sezione,
                               int ultima, const TModuli& d, TErrori* errori, bool registra)
{
    const QString s = QLatin1String(sezione);
    // The columns shared by the rows of a module are named from this prefix: "stxxx000" for ST,
    // "svxxx000" for SV.
    const QString p = s.toLower() + QStringLiteral("xxx");
    // the module's extinct subject and flag belong to each of its rows
    const std::pair<QString, QString> modulo[] = {{s + QStringLiteral("001001"), p + QStringLiteral("000")},
                                                  {s + QStringLiteral("001002"), p + QStringLiteral("001")}};
    const bool st = s == QLatin1String("ST");
    // Numbers the rows across all modules without restarting: rows 2 and 3 of module 1 and row 2
    // of module 2 get 1, 2 and 3. It rises only for form rows that hold a value, so there are no
    // gaps.
    int key2 = 0;
    // The map keeps the modules in ascending number, whatever their order in the file, so the
    // numbering is the same at every run.
    for (const auto& [numero, e] : d) {
        for (int j = 2; j <= ultima; ++j) {
            if (!e.HaPrefisso(RigaSezione(sezione, j)))
                continue;
            if (registra)
                Log(QStringLiteral("Importazione quadro ") + s + QStringLiteral(" rigo: ") + NumeroConZeri(j, 3));
            TRigaNuova riga;
            imposta(t, riga, QStringLiteral("key2"), QString::number(++key2), 0, QString(), errori);
            // Form rows 2 to 13 are marked "1" and 14 to 25 "2"; SV rows get no such mark.
            if (st)
                imposta(t, riga, QStringLiteral("stscelta"), j <= 13 ? QStringLiteral("1") : QStringLiteral("2"), 0,
                        QString(), errori);
            for (const auto& [codice, campo] : modulo)
                imposta(t, riga, campo, e.Valore(codice), e.Record(codice), codice, errori);
            rigaVersamento(t, riga, e, s, j, errori);
            righe.push_back(std::move(riga));
        }
    }
}

// The fields of a row that the writer's map fills, from the module's elements.
void TRipresa::daMappa(const TTabellaImport& t, TRigaNuova& riga, const QList<TVoceMappa>& mappa, const TElementi& e,
                       TErrori* errori)
{
    // Colonna counts from 1, hence the - 1 on access, and must not be 0. An entry past the last
    // column of the table is skipped.
    for (const TVoceMappa& v : mappa) {
        if (!e.Ha(v.Codice))
            continue;
        const QString valore = ValoreDaFormato(e.Valore(v.Codice), v.Formato, m_opzioni.InserisciVirgola);
        if (!valore.isEmpty() && v.Colonna <= t.Campi.size())
            imposta(t, riga, t.Campi[v.Colonna - 1].Name, valore, e.Record(v.Codice), v.Codice, errori);
    }
}

// Rows 26-37 or 38-49: one table row per module that holds any of them.
void TRipresa::moduliST(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const QList<TVoceMappa>& mappa,
                        int rigaCf, int primaRiga, const TModuli& d, TErrori* errori, bool registra)
{
    // Counts the rows made, not the modules: if only modules 1 and 3 hold these form rows, they
    // get 1 and 2.
    int key2 = 0;
    for (const auto& [modulo, e] : d) {
        bool presente = false;
        // The range runs from the row of the codice fiscale to the last of the eleven payment
        // rows: 26 to 37 when primaRiga is 27, 38 to 49 when it is 39. One filled row is enough to
        // make the table row.
        for (int j = rigaCf; j <= primaRiga + 10 && !presente; ++j)
            presente = e.HaPrefisso(RigaSezione("ST", j));
        if (!presente)
            continue;
        if (registra)
            Log(QStringLiteral("Importazione quadro ST rigo: ") + NumeroConZeri(rigaCf, 3));
        TRigaNuova riga;
        imposta(t, riga, QStringLiteral("key2"), QString::number(++key2), 0, QString(), errori);
        const QString estinto = QStringLiteral("ST001001");
        imposta(t, riga, QStringLiteral("stxxx000"), e.Valore(estinto), e.Record(estinto), estinto, errori);
        // Here the column has the same name as the element, in lower case.
        const QString codiceCf = elementi770::Codice(QStringLiteral("ST"), rigaCf, 3);
        imposta(t, riga, codiceCf.toLower(), e.Valore(codiceCf), e.Record(codiceCf), codiceCf, errori);
        // Eleven payment rows lie side by side in one table row, each with its own period. The
        // periods are set here because one element fills two columns; the other fields come from
        // the map.
        for (int k = 0; k <= 10; ++k) {
            const QString base = elementi770::Codice(QStringLiteral("st"), primaRiga + k, 1);
            periodo(t, riga, base, e, base.toUpper(), errori);
        }
        daMappa(t, riga, mappa, e, errori);
        righe.push_back(std::move(riga));
    }
}

// SX from the D records, SY from the I records: the row of each module that holds
// elements of the section, filled by the writer's map.
void TRipresa::perModulo(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const QList<TVoceMappa>& mappa,
                         const QString& sezione, const TModuli& moduli, TErrori* errori, bool registra)
{
    for (const auto& [modulo, e] : moduli) {
        if (!e.HaPrefisso(sezione))
            continue;
        if (registra)
            Log(QStringLiteral("Importazione quadro ") + sezione);
        TRigaNuova riga;
        // Unlike in ST and SV, key2 is the module's own number: modules 1 and 3 keep 1 and 3 even
        // when module 2 has nothing in this section.
        imposta(t, riga, QStringLiteral("key2"), QString::number(modulo), 0, QString(), errori);
        daMappa(t, riga, mappa, e, errori);
        righe.push_back(std::move(riga));
    }
}

// Record B back into the frontispiece columns it was written from.
void TRipresa::frontespizio(const TDichiarazioneFile& d, TRigheDichiarante& r, TErrori* errori)
{
    const char* b = d.B.constData();
    // The first name decides where the other name is read. When it is present, the surname is in
    // 116-139; when it is blank, the 60 characters from 160 hold the whole name. The fault
    // positions passed further down follow the same choice.
    const QString nome = CampoPosizionale(b, 140, 20);
    r.Cognome = nome.isEmpty() ? CampoPosizionale(b, 160, 60) : CampoPosizionale(b, 116, 24);
    r.Nome = nome;
    // The place of a fault is written as a range, such as "91-113" for 23 characters from 91. The
    // hyphen is what makes TErrori::Descrizione say positions instead of element.
    auto campo = [&](const QString& colonna, const QString& valore, int posizione, int lunghezza) {
        if (!valore.isEmpty())
            imposta(m_fr, r.Frontespizio, colonna, valore, d.RecordB,
                    QString::number(posizione) + QLatin1Char('-') + QString::number(posizione + lunghezza - 1), errori);
    };
    campo(QStringLiteral("cognome"), r.Cognome, nome.isEmpty() ? 160 : 116, nome.isEmpty() ? 60 : 24);
    campo(QStringLiteral("nome"), r.Nome, 140, 20);
    for (const TCampoB& c : CampiRecordB()) {
        // most fields are blank: nothing to read
        if (std::all_of(b + c.posizione - 1, b + c.posizione - 1 + c.lunghezza, [](char x) { return x == ' '; }))
            continue;
        // A field of zeros only comes back empty, so its column is left unset just as for a blank
        // one.
        const QString v = CampoPosizionale(b, c.posizione, c.lunghezza);
        QString valore;
        switch (c.tipo) {
        case BA:
        case BN:
            valore = v;
            break;
        case BC:
            valore = CasellaDaTelematico(v);
            break;
        case BD:
            valore = DataDaTelematico(v);
            break;
        }
        campo(QLatin1String(c.colonna), valore, c.posizione, c.lunghezza);
    }
}

// Rows are appended, so r must arrive empty or the declarant's rows would be doubled. The options
// choose only which sections are logged, not which are built. Last, each extinct subject enters
// r.Estinti once, even if several modules or both ST and SV name it.
void TRipresa::costruisci(const TDichiarazioneFile& d, TRigheDichiarante& r, TErrori* errori, bool registra)
{
    frontespizio(d, r, errori);
    // every section is built, for its checks; the log names those the import writes
    const bool st = registra && m_opzioni.QuadroST;
    // ST goes into three tables: form rows 2-25 give one table row each, while 26-37 and 38-49
    // give one per module.
    righeVersamento(m_st, r.ST, "ST", 25, d.D, errori, st);
    moduliST(m_st3, r.ST3, m_mappaST3, 26, 27, d.D, errori, st);
    moduliST(m_st2, r.ST2, m_mappaST2, 38, 39, d.D, errori, st);
    righeVersamento(m_sv, r.SV, "SV", 13, d.D, errori, registra && m_opzioni.QuadroSV);
    // key2 as the column holds it: a number in SX, a text in SY
    perModulo(m_sx, r.SX, m_mappaSX, QStringLiteral("SX"), d.D, errori, registra && m_opzioni.QuadroSX);
    perModulo(m_sy, r.SY, m_mappaSY, QStringLiteral("SY"), d.I, errori, registra && m_opzioni.QuadroSY);
    // the extinct subjects the modules name, ST's first, in the order of the modules
    for (const QString& codice : {QStringLiteral("ST001001"), QStringLiteral("SV001001")})
        for (const auto& [modulo, e] : d.D)
            if (const QString cf = e.Valore(codice); !cf.isEmpty() && !r.Estinti.contains(cf))
                r.Estinti << cf;
}

} // namespace ripresa770
