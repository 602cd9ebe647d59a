// Locks between workstations: the grant rules on the list, two workstations with
// their own identities over one database, the retry windows, holders that die.

#include "database/DbFixture.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

namespace {

const TIdentitaLock kAnna{QStringLiteral("anna"), QStringLiteral("PC1"), QStringLiteral("QRT"),
                          QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025")};
// the same user on the same computer in another program of the suite
const TIdentitaLock kAnnaAltroProgramma{QStringLiteral("anna"), QStringLiteral("PC1"), QStringLiteral("ZZZ"),
                                        QStringLiteral("Altro programma"), QStringLiteral("2025")};
// the same program started twice by one user: two instances
const TIdentitaLock kAnnaPrima{QStringLiteral("anna"), QStringLiteral("PC1"), QStringLiteral("QRT"),
                               QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025"), QStringLiteral("100-1")};
const TIdentitaLock kAnnaSeconda{QStringLiteral("anna"), QStringLiteral("PC1"), QStringLiteral("QRT"),
                                 QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025"),
                                 QStringLiteral("200-2")};
const TIdentitaLock kBruno{QStringLiteral("bruno"), QStringLiteral("PC2"), QStringLiteral("QRT"),
                           QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025")};

IniFile elencoCon(std::initializer_list<std::tuple<TLockType, QString, TIdentitaLock>> voci)
{
    IniFile e;
    for (const auto& [tipo, id, chi] : voci)
        ScriviVoceLock(e, tipo, id, QStringLiteral("info"), chi, QStringLiteral("s"));
    return e;
}

} // namespace

TEST(LockRegole, TabellaDelleConcessioni)
{
    struct Caso {
        const char* descrizione;
        IniFile elenco;
        TLockType tipo;
        QString id;
        TIdentitaLock chi;
        int atteso;
    };
    const QString X = QStringLiteral("RSSMRA80A01H501U");
    const QString T = QStringLiteral("TABELLA");
    const std::vector<Caso> casi = {
        {"lista vuota, chiave", {}, ltKey, X, kAnna, LOCK_CONCESSO},
        {"lista vuota, condivisa", {}, ltShareKey, X, kAnna, LOCK_CONCESSO},
        {"lista vuota, tabella", {}, ltTabella, T, kAnna, LOCK_CONCESSO},
        {"lista vuota, full", {}, ltFull, QString(), kAnna, LOCK_CONCESSO},
        {"chiave altrui", elencoCon({{ltKey, X, kBruno}}), ltKey, X, kAnna, LOCK_IN_USO},
        {"condivisa su chiave altrui", elencoCon({{ltKey, X, kBruno}}), ltShareKey, X, kAnna, LOCK_IN_USO},
        {"chiavi e tabelle non si toccano", elencoCon({{ltKey, X, kBruno}}), ltTabella, X, kAnna, LOCK_CONCESSO},
        {"tabelle e chiavi non si toccano", elencoCon({{ltTabella, T, kBruno}}), ltKey, T, kAnna, LOCK_CONCESSO},
        {"chiave altra chiave", elencoCon({{ltKey, X, kBruno}}), ltKey, QStringLiteral("ALTRO"), kAnna,
         LOCK_CONCESSO},
        {"chiave presa da altro programma dello stesso utente", elencoCon({{ltKey, X, kAnnaAltroProgramma}}), ltKey,
         X, kAnna, LOCK_IN_USO},
        {"chiave presa dallo stesso programma avviato due volte", elencoCon({{ltKey, X, kAnnaPrima}}), ltKey, X,
         kAnnaSeconda, LOCK_IN_USO},
        {"chiave della stessa istanza: rientrante", elencoCon({{ltKey, X, kAnnaPrima}}), ltKey, X, kAnnaPrima,
         LOCK_CONCESSO},
        {"tabella dello stesso programma avviato due volte", elencoCon({{ltTabella, T, kAnnaPrima}}), ltTabella, T,
         kAnnaSeconda, LOCK_IN_USO},
        {"full dello stesso programma avviato due volte", elencoCon({{ltFull, QString(), kAnnaPrima}}), ltKey, X,
         kAnnaSeconda, LOCK_FULL},
        {"condivisa da altro programma dello stesso utente", elencoCon({{ltShareKey, X, kAnnaAltroProgramma}}),
         ltShareKey, X, kAnna, LOCK_CONCESSO},
        {"condivisa chiesta di nuovo dallo stesso programma", elencoCon({{ltShareKey, X, kAnna}}), ltShareKey, X,
         kAnna, LOCK_IN_USO},
        {"chiave su propria condivisa", elencoCon({{ltShareKey, X, kAnna}}), ltKey, X, kAnna, LOCK_CONCESSO},
        {"chiave su condivisa di altro programma dello stesso utente: presa", elencoCon({{ltShareKey, X, kAnnaPrima}}),
         ltKey, X, kAnnaSeconda, LOCK_CONCESSO},
        {"tabella altrui", elencoCon({{ltTabella, T, kBruno}}), ltTabella, T, kAnna, LOCK_IN_USO},
        {"tabella dello stesso utente in altro programma", elencoCon({{ltTabella, T, kAnnaAltroProgramma}}),
         ltTabella, T, kAnna, LOCK_IN_USO},
        {"tabella propria: rientrante", elencoCon({{ltTabella, T, kAnna}}), ltTabella, T, kAnna, LOCK_CONCESSO},
        {"full altrui blocca le chiavi", elencoCon({{ltFull, QString(), kBruno}}), ltKey, X, kAnna, LOCK_FULL},
        {"full altrui blocca le condivise", elencoCon({{ltFull, QString(), kBruno}}), ltShareKey, X, kAnna,
         LOCK_FULL},
        {"full altrui blocca le tabelle", elencoCon({{ltFull, QString(), kBruno}}), ltTabella, T, kAnna, LOCK_FULL},
        {"full altrui blocca il full", elencoCon({{ltFull, QString(), kBruno}}), ltFull, QString(), kAnna,
         LOCK_FULL},
        {"full proprio: chiave concessa", elencoCon({{ltFull, QString(), kBruno}}), ltKey, X, kBruno, LOCK_CONCESSO},
        {"full proprio: tabella concessa", elencoCon({{ltFull, QString(), kBruno}}), ltTabella, T, kBruno,
         LOCK_CONCESSO},
        {"full proprio: condivisa concessa", elencoCon({{ltFull, QString(), kBruno}}), ltShareKey, X, kBruno,
         LOCK_CONCESSO},
        {"full con lock propri", elencoCon({{ltKey, X, kAnna}}), ltFull, QString(), kAnna, LOCK_ALTRI_LOCK},
        {"full con lock altrui", elencoCon({{ltTabella, T, kBruno}}), ltFull, QString(), kAnna, LOCK_ALTRI_LOCK},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(VerificaLock(c.elenco, c.tipo, c.id, c.chi), c.atteso) << c.descrizione;
}

TEST(LockRegole, IdentificativiESezioni)
{
    EXPECT_EQ(SezioneLock(ltTabella, NormalizzaIdentificativoLock(ltTabella, QStringLiteral("C:\\dati\\arc.dbf"))),
              QStringLiteral("TBL_ARC.DBF"));
    EXPECT_EQ(SezioneLock(ltTabella, NormalizzaIdentificativoLock(ltTabella, QStringLiteral("Lock_Backup"))),
              QStringLiteral("TBL_LOCK_BACKUP"));
    EXPECT_EQ(SezioneLock(ltKey, NormalizzaIdentificativoLock(ltKey, QStringLiteral("rssmra80a01h501u"))),
              QStringLiteral("KEY_RSSMRA80A01H501U"));
    // only tables are cut to their file name
    EXPECT_EQ(NormalizzaIdentificativoLock(ltKey, QStringLiteral("a:b")), QStringLiteral("A:B"));
    EXPECT_EQ(SezioneLock(ltFull, QString()), QStringLiteral("FULL_LOCK"));
}

TEST(LockRegole, VoceScrittaERigheDellaFinestra)
{
    IniFile e;
    ScriviVoceLock(e, ltShareKey, QStringLiteral("X"), QStringLiteral("Stato quadri"), kAnna, QStringLiteral("s1"));
    EXPECT_EQ(e.sectionKeys(QStringLiteral("KEY_X")),
              (QStringList{"NomeUtente", "Computer", "Sigla", "Applicazione", "Anno", "Info", "Shared", "Sessione"}));
    // a program's instance goes with its entry, and goes when another holder without one takes it
    ScriviVoceLock(e, ltKey, QStringLiteral("X"), QStringLiteral("Maschera"), kAnnaPrima, QStringLiteral("s1"));
    EXPECT_EQ(e.readString(QStringLiteral("KEY_X"), QStringLiteral("Istanza")), QStringLiteral("100-1"));
    ScriviVoceLock(e, ltShareKey, QStringLiteral("X"), QStringLiteral("Stato quadri"), kAnna, QStringLiteral("s1"));
    EXPECT_FALSE(e.valueExists(QStringLiteral("KEY_X"), QStringLiteral("Istanza")));
    // a key lock taking the entry over keeps Shared
    ScriviVoceLock(e, ltKey, QStringLiteral("X"), QStringLiteral("Maschera"), kAnnaAltroProgramma,
                   QStringLiteral("s2"));
    EXPECT_EQ(e.readString(QStringLiteral("KEY_X"), QStringLiteral("Shared")), QStringLiteral("1"));
    EXPECT_EQ(e.readString(QStringLiteral("KEY_X"), QStringLiteral("Sigla")), QStringLiteral("ZZZ"));
    ScriviVoceLock(e, ltTabella, QStringLiteral("T"), QStringLiteral("Backup"), kBruno, QStringLiteral("s3"));

    EXPECT_EQ(RigheLockRifiutato(e, ltKey, QStringLiteral("X"), LOCK_IN_USO, QString()),
              (QStringList{"  Identificativo (X) già in uso da:", "Dettaglio: Maschera", "Nome utente: anna",
                           "Computer: PC1", "Applicazione: Altro programma", "Anno: 2025"}));
    EXPECT_EQ(RigheLockRifiutato(e, ltFull, QString(), LOCK_ALTRI_LOCK, QString()),
              (QStringList{"  Attendere per la modalità esclusiva (Full Lock)", "Identificativo: X",
                           "Dettaglio: Maschera", "Nome utente: anna", "Computer: PC1",
                           "Applicazione: Altro programma", "Anno: 2025", "", "Tabella: T", "Dettaglio: Backup",
                           "Nome utente: bruno", "Computer: PC2", "Applicazione: Dazaderuvuved 770 - 2025",
                           "Anno: 2025", ""}));
    EXPECT_EQ(RigheLockRifiutato(e, ltTabella, QStringLiteral("T"), LOCK_ERRORE, QStringLiteral("##sem_db")),
              (QStringList{"  Attesa sincronizzazione semaforo", "Nome tabella: ##sem_db"}));

    // since when, told in the workstation's time; the entries above (as an older program
    // wrote them) do not say
    const QDateTime presa(QDate(2025, 3, 14), QTime(9, 5, 7), Qt::UTC);
    ScriviVoceLock(e, ltKey, QStringLiteral("Z"), QStringLiteral("Quadro ST"), kBruno, QStringLiteral("s4"),
                   QStringLiteral("12345"), presa);
    EXPECT_EQ(e.readString(QStringLiteral("KEY_Z"), QStringLiteral("Inizio")), QStringLiteral("2025-03-14T09:05:07Z"));
    EXPECT_EQ(e.readString(QStringLiteral("KEY_Z"), QStringLiteral("Vita")), QStringLiteral("12345"));
    EXPECT_EQ(RigheLockRifiutato(e, ltKey, QStringLiteral("Z"), LOCK_IN_USO, QString()),
              (QStringList{"  Identificativo (Z) già in uso da:", "Dettaglio: Quadro ST", "Nome utente: bruno",
                           "Computer: PC2", "Applicazione: Dazaderuvuved 770 - 2025", "Anno: 2025",
                           "In uso dal: " + presa.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))}));
}

// ---------------------------------------------------------------- two workstations

namespace {

class LockTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        anna = crea(kAnna);
        bruno = crea(kBruno);
    }

    void TearDown() override
    {
        ResetLocks();
        anna.reset();
        bruno.reset();
        ApplicazioneTerminata = false;
        DbTest::TearDown();
    }

    std::unique_ptr<TLockBackend> backend() const { return CreaLockBackend(db->ParametriServer(), nomeDb); }

    std::unique_ptr<TLocks> crea(const TIdentitaLock& chi) const
    {
        auto l = std::make_unique<TLocks>(backend(), chi);
        EXPECT_TRUE(l->CreaTabellaLocks());
        EXPECT_TRUE(l->ApriTabellaLocks());
        return l;
    }

    IniFile elenco()
    {
        IniFile e;
        EXPECT_TRUE(anna->LeggiElenco(e, 1000));
        return e;
    }

    // The helper process holding something as another workstation (or as another
    // program of the given holder).
    std::unique_ptr<QProcess> avviaDetentore(const QStringList& argomenti,
                                             const QStringList& chi = {QStringLiteral("carla"), QStringLiteral("PC3"),
                                                                       QStringLiteral("QRT")})
    {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(DZ_LOCK_HELPER), QStringList{server(), utente(), nomeDb} + chi + argomenti);
        EXPECT_TRUE(p->waitForStarted(30000));
        while (!p->canReadLine() && p->state() == QProcess::Running)
            p->waitForReadyRead(30000);
        EXPECT_EQ(p->readLine().trimmed(), QByteArray("pronto")) << p->readAllStandardError().toStdString();
        return p;
    }

