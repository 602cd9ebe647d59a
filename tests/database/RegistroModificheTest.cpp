// The change log's life, both engines, over the test definitions with prova_fronte and
// prova_quadro_el watched as a product names them at its start: made with the archive's
// tables, kept by every path that makes a watched table again, checked by the reading
// ahead at each block, mended by the next start or reading when damaged, never the reason
// a save is refused or a reading stops. The other program writes with SQL of its own.

#include "database/DefinizioniSupport.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibRecordDichiarante.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/RegistroModifiche.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibDbSchema.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "support/AltroProgramma.h"

#include <QFile>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

using testsupport::AltroProgramma;

namespace {

const QString kQuadro = QStringLiteral("prova_quadro_el");
constexpr int ID_QUADRO = 12;
const char* const kSenzaRegistro = "Registro delle modifiche non disponibile";

class RegistroModifiche : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        PrgConf.Dirs.Configs.Configs = cartella.path() + QLatin1Char('/');
        consegna(QStringLiteral("definizioni"));
        ImpostaTabelleRegistroModifiche([] { return QStringList{QStringLiteral("prova_fronte"), kQuadro}; });
        ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        for (int i = 0; i < 8; ++i)
            chiavi << QStringLiteral("CF%1").arg(i, 2, 10, QLatin1Char('0'));
        for (const QString& cf : chiavi)
            esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)", {cf, 1, 1.0}));
    }
    void TearDown() override
    {
        ResetLocks();
        ImpostaTabelleRegistroModifiche({});
        PrgConf.Dirs.Configs.Configs.clear();
        DefinizioniTest::TearDown();
    }

    TUniConnection& c() { return *UniDB->Connessione(); }
    static QStringList tabelle() { return {QStringLiteral("prova_fronte"), kQuadro}; }
    bool integro() { return StatoRegistroModifiche(c(), tabelle()).Integro(); }
    // The declarant's turn: whether it began a block, its amount, the declarants the block
    // holds from it on.
    std::tuple<bool, QString, qsizetype> turno(TLetturaAnticipata& l, const QString& cf)
    {
        const bool nuovo = l.InizioTurno(cf);
        TRigheDichiarante r;
        EXPECT_TRUE(l.Righe(kQuadro, cf, r));
        l.FineTurno();
        return {nuovo, r.Conta() == 0 ? QStringLiteral("nessuna riga") : r.Valore(0, QStringLiteral("qa001001")),
                l.Blocco().size()};
    }
    QString importo(TLetturaAnticipata& l, const QString& cf) { return std::get<1>(turno(l, cf)); }
    // Every statement of the program's session handed to vista until the returned guard goes.
    auto osserva(std::function<void(const QString&)> vista)
    {
        TUniConnection& s = c();
        struct TOsservazione {
            TUniConnection& s;
            std::function<void(const QString&)> traccia;
            std::function<bool()> attiva;
            ~TOsservazione()
            {
                s.Traccia = traccia;
                s.TracciaAttiva = attiva;
            }
        };
        auto o = std::make_unique<TOsservazione>(TOsservazione{s, s.Traccia, s.TracciaAttiva});
        s.Traccia = std::move(vista);
        s.TracciaAttiva = {};
        return o;
    }
    // The other program's write of an amount.
    static void scrivi(AltroProgramma& p, const QString& cf, double importo)
    {
        p.Esegui(QStringLiteral("update prova_quadro_el set qa001001 = ? where key1 = ?"), {importo, cf});
    }
    // Lines of the log file that hold the text.
    int nelLog(const QString& testo)
    {
        QFile f(GetNomeFileLog());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromLatin1(f.readAll()).count(testo));
    }
    // What another program's administrator does by hand to the update trigger of the table.
    QString togliTrigger() const
    {
        return postgres() ? QStringLiteral("drop trigger dz_modifiche_u on prova_quadro_el")
                          : QStringLiteral("drop trigger dz_modifiche_u_prova_quadro_el");
    }

    QStringList chiavi;
};

DZ_DB_TEST_SUITE(RegistroModifiche);

