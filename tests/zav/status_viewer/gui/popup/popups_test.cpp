// Message popup, toast, question/update/exit popups, the ignition-off
// countdown, the loading popup and the two full-screen overlays.

#include "gui/controls/widgettiming.h"
#include "gui/popup/cwexitpopup.h"
#include "gui/popup/cwloadingpopup.h"
#include "gui/popup/cwmsgpopup.h"
#include "gui/popup/cwpageloading.h"
#include "gui/popup/cwpagepoweroffani.h"
#include "gui/popup/cwqpopup.h"
#include "gui/popup/cwshutdownafterignitionoff.h"
#include "gui/popup/cwtoastpopup.h"
#include "gui/popup/toastarranger.h"
#include "gui/popup/cwupdatepopup.h"
#include "gui/virtualKeyboard/cwvirtualkeyboard.h"
#include "services/orva.h"
#include "support/test_support.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QMultiMap>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using widgettest::invoke;
using widgettest::press;
using zav::gui::ScopedTimeScale;

namespace {

// Looks a label up by object name among all descendants of the popup, not only its direct
// children, so names set inside the popup's form are found; Qt returns null when no child has that
// name.
QLabel* label(QWidget* popup, const char* name)
{
    return popup->findChild<QLabel*>(QLatin1String(name));
}
// Same lookup for buttons; the tests call click() on these, which emits clicked as a tap on the
// button would.
QPushButton* button(QWidget* popup, const char* name)
{
    return popup->findChild<QPushButton*>(QLatin1String(name));
}

// Collects only the owner's direct child timers whose interval equals ms exactly, so timers owned
// by child widgets are not seen and an empty list means no such timer. Tests running under a
// ScopedTimeScale look up zav::gui::scaledMs(n) rather than n.
QList<QTimer*> timersWithInterval(QObject* owner, int ms)
{
    QList<QTimer*> found;
    for (QTimer* t : owner->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() == ms)
            found << t;
    return found;
}

// ---- CWMsgPopup ------------------------------------------------------------

TEST(MsgPopup, ConstructedHiddenOverTheOwnersTopArea)
{
    widgettest::Host host;
    CWMsgPopup popup(&host);
    host.show();
    EXPECT_TRUE(popup.isHidden());
    // The popup covers the owner's top 1024 x 560 area, and its panel at (297, 149), 430 x 261, is
    // centred in it; the press tests below work from these numbers.
    EXPECT_EQ(popup.geometry(), QRect(0, 0, 1024, 560));
    // WA_NoMousePropagation keeps presses on the popup from reaching the widgets under it in the
    // owner.
    EXPECT_TRUE(popup.testAttribute(Qt::WA_NoMousePropagation));
    EXPECT_TRUE(button(&popup, "btnOk")->isHidden());
    EXPECT_EQ(popup.findChild<QWidget*>(QStringLiteral("panMsgPopup"))->geometry(), QRect(297, 149, 430, 261));
    // A new popup starts in timeout mode; setLoadingMode and setTimeoutMode switch between the
    // two, as the loading tests below check.
    EXPECT_TRUE(popup.isTimeoutMode());
}

TEST(MsgPopup, TimedNoticeHidesAfterItsIntervalAndEmitsTimeoutOnce)
{
    ScopedTimeScale fast(0.01);  // 2000 ms run as 20 ms
    widgettest::Host host;
    host.show();
    CWMsgPopup popup(&host);
    QSignalSpy timeouts(&popup, &CWMsgPopup::timeout);
    popup.setInterval(2000);
    popup.setText(QStringLiteral("Saved"));
    popup.showPopup();
    EXPECT_TRUE(popup.isVisible());
    press(&popup, QPoint(400, 200));  // on the panel: nothing happens
    EXPECT_TRUE(popup.isVisible());
    // The wait ends at the first timeout or after kEventWaitMs; with the interval scaled to 20 ms,
    // the signal is expected well before the limit.
    ASSERT_TRUE(timeouts.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(timeouts.count(), 1);
    EXPECT_TRUE(popup.isHidden());
    // Nothing is left to time out again: the timer is stopped, and three of
    // its intervals bring no second timeout.
    EXPECT_FALSE(timersWithInterval(&popup, zav::gui::scaledMs(2000)).front()->isActive());
    // Three scaled intervals, about 60 ms here, would give a repeating or restarted timer time to
    // fire again.
    QTest::qWait(3 * zav::gui::scaledMs(2000));
    EXPECT_EQ(timeouts.count(), 1);
}

TEST(MsgPopup, PressOutsideThePanelHidesWithoutTimeout)
{
    widgettest::Host host;
    host.show();
    CWMsgPopup popup(&host);
    QSignalSpy timeouts(&popup, &CWMsgPopup::timeout);
    popup.setInterval(2000);
    popup.showPopup();
    // Both panel edges count as the panel: [297, 727] x [149, 410].
    for (QPoint onPanel : {QPoint(297, 149), QPoint(727, 200), QPoint(500, 410)}) {
        press(&popup, onPanel);
        EXPECT_TRUE(popup.isVisible()) << onPanel.x() << "," << onPanel.y();
    }
    // One pixel further right, at 728, is outside the panel and closes the popup.
    press(&popup, QPoint(728, 200));
    EXPECT_TRUE(popup.isHidden());
    // Delivering pending events first means a queued timeout would be counted before the check for
    // zero.
    QCoreApplication::processEvents();
    EXPECT_EQ(timeouts.count(), 0);
}

TEST(MsgPopup, LoadingModePulsesWhiteGrayBlackGray)
{
    widgettest::Host host;
    host.show();
    CWMsgPopup popup(&host);
    popup.setLoadingMode();
    popup.setText(QStringLiteral("Connecting.."));
    popup.showPopup();
    QStringList styles;
    // Each call to the loading slot shows the colour of the current phase and then advances the
    // phase modulo 4: step 1 at phase 0 shows white, steps 2 to 4 show gray, black and gray, and
    // step 5 is back at phase 0, shows white and leaves phase 1.
    for (int step = 0; step < 5; ++step) {
        invoke(&popup, "loading");
        styles << label(&popup, "labMsg")->styleSheet();
    }
    EXPECT_EQ(styles, (QStringList{"color:white;", "color:gray;", "color:black;", "color:gray;", "color:white;"}));
    EXPECT_EQ(popup.colourPhase(), 1);

    // A press outside stops the pulse but keeps colour and phase.
    invoke(&popup, "loading");
    press(&popup, QPoint(10, 10));
    EXPECT_TRUE(popup.isHidden());
    EXPECT_EQ(label(&popup, "labMsg")->styleSheet(), QStringLiteral("color:gray;"));
    EXPECT_EQ(popup.colourPhase(), 2);
    // No time scale is active in this test, so the loading timer is found by its plain 500 ms
    // interval.
    EXPECT_FALSE(timersWithInterval(&popup, 500).front()->isActive());

    // closePopup resets to white and phase 0 for the next showing.
    popup.showPopup();
    popup.closePopup();
    EXPECT_EQ(label(&popup, "labMsg")->styleSheet(), QStringLiteral("color:white;"));
    EXPECT_EQ(popup.colourPhase(), 0);
    EXPECT_TRUE(popup.isHidden());
}

TEST(MsgPopup, LoadingTimerRunsTheCycleInRealTime)
{
    ScopedTimeScale fast(0.02);  // 500 ms steps run as 10 ms
    widgettest::Host host;
    host.show();
    CWMsgPopup popup(&host);
    popup.setLoadingMode();
    // The phase after every step of the timer, each seen as it is taken (a
    // connection made after the popup's own runs after it): a poll would see
    // only the phases its looks happen to fall on.
    QTimer* const loadingTimer = timersWithInterval(&popup, zav::gui::scaledMs(500)).front();
    QList<int> phases;
    QObject::connect(loadingTimer, &QTimer::timeout, &popup, [&] { phases << popup.colourPhase(); });
    popup.showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return phases.size() >= 3; }, zav::test::kEventWaitMs));
    // Only the first three phases are compared, since more steps may run before qWaitFor returns.
    EXPECT_EQ(phases.mid(0, 3), (QList<int>{1, 2, 3}));
    popup.closePopup();
    EXPECT_EQ(popup.colourPhase(), 0);
    // Closing resets the phase to 0 and stops the timer, so no later step can move it again.
    EXPECT_FALSE(loadingTimer->isActive());
}

