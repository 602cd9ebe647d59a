#include "telematic/CreaTelematico.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibCentesimi.h"
#include "frame/LibConfig.h"
#include "frame/LibFile.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString TABELLA_SORT = QStringLiteral("#telsort");
// Sort rows kept before they go to the table.
constexpr size_t RIGHE_IN_ATTESA = 4096;
// Records reach the work file and the result file in pieces of about this size: one
// system call per record or per small buffer costs more than the copy itself.
constexpr qsizetype BYTE_PER_SCRITTURA = qsizetype(1) << 20;
// Sorted records gathered in memory before they go to the result file.
constexpr size_t RECORD_PER_TRATTO = 4096;

QString Spazi(qsizetype n)
{
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}

// The file's contents as lines, without their line ends.
QStringList LeggiRighe(QFile& f)
{
    QStringList righe;
    while (!f.atEnd()) {
        QByteArray riga = f.readLine();
        while (riga.endsWith('\n') || riga.endsWith('\r'))
            riga.chop(1);
        righe.append(Cp1252::decode(riga));
    }
    return righe;
}

void ApriOSolleva(QFile& f, QIODevice::OpenMode modo)
{
    if (!f.open(modo))
        throw EOSError(QStringLiteral("Impossibile aprire il file: ") + f.fileName() + QStringLiteral(" (")
                       + f.errorString() + QLatin1Char(')'));
}

// The record's type as the sort table keeps it: one text per byte, shared.
QString TipoComeTesto(char tipo)
{
    static const std::array<QString, 256> testi = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = QString(QLatin1Char(char(i)));
        return t;
    }();
    return testi[static_cast<unsigned char>(tipo)];
}

// The tax code at 2-17 of the current record.
QString CodiceDelRecord(const TCreaTelematico& w)
{
    if (w.BufRec.size() < 17)
        return w.LeggoAlfa(2, 16);
    return Cp1252::decode(QByteArray::fromRawData(w.BufRec.constData() + 1, 16));
}

// The module number at 18-25 of the current record: read in place when it is plain
// digits between blanks, else as LeggoNum reads (and reports) it.
int ModuloDelRecord(const TCreaTelematico& w)
{
    if (w.BufRec.size() < 25)
        return w.LeggoNum(18, 8);
    const char* p = w.BufRec.constData() + 17;
    int da = 0, a = 8;
    while (da < a && p[da] == ' ')
        ++da;
    while (a > da && p[a - 1] == ' ')
        --a;
    int valore = 0;
    for (int i = da; i < a; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return w.LeggoNum(18, 8);
        valore = valore * 10 + (p[i] - '0');
    }
    return valore;
}

// The encoded text of a value must not carry a byte no record holds: the message names
// the first one and where it is. The place is told only for a fault: its text costs more
// than the check of every value written.
template <typename Dove>
void ControllaByteValore(const QByteArray& byte, const Dove& dove, int codice)
{
    for (const char c : byte)
        if (IsByteNonAmmessoTelematico(static_cast<unsigned char>(c)))
            throw EEncodingError(QStringLiteral("Il %1 non può essere scritto nel file telematico.")
                                         .arg(DescrizioneByteNonAmmesso(static_cast<unsigned char>(c))) +
                                     dove(),
                                 codice);
}

// Inside a handler of the element writing: whether the failure is a value the file
// cannot carry, which fails the declaration naming the element, so that a module never
// goes on short of it. A print goes on without a value its type cannot hold.
bool ValoreNonScrivibile(TargetTelematico target)
{
    try {
        throw;
    } catch (const EEncodingError&) {
        return true;
    } catch (const EConvertError&) {
        return target == TELEMATICO;
    } catch (...) {
        return false;
    }
}

// Whether every character of the text is its own byte in a record, refused nowhere:
// printable ASCII and Latin-1 from 0xA0, where Windows-1252 keeps them. Such a text
// goes into the record as it is, without being encoded and checked first.
bool TuttiDiretti(const QChar* testo, qsizetype n)
{
    return std::all_of(testo, testo + n, [](QChar q) {
        const char16_t c = q.unicode();
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
    });
}

// Writes all of it, again after a short write: a disk that fills up part way through
// takes the bytes it has room for and gives no reason; the next write then fails with
// the system's. False, with the file's error set, when a write failed.
bool ScriviTutto(QFileDevice& f, const char* dati, qint64 quanti)
{
    while (quanti > 0) {
        const qint64 scritti = f.write(dati, quanti);
        if (scritti <= 0)
            return false;
        dati += scritti;
        quanti -= scritti;
    }
    return true;
}

[[noreturn]] void ErroreDiScrittura(const QFileDevice& f)
{
    throw EOSError(QStringLiteral("Errore di scrittura nel file: ") + f.fileName() + QStringLiteral(" (")
                   + MotivoErroreScrittura(f) + QLatin1Char(')'));
}

void ScriviOSolleva(QFile& f, const QByteArray& dati)
{
    if (!ScriviTutto(f, dati.constData(), dati.size()))
        ErroreDiScrittura(f);
}

// What the file keeps in its buffer onto the disk, again after a flush that wrote only
// part of it (and so gave no reason): false, with the file's error set, when refused.
bool SvuotaBuffer(QFileDevice& f)
{
    qint64 prima = f.bytesToWrite();
    while (!f.flush()) {
        const qint64 dopo = f.bytesToWrite();
        if (dopo >= prima)
            return false;
        prima = dopo;
    }
    return true;
}

enum class TPresaParziale { Presa, SenzaBlocco, InUso, Assente, Errore };

// Takes a partial file as its writer does: opened (made when crea), locked for as long
// as the descriptor stays open, and still the file under its name (one its last holder
// removed meanwhile is no hold on the name). SenzaBlocco: opened on a file system that
// takes no locks. errno is kept for Errore.
TPresaParziale PrendiParziale(const QString& nome, bool crea, int& fd)
{
    const QByteArray percorso = QFile::encodeName(nome);
    fd = -1;
    for (int tentativo = 0; tentativo < 100; ++tentativo) {
        const int f = ::open(percorso.constData(), O_RDWR | O_CLOEXEC | (crea ? O_CREAT : 0), 0666);
        if (f < 0)
            return errno == ENOENT && !crea ? TPresaParziale::Assente : TPresaParziale::Errore;
        if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
            const int errore = errno;
            if (errore == EWOULDBLOCK || errore == EINTR) {
                ::close(f);
                return TPresaParziale::InUso;
            }
            fd = f;
            return TPresaParziale::SenzaBlocco;
        }
        struct stat aperto {};
        struct stat chiamato {};
        if (::fstat(f, &aperto) == 0 && ::stat(percorso.constData(), &chiamato) == 0
            && aperto.st_dev == chiamato.st_dev && aperto.st_ino == chiamato.st_ino) {
            fd = f;
            return TPresaParziale::Presa;
        }
        ::close(f);
        if (!crea && !QFileInfo::exists(nome))
            return TPresaParziale::Assente;
    }
    errno = EAGAIN;
    return TPresaParziale::Errore;
}

} // namespace

bool FileTelematicoInScrittura(const QString& FileParziale)
{
    int fd = -1;
    switch (PrendiParziale(FileParziale, false, fd)) {
    case TPresaParziale::Presa:
        // removed while held, so that no writer takes it in between
        ::unlink(QFile::encodeName(FileParziale).constData());
        ::close(fd);
        return false;
    case TPresaParziale::SenzaBlocco:
        ::close(fd);
        return true;
    case TPresaParziale::InUso: return true;
    case TPresaParziale::Assente:
    case TPresaParziale::Errore: break;
    }
    return false;
}

void TogliFileTelematiciInterrotti(const QString& Cartella)
{
    if (Cartella.isEmpty())
        return;
    const QDir cartella(Cartella);
    for (const QString& f : cartella.entryList({NomeFileTelematicoParziale(QStringLiteral("*"))},
                                               QDir::Files | QDir::Hidden))
        FileTelematicoInScrittura(cartella.filePath(f));
}

QString DescrizioneByteNonAmmesso(unsigned char Byte)
{
    if (Byte == 0)
        return QStringLiteral("carattere nullo (NUL)");
    if (Cp1252::isUndefined(Byte))
        return QStringLiteral("carattere non definito in Windows-1252 (byte 0x%1)")
            .arg(QString::number(Byte, 16).toUpper());
    return QStringLiteral("carattere di controllo (codice %1)").arg(Byte);
}

QString NomeFileTraccia(const QString& CodFisc, const QString& TipoRecord)
{
    return GetDirectoryTemp() + CodFisc + QLatin1Char('.') + TipoRecord;
}

