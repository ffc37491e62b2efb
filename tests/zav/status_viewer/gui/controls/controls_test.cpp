// Touch gesture base, touch list, labels, line edit, marquee text and the
// shrinking of texts too long for their boxes.

#include "gui/controls/cwlabel.h"
#include "support/event_wait.h"
#include "gui/controls/cwlineedit.h"
#include "gui/controls/cwlistlabel.h"
#include "gui/controls/cwlistwidget.h"
#include "gui/controls/cwrecognizetouchgesture.h"
#include "gui/controls/cwslidetext.h"
#include "gui/controls/retranslation.h"
#include "gui/controls/textfit.h"
#include "gui/controls/widgettiming.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using widgettest::invoke;
using widgettest::move;
using widgettest::press;
using widgettest::release;
using zav::gui::ScopedTimeScale;

Q_DECLARE_METATYPE(QListWidgetItem*)

namespace {

// ---- CWRecognizeTouchGesture -------------------------------------------------

class Gesture : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(200, 100);
        widget.show();
    }
    CWRecognizeTouchGesture widget;
};

TEST_F(Gesture, LongPressThenClick)
{
    QSignalSpy longPressed(&widget, &CWRecognizeTouchGesture::LongPressed);
    QSignalSpy clicked(&widget, &CWRecognizeTouchGesture::clicked);
    press(&widget, QPoint(50, 40));
    EXPECT_TRUE(widget.isPressed());
    EXPECT_TRUE(widget.isLongPressArmed());
    invoke(&widget, "timeout");
    ASSERT_EQ(longPressed.count(), 1);
    EXPECT_EQ(longPressed.at(0).at(0).toPoint(), QPoint(50, 40));
    EXPECT_EQ(longPressed.at(0).at(1).toInt(), 0);
    EXPECT_FALSE(widget.isLongPressArmed());
    release(&widget, QPoint(50, 40));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(widget.isPressed());
    EXPECT_EQ(longPressed.count(), 1);
}

