#include "product770/imports/RipresaTelematico770.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/UniDataSet.h"
#include "database/schema/LibStatoQuadri.h"
#include "product770/Tabelle770.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Elementi770Comune.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr qint64 LUNGHEZZA_RECORD = 1900;
constexpr int ELEMENTI_PER_RECORD = 75;
const QString CODICE_FORNITURA = QStringLiteral("77025");

// ---- the file

class TFileFornitura {
public:
    bool Apri(const QString& nome)
    {
        m_file.setFileName(nome);
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_dimensione = m_file.size();
        if (m_dimensione > 0) {
            m_dati = reinterpret_cast<const char*>(m_file.map(0, m_dimensione));
            if (!m_dati) {
                m_copia = m_file.readAll();
                m_dati = m_copia.constData();
            }
        }
        return true;
    }
    qint64 Dimensione() const { return m_dimensione; }
    int Record() const { return int(m_dimensione / LUNGHEZZA_RECORD); }
    // Record n, counting from 1.
    const char* operator[](int n) const { return m_dati + (n - 1) * LUNGHEZZA_RECORD; }

private:
    QFile m_file;
    qint64 m_dimensione = 0;
    const char* m_dati = nullptr;
    QByteArray m_copia;
};

// Characters posizione .. posizione+lunghezza-1: empty when all are "0", else without
// outer blanks and control characters.
QString CampoPosizionale(const char* r, int posizione, int lunghezza)
{
    const QByteArray b(r + posizione - 1, lunghezza);
    if (b.count('0') == b.size())
        return QString();
    QString t = Cp1252::decode(b);
    qsizetype i = 0, j = t.size();
    while (i < j && t.at(i).unicode() <= ' ')
        ++i;
    while (j > i && t.at(j - 1).unicode() <= ' ')
        --j;
    return t.mid(i, j - i);
}

QString CodiceFiscaleRecord(const char* r)
{
    return CampoPosizionale(r, 2, 16).remove(QLatin1Char(' '));
}

// ---- elements

// The elements of one module of one record type, in file order: a value and its
// continuations joined raw, so that a blank at the end of a piece stays inside the text.
struct TElementi {
    QHash<QString, QString> Grezzi;
    QString Ultimo;

    QString Valore(const QString& codice) const { return Grezzi.value(codice).trimmed(); }
    bool HaPrefisso(const QString& prefisso) const
    {
        for (auto it = Grezzi.cbegin(); it != Grezzi.cend(); ++it)
            if (it.key().startsWith(prefisso) && !it.value().trimmed().isEmpty())
                return true;
        return false;
    }
};

using TModuli = std::map<int, TElementi>;

void CaricaElementi(const char* r, TModuli& moduli)
{
    bool ok = false;
    const int modulo = QString::fromLatin1(r + 17, 8).trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("Numero di modulo non valido: ") + QString::fromLatin1(r + 17, 8));
    TElementi& e = moduli[modulo];
    for (int k = 0; k < ELEMENTI_PER_RECORD; ++k) {
        const char* p = r + 89 + 24 * k;
        const QString codice = QString::fromLatin1(p, 8);
        if (codice.trimmed().isEmpty())
            continue;
        const QString valore = Cp1252::decode(QByteArray(p + 8, 16));
        // only the leading "+" of a continuation marks it: a "+" inside a text is text
        if (valore.startsWith(QLatin1Char('+')) && codice == e.Ultimo && e.Grezzi.contains(codice)) {
            e.Grezzi[codice] += valore.mid(1);
        } else {
            e.Grezzi[codice] = valore;
            e.Ultimo = codice;
        }
    }
}

// One declarant of the file: record B and its detail records.
struct TDichiaranteFile {
    QString CodiceFiscale;
    int RecordB = 0;
    QVector<int> Dettagli;
};

// ---- element maps of the writer, read back

struct TVoceMappa {
    QString Codice;
    int Colonna = 0; // 1-based, in the table's column order
    QString Formato;
};

