#pragma once
// Read-only keyed values by section: what a reader of definitions needs, whether the
// text is an INI file or a mask's definition.

#include "platform/IniFile.h"

#include <QString>

class IniLettura {
public:
    virtual ~IniLettura() = default;
    virtual QString readString(const QString& section, const QString& key, const QString& def = QString()) const = 0;
    virtual int readInteger(const QString& section, const QString& key, int def = 0) const = 0;
    virtual bool readBool(const QString& section, const QString& key, bool def = false) const = 0;
};

// An INI file read through the interface.
class IniFileLettura : public IniLettura {
public:
    explicit IniFileLettura(const IniFile& ini) : m_ini(ini) {}
    QString readString(const QString& section, const QString& key, const QString& def) const override
    {
        return m_ini.readString(section, key, def);
    }
    int readInteger(const QString& section, const QString& key, int def) const override
    {
        return m_ini.readInteger(section, key, def);
    }
    bool readBool(const QString& section, const QString& key, bool def) const override
    {
        return m_ini.readBool(section, key, def);
    }

private:
    const IniFile& m_ini;
};
