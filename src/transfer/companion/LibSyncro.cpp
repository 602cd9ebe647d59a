/*
 * Packs and unpacks the records exchanged with the companion program, turns its codes into
 * messages and holds the one link of the process. Each Serializza function has a Deserializza twin
 * that must read the same fields in the same order, since the bytes carry no field names. The
 * Controlla functions let 0 pass and show a message for any other code. Until ImpostaLinkSyncro
 * installs a link, LinkSyncro() supplies one that refuses every request.
 */
#include "transfer/companion/LibSyncro.h"

#include "frame/LibMessaggi.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace {

const TSyncroComando COMANDI[] = {
    {SYNCRO_ELENCO_OPERAZIONI, "ElencoOperazioni", 1},
    {SYNCRO_APRI_FORM_ANAGRAFICA, "ApriFormAnagrafica", 1},
    {SYNCRO_APRI_FORM_CREDENZIALI, "ApriFormSelezioneCredenzialiDotCom", 1},
    {SYNCRO_APRI_FORM_IMPORTAZIONE_DA_TELEMATICO, "ApriFormImportazioneDaTelematico", 1},
};

// A static inside a function is built at its first use, so the link can be asked for even while
// other static objects are being built.
std::unique_ptr<TLinkSyncro>& linkCorrente()
{
    static std::unique_ptr<TLinkSyncro> link;
    return link;
}

// A text of more than this is no record of the link.
constexpr qint32 MAX_TESTO = 1 << 20;

void scriviTesto(QDataStream& s, const QString& t)
{
    // The length counts UTF-8 bytes, not characters: "è" is written as 2 followed by its two
    // bytes.
    const QByteArray u = t.toUtf8();
    s << qint32(u.size());
    // Raw writing adds no length of its own, as the stream's operator for a QByteArray would.
    s.writeRawData(u.constData(), int(u.size()));
}

bool leggiTesto(QDataStream& s, QString& t)
{
    qint32 n = 0;
    s >> n;
    // The length is checked before the buffer is allocated, because a damaged record could
    // announce almost 2 GB. The limit is 1048576 bytes, itself still accepted.
    if (s.status() != QDataStream::Ok || n < 0 || n > MAX_TESTO)
        return false;
    QByteArray u(n, Qt::Uninitialized);
    // Fewer bytes than announced mean a record cut short; t is then left untouched.
    if (s.readRawData(u.data(), n) != n)
        return false;
    t = QString::fromUtf8(u);
    return true;
}

} // namespace

// The pointer leads into a constant table: it stays valid for the whole run and must not be freed.
const TSyncroComando* SyncroComando(int Codice)
{
    for (const TSyncroComando& c : COMANDI)
        if (c.Codice == Codice)
            return &c;
    return nullptr;
}

QByteArray TSyncroHeader::Bytes() const
{
    // The fields start at bytes 0, 1, 2, 4 and 8. Writing each at its place keeps the layout free
    // of the compiler's padding and the machine's byte order: an IdChiamante of 0x1234 becomes 34
    // 12.
    QByteArray b(DIMENSIONE, '\0');
    auto* p = reinterpret_cast<uchar*>(b.data());
    p[0] = Byte0;
    p[1] = Byte1;
    qToLittleEndian<quint16>(IdChiamante, p + 2);
    qToLittleEndian<quint32>(Handle, p + 4);
    qToLittleEndian<qint32>(Risultato, p + 8);
    return b;
}

TSyncroHeader TSyncroHeader::DaBytes(const QByteArray& b)
{
    TSyncroHeader h;
    if (b.size() < DIMENSIONE)
        return h;
    const auto* p = reinterpret_cast<const uchar*>(b.constData());
    h.Byte0 = p[0];
    h.Byte1 = p[1];
    h.IdChiamante = qFromLittleEndian<quint16>(p + 2);
    h.Handle = qFromLittleEndian<quint32>(p + 4);
    h.Risultato = qFromLittleEndian<qint32>(p + 8);
    return h;
}

TSyncroHeader CreaSyncroHeader(int IdChiamante, quint32 Handle)
{
    TSyncroHeader h;
    h.Byte0 = 1;
    h.Byte1 = 1;
    // 65535 is kept, while 65536 and -1 give 0. A bare cast would turn 65537 into 1, which could
    // be another caller's id.
    h.IdChiamante = (IdChiamante >= 0 && IdChiamante <= 0xFFFF) ? quint16(IdChiamante) : 0;
    h.Handle = Handle;
    return h;
}

QByteArray SerializzaSyncroIn(const TSyncroIn& In)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // Three integers of 4 bytes and the text's length come to 16 bytes when ValoreStr is empty.
    s << In.Comando << In.Versione << In.Valore;
    scriviTesto(s, In.ValoreStr);
    return b;
}

bool DeserializzaSyncroIn(const QByteArray& Dati, TSyncroIn& In)
{
    QByteArray b = Dati;
    QDataStream s(&b, QIODevice::ReadOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // Read into a local record, so that a failure leaves the caller's In as it was.
    TSyncroIn r;
    s >> r.Comando >> r.Versione >> r.Valore;
    if (s.status() != QDataStream::Ok || !leggiTesto(s, r.ValoreStr))
        return false;
    In = r;
    return true;
}

QByteArray SerializzaSyncroOut(const TSyncroOut& Out)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << Out.Esito << Out.Valore;
    scriviTesto(s, Out.ValoreStr);
    // IsFile follows the text, so its place depends on the text's length: with a text of 3 bytes
    // it starts at byte 15. The reader must therefore take the text first.
    s << Out.IsFile;
    return b;
}

