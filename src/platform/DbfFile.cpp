/*
 * Loads a dBase table whole into memory and turns its records into QVariant rows. The constructor
 * checks the header, builds the field list with each field's offset and, if a memo field exists,
 * loads the memo file too. Successivo then steps through the fixed-length records and passes each
 * field's raw bytes to valore, which goes on to memo for text kept in blocks. No file stays open
 * after construction, and the reading position lives in m_prossimo alone.
 */
#include "platform/DbfFile.h"

#include "platform/Cp1252.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Reads through a raw pointer with no bounds check, so the caller must know that the bytes at pos
// exist. Bytes 41 01 give 0x0141 = 321 on any host.
quint16 le16(const QByteArray& b, int pos)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(b.constData()) + pos);
}

quint32 le32(const QByteArray& b, int pos)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData()) + pos);
}

QByteArray leggiFile(const QString& nome)
{
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Impossibile leggere il file: ") + nome + QStringLiteral("\n") + f.errorString());
    return f.readAll();
}

// The ".dbt" beside the table, found without regard to the case of its extension.
QString nomeFileMemo(const QString& tabella)
{
    const QFileInfo fi(tabella);
    for (const char* ext : {".dbt", ".DBT", ".Dbt"}) {
        // completeBaseName drops only the last extension: "clienti.2020.dbf" leads to
        // "clienti.2020.dbt".
        const QString nome = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(ext);
        if (QFileInfo::exists(nome))
            return nome;
    }
    return {};
}

} // namespace

TDbfFile::TDbfFile(const QString& nomeFile) : m_nomeFile(nomeFile), m_dati(leggiFile(nomeFile))
{
    const auto nonValido = [&](const char* motivo) {
        return Exception(QStringLiteral("Il file non è una tabella dBase valida: ") + nomeFile + QStringLiteral("\n")
                         + QString::fromUtf8(motivo));
    };
    // 32 bytes of fixed header and at least one more; this also keeps the header reads below
    // within the data.
    if (m_dati.size() < 33)
        throw nonValido("intestazione incompleta");
    m_numeroRecord = int(le32(m_dati, 4));
    m_lunghezzaHeader = le16(m_dati, 8);
    m_lunghezzaRecord = le16(m_dati, 10);
    // A count above 2147483647 turns negative in the cast and is refused here. The length checks
    // keep the descriptor loop inside the data and the later division away from zero.
    if (m_lunghezzaHeader < 33 || m_lunghezzaHeader > m_dati.size() || m_lunghezzaRecord < 1 || m_numeroRecord < 0)
        throw nonValido("intestazione incoerente");

    int offset = 1; // the deletion mark comes first
    // Descriptors take 32 bytes each until a carriage return or the end of the header. A header of
    // 97 bytes holds two, at 32 and 64; at 96 no whole one fits.
    for (int pos = 32; pos + 32 <= m_lunghezzaHeader && m_dati.at(pos) != '\r'; pos += 32) {
        TDbfCampo c;
        const QByteArray nome = m_dati.mid(pos, 11);
        // The name is zero-terminated within its 11 bytes, and what follows the zero is not part
        // of it.
        const int fine = nome.indexOf('\0');
        c.Nome = Cp1252::decode(fine >= 0 ? nome.left(fine) : nome).trimmed();
        c.Tipo = m_dati.at(pos + 11);
        c.Lunghezza = uchar(m_dati.at(pos + 16));
        c.Decimali = uchar(m_dati.at(pos + 17));
        // Length byte 44 with decimals byte 1 gives 44 + 256 = 300 characters.
        if (c.Tipo == 'C') // character fields longer than 255 keep the high byte in the decimals
            c.Lunghezza += c.Decimali * 256, c.Decimali = 0;
        c.Offset = offset;
        offset += c.Lunghezza;
        m_campi.append(c);
    }
    // The fields with the deletion mark must fit in one record, or a field's slice would run into
    // the next record.
    if (m_campi.isEmpty() || offset > m_lunghezzaRecord)
        throw nonValido("descrizione dei campi incoerente");
    // A file cut short keeps the records that are whole.
    const qint64 disponibili = (m_dati.size() - m_lunghezzaHeader) / m_lunghezzaRecord;
    // The division drops a partial tail: 250 bytes after the header at 100 a record leave 2.
    // Successivo relies on this count to stay within the data.
    if (disponibili < m_numeroRecord)
        m_numeroRecord = int(disponibili);

    // All memo fields share one file, so the first one found settles the matter and the loop ends.
    for (const TDbfCampo& c : std::as_const(m_campi)) {
        if (c.Tipo != 'M')
            continue;
        const QString nomeMemo = nomeFileMemo(nomeFile);
        if (nomeMemo.isEmpty())
            break; // memo fields read empty without their file
        m_memo = leggiFile(nomeMemo);
        const uchar versione = uchar(m_dati.at(0));
        // Version 0x83 is dBase III with memo, whose blocks stay at the default 512 bytes.
        // Otherwise the block size is read at bytes 20-21, hence the minimum of 22.
        m_memoDBase4 = versione != 0x83 && m_memo.size() >= 22;
        if (m_memoDBase4) {
            const int blocco = le16(m_memo, 20);
            m_bloccoMemo = blocco > 0 ? blocco : 512;
        }
        break;
    }
}

