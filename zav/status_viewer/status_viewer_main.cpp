#include "status_viewer_main.h"

#include "gui/shell/customapplication.h"
#include "gui/shell/mainwindow.h"
#include "gui/images/shell/shellresources.h"
#include "gui/images/widgets/widgetresources.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "services/startup.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"
#include "engine/core/kelp_binding.h"
#include "engine/storage/file_services.h"
#include "platform/device_paths.h"
#include "common/status_block.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#ifdef ZAV_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// SIGINT and SIGTERM end the event loop like the window's close, so the
// engine still writes what it buffered. The handler only records the signal;
// the GUI thread looks for it every 100 ms.
std::atomic<int> g_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void requestQuit(int signal)
{
    g_quitSignal.store(signal);
}

void installQuitHandlers()
{
    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A desktop run may move the two local links off their ports (0: any free
// port) with ZAV_LIVE_DATA_PORT and ZAV_COMMAND_PORT, so that several
// instances (tests) run side by side. The engine follows the ports the
// viewer really listens on.
bool portFromEnvironment(const char* name, quint16* port)
{
    if (!qEnvironmentVariableIsSet(name))
        return false;
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    if (!ok || value < 0 || value > 65535) {
        ZLOG() << name << "is not a port number; the default stays";
        return false;
    }
    *port = quint16(value);
    return true;
}

// While the application object is made: Qt ends the process when it can
// open no window (its last words advise a reinstall). On a desktop the cause
// is the X display: none is set, or the one set cannot be reached; that is
// said instead, with what to do. Only a failure of Qt's X11 platform (its
// "could not connect to display" comes first) is explained so: any other
// platform's (QT_QPA_PLATFORM) and every other message go to Qt's own handler.
QtMessageHandler g_qtMessageHandler = nullptr;
const char* g_program = "zav";  // argv[0]
bool g_x11CouldNotConnect = false;

void explainNoWindow(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "qt.qpa.xcb") == 0 &&
        message.startsWith(QLatin1String("could not connect to display")))
        g_x11CouldNotConnect = true;
    if (type == QtFatalMsg && g_x11CouldNotConnect &&
        message.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        const QByteArray display = qgetenv("DISPLAY");
        // The working folder is the device root's by now: the program is
        // named by its absolute path, as is the script.
        QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (program.isEmpty())
            program = QString::fromLocal8Bit(g_program);
        // A root given as ZAV_ROOT (made absolute by now) goes into the
        // command: without it, the command would run on the default root.
        const std::string root = qEnvironmentVariableIsEmpty("ZAV_ROOT") ? std::string()
                                                                         : zav::platform::DevicePaths::root();
        const std::string headless = headlessCommand(program.toStdString(), root);
        if (display.isEmpty()) {
            std::fprintf(stderr,
                         "zav: no window can be opened: no display is set (DISPLAY is empty). Set DISPLAY to the X "
                         "display to show it on (DISPLAY=:0 for this machine's own screen, XAUTHORITY naming its "
                         "cookie file; over SSH, log in again with ssh -X), or run zav without a display, from any "
                         "folder: %s (./run.sh takes that route itself when no display is set)\n",
                         headless.c_str());
        } else {
            std::fprintf(stderr,
                         "zav: no window can be opened: the display %s (DISPLAY) cannot be reached, no X server "
                         "answers there or it does not let this user in. Start its X server or give this user "
                         "access to it (XAUTHORITY naming its cookie file), or run zav without a display, from any "
                         "folder: %s\n",
                         display.constData(), headless.c_str());
        }
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_qtMessageHandler(type, context, message);
}

}  // namespace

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
    // First of all: a stop requested while the product is still starting is
    // kept and carried out as soon as the event loop runs.
    installQuitHandlers();
    version();
    openSharedMemory();
    // The root is read (a relative ZAV_ROOT made absolute against the folder
    // zav started in) before the working folder moves into it below.
    zav::platform::DevicePaths::prepareRoot();
    if (!zav::platform::DevicePaths::isDevice()) {
        // The framework's drive and the engine's relative names ("./data")
        // resolve against the working folder: keep them inside the root.
        const QString work = QString::fromStdString(zav::platform::DevicePaths::workDir());
        QDir().mkpath(work);
        if (!QDir::setCurrent(work))
            ZLOG() << "cannot enter the working folder" << work;
        // The translations this program was built with, written where the
        // window loads them from (the application folder): a rebuilt zav
        // shows its own texts on any root, whatever copies it held before.
        zav::gui::exportTranslations(QString::fromStdString(zav::platform::DevicePaths::appDir()));
    }
    // The engine runs its applications on kelplib; the menu page starts it.
    engine_useKelplib();

    MainWindowOptions windowOptions;
    if (!zav::platform::DevicePaths::isDevice()) {
        quint16 port = 0;
        if (portFromEnvironment("ZAV_LIVE_DATA_PORT", &port))
            windowOptions.liveDataPort = port;
        if (portFromEnvironment("ZAV_COMMAND_PORT", &port))
            ORVA::setCommandLinkPort(port);
        // ZAV_DEMO_TRAFFIC=0: the engine runs without the simulated CAN
        // traffic (its applications and scripted ECUs still run).
        if (qEnvironmentVariableIsSet("ZAV_DEMO_TRAFFIC") && qEnvironmentVariableIntValue("ZAV_DEMO_TRAFFIC") == 0)
            setEngineDemoTraffic(false);
        // ZAV_KILL_AT_WRITE_STEP=N: the process is killed just before the
        // Nth write step of its car logs, as a cut of the supply would stop
        // it, and logs every step meanwhile (checks of the power-cut path).
        if (const qulonglong step = qEnvironmentVariable("ZAV_KILL_AT_WRITE_STEP").toULongLong(); step > 0)
            msFile_setKillAtWriteStep(step);
        zav::gui::fixDesktopLogicalDpi();
    }

    std::optional<customApplication> application;
    {
#ifdef ZAV_LEAK_CHECK
        // What Qt allocates for its platform stays out of the leak check
        // (the offscreen platform never frees its screen): matching a
        // suppression would start the symbolizer at every exit.
        __lsan::ScopedDisabler qtsOwnStart;
#endif
        g_program = argv[0];
        g_qtMessageHandler = qInstallMessageHandler(explainNoWindow);
        application.emplace(argc, argv);
        qInstallMessageHandler(g_qtMessageHandler);
    }
    customApplication& app = *application;
    zav::gui::installFontSubstitutes();
    ZAVController controller;
    QTimer quitWatch;
    QObject::connect(&quitWatch, &QTimer::timeout, &app, [] {
        if (g_quitSignal.load() != 0)
            QCoreApplication::quit();
    });
    quitWatch.start(100);
    int result = 0;
    {
        MainWindow window(nullptr, windowOptions);
        window.show();
        QObject::connect(&app, &QApplication::focusChanged, &window, &MainWindow::focusChanged);
        result = app.exec();
    }
    // The window stopped the engine (every thread joined, buffered records
    // written); a second stop is a no-op and covers a window that never ran.
    shellServices().stopEngine();
    return result;
}
