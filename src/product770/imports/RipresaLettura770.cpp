/*
 * Reads a file of fixed-length records in two passes: a walk over the whole file that checks it,
 * then rereadings of single declarants by record number. LeggiEControlla drives Scorri, which
 * passes each record to record(); that gathers a declarant in a TLettura until the next B, or the
 * Z, makes chiudi hand it to the callback. The walk also keeps a fingerprint of each record, and
 * Leggi compares later reads with it, so Rileggi works only after a walk has passed the records it
 * wants. Structural faults end the walk at once, while other faults pile up in TErrori and the
 * walk goes on.
 */
#include "product770/imports/RipresaLettura770.h"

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
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <span>

namespace ripresa770 {

namespace {

// Compared with positions 16-20 of record A. The refusal text in record() spells the number out by
// itself, so the two change together.
const QString CODICE_FORNITURA = QStringLiteral("77025");

// Returns false so that a caller can record the fault and stop the walk in one return statement.
bool Strutturale(TErrori& errori, const QString& motivo)
{
    errori.Aggiungi(motivo, TTipoErrore::Struttura);
    return false;
}

// Why a code does not read as an element code of a record type; empty when it does.
QString ErroreCodice(const QString& codice, char tipo, const TFormatiElementi770& mappa)
{
    // Two capitals and six digits: "SF001002" passes, "sf001002" and "SF01" do not. A wrong length
    // skips the loop altogether, so no index goes past the end.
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

// Adds the elements of one record to its module. Several records may carry the same module number:
// they all fill the same entry, and Ultimo lives there too, so a value can continue from the last
// slot of one record into the first of the next.
void CaricaElementi(const char* r, int numero, TModuli& moduli, int modulo)
{
    TElementi& e = moduli[modulo];
    for (int k = 0; k < ELEMENTI_PER_RECORD; ++k) {
        // After 89 leading bytes come slots of 24: 8 of code, 16 of value. Slot k = 2 starts at
        // offset 137, which is position 138 when counted from 1.
        const char* p = r + 89 + 24 * k;
        if (SlotVuoto(p))
            continue;
        const QString codice = QString::fromLatin1(p, 8);
        const QString valore = Cp1252::decode(QByteArray(p + 8, 16));
        // only the leading "+" of a continuation marks it: a "+" inside a text is text
        if (valore.startsWith(QLatin1Char('+')) && codice == e.Ultimo && e.Voci.contains(codice)) {
            // The "+" is dropped and the other 15 characters are joined as they stand, blanks
            // included: one continuation makes a value of 31 characters. The record number stays
            // that of the first piece, so a fault is reported where the value begins.
            e.Voci[codice].Grezzo += valore.mid(1);
        } else {
            // A repeated code without the "+" replaces the earlier value, and a "+" value that
            // follows a different code is kept with its sign.
            e.Voci[codice] = TElemento{valore, numero};
            e.Ultimo = codice;
        }
    }
}

} // namespace

// Positions count from 1, as in the error messages, hence the -1 below. The caller keeps position
// and length within the record, since nothing here checks them.
QString CampoPosizionale(const char* r, int posizione, int lunghezza)
{
    const QByteArray b(r + posizione - 1, lunghezza);
    // A field made wholly of zeros counts as not filled in; "00120" keeps its zeros.
    if (b.count('0') == b.size())
        return QString();
    QString t = Cp1252::decode(b);
    qsizetype i = 0, j = t.size();
    // Trims by character value, so control characters go as well, while a non-breaking space,
    // which trimmed() would remove, stays.
    while (i < j && t.at(i).unicode() <= ' ')
        ++i;
    while (j > i && t.at(j - 1).unicode() <= ' ')
        --j;
    return t.mid(i, j - i);
}

QString CodiceFiscaleRecord(const char* r)
{
    // Inner blanks go too, so codes are compared without regard to padding. Rileggi compares the
    // raw bytes instead.
    return CampoPosizionale(r, 2, 16).remove(QLatin1Char(' '));
}

// Eight blanks: an empty element slot.
bool SlotVuoto(const char* codice)
{
    // Only the code is looked at: a value standing beside a blank code is skipped by both loops
    // over the elements.
    return std::memcmp(codice, "        ", 8) == 0;
}

// Of the xxHash64 kind, the record one block: eight bytes a step, and the same in every
// process (qHash's seed changes from one run to the next).
quint64 ImprontaRecord(const char* r)
{
    constexpr quint64 P1 = 0x9E3779B185EBCA87ULL, P2 = 0xC2B2AE3D27D4EB4FULL, P3 = 0x165667B19E3779F9ULL,
                      P4 = 0x85EBCA77C2B2AE63ULL, P5 = 0x27D4EB2F165667C5ULL;
    auto ruota = [](quint64 x, int n) { return (x << n) | (x >> (64 - n)); };
    auto giro = [&](quint64 acc, quint64 dato) { return ruota(acc + dato * P2, 31) * P1; };
    auto unisci = [&](quint64 acc, quint64 v) { return (acc ^ giro(0, v)) * P1 + P4; };
    // A fixed byte order, so the fingerprint does not depend on the machine.
    auto leggi64 = [](const uchar* p) { return qFromLittleEndian<quint64>(p); };
    const uchar* p = reinterpret_cast<const uchar*>(r);
    const uchar* const fine = p + LUNGHEZZA_RECORD;
    // The four lanes start as in xxHash64 with a seed of zero.
    quint64 v1 = P1 + P2, v2 = P2, v3 = 0, v4 = quint64(0) - P1;
    // With records of 1900 bytes this runs 59 times and takes 1888 of them. Of the 12 left, the
    // next loop takes 8 and the four-byte step the rest, so the last loop finds nothing to do.
    for (; fine - p >= 32; p += 32) {
        v1 = giro(v1, leggi64(p));
        v2 = giro(v2, leggi64(p + 8));
        v3 = giro(v3, leggi64(p + 16));
        v4 = giro(v4, leggi64(p + 24));
    }
    quint64 h = ruota(v1, 1) + ruota(v2, 7) + ruota(v3, 12) + ruota(v4, 18);
    h = unisci(unisci(unisci(unisci(h, v1), v2), v3), v4);
    h += quint64(LUNGHEZZA_RECORD);
    for (; fine - p >= 8; p += 8)
        h = ruota(h ^ giro(0, leggi64(p)), 27) * P1 + P4;
    if (fine - p >= 4) {
        h = ruota(h ^ (quint64(qFromLittleEndian<quint32>(p)) * P1), 23) * P2 + P3;
        p += 4;
    }
    for (; p < fine; ++p)
        h = ruota(h ^ (quint64(*p) * P5), 11) * P1;
    // The final shifts and products spread a change in one input bit over the whole result.
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

// Must precede a walk: Prossimo appends one fingerprint and one type per record, so without the
// clearing a second walk would add a second set after the first.
void TFileFornitura::Riavvolgi()
{
    if (!m_file.seek(0))
        throw EOSError(QStringLiteral("Impossibile leggere il file ") + m_file.fileName());
    // An empty block makes the next Prossimo read from the disk again, at record 1.
    m_blocco.clear();
    m_posizione = 0;
    m_numero = 0;
    m_impronte.clear();
    m_impronte.reserve(size_t(Record()));
    m_tipi.clear();
    m_tipi.reserve(Record());
}

// The pointer refers to the shared block and holds only until a later call refills it, so whatever
// must outlast the record is copied. nullptr means the end of the file; a failed or short read
// throws instead.
const char* TFileFornitura::Prossimo()
{
    if (m_posizione >= m_blocco.size()) {
        if (m_numero >= Record())
            return nullptr;
        // The last block asks just for the records left, so a short read is a failure and not the
        // end of the file.
        const qint64 quanti = std::min<qint64>(RECORD_PER_LETTURA, Record() - m_numero) * LUNGHEZZA_RECORD;
        m_blocco.resize(quanti);
        if (m_file.read(m_blocco.data(), quanti) != quanti)
            throw EOSError(
                QStringLiteral("Impossibile leggere il file %1: %2").arg(m_file.fileName(), m_file.errorString()));
        m_posizione = 0;
    }
    const char* r = m_blocco.constData() + m_posizione;
    m_posizione += LUNGHEZZA_RECORD;
    ++m_numero;
    m_impronte.push_back(ImprontaRecord(r));
    m_tipi.append(r[0]);
    return r;
}

// Reads quanti records from primo, counted from 1, into a buffer of its own. It moves the file
// position that Prossimo relies on, so it does not belong in the middle of a walk. nullptr has
// three causes: a range outside the file, which sets nothing; a failed read, with the text in
// m_errore if the device gave one; a changed record, with its number in m_cambiato.
const char* TFileFornitura::Leggi(int primo, int quanti)
{
    m_errore.clear();
    m_cambiato = 0;
    if (primo < 1 || quanti < 1 || primo - 1 + quanti > Record())
        return nullptr;
    const qint64 byte = qint64(quanti) * LUNGHEZZA_RECORD;
    m_letti.resize(byte);
    if (!m_file.seek(qint64(primo - 1) * LUNGHEZZA_RECORD) || m_file.read(m_letti.data(), byte) != byte) {
        m_errore = m_file.error() == QFileDevice::NoError ? QString() : m_file.errorString();
        return nullptr;
    }
    // any byte that is not what the walk read, even one that reads as a valid value
    for (int k = 0; k < quanti; ++k) {
        // Fingerprints count from 0: with primo 5 and k 2 the record is number 7 and its
        // fingerprint is at index 6. A record the walk has not reached has none and counts as
        // changed.
        const size_t n = size_t(primo - 1 + k);
        if (n >= m_impronte.size() ||
            ImprontaRecord(m_letti.constData() + qsizetype(k) * LUNGHEZZA_RECORD) != m_impronte[n]) {
            m_cambiato = primo + k;
            return nullptr;
        }
    }
    return m_letti.constData();
}

QString TFileFornitura::NomeRecord(int numero) const
{
    const char tipo = numero >= 1 && numero <= m_tipi.size() ? m_tipi.at(numero - 1) : ' ';
    // strchr also finds the terminating NUL of its string, so a NUL type has to be excluded first.
    // An unknown type gives the name without a letter.
    return tipo != '\0' && std::strchr("ABDEIJZ", tipo)
               ? QStringLiteral("record %1 n. %2").arg(QChar::fromLatin1(tipo)).arg(numero)
               : QStringLiteral("record n. %1").arg(numero);
}

QString TFileFornitura::Cambiamento()
{
    // Asked again by name, to get the size the file has now and not the one it had when opened.
    const qint64 ora = QFileInfo(m_file.fileName()).size();
    // The first record no longer whole: with 1900-byte records, a file cut to 4000 bytes gives
    // 4000 / 1900 + 1 = 3.
    if (ora < m_dimensione)
        return QStringLiteral("è più corto: il %1 non c'è più").arg(NomeRecord(int(ora / LUNGHEZZA_RECORD) + 1));
    if (ora > m_dimensione)
        return QStringLiteral("è più lungo: %1 byte invece di %2").arg(ora).arg(m_dimensione);
    // At equal size just the first and the last record are read again, so an empty answer speaks
    // for those two and not for the ones between.
    for (const int n : {1, Record()}) {
        if (n < 1 || Leggi(n, 1))
            continue;
        if (Cambiato())
            return NomeRecord(n) + QStringLiteral(" cambiato");
        return QStringLiteral("il %1 non si legge più%2")
            .arg(NomeRecord(n), Errore().isEmpty() ? QString() : QStringLiteral(": ") + Errore());
    }
    return QString();
}

// False when a structural fault or the callback stopped the walk. Content faults still give true,
// so the caller must look at errori as well.
bool TRipresa::Scorri(TFileFornitura& f, TErrori& errori,
                      const std::function<bool(TDichiarazioneFile&)>& dichiarazione)
{
    f.Riavvolgi();
    const int n = f.Record();
    TLettura l;
    while (const char* r = f.Prossimo())
        if (!record(r, f.Numero(), n, l, errori, dichiarazione))
            return false;
    // Only a B or a Z closes a declarant, so without the Z the last one has not reached the
    // callback.
    if (!l.Zeta)
        return Strutturale(
            errori,
            QStringLiteral("Record Z di chiusura mancante: il file è incompleto (ultimo record letto: %1)").arg(n));
    return true;
}

// Rebuilds one declarant from the records between v.RecordB and fine, fine excluded, with the same
// checks as the walk. False covers changed records, faults and a refusal by the callback alike.
bool TRipresa::Rileggi(TFileFornitura& f, const TVoceDichiarante& v, int fine, TErrori& errori,
                       const std::function<bool(TDichiarazioneFile&)>& dichiarazione)
{
    const int quanti = fine - v.RecordB;
    // records not byte for byte those the first reading checked: nothing of the
    // declarant may be taken from them
    const char* r = quanti > 0 ? f.Leggi(v.RecordB, quanti) : nullptr;
    if (!r || r[0] != 'B' || std::memcmp(r + 1, v.Codice.data(), v.Codice.size()) != 0)
        return false;
    TLettura l;
    for (int k = 0; k < quanti; ++k) {
        const char* x = r + qsizetype(k) * LUNGHEZZA_RECORD;
        // The range must hold a single declarant: a second B would make record() close the first
        // and hand it over before the rest had been checked.
        if (k > 0 && x[0] != 'D' && x[0] != 'E' && x[0] != 'I' && x[0] != 'J')
            return false;
        if (!record(x, v.RecordB + k, f.Record(), l, errori, dichiarazione))
            return false;
    }
    // No B or Z follows to close the declarant, so it is done here. Any fault in errori, even one
    // from before this call, keeps it from the callback.
    return errori.Vuoto() && chiudi(l, dichiarazione);
}

// With nothing open it answers true, which lets the first B through, as there is no declarant
// before it.
bool TRipresa::chiudi(TLettura& l, const std::function<bool(TDichiarazioneFile&)>& dichiarazione)
{
    if (!l.Aperta)
        return true;
    // Cleared before the callback, so a declarant is handed over once. Completa waits until here
    // because a module may be spread over several records.
    l.Aperta = false;
    for (TModuli* moduli : {&l.Corrente.D, &l.Corrente.I})
        for (auto& [modulo, e] : *moduli)
            e.Completa();
    return dichiarazione(l.Corrente);
}

// Handles record i, counted from 1, of n. False ends the walk, for a structural fault or a refusal
// by the callback; a fault of content is added to errori and the answer stays true.
bool TRipresa::record(const char* r, int i, int n, TLettura& l, TErrori& errori,
                      const std::function<bool(TDichiarazioneFile&)>& dichiarazione)
{
    // The order matters: it gives the index into Conteggi and the order of the counts in record Z.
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
            // Position 120 gives (120 - 90) / 24 = 1, the second slot, which covers positions
            // 114-137.
            const int k = (posizione - 90) / 24;
            const QString codice = Cp1252::decode(QByteArray(r + 89 + 24 * k, 8)).trimmed();
            // a slot without a code is named by its place among the record's 75
            dove += codice.isEmpty() ? QStringLiteral(", elemento n. %1 di %2 (senza codice)").arg(k + 1).arg(ELEMENTI_PER_RECORD)
                                     : QStringLiteral(", elemento %1").arg(codice);
        }
        errori.Aggiungi(dove + QStringLiteral(": %1 non ammesso").arg(DescrizioneByteNonAmmesso(c)),
                        TTipoErrore::Controllo);
        // One report per record: the first such byte is named, and the record then goes on through
        // the checks of its type.
        break;
    }
    switch (tipo) {
    case 'A':
        if (i != 1)
            return strutturale(
                QStringLiteral("Record %1 di tipo A fuori posto: il record A deve essere il primo").arg(i));
        if (CampoPosizionale(r, 16, 5) != CODICE_FORNITURA)
            return strutturale(QStringLiteral("Identificativo del file diverso da 77025"));
        // The flag belongs to the TRipresa and not to the walk, so further walks do not log the
        // line again.
        if (!m_identificativoScritto)
            Log(QStringLiteral("Identificativo file telematico: ") + CODICE_FORNITURA);
        m_identificativoScritto = true;
        break;
    case 'B':
        // The previous declarant goes out before Corrente is overwritten.
        if (!chiudi(l, dichiarazione))
            return false;
        l.Corrente = TDichiarazioneFile();
        l.Corrente.RecordB = i;
        // A deep copy, because r points into a block that later reads overwrite.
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
        // Counted before the module and the codes are checked, so a bad record does not also upset
        // the comparison with record Z.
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
        // One bad code keeps the whole record out of the modules, so its other values are not
        // checked in this pass.
        if (codiciValidi && tipo == 'D')
            CaricaElementi(r, i, l.Corrente.D, modulo);
        else if (codiciValidi && tipo == 'I')
            CaricaElementi(r, i, l.Corrente.I, modulo);
        break;
    }
    case 'Z': {
        // Closes the last declarant, which has no B after it.
        if (!chiudi(l, dichiarazione))
            return false;
        if (i != n)
            return strutturale(
                QStringLiteral("Record %1 di tipo Z fuori posto: il record Z deve essere l'ultimo").arg(i));
        l.Zeta = true;
        // the counts the writer put in record Z, by record type
        for (int t = 0; t < 5; ++t) {
            // Nine digits per type from position 16: for t = 2, the E records, positions 34-42.
            // Nine digits fit an int. A wrong count does not stop the walk.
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

// Checks a closed declarant in two steps: each value against its format, then, if that adds no
// fault, the rows built from them.
void TRipresa::Controlla(const TDichiarazioneFile& d, TErrori& errori)
{
    // errori spans the whole file, so the faults of this declarant are told by the growth of the
    // total.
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
        // The rows are built for the faults costruisci may report and then dropped.
        TRigheDichiarante r;
        costruisci(d, r, &errori, false);
    }
}

std::optional<TRifiuto> ApriFornitura(TFileFornitura& file, const QString& nome)
{
    try {
        if (!file.Apri(nome))
            return Rifiuto({QStringLiteral("Impossibile aprire il file ") + nome, NESSUN_DATO});
        // Needs its own test: zero is a multiple of the record length and would pass the next one.
        if (file.Dimensione() == 0)
            return Rifiuto(
                {QStringLiteral("Il file %1 è vuoto: non contiene alcuna dichiarazione.").arg(nome), NESSUN_DATO});
        // With records of 1900 bytes, 3801 bytes are two records and one byte over, and the file
        // is refused.
        if (file.Dimensione() % LUNGHEZZA_RECORD != 0)
            return Rifiuto(
                {QStringLiteral("Lunghezza record errata: il file di %1 byte non è fatto di record di 1900 caratteri")
                     .arg(file.Dimensione()),
                 NESSUN_DATO});
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("testconformitatelematico"), {});
        return Rifiuto({QStringLiteral("Impossibile leggere il file ") + nome, NESSUN_DATO});
    }
    return std::nullopt;
}

// Empty when the file may go on to the next stage. voci gets one entry per closed declarant in
// file order, faulty ones included, so it is of use only when no refusal comes back.
std::optional<TRifiuto> LeggiEControlla(TRipresa& ripresa, TFileFornitura& file, TRegistroRipresa& registro,
                                        const TProgressoRipresaTelematico& progresso,
                                        std::vector<TVoceDichiarante>& voci)
{
    ripresa.Log(QStringLiteral("Controllo del file: %1 record").arg(file.Record()));
    TErrori errori(&registro);
    bool fermato = false;
    const bool letto = ripresa.Scorri(file, errori, [&](TDichiarazioneFile& d) {
        ripresa.Controlla(d, errori);
        TVoceDichiarante v;
        // The raw bytes, padding included, because Rileggi compares them with memcmp.
        std::memcpy(v.Codice.data(), d.B.constData() + 1, v.Codice.size());
        v.RecordB = d.RecordB;
        voci.push_back(v);
        // Asked once per declarant. The number passed is that of the record that closed it, the
        // next B or the Z, as the walk has already moved there.
        if (progresso && !progresso(file.Numero(), file.Record()))
            fermato = true;
        return !fermato;
    });
    // Tested first, because Scorri answers false for a stop just as it does for a structural
    // fault.
    if (fermato)
        return Rifiuto(
            {QStringLiteral("Importazione interrotta dall'operatore durante il controllo del file."), NESSUN_DATO});
    if (letto && errori.Vuoto())
        return std::nullopt;
    // the first faults and their count by kind; every one of them in the log
    const QString intestazione = QStringLiteral("File non importato: %1 (%2).")
                                     .arg(Quanti(errori.Totale(), "errore", "errori"), errori.PerTipo());
    QStringList righe = QStringList{intestazione} + errori.Righe();
    if (const QString dove = registro.Dove(QStringLiteral("Tutti gli errori, con record, elemento, valore e motivo,"));
        !dove.isEmpty())
        righe << dove;
    righe << NESSUN_DATO;
    return TRifiuto{righe, {intestazione, NESSUN_DATO}};
}

} // namespace ripresa770
