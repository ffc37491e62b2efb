// The product itself, built as this tree is built (plain, ASan+UBSan or
// TSan), on a demo root, with a driver preloaded into it
// (product_walk_driver.cpp) that lets the demo stream, launches a two-signal
// chart, opens the power chart for a while (ZAV_WALK_POWER_CHART_MS, handed
// on from this program's environment) and goes back, enters every page of the page stack, shows every page and popup
// inside them, runs a menu of an ECU reprogramming package and leaves a line
// edit focused; then SIGTERM stops it. Every line the product printed must
// have its row in docs/log-lines.md. The walk runs in the sanitizer trees
// and fails on a non-zero exit and on any
// sanitizer report that comes from the product's own code: every memory
// error, undefined behaviour and unsuppressed data race, and every leak whose
// allocation was made by the product (leaks that Qt, fontconfig and the other
// libraries make for their own use are theirs). In every tree, a shorter run
// stops the product with only the line edit focused.
#include "demo_product.h"
#include "product_walk.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One stack frame as the test asks the sanitizers to print it (see
// kStackTraceFormat): "#<n> <pc> in <function> <location> {<module>}".
const QRegularExpression kFrame(QStringLiteral(R"(^\s*#\d+ 0x[0-9a-f]+ (?:in )?(.*) \{(.*)\}\s*$)"));
constexpr char kStackTraceFormat[] = "    #%n %p %F %L {%m}";

bool isRuntimeModule(const QString& module)
{
    // The sanitizer runtimes, the C and C++ runtimes: the allocation was asked
    // for by the frame below them.
    static const QRegularExpression runtime(QStringLiteral(R"((^|/)lib(asan|lsan|tsan|ubsan|stdc\+\+|c|m|gcc_s)\.so)"));
    return runtime.match(module).hasMatch();
}

// The sanitizers print a module's path as the process mapped it.
bool isSameFile(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// The driver's lines of a walk's output ("walk: ...").
QList<QByteArray> walkLines(const QByteArray& output)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("walk: "))
            lines << line;
    return lines;
}

// The walk's failed steps: every line that names a widget the walk did not
// find or an event it waited for that never came.
QList<QByteArray> failedSteps(const QByteArray& output)
{
    QList<QByteArray> failed;
    for (const QByteArray& line : walkLines(output))
        if (line.startsWith(zav::walk::kFailureLine))
            failed << line;
    return failed;
}

// What the product printed of a walk's output: without the driver's "walk: "
// lines, empty lines and the sanitizers' reports (from the rule of "=" above
// a report, or its "==<pid>==" line, to its SUMMARY line), which the walk
// judges itself.
QByteArray productLines(const QByteArray& output)
{
    static const QRegularExpression reportStart(QStringLiteral(R"(^(=+|==\d+==.*)$)"));
    QByteArray lines;
    bool inReport = false;
    for (const QByteArray& line : output.split('\n')) {
        if (!inReport && reportStart.match(QString::fromUtf8(line)).hasMatch())
            inReport = true;
        if (inReport) {
            inReport = !line.startsWith("SUMMARY: ");
            continue;
        }
        if (!line.isEmpty() && !line.startsWith("walk: "))
            lines += line + '\n';
    }
    return lines;
}

}  // namespace

// The sanitizer reports of one run, sorted by whose code they come from.
struct SanitizerReports {
    QStringList product;    // reports the product's own code is behind
    QStringList libraries;  // leaks made by a library for its own use

    // productModule is the path of the product's executable as the
    // sanitizers print it.
    static SanitizerReports parse(const QString& output, const QString& productModule)
    {
        SanitizerReports reports;
        const QStringList lines = output.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (line.contains(QLatin1String("runtime error:")) ||
                line.contains(QLatin1String("ERROR: AddressSanitizer")) ||
                line.contains(QLatin1String("WARNING: ThreadSanitizer")) ||
                line.contains(QLatin1String("ERROR: ThreadSanitizer"))) {
                reports.product.append(line.trimmed());
                continue;
            }
            if (!line.startsWith(QLatin1String("Direct leak")) && !line.startsWith(QLatin1String("Indirect leak")))
                continue;
            // The first frame outside the runtimes made the allocation.
            QString owner;
            QString site;
            for (int f = i + 1; f < lines.size() && owner.isEmpty(); ++f) {
                const QRegularExpressionMatch frame = kFrame.match(lines[f]);
                if (!frame.hasMatch())
                    break;
                if (isRuntimeModule(frame.captured(2)))
                    continue;
                owner = frame.captured(2);
                site = frame.captured(1);
            }
            const QString summary = line.trimmed() + QStringLiteral(" at ") + site;
            if (isSameFile(owner, productModule))
                reports.product.append(summary);
            else
                reports.libraries.append(summary);
        }
        return reports;
    }
};

