#pragma once
// What a test of "Generazione" through the program needs before its archive: the element
// maps of the sections as a start loads them, the telematic services, the folders of the
// files, the intermediary active and the command installed.

#include "Prodotto770Test.h"
#include "database/engine/LibDB.h"
#include "frame/LibGlobals.h"
#include "mainwindow/LibMenuComune.h"
#include "product770/telematic/Telematico770.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibServiziTelematici.h"

#include <QDir>
#include <QFile>

class Generazione770Test : public Prodotto770Test {
protected:
    void PreparaGenerazione(const QString& intermediario)
    {
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n : dati.entryList({QStringLiteral("*.DEF")}, QDir::Files)) {
            QFile::remove(importa + n);
            ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n)) << n.toStdString();
        }
        ASSERT_TRUE(AggiornaTabelleDiSistema());
        InstallaServiziTelematici();
        AzzeraIntermediarioAttivo();
        PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
        PrgConf.Dirs.Telematici = temp + QStringLiteral("TELEMATICI/");
        PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Telematici + QStringLiteral("Telematici Non controllati/");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.TelematiciTemp));
        esegui(TIstruzioneSQL(
            QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) values (?, ?, ?, ?)"),
            {intermediario, QStringLiteral("BIANCHI"), QStringLiteral("GIOVANNI"), QStringLiteral("10")}));
        ASSERT_TRUE(ImpostaIntermediarioAttivo(intermediario));
        InstallaComandoPrg(MENU_PRG_GENERAZIONE, [] { createlematico770(); });
    }
};
