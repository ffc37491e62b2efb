// libFuzzer target: the trigger store and the chart-layout store reading a
// damaged or hostile file (triggerInfo.xml, presetLayout.xml).
#include "parser/layout/layoutmanager.h"
#include "parser/trigger/alarminfomanager.h"

#include <QFile>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// One private file per process, removed at exit. The name lives in a plain
// array, which is still there when the exit handler runs.
char g_path[] = "/tmp/zav_xml_stores_fuzz_XXXXXX";

QString scratchPath()
{
    static const bool made = [] {
        const int fd = ::mkstemp(g_path);
        if (fd >= 0)
            ::close(fd);
        std::atexit([] { std::remove(g_path); });
        return true;
    }();
    (void)made;
    return QString::fromLocal8Bit(g_path);
}

void writeScratch(const uint8_t* data, size_t size)
{
    QFile file(scratchPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
}

}  // namespace

// The stores report problems as debug lines; the fuzzer needs none of them.
[[maybe_unused]] static const bool g_silenced = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeScratch(data, size);
    AlarmInfoManager triggers;
    triggers.loadAlarmInfo(scratchPath());
    writeScratch(data, size);
    LayoutManager layouts;
    layouts.loadPresetLayout(scratchPath());
    return 0;
}
