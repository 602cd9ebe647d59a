#pragma once
// Which columns of a definition a mask must show.

#include "database/definitions/LibResUtils.h"

namespace testsupport {

// A column with a field: a name, an input type and an IdMask, and not a key (the keys
// are the mask's own, never typed on it).
inline bool ColonnaConCampo(const TResInfoData& d)
{
    const bool chiave = d.Section.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0
                        || d.Section.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0;
    return !d.NomeCampo.isEmpty() && d.TipoInput != 0 && d.IdMask != 0 && !chiave;
}

} // namespace testsupport
