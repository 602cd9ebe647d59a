#include "product770/imports/RipresaTelematico770.h"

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

static_assert(RISPOSTA_SOSTITUISCI == MR_YES && RISPOSTA_SALTA == MR_NO && RISPOSTA_INTERROMPI == MR_CANCEL);

namespace {

constexpr qint64 LUNGHEZZA_RECORD = 1900;
constexpr int ELEMENTI_PER_RECORD = 75;
constexpr int RECORD_PER_LETTURA = 512;
constexpr int ERRORI_ELENCATI = 20;
constexpr int PRESENTI_ELENCATI = 30;
// the ways of matching a code's records to its stored keys the operator is offered at most
constexpr size_t ABBINAMENTI_PROPOSTI = 120;
// Declarants written in one transaction, and how many rows they may hold at most. The
// declarants of a file come in no order of their keys: each one's rows land on pages of
// every table's index all over the file, and each transaction writes every page it
// changed to the log. A few hundred a transaction wrote, into an archive of 100,000
// declarants, three times the pages a declarant into one of 10,000; a few thousand a
// transaction share them.
constexpr size_t DICHIARANTI_PER_LOTTO = 2000;
constexpr size_t RIGHE_PER_LOTTO = 20000;
const QString CODICE_FORNITURA = QStringLiteral("77025");
const QString TITOLO = QStringLiteral("Importazione da file telematico");

// "1 errore", "3 errori"
QString Quanti(int n, const char* uno, const char* molti)
{
    return IntToStr(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? uno : molti);
}

// ---- the file, read a stretch of records at a time

class TFileFornitura {
public:
    bool Apri(const QString& nome)
    {
        m_file.setFileName(nome);
        // our own blocks: a record read again is never an old copy from the device's buffer
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        m_dimensione = m_file.size();
        return true;
    }
    qint64 Dimensione() const { return m_dimensione; }
    int Record() const { return int(m_dimensione / LUNGHEZZA_RECORD); }
    void Riavvolgi()
    {
        if (!m_file.seek(0))
            throw EOSError(QStringLiteral("Impossibile leggere il file ") + m_file.fileName());
        m_blocco.clear();
        m_posizione = 0;
        m_numero = 0;
    }
    // The next record (nullptr after the last); its number from 1 in Numero().
    const char* Prossimo()
    {
        if (m_posizione >= m_blocco.size()) {
            if (m_numero >= Record())
                return nullptr;
            const qint64 quanti = std::min<qint64>(RECORD_PER_LETTURA, Record() - m_numero) * LUNGHEZZA_RECORD;
            m_blocco.resize(quanti);
            if (m_file.read(m_blocco.data(), quanti) != quanti)
                throw EOSError(QStringLiteral("Impossibile leggere il file %1: %2")
                                   .arg(m_file.fileName(), m_file.errorString()));
            m_posizione = 0;
        }
        const char* r = m_blocco.constData() + m_posizione;
        m_posizione += LUNGHEZZA_RECORD;
        ++m_numero;
        return r;
    }
    int Numero() const { return m_numero; }
    // Records primo .. primo+quanti-1 (from 1) wherever the walk stands; nullptr when they
    // cannot be read, the reason in Errore().
    const char* Leggi(int primo, int quanti)
    {
        m_errore.clear();
        if (primo < 1 || quanti < 1 || primo - 1 + quanti > Record())
            return nullptr;
        const qint64 byte = qint64(quanti) * LUNGHEZZA_RECORD;
        m_letti.resize(byte);
        if (!m_file.seek(qint64(primo - 1) * LUNGHEZZA_RECORD) || m_file.read(m_letti.data(), byte) != byte) {
            m_errore = m_file.error() == QFileDevice::NoError ? QString() : m_file.errorString();
            return nullptr;
        }
        return m_letti.constData();
    }
    QString Errore() const { return m_errore; }
    bool CambiataDimensione() const { return QFileInfo(m_file.fileName()).size() != m_dimensione; }

private:
    QFile m_file;
    qint64 m_dimensione = 0;
    QByteArray m_blocco;
    qsizetype m_posizione = 0;
    int m_numero = 0;
    QByteArray m_letti;
    QString m_errore;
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

// ---- the import's log

// Lines of one run, appended to the import's log file a block at a time.
class TRegistroRipresa {
public:
    explicit TRegistroRipresa(const QString& file) : m_nome(NomeFileLogRipresaTelematico())
    {
        Riga(QStringLiteral("Importazione da file telematico: %1 (utente %2)").arg(file, PrgConf.AppInfo.UserName));
    }
    ~TRegistroRipresa() { Scrivi(); }
    void Riga(const QString& riga)
    {
        if (m_nome.isEmpty() || !m_errore.isEmpty())
            return;
        m_righe << riga;
        if (m_righe.size() >= 1000)
            Scrivi();
    }
    void Righe(const QStringList& righe)
    {
        for (const QString& r : righe)
            Riga(r);
    }
    // What is pending goes to the file; false when the file cannot be written.
    bool Scrivi()
    {
        if (m_nome.isEmpty() || !m_errore.isEmpty() || m_righe.isEmpty())
            return m_errore.isEmpty();
        try {
            AccodaRigheFile(m_nome, RigheLogTimbrate(m_righe));
        } catch (const Exception& e) {
            m_errore = e.message();
        }
        m_righe.clear();
        return m_errore.isEmpty();
    }
    // Where the lines are, once written; empty without a log.
    QString Nome() const { return m_errore.isEmpty() ? m_nome : QString(); }
    // The line of a message that says where everything is, or why it is nowhere.
    QString Dove(const QString& cosa)
    {
        if (m_nome.isEmpty())
            return QString();
        return Scrivi() ? cosa + QStringLiteral(" nel registro dell'importazione: ") + m_nome
                        : QStringLiteral("Registro dell'importazione non scritto: ") + m_errore;
    }

private:
    QString m_nome;
    QStringList m_righe;
    QString m_errore;
};

// ---- what is wrong, named where it is

// The kinds of faults the message counts.
enum class TTipoErrore {
    Struttura,
    ConteggioZ,
    Controllo,
    Modulo,
    CodiceElemento,
    ElementoSconosciuto,
    ImportoNonValido,
    ImportoNegativo,
    ImportoOltre,
    Data,
    Periodo,
    Casella,
    CodiceFiscale,
    Numero,
    TestoLungo,
    ValoreCampo,
    Altro,
};
constexpr int TIPI_ERRORE = int(TTipoErrore::Altro) + 1;

QString NomeTipoErrore(TTipoErrore tipo, int quanti)
{
    static const std::array<std::pair<const char*, const char*>, TIPI_ERRORE> nomi{{
        {"errore nella struttura del file", "errori nella struttura del file"},
        {"conteggio del record Z", "conteggi del record Z"},
        {"carattere di controllo", "caratteri di controllo"},
        {"numero di modulo non valido", "numeri di modulo non validi"},
        {"codice di elemento non valido", "codici di elemento non validi"},
        {"elemento sconosciuto", "elementi sconosciuti"},
        {"importo non valido", "importi non validi"},
        {"importo negativo", "importi negativi"},
        {"importo fuori limite", "importi fuori limite"},
        {"data non valida", "date non valide"},
        {"periodo non valido", "periodi non validi"},
        {"casella non valida", "caselle non valide"},
        {"codice fiscale non valido", "codici fiscali non validi"},
        {"numero non valido", "numeri non validi"},
        {"testo troppo lungo", "testi troppo lunghi"},
        {"valore non valido per la sua colonna", "valori non validi per la loro colonna"},
        {"altro errore", "altri errori"},
    }};
    const auto& [uno, piu] = nomi[size_t(tipo)];
    return QString::fromUtf8(quanti == 1 ? uno : piu);
}

// The kind of the reason an element's value is refused for.
TTipoErrore TipoDaMotivo(const QString& motivo)
{
    static const std::pair<const char*, TTipoErrore> inizi[] = {
        {"importo negativo", TTipoErrore::ImportoNegativo},
        {"importo oltre", TTipoErrore::ImportoOltre},
        {"importo non valido", TTipoErrore::ImportoNonValido},
        {"data non valida", TTipoErrore::Data},
        {"periodo non valido", TTipoErrore::Periodo},
        {"casella non valida", TTipoErrore::Casella},
        {"codice fiscale", TTipoErrore::CodiceFiscale},
        {"numero non valido", TTipoErrore::Numero},
        {"codice elemento", TTipoErrore::CodiceElemento},
        {"elemento", TTipoErrore::ElementoSconosciuto},
        {"testo di", TTipoErrore::TestoLungo},
        {"valore non valido per il campo", TTipoErrore::ValoreCampo},
    };
    for (const auto& [inizio, tipo] : inizi)
        if (motivo.startsWith(QLatin1String(inizio)))
            return tipo;
    return TTipoErrore::Altro;
}

// Every fault goes to the import's log; the message names the first ones and counts
// them all by kind.
class TErrori {
public:
    explicit TErrori(TRegistroRipresa* registro = nullptr) : m_registro(registro) {}
    void Aggiungi(const QString& riga, TTipoErrore tipo)
    {
        if (m_righe.size() < ERRORI_ELENCATI)
            m_righe << riga;
        if (m_perTipo[size_t(tipo)]++ == 0)
            m_ordineTipi.push_back(tipo);
        ++m_totale;
        if (m_registro)
            m_registro->Riga(riga);
    }
    void Elemento(int record, const QString& codice, const QString& valore, const QString& motivo)
    {
        Aggiungi(Descrizione(record, codice, valore, motivo), TipoDaMotivo(motivo));
    }
    // Where a value is: an element's code, or the positions of a field of record B ("91-113").
    static QString Descrizione(int record, const QString& codice, const QString& valore, const QString& motivo)
    {
        const QString dove = codice.contains(QLatin1Char('-')) ? QStringLiteral("posizioni ") + codice
                                                                 : QStringLiteral("elemento ") + codice;
        return QStringLiteral("Record %1, %2, valore \"%3\": %4").arg(record).arg(dove, valore, motivo);
    }
    bool Vuoto() const { return m_totale == 0; }
    int Totale() const { return m_totale; }
    QStringList Righe() const
    {
        QStringList r = m_righe;
        if (m_totale > m_righe.size())
            r << QStringLiteral("... e altri %1 errori").arg(m_totale - m_righe.size());
        return r;
    }
    // "304 importi fuori limite, 1 conteggio del record Z": the most frequent first, the
    // others in the order they were met.
    QString PerTipo() const
    {
        std::vector<TTipoErrore> tipi = m_ordineTipi;
        std::stable_sort(tipi.begin(), tipi.end(),
                         [&](TTipoErrore a, TTipoErrore b) { return quanti(a) > quanti(b); });
        QStringList parti;
        for (const TTipoErrore t : tipi)
            parti << QStringLiteral("%1 %2").arg(quanti(t)).arg(NomeTipoErrore(t, quanti(t)));
        return parti.join(QStringLiteral(", "));
    }

private:
    int quanti(TTipoErrore t) const { return m_perTipo[size_t(t)]; }

