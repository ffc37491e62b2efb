/*
 * Reads an XML event file in one of two modes, one pass per mode. In Records mode, each Protocols
 * element of a Channel becomes one DataRecord. Its measurements are packed into ODTs by size and
 * filed under a CAN id and a PID counted from the source's or DAQ list's first PID, and the file's
 * conversion methods are collected by index. In DaqLists mode, only the DAQList and Source entries
 * that some measurement names are kept. EvtParser's entry points run the reader on a file or on
 * bytes and hand the result to the CcpDataTarget, if one is set.
 */
#include "parser/visualization/evtparser.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSet>
#include <QThread>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// Data bytes of one CCP ODT (the PID byte takes the eighth byte of the frame).
constexpr int kCcpBytesPerOdt = 7;

void yieldToEventLoop()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// "integer": automatic base (0x hex, leading 0 octal); no number gives 0.
int readInteger(const QString& text)
{
    // Base 0 picks the base from the prefix: "0x10" gives 16, "010" gives 8, and text that is not
    // a number gives 0.
    return text.trimmed().toInt(nullptr, 0);
}

// "integer, read as unsigned", kept in the int of a CAN-id key.
int readUnsigned(const QString& text)
{
    // The unsigned 32-bit pattern is kept in the int, so an extended CAN id with bit 31 set, like
    // 0x80000123, becomes a negative map key.
    return static_cast<int>(text.trimmed().toUInt(nullptr, 0));
}

int readDecimal(const QString& text, bool* ok = nullptr)
{
    // Unlike the other readers it does not trim, so " 5" fails to parse; callers trim where they
    // need to.
    return text.toInt(ok, 10);
}

double readReal(const QString& text)
{
    return text.trimmed().toDouble();
}

QString withoutQuotes(QString text)
{
    return text.remove(QLatin1Char('"'));
}

int dataTypeFromToken(const QString& token)
{
    // The tokens are listed in enum order, so the index found is the E_MEASURE_DATA_TYPE value:
    // "SWORD" gives 3; any other token, including an empty one, gives E_FLOAT.
    static const char* const kTokens[] = {"UBYTE", "SBYTE", "UWORD", "SWORD", "ULONG", "SLONG"};
    for (int i = 0; i < 6; ++i) {
        if (token == QLatin1String(kTokens[i]))
            return i;
    }
    return E_FLOAT;
}

int sizeGroupOf(int dataType)
{
    const int size = DataInfo::dataTypeSize(dataType);
    // E_NO_DATA has size 0 but is still given a one-byte slot, so it is packed among the UBYTE and
    // SBYTE signals.
    return size == 0 ? 1 : size;  // the unset type packs as one byte
}

struct DaqListEntry {
    int number = 0;
    int firstPid = 0;
    int bytesPerOdt = 0;
};

struct SourceEntry {
    int firstPid = 0;
    // CCP sources always use the fixed seven data bytes; only XCP DAQ lists take a per-list size
    // (MaxODTEntries).
    int bytesPerOdt = kCcpBytesPerOdt;
};

// The elements of a Protocols element that the reader knows by name.
const QSet<QString>& protocolElementNames()
{
    // Elements not in this set are not skipped whole: readProtocols descends into them and still
    // handles any known element nested inside.
    static const QSet<QString> names = {QStringLiteral("MOD_COMM"),         QStringLiteral("DAQ"),
                                        QStringLiteral("ProtocolLayer"),    QStringLiteral("Source"),
                                        QStringLiteral("DAQ_LIST_CAN_ID"),  QStringLiteral("DAQList"),
                                        QStringLiteral("Measurement"),      QStringLiteral("Compu_Method"),
                                        QStringLiteral("Compu_tab"),        QStringLiteral("Compu_vtab"),
                                        QStringLiteral("Compu_vtab_range"), QStringLiteral("UploadVar"),
                                        QStringLiteral("PollingVar")};
    return names;
}

// One pass over an event file. Mode Records builds the protocol records and
// conversion methods; mode DaqLists collects the DAQ lists in use.
class EventFileReader {
public:
    enum class Mode { Records, DaqLists };

    EventFileReader(QIODevice* device, Mode mode) : reader(device), mode(mode) {}

