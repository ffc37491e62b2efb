#include "engine/apps/ecu_menu.h"

#include "platform/device_paths.h"

#include <cstring>

namespace {

constexpr size_t kFolderFieldBytes = 256;  // the engine's ECU-log folder, terminator included
constexpr size_t kMaxMenuIdDigits = 9;

bool fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

}  // namespace

std::string EcuMenu_reprogramRoot()
{
    // The engine's file layer maps device paths onto this machine; off the
    // device the application folder is the device's home folder.
    if (zav::platform::DevicePaths::isDevice())
        return zav::platform::DevicePaths::appDir() + "/reprogram";
    return std::string(zav::platform::kHomeDir) + "/reprogram";
}

bool EcuMenu_parse(const char* text, size_t length, std::string* folder, int* menuId, std::string* error)
{
    if (!text || length == 0)
        return fail(error, "empty request");
    const std::string all(text, strnlen(text, length));
    const size_t blank = all.rfind(' ');
    if (blank == std::string::npos || blank + 1 >= all.size())
        return fail(error, "no menu id");
    const std::string digits = all.substr(blank + 1);
    if (digits.size() > kMaxMenuIdDigits)
        return fail(error, "menu id too long");
    int id = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return fail(error, "menu id is not a decimal number");
        id = id * 10 + (c - '0');
    }
    std::string path = all.substr(0, blank);
    while (!path.empty() && path.back() == ' ')
        path.pop_back();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return fail(error, "no folder");
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return fail(error, "control character in folder");

    const std::string root = EcuMenu_reprogramRoot();
    // The viewer names the folder on this machine; the engine may be told it
    // as a device path; both must lie in the store.
    const std::string hostRoot = zav::platform::DevicePaths::appDir() + "/reprogram";
    auto inside = [&path](const std::string& base) {
        return path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
    };
    std::string relative;
    if (path[0] == '/') {
        if (inside(hostRoot))
            relative = path.substr(hostRoot.size() + 1);
        else if (inside(root))
            relative = path.substr(root.size() + 1);
        else
            return fail(error, "folder outside the reprogramming store");
    } else {
        relative = path;
    }
    // Every name of the relative part must be a plain folder name.
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string name = relative.substr(start, end - start);
        if (name.empty() || name == "." || name == "..")
            return fail(error, "folder is not a plain path below the reprogramming store");
        start = end + 1;
    }
    std::string resolved = root + "/" + relative;
    if (resolved.size() >= kFolderFieldBytes)
        return fail(error, "folder path too long");
    if (folder)
        *folder = std::move(resolved);
    if (menuId)
        *menuId = id;
    return true;
}