    TRegistroRipresa* m_registro;
    QStringList m_righe;
    int m_totale = 0;
    std::array<int, TIPI_ERRORE> m_perTipo{};
    std::vector<TTipoErrore> m_ordineTipi;
};

// ---- elements

// One element of a module: its value and continuations joined raw, so that a blank at
// the end of a piece stays inside the text, and the record it starts in.
struct TElemento {
    QString Grezzo;
    int Record = 0;
};

// The elements of one module of one record type, in file order.
struct TElementi {
    QHash<QString, TElemento> Voci;
    QString Ultimo;

    QString Valore(const QString& codice) const
    {
        const auto it = Voci.constFind(codice);
        return it == Voci.constEnd() ? QString() : it->Grezzo.trimmed();
    }
    int Record(const QString& codice) const { return Voci.value(codice).Record; }
    bool Ha(const QString& codice) const { return Voci.contains(codice); }
    // Whether a section ("SX") or a form row ("ST002") holds a value: known once the
    // module's records are all read (Completa).
    bool HaPrefisso(const QString& prefisso) const { return Pieni.contains(prefisso); }
    void Completa()
    {
        for (auto it = Voci.cbegin(); it != Voci.cend(); ++it) {
            if (it->Grezzo.trimmed().isEmpty())
                continue;
            Pieni.insert(it.key().left(2));
            Pieni.insert(it.key().left(5));
        }
    }

private:
    QSet<QString> Pieni;
};

// Eight blanks: an empty element slot.
bool SlotVuoto(const char* codice)
{
    return std::memcmp(codice, "        ", 8) == 0;
}

// "ST002" or "SV002" (rows 0 to 99), made once.
const QString& RigaSezione(const char* sezione, int riga)
{
    auto righe = [](const char* s) {
        std::array<QString, 100> r;
        for (int j = 0; j < 100; ++j)
            r[size_t(j)] = QLatin1String(s) + QStringLiteral("%1").arg(j, 3, 10, QLatin1Char('0'));
        return r;
    };
    static const std::array<QString, 100> st = righe("ST"), sv = righe("SV");
    return (sezione[1] == 'T' ? st : sv)[size_t(riga)];
}

using TModuli = std::map<int, TElementi>;

// A declarant of the file: record B and the elements of its D and I records.
struct TDichiarazioneFile {
    int RecordB = 0;
    QByteArray B;
    QString CodiceFiscale;
    TModuli D, I;
};

// Where a walk of the records stands.
struct TLettura {
    TDichiarazioneFile Corrente;
    bool Aperta = false;
    bool Zeta = false;
    int Conteggi[5] = {0, 0, 0, 0, 0};
};

bool Strutturale(TErrori& errori, const QString& motivo)
{
    errori.Aggiungi(motivo, TTipoErrore::Struttura);
    return false;
}

using controlli770::F_CF;
using controlli770::IsFormatoImporto;
using controlli770::TFormatiElementi770;
using controlli770::TVoceMappa;

// The value a field gets from an element written in a format; empty: leave the field.
QString ValoreDaFormato(const QString& valore, const QString& formato, bool virgola)
{
    if (valore.isEmpty())
        return QString();
    if (formato == QLatin1String("CB"))
        return CasellaDaTelematico(valore);
    if (formato == QLatin1String("D") || formato == QLatin1String("DT"))
        return DataDaTelematico(valore);
    if (virgola && IsFormatoImporto(formato))
        return ConVirgolaDecimale(valore);
    return valore;
}

// Why a code does not read as an element code of a record type; empty when it does.
QString ErroreCodice(const QString& codice, char tipo, const TFormatiElementi770& mappa)
{
    bool forma = codice.size() == 8;
    for (int i = 0; i < codice.size() && forma; ++i)
        forma = i < 2 ? (codice.at(i) >= QLatin1Char('A') && codice.at(i) <= QLatin1Char('Z'))
                      : (codice.at(i) >= QLatin1Char('0') && codice.at(i) <= QLatin1Char('9'));
    if (!forma)
        return QStringLiteral("codice elemento non valido");
    const QString sezione = codice.left(2);
    static const QStringList sezioniE = {QStringLiteral("SF"), QStringLiteral("SG"), QStringLiteral("SH"),
                                         QStringLiteral("SI"), QStringLiteral("SK"), QStringLiteral("SL"),
                                         QStringLiteral("SM"), QStringLiteral("SO"), QStringLiteral("SP"),
                                         QStringLiteral("SQ")};
    switch (tipo) {
    case 'D':
    case 'I':
        return mappa.Conosce(codice) ? QString() : QStringLiteral("elemento sconosciuto (nessun quadro lo prevede)");
    case 'E':
        return sezioniE.contains(sezione) ? QString() : QStringLiteral("elemento di un quadro estraneo al record E");
    case 'J':
        return sezione == QLatin1String("SS") ? QString() : QStringLiteral("elemento di un quadro estraneo al record J");
    default:
        return QString();
    }
}

// ---- the tables the import writes

struct TTabellaImport {
    int IdRes = 0;
    QString Nome;
    QString NomeSQL;
    TFieldDefs Campi;
    QHash<QString, int> Indici; // by lower-case name
    TUniTable* Lock = nullptr;

    int Indice(const QString& nome) const
    {
        const auto it = Indici.constFind(nome);
        return it != Indici.constEnd() ? *it : Indici.value(nome.toLower(), -1);
    }
};

// A row to write: the fields given (indexes into the table's columns) and their values.
struct TRigaNuova {
    QVector<int> Campi;
    QVariantList Valori;

    // A field's value; a field given again keeps its place and takes the new value.
    void Imposta(int indice, const QVariant& valore)
    {
        if (const qsizetype gia = Campi.indexOf(indice); gia >= 0) {
            Valori[gia] = valore;
        } else {
            Campi << indice;
            Valori << valore;
        }
    }
};

// What one declarant of the file becomes.
struct TRigheDichiarante {
    TRigaNuova Frontespizio;
    QString Cognome, Nome;
    std::vector<TRigaNuova> ST, ST3, ST2, SV, SX, SY;
    QStringList Estinti;

    size_t Conta() const
    {
        return 1 + ST.size() + ST3.size() + ST2.size() + SV.size() + SX.size() + SY.size() + size_t(Estinti.size());
    }
};

// The frontispiece columns record B carries, with their positions in the record.
enum TTipoB { BA, BC, BN, BD };
struct TCampoB {
    const char* colonna;
    int posizione, lunghezza;
    TTipoB tipo;
};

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
        int p = 1131;
        for (const char* q : {"quadrosf", "quadrosg", "quadrosh", "quadrosi", "quadrosk", "quadrosl", "quadrosm",
                              "quadroso", "quadrosp", "quadrosq", "quadrost", "quadrosv", "quadrosx", "quadrosy"})
            l << TCampoB{q, p++, 1, BC};
        p = 1147;
        for (const char* q : {"dipendente", "autonomo", "capitali", "locbrevi", "altrerit"})
            l << TCampoB{q, p++, 1, BC};
        static const char* const sep[2][7] = {
            {"sepcf1", "sepsost1", "sepdip1", "sepaut1", "sepcap1", "seplocbrevi1", "sepaltrerit1"},
            {"sepcf2", "sepsost2", "sepdip2", "sepaut2", "sepcap2", "seplocbrevi2", "sepaltrerit2"}};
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
        for (int r = 0; r < 5; ++r) {
            const int base = 1198 + 18 * r;
            l << TCampoB{rev[r][0], base, 1, BC} << TCampoB{rev[r][1], base + 1, 16, BA}
              << TCampoB{rev[r][2], base + 17, 1, BN};
        }
        return l;
    }();
    return campi;
}

// A row with the key it goes to.
struct TRigaChiave {
    const QString* Chiave;
    const TRigaNuova* Riga;
};

// A declarant of the file, kept from the first reading to the second in a few bytes
// whatever the size of the file: the codice fiscale as record B holds it, its record B,
// what the archive holds of it, what becomes of it, and the stored key its rows go to
// when that is not the code itself.
enum class TAzione : quint8 { Importa, Sostituisci, Salta };
enum class TInArchivio : quint8 {
    No,
    Presente,
    Verificata, // present and verified: never changed
    DaAbbinare, // the code's stored copies, which the file does not tell apart
};
struct TVoceDichiarante {
    std::array<char, 16> Codice{};
    int RecordB = 0;
    int ChiaveDiversa = -1; // into TRipresa's keys that differ from their code
    qint64 Key3 = 0;        // a new declarant's number
    TInArchivio InArchivio = TInArchivio::No;
    TAzione Azione = TAzione::Importa;

    QString CodiceFiscale() const
    {
        return CampoPosizionale(Codice.data(), 1, int(Codice.size())).remove(QLatin1Char(' '));
    }
};

// The writer's order of a code's keys: the declaration, then its extended copies.
bool OrdineChiaviCodice(const QString& x, const QString& y)
{
    const bool baseX = !x.contains(QLatin1Char('_')), baseY = !y.contains(QLatin1Char('_'));
    if (baseX != baseY)
        return baseX;
    return x.compare(y, Qt::CaseInsensitive) < 0;
}

// A codice fiscale whose stored declarations the file's B records cannot be matched to
// by themselves (the archive holds another number of them, or only extended copies).
struct TCodiceDaAbbinare {
    QString Codice;
    QStringList Chiavi;     // stored, in the writer's order
    QStringList Verificate; // those of them that are verified
    std::vector<int> Voci;  // the file's declarants of the code, in file order
    std::vector<int> RecordB;
};

// One way of matching a code's records: per record the key it goes to (empty: not
// imported), and which of those keys are new extended copies.
struct TAbbinamento {
    QString Descrizione; // "record B n. 3 -> CF_2, ..."
    QStringList Chiavi;
    QList<int> Nuove;
};

// A declarant's rows, ready to be written to its key.
struct TDaScrivere {
    QString Chiave;
    int RecordB = 0;
    qint64 Key3 = 0;
    TAzione Azione = TAzione::Importa;
    TRigheDichiarante Righe;
};

class TRipresa {
public:
    TRipresa(const TOpzioniRipresaTelematico& opzioni, const TLogRipresaTelematico& log)
        : m_opzioni(opzioni), m_log(log)
    {
    }
    ~TRipresa() { Chiudi(); }

    // Tables, locks and maps; false with the reason when one is missing or held.
    bool Apri(QString& errore);
    void Chiudi()
    {
        for (TTabellaImport* t : tabelle())
            if (t->Lock)
                UnlockTabella(t->Lock);
    }

