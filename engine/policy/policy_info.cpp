// The policy model and its reader.
//
// policy.info is XML; only elements and their texts are read (no attribute).
// The root may have any name (the viewer writes "Vehicle"). Where a level
// holds several elements of one name only the first counts, except for the
// repeated groups marked (each) below, which are read in document order:
//
//   Version Vin Cin VehicleKey PEMOVehicleNumber ServerIp ServerPort
//   PolicyVersion PolicyOwner TimeZone DayLight PowerMessageCollectYn
//   GpsMessageCollectYn EventName
//   DtcChannelInfo { Ccp1ChannelNo .. Ccp4ChannelNo DtcChannelNo }
//   AlarmInfo {
//     AlarmSignal (each) { Type Key Channel Name1 Name2 }
//     AlarmMessage (each) { AlarmIdx EnabledYn BeepYn EdgeMode
//                           Duration (each) { Unit Value }
//                           Expr (each) { Event Data } } }
//   CollectionMessageInfo {
//     CollectionMessageChannel (each) { CanChannelNo ChannelBaudrate CanChannelId
//       CollectionType CollectionSpeed CollectionMessage (each) { MessageId MessageName } } }
//   CollectionExRegistInfo (each) {
//     CollectionExModuleInfo { ModuleSerialNumber ModuleName ModuleType ModuleSpeed ModuleMaxChannel }
//     CollectionExMessageChannel (each) { CanChannelNo CanChannelId CollectionType CollectionSpeed
//       CollectionMessage (each) { MessageId MessageName conversionType
//                                  Parameter { P1 .. P6 Unit } } } }
//
// Integers read like atoi; a message id counts every character as
// id = id * 10 + (code - '0') in unsigned 32-bit arithmetic.

#include "engine/policy/policy_info.h"

#include "engine/xml/xml_parser.h"
#include "platform/util_io.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <memory>

namespace {

// Operator texts of an expression item with Event 5, by the index its Data gives.
constexpr const char* kOperatorTexts[] = {"=", ">", ">=", "<", "<=", "!="};
// An expression item whose Event equals this value carries an operator index in Data instead of
// text.
constexpr int kOperatorEvent = 5;
// Base collection channels numbered 6 or more are skipped. Negative numbers are not filtered.
constexpr int kMaxBaseChannels = 6;
constexpr int kMaxExtensionChannel = 255;

// Frees the parsed tree when a Document goes out of scope, which covers every early return in
// loadFile.
struct DocumentDeleter {
    void operator()(XML_NODE_s* node) const { xml_free(node); }
};
using Document = std::unique_ptr<XML_NODE_s, DocumentDeleter>;

// Integer value as atoi reads it (glibc: strtol, then the low 32 bits).
int readInt(const XML_NODE_s* node)
{
    // With a 64-bit long, the text "4294967297" becomes 4294967297 and then keeps its low 32 bits,
    // giving 1. Text without a leading number yields 0.
    const long value = std::strtol(node->text, nullptr, 10);
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long>(value)));
}

std::uint32_t readMessageId(const XML_NODE_s* node)
{
    // Non-digit characters are not rejected. For example, "12" gives 12, while "1A" gives 1*10 +
    // (65-48) = 27. An empty text gives 0.
    std::uint32_t id = 0;
    for (const char* c = node->text; *c; ++c)
        id = id * 10u + static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(*c)) - 48);
    return id;
}

std::string readText(const XML_NODE_s* node)
{
    return node->text;
}

XML_NODE_s* child(XML_NODE_s* node, const char* name)
{
    return xml_child(node, name);
}

// Reads an optional integer child into target.
template <typename Setter>
void readIntIfPresent(XML_NODE_s* parent, const char* name, Setter set)
{
    // A missing child leaves the field at the value the record or object already had.
    if (XML_NODE_s* node = child(parent, name))
        set(readInt(node));
}

template <typename Setter>
void readTextIfPresent(XML_NODE_s* parent, const char* name, Setter set)
{
    if (XML_NODE_s* node = child(parent, name))
        set(readText(node));
}

