#pragma once

#include <QString>
#include <QStringList>

#include <array>

#include "platform/command_runner.h"

// A firmware image version as carried at the front of an image file name:
//   "v1.02.r.1444285475-rc6" = leading letter + major digit, two minor
//   digits, one type letter, ten digits of build date (seconds since 1970),
//   the date optionally followed by "-rc<n>". Dots separate the fields.
class cwImageVerInfo {
public:
    cwImageVerInfo() = default;
    cwImageVerInfo(int major, int minor, QString type, int buildDate)
        : major(major), minor(minor), type(std::move(type)), buildDate(buildDate)
    {}

    void setVerInfo(int newMajor, int newMinor, QString newType, int newBuildDate)
    {
        major = newMajor;
        minor = newMinor;
        type = std::move(newType);
        buildDate = newBuildDate;
    }
    int getMajor() const { return major; }
    int getMinor() const { return minor; }
    QString getType() const { return type; }
    int getBuildDate() const { return buildDate; }
    void clear() { *this = cwImageVerInfo(); }
    bool operator==(const cwImageVerInfo& o) const
    {
        return major == o.major && minor == o.minor && type == o.type && buildDate == o.buildDate;
    }

    int major = 0;
    int minor = 0;
    QString type;
    int buildDate = 0;
};

// The seven image kinds, in step (install) order.
enum class FirmwareImageKind { Recovery = 0, Factory, Application, Mcu, Bsp, Analog, Thermocouple };
inline constexpr int kFirmwareKindCount = 7;

// Fixed facts of one kind.
struct FirmwareKindInfo {
    FirmwareImageKind kind;
    int stepIndex;
    int versionSlot;
    const char* typeLetter;
    const char* extension;     // ".tar.bz2", ".elf" or ".tar.gz"
    const char* otaFixedName;  // name of an image received over the air
    const char* destination;   // device path the install command copies to; a folder for the extension kinds
    const char* popupLabel;
};
const std::array<FirmwareKindInfo, kFirmwareKindCount>& firmwareKinds();
const FirmwareKindInfo& firmwareKind(FirmwareImageKind kind);

// How a candidate is compared with a reference version.
enum class VersionOrder {
    MajorMinorDate,  // recovery, factory, application, BSP
    DateOnly,        // MCU: only the build date counts
    MajorMinor,      // extension modules: build dates are not compared
};
VersionOrder versionOrderOf(FirmwareImageKind kind);

namespace firmware {

// Parses a version text; false (with a one-line reason in *error) leaves
// out unchanged. An empty text is accepted and leaves out unchanged.
bool parseVersionText(const QString& text, cwImageVerInfo& out, QString* error = nullptr);

// "2015.10.22" at local midnight, in seconds since 1970.
int mcuDateToEpoch(const QString& day);

// True when candidate is strictly newer than reference: the fields are
// compared in order (major, then minor, then build date), so a lower major
// is never newer whatever its minor says.
bool isNewer(const cwImageVerInfo& candidate, const cwImageVerInfo& reference, VersionOrder order);

// The running versions per version slot (slots 5 and 6 come from the
// installed extension images and start cleared).
std::array<cwImageVerInfo, kFirmwareKindCount> builtInRunningVersions();

// An image file name is taken only when it is a plain name: not empty, no
// "/", no control character, not "." or "..", and not starting with "-"
// (it would read as an option of the install tool).
bool isAcceptableImageName(const QString& name);

// Image files of a folder: names ending in one of the extensions (any
// case), sorted by name ignoring case. A missing folder gives no names.
QStringList listImageFiles(const QString& folder, const QStringList& extensions);

// The install command of an image: "cp -f <src> <dst>" from USB (mode 0),
// "mv -f <src> <dst>" over the air (mode 1), each path one argument.
zav::platform::Command installCommand(FirmwareImageKind kind, int mode, const QString& folder, const QString& name);

// The best image of a kind among names (already listed from folder).
struct FoundImage {
    cwImageVerInfo version;
    QString name;           // empty: nothing of the kind
    bool otaFixed = false;  // a fixed over-the-air name, taken without a version
};
FoundImage findBestImage(FirmwareImageKind kind, int mode, const QStringList& names);

}  // namespace firmware