TEST(MsgPopup, LoadingModeTwiceKeepsOneTimerAndDropsTheTimeoutTimer)
{
    widgettest::Host host;
    CWMsgPopup popup(&host);
    const int timersBefore =
        popup.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size();  // timeover, auto-enter
    popup.setLoadingMode();
    popup.setLoadingMode();
    // A second setLoadingMode reuses the loading timer rather than adding another one.
    EXPECT_EQ(timersWithInterval(&popup, 500).size(), 1);
    // The direct-child timer count is unchanged, so the timeout timer went away as the loading
    // timer came in: one out, one in.
    EXPECT_EQ(popup.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size(), timersBefore);
    popup.setInterval(1234);  // no timeout timer in loading mode
    EXPECT_TRUE(timersWithInterval(&popup, 1234).isEmpty());
    popup.showPopup();
    popup.closePopup();
    EXPECT_FALSE(timersWithInterval(&popup, 500).front()->isActive());

    // Back to timeout mode: a new timer with interval 0 (the owner sets it).
    popup.setTimeoutMode();
    EXPECT_TRUE(popup.isTimeoutMode());
    EXPECT_EQ(timersWithInterval(&popup, 0).size(), 1);
}

TEST(MsgPopup, PowerWarningConfirmsEverySixtySecondsUntilSwitchedOff)
{
    widgettest::Host host;
    host.show();
    CWMsgPopup popup(&host);
    QSignalSpy powerOff(&popup, &CWMsgPopup::powerOffSignal);
    popup.setButtonVisible(true);
    popup.setAutoEnter(true);
    popup.openPopup();
    // The auto-enter timer has a 60000 ms interval, and exactly one exists once auto-enter is on.
    QList<QTimer*> autoEnter = timersWithInterval(&popup, 60000);
    ASSERT_EQ(autoEnter.size(), 1);
    EXPECT_TRUE(autoEnter.front()->isActive());

    // With auto-enter on, OK emits powerOffSignal once and hides both the popup and its button.
    button(&popup, "btnOk")->click();
    EXPECT_EQ(powerOff.count(), 1);
    EXPECT_TRUE(popup.isHidden());
    EXPECT_TRUE(button(&popup, "btnOk")->isHidden());
    EXPECT_TRUE(autoEnter.front()->isActive());  // keeps firing while auto-enter is on

    // Only turning auto-enter off stops the timer; neither the OK click nor the hiding did.
    popup.setAutoEnter(false);
    EXPECT_FALSE(autoEnter.front()->isActive());
}

TEST(MsgPopup, AutoEnterRepeatsInRealTime)
{
    ScopedTimeScale fast(0.0005);  // 60 s run as 30 ms
    widgettest::Host host;
    CWMsgPopup popup(&host);
    QSignalSpy powerOff(&popup, &CWMsgPopup::powerOffSignal);
    popup.setAutoEnter(true);
    // Two emissions show that the timer repeats rather than firing once; the popup is never opened
    // here, so the timer runs without the popup being shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return powerOff.count() >= 2; }, zav::test::kEventWaitMs));
    popup.setAutoEnter(false);
    EXPECT_FALSE(timersWithInterval(&popup, zav::gui::scaledMs(60000)).front()->isActive());
    const int count = powerOff.count();
    // The timer is stopped: over three of its intervals and more, no further
    // confirmation.
    constexpr int kAfterAutoEnterMs = 100;
    QTest::qWait(kAfterAutoEnterMs);
    EXPECT_EQ(powerOff.count(), count);
}

TEST(MsgPopup, OkWithoutAutoEnterOnlyHides)
{
    widgettest::Host host;
    host.show();
    CWMsgPopup popup(&host);
    QSignalSpy powerOff(&popup, &CWMsgPopup::powerOffSignal);
    popup.setButtonVisible(true);
    popup.openPopup();
    // Without auto-enter, the same click emits nothing and only hides.
    button(&popup, "btnOk")->click();
    EXPECT_EQ(powerOff.count(), 0);
    EXPECT_TRUE(popup.isHidden());
    EXPECT_TRUE(button(&popup, "btnOk")->isHidden());
}

TEST(MsgPopup, RetranslateEmptiesTheMessage)
{
    widgettest::Host host;
    CWMsgPopup popup(&host);
    popup.setText(QStringLiteral("text"));
    popup.retranslate();
    // retranslate clears the message rather than translating it, so a message shown across a
    // language change stays empty until setText is called again.
    EXPECT_TRUE(label(&popup, "labMsg")->text().isEmpty());
    // The button text is compared exactly, leading spaces included.
    EXPECT_EQ(button(&popup, "btnOk")->text(), QStringLiteral("     확인"));
}

// ---- CWToastPopup ----------------------------------------------------------

TEST(Toast, BoxGrowsByOneLinePerLineAndMovesDownByHalf)
{
    // boxFor is static and computes a toast's box from its text alone, which lets later tests
    // compare a shown toast against its own place.
    const QRect one = CWToastPopup::boxFor(QStringLiteral("Storage full"));
    const QRect two = CWToastPopup::boxFor(QStringLiteral("Storage full\nok"));
    QFont font(QStringLiteral("Tellis M"));
    font.setPointSize(12);
    // The expected sizes are measured with the same family and point size, so they follow whatever
    // metrics the platform gives that font.
    const int lineHeight = QFontMetrics(font).height();
    EXPECT_EQ(two.height() - one.height(), lineHeight);
    // Height is 40 pixels of padding plus one line height per line, and width is the advance of
    // the widest line plus 60.
    EXPECT_EQ(one.height(), lineHeight + 40);
    // The top is 405 plus half the height, so a taller box starts lower. With a 19-pixel line, a
    // one-line box is 59 high with its top at 405 + 29 = 434, and a 224-wide box starts at x 512 -
    // 112 = 400: the home place used in the free-place test.
    EXPECT_EQ(one.y(), 405 + one.height() / 2);
    EXPECT_EQ(two.y(), 405 + two.height() / 2);
    EXPECT_EQ(one.width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("Storage full")) + 60);
    EXPECT_EQ(one.x(), 512 - one.width() / 2);
    EXPECT_EQ(two.width(), one.width());  // the widest line sets the width
}

