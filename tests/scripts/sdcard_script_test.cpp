// scripts/sdcard.sh alone, on a device root of its own: each insert and each
// eject makes the card appear or vanish at once, as a mount table does. A
// watcher looks at the mount point over and over while the script runs
// and fails the test if it ever finds the card's files there without the
// marker that says "mounted" (what a step taken in two parts would show).
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace {

// The layout of services/sdcard.h under a device root.
constexpr char kMountPoint[] = "/media/mmc-mmcblk1p1";
constexpr char kCardPlace[] = "/dev/mmcblk1p1";
constexpr char kMarker[] = ".zav-sdcard-mounted";

// The names directly in a folder, "." and ".." left out; false when the
// folder cannot be opened (it is not there).
bool namesIn(const std::string& folder, std::set<std::string>& names)
{
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    closedir(dir);
    return true;
}

std::string listed(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Looks at the mount point as fast as it can until stopped: each pass
// either finds the card with its marker, or nothing of the card.
class MountPointWatcher {
public:
    explicit MountPointWatcher(std::string mountPoint)
        : m_mountPoint(std::move(mountPoint)), m_thread([this] { run(); })
    {}
    ~MountPointWatcher()
    {
        m_stop = true;
        m_thread.join();
    }
    // Waits until the watcher has made a whole pass that began after this
    // call: what it reports from then on includes the state the caller left.
    // False when it made none within the limit of a wait.
    bool waitForAPass() const
    {
        const uint64_t seen = m_passes.load();
        return zav::test::sleepUntil([this, seen] { return m_passes.load() >= seen + 2; });
    }
    uint64_t mountedPasses() const { return m_mounted.load(); }
    uint64_t noCardPasses() const { return m_noCard.load(); }
    // The first listing of the mount point that held the card's files
    // without the marker; empty when none did.
    std::string unmarkedCard() const
    {
        std::lock_guard<std::mutex> lock(m_unmarkedMutex);
        return m_unmarked;
    }

private:
    void run()
    {
        std::set<std::string> names;
        while (!m_stop.load()) {
            if (!namesIn(m_mountPoint, names) || names.empty()) {
                ++m_noCard;
            } else if (names.count(kMarker)) {
                ++m_mounted;
            } else {
                std::lock_guard<std::mutex> lock(m_unmarkedMutex);
                if (m_unmarked.empty())
                    m_unmarked = listed(names);
            }
            ++m_passes;
        }
    }

    const std::string m_mountPoint;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_passes{0};   // the watcher writes; the test reads
    std::atomic<uint64_t> m_mounted{0};  // the watcher writes; the test reads
    std::atomic<uint64_t> m_noCard{0};   // the watcher writes; the test reads
    mutable std::mutex m_unmarkedMutex;
    std::string m_unmarked;  // guarded by m_unmarkedMutex
    std::thread m_thread;    // last: starts once the members above exist
};

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The card's files under a folder (its marker left out): path -> content.
std::map<std::string, std::string> cardFiles(const std::string& folder)
{
    return {{"car.bin", readFile(folder + "/car.bin")}, {"data/log.bin", readFile(folder + "/data/log.bin")}};
}

// Runs scripts/sdcard.sh action root; its exit code, or -1.
int runScript(const char* action, const QString& root, QString* output)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("/bin/bash"),
                 {QStringLiteral(ZAV_SOURCE_DIR "/scripts/sdcard.sh"), QLatin1String(action), root});
    if (!script.waitForFinished(zav::test::kEventWaitMs))
        return -1;
    *output = QString::fromUtf8(script.readAll());
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}

TEST(SdCardScript, TheCardAppearsAndVanishesAtOnceWithItsMarker)
{
    QTemporaryDir rootDir;
    ASSERT_TRUE(rootDir.isValid());
    const std::string root = rootDir.path().toStdString();
    const std::string mountPoint = root + kMountPoint;
    const std::string cardPlace = root + kCardPlace;

    // A card not yet inserted, with files and a folder of its own: the first
    // insert marks it.
    ASSERT_EQ(mkdir((root + "/dev").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(cardPlace.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((cardPlace + "/data").c_str(), 0755), 0);
    writeFile(cardPlace + "/car.bin", "car log");
    writeFile(cardPlace + "/data/log.bin", std::string(4096, 'x'));
    const std::map<std::string, std::string> files = cardFiles(cardPlace);

    constexpr int kCycles = 10;  // a card shown without its marker shows in the first
    MountPointWatcher watcher(mountPoint);
    std::set<std::string> names;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        QString output;
        ASSERT_EQ(runScript("insert", rootDir.path(), &output), 0) << output.toStdString();
        ASSERT_TRUE(namesIn(mountPoint, names));
        EXPECT_EQ(names, (std::set<std::string>{kMarker, "car.bin", "data"}));
        EXPECT_FALSE(namesIn(cardPlace, names)) << listed(names);
        ASSERT_TRUE(watcher.waitForAPass());

        ASSERT_EQ(runScript("eject", rootDir.path(), &output), 0) << output.toStdString();
        EXPECT_FALSE(namesIn(mountPoint, names)) << listed(names);
        ASSERT_TRUE(namesIn(cardPlace, names));
        EXPECT_EQ(names, (std::set<std::string>{kMarker, "car.bin", "data"}));
        EXPECT_EQ(cardFiles(cardPlace), files);
        ASSERT_TRUE(watcher.waitForAPass());

        ASSERT_EQ(watcher.unmarkedCard(), "") << "the mount point held the card's files without the marker";
    }
    // The watcher saw each state the steps left.
    EXPECT_GE(watcher.mountedPasses(), static_cast<uint64_t>(kCycles));
    EXPECT_GE(watcher.noCardPasses(), static_cast<uint64_t>(kCycles));
}

}  // namespace
