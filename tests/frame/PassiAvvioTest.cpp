#include "AvvioTest.h"

namespace avvio {
namespace {

// Installs every hook of the layers above the frame so that each step leaves its
// name in the same trace as the product's events.
class PassiAvvioTest : public AvvioTest {
protected:
    QStringList traccia;
    QString falso;          // the step that answers false
    bool databaseNuovo = false;

    std::function<bool()> passo(const char* nome)
    {
        return [this, nome] {
            traccia << QLatin1String(nome);
            return falso != QLatin1String(nome);
        };
    }
    std::function<bool(const QString&)> passoDb(const char* nome)
    {
        return [this, nome](const QString&) {
            traccia << QLatin1String(nome);
            return falso != QLatin1String(nome);
        };
    }
    std::function<void()> azione(const char* nome)
    {
        return [this, nome] { traccia << QLatin1String(nome); };
    }

    void SetUp() override
    {
        AvvioTest::SetUp();
        InstallaFinestra();
        TFrameHooks& h = FrameHooks();
        auto crea = h.CreateMainForm;
        auto libera = h.FreeMainForm;
        h.CreateMainForm = [this, crea] {
            traccia << QStringLiteral("CreateMainForm");
            crea();
        };
        h.FreeMainForm = [this, libera] {
            traccia << QStringLiteral("FreeMainForm");
            libera();
        };
        h.AttivaDBMonitor = azione("AttivaDBMonitor");
        h.VerificaConnessioneSQLServer = [this](const TDBParams&) {
            traccia << QStringLiteral("VerificaConnessioneSQLServer");
            return true;
        };
        h.CercaServerSQL = [this] {
            traccia << QStringLiteral("CercaServerSQL");
            return QStringList{QStringLiteral("PC\\TREVUL")};
        };
        h.CreaConnessioneSQLServer = passo("CreaConnessioneSQLServer");
        h.VerificaVersioneSQLServer = passo("VerificaVersioneSQLServer");
        h.InitLocks = passoDb("InitLocks");
        h.EsisteDatabase = [this](const QString&) {
            traccia << QStringLiteral("EsisteDatabase");
            return !databaseNuovo;
        };
        h.CreaDatabase = passoDb("CreaDatabase");
        h.ConnettiDatabase = passoDb("ConnettiDatabase");
        h.CreaTabellaImpostazioni = passo("CreaTabellaImpostazioni");
        h.CaricaImpostazioni = passo("CaricaImpostazioni");
        h.SalvaImpostazioni = passo("SalvaImpostazioni");
        h.EseguiBackupGiornaliero = [this](int modo) {
            traccia << QStringLiteral("EseguiBackupGiornaliero %1").arg(modo);
            return true;
        };
        h.CreaTabellaVersioneApplicazione = passo("CreaTabellaVersioneApplicazione");
        h.VerificaVersioneApplicazione = passo("VerificaVersioneApplicazione");
        h.AggiornaTabelleDiSistema = passo("AggiornaTabelleDiSistema");
        h.CreaResInfoList = passoDb("CreaResInfoList");
        h.CreaTabelleDiServizio = passo("CreaTabelleDiServizio");
        h.CreaTabellaInfoPC = passo("CreaTabellaInfoPC");
        h.CreaTabelleDiPartenza = passo("CreaTabelleDiPartenza");
        h.AggiornaAnagraficaUnicaDaDBF = azione("AggiornaAnagraficaUnicaDaDBF");
        h.AggiornaTabelleDaImportaDati = azione("AggiornaTabelleDaImportaDati");
        h.AggiornaTabellaLookupAnagraficaUnica = azione("AggiornaTabellaLookupAnagraficaUnica");
        h.SetSkinGlb = [this](int i) { traccia << QStringLiteral("SetSkinGlb %1").arg(i); };
        h.AggiungiSchedaRibbon = [this](const TSchedaRibbon& s) { traccia << QStringLiteral("Ribbon ") + s.caption; };
        h.CheckSkinMenuItem = azione("CheckSkinMenuItem");
        h.CheckAggiornamentoControlliTelematici = azione("CheckAggiornamentoControlliTelematici");
        h.IsDBAssegnato = [this] {
            traccia << QStringLiteral("IsDBAssegnato");
            return true;
        };
        h.GetNumeroUtentiConnessi = [] { return 1; };
        h.FreeResInfoList = azione("FreeResInfoList");
        h.DoneLocks = azione("DoneLocks");
        h.ChiudiConnessioneSQLServer = azione("ChiudiConnessioneSQLServer");
        h.FreeDBMonitor = azione("FreeDBMonitor");
    }

