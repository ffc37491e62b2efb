/*
 * Holds the process-wide ProcessTerminator, created on first use as an ImmediateTerminator;
 * setInstance swaps it and returns the one it replaced.
 */
#include "platform/process_terminator.h"

#include <mutex>
#include <unistd.h>

namespace zav::platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<ProcessTerminator> g_instance;  // guarded by g_mutex
}  // namespace

ProcessTerminator& ProcessTerminator::instance()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_instance)
        g_instance = std::make_shared<ImmediateTerminator>();
    return *g_instance;
}

std::shared_ptr<ProcessTerminator> ProcessTerminator::setInstance(std::shared_ptr<ProcessTerminator> terminator)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<ProcessTerminator> previous = std::move(g_instance);
    g_instance = std::move(terminator);
    return previous;
}

void ImmediateTerminator::terminate(int exitCode)
{
    // _exit skips atexit handlers, static destructors and stdio flushing.
    _exit(exitCode);
}

}  // namespace zav::platform
