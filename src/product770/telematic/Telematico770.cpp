/*
 * Writes the fixed-position records of the 770 supply and looks after each declaration's turn in
 * it. For a file, DichiarazioniPreviste prepares the reading ahead, then InizioDichiarazione opens
 * a turn and, when a new block has been read, loads the registry cards its declarations need.
 * Record B is filled from the frontispiece row and those cards, while the element writers get rows
 * through LeggiRighe and have values checked by ControllaElemento. SegnaInizioDichiarazione marks
 * where a declaration's records begin, so that AnnullaDichiarazione can take them back after a
 * failure. Other targets read rows directly and skip the turns, the checks and the taking back.
 */
#include "product770/telematic/Telematico770.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/RegistroModifiche.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDichiarazioneAnno.h"
#include "platform/Exceptions.h"
#include "product770/Tabelle770.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/telematic/Elementi770.h"

// The writer the section functions work on; it is null until a supply sets it, and they call
// through it without a test.
Make770Ord* TelematicoCorrente = nullptr;
// Goes into position 90 of record B as "1" or "0".
bool FlagForzatura = false;

namespace {

// The frontispiece columns record B reads, by the number the record layout gives them
// and the name the table definition gives that column: the row is read by name, so a
// table whose columns were reordered still fills the right positions.
QString ColonnaFrontespizio(int n)
{
    // Built at the first call. A number not in the list gives an empty name, which the lookup in
    // ScriviRecordB770 then has to find among the table's columns.
    static const QHash<int, QString> nomi = [] {
        QHash<int, QString> h;
        const char* const elenco[][2] = {
            {"1", "key1"},          {"10", "stato"},          {"11", "situazione"},   {"12", "cfdicastero"},
            {"13", "cfrappr"},      {"14", "codcarica"},      {"15", "datafallim"},   {"16", "datacarica"},
            {"17", "cfsocieta"},    {"18", "quadrosf"},       {"19", "quadrosg"},     {"20", "quadrosh"},
            {"21", "quadrosi"},     {"22", "quadrosk"},       {"23", "quadrosl"},     {"24", "quadrosm"},
            {"25", "quadroso"},     {"26", "quadrosp"},       {"27", "quadrosq"},     {"28", "quadross"},
            {"29", "quadrodi"},     {"30", "quadrost"},       {"31", "quadrosv"},     {"32", "quadrosx"},
            {"33", "quadrosy"},     {"56", "key16"},          {"57", "sitparticolari"}, {"58", "revfirma1"},
            {"59", "attestazione"}, {"60", "revsogg1"},       {"61", "revcf1"},       {"62", "revfirma2"},
            {"63", "revsogg2"},     {"64", "revcf2"},         {"65", "revfirma3"},    {"66", "revsogg3"},
            {"67", "revcf3"},       {"68", "revfirma4"},      {"69", "revsogg4"},     {"70", "revcf4"},
            {"71", "revfirma5"},    {"72", "revsogg5"},       {"73", "revcf5"},       {"74", "firmarevisione"},
            {"75", "key4"},         {"76", "key6"},           {"77", "ricezioneavviso"}, {"78", "key5"},
            {"79", "key17"},        {"80", "cfrespcaf"},      {"81", "cfcaf"},        {"82", "cfprofessionista"},
            {"83", "firmavisto"}};
        for (const auto& c : elenco)
            h.insert(QString::fromLatin1(c[0]).toInt(), QString::fromLatin1(c[1]));
        return h;
    }();
    return nomi.value(n);
}

} // namespace

// Pads on the left only: 42 in width 5 gives "00042", while 123456 in width 5 comes back whole
// with its six digits, never cut.
QString FormattaConZeri(qint64 Valore, int Larghezza)
{
    const QString testo = QString::number(Valore);
    return testo.size() < Larghezza ? QString(Larghezza - testo.size(), QLatin1Char('0')) + testo : testo;
}

