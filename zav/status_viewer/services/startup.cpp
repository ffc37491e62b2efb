#include "startup.h"

#include "platform/util_io.h"

#include <QDebug>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kProgramName = "zav";
constexpr const char* kRevision = "";
constexpr const char* kVersionHeader = "";

}  // namespace

StartupOptions parseStartupOptions(int argc, const char* const* argv)
{
    StartupOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            break;  // first non-option: stop
        if (std::strcmp(arg, "--") == 0)
            break;  // end of options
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
    unsigned value = signal < 0 ? 0u : static_cast<unsigned>(signal);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && count < int(sizeof digits));
    while (count > 0 && length < sizeof line - 1)
        line[length++] = digits[--count];
    append(" #####\n");
    ssize_t ignored = write(STDERR_FILENO, line, length);
    (void)ignored;
    util_ioExit();
    _exit(-1);
}
