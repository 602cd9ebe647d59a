/*
 * Parses XML into Qt DOM documents and reads nodes, texts and attributes out of them by path. The
 * two loaders give the document; the functions that take a path pass it with their node to one
 * evaluator, seleziona, which walks the tree a step at a time from a set of current nodes.
 * Problems are raised inside and end in the catch of the public function, which logs them and
 * answers the neutral value. No state is kept between calls.
 */
#include "transfer/LibSyncroXml.h"

#include "frame/LibMessaggi.h"

#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QFile>

namespace {

// Takes the raw bytes, so that the parser works out the encoding from the byte order mark or the
// XML declaration.
void analizza(QDomDocument& doc, const QByteArray& dati)
{
    QString errore;
    int riga = 0;
    int colonna = 0;
    if (!doc.setContent(dati, &errore, &riga, &colonna))
        GeneraEccezione(QStringLiteral("XML non valido (riga %1, colonna %2): %3").arg(riga).arg(colonna).arg(errore));
}

bool nomeCorrisponde(const QDomNode& n, const QString& passo)
{
    if (!n.isElement())
        return false;
    if (passo == QLatin1String("*"))
        return true;
    const QString nome = n.nodeName();
    if (nome == passo)
        return true;
    // no prefix in the step: the element's local name decides
    if (passo.contains(QLatin1Char(':')))
        return false;
    // For "soap:Body" p is 4 and the text from position 5, "Body", is compared. A name without a
    // colon gives -1 and no match, as the whole name has already been compared.
    const qsizetype p = nome.indexOf(QLatin1Char(':'));
    return p >= 0 && QStringView(nome).mid(p + 1) == passo;
}

bool passoValido(const QString& passo)
{
    // An empty step is what "a//b" and "a/" leave after the split, so this test is what refuses
    // both.
    if (passo.isEmpty())
        return false;
    if (passo == QLatin1String("*") || passo == QLatin1String(".") || passo == QLatin1String(".."))
        return true;
    for (const QChar c : passo)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')
              || c == QLatin1Char(':')))
            return false;
    // front() needs a non-empty text, which the first test ensures. "a.2-b" passes; "2a", "-a" and
    // ".a" do not.
    return !passo.front().isDigit() && passo.front() != QLatin1Char('-') && passo.front() != QLatin1Char('.');
}

QList<QDomNode> seleziona(const QDomNode& nodo, const QString& percorso)
{
    QList<QDomNode> correnti;
    QString resto = percorso.trimmed();
    if (resto.startsWith(QLatin1Char('/'))) {
        correnti << nodo.ownerDocument();
        if (nodo.isDocument())
            correnti[0] = nodo;
        resto = resto.mid(1);
    } else
        correnti << nodo;
    // A lone "/" has nothing left after its slash and selects the document, while an empty or
    // blank path selects nothing.
    if (resto.isEmpty())
        return percorso.trimmed().isEmpty() ? QList<QDomNode>() : correnti;
    const QStringList passi = resto.split(QLatin1Char('/'));
    // All the steps are checked before the walk, so that a wrong one is reported even when an
    // earlier step finds no node.
    for (const QString& passo : passi)
        if (!passoValido(passo))
            GeneraEccezione(QStringLiteral("Percorso XML non valido: ") + percorso);
    for (const QString& passo : passi) {
        QList<QDomNode> prossimi;
        for (const QDomNode& n : correnti) {
            if (passo == QLatin1String("."))
                prossimi << n;
            else if (passo == QLatin1String("..")) {
                // Three siblings share one parent, so ".." would list it three times without the
                // contains test. Child steps need no such test, because a node has one parent and
                // the current nodes are distinct. The document has no parent and drops out.
                if (!n.parentNode().isNull() && !prossimi.contains(n.parentNode()))
                    prossimi << n.parentNode();
            } else
                for (QDomNode f = n.firstChild(); !f.isNull(); f = f.nextSibling())
                    if (nomeCorrisponde(f, passo))
                        prossimi << f;
        }
        correnti = prossimi;
        if (correnti.isEmpty())
            break;
    }
    return correnti;
}

} // namespace

