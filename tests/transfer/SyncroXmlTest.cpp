// The XML reading helpers: the path subset the callers write, values of text and
// character-data elements, attributes, and failures reported with a neutral answer.

#include "transfer/LibSyncroXml.h"

#include "frame/LibGlobals.h"
#include "support/TestSupport.h"

#include <QDomElement>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each oddity serves a test: blank layout around the character data, text mixed with an element,
// an empty attribute, and a comment between the children of Soggetti. The text is UTF-8, so it is
// read with fromUtf8.
const char* DOC = R"(<?xml version="1.0" encoding="UTF-8"?>
<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">
 <soap:Body>
  <Radice>
   <Result><Code>0</Code><Message/></Result>
   <Dati>
    <XmlRibes>
     <![CDATA[<a>&amp;</a>]]>
    </XmlRibes>
    <Testo>Forlì &amp; Cesena</Testo>
    <Misto>uno<b/>due</Misto>
   </Dati>
   <Soggetti>
    <PF n="1" vuoto=""/><PG n="2"/><!-- nota --><PF n="3"/>
   </Soggetti>
  </Radice>
 </soap:Body>
</soap:Envelope>)";

class SyncroXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals();
        // Set after the reset, so that the reset cannot undo it.
        InterfacciaAttiva = true;
        doc = XMLLoadData(QString::fromUtf8(DOC));
    }
    void TearDown() override { ResetFrameGlobals(); }
    // Paths start at the children of the given node: from the Envelope element, Body and then
    // Radice. The prefix is left out, so the many tests built on this node also rely on matching
    // without one.
    QDomNode radice() { return XMLSelectNode(doc.documentElement(), QStringLiteral("Body/Radice")); }
    testsupport::ScriptedUi ui;
    QDomDocument doc;
};

} // namespace

TEST_F(SyncroXml, PercorsiDaUnNodo)
{
    ASSERT_FALSE(doc.isNull());
    const QDomNode r = radice();
    ASSERT_FALSE(r.isNull()) << "a name without prefix finds the element under any prefix";
    EXPECT_EQ(XMLSelectNode(doc.documentElement(), QStringLiteral("soap:Body/Radice")), r);
    EXPECT_TRUE(XMLSelectNode(doc.documentElement(), QStringLiteral("x:Body")).isNull()) << "a prefix must agree";

    struct Caso {
        const char* percorso;
        QStringList attesi; // attribute "n" of each node, or its name
    };
    // Turns the nodes into short names: the two PF elements become 1 and 3, so both the choice and
    // the order of nodes are compared.
    const auto nomi = [](const QList<QDomNode>& l) {
        QStringList nomiNodi;
        for (const QDomNode& n : l)
            nomiNodi << (n.toElement().hasAttribute(QStringLiteral("n")) ? n.toElement().attribute(QStringLiteral("n")) : n.nodeName());
        return nomiNodi;
    };
    // The star takes the three elements and skips the comment. ".." from two PF elements gives
    // their common parent once, not twice. A leading slash starts from the document even though
    // the node passed is Radice.
    for (const Caso& c : {Caso{"Soggetti/*", {"1", "2", "3"}}, Caso{"Soggetti/PF", {"1", "3"}},
                          Caso{"Soggetti/PF/..", {"Soggetti"}}, Caso{"./Result/Code", {"Code"}},
                          Caso{"Result/Manca", {}}, Caso{"Manca/Code", {}},
                          Caso{"/soap:Envelope/Body/Radice/Result", {"Result"}}})
        EXPECT_EQ(nomi(XMLSelectNodes(r, QString::fromLatin1(c.percorso))), c.attesi) << c.percorso;
    EXPECT_EQ(XMLSelectNode(r, QStringLiteral("Soggetti/*")).toElement().attribute(QStringLiteral("n")), "1")
        << "the first in document order";
    // A path that finds nothing is an ordinary answer, so no message may have been shown.
    EXPECT_TRUE(ui->shown.empty());
}

