// Policy file and vehicle data services of the services object.
//
// The default policy.info (written when a vehicle is applied or the basic
// policy is chosen), with auto-formatting:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Vehicle>
//       <Version>2</Version> <Vin/> <Cin/> <VehicleKey/>
//       <PolicyVersion>0</PolicyVersion> <PolicyOwner>0</PolicyOwner> <TimeZone>9</TimeZone>
//       <PowerMessageCollectYn>1</PowerMessageCollectYn> <GpsMessageCollectYn>1</GpsMessageCollectYn>
//       <CompressSendYn>1</CompressSendYn> <EventName>NONE</EventName>
//       <CollectionMessageInfo>
//           <CollectionMessageChannel> CanChannelNo n, CanChannelId n, CollectionType 0 </...>  n = 0..5
//       </CollectionMessageInfo>
//   </Vehicle>
//
// rootCount.txt (working folder): the boot counter as decimal text, no line end.
#include "orva.h"

#include "engine/analysis/policy_analysis.h"
#include "engine/policy/policy_info.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "platform/device_paths.h"
#include "services/appdir.h"
#include "viewerlog.h"
#include "common/monitor_frame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDefaultPolicyChannels = 6;
constexpr int kBootCountMaxChars = 15;
// The vehicle key of the basic policy as the engine reads it ("All").
constexpr intptr_t kBasicPolicyVehicleKey = -1;
// Every writer of VehcleInfoData gives it four fields at least (the vehicle
// selection, the basic policy, a policy of the vehicle's own); the top bar
// and the launch page read its fields up to the fourth.
constexpr int kVehicleInfoDataMinFields = 4;

int g_policyKind = kPolicyUnknown;     // PolicyKind (GUI thread)
bool g_vehicleEmpty = false;           // GUI thread
int g_bootCount = 0;                   // GUI thread
VehicleInfo* g_vehicleInfo = nullptr;  // GUI thread; lives for the process

// Whether the two vehicle settings lost the vehicle, in part or whole:
// VehcleInfoData is empty or cut short (fewer fields than any writer gives
// it), or ActiveVehicleInfo is empty beside a VehcleInfoData that is not the
// basic policy's, the one vehicle for which it is empty by right.
bool vehicleSettingsLost(const QString& activeVehicleInfo, const QString& vehicleInfoData)
{
    const QStringList fields = vehicleInfoData.split(kVehicleKeySeparator, Qt::KeepEmptyParts);
    if (vehicleInfoData.isEmpty() || fields.size() < kVehicleInfoDataMinFields)
        return true;
    return activeVehicleInfo.isEmpty() && fields.first() != QLatin1String("All");
}

QString bootCountPath()
{
    return QString::fromStdString(zav::platform::DevicePaths::workDir()) + "/rootCount.txt";
}

// The number at the start of rootCount.txt, when the file can be read.
bool readBootCount(int* count)
{
    QFile file(bootCountPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readLine(kBootCountMaxChars + 1);
    if (line.isNull())
        return false;
    *count = std::atoi(line.constData());
    return true;
}

}  // namespace

PolicyInfo* ORVA::getPolicyInfo()
{
    return PolicyInfo::getInstance();
}

bool ORVA::loadPolicyInfo()
{
    const QString path = zav::viewer::appDir() + QStringLiteral("/policy.info");
    PolicyInfo* policy = getPolicyInfo();
    const bool hadPolicy = policy->isLoaded();
    const int result = policy->load(path.toStdString(), 0);
    m_policyLoaded = result == PolicyInfo::kLoaded;
    // The log says which policy is in force, if any.
    if (result == PolicyInfo::kLoadedLastGood)
        ZLOG() << "policy file not loaded, its last good copy is in force:" << path;
    else if (!m_policyLoaded && hadPolicy)
        ZLOG() << "policy file not loaded, the previous policy stays in force:" << path;
    else if (!m_policyLoaded)
        ZLOG() << "policy file not loaded and no policy is in force; nothing is collected until a good policy arrives:"
               << path;
    if (!policy->hasPowerSensingInfo()) {
        if (!loadPowerSensing(zav::viewer::appDir() + QStringLiteral("/powerSensing.xml")))
            ZLOG() << "ORVA::loadPolicyInfo"
                   << "powerSensing.xml file Fail";
        emit policyUpdated();
    }
    return !m_policyLoaded || policy->hasPowerSensingInfo();
}

