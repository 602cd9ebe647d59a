/*
 * Sets a text, a number, an array element and a separate flag, then checks that ResetFrameGlobals
 * returns them to empty, zero and false.
 */
#include "frame/LibGlobals.h"

#include <gtest/gtest.h>

TEST(PrgConf, ClearEmptiesEveryMember)
{
    PrgConf.AppInfo.Sigla = "QRT";
    PrgConf.RintraccioImmobili.IdResTerreni = 7;
    PrgConf.Impostazioni.Globale.PathBackupSupp[2] = "/tmp";
    InterfacciaAttiva = true;
    ResetFrameGlobals();
    EXPECT_TRUE(PrgConf.AppInfo.Sigla.isEmpty());
    EXPECT_EQ(PrgConf.RintraccioImmobili.IdResTerreni, 0);
    EXPECT_TRUE(PrgConf.Impostazioni.Globale.PathBackupSupp[2].isEmpty());
    EXPECT_FALSE(InterfacciaAttiva);
}
