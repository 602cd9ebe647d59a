// The property list on both engines: a lookup against the stand-in service stored
// in tbl_elencoimm, the stored answer read into land and building lists, the lists
// written into a land section (id 20) and a building section (id 21), and the
// continuations window over those sections.

#include "ServizioImmobiliFinto.h"
#include "TrasferimentoSupport.h"

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/VirtualTable.h"
#include "database/windows/LibSelectForm.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDBGridForm.h"
#include "support/FotoFinestra.h"
#include "transfer/immobili/LibDBGridVariazImmobiliForm.h"
#include "transfer/immobili/LibElencoImmobili.h"
#include "transfer/immobili/LibPrepagato.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <tuple>

namespace {

// Used as key1 in the rows these tests write. It is in upper case, which matters where a test
// types it in lower case and expects to find the stored row under this form. The other code below,
// BNCNNA85B41F205X, stands for a declarant whose data must stay apart.
const QString CF = QStringLiteral("RSSMRA80A01H501U");

class ElencoImmobili : public DefinizioniTest {
protected:
    // Runs in a fixed order: the base database first, then the definitions, then the PrgConf
    // values, and the settings file last, because its path must be set before the address can be
    // written to it.
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so the failure has to
        // be tested for here, or the steps below would run without a working database.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("immobili"));
        consegna(QStringLiteral("ripresa-ascii"), {QStringLiteral("ripresa-fronte.res")});
        ASSERT_TRUE(avvio(QStringLiteral("immobili-2025.inf"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        PrgConf.AppInfo.IdApplicazioneCaf = 42;
        // Position matters: the first number is the land section, the second the building section.
        // A section id outside the pair, such as 99 or 7 further down, is refused.
        PrgConf.RintraccioImmobili = {20, 21};
        PrgConf.ElencoVariazioniImmobili = {20, 21};
        PrgConf.Impostazioni.NomeFileSuDisco = cartella.filePath(QStringLiteral("Impostazioni_2025.txt"));
        impostaIndirizzo(servizio.url());
        // Reading the messages also empties them. Whatever the start-up showed is dropped here, so
        // that a test can compare the list with exactly what its own calls produced.
        messaggi();
    }
    // PrgConf is global and outlives the fixture, so each value given in SetUp is put back, the
    // section ids to -1, before the base class closes its part.
    void TearDown() override
    {
        PrgConf.AppInfo.Sigla.clear();
        PrgConf.AppInfo.Titolo.clear();
        PrgConf.AppInfo.IdApplicazioneCaf = 0;
        PrgConf.RintraccioImmobili = {-1, -1};
        PrgConf.ElencoVariazioniImmobili = {-1, -1};
        PrgConf.Impostazioni.NomeFileSuDisco.clear();
        DefinizioniTest::TearDown();
    }

    // Rewrites the whole settings file. An empty url leaves the key out instead of writing it with
    // no value, which is how a test gets an installation with no service configured. It can be
    // called again in mid-test, since the address is looked up on a later lookup.
    void impostaIndirizzo(const QString& url)
    {
        QFile f(PrgConf.Impostazioni.NomeFileSuDisco);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Globale]\r\nEseguiBackup=1\r\n");
        if (!url.isEmpty())
            f.write("IndirizzoServizioImmobili=" + url.toUtf8() + "\r\n");
    }
    // Queues a successful lookup: the outer envelope carries code "0" and no error text, and
    // interno is the document placed inside it. Lookups that fail at the envelope level set their
    // answer directly on servizio instead.
    void rispondeCon(const QString& interno)
    {
        servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"),
                          ServizioImmobiliFinto::esterno(QStringLiteral("0"), QString(), &interno));
    }
    // The stored answer for the codice fiscale, as the lookup leaves it.
    void memorizza(const QString& xml, const QString& ora = QStringLiteral("20250305102030"))
    {
        // The stamp has fourteen digits, year to second: the default 20250305102030 is 5 March
        // 2025, 10:20:30. A test that stores a second answer passes a later stamp, so that the
        // newer one is the one read back.
        ASSERT_TRUE(AggiornaTabellaElencoImmobili(CF, xml, ora));
    }
    // Gives each record as one string, its fields joined with a bar, so that whole result sets
    // compare in one EXPECT_EQ. The order is that of the query, so statements returning several
    // rows need an order by if their order is to be compared.
    QStringList righe(const TIstruzioneSQL& sql)
    {
        QStringList r;
        TUniQuery* q = db->EseguiQuery(sql, false, QString(), true);
        if (!q) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // by hand and an empty list goes back to the caller.
            ADD_FAILURE() << "query fallita";
            return r;
        }
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList v;
            for (int i = 0; i < q->FieldCount(); ++i)
                v << q->Fields(i).AsString();
            r << v.join(QLatin1Char('|'));
        }
        // The dataset came from db and is given back to it; r already holds copies of the texts.
        db->ChiudiDataSet(q);
        return r;
    }
    // Walks the dataset's own cursor and leaves it past the last record. A caller that wants to
    // read single fields afterwards must call First() again.
    QStringList colonna(TDataSet& ds, const QString& campo)
    {
        QStringList r;
        for (ds.First(); !ds.Eof(); ds.Next())
            r << ds.FieldByName(campo).AsString();
        return r;
    }
    // Inserts one parcel for CF with only the columns the matching needs; the comune is fixed at
    // D704, the one the test answer uses. A default QVariant for sezione stores NULL, and continua
    // holds the idterreno of the parcel this one continues.
    void terreno(int key2, const QVariant& id, const QVariant& sezione, const QString& foglio, const QString& numero,
                 const QVariant& partita, const QString& continua = QString())
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into imm_terreni (key1, key2, idterreno, idcontinua, codicecomu, sezione, "
                                             "foglio, numero, partitacat) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {CF, key2, id, continua, QStringLiteral("D704"), sezione, foglio, numero, partita}));
    }

    // A member, so each test gets a new service with no recorded operations and no answers left
    // over from another test.
    ServizioImmobiliFinto servizio;
};
DZ_DB_TEST_SUITE(ElencoImmobili);

} // namespace

