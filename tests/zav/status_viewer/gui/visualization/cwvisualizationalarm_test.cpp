// The alarm setting page: composing an expression with the keypad and the
// signal buttons, saving it into triggerInfo.xml, the read-only policy
// events, the single-signal rule and the confirmation flows.

#include "gui/visualization/cwalarmexpr.h"
#include "support/event_wait.h"
#include "gui/visualization/cwvisualizationalarm.h"
#include "gui/popup/cwqpopup.h"
#include "gui/virtualKeyboard/cwvkbutton.h"
#include "viz_test_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QDomDocument>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <functional>

namespace {

// Fixture that builds preset "P" with three graphs, but plots only graphs 0 and 1, so the alarm
// page lists signal buttons just for those two. Graph 1's name is 61 characters long, one past the
// 60 that the first test expects to be kept before "..." is added.
class AlarmPageTest : public viztest::VizTest {
protected:
    void SetUp() override
    {
        VizTest::SetUp();
        // The preset name is set before its graph info so that the graphs and chart keys below
        // attach to "P". loadAlarmPage runs last, after the host is shown, so the page is built
        // from this state.
        hub->setPresetName(QStringLiteral("P"));
        QMap<int, GraphInfo> graphs;
        graphs[0].signalName = QStringLiteral("Speed");
        graphs[1].signalName = QString(61, QLatin1Char('x'));
        graphs[2].signalName = QStringLiteral("NotPlotted");
        hub->setPresetGraphInfo(QStringLiteral("P"), graphs, false);
        hub->addChartSignalKey(0);
        hub->addChartSignalKey(1);
        host.show();
        page->loadAlarmPage();
    }

    // Clicks a keypad key by its index in page->keys(). The indices are the constants below, e.g.
    // k1 = 8 and kApply = 23.
    void press(int key) { QTest::mouseClick(page->keys().at(key), Qt::LeftButton); }
    // Linear search by exact button text. It returns nullptr when no button matches, which the
    // tests use to assert that a signal is absent.
    QPushButton* signalButton(const QString& text) const
    {
        for (QPushButton* button : page->signalButtons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    // Looks a widget up by type and objectName. findChild gives nullptr when no child of that type
    // has that name.
    template <class T>
    T* child(const char* name) const
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    // True if at least one keypad key is enabled. The read-only checks use false here to mean
    // every key is disabled.
    bool anyKeyEnabled() const
    {
        for (CWVKButton* key : page->keys()) {
            if (key->isEnabled())
                return true;
        }
        return false;
    }

    widgettest::Host host;
    // host is declared before page, so it already exists when the page is constructed with it as
    // parent. Qt's parent ownership then deletes the page with the host.
    CWVisualizationAlarm* page = new CWVisualizationAlarm(&host);
    // The spy lives as long as the fixture, so it records every toast from construction on. The
    // tests read last() for the most recent message.
    QSignalSpy toasts{ORVA::getInstance(), &ORVA::showPopupToast};
};

// Keypad indices.
constexpr int k1 = 8, k0 = 12, kGreater = 17, kBack = 22, kApply = 23, kDot = 13, kAnd = 11;

}  // namespace

// Graph 2 was never added as a chart key, so only two buttons exist. The long name shows as 60 'x'
// followed by "...".
TEST_F(AlarmPageTest, SignalButtonsListOnlyPlottedSignalsWithLongNamesCut)
{
    ASSERT_EQ(page->signalButtons().size(), 2);
    EXPECT_NE(signalButton(QStringLiteral("Speed")), nullptr);
    EXPECT_NE(signalButton(QString(60, QLatin1Char('x')) + QStringLiteral("...")), nullptr);
    EXPECT_EQ(signalButton(QStringLiteral("NotPlotted")), nullptr);
}

TEST_F(AlarmPageTest, KeysComposeSpeedGreaterThan100AndApplyWritesTheTriggerFile)
{
    QSignalSpy changed(page, &CWVisualizationAlarm::triggerSettingChanged);
    // Before any input, Apply is usable, but the comparison key needs a signal on its left.
    EXPECT_TRUE(page->keys().at(kApply)->isEnabled());  // an empty expression is complete
    EXPECT_FALSE(page->keys().at(kGreater)->isEnabled());
    signalButton(QStringLiteral("Speed"))->click();
    EXPECT_TRUE(page->keys().at(kGreater)->isEnabled());
    // Right after a signal, a digit is not accepted; an operator must come first.
    EXPECT_FALSE(page->keys().at(k1)->isEnabled());
    press(kGreater);
    press(k1);
    press(k0);
    press(k0);
    // Three items rather than five: the keys 1, 0, 0 accumulate into a single number item "100".
    const QStack<_ExprItem> items = *page->editor()->getExprItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].type, TE_SIGNAL);
    // The signal item carries the graph index, 0 for "Speed", not its name.
    EXPECT_EQ(items[0].data.toInt(), 0);
    EXPECT_EQ(items[1].data.toString(), QStringLiteral(">"));
    EXPECT_EQ(items[2].data.toString(), QStringLiteral("100"));
    EXPECT_TRUE(page->keys().at(kApply)->isEnabled());
    EXPECT_TRUE(page->keys().at(kAnd)->isEnabled());

