// The power-manager page against a channel-5 DBC fixture, the status block,
// a private application folder and the real command link (frames queue on
// it while no engine is connected): the table, the figures, the settings
// grid and its rules, the file, and what reaches the engine. With
// ZAV_POWERPAGE_SHOTS set to a folder the page is also saved there as PNG
// renders in Korean and English.

#include "gui/power/cwpagepowermanager.h"

#include "common/monitor_frame.h"
#include "datahub/datamanager.h"
#include "links/deliveruserdata.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/power/loadsettingsfile.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/damagedfile.h"
#include "services/orva.h"
#include "platform/device_paths.h"
#include "datahub/powersensingtables.h"
#include "support/test_support.h"
#include "ui_cwpagepowermanager.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTranslator>

#include <cstring>
#include <memory>

namespace {

// The DBC the parser loads in every SetUp; together with the load values set there it yields the
// five loads over four messages that the tests count.
const QString kPowerDbc = QStringLiteral(ZAV_SOURCE_DIR "/tests/zav/status_viewer/gui/power/data/power_ch5.dbc");

// Builds the exact bytes one frame of the given type puts on the command link; tests compare the
// link's pending bytes with concatenations of these, so both the number and the order of frames
// are checked.
QByteArray frame(std::uint8_t type)
{
    const std::vector<std::uint8_t> bytes = monitorFrame_empty(type);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// Runs xmllint's XPath query on the settings file and returns its trimmed output; when xmllint
// exits with a nonzero code the result is an empty string, which no expected value in the tests
// matches.
QString xpathOf(const QString& path, const QString& expression)
{
    QProcess lint;
    lint.start(QStringLiteral("/usr/bin/xmllint"), {QStringLiteral("--xpath"), expression, path});
    lint.waitForFinished(zav::test::kEventWaitMs);
    return lint.exitCode() == 0 ? QString::fromUtf8(lint.readAllStandardOutput()).trimmed() : QString();
}

// Each test starts from a scoped device root with the application folder made, a zeroed status
// block, emptied load settings and sensing tables, the fixture DBC, three loads of module 0 and a
// 12.5 V battery.
class PowerPage : public ::testing::Test {
protected:
    // Runs once for the suite; the port is set before the first getInstance call, and the
    // singleton with its command link then lives across all tests, so pending frames pile up from
    // test to test.
    static void SetUpTestSuite()
    {
        ORVA::setCommandLinkPort(0);
        ORVA::getInstance();
    }

    void SetUp() override
    {
        root = std::make_unique<zav::test::ScopedDeviceRoot>();
        zav::platform::DevicePaths::prepareRoot();
        QDir().mkpath(QString::fromStdString(zav::platform::DevicePaths::appDir()));
        // Zeroing the whole block leaves every load not set below at 0 A: with currents 1, 2 and 1
        // A on three loads, the five rows read "0.000", "0.000", "1.000", "1.000", "2.000" once
        // sorted.
        std::memset(widgettest::statusBlock(), 0, sizeof(SHARED_STATUS_s));
        powerLoadSettings().clear();
        powerSensingTables() = PowerSensingTables();
        // clearAll first, so a DBC loaded by an earlier test adds no rows; InitParser returning 1
        // is taken as success.
        DBCParser::getInstance()->clearAll();
        ASSERT_EQ(DBCParser::getInstance()->InitParser(kPowerDbcChannel, kPowerDbc), 1);
        // Averages 1.5 + 10 + 2 make the 13.50 A total the first test reads, and 13.50 A × 12.5 V
        // gives its 168.75; y_fuse's 10 A is the highest average, so it heads the table after
        // START.
        setLoad(0, 0, 1.0f, 1.5f, 2.0);   // x_fuse
        setLoad(0, 1, 2.0f, 10.0f, 0.0);  // y_fuse
        setLoad(0, 2, 1.0f, 2.0f, 2.0);   // z_fuse
        widgettest::statusBlock()->battery.voltage = 12.5f;
        // Everything already pending on the link, from construction in earlier tests, is skipped
        // by sentSinceSetUp.
        sentBefore = sent().size();
    }

    void TearDown() override
    {
        DBCParser::getInstance()->clearAll();
        powerLoadSettings().clear();
        root.reset();
    }

    // Writes one load's current, average and consumed charge into the shared block at
    // loadValues[module][load]; the page shows new values there after its next slotMainDataUpdate,
    // as the refresh test relies on.
    static void setLoad(int module, int load, float current, float average, double charge)
    {
        PWR_LOAD_VALUE_s& value = widgettest::statusBlock()->loadValues[module][load];
        value.currentA = current;
        value.averageA = average;
        value.consumedAh = charge;
    }

    // The link's whole pending byte queue; sentSinceSetUp keeps only the bytes after the count
    // taken at the end of SetUp.
    static QByteArray sent() { return ORVA::getInstance()->commandLink()->pendingFrames(); }
    QByteArray sentSinceSetUp() const { return sent().mid(sentBefore); }

    std::unique_ptr<zav::test::ScopedDeviceRoot> root;
    int sentBefore = 0;
};

// Construction alone builds the model, writes the load configuration into the status block, sends
// one config frame and writes the settings file; before START only the current column holds
// numbers.
TEST_F(PowerPage, TheFirstBuildListsTheLoadsStoresTheDefaultsAndConfiguresTheEngine)
{
    CWPagePowerManager page;
    Ui::CWPagePowerManager* form = page.form();
    ASSERT_NE(page.model(), nullptr);
    EXPECT_EQ(page.model()->rowCount(), 5);
    // Before the first START the real-time currents show; the averages, the
    // charges and the total they add up to wait for the measurement.
    QStringList currents;
    // The row order is not relied on before START: the currents are collected and sorted, and
    // columns 4 to 6 must each read "-".
    for (int row = 0; row < 5; ++row) {
        currents << page.model()->index(row, 2).data().toString();
        for (int column : {4, 5, 6})
            EXPECT_EQ(page.model()->index(row, column).data().toString(), QStringLiteral("-")) << row << column;
    }
    currents.sort();
    EXPECT_EQ(currents, QStringList({"0.000", "0.000", "1.000", "1.000", "2.000"}));
    for (QLabel* figure : {form->lbtitle3_1Val, form->lbtitle3_1Val_2, form->lbtitle3_2Val, form->lbtitle3_2Val_2,
                           form->lbtitle3_3Val, form->lbtitle3_3Val_2})
        EXPECT_EQ(figure->text(), QStringLiteral("-")) << figure->objectName().toStdString();
    EXPECT_EQ(page.measureBoxes().size(), 5);
    EXPECT_EQ(form->tableWidget->rowCount(), 3);
    EXPECT_FALSE(form->pansetting->isVisibleTo(&page));

    // Four messages: 4096 (two loads), 4097, 8192 and 16383, all at 100ms.
    const SHARED_STATUS_s* block = widgettest::statusBlock();
    // The configuration counts messages, not loads: four entries for five loads. The block's cycle
    // 3 and the file's cycle '2' both stand for 100ms here; across these tests the block's value
    // is the cycle combo index plus one, with 0 for off.
    ASSERT_EQ(std::uint32_t(block->loadConfigCount), 4u);
    const std::uint16_t ids[] = {4096, 4097, 8192, 16383};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::uint16_t(block->loadConfig[i].loadId), ids[i]);
        EXPECT_EQ(block->loadConfig[i].cycle, 3);
    }
    // Exactly one config frame went out while the page was built.
    EXPECT_EQ(sentSinceSetUp(), frame(MSG_POWER_LOAD_CONFIG));