QString NomeFileElementi()
{
    return GetDirectoryTemp() + QStringLiteral("CICUS.") + QStringLiteral("FIL");
}

QString NomeFileTelematicoParziale(const QString& NomeFinale)
{
    return NomeFinale + QStringLiteral(".dztmp");
}

// ---------------------------------------------------------------- life

TCreaTelematico::TCreaTelematico(const QString& NomeRisultato, const QString& NomeFile, bool CancelloRisultato,
                                 TargetTelematico ATarget)
    : Target(ATarget)
{
    PulisciBuffer();
    NomeFileLavoro = NomeFile.isEmpty() ? GetDirectoryTemp() + QStringLiteral("FIL") + QStringLiteral(".TEL") : NomeFile;
    if (Target == TELEMATICO) {
        // Made anew for every supply: the rows of the last one deleted would leave their
        // room behind (PostgreSQL never reclaims it in a session's own tables), and every
        // later sort would read it again.
        if (!CreaFilediSort(TABELLA_SORT))
            throw EDatabaseError(QStringLiteral("Impossibile preparare la tabella di ordinamento dei record ")
                                     + TABELLA_SORT,
                                 TTipoErroreDB::Uso);
        if (UniDB && UniDB->Connessione())
            m_legame = std::make_unique<TLegameSessione>(UniDB->Connessione(),
                                                         [this](const EDatabaseError& e) { ConnessionePersa(e); });
    }
    ToF.setFileName(NomeFileLavoro);
    // The writer keeps its own, larger buffer. Emptied for a supply, the work file is
    // written over from the start and cut at the end: its space is reused rather than
    // given back and taken again.
    if (CancelloRisultato && Target != TELEMATICO)
        ApriOSolleva(ToF, QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
    else
        ApriOSolleva(ToF, QIODevice::ReadWrite | QIODevice::Unbuffered);
    // records are only ever appended: the size is counted, not asked of the file
    m_fineLavoro = CancelloRisultato ? 0 : ToF.size();
    ToF.seek(m_fineLavoro);
    if (Target == TELEMATICO) {
        m_nomeFinale = NomeRisultato;
        const QString parziale = NomeFileTelematicoParziale(NomeRisultato);
        // held until the file is renamed or removed: another program asking for the name
        // then knows the supply in progress from one a killed program left
        switch (PrendiParziale(parziale, true, m_bloccoParziale)) {
        case TPresaParziale::Presa:
        case TPresaParziale::SenzaBlocco: break;
        case TPresaParziale::InUso:
            throw EOSError(QStringLiteral("Il file: ") + NomeRisultato
                           + QStringLiteral("\r\nè in corso di generazione da un'altra postazione."));
        case TPresaParziale::Assente:
        case TPresaParziale::Errore: {
            const QString motivo = QString::fromLocal8Bit(std::strerror(errno));
            throw EOSError(QStringLiteral("Impossibile aprire il file: ") + parziale + QStringLiteral(" (") + motivo
                           + QLatin1Char(')'));
        }
        }
        // Emptied only once held: a leftover taken over keeps its bytes until then (a
        // device has nothing to cut). Written through the locked descriptor, in large
        // pieces of its own as the work file; closing ToRis leaves the descriptor open.
        const auto nonAperto = [&](const QString& motivo) {
            TogliParziale();
            throw EOSError(QStringLiteral("Impossibile aprire il file: ") + parziale + QStringLiteral(" (") + motivo
                           + QLatin1Char(')'));
        };
        if (::ftruncate(m_bloccoParziale, 0) != 0 && errno != EINVAL)
            nonAperto(QString::fromLocal8Bit(std::strerror(errno)));
        if (!ToRis.open(m_bloccoParziale, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
            nonAperto(ToRis.errorString());
        TempNomeFile = NomeRisultato;
    }
    StringaElaborazione.clear();
}

TCreaTelematico::~TCreaTelematico()
{
    ChiudiLavoro();
    // a supply abandoned before Dealloca leaves no partial file behind
    if (Target == TELEMATICO && ToRis.isOpen()) {
        ToRis.close();
        TogliParziale();
    }
    if (m_bloccoParziale >= 0)
        ::close(m_bloccoParziale);
}

void TCreaTelematico::ConnessionePersa(const EDatabaseError& Errore)
{
    if (!m_erroreScrittura.isEmpty())
        return;
    m_erroreScrittura = QStringLiteral("connessione al database persa");
    MostraConnessionePersaTelematico(TempNomeFile, Errore);
}

void MostraConnessionePersaTelematico(const QString& NomeFile, const EDatabaseError& Errore)
{
    QStringList righe{QStringLiteral("Connessione al database persa durante la generazione del file telematico.")};
    if (!NomeFile.isEmpty())
        righe << QStringLiteral("Nome file: ") + NomeFile;
    righe << QStringLiteral("Errore: ") + Errore.message().trimmed()
          << QStringLiteral("Il file telematico non è stato creato: ripetere la generazione.");
    ViewMessaggio(righe, QStringLiteral("Errore"), MSG_KIND_ERRORE);
}

QString TCreaTelematico::NomeParziale() const
{
    return NomeFileTelematicoParziale(m_nomeFinale);
}

void TCreaTelematico::TogliParziale()
{
    // the partial name is the writer's own, whatever lies there now
    QFile::remove(NomeParziale());
    if (m_bloccoParziale >= 0)
        ::close(m_bloccoParziale);
    m_bloccoParziale = -1;
}

bool TCreaTelematico::CreaFilediSort(const QString& NomeTabella)
{
    return CreaTabellaTemp(NomeTabella, CreaListaCampi({{QStringLiteral("codicefisc"), tcText, 40},
                                                        {QStringLiteral("tiporecord"), tcText, 3},
                                                        {QStringLiteral("nmodello"), tcInteger, 0},
                                                        {QStringLiteral("progressi"), tcInteger, 0},
                                                        {QStringLiteral("posizione"), tcExtended, 0}}));
}

// ---------------------------------------------------------------- buffer

void TCreaTelematico::PulisciBuffer()
{
    if (BufRec.size() == LUNGHEZZA_RECORD_TELEMATICO)
        BufRec.fill(' ');
    else
        BufRec = QByteArray(LUNGHEZZA_RECORD_TELEMATICO, ' ');
    BufRec[1897] = 'A';
    BufRec[1898] = '\r';
    BufRec[1899] = '\n';
}

void TCreaTelematico::ScrivoBufferA(int Start, int Lung, const QString& Dettaglio)
{
    if (Dettaglio.isEmpty() || Lung <= 0)
        return;
    // the usual text, every character its own byte: straight into the record
    const qsizetype n = std::min<qsizetype>(Dettaglio.size(), Lung);
    if (Start >= 1 && BufRec.size() == LUNGHEZZA_RECORD_TELEMATICO && TuttiDiretti(Dettaglio.constData(), n)) {
        const QChar* testo = Dettaglio.constData();
        char* campo = BufRec.data() + (Start - 1);
        const qsizetype quanti = std::min<qsizetype>(n, qsizetype(LUNGHEZZA_RECORD_TELEMATICO) - (Start - 1));
        for (qsizetype i = 0; i < quanti; ++i)
            campo[i] = char(testo[i].unicode());
        return;
    }
    QByteArray byte;
    // the position travels as the error's code: the return's writer names its field
    const auto dove = [&] {
        return QStringLiteral(" Record %1, posizione %2.").arg(QChar::fromLatin1(BufRec.at(0))).arg(Start);
    };
    try {
        byte = Cp1252::encode(Dettaglio.left(Lung));
    } catch (const EEncodingError& e) {
        throw EEncodingError(e.message() + dove(), Start);
    }
    if (Target == TELEMATICO)
        ControllaByteValore(byte, dove, Start);
    for (qsizetype i = 0; i < byte.size(); ++i) {
        const qsizetype pos = Start - 1 + i;
        if (pos >= LUNGHEZZA_RECORD_TELEMATICO)
            break;
        if (pos >= 0)
            BufRec[pos] = byte[i];
    }
}

void TCreaTelematico::ScrivoBufferN(int Start, int Lung, const QString& Dettaglio)
{
    if (Lung > 255) {
        // the record in hand is spoiled, not the program
        ViewMessaggio({QStringLiteral("Errore nella scrivo Buffer Numero lunghezza > 255 caratteri")},
                      QStringLiteral("Errore"), MSG_KIND_ERRORE);
        throw EAbort();
    }
    // the usual text, every character its own byte: zeros and digits straight into the record
    const qsizetype n = std::min<qsizetype>(Dettaglio.size(), std::max(Lung, 0));
    if (Lung > 0 && Start >= 1 && BufRec.size() == LUNGHEZZA_RECORD_TELEMATICO
        && TuttiDiretti(Dettaglio.constData(), n)) {
        const QChar* testo = Dettaglio.constData();
        char* campo = BufRec.data() + (Start - 1);
        const qsizetype zeri = Lung - n;
        const qsizetype quanti = std::min<qsizetype>(Lung, qsizetype(LUNGHEZZA_RECORD_TELEMATICO) - (Start - 1));
        for (qsizetype i = 0; i < quanti; ++i)
            campo[i] = i < zeri ? '0' : char(testo[i - zeri].unicode());
        return;
    }
    QString testo = Dettaglio.isEmpty() ? QStringLiteral("0") : Dettaglio;
    if (testo.size() > Lung)
        testo.truncate(Lung);
    else
        testo = QString(Lung - testo.size(), QLatin1Char('0')) + testo;
    ScrivoBufferA(Start, Lung, testo);
}

void TCreaTelematico::ScrivoBufferC(int Start, const QString& Dettaglio)
{
    ScrivoBufferA(Start, 1, Dettaglio.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
}

QString TCreaTelematico::LeggoAlfa(int Da, int A) const
{
    if (Da < 1 || A <= 0)
        return QString();
    return Cp1252::decode(BufRec.mid(Da - 1, A));
}

int TCreaTelematico::LeggoNum(int Da, int A) const
{
    QString testo = LeggoAlfa(Da, A).trimmed();
    if (testo.isEmpty())
        testo = QStringLiteral("0");
    bool ok = false;
    const int n = testo.toInt(&ok);
    if (ok)
        return n;
    ViewMessaggio({QStringLiteral("Errore di decodifica telematico!!: (") + testo + QLatin1Char(')')},
                  QStringLiteral("Errore"), MSG_KIND_ERRORE);
    // what could be read: the sign and the digits in front of the first other character
    qsizetype i = 0;
    bool negativo = false;
    if (i < testo.size() && (testo[i] == QLatin1Char('-') || testo[i] == QLatin1Char('+')))
        negativo = testo[i++] == QLatin1Char('-');
    qint64 valore = 0;
    while (i < testo.size() && testo[i] >= QLatin1Char('0') && testo[i] <= QLatin1Char('9') && valore < 100000000)
        valore = valore * 10 + (testo[i++].unicode() - '0');
    return int(negativo ? -valore : valore);
}

bool TCreaTelematico::ElaboroQuadro(const QString& ID) const
{
    return StringaElaborazione.isEmpty() || StringaElaborazione.contains(ID);
}

int TCreaTelematico::TotRecord(QChar Tipo) const
{
    const char* p = std::strchr(TIPI_RECORD_CONTATI, Tipo.toLatin1());
    if (Tipo.unicode() == 0 || Tipo.unicode() > 127 || !p)
        return 0;
    return TotRecordRis[size_t(p - TIPI_RECORD_CONTATI)];
}

QString TCreaTelematico::VersioneTelematico()
{
    return PrgConf.AppInfo.UserName.toUpper();
}

QString TCreaTelematico::AddZeri(qint64 Valore, int QuantiCaratteri)
{
    QString testo = IntToStr(Valore);
    testo.remove(QLatin1Char(' '));
    if (testo.size() < QuantiCaratteri)
        testo = QString(QuantiCaratteri - testo.size(), QLatin1Char('0')) + testo;
    return testo;
}

QString TCreaTelematico::TrasformoData(const QString& Valore)
{
    QString testo = Valore;
    return testo.remove(QLatin1Char('/'));
}

// ---------------------------------------------------------------- records

void TCreaTelematico::ScrivoRecordHd()
{
    // a supply that could not be written takes no more records
    if (!m_erroreScrittura.isEmpty())
        throw EAbort();
    const char tipo = BufRec[0];
    const bool testaOCoda = tipo == 'A' || tipo == 'Z';
    if (!testaOCoda && Target == TELEMATICO) {
        m_righeOrdinamento.push_back({ChiaveOrdinamento(), TipoComeTesto(tipo), ModuloDelRecord(*this), m_fineLavoro});
        if (m_righeOrdinamento.size() >= RIGHE_IN_ATTESA)
            RegistraRigheOrdinamento();
    }
    if (tipo == 'B' && Target == STAMPA) {
        QFile traccia(NomeFileTraccia(PrgConf.CurrDich.CodFiscReale, QStringLiteral("B")));
        ApriOSolleva(traccia, QIODevice::WriteOnly | QIODevice::Truncate);
        ScriviOSolleva(traccia, BufRec);
    }
    if (Target == TELEMATICO) {
        const bool intero = BufRec.size() == LUNGHEZZA_RECORD_TELEMATICO;
        if (intero) {
            if (m_lavoroInAttesa.capacity() < BYTE_PER_SCRITTURA + LUNGHEZZA_RECORD_TELEMATICO)
                m_lavoroInAttesa.reserve(BYTE_PER_SCRITTURA + LUNGHEZZA_RECORD_TELEMATICO);
            m_lavoroInAttesa.append(BufRec);
            m_fineLavoro += LUNGHEZZA_RECORD_TELEMATICO;
        }
        // the header is on disk at once, the other records a large piece at a time
        if (!intero || ((tipo == 'A' || m_lavoroInAttesa.size() >= BYTE_PER_SCRITTURA) && !ScaricaLavoro())) {
            // a record missing from the work file would shift every later one
            m_lavoroFallito = true;
            ScritturaFallita(ToF, {QStringLiteral("Errore di scrittura nel file finale!!"),
                                   QStringLiteral("Nome file: ") + TempNomeFile,
                                   QStringLiteral("File di lavoro: ") + NomeFileLavoro});
        }
    }
    PulisciBuffer();
}

QString TCreaTelematico::ChiaveOrdinamento() const
{
    return CodiceDelRecord(*this);
}

void TCreaTelematico::ChiudiLavoro()
{
    // what is left of an earlier, longer supply past this one's records goes
    if (ToF.isOpen() && ToF.size() > m_fineLavoro)
        ToF.resize(m_fineLavoro);
    ToF.close();
}

bool TCreaTelematico::ScaricaLavoro()
{
    if (m_lavoroInAttesa.isEmpty())
        return true;
    const bool ok = ScriviTutto(ToF, m_lavoroInAttesa.constData(), m_lavoroInAttesa.size());
    m_lavoroInAttesa.resize(0);
    if (!ok)
        m_lavoroFallito = true;
    return ok;
}

void TCreaTelematico::RegistraRigheOrdinamento()
{
    if (m_righeOrdinamento.empty())
        return;
    std::vector<TRigaOrdinamento> righe;
    righe.swap(m_righeOrdinamento);
    // a record without its sort row would be missing from the file: whatever of the
    // block failed, the supply is not finished
    try {
        if (!UniDB || !UniDB->Connessione())
            throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
        std::vector<QVariantList> valori;
        valori.reserve(righe.size());
        // every record is its own progressive 1: the order among them is their position
        for (const TRigaOrdinamento& r : righe)
            valori.push_back({r.CodFisc, r.Tipo, r.Modulo, 1, r.Posizione});
        static const QStringList colonne{QStringLiteral("codicefisc"), QStringLiteral("tiporecord"),
                                         QStringLiteral("nmodello"), QStringLiteral("progressi"),
                                         QStringLiteral("posizione")};
        UniDB->Connessione()->InserisciRighe(TABELLA_SORT, colonne, valori);
    } catch (...) {
        m_ordinamentoFallito = true;
        throw;
    }
}

void TCreaTelematico::ScartaRecordDa(qint64 Posizione)
{
    std::erase_if(m_righeOrdinamento, [Posizione](const TRigaOrdinamento& r) { return r.Posizione >= Posizione; });
    // a supply that will not be finished has nothing to take back
    if (!m_erroreScrittura.isEmpty())
        return;
    // records that stay would put half a declaration, counted as left out, into the file:
    // the supply cannot be finished then
    QString motivo;
    try {
        if (!UniDB || !UniDB->Connessione())
            throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Uso);
        UniDB->Connessione()->Esegui(QStringLiteral("delete from ") + TABELLA_SORT + QStringLiteral(" where posizione >= ?"),
                                     {double(Posizione)});
        return;
    } catch (const EDatabaseError& e) {
        if (e.kind() == TTipoErroreDB::Connessione)
            throw;
        motivo = e.message();
    }
    if (!m_erroreScrittura.isEmpty())
        throw EAbort();
    ScritturaFallita(QStringLiteral("una dichiarazione non riuscita non è stata tolta dal file")
                         + (motivo.isEmpty() ? QString() : QStringLiteral(" (") + motivo.trimmed() + QLatin1Char(')')),
                     {});
}

void TCreaTelematico::ScrivoRecordB()
{
    PulisciBuffer();
    ScrivoBufferA(1, 1, QStringLiteral("B"));
}

void TCreaTelematico::ScrivoRecordZ()
{
    ScrivoBufferA(1, 1, QStringLiteral("Z"));
}

void TCreaTelematico::ScrivoGenerico_Posizionale(const QString& N_Quadro)
{
    Q_UNUSED(N_Quadro);
}

bool TCreaTelematico::ScrivoRecordA(const QString& IdDich, TipoRecordA Tipo)
{
    // a print has no header record: nothing to write is no failure
    if (Target != TELEMATICO)
        return true;
    if (IntermediarioAttivoCodFisc.isEmpty())
        ImpostaIntermediarioAttivo();
    PulisciBuffer();
    ScrivoBufferA(1, 1, QStringLiteral("A"));
    ScrivoBufferA(16, 5, IdDich);

    const QString tabella = GetNomeTabella(ID_RES_INTERMEDIARI, meMessaggio);
    if (tabella.isEmpty() || IntermediarioAttivoCodFisc.isEmpty()) {
        ViewMessaggio({QStringLiteral("Nessun intermediario disponibile per il record di testa (A)."),
                       QStringLiteral("Il file telematico non può essere creato.")},
                      QStringLiteral("Errore"), MSG_KIND_ERRORE);
        PulisciBuffer();
        return false;
    }
    TUniQuery* q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella)
                               + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                             IntermediarioAttivoCodFisc)));
    if (!q) {
        PulisciBuffer();
        return false;
    }
    if (q->RecordCount() == 0) {
        ChiudiDataSet(q);
        ViewMessaggio({QStringLiteral("Intermediario non trovato: ") + IntermediarioAttivoCodFisc,
                       QStringLiteral("Il file telematico non può essere creato.")},
                      QStringLiteral("Errore"), MSG_KIND_ERRORE);
        PulisciBuffer();
        return false;
    }
    q->First();
    auto campo = [q](const char* nome) {
        const TField* f = q->FindField(QString::fromLatin1(nome));
        return f ? f->AsString() : QString();
    };

    QString tipoUtente = campo("tipo_utent").trimmed();
    if (tipoUtente == QLatin1String("99"))
        tipoUtente = QStringLiteral("10");
    ScrivoBufferN(21, 2, tipoUtente);
    ScrivoBufferA(23, 16, campo("key1"));

    if (Tipo == FULL) {
        if (!campo("nome").trimmed().isEmpty()) {
            ScrivoBufferA(39, 24, campo("cognome"));
            ScrivoBufferA(63, 20, campo("nome"));
            ScrivoBufferA(83, 1, campo("sesso"));
            ScrivoBufferN(84, 8, TrasformoData(campo("datadinasc")));
            ScrivoBufferA(92, 40, campo("comunenasc"));
            ScrivoBufferA(132, 2, campo("provincian"));
            ScrivoBufferA(134, 40, campo("comune"));
            ScrivoBufferA(174, 2, campo("prov"));
            ScrivoBufferA(176, 35, campo("indirizzo"));
            ScrivoBufferN(211, 5, campo("cap"));
            ScrivoBufferN(353, 5, QString());
            ScrivoBufferN(435, 5, QString());
        } else {
            ScrivoBufferN(84, 8, QString());
            ScrivoBufferN(211, 5, QString());
            ScrivoBufferA(216, 60, campo("cognome"));
            ScrivoBufferA(276, 40, campo("comunel"));
            ScrivoBufferA(316, 2, campo("provl"));
            ScrivoBufferA(318, 35, campo("indirizzol"));
            ScrivoBufferN(353, 5, campo("capl"));
            ScrivoBufferA(358, 40, campo("comune"));
            ScrivoBufferA(398, 2, campo("prov"));
            ScrivoBufferA(400, 35, campo("indirizzo"));
            ScrivoBufferN(435, 5, campo("cap"));
        }
        ScrivoBufferA(440, 40, campo("comunecaf"));
        ScrivoBufferA(480, 2, campo("provcaf"));
        ScrivoBufferA(482, 35, campo("indirizzoC"));
        ScrivoBufferN(517, 5, campo("capcaf"));
    } else if (Tipo == L730) {
        ScrivoBufferA(39, 40, campo("comunecaf"));
        ScrivoBufferA(79, 2, campo("provcaf"));
        ScrivoBufferA(81, 35, campo("indirizzoC"));
        ScrivoBufferN(116, 5, campo("capcaf"));
    }
    ScrivoBufferN(522, 8, QString());
    ScrivoBufferA(530, 100, campo("spazio_ute"));
    ChiudiDataSet(q);
    try {
        ScrivoRecordHd();
    } catch (const EAbort&) {
        // a header that could not reach the disk: the operator was told why
        if (m_erroreScrittura.isEmpty())
            throw;
        return false;
    }
    return true;
}