QList<TVoceMappa> LeggiMappa(const QString& nome)
{
    QList<TVoceMappa> voci;
    // where the writer finds it: its copy in the temporary folder, else the stored file
    QString testo;
    QFile copia(GetDirectoryTemp() + nome + QStringLiteral(".DEF"));
    if (copia.open(QIODevice::ReadOnly))
        testo = Cp1252::decode(copia.readAll());
    else
        testo = FileTabellaToString(nome + QStringLiteral(".DEF"));
    for (const QString& riga : testo.split(QLatin1Char('\n'))) {
        const QStringList p = riga.trimmed().split(QLatin1Char('|'));
        if (p.size() < 3)
            continue;
        bool ok = false;
        const int colonna = p[1].trimmed().toInt(&ok);
        if (ok && colonna > 0)
            voci << TVoceMappa{p[0].trimmed(), colonna, p[2].trimmed()};
    }
    if (voci.isEmpty())
        throw Exception(QStringLiteral("Mappa degli elementi mancante: ") + nome + QStringLiteral(".DEF"));
    return voci;
}

bool FormatoImporto(const QString& f)
{
    return f == QLatin1String("VP") || f == QLatin1String("VN") || f == QLatin1String("NV") ||
           f == QLatin1String("QU") || f == QLatin1String("Q");
}

// The value a field gets from an element written in a format; empty: leave the field.
QString ValoreDaFormato(const QString& valore, const QString& formato, bool virgola)
{
    if (valore.isEmpty())
        return QString();
    if (formato == QLatin1String("CB"))
        return CasellaDaTelematico(valore);
    if (formato == QLatin1String("D") || formato == QLatin1String("DT"))
        return DataDaTelematico(valore);
    if (virgola && FormatoImporto(formato))
        return ConVirgolaDecimale(valore);
    return valore;
}

// Writes a value into a field; a converted value that is empty (a check box not ticked,
// a date of zeros) empties it.
void Imposta(TField& f, const QString& valore)
{
    if (valore.isEmpty())
        f.Clear();
    else
        f.SetAsString(valore);
}

void ImpostaPerNome(TDataSet& t, const QString& nome, const QString& valore)
{
    if (TField* f = t.FindField(nome))
        Imposta(*f, valore);
}

// ---- the tables being written

struct TTabella {
    int IdRes = 0;
    QString Nome;
    TUniTable* Dati = nullptr;
};

class TRipresa {
public:
    TRipresa(const TFileFornitura& file, const TOpzioniRipresaTelematico& opzioni, const TLogRipresaTelematico& log)
        : m_file(file), m_opzioni(opzioni), m_log(log)
    {
    }
    ~TRipresa() { Chiudi(); }

    // Names, locks and maps of every table the options need; false (with the reason)
    // when one is missing or held.
    bool Apri(QString& errore);
    void Chiudi()
    {
        for (TTabella* t : {&m_fr, &m_st, &m_st3, &m_st2, &m_sv, &m_sx, &m_sy})
            if (t->Dati)
                UnlockTabella(t->Dati);
    }
    void Importa(const TDichiaranteFile& d);

private:
    void log(const QString& riga)
    {
        if (m_log)
            m_log(riga);
    }
    bool apri(TTabella& t, int idRes, const QString& info, QString& errore);
    // The declarant's rows of a table, opened for writing; the highest key2 among them.
    int apriRighe(TTabella& t, const QString& cf);
    void frontespizio(const char* b, const QString& cf);
    void quadroST(const QString& cf, const TModuli& d);
    void tabellaModuli(TTabella& t, const QList<TVoceMappa>& mappa, int rigaCf, int primaRiga, const QString& cf,
                       const TModuli& d);
    void quadroSV(const QString& cf, const TModuli& d);
    void perModulo(TTabella& t, const QList<TVoceMappa>& mappa, const QString& sezione, bool key2Testo,
                   const QString& cf, const TModuli& moduli);
    void rigaVersamento(TDataSet& t, const TElementi& e, const QString& sezione, const QString& rr);

    const TFileFornitura& m_file;
    TOpzioniRipresaTelematico m_opzioni;
    TLogRipresaTelematico m_log;
    TTabella m_fr, m_st, m_st3, m_st2, m_sv, m_sx, m_sy;
    QList<TVoceMappa> m_mappaST3, m_mappaST2, m_mappaSX, m_mappaSY;
    qint64 m_ultimoKey3 = 0;
};

