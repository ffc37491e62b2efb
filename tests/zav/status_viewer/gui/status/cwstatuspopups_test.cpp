// The measurement status popup and the device status popup: the frames they
// put on the command link and how long their busy overlays wait.

#include "gui/status/cwdevstatuspopup.h"
#include "gui/status/cwstatuspopup.h"
#include "status_test_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>

namespace {

// Fixture for CWStatusPopup: the popup is a child of the fixture's host and reads the zeroed
// status block, so every test starts with all three applications stopped and no frame counted as
// sent.
class MeasurementPopupTest : public statustest::StatusTest {
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        popup = new CWStatusPopup(&host);
        // Both host and popup are shown because QWidget::isVisible is true only when the widget
        // and all its ancestors are shown, and the checks on buttons and overlays depend on it.
        host.show();
        popup->show();
    }
    // Looks a button up by object name; findChild returns nullptr when nothing matches, and the
    // tests use the result directly, so each name passed here must exist in the popup.
    QPushButton* button(const char* name) const { return popup->findChild<QPushButton*>(QLatin1String(name)); }

    CWStatusPopup* popup = nullptr;
};

TEST_F(MeasurementPopupTest, EachButtonSendsItsCommand)
{
    struct Case {
        const char* button;
        bool running;  // the run flags before the press, so that the button shows
        QByteArray frame;
    };
    // Each Start row sends the same four bytes as its Stop row except the last, 0x01 against 0x00;
    // the first byte differs per application (0x02, 0x05, 0x06), and the trigger sends 0x03 with a
    // last byte of 0x00.
    const Case cases[] = {
        {"btnCCPStart", false, bytes({0x02, 0x00, 0x01, 0x01})},
        {"btnCCPStop", true, bytes({0x02, 0x00, 0x01, 0x00})},
        {"btnJ1979Start", false, bytes({0x05, 0x00, 0x01, 0x01})},
        {"btnJ1979Stop", true, bytes({0x05, 0x00, 0x01, 0x00})},
        {"btnDiagStart", false, bytes({0x06, 0x00, 0x01, 0x01})},
        {"btnDiagStop", true, bytes({0x06, 0x00, 0x01, 0x00})},
        {"btnCCPTrigger", true, bytes({0x03, 0x00, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        // One value for all three flags: false leaves every Start button showing, and true leaves
        // every Stop button showing and keeps the trigger enabled, since the trigger is enabled
        // only while CCP runs.
        block->ccpRunning = block->j1979Running = block->diagRunning = c.running ? 1 : 0;
        // The buttons follow the flags only after updateStatus reads the block again.
        popup->updateStatus();
        ASSERT_TRUE(button(c.button)->isVisible() && button(c.button)->isEnabled()) << c.button;
        // Discards whatever earlier presses queued, so the comparison below sees only this
        // button's frame.
        sentFrames();
        button(c.button)->click();
        EXPECT_EQ(sentFrames(), c.frame) << c.button;
    }
}

TEST_F(MeasurementPopupTest, AnUnansweredStartWaitsThreeRefreshesEveryTime)
{
    popup->updateStatus();
    // Two requests in a row: each time the overlay stays through three refreshes and is gone at
    // the fourth, so the countdown restarts with every press instead of carrying over from the
    // first.
    for (int request = 0; request < 2; ++request) {
        button("btnCCPStart")->click();
        for (int refresh = 1; refresh <= 3; ++refresh) {
            popup->updateStatus();
            EXPECT_TRUE(popup->isBusy(CWStatusPopup::AppCcp)) << request << refresh;
        }
        // A fourth refresh with the flag still 0: the request lapses, the overlay goes and Start
        // shows again.
        popup->updateStatus();
        EXPECT_FALSE(popup->isBusy(CWStatusPopup::AppCcp)) << request;
        EXPECT_TRUE(button("btnCCPStart")->isVisible());
    }
}

TEST_F(MeasurementPopupTest, AConfirmedRequestLeavesNoCountForTheNext)
{
    popup->updateStatus();
    button("btnJ1979Start")->click();
    popup->updateStatus();
    popup->updateStatus();
    block->j1979Running = 1;  // the engine follows after two refreshes
    // This third refresh sees the state the request asked for, so the request is confirmed before
    // its wait runs out: busy clears at once and Stop replaces Start.
    popup->updateStatus();
    EXPECT_FALSE(popup->isBusy(CWStatusPopup::AppJ1979));
    EXPECT_TRUE(button("btnJ1979Stop")->isVisible());
    EXPECT_FALSE(button("btnJ1979Start")->isVisible());

    // The next request waits its full three refreshes.
    button("btnJ1979Stop")->click();
    for (int refresh = 1; refresh <= 3; ++refresh) {
        popup->updateStatus();
        EXPECT_TRUE(popup->isBusy(CWStatusPopup::AppJ1979)) << refresh;
    }
}

TEST_F(MeasurementPopupTest, AChangeMadeWithoutThePopupDoesNotConfirmALaterRequest)
{
    popup->updateStatus();
    block->diagRunning = 1;  // started elsewhere
    // The popup sees diag running before any press of its own, so this change confirms nothing;
    // the overlay for the later Stop stays until the flag actually drops.
    popup->updateStatus();
    button("btnDiagStop")->click();
    popup->updateStatus();  // still running: the stop is not confirmed
    EXPECT_TRUE(popup->isBusy(CWStatusPopup::AppDiag));
    // The flag now drops to what the Stop asked for, so the next refresh confirms it and clears
    // busy before the three refreshes run out.
    block->diagRunning = 0;
    popup->updateStatus();
    EXPECT_FALSE(popup->isBusy(CWStatusPopup::AppDiag));
}

TEST_F(MeasurementPopupTest, TriggerOnlyWhileCcpRunsAndPressesOutsideClose)
{
    popup->updateStatus();
    // With the zeroed block CCP is stopped, so the trigger starts disabled.
    EXPECT_FALSE(button("btnCCPTrigger")->isEnabled());
    block->ccpRunning = 1;
    popup->updateStatus();
    EXPECT_TRUE(button("btnCCPTrigger")->isEnabled());

    // A press on the busy overlay does nothing; one on the panel closes.
    button("btnCCPStop")->click();
    // The Stop press has just put up the CCP overlay, found here by object name.
    QWidget* overlay = popup->findChild<QWidget*>(QStringLiteral("widg_ccploading"));
    ASSERT_TRUE(overlay->isVisible());
    widgettest::press(overlay, QPoint(5, 5));
    EXPECT_TRUE(popup->isVisible());
    widgettest::press(popup->findChild<QWidget*>(QStringLiteral("panDiag")), QPoint(5, 5));
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(MeasurementPopupTest, TriggerSaysWhatBecameOfThePressInBothLanguages)
{
    // Records each emission of the ORVA singleton's toast signal; the text and the duration are
    // its first two arguments.
    QSignalSpy toasts(ORVA::getInstance(), &ORVA::showPopupToast);
    block->ccpRunning = 1;
    popup->updateStatus();
    sentFrames();
    // No engine is connected here: the trigger waits in the link's queue.
    ASSERT_FALSE(ORVA::getInstance()->commandLink()->isConnected());
    struct Case {
        const char* catalogue;  // empty: the source texts
        const char* sent;
        const char* waiting;
    };
    const Case cases[] = {
        {"", "CCP/XCP trigger sent",
         "CCP/XCP trigger waits for the logger engine:\nit is sent when the engine connects"},
        {":/orva_lang_en.qm", "CCP/XCP trigger sent",
         "CCP/XCP trigger waits for the logger engine:\nit is sent when the engine connects"},
        {":/orva_lang_kr.qm", "CCP/XCP 트리거를 보냈습니다",
         "CCP/XCP 트리거가 로거 엔진을 기다립니다:\n엔진이 연결되면 보냅니다"},
    };
    for (const Case& c : cases) {
        QTranslator translator;
        // With an empty catalogue nothing is loaded, so the translator installed below translates
        // nothing and the source texts come back.
        if (*c.catalogue) {
            ASSERT_TRUE(translator.load(QLatin1String(c.catalogue)));
        }
        // Installed and removed on each pass so only one catalogue is active at a time;
        // QCoreApplication asks the most recently installed translator first, so one left
        // installed would change what the next case sees.
        QCoreApplication::installTranslator(&translator);
        EXPECT_EQ(CWStatusPopup::triggerFeedback(true), QString::fromUtf8(c.sent)) << c.catalogue;
        EXPECT_EQ(CWStatusPopup::triggerFeedback(false), QString::fromUtf8(c.waiting)) << c.catalogue;
        toasts.clear();
        // The frame still counts as sent, because sentFrames reads the link's queue, while the
        // toast carries the waiting text for kTriggerToastMs.
        button("btnCCPTrigger")->click();
        EXPECT_EQ(sentFrames(), bytes({0x03, 0x00, 0x01, 0x00})) << c.catalogue;
        ASSERT_EQ(toasts.count(), 1) << c.catalogue;
        EXPECT_EQ(toasts[0][0].toString(), QString::fromUtf8(c.waiting)) << c.catalogue;
        EXPECT_EQ(toasts[0][1].toInt(), CWStatusPopup::kTriggerToastMs);
        QCoreApplication::removeTranslator(&translator);
    }
    // Each press is answered: two presses, two toasts (the window shows an
    // equal text once).
    toasts.clear();
    button("btnCCPTrigger")->click();
    button("btnCCPTrigger")->click();
    EXPECT_EQ(toasts.count(), 2);
}

// The notes on the Start buttons an application folder does not allow, in
// both languages: each names its application as its button does and the
// file it misses as the folder holds it.
TEST_F(MeasurementPopupTest, StartNotesInBothLanguages)
{
    struct Case {
        const char* catalogue;  // empty: the source texts
        const char* ccp;
        const char* j1979;
        const char* diag;
    };
    const Case cases[] = {
        {"", "CCP/XCP Start unavailable: no ccpEvent.evt in the application folder",
         "J1979 Start unavailable: no j1979.dat in the application folder",
         "Diag Start unavailable: no diag.dat in the application folder"},
        {":/orva_lang_en.qm", "CCP/XCP Start unavailable: no ccpEvent.evt in the application folder",
         "J1979 Start unavailable: no j1979.dat in the application folder",
         "Diag Start unavailable: no diag.dat in the application folder"},
        {":/orva_lang_kr.qm", "CCP/XCP 시작 불가: 애플리케이션 폴더에 ccpEvent.evt 파일이 없습니다",
         "J1979 시작 불가: 애플리케이션 폴더에 j1979.dat 파일이 없습니다",
         "진단 시작 불가: 애플리케이션 폴더에 diag.dat 파일이 없습니다"},
    };
    // Marks two applications unavailable; the label checked below lists the CCP/XCP note and then
    // the Diag note, one per line, with no J1979 note.
    popup->setAppAvailable(1, false);
    popup->setAppAvailable(3, false);
    auto* label = popup->findChild<QLabel*>(QStringLiteral("labStartNotes"));
    for (const Case& c : cases) {
        QTranslator translator;
        if (*c.catalogue) {
            ASSERT_TRUE(translator.load(QLatin1String(c.catalogue)));
        }
        QCoreApplication::installTranslator(&translator);
        EXPECT_EQ(CWStatusPopup::startUnavailableNote(CWStatusPopup::AppCcp), QString::fromUtf8(c.ccp));
        EXPECT_EQ(CWStatusPopup::startUnavailableNote(CWStatusPopup::AppJ1979), QString::fromUtf8(c.j1979));
        EXPECT_EQ(CWStatusPopup::startUnavailableNote(CWStatusPopup::AppDiag), QString::fromUtf8(c.diag));
        // The language change retranslates the popup: the notes follow.
        popup->retranslate();
        // The notes are joined by a single newline, with none after the last.
        EXPECT_EQ(label->text(), QString::fromUtf8(c.ccp) + QLatin1Char('\n') + QString::fromUtf8(c.diag))
            << c.catalogue;
        QCoreApplication::removeTranslator(&translator);
    }
}

// nextTestName adds one to the trailing digits and keeps their width: test009 gives test010, while
// test999, a9 and 9999999 wrap to 1 padded to the same width instead of growing. The minus in
// run_-12 stays in the prefix, so run_-13 follows. The refused rows are a name without digits, the
// empty name, test0001, a space, the escaped bytes and a semicolon.
TEST(TestNames, SplitAndNext)
{
    struct Case {
        const char* name;
        bool valid;
        const char* next;
    };
    const Case cases[] = {
        {"test001", true, "test002"}, {"test009", true, "test010"}, {"test999", true, "test001"}, {"a9", true, "a1"},
        {"9999999", true, "0000001"}, {"run_-12", true, "run_-13"}, {"test", false, ""},          {"", false, ""},
        {"test0001", false, ""},      {"te st1", false, ""},        {"t\xC3\xA9st1", false, ""},  {"t;rm1", false, ""},
    };
    for (const Case& c : cases) {
        TestName split;
        ASSERT_EQ(splitTestName(QString::fromUtf8(c.name), &split), c.valid) << c.name;
        // nextTestName is called only on a name that splitTestName accepted.
        if (c.valid) {
            EXPECT_EQ(nextTestName(split), QLatin1String(c.next)) << c.name;
        }
    }
}

// Fixture for CWDevStatusPopup, set up like the measurement fixture; field() is the test name
// edit.
class DevicePopupTest : public statustest::StatusTest {
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        popup = new CWDevStatusPopup(&host);
        host.show();
        popup->show();
    }
    QPushButton* button(const char* name) const { return popup->findChild<QPushButton*>(QLatin1String(name)); }
    QLineEdit* field() const { return popup->findChild<QLineEdit*>(QStringLiteral("lineEdit")); }

    CWDevStatusPopup* popup = nullptr;
};

TEST_F(DevicePopupTest, PauseSendsItsFrameAndEachWaitCountsAfresh)
{
    // Reports collection as not paused, so the button reads Running and a press asks to pause with
    // a last byte of 0x01.
    popup->updateCollectPause(false);
    EXPECT_EQ(button("btnCollectPause")->text(), QStringLiteral("Running\n\n"));
    button("btnCollectPause")->click();
    EXPECT_EQ(sentFrames(), bytes({0x0B, 0x00, 0x01, 0x01}));
    // The engine does not follow: four refreshes with the overlay, gone at the fifth.
    for (int refresh = 1; refresh <= 4; ++refresh) {
        popup->updateCollectPause(false);
        EXPECT_TRUE(popup->isBusy()) << refresh;
    }
    popup->updateCollectPause(false);
    // Once the wait lapses, requestedPause goes back to false, so a later pause report would not
    // count as an answer to this press.
    EXPECT_FALSE(popup->isBusy());
    EXPECT_FALSE(popup->requestedPause());

    // A request the engine follows after two refreshes, then one it ignores:
    // the second waits its full four refreshes.
    button("btnCollectPause")->click();
    popup->updateCollectPause(false);
    popup->updateCollectPause(false);
    // A paused report while the overlay is up confirms the request: busy clears at once and the
    // button flips to Stopped.
    popup->updateCollectPause(true);
    EXPECT_FALSE(popup->isBusy());
    EXPECT_EQ(button("btnCollectPause")->text(), QStringLiteral("Stopped\n\n"));
    button("btnCollectPause")->click();
    // sentFrames was not called after the earlier press, so both frames come back together: the
    // pause ending in 0x01 and the resume ending in 0x00.
    EXPECT_EQ(sentFrames(), bytes({0x0B, 0x00, 0x01, 0x01, 0x0B, 0x00, 0x01, 0x00}));
    for (int refresh = 1; refresh <= 4; ++refresh) {
        popup->updateCollectPause(true);
        EXPECT_TRUE(popup->isBusy()) << refresh;
    }
    popup->updateCollectPause(true);
    EXPECT_FALSE(popup->isBusy());
}

TEST_F(DevicePopupTest, TestStartAndStopCarryTheNameAndNumberOn)
{
    ASSERT_EQ(field()->text(), QStringLiteral("test001"));
    button("btnToggleTest")->click();
    // The field text follows as raw bytes after a fourth byte of 0x01 for start; the third byte is
    // one more than the name's length in both cases shown, 8 for the seven characters of test001
    // and 3 for a9 below.
    EXPECT_EQ(sentFrames(), bytes({0x27, 0x00, 0x08, 0x01, 't', 'e', 's', 't', '0', '0', '1'}));
    EXPECT_TRUE(popup->isTestRunning());
    EXPECT_FALSE(field()->isEnabled());
    // Stop sends the same name with 0x02, then advances the field to the next name and enables it
    // again.
    button("btnToggleTest")->click();
    EXPECT_EQ(sentFrames(), bytes({0x27, 0x00, 0x08, 0x02, 't', 'e', 's', 't', '0', '0', '1'}));
    EXPECT_EQ(field()->text(), QStringLiteral("test002"));
    EXPECT_TRUE(field()->isEnabled());

    field()->setText(QStringLiteral("test999"));
    button("btnToggleTest")->click();
    // A start and stop with test999 wrap the number back to test001.
    button("btnToggleTest")->click();
    EXPECT_EQ(field()->text(), QStringLiteral("test001"));
    // Drops those two frames so the refused-name check starts from an empty queue tail.
    sentFrames();

    // A refused name: a toast, nothing sent, the test state unchanged.
    QSignalSpy toasts(ORVA::getInstance(), &ORVA::showPopupToast);
    // test has no trailing digits, so splitTestName refuses it.
    field()->setText(QStringLiteral("test"));
    button("btnToggleTest")->click();
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_TRUE(sentFrames().isEmpty());
    EXPECT_FALSE(popup->isTestRunning());
    field()->setText(QStringLiteral("a9"));
    button("btnToggleTest")->click();
    EXPECT_EQ(sentFrames(), bytes({0x27, 0x00, 0x03, 0x01, 'a', '9'}));
}

}  // namespace
