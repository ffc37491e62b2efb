#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

class QIODevice;

// The separator joining the parts of a vehicle key and of the VehcleInfoData
// setting.
inline const QString kVehicleKeySeparator = QStringLiteral("!#%&(@$^*)");

// One vehicle of the list.
class VehicleInfoRecord {
public:
    int getRecordNo() const { return m_recordNo; }
    QString getField1() const { return m_field1; }
    QString getField2() const { return m_field2; }
    QString getField3() const { return m_field3; }
    QString getField4() const { return m_field4; }
    QString getField5() const { return m_field5; }
    void setRecordNo(int value) { m_recordNo = value; }
    void setField1(const QString& value) { m_field1 = value; }
    void setField2(const QString& value) { m_field2 = value; }
    void setField3(const QString& value) { m_field3 = value; }
    void setField4(const QString& value) { m_field4 = value; }
    void setField5(const QString& value) { m_field5 = value; }

    // Field2, Field3 and Field4 joined by kVehicleKeySeparator: the
    // ActiveVehicleInfo setting of the applied vehicle.
    QString key() const;
    // Field1, Field3, Field5 and Field4 joined by kVehicleKeySeparator: the
    // VehcleInfoData setting of the vehicle whose policy was written.
    QString appliedData() const;

private:
    int m_recordNo = 0;
    QString m_field1;  // the policy's Vin
    QString m_field2;  // key part 1
    QString m_field3;  // key part 2; the policy's Cin
    QString m_field4;  // key part 3
    QString m_field5;  // the policy's VehicleKey
};

// The vehicle list, read from vehicleInfo.xml by a worker thread:
//   <any root> ... <Record> <RecordNo>n</RecordNo> <Field1>..</Field1> ...
//   <Field5>..</Field5> </Record> ...
// Every Record element (wherever it stands) is one vehicle; other elements
// and attributes are ignored. Records are kept in file order and in a map by
// vehicle key (ascending; a later record replaces an earlier one with the
// same key).
//
// No call waits for a load: the GUI thread never blocks on the file. Loads
// asked for while one runs are queued and run in order, each ending in its
// loadFinished(); a load reads into its own records and publishes them only
// when no clear() or later load came after it was asked for, so a clear()
// is never undone by a load that was already running.
class VehicleInfo : public QThread {
    Q_OBJECT
public:
    explicit VehicleInfo(QObject* parent = nullptr);
    ~VehicleInfo() override;

    void loadVehicleInfo(const QString& path);
    void clear();
    bool isLoaded() const { return m_loaded.load(); }
    QStringList getKeys() const;
    VehicleInfoRecord getRecord(const QString& key) const;
    bool contains(const QString& key) const;
    // A copy of the records in file order.
    QList<VehicleInfoRecord> getRecordList() const;
    // The file of the current or last load.
    QString path() const;

    // Reads the Record elements of the device's XML in file order, handing
    // each to store (also the records read before a parse error); false on
    // a parse error.
    static bool readRecords(QIODevice* device, const std::function<void(const VehicleInfoRecord&)>& store);

signals:
    void loadFinished(bool result);

protected:
    void run() override;

private:
    struct LoadRequest {
        QString path;
        quint64 generation = 0;
    };
    // Empties the records and starts a new generation; m_mutex held.
    void clearLocked();

    // A standard mutex: the loads run on the worker while the GUI thread asks
    // and reads, and ThreadSanitizer sees this lock (Qt's is not instrumented).
    mutable std::mutex m_mutex;
    std::atomic<bool> m_loaded{false};           // set with the records of a finished load
    QString m_path;                              // guarded by m_mutex
    QMap<QString, VehicleInfoRecord> m_records;  // guarded by m_mutex
    QList<VehicleInfoRecord> m_recordList;       // guarded by m_mutex
    quint64 m_generation = 0;                    // guarded by m_mutex; bumped by every clear
    QList<LoadRequest> m_pending;                // guarded by m_mutex; loads not begun yet
    bool m_workerBusy = false;                   // guarded by m_mutex; run() takes m_pending
};
