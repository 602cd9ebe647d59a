// The rowset XML file on its own: the exact text written, the round trip of every
// kind of value, files written by hand and the files refused.

#include "database/schema/LibXMLTabelle.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray LeggiFixture(const QString& nome)
{
    // A function that returns a value cannot use ASSERT, so a missing fixture is recorded as a
    // failure and the caller goes on with empty bytes.
    QFile f(testsupport::FixturesDir() + QStringLiteral("/xml-tabelle/") + nome);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome.toStdString();
    return f.readAll();
}

std::string Errore(const QByteArray& dati)
{
    // An empty result means the data was accepted. Only the format exception is caught; another
    // kind would leave this helper and fail the test that called it.
    try {
        BytesToTabellaXML(dati);
    } catch (const EFormatoXML& e) {
        return e.Testo().toStdString();
    }
    return {};
}

} // namespace

TEST(XmlTabelle, ScritturaEsatta)
{
    TTabellaXML t;
    // The last name starts with a digit and contains a space, so it cannot be an XML attribute
    // name. The writer replaces it with c and the column's position, here c5, and keeps the real
    // name in rs:name.
    t.Colonne = {TColonnaXML::Testo(QStringLiteral("key1"), 16), TColonnaXML::Valuta(QStringLiteral("key2")),
                 TColonnaXML::Decimale(QStringLiteral("importo"), 15, 5), TColonnaXML::Data(QStringLiteral("data")),
                 TColonnaXML::Memo(QStringLiteral("1 nota"))};
    // Values are matched to the columns by position. The line breaks and the tab must come out as
    // character references, because an XML parser turns literal ones inside an attribute into
    // spaces.
    t.Righe.push_back({QStringLiteral("L'è \"bello\" & <caro>"), 3.0, 1234.5, QDate(2024, 2, 29), QStringLiteral("a\r\nb\tc")});
    // An empty text and a NULL must stay distinct: key1 is written as an empty attribute, while
    // the invalid variants produce none. Negative zero loses its sign and is written as 0.
    t.Righe.push_back({QStringLiteral(""), QVariant(), -0.0, QVariant(), QVariant()});

    // The comparison covers every byte, so attribute order, tabs and CRLF line ends all count. The
    // two hex bytes in the first row are the UTF-8 form of the accented e.
    const QByteArray atteso =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
        "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
        "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
        "\txmlns:z='#RowsetSchema'>\r\n"
        "<s:Schema id='RowsetSchema'>\r\n"
        "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"
        "\t\t<s:AttributeType name='key1' rs:number='1' rs:nullable='true' rs:write='true'>\r\n"
        "\t\t\t<s:datatype dt:type='string' dt:maxLength='16'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='key2' rs:number='2' rs:nullable='true' rs:write='true'>\r\n"
        "\t\t\t<s:datatype dt:type='number' rs:dbtype='currency' dt:maxLength='8' rs:precision='19' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='importo' rs:number='3' rs:nullable='true' rs:write='true'>\r\n"
        "\t\t\t<s:datatype dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='5' rs:precision='15' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='data' rs:number='4' rs:nullable='true' rs:write='true'>\r\n"
        "\t\t\t<s:datatype dt:type='date' dt:maxLength='6' rs:fixedlength='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:AttributeType name='c5' rs:name='1 nota' rs:number='5' rs:nullable='true' rs:write='true'>\r\n"
        "\t\t\t<s:datatype dt:type='string' dt:maxLength='2147483647' rs:long='true'/>\r\n"
        "\t\t</s:AttributeType>\r\n"
        "\t\t<s:extends type='rs:rowbase'/>\r\n"
        "\t</s:ElementType>\r\n"
        "</s:Schema>\r\n"
        "<rs:data>\r\n"
        "\t<z:row key1='L&apos;\xC3\xA8 &quot;bello&quot; &amp; &lt;caro&gt;' key2='3' importo='1234.5' data='2024-02-29'"
        " c5='a&#xD;&#xA;b&#x9;c'/>\r\n"
        "\t<z:row key1='' importo='0'/>\r\n"
        "</rs:data>\r\n"
        "</xml>\r\n";
    // Converted to std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(TabellaXMLToBytes(t).toStdString(), atteso.toStdString());
}

