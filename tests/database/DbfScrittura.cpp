/*
 * Builds a dBase III table in memory: header, field descriptors, then fixed-width records, with
 * the field lengths driving both the sizes in the header and the padding of the values.
 */
#include "database/DbfScrittura.h"

#include "platform/Cp1252.h"

#include <QtEndian>

QByteArray TabellaDbf(const std::vector<CampoDbf>& campi, const std::vector<std::pair<bool, QStringList>>& record)
{
    // Starts at 1 for the deletion mark before each record: fields of 5 and 4 give 10.
    int lunghezzaRecord = 1;
    for (const CampoDbf& c : campi)
        lunghezzaRecord += c.lunghezza;
    const int lunghezzaHeader = 32 + 32 * int(campi.size()) + 1;
    QByteArray h(32, '\0');
    h[0] = '\x83';
    h[1] = char(124), h[2] = 5, h[3] = 1;
    qToLittleEndian<quint32>(quint32(record.size()), h.data() + 4);
    qToLittleEndian<quint16>(quint16(lunghezzaHeader), h.data() + 8);
    qToLittleEndian<quint16>(quint16(lunghezzaRecord), h.data() + 10);
    for (const CampoDbf& c : campi) {
        QByteArray d(32, '\0');
        d.replace(0, int(qstrlen(c.nome)), c.nome);
        d[11] = c.tipo;
        d[16] = char(c.lunghezza);
        d[17] = char(c.decimali);
        h += d;
    }
    h += '\r';
    for (const auto& [cancellato, valori] : record) {
        h += cancellato ? '*' : ' ';
        for (size_t i = 0; i < campi.size(); ++i) {
            // A record with fewer texts than fields gets blanks for the rest, because value()
            // returns an empty string past the end.
            QByteArray v = Cp1252::encode(valori.value(int(i)));
            const int n = campi[i].lunghezza;
            // Numbers are padded on the left, so "7" in a width of 4 becomes three spaces and 7.
            // The last argument cuts longer values, which would otherwise shift every field after
            // them.
            h += campi[i].tipo == 'N' ? v.rightJustified(n, ' ', true) : v.leftJustified(n, ' ', true);
        }
    }
    h += '\x1a';
    return h;
}