bool TRipresa::apri(TTabella& t, int idRes, const QString& info, QString& errore)
{
    t.IdRes = idRes;
    t.Nome = GetNomeTabella(idRes, meNessuno);
    if (t.Nome.isEmpty()) {
        errore = QStringLiteral("Tabella non definita: ") + QString::number(idRes);
        return false;
    }
    t.Dati = ApriTabella(t.Nome, info, false, false, true, true);
    if (!t.Dati) {
        errore = QStringLiteral("Tabella %1 non disponibile").arg(t.Nome);
        return false;
    }
    return true;
}

bool TRipresa::Apri(QString& errore)
{
    if (!apri(m_fr, ID_RES_FRONTESPIZIO, QStringLiteral("Lock ripresa da telematico"), errore))
        return false;
    // declarants are numbered from the highest number, whatever the order of the rows
    if (TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key3")}) + SQLFrom(m_fr.Nome), false, QString(), true)) {
        for (q->First(); !q->Eof(); q->Next())
            m_ultimoKey3 = std::max(m_ultimoKey3, q->Fields(0).AsLargeInt());
        ChiudiDataSet(q);
    } else {
        errore = QStringLiteral("Lettura non riuscita della tabella ") + m_fr.Nome;
        return false;
    }
    const QString infoST = QStringLiteral("Lock quadro ST ripresa da telematico");
    if (m_opzioni.QuadroST) {
        if (!apri(m_st, ID_RES_ST, infoST, errore) || !apri(m_st3, ID_RES_ST3, infoST, errore) ||
            !apri(m_st2, ID_RES_ST2, infoST, errore))
            return false;
        m_mappaST3 = LeggiMappa(QStringLiteral("QRT-2025-ST3"));
        m_mappaST2 = LeggiMappa(QStringLiteral("QRT-2025-ST2"));
    }
    if (m_opzioni.QuadroSV && !apri(m_sv, ID_RES_SV, QStringLiteral("Lock quadro SV ripresa da telematico"), errore))
        return false;
    if (m_opzioni.QuadroSX) {
        if (!apri(m_sx, ID_RES_SX, QStringLiteral("Lock quadro SX ripresa da telematico"), errore))
            return false;
        m_mappaSX = LeggiMappa(QStringLiteral("QRT-2025-SX"));
    }
    if (m_opzioni.QuadroSY) {
        if (!apri(m_sy, ID_RES_SY, QStringLiteral("Lock quadro SY ripresa da telematico"), errore))
            return false;
        m_mappaSY = LeggiMappa(QStringLiteral("QRT-2025-SY"));
    }
    return true;
}

int TRipresa::apriRighe(TTabella& t, const QString& cf)
{
    t.Dati->Close();
    t.Dati->FilterSQL = QStringLiteral("key1 = ?");
    t.Dati->Params = {cf};
    t.Dati->Open();
    int massimo = 0;
    if (TField* k = t.Dati->FindField(QStringLiteral("key2")))
        for (t.Dati->First(); !t.Dati->Eof(); t.Dati->Next())
            massimo = std::max(massimo, k->AsInteger());
    return massimo;
}

