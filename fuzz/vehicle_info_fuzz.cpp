// libFuzzer target: the vehicle list reader over arbitrary bytes (the Record
// elements of vehicleInfo.xml), and the split of every record's key back into
// its three parts, as the policy settings page splits the stored keys.
#include "parser/vehicleInfo/vehicleinfo.h"

#include <QBuffer>
#include <QMap>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The reader reports problems as debug lines; the fuzzer needs none of them.
[[maybe_unused]] static const bool g_silenced = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QMap<QString, VehicleInfoRecord> byKey;
    int records = 0;
    VehicleInfo::readRecords(&device, [&](const VehicleInfoRecord& record) {
        ++records;
        byKey.insert(record.key(), record);
    });
    if (byKey.size() > records)
        std::abort();
    for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it) {
        const QStringList parts = it.key().split(kVehicleKeySeparator, Qt::KeepEmptyParts);
        // Fields may hold the separator themselves: never fewer than three
        // parts, and they always join back into the key.
        if (parts.size() < 3 || parts.join(kVehicleKeySeparator) != it.key())
            std::abort();
        const VehicleInfoRecord& record = it.value();
        const bool plain = !record.getField2().contains(kVehicleKeySeparator) &&
                           !record.getField3().contains(kVehicleKeySeparator) &&
                           !record.getField4().contains(kVehicleKeySeparator);
        if (plain && (parts.size() != 3 || parts[0] != record.getField2() || parts[1] != record.getField3() ||
                      parts[2] != record.getField4()))
            std::abort();
    }
    return 0;
}