void TCreaTelematico::ScrivoRecordA_Fittizio(const QString& IdDich)
{
    PulisciBuffer();
    ScrivoBufferA(1, 1, QStringLiteral("A"));
    ScrivoBufferA(16, 5, IdDich);
    const QString codFisc = PrgConf.CurrDich.CodFiscReale;
    const QString tabella = GetNomeTabella(0, meNessuno);
    if (!codFisc.isEmpty() && !tabella.isEmpty()) {
        TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(tabella)
                                   + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codFisc)));
        if (q) {
            if (q->RecordCount() > 0) {
                ScrivoBufferA(21, 2, QStringLiteral("01"));
                ScrivoBufferA(23, 16, codFisc);
            }
            ChiudiDataSet(q);
        }
    }
    ScrivoBufferN(522, 8, QString());
    ScrivoRecordHd();
}

void TCreaTelematico::ScriviRisultato(const QByteArray& dati, const QStringList& righeErrore)
{
    ScriviRisultato(dati.constData(), dati.size(), righeErrore);
}

void TCreaTelematico::ScriviRisultato(const char* dati, qint64 quanti, const QStringList& righeErrore)
{
    if (!ScriviTutto(ToRis, dati, quanti))
        ErroreRisultato(righeErrore);
    m_scrittoRisultato += quanti;
}

