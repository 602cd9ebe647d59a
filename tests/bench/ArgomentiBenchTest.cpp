// The benchmark programs' arguments and environment: what does not read as asked is
// refused with the reason, before anything is run; what does is taken whole.

#include "Argomenti.h"

#include <gtest/gtest.h>

namespace {

// Holds the targets that the parser fills. The initial values stand for a program's own defaults:
// an option or variable that is not given must leave its field as it is here, and the second half
// of the first test checks this on record and dimensioni.
struct Letti {
    int record = 125000;
    int giri = 3;
    int dichiaranti = 100000;
    QString motore;
    QList<int> dimensioni{1000, 10000};
    int ripetizioni = 5;
    QStringList oltre;
    QString errore;
};

// Runs one complete parse and returns both the values and the error text. The environment is built
// only from variabili, starting empty, so a DZ_ variable set on the machine that runs the tests
// cannot change a result.
Letti leggi(const QStringList& argomenti, const QList<std::pair<QString, QString>>& variabili = {})
{
    // The registrations below hand the parser these fields, but they are written only when Leggi
    // runs, so l has to outlive that call.
    Letti l;
    QProcessEnvironment ambiente;
    for (const auto& [nome, valore] : variabili)
        ambiente.insert(nome, valore);
    argomenti::TArgomenti a(QStringLiteral("bench_prova"), QStringLiteral("[--record N]"));
    // The bounds are inclusive and end up in the refusal text: with two of them it says "da 1 a
    // 999000", with only the lower one "da 1 in su".
    a.Intero(QStringLiteral("--record"), l.record, 1, 999000)
        .Intero(QStringLiteral("--giri"), l.giri, 1)
        .Scelta(QStringLiteral("--dichiaranti"), l.dichiaranti, {1000, 10000, 100000})
        .Scelta(QStringLiteral("--motore"), l.motore, {QStringLiteral("SQLite"), QStringLiteral("PostgreSQL")})
        .Oltre(QStringLiteral("--benchmark_"), l.oltre)
        .AmbienteElenco(QStringLiteral("DZ_BENCH_DICHIARANTI"), l.dimensioni, 1)
        .AmbienteIntero(QStringLiteral("DZ_BENCH_RIPETIZIONI"), l.ripetizioni, 1)
        .ServerPostgreSQL();
    // An empty string means that everything was read; otherwise it is the reason for the refusal.
    l.errore = a.Leggi(argomenti, ambiente);
    return l;
}

} // namespace

TEST(ArgomentiBench, ValoriLettiInTuttiIModi)
{
    // Mixes the two ways to give a value, as the next argument (--record 500) and after an equals
    // sign (--giri=2). The list variable has a blank after its comma, which must not spoil the
    // second number.
    const Letti l = leggi({QStringLiteral("--record"), QStringLiteral("500"), QStringLiteral("--giri=2"),
                           QStringLiteral("--dichiaranti"), QStringLiteral("10000"), QStringLiteral("--motore=PostgreSQL"),
                           QStringLiteral("--benchmark_filter=Fornitura"), QStringLiteral("--benchmark_list_tests")},
                          {{QStringLiteral("DZ_BENCH_DICHIARANTI"), QStringLiteral("1000, 100000")},
                           {QStringLiteral("DZ_BENCH_RIPETIZIONI"), QStringLiteral("3")},
                           {QStringLiteral("DZ_PG_PORT"), QStringLiteral("54321")}});
    EXPECT_EQ(l.errore, QString());
    EXPECT_EQ(l.record, 500);
    EXPECT_EQ(l.giri, 2);
    EXPECT_EQ(l.dichiaranti, 10000);
    EXPECT_EQ(l.motore, QStringLiteral("PostgreSQL"));
    EXPECT_EQ(l.dimensioni, (QList<int>{1000, 100000}));
    EXPECT_EQ(l.ripetizioni, 3);
    // Options that begin with the registered prefix are passed on whole, value included, and in
    // the order given.
    EXPECT_EQ(l.oltre, (QStringList{QStringLiteral("--benchmark_filter=Fornitura"), QStringLiteral("--benchmark_list_tests")}));

    // nothing given, or variables set empty: the program's own values
    for (const Letti& vuoto :
         {leggi({}), leggi({}, {{QStringLiteral("DZ_BENCH_DICHIARANTI"), QString()}, {QStringLiteral("DZ_PG_PORT"), QString()}})}) {
        // A variable that is set but empty counts as not given, even for a list or a port, where
        // an empty text is no number.
        EXPECT_EQ(vuoto.errore, QString());
        EXPECT_EQ(vuoto.record, 125000);
        EXPECT_EQ(vuoto.dimensioni, (QList<int>{1000, 10000}));
    }
}

