// zav_case_keeper PROGRAM [ARGUMENTS...]
//
// What keeps a test program's cases from leaving a process behind: ctest
// runs every test program through it (cmake/ZavTestDiscovery.cmake), and it
// runs PROGRAM with its arguments in a child, below itself, then ends as the
// child did (its exit code, or the same signal).
//
// The keeper is the child subreaper of all PROGRAM starts (prctl
// PR_SET_CHILD_SUBREAPER): a process whose parent ends is handed to the
// keeper rather than to init, so every descendant of the cases stays below
// it, whatever process group or session it moved to (a pseudo-terminal's,
// setsid's), and ctest is never among them. When PROGRAM ends, in time, by
// the case watchdog's abort (tests/support/test_support.cpp) or by a crash,
// the keeper ends what still runs below it: each such process is asked to
// end (SIGTERM) and killed when it has not within kGraceMs; the processes a
// killed one leaves come to the keeper and are ended the same way. So no
// process the cases started outlives the run, nor holds ctest's output pipe,
// and with it the verdict, past the case's limit. After a program that ended
// by itself, what it started first gets kSettleMs to end on its own (one it
// killed and did not wait for is gone by then). The keeper names what it
// ended on standard error: "<program>: ended what the cases left running:
// <pid> (<name>), ...".
//
// The keeper takes no process group and no terminal: the cases' own use of
// groups, sessions and terminals stays theirs. A SIGINT, SIGTERM, SIGHUP or
// SIGQUIT the keeper gets is passed on to PROGRAM. It is a small program of
// its own rather than a fork of the test program at its start: that fork
// would cost every test program tens of milliseconds of page-table copies
// and copy-on-write faults of the libraries it has loaded.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long a process below the keeper has to end after its SIGTERM: a
// script's own clean-up then ends what it started (scripts/headless.sh gives
// each of its servers 5 s).
constexpr int kGraceMs = 10000;
// How long what a program that ended by itself started has to end on its own.
constexpr int kSettleMs = 1000;
// How often the keeper looks whether the processes below it ended.
constexpr int kPollMs = 10;
// The exit code when PROGRAM cannot be run, as a shell's.
constexpr int kCannotRunExitCode = 127;

// PROGRAM, read by the signal handlers.
volatile std::sig_atomic_t g_programPid = 0;

// The handler of SIGINT, SIGTERM, SIGHUP and SIGQUIT.
void passOnToTheProgram(int signal)
{
    const pid_t program = static_cast<pid_t>(g_programPid);
    if (program > 0)
        ::kill(program, signal);
}

struct Child {
    pid_t pid;
    std::string name;
};

// A process's parent, state and name from /proc/<pid>/stat, "pid (name)
// state ppid ..." (the name may hold blanks and parentheses itself); false
// when it ended meanwhile.
bool readStat(const char* pid, pid_t* parent, char* state, std::string* name)
{
    const std::string path = std::string("/proc/") + pid + "/stat";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    char text[512];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    const char* open = std::strchr(text, '(');
    const char* close = std::strrchr(text, ')');
    long parentPid = 0;
    if (!open || !close || close < open || std::sscanf(close + 1, " %c %ld", state, &parentPid) != 2)
        return false;
    name->assign(open + 1, close);
    *parent = static_cast<pid_t>(parentPid);
    return true;
}

// The keeper's children that still run: the orphans it adopted (and the
// program, while it runs).
std::vector<Child> runningChildren()
{
    std::vector<Child> children;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        pid_t parent = 0;
        char state = 0;
        std::string name;
        if (readStat(entry->d_name, &parent, &state, &name) && parent == self && state != 'Z')
            children.push_back({static_cast<pid_t>(std::atol(entry->d_name)), name});
    }
    ::closedir(proc);
    return children;
}

// Reaps every child that ended; true while a child is left.
bool reapEnded()
{
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0 || (pid < 0 && errno == EINTR))
            continue;
        return pid == 0;  // -1 with ECHILD: none left
    }
}

// Reaps the children as they end, for at most ms; true when none is left.
bool awaitNoChildren(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (reapEnded()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(kPollMs * 1000);
    }
    return true;
}

// Ends every process below the keeper: each child is asked to end and
// killed when it has not within the grace; what a killed one leaves comes to
// the keeper and is ended in the next round. Returns them, "<pid> (<name>)".
std::vector<std::string> endEverythingBelow()
{
    std::vector<std::string> ended;
    std::set<pid_t> asked;
    while (reapEnded()) {
        for (const Child& child : runningChildren())
            if (asked.insert(child.pid).second) {
                ended.push_back(std::to_string(child.pid) + " (" + child.name + ")");
                ::kill(child.pid, SIGTERM);
            }
        if (!awaitNoChildren(kGraceMs))
            for (const Child& child : runningChildren())
                ::kill(child.pid, SIGKILL);
    }
    return ended;
}

// Ends the keeper by the signal that ended the program, for ctest to report
// as it would have; without a core file of the keeper's own.
[[noreturn]] void endBySignal(int signal)
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), signal);
    ::_exit(128 + signal);
}

// Runs the program in the child: it ends with the keeper, whatever ends the
// keeper (a fork does not hand on the subreaper's part).
[[noreturn]] void runTheProgram(pid_t keeper, char** argv)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != keeper)
        ::_exit(kCannotRunExitCode);
    ::execvp(argv[0], argv);
    std::fprintf(stderr, "zav_case_keeper: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(kCannotRunExitCode);
}

// Waits for the program, reaping the orphans the keeper adopts meanwhile
// (a case that waits for a process to vanish would see its zombie).
int awaitTheProgram(pid_t program)
{
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid == program)
            return status;
        if (pid < 0 && errno != EINTR) {
            std::fprintf(stderr, "zav_case_keeper: lost the program (%s)\n", std::strerror(errno));
            return W_EXITCODE(kCannotRunExitCode, 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zav_case_keeper PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "zav_case_keeper: cannot adopt what %s starts: %s\n", argv[1], std::strerror(errno));
        return kCannotRunExitCode;
    }
    std::signal(SIGCHLD, SIG_DFL);  // the keeper waits for its children, whatever its parent ignored
    const pid_t keeper = ::getpid();
    const pid_t program = ::fork();
    if (program < 0) {
        std::fprintf(stderr, "zav_case_keeper: cannot start %s: %s\n", argv[1], std::strerror(errno));
        return kCannotRunExitCode;
    }
    if (program == 0)
        runTheProgram(keeper, argv + 1);

    g_programPid = program;
    struct sigaction action {};
    action.sa_handler = passOnToTheProgram;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // its line may find ctest gone

    const int status = awaitTheProgram(program);
    const bool exited = WIFEXITED(status);
    if (exited)
        awaitNoChildren(kSettleMs);
    const std::vector<std::string> ended = endEverythingBelow();
    if (!ended.empty()) {
        const char* slash = std::strrchr(argv[1], '/');
        std::string line = std::string(slash ? slash + 1 : argv[1]) + ": ended what the cases left running: ";
        for (size_t i = 0; i < ended.size(); ++i)
            line += (i ? ", " : "") + ended[i];
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    if (!exited)
        endBySignal(WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL);
    return WEXITSTATUS(status);
}
