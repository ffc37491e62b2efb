#pragma once

// The collection policy in memory: what one policy.info file says (see
// policy_info.cpp for the file format and its reader).
//
// The process holds one PolicyInfo (PolicyInfo::getInstance). It is loaded by
// the viewer's GUI thread and by the engine's data-saving task, and read on
// those threads and by every engine thread through the system values. A load
// builds a complete new record off to the side and then swaps it in under
// the object's lock, so a reader always sees one whole policy:
//
//     std::shared_ptr<const PolicyInfoRecord> policy = PolicyInfo::getInstance()->getRecord();
//     int version = policy->getPolicyVersion();
//
// Hold the snapshot for as long as references into it (the container
// getters) are used; a later load never changes a snapshot already handed out.
//
// All records are value types: copies are deep and independent. Texts are
// byte strings (UTF-8 as the XML parser delivers them).

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Channels of the CCP and diagnostic applications; 255 = no channel.
class DtcChannelInfo {
public:
    static constexpr int kNoChannel = 255;

    DtcChannelInfo() { reset(); }
    void reset();

    int getCcp1ChannelNo() const { return m_ccp1ChannelNo; }
    int getCcp2ChannelNo() const { return m_ccp2ChannelNo; }
    int getCcp3ChannelNo() const { return m_ccp3ChannelNo; }
    int getCcp4ChannelNo() const { return m_ccp4ChannelNo; }
    int getDtcChannelNo() const { return m_dtcChannelNo; }
    void setCcp1ChannelNo(int value) { m_ccp1ChannelNo = value; }
    void setCcp2ChannelNo(int value) { m_ccp2ChannelNo = value; }
    void setCcp3ChannelNo(int value) { m_ccp3ChannelNo = value; }
    void setCcp4ChannelNo(int value) { m_ccp4ChannelNo = value; }
    void setDtcChannelNo(int value) { m_dtcChannelNo = value; }

private:
    int m_ccp1ChannelNo;
    int m_ccp2ChannelNo;
    int m_ccp3ChannelNo;
    int m_ccp4ChannelNo;
    int m_dtcChannelNo;
};

// An alarm signal that is not a CAN signal (Type != 0), e.g. a CCP signal.
class AlarmSignalRef {
public:
    int getKey() const { return m_key; }
    int getChannel() const { return m_channel; }
    int getAux1() const { return m_aux1; }
    int getAux2() const { return m_aux2; }
    std::string getName2() const { return m_name2; }
    int getAux3() const { return m_aux3; }
    void setKey(int value) { m_key = value; }
    void setChannel(int value) { m_channel = value; }
    void setAux1(int value) { m_aux1 = value; }
    void setAux2(int value) { m_aux2 = value; }
    void setName2(const std::string& value) { m_name2 = value; }
    void setAux3(int value) { m_aux3 = value; }

private:
    int m_key = 0;  // the key expression items name the signal by
    int m_channel = 0;
    int m_aux1 = 0;       // resolved by the viewer's data hub, never from the file
    int m_aux2 = 0;       // resolved by the viewer's data hub, never from the file
    std::string m_name2;  // second name of the signal
    int m_aux3 = 0;       // carried along only
};

// An alarm signal that is a CAN signal (Type 0).
class AlarmCanSignal {
public:
    std::uint8_t getKey() const { return m_key; }
    std::uint8_t getChannel() const { return m_channel; }
    std::uint32_t getCanId() const { return m_canId; }
    std::string getName1() const { return m_name1; }
    std::string getName2() const { return m_name2; }
    void setKey(std::uint8_t value) { m_key = value; }
    void setChannel(std::uint8_t value) { m_channel = value; }
    void setCanId(std::uint32_t value) { m_canId = value; }
    void setName1(const std::string& value) { m_name1 = value; }
    void setName2(const std::string& value) { m_name2 = value; }

private:
    std::uint8_t m_key = 0;
    std::uint8_t m_channel = 0;  // CAN channel
    std::uint32_t m_canId = 0;   // filled by the viewer's data hub from its CAN database
    std::string m_name1;         // message name in that channel's CAN database
    std::string m_name2;         // signal name in that message
};

