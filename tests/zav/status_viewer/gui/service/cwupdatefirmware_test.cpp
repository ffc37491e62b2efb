/*
 * Tests the firmware update procedure under a temporary device root. It checks how images are
 * found in the USB, over-the-air and installed folders, which of them become pending, and which
 * copy steps run. Commands go to a recording runner and process exits to a recording terminator,
 * so nothing is copied and the process keeps running. The engine stop is recorded through the
 * shell services. Steps run from the event loop after waitUpdateMessage(), so the tests wait for
 * their effects.
 */
#include "gui/service/cwupdatefirmware.h"
#include "support/event_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/shell/shellservices.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "platform/process_terminator.h"

using namespace zav::platform;

namespace {

// Replaces the process terminator for one test.
class ScopedTerminator {
public:
    // setInstance() returns the previous terminator, which the destructor puts back.
    explicit ScopedTerminator(std::shared_ptr<ProcessTerminator> t) : m_previous(ProcessTerminator::setInstance(t)) {}
    ~ScopedTerminator() { ProcessTerminator::setInstance(m_previous); }

private:
    std::shared_ptr<ProcessTerminator> m_previous;
};

class UpdateProcedureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_previousRoot = DevicePaths::root();
        // Every device path maps under the temporary folder, and TearDown() restores the previous
        // root.
        DevicePaths::setRoot(m_root.path().toStdString());
        m_usb = m_root.path() + QStringLiteral("/usb/");
        m_ota = m_root.path() + QStringLiteral("/ota/");
        m_installed = m_root.path() + QStringLiteral("/installed/");
        for (const QString& dir : {m_usb, m_ota, m_installed})
            QDir().mkpath(dir);
    }
    void TearDown() override { DevicePaths::setRoot(m_previousRoot); }
    // Creates an empty file; only the file names matter to the procedure here.
    static void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ShellServices recordingServices()
    {
        ShellServices services;
        services.stopEngine = [this] { m_events << QStringLiteral("engine stopped"); };
        return services;
    }

    QTemporaryDir m_root;
    std::string m_previousRoot;
    QString m_usb, m_ota, m_installed;
    QStringList m_events;
};

TEST_F(UpdateProcedureTest, UsbUpdateRunsArgumentListsThenFlushesAndEnds)
{
    // Names are version, letter and timestamp. Recovery and BSP are newer, factory is older, and
    // the d image with its -orva_ tail is not taken from USB.
    touch(m_usb + QStringLiteral("v1.03.r.1444285475.tar.bz2"));        // newer recovery
    touch(m_usb + QStringLiteral("v1.02.b.1500000000.tar.bz2"));        // newer BSP
    touch(m_usb + QStringLiteral("v1.01.f.1999999999.tar.bz2"));        // older factory (a downgrade)
    touch(m_usb + QStringLiteral("v1.02.d.1500000000-orva_.tar.bz2"));  // skipped on USB

    auto runner = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scopedRunner(runner);
    auto terminator = std::make_shared<RecordingTerminator>();
    ScopedTerminator scopedTerminator(terminator);
    ScopedShellServices services(recordingServices());

    cwUpdateFirmware updater;
    updater.setFolders({m_usb}, m_ota, m_installed);
    updater.startUpdate(cwUpdateFirmware::kUsbMode, true);
    const cwUpdateFirmware::ModeState& s = updater.state(cwUpdateFirmware::kUsbMode);
    // Slots 0 and 4 hold the two images to install; the factory downgrade stays off, so two are
    // pending.
    EXPECT_TRUE(s.pending[0]);
    EXPECT_FALSE(s.pending[1]);
    EXPECT_FALSE(s.pending[2]);
    EXPECT_TRUE(s.pending[4]);
    EXPECT_EQ(s.pendingCount, 2);
    for (bool done : s.checkDone)
        EXPECT_TRUE(done);
    EXPECT_EQ(updater.popupText(cwUpdateFirmware::kUsbMode),
              QStringLiteral("update firmware information.\n\nrec: v1.03.r.1444285475.tar.bz2\n"
                             "bsp: v1.02.b.1500000000.tar.bz2\n"));

    // With images pending, the page is shown.
    updater.checkGetVersion();
    EXPECT_FALSE(updater.isHidden());  // offered
    updater.waitUpdateMessage();
    // Nothing runs synchronously; the copies wait for the event loop.
    EXPECT_TRUE(runner->commands().empty());
    // The steps run from the event loop, and the procedure ends the process.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !terminator->exitCodes().empty(); }, zav::test::kEventWaitMs));

    // Each pending image is copied with cp -f to a fixed name in the update folder under the root,
    // recovery first.
    const std::vector<Command> expected = {
        {"cp",
         {"-f", (m_usb + "v1.03.r.1444285475.tar.bz2").toStdString(),
          m_root.path().toStdString() + "/home/orva/update/rm_img.tar.bz2"}},
        {"cp",
         {"-f", (m_usb + "v1.02.b.1500000000.tar.bz2").toStdString(),
          m_root.path().toStdString() + "/home/orva/update/bsp_img.tar.bz2"}},
    };
    EXPECT_EQ(runner->commands(), expected);
    EXPECT_EQ(m_events, QStringList{QStringLiteral("engine stopped")});
    EXPECT_EQ(terminator->exitCodes(), std::vector<int>{0});
}