    // The trace with the product's events among the steps.
    QStringList Esegui()
    {
        Registratore r;
        auto base = r.handler();
        THandleEventCallBack h = [this, base](unsigned m, int w, int l, THandleEventParams& p) {
            traccia << QStringLiteral("evento %1").arg(m);
            if (m == MSG_INIT_PRG_DATABASE)
                PrgConf.Impostazioni.Globale.BackupUscita = true;
            return base(m, w, l, p);
        };
        QByteArray a0("x");
        char* argv[] = {a0.data(), nullptr};
        RunFramework(h, 1, argv);
        return traccia;
    }
};

const QStringList CHIUSURA = {
    QStringLiteral("evento 51"), QStringLiteral("evento 3"), QStringLiteral("FreeResInfoList"),
    QStringLiteral("FreeMainForm"), QStringLiteral("DoneLocks"), QStringLiteral("ChiudiConnessioneSQLServer"),
    QStringLiteral("FreeDBMonitor"), QStringLiteral("DoneLocks")};

} // namespace

TEST_F(PassiAvvioTest, EveryStepInItsPlace)
{
    QStringList attesi = {
        QStringLiteral("AttivaDBMonitor"), QStringLiteral("evento 1"), QStringLiteral("CercaServerSQL"),
        QStringLiteral("VerificaConnessioneSQLServer"), QStringLiteral("CreaConnessioneSQLServer"),
        QStringLiteral("VerificaVersioneSQLServer"), QStringLiteral("EsisteDatabase"), QStringLiteral("CreaDatabase"),
        QStringLiteral("ConnettiDatabase"), QStringLiteral("InitLocks"), QStringLiteral("CreaTabellaImpostazioni"),
        QStringLiteral("CaricaImpostazioni"), QStringLiteral("SalvaImpostazioni"),
        QStringLiteral("EseguiBackupGiornaliero 0"), QStringLiteral("CreaTabellaVersioneApplicazione"),
        QStringLiteral("VerificaVersioneApplicazione"), QStringLiteral("AggiornaTabelleDiSistema"),
        QStringLiteral("evento 6"), QStringLiteral("CreaResInfoList"), QStringLiteral("evento 5"),
        QStringLiteral("CreaTabelleDiServizio"), QStringLiteral("CreaTabellaInfoPC"), QStringLiteral("evento 4"),
        QStringLiteral("CreaTabelleDiPartenza"), QStringLiteral("AggiornaAnagraficaUnicaDaDBF"),
        QStringLiteral("AggiornaTabelleDaImportaDati"), QStringLiteral("AggiornaTabellaLookupAnagraficaUnica"),
        QStringLiteral("evento 2"), QStringLiteral("CreateMainForm"), QStringLiteral("SetSkinGlb -1"),
        QStringLiteral("evento 10"), QStringLiteral("evento 20"), QStringLiteral("Ribbon Strumenti"),
        QStringLiteral("CheckSkinMenuItem"), QStringLiteral("evento 13"), QStringLiteral("evento 50"),
        QStringLiteral("evento 11"), QStringLiteral("CheckAggiornamentoControlliTelematici"),
        QStringLiteral("SalvaImpostazioni"), QStringLiteral("evento 12"), QStringLiteral("IsDBAssegnato"),
        QStringLiteral("EseguiBackupGiornaliero 2")};
    attesi << CHIUSURA;
    EXPECT_EQ(Esegui(), attesi);
}

TEST_F(PassiAvvioTest, ANewDatabaseIsBackedUpOnceItsTablesExist)
{
    databaseNuovo = true;
    const QStringList t = Esegui();
    EXPECT_EQ(t.count(QStringLiteral("EseguiBackupGiornaliero 0")), 1);
    EXPECT_EQ(t.indexOf(QStringLiteral("EseguiBackupGiornaliero 0")),
              t.indexOf(QStringLiteral("AggiornaTabellaLookupAnagraficaUnica")) + 1);
}

TEST_F(PassiAvvioTest, AFailingStepStopsStartUp)
{
    for (const char* nome :
         {"CreaConnessioneSQLServer", "VerificaVersioneSQLServer", "InitLocks", "CreaDatabase", "ConnettiDatabase",
          "CreaTabellaImpostazioni", "CaricaImpostazioni", "SalvaImpostazioni", "CreaTabellaVersioneApplicazione",
          "VerificaVersioneApplicazione", "AggiornaTabelleDiSistema", "CreaResInfoList", "CreaTabelleDiServizio",
          "CreaTabelleDiPartenza"}) {
        TearDown();
        SetUp();
        traccia.clear();
        falso = QLatin1String(nome);
        const QStringList t = Esegui();
        const int p = int(t.indexOf(falso));
        ASSERT_GE(p, 0) << nome;
        // Nothing after the failed step but the shutdown.
        EXPECT_EQ(t.mid(p + 1), CHIUSURA) << nome;
    }
}

TEST_F(PassiAvvioTest, TheInfoPCTableDoesNotStopStartUp)
{
    falso = QStringLiteral("CreaTabellaInfoPC");
    EXPECT_TRUE(Esegui().contains(QStringLiteral("evento 12")));
}

} // namespace avvio
