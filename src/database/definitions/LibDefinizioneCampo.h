#pragma once
// The one reader of a field's definition, whether the field is a column of a ".res" or
// a field a mask's text defines itself.

#include "database/definitions/LibResUtils.h"
#include "platform/IniLettura.h"

// The field defined in a section, with the defaults of the format; the field's name is
// the section's.
TResInfoData LeggiDefinizioneCampo(const IniLettura& Ini, int IdRes, const QString& Section);