    CcpEventData data;            // Mode::Records result
    QList<DaqListInfo> daqLists;  // Mode::DaqLists result

    void run()
    {
        // Each Channel element is handled in turn; the first XML error ends the whole read,
        // keeping the records already finished.
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.hasError()) {
                qDebug() << "xml hasError : " << static_cast<int>(reader.error());
                return;
            }
            if (reader.isStartElement() && reader.name() == QLatin1String("Channel")) {
                if (!readChannel())
                    return;
            }
        }
    }

private:
    // --- traversal helpers ---------------------------------------------

    // The text directly after the current start tag, up to the next tag;
    // then the rest of the element is passed over. False on a read error.
    bool readValue(QString* text)
    {
        // Only the text that comes before the first child element, comment or other non-text token
        // counts: "<A>12<B/>34</A>" gives "12". The depth count then consumes the rest of the
        // element, including its end tag.
        text->clear();
        bool collecting = true;
        int depth = 1;
        while (depth > 0) {
            reader.readNext();
            if (reader.hasError())
                return false;
            switch (reader.tokenType()) {
            case QXmlStreamReader::Characters:
                if (collecting && depth == 1)
                    text->append(reader.text());
                break;
            case QXmlStreamReader::StartElement:
                collecting = false;
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                collecting = false;
                --depth;
                break;
            case QXmlStreamReader::EndDocument:
            case QXmlStreamReader::Invalid:
                return false;
            default:
                collecting = false;
                break;
            }
        }
        return true;
    }

    // Reads the children of the current element to its end tag; handler
    // gets each child's name and its value text. Unknown children are read
    // the same way and ignored by the handler.
    template <typename Handler>
    bool readChildren(const QString& element, Handler handler)
    {
        while (true) {
            reader.readNext();
            // Reaching the end of input before the element's end tag counts as an error, just like
            // a parse error.
            if (reader.hasError() || reader.atEnd()) {
                qDebug().noquote() << "ccp xml Error " + element;
                return false;
            }
            // Every child is consumed whole by readValue, so the first end tag seen here is the
            // parent element's own.
            if (reader.isEndElement())
                return true;
            if (reader.isStartElement()) {
                const QString name = reader.name().toString();
                QString value;
                if (!readValue(&value)) {
                    qDebug().noquote() << "ccp xml Error " + element;
                    return false;
                }
                handler(name, value);
            }
        }
    }

    // --- channel and protocol ------------------------------------------

    bool readChannel()
    {
        // Baud rate and channel number are taken once from the Channel's attributes and copied
        // into every record built inside it.
        const QXmlStreamAttributes attributes = reader.attributes();
        const int baudrate = readInteger(attributes.value(QLatin1String("baudrate")).toString());
        const int physicalChannel = readInteger(attributes.value(QLatin1String("physicalChannel")).toString());

        while (true) {
            reader.readNext();
            if (reader.hasError() || reader.atEnd()) {
                qDebug() << "ccp xml Error Channel";
                return false;
            }
            if (reader.isEndElement())
                return true;  // the end of Channel: nested elements are read whole below
            if (!reader.isStartElement())
                continue;

            // Every direct child element of Channel, Protocols or not, produces one record in
            // Records mode; a non-Protocols child adds a record with only the channel's
            // attributes.
            auto record = std::make_unique<DataRecord>();
            record->setBaudrate(baudrate);
            record->setPhysicalChannel(physicalChannel);
            // Per-protocol state is cleared before each element. Conversion names, units and DAQ
            // lists by event channel are not cleared, so they carry over between protocols.
            sources.clear();
            daqListCanIds.clear();
            measurements.clear();
            referencedTable.clear();
            noted.clear();
            collected.clear();

            if (reader.name() == QLatin1String("Protocols")) {
                if (!readProtocols(record.get()))
                    return false;  // the record being built is discarded
            } else {
                reader.skipCurrentElement();
                if (reader.hasError()) {
                    qDebug() << "ccp xml Error Channel";
                    return false;
                }
            }
            if (mode == Mode::Records)
                data.records.push_back(std::move(record));
        }
    }

    bool readProtocols(DataRecord* record)
    {
        const QXmlStreamAttributes attributes = reader.attributes();
        protocolType = attributes.value(QLatin1String("type")).toString();
        record->setProtocolType(protocolType.toUpper());
        if (attributes.hasAttribute(QLatin1String("displayType"))) {
            // An attribute value of "identName" gives 0 and any other value gives 1. Without the
            // attribute the record keeps 2, and then readSource and readMeasurement take no name
            // from either identName or DISPLAY_IDENTIFIER.
            record->setDisplayType(attributes.value(QLatin1String("displayType")) == QLatin1String("identName") ? 0
                                                                                                                : 1);
        }
        record->setEcuType(attributes.value(QLatin1String("ecuType")).toString());
        record->setProtocolId(readInteger(attributes.value(QLatin1String("protocolID")).toString()));

        // Known elements are consumed whole by readProtocolElement, so only unknown elements move
        // depth; the end tag met at depth 0 is the Protocols end tag.
        int depth = 0;  // inside elements of other names, whose children are looked at in turn
        while (true) {
            reader.readNext();
            if (reader.hasError() || reader.atEnd()) {
                qDebug() << "ccp xml Error Protocols";
                return false;
            }
            if (reader.isEndElement()) {
                if (depth == 0)
                    break;
                --depth;
                yieldToEventLoop();
                continue;
            }
            if (!reader.isStartElement())
                continue;
            const QString name = reader.name().toString();
            if (!protocolElementNames().contains(name)) {
                ++depth;
                continue;
            }
            if (!readProtocolElement(name, record))
                return false;
            yieldToEventLoop();
        }

        // Assembly waits until the whole Protocols element has been read, because measurements may
        // come before or after the sources, DAQ lists and CAN ids they refer to.
        if (mode == Mode::Records)
            assemble(record);
        else
            for (const DaqListInfo& info : qAsConst(collected)) {
                // Entries are kept in file order; one whose name no measurement mentions is
                // dropped. The comparison is on text, so "1" and "0x1" do not match.
                if (noted.contains(info.name))
                    daqLists.append(info);
            }
        return true;
    }

    bool readProtocolElement(const QString& name, DataRecord* record)
    {
        if (mode == Mode::DaqLists)
            return readDaqListElement(name);
        if (name == QLatin1String("MOD_COMM")) {
            return readChildren(name, [&](const QString& child, const QString& value) {
                if (child == QLatin1String("BYTE_ORDER"))
                    record->setByteOrder(value == QLatin1String("MSB_LAST") ? 0 : 1);
            });
        }
        if (name == QLatin1String("ProtocolLayer")) {
            return readChildren(name, [&](const QString& child, const QString& value) {
                if (child == QLatin1String("ByteOrder"))
                    record->setByteOrder(value == QLatin1String("BYTE_ORDER_MSB_LAST") ? 0 : 1);
            });
        }
        if (name == QLatin1String("Source"))
            return readSource(record);
        if (name == QLatin1String("DAQ_LIST_CAN_ID")) {
            int canId = 0;
            int number = 0;
            if (!readChildren(name, [&](const QString& child, const QString& value) {
                    if (child == QLatin1String("CAN_ID"))
                        canId = readUnsigned(value);
                    else if (child == QLatin1String("Number"))
                        number = readInteger(value);
                }))
                return false;
            // Keyed by DAQ list number, so a later element with the same number replaces the CAN
            // id.
            daqListCanIds.insert(number, canId);
            return true;
        }
        if (name == QLatin1String("DAQList")) {
            DaqListEntry entry;
            int eventChannel = 0;
            if (!readChildren(name, [&](const QString& child, const QString& value) {
                    if (child == QLatin1String("DAQListNumber"))
                        entry.number = readInteger(value);
                    else if (child == QLatin1String("FirstPID"))
                        entry.firstPid = readInteger(value);
                    else if (child == QLatin1String("MaxODTEntries"))
                        entry.bytesPerOdt = readInteger(value);
                    else if (child == QLatin1String("EventChannelNumber"))
                        eventChannel = readInteger(value);
                }))
                return false;
            // Keyed by event channel number, so two DAQ lists on the same event channel keep only
            // the later one.
            daqListsByEvent.insert(eventChannel, entry);
            return true;
        }
        if (name == QLatin1String("Measurement"))
            return readMeasurement(record);
        if (name == QLatin1String("Compu_Method"))
            return readCompuMethod();
        if (name == QLatin1String("Compu_tab") || name == QLatin1String("Compu_vtab") ||
            name == QLatin1String("Compu_vtab_range"))
            return readTable(name);
        // DAQ, UploadVar, PollingVar: passed over; a read error stops silently.
        reader.skipCurrentElement();
        return !reader.hasError();
    }

    bool readSource(DataRecord* record)
    {
        QString sourceName;
        int canId = 0;
        SourceEntry entry;
        if (!readChildren(QStringLiteral("Source"), [&](const QString& child, const QString& value) {
                if (child == QLatin1String("identName")) {
                    // Only the name field matching the display type is taken, so the same source
                    // name key is used by the measurements read under that display type.
                    if (record->getDisplayType() == 0)
                        sourceName = value;
                } else if (child == QLatin1String("DISPLAY_IDENTIFIER")) {
                    if (record->getDisplayType() == 1)
                        sourceName = value;
                } else if (child == QLatin1String("CAN_ID_FIXED")) {
                    canId = readUnsigned(value);
                } else if (child == QLatin1String("FIRST_PID")) {
                    entry.firstPid = readInteger(value);
                }
            }))
            return false;
        // A second source with the same name on the same CAN id replaces the first.
        sources[canId].insert(sourceName, entry);
        return true;
    }

    int conversionIndexOf(const QString& name)
    {
        auto found = conversionNames.constFind(name);
        if (found != conversionNames.constEnd())
            return found.value();
        // Indices start at 1 and follow first appearance, whether a name shows up first in a
        // Measurement or in a Compu_Method. For example, "A" seen in a Measurement gets 1, a
        // Compu_Method "B" gets 2, and a later Compu_Method "A" reuses 1.
        conversionNames.insert(name, ++lastConversionIndex);
        return lastConversionIndex;
    }

    bool readMeasurement(DataRecord* record)
    {
        OdtMeasurement measurement;
        // The DataInfo is shared: packOdts later sets its start byte through this pointer, and the
        // CanIdRecord stores the same object.
        measurement.info = std::make_shared<DataInfo>();
        DataInfo& info = *measurement.info;
        if (!readChildren(QStringLiteral("Measurement"), [&](const QString& child, const QString& value) {
                if (child == QLatin1String("identName")) {
                    if (record->getDisplayType() == 0)
                        measurement.signalName = value;
                } else if (child == QLatin1String("DISPLAY_IDENTIFIER")) {
                    if (record->getDisplayType() == 1)
                        measurement.signalName = value;
                } else if (child == QLatin1String("Datatype")) {
                    info.setDataType(dataTypeFromToken(value));
                } else if (child == QLatin1String("Conversion")) {
                    info.setConversion(conversionIndexOf(value));
                } else if (child == QLatin1String("UpperLimit")) {
                    info.setUpperLimit(readReal(value));
                } else if (child == QLatin1String("LowerLimit")) {
                    info.setLowerLimit(readReal(value));
                } else if (child == QLatin1String("BYTE_ORDER")) {
                    if (value == QLatin1String("MSB_LAST") || value == QLatin1String("BYTE_ORDER_MSB_LAST"))
                        info.setByteOrder(0);
                    else if (value == QLatin1String("LSB_FIRST") || value == QLatin1String("BYTE_ORDER_LSB_FIRST"))
                        info.setByteOrder(1);
                    else
                        info.setByteOrder(record->getByteOrder());
                } else if (child == QLatin1String("BIT_MASK")) {
                    info.setBitMask(readInteger(value));
                } else if (child == QLatin1String("Source_IdentName")) {
                    measurement.sourceName = value;
                } else if (child == QLatin1String("DAQList")) {
                    measurement.daqListNumber = readInteger(value);
                }
            }))
            return false;
        measurements.append(measurement);
        return true;
    }

    bool readCompuMethod()
    {
        ConversionMethod method;
        if (!readChildren(QStringLiteral("Compu_Method"), [&](const QString& child, const QString& value) {
                if (child == QLatin1String("identName")) {
                    // currentConversion stays set after this method ends; Unit, and any later
                    // Compu_tab, Compu_vtab or Compu_vtab_range element, attach to it. identName
                    // must therefore come before Unit inside the method.
                    currentConversion = conversionIndexOf(value);
                } else if (child == QLatin1String("ConversionType")) {
                    const int type = ConversionMethod::conversionTypeFromToken(value);
                    // An unrecognised type token leaves the method's type as ConversionMethod's
                    // default.
                    if (type != E_NO_CONVERSION)
                        method.setConversionType(type);
                } else if (child == QLatin1String("Format")) {
                    method.setFormat(value);
                } else if (child == QLatin1String("Unit")) {
                    units.insert(currentConversion, withoutQuotes(value));
                } else if (child == QLatin1String("OptionalParam")) {
                    static const char* const kKinds[] = {"COEFFS", "COEFFS_LINEAR", "COMPU_TAB_REF", "FORMULA",
                                                         "REF_UNIT"};
                    // The position in kKinds is the stored kind, so OptionalParam must come before
                    // OptionalValue, which is read according to that kind.
                    for (int i = 0; i < 5; ++i) {
                        if (value == QLatin1String(kKinds[i]))
                            method.setOptionalParamKind(i);
                    }
                } else if (child == QLatin1String("OptionalValue")) {
                    readOptionalValue(&method, value);
                }
            }))
            return false;
        // A second Compu_Method with the same identName replaces the first, including any table a
        // previous Compu_tab had attached to it.
        data.methods.insert(currentConversion, method);
        return true;
    }

    void readOptionalValue(ConversionMethod* method, const QString& value)
    {
        switch (method->getOptionalParamKind()) {
        case E_PARAM_COEFFS:
        case E_PARAM_COEFFS_LINEAR: {
            const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // COEFFS keeps every number ("0 1 0 0 0 1" gives six coefficients); COEFFS_LINEAR
            // keeps at most the first two.
            const int count = method->getOptionalParamKind() == E_PARAM_COEFFS ? parts.size() : qMin(2, parts.size());
            QList<double> coeffs;
            for (int i = 0; i < count; ++i)
                coeffs.append(readReal(parts.at(i)));
            method->setCoeffs(coeffs);
            break;
        }
        case E_PARAM_COMPU_TAB_REF:
            // The referenced table name is only compared with the next table's identName, which
            // logs a mismatch; the table still attaches to the current conversion.
            referencedTable = value;
            break;
        case E_PARAM_FORMULA:
            method->setFormula(value);
            break;
        default:
            break;
        }
    }

    bool readTable(const QString& element)
    {
        const bool range = element == QLatin1String("Compu_vtab_range");
        const bool numeric = element == QLatin1String("Compu_tab");
        const QString shownName = range ? QStringLiteral("Compu_vtab_rage") : element;
        // A range table is merged into the current method's existing table, so earlier pairs and
        // counts stay. Compu_tab and Compu_vtab start empty and replace the whole table.
        ConversionTable table = range ? data.methods[currentConversion].getConversionTable() : ConversionTable();

        if (!readChildren(element, [&](const QString& child, const QString& value) {
                if (child == QLatin1String("identName")) {
                    if (value != referencedTable)
                        qDebug().noquote() << "[xml] not same name " + shownName;
                } else if (child == QLatin1String("NumberValuePairs")) {
                    const int count = readDecimal(value);
                    // For plain tables this sets the count; for a range table it is only compared
                    // with the count already present and logged when different.
                    if (!range)
                        table.pairCount = count;
                    else if (count != table.pairCount)
                        qDebug() << "[xml] Compu_vtab_rage number error";
                } else if (child == QLatin1String("ValuePairs")) {
                    if (numeric)
                        readNumericPairs(&table, value);
                    else
                        readVerbalPairs(&table, value);
                } else if (range && child == QLatin1String("NumberValueTriples")) {
                    if (readDecimal(value) != table.tripleCount)
                        qDebug() << "[xml] Compu_vtab_rage triple number error";
                } else if (range && child == QLatin1String("ValueTriples")) {
                    readTriples(&table, value);
                }
            }))
            return false;
        // operator[] creates the method when none was read under currentConversion, e.g. index 0
        // for a table that comes before any Compu_Method.
        data.methods[currentConversion].setConversionTable(table);
        return true;
    }

    static void readNumericPairs(ConversionTable* table, const QString& value)
    {
        const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Space-separated pairs: "0 0.0 255 100.0" gives {0: 0, 255: 100}. A key must parse as a
        // decimal integer, so "1.5 2" is skipped, while the value may be fractional.
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            bool ok = false;
            readDecimal(parts.at(i), &ok);
            if (ok)
                table->numericTable.insert(readReal(parts.at(i)), readReal(withoutQuotes(parts.at(i + 1))));
        }
    }

    static void readVerbalPairs(ConversionTable* table, const QString& value)
    {
        // Splitting on quotes alternates number and label: 0 "off" 1 "on" yields parts "0 ",
        // "off", " 1 ", "on", giving {0: "off", 1: "on"}.
        const QStringList parts = value.split(QLatin1Char('"'), Qt::SkipEmptyParts);
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            bool ok = false;
            readDecimal(parts.at(i).trimmed(), &ok);
            if (ok)
                table->verbalTable.insert(readReal(parts.at(i)), withoutQuotes(parts.at(i + 1)));
        }
    }

    static void readTriples(ConversionTable* table, const QString& value)
    {
        const QStringList parts = value.split(QLatin1Char('"'), Qt::SkipEmptyParts);
        // Parts are taken in threes: a decimal-integer key, then an entry mapping the second part
        // to the third, stored under that key.
        for (int i = 0; i + 2 < parts.size(); i += 3) {
            bool ok = false;
            readDecimal(parts.at(i).trimmed(), &ok);
            if (ok) {
                QMap<QString, QString> entry;
                entry.insert(withoutQuotes(parts.at(i + 1)), withoutQuotes(parts.at(i + 2)));
                table->rangeTable.insert(readReal(parts.at(i)), entry);
            }
        }
    }

    // --- DAQ-list mode -------------------------------------------------

    bool readDaqListElement(const QString& name)
    {
        if (name == QLatin1String("DAQList")) {
            DaqListInfo info;
            if (!readChildren(name, [&](const QString& child, const QString& value) {
                    if (child == QLatin1String("DAQListNumber"))
                        info.name = value;
                    else if (child == QLatin1String("FirstPID"))
                        info.firstPid = readInteger(value);
                }))
                return false;
            collected.append(info);
            return true;
        }
        if (name == QLatin1String("Source")) {
            DaqListInfo info;
            if (!readChildren(name, [&](const QString& child, const QString& value) {
                    if (child == QLatin1String("identName"))
                        info.name = value;
                    else if (child == QLatin1String("FIRST_PID"))
                        info.firstPid = readInteger(value);
                }))
                return false;
            collected.append(info);
            return true;
        }
        if (name == QLatin1String("Measurement")) {
            const bool xcp = protocolType == QLatin1String("XCP");
            return readChildren(name, [&](const QString& child, const QString& value) {
                // XCP measurements name their list by the DAQList number text; CCP measurements
                // name their source by Source_IdentName.
                if (xcp ? child == QLatin1String("DAQList") : child == QLatin1String("Source_IdentName"))
                    noted.insert(value);
            });
        }
        reader.skipCurrentElement();
        return !reader.hasError();
    }

    // --- assembly ------------------------------------------------------

    void fileMeasurements(DataRecord* record, const QList<OdtMeasurement>& taken, int canId, int firstPid,
                          int bytesPerOdt)
    {
        QMap<int, QList<OdtMeasurement>> groups;
        for (const OdtMeasurement& m : taken) {
            // The unit comes from the unit of the measurement's conversion index; a missing or
            // unknown conversion gives an empty unit.
            m.info->setUnit(units.value(m.info->getConversion()));
            // Groups are keyed by byte size 1, 2 or 4, the only sizes packOdts looks at.
            groups[sizeGroupOf(m.info->getDataType())].append(m);
        }
        QList<Odt> odts;
        packOdts(groups, odts, bytesPerOdt);
        auto canIdRecord = std::make_shared<CanIdRecord>();
        for (int i = 0; i < odts.size(); ++i) {
            for (const auto& entry : qAsConst(odts.at(i).entries))
                canIdRecord->insertDataInfo(firstPid + i, entry.first, entry.second);
        }
        // A source or DAQ list without any measurement adds no CanIdRecord.
        if (!canIdRecord->isEmpty()) {
            canIdRecord->updatePidCount();
            record->insertCanIdRecord(canId, canIdRecord);
        }
    }

    void assemble(DataRecord* record)
    {
        if (protocolType == QLatin1String("CCP")) {
            // CCP: each source, ordered by CAN id and then by name, takes the measurements whose
            // Source_IdentName equals its name.
            for (auto canId = sources.cbegin(); canId != sources.cend(); ++canId) {
                for (auto source = canId->cbegin(); source != canId->cend(); ++source) {
                    QList<OdtMeasurement> taken;
                    for (const OdtMeasurement& m : qAsConst(measurements)) {
                        if (m.sourceName == source.key())
                            taken.append(m);
                    }
                    fileMeasurements(record, taken, canId.key(), source->firstPid, source->bytesPerOdt);
                }
            }
        } else if (protocolType == QLatin1String("XCP")) {
            for (auto list = daqListsByEvent.cbegin(); list != daqListsByEvent.cend(); ++list) {
                QList<OdtMeasurement> taken;
                for (const OdtMeasurement& m : qAsConst(measurements)) {
                    if (m.daqListNumber == list->number)
                        taken.append(m);
                }
                // A DAQ list without a DAQ_LIST_CAN_ID entry is filed under CAN id 0.
                fileMeasurements(record, taken, daqListCanIds.value(list->number, 0), list->firstPid,
                                 list->bytesPerOdt);
            }
        }
    }

    QXmlStreamReader reader;
    const Mode mode;

    // Whole file.
    QMap<QString, int> conversionNames;
    // Pre-incremented in conversionIndexOf, so the first index handed out is 1.
    int lastConversionIndex = 0;
    QMap<int, QString> units;
    QMap<int, DaqListEntry> daqListsByEvent;  // by event channel number
    int currentConversion = 0;

    // One protocol.
    QString protocolType;
    QMap<int, QMap<QString, SourceEntry>> sources;  // CAN id -> source name -> entry
    QMap<int, int> daqListCanIds;                   // DAQ list number -> CAN id
    QList<OdtMeasurement> measurements;
    QString referencedTable;
    QSet<QString> noted;           // DAQ-list mode: lists/sources the measurements name
    QList<DaqListInfo> collected;  // DAQ-list mode: lists and sources in file order
};

