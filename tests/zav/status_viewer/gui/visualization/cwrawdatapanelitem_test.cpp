// One raw-data row: value text, bar, backgrounds and text colours.

#include "gui/visualization/cwrawdatapanelitem.h"
#include "gui/controls/textfit.h"
#include "gui/images/shell/shellresources.h"
#include "viz_test_fixture.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <limits>

namespace {

using RawItemTest = viztest::VizTest;

TEST(RawDataPanelItemText, NumbersKeepSixDigitsAndTheirExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {123456.7, "123457"},      {0.000123456, "0.000123"},
        {-1.23456e-5, "-1.2e-05"}, {12345600.0, "1.23e+07"},
        {-12345600.0, "-1.2e+07"}, {0.5, "0.5"},
        {1e100, "1e+100"},         {0.0, "0"},
    };
    for (const Case& c : cases) {
        const QString text = CWRawDataPanelItem::numberText(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.value;
        EXPECT_LE(text.size(), CWRawDataPanelItem::kValueChars);
    }
}

TEST(RawDataPanelItemText, BarPositionsAreClampedBeforeTheyBecomeInts)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    EXPECT_EQ(CWRawDataPanelItem::barPosition(0.5), 50);
    EXPECT_EQ(CWRawDataPanelItem::barPosition(-1.239), -123);  // toward zero
    EXPECT_EQ(CWRawDataPanelItem::barPosition(1e300), kMax);
    EXPECT_EQ(CWRawDataPanelItem::barPosition(-1e300), kMin);
    EXPECT_EQ(CWRawDataPanelItem::barPosition(std::numeric_limits<double>::infinity()), kMax);
    EXPECT_EQ(CWRawDataPanelItem::barPosition(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(RawItemTest, ValueTextBarAndStates)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    host.show();
    item->setKey(1);
    item->setRange(0, 1);
    item->setBarVisible(true);
    EXPECT_EQ(item->getBarMinimum(), 0);
    EXPECT_EQ(item->getBarMaximum(), 100);
    EXPECT_EQ(item->valueText(), QString());  // no value before the first
    EXPECT_EQ(item->getBarValue(), -1);       // below the range: an empty bar
    item->setValue(0.5);
    EXPECT_EQ(item->getBarValue(), 50);
    EXPECT_EQ(item->valueText(), QStringLiteral("0.5"));
    EXPECT_EQ(item->getBarState(), CWRawDataPanelItem::BAR_SHOWN);
    item->setValue(1e300);  // no overflow on the way to the bar: full
    EXPECT_EQ(item->getBarValue(), 100);
    item->setValue(-1e300);
    EXPECT_EQ(item->getBarValue(), 0);
    item->setValue(0.5);
    item->clearValue();  // no longer known: no value, an empty bar
    EXPECT_EQ(item->valueText(), QString());
    EXPECT_EQ(item->getBarValue(), -1);
    item->setValue(-1e300);

    item->setRange(5, 5);
    EXPECT_EQ(item->getBarState(), CWRawDataPanelItem::BAR_NONE);

    item->hide();
    item->setValue(7);
    EXPECT_EQ(item->valueText(), QStringLiteral("-1e+300"));  // a hidden row keeps its text
}

// Every value text a row shows (at most kValueChars) is drawn whole in the
// value box, the widest ones a little smaller; a short one afterwards is
// drawn at the box's own size again.
TEST_F(RawItemTest, EveryValueTextIsWholeInItsBox)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    host.show();
    auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
    const int designPoints = value->font().pointSize();
    for (double number : {0.510222, -0.888888, 88888888.0, -8888888.0, 1e-100, 888888.8, -888888.8}) {
        item->setValue(number);
        EXPECT_EQ(value->text(), CWRawDataPanelItem::numberText(number));
        EXPECT_TRUE(zav::gui::labelTextFits(value))
            << value->text().toStdString() << " at " << value->font().pointSize() << " pt in "
            << zav::gui::labelTextRect(value).width() << " px";
    }
    item->setValue(12.5);
    EXPECT_EQ(value->font().pointSize(), designPoints);
}

// In the font the product draws the rows with, whose digits are not all
// equally wide, a moving value keeps its size while its shape stays: every
// text of one shape fits at the size chosen for the first.
TEST_F(RawItemTest, AMovingValueKeepsItsSizeWhileItsShapeStays)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    host.show();
    auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
    QFont font = value->font();
    font.setFamily(zav::gui::fontSubstitutes().front());
    value->setFont(font);
    for (const QList<double>& shape : {QList<double>{1.01213, 1.08978, 1.11111, 8.88888, 1.01213},
                                       QList<double>{0.111111, 0.888888, 0.510222, 0.777777, 0.111111}}) {
        item->setValue(shape.front());
        const int points = value->font().pointSize();
        for (double number : shape) {
            item->setValue(number);
            EXPECT_EQ(value->font().pointSize(), points) << number;
            EXPECT_TRUE(zav::gui::labelTextFits(value)) << value->text().toStdString();
        }
    }
}