// The start made the log and the triggers with the tables: a reading ahead checks them and
// makes nothing, and sees another program's write.
TEST_P(RegistroModifiche, MadeWithTheArchiveAReadingOnlyChecksIt)
{
    EXPECT_TRUE(integro());
    QStringList fatte;
    int istruzioni = 0;
    std::optional<TLetturaAnticipata> l;
    {
        const auto o = osserva([&](const QString& s) {
            ++istruzioni;
            for (const char* ddl : {"create", "drop", "alter"})
                if (s.trimmed().startsWith(QLatin1String(ddl), Qt::CaseInsensitive))
                    fatte << s;
        });
        l.emplace(chiavi, tabelle());
    }
    EXPECT_GT(istruzioni, 0) << "the catalogue read";
    EXPECT_EQ(fatte, QStringList());
    AltroProgramma altro(c());
    EXPECT_EQ(turno(*l, chiavi[0]), std::tuple(true, QStringLiteral("1"), 8));
    scrivi(altro, chiavi[2], 999);
    EXPECT_EQ(turno(*l, chiavi[1]), std::tuple(false, QStringLiteral("1"), 7));
    EXPECT_EQ(turno(*l, chiavi[2]), std::tuple(true, QStringLiteral("999"), 1)) << "read again alone";
    EXPECT_EQ(nelLog(QLatin1String(kSenzaRegistro)), 0);
    EXPECT_EQ(erroriMostrati(), 0);
}

// The log dropped, a column of it missing, a trigger dropped, the triggers disabled, by
// hand: a save of the program goes through all the same; the next start makes the log
// whole again, and so does the next reading ahead, which sees what was stored meanwhile.
TEST_P(RegistroModifiche, ADamagedLogNeverRefusesASaveAndIsMadeAgain)
{
    const struct {
        const char* caso;
        bool soloPostgres;
        QString sqlite;
        QString postgres;
    } casi[] = {
        {"the log dropped", false, QStringLiteral("drop table dz_modifiche"), QStringLiteral("drop table dz_modifiche")},
        {"a column of the log missing", false,
         QStringLiteral("drop table dz_modifiche; create table dz_modifiche (key1 text)"),
         QStringLiteral("alter table dz_modifiche drop column xid")},
        {"the column of the keys missing", true, QString(), QStringLiteral("alter table dz_modifiche drop column key1")},
        {"a trigger dropped", false, togliTrigger(), togliTrigger()},
        {"the triggers disabled", true, QString(), QStringLiteral("alter table prova_quadro_el disable trigger user")},
    };
    // who damages the log is not who writes after: SQLite keeps the schema a session
    // changed itself until it reads it again
    AltroProgramma amministratore(c());
    AltroProgramma altro(c());
    double n = 10;
    for (const auto& caso : casi) {
        if (caso.soloPostgres && !postgres())
            continue;
        for (const bool avvioSuccessivo : {true, false}) {
            SCOPED_TRACE(std::string(caso.caso) + (avvioSuccessivo ? ", the next start" : ", the next reading"));
            for (const QString& s : (postgres() ? caso.postgres : caso.sqlite).split(QStringLiteral("; ")))
                amministratore.Esegui(s);
            EXPECT_FALSE(integro());
            ++n;
            EXPECT_TRUE(UniDB->EseguiSQL(
                TIstruzioneSQL("update prova_quadro_el set qa001001 = ? where key1 = ?", {n, chiavi[0]}), {kQuadro},
                QString(), QString(), true))
                << messaggi().join(QStringLiteral("\n")).toStdString();
            if (avvioSuccessivo) {
                EXPECT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
                EXPECT_TRUE(integro());
                continue;
            }
            TLetturaAnticipata l(chiavi, tabelle());
            EXPECT_TRUE(integro());
            EXPECT_EQ(turno(l, chiavi[0]), std::tuple(true, QString::number(n), 8));
            scrivi(altro, chiavi[1], 999);
            EXPECT_EQ(importo(l, chiavi[1]), QStringLiteral("999"));
            scrivi(altro, chiavi[1], 1);
        }
    }
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QStringLiteral("\n")).toStdString();
}