// The sorting itself, on reports as the sanitizers print them.
TEST(ProductWalk, SanitizerReportsAreSortedByTheirOwner)
{
    const QString zav = QStringLiteral("/build/zav/status_viewer/zav");
    struct Case {
        const char* name;
        const char* output;
        int product;
        int libraries;
    };
    const Case cases[] = {
        {"a clean run", "walk: done\nSave - ./data/x.bin\n", 0, 0},
        {"undefined behaviour",
         "../zav/status_viewer/gui/visualization/chartpagewiring.h:60:28: runtime error: signed integer overflow: "
         "-2147483648 - 10000 cannot be represented in type 'int'\n",
         1, 0},
        {"use after free",
         "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x6 at pc 0x5 bp 0x7 sp 0x7\n"
         "READ of size 8 at 0x6 thread T0\n",
         1, 0},
        {"a data race", "WARNING: ThreadSanitizer: data race (pid=7)\n", 1, 0},
        {"a leak of the product, through operator new",
         "Direct leak of 72 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x7f01 in operator new(unsigned long) ../../src/libsanitizer/asan/asan_new_delete.cpp:95 "
         "{/lib/x86_64-linux-gnu/libasan.so.8}\n"
         "    #1 0x5501 in visual_makeFrameRecord engine/visual/visual_task.cpp:377 {/build/zav/status_viewer/zav}\n"
         "    #2 0x7f02 in start_thread {/lib/x86_64-linux-gnu/libc.so.6}\n",
         1, 0},
        {"a leak of the product, through the C++ library",
         "Indirect leak of 31 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x7f01 in operator new(unsigned long) {/lib/x86_64-linux-gnu/libasan.so.8}\n"
         "    #1 0x7f03 in std::__cxx11::basic_string::_M_create {/lib/x86_64-linux-gnu/libstdc++.so.6}\n"
         "    #2 0x5502 in Comp_postValue engine/storage/compress.cpp:88 {/build/zav/status_viewer/zav}\n",
         1, 0},
        {"leaks of fontconfig and Qt for their own use",
         "Direct leak of 160 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x7f01 in malloc {/lib/x86_64-linux-gnu/libasan.so.8}\n"
         "    #1 0x7f04 in FcPatternCreate {/lib/x86_64-linux-gnu/libfontconfig.so.1}\n"
         "    #2 0x5503 in main status_viewer_main.cpp:100 {/build/zav/status_viewer/zav}\n"
         "\n"
         "Indirect leak of 24 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x7f01 in operator new(unsigned long) {/lib/x86_64-linux-gnu/libasan.so.8}\n"
         "    #1 0x7f05 in QFactoryLoader::instance {/lib/x86_64-linux-gnu/libQt5Core.so.5}\n",
         0, 2},
    };
    for (const Case& c : cases) {
        const SanitizerReports reports = SanitizerReports::parse(QString::fromUtf8(c.output), zav);
        EXPECT_EQ(reports.product.size(), c.product) << c.name << "\n" << reports.product.join('\n').toStdString();
        EXPECT_EQ(reports.libraries.size(), c.libraries) << c.name;
    }
}

// What the log-lines check gets of a walk: the product's lines alone.
TEST(ProductWalk, TheProductsLinesLeaveTheWalkAndTheSanitizerReportsOut)
{
    const QByteArray output =
        "walk: menu page shown\n"
        "EXT_MODULE_ADD\n"
        "=================================================================\n"
        "==7==ERROR: LeakSanitizer: detected memory leaks\n"
        "\n"
        "Direct leak of 160 byte(s) in 1 object(s) allocated from:\n"
        "    #0 0x7f01 in malloc {/lib/x86_64-linux-gnu/libasan.so.8}\n"
        "\n"
        "SUMMARY: AddressSanitizer: 160 byte(s) leaked in 1 allocation(s).\n"
        "Save - ./data/x.bin\n"
        "walk: done\n";
    EXPECT_EQ(productLines(output).toStdString(), "EXT_MODULE_ADD\nSave - ./data/x.bin\n");
}

// The walk's failures are found among its lines, and only there: a wait that
// ran out, and a widget the walk did not find.
TEST(ProductWalk, AWalksFailedStepsAreFoundAmongItsLines)
{
    const QByteArray output = QByteArray(
                                  "walk: menu page shown\n"
                                  "walk: page 3 entered, page 3 shown\n") +
                              zav::walk::kFailureLine + "a display tick on page 3 never came within 60 s\n" +
                              zav::walk::kStoppedLine + "\n" + "the product's own line: failed: to open\n" +
                              zav::walk::kFailureLine + "no power page\n";
    EXPECT_EQ(failedSteps(output), (QList<QByteArray>{QByteArray(zav::walk::kFailureLine) +
                                                          "a display tick on page 3 never came within 60 s",
                                                      QByteArray(zav::walk::kFailureLine) + "no power page"}));
    EXPECT_EQ(walkLines(output).size(), 5);
    EXPECT_TRUE(failedSteps("walk: menu page shown\nwalk: done\n").isEmpty());
}