    static void uccidi(QProcess& p)
    {
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        EXPECT_TRUE(p.waitForFinished(30000));
    }

    std::unique_ptr<TLocks> anna;
    std::unique_ptr<TLocks> bruno;
};

DZ_DB_TEST_SUITE(LockTest);

} // namespace

TEST_P(LockTest, IdentificativoVuotoNonScriveNulla)
{
    EXPECT_FALSE(StartLock(anna.get(), QString(), ltKey, QStringLiteral("info"), true));
    const auto* m = ui->last(QStringLiteral("message"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
    EXPECT_EQ(m->text, QStringLiteral("Funzione: StartLock\r\nIdentificativo non assegnato!"));
    EXPECT_TRUE(elenco().isEmpty());
    // a full lock needs none
    EXPECT_TRUE(StartLock(anna.get(), QString(), ltFull, QStringLiteral("Ripristino"), true));
    EXPECT_TRUE(elenco().sectionExists(QStringLiteral("FULL_LOCK")));
}

TEST_P(LockTest, LaSecondaPostazioneRinunciaNellaFinestra)
{
    ASSERT_TRUE(StartLock(anna.get(), QStringLiteral("rssmra80a01h501u"), ltKey, QStringLiteral("Quadro ST"), true));
    ui->retryGiveUpAfter = 3;
    ui->questionAnswers = {MR_NO, MR_YES}; // "Interrompere l'operazione?": first No, then Si
    EXPECT_FALSE(StartLock(bruno.get(), QStringLiteral("RSSMRA80A01H501U"), ltKey, QStringLiteral("Quadro SV"), true));
    EXPECT_EQ(ui->count(QStringLiteral("retry")), 2);
    EXPECT_EQ(ui->count(QStringLiteral("question")), 2);
    EXPECT_EQ(ui->last(QStringLiteral("question"))->text, QStringLiteral("Interrompere l'operazione?"));
    const auto* finestra = ui->last(QStringLiteral("retry"));
    EXPECT_TRUE(finestra->text.startsWith(
        QStringLiteral("  Identificativo (RSSMRA80A01H501U) già in uso da:\r\nDettaglio: Quadro ST\r\n"
                       "Nome utente: anna\r\nComputer: PC1")))
        << finestra->text.toStdString();
    // nothing of bruno's in the list; anna's entry untouched
    const IniFile e = elenco();
    EXPECT_EQ(e.sections(), QStringList{QStringLiteral("KEY_RSSMRA80A01H501U")});
    EXPECT_EQ(e.readString(QStringLiteral("KEY_RSSMRA80A01H501U"), QStringLiteral("NomeUtente")),
              QStringLiteral("anna"));
}

TEST_P(LockTest, SenzaPulsanteInterrompiSiAvvisaDellaPerditaDati)
{
    ASSERT_TRUE(StartLock(anna.get(), QStringLiteral("T"), ltTabella, QString(), false));
    ui->retryGiveUpAfter = 2;
    // "Si vuole procedere comunque?" Si, then "Chiudere l'applicazione?" No: the program goes on
    ui->questionAnswers = {MR_YES, MR_NO};
    EXPECT_FALSE(StartLock(bruno.get(), QStringLiteral("T"), ltTabella, QString(), false));
    ASSERT_EQ(ui->count(QStringLiteral("question")), 2);
    EXPECT_EQ(ui->shown[ui->shown.size() - 2].text,
              QStringLiteral("L'interruzione di questa operazione può provocare la perdita dei dati.\r\n"
                             "Si vuole procedere comunque?"));
    EXPECT_EQ(ui->last(QStringLiteral("question"))->text, QStringLiteral("Chiudere l'applicazione?"));
    EXPECT_FALSE(ApplicazioneTerminata);
}

TEST_P(LockTest, LaSecondaPostazioneOttieneIlLockQuandoIlPrimoLoRilascia)
{
    ASSERT_TRUE(StartLock(anna.get(), QStringLiteral("X"), ltKey, QStringLiteral("Quadro ST"), true));
    int rilasci = 0;
    // anna closes her mask while bruno's window is waiting
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(EndLock(anna.get(), QStringLiteral("X"), ltKey));
        ++rilasci;
    });
    EXPECT_TRUE(StartLock(bruno.get(), QStringLiteral("X"), ltKey, QStringLiteral("Quadro SV"), true));
    EXPECT_EQ(rilasci, 1);
    EXPECT_EQ(ui->count(QStringLiteral("retry")), 1);
    EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
    EXPECT_EQ(elenco().readString(QStringLiteral("KEY_X"), QStringLiteral("NomeUtente")), QStringLiteral("bruno"));
}

