// The chart widgets as a person sees them: each menu over a live-looking
// chart and a graph with its axes, rendered offscreen. The checks make sure
// the menus' button images are compiled in and drawn and that the Korean
// texts arrive through retranslation; with ZAV_CHARTLIB_SHOTS set to a
// folder, the renders are also saved there as PNG files.

#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/chartLib/cwgraph.h"
#include "gui/chartLib/menus/cwgraphmenupopup.h"
#include "gui/chartLib/menus/cwrawdatapanelmenupopup.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/chartLib/cwvalueaxis.h"
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"
#include "gui/images/widgets/widgetresources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTranslator>

#include <cmath>

namespace {

// The four series take their colours by index key - 1: the bright colour here when selected and
// the matching darker one below as their plain line colour. GraphWithAxes counts pixels of the
// first entry, pure red.
const QColor kSignalColors[] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}};
const QColor kSignalDarkColors[] = {{160, 20, 20}, {176, 176, 17}, {11, 151, 11}, {7, 149, 165}};

// A chart page in miniature: value axis, graph and time axis.
struct ChartScene {
    // The axis, graph and time bar are created with this page as parent, and so are the menus made
    // by the tests. Qt deletes them all when the scene goes out of scope.
    QWidget page;
    CWValueAxis* axis;
    CWGraph* graph;
    CWTimeAxisScrollBar* time;

    // The axis is a 60 px strip on the left and the time bar is 40 px high under the graph. At the
    // default 1024 x 560 the graph is 964 x 520.
    explicit ChartScene(QSize size = QSize(1024, 560), int timeSpan = 30000)
    {
        page.resize(size);
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, QColor(10, 5, 69));
        page.setPalette(palette);
        axis = new CWValueAxis(&page);
        graph = new CWGraph(&page);
        time = new CWTimeAxisScrollBar(&page);
        axis->setGeometry(0, 0, 60, size.height() - 40);
        graph->setGeometry(60, 0, size.width() - 60, size.height() - 40);
        time->setGeometry(60, size.height() - 40, size.width() - 60, 40);
        graph->setTimeStep(100);
        graph->setTimeSpan(timeSpan);
        graph->setMajorGridInterval(10000);
        graph->setMinorGridInterval(5000);
        time->setTimeSpan(timeSpan);
        for (int key = 1; key <= 4; ++key) {
            graph->addSeries(key);
            ChartSeries* s = graph->getSeries(key);
            s->setLineColor(kSignalDarkColors[key - 1]);
            s->setSelectedLineColor(kSignalColors[key - 1]);
            s->setDisplayMin(-10);
            s->setDisplayMax(10);
            // Each key gets a sine of amplitude 2 * key, offset by (key - 2.5) * 2, so key 1
            // centres on -3 and key 4 on 3. Samples are taken every 100 ms up to 660000 ms, 6601
            // points per series.
            for (int t = 0; t <= 660000; t += 100)
                s->addPoint(ChartPoint{t, key * 2.0 * std::sin(t / (3000.0 * key)) + (key - 2.5) * 2});
        }
        // Graph and time bar take the same end time and span, so the time bar matches the plotted
        // window.
        graph->setEndTime(660000);
        time->setEndTime(660000);
        graph->setStatisticsVisible(true);
        // Both crosshairs use the graph's width, 964 * 2 / 3 = 642 at the default size. The time
        // bar has the graph's width, so the two lines coincide.
        graph->setCrossHairPos(graph->width() * 2 / 3);
        time->setCrossHairPos(graph->width() * 2 / 3);
        // The value axis is bound to whichever series the graph reports as selected. It copies
        // that series' -10..10 range, so its labels every 2.5 line up with the plotted values.
        ChartSeries* selected = graph->getSeries(graph->getSelectedSeries());
        selected->setValueAxis(axis);
        axis->setKey(1);
        axis->setSelected(true);
        axis->setDisplayMin(-10);
        axis->setDisplayMax(10);
        axis->setLabelStep(2.5);
        // The scale comes from the selected series for the axis height, 520 px at the default
        // size.
        axis->setYScale(selected->getYScale(axis->height()));
        axis->setCrossHairVisible(true);
    }
};

// QWidget::render paints the widget and its children into the image, so the page need not be
// shown.
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    widget.render(&image);
    return image;
}

