// Tables to XML files and back on both engines.

#include "database/DbFixture.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibMessaggi.h"

#include <QDate>
#include <QFile>

namespace {

// One column definition per field type the tests cover. SetUp builds the origine table from this
// list, and the round-trip test compares the reloaded types with it by position, so a column added
// or moved here also needs the insert in SetUp and the count of 8 changed.
TListaCampiDef ListaCompleta()
{
    return {{QStringLiteral("key1"), tcText, 16},     {QStringLiteral("key2"), tcInteger, 0},
            {QStringLiteral("cognome"), tcText, 40},  {QStringLiteral("importo"), tcFloat, 0},
            {QStringLiteral("perc"), tcPercent, 0},   {QStringLiteral("nascita"), tcDate, 0},
            {QStringLiteral("note"), tcMemo, 0},      {QStringLiteral("grande"), tcExtended, 0}};
}

QByteArray Leggi(const QString& file)
{
    // A file that cannot be opened gives an empty array, the same as an empty file, so callers
    // notice it only through the content they expect.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Scrivi(const QString& file, const QByteArray& dati)
{
    // The ASSERT returns from this helper alone, not from the calling test. WriteOnly truncates
    // what was there, and the destructor of f closes the file, so the bytes are on disk before the
    // caller goes on to load it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dati);
}

} // namespace

class XmlDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A fatal failure in the base SetUp only ends that function, so it has to be tested here
        // before db is used.
        if (HasFatalFailure())
            return;
        // The table functions called by these tests take no connection argument, so the global is
        // pointed at the fixture's database before the first of them, CreaTabella, is called.
        UniDB = db.get();
        ASSERT_TRUE(CreaTabella(QStringLiteral("origine"), ListaCompleta()));
        const QString ins = QStringLiteral("insert into origine (key1, key2, cognome, importo, perc, nascita, note, grande) "
                                           "values (?, ?, ?, ?, ?, ?, ?, ?)");
        // Row 1 carries the awkward values: both kinds of quote, an ampersand and angle brackets
        // that need escaping in XML, accented letters, a CRLF inside the memo, and a negative
        // number with decimals.
        esegui(TIstruzioneSQL(ins, {QStringLiteral("DMCGPP80A01H501X"), 1, QStringLiteral("D'AMICO \"X\" & C. <srl>"),
                                    1234.56789, 12.125, QDate(1980, 1, 1), QStringLiteral("Perché l'àncora\r\nè già lì"),
                                    -12345678901.123456}));
        // Row 2 is NULL in all but the two keys.
        esegui(TIstruzioneSQL(ins, {QStringLiteral("NULLI"), 2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                    QVariant()}));
        // Row 3 is the counterpart of row 2: zeros, blank strings passed as QString() rather than
        // as an invalid QVariant, and a leap day.
        esegui(TIstruzioneSQL(ins, {QString(), 3, QString(), 0.0, 0.0, QDate(2024, 2, 29), QString(), 0.0}));
        // Only the path is prepared. The file does not exist yet, which is why a first export with
        // the overwrite flag false can succeed.
        file = cartella.filePath(QStringLiteral("origine.xml"));
    }

    // Every row as text, NULL shown as <null>, in key2 order.
    QStringList righe(const QString& tabella)
    {
        // A failed query gives an empty list, so comparing two tables proves something only
        // together with a row count, as the round-trip test does by also asking for 3 rows.
        QStringList out;
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select * from %1 order by key2").arg(tabella), false, QString(), true);
        if (!q)
            return out;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList r;
            // The columns come in the order of select *, so two equal lists also mean equal column
            // order. Row 2 of origine, for instance, starts with NULLI|2| and then repeats the
            // NULL mark six times.
            for (int i = 0; i < q->FieldCount(); ++i)
                r << (q->Fields(i).IsNull() ? QStringLiteral("<null>") : q->Fields(i).AsString());
            out << r.join(QLatin1Char('|'));
        }
        db->ChiudiDataSet(q);
        return out;
    }

    void TearDown() override
    {
        // The global is cleared before the base class tears down, so it does not keep pointing at
        // the fixture's database afterwards.
        UniDB = nullptr;
        DbTest::TearDown();
    }

    QString file;
};
DZ_DB_TEST_SUITE(XmlDb);