    const QString path = powerload::settingsFilePath();
    // Counts the signals two kivoLoadInfo levels down that are both at cycle 2 and on: all five.
    EXPECT_EQ(xpathOf(path, QStringLiteral("count(/kivoLoadInfo/kivoLoadInfo/loadSignal[@cycle='2'][@on='1'])")),
              QStringLiteral("5"));

    // From the START on, the measurement's figures.
    form->btnStart->click();
    // Drives one update by calling the slot by name.
    widgettest::invoke(&page, "slotMainDataUpdate");
    EXPECT_EQ(page.model()->index(0, 1).data().toString(), QStringLiteral("y_fuse"));  // highest average
    EXPECT_EQ(page.model()->index(0, 3).data().toString(), QStringLiteral("50"));
    EXPECT_EQ(page.model()->index(0, 4).data().toString(), QStringLiteral("10.000"));
    EXPECT_EQ(form->lbtitle3_2Val->text(), QStringLiteral("13.50A"));
    EXPECT_EQ(form->lbtitle3_2Val_2->text(), QStringLiteral("100.0"));
    EXPECT_EQ(form->lbtitle3_3Val->text(), QStringLiteral("00A[00%]"));
    // The total and its power on one line: 13.50 A at 12.5 V.
    EXPECT_EQ(form->lbtitle3_1Val->text(), QStringLiteral("13.50"));
    EXPECT_EQ(form->lbtitle3_1Val_2->text(), QStringLiteral("168.75"));
    // A STOP keeps the last measurement's figures.
    form->btnStart->click();
    // The second click stops the run; one more update must leave the total as it was.
    widgettest::invoke(&page, "slotMainDataUpdate");
    EXPECT_EQ(form->lbtitle3_1Val->text(), QStringLiteral("13.50"));
}

