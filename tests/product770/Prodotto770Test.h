#pragma once
// The 770 on its shipped definitions, both engines: every ".res", ".inf" and ".msk" of
// data/ delivered, the product's identity and selection set, locks on the test database
// and the mask services installed.

#include "database/DefinizioniSupport.h"
#include "database/LibDBApi.h"
#include "database/LibLockBackend.h"
#include "database/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibMaskForm.h"
#include "masks/LibServiziMaschere.h"
#include "product770/Prg770.h"

#include <QDir>
#include <QFile>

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
};
