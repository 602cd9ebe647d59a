// "Generazione" after a supply that did not end: a killed program's unfinished file
// does not hold its name, a live writer's does (both engines); a supply whose
// PostgreSQL session ends (the server ends it, or stops) stops with one message and no
// file, and the next supply of the same program reconnects and is whole.

#include "CodiciFiscali770.h"
#include "Prodotto770Test.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "product770/telematic/Telematico770.h"
#include "support/LetturaFornitura.h"
#include "telematic/CreaTelematico.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/RegistroTelematici.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDriver>
#include <functional>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <utility>

using namespace test770;

namespace {

const QString INTERMEDIARIO = QStringLiteral("BNCGNN60M12L219E");
constexpr int DICHIARAZIONI = 12;
// the declarations from this one on have SF rows: their reading comes mid-run
constexpr int PRIMA_CON_SF = 6;

QString Dichiarante(int i)
{
    return codici770::PartitaIva(100 + i);
}

QByteArray Contenuto(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class GenerazioneInterrotta770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        // the element maps, where the writer reads them
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n : dati.entryList({QStringLiteral("*.DEF")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(dati.filePath(n), temp + n)) << n.toStdString();
        PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
        PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
        PrgConf.Dirs.Telematici = temp + QStringLiteral("TELEMATICI/");
        PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Telematici + QStringLiteral("Telematici Non controllati/");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.TelematiciTemp));
        AzzeraIntermediarioAttivo();
        esegui(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) values (?, ?, ?, ?)"),
                              {INTERMEDIARIO, QStringLiteral("BIANCHI"), QStringLiteral("GIOVANNI"), QStringLiteral("10")}));
        for (int i = 1; i <= DICHIARAZIONI; ++i) {
            const QString cf = Dichiarante(i);
            esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, email) values (?, ?, ?)"),
                                  {cf, QStringLiteral("SOCIETA %1 SRL").arg(i), QStringLiteral("posta@esempio.it")}));
            esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio, key4, key20) "
                                                 "values (?, ?, ?, ?, ?)"),
                                  {cf, QStringLiteral("SOCIETA %1 SRL").arg(i), QStringLiteral("1"), INTERMEDIARIO,
                                   QStringLiteral("X")}));
            esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx001a, stxxx001b, "
                                                 "stxxx002, stxxx007, stxxx011) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                                  {cf, 1, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.5, 100.5,
                                   QStringLiteral("1001")}));
            if (i >= PRIMA_CON_SF)
                esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_sf (key1, key2, sf004014) values (?, ?, ?)"),
                                      {cf, 1, 10.0}));
        }
        InstallaComandoPrg(MENU_PRG_GENERAZIONE, [] { createlematico770(); });
        ASSERT_TRUE(ImpostaIntermediarioAttivo(INTERMEDIARIO));
        messaggi();
    }
    void TearDown() override
    {
        if (DBMonitor)
            DBMonitor->Destinazione = nullptr;
        FreeDBMonitor();
        AzzeraIntermediarioAttivo();
        ResetComandiPrg();
        Prodotto770Test::TearDown();
    }

    QString file(const QString& nome) const { return PrgConf.Dirs.TelematiciTemp + nome; }
    int registrati()
    {
        return valore(TIstruzioneSQL(QStringLiteral("select count(*) from ") + NomeTabellaRegistroTelematici())).toInt();
    }
    // "Generazione" with the name typed, every declaration ticked in the batch window.
    void genera(const QString& nome)
    {
        ui->shown.clear();
        ui->inputAnswers.push_back(nome);
        ui->dialogScripts.push_back(elaboraTutte());
        EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
    }
    // What the operator was told, the rules of the selection aside.
    QStringList detto() { return detto(*ui); }
    static QStringList detto(const ScriptedUiService& servizio)
    {
        QStringList r;
        for (const auto& s : servizio.shown)
            if ((s.what == QLatin1String("message") || s.what == QLatin1String("question")
                 || s.what == QLatin1String("system"))
                && !s.text.startsWith(QStringLiteral("La selezione avviene tramite le seguenti regole")))
                r << s.text;
        return r;
    }
    // The supply after a lost connection, in the same program: the question that
    // reconnects first, then the whole supply and no word of what must not be (Vietato).
    void ripresaIntera(const QString& nome, const QStringList& vietato)
    {
        ui->questionAnswers.push_back(MR_YES);
        genera(nome);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
        const QStringList dopo = detto();
        ASSERT_FALSE(dopo.isEmpty());
        EXPECT_TRUE(dopo[0].startsWith(QStringLiteral("Impossibile connettersi al server."))) << dopo[0].toStdString();
        for (const QString& t : dopo.mid(1))
            for (const QString& v : vietato)
                EXPECT_FALSE(t.contains(v)) << t.toStdString();
        intera(nome);
    }
    // The supply under that name holds every declaration, whole.
    void intera(const QString& nome)
    {
        const lettura::Fornitura f = lettura::LeggiFornitura(Contenuto(file(nome)));
        EXPECT_TRUE(f.Errori.isEmpty()) << f.Errori.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(f.Dichiarazioni.size(), DICHIARAZIONI) << nome.toStdString();
        EXPECT_FALSE(QFile::exists(NomeFileTelematicoParziale(file(nome))));
    }
};
DZ_DB_TEST_SUITE(GenerazioneInterrotta770);