TEST_P(LockTest, IlFullLockAttendeLaListaVuota)
{
    ASSERT_EQ(anna->StartLockKey(QStringLiteral("X"), QStringLiteral("Quadro ST"), 1000), LOCK_CONCESSO);
    // the program's own locks count too
    EXPECT_EQ(anna->StartLockFull(QStringLiteral("Ripristino"), 1000), LOCK_ALTRI_LOCK);
    ui->retryGiveUpAfter = 1;
    ui->questionAnswers = {MR_YES};
    EXPECT_FALSE(StartLock(bruno.get(), QString(), ltFull, QStringLiteral("Ripristino"), true));
    EXPECT_TRUE(ui->last(QStringLiteral("retry"))->text.startsWith(
        QStringLiteral("  Attendere per la modalità esclusiva (Full Lock)\r\nIdentificativo: X\r\n")));

    ASSERT_TRUE(anna->EndLockKey(QStringLiteral("X"), 1000));
    ASSERT_EQ(bruno->StartLockFull(QStringLiteral("Ripristino"), 1000), LOCK_CONCESSO);
    EXPECT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_FULL);
    EXPECT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_FULL);
    EXPECT_EQ(anna->StartLockShareKey(QStringLiteral("X"), QString(), 1000), LOCK_FULL);
    EXPECT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_TRUE(bruno->EndLockFull(1000));
    EXPECT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_CONCESSO);
}

TEST_P(LockTest, IlRilascioDiUnLockRifiutatoNonToccaQuelloAltrui)
{
    ASSERT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_IN_USO);
    EXPECT_TRUE(bruno->EndLockTabella(QStringLiteral("T"), 1000));
    EXPECT_TRUE(bruno->EndLockKey(QStringLiteral("X"), 1000));
    EXPECT_TRUE(bruno->EndLockFull(1000));
    EXPECT_EQ(elenco().sections(), (QStringList{"TBL_T", "KEY_X"}));
    EXPECT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_IN_USO);
}

TEST_P(LockTest, ITableLockAnnidatiSiRilascianoAllUltimoRilascio)
{
    ASSERT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_TRUE(anna->EndLockTabella(QStringLiteral("T"), 1000));
    EXPECT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_IN_USO);
    ASSERT_TRUE(anna->EndLockTabella(QStringLiteral("T"), 1000));
    EXPECT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
}

// Work that opens its tables again and again in one transaction keeps their locks from the
// first opening to its end: the other workstation is refused in between, and has them after.
TEST_P(LockTest, ITableLockDiUnLavoroRestanoFinoAllaSuaFine)
{
    anna->InizioTabelleTrattenute();
    for (int giro = 0; giro < 3; ++giro) {
        ASSERT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
        ASSERT_TRUE(anna->EndLockTabella(QStringLiteral("T"), 1000));
        EXPECT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_IN_USO);
    }
    EXPECT_EQ(anna->TabelleTrattenute(), QStringList{QStringLiteral("T")});
    EXPECT_TRUE(anna->ConfermaLockPropri(1000));
    EXPECT_EQ(anna->LockPerso(ltTabella, QStringLiteral("T")), nullptr);
    ASSERT_TRUE(anna->TermineTabelleTrattenute(1000));
    EXPECT_FALSE(anna->Tiene(ltTabella, QStringLiteral("T")));
    EXPECT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
}

TEST_P(LockTest, ChiaveCondivisaRilevataDaAltroProgramma)
{
    auto altro = crea(kAnnaAltroProgramma);
    ASSERT_EQ(altro->StartLockShareKey(QStringLiteral("X"), QStringLiteral("stato quadri"), 1000), LOCK_CONCESSO);
    ASSERT_EQ(anna->StartLockKey(QStringLiteral("X"), QStringLiteral("Maschera"), 1000), LOCK_CONCESSO);
    // the entry is anna's now: the shared key's release leaves it
    EXPECT_TRUE(altro->EndLockShareKey(QStringLiteral("X"), 1000));
    EXPECT_EQ(elenco().readString(QStringLiteral("KEY_X"), QStringLiteral("Sigla")), QStringLiteral("QRT"));
    EXPECT_EQ(bruno->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_IN_USO);
    ASSERT_TRUE(anna->EndLockKey(QStringLiteral("X"), 1000));
    EXPECT_TRUE(elenco().isEmpty());
}