// Every path that makes a watched table again, run by another workstation while a reading
// ahead holds its rows: the table keeps its triggers, and a later write of another
// program reaches the reading.
TEST_P(RegistroModifiche, ATableMadeAgainKeepsItsLog)
{
    const QString xml = cartella.path() + QStringLiteral("/quadro.xml");
    const struct {
        const char* caso;
        std::function<bool()> rifai;
    } casi[] = {
        {"a change of its columns", [] { return RistrutturaTabella(ID_QUADRO, false); }},
        {"restored from its XML file",
         [&] {
             TTransazione t;
             return TabellaToXML(kQuadro, xml, true) && t.Inizia() && EliminaTabella(kQuadro)
                    && XMLToTabella(xml, kQuadro) && t.Consolida();
         }},
        {"its columns' defaults made again", [] { return UniDB->CreaVincoliTabella(kQuadro); }},
        {"dropped and made from its definition",
         [] { return EliminaTabella(kQuadro) && CreaTabellaDaIdRes(ID_QUADRO, QString(), false, true); }},
    };
    TUniDB* postazione = nuovaSessione();
    AltroProgramma altro(c());
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.caso);
        TLetturaAnticipata l(chiavi, tabelle());
        EXPECT_EQ(turno(l, chiavi[0]), std::tuple(true, QStringLiteral("1"), 8));
        TUniDB* programma = UniDB;
        UniDB = postazione;
        EXPECT_TRUE(caso.rifai()) << messaggi().join(QStringLiteral("\n")).toStdString();
        UniDB = programma;
        EXPECT_TRUE(integro());
        // the rows as another program writes them, whatever the path left
        altro.Esegui(QStringLiteral("delete from prova_quadro_el"));
        for (const QString& cf : chiavi)
            altro.Esegui(QStringLiteral("insert into prova_quadro_el (key1, key2, qa001001) values (?, ?, ?)"),
                         {cf, 1, cf == chiavi[3] ? 999.0 : 1.0});
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(importo(l, chiavi[i]), i == 3 ? QStringLiteral("999") : QStringLiteral("1")) << i;
    }
    EXPECT_EQ(nelLog(QLatin1String(kSenzaRegistro)), 0);
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QStringLiteral("\n")).toStdString();
}