// Does nothing unless ZAV_CHARTLIB_SHOTS is set. The folder is created when missing, and a failed
// save fails the test with the file name.
void saveShot(const QImage& image, const char* name)
{
    const QString dir = qEnvironmentVariable("ZAV_CHARTLIB_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(name))) << name;
}

// The normal button image is a light tile: its centre is far brighter than
// the navy containers and the chart behind them.
bool showsNormalTile(const QImage& image, QWidget* root, QPushButton* button)
{
    // Samples 20 px in from the button's left edge at half its height. The point is mapped into
    // root's coordinates because the image is of root.
    const QPoint centre = button->mapTo(root, QPoint(20, button->height() / 2));
    return image.pixelColor(centre).lightness() > 150;
}

TEST(ChartShots, ChartMenuOverAChart)
{
    ChartScene scene;
    // The menu is a child of the page, so render(scene.page) draws it over the chart.
    auto* menu = new CWChartMenuPopup(&scene.page);
    menu->setGeometry(0, 0, 1024, 560);
    menu->setBeepText(false);
    menu->setNormalMenuLayout();
    menu->show();
    // The clicks run through the menu's own handlers before the render, so the shot shows the menu
    // after them.
    menu->findChild<QPushButton*>(QStringLiteral("btnLayout"))->click();
    menu->findChild<QPushButton*>(QStringLiteral("btnSaveLayout"))->click();
    const QImage image = render(scene.page);
    EXPECT_TRUE(showsNormalTile(image, &scene.page, menu->findChild<QPushButton*>(QStringLiteral("btnSetPreset"))));
    saveShot(image, "chart_menu.png");
}

TEST(ChartShots, GraphMenuRawDataMenuAndValueAxisMenu)
{
    {
        ChartScene scene(QSize(1024, 480));
        auto* menu = new CWGraphMenuPopup(&scene.page);
        menu->setGeometry(0, 0, 1024, 480);
        menu->movePanel(300, 120);
        menu->setRemoveChartEnabled(false);
        menu->show();
        const QImage image = render(scene.page);
        // The check is on the split button, so a missing or undrawn button image makes the test
        // fail even when no shot is saved.
        EXPECT_TRUE(showsNormalTile(image, &scene.page, menu->findChild<QPushButton*>(QStringLiteral("btnSplit"))));
        saveShot(image, "graph_menu.png");
    }
    {
        ChartScene scene(QSize(1024, 480));
        auto* menu = new CWRawDataPanelMenuPopup(&scene.page);
        menu->setGeometry(0, 0, 1024, 480);
        menu->movePanel(734, 100);
        menu->setBarButtonState(0);
        menu->setButtonState(false, true, false, 1);
        menu->show();
        const QImage image = render(scene.page);
        EXPECT_TRUE(showsNormalTile(image, &scene.page, menu->findChild<QPushButton*>(QStringLiteral("btnHide"))));
        saveShot(image, "raw_data_panel_menu.png");
    }
    {
        ChartScene scene;
        auto* menu = new CWValueAxisPressedPopup(&scene.page);
        menu->setGeometry(0, 0, 1024, 560);
        menu->setButtonState(false, false, false);
        menu->setPopupPos(QPoint(60, 120));
        menu->show();
        const QImage image = render(scene.page);
        EXPECT_TRUE(showsNormalTile(image, &scene.page, menu->findChild<QPushButton*>(QStringLiteral("btnScaleUp"))));
        saveShot(image, "value_axis_menu.png");
    }
}

TEST(ChartShots, GraphWithAxes)
{
    ChartScene scene;
    const QImage image = render(scene.page);
    // The selected series' bright red is on the plot.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 60; x < image.width(); ++x)
            red += image.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_GT(red, 500);
    saveShot(image, "graph.png");
}

TEST(ChartShots, DenseGraphOfTenMinutes)
{
    ChartScene scene(QSize(1024, 560), 600000);  // 6000 samples on 964 px: 7 per pixel column
    const QImage image = render(scene.page);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 60; x < image.width(); ++x)
            red += image.pixelColor(x, y) == QColor(255, 0, 0);
    // The bar is four times GraphWithAxes' because ten minutes at seven samples per column draw a
    // denser line.
    EXPECT_GT(red, 2000);
    saveShot(image, "graph_dense.png");
}

TEST(ChartShots, MenusTakeTheirKoreanTextsOnRetranslation)
{
    // The translation resources must be registered before translationResource(0) can be loaded.
    zav::gui::initWidgetResources();
    QTranslator korean;
    // ASSERT rather than EXPECT: every text check below depends on this translator, so the test
    // stops if it fails to load.
    ASSERT_TRUE(korean.load(zav::gui::translationResource(0)));
    QCoreApplication::installTranslator(&korean);
    CWGraphMenuPopup graphMenu;
    CWValueAxisPressedPopup axisMenu;
    CWChartMenuPopup chartMenu;
    CWRawDataPanelMenuPopup rawMenu;
    // These calls set the states whose texts are checked: beep text on, and full screen switched
    // by a real click.
    chartMenu.setBeepText(true);
    chartMenu.setFullScreenEnabled(true);
    chartMenu.findChild<QPushButton*>(QStringLiteral("btnFullScreen"))->click();
    rawMenu.setButtonState(false, false, false, 0);
    graphMenu.retranslate();
    axisMenu.retranslate();
    chartMenu.retranslate();
    rawMenu.retranslate();
    // The expected texts are compared exactly, so any change to the translation file's entries for
    // these buttons breaks the test.
    EXPECT_EQ(graphMenu.findChild<QPushButton*>(QStringLiteral("btnSplit"))->text(), QStringLiteral("차트 분할"));
    EXPECT_EQ(axisMenu.findChild<QPushButton*>(QStringLiteral("btnScaleUp"))->text(), QStringLiteral("확대"));
    EXPECT_EQ(chartMenu.findChild<QPushButton*>(QStringLiteral("btnSetBeep"))->text(), QStringLiteral("경고음 끄기"));
    EXPECT_EQ(chartMenu.findChild<QPushButton*>(QStringLiteral("btnFullScreen"))->text(),
              QStringLiteral("Full Screen Off"));  // the program's own text, kept
    EXPECT_EQ(rawMenu.findChild<QPushButton*>(QStringLiteral("btnHide"))->text(), QStringLiteral("보이기"));
    // With the translator removed, the next retranslate brings back the English source text. This
    // shows that retranslate reads the installed translators each time it runs.
    QCoreApplication::removeTranslator(&korean);
    graphMenu.retranslate();
    EXPECT_EQ(graphMenu.findChild<QPushButton*>(QStringLiteral("btnSplit"))->text(), QStringLiteral("Split Chart"));
}

}  // namespace