void readDtcChannelInfo(XML_NODE_s* group, PolicyInfoRecord& record)
{
    DtcChannelInfo info;
    readIntIfPresent(group, "Ccp1ChannelNo", [&](int v) { info.setCcp1ChannelNo(v); });
    readIntIfPresent(group, "Ccp2ChannelNo", [&](int v) { info.setCcp2ChannelNo(v); });
    readIntIfPresent(group, "Ccp3ChannelNo", [&](int v) { info.setCcp3ChannelNo(v); });
    readIntIfPresent(group, "Ccp4ChannelNo", [&](int v) { info.setCcp4ChannelNo(v); });
    readIntIfPresent(group, "DtcChannelNo", [&](int v) { info.setDtcChannelNo(v); });
    record.setDtcChannelInfo(info);
}

void readAlarmSignals(XML_NODE_s* alarmInfo, PolicyInfoRecord& record)
{
    // Each AlarmSignal sibling is read in document order. Vin must already be set on the record,
    // because each signal takes it from there.
    for (XML_NODE_s* node = child(alarmInfo, "AlarmSignal"); node; node = node->nextSameName) {
        AlarmSignal signal;
        readIntIfPresent(node, "Type", [&](int v) { signal.setType(v); });
        signal.setVin(record.getVin());
        XML_NODE_s* key = child(node, "Key");
        XML_NODE_s* channel = key ? child(node, "Channel") : nullptr;
        XML_NODE_s* name1 = channel ? child(node, "Name1") : nullptr;
        XML_NODE_s* name2 = name1 ? child(node, "Name2") : nullptr;
        // Key, Channel, Name1 and Name2 are looked up in turn and all four are required.
        if (!name2)
            continue;  // the first missing child drops the signal
        // Type 0 stores the key and channel as bytes together with both names. Any other type
        // stores full ints and puts Name1 on the signal itself.
        if (signal.getType() == 0) {
            AlarmCanSignal& can = signal.getCan();
            can.setKey(static_cast<std::uint8_t>(readInt(key)));
            can.setChannel(static_cast<std::uint8_t>(readInt(channel)));
            can.setName1(readText(name1));
            can.setName2(readText(name2));
        } else {
            AlarmSignalRef& ref = signal.getRef();
            ref.setKey(readInt(key));
            ref.setChannel(readInt(channel));
            signal.setName1(readText(name1));
            ref.setName2(readText(name2));
        }
        record.addAlarmSignal(signal);
    }
}

void readAlarmMessages(XML_NODE_s* alarmInfo, PolicyInfoRecord& record)
{
    for (XML_NODE_s* node = child(alarmInfo, "AlarmMessage"); node; node = node->nextSameName) {
        XML_NODE_s* index = child(node, "AlarmIdx");
        // A message without AlarmIdx is skipped entirely, because the index is the key it is
        // stored under.
        if (!index)
            continue;
        _STAlarmSetting_P setting;
        XML_NODE_s* enabled = child(node, "EnabledYn");
        // A missing EnabledYn defaults to enabled, a missing BeepYn to no beep, and a missing
        // EdgeMode to 3.
        setting.setEnabledYn(enabled ? readInt(enabled) != 0 : true);
        XML_NODE_s* beep = child(node, "BeepYn");
        setting.setBeepYn(beep ? readInt(beep) != 0 : false);
        XML_NODE_s* edge = child(node, "EdgeMode");
        setting.setEdgeMode(edge ? readInt(edge) : 3);
        // Every Duration overwrites the unit and value, so the last Duration in the document wins.
        // A missing Unit or Value becomes 0.
        for (XML_NODE_s* duration = child(node, "Duration"); duration; duration = duration->nextSameName) {
            XML_NODE_s* unit = child(duration, "Unit");
            XML_NODE_s* value = child(duration, "Value");
            setting.setDurationUnit(unit ? readInt(unit) : 0);
            setting.setDurationValue(value ? readInt(value) : 0);
        }
        for (XML_NODE_s* expr = child(node, "Expr"); expr; expr = expr->nextSameName) {
            XML_NODE_s* event = child(expr, "Event");
            if (!event) {
                util_print("** Event is null");
                continue;
            }
            XML_NODE_s* data = child(expr, "Data");
            if (!data) {
                util_print("** Data is null");
                continue;
            }
            _ExprItem_P item;
            item.setEvent(readInt(event));
            // For operator items, Data is an index into the operator table. For example, Data 2
            // gives ">=", and values outside 0 to 5 are logged and skipped.
            if (item.getEvent() == kOperatorEvent) {
                const int op = readInt(data);
                if (op < 0 || op > 5) {
                    util_print("%s(%d) Invalid value : %d", "PolicyInfo::load", 285, op);
                    continue;
                }
                item.setData(kOperatorTexts[op]);
            } else {
                // A Data text of exactly one space drops the item. Any other text, including an
                // empty one, is kept as written.
                if (std::string(data->text) == " ")
                    continue;
                item.setData(readText(data));
            }
            setting.addExpr(item);
        }
        // Registering a setting also turns the alarm settings on, so any stored AlarmMessage
        // enables them.
        record.addAlarmSetting(readInt(index), setting);
    }
}

