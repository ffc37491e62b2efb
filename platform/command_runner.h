#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zav::platform {

// A device command: a program and its arguments, each argument one argv entry.
// Nothing is ever passed through a shell, so text from outside (a file name, a
// network name) can never change what runs.
struct Command {
    std::string program;
    std::vector<std::string> args;
    // Indexes into args of secrets (a key, a password): toString() shows them
    // as "<hidden>", so no log line carries them.
    std::vector<size_t> hiddenArgs = {};

    // "program arg1 arg2" for log lines; arguments with spaces are quoted.
    std::string toString() const;
    bool operator==(const Command& other) const { return program == other.program && args == other.args; }
};

struct CommandResult {
    bool started = false;  // the program could be started at all
    int exitCode = -1;     // its exit code; -1 when it did not end normally
    std::string output;    // standard output and standard error, merged

    bool ok() const { return started && exitCode == 0; }

    // A program that ran and ended with that exit code.
    static CommandResult exited(int code, std::string output = {})
    {
        CommandResult result;
        result.started = true;
        result.exitCode = code;
        result.output = std::move(output);
        return result;
    }
};

// Runs device commands. The process-wide runner is chosen at start-up: the
// device runner on the device, the desktop runner elsewhere; tests install a
// RecordingRunner.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;

    // Runs the command and waits for it at most timeoutMs (then it is killed).
    virtual CommandResult run(const Command& command, int timeoutMs = 30000) = 0;

    CommandResult run(std::string program, std::vector<std::string> args, int timeoutMs = 30000)
    {
        return run(Command{std::move(program), std::move(args)}, timeoutMs);
    }

    // Whether run() would really start this command here, rather than only
    // log it ("would run: ...") or record it. Code that starts a long-lived
    // program itself (the viewer's DeviceProcess) asks this first; when the
    // answer is no it lets run() answer for the program instead.
    virtual bool runsForReal(const Command& command) const
    {
        (void)command;
        return true;
    }

    static CommandRunner& instance();
    // Replaces the process-wide runner; returns the previous one.
    static std::shared_ptr<CommandRunner> setInstance(std::shared_ptr<CommandRunner> runner);
};

// Starts the program for real (fork + execvp, no shell) and collects its
// output. Used on the device, and by the desktop runner for harmless commands.
class SystemRunner : public CommandRunner {
public:
    using CommandRunner::run;
    CommandResult run(const Command& command, int timeoutMs = 30000) override;
};

// The desktop default: device commands (reboot, mount, umount, mkfs.vfat,
// udhcpc, route, ifconfig, the install tools, ...) are only logged as
// "would run: ..." and answered as successful; only programs on the harmless
// list, and the desktop root's stand-ins of the install tools (files directly
// in DevicePaths::map("/usr/local/quarn/bin")), are really run.
class DesktopRunner : public CommandRunner {
public:
    DesktopRunner();
    using CommandRunner::run;
    CommandResult run(const Command& command, int timeoutMs = 30000) override;
    bool runsForReal(const Command& command) const override;

    // Adds a program (by its base name) that may really run on a desktop.
    void allowHarmless(const std::string& program);
    bool isHarmless(const std::string& program) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_harmless;  // guarded by m_mutex
    SystemRunner m_system;
};

// Test double: records every command and answers from a script. Programs
// passed to allowReal() are the exception: run() starts them for real (and
// records them), and runsForReal() says so.
class RecordingRunner : public CommandRunner {
public:
    using CommandRunner::run;
    CommandResult run(const Command& command, int timeoutMs = 30000) override;
    bool runsForReal(const Command& command) const override;

    // Lets a program (by its full name or base name) really run.
    void allowReal(const std::string& program);

    // The answer for a program (matched by its full name or base name);
    // unscripted programs answer {started, exit code 0, no output}.
    void script(const std::string& program, CommandResult result);
    // A handler that decides the answer from the whole command.
    void script(std::function<CommandResult(const Command&)> handler);

    std::vector<Command> commands() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Command> m_commands;                               // guarded by m_mutex
    std::vector<std::pair<std::string, CommandResult>> m_answers;  // guarded by m_mutex
    std::function<CommandResult(const Command&)> m_handler;        // guarded by m_mutex
    std::set<std::string> m_real;                                  // guarded by m_mutex
    SystemRunner m_system;
};

// Replaces the process-wide runner for one scope (tests).
class ScopedCommandRunner {
public:
    explicit ScopedCommandRunner(std::shared_ptr<CommandRunner> runner)
        : m_previous(CommandRunner::setInstance(std::move(runner)))
    {}
    ~ScopedCommandRunner() { CommandRunner::setInstance(m_previous); }
    ScopedCommandRunner(const ScopedCommandRunner&) = delete;
    ScopedCommandRunner& operator=(const ScopedCommandRunner&) = delete;

private:
    std::shared_ptr<CommandRunner> m_previous;
};

}  // namespace zav::platform