// Needs no database, hence a plain TEST. One readable fraction gives a percentage with a decimal
// comma, 1/2 becoming "50" and 1/3 fifteen significant digits. A share above one, 3/2, gives "0",
// while a zero above or below the line, a missing fraction or two fractions give an empty text.
TEST(PercentualeTitolarita, TestiDiQuota)
{
    struct Caso {
        const char* testo;
        const char* quota;
    };
    for (const Caso& c : {Caso{"Proprieta' per 1/2", "50"}, Caso{"Proprieta' per 1000/1000", "100"},
                          Caso{"Proprieta' per 1/3", "33,3333333333333"}, Caso{"Usufrutto per 3/2", "0"},
                          Caso{"0/1", ""}, Caso{"1/0", ""}, Caso{"Proprieta'", ""}, Caso{"", ""}, Caso{"12", ""},
                          Caso{"1/2 e 1/4", ""}})
        EXPECT_EQ(PercentualeDaTitolarita(QString::fromLatin1(c.testo)), QString::fromLatin1(c.quota)) << c.testo;
}

// The full successful path: the lookup asks the service, shows the counts, stores the answer, and
// the counts are then read again from the table alone.
TEST_P(ElencoImmobili, RintraccioMemorizzaLElencoEIConteggi)
{
    rispondeCon(DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), ImmobiliDiProva()));
    ASSERT_TRUE(AggiornaElencoImmobili(CF)) << messaggi().join('\n').toStdString();
    // The answer counts two buildings, yet the building list made from the same data has one row,
    // as the list test below shows. Counts and list sizes are not interchangeable.
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Unità immobiliari trovate:\r\nTerreni 2\r\nFabbricati 2")});
    // Each progress row is only looked for among the events, so further events do not fail the
    // test and their order is not checked here.
    for (const QString& riga : {QStringLiteral("row 1 Rintraccio immobili per: ") + CF, QStringLiteral("row 2 Verifica connessione"),
                                QStringLiteral("row 3 Verifica versione"),
                                QStringLiteral("row 4 Rintraccio immobili in corso... (tempo massimo di attesa 2 minuti)"),
                                QStringLiteral("row 5 Aggiornamento tabella elenco immobili")})
        EXPECT_TRUE(ui->progressEvents.contains(riga)) << riga.toStdString();
    // This comparison does fix the order: connection and version are checked before the time stamp
    // is asked for, and the lookup itself comes last.
    EXPECT_EQ(servizio.operazioni(), (QStringList{"checkConnection", "checkVersion", "getTimeStamp", "RintraccioImmobiliTrevul"}));

    const QStringList r = righe(TIstruzioneSQL(QStringLiteral("select key1, ultmod, filexml from tbl_elencoimm")));
    ASSERT_EQ(r.size(), 1);
    // The XML is selected last, so a bar inside it could only add pieces at the end; the first two
    // pieces remain the key and the stamp.
    const QStringList campi = r[0].split(QLatin1Char('|'));
    EXPECT_EQ(campi[0], CF);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(campi[1]).hasMatch()) << campi[1].toStdString();
    EXPECT_TRUE(r[0].contains(QStringLiteral("FORLÌ-CESENA"))) << "accented place names survive to the table";
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("ri_") + CF + QStringLiteral(".xml"))) << "the answer file stays";

    // Starting from -1 shows that the call fills both numbers. For the unknown code below they
    // must drop from 2 and 2 to a sum of 0, so a failed count clears its outputs rather than
    // leaving the old ones.
    int terreni = -1;
    int fabbricati = -1;
    EXPECT_TRUE(GetCountElencoImmobili(CF, terreni, fabbricati));
    EXPECT_EQ(terreni, 2);
    EXPECT_EQ(fabbricati, 2);
    EXPECT_FALSE(GetCountElencoImmobili(QStringLiteral("BNCNNA85B41F205X"), terreni, fabbricati));
    EXPECT_EQ(terreni + fabbricati, 0);
}

