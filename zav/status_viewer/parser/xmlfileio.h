#pragma once

#include <QDomDocument>
#include <QFile>
#include <QString>

// Whole-file reading and writing of the viewer's small XML stores
// (triggerInfo.xml, presetLayout.xml, pwrPresetLayout.xml).
//
// Files are UTF-8 both ways: the reader lets QDomDocument honour the XML
// declaration (UTF-8 when there is none), the writer always encodes UTF-8.
// Writes are atomic: the new text goes to a temporary file beside the target,
// which replaces the target only once it is complete, so a process killed in
// the middle of a write leaves the former file intact.
namespace zav::viewer {

enum class XmlReadResult { Ok, OpenFailed, ParseFailed };

// Limits of a settings file the viewer reads. The DOM parser recurses once
// per nesting level, so a file past these limits is refused before it sees
// it (a deeply nested file would overflow the stack on every start).
inline constexpr int kMaxXmlDepth = 256;
inline constexpr qint64 kMaxXmlFileBytes = 8 * 1024 * 1024;

// The bytes of an open file, read to its end, or limit + 1 bytes when it
// holds more. The buffer is sized by what the file holds, not by the limit
// (a small file never costs a buffer of the limit's size).
QByteArray readAtMost(QFile& file, qint64 limit);

// Reads and parses the file at path into *doc. A file larger than
// kMaxXmlFileBytes or nested deeper than kMaxXmlDepth is ParseFailed, as is
// any other damage.
XmlReadResult readXmlDocument(const QString& path, QDomDocument* doc);

// The deepest element nesting of an XML text, counted without recursion;
// the count stops once it passes limit.
int xmlNestingDepth(const QByteArray& text, int limit);

// A document holding only the XML declaration (version 1.0, UTF-8) and an
// empty root element of that name.
QDomDocument emptyXmlDocument(const QString& rootName);

// Writes doc with one space of indentation per level; false when the file
// cannot be written (the former content stays).
bool writeXmlDocument(const QString& path, const QDomDocument& doc);

// Writes a new file with only the declaration and an empty root element.
bool createEmptyXmlFile(const QString& path, const QString& rootName);

// An attribute read as a decimal integer; 0 when absent or not a number.
int intAttribute(const QDomElement& e, const QString& name);

// Appends element to the document's root, after the last existing element
// of the same tag when there is one (under that element's parent).
void placeAfterLastOfTag(QDomDocument& doc, const QDomElement& element);

// Removes every element of that tag anywhere in the document whose
// attribute has that value, with all its content.
void removeElementByAttribute(QDomDocument& doc, const QString& tag, const QString& attribute, const QString& value);

}  // namespace zav::viewer
