/*
 * File and folder helpers over Qt and the POSIX calls, with two ways of treating failure.
 * SafeForceDirectories, SafeDeleteFile, SafeSetFileAttributes and CreaFileTesto raise;
 * SafeRemoveDir, ReadTextFile and the two ini routines catch, log and answer with false, an empty
 * text, the default or nothing. EliminaDirectory ignores errors altogether, and ApriFileRegolare
 * hands its reason back as text. The folder removers share one listing of visible files, so
 * neither of them descends into sub-folders.
 */
#include "frame/LibFile.h"

#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString conBarra(const QString& cartella)
{
    return cartella.endsWith(QLatin1Char('/')) ? cartella : cartella + QLatin1Char('/');
}

// The POSIX calls take bytes, so names pass through Qt's own file name encoding first.
QByteArray nativo(const QString& nome)
{
    return QFile::encodeName(nome);
}

[[noreturn]] void erroreSistema(int codice, const QStringList& righe)
{
    GeneraEccezioneSistemaRighe(codice, righe);
}

// Plain files the folder shows (no sub-folders, no hidden files).
QFileInfoList fileVisibili(const QString& cartella)
{
    return QDir(cartella).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

} // namespace

void SafeForceDirectories(const QString& Cartella)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(nativo(Cartella).toStdString()), ec);
    // The second test catches a path that exists but is not a folder; with no system code to
    // report, ENOTDIR stands in.
    if (ec || !QFileInfo(Cartella).isDir())
        erroreSistema(ec ? ec.value() : ENOTDIR,
                      {QStringLiteral("SafeForceDirectories"), QStringLiteral("Directory: ") + Cartella});
}

void SafeDeleteFile(const QString& NomeFile)
{
    if (::unlink(nativo(NomeFile).constData()) != 0)
        erroreSistema(errno, {QStringLiteral("SafeDeleteFile"), QStringLiteral("File: ") + NomeFile});
}

// Maps the read-only attribute to permission bits; other attributes have no effect. Setting it
// turns 0664 into 0444, but clearing it gives back the owner's write bit only, so the result is
// 0644.
void SafeSetFileAttributes(const QString& NomeFile, quint32 Attributi)
{
    struct stat st {};
    const QByteArray n = nativo(NomeFile);
    int codice = 0;
    if (::stat(n.constData(), &st) != 0) {
        // Saved at once, because later calls can overwrite errno.
        codice = errno;
    } else {
        // Keeps the permission bits and drops the file type, which chmod does not take.
        mode_t mode = st.st_mode & 07777;
        if (Attributi & faReadOnly)
            mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
        else
            mode |= S_IWUSR;
        if (::chmod(n.constData(), mode) != 0)
            codice = errno;
    }
    if (codice != 0)
        erroreSistema(codice, {QStringLiteral("Impossibile modificare gli attributi del file: ") + NomeFile,
                               QStringLiteral("SafeSetFileAttributes")});
}

// Files are deleted one by one before the folder, so a false answer can leave it partly emptied. A
// sub-folder or a hidden file is not in the listing and makes rmdir fail.
bool SafeRemoveDir(const QString& Cartella)
{
    try {
        const QString c = conBarra(Cartella);
        for (const QFileInfo& f : fileVisibili(c)) {
            CheckFileInUseWF(f.absoluteFilePath());
            SafeDeleteFile(f.absoluteFilePath());
        }
        if (::rmdir(nativo(c).constData()) != 0)
            erroreSistema(errno, {QStringLiteral("SafeRemoveDir"), QStringLiteral("Directory: ") + Cartella});
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("SafeRemoveDir"));
        return false;
    }
}

void CreaDirectory(const QString& Cartella)
{
    if (!QFileInfo(Cartella).isDir())
        SafeForceDirectories(Cartella);
}

// Best effort: a file that cannot be deleted is skipped, and a folder that is not empty at the end
// simply stays, with no message or log entry.
void EliminaDirectory(const QString& Cartella)
{
    const QString c = conBarra(Cartella);
    for (const QFileInfo& f : fileVisibili(c))
        ::unlink(nativo(f.absoluteFilePath()).constData());
    ::rmdir(nativo(c).constData());
}

