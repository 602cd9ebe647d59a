// "Generazione" while another workstation works on the same archive, on both engines,
// through the program's own supply, batch window and lock manager: the file carries each
// declaration as it is stored when its turn comes (its lock held by the supply), whatever
// the other workstation saved, deleted or took the verified flag off before, with or
// without a lock of its own and however long before; it equals the supply written
// afterwards from the archive left still. A declaration no longer verified is left out
// and named.

#include "CodiciFiscali770.h"
#include "Prodotto770Test.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/engine/UniConnection.h"
#include "frame/LibGlobals.h"
#include "mainwindow/LibMenuComune.h"
#include "product770/telematic/Telematico770.h"
#include "support/LetturaFornitura.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibServiziTelematici.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <functional>

using namespace test770;

namespace {

const QString INTERMEDIARIO = QStringLiteral("BNCGNN60M12L219E");

class FornituraConcorrente770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        // the element maps of the sections, as a start loads them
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
        esegui(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) values (?, ?, ?, ?)"),
                              {INTERMEDIARIO, QStringLiteral("BIANCHI"), QStringLiteral("GIOVANNI"), QStringLiteral("10")}));
        ASSERT_TRUE(ImpostaIntermediarioAttivo(INTERMEDIARIO));
        InstallaComandoPrg(MENU_PRG_GENERAZIONE, [] { createlematico770(); });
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
        bruno.reset();
        altra.reset();
        AzzeraIntermediarioAttivo();
        ResetComandiPrg();
        Prodotto770Test::TearDown();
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
    // D1-D3: a registry card, a verified frontispiece naming a signer, one ST row of 100,50;
    // D1 and D3 one SX row. The signer has a card of its own.
    void archivio()
    {
        TUniConnection& c = *db->Connessione();
        for (const char* t : {"au_2025", "tbl_2025_fr", "tbl_2025_st", "tbl_2025_sx"})
            c.Esegui(QStringLiteral("delete from ") + QLatin1String(t));
        inserisci(c, QStringLiteral("au_2025"), {"key1", "cogn_rag_s", "nome", "datanascit", "luogonasci", "prov_nasci", "sesso"},
                  {firmatario, QStringLiteral("VERDI"), QStringLiteral("LUIGIA"), QDate(1975, 3, 1), QStringLiteral("ROMA"),
                   QStringLiteral("RM"), QStringLiteral("F")});
        for (qsizetype i = 0; i < d.size(); ++i) {
            inserisci(c, QStringLiteral("au_2025"), {"key1", "cogn_rag_s", "email", "fax"},
                      {d[i], QStringLiteral("SOCIETA %1 SRL").arg(i + 1), QStringLiteral("posta@esempio.it"),
                       QStringLiteral("0612345")});
            inserisci(c, QStringLiteral("tbl_2025_fr"),
                      {"key1", "cognome", "tipoinvio", "key4", "key20", "cfrappr", "codcarica", "datacarica"},
                      {d[i], QStringLiteral("SOCIETA %1 SRL").arg(i + 1), QStringLiteral("1"), INTERMEDIARIO,
                       QStringLiteral("X"), firmatario, QStringLiteral("1"), QDate(2020, 6, 30)});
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
            if (dopoIlPrimo && !fatto && e == QLatin1String("close")) {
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
    const lettura::Dichiarazione* dichiarazione(const lettura::Fornitura& f, const QString& cf)
    {
        for (const lettura::Dichiarazione& x : f.Dichiarazioni)
            if (x.CodiceFiscale == cf)
                return &x;
        return nullptr;
    }

    QStringList d;
    const QString firmatario = codici770::CodiceFiscalePersona(7);
    std::unique_ptr<TUniConnection> altra;
    std::unique_ptr<TLocks> bruno;
};

DZ_DB_TEST_SUITE(FornituraConcorrente770);

// After the first declaration is written, the other workstation saves a later declaration;
// the file then holds it as saved: a first row of a section with its box ticked, a last row
// gone with its box empty, an amount changed, a card's e-mail, whether the other workstation
// took the declarant's lock or not, and however long before the declaration's turn.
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
        for (const bool pausa : {false, true}) {
            if (pausa && c.senzaLock)
                continue;
            SCOPED_TRACE(std::string(c.caso) + (pausa ? ", long before its turn" : ""));
            archivio();
            const QString cf = d[c.dichiarante];
            const QByteArray prima = genera(QStringLiteral("prima_%1.tel").arg(++n), [&] {
                altrove(cf, c.senzaLock, c.salva);
                // long past any time a reading ahead might once have been trusted for
                if (pausa)
                    QThread::msleep(2500);
            });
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

// A declaration whose verified flag the other workstation takes off after the selection is
// left out of the file and named; the supply written afterwards does not select it.
TEST_P(FornituraConcorrente770, ADeclarationNoLongerVerifiedIsLeftOutAndNamed)
{
    archivio();
    const QByteArray prima = genera(QStringLiteral("prima.tel"), [&] {
        altrove(d[1], false, [&](TUniConnection& c) {
            c.Esegui(QStringLiteral("update tbl_2025_fr set key20 = ? where key1 = ?"), {QString(), d[1]});
        });
    });
    const QString riepilogo = messaggi().join(QLatin1Char('\n'));
    EXPECT_TRUE(riepilogo.contains(QStringLiteral("2 dichiarazioni inserite nel file"))) << riepilogo.toStdString();
    EXPECT_TRUE(riepilogo.contains(QStringLiteral("1 dichiarazioni escluse perché non più verificate")))
        << riepilogo.toStdString();
    EXPECT_TRUE(riepilogo.contains(d[1] + QStringLiteral(" - la dichiarazione non è più verificata")))
        << riepilogo.toStdString();
    const lettura::Fornitura letta = lettura::LeggiFornitura(prima);
    EXPECT_EQ(letta.Dichiarazioni.size(), 2);
    EXPECT_EQ(dichiarazione(letta, d[1]), nullptr);
    const QByteArray dopo = genera(QStringLiteral("dopo.tel"));
    EXPECT_EQ(prima.mid(1900), dopo.mid(1900));
}

} // namespace
