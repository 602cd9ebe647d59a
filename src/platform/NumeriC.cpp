#include "platform/NumeriC.h"

namespace {

// The C locale, made once and kept for the whole run.
locale_t localeNumeriC()
{
    static const locale_t l = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return l;
}

} // namespace

TNumeriC::TNumeriC()
{
    if (const locale_t l = localeNumeriC())
        m_precedente = uselocale(l);
}

TNumeriC::~TNumeriC()
{
    if (m_precedente)
        uselocale(m_precedente);
}
