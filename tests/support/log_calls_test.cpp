// The log calls of the source against docs/log-lines.md: how the reader
// reads a call's lines and how a row documents them, on small pieces of
// code and a small page, then every log call of the product's source
// against the page itself, so that a line the product prints rarely has its
// row before a run meets it.
#include "support/log_calls.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <vector>

namespace {

using zav::test::LineForm;
using zav::test::LogCall;
using zav::test::LogCallReader;
using zav::test::LogLineRows;
using zav::test::OtherOutput;

// The source folders of the product: the engine, the viewer, kelplib (its
// lines reach the product's output through the engine's log), and what both
// halves share. The viewer's image tools are programs of the build, not of
// the product.
const char* const kSourceFolders[] = {"engine", "zav/status_viewer", "doreriv/code", "platform", "common"};
// Prefixes of paths relative to the checkout. sourceFiles drops every file whose path starts with
// one of them, so the trailing slash limits the match to files inside that folder and keeps a
// folder whose name only begins the same way.
const char* const kNotTheProduct[] = {"zav/status_viewer/gui/images/"};

// The log calls whose text the reader cannot put together from their file
// (log_calls.h): an entry of a table of structures, what a function of
// another file is given, a text the program makes or receives. Each is named
// by its file, its function and its text argument as written (LogCall::text),
// with the lines it prints as printf formats, which are checked against the
// rows as any call's are; or with none, where the call only passes on the
// lines of the calls of a log function, which are read where they are made.
struct BuiltCall {
    // Compared exactly with LogCall::file: the path relative to the checkout, with forward
    // slashes, as sourceFiles gives it.
    const char* file;
    // Compared exactly with LogCall::function. A member is named with its class
    // ("SyncProtocol::Sync_send"), and a call at file level has "".
    const char* function;
    // Compared exactly with LogCall::text, so it is written as the reader writes it: tokens parted
    // by single blanks ("[ msgId ] { ... }"), and literals with their quotes and escapes. An entry
    // that differs by one blank names no call, so the call is unexplained and the entry is stale.
    const char* text;
    // printf formats, each turned into lines by LogCallReader::linesOfFormat with the call's own
    // prefix and level. The list is empty where the call only forwards lines that are checked at
    // their own calls; such an entry explains the call and adds no line.
    std::vector<const char*> prints;
    // Never read by the check; it tells a maintainer why the call is read by hand.
    const char* why;
};

// Each entry must match a call by file, function and text, or the check lists it as stale. Entries
// may share a file and a function where their texts differ, as the two of resolveSource do. If two
// entries named the same call, checkSource would use the later one and report the earlier one as
// stale.
const std::vector<BuiltCall> kBuiltCalls = {
    {"engine/core/engine_log.cpp", "printCounted", "\"%s\"", {}, "engLog's own output"},
    {"engine/core/engine_log.cpp",
     "engLogLimited",
     "\"%s%s\"",
     {"%s (%llu more since the last line)"},
     "a limited line, with the count of those left out"},
    {"engine/core/platform_layer.cpp", "mhSys_printLog", "\"%s\"", {}, "kelplib's lines, read at kelplib's calls"},
    {"doreriv/code/source/mfckernel.cpp",
     "mfcKernel_reportError",
     "pcszMessage ? pcszMessage : \"\"",
     {},
     "kelplib's report, read at MFC_REPORT and mfcKernel_reportError"},
    {"doreriv/code/source/mfckernel.cpp", "printLine", "text", {}, "kelplib's log, read at mfcKernel_log"},
    {"doreriv/code/source/mfckernel.cpp", "mfcKernel_printf", "pcszFormat", {}, "read at mfcKernel_printf"},
    {"engine/measure/measure_common.cpp", "measure_log", "format", {}, "read at measure_log"},
    {"engine/measure/measure_common.cpp", "measure_logError", "format", {}, "read at measure_logError"},
    {"engine/measure/measure_common.cpp", "measure_fail", "format", {}, "read at measure_fail"},
    {"zav/status_viewer/sync/syncsessionlog.cpp",
     "SyncSessionLog::print",
     "line",
     {},
     "a session's lines, read at m_log.event and m_log.frame"},
    {"zav/status_viewer/sync/syncprotocol.cpp",
     "SyncProtocol::Sync_send",
     "[ msgId ] { return messageLine ( msgId ) ; }",
     {"[UI SYNC] Sync_send %s", "[UI SYNC] Sync_recv %s", "[UI SYNC] unknown message"},
     "a frame's line by its message's name (SyncProtocol::messageLine)"},
    {"zav/status_viewer/sync/syncprotocol.cpp",
     "SyncProtocol::Sync_recv",
     "[ & frame ] { return messageLine ( frame . header . msgId ) ; }",
     {"[UI SYNC] Sync_send %s", "[UI SYNC] Sync_recv %s", "[UI SYNC] unknown message"},
     "a frame's line by its message's name (SyncProtocol::messageLine)"},
    {"zav/status_viewer/sync/syncprotocol.cpp",
     "SyncProtocol::readMessage",
     "[ this ] { return QStringLiteral ( \"[UI SYNC] recv size : %1 totalLen : %2\" ) . arg ( m_reader . buffered ( ) "
     ") "
     ". arg ( m_reader . pendingBodyLength ( ) ) ; }",
     {"[UI SYNC] recv size :  %d totalLen :  %d"},
     "a reply still partial, made by the lambda"},
    {"doreriv/code/source/mfcfilesys.cpp",
     "resolveSource",
     "texts . nullText",
     {"pcszFilePath is NULL", "pcszElemPath is NULL", "pcszDirPath is NULL", "pcszDriveName is NULL"},
     "the path kinds' texts (PathTexts)"},
    {"doreriv/code/source/mfcfilesys.cpp",
     "resolveSource",
     "texts . invalidText",
     {"Invalid file path", "Invalid element path", "Invalid directory path", "Invalid drive name",
      "Invalid source file path", "Invalid source directory path"},
     "the path kinds' texts (PathTexts, PathPairTexts)"},
    {"doreriv/code/source/mfcfilesys.cpp",
     "resolvePair",
     "texts . destNull",
     {"pcszNewFilePath is NULL", "pcszNewDirPath is NULL"},
     "the path pairs' texts (PathPairTexts)"},
    {"doreriv/code/source/mfcfilesys.cpp",
     "resolvePair",
     "texts . destInvalid",
     {"Invalid destination file path", "Invalid destination directory path"},
     "the path pairs' texts (PathPairTexts)"},
    {"doreriv/code/source/mfcnetwork.cpp",
     "transferSocket",
     "rule . nullText",
     {"Fail to send. pData is null", "Fail to receive. pBuf is null"},
     "the transfers' texts (TransferRule)"},
    {"doreriv/code/source/mfcnetwork.cpp",
     "transferSocket",
     "rule . stateText",
     {"Fail to send. Socket is not connected", "Fail to send. Socket is not created",
      "Fail to receive. Socket is not connected"},
     "the transfers' texts (TransferRule)"},
    {"engine/measure/ccp_app.cpp",
     "publishFirstPids",
     "\"%s\"",
     {"CH1 CCP First PID", "CH1 XCP First PID", "CH2 CCP First PID", "CH2 XCP First PID"},
     "the combinations' texts (kCombinations)"},
    {"engine/measure/ccp_app.cpp",
     "startFreeRunning",
     "\"%s\"",
     {"start FREE_MODE by CH1 CCP", "start FREE_MODE by CH1 XCP", "start FREE_MODE by CH2 CCP",
      "start FREE_MODE by CH2 XCP"},
     "the combinations' texts (kCombinations)"},
    {"engine/measure/ccp_app.cpp",
     "rejectAnswer",
     "\"%s\"",
     {"ReturnCode: 0x%02X %s", "ReturnCode: not define"},
     "the CCP return codes' texts (returnCodeText)"},
    {"engine/measure/measure_common.cpp",
     "measure_startRequested",
     "\"%s:%d\"",
     {"Multi CCP START BY SERVER OR BUTTON Run:%d", "DIAG START BY SERVER OR BUTTON dRun:%d",
      "J1979 START BY SERVER OR BUTTON jRun:%d"},
     "what the applications give it"},
    {"engine/measure/measure_common.cpp",
     "measure_diagnosticFrame",
     "\"%s\"",
     {" [ERR_CODE:D0006]DiagMode do not exist ", " [ERR_CODE:J0006]DiagMode do not exist "},
     "what the applications give it (kNoFileLine)"},
    {"engine/measure/measure_common.cpp",
     "measureTimer_logFlags",
     "\"%s: %d\"",
     {"J1979TimerFlag: %d", "DiagTimerFlag: %d"},
     "what the applications give it"},
    {"engine/policy/policy_info.cpp",
     "readExtensionModule",
     "\"%4d %10s\"",
     {"%4d %10s"},
     "an extension message's number and name"},
    {"zav/status_viewer/gui/service/cwpagefunctioninspection.cpp",
     "versionVerification",
     "text << \" : \" << ok",
     {"%s : true", "%s : false"},
     "a version text and whether it reads"},
    {"zav/status_viewer/gui/service/cwupdatefirmware.cpp",
     "cwUpdateFirmware::finishAll",
     "kLogRule",
     {"####################################"},
     "the rule before the update's commands"},
    {"zav/status_viewer/gui/service/cwupdatefirmware.cpp",
     "cwUpdateFirmware::finishAll",
     "g_updateCommandLog",
     {"\ncp -f %s %s\nmv -f %s %s\n"},
     "the update's commands, one a line (firmware::installCommand)"},
    {"zav/status_viewer/gui/service/firmwareimage.cpp", "fail", "text", {"%s"}, "the image name it refused"},
    {"zav/status_viewer/gui/shell/mainwindow.cpp",
     "MainWindow::sendSignalList",
     "function << label << selections . size ( )",
     {"MainWindow::sendDbcListToZav dbcCnt = %d", "MainWindow::sendPwdDbcListToZav pwrDbcCnt = %d"},
     "what sendDbcListToZav and sendPwdDbcListToZav give it"},
    {"zav/status_viewer/links/loopbackport.cpp",
     "listenOnLoopback",
     "taken . logLine ( ) << \"(\" << reason << \")\"",
     {"Port %d of the %s is taken by another program; using port %d ( %s )"},
     "LoopbackPortNotice::logLine"},
    {"zav/status_viewer/network/wlhandler.cpp",
     "WLHandler::wlCmd",
     "QString :: fromStdString ( command . toString ( ) )",
     {"/usr/sbin/wl %s"},
     "the wl tool's command line, its secrets hidden"},
    {"zav/status_viewer/network/wpaclient.cpp",
     "WPAClient::openCtrlConnection",
     "m_ctrlPath",
     {"%s/var/run/wpa_supplicant/%s"},
     "the daemon's control socket"},
    {"zav/status_viewer/network/wpaclient.cpp", "WPAClient::eventHandler", "message", {"%s"}, "the daemon's event"},
    {"zav/status_viewer/sync/syncsessionlog.cpp",
     "SyncSessionLog::end",
     "summary ( how )",
     {"[UI SYNC] session ended (%s): %d requests sent (%d bytes), %d replies handled, %d bytes received in %d "
      "reads, %d lines left out"},
     "SyncSessionLog::summary"},
};

// Functions whose log calls print nothing the product shows.
struct QuietFunction {
    // With function, matched against a call's file and function only. Every call written in that
    // function is skipped, whether it is read by hand or not, and none of its lines is counted.
    const char* file;
    const char* function;
    // Not read by the check; it only gives the reason.
    const char* why;
};

// An entry whose function holds no log call any more is reported stale, as a BuiltCall is.
const std::vector<QuietFunction> kQuietFunctions = {
    {"zav/status_viewer/parser/visualization/evtparser.cpp", "EvtParser::printCcpData",
     "a dump of the CCP descriptions that only the parser's test calls"},
    {"engine/core/platform_layer.cpp", "util_hexDump", "a dump no code calls"},
    {"engine/policy/policy_info.cpp", "readBaseChannels", "only with the load's verbose flag, which no caller sets"},
};

// Places outside any log call that write to the standard output or error:
// the lines they print (printf formats), or none and why.
struct OtherOutputRule {
    // With function, matched against an output's file and function only, not its statement, so one
    // entry covers every output of that function. An empty function names the outputs at file
    // level, as the entry of mfcapitable.cpp does.
    const char* file;
    const char* function;
    // printf formats, read by linesOfFormat with no prefix. The list is empty where the output is
    // explained without lines of its own.
    std::vector<const char*> prints;
    const char* why;
};

// An entry that matches no output of the source is reported stale, named by its file and function.
const std::vector<OtherOutputRule> kOtherOutputs = {
    {"platform/util_io.cpp", "util_print", {}, "util_print's own output, read at its calls"},
    {"zav/status_viewer/services/startup.cpp",
     "signalHandler",
     {"##### zav_status_viewer signalHandler, signal : %d #####"},
     "the line a fatal signal's handler builds by hand"},
    {"zav/status_viewer/sync/syncsessionlog.cpp",
     "SyncSessionLog::dump",
     {},
     "a frame's hex dump, written only with the logging category zav.sync.dump on (QT_LOGGING_RULES), which no run "
     "of the product sets"},
    {"doreriv/code/source/mfcapitable.cpp",
     "",
     {},
     "kelplib's function table for the code of a program it loads (the static applications ignore it): such a "
     "program's lines are its own, none of this source's"},
};

// The lines the reader finds in a piece of source (of the file named), each
// line's first form as LineForm::toString gives it; the calls to be read by
// hand marked "(by hand) ", the outputs outside a call "(output) ".
QStringList linesRead(const char* source, const char* file = "engine/x.cpp")
{
    // A reader of its own for each piece, so the calls of earlier pieces never show among a later
    // case's lines.
    LogCallReader reader;
    reader.read(QLatin1String(file), QString::fromUtf8(source));
    QStringList lines;
    // Calls come first, in the order the reader found them. A call read by hand shows its text as
    // written in place of lines, since its lines are not known; any other call shows the first
    // form of each of its lines, as LineForm::toString writes it with its holes.
    for (const LogCall& call : reader.calls()) {
        if (call.readByHand)
            lines.append(QStringLiteral("(by hand) ") + call.text);
        else
            for (const QList<LineForm>& forms : call.lines)
                lines.append(forms.first().toString());
    }
    // The outputs come after all the calls, so a case lists its outputs last, wherever they stand
    // in the piece.
    for (const zav::test::OtherOutput& output : reader.otherOutputs())
        lines.append(QStringLiteral("(output) ") + output.statement);
    return lines;
}

// Each case is a piece of source and the lines it must yield, in order. In the first case "%d" and
// "%u" read as <number>, while "%03X" and "%.1f" read as <figure>; the literal argument
// "write-out" is put into its "%s", and __LINE__ becomes a number.
TEST(LogCallReader, ReadsTheLinesEachKindOfCallPrints)
{
    struct Case {
        const char* name;
        const char* source;
        QStringList lines;
    };
    // In the kelplib case four calls give three lines, because the report with the empty text has
    // none in the expectations. The macro case shows a macro's body read as its own code: X yields
    // "this <text>", while SAY, whose text is its parameter, is read by hand.
    const Case kCases[] = {
        {"a printf format's conversions",
         R"src(void f() { engLog("FS_saveCarLog(%d): %s of %u kept, id %03X, %.1f V", __LINE__, "write-out", n, id, v); })src",
         {"FS_saveCarLog(<number>): write-out of <number> kept, id <figure>, <figure> V"}},
        {"literals joined, escapes, a line each",
         R"src(void f() { engLog("first \"one\"\n" "second\tline %%"); })src",
         {"first \"one\"", "second line %"}},
        {"a constant of the file, and a table of texts",
         R"src(constexpr char kName[] = "VUT_CCP";
            constexpr const char* kHead[2] = {"br(250)", nullptr};
            void f() { engLog("%s start", kName); engLog("%s ch(%d)", kHead[r], c); })src",
         {"VUT_CCP start", "br(250) ch(<number>)"}},
        {"a pointer to constant characters is no constant",
         R"src(void f() { const char* what = ""; parse(&what); engLog("%s exceeds", what); })src",
         {"<text> exceeds"}},
        {"both sides of a choice, and a null text kept out",
         R"src(void f() { engLog(ok ? "up" : "down"); engLog("%s gone", path ? path : ""); })src",
         {"up", "down", "<text> gone"}},
        {"a buffer written with snprintf before",
         R"src(void f() { char what[32]; std::snprintf(what, sizeof what, "a frame of %d bytes", n);
                       engLog("%s: refused", what); })src",
         {"a frame of <number> bytes: refused"}},
        {"what the file's calls give a function only it calls, one call at a time",
         R"src(namespace { void tell(const char* head, const char* what) { engLog("%s: %s refused", head, what); } }
            void f() { tell("mhCan_send", "frame"); tell("mhCan_updateEvent", "record"); })src",
         {"mhCan_send: frame refused", "mhCan_updateEvent: record refused"}},
        {"a parameter of a function other files call stays a hole",
         R"src(void tell(const char* what) { engLog("%s refused", what); }
            void f() { tell("frame"); })src",
         {"<text> refused"}},
        {"kelplib's message and report",
         R"src(const char kSourceModule[] = "mfcrofs";
            void f() { measure_log(" [ERR_CODE:J0019]First %d", n); MFC_REPORT("hRofs is not valid handle", MD_ERR_INVALID_HANDLE);
                       MFC_REPORT("", MD_ERR_NONE); MFC_REPORT("Stopped", MD_ERR_WARNING); })src",
         {"[MSG][<text>] [ERR_CODE:J0019]First <number>", "[ERR][<text>]hRofs is not valid handle(mfcrofs:<number>)",
          "[WAR][<text>]Stopped(mfcrofs:<number>)"}},
        {"a stream of the viewer: a blank between pieces, its prefix, no quotes",
         R"src(void ORVA::f() { ZLOG() << "mount failed :" << QStringLiteral("%1 of %2").arg(n).arg(QLatin1String("list")); })src",
         {"zav/x.cpp(<number>) <function>: mount failed : <text> of list"}},
        {"qDebug quotes a QString, not a literal, unless noquote",
         R"src(void f() { qDebug() << "name" << QStringLiteral("kivo") << n; qDebug().noquote().nospace() << QString("a") << "b"; })src",
         {"name \"kivo\" <text>", "ab"}},
        {"Qt's printf-like qDebug and a stream's own function",
         R"src(void f() { qDebug("Create SN File : %s", qPrintable(serial)); qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO; })src",
         {"Create SN File : <text>", "zav/x.cpp <number> <function>"}},
        {"a text put together elsewhere",
         R"src(void f(const char* line) { engLog("%s", line); util_print("%s: %d", name, v); })src",
         {"(by hand) \"%s\"", "(by hand) \"%s: %d\""}},
        {"declarations, definitions and other objects' functions are no calls",
         R"src(void engLog(const char* format, ...);
            void engLog(const char* format, ...) { va_list args; }
            void f() { other.engLog("x"); ns::engLog("y"); std::printf("z
"); })src",
         {"z"}},
        {"the standard error outside a call, but not a flush",
         R"src(void f() { fflush(stdout); ssize_t n = write(STDERR_FILENO, line, length); std::fprintf(stderr, "e %d
", n);
                       std::fprintf(file, "not a line
"); })src",
         {"e <number>", "(output) ssize_t n = write ( STDERR_FILENO , line , length )"}},
        {"comments are no code, nor preprocessor lines but a macro's body, of a macro not read where it is used",
         "// engLog(\"no\");\n/* engLog(\"nor\"); */\n#include \"engLog.h\"\n"
         "#define X(what) engLog(\"this %s\", what)\n#define ZLOG() qDebug() << \"zlog's own\"\n"
         "#define SAY(line) qDebug() << line\nvoid f() { engLog(\"yes\"); }",
         {"this <text>", "(by hand) line", "yes"}},
        {"a call that does not give its text where its kind has it",
         R"src(void f() { QDebug d = qDebug(); d << "x"; ZLOG(); })src",
         {"(by hand) ( )", "(by hand) ( )"}},
        {"Qt's categorised messages, its message logger, a file number and a log function's address",
         R"src(void engLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
            void f() { qCWarning(lc) << "w"; QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).debug() << text;
                       write(2, line, n); write(fd, line, n); g_print = &engLog; })src",
         {"(output) qCWarning ( lc ) << \"w\"",
          "(output) QMessageLogger ( __FILE__ , __LINE__ , Q_FUNC_INFO ) . debug ( ) << text",
          "(output) write ( 2 , line , n )", "(output) g_print = & engLog"}},
    };
    // Every case is read and compared, and a failing case does not stop the others.
    for (const Case& c : kCases) {
        // A piece with a viewer kind is read as a viewer file, since the viewer's prefix names the
        // file: the ZLOG case expects "zav/x.cpp(<number>) <function>: ...". Every other piece is
        // read as an engine file.
        const char* file = QByteArray(c.source).contains("ZLOG") || QByteArray(c.source).contains("qDebug")
                               ? "zav/x.cpp"
                               : "engine/x.cpp";
        // The lists are compared joined by newlines. A failure shows both lists whole, and a
        // missing, extra or reordered line fails as a wrong one does.
        EXPECT_EQ(linesRead(c.source, file).join(QLatin1Char('\n')).toStdString(),
                  c.lines.join(QLatin1Char('\n')).toStdString())
            << c.name;
    }
}