    // Walks the file: the order of the records, record Z and its counts, every
    // element's code and value. Each declarant, once its records are read, goes to
    // dichiarazione. False when the file is broken (the reasons in errori).
    bool Scorri(TFileFornitura& f, TErrori& errori, const std::function<bool(TDichiarazioneFile&)>& dichiarazione);
    // A declarant read again from its records, v.RecordB .. fine-1, as the walk found
    // them; false when they are no longer what it read.
    bool Rileggi(TFileFornitura& f, const TVoceDichiarante& v, int fine, TErrori& errori,
                 const std::function<bool(TDichiarazioneFile&)>& dichiarazione);
    // The values of a declarant against their formats and columns.
    void Controlla(const TDichiarazioneFile& d, TErrori& errori);
    // The keys of the file's declarants and what the archive holds of each; the codes
    // whose stored copies the file does not tell apart are left to DaAbbinare.
    void Chiavi(std::vector<TVoceDichiarante>& voci);
    const std::vector<TCodiceDaAbbinare>& DaAbbinare() const { return m_daAbbinare; }
    // The ways a code's records may go to its keys (none when there are too many to
    // propose, or no key can take one), and the chosen one applied.
    std::vector<TAbbinamento> Abbinamenti(const TCodiceDaAbbinare& c) const;
    void Abbina(std::vector<TVoceDichiarante>& voci, const TCodiceDaAbbinare& c, const TAbbinamento& a);
    // The numbers of the declarants new to the frontispiece, in the order of the file
    // whatever the order they are written in.
    void Numera(std::vector<TVoceDichiarante>& voci);
    QString Chiave(const TVoceDichiarante& v) const
    {
        return v.ChiaveDiversa >= 0 ? m_chiaviDiverse[v.ChiaveDiversa] : v.CodiceFiscale();
    }
    // A declarant's rows, ready to be written.
    TDaScrivere Prepara(const TVoceDichiarante& v, const TDichiarazioneFile& d);
    // Declarants in one transaction, each whole: all of them are written or none.
    void ScriviLotto(std::span<const TDaScrivere> lotto);

private:
    QList<TTabellaImport*> tabelle()
    {
        return {&m_fr, &m_st, &m_st3, &m_st2, &m_sv, &m_sx, &m_sy, &m_estinti};
    }
    void log(const QString& riga)
    {
        if (m_log)
            m_log(riga);
    }
    bool prepara(TTabellaImport& t, int idRes, bool blocca, const QString& info, QString& errore);
    bool record(const char* r, int i, int n, TLettura& l, TErrori& errori,
                const std::function<bool(TDichiarazioneFile&)>& dichiarazione);
    static bool chiudi(TLettura& l, const std::function<bool(TDichiarazioneFile&)>& dichiarazione);
    void chiave(TVoceDichiarante& v, const QString& chiave);
    // The declarant's rows; without errori a value that does not fit raises.
    void costruisci(const TDichiarazioneFile& d, TRigheDichiarante& r, TErrori* errori, bool registra);
    bool imposta(const TTabellaImport& t, TRigaNuova& riga, const QString& campo, const QString& valore,
                 int record, const QString& codice, TErrori* errori);
    void rigaVersamento(const TTabellaImport& t, TRigaNuova& riga, const TElementi& e, const QString& sezione, int rr,
                        TErrori* errori);
    void periodo(const TTabellaImport& t, TRigaNuova& riga, const QString& base, const TElementi& e,
                 const QString& codice, TErrori* errori);
    void daMappa(const TTabellaImport& t, TRigaNuova& riga, const QList<TVoceMappa>& mappa, const TElementi& e,
                 TErrori* errori);
    void righeVersamento(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const char* sezione, int ultima,
                         const TModuli& d, TErrori* errori, bool registra);
    void moduliST(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const QList<TVoceMappa>& mappa,
                  int rigaCf, int primaRiga, const TModuli& d, TErrori* errori, bool registra);
    void perModulo(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const QList<TVoceMappa>& mappa,
                   const QString& sezione, const TModuli& moduli, TErrori* errori, bool registra);
    void frontespizio(const TDichiarazioneFile& d, TRigheDichiarante& r, TErrori* errori);

    QSet<QString> chiaviTabella(const QString& nome);
    void inserisci(const TTabellaImport& t, const std::vector<TRigaChiave>& righe);
    void esegui(const QString& sql, const QVariantList& parametri);
    TRisultatoQuery interroga(const QString& sql, const QVariantList& parametri);

    TOpzioniRipresaTelematico m_opzioni;
    TLogRipresaTelematico m_log;
    TTabellaImport m_fr, m_st, m_st3, m_st2, m_sv, m_sx, m_sy, m_estinti;
    QList<TVoceMappa> m_mappaST3, m_mappaST2, m_mappaSX, m_mappaSY;
    TFormatiElementi770 m_mappa;
    qint64 m_ultimoKey3 = 0;
    bool m_identificativoScritto = false;
    // the tables of the frontispiece's section boxes, by table id, in lower case
    QHash<int, QString> m_tabelleCaselle;
    // by table id: whether the section has a letter in the declaration's state
    QHash<int, bool> m_nelloStato;
    // by table name: the keys it holds, folded to lower case, read once
    QHash<QString, QSet<QString>> m_chiavi;
    // the frontispiece's keys as stored, by lower case
    QHash<QString, QString> m_chiaviFrontespizio;
    // the keys of the verified declarations, in lower case
    QSet<QString> m_verificate;
    // the keys of the file's declarants that are not their codice fiscale as it stands
    QStringList m_chiaviDiverse;
    std::vector<TCodiceDaAbbinare> m_daAbbinare;
};

TUniConnection& Connessione()
{
    if (!UniDB || !UniDB->Connessione())
        throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
    return *UniDB->Connessione();
}

void TRipresa::esegui(const QString& sql, const QVariantList& parametri)
{
    TUniConnection& c = Connessione();
    EseguiConAttesaBlocchi(&c, [&]() { c.Esegui(sql, parametri); });
}

TRisultatoQuery TRipresa::interroga(const QString& sql, const QVariantList& parametri)
{
    TUniConnection& c = Connessione();
    TRisultatoQuery r;
    EseguiConAttesaBlocchi(&c, [&]() { r = c.Interroga(sql, parametri); });
    return r;
}

bool TRipresa::prepara(TTabellaImport& t, int idRes, bool blocca, const QString& info, QString& errore)
{
    t.IdRes = idRes;
    t.Nome = GetNomeTabella(idRes, meNessuno);
    if (t.Nome.isEmpty()) {
        errore = QStringLiteral("Tabella non definita: ") + QString::number(idRes);
        return false;
    }
    if (blocca) {
        t.Lock = ApriTabella(t.Nome, info, false, false, true, true);
        if (!t.Lock) {
            errore = QStringLiteral("Tabella %1 non disponibile").arg(t.Nome);
            return false;
        }
    } else if (!EsisteTabella(t.Nome, false)) {
        errore = QStringLiteral("Tabella %1 non disponibile").arg(t.Nome);
        return false;
    }
    t.NomeSQL = TDialect::QuotaNome(t.Nome.toLower());
    t.Campi = Connessione().ColonneTabella(t.Nome);
    for (int i = 0; i < t.Campi.size(); ++i)
        t.Indici.insert(t.Campi[i].Name.toLower(), i);
    if (t.Indice(QStringLiteral("key1")) < 0) {
        errore = QStringLiteral("Tabella %1 senza la colonna key1").arg(t.Nome);
        return false;
    }
    return true;
}

QSet<QString> TRipresa::chiaviTabella(const QString& nome)
{
    QSet<QString> chiavi;
    if (nome.isEmpty())
        return chiavi;
    const TRisultatoQuery r =
        interroga(QStringLiteral("select distinct key1 from ") + TDialect::QuotaNome(nome.toLower()), {});
    for (const QVector<QVariant>& riga : r.Righe)
        chiavi.insert(riga.value(0).toString().trimmed().toLower());
    return chiavi;
}

bool TRipresa::Apri(QString& errore)
{
    const QString infoST = QStringLiteral("Lock quadro ST ripresa da telematico");
    const QString infoEstinti = QStringLiteral("Lock soggetti estinti ripresa da telematico");
    const bool estinti = m_opzioni.QuadroST || m_opzioni.QuadroSV;
    // every table is read to check the file; the ones written are locked
    if (!prepara(m_fr, ID_RES_FRONTESPIZIO, true, QStringLiteral("Lock ripresa da telematico"), errore) ||
        !prepara(m_st, ID_RES_ST, m_opzioni.QuadroST, infoST, errore) ||
        !prepara(m_st3, ID_RES_ST3, m_opzioni.QuadroST, infoST, errore) ||
        !prepara(m_st2, ID_RES_ST2, m_opzioni.QuadroST, infoST, errore) ||
        !prepara(m_sv, ID_RES_SV, m_opzioni.QuadroSV, QStringLiteral("Lock quadro SV ripresa da telematico"),
                 errore) ||
        !prepara(m_sx, ID_RES_SX, m_opzioni.QuadroSX, QStringLiteral("Lock quadro SX ripresa da telematico"),
                 errore) ||
        !prepara(m_sy, ID_RES_SY, m_opzioni.QuadroSY, QStringLiteral("Lock quadro SY ripresa da telematico"),
                 errore) ||
        !prepara(m_estinti, ID_RES_SOGGETTI_ESTINTI, estinti, infoEstinti, errore))
        return false;

    // every code the writer can put in a D or an I record, with its maps
    const controlli770::TMappe770 mappe = controlli770::LeggiMappe770();
    m_mappaST3 = mappe.ST3;
    m_mappaST2 = mappe.ST2;
    m_mappaSX = mappe.SX;
    m_mappaSY = mappe.SY;
    m_mappa = TFormatiElementi770(mappe);

    // declarants are numbered from the highest number, whatever the order of the rows
    // and the verified ones are never changed
    const bool verifica = m_fr.Indice(QLatin1String(COLONNA_VERIFICATA)) >= 0;
    const TRisultatoQuery k3 =
        interroga(QStringLiteral("select key3, key1") +
                      (verifica ? QStringLiteral(", ") + QLatin1String(COLONNA_VERIFICATA) : QString()) +
                      QStringLiteral(" from ") + m_fr.NomeSQL,
                  {});
    for (const QVector<QVariant>& riga : k3.Righe) {
        bool ok = false;
        const qint64 n = riga.value(0).toString().trimmed().toLongLong(&ok);
        if (ok)
            m_ultimoKey3 = std::max(m_ultimoKey3, n);
        const QString chiave = riga.value(1).toString().trimmed();
        m_chiaviFrontespizio.insert(chiave.toLower(), chiave);
        if (verifica && IsValoreVerificata(riga.value(2)))
            m_verificate.insert(chiave.toLower());
    }
    // which declarants have rows where: the archive as it is before the import
    QStringList nomi{m_st.Nome, m_st3.Nome, m_st2.Nome, m_sv.Nome, m_sx.Nome, m_sy.Nome, m_estinti.Nome};
    for (const TCaselleQuadro& c : CaselleQuadriFrontespizio())
        for (int id : c.IdRes) {
            m_tabelleCaselle.insert(id, GetNomeTabella(id, meNessuno).toLower());
            nomi << m_tabelleCaselle.value(id);
        }
    for (const QString& n : std::as_const(nomi))
        if (!n.isEmpty() && !m_chiavi.contains(n.toLower()))
            m_chiavi.insert(n.toLower(), chiaviTabella(n));
    for (const int id : {ID_RES_FRONTESPIZIO, ID_RES_ST, ID_RES_ST3, ID_RES_ST2, ID_RES_SV, ID_RES_SX, ID_RES_SY,
                         ID_RES_SOGGETTI_ESTINTI})
        m_nelloStato.insert(id, EsisteResInfo(id) && !IsQuadroFuoriSQ(id));
    return true;
}

// ---- the walk over the file

