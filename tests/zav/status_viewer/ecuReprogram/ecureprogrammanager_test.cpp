// The ECU reprogramming manager on a private device root: imports of zip
// files written by Python's zipfile module (good and hostile), the package
// list, id allocation, server downloads and withdrawals, and runs followed
// through the status block's reprogramming record with the frames they send.
#include "ecuReprogram/ecureprogrammanager.h"

#include "common/app_state.h"
#include "common/monitor_frame.h"
#include "common/status_block.h"
#include "ecuReprogram/ecureprogresult.h"
#include "services/orva.h"
#include "sync/syncprotocol.h"
#include "tests/support/test_support.h"
#include "zavControl/zavcontroller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QSemaphore>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Writes one zip kind at argv[1]; argv[3] is the package name in its
// descriptor, argv[4] the descriptor's menus as "id:kind:autostart,...",
// argv[5] the absolute path that the "absolute" kind names.
const char* const kMakePackage = R"PY(
import sys, zipfile
path, kind, name, menus, absolute = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]

def descriptor():
    text = "<ReprogramPolicy>\n<Name>%s</Name>\n<Version>1.0</Version>\n" % name
    for m in filter(None, menus.split(",")):
        mid, k, auto = m.split(":")
        tag = "AreaNumber" if k == "1" else "FunctionNumber"
        text += "<Menu>\n<ID>%s</ID>\n<Name>menu %s</Name>\n<%s>1</%s>\n<AutoStart>%s</AutoStart>\n</Menu>\n" % (
            mid, mid, tag, tag, auto)
    return text + "</ReprogramPolicy>\n"

def special(z, entry, mode, data=b""):
    info = zipfile.ZipInfo(entry)
    info.create_system = 3
    info.external_attr = mode << 16
    z.writestr(info, data)

with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    if kind != "no-descriptor":
        z.writestr("reprogram_policy.xml", descriptor())
    z.writestr("ecu.bin", bytes(range(256)) * 4)
    if kind == "good":
        z.writestr("sub/inner.bin", b"inner")
    elif kind == "traversal":
        z.writestr("../../escaped.txt", b"evil")
    elif kind == "absolute":
        z.writestr(absolute, b"evil")
    elif kind == "symlink":
        special(z, "link", 0o120777, b"/etc")
    elif kind == "huge":
        z.writestr("zeros.bin", bytes(80 * 1024 * 1024))