bool TDbfFile::Successivo(QVector<QVariant>& valori)
{
    while (m_prossimo < m_numeroRecord) {
        const int inizio = m_lunghezzaHeader + m_prossimo * m_lunghezzaRecord;
        // Advanced before the deletion test, so that skipping a deleted record still moves on.
        ++m_prossimo;
        if (m_dati.at(inizio) == '*')
            continue;
        // Every element is overwritten, so the caller can pass the same vector each time; at the
        // end of the table it is left as it was.
        valori.resize(m_campi.size());
        for (int i = 0; i < m_campi.size(); ++i) {
            const TDbfCampo& c = m_campi.at(i);
            valori[i] = valore(c, m_dati.mid(inizio + c.Offset, c.Lunghezza));
        }
        return true;
    }
    return false;
}

QVariant TDbfFile::valore(const TDbfCampo& campo, const QByteArray& grezzo) const
{
    switch (campo.Tipo) {
    case 'C': {
        QByteArray t = grezzo;
        // Only the padding on the right goes; leading blanks belong to the text.
        while (!t.isEmpty() && (t.endsWith(' ') || t.endsWith('\0')))
            t.chop(1);
        return t.isEmpty() ? QVariant() : QVariant(Cp1252::decode(t));
    }
    case 'D': {
        // A blank or impossible date such as "20230229" parses as invalid and so reads as empty.
        const QDate d = QDate::fromString(QString::fromLatin1(grezzo.trimmed()), QStringLiteral("yyyyMMdd"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case 'N':
    case 'F': {
        const QByteArray t = grezzo.trimmed();
        bool ok = false;
        // QByteArray converts in the C locale, so the decimal separator is a point whatever the
        // user's settings. Blanks or asterisks fail and read as empty.
        const double v = t.toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case 'L': {
        const char c = grezzo.isEmpty() ? ' ' : grezzo.at(0);
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return QStringLiteral("T");
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return QStringLiteral("F");
        return {};
    }
    case 'M': {
        bool ok = false;
        // The field holds the block number as decimal text; blank or 0 means that the record has
        // no memo.
        const quint32 blocco = grezzo.trimmed().toUInt(&ok);
        if (!ok || blocco == 0)
            return {};
        const QString t = memo(blocco);
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    default:
        return {};
    }
}

QString TDbfFile::memo(quint32 blocco) const
{
    // Computed in 64 bits because block number times block size can exceed an int. Block 12 of 512
    // bytes starts at 6144.
    const qint64 inizio = qint64(blocco) * m_bloccoMemo;
    if (m_memo.isEmpty() || inizio >= m_memo.size())
        return {};
    QByteArray t;
    // A dBase IV memo opens with the bytes FF FF 08 00 and a length that counts these 8 header
    // bytes: 20 means 12 bytes of text. A length below 8 gives an empty text, and one too large is
    // capped at the file's size.
    if (m_memoDBase4 && inizio + 8 <= m_memo.size() && le32(m_memo, int(inizio)) == 0x0008FFFFu) {
        const quint32 lunghezza = le32(m_memo, int(inizio) + 4);
        t = m_memo.mid(int(inizio) + 8, int(qMin<qint64>(lunghezza >= 8 ? lunghezza - 8 : 0, m_memo.size())));
    } else {
        // Without that opening the text runs to the first 0x1A byte, or to the end of the file if
        // there is none.
        const int fine = m_memo.indexOf("\x1a", int(inizio));
        t = m_memo.mid(int(inizio), fine < 0 ? -1 : fine - int(inizio));
    }
    while (!t.isEmpty() && (t.endsWith(' ') || t.endsWith('\0') || t.endsWith('\x1a')))
        t.chop(1);
    return Cp1252::decode(t);
}