void readBaseChannels(XML_NODE_s* info, PolicyInfoRecord& record, int verbose)
{
    for (XML_NODE_s* node = child(info, "CollectionMessageChannel"); node; node = node->nextSameName) {
        CollectionMessageChannel channel;
        XML_NODE_s* number = child(node, "CanChannelNo");
        // A channel without CanChannelNo cannot be keyed, so it is skipped.
        if (!number)
            continue;
        channel.setCanChannelNo(readInt(number));
        if (channel.getCanChannelNo() >= kMaxBaseChannels)
            continue;
        readIntIfPresent(node, "ChannelBaudrate", [&](int v) { channel.setChannelBaudrate(v); });
        readTextIfPresent(node, "CanChannelId", [&](const std::string& v) { channel.setCanChannelId(v); });
        XML_NODE_s* type = child(node, "CollectionType");
        // A missing CollectionType drops the whole channel, including the speed and id already
        // read.
        if (!type)
            continue;
        channel.setCollectionType(readInt(type));
        readIntIfPresent(node, "CollectionSpeed", [&](int v) { channel.setCollectionSpeed(v); });
        // Only collection type 1 reads its message list. Other types keep the channel with no
        // messages.
        if (channel.getCollectionType() == 1) {
            for (XML_NODE_s* msg = child(node, "CollectionMessage"); msg; msg = msg->nextSameName) {
                XML_NODE_s* id = child(msg, "MessageId");
                if (!id)
                    continue;
                CollectionMessage message;
                message.setMessageId(readMessageId(id));
                if (XML_NODE_s* name = child(msg, "MessageName")) {
                    message.setMessageName(readText(name));
                    if (verbose == 1)
                        util_print("%lu %10s", static_cast<unsigned long>(message.getMessageId()), name->text);
                }
                // Each message takes its channel's speed, so CollectionSpeed must be read before
                // this loop.
                message.setCollectionSpeed(channel.getCollectionSpeed());
                channel.addCollectionMessage(message.getMessageId(), message);
            }
        }
        record.addCollectionMessageChannel(channel.getCanChannelNo(), channel);
    }
}

// key is the module's position among the CollectionExRegistInfo elements, starting at 0. A missing
// CollectionExModuleInfo leaves the module fields at their defaults.
void readExtensionModule(XML_NODE_s* node, int key, PolicyInfoRecord& record)
{
    CollectionExMessageInfo info;
    if (XML_NODE_s* module = child(node, "CollectionExModuleInfo")) {
        readTextIfPresent(module, "ModuleSerialNumber", [&](const std::string& v) { info.setModuleSerialNumber(v); });
        readTextIfPresent(module, "ModuleName", [&](const std::string& v) { info.setModuleName(v); });
        readTextIfPresent(module, "ModuleType", [&](const std::string& v) { info.setModuleType(v); });
        readIntIfPresent(module, "ModuleSpeed", [&](int v) { info.setModuleSpeed(v); });
        readIntIfPresent(module, "ModuleMaxChannel", [&](int v) { info.setModuleMaxChannel(v); });
    }
    for (XML_NODE_s* chan = child(node, "CollectionExMessageChannel"); chan; chan = chan->nextSameName) {
        CollectionExMessageChannel channel;
        XML_NODE_s* number = child(chan, "CanChannelNo");
        if (!number)
            continue;
        channel.setCanChannelNo(readInt(number));
        // For example, a CanChannelNo of 255 is logged and skipped, while 254 is kept.
        if (channel.getCanChannelNo() >= kMaxExtensionChannel) {
            util_print("%s(%d): CanChannelNo >= 255", "PolicyInfo::load", 444);
            continue;
        }
        readTextIfPresent(chan, "CanChannelId", [&](const std::string& v) { channel.setCanChannelId(v); });
        XML_NODE_s* type = child(chan, "CollectionType");
        if (!type)
            continue;
        channel.setCollectionType(readInt(type));
        readIntIfPresent(chan, "CollectionSpeed", [&](int v) { channel.setCollectionSpeed(v); });
        if (channel.getCollectionType() == 1) {
            for (XML_NODE_s* msg = child(chan, "CollectionMessage"); msg; msg = msg->nextSameName) {
                XML_NODE_s* id = child(msg, "MessageId");
                if (!id)
                    continue;
                CollectionExMessage message;
                message.setMessageId(readMessageId(id));
                if (XML_NODE_s* name = child(msg, "MessageName")) {
                    message.setMessageName(readText(name));
                    // Unlike the base channels, extension messages are printed whatever verbose
                    // is.
                    util_print("%4d %10s", static_cast<int>(message.getMessageId()), name->text);
                }
                readTextIfPresent(msg, "conversionType", [&](const std::string& v) { message.setConversionType(v); });
                if (XML_NODE_s* parameter = child(msg, "Parameter")) {
                    static constexpr const char* kParameterNames[] = {"P1", "P2", "P3", "P4", "P5", "P6"};
                    // P1 to P6 map to parameter indexes 0 to 5. A missing Pn leaves that slot as
                    // it was.
                    for (int i = 0; i < CollectionExMessage::kParameterCount; ++i)
                        readIntIfPresent(parameter, kParameterNames[i], [&](int v) { message.setParam(i, v); });
                    readTextIfPresent(parameter, "Unit", [&](const std::string& v) { message.setUnit(v); });
                }
                channel.addCollectionExMessage(message.getMessageId(), message);
            }
        }
        info.addCollectionExMessageChannel(channel.getCanChannelNo(), channel);
    }
    record.addCollectionExMessageInfo(key, info);
}