// How a row documents what a call prints: its placeholders cover the call's
// holes, or the call's holes take the values it names; never both at once.
TEST(LogLineRows, ARowDocumentsTheLinesALogCallCanPrint)
{
    // A page whose rows use the kinds of placeholder a row may hold: "…", counted words such as N
    // and T, and a value in angle brackets. The cases below test them one at a time.
    const LogLineRows rows = LogLineRows::fromMarkdown(QStringLiteral(R"(
| line | why |
|---|---|
| `==== mxfEventEntry_VUT_CCP() start ====` | a value named |
| `… (N more since the last line)` | a line's end |
| `FS_saveCarLog(…): the SD card is away; N records of type T wait for it` | counted words |
| `… DeliverUserData::start(): Server Started! <port>` | a viewer line by its function |
| `…SetState:…` | placeholders on both sides |
| `Save - ./data/….bin` | a path |
| `mark N of T ms` | numbers |
)"));
    using Hole = LineForm::Hole;
    struct Case {
        const char* name;
        LineForm form;
        bool documented;
    };
    // Each form is built as a line a call could print, its own text set between holes, and
    // documented tells whether some row must cover it. For example, "mark 3 of <number> ms" is
    // covered by "mark N of T ms", with the line's own 3 standing where the row has N. "mark
    // <figure> of 5 ms" is not, because a figure is no number of the row.
    const Case kCases[] = {
        {"a value the row names", LineForm(QStringLiteral("==== ")) << Hole::Text << QStringLiteral("() start ===="),
         true},
        {"a value of several words is not one the row names",
         LineForm(QStringLiteral("==== ")) << Hole::Text << QStringLiteral(" ===="), false},
        {"placeholders of the row cover the holes",
         LineForm(QStringLiteral("FS_saveCarLog("))
             << Hole::Number << QStringLiteral("): the SD card is away; ") << Hole::Number << QStringLiteral(" ")
             << Hole::Text << QStringLiteral(" of type ") << Hole::Number << QStringLiteral(" ") << Hole::Text
             << QStringLiteral(" for it"),
         true},
        {"a row's start does not cover a line's own text while a hole takes the row's",
         LineForm(QStringLiteral("foo ")) << Hole::Text, false},
        {"nor between placeholders", LineForm(QStringLiteral("No Search ")) << Hole::Text, false},
        {"a viewer line named by its function",
         LineForm() << Hole::Text << QStringLiteral(" ") << Hole::Function << QStringLiteral(": Server Started! ")
                    << Hole::Number,
         true},
        {"a path the row names", LineForm(QStringLiteral("Save - ")) << Hole::Text, true},
        {"and no more", LineForm(QStringLiteral("Save - ")) << Hole::Text << QStringLiteral(" now"), false},
        {"a number where the row has one",
         LineForm(QStringLiteral("mark "))
             << Hole::Number << QStringLiteral(" of ") << Hole::Number << QStringLiteral(" ms"),
         true},
        {"a hexadecimal number is no number of the row",
         LineForm(QStringLiteral("mark ")) << Hole::Figure << QStringLiteral(" of 5 ms"), false},
        {"the line's own number", LineForm(QStringLiteral("mark 3 of ")) << Hole::Number << QStringLiteral(" ms"),
         true},
    };
    // The failure names the case and the form as toString writes it, holes and all.
    for (const Case& c : kCases)
        EXPECT_EQ(rows.documents(c.form), c.documented) << c.name << ": " << c.form.toString().toStdString();
}

// Every .cpp and .h file under the product's source folders, as paths relative to the checkout,
// sorted.
QStringList sourceFiles()
{
    QStringList files;
    // ZAV_SOURCE_DIR is a string literal defined by the build and joined to "/" at compile time.
    // The slash belongs to the prefix that is cut off below.
    const QString checkout = QStringLiteral(ZAV_SOURCE_DIR "/");
    for (const char* folder : kSourceFolders) {
        // Only files, with either suffix, in the folder and every folder below it.
        QDirIterator it(checkout + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Cutting off the checkout's prefix leaves the path as LogCall::file and the tables
            // name it, e.g. "engine/core/engine_log.cpp".
            const QString file = it.next().mid(checkout.size());
            // A file is kept unless its path begins with one of kNotTheProduct.
            bool product = true;
            for (const char* other : kNotTheProduct)
                product = product && !file.startsWith(QLatin1String(other));
            if (product)
                files.append(file);
        }
    }
    // Sorted so that the order of the calls, and of the lines a failure lists, does not depend on
    // the order in which the file system lists its files.
    files.sort();
    return files;
}

// Returns the file's text as UTF-8. A file that cannot be opened reads as an empty text, so the
// reader finds no call in it.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Whether a row documents a line in one of its forms.
bool documented(const LogLineRows& rows, const QList<LineForm>& forms)
{
    // The first form a row documents decides. A line with no forms is never documented.
    for (const LineForm& form : forms)
        if (rows.documents(form))
            return true;
    return false;
}

// The place a report names: "engine/x.cpp:2 (g)" for the call in g on the piece's second line. A
// call at file level shows "()".
QString placeOf(const QString& file, int line, const QString& function)
{
    return QStringLiteral("%1:%2 (%3)").arg(file).arg(line).arg(function);
}

// What the check of the source found.
struct SourceCheck {
    QStringList undocumented;  // lines without a row
    QStringList unexplained;   // calls to be read by hand and outputs that no entry names
    QStringList stale;         // entries that name no call or output any more
    int lines = 0;             // lines checked
};

// The calls and outputs of the source that are read by hand.
struct HandReading {
    // Holds the tables by reference and copies nothing, so the tables must outlive it. checkSource
    // keeps pointers into these tables to tell which entries were used.
    const std::vector<BuiltCall>& builtCalls;
    const std::vector<QuietFunction>& quietFunctions;
    const std::vector<OtherOutputRule>& otherOutputs;
};

// Every line the calls and outputs the reader found can print, against the
// rows: a call's lines as the reader read them, or those its entry gives
// where it is to be read by hand, as an output's; the calls of a quiet
// function none. A call or output to be read by hand that no entry names is
// unexplained.
SourceCheck checkSource(const LogCallReader& reader, const LogLineRows& rows, const HandReading& hand)
{
    // Calls are checked first, then outputs, and last the entries of all three tables that matched
    // nothing.
    SourceCheck check;
    // Entries are told apart by their address in the tables, so two equal entries count as two,
    // and only the one that was used is seen.
    QSet<const BuiltCall*> builtSeen;
    QSet<const QuietFunction*> quietSeen;
    for (const LogCall& call : reader.calls()) {
        // A plain scan of the table for each call; where two entries match, the later one wins.
        const QuietFunction* quiet = nullptr;
        for (const QuietFunction& function : hand.quietFunctions)
            if (call.file == QLatin1String(function.file) && call.function == QLatin1String(function.function))
                quiet = &function;
        // A quiet function's calls are skipped before the test for reading by hand. They need no
        // BuiltCall entry and add nothing to lines.
        if (quiet) {
            quietSeen.insert(quiet);
            continue;
        }
        const QString place = placeOf(call.file, call.line, call.function);
        // A copy of the reader's lines, replaced below for a call that is read by hand.
        QList<QList<LineForm>> callLines = call.lines;
        if (call.readByHand) {
            const BuiltCall* built = nullptr;
            // A call read by hand also needs its text to match, since one function may hold
            // several such calls (resolveSource has two).
            for (const BuiltCall& entry : hand.builtCalls)
                if (call.file == QLatin1String(entry.file) && call.function == QLatin1String(entry.function) &&
                    call.text == QLatin1String(entry.text))
                    built = &entry;
            // An unexplained call is reported as its place, then its kind with the text as written
            // in parentheses: "engine/x.cpp:2 (g): engLog("%s")". Its lines are not counted.
            if (!built) {
                check.unexplained.append(QStringLiteral("%1: %2(%3)").arg(place, call.kind, call.text));
                continue;
            }
            builtSeen.insert(built);
            // Whatever the reader made of such a call is dropped, and only the entry's formats
            // count.
            callLines.clear();
            // Each format is read as a line of this call's kind, with its prefix and level, so
            // "told %s" in an engine call gives "told <text>". An empty prints list leaves the
            // call with no lines.
            for (const char* format : built->prints)
                callLines += LogCallReader::linesOfFormat(call, QString::fromUtf8(format));
        }
        // Each line counts once toward lines, documented or not. A report of an undocumented line
        // shows its last form after the place and the kind.
        for (const QList<LineForm>& forms : callLines) {
            ++check.lines;
            if (!documented(rows, forms))
                check.undocumented.append(QStringLiteral("%1 %2: %3").arg(place, call.kind, forms.last().toString()));
        }
    }
    QSet<const OtherOutputRule*> outputsSeen;
    for (const OtherOutput& output : reader.otherOutputs()) {
        // Matched by file and function only; the statement is not compared, and the later of two
        // matching rules wins.
        const OtherOutputRule* rule = nullptr;
        for (const OtherOutputRule& entry : hand.otherOutputs)
            if (output.file == QLatin1String(entry.file) && output.function == QLatin1String(entry.function))
                rule = &entry;
        const QString place = placeOf(output.file, output.line, output.function);
        // An output that no rule names is reported by its statement with no kind: "engine/x.cpp:3
        // (h): write ( 2 , line , n )".
        if (!rule) {
            check.unexplained.append(QStringLiteral("%1: %2").arg(place, output.statement));
            continue;
        }
        outputsSeen.insert(rule);
        // A default call has Prefix::None and no level, so an output's formats are read with no
        // prefix.
        LogCall bare;
        for (const char* format : rule->prints)
            for (const QList<LineForm>& forms : LogCallReader::linesOfFormat(bare, QString::fromUtf8(format))) {
                ++check.lines;
                if (!documented(rows, forms))
                    check.undocumented.append(QStringLiteral("%1: %2").arg(place, forms.last().toString()));
            }
    }
    // An entry that names no call any more is left over from code that changed.
    for (const BuiltCall& entry : hand.builtCalls)
        if (!builtSeen.contains(&entry))
            check.stale.append(QStringLiteral("%1 (%2): %3").arg(entry.file, entry.function, entry.text));
    // As with the built calls, a quiet function that matched no call is stale.
    for (const QuietFunction& entry : hand.quietFunctions)
        if (!quietSeen.contains(&entry))
            check.stale.append(QStringLiteral("%1 (%2)").arg(entry.file, entry.function));
    // An output rule that matched no output is stale as well, named by its file and function.
    for (const OtherOutputRule& entry : hand.otherOutputs)
        if (!outputsSeen.contains(&entry))
            check.stale.append(QStringLiteral("%1 (%2)").arg(entry.file, entry.function));
    return check;
}

// The check on a small page and a piece of source: a row removed, a call the
// reader cannot read or an output outside any call that no entry names, an
// entry that names nothing, each makes it fail.
TEST(LogLinesOfTheSource, TheCheckFailsForAnUnreadCallOrOutputAndForALineWithoutItsRow)
{
    // Two rows. "told …" covers "told <text>", and "yes" covers only that line.
    const QString page = QStringLiteral("| line | why |\n|---|---|\n| `told …` | a value |\n| `yes` | always |\n");
    // The same page without the row of "yes", for the case that must miss it.
    const QString pageWithoutYes = QStringLiteral("| line | why |\n|---|---|\n| `told …` | a value |\n");
    // Three functions on the piece's first three lines, whose numbers the expected places name.
    // f's calls are read as they are: what is a parameter of a function other files may call, so
    // it stays a hole. g's call is read by hand, and h's write(2, ...) is an output.
    const char* const source = R"src(void f(const char* what) { engLog("yes"); engLog("told %s", what); }
void g(const char* line) { engLog("%s", line); }
void h(const char* line, int n) { write(2, line, n); }
)src";
    // The entry that explains g's call, with a line the page documents.
    const BuiltCall readOfG{"engine/x.cpp", "g", "\"%s\"", {"told %s"}, "what its callers give it"};
    // The rule that names h's output, with a line the page documents.
    const OtherOutputRule writeOfH{"engine/x.cpp", "h", {"told %s"}, "what its callers give it"};
    struct Case {
        const char* name;
        QString page;
        std::vector<BuiltCall> built;
        std::vector<OtherOutputRule> outputs;
        QStringList undocumented;
        QStringList unexplained;
        QStringList stale;
    };
    // Without readOfG, g's call is only unexplained: its lines are not counted, so nothing is
    // undocumented. Without writeOfH, only h's statement is reported.
    const Case kCases[] = {
        {"every line has its row", page, {readOfG}, {writeOfH}, {}, {}, {}},
        {"a row removed", pageWithoutYes, {readOfG}, {writeOfH}, {"engine/x.cpp:1 (f) engLog: yes"}, {}, {}},
        {"an unread call that no entry names", page, {}, {writeOfH}, {}, {"engine/x.cpp:2 (g): engLog(\"%s\")"}, {}},
        {"an output outside any call that no entry names",
         page,
         {readOfG},
         {},
         {},
         {"engine/x.cpp:3 (h): write ( 2 , line , n )"},
         {}},
        {"an unread call whose entry gives a line without its row",
         page,
         {{"engine/x.cpp", "g", "\"%s\"", {"asked %s"}, "what its callers give it"}},
         {writeOfH},
         {"engine/x.cpp:2 (g) engLog: asked <text>"},
         {},
         {}},
        {"an entry that names nothing",
         page,
         {readOfG, {"engine/x.cpp", "gone", "\"%s\"", {}, "a function removed"}},
         {writeOfH},
         {},
         {},
         {"engine/x.cpp (gone): \"%s\""}},
    };
    // Read once for every case: checkSource only reads the reader, and each case changes only the
    // page and the tables.
    LogCallReader reader;
    reader.read(QStringLiteral("engine/x.cpp"), QString::fromUtf8(source));
    // No quiet function in these cases, so every call is checked.
    const std::vector<QuietFunction> noQuietFunctions;
    for (const Case& c : kCases) {
        const SourceCheck check = checkSource(reader, LogLineRows::fromMarkdown(c.page),
                                              HandReading{c.built, noQuietFunctions, c.outputs});
        // Each of the three lists is compared whole, joined by newlines, with the case's name on
        // failure.
        EXPECT_EQ(check.undocumented.join(QLatin1Char('\n')).toStdString(),
                  c.undocumented.join(QLatin1Char('\n')).toStdString())
            << c.name;
        EXPECT_EQ(check.unexplained.join(QLatin1Char('\n')).toStdString(),
                  c.unexplained.join(QLatin1Char('\n')).toStdString())
            << c.name;
        EXPECT_EQ(check.stale.join(QLatin1Char('\n')).toStdString(), c.stale.join(QLatin1Char('\n')).toStdString())
            << c.name;
    }
}