TEST_P(XmlDb, AndataERitornoDiOgniTipo)
{
    // The written text is checked before the reload, because a writer and a reader that share the
    // same mistake would still agree with each other in a round trip.
    ASSERT_TRUE(TabellaToXML(QStringLiteral("origine"), file, false));
    const QByteArray testo = Leggi(file);
    // Precision 6 with scale 3 leaves three digits before the point, so 12.125 fits as it is.
    EXPECT_TRUE(testo.contains("<s:datatype dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='3' "
                               "rs:precision='6' rs:fixedlength='true'/>"))
        << "a percentage is written as a wide decimal of scale 3";
    EXPECT_TRUE(testo.contains("<s:datatype dt:type='number' rs:dbtype='currency'")) << "an integer as currency";
    EXPECT_TRUE(testo.contains("cognome='D&apos;AMICO &quot;X&quot; &amp; C. &lt;srl&gt;'"));
    // The element closes right after key2, so even an empty attribute for one of the six NULL
    // columns would make this fail.
    EXPECT_TRUE(testo.contains("<z:row key1='NULLI' key2='2'/>")) << "NULLs are absent attributes";

    ASSERT_TRUE(XMLToTabella(file, QStringLiteral("copia")));
    EXPECT_EQ(righe(QStringLiteral("copia")), righe(QStringLiteral("origine")));
    EXPECT_EQ(righe(QStringLiteral("copia")).size(), 3);
    // Equal text does not prove equal types, so the type of each column in the new table is asked
    // for separately.
    for (const TCampoDef& c : ListaCompleta())
        EXPECT_EQ(GetTipoCampo(QStringLiteral("copia"), c.Nome), c.Tipo) << c.Nome.toStdString();

    QStringList avvisi;
    // The same file is now loaded in memory. Each progress call is flattened to
    // description|position|maximum, so the first and last can be compared as plain strings.
    TVirtualTable* vt = XMLToTabellaVirtuale(file, [&](const QString& d, int pos, int max) {
        avvisi << QStringLiteral("%1|%2|%3").arg(d).arg(pos).arg(max);
        return 0;
    });
    ASSERT_NE(vt, nullptr);
    EXPECT_EQ(vt->RecordCount(), 3);
    EXPECT_EQ(avvisi.first(), QStringLiteral("Lettura file: %1 in corso..|0|0").arg(file));
    // The closing call has an empty description and zero counters.
    EXPECT_EQ(avvisi.last(), QStringLiteral("|0|0"));
    const TListaCampiDef tipi = db->GetListaCampiTabella(vt);
    // An ASSERT, because the loop below indexes both lists up to 8.
    ASSERT_EQ(tipi.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tipi[i].Tipo, ListaCompleta()[i].Tipo) << i;
    // Locate moves the current record, and the FieldByName reads that follow refer to it. The
    // order matters: key2 = 1 for the values, then key2 = 2 for the NULLs.
    ASSERT_TRUE(vt->Locate(QStringLiteral("key2"), 1));
    EXPECT_EQ(vt->FieldByName(QStringLiteral("note")).AsString(), QStringLiteral("Perché l'àncora\r\nè già lì"));
    EXPECT_DOUBLE_EQ(vt->FieldByName(QStringLiteral("grande")).AsFloat(), -12345678901.123456);
    ASSERT_TRUE(vt->Locate(QStringLiteral("key2"), 2));
    EXPECT_TRUE(vt->FieldByName(QStringLiteral("importo")).IsNull());
    EXPECT_TRUE(vt->FieldByName(QStringLiteral("cognome")).IsNull());
    // The virtual table is handed to the caller, who closes it through the database object.
    db->ChiudiDataSet(vt);
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(XmlDb, FileEsistenteNonSovrascritto)
{
    // Any content will do here, as it need not be XML: the refusal depends on the file existing,
    // and the unchanged bytes show that it was not truncated on the way.
    Scrivi(file, "altro");
    EXPECT_FALSE(TabellaToXML(QStringLiteral("origine"), file, false));
    EXPECT_EQ(Leggi(file), QByteArray("altro"));
    EXPECT_TRUE(TabellaToXML(QStringLiteral("origine"), file, true));
    EXPECT_TRUE(Leggi(file).startsWith("<xml "));
}

TEST_P(XmlDb, TabellaEsistenteRifiutata)
{
    ASSERT_TRUE(TabellaToXML(QStringLiteral("origine"), file, false));
    // The file keeps three rows while the table is left with two, so a load that touched the
    // existing table would show up in the comparison with prima.
    esegui(QStringLiteral("delete from origine where key2 = 3"));
    const QStringList prima = righe(QStringLiteral("origine"));
    // The name is given in capitals to show that the existence check ignores case.
    EXPECT_FALSE(XMLToTabella(file, QStringLiteral("ORIGINE")));
    const auto* m = ui->last("message");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, QStringLiteral("Nome funzione: XMLToTabella\r\nImpossibile creare la tabella: ORIGINE\r\n"
                                      "Tabella già presente\r\nNome file XML: ")
                           + file);
    EXPECT_EQ(righe(QStringLiteral("origine")), prima);
}