// Record B back into the frontispiece columns it was written from.
void TRipresa::frontespizio(const char* b, const QString& cf)
{
    TUniTable& t = *m_fr.Dati;
    apriRighe(m_fr, cf);
    if (t.RecordCount() > 0) {
        t.Close();
        return;
    }
    t.Append();
    t.FieldByName(QStringLiteral("key1")).SetAsString(cf);
    t.FieldByName(QStringLiteral("key3")).SetAsString(QString::number(++m_ultimoKey3));
    const QString nome = CampoPosizionale(b, 140, 20);
    ImpostaPerNome(t, QStringLiteral("cognome"),
                   nome.isEmpty() ? CampoPosizionale(b, 160, 60) : CampoPosizionale(b, 116, 24));
    ImpostaPerNome(t, QStringLiteral("nome"), nome);
    enum TTipo { A, C, N, D };
    struct TCampoB {
        const char* colonna;
        int posizione, lunghezza;
        TTipo tipo;
    };
    static const QList<TCampoB> campi = [] {
        QList<TCampoB> l{{"protseparata", 91, 23, N},
                         {"correttiva", 114, 1, C},
                         {"integrativ", 115, 1, C},
                         {"eventi", 276, 2, N},
                         {"casipart", 278, 1, C},
                         {"stato", 503, 1, N},
                         {"situazione", 506, 1, N},
                         {"cfdicastero", 507, 11, N},
                         {"cfrappr", 797, 16, A},
                         {"codcarica", 813, 2, N},
                         {"datacarica", 815, 8, D},
                         {"datafallim", 1087, 8, D},
                         {"cfsocieta", 1095, 11, N},
                         {"tipoinvio", 1130, 1, N},
                         {"quadross", 1145, 1, C},
                         {"quadrodi", 1146, 1, C},
                         {"incarsepar", 1196, 1, C},
                         {"noprospetti", 1197, 1, N},
                         {"firmarevisione", 1288, 1, C},
                         {"attestazione", 1289, 1, C},
                         {"sitparticolari", 1497, 2, N},
                         {"key16", 1713, 1, C},
                         {"ricezioneavviso", 1714, 1, C},
                         {"key4", 1715, 16, A},
                         {"key6", 1736, 1, N},
                         {"key5", 1737, 8, D},
                         {"key17", 1745, 1, C},
                         {"cfrespcaf", 1746, 16, A},
                         {"cfcaf", 1762, 11, N},
                         {"cfprofessionista", 1773, 16, A},
                         {"firmavisto", 1789, 1, C}};
        int p = 1131;
        for (const char* q : {"quadrosf", "quadrosg", "quadrosh", "quadrosi", "quadrosk", "quadrosl", "quadrosm",
                              "quadroso", "quadrosp", "quadrosq", "quadrost", "quadrosv", "quadrosx", "quadrosy"})
            l << TCampoB{q, p++, 1, C};
        p = 1147;
        for (const char* q : {"dipendente", "autonomo", "capitali", "locbrevi", "altrerit"})
            l << TCampoB{q, p++, 1, C};
        static const char* const sep[2][7] = {
            {"sepcf1", "sepsost1", "sepdip1", "sepaut1", "sepcap1", "seplocbrevi1", "sepaltrerit1"},
            {"sepcf2", "sepsost2", "sepdip2", "sepaut2", "sepcap2", "seplocbrevi2", "sepaltrerit2"}};
        for (int s = 0; s < 2; ++s) {
            const int base = s == 0 ? 1152 : 1174;
            l << TCampoB{sep[s][0], base, 16, A};
            for (int k = 1; k < 7; ++k)
                l << TCampoB{sep[s][k], base + 15 + k, 1, C};
        }
        static const char* const rev[5][3] = {{"revfirma1", "revcf1", "revsogg1"},
                                              {"revfirma2", "revcf2", "revsogg2"},
                                              {"revfirma3", "revcf3", "revsogg3"},
                                              {"revfirma4", "revcf4", "revsogg4"},
                                              {"revfirma5", "revcf5", "revsogg5"}};
        for (int r = 0; r < 5; ++r) {
            const int base = 1198 + 18 * r;
            l << TCampoB{rev[r][0], base, 1, C} << TCampoB{rev[r][1], base + 1, 16, A}
              << TCampoB{rev[r][2], base + 17, 1, N};
        }
        return l;
    }();
    for (const TCampoB& c : campi) {
        const QString v = CampoPosizionale(b, c.posizione, c.lunghezza);
        QString valore;
        switch (c.tipo) {
        case A:
        case N:
            valore = v;
            break;
        case C:
            valore = CasellaDaTelematico(v);
            break;
        case D:
            valore = DataDaTelematico(v);
            break;
        }
        if (!valore.isEmpty())
            ImpostaPerNome(t, QLatin1String(c.colonna), valore);
    }
    t.Post();
    t.Close();
    log(QStringLiteral("Nuovo dichiarante nel frontespizio: ") + cf);
}