// Every line a log call of the product's source can print has its row in
// docs/log-lines.md: a walk of the product can only meet lines it documents.
// The reader's rules are in log_calls.h; the calls it cannot read, and the
// outputs outside any log call, are in kBuiltCalls and kOtherOutputs above,
// which name each by its place and give its lines.
TEST(LogLinesOfTheSource, EveryLineALogCallCanPrintHasItsRow)
{
    // The page of the checkout itself.
    const LogLineRows rows = LogLineRows::fromFile(QStringLiteral(ZAV_SOURCE_DIR "/docs/log-lines.md"));
    // Stops here if the page gave no row, rather than listing every line of the source as
    // undocumented.
    ASSERT_GT(rows.size(), 0);
    LogCallReader reader;
    const QStringList files = sourceFiles();
    // Each file is read under its path relative to the checkout, which a viewer line's prefix and
    // the tables' entries use. The one reader collects the calls and outputs of every file.
    for (const QString& file : files)
        reader.read(file, readAll(QStringLiteral(ZAV_SOURCE_DIR "/") + file));
    // The product's own tables, against every call and output read.
    const SourceCheck check = checkSource(reader, rows, HandReading{kBuiltCalls, kQuietFunctions, kOtherOutputs});

    // Counts kept as properties in the test's output for a run's record; they check nothing.
    RecordProperty("files", int(files.size()));
    RecordProperty("calls", int(reader.calls().size()));
    RecordProperty("lines", check.lines);
    // Each undocumented line names its place, its kind where it is a call, and its form with
    // holes.
    EXPECT_TRUE(check.undocumented.isEmpty())
        << check.undocumented.size()
        << " line(s) the source can print without a row in docs/log-lines.md (holes as <text>, <number>, <figure>, "
           "<function>):\n"
        << check.undocumented.join(QLatin1Char('\n')).toStdString();
    // Each unexplained entry names its place and the text or statement that an entry must match.
    EXPECT_TRUE(check.unexplained.isEmpty())
        << "log calls the reader cannot read (their lines put together elsewhere, or their text not where their "
           "kind has it) and outputs outside any log call: name each in kBuiltCalls or kOtherOutputs with the "
           "lines it prints and why it is read by hand:\n"
        << check.unexplained.join(QLatin1Char('\n')).toStdString();
    // Each stale entry is named by its file and function, and a built call also by its text.
    EXPECT_TRUE(check.stale.isEmpty()) << "entries that name no call of the source any more:\n"
                                       << check.stale.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