TEST_P(XmlDb, FileScrittoAManoCaricato)
{
    const QString fixture = testsupport::FixturesDir() + QStringLiteral("/xml-tabelle/scritta-a-mano.xml");
    // On failure the output includes the last message shown to the user, which holds the reason.
    ASSERT_TRUE(XMLToTabella(fixture, QStringLiteral("amano"))) << (ui->shown.empty() ? std::string() : ui->shown.back().text.toStdString());
    // Expected types in the column order of the fixture, matched by index with the names checked
    // below.
    const TTipoCampo attesi[] = {tcText, tcInteger, tcFloat, tcPercent, tcDate, tcMemo, tcExtended};
    const auto nomi = GetListaNomeCampi(QStringLiteral("amano"));
    ASSERT_TRUE(nomi.has_value());
    EXPECT_EQ(nomi->join(QLatin1Char(',')), QStringLiteral("key1,key2,importo,perc,datanasc,note,ext"));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(GetTipoCampo(QStringLiteral("amano"), nomi->at(i)), attesi[i]) << i;
    const QStringList r = righe(QStringLiteral("amano"));
    ASSERT_EQ(r.size(), 3);
    // Only the first six fields are compared as text. The seventh, ext, is 0.000001 and is
    // compared as a number on the next line. Numbers appear here with a decimal comma, so the
    // stored 1234.5 reads 1234,5.
    EXPECT_EQ(r[0].section(QLatin1Char('|'), 0, 5).toStdString(), "RSSMRA80A01H501U|1|1234,5|12,125|01/01/1980|Via dell'Olmo & C.\n2° piano");
    EXPECT_DOUBLE_EQ(valore(QStringLiteral("select ext from amano where key2 = 1")).toDouble(), 0.000001);
    EXPECT_EQ(r[1].toStdString(), "D'AMICO \"X\" ÀÈÌÒÙ àèéìòù|2|<null>|<null>|<null>|<null>|<null>");
    EXPECT_EQ(r[2].toStdString(), "Perché|3|-0,5|<null>|29/02/2024|<null>|<null>");
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(XmlDb, FileMancanteOTipoSconosciuto)
{
    const QString manca = cartella.filePath(QStringLiteral("manca.xml"));
    EXPECT_EQ(XMLToTabellaVirtuale(manca), nullptr);
    // The report starts with the name of the function that was called, so the same missing file
    // gives a different text for each entry point.
    EXPECT_EQ(ui->last("message")->text, QStringLiteral("Nome funzione: XMLToTabellaVirtuale\r\nFile XML non trovato: ") + manca);
    EXPECT_FALSE(XMLToTabella(manca, QStringLiteral("nuova")));
    EXPECT_EQ(ui->last("message")->text, QStringLiteral("Nome funzione: XMLToTabella\r\nFile XML non trovato: ") + manca);

    // This file is well formed and its schema can be read, but its only column is declared int.
    // The tables' own integers travel as currency, and no field type is found for this one.
    Scrivi(file, "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
                 " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'>"
                 "<s:ElementType name='row'><s:AttributeType name='n'><s:datatype dt:type='int'/></s:AttributeType>"
                 "</s:ElementType></s:Schema><rs:data><z:row n='1'/></rs:data></xml>");
    EXPECT_FALSE(XMLToTabella(file, QStringLiteral("nuova")));
    // The table line of the report carries the file path, not the requested name nuova. Precision
    // and size are 0 because the column declares neither.
    EXPECT_EQ(ui->last("message")->text,
              QStringLiteral("Nome funzione: XMLToTabella\r\nNome tabella: %1\r\nTipo non trovato:\r\nNome campo: n\r\n"
                             "DataType: Integer\r\nPrecision: 0\r\nSize: 0")
                  .arg(file));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("nuova"), false));

    // a malformed file: the reason and its place in the report
    Scrivi(file, "<xml><s:Schema");
    EXPECT_FALSE(XMLToTabella(file, QStringLiteral("nuova")));
    EXPECT_TRUE(ui->last("message")->text.contains(QStringLiteral("File XML non valido")));
    EXPECT_TRUE(ui->last("message")->text.contains(QStringLiteral("Nome file XML: ") + file));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("nuova"), false));
}

TEST_P(XmlDb, CaricamentoFallitoNonLasciaLaTabella)
{
    // the second row holds a text longer than its column
    Scrivi(file, "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
                 " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'>"
                 "<s:ElementType name='row'><s:AttributeType name='key1'><s:datatype dt:type='string' dt:maxLength='3'/>"
                 "</s:AttributeType></s:ElementType></s:Schema><rs:data><z:row key1='abc'/><z:row key1='abcdef'/></rs:data></xml>");
    // The first row, abc, fills the declared length of 3 exactly and is acceptable; abcdef has 6
    // characters. The failure therefore comes from the second row, with a good one ahead of it.
    EXPECT_FALSE(XMLToTabella(file, QStringLiteral("parziale")));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("parziale"), false)) << "a retry must be able to create it";
    EXPECT_GE(erroriMostrati(), 1);
}

