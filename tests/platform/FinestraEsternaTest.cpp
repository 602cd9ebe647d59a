// Which window names a program of the suite: the descriptions hold one another
// ("Dazaderuvuved RED" in "Dazaderuvuved Redditi PF"), so a title must be the description
// or begin with it and a separator; the same case ranks first, the whole title above a
// beginning.

#include "platform/FinestraEsterna.h"

#include <gtest/gtest.h>

namespace {

TEST(CorrispondenzaTitolo, TheTitleIsTheDescriptionOrBeginsWithItAndASeparator)
{
    struct TCaso {
        const char16_t* titolo;
        const char16_t* descrizione;
        int rango;
    };
    // 4 the whole title, 3 a beginning, in the same case; 2 and 1 the same in another case
    const TCaso casi[] = {
        {u"Dazaderuvuved RED", u"Dazaderuvuved RED", 4},
        {u"  Dazaderuvuved RED  ", u" Dazaderuvuved RED ", 4},
        {u"Dazaderuvuved RED - 2025", u"Dazaderuvuved RED", 3},
        {u"Dazaderuvuved RED [ Database selezionato: prova ]", u"Dazaderuvuved RED", 3},
        {u"Dazaderuvuved 770 - 2025  - intermediario attivo: ROSSI MARIO - Tipo:1", u"Dazaderuvuved 770", 3},
        {u"Dazaderuvuved RED  - intermediario attivo", u"Dazaderuvuved RED", 3},
        {u"Dazaderuvuved RED \u2013 2025", u"Dazaderuvuved RED", 3},
        {u"dazaderuvuved red", u"Dazaderuvuved RED", 2},
        {u"DAZADERUVUVED RED - 2025", u"Dazaderuvuved RED", 1},
        {u"Contabilità ordinaria - 2025", u"CONTABILITÀ ORDINARIA", 1},
        // a description held in another's title, or going on within a word
        {u"Dazaderuvuved Redditi PF - 2025", u"Dazaderuvuved RED", 0},
        {u"Dazaderuvuved Redditi PF", u"dazaderuvuved red", 0},
        {u"Dazaderuvuved REDX - 2025", u"Dazaderuvuved RED", 0},
        {u"Dazaderuvuved RED-2025", u"Dazaderuvuved RED", 0},
        {u"Dazaderuvuved RED 2025", u"Dazaderuvuved RED", 0},
        {u"Dazaderuvuved 730", u"Dazaderuvuved 7", 0},
        // the description elsewhere than at the start
        {u"Modello Dazaderuvuved RED", u"Dazaderuvuved RED", 0},
        {u"[Dazaderuvuved RED]", u"Dazaderuvuved RED", 0},
        // a longer description than the title, nothing to look for
        {u"Dazaderuvuved", u"Dazaderuvuved RED", 0},
        {u"Dazaderuvuved RED", u"", 0},
        {u"Dazaderuvuved RED", u"   ", 0},
        {u"", u"Dazaderuvuved RED", 0},
    };
    for (const TCaso& c : casi) {
        const QString titolo = QString::fromUtf16(c.titolo);
        const QString descrizione = QString::fromUtf16(c.descrizione);
        EXPECT_EQ(CorrispondenzaTitolo(titolo, descrizione), c.rango)
            << "\"" << titolo.toStdString() << "\" for \"" << descrizione.toStdString() << "\"";
    }
}

} // namespace
