#pragma once
// Numbers written and read the C way ("1.5") by the calling thread while the guard
// lives, whatever the process locale (the office runs LANG=it_IT.UTF-8, which makes
// the C library write "1,5"). For the libraries that print or read numbers through
// the C library: libxlsxwriter (cell values, widths, margins), qpdf (the real
// numbers of a page box). Our own code converts with std::to_chars/from_chars and
// needs no guard.

#include <clocale>
#include <locale.h>

class TNumeriC {
public:
    TNumeriC();
    ~TNumeriC();
    TNumeriC(const TNumeriC&) = delete;
    TNumeriC& operator=(const TNumeriC&) = delete;

private:
    locale_t m_precedente = nullptr;
};