// A killed supply leaves its partial file (here its records but the trailer): the name
// is taken again once its writer is gone, and only a live writer holds it. Leftovers of
// other names go from the folder; a live writer's stays.
TEST_P(GenerazioneInterrotta770, NomeLasciatoDaUnaGenerazioneUccisaSiRiusa)
{
    const QString nome = QStringLiteral("fornitura.tel");
    const QString parziale = NomeFileTelematicoParziale(file(nome));
    const QByteArray lasciato = QByteArray(1900 * 3, 'X');
    const QString altroLasciato = NomeFileTelematicoParziale(file(QStringLiteral("vecchia.tel")));
    const QString altroVivo = NomeFileTelematicoParziale(file(QStringLiteral("in_corso.tel")));
    for (const QString& f : {parziale, altroLasciato, altroVivo}) {
        QFile scritto(f);
        ASSERT_TRUE(scritto.open(QIODevice::WriteOnly));
        scritto.write(lasciato);
    }
    testsupport::FileTenutoAltrove vivo(altroVivo);
    ASSERT_TRUE(vivo.Tenuto());
    {
        // another program is writing that name now: refused, its file untouched
        testsupport::FileTenutoAltrove scrittore(parziale);
        ASSERT_TRUE(scrittore.Tenuto());
        ui->shown.clear();
        ui->inputAnswers.push_back(nome);
        ui->inputAnswers.push_back(std::nullopt);
        EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
        const auto* m = ui->last(QStringLiteral("message"));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->text, QStringLiteral("Il file: ") + file(nome)
                               + QStringLiteral("\r\nè in corso di generazione da un'altra postazione.\r\nScegliere "
                                                "un altro nome."));
        EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0) << "nothing generated";
        EXPECT_EQ(Contenuto(parziale), lasciato);
        EXPECT_FALSE(QFile::exists(file(nome)));
        // killed, it leaves the file behind and holds it no more
        ASSERT_TRUE(scrittore.Uccidi());
    }
    EXPECT_EQ(Contenuto(parziale), lasciato);

    genera(nome);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
    for (const QString& t : detto())
        EXPECT_FALSE(t.contains(QStringLiteral("in corso di generazione"))) << t.toStdString();
    intera(nome);
    EXPECT_EQ(registrati(), 1);
    EXPECT_FALSE(QFile::exists(altroLasciato)) << "no program holds it: it goes";
    EXPECT_EQ(Contenuto(altroVivo), lasciato) << "its writer lives: it stays";
}