if kind == "truncated":
    data = open(path, "rb").read()
    open(path, "wb").write(data[: len(data) // 2])
elif kind == "not-an-archive":
    open(path, "w").write("these are notes, not an archive\n")
)PY";

// One frame that the manager handed to its engine seam: the frame type and the raw payload bytes.
struct SentFrame {
    quint8 type;
    QByteArray payload;
};

// Each test runs on a private device root (m_root maps device paths into it) and on the status
// block from openSharedMemory. Frames and toasts are captured in members instead of reaching an
// engine or a screen.
class EcuReprogramManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests write the block's reprogramming record and its running flags directly, in
        // place of the engine.
        m_status = openSharedMemory();
        ASSERT_NE(m_status, nullptr);
        m_controller = std::make_unique<ZAVController>();
        // 12.6 V with ignition input 1 on means both run preconditions hold unless a test changes
        // them; RunConditions shows 11.0 V failing.
        m_status->bPlusVoltage = 12.6;
        m_status->powerInputs = kPowerInputIgn1;
    }

    // A manager with its engine and toast seams captured; started when asked.
    std::unique_ptr<EcuReprogramManager> makeManager(bool started = true)
    {
        // makeManager(false) skips start(), for tests that only need the folders, static calls or
        // condition checks.
        auto manager = std::make_unique<EcuReprogramManager>();
        manager->setSyncClient(&m_sync);
        // Frames go into m_sent in call order, which expectSent compares and then clears.
        manager->setEngineSender([this](quint8 type, const QByteArray& payload) { m_sent.push_back({type, payload}); });
        // Every toast text is kept in order, so tests can check the last one or that none was
        // shown.
        manager->setToastSink([this](const QString& text) { m_toasts << text; });
        if (started)
            manager->start();
        return manager;
    }

    // Every package key such as sd/1 or server/12 is a subfolder of this store path.
    QString store() const { return m_root.map(QStringLiteral("/home/orva/reprogram")); }

    // Builds a zip with kMakePackage in the device's ecu_reprogram folder and returns its path.
    // Menus and name become the descriptor's content.
    QString zipOn(const QString& device, const QString& fileName, const QString& kind, const QString& menus = QString(),
                  const QString& name = QStringLiteral("pkg"))
    {
        const QString folder = m_root.map(QStringLiteral("/media/%1/ecu_reprogram").arg(device));
        // EXPECT is used instead of ASSERT, because gtest's ASSERT only compiles in functions
        // returning void.
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + fileName;
        bool ok = false;
        // m_absolute is always passed as argv[5], though only the "absolute" kind uses it.
        const QString output = zav::test::runPython(QString::fromUtf8(kMakePackage),
                                                    {path, kind, name, menus, m_absolute}, &ok);
        // The script's output is shown only when it fails.
        EXPECT_TRUE(ok) << output.toStdString();
        return path;
    }

    // Writes a package folder directly (server and pc packages).
    void placePackage(const QString& key, const QString& menus, const QString& name = QStringLiteral("pkg"))
    {
        // Writes only a descriptor into the store, so a package stands without any import. Server
        // and pc packages are made this way.
        const QString folder = store() + QLatin1Char('/') + key;
        ASSERT_TRUE(QDir().mkpath(folder));
        // Menus are "id:kind:autostart" as in kMakePackage, but the area or function tag is left
        // empty here. For example, "20:1:2" gives ID 20 with an empty AreaNumber and AutoStart 2,
        // and any kind other than 1 gives FunctionNumber.
        QString text = QStringLiteral("<p><Name>%1</Name>").arg(name);
        for (const QString& menu : menus.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList f = menu.split(QLatin1Char(':'));
            const QString tag = f[1] == QLatin1String("1") ? QStringLiteral("AreaNumber")
                                                           : QStringLiteral("FunctionNumber");
            text += QStringLiteral("<Menu><ID>%1</ID><Name>menu %1</Name><%2/><AutoStart>%3</AutoStart></Menu>")
                        .arg(f[0], tag, f[2]);
        }
        text += QStringLiteral("</p>");
        // Only the descriptor is written, with no ecu.bin, which is all these tests need from a
        // package.
        QFile file(folder + QStringLiteral("/reprogram_policy.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Every path below the root, relative to it.
    QStringList tree(const QString& below = QString()) const
    {
        // Hidden and system entries are listed too, so dot folders, links and leftovers show up.
        // An empty list means nothing at all lies below.
        const QString top = below.isEmpty() ? m_root.path() : below;
        QStringList names;
        QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(top).relativeFilePath(it.next());
        // Sorted so that comparisons do not depend on directory order.
        names.sort();
        return names;
    }

    // Writes the state, the sizes in KB and the message into the record that the manager polls.
    void setRecord(quint32 state, quint32 total, quint32 done, const char* message)
    {
        m_status->ecuReprogram.state = state;
        m_status->ecuReprogram.totalKB = total;
        m_status->ecuReprogram.doneKB = done;
        // The whole field is zeroed, then at most size-1 bytes are copied, so the message always
        // ends in a NUL even when it is cut.
        std::memset(m_status->ecuReprogram.message, 0, sizeof m_status->ecuReprogram.message);
        std::strncpy(m_status->ecuReprogram.message, message, sizeof m_status->ecuReprogram.message - 1);
    }

    QByteArray readAll(const QString& path) const
    {
        QFile file(path);
        // A missing or unreadable file gives an empty array, which the comparisons then fail on.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList resultFiles() const
    {
        // Sorted by name, so that allResults concatenates in a fixed order.
        return QDir(store() + QStringLiteral("/result")).entryList(QDir::Files, QDir::Name);
    }

    QByteArray allResults() const
    {
        QByteArray all;
        // With one run, the total is one record: 67 bytes plus the collected data.
        for (const QString& name : resultFiles())
            all += readAll(store() + QStringLiteral("/result/") + name);
        return all;
    }

    static SentFrame menuText(const QString& folder, int menuId)
    {
        // The menu command text is the folder path, a space and the menu id, for example
        // "<store>/server/12 7".
        return {MSG_ECU_MENU, QStringLiteral("%1 %2").arg(folder).arg(menuId).toUtf8()};
    }
    // A frame with a one-byte payload, as used for the start/stop flags and for the menu frame's
    // 0xFE and 0xFF.
    static SentFrame byteFrame(quint8 type, quint8 value) { return {type, QByteArray(1, char(value))}; }

    void expectSent(const std::vector<SentFrame>& expected)
    {
        // The count is checked first, so a missing or extra frame stops the check before indexing.
        ASSERT_EQ(m_sent.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(m_sent[i].type, expected[i].type) << i;
            EXPECT_EQ(m_sent[i].payload, expected[i].payload) << i;
        }
        // Cleared so that the next check sees only frames sent after this one.
        m_sent.clear();
    }

    // One expected refusal: the archive's file name and the reason shown to the user.
    struct Refusal {
        const char* file;
        const char* reason;
    };
    static void expectRefused(const EcuReprogramManager::ImportSummary& summary, const std::vector<Refusal>& expected)
    {
        // Refusals must come in the order the archives were visited, not just as a set.
        ASSERT_EQ(summary.refused.size(), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(summary.refused[int(i)].file, QLatin1String(expected[i].file)) << i;
            EXPECT_EQ(summary.refused[int(i)].reason, QString::fromUtf8(expected[i].reason)) << expected[i].file;
        }
    }

    zav::test::ScopedDeviceRoot m_root;
    // What an entry named by an absolute path would write: outside the
    // device root, in a folder of this test's own, so that nothing another
    // run left can stand there.
    QTemporaryDir m_outside;
    // Built from m_outside, which is declared above and so constructed first. Moving this member
    // above m_outside would read an unbuilt QTemporaryDir.
    QString m_absolute = m_outside.filePath(QStringLiteral("ecu-absolute.txt"));
    // Null until SetUp opens the block.
    SHARED_STATUS_s* m_status = nullptr;
    std::unique_ptr<ZAVController> m_controller;
    SyncProtocol m_sync;
    // Frames sent since the last expectSent, oldest first.
    std::vector<SentFrame> m_sent;
    QStringList m_toasts;
};

// ---- store ---------------------------------------------------------------------------

TEST_F(EcuReprogramManagerTest, ConstructionMakesTheFolders)
{
    // Construction alone, without start(), makes the store and its five subfolders and leaves the
    // manager idle.
    auto manager = makeManager(false);
    // The empty string checks the store folder itself.
    for (const char* folder : {"", "/result", "/tmp", "/server", "/sd", "/pc"})
        EXPECT_TRUE(QFileInfo(store() + QLatin1String(folder)).isDir()) << folder;
    EXPECT_EQ(manager->getState(), EcuReprogramManager::kStateIdle);
}

TEST_F(EcuReprogramManagerTest, ImportsGoodZipsAndRefusesHostileOnes)
{
    // The ids work out as follows: on mmc, a_good is 0, B_good 1 and c_traversal 2; on usb-sda1, d
    // to h take 3 to 7; on usb-sdb1, i_good takes 8. So the three good packages are sd/0, sd/1 and
    // sd/8.
    auto manager = makeManager();
    // Device order first, then names case-insensitively; every zip uses up an id.
    zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("B_good.zip"), QStringLiteral("good"), QString(),
          QStringLiteral("second"));
    zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("a_good.zip"), QStringLiteral("good"), QString(),
          QStringLiteral("first"));
    zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("c_traversal.zip"), QStringLiteral("traversal"));
    zipOn(QStringLiteral("usb-sda1"), QStringLiteral("d_absolute.zip"), QStringLiteral("absolute"));
    zipOn(QStringLiteral("usb-sda1"), QStringLiteral("e_symlink.zip"), QStringLiteral("symlink"));
    zipOn(QStringLiteral("usb-sda1"), QStringLiteral("f_huge.zip"), QStringLiteral("huge"));
    zipOn(QStringLiteral("usb-sda1"), QStringLiteral("g_truncated.zip"), QStringLiteral("truncated"));
    zipOn(QStringLiteral("usb-sda1"), QStringLiteral("h_no-descriptor.zip"), QStringLiteral("no-descriptor"));
    zipOn(QStringLiteral("usb-sdb1"), QStringLiteral("i_good.zip"), QStringLiteral("good"), QString(),
          QStringLiteral("third"));
    // A link named like a zip is not followed.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"),
                            m_root.map(QStringLiteral("/media/usb-sdb1/ecu_reprogram/j_link.zip"))));

    QSignalSpy updated(manager.get(), &EcuReprogramManager::reprogInfoUpdated);
    // The devices holding an ecu_reprogram folder, in the order the import visits them.
    QStringList devices = EcuReprogramManager::removableDevices();
    // It returns false when some archives were refused, even though three were imported.
    EXPECT_FALSE(manager->copyReprogData(devices, EcuReprogramManager::kSourceSd));
    // There is one list update for the whole import, not one per package.
    EXPECT_EQ(updated.count(), 1);

    const auto& map = manager->reprogInfoMap();
    // Keys are compared as a sorted string list.
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("sd/0"), QStringLiteral("sd/1"), QStringLiteral("sd/8")}));
    EXPECT_EQ(map.value(QStringLiteral("sd/0")).name, QStringLiteral("first"));
    EXPECT_EQ(map.value(QStringLiteral("sd/1")).name, QStringLiteral("second"));
    EXPECT_EQ(map.value(QStringLiteral("sd/8")).name, QStringLiteral("third"));
    // The source field records that these came from removable media.
    EXPECT_EQ(map.value(QStringLiteral("sd/0")).source, int(REPROG_SOURCE_SD));
    // Only top-level files make the package; nothing else is left anywhere.
    EXPECT_EQ(tree(store() + QStringLiteral("/sd/0")),
              (QStringList{QStringLiteral("ecu.bin"), QStringLiteral("reprogram_policy.xml")}));
    // 256 bytes repeated four times, unpacked whole.
    EXPECT_EQ(readAll(store() + QStringLiteral("/sd/0/ecu.bin")).size(), 1024);
    EXPECT_EQ(
        tree(store() + QStringLiteral("/sd")),
        (QStringList{QStringLiteral("0"), QStringLiteral("0/ecu.bin"), QStringLiteral("0/reprogram_policy.xml"),
                     QStringLiteral("1"), QStringLiteral("1/ecu.bin"), QStringLiteral("1/reprogram_policy.xml"),
                     QStringLiteral("8"), QStringLiteral("8/ecu.bin"), QStringLiteral("8/reprogram_policy.xml")}));
    // tmp is used while unpacking and must be empty afterwards, refused archives included.
    EXPECT_TRUE(tree(store() + QStringLiteral("/tmp")).isEmpty());
    // Neither the traversal target under /media nor the absolute path in m_outside was written.
    EXPECT_FALSE(QFile::exists(m_root.map(QStringLiteral("/media/escaped.txt"))));
    EXPECT_FALSE(QFile::exists(m_absolute));
    // The last used id is 8, even though ids 2 to 7 hold no package.
    EXPECT_EQ(EcuReprogramManager::getLastFileId(EcuReprogramManager::kSourceSd), 8);
    // Every refused zip is in the summary with its reason; nothing is
    // toasted one by one.
    EXPECT_TRUE(m_toasts.isEmpty()) << m_toasts.join(QLatin1Char('|')).toStdString();
    const EcuReprogramManager::ImportSummary& summary = manager->lastImport();
    // found is 9 because j_link.zip is neither counted nor refused: the link is not followed.
    EXPECT_EQ(summary.found, 9);
    EXPECT_EQ(summary.imported, 3);
    // The absolute entry is named by its full path inside the reason.
    const std::string absoluteRefused = "a file name in it leads out of its folder (" + m_absolute.toStdString() + ")";
    expectRefused(summary, {{"c_traversal.zip", "a file name in it leads out of its folder (../../escaped.txt)"},
                            {"d_absolute.zip", absoluteRefused.c_str()},
                            {"e_symlink.zip", "it holds a link or a special file (link)"},
                            {"f_huge.zip", "it is too large when unpacked (zeros.bin)"},
                            {"g_truncated.zip", "the archive is damaged"},
                            {"h_no-descriptor.zip", "it has no reprogram_policy.xml at its top level"}});

    // The list survives a reload.
    manager->loadAllReprogInfo();
    // Reading the store again gives the same three packages.
    EXPECT_EQ(manager->reprogInfoMap().size(), 3);
}

