#include "ecuReprogram/ecureprogrammanager.h"

#include "platform/device_paths.h"

#include <QDir>
#include <QString>

#include <limits>

qint16 EcuReprogramManager::getLastFileId(int sourceIndex)
{
    static const char* const kSourceFolders[] = {"server", "sd", "pc"};
    if (sourceIndex < kSourceServer || sourceIndex > kSourcePc)
        return -1;
    const QDir dir(QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/reprogram/") +
                   QLatin1String(kSourceFolders[sourceIndex]));
    int largest = -1;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool isNumber = false;
        const int id = name.toInt(&isNumber, 10);
        if (isNumber && id >= 0 && id <= std::numeric_limits<qint16>::max() && id > largest)
            largest = id;
    }
    return qint16(largest);
}
