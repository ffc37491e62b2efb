#include "ecuReprogram/ecureprogrammanager.h"

#include "platform/device_paths.h"

#include <QDir>
#include <QString>
#include <QTimer>

#include <limits>

// Skeleton: the store and run control follow.

QStringList EcuReprogramManager::removableDevices()
{
    return {QStringLiteral("mmc-mmcblk1p1"), QStringLiteral("usb-sda1"), QStringLiteral("usb-sdb1")};
}

EcuReprogramManager::EcuReprogramManager(QObject* parent) : QObject(parent)
{
    initialize();
}

EcuReprogramManager::~EcuReprogramManager() = default;

QString EcuReprogramManager::storeRoot()
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/reprogram");
}

QString EcuReprogramManager::getReprogFolderPath(const QString& key)
{
    return storeRoot() + QLatin1Char('/') + key;
}

void EcuReprogramManager::initialize()
{
    m_runState = kStateIdle;
    m_elapsedTime = 0;
    m_stoppedCcp = m_stoppedJ1979 = m_stoppedDiag = false;
    m_checkIgn = m_checkBPlus = true;
}

void EcuReprogramManager::start()
{
    m_startingUp = false;
}

void EcuReprogramManager::stop() {}

void EcuReprogramManager::loadAllReprogInfo()
{
    emit reprogInfoUpdated();
}

bool EcuReprogramManager::setReprogInfoItem(QString, int)
{
    return false;
}

qint16 EcuReprogramManager::getLastFileId(int sourceIndex)
{
    const QString& sourceName = reprogSourceName(sourceIndex);
    if (sourceName.isEmpty())
        return -1;
    const QDir dir(storeRoot() + QLatin1Char('/') + sourceName);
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

bool EcuReprogramManager::copyReprogData(QStringList&, int)
{
    emit reprogInfoUpdated();
    return false;
}

bool EcuReprogramManager::encryptEcuReprogFiles(int, short)
{
    return false;
}

void EcuReprogramManager::delReprogData(const QString&)
{
    emit reprogInfoUpdated();
}

void EcuReprogramManager::clearServerReprogData() {}
void EcuReprogramManager::requestEcuReprogData() {}
void EcuReprogramManager::closeServerConnection() {}

bool EcuReprogramManager::isServerReprogData(const QString& key)
{
    return key.section(QLatin1Char('/'), 0, 0) == reprogSourceName(REPROG_SOURCE_SERVER);
}

void EcuReprogramManager::addReprogRequest(QString path, int menuId, int type, bool saveResult)
{
    m_requestQueue.append(ReprogRequest{path, menuId, type, saveResult});
}

bool EcuReprogramManager::isRunning(const QString& path, int menuId) const
{
    return m_runState == kStateRunning && m_currentRequest.path == path && m_currentRequest.menuId == menuId;
}

bool EcuReprogramManager::isPackageBusy(const QString& key) const
{
    if (m_runState == kStateRunning && m_currentRequest.path == key)
        return true;
    for (const ReprogRequest& request : m_requestQueue)
        if (request.path == key)
            return true;
    return false;
}

void EcuReprogramManager::runReprogram() {}
void EcuReprogramManager::checkReprogState() {}
void EcuReprogramManager::stopReprogram(bool, QString) {}
void EcuReprogramManager::cancelReprogram() {}
void EcuReprogramManager::sendReprogStop(bool) {}
void EcuReprogramManager::updateReprogResult(bool, const QString&) {}

QString EcuReprogramManager::getCurrentReprogFolder() const
{
    return getReprogFolderPath(m_currentRequest.path);
}

void EcuReprogramManager::stopMeasurementApps() {}
void EcuReprogramManager::restartMeasurementApps() {}

int EcuReprogramManager::checkBPlusVoltage(double* voltage)
{
    if (voltage)
        *voltage = 0;
    return m_checkBPlus ? kConditionNotMet : kConditionOff;
}

int EcuReprogramManager::checkIgnition()
{
    return m_checkIgn ? kConditionNotMet : kConditionOff;
}

void EcuReprogramManager::toggleIgnCheck()
{
    m_checkIgn = !m_checkIgn;
}

void EcuReprogramManager::toggleBPlusCheck()
{
    m_checkBPlus = !m_checkBPlus;
}

bool EcuReprogramManager::checkPreconditions()
{
    return checkBPlusVoltage(nullptr) != kConditionNotMet && checkIgnition() != kConditionNotMet;
}

void EcuReprogramManager::udpateState() {}
void EcuReprogramManager::ecuReprogDataDownloaded(int, int, bool) {}
void EcuReprogramManager::noEcuReprogData() {}
void EcuReprogramManager::recvError(char) {}

void EcuReprogramManager::createFolders() {}
void EcuReprogramManager::queueAutomaticRuns(const QString&, const ReprogInfo&) {}
int EcuReprogramManager::importZip(const QString&, int previousId)
{
    return previousId;
}
void EcuReprogramManager::pickUpPcPackage() {}
void EcuReprogramManager::dropQueuedRequests(const std::function<bool(const ReprogRequest&)>&) {}
void EcuReprogramManager::appendHistoryLine(bool, const QString&) {}
void EcuReprogramManager::endRun(bool, const QString&) {}
void EcuReprogramManager::sendToEngine(quint8, const QByteArray&) {}
void EcuReprogramManager::toast(const QString&) {}