TEST(Toast, FadesInAndOutAndDeletesItself)
{
    ScopedTimeScale fast(0.2);  // 3000 ms run as 600 ms
    widgettest::Host host;
    host.show();
    // The toast is made on the heap and deletes itself when its time is up; the QPointer then
    // becomes null, which the wait below relies on.
    QPointer<CWToastPopup> toast = new CWToastPopup(&host, QStringLiteral("Saved"), 3000);
    QPointer<QLabel> box = toast->label();
    ASSERT_TRUE(box);
    // The label is a child of the host, not of the toast, so it sits among the host's own widgets.
    EXPECT_EQ(box->parent(), &host);
    EXPECT_EQ(box->geometry(), CWToastPopup::boxFor(QStringLiteral("Saved")));

    QStringList styles;
    // Records the label's style sheet on each StyleChange event; returning false lets the event
    // through unchanged.
    struct Recorder : QObject {
        QStringList* styles;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::StyleChange)
                *styles << static_cast<QWidget*>(watched)->styleSheet();
            return false;
        }
    } recorder;
    recorder.styles = &styles;
    box->installEventFilter(&recorder);

    toast->showPopup();
    EXPECT_TRUE(box->isVisible());
    // Right after showPopup no fade step has run yet, so the label still has no style sheet.
    EXPECT_TRUE(box->styleSheet().isEmpty());
    // The 3000 ms display time runs as 600 ms under this scale. The wait ends once the toast has
    // deleted itself, and its label is gone with it, as the next line checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, zav::test::kEventWaitMs));
    EXPECT_TRUE(box.isNull());
    // The expected order is two semi-transparent backgrounds and then an opaque one, each with
    // white text and 5 px corners.
    const QString s1 = QStringLiteral("background:rgba(75, 75, 75, 150); color:rgb(255, 255, 255);border-radius: 5px;");
    const QString s2 = QStringLiteral("background:rgba(51, 51, 51, 150); color:rgb(255, 255, 255);border-radius: 5px;");
    const QString s3 = QStringLiteral("background:rgba(38, 38, 38, 255); color:rgb(255, 255, 255);border-radius: 5px;");
    styles.removeDuplicates();  // a style change may be reported more than once
    EXPECT_EQ(styles, (QStringList{s1, s2, s3}));
}

TEST(Toast, DefaultDisplayTimeIsFiveSeconds)
{
    widgettest::Host host;
    auto* toast = new CWToastPopup(&host, QStringLiteral("x"), 0);
    // A display time of 0 is replaced by 5000 ms, and a timer with that interval exists from
    // construction on.
    EXPECT_EQ(toast->displayTime(), 5000);
    EXPECT_EQ(timersWithInterval(toast, 5000).size(), 1);
    // The label's parent is the host, not the toast, so the test deletes both itself.
    delete toast->label();
    delete toast;
}

TEST(Toast, EmptyTextShowsNothingAndLeavesNothingBehind)
{
    widgettest::Host host;
    const int labelsBefore = host.findChildren<QLabel*>().size();
    QPointer<CWToastPopup> toast = new CWToastPopup(&host, QString(), 1000);
    // With empty text, no label is made at all.
    EXPECT_EQ(toast->label(), nullptr);
    toast->showPopup();
    // showPopup on an empty toast schedules the toast's own deletion; sending the posted
    // DeferredDelete events carries it out now, without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toast.isNull());
    // The host ends with the same number of labels it started with.
    EXPECT_EQ(host.findChildren<QLabel*>().size(), labelsBefore);
}

// The boxes of the toasts on screen in a host, by text.
QMultiMap<QString, QRect> shownToastBoxes(QWidget* host)
{
    // Keyed by text, so repeats of one text show up as a count above one. Only direct-child toasts
    // that the host's arranger reports as live and whose label is visible are included; waiting or
    // hidden toasts are left out.
    QMultiMap<QString, QRect> boxes;
    for (CWToastPopup* toast : host->findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly))
        if (ToastArranger::of(host)->isLive(toast) && toast->label() && toast->label()->isVisible())
            boxes.insert(toast->text(), toast->label()->geometry());
    return boxes;
}

void expectReadable(const QMultiMap<QString, QRect>& boxes)
{
    // Each box must start at row 40 or below, under the top bar, end by row 599 on the 600-row
    // screen, and overlap no other box.
    const QList<QRect> rects = boxes.values();
    for (int i = 0; i < rects.size(); ++i) {
        EXPECT_GE(rects[i].top(), 40) << "under the top bar";
        EXPECT_LE(rects[i].bottom(), 599);
        for (int j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j]))
                << boxes.keys()[i].toStdString() << " / " << boxes.keys()[j].toStdString();
    }
}

TEST(Toast, ATapUnderAShownToastReachesTheWidgetBelow)
{
    widgettest::Host host;
    // A button where toasts appear (the lower half: keyboard keys, Save).
    QPushButton below(QStringLiteral("Save"), &host);
    // The button covers rows 300 to 599, where toast boxes appear, since their tops are 405 plus
    // half their height.
    below.setGeometry(0, 300, 1024, 300);
    QSignalSpy clicked(&below, &QPushButton::clicked);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, zav::test::kEventWaitMs));

    auto* first = new CWToastPopup(&host, QStringLiteral("Alarm: EngineSpeed > 2000"), 1000);
    auto* second = new CWToastPopup(&host, QStringLiteral("Screen saved as shot.png"), 1000);
    first->showPopup();
    second->showPopup();
    for (CWToastPopup* toast : {first, second}) {
        const QPoint centre = toast->label()->geometry().center();
        ASSERT_TRUE(toast->label()->isVisible());
        // The centre is checked to be over the button first, so a missed click can only mean the
        // toast's label took the press.
        ASSERT_GE(centre.y(), 300);
        const int before = clicked.count();
        // Through the window, as a touch arrives.
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(clicked.count(), before + 1) << toast->text().toStdString();
    }
    // Expiring both toasts leaves no toast or label behind after the test.
    first->expirePopup();
    second->expirePopup();
}

