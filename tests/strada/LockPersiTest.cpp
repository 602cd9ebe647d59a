// A workstation whose lock session is lost while the program works (the server's
// administrator ends it, or the server restarts) and another workstation that takes the
// declarant meanwhile, as the operator meets them in the real program on PostgreSQL, the
// office's logins members of its role as the README sets them up: a save, an opening, a
// command and a restore find the loss before they write, say it in one message and write
// nothing; a release the server could not take is written at the next use of the list.

#include "database/DbFixture.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibBackupDB.h"
#include "frame/LibApplication.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "platform/ShellOpen.h"
#include "product770/Prg770.h"
#include "product770/Prodotto770Test.h"
#include "support/ProgrammaProva.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <iostream>
#include <tuple>

using namespace test770;

namespace {

const QString ROSSI = QStringLiteral("RSSMRA80A01H501U");
const QString VERDI = QStringLiteral("VRDLGU70C03F205C");
const TIdentitaLock kBruno{QStringLiteral("bruno"), QStringLiteral("PC2"), QStringLiteral("QRT"),
                           QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025")};
const QString kInfoBruno = QStringLiteral("Identificativo già in uso dallo stato quadri");
const int ID_TELEFONO = 108;       // the registry card's "Telefono"
const int ID_DIPENDENTE = 135;     // the frontispiece's box "Lavoro dipendente"
const int NODO_FRONTESPIZIO = 100; // the tree's "FR - Frontespizio"

enum class Interruzione { Terminata, Riavvio };

const char* nome(Interruzione i)
{
    return i == Interruzione::Terminata ? "sessione dei lock terminata" : "server riavviato";
}

} // namespace

class LockPersi : public DbTest {
protected:
    // the test stops and starts its server again
    bool serverProprio() const override { return true; }