// The update must work in place: same model object, same view model and unchanged column width,
// while the rows re-sort so the 99 A average of loadValues[1][0] comes first.
TEST_F(PowerPage, ARefreshUpdatesTheRowsInTheTableItShows)
{
    CWPagePowerManager page;
    DataModel* const model = page.model();
    ASSERT_EQ(page.form()->tableView->model(), model);
    // Taken before the update, so a width changed by the refresh would fail the later check.
    const int width = page.form()->tableView->columnWidth(1);
    page.form()->btnStart->click();   // averages from the measurement on
    setLoad(1, 0, 7.0f, 99.0f, 1.0);  // the load of message 8192 takes the lead
    widgettest::invoke(&page, "slotMainDataUpdate");
    EXPECT_EQ(page.model(), model);
    EXPECT_EQ(page.form()->tableView->model(), model);
    EXPECT_EQ(page.form()->tableView->columnWidth(1), width);
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("99.000"));
}

// Thirty driven updates read as one minute on both time labels; the reading stays after STOP, and
// a new START counts from zero again on its first update.
TEST_F(PowerPage, StartStopSendsItsCommandsAndCountsTheTime)
{
    CWPagePowerManager page;
    const int before = sent().size();
    page.form()->btnStart->click();
    EXPECT_TRUE(page.isRunning());
    EXPECT_EQ(page.form()->btnStart->text(), QStringLiteral("STOP\n\n"));
    for (int i = 0; i < 30; ++i)
        widgettest::invoke(&page, "slotMainDataUpdate");
    EXPECT_EQ(page.form()->lbtitle1_4Val->text(), QStringLiteral("1분"));
    EXPECT_EQ(page.form()->lbtitle2_5Val->text(), QStringLiteral("1분"));
    page.form()->btnStart->click();
    EXPECT_EQ(page.form()->btnStart->text(), QStringLiteral("START\n\n"));
    EXPECT_EQ(page.form()->lbtitle1_4Val->text(), QStringLiteral("1분"));  // kept after a stop
    // A START and a STOP send one frame each, in that order and nothing else.
    EXPECT_EQ(sent().mid(before), frame(MSG_POWER_START) + frame(MSG_POWER_STOP));
    page.form()->btnStart->click();
    widgettest::invoke(&page, "slotMainDataUpdate");
    EXPECT_EQ(page.form()->lbtitle1_4Val->text(), QStringLiteral("0분"));
}

TEST_F(PowerPage, ARunFollowsTheOddOneOutAndSaveReachesFileAndEngine)
{
    CWPagePowerManager page;
    page.form()->btnsetting->click();
    EXPECT_TRUE(page.form()->pansetting->isVisibleTo(&page));
    EXPECT_EQ(page.form()->lblcycle->text(), QStringLiteral("5/5 (센싱개수/총부하개수) "));
    EXPECT_EQ(page.form()->lbobject->text(), QStringLiteral("100ms 5개"));

    // Two loads of PWR_A, both measured: unchecking one checks it again.
    page.measureBoxes()[0]->click();
    EXPECT_TRUE(page.measureBoxes()[0]->isChecked());
    // PWR_A's loads at 100ms; one set to 10ms: index 1 and 2 are each shown once, 10ms wins.
    page.cycleCombos()[1]->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the page's
    // handler, which sets the other load of the same message (combo 0) to the same index.
    emit page.cycleCombos()[1]->activated(1);
    EXPECT_EQ(page.cycleCombos()[0]->currentIndex(), 1);
    // The single load of PWR_B switched off, of type 3.
    page.measureBoxes()[2]->click();
    // The type combo's index 2 is what the file stores as the type attribute.
    page.typeCombos()[2]->setCurrentIndex(2);

    const int before = sent().size();
    // OK hides the panel, rewrites the block's configuration, sends one config frame and rewrites
    // the file, as the checks below follow in turn.
    page.form()->btnok->click();
    EXPECT_FALSE(page.form()->pansetting->isVisibleTo(&page));
    const SHARED_STATUS_s* block = widgettest::statusBlock();
    EXPECT_EQ(block->loadConfig[0].cycle, 2);  // 10ms
    // Message 4097's entry reads 0 because its only load was unchecked.
    EXPECT_EQ(block->loadConfig[1].cycle, 0);  // off
    EXPECT_EQ(sent().mid(before), frame(MSG_POWER_LOAD_CONFIG));
    const QString path = powerload::settingsFilePath();
    EXPECT_EQ(xpathOf(path, QStringLiteral("string(//loadSignal[3]/@on)")), QStringLiteral("0"));
    EXPECT_EQ(xpathOf(path, QStringLiteral("string(//loadSignal[3]/@type)")), QStringLiteral("2"));
    // Four of five loads still measured, and the summary groups them by cycle: two at 10ms, two at
    // 100ms.
    EXPECT_EQ(page.form()->lblcycle->text(), QStringLiteral("4/5 (센싱개수/총부하개수) "));
    EXPECT_EQ(page.form()->lbobject->text(), QStringLiteral("10ms 2개, 100ms 2개"));
}

