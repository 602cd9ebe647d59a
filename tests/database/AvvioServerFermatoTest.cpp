// The start on PostgreSQL when the server stops hard while the change log is made again, in
// the log's own transaction: the usual question "Impossibile connettersi al server." with
// "Riprova", which makes the log once the server is back; "Annulla" stops the start with
// nothing more said, and the next start makes it. Never a raw window.

#include "database/DefinizioniSupport.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "frame/LibMessaggi.h"

#include <chrono>
#include <thread>

namespace {

class AvvioServerFermato : public DefinizioniTest {
protected:
    bool serverProprio() const override { return true; }
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ImpostaTabelleRegistroModifiche([] { return tabelle(); });
        // an archive whose log is gone (dropped by hand, or never made by an older
        // program): the next start makes it in one transaction
        ASSERT_TRUE(avvio()) << messaggi().join(QLatin1Char('\n')).toStdString();
        esegui(QStringLiteral("drop table ") + QLatin1String(TABELLA_MODIFICHE));
        ASSERT_FALSE(registroIntegro());
        messaggi();
    }
    void TearDown() override
    {
        ImpostaTabelleRegistroModifiche({});
        DefinizioniTest::TearDown();
    }
    static QStringList tabelle() { return {QStringLiteral("prova_fronte"), QStringLiteral("prova_quadro_el")}; }

    // The start, with the server stopped hard at the first statement that makes the log
    // and started again at once: the connection is cut under the transaction.
    bool avvioFermato()
    {
        TUniConnection& c = *db->Connessione();
        const auto traccia = c.Traccia;
        const auto attiva = c.TracciaAttiva;
        bool fermato = false;
        c.TracciaAttiva = {};
        c.Traccia = [&](const QString& s) {
            if (fermato || !s.trimmed().startsWith(QLatin1String("create"), Qt::CaseInsensitive)
                || !s.contains(QLatin1String(TABELLA_MODIFICHE)) || !c.InTransazione())
                return;
            fermato = true;
            EXPECT_TRUE(m_serverProprio->Ferma(true));
            EXPECT_TRUE(m_serverProprio->Riprendi());
        };
        const bool avviato = avvio();
        c.Traccia = traccia;
        c.TracciaAttiva = attiva;
        EXPECT_TRUE(fermato) << "the server was stopped while the log was made";
        return avviato;
    }
    bool registroIntegro() { return StatoRegistroModifiche(*db->Connessione(), tabelle()).Integro(); }
};
INSTANTIATE_TEST_SUITE_P(Motori, AvvioServerFermato, ::testing::Values(TMotoreDB::PostgreSQL), NomeMotore);

} // namespace

TEST_P(AvvioServerFermato, IlRegistroSiFaDopoRiprova)
{
    ui->questionAnswers.push_back(MR_YES);
    EXPECT_TRUE(avvioFermato());
    const QStringList detto = messaggi();
    EXPECT_EQ(ui->count(QStringLiteral("question")), 1) << detto.join(QStringLiteral("\n---\n")).toStdString();
    const auto* domanda = ui->last(QStringLiteral("question"));
    ASSERT_TRUE(domanda);
    EXPECT_TRUE(domanda->text.startsWith(QStringLiteral("Impossibile connettersi al server."))) << domanda->text.toStdString();
    EXPECT_EQ(domanda->buttons, (QStringList{QStringLiteral("Riprova"), QStringLiteral("Annulla")}));
    EXPECT_EQ(detto, QStringList()) << "no raw window";
    EXPECT_TRUE(registroIntegro());
}

TEST_P(AvvioServerFermato, AnnullaFermaLAvvioSenzaAltro)
{
    ui->questionAnswers.push_back(MR_NO);
    EXPECT_FALSE(avvioFermato());
    EXPECT_EQ(ui->count(QStringLiteral("question")), 1);
    EXPECT_EQ(messaggi(), QStringList()) << "the question was the one message";
    EXPECT_EQ(erroriMostrati(), 0);
    // the next start meets the cut session as any statement does: asked again, it makes the log
    ui->questionAnswers.push_back(MR_YES);
    EXPECT_TRUE(avvio());
    EXPECT_EQ(ui->count(QStringLiteral("question")), 2);
    EXPECT_EQ(erroriMostrati(), 0);
    EXPECT_TRUE(registroIntegro());
}

namespace {

// A bulk load of rows (the supply's sort rows) into a session bound to its work, when the
// server stops hard while the rows are still being sent: the loss told once through the
// binder, as a lost connection, and the work stopped without a raw error.
class CopiaServerFermato : public DbTest {
protected:
    bool serverProprio() const override { return true; }
};
INSTANTIATE_TEST_SUITE_P(Motori, CopiaServerFermato, ::testing::Values(TMotoreDB::PostgreSQL), NomeMotore);

} // namespace

TEST_P(CopiaServerFermato, LaPerditaATrasferimentoInCorsoEDettaUnaVolta)
{
    // the server reads slowly: the rows still being sent when it stops
    esegui(QStringLiteral("create table lenta (k int, testo text)"));
    esegui(QStringLiteral("create function lenta_riga() returns trigger language plpgsql as "
                          "$$ begin perform pg_sleep(0.002); return new; end $$"));
    esegui(QStringLiteral("create trigger lenta_riga before insert on lenta for each row execute function lenta_riga()"));
    std::vector<QVariantList> righe;
    for (int i = 0; i < 20000; ++i)
        righe.push_back({i, QString(1000, QLatin1Char('x'))});
    TUniConnection& c = *db->Connessione();
    std::vector<TTipoErroreDB> dette;
    std::thread ferma;
    const auto traccia = c.Traccia;
    const auto attiva = c.TracciaAttiva;
    c.TracciaAttiva = {};
    c.Traccia = [&](const QString& s) {
        if (!ferma.joinable() && s.startsWith(QLatin1String("copy"), Qt::CaseInsensitive))
            ferma = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                EXPECT_TRUE(m_serverProprio->Ferma(true));
            });
    };
    QString sollevata;
    {
        TLegameSessione legame(db->Connessione(), [&](const EDatabaseError& e) { dette.push_back(e.kind()); });
        try {
            c.InserisciRighe(QStringLiteral("lenta"), {QStringLiteral("k"), QStringLiteral("testo")}, righe);
            sollevata = QStringLiteral("nulla");
        } catch (const ESessionePersa&) {
        } catch (const std::exception& e) {
            sollevata = QString::fromUtf8(e.what());
        }
    }
    if (ferma.joinable())
        ferma.join();
    c.Traccia = traccia;
    c.TracciaAttiva = attiva;
    EXPECT_TRUE(m_serverProprio->Riprendi());
    EXPECT_EQ(dette, std::vector<TTipoErroreDB>{TTipoErroreDB::Connessione});
    EXPECT_EQ(sollevata, QString()) << "no error but the silent stop: " << sollevata.toStdString();
}