// Gives the text with "\r\n" after every line, the last included. A missing file and an empty one
// both give an empty string, as does a read error, which is also logged; callers cannot tell them
// apart by the result.
QString ReadTextFile(const QString& NomeFile)
{
    try {
        QFile f(NomeFile);
        if (!f.exists())
            return QString();
        if (!f.open(QIODevice::ReadOnly))
            GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + f.errorString());
        const QByteArray bytes = f.readAll();
        QString testo;
        // Only a byte order mark selects a Unicode encoding here; without one the bytes are taken
        // as Windows-1252.
        if (auto enc = QStringConverter::encodingForData(bytes)) {
            QStringDecoder dec(*enc);
            testo = dec(bytes);
            if (testo.startsWith(QChar(0xFEFF)))
                testo.remove(0, 1);
        } else {
            testo = Cp1252::decode(bytes);
        }
        // Brings the three line endings to one before splitting: "a\r\nb\rc" becomes "a\nb\nc".
        // The pair must go first, or each "\r\n" would count as two line ends.
        testo.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (testo.isEmpty())
            return QString();
        QStringList righe = testo.split(QLatin1Char('\n'));
        // A final line end leaves an empty last piece, which would otherwise come back as an extra
        // blank line.
        if (testo.endsWith(QLatin1Char('\n')))
            righe.removeLast();
        return righe.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    } catch (...) {
        LogEccezione(QStringLiteral("ReadTextFile"), QStringLiteral("Nome file: ") + NomeFile);
        return QString();
    }
}

// Loads the file, changes one key and saves the whole. A failure is only logged, with the value,
// so the caller gets no sign that nothing was stored.
void WriteStringToIni(const QString& NomeFile, const QString& Sezione, const QString& Chiave, const QString& Valore)
{
    try {
        IniFile ini;
        if (!ini.load(NomeFile))
            GeneraEccezione(QStringLiteral("Impossibile leggere il file"));
        ini.setFileName(NomeFile);
        ini.writeString(Sezione, Chiave, Valore);
        if (!ini.save())
            GeneraEccezione(QStringLiteral("Impossibile scrivere il file"));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("WriteStringToIni"),
                              {QStringLiteral("Nome file: ") + NomeFile, QStringLiteral("Section: ") + Sezione,
                               QStringLiteral("Ident: ") + Chiave, QStringLiteral("Value: ") + Valore});
    }
}

// A file that cannot be loaded gives Default after a log entry, so the caller goes on as if the
// key were not set.
QString ReadStringToIni(const QString& NomeFile, const QString& Sezione, const QString& Chiave,
                        const QString& Default)
{
    try {
        IniFile ini;
        if (!ini.load(NomeFile))
            GeneraEccezione(QStringLiteral("Impossibile leggere il file"));
        return ini.readString(Sezione, Chiave, Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadStringToIni"),
                              {QStringLiteral("Nome file: ") + NomeFile, QStringLiteral("Section: ") + Sezione,
                               QStringLiteral("Ident: ") + Chiave});
        return Default;
    }
}

void CreaFileTesto(QFile& File, const QString& NomeFile)
{
    // The name of a QFile must not change while it is open, so a file still in use is closed
    // first.
    if (File.isOpen())
        File.close();
    File.setFileName(NomeFile);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Impossibile creare il file \"%1\". %2").arg(NomeFile, File.errorString()));
}

void ChiudiFileTesto(QFile& File)
{
    if (File.isOpen())
        File.close();
}

// Answers -1 for a missing file and 0 for a folder. Sizes are capped to fit an int: a 3 GB file
// gives 2147483647.
int GetDimensioneFile(const QString& NomeFile)
{
    const QFileInfo fi(QFileInfo(NomeFile).absoluteFilePath());
    if (!fi.exists())
        return -1;
    if (fi.isDir())
        return 0;
    return int(qMin<qint64>(fi.size(), INT_MAX));
}