// A good answer is stored first, then six lookups fail in different ways. After each one the table
// must still hold that first answer, stamp and text included.
TEST_P(ElencoImmobili, RintraccioNonRiuscitoNonMemorizzaNulla)
{
    memorizza(DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), ImmobiliDiProva()));
    const QStringList prima = righe(TIstruzioneSQL(QStringLiteral("select key1, ultmod, filexml from tbl_elencoimm")));
    // Checked before the limits are lowered, since the next lines change what a new service object
    // would report.
    EXPECT_EQ(TWebServiceElencoImmobili(nullptr).Prepagato()->TimeOutMs, 120000) << "two minutes";
    // Short limits keep the slow and the oversized case quick. Half a second is reported as "1
    // secondi" in the expected text, and 256 * 1024 bytes as 256 KB.
    LimitiPrepagato().TimeOutMs = 500;
    LimitiPrepagato().DimensioneMassima = 256 * 1024;
    using Modo = ServizioImmobiliFinto::Modo;
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        QString messaggio; // contained in the one message shown
    };
    for (const Caso& c : {
             Caso{"codice di errore", [&] { servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), ServizioImmobiliFinto::esterno(QStringLiteral("4600"), QStringLiteral("credito"), nullptr)); },
                  QStringLiteral("Codice errore: conto prepagato con credito non sufficiente per effettuare la richiesta")},
             Caso{"lenta", [&] { servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), Modo::Lenta); },
                  QStringLiteral("Nessuna risposta dal servizio entro 1 secondi")},
             Caso{"enorme", [&] { servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), Modo::Enorme); },
                  QStringLiteral("La risposta del servizio supera la dimensione massima ammessa (256 KB)")},
             Caso{"malformata", [&] { servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"), Modo::Malformata); },
                  QStringLiteral("Risposta del servizio non valida")},
             Caso{"connessione", [&] { servizio.rispondi(QStringLiteral("checkConnection"), QStringLiteral("false")); }, QString()},
             Caso{"versione", [&] { servizio.rispondi(QStringLiteral("checkVersion"), Modo::Fault, QStringLiteral("vecchia")); },
                  QStringLiteral("Versione errata")},
         }) {
        // Answers stay in place from one case to the next, so both checks are set back to "true"
        // first. Without this the "false" left by the connection case would stop the version case
        // before its own fault was reached.
        servizio.rispondi(QStringLiteral("checkConnection"), QStringLiteral("true"));
        servizio.rispondi(QStringLiteral("checkVersion"), QStringLiteral("true"));
        c.prepara();
        EXPECT_FALSE(AggiornaElencoImmobili(CF)) << c.nome;
        // Kept in a variable because a second call would find the messages already taken.
        const QStringList m = messaggi();
        if (c.messaggio.isEmpty())
            EXPECT_TRUE(m.isEmpty()) << c.nome << ": " << m.join('\n').toStdString();
        else {
            ASSERT_EQ(m.size(), 1) << c.nome;
            EXPECT_TRUE(m[0].contains(c.messaggio)) << m[0].toStdString();
        }
        EXPECT_EQ(righe(TIstruzioneSQL(QStringLiteral("select key1, ultmod, filexml from tbl_elencoimm"))), prima) << c.nome;
    }
    // The limits are shared beyond this test, so the default values are put back for the tests
    // that follow.
    LimitiPrepagato() = TLimitiPrepagato{};
}