TEST_P(XmlDb, NumeriTornanoComeMemorizzati)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("numeri"), TListaCampiDef{{QStringLiteral("key2"), tcInteger, 0},
                                                                      {QStringLiteral("perc"), tcPercent, 0},
                                                                      {QStringLiteral("importo"), tcFloat, 0},
                                                                      {QStringLiteral("grande"), tcExtended, 0}}));
    // Each line is one row. The values reach the full width of their columns, such as ten digits
    // before the point and five after it for importo, and the smallest steps, such as 0.001 for
    // perc.
    struct {
        double perc, importo, grande;
    } casi[] = {
        {12.125, 9999999999.99999, 12345678901234.5},
        {-99.999, -9999999999.99999, -99999999999999.5},
        {12.1255, 1234567890.12345, 0.000001}, // more decimals than declared: SQLite keeps them
        {0.001, 0.00001, 1e13},
    };
    int k = 0;
    // The keys run from 1 to 4 through ++k, and k is then the upper bound of the comparison loop.
    for (const auto& c : casi)
        esegui(TIstruzioneSQL("insert into numeri (key2, perc, importo, grande) values (?, ?, ?, ?)", {++k, c.perc, c.importo, c.grande}));
    ASSERT_TRUE(TabellaToXML(QStringLiteral("numeri"), file, false));
    ASSERT_TRUE(XMLToTabella(file, QStringLiteral("copia")));
    for (int i = 1; i <= k; ++i) {
        for (const char* campo : {"perc", "importo", "grande"}) {
            auto letto = [&](const char* tabella) {
                return valore(QStringLiteral("select %1 from %2 where key2 = %3").arg(QLatin1String(campo), QLatin1String(tabella)).arg(i))
                    .toDouble();
            };
            // The copy is compared with what the source table returns, not with the literals
            // above, since an engine may round 12.1255 when storing it. The comparison is exact,
            // with no tolerance.
            EXPECT_EQ(letto("copia"), letto("numeri")) << campo << " riga " << i;
        }
    }
    // Two failed reads would also be equal to each other, so one value is pinned to a constant.
    // 12.125 has an exact binary form, so the equality is well defined.
    EXPECT_EQ(valore("select perc from copia where key2 = 1").toDouble(), 12.125);
    EXPECT_EQ(erroriMostrati(), 0);
}

// A column's name from the file is the file's, whole: one that is no column name is
// refused with the line that declares it, and no table is made.
TEST_P(XmlDb, NomeDiColonnaNonValidoRifiutatoConLaRiga)
{
    // The field colonna is the opening tag put into the file, and mostrato is the name as the
    // message must show it: in quotes, with a tab made visible as a backslash and a t.
    struct Caso {
        const char* nome;
        QByteArray colonna;
        QString mostrato;
    };
    const Caso casi[] = {
        {"tab in coda all'alias", "<s:AttributeType name='c2' rs:name='perc&#x9;'>", QStringLiteral("\"perc\\t\"")},
        {"tab in coda al nome", "<s:AttributeType name='perc&#9;'>", QStringLiteral("\"perc\\t\"")},
        {"parola riservata", "<s:AttributeType name='c2' rs:name='select'>", QStringLiteral("\"select\"")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Emptied for each case, so that the last message found below belongs to this case and not
        // to the one before.
        ui->shown.clear();
        Scrivi(file, "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
                     "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
                     "\txmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n"
                     "<s:Schema id='RowsetSchema'>\r\n"
                     "\t<s:ElementType name='row'>\r\n"
                     "\t\t<s:AttributeType name='key1'><s:datatype dt:type='string' dt:maxLength='16'/></s:AttributeType>\r\n"
                     "\t\t" + c.colonna + "\r\n"
                     "\t\t\t<s:datatype dt:type='number' rs:dbtype='numeric' rs:precision='6' rs:scale='3'/>\r\n"
                     "\t\t</s:AttributeType>\r\n"
                     "\t</s:ElementType>\r\n"
                     "</s:Schema>\r\n"
                     "<rs:data><z:row key1='A'/></rs:data></xml>\r\n");
        EXPECT_FALSE(XMLToTabella(file, QStringLiteral("nuova")));
        const auto* m = ui->last("message");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
        EXPECT_TRUE(m->text.contains(QStringLiteral("colonna del file ") + file + QStringLiteral(", riga 7")))
            << m->text.toStdString();
        EXPECT_TRUE(m->text.contains(c.mostrato)) << m->text.toStdString();
        // This also lets the next case ask for the same table name again.
        EXPECT_FALSE(db->EsisteTabella(QStringLiteral("nuova"), false));
    }
}