// Number fields that some declarations leave unfilled are first written with an empty value. A
// person, for example, never reaches positions 503 to 517, a body never reaches 262, and without a
// signer's card 815, 939, 989 and 1087 are skipped.
void Make770Ord::AzzeraRecordB()
{
    for (const auto& [pos, lung] : {std::pair{262, 8}, {476, 3}, {503, 1}, {504, 2}, {506, 1}, {507, 11},
                                    {815, 8}, {939, 8}, {989, 3}, {1087, 8}, {1095, 11}})
        ScrivoBufferN(pos, lung, QString());
}

void Make770Ord::ScrivoRecordB()
{
    ScriviRecordB770();
}

// Returns false, with the buffer emptied, when the frontispiece table has no name or cannot be
// read. A table that is read but has no row for the declarant still gives a record, with the head
// fields alone. An exception empties the buffer too and goes on to the caller.
bool Make770Ord::ScriviRecordB770()
{
    TCreaTelematico::ScrivoRecordB();
    // the agency knows the declarant by its codice fiscale, never by the stored key
    const QString codFisc = PrgConf.CurrDich.CodFiscReale;
    auto testata = [&] {
        ScrivoBufferA(2, 16, codFisc);
        ScrivoBufferN(18, 8, QStringLiteral("1"));
        ScrivoBufferA(74, 16, QString::fromLatin1(PARTITA_IVA_PRODUTTORE));
        ScrivoBufferA(90, 1, FlagForzatura ? QStringLiteral("1") : QStringLiteral("0"));
    };
    // Written before the table is read, so that a declarant without a frontispiece row still has
    // these fields in the record.
    testata();
    // the code the import of the file checks first
    if (Target == TELEMATICO)
        if (const QString e = controlli770::ErroreValoreElemento770(codFisc, controlli770::F_CF); !e.isEmpty())
            throw EConvertError(QStringLiteral("Codice fiscale \"%1\" non ammesso nel file: %2.").arg(codFisc, e), 2);

    // the table's name is looked up once a supply, its rows read ahead
    const QString tabella = NomeTabella(ID_RES_FRONTESPIZIO_770, meMessaggio);
    TRigheDichiarante fr;
    // The rows are found by the stored key, CodFiscEsteso, while the code written in the record is
    // codFisc.
    if (tabella.isEmpty() || !LeggiRighe(tabella, PrgConf.CurrDich.CodFiscEsteso, fr, false)) {
        PulisciBuffer();
        return false;
    }
    try {
        if (fr.Conta() > 0) {
            auto col = [&](const QString& nome) { return fr.Valore(0, nome).trimmed(); };
            // Reads a column by its number in the layout and raises when the table lacks it, so
            // that a changed table stops the record instead of leaving a blank position.
            auto num = [&](int n) {
                const QString nome = ColonnaFrontespizio(n);
                if (!fr.Indice.contains(nome))
                    throw EDatabaseError(QStringLiteral("Colonna del frontespizio mancante: ") + nome,
                                         TTipoErroreDB::Uso);
                return col(nome);
            };
            AzzeraRecordB();
            testata();
            ScrivoBufferN(91, 23, col(QStringLiteral("protseparata")));
            ScrivoBufferC(114, col(QStringLiteral("correttiva")));
            ScrivoBufferC(115, col(QStringLiteral("integrativ")));

            if (GetAnagraficaUnica(codFisc)) {
                // Copied because the lookup fills a global, and the signer's lookup further down
                // fills it again.
                const TAUdati a = AUdati;
                // The first name tells a person from a body. A person fills name, birth and sex in
                // positions 116 to 159 and 220 to 270; a body fills its name at 160 and the status
                // fields at 503 to 517.
                if (!a.Nome.trimmed().isEmpty()) {
                    ScrivoBufferA(116, 24, a.Cognome_denominazione);
                    ScrivoBufferA(140, 20, a.Nome);
                    ScrivoBufferA(220, 40, a.Luogonascita);
                    ScrivoBufferA(260, 2, a.Prov_nascita);
                    ScrivoBufferN(262, 8, TrasformoData(a.Datanascita));
                    ScrivoBufferA(270, 1, a.Sesso);
                } else {
                    ScrivoBufferA(160, 60, a.Cognome_denominazione);
                    ScrivoBufferN(503, 1, num(10));
                    ScrivoBufferN(504, 2, a.Cod_natura_giuridica);
                    ScrivoBufferN(506, 1, num(11));
                    ScrivoBufferN(507, 11, num(12));
                }
                ScrivoBufferA(279, 6, a.Cod_attivita);
                ScrivoBufferA(285, 100, a.Email);
                // The fax number takes the place of a missing telephone.
                ScrivoBufferA(385, 12, a.Telefono.trimmed().isEmpty() ? a.Fax : a.Telefono);
                ScrivoBufferN(476, 3, a.Cod_st_estero);
                ScrivoBufferA(479, 24, a.Cf_estero);
            }
            ScrivoBufferN(276, 2, col(QStringLiteral("eventi")));
            ScrivoBufferC(278, col(QStringLiteral("casipart")));

            const QString firmatario = num(13);
            ScrivoBufferA(797, 16, firmatario);
            ScrivoBufferN(813, 2, num(14));
            // The signer's code and office are written in any case; the personal details and the
            // two dates below need the registry card.
            if (!firmatario.isEmpty() && GetAnagraficaUnica(firmatario)) {
                const TAUdati f = AUdati;
                // The two dates do not follow the column numbers: column 16, datacarica, goes to
                // 815, and column 15, datafallim, to 1087.
                ScrivoBufferN(815, 8, TrasformoData(num(16)));
                ScrivoBufferA(894, 24, f.Cognome_denominazione);
                ScrivoBufferA(918, 20, f.Nome);
                ScrivoBufferA(938, 1, f.Sesso);
                ScrivoBufferN(939, 8, TrasformoData(f.Datanascita));
                ScrivoBufferA(947, 40, f.Luogonascita);
                ScrivoBufferA(987, 2, f.Prov_nascita);
                ScrivoBufferN(989, 3, f.Cod_st_estero);
                ScrivoBufferA(992, 24, f.Contea);
                ScrivoBufferA(1016, 24, f.Res_estera);
                ScrivoBufferA(1040, 35, f.Ind_estera);
                ScrivoBufferA(1075, 12, f.Telefono);
                ScrivoBufferN(1087, 8, TrasformoData(num(15)));
            }

            ScrivoBufferN(1095, 11, num(17));
            ScrivoBufferN(1130, 1, col(QStringLiteral("tipoinvio")));
            // the section boxes follow the sections' rows the declaration is written from,
            // whenever the frontispiece was saved
            QHash<QString, bool> compilati;
            // The first function says whether a table has rows for this declarant, the second
            // finds table names without a message. When no result comes back, compilati stays
            // empty and the boxes are taken as stored in the frontispiece.
            if (const auto righe = QuadriCompilati770(
                    PrgConf.CurrDich.CodFiscEsteso,
                    [this](const QString& sezione) { return HaRighe(sezione, PrgConf.CurrDich.CodFiscEsteso); },
                    [this](int id) { return NomeTabella(id, meNessuno); }))
                for (const auto& [colonna, compilato] : *righe)
                    compilati.insert(colonna, compilato);
            // The computed state wins over the stored box, also when it is "no rows": a box saved
            // as ticked is then written blank.
            auto quadro = [&](int c) {
                const QString nome = ColonnaFrontespizio(c);
                if (!compilati.contains(nome))
                    return num(c);
                return compilati.value(nome) ? QStringLiteral("X") : QString();
            };
            // Columns 18 to 27 fill 1131 to 1140 and columns 30 to 33 fill 1141 to 1144. Columns
            // 28 and 29 come after them in the record, at 1145 and 1146, which is why the loop is
            // split.
            for (int c = 18; c <= 27; ++c)
                ScrivoBufferC(1131 + c - 18, quadro(c));
            for (int c = 30; c <= 33; ++c)
                ScrivoBufferC(1141 + c - 30, quadro(c));
            ScrivoBufferC(1145, quadro(28));
            ScrivoBufferC(1146, quadro(29));
            int pos = 1147;
            for (const char* nome : {"dipendente", "autonomo", "capitali", "locbrevi", "altrerit"})
                ScrivoBufferC(pos++, col(QString::fromLatin1(nome)));
            // Two blocks of 22 positions: a code of 16 and six boxes. The first takes 1152 to 1173
            // and the second 1174 to 1195, so the next field starts at 1196. The column names
            // carry the block number at the end, as in sepcf1.
            for (int s = 1; s <= 2; ++s) {
                const int base = s == 1 ? 1152 : 1174;
                const QString n = QString::number(s);
                ScrivoBufferA(base, 16, col(QStringLiteral("sepcf") + n));
                int p = base + 16;
                for (const char* nome : {"sepsost", "sepdip", "sepaut", "sepcap", "seplocbrevi", "sepaltrerit"})
                    ScrivoBufferC(p++, col(QString::fromLatin1(nome) + n));
            }
            ScrivoBufferC(1196, col(QStringLiteral("incarsepar")));
            ScrivoBufferN(1197, 1, col(QStringLiteral("noprospetti")));
            // Five blocks of 18 positions, each a box, a code of 16 and a kind of 1, starting at
            // 1198, 1216, 1234, 1252 and 1270 and ending at 1287. From the second on, the columns
            // go by threes: b = 1 starts at 62 and b = 4 at 71.
            for (int b = 0; b < 5; ++b) {
                const int base = 1198 + 18 * b;
                const int c = b == 0 ? 58 : 62 + 3 * (b - 1);
                // block 1 is 58, 61, 60; the others check box, code and kind in order
                ScrivoBufferC(base, num(c));
                ScrivoBufferA(base + 1, 16, num(b == 0 ? 61 : c + 2));
                ScrivoBufferN(base + 17, 1, num(b == 0 ? 60 : c + 1));
            }
            ScrivoBufferC(1288, num(74));
            ScrivoBufferC(1289, num(59));
            ScrivoBufferN(1497, 2, num(57));
            ScrivoBufferC(1713, num(56));
            ScrivoBufferC(1714, num(77));
            ScrivoBufferA(1715, 16, num(75));
            ScrivoBufferN(1736, 1, num(76));
            ScrivoBufferN(1737, 8, TrasformoData(num(78)));
            ScrivoBufferC(1745, num(79));
            ScrivoBufferA(1746, 16, num(80));
            ScrivoBufferN(1762, 11, num(81));
            ScrivoBufferA(1773, 16, num(82));
            ScrivoBufferC(1789, num(83));
        }
    } catch (...) {
        // Without this the half-filled record would stay in the buffer for whatever is written
        // next.
        PulisciBuffer();
        throw;
    }
    // Reached with or without a frontispiece row, but not after a failed read, which has already
    // returned.
    ScrivoRecordHd();
    return true;
}