TEST_F(UpdateProcedureTest, NoImagesCarriesOn)
{
    auto terminator = std::make_shared<RecordingTerminator>();
    ScopedTerminator scopedTerminator(terminator);
    ScopedShellServices services(recordingServices());
    cwUpdateFirmware updater;
    updater.setFolders({m_usb}, m_ota, m_installed);
    updater.startUpdate(cwUpdateFirmware::kUsbMode, true);
    // An empty USB folder leaves nothing pending: the page stays hidden, the engine keeps running
    // and the process is not ended.
    EXPECT_EQ(updater.state(cwUpdateFirmware::kUsbMode).pendingCount, 0);
    updater.checkGetVersion();
    EXPECT_TRUE(updater.isHidden());
    EXPECT_TRUE(terminator->exitCodes().empty());
    EXPECT_TRUE(m_events.isEmpty());
}

TEST_F(UpdateProcedureTest, FailedStepsShowTheErrorThenEndOrderly)
{
    touch(m_usb + QStringLiteral("v1.03.r.1444285475.tar.bz2"));
    auto runner = std::make_shared<RecordingRunner>();
    // Every cp returns exit code 1, so the only step fails.
    runner->script("cp", CommandResult{true, 1, "no space"});
    ScopedCommandRunner scopedRunner(runner);
    auto terminator = std::make_shared<RecordingTerminator>();
    ScopedTerminator scopedTerminator(terminator);
    ScopedShellServices services(recordingServices());

    cwUpdateFirmware updater;
    updater.setFolders({m_usb}, m_ota, m_installed);
    updater.startUpdate(cwUpdateFirmware::kUsbMode, true);
    updater.waitUpdateMessage();
    // The steps run from the event loop; the failed one shows its error
    // seconds later, which the test does not wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner->commands().empty(); }, zav::test::kEventWaitMs));
    EXPECT_EQ(runner->commands().size(), 1u);
    EXPECT_TRUE(terminator->exitCodes().empty());
    // The error is shown at once here rather than after its delay.
    updater.errorMessage();
    EXPECT_EQ(updater.progressText(), QStringLiteral("update is failed."));
    // Cancelling after a failure still stops the engine and ends with exit code 0.
    updater.cancelUpdate();
    EXPECT_EQ(m_events, QStringList{QStringLiteral("engine stopped")});
    EXPECT_EQ(terminator->exitCodes(), std::vector<int>{0});
}

TEST_F(UpdateProcedureTest, OverTheAirExtensionReplacesTheInstalledImage)
{
    // The installed image's name gives slot 5's running version, 2.00.a, with timestamp 0 because
    // the name has none.
    touch(m_installed + QStringLiteral("v2.00.a.tar.gz"));
    touch(m_ota + QStringLiteral("v1.05.a.tar.gz"));  // older than the installed one
    touch(m_ota + QStringLiteral("rm_img.tar.bz2"));
    cwUpdateFirmware updater;
    updater.setFolders({m_usb}, m_ota, m_installed);
    updater.startUpdate(cwUpdateFirmware::kOtaMode, false);
    const cwUpdateFirmware::ModeState& s = updater.state(cwUpdateFirmware::kOtaMode);
    EXPECT_EQ(updater.runningVersions()[5], cwImageVerInfo(2, 0, "a", 0));
    // The older OTA image 1.05.a is not pending, but the recovery image in the OTA folder is, and
    // it is moved rather than copied.
    EXPECT_FALSE(s.pending[5]);
    EXPECT_TRUE(s.pending[0]);
    EXPECT_EQ(s.command[0], (Command{"mv",
                                     {"-f", (m_ota + "rm_img.tar.bz2").toStdString(),
                                      m_root.path().toStdString() + "/home/orva/update/rm_img.tar.bz2"}}));
}

}  // namespace
