/*
 * Gives the programs of one installation shared access to configuration files, plus whole-file,
 * date, scrambling and application-table helpers. A lock on one file, its descriptor kept in
 * PrgConf.FileSemaforo.HandleFile, brackets work on the shared files: StartSemaforo first,
 * EndSemaforo once the work is done. OpenMemIniFile and UpdateMemIniFile load and save a whole INI
 * file but take no lock themselves, so a caller that reads, changes and saves must hold it
 * throughout, as AggiornaInfoApplicazioni does. Failures in the file helpers are logged and turned
 * into false, null, empty or invalid results, so callers must test what they get back.
 */
#include "frame/LibIniUtils.h"

#include "frame/LibFile.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSemInUseForm.h"
#include "frame/LibUtils.h"
#include "platform/Cp1252.h"
#include "platform/SpazioDisco.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Optional hook: while it is null, table names come out empty instead of the call failing.
TNomeTabellaHook NomeTabellaPerInfoApplicazioni = nullptr;

// ---------------------------------------------------------------- semaphore

bool CreaFileSemaforo()
{
    // Not re-entrant: a second call while the lock is held opens the file anew, and flock treats
    // that as a rival even within the same process. Pair each success with one release before
    // asking again.
    const QByteArray nome = QFile::encodeName(PrgConf.FileSemaforo.NomeFile);
    if (nome.isEmpty())
        return false;
    // Close-on-exec: a program started meanwhile must not inherit the lock and keep it
    // alive after we let it go.
    int fd = ::open(nome.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved at once because the second open overwrites errno, while the message has to give
        // the reason of the first refusal.
        const int errore = errno;
        // Only refusals of write access go on to the read-only attempt. That attempt has no
        // O_CREAT, so a file that doesn't exist and can't be created ends in the exception.
        if (errore != EACCES && errore != EPERM && errore != EROFS)
            return false;
        // another system user's file: the lock needs no right to write it
        fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC);
        // a file this user may not open is no file in use: no wait makes it free
        if (fd < 0)
            throw EOSError(QStringLiteral("Permesso negato: l'utente \"%1\" del sistema non può aprire il file "
                                          "semaforo \"%2\" (%3).\r\nChi amministra il computer deve dare a ogni utente "
                                          "dell'ufficio il diritto di lettura e scrittura sulla cartella \"%4\".")
                               .arg(qEnvironmentVariable("USER"), PrgConf.FileSemaforo.NomeFile,
                                    QString::fromLocal8Bit(std::strerror(errore)),
                                    QFileInfo(PrgConf.FileSemaforo.NomeFile).absolutePath()));
    }
    int r;
    // LOCK_NB makes a busy lock return immediately, leaving the waiting to StartSemaforo. A signal
    // arriving during the call says nothing about the lock, hence the repeat on EINTR.
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return false;
    }
    // From here the open descriptor is the lock: it lasts until LiberaFileSemaforo closes it or
    // the process ends.
    PrgConf.FileSemaforo.HandleFile = fd;
    return true;
}

void LiberaFileSemaforo()
{
    // A negative handle means no lock is held, so releasing twice is harmless. Without the reset
    // to -1 below, a second call could close an unrelated file that had been given the same
    // descriptor number.
    if (PrgConf.FileSemaforo.HandleFile < 0)
        return;
    // The file stays: removing it would let a process that opened it just before take a
    // lock on a name nobody else sees any more.
    ::close(PrgConf.FileSemaforo.HandleFile);
    PrgConf.FileSemaforo.HandleFile = -1;
}

void EndSemaforo()
{
    LiberaFileSemaforo();
}

// True means the caller holds the lock and owes an EndSemaforo; after false there is nothing to
// release.
bool StartSemaforo(const QString& info)
{
    try {
        if (CreaFileSemaforo())
            return true;
    } catch (...) {
        // An exception means the file can't be opened at all, so the answer is false straight away
        // rather than a wait that could not succeed.
        LogEccezione(QStringLiteral("StartSemaforo"));
        return false;
    }
    // Reached only when CreaFileSemaforo answered false; the same function is handed over as the
    // attempt to repeat.
    return SemInUseWF(info, 1, [] { return CreaFileSemaforo(); });
}

// ---------------------------------------------------------------- configuration files

