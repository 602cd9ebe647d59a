// "Generazione" through the batch window with the grid as the selection gives it, sorted
// the other way, or sorted by name by its heading: the declarations are read ahead in the
// order the run takes them, so every order costs the same few statements and writes the
// same file, and a heading clicked while the run goes changes neither.

#include "CodiciFiscali770.h"
#include "Generazione770Test.h"
#include "Prodotto770Test.h"
#include "database/engine/LibDB.h"
#include "database/engine/UniConnection.h"
#include "frame/LibGlobals.h"
#include "mainwindow/LibMenuComune.h"
#include "product770/telematic/Telematico770.h"
#include "support/LetturaFornitura.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LibServiziTelematici.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTableView>
#include <functional>
#include <tuple>

using namespace test770;

namespace {

const QString INTERMEDIARIO = QStringLiteral("BNCGNN60M12L219E");
// beyond two blocks of declarations read ahead
constexpr int DICHIARAZIONI = 1200;

// What a supply cost: every statement sent, and those that read the declarations' tables.
struct Istruzioni {
    int Tutte = 0;
    int Letture = 0;
};

// A run's order of the grid, set before "Elabora" and, when given, while the run is half way.
struct Ordine {
    const char* nome;
    std::function<void(TBatchForm&)> prima;
    std::function<void(TBatchForm&)> aMeta;
};

void perColonna(TBatchForm& f, const char* colonna, Qt::SortOrder verso)
{
    f.Grid->sortByColumn(f.TV()->FieldByName(QString::fromLatin1(colonna)).Index(), verso);
}

class OrdineFornitura770 : public Generazione770Test {
protected:
    // the reading ahead counts any commit of another session on the server
    bool serverProprio() const override { return true; }

    void SetUp() override
    {
        Generazione770Test::SetUp();
        if (HasFatalFailure())
            return;
        PreparaGenerazione(INTERMEDIARIO);
        if (HasFatalFailure())
            return;
        archivio();
        messaggi();
    }
    void TearDown() override
    {
        ui->onProgressEvent = {};
        if (DBMonitor)
            DBMonitor->Destinazione = nullptr;
        FreeDBMonitor();
        AzzeraIntermediarioAttivo();
        ResetComandiPrg();
        Generazione770Test::TearDown();
    }