TEST(ArgomentiBench, RifiutatoQuelloCheNonSiLeggeComeChiesto)
{
    // Each case expects the full message. Some sit just past a limit: 1000000 is over 999000, and
    // "sqlite" fails because choices are matched with their case. "--giri=" followed by "3" is
    // refused for its empty value, so the next argument is not taken in its place. An empty item
    // inside a list ("1000,,10000") is an error, although a wholly empty variable is not.
    const struct {
        QStringList argomenti;
        QList<std::pair<QString, QString>> variabili;
        QString errore;
    } casi[] = {
        {{QStringLiteral("--dichiaranti"), QStringLiteral("abc")}, {},
         QStringLiteral("--dichiaranti: \"abc\" non è uno di 1000, 10000, 100000")},
        {{QStringLiteral("--dichiaranti=5000")}, {}, QStringLiteral("--dichiaranti: \"5000\" non è uno di 1000, 10000, 100000")},
        {{QStringLiteral("--record"), QStringLiteral("-7")}, {}, QStringLiteral("--record: \"-7\" non è un numero intero da 1 a 999000")},
        {{QStringLiteral("--record=1000000")}, {}, QStringLiteral("--record: \"1000000\" non è un numero intero da 1 a 999000")},
        {{QStringLiteral("--giri"), QStringLiteral("2.5")}, {}, QStringLiteral("--giri: \"2.5\" non è un numero intero da 1 in su")},
        {{QStringLiteral("--giri="), QStringLiteral("3")}, {}, QStringLiteral("--giri: \"\" non è un numero intero da 1 in su")},
        {{QStringLiteral("--giri")}, {}, QStringLiteral("--giri: manca il valore")},
        {{QStringLiteral("--motore"), QStringLiteral("sqlite")}, {},
         QStringLiteral("--motore: \"sqlite\" non è uno di SQLite, PostgreSQL")},
        {{QStringLiteral("--recrod"), QStringLiteral("5")}, {}, QStringLiteral("opzione sconosciuta: --recrod")},
        {{QStringLiteral("--righe-memoria=abc")}, {}, QStringLiteral("opzione sconosciuta: --righe-memoria")},
        {{QStringLiteral("500")}, {}, QStringLiteral("argomento inatteso: 500")},
        {{QStringLiteral("--giri"), QStringLiteral("2"), QStringLiteral("--giri=3")}, {}, QStringLiteral("--giri data due volte")},
        {{}, {{QStringLiteral("DZ_BENCH_DICHIARANTI"), QStringLiteral("abc")}},
         QStringLiteral("DZ_BENCH_DICHIARANTI: \"abc\" non è un numero intero da 1 in su")},
        {{}, {{QStringLiteral("DZ_BENCH_DICHIARANTI"), QStringLiteral("1000,,10000")}},
         QStringLiteral("DZ_BENCH_DICHIARANTI: \"\" non è un numero intero da 1 in su")},
        {{}, {{QStringLiteral("DZ_BENCH_DICHIARANTI"), QStringLiteral("1000,1000")}},
         QStringLiteral("DZ_BENCH_DICHIARANTI: 1000 ripetuto")},
        {{}, {{QStringLiteral("DZ_BENCH_RIPETIZIONI"), QStringLiteral("0")}},
         QStringLiteral("DZ_BENCH_RIPETIZIONI: \"0\" non è un numero intero da 1 in su")},
        {{}, {{QStringLiteral("DZ_PG_PORT"), QStringLiteral("porta")}},
         QStringLiteral("DZ_PG_PORT: \"porta\" non è un numero intero da 1 a 65535")},
        {{}, {{QStringLiteral("DZ_PG_PORT"), QStringLiteral("70000")}},
         QStringLiteral("DZ_PG_PORT: \"70000\" non è un numero intero da 1 a 65535")},
    };
    // The joined arguments identify a failing case; for the cases made only of variables that text
    // is empty, and the expected message tells them apart.
    for (const auto& c : casi)
        EXPECT_EQ(leggi(c.argomenti, c.variabili).errore, c.errore) << c.argomenti.join(QLatin1Char(' ')).toStdString();
}