    void SetUp() override
    {
        DbTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!postgres())
            GTEST_SKIP() << "a SQLite workstation's lock session is its process";
        // the README's office: the role owns the databases, its logins take it as their own
        for (const char* sql :
             {"create role ufficio nologin createdb", "create role anna login in role ufficio",
              "alter role anna set role to ufficio", "create role bruno login in role ufficio",
              "alter role bruno set role to ufficio"})
            esegui(TIstruzioneSQL(QString::fromLatin1(sql)));
        testsupport::InstallaProgrammaProva(cartella.path(), QStringLiteral(DZ_DATA_DIR), app);
        if (HasFatalFailure())
            return;
        // anna's program makes the database at its start, the office's
        db.reset();
        {
            TUniDB manutenzione;
            ASSERT_TRUE(manutenzione.ConnettiServer(server(), utente(), QString(), authentication()));
            ASSERT_TRUE(manutenzione.EliminaDatabase(nomeDb));
        }
        opener = SetShellOpener([](const QUrl&) { return true; });
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& m : ui->shown)
                std::cerr << m.what.toStdString() << ": " << m.text.toStdString() << "\n";
        bruno.reset();
        SetShellOpener(opener);
        ResetFrameHooks();
        ResetFrameGlobals();
        DbTest::TearDown();
    }

    TParametriServer parametri(const QString& login) const
    {
        const testsupport::PgServer pg = testsupport::TestPgServer();
        TParametriServer p;
        p.Motore = TMotoreDB::PostgreSQL;
        p.Host = pg.host;
        p.Porta = pg.port;
        p.Utente = login;
        return p;
    }

    // anna's program started on the office's server as anna; the script runs in its loop
    // with ROSSI MARIO and VERDI LUIGI on file, and the other workstation, bruno's, started.
    void avvia(const std::function<void()>& nelCiclo)
    {
        const THandleEventCallBack prodotto = [this, nelCiclo](unsigned msg, int w, int l, THandleEventParams& p) {
            const int r = PrgHandleEvent(msg, w, l, p);
            if (msg == MSG_INIT_APP) {
                FrameHooks().CheckConnessioneInternet = [](const QString&) { return false; };
                const auto crea = FrameHooks().CreaConnessioneSQLServer;
                FrameHooks().CreaConnessioneSQLServer = [this, crea] {
                    PrgConf.DBParams.Server = server();
                    PrgConf.DBParams.Username = QStringLiteral("anna");
                    PrgConf.DBParams.Authentication = 1;
                    PrgConf.DBParams.LoginModificato = true;
                    PrgConf.DBParams.Database = nomeDb;
                    return crea();
                };
            } else if (msg == MSG_RUN_PRG) {
                QTimer::singleShot(0, MainForm, [this, nelCiclo] {
                    for (const auto& [codice, cognome, nome] :
                         {std::tuple{ROSSI, "ROSSI", "MARIO"}, std::tuple{VERDI, "VERDI", "LUIGI"}}) {
                        EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) "
                                                                "values (?, ?, ?)"),
                                                 {codice, QLatin1String(cognome), QLatin1String(nome)}));
                        EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, nome, "
                                                                "tipoinvio) values (?, ?, ?, '1')"),
                                                 {codice, QLatin1String(cognome), QLatin1String(nome)}));
                    }
                    bruno = std::make_unique<TLocks>(CreaLockBackend(parametri(QStringLiteral("bruno")), nomeDb), kBruno);
                    EXPECT_TRUE(bruno->ApriTabellaLocks());
                    nelCiclo();
                    processa();
                    MainForm->close();
                });
            }
            return r;
        };
        std::vector<char*> argv{const_cast<char*>("dazaderuvuved770"), const_cast<char*>("/NOSPLASH"), nullptr};
        ASSERT_EQ(RunFramework(prodotto, 2, argv.data()), 0);
    }

    // The code typed in the declarant box and confirmed: opened under its lock.
    void apriDichiarante(const QString& codice)
    {
        QLineEdit* box = MainForm->EditDichiarante;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, codice);
        QTest::keyClick(box, Qt::Key_Return);
        processa();
        ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, codice);
    }

    // anna's lock session lost while her program lives.
    void interrompi(Interruzione i)
    {
        if (i == Interruzione::Riavvio) {
            ASSERT_TRUE(m_serverProprio->Ferma());
            ASSERT_TRUE(m_serverProprio->Riprendi());
            return;
        }
        // the server's administrator ends it, found by the mark it holds
        ASSERT_TRUE(TerminaSessioneLock(parametri(utente()), nomeDb, Locks->Backend().Segno()));
    }

    // The other workstation opens the declarant on its panel (and may change it).
    void brunoApre(const QString& codice)
    {
        ASSERT_EQ(bruno->StartLockShareKey(codice, kInfoBruno, 1000), LOCK_CONCESSO)
            << "the lost session's entry is free to take";
    }
    void brunoScrive(const QString& codice, const QString& telefono)
    {
        TUniConnection c(parametri(QStringLiteral("bruno")), nomeDb);
        c.Apri();
        c.Esegui(QStringLiteral("update au_2025 set telefono = ? where key1 = ?"), {telefono, codice});
    }
    QString telefono(const QString& codice)
    {
        TUniConnection c(parametri(utente()), nomeDb);
        c.Apri();
        return c.Valore(QStringLiteral("select coalesce(telefono, '') from au_2025 where key1 = ?"), {codice})
            .toString()
            .trimmed();
    }
    QString titolare(const QString& codice)
    {
        IniFile e;
        EXPECT_TRUE(bruno->LeggiElenco(e, 1000));
        return e.readString(QStringLiteral("KEY_") + codice, QStringLiteral("NomeUtente"));
    }

    // The messages shown from the given point on.
    QStringList messaggiDa(size_t da)
    {
        QStringList r;
        for (size_t i = da; i < ui->shown.size(); ++i)
            if (ui->shown[i].what == QLatin1String("message"))
                r << ui->shown[i].text;
        return r;
    }

    // The declarant's registry card, from the panel's "Modifica".
    void schedaAnagrafica(const std::function<void(TMaskForm&)>& script)
    {
        ui->dialogScripts.push_back(sullaMaschera(script));
        MainForm->ButtonApriAnagraficaUnicaDichiarante->trigger();
        processa();
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the registry card opened";
        ui->dialogScripts.clear();
    }

    // "Salva" pressed: the messages it showed.
    QStringList salva(TMaskForm& f)
    {
        const size_t prima = ui->shown.size();
        f.Bottone(bmSalva)->trigger();
        processa();
        return messaggiDa(prima);
    }

    QTreeWidgetItem* nodo(int codiceMaschera)
    {
        QTreeWidget* t = MainForm->TreeListQuadri;
        for (int g = 0; g < t->topLevelItemCount(); ++g)
            for (int c = 0; c < t->topLevelItem(g)->childCount(); ++c)
                if (int(t->topLevelItem(g)->child(c)->data(0, Qt::UserRole).toUInt() & 0xFFFFu) == codiceMaschera)
                    return t->topLevelItem(g)->child(c);
        ADD_FAILURE() << "tree node of mask " << codiceMaschera;
        return nullptr;
    }

    QString app;
    ShellOpener opener;
    std::unique_ptr<TLocks> bruno;
};
DZ_DB_TEST_SUITE(LockPersi);

