#include "status_viewer_main.h"

#include "gui/customapplication.h"
#include "gui/mainwindow.h"
#include "startup.h"
#include "zavControl/zavcontroller.h"
#include "platform/device_paths.h"
#include "zav/common/status_block.h"

int main(int argc, char* argv[])
{
    const StartupOptions options = parseStartupOptions(argc, argv);
    if (options.action == StartupOptions::Action::Help) {
        help();
        return 0;
    }
    if (options.action == StartupOptions::Action::Version) {
        version();
        return 0;
    }

    installFatalSignalHandlers();
    version();
    openSharedMemory();
    zav::platform::DevicePaths::prepareRoot();

    customApplication app(argc, argv);
    ZAVController controller;
    MainWindow window;
    window.show();
    QObject::connect(&app, SIGNAL(focusChanged(QWidget*, QWidget*)), &window,
                     SLOT(focusChanged(QWidget*, QWidget*)));
    return app.exec();
}
