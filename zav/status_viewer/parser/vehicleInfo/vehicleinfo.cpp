/*
 * Loads the vehicle list on a worker thread and hands out copies of it under one mutex.
 * loadVehicleInfo empties the records, queues a request tagged with the new generation and starts
 * run() unless it is already working through the queue. run() reads each file into local
 * containers with the lock released, publishes them only when the request's generation is still
 * current, and then emits loadFinished. Every reader takes the mutex and returns a copy, so a
 * caller never sees a list that is only partly filled.
 */
#include "parser/vehicleInfo/vehicleinfo.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

QString VehicleInfoRecord::key() const
{
    // Fields "A", "B" and "C" in Field2..Field4 give "A", separator, "B", separator, "C". Records
    // whose three parts match share a key, and the later one replaces the earlier in m_records.
    return m_field2 + kVehicleKeySeparator + m_field3 + kVehicleKeySeparator + m_field4;
}

QString VehicleInfoRecord::appliedData() const
{
    // The order is not the fields' numbering: Field1, Field3, Field5, then Field4.
    return QStringList{m_field1, m_field3, m_field5, m_field4}.join(kVehicleKeySeparator);
}

VehicleInfo::VehicleInfo(QObject* parent) : QThread(parent) {}

VehicleInfo::~VehicleInfo()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With the queue empty, run() finds nothing at its next turn and returns, so the wait
        // below lasts at most for the file being read now.
        m_pending.clear();
    }
    wait();
}

void VehicleInfo::loadVehicleInfo(const QString& path)
{
    bool startWorker = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clearing first raises the generation, so a load already running for an earlier request
        // publishes nothing, and this request carries the new value.
        clearLocked();
        m_path = path;
        m_pending.append(LoadRequest{path, m_generation});
        // Only a caller that finds the worker idle restarts it. The flag is set in the same locked
        // step, so two calls cannot both start the thread.
        startWorker = !m_workerBusy;
        m_workerBusy = true;
    }
    if (startWorker) {
        // The worker has taken its last request and is only returning, or
        // has ended: this wait is for its last instructions, never for a load.
        wait();
        start();
    }
}

void VehicleInfo::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    clearLocked();
}

void VehicleInfo::clearLocked()
{
    // Each request compares its tagged value with this one before publishing, so raising it drops
    // every queued and running load.
    ++m_generation;
    m_records.clear();
    m_recordList.clear();
    m_loaded = false;
}

QString VehicleInfo::path() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

QStringList VehicleInfo::getKeys() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.keys();
}

VehicleInfoRecord VehicleInfo::getRecord(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.value(key);
}

bool VehicleInfo::contains(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.contains(key);
}

QList<VehicleInfoRecord> VehicleInfo::getRecordList() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordList;
}

namespace {

void setField(VehicleInfoRecord* record, const QStringRef& name, const QString& text)
{
    // Names are matched case-sensitively, and unknown names are ignored. A RecordNo that is not a
    // decimal integer, such as "12a", becomes 0.
    if (name == QLatin1String("RecordNo")) {
        bool ok = false;
        const int number = text.toInt(&ok, 10);
        record->setRecordNo(ok ? number : 0);
    } else if (name == QLatin1String("Field1")) {
        record->setField1(text);
    } else if (name == QLatin1String("Field2")) {
        record->setField2(text);
    } else if (name == QLatin1String("Field3")) {
        record->setField3(text);
    } else if (name == QLatin1String("Field4")) {
        record->setField4(text);
    } else if (name == QLatin1String("Field5")) {
        record->setField5(text);
    }
}

}  // namespace

bool VehicleInfo::readRecords(QIODevice* device, const std::function<void(const VehicleInfoRecord&)>& store)
{
    QXmlStreamReader xml(device);
    while (!xml.atEnd() && !xml.hasError()) {
        // Everything outside a Record start tag is skipped, so the root and any wrapper elements
        // may have any name.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Record"))
            continue;
        VehicleInfoRecord record;
        xml.readNext();
        while (!(xml.isEndElement() && xml.name() == QLatin1String("Record")) && !xml.hasError() && !xml.atEnd()) {
            if (xml.isStartElement()) {
                const QString name = xml.name().toString();
                xml.readNext();
                // An element with no text, such as <Field1/>, sets its field to an empty string.
                setField(&record, QStringRef(&name), xml.isCharacters() ? xml.text().toString() : QString());
                // When the token after a field's start is not text (an empty element's end or a
                // nested start), it is examined in the next turn without reading on, so it is not
                // skipped.
                if (!xml.isCharacters())
                    continue;
            }
            xml.readNext();
        }
        // A record cut short by a parse error or by the end of input is still handed over, with
        // the fields read so far.
        store(record);
    }
    return !xml.hasError();
}

void VehicleInfo::run()
{
    for (;;) {
        LoadRequest request;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending.isEmpty()) {
                // The flag drops in the same locked step that finds the queue empty, so a load
                // queued after this point sees an idle worker and restarts the thread.
                m_workerBusy = false;
                return;
            }
            request = m_pending.takeFirst();
        }
        // The file is read into locals with the mutex released, so readers on the GUI thread never
        // wait for the I/O.
        QList<VehicleInfoRecord> list;
        QMap<QString, VehicleInfoRecord> records;
        bool read = false;
        QFile file(request.path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qDebug() << "Error load vehicle info.";
        } else {
            read = readRecords(&file, [&](const VehicleInfoRecord& record) {
                list.append(record);
                records.insert(record.key(), record);
            });
            if (!read)
                qDebug() << "xml parse failed";
        }
        {
            // The records read before a parse error are kept too; a load
            // that a clear() or a later load overtook publishes nothing.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (request.generation == m_generation) {
                m_recordList = std::move(list);
                m_records = std::move(records);
                // A failed open also publishes when its request is current: empty records and
                // m_loaded false.
                m_loaded = read;
            }
        }
        // Emitted on the worker thread for every request, including one that was overtaken and
        // whose records were dropped.
        emit loadFinished(read);
    }
}
