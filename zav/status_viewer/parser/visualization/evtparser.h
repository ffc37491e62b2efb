#pragma once

#include "parser/visualization/conversionmethod.h"
#include "parser/visualization/datarecord.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

// What one run of the event-description parser produces: the protocol
// records in the order the file describes them (each filed under its
// physical channel) and the conversion methods by index.
struct CcpEventData {
    std::vector<std::unique_ptr<DataRecord>> records;
    QMap<int, ConversionMethod> methods;
};

// The data hub's side of the event-description parser. The hub implements
// it; installCcpData and replaceDaqList each take the hub's calculation lock
// for their whole duration, so the engine-link thread decodes with either the
// former tables or the new ones, never with a half-built set.
class CcpDataTarget {
public:
    virtual ~CcpDataTarget() = default;
    // Appends the records to their channels' CCP/XCP record lists (the store
    // owns them from then on) and stores each method under its index,
    // replacing one of that index.
    virtual void installCcpData(CcpEventData data) = 0;
    // Empties the DAQ-list table, turns first-PID translation off and fills
    // the table with lists.
    virtual void replaceDaqList(const QList<DaqListInfo>& lists) = 0;
    // For printCcpData: the channels of the CCP records and a record.
    virtual QList<int> getCalcDataKeys(int type) = 0;
    virtual DataRecord* getCCPJ1979Data(E_PROTOCOL_TYPE type, int key, int index) = 0;
};

// One measurement on its way into an object descriptor table (ODT).
struct OdtMeasurement {
    int daqListNumber = 0;
    QString sourceName;
    QString signalName;
    std::shared_ptr<DataInfo> info;
};

// One ODT being filled: free data bytes and the signals placed in it.
struct Odt {
    int freeBytes = 0;
    QList<QPair<QString, std::shared_ptr<DataInfo>>> entries;
};

// Packs measurements into ODTs of bytesPerOdt data bytes: 4-byte values
// first, then 2-byte, then 1-byte ones, each group in file order, each value
// into the first ODT with room (else a new ODT); sets every DataInfo's
// startByte. groups maps the value size (4, 2, 1) to its measurements.
void packOdts(QMap<int, QList<OdtMeasurement>> groups, QList<Odt>& odts, int bytesPerOdt);

// Reads ccpEvent.evt, the XML description of the CCP/XCP measurements:
//
//   <... any root ...>
//    <Channel number="0" baudrate="500000" physicalChannel="1">
//     <Protocols type="CCP|XCP" displayType="identName|DISPLAY_IDENTIFIER" ecuType="..." protocolID="1">
//      <MOD_COMM><BYTE_ORDER>MSB_LAST</BYTE_ORDER></MOD_COMM>
//      <Source><identName>S1</identName><CAN_ID_FIXED>0x7E1</CAN_ID_FIXED><FIRST_PID>0</FIRST_PID></Source>
//      <DAQ_LIST_CAN_ID><CAN_ID>0x100</CAN_ID><Number>1</Number></DAQ_LIST_CAN_ID>
//      <DAQList><DAQListNumber>1</DAQListNumber><FirstPID>0</FirstPID>
//               <MaxODTEntries>7</MaxODTEntries><EventChannelNumber>0</EventChannelNumber></DAQList>
//      <Measurement><identName>m1</identName><Datatype>UWORD</Datatype><Conversion>c1</Conversion>
//                   <Source_IdentName>S1</Source_IdentName><DAQList>1</DAQList>...</Measurement>
//      <Compu_Method><identName>c1</identName><ConversionType>LINEAR</ConversionType>
//                    <OptionalParam>COEFFS_LINEAR</OptionalParam><OptionalValue>0.1 -40</OptionalValue>...</Compu_Method>
//      <Compu_tab>, <Compu_vtab>, <Compu_vtab_range> value tables of the method before them
//     </Protocols>
//    </Channel>
//   </...>
//
// Every run builds its records and tables aside and hands them to the hub
// in one call at the end, so the GUI events processed during a long parse
// (and any parse they start) never see or touch a half-built tree.
class EvtParser {
public:
    explicit EvtParser(CcpDataTarget* target);

    // Parses the file and installs its records and conversion methods.
    void initCCPParser(QString path);
    // Rebuilds the hub's DAQ-list table from the file.
    void UseDaqList(QString path);
    // Writes the hub's CCP records to standard output.
    void printCcpData();

    // The parse itself, without touching the hub. False when the file is
    // missing or unreadable; a read error stops the run and keeps what was
    // complete before it.
    static bool parseEventFile(const QString& path, CcpEventData* data);
    static bool parseDaqLists(const QString& path, QList<DaqListInfo>* lists);
    // The same over the bytes of an event file.
    static void parseEventText(const QByteArray& text, CcpEventData* data);
    static void parseDaqListText(const QByteArray& text, QList<DaqListInfo>* lists);

private:
    CcpDataTarget* target;
};