// Lays down the head of a positional record: type, codice fiscale as the agency knows it, the
// number passed in N_Quadro as an eight-place number, then version and producer.
void Make770Ord::ScrivoGenerico_Posizionale(const QString& N_Quadro)
{
    ScrivoBufferA(1, 1, Tipo_Record);
    ScrivoBufferA(2, 16, PrgConf.CurrDich.CodFiscReale);
    ScrivoBufferN(18, 8, N_Quadro);
    ScrivoBufferA(26, 3, QStringLiteral("???"));
    ScrivoBufferA(54, 20, VersioneTelematico());
    ScrivoBufferA(74, 16, QString::fromLatin1(PARTITA_IVA_PRODUTTORE));
}

// Orders by the stored key, and falls back to the base class's key when there is no current
// declarant key.
QString Make770Ord::ChiaveOrdinamento() const
{
    return PrgConf.CurrDich.CodFiscEsteso.isEmpty() ? TCreaTelematico::ChiaveOrdinamento()
                                                    : PrgConf.CurrDich.CodFiscEsteso;
}

void Make770Ord::ScrivoRecordZ()
{
    TCreaTelematico::ScrivoRecordZ();
    ScrivoBufferN(2, 14, QString());
    int pos = 16;
    for (const char tipo : {'B', 'D', 'E', 'I', 'J'}) {
        ScrivoBufferN(pos, 9, IntToStr(TotRecord(QLatin1Char(tipo))));
        pos += 9;
    }
}

