/*
 * Holds the per-kind firmware table and the helpers cwUpdateFirmware uses to find, compare and
 * install images: parsing version texts out of file names, ordering versions by kind, listing and
 * vetting image files, choosing the best candidate and building the cp or mv command. Each table
 * entry carries a step index, the install order, and a separate version slot; these differ for
 * application and BSP. Running versions of recovery, factory, BSP and MCU are built-in constants,
 * application has none, and the extension versions come from installed files.
 */
#include "gui/service/firmwareimage.h"

#include <QDate>
#include <QDateTime>
#include <QDir>

#include <tuple>

#include "platform/device_paths.h"
#include "services/viewerlog.h"

namespace {

constexpr int kMajorPieceLength = 2;
constexpr int kMinorPieceLength = 2;
constexpr int kTypePieceLength = 1;
constexpr int kBuildDateLength = 10;

const char kRunningRecovery[] = "v1.02.r.1444285475-rc6";
const char kRunningFactory[] = "v1.02.f.1444285475-rc6";
const char kRunningBsp[] = "v1.02.b.1444285475-rc6";
const char kRunningMcuDay[] = "2015.10.22";

// Text that is not a decimal number gives 0 without an error.
int decimalOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Logs the message and the offending text, stores the message when error is given, and returns
// false so callers can return it directly.
bool fail(const QString& message, const QString& text, QString* error)
{
    ZLOG() << message;
    ZLOG() << text;
    if (error)
        *error = message;
    return false;
}

}  // namespace

const std::array<FirmwareKindInfo, kFirmwareKindCount>& firmwareKinds()
{
    // firmwareKind indexes this table by the enum value, so entries must stay in enum order.
    static const std::array<FirmwareKindInfo, kFirmwareKindCount> kKinds = {{
        {FirmwareImageKind::Recovery, 0, 0, "r", ".tar.bz2", "rm_img.tar.bz2", "/home/orva/update/rm_img.tar.bz2",
         "rec: "},
        {FirmwareImageKind::Factory, 1, 1, "f", ".tar.bz2", "fac_img.tar.bz2", "/home/orva/update/fac_img.tar.bz2",
         "fac: "},
        {FirmwareImageKind::Application, 2, 4, "d", ".tar.bz2", "orva_img.tar.bz2",
         "/home/orva/update/orva_img.tar.bz2", "app: "},
        {FirmwareImageKind::Mcu, 3, 3, "m", ".elf", "mcu.elf", "/home/orva/update/mcu.elf", "mcu: "},
        {FirmwareImageKind::Bsp, 4, 2, "b", ".tar.bz2", "bsp_img.tar.bz2", "/home/orva/update/bsp_img.tar.bz2",
         "bsp: "},
        {FirmwareImageKind::Analog, 5, 5, "a", ".tar.gz", "analog_img.tar.gz", "/home/orva/orva_ext_update/",
         "analog: "},
        {FirmwareImageKind::Thermocouple, 6, 6, "t", ".tar.gz", "thermo_img.tar.gz", "/home/orva/orva_ext_update/",
         "thermocouple: "},
    }};
    return kKinds;
}

const FirmwareKindInfo& firmwareKind(FirmwareImageKind kind)
{
    return firmwareKinds()[static_cast<size_t>(kind)];
}

// MCU images compare by build date only, extension images by major and minor only, all others by
// major, minor and then build date.
VersionOrder versionOrderOf(FirmwareImageKind kind)
{
    switch (kind) {
    case FirmwareImageKind::Mcu:
        return VersionOrder::DateOnly;
    case FirmwareImageKind::Analog:
    case FirmwareImageKind::Thermocouple:
        return VersionOrder::MajorMinor;
    default:
        return VersionOrder::MajorMinorDate;
    }
}

