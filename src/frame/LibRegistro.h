#pragma once
// The program's registry values, kept in the registry store (an INI file) of the
// configuration folder. The keys of the current user go to that user's own file;
// every other root shares one file. The 32/64-bit view flag has no meaning here:
// both views read and write the same store.

#include <QString>

using HKEY = quint32;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// The default also when the key or the value is missing or the value is empty.
QString ReadRegString(HKEY Root, const QString& Path, const QString& ValueName, const QString& Default,
                      bool Vista64 = false);
// Creates the key when missing. False, after the report, when the value could not
// be stored.
bool WriteRegString(HKEY Root, const QString& Path, const QString& ValueName, const QString& Value,
                    bool Vista64 = false);
bool WriteRegInteger(HKEY Root, const QString& Path, const QString& ValueName, qint32 Value, bool Vista64 = false);

// True when the key is in the store and the store can be written (the registry's
// "opened with full access").
bool EsisteChiaveRegScrivibile(HKEY Root, const QString& Path);

// The file that holds a root's keys.
QString NomeFileRegistro(HKEY Root);