#if defined(ZAV_EXECUTABLE) && defined(ZAV_WALK_DRIVER)
namespace {

#ifdef ZAV_SANITIZED
constexpr bool kSanitizedTree = true;
#else
constexpr bool kSanitizedTree = false;
#endif

// One run of the product with the driver preloaded: started on a fresh demo
// root, walked (walk is the driver's ZAV_WALK: "pages" or "focus"), then
// stopped with SIGTERM once the walk is done or has stopped.
struct ProductRun {
    QByteArray output;
    bool walked = false;  // "walk: done" came while the product ran
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;

    // For a failure's message: every line of the walk, which names the step
    // that failed, then the end of the product's output.
    QByteArray told() const
    {
        return "the walk's lines:\n" + walkLines(output).join('\n') +
               "\n\nthe product's output, its last 6000 bytes:\n" + output.right(6000);
    }
    bool focused() const
    {
        return QRegularExpression(QStringLiteral(R"(walk: focused \S+ \S+ on page \d+: yes)"))
            .match(QString::fromUtf8(output))
            .hasMatch();
    }

    static ProductRun walk(const QString& walk)
    {
        ProductRun run;
        QTemporaryDir root;
        const QString prepared = root.isValid() ? zav::test::prepareDemoRoot(root.path()) : root.errorString();
        if (!prepared.isEmpty()) {
            run.output = prepared.toLocal8Bit();
            return run;
        }

        QProcessEnvironment environment = zav::test::demoProductEnvironment(root.path());
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZAV_WALK_DRIVER));
        environment.insert(QStringLiteral("ZAV_WALK"), walk);
        if (walk == QLatin1String("pages")) {
            // A package of one function menu, which the walk runs at its end.
            const QString package = root.filePath(QStringLiteral("home/orva/reprogram/sd/1"));
            QFile descriptor(package + QStringLiteral("/reprogram_policy.xml"));
            if (!QDir().mkpath(package) || !descriptor.open(QIODevice::WriteOnly) ||
                descriptor.write("<p><Name>BCM</Name><Menu><ID>3</ID><Name>Flash</Name><FunctionNumber/></Menu></p>") <
                    0) {
                run.output = "the ECU package could not be written";
                return run;
            }
            descriptor.close();
            environment.insert(QStringLiteral("ZAV_WALK_ECU_PACKAGE"), package);
        }
        // On top of what the caller asked of the sanitizers: frames that name
        // their module, so that a report can be put down to the product or to
        // a library; the driver ahead of the ASan runtime in the preload
        // order; the leak check on even where the caller turned it off for
        // test programs, its leaks sorted here rather than turned into the
        // exit code (the libraries have theirs); under TSan, Qt's own reports suppressed and
        // the accesses the uninstrumented Qt libraries make themselves not
        // tracked.
        const QString format = QStringLiteral("stack_trace_format='%1'").arg(QLatin1String(kStackTraceFormat));
        const auto addOptions = [&](const char* name, const QStringList& options) {
            const QString key = QLatin1String(name);
            environment.insert(key, (QStringList{environment.value(key)} + options).join(QLatin1Char(':')));
        };
        addOptions("ASAN_OPTIONS",
                   {format, QStringLiteral("verify_asan_link_order=0"), QStringLiteral("detect_leaks=1")});
        addOptions("LSAN_OPTIONS", {format, QStringLiteral("exitcode=0")});
        addOptions("UBSAN_OPTIONS", {format, QStringLiteral("print_stacktrace=1")});
        addOptions("TSAN_OPTIONS", {format,
                                    QStringLiteral("suppressions=" ZAV_SOURCE_DIR
                                                   "/tests/zav/status_viewer/gui/shell/product_tsan.supp"),
                                    QStringLiteral("ignore_noninstrumented_modules=1")});