TEST_F(PowerPage, StoredSettingsAndDomainTypesComeBackAtTheNextStart)
{
    {
        CWPagePowerManager page;
        page.form()->btnsetting->click();
        page.form()->cballapply->click();
        page.form()->comboallcycle->setCurrentIndex(3);
        page.form()->cballcheck->setChecked(true);
        page.form()->btnok->click();
    }
    // Emptying the in-memory settings makes the next page read the file the first page wrote; the
    // sensing tables are changed meanwhile so the load types come from them.
    powerLoadSettings().clear();
    powerSensingTables().domainLoad[0][0] = qMakePair(QStringLiteral("3"), QStringLiteral("9"));
    powerSensingTables().domainLoad[2][0] = qMakePair(QStringLiteral("3"), QStringLiteral("0"));  // q_fuse
    powerSensingTables().domainLoadCounts = QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")};
    CWPagePowerManager page;
    EXPECT_TRUE(page.form()->cballapply->isChecked());
    EXPECT_EQ(page.form()->comboallcycle->currentIndex(), 3);
    EXPECT_EQ(page.typeCombos()[4]->currentText(), QStringLiteral("TYPE 3"));
    EXPECT_EQ(powerLoadSettings().entries[0].cycle, QStringLiteral("3"));
    // Combo index 3 is stored as cycle "3" and reaches the block as 4, one more than the index.
    EXPECT_EQ(widgettest::statusBlock()->loadConfig[0].cycle, 4);
}

// A damaged settings file: it is kept aside and the user is told where, and
// what the user saves afterwards comes back at the next start (saves into
// the damaged file used to be dropped without a word).
TEST_F(PowerPage, ADamagedSettingsFileIsKeptAndTheSettingsSavedAfterwardsComeBack)
{
    const QString path = powerload::settingsFilePath();
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // A file cut off inside its second element, so reading it fails.
        damaged.write("<kivoLoadInfo><kivoLoadInfo allCheck=\"1\"");
    }
    // Counts the page's toasts from here on; the damaged file must bring exactly one.
    QSignalSpy toasts(ORVA::getInstance(), &ORVA::showPopupToast);
    {
        CWPagePowerManager page;
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_TRUE(
            toasts.at(0).at(0).toString().endsWith(QStringLiteral("\nIts contents were saved as kivoLoadInfo.xml.bad")))
            << toasts.at(0).at(0).toString().toStdString();
        page.form()->btnsetting->click();
        page.form()->cballapply->click();
        page.form()->comboallcycle->setCurrentIndex(3);
        // Saving after the damage writes a new file at the same path.
        page.form()->btnok->click();
    }
    // The damaged bytes must sit unchanged in the .bad copy named in the toast.
    QFile kept(path + QStringLiteral(".bad"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("<kivoLoadInfo><kivoLoadInfo allCheck=\"1\""));
    powerLoadSettings().clear();
    CWPagePowerManager page;
    // A second page reading the new file raises no toast and shows the saved choices.
    EXPECT_EQ(toasts.size(), 1) << "the fresh file reads";
    EXPECT_TRUE(page.form()->cballapply->isChecked());
    EXPECT_EQ(page.form()->comboallcycle->currentIndex(), 3);
}