void EsploraDirectory(const QString& Path, bool Ricorsivo, const TEsploraDirectoryCallBack& CallBack, int A, int B)
{
    const int barra = Path.lastIndexOf(QLatin1Char('/'));
    const QString cartella = barra < 0 ? QStringLiteral("./") : Path.left(barra + 1);
    const QFileInfoList voci =
        QDir(cartella).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& v : voci) {
        // When recursive, real sub-folders are entered and not reported themselves. Links to
        // folders go to the callback instead, so a link to a parent cannot cause endless
        // recursion.
        if (Ricorsivo && v.isDir() && !v.isSymLink()) {
            EsploraDirectory(cartella + v.fileName() + QStringLiteral("/*.*"), Ricorsivo, CallBack, A, B);
            continue;
        }
        if (CallBack)
            CallBack(cartella, v, A, B);
    }
}

QString MotivoErroreScrittura(const QFileDevice& File)
{
    return MotivoErroreScrittura(File, File.fileName());
}

QString MotivoErroreScrittura(const QFileDevice& File, const QString& NomeFile)
{
    // The device gives its system error as text, so the text is compared with that of the two
    // codes for exhausted space or quota; only these get the clearer message.
    const QString testo = File.errorString();
    if (testo == qt_error_string(ENOSPC))
        return MotivoErroreScrittura(ENOSPC, NomeFile);
    if (testo == qt_error_string(EDQUOT))
        return MotivoErroreScrittura(EDQUOT, NomeFile);
    return testo.isEmpty() ? QStringLiteral("errore sconosciuto") : testo;
}

QString MotivoErroreScrittura(int CodiceErrore, const QString& NomeFile)
{
    if (CodiceErrore == ENOSPC || CodiceErrore == EDQUOT)
        return QStringLiteral("disco pieno: spazio esaurito nella cartella ") + QFileInfo(NomeFile).absolutePath();
    return qt_error_string(CodiceErrore);
}

// Opens only an ordinary file within the size limit. On false, Motivo holds the reason; on true it
// is empty and File owns the descriptor. File must not be open on entry.
bool ApriFileRegolare(QFile& File, const QString& NomeFile, qint64 DimensioneMassima, QString& Motivo)
{
    Motivo.clear();
    // Opened without waiting, then looked at: a pipe swapped in after a check made by
    // name could still hold the reader for ever.
    const int fd = ::open(QFile::encodeName(NomeFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Motivo = qt_error_string(errno);
        return false;
    }
    struct stat st {};
    // Looks at the opened descriptor, not the name, so the checks concern the very file that will
    // be read.
    if (::fstat(fd, &st) != 0) {
        // Taken before the close, which may change errno.
        Motivo = qt_error_string(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Motivo = S_ISFIFO(st.st_mode)   ? QStringLiteral("non è un file ma una pipe con nome")
                 : S_ISDIR(st.st_mode)  ? QStringLiteral("non è un file ma una cartella")
                 : S_ISSOCK(st.st_mode) ? QStringLiteral("non è un file ma un socket")
                                        : QStringLiteral("non è un file ma un dispositivo");
        ::close(fd);
        return false;
    }
    // The limit itself is allowed: with a maximum of 100, a file of 100 bytes passes and one of
    // 101 is refused.
    if (st.st_size > DimensioneMassima) {
        Motivo = QStringLiteral("file di %1 byte, oltre il massimo di %2 byte").arg(qint64(st.st_size)).arg(DimensioneMassima);
        ::close(fd);
        return false;
    }
    // O_NONBLOCK was needed only for the opening; it is removed so that reads go the ordinary way.
    const int flag = ::fcntl(fd, F_GETFL);
    if (flag >= 0)
        ::fcntl(fd, F_SETFL, flag & ~O_NONBLOCK);
    File.setFileName(NomeFile);
    if (!File.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        Motivo = File.errorString();
        ::close(fd);
        return false;
    }
    return true;
}
