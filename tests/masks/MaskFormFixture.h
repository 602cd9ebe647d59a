#pragma once
// The mask window on the test definitions (both engines): the definition and mask files
// of the fixtures delivered and loaded, the operator and the declarant selection set;
// the helpers that drive the window as the operator does.

#include "database/DefinizioniSupport.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

namespace testmaschere {

inline void processa()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline TMaskObj* campo(TMaskForm& f, int idMask)
{
    for (TMaskObj* o : f.MaskObjList)
        if (o->ResInfoData().IdMask == idMask && o->InputControl())
            return o;
    ADD_FAILURE() << "campo " << idMask << " assente";
    return nullptr;
}

// Keys as the operator presses them, to whatever has the focus in the form.
inline void tasto(TMaskForm& f, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* w = QApplication::focusWidget();
    if (!w || w->window() != &f)
        w = &f;
    QTest::keyClick(w, Qt::Key(key), m);
    processa();
}

// Gives the field the focus, replaces its text by typing, and leaves it with Tab.
inline void scrivi(TMaskForm& f, int idMask, const QString& testo)
{
    TMaskObj* o = campo(f, idMask);
    if (!o)
        return;
    QWidget* c = o->InputControl();
    c->setFocus();
    processa();
    EXPECT_EQ(QApplication::focusWidget(), c) << "field " << idMask << " takes the focus";
    if (auto* le = qobject_cast<QLineEdit*>(c))
        le->selectAll();
    QTest::keyClicks(c, testo);
    QTest::keyClick(c, Qt::Key_Tab);
    processa();
}

// The dialog script that shows the mask, runs the script on it and then ends it with
// `fine` (what each test closes the window with).
inline std::function<int(QDialog&)> sullaMaschera(const std::function<void(TMaskForm&)>& script,
                                                  const std::function<void(TMaskForm&)>& fine)
{
    return [script, fine](QDialog& d) {
        auto* f = dynamic_cast<TMaskForm*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d, 30000));
        processa();
        script(*f);
        processa();
        fine(*f);
        return d.result();
    };
}

} // namespace testmaschere

class MaskFormFixture : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("maschere"));
        consegnaAltro();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(avvio(QStringLiteral("maschere-2025.inf"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        PrgConf.SelDich.IdRes = ID_RES_FRONTESPIZIO;
        PrgConf.AppInfo.UserName = QStringLiteral("Mario");
    }
    void TearDown() override
    {
        CurrMaskForm = nullptr;
        ClearPrgConf();
        DefinizioniTest::TearDown();
    }
    // Files a suite delivers into the import folder besides the fixtures, before start-up.
    virtual void consegnaAltro() {}
    // The declarants in the frontispiece (tax code, surname), the first one current.
    void dichiaranti(const std::vector<std::pair<QString, QString>>& elenco)
    {
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        PrgConf.CurrDich.CodFiscEsteso = elenco.front().first;
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
        for (const auto& [cf, cognome] : elenco)
            esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_fronte (key1, cognome) values (?, ?)"), {cf, cognome}));
    }
};