namespace {

// A type outside the three known ones gives an empty name.
QString nomeFileConfigurazione(int tipo)
{
    switch (tipo) {
    case FILE_CONF_IMPOSTAZIONI: return PrgConf.Impostazioni.NomeFileSuDisco;
    case FILE_CONF_APPLICAZIONE: return PrgConf.AppOptions.FileName;
    case FILE_CONF_UTENTE: return PrgConf.UserOptions.FileName;
    default: return QString();
    }
}

// Waits while another program holds the file; true when the operator gave up.
bool fileInUsoAbbandonato(const QString& nomeFile)
{
    return CheckFileInUseWF(nomeFile);
}

} // namespace

// The user's file is written without the lock; the other types are written under it. If the lock
// isn't obtained the value is dropped, and with no return value the caller isn't told.
void ScriviFileConfigurazione(int tipo, const QString& sezione, const QString& chiave, const QString& valore)
{
    const QString nome = nomeFileConfigurazione(tipo);
    if (tipo == FILE_CONF_UTENTE) {
        WriteStringToIni(nome, sezione, chiave, valore);
        return;
    }
    if (!StartSemaforo(QStringLiteral("Aggiornamento file di configurazione")))
        return;
    WriteStringToIni(nome, sezione, chiave, valore);
    EndSemaforo();
}

QString LeggiFileConfigurazione(int tipo, const QString& sezione, const QString& chiave, const QString& predefinito)
{
    const QString nome = nomeFileConfigurazione(tipo);
    if (tipo == FILE_CONF_UTENTE)
        return ReadStringToIni(nome, sezione, chiave, predefinito);
    // Without the lock the caller gets the default, which can't be told apart from a key that is
    // really missing.
    if (!StartSemaforo(QStringLiteral("Lettura file di configurazione")))
        return predefinito;
    const QString v = ReadStringToIni(nome, sezione, chiave, predefinito);
    EndSemaforo();
    return v;
}

// ---------------------------------------------------------------- INI in memory

std::unique_ptr<IniFile> OpenMemIniFile(const QString& nomeFile)
{
    // A file that doesn't exist yet is no error: the result is an empty INI that already carries
    // the name, so a later UpdateMemIniFile can create it. Null means the operator gave up waiting
    // or the read failed.
    try {
        if (fileInUsoAbbandonato(nomeFile))
            return nullptr;
        auto ini = std::make_unique<IniFile>();
        ini->setFileName(nomeFile);
        if (QFileInfo::exists(nomeFile) && !ini->load(nomeFile))
            throw EOSError(QStringLiteral("Impossibile leggere il file: ") + nomeFile);
        return ini;
    } catch (...) {
        LogEccezione(QStringLiteral("OpenMemIniFile"), QStringLiteral("Nome file: ") + nomeFile);
        return nullptr;
    }
}

bool UpdateMemIniFile(IniFile* ini)
{
    // Nothing to save counts as success, so true doesn't prove a file was written when the pointer
    // may be null.
    if (!ini)
        return true;
    try {
        if (fileInUsoAbbandonato(ini->fileName()))
            return false;
        if (!ini->save())
            throw EFCreateError(QStringLiteral("Impossibile scrivere il file: ") + ini->fileName());
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("UpdateMemIniFile"), QStringLiteral("Nome file: ") + ini->fileName());
        return false;
    }
}

void SetMemIniFile(IniFile& ini, const QString& testo)
{
    try {
        ini.loadFromText(testo);
    } catch (...) {
        LogEccezione(QStringLiteral("SetMemIniFile"));
    }
}

std::unique_ptr<IniFile> StringToMemIniFile(const QString& testo)
{
    // SetMemIniFile swallows its own exceptions, so a text that fails to load still gives an
    // object, not null.
    try {
        auto ini = std::make_unique<IniFile>();
        SetMemIniFile(*ini, testo);
        return ini;
    } catch (...) {
        LogEccezione(QStringLiteral("StringToMemIniFile"));
        return nullptr;
    }
}

QString MemIniFileToString(const IniFile* ini)
{
    if (!ini)
        return QString();
    try {
        return ini->toText();
    } catch (...) {
        LogEccezione(QStringLiteral("MemIniFileToString"));
        return QString();
    }
}

// ---------------------------------------------------------------- whole files

