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

#include "engine/policy/policy_info.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "platform/device_paths.h"
#include "viewerlog.h"
#include "common/monitor_frame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cstdlib>

namespace {

constexpr int kDefaultPolicyChannels = 6;
constexpr int kBootCountMaxChars = 15;

int g_policyKind = kPolicyUnknown;     // PolicyKind (GUI thread)
bool g_vehicleEmpty = false;           // GUI thread
int g_bootCount = 0;                   // GUI thread
VehicleInfo* g_vehicleInfo = nullptr;  // GUI thread; lives for the process

QString appDir()
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir());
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
    const QString path = appDir() + QStringLiteral("/policy.info");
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
        if (!loadPowerSensing(appDir() + QStringLiteral("/powerSensing.xml")))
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
    savePolicyfile(appDir() + QStringLiteral("/policy.info"), vin, cin, vehicleKey);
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
    getVehicleInfo()->loadVehicleInfo(appDir() + QStringLiteral("/vehicleInfo.xml"));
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

bool ORVA::copyFileAtomically(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return writeFileAtomically(target, in.readAll());
}