TEST_F(EcuReprogramManagerTest, IdsPastTheLargestTakeAFreeOneOrAreRefused)
{
    // sd/32767 sits at the top of the id range, so the largest id plus one is out of range.
    placePackage(QStringLiteral("sd/32767"), QString(), QStringLiteral("top"));
    placePackage(QStringLiteral("sd/0"), QString(), QStringLiteral("zero"));
    auto manager = makeManager();
    zipOn(QStringLiteral("usb-sda1"), QStringLiteral("new.zip"), QStringLiteral("good"), QString(),
          QStringLiteral("new"));
    QStringList devices{QStringLiteral("usb-sda1")};
    // With the largest id at the top, the new package takes the lowest free id, which is 1.
    manager->copyReprogData(devices, EcuReprogramManager::kSourceSd);
    // sd/0 stays; the new package takes the lowest free id.
    EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("sd/0")).name, QStringLiteral("zero"));
    EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("sd/1")).name, QStringLiteral("new"));
    EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("sd/32767")).name, QStringLiteral("top"));

    // Every id taken: the import is refused and nothing is replaced. A stray
    // file takes its id as a package does; 32,768 empty files are made (and
    // removed) many times faster than as many folders.
    const QString sd = store() + QStringLiteral("/sd/");
    const QByteArray sdPath = QFile::encodeName(sd);
    // Fills every id from 0 to 32767 with an empty file. O_EXCL fails with EEXIST on the three
    // package folders already there, which is accepted, so they stay as they are.
    for (int id = 0; id <= 32767; ++id) {
        const QByteArray name = sdPath + QByteArray::number(id);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_TRUE(fd >= 0 || errno == EEXIST) << name.constData();
        if (fd >= 0)
            ::close(fd);
    }
    m_toasts.clear();
    manager->copyReprogData(devices, EcuReprogramManager::kSourceSd);
    // The refusal goes into the summary, not into a toast.
    EXPECT_TRUE(m_toasts.isEmpty());
    expectRefused(manager->lastImport(), {{"new.zip", "no free ECU package number is left"}});
    EXPECT_EQ(manager->lastImport().imported, 0);
    // sd/0 keeps its descriptor byte for byte: nothing was replaced to make room.
    EXPECT_EQ(readAll(sd + QStringLiteral("0/reprogram_policy.xml")), QByteArray("<p><Name>zero</Name></p>"));
    // The refused import leaves nothing in tmp either.
    EXPECT_TRUE(tree(store() + QStringLiteral("/tmp")).isEmpty());
}

TEST_F(EcuReprogramManagerTest, LastFileIdIgnoresOtherNames)
{
    auto manager = makeManager(false);
    // An empty server folder gives -1.
    EXPECT_EQ(EcuReprogramManager::getLastFileId(EcuReprogramManager::kSourceServer), -1);
    // Names that are not plain in-range decimals: letters, 40000 past 32767, a sign and a suffix.
    // None of them counts.
    for (const char* name : {"abc", "40000", "-3", "7x"})
        ASSERT_TRUE(QDir().mkpath(store() + QStringLiteral("/server/") + QLatin1String(name)));
    EXPECT_EQ(EcuReprogramManager::getLastFileId(EcuReprogramManager::kSourceServer), -1);
    ASSERT_TRUE(QDir().mkpath(store() + QStringLiteral("/server/12")));
    ASSERT_TRUE(QDir().mkpath(store() + QStringLiteral("/server/9")));
    // Names are compared as numbers: 12 wins, though "9" sorts after "12" as text.
    EXPECT_EQ(EcuReprogramManager::getLastFileId(EcuReprogramManager::kSourceServer), 12);
    // A source number the manager does not know gives -1.
    EXPECT_EQ(EcuReprogramManager::getLastFileId(7), -1);
}

TEST_F(EcuReprogramManagerTest, AutoStartRulesAtStartUpAndOnArrival)
{
    // Codes 0-6 on function menus 10-16, and an area menu with code 2.
    const QString menus = QStringLiteral("10:2:0,11:2:1,12:2:2,13:2:3,14:2:4,15:2:5,16:2:6,20:1:2");
    placePackage(QStringLiteral("sd/1"), menus);
    auto manager = makeManager();
    struct Expected {
        int menuId;
        bool saveResult;
    };
    const auto check = [&](const QString& key, const std::vector<Expected>& expected) {
        // The queue is read after the fact; every queued request must carry the package key, the
        // menu id, a function type and the expected saveResult.
        const QList<ReprogRequest>& queue = manager->queuedRequests();
        ASSERT_EQ(size_t(queue.size()), expected.size()) << key.toStdString();
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(queue[int(i)].path, key);
            EXPECT_EQ(queue[int(i)].menuId, expected[i].menuId);
            EXPECT_EQ(queue[int(i)].type, int(REPROG_MENU_FUNCTION));
            EXPECT_EQ(queue[int(i)].saveResult, expected[i].saveResult) << expected[i].menuId;
        }
    };
    // At start-up, codes 2 to 6 are queued with saveResult true, false, true, false, true. Codes 0
    // and 1 and the area menu are not queued.
    check(QStringLiteral("sd/1"), {{12, true}, {13, false}, {14, true}, {15, false}, {16, true}});

    // A PC package announced later follows the arrival rules.
    manager->delReprogData(QStringLiteral("sd/1"));
    // Deleting sd/1 dropped all five of its requests.
    ASSERT_TRUE(manager->queuedRequests().isEmpty());
    placePackage(QStringLiteral("pc/5"), menus);
    // The PC announces package 5 through the status block, and the next tick picks it up.
    m_status->pcEcuFileId = 5;
    QSignalSpy updated(manager.get(), &EcuReprogramManager::reprogInfoUpdated);
    manager->udpateState();                                          // nothing queued yet: the pickup only
    EXPECT_EQ(std::int16_t{m_status->pcEcuFileId}, kNoPcEcuFileId);  // a packed field: read it by value
    EXPECT_EQ(m_toasts.last(), QStringLiteral("PC Reprogramming data\nECU File ID : 5"));
    EXPECT_EQ(updated.count(), 1);
    // On arrival, codes 1, 2, 3 and 6 are queued, with saveResult false only for 3. Codes 0, 4 and
    // 5 and the area menu are not queued.
    check(QStringLiteral("pc/5"), {{11, true}, {12, true}, {13, false}, {16, true}});
}