TEST_P(LockTest, RimuoviUserTogliSoloLeVociProprie)
{
    ASSERT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_EQ(bruno->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
    // a restart of anna's program clears what its earlier run left behind
    ASSERT_TRUE(InitLocksConBackend(backend(), kAnna));
    EXPECT_EQ(elenco().sections(), QStringList{QStringLiteral("KEY_Y")});
}

// A run going from one key to the next changes the list once: the old key goes, the new
// one is taken when free; a refused key still lets the old one go; a key held twice keeps
// its entry.
TEST_P(LockTest, IlPassaggioDaUnaChiaveAllaSuccessiva)
{
    ASSERT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(anna->PassaLockKey(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Lotto"), 1000),
              LOCK_CONCESSO);
    EXPECT_EQ(elenco().sections(), QStringList{QStringLiteral("KEY_Y")});
    EXPECT_EQ(bruno->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(anna->PassaLockKey(QStringLiteral("Y"), QStringLiteral("X"), QStringLiteral("Lotto"), 1000),
              LOCK_IN_USO);
    EXPECT_EQ(elenco().sections(), QStringList{QStringLiteral("KEY_X")});
    EXPECT_EQ(elenco().readString(QStringLiteral("KEY_X"), QStringLiteral("NomeUtente")), QStringLiteral("bruno"));
    ASSERT_EQ(anna->StartLockKey(QStringLiteral("Z"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_EQ(anna->StartLockKey(QStringLiteral("Z"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(anna->PassaLockKey(QStringLiteral("Z"), QStringLiteral("W"), QStringLiteral("Lotto"), 1000),
              LOCK_CONCESSO);
    EXPECT_EQ(bruno->StartLockKey(QStringLiteral("Z"), QString(), 1000), LOCK_IN_USO);
    EXPECT_TRUE(anna->EndLockKey(QStringLiteral("Z"), 1000));
    EXPECT_EQ(bruno->StartLockKey(QStringLiteral("Z"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(bruno->StartLockKey(QStringLiteral("W"), QString(), 1000), LOCK_IN_USO);
}

TEST_P(LockTest, LockInattiviEOperazioniNominate)
{
    // before the lock manager starts the operation locks are granted without a list
    EXPECT_TRUE(StartLockOperazione(QStringLiteral("Lock_Backup"), QStringLiteral("Backup"), true));
    EXPECT_TRUE(elenco().isEmpty());
    ASSERT_TRUE(InitLocksConBackend(backend(), kAnna));
    EXPECT_TRUE(StartLockOperazione(QStringLiteral("Lock_Backup"), QStringLiteral("Backup in corso da anna"), true));
    EXPECT_EQ(elenco().readString(QStringLiteral("TBL_LOCK_BACKUP"), QStringLiteral("Info")),
              QStringLiteral("Backup in corso da anna"));
    ui->retryGiveUpAfter = 1;
    ui->questionAnswers = {MR_YES};
    EXPECT_FALSE(StartLock(bruno.get(), QStringLiteral("lock_backup"), ltTabella, QString(), true));
    EXPECT_TRUE(EndLockOperazione(QStringLiteral("Lock_Backup")));
    EXPECT_TRUE(elenco().isEmpty());

    SetLocksActive(false);
    EXPECT_TRUE(StartLockTabellaDB(QStringLiteral("T"), QString(), false));
    EXPECT_TRUE(EndLockTabellaDB(QStringLiteral("T")));
    EXPECT_TRUE(StartLockTabelleDB({QStringLiteral("T"), QStringLiteral("U")}, QString(), false));
    EXPECT_FALSE(StartLock(QStringLiteral("T"), ltTabella, QString(), false));
    EXPECT_FALSE(EndLock(QStringLiteral("T"), ltTabella));
    EXPECT_TRUE(elenco().isEmpty());
    SetLocksActive(true);
    EXPECT_TRUE(StartLockTabelleDB({QStringLiteral("T"), QStringLiteral("U")}, QString(), false));
    EXPECT_EQ(elenco().sections(), (QStringList{"TBL_T", "TBL_U"}));
    EXPECT_TRUE(EndLockTabelleDB({QStringLiteral("T"), QStringLiteral("U")}));
    EXPECT_TRUE(elenco().isEmpty());

    DoneLocks();
    EXPECT_EQ(Locks, nullptr);
    EXPECT_TRUE(StartLockOperazione(QStringLiteral("Lock_Backup"), QString(), true));
}

TEST_P(LockTest, UnDetentoreUccisoVienePurgato)
{
    auto detentore = avviaDetentore({QStringLiteral("key"), QStringLiteral("X")});
    EXPECT_EQ(bruno->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_IN_USO);
    EXPECT_EQ(elenco().readString(QStringLiteral("KEY_X"), QStringLiteral("NomeUtente")), QStringLiteral("carla"));
    uccidi(*detentore);
    // the server may take a moment to notice that the session is gone: bruno waits in the window
    ui->retryRealTime = true;
    EXPECT_TRUE(StartLock(bruno.get(), QStringLiteral("X"), ltKey, QStringLiteral("dopo"), true));
    EXPECT_EQ(elenco().readString(QStringLiteral("KEY_X"), QStringLiteral("NomeUtente")), QStringLiteral("bruno"));
}

TEST_P(LockTest, DueProgrammiDelloStessoUtenteNonSiPrendonoLaStessaChiave)
{
    // the same program of the same user on the same computer, started twice
    auto altro = avviaDetentore({QStringLiteral("key"), QStringLiteral("X")},
                                {QStringLiteral("anna"), QStringLiteral("PC1"), QStringLiteral("QRT")});
    TIdentitaLock io = kAnna;
    io.Istanza = IstanzaProcessoLock();
    auto questo = crea(io);
    EXPECT_EQ(questo->StartLockKey(QStringLiteral("X"), QStringLiteral("Quadro ST"), 1000), LOCK_IN_USO);
    ui->retryGiveUpAfter = 1;
    ui->questionAnswers = {MR_YES};
    EXPECT_FALSE(StartLock(questo.get(), QStringLiteral("X"), ltKey, QStringLiteral("Quadro ST"), true));
    EXPECT_TRUE(ui->last(QStringLiteral("retry"))->text.contains(QStringLiteral("Nome utente: anna\r\nComputer: PC1")));
    // this program's own keys stay its own, and the other's entry untouched
    EXPECT_EQ(questo->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(questo->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_TRUE(questo->RimuoviUser(1000));
    EXPECT_EQ(elenco().sections(), QStringList{QStringLiteral("KEY_X")});
    uccidi(*altro);
    ui->retryGiveUpAfter = -1;
    ui->retryRealTime = true;
    EXPECT_TRUE(StartLock(questo.get(), QStringLiteral("X"), ltKey, QString(), true));
}

TEST_P(LockTest, UnServerNonRaggiungibileSiDiceUnaVoltaConHostEPorta)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite's locks need no server";
    TParametriServer spento = db->ParametriServer();
    spento.Host = QStringLiteral("127.0.0.1");
    spento.Porta = 1; // nothing listens there
    TLocks l(CreaLockBackend(spento, nomeDb), kAnna);
    ui->shown.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(StartLock(&l, QStringLiteral("X"), ltKey, QStringLiteral("Quadro ST"), true));
    EXPECT_FALSE(EndLock(&l, QStringLiteral("X"), ltKey));
    EXPECT_FALSE(RimuoviUserLocks(&l));
    EXPECT_EQ(ui->count(QStringLiteral("retry")), 0) << "no wait that cannot end";
    int detti = 0;
    for (const auto& m : ui->shown) {
        EXPECT_FALSE(m.text.contains(QStringLiteral("semaforo"))) << m.text.toStdString();
        if (m.text.startsWith(QStringLiteral("Server non raggiungibile: 127.0.0.1:1\r\n"))) {
            ++detti;
            EXPECT_EQ(m.kind, MSG_KIND_ERRORE);
        }
    }
    EXPECT_EQ(detti, 1);
    // the same server answering again: the lock is taken
    auto acceso = crea(kAnna);
    EXPECT_TRUE(StartLock(acceso.get(), QStringLiteral("X"), ltKey, QStringLiteral("Quadro ST"), true));
}

TEST_P(LockTest, IlSemaforoDiUnProcessoUccisoSiLibera)
{
    auto detentore = avviaDetentore({QStringLiteral("semaforo")});
    EXPECT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 100), LOCK_ERRORE);
    ui->retryGiveUpAfter = 1;
    ui->questionAnswers = {MR_YES};
    EXPECT_FALSE(StartLock(anna.get(), QStringLiteral("X"), ltKey, QString(), true));
    EXPECT_EQ(ui->last(QStringLiteral("retry"))->text,
              QStringLiteral("  Attesa sincronizzazione semaforo\r\nNome tabella: ##sem_") + nomeDb);
    uccidi(*detentore);
    ui->retryGiveUpAfter = -1;
    ui->retryRealTime = true;
    EXPECT_TRUE(StartLock(anna.get(), QStringLiteral("X"), ltKey, QString(), true));
}

// PostgreSQL: a workstation waits for the semaphore in the server's queue and has it the
// moment its holder lets it go; a wait that runs out at the list's row, held by another
// transaction once the semaphore is taken, keeps no semaphore.
TEST_P(LockTest, IlSemaforoSiAttendeInCodaENonRestaPresoAlloScadere)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite's semaphore is a file, tried again";
    ASSERT_EQ(bruno->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
    std::promise<void> preso;
    std::atomic<bool> visto{false};
    std::thread detentore([&] {
        // another workstation's backend, in the thread that uses it
        auto b = backend();
        b->ApriTabellaLocks();
        const bool mio = b->ProvaSemaforo();
        preso.set_value();
        if (!mio)
            return;
        QElapsedTimer t;
        t.start();
        while (!visto && t.elapsed() < 10000) {
            visto = b->ConnessioneLista()
                        ->Valore(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                                "current_database() and wait_event_type = 'Lock' and wait_event = "
                                                "'advisory'"))
                        .toInt()
                    > 0;
            if (!visto)
                QThread::msleep(5);
        }
        b->RilasciaSemaforo();
    });
    preso.get_future().wait();
    EXPECT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 20000), LOCK_CONCESSO);
    detentore.join();
    EXPECT_TRUE(visto) << "the semaphore was asked again, not waited for";
    ASSERT_TRUE(anna->EndLockKey(QStringLiteral("X"), 1000));

    // the list's row held by a transaction that is not a workstation's
    TUniConnection riga(db->ParametriServer(), nomeDb);
    riga.Apri();
    riga.IniziaTransazione();
    riga.Valore(QStringLiteral("select valore from ") + TDialect::QuotaNome(anna->NomeTabellaLocks())
                + QStringLiteral(" for update"));
    EXPECT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 300), LOCK_ERRORE);
    riga.Annulla();
    // anna's next change takes and lets the semaphore go once: nothing of it stays
    ASSERT_EQ(anna->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(bruno->StartLockKey(QStringLiteral("Z"), QString(), 1000), LOCK_CONCESSO);
}

namespace {

// A list that cannot be read once (a damaged row), a semaphore held elsewhere.
class TBackendGuasto : public TLockBackend {
public:
    explicit TBackendGuasto(std::unique_ptr<TLockBackend> vero) : m_vero(std::move(vero)) {}
    QString NomeSemaforo() const override { return m_vero->NomeSemaforo(); }
    QString NomeTabellaLocks() const override { return m_vero->NomeTabellaLocks(); }
    void CreaTabellaLocks() override { m_vero->CreaTabellaLocks(); }
    void ApriTabellaLocks() override { m_vero->ApriTabellaLocks(); }
    void ChiudiTabellaLocks() override { m_vero->ChiudiTabellaLocks(); }
    bool Aperta() const override { return m_vero->Aperta(); }
    bool ProvaSemaforo() override { return !semaforoOccupato && m_vero->ProvaSemaforo(); }
    bool RilasciaSemaforo() override { return m_vero->RilasciaSemaforo(); }
    QString LeggiTesto() override
    {
        if (guasti > 0) {
            --guasti;
            throw Exception(QStringLiteral("colonna valore mancante"));
        }
        return m_vero->LeggiTesto();
    }
    void ScriviTesto(const QString& testo) override
    {
        if (scrittureCadute > 0) {
            --scrittureCadute;
            throw EDatabaseError(QStringLiteral("server closed the connection unexpectedly"), TTipoErroreDB::Connessione);
        }
        m_vero->ScriviTesto(testo);
        ++scritture;
    }
    void Ricrea() override
    {
        ++ricreazioni;
        m_vero->Ricrea();
    }
    QString Sessione() override { return m_vero->Sessione(); }
    bool SessioneViva(const QString& sessione) override { return m_vero->SessioneViva(sessione); }
    QString Segno() override { return m_vero->Segno(); }
    bool SegnoVivo(const QString& segno) override { return m_vero->SegnoVivo(segno); }
    std::optional<QString> ListaScritta() override { return m_vero->ListaScritta(); }
    bool ScambiaTesto(const QString& testo, const TDomandaPassaggio* domanda,
                      std::vector<QVector<QVariant>>* risposta) override
    {
        const bool scritto = !semaforoOccupato && m_vero->ScambiaTesto(testo, domanda, risposta);
        scambi += scritto ? 1 : 0;
        return scritto;
    }
    bool InviaScambio(const QString& testo, const TDomandaPassaggio* domanda) override
    {
        if (primaDellInvio)
            std::exchange(primaDellInvio, nullptr)();
        const bool inviato = !semaforoOccupato && m_vero->InviaScambio(testo, domanda);
        invii += inviato ? 1 : 0;
        return inviato;
    }
    bool RicaviScambio(std::vector<QVector<QVariant>>* risposta) override
    {
        const bool scritto = m_vero->RicaviScambio(risposta);
        presi += scritto ? 1 : 0;
        return scritto;
    }
    int guasti = 0;
    int scambi = 0; // lists written in one statement, no semaphore's road
    int invii = 0;  // next keys asked for while the program works on
    int presi = 0;  // of those, written
    std::function<void()> primaDellInvio; // once, before the next request is sent
    // another workstation holds the semaphore beyond every wait
    bool semaforoOccupato = false;
    int ricreazioni = 0;
    int scrittureCadute = 0; // writes whose session is lost
    int scritture = 0;       // lists written by the semaphore's road

private:
    std::unique_ptr<TLockBackend> m_vero;
};

} // namespace

TEST_P(LockTest, UnaListaIlleggibileRiparteVuota)
{
    ASSERT_EQ(bruno->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
    auto guasto = std::make_unique<TBackendGuasto>(backend());
    TBackendGuasto* b = guasto.get();
    TLocks locks(std::move(guasto), kAnna);
    ASSERT_TRUE(locks.CreaTabellaLocks());
    ASSERT_TRUE(locks.ApriTabellaLocks());
    b->guasti = 1;
    EXPECT_EQ(locks.StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_ERRORE);
    EXPECT_EQ(b->ricreazioni, 1);
    ASSERT_NE(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->kind, MSG_KIND_ERRORE);
    // the next attempt works on the new, empty list
    EXPECT_EQ(locks.StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(elenco().sections(), QStringList{QStringLiteral("KEY_X")});
}

// A pass to the next key that cannot change the list (the semaphore busy beyond its
// wait) leaves the previous key held as many times as it was: the declarant still open
// on the panel stays refused to the other workstation until its last release.
TEST_P(LockTest, UnPassaggioNonRiuscitoNonLasciaLaChiave)
{
    for (const int volte : {1, 2}) {
        SCOPED_TRACE(volte);
        auto guasto = std::make_unique<TBackendGuasto>(backend());
        TBackendGuasto* b = guasto.get();
        TLocks locks(std::move(guasto), kAnna);
        ASSERT_TRUE(locks.ApriTabellaLocks());
        for (int i = 0; i < volte; ++i)
            ASSERT_EQ(locks.StartLockKey(QStringLiteral("X"), QStringLiteral("Quadro ST"), 1000), LOCK_CONCESSO);
        b->semaforoOccupato = true;
        EXPECT_EQ(locks.PassaLockKey(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Lotto"), 100),
                  LOCK_ERRORE);
        b->semaforoOccupato = false;
        // what the caller does after a failed pass: the previous key released once
        EXPECT_TRUE(locks.EndLockKey(QStringLiteral("X"), 1000));
        EXPECT_EQ(bruno->StartLockKey(QStringLiteral("X"), QString(), 1000), volte > 1 ? LOCK_IN_USO : LOCK_CONCESSO);
        EXPECT_EQ(bruno->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO) << "never taken";
        if (volte > 1) {
            EXPECT_TRUE(locks.EndLockKey(QStringLiteral("X"), 1000));
            EXPECT_EQ(bruno->StartLockKey(QStringLiteral("X"), QString(), 1000), LOCK_CONCESSO);
        }
        ASSERT_TRUE(bruno->RimuoviUser(1000));
    }
}

// A pass made in one statement from the list this workstation last wrote holds only while
// nobody changed the list since; refused, it is judged again on the list as it stands. A
// key taken and let go meanwhile, another's key, a full lock asked, a dead holder's entry,
// the lock session ended (with or without a key taken meanwhile) each get what the
// semaphore's road gives them.
TEST_P(LockTest, IlPassaggioInUnaIstruzioneVedeOgniCambioDellaLista)
{
    enum Cambio { Nessuno, PresaELasciata, Presa, FullChiesto, DetentoreMorto, VersoIlMorto, SessioneFinita,
                  SessioneFinitaEChiaveLasciata };
    const struct {
        const char* descrizione;
        Cambio cambio;
        int esito;
        bool inUnaIstruzione; // PostgreSQL
    } casi[] = {
        {"nessun cambio", Nessuno, LOCK_CONCESSO, true},
        {"la chiave presa e lasciata da un'altra postazione", PresaELasciata, LOCK_CONCESSO, true},
        {"la chiave presa da un'altra postazione", Presa, LOCK_IN_USO, false},
        {"un full lock chiesto da un'altra postazione", FullChiesto, LOCK_CONCESSO, true},
        {"il detentore di un'altra chiave morto", DetentoreMorto, LOCK_CONCESSO, true},
        {"la chiave di un detentore morto", VersoIlMorto, LOCK_CONCESSO, false},
        {"la sessione dei lock terminata", SessioneFinita, LOCK_CONCESSO, false},
        {"la sessione terminata e la chiave presa e lasciata", SessioneFinitaEChiaveLasciata, LOCK_CONCESSO, false},
    };
    const QString X = QStringLiteral("X"), Y = QStringLiteral("Y"), Z = QStringLiteral("Z"), W = QStringLiteral("W");
    for (const auto& c : casi) {
        SCOPED_TRACE(c.descrizione);
        if (!postgres() && (c.cambio == SessioneFinita || c.cambio == SessioneFinitaEChiaveLasciata))
            continue;
        ui->shown.clear();
        auto guasto = std::make_unique<TBackendGuasto>(backend());
        TBackendGuasto* b = guasto.get();
        TLocks locks(std::move(guasto), kAnna);
        ASSERT_TRUE(locks.ApriTabellaLocks());
        std::unique_ptr<QProcess> carla;
        if (c.cambio == DetentoreMorto || c.cambio == VersoIlMorto)
            carla = avviaDetentore({QStringLiteral("key"), c.cambio == VersoIlMorto ? Z : W});
        ASSERT_EQ(locks.StartLockKey(X, QString(), 1000), LOCK_CONCESSO);
        ASSERT_EQ(locks.PassaLockKey(X, Y, QStringLiteral("Lotto"), 1000), LOCK_CONCESSO);
        const int prima = b->scambi; // none where the list's row was not there yet
        EXPECT_LE(prima, postgres() ? 1 : 0);
        switch (c.cambio) {
        case Nessuno:
            break;
        case PresaELasciata:
            ASSERT_EQ(bruno->StartLockKey(Z, QString(), 1000), LOCK_CONCESSO);
            ASSERT_TRUE(bruno->EndLockKey(Z, 1000));
            break;
        case Presa:
            ASSERT_EQ(bruno->StartLockKey(Z, QString(), 1000), LOCK_CONCESSO);
            break;
        case FullChiesto:
            ASSERT_EQ(bruno->StartLockFull(QString(), 1000), LOCK_ALTRI_LOCK);
            break;
        case DetentoreMorto:
        case VersoIlMorto: {
            uccidi(*carla);
            // until the server shows the session gone
            QElapsedTimer attesa;
            attesa.start();
            while (elenco().sectionExists(QStringLiteral("KEY_") + (c.cambio == VersoIlMorto ? Z : W))
                   && attesa.elapsed() < 30000)
                QThread::msleep(20);
            break;
        }
        case SessioneFinita:
        case SessioneFinitaEChiaveLasciata:
            ASSERT_TRUE(TerminaSessioneLock(db->ParametriServer(), nomeDb, locks.Backend().Segno()));
            if (c.cambio == SessioneFinitaEChiaveLasciata) {
                ASSERT_EQ(bruno->StartLockKey(Y, QString(), 1000), LOCK_CONCESSO);
                ASSERT_TRUE(bruno->EndLockKey(Y, 1000));
            }
            break;
        }
        EXPECT_EQ(locks.PassaLockKey(Y, Z, QStringLiteral("Lotto"), 1000), c.esito);
        if (postgres()) {
            EXPECT_EQ(b->scambi - prima, c.inUnaIstruzione ? 1 : 0);
        }
        const IniFile e = elenco();
        EXPECT_FALSE(e.sectionExists(QStringLiteral("KEY_Y"))) << "the previous key let go";
        EXPECT_EQ(e.readString(QStringLiteral("KEY_Z"), QStringLiteral("NomeUtente")),
                  c.esito == LOCK_CONCESSO ? QStringLiteral("anna") : QStringLiteral("bruno"));
        if (c.esito == LOCK_CONCESSO) {
            EXPECT_EQ(e.readString(QStringLiteral("KEY_Z"), QStringLiteral("Vita")), locks.Backend().Segno());
            EXPECT_EQ(bruno->StartLockKey(Z, QString(), 1000), LOCK_IN_USO);
        }
        // every later use sees the pass: the full lock waits for it, a dead holder's key is free
        EXPECT_EQ(bruno->StartLockFull(QString(), 1000), LOCK_ALTRI_LOCK);
        if (c.cambio == DetentoreMorto) {
            EXPECT_EQ(bruno->StartLockKey(W, QString(), 1000), LOCK_CONCESSO);
        }
        QCoreApplication::processEvents();
        QStringList messaggi;
        for (const auto& m : ui->shown)
            messaggi << m.text;
        const QString detti = messaggi.join(QLatin1Char('\n'));
        if (c.cambio == SessioneFinitaEChiaveLasciata) {
            EXPECT_TRUE(detti.contains(QStringLiteral(" - Identificativo Y, ora non più in uso da nessuno")))
                << detti.toStdString();
        } else {
            EXPECT_TRUE(messaggi.isEmpty()) << detti.toStdString();
        }
        ASSERT_TRUE(locks.RimuoviUser(1000));
        ASSERT_TRUE(bruno->RimuoviUser(1000));
        EXPECT_TRUE(elenco().isEmpty());
    }
}

// A run asks for its next key while it works on the current one (PostgreSQL): the pass to
// it then only takes that answer, and the key before goes with the next such request. A
// key asked for and not passed to is let go; the lock session lost with a request on its
// way leaves the program holding what it confirms.
TEST_P(LockTest, LaChiaveSeguenteSiChiedeMentreSiLavoraSullaPrecedente)
{
    const QString X = QStringLiteral("X"), Y = QStringLiteral("Y"), Z = QStringLiteral("Z"), W = QStringLiteral("W"),
                  V = QStringLiteral("V");
    const QString lotto = QStringLiteral("Lotto");
    for (const bool sessioneFinita : {false, true}) {
        SCOPED_TRACE(sessioneFinita ? "sessione dei lock terminata" : "sessione viva");
        if (sessioneFinita && !postgres())
            continue;
        ui->shown.clear();
        auto guasto = std::make_unique<TBackendGuasto>(backend());
        TBackendGuasto* b = guasto.get();
        TLocks locks(std::move(guasto), kAnna);
        ASSERT_TRUE(locks.ApriTabellaLocks());
        ASSERT_EQ(locks.StartLockKey(X, QString(), 1000), LOCK_CONCESSO);
        ASSERT_EQ(locks.PassaLockKey(X, Y, lotto, 1000, Z), LOCK_CONCESSO);
        EXPECT_EQ(b->invii, postgres() ? 1 : 0);
        if (sessioneFinita) {
            ASSERT_TRUE(TerminaSessioneLock(db->ParametriServer(), nomeDb, locks.Backend().Segno()));
        }
        const int scambi = b->scambi;
        EXPECT_EQ(locks.PassaLockKey(Y, Z, lotto, 1000, W), LOCK_CONCESSO);
        EXPECT_TRUE(locks.Tiene(ltKey, Z));
        EXPECT_FALSE(locks.Tiene(ltKey, Y));
        if (postgres() && !sessioneFinita) {
            EXPECT_EQ(b->presi, 1) << "Z granted by the request sent ahead";
            EXPECT_EQ(b->scambi, scambi) << "no statement of its own";
        }
        if (sessioneFinita) {
            EXPECT_TRUE(locks.ConfermaLockPropri(1000));
        }
        EXPECT_EQ(bruno->StartLockKey(Z, QString(), 1000), LOCK_IN_USO);
        EXPECT_EQ(bruno->StartLockKey(X, QString(), 1000), LOCK_CONCESSO);
        ASSERT_TRUE(bruno->EndLockKey(X, 1000));
        // W, asked for, is not passed to: it goes with the pass to V, and Y with it
        EXPECT_EQ(locks.PassaLockKey(Z, V, lotto, 1000), LOCK_CONCESSO);
        for (const QString& k : {W, Y, Z}) {
            EXPECT_EQ(bruno->StartLockKey(k, QString(), 1000), LOCK_CONCESSO) << k.toStdString();
        }
        EXPECT_EQ(elenco().readString(QStringLiteral("KEY_V"), QStringLiteral("NomeUtente")), QStringLiteral("anna"));
        EXPECT_TRUE(locks.EndLockKey(V, 1000));
        ASSERT_TRUE(bruno->RimuoviUser(1000));
        EXPECT_TRUE(elenco().isEmpty());
        QStringList messaggi;
        for (const auto& m : ui->shown)
            messaggi << m.text;
        EXPECT_TRUE(messaggi.isEmpty()) << messaggi.join(QLatin1Char('\n')).toStdString();
    }
}

// A request sent ahead that another workstation's change refused: the next pass is judged
// on the list as that request found it, and the key before goes with it, in one statement.
TEST_P(LockTest, UnaRichiestaRifiutataSiGiudicaSullaListaTrovata)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite sends nothing ahead";
    const QString X = QStringLiteral("X"), Y = QStringLiteral("Y"), Z = QStringLiteral("Z"), W = QStringLiteral("W"),
                  V = QStringLiteral("V"), U = QStringLiteral("U");
    const QString lotto = QStringLiteral("Lotto");
    auto guasto = std::make_unique<TBackendGuasto>(backend());
    TBackendGuasto* b = guasto.get();
    TLocks locks(std::move(guasto), kAnna);
    ASSERT_TRUE(locks.ApriTabellaLocks());
    ASSERT_EQ(locks.StartLockKey(X, QString(), 1000), LOCK_CONCESSO);
    ASSERT_EQ(locks.PassaLockKey(X, Y, lotto, 1000, Z), LOCK_CONCESSO);
    b->primaDellInvio = [&] {
        ASSERT_EQ(bruno->StartLockKey(U, QString(), 1000), LOCK_CONCESSO);
        ASSERT_TRUE(bruno->EndLockKey(U, 1000));
    };
    ASSERT_EQ(locks.PassaLockKey(Y, Z, lotto, 1000, W), LOCK_CONCESSO);
    EXPECT_EQ(b->presi, 1);
    const int scambi = b->scambi;
    EXPECT_EQ(locks.PassaLockKey(Z, W, lotto, 1000, V), LOCK_CONCESSO);
    EXPECT_EQ(b->presi, 1) << "W's request was refused";
    EXPECT_EQ(b->scambi, scambi + 1) << "no semaphore's road";
    EXPECT_TRUE(locks.Tiene(ltKey, W));
    EXPECT_EQ(bruno->StartLockKey(W, QString(), 1000), LOCK_IN_USO);
    for (const QString& k : {X, Y, Z}) {
        EXPECT_EQ(bruno->StartLockKey(k, QString(), 1000), LOCK_CONCESSO) << k.toStdString();
    }
    ASSERT_TRUE(locks.EndLockKey(W, 1000));
    ASSERT_TRUE(bruno->RimuoviUser(1000));
    EXPECT_TRUE(elenco().isEmpty());
    EXPECT_TRUE(ui->shown.empty());
}

// A key taken or let go on the list this program last wrote is one statement, also when
// another workstation changed the list since (the list then found is judged again): the
// semaphore is held no longer than that statement. A key let go is free for the other at
// once, and a key the other took after this program's last write is still refused.
TEST_P(LockTest, UnaChiaveSiPrendeESiLasciaInUnaIstruzione)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite writes the list under the semaphore";
    const QString X = QStringLiteral("X"), Y = QStringLiteral("Y"), Z = QStringLiteral("Z"), U = QStringLiteral("U");
    auto guasto = std::make_unique<TBackendGuasto>(backend());
    TBackendGuasto* b = guasto.get();
    TLocks locks(std::move(guasto), kAnna);
    ASSERT_TRUE(locks.ApriTabellaLocks());
    ASSERT_EQ(bruno->StartLockKey(U, QString(), 1000), LOCK_CONCESSO);
    ASSERT_EQ(locks.StartLockKey(X, QString(), 1000), LOCK_CONCESSO);
    const int scritture = b->scritture;
    ASSERT_TRUE(bruno->EndLockKey(U, 1000));
    EXPECT_EQ(locks.StartLockKey(Y, QString(), 1000), LOCK_CONCESSO);
    ASSERT_EQ(bruno->StartLockKey(U, QString(), 1000), LOCK_CONCESSO);
    EXPECT_TRUE(locks.EndLockKey(X, 1000));
    EXPECT_EQ(b->scritture, scritture) << "no semaphore's road";
    EXPECT_EQ(bruno->StartLockKey(X, QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(bruno->StartLockKey(Y, QString(), 1000), LOCK_IN_USO);
    ASSERT_EQ(bruno->StartLockKey(Z, QString(), 1000), LOCK_CONCESSO);
    EXPECT_EQ(locks.StartLockKey(Z, QString(), 1000), LOCK_IN_USO);
    EXPECT_TRUE(locks.Tiene(ltKey, Y));
    EXPECT_FALSE(locks.Tiene(ltKey, Z));
    ASSERT_TRUE(locks.EndLockKey(Y, 1000));
    ASSERT_TRUE(bruno->RimuoviUser(1000));
    EXPECT_TRUE(elenco().isEmpty());
    EXPECT_TRUE(ui->shown.empty());
}

// The list's session lost under a write is no damaged list: the others' locks stay, no raw
// error is shown, and the change is made once more on a new session; lost again at once,
// the server is out of reach, said once as such.
TEST_P(LockTest, UnaSessionePersaSottoLaScritturaNonButtaLaLista)
{
    ASSERT_EQ(bruno->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
    const struct {
        int cadute;
        bool preso;
        int detti; // the lock manager's messages
    } casi[] = {{1, true, 0}, {2, false, 1}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.cadute);
        auto guasto = std::make_unique<TBackendGuasto>(backend());
        TBackendGuasto* b = guasto.get();
        TLocks locks(std::move(guasto), kAnna);
        ASSERT_TRUE(locks.CreaTabellaLocks());
        ASSERT_TRUE(locks.ApriTabellaLocks());
        b->scrittureCadute = c.cadute;
        ui->shown.clear();
        EXPECT_EQ(StartLock(&locks, QStringLiteral("X"), ltKey, QStringLiteral("Quadro ST"), true), c.preso);
        EXPECT_EQ(b->ricreazioni, 0);
        EXPECT_EQ(ui->count(QStringLiteral("retry")), 0) << "no wait that cannot end";
        int detti = 0;
        for (const auto& m : ui->shown) {
            EXPECT_EQ(m.kind, MSG_KIND_ERRORE);
            EXPECT_TRUE(m.text.startsWith(QStringLiteral("Connessione al server persa durante l'aggiornamento della "
                                                         "lista dei lock locks_%1: server closed the connection "
                                                         "unexpectedly\r\n")
                                              .arg(nomeDb)))
                << m.text.toStdString();
            ++detti;
        }
        EXPECT_EQ(detti, c.detti);
        if (!c.preso) {
            EXPECT_TRUE(StartLock(&locks, QStringLiteral("X"), ltKey, QStringLiteral("Quadro ST"), true));
        }
        QStringList sezioni = elenco().sections();
        sezioni.sort();
        EXPECT_EQ(sezioni, (QStringList{QStringLiteral("KEY_X"), QStringLiteral("KEY_Y")}));
        EXPECT_TRUE(EndLock(&locks, QStringLiteral("X"), ltKey));
    }
}

TEST_P(LockTest, LeIstruzioniDelDatabaseRispettanoILockDiTabella)
{
    esegui(QStringLiteral("create table quadro (key1 varchar(16))"));
    esegui(QStringLiteral("insert into quadro values ('A')"));
    ASSERT_TRUE(InitLocksConBackend(backend(), kAnna));
    ASSERT_EQ(bruno->StartLockTabella(QStringLiteral("quadro"), QStringLiteral("Manutenzione"), 1000), LOCK_CONCESSO);
    // anna's statement waits in the window; she gives up (and keeps the program open)
    ui->retryGiveUpAfter = 2;
    ui->questionAnswers = {MR_YES, MR_NO};
    EXPECT_FALSE(db->EseguiSQL(QStringLiteral("delete from quadro"), {QStringLiteral("quadro")}, QString(), QString(), false));
    EXPECT_EQ(valore(QStringLiteral("select count(*) from quadro")).toInt(), 1);
    ASSERT_TRUE(bruno->EndLockTabella(QStringLiteral("quadro"), 1000));

    // a table anna holds herself is served, and stays held after the statement
    ASSERT_TRUE(StartLockTabellaDB(QStringLiteral("quadro"), QStringLiteral("Ristrutturazione"), false));
    EXPECT_TRUE(db->EseguiSQL(QStringLiteral("delete from quadro"), {QStringLiteral("quadro")}, QString(), QString(), true));
    EXPECT_EQ(valore(QStringLiteral("select count(*) from quadro")).toInt(), 0);
    EXPECT_EQ(bruno->StartLockTabella(QStringLiteral("quadro"), QString(), 1000), LOCK_IN_USO);
    ASSERT_TRUE(EndLockTabellaDB(QStringLiteral("quadro")));
    EXPECT_TRUE(elenco().isEmpty());
}

namespace {

// Two workstations on a server of the test's own, which the test stops and starts again,
// logged in as the README sets up an office: logins members of the office's role, which
// they take as their own, the role owning the database.
class LockSessioneInterrotta : public LockTest {
protected:
    bool serverProprio() const override { return true; }

    void SetUp() override
    {
        LockTest::SetUp();
        if (HasFatalFailure() || !postgres())
            return;
        anna.reset();
        bruno.reset();
        esegui(TIstruzioneSQL(QStringLiteral("drop table locks_") + nomeDb));
        for (const QString& sql :
             {QStringLiteral("create role ufficio nologin createdb"),
              QStringLiteral("create role anna login in role ufficio"), QStringLiteral("alter role anna set role to ufficio"),
              QStringLiteral("create role bruno login in role ufficio"),
              QStringLiteral("alter role bruno set role to ufficio"),
              QStringLiteral("alter database ") + nomeDb + QStringLiteral(" owner to ufficio")})
            esegui(TIstruzioneSQL(sql));
        anna = crea(kAnna, QStringLiteral("anna"));
        bruno = crea(kBruno, QStringLiteral("bruno"));
    }

    std::unique_ptr<TLocks> crea(const TIdentitaLock& chi, const QString& login) const
    {
        TParametriServer p = db->ParametriServer();
        p.Utente = login;
        auto l = std::make_unique<TLocks>(CreaLockBackend(p, nomeDb), chi);
        EXPECT_TRUE(l->CreaTabellaLocks());
        EXPECT_TRUE(l->ApriTabellaLocks());
        return l;
    }

    // The lock session of anna's workstation ends while her program lives.
    void interrompi(bool riavvioServer)
    {
        if (riavvioServer) {
            ASSERT_TRUE(m_serverProprio->Ferma());
            ASSERT_TRUE(m_serverProprio->Riprendi());
            return;
        }
        // the server's administrator ends it, found by the mark it holds
        EXPECT_TRUE(TerminaSessioneLock(db->ParametriServer(), nomeDb, anna->Backend().Segno()));
    }

    // The message that told the lost locks, once the event loop delivered it.
    QString avvisoLockPersi()
    {
        QElapsedTimer attesa;
        attesa.start();
        while (attesa.elapsed() < 30000) {
            QCoreApplication::processEvents();
            for (const auto& m : ui->shown)
                if (m.text.startsWith(QStringLiteral("Il collegamento di questa postazione con la lista dei lock")))
                    return m.text;
            QThread::msleep(5);
        }
        return QString();
    }
};

DZ_DB_TEST_SUITE(LockSessioneInterrotta);

} // namespace

// A workstation whose lock session ends while it lives (the server restarted, the session
// ended by the server) keeps what it held: its next use of the list writes its entries
// anew under its new session, whichever workstation reads the list first, and the other
// workstation stays refused. A key the other took meanwhile is lost, also when the other
// let it go before: the operator is told which and who holds it now, and its release no
// longer touches the other's entry.
TEST_P(LockSessioneInterrotta, UnaPostazioneVivaTieneISuoiLockDopoLaSessioneInterrotta)
{
    if (!postgres())
        GTEST_SKIP() << "a SQLite workstation's session is its process";
    const struct {
        const char* descrizione;
        bool riavvio;
    } interruzioni[] = {{"server riavviato", true}, {"sessione terminata", false}};
    enum { TieneLeggePrima, AltraLeggePrima, AltraPrende, AltraPrendeELascia };
    const struct {
        const char* descrizione;
        int ordine;
    } ordini[] = {
        {"la postazione che tiene il lock legge per prima", TieneLeggePrima},
        {"l'altra postazione legge per prima", AltraLeggePrima},
        {"l'altra postazione prende la chiave nel frattempo", AltraPrende},
        {"l'altra postazione prende la chiave e la lascia nel frattempo", AltraPrendeELascia},
    };
    const QString X = QStringLiteral("RSSMRA80A01H501U");
    for (const auto& i : interruzioni) {
        for (const auto& o : ordini) {
            SCOPED_TRACE(std::string(i.descrizione) + ", " + o.descrizione);
            ui->shown.clear();
            ASSERT_EQ(anna->StartLockKey(X, QStringLiteral("Quadro ST"), 1000), LOCK_CONCESSO);
            ASSERT_EQ(bruno->StartLockKey(X, QString(), 1000), LOCK_IN_USO);
            const QString presa = elenco().readString(QStringLiteral("KEY_") + X, QStringLiteral("Inizio"));
            ASSERT_FALSE(presa.isEmpty());
            interrompi(i.riavvio);
            if (o.ordine == AltraLeggePrima) {
                EXPECT_EQ(bruno->StartLockKey(QStringLiteral("Z"), QString(), 1000), LOCK_CONCESSO);
            }
            if (o.ordine == AltraPrende || o.ordine == AltraPrendeELascia) {
                EXPECT_EQ(bruno->StartLockKey(X, QString(), 1000), LOCK_CONCESSO);
            }
            if (o.ordine == AltraPrendeELascia) {
                EXPECT_TRUE(bruno->EndLockKey(X, 1000));
            }
            // anna's workstation goes on: its next use of the list
            EXPECT_EQ(anna->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
            if (o.ordine == TieneLeggePrima || o.ordine == AltraLeggePrima) {
                EXPECT_EQ(bruno->StartLockKey(X, QString(), 1000), LOCK_IN_USO);
                const IniFile e = elenco();
                EXPECT_EQ(e.readString(QStringLiteral("KEY_") + X, QStringLiteral("NomeUtente")), QStringLiteral("anna"));
                EXPECT_EQ(e.readString(QStringLiteral("KEY_") + X, QStringLiteral("Inizio")), presa) << "since when stays";
                EXPECT_EQ(e.readString(QStringLiteral("KEY_") + X, QStringLiteral("Vita")), anna->Backend().Segno());
                QCoreApplication::processEvents();
                EXPECT_EQ(ui->count(QStringLiteral("message")), 0) << "nothing lost, nothing told";
            } else {
                const QString avviso = avvisoLockPersi();
                EXPECT_TRUE(avviso.contains(QStringLiteral(" - Identificativo ") + X
                                            + (o.ordine == AltraPrende ? QStringLiteral(", ora in uso da: bruno / PC2")
                                                                       : QStringLiteral(", ora non più in uso da nessuno"))))
                    << avviso.toStdString();
                EXPECT_NE(anna->LockPerso(ltKey, X), nullptr);
                EXPECT_TRUE(anna->EndLockKey(X, 1000));
                EXPECT_EQ(anna->LockPerso(ltKey, X), nullptr) << "released, no longer lost";
                if (o.ordine == AltraPrende) {
                    EXPECT_EQ(elenco().readString(QStringLiteral("KEY_") + X, QStringLiteral("NomeUtente")),
                              QStringLiteral("bruno"));
                } else {
                    EXPECT_FALSE(elenco().sectionExists(QStringLiteral("KEY_") + X)) << "nobody's";
                    EXPECT_EQ(bruno->StartLockKey(X, QString(), 1000), LOCK_CONCESSO);
                }
            }
            ASSERT_TRUE(anna->RimuoviUser(1000));
            ASSERT_TRUE(bruno->RimuoviUser(1000));
        }
    }
}

// A release that cannot be written (the server down) is never turned back into a hold:
// the lock leaves the program's counts at once and the release is written at the next use
// of the list, one key's as every entry of the program's.
// A table kept by a work while the lock session was lost, taken and let go by the other
// workstation meanwhile, is lost: the work's confirmation before its commit says so, and its
// end does not touch what the other holds.
TEST_P(LockSessioneInterrotta, UnaTabellaTrattenutaPresaDaAltriNelFrattempoEPersa)
{
    if (!postgres())
        GTEST_SKIP() << "a SQLite list is a file beside the database: no session to lose";
    anna->InizioTabelleTrattenute();
    ASSERT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_TRUE(anna->EndLockTabella(QStringLiteral("T"), 1000));
    interrompi(false);
    ASSERT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
    ASSERT_TRUE(bruno->EndLockTabella(QStringLiteral("T"), 1000));
    ASSERT_EQ(bruno->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
    EXPECT_TRUE(anna->ConfermaLockPropri(1000));
    EXPECT_NE(anna->LockPerso(ltTabella, QStringLiteral("T")), nullptr);
    EXPECT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_IN_USO) << "asked of the list";
    anna->TermineTabelleTrattenute(1000);
    EXPECT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_IN_USO) << "bruno's still";
    QCoreApplication::processEvents();
}

TEST_P(LockSessioneInterrotta, UnRilascioNonScrittoNonTornaUnLock)
{
    if (!postgres())
        GTEST_SKIP() << "a SQLite list is a file beside the database: no server goes down";
    const QString X = QStringLiteral("RSSMRA80A01H501U");
    for (const bool tutti : {false, true}) {
        SCOPED_TRACE(tutti ? "RimuoviUser" : "EndLock");
        ASSERT_EQ(anna->StartLockKey(X, QStringLiteral("Quadro ST"), 1000), LOCK_CONCESSO);
        ASSERT_EQ(anna->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
        ASSERT_TRUE(m_serverProprio->Ferma());
        ui->shown.clear();
        EXPECT_FALSE(tutti ? RimuoviUserLocks(anna.get()) : EndLock(anna.get(), X, ltKey));
        EXPECT_EQ(ui->count(QStringLiteral("retry")), 0) << "no wait that cannot end";
        ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
        EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.startsWith(QStringLiteral("Server non raggiungibile")));
        ASSERT_TRUE(m_serverProprio->Riprendi());
        // anna's next use of the list, whatever it is
        EXPECT_EQ(anna->StartLockKey(QStringLiteral("Z"), QString(), 1000), LOCK_CONCESSO);
        EXPECT_EQ(bruno->StartLockKey(X, QString(), 1000), LOCK_CONCESSO) << "released";
        EXPECT_EQ(bruno->StartLockKey(QStringLiteral("Y"), QString(), 1000), tutti ? LOCK_CONCESSO : LOCK_IN_USO);
        QCoreApplication::processEvents();
        EXPECT_EQ(ui->count(QStringLiteral("message")), 1) << "nothing lost, nothing more told";
        ASSERT_TRUE(anna->RimuoviUser(1000));
        ASSERT_TRUE(bruno->RimuoviUser(1000));
    }
}

// A full lock lost while the lock session was lost is told once, naming who holds it now or
// saying that nobody does; the work under it is refused every lock it asks for at once (no
// wait) until it lets the full lock go.
TEST_P(LockSessioneInterrotta, UnFullLockPersoSiDiceUnaVoltaEFermaIlLavoro)
{
    if (!postgres())
        GTEST_SKIP() << "a SQLite workstation's session is its process";
    const struct {
        const char* descrizione;
        bool brunoFull;
        const char* detto;
    } casi[] = {
        {"l'altra postazione prende il full lock", true, " - Full lock, ora in uso da: bruno / PC2"},
        {"l'altra postazione prende e lascia una chiave", false, " - Full lock, ora non più in uso da nessuno"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.descrizione);
        ui->shown.clear();
        ASSERT_EQ(anna->StartLockFull(QStringLiteral("Ripristino"), 1000), LOCK_CONCESSO);
        ASSERT_EQ(anna->StartLockTabella(QStringLiteral("T"), QString(), 1000), LOCK_CONCESSO);
        interrompi(false);
        if (c.brunoFull) {
            ASSERT_EQ(bruno->StartLockFull(QStringLiteral("Ripristino"), 1000), LOCK_CONCESSO);
        } else {
            ASSERT_EQ(bruno->StartLockKey(QStringLiteral("Y"), QString(), 1000), LOCK_CONCESSO);
            ASSERT_TRUE(bruno->EndLockKey(QStringLiteral("Y"), 1000));
        }
        // the work's next statement asks its table: refused at once
        EXPECT_FALSE(StartLock(anna.get(), QStringLiteral("U"), ltTabella, QStringLiteral("Ripristino"), false));
        EXPECT_FALSE(StartLock(anna.get(), QStringLiteral("V"), ltTabella, QStringLiteral("Ripristino"), false));
        EXPECT_EQ(ui->count(QStringLiteral("retry")), 0) << "no wait";
        const QString avviso = avvisoLockPersi();
        EXPECT_TRUE(avviso.contains(QString::fromUtf8(c.detto))) << avviso.toStdString();
        EXPECT_FALSE(avviso.contains(QStringLiteral("ora in uso da:  /"))) << avviso.toStdString();
        EXPECT_EQ(ui->count(QStringLiteral("message")), 1) << "told once";
        const IniFile e = elenco();
        EXPECT_FALSE(e.sectionExists(QStringLiteral("TBL_U")));
        EXPECT_EQ(e.sectionExists(QStringLiteral("FULL_LOCK")), c.brunoFull);
        // the work ends: its full lock let go, the program asks again as any other
        EXPECT_TRUE(EndLock(anna.get(), QString(), ltFull));
        EXPECT_EQ(anna->LockPerso(ltFull, QString()), nullptr);
        EXPECT_EQ(anna->StartLockTabella(QStringLiteral("U"), QString(), 1000), c.brunoFull ? LOCK_FULL : LOCK_CONCESSO);
        ASSERT_TRUE(anna->RimuoviUser(1000));
        ASSERT_TRUE(bruno->RimuoviUser(1000));
    }
}

TEST(FileInUse, LaFinestraSiChiudeQuandoIlFileSiLibera)
{
    testsupport::ScriptedUi ui;
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("dati.xml"));
    TLockFile altroProgramma(file);
    ASSERT_TRUE(altroProgramma.Prova());
    QTimer::singleShot(0, [&] { altroProgramma.Rilascia(); });
    EXPECT_FALSE(FileInUseWF(file, 1));
    ASSERT_EQ(ui->count(QStringLiteral("retry")), 1);
    EXPECT_EQ(ui->last(QStringLiteral("retry"))->text,
              QStringLiteral("Il file: \"") + file
                  + QStringLiteral("\" è già in uso da un altro utente o programma.\r\n\r\n"
                                   "Chiudere il programma che sta utilizzando il file."));

    // the operator gives up while it is still held
    ASSERT_TRUE(altroProgramma.Prova());
    ui->retryGiveUpAfter = 2;
    EXPECT_TRUE(FileInUseWF(file, 1, {QStringLiteral("Archivio in uso")}));
    EXPECT_EQ(ui->last(QStringLiteral("retry"))->text, QStringLiteral("Archivio in uso"));
}

TEST(LockListaFile, UnaListaPiuCortaNonLasciaResiduiDellaPrecedente)
{
    QTemporaryDir cartella;
    const QString db = cartella.filePath(QStringLiteral("prova.db"));
    auto b = CreaLockBackendFile(db, QStringLiteral("##sem_prova"), QStringLiteral("locks_prova"));
    b->CreaTabellaLocks();
    b->ApriTabellaLocks();
    EXPECT_EQ(b->LeggiTesto(), QString());
    b->ScriviTesto(QStringLiteral("[KEY_X]\r\nNomeUtente=anna\r\n\r\n[KEY_Y]\r\nNomeUtente=bruno\r\n"));
    b->ScriviTesto(QStringLiteral("[KEY_Y]\r\nNomeUtente=bruno\r\n"));
    EXPECT_EQ(b->LeggiTesto(), QStringLiteral("[KEY_Y]\r\nNomeUtente=bruno\r\n"));
    // a writer stopped before cutting the file: the old tail stays after the end mark
    QFile f(db + QStringLiteral("-locks_prova"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size());
    f.write("[KEY_Z]\r\nNomeUtente=carla\r\n");
    f.close();
    EXPECT_EQ(b->LeggiTesto(), QStringLiteral("[KEY_Y]\r\nNomeUtente=bruno\r\n"));
}
