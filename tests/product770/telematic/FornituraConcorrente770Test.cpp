// "Generazione" while another workstation works on the same archive, on both engines,
// through the program's own supply, batch window and lock manager: the file carries each
// declaration as it is stored when its turn comes (its lock held by the supply), whatever
// the other workstation saved, deleted or took the verified flag off before, with or
// without a lock of its own and however long before; it equals the supply written
// afterwards from the archive left still. A declaration no longer verified is left out
// and named.

#include "CodiciFiscali770.h"
#include "Generazione770Test.h"
#include "Prodotto770Test.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/engine/LibDB.h"
#include "database/engine/RegistroModifiche.h"
#include "database/schema/LibDbSchema.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/engine/UniConnection.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibMenuComune.h"
#include "product770/telematic/Telematico770.h"
#include "support/AltroProgramma.h"
#include "support/LetturaFornitura.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibServiziTelematici.h"
#include "telematic/RegistroTelematici.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>

using namespace test770;
using testsupport::AltroProgramma;

namespace {

const QString INTERMEDIARIO = QStringLiteral("BNCGNN60M12L219E");

class FornituraConcorrente770 : public Generazione770Test {
protected:
    void SetUp() override
    {
        Generazione770Test::SetUp();
        if (HasFatalFailure())
            return;
        PreparaGenerazione(INTERMEDIARIO);
        if (HasFatalFailure())
            return;
        for (int i = 1; i <= 3; ++i)
            d << codici770::PartitaIva(i);
        // the other workstation: a session and a lock manager of its own
        altra = std::make_unique<TUniConnection>(db->ParametriServer(), nomeDb);
        altra->Apri();
        bruno = std::make_unique<TLocks>(CreaLockBackend(db->ParametriServer(), nomeDb),
                                         TIdentitaLock{"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
        ASSERT_TRUE(bruno->ApriTabellaLocks());
    }
    void TearDown() override
    {
        ui->onProgressEvent = {};
        AbilitaDBMonitor(false);
        chiudiRumore();
        bruno.reset();
        altra.reset();
        AzzeraIntermediarioAttivo();
        ResetComandiPrg();
        Generazione770Test::TearDown();
    }

    void inserisci(TUniConnection& c, const QString& tabella, const QStringList& colonne, const QVariantList& valori)
    {
        c.Esegui(QStringLiteral("insert into %1 (%2) values (%3)")
                     .arg(tabella, colonne.join(QLatin1Char(',')), QStringList(colonne.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                 valori);
    }
    void sx(TUniConnection& c, const QString& cf)
    {
        inserisci(c, QStringLiteral("tbl_2025_sx"), {"key1", "key2", "sx001001", "sx001002"}, {cf, 1, 250.0, 40.25});
    }
    // D1-D3: a registry card with its "Altri dati" (activity 111111), a verified frontispiece
    // naming a signer, one ST row of 100,50; D1 and D3 one SX row. Each signer has a card of
    // its own.
    void archivio()
    {
        TUniConnection& c = *db->Connessione();
        for (const char* t : {"au_2025", "au_2025_altro", "tbl_2025_fr", "tbl_2025_st", "tbl_2025_sx"})
            c.Esegui(QStringLiteral("delete from ") + QLatin1String(t));
        for (qsizetype i = 0; i < d.size(); ++i) {
            inserisci(c, QStringLiteral("au_2025_altro"), {"key1", "cod_att_"}, {d[i], QStringLiteral("111111")});
            inserisci(c, QStringLiteral("au_2025"), {"key1", "cogn_rag_s", "nome", "datanascit", "luogonasci", "prov_nasci", "sesso"},
                      {firmatario(i), QStringLiteral("VERDI"), QStringLiteral("LUIGIA"), QDate(1975, 3, 1),
                       QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("F")});
            inserisci(c, QStringLiteral("au_2025"), {"key1", "cogn_rag_s", "email", "fax"},
                      {d[i], QStringLiteral("SOCIETA %1 SRL").arg(i + 1), QStringLiteral("posta@esempio.it"),
                       QStringLiteral("0612345")});
            inserisci(c, QStringLiteral("tbl_2025_fr"),
                      {"key1", "cognome", "tipoinvio", "key4", "key20", "cfrappr", "codcarica", "datacarica"},
                      {d[i], QStringLiteral("SOCIETA %1 SRL").arg(i + 1), QStringLiteral("1"), INTERMEDIARIO,
                       QStringLiteral("X"), firmatario(i), QStringLiteral("1"), QDate(2020, 6, 30)});
            inserisci(c, QStringLiteral("tbl_2025_st"),
                      {"key1", "key2", "stscelta", "stxxx001a", "stxxx001b", "stxxx002", "stxxx007", "stxxx011", "stxxx014"},
                      {d[i], 1, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.5, 100.5,
                       QStringLiteral("1001"), QDate(2024, 2, 16)});
            if (i != 1)
                sx(c, d[i]);
        }
    }
    // "Generazione" of every verified declaration into the file named, the batch window
    // ticking them all; dopoIlPrimo runs once the first declaration is written, while the
    // supply still holds its lock and no other.
    QByteArray genera(const QString& nome, const std::function<void()>& dopoIlPrimo = {})
    {
        bool fatto = false;
        ui->onProgressEvent = [&](const QString& e) {
            if (e != QLatin1String("close"))
                return;
            if (aOgniTurno)
                aOgniTurno();
            if (dopoIlPrimo && !fatto) {
                fatto = true;
                dopoIlPrimo();
            }
        };
        ui->inputAnswers.push_back(nome);
        ui->dialogScripts.push_back(elaboraTutte());
        EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
        ui->onProgressEvent = {};
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
        EXPECT_TRUE(!dopoIlPrimo || fatto) << "the other workstation had its turn";
        QFile f(PrgConf.Dirs.TelematiciTemp + nome);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome.toStdString();
        return f.readAll();
    }
    // The other workstation saves as its mask does: under the declarant's lock, or
    // (senzaLock) as a writer that takes none.
    void altrove(const QString& cf, bool senzaLock, const std::function<void(TUniConnection&)>& salva)
    {
        if (!senzaLock) {
            ASSERT_EQ(bruno->StartLockKey(cf, QStringLiteral("Frontespizio"), 1000), LOCK_CONCESSO) << cf.toStdString();
        }
        salva(*altra);
        if (!senzaLock) {
            EXPECT_TRUE(bruno->EndLockKey(cf, 1000));
        }
    }
    // What the office does beside a supply without touching anything it reads: a commit to a
    // table of its own, another workstation's lock taken and let go and, on PostgreSQL, a
    // commit in another database of the server.
    void rumore()
    {
        if (!m_rumore) {
            altra->Esegui(QStringLiteral("create table if not exists rumore_ufficio (n integer)"));
            if (postgres()) {
                m_altroDb = testsupport::UniqueName(QStringLiteral("altro"));
                ASSERT_TRUE(db->CreaDatabase(m_altroDb));
                m_altroServer = std::make_unique<TUniConnection>(db->ParametriServer(), m_altroDb);
                m_altroServer->Apri();
                m_altroServer->Esegui(QStringLiteral("create table rumore (n integer)"));
            }
            m_rumore = true;
        }
        altra->Esegui(QStringLiteral("insert into rumore_ufficio (n) values (1)"));
        const QString chiave = QStringLiteral("ALTRO%1").arg(++m_commitRumore);
        EXPECT_EQ(bruno->StartLockKey(chiave, QStringLiteral("Stampa"), 1000), LOCK_CONCESSO);
        EXPECT_TRUE(bruno->EndLockKey(chiave, 1000));
        if (m_altroServer)
            m_altroServer->Esegui(QStringLiteral("insert into rumore (n) values (1)"));
    }
    void chiudiRumore()
    {
        if (m_altroServer) {
            m_altroServer->Chiudi();
            m_altroServer.reset();
            db->EliminaDatabase(m_altroDb);
        }
    }
    // N declarants, each with a registry card, a verified frontispiece naming its signer
    // (Comune: one signer for all) and one ST row of 100,50; the signers' cards. By
    // declarant, its signer.
    QHash<QString, QString> dichiaranti(int N, const QString& Comune = {})
    {
        TUniConnection& c = *db->Connessione();
        for (const char* t : {"au_2025", "au_2025_altro", "tbl_2025_fr", "tbl_2025_st", "tbl_2025_sx"})
            c.Esegui(QStringLiteral("delete from ") + QLatin1String(t));
        std::vector<QVariantList> au, persone, fr, st;
        QHash<QString, QString> firmatari;
        for (int i = 1; i <= N; ++i) {
            const QString cf = codici770::PartitaIva(i);
            const QString f = Comune.isEmpty() ? firmatario(i) : Comune;
            firmatari.insert(cf, f);
            au.push_back({cf, QStringLiteral("SOCIETA %1 SRL").arg(i), QStringLiteral("posta@esempio.it")});
            if (Comune.isEmpty() || i == 1)
                persone.push_back({f, QStringLiteral("VERDI"), QStringLiteral("LUIGIA"), QDate(1975, 3, 1),
                                   QStringLiteral("ROMA"), QStringLiteral("RM"), QStringLiteral("F")});
            fr.push_back({cf, QStringLiteral("1"), INTERMEDIARIO, QStringLiteral("X"), f, QStringLiteral("1"),
                          QDate(2020, 6, 30)});
            st.push_back({cf, 1, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.5, 100.5,
                          QStringLiteral("1001"), QDate(2024, 2, 16)});
        }
        c.IniziaTransazione();
        c.EseguiLotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, email) values (?, ?, ?)"), au);
        c.EseguiLotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome, datanascit, luogonasci, "
                                     "prov_nasci, sesso) values (?, ?, ?, ?, ?, ?, ?)"),
                      persone);
        c.EseguiLotto(QStringLiteral("insert into tbl_2025_fr (key1, tipoinvio, key4, key20, cfrappr, codcarica, "
                                     "datacarica) values (?, ?, ?, ?, ?, ?, ?)"),
                      fr);
        c.EseguiLotto(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx001a, stxxx001b, stxxx002, "
                                     "stxxx007, stxxx011, stxxx014) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      st);
        c.Conferma();
        return firmatari;
    }
    // The summary says as many declarations inserted as the file holds.
    void riepilogoComeIlFile(const QString& riepilogo, const QByteArray& file)
    {
        const lettura::Fornitura letta = lettura::LeggiFornitura(file);
        if (riepilogo.contains(QStringLiteral("dichiarazioni inserite nel file"))) {
            EXPECT_TRUE(riepilogo.contains(QStringLiteral("%1 dichiarazioni inserite nel file").arg(letta.Dichiarazioni.size())))
                << riepilogo.toStdString();
        }
    }
    const lettura::Dichiarazione* dichiarazione(const lettura::Fornitura& f, const QString& cf)
    {
        for (const lettura::Dichiarazione& x : f.Dichiarazioni)
            if (x.CodiceFiscale == cf)
                return &x;
        return nullptr;
    }

    QStringList d;
    // each declarant's signer, with a card of its own
    static QString firmatario(qsizetype i) { return codici770::CodiceFiscalePersona(7 + int(i)); }
    std::unique_ptr<TUniConnection> altra;
    std::unique_ptr<TLocks> bruno;
    // Runs at the end of every declaration's turn, before dopoIlPrimo.
    std::function<void()> aOgniTurno;
    bool m_rumore = false;
    int m_commitRumore = 0;
    QString m_altroDb;
    std::unique_ptr<TUniConnection> m_altroServer;
};

DZ_DB_TEST_SUITE(FornituraConcorrente770);

// After the first declaration is written, the other workstation saves a later declaration;
// the file then holds it as saved: a first row of a section with its box ticked, a last row
// gone with its box empty, an amount changed, a card's e-mail and its "Altri dati" (record
// B's activity code), whether the other workstation took the declarant's lock or not, and
// however long before the declaration's turn.
TEST_P(FornituraConcorrente770, EachDeclarationAsStoredWhenItsTurnComes)
{
    constexpr int SX = 1143; // record B: the SX section's box
    const struct {
        const char* caso;
        int dichiarante;
        bool senzaLock;
        std::function<void(TUniConnection&)> salva;
        std::function<void(const lettura::Dichiarazione&)> verifica;
    } casi[] = {
        {"a first SX row and a new e-mail", 1, false,
         [&](TUniConnection& c) {
             sx(c, d[1]);
             c.Esegui(QStringLiteral("update au_2025 set email = ? where key1 = ?"), {QStringLiteral("nuova@esempio.it"), d[1]});
         },
         [&](const lettura::Dichiarazione& x) {
             EXPECT_EQ(x.B(SX, 1), QStringLiteral("1"));
             EXPECT_FALSE(x.ModuliCon('D', QStringLiteral("SX001001")).isEmpty());
             EXPECT_EQ(x.B(285, 16).toLower(), QStringLiteral("nuova@esempio.it"));
         }},
        {"the only SX row deleted", 2, false,
         [&](TUniConnection& c) { c.Esegui(QStringLiteral("delete from tbl_2025_sx where key1 = ?"), {d[2]}); },
         [&](const lettura::Dichiarazione& x) {
             EXPECT_EQ(x.B(SX, 1), QStringLiteral("0"));
             EXPECT_TRUE(x.ModuliCon('D', QStringLiteral("SX001001")).isEmpty());
         }},
        {"an ST amount changed", 2, false,
         [&](TUniConnection& c) {
             c.Esegui(QStringLiteral("update tbl_2025_st set stxxx002 = ? where key1 = ?"), {999.0, d[2]});
         },
         [&](const lettura::Dichiarazione& x) {
             EXPECT_EQ(x.Valore('D', 1, QStringLiteral("ST002002")), QStringLiteral("999,00"));
         }},
        {"the card's \"Altri dati\"", 1, false,
         [&](TUniConnection& c) {
             c.Esegui(QStringLiteral("update au_2025_altro set cod_att_ = ? where key1 = ?"), {QStringLiteral("222222"), d[1]});
         },
         [&](const lettura::Dichiarazione& x) { EXPECT_EQ(x.B(279, 6), QStringLiteral("222222")); }},
        {"the signer's registry card", 1, true,
         [&](TUniConnection& c) {
             c.Esegui(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"), {QStringLiteral("NERI"), firmatario(1)});
         },
         [&](const lettura::Dichiarazione& x) { EXPECT_EQ(x.B(894, 24).trimmed(), QStringLiteral("NERI")); }},
        {"written without a lock", 2, true,
         [&](TUniConnection& c) {
             c.Esegui(QStringLiteral("update tbl_2025_st set stxxx002 = ? where key1 = ?"), {999.0, d[2]});
             c.Esegui(QStringLiteral("delete from tbl_2025_sx where key1 = ?"), {d[2]});
         },
         [&](const lettura::Dichiarazione& x) {
             EXPECT_EQ(x.Valore('D', 1, QStringLiteral("ST002002")), QStringLiteral("999,00"));
             EXPECT_EQ(x.B(SX, 1), QStringLiteral("0"));
         }},
    };
    int n = 0;
    for (const auto& c : casi)
        for (const char* modo : {"", ", long before its turn", ", the office committing around it"}) {
            const bool pausa = modo[2] == 'l';
            if (pausa && c.senzaLock)
                continue;
            SCOPED_TRACE(c.caso + std::string(modo));
            if (modo[2] == 't')
                aOgniTurno = [this] { rumore(); };
            archivio();
            const QString cf = d[c.dichiarante];
            const QByteArray prima = genera(QStringLiteral("prima_%1.tel").arg(++n), [&] {
                altrove(cf, c.senzaLock, c.salva);
                // long past any time a reading ahead might once have been trusted for
                if (pausa)
                    QThread::msleep(2500);
            });
            aOgniTurno = {};
            const QByteArray dopo = genera(QStringLiteral("dopo_%1.tel").arg(n));
            const lettura::Fornitura letta = lettura::LeggiFornitura(prima);
            EXPECT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(letta.Dichiarazioni.size(), 3);
            const lettura::Dichiarazione* x = dichiarazione(letta, cf);
            ASSERT_NE(x, nullptr);
            c.verifica(*x);
            // record A names the file
            EXPECT_EQ(prima.mid(1900), dopo.mid(1900)) << "the supply written afterwards from the still archive";
        }
    EXPECT_EQ(erroriMostrati(), 0);
}

// A declaration whose verified flag the other workstation takes off after the selection, and
// one it deletes, are left out of the file, named and counted apart; the supply written
// afterwards does not select them.
TEST_P(FornituraConcorrente770, ADeclarationNoLongerVerifiedOrStoredIsLeftOutAndNamed)
{
    archivio();
    const QByteArray prima = genera(QStringLiteral("prima.tel"), [&] {
        altrove(d[1], false, [&](TUniConnection& c) {
            c.Esegui(QStringLiteral("update tbl_2025_fr set key20 = ? where key1 = ?"), {QString(), d[1]});
        });
        altrove(d[2], false, [&](TUniConnection& c) {
            for (const char* t : {"tbl_2025_fr", "tbl_2025_st", "tbl_2025_sx"})
                c.Esegui(QStringLiteral("delete from %1 where key1 = ?").arg(QLatin1String(t)), {d[2]});
        });
    });
    const QString riepilogo = messaggi().join(QLatin1Char('\n'));
    riepilogoComeIlFile(riepilogo, prima);
    for (const QString& atteso :
         {QStringLiteral("1 dichiarazioni inserite nel file"), QStringLiteral("1 dichiarazioni escluse perché non più verificate"),
          QStringLiteral("1 dichiarazioni escluse perché non più in archivio"),
          d[1] + QStringLiteral(" - la dichiarazione non è più verificata"),
          d[2] + QStringLiteral(" - la dichiarazione non è più in archivio")})
        EXPECT_TRUE(riepilogo.contains(atteso)) << atteso.toStdString() << "\n" << riepilogo.toStdString();
    const lettura::Fornitura letta = lettura::LeggiFornitura(prima);
    ASSERT_EQ(letta.Dichiarazioni.size(), 1);
    EXPECT_NE(dichiarazione(letta, d[0]), nullptr);
    const QByteArray dopo = genera(QStringLiteral("dopo.tel"));
    EXPECT_EQ(prima.mid(1900), dopo.mid(1900));
}

// A turn that fails takes out of the file its own declaration only, never the one written
// before it: D2's frontispiece unreadable at its turn, the opening of D2's turn failing, and
// D2's reading overtaken by another workstation's save (D2 then read again whole). The
// summary counts what the file holds and names the declaration left out.
TEST_P(FornituraConcorrente770, AFailedTurnTakesOutItsOwnDeclarationOnly)
{
    ASSERT_TRUE(InitDBMonitor());
    DBMonitor->NomeFile.clear();
    const auto rinomina = [this](const char* da, const char* a) {
        altra->Esegui(QStringLiteral("alter table %1 rename to %2").arg(QLatin1String(da), QLatin1String(a)));
    };
    const auto cambiaD2 = [this] {
        altra->Esegui(QStringLiteral("update tbl_2025_st set stxxx002 = ? where key1 = ?"), {999.0, d[1]});
    };
    // statements reading the frontispieces of D2 and of the declarants named
    const auto frontespizi = [this](const QString& testo, std::initializer_list<int> con, std::initializer_list<int> senza) {
        if (!testo.contains(QLatin1String("tbl_2025_fr")) || !testo.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            return false;
        for (const int i : con)
            if (!testo.contains(QLatin1Char('\'') + d[i] + QLatin1Char('\'')))
                return false;
        for (const int i : senza)
            if (testo.contains(QLatin1Char('\'') + d[i] + QLatin1Char('\'')))
                return false;
        return true;
    };
    struct Caso {
        const char* caso;
        std::function<void()> dopoD1; // at the end of D1's turn
        std::function<void()> dopoD2;
        std::function<void(const QString&)> istruzione; // before each statement of the program's session
        bool D2Esclusa;
    };
    int turno = 0;
    bool cambiata = false;
    bool aperta = false;
    const Caso casi[] = {
        {"the frontispiece unreadable at D2's turn",
         [&] {
             cambiaD2();
             rinomina("tbl_2025_fr", "tbl_2025_fr_altrove");
         },
         [&] { rinomina("tbl_2025_fr_altrove", "tbl_2025_fr"); }, {}, true},
        {"the opening of D2's turn failing", cambiaD2, {},
         [&](const QString& testo) {
             // the consistent reading of the block D2's save starts
             if (turno == 1 && !aperta && testo.trimmed().startsWith(QLatin1String("begin"), Qt::CaseInsensitive)) {
                 aperta = true;
                 throw EDatabaseError(QStringLiteral("canceling statement due to user request"));
             }
         },
         true},
        {"D2's reading overtaken by a save", {}, {},
         [&](const QString& testo) {
             // the block's frontispieces fail at D1's turn, so that D2's are read late, at its
             // own turn, when the other workstation saves D2
             if (turno == 0 && frontespizi(testo, {0, 1}, {}))
                 throw EDatabaseError(QStringLiteral("canceling statement due to user request"));
             if (turno == 1 && !cambiata && frontespizi(testo, {1}, {0})) {
                 cambiata = true;
                 cambiaD2();
             }
         },
         false},
    };
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        archivio();
        turno = 0;
        cambiata = false;
        aperta = false;
        aOgniTurno = [&] {
            if (turno == 0 && c.dopoD1)
                c.dopoD1();
            if (turno == 1 && c.dopoD2)
                c.dopoD2();
            ++turno;
        };
        if (c.istruzione) {
            DBMonitor->Destinazione = c.istruzione;
            AbilitaDBMonitor(true);
        }
        messaggi();
        const QByteArray prima = genera(QStringLiteral("fallita_%1.tel").arg(++n));
        AbilitaDBMonitor(false);
        DBMonitor->Destinazione = {};
        aOgniTurno = {};
        const QString riepilogo = messaggi().join(QLatin1Char('\n'));
        riepilogoComeIlFile(riepilogo, prima);
        const lettura::Fornitura letta = lettura::LeggiFornitura(prima);
        EXPECT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(letta.Dichiarazioni.size(), c.D2Esclusa ? 2 : 3) << riepilogo.toStdString();
        EXPECT_NE(dichiarazione(letta, d[0]), nullptr) << "the declaration written before the failure stays";
        EXPECT_NE(dichiarazione(letta, d[2]), nullptr);
        if (c.D2Esclusa) {
            EXPECT_TRUE(riepilogo.contains(QStringLiteral("2 dichiarazioni inserite nel file"))) << riepilogo.toStdString();
            EXPECT_TRUE(riepilogo.contains(QStringLiteral("1 dichiarazioni escluse per errori"))) << riepilogo.toStdString();
            EXPECT_TRUE(riepilogo.contains(d[1] + QStringLiteral(" - errore durante la lettura o la scrittura")))
                << riepilogo.toStdString();
        } else {
            EXPECT_TRUE(cambiata);
            ASSERT_NE(dichiarazione(letta, d[1]), nullptr);
            EXPECT_EQ(dichiarazione(letta, d[1])->Valore('D', 1, QStringLiteral("ST002002")), QStringLiteral("999,00"));
        }
        // the declarations in the file are whole: as a supply of the still archive writes them
        const QByteArray dopo = genera(QStringLiteral("ferma_%1.tel").arg(n));
        const lettura::Fornitura ferma = lettura::LeggiFornitura(dopo);
        for (const lettura::Dichiarazione& x : letta.Dichiarazioni) {
            const lettura::Dichiarazione* y = dichiarazione(ferma, x.CodiceFiscale);
            ASSERT_NE(y, nullptr);
            EXPECT_EQ(prima.mid(1900 * (x.PrimoRecord - 1), 1900 * (x.UltimoRecord - x.PrimoRecord + 1)),
                      dopo.mid(1900 * (y->PrimoRecord - 1), 1900 * (y->UltimoRecord - y->PrimoRecord + 1)))
                << x.CodiceFiscale.toStdString();
        }
    }
}

// A turn that fails leaves out its declaration, named once, in the summary (the details go
// to the log file): no error window of its own before it, whatever failed — a value the file
// cannot carry in a section or in record B, the frontispiece unreadable, a statement refused
// by the server. What the operator sees is the summary, then where the file is.
TEST_P(FornituraConcorrente770, AFailedTurnIsNamedOnceInTheSummary)
{
    ASSERT_TRUE(InitDBMonitor());
    DBMonitor->NomeFile.clear();
    // D2's rows read alone at its turn: the block read before the other workstation saved it
    const auto salvaD2 = [this](const QString& sql, const QVariant& valore) {
        altrove(d[1], false, [&](TUniConnection& c) { c.Esegui(sql, {valore, d[1]}); });
    };
    const auto rinomina = [this](const char* da, const char* a) {
        altra->Esegui(QStringLiteral("alter table %1 rename to %2").arg(QLatin1String(da), QLatin1String(a)));
    };
    const QString correggere = QStringLiteral(" Dichiarazione non inserita nel file: correggere il dato e generare di nuovo.");
    const QString generare = QStringLiteral(" Dichiarazione non inserita nel file: generare di nuovo.");
    struct Caso {
        const char* caso;
        std::function<void()> dopoD1;
        std::function<void()> dopoD2;
        std::function<void(const QString&)> istruzione; // before each statement of the program's session, from D2's turn
        QString inizio; // the summary's line of D2
        QString fine;
    };
    int turno = 0;
    const Caso casi[] = {
        {"a period the file cannot carry in section ST",
         [&] { salvaD2(QStringLiteral("update tbl_2025_st set stxxx001a = ? where key1 = ?"), QStringLiteral("13")); },
         {}, {},
         d[1] + QStringLiteral(" - quadro ST, modulo 1, rigo 2, colonna 1: Valore \"132024\" non ammesso nel file: "
                               "periodo non valido (atteso mmaaaa)."),
         correggere},
        {"a character the file cannot carry in record B",
         [&] { salvaD2(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"), QStringLiteral("SOCIETA \u0141 SRL")); },
         {}, {}, d[1] + QStringLiteral(" - frontespizio, campo \"Denominazione\": "), correggere},
        {"the frontispiece unreadable",
         [&] {
             salvaD2(QStringLiteral("update tbl_2025_st set stxxx002 = ? where key1 = ?"), 999.0);
             rinomina("tbl_2025_fr", "tbl_2025_fr_altrove");
         },
         [&] { rinomina("tbl_2025_fr_altrove", "tbl_2025_fr"); }, {},
         d[1] + QStringLiteral(" - errore durante la lettura o la scrittura della dichiarazione: "), generare},
        {"a reading of D2 refused by the server",
         [&] { salvaD2(QStringLiteral("update tbl_2025_st set stxxx002 = ? where key1 = ?"), 999.0); }, {},
         [&](const QString& testo) {
             if (turno == 1 && testo.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
                 && testo.contains(QLatin1String("tbl_2025_st")))
                 throw EDatabaseError(QStringLiteral("canceling statement due to user request"));
         },
         d[1] + QStringLiteral(" - errore durante la lettura o la scrittura della dichiarazione: canceling statement "
                               "due to user request."),
         generare},
    };
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        archivio();
        turno = 0;
        aOgniTurno = [&] {
            if (turno == 0 && c.dopoD1)
                c.dopoD1();
            if (turno == 1 && c.dopoD2)
                c.dopoD2();
            ++turno;
        };
        if (c.istruzione) {
            DBMonitor->Destinazione = c.istruzione;
            AbilitaDBMonitor(true);
        }
        ui->shown.clear();
        const QString nome = QStringLiteral("escluse_%1.tel").arg(++n);
        const QByteArray file = genera(nome);
        AbilitaDBMonitor(false);
        DBMonitor->Destinazione = {};
        aOgniTurno = {};
        QStringList mostrati;
        QString riepilogo;
        for (const auto& s : ui->shown)
            if ((s.what == QLatin1String("message") || s.what == QLatin1String("question")
                 || s.what == QLatin1String("system"))
                && !s.text.startsWith(QStringLiteral("La selezione avviene tramite le seguenti regole"))) {
                mostrati << QStringLiteral("%1 %2").arg(s.kind).arg(s.text.section(QStringLiteral("\r\n"), 0, 0));
                if (s.kind == MSG_KIND_ATTENZIONE)
                    riepilogo = s.text;
            }
        EXPECT_EQ(mostrati, (QStringList{QStringLiteral("%1 2 dichiarazioni inserite nel file").arg(MSG_KIND_ATTENZIONE),
                                         QStringLiteral("%1 File telematico creato: %2").arg(MSG_KIND_INFORMAZIONE).arg(nome)}))
            << mostrati.join(QStringLiteral("\n---\n")).toStdString();
        const QStringList righe = riepilogo.split(QStringLiteral("\r\n"));
        EXPECT_EQ(righe.mid(0, 2), (QStringList{QStringLiteral("2 dichiarazioni inserite nel file"),
                                                QStringLiteral("1 dichiarazioni escluse per errori")}));
        ASSERT_EQ(righe.size(), 3) << riepilogo.toStdString();
        EXPECT_TRUE(righe[2].startsWith(c.inizio)) << righe[2].toStdString();
        EXPECT_TRUE(righe[2].endsWith(c.fine)) << righe[2].toStdString();
        EXPECT_EQ(riepilogo.count(d[1]), 1) << "named once";
        const lettura::Fornitura letta = lettura::LeggiFornitura(file);
        EXPECT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(letta.Dichiarazioni.size(), 2);
        EXPECT_EQ(dichiarazione(letta, d[1]), nullptr);
    }
}

// Another workstation saves, at every turn, the declaration written just before (its rows,
// its card and its signer's card, as they are, and now and then with a new amount), and
// now and then a declaration four turns ahead (an amount) or the card of its signer: only
// the declarations ahead are read again, each alone at its turn; the saves of those written
// read nothing again, and the blocks read are the quiet supply's. Each declaration is the
// one stored at its turn: those saved ahead carry the new values, those changed after
// their turn the values they had.
TEST_P(FornituraConcorrente770, OnlyADeclarationSavedAheadIsReadAgain)
{
    constexpr int N = 40;
    const QHash<QString, QString> firmatari = dichiaranti(N);
    int blocchi = 0;
    int rilette = 0;
    QStringList ordine; // the declarations in the order of their turns
    const std::function<void()> conta = [&] {
        ordine << PrgConf.CurrDich.CodFiscEsteso;
        if (TelematicoCorrente) {
            blocchi = TelematicoCorrente->BlocchiLetti();
            rilette = TelematicoCorrente->DichiarazioniRilette();
        }
    };
    aOgniTurno = conta;
    const QByteArray quieta = genera(QStringLiteral("quieta.tel"));
    const int blocchiQuieta = blocchi;
    EXPECT_EQ(rilette, 0);
    ASSERT_EQ(ordine.size(), N);
    const QStringList turni = ordine;

    QSet<QString> avanti, dopoIlTurno;
    aOgniTurno = [&] {
        conta();
        const int t = int(ordine.size()) - 1;
        if (t >= 2) {
            // one written before: saved as it is, now and then with a new amount (the run
            // lets the one just written go with its request for the next)
            const QString cf = turni[t - 2];
            const bool cambia = t % 5 == 4;
            altrove(cf, false, [&](TUniConnection& a) {
                if (cambia)
                    a.Esegui(QStringLiteral("update tbl_2025_st set stxxx002 = ? where key1 = ?"), {777.0, cf});
                else
                    a.Esegui(QStringLiteral("update tbl_2025_st set stxxx002 = stxxx002 where key1 = ?"), {cf});
                a.Esegui(QStringLiteral("update au_2025 set email = email where key1 = ?"), {cf});
                a.Esegui(QStringLiteral("update au_2025 set cogn_rag_s = cogn_rag_s where key1 = ?"), {firmatari[cf]});
            });
            if (cambia)
                dopoIlTurno.insert(cf);
        }
        if (t + 4 < N && (t % 5 == 0 || t % 5 == 2)) {
            const QString cf = turni[t + 4];
            avanti.insert(cf);
            if (t % 5 == 0)
                altrove(cf, false, [&](TUniConnection& a) {
                    a.Esegui(QStringLiteral("update tbl_2025_st set stxxx002 = ? where key1 = ?"), {200.0 + t, cf});
                });
            else
                altrove(cf, true, [&](TUniConnection& a) {
                    a.Esegui(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"),
                             {QStringLiteral("NERI %1").arg(t), firmatari[cf]});
                });
        }
    };
    ordine.clear();
    const QByteArray conSalvataggi = genera(QStringLiteral("salvataggi.tel"));
    aOgniTurno = {};
    EXPECT_EQ(ordine, turni);
    EXPECT_EQ(blocchi, blocchiQuieta);
    EXPECT_EQ(rilette, avanti.size());
    ASSERT_FALSE(dopoIlTurno.isEmpty());

    const QByteArray ferma = genera(QStringLiteral("ferma.tel"));
    const lettura::Fornitura letta = lettura::LeggiFornitura(conSalvataggi);
    EXPECT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(letta.Dichiarazioni.size(), N);
    const lettura::Fornitura prima = lettura::LeggiFornitura(quieta);
    const lettura::Fornitura dopo = lettura::LeggiFornitura(ferma);
    const auto records = [](const QByteArray& file, const lettura::Dichiarazione& x) {
        return file.mid(1900 * (x.PrimoRecord - 1), 1900 * (x.UltimoRecord - x.PrimoRecord + 1));
    };
    for (const lettura::Dichiarazione& x : letta.Dichiarazioni) {
        SCOPED_TRACE(x.CodiceFiscale.toStdString());
        // as stored at its turn: as the still archive has it, or as it was before a change after its turn
        const bool cambiataDopo = dopoIlTurno.contains(x.CodiceFiscale);
        const lettura::Dichiarazione* y = dichiarazione(cambiataDopo ? prima : dopo, x.CodiceFiscale);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(records(conSalvataggi, x), records(cambiataDopo ? quieta : ferma, *y));
        if (cambiataDopo) {
            EXPECT_EQ(x.Valore('D', 1, QStringLiteral("ST002002")), QStringLiteral("100,50"));
        }
    }
    EXPECT_NE(conSalvataggi.mid(1900), quieta.mid(1900)) << "the saves ahead are in the file";
    EXPECT_EQ(erroriMostrati(), 0);
}

// The card of the signer every declaration names, changed by another workstation once the
// first declaration is written: the declarations after it carry the new name, read again as
// one block (not each alone), the first one the name it had.
TEST_P(FornituraConcorrente770, ACardEveryDeclarationNamesIsReadAgainWithOneBlock)
{
    constexpr int N = TLetturaAnticipata::LETTURE_SOLE_PER_BLOCCO + 8;
    const QString comune = firmatario(99);
    dichiaranti(N, comune);
    int blocchi = 0;
    int rilette = 0;
    QStringList ordine;
    aOgniTurno = [&] {
        ordine << PrgConf.CurrDich.CodFiscEsteso;
        blocchi = TelematicoCorrente->BlocchiLetti();
        rilette = TelematicoCorrente->DichiarazioniRilette();
    };
    genera(QStringLiteral("quieta.tel"));
    const int blocchiQuieta = blocchi;
    ASSERT_EQ(ordine.size(), N);
    const QString primo = ordine.first();
    const QByteArray file = genera(QStringLiteral("scheda.tel"), [&] {
        altrove(comune, false, [&](TUniConnection& a) {
            a.Esegui(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"),
                     {QStringLiteral("NERI"), comune});
        });
    });
    aOgniTurno = {};
    EXPECT_EQ(blocchi, blocchiQuieta + 1);
    EXPECT_EQ(rilette, 0);
    const lettura::Fornitura letta = lettura::LeggiFornitura(file);
    EXPECT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(letta.Dichiarazioni.size(), N);
    for (const lettura::Dichiarazione& x : letta.Dichiarazioni)
        EXPECT_EQ(x.B(894, 24).trimmed(), x.CodiceFiscale == primo ? QStringLiteral("VERDI") : QStringLiteral("NERI"))
            << x.CodiceFiscale.toStdString();
    EXPECT_EQ(erroriMostrati(), 0);
}

// Commits that touch nothing the supply reads (a table of the office's own, another
// workstation's locks, on PostgreSQL another database of the server), a hundred of them
// during a supply of 2,000 declarations, read nothing again: the blocks read are the quiet
// supply's, give or take one, and so is the file.
TEST_P(FornituraConcorrente770, CommitsThatTouchNothingOfTheSupplyReadNothingAgain)
{
    constexpr int N = 2000;
    TUniConnection& c = *db->Connessione();
    for (const char* t : {"au_2025", "tbl_2025_fr", "tbl_2025_st", "tbl_2025_sx"})
        c.Esegui(QStringLiteral("delete from ") + QLatin1String(t));
    std::vector<QVariantList> au, fr, st;
    for (int i = 1; i <= N; ++i) {
        const QString cf = codici770::PartitaIva(i);
        au.push_back({cf, QStringLiteral("SOCIETA %1 SRL").arg(i), QStringLiteral("posta@esempio.it")});
        fr.push_back({cf, QStringLiteral("1"), INTERMEDIARIO, QStringLiteral("X")});
        st.push_back({cf, 1, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.5, 100.5,
                      QStringLiteral("1001"), QDate(2024, 2, 16)});
    }
    c.IniziaTransazione();
    c.EseguiLotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, email) values (?, ?, ?)"), au);
    c.EseguiLotto(QStringLiteral("insert into tbl_2025_fr (key1, tipoinvio, key4, key20) values (?, ?, ?, ?)"), fr);
    c.EseguiLotto(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx001a, stxxx001b, stxxx002, "
                                 "stxxx007, stxxx011, stxxx014) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  st);
    c.Conferma();
    int blocchi = 0;
    int turni = 0;
    const auto conta = [&] {
        ++turni;
        if (TelematicoCorrente)
            blocchi = TelematicoCorrente->BlocchiLetti();
    };
    aOgniTurno = conta;
    const QByteArray quieta = genera(QStringLiteral("quieta.tel"));
    const int blocchiQuieta = blocchi;
    ASSERT_EQ(turni, N);
    turni = 0;
    aOgniTurno = [&] {
        conta();
        if (turni % (N / 100) == 0)
            rumore();
    };
    const QByteArray conRumore = genera(QStringLiteral("rumore.tel"));
    aOgniTurno = {};
    EXPECT_EQ(m_commitRumore, 100);
    EXPECT_LE(blocchi, blocchiQuieta + 1) << "quiet: " << blocchiQuieta;
    EXPECT_EQ(lettura::LeggiFornitura(quieta).Dichiarazioni.size(), N);
    EXPECT_EQ(quieta.mid(1900), conRumore.mid(1900));
    EXPECT_EQ(erroriMostrati(), 0);
}

// Every table a supply reads a block of declarations from, the registry cards' and their
// "Altri dati" included, is one whose writes the change log notes: the statements the
// supply runs name the tables, the catalogue says which are watched.
TEST_P(FornituraConcorrente770, EveryTableTheSupplyReadsAheadIsWatched)
{
    archivio();
    QStringList codici;
    for (qsizetype i = 0; i < d.size(); ++i)
        codici << d[i].toLower() << firmatario(i).toLower();
    ASSERT_TRUE(InitDBMonitor());
    DBMonitor->NomeFile.clear();
    QSet<QString> lette;
    const QRegularExpression da(QStringLiteral("\\bfrom\\s+\"?([a-z0-9_]+)"), QRegularExpression::CaseInsensitiveOption);
    DBMonitor->Destinazione = [&](const QString& testo) {
        if (!testo.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            return;
        // a reading of many declarants' or subjects' rows at once
        int chiavi = 0;
        for (const QString& k : codici)
            chiavi += testo.toLower().contains(QLatin1Char('\'') + k + QLatin1Char('\'')) ? 1 : 0;
        if (chiavi < 2)
            return;
        if (const QRegularExpressionMatch m = da.match(testo); m.hasMatch())
            lette.insert(m.captured(1).toLower());
    };
    AbilitaDBMonitor(true);
    genera(QStringLiteral("osservata.tel"));
    AbilitaDBMonitor(false);
    DBMonitor->Destinazione = {};
    for (const char* t : {"tbl_2025_fr", "tbl_2025_st", "tbl_2025_sx", "au_2025", "au_2025_altro"})
        EXPECT_TRUE(lette.contains(QLatin1String(t))) << t << " read ahead";
    const TStatoRegistroModifiche stato = StatoRegistroModifiche(*db->Connessione(), QStringList(lette.begin(), lette.end()));
    EXPECT_TRUE(stato.Integro()) << stato.Descrizione().toStdString();
    EXPECT_EQ(erroriMostrati(), 0);
}

// Inside the supply's first block, after D1 was written: the change log dropped by hand
// and made again by another workstation's save or start (D3 written before the drop), a
// section table or the cards' "Altri dati" made again by another program (a copy renamed
// into place, the table renamed away and a copy put in its place, D3 written after), a
// section table made again by the program, triggers disabled before the supply, a writer
// that replays rows as a replica, another workstation's write left open on a table whose
// trigger is missing: the supply never stops, and the file carries what another program
// stored for D3, as the supply written afterwards from the still archive does.
TEST_P(FornituraConcorrente770, ALogLostOrBypassedStillSendsWhatIsStored)
{
    const auto scrivi = [this](AltroProgramma& p) {
        p.Esegui(QStringLiteral("update tbl_2025_st set stxxx002 = ? where key1 = ?"), {999.0, d[2]});
    };
    const auto altriDati = [this](AltroProgramma& p) {
        p.Esegui(QStringLiteral("update au_2025_altro set cod_att_ = ? where key1 = ?"),
                 {QStringLiteral("222222"), d[2]});
    };
    const auto importo = [](const lettura::Dichiarazione& x) {
        EXPECT_EQ(x.Valore('D', 1, QStringLiteral("ST002002")), QStringLiteral("999,00"));
    };
    const auto attivita = [](const lettura::Dichiarazione& x) { EXPECT_EQ(x.B(279, 6), QStringLiteral("222222")); };
    const auto copiaAlPosto = [](AltroProgramma& p, const QString& t) {
        p.Copia(t, t + QStringLiteral("_copia"));
        p.Esegui(QStringLiteral("drop table ") + t);
        p.Esegui(QStringLiteral("alter table %1_copia rename to %1").arg(t));
    };
    const auto spostataVia = [](AltroProgramma& p, const QString& t) {
        p.Esegui(QStringLiteral("alter table %1 rename to %1_vecchia").arg(t));
        p.Copia(t + QStringLiteral("_vecchia"), t);
    };
    const int idST = GetIdResDaNomeTabella(QStringLiteral("tbl_2025_st"));
    ASSERT_GE(idST, 0);
    const struct {
        const char* caso;
        bool soloPostgres;
        std::function<void(AltroProgramma&)> prima;
        std::function<void(AltroProgramma&)> dopoIlPrimo;
        std::function<void(const lettura::Dichiarazione&)> verifica;
        QString rifatta; // a table another program made again, made as the program makes it afterwards
    } casi[] = {
        {"the log dropped and made again by another workstation's save", false, {},
         [&](AltroProgramma& p) {
             scrivi(p);
             p.Esegui(QStringLiteral("drop table dz_modifiche"));
             // the other workstation's save of D1, as it is: the program's own, which the log never stops
             altra->Esegui(QStringLiteral("update tbl_2025_st set stxxx002 = stxxx002 where key1 = ?"), {d[0]});
         },
         importo, {}},
        {"the log dropped and made again by another workstation's start", false, {},
         [&](AltroProgramma& p) {
             scrivi(p);
             p.Esegui(QStringLiteral("drop table dz_modifiche"));
             EXPECT_TRUE(AggiornaRegistroModifiche(*altra));
         },
         importo, {}},
        {"a section table copied into place by another program", false, {},
         [&](AltroProgramma& p) {
             copiaAlPosto(p, QStringLiteral("tbl_2025_st"));
             scrivi(p);
         },
         importo, QStringLiteral("tbl_2025_st")},
        {"a section table renamed away and a copy put in its place", false, {},
         [&](AltroProgramma& p) {
             spostataVia(p, QStringLiteral("tbl_2025_st"));
             scrivi(p);
         },
         importo, QStringLiteral("tbl_2025_st")},
        {"the cards' \"Altri dati\" copied into place by another program", false, {},
         [&](AltroProgramma& p) {
             copiaAlPosto(p, QStringLiteral("au_2025_altro"));
             altriDati(p);
         },
         attivita, QStringLiteral("au_2025_altro")},
        {"the cards' \"Altri dati\" renamed away and a copy put in its place", false, {},
         [&](AltroProgramma& p) {
             spostataVia(p, QStringLiteral("au_2025_altro"));
             altriDati(p);
         },
         attivita, QStringLiteral("au_2025_altro")},
        {"a section table made again by the program during the supply", false, {},
         [&](AltroProgramma& p) {
             TUniDB* programma = UniDB;
             UniDB = nuovaSessione();
             EXPECT_TRUE(RistrutturaTabella(idST, false)) << messaggi().join(QLatin1Char('\n')).toStdString();
             UniDB = programma;
             scrivi(p);
         },
         importo, {}},
        {"the section's triggers disabled before the supply", true,
         [](AltroProgramma& p) { p.Esegui(QStringLiteral("alter table tbl_2025_st disable trigger user")); }, scrivi,
         importo, {}},
        {"a writer replaying rows as a replica", true, {},
         [&](AltroProgramma& p) {
             p.Esegui(QStringLiteral("set session_replication_role = replica"));
             scrivi(p);
         },
         importo, {}},
        {"another workstation's write open on a table whose trigger is missing", true,
         [](AltroProgramma& p) {
             p.Esegui(QStringLiteral("drop trigger dz_modifiche_u on tbl_2025_sx"));
             p.Esegui(QStringLiteral("begin"));
             p.Esegui(QStringLiteral("update tbl_2025_sx set sx001002 = sx001002 where key1 <> ''"));
         },
         scrivi, importo, {}},
    };
    int n = 0;
    for (const auto& c : casi) {
        if (c.soloPostgres && !postgres())
            continue;
        SCOPED_TRACE(c.caso);
        // each case starts from the log as the program keeps it
        const TStatoRegistroModifiche stato = StatoRegistroModifiche(*db->Connessione(), TabelleLetturaAnticipata770());
        ASSERT_TRUE(stato.Integro()) << stato.Descrizione().toStdString();
        archivio();
        {
            AltroProgramma altro(*db->Connessione());
            // whose open write, if any, ends with it
            std::optional<AltroProgramma> aperta(std::in_place, *db->Connessione());
            if (c.prima)
                c.prima(*aperta);
            const QByteArray prima = genera(QStringLiteral("perso_%1.tel").arg(++n), [&] { c.dopoIlPrimo(altro); });
            aperta.reset();
            const lettura::Fornitura letta = lettura::LeggiFornitura(prima);
            EXPECT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(letta.Dichiarazioni.size(), 3) << messaggi().join(QLatin1Char('\n')).toStdString();
            ASSERT_NE(dichiarazione(letta, d[2]), nullptr);
            c.verifica(*dichiarazione(letta, d[2]));
            const QByteArray dopo = genera(QStringLiteral("fermo_%1.tel").arg(n));
            EXPECT_EQ(prima.mid(1900), dopo.mid(1900)) << "the supply written afterwards from the still archive";
        }
        // the log as the program keeps it, for the next case
        if (!c.rifatta.isEmpty()) {
            AltroProgramma altro(*db->Connessione());
            altro.Esegui(QStringLiteral("drop table if exists %1_vecchia").arg(c.rifatta));
            EXPECT_TRUE(EliminaTabella(c.rifatta));
            EXPECT_TRUE(CreaTabellaDaIdRes(GetIdResDaNomeTabella(c.rifatta), QString(), false, true));
        }
        EXPECT_TRUE(AggiornaRegistroModifiche(*db->Connessione()));
    }
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QLatin1Char('\n')).toStdString();
}

} // namespace

// The register of the telematic files held by the other workstation when the file is made:
// the lock window waits, and the file is registered once the register is free; an operator
// who stops waiting is told that the file is made but the register does not list it.
TEST_P(FornituraConcorrente770, TheFileIsRegisteredOnceTheRegisterIsFreeOrToldItIsNot)
{
    archivio();
    const QString registro = NormalizzaIdentificativoLock(ltTabella, NomeTabellaRegistroTelematici());
    int n = 0;
    for (const bool attende : {true, false}) {
        SCOPED_TRACE(attende ? "the other workstation lets the register go" : "the operator stops waiting");
        ASSERT_EQ(bruno->StartLockTabella(registro, QStringLiteral("Aggiornamento registro telematici"), 1000),
                  LOCK_CONCESSO);
        const size_t prima = ui->shown.size();
        // the other workstation lets go once the lock window shows
        QTimer libera;
        if (attende) {
            QObject::connect(&libera, &QTimer::timeout, [&] {
                if (ui->shown.size() > prima && ui->shown.back().what == QLatin1String("retry")) {
                    libera.stop();
                    EXPECT_TRUE(bruno->EndLockTabella(registro, 1000));
                }
            });
            libera.start(5);
        } else {
            ui->retryGiveUpAfter = 2;
            ui->questionAnswers = {MR_YES}; // "Interrompere l'operazione?"
        }
        messaggi();
        const QString nome = QStringLiteral("registro_%1.tel").arg(++n);
        EXPECT_FALSE(genera(nome).isEmpty()) << "the file is made in either case";
        const QString detto = messaggi().join(QLatin1Char('\n'));
        const auto* finestra = ui->last(QStringLiteral("retry"));
        ASSERT_NE(finestra, nullptr);
        EXPECT_TRUE(finestra->text.contains(QStringLiteral("Tabella (") + registro + QStringLiteral(") già in uso da:")))
            << finestra->text.toStdString();
        EXPECT_EQ(EsisteFileNelRegistroTelematici(nome), attende);
        if (attende) {
            EXPECT_TRUE(detto.contains(QStringLiteral("File telematico creato: ") + nome)) << detto.toStdString();
        } else {
            EXPECT_TRUE(detto.contains(QStringLiteral("File telematico creato ma NON registrato nel Registro telematico: ")
                                       + nome))
                << detto.toStdString();
            ui->retryGiveUpAfter = -1;
            EXPECT_TRUE(bruno->EndLockTabella(registro, 1000));
        }
    }
    EXPECT_EQ(erroriMostrati(), 0);
}