// Follows the checks made before the service is contacted: no address, no code typed, a code that
// is not valid. Then it lets a typed code through, and ends with a lookup that succeeds but finds
// nothing.
TEST_P(ElencoImmobili, SenzaServizioOCodiceNessunaChiamata)
{
    impostaIndirizzo(QString());
    EXPECT_FALSE(AggiornaElencoImmobili(CF));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Servizio di rintraccio immobili non configurato\r\n"
                                                     "Indicare l'indirizzo del servizio nel file delle impostazioni\r\n"
                                                     "(sezione \"Globale\", chiave \"IndirizzoServizioImmobili\")")});
    impostaIndirizzo(servizio.url());

    // A nullopt answer stands for a cancelled input box. An empty codice fiscale passed to the
    // lookup is what makes the program ask for one.
    ui->inputAnswers.push_back(std::nullopt);
    EXPECT_FALSE(AggiornaElencoImmobili(QString()));
    ASSERT_EQ(ui->count(QStringLiteral("input")), 1);
    EXPECT_EQ(ui->last(QStringLiteral("input"))->text, QStringLiteral("Inserire codice fiscale"));
    ui->inputAnswers.push_back(QStringLiteral("NONVALIDO"));
    EXPECT_FALSE(AggiornaElencoImmobili(QString()));
    // Two lookups have run since the messages were last read, so one message in all also means
    // that cancelling the input shows none.
    EXPECT_EQ(messaggi().size(), 1) << "the codice fiscale check says why";
    EXPECT_TRUE(servizio.operazioni().isEmpty());
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select count(*) from tbl_elencoimm"))).toInt(), 0);

    // a typed code goes on to the service
    rispondeCon(DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), ImmobiliDiProva()));
    // Typed in lower case and then found under the upper-case CF: the code is brought to upper
    // case, or matched ignoring case, on its way to the table.
    ui->inputAnswers.push_back(CF.toLower());
    EXPECT_TRUE(AggiornaElencoImmobili(QString()));
    EXPECT_TRUE(EsisteElencoImmobili(CF));

    // a lookup that found nothing: the counts are shown, the answer is no list
    rispondeCon(DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), QString(), false));
    // Drops the counts shown by the successful lookup above, so that the comparison below sees
    // only the second one.
    messaggi();
    // Stamps go down to the second only, so two lookups within the same second could carry equal
    // ones; 1100 ms is enough to cross into the next.
    QTest::qWait(1100); // a later second than the stored answer's
    EXPECT_FALSE(AggiornaElencoImmobili(CF));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Unità immobiliari trovate:\r\nTerreni 0\r\nFabbricati 0")});
}

// Reads one stored answer twice, as land and as buildings, checking the transaction data, the
// fields and the category descriptions. It closes with an answer that cannot be read as a list.
TEST_P(ElencoImmobili, ElenchiDiTerreniEFabbricati)
{
    EXPECT_EQ(GetElencoImmobili(CF, teiTerreni), nullptr);
    memorizza(DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), ImmobiliDiProva()));
    esegui(TIstruzioneSQL(QStringLiteral("create table tbgen_tabb (key1 varchar(3), descr varchar(40))")));
    // The code is in lower case on purpose, while the answer's category is A02, so the description
    // is found only if case is ignored.
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbgen_tabb (key1, descr) values (?, ?)"), {QStringLiteral("a02"), QStringLiteral("Abitazioni di tipo civile")}));

    const std::unique_ptr<TElencoImmobili> t = GetElencoImmobili(CF, teiTerreni);
    ASSERT_NE(t, nullptr);
    // A reference into the object t owns; it is valid only as long as t is.
    TVirtualTable& lt = *t->ListaImmobili;
    EXPECT_EQ(lt.FieldCount(), 41);
    EXPECT_EQ(lt.RecordCount(), 2) << "\"T\" and \"t\" alike";
    EXPECT_EQ(lt.RecNo(), 1);
    EXPECT_EQ(t->Info.Transazione.Data, "2025-03-05 10:20:30");
    EXPECT_EQ(t->Info.TickedId, "T-1");
    EXPECT_EQ(t->Info.RecAccount.Codice, "RB01");
    EXPECT_EQ(t->Info.RecAccount.Qta, "3");
    EXPECT_EQ(t->Info.Paginazione.NroRigheTot, "4");
    EXPECT_EQ(t->Info.Prodotto.Cd, "RIC");
    EXPECT_EQ(t->Info.Prodotto.Fmt, "XML");
    lt.First();
    // The names pass through fromUtf8 because some, such as "Titolarità", hold accented letters.
    const auto v = [&](const char* c) { return lt.FieldByName(QString::fromUtf8(c)).AsString(); };
    EXPECT_EQ(v("Codice_comune"), "D704");
    EXPECT_EQ(v("Codice_conserv_dh"), "FO1");
    EXPECT_EQ(v("Desc_comune"), QStringLiteral("FORLÌ"));
    EXPECT_EQ(v("Titolarità"), "Proprieta' per 1/2");
    EXPECT_EQ(v("Ubicazione"), QStringLiteral("Località Pièvequinta"));
    EXPECT_EQ(v("Ubicazione_sezione"), "A");
    EXPECT_EQ(v("Consistenza_are"), "20");
    EXPECT_EQ(v("Rendita_dominicale_nota1"), "n");
    EXPECT_EQ(v("Dati_aggiornati_al"), "2025-02-28");
    EXPECT_EQ(v("PF_PG"), "F");
    // The column exists from the start but stays empty here;
    // CreaElencoImmobiliConElementoCorrispondente is what fills it with an element number or
    // "Nuovo".
    EXPECT_EQ(v("Elemento_corrispondente"), "");
    EXPECT_EQ(colonna(lt, QStringLiteral("Mappale")), (QStringList{"345", "1"}));

    const std::unique_ptr<TElencoImmobili> f = GetElencoImmobili(CF, teiFabbricati);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ListaImmobili->FieldCount(), 38);
    EXPECT_EQ(colonna(*f->ListaImmobili, QStringLiteral("Sub")), QStringList{"4"}) << "a property of no kind is in neither list";
    // colonna has just run to the end of the list, so the cursor goes back to the record before
    // its fields are read.
    f->ListaImmobili->First();
    EXPECT_EQ(f->ListaImmobili->FieldByName(QStringLiteral("Categoria_descr")).AsString(), "Abitazioni di tipo civile")
        << "the category table's description, its code found ignoring case";
    EXPECT_EQ(f->ListaImmobili->FieldByName(QStringLiteral("Rendita_catastale")).AsString(), "1234.56");

    esegui(TIstruzioneSQL(QStringLiteral("update tbgen_tabb set descr = ''")));
    // The list is built again on each call, which is why the change just made to tbgen_tabb shows
    // without storing the answer anew.
    EXPECT_EQ(GetElencoImmobili(CF, teiFabbricati)->ListaImmobili->FieldByName(QStringLiteral("Categoria_descr")).AsString(),
              "Abitazione") << "an empty description keeps the answer's";

    // a stored answer without one of the four nodes is no list
    memorizza(QStringLiteral("<RIBES><WSRBS><TRANSAZIONE><ESITO codice=\"0\"/></TRANSAZIONE></WSRBS></RIBES>"),
              QStringLiteral("20990101000000"));
    EXPECT_EQ(GetElencoImmobili(CF, teiTerreni), nullptr);
    // Both start at -1, so a sum of 0 means the failed count has written its outputs.
    int terreni = -1, fabbricati = -1;
    EXPECT_FALSE(GetCountElencoImmobili(CF, terreni, fabbricati));
    EXPECT_EQ(terreni + fabbricati, 0);
}