TEST_F(Gesture, LongPressFiresOnItsTimer)
{
    ScopedTimeScale fast(0.05);  // 350 ms run as 18 ms
    QSignalSpy longPressed(&widget, &CWRecognizeTouchGesture::LongPressed);
    press(&widget, QPoint(20, 20));
    ASSERT_TRUE(longPressed.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(longPressed.count(), 1);
}

struct MoveCase {
    QPoint to;
    bool staysArmed;
};

TEST_F(Gesture, MovesUpToFifteenPixelsKeepTheLongPress)
{
    const MoveCase cases[] = {
        {{65, 55}, true}, {{35, 25}, true}, {{66, 40}, false}, {{50, 56}, false}, {{34, 40}, false},
    };
    for (const MoveCase& c : cases) {
        press(&widget, QPoint(50, 40));
        move(&widget, c.to);
        EXPECT_EQ(widget.isLongPressArmed(), c.staysArmed) << c.to.x() << "," << c.to.y();
        if (!c.staysArmed) {
            move(&widget, QPoint(50, 40));  // cancelled for the rest of the press
            EXPECT_FALSE(widget.isLongPressArmed());
            EXPECT_TRUE(widget.pressPosition().isNull());
        }
        release(&widget, QPoint(50, 40));
    }
}

TEST_F(Gesture, ReleaseInsideOnlyCounts)
{
    QSignalSpy clicked(&widget, &CWRecognizeTouchGesture::clicked);
    for (QPoint outside : {QPoint(200, 10), QPoint(10, 100), QPoint(-1, 10)}) {
        press(&widget, QPoint(10, 10));
        release(&widget, outside);
    }
    EXPECT_EQ(clicked.count(), 0);
    press(&widget, QPoint(10, 10));
    release(&widget, QPoint(0, 0));
    press(&widget, QPoint(10, 10));
    release(&widget, QPoint(199, 99));
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(Gesture, PressAtOriginIsNeverCancelledByMoves)
{
    press(&widget, QPoint(0, 0));
    EXPECT_TRUE(widget.pressPosition().isNull());
    move(&widget, QPoint(150, 90));
    EXPECT_TRUE(widget.isLongPressArmed());
    release(&widget, QPoint(150, 90));
}

// ---- CWListWidget --------------------------------------------------------------

// Exposes the list's own mouse handlers. Events sent to the viewport would
// first pass QScroller's gesture filter, which holds a press back until it
// knows whether a drag starts.
class TestList : public CWListWidget {
public:
    void pressAt(QPoint p)
    {
        QMouseEvent e(QEvent::MouseButtonPress, p, viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        mousePressEvent(&e);
    }
    void moveTo(QPoint p)
    {
        QMouseEvent e(QEvent::MouseMove, p, viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        mouseMoveEvent(&e);
    }
    void releaseAt(QPoint p)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, p, viewport()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        mouseReleaseEvent(&e);
    }
};

class TouchList : public ::testing::Test {
protected:
    void SetUp() override
    {
        qRegisterMetaType<QListWidgetItem*>();
        list.resize(300, 200);
        for (int i = 0; i < 40; ++i)
            list.addItem(QStringLiteral("Network %1").arg(i));
        list.show();
    }
    TestList list;
};

TEST_F(TouchList, LongPressReportsTheItemOnceEvenWhileDragging)
{
    qRegisterMetaType<QListWidgetItem*>();
    QSignalSpy longPressed(&list, &CWListWidget::mouseLongPressed);
    QSignalSpy moved(&list, &CWListWidget::mouseMoved);
    QSignalSpy released(&list, &CWListWidget::released);
    list.pressAt(QPoint(20, 10));
    ASSERT_TRUE(list.currentItem());
    EXPECT_TRUE(list.isLongPressArmed());
    list.moveTo(QPoint(20, 30));
    EXPECT_EQ(moved.count(), 0);  // 20 px: not yet a move
    list.moveTo(QPoint(20, 60));
    list.moveTo(QPoint(20, 90));
    EXPECT_EQ(moved.count(), 1);           // at most once per press
    EXPECT_TRUE(list.isLongPressArmed());  // dragging does not cancel
    invoke(&list, "pressedTimeout");
    ASSERT_EQ(longPressed.count(), 1);
    EXPECT_EQ(qvariant_cast<QListWidgetItem*>(longPressed.at(0).at(0)), list.currentItem());
    EXPECT_FALSE(list.isLongPressArmed());
    list.releaseAt(QPoint(20, 90));
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(longPressed.count(), 1);
}

TEST_F(TouchList, AFingersDragOnTheViewportIsTheScrollersGesture)
{
    // The touch screen's presses arrive as the left mouse button: the
    // viewport (not the list around it) must have grabbed that gesture.
    // (Asking QScroller for a gesture makes a scroller: ask whether one
    // exists first.)
    EXPECT_TRUE(QScroller::hasScroller(list.viewport()));
    EXPECT_FALSE(QScroller::hasScroller(&list));
    EXPECT_NE(QScroller::grabbedGesture(list.viewport()), Qt::GestureType(0));
}

TEST_F(TouchList, ReleaseBeforeTheDelayOnlyReportsRelease)
{
    ScopedTimeScale fast(0.01);
    QSignalSpy longPressed(&list, &CWListWidget::mouseLongPressed);
    QSignalSpy released(&list, &CWListWidget::released);
    list.pressAt(QPoint(20, 10));
    list.releaseAt(QPoint(20, 10));
    EXPECT_FALSE(list.isLongPressArmed());
    // The disarmed press never fires: the check looks past its scaled delay.
    constexpr int kPastTheDelayMs = 40;
    QTest::qWait(kPastTheDelayMs);
    EXPECT_EQ(longPressed.count(), 0);
    EXPECT_EQ(released.count(), 1);
}

TEST_F(TouchList, LongPressIntervalAppliesFromTheNextPress)
{
    ScopedTimeScale fast(0.01);  // 1500 ms -> 15 ms, 500 ms -> 5 ms
    QSignalSpy longPressed(&list, &CWListWidget::mouseLongPressed);
    EXPECT_EQ(list.longPressIntervalMs(), 1500);
    list.setLongPressInterval(500);
    list.pressAt(QPoint(20, 10));
    ASSERT_TRUE(longPressed.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(list.findChild<QTimer*>(), nullptr);  // the timer is a member, not a child
    list.releaseAt(QPoint(20, 10));
    EXPECT_EQ(longPressed.count(), 1);
}

TEST_F(TouchList, ScrollBarShowsOnlyWhileMoving)
{
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    list.pressAt(QPoint(20, 100));
    list.moveTo(QPoint(20, 80));
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    list.releaseAt(QPoint(20, 80));
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// ---- CWLabel, CWLineEdit --------------------------------------------------------

TEST(Label, PressesPassThroughToTheButtonBeneath)
{
    widgettest::Host host;
    QPushButton button(&host);
    button.setGeometry(10, 10, 200, 60);
    CWLabel caption(&host);
    caption.setGeometry(10, 10, 200, 60);
    caption.setText(QStringLiteral("Caption"));
    host.show();
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // The window hands a press to the child under it; the label is skipped.
    QWidget* target = host.childAt(100, 40);
    ASSERT_EQ(target, &button);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&host, QPoint(100, 40)));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(caption.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(LineEdit, FirstTapSelectsAllSecondPlacesTheCursor)
{
    widgettest::Host host;
    QLineEdit other(&host);
    other.setGeometry(0, 100, 200, 40);
    CWLineEdit edit(&host);
    edit.setGeometry(0, 0, 300, 40);
    edit.setText(QStringLiteral("192.168.0.1"));
    host.show();
    QApplication::setActiveWindow(&host);
    other.setFocus();
    QSignalSpy focussed(&edit, &CWLineEdit::focussed);

    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(edit.hasFocus());
    EXPECT_EQ(edit.selectedText(), edit.text());
    ASSERT_EQ(focussed.count(), 1);
    EXPECT_TRUE(focussed.at(0).at(0).toBool());

    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_FALSE(edit.hasSelectedText());

    // Every focus gain reports, also a window activation.
    other.setFocus();
    edit.setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_EQ(focussed.count(), 2);
    EXPECT_TRUE(edit.font().bold());
}

// ---- CWListLabel -------------------------------------------------------------------

TEST(ListLabel, DrawsOnlyAPairThatExists)
{
    QPixmap icon(10, 10);
    icon.fill(Qt::red);
    CWListLabel labelWidget;
    labelWidget.resize(60, 20);
    labelWidget.setIconRect(0, 0, 10, 10);
    labelWidget.setTextRect(20, 0, 40, 20);
    labelWidget.addItem(nullptr, QString());
    labelWidget.addItem(&icon, QStringLiteral("On"));

    auto render = [&](int index) {
        labelWidget.setIndex(index);
        QImage image(60, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        labelWidget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    EXPECT_EQ(render(1).pixelColor(5, 5), QColor(Qt::red));
    const QImage blank = render(-1);
    EXPECT_EQ(blank.pixelColor(5, 5).alpha(), 0);
    EXPECT_FALSE(labelWidget.hasCurrentItem());
    // Out of range and a null pixmap paint no icon and do not crash.
    EXPECT_EQ(render(2), blank);
    EXPECT_EQ(render(1000), blank);
    EXPECT_EQ(render(0), blank);
}

// ---- CWSlideText ---------------------------------------------------------------------

class SlideText : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFont = QApplication::font();
        text = new CWSlideText(nullptr, QStringLiteral("DejaVu Sans"), 14);
        text->resize(200, 30);
        text->show();  // resize events reach a shown widget only
    }
    void TearDown() override
    {
        delete text;
        QApplication::setFont(savedFont);
    }
    QFont savedFont;
    CWSlideText* text = nullptr;
};

TEST_F(SlideText, ScrollsOnlyWhenWiderThanWidthLessMargin)
{
    const QFontMetrics metrics(text->font());
    // Find a text whose width is exactly known, then size the widget around it.
    const QString sample = QStringLiteral("Vehicle 12 Policy");
    const int w = metrics.horizontalAdvance(sample);
    text->setText(sample);
    text->resize(w + 3, 30);
    EXPECT_FALSE(text->isScrolling());
    text->resize(w + 2, 30);
    EXPECT_TRUE(text->isScrolling());
    EXPECT_TRUE(text->isTimerRunning());
    EXPECT_EQ(text->scrollPosition(), -64);
    // The copies stand a clear gap apart, wider than a word space.
    EXPECT_EQ(text->wholeTextSize().width(), metrics.horizontalAdvance(sample + text->separator()));
    EXPECT_GE(metrics.horizontalAdvance(text->separator()), 4 * metrics.horizontalAdvance(QLatin1Char(' ')));
}

TEST_F(SlideText, PauseThenTwoPixelsPerTickWrappingAtTheWholeWidth)
{
    text->setText(QStringLiteral("A rather long vehicle name that cannot fit"));
    ASSERT_TRUE(text->isScrolling());
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(text->copyPositions().front(), 3 + 2) << i;  // standing still during the pause
        invoke(text, "timer_timerout");
    }
    EXPECT_EQ(text->scrollPosition(), 0);
    invoke(text, "timer_timerout");
    EXPECT_EQ(text->scrollPosition(), 2);
    EXPECT_EQ(text->copyPositions().front(), -2 + 3 + 2);
    // Once the first copy has moved far enough left, the next one follows it
    // exactly one text-plus-separator width behind (a seamless loop).
    while (text->copyPositions().size() < 2 && text->scrollPosition() != 0)
        invoke(text, "timer_timerout");
    const QList<int> copies = text->copyPositions();
    ASSERT_GE(copies.size(), 2);
    EXPECT_EQ(copies[1] - copies[0], text->wholeTextSize().width());

    const int whole = text->wholeTextSize().width();
    int previous = text->scrollPosition();
    for (int i = 0; i < whole; ++i) {
        invoke(text, "timer_timerout");
        const int now = text->scrollPosition();
        if (now < previous) {  // wrapped: one whole text width back
            EXPECT_EQ(now, previous + 2 - whole);
            return;
        }
        EXPECT_EQ(now, previous + 2);
        previous = now;
    }
    ADD_FAILURE() << "never wrapped";
}

TEST_F(SlideText, SameTextKeepsThePauseSameSeparatorRestartsIt)
{
    const QString longText = QStringLiteral("A rather long vehicle name that cannot fit");
    text->setText(longText);
    for (int i = 0; i < 40; ++i)
        invoke(text, "timer_timerout");
    const int pos = text->scrollPosition();
    text->setText(longText);
    EXPECT_EQ(text->scrollPosition(), pos);
    text->setSeparator(QStringLiteral("  "));
    EXPECT_EQ(text->scrollPosition(), -64);
}

TEST_F(SlideText, EmptyTextDoesNotScrollAndSetsTheApplicationFont)
{
    text->setText(QString());
    text->setSeparator(QString());
    EXPECT_FALSE(text->isScrolling());
    EXPECT_FALSE(text->isTimerRunning());
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QApplication::font().pointSize(), 14);
}

TEST_F(SlideText, ScrollTimerMovesTheText)
{
    ScopedTimeScale fast(0.1);
    CWSlideText quick(nullptr, QStringLiteral("DejaVu Sans"), 14);
    quick.resize(50, 30);
    quick.show();
    quick.setText(QStringLiteral("A rather long vehicle name that cannot fit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return quick.scrollPosition() > 0; }, zav::test::kEventWaitMs));
    QImage image(50, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    quick.render(&image);  // paints through the scrolling buffer
}

// Every shown marquee steps on one clock, in the same turn of the event loop
// (one repaint of the window per tick for all); a hidden one stands still
// and costs no tick until it is shown again.
TEST_F(SlideText, ShownMarqueesShareOneClockHiddenOnesStandStill)
{
    ScopedTimeScale fast(0.1);
    const QString longText = QStringLiteral("A rather long vehicle name that cannot fit");
    CWSlideText first(nullptr, QStringLiteral("DejaVu Sans"), 14);
    CWSlideText second(nullptr, QStringLiteral("DejaVu Sans"), 14);
    for (CWSlideText* t : {&first, &second}) {
        t->resize(50, 30);
        t->show();
        t->setText(longText);
        ASSERT_TRUE(t->isTimerRunning());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.scrollPosition() > 10; }, zav::test::kEventWaitMs));
    EXPECT_EQ(second.scrollPosition(), first.scrollPosition());

    second.hide();
    EXPECT_FALSE(second.isTimerRunning());
    const int stood = second.scrollPosition();
    const int from = first.scrollPosition();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.scrollPosition() != from; }, zav::test::kEventWaitMs));
    EXPECT_EQ(second.scrollPosition(), stood);
    second.show();
    EXPECT_TRUE(second.isTimerRunning());
}

// ---- Shrinking texts to their boxes ------------------------------------------

// A label and a laid-out button take a long text (another language) at a
// smaller size, whole; a short text later gets the design size back.
TEST(TextFit, LongTextsShrinkAndShortOnesGetTheDesignSizeBack)
{
    QWidget page;
    page.resize(400, 200);
    QFont design(QStringLiteral("DejaVu Sans"));
    design.setPointSize(14);
    auto* label = new QLabel(QStringLiteral("Short"), &page);
    label->setFont(design);
    label->setGeometry(10, 10, 90, 30);
    auto* row = new QWidget(&page);
    row->setGeometry(10, 60, 180, 60);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton(QStringLiteral("OK"), row);
    button->setFont(design);
    for (QPushButton* each :
         {button, new QPushButton(QStringLiteral("B"), row), new QPushButton(QStringLiteral("C"), row)}) {
        each->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // three equal shares
        layout->addWidget(each);
    }

    zav::gui::fitTexts(&page, 8);
    EXPECT_EQ(label->font().pointSize(), 14);
    EXPECT_EQ(button->font().pointSize(), 14);

    // The row's layout gives the button a third of 180 px, also on a page
    // that was never shown: the text fits that share, not a default size.
    label->setText(QStringLiteral("Longer text"));
    button->setText(QStringLiteral("Thermo"));
    zav::gui::fitTexts(&page, 6);
    layout->activate();
    EXPECT_LE(button->width(), 60);
    EXPECT_LT(label->font().pointSize(), 14);
    EXPECT_TRUE(zav::gui::labelTextFits(label));
    EXPECT_LT(button->font().pointSize(), 14);
    EXPECT_TRUE(zav::gui::buttonTextFits(button));

    label->setText(QStringLiteral("Short"));
    button->setText(QStringLiteral("OK"));
    zav::gui::fitTexts(&page, 8);
    EXPECT_EQ(label->font().pointSize(), 14);
    EXPECT_EQ(button->font().pointSize(), 14);
}

// The width a label needs for a text is the least at which the text fits:
// one pixel less and it no longer does, whatever the label keeps beside the
// text (indent on either side, margin, frame), on one line or two, and at a
// font other than the label's own. A marquee fits a text where it draws it
// still and whole. A text too long for the label is shown as its longest
// beginning that fits, with an ellipsis after it.
TEST(TextFit, ALabelsWidthForATextIsTheLeastAtWhichItFits)
{
    struct Case {
        const char* text;
        Qt::Alignment alignment;
        int indent;
        int margin;
        int frameWidth;
        int points;
        bool marquee;
    };
    const Case cases[] = {
        {"grams/sec", Qt::AlignLeft, 1, 0, 0, 10, false},     {"kPa\n(absolute)", Qt::AlignLeft, 1, 0, 0, 10, false},
        {"8.888888", Qt::AlignRight, 5, 0, 0, 11, false},     {"fff", Qt::AlignRight, 0, 3, 0, 14, false},
        {"Tellis", Qt::AlignHCenter, 0, 0, 2, 12, false},     {"W", Qt::AlignLeft, -1, 0, 1, 13, false},
        {"-1.11111e+111", Qt::AlignLeft, -1, 0, 0, 14, true}, {"fff", Qt::AlignLeft, -1, 0, 0, 14, true},
    };
    const QFont applicationFont = QApplication::font();  // a marquee sets it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(c.points);
        auto* marquee = c.marquee ? new CWSlideText(nullptr, font.family(), c.points) : nullptr;
        std::unique_ptr<QLabel> owner(marquee != nullptr ? marquee : new QLabel);
        QLabel& label = *owner;
        label.QLabel::setAlignment(c.alignment | Qt::AlignVCenter);
        label.setIndent(c.indent);
        label.setMargin(c.margin);
        if (c.frameWidth > 0) {
            label.setFrameStyle(QFrame::Box | QFrame::Plain);
            label.setLineWidth(c.frameWidth);
        }
        label.setFont(font);
        label.resize(10, 60);
        const QString text = QString::fromLatin1(c.text);
        QFont other = font;
        other.setPointSize(c.points + 2);  // measured at a font the label does not have
        const int width = zav::gui::labelWidthFor(&label, text, font);
        const int otherWidth = zav::gui::labelWidthFor(&label, text, other);
        EXPECT_GT(otherWidth, width);
        for (const int shown : {width, width - 1}) {
            label.resize(shown, 60);
            const bool fits = shown == width;
            EXPECT_EQ(zav::gui::labelTextFits(&label, text), fits) << shown;
            if (marquee != nullptr) {
                marquee->setText(QString());
                marquee->setText(text);
                EXPECT_EQ(zav::gui::labelTextFits(&label), fits) << shown;  // its own text
                if (fits) {
                    EXPECT_FALSE(marquee->isScrolling()) << shown;
                }
            }
        }
    }
    QApplication::setFont(applicationFont);
    QLabel label;
    EXPECT_EQ(zav::gui::labelWidthFor(&label, QString(), QFont()), 0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    label.setFont(font);
    label.resize(60, 30);
    EXPECT_EQ(zav::gui::elidedToFit(&label, QStringLiteral("rpm")), QStringLiteral("rpm"));
    const QString longText = QStringLiteral("litres per hour");
    const QString shown = zav::gui::elidedToFit(&label, longText);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(zav::gui::labelTextFits(&label, shown));
    const QString kept = shown.chopped(1);
    EXPECT_TRUE(longText.startsWith(kept));
    // The next longer beginning would not fit.
    int next = kept.size() + 1;
    while (longText.left(next).trimmed() == kept)
        ++next;
    EXPECT_FALSE(zav::gui::labelTextFits(&label, longText.left(next).trimmed() + QChar(0x2026)));
}

// A language change re-runs a form's texts; what the code wrote stays.
TEST(Retranslation, KeepsTheTextsTheCodeGave)
{
    QLabel message(QStringLiteral("owner's message"));
    QPushButton button(QStringLiteral("old caption"));
    QLabel caption(QStringLiteral("old"));
    zav::gui::retranslateKeeping({&message}, [&] {
        message.setText(QString());  // a form that leaves the message empty
        button.setText(QStringLiteral("new caption"));
        caption.setText(QStringLiteral("new"));
    });
    EXPECT_EQ(message.text(), QStringLiteral("owner's message"));
    EXPECT_EQ(button.text(), QStringLiteral("new caption"));
    EXPECT_EQ(caption.text(), QStringLiteral("new"));
}

}  // namespace
