#pragma once

#include <string>
#include <vector>

// What the command line asks for. Options follow POSIX getopt rules: single
// letters after "-", several may share one dash, parsing stops at the first
// argument that does not begin with "-" (a lone "-" included), and "--" ends
// the options. The first of -h and -v wins; an unknown letter is reported and
// otherwise ignored.
struct StartupOptions {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::vector<char> illegalLetters;  // in command-line order, up to the deciding option
};

StartupOptions parseStartupOptions(int argc, const char* const* argv);

// The command that runs the program at `program` (an absolute path) without
// a display, on a screen of its own: scripts/headless.sh of the checkout that
// built it, then the program, both by absolute paths (quoted for the shell
// where they need it), so that it runs from any folder. The checkout is found
// from the program's folder up: a build tree inside the checkout lies below
// its scripts/ folder, any other names the checkout in its CMakeCache.txt.
// Where none is found (a program copied out of its build tree) the script
// is named "<checkout>/scripts/headless.sh", for the reader to complete.
// A program started on a root of its own (ZAV_ROOT) gets a command that
// names that root first, as the line ./run.sh prints does
// ("ZAV_ROOT=<root> <script> <program>"), so that it runs on the same root
// from any folder; `root` is empty for the default root.
std::string headlessCommand(const std::string& program, const std::string& root = std::string());

// The help text (four debug-log lines) and the version banner.
void help();
void version();

// Installs signalHandler for SIGILL, SIGABRT, SIGSEGV and SIGFPE.
void installFatalSignalHandlers();
// Logs the fatal line with async-signal-safe calls, releases the board's I/O
// and ends the process at once with exit code -1.
[[noreturn]] void signalHandler(int signal);