void CaricaElementi(const char* r, int numero, TModuli& moduli, int modulo)
{
    TElementi& e = moduli[modulo];
    for (int k = 0; k < ELEMENTI_PER_RECORD; ++k) {
        const char* p = r + 89 + 24 * k;
        if (SlotVuoto(p))
            continue;
        const QString codice = QString::fromLatin1(p, 8);
        const QString valore = Cp1252::decode(QByteArray(p + 8, 16));
        // only the leading "+" of a continuation marks it: a "+" inside a text is text
        if (valore.startsWith(QLatin1Char('+')) && codice == e.Ultimo && e.Voci.contains(codice)) {
            e.Voci[codice].Grezzo += valore.mid(1);
        } else {
            e.Voci[codice] = TElemento{valore, numero};
            e.Ultimo = codice;
        }
    }
}

bool TRipresa::Scorri(TFileFornitura& f, TErrori& errori,
                      const std::function<bool(TDichiarazioneFile&)>& dichiarazione)
{
    f.Riavvolgi();
    const int n = f.Record();
    TLettura l;
    while (const char* r = f.Prossimo())
        if (!record(r, f.Numero(), n, l, errori, dichiarazione))
            return false;
    if (!l.Zeta)
        return Strutturale(
            errori,
            QStringLiteral("Record Z di chiusura mancante: il file è incompleto (ultimo record letto: %1)").arg(n));
    return true;
}

bool TRipresa::Rileggi(TFileFornitura& f, const TVoceDichiarante& v, int fine, TErrori& errori,
                       const std::function<bool(TDichiarazioneFile&)>& dichiarazione)
{
    const int quanti = fine - v.RecordB;
    const char* r = quanti > 0 ? f.Leggi(v.RecordB, quanti) : nullptr;
    if (!r || r[0] != 'B' || std::memcmp(r + 1, v.Codice.data(), v.Codice.size()) != 0)
        return false;
    TLettura l;
    for (int k = 0; k < quanti; ++k) {
        const char* x = r + qsizetype(k) * LUNGHEZZA_RECORD;
        if (k > 0 && x[0] != 'D' && x[0] != 'E' && x[0] != 'I' && x[0] != 'J')
            return false;
        if (!record(x, v.RecordB + k, f.Record(), l, errori, dichiarazione))
            return false;
    }
    return errori.Vuoto() && chiudi(l, dichiarazione);
}

bool TRipresa::chiudi(TLettura& l, const std::function<bool(TDichiarazioneFile&)>& dichiarazione)
{
    if (!l.Aperta)
        return true;
    l.Aperta = false;
    for (TModuli* moduli : {&l.Corrente.D, &l.Corrente.I})
        for (auto& [modulo, e] : *moduli)
            e.Completa();
    return dichiarazione(l.Corrente);
}

bool TRipresa::record(const char* r, int i, int n, TLettura& l, TErrori& errori,
                      const std::function<bool(TDichiarazioneFile&)>& dichiarazione)
{
    static const char TIPI[] = "BDEIJ";
    auto strutturale = [&](const QString& motivo) { return Strutturale(errori, motivo); };
    if (r[LUNGHEZZA_RECORD - 2] != '\r' || r[LUNGHEZZA_RECORD - 1] != '\n')
        return strutturale(QStringLiteral("Lunghezza record errata: il record %1 non termina con il fine riga").arg(i));
    const char tipo = r[0];
    if (l.Zeta)
        return strutturale(QStringLiteral("Record %1 di tipo %2 dopo il record Z di chiusura")
                               .arg(i)
                               .arg(Cp1252::decode(QByteArray(r, 1))));
    // bytes a record never holds: a NUL would be cut by one engine and kept by the
    // other, a byte the code page leaves undefined would be stored as a control
    for (int p = 0; p < LUNGHEZZA_RECORD - 2; ++p) {
        const unsigned char c = static_cast<unsigned char>(r[p]);
        if (!IsByteNonAmmessoTelematico(c))
            continue;
        const int posizione = p + 1;
        QString dove = QStringLiteral("Record %1, posizione %2").arg(i).arg(posizione);
        if ((tipo == 'D' || tipo == 'E' || tipo == 'I' || tipo == 'J') && posizione >= 90 &&
            posizione < 90 + 24 * ELEMENTI_PER_RECORD) {
            const char* el = r + 89 + 24 * ((posizione - 90) / 24);
            dove += QStringLiteral(", elemento %1").arg(Cp1252::decode(QByteArray(el, 8)).trimmed());
        }
        errori.Aggiungi(dove + QStringLiteral(": %1 non ammesso").arg(DescrizioneByteNonAmmesso(c)),
                        TTipoErrore::Controllo);
        break;
    }
    switch (tipo) {
    case 'A':
        if (i != 1)
            return strutturale(
                QStringLiteral("Record %1 di tipo A fuori posto: il record A deve essere il primo").arg(i));
        if (CampoPosizionale(r, 16, 5) != CODICE_FORNITURA)
            return strutturale(QStringLiteral("Identificativo del file diverso da 77025"));
        if (!m_identificativoScritto)
            log(QStringLiteral("Identificativo file telematico: ") + CODICE_FORNITURA);
        m_identificativoScritto = true;
        break;
    case 'B':
        if (!chiudi(l, dichiarazione))
            return false;
        l.Corrente = TDichiarazioneFile();
        l.Corrente.RecordB = i;
        l.Corrente.B = QByteArray(r, LUNGHEZZA_RECORD);
        l.Corrente.CodiceFiscale = CodiceFiscaleRecord(r);
        l.Aperta = true;
        ++l.Conteggi[0];
        break;
    case 'D':
    case 'E':
    case 'I':
    case 'J': {
        if (!l.Aperta)
            return strutturale(QStringLiteral("Record %1 di tipo %2 fuori posto: manca il record B del dichiarante")
                                   .arg(i)
                                   .arg(QChar::fromLatin1(tipo)));
        if (CodiceFiscaleRecord(r) != l.Corrente.CodiceFiscale)
            return strutturale(
                QStringLiteral(
                    "Record %1 di tipo %2 fuori posto: codice fiscale %3 diverso da quello del record B (%4)")
                    .arg(i)
                    .arg(QChar::fromLatin1(tipo))
                    .arg(CodiceFiscaleRecord(r), l.Corrente.CodiceFiscale));
        ++l.Conteggi[int(std::strchr(TIPI, tipo) - TIPI)];
        const QString testoModulo = QString::fromLatin1(r + 17, 8);
        bool ok = IsNumerico(testoModulo);
        const int modulo = ok ? testoModulo.toInt() : 0;
        if (!ok || modulo < 1) {
            errori.Aggiungi(
                QStringLiteral("Record %1 di tipo %2: numero di modulo \"%3\" non valido (attese 8 cifre, da "
                               "00000001)")
                    .arg(i)
                    .arg(QChar::fromLatin1(tipo))
                    .arg(testoModulo),
                TTipoErrore::Modulo);
            break;
        }
        // the codes of every element; the values of the records the import reads
        bool codiciValidi = true;
        for (int k = 0; k < ELEMENTI_PER_RECORD; ++k) {
            const char* p = r + 89 + 24 * k;
            if (SlotVuoto(p))
                continue;
            const QString codice = Cp1252::decode(QByteArray(p, 8));
            if (const QString e = ErroreCodice(codice, tipo, m_mappa); !e.isEmpty()) {
                errori.Elemento(i, codice, Cp1252::decode(QByteArray(p + 8, 16)).trimmed(), e);
                codiciValidi = false;
            }
        }
        if (codiciValidi && tipo == 'D')
            CaricaElementi(r, i, l.Corrente.D, modulo);
        else if (codiciValidi && tipo == 'I')
            CaricaElementi(r, i, l.Corrente.I, modulo);
        break;
    }
    case 'Z': {
        if (!chiudi(l, dichiarazione))
            return false;
        if (i != n)
            return strutturale(
                QStringLiteral("Record %1 di tipo Z fuori posto: il record Z deve essere l'ultimo").arg(i));
        l.Zeta = true;
        // the counts the writer put in record Z, by record type
        for (int t = 0; t < 5; ++t) {
            const QString dichiarato = QString::fromLatin1(r + 15 + 9 * t, 9);
            if (!IsNumerico(dichiarato)) {
                errori.Aggiungi(QStringLiteral("Record Z: numero di record di tipo %1 non valido: \"%2\"")
                                    .arg(QChar::fromLatin1(TIPI[t]))
                                    .arg(dichiarato),
                                TTipoErrore::ConteggioZ);
            } else if (dichiarato.toInt() != l.Conteggi[t]) {
                errori.Aggiungi(QStringLiteral("Record Z: il file dichiara %1 record di tipo %2 e ne contiene %3: "
                                               "file incompleto o alterato")
                                    .arg(dichiarato.toInt())
                                    .arg(QChar::fromLatin1(TIPI[t]))
                                    .arg(l.Conteggi[t]),
                                TTipoErrore::ConteggioZ);
            }
        }
        break;
    }
    default:
        return strutturale(QStringLiteral("Record %1: tipo record \"%2\" sconosciuto")
                               .arg(i)
                               .arg(Cp1252::decode(QByteArray(r, 1))));
    }
    return true;
}

// ---- a declarant's rows

bool TRipresa::imposta(const TTabellaImport& t, TRigaNuova& riga, const QString& campo, const QString& valore,
                       int record, const QString& codice, TErrori* errori)
{
    if (valore.isEmpty())
        return false;
    const int indice = t.Indice(campo);
    if (indice < 0)
        return false;
    const TFieldDef& def = t.Campi[indice];
    auto sbagliato = [&](const QString& motivo) {
        if (!errori)
            throw EConvertError(TErrori::Descrizione(record, codice, valore, motivo));
        errori->Elemento(record, codice, valore, motivo);
        return false;
    };
    if (def.DataType == ftString && def.Size > 0 && valore.size() > def.Size)
        return sbagliato(QStringLiteral("testo di %1 caratteri, il campo %2 ne contiene al massimo %3")
                             .arg(valore.size())
                             .arg(def.Name)
                             .arg(def.Size));
    QVariant v;
    try {
        v = ConvertiValoreCampo(QVariant(valore), def);
    } catch (const EDatabaseError&) {
        return sbagliato(QStringLiteral("valore non valido per il campo %1").arg(def.Name));
    }
    riga.Imposta(indice, v);
    return true;
}

void TRipresa::periodo(const TTabellaImport& t, TRigaNuova& riga, const QString& base, const TElementi& e,
                       const QString& codice, TErrori* errori)
{
    const QString p = e.Valore(codice);
    if (p.isEmpty())
        return;
    const int record = e.Record(codice);
    // month and year, or the one of the two that was typed
    if (p.size() == 6) {
        imposta(t, riga, base + QLatin1Char('a'), p.left(2), record, codice, errori);
        imposta(t, riga, base + QLatin1Char('b'), p.mid(2), record, codice, errori);
    } else {
        imposta(t, riga, base + (p.size() <= 2 ? QLatin1Char('a') : QLatin1Char('b')), p, record, codice, errori);
    }
}

// The element codes of a payment row of ST or SV (rows 0 to 49) and the fields they
// fill, in the order of the writer's columns: made once.
struct TColonneVersamento {
    QList<QString> Campi, Formati;
    std::array<QList<QString>, 50> Codici;
};