// The registry card of the declarant open; the lock session lost; the other workstation
// opens the declarant; the operator types a telephone number and presses "Salva": nothing
// is saved, one message says why and what to do, what was typed stays, and the card saves
// nothing more, saying so at each "Salva". The declarant goes from the panel.
TEST_P(LockPersi, ASaveAfterALostLockSessionWritesNothingAndSaysWhyOnce)
{
    avvia([&] {
        for (const Interruzione i : {Interruzione::Terminata, Interruzione::Riavvio}) {
            SCOPED_TRACE(nome(i));
            apriDichiarante(ROSSI);
            const size_t inizio = ui->shown.size();
            schedaAnagrafica([&](TMaskForm& f) {
                interrompi(i);
                brunoApre(ROSSI);
                scrivi(f, ID_TELEFONO, QStringLiteral("0612345"));
                const QStringList detti = salva(f);
                ASSERT_EQ(detti.size(), 1) << detti.join(QStringLiteral("\n---\n")).toStdString();
                EXPECT_TRUE(detti[0].startsWith(
                    QStringLiteral("Il quadro non è stato salvato: i dati inseriti sono rimasti nella maschera.\r\n"
                                   "Il collegamento di questa postazione con la lista dei lock si è interrotto")))
                    << detti[0].toStdString();
                EXPECT_TRUE(detti[0].contains(" - Identificativo condiviso " + ROSSI + ", ora in uso da: bruno / PC2"))
                    << detti[0].toStdString();
                EXPECT_FALSE(detti[0].contains(QStringLiteral("Salvando di nuovo"))) << detti[0].toStdString();
                EXPECT_EQ(campo(f, ID_TELEFONO)->AsString().trimmed(), QStringLiteral("0612345"));
                EXPECT_TRUE(f.QuadroSolaConsultazione());
                processa();
                EXPECT_EQ(messaggiDa(inizio).count(detti[0]), 1) << "told once";
                // a second "Salva" says why it does not save
                const QStringList ancora = salva(f);
                ASSERT_EQ(ancora.size(), 1);
                EXPECT_TRUE(ancora[0].startsWith(QStringLiteral("Il quadro non è stato salvato: è in sola consultazione")))
                    << ancora[0].toStdString();
                EXPECT_TRUE(ancora[0].contains(ROSSI + ", ora in uso da: bruno / PC2")) << ancora[0].toStdString();
            });
            EXPECT_EQ(telefono(ROSSI), QString()) << "nothing saved";
            EXPECT_EQ(titolare(ROSSI), QStringLiteral("bruno")) << "the other's lock untouched";
            EXPECT_TRUE(PrgConf.CurrDich.CodFiscReale.isEmpty()) << "the declarant let go";
            EXPECT_EQ(MainForm->EditDichiarante->text(), ROSSI) << "its code stays in the box";
            ASSERT_TRUE(bruno->RimuoviUser(1000));
        }
    });
}

// With the lock session lost and the declarant taken by the other workstation, the
// frontispiece double-clicked in the tree does not open, and a command of the ribbon
// does not run: one message names the declarant and who holds it, and the panel lets it go.
TEST_P(LockPersi, NothingOpensOrRunsOnADeclarantTakenWhileTheLockSessionWasLost)
{
    avvia([&] {
        for (const Interruzione i : {Interruzione::Terminata, Interruzione::Riavvio}) {
            for (const bool comando : {false, true}) {
                SCOPED_TRACE(std::string(nome(i)) + (comando ? ", comando" : ", frontespizio"));
                apriDichiarante(ROSSI);
                interrompi(i);
                brunoApre(ROSSI);
                const size_t prima = ui->shown.size();
                bool aperto = false;
                ui->dialogScripts.push_back([&aperto](QDialog&) {
                    aperto = true;
                    return int(QDialog::Rejected);
                });
                if (comando) {
                    MainForm->ButtonStatoCompilazione->trigger();
                } else {
                    QTreeWidgetItem* fr = nodo(NODO_FRONTESPIZIO);
                    ASSERT_NE(fr, nullptr);
                    emit MainForm->TreeListQuadri->itemDoubleClicked(fr, 0);
                }
                processa();
                ui->dialogScripts.clear();
                EXPECT_FALSE(aperto) << "no window";
                const QStringList detti = messaggiDa(prima);
                ASSERT_EQ(detti.size(), 1) << detti.join(QStringLiteral("\n---\n")).toStdString();
                if (!comando) {
                    EXPECT_TRUE(detti[0].startsWith(QStringLiteral("Il quadro non è stato aperto.\r\n")))
                        << detti[0].toStdString();
                }
                EXPECT_TRUE(detti[0].contains(" - Identificativo condiviso " + ROSSI + ", ora in uso da: bruno / PC2"))
                    << detti[0].toStdString();
                EXPECT_TRUE(PrgConf.CurrDich.CodFiscReale.isEmpty()) << "the declarant let go";
                EXPECT_EQ(titolare(ROSSI), QStringLiteral("bruno"));
                ASSERT_TRUE(bruno->RimuoviUser(1000));
            }
        }
    });
}

