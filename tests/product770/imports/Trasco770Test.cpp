// Last year's frontispiece at the creation of this year's table, and the accounting
// program's export folder taken over at the start, both engines, through the product's
// handler with the transfer tools installed (fixtures: tests/fixtures/trasco770).

#include "product770/imports/Trasco770.h"
#include "Prodotto770Test.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "platform/IniFile.h"
#include "product770/Prg770.h"
#include "transfer/AdTrascoUtils.h"
#include "transfer/LibTrasferimento.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <map>

namespace {

// RSS is the declarant whose rows and export files the tests expect to be carried over. VRD gets a
// frontispiece already marked as verified, and BNC names the export files that must still be in
// the folder afterwards.
const QString RSS = QStringLiteral("RSSMRA80A01H501U");
const QString VRD = QStringLiteral("VRDLGU70C03F205Z");
const QString BNC = QStringLiteral("BNCGNN60M12L219E");

// Column names of a ".res" by position.
std::map<int, QString> ColonneRes(const QString& percorso)
{
    // A bracketed line sets the current name and a later "Posizione=" line files that name under
    // its number: "[KEY1]" followed by "Posizione=3" gives c[3] = "key1". Names are lowercased so
    // that two years' files compare equal whatever their case. If a position occurs twice, the
    // last one wins.
    std::map<int, QString> c;
    QFile f(percorso);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << percorso.toStdString();
    QString nome;
    for (const QByteArray& grezza : f.readAll().split('\n')) {
        const QString r = QString::fromLatin1(grezza).trimmed();
        if (r.startsWith(QLatin1Char('[')))
            nome = r.mid(1, r.size() - 2).toLower();
        else if (r.startsWith(QLatin1String("Posizione=")))
            c[r.mid(10).toInt()] = nome;
    }
    return c;
}

// Plays the workstation that finds the lock taken: StartLock refuses whatever is asked, so code
// that respects the result must give up before touching its data.
class LockRifiutato : public TLockOperazioni {
public:
    bool StartLock(const QString&, const QString&, bool) override { return false; }
    bool EndLock(const QString&) override { return true; }
};

} // namespace

// Fixture for the transfer tests. It puts last year's definitions and the transfer map in place
// before the product starts, then lets a test send program events and read the resulting tables as
// text.
class Trasco770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone, so it has to be
        // checked here before building on a half-prepared environment.
        if (HasFatalFailure())
            return;
        InstallaServiziTrasferimento();
        consegna(QStringLiteral("trasco770"), {QStringLiteral("QRT-2024.inf"), QStringLiteral("qrt-2024-fr.res")});
        // QFile::copy does not overwrite, so this also fails if the import folder already holds a
        // map of that name.
        ASSERT_TRUE(QFile::copy(QStringLiteral(DZ_DATA_DIR "/") + QLatin1String(FILE_TRASCO_FRONTESPIZIO),
                                importa + QLatin1String(FILE_TRASCO_FRONTESPIZIO)));
        ASSERT_TRUE(avvio(QStringLiteral("qrt-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        messaggi();
    }
    void TearDown() override
    {
        // The lock goes back before the base class shuts down. A replacement may be a local of the
        // test body, already destroyed by now, so leaving it installed would keep a dangling
        // pointer.
        if (m_lockSostituiti)
            SetLockOperazioni(m_lockPrecedenti);
        // PrgConf outlives the test; a folder left set here would make the next test's start event
        // look for exports.
        PrgConf.Dirs.Pormedix.clear();
        Prodotto770Test::TearDown();
    }
    void inserisci(const QString& tabella, const QList<QPair<QString, QVariant>>& valori)
    {
        // Names and placeholders grow in step with the values, so the n-th "?" binds the n-th
        // value. Table and column names are pasted into the SQL as they are and must be literals
        // from the test; the values are bound.
        QStringList colonne, segni;
        QVariantList v;
        for (const auto& [c, x] : valori) {
            colonne << c;
            segni << QStringLiteral("?");
            v << x;
        }
        esegui(TIstruzioneSQL(QStringLiteral("insert into ") + tabella + QStringLiteral(" (") +
                                  colonne.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                                  segni.join(QLatin1Char(',')) + QLatin1Char(')'),
                              v));
    }
    QStringList righe(const QString& sql)
    {
        // Gives one string per record with its fields joined by "|", for example "VERDI|1". A
        // failed query also returns an empty list, but the expectation has then already failed, so
        // a check for "no rows" cannot pass unnoticed on a broken statement.
        QStringList r;
        TUniQuery* q = EseguiQuery(TIstruzioneSQL(sql));
        EXPECT_NE(q, nullptr) << sql.toStdString();
        if (!q)
            return r;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList riga;
            for (int c = 0; c < q->FieldCount(); ++c)
                riga << q->Fields(c).AsString().trimmed();
            r << riga.join(QLatin1Char('|'));
        }
        ChiudiDataSet(q);
        return r;
    }
    TLockOperazioni* m_lockPrecedenti = nullptr;
    // Kept apart from the pointer because the previous lock may itself be null: a null pointer
    // alone would not tell whether there is something to restore.
    bool m_lockSostituiti = false;
    void sostituisciLock(TLockOperazioni* l)
    {
        // Call this once per test. A second call would save the first replacement as the previous
        // lock, and TearDown would restore that one. The object stays owned by the caller.
        m_lockPrecedenti = SetLockOperazioni(l);
        m_lockSostituiti = true;
    }
    int evento(unsigned msg, int wParam = 0)
    {
        THandleEventParams p;
        return PrgHandleEvent(msg, wParam, 0, p);
    }
    // The export folder with the fixture files.
    QString cartellaContabilita()
    {
        // Call once per test, since copying onto files that already exist fails the expectations
        // below.
        const QString c = cartella.filePath(QStringLiteral("contabilita"));
        QDir().mkpath(c);
        const QDir sorgente(testsupport::FixturesDir() + QStringLiteral("/trasco770/contabilita"));
        for (const QString& n : sorgente.entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(sorgente.filePath(n), c + QLatin1Char('/') + n));
        // Setting this path is what switches the take-over on. It carries a trailing slash, while
        // the returned path does not.
        PrgConf.Dirs.Pormedix = c + QLatin1Char('/');
        return c;
    }
};