TEST_F(EcuReprogramManagerTest, DownloadsAndWithdrawalsNeverPullFilesFromARun)
{
    placePackage(QStringLiteral("server/12"), QStringLiteral("1:2:0"), QStringLiteral("v1"));
    placePackage(QStringLiteral("server/13"), QStringLiteral("1:2:0"), QStringLiteral("other"));
    auto manager = makeManager();
    // Fakes an unpacked download in tmp: a descriptor at the top and a stray file one folder down,
    // which must not survive.
    const auto unpackDownload = [&](const QString& name) {
        const QString tmp = store() + QStringLiteral("/tmp");
        QDir().mkpath(tmp + QStringLiteral("/sub"));
        QFile file(tmp + QStringLiteral("/reprogram_policy.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<p><Name>%1</Name></p>").arg(name).toUtf8());
        file.close();
        QFile stray(tmp + QStringLiteral("/sub/stray.bin"));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    };

    manager->addReprogRequest(QStringLiteral("server/12"), 1, REPROG_MENU_FUNCTION, true);
    manager->udpateState();
    // With nothing running, one tick starts the first queued request.
    ASSERT_TRUE(manager->isRunning(QStringLiteral("server/12"), 1));

    // A new version of the running package is refused; the run keeps its files.
    unpackDownload(QStringLiteral("v2"));
    // The third argument is false for new data; true, further down, withdraws the id.
    emit m_sync.ecuReprogDownFinished(0, 12, false);
    EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("server/12")).name, QStringLiteral("v1"));
    // The running package keeps the name v1 and its file on disk.
    EXPECT_EQ(readAll(store() + QStringLiteral("/server/12/reprogram_policy.xml")).contains("v1"), true);
    // tmp is cleared even though the download was refused.
    EXPECT_TRUE(tree(store() + QStringLiteral("/tmp")).isEmpty());
    EXPECT_EQ(m_toasts.last(), QStringLiteral("ECU Data in use, download refused\nECU File ID : 12"));
    EXPECT_TRUE(manager->isRunning(QStringLiteral("server/12"), 1));

    // A queued package's requests go before its files are replaced.
    manager->addReprogRequest(QStringLiteral("server/13"), 1, REPROG_MENU_FUNCTION, true);
    unpackDownload(QStringLiteral("other v2"));
    emit m_sync.ecuReprogDownFinished(0, 13, false);
    // The queued request is dropped before the files change; the package then takes the name
    // "other v2" and server file id 13.
    EXPECT_TRUE(manager->queuedRequests().isEmpty());
    EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("server/13")).name, QStringLiteral("other v2"));
    EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("server/13")).serverFileId, 13);
    EXPECT_EQ(m_toasts.last(), QStringLiteral("ECU Data download finished\nECU File ID : 13"));
    EXPECT_TRUE(tree(store() + QStringLiteral("/tmp")).isEmpty());

    // Withdrawing the running package cancels the run first.
    QSignalSpy canceled(manager.get(), &EcuReprogramManager::reprogramCanceled);
    m_sent.clear();
    // Withdrawing the running package cancels first (0xFF is sent), then removes its folder and
    // its list entry.
    emit m_sync.ecuReprogDownFinished(0, 12, true);
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(manager->getState(), EcuReprogramManager::kStateIdle);
    expectSent({byteFrame(MSG_ECU_MENU, 0xFF)});
    EXPECT_FALSE(QFileInfo::exists(store() + QStringLiteral("/server/12")));
    EXPECT_FALSE(manager->reprogInfoMap().contains(QStringLiteral("server/12")));
    EXPECT_EQ(m_toasts.last(), QStringLiteral("ECU Data removed from server\nECU File ID : 12"));

    // Ids beyond the store's 16-bit range are refused.
    emit m_sync.ecuReprogDownFinished(0, 40000, false);
    EXPECT_FALSE(QFileInfo::exists(store() + QStringLiteral("/server/40000")));
}

TEST_F(EcuReprogramManagerTest, ADownloadThatCannotBeListedIsReportedAndKeepsTheStoredPackage)
{
    placePackage(QStringLiteral("server/14"), QStringLiteral("1:2:0"), QStringLiteral("stored"));
    auto manager = makeManager();
    const QString tmp = store() + QStringLiteral("/tmp");
    // Each case leaves tmp in a state that cannot be listed. After each one, the stored server/14
    // is untouched and tmp is empty, so the next case starts clean.
    struct Case {
        const char* name;
        const char* descriptorPath;  // below tmp/; null: none
        const char* descriptor;
        const char* reason;
    };
    const Case kCases[] = {
        {"descriptor one folder down", "14/reprogram_policy.xml", "<p><Name>new</Name></p>",
         "it has no reprogram_policy.xml at its top level"},
        {"no descriptor at all", nullptr, nullptr, "it has no reprogram_policy.xml at its top level"},
        {"damaged descriptor", "reprogram_policy.xml", "<p><Name>new", "its reprogram_policy.xml cannot be read"},
    };
    for (const Case& c : kCases) {
        // tmp/14 and ecu.bin are made in every case; only the descriptor changes between cases.
        QDir().mkpath(tmp + QStringLiteral("/14"));
        QFile payload(tmp + QStringLiteral("/ecu.bin"));
        ASSERT_TRUE(payload.open(QIODevice::WriteOnly));
        payload.close();
        if (c.descriptorPath) {
            QFile file(tmp + QLatin1Char('/') + QLatin1String(c.descriptorPath));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // In the third case the XML is cut off in the middle of an element.
            file.write(c.descriptor);
        }
        // This runs the same download path as a good package.
        emit m_sync.ecuReprogDownFinished(0, 14, false);
        EXPECT_EQ(m_toasts.last(),
                  QStringLiteral("ECU Data download failed: %1\nECU File ID : 14").arg(QLatin1String(c.reason)))
            << c.name;
        EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("server/14")).name, QStringLiteral("stored")) << c.name;
        EXPECT_EQ(tree(store() + QStringLiteral("/server/14")), QStringList{QStringLiteral("reprogram_policy.xml")})
            << c.name;
        EXPECT_TRUE(tree(tmp).isEmpty()) << c.name;
    }
}

TEST_F(EcuReprogramManagerTest, ServerRepliesWithoutPackage)
{
    auto manager = makeManager();
    QSignalSpy none(manager.get(), &EcuReprogramManager::noEcuReprogramData);
    // The server answering with no data and a server error each emit noEcuReprogramData once. The
    // error toast carries the code character.
    emit m_sync.noEcuReprogData();
    emit m_sync.recvError('E');
    EXPECT_EQ(none.count(), 2);
    EXPECT_EQ(m_toasts, (QStringList{QStringLiteral("No ECU reprogram data"), QStringLiteral("Server error : E")}));
}

