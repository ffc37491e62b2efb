/*
 * Checks DBCParser, one shared instance that reads DBC text into named messages per channel,
 * against two references: canmatrix run through Python, and hand-written snippets.
 * compareWithCanmatrix runs kCanmatrixDump on a file, then loads the same file on channel 9 and
 * matches names, identifiers, signal sets, units and limits. The fixture tests write snippets to
 * can_<channel>.dat in a temporary folder, call InitParser and read back getDbcData. Every test
 * reaches the same instance, so SetUp and the folder test call clearAll to keep channels from
 * earlier tests out of later results.
 */
#include "parser/visualization/dbcparser.h"

#include "store_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

namespace {

using zav::test::writeAll;

// Loads a DBC file with canmatrix, an independent DBC parser, and prints
// its messages as JSON: name -> {id (bit 31 = extended), signals: name ->
// {unit, min, max}}; a limit beyond the double range prints as "inf".
// canmatrix renames signals and messages by their long-name attributes; the
// viewer shows the names of the BO_/SG_ lines, so those attributes are left
// out of what canmatrix reads.
const char* const kCanmatrixDump = R"(
import sys, json, math, tempfile, os
import canmatrix.formats
with open(sys.argv[1], "rb") as f:
    lines = [l for l in f.read().split(b"\n") if b"LongSymbol\"" not in l or not l.startswith(b"BA_ ")]
tmp = tempfile.NamedTemporaryFile(suffix=".dbc", delete=False)
tmp.write(b"\n".join(lines))
tmp.close()
db = canmatrix.formats.loadp_flat(tmp.name)
os.unlink(tmp.name)
frames = {}
for f in db.frames:
    fid = f.arbitration_id.id | (0x80000000 if f.arbitration_id.extended else 0)
    sigs = {}
    for s in f.signals:
        def num(v):
            x = float(v)
            return x if math.isfinite(x) else "inf"
        sigs[s.name] = {"unit": s.unit, "min": num(s.min), "max": num(s.max)}
    frames[f.name] = {"id": fid, "signals": sigs}
print(json.dumps({"frames": frames, "count": len(db.frames)}))
)";

// Asks Python where the installed canmatrix package lives and appends the given path to that
// folder. When the Python run fails the result is empty, so compareWithCanmatrix stops at its
// file-exists assertion with an empty path in the message.
QString canmatrixFile(const char* relative)
{
    bool ok = false;
    const QString dir = zav::test::runPython(
        QStringLiteral("import canmatrix, os; print(os.path.dirname(canmatrix.__file__))"), {}, &ok);
    // trimmed drops the newline that print adds after the folder name.
    return ok ? dir.trimmed() + QLatin1Char('/') + QString::fromLatin1(relative) : QString();
}

// Leaves the file loaded on channel 9, which the J1939 test reads again after this returns. The
// ASSERT_ macros in this void helper end only the helper, so a caller goes on after a failed
// comparison.
void compareWithCanmatrix(const QString& path, int expectedCount)
{
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    bool ok = false;
    const QString json = zav::test::runPython(QString::fromLatin1(kCanmatrixDump), {path}, &ok);
    ASSERT_TRUE(ok) << json.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonObject frames = root.value(QStringLiteral("frames")).toObject();
    // canmatrix's own frame count and the JSON object's key count must both equal expectedCount; a
    // repeated frame name would fold two frames into one key and fail the second check.
    ASSERT_EQ(root.value(QStringLiteral("count")).toInt(), expectedCount);
    ASSERT_EQ(frames.size(), expectedCount);  // names are unique in these files

    DBCParser* parser = DBCParser::getInstance();
    // InitParser answers 1 when the file was read; the failure cases below see 0.
    ASSERT_EQ(parser->InitParser(9, path), 1);
    const DbcMessages messages = parser->getDbcData(9);
    ASSERT_EQ(messages.size(), frames.size());
    int signalCount = 0;
    int infiniteLimits = 0;
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(messages.contains(it.key()));
        const DbcMessage& message = messages[it.key()];
        const QJsonObject frame = it.value().toObject();
        // JSON carries the id as a double; every 32-bit value, bit 31 included, is exact in a
        // double, so the cast back to quint32 loses nothing.
        EXPECT_EQ(message.msgId, static_cast<quint32>(frame.value(QStringLiteral("id")).toDouble()));
        const QJsonObject sigs = frame.value(QStringLiteral("signals")).toObject();
        ASSERT_EQ(message.signalMap.size(), sigs.size());
        for (auto s = sigs.begin(); s != sigs.end(); ++s) {
            SCOPED_TRACE(s.key().toStdString());
            ASSERT_TRUE(message.signalMap.contains(s.key()));
            const DbcSignal& signal = message.signalMap[s.key()];
            const QJsonObject expected = s.value().toObject();
            EXPECT_EQ(signal.unit, expected.value(QStringLiteral("unit")).toString());
            for (const char* field : {"min", "max"}) {
                const QJsonValue value = expected.value(QString::fromLatin1(field));
                // Picks the parser's minimum or maximum to match the field being checked.
                const double mine = std::string(field) == "min" ? signal.minimum : signal.maximum;
                // The script prints "inf" for a limit that is not finite. For such a limit the
                // parser is expected to hold 0, as in the LineCases entry where 2.7E+4161 reads 0.
                if (value.isString()) {  // beyond the double range: reads 0
                    EXPECT_EQ(mine, 0.0) << field;
                    ++infiniteLimits;
                } else {
                    EXPECT_DOUBLE_EQ(mine, value.toDouble()) << field;
                }
            }
            ++signalCount;
        }
    }
    ::testing::Test::RecordProperty("signals", signalCount);
    ::testing::Test::RecordProperty("infiniteLimits", infiniteLimits);
}