// Call it before the declaration's first record: all that is written after the mark is what
// AnnullaDichiarazione removes. The value -1 means there is nothing to take back.
void Make770Ord::SegnaInizioDichiarazione()
{
    m_inizioDichiarazione = Target == TELEMATICO ? PosizioneLavoro() : -1;
}

// Gives each table once, comparing names without regard to case, since several ids and the
// registry cards may lead to the same table.
QStringList TabelleLetturaAnticipata770()
{
    // every table a declaration may be written from, and the registry cards' as their
    // reading ahead reads them
    QList<int> id{ID_RES_FRONTESPIZIO_770, ID_RES_SOGGETTI_ESTINTI};
    for (const TCaselleQuadro& c : CaselleQuadriFrontespizio())
        id += c.IdRes;
    QStringList tabelle;
    // The definition is checked first, so that an id without one is passed over quietly and its
    // name is never asked for.
    for (const int i : id)
        if (const QString t = EsisteResInfo(i) ? GetNomeTabella(i, meNessuno) : QString();
            !t.isEmpty() && !tabelle.contains(t, Qt::CaseInsensitive))
            tabelle << t;
    for (const QString& t : TAnagraficheAnticipate::Tabelle())
        if (!tabelle.contains(t, Qt::CaseInsensitive))
            tabelle << t;
    return tabelle;
}

