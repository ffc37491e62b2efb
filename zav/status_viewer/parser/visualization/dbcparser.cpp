/*
 * Reads DBC text into per-channel maps of messages, keeping each signal's unit and range but none
 * of its bit layout. parseText walks the file bytes line by line without copying them, and looks
 * only at a line's first three blank-separated fields. A BO_ line opens a message, the SG_ lines
 * after it add signals, and any other non-empty line closes the message into the result map.
 * InitParser and loadFolder store the parsed messages in the singleton's channel map. Each line
 * also steps a process-wide counter that periodically lets the event loop run during long files.
 */
#include "parser/visualization/dbcparser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Text of a DBC file: UTF-8 when the bytes are valid UTF-8 ("µl" written by
// current tools), else Latin-1 (older files write "µ" as one byte).
QString fileText(const char* begin, int length)
{
    QTextCodec::ConverterState state;
    // invalidChars counts byte sequences that are not valid UTF-8; any such byte (for example a
    // lone 0xB5) makes the whole text be re-read as Latin-1, one character per byte.
    const QString text = QTextCodec::codecForMib(106)->toUnicode(begin, length, &state);  // 106: UTF-8
    return state.invalidChars == 0 ? text : QString::fromLatin1(begin, length);
}

// Lines counted over the whole process; every hundredth one lets the event
// loop run (without user input) so a large file keeps the screen alive.
constexpr unsigned kLinesPerEventPass = 100;
std::atomic<unsigned> g_lineCounter{0};

