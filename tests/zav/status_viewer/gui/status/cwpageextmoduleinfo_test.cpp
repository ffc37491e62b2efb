// The extension-module page: module buttons coming and going, the selection,
// and the CAN/LIN and thermocouple/analog detail tables.

#include "datahub/datamanager.h"
#include "gui/status/cwextcaninfo.h"
#include "gui/status/cwextthermoinfo.h"
#include "gui/status/cwpageextmoduleinfo.h"
#include "gui/status/exqradiobutton.h"
#include "status_test_fixture.h"

#include <QCheckBox>
#include <QLayout>
#include <QPushButton>

#include <cstring>

namespace {

// A "CAN" registration (channel 12 selected) and one typed "can" (ignored).
const char kExtModulePolicy[] =
    "<?xml version=\"1.0\"?>\n<Vehicle><Vin>KMHVIN0001</Vin><Cin>CIN1</Cin>"
    "<CollectionExRegistInfo><CollectionExModuleInfo><ModuleSerialNumber>CL0001</ModuleSerialNumber>"
    "<ModuleType>CAN</ModuleType><ModuleMaxChannel>8</ModuleMaxChannel></CollectionExModuleInfo>"
    "<CollectionExMessageChannel><CanChannelNo>11</CanChannelNo><CanChannelId>EXT 11</CanChannelId>"
    "<CollectionType>0</CollectionType></CollectionExMessageChannel>"
    "<CollectionExMessageChannel><CanChannelNo>12</CanChannelNo><CanChannelId>EXT 12</CanChannelId>"
    "<CollectionType>1</CollectionType></CollectionExMessageChannel></CollectionExRegistInfo>"
    "<CollectionExRegistInfo><CollectionExModuleInfo><ModuleSerialNumber>CL0002</ModuleSerialNumber>"
    "<ModuleType>can</ModuleType><ModuleMaxChannel>8</ModuleMaxChannel></CollectionExModuleInfo>"
    "<CollectionExMessageChannel><CanChannelNo>13</CanChannelNo><CanChannelId>EXT 13</CanChannelId>"
    "<CollectionType>0</CollectionType></CollectionExMessageChannel></CollectionExRegistInfo>"
    "</Vehicle>\n";

class ExtModulePageTest : public statustest::StatusTest {
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        page = new CWPageExtModuleInfo(&host);
        host.show();
    }
    void TearDown() override
    {
        for (int id : {7, 8, 9})
            DataManager::getInstance()->removeExtModuleData(id);
        StatusTest::TearDown();
    }
    ExQRadioButton* buttonOf(int id) const { return page->moduleButtons().value(id); }
    QString text(const QWidget* parent, const QString& name) const
    {
        return parent->findChild<QPushButton*>(name)->text();
    }
    static ExtModuleValue entry(int channel, const char* unit, float value)
    {
        ExtModuleValue v;
        v.raw[0] = quint8(channel);
        std::memcpy(v.raw.data() + 1, unit, qMin<std::size_t>(4, std::strlen(unit)));
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        for (int i = 0; i < 4; ++i)
            v.raw[5 + i] = quint8(bits >> (8 * i));
        return v;
    }

    CWPageExtModuleInfo* page = nullptr;
};

TEST_F(ExtModulePageTest, ModulesAreAddedSelectedAndRemoved)
{
    page->enter(PAGE_STATUS);
    EXPECT_TRUE(page->moduleButtons().isEmpty());
    EXPECT_EQ(page->currentDetailIndex(), 3);
    EXPECT_EQ(page->serialText(), QStringLiteral("SN : "));

    // The first module is selected at once.
    setModule(0, "CL0001", 7, EXT_MODULE_CANLIN, 8, 0xFF, "1.0.3", 105);
    page->updatePart();
    ASSERT_TRUE(buttonOf(7));
    EXPECT_TRUE(buttonOf(7)->isChecked());
    EXPECT_EQ(buttonOf(7)->text(), QStringLiteral("CAN/LIN"));
    EXPECT_EQ(page->currentDetailIndex(), 2);
    EXPECT_EQ(page->serialText(), QStringLiteral("SN : CL0001"));
    EXPECT_EQ(page->versionText(), QStringLiteral("Ver : 1.0.3, pic : v1.05"));

    // A second module below it; the selection stays. An empty serial number
    // and an unknown type count as absent.
    setModule(1, "TC0001", 8, EXT_MODULE_THERMOCOUPLE, 4, 0xF, "1.0.3", 105);
    setModule(2, "", 9, EXT_MODULE_ANALOG, 4, 0xF);
    setModule(3, "ZZ0001", 10, 17, 4, 0xF);
    page->updatePart();
    ASSERT_EQ(page->moduleButtons().keys(), (QList<int>{7, 8}));
    EXPECT_TRUE(buttonOf(7)->isChecked());
    auto* list = page->findChild<QWidget*>(QStringLiteral("extModuleListContents"));
    EXPECT_LT(list->layout()->indexOf(buttonOf(7)), list->layout()->indexOf(buttonOf(8)));
    ExQRadioButton* first = buttonOf(7);
    page->updatePart();
    EXPECT_EQ(buttonOf(7), first);  // nothing recreated

    // Selecting the thermocouple module shows its page without the pic number.
    buttonOf(8)->click();
    EXPECT_EQ(page->currentDetailIndex(), 0);
    EXPECT_EQ(page->versionText(), QStringLiteral("Ver : 1.0.3"));

    // The selected module goes: the top button is selected.
    std::memset(&block->extModules[1], 0, sizeof(EXT_MODULE_INFO_s));
    page->updatePart();
    ASSERT_EQ(page->moduleButtons().keys(), QList<int>{7});
    EXPECT_TRUE(buttonOf(7)->isChecked());
    EXPECT_EQ(page->currentDetailIndex(), 2);

    // The last goes: the column empties, the labels keep the last module.
    std::memset(block->extModules, 0, sizeof block->extModules);
    page->updatePart();
    EXPECT_TRUE(page->moduleButtons().isEmpty());
    EXPECT_TRUE(list->findChildren<ExQRadioButton*>().isEmpty());
    EXPECT_EQ(page->serialText(), QStringLiteral("SN : CL0001"));

    page->retranslate();
    EXPECT_EQ(page->serialText(), QStringLiteral("SN : "));
}