void TCreaTelematico::SpingiRisultato(const QStringList& righeErrore)
{
#ifdef __linux__
    // A large file written whole and only then synced waits at the end for all of it,
    // and meanwhile fills the cache with pages nobody reads again. A stretch at a time
    // goes to the disk instead while the next is prepared; once there its pages are let
    // go and serve the next one.
    if (!m_suDisco || m_scrittoRisultato == m_fineSuDisco)
        return;
    const int fd = ToRis.handle();
    const auto fallita = [&] {
        // a file system that cannot do it (the final sync does all the work then)
        if (errno == EINVAL || errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP) {
            m_suDisco = false;
            return;
        }
        ScritturaFallita(MotivoErroreScrittura(errno, NomeParziale()), righeErrore);
    };
    if (m_fineSuDisco > m_inizioSuDisco) {
        if (::sync_file_range(fd, m_inizioSuDisco, m_fineSuDisco - m_inizioSuDisco,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
            != 0) {
            fallita();
            return;
        }
        ::posix_fadvise(fd, m_inizioSuDisco, m_fineSuDisco - m_inizioSuDisco, POSIX_FADV_DONTNEED);
    }
    if (::sync_file_range(fd, m_fineSuDisco, m_scrittoRisultato - m_fineSuDisco, SYNC_FILE_RANGE_WRITE) != 0) {
        fallita();
        return;
    }
    m_inizioSuDisco = m_fineSuDisco;
    m_fineSuDisco = m_scrittoRisultato;
#else
    Q_UNUSED(righeErrore);
#endif
}

void TCreaTelematico::ErroreRisultato(const QStringList& righeErrore)
{
    ScritturaFallita(MotivoErroreScrittura(ToRis, NomeParziale()), righeErrore);
}

void TCreaTelematico::ScritturaFallita(const QFileDevice& File, const QStringList& righeErrore)
{
    ScritturaFallita(m_erroreScrittura.isEmpty() ? MotivoErroreScrittura(File) : m_erroreScrittura, righeErrore);
}

void TCreaTelematico::ScritturaFallita(const QString& Motivo, const QStringList& righeErrore)
{
    if (m_erroreScrittura.isEmpty()) {
        m_erroreScrittura = Motivo;
        QStringList righe = righeErrore;
        righe << QStringLiteral("Errore: ") + m_erroreScrittura
              << QStringLiteral("Il file telematico non è stato creato.");
        ViewMessaggio(righe, QStringLiteral("Errore"), MSG_KIND_ERRORE);
    }
    throw EAbort();
}

void TCreaTelematico::RegistroRecordZ()
{
    ScriviRisultato(BufRec, {QStringLiteral("Errore di scrittura record di coda!!")});
    PulisciBuffer();
}

namespace {

// A whole number of a sort row as the engines hand it: a decimal or an integer, read in
// place (as QVariant::toLongLong reads them, at a fraction of the cost).
qint64 NumeroCella(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double: return qRound64(*static_cast<const double*>(v.constData()));
    case QMetaType::LongLong: return *static_cast<const qlonglong*>(v.constData());
    case QMetaType::Int: return *static_cast<const int*>(v.constData());
    default: return v.toLongLong();
    }
}

// The offset and module number of each sort row, in the order they are read; nothing else
// of the row is kept.
class TRaccoltaOrdinati : public TRaccoltaRighe {
public:
    std::vector<std::pair<qint64, qint64>> Righe; // position, module
    void Ricomincia() override
    {
        Campi.clear();
        Righe.clear();
    }
    void Riga(QVector<QVariant>& valori) override
    {
        Righe.emplace_back(valori.value(1).toLongLong(), valori.value(0).toLongLong());
    }
    // a row built by the reader: its two numbers read from it, without a list of variants between
    void RigaCompatta(TCostruttoreRiga& riga) override
    {
        const TValoriRiga r = riga.Fine();
        Righe.emplace_back(NumeroCella(r.value(1)), NumeroCella(r.value(0)));
    }
    void Rivedi(const QVector<int>& colonne, const std::function<void(QVector<QVariant>&)>& f) override
    {
        QVector<QVariant> v(colonne.size());
        for (auto& [posizione, modulo] : Righe) {
            for (int k = 0; k < colonne.size(); ++k)
                v[k] = colonne[k] == 0 ? QVariant(modulo) : QVariant(posizione);
            f(v);
            for (int k = 0; k < colonne.size(); ++k)
                (colonne[k] == 0 ? modulo : posizione) = v[k].toLongLong();
        }
    }
};

} // namespace

