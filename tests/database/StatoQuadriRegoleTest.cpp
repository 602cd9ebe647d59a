// The letters of "statosq" and "relazsq" and how they change.

#include "database/schema/LibStatoQuadriRegole.h"

#include <gtest/gtest.h>

namespace {

QString Stringa(const QString& inizio, QChar riempimento = QLatin1Char('V'))
{
    return inizio + QString(LUNGHEZZA_STATO_QUADRI - inizio.size(), riempimento);
}

} // namespace

TEST(StatoQuadriRegole, LetturaDeiValori)
{
    EXPECT_EQ(StatoSQLetto(QString()), QString(100, QLatin1Char('V')));
    EXPECT_EQ(StatoSQLetto(QStringLiteral("VVCRO")), QStringLiteral("VVCRO"));
    EXPECT_EQ(RelazioniQuadriLette(QString()), QString(100, QLatin1Char('V')));
    EXPECT_EQ(RelazioniQuadriLette(QStringLiteral("VVRV")), QStringLiteral("VVRV"));
    // any other letter makes the whole value unreadable, its R letters included
    EXPECT_EQ(RelazioniQuadriLette(QStringLiteral("VVRX")), QString(100, QLatin1Char('V')));
    EXPECT_EQ(RelazioniQuadriLette(QStringLiteral("R R")), QString(100, QLatin1Char('V')));
}

TEST(StatoQuadriRegole, StatoDalleRighe)
{
    EXPECT_EQ(StatoCompilazioneDaRighe(0, 0), QLatin1Char('V'));
    EXPECT_EQ(StatoCompilazioneDaRighe(3, 0), QLatin1Char('C'));
    EXPECT_EQ(StatoCompilazioneDaRighe(3, 1), QLatin1Char('R'));
}

// The state-transition table of a section's letter under UpdateStatusSQ.
TEST(StatoQuadriRegole, TabellaTransizioniStato)
{
    struct Caso {
        char da;
        char calcolata;
        bool tutti;
        char a;
        char relazioneDopo; // relazsq starts as R
    };
    const Caso casi[] = {
        // rows flagged R -> R, other rows -> C, from any letter, alone or all sections
        {'V', 'R', false, 'R', 'R'}, {'C', 'R', true, 'R', 'R'}, {'O', 'R', false, 'R', 'R'}, {'R', 'R', true, 'R', 'R'},
        {'V', 'C', false, 'C', 'R'}, {'R', 'C', true, 'C', 'R'}, {'O', 'C', false, 'C', 'R'}, {'O', 'C', true, 'C', 'R'},
        // no rows -> V and nothing to recalculate
        {'V', 'V', false, 'V', 'V'}, {'C', 'V', false, 'V', 'V'}, {'R', 'V', true, 'V', 'V'},
        // O kept by its own recomputation, lost when every section is recomputed
        {'O', 'V', false, 'O', 'V'}, {'O', 'V', true, 'V', 'V'},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string("da ") + c.da + " calcolata " + c.calcolata + (c.tutti ? " tutti" : " uno"));
        QString stato = Stringa(QStringLiteral("VVVV") + QLatin1Char(c.da));
        QString relaz = Stringa(QStringLiteral("VVVVR"));
        ImpostaStatoQuadro(stato, relaz, 5, QLatin1Char(c.calcolata), c.tutti);
        EXPECT_EQ(stato[4], QLatin1Char(c.a));
        EXPECT_EQ(relaz[4], QLatin1Char(c.relazioneDopo));
        EXPECT_EQ(stato.size(), 100);
    }
}

TEST(StatoQuadriRegole, StringaCortaAllungata)
{
    QString stato = QStringLiteral("VVC");
    QString relaz = QStringLiteral("VVR");
    ImpostaStatoQuadro(stato, relaz, 7, QLatin1Char('C'), false);
    EXPECT_EQ(stato, QStringLiteral("VVCVVVC"));
    EXPECT_EQ(relaz, QStringLiteral("VVRVVVV"));
}

TEST(StatoQuadriRegole, QuadriDaRicalcolare)
{
    // sections 3 C, 4 V, 5 R, 6 O; 7 marked R in relazsq while empty
    const QString stato = Stringa(QStringLiteral("VVCVROV"));
    struct Caso {
        const char* nome;
        QList<int> id;
        QString attesa;
    };
    const Caso casi[] = {
        {"lista vuota: solo i quadri vuoti perdono il segno", {}, Stringa(QStringLiteral("VVRVVVV"))},
        {"positivi su quadri compilati", {5, 6}, Stringa(QStringLiteral("VVRVRRV"))},
        {"quadro vuoto resta V", {4}, Stringa(QStringLiteral("VVRVVVV"))},
        {"negativo toglie il segno", {5, -3}, Stringa(QStringLiteral("VVVVRVV"))},
        {"l'ordine conta", {-5, 5}, Stringa(QStringLiteral("VVRVRVV"))},
        {"zero e id oltre la stringa ignorati", {0, 101, -150}, Stringa(QStringLiteral("VVRVVVV"))},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        QString relaz = Stringa(QStringLiteral("VVRVVVR"));
        ApplicaQuadriDaRicalcolare(relaz, stato, c.id);
        EXPECT_EQ(relaz, c.attesa);
    }
    // statosq shorter than relazsq: the missing positions count as not empty, ids there are skipped
    QString relaz = QStringLiteral("RRRR");
    ApplicaQuadriDaRicalcolare(relaz, QStringLiteral("VC"), {2, 3});
    EXPECT_EQ(relaz, QStringLiteral("VRRR"));
    EXPECT_TRUE(ContieneQuadriDaRicalcolare(relaz));
    EXPECT_FALSE(ContieneQuadriDaRicalcolare(Stringa(QString())));
}

TEST(StatoQuadriRegole, FlagDaRivedere)
{
    EXPECT_EQ(RimuoviFlagDaRivedereTesto(QStringLiteral("RM")), QStringLiteral("M"));
    EXPECT_EQ(RimuoviFlagDaRivedereTesto(QStringLiteral("R")), QString());
    EXPECT_EQ(RimuoviFlagDaRivedereTesto(QStringLiteral("M")), QStringLiteral("M"));
    EXPECT_EQ(RimuoviFlagDaRivedereTesto(QStringLiteral("RR")), QStringLiteral("R"));
    EXPECT_TRUE(HaFlagDaRivedere(QStringLiteral("MR")));
    EXPECT_FALSE(HaFlagDaRivedere(QString()));
}

TEST(StatoQuadriRegole, AnnoPrecedente)
{
    // O -> V, V stays, C and R -> O, listed ids 4..99 -> V (3 and 100 ignored)
    const QString prima = Stringa(QStringLiteral("VVCORCCR"));
    const QString dopo = StatoSQAnnoPrecedente(prima, {3, 7, 100});
    EXPECT_EQ(dopo, Stringa(QStringLiteral("VVOVOOVO")));
}