TEST_F(ExtModulePageTest, CanLinTableShowsVolumeLoadAndScope)
{
    writePolicy(kExtModulePolicy);
    setModule(0, "CL0001", 7, EXT_MODULE_CANLIN, 9, 0xFF);  // more channels than rows
    block->extModules[0].canLoad[0] = 531;
    block->channelBytes[11] = 3145727;
    block->channelBytes[15] = 5 * 1048576;
    page->enter(PAGE_STATUS);
    auto* can = page->findChild<CWExtCanInfo*>(QStringLiteral("panCan"));
    ASSERT_TRUE(can);
    struct Row {
        int row;
        const char *channel, *size, *rate, *mode;
    };
    const Row rows[] = {{1, "CAN1", "2MB", "53%", "Full Data"},
                        {2, "CAN2", "0MB", "0%", "Selected"},
                        {3, "CAN3", "0MB", "0%", ""},
                        {5, "LIN1", "5MB", "-", ""},
                        {8, "LIN4", "0MB", "-", ""}};
    for (const Row& r : rows) {
        const QString n = QString::number(r.row);
        EXPECT_EQ(text(can, "labItem_ch_" + n), QLatin1String(r.channel)) << r.row;
        EXPECT_EQ(text(can, "labItem_size_" + n), QLatin1String(r.size)) << r.row;
        EXPECT_EQ(text(can, "labItem_rate_" + n), QLatin1String(r.rate)) << r.row;
        EXPECT_EQ(text(can, "labItem_mode_" + n), QLatin1String(r.mode)) << r.row;
    }

    CWExtCanInfo blank(nullptr);  // no channels: all rows stay blank
    setModule(0, "CL0001", 7, EXT_MODULE_CANLIN, 0, 0);
    blank.updatePart(7, EXT_MODULE_CANLIN);
    EXPECT_EQ(text(&blank, QStringLiteral("labItem_ch_1")), QString());
}

// Each row shows its channel's latest value and unit; a channel the module
// sent no value for (no entry in its group) shows empty cells, and one whose
// reading is 0 shows "0" with its unit.
TEST_F(ExtModulePageTest, ThermocoupleAndAnalogValues)
{
    setModule(0, "TC0001", 7, EXT_MODULE_THERMOCOUPLE, 4, 0xFFFFFFFF);
    setModule(1, "AN0001", 8, EXT_MODULE_ANALOG, 4, 0xFFFFFFFF);
    ExtModuleData group;
    group.channels.insert(0, entry(1, "degC", 23.456f));
    group.channels.insert(1, entry(2, "V", 0.00005f));
    group.channels.insert(2, entry(3, "mA", 0.0002f));
    // Channel 4 sends nothing; channel 5, past the module's count, reads 0.
    group.channels.insert(4, entry(5, "A", 0.0f));
    DataManager::getInstance()->setExtModuleData(7, group);
    DataManager::getInstance()->setExtModuleData(8, group);

    CWExtThermoInfo table(nullptr);
    struct Case {
        int id;
        int type;
        const char* values[10];
    };
    const char* const units[10] = {"degC", "V", "mA", "", "A", "", "", "", "", ""};  // "degC": all four bytes
    const Case cases[] = {{7, 0, {"23.5", "0", "0.0", "", "0", "", "", "", "", ""}},
                          {8, 1, {"23.456", "0", "0.000", "", "0", "", "", "", "", ""}}};
    for (const Case& c : cases) {
        // A reading in every cell before: the refresh leaves none of them.
        for (int row = 1; row <= 10; ++row) {
            table.findChild<QPushButton*>(QStringLiteral("labItem_value_%1").arg(row))->setText(QStringLiteral("9"));
            table.findChild<QPushButton*>(QStringLiteral("labItem_unit_%1").arg(row))->setText(QStringLiteral("x"));
        }
        table.updatePart(c.id, c.type);
        for (int row = 1; row <= 10; ++row) {
            EXPECT_EQ(text(&table, QStringLiteral("labItem_value_%1").arg(row)), QLatin1String(c.values[row - 1]))
                << c.id << " row " << row;
            EXPECT_EQ(text(&table, QStringLiteral("labItem_unit_%1").arg(row)), QLatin1String(units[row - 1]))
                << c.id << " row " << row;
            EXPECT_EQ(table.findChild<QCheckBox*>(QStringLiteral("chkCollectStatus_%1").arg(row))->isChecked(),
                      row <= 4)
                << row;
        }
    }

    // An empty group clears every row, whatever the mask says.
    DataManager::getInstance()->removeExtModuleData(7);
    table.updatePart(7, 0);
    EXPECT_EQ(text(&table, QStringLiteral("labItem_value_1")), QString());
    EXPECT_FALSE(table.findChild<QCheckBox*>(QStringLiteral("chkCollectStatus_1"))->isChecked());
}

}  // namespace