// Fills a reset record from the document's root element.
void readPolicy(XML_NODE_s* root, PolicyInfoRecord& record, int verbose)
{
    // Vin is read here before the alarm signals, which copy it. Reversing this order would give
    // the signals an empty Vin.
    readIntIfPresent(root, "Version", [&](int v) { record.setVersion(v); });
    readTextIfPresent(root, "Vin", [&](const std::string& v) { record.setVin(v); });
    readTextIfPresent(root, "Cin", [&](const std::string& v) { record.setCin(v); });
    readTextIfPresent(root, "VehicleKey", [&](const std::string& v) { record.setVehicleKey(v); });
    readTextIfPresent(root, "PEMOVehicleNumber", [&](const std::string& v) { record.setPEMOVehicleNumber(v); });
    readTextIfPresent(root, "ServerIp", [&](const std::string& v) { record.setServerIp(v); });
    readTextIfPresent(root, "ServerPort", [&](const std::string& v) { record.setServerPort(v); });
    readIntIfPresent(root, "PolicyVersion", [&](int v) { record.setPolicyVersion(v); });
    readIntIfPresent(root, "PolicyOwner", [&](int v) { record.setPolicyOwner(v); });
    readIntIfPresent(root, "TimeZone", [&](int v) { record.setTimeZone(v); });
    readIntIfPresent(root, "DayLight", [&](int v) { record.setDayLight(v); });
    // Set whenever a root element was read, even if it held none of the fields below.
    record.setPolicyReadYn(1);
    readIntIfPresent(root, "PowerMessageCollectYn", [&](int v) { record.setPowerMessageCollectYn(v); });
    readIntIfPresent(root, "GpsMessageCollectYn", [&](int v) { record.setGpsMessageCollectYn(v); });

    if (XML_NODE_s* group = child(root, "DtcChannelInfo"))
        readDtcChannelInfo(group, record);
    if (XML_NODE_s* alarmInfo = child(root, "AlarmInfo")) {
        readAlarmSignals(alarmInfo, record);
        readAlarmMessages(alarmInfo, record);
    }
    readTextIfPresent(root, "EventName", [&](const std::string& v) { record.setEventName(v); });
    if (XML_NODE_s* info = child(root, "CollectionMessageInfo"))
        readBaseChannels(info, record, verbose);
    // The modules are keyed 0, 1, 2 in document order, not by anything in their own content.
    int key = 0;
    for (XML_NODE_s* node = child(root, "CollectionExRegistInfo"); node; node = node->nextSameName)
        readExtensionModule(node, key++, record);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

void DtcChannelInfo::reset()
{
    // Every channel, including the DTC channel, goes back to kNoChannel.
    m_ccp1ChannelNo = m_ccp2ChannelNo = m_ccp3ChannelNo = m_ccp4ChannelNo = m_dtcChannelNo = kNoChannel;
}

int CollectionExMessage::getParam(int index) const
{
    // Out-of-range indexes are logged and read as 0 instead of touching the array.
    if (index < 0 || index >= kParameterCount) {
        util_print("%s(%d):index is out of range", "CollectionExMessage::getParam", 60);
        return 0;
    }
    return m_parameter[index];
}

void CollectionExMessage::setParam(int index, int value)
{
    // Out-of-range writes are logged and dropped.
    if (index < 0 || index >= kParameterCount) {
        util_print("%s(%d):index is out of range", "CollectionExMessage::setParam", 71);
        return;
    }
    m_parameter[index] = value;
}

void CollectionExMessageInfo::clear()
{
    m_moduleSerialNumber.clear();
    m_moduleName.clear();
    m_moduleType.clear();
    m_moduleSpeed = 0;
    m_moduleMaxChannel = 0;
    m_channels.clear();
}

void PolicyInfoRecord::reset()
{
    // The defaults are version 1, time zone 9 and daylight -1. Every text, count and collection is
    // emptied.
    m_version = 1;
    m_vin.clear();
    m_cin.clear();
    m_vehicleKey.clear();
    m_pemoVehicleNumber.clear();
    m_serverIp.clear();
    m_serverPort.clear();
    m_policyVersion = 0;
    m_policyOwner = 0;
    m_timeZone = 9;
    m_dayLight = -1;
    m_eventName.clear();
    m_policyReadYn = 0;
    m_powerMessageCollectYn = 0;
    m_gpsMessageCollectYn = 0;
    m_alarmInfo.clear();
    m_alarmSettings.getEvents().clear();  // the enabled flag stays
    m_dtcChannelInfo.reset();
    m_collectionMessageInfo.clear();
    m_collectionExRegistInfo.clear();
}

void PolicyInfoRecord::setTimeZone(int hours)
{
    // For example, 13 or -13 is logged and stored as 9, while -12 and 12 are kept.
    if (hours < -12 || hours > 12) {
        util_print("%s input(%d) error, set default(9)", "PolicyInfoRecord::setTimeZone", hours);
        m_timeZone = 9;
        return;
    }
    m_timeZone = hours;
}

void PolicyInfoRecord::addAlarmSetting(int idx, const _STAlarmSetting_P& setting)
{
    // The flag is set before the event is stored, so a record holding any setting reports alarms
    // enabled.
    m_alarmSettings.setEnabled(true);
    m_alarmSettings.getEvents().emplace(idx, setting);
}

// ---------------------------------------------------------------------------
// PolicyInfo

PolicyInfo* PolicyInfo::getInstance()
{
    // Built on first use and never deleted, so the pointer stays valid through static destruction.
    static PolicyInfo* const instance = new PolicyInfo();
    return instance;
}

namespace {
// Builds the global object before main() runs.
[[maybe_unused]] PolicyInfo* const g_policyAtStart = PolicyInfo::getInstance();
}  // namespace

// Starts with an empty record, so getRecord never returns null, even before any load.
PolicyInfo::PolicyInfo() : m_record(std::make_shared<const PolicyInfoRecord>()) {}

PolicyInfo::PolicyInfo(const PolicyInfo& other)
{
    // Only the source is locked, because the object under construction is not yet visible to other
    // threads.
    std::lock_guard<std::mutex> lock(other.m_mutex);
    m_loaded = other.m_loaded;
    m_record = other.m_record;  // immutable: sharing the snapshot is a copy
    m_powerSensing = other.m_powerSensing;
}

PolicyInfo& PolicyInfo::operator=(const PolicyInfo& other)
{
    // Self-assignment returns early, since locking the same mutex twice through scoped_lock is not
    // allowed.
    if (this == &other)
        return *this;
    // scoped_lock takes both mutexes in a way that avoids deadlock when two objects are assigned
    // to each other concurrently.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    m_loaded = other.m_loaded;
    m_record = other.m_record;
    m_powerSensing = other.m_powerSensing;
    return *this;
}

PolicyInfo::~PolicyInfo() = default;

namespace {

std::string readWholeFile(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        *ok = false;  // a missing file is not an empty one
        return {};
    }
    // Reads the whole file byte for byte, binary-safe. ok turns false only on a stream read
    // failure, so an empty file counts as read.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *ok = !in.bad();
    return bytes;
}

// Keeps a copy of the policy file that just loaded, for a start that finds
// the file itself broken. Written beside it and renamed into place, so the
// copy is always a whole file.
void keepLastGood(const std::string& path)
{
    bool ok = false;
    const std::string bytes = readWholeFile(path, &ok);
    if (!ok)
        return;
    const std::string copyPath = path + PolicyInfo::kLastGoodSuffix;
    bool copyOk = false;
    // Skips the write when the copy already matches. For an empty policy with no copy yet, the
    // texts compare equal but copyOk is false, so the copy is still written.
    if (readWholeFile(copyPath, &copyOk) == bytes && copyOk)
        return;
    const std::string temporary = copyPath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // Any failure to write or flush the temporary file removes it and leaves the old copy in
        // place.
        if (!out) {
            util_print("%s(%d): %s not written", "PolicyInfo::load", __LINE__, temporary.c_str());
            std::remove(temporary.c_str());
            return;
        }
    }
    // The rename replaces the old copy in one step. If it fails, the temporary file is removed.
    if (std::rename(temporary.c_str(), copyPath.c_str()) != 0) {
        util_print("%s(%d): %s not written", "PolicyInfo::load", __LINE__, copyPath.c_str());
        std::remove(temporary.c_str());
    }
}

}  // namespace

