#include "engine/core/engine_log.h"

#include "platform/util_io.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::mutex g_observerMutex;
std::shared_ptr<EngineLogObserver> g_observer;  // guarded by g_observerMutex
std::atomic<bool> g_hasObserver{false};
std::atomic<bool> g_printing{true};

}  // namespace

void engLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    if (g_printing.load(std::memory_order_relaxed))
        util_print("%s", line);
    if (!g_hasObserver.load(std::memory_order_acquire))
        return;
    std::shared_ptr<EngineLogObserver> observer;
    {
        std::lock_guard<std::mutex> lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer && *observer)
        (*observer)(line);
}

void engLog_setObserver(EngineLogObserver observer)
{
    std::lock_guard<std::mutex> lock(g_observerMutex);
    if (observer)
        g_observer = std::make_shared<EngineLogObserver>(std::move(observer));
    else
        g_observer.reset();
    g_hasObserver.store(g_observer != nullptr, std::memory_order_release);
}

void engLog_setPrinting(bool on)
{
    g_printing.store(on, std::memory_order_relaxed);
}