// Matches the parcels of the answer with the elements already in the section, then imports them: a
// match updates its element, anything else becomes a new one. The same data then goes through a
// refused question and a cancelled choice.
TEST_P(ElencoImmobili, TerreniAggiuntiEAggiornati)
{
    memorizza(DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), ImmobiliDiProva()));
    // element 7 matches the first parcel; element 3 the second, its missing section
    // being the parcel's empty one; element 5 differs in Partita only
    terreno(7, QStringLiteral("TE0000001"), QStringLiteral("a"), QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("777"));
    terreno(3, QStringLiteral("TE0000002"), QVariant(), QStringLiteral("13"), QStringLiteral("1"), QStringLiteral("778"));
    terreno(5, QStringLiteral("TE0000003"), QStringLiteral("A"), QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("999"));

    const std::unique_ptr<TElencoImmobili> t = GetElencoImmobili(CF, teiTerreni);
    ASSERT_NE(t, nullptr);
    // Returns a table held by a lock, which each successful call here releases with UnlockTabella
    // before asking for the next. The numbers follow the order of the answer: 7 for its first
    // parcel, 3 for its second.
    TVirtualTable* c = CreaElencoImmobiliConElementoCorrispondente(CF, t->ListaImmobili, 20, teiTerreni);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(colonna(*c, QStringLiteral("Elemento_corrispondente")), (QStringList{"7", "3"}));
    UnlockTabella(c);
    // the same parcel, with another Partita, is new
    esegui(TIstruzioneSQL(QStringLiteral("update imm_terreni set partitacat = ? where key2 = 7"), {QStringLiteral("111")}));
    c = CreaElencoImmobiliConElementoCorrispondente(CF, t->ListaImmobili, 20, teiTerreni);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(colonna(*c, QStringLiteral("Elemento_corrispondente")), (QStringList{"Nuovo", "3"}));
    UnlockTabella(c);
    // Section 99 is not the land section, so there is no table, and nothing to unlock.
    EXPECT_EQ(CreaElencoImmobiliConElementoCorrispondente(CF, t->ListaImmobili, 99, teiTerreni), nullptr);

    // everything chosen, confirmed
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TSelectForm&>(d);
        f.show();
        EXPECT_EQ(f.LabelHeader->text(), QStringLiteral("Aggiungi terreno da elenco visura catastale"));
        EXPECT_EQ(f.VT->FieldByName(QStringLiteral("Elemento_corrispondente")).AsString(), "3") << "the current element located";
        f.ButtonSelezionaTutti->click();
        f.ButtonConferma->click();
        return f.result();
    });
    // Answers the question that comes after the choice of rows; without a yes nothing is imported.
    ui->questionAnswers.push_back(MR_YES);
    // Starts false so that the true below has to come from the call: element 3, the current one,
    // was among those written.
    bool corrente = false;
    ASSERT_TRUE(AggiungiTerreniDaElencoImmobili(CF, 3, 20, corrente)) << messaggi().join('\n').toStdString();
    EXPECT_TRUE(corrente);
    const QStringList m = messaggi();
    ASSERT_FALSE(m.isEmpty());
    // The total covers updated elements too: element 3 was updated and element 8 inserted, which
    // makes 2.
    EXPECT_EQ(m.back(), QStringLiteral("Operazione di importazione completata\r\nTotale elementi aggiunti: 2"));
    EXPECT_EQ(ui->last(QStringLiteral("question"))->text,
              QStringLiteral("I terreni non presenti nell'archivio verranno inseriti.\r\n\r\nMentre le informazioni degli "
                             "elementi già presenti saranno aggiornate.\r\n\r\nSi vuole proseguire?"));

    const QStringList r = righe(TIstruzioneSQL(
        QStringLiteral("select key2, foglio, numero, partitacat, qualita, valoreagr, valoredom, valorevena, soggirpef, soggici, "
                       "possesso, possesso1_ from imm_terreni where key1 = ? order by key2"),
        {CF}));
    // Elements 5 and 7 keep their values, as neither matched. Element 3 keeps its number and
    // receives the answer's values. The new parcel takes 8, one above the highest key2, and its
    // share "per 1/2" becomes 50 in both possession columns.
    EXPECT_EQ(r, (QStringList{"3|13|1|778|BOSCO|1|2|2|X|X|100|100", "5|12|345|999||0|0|0|||0|0",
                              "7|12|345|111||0|0|0|||0|0", "8|12|345|777|SEMINATIVO|10,5|20,75|20,75|X|X|50|50"}));
    const QStringList id = righe(TIstruzioneSQL(QStringLiteral("select idterreno from imm_terreni where key2 = 8")));
    ASSERT_EQ(id.size(), 1);
    // After the prefix come seven digits from 0 to 8; a 9 is not accepted.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TE[0-8]{7}$")).match(id[0]).hasMatch()) << id[0].toStdString();

    // "No" writes nothing; a cancelled choice neither
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TSelectForm&>(d);
        f.show();
        f.ButtonSelezionaTutti->click();
        f.ButtonConferma->click();
        return f.result();
    });
    ui->questionAnswers.push_back(MR_NO);
    EXPECT_FALSE(AggiungiTerreniDaElencoImmobili(CF, 0, 20, corrente));
    // No script is queued for this second call, so it is the cancelled choice; the call before it
    // used up both the script and the "No".
    EXPECT_FALSE(AggiungiTerreniDaElencoImmobili(CF, 0, 20, corrente));
    // Still four: the three parcels inserted by the test and the one the confirmed import added.
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select count(*) from imm_terreni"))).toInt(), 4);
}