void InstallaRegistroModifiche770()
{
    // The function itself is handed over, not its result, so the table names are not worked out at
    // this point.
    ImpostaTabelleRegistroModifiche(TabelleLetturaAnticipata770);
}

// Has to come before the first turn of a file supply: InizioDichiarazione, LeggiRighe and HaRighe
// use m_lettura without testing it.
void Make770Ord::DichiarazioniPreviste(const QStringList& Chiavi)
{
    m_lettura = std::make_unique<TLetturaAnticipata>(Chiavi, TabelleLetturaAnticipata770());
    m_schede = std::make_unique<TAnagraficheAnticipate>();
}

// The order matters: leggiSchedeBlocco records with DipendeDa the codes each declaration rests on,
// and only then is Dipendenze asked for this one's codes to narrow the cards down.
void Make770Ord::InizioDichiarazione(const QString& Key, bool Rileggi)
{
    if (Target != TELEMATICO)
        return;
    if (m_lettura->InizioTurno(Key, Rileggi))
        leggiSchedeBlocco();
    // the cards in hand answer only for what the turn's check covered
    if (m_schede) {
        QSet<QString> codici = m_lettura->Dipendenze(Key);
        // The declarant's own card is always kept, in the folded form of the code that the set is
        // given.
        codici.insert(TChiaviPreviste::Piegata(GetCodFiscReale(Key)));
        m_schede->SoloPer(codici);
    }
}

void Make770Ord::FineDichiarazione()
{
    m_lettura->FineTurno();
}