// Inside a block, after its rows were read: another program makes the table again (a copy
// renamed into place, the table renamed away and a copy put in its place, a restore that
// brings the change log's triggers back too), drops or disables a trigger (and enables it
// again), a writer replays rows as a replica (PostgreSQL), the log is dropped by hand and
// made again by another workstation's save or start. A declarant ahead is written in that
// window (before the log is dropped, in that case). Its turn sends what is stored: each
// turn's question to the log also asks whether the log and the triggers are those the
// block's mark saw; when not, the turn starts as a block does: the block read again where
// the log is whole, else each declarant alone from then on, said once.
TEST_P(RegistroModifiche, TheLogIsCheckedAtEachTurn)
{
    enum TEsito {
        DaSoli,   // every declarant alone from then on
        Blocco,   // the block read again at the next turn
        Registro, // the log holds the write: the declarant alone, the block kept
    };
    const auto copiaAlPosto = [](AltroProgramma& p) {
        p.Copia(kQuadro, QStringLiteral("prova_quadro_el_copia"));
        p.Esegui(QStringLiteral("drop table prova_quadro_el"));
        p.Esegui(QStringLiteral("alter table prova_quadro_el_copia rename to prova_quadro_el"));
    };
    const auto scriviCF03 = [this](AltroProgramma& p) { scrivi(p, chiavi[3], 999); };
    // another workstation, through the program's layer
    TUniConnection postazione(db->ParametriServer(), nomeDb);
    postazione.Apri();
    const struct {
        const char* caso;
        bool soloPostgres;
        std::function<void(AltroProgramma&)> cambia; // the write of CF03 included
        TEsito esito;
    } casi[] = {
        {"a copy renamed into place", false,
         [&](AltroProgramma& p) {
             copiaAlPosto(p);
             scriviCF03(p);
         },
         DaSoli},
        {"renamed away and a copy put in its place", false,
         [&](AltroProgramma& p) {
             p.Esegui(QStringLiteral("alter table prova_quadro_el rename to prova_quadro_el_vecchia"));
             p.Copia(QStringLiteral("prova_quadro_el_vecchia"), kQuadro);
             scriviCF03(p);
         },
         DaSoli},
        {"restored with the log's triggers", false,
         [&](AltroProgramma& p) {
             copiaAlPosto(p);
             scriviCF03(p);
             for (const QString& s : c().Dialetto().SQLNotaModifiche(kQuadro))
                 p.Esegui(s);
         },
         Blocco},
        {"a trigger dropped by hand", false,
         [&](AltroProgramma& p) {
             p.Esegui(togliTrigger());
             scriviCF03(p);
         },
         DaSoli},
        {"the triggers disabled", true,
         [&](AltroProgramma& p) {
             p.Esegui(QStringLiteral("alter table prova_quadro_el disable trigger user"));
             scriviCF03(p);
         },
         DaSoli},
        {"a trigger disabled and enabled again", true,
         [&](AltroProgramma& p) {
             p.Esegui(QStringLiteral("alter table prova_quadro_el disable trigger dz_modifiche_u"));
             scriviCF03(p);
             p.Esegui(QStringLiteral("alter table prova_quadro_el enable always trigger dz_modifiche_u"));
         },
         Blocco},
        {"a writer replaying rows as a replica", true,
         [&](AltroProgramma& p) {
             p.Esegui(QStringLiteral("set session_replication_role = replica"));
             scriviCF03(p);
             p.Esegui(QStringLiteral("set session_replication_role = origin"));
         },
         Registro},
        {"the log dropped and made again by another workstation's save", false,
         [&](AltroProgramma& p) {
             scriviCF03(p);
             p.Esegui(QStringLiteral("drop table dz_modifiche"));
             postazione.Esegui(QStringLiteral("update prova_quadro_el set qa001001 = qa001001 where key1 = ?"),
                               {chiavi[7]});
         },
         Blocco},
        {"the log dropped and made again by another workstation's start", false,
         [&](AltroProgramma& p) {
             scriviCF03(p);
             p.Esegui(QStringLiteral("drop table dz_modifiche"));
             EXPECT_TRUE(AggiornaRegistroModifiche(postazione));
         },
         Blocco},
    };
    for (const auto& caso : casi) {
        if (caso.soloPostgres && !postgres())
            continue;
        SCOPED_TRACE(caso.caso);
        ASSERT_TRUE(avvio());
        ASSERT_TRUE(integro());
        const int detto = nelLog(QLatin1String(kSenzaRegistro));
        {
            TLetturaAnticipata l(chiavi, tabelle());
            EXPECT_EQ(turno(l, chiavi[0]), std::tuple(true, QStringLiteral("1"), 8));
            {
                AltroProgramma altro(c());
                caso.cambia(altro);
            }
            // each turn: whether it read rows, the amount, the declarants read for it
            using T = std::tuple<bool, QString, qsizetype>;
            const QString uno = QStringLiteral("1");
            const QString nuovo = QStringLiteral("999");
            const std::vector<T> attesi =
                caso.esito == DaSoli ? std::vector<T>{{true, uno, 1}, {true, uno, 1}, {true, nuovo, 1}, {true, uno, 1}}
                : caso.esito == Blocco
                    ? std::vector<T>{{true, uno, 7}, {false, uno, 6}, {false, nuovo, 5}, {false, uno, 4}}
                    : std::vector<T>{{false, uno, 7}, {false, uno, 6}, {true, nuovo, 1}, {false, uno, 4}};
            for (int i = 1; i <= 4; ++i)
                EXPECT_EQ(turno(l, chiavi[i]), attesi[i - 1]) << chiavi[i].toStdString();
        }
        EXPECT_EQ(nelLog(QLatin1String(kSenzaRegistro)), detto + (caso.esito == DaSoli ? 1 : 0)) << "said once";
        // the table as the program makes it, for the next case
        AltroProgramma altro(c());
        altro.Esegui(QStringLiteral("drop table if exists prova_quadro_el_vecchia"));
        ASSERT_TRUE(EliminaTabella(kQuadro) && CreaTabellaDaIdRes(ID_QUADRO, QString(), false, true));
        for (const QString& cf : chiavi)
            altro.Esegui(QStringLiteral("insert into prova_quadro_el (key1, key2, qa001001) values (?, 1, 1)"), {cf});
    }
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QStringLiteral("\n")).toStdString();
}

