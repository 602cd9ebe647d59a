// The masks shipped in data/, built by the real builder from the shipped definitions:
// every field of every definition that names a mask is placed, no control runs into
// the next caption or past the page, and every field the section handlers address by
// IdMask has its control.

#include "MaskDbSupport.h"

#include "masks/LibMaskObjs.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "support/ColonneMaschera.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <map>
#include <set>

namespace {

QString LeggiDati(const QString& nome)
{
    QFile f(QStringLiteral(DZ_DATA_DIR "/") + nome);
    return f.open(QIODevice::ReadOnly) ? Cp1252::decode(f.readAll()) : QString();
}

// first, first + step, ... count values
std::set<int> Serie(int primo, int passo, int quanti)
{
    std::set<int> r;
    for (int i = 0; i < quanti; ++i)
        r.insert(primo + passo * i);
    return r;
}

std::set<int> Da(int primo, int ultimo) { return Serie(primo, 1, ultimo - primo + 1); }

std::set<int> Unione(std::initializer_list<std::set<int>> insiemi)
{
    std::set<int> r;
    for (const auto& s : insiemi)
        r.insert(s.begin(), s.end());
    return r;
}

// The fields of the first block and the same fields of the next ones, passo apart.
std::set<int> Blocchi(std::initializer_list<int> campi, int passo, int blocchi)
{
    std::set<int> r;
    for (int b = 0; b < blocchi; ++b)
        for (int c : campi)
            r.insert(c + passo * b);
    return r;
}

struct TSezioneMaschera {
    const char* Nome;
    int IdRes;
    const char* FileRes;
    std::set<int> IdMask; // the fields the section's handler works on
};

const std::vector<TSezioneMaschera>& Sezioni()
{
    static const std::vector<TSezioneMaschera> s = {
        {"Frontespizio", 3, "qrt-2025-fr.res",
         Unione({{100, 103, 104, 105, 106, 108, 110, 111, 113}, Da(118, 133),
                 {134, 148, 158, 160, 163, 166, 169, 172, 175, 176, 184}})},
        {"SF", 50, "qrt-2025-sf.res", Unione({{103, 104}, Blocchi({109, 110, 111, 112, 113, 114}, 10, 5)})},
        {"SG", 51, "qrt-2025-sg.res", Unione({{103}, Serie(105, 6, 9), Serie(108, 6, 9), Da(158, 187)})},
        {"SH", 52, "qrt-2025-sh.res", Unione({{103}, Da(109, 160)})},
        {"SI", 53, "qrt-2025-si.res",
         Unione({{103, 159}, Blocchi({108, 109, 110, 111, 112}, 5, 10)})},
        {"SK", 54, "qrt-2025-sk.res",
         Unione({{103, 104}, Blocchi({112, 113, 114, 116, 117, 118}, 29, 3), Blocchi({120, 121, 122, 123, 124, 125, 126,
                                                                                   127, 128, 129, 130, 131, 132, 133,
                                                                                   134, 135, 136, 137},
                                                                                  29, 3)})},
        {"SL", 55, "qrt-2025-sl.res", Unione({{103, 104}, Blocchi({110, 111, 112}, 5, 4)})},
        {"SM", 56, "qrt-2025-sm.res", Unione({{103}, Blocchi({108, 109, 110}, 4, 22)})},
        {"SO", 57, "qrt-2025-so.res",
         Unione({{103}, Blocchi({108, 109, 110, 111, 113}, 12, 4), Blocchi({156, 157, 158, 159, 160, 161, 162, 163, 164,
                                                                            165, 166},
                                                                           13, 2),
                 Blocchi({181, 187, 194}, 14, 6)})},
        {"SP", 58, "qrt-2025-sp.res", Unione({{103, 133, 139, 140}, Blocchi({105, 106, 107}, 4, 5), Da(124, 131)})},
        {"SQ", 59, "qrt-2025-sq.res",
         Unione({{103, 104}, Blocchi({110, 111, 112, 114, 115, 116}, 9, 10), Blocchi({199, 200, 201, 202, 203, 204, 205},
                                                                                   10, 12)})},
        {"Soggetti estinti", 63, "qrt-2025-estinti.res", {101}},
        {"ST righi 26-37", 64, "qrt-2025-st3.res", Unione({{103}, Blocchi({107, 108, 111, 114, 115, 116}, 10, 11)})},
        {"ST righi 38-49", 65, "qrt-2025-st2.res", Unione({{103}, Blocchi({107, 108, 114, 117, 118, 120}, 14, 11)})},
        {"SS", 66, "qrt-2025-ss.res", Unione({{103}, Da(104, 109), Da(111, 124), {126, 127, 128}})},
        {"DI", 67, "qrt-2025-di.res", Blocchi({104, 105}, 4, 20)},
        {"SY", 68, "qrt-2025-sy.res",
         Unione({{103, 104, 161, 162, 164, 165, 167, 168, 170, 171}, Blocchi({107, 109, 111, 113, 115}, 11, 5),
                 Blocchi({174, 180}, 15, 5)})},
        {"ST", 82, "qrt-2025-st.res", {103, 104, 105, 106, 107, 108, 110, 111, 113, 114, 115, 116, 117}},
        {"SV", 83, "qrt-2025-sv.res", {103, 104, 105, 106, 109, 110, 112, 113, 114, 115}},
        {"SX", 84, "qrt-2025-sx.res",
         Unione({Da(103, 122), {127, 129, 131}, Da(132, 136), {137, 138, 139, 141, 143}, {147, 148, 149, 151, 153, 154},
                 {155, 156, 157, 159, 160, 161, 162}, {165, 166, 167, 168, 169, 171}, {172, 173, 174, 176, 178, 179},
                 {180, 181, 182}, {183, 184, 185, 187}, {190, 191, 195, 196}})},
    };
    return s;
}

class SectionMasks : public MaskDbTest {
protected:
    // Stores the ".res" and its ".msk" and builds the mask; the mask file's name.
    QString costruisciSezione(const QString& res, int idRes)
    {
        const QString testoRes = LeggiDati(res);
        IniFile ini;
        ini.loadFromText(testoRes);
        const QString msk = ini.readString(QStringLiteral("globale"), QStringLiteral("FileMSK"));
        memorizza(res, testoRes);
        if (!msk.isEmpty())
            memorizza(msk, LeggiDati(msk));
        caricaRes(res, idRes);
        costruisci(idRes);
        return msk;
    }
};

// Every definition shipped in data/ that names a mask: the sections above with their
// table ids, the others (registry, intermediaries) under a spare one.
std::vector<std::pair<QString, int>> DefinizioniConMaschera()
{
    std::vector<std::pair<QString, int>> r;
    int libero = 300;
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    for (const QString& res : dati.entryList({QStringLiteral("*.res")}, QDir::Files, QDir::Name)) {
        IniFile ini;
        ini.loadFromText(LeggiDati(res));
        if (ini.readString(QStringLiteral("globale"), QStringLiteral("FileMSK")).isEmpty())
            continue;
        int id = libero++;
        for (const TSezioneMaschera& s : Sezioni())
            if (res.compare(QLatin1String(s.FileRes), Qt::CaseInsensitive) == 0)
                id = s.IdRes;
        r.emplace_back(res, id);
    }
    return r;
}

} // namespace

