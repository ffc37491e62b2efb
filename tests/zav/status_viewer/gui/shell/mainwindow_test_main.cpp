// The shell's tests bring their own main(): the application object must be
// the product's own, and the status block must exist before the controller.
#include "gui/shell/customapplication.h"
#include "services/orva.h"
#include "zavControl/zavcontroller.h"
#include "platform/device_paths.h"
#include "common/status_block.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    zav::platform::DevicePaths::setRoot(root.path().toStdString());
    openSharedMemory();
    ORVA::setCommandLinkPort(0);  // any free port: test programs run side by side
    std::optional<customApplication> app;
    zav::test::makeApplication(app, argc, argv);
    ZAVController controller;
    return zav::test::runAllTests();
}
