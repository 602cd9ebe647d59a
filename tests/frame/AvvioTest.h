#pragma once
// A frame test's world: its own base folder with the program "installed" in
// <base>/Telvacor/Rivoroz/, its own private temporary and run-time folders, a
// scripted UI, and a product handler that records every event it hears.

#include "frame/LibApplication.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace avvio {

// Marks, among the recorded events, the moment the message loop was running.
inline constexpr unsigned EVENTO_CICLO = 9999;

// A stand-in for the main window, which lives above the frame.
class FinestraProva : public QWidget, public TFinestraPrincipale {
public:
    QString dichiarante;
    QString gruppo;
    int maxLength = 0;
    bool pulsanteNascosto = false;
    int selezioni = 0;
    bool printScreen = false;
    bool mostrata = false;
    THandleEventCallBack handleEvent;

    QWidget* Widget() override { return this; }
    void SetHandleEvent(THandleEventCallBack h) override { handleEvent = std::move(h); }
    void SetCaption(const QString& c) override { setWindowTitle(c); }
    int MaxLengthDichiarante() const override { return maxLength; }
    void SetEditDichiarante(const QString& v) override { dichiarante = v; }
    void SetEditGruppo(const QString& v) override { gruppo = v; }
    void NascondiButtonSelezionaDichiarante() override { pulsanteNascosto = true; }
    void SelezionaDichiarante() override { ++selezioni; }
    void SetPrintScreenAttivo(bool a) override { printScreen = a; }
    void MostraInPrimoPiano() override
    {
        mostrata = true;
        show();
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QWidget::closeEvent(e);
        if (OnChiusa)
            OnChiusa();
    }
};

// The product's handler of the tests: the identity and selection a product gives,
// the answers asked for, and an exception where asked.
struct Registratore {
    std::vector<unsigned> eventi;
    std::map<unsigned, int> risposte;
    unsigned lancia = 0;
    QString sigla = QStringLiteral("QRT");
    // At MSG_RUN_PRG: close the main window from inside the message loop.
    bool chiudiNelCiclo = true;

    THandleEventCallBack handler()
    {
        return [this](unsigned msg, int, int, THandleEventParams&) {
            eventi.push_back(msg);
            if (msg == MSG_INIT_APP) {
                PrgConf.AppInfo.Sigla = sigla;
                PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
                PrgConf.NomeFileRes = QStringLiteral("qrt-2025.INF");
                PrgConf.NomeFileSQ = QStringLiteral("QRT-2025-SQ.MSK");
                PrgConf.SelDich.FiltroCF = tlAll;
            } else if (msg == MSG_INIT_PRG) {
                PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
                PrgConf.SelDich.IdRes = 3;
                PrgConf.SelDich.View.ListaNomeCampi = QStringLiteral("cognome,nome,key1");
                PrgConf.SelDich.View.NomeCampoIndice = QStringLiteral("key1");
                PrgConf.SelDich.View.Filtro = 0x3F;
            } else if (msg == MSG_RUN_PRG && chiudiNelCiclo && FinestraPrincipale) {
                QTimer::singleShot(0, FinestraPrincipale->Widget(), [this] {
                    eventi.push_back(EVENTO_CICLO);
                    FinestraPrincipale->Widget()->close();
                });
            }
            if (msg == lancia)
                throw Exception(QStringLiteral("Guasto del prodotto"));
            const auto r = risposte.find(msg);
            return r == risposte.end() ? 0 : r->second;
        };
    }
};

class AvvioTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    testsupport::ScriptedUi ui;
    QString base;     // the folder that holds Telvacor/
    QString app;      // <base>/Telvacor/Rivoroz/
    QString programma;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetFrameGlobals();
        base = dir.path() + QStringLiteral("/casa/");
        app = base + QStringLiteral("Telvacor/Rivoroz/");
        programma = app + QStringLiteral("dazaderuvuved770");
        SetNomeFileProgramma(programma);
        SetCartellaTempUtente(dir.path() + QStringLiteral("/tmp"));
        SetCartellaRuntimeUtente(dir.path() + QStringLiteral("/run"));
        QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
        QDir().mkpath(dir.path() + QStringLiteral("/run"));
        SetParametriCommandLine({});
        // No test goes on the network.
        FrameHooks().CheckConnessioneInternet = [](const QString&) { return false; };
    }

    void TearDown() override
    {
        // A run's end may leave the application's quit request posted: delivered by a
        // later test's processEvents, it would end at once every event loop started after.
        QCoreApplication::removePostedEvents(nullptr, QEvent::Quit);
        ResetFrameGlobals();
    }

    // The stand-in main window's state when shutdown freed it.
    struct StatoFinestra {
        bool liberata = false;
        QString titolo, dichiarante, gruppo;
        bool mostrata = false, pulsanteNascosto = false, printScreen = false;
        int selezioni = 0;
    } finestraLiberata;
    int maxLengthFinestra = 0;

    void InstallaFinestra()
    {
        FrameHooks().CreateMainForm = [this] {
            auto* f = new FinestraProva();
            f->maxLength = maxLengthFinestra;
            FinestraPrincipale = f;
        };
        FrameHooks().FreeMainForm = [this] {
            auto* f = dynamic_cast<FinestraProva*>(FinestraPrincipale);
            if (f)
                finestraLiberata = {true, f->windowTitle(), f->dichiarante, f->gruppo, f->mostrata,
                                    f->pulsanteNascosto, f->printScreen, f->selezioni};
            delete f;
            FinestraPrincipale = nullptr;
        };
    }

    static FinestraProva* Finestra() { return dynamic_cast<FinestraProva*>(FinestraPrincipale); }

    // Runs the program with these parameters.
    int Esegui(Registratore& r, QStringList parametri = {})
    {
        std::vector<QByteArray> byte{QByteArray("dazaderuvuved770")};
        for (const QString& p : parametri)
            byte.push_back(p.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : byte)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        return RunFramework(r.handler(), int(byte.size()), argv.data());
    }

    // What the scripted UI showed as messages, one text each.
    QStringList Messaggi()
    {
        QStringList m;
        for (const auto& s : ui->shown)
            m << s.text;
        return m;
    }
};

} // namespace avvio