    // These controls are set before Apply so the saved event carries enabled, beep, edge index 0
    // and a duration of 250.
    child<QCheckBox>("chkEvtToggle")->setChecked(true);
    child<QCheckBox>("chkBeep")->setChecked(true);
    child<QComboBox>("cmbEdgeType")->setCurrentIndex(0);
    child<QLineEdit>("edtDuration")->setText(QStringLiteral("250"));
    press(kApply);
    ASSERT_EQ(changed.size(), 1);
    // The signal's first argument is a bool, true here after a successful save.
    EXPECT_TRUE(changed.first().at(0).toBool());
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last().at(0).toString(), QStringLiteral("Trigger info has been saved"));

    // The file, checked by xmllint and read back.
    const QString path = appFile(QStringLiteral("triggerInfo.xml"));
    // xmllint --noout exits with 0 only for well-formed XML. On failure its stderr is printed with
    // the assertion.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    ASSERT_TRUE(lint.waitForFinished(zav::test::kEventWaitMs));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // Clearing first makes the values below come from the file just written rather than from what
    // the hub held in memory.
    hub->clearAlarmInfo();
    hub->loadAlarmInfo();
    const _STAlarmSetting stored = hub->getAlarmEvent(0);
    EXPECT_TRUE(stored.enabled);
    EXPECT_TRUE(stored.beep);
    EXPECT_EQ(stored.edgeMode, 0);
    EXPECT_EQ(stored.durationVal, 250);
    ASSERT_EQ(stored.expr.size(), 3);
    EXPECT_EQ(stored.expr[0].data.toInt(), 0);
    EXPECT_EQ(stored.expr[1].data.toString(), QStringLiteral(">"));
    EXPECT_EQ(stored.expr[2].data.toString(), QStringLiteral("100"));
    EXPECT_TRUE(hub->getAlarmSetting().enabled);  // saving switches the preset's triggers on
}