TEST(XmlTabelle, AndataERitornoDiOgniGenere)
{
    TTabellaXML t;
    // One column for each kind the test builds through a factory function, so that each kind's
    // schema declaration is read back as well as its values.
    t.Colonne = {TColonnaXML::Testo(QStringLiteral("testo"), 40), TColonnaXML::Memo(QStringLiteral("memo")),
                 TColonnaXML::Decimale(QStringLiteral("dec"), 20, 6), TColonnaXML::Valuta(QStringLiteral("valuta")),
                 TColonnaXML::Data(QStringLiteral("data")), TColonnaXML::DataOra(QStringLiteral("quando")),
                 TColonnaXML::Intero(QStringLiteral("intero")), TColonnaXML::InteroLungo(QStringLiteral("lungo")),
                 TColonnaXML::Virgola(QStringLiteral("virgola")), TColonnaXML::Booleano(QStringLiteral("flag")),
                 TColonnaXML::Binario(QStringLiteral("bin"))};
    // Values chosen to expose a lossy path: 9007199254740993 is 2 to the 53rd plus 1, which a
    // double cannot hold, the time has 7 milliseconds, the memo mixes CRLF with a bare line feed
    // and ends in blanks, and the binary value needs its explicit length because it starts with a
    // zero byte.
    t.Righe.push_back({QStringLiteral("Società dell'Àncora € «x»"), QStringLiteral("riga 1\r\nriga 2\n\tfine  "),
                       -12345678901234.123456, 99.1234, QDate(1900, 1, 1), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58, 7)),
                       qlonglong(-2147483647), qlonglong(9007199254740993LL), 0.1, true, QByteArray("\x00\xff\x10", 3)});
    t.Righe.push_back(TRigaXML(t.Colonne.size())); // every value NULL
    // The empty value of each kind, which must come back as a value and not as NULL. Only the date
    // with time is NULL in this row.
    t.Righe.push_back({QStringLiteral(""), QStringLiteral(""), 0.0, 0.0, QDate(2024, 2, 29), QVariant(), qlonglong(0),
                       qlonglong(0), -1e-7, false, QByteArray()});

    const TTabellaXML r = BytesToTabellaXML(TabellaXMLToBytes(t));
    // An ASSERT, since the loops below index the rows read back by the columns of the original.
    ASSERT_EQ(r.Colonne, t.Colonne);
    ASSERT_EQ(r.Righe.size(), t.Righe.size());
    for (size_t i = 0; i < t.Righe.size(); ++i) {
        for (int c = 0; c < t.Colonne.size(); ++c) {
            const QVariant& a = t.Righe[i][c];
            const QVariant& b = r.Righe[i][c];
            SCOPED_TRACE("riga " + std::to_string(i) + " colonna " + t.Colonne[c].Nome.toStdString());
            // Whether a value is present is compared first. For an expected NULL there is nothing
            // further to compare, so the loop moves on.
            EXPECT_EQ(a.isValid(), b.isValid());
            if (!a.isValid())
                continue;
            // EXPECT_DOUBLE_EQ accepts a difference of a few units in the last place. The other
            // kinds must match exactly.
            if (a.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(a.toDouble(), b.toDouble());
            else
                EXPECT_EQ(a, b);
        }
    }
    // an empty text stays an empty text, not NULL
    EXPECT_TRUE(r.Righe[2][0].isValid());
    // A null QString and an empty one compare equal, so this line alone would not tell them apart.
    // The validity check just above does that.
    EXPECT_EQ(r.Righe[2][0].toString(), QString());
}