TEST(Toast, ToastsThatMeetAreEachReadableAndRepeatsDoNotPileUp)
{
    widgettest::Host host;
    host.show();
    const QString alarm = QStringLiteral("Alarm: EngineSpeed > 2000");
    // Different texts at once: one box each, none over another, the first
    // where a lone toast goes.
    const QStringList texts = {alarm, QStringLiteral("import finished"),
                               QStringLiteral("ECU Data download failed: not a tar archive\nECU File ID : 3"),
                               QStringLiteral("Screen saved as shot.png")};
    // Four different texts, each shown at once.
    for (const QString& text : texts)
        (new CWToastPopup(&host, text, 5000))->showPopup();
    QMultiMap<QString, QRect> boxes = shownToastBoxes(&host);
    ASSERT_EQ(boxes.size(), texts.size());
    // The first text shown, the alarm, gets exactly the box boxFor gives it.
    EXPECT_EQ(boxes.value(alarm), CWToastPopup::boxFor(alarm));
    expectReadable(boxes);

    // The same alarm again and again: still one box, in its place, the
    // newest toast showing it at full strength.
    const QRect alarmBox = boxes.value(alarm);
    CWToastPopup* newest = nullptr;
    // Five more toasts with the alarm's text, each shown as it is made.
    for (int repeat = 0; repeat < 5; ++repeat) {
        newest = new CWToastPopup(&host, alarm, 5000);
        newest->showPopup();
    }
    boxes = shownToastBoxes(&host);
    // Repeats add no boxes: one alarm box, and the same total as before.
    EXPECT_EQ(boxes.count(alarm), 1);
    EXPECT_EQ(boxes.size(), texts.size());
    EXPECT_EQ(boxes.value(alarm), alarmBox);
    // The newest repeat shows its label in the alarm's existing place rather than a new one.
    EXPECT_EQ(newest->label()->geometry(), alarmBox);
    // It carries the opaque background, the last fade stage.
    EXPECT_TRUE(newest->label()->styleSheet().contains(QStringLiteral("rgba(38, 38, 38, 255)")));

    // More than the screen holds: the oldest give way, the rest stay readable.
    for (int i = 0; i < 12; ++i)
        (new CWToastPopup(&host, QStringLiteral("message %1\nsecond line").arg(i), 5000))->showPopup();
    boxes = shownToastBoxes(&host);
    // The newest of the twelve is still on screen; older ones may have given way.
    EXPECT_TRUE(boxes.contains(QStringLiteral("message 11\nsecond line")));
    // At least four boxes stay on screen.
    EXPECT_GE(boxes.size(), 4);
    expectReadable(boxes);

    for (CWToastPopup* toast : host.findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly))
        toast->expirePopup();
    // Sending the DeferredDelete events completes any deletion that expiring left scheduled, so
    // the checks below see the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.findChildren<CWToastPopup*>().isEmpty());
    // No label is left: each expired toast took its own with it.
    EXPECT_TRUE(host.findChildren<QLabel*>().isEmpty());
}

TEST(Toast, AnExpiredToastFreesItsPlace)
{
    widgettest::Host host;
    host.show();
    auto* a = new CWToastPopup(&host, QStringLiteral("first"), 1000);
    auto* b = new CWToastPopup(&host, QStringLiteral("second"), 1000);
    a->showPopup();
    b->showPopup();
    QPointer<QLabel> first = a->label();
    QPointer<QLabel> second = b->label();
    ASSERT_NE(first, second);
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    // expirePopup deletes the label at once: the QPointer is null without any event loop run in
    // between.
    a->expirePopup();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second.isNull());
    // The lone toast's place is free again.
    auto* c = new CWToastPopup(&host, QStringLiteral("third"), 1000);
    c->showPopup();
    // With a gone, c takes the lone toast's own place rather than one beside b.
    EXPECT_EQ(c->label()->geometry(), CWToastPopup::boxFor(QStringLiteral("third")));
    // A box taken off the screen frees its place as well.
    c->label()->hide();
    b->label()->hide();
    // Hidden labels no longer hold a place, so d also gets its own box.
    auto* d = new CWToastPopup(&host, QStringLiteral("fourth"), 1000);
    d->showPopup();
    EXPECT_EQ(d->label()->geometry(), CWToastPopup::boxFor(QStringLiteral("fourth")));
    b->expirePopup();
    c->expirePopup();
    d->expirePopup();
}

// The free place of a box whose own place is taken: the nearest free one of
// its column, the upper one at equal distance, none when nothing is free.
TEST(Toast, FreePlaceIsTheNearestFreeBoxOfItsColumn)
{
    // Bounds start below the 40-row top bar and end at row 599.
    const QRect bounds(0, 40, 1024, 560);   // below the top bar
    const QRect home(400, 434, 224, 59);    // a one-line toast's own place
    const QRect panel(297, 189, 430, 261);  // a popup's panel on a page: rows 189-449
    const QRect keyboard(0, 314, 1024, 286);
    struct Case {
        const char* name;
        QList<QRect> taken;
        int expectedTop;  // -1: no place
    };
    // Worked cases with a 59-row box and a 6-row gap: a panel at rows 189-449 overlaps the home
    // rows 434-492. Below it, the top is 449 + 6 + 1 = 456, 22 rows from 434, while above it would
    // be 189 - 6 - 59 = 124, 310 rows away, so below is chosen. With the panel at 170-430 and the
    // keyboard over 314-599 nothing fits below, so the top is 170 - 6 - 59 = 105.
    const Case kCases[] = {
        {"nothing taken", {}, 434},
        {"a panel beside the column", {QRect(0, 300, 300, 200)}, 434},
        {"a panel over its upper rows: just below it", {panel}, 449 + 6 + 1},
        {"a panel moved up and the keyboard: above the panel", {QRect(297, 170, 430, 261), keyboard}, 170 - 6 - 59},
        {"another toast there: the upper of two equal places", {home}, 434 - 6 - 59},
        {"a toast above it and one below", {home, QRect(400, 369, 224, 59)}, 434 + 59 + 6},
        {"the whole screen taken", {QRect(0, 40, 1024, 560)}, -1},
        {"free rows too few for the box", {QRect(0, 40, 1024, 400), QRect(0, 490, 1024, 110)}, -1},
    };
    // Another toast at home leaves 369 and 499 free, both 65 rows away, and the upper one is
    // chosen; with 369 taken too, 499 is the nearest. When too few rows are free, as with the 50
    // rows 440-489 against a 59-row box, the result is a null rect.
    for (const Case& c : kCases) {
        const QRect place = ToastArranger::freePlace(home, c.taken, bounds);
        if (c.expectedTop < 0) {
            EXPECT_TRUE(place.isNull()) << c.name;
            continue;
        }
        // The column is kept: only the top may differ from home.
        EXPECT_EQ(place, QRect(home.x(), c.expectedTop, home.width(), home.height())) << c.name;
        // Each taken rect is widened by kToastGap above and below, so a valid place must also keep
        // that gap from it.
        for (const QRect& taken : c.taken)
            EXPECT_FALSE(place.intersects(taken.adjusted(0, -ToastArranger::kToastGap, 0, ToastArranger::kToastGap)))
                << c.name;
    }
}