bool ORVA::savePolicyfile(const QString& path, const QString& vin, const QString& cin, const QString& vehicleKey)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Vehicle"));
    xml.writeTextElement(QStringLiteral("Version"), QStringLiteral("2"));
    xml.writeTextElement(QStringLiteral("Vin"), vin);
    xml.writeTextElement(QStringLiteral("Cin"), cin);
    xml.writeTextElement(QStringLiteral("VehicleKey"), vehicleKey);
    xml.writeTextElement(QStringLiteral("PolicyVersion"), QStringLiteral("0"));
    xml.writeTextElement(QStringLiteral("PolicyOwner"), QStringLiteral("0"));
    xml.writeTextElement(QStringLiteral("TimeZone"), QStringLiteral("9"));
    xml.writeTextElement(QStringLiteral("PowerMessageCollectYn"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("GpsMessageCollectYn"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("CompressSendYn"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("EventName"), QStringLiteral("NONE"));
    xml.writeStartElement(QStringLiteral("CollectionMessageInfo"));
    for (int i = 0; i < kDefaultPolicyChannels; ++i) {
        xml.writeStartElement(QStringLiteral("CollectionMessageChannel"));
        xml.writeTextElement(QStringLiteral("CanChannelNo"), QString::number(i));
        xml.writeTextElement(QStringLiteral("CanChannelId"), QString::number(i));
        xml.writeTextElement(QStringLiteral("CollectionType"), QStringLiteral("0"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    // The old file is replaced only once the new one is complete on disk.
    if (!writeFileAtomically(path, document)) {
        ZLOG() << QStringLiteral("%1 : open failed").arg(QStringLiteral("ORVA::savePolicyfile")) << path;
        return false;
    }
    return true;
}

void ORVA::createPolicyFile(const QString& vin, const QString& cin, const QString& vehicleKey)
{
    savePolicyfile(zav::viewer::appDir() + QStringLiteral("/policy.info"), vin, cin, vehicleKey);
    ORVA* services = getInstance();
    services->loadPolicyInfo();
    services->sendToZavEmpty(MSG_POLICY_UPDATED);
}

VehicleInfo* ORVA::getVehicleInfo()
{
    if (!g_vehicleInfo)
        g_vehicleInfo = new VehicleInfo(nullptr);
    return g_vehicleInfo;
}

void ORVA::loadVehicleInfo()
{
    getVehicleInfo()->loadVehicleInfo(zav::viewer::appDir() + QStringLiteral("/vehicleInfo.xml"));
}

ORVA::VehicleSettings ORVA::vehicleSettingsOf(const QString& vin, const QString& cin, const QString& vehicleKey,
                                              const QList<VehicleInfoRecord>& list)
{
    if (enginePolicy_vehicleKeyNumber(vehicleKey.toStdString()) == kBasicPolicyVehicleKey) {
        // No vehicle is active under the basic policy: the next start asks
        // for one again.
        const QString all = QStringLiteral("All");
        return {QString(), QStringList{all, all, all, all}.join(kVehicleKeySeparator)};
    }
    // The list as the vehicle selection shows it: by key, ascending, a later
    // record with the key of an earlier one in its place.
    QMap<QString, VehicleInfoRecord> byKey;
    for (const VehicleInfoRecord& record : list)
        byKey.insert(record.key(), record);
    for (const VehicleInfoRecord& record : byKey)
        if (record.getField1() == vin && record.getField3() == cin && record.getField5() == vehicleKey)
            return {record.key(), record.appliedData()};
    VehicleInfoRecord known;
    known.setField1(vin);
    known.setField3(cin);
    known.setField5(vehicleKey);
    return {known.key(), known.appliedData()};
}

bool ORVA::restoreVehicleFromPolicy()
{
    // Only policy.info itself: not its last good copy, nor a policy of an
    // earlier load that stayed in force.
    if (!m_policyLoaded)
        return false;
    const QString activeVehicleInfo = getSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo).toString();
    const QString vehicleInfoData = getSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData).toString();
    if (!vehicleSettingsLost(activeVehicleInfo, vehicleInfoData))
        return false;
    const std::shared_ptr<const PolicyInfoRecord> policy = getPolicyInfo()->getRecord();
    if (!policy || enginePolicy_vehicleKeyNumber(policy->getVehicleKey()) == 0)
        return false;
    QList<VehicleInfoRecord> list;
    QFile listFile(zav::viewer::appDir() + QStringLiteral("/vehicleInfo.xml"));
    if (listFile.open(QIODevice::ReadOnly | QIODevice::Text))
        VehicleInfo::readRecords(&listFile, [&list](const VehicleInfoRecord& record) { list.append(record); });
    const QString vin = QString::fromStdString(policy->getVin());
    const QString cin = QString::fromStdString(policy->getCin());
    const QString vehicleKey = QString::fromStdString(policy->getVehicleKey());
    const VehicleSettings settings = vehicleSettingsOf(vin, cin, vehicleKey, list);
    updateSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo, settings.activeVehicleInfo);
    updateSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData, settings.vehicleInfoData);
    // What is left of the settings gives way, also where it names another
    // vehicle: the policy is what the engine collects for.
    ZLOG() << QStringLiteral(
                  "the settings lost the vehicle (ActiveVehicleInfo \"%1\", VehcleInfoData \"%2\"); "
                  "the vehicle of policy.info is taken: \"%3\" \"%4\" \"%5\"")
                  .arg(activeVehicleInfo, vehicleInfoData, vin, cin, vehicleKey);
    return true;
}

void ORVA::increaseBootCount()
{
    readBootCount(&g_bootCount);
    ++g_bootCount;
    if (!writeFileAtomically(bootCountPath(), QByteArray::number(g_bootCount)))
        ZLOG() << "boot counter could not be written:" << bootCountPath();
}

int ORVA::getBootCount()
{
    readBootCount(&g_bootCount);
    return g_bootCount;
}

QString ORVA::getSerialNumber()
{
    // The device serial number is not available to this system.
    return QString();
}

void ORVA::setPolicyKind(int kind)
{
    g_policyKind = kind;
}
int ORVA::getPolicyKind()
{
    return g_policyKind;
}
void ORVA::setVehicleEmpty(bool empty)
{
    g_vehicleEmpty = empty;
}
bool ORVA::isVehicleEmpty()
{
    return g_vehicleEmpty;
}

bool ORVA::writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // commit(): flush, sync to disk, rename over the old file.
    return file.commit();
}

