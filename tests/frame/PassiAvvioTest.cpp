/*
 * Runs the whole framework from start-up to shutdown and compares the order of its steps with a
 * written-out list. The fixture fills FrameHooks with functions that add their name to traccia,
 * and Esegui wraps the product's event handler so that its events land in the same list. Tests
 * steer a run by setting falso or databaseNuovo, or by replacing hooks, before they call Esegui.
 * Since the comparisons are exact, a step added to or moved in the framework changes attesi or
 * CHIUSURA too.
 */
#include "AvvioTest.h"

#include "frame/LibImpostazioni.h"
#include "platform/IniFile.h"

namespace avvio {
namespace {

// Installs every hook of the layers above the frame so that each step leaves its
// name in the same trace as the product's events.
class PassiAvvioTest : public AvvioTest {
protected:
    // Grows for as long as the test object lives; a test that calls Esegui more than once has to
    // clear it in between.
    QStringList traccia;
    // Compared when a step runs, not when its hook is installed, so a test can set it after SetUp.
    QString falso;          // the step that answers false
    bool databaseNuovo = false;

    // Makes a hook that records its name and fails if that name is in falso. The hook keeps just
    // the pointer, so nome must be a string literal or live as long as the hook.
    std::function<bool()> passo(const char* nome)
    {
        return [this, nome] {
            traccia << QLatin1String(nome);
            return falso != QLatin1String(nome);
        };
    }
    // The same for hooks that receive a string argument, which is ignored here.
    std::function<bool(const QString&)> passoDb(const char* nome)
    {
        return [this, nome](const QString&) {
            traccia << QLatin1String(nome);
            return falso != QLatin1String(nome);
        };
    }
    // For hooks without a result: they leave a trace but cannot be made to fail.
    std::function<void()> azione(const char* nome)
    {
        return [this, nome] { traccia << QLatin1String(nome); };
    }

    void SetUp() override
    {
        AvvioTest::SetUp();
        InstallaFinestra();
        TFrameHooks& h = FrameHooks();
        // The functions installed by InstallaFinestra are copied out first, because the wrappers
        // below still need them to create and free the window. Calling through h inside a wrapper
        // would make it call itself.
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
            // Read at the time of the call, so databaseNuovo may be set after SetUp.
            return !databaseNuovo;
        };
        h.CreaDatabase = passoDb("CreaDatabase");
        h.ConnettiDatabase = passoDb("ConnettiDatabase");
        h.CreaTabellaImpostazioni = passo("CreaTabellaImpostazioni");
        h.CaricaImpostazioni = passo("CaricaImpostazioni");
        h.SalvaImpostazioni = passo("SalvaImpostazioni");
        h.EseguiBackupGiornaliero = [this](int modo) {
            // The mode becomes part of the entry, which lets the tests tell the start-up backup
            // (0) from the one at exit (2).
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
        // Leaves no trace, so this call does not appear in the expected lists.
        h.GetNumeroUtentiConnessi = [] { return 1; };
        h.FreeResInfoList = azione("FreeResInfoList");
        h.DoneLocks = azione("DoneLocks");
        h.ChiudiConnessioneSQLServer = azione("ChiudiConnessioneSQLServer");
        h.FreeDBMonitor = azione("FreeDBMonitor");
    }