// j1939.dbc ships inside the canmatrix package and holds 357 frames.
TEST(DbcParser, J1939MatchesCanmatrix)
{
    compareWithCanmatrix(canmatrixFile("j1939.dbc"), 357);
    // Extended identifiers above 2^31 survive as unsigned 32-bit values.
    const DbcMessages messages = DBCParser::getInstance()->getDbcData(9);
    // 2147483648 is 2^31, so this fails if the identifier passes through a signed 32-bit type on
    // the way.
    EXPECT_EQ(messages.value(QStringLiteral("TSC1")).msgId, 2147483648u);
}

// A second file from the canmatrix package's tests, four frames, compared the same way.
TEST(DbcParser, FrameDecodingFixtureMatchesCanmatrix)
{
    compareWithCanmatrix(canmatrixFile("tests/test_frame_decoding.dbc"), 4);
}

// SetUp clears every channel of the shared parser before each test. parseFile writes text to
// can_<channel>.dat in the test's temporary folder, expects InitParser to succeed and returns that
// channel's messages; writing the same channel again overwrites the file.
class DbcParserTest : public ::testing::Test {
protected:
    void SetUp() override { DBCParser::getInstance()->clearAll(); }
    DbcMessages parseFile(const QByteArray& text, int channel = 1)
    {
        const QString path = dir.filePath(QStringLiteral("can_%1.dat").arg(channel));
        writeAll(path, text);
        EXPECT_EQ(DBCParser::getInstance()->InitParser(channel, path), 1);
        return DBCParser::getInstance()->getDbcData(channel);
    }
    QTemporaryDir dir;
};

// Signals belong to the BO_ line above them across deeper indentation, a multiplexor marker (m3)
// and a blank line. The CM_ line ends the message, so the Orphan signal after it joins no message
// and creates none, giving the size of 1 below.
TEST_F(DbcParserTest, MessageWithSignalsEndsAtNextLine)
{
    const DbcMessages m = parseFile(
        "VERSION \"\"\n\nBU_: Engine Dashboard\n\n"
        "BO_ 1024 EngineData: 8 Engine\n"
        " SG_ EngineSpeed : 24|16@1+ (0.125,0) [0|8031.875] \"rpm\" Dashboard\n"
        "  SG_ CoolantTemp m3 : 0|8@1+ (1,-40) [-40|215] \"degC\" Dashboard\n"
        "\n"
        " SG_ VehicleSpeed : 8|8@1+ (1,0) [0|250] \"km/h\" Dashboard\n"
        "CM_ BO_ 1024 \"engine\";\n"
        " SG_ Orphan : 0|1@1+ (1,0) [0|1] \"\" X\n");
    ASSERT_EQ(m.size(), 1);
    const DbcMessage& engine = m.value(QStringLiteral("EngineData"));
    EXPECT_EQ(engine.msgId, 1024u);
    // Keys come back sorted by name, not in file order, where EngineSpeed is written first.
    EXPECT_EQ(engine.signalMap.keys(), QStringList({"CoolantTemp", "EngineSpeed", "VehicleSpeed"}));
    EXPECT_EQ(engine.signalMap.value(QStringLiteral("CoolantTemp")).minimum, -40);
    EXPECT_EQ(engine.signalMap.value(QStringLiteral("CoolantTemp")).maximum, 215);
    EXPECT_EQ(engine.signalMap.value(QStringLiteral("VehicleSpeed")).unit, QStringLiteral("km/h"));
    // 8031.875 is exact in binary, so EXPECT_EQ can compare it directly.
    EXPECT_EQ(engine.signalMap.value(QStringLiteral("EngineSpeed")).maximum, 8031.875);
}