    // The declarations stored in the order of their codes, which the selection keeps; their
    // names in another order: a registry card, a verified frontispiece, one ST row each.
    void archivio()
    {
        QStringList codici;
        for (int i = 0; i < DICHIARAZIONI; ++i)
            codici << codici770::PartitaIva(100 + i);
        codici.sort();
        std::vector<QVariantList> schede, frontespizi, st;
        for (int i = 0; i < DICHIARAZIONI; ++i) {
            const QString nome = QStringLiteral("SOCIETA %1 SRL").arg(i * 577 % DICHIARAZIONI, 4, 10, QLatin1Char('0'));
            schede.push_back({codici[i], nome, QStringLiteral("posta@esempio.it")});
            frontespizi.push_back({codici[i], nome, QStringLiteral("1"), INTERMEDIARIO, QStringLiteral("X")});
            st.push_back({codici[i], 1, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2024"), 100.5 + i,
                          100.5 + i, QStringLiteral("1001")});
        }
        TUniConnection& c = *db->Connessione();
        c.IniziaTransazione();
        c.EseguiLotto(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, email) values (?, ?, ?)"), schede);
        c.EseguiLotto(
            QStringLiteral("insert into tbl_2025_fr (key1, cognome, tipoinvio, key4, key20) values (?, ?, ?, ?, ?)"),
            frontespizi);
        c.EseguiLotto(QStringLiteral("insert into tbl_2025_st (key1, key2, stscelta, stxxx001a, stxxx001b, stxxx002, "
                                     "stxxx007, stxxx011) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                      st);
        c.Conferma();
    }

    // "Generazione" of every verified declaration into the file named, the batch window
    // ticking them all in the order given; the statements it sent counted.
    QByteArray genera(const QString& nome, const Ordine& ordine, Istruzioni& contate)
    {
        TBatchForm* finestra = nullptr;
        int scritte = 0;
        bool aMeta = false;
        ui->onProgressEvent = [&](const QString& e) {
            if (ordine.aMeta && finestra && e == QLatin1String("close") && ++scritte == DICHIARAZIONI / 2) {
                ordine.aMeta(*finestra);
                aMeta = true;
            }
        };
        ui->inputAnswers.push_back(nome);
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* f = dynamic_cast<TBatchForm*>(&d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            finestra = f;
            d.show();
            processa();
            f->SelDeselTutti(true);
            if (ordine.prima)
                ordine.prima(*f);
            f->ButtonElabora->click();
            return d.result();
        });
        static const QRegularExpression lettura(
            QStringLiteral("^select .* from \"?(au_2025|tbl_2025_[a-z0-9_]+)\"? where "),
            QRegularExpression::CaseInsensitiveOption);
        contate = {};
        EXPECT_TRUE(InitDBMonitor());
        DBMonitor->NomeFile.clear();
        DBMonitor->Destinazione = [&](const QString& t) {
            ++contate.Tutte;
            if (lettura.match(t.section(QStringLiteral("\r\n"), 0, 0).trimmed()).hasMatch())
                ++contate.Letture;
        };
        AbilitaDBMonitor(true);
        EXPECT_EQ(prg(MSG_ON_MENU, MENU_PRG_GENERAZIONE), 0);
        AbilitaDBMonitor(false);
        DBMonitor->Destinazione = nullptr;
        ui->onProgressEvent = {};
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
        EXPECT_EQ(aMeta, bool(ordine.aMeta)) << "the grid sorted half way";
        QFile f(PrgConf.Dirs.TelematiciTemp + nome);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome.toStdString();
        return f.readAll();
    }
};

DZ_DB_TEST_SUITE(OrdineFornitura770);

// The same supply with the grid in the selection's order, the other way round, by name, and by
// name with the heading of the code clicked half way: the statements sent are within a fifth
// of each other (a declaration not in the block in hand would start a block and read the
// tables once more: tens of times the statements), and the files are the same.
TEST_P(OrdineFornitura770, EveryOrderOfTheGridReadsAheadAlikeAndWritesTheSameFile)
{
    const Ordine ordini[] = {
        {"as selected", {}, {}},
        {"codes from the last", [](TBatchForm& f) { perColonna(f, "key1", Qt::DescendingOrder); }, {}},
        {"by name", [](TBatchForm& f) { perColonna(f, "cognome", Qt::AscendingOrder); }, {}},
        {"by name, then by code half way", [](TBatchForm& f) { perColonna(f, "cognome", Qt::AscendingOrder); },
         [](TBatchForm& f) { perColonna(f, "key1", Qt::AscendingOrder); }},
    };
    QByteArray primo;
    Istruzioni base;
    int n = 0;
    for (const Ordine& o : ordini) {
        SCOPED_TRACE(o.nome);
        Istruzioni contate;
        const QByteArray file = genera(QStringLiteral("ordine_%1.tel").arg(++n), o, contate);
        ASSERT_GT(file.size(), 1900);
        if (primo.isEmpty()) {
            const lettura::Fornitura letta = lettura::LeggiFornitura(file);
            EXPECT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(letta.Dichiarazioni.size(), DICHIARAZIONI);
            primo = file;
            base = contate;
        }
        // record A names the file
        EXPECT_TRUE(file.mid(1900) == primo.mid(1900)) << "the same declarations, each once";
        for (const auto& [contato, riferimento, cosa] :
             {std::tuple{contate.Tutte, base.Tutte, "statements"}, {contate.Letture, base.Letture, "readings"}}) {
            EXPECT_LE(contato, riferimento * 1.2) << cosa << ": " << contato << " against " << riferimento;
            EXPECT_GE(contato * 1.2, riferimento) << cosa << ": " << contato << " against " << riferimento;
        }
    }
    EXPECT_EQ(erroriMostrati(), 0);
}

} // namespace
