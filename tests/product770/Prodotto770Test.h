#pragma once
// The 770 on its shipped definitions, both engines: every ".res", ".inf" and ".msk" of
// data/ delivered, the product's identity and selection set, locks on the test database
// and the mask services installed.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/RegistroModifiche.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "mainwindow/LibBatchForm.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "masks/LibServiziMaschere.h"
#include "product770/Prg770.h"
#include "product770/telematic/Telematico770.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <functional>

// Helpers of the tests that drive the 770's masks.
namespace test770 {

inline void processa()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline int prg(unsigned msg, int w = 0)
{
    THandleEventParams p;
    return PrgHandleEvent(msg, w, 0, p);
}

inline TMaskObj* campo(TMaskForm& f, int idMask)
{
    for (TMaskObj* o : f.MaskObjList)
        if (o->ResInfoData().IdMask == idMask && o->InputControl())
            return o;
    ADD_FAILURE() << "campo " << idMask << " assente";
    return nullptr;
}

inline QString testo(TMaskForm& f, int idMask)
{
    TMaskObj* o = campo(f, idMask);
    return o ? o->AsString().trimmed() : QString();
}

// Gives the field the focus, replaces its text by typing, and leaves it with Tab.
inline void scrivi(TMaskForm& f, int idMask, const QString& valore)
{
    TMaskObj* o = campo(f, idMask);
    if (!o)
        return;
    QWidget* c = o->InputControl();
    c->setFocus();
    processa();
    if (auto* le = qobject_cast<QLineEdit*>(c))
        le->selectAll();
    QTest::keyClicks(c, valore);
    QTest::keyClick(c, Qt::Key_Tab);
    processa();
}

// The dialog script that shows the mask, runs the script on it and closes it without
// saving (unless the script did).
inline std::function<int(QDialog&)> sullaMaschera(const std::function<void(TMaskForm&)>& script)
{
    return [script](QDialog& d) {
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
        if (d.isVisible()) {
            f->Esci(QDialog::Rejected);
            processa();
        }
        return d.result();
    };
}

// The dialog script of a batch window that selects every row and runs.
inline std::function<int(QDialog&)> elaboraTutte()
{
    return [](QDialog& d) {
        auto* f = dynamic_cast<TBatchForm*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        d.show();
        processa();
        f->SelDeselTutti(true);
        f->ButtonElabora->click();
        return d.result();
    };
}

} // namespace test770

class Prodotto770Test : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n :
             dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.inf"), QStringLiteral("*.msk")}, QDir::Files)) {
            QFile::remove(importa + n);
            ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n)) << n.toStdString();
        }
        // as the program at its start: the change log made with the tables
        InstallaRegistroModifiche770();
        ASSERT_TRUE(avvio(QStringLiteral("qrt-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        ImpostaIdentitaPrg();
        ImpostaSelezioneDichiarantePrg();
        PrgConf.AppInfo.UserName = QStringLiteral("Mario");
        PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = false;
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        InstallaServiziMaschere();
    }
    void TearDown() override
    {
        ResetLocks();
        ResetAnagraficaUnica();
        ResetFrameHooks();
        ImpostaTabelleRegistroModifiche({});
        CurrMaskForm = nullptr;
        ClearPrgConf();
        DefinizioniTest::TearDown();
    }
    // ROSSI MARIO in the registry, the current declarant under the code given.
    void RossiCorrente(const QString& CodFisc)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                              {CodFisc, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}));
        PrgConf.CurrDich.CodFiscReale = CodFisc;
        PrgConf.CurrDich.CodFiscEsteso = CodFisc;
        PrgConf.CurrDich.Cognome = QStringLiteral("ROSSI");
        messaggi();
    }
    // Opens the mask of the code through the program, runs the script on it, and checks
    // that it was shown.
    void sullaSezione(int codice, const std::function<void(TMaskForm&)>& script)
    {
        ui->dialogScripts.push_back(test770::sullaMaschera(script));
        EXPECT_EQ(test770::prg(MSG_OPEN_MASKFORM, codice), 0);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "mask " << codice << " opened";
    }
};