namespace firmware {

bool parseVersionText(const QString& text, cwImageVerInfo& out, QString* error)
{
    // Empty text counts as success and leaves out untouched.
    if (text.isEmpty())
        return true;
    // Empty pieces are skipped, so "v1..02.r" still splits into three pieces; pieces one to three
    // must be 2, 2 and 1 characters long.
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return fail(QStringLiteral("conversionVerInfo() : filename error"), text, error);
    if (pieces[0].size() != kMajorPieceLength)
        return fail(QStringLiteral("filename major name error"), text, error);
    if (pieces[1].size() != kMinorPieceLength)
        return fail(QStringLiteral("filename minor name error"), text, error);
    if (pieces[2].size() != kTypePieceLength)
        return fail(QStringLiteral("filename type error"), text, error);

    int buildDate = 0;
    if (pieces.size() > 3) {
        QString date = pieces[3];
        // A "-rc" suffix is dropped before the length check; a date piece with a dash but no "rc"
        // keeps it and fails the 10-character check.
        if (date.contains(QLatin1String("rc")))
            date = date.split(QLatin1Char('-')).first();
        if (date.size() != kBuildDateLength)
            return fail(QStringLiteral("filename Build date error"), text, error);
        buildDate = decimalOrZero(date);
    }
    // Major is only the last character of the two-character first piece, e.g. "v1" gives 1, so it
    // is a single digit.
    out.setVerInfo(decimalOrZero(pieces[0].right(1)), decimalOrZero(pieces[1]), pieces[2], buildDate);
    return true;
}

int mcuDateToEpoch(const QString& day)
{
    // Expects year.month.day; fewer than three parts give 0, and the result is seconds at local
    // midnight.
    const QStringList parts = day.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return 0;
    const QDate date(decimalOrZero(parts[0]), decimalOrZero(parts[1]), decimalOrZero(parts[2]));
    return static_cast<int>(QDateTime(date, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() / 1000);
}

bool isNewer(const cwImageVerInfo& candidate, const cwImageVerInfo& reference, VersionOrder order)
{
    // Strictly greater in each order, so equal versions are never newer; with std::tie, 1.03 with
    // any date beats 1.02 with a later date.
    switch (order) {
    case VersionOrder::DateOnly:
        return candidate.buildDate > reference.buildDate;
    case VersionOrder::MajorMinor:
        return std::tie(candidate.major, candidate.minor) > std::tie(reference.major, reference.minor);
    case VersionOrder::MajorMinorDate:
        break;
    }
    return std::tie(candidate.major, candidate.minor, candidate.buildDate) >
           std::tie(reference.major, reference.minor, reference.buildDate);
}

std::array<cwImageVerInfo, kFirmwareKindCount> builtInRunningVersions()
{
    // Slots not filled below keep their default value; parse failures are ignored.
    std::array<cwImageVerInfo, kFirmwareKindCount> running;
    parseVersionText(QString::fromLatin1(kRunningRecovery), running[0]);
    parseVersionText(QString::fromLatin1(kRunningFactory), running[1]);
    parseVersionText(QString::fromLatin1(kRunningBsp), running[2]);
    // The MCU entry has no major, minor or build text, only the date turned into seconds.
    running[3] = cwImageVerInfo(0, 0, QStringLiteral("m"), mcuDateToEpoch(QString::fromLatin1(kRunningMcuDay)));
    // Slot 4 (application) has no running version text: any image with a
    // non-zero version is newer. Slots 5 and 6 come from installed images.
    return running;
}

bool isAcceptableImageName(const QString& name)
{
    // Keeps each name a single entry inside its folder that cp or mv cannot read as an option: no
    // dot names, no leading dash, no path separators or control characters.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QStringList listImageFiles(const QString& folder, const QStringList& extensions)
{
    // Each extension becomes a "*" pattern; a missing folder gives an empty list.
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QLatin1Char('*') + extension;
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    // Case-insensitive name order decides which of equal versions findBestImage keeps, since the
    // first stays.
    return dir.entryList(patterns, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

zav::platform::Command installCommand(FirmwareImageKind kind, int mode, const QString& folder, const QString& name)
{
    const FirmwareKindInfo& info = firmwareKind(kind);
    QString source = folder;
    // The separator is added only when absent, so "dir" and "dir/" give the same source.
    if (!source.endsWith(QLatin1Char('/')))
        source += QLatin1Char('/');
    source += name;
    std::string destination = zav::platform::DevicePaths::map(info.destination);
    // For extension kinds the destination is a folder, so the image name is appended to it.
    if (kind == FirmwareImageKind::Analog || kind == FirmwareImageKind::Thermocouple) {
        if (destination.empty() || destination.back() != '/')
            destination += '/';
        destination += name.toStdString();
    }
    // USB copies and leaves the source in place; OTA moves the image out of its folder.
    return zav::platform::Command{mode == 0 ? "cp" : "mv", {"-f", source.toStdString(), destination}};
}

FoundImage findBestImage(FirmwareImageKind kind, int mode, const QStringList& names)
{
    const FirmwareKindInfo& info = firmwareKind(kind);
    const QString letter = QString::fromLatin1(info.typeLetter);
    const QString extension = QString::fromLatin1(info.extension);
    FoundImage best;
    for (const QString& name : names) {
        if (!isAcceptableImageName(name)) {
            ZLOG() << "firmware image name refused:" << name.toUtf8().toPercentEncoding();
            continue;
        }
        // USB skips any name containing "orva_", in any case.
        if (mode == 0 && name.contains(QLatin1String("orva_"), Qt::CaseInsensitive))
            continue;
        // On OTA a name containing the fixed name wins at once, before any versioned candidate;
        // the result carries the fixed name and a cleared version.
        if (mode == 1 && name.contains(QString::fromLatin1(info.otaFixedName), Qt::CaseInsensitive)) {
            best.name = QString::fromLatin1(info.otaFixedName);
            best.version.clear();
            best.otaFixed = true;
            return best;
        }
        if (!name.endsWith(extension, Qt::CaseInsensitive))
            continue;
        // Every kind except MCU needs a leading 'v'.
        if (kind != FirmwareImageKind::Mcu && !name.startsWith(QLatin1Char('v')))
            continue;
        cwImageVerInfo version;
        parseVersionText(name.left(name.size() - extension.size()), version);
        // The type letter must match the kind, so e.g. a "b" image in ".tar.bz2" is not taken for
        // recovery.
        if (version.type != letter)
            continue;
        // The first of equal versions stays; only a strictly newer one wins.
        if (best.name.isEmpty() || isNewer(version, best.version, versionOrderOf(kind))) {
            best.version = version;
            best.name = name;
        }
    }
    return best;
}

}  // namespace firmware