// One signal that alarm expressions refer to by its key.
class AlarmSignal {
public:
    int getType() const { return m_type; }
    std::string getName1() const { return m_name1; }
    std::string getVin() const { return m_vin; }
    AlarmSignalRef& getRef() { return m_ref; }
    const AlarmSignalRef& getRef() const { return m_ref; }
    AlarmCanSignal& getCan() { return m_can; }
    const AlarmCanSignal& getCan() const { return m_can; }
    void setType(int value) { m_type = value; }
    void setName1(const std::string& value) { m_name1 = value; }
    void setVin(const std::string& value) { m_vin = value; }
    void setRef(const AlarmSignalRef& value) { m_ref = value; }
    void setCan(const AlarmCanSignal& value) { m_can = value; }

private:
    int m_type = 0;  // 0: CAN signal (m_can); otherwise m_name1 and m_ref
    std::string m_name1;
    std::string m_vin;  // the policy's Vin when the signal was read
    AlarmSignalRef m_ref;
    AlarmCanSignal m_can;
};

// One item of an alarm expression.
class _ExprItem_P {
public:
    int getEvent() const { return m_event; }
    std::string getData() const { return m_data; }
    int getPrevState() const { return m_prevState; }
    void setEvent(int value) { m_event = value; }
    void setData(const std::string& value) { m_data = value; }
    void setPrevState(int value) { m_prevState = value; }

private:
    int m_event = 0;      // TriggerExprEvent value; 5 = comparison operator
    std::string m_data;   // for an operator one of "=", ">", ">=", "<", "<=", "!="
    int m_prevState = 0;  // automaton state of the viewer's twin; the file carries none
};

// One alarm event of the policy.
class _STAlarmSetting_P {
public:
    bool getEnabledYn() const { return m_enabledYn; }
    bool getBeepYn() const { return m_beepYn; }
    int getEdgeMode() const { return m_edgeMode; }
    int getDurationUnit() const { return m_durationUnit; }
    int getDurationValue() const { return m_durationValue; }
    std::vector<_ExprItem_P>& getExpr() { return m_expr; }
    const std::vector<_ExprItem_P>& getExpr() const { return m_expr; }
    void setEnabledYn(bool value) { m_enabledYn = value; }
    void setBeepYn(bool value) { m_beepYn = value; }
    void setEdgeMode(int value) { m_edgeMode = value; }
    void setDurationUnit(int value) { m_durationUnit = value; }
    void setDurationValue(int value) { m_durationValue = value; }
    void setExpr(const std::vector<_ExprItem_P>& value) { m_expr = value; }
    void addExpr(const _ExprItem_P& item) { m_expr.push_back(item); }

private:
    bool m_enabledYn = false;
    bool m_beepYn = false;
    int m_edgeMode = 0;
    int m_durationUnit = 0;
    int m_durationValue = 0;
    std::vector<_ExprItem_P> m_expr;  // in file order
};

// The alarm events of the policy by AlarmIdx.
class STPresetTriggerSetting_P {
public:
    bool getEnabled() const { return m_enabled; }
    void setEnabled(bool value) { m_enabled = value; }
    std::map<int, _STAlarmSetting_P>& getEvents() { return m_events; }
    const std::map<int, _STAlarmSetting_P>& getEvents() const { return m_events; }

private:
    bool m_enabled = false;
    std::map<int, _STAlarmSetting_P> m_events;
};

// One message collected on a base CAN channel.
class CollectionMessage {
public:
    std::uint32_t getMessageId() const { return m_messageId; }
    std::string getMessageName() const { return m_messageName; }
    int getCollectionSpeed() const { return m_collectionSpeed; }
    void setMessageId(std::uint32_t value) { m_messageId = value; }
    void setMessageName(const std::string& value) { m_messageName = value; }
    void setCollectionSpeed(int value) { m_collectionSpeed = value; }

private:
    std::uint32_t m_messageId = 0;
    std::string m_messageName;
    int m_collectionSpeed = 0;  // ms; the channel's period
};

// The collection setting of one base CAN channel.
class CollectionMessageChannel {
public:
    ~CollectionMessageChannel() { m_collectionMessages.clear(); }
    CollectionMessageChannel() = default;
    CollectionMessageChannel(const CollectionMessageChannel&) = default;
    CollectionMessageChannel& operator=(const CollectionMessageChannel&) = default;