// The supplies whose session the server ends run on a PostgreSQL cluster of their own,
// which one of them stops and starts again under the running program.
class ConnessionePersa770 : public GenerazioneInterrotta770 {
protected:
    void SetUp() override
    {
        m_portaComune = qEnvironmentVariable("DZ_PG_PORT");
        m_cartellaServer = QDir::tempPath() + QStringLiteral("/") + testsupport::UniqueName(QStringLiteral("dz-pg"));
        QProcess avvio;
        avvio.start(serverDiProva(), {QStringLiteral("start"), m_cartellaServer});
        ASSERT_TRUE(avvio.waitForFinished(120000));
        const QByteArray porta = avvio.readAllStandardOutput().trimmed();
        ASSERT_TRUE(avvio.exitCode() == 0 && !porta.isEmpty()) << avvio.readAllStandardError().toStdString();
        qputenv("DZ_PG_PORT", porta);
        GenerazioneInterrotta770::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(InitDBMonitor());
        DBMonitor->NomeFile.clear();
    }
    void TearDown() override
    {
        GenerazioneInterrotta770::TearDown();
        qputenv("DZ_PG_PORT", m_portaComune.toLocal8Bit());
        if (!m_cartellaServer.isEmpty())
            QProcess::execute(serverDiProva(), {QStringLiteral("stop"), m_cartellaServer});
    }
    static QString serverDiProva() { return QStringLiteral(DZ_DATA_DIR "/../tools/pg-test-server"); }
    bool comandoServer(const char* comando, const QStringList& altri = {})
    {
        return QProcess::execute(serverDiProva(), QStringList{QString::fromLatin1(comando), m_cartellaServer} + altri) == 0;
    }
    // Runs azione once, at the first statement of the program's session that answers true.
    void alPrimo(std::function<bool(const QString&)> quale, std::function<void()> azione)
    {
        m_fatto = false;
        DBMonitor->Destinazione = [this, quale, azione](const QString& testo) {
            // the action's own statements are traced too
            if (m_fatto || m_inAzione || !quale(testo))
                return;
            m_inAzione = true;
            azione();
            m_inAzione = false;
            m_fatto = true;
        };
        AbilitaDBMonitor(true);
    }
    // The program's session ended by the server, from another session.
    void terminaSessione()
    {
        TUniDB* altra = nuovaSessione();
        esegui(*altra, TIstruzioneSQL(QStringLiteral("select pg_terminate_backend(?, 10000)"), {db->GetSPID()}));
        chiudiSessione(altra);
    }
    // The program's socket shut under it, as a cut in the network does: the server says nothing.
    // how: SHUT_RDWR, or SHUT_WR for a connection whose writes break first
    void tagliaConnessione(int come = SHUT_RDWR)
    {
        const QVariant h = db->Connessione()->Db().driver()->handle();
        ASSERT_TRUE(h.isValid() && (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
            << h.typeName();
        PGconn* conn = *static_cast<PGconn* const*>(h.constData());
        ASSERT_EQ(::shutdown(PQsocket(conn), come), 0);
    }

    QString m_portaComune;
    QString m_cartellaServer;
    bool m_fatto = false;
    bool m_inAzione = false;
};
INSTANTIATE_TEST_SUITE_P(Motori, ConnessionePersa770, ::testing::Values(TMotoreDB::PostgreSQL), NomeMotore);

// Wherever the session ends, the supply stops: one message that says the connection was
// lost and that the file was not made (no declaration excluded, no raw errors one after
// the other, no key said to be in use by another user), nothing in the folder or the
// register; the next "Generazione" asks to reconnect and writes every declaration.
TEST_P(ConnessionePersa770, SessioneFinitaFermaLaGenerazioneUnaVoltaELaSeguenteEIntera)
{
    // the reading of several declarations' rows at once
    const auto lettura = [](const char* tabella) {
        return [tabella](const QString& testo) {
            int chiavi = 0;
            for (int i = 1; i <= DICHIARAZIONI; ++i)
                chiavi += testo.contains(QLatin1Char('\'') + Dichiarante(i) + QLatin1Char('\'')) ? 1 : 0;
            return testo.contains(QLatin1String(tabella)) && chiavi > 1;
        };
    };
    const auto copiaOrdinamento = [](const QString& testo) {
        return testo.startsWith(QStringLiteral("copy"), Qt::CaseInsensitive) && testo.contains(QStringLiteral("telsort"));
    };
    // the supply's first look at the change log: its triggers, then its start-of-run pruning
    const auto controlloRegistro = [](const QString& testo) { return testo.contains(QStringLiteral("pg_trigger")); };
    const auto potatura = [](const QString& testo) { return testo.contains(QStringLiteral("dz_pota_modifiche")); };
    // the sort rows read back in the file's order, right after their last COPY
    const auto letturaOrdinamento = [](const QString& testo) {
        return testo.startsWith(QStringLiteral("select"), Qt::CaseInsensitive) && testo.contains(QStringLiteral("telsort"))
               && testo.contains(QStringLiteral("order by"), Qt::CaseInsensitive);
    };
    struct Caso {
        const char* caso;
        std::function<bool(const QString&)> quando; // none: at the end of a turn
        bool serverFermo;
        bool diColpo = false; // stopped as a crash does: the sessions cut without a word
    };
    const Caso casi[] = {
        {"sessione finita al controllo del registro delle modifiche", controlloRegistro, false},
        {"sessione finita alla potatura del registro delle modifiche", potatura, false},
        {"server fermato di colpo alla potatura del registro delle modifiche", potatura, true, true},
        {"sessione finita alla copia delle righe di ordinamento", copiaOrdinamento, false},
        {"sessione finita alla lettura anticipata dei frontespizi", lettura("tbl_2025_fr"), false},
        {"sessione finita alla lettura anticipata delle anagrafiche", lettura("au_2025"), false},
        {"server fermato a metà, alla lettura anticipata dei quadri SF", lettura("tbl_2025_sf"), true},
        {"server fermato alla copia delle righe di ordinamento", copiaOrdinamento, true},
        {"server fermato di colpo alla copia delle righe di ordinamento", copiaOrdinamento, true, true},
        {"server fermato di colpo alla lettura delle righe di ordinamento", letturaOrdinamento, true, true},
        // the lock list's session meets the loss first, passing the lock to the next declarant
        {"server fermato alla fine di un turno", {}, true},
        {"server fermato di colpo alla fine di un turno", {}, true, true},
    };
    int intere = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        const QString nome = QStringLiteral("interrotta_%1.tel").arg(intere + 1);
        const auto azione = [&] {
            if (c.serverFermo)
                EXPECT_TRUE(comandoServer("halt", c.diColpo ? QStringList{QStringLiteral("subito")} : QStringList()));
            else
                terminaSessione();
        };
        if (c.quando) {
            alPrimo(c.quando, azione);
        } else {
            m_fatto = false;
            ui->onProgressEvent = [&](const QString& e) {
                if (e == QLatin1String("close") && PrgConf.CurrDich.CodFiscEsteso == Dichiarante(3) && !m_fatto) {
                    azione();
                    m_fatto = true;
                }
            };
        }
        genera(nome);
        ui->onProgressEvent = {};
        AbilitaDBMonitor(false);
        ASSERT_TRUE(m_fatto) << "the session was ended where the case says";
        const QStringList interrotta = detto();
        ASSERT_EQ(interrotta.size(), 1) << interrotta.join(QStringLiteral("\n---\n")).toStdString();
        EXPECT_TRUE(interrotta[0].startsWith(
            QStringLiteral("Connessione al database persa durante la generazione del file telematico.")))
            << interrotta[0].toStdString();
        EXPECT_TRUE(interrotta[0].contains(QStringLiteral("Il file telematico non è stato creato")));
        EXPECT_FALSE(QFile::exists(file(nome)));
        EXPECT_FALSE(QFile::exists(NomeFileTelematicoParziale(file(nome))));
        if (c.serverFermo) {
            // asked while the server is still down: the reconnection fails and says so
            ui->shown.clear();
            ui->questionAnswers.push_back(MR_YES);
            EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
            const QStringList fermo = detto();
            ASSERT_GE(fermo.size(), 2) << fermo.join(QStringLiteral("\n---\n")).toStdString();
            EXPECT_TRUE(fermo[0].startsWith(QStringLiteral("Impossibile connettersi al server.")));
            EXPECT_TRUE(fermo.last().contains(QStringLiteral("connettersi al database"))) << fermo.last().toStdString();
            for (const QString& t : fermo)
                EXPECT_FALSE(t.contains(QStringLiteral("Nessuna dichiarazione"))) << t.toStdString();
            EXPECT_EQ(ui->count(QStringLiteral("input")), 0) << "no file name asked";
            ASSERT_TRUE(comandoServer("resume"));
        }

        // the next one in the same program: the question that reconnects, then the whole supply
        const QString seguente = QStringLiteral("intera_%1.tel").arg(++intere);
        ripresaIntera(seguente, {QStringLiteral("Nessuna dichiarazione"), QStringLiteral("Errore"), QStringLiteral("in uso")});
        EXPECT_EQ(registrati(), intere);
    }
}


namespace {

// The scripted service, with something done while the file name is asked, before it is given.
class NomeChiesto : public ScriptedUiService {
public:
    explicit NomeChiesto(std::function<void()> azione) : m_azione(std::move(azione)) {}
    int input(const UiInput& in, QString& value) override
    {
        if (m_azione)
            std::exchange(m_azione, {})();
        return ScriptedUiService::input(in, value);
    }

private:
    std::function<void()> m_azione;
};

} // namespace

// The connection cut without a word from the server, where the statement that meets it is
// one the Qt driver runs, or the session lost while the operator names the file (the
// selection is in it): the supply stops with the one message of a lost connection, no raw
// error before or after it and no offer to reconnect for a supply that cannot go on; no
// file. The next "Generazione" of the same program reconnects and is whole.
TEST_P(ConnessionePersa770, ConnessioneTagliataFermaLaGenerazioneConUnSoloMessaggio)
{
    bool inLettura = false;
    const auto inizioLettura = [](const QString& testo) {
        return testo.startsWith(QStringLiteral("begin isolation level"), Qt::CaseInsensitive);
    };
    // the commit that ends the reading ahead of the declarants' rows
    const auto fineLettura = [&](const QString& testo) {
        inLettura = inLettura || inizioLettura(testo);
        return inLettura && testo.trimmed().compare(QLatin1String("commit"), Qt::CaseInsensitive) == 0;
    };
    // the records of a declaration left out taken back from the sort table
    const auto esclusione = [](const QString& testo) {
        return testo.startsWith(QStringLiteral("delete from"), Qt::CaseInsensitive)
               && testo.contains(QStringLiteral("telsort"));
    };
    struct Caso {
        const char* caso;
        std::function<bool(const QString&)> quando; // none: while the file name is asked
        bool sessioneFinita;                         // else the socket is shut
        bool esclusa;                                // a declaration with a name the file cannot carry
        int come = SHUT_RDWR;                        // how the socket is shut
    };
    const auto copiaOrdinamento = [](const QString& testo) {
        return testo.startsWith(QStringLiteral("copy"), Qt::CaseInsensitive) && testo.contains(QStringLiteral("telsort"));
    };
    const Caso casi[] = {
        {"socket chiuso al commit che chiude la lettura anticipata", fineLettura, false, false},
        {"socket chiuso alla copia delle righe di ordinamento", copiaOrdinamento, false, false},
        {"socket chiuso in scrittura alla copia delle righe di ordinamento", copiaOrdinamento, false, false, SHUT_WR},
        {"socket chiuso al begin della lettura anticipata", inizioLettura, false, false},
        {"socket chiuso al delete di una dichiarazione esclusa", esclusione, false, true},
        {"socket chiuso mentre si sceglie il nome del file", {}, false, false},
        {"sessione finita mentre si sceglie il nome del file", {}, true, false},
    };
    const QString esclusa = Dichiarante(PRIMA_CON_SF + 2);
    int intere = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.caso);
        inLettura = false;
        if (c.esclusa)
            esegui(TIstruzioneSQL(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"),
                                  {QStringLiteral("SOCIETA \u0141 SRL"), esclusa}));
        const QString nome = QStringLiteral("tagliata_%1.tel").arg(intere + 1);
        bool fatto = false;
        const auto azione = [&] {
            // what was said before is the excluded declaration's own
            if (c.esclusa)
                ui->shown.clear();
            if (c.sessioneFinita)
                terminaSessione();
            else
                tagliaConnessione(c.come);
            fatto = true;
        };
        auto chiesto = std::make_unique<NomeChiesto>(c.quando ? std::function<void()>() : azione);
        ScriptedUiService& s = c.quando ? *ui : *chiesto;
        s.shown.clear();
        s.inputAnswers.push_back(nome);
        s.dialogScripts.push_back(elaboraTutte());
        if (c.quando)
            alPrimo(c.quando, azione);
        // swapped in for the supply, and back
        std::unique_ptr<UiService> altro = std::move(chiesto);
        if (!c.quando)
            altro = SetUiService(std::move(altro));
        EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
        if (!c.quando)
            altro = SetUiService(std::move(altro));
        AbilitaDBMonitor(false);
        ASSERT_TRUE(fatto) << "the connection was cut where the case says";
        const QStringList tagliata = detto(s);
        EXPECT_EQ(tagliata.size(), 1) << tagliata.join(QStringLiteral("\n---\n")).toStdString();
        ASSERT_FALSE(tagliata.isEmpty());
        EXPECT_TRUE(tagliata.last().startsWith(
            QStringLiteral("Connessione al database persa durante la generazione del file telematico.")))
            << tagliata.last().toStdString();
        EXPECT_TRUE(tagliata.last().contains(QStringLiteral("Il file telematico non è stato creato")));
        int errori = 0;
        for (const auto& m : s.shown)
            errori += m.kind == MSG_KIND_ERRORE ? 1 : 0;
        EXPECT_EQ(errori, 1) << "the raw errors of the engine are not shown";
        EXPECT_EQ(s.count(QStringLiteral("retry")), 0);
        EXPECT_FALSE(QFile::exists(file(nome)));
        EXPECT_FALSE(QFile::exists(NomeFileTelematicoParziale(file(nome))));
        if (c.esclusa) {
            // from another session: the program's meets its lost connection in the next supply
            TUniDB* altra = nuovaSessione();
            esegui(*altra, TIstruzioneSQL(QStringLiteral("update au_2025 set cogn_rag_s = ? where key1 = ?"),
                                          {QStringLiteral("SOCIETA %1 SRL").arg(PRIMA_CON_SF + 2), esclusa}));
            chiudiSessione(altra);
        }

        // the next one: the question that reconnects, then the whole supply
        const QString seguente = QStringLiteral("ripresa_%1.tel").arg(++intere);
        ripresaIntera(seguente, {QStringLiteral("Nessuna dichiarazione"), QStringLiteral("Errore"), QStringLiteral("in uso"),
                                 QStringLiteral("escluse")});
        EXPECT_EQ(registrati(), intere);
    }
}