// Collects, for every declaration of the block, the codes whose cards it will need, then reads all
// the cards in one call rather than one at a time as the elements are written.
void Make770Ord::leggiSchedeBlocco()
{
    if (!m_schede)
        return;
    // a declarant read again alone leaves the block's cards for the turns after it
    const bool solo = m_lettura->DaSolo();
    if (!solo)
        m_schede->Dimentica();
    const QStringList blocco = m_lettura->Blocco();
    if (blocco.isEmpty())
        return;
    // the signer of record B and the subjects of the sections' registry blocks
    QList<QPair<QString, QString>> colonne; // table, column
    // Runs in step with colonne: true for the section tables and false for the frontispiece, and
    // passed on as the row order when the values are asked for.
    QList<bool> perElemento;
    QList<QPair<int, QStringList>> elenco{{ID_RES_FRONTESPIZIO_770, {QStringLiteral("cfrappr")}}};
    elenco += ColonneSoggetti770();
    for (const auto& [idRes, nomi] : elenco) {
        const QString tabella = NomeTabella(idRes, meNessuno);
        if (tabella.isEmpty())
            continue;
        for (const QString& colonna : nomi) {
            colonne.append({tabella, colonna});
            perElemento.append(idRes != ID_RES_FRONTESPIZIO_770);
        }
    }
    QStringList tutti;
    for (const QString& k : blocco) {
        // The declarant's own code comes first, then the signer's and the subjects', blanks left
        // out. The list is kept for each key, so that a changed card touches only the declarations
        // that use it.
        QStringList codici{GetCodFiscReale(k)};
        for (qsizetype i = 0; i < colonne.size(); ++i)
            for (const QString& codice : m_lettura->Valori(colonne[i].first, colonne[i].second, k, perElemento[i]))
                if (!codice.trimmed().isEmpty())
                    codici << codice.trimmed();
        // a card written meanwhile is read again with the declaration written from it, and
        // only with that one
        m_lettura->DipendeDa(k, codici);
        tutti += codici;
    }
    m_schede->Leggi(tutti, solo);
}

// For a file the rows come from the reading ahead, which must have been prepared by then; other
// targets query the table at once.
bool Make770Ord::LeggiRighe(const QString& Tabella, const QString& Key1, TRigheDichiarante& Righe, bool PerElemento)
{
    if (Target != TELEMATICO)
        return LeggiRigheDichiarante(Tabella, Key1, Righe, PerElemento);
    return m_lettura->Righe(Tabella, Key1, Righe, PerElemento);
}

// Three answers: true or false for a file, and no value for other targets, where the caller has to
// do without. What is already in hand is tried first, to save a query for each section box.
std::optional<bool> Make770Ord::HaRighe(const QString& Tabella, const QString& Key1)
{
    if (Target != TELEMATICO)
        return std::nullopt;
    if (const std::optional<bool> inMano = m_lettura->HaRighe(Tabella, Key1))
        return inMano;
    // not in hand: the rows read on their own, a failure raised for the supply to say once
    TRigheDichiarante righe;
    m_lettura->Righe(Tabella, Key1, righe);
    return righe.Conta() > 0;
}

QString Make770Ord::NomeTabella(int IdRes, TModoErrore Modo)
{
    if (const auto it = m_nomiTabelle.constFind(IdRes); it != m_nomiTabelle.constEnd())
        return *it;
    const QString nome = GetNomeTabella(IdRes, Modo);
    // Only a name that was found is kept. A failed lookup is tried again in the next caller's
    // mode, so a quiet attempt does not silence a later one that should give a message.
    if (!nome.isEmpty())
        m_nomiTabelle.insert(IdRes, nome);
    return nome;
}

// Raises for a value its element's format does not admit, naming element and module in the
// message. An element with no format in the maps passes without a check.
void Make770Ord::ControllaElemento(const QString& Num_Mod, const QString& Id, const QString& Valore)
{
    if (Target != TELEMATICO)
        return;
    // The maps are loaded at the first element checked and then kept for the life of this object.
    if (!m_formati)
        m_formati.emplace(controlli770::LeggiMappe770());
    const QString formato = m_formati->Formato(Id);
    if (formato.isEmpty())
        return;
    if (const QString e = controlli770::ErroreValoreElemento770(Valore, formato); !e.isEmpty())
        throw EConvertError(QStringLiteral("Valore \"%1\" non ammesso nel file: %2. Elemento %3, modulo %4.")
                                .arg(Valore, e, Id, Num_Mod));
}

void Make770Ord::AnnullaDichiarazione()
{
    if (Target != TELEMATICO || m_inizioDichiarazione < 0)
        return;
    // The position is saved before the mark is reset, because the discard below still needs it.
    const qint64 inizio = m_inizioDichiarazione;
    // taken back once: a later failure before the next turn's mark takes nothing more
    m_inizioDichiarazione = -1;
    // Drops the records already written since the mark; the buffer is cleared as well, since it
    // may hold part of one not yet written.
    ScartaRecordDa(inizio);
    PulisciBuffer();
}
