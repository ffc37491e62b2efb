// libFuzzer target: powerSensing.xml, read line by line into the power
// page's tables and the status block's signal definitions.
#include "services/orva.h"
#include "zavControl/zavcontroller.h"
#include "platform/device_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

// A private device root with a status block, and the services object on a
// free command port; made once per process.
QString scratchPath()
{
    static const QString path = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        static int argc = 1;
        static char name[] = "fuzz_power_sensing";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        char root[] = "/tmp/zav_power_sensing_fuzz_XXXXXX";
        if (::mkdtemp(root) == nullptr)
            std::abort();
        zav::platform::DevicePaths::setRoot(root);
        zav::platform::DevicePaths::prepareRoot();
        openSharedMemory();
        static ZAVController controller;
        ORVA::setCommandLinkPort(0);
        ORVA::getInstance();
        static const QString rootPath = QString::fromLocal8Bit(root);
        std::atexit([] { QDir(rootPath).removeRecursively(); });
        return rootPath + QStringLiteral("/powerSensing.xml");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = scratchPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    ORVA::getInstance()->loadPowerSensing(path);
    return 0;
}