TEST_F(EcuReprogramManagerTest, ClearServerDataCancelsDropsAndDeletes)
{
    placePackage(QStringLiteral("server/3"), QStringLiteral("1:2:0"));
    placePackage(QStringLiteral("server/4"), QStringLiteral("1:2:0"));
    placePackage(QStringLiteral("sd/0"), QStringLiteral("1:2:0"));
    auto manager = makeManager();
    // Three requests are queued, and the tick below starts server/3.
    manager->addReprogRequest(QStringLiteral("server/3"), 1, REPROG_MENU_AREA, false);
    manager->addReprogRequest(QStringLiteral("server/4"), 1, REPROG_MENU_AREA, false);
    manager->addReprogRequest(QStringLiteral("sd/0"), 1, REPROG_MENU_AREA, false);
    manager->udpateState();
    QSignalSpy canceled(manager.get(), &EcuReprogramManager::reprogramCanceled);
    // Cancels the running server/3, drops server/4's queued request and deletes every server
    // package; the sd/0 request and package stay.
    manager->clearServerReprogData();
    EXPECT_EQ(canceled.count(), 1);
    ASSERT_EQ(manager->queuedRequests().size(), 1);
    EXPECT_EQ(manager->queuedRequests().first().path, QStringLiteral("sd/0"));
    EXPECT_EQ(manager->reprogInfoMap().keys(), QStringList{QStringLiteral("sd/0")});
    EXPECT_TRUE(tree(store() + QStringLiteral("/server")).isEmpty());
}

// ---- runs ----------------------------------------------------------------------------