TEST_F(SyncroXml, ValoriEAttributi)
{
    const QDomNode r = radice();
    EXPECT_EQ(XMLGetNodeValue(r, QStringLiteral("Result/Code")), "0");
    // The default is used only when the element exists and has no content; below, a missing
    // element and one with mixed content both give an empty string although a default is passed.
    EXPECT_EQ(XMLGetNodeValue(r, QStringLiteral("Result/Message"), QStringLiteral("def")), "def")
        << "an element with nothing in it gives the default";
    EXPECT_EQ(XMLGetNodeValue(r, QStringLiteral("Dati/Testo")), QString::fromUtf8("Forlì & Cesena"));
    EXPECT_EQ(XMLGetNodeValue(r, QStringLiteral("Dati/XmlRibes")), "<a>&amp;</a>")
        << "character data as it stands, without the layout around it";
    EXPECT_EQ(XMLGetNodeValue(r, QStringLiteral("Dati/Misto"), QStringLiteral("def")), "") << "elements inside";
    EXPECT_EQ(XMLGetNodeValue(r, QStringLiteral("Dati/Manca"), QStringLiteral("def")), "");
    EXPECT_EQ(XMLGetNodeValue(QDomNode(), QStringLiteral("Dati")), "");

    const QDomNode pf = XMLSelectNode(r, QStringLiteral("Soggetti/PF"));
    EXPECT_EQ(XMLGetNodeAttributeValue(pf, QStringLiteral("n")), "1");
    EXPECT_EQ(XMLGetNodeAttributeValue(pf, QStringLiteral("vuoto"), QStringLiteral("def")), "");
    // A missing attribute gives an empty string here, not the default passed, just like the
    // attribute that is present but empty.
    EXPECT_EQ(XMLGetNodeAttributeValue(pf, QStringLiteral("manca"), QStringLiteral("def")), "");
    EXPECT_EQ(XMLGetNodeAttributeValue2(r, QStringLiteral("Soggetti/PG"), QStringLiteral("n")), "2");
    EXPECT_EQ(XMLGetNodeAttributeValue2(r, QStringLiteral("Soggetti/PX"), QStringLiteral("n")), "");
    EXPECT_TRUE(ui->shown.empty());
}

TEST_F(SyncroXml, GuastiRiferitiConRispostaNeutra)
{
    // Path forms the helpers refuse: an empty step, a predicate, an attribute and a trailing
    // slash. Unlike a path without a match, each of them must be reported.
    for (const char* p : {"Soggetti//PF", "Soggetti/PF[1]", "@n", "Soggetti/"}) {
        ui->shown.clear();
        EXPECT_TRUE(XMLSelectNode(radice(), QString::fromLatin1(p)).isNull()) << p;
        EXPECT_TRUE(XMLSelectNodes(radice(), QString::fromLatin1(p)).isEmpty()) << p;
        // One message from each of the two calls above, in call order, which is why entry 0
        // belongs to XMLSelectNode and entry 1 to XMLSelectNodes; radice() itself adds none.
        ASSERT_EQ(ui->count(QStringLiteral("message")), 2) << p;
        EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("XMLSelectNode"))) << ui->shown[0].text.toStdString();
        EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("NodePath: ") + QString::fromLatin1(p)));
        EXPECT_TRUE(ui->shown[1].text.contains(QStringLiteral("XMLSelectNodes")));
    }

    ui->shown.clear();
    // The closing tags are crossed, so the text is not well-formed: the answer is a null document
    // and a single message.
    EXPECT_TRUE(XMLLoadData(QStringLiteral("<a><b></a>")).isNull());
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("XMLLoadData")));
    EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("XML non valido")));

    QTemporaryDir dir;
    const QString manca = dir.filePath(QStringLiteral("manca.xml"));
    ui->shown.clear();
    EXPECT_TRUE(XMLLoadDocument(manca).isNull());
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->shown[0].text.contains(QStringLiteral("Nome file: ") + manca));
}

TEST_F(SyncroXml, FileLettoSecondoLaSuaCodifica)
{
    QTemporaryDir dir;
    // The "ì" is two bytes (C3 AC) in UTF-8 and one (EC) in ISO-8859-1. Both files must give the
    // same word, which works only if the declared encoding is followed.
    for (const auto& [codifica, byte] :
         {std::pair{"UTF-8", QStringLiteral("Forlì").toUtf8()}, std::pair{"ISO-8859-1", QStringLiteral("Forlì").toLatin1()}}) {
        const QString nome = dir.filePath(QStringLiteral("d.xml"));
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("<?xml version=\"1.0\" encoding=\"") + codifica + "\"?><r><c>" + byte + "</c></r>");
        // Closing writes the buffered bytes to disk, so the load below sees the whole file.
        f.close();
        const QDomDocument d = XMLLoadDocument(nome);
        EXPECT_EQ(XMLGetNodeValue(d.documentElement(), QStringLiteral("c")), QString::fromUtf8("Forlì")) << codifica;
    }
    EXPECT_TRUE(ui->shown.empty());
}