// The other workstation takes the declarant while the lock session is lost, changes it and
// lets it go: the key counts as lost all the same. The save on the card open since before
// writes nothing over the other's change and says the declarant is nobody's now; opened
// again, the card reads what the other saved.
TEST_P(LockPersi, ADeclarantTakenAndLetGoMeanwhileIsLostAndReadAgain)
{
    avvia([&] {
        for (const Interruzione i : {Interruzione::Terminata, Interruzione::Riavvio}) {
            SCOPED_TRACE(nome(i));
            const QString suo = i == Interruzione::Terminata ? QStringLiteral("0611111") : QStringLiteral("0622222");
            apriDichiarante(ROSSI);
            schedaAnagrafica([&](TMaskForm& f) {
                interrompi(i);
                brunoApre(ROSSI);
                brunoScrive(ROSSI, suo);
                ASSERT_TRUE(bruno->EndLockShareKey(ROSSI, 1000));
                scrivi(f, ID_TELEFONO, QStringLiteral("0612345"));
                const QStringList detti = salva(f);
                ASSERT_EQ(detti.size(), 1) << detti.join(QStringLiteral("\n---\n")).toStdString();
                EXPECT_TRUE(detti[0].contains(" - Identificativo condiviso " + ROSSI + ", ora non più in uso da nessuno"))
                    << detti[0].toStdString();
                EXPECT_TRUE(f.QuadroSolaConsultazione());
            });
            EXPECT_EQ(telefono(ROSSI), suo) << "the other's change kept";
            EXPECT_TRUE(PrgConf.CurrDich.CodFiscReale.isEmpty());
            // opened again: under its lock, as the other left it
            apriDichiarante(ROSSI);
            schedaAnagrafica([&](TMaskForm& f) {
                EXPECT_FALSE(f.QuadroSolaConsultazione());
                EXPECT_EQ(campo(f, ID_TELEFONO)->AsString().trimmed(), suo);
            });
            EXPECT_EQ(bruno->StartLockShareKey(ROSSI, kInfoBruno, 1000), LOCK_IN_USO);
        }
    });
}

// The frontispiece open, the server restarted, the other workstation opens the declarant,
// the operator ticks a box and presses "Salva": one box, what happened and what to do.
TEST_P(LockPersi, OneBoxForASaveRefusedAfterAServerRestart)
{
    avvia([&] {
        apriDichiarante(ROSSI);
        ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
            interrompi(Interruzione::Riavvio);
            brunoApre(ROSSI);
            TMaskObj* casella = campo(f, ID_DIPENDENTE);
            ASSERT_NE(casella, nullptr);
            casella->InputControl()->setFocus();
            QTest::keyClick(casella->InputControl(), Qt::Key_Space);
            processa();
            const size_t prima = ui->shown.size();
            const int domande = ui->count(QStringLiteral("question"));
            const QStringList detti = salva(f);
            EXPECT_EQ(ui->count(QStringLiteral("question")), domande) << "no connection box";
            ASSERT_EQ(detti.size(), 1) << detti.join(QStringLiteral("\n---\n")).toStdString();
            EXPECT_TRUE(detti[0].startsWith(QStringLiteral("Il quadro non è stato salvato")));
            EXPECT_TRUE(detti[0].contains(QStringLiteral("Riaprirli quando saranno liberi"))) << detti[0].toStdString();
            EXPECT_EQ(ui->shown.size(), prima + 1);
        }));
        emit MainForm->TreeListQuadri->itemDoubleClicked(nodo(NODO_FRONTESPIZIO), 0);
        processa();
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the frontispiece opened";
        ui->dialogScripts.clear();
    });
}