// A payment row of ST or SV from its form row's elements.
void TRipresa::rigaVersamento(TDataSet& t, const TElementi& e, const QString& sezione, const QString& rr)
{
    const QString p = sezione.toLower() + QStringLiteral("xxx");
    auto el = [&](const char* colonna) { return e.Valore(sezione + rr + QLatin1String(colonna)); };
    const QString periodo = el("001");
    if (!periodo.isEmpty()) {
        ImpostaPerNome(t, p + QStringLiteral("001a"), periodo.left(2));
        ImpostaPerNome(t, p + QStringLiteral("001b"), periodo.mid(2, 4));
    }
    for (const auto& [colonna, formato] : {std::pair{"002", "VP"},
                                           {"006", "VP"},
                                           {"007", "VP"},
                                           {"008", "VP"},
                                           {"009", "CB"},
                                           {"010", "AN"},
                                           {"011", "AN"},
                                           {"012", "CB"},
                                           {"014", "D"},
                                           {"015", "AN"},
                                           {"016", "VP"}}) {
        const QString v = ValoreDaFormato(el(colonna), QLatin1String(formato), m_opzioni.InserisciVirgola);
        if (!v.isEmpty())
            ImpostaPerNome(t, p + QLatin1String(colonna), v);
    }
}

void TRipresa::quadroST(const QString& cf, const TModuli& d)
{
    TUniTable& t = *m_st.Dati;
    int key2 = apriRighe(m_st, cf);
    bool scritto = false;
    for (const auto& [modulo, e] : d) {
        for (int j = 2; j <= 25; ++j) {
            const QString rr = NumeroConZeri(j, 3);
            if (!e.HaPrefisso(QStringLiteral("ST") + rr))
                continue;
            log(QStringLiteral("Importazione quadro ST rigo: ") + rr);
            t.Append();
            t.FieldByName(QStringLiteral("key1")).SetAsString(cf);
            t.FieldByName(QStringLiteral("key2")).SetAsInteger(++key2);
            t.FieldByName(QStringLiteral("stscelta")).SetAsString(j <= 13 ? QStringLiteral("1") : QStringLiteral("2"));
            // the module's extinct subject and flag belong to each of its rows
            ImpostaPerNome(t, QStringLiteral("stxxx000"), e.Valore(QStringLiteral("ST001001")));
            ImpostaPerNome(t, QStringLiteral("stxxx001"), e.Valore(QStringLiteral("ST001002")));
            rigaVersamento(t, e, QStringLiteral("ST"), rr);
            t.Post();
            scritto = true;
        }
    }
    t.Close();
    if (scritto)
        UpdateStatusSQ(ID_RES_ST, cf);
    tabellaModuli(m_st3, m_mappaST3, 26, 27, cf, d);
    tabellaModuli(m_st2, m_mappaST2, 38, 39, cf, d);
}

// Rows 26-37 or 38-49: one table row per module that holds any of them.
void TRipresa::tabellaModuli(TTabella& tab, const QList<TVoceMappa>& mappa, int rigaCf, int primaRiga,
                             const QString& cf, const TModuli& d)
{
    TUniTable& t = *tab.Dati;
    int key2 = apriRighe(tab, cf);
    bool scritto = false;
    for (const auto& [modulo, e] : d) {
        bool presente = false;
        for (int j = rigaCf; j <= primaRiga + 10 && !presente; ++j)
            presente = e.HaPrefisso(QStringLiteral("ST") + NumeroConZeri(j, 3));
        if (!presente)
            continue;
        log(QStringLiteral("Importazione quadro ST rigo: ") + NumeroConZeri(rigaCf, 3));
        t.Append();
        t.FieldByName(QStringLiteral("key1")).SetAsString(cf);
        t.FieldByName(QStringLiteral("key2")).SetAsInteger(++key2);
        ImpostaPerNome(t, QStringLiteral("stxxx000"), e.Valore(QStringLiteral("ST001001")));
        const QString codiceCf = elementi770::Codice(QStringLiteral("ST"), rigaCf, 3);
        ImpostaPerNome(t, codiceCf.toLower(), e.Valore(codiceCf));
        for (int k = 0; k <= 10; ++k) {
            const QString base = elementi770::Codice(QStringLiteral("st"), primaRiga + k, 1);
            const QString periodo = e.Valore(base.toUpper());
            if (periodo.isEmpty())
                continue;
            // month and year, or the one of the two that was typed
            if (periodo.size() == 6) {
                ImpostaPerNome(t, base + QLatin1Char('a'), periodo.left(2));
                ImpostaPerNome(t, base + QLatin1Char('b'), periodo.mid(2));
            } else {
                ImpostaPerNome(t, base + (periodo.size() <= 2 ? QLatin1Char('a') : QLatin1Char('b')), periodo);
            }
        }
        for (const TVoceMappa& v : mappa) {
            const QString valore = ValoreDaFormato(e.Valore(v.Codice), v.Formato, m_opzioni.InserisciVirgola);
            if (!valore.isEmpty() && v.Colonna <= t.FieldCount())
                Imposta(t.Fields(v.Colonna - 1), valore);
        }
        t.Post();
        scritto = true;
    }
    t.Close();
    if (scritto)
        UpdateStatusSQ(tab.IdRes, cf);
}

