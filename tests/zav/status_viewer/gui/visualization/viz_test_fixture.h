#pragma once

// A private application folder and a clean data hub for each test of the
// visualization page: the layout and trigger files live in the folder, the
// policy and the DBC/event files are put there by the test.

#include "datahub/datamanager.h"
#include "datahub/obd2pidtable.h"
#include "zav/status_viewer/datahub/hub_test_util.h"
#include "gui/chartLib/cwvalueaxis.h"
#include "zav/status_viewer/gui/chartLib/value_axis_ink.h"
#include "engine/policy/policy_info.h"
#include "services/orva.h"
#include "platform/device_paths.h"
#include "support/test_support.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QSignalSpy>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>

namespace viztest {

inline const QString kJ1939Dbc = QStringLiteral("/usr/lib/python3/dist-packages/canmatrix/j1939.dbc");
inline const QString kEventFile = QStringLiteral(ZAV_SOURCE_DIR "/tests/zav/status_viewer/parser/data/ccpEvent.evt");

// A policy with base channel 1 ("J1939 bus") and one CAN/LIN extension
// module whose channel 11 carries a DBC file too.
inline const char kPolicy[] =
    "<?xml version=\"1.0\"?>\n<Vehicle><Vin>KMHVIN0001</Vin><Cin>CIN1</Cin>"
    "<CollectionMessageInfo>"
    "<CollectionMessageChannel><CanChannelNo>1</CanChannelNo><ChannelBaudrate>250</ChannelBaudrate>"
    "<CanChannelId>J1939 bus</CanChannelId><CollectionType>0</CollectionType></CollectionMessageChannel>"
    "</CollectionMessageInfo>"
    "<CollectionExRegistInfo><CollectionExModuleInfo><ModuleSerialNumber>CL0001</ModuleSerialNumber>"
    "<ModuleType>CANLIN</ModuleType><ModuleMaxChannel>2</ModuleMaxChannel></CollectionExModuleInfo>"
    "<CollectionExMessageChannel><CanChannelNo>11</CanChannelNo><CanChannelId>EXT CAN 11</CanChannelId>"
    "<CollectionType>0</CollectionType></CollectionExMessageChannel></CollectionExRegistInfo>"
    "</Vehicle>\n";

using zav::test::StripInk;
using zav::test::stripInk;

// The units of the product's own signals: every unit of the OBD-II PID
// table, those of the demo vehicle's DBC files (scripts/prepare-root.sh), of
// the power inputs and of the demo's extension modules, the widest text a
// module's four unit bytes hold in font (four of its widest letter; "°C" of
// two characters), and units usual in DBC files.
inline QStringList productUnits(const QFont& font)
{
    QStringList units;
    const auto add = [&units](const QString& unit) {
        if (!unit.isEmpty() && !units.contains(unit))
            units.append(unit);
    };
    for (int i = 0; i < kJ1979SignalCount; ++i)
        add(QString::fromLatin1(j1979SignalDefs()[i].unit));
    for (const char* unit : {"rpm", "degC", "A", "V", "on/off", "mA", "deg/s", "Nm", "bar", "W", "s", "h", "m", "l/h",
                             "km/h", "kPa", "1/min", "mbar"})
        add(QString::fromLatin1(unit));
    add(QStringLiteral("\u00b0C"));
    const QFontMetrics metrics(font);
    QChar widest = QLatin1Char('A');
    for (char c = '!'; c <= '~'; ++c)
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    add(QString(4, widest));
    return units;
}

// Where a widget drawn alone (black text on white) puts ink: every pixel
// that is not white, the faintest edge of a glyph included. In the widget's
// own coordinates; any is false for no ink.
struct InkBox {
    bool any = false;
    int left = 0;
    int right = -1;
    int top = 0;
    int bottom = -1;
};

inline InkBox inkOf(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    InkBox ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 255, 255))
                continue;
            if (!ink.any) {
                ink = InkBox{true, x, x, y, y};
                continue;
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.bottom = y;
        }
    return ink;
}

// Whether ink stays off the outermost pixels of a widget: a glyph that
// reaches them is cut by the widget's edge.
inline bool inkClearOfEdges(const InkBox& ink, const QWidget* widget)
{
    return ink.any && ink.left > 0 && ink.top > 0 && ink.right < widget->width() - 1 &&
           ink.bottom < widget->height() - 1;
}

class VizTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<zav::test::ScopedDeviceRoot>();
        zav::platform::DevicePaths::prepareRoot();
        appDir = QString::fromStdString(zav::platform::DevicePaths::appDir());
        QDir().mkpath(appDir);
        std::memset(widgettest::statusBlock(), 0, sizeof(SHARED_STATUS_s));
        ORVA::getPolicyInfo()->setRecord(PolicyInfoRecord());
        hub = DataManager::getInstance();
        hub->setChartMode(0);
        hub->clearLayoutInfo();
        hub->clearAlarmInfo();
        hub->loadLayoutInfo();
        hub->loadAlarmInfo();
        zav::test::forgetChartSelections(hub);
    }

    void TearDown() override
    {
        hub->setChartMode(0);
        hub->clearLayoutInfo();
        hub->clearAlarmInfo();
        ORVA::getPolicyInfo()->setRecord(PolicyInfoRecord());
        root.reset();
    }

    QString appFile(const QString& name) const { return appDir + QLatin1Char('/') + name; }

    // What the hub keeps for the preset a chart of the kind runs.
    ChartLayout storedLayout(ChartKind kind, EN_LAYOUT_TYPE type = EN_LAYOUT_CURRENT) const
    {
        return hub->chart(kind).getLayoutTypeInfo(hub->chart(kind).getPresetName(), type);
    }
    QMap<int, GraphInfo> storedGraphs(ChartKind kind) const
    {
        return hub->chart(kind).getPresetGraphInfo(hub->chart(kind).getPresetName());
    }
    QMap<int, bool> storedBars(ChartKind kind) const
    {
        return hub->chart(kind).getPresetBarInfo(hub->chart(kind).getPresetName());
    }

    void writePolicy(const char* text = kPolicy)
    {
        QFile file(appFile(QStringLiteral("policy.info")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_EQ(ORVA::getPolicyInfo()->load(appFile(QStringLiteral("policy.info")).toStdString(), 0),
                  PolicyInfo::kLoaded);
    }

    void copyInto(const QString& source, const QString& name)
    {
        QFile::remove(appFile(name));
        ASSERT_TRUE(QFile::copy(source, appFile(name))) << source.toStdString();
    }

    std::unique_ptr<zav::test::ScopedDeviceRoot> root;
    QString appDir;
    DataManager* hub = nullptr;
};

// The point sizes of a raw-data row's value and unit.
struct RowSizes {
    int value;
    int unit;
    bool operator==(const RowSizes& other) const { return value == other.value && unit == other.unit; }
    friend std::ostream& operator<<(std::ostream& out, const RowSizes& sizes)
    {
        return out << "value " << sizes.value << " pt, unit " << sizes.unit << " pt";
    }
};
// Those the row's form gives them.
template <typename Form>
RowSizes formSizes()
{
    QWidget host;
    Form form;
    form.setupUi(&host);
    return {form.labValue->font().pointSize(), form.labUnit->font().pointSize()};
}
// Those the row draws them at.
inline RowSizes shownSizes(const QWidget* row)
{
    return {row->findChild<QLabel*>(QStringLiteral("labValue"))->font().pointSize(),
            row->findChild<QLabel*>(QStringLiteral("labUnit"))->font().pointSize()};
}

// A CCP measurement of key kKey whose conversion is a verbal table, in the
// data hub's chart table while the object lives; setTable (re)loads its table.
struct VerbalSignal {
    static constexpr int kKey = 5;
    static constexpr int kConversion = 77;

    explicit VerbalSignal(const QMap<double, QString>& texts)
    {
        setTable(texts);
        PresetInfo signal;
        signal.type = 1;  // a CCP measurement
        signal.calc.key = kKey;
        signal.calc.conversionIdx = kConversion;
        MeasurementStore& store = DataManager::getInstance()->measurements();
        std::lock_guard<MeasurementStore> lock(store);
        store.storer().setChartTable({signal});
    }
    ~VerbalSignal() { DataManager::getInstance()->clearChartSignalTables(); }

    static void setTable(const QMap<double, QString>& texts)
    {
        ConversionMethod verbal;
        verbal.setConversionType(E_TAB_VERB);
        ConversionTable words;
        words.verbalTable = texts;
        verbal.setConversionTable(words);
        DataManager::getInstance()->measurements().addConversionMethod(kConversion, verbal);
    }
};

// Every text a row's value can show: each of the row's number shapes with
// each digit.
inline QStringList everyValueText(const QStringList& shapes)
{
    QStringList texts;
    for (const QString& shape : shapes)
        for (char digit = '0'; digit <= '9'; ++digit) {
            QString text = shape;
            for (QChar& c : text)
                if (c.isDigit())
                    c = QLatin1Char(digit);
            if (!texts.contains(text))
                texts << text;
        }
    return texts;
}

}  // namespace viztest