// A declarant let go while the server is down: the release the server could not take is
// never written back as the program's lock; the program's next use of the list writes it,
// and the other workstation is granted the declarant.
TEST_P(LockPersi, AReleaseNotWrittenIsWrittenAtTheNextUseOfTheList)
{
    avvia([&] {
        apriDichiarante(ROSSI);
        ASSERT_TRUE(m_serverProprio->Ferma());
        // the declarant let go (as opening another or leaving the panel does first) while
        // the server answers nothing; every wait offered the operator gives up
        ui->questionAnswers = std::deque<int>(20, MR_NO);
        ui->retryGiveUpAfter = 1;
        MainForm->ChiudiDichiarante();
        EXPECT_TRUE(PrgConf.CurrDich.CodFiscReale.isEmpty()) << "let go all the same";
        ASSERT_TRUE(m_serverProprio->Riprendi());
        ui->questionAnswers.clear();
        ui->retryGiveUpAfter = -1;
        const size_t prima = ui->shown.size();
        apriDichiarante(VERDI);
        EXPECT_TRUE(messaggiDa(prima).isEmpty()) << messaggiDa(prima).join(QStringLiteral("\n---\n")).toStdString();
        EXPECT_EQ(bruno->StartLockShareKey(ROSSI, kInfoBruno, 1000), LOCK_CONCESSO);
        EXPECT_EQ(bruno->StartLockShareKey(VERDI, kInfoBruno, 1000), LOCK_IN_USO);
    });
}

// A restore from an XML set runs under the full lock; the lock session lost on its way and
// the other workstation takes the full lock: the restore stops as after any failure, with
// nothing changed, and the loss is told once, naming who holds the full lock.
TEST_P(LockPersi, ARestoreWhoseFullLockWasLostStopsWithNothingChanged)
{
    avvia([&] {
        const QString set = cartella.filePath(QStringLiteral("set-xml"));
        ASSERT_TRUE(QDir().mkpath(set));
        ui->fileAnswers.push_back(set);
        BackupDatabaseInXML();
        ASSERT_FALSE(QDir(set).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());
        // changed after the backup: a restore that went through would bring it back
        ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("update au_2025 set telefono = '0633333' where key1 = ?"),
                                             {ROSSI})));
        bool interrotta = false;
        ui->onProgressEvent = [&](const QString& e) {
            if (interrotta || !e.contains(QStringLiteral("Caricamento file xml")))
                return;
            interrotta = true;
            interrompi(Interruzione::Terminata);
            EXPECT_EQ(bruno->StartLockFull(QStringLiteral("Restore database xml in corso..."), 1000), LOCK_CONCESSO);
        };
        const size_t prima = ui->shown.size();
        ui->fileAnswers.push_back(set);
        ui->questionAnswers.push_back(MR_YES); // "Continuare con il restore del database ..."
        RestoreDatabaseInXML();
        processa();
        ui->onProgressEvent = nullptr;
        EXPECT_TRUE(interrotta);
        EXPECT_EQ(telefono(ROSSI), QStringLiteral("0633333")) << "nothing restored";
        // the loss, then the restore's own failure: no report of the statement it stopped
        const QStringList detti = messaggiDa(prima);
        ASSERT_EQ(detti.size(), 2) << detti.join(QStringLiteral("\n---\n")).toStdString();
        EXPECT_TRUE(detti[0].startsWith(QStringLiteral("Il collegamento di questa postazione con la lista dei lock")));
        EXPECT_TRUE(detti[0].contains(QStringLiteral(" - Full lock, ora in uso da: bruno / PC2"))) << detti[0].toStdString();
        EXPECT_TRUE(detti[1].contains(QStringLiteral("in formato XML non completato"))) << detti[1].toStdString();
        EXPECT_TRUE(detti[1].contains(QStringLiteral("Nessuna tabella è stata modificata"))) << detti[1].toStdString();
        IniFile e;
        ASSERT_TRUE(bruno->LeggiElenco(e, 1000));
        EXPECT_EQ(e.readString(QStringLiteral("FULL_LOCK"), QStringLiteral("NomeUtente")), QStringLiteral("bruno"));
        ASSERT_TRUE(bruno->EndLockFull(1000));
    });
}