QDomDocument XMLLoadDocument(const QString& NomeFile)
{
    try {
        QFile f(NomeFile);
        if (!f.open(QIODevice::ReadOnly))
            GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + f.errorString());
        QDomDocument doc;
        analizza(doc, f.readAll());
        return doc;
    } catch (...) {
        LogEccezione(QStringLiteral("XMLLoadDocument"), QStringLiteral("Nome file: ") + NomeFile);
        return QDomDocument();
    }
}

QDomDocument XMLLoadData(const QString& XML)
{
    try {
        QDomDocument doc;
        // the text is already decoded: an encoding its declaration names does not apply
        QString errore;
        int riga = 0;
        int colonna = 0;
        if (!doc.setContent(XML, &errore, &riga, &colonna))
            GeneraEccezione(
                QStringLiteral("XML non valido (riga %1, colonna %2): %3").arg(riga).arg(colonna).arg(errore));
        return doc;
    } catch (...) {
        LogEccezione(QStringLiteral("XMLLoadData"));
        return QDomDocument();
    }
}

QDomNode XMLSelectNode(const QDomNode& Node, const QString& Path)
{
    try {
        if (Node.isNull())
            return QDomNode();
        const QList<QDomNode> l = seleziona(Node, Path);
        return l.isEmpty() ? QDomNode() : l.first();
    } catch (...) {
        LogEccezione(QStringLiteral("XMLSelectNode"), QStringLiteral("NodePath: ") + Path);
        return QDomNode();
    }
}

QList<QDomNode> XMLSelectNodes(const QDomNode& Node, const QString& Path)
{
    try {
        if (Node.isNull())
            return {};
        return seleziona(Node, Path);
    } catch (...) {
        LogEccezione(QStringLiteral("XMLSelectNodes"), QStringLiteral("NodePath: ") + Path);
        return {};
    }
}

QString XMLGetNodeValue(const QDomNode& Node, const QString& Path, const QString& Default)
{
    try {
        if (Node.isNull())
            return QString();
        const QList<QDomNode> l = seleziona(Node, Path);
        if (l.isEmpty() || !l.first().isElement())
            return QString();
        const QDomNode n = l.first();
        // An element without children answers Default, while a missing one has already answered
        // the empty text.
        if (n.firstChild().isNull())
            return Default;
        QString testo;
        QString cdata;
        bool conCData = false;
        // Plain text and character data are gathered apart, because only at the end is it known
        // whether the plain text is more than blanks. Comments and processing instructions are
        // skipped, so an element holding just a comment answers the empty text and not Default.
        for (QDomNode f = n.firstChild(); !f.isNull(); f = f.nextSibling()) {
            if (f.isCDATASection()) {
                conCData = true;
                cdata += f.nodeValue();
            } else if (f.isText())
                testo += f.nodeValue();
            else if (!f.isComment() && !f.isProcessingInstruction())
                return QString();
        }
        // blanks around a character-data section are layout, not value
        if (conCData && testo.trimmed().isEmpty())
            return cdata;
        return conCData ? testo + cdata : testo;
    } catch (...) {
        LogEccezione(QStringLiteral("XMLGetNodeValue"));
        return QString();
    }
}

QString XMLGetNodeAttributeValue(const QDomNode& Node, const QString& Name, const QString& Default)
{
    try {
        // A null node is not an element either, so this test covers it too.
        if (!Node.isElement())
            return QString();
        const QDomElement e = Node.toElement();
        if (!e.hasAttribute(Name))
            return QString();
        return e.attribute(Name, Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("XMLGetNodeAttributeValue"), {QStringLiteral("Attributo: ") + Name});
        return QString();
    }
}

QString XMLGetNodeAttributeValue2(const QDomNode& Node, const QString& Path, const QString& Name,
                                  const QString& Default)
{
    try {
        if (Node.isNull())
            return QString();
        const QList<QDomNode> l = seleziona(Node, Path);
        // Only the first selected node is asked for the attribute; when it lacks it, later matches
        // are not tried.
        return l.isEmpty() ? QString() : XMLGetNodeAttributeValue(l.first(), Name, Default);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("XMLGetNodeAttributeValue2"), {QStringLiteral("Attributo: ") + Name});
        return QString();
    }
}