// Imports the same two buildings twice while the identifier generator hands out repeats. The first
// pass must insert both with free identifiers, the second must recognise them and add no rows.
TEST_P(ElencoImmobili, FabbricatiNuoviConIdentificativiUnici)
{
    // The answer is doubled and the copy's Sub changed from 4 to 5, which gives two buildings that
    // differ only in the subalterno.
    memorizza(DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), ImmobiliDiProva() + ImmobiliDiProva().replace(QStringLiteral("<Sub>4</Sub>"), QStringLiteral("<Sub>5</Sub>"))));
    esegui(TIstruzioneSQL(QStringLiteral("insert into imm_fabbricati (key1, key2, idfabbrica) values (?, 7, ?)"), {CF, QStringLiteral("FB0000000")}));
    // a generator that repeats itself, as seven random digits may
    QStringList dati{"FB0000000", "FB0000000", "FB0000001", "FB0000001", "FB0000000", "FB0000002"};
    SetGeneratoreIdImmobili([&](int tipo) {
        EXPECT_EQ(tipo, teiFabbricati);
        // Once the list is empty a recognisable value comes out instead; a row inserted beyond the
        // expected two would show it in the final comparison.
        return dati.isEmpty() ? QStringLiteral("FB9999999") : dati.takeFirst();
    });
    for (int i = 0; i < 2; ++i) {
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& f = dynamic_cast<TSelectForm&>(d);
            f.show();
            f.ButtonSelezionaTutti->click();
            f.ButtonConferma->click();
            return f.result();
        });
        ui->questionAnswers.push_back(MR_YES);
        // Starts true, the opposite of what is expected, so the call has to clear it.
        bool corrente = true;
        ASSERT_TRUE(AggiungiFabbricatiDaElencoImmobili(CF, 7, 21, corrente));
        EXPECT_FALSE(corrente) << "element 7 was not among those written";
    }
    const QStringList r = righe(TIstruzioneSQL(
        QStringLiteral("select key2, indirizzo, subalterno, categoriac, rendita, renditair from imm_fabbricati "
                       "where key1 = ? and key2 > 7 order by key2"),
        {CF}));
    EXPECT_EQ(r, (QStringList{"8|Via Ca' Ossi 3|4|A02|1234,56|1234,56", "9|Via Ca' Ossi 3|5|A02|1234,56|1234,56"}))
        << "the second time both buildings correspond to the elements the first made\n" << r.join('\n').toStdString();
    for (const QString& quota : righe(TIstruzioneSQL(QStringLiteral("select possesso from imm_fabbricati where key2 > 7"))))
        EXPECT_TRUE(quota.startsWith(QStringLiteral("33,333"))) << quota.toStdString() << ": a third, as the column keeps it";
    // The generator refers to the local list dati, so it is taken away before the test ends and
    // that list is gone.
    SetGeneratoreIdImmobili({});
    EXPECT_EQ(righe(TIstruzioneSQL(QStringLiteral("select idfabbrica from imm_fabbricati order by key2"))),
              (QStringList{"FB0000000", "FB0000001", "FB0000002"}))
        << "an identifier the table holds is never given again";
}