bool TCreaTelematico::Dealloca(bool SettoElementi)
{
    if (Target == STAMPA) {
        ToF.close();
        return true;
    }
    const QStringList erroreFinale = {QStringLiteral("Errore di scrittura nel file finale!!"),
                                      QStringLiteral("Nome file: ") + TempNomeFile};
    // past this the supply is done, whole or not: a loss of the session later on is no
    // failure of it
    struct TFineLegame {
        std::unique_ptr<TLegameSessione>& legame;
        ~TFineLegame() { legame.reset(); }
    } fineLegame{m_legame};
    try {
        // a supply that failed on the way (told then) is not closed as if whole
        if (!m_erroreScrittura.isEmpty())
            throw EAbort();
        TotRecordRis.fill(0);
        RegistraRigheOrdinamento();
        if (m_ordinamentoFallito)
            GeneraEccezione(QStringLiteral("Record non registrati nella tabella di ordinamento: il file telematico non "
                                           "è stato creato."),
                            QStringLiteral("donetelematico"));
        if (!ScaricaLavoro() || m_lavoroFallito)
            ScritturaFallita(ToF, {QStringLiteral("Errore di scrittura nel file di lavoro: ") + NomeFileLavoro,
                                   QStringLiteral("Nome file: ") + TempNomeFile});
        QByteArray recordA;
        if (m_fineLavoro >= LUNGHEZZA_RECORD_TELEMATICO && ToF.seek(0))
            recordA = ToF.read(LUNGHEZZA_RECORD_TELEMATICO);
        // without its header the file would start with a declaration's record, which
        // would then appear twice
        if (recordA.size() != LUNGHEZZA_RECORD_TELEMATICO || recordA[0] != 'A')
            GeneraEccezione(QStringLiteral("Record di testa (A) mancante: il file telematico non è stato creato."),
                            QStringLiteral("donetelematico"));
        ScriviRisultato(recordA, erroreFinale);

        // the offsets alone, read straight from the session: a data set would keep a copy of
        // every row for nothing
        if (!UniDB || !UniDB->Connessione())
            throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
        // The codes compare as the table's text columns do, without regard to case; folded
        // once per row, not again at every comparison of the sort.
        TRaccoltaOrdinati ordinati;
        UniDB->Connessione()->Interroga(
            QStringLiteral("select nmodello, posizione from ") + TABELLA_SORT
                + QStringLiteral(" ORDER BY lower(codicefisc),lower(tiporecord),nmodello,progressi,posizione"),
            {}, ordinati);
        CopiaOrdinati(ordinati.Righe, SettoElementi, erroreFinale);
        ChiudiLavoro();
        PulisciBuffer();
        ScrivoRecordZ();
        RegistroRecordZ();
        if (Passo)
            Passo(TPassoFornitura::CodaScritta);
        // what is still in the buffer may yet fail to reach the disk; only a whole file,
        // on the disk, takes the final name
        if (!ToRis.flush())
            ErroreRisultato(erroreFinale);
        // a file system that cannot sync (EINVAL) has nothing to wait for
        if (::fsync(ToRis.handle()) != 0 && errno != EINVAL)
            ScritturaFallita(MotivoErroreScrittura(errno, NomeParziale()), erroreFinale);
        if (Passo)
            Passo(TPassoFornitura::PrimaDelNome);
        std::error_code ec;
        // renamed while still held, no descriptor of it closed before: the name is never
        // free before the file has left it
        std::filesystem::rename(QFileInfo(NomeParziale()).filesystemAbsoluteFilePath(),
                                QFileInfo(m_nomeFinale).filesystemAbsoluteFilePath(), ec);
        ToRis.close();
        if (ec) {
            TogliParziale();
            ViewMessaggio({QStringLiteral("Impossibile scrivere il file: ") + m_nomeFinale,
                           QStringLiteral("Errore: ") + QString::fromStdString(ec.message()),
                           QStringLiteral("Il file telematico non è stato creato.")},
                          QStringLiteral("Errore"), MSG_KIND_ERRORE);
            m_erroreScrittura = QString::fromStdString(ec.message());
            return false;
        }
        ::close(m_bloccoParziale);
        m_bloccoParziale = -1;
        return true;
    } catch (...) {
        ChiudiLavoro();
        // an incomplete file must not look like one ready to be checked and sent
        ToRis.close();
        TogliParziale();
        PulisciBuffer();
        LogEccezioneParametri(QStringLiteral("donetelematico"), {QStringLiteral("Nome file: ") + TempNomeFile});
        return false;
    }
}

