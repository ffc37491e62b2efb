// Screenshots of the main window: asked by a firing alarm or the chart
// menus, where they go and what is told when they cannot be written.
#include "mainwindow_fixture.h"

#include "gui/visualization/cwpagevisualization.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

// A clock that stands still, so the next screenshot's name is known.
class StillClock : public zav::platform::Clock {
public:
    explicit StillClock(const zav::platform::LocalDateTime& time) : m_time(time) {}
    zav::platform::LocalDateTime now() const override { return m_time; }
    bool setNow(const zav::platform::LocalDateTime&) override { return false; }

private:
    zav::platform::LocalDateTime m_time;
};

TEST_F(MainWindowTest, CaptureRequestSavesAScreenshotIntoAnExistingFolderOnly)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    // The window's start reads the vehicle list on a worker thread, which
    // logs that the list is missing: that line is out before the watch.
    ORVA::getVehicleInfo()->wait();
    const QString folder = root.map(QStringLiteral("/home/orva/screenshot"));
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    {
        // No folder: nothing is drawn, written or logged, however often a
        // firing alarm asks.
        PaintCounter counter(&window);
        zav::test::MessageCapture log;
        for (int i = 0; i < 3; ++i)
            emit visualization->captureRequest();
        EXPECT_EQ(counter.paints, 0);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
    EXPECT_FALSE(QDir(folder).exists());
    ASSERT_TRUE(QDir().mkpath(folder));
    emit visualization->captureRequest();
    const QStringList shots = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}\\.png$")).match(shots.first()).hasMatch())
        << shots.first().toStdString();
    EXPECT_EQ(QImage(folder + QLatin1Char('/') + shots.first()).size(), QSize(1024, 600));
}

// A picture that cannot be written (here its name is taken by a folder) is
// logged like every repeated fault: five lines, then the limiter's pace.
TEST_F(MainWindowTest, ACaptureThatCannotBeWrittenIsLoggedWithinTheLimit)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const zav::platform::LocalDateTime shotTime{2026, 3, 4, 5, 6, 7};
    const auto previousClock = zav::platform::Clock::setInstance(std::make_shared<StillClock>(shotTime));
    const QString folder = root.map(QStringLiteral("/home/orva/screenshot"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/20260304_050607.png")));
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    zav::test::MessageCapture log;
    for (int i = 0; i < 20; ++i)
        emit visualization->captureRequest();
    zav::platform::Clock::setInstance(previousClock);
    const QStringList lines = log.lines().filter(QStringLiteral("cannot write screenshot/20260304_050607.png"));
    EXPECT_EQ(lines.size(), 5) << log.lines().join('\n').toStdString();
}

// The toasts the window shows now (each is a label of the window).
QStringList toastTexts(const MainWindow& window)
{
    QStringList texts;
    for (QLabel* label : window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

TEST_F(MainWindowTest, TheChartMenusCaptureMakesTheFolderAndTellsWhereThePictureWent)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const QString folder = root.map(QStringLiteral("/home/orva/screenshot"));
    auto* visualization = pageOf<CWPageVisualization>(window, PAGE_VISUALIZATION);
    struct Case {
        const char* chart;
        CWChartMenuPopup* menu;
    };
    const Case cases[] = {{"normal", visualization->chartPage()->menuPopup()},
                          {"power", visualization->powerChartPage()->menuPopup()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        ORVA::removeDirRecursively(folder);
        emit c.menu->captureScreen();
        const QStringList shots = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
        ASSERT_EQ(shots.size(), 1);
        EXPECT_EQ(QImage(folder + QLatin1Char('/') + shots.first()).size(), QSize(1024, 600));
        const QString shown = QStringLiteral("screenshot/") + shots.first();
        bool told = false;
        for (const QString& text : toastTexts(window))
            told = told || text.contains(shown);
        EXPECT_TRUE(told) << toastTexts(window).join(QLatin1Char('|')).toStdString();
    }

    // A folder that cannot be made: no picture, and the toast says why.
    ORVA::removeDirRecursively(folder);
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    emit visualization->chartPage()->menuPopup()->captureScreen();
    bool toldFailure = false;
    for (const QString& text : toastTexts(window))
        toldFailure = toldFailure || text.contains(QStringLiteral("not saved"));
    EXPECT_TRUE(toldFailure) << toastTexts(window).join(QLatin1Char('|')).toStdString();
}
