// The main() of the programs that run the viewer with the real engine in
// their own process: a private device root, the framework's drive in its
// working folder, the status block, and the engine's links retrying fast.
#include "gui/shell/customapplication.h"
#include "services/orva.h"
#include "support/test_support.h"
#include "zavControl/zavcontroller.h"
#include "engine/core/kelp_binding.h"
#include "engine/core/kelp_task.h"
#include "engine/monitor/monitor_task.h"
#include "engine/visual/visual_task.h"
#include "platform/device_paths.h"
#include "common/status_block.h"

#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    zav::platform::DevicePaths::setRoot(root.path().toStdString());
    zav::platform::DevicePaths::prepareRoot();
    const QString work = QString::fromStdString(zav::platform::DevicePaths::workDir());
    QDir().mkpath(work);
    QDir::setCurrent(work);  // as main() does: the framework's drive is "./"
    openSharedMemory();
    engine_useKelplib();
    ORVA::setCommandLinkPort(0);
    // The engine's links try their first connection after 100 ms rather
    // than the product's 1 and 2 s (the window listens before the engine
    // starts): a case waits less for the links, and tests nothing of that
    // pause.
    MonitorTask_setRetryMs(100);
    visual_setRetryMs(100);
    std::optional<customApplication> app;
    zav::test::makeApplication(app, argc, argv);
    ZAVController controller;
    const int result = zav::test::runAllTests();
    engine_stop();
    return result;
}