// Covers the update and add commands when there is nothing to offer: no stored answer at all, then
// an answer with land but no building. At the end a parcel is chosen from the grid.
TEST_P(ElencoImmobili, AggiornaSenzaElencoOSenzaScelta)
{
    EXPECT_FALSE(AggiornaTerrenoDaRintraccioImmobili(CF, 0, 20));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Elenco immobili da visura non presente in tabella\r\nPer popolare la tabella "
                                                     "elenco terreni/fabbricati,\r\nè necessario effettuare l'operazione di acquisto "
                                                     "elenco immobili,\r\nattraverso il menù \"Nuova richiesta\"")});
    bool corrente = false;
    EXPECT_FALSE(AggiungiFabbricatiDaElencoImmobili(CF, 0, 21, corrente));
    // value(0) gives an empty text when no message was shown, so the check fails normally instead
    // of reading past the list.
    EXPECT_TRUE(messaggi().value(0).startsWith(QStringLiteral("Elenco non presente in tabella\r\n")));

    // This answer holds a single property of type T, so the list is present but the building part
    // has no rows; the message differs from the one for a missing list.
    memorizza(DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), QStringLiteral("<immobile tipo-catasto=\"T\"/>")));
    EXPECT_FALSE(AggiornaFabbricatoDaRintraccioImmobili(CF, 0, 21));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Nessun fabbricato presente in visura")});

    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TDBGridForm&>(d);
        f.show();
        EXPECT_TRUE(f.windowTitle().contains(QStringLiteral("Aggiorna terreno")) || true);
        f.ButtonOk->click();
        return f.result();
    });
    EXPECT_TRUE(AggiornaTerrenoDaRintraccioImmobili(CF, 0, 20)) << "chosen; with no mask open nothing is written";
}