void TCreaTelematico::CopiaOrdinati(const std::vector<std::pair<qint64, qint64>>& ordinati, bool SettoElementi,
                                    const QStringList& erroreFinale)
{
    constexpr qint64 L = LUNGHEZZA_RECORD_TELEMATICO;
    const size_t perTratto = std::min(ordinati.size(), RECORD_PER_TRATTO);
    QByteArray tratto(qsizetype(perTratto) * L, Qt::Uninitialized);
    QByteArray appoggio;
    std::vector<size_t> perPosizione;
    perPosizione.reserve(perTratto);
    auto leggi = [this](qint64 posizione, char* dove, qint64 quanti) {
        if (posizione < 0 || posizione + quanti > m_fineLavoro || !ToF.seek(posizione) || ToF.read(dove, quanti) != quanti)
            throw EOSError(QStringLiteral("Posizione non valida nel file di lavoro: ") + NomeFileLavoro);
    };
    // A stretch of the file at a time: its records are read in the order they lie in the
    // work file, neighbours in one read (the records of one declarant usually are), and
    // the stretch goes out in one write.
    for (size_t inizio = 0; inizio < ordinati.size(); inizio += perTratto) {
        const size_t n = std::min(perTratto, ordinati.size() - inizio);
        perPosizione.resize(n);
        for (size_t k = 0; k < n; ++k)
            perPosizione[k] = k;
        std::sort(perPosizione.begin(), perPosizione.end(), [&](size_t a, size_t b) {
            return ordinati[inizio + a].first < ordinati[inizio + b].first;
        });
        for (size_t k = 0; k < n;) {
            // the records that lie one after the other from here, and whether they also
            // follow one another in the stretch
            size_t fine = k + 1;
            bool inFila = true;
            while (fine < n && ordinati[inizio + perPosizione[fine]].first == ordinati[inizio + perPosizione[fine - 1]].first + L) {
                inFila = inFila && perPosizione[fine] == perPosizione[fine - 1] + 1;
                ++fine;
            }
            const qint64 posizione = ordinati[inizio + perPosizione[k]].first;
            const qint64 quanti = qint64(fine - k) * L;
            if (inFila) {
                leggi(posizione, tratto.data() + qint64(perPosizione[k]) * L, quanti);
            } else {
                if (appoggio.size() < quanti)
                    appoggio.resize(quanti);
                leggi(posizione, appoggio.data(), quanti);
                for (size_t j = k; j < fine; ++j)
                    std::memcpy(tratto.data() + qint64(perPosizione[j]) * L, appoggio.constData() + qint64(j - k) * L,
                                size_t(L));
            }
            k = fine;
        }
        for (size_t k = 0; k < n; ++k) {
            char* record = tratto.data() + qint64(k) * L;
            // the sort row's type is the record's first byte
            const auto tipo = static_cast<unsigned char>(record[0]);
            const char* p = tipo > 0 && tipo < 128 ? std::strchr(TIPI_RECORD_CONTATI, char(tipo)) : nullptr;
            if (p)
                ++TotRecordRis[size_t(p - TIPI_RECORD_CONTATI)];
            if (SettoElementi) {
                const qint64 modulo = ordinati[inizio + k].second;
                if (modulo >= 0 && modulo <= 999) {
                    record[25] = char('0' + modulo / 100);
                    record[26] = char('0' + modulo / 10 % 10);
                    record[27] = char('0' + modulo % 10);
                } else {
                    BufRec = QByteArray(record, L);
                    ScrivoBufferN(26, 3, IntToStr(modulo));
                    std::memcpy(record, BufRec.constData(), size_t(L));
                }
            }
        }
        ScriviRisultato(tratto.constData(), qint64(n) * L, erroreFinale);
        SpingiRisultato(erroreFinale);
    }
}

// ---------------------------------------------------------------- elements

void TCreaTelematico::PuliscoFileTemporaneo()
{
    m_elementiLetti = false;
    m_elementi.resize(0);
    // only the print reads the elements from the file
    if (Target == TELEMATICO)
        return;
    // the file stays open for the whole supply and is emptied in place
    if (F.isOpen() && F.fileName() == NomeFileElementi() && F.resize(0) && F.seek(0))
        return;
    F.close();
    F.setFileName(NomeFileElementi());
    ApriOSolleva(F, QIODevice::ReadWrite | QIODevice::Truncate);
}

QString TCreaTelematico::TrattaLinea()
{
    const qsizetype p = Riga.indexOf(QLatin1Char('|'));
    if (p < 0)
        return QString();
    const QString testo = Riga.left(p);
    Riga.remove(0, p + 1);
    return testo;
}

QString TCreaTelematico::CheckQuota(const QString& AStr)
{
    if (AStr.contains(QLatin1Char(',')))
        return AStr;
    const qsizetype punto = AStr.indexOf(QLatin1Char('.'));
    if (punto >= 0) {
        QString testo = AStr;
        testo[punto] = QLatin1Char(',');
        testo.chop(1);
        return testo;
    }
    return AStr + QStringLiteral(",00");
}

QString TCreaTelematico::CheckDec(const QString& AStr)
{
    if (!AStr.contains(QLatin1Char('.')))
        return AStr;
    QString testo = AStr;
    while (testo.endsWith(QLatin1Char('0')))
        testo.chop(1);
    testo[testo.indexOf(QLatin1Char('.'))] = QLatin1Char(',');
    if (testo.endsWith(QLatin1Char(',')))
        testo.chop(1);
    return testo;
}

void TCreaTelematico::Telefono(const QString& NumeroUnico, QString& Prefisso, QString& Numero)
{
    Prefisso.clear();
    Numero.clear();
    auto cifra = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    while (i < NumeroUnico.size() && cifra(NumeroUnico[i]))
        ++i;
    if (i == NumeroUnico.size()) {
        Numero = NumeroUnico;
        return;
    }
    Prefisso = NumeroUnico.left(i);
    for (qsizetype j = i + 1; j < NumeroUnico.size(); ++j)
        if (cifra(NumeroUnico[j]))
            Numero += NumeroUnico[j];
}

QString TCreaTelematico::TrattaNumeroTelefono(const QString& Dettaglio, const QString& Cosa)
{
    QString prefisso, numero;
    Telefono(Dettaglio, prefisso, numero);
    if (Cosa == QLatin1String("P"))
        return prefisso;
    if (Cosa == QLatin1String("L"))
        return numero;
    return QString();
}

namespace {

// The types whose values are numbers or codes; every other type, and none, is text.
bool IsTipoNonTesto(const QString& tipo)
{
    static const QStringList tipi = {
        QStringLiteral("O"),  QStringLiteral("FZ"), QStringLiteral("NU"), QStringLiteral("NP"), QStringLiteral("VP"),
        QStringLiteral("VN"), QStringLiteral("NV"), QStringLiteral("QU"), QStringLiteral("Q"),  QStringLiteral("$"),
        QStringLiteral("PC"), QStringLiteral("D"),  QStringLiteral("DT"), QStringLiteral("DA"), QStringLiteral("D4"),
        QStringLiteral("D6"), QStringLiteral("CB"), QStringLiteral("P"),  QStringLiteral("L"),  QStringLiteral("C"),
        QStringLiteral("UG"), QStringLiteral("N")};
    return tipi.contains(tipo) || CifreTipoN(tipo) > 0;
}

// A number that is zero however it is written ("0", "00", "0,00", "-0.0").
bool IsZero(const QString& v)
{
    bool cifra = false;
    for (const QChar c : v) {
        if (c == QLatin1Char('0'))
            cifra = true;
        else if (c != QLatin1Char(',') && c != QLatin1Char('.') && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    }
    return cifra;
}

bool SoloCifre(const QString& v)
{
    for (const QChar c : v)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !v.isEmpty();
}

// A date as ddmmyyyy from "d/m/yyyy" or "dd/mm/yyyy" (day and month padded), or
// from its digits alone; month/year the same way. The year must have four digits.
bool CifreData(const QString& v, QString& cifre)
{
    cifre.clear();
    const QStringList parti = v.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parti.size(); ++i) {
        const QString& p = parti[i];
        const bool anno = i == parti.size() - 1 && parti.size() > 1;
        if (!SoloCifre(p) || (parti.size() > 1 && (anno ? p.size() != 4 : p.size() > 2)))
            return false;
        cifre += parti.size() > 1 ? p.rightJustified(anno ? 4 : 2, QLatin1Char('0')) : p;
    }
    return parti.size() <= 3;
}

} // namespace

int CifreTipoN(const QString& tipo)
{
    if (tipo.size() < 2 || tipo.at(0) != QLatin1Char('N') || !SoloCifre(tipo.mid(1)))
        return 0;
    return tipo.mid(1).toInt();
}

bool IsTipoElementoTesto(const QString& tipo)
{
    return !IsTipoNonTesto(tipo.trimmed());
}