bool DeserializzaSyncroOut(const QByteArray& Dati, TSyncroOut& Out)
{
    QByteArray b = Dati;
    QDataStream s(&b, QIODevice::ReadOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    TSyncroOut r;
    s >> r.Esito >> r.Valore;
    if (s.status() != QDataStream::Ok || !leggiTesto(s, r.ValoreStr))
        return false;
    s >> r.IsFile;
    // The text may be whole and the record still end before IsFile, hence a second check.
    if (s.status() != QDataStream::Ok)
        return false;
    Out = r;
    return true;
}

QString MessaggioRisultatoSyncro(int Codice)
{
    switch (Codice) {
    case 0:
        return QString();
    case 10:
        return QStringLiteral("(SYN_UI_RST) Errore non gestito durante l’esecuzione del comando");
    case 20:
        return QStringLiteral("(SYN_UI_RST) Comando LParam non gestito");
    case 21:
        return QStringLiteral("(SYN_UI_RST) Versione SyncroMessage obsoleta");
    case 22:
        return QStringLiteral("(SYN_UI_RST) Versione SyncroMessage più recente");
    case 30:
        return QStringLiteral("(SYN_UI_RST) Lettura dell’oggetto SyncroMessage non riuscita");
    case 31:
        return QStringLiteral("(SYN_UI_RST) Scrittura dell’oggetto SyncroMessage non riuscita");
    default:
        return QStringLiteral("Syncro UI result: Errore sconosciuto");
    }
}

QString MessaggioEsitoSyncro(int Codice)
{
    switch (Codice) {
    case 10:
        return QStringLiteral("(SYN_UI_ESITO) Errore non gestito durante l’esecuzione del comando");
    case 20:
        return QStringLiteral("(SYN_UI_ESITO) Comando SyncroMessage non gestito");
    case 21:
        return QStringLiteral("(SYN_UI_ESITO) Versione obsoleta del comando chiamante");
    case 22:
        return QStringLiteral("(SYN_UI_ESITO) Versione più recente del comando chiamante");
    case 30:
        return QStringLiteral("(SYN_UI_ESITO) Parametri SyncroMessage non validi");
    case 40:
        return QStringLiteral("(SYN_UI_ESITO) Lettura del file di input non riuscita");
    case 41:
        return QStringLiteral("(SYN_UI_ESITO) Struttura del file di input non compatibile");
    case 50:
        return QStringLiteral("(SYN_UI_ESITO) Scrittura del file di output non riuscita");
    // 0 and unknown codes both give the empty text here, whereas MessaggioRisultatoSyncro has a
    // general line for an unknown code.
    default:
        return QString();
    }
}

bool ControllaRisultatoSyncro(int Codice, const QString& Funzione)
{
    if (Codice == 0)
        return true;
    ViewMessaggio({Funzione, MessaggioRisultatoSyncro(Codice)}, QString(), MSG_KIND_INFORMAZIONE);
    return false;
}

bool ControllaEsitoSyncro(const TSyncroOut& Answer, const QString& Funzione)
{
    if (Answer.Esito == 0)
        return true;
    ViewMessaggio({Funzione, QStringLiteral("Esito: ") + MessaggioEsitoSyncro(Answer.Esito),
                   QStringLiteral("Valore: ") + Answer.ValoreStr},
                  QString(), MSG_KIND_INFORMAZIONE);
    return false;
}

TLinkSyncro::~TLinkSyncro() = default;

QStringList MessaggioCompagnoNonInstallato()
{
    return {QStringLiteral("Il programma %1 non è installato su questo computer.")
                .arg(QString::fromLatin1(NOME_PROGRAMMA_COMPAGNO)),
            QStringLiteral("La ricerca anagrafica, la scelta delle credenziali e la conversione di un file "
                           "telematico in file XLS non sono disponibili."),
            QStringLiteral("Per importare le dichiarazioni da file XLS usare \"Porting da XLS\" in "
                           "Manutenzione tabelle, scegliendo la cartella dei file.")};
}

bool TLinkSyncroNonInstallato::Avvia(bool)
{
    ViewMessaggio(MessaggioCompagnoNonInstallato(), QString(), MSG_KIND_INFORMAZIONE);
    return false;
}

bool TLinkSyncroNonInstallato::Invia(TSyncroHeader&, const TSyncroIn&)
{
    ViewMessaggio(MessaggioCompagnoNonInstallato(), QString(), MSG_KIND_INFORMAZIONE);
    return false;
}

bool TLinkSyncroNonInstallato::LeggiRisposta(TSyncroOut&)
{
    // Fails without a message, since Avvia and Invia have already given it.
    return false;
}

QString TLinkSyncroNonInstallato::NomeEseguibile() const
{
    return QString::fromLatin1(NOME_PROGRAMMA_COMPAGNO) + QStringLiteral(".exe");
}

TLinkSyncro& LinkSyncro()
{
    auto& l = linkCorrente();
    // Testing at each call is what brings the not-installed link back after a null one has been
    // set.
    if (!l)
        l = std::make_unique<TLinkSyncroNonInstallato>();
    return *l;
}

void ImpostaLinkSyncro(std::unique_ptr<TLinkSyncro> Link)
{
    // The previous link is destroyed here together with its OnRisposta. References taken earlier
    // from LinkSyncro() are then no longer valid, and a form waiting for an answer would not be
    // told, so replace the link only when no request is open.
    linkCorrente() = std::move(Link);
}
