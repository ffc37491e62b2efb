/*
 * Reads a package descriptor into a ReprogInfo and its menu map using a streaming XML reader, with
 * element depth counted by hand. parse loads the file within the size limit and passes the bytes
 * to parseText. parseText walks the tokens, sends the five package fields to elementText and each
 * Menu to readMenu. Both helpers consume their element's end tag, so the caller lowers depth by
 * one afterwards. Each refusal goes through raiseError, which ends every loop, and parseText
 * copies its results to the caller only when no error was raised.
 */
#include "ecuReprogram/reprogrampolicy.h"

#include "parser/xmlfileio.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Element names of the descriptor.
const QLatin1String kElementName("Name");
const QLatin1String kElementVersion("Version");
const QLatin1String kElementDate("Date");
const QLatin1String kElementProtocol("Protocol");
const QLatin1String kElementCanChannel("CanChannel");
const QLatin1String kElementMenu("Menu");
const QLatin1String kElementId("ID");
const QLatin1String kElementAreaNumber("AreaNumber");
const QLatin1String kElementFunctionNumber("FunctionNumber");
const QLatin1String kElementAutoStart("AutoStart");

// A number of the descriptor; 0 when the text is not one.
int numberOf(const QString& text, int base)
{
    // Blanks around the text are ignored: " 12 " reads 12, while "12x" and the empty text read 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, base);
    return ok ? value : 0;
}

// ASCII only, so digits and letters of other scripts do not count.
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// An AutoStart code: hexadecimal digits only, 0 to kMaxAutoStart. Text
// without a single digit reads 0 (never by itself); a sign, a prefix or a
// value beyond the field is refused (false), so no code can wrap into one
// that runs at every start-up.
bool readAutoStart(const QString& raw, int* code)
{
    const QString text = raw.trimmed();
    // Text with no hex digit reads 0, as "" or "zz" do. "none" holds the hex digit e, so it
    // reaches the next check and is refused.
    if (text.isEmpty() || !std::any_of(text.begin(), text.end(), isHexDigit)) {
        *code = 0;
        return true;
    }
    if (!std::all_of(text.begin(), text.end(), isHexDigit))
        return false;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 16);
    // toULongLong fails beyond 64 bits, and the range check catches the rest: "7FFFFFFF" passes
    // and "80000000" is refused.
    if (!ok || value > qulonglong(ReprogramPolicy::kMaxAutoStart))
        return false;
    *code = int(value);
    return true;
}

// The text of the element whose start tag the reader stands on, its child
// elements left out; the reader ends on the element's end tag.
QString elementText(QXmlStreamReader& reader, int maxDepth)
{
    QString text;
    // Depth 1 is the element itself. maxDepth is the number of levels left under the caller's
    // limit, so a child at local depth d stands at absolute depth callerDepth + d - 1.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Once an error is raised the reader reports atEnd, which ends this loop and every
            // caller's loop.
            if (++depth > maxDepth)
                reader.raiseError(QStringLiteral("elements nested too deep"));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Only text directly inside the element is collected; text inside its children is
            // skipped.
            if (depth == 1)
                text += reader.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// One Menu element, the reader on its start tag; ends on its end tag.
void readMenu(QXmlStreamReader& reader, int depth, int maxDepth, QMap<int, ReprogMenuItem>* menus)
{
    ReprogMenuItem item;
    int menuId = kReprogMenuWithoutId;
    const int menuDepth = depth;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Children that are not read keep their depth until their own end tag, so only the
            // Menu's end tag brings depth below menuDepth.
            if (--depth < menuDepth)
                break;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth > maxDepth) {
            reader.raiseError(QStringLiteral("elements nested too deep"));
            return;
        }
        const QStringRef name = reader.name();
        if (name == kElementId) {
            // A later ID in the same Menu replaces an earlier one.
            menuId = numberOf(elementText(reader, maxDepth - depth + 1), 10);
        } else if (name == kElementName) {
            item.name = elementText(reader, maxDepth - depth + 1);
        } else if (name == kElementAreaNumber) {
            item.kind = REPROG_MENU_AREA;
            // The content is read only to move past the element; its presence alone sets the kind,
            // and the later of AreaNumber and FunctionNumber wins.
            elementText(reader, maxDepth - depth + 1);
        } else if (name == kElementFunctionNumber) {
            item.kind = REPROG_MENU_FUNCTION;
            elementText(reader, maxDepth - depth + 1);
        } else if (name == kElementAutoStart) {
            const QString text = elementText(reader, maxDepth - depth + 1);
            if (!readAutoStart(text, &item.autoStart)) {
                reader.raiseError(QStringLiteral("AutoStart \"%1\" is not a hexadecimal code from 0 to %2")
                                      .arg(text.trimmed().left(32))
                                      .arg(ReprogramPolicy::kMaxAutoStart, 0, 16));
                return;
            }
        } else {
            // An unknown child is entered, not skipped. ID, Name or AutoStart elements inside it
            // still count for this menu, and its end tag is counted by the EndElement branch.
            continue;  // looked into
        }
        --depth;  // elementText() consumed the end tag
    }
    // A menu read with an error is dropped. insert replaces an earlier menu with the same id, and
    // a Menu without an ID is filed under -1.
    if (!reader.hasError())
        menus->insert(menuId, item);
}

}  // namespace