namespace {

// A window as the main window lays it out: the page area below the top bar,
// the on-screen keyboard over the window's lower rows.
struct ToastWindow {
    // Lays the window out as the main window does: a page below the 40-row top bar and the
    // keyboard as a direct child of the host.
    ToastWindow()
    {
        page.setParent(&host);
        page.setGeometry(0, 40, 1024, 560);
        keyboard = new CWVirtualKeyboard(&host);
        host.show();
    }
    // The boxes toasts must leave free, in the window.
    QList<QRect> openAreas() const
    {
        // Panel rects are mapped from popup to host coordinates, because toast boxes are in host
        // coordinates; a panel counts only while it is visible.
        QList<QRect> areas;
        for (const QWidget* panel : {message.findChild<QWidget*>(QStringLiteral("panMsgPopup")),
                                     question.findChild<QWidget*>(QStringLiteral("panPopup"))})
            if (panel->isVisible())
                areas << QRect(panel->mapTo(&host, QPoint(0, 0)), panel->size());
        // The keyboard is a direct child of the host, so its geometry is already in host
        // coordinates.
        if (keyboard->isVisible())
            areas << keyboard->geometry();
        return areas;
    }
    // Members are destroyed in reverse order of declaration: question and message go before page,
    // and page before host. Each stack widget thus leaves its parent before the parent could
    // delete it. The keyboard is on the heap and owned by host.
    widgettest::Host host;
    QWidget page;
    CWMsgPopup message{&page};
    CWQPopup question{&page};
    CWVirtualKeyboard* keyboard = nullptr;
};

// A three-line alarm text, so its box is taller than a one-line box.
const QString kAlarm = QStringLiteral("No.0\nEdge : OnTrue, Duration : 0ms\nEngineSpeed > 2000");

}  // namespace

// A repeating alarm and another notice while popups and the keyboard are
// open: every box stays clear of the open panels and the keys, the alarm
// shows once, and on a page with nothing open it stands in its own place.
TEST(Toast, NoBoxCoversAnOpenPanelOrTheKeyboard)
{
    struct Case {
        const char* name;
        bool message;
        bool question;
        bool keyboard;
    };
    // The cases cover each open area alone, the question popup together with the keyboard, and
    // nothing open at all.
    const Case kCases[] = {
        {"a page, nothing open", false, false, false}, {"message popup", true, false, false},
        {"question popup", false, true, false},        {"question popup and the keyboard", false, true, true},
        {"keyboard alone", false, false, true},
    };
    for (const Case& c : kCases) {
        ToastWindow window;
        window.message.setVisible(c.message);
        window.question.setVisible(c.question);
        window.keyboard->setVisible(c.keyboard);
        // Processing events lets the show and hide calls take effect before any toast is placed.
        QCoreApplication::processEvents();
        // Six alarm toasts and one other notice after the third, so two distinct texts are
        // expected on screen.
        for (int repeat = 0; repeat < 6; ++repeat) {
            (new CWToastPopup(&window.host, kAlarm, 5000))->showPopup();
            if (repeat == 2)
                (new CWToastPopup(&window.host, QStringLiteral("Screen saved as shot.png"), 5000))->showPopup();
            QCoreApplication::processEvents();
        }
        const QMultiMap<QString, QRect> boxes = shownToastBoxes(&window.host);
        EXPECT_EQ(boxes.count(kAlarm), 1) << c.name;
        EXPECT_EQ(boxes.size(), 2) << c.name;
        expectReadable(boxes);
        for (const QRect& box : boxes.values())
            for (const QRect& area : window.openAreas())
                EXPECT_FALSE(box.intersects(area))
                    << c.name << ": a box at y " << box.y() << " over the area at y " << area.y();
        // The alarm must stand in its own place only when nothing is open; otherwise it may have
        // been moved.
        if (!c.message && !c.question && !c.keyboard) {
            EXPECT_EQ(boxes.value(kAlarm), CWToastPopup::boxFor(kAlarm)) << c.name;
        }
    }
}

// A toast on screen moves out of a panel that opens over it and comes back
// to its place when the panel closes; its time runs on meanwhile.
TEST(Toast, MovesOutOfAPanelThatOpensOverItAndComesBack)
{
    ToastWindow window;
    auto* toast = new CWToastPopup(&window.host, QStringLiteral("Trigger info has been saved"), 5000);
    toast->showPopup();
    const QRect own = CWToastPopup::boxFor(toast->text());
    ASSERT_EQ(toast->label()->geometry(), own);
    window.message.setText(QStringLiteral("Connecting.."));
    // The message popup opens while the toast is already on screen.
    window.message.openPopup();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.openAreas().size(), 1);
    // Guards the scenario itself: without this overlap, the move checks below would prove nothing.
    ASSERT_TRUE(own.intersects(window.openAreas().first())) << "the panel opens over the toast's own place";
    EXPECT_TRUE(toast->label()->isVisible());
    EXPECT_FALSE(toast->label()->geometry().intersects(window.openAreas().first()));
    // The toast moves only up or down and keeps its column.
    EXPECT_EQ(toast->label()->x(), own.x());

    // Once the panel closes, the toast goes back to its own box and stays visible.
    window.message.hidePopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast->label()->geometry(), own);
    EXPECT_TRUE(toast->label()->isVisible());
    toast->expirePopup();
}

// With no free place left by the open areas a toast waits out of sight, its
// time not running, and shows for its whole time once an area closes. No
// more than kMaxWaitingToasts wait.
TEST(Toast, WaitsWhileNoPlaceIsFreeAndThenShowsForItsWholeTime)
{
    widgettest::Host host;
    QWidget cover(&host);
    cover.setGeometry(0, 0, 1024, 600);
    // Marking a full-screen widget to be kept uncovered leaves no free place anywhere in the host.
    ToastArranger::keepUncovered(&cover);
    host.show();
    QPointer<CWToastPopup> first = new CWToastPopup(&host, QStringLiteral("first"), 3000);
    first->showPopup();
    EXPECT_TRUE(ToastArranger::of(&host)->isWaiting(first));
    EXPECT_TRUE(first->label()->isHidden());
    // The display timer is not started while the toast waits, so its whole time is still to come.
    EXPECT_FALSE(timersWithInterval(first, 3000).first()->isActive());
    for (int i = 0; i < 12; ++i)
        (new CWToastPopup(&host, QStringLiteral("later %1").arg(i), 3000))->showPopup();
    // Toasts that gave way may have been scheduled for deletion; sending the DeferredDelete events
    // removes them before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int waiting = 0;
    for (CWToastPopup* toast : host.findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly))
        waiting += ToastArranger::of(&host)->isWaiting(toast) ? 1 : 0;
    // Waiting toasts are capped at kMaxWaitingToasts, and the oldest are the ones dropped.
    EXPECT_EQ(waiting, ToastArranger::kMaxWaitingToasts);
    EXPECT_TRUE(first.isNull()) << "the oldest waiting toast gave way";

    // Hiding the cover frees the screen, and the waiting toasts are placed once events are
    // processed.
    cover.hide();
    QCoreApplication::processEvents();
    QMultiMap<QString, QRect> boxes = shownToastBoxes(&host);
    EXPECT_TRUE(boxes.contains(QStringLiteral("later 11")));
    EXPECT_GE(boxes.size(), 4);
    expectReadable(boxes);
    for (CWToastPopup* toast : host.findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Toasts that are no longer live or are still waiting are skipped.
        if (!ToastArranger::of(&host)->isLive(toast) || ToastArranger::of(&host)->isWaiting(toast))
            continue;
        // Each toast now on screen has its display timer running.
        EXPECT_TRUE(timersWithInterval(toast, 3000).first()->isActive()) << toast->text().toStdString();
    }
    for (CWToastPopup* toast : host.findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly))
        toast->expirePopup();
}

