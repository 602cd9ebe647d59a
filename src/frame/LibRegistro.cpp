/*
 * Reads and writes registry-style values in INI files. Each call picks the file from the root,
 * opens a RegistryStore on it and addresses the value by the root's name joined to the path, so
 * nothing is held in memory between calls. Reading and writing turn an exception into a log entry
 * plus the default or false, whereas EsisteChiaveRegScrivibile lets it reach its caller.
 */
#include "frame/LibRegistro.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/ProcessList.h"
#include "platform/RegistryStore.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

// These names are the first part of each stored key, so renaming one would cut off the values
// already saved under it.
QString radice(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS");
    case HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
    default: GeneraEccezione(QStringLiteral("Chiave radice del registro non valida: %1").arg(root));
    }
}

QString chiave(HKEY root, QString path)
{
    // All trailing backslashes go, so "Software\Prova" and "Software\Prova\\" address the same
    // key.
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return radice(root) + QLatin1Char('\\') + path;
}

// Raises the store's own error text; the writers' catch blocks log it and answer false.
[[noreturn]] void erroreScrittura(const RegistryStore& store)
{
    GeneraEccezione(store.lastError());
}

} // namespace

QString NomeFileRegistro(HKEY Root)
{
    QString cartella = PrgConf.Dirs.Configs.Configs;
    if (cartella.isEmpty())
        cartella = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                   + QStringLiteral("/dazaderuvuved770/");
    if (!cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    // With the folder "/cfg" and the user "user1" this gives "/cfg/Registro-user1.ini", while
    // HKEY_LOCAL_MACHINE gives "/cfg/Registro.ini".
    if (Root == HKEY_CURRENT_USER) {
        QString utente = PrgConf.AppInfo.UserName;
        if (utente.isEmpty())
            utente = CurrentUserName();
        return cartella + QStringLiteral("Registro-") + utente + QStringLiteral(".ini");
    }
    return cartella + QStringLiteral("Registro.ini");
}

QString ReadRegString(HKEY Root, const QString& Path, const QString& ValueName, const QString& Default, bool)
{
    try {
        const RegistryStore store(NomeFileRegistro(Root));
        const auto v = store.read(chiave(Root, Path), ValueName);
        // A missing value gives the default quietly; one of another kind is raised below, so it is
        // logged before the default is returned.
        if (!v)
            return Default;
        if (v->kind != RegistryStore::Kind::String)
            GeneraEccezione(QStringLiteral("Tipo di dato non valido per '%1'").arg(ValueName));
        return v->text.isEmpty() ? Default : v->text;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ReadRegString"),
                              {QStringLiteral("Path: ") + Path, QStringLiteral("ValueName: ") + ValueName});
        return Default;
    }
}

bool EsisteChiaveRegScrivibile(HKEY Root, const QString& Path)
{
    const RegistryStore store(NomeFileRegistro(Root));
    // QFileInfo answers false for a file that does not exist, so both tests need a store already
    // on disk.
    return store.keyExists(chiave(Root, Path)) && QFileInfo(store.fileName()).isWritable();
}

bool WriteRegString(HKEY Root, const QString& Path, const QString& ValueName, const QString& Value, bool)
{
    try {
        RegistryStore store(NomeFileRegistro(Root));
        if (!store.writeString(chiave(Root, Path), ValueName, Value))
            erroreScrittura(store);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("WriteRegString"),
                              {QStringLiteral("Path: ") + Path, QStringLiteral("ValueName: ") + ValueName});
        return false;
    }
}

bool WriteRegInteger(HKEY Root, const QString& Path, const QString& ValueName, qint32 Value, bool)
{
    try {
        RegistryStore store(NomeFileRegistro(Root));
        // The value is stored unsigned: -1 becomes 4294967295, and a reader has to convert back to
        // qint32 to get the sign.
        if (!store.writeDWord(chiave(Root, Path), ValueName, quint32(Value)))
            erroreScrittura(store);
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("WriteRegInteger"),
                              {QStringLiteral("Path: ") + Path, QStringLiteral("ValueName: ") + ValueName});
        return false;
    }
}