// Every column with a field (an input type and an IdMask, not a key) of every shipped
// definition has its control on its mask, inside its row and its page: a column the
// layout has no room for is the mask generator's error, never a field dropped.
TEST_F(SectionMasks, EveryColumnWithAFieldHasItsControlOnItsMask)
{
    const auto definizioni = DefinizioniConMaschera();
    ASSERT_GE(definizioni.size(), Sezioni().size() + 3) << "the sections, the registry cards, the intermediaries";
    for (const auto& [res, idRes] : definizioni) {
        SCOPED_TRACE(res.toStdString());
        QString msk;
        try {
            msk = costruisciSezione(res, idRes);
        } catch (const std::exception& e) {
            ADD_FAILURE() << res.toStdString() << ": the mask does not build: " << e.what();
            continue;
        }
        ASSERT_GE(form->Sezioni.size(), 1) << res.toStdString();
        for (TMaskObj* o : form->MaskObjList) {
            const TResInfoData& d = o->ResInfoData();
            if (!testsupport::ColonnaConCampo(d))
                continue;
            QWidget* c = o->InputControl();
            EXPECT_NE(c, nullptr) << res.toStdString() << ": column " << d.Section.toStdString() << " (IdMask "
                                  << d.IdMask << ") is not placed on " << msk.toStdString();
            if (!c)
                continue;
            // The room the row leaves the control: up to the next caption, or the page edge.
            EXPECT_LE(c->width(), o->MaxWidth)
                << res.toStdString() << ": the control of " << d.Section.toStdString() << " (IdMask " << d.IdMask
                << ") runs into what follows it on its row";
            EXPECT_LE(c->x() + c->width(), form->LarghezzaPagina())
                << res.toStdString() << ": the control of " << d.Section.toStdString() << " passes the page edge";
        }
        form.reset();
        CurrMaskForm = nullptr;
    }
}

TEST_F(SectionMasks, EveryHandlerFieldHasItsControl)
{
    for (const TSezioneMaschera& s : Sezioni()) {
        SCOPED_TRACE(s.Nome);
        QString msk;
        try {
            msk = costruisciSezione(QString::fromLatin1(s.FileRes), s.IdRes);
        } catch (const std::exception& e) {
            ADD_FAILURE() << s.Nome << ": the mask does not build: " << e.what();
            continue;
        }
        ASSERT_FALSE(msk.isEmpty()) << s.Nome << ": " << s.FileRes << " names no FileMSK";
        std::map<int, TMaskObj*> perId;
        for (TMaskObj* o : form->MaskObjList)
            perId[o->ResInfoData().IdMask] = o;
        for (int id : s.IdMask) {
            const auto it = perId.find(id);
            EXPECT_TRUE(it != perId.end() && it->second->InputControl())
                << s.Nome << ": IdMask " << id << " is missing from " << msk.toStdString();
        }
        form.reset();
        CurrMaskForm = nullptr;
    }
}
