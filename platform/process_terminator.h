#pragma once

#include <memory>
#include <vector>

namespace zav::platform {

// Ends the process. The firmware updater and the reboot paths end the process
// through this seam so that tests can observe the request instead of dying.
class ProcessTerminator {
public:
    virtual ~ProcessTerminator() = default;
    // Ends the process at once (no destructors, no exit handlers).
    virtual void terminate(int exitCode) = 0;

    static ProcessTerminator& instance();
    static std::shared_ptr<ProcessTerminator> setInstance(std::shared_ptr<ProcessTerminator> terminator);
};

class ImmediateTerminator : public ProcessTerminator {
public:
    [[noreturn]] void terminate(int exitCode) override;
};

// Test double: remembers the exit codes it was asked for.
class RecordingTerminator : public ProcessTerminator {
public:
    void terminate(int exitCode) override { m_exitCodes.push_back(exitCode); }
    const std::vector<int>& exitCodes() const { return m_exitCodes; }

private:
    std::vector<int> m_exitCodes;
};

}  // namespace zav::platform