ReprogramPolicy::ReprogramPolicy(QObject* parent) : QObject(parent) {}

bool ReprogramPolicy::parse(const QString& xmlPath, ReprogInfo* info, QMap<int, ReprogMenuItem>* menus)
{
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("cannot open %1: %2").arg(xmlPath, file.errorString());
        return false;
    }
    // A file over the limit is refused before any of it is read.
    if (file.size() > kMaxDescriptorBytes) {
        m_lastError = QStringLiteral("%1 is larger than %2 bytes").arg(xmlPath).arg(kMaxDescriptorBytes);
        return false;
    }
    const QByteArray text = zav::viewer::readAtMost(file, kMaxDescriptorBytes);
    // The limit is checked again on the bytes actually read, not only on the size the file
    // reports.
    if (text.size() > kMaxDescriptorBytes) {
        m_lastError = QStringLiteral("%1 is larger than %2 bytes").arg(xmlPath).arg(kMaxDescriptorBytes);
        return false;
    }
    QString error;
    if (!parseText(text, info, menus, &error)) {
        m_lastError = QStringLiteral("%1: %2").arg(xmlPath, error);
        return false;
    }
    // Every failure path sets lastError and success clears it, so it describes the latest call.
    m_lastError.clear();
    return true;
}

bool ReprogramPolicy::parseText(const QByteArray& xml, ReprogInfo* info, QMap<int, ReprogMenuItem>* menus,
                                QString* error)
{
    // The limit is enforced here as well for callers that pass text directly.
    if (xml.size() > kMaxDescriptorBytes) {
        *error = QStringLiteral("descriptor larger than %1 bytes").arg(kMaxDescriptorBytes);
        return false;
    }
    // Everything is read into copies; the caller's records change only
    // when the whole descriptor was read.
    ReprogInfo read = *info;
    QMap<int, ReprogMenuItem> readMenus = *menus;
    QXmlStreamReader reader(xml);
    int depth = 0;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Any document type declaration ends the parse, so no entity declaration is ever read.
        if (token == QXmlStreamReader::DTD) {
            reader.raiseError(QStringLiteral("document type declarations are refused"));
            break;
        }
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth > kMaxDepth) {
            reader.raiseError(QStringLiteral("elements nested too deep"));
            break;
        }
        if (depth == 1) {
            // The root element stays entered; its end tag lowers depth back to 0.
            sawRoot = true;  // its name is not looked at
            continue;
        }
        // Elements with other names stay entered too, and their end tag lowers depth through the
        // EndElement branch, so the names inside them still count.
        const QStringRef name = reader.name();
        QString* field = nullptr;
        if (name == kElementName)
            field = &read.name;
        else if (name == kElementVersion)
            field = &read.version;
        else if (name == kElementDate)
            field = &read.date;
        else if (name == kElementProtocol)
            field = &read.protocol;
        else if (name == kElementCanChannel)
            field = &read.canChannel;
        // elementText returns on the field's end tag, which this loop never sees, so depth is
        // lowered here; the same holds for readMenu below.
        if (field) {
            *field = elementText(reader, kMaxDepth - depth + 1);
            --depth;
        } else if (name == kElementMenu) {
            readMenu(reader, depth, kMaxDepth, &readMenus);
            --depth;
        }
    }
    // Errors raised here or in the helpers and malformed XML are all reported with the reader's
    // line and column.
    if (reader.hasError()) {
        *error = QStringLiteral("line %1, column %2: %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
        return false;
    }
    // Text with no start tag at all is refused even when the reader raised no error.
    if (!sawRoot) {
        *error = QStringLiteral("no root element");
        return false;
    }
    *info = read;
    *menus = readMenus;
    return true;
}