bool AnsiStringToFile(const QString& nomeFile, const QByteArray& dati)
{
    try {
        if (fileInUsoAbbandonato(nomeFile))
            return false;
        // Written beside and renamed over the old file: a reader sees the old or the new
        // file, never half of one.
        QSaveFile f(nomeFile);
        if (!f.open(QIODevice::WriteOnly))
            throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + nomeFile + QStringLiteral(" (")
                                + MotivoScritturaNonRiuscita(nomeFile, dati.size(), f.errorString())
                                + QStringLiteral(")"));
        // A short write or a failed commit both end here. Until commit succeeds the old file stays
        // in place, and the destructor of f discards the temporary one.
        if (f.write(dati) != dati.size() || !f.commit())
            throw EFCreateError(QStringLiteral("Impossibile scrivere il file: ") + nomeFile + QStringLiteral(" (")
                                + MotivoScritturaNonRiuscita(nomeFile, dati.size(), f.errorString())
                                + QStringLiteral(")"));
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AnsiStringToFile"), {QStringLiteral("NomeFile: ") + nomeFile});
        return false;
    }
}

void FileToAnsiString(const QString& nomeFile, QByteArray& dati)
{
    // Cleared before anything can fail, so a caller never goes on with the previous content. An
    // empty result stands for an empty file, a failed read or an abandoned wait alike.
    dati.clear();
    try {
        if (fileInUsoAbbandonato(nomeFile))
            return;
        QFile f(nomeFile);
        if (!f.open(QIODevice::ReadOnly))
            throw EOSError(QStringLiteral("Impossibile aprire il file: ") + nomeFile + QStringLiteral(" (")
                           + f.errorString() + QStringLiteral(")"));
        dati = f.readAll();
    } catch (...) {
        dati.clear();
        LogEccezioneParametri(QStringLiteral("FileToAnsiString"), {QStringLiteral("NomeFile: ") + nomeFile});
    }
}

QStringList GetListaFile(const QString& pathConMaschera)
{
    const QFileInfo fi(pathConMaschera);
    QString cartella = pathConMaschera.left(pathConMaschera.size() - fi.fileName().size());
    QDir dir(cartella.isEmpty() ? QStringLiteral(".") : cartella);
    const QStringList nomi = dir.entryList(QStringList{fi.fileName()}, QDir::Files,
                                           QDir::Name | QDir::IgnoreCase);
    QStringList r;
    r.reserve(nomi.size());
    for (const QString& n : nomi)
        r << cartella + n;
    return r;
}

// ---------------------------------------------------------------- dates

QDateTime FileTimeToDataOra(const QDateTime& utc)
{
    if (!utc.isValid())
        return QDateTime();
    return utc.toLocalTime();
}

// A missing file is logged here as an error; GetDataFile answers the same case with an invalid
// date and no log entry.
QDateTime GetDataUltimaModifica(const QString& nomeFile)
{
    try {
        const QFileInfo fi(nomeFile);
        if (!fi.exists())
            throw EOSError(QStringLiteral("File non trovato: ") + nomeFile);
        const QDateTime t = fi.fileTime(QFileDevice::FileModificationTime);
        if (!t.isValid())
            throw EOSError(QStringLiteral("Data di ultima modifica non leggibile: ") + nomeFile);
        return FileTimeToDataOra(t.toUTC());
    } catch (...) {
        LogEccezione(QStringLiteral("GetDataUltimaModifica"), QStringLiteral("Nome file: ") + nomeFile);
        return QDateTime();
    }
}

QDateTime GetDataFile(const QString& nomeFile)
{
    const QFileInfo fi(nomeFile);
    if (!fi.exists())
        return QDateTime();
    return fi.fileTime(QFileDevice::FileModificationTime).toLocalTime();
}

QString GetStringaDataOra(bool conMillisecondi, const QDateTime& dataOra)
{
    // Zero padding keeps each part at a fixed width, so the texts sort in time order: 5 March
    // 2025, 9:07:02.045 gives "20250305090702", or "20250305090702045" with milliseconds. The date
    // must be valid, since an invalid QTime returns -1 for its parts.
    auto pad = [](int v, int n) { return QStringLiteral("%1").arg(v, n, 10, QLatin1Char('0')); };
    const QDate d = dataOra.date();
    const QTime t = dataOra.time();
    QString s = pad(d.year(), 4) + pad(d.month(), 2) + pad(d.day(), 2) + pad(t.hour(), 2) + pad(t.minute(), 2)
                + pad(t.second(), 2);
    if (conMillisecondi)
        s += pad(t.msec(), 3);
    return s;
}

// ---------------------------------------------------------------- scrambled texts

namespace {

// Scrambled bytes take any value, the five the code page leaves undefined included:
// those travel as the C1 controls the decoder gives them.
QByteArray testoInByte(const QString& testo)
{
    QByteArray out;
    out.reserve(testo.size());
    for (const QChar c : testo) {
        // Example: a scrambled byte 0x81 is decoded to U+0081 and must become 0x81 again here,
        // otherwise DecriptaStringa would work on different bytes from those CriptaStringa
        // produced.
        const char16_t u = c.unicode();
        if (u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D)
            out.append(static_cast<char>(u));
        else
            out.append(Cp1252::encodeLossy(QString(c)));
    }
    return out;
}

} // namespace