const TColonneVersamento& ColonneVersamento(const QString& sezione)
{
    auto fai = [](const char* s) {
        TColonneVersamento c;
        const QString p = QString::fromLatin1(s).toLower() + QStringLiteral("xxx");
        for (const TColonnaVersamento770& v : ColonneVersamento770()) {
            c.Campi << p + QLatin1String(v.Campo);
            c.Formati << QLatin1String(v.Formato);
        }
        for (int r = 0; r < 50; ++r)
            for (const TColonnaVersamento770& v : ColonneVersamento770())
                c.Codici[size_t(r)] << elementi770::Codice(QLatin1String(s), r, v.Colonna);
        return c;
    };
    static const TColonneVersamento st = fai("ST"), sv = fai("SV");
    return sezione == QLatin1String("ST") ? st : sv;
}

// A payment row of ST or SV from its form row's elements.
void TRipresa::rigaVersamento(const TTabellaImport& t, TRigaNuova& riga, const TElementi& e, const QString& sezione,
                              int rr, TErrori* errori)
{
    const TColonneVersamento& c = ColonneVersamento(sezione);
    const QList<QString>& codici = c.Codici[size_t(rr)];
    for (qsizetype k = 0; k < codici.size(); ++k) {
        const QString& codice = codici[k];
        if (!e.Ha(codice))
            continue;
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
    const QString p = s.toLower() + QStringLiteral("xxx");
    // the module's extinct subject and flag belong to each of its rows
    const std::pair<QString, QString> modulo[] = {{s + QStringLiteral("001001"), p + QStringLiteral("000")},
                                                  {s + QStringLiteral("001002"), p + QStringLiteral("001")}};
    const bool st = s == QLatin1String("ST");
    int key2 = 0;
    for (const auto& [numero, e] : d) {
        for (int j = 2; j <= ultima; ++j) {
            if (!e.HaPrefisso(RigaSezione(sezione, j)))
                continue;
            if (registra)
                log(QStringLiteral("Importazione quadro ") + s + QStringLiteral(" rigo: ") + NumeroConZeri(j, 3));
            TRigaNuova riga;
            imposta(t, riga, QStringLiteral("key2"), QString::number(++key2), 0, QString(), errori);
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
    int key2 = 0;
    for (const auto& [modulo, e] : d) {
        bool presente = false;
        for (int j = rigaCf; j <= primaRiga + 10 && !presente; ++j)
            presente = e.HaPrefisso(RigaSezione("ST", j));
        if (!presente)
            continue;
        if (registra)
            log(QStringLiteral("Importazione quadro ST rigo: ") + NumeroConZeri(rigaCf, 3));
        TRigaNuova riga;
        imposta(t, riga, QStringLiteral("key2"), QString::number(++key2), 0, QString(), errori);
        const QString estinto = QStringLiteral("ST001001");
        imposta(t, riga, QStringLiteral("stxxx000"), e.Valore(estinto), e.Record(estinto), estinto, errori);
        const QString codiceCf = elementi770::Codice(QStringLiteral("ST"), rigaCf, 3);
        imposta(t, riga, codiceCf.toLower(), e.Valore(codiceCf), e.Record(codiceCf), codiceCf, errori);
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
            log(QStringLiteral("Importazione quadro ") + sezione);
        TRigaNuova riga;
        imposta(t, riga, QStringLiteral("key2"), QString::number(modulo), 0, QString(), errori);
        daMappa(t, riga, mappa, e, errori);
        righe.push_back(std::move(riga));
    }
}

// Record B back into the frontispiece columns it was written from.
void TRipresa::frontespizio(const TDichiarazioneFile& d, TRigheDichiarante& r, TErrori* errori)
{
    const char* b = d.B.constData();
    const QString nome = CampoPosizionale(b, 140, 20);
    r.Cognome = nome.isEmpty() ? CampoPosizionale(b, 160, 60) : CampoPosizionale(b, 116, 24);
    r.Nome = nome;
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

void TRipresa::costruisci(const TDichiarazioneFile& d, TRigheDichiarante& r, TErrori* errori, bool registra)
{
    frontespizio(d, r, errori);
    righeVersamento(m_st, r.ST, "ST", 25, d.D, errori, registra);
    moduliST(m_st3, r.ST3, m_mappaST3, 26, 27, d.D, errori, registra);
    moduliST(m_st2, r.ST2, m_mappaST2, 38, 39, d.D, errori, registra);
    righeVersamento(m_sv, r.SV, "SV", 13, d.D, errori, registra);
    // key2 as the column holds it: a number in SX, a text in SY
    perModulo(m_sx, r.SX, m_mappaSX, QStringLiteral("SX"), d.D, errori, registra);
    perModulo(m_sy, r.SY, m_mappaSY, QStringLiteral("SY"), d.I, errori, registra);
    // the extinct subjects the modules name, ST's first, in the order of the modules
    for (const QString& codice : {QStringLiteral("ST001001"), QStringLiteral("SV001001")})
        for (const auto& [modulo, e] : d.D)
            if (const QString cf = e.Valore(codice); !cf.isEmpty() && !r.Estinti.contains(cf))
                r.Estinti << cf;
}

void TRipresa::Controlla(const TDichiarazioneFile& d, TErrori& errori)
{
    const int prima = errori.Totale();
    const QString& cf = d.CodiceFiscale;
    if (cf.isEmpty())
        errori.Aggiungi(QStringLiteral("Record %1 di tipo B: codice fiscale del dichiarante mancante").arg(d.RecordB),
                        TTipoErrore::CodiceFiscale);
    else if (const QString e = controlli770::ErroreValoreElemento770(cf, F_CF); !e.isEmpty())
        errori.Aggiungi(QStringLiteral("Record %1 di tipo B, codice fiscale \"%2\": %3").arg(d.RecordB).arg(cf, e),
                        TTipoErrore::CodiceFiscale);
    // in the order of the file: by record, then by code
    std::map<std::pair<int, QString>, std::pair<QString, QString>> sbagliati; // value and reason
    for (const TModuli* moduli : {&d.D, &d.I}) {
        for (const auto& [modulo, e] : *moduli) {
            for (auto it = e.Voci.cbegin(); it != e.Voci.cend(); ++it) {
                const QString v = it->Grezzo.trimmed();
                if (v.isEmpty())
                    continue;
                if (const QString motivo =
                        controlli770::ErroreValoreElemento770(v, m_mappa.Formato(it.key()), m_opzioni.InserisciVirgola);
                    !motivo.isEmpty())
                    sbagliati[{it->Record, it.key()}] = {v, motivo};
            }
        }
    }
    for (const auto& [dove, perche] : sbagliati)
        errori.Elemento(dove.first, dove.second, perche.first, perche.second);
    // values that read in their format, against the columns they go to
    if (errori.Totale() == prima) {
        TRigheDichiarante r;
        costruisci(d, r, &errori, false);
    }
}

void TRipresa::chiave(TVoceDichiarante& v, const QString& chiave)
{
    if (chiave == v.CodiceFiscale())
        return;
    v.ChiaveDiversa = int(m_chiaviDiverse.size());
    m_chiaviDiverse << chiave;
}

void TRipresa::Chiavi(std::vector<TVoceDichiarante>& voci)
{
    // the declarants by their code: a code that comes more than once is a declaration
    // and its extended copies
    std::vector<int> ordine(voci.size());
    std::iota(ordine.begin(), ordine.end(), 0);
    std::stable_sort(ordine.begin(), ordine.end(), [&](int a, int b) { return voci[size_t(a)].Codice < voci[size_t(b)].Codice; });
    QHash<QString, QStringList> perCodice;
    for (const QString& chiave : std::as_const(m_chiaviFrontespizio))
        if (chiave.contains(QLatin1Char('_')))
            perCodice[GetCodFiscReale(chiave).toUpper()] << chiave;
    for (size_t da = 0; da < ordine.size();) {
        size_t a = da + 1;
        while (a < ordine.size() && voci[size_t(ordine[a])].Codice == voci[size_t(ordine[da])].Codice)
            ++a;
        const qsizetype quanti = qsizetype(a - da);
        const QString cf = voci[size_t(ordine[da])].CodiceFiscale();
        QStringList chiavi = perCodice.value(cf.toUpper());
        const QString base = m_chiaviFrontespizio.value(cf.toLower());
        if (!base.isEmpty())
            chiavi << base;
        if (chiavi.isEmpty()) {
            // none of them here: the declaration first, then CF_2, CF_3 ... in file order
            for (qsizetype k = 0; k < quanti; ++k)
                chiave(voci[size_t(ordine[da + size_t(k)])],
                       k == 0 ? cf : cf + QLatin1Char('_') + QString::number(k + 1));
        } else if (!base.isEmpty() && chiavi.size() == quanti) {
            // as many as the archive holds, the declaration among them: the records in
            // file order to the keys in the writer's
            std::sort(chiavi.begin(), chiavi.end(), OrdineChiaviCodice);
            for (qsizetype k = 0; k < quanti; ++k)
                chiave(voci[size_t(ordine[da + size_t(k)])], chiavi[k]);
        } else {
            // which stored copy a record is cannot be told: the operator says, or they
            // stay as they are
            std::sort(chiavi.begin(), chiavi.end(), OrdineChiaviCodice);
            TCodiceDaAbbinare c{cf, chiavi, {}, {}, {}};
            for (const QString& k : std::as_const(chiavi))
                if (m_verificate.contains(k.toLower()))
                    c.Verificate << k;
            for (size_t k = da; k < a; ++k) {
                TVoceDichiarante& v = voci[size_t(ordine[k])];
                v.InArchivio = TInArchivio::DaAbbinare;
                v.Azione = TAzione::Salta;
                c.Voci.push_back(ordine[k]);
                c.RecordB.push_back(v.RecordB);
            }
            m_daAbbinare.push_back(std::move(c));
        }
        da = a;
    }
    std::sort(m_daAbbinare.begin(), m_daAbbinare.end(), [&](const TCodiceDaAbbinare& x, const TCodiceDaAbbinare& y) {
        return x.Voci.front() < y.Voci.front();
    });
    QList<const QSet<QString>*> sezioni;
    auto sezione = [&](bool scelta, const TTabellaImport& t) {
        if (scelta)
            sezioni << &m_chiavi[t.Nome.toLower()];
    };
    sezione(m_opzioni.QuadroST, m_st);
    sezione(m_opzioni.QuadroST, m_st3);
    sezione(m_opzioni.QuadroST, m_st2);
    sezione(m_opzioni.QuadroSV, m_sv);
    sezione(m_opzioni.QuadroSX, m_sx);
    sezione(m_opzioni.QuadroSY, m_sy);
    for (TVoceDichiarante& v : voci) {
        if (v.InArchivio == TInArchivio::DaAbbinare)
            continue;
        const QString k = Chiave(v).toLower();
        bool presente = m_chiaviFrontespizio.contains(k);
        for (const QSet<QString>* s : std::as_const(sezioni))
            presente = presente || s->contains(k);
        if (m_verificate.contains(k)) {
            v.InArchivio = TInArchivio::Verificata;
            v.Azione = TAzione::Salta;
        } else if (presente) {
            v.InArchivio = TInArchivio::Presente;
        }
    }
}

std::vector<TAbbinamento> TRipresa::Abbinamenti(const TCodiceDaAbbinare& c) const
{
    QStringList libere;
    int suffisso = 1;
    for (const QString& k : c.Chiavi) {
        if (!c.Verificate.contains(k))
            libere << k;
        bool ok = false;
        const int n = k.mid(k.indexOf(QLatin1Char('_')) + 1).toInt(&ok);
        if (ok && k.contains(QLatin1Char('_')))
            suffisso = std::max(suffisso, n);
    }
    // the records beyond the archive's copies are new copies; records left over once
    // every free key has one (their declarations are verified) go nowhere
    const int record = int(c.Voci.size());
    const int nuove = std::max(0, record - int(c.Chiavi.size()));
    const int alleLibere = std::min(record - nuove, int(libere.size()));
    const int nessuna = record - nuove - alleLibere;
    if (alleLibere == 0 && nuove == 0)
        return {};
    constexpr int NUOVA = -1, NESSUNA = -2;
    std::vector<std::vector<int>> modi;
    std::vector<int> corrente(size_t(record), NESSUNA);
    std::vector<bool> usata(size_t(libere.size()), false);
    // every partial choice ends in a whole one: each step takes from a quota still open
    std::function<bool(int, int, int)> passo = [&](int i, int n, int z) {
        if (i == record) {
            modi.push_back(corrente);
            return modi.size() <= ABBINAMENTI_PROPOSTI;
        }
        const int giaLibere = i - n - z;
        for (int k = 0; k < libere.size() && giaLibere < alleLibere; ++k) {
            if (usata[size_t(k)])
                continue;
            usata[size_t(k)] = true;
            corrente[size_t(i)] = k;
            const bool avanti = passo(i + 1, n, z);
            usata[size_t(k)] = false;
            if (!avanti)
                return false;
        }
        if (n < nuove) {
            corrente[size_t(i)] = NUOVA;
            if (!passo(i + 1, n + 1, z))
                return false;
        }
        if (z < nessuna) {
            corrente[size_t(i)] = NESSUNA;
            if (!passo(i + 1, n, z + 1))
                return false;
        }
        return true;
    };
    if (!passo(0, 0, 0))
        return {};
    std::vector<TAbbinamento> abbinamenti;
    for (const std::vector<int>& modo : modi) {
        TAbbinamento a;
        QStringList parti;
        int prossima = suffisso;
        for (int r = 0; r < record; ++r) {
            const int numero = c.RecordB[size_t(r)];
            QString k;
            if (modo[size_t(r)] == NUOVA) {
                do
                    k = c.Codice + QLatin1Char('_') + QString::number(++prossima);
                while (m_chiaviFrontespizio.contains(k.toLower()));
                parti << QStringLiteral("record B n. %1 -> %2 (nuova copia)").arg(numero).arg(k);
                a.Nuove << r;
            } else if (modo[size_t(r)] == NESSUNA) {
                parti << QStringLiteral("record B n. %1 non importato").arg(numero);
            } else {
                k = libere[modo[size_t(r)]];
                parti << QStringLiteral("record B n. %1 -> %2").arg(numero).arg(k);
            }
            a.Chiavi << k;
        }
        a.Descrizione = parti.join(QStringLiteral(", "));
        abbinamenti.push_back(std::move(a));
    }
    return abbinamenti;
}

void TRipresa::Abbina(std::vector<TVoceDichiarante>& voci, const TCodiceDaAbbinare& c, const TAbbinamento& a)
{
    for (size_t r = 0; r < c.Voci.size(); ++r) {
        const QString& k = a.Chiavi[qsizetype(r)];
        if (k.isEmpty())
            continue;
        TVoceDichiarante& v = voci[size_t(c.Voci[r])];
        chiave(v, k);
        const bool nuova = a.Nuove.contains(int(r));
        v.InArchivio = nuova ? TInArchivio::No : TInArchivio::Presente;
        v.Azione = nuova ? TAzione::Importa : TAzione::Sostituisci;
    }
}

// ---- writing

void TRipresa::inserisci(const TTabellaImport& t, const std::vector<TRigaChiave>& righe)
{
    // rows that give the same fields go in one statement; the others keep their defaults
    std::map<QVector<int>, std::vector<QVariantList>> gruppi;
    const int key1 = t.Indice(QStringLiteral("key1"));
    for (const TRigaChiave& r : righe) {
        QVariantList valori{*r.Chiave};
        valori += r.Riga->Valori;
        gruppi[r.Riga->Campi].push_back(std::move(valori));
    }
    TUniConnection& c = Connessione();
    for (const auto& gruppo : gruppi) {
        QStringList colonne{TDialect::QuotaNome(t.Campi[key1].Name)};
        for (int i : gruppo.first)
            colonne << TDialect::QuotaNome(t.Campi[i].Name);
        EseguiConAttesaBlocchi(&c, [&]() { c.InserisciRighe(t.NomeSQL, colonne, gruppo.second); });
    }
}

TDaScrivere TRipresa::Prepara(const TVoceDichiarante& v, const TDichiarazioneFile& d)
{
    TDaScrivere s{Chiave(v), v.RecordB, v.Key3, v.Azione, {}};
    log(QStringLiteral("Codice fiscale dichiarante: ") + s.Chiave);
    costruisci(d, s.Righe, nullptr, true);
    return s;
}

void TRipresa::ScriviLotto(std::span<const TDaScrivere> lotto)
{
    TTransazione transazione;
    if (!transazione.Inizia())
        throw EDatabaseError(QStringLiteral("Transazione non avviata"), TTipoErroreDB::Uso);
    // the sections written: the table and where its rows are in a declarant's
    struct TSezione {
        const TTabellaImport* t;
        std::vector<TRigaNuova> TRigheDichiarante::*righe;
        bool scelta;
    };
    const TSezione sezioni[] = {{&m_st, &TRigheDichiarante::ST, m_opzioni.QuadroST},
                                {&m_st3, &TRigheDichiarante::ST3, m_opzioni.QuadroST},
                                {&m_st2, &TRigheDichiarante::ST2, m_opzioni.QuadroST},
                                {&m_sv, &TRigheDichiarante::SV, m_opzioni.QuadroSV},
                                {&m_sx, &TRigheDichiarante::SX, m_opzioni.QuadroSX},
                                {&m_sy, &TRigheDichiarante::SY, m_opzioni.QuadroSY}};
    // the replaced declarants' rows go first, a few hundred keys a statement
    QVariantList sostituiti;
    for (const TDaScrivere& s : lotto)
        if (s.Azione == TAzione::Sostituisci)
            sostituiti << s.Chiave;
    for (const TSezione& s : sezioni) {
        if (!s.scelta)
            continue;
        for (qsizetype da = 0; da < sostituiti.size(); da += 500) {
            const QVariantList chiavi = sostituiti.mid(da, 500);
            QStringList segni;
            for (qsizetype i = 0; i < chiavi.size(); ++i)
                segni << QStringLiteral("?");
            esegui(QStringLiteral("delete from ") + s.t->NomeSQL + QStringLiteral(" where key1 in (") +
                       segni.join(QLatin1Char(',')) + QLatin1Char(')'),
                   chiavi);
        }
        std::vector<TRigaChiave> righe;
        for (const TDaScrivere& d : lotto)
            for (const TRigaNuova& r : d.Righe.*s.righe)
                righe.push_back({&d.Chiave, &r});
        inserisci(*s.t, righe);
    }

    // the extinct subjects the modules name, after those already listed
    const bool estinti = (m_opzioni.QuadroST || m_opzioni.QuadroSV) && m_estinti.Indice(QStringLiteral("cfestinto")) >= 0;
    std::vector<TRigaNuova> nuoviEstinti;
    std::vector<TRigaChiave> righeEstinti;
    std::vector<int> estintiPer(lotto.size(), 0);
    nuoviEstinti.reserve(std::accumulate(lotto.begin(), lotto.end(), size_t(0), [](size_t n, const TDaScrivere& d) {
        return n + size_t(d.Righe.Estinti.size());
    }));
    for (size_t k = 0; estinti && k < lotto.size(); ++k) {
        const TDaScrivere& d = lotto[k];
        QSet<QString> gia;
        int key2 = 0;
        if (m_chiavi.value(m_estinti.Nome.toLower()).contains(d.Chiave.toLower())) {
            const TRisultatoQuery q = interroga(QStringLiteral("select key2, cfestinto from ") + m_estinti.NomeSQL +
                                                    QStringLiteral(" where key1 = ?"),
                                                {d.Chiave});
            for (const QVector<QVariant>& riga : q.Righe) {
                key2 = std::max(key2, riga.value(0).toInt());
                gia.insert(riga.value(1).toString().trimmed().toUpper());
            }
            estintiPer[k] = int(q.Righe.size());
        }
        for (const QString& cf : d.Righe.Estinti) {
            if (gia.contains(cf.toUpper()))
                continue;
            TRigaNuova riga;
            imposta(m_estinti, riga, QStringLiteral("key2"), QString::number(++key2), 0, QString(), nullptr);
            imposta(m_estinti, riga, QStringLiteral("cfestinto"), cf, 0, QString(), nullptr);
            nuoviEstinti.push_back(std::move(riga));
            righeEstinti.push_back({&d.Chiave, &nuoviEstinti.back()});
            ++estintiPer[k];
        }
    }
    inserisci(m_estinti, righeEstinti);

    // each declaration's state and section boxes, with its new frontispiece row or in one
    // update of the one it has
    std::vector<TRigaNuova> frontespizi;
    frontespizi.reserve(lotto.size());
    std::vector<TRigaChiave> nuovi;
    for (size_t k = 0; k < lotto.size(); ++k) {
        const TDaScrivere& d = lotto[k];
        const QString& chiave = d.Chiave;
        const QString chiaveMinuscola = chiave.toLower();
        const bool nuovo = !m_chiaviFrontespizio.contains(chiaveMinuscola);
        QString stato, relaz;
        if (nuovo) {
            stato = StatoSQLetto(QString());
            relaz = RelazioniQuadriLette(QString());
        } else {
            const TRisultatoQuery q = interroga(QStringLiteral("select statosq, relazsq from ") + m_fr.NomeSQL +
                                                    QStringLiteral(" where key1 = ?"),
                                                {chiave});
            stato = StatoSQLetto(q.Righe.empty() ? QString() : q.Righe.front().value(0).toString());
            relaz = RelazioniQuadriLette(q.Righe.empty() ? QString() : q.Righe.front().value(1).toString());
        }
        QHash<int, int> righePer;
        for (const TSezione& s : sezioni)
            if (s.scelta)
                righePer.insert(s.t->IdRes, int((d.Righe.*s.righe).size()));
        if (estinti)
            righePer.insert(ID_RES_SOGGETTI_ESTINTI, estintiPer[k]);
        if (nuovo)
            righePer.insert(ID_RES_FRONTESPIZIO, 1);
        for (auto it = righePer.cbegin(); it != righePer.cend(); ++it)
            if (m_nelloStato.value(it.key()))
                ImpostaStatoQuadro(stato, relaz, it.key(), StatoCompilazioneDaRighe(it.value(), 0), false);
        TRigaNuova fr = nuovo ? d.Righe.Frontespizio : TRigaNuova();
        auto valore = [&](const QString& campo, const QString& testo) {
            imposta(m_fr, fr, campo, testo, d.RecordB, campo, nullptr);
        };
        if (nuovo) {
            valore(QStringLiteral("key3"), QString::number(d.Key3));
            log(QStringLiteral("Nuovo dichiarante nel frontespizio: ") + chiave);
        }
        valore(QStringLiteral("statosq"), stato);
        valore(QStringLiteral("relazsq"), relaz);
        valore(QStringLiteral("ultmoddate"), DataOraToAAAAMMGGHHMM(QDateTime::currentDateTime()));
        valore(QStringLiteral("username"), PrgConf.AppInfo.UserName);
        for (const TCaselleQuadro& c : CaselleQuadriFrontespizio()) {
            const int indice = m_fr.Indice(c.Colonna);
            if (indice < 0)
                continue;
            bool compilato = false;
            for (int id : c.IdRes)
                compilato = compilato || (righePer.contains(id)
                                              ? righePer.value(id) > 0
                                              : m_chiavi.value(m_tabelleCaselle.value(id)).contains(chiaveMinuscola));
            // an empty box is written empty, not left to a default
            fr.Imposta(indice, compilato ? QVariant(QStringLiteral("X")) : QVariant(QString(QLatin1String(""))));
        }
        if (nuovo) {
            frontespizi.push_back(std::move(fr));
            nuovi.push_back({&chiave, &frontespizi.back()});
            continue;
        }
        QStringList set;
        QVariantList parametri;
        for (int i = 0; i < fr.Campi.size(); ++i) {
            set << TDialect::QuotaNome(m_fr.Campi[fr.Campi[i]].Name) + QStringLiteral(" = ?");
            parametri << fr.Valori[i];
        }
        parametri << chiave;
        esegui(QStringLiteral("update ") + m_fr.NomeSQL + QStringLiteral(" set ") + set.join(QStringLiteral(", ")) +
                   QStringLiteral(" where key1 = ?"),
               parametri);
    }
    inserisci(m_fr, nuovi);
    if (!transazione.Consolida())
        throw EDatabaseError(QStringLiteral("Transazione non confermata"), TTipoErroreDB::Uso);
    // a key comes once in a file: the new ones need not be remembered
}

void TRipresa::Numera(std::vector<TVoceDichiarante>& voci)
{
    for (TVoceDichiarante& v : voci)
        if (v.Azione != TAzione::Salta && !m_chiaviFrontespizio.contains(Chiave(v).toLower()))
            v.Key3 = ++m_ultimoKey3;
}

// The first keys of a list, one a line, and how many more.
QStringList Elencate(const QStringList& chiavi)
{
    QStringList righe;
    for (qsizetype i = 0; i < std::min<qsizetype>(chiavi.size(), PRESENTI_ELENCATI); ++i)
        righe << QStringLiteral("  ") + chiavi[i];
    if (chiavi.size() > PRESENTI_ELENCATI)
        righe << QStringLiteral("  ... e altri %1").arg(chiavi.size() - PRESENTI_ELENCATI);
    return righe;
}

// "CF: record B n. 3, 7; in archivio CF_2, CF_3", and the stored keys that are verified.
QString DescriviDaAbbinare(const TCodiceDaAbbinare& c)
{
    QStringList record;
    for (const int r : c.RecordB)
        record << QString::number(r);
    QString t = QStringLiteral("%1: record B n. %2; in archivio %3")
                    .arg(c.Codice, record.join(QStringLiteral(", ")), c.Chiavi.join(QStringLiteral(", ")));
    if (!c.Verificate.isEmpty())
        t += QStringLiteral(" (verificate, non modificabili: %1)").arg(c.Verificate.join(QStringLiteral(", ")));
    return t;
}

// Declarants already in the archive: one question for the whole file. The verified ones
// and the codes whose stored copies the file does not tell apart are listed apart.
int ChiediPresenti(const QStringList& presenti, const QStringList& verificate, const QStringList& daAbbinare,
                   const TOpzioniRipresaTelematico& o)
{
    QStringList quadri;
    if (o.QuadroST)
        quadri << QStringLiteral("ST");
    if (o.QuadroSV)
        quadri << QStringLiteral("SV");
    if (o.QuadroSX)
        quadri << QStringLiteral("SX");
    if (o.QuadroSY)
        quadri << QStringLiteral("SY");
    QStringList righe;
    if (!presenti.isEmpty()) {
        righe << (presenti.size() == 1 ? QStringLiteral("Un dichiarante del file è già presente in archivio:")
                                       : QStringLiteral("%1 dichiaranti del file sono già presenti in archivio:")
                                             .arg(presenti.size()));
        righe << Elencate(presenti);
    }
    if (!verificate.isEmpty())
        righe << QStringLiteral("Dichiarazioni già presenti e verificate: non modificate (%1):").arg(verificate.size())
              << Elencate(verificate);
    if (!daAbbinare.isEmpty())
        righe << QStringLiteral("Codici fiscali con più dichiarazioni in archivio, o con le sole copie estese, che il "
                                "file non distingue: non modificati salvo abbinamento (%1):")
                     .arg(daAbbinare.size())
              << Elencate(daAbbinare);
    righe << QString();
    if (!presenti.isEmpty())
        righe << QStringLiteral("Sostituisci: i loro quadri %1 sono cancellati e sostituiti da quelli del file; il "
                                "frontespizio e gli altri quadri restano come sono.")
                     .arg(quadri.join(QStringLiteral(", ")));
    if (!daAbbinare.isEmpty())
        righe << (presenti.isEmpty() ? QStringLiteral("Sostituisci: ") : QStringLiteral("Per i codici da abbinare: ")) +
                     QStringLiteral("si sceglie poi, codice per codice, a quale dichiarazione va ciascun record B; "
                                    "senza una scelta restano come sono.");
    righe << QStringLiteral("Salta: restano come sono e non sono importati; gli altri dichiaranti sì.")
          << QStringLiteral("Interrompi: non viene importato nulla.");
    if (!verificate.isEmpty())
        righe << QStringLiteral("Per sostituire una dichiarazione verificata togliere prima il flag Verificata.");
    const int r = ViewQueryMessaggioRighe(righe, TITOLO, MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_NO,
                                          {QStringLiteral("&Sostituisci"), QStringLiteral("S&alta"),
                                           QStringLiteral("&Interrompi")});
    return r == MR_YES || r == MR_NO ? r : MR_CANCEL;
}

// Code by code, which stored key each record goes to. No choice, and "Annulla" (which
// also ends the questions for the codes after it), leave a code as it is.
void ScegliAbbinamenti(TRipresa& ripresa, std::vector<TVoceDichiarante>& voci, TRegistroRipresa& registro)
{
    const QString nessuno = QStringLiteral("Nessun abbinamento: restano come sono");
    for (const TCodiceDaAbbinare& c : ripresa.DaAbbinare()) {
        const std::vector<TAbbinamento> modi = ripresa.Abbinamenti(c);
        if (modi.empty())
            continue;
        QStringList scelte{nessuno};
        for (const TAbbinamento& m : modi)
            scelte << m.Descrizione;
        QStringList record;
        for (const int r : c.RecordB)
            record << QString::number(r);
        QStringList righe;
        righe << QStringLiteral("Il codice fiscale %1 è in %2 record B del file (n. %3)")
                     .arg(c.Codice)
                     .arg(c.RecordB.size())
                     .arg(record.join(QStringLiteral(", ")))
              << QStringLiteral("e in %1 dichiarazioni dell'archivio (%2).")
                     .arg(c.Chiavi.size())
                     .arg(c.Chiavi.join(QStringLiteral(", ")))
              << QStringLiteral("Il file non dice a quale dichiarazione va ciascun record: scegliere l'abbinamento.")
              << QStringLiteral("Le dichiarazioni che non ricevono un record restano come sono.");
        if (!c.Verificate.isEmpty())
            righe << QStringLiteral("Verificate, non modificabili: %1.").arg(c.Verificate.join(QStringLiteral(", ")));
        righe << QStringLiteral("Annulla: nessun abbinamento per questo codice e per i seguenti.");
        QString scelta = nessuno;
        if (ViewInputMessaggio(righe.join(QStringLiteral("\r\n")), TITOLO, scelta, 3, scelte, MSG_KIND_CONFERMA,
                               {BTN_OK, BTN_ANNULLA}, BTN_OK) != MR_OK) {
            registro.Riga(QStringLiteral("Abbinamento dei codici fiscali con più dichiarazioni annullato dall'operatore "
                                         "al codice ") +
                          c.Codice);
            return;
        }
        const qsizetype k = scelte.indexOf(scelta);
        if (k <= 0)
            continue;
        ripresa.Abbina(voci, c, modi[size_t(k - 1)]);
        registro.Riga(QStringLiteral("Abbinamento scelto per %1: %2").arg(c.Codice, scelta));
    }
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

TEsitoRipresaTelematico ImportaTelematico770(const QString& NomeFile, const TOpzioniRipresaTelematico& Opzioni,
                                             const TLogRipresaTelematico& Log,
                                             const TProgressoRipresaTelematico& Progresso)
{
    TEsitoRipresaTelematico esito;
    if (NomeFile.trimmed().isEmpty())
        return esito;
    TRegistroRipresa registro(NomeFile);
    auto log = [&](const QString& riga) {
        if (Log)
            Log(riga);
    };
    // the outcome goes to the operator's message, to the import's log and to esito,
    // which the window shows
    auto mostra = [&](const QStringList& righe, const QStringList& perRegistro) {
        registro.Righe(perRegistro);
        registro.Scrivi();
        esito.Registro = registro.Nome();
        ViewMessaggio(righe, TITOLO, MSG_KIND_INFORMAZIONE);
    };
    auto rifiuta = [&](const QStringList& righe) {
        esito.Errore = righe.join(QLatin1Char('\n'));
        mostra(righe, righe);
        return esito;
    };
    const QString nessuno = QStringLiteral("Nessun dato importato.");
    TFileFornitura file;
    try {
        if (!file.Apri(NomeFile))
            return rifiuta({QStringLiteral("Impossibile aprire il file ") + NomeFile, nessuno});
        if (file.Dimensione() == 0)
            return rifiuta({QStringLiteral("Il file %1 è vuoto: non contiene alcuna dichiarazione.").arg(NomeFile),
                            nessuno});
        if (file.Dimensione() % LUNGHEZZA_RECORD != 0)
            return rifiuta(
                {QStringLiteral("Lunghezza record errata: il file di %1 byte non è fatto di record di 1900 caratteri")
                     .arg(file.Dimensione()),
                 nessuno});
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("testconformitatelematico"), {});
        return rifiuta({QStringLiteral("Impossibile leggere il file ") + NomeFile, nessuno});
    }

    TRipresa ripresa(Opzioni, Log);
    try {
        QString errore;
        if (!ripresa.Apri(errore))
            return rifiuta({errore, nessuno});

        // first reading: all of it checked, nothing written
        log(QStringLiteral("Controllo del file: %1 record").arg(file.Record()));
        TErrori errori(&registro);
        std::vector<TVoceDichiarante> voci;
        bool fermato = false;
        const bool letto = ripresa.Scorri(file, errori, [&](TDichiarazioneFile& d) {
            ripresa.Controlla(d, errori);
            TVoceDichiarante v;
            std::memcpy(v.Codice.data(), d.B.constData() + 1, v.Codice.size());
            v.RecordB = d.RecordB;
            voci.push_back(v);
            if (Progresso && !Progresso(file.Numero(), file.Record()))
                fermato = true;
            return !fermato;
        });
        if (fermato)
            return rifiuta({QStringLiteral("Importazione interrotta dall'operatore durante il controllo del file."),
                            nessuno});
        if (!letto || !errori.Vuoto()) {
            // the first faults and their count by kind; every one of them in the log
            const QString intestazione =
                QStringLiteral("File non importato: %1 (%2).")
                    .arg(Quanti(errori.Totale(), "errore", "errori"), errori.PerTipo());
            QStringList righe = QStringList{intestazione} + errori.Righe();
            if (const QString dove =
                    registro.Dove(QStringLiteral("Tutti gli errori, con record, elemento, valore e motivo,"));
                !dove.isEmpty())
                righe << dove;
            righe << nessuno;
            esito.Errore = righe.join(QLatin1Char('\n'));
            mostra(righe, {intestazione, nessuno});
            return esito;
        }

        // declarants already here: asked once
        ripresa.Chiavi(voci);
        QStringList presenti, verificate, daAbbinare;
        for (const TVoceDichiarante& v : std::as_const(voci)) {
            if (v.InArchivio == TInArchivio::Presente)
                presenti << ripresa.Chiave(v);
            else if (v.InArchivio == TInArchivio::Verificata)
                verificate << ripresa.Chiave(v);
        }
        for (const TCodiceDaAbbinare& c : ripresa.DaAbbinare())
            daAbbinare << DescriviDaAbbinare(c);
        if (!presenti.isEmpty() || !daAbbinare.isEmpty()) {
            const int scelta = ChiediPresenti(presenti, verificate, daAbbinare, Opzioni);
            registro.Riga(QStringLiteral("Dichiaranti già presenti: %1, verificate: %2, codici da abbinare: %3; "
                                         "risposta: %4")
                              .arg(presenti.size())
                              .arg(verificate.size())
                              .arg(daAbbinare.size())
                              .arg(scelta == MR_YES  ? QStringLiteral("Sostituisci")
                                   : scelta == MR_NO ? QStringLiteral("Salta")
                                                     : QStringLiteral("Interrompi")));
            if (scelta == MR_CANCEL)
                return rifiuta({QStringLiteral("Importazione interrotta: ")
                                    + Quanti(int(presenti.size() + verificate.size() + ripresa.DaAbbinare().size()),
                                             "dichiarante del file già presente",
                                             "dichiaranti del file già presenti")
                                    + QStringLiteral(" in archivio."),
                                nessuno});
            for (TVoceDichiarante& v : voci)
                if (v.InArchivio == TInArchivio::Presente)
                    v.Azione = scelta == MR_YES ? TAzione::Sostituisci : TAzione::Salta;
            if (scelta == MR_YES)
                ScegliAbbinamenti(ripresa, voci, registro);
        }
        // what becomes of each, in the order of the file
        for (const TVoceDichiarante& v : std::as_const(voci)) {
            const QString chiave = ripresa.Chiave(v);
            const QString conRecord = QStringLiteral("%1 (record B n. %2)").arg(chiave).arg(v.RecordB);
            switch (v.InArchivio) {
            case TInArchivio::Presente:
                (v.Azione == TAzione::Sostituisci ? esito.Sostituiti : esito.Saltati) << chiave;
                break;
            case TInArchivio::Verificata:
                esito.Verificate << chiave;
                break;
            case TInArchivio::DaAbbinare:
                esito.NonAbbinati << conRecord;
                break;
            case TInArchivio::No:
                if (chiave != v.CodiceFiscale())
                    esito.CopieEstese << conRecord;
                break;
            }
        }

        // second reading: the declarants written some thousands a transaction, each whole,
        // in the order of their codes, so that a transaction changes neighbouring pages of
        // each index: in the order of the file it changes pages all over a large archive
        for (const TVoceDichiarante& v : std::as_const(voci))
            if (v.Azione == TAzione::Salta)
                log(v.InArchivio == TInArchivio::Verificata
                        ? QStringLiteral("Dichiarazione verificata, non modificata: ") + ripresa.Chiave(v)
                    : v.InArchivio == TInArchivio::DaAbbinare
                        ? QStringLiteral("Record B n. %1 non importato: %2 ha più dichiarazioni in archivio")
                              .arg(v.RecordB)
                              .arg(ripresa.Chiave(v))
                        : QStringLiteral("Dichiarante già presente, non importato: ") + ripresa.Chiave(v));
        ripresa.Numera(voci);
        std::vector<int> ordine;
        for (size_t i = 0; i < voci.size(); ++i)
            if (voci[i].Azione != TAzione::Salta)
                ordine.push_back(int(i));
        std::stable_sort(ordine.begin(), ordine.end(),
                         [&](int a, int b) { return voci[size_t(a)].Codice < voci[size_t(b)].Codice; });
        const int saltati = int(voci.size() - ordine.size());
        QString interruzione;
        TErrori errori2(&registro);
        std::vector<TDaScrivere> lotto;
        size_t righeLotto = 0;
        auto scriviLotto = [&]() {
            if (lotto.empty())
                return true;
            try {
                ripresa.ScriviLotto(lotto);
                esito.Dichiaranti += int(lotto.size());
                lotto.clear();
                righeLotto = 0;
                return true;
            } catch (...) {
            }
            // one at a time: the ones before the declarant that fails are kept
            for (const TDaScrivere& d : lotto) {
                try {
                    ripresa.ScriviLotto(std::span<const TDaScrivere>(&d, 1));
                } catch (...) {
                    QString motivo;
                    try {
                        throw;
                    } catch (const Exception& e) {
                        motivo = e.message();
                    } catch (...) {
                    }
                    LogEccezioneParametri(QStringLiteral("importazionetelematico"),
                                          {QStringLiteral("Codice fiscale: ") + d.Chiave});
                    interruzione = QStringLiteral("al dichiarante %1 (record %2): i suoi dati non sono stati importati, "
                                                  "i %3 dichiaranti che lo precedono per codice fiscale sì")
                                       .arg(d.Chiave)
                                       .arg(d.RecordB)
                                       .arg(esito.Dichiaranti) +
                                   (motivo.isEmpty() ? QString() : QStringLiteral(". ") + motivo);
                    return false;
                }
                ++esito.Dichiaranti;
            }
            lotto.clear();
            righeLotto = 0;
            return true;
        };
        int fatti = 0;
        auto fermata = [&](const QString& perche) {
            interruzione = perche + QStringLiteral(". Dichiaranti importati: %1").arg(esito.Dichiaranti);
        };
        const QString cambiato = QStringLiteral("il file è cambiato durante l'importazione");
        if (file.CambiataDimensione())
            fermata(cambiato);
        for (size_t k = 0; interruzione.isEmpty() && k < ordine.size(); ++k) {
            const int i = ordine[k];
            const TVoceDichiarante& v = voci[size_t(i)];
            const int fine = size_t(i) + 1 < voci.size() ? voci[size_t(i) + 1].RecordB : file.Record();
            // a value the first reading took that no longer fits: the file changed
            QString motivo;
            if (!ripresa.Rileggi(file, v, fine, errori2, [&](TDichiarazioneFile& d) {
                    try {
                        lotto.push_back(ripresa.Prepara(v, d));
                    } catch (const Exception& e) {
                        motivo = e.message();
                        return false;
                    }
                    return true;
                })) {
                fermata((file.Errore().isEmpty() ? cambiato
                                                 : QStringLiteral("al dichiarante %1 (record %2): %3")
                                                       .arg(ripresa.Chiave(v))
                                                       .arg(v.RecordB)
                                                       .arg(file.Errore())) +
                        (motivo.isEmpty() ? QString() : QStringLiteral(" (") + motivo + QLatin1Char(')')));
                break;
            }
            ++fatti;
            righeLotto += lotto.back().Righe.Conta();
            if (lotto.size() < DICHIARANTI_PER_LOTTO && righeLotto < RIGHE_PER_LOTTO)
                continue;
            if (!scriviLotto())
                break;
            if (Progresso && !Progresso(saltati + fatti, int(voci.size()))) {
                interruzione = QStringLiteral("dall'operatore dopo %1 dichiaranti").arg(esito.Dichiaranti);
                break;
            }
        }
        if (interruzione.isEmpty() && scriviLotto() && Progresso)
            Progresso(int(voci.size()), int(voci.size()));
        ripresa.Chiudi();
        if (esito.Dichiaranti > 0 && InviaMessaggioMainForm)
            InviaMessaggioMainForm(WM_STATO_QUADRI, MENU_STATO_QUADRI, 0);
        if (!interruzione.isEmpty())
            return rifiuta({QStringLiteral("Importazione interrotta ") + interruzione});
    } catch (const Exception& e) {
        LogEccezioneParametri(QStringLiteral("importazionetelematico"), {});
        return rifiuta({e.message(), nessuno});
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("importazionetelematico"), {});
        return rifiuta({QStringLiteral("Errore durante l'importazione del file ") + NomeFile, nessuno});
    }
    esito.Completata = true;
    // the message names the first of each list, the log all of them
    QStringList righe{QStringLiteral("Operazione terminata")};
    QStringList perRegistro{QStringLiteral("Operazione terminata: dichiaranti importati %1").arg(esito.Dichiaranti)};
    bool tagliato = false;
    auto elenco = [&](const QString& titolo, const QStringList& chiavi, bool nelMessaggio) {
        if (chiavi.isEmpty())
            return;
        const QString riga = QStringLiteral("%1: %2").arg(titolo).arg(chiavi.size());
        righe << riga;
        perRegistro << riga;
        for (const QString& k : chiavi)
            perRegistro << QStringLiteral("  ") + k;
        if (!nelMessaggio)
            return;
        righe << Elencate(chiavi);
        tagliato = tagliato || chiavi.size() > PRESENTI_ELENCATI;
    };
    elenco(QStringLiteral("Dichiaranti già presenti con i quadri sostituiti da quelli del file"), esito.Sostituiti,
           false);
    elenco(QStringLiteral("Dichiaranti già presenti e non importati"), esito.Saltati, true);
    elenco(QStringLiteral("Dichiarazioni verificate, non modificate (per sostituirle togliere prima il flag "
                          "Verificata)"),
           esito.Verificate, true);
    elenco(QStringLiteral("Record non importati: il codice fiscale ha più dichiarazioni in archivio, o le sole copie "
                          "estese, e il file non dice a quale vanno"),
           esito.NonAbbinati, true);
    elenco(QStringLiteral("Copie estese create per i codici fiscali con più dichiarazioni nel file"), esito.CopieEstese,
           true);
    registro.Righe(perRegistro);
    if (tagliato)
        if (const QString dove = registro.Dove(QStringLiteral("Gli elenchi completi")); !dove.isEmpty())
            righe << dove;
    mostra(righe, {});
    return esito;
}

QString NomeFileLogRipresaTelematico()
{
    const QString cartella = PrgConf.Dirs.Configs.Configs;
    if (cartella.isEmpty())
        return QString();
    return cartella + QStringLiteral("Log_RipresaTelematico_") + PrgConf.AppInfo.Sigla + QLatin1Char('_') +
           IntToStr(ANNO_DICHIARAZIONE) + QStringLiteral(".txt");
}