        QProcess zav;
        zav.setProcessEnvironment(environment);
        zav.setProcessChannelMode(QProcess::MergedChannels);
        zav.start(QStringLiteral(ZAV_EXECUTABLE), QStringList());
        if (!zav.waitForStarted(zav::test::kEventWaitMs)) {
            run.output = "zav did not start";
            return run;
        }
        // The walk goes on as long as it reports its steps: its next line is
        // an event that must come, within the longest the walk may go without
        // one (product_walk.h) and the limit of a wait beyond it. A walk that
        // failed a wait has stopped.
        const int quietLimitMs = zav::walk::quietLimitMs() + zav::test::kEventWaitMs;
        QElapsedTimer quiet;
        quiet.start();
        qsizetype lines = 0;
        while (!run.output.contains("walk: done") && !run.output.contains(zav::walk::kStoppedLine) &&
               zav.state() != QProcess::NotRunning && quiet.elapsed() < quietLimitMs) {
            zav.waitForReadyRead(50);
            run.output += zav.readAll();
            const qsizetype now = run.output.count("walk: ");
            if (now != lines) {
                lines = now;
                quiet.restart();
            }
        }
        run.walked = run.output.contains("walk: done") && zav.state() == QProcess::Running;
        zav.terminate();
        run.finished = zav.waitForFinished(zav::test::kEventWaitMs);
        run.output += zav.readAll();
        if (!run.finished)
            zav.kill();
        run.exitStatus = zav.exitStatus();
        run.exitCode = zav.exitCode();
        return run;
    }
};

}  // namespace

// The product built with ASan+UBSan (or TSan, through scripts/tsan.sh) walks
// every page and popup, ends with a line edit focused, and neither its own
// code nor its end gives any sanitizer report.
TEST(ProductWalk, EveryPageAndPopupThenSigtermWithALineEditFocused)
{
    if (!kSanitizedTree)
        GTEST_SKIP() << "the walk looks for sanitizer reports: it runs in the ASan+UBSan and TSan trees "
                        "(-DZAV_ASAN=ON, -DZAV_TSAN=ON)";
    const ProductRun run = ProductRun::walk(QStringLiteral("pages"));
    EXPECT_TRUE(failedSteps(run.output).isEmpty()) << run.told().constData();
    EXPECT_TRUE(run.walked) << run.told().constData();
    EXPECT_TRUE(run.output.contains("VISUAL: connected")) << run.told().constData();
    EXPECT_TRUE(run.output.contains("walk: preset of 2 signals launched")) << run.told().constData();
    EXPECT_TRUE(run.output.contains("walk: power chart of 2 signals launched on page 9")) << run.told().constData();
    EXPECT_TRUE(run.output.contains("walk: power chart left for page 15")) << run.told().constData();
    EXPECT_TRUE(run.output.contains("walk: page 15 entered")) << run.told().constData();
    EXPECT_TRUE(run.output.contains("walk: ECU run ended")) << run.told().constData();
    // The walk waited for the window's display tick on every page: a missing
    // display timer is one of the failed steps above.
    EXPECT_TRUE(run.focused()) << run.told().constData();
    ASSERT_TRUE(run.finished) << run.told().constData();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.told().constData();
    EXPECT_EQ(run.exitCode, 0) << run.told().constData();

    // A chart launch, the power chart, every page and popup and an ECU
    // reprogramming run: every line has its row in docs/log-lines.md.
    EXPECT_TRUE(zav::test::everyLineHasItsRow(productLines(run.output)));

    const SanitizerReports reports = SanitizerReports::parse(QString::fromUtf8(run.output),
                                                             QStringLiteral(ZAV_EXECUTABLE));
    EXPECT_TRUE(reports.product.isEmpty()) << reports.product.join('\n').toStdString() << "\n"
                                           << run.output.right(20000).constData();
    for (const QString& leak : reports.libraries)
        std::printf("[ library ] %s\n", leak.toLocal8Bit().constData());
    std::printf("[ figure ] %lld pages and popups shown; %lld reports of the product, %lld leaks of libraries\n",
                static_cast<long long>(run.output.count("walk: page ") + run.output.count("walk: inner page ") +
                                       run.output.count("walk: popup ")),
                static_cast<long long>(reports.product.size()), static_cast<long long>(reports.libraries.size()));
}

// SIGTERM while the preset search field has the focus and the on-screen
// keyboard is open: the window's end runs its focus changes, and the product
// ends with status 0 in every build (it used to end on SIGSEGV).
TEST(ProductWalk, SigtermWithALineEditFocusedEndsWithStatusZero)
{
    const ProductRun run = ProductRun::walk(QStringLiteral("focus"));
    EXPECT_TRUE(failedSteps(run.output).isEmpty()) << run.told().constData();
    EXPECT_TRUE(run.walked) << run.told().constData();
    EXPECT_TRUE(run.focused()) << run.told().constData();
    ASSERT_TRUE(run.finished) << run.told().constData();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.told().constData();
    EXPECT_EQ(run.exitCode, 0) << run.told().constData();
    EXPECT_FALSE(run.output.contains("signalHandler")) << run.told().constData();
    EXPECT_TRUE(zav::test::everyLineHasItsRow(productLines(run.output)));
}
#endif