// Each window has its own arranger: an area kept uncovered in one window
// leaves the toasts of another alone, and a marked widget that moves to
// another window is kept uncovered there.
TEST(Toast, EachWindowArrangesItsOwnToasts)
{
    widgettest::Host first;
    widgettest::Host second;
    QWidget page(&first);
    QWidget cover(&first);
    cover.setGeometry(0, 0, 1024, 600);
    ToastArranger::keepUncovered(&cover);
    first.show();
    second.show();
    // A widget inside a window shares that window's arranger, while separate windows get separate
    // arrangers.
    EXPECT_EQ(ToastArranger::of(&page), ToastArranger::of(&first));
    EXPECT_NE(ToastArranger::of(&first), ToastArranger::of(&second));

    auto* behind = new CWToastPopup(&first, QStringLiteral("in the first window"), 3000);
    auto* beside = new CWToastPopup(&second, QStringLiteral("in the second window"), 3000);
    behind->showPopup();
    beside->showPopup();
    // The cover in the first window keeps behind waiting, while beside, in the second window,
    // shows in its own box.
    EXPECT_TRUE(ToastArranger::of(&first)->isWaiting(behind));
    EXPECT_FALSE(ToastArranger::of(&second)->isWaiting(beside));
    EXPECT_TRUE(beside->label()->isVisible());
    EXPECT_EQ(beside->label()->geometry(), CWToastPopup::boxFor(beside->text()));

    // Moving the cover into the second window frees the first window's toast and makes the second
    // window's toast wait.
    cover.setParent(&second);
    cover.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ToastArranger::of(&first)->isWaiting(behind));
    EXPECT_TRUE(behind->label()->isVisible());
    EXPECT_EQ(behind->label()->geometry(), CWToastPopup::boxFor(behind->text()));
    EXPECT_TRUE(ToastArranger::of(&second)->isWaiting(beside));
    EXPECT_TRUE(beside->label()->isHidden());
    behind->expirePopup();
    beside->expirePopup();
}

// ---- CWQPopup, CWUpdatePopup -------------------------------------------------

TEST(QPopup, YesDisabledOnlyNoAnswersAndYesComesBack)
{
    widgettest::Host host;
    host.show();
    CWQPopup popup(&host);
    QSignalSpy confirmed(&popup, &CWQPopup::confirmed);
    QSignalSpy rejected(&popup, &CWQPopup::rejected);
    popup.setText(QStringLiteral("Info only"));
    popup.setYesEnabled(false);
    popup.showPopup();
    // click() on a disabled QPushButton does nothing, so no confirmed signal comes and the popup
    // stays open.
    button(&popup, "btnYes")->click();  // disabled: no effect
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_TRUE(popup.isVisible());
    button(&popup, "btnNo")->click();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_TRUE(popup.isHidden());
    // Answering re-enables Yes for the next question.
    EXPECT_TRUE(button(&popup, "btnYes")->isEnabled());
}

TEST(QPopup, OwnerMayAskAgainFromTheAnswerSlot)
{
    widgettest::Host host;
    host.show();
    CWQPopup popup(&host);
    int confirmations = 0;
    // The slot runs inside the click and asks a second question at once.
    QObject::connect(&popup, &CWQPopup::confirmed, [&] {
        ++confirmations;
        popup.setText(QStringLiteral("Second question"));
        popup.showPopup();
    });
    popup.showPopup();
    button(&popup, "btnYes")->click();
    EXPECT_EQ(confirmations, 1);
    // The popup is visible after the click, so it must hide itself before emitting confirmed;
    // hiding after the emit would close the second question.
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(label(&popup, "labMessage")->text(), QStringLiteral("Second question"));
}

TEST(UpdatePopup, OnlyReportsAnswers)
{
    widgettest::Host host;
    host.show();
    CWUpdatePopup popup(&host);
    QSignalSpy now(&popup, &CWUpdatePopup::updateNow);
    QSignalSpy cancel(&popup, &CWUpdatePopup::updateCancel);
    // A plain show(), as no showPopup is used for this popup.
    popup.show();
    button(&popup, "btnYes")->click();
    button(&popup, "btnYes")->click();
    EXPECT_EQ(now.count(), 2);
    // Yes only reports: the popup stays open, and each click emits again.
    EXPECT_TRUE(popup.isVisible());
    button(&popup, "btnNo")->click();
    EXPECT_EQ(cancel.count(), 1);
    // Unlike the message popup, this one lets presses pass on to its owner.
    EXPECT_FALSE(popup.testAttribute(Qt::WA_NoMousePropagation));
}

// ---- CWExitPopup -----------------------------------------------------------

TEST(ExitPopup, YesAnswersTheRequestAsksForPowerOffAndEndsTheLoop)
{
    // The shared status block, which is read and written by the exit popup.
    SHARED_STATUS_s* block = widgettest::statusBlock();
    widgettest::Host host;
    host.show();
    CWExitPopup popup(&host);
    QSignalSpy powerOff(&popup, &CWExitPopup::powerOffSignal);
    // A pending shutdown request, which the popup answers by setting it back to 0.
    block->shutdownRequest = 1;
    popup.showPopup();
    // The click is queued until the event loop runs, because OK ends the loop and
    // QCoreApplication::exit has no effect before exec starts.
    QTimer::singleShot(0, &popup, [&] { button(&popup, "btnOk")->click(); });
    QTimer guard;  // against a hang; stopped with this test
    guard.setSingleShot(true);
    // If OK fails to end the loop, the guard ends it with 7 after 5 s, so the test fails instead
    // of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    // exec returns the code passed to exit: 0 here, not the guard's 7.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(block->shutdownRequest, 0);
    EXPECT_EQ(powerOff.count(), 1);
    EXPECT_TRUE(popup.isHidden());
}