bool TCreaTelematico::FormattaElemento(const QString& Id, const QString& Dettaglio, const QString& Tipo,
                                       QString& Valore, bool Continua) const
{
    auto parametro = [this](int n) { return n - 4 < ParametriMappa.size() ? ParametriMappa[n - 4] : QString(); };
    auto errore = [&]() {
        throw EConvertError(QStringLiteral("Valore non valido per l'elemento %1 (tipo %2): '%3'")
                                .arg(Id.trimmed(), Tipo, Dettaglio));
    };
    const QString v = Dettaglio.trimmed();
    // An all-blank value is no value, for every type.
    if (v.isEmpty())
        return false;
    const bool zeroScritto = Tipo == QLatin1String("O") || Tipo == QLatin1String("FZ");
    if (!zeroScritto && IsZero(v))
        return false;

    bool destra = true;
    const int cifreN = CifreTipoN(Tipo);
    if (zeroScritto || Tipo == QLatin1String("NU") || Tipo == QLatin1String("NP")) {
        // whole units, rounded half away from zero
        qint64 n = 0;
        if (!centesimi::DaTesto(v, 0, n))
            errore();
        if (n == 0 && !zeroScritto)
            return false;
        Valore = n != 0 ? centesimi::Testo(n, 0)
                        : (Tipo == QLatin1String("O") ? QStringLiteral("0000") : QStringLiteral("0"));
    } else if (Tipo == QLatin1String("VP") || Tipo == QLatin1String("VN") || Tipo == QLatin1String("NV")
               || Tipo == QLatin1String("QU") || Tipo == QLatin1String("Q")) {
        qint64 c = 0;
        if (!centesimi::DaTesto(v, 2, c))
            errore();
        if (c == 0)
            return false;
        Valore = centesimi::Testo(c, 2);
        destra = Tipo != QLatin1String("Q");
    } else if (Tipo == QLatin1String("$") || Tipo == QLatin1String("PC")) {
        qint64 n = 0;
        if (!centesimi::DaTesto(v, 6, n))
            errore();
        if (n == 0)
            return false;
        Valore = centesimi::Testo(n, 6);
        while (Valore.endsWith(QLatin1Char('0')))
            Valore.chop(1);
        if (Valore.endsWith(QLatin1Char(',')))
            Valore.chop(1);
    } else if (Tipo == QLatin1String("D") || Tipo == QLatin1String("DT") || Tipo == QLatin1String("DA")
               || Tipo == QLatin1String("D4") || Tipo == QLatin1String("D6")) {
        QString cifre;
        if (!CifreData(v, cifre))
            errore();
        if (IsZero(cifre))
            return false;
        Valore = Tipo == QLatin1String("D4") ? cifre.left(4) : Tipo == QLatin1String("D6") ? cifre.mid(2, 6) : cifre;
    } else if (Tipo == QLatin1String("CB")) {
        // only a value that means "ticked"
        static const QStringList noSpunta = {QStringLiteral("N"), QStringLiteral("NO"), QStringLiteral("F"),
                                             QStringLiteral("FALSE"), QStringLiteral("FALSO")};
        if (noSpunta.contains(v.toUpper()))
            return false;
        Valore = QStringLiteral("1");
    } else if (Tipo == QLatin1String("P") || Tipo == QLatin1String("L")) {
        Valore = TrattaNumeroTelefono(v, Tipo);
        destra = false;
    } else if (Tipo == QLatin1String("C")) {
        Valore = parametro(4);
        destra = parametro(5).trimmed() != QLatin1String("SX");
    } else if (Tipo == QLatin1String("UG")) {
        if (Dettaglio != parametro(4))
            return false;
        Valore = parametro(5);
        destra = parametro(6).trimmed() != QLatin1String("SX");
    } else if (cifreN > 0) {
        // at most as many digits as the type holds; never cut
        QString cifre = v;
        if (!SoloCifre(cifre))
            errore();
        while (cifre.size() > cifreN && cifre.startsWith(QLatin1Char('0')))
            cifre.remove(0, 1);
        if (cifre.size() > cifreN)
            errore();
        Valore = cifreN == 4 ? cifre : cifre.rightJustified(cifreN, QLatin1Char('0'));
    } else if (Tipo == QLatin1String("N")) {
        Valore = v;
    } else {
        // text: capitals, left-aligned; the blanks of a piece that goes on are kept
        Valore = (Continua ? Dettaglio : v).toUpper();
        destra = false;
    }
    if (Valore.trimmed().isEmpty())
        return false;
    if (destra)
        Valore = Spazi(LUNGHEZZA_ELEMENTO - Id.size() - Valore.size()) + Valore;
    return true;
}

void TCreaTelematico::ScriviRigaElementi(const QString& riga)
{
    if ((Target != TELEMATICO && !F.isOpen()) || m_elementiLetti)
        PuliscoFileTemporaneo();
    QByteArray byte;
    // the line is "module|code value|": the code names the field of the form
    const auto dove = [&] {
        return QStringLiteral(" Elemento %1, modulo %2.")
            .arg(riga.section(QLatin1Char('|'), 1).left(LUNGHEZZA_CODICE_ELEMENTO),
                 riga.section(QLatin1Char('|'), 0, 0));
    };
    try {
        byte = Cp1252::encode(riga);
    } catch (const EEncodingError& e) {
        throw EEncodingError(e.message() + dove());
    }
    if (Target == TELEMATICO) {
        ControllaByteValore(byte, dove, 0);
        m_elementi += byte;
        m_elementi += "\r\n";
        return;
    }
    ScriviOSolleva(F, byte + "\r\n");
}

void TCreaTelematico::Scrividettaglio(const QString& Num_Mod, const QString& Id, const QString& Dettaglio,
                                      const QString& Tipo, bool ACapo)
{
    if (ACapo) {
        ScriviRigaElementi(Num_Mod + QLatin1Char('|') + Id + QLatin1Char('+') + Dettaglio + QLatin1Char('|'));
        return;
    }
    QString valore;
    try {
        if (!FormattaElemento(Id, Dettaglio, Tipo.trimmed(), valore, false))
            return;
    } catch (const EConvertError& e) {
        throw EConvertError(e.message() + QStringLiteral(" Elemento %1, modulo %2.").arg(Id.trimmed(), Num_Mod));
    }
    ControllaElemento(Num_Mod, Id, valore.trimmed());
    ScriviRigaElementi(Num_Mod + QLatin1Char('|') + Id + valore + QLatin1Char('|'));
}

void TCreaTelematico::ControllaElemento(const QString& Num_Mod, const QString& Id, const QString& Valore)
{
    Q_UNUSED(Num_Mod);
    Q_UNUSED(Id);
    Q_UNUSED(Valore);
}

void TCreaTelematico::ScriviPezziValore(const QString& Num_Mod, const QString& Id, const QString& Valore,
                                        const QString& Tipo)
{
    // A text is split in capitals and without its outer blanks, so that neither a
    // continuation in small letters nor one of blanks alone is written.
    const QString valore = IsTipoElementoTesto(Tipo) ? Valore.trimmed().toUpper() : Valore;
    if (valore.size() <= LUNGHEZZA_VALORE_ELEMENTO) {
        Scrividettaglio(Num_Mod, Id, valore, Tipo, false);
        return;
    }
    QString primo;
    if (!FormattaElemento(Id, valore.left(LUNGHEZZA_VALORE_ELEMENTO), Tipo.trimmed(), primo, true))
        return; // nothing follows a first piece that is left out
    ControllaElemento(Num_Mod, Id, valore.trimmed());
    ScriviRigaElementi(Num_Mod + QLatin1Char('|') + Id + primo + QLatin1Char('|'));
    for (qsizetype p = LUNGHEZZA_VALORE_ELEMENTO; p < valore.size(); p += LUNGHEZZA_VALORE_ELEMENTO - 1)
        Scrividettaglio(Num_Mod, Id, valore.mid(p, LUNGHEZZA_VALORE_ELEMENTO - 1), Tipo, true);
}

void TCreaTelematico::ScrividettaglioSTR(const QString& Num_mod, const QString& Id, const QString& Dettaglio)
{
    ParametriMappa.clear();
    ScriviPezziValore(Num_mod, Id, Dettaglio, QString());
}

void TCreaTelematico::Crea_Dettaglio(const QString& NomeDelDrive, const QString& NomeFilediLavoro,
                                     const QString& Num_MODELLO, int Elemento)
{
    TUniQuery* q = nullptr;
    int numeroRiga = 0;
    try {
        RigheMappa(NomeDelDrive);
        TIstruzioneSQL sql = SQLSelect({}) + SQLFrom(NomeFilediLavoro)
                             + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                           PrgConf.CurrDich.CodFiscEsteso));
        if (Elemento != 0)
            sql = sql + SQLAnd(SQLCondizioneNumero(QStringLiteral("key2"), opUguale, Elemento));
        q = EseguiQuery(sql);
        if (!q)
            return;
        if (q->RecordCount() == 0) {
            ChiudiDataSet(q);
            return;
        }
        q->First();
        QStringList valori;
        valori.reserve(q->FieldCount());
        for (int c = 0; c < q->FieldCount(); ++c)
            valori << q->Fields(c).AsString();
        ChiudiDataSet(q);
        q = nullptr;
        ElementiDaMappa(NomeDelDrive, valori, Num_MODELLO, numeroRiga);
    } catch (...) {
        ParametriMappa.clear();
        if (q)
            ChiudiDataSet(q);
        if (ValoreNonScrivibile(Target))
            throw;
        LogEccezioneParametri(QStringLiteral("createlematicodafile"),
                              {QStringLiteral("Mappa: ") + NomeDelDrive, QStringLiteral("Tabella: ") + NomeFilediLavoro,
                               QStringLiteral("Modulo: ") + Num_MODELLO, QStringLiteral("Riga: ") + IntToStr(numeroRiga)});
    }
}

