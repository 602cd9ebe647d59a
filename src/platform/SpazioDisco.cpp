#include "platform/SpazioDisco.h"

#include <QFileInfo>
#include <QStorageInfo>

QString MotivoScritturaNonRiuscita(const QString& NomeFile, qint64 Byte, const QString& ErroreLibreria)
{
    const QString cartella = QFileInfo(NomeFile).absolutePath();
    const QStorageInfo volume(cartella);
    // a file is written in blocks: a write that left less than one block free failed for room
    constexpr qint64 kBlocco = 4096;
    if (volume.isValid() && volume.isReady() && volume.bytesAvailable() < Byte + kBlocco) {
        return QStringLiteral("disco pieno: nella cartella %1 (disco %2) restano %3 byte liberi, ne servono %4")
            .arg(cartella, volume.rootPath(), QString::number(qMax<qint64>(0, volume.bytesAvailable())),
                 QString::number(Byte));
    }
    return ErroreLibreria;
}