TEST(ExitPopup, CancelOnlyAnswersTheRequest)
{
    SHARED_STATUS_s* block = widgettest::statusBlock();
    widgettest::Host host;
    host.show();
    CWExitPopup popup(&host);
    QSignalSpy powerOff(&popup, &CWExitPopup::powerOffSignal);
    block->shutdownRequest = 1;
    popup.showPopup();
    // The button name is used as it appears in the form.
    button(&popup, "btnCancle")->click();
    EXPECT_EQ(block->shutdownRequest, 0);
    EXPECT_EQ(powerOff.count(), 0);
    EXPECT_TRUE(popup.isHidden());
}

TEST(ExitPopup, PowerOffTimerKinds)
{
    // Kinds 0 to 2 give 1, 3 and 5 minutes in milliseconds; kind 3 gives 0.
    EXPECT_EQ(CWExitPopup::powerOffIntervalMs(0), 60000);
    EXPECT_EQ(CWExitPopup::powerOffIntervalMs(1), 180000);
    EXPECT_EQ(CWExitPopup::powerOffIntervalMs(2), 300000);
    EXPECT_EQ(CWExitPopup::powerOffIntervalMs(3), 0);

    widgettest::Host host;
    CWExitPopup popup(&host);
    // Kind 3 starts no 3-minute timer.
    popup.startPowerOffTimer(3);
    EXPECT_TRUE(timersWithInterval(&popup, 180000).isEmpty());
    popup.startPowerOffTimer(1);
    ASSERT_EQ(timersWithInterval(&popup, 180000).size(), 1);
    EXPECT_TRUE(timersWithInterval(&popup, 180000).front()->isActive());
    // The timer repeats, so the request is sent again on every interval.
    EXPECT_FALSE(timersWithInterval(&popup, 180000).front()->isSingleShot());

    QSignalSpy sends(&popup, &CWExitPopup::reqSendToZavByte);
    // Invoking the slot directly stands for one timer step, which emits reqSendToZavByte once with
    // 9 and 1 as its two arguments.
    invoke(&popup, "poweroff_timeout");
    ASSERT_EQ(sends.count(), 1);
    EXPECT_EQ(sends.at(0).at(0).toInt(), 9);
    EXPECT_EQ(sends.at(0).at(1).value<quint8>(), 1);
}

TEST(ExitPopup, PowerOffTimerRepeatsInRealTime)
{
    ScopedTimeScale fast(0.0001);  // 3 min run as 18 ms
    widgettest::Host host;
    CWExitPopup popup(&host);
    QSignalSpy sends(&popup, &CWExitPopup::reqSendToZavByte);
    popup.startPowerOffTimer(1);
    // Two sends show that the timer repeats.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sends.count() >= 2; }, zav::test::kEventWaitMs));
}

// ---- CWShutdownAfterIgnitionOff ---------------------------------------------

class ShutdownPopup : public ::testing::Test {
protected:
    // The inputs are set before the popup is built, so it starts with them unknown; the popup is a
    // child of host, which deletes it.
    void SetUp() override
    {
        widgettest::statusBlock()->powerInputs = 0xFFFF;  // not yet known
        host.show();
        popup = new CWShutdownAfterIgnitionOff(&host);
    }
    QString text() const { return label(popup, "labText")->text(); }
    // Each call runs one one-second step of the countdown directly, without waiting on the timer.
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            invoke(popup, "powerOff");
    }

    widgettest::Host host;
    CWShutdownAfterIgnitionOff* popup = nullptr;  // child of host
};

TEST_F(ShutdownPopup, ChoiceZeroCountsDownSixtySeconds)
{
    QSignalSpy powerOff(popup, &CWShutdownAfterIgnitionOff::powerOffSignal);
    popup->setShutdownTime(0);
    // Choice 0 is 60 seconds; before any step, the text shows whole minutes only.
    EXPECT_EQ(text(), QStringLiteral("Shut down the device after 1min "));
    EXPECT_TRUE(popup->isHidden());
    popup->start();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->isCounting());
    tick();
    EXPECT_EQ(text(), QStringLiteral("Shut down the device after 59sec "));
    // After 59 steps, 1 second is left; the 60th step powers off and stops the countdown.
    tick(58);
    EXPECT_EQ(text(), QStringLiteral("Shut down the device after 1sec "));
    EXPECT_EQ(powerOff.count(), 0);
    tick();
    EXPECT_EQ(powerOff.count(), 1);
    EXPECT_TRUE(popup->isHidden());
    EXPECT_FALSE(popup->isCounting());
}

struct CountdownCase {
    int choice;
    int ticks;
    const char* expected;
};

TEST_F(ShutdownPopup, CountdownTextsForEachChoice)
{
    // Choice 1 is 300 s: after 1 step 299 remain, shown as 4min 59sec; after 239 steps 61 remain,
    // 1min 1sec; after 240 exactly 60 remain, and only seconds are shown. The minutes-only form
    // appears only before the first step: choice 3, 1200 s, shows 10min 0sec after 600 steps.
    const CountdownCase cases[] = {
        {1, 0, "Shut down the device after 5min "},
        {1, 1, "Shut down the device after 4min 59sec "},
        {1, 239, "Shut down the device after 1min 1sec "},
        {1, 240, "Shut down the device after 60sec "},
        {2, 0, "Shut down the device after 10min "},
        {2, 1, "Shut down the device after 9min 59sec "},
        {3, 0, "Shut down the device after 20min "},
        {3, 600, "Shut down the device after 10min 0sec "},
        {4, 0, "Shut down the device after 30min "},
        {4, 1, "Shut down the device after 29min 59sec "},
        {7, 0,
         "Do not have a secondary battery,\n shut down the device after 5min \n To continue using turn the ignition "
         "on"},
        {7, 299,
         "Do not have a secondary battery,\n shut down the device after 1sec \n To continue using turn the ignition "
         "on"},
    };
    for (const CountdownCase& c : cases) {
        popup->setShutdownTime(c.choice);
        popup->start();
        tick(c.ticks);
        EXPECT_EQ(text(), QString::fromUtf8(c.expected)) << "choice " << c.choice << " after " << c.ticks;
        // Stopping between cases lets each case start from a countdown that is not running.
        popup->stopCounting();
    }
}

TEST_F(ShutdownPopup, ChoiceSixPowersOffAtOnceWithoutShowing)
{
    QSignalSpy powerOff(popup, &CWShutdownAfterIgnitionOff::powerOffSignal);
    // Choice 6 powers off inside start, before anything is shown.
    popup->setShutdownTime(6);
    popup->start();
    EXPECT_EQ(powerOff.count(), 1);
    EXPECT_TRUE(popup->isHidden());
    EXPECT_FALSE(popup->isCounting());
}

TEST_F(ShutdownPopup, ChoiceFiveAsksAndWaits)
{
    QSignalSpy powerOff(popup, &CWShutdownAfterIgnitionOff::powerOffSignal);
    popup->setShutdownTime(5);
    // setShutdownTime alone sets the question text, before start is called.
    EXPECT_EQ(text(), QStringLiteral("Are you sure you want to quit?"));
    popup->start();
    EXPECT_TRUE(popup->isVisible());
    // Choice 5 runs no countdown; only the button leads to power-off.
    EXPECT_FALSE(popup->isCounting());
    button(popup, "btnOk")->click();
    EXPECT_EQ(powerOff.count(), 1);
    EXPECT_TRUE(popup->isHidden());
}