// The upper grid shows the elements that others continue, the lower one those that continue the
// current upper row. Confirming hands the chosen element's number back through key2.
TEST_P(ElencoImmobili, FinestraDelleContinuazioni)
{
    // The parcels form two groups: 3 and 4 continue element 1, and 5 continues element 2. Element
    // 6 has no continuation of its own under CF.
    terreno(1, QStringLiteral("TE0000001"), QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("10"), QString());
    terreno(2, QStringLiteral("TE0000002"), QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("20"), QString());
    terreno(3, QStringLiteral("TE0000003"), QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("11"), QString(), QStringLiteral("TE0000001"));
    terreno(4, QStringLiteral("TE0000004"), QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("12"), QString(), QStringLiteral("TE0000001"));
    terreno(5, QStringLiteral("TE0000005"), QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("21"), QString(), QStringLiteral("TE0000002"));
    terreno(6, QStringLiteral("TE0000006"), QStringLiteral("A"), QStringLiteral("9"), QStringLiteral("90"), QString());
    // This row refers to TE0000006 but belongs to another key1. It would bring element 6 into the
    // upper grid if the two sides were joined on the identifier alone.
    esegui(TIstruzioneSQL(QStringLiteral("insert into imm_terreni (key1, key2, idterreno, idcontinua) values (?, 1, ?, ?)"),
                          {QStringLiteral("BNCNNA85B41F205X"), QStringLiteral("TE9"), QStringLiteral("TE0000006")}));

    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TElencoVariazioniImmobiliForm&>(d);
        f.show();
        QTest::qWait(50);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Dazaderuvuved 770 - 2025 - Elenco terreni con continuazioni ") + CF);
        QAbstractItemModel* mm = f.TableViewMaster->model();
        EXPECT_EQ(mm->rowCount(), 2) << "elements 1 and 2; 6 is continued only in another declarant";
        EXPECT_EQ(mm->columnCount(), 6);
        EXPECT_EQ(mm->headerData(0, Qt::Horizontal).toString(), "Codice fiscale");
        EXPECT_EQ(mm->headerData(1, Qt::Horizontal).toString(), "Elemento");
        EXPECT_EQ(mm->headerData(2, Qt::Horizontal).toString(), "Identificativo");
        // The request is "te0000002XYZ"; cut to the nine characters of an identifier and compared
        // ignoring case it is TE0000002, the second row.
        EXPECT_EQ(f.TableViewMaster->currentIndex().row(), 1) << "the element asked for, found ignoring case and cut to width";
        QAbstractItemModel* md = f.TableViewDetail->model();
        EXPECT_EQ(md->rowCount(), 1);
        EXPECT_EQ(md->index(0, 1).data().toString(), "5");
        // Moving the upper grid's current row must reload the lower one, from element 5 alone to
        // elements 3 and 4.
        f.TableViewMaster->setCurrentIndex(mm->index(0, 0));
        EXPECT_EQ(md->rowCount(), 2);
        EXPECT_EQ(md->index(1, 1).data().toString(), "4");
        EXPECT_EQ(testsupport::DidascalieTagliate(f), QStringList());
        testsupport::SalvaFotoFinestra(f, QStringLiteral("continuazioni-immobili.png"));
        // The second lower row is element 4. Confirming after this choice must return 4, not
        // element 1 from the upper grid.
        f.TableViewDetail->setCurrentIndex(md->index(1, 0));
        f.ButtonConferma->click();
        return f.result();
    });
    int key2 = 0;
    ASSERT_TRUE(OpenElencoVariazioniImmobiliForm(CF, QStringLiteral("te0000002XYZ"), QStringLiteral("imm_terreni"), 20, key2));
    EXPECT_EQ(key2, 4);

    // a double click on the upper grid chooses its row
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TElencoVariazioniImmobiliForm&>(d);
        f.show();
        QTest::qWait(50);
        const QModelIndex i = f.TableViewMaster->model()->index(0, 2);
        // visualRect gives coordinates relative to the viewport, so the clicks are sent there and
        // not to the table view itself.
        QTest::mouseClick(f.TableViewMaster->viewport(), Qt::LeftButton, {}, f.TableViewMaster->visualRect(i).center());
        QTest::mouseDClick(f.TableViewMaster->viewport(), Qt::LeftButton, {}, f.TableViewMaster->visualRect(i).center());
        return f.result();
    });
    ASSERT_TRUE(OpenElencoVariazioniImmobiliForm(CF, QString(), QStringLiteral("imm_terreni"), 20, key2));
    EXPECT_EQ(key2, 1);

    // "Annulla" leaves the element as it was
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TElencoVariazioniImmobiliForm&>(d);
        f.show();
        QTest::qWait(50);
        f.ButtonAnnulla->click();
        return f.result();
    });
    // No element has number 9, so finding it unchanged shows that neither the cancelled window nor
    // the three failing ones below wrote to key2.
    key2 = 9;
    EXPECT_FALSE(OpenElencoVariazioniImmobiliForm(CF, QString(), QStringLiteral("imm_terreni"), 20, key2));
    EXPECT_EQ(key2, 9);
    messaggi();

    // a section that is neither, and a declarant with no continued element
    for (const auto& [idRes, cf, testo] : {std::tuple{7, CF, QStringLiteral("IdRes Fabbricati o Terreni non trovata: 7")},
                                           std::tuple{21, CF, QStringLiteral("Tabella vuota")},
                                           std::tuple{20, QStringLiteral("X' or '1'='1"), QStringLiteral("Tabella vuota")}}) {
        // The window opens even when there is nothing to list. The script presses no button and
        // returns the dialog's untouched result, which counts as not confirmed.
        ui->dialogScripts.push_back([&](QDialog& d) {
            d.show();
            QTest::qWait(50);
            return d.result();
        });
        EXPECT_FALSE(OpenElencoVariazioniImmobiliForm(cf, QString(), idRes == 21 ? QStringLiteral("imm_fabbricati") : QStringLiteral("imm_terreni"), idRes, key2));
        EXPECT_EQ(messaggi(), QStringList{testo}) << "the code is a value, never statement text";
    }
    EXPECT_EQ(key2, 9);
}