// Every case is parsed on channel 1, replacing the previous case's data. Only the first message by
// name and its first signal by name are checked in detail.
TEST_F(DbcParserTest, LineCases)
{
    // One space and 400 bytes of receiver names are appended to signal s. The case checks that
    // this long line still parses as one signal and that t on the next line is still read.
    const QByteArray longReceivers = QByteArray(" ").append(QByteArray("Node_").repeated(80));
    struct Case {
        const char* name;
        QByteArray text;
        QStringList messages;
        QStringList signalsOfFirst;
        quint32 firstId;
        double min;
        double max;
        QString unit;
    };
    // The cases cover a file ending without a newline, CRLF endings, an empty unit, an extended
    // id, and ids that do not parse or exceed 32 bits (both read 0 but keep the message). They
    // also cover limits that do not parse (both read 0), a BO_ line without a name whose signals
    // are dropped until the next message, signal lines missing brackets, quotes or a bar, a blank
    // before the colon, a repeated signal name where the later one wins, and Latin-1 and UTF-8
    // units.
    const Case cases[] = {
        {"ends with a signal line", "BO_ 1 A: 8 X\n SG_ s : 0|8@1+ (1,0) [1|2] \"V\" Y", {"A"}, {"s"}, 1, 1, 2, "V"},
        {"CRLF",
         "BO_ 2 A: 8 X\r\n SG_ s : 0|8@1+ (1,0) [1|2] \"km/h\" Y\r\n\r\nBO_ 3 B: 8 X\r\n",
         {"A", "B"},
         {"s"},
         2,
         1,
         2,
         "km/h"},
        {"adjacent quotes", "BO_ 2 A: 8 X\n SG_ s : 0|8@1+ (1,0) [1|2] \"\" Y\n", {"A"}, {"s"}, 2, 1, 2, ""},
        {"extended id",
         "BO_ 2566914048 EEC1: 8 X\n SG_ s : 0|8@1+ (1,0) [0|1] \"\" Y\n",
         {"EEC1"},
         {"s"},
         2566914048u,
         0,
         1,
         ""},
        {"id that does not parse", "BO_ 12x A: 8 X\n SG_ s : 0|8@1+ (1,0) [0|1] \"\" Y\n", {"A"}, {"s"}, 0, 0, 1, ""},
        {"id beyond 32 bits", "BO_ 4294967296 A: 8 X\n SG_ s : 0|8@1+ (1,0) [0|1] \"\" Y\n", {"A"}, {"s"}, 0, 0, 1, ""},
        {"numbers that do not parse",
         "BO_ 5 A: 8 X\n SG_ s : 0|8@1+ (1,0) [abc|2.7E+4161] \"\" Y\n",
         {"A"},
         {"s"},
         5,
         0,
         0,
         ""},
        {"long line kept whole",
         QByteArray("BO_ 6 A: 8 X\n SG_ s : 0|8@1+ (1,0) [0|9] \"\"") + longReceivers +
             "\n SG_ t : 8|8@1+ (1,0) [0|1] \"\" Y\n",
         {"A"},
         {"s", "t"},
         6,
         0,
         9,
         ""},
        {"message line without name is skipped with its signals",
         "BO_ 7 A: 8 X\n SG_ s : 0|8@1+ (1,0) [0|1] \"\" Y\nBO_ 8\n SG_ lost : 0|8@1+ (1,0) [0|1] \"\" Y\n"
         "BO_ 9 B: 8 X\n SG_ u : 0|8@1+ (1,0) [0|1] \"\" Y\n",
         {"A", "B"},
         {"s"},
         7,
         0,
         1,
         ""},
        {"signal lines with missing parts are skipped",
         "BO_ 10 A: 8 X\n SG_\n SG_ nobracket : 0|8@1+ (1,0) \"V\" Y\n SG_ noquote : 0|8@1+ (1,0) [0|1] V Y\n"
         " SG_ nobar : 0|8@1+ (1,0) [0] \"V\" Y\n SG_ ok : 0|8@1+ (1,0) [3|4] \"A\" Y\n",
         {"A"},
         {"ok"},
         10,
         3,
         4,
         "A"},
        {"name with blank before colon",
         "BO_ 11 Spaced : 8 X\n SG_ s : 0|8@1+ (1,0) [0|1] \"\" Y\n",
         {"Spaced"},
         {"s"},
         11,
         0,
         1,
         ""},
        {"second signal of a name replaces the first",
         "BO_ 12 A: 8 X\n SG_ s : 0|8@1+ (1,0) [0|1] \"\" Y\n SG_ s : 0|8@1+ (1,0) [5|6] \"B\" Y\n",
         {"A"},
         {"s"},
         12,
         5,
         6,
         "B"},
        {"Latin-1 unit",
         "BO_ 13 A: 8 X\n SG_ s : 0|8@1+ (1,0) [0|1] \"\xb0"
         "C\" Y\n",
         {"A"},
         {"s"},
         13,
         0,
         1,
         QStringLiteral("°C")},
        {"UTF-8 unit",
         "BO_ 14 A: 8 X\n SG_ s : 0|8@1+ (1,0) [0|1] \"\xc2\xb5l\" Y\n",
         {"A"},
         {"s"},
         14,
         0,
         1,
         QStringLiteral("µl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zav::test::MessageCapture capture;
        const DbcMessages m = parseFile(c.text);
        EXPECT_EQ(QStringList(m.keys()), c.messages);
        if (m.isEmpty())
            continue;
        // m.first() is the message with the smallest name, for example A when a case yields A and
        // B.
        const DbcMessage& first = m.first();
        EXPECT_EQ(first.msgId, c.firstId);
        EXPECT_EQ(QStringList(first.signalMap.keys()), c.signalsOfFirst);
        const DbcSignal s = first.signalMap.first();
        EXPECT_EQ(s.minimum, c.min);
        EXPECT_EQ(s.maximum, c.max);
        EXPECT_EQ(s.unit, c.unit);
    }
}

// Parsing a channel again replaces its messages instead of merging them. A failed InitParser
// leaves the channel's previous messages in place.
TEST_F(DbcParserTest, ChannelsAndFailures)
{
    DBCParser* parser = DBCParser::getInstance();
    parseFile("BO_ 1 First: 8 X\n", 2);
    const DbcMessages second = parseFile("BO_ 2 Second: 8 X\n", 2);
    EXPECT_EQ(second.keys(), QStringList({"Second"}));

    EXPECT_EQ(parser->InitParser(2, dir.filePath(QStringLiteral("missing.dat"))), 0);
    // A path that exists but cannot be opened as a file keeps the channel.
    EXPECT_EQ(parser->InitParser(2, dir.path()), 0);
    EXPECT_EQ(parser->getDbcData(2).keys(), QStringList({"Second"}));

    // Asking for an unknown channel gives an empty map but still adds that channel, which is why 5
    // is listed next to 2.
    EXPECT_TRUE(parser->getDbcData(5).isEmpty());
    EXPECT_EQ(parser->getChannelList(), QList<int>({2, 5}));
    parser->clearAll();
    EXPECT_TRUE(parser->getChannelList().isEmpty());
}

// At start the viewer reads every "can_<channel>.dat" of its folder.
TEST_F(DbcParserTest, FolderLoadsEveryChannelFile)
{
    DBCParser* parser = DBCParser::getInstance();
    parser->clearAll();
    // ASSERT_TRUE inside the lambda returns only from the lambda, so a failed open skips the write
    // and the count check below reports it.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("can_0.dat"),
          "BO_ 291 DemoStatus: 8 DEMO\n SG_ StatusCounter : 0|16@1+ (1,0) [0|65535] \"\" V\n");
    write(QStringLiteral("can_12.dat"), "BO_ 5 Twelve: 8 X\n");
    // Neither can_x.dat (no number) nor other.dat (another prefix) is loaded, which leaves two
    // channel files.
    write(QStringLiteral("can_x.dat"), "BO_ 6 Nothing: 8 X\n");
    write(QStringLiteral("other.dat"), "BO_ 7 Other: 8 X\n");
    // loadFolder returns how many channel files it loaded.
    EXPECT_EQ(parser->loadFolder(dir.path()), 2);
    EXPECT_EQ(parser->getChannelList(), QList<int>({0, 12}));
    EXPECT_EQ(parser->getDbcData(0).value(QStringLiteral("DemoStatus")).msgId, 291u);
    // Leaves the shared parser empty for tests that run after this one.
    parser->clearAll();
}

}  // namespace
