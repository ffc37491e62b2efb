#pragma once

#include "parser/layout/presetrecords.h"
#include "parser/visualization/conversionmethod.h"
#include "parser/visualization/datainfo.h"
#include "parser/visualization/datarecord.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

// What the hub needs to turn raw CCP/XCP, OBD-II and extension-module
// traffic into signal values: the three signal tables (normal chart, policy
// alarms, power chart, searched in that order), the CCP/XCP measurement
// descriptions of the event file per channel, the one OBD-II description
// record and the conversion methods.
//
// No lock of its own: the data hub's calculation lock guards every call
// (the GUI thread changes tables and records, the reader thread decodes).
// Records are shared-owned, so a record dropped by clearCalcData() is freed
// only after the last user let go of it.
class CanCalcDataStorer : public MeasureDecodeStore {
public:
    using ValueSink = std::function<void(int key, double value)>;

    explicit CanCalcDataStorer(ValueSink valueSink = ValueSink());

    // Signal tables.
    void setChartTable(const QList<PresetInfo>& table);
    void setPolicyTable(const QList<PresetInfo>& table);
    void setPwrChartTable(const QList<PresetInfo>& table);
    QList<PresetInfo> getChartTable() const { return m_chartTable; }
    QList<PresetInfo> getPolicyTable() const { return m_policyTable; }
    QList<PresetInfo> getPwrChartTable() const { return m_pwrChartTable; }
    void clearChartTables();

    // Keys of every entry of a type group over the three tables in order
    // (a key in two tables appears twice).
    QList<int> getCcpKeys() const;    // types 1 and 2
    QList<int> getJ1979Keys() const;  // type 3
    QList<int> getExtKeys() const;    // type 4
    // The first entry of the group with that key; an empty signal if none.
    PresetCalcSignal getCcpSignal(int key) const;
    PresetCalcSignal getJ1979Signal(int key) const;
    PresetCalcSignal getExtSignal(int key) const;
    QString getCcpRootName(int key) const;
    // The decoders' walk of a group: for every key that getXxxKeys() lists,
    // in that order, the group's first entry with that key (what
    // getXxxSignal() returns). Kept until a table changes.
    const QVector<const PresetInfo*>& ccpWalk() const { return walk().ccp; }
    const QVector<const PresetInfo*>& j1979Walk() const { return walk().j1979; }
    const QVector<const PresetInfo*>& extWalk() const { return walk().ext; }

    static bool isCcpType(int type) { return type == 1 || type == 2; }
    static bool isJ1979Type(int type) { return type == 3; }
    static bool isExtType(int type) { return type == 4; }

    // Records. Type 1 takes ownership of the record; type 3 copies it.
    void setCCPJ1979Data(int type, int key, DataRecord* record);
    void addCcpRecord(int channel, std::shared_ptr<DataRecord> record);
    // Type 1: record index of channel key (null outside the list); type 3:
    // the OBD-II record; other types: logged, null.
    DataRecord* getCCPJ1979Data(int type, int key, int index);
    QList<int> getCalcDataKeys(int type) const;
    int getCalcDataCount(int type, int key) const;
    void insertCanIdRecord(int type, int key, int index, int canId, std::shared_ptr<CanIdRecord> record);
    CanIdRecord* getCanIdRecord(int type, int key, int index, int canId);
    void clearCalcData(int type);
    DataInfo* findDataInfo(int type, const PresetCalcSignal& signal, const QString& rootName) const;
    void findPolicyCcpSignal(PresetCalcSignal* result, int type, int channel, const QString& rootName,
                             const QString& name) const;

    // Conversions.
    // The method of that id; an empty method (no conversion) when absent.
    const ConversionMethod& getConversionMethod(int id) override;
    void addConversionMethod(int id, const ConversionMethod& method);
    QString getMethodVERBValue(int key, double raw);
    // Every text of the key's verbal table, in the order of its raw values;
    // none for a key whose conversion is not a verbal table (not logged: a
    // question, not a lookup that missed).
    QStringList getMethodVERBTexts(int key);
    double getMethodINTPValue(int key, double raw) override;
    QVariant getMethodTabValue(int key, double raw);

    // MeasureDecodeStore: where decoded values go (the hub's value map).
    void setValue(int key, double value) override;

private:
    struct DecodeWalk {
        bool valid = false;
        QVector<const PresetInfo*> ccp;
        QVector<const PresetInfo*> j1979;
        QVector<const PresetInfo*> ext;
    };
    const DecodeWalk& walk() const;

    QList<PresetInfo> m_chartTable;
    QList<PresetInfo> m_policyTable;
    QList<PresetInfo> m_pwrChartTable;
    QMap<int, ConversionMethod> m_methods;
    QMap<int, QList<std::shared_ptr<DataRecord>>> m_ccpRecords;
    DataRecord m_j1979Record;
    ValueSink m_valueSink;
    mutable DecodeWalk m_walk;  // points into the three tables; rebuilt after a change
};