void TRipresa::quadroSV(const QString& cf, const TModuli& d)
{
    TUniTable& t = *m_sv.Dati;
    int key2 = apriRighe(m_sv, cf);
    bool scritto = false;
    for (const auto& [modulo, e] : d) {
        for (int j = 2; j <= 13; ++j) {
            const QString rr = NumeroConZeri(j, 3);
            if (!e.HaPrefisso(QStringLiteral("SV") + rr))
                continue;
            log(QStringLiteral("Importazione quadro SV rigo: ") + rr);
            t.Append();
            t.FieldByName(QStringLiteral("key1")).SetAsString(cf);
            t.FieldByName(QStringLiteral("key2")).SetAsInteger(++key2);
            ImpostaPerNome(t, QStringLiteral("svxxx000"), e.Valore(QStringLiteral("SV001001")));
            ImpostaPerNome(t, QStringLiteral("svxxx001"), e.Valore(QStringLiteral("SV001002")));
            rigaVersamento(t, e, QStringLiteral("SV"), rr);
            t.Post();
            scritto = true;
        }
    }
    t.Close();
    if (scritto)
        UpdateStatusSQ(ID_RES_SV, cf);
}

// SX from the D records, SY from the I records: the row of the module, found or added,
// filled by the writer's map; only modules that hold elements of the section.
void TRipresa::perModulo(TTabella& tab, const QList<TVoceMappa>& mappa, const QString& sezione, bool key2Testo,
                         const QString& cf, const TModuli& moduli)
{
    TUniTable& t = *tab.Dati;
    bool aperta = false;
    bool scritto = false;
    for (const auto& [modulo, e] : moduli) {
        if (!e.HaPrefisso(sezione))
            continue;
        if (!aperta) {
            apriRighe(tab, cf);
            aperta = true;
        }
        bool trovata = false;
        if (TField* k = t.FindField(QStringLiteral("key2"))) {
            t.First();
            while (!t.Eof() && !(trovata = k->AsInteger() == modulo))
                t.Next();
        }
        if (trovata) {
            t.Edit();
            log(QStringLiteral("Importazione quadro ") + sezione +
                (sezione == QLatin1String("SX") ? QStringLiteral(":") : QString()));
        } else {
            t.Append();
            log(QStringLiteral("Importazione quadro ") + sezione);
        }
        t.FieldByName(QStringLiteral("key1")).SetAsString(cf);
        if (key2Testo)
            t.FieldByName(QStringLiteral("key2")).SetAsString(QString::number(modulo));
        else
            t.FieldByName(QStringLiteral("key2")).SetAsInteger(modulo);
        for (const TVoceMappa& v : mappa) {
            const QString valore = ValoreDaFormato(e.Valore(v.Codice), v.Formato, m_opzioni.InserisciVirgola);
            if (!valore.isEmpty() && v.Colonna <= t.FieldCount())
                Imposta(t.Fields(v.Colonna - 1), valore);
        }
        t.Post();
        scritto = true;
    }
    if (aperta)
        t.Close();
    if (scritto)
        UpdateStatusSQ(tab.IdRes, cf);
}