bool openEventFile(QFile& file)
{
    if (!file.exists()) {
        qDebug() << "file not exist";
        return false;
    }
    // Text mode turns CR LF into LF before the XML reader sees it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Error load Evt file";
        return false;
    }
    return true;
}

}  // namespace

void packOdts(QMap<int, QList<OdtMeasurement>> groups, QList<Odt>& odts, int bytesPerOdt)
{
    // Largest first (first-fit decreasing): each signal goes into the first ODT with enough free
    // bytes, starting where that ODT's used bytes end. With 7 bytes and ULONG, UWORD, UWORD,
    // UBYTE: the ULONG starts ODT0 at byte 0, the first UWORD takes byte 4, the second UWORD opens
    // ODT1 at byte 0, and the UBYTE fills byte 6 of ODT0.
    static const int kSizes[] = {4, 2, 1};
    for (int size : kSizes) {
        for (const OdtMeasurement& m : groups.value(size)) {
            bool placed = false;
            for (Odt& odt : odts) {
                if (odt.freeBytes >= size) {
                    // The start byte is written into the shared DataInfo; m is const, but the
                    // object its pointer refers to is not.
                    m.info->setStartByte(bytesPerOdt - odt.freeBytes);
                    odt.freeBytes -= size;
                    odt.entries.append(qMakePair(m.signalName, m.info));
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                Odt odt;
                // When bytesPerOdt is smaller than the size (e.g. 0 when MaxODTEntries is
                // missing), freeBytes goes negative and every signal gets its own ODT at byte 0.
                odt.freeBytes = bytesPerOdt - size;
                m.info->setStartByte(0);
                odt.entries.append(qMakePair(m.signalName, m.info));
                odts.append(odt);
            }
        }
    }
}

// target may be null; the parse functions still work, but initCCPParser, UseDaqList and
// printCcpData then do nothing with the results.
EvtParser::EvtParser(CcpDataTarget* target) : target(target) {}

bool EvtParser::parseEventFile(const QString& path, CcpEventData* data)
{
    QFile file(path);
    if (!openEventFile(file))
        return false;
    EventFileReader reader(&file, EventFileReader::Mode::Records);
    // XML errors only end the read early; true means the file opened, and data holds whatever
    // records were finished.
    reader.run();
    *data = std::move(reader.data);
    return true;
}

bool EvtParser::parseDaqLists(const QString& path, QList<DaqListInfo>* lists)
{
    QFile file(path);
    if (!openEventFile(file))
        return false;
    EventFileReader reader(&file, EventFileReader::Mode::DaqLists);
    reader.run();
    *lists = reader.daqLists;
    return true;
}

void EvtParser::parseEventText(const QByteArray& text, CcpEventData* data)
{
    QBuffer buffer;
    // The bytes are read from memory through QBuffer, without the text-mode line-end conversion
    // that files get.
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    EventFileReader reader(&buffer, EventFileReader::Mode::Records);
    reader.run();
    *data = std::move(reader.data);
}

void EvtParser::parseDaqListText(const QByteArray& text, QList<DaqListInfo>* lists)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    EventFileReader reader(&buffer, EventFileReader::Mode::DaqLists);
    reader.run();
    *lists = reader.daqLists;
}