TEST(XmlTabelle, FileScrittoAMano)
{
    int avvisi = 0;
    // The callback only counts its calls. The file has three rows, fewer than the fifty it takes
    // to trigger one, so the counter must still be 0 at the end.
    const TTabellaXML t = BytesToTabellaXML(LeggiFixture(QStringLiteral("scritta-a-mano.xml")), [&](int) { ++avvisi; });
    ASSERT_EQ(t.Colonne.size(), 7);
    QStringList nomi;
    for (const TColonnaXML& c : t.Colonne)
        nomi << c.Nome;
    EXPECT_EQ(nomi.join(QLatin1Char(',')), QStringLiteral("key1,key2,importo,perc,datanasc,note,ext"));
    EXPECT_EQ(t.Colonne[0].TipoDati, QStringLiteral("string"));
    // These checks tie each declared attribute to its field: the length for a text, the database
    // type for currency, scale and precision for decimals, and the long flag that marks a memo.
    EXPECT_EQ(t.Colonne[0].Lunghezza, 40);
    EXPECT_EQ(t.Colonne[1].TipoDB, QStringLiteral("currency"));
    EXPECT_EQ(t.Colonne[2].Scala, 5);
    EXPECT_EQ(t.Colonne[2].Precisione, 15);
    EXPECT_EQ(t.Colonne[3].Scala, 3);
    EXPECT_EQ(t.Colonne[4].TipoDati, QStringLiteral("date"));
    EXPECT_TRUE(t.Colonne[5].Lungo);
    EXPECT_EQ(t.Colonne[6].Scala, 6);

    ASSERT_EQ(t.Righe.size(), 3u);
    EXPECT_EQ(t.Righe[0][0].toString(), QStringLiteral("RSSMRA80A01H501U"));
    // A currency column is read as a number with decimals, so even a key that holds whole numbers
    // is compared as a double.
    EXPECT_EQ(t.Righe[0][1].toDouble(), 1.0);
    EXPECT_EQ(t.Righe[0][2].toDouble(), 1234.5);
    EXPECT_EQ(t.Righe[0][3].toDouble(), 12.125);
    EXPECT_EQ(t.Righe[0][4].toDate(), QDate(1980, 1, 1));
    EXPECT_EQ(t.Righe[0][5].toString(), QStringLiteral("Via dell'Olmo & C.\n2° piano"));
    EXPECT_DOUBLE_EQ(t.Righe[0][6].toDouble(), 0.000001);
    EXPECT_EQ(t.Righe[1][0].toString(), QStringLiteral("D'AMICO \"X\" ÀÈÌÒÙ àèéìòù"));
    // The second row leaves out the attributes of its empty columns, and a missing attribute is
    // read as an invalid variant.
    EXPECT_FALSE(t.Righe[1][2].isValid());
    EXPECT_FALSE(t.Righe[1][5].isValid());
    EXPECT_EQ(t.Righe[2][0].toString(), QStringLiteral("Perché"));
    EXPECT_EQ(t.Righe[2][4].toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(t.Righe[2][2].toDouble(), -0.5);
    EXPECT_EQ(avvisi, 0);
}

TEST(XmlTabelle, CodicePaginaDichiaratoESchemaMinimo)
{
    // the minimal schema of the format: names only, every column a text without length
    QByteArray dati = "<?xml version='1.0' encoding='windows-1252'?>"
                      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset'"
                      " xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
                      "<s:AttributeType name='a'/><s:AttributeType name='b'/></s:ElementType></s:Schema>"
                      "<rs:data><z:row a='citt\xE0 \x80' B='x'/></rs:data></xml>";
    // The two high bytes show that the declared encoding is honoured. In windows-1252 the byte E0
    // is an accented a and 80 is the euro sign, whereas Latin-1 has a control character at 80, and
    // neither byte is valid UTF-8 in this position.
    const TTabellaXML t = BytesToTabellaXML(dati);
    ASSERT_EQ(t.Colonne.size(), 2);
    EXPECT_EQ(t.Colonne[1].TipoDati, QStringLiteral("string"));
    EXPECT_EQ(t.Colonne[1].Lunghezza, 0);
    ASSERT_EQ(t.Righe.size(), 1u);
    EXPECT_EQ(t.Righe[0][0].toString(), QStringLiteral("città €"));
    // The schema declares b and the row writes B.
    EXPECT_EQ(t.Righe[0][1].toString(), QStringLiteral("x")); // names compared ignoring case
}

TEST(XmlTabelle, AvanzamentoOgniCinquantaRighe)
{
    TTabellaXML t;
    t.Colonne = {TColonnaXML::Intero(QStringLiteral("n"))};
    // 120 rows pass the step of fifty twice and end between two steps, which shows that no extra
    // call is made for the remaining twenty.
    for (int i = 0; i < 120; ++i)
        t.Righe.push_back({qlonglong(i)});
    QList<int> avvisi;
    const TTabellaXML r = BytesToTabellaXML(TabellaXMLToBytes(t), [&](int n) { avvisi << n; });
    EXPECT_EQ(r.Righe.size(), 120u);
    // The callback receives the number of rows read so far, not a percentage.
    EXPECT_EQ(avvisi, (QList<int>{50, 100}));
}

TEST(XmlTabelle, FileRifiutati)
{
    // The root element is left open here, so each case has to supply the rest of the document,
    // including the closing tag where it is meant to be well formed.
    const QByteArray testa = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
                             " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>";
    // A single numeric column n, enough both for a value that is not a number and for an attribute
    // that is not declared.
    const QByteArray schema = "<s:Schema id='RowsetSchema'><s:ElementType name='row'><s:AttributeType name='n'>"
                              "<s:datatype dt:type='number'/></s:AttributeType></s:ElementType></s:Schema>";
    struct Caso {
        const char* nome;
        QByteArray dati;
        const char* attesa;
    };
    // Each case breaks one thing only. The truncated one stops after a complete row, with two
    // elements still open. In the wrong number the row is counted from 1 and the column is named,
    // so the message leads to the exact value.
    const Caso casi[] = {
        {"vuoto", "", "Documento XML vuoto"},
        {"troncato", testa + schema + "<rs:data><z:row n='1'/>", "File XML non valido"},
        {"senza schema", testa + "<rs:data><z:row n='1'/></rs:data></xml>", "Schema delle colonne mancante"},
        {"campo non dichiarato", testa + schema + "<rs:data><z:row n='1' m='2'/></rs:data></xml>",
         "Campo non dichiarato nello schema: m"},
        {"numero errato", testa + schema + "<rs:data><z:row n='1.2.3'/></rs:data></xml>",
         "Valore non valido nella riga 1, campo n"},
        {"colonna ripetuta",
         testa + "<s:Schema id='RowsetSchema'><s:ElementType name='row'><s:AttributeType name='n'/>"
                 "<s:AttributeType name='n'/></s:ElementType></s:Schema></xml>",
         "Colonna ripetuta nello schema: n"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // The expected text is searched for inside the message, which may say more. If the data is
        // accepted Errore returns an empty string, the search finds nothing and the case fails.
        EXPECT_NE(Errore(c.dati).find(c.attesa), std::string::npos) << Errore(c.dati);
    }
}

TEST(XmlTabelle, CaratteriDiControlloConservati)
{
    // XML cannot carry these even as references: they travel escaped and come back as they were
    const QString testi[] = {
        QStringLiteral("a\x01" "b"),
        QStringLiteral("\x1F"),
        QString(QChar(0)) + QStringLiteral("inizio"),
        QStringLiteral("barra \\ e \x02 e \\x01 scritto"),
        QStringLiteral("\\\\x1F\x7F\r\n\t") + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("fine"),
        QString::fromUtf8("Società \xF0\x9F\x98\x80 \x08"),
    };
    TTabellaXML t;
    // The first column has a name that XML does not allow, so the mark in the row must use the
    // written name, c1, and not the real one.
    t.Colonne = {TColonnaXML::Testo(QStringLiteral("1 nota"), 60), TColonnaXML::Memo(QStringLiteral("memo")),
                 TColonnaXML::Valuta(QStringLiteral("n"))};
    // The memo holds a backslash but no control character. It must be written unchanged and left
    // out of the list of escaped fields.
    for (const QString& testo : testi)
        t.Righe.push_back({testo, QStringLiteral("\\ senza controllo"), 1.0});
    // The opposite case: the text is four ordinary characters that look like an escape, and the
    // memo holds a real control character. Only the memo is listed as escaped, so on reading the
    // first value is not decoded and stays four characters long.
    t.Righe.push_back({QStringLiteral("\\x01"), QStringLiteral("a\x03"), 2.0});

    const QByteArray dati = TabellaXMLToBytes(t);
    // only the values holding such characters are escaped, and their row says which
    EXPECT_TRUE(dati.contains("\t<z:row xmlns:dz='urn:dz:rowset-escape' dz:escaped='c1' c1='a\\x01b' memo='\\ senza controllo' n='1'/>\r\n"))
        << dati.toStdString();
    EXPECT_TRUE(dati.contains("\t<z:row xmlns:dz='urn:dz:rowset-escape' dz:escaped='memo' c1='\\x01' memo='a\\x03' n='2'/>\r\n"));
    const TTabellaXML r = BytesToTabellaXML(dati);
    ASSERT_EQ(r.Righe.size(), t.Righe.size());
    // Only the two text columns are compared; the third is a plain number that escaping does not
    // concern.
    for (size_t i = 0; i < t.Righe.size(); ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(r.Righe[i][c].toString(), t.Righe[i][c].toString()) << i << " " << c;

    // an escape the writer never produces is refused
    QByteArray guasto = dati;
    // G is not a hex digit. The replacement hits the first row, whose c1 is listed as escaped and
    // is therefore decoded, so the reader has to throw rather than keep the characters as text.
    guasto.replace("\\x01", "\\x0G");
    EXPECT_THROW(BytesToTabellaXML(guasto), EFormatoXML);
}

TEST(XmlTabelle, NumeriComeMemorizzati)
{
    // the declared scale is the column's, not a rounding of what it holds
    TTabellaXML t;
    // The two numbers are precision and scale. The column zero declares no decimals at all and
    // still receives 12.125 and -0.5.
    t.Colonne = {TColonnaXML::Decimale(QStringLiteral("perc"), 6, 3), TColonnaXML::Decimale(QStringLiteral("importo"), 15, 5),
                 TColonnaXML::Valuta(QStringLiteral("intero")), TColonnaXML::Decimale(QStringLiteral("zero"), 6, 0),
                 TColonnaXML::Virgola(QStringLiteral("virgola"))};
    // Near ten thousand million, neighbouring doubles are about 0.0000019 apart, so
    // 9999999999.999991 and 9999999999.99999 are the same double. That is why the shorter form is
    // expected in the text below.
    t.Righe.push_back({12.1255, 9999999999.999991, 0.00005, 12.125, 1e20});
    // The sum 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 significant digits to be
    // told apart from it, so a writer that stopped at 15 would fail here.
    t.Righe.push_back({0.1 + 0.2, -1234567890123.4567, 922337203685477.5, -0.5, 1e-7});
    const QByteArray dati = TabellaXMLToBytes(t);
    // 12.1255 keeps its fourth decimal although the scale is 3, and 1e20 is written out in full,
    // without an exponent.
    EXPECT_TRUE(dati.contains("perc='12.1255' importo='9999999999.99999' intero='0.00005' zero='12.125' virgola='100000000000000000000'"))
        << dati.toStdString();
    const TTabellaXML r = BytesToTabellaXML(dati);
    ASSERT_EQ(r.Righe.size(), t.Righe.size());
    // Equality is exact: the digits written must identify the very same double.
    for (size_t i = 0; i < t.Righe.size(); ++i)
        for (int c = 0; c < t.Colonne.size(); ++c)
            EXPECT_EQ(r.Righe[i][c].toDouble(), t.Righe[i][c].toDouble()) << i << " " << c;
}

TEST(XmlTabelle, NomeDiColonnaLettoComeStaECosiRiscritto)
{
    // a blank at either end of a name is part of it, plain or as an alias
    const QByteArray testa = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'"
                             " xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
                             " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                             "<s:Schema id='RowsetSchema'><s:ElementType name='row'>";
    struct Caso {
        const char* nome;
        QByteArray colonna;
        QString atteso;
    };
    // The tab is given as a character reference, once in hexadecimal and once in decimal, because
    // a parser would turn a literal tab in an attribute into a space before the reader saw it.
    const Caso casi[] = {
        {"tab in coda all'alias", "<s:AttributeType name='c1' rs:name='perc&#x9;'/>", QStringLiteral("perc\t")},
        {"spazio in testa all'alias", "<s:AttributeType name='c1' rs:name=' perc'/>", QStringLiteral(" perc")},
        {"alias con tab letterale", "<s:AttributeType name='c1' rs:name='perc&#9;'/>", QStringLiteral("perc\t")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // The column has no datatype element, so it is a text, and the value 12.5 comes back as
        // the characters that were written.
        const TTabellaXML t = BytesToTabellaXML(testa + c.colonna + "</s:ElementType></s:Schema><rs:data>"
                                                "<z:row c1='12.5'/></rs:data></xml>");
        ASSERT_EQ(t.Colonne.size(), 1);
        EXPECT_EQ(t.Colonne[0].Nome, c.atteso);
        // written and read again, the name is the same
        const TTabellaXML r = BytesToTabellaXML(TabellaXMLToBytes(t));
        // The second reading starts from what the writer made of the first, so the blank must
        // survive both the parsing of the alias and its writing.
        ASSERT_EQ(r.Colonne.size(), 1);
        EXPECT_EQ(r.Colonne[0].Nome, c.atteso);
        // The value is still found under the column, although the attribute in the row carries the
        // short name and not the alias.
        EXPECT_EQ(r.Righe.at(0).at(0).toString(), QStringLiteral("12.5"));
    }
}

TEST(XmlTabelle, RigaDelFileDiOgniColonna)
{
    const QByteArray dati = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                            " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
                            "<s:Schema id='RowsetSchema'>\n"
                            "<s:ElementType name='row'>\n"
                            "<s:AttributeType name='b' rs:number='2'/>\n"
                            "\n"
                            "<s:AttributeType name='a' rs:number='1'/>\n"
                            "</s:ElementType></s:Schema><rs:data/></xml>\n";
    const TTabellaXML t = BytesToTabellaXML(dati);
    ASSERT_EQ(t.Colonne.size(), 2);
    // in rs:number order, each with its own line
    EXPECT_EQ(t.Colonne[0].Nome, QStringLiteral("a"));
    EXPECT_EQ(t.RigheColonne, (QVector<qint64>{7, 5}));
}
