/*
 * Handles the program's start-up chores: reading -h and -v from the command line, printing help
 * and the version banner, building the shell command that reruns a program without a display, and
 * ending the process on a fatal signal. headlessCommand walks up from the program's folder looking
 * for scripts/headless.sh, either directly or through a build tree's CMakeCache.txt, then quotes
 * each path with shellWord. installFatalSignalHandlers must run before a fault for signalHandler
 * to report it. The handler writes one line to stderr, releases the board's I/O and exits.
 */
#include "startup.h"

#include "platform/util_io.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kProgramName = "zav";
constexpr const char* kRevision = "";
constexpr const char* kVersionHeader = "";

constexpr const char* kHeadlessScript = "scripts/headless.sh";

// A word the shell reads as it is, or the word in single quotes.
QString shellWord(const QString& word)
{
    // A word made only of these characters passes through unquoted. An empty word fails the + and
    // gets quotes, becoming ''.
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
    if (kPlain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing escapes inside single quotes, so each ' closes the quote, adds an escaped quote and
    // reopens it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isHeadlessScript(const QString& path)
{
    const QFileInfo script(path);
    // A file of that name that is not executable counts as absent, so the search goes on upward.
    return script.isFile() && script.isExecutable();
}

// The source folder a build tree's CMakeCache.txt names, or empty.
QString sourceFolderOfTree(const QDir& tree)
{
    QFile cache(tree.filePath(QStringLiteral("CMakeCache.txt")));
    if (!cache.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    // Lines are read until the key is found, so CMAKE_HOME_DIRECTORY:INTERNAL=/src/zav gives
    // /src/zav. A tree without the cache or without the key gives empty.
    while (!cache.atEnd()) {
        const QByteArray line = cache.readLine().trimmed();
        if (line.startsWith(key))
            return QString::fromLocal8Bit(line.mid(key.size()));
    }
    return QString();
}

}  // namespace

std::string headlessCommand(const std::string& program, const std::string& root)
{
    const QString programPath = QString::fromStdString(program);
    QString script;
    QString folder = QFileInfo(programPath).absolutePath();
    // Each pass tries folder/scripts/headless.sh, then the script in the source folder named by
    // the folder's CMakeCache.txt. For /src/zav/build/zav it checks /src/zav/build, then /src/zav,
    // and so on up to /, where it stops even if nothing was found.
    for (;;) {
        script = QDir(folder).filePath(QLatin1String(kHeadlessScript));
        if (!isHeadlessScript(script)) {
            const QString source = sourceFolderOfTree(QDir(folder));
            script = source.isEmpty() ? QString() : QDir(source).filePath(QLatin1String(kHeadlessScript));
        }
        if (isHeadlessScript(script) || QDir(folder).isRoot())
            break;
        folder = QFileInfo(folder).path();
    }
    const QString shownScript = isHeadlessScript(script)
                                    ? shellWord(QDir::cleanPath(script))
                                    : QStringLiteral("<checkout>/") + QLatin1String(kHeadlessScript);
    const QString command = shownScript + QLatin1Char(' ') + shellWord(programPath);
    if (root.empty())
        return command.toStdString();
    const QString rootWord = shellWord(QDir::cleanPath(QString::fromStdString(root)));
    return (QStringLiteral("ZAV_ROOT=") + rootWord + QLatin1Char(' ') + command).toStdString();
}

StartupOptions parseStartupOptions(int argc, const char* const* argv)
{
    StartupOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" also counts as a non-option and stops parsing, as in getopt.
        if (arg[0] != '-' || arg[1] == '\0')
            break;  // first non-option: stop
        if (std::strcmp(arg, "--") == 0)
            break;  // end of options
        // Letters sharing a dash are read in turn: -xh reports x and then returns Help, so an
        // illegal letter before the deciding one is still recorded.
        for (const char* letter = arg + 1; *letter; ++letter) {
            switch (*letter) {
            case 'h':
                options.action = StartupOptions::Action::Help;
                return options;
            case 'v':
                options.action = StartupOptions::Action::Version;
                return options;
            default:
                options.illegalLetters.push_back(*letter);
                std::printf("illegal option -- %c\n", *letter);
                std::fflush(stdout);
                break;
            }
        }
    }
    return options;
}

void help()
{
    qDebug("Usage: target [Options]\n");
    qDebug("Options:\n");
    qDebug("  -h                   Display this information\n");
    qDebug("  -v                   Display binary version information\n");
}

void version()
{
    std::printf("%s", kVersionHeader);
    qDebug("%s", kVersionHeader);
    std::printf("\n%s, r.%s %s %s\n", kProgramName, kRevision, __DATE__, __TIME__);
    std::fflush(stdout);
    qDebug("%s, r.%s %s %s\n", kProgramName, kRevision, __DATE__, __TIME__);
}

void installFatalSignalHandlers()
{
    for (int signal : {SIGILL, SIGABRT, SIGSEGV, SIGFPE})
        std::signal(signal, signalHandler);
}

void signalHandler(int signal)
{
    // Only async-signal-safe calls from here on: build the line by hand.
    char line[96];
    size_t length = 0;
    auto append = [&](const char* text) {
        while (*text && length < sizeof line - 1)
            line[length++] = *text++;
    };
    append("##### zav_status_viewer signalHandler, signal : ");
    char digits[12];
    int count = 0;
    // Digits are produced least significant first and copied out in reverse: signal 11 yields
    // '1','1'. A negative number prints as 0.
    unsigned value = signal < 0 ? 0u : static_cast<unsigned>(signal);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && count < int(sizeof digits));
    while (count > 0 && length < sizeof line - 1)
        line[length++] = digits[--count];
    append(" #####\n");
    // The write result is dropped, because a handler has nowhere further to report a failure.
    ssize_t ignored = write(STDERR_FILENO, line, length);
    (void)ignored;
    util_ioExit();
    _exit(-1);
}