    int getCanChannelNo() const { return m_canChannelNo; }
    std::string getCanChannelId() const { return m_canChannelId; }
    int getChannelBaudrate() const { return m_channelBaudrate; }
    int getCollectionType() const { return m_collectionType; }
    int getCollectionSpeed() const { return m_collectionSpeed; }
    std::map<std::uint32_t, CollectionMessage>& getCollectionMessages() { return m_collectionMessages; }
    const std::map<std::uint32_t, CollectionMessage>& getCollectionMessages() const { return m_collectionMessages; }
    int getCollectionMessageCount() const { return static_cast<int>(m_collectionMessages.size()); }
    void setCanChannelNo(int value) { m_canChannelNo = value; }
    void setCanChannelId(const std::string& value) { m_canChannelId = value; }
    void setChannelBaudrate(int value) { m_channelBaudrate = value; }
    void setCollectionType(int value) { m_collectionType = value; }
    void setCollectionSpeed(int value) { m_collectionSpeed = value; }
    // Adds a copy under the id unless the id is present (the first stays).
    void addCollectionMessage(std::uint32_t id, const CollectionMessage& message)
    {
        m_collectionMessages.emplace(id, message);
    }

private:
    int m_canChannelNo = 0;
    std::string m_canChannelId;
    int m_channelBaudrate = 0;  // kbit/s
    int m_collectionType = 2;   // only type 1 carries a message list
    int m_collectionSpeed = 0;  // ms
    std::map<std::uint32_t, CollectionMessage> m_collectionMessages;
};

// One message of an extension-module channel.
class CollectionExMessage {
public:
    static constexpr int kParameterCount = 6;

    CollectionExMessage() : m_conversionType(1, '\x02') {}

    std::uint32_t getMessageId() const { return m_messageId; }
    std::string getMessageName() const { return m_messageName; }
    int getCollectionSpeed() const { return m_collectionSpeed; }
    std::string getConversionType() const { return m_conversionType; }
    std::string getUnit() const { return m_unit; }
    void setMessageId(std::uint32_t value) { m_messageId = value; }
    void setMessageName(const std::string& value) { m_messageName = value; }
    void setCollectionSpeed(int value) { m_collectionSpeed = value; }
    void setConversionType(const std::string& value) { m_conversionType = value; }
    void setUnit(const std::string& value) { m_unit = value; }
    // P1..P6 at index 0..5; another index prints a line and reads 0 / stores nothing.
    int getParam(int index) const;
    void setParam(int index, int value);

private:
    std::uint32_t m_messageId = 0;
    std::string m_messageName;
    int m_collectionSpeed = 0;
    std::string m_conversionType;  // read by nobody; defaults to the one byte 0x02
    int m_parameter[kParameterCount] = {0, 0, 0, 0, 0, 0};
    std::string m_unit;
};

// One channel of an extension module.
class CollectionExMessageChannel {
public:
    int getCanChannelNo() const { return m_canChannelNo; }
    std::string getCanChannelId() const { return m_canChannelId; }
    int getChannelBaudrate() const { return m_channelBaudrate; }
    int getCollectionType() const { return m_collectionType; }
    int getCollectionSpeed() const { return m_collectionSpeed; }
    std::map<std::uint32_t, CollectionExMessage>& getCollectionExMessages() { return m_collectionExMessages; }
    const std::map<std::uint32_t, CollectionExMessage>& getCollectionExMessages() const
    {
        return m_collectionExMessages;
    }
    int getCollectionExMessageCount() const { return static_cast<int>(m_collectionExMessages.size()); }
    void setCanChannelNo(int value) { m_canChannelNo = value; }
    void setCanChannelId(const std::string& value) { m_canChannelId = value; }
    void setChannelBaudrate(int value) { m_channelBaudrate = value; }
    void setCollectionType(int value) { m_collectionType = value; }
    void setCollectionSpeed(int value) { m_collectionSpeed = value; }
    void addCollectionExMessage(std::uint32_t id, const CollectionExMessage& message)
    {
        m_collectionExMessages.emplace(id, message);
    }

private:
    int m_canChannelNo = 0;
    std::string m_canChannelId;
    int m_channelBaudrate = 0;  // the file carries none
    int m_collectionType = 2;
    int m_collectionSpeed = 0;
    std::map<std::uint32_t, CollectionExMessage> m_collectionExMessages;
};

// One extension module of the policy.
class CollectionExMessageInfo {
public:
    CollectionExMessageInfo() = default;
    CollectionExMessageInfo(const CollectionExMessageInfo&) = default;
    CollectionExMessageInfo& operator=(const CollectionExMessageInfo&) = default;
    ~CollectionExMessageInfo() { clear(); }

