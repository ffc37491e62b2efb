#pragma once

#include "parser/visualization/datainfo.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

// The decoder records: the signal descriptions (DataInfo) in the shape in
// which data packets arrive.
//
//   DataRecord     one protocol description of the event file (or the OBD-II table)
//    CAN id ->     CanIdRecord   one per source / DAQ list sending on that id
//     PID ->       PidRecord     one per packet (ODT) or OBD-II PID
//      name ->     DataInfo      one per signal
//
// Ownership: a DataRecord shares ownership of its CanIdRecords and a
// PidRecord of its DataInfos, so copies (the OBD-II record the store copies,
// PidRecords copied between tables) never free what another still uses, and
// nothing is freed twice or leaked.

// The record set a call of the calculated-data store addresses.
enum E_PROTOCOL_TYPE : int {
    E_PROTOCOL_CCP = 1,    // CCP records (XCP sources are kept there too)
    E_PROTOCOL_XCP = 2,    // accepted by the key and count queries
    E_PROTOCOL_J1979 = 3,  // the OBD-II record
};

// The signals of one packet (PID).
class PidRecord {
public:
    bool enabled = false;  // the PID is supported (OBD-II support bitmap)
    QMap<QString, std::shared_ptr<DataInfo>> dataInfos;
};

class CanIdRecord {
public:
    CanIdRecord() = default;

    // Stores a copy under the PID, replacing an existing one.
    void insertPidRecord(int pid, PidRecord record);
    // The record of that PID, created empty when absent.
    PidRecord& getPidRecord(int pid);
    // The record of that PID, or null (adds nothing).
    const PidRecord* findPidRecord(int pid) const;
    // Files info under name in the PID's record (created when absent); the
    // record takes ownership. A replaced description is freed unless shared.
    void insertDataInfo(int pid, QString name, DataInfo* info);
    void insertDataInfo(int pid, QString name, std::shared_ptr<DataInfo> info);
    // Null when the record holds no such PID or name.
    DataInfo* getDataInfo(int pid, QString name) const;
    void setPidEnabled(int pid, bool enabled);
    bool isPidEnabled(int pid);
    QList<int> getPidList() const;
    // Drops every description of that PID; the PID stays.
    void deleteDataInfo(int pid);
    void clear();
    // The smallest PID that has a signal of that name; -1 when none.
    int findPid(QString name) const;
    bool isEmpty() const;
    bool hasPid(int pid) const { return pidRecords.contains(pid); }
    void updatePidCount();
    int getPidCount() const { return pidCount; }

    void setText(QString value) { text = value; }
    QString getText() const { return text; }
    void setNumber(int value) { number = value; }
    int getNumber() const { return number; }

private:
    QMap<int, PidRecord> pidRecords;
    QString text;
    int pidCount = 0;
    int number = 0;
};

class DataRecord {
public:
    DataRecord() = default;

    void setProtocolType(QString value) { protocolType = value; }
    QString getProtocolType() const { return protocolType; }
    void setPhysicalChannel(int value) { physicalChannel = value; }
    int getPhysicalChannel() const { return physicalChannel; }
    void setBaudrate(int value) { baudrate = value; }
    int getBaudrate() const { return baudrate; }
    void setDisplayType(int value) { displayType = value; }
    int getDisplayType() const { return displayType; }
    void setByteOrder(int value) { byteOrder = value; }
    int getByteOrder() const { return byteOrder; }
    void setEcuType(QString value) { ecuType = value; }
    QString getEcuType() const { return ecuType; }
    // The name the data hub matches a signal's root name with (the ECU type).
    QString getName() const { return ecuType; }
    void setProtocolId(int value) { protocolId = value; }
    int getProtocolId() const { return protocolId; }

    // Adds the record under the CAN id (taking ownership); records already
    // under that id stay.
    void insertCanIdRecord(int canId, CanIdRecord* record);
    void insertCanIdRecord(int canId, std::shared_ptr<CanIdRecord> record);
    // The record filed last under that id; null when none (adds nothing).
    CanIdRecord* getCanIdRecord(int canId) const;
    // Every CAN id ascending, repeated once for each further record under it.
    QList<int> getCanIdList() const;
    // All records under the id, in filing order.
    QList<CanIdRecord*> getCanIdRecordList(int canId) const;
    // The first record under the id whose PID list holds pid; null when none.
    CanIdRecord* getCanIdRecordOfPid(int canId, int pid) const;
    // The first CAN id and PID (ascending) holding a signal of that name.
    bool findSignal(const QString& name, int* canId, int* pid) const;
    // Back to the defaults, with no CAN-id records.
    void reset();

private:
    QString protocolType;
    int physicalChannel = -1;
    int baudrate = -1;
    int displayType = 2;
    int byteOrder = 2;
    QString ecuType;
    int protocolId = 0;
    QMap<int, QList<std::shared_ptr<CanIdRecord>>> canIdRecords;
};

// One DAQ list (XCP) or source (CCP) that the event file's measurements use.
class DaqListInfo {
public:
    QString name;              // DAQ list number as text (XCP) or the source's identName (CCP)
    int firstPid = 0;          // first PID of the list in the event file
    int reportedFirstPid = 0;  // first PID the engine reports for the list
};