// A damaged settings file whose every copy name is taken stays where it is:
// the user is told so, a save never writes over it, and says it failed.
TEST_F(PowerPage, ADamagedSettingsFileLeftInPlaceIsNeverWrittenOverAndTheFailedSaveIsTold)
{
    const QString path = powerload::settingsFilePath();
    const QByteArray damaged("<kivoLoadInfo><kivoLoadInfo allCheck=\"1\"");
    // ASSERT_TRUE inside the lambda returns from the lambda only, so a failed open records the
    // failure while the test goes on.
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    write(path, damaged);
    // Each write fills the copy name freeDamagedCopyPath gives at that moment; after
    // kMaxDamagedCopies writes the damaged file has nowhere to go, which is the case under test.
    for (int copy = 0; copy < zav::viewer::kMaxDamagedCopies; ++copy)
        write(zav::viewer::freeDamagedCopyPath(path), "an earlier damage");
    QSignalSpy toasts(ORVA::getInstance(), &ORVA::showPopupToast);
    CWPagePowerManager page;
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(),
              QStringLiteral("Power load settings file has an error\nkivoLoadInfo.xml could not be set aside and is "
                             "left as it is;\nchanges are not saved to it"));
    page.form()->btnsetting->click();
    page.form()->cballapply->click();
    page.form()->btnok->click();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The save left the damaged bytes in place.
    EXPECT_EQ(kept.readAll(), damaged);
    // The failed save raises a second toast of its own.
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts.at(1).at(0).toString(),
              QStringLiteral("The change was not saved:\nkivoLoadInfo.xml is damaged or cannot be written"));
}

// With no DBC loaded there are no rows; a stale count of 7 in the block must drop to 0, and
// construction plus the explicit apply send one config frame in all.
TEST_F(PowerPage, LoadConfigBeforeAnyLoadWritesACountOfZero)
{
    DBCParser::getInstance()->clearAll();
    widgettest::statusBlock()->loadConfigCount = 7;
    CWPagePowerManager page;
    EXPECT_EQ(page.model()->rowCount(), 0);
    page.applyLoadConfig();
    EXPECT_EQ(std::uint32_t(widgettest::statusBlock()->loadConfigCount), 0u);
    EXPECT_EQ(sentSinceSetUp(), frame(MSG_POWER_LOAD_CONFIG));
}

// The graph button asks for the visualization page and sets chart mode 1 each time, but the power
// DAQ thread becomes active only once the power chart has a signal key; the last lines reset these
// shared singletons for later tests.
TEST_F(PowerPage, TheGraphButtonLeadsToTheChartAndSetsSampling)
{
    CWPagePowerManager page;
    QSignalSpy spy(&page, &CWPagePowerManager::reqChangePage);
    DataManager::getInstance()->chart(ChartKind::Power).clearSignalKeys();
    DataManager::getInstance()->chart(ChartKind::Power).clearSelectSignals();
    page.form()->btnGraph->click();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<EN_PAGES>(), PAGE_VISUALIZATION);
    EXPECT_EQ(DataManager::getInstance()->getChartMode(), 1);
    EXPECT_FALSE(ChartPowerDAQThread::getInstance()->isActive());
    DataManager::getInstance()->chart(ChartKind::Power).addSignalKey(3);
    page.form()->btnGraph->click();
    EXPECT_TRUE(ChartPowerDAQThread::getInstance()->isActive());
    DataManager::getInstance()->chart(ChartKind::Power).clearSignalKeys();
    DataManager::getInstance()->setChartMode(0);
}

TEST_F(PowerPage, RendersInKoreanAndEnglish)
{
    const QString shots = qEnvironmentVariable("ZAV_POWERPAGE_SHOTS");
    zav::gui::initWidgetResources();
    // A translator is installed per language and removed at the end of the pass, so the next pass
    // renders in its own language only.
    for (int language : {0, 1}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(zav::gui::translationResource(language)));
        QCoreApplication::installTranslator(&translator);
        widgettest::Host host;
        auto* page = new CWPagePowerManager(&host);
        // Placed 40 pixels down with a height of 560, the page fills the host to the 1024 × 600
        // grab checked below.
        page->setGeometry(0, 40, 1024, 560);
        // Called after the translator is installed, so the texts, like the graph button's, appear
        // in that language.
        page->retranslate();
        host.show();
        const QString graph = page->form()->btnGraph->text();
        EXPECT_EQ(graph, language == 0 ? QStringLiteral("전력그래프") : QStringLiteral("Graph"));
        const QImage image = host.grab().toImage();
        EXPECT_EQ(image.size(), QSize(1024, 600));
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            const QString tag = language == 0 ? QStringLiteral("ko") : QStringLiteral("en");
            image.save(shots + QStringLiteral("/powerpage-%1-monitor.png").arg(tag));
            // Opens the settings panel so the second shot shows the settings grid as well.
            page->form()->btnsetting->click();
            host.grab().toImage().save(shots + QStringLiteral("/powerpage-%1-settings.png").arg(tag));
        }
        QCoreApplication::removeTranslator(&translator);
    }
}

}  // namespace