    std::string getModuleSerialNumber() const { return m_moduleSerialNumber; }
    std::string getModuleName() const { return m_moduleName; }
    std::string getModuleType() const { return m_moduleType; }
    int getModuleSpeed() const { return m_moduleSpeed; }
    int getModuleMaxChannel() const { return m_moduleMaxChannel; }
    std::map<int, CollectionExMessageChannel>& getCollectionExMessageChannels() { return m_channels; }
    const std::map<int, CollectionExMessageChannel>& getCollectionExMessageChannels() const { return m_channels; }
    int getCollectionExMessageChannelCount() const { return static_cast<int>(m_channels.size()); }
    void setModuleSerialNumber(const std::string& value) { m_moduleSerialNumber = value; }
    void setModuleName(const std::string& value) { m_moduleName = value; }
    void setModuleType(const std::string& value) { m_moduleType = value; }
    void setModuleSpeed(int value) { m_moduleSpeed = value; }
    void setModuleMaxChannel(int value) { m_moduleMaxChannel = value; }
    void setCollectionExMessageChannels(const std::map<int, CollectionExMessageChannel>& value) { m_channels = value; }
    void addCollectionExMessageChannel(int key, const CollectionExMessageChannel& channel)
    {
        m_channels.emplace(key, channel);
    }
    // Texts empty, integers 0, no channels.
    void clear();

private:
    std::string m_moduleSerialNumber;
    std::string m_moduleName;
    std::string m_moduleType;  // such as "CAN"
    int m_moduleSpeed = 0;
    int m_moduleMaxChannel = 0;
    std::map<int, CollectionExMessageChannel> m_channels;  // by CanChannelNo
};

// PolicyOwner 1: the policy describes its own vehicle (the viewer then takes
// the active vehicle from the policy).
inline constexpr int kPolicyOwnVehicle = 1;

// The fields of one policy.info.
class PolicyInfoRecord {
public:
    PolicyInfoRecord() { reset(); }
    PolicyInfoRecord(const PolicyInfoRecord&) = default;
    PolicyInfoRecord& operator=(const PolicyInfoRecord&) = default;
    ~PolicyInfoRecord() = default;

    // Back to the defaults; the enabled flag of the alarm settings stays.
    void reset();

    int getVersion() const { return m_version; }
    std::string getVin() const { return m_vin; }
    std::string getCin() const { return m_cin; }
    std::string getVehicleKey() const { return m_vehicleKey; }
    std::string getPEMOVehicleNumber() const { return m_pemoVehicleNumber; }
    std::string getServerIp() const { return m_serverIp; }
    std::string getServerPort() const { return m_serverPort; }
    int getPolicyVersion() const { return m_policyVersion; }
    int getPolicyOwner() const { return m_policyOwner; }
    int getTimeZone() const { return m_timeZone; }
    int getDayLight() const { return m_dayLight; }
    std::string getEventName() const { return m_eventName; }
    int getPolicyReadYn() const { return m_policyReadYn; }
    int getPowerMessageCollectYn() const { return m_powerMessageCollectYn; }
    int getGpsMessageCollectYn() const { return m_gpsMessageCollectYn; }
    DtcChannelInfo& getDtcChannelInfo() { return m_dtcChannelInfo; }
    const DtcChannelInfo& getDtcChannelInfo() const { return m_dtcChannelInfo; }
    std::list<AlarmSignal>& getAlarmSignals() { return m_alarmInfo; }
    const std::list<AlarmSignal>& getAlarmSignals() const { return m_alarmInfo; }
    STPresetTriggerSetting_P& getAlarmSettings() { return m_alarmSettings; }
    const STPresetTriggerSetting_P& getAlarmSettings() const { return m_alarmSettings; }
    std::map<int, CollectionMessageChannel>& getCollectionMessageInfo() { return m_collectionMessageInfo; }
    const std::map<int, CollectionMessageChannel>& getCollectionMessageInfo() const { return m_collectionMessageInfo; }
    std::map<int, CollectionExMessageInfo>& getCollectionExRegistInfo() { return m_collectionExRegistInfo; }
    const std::map<int, CollectionExMessageInfo>& getCollectionExRegistInfo() const { return m_collectionExRegistInfo; }