// Another program's write transaction left open on a watched table: a reading ahead never
// waits on it to fail. With the log whole it reads with the log; with a trigger missing it
// cannot mend it under that write, and reads each declarant alone, said once.
TEST_P(RegistroModifiche, AnOpenWriteElsewhereNeverStopsTheReading)
{
    for (const bool manca : {false, true}) {
        SCOPED_TRACE(manca ? "a trigger missing" : "the log whole");
        ASSERT_TRUE(avvio());
        const int detto = nelLog(QLatin1String(kSenzaRegistro));
        AltroProgramma altro(c());
        if (manca)
            altro.Esegui(togliTrigger());
        altro.Esegui(postgres() ? QStringLiteral("begin") : QStringLiteral("begin immediate"));
        scrivi(altro, chiavi[5], 999);
        std::optional<TLetturaAnticipata> l;
        EXPECT_NO_THROW(l.emplace(chiavi, tabelle()));
        ASSERT_TRUE(l);
        EXPECT_EQ(turno(*l, chiavi[0]), std::tuple(true, QStringLiteral("1"), manca ? 1 : 8));
        altro.Esegui(QStringLiteral("commit"));
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(importo(*l, chiavi[i]), i == 5 ? QStringLiteral("999") : QStringLiteral("1")) << i;
        EXPECT_EQ(nelLog(QLatin1String(kSenzaRegistro)), detto + (manca ? 1 : 0));
        scrivi(altro, chiavi[5], 1);
    }
    EXPECT_EQ(erroriMostrati(), 0);
}

// Two workstations find the log missing at once (an archive from before it): the one that
// comes second while the first is making it waits for it or gives up, never fails on what
// the first made; the first makes it whole and reads with it; a later one finds it made.
TEST_P(RegistroModifiche, TwoWorkstationsMakingTheLogAtOnce)
{
    if (postgres())
        GTEST_SKIP() << "the workstations wait for each other on the server's creation lock: no second in one thread";
    AltroProgramma altro(c());
    altro.Esegui(QStringLiteral("drop table dz_modifiche"));
    for (const QString& t : {QStringLiteral("prova_fronte"), kQuadro})
        for (const char* tipo : {"i", "u", "d"})
            altro.Esegui(QStringLiteral("drop trigger dz_modifiche_%1_%2").arg(QLatin1String(tipo), t));
    TUniConnection seconda(db->ParametriServer(), nomeDb);
    seconda.Apri();
    seconda.SetLockTimeoutMs(100);
    bool insieme = false;
    std::optional<TTipoErroreDB> esito;
    QString errore;
    std::optional<TLetturaAnticipata> l;
    {
        const auto o = osserva([&](const QString& s) {
            if (insieme || !s.trimmed().startsWith(QLatin1String("create trigger"), Qt::CaseInsensitive))
                return;
            insieme = true;
            try {
                PreparaRegistroModifiche(seconda, tabelle());
            } catch (const EDatabaseError& e) {
                esito = e.kind();
                errore = e.message();
            }
        });
        EXPECT_NO_THROW(l.emplace(chiavi, tabelle()));
    }
    ASSERT_TRUE(insieme);
    if (esito) {
        EXPECT_EQ(*esito, TTipoErroreDB::LockTimeout) << errore.toStdString();
    }
    EXPECT_TRUE(integro());
    EXPECT_NO_THROW(PreparaRegistroModifiche(seconda, tabelle()));
    ASSERT_TRUE(l);
    EXPECT_EQ(turno(*l, chiavi[0]), std::tuple(true, QStringLiteral("1"), 8));
    scrivi(altro, chiavi[2], 999);
    EXPECT_EQ(turno(*l, chiavi[1]), std::tuple(false, QStringLiteral("1"), 7));
    EXPECT_EQ(turno(*l, chiavi[2]), std::tuple(true, QStringLiteral("999"), 1)) << "read again alone";
    EXPECT_EQ(nelLog(QLatin1String(kSenzaRegistro)), 0);
}

} // namespace