// The text becomes code page bytes, these are scrambled, and the result is decoded back to text.
// DecriptaStringa takes the same route with the same key, so changing the key makes texts already
// stored unreadable.
QString CriptaStringa(const QString& testo)
{
    return Cp1252::decode(CriptaBytes(testoInByte(testo), CHIAVE_CRIPTA));
}

QString DecriptaStringa(const QString& testo)
{
    return Cp1252::decode(DecriptaBytes(testoInByte(testo), CHIAVE_CRIPTA));
}

// ---------------------------------------------------------------- applications

namespace {

// The last field is derived from the row number: row 1 gets 3300, row 25 gets 3324.
TInfoApplicazione riga(int n, const char* sigla, const char* titolo, const char* programma)
{
    return TInfoApplicazione{n, QString::fromLatin1(sigla), QString::fromLatin1(titolo),
                              QString::fromLatin1(programma), 3299 + n};
}

// GetApplicazione finds row n at position n - 1, so the numbers must run from 1 without gaps and
// in order. NUM_APPLICAZIONI must not exceed the number of rows, because the access isn't checked
// against the vector's size.
const std::vector<TInfoApplicazione>& tabellaApplicazioni()
{
    static const std::vector<TInfoApplicazione> t = {
        riga(1, "AU", "Dazaderuvuved Anagrafica Unica", "KAU_2025"),
        riga(2, "730", "Dazaderuvuved 730", "K730_2025"),
        riga(3, "RPF", "Dazaderuvuved Redditi PF", "KRPF_2025"),
        riga(4, "RSP", "Dazaderuvuved Redditi SP", "KRSP_2025"),
        riga(5, "RSC", "Dazaderuvuved Redditi SC", "KRSC_2025"),
        riga(6, "ENC", "Dazaderuvuved Redditi ENC", "KENC_2025"),
        riga(7, "IVA", "Dazaderuvuved IVA", "KIVA_2025"),
        riga(8, "IRAP", "Dazaderuvuved IRAP", "KIRAP_2025"),
        riga(9, "F24", "Dazaderuvuved F24", "KF24_2025"),
        riga(10, "IMU", "Dazaderuvuved IMU", "KIMU_2025"),
        riga(11, "QRT", "Dazaderuvuved 770", "KQRT_2025"),
        riga(12, "CU", "Dazaderuvuved CU", "KCU_2025"),
        riga(13, "ISA", "Dazaderuvuved ISA", "KISA_2025"),
        riga(14, "SUC", "Dazaderuvuved Successioni", "KSUC_2025"),
        riga(15, "LOC", "Dazaderuvuved Locazioni", "KLOC_2025"),
        riga(16, "RED", "Dazaderuvuved RED", "KRED_2025"),
        riga(17, "ISE", "Dazaderuvuved ISEE", "KISE_2025"),
        riga(18, "TEL", "Dazaderuvuved Telematici", "KTEL_2025"),
        riga(19, "CON", "Dazaderuvuved Contabilita", "KCON_2025"),
        riga(20, "PAG", "Dazaderuvuved Paghe", "KPAG_2025"),
        riga(21, "FAT", "Dazaderuvuved Fatturazione", "KFAT_2025"),
        riga(22, "BIL", "Dazaderuvuved Bilancio", "KBIL_2025"),
        riga(23, "CAT", "Dazaderuvuved Catasto", "KCAT_2025"),
        riga(24, "ANT", "Dazaderuvuved Antiriciclaggio", "KANT_2025"),
        riga(25, "DSK", "Dazaderuvuved Desktop", "KDSK_2025"),
    };
    return t;
}

} // namespace

const TInfoApplicazione& GetApplicazione(int n)
{
    // Numbers out of range share this one empty record, so the returned reference stays valid in
    // every case.
    static const TInfoApplicazione vuota;
    if (n < 1 || n > NUM_APPLICAZIONI)
        return vuota;
    return tabellaApplicazioni()[size_t(n - 1)];
}

