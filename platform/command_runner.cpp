/*
 * Runs device commands through one process-wide CommandRunner, built on first use by build type
 * and replaceable with setInstance. SystemRunner forks and execs the program directly, sends
 * stdout and stderr into one pipe, reads it until end of output or the deadline, then reaps the
 * child. DesktopRunner passes harmless programs and programs directly in the mapped install-tools
 * folder to its SystemRunner, and only logs the rest while reporting success. RecordingRunner
 * records each command and answers from a handler, from per-program answers or with a default
 * success, unless the program was allowed to run for real.
 */
#include "platform/command_runner.h"

#include <algorithm>

#include "platform/device_paths.h"
#include "platform/util_io.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zav::platform {

namespace {

std::mutex g_instanceMutex;
std::shared_ptr<CommandRunner> g_instance;  // guarded by g_instanceMutex

std::string baseName(const std::string& program)
{
    // "/usr/bin/echo" gives "echo", a name without a slash comes back whole, and a trailing slash
    // gives an empty name.
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

std::string quoted(const std::string& text)
{
    // Text is left bare only when it is non-empty and has no space, tab or quote: "it's" becomes
    // "\"it's\"" and "" becomes "\"\"", while a lone backslash in otherwise bare text stays
    // unescaped.
    if (!text.empty() && text.find_first_of(" \t\"'") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::shared_ptr<CommandRunner> makeDefaultRunner()
{
#ifdef ZAV_DEVICE_BUILD
    return std::make_shared<SystemRunner>();
#else
    return std::make_shared<DesktopRunner>();
#endif
}

}  // namespace

std::string Command::toString() const
{
    std::string text = quoted(program);
    for (size_t i = 0; i < args.size(); ++i) {
        // Hidden indexes are matched against positions in args, so an index past the end hides
        // nothing.
        const bool hidden = std::find(hiddenArgs.begin(), hiddenArgs.end(), i) != hiddenArgs.end();
        text += " " + (hidden ? std::string("<hidden>") : quoted(args[i]));
    }
    return text;
}

CommandRunner& CommandRunner::instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // A null runner left by setInstance(nullptr) is replaced by a fresh default on the next call.
    if (!g_instance)
        g_instance = makeDefaultRunner();
    // The reference outlives the lock and stays valid only while g_instance, or whoever holds the
    // pointer setInstance returned, keeps the runner alive.
    return *g_instance;
}

std::shared_ptr<CommandRunner> CommandRunner::setInstance(std::shared_ptr<CommandRunner> runner)
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    std::shared_ptr<CommandRunner> previous = std::move(g_instance);
    g_instance = std::move(runner);
    return previous;
}

CommandResult SystemRunner::run(const Command& command, int timeoutMs)
{
    CommandResult result;
    // An empty program returns started false and exit code -1 without forking.
    if (command.program.empty())
        return result;

    std::vector<char*> argv;
    // Room for the program name, each argument and the terminating null that execvp needs; the
    // pointers stay valid because command outlives the call.
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& arg : command.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    // Reports an exec failure from the child to the parent.
    int execFds[2];
    // The write end is close-on-exec, so a successful exec closes it and the parent reads end of
    // file, while a failed exec leaves it open for the child to send errno.
    if (pipe2(execFds, O_CLOEXEC) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return result;
    }

    const pid_t pid = fork();
    if (pid < 0) {
        // On fork failure all four pipe ends are closed so nothing leaks.
        for (int fd : {pipeFds[0], pipeFds[1], execFds[0], execFds[1]})
            close(fd);
        return result;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        dup2(pipeFds[1], STDOUT_FILENO);
        // Both streams share one pipe, so output holds them merged in the order the child wrote
        // them.
        dup2(pipeFds[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);  // dup2 keeps only the copy on 0
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        execvp(argv[0], argv.data());
        const int error = errno;
        ssize_t ignored = write(execFds[1], &error, sizeof error);
        (void)ignored;
        // _exit skips the parent's copied exit handlers and stdio buffers; 127 is only the status,
        // since started already reports the failure.
        _exit(127);
    }

    close(pipeFds[1]);
    // The parent must drop its write ends first, or its reads below would never see end of file.
    close(execFds[1]);
    int execError = 0;
    // A full errno value means exec failed; end of file (zero bytes) means exec succeeded and
    // started is true.
    result.started = read(execFds[0], &execError, sizeof execError) != sizeof execError;
    close(execFds[0]);

    // With timeoutMs of 0 or less the first pass finds no time left, so the child is killed at
    // once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{pipeFds[0], POLLIN, 0};
        // Each poll waits only for the time still left, so repeated reads and interrupted polls
        // never stretch past the deadline.
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            // A poll error other than EINTR stops reading without counting as a timeout.
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 means every writer closed the pipe; a read error other than EINTR also ends
        // reading.
        break;  // end of output
    }
    close(pipeFds[0]);

    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    // Reaping the child keeps it from staying a zombie; EINTR is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout or death by signal leaves exitCode at -1.
    if (!timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

DesktopRunner::DesktopRunner() : m_harmless{"true", "false", "echo", "printf", "sync", "sleep"} {}

void DesktopRunner::allowHarmless(const std::string& program)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored by base name, so allowing "/bin/ls" also lets "ls" or any other path ending in "ls"
    // run.
    m_harmless.insert(baseName(program));
}

bool DesktopRunner::isHarmless(const std::string& program) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_harmless.count(baseName(program)) != 0;
}

namespace {

// A program inside the desktop root's install-tools folder is the root's own
// stand-in of a device tool (scripts/prepare-root.sh), never the real one.
bool isRootStandIn(const std::string& program)
{
    const std::string root = DevicePaths::root();
    // Off the device root is non-empty; a path containing "/../" is refused so it cannot start
    // inside the tools folder and climb out of it.
    if (root.empty() || program.find("/../") != std::string::npos)
        return false;
    const std::string tools = DevicePaths::map(kInstallToolsDir) + '/';
    // Only direct children count: with root "/r", "/r/usr/local/quarn/bin/x" passes but
    // "/r/usr/local/quarn/bin/sub/x" does not.
    return program.compare(0, tools.size(), tools) == 0 && program.find('/', tools.size()) == std::string::npos;
}

}  // namespace

bool DesktopRunner::runsForReal(const Command& command) const
{
    return isHarmless(command.program) || isRootStandIn(command.program);
}

CommandResult DesktopRunner::run(const Command& command, int timeoutMs)
{
    if (runsForReal(command))
        return m_system.run(command, timeoutMs);
    // Anything not run for real is only logged and answered as started with exit code 0 and no
    // output.
    util_print("would run: %s", command.toString().c_str());
    CommandResult result;
    result.started = true;
    result.exitCode = 0;
    return result;
}

bool RecordingRunner::runsForReal(const Command& command) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Names are kept as given, so a registered base name matches any path with it, but a
    // registered full path matches only that exact path.
    return m_real.count(command.program) != 0 || m_real.count(baseName(command.program)) != 0;
}

void RecordingRunner::allowReal(const std::string& program)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_real.insert(program);
}

CommandResult RecordingRunner::run(const Command& command, int timeoutMs)
{
    if (runsForReal(command)) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.push_back(command);
        }
        return m_system.run(command, timeoutMs);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.push_back(command);
    // A handler takes precedence over every per-program answer; it is called with m_mutex held, so
    // it must not call back into this runner.
    if (m_handler)
        return m_handler(command);
    // Answers are searched in the order scripted and the first match wins, so scripting the same
    // program twice keeps the earlier answer.
    for (const auto& [program, answer] : m_answers) {
        if (program == command.program || program == baseName(command.program))
            return answer;
    }
    CommandResult ok;
    ok.started = true;
    ok.exitCode = 0;
    return ok;
}

void RecordingRunner::script(const std::string& program, CommandResult result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.emplace_back(program, std::move(result));
}

void RecordingRunner::script(std::function<CommandResult(const Command&)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<Command> RecordingRunner::commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void RecordingRunner::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.clear();
}

}  // namespace zav::platform