// Apply when the trigger file cannot be written: the page never says the
// settings were saved, and the user is told they were not.
TEST_F(AlarmPageTest, AnApplyThatCannotBeStoredIsToldAndNeverCalledSaved)
{
    // The trigger file is replaced by a directory at the same path, so the page's write has to
    // fail.
    const QString path = appFile(QStringLiteral("triggerInfo.xml"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file was: nothing can be written there
    child<QCheckBox>("chkEvtToggle")->setChecked(true);
    press(kApply);
    QStringList told;
    for (const QList<QVariant>& toast : toasts)
        told << toast.at(0).toString();
    EXPECT_FALSE(told.contains(QStringLiteral("Trigger info has been saved"))) << told.join('|').toStdString();
    EXPECT_TRUE(
        told.contains(QStringLiteral("The change was not saved:\ntriggerInfo.xml is damaged or cannot be written")))
        << told.join('|').toStdString();
    // The directory is removed so it does not stay behind at the trigger file's path.
    ASSERT_TRUE(QDir(path).removeRecursively());
}

// Event 8 comes from a policy. Selecting it shows its stored values, but every input is disabled.
TEST_F(AlarmPageTest, PolicyEventsAreReadOnly)
{
    _STAlarmPreset policy;
    _STAlarmSetting event;
    event.enabled = true;
    // Edge mode 2 is expected to reappear as combo index 2 once event 8 is shown.
    event.edgeMode = 2;
    event.expr.push(_ExprItem{TE_SIGNAL, 3, 0});
    policy.events.insert(8, event);
    hub->loadPolicyAlarmInfo(policy);
    child<QComboBox>("cmbEvtNum")->setCurrentIndex(8);
    EXPECT_EQ(page->currentEvent(), 8);
    EXPECT_TRUE(child<QCheckBox>("chkEvtToggle")->isChecked());
    EXPECT_EQ(child<QComboBox>("cmbEdgeType")->currentIndex(), 2);
    EXPECT_FALSE(anyKeyEnabled());
    for (const char* name : {"cmbDuration", "cmbEdgeType", "edtDuration", "chkBeep", "chkEvtToggle"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    for (QPushButton* button : page->signalButtons())
        EXPECT_FALSE(button->isEnabled());
    // Back on an ordinary event, the keys and controls are enabled again.
    child<QComboBox>("cmbEvtNum")->setCurrentIndex(0);
    EXPECT_TRUE(anyKeyEnabled());
    EXPECT_TRUE(child<QWidget>("chkBeep")->isEnabled());
}

// An expression of one signal forces edge index 2 and a duration of "0", and locks the edge and
// duration controls.
TEST_F(AlarmPageTest, OneSignalAloneFiresOnChangeOnly)
{
    signalButton(QStringLiteral("Speed"))->click();
    EXPECT_EQ(child<QComboBox>("cmbEdgeType")->currentIndex(), 2);
    EXPECT_EQ(child<QLineEdit>("edtDuration")->text(), QStringLiteral("0"));
    for (const char* name : {"cmbEdgeType", "edtDuration", "cmbDuration"})
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    press(kApply);
    // The lone signal is stored as a one-item expression.
    EXPECT_EQ(hub->getAlarmEvent(0).expr.size(), 1);

    // Loaded again, the controls stay enabled until the next input; another
    // edge mode is refused on Apply.
    page->resetExpression();
    page->loadAlarmPage();
    EXPECT_TRUE(child<QWidget>("cmbEdgeType")->isEnabled());
    child<QComboBox>("cmbEdgeType")->setCurrentIndex(0);
    press(kApply);
    EXPECT_EQ(toasts.last().at(0).toString(), QStringLiteral("You should be select OnChange for use only one signal"));
    // The refusal leaves the stored edge mode at 2.
    EXPECT_EQ(hub->getAlarmEvent(0).edgeMode, 2);
}

TEST_F(AlarmPageTest, EditModeChangesTheSelectedItemAndDisablesApply)
{
    signalButton(QStringLiteral("Speed"))->click();
    press(kGreater);
    press(k1);
    auto* overlay = child<CWAlarmExpr>("expressionContents");
    // grab() forces a paint, which fills hitList with one rectangle per drawn item. The three
    // items are Speed, ">" and "1".
    overlay->grab();  // paints now, as a screen update would
    const auto hits = overlay->hitList();
    ASSERT_EQ(hits.size(), 3);
    // Pressing 2 px inside the top-left corner of the third rectangle selects the number "1" for
    // editing.
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(hits[2].left + 2, hits[2].top + 2));
    EXPECT_TRUE(page->isEditMode());
    EXPECT_FALSE(page->keys().at(kApply)->isEnabled());
    // While an item is selected, Apply is disabled.
    EXPECT_TRUE(page->keys().at(kDot)->isEnabled());  // a number without "." takes one
    // Keys edit the selected item in place: "1" plus 0 gives "10", and Back removes its last
    // character, giving "1".
    press(k0);
    EXPECT_EQ(page->editor()->getExprItems()->at(2).data.toString(), QStringLiteral("10"));
    press(kBack);
    EXPECT_EQ(page->editor()->getExprItems()->at(2).data.toString(), QStringLiteral("1"));
    // The press at (600, 200) is expected to land on no item, which ends edit mode.
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(600, 200));
    EXPECT_FALSE(page->isEditMode());
    EXPECT_TRUE(page->keys().at(kApply)->isEnabled());
}

TEST_F(AlarmPageTest, ChangingTheEventAsksBeforeDroppingEdits)
{
    auto* events = child<QComboBox>("cmbEvtNum");
    // Nothing changed: switches at once.
    events->setCurrentIndex(1);
    EXPECT_EQ(page->currentEvent(), 1);
    EXPECT_FALSE(page->popup()->isVisible());

    // A change, then OK: saved first, then switched.
    child<QCheckBox>("chkBeep")->setChecked(true);
    events->setCurrentIndex(2);
    ASSERT_TRUE(page->popup()->isVisible());
    EXPECT_EQ(page->currentEvent(), 1);
    // Emitting confirmed() stands for pressing OK. Event 1 is saved with beep on before the page
    // moves to event 2.
    emit page->popup()->confirmed();
    EXPECT_EQ(page->currentEvent(), 2);
    EXPECT_TRUE(hub->getAlarmEvent(1).beep);

    // A change, then No: dropped, switched, told.
    child<QCheckBox>("chkBeep")->setChecked(true);
    events->setCurrentIndex(3);
    ASSERT_TRUE(page->popup()->isVisible());
    // Emitting rejected() drops the beep change, still switches to event 3 and shows a toast.
    // Event 2 keeps beep off.
    emit page->popup()->rejected();
    EXPECT_EQ(toasts.last().at(0).toString(), QStringLiteral("Do not store the trigger info"));
    EXPECT_EQ(page->currentEvent(), 3);
    EXPECT_FALSE(hub->getAlarmEvent(2).beep);
}

// "Speed >" has no right-hand side, so switching events is refused. Both the page and the selector
// stay on event 0.
TEST_F(AlarmPageTest, AnIncompleteExpressionKeepsTheEventOnScreen)
{
    auto* events = child<QComboBox>("cmbEvtNum");
    signalButton(QStringLiteral("Speed"))->click();
    press(kGreater);
    events->setCurrentIndex(5);
    EXPECT_EQ(toasts.last().at(0).toString(), QStringLiteral("Do not save because the expression is not vaild"));
    EXPECT_EQ(page->currentEvent(), 0);
    EXPECT_EQ(events->currentIndex(), 0);  // the selector shows the event still being edited
    // Adding "1" completes the expression. Apply then stores three items in event 0, and event 5
    // stays empty.
    press(k1);
    press(kApply);
    EXPECT_EQ(hub->getAlarmEvent(0).expr.size(), 3);
    EXPECT_TRUE(hub->getAlarmEvent(5).expr.isEmpty());
}

TEST_F(AlarmPageTest, LeavingWithEditsAsksFirst)
{
    QSignalSpy leave(page, &CWVisualizationAlarm::leaveAlarmPage);
    // requestLeave returns false when it emits leaveAlarmPage at once, and true when it opens the
    // popup and waits.
    EXPECT_FALSE(page->requestLeave());  // nothing changed: leaves at once
    EXPECT_EQ(leave.size(), 1);

    child<QCheckBox>("chkEvtToggle")->setChecked(true);
    EXPECT_TRUE(page->requestLeave());
    EXPECT_EQ(leave.size(), 1);
    // OK saves the enabled flag, then leaves, so the leave count goes from 1 to 2.
    emit page->popup()->confirmed();
    EXPECT_EQ(leave.size(), 2);
    EXPECT_TRUE(hub->getAlarmEvent(0).enabled);

    child<QCheckBox>("chkBeep")->setChecked(true);
    EXPECT_TRUE(page->requestLeave());
    // Rejecting still leaves, making 3 leaves, but the beep change is not stored.
    emit page->popup()->rejected();
    EXPECT_EQ(leave.size(), 3);
    EXPECT_FALSE(hub->getAlarmEvent(0).beep);
}

TEST_F(AlarmPageTest, DurationTakesOnlyIntegersUpTo99999)
{
    auto* duration = child<QLineEdit>("edtDuration");
    duration->clear();
    // Typing 123456 keeps only the first five digits, 12345, because the value cannot exceed
    // 99999.
    QTest::keyClicks(duration, QStringLiteral("123456"));
    EXPECT_EQ(duration->text(), QStringLiteral("12345"));
    duration->clear();
    // For "-1a", the minus sign and the letter are refused and only "1" remains.
    QTest::keyClicks(duration, QStringLiteral("-1a"));
    EXPECT_EQ(duration->text(), QStringLiteral("1"));
}

TEST_F(AlarmPageTest, TheEdgeChosenBeforeTypingComesBackOnceTheExpressionGrowsPastOneSignal)
{
    auto* edge = child<QComboBox>("cmbEdgeType");
    auto* duration = child<QLineEdit>("edtDuration");
    // The edge index and duration are chosen while the expression is still empty.
    edge->setCurrentIndex(0);  // "OnTrue", chosen before the expression
    duration->setText(QStringLiteral("250"));

    signalButton(QStringLiteral("Speed"))->click();  // a lone signal fires on its changes
    EXPECT_EQ(edge->currentIndex(), 2);
    EXPECT_EQ(duration->text(), QStringLiteral("0"));
    EXPECT_FALSE(edge->isEnabled());

    // One operator after the signal brings back index 0 and "250". Backspacing to the lone signal
    // forces index 2 again.
    press(kGreater);  // no longer a lone signal: the user's choice again
    EXPECT_EQ(edge->currentIndex(), 0);
    EXPECT_EQ(duration->text(), QStringLiteral("250"));
    EXPECT_TRUE(edge->isEnabled());
    press(kBack);  // back to the lone signal, and on again
    EXPECT_EQ(edge->currentIndex(), 2);
    press(kGreater);
    for (int key : {k1, k0, k0, k0})
        press(key);
    EXPECT_EQ(edge->currentIndex(), 0);
    press(kApply);
    // The stored event keeps the user's OnTrue edge and 250 duration, not the lone-signal
    // defaults.
    EXPECT_EQ(hub->getAlarmEvent(0).edgeMode, 0);
    EXPECT_EQ(hub->getAlarmEvent(0).durationVal, 250);
}

TEST_F(AlarmPageTest, RightAfterSavingLeavingAsksNothing)
{
    // Ways of composing the event before Apply, each followed by Back.
    struct Case {
        const char* how;
        std::function<void()> compose;
    };
    auto* overlay = child<CWAlarmExpr>("expressionContents");
    // Each case composes event 0 a different way. After Apply, leaving must not ask, because
    // nothing remains unsaved.
    const Case cases[] = {
        {"keys only",
         [&] {
             signalButton(QStringLiteral("Speed"))->click();
             press(kGreater);
             for (int key : {k1, k0, k0, k0})
                 press(key);
         }},
        {"a number edited in place",
         [&] {
             signalButton(QStringLiteral("Speed"))->click();
             press(kGreater);
             press(k1);
             overlay->grab();
             const auto hits = overlay->hitList();
             QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(hits[2].left + 2, hits[2].top + 2));
             press(k0);
             QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(600, 200));
         }},
        {"the hold time typed as the on-screen keyboard types",
         [&] {
             signalButton(QStringLiteral("Speed"))->click();
             press(kGreater);
             press(k1);
             auto* duration = child<QLineEdit>("edtDuration");
             duration->clear();
             // Each character is sent as an input-method commit, the way the on-screen keyboard
             // types, rather than as key presses.
             for (QChar ch : QStringLiteral("75")) {
                 QInputMethodEvent event(QString(), {});
                 event.setCommitString(QString(ch));
                 QCoreApplication::sendEvent(duration, &event);
             }
         }},
        {"a lone signal", [&] { signalButton(QStringLiteral("Speed"))->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Resetting and reloading start every case from an empty expression on event 0.
        page->resetExpression();
        page->loadAlarmPage();
        child<QCheckBox>("chkEvtToggle")->setChecked(true);
        c.compose();
        press(kApply);
        // ASSERT stops a case whose save failed, since the leave check after it would be
        // meaningless.
        ASSERT_EQ(toasts.last().at(0).toString(), QStringLiteral("Trigger info has been saved"));
        QSignalSpy leave(page, &CWVisualizationAlarm::leaveAlarmPage);
        EXPECT_FALSE(page->requestLeave());
        EXPECT_EQ(leave.size(), 1);
        EXPECT_FALSE(page->popup()->isVisible());
        hub->setAlarmEventSetting(0, nullptr, true);
    }
}

// The policy event ends in "AND" and so is incomplete. Because it is read-only, it must not
// trigger the invalid-expression refusal that holds the selector.
TEST_F(AlarmPageTest, AReadOnlyPolicyEventEndingInALogicWordNeverHoldsTheSelector)
{
    _STAlarmPreset policy;
    _STAlarmSetting event;
    event.enabled = true;
    event.expr.push(_ExprItem{TE_SIGNAL, 3, 0});
    event.expr.push(_ExprItem{TE_OPERATOR, QStringLiteral(">"), 1});
    event.expr.push(_ExprItem{TE_DIGIT, QStringLiteral("5"), 2});
    event.expr.push(_ExprItem{TE_LOGIC, QStringLiteral("AND"), 3});  // incomplete as stored
    policy.events.insert(9, event);
    hub->loadPolicyAlarmInfo(policy);
    auto* events = child<QComboBox>("cmbEvtNum");
    events->setCurrentIndex(9);
    ASSERT_EQ(page->currentEvent(), 9);
    EXPECT_FALSE(anyKeyEnabled());

    // The switch away happens at once, with no toast, and the keys are enabled again.
    events->setCurrentIndex(2);  // away from it, without a word
    EXPECT_EQ(page->currentEvent(), 2);
    EXPECT_EQ(events->currentIndex(), 2);
    EXPECT_TRUE(anyKeyEnabled());

    events->setCurrentIndex(9);
    QSignalSpy leave(page, &CWVisualizationAlarm::leaveAlarmPage);
    EXPECT_FALSE(page->requestLeave());  // and Back leaves from it
    EXPECT_EQ(leave.size(), 1);
    // No toast recorded during the test may be the invalid-expression message.
    for (const QList<QVariant>& toast : toasts)
        EXPECT_NE(toast.at(0).toString(), QStringLiteral("Do not save because the expression is not vaild"));
}
