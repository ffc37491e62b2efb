#pragma once

#include <string>
#include <string_view>

namespace zav::platform {

// Device paths the system knows by their on-device names.
inline constexpr std::string_view kHomeDir = "/home/orva";
inline constexpr std::string_view kSdCardMount = "/media/mmc-mmcblk1p1";
inline constexpr std::string_view kMediaDir = "/media";
inline constexpr std::string_view kInstallToolsDir = "/usr/local/quarn/bin";
inline constexpr std::string_view kLteModemDevice = "/dev/ttyACM0";
inline constexpr std::string_view kWpaSupplicantRunDir = "/var/run/wpa_supplicant";
inline constexpr std::string_view kWpaSupplicantBinary = "/usr/local/sbin/wpa_supplicant";
inline constexpr std::string_view kWpaSupplicantConfDir = "/etc/wpa_supplicant";

// Maps every device path to the path used on this machine.
//
// On the device (ZAV_DEVICE_BUILD) the mapping is the identity and the
// application folder is the folder of the executable. Everywhere else all
// device paths live below one root folder: ZAV_ROOT from the environment, or
// ~/.zav/root. "/home/orva" becomes "<root>/home/orva"; the application and
// working folder is "<root>/home/orva" as well, so a desktop run touches
// nothing outside its root. A relative root is made absolute when it is
// first read (or set), against the working folder of that moment.
//
// setRoot() exists for tests, which point the root at a temporary folder.
// The functions are thread-safe.
class DevicePaths {
public:
    // The root folder; empty on the device.
    static std::string root();
    static void setRoot(std::string root);

    // Path on this machine for an absolute device path. A relative path is
    // taken relative to the working folder.
    static std::string map(std::string_view devicePath);
    // The device path of a path on this machine, the inverse of map() for
    // what lies below the root: "<root>/home/orva/x" is "/home/orva/x" and
    // the root itself is "/". Any other path, and every path on the device,
    // comes back as it is. For texts the user reads; files are opened by
    // their mapped path.
    static std::string devicePath(std::string_view path);

    // Folder of the executable and its settings and data files.
    static std::string appDir();
    // Folder the engine resolves its relative file names against ("./data").
    static std::string workDir();
    // Overrides the application folder on the device (set from argv[0]).
    static void setDeviceAppDir(std::string dir);

    static bool isDevice();

    // Creates the folders a desktop root needs (home, media, install tools);
    // returns false when one of them cannot be made.
    static bool prepareRoot();
};

}  // namespace zav::platform