void yieldToEventLoopEvery100Lines()
{
    // fetch_add returns the count before the increment, so the first call (count 0) and every
    // hundredth call after it pass; relaxed order is enough because the value only paces the
    // yields.
    if (g_lineCounter.fetch_add(1, std::memory_order_relaxed) % kLinesPerEventPass != 0)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // Events are processed only on the application's own thread; on a worker thread, or before a
    // QCoreApplication exists, the call does nothing.
    if (app != nullptr && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A view of one line split at runs of white space.
struct Parts {
    static constexpr int kMax = 3;  // only the first three parts are looked at
    const char* begin[kMax];
    int length[kMax];
    int count = 0;

    bool is(int i, const char* text, int textLength) const
    {
        // The lengths are compared first, so "SG_" matches neither "SG_X" nor "SG", and memcmp
        // never reads past the field.
        return i < count && length[i] == textLength && memcmp(begin[i], text, static_cast<size_t>(textLength)) == 0;
    }
};

Parts splitParts(const char* p, const char* end)
{
    Parts parts;
    // Splitting stops after the third field; the rest of the line is left for readSignalRange to
    // scan raw.
    while (p < end && parts.count < Parts::kMax) {
        while (p < end && isBlank(*p))
            ++p;
        if (p == end)
            break;
        const char* start = p;
        while (p < end && !isBlank(*p))
            ++p;
        parts.begin[parts.count] = start;
        parts.length[parts.count] = static_cast<int>(p - start);
        ++parts.count;
    }
    return parts;
}

// A decimal number; text that does not parse, or parses to an infinity,
// reads as 0.
double readNumber(const char* begin, const char* end)
{
    bool ok = false;
    const double value = QByteArray::fromRawData(begin, static_cast<int>(end - begin)).toDouble(&ok);
    // For example "1e999" parses to infinity and "abc" fails; both read as 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

// Reads "[min|max]" and the quoted unit of a signal line. False when a part
// is missing.
bool readSignalRange(const char* line, const char* end, DbcSignal* signal)
{
    // The first '[' of the line starts the range and the first ']' after it ends it; "[0|8000]"
    // gives min text "0" and max text "8000".
    const char* open = static_cast<const char*>(memchr(line, '[', static_cast<size_t>(end - line)));
    if (open == nullptr)
        return false;
    const char* close = static_cast<const char*>(memchr(open + 1, ']', static_cast<size_t>(end - open - 1)));
    if (close == nullptr)
        return false;
    const char* bar = static_cast<const char*>(memchr(open + 1, '|', static_cast<size_t>(close - open - 1)));
    if (bar == nullptr)
        return false;
    const char* secondBar = static_cast<const char*>(memchr(bar + 1, '|', static_cast<size_t>(close - bar - 1)));
    // A third field inside the brackets ends the maximum at the second bar, so "[-40|215|5]" still
    // reads min -40, max 215.
    const char* maxEnd = secondBar != nullptr ? secondBar : close;

    // The unit is the text between the first two double quotes of the whole line, e.g. "rpm"; the
    // quotes themselves are not kept.
    const char* quote = static_cast<const char*>(memchr(line, '"', static_cast<size_t>(end - line)));
    if (quote == nullptr)
        return false;
    const char* endQuote = static_cast<const char*>(memchr(quote + 1, '"', static_cast<size_t>(end - quote - 1)));
    if (endQuote == nullptr)
        return false;

    signal->minimum = readNumber(open + 1, bar);
    signal->maximum = readNumber(bar + 1, maxEnd);
    signal->unit = fileText(quote + 1, static_cast<int>(endQuote - quote - 1));
    return true;
}

}  // namespace

DBCParser* DBCParser::getInstance()
{
    // Created on the first call and never deleted; a function-local static is initialised once,
    // even with concurrent first calls.
    static DBCParser* instance = new DBCParser;
    return instance;
}

DbcMessages DBCParser::parseText(const QByteArray& text)
{
    DbcMessages messages;
    DbcMessage current;
    // currentName, not current, marks whether a message is open, so a BO_ line without a usable
    // name can still collect signals while storing nothing.
    QString currentName;  // null while no message line is current

    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end) {
        const char* newline = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* lineEnd = newline != nullptr ? newline : end;
        const char* line = p;
        p = newline != nullptr ? newline + 1 : end;

        yieldToEventLoopEvery100Lines();
        const Parts parts = splitParts(line, lineEnd);
        if (parts.count == 0)
            continue;

        const bool isSignal = parts.is(0, "SG_", 3);
        // Any non-SG_ line closes the open message, so only the SG_ lines directly after a BO_
        // line belong to it.
        if (!isSignal && !currentName.isNull()) {
            // QMap::insert replaces a message of the same name, so the later one in the file wins.
            messages.insert(currentName, current);
            currentName = QString();
        }
        if (!isSignal && parts.is(0, "BO_", 3)) {
            // A new message starts; what a message line without a name
            // collected is dropped with it.
            current = DbcMessage();
            if (parts.count < 3) {
                qDebug() << "DBCParser::InitParser"
                         << "message line without name skipped";
                continue;
            }
            bool ok = false;
            // Read as unsigned decimal, so an extended id with bit 31 set (e.g. 2147484000) fits;
            // text that is not a number gives id 0.
            current.msgId = QByteArray::fromRawData(parts.begin[1], parts.length[1]).toUInt(&ok, 10);
            if (!ok)
                current.msgId = 0;
            int nameLength = parts.length[2];
            // Fields are never empty, so nameLength - 1 is a valid index; "EngineData:" becomes
            // "EngineData", while a field that is only ":" leaves length 0 and no name.
            if (parts.begin[2][nameLength - 1] == ':')
                --nameLength;
            if (nameLength > 0)
                currentName = QString::fromLatin1(parts.begin[2], nameLength);
            continue;
        }
        if (isSignal) {
            DbcSignal signal;
            // A signal needs its name field plus a bracketed range and a quoted unit; a line
            // lacking any of these is skipped and logged.
            if (parts.count < 2 || !readSignalRange(line, lineEnd, &signal)) {
                qDebug() << "DBCParser::InitParser"
                         << "signal line with missing parts skipped";
                continue;
            }
            // The name is the second field, so with "SG_ Speed : 0|16@1+ ..." the key is "Speed";
            // a repeated name replaces the earlier signal.
            current.signalMap.insert(QString::fromLatin1(parts.begin[1], parts.length[1]), signal);
        }
    }
    if (!currentName.isNull())
        messages.insert(currentName, current);
    return messages;
}

int DBCParser::InitParser(int channel, QString path)
{
    QFile file(path);
    // A missing file returns 0 without logging, and the channel keeps what it had.
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "DBCParser::InitParser"
                 << "file open failed" << path;
        return 0;
    }
    const QByteArray text = file.readAll();
    // readAll returns whatever it managed to read, so the device error is checked before the bytes
    // are trusted as the whole file.
    if (file.error() != QFileDevice::NoError) {
        qDebug() << "file readline error";
        return 0;
    }
    file.close();
    // The channel's whole message map is replaced, not merged.
    channels.insert(channel, parseText(text));
    return 1;
}

int DBCParser::loadFolder(const QString& folder)
{
    // One or two digits only: "can_3.dat" loads channel 3, "can_07.dat" channel 7, and
    // "can_123.dat" is skipped.
    static const QRegularExpression kName(QStringLiteral("^can_(\\d{1,2})\\.dat$"));
    int loaded = 0;
    // Names are sorted, so when "can_01.dat" and "can_1.dat" both exist, "can_1.dat" is read later
    // and its messages replace those of channel 1.
    const QStringList names = QDir(folder).entryList({QStringLiteral("can_*.dat")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = kName.match(name);
        if (!match.hasMatch())
            continue;
        loaded += InitParser(match.captured(1).toInt(), QDir(folder).filePath(name));
    }
    return loaded;
}

DbcMessages DBCParser::getDbcData(int channel)
{
    // operator[] enters an empty map for a channel never loaded, so getChannelList then lists it
    // too.
    return channels[channel];
}

QList<int> DBCParser::getChannelList()
{
    return channels.keys();
}

void DBCParser::clearAll()
{
    channels.clear();
}
