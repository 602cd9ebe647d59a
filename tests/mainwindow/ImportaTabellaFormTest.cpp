// "Importa da XML" and "Importa da DBF" of the maintenance window on both engines, into
// a table that already holds rows: a disk that fills up half-way leaves the table as it
// was and says why; a row the table refuses is asked about (XML) or counted (DBF), and
// giving up writes nothing.

#include "database/DbfScrittura.h"
#include "database/DefinizioniSupport.h"
#include "database/DiscoPienoSQLite.h"
#include "database/StampaQString.h"
#include "database/engine/UniConnection.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/windows/LibSelectForm.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "mainwindow/SelezioneRighe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const int RIGHE_TABELLA = 100;
const int RIGHE_FILE = 1000;

bool tutte(TDataSet&)
{
    return true;
}

QString chiave(int i)
{
    return QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0'));
}

class ImportaTabellaForm : public DefinizioniTest {
protected:
    void SetUp() override
    {
        // the SQLite files of the test can be made to find their disk full
        discopieno::Installa();
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        for (const char* t : {"zz_importa", "zz_fonte"})
            esegui(TIstruzioneSQL(QStringLiteral("create table %1 (key1 varchar(16), key2 decimal(6,0), nome varchar(30), "
                                                 "importo decimal(15,5))")
                                      .arg(t)));
        esegui(TIstruzioneSQL("create unique index zz_importa_u on zz_importa (key1, key2)"));
        const QStringList colonne{"key1", "key2", "nome", "importo"};
        std::vector<QVariantList> righe;
        for (int i = 1; i <= RIGHE_TABELLA; ++i)
            righe.push_back({QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')), 1, QStringLiteral("PRIMA %1").arg(i),
                             i * 1.5});
        db->Connessione()->InserisciRighe("zz_importa", colonne, righe);
        // the file: the table's first fifty keys with other values, then new keys
        righe.clear();
        std::vector<std::pair<bool, QStringList>> dbf;
        for (int i = 1; i <= RIGHE_FILE; ++i) {
            const QString k = i <= 50 ? QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')) : chiave(i);
            righe.push_back({k, 1, QStringLiteral("DAL FILE %1").arg(i), i * 2.25});
            dbf.push_back({false, {chiave(i), "1", QStringLiteral("DAL DBF %1").arg(i), QStringLiteral("%1.50").arg(i)}});
        }
        db->Connessione()->InserisciRighe("zz_fonte", colonne, righe);
        xml = cartella.path() + "/zz_fonte.xml";
        ASSERT_TRUE(TabellaToXML(QStringLiteral("zz_fonte"), xml, true));
        dbfFile = cartella.path() + "/FONTE.DBF";
        QFile f(dbfFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TabellaDbf({{"KEY1", 'C', 16, 0}, {"KEY2", 'N', 6, 0}, {"NOME", 'C', 30, 0}, {"IMPORTO", 'N', 15, 5}}, dbf));
        f.close();
        messaggi();
    }
    void TearDown() override
    {
        discopieno::Riempi(false);
        DefinizioniTest::TearDown();
    }

