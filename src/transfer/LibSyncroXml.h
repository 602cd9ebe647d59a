#pragma once
// Small XML reading helpers over Qt's DOM. Each reports a failure itself
// (LogEccezione under its own name) and answers a null node, an empty list or the
// empty text, so that callers only test the answer.
//
// Paths are the subset of XPath the callers write, evaluated from the node given:
// steps separated by "/", each an element name, "*" (every child element), "." or
// ".."; a leading "/" starts from the document. A name without a prefix also
// matches an element of that local name under any prefix ("Body" finds
// "soap:Body"). Anything else ("//", predicates, axes, functions) is refused as an
// invalid path and reported.

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QString>

// A null document when the file cannot be read or parsed.
QDomDocument XMLLoadDocument(const QString& NomeFile);
QDomDocument XMLLoadData(const QString& XML);

// The first node the path selects, in document order; null when none or Node is null.
QDomNode XMLSelectNode(const QDomNode& Node, const QString& Path);
// Every node the path selects, in document order; empty when none.
QList<QDomNode> XMLSelectNodes(const QDomNode& Node, const QString& Path);

// The text of the node the path selects when it holds only text or character data
// (Default when it holds nothing); the empty text when it is missing or holds elements.
QString XMLGetNodeValue(const QDomNode& Node, const QString& Path, const QString& Default = QString());
// The attribute's value when the node has it; the empty text otherwise.
QString XMLGetNodeAttributeValue(const QDomNode& Node, const QString& Name, const QString& Default = QString());
QString XMLGetNodeAttributeValue2(const QDomNode& Node, const QString& Path, const QString& Name,
                                  const QString& Default = QString());