TEST_F(EcuReprogramManagerTest, FunctionRunToCompleteWritesHistoryAndResult)
{
    // Autostart code 0, so nothing is queued at start-up.
    placePackage(QStringLiteral("server/12"), QStringLiteral("7:2:0"));
    auto manager = makeManager();
    const QString folder = store() + QStringLiteral("/server/12");
    // Files in the package's result folder are collected into the result record.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/result")));
    for (const char* name : {"b.dat", "A.dat"}) {
        QFile file(folder + QStringLiteral("/result/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(name).left(1));
    }
    // A link in result/ is never read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), folder + QStringLiteral("/result/c.link")));
    // With J1979 running, a function run pauses it before the menu is sent and resumes it
    // afterwards.
    m_status->j1979Running = 1;

    QSignalSpy started(manager.get(), &EcuReprogramManager::reprogramStarted);
    QSignalSpy state(manager.get(), &EcuReprogramManager::notifyReprogramState);
    QSignalSpy stopped(manager.get(), &EcuReprogramManager::reprogramStopped);
    manager->addReprogRequest(QStringLiteral("server/12"), 7, REPROG_MENU_FUNCTION, true);
    manager->udpateState();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started[0][0].toInt(), int(REPROG_MENU_FUNCTION));
    // The J1979 stop byte 0 goes before the menu command.
    expectSent({byteFrame(MSG_J1979_STARTSTOP, 0), menuText(folder, 7)});
    EXPECT_EQ(state.count(), 0);  // a tick that starts does not poll

    // These two ticks play the engine: a progress record, then the final record.
    setRecord(APP_STATE_DOWNLOADING, 100, 40, "Downloading");
    manager->udpateState();
    setRecord(APP_STATE_COMPLETE, 100, 100, "Complete");
    manager->udpateState();
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_TRUE(stopped[0][0].toBool());
    EXPECT_EQ(stopped[0][1].toString(), QStringLiteral("Complete"));
    ASSERT_EQ(state.count(), 2);
    EXPECT_EQ(state[0], (QList<QVariant>{0, 100, 40, int(APP_STATE_DOWNLOADING), QStringLiteral("Downloading")}));
    // The first value changes from 0 to 1, matching the 00:01 in the history line below.
    EXPECT_EQ(state[1], (QList<QVariant>{1, 100, 100, int(APP_STATE_COMPLETE), QStringLiteral("Complete")}));
    // After completion, the menu frame carries 0xFE, then J1979 is resumed with 1.
    expectSent({byteFrame(MSG_ECU_MENU, 0xFE), byteFrame(MSG_J1979_STARTSTOP, 1)});
    EXPECT_EQ(manager->getState(), EcuReprogramManager::kStateIdle);
    // currentRequest still holds the finished request after the manager goes idle.
    EXPECT_EQ(manager->currentRequest().menuId, 7);

    const QString history = QString::fromUtf8(readAll(folder + QStringLiteral("/history.log")));
    // The history line has fixed-width columns: the menu name padded to 20, then time fields,
    // elapsed mm:ss, the result, and the message padded to 20.
    EXPECT_TRUE(history.startsWith(QStringLiteral("menu 7              "))) << history.toStdString();
    EXPECT_TRUE(history.endsWith(QStringLiteral("00:01     OK        Complete            \n")))
        << history.toStdString();
    // Writing a history line also sets hasHistory in the package list.
    EXPECT_TRUE(manager->reprogInfoMap().value(QStringLiteral("server/12")).hasHistory);

    const QByteArray record = allResults();
    // One record of 67 bytes, plus the 2 collected bytes.
    ASSERT_EQ(record.size(), 67 + 2);
    // Bytes 15 to 16 hold 12 big-endian (000C), byte 17 holds menu id 7, byte 18 holds 1 for
    // success, and the message starts at byte 23.
    EXPECT_EQ(record.mid(15, 2), QByteArray::fromHex("000C"));
    EXPECT_EQ(record.at(17), char(7));
    EXPECT_EQ(record.at(18), char(1));
    EXPECT_EQ(record.mid(23, 8), QByteArray("Complete"));
    // From byte 63 there is a 4-byte big-endian length of 2, then "A" from A.dat and "b" from
    // b.dat in that order; c.link adds nothing.
    EXPECT_EQ(record.mid(63), QByteArray::fromHex("00000002") + "Ab");
    // Collected only after the record stands.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/result")));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/hostname")));
}

TEST_F(EcuReprogramManagerTest, AnUnwrittenResultKeepsTheCollectedFiles)
{
    placePackage(QStringLiteral("sd/3"), QStringLiteral("1:1:0"));
    auto manager = makeManager();
    const QString collected = store() + QStringLiteral("/sd/3/result/ecu.dat");
    ASSERT_TRUE(QDir().mkpath(store() + QStringLiteral("/sd/3/result")));
    {
        QFile file(collected);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    // The result folder of the store cannot take a file.
    ASSERT_TRUE(QDir(store() + QStringLiteral("/result")).removeRecursively());
    {
        QFile blocker(store() + QStringLiteral("/result"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QSignalSpy stopped(manager.get(), &EcuReprogramManager::reprogramStopped);
    manager->addReprogRequest(QStringLiteral("sd/3"), 1, REPROG_MENU_AREA, true);
    manager->udpateState();
    setRecord(APP_STATE_COMPLETE, 1, 1, "Complete");
    manager->udpateState();
    // The run still ends, and history is still written without a result record.
    ASSERT_EQ(stopped.count(), 1);  // the run still ends
    // With no record standing, the collected file stays where it was.
    EXPECT_EQ(readAll(collected), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo::exists(store() + QStringLiteral("/sd/3/history.log")));
}

TEST_F(EcuReprogramManagerTest, AStaleFinalStateDoesNotEndTheNextRun)
{
    placePackage(QStringLiteral("sd/2"), QStringLiteral("4:1:0"));
    auto manager = makeManager();
    // A final state left over from before this run.
    setRecord(APP_STATE_ERROR, 10, 3, "old failure");
    QSignalSpy stopped(manager.get(), &EcuReprogramManager::reprogramStopped);
    QSignalSpy state(manager.get(), &EcuReprogramManager::notifyReprogramState);
    manager->addReprogRequest(QStringLiteral("sd/2"), 4, REPROG_MENU_AREA, false);
    manager->udpateState();
    // The menu goes out on the first tick, with no stop or start frames.
    expectSent({menuText(store() + QStringLiteral("/sd/2"), 4)});  // an area run pauses nothing
    manager->udpateState();
    manager->udpateState();
    // The two polls see the old ERROR record, and it does not end the run.
    EXPECT_EQ(stopped.count(), 0);
    EXPECT_EQ(manager->getState(), EcuReprogramManager::kStateRunning);
    // The engine clears the record, then ends the run.
    setRecord(APP_STATE_NONE, 0, 0, "");
    manager->udpateState();
    setRecord(APP_STATE_ERROR, 10, 3, "NRC 0x31");
    manager->udpateState();
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_FALSE(stopped[0][0].toBool());
    EXPECT_EQ(stopped[0][1].toString(), QStringLiteral("NRC 0x31"));
    // The first value, 3, matches the 00:03 in the history line below.
    EXPECT_EQ(state.last()[0].toInt(), 3);
    EXPECT_TRUE(QString::fromUtf8(readAll(store() + QStringLiteral("/sd/2/history.log")))
                    .contains(QStringLiteral("00:03     Fail      NRC 0x31")));
    // saveResult is false, so no record is written.
    EXPECT_TRUE(resultFiles().isEmpty());  // saveResult false
}

TEST_F(EcuReprogramManagerTest, ASilentEngineEndsInATimeOut)
{
    placePackage(QStringLiteral("sd/2"), QStringLiteral("4:2:0"));
    auto manager = makeManager();
    // A 3-second limit: two polls after the start keep the run going, and the third ends it.
    manager->setRunTimeoutSeconds(3);
    QSignalSpy stopped(manager.get(), &EcuReprogramManager::reprogramStopped);
    manager->addReprogRequest(QStringLiteral("sd/2"), 4, REPROG_MENU_FUNCTION, true);
    manager->udpateState();
    // The start frames are dropped, so only the time-out's frame is checked.
    m_sent.clear();
    for (int i = 0; i < 2; ++i)
        manager->udpateState();
    EXPECT_EQ(stopped.count(), 0);
    manager->udpateState();
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_FALSE(stopped[0][0].toBool());
    EXPECT_EQ(stopped[0][1].toString(), QStringLiteral("Time-out"));
    expectSent({byteFrame(MSG_ECU_MENU, 0xFF)});  // the engine's run is cancelled
    const QByteArray record = allResults();
    ASSERT_EQ(record.size(), 67);
    // An sd package carries FFFF in the id field, and byte 18 holds 2 for failure.
    EXPECT_EQ(record.mid(15, 2), QByteArray::fromHex("FFFF"));
    EXPECT_EQ(record.at(18), char(2));
}

TEST_F(EcuReprogramManagerTest, ARunTheEngineWouldRefuseFailsAtOnceWithItsReason)
{
    placePackage(QStringLiteral("sd/2"), QStringLiteral("4:2:0"));
    auto manager = makeManager();
    // CCP is marked running, yet no case sends a CCP stop, because each refusal comes before
    // anything is paused.
    m_status->ccpRunning = 1;
    QSignalSpy started(manager.get(), &EcuReprogramManager::reprogramStarted);
    QSignalSpy stopped(manager.get(), &EcuReprogramManager::reprogramStopped);
    struct Case {
        const char* name;
        QString path;
        int menuId;
        const char* reason;
    };
    // The first case uses a menu without an ID, the second a 300-character folder, and the third a
    // 70000-character folder. Each is refused before any frame is sent, with a reason prefixed
    // "Not started : ".
    const Case kCases[] = {
        {"a menu without an ID", QStringLiteral("sd/2"), kReprogMenuWithoutId, "menu id is not a decimal number"},
        {"a folder too long for the engine", QStringLiteral("sd/") + QString(300, QLatin1Char('7')), 4,
         "folder path too long"},
        {"a command longer than one frame", QStringLiteral("sd/") + QString(70000, QLatin1Char('7')), 4,
         "command longer than one frame"},
    };
    for (const Case& c : kCases) {
        manager->addReprogRequest(c.path, c.menuId, REPROG_MENU_FUNCTION, false);
        manager->udpateState();
        ASSERT_EQ(stopped.count(), 1) << c.name;
        EXPECT_FALSE(stopped[0][0].toBool()) << c.name;
        EXPECT_EQ(stopped[0][1].toString(), QStringLiteral("Not started : %1").arg(QLatin1String(c.reason))) << c.name;
        // The spy is cleared so that each case sees exactly one stop.
        stopped.clear();
        EXPECT_TRUE(started.isEmpty()) << c.name;
        EXPECT_EQ(manager->getState(), EcuReprogramManager::kStateIdle) << c.name;
        EXPECT_TRUE(m_sent.empty()) << c.name << ": nothing stopped, nothing sent";
    }
    // A refused start still writes a failure history line and sets hasHistory.
    EXPECT_TRUE(QString::fromUtf8(readAll(store() + QStringLiteral("/sd/2/history.log")))
                    .contains(QStringLiteral("Fail      Not started : menu id is not a")));
    EXPECT_TRUE(manager->reprogInfoMap().value(QStringLiteral("sd/2")).hasHistory);

    // The queue goes on with the next request.
    manager->addReprogRequest(QStringLiteral("sd/2"), 4, REPROG_MENU_FUNCTION, false);
    manager->udpateState();
    EXPECT_EQ(started.count(), 1);
    ASSERT_FALSE(m_sent.empty());
    EXPECT_EQ(m_sent.back().payload, menuText(store() + QStringLiteral("/sd/2"), 4).payload);
}

TEST_F(EcuReprogramManagerTest, CancelRecordsAFailureAndTheQueueGoesOn)
{
    placePackage(QStringLiteral("sd/2"), QStringLiteral("4:2:0,5:2:0"));
    auto manager = makeManager();
    // With CCP and diagnostics both running, the run pauses them, and the cancel resumes each with
    // 1.
    m_status->ccpRunning = 1;
    m_status->diagRunning = 1;
    manager->addReprogRequest(QStringLiteral("sd/2"), 4, REPROG_MENU_FUNCTION, true);
    manager->addReprogRequest(QStringLiteral("sd/2"), 5, REPROG_MENU_FUNCTION, true);
    manager->udpateState();
    EXPECT_TRUE(manager->isRunning(QStringLiteral("sd/2"), 4));
    // isRunning matches both the path and the menu id.
    EXPECT_FALSE(manager->isRunning(QStringLiteral("sd/3"), 4));  // path and id both count
    EXPECT_FALSE(manager->isRunning(QStringLiteral("sd/2"), 5));
    // The Erasing message becomes part of the cancel record.
    setRecord(APP_STATE_ERASING, 50, 10, "Erasing");
    manager->udpateState();
    m_sent.clear();
    QSignalSpy canceled(manager.get(), &EcuReprogramManager::reprogramCanceled);
    QSignalSpy stopped(manager.get(), &EcuReprogramManager::reprogramStopped);
    manager->cancelReprogram();
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(stopped.count(), 0);
    // The cancel sends 0xFF, then resumes CCP and then diagnostics. It emits canceled, not
    // stopped.
    expectSent({byteFrame(MSG_ECU_MENU, 0xFF), byteFrame(MSG_CCP_STARTSTOP, 1), byteFrame(MSG_DIAG_STARTSTOP, 1)});
    // A cancel writes no history line.
    EXPECT_FALSE(QFileInfo::exists(store() + QStringLiteral("/sd/2/history.log")));
    const QByteArray record = allResults();
    ASSERT_EQ(record.size(), 67);
    // The message is "Cancel : " followed by the record's last message, and byte 18 holds 2 for
    // failure.
    EXPECT_EQ(record.mid(23, 16), QByteArray("Cancel : Erasing"));
    EXPECT_EQ(record.at(18), char(2));
    // Cancelling while idle does nothing.
    manager->cancelReprogram();
    EXPECT_EQ(canceled.count(), 1);
    // The next request starts on the next tick.
    manager->udpateState();
    // The second request starts on the tick after the cancel.
    EXPECT_TRUE(manager->isRunning(QStringLiteral("sd/2"), 5));
}

TEST_F(EcuReprogramManagerTest, RunConditions)
{
    auto manager = makeManager(false);
    double volts = 0;
    // 12.39 is shown as 12.3: cut to one decimal, not rounded.
    m_status->bPlusVoltage = 12.39;
    EXPECT_EQ(manager->checkBPlusVoltage(&volts), EcuReprogramManager::kConditionMet);
    EXPECT_DOUBLE_EQ(volts, 12.3);
    // 11.05 shows as 11.0 and does not meet the condition, so the preconditions fail.
    m_status->bPlusVoltage = 11.05;
    EXPECT_EQ(manager->checkBPlusVoltage(&volts), EcuReprogramManager::kConditionNotMet);
    EXPECT_DOUBLE_EQ(volts, 11.0);
    EXPECT_FALSE(manager->checkPreconditions());
    // With the check off, it reports kConditionOff but still passes back the voltage, and the
    // preconditions pass.
    manager->toggleBPlusCheck();
    EXPECT_EQ(manager->checkBPlusVoltage(&volts), EcuReprogramManager::kConditionOff);
    EXPECT_DOUBLE_EQ(volts, 11.0);
    EXPECT_TRUE(manager->checkPreconditions());
    // Clearing every power input, ignition 1 included, makes ignition fail.
    m_status->powerInputs = 0;
    EXPECT_EQ(manager->checkIgnition(), EcuReprogramManager::kConditionNotMet);
    EXPECT_FALSE(manager->checkPreconditions());
    manager->toggleIgnCheck();
    EXPECT_EQ(manager->checkIgnition(), EcuReprogramManager::kConditionOff);
    EXPECT_TRUE(manager->checkPreconditions());
}

TEST_F(EcuReprogramManagerTest, DeletingAQueuedPackageDropsItsRequests)
{
    placePackage(QStringLiteral("sd/1"), QStringLiteral("1:2:0"));
    placePackage(QStringLiteral("sd/2"), QStringLiteral("1:2:0"));
    auto manager = makeManager();
    manager->addReprogRequest(QStringLiteral("sd/1"), 1, REPROG_MENU_FUNCTION, true);
    manager->addReprogRequest(QStringLiteral("sd/2"), 1, REPROG_MENU_FUNCTION, true);
    // Only sd/1's request and folder go; the sd/2 request stays queued.
    manager->delReprogData(QStringLiteral("sd/1"));
    ASSERT_EQ(manager->queuedRequests().size(), 1);
    EXPECT_EQ(manager->queuedRequests().first().path, QStringLiteral("sd/2"));
    EXPECT_FALSE(QFileInfo::exists(store() + QStringLiteral("/sd/1")));
    // Keys that would leave the store are refused.
    for (const char* key : {"../..", "sd/..", "sd", "usb/1", "sd/1/2", ""})
        manager->delReprogData(QLatin1String(key));
    // Nothing of the store was removed by the refused keys.
    EXPECT_TRUE(QFileInfo::exists(store() + QStringLiteral("/sd/2")));
    EXPECT_TRUE(QFileInfo::exists(store()));
}

}  // namespace

TEST_F(EcuReprogramManagerTest, AnArchiveAlreadyStoredIsNotImportedAgain)
{
    auto manager = makeManager();
    // demo.zip on mmc becomes sd/0. Its copy on usb-sda1 takes id 1 but is already stored, and
    // other.zip on usb-sdb1 becomes sd/2.
    const QString zip = zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("demo.zip"), QStringLiteral("good"),
                              QStringLiteral("1:2:0"), QStringLiteral("Demo ECU package 1.0"));
    // The same archive on a stick too, and one that differs only in its name.
    ASSERT_TRUE(QDir().mkpath(m_root.map(QStringLiteral("/media/usb-sda1/ecu_reprogram"))));
    // This is a byte-for-byte copy under a different file name.
    ASSERT_TRUE(QFile::copy(zip, m_root.map(QStringLiteral("/media/usb-sda1/ecu_reprogram/copy.zip"))));
    zipOn(QStringLiteral("usb-sdb1"), QStringLiteral("other.zip"), QStringLiteral("good"), QStringLiteral("1:2:0"),
          QStringLiteral("Other package"));

    QStringList devices = EcuReprogramManager::removableDevices();
    manager->copyReprogData(devices, EcuReprogramManager::kSourceSd);
    EXPECT_EQ(manager->reprogInfoMap().keys(), (QStringList{QStringLiteral("sd/0"), QStringLiteral("sd/2")}));
    EXPECT_EQ(manager->lastImport().imported, 2);
    // alreadyStored lists package names from the descriptor, not file names.
    EXPECT_EQ(manager->lastImport().alreadyStored, QStringList{QStringLiteral("Demo ECU package 1.0")});

    // Four more taps, and a run in between that adds its history: nothing new.
    QFile history(store() + QStringLiteral("/sd/0/history.log"));
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    // A history line added to sd/0 does not make the stored package count as different from the
    // archive.
    history.write("menu 1              2026-01-01 10:00:00      00:00     OK        \n");
    history.close();
    for (int tap = 0; tap < 4; ++tap) {
        manager->copyReprogData(devices, EcuReprogramManager::kSourceSd);
        EXPECT_EQ(manager->lastImport().imported, 0);
        // On each later tap, all three archives count as already stored.
        EXPECT_EQ(manager->lastImport().alreadyStored.size(), 3);
    }
    manager->loadAllReprogInfo();
    // Still two packages, with no copies made, and tmp is empty.
    EXPECT_EQ(manager->reprogInfoMap().size(), 2);
    EXPECT_TRUE(tree(store() + QStringLiteral("/tmp")).isEmpty());
}

TEST_F(EcuReprogramManagerTest, AnImportUnpacksOffThisThreadAndSumsUpAMixedSet)
{
    placePackage(QStringLiteral("sd/4"), QString(), QStringLiteral("stored"));
    auto manager = makeManager();
    zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("a_bomb.zip"), QStringLiteral("huge"));
    zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("b_good.zip"), QStringLiteral("good"), QString(),
          QStringLiteral("first good"));
    zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("c_traversal.zip"), QStringLiteral("traversal"));
    zipOn(QStringLiteral("usb-sda1"), QStringLiteral("d_notes.zip"), QStringLiteral("not-an-archive"));
    zipOn(QStringLiteral("usb-sda1"), QStringLiteral("e_good.zip"), QStringLiteral("good"), QString(),
          QStringLiteral("second good"));

    // The import thread waits before each archive until the test lets it go.
    QSemaphore go;
    std::atomic<int> gatesOffThisThread{0};
    QThread* const thisThread = QThread::currentThread();
    // The gate runs once per archive; calls from any thread other than the test's are counted.
    manager->setImportGate([&](const QString&) {
        if (QThread::currentThread() != thisThread)
            ++gatesOffThisThread;
        go.acquire();
    });
    QSignalSpy progress(manager.get(), &EcuReprogramManager::importProgress);
    QSignalSpy finished(manager.get(), &EcuReprogramManager::importFinished);
    QSignalSpy updated(manager.get(), &EcuReprogramManager::reprogInfoUpdated);
    QStringList devices = EcuReprogramManager::removableDevices();
    // startImport returns at once with the import under way, and a second start is refused while
    // it runs.
    ASSERT_TRUE(manager->startImport(devices, EcuReprogramManager::kSourceSd));
    EXPECT_TRUE(manager->isImporting());
    EXPECT_FALSE(manager->startImport(devices, EcuReprogramManager::kSourceSd));  // one at a time
    ASSERT_EQ(progress.count(), 1);
    // Progress (0, 5), meaning 0 of 5 archives done, arrives during startImport itself.
    EXPECT_EQ(progress[0], (QList<QVariant>{0, 5}));

    // Held at its first archive, the import leaves this thread's event loop
    // turning: a timer fires again and again.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(1);
    // The timer keeps firing while the import thread is held. found stays 0 because the summary is
    // filled only when the import finishes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns >= 5; }, zav::test::kEventWaitMs));
    EXPECT_EQ(manager->lastImport().found, 0);
    EXPECT_EQ(finished.count(), 0);

    // Five permits, one for each archive's gate.
    go.release(5);
    // Each archive's step is an event of its own: the limit holds for each.
    ASSERT_TRUE(
        zav::test::runEventsWhileProgressing([&] { return finished.count() == 1; }, [&] { return progress.count(); }));
    EXPECT_FALSE(manager->isImporting());
    // All five gate calls ran off the test's thread.
    EXPECT_EQ(gatesOffThisThread, 5);
    ASSERT_EQ(progress.count(), 6);
    // Progress runs from (0, 5) to (5, 5), one step per archive.
    for (int done = 0; done <= 5; ++done)
        EXPECT_EQ(progress[done], (QList<QVariant>{done, 5}));
    // One list update when the import ends.
    EXPECT_EQ(updated.count(), 1);

    const EcuReprogramManager::ImportSummary& summary = manager->lastImport();
    EXPECT_EQ(summary.found, 5);
    EXPECT_EQ(summary.imported, 2);
    expectRefused(summary, {{"a_bomb.zip", "it is too large when unpacked (zeros.bin)"},
                            {"c_traversal.zip", "a file name in it leads out of its folder (../../escaped.txt)"},
                            {"d_notes.zip", "it is not a zip archive"}});
    EXPECT_TRUE(m_toasts.isEmpty()) << m_toasts.join(QLatin1Char('|')).toStdString();
    // Numbers follow the largest stored one, one per archive, refused
    // archives included.
    EXPECT_EQ(manager->reprogInfoMap().keys(),
              (QStringList{QStringLiteral("sd/4"), QStringLiteral("sd/6"), QStringLiteral("sd/9")}));
    EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("sd/6")).name, QStringLiteral("first good"));
    EXPECT_EQ(manager->reprogInfoMap().value(QStringLiteral("sd/9")).name, QStringLiteral("second good"));
    // Nothing is left of the unpacking, nothing escaped.
    EXPECT_TRUE(tree(store() + QStringLiteral("/tmp")).isEmpty());
    // No staging entry named .import-* is left in the store.
    EXPECT_TRUE(QDir(store()).entryList({QStringLiteral(".import-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFile::exists(m_root.map(QStringLiteral("/media/escaped.txt"))));
}

TEST_F(EcuReprogramManagerTest, AManagerThatGoesDuringAnImportWaitsForItsThread)
{
    zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("a_good.zip"), QStringLiteral("good"));
    zipOn(QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("b_good.zip"), QStringLiteral("good"));
    auto manager = makeManager();
    QSemaphore go;
    QSemaphore waiting;
    manager->setImportGate([&](const QString&) {
        // Tells the test that the import thread has reached a gate.
        waiting.release();
        go.acquire();
    });
    QStringList devices = EcuReprogramManager::removableDevices();
    ASSERT_TRUE(manager->startImport(devices, EcuReprogramManager::kSourceSd));
    // Waits up to 10 s for the import thread to be held at its first archive.
    ASSERT_TRUE(waiting.tryAcquire(1, 10000));
    // Two permits, enough for both archives, so the thread can run on while the manager is
    // destroyed.
    go.release(2);
    manager.reset();  // no crash, no thread left behind
    // The next manager clears what the import left.
    auto next = makeManager();
    // No .import-* entry is left once the next manager has been built.
    EXPECT_TRUE(QDir(store()).entryList({QStringLiteral(".import-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(EcuReprogramManagerTest, RefusalReasonsAreTheUsersAndKeepTheEntryNamed)
{
    const struct {
        const char* extractor;
        const char* shown;
    } cases[] = {
        {"unsafe entry name: ../x", "a file name in it leads out of its folder (../x)"},
        {"refused entry (symbolic link): l", "it holds a link or a special file (l)"},
        {"file too large: z.bin", "it is too large when unpacked (z.bin)"},
        {"archive content too large", "it is too large when unpacked"},
        {"too many entries", "it holds too many files"},
        {"not a zip archive (Unrecognized archive format)", "it is not a zip archive"},
        {"not a tar archive (truncated)", "it is not a tar archive"},
        {"the archive is not gzip-compressed", "it is not a tar archive"},
        {"duplicate entry: a", "it holds a file name twice (a)"},
        {"encrypted entry: a", "it holds an encrypted file (a)"},
        {"damaged archive (CRC error)", "the archive is damaged"},
        {"damaged archive (a zip archive without its end: cut short)", "the archive is damaged"},
        {"empty archive (a zip archive without entries)", "the archive is empty"},
        {"empty archive (the file holds no byte)", "the archive is empty"},
        {"refused entry (FIFO): pipe", "it holds a link or a special file (pipe)"},
        {"refused entry (socket): sock", "it holds a link or a special file (sock)"},
        {"entry shorter than its declared size: a", "the archive is damaged (a)"},
        {"cannot create /x: No space left on device", "it could not be unpacked on this device"},
        {"", "it could not be unpacked on this device"},
    };
    // The extractor's message is mapped to user text. A name after the colon is kept in
    // parentheses, and an unknown or empty message falls back to the device reason.
    for (const auto& c : cases)
        EXPECT_EQ(EcuReprogramManager::refusalReason(QLatin1String(c.extractor)), QLatin1String(c.shown))
            << c.extractor;
}

TEST_F(EcuReprogramManagerTest, ARefusedServerPackageEndsTheWaitAtOnceWithItsReason)
{
    auto manager = makeManager();
    QSignalSpy ended(manager.get(), &EcuReprogramManager::noEcuReprogramData);
    // A refused package 3 ends the wait, shows the mapped reason for id 3, and adds nothing to the
    // package list.
    emit m_sync.ecuPackageRefused(3, QStringLiteral("unsafe entry name: ../../escaped.bin"));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(m_toasts, QStringList{QStringLiteral("ECU Data download failed: a file name in it leads out of its "
                                                   "folder (../../escaped.bin)\nECU File ID : 3")});
    EXPECT_TRUE(manager->reprogInfoMap().isEmpty());
}

TEST_F(EcuReprogramManagerTest, AServerRequestWithNoServerFailsAtOnceAndOnlyForItself)
{
    // A port nothing listens on.
    quint16 port = 0;
    {
        // Binds a free local port and closes it at the end of the block, so nothing listens on it
        // afterwards.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    // The SYNC settings point the client at that port.
    ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Ip, QStringLiteral("127.0.0.1"));
    ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Port, port);
    auto manager = makeManager();
    QSignalSpy failed(manager.get(), &EcuReprogramManager::ecuDownloadFailed);

    // Another page's request failing is not the manager's.
    emit m_sync.downloadFailed();
    EXPECT_EQ(failed.count(), 0);

    manager->requestEcuReprogData();
    // The request cannot connect, and ecuDownloadFailed arrives within the wait.
    EXPECT_TRUE(failed.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(failed.count(), 1);
    // Once reported, a later failure of the client is not reported again.
    emit m_sync.downloadFailed();
    EXPECT_EQ(failed.count(), 1);
    // An answer closes the request as well.
    manager->requestEcuReprogData();
    // closeConnection and a noEcuReprogData answer end the request, so the later failure is not
    // reported.
    m_sync.closeConnection();
    emit m_sync.noEcuReprogData();
    emit m_sync.downloadFailed();
    EXPECT_EQ(failed.count(), 1);
}