    // Every row of the table, in key order.
    QStringList istantanea()
    {
        QStringList out;
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select key1, key2, nome, importo from zz_importa order by key1, key2"),
                                       false, QString(), true);
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields(0).AsString() + '|' + q->Fields(1).AsString() + '|' + q->Fields(2).AsString() + '|'
                       + q->Fields(3).AsString();
        db->ChiudiDataSet(q);
        return out;
    }
    int righe() { return valore(TIstruzioneSQL("select count(*) from zz_importa")).toInt(); }

    // The disk fills up once the import has written a little: SQLite's files take a
    // few pages more; PostgreSQL's server says so from the twentieth row on.
    void discoPieno()
    {
        if (!postgres()) {
            discopieno::RiempiDopo(16 * 1024);
            return;
        }
        esegui(TIstruzioneSQL("create sequence zz_scritture"));
        esegui(TIstruzioneSQL(
            "create function zz_disco_pieno() returns trigger language plpgsql as $$ begin "
            "if nextval('zz_scritture') > 20 then raise exception "
            "'could not extend file \"base/1/2\": No space left on device' using errcode = 'disk_full'; end if; "
            "return new; end $$"));
        esegui(TIstruzioneSQL("create trigger zz_disco_pieno before insert or update on zz_importa for each row "
                              "execute function zz_disco_pieno()"));
    }
    void discoLibero()
    {
        if (!postgres()) {
            discopieno::Riempi(false);
            return;
        }
        esegui(TIstruzioneSQL("drop trigger zz_disco_pieno on zz_importa"));
        esegui(TIstruzioneSQL("drop function zz_disco_pieno()"));
        esegui(TIstruzioneSQL("drop sequence zz_scritture"));
    }

    // The window on the table, as the operator opens it.
    void apri(TListEditDBGridForm& f)
    {
        f.show();
        QApplication::processEvents();
        f.RadioGroupFiltro->button(FILTRO_TUTTE)->click();
        ASSERT_TRUE(f.SelezionaTabella(QStringLiteral("zz_importa")));
    }
    // "Importa da XML": the file, "Si" (replace) or "No" (append), the rows chosen.
    void importaXML(TListEditDBGridForm& f, int modo, std::function<bool(TDataSet&)> quali = tutte)
    {
        ui->fileAnswers.push_back(xml);
        ui->questionAnswers.push_back(modo);
        ui->dialogScripts.push_back(scegli(std::move(quali)));
        f.ButtonImpXML->click();
    }
    // "Importa da DBF": the file, the rows chosen, "Si" to go ahead.
    void importaDBF(TListEditDBGridForm& f, const QString& file, std::function<bool(TDataSet&)> quali = tutte)
    {
        ui->fileAnswers.push_back(file);
        ui->dialogScripts.push_back(scegli(std::move(quali)));
        ui->questionAnswers.push_back(MR_YES);
        f.ButtonImportaDBF->click();
    }
    QStringList domande()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QLatin1String("question"))
                r << s.text;
        return r;
    }

    QString xml;
    QString dbfFile;
};
DZ_DB_TEST_SUITE(ImportaTabellaForm);

TEST_P(ImportaTabellaForm, DiskFullHalfWayLeavesTheTableAsItWasAndSaysWhy)
{
    TListEditDBGridForm f;
    apri(f);
    const QStringList prima = istantanea();
    ASSERT_EQ(prima.size(), RIGHE_TABELLA);
    struct Caso {
        const char* nome;
        std::function<void()> importa;
        const char* file; // as the messages name it
    };
    const Caso casi[] = {
        {"XML, sostituisci", [&] { importaXML(f, MR_YES); }, "Nome file xml: "},
        // the new keys only: the table's unique index would refuse the others first
        {"XML, accoda",
         [&] { importaXML(f, MR_NO, [](TDataSet& ds) { return ds.FieldByName("key1").AsString().startsWith('N'); }); },
         "Nome file xml: "},
        {"DBF", [&] { importaDBF(f, dbfFile); }, "Nome file DBF: "},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ui->shown.clear();
        messaggiLetti = 0;
        discoPieno();
        c.importa();
        discoLibero();
        EXPECT_EQ(istantanea(), prima) << "no row added or changed";
        const QStringList visti = messaggi();
        const QString tutti = visti.join("\n");
        EXPECT_TRUE(tutti.contains(QStringLiteral("Disco pieno: non c'è più spazio sul disco per il database \"") + nomeDb))
            << tutti.toStdString();
        ASSERT_FALSE(visti.isEmpty());
        EXPECT_TRUE(visti.last().startsWith(
            QStringLiteral("Importazione non riuscita: nessun record importato, la tabella è rimasta com'era.\r\n"
                           "Nome tabella: zz_importa\r\n")
            + c.file))
            << visti.last().toStdString();
        EXPECT_EQ(ui->last("message")->kind, MSG_KIND_ERRORE);
        EXPECT_FALSE(tutti.contains("Record importati")) << tutti.toStdString();
        EXPECT_FALSE(tutti.contains("rifiutati dalla tabella")) << "a write error is not a refused row";
        EXPECT_FALSE(domande().join('\n').contains("Annullare l'operazione")) << "nothing left to ask about";
    }

    // room again: the same files go in whole
    messaggi();
    importaDBF(f, dbfFile);
    EXPECT_EQ(righe(), RIGHE_TABELLA + RIGHE_FILE);
    EXPECT_EQ(valore(TIstruzioneSQL("select nome from zz_importa where key1 = ?", {chiave(RIGHE_FILE)})).toString(),
              QStringLiteral("DAL DBF %1").arg(RIGHE_FILE));
    EXPECT_EQ(messaggi().last(), QStringLiteral("Operazione di importazione completata\r\nRecord importati: 1000"));
    importaXML(f, MR_YES);
    EXPECT_EQ(righe(), RIGHE_TABELLA + RIGHE_FILE) << "the file's new keys replace the DBF's rows of the same keys";
    EXPECT_EQ(valore(TIstruzioneSQL("select nome from zz_importa where key1 = 'K007'")).toString(), "DAL FILE 7");
    EXPECT_EQ(valore(TIstruzioneSQL("select nome from zz_importa where key1 = 'K051'")).toString(), "PRIMA 51");
    EXPECT_TRUE(messaggi().last().endsWith("Record importati: 1000")) << ui->last("message")->text.toStdString();
    EXPECT_EQ(f.TreeListTabelle->currentItem()->text(0), QStringLiteral("zz_importa"));
}