    // The trace with the product's events among the steps.
    QStringList Esegui()
    {
        // Must stay alive until RunFramework returns, since the handler taken from it is called
        // throughout the run.
        Registratore r;
        auto base = r.handler();
        THandleEventCallBack h = [this, base](unsigned m, int w, int l, THandleEventParams& p) {
            traccia << QStringLiteral("evento %1").arg(m);
            if (m == MSG_INIT_PRG_DATABASE)
                PrgConf.Impostazioni.Globale.BackupUscita = true;
            // The recorder's own answer is passed on, so the wrapper observes the events without
            // changing their outcome.
            return base(m, w, l, p);
        };
        // argv needs writable characters and a closing null pointer, as main would receive them.
        QByteArray a0("x");
        char* argv[] = {a0.data(), nullptr};
        RunFramework(h, 1, argv);
        return traccia;
    }
};

// The steps of a shutdown, the same after a full run and after a start that failed early.
// FreeMainForm is therefore called even when no form was created, and DoneLocks comes twice,
// before the connection is closed and again at the very end.
const QStringList CHIUSURA = {
    QStringLiteral("evento 51"), QStringLiteral("evento 3"), QStringLiteral("FreeResInfoList"),
    QStringLiteral("FreeMainForm"), QStringLiteral("DoneLocks"), QStringLiteral("ChiudiConnessioneSQLServer"),
    QStringLiteral("FreeDBMonitor"), QStringLiteral("DoneLocks")};

} // namespace

TEST_F(PassiAvvioTest, EveryStepInItsPlace)
{
    // A full run on an existing database. CreaDatabase is called even though EsisteDatabase has
    // answered yes, and SalvaImpostazioni comes twice: after the settings are loaded and again
    // shortly before event 12.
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
    // With an existing database the backup follows the first SalvaImpostazioni. Here it has to
    // wait until the last table step is done, and the count above shows that it is moved, not
    // repeated.
    EXPECT_EQ(t.indexOf(QStringLiteral("EseguiBackupGiornaliero 0")),
              t.indexOf(QStringLiteral("AggiornaTabellaLookupAnagraficaUnica")) + 1);
}

TEST_F(PassiAvvioTest, AFailingStepStopsStartUp)
{
    // The steps whose failure ends start-up. CreaTabellaInfoPC is left out because its failure is
    // tolerated, as the last test shows.
    for (const char* nome :
         {"CreaConnessioneSQLServer", "VerificaVersioneSQLServer", "InitLocks", "CreaDatabase", "ConnettiDatabase",
          "CreaTabellaImpostazioni", "CaricaImpostazioni", "SalvaImpostazioni", "CreaTabellaVersioneApplicazione",
          "VerificaVersioneApplicazione", "AggiornaTabelleDiSistema", "CreaResInfoList", "CreaTabelleDiServizio",
          "CreaTabelleDiPartenza"}) {
        // The test framework has already called SetUp once, so each round first undoes that and
        // then builds a fresh state. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        // TearDown and SetUp work on the same object, so the members of the fixture keep their
        // values from the round before.
        traccia.clear();
        falso = QLatin1String(nome);
        const QStringList t = Esegui();
        // The first occurrence counts: SalvaImpostazioni would run twice in a full start, but must
        // already stop at the first.
        const int p = int(t.indexOf(falso));
        // Needed before the comparison: with -1 the tail would be the whole trace.
        ASSERT_GE(p, 0) << nome;
        // Nothing after the failed step but the shutdown.
        EXPECT_EQ(t.mid(p + 1), CHIUSURA) << nome;
    }
}

// A connection step refused for a right of the login: the server window opens on that
// login; the one typed there connects from the start, on a connection and a lock list
// of its own, and only the one that works is stored. A failure of another kind, or
// "Annulla", stops start-up.
TEST_F(PassiAvvioTest, ALoginRefusedARightMayTypeAnotherInTheServerWindow)
{
    const QString predefinito = QStringLiteral("postgres");
    const struct {
        const char* passo;
        bool perDiritti;       // the step failed for a right the login lacks
        QStringList digitati;  // typed in the server window, in turn; empty: "Annulla"
        QStringList mostrati;  // the login each window opened on
        QString salvato;       // the login of the settings file after the start
        bool avviato;
    } casi[] = {
        {"InitLocks", true, {"anna"}, {predefinito}, "anna", true},
        {"CreaDatabase", true, {"bruno", "anna"}, {predefinito, "bruno"}, "anna", true},
        {"ConnettiDatabase", true, {""}, {predefinito}, "", false},
        {"InitLocks", true, {"bruno", ""}, {predefinito, "bruno"}, "", false},
        {"InitLocks", false, {}, {}, "", false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(std::string(c.passo) + (c.perDiritti ? " per diritti" : " per altro"));
        TearDown();
        SetUp();
        traccia.clear();
        // the settings of the case before are not this start's
        QDir(app + QStringLiteral("Configs")).removeRecursively();
        // "anna" has the rights; the default login and "bruno" have not
        const auto rifiutato = [] { return PrgConf.DBParams.Username != QLatin1String("anna"); };
        // The hooks below replace those just installed by SetUp, so this has to come after it.
        TFrameHooks& h = FrameHooks();
        h.CreaConnessioneSQLServer = [this] {
            // The login is added to the entry to show who each connection was opened for.
            traccia << QStringLiteral("CreaConnessioneSQLServer ") + PrgConf.DBParams.Username;
            return true;
        };
        // Builds a step that fails only if it is the one named by the case and the current login
        // lacks the rights. The references it captures are valid because the hooks are called
        // within this same round.
        const auto passoRifiutabile = [&, this](const char* nome) {
            return [&, this, nome](const QString&) {
                traccia << QLatin1String(nome);
                return QLatin1String(nome) != QLatin1String(c.passo) || !rifiutato();
            };
        };
        h.CreaDatabase = passoRifiutabile("CreaDatabase");
        h.ConnettiDatabase = passoRifiutabile("ConnettiDatabase");
        h.InitLocks = passoRifiutabile("InitLocks");
        // Tells the framework why a step failed. When it answers false, the failure is final and
        // the server window is not offered.
        h.LoginSenzaDiritti = [&] { return c.perDiritti && rifiutato(); };
        QStringList mostrati;
        // A copy, because the window takes the logins out one by one while c.digitati is still
        // needed for the checks.
        QStringList digitati = c.digitati;
        h.LoginSQLServer = [&, this](TDBParams& p) {
            traccia << QStringLiteral("LoginSQLServer");
            mostrati << p.Username;
            const QString login = digitati.isEmpty() ? QString() : digitati.takeFirst();
            if (login.isEmpty())
                return false;
            // The parameters are changed in place and only when a login was typed; a cancelled
            // window leaves them as they were.
            p.LoginModificato = true;
            p.Authentication = auServer;
            p.Username = login;
            return true;
        };

        const QStringList t = Esegui();
        EXPECT_EQ(mostrati, c.mostrati);
        // Nothing left over means that the window was opened as often as the case foresaw.
        EXPECT_TRUE(digitati.isEmpty());
        // Event 12 comes after the start-up steps in a full run, so its presence shows that the
        // start was completed.
        EXPECT_EQ(t.contains(QStringLiteral("evento 12")), c.avviato) << t.join(QLatin1Char(' ')).toStdString();
        const IniFile impostazioni(PrgConf.Impostazioni.NomeFileSuDisco);
        // Read from the file on disk, not from memory: a login that was typed but refused, like
        // "bruno", must not have been stored.
        EXPECT_EQ(impostazioni.readString(QStringLiteral("Database"), QStringLiteral("Username")), c.salvato);
        EXPECT_EQ(impostazioni.readBool(QStringLiteral("Database"), QStringLiteral("LoginModificato"), false),
                  !c.salvato.isEmpty());
        // each window comes after the refused step, once what that login opened is closed,
        // and the next login starts from the connection
        qsizetype da = 0;
        for (int i = 0; i < c.mostrati.size(); ++i) {
            // The search resumes after the previous window, so round i finds window number i.
            const qsizetype finestra = t.indexOf(QStringLiteral("LoginSQLServer"), da);
            // Catches a window that is missing (-1) and makes sure that the three entries looked
            // at next exist.
            ASSERT_GE(finestra, 3);
            EXPECT_EQ(t.mid(finestra - 3, 3),
                      QStringList({QString::fromLatin1(c.passo), QStringLiteral("DoneLocks"),
                                   QStringLiteral("ChiudiConnessioneSQLServer")}));
            if (i < c.digitati.size() && !c.digitati[i].isEmpty()) {
                // After "bruno" the very next entry must be "CreaConnessioneSQLServer bruno": the
                // new login does not resume at the refused step.
                EXPECT_EQ(t.value(finestra + 1), QStringLiteral("CreaConnessioneSQLServer ") + c.digitati[i]);
            } else {
                // A cancelled window leads straight to the full shutdown, although locks and
                // connection were already released before it opened.
                EXPECT_EQ(t.mid(finestra + 1), CHIUSURA);
            }
            da = finestra + 1;
        }
        if (c.mostrati.isEmpty()) {
            // With no window expected, the shutdown must follow the failed step directly.
            EXPECT_EQ(t.mid(t.indexOf(QString::fromLatin1(c.passo)) + 1), CHIUSURA);
        }
    }
}

TEST_F(PassiAvvioTest, TheInfoPCTableDoesNotStopStartUp)
{
    // The step answers false like the ones above, yet event 12 must still be reached.
    falso = QStringLiteral("CreaTabellaInfoPC");
    EXPECT_TRUE(Esegui().contains(QStringLiteral("evento 12")));
}

} // namespace avvio