// The result counts from 1, ready for GetApplicazione: "f24" gives 9. Zero means not found, which
// includes an empty code since every row has one.
int GetIndiceApplicazione(const QString& sigla)
{
    for (int i = 1; i <= NUM_APPLICAZIONI; ++i)
        if (GetApplicazione(i).Sigla.compare(sigla, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

int GetIdApplicazioneDaSigla(const QString& sigla)
{
    const int i = GetIndiceApplicazione(sigla);
    // Tests the index first, so an unknown code gives 0 whatever the empty record holds.
    return i > 0 ? GetApplicazione(i).Id : 0;
}

int GetIdApplicazioneCafDaSigla(const QString& sigla)
{
    const int i = GetIndiceApplicazione(sigla);
    return i > 0 ? GetApplicazione(i).IdCaf : 0;
}

namespace {

QString nomeFileSenzaCartella(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString nomeTabella(int idRes)
{
    return NomeTabellaPerInfoApplicazioni ? NomeTabellaPerInfoApplicazioni(idRes) : QString();
}

QString nomeProgramma()
{
    if (!PrgConf.AppInfo.ExeName.isEmpty())
        return nomeFileSenzaCartella(PrgConf.AppInfo.ExeName);
    // Qt can report the program's path only once the application object exists; before that the
    // name stays empty.
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QString();
}

QString dataOraCorrente()
{
    const QDateTime adesso = QDateTime::currentDateTime();
    const QString data = adesso.toString(QStringLiteral("dd/MM/yyyy"));
    // The time is left out only at exactly midnight, to the millisecond: half a second later the
    // text already ends in "00:00:00".
    if (adesso.time() == QTime(0, 0))
        return data;
    return data + QStringLiteral(" ") + adesso.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// Rewrites this program's own section, named after its title, and leaves the others as loaded. The
// lock is held from read to save, so an update made by another program in between can't be
// overwritten.
bool AggiornaInfoApplicazioni()
{
    if (!StartSemaforo(QStringLiteral("Aggiornamento info applicazioni")))
        return false;
    // Stays false unless the save succeeds, which also covers a null INI, where the file is left
    // untouched.
    bool ok = false;
    try {
        std::unique_ptr<IniFile> ini = OpenMemIniFile(PrgConf.Apps.FileName);
        if (ini) {
            const QString sezione = PrgConf.AppInfo.Titolo;
            const QString adesso = dataOraCorrente();
            // Must be read before eraseSection below, which would otherwise lose the date of the
            // first run. An empty or missing value makes the current run the first.
            QString firstRun = ini->readString(sezione, QStringLiteral("FirstRun"));
            if (firstRun.isEmpty())
                firstRun = adesso;
            // Erasing first removes keys that are not written again, so the section holds only
            // what this run puts there.
            ini->eraseSection(sezione);
            ini->writeString(sezione, QStringLiteral("Version"), QStringLiteral("1.0"));
            ini->writeString(sezione, QStringLiteral("FirstRun"), firstRun);
            ini->writeString(sezione, QStringLiteral("LastRun"), adesso);
            ini->writeString(sezione, QStringLiteral("Sigla"), PrgConf.AppInfo.Sigla);
            ini->writeString(sezione, QStringLiteral("FileSQ"), nomeFileSenzaCartella(PrgConf.NomeFileSQ));
            ini->writeString(sezione, QStringLiteral("FileRes"), nomeFileSenzaCartella(PrgConf.NomeFileRes));
            ini->writeString(sezione, QStringLiteral("FileFrd"),
                             nomeFileSenzaCartella(nomeTabella(PrgConf.SelDich.IdRes)));
            ini->writeString(sezione, QStringLiteral("LastUserName"), PrgConf.AppInfo.UserName);
            ini->writeString(sezione, QStringLiteral("LibVer"), QString::fromLatin1(VERSIONE_LIBRERIA));
            ini->writeString(sezione, QStringLiteral("ExeBuild"), PrgConf.AppInfo.Build);
            ini->writeString(sezione, QStringLiteral("ExeName"), nomeProgramma());
            ini->writeBool(sezione, QStringLiteral("Chiusura"), PrgConf.GestioneVerificata);
            ini->writeBool(sezione, QStringLiteral("Gruppo"), PrgConf.SelGruppo.Visibile);
            if (PrgConf.AppInfo.Sigla.compare(QStringLiteral("F24"), Qt::CaseInsensitive) == 0)
                ini->writeString(sezione, QStringLiteral("FileDelegaF24"), nomeFileSenzaCartella(nomeTabella(85)));
            ok = UpdateMemIniFile(ini.get());
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaInfoApplicazioni"));
        ok = false;
    }
    // Placed after the catch so that the lock is released on failure too; an exception escaping
    // the block would leave it held.
    EndSemaforo();
    return ok;
}
