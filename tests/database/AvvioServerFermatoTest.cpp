// The start on PostgreSQL when the server stops hard while the change log is made again, in
// the log's own transaction: the usual question "Impossibile connettersi al server." with
// "Riprova", which makes the log once the server is back; "Annulla" stops the start with
// nothing more said, and the next start makes it. Never a raw window.

#include "database/DefinizioniSupport.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "frame/LibMessaggi.h"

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