DZ_DB_TEST_SUITE(Trasco770);

// Each line of the shipped map pairs a column of last year's frontispiece with the
// column of the same name this year; what both years have is carried, except what
// belongs to one year's return (its mark of verified, corrections, boxes, state).
TEST(MappaTrascoFrontespizio, AccoppiaLeColonneDelloStessoNome)
{
    const auto vecchie = ColonneRes(testsupport::FixturesDir() + QStringLiteral("/trasco770/qrt-2024-fr.res"));
    const auto nuove = ColonneRes(QStringLiteral(DZ_DATA_DIR "/qrt-2025-fr.res"));
    QFile f(QStringLiteral(DZ_DATA_DIR "/") + QLatin1String(FILE_TRASCO_FRONTESPIZIO));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The map is split on CR LF, so the shipped file must keep those line ends; with bare LF it
    // would arrive as a single line.
    const auto mappa = LeggiMappaTrasferimento(QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n")));
    QStringList portate;
    for (const TRigaTrasferimento& r : mappa) {
        // Both positions are checked first because at() throws on a missing key; the assertion
        // stops the test with the offending pair instead.
        ASSERT_TRUE(vecchie.count(r.Old) && nuove.count(r.New)) << r.Old << ">" << r.New;
        EXPECT_EQ(vecchie.at(r.Old), nuove.at(r.New)) << r.Old << ">" << r.New;
        portate << nuove.at(r.New);
    }
    // Columns that must stay behind. The pattern is anchored, so "key20" does not cover other
    // keys, while "quadro.*" takes in every name beginning that way.
    static const QRegularExpression dellAnno(
        QStringLiteral("^(key20|statosq|relazsq|newstatus|ultmoddate|username|flagconferma|correttiva|integrativ|"
                       "protseparata|key5|quadro.*)$"));
    for (const auto& vecchia : vecchie) {
        const QString& nome = vecchia.second;
        const bool comune = std::any_of(nuove.begin(), nuove.end(), [&](const auto& n) { return n.second == nome; });
        if (comune) {
            // The check works both ways: "cognome" must be carried and "correttiva" must not. A
            // column added to both years therefore fails here until it is put in the map or in the
            // pattern above.
            EXPECT_EQ(portate.contains(nome), !dellAnno.match(nome).hasMatch()) << nome.toStdString();
        }
    }
}

TEST_P(Trasco770, FrontespizioDellAnnoPrecedenteAllaCreazioneDellaTabella)
{
    // Last year's table is built from its own definition file, delivered in SetUp, so the source
    // has the old year's layout.
    const std::unique_ptr<IniFile> res = FileTabellaToMemIni(QStringLiteral("qrt-2024-fr.res"));
    ASSERT_TRUE(res);
    ASSERT_TRUE(CreaTabella(QStringLiteral("tbl_2024_fr"), GetListaCampiTabella(res.get())));
    inserisci(QStringLiteral("tbl_2024_fr"), {{QStringLiteral("key1"), RSS},
                                              {QStringLiteral("key3"), 1},
                                              {QStringLiteral("cognome"), QStringLiteral("ROSSI")},
                                              {QStringLiteral("nome"), QStringLiteral("MARIO")},
                                              {QStringLiteral("dipendente"), QStringLiteral("X")},
                                              {QStringLiteral("correttiva"), QStringLiteral("X")},
                                              {QStringLiteral("key20"), QStringLiteral("X")},
                                              {QStringLiteral("cfrappr"), BNC},
                                              {QStringLiteral("newstatus"), QStringLiteral("C")},
                                              {QStringLiteral("username"), QStringLiteral("anna")}});
    inserisci(QStringLiteral("tbl_2024_fr"), {{QStringLiteral("key1"), QStringLiteral("01234567890")},
                                              {QStringLiteral("key3"), 2},
                                              {QStringLiteral("cognome"), QStringLiteral("SOCIETÀ SRL")}});
    // The carry-over is expected to fill an empty table, so rows from the setup are removed first.
    esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_fr")));

    // another table's creation carries nothing here
    evento(MSG_AFTER_CREATE_FILE_DBF, 82);
    EXPECT_TRUE(righe(QStringLiteral("select key1 from tbl_2025_fr")).isEmpty());

    // The second argument says which table was created: 3 is the frontispiece, while 82 above must
    // do nothing.
    EXPECT_EQ(evento(MSG_AFTER_CREATE_FILE_DBF, 3), 0);
    // The year's own marks come out empty although the first source row had "X" in correttiva and
    // key20. The status gains a leading R: "C" becomes "RC", and an unset one becomes "R".
    EXPECT_EQ(
        righe(QStringLiteral("select key1, key3, cognome, nome, dipendente, correttiva, key20, cfrappr, newstatus "
                             "from tbl_2025_fr order by key3")),
        (QStringList{RSS + QStringLiteral("|1|ROSSI|MARIO|X|||") + BNC + QStringLiteral("|RC"),
                     QStringLiteral("01234567890|2|SOCIETÀ SRL||||||R")}));

    // created again while it holds rows: they stay as they are
    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set cognome = 'CAMBIATO' where key3 = 1")));
    // The edited surname and the count of two rows show that a repeated event neither overwrites
    // nor doubles what is there.
    evento(MSG_AFTER_CREATE_FILE_DBF, 3);
    EXPECT_EQ(righe(QStringLiteral("select cognome from tbl_2025_fr order by key3")),
              (QStringList{QStringLiteral("CAMBIATO"), QStringLiteral("SOCIETÀ SRL")}));
}

// The export folder at the start: the files taken over are deleted with their registry
// files; a verified declaration's files are deleted unread; a file whose take-over
// failed stays for the next start; other files are not touched.
TEST_P(Trasco770, RipresaDaContabilitaAllAvvio)
{
    // The "X" in key20 marks this declaration as verified; it must be on file before the start
    // event, which decides by it what to do with the VRD files.
    inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), VRD},
                                              {QStringLiteral("key3"), 1},
                                              {QStringLiteral("cognome"), QStringLiteral("VERDI")},
                                              {QStringLiteral("key20"), QStringLiteral("X")}});
    const QDir c(cartellaContabilita());
    ui->progressEvents.clear();
    EXPECT_EQ(evento(MSG_BEFORE_RUN_PRG), 0);

    // Both BNC files remain, the registry file with its data file, so the next start can try the
    // pair again.
    EXPECT_EQ(c.entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("BNCGNN60M12L219E.KVB"), QStringLiteral("BNCGNN60M12L219E.aun"),
                           QStringLiteral("altro.txt")}));
    EXPECT_EQ(righe(QStringLiteral("select key1, cognome from tbl_2025_fr order by key1")),
              (QStringList{RSS + QStringLiteral("|ROSSI"), VRD + QStringLiteral("|VERDI")}));
    // There is no filter on the declarant, so this also proves that neither the verified VRD nor
    // the failed BNC left rows behind.
    EXPECT_EQ(righe(QStringLiteral("select key1, stxxx002, stxxx011 from tbl_2025_st")),
              QStringList{RSS + QStringLiteral("|1500|1001")});
    EXPECT_EQ(righe(QStringLiteral("select key1, svxxx002 from tbl_2025_sv")),
              QStringList{RSS + QStringLiteral("|20")});
    EXPECT_EQ(righe(QStringLiteral("select key1, cogn_rag_s from au_2025 order by key1")),
              QStringList{RSS + QStringLiteral("|ROSSI")});
    EXPECT_TRUE(
        ui->progressEvents.join(QLatin1Char('\n')).contains(QStringLiteral("...Ripresa da Contabilità in corso...")))
        << ui->progressEvents.join(QLatin1Char('\n')).toStdString();
}

TEST_P(Trasco770, RipresaDaContabilitaUnaPostazioneAllaVolta)
{
    // no folder set: nothing, not even the progress window
    ui->progressEvents.clear();
    evento(MSG_BEFORE_RUN_PRG);
    EXPECT_TRUE(ui->progressEvents.isEmpty());

    // another workstation holds the take-over: this one leaves the folder alone
    const QDir c(cartellaContabilita());
    // The listing is taken after the fixtures are copied and before the event, so any deletion
    // would show as a difference.
    const QStringList prima = c.entryList(QDir::Files, QDir::Name);
    LockRifiutato altro;
    sostituisciLock(&altro);
    evento(MSG_BEFORE_RUN_PRG);
    EXPECT_EQ(c.entryList(QDir::Files, QDir::Name), prima);
    EXPECT_TRUE(righe(QStringLiteral("select key1 from tbl_2025_st")).isEmpty());
}