namespace {

// rename(2) that never replaces: renameat2 with RENAME_NOREPLACE, or, on a
// file system without it, the name is first claimed with an exclusive
// create and then replaced by the complete file (a reader sees the empty
// claim or the whole file, never a part). 0, or -1 with errno (EEXIST: taken).
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    const int claim = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (claim < 0)
        return -1;
    ::close(claim);
    if (::rename(from.constData(), to.constData()) == 0)
        return 0;
    const int error = errno;
    ::unlink(to.constData());
    errno = error;
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return ::fsync(fd) == 0;
}

}  // namespace

QString ORVA::writeNewFileAtomically(const QString& folder, const QString& stem, const QString& suffix,
                                     const QByteArray& bytes)
{
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + stem + QStringLiteral("-XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        ZLOG() << "cannot write in" << folder << ":" << std::strerror(errno);
        return QString();
    }
    // mkostemp makes the file 0600; a log copy is read by anyone.
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes);
    if (::close(fd) != 0 || !written) {
        ZLOG() << "cannot write" << QFile::decodeName(temporary) << ":" << std::strerror(errno);
        ::unlink(temporary.constData());
        return QString();
    }
    for (int copy = 1; copy <= kMaxSameNameFiles; ++copy) {
        const QString path = folder + QLatin1Char('/') + stem +
                             (copy == 1 ? QString() : QStringLiteral("_%1").arg(copy)) + suffix;
        if (renameNoReplace(temporary, QFile::encodeName(path)) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    ZLOG() << "no free name for" << stem + suffix << "in" << folder << ":" << std::strerror(errno);
    ::unlink(temporary.constData());
    return QString();
}

bool ORVA::copyFileAtomically(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return writeFileAtomically(target, in.readAll());
}