TEST_F(ShutdownPopup, HidingKeepsTheCountdownGoing)
{
    QSignalSpy powerOff(popup, &CWShutdownAfterIgnitionOff::powerOffSignal);
    popup->setShutdownTime(0);
    popup->start();
    tick(10);
    // Cancel hides the popup but leaves the countdown running, so 10 + 50 = 60 steps still reach
    // the end.
    button(popup, "btnCancle")->click();
    EXPECT_TRUE(popup->isHidden());
    EXPECT_TRUE(popup->isCounting());
    tick(50);
    EXPECT_EQ(powerOff.count(), 1);
}

TEST_F(ShutdownPopup, SettingWhileInputsUnknownDoesNotShow)
{
    popup->setShutdownTime(0);
    popup->start();
    tick(5);
    popup->setShutdownTime(1);  // inputs unknown: only choice, count and label
    // Setting a choice resets elapsed to 0 and total to that choice's seconds, 300 for choice 1.
    EXPECT_EQ(popup->elapsed(), 0);
    EXPECT_EQ(popup->total(), 300);
    EXPECT_EQ(text(), QStringLiteral("Shut down the device after 5min "));
    EXPECT_TRUE(popup->isCounting());  // the running countdown goes on against the new total
    tick();
    EXPECT_EQ(text(), QStringLiteral("Shut down the device after 4min 59sec "));
}

TEST_F(ShutdownPopup, SettingWithAccessoryOnShowsAndCounts)
{
    popup->hide();
    widgettest::statusBlock()->powerInputs = 0x0001;  // ACC on
    popup->setShutdownTime(2);
    // With inputs known and ACC on, setShutdownTime itself shows the popup and starts counting,
    // without a call to start.
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->isCounting());
    popup->setShutdownTime(5);
    // Choice 5 has no countdown, so switching to it stops the one running.
    EXPECT_FALSE(popup->isCounting());
    widgettest::statusBlock()->powerInputs = 0x0000;  // ACC off: nothing is shown
    popup->hide();
    popup->setShutdownTime(1);
    EXPECT_TRUE(popup->isHidden());
}

TEST_F(ShutdownPopup, UnknownChoiceEndsOnTheFirstTick)
{
    QSignalSpy powerOff(popup, &CWShutdownAfterIgnitionOff::powerOffSignal);
    // An unknown choice gives a total of 0, so the first step already reaches the end.
    popup->setShutdownTime(42);
    popup->start();
    EXPECT_EQ(popup->total(), 0);
    tick();
    EXPECT_EQ(powerOff.count(), 1);
}

TEST_F(ShutdownPopup, RetranslateEmptiesTheTextUntilTheNextTick)
{
    popup->setShutdownTime(0);
    popup->start();
    // retranslate empties the label; the next step writes the text again from the remaining time.
    popup->retranslate();
    EXPECT_TRUE(text().isEmpty());
    tick();
    EXPECT_EQ(text(), QStringLiteral("Shut down the device after 59sec "));
}

TEST_F(ShutdownPopup, CountdownRunsOnItsTimer)
{
    ScopedTimeScale fast(0.001);  // one-second ticks run as 1 ms
    // Built after the time scale is set, so its one-second timer runs scaled, which the fixture's
    // popup, built in SetUp, does not.
    auto* quick = new CWShutdownAfterIgnitionOff(&host);
    QSignalSpy powerOff(quick, &CWShutdownAfterIgnitionOff::powerOffSignal);
    quick->setShutdownTime(0);
    quick->start();
    // Sixty scaled steps take about 60 ms.
    ASSERT_TRUE(powerOff.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(powerOff.count(), 1);
    EXPECT_FALSE(quick->isCounting());
}

// ---- CWLoadingPopup and the overlays --------------------------------------------

TEST(LoadingPopup, PressOutsideStopsAndHides)
{
    widgettest::Host host;
    host.show();
    CWLoadingPopup popup(&host);
    popup.setText(QStringLiteral("Loading"));
    popup.showPopup();
    // showPopup starts the animation.
    EXPECT_EQ(popup.movie()->state(), QMovie::Running);
    // The panel edges are the same as the message popup's: 727, 410 counts as on the panel.
    press(&popup, QPoint(727, 410));  // panel corner: on the panel
    EXPECT_TRUE(popup.isVisible());
    press(&popup, QPoint(100, 100));
    EXPECT_TRUE(popup.isHidden());
    // A press outside both hides the popup and stops the animation.
    EXPECT_EQ(popup.movie()->state(), QMovie::NotRunning);
}

TEST(LoadingOverlay, FollowsTheServicesSignal)
{
    widgettest::Host host;
    host.show();
    cwPageLoading overlay(&host);
    EXPECT_TRUE(overlay.isHidden());
    // The overlay follows the ORVA singleton's loadingStateChange; false while hidden changes
    // nothing, and its text is not used.
    emit ORVA::getInstance()->loadingStateChange(false, QStringLiteral("ignored"));
    EXPECT_TRUE(overlay.isHidden());
    EXPECT_EQ(overlay.movie()->state(), QMovie::NotRunning);

    emit ORVA::getInstance()->loadingStateChange(true, QString());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.movie()->state(), QMovie::Running);
    // A null message leaves the overlay's message empty.
    EXPECT_TRUE(overlay.message().isEmpty());

    emit ORVA::getInstance()->loadingStateChange(true, QStringLiteral("Removing files"));
    EXPECT_EQ(overlay.message(), QStringLiteral("Removing files"));
    // Turning loading off hides the overlay and stops the movie.
    emit ORVA::getInstance()->loadingStateChange(false, QString());
    EXPECT_TRUE(overlay.isHidden());
    EXPECT_EQ(overlay.movie()->state(), QMovie::NotRunning);
    EXPECT_EQ(overlay.message(), QStringLiteral("Removing files"));  // left as it was
}

TEST(PowerOffAnimation, ShowsItselfWhenConstructed)
{
    // The capture is made before the animation, so the log line written when it is built is
    // caught.
    zav::test::MessageCapture log;
    widgettest::Host host;
    host.show();
    // Owned by the host; no showPopup call is needed, because the constructor shows the animation.
    auto* animation = new CWPagePowerOffAni(&host);
    EXPECT_TRUE(animation->isVisible());
    EXPECT_EQ(animation->movie()->state(), QMovie::Running);
    EXPECT_TRUE(log.contains(QStringLiteral("[UI]Power Off.")));
    // Both labels are compared exactly with the strings from the form.
    EXPECT_EQ(label(animation, "PwrOffTextLabel_1")->text(), QStringLiteral("시스템 종료 중입니다."));
    EXPECT_EQ(label(animation, "PwrOffTextLabel_2")->text(), QStringLiteral("잠시만 기다려 주세요."));
}

}  // namespace