void TRipresa::Importa(const TDichiaranteFile& d)
{
    const char* b = m_file[d.RecordB];
    const QString& cf = d.CodiceFiscale;
    log(QStringLiteral("Codice fiscale dichiarante: ") + cf);
    TModuli moduliD, moduliI;
    for (int n : d.Dettagli) {
        const char tipo = m_file[n][0];
        if (tipo == 'D' && (m_opzioni.QuadroST || m_opzioni.QuadroSV || m_opzioni.QuadroSX))
            CaricaElementi(m_file[n], moduliD);
        else if (tipo == 'I' && m_opzioni.QuadroSY)
            CaricaElementi(m_file[n], moduliI);
    }
    frontespizio(b, cf);
    UpdateStatusSQ(ID_RES_FRONTESPIZIO, cf);
    if (m_opzioni.QuadroST)
        quadroST(cf, moduliD);
    if (m_opzioni.QuadroSV)
        quadroSV(cf, moduliD);
    if (m_opzioni.QuadroSX)
        perModulo(m_sx, m_mappaSX, QStringLiteral("SX"), false, cf, moduliD);
    if (m_opzioni.QuadroSY)
        perModulo(m_sy, m_mappaSY, QStringLiteral("SY"), true, cf, moduliI);
    AggiornaQuadriCompilati770(cf);
}

// One pass over the file: the order of the record types checked and the declarants'
// records indexed. Empty on success, else the reason naming the record.
QString IndicizzaFornitura(const TFileFornitura& f, QVector<TDichiaranteFile>& dichiaranti)
{
    const int n = f.Record();
    for (int i = 1; i <= n; ++i) {
        const char* r = f[i];
        if (r[LUNGHEZZA_RECORD - 2] != '\r' || r[LUNGHEZZA_RECORD - 1] != '\n')
            return QStringLiteral("Lunghezza record errata: il record %1 non termina con il fine riga").arg(i);
        const char tipo = r[0];
        switch (tipo) {
        case 'A':
            if (i != 1)
                return QStringLiteral("Record %1 di tipo A fuori posto: il record A deve essere il primo").arg(i);
            if (CampoPosizionale(r, 16, 5) != CODICE_FORNITURA)
                return QStringLiteral("Identificativo del file diverso da 77025");
            break;
        case 'B':
            dichiaranti.push_back(TDichiaranteFile{CodiceFiscaleRecord(r), i, {}});
            break;
        case 'D':
        case 'E':
        case 'I':
        case 'J':
            if (dichiaranti.isEmpty())
                return QStringLiteral("Record %1 di tipo %2 fuori posto: manca il record B del dichiarante")
                    .arg(i)
                    .arg(QChar::fromLatin1(tipo));
            if (CodiceFiscaleRecord(r) != dichiaranti.last().CodiceFiscale)
                return QStringLiteral(
                           "Record %1 di tipo %2 fuori posto: codice fiscale %3 diverso da quello del record B (%4)")
                    .arg(i)
                    .arg(QChar::fromLatin1(tipo))
                    .arg(CodiceFiscaleRecord(r), dichiaranti.last().CodiceFiscale);
            dichiaranti.last().Dettagli << i;
            break;
        case 'Z':
            if (i != n)
                return QStringLiteral("Record %1 di tipo Z fuori posto: il record Z deve essere l'ultimo").arg(i);
            break;
        default:
            return QStringLiteral("Record %1: tipo record \"%2\" sconosciuto")
                .arg(i)
                .arg(Cp1252::decode(QByteArray(r, 1)));
        }
    }
    return QString();
}

} // namespace

QString CasellaDaTelematico(const QString& Valore)
{
    return Valore.trimmed() == QLatin1String("1") ? QStringLiteral("X") : QString();
}

QString DataDaTelematico(const QString& Valore)
{
    const QString v = Valore.trimmed();
    if (v.isEmpty() || v.count(QLatin1Char('0')) == v.size())
        return QString();
    if (v.size() != 8)
        return v;
    return v.left(2) + QLatin1Char('/') + v.mid(2, 2) + QLatin1Char('/') + v.mid(4, 4);
}

QString NumeroConZeri(int Numero, int Larghezza)
{
    const QString t = QString::number(Numero);
    return t.size() < Larghezza ? QString(Larghezza - t.size(), QLatin1Char('0')) + t : t;
}