void TCreaTelematico::Crea_Dettaglio(const QString& NomeDelDrive, const QStringList& Valori,
                                     const QString& NomeFilediLavoro, const QString& Num_MODELLO)
{
    int numeroRiga = 0;
    try {
        ElementiDaMappa(NomeDelDrive, Valori, Num_MODELLO, numeroRiga);
    } catch (...) {
        ParametriMappa.clear();
        if (ValoreNonScrivibile(Target))
            throw;
        LogEccezioneParametri(QStringLiteral("createlematicodafile"),
                              {QStringLiteral("Mappa: ") + NomeDelDrive, QStringLiteral("Tabella: ") + NomeFilediLavoro,
                               QStringLiteral("Modulo: ") + Num_MODELLO, QStringLiteral("Riga: ") + IntToStr(numeroRiga)});
    }
}

const QList<QStringList>& TCreaTelematico::RigheMappa(const QString& NomeDelDrive)
{
    auto it = m_mappe.constFind(NomeDelDrive);
    if (it != m_mappe.constEnd())
        return *it;
    const QString nomeMappa = GetDirectoryTemp() + NomeDelDrive + QStringLiteral(".DEF");
    if (!QFileInfo::exists(nomeMappa) && !FileTabellaToFile(NomeDelDrive + QStringLiteral(".DEF"), nomeMappa))
        throw EOSError(QStringLiteral("Mappa dei campi non trovata: ") + NomeDelDrive + QStringLiteral(".DEF"));
    QFile mappa(nomeMappa);
    ApriOSolleva(mappa, QIODevice::ReadOnly);
    QList<QStringList> righe;
    // short lines are kept (empty) so that the line numbers of the messages stay right
    for (const QString& riga : LeggiRighe(mappa))
        righe << (riga.size() < 8 ? QStringList() : riga.split(QLatin1Char('|')));
    return *m_mappe.insert(NomeDelDrive, righe);
}

void TCreaTelematico::ElementiDaMappa(const QString& NomeDelDrive, const QStringList& Valori,
                                      const QString& Num_MODELLO, int& numeroRiga)
{
    const QList<QStringList>& righe = RigheMappa(NomeDelDrive);
    for (const QStringList& voci : righe) {
        ++numeroRiga;
        if (voci.isEmpty())
            continue;
        const QString& codice = voci[0];
        bool ok = false;
        const int colonna = voci.value(1).trimmed().toInt(&ok);
        const QString tipo = voci.value(2).trimmed();
        if (!ok || colonna < 1 || colonna > Valori.size()) {
            ViewMessaggio({QStringLiteral("Errore nella riga con id: ") + codice + QStringLiteral(" nfile: ")
                           + NomeDelDrive + QStringLiteral(" riga: ") + IntToStr(numeroRiga)},
                          QStringLiteral("Errore"), MSG_KIND_ERRORE);
            continue;
        }
        ParametriMappa = voci.mid(3, 3);
        ScriviPezziValore(Num_MODELLO, codice, Valori[colonna - 1], tipo);
    }
    ParametriMappa.clear();
}

void TCreaTelematico::ScrivoGenericoInMemoria()
{
    m_elementiLetti = true;
    PulisciBuffer();
    try {
        int slot = 0;
        QByteArray moduloCorrente;
        bool primo = true;
        const char* p = m_elementi.constData();
        const char* const fine = p + m_elementi.size();
        while (p < fine) {
            const char* a = static_cast<const char*>(std::memchr(p, '\n', size_t(fine - p)));
            const char* fineRiga = a ? a : fine;
            const char* successiva = a ? a + 1 : fine;
            while (fineRiga > p && (fineRiga[-1] == '\r' || fineRiga[-1] == '\n'))
                --fineRiga;
            const QByteArrayView linea(p, fineRiga - p);
            p = successiva;
            const qsizetype primaBarra = linea.indexOf('|');
            if (primaBarra < 0)
                continue;
            const QByteArrayView modulo = linea.first(primaBarra);
            // the element runs to the line's closing "|", so that a value holding "|" stays whole
            const qsizetype ultimaBarra = linea.lastIndexOf('|');
            const QByteArrayView elemento = ultimaBarra > primaBarra
                                                ? linea.sliced(primaBarra + 1, ultimaBarra - primaBarra - 1)
                                                : linea.sliced(primaBarra + 1);
            if (primo) {
                moduloCorrente = modulo.toByteArray();
                primo = false;
            } else if (modulo != QByteArrayView(moduloCorrente)) {
                if (slot > 0) {
                    Num_Quadro = Cp1252::decode(moduloCorrente);
                    ScrivoGenerico_Posizionale(Num_Quadro);
                    ScrivoRecordHd();
                }
                PulisciBuffer();
                slot = 0;
                moduloCorrente = modulo.toByteArray();
            }
            ++slot;
            // the bytes are those the line was encoded to: they go in as they are
            const qsizetype inizio = POSIZIONE_PRIMO_ELEMENTO - 1 + qsizetype(LUNGHEZZA_ELEMENTO) * (slot - 1);
            const qsizetype quanti = std::min<qsizetype>({elemento.size(), qsizetype(LUNGHEZZA_ELEMENTO),
                                                          qsizetype(LUNGHEZZA_RECORD_TELEMATICO) - inizio});
            if (quanti > 0)
                std::memcpy(BufRec.data() + inizio, elemento.data(), size_t(quanti));
            if (slot == ELEMENTI_PER_RECORD) {
                Num_Quadro = Cp1252::decode(moduloCorrente);
                ScrivoGenerico_Posizionale(Num_Quadro);
                ScrivoRecordHd();
                PulisciBuffer();
                slot = 0;
            }
        }
        if (slot > 0) {
            Num_Quadro = Cp1252::decode(moduloCorrente);
            ScrivoGenerico_Posizionale(Num_Quadro);
            ScrivoRecordHd();
        }
    } catch (...) {
        PulisciBuffer();
        throw;
    }
    PulisciBuffer();
}

void TCreaTelematico::ScrivoGenerico()
{
    if (Target == TELEMATICO) {
        ScrivoGenericoInMemoria();
        return;
    }
    if (!F.isOpen() || F.fileName() != NomeFileElementi()) {
        F.close();
        F.setFileName(NomeFileElementi());
        ApriOSolleva(F, QIODevice::ReadOnly);
    } else if (!SvuotaBuffer(F)) {
        ErroreDiScrittura(F);
    }
    F.seek(0);
    m_elementiLetti = true;
    // only the print reads the traces
    QFile traccia(NomeFileTraccia(PrgConf.CurrDich.CodFiscReale, Tipo_Record));
    PulisciBuffer();
    try {
        if (Target == STAMPA)
            ApriOSolleva(traccia, QIODevice::WriteOnly | QIODevice::Append);
        int slot = 0;
        QString moduloCorrente;
        bool primo = true;
        while (!F.atEnd()) {
            QByteArray linea = F.readLine();
            while (linea.endsWith('\n') || linea.endsWith('\r'))
                linea.chop(1);
            if (Target == STAMPA) {
                ScriviOSolleva(traccia, linea + "\r\n");
                continue;
            }
            Riga = Cp1252::decode(linea);
            const qsizetype primaBarra = Riga.indexOf(QLatin1Char('|'));
            if (primaBarra < 0)
                continue;
            Num_Quadro = Riga.left(primaBarra);
            // the element runs to the line's closing "|", so that a value holding "|" stays whole
            const qsizetype ultimaBarra = Riga.lastIndexOf(QLatin1Char('|'));
            const QString elemento = ultimaBarra > primaBarra ? Riga.mid(primaBarra + 1, ultimaBarra - primaBarra - 1)
                                                              : Riga.mid(primaBarra + 1);
            if (primo) {
                moduloCorrente = Num_Quadro;
                primo = false;
            } else if (Num_Quadro != moduloCorrente) {
                if (slot > 0) {
                    ScrivoGenerico_Posizionale(moduloCorrente);
                    ScrivoRecordHd();
                }
                PulisciBuffer();
                slot = 0;
                moduloCorrente = Num_Quadro;
            }
            ++slot;
            ScrivoBufferA(POSIZIONE_PRIMO_ELEMENTO + LUNGHEZZA_ELEMENTO * (slot - 1), LUNGHEZZA_ELEMENTO, elemento);
            if (slot == ELEMENTI_PER_RECORD) {
                ScrivoGenerico_Posizionale(moduloCorrente);
                ScrivoRecordHd();
                PulisciBuffer();
                slot = 0;
            }
        }
        if (Target == TELEMATICO && slot > 0) {
            ScrivoGenerico_Posizionale(moduloCorrente);
            ScrivoRecordHd();
        }
    } catch (...) {
        traccia.close();
        PulisciBuffer();
        throw;
    }
    traccia.close();
    PulisciBuffer();
}