TEST_F(RawItemTest, HiddenItemReportsItsBarAsHidden)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    item->setRange(0, 10);
    item->setBarVisible(true);
    host.hide();
    EXPECT_EQ(item->getBarState(), CWRawDataPanelItem::BAR_HIDDEN);
}

// A name wider than its box is cut where the value column begins (x 90):
// it fades out before the cut and leaves the last pixels clear, so a cut
// name ("EngineSp") never reads as one word with the value beside it
// ("2240.25"). Measured on the name's own columns: no ink in the 5 px
// before the value column, and under a third of its full contrast in the
// 5 px before those.
TEST_F(RawItemTest, ACutNameFadesOutBeforeTheValueColumn)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    item->setBackgroundType(CWRawDataPanelItem::BG_EVEN);
    item->setColor(QColor(11, 151, 11));
    item->setSelected(false);
    item->setName(QStringLiteral("EngineSpeedEngineSpeed"));
    host.show();
    QImage image(item->size(), QImage::Format_RGB32);
    item->render(&image);
    const QColor background = CWRawDataPanelItem::backgroundColor(CWRawDataPanelItem::BG_EVEN);
    const auto contrast = [&](int x0, int x1) {
        int most = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 34; ++y) {  // above the bar
                const QColor c = image.pixelColor(x, y);
                most = std::max({most, std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                                 std::abs(c.blue() - background.blue())});
            }
        return most;
    };
    const int full = contrast(10, 60);
    ASSERT_GT(full, 60);
    EXPECT_LE(contrast(85, 90), 8);
    EXPECT_LT(contrast(80, 85) * 3, full);
}

TEST_F(RawItemTest, BackgroundsAndTextColours)
{
    CWRawDataPanelItem item;
    item.setColor(QColor(160, 20, 20));
    item.setSelectedColor(QColor(255, 0, 0));
    const struct {
        int type;
        const char* style;
    } bgs[] = {{0, "background-color: #aebae4;"}, {1, "background-color: #cdd4ef;"}, {2, "background-color: #002be2;"}};
    for (const auto& b : bgs) {
        item.setBackgroundType(b.type);
        EXPECT_EQ(item.styleSheet(), QString::fromLatin1(b.style));
    }
    auto* value = item.findChild<QLabel*>(QStringLiteral("labValue"));
    item.setSelected(true);
    EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #ff0000;"));
    EXPECT_EQ(item.styleSheet(), QStringLiteral("background-color: #002be2;"));
    item.setSeriesVisible(false);
    EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #aaaaaa;"));
    item.setSeriesVisible(true);
    EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #ff0000;"));
    item.setSelected(false);
    item.setSeriesVisible(true);
    EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #a01414;"));
}

}  // namespace