    void setVersion(int value) { m_version = value; }
    void setVin(const std::string& value) { m_vin = value; }
    void setCin(const std::string& value) { m_cin = value; }
    void setVehicleKey(std::string value) { m_vehicleKey = std::move(value); }
    void setPEMOVehicleNumber(const std::string& value) { m_pemoVehicleNumber = value; }
    void setServerIp(const std::string& value) { m_serverIp = value; }
    void setServerPort(const std::string& value) { m_serverPort = value; }
    void setPolicyVersion(int value) { m_policyVersion = value; }
    void setPolicyOwner(int value) { m_policyOwner = value; }
    // -12..12 is stored; anything else prints a line and stores 9.
    void setTimeZone(int hours);
    void setDayLight(int value) { m_dayLight = value; }
    void setEventName(const std::string& value) { m_eventName = value; }
    void setPolicyReadYn(int value) { m_policyReadYn = value; }
    void setPowerMessageCollectYn(int value) { m_powerMessageCollectYn = value; }
    void setGpsMessageCollectYn(int value) { m_gpsMessageCollectYn = value; }
    void setDtcChannelInfo(const DtcChannelInfo& value) { m_dtcChannelInfo = value; }
    void addAlarmSignal(const AlarmSignal& signal) { m_alarmInfo.push_back(signal); }
    // Marks the alarm settings enabled, then adds a copy under idx unless idx is present.
    void addAlarmSetting(int idx, const _STAlarmSetting_P& setting);
    void setCollectionMessageInfo(const std::map<int, CollectionMessageChannel>& value)
    {
        m_collectionMessageInfo = value;
    }
    void addCollectionMessageChannel(int key, const CollectionMessageChannel& channel)
    {
        m_collectionMessageInfo.emplace(key, channel);
    }
    void setCollectionExRegistInfo(const std::map<int, CollectionExMessageInfo>& value)
    {
        m_collectionExRegistInfo = value;
    }
    void addCollectionExMessageInfo(int key, const CollectionExMessageInfo& info)
    {
        m_collectionExRegistInfo.emplace(key, info);
    }

private:
    int m_version;
    std::string m_vin;
    std::string m_cin;
    std::string m_vehicleKey;  // "All" = the basic policy
    std::string m_pemoVehicleNumber;
    std::string m_serverIp;
    std::string m_serverPort;  // decimal text
    int m_policyVersion;
    int m_policyOwner;        // kPolicyOwnVehicle: the policy describes its own vehicle
    int m_timeZone;           // hours, -12..12
    int m_dayLight;           // -1: the file gives none
    std::string m_eventName;  // comma-separated applications to start
    int m_policyReadYn;       // 1 after a load
    int m_powerMessageCollectYn;
    int m_gpsMessageCollectYn;
    std::list<AlarmSignal> m_alarmInfo;  // file order
    STPresetTriggerSetting_P m_alarmSettings;
    DtcChannelInfo m_dtcChannelInfo;
    std::map<int, CollectionMessageChannel> m_collectionMessageInfo;  // by CanChannelNo
    std::map<int, CollectionExMessageInfo> m_collectionExRegistInfo;  // by position in the file
};

// The collection policy: the loaded record and two flags. Thread-safe: every
// member function may be called from any thread.
class PolicyInfo {
public:
    // Results of load().
    static constexpr int kLoaded = 0;
    static constexpr int kLoadFailed = 1;  // missing, unreadable or not well-formed
    // The file was missing or broken, and the copy kept of the last file
    // that loaded ("<path>.lastgood") is in force instead.
    static constexpr int kLoadedLastGood = 2;
    static constexpr const char* kLastGoodSuffix = ".lastgood";

    // The process-wide policy; it exists before main() runs and is never destroyed,
    // so engine threads still running at exit never see it go away.
    static PolicyInfo* getInstance();

    PolicyInfo();
    PolicyInfo(const PolicyInfo& other);
    PolicyInfo& operator=(const PolicyInfo& other);
    ~PolicyInfo();

    // Reads a policy.info. Returns kLoaded when the file was read and the new
    // policy replaced the old one completely (a copy of the file is kept as
    // "<path>.lastgood"); when it cannot be opened or is not well-formed XML
    // the last good copy is read instead (kLoadedLastGood), and when there is
    // none either nothing changes (kLoadFailed: the previous policy stays).
    // verbose 1 prints the base-channel messages read.
    int load(std::string path, int verbose);

    // A consistent, immutable snapshot of the current policy.
    std::shared_ptr<const PolicyInfoRecord> getRecord() const;
    // Replaces the policy with a copy of the given record (pages' own copies, tests).
    void setRecord(const PolicyInfoRecord& record);

    // True once any load succeeded.
    bool isLoaded() const;
    // Always false in this system: nothing sets it.
    bool hasPowerSensingInfo() const;

private:
    int loadFile(const std::string& path, int verbose);

    mutable std::mutex m_mutex;
    bool m_loaded = false;                             // guarded by m_mutex
    std::shared_ptr<const PolicyInfoRecord> m_record;  // guarded by m_mutex; the snapshot itself is immutable
    bool m_powerSensing = false;                       // guarded by m_mutex
};