QString ConVirgolaDecimale(const QString& Valore)
{
    QString v = Valore.trimmed();
    if (v.isEmpty() || v.contains(QLatin1Char(',')))
        return v;
    QString segno;
    if (v.startsWith(QLatin1Char('-'))) {
        segno = QStringLiteral("-");
        v.remove(0, 1);
    }
    // cents: "5" is 0,05
    if (v.size() < 3)
        v = QString(3 - v.size(), QLatin1Char('0')) + v;
    return segno + v.left(v.size() - 2) + QLatin1Char(',') + v.right(2);
}

TEsitoRipresaTelematico ImportaTelematico770(const QString& NomeFile, const TOpzioniRipresaTelematico& Opzioni,
                                             const TLogRipresaTelematico& Log,
                                             const TProgressoRipresaTelematico& Progresso)
{
    TEsitoRipresaTelematico esito;
    if (NomeFile.trimmed().isEmpty())
        return esito;
    TFileFornitura file;
    auto rifiuta = [&](const QString& motivo) {
        esito.Errore = motivo;
        ViewMessaggioTesto(motivo, QString(), MSG_KIND_INFORMAZIONE);
        return esito;
    };
    try {
        if (!file.Apri(NomeFile))
            return rifiuta(QStringLiteral("Impossibile aprire il file ") + NomeFile);
        if (file.Dimensione() % LUNGHEZZA_RECORD != 0)
            return rifiuta(
                QStringLiteral("Lunghezza record errata: il file di %1 byte non è fatto di record di 1900 caratteri")
                    .arg(file.Dimensione()));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("testconformitatelematico"), {});
        return rifiuta(QStringLiteral("Impossibile leggere il file ") + NomeFile);
    }
    QVector<TDichiaranteFile> dichiaranti;
    if (const QString errore = IndicizzaFornitura(file, dichiaranti); !errore.isEmpty()) {
        if (Log)
            Log(errore);
        return rifiuta(errore + QStringLiteral(". Nessun dato importato."));
    }
    if (file.Record() >= 1 && file[1][0] == 'A' && Log)
        Log(QStringLiteral("Identificativo file telematico: ") + CODICE_FORNITURA);

    TRipresa ripresa(file, Opzioni, Log);
    QString errore;
    try {
        if (!ripresa.Apri(errore))
            return rifiuta(errore + QStringLiteral(". Nessun dato importato."));
    } catch (const Exception& e) {
        return rifiuta(e.message() + QStringLiteral(". Nessun dato importato."));
    }
    for (const TDichiaranteFile& d : std::as_const(dichiaranti)) {
        bool riuscito = false;
        QString motivo;
        InizioTransazione();
        try {
            try {
                ripresa.Importa(d);
                riuscito = ConsolidaTransazione();
            } catch (const Exception& e) {
                motivo = e.message();
                throw;
            }
        } catch (...) {
            LogEccezioneParametri(QStringLiteral("importazionetelematico"),
                                  {QStringLiteral("Codice fiscale: ") + d.CodiceFiscale});
        }
        FineTransazione();
        if (!riuscito) {
            ripresa.Chiudi();
            return rifiuta(QStringLiteral("Importazione interrotta al dichiarante %1 (record %2): i suoi dati non sono "
                                          "stati importati, i %3 dichiaranti precedenti sì")
                               .arg(d.CodiceFiscale)
                               .arg(d.RecordB)
                               .arg(esito.Dichiaranti) +
                           (motivo.isEmpty() ? QString() : QStringLiteral(". ") + motivo));
        }
        ++esito.Dichiaranti;
        if (Progresso && !Progresso(esito.Dichiaranti, int(dichiaranti.size()))) {
            ripresa.Chiudi();
            return rifiuta(
                QStringLiteral("Importazione interrotta dall'operatore dopo %1 dichiaranti").arg(esito.Dichiaranti));
        }
    }
    ripresa.Chiudi();
    esito.Completata = true;
    ViewMessaggioTesto(QStringLiteral("Operazione terminata"), QString(), MSG_KIND_INFORMAZIONE);
    return esito;
}