int PolicyInfo::load(std::string path, int verbose)
{
    // Only a successful load refreshes the last-good copy, so a broken file never overwrites it.
    if (loadFile(path, verbose) == kLoaded) {
        keepLastGood(path);
        return kLoaded;
    }
    // The file is missing or broken: the last policy that loaded from it
    // takes its place, so the logger keeps collecting as it did.
    const std::string lastGood = path + kLastGoodSuffix;
    bool exists = false;
    // Checks that the copy can be opened before trying to parse it.
    readWholeFile(lastGood, &exists);
    if (exists && loadFile(lastGood, verbose) == kLoaded) {
        util_print("%s(%d): %s not loaded; the last good policy is in force", "PolicyInfo::load", __LINE__,
                   path.c_str());
        return kLoadedLastGood;
    }
    // When both the file and the copy fail, the policy already in force stays unchanged.
    return kLoadFailed;
}

int PolicyInfo::loadFile(const std::string& path, int verbose)
{
    Document document(xml_parseFile(path.c_str()));
    // A parse that returns no document fails before the lock is taken.
    if (!document)
        return kLoadFailed;
    const char* error = xml_error(document.get());
    if (error[0] != '\0') {
        // A broken file never replaces a working policy.
        util_print("%s(%d): %s not loaded: %s", "PolicyInfo::load", __LINE__, path.c_str(), error);
        return kLoadFailed;
    }

    PolicyInfoRecord record;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The new record starts with the enabled flag currently in force. The lock is released
        // while the document is read, so other loads can run meanwhile.
        record.getAlarmSettings().setEnabled(m_record->getAlarmSettings().getEnabled());
    }
    readPolicy(document.get(), record, verbose);
    auto snapshot = std::make_shared<const PolicyInfoRecord>(std::move(record));

    std::lock_guard<std::mutex> lock(m_mutex);
    // A concurrent load may have enabled alarms while this document was being read. The copy
    // ensures that this load does not switch them back off.
    if (m_record->getAlarmSettings().getEnabled() && !snapshot->getAlarmSettings().getEnabled()) {
        // Another load enabled the alarm settings meanwhile; the flag never goes back.
        PolicyInfoRecord copy(*snapshot);
        copy.getAlarmSettings().setEnabled(true);
        snapshot = std::make_shared<const PolicyInfoRecord>(std::move(copy));
    }
    // Readers that already hold the old snapshot keep it. Only later calls to getRecord see this
    // one.
    m_record = std::move(snapshot);
    m_loaded = true;
    return kLoaded;
}

std::shared_ptr<const PolicyInfoRecord> PolicyInfo::getRecord() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a shared immutable snapshot. Callers may keep it without holding the lock.
    return m_record;
}

void PolicyInfo::setRecord(const PolicyInfoRecord& record)
{
    // The copy is made before locking, so the lock is held only for the swap.
    auto snapshot = std::make_shared<const PolicyInfoRecord>(record);
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_loaded is not changed here; it is set only by a successful loadFile.
    m_record = std::move(snapshot);
}

bool PolicyInfo::isLoaded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loaded;
}

bool PolicyInfo::hasPowerSensingInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_powerSensing;
}
