/*
 * Carries out the home page's storage actions, each returning an Outcome with a result code and
 * one text line per step. run dispatches an operation number to one action. The card actions go
 * through ORVA's mount, unmount and mount-state calls, and formatting runs mkfs.vfat through
 * CommandRunner. The internal erase works on the engine's data and errorFiles folders under the
 * work folder. Each action starts from a failing or empty result and reports success only when its
 * deciding step succeeds; fileSystemUsage separately reads a file system's space with statvfs.
 */
#include "storageactions.h"

#include "orva.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "sdcard.h"
#include "viewerlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/statvfs.h>

namespace storage {

namespace {

constexpr int kFormatTimeoutMs = 10 * 60 * 1000;  // a large card takes minutes

QString workPath(const char* folder)
{
    return QString::fromStdString(zav::platform::DevicePaths::workDir()) + QLatin1Char('/') + QLatin1String(folder);
}

QString okText(bool ok)
{
    return ok ? QStringLiteral("ok") : QStringLiteral("failed");
}

// Removes the "*.*" files directly inside folder; returns the number of
// files that could not be removed.
int clearFolderFiles(const QString& folder, QStringList* steps)
{
    const QFileInfo info(folder);
    // A missing folder counts as done with no failures. A link or a non-folder counts as one
    // failure, and nothing inside it is touched.
    if (!info.exists()) {
        *steps << QStringLiteral("%1: no folder, nothing to erase").arg(folder);
        return 0;
    }
    if (info.isSymLink() || !info.isDir()) {
        *steps << QStringLiteral("%1: not a folder").arg(folder);
        return 1;
    }
    const QDir dir(folder);
    int failed = 0;
    int removed = 0;
    // The *.* filter needs a dot in the name, and because QDir::Hidden is absent, hidden files are
    // not listed. Subfolders are never removed.
    for (const QString& name : dir.entryList({QStringLiteral("*.*")}, QDir::Files | QDir::System)) {
        if (QFile::remove(dir.filePath(name)))
            ++removed;
        else
            ++failed;
    }
    *steps << QStringLiteral("%1: %2 removed, %3 failed").arg(folder).arg(removed).arg(failed);
    // eraseInternalData adds both folders' counts, and any nonzero total makes the erase fail.
    return failed;
}

}  // namespace

bool pausesCollection(int op)
{
    return op == OpEraseInternal || op == OpFormat || op == OpClearCardData;
}

QString internalDataDir()
{
    return workPath("data");
}

QString internalErrorDir()
{
    return workPath("errorFiles");
}

bool isValidSerialNumber(const QString& serialNumber)
{
    // The anchored pattern must match the whole name: 1 to 64 letters, digits, _ or -. This rules
    // out empty, ".", ".." and separators.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    return pattern.match(serialNumber).hasMatch();
}

Outcome eraseInternalData()
{
    Outcome outcome;
    int failed = clearFolderFiles(internalDataDir(), &outcome.steps);
    failed += clearFolderFiles(internalErrorDir(), &outcome.steps);
    outcome.result = failed == 0 ? ResultInternalErased : ResultInternalEraseFailed;
    return outcome;
}

Outcome mountCard()
{
    Outcome outcome;
    const bool mounted = ORVA::mountSDCard();
    outcome.steps << QStringLiteral("mount: %1").arg(okText(mounted));
    outcome.result = mounted ? ResultMounted : ResultMountFailed;
    return outcome;
}

Outcome unmountCard()
{
    Outcome outcome;
    const bool unmounted = ORVA::unmountSDCard();
    outcome.steps << QStringLiteral("unmount: %1").arg(okText(unmounted));
    outcome.result = unmounted ? ResultUnmounted : ResultUnmountFailed;
    return outcome;
}

Outcome formatCard()
{
    Outcome outcome;
    // Preset to failure so that each early return reports a failed format.
    outcome.result = ResultFormatFailed;
    if (ORVA::isSDCardMounted()) {
        const bool unmounted = ORVA::unmountSDCard();
        outcome.steps << QStringLiteral("unmount: %1").arg(okText(unmounted));
    }
    // The state is checked again after the unmount attempt rather than trusting its return value,
    // so mkfs never runs on a card that is still mounted.
    if (ORVA::isSDCardMounted()) {
        outcome.steps << QStringLiteral("format: refused, the card is still mounted");
        ZLOG() << QStringLiteral("%1 : format failed").arg(QStringLiteral("CWPageHome::storageControl"));
        return outcome;
    }
    const QString device = cardDevice();
    const zav::platform::CommandResult formatted = zav::platform::CommandRunner::instance().run(
        kFormatProgram, {device.toStdString()}, kFormatTimeoutMs);
    outcome.steps << QStringLiteral("%1 %2: %3").arg(QLatin1String(kFormatProgram), device, okText(formatted.ok()));
    if (formatted.ok()) {
        outcome.result = ResultFormatted;
        // The desktop's card is a folder: a fresh file system holds nothing.
        const QFileInfo card(device);
        // Only the desktop's card is a folder, and mkfs does not clear a folder, so it is removed
        // and recreated. A link is left as it is.
        if (!zav::platform::DevicePaths::isDevice() && card.isDir() && !card.isSymLink()) {
            const bool emptied = ORVA::removeDirRecursively(device) && QDir().mkpath(device);
            outcome.steps << QStringLiteral("empty the stand-in card: %1").arg(okText(emptied));
        }
    } else {
        ZLOG() << QStringLiteral("%1 : format failed").arg(QStringLiteral("CWPageHome::storageControl"))
               << QString::fromStdString(formatted.output);
    }
    // The card is mounted again whether or not the format succeeded, and a failed remount is
    // reported apart from the result.
    const bool mounted = ORVA::mountSDCard();
    outcome.steps << QStringLiteral("mount: %1").arg(okText(mounted));
    outcome.remountFailed = !mounted;
    return outcome;
}

Outcome clearCardData(const QString& serialNumber)
{
    Outcome outcome;
    outcome.result = ResultCardDataDeleteFailed;
    // The serial number is checked before the mount state, so a bad serial number is refused even
    // when no card is mounted.
    if (!isValidSerialNumber(serialNumber)) {
        outcome.steps << QStringLiteral("delete: refused, no valid device serial number (\"%1\")").arg(serialNumber);
        return outcome;
    }
    if (!ORVA::isSDCardMounted()) {
        outcome.steps << QStringLiteral("delete: refused, no card mounted");
        return outcome;
    }
    // The serial number is one plain name, so the folder lies directly in
    // the mount point; removeDirRecursively never follows a link out of it.
    const QString folder = sdcard::mountPoint() + QLatin1Char('/') + serialNumber;
    const bool removed = ORVA::removeDirRecursively(folder);
    outcome.steps << QStringLiteral("delete %1: %2").arg(folder, okText(removed));
    outcome.result = removed ? ResultCardDataDeleted : ResultCardDataDeleteFailed;
    return outcome;
}

Outcome run(int op, const QString& serialNumber)
{
    switch (op) {
    case OpEraseInternal:
        return eraseInternalData();
    case OpMount:
        return mountCard();
    case OpUnmount:
        return unmountCard();
    case OpFormat:
        return formatCard();
    case OpClearCardData:
        return clearCardData(serialNumber);
    default:
        // OpNone and any unknown number run nothing and return ResultNone with no steps.
        return Outcome{};
    }
}

bool fileSystemUsage(const QString& path, std::uint64_t* usedBytes, std::uint64_t* totalBytes)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    // Block counts are widened to 64 bits before multiplying by the fragment size: 1000 blocks of
    // 4096 bytes give 4,096,000 bytes.
    const std::uint64_t total = std::uint64_t(fs.f_blocks) * fs.f_frsize;
    const std::uint64_t free = std::uint64_t(fs.f_bfree) * fs.f_frsize;
    *totalBytes = total;
    *usedBytes = total >= free ? total - free : 0;
    return true;
}

}  // namespace storage
