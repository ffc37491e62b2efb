#include "parser/vehicleInfo/vehicleinfo.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QXmlStreamReader>

QString VehicleInfoRecord::key() const
{
    return m_field2 + kVehicleKeySeparator + m_field3 + kVehicleKeySeparator + m_field4;
}

VehicleInfo::VehicleInfo(QObject* parent) : QThread(parent) {}

VehicleInfo::~VehicleInfo()
{
    wait();
}

void VehicleInfo::loadVehicleInfo(const QString& path)
{
    // A running load finishes first: its records are not cleared under it.
    wait();
    clear();
    m_path = path;
    start();
}

void VehicleInfo::clear()
{
    // Never under a running worker: its records would mix with the next load.
    wait();
    QMutexLocker lock(&m_recordsMutex);
    m_records.clear();
    m_recordList.clear();
    m_loaded = false;
}

QStringList VehicleInfo::getKeys() const
{
    QMutexLocker lock(&m_recordsMutex);
    return m_records.keys();
}

VehicleInfoRecord VehicleInfo::getRecord(const QString& key) const
{
    QMutexLocker lock(&m_recordsMutex);
    return m_records.value(key);
}

bool VehicleInfo::contains(const QString& key) const
{
    QMutexLocker lock(&m_recordsMutex);
    return m_records.contains(key);
}

QList<VehicleInfoRecord> VehicleInfo::getRecordList() const
{
    QMutexLocker lock(&m_recordsMutex);
    return m_recordList;
}

namespace {

void setField(VehicleInfoRecord* record, const QStringRef& name, const QString& text)
{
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
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Record"))
            continue;
        VehicleInfoRecord record;
        xml.readNext();
        while (!(xml.isEndElement() && xml.name() == QLatin1String("Record")) && !xml.hasError() && !xml.atEnd()) {
            if (xml.isStartElement()) {
                const QString name = xml.name().toString();
                xml.readNext();
                setField(&record, QStringRef(&name), xml.isCharacters() ? xml.text().toString() : QString());
                if (!xml.isCharacters())
                    continue;
            }
            xml.readNext();
        }
        store(record);
    }
    return !xml.hasError();
}

void VehicleInfo::run()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Error load vehicle info.";
        emit loadFinished(false);
        return;
    }
    const bool read = readRecords(&file, [this](const VehicleInfoRecord& record) {
        QMutexLocker lock(&m_recordsMutex);
        m_recordList.append(record);
        m_records.insert(record.key(), record);
    });
    if (!read) {
        qDebug() << "xml parse failed";
        emit loadFinished(false);
        return;
    }
    m_loaded = true;
    emit loadFinished(true);
}