TEST_P(ImportaTabellaForm, RefusedRowsAreAskedAboutOrCountedAndGivingUpWritesNothing)
{
    TListEditDBGridForm f;
    apri(f);
    const QStringList prima = istantanea();
    // appended, K001 repeats a key the table holds: its unique index refuses the row
    const auto treRighe = [](TDataSet& ds) {
        const QString k = ds.FieldByName("key1").AsString();
        return k == "K001" || k == chiave(51) || k == chiave(52);
    };
    // "Annullare l'operazione di importazione?" Si: the rows before it go too
    ui->questionAnswers.push_back(MR_NO); // append
    ui->fileAnswers.push_back(xml);
    ui->dialogScripts.push_back(scegli(treRighe));
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonImpXML->click();
    EXPECT_EQ(istantanea(), prima);
    QStringList visti = messaggi();
    ASSERT_EQ(visti.size(), 2) << visti.join('\n').toStdString();
    EXPECT_TRUE(visti[0].contains("ImportaXML")) << visti[0].toStdString();
    EXPECT_TRUE(visti[1].startsWith("Importazione annullata: nessun record importato")) << visti[1].toStdString();
    EXPECT_EQ(domande().last(), QStringLiteral("Annullare l'operazione di importazione?"));

    // No: the refused row is left out, the others kept
    ui->questionAnswers.push_back(MR_NO); // append
    ui->fileAnswers.push_back(xml);
    ui->dialogScripts.push_back(scegli(treRighe));
    ui->questionAnswers.push_back(MR_NO);
    f.ButtonImpXML->click();
    EXPECT_EQ(righe(), RIGHE_TABELLA + 2);
    EXPECT_EQ(valore(TIstruzioneSQL("select nome from zz_importa where key1 = 'K001'")).toString(), "PRIMA 1");
    visti = messaggi();
    ASSERT_FALSE(visti.isEmpty());
    EXPECT_TRUE(visti.last().endsWith("Record importati: 2\r\nRecord non importati: 1")) << visti.last().toStdString();

    // a dBase row the table refuses is counted, the others go in
    const QString doppio = cartella.path() + "/DOPPIO.DBF";
    QFile d(doppio);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write(TabellaDbf({{"KEY1", 'C', 16, 0}, {"KEY2", 'N', 6, 0}, {"NOME", 'C', 30, 0}},
                       {{false, {"K002", "1", "DOPPIO"}}, {false, {"D0001", "1", "NUOVO"}}}));
    d.close();
    importaDBF(f, doppio);
    EXPECT_EQ(righe(), RIGHE_TABELLA + 3);
    EXPECT_EQ(valore(TIstruzioneSQL("select nome from zz_importa where key1 = 'K002'")).toString(), "PRIMA 2");
    EXPECT_EQ(messaggi().last(), QStringLiteral("Operazione di importazione completata\r\nRecord importati: 1\r\n"
                                                "Record non importati (rifiutati dalla tabella): 1"));
    EXPECT_EQ(erroriMostrati(), 2) << "the refused XML row, reported in each run; nothing else";
}

} // namespace