void EvtParser::initCCPParser(QString path)
{
    CcpEventData data;
    if (!parseEventFile(path, &data))
        return;
    // Ownership of the parsed records and methods moves to the target; nothing is installed when
    // the file cannot be opened.
    if (target != nullptr)
        target->installCcpData(std::move(data));
}

void EvtParser::UseDaqList(QString path)
{
    QList<DaqListInfo> lists;
    if (!parseDaqLists(path, &lists))
        return;
    if (target != nullptr)
        target->replaceDaqList(lists);
}

void EvtParser::printCcpData()
{
    if (target == nullptr)
        return;
    const QList<int> channels = target->getCalcDataKeys(E_PROTOCOL_CCP);
    for (int channel : channels) {
        printf("==========================================\n");
        printf("channel number = %d\n", channel);
        // Only the CCP record set is printed, using index 0 for each channel key; a channel
        // without a record is skipped.
        const DataRecord* record = target->getCCPJ1979Data(E_PROTOCOL_CCP, channel, 0);
        if (record == nullptr)
            continue;
        for (int canId : record->getCanIdList()) {
            printf("canId = %d\n", canId);
            // getCanIdList repeats an id once per record, while getCanIdRecord always returns the
            // one filed last under it.
            const CanIdRecord* canIdRecord = record->getCanIdRecord(canId);
            for (int pid : canIdRecord->getPidList()) {
                printf("pid = %d\n", pid);
                const PidRecord* pidRecord = canIdRecord->findPidRecord(pid);
                for (auto it = pidRecord->dataInfos.cbegin(); it != pidRecord->dataInfos.cend(); ++it) {
                    const DataInfo& info = **it;
                    printf("signalName :%s\n", it.key().toLocal8Bit().constData());
                    printf("BitMansk   :%d\n", info.getBitMask());
                    printf("Conversion :%d\n", info.getConversion());
                    printf("startByte  :%d\n", info.getStartByte());
                    printf("lowLimit   :%f\n", info.getLowerLimit());
                    printf("upLimit    :%f\n", info.getUpperLimit());
                    printf("Unit       :%s\n", info.getUnit().toLocal8Bit().constData());
                }
            }
            printf("----------------------------------------\n");
        }
    }
    // stdout is flushed so the dump appears at once, even when output is buffered.
    fflush(stdout);
}
