/*
 * Reads the viewer's XML files into DOM documents within a size and nesting cap, and writes them
 * back through QSaveFile so the target changes only on commit. It also offers small DOM edits for
 * callers that load, change and write a document. readXmlDocument checks the size, reads through
 * readAtMost, then measures depth in a streaming pass before the recursive DOM parse runs.
 */
#include "parser/xmlfileio.h"

#include "services/viewerlog.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace zav::viewer {

// Counts depth in a flat streaming loop, so no recursion grows with the input. For "<a><b/></a>"
// the depth goes 1, 2, 1, 0 and 2 is returned. Malformed text ends the loop with the depth seen so
// far, and the DOM parse then judges the damage.
int xmlNestingDepth(const QByteArray& text, int limit)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    int deepest = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

QByteArray readAtMost(QFile& file, qint64 limit)
{
    // What the file holds now, and one byte more; a file still growing (or
    // one without a size, such as a pipe) is read on in steps.
    QByteArray bytes = file.read(qBound<qint64>(0, file.size(), limit) + 1);
    // With an 8 MiB limit and a 100-byte file, the first read asks for 101 bytes and gets 100; the
    // file is then at its end and 100 bytes return. A file that grew goes on in 64 KiB steps, each
    // capped so the total stays at most limit + 1.
    constexpr qint64 kStep = 64 * 1024;
    while (bytes.size() <= limit && !file.atEnd()) {
        const QByteArray more = file.read(qMin(kStep, limit + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    return bytes;
}

XmlReadResult readXmlDocument(const QString& path, QDomDocument* doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return XmlReadResult::OpenFailed;
    // Checking the size before reading refuses an oversized file without allocating for it. The
    // check after readAtMost catches a file that grew while open.
    if (file.size() > kMaxXmlFileBytes) {
        ZLOG() << path << "refused:" << file.size() << "bytes, more than" << kMaxXmlFileBytes;
        return XmlReadResult::ParseFailed;
    }
    const QByteArray text = readAtMost(file, kMaxXmlFileBytes);
    file.close();
    if (text.size() > kMaxXmlFileBytes) {
        ZLOG() << path << "refused: more than" << kMaxXmlFileBytes << "bytes";
        return XmlReadResult::ParseFailed;
    }
    if (xmlNestingDepth(text, kMaxXmlDepth) > kMaxXmlDepth) {
        ZLOG() << path << "refused: elements nested deeper than" << kMaxXmlDepth << "levels";
        return XmlReadResult::ParseFailed;
    }
    // Parsing into a local and assigning only on success leaves *doc untouched when the parse
    // fails.
    QDomDocument parsed;
    if (!parsed.setContent(text))
        return XmlReadResult::ParseFailed;
    *doc = parsed;
    return XmlReadResult::Ok;
}

QDomDocument emptyXmlDocument(const QString& rootName)
{
    QDomDocument doc;
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    doc.appendChild(doc.createElement(rootName));
    return doc;
}

bool writeXmlDocument(const QString& path, const QDomDocument& doc)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    {
        // The stream sits in its own scope so it is gone before commit. Its status is read only
        // after flush, because buffered text reaches the file only then.
        QTextStream out(&file);
        out.setCodec("UTF-8");
        out << doc.toString(1);
        out.flush();
        if (out.status() != QTextStream::Ok) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

bool createEmptyXmlFile(const QString& path, const QString& rootName)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.setCodec("UTF-8");
    writer.writeStartDocument();
    writer.writeStartElement(rootName);
    writer.writeEndElement();
    writer.writeEndDocument();
    if (writer.hasError()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void placeAfterLastOfTag(QDomDocument& doc, const QDomElement& element)
{
    const QDomNodeList existing = doc.elementsByTagName(element.tagName());
    if (!existing.isEmpty()) {
        QDomNode parent = existing.item(0).parentNode();
        // Insert after the last element of the tag that lives under the same
        // parent as the first one; the last in document order may sit elsewhere.
        QDomNode anchor;
        // Scanning from the end finds the last match under the first match's parent. The loop
        // stops at index 0 at the latest, so anchor is never null.
        for (int i = existing.count() - 1; i >= 0; --i) {
            if (existing.item(i).parentNode() == parent) {
                anchor = existing.item(i);
                break;
            }
        }
        parent.insertAfter(element, anchor);
        return;
    }
    QDomElement root = doc.documentElement();
    if (root.isNull())
        doc.appendChild(element);
    else
        root.appendChild(element);
}

void removeElementByAttribute(QDomDocument& doc, const QString& tag, const QString& attribute, const QString& value)
{
    // Collect first: the node list is live and shrinks while nodes go.
    const QDomNodeList found = doc.elementsByTagName(tag);
    QList<QDomElement> doomed;
    for (int i = 0; i < found.count(); ++i) {
        const QDomElement e = found.item(i).toElement();
        if (e.attribute(attribute) == value)
            doomed.append(e);
    }
    for (QDomElement& e : doomed) {
        QDomNode parent = e.parentNode();
        if (!parent.isNull())
            parent.removeChild(e);
    }
}

int intAttribute(const QDomElement& e, const QString& name)
{
    // Parses base 10 without a success flag, so "12a" or an empty attribute gives 0, as "0" does.
    return e.attribute(name).toInt(nullptr, 10);
}

}  // namespace zav::viewer
