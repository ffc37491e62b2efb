#include "platform/device_paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace zav::platform {

namespace {

std::mutex g_mutex;
bool g_rootSet = false;
std::string g_root;          // guarded by g_mutex
std::string g_deviceAppDir;  // guarded by g_mutex

// A root as it is kept: without a trailing slash, and a relative one made
// absolute against the working folder of the moment. The root is first read
// before a desktop start enters its working folder inside the root, so a
// relative ZAV_ROOT names a folder of the one the process started in.
std::string keptRoot(std::string root)
{
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root.empty() || root.front() == '/')
        return root;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(root, error);
    return error ? root : absolute.string();
}

std::string defaultRoot()
{
    if (const char* env = std::getenv("ZAV_ROOT"); env && *env)
        return env;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.zav/root";
}

std::string currentRoot()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_rootSet) {
        g_root = keptRoot(defaultRoot());
        g_rootSet = true;
    }
    return g_root;
}

}  // namespace

bool DevicePaths::isDevice()
{
#ifdef ZAV_DEVICE_BUILD
    return true;
#else
    return false;
#endif
}

std::string DevicePaths::root()
{
    if (isDevice())
        return {};
    return currentRoot();
}

void DevicePaths::setRoot(std::string root)
{
    root = keptRoot(std::move(root));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_root = std::move(root);
    g_rootSet = true;
}

std::string DevicePaths::map(std::string_view devicePath)
{
    if (devicePath.empty())
        return workDir();
    if (devicePath.front() != '/') {
        std::string relative(devicePath);
        if (relative.rfind("./", 0) == 0)
            relative.erase(0, 2);
        return workDir() + "/" + relative;
    }
    if (isDevice())
        return std::string(devicePath);
    return currentRoot() + std::string(devicePath);
}

std::string DevicePaths::devicePath(std::string_view path)
{
    if (isDevice())
        return std::string(path);
    const std::string root = currentRoot();
    // A root of "/" maps every path onto itself already.
    if (root.size() <= 1 || path.compare(0, root.size(), root) != 0)
        return std::string(path);
    const std::string_view rest = path.substr(root.size());
    if (rest.empty() || rest == "/")
        return "/";
    // "<root>x/..." is a neighbour of the root, not inside it.
    return rest.front() == '/' ? std::string(rest) : std::string(path);
}

std::string DevicePaths::appDir()
{
    if (isDevice()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_deviceAppDir.empty() ? std::string(kHomeDir) : g_deviceAppDir;
    }
    return currentRoot() + std::string(kHomeDir);
}

std::string DevicePaths::workDir()
{
    return appDir();
}

void DevicePaths::setDeviceAppDir(std::string dir)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_deviceAppDir = std::move(dir);
}

bool DevicePaths::prepareRoot()
{
    if (isDevice())
        return true;
    std::error_code error;
    bool ok = true;
    for (std::string_view dir : {kHomeDir, kMediaDir, kInstallToolsDir, kWpaSupplicantRunDir, kWpaSupplicantConfDir}) {
        std::filesystem::create_directories(map(dir), error);
        ok = ok && !error;
    }
    std::filesystem::create_directories(map("/dev"), error);
    return ok && !error;
}

}  // namespace zav::platform
