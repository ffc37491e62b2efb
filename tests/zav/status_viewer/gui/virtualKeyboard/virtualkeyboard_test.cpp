// The on-screen keyboard typing into a QLineEdit: Hangul runs, mixed input,
// shift and language keys, repeat, cursor moves, Backspace decomposition and
// a target that goes away.

#include "gui/controls/widgettiming.h"
#include "support/event_wait.h"
#include "gui/virtualKeyboard/cwvirtualkeyboard.h"
#include "gui/virtualKeyboard/cwvkbutton.h"
#include "gui/virtualKeyboard/vkkeylayout.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

using widgettest::invoke;

namespace {

// Each test gets a fresh host holding a line edit and a keyboard aimed at it. The helpers drive
// keys by emitting a button's pressed and released signals directly, so no mouse events are
// involved.
class Keyboard : public ::testing::Test {
protected:
    // The edit holds focus when it becomes the target, which the Enter test relies on when it
    // checks that the focus is lost.
    void SetUp() override
    {
        edit = new QLineEdit(&host);
        edit->setGeometry(10, 10, 400, 40);
        keyboard = new CWVirtualKeyboard(&host);
        host.show();
        QApplication::setActiveWindow(&host);
        edit->setFocus();
        keyboard->resetInput();
        keyboard->setTargetEdit(edit);
        keyboard->show();
    }

    // Searches the keys of the layout now shown for the first whose key() equals text, else
    // returns nullptr. Key texts change with the layout, so a jamo is only found after korean().
    CWVKButton* key(const QString& text) const
    {
        for (CWVKButton* k : keyboard->keys())
            if (k->key() == text)
                return k;
        return nullptr;
    }
    // ASSERT_NE inside a helper returns only from the helper, but it still fails the test and
    // prints the missing key's text.
    void down(const QString& text)
    {
        CWVKButton* k = key(text);
        ASSERT_NE(k, nullptr) << text.toStdString();
        emit k->pressed();
    }
    void up(const QString& text) { emit key(text)->released(); }
    // A press types the key, and the release stops the repeat, so a tap types the key once and
    // leaves no repetition running.
    void tap(const QString& text)
    {
        down(text);
        up(text);
    }
    // Each QChar is tapped as its own key, so only single-character key texts work here; named
    // keys such as shift or backspace go through tap.
    void tapAll(const QString& keys)
    {
        for (QChar ch : keys)
            tap(QString(ch));
    }
    // K/E toggles the language, so it is tapped only when the layout is not already Korean;
    // calling this twice leaves Korean on.
    void korean()
    {
        if (!keyboard->isKorean())
            tap(QStringLiteral("K/E"));
    }

    widgettest::Host host;
    QLineEdit* edit = nullptr;
    CWVirtualKeyboard* keyboard = nullptr;
};

TEST_F(Keyboard, LayoutAndGeometry)
{
    // Full width 1024, and a top of 314 plus a height of 286 puts the bottom edge at 600.
    EXPECT_EQ(keyboard->geometry(), QRect(0, 314, 1024, 286));
    EXPECT_EQ(keyboard->focusPolicy(), Qt::NoFocus);
    // The checks below trace five rows. Keys 0 to 12 sit at y 9, each 48 high and 78 wide with no
    // gap, so key 12 is at 5 + 12 × 78 = 941. Keys 13 to 25 sit at y 57. Keys 26 to 36 start at x
    // 46, and the last is 160 wide. Keys 37 to 47 run from x 83 to 863. Keys 48 to 55 sit at y
    // 225, with key 51 312 wide and key 55 ending at 1019.
    ASSERT_EQ(keyboard->keys().size(), 56);
    EXPECT_EQ(keyboard->keys()[0]->geometry(), QRect(5, 9, 78, 48));
    EXPECT_EQ(keyboard->keys()[12]->geometry(), QRect(941, 9, 78, 48));
    EXPECT_EQ(keyboard->keys()[13]->geometry(), QRect(5, 57, 78, 56));
    EXPECT_EQ(keyboard->keys()[26]->geometry(), QRect(46, 113, 78, 56));
    EXPECT_EQ(keyboard->keys()[36]->geometry(), QRect(826, 113, 160, 56));
    EXPECT_EQ(keyboard->keys()[37]->geometry(), QRect(83, 169, 78, 56));
    EXPECT_EQ(keyboard->keys()[47]->geometry(), QRect(863, 169, 78, 56));
    EXPECT_EQ(keyboard->keys()[51]->geometry(), QRect(276, 225, 312, 56));
    EXPECT_EQ(keyboard->keys()[55]->geometry(), QRect(822, 225, 197, 56));
    for (CWVKButton* k : keyboard->keys()) {
        EXPECT_EQ(k->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(k->text().isEmpty());  // captions come from the key images
    }
    // Key 13 of the English layout carries both its normal and its action image in its style
    // sheet; its image files are numbered 14, one above its index.
    EXPECT_TRUE(keyboard->keys()[13]->styleSheet().contains(QLatin1String(":/images/keyboard/eng/normal/14.png")));
    EXPECT_TRUE(keyboard->keys()[13]->styleSheet().contains(QLatin1String(":/images/keyboard/eng/action/14.png")));
    // Every Korean letter key types a compatibility jamo the automata take.
    for (int i = 0; i < vkLayout::kKeyCount; ++i) {
        const QString k = vkLayout::keyText(vkLayout::KoreanNormal, i);
        // 0x3131 to 0x3163 is the Unicode Hangul compatibility jamo block, from ㄱ to ㅣ. Key texts
        // longer than one character or below 0x3131, such as digits and named keys, are skipped.
        if (k.size() == 1 && k.at(0).unicode() >= 0x3131) {
            EXPECT_LE(k.at(0).unicode(), 0x3163);
        }
    }
}

// The run goes like this: ㄱ stands alone, ㅏ joins it into 가, and ㄴ becomes a provisional final in
// 간. The second ㅏ then takes that ㄴ away as the initial of 나, and the cursor ends after the two
// syllables.
TEST_F(Keyboard, TypesGaNaShowingEveryComposedState)
{
    korean();
    QStringList states;
    for (const QString& jamo :
         {QStringLiteral("ㄱ"), QStringLiteral("ㅏ"), QStringLiteral("ㄴ"), QStringLiteral("ㅏ")}) {
        tap(jamo);
        states << edit->text();
    }
    EXPECT_EQ(states,
              (QStringList{QStringLiteral("ㄱ"), QStringLiteral("가"), QStringLiteral("간"), QStringLiteral("가나")}));
    EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST_F(Keyboard, NonHangulKeyEndsTheRun)
{
    korean();
    // The digit ends the run, so the ㄴ after it does not join 가 and stays a lone jamo.
    tapAll(QStringLiteral("ㄱㅏ1ㄴ"));
    EXPECT_EQ(edit->text(), QStringLiteral("가1ㄴ"));
    tap(QStringLiteral(" "));
    tapAll(QStringLiteral("ㅏ"));
    EXPECT_EQ(edit->text(), QStringLiteral("가1ㄴ ㅏ"));
}

TEST_F(Keyboard, TypesIntoTheMiddleOfExistingText)
{
    edit->setText(QStringLiteral("ab"));
    edit->setCursorPosition(1);
    korean();
    tapAll(QStringLiteral("ㅎㅏㄴ"));
    // The composed syllable is inserted at the cursor, between a and b, and the cursor stays right
    // after it at 2.
    EXPECT_EQ(edit->text(), QStringLiteral("a한b"));
    EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST_F(Keyboard, ShiftStaysUntilPressedAgain)
{
    tap(QStringLiteral("a"));
    tap(QStringLiteral("shift"));
    EXPECT_TRUE(keyboard->isShifted());
    EXPECT_TRUE(keyboard->keys()[13]->styleSheet().contains(QLatin1String("/eng_s/normal/14.png")));
    // Shift stays on across these three taps; the second shift tap then turns it off before d.
    tapAll(QStringLiteral("BC!"));
    tap(QStringLiteral("shift"));
    tap(QStringLiteral("d"));
    EXPECT_EQ(edit->text(), QStringLiteral("aBC!d"));
}

TEST_F(Keyboard, LanguageKeyReturnsToTheUnshiftedOtherLayout)
{
    tap(QStringLiteral("shift"));
    // K/E from the shifted English layout lands on unshifted Korean, where key 13 reads ㅂ. With
    // shift on it reads the doubled ㅃ and uses the kor_s images.
    tap(QStringLiteral("K/E"));
    EXPECT_TRUE(keyboard->isKorean());
    EXPECT_FALSE(keyboard->isShifted());
    EXPECT_EQ(keyboard->keys()[13]->key(), QStringLiteral("ㅂ"));
    tap(QStringLiteral("shift"));
    EXPECT_EQ(keyboard->keys()[13]->key(), QStringLiteral("ㅃ"));
    EXPECT_TRUE(keyboard->keys()[13]->styleSheet().contains(QLatin1String("/kor_s/action/14.png")));
    // Going back to English clears shift too, so key 13 is a lowercase q.
    tap(QStringLiteral("K/E"));
    EXPECT_FALSE(keyboard->isKorean());
    EXPECT_FALSE(keyboard->isShifted());
    EXPECT_EQ(keyboard->keys()[13]->key(), QStringLiteral("q"));
}

TEST_F(Keyboard, HeldKeyRepeatsAfterTwelveTicksThenEveryTick)
{
    // The press types at once. Repeats only follow ticks of timeOver, which the test invokes
    // directly instead of waiting on the timer.
    down(QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
    for (int tick = 1; tick <= 11; ++tick)
        invoke(keyboard, "timeOver");
    EXPECT_EQ(edit->text(), QStringLiteral("x"));  // nothing before 1.2 s
    // Eleven ticks give nothing, the twelfth types the first repeat, and every later tick types
    // one more.
    invoke(keyboard, "timeOver");
    EXPECT_EQ(edit->text(), QStringLiteral("xx"));
    invoke(keyboard, "timeOver");
    EXPECT_EQ(edit->text(), QStringLiteral("xxx"));
    up(QStringLiteral("x"));
    // Release stops the repeat; the keyboard's first QTimer child is taken to be the repeat timer.
    EXPECT_EQ(keyboard->findChild<QTimer*>()->isActive(), false);
}

TEST_F(Keyboard, HoldingShiftTogglesTheLayoutOnEveryRepetition)
{
    down(QStringLiteral("shift"));
    EXPECT_TRUE(keyboard->isShifted());
    for (int tick = 0; tick < 12; ++tick)
        invoke(keyboard, "timeOver");
    // On the twelfth tick a held shift repeats like a fresh tap and turns itself off; the
    // thirteenth tick turns it back on.
    EXPECT_FALSE(keyboard->isShifted());
    invoke(keyboard, "timeOver");
    EXPECT_TRUE(keyboard->isShifted());
    up(QStringLiteral("shift"));
}

TEST(KeyboardTiming, RepeatRunsOnTheRepeatTimer)
{
    zav::gui::ScopedTimeScale fast(0.05);  // 100 ms ticks run as 5 ms
    widgettest::Host host;
    auto* edit = new QLineEdit(&host);
    auto* keyboard = new CWVirtualKeyboard(&host);
    host.show();
    keyboard->setTargetEdit(edit);
    keyboard->show();
    EXPECT_EQ(keyboard->findChild<QTimer*>()->interval(), 5);
    CWVKButton* z = nullptr;
    for (CWVKButton* k : keyboard->keys())
        if (k->key() == QLatin1String("z"))
            z = k;
    ASSERT_TRUE(z);
    emit z->pressed();
    // Real timer ticks run here. The wait ends once the press and its repeats reach three
    // characters, and the check after it requires every typed character to be z.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->text().size() >= 3; }, zav::test::kEventWaitMs));
    emit z->released();
    const QString typed = edit->text();
    EXPECT_EQ(typed, QString(typed.size(), QLatin1Char('z')));
}

TEST_F(Keyboard, SecondKeyWhileOneIsHeldIsIgnored)
{
    down(QStringLiteral("a"));
    down(QStringLiteral("b"));
    // While a is held, the press of b types nothing and leaves a's repeat running.
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    EXPECT_TRUE(keyboard->findChild<QTimer*>()->isActive());
    up(QStringLiteral("b"));  // releasing either key stops the repetition
    EXPECT_FALSE(keyboard->findChild<QTimer*>()->isActive());
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    // The next press starts counting from zero again.
    down(QStringLiteral("c"));
    for (int tick = 1; tick <= 11; ++tick)
        invoke(keyboard, "timeOver");
    // Only the press of c typed anything; its eleven ticks stay inside the twelve-tick delay.
    EXPECT_EQ(edit->text(), QStringLiteral("ac"));
    up(QStringLiteral("c"));
}

TEST_F(Keyboard, TappingElsewhereEndsTheRun)
{
    edit->setText(QStringLiteral("xy"));
    edit->setCursorPosition(2);
    korean();
    tap(QStringLiteral("ㄱ"));
    edit->setCursorPosition(1);  // the user taps between x and y
    tap(QStringLiteral("ㅏ"));
    // Moving the cursor in the edit itself ends the run: ㅏ is typed alone at position 1, and ㄱ
    // stays a lone jamo at the end.
    EXPECT_EQ(edit->text(), QStringLiteral("xㅏyㄱ"));
}

TEST_F(Keyboard, BackspaceTakesTheSyllableApartThenDeletes)
{
    edit->setText(QStringLiteral("z"));
    edit->setCursorPosition(1);
    korean();
    tapAll(QStringLiteral("ㄱㅏㄴ"));
    EXPECT_EQ(edit->text(), QStringLiteral("z간"));
    // Each backspace takes the last jamo off the syllable being composed, turning 간 into 가 and
    // then ㄱ. The next backspace deletes the lone ㄱ, and the one after that deletes the plain z.
    tap(QStringLiteral("backspace"));
    EXPECT_EQ(edit->text(), QStringLiteral("z가"));
    tap(QStringLiteral("backspace"));
    EXPECT_EQ(edit->text(), QStringLiteral("zㄱ"));
    tap(QStringLiteral("backspace"));
    EXPECT_EQ(edit->text(), QStringLiteral("z"));
    tap(QStringLiteral("backspace"));
    EXPECT_EQ(edit->text(), QString());
    // Typing after the decomposition composes again from there.
    tapAll(QStringLiteral("ㄱㅏㄴ"));
    // Backspace turns 간 back into 가 and the run stays open, so ㅇ becomes its final and gives 강.
    tap(QStringLiteral("backspace"));
    tap(QStringLiteral("ㅇ"));
    EXPECT_EQ(edit->text(), QStringLiteral("강"));
}

TEST_F(Keyboard, BackspaceOnASelectionDeletesItAndEndsTheRun)
{
    korean();
    tapAll(QStringLiteral("ㄱㅏㄴ"));
    edit->setText(edit->text() + QStringLiteral("abc"));
    edit->setSelection(1, 2);
    // The text is 간abc with characters 1 and 2 (ab) selected. Backspace deletes only the
    // selection, and the vowel after it does not join 간.
    tap(QStringLiteral("backspace"));
    EXPECT_EQ(edit->text(), QStringLiteral("간c"));
    tap(QStringLiteral("ㅏ"));
    EXPECT_EQ(edit->text(), QStringLiteral("간ㅏc"));
}

TEST_F(Keyboard, ArrowsAndDeleteMoveTheCursorAndEndTheRun)
{
    korean();
    tapAll(QStringLiteral("ㄱㅏ"));
    // Left moves the cursor from 1 to 0 and right moves it back to 1; either move ends the run.
    tap(QStringLiteral("left_arrow"));
    EXPECT_EQ(edit->cursorPosition(), 0);
    tap(QStringLiteral("right_arrow"));
    tap(QStringLiteral("ㄴ"));
    EXPECT_EQ(edit->text(), QStringLiteral("가ㄴ"));  // no final: the run had ended
    tap(QStringLiteral("left_arrow"));
    tap(QStringLiteral("left_arrow"));
    // Two lefts move the cursor from 2 to 0, and del then deletes forward, removing 가.
    tap(QStringLiteral("del"));
    EXPECT_EQ(edit->text(), QStringLiteral("ㄴ"));
}

TEST_F(Keyboard, EnterHidesFirstThenReportsAndTheTargetLosesFocus)
{
    EXPECT_TRUE(edit->hasFocus());
    bool hiddenWhenReported = false;
    // The lambda reads isHidden while returnPressed is being emitted, so it records whether the
    // keyboard hid before reporting.
    QObject::connect(keyboard, &CWVirtualKeyboard::returnPressed, [&] { hiddenWhenReported = keyboard->isHidden(); });
    QSignalSpy returned(keyboard, &CWVirtualKeyboard::returnPressed);
    tap(QStringLiteral("\n"));
    EXPECT_EQ(returned.count(), 1);
    EXPECT_TRUE(hiddenWhenReported);
    // Enter types nothing into the edit, takes the edit's focus and drops the target.
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(keyboard->targetEdit(), nullptr);
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(Keyboard, CloseHidesAndLayoutSurvives)
{
    tap(QStringLiteral("K/E"));
    tap(QStringLiteral("close"));
    EXPECT_TRUE(keyboard->isHidden());
    keyboard->show();
    // The language chosen before close is kept across the hide and show.
    EXPECT_TRUE(keyboard->isKorean());
}

TEST_F(Keyboard, TargetDestroyedWhileOpenIsForgotten)
{
    korean();
    tapAll(QStringLiteral("ㄱㅏ"));
    delete edit;
    edit = nullptr;
    // Deleting the target while the keyboard is open must clear targetEdit. The text, cursor and
    // digit keys that follow then have nowhere to go, while shift and Enter still act on the
    // keyboard itself.
    EXPECT_EQ(keyboard->targetEdit(), nullptr);
    tapAll(QStringLiteral("ㄴㅏ"));  // no target: nothing happens, no crash
    tap(QStringLiteral("backspace"));
    tap(QStringLiteral("left_arrow"));
    tap(QStringLiteral("1"));
    tap(QStringLiteral("shift"));  // layout keys still work
    EXPECT_TRUE(keyboard->isShifted());
    tap(QStringLiteral("\n"));
    EXPECT_TRUE(keyboard->isHidden());
}

TEST_F(Keyboard, NonLineEditTargetIsNoTarget)
{
    QWidget plain(&host);
    // A widget that is not a QLineEdit is refused and also replaces the earlier target, so the a
    // reaches neither widget.
    keyboard->setTargetEdit(&plain);
    EXPECT_EQ(keyboard->targetEdit(), nullptr);
    tap(QStringLiteral("a"));
    EXPECT_TRUE(edit->text().isEmpty());
}

}  // namespace

TEST_F(Keyboard, AFullFieldRefusesEveryCharacterAndSaysSoWithoutLosingText)
{
    QLabel* notice = keyboard->fullNotice();
    ASSERT_NE(notice, nullptr);
    struct Case {
        const char* what;
        bool korean;
        QString keys;
    };
    const Case cases[] = {
        {"Hangul into a full field", true, QStringLiteral("ㅎㅏㄴㄱㅡㄹ")},
        {"English into a full field", false, QStringLiteral("ab")},
    };
    // Each case fills a field of max length 7 with seven characters and puts the cursor at 4.
    // Every tap is refused, the text stays whole, and the notice shows the limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit->setMaxLength(7);
        edit->setText(QStringLiteral("test001"));
        edit->setCursorPosition(4);
        // resetInput and hiding the notice give each case a fresh run and a notice that only this
        // case can have shown.
        keyboard->resetInput();
        notice->hide();
        if (c.korean != keyboard->isKorean())
            tap(QStringLiteral("K/E"));
        tapAll(c.keys);
        EXPECT_EQ(edit->text(), QStringLiteral("test001"));
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().contains(QLatin1String("7"))) << notice->text().toStdString();
    }

    // Room for two more characters: jamo that only change the last syllable
    // still go in; the one that would start a third syllable is refused and
    // the run stays whole.
    edit->setMaxLength(4);
    edit->setText(QStringLiteral("ab"));
    edit->setCursorPosition(2);
    keyboard->resetInput();
    notice->hide();
    korean();
    tapAll(QStringLiteral("ㅎㅏㄴㄱㅡㄹ"));  // ㄴ+ㄱ is no double final: ㄱ starts 그
    // How the room is used: ab plus 한 makes 3 characters and ㄱ makes 4. ㅡ and then ㄹ only change
    // that fourth character into 그 and then 글, so everything fits and no notice shows.
    EXPECT_EQ(edit->text(), QStringLiteral("ab한글"));
    EXPECT_FALSE(notice->isVisible());
    tapAll(QStringLiteral("ㅏ"));  // would move ㄹ on: 한그라
    EXPECT_EQ(edit->text(), QStringLiteral("ab한글"));
    EXPECT_TRUE(notice->isVisible());

    // A selection makes room: typing replaces it.
    edit->setMaxLength(7);
    edit->setText(QStringLiteral("test001"));
    edit->setSelection(4, 3);
    keyboard->resetInput();
    tap(QStringLiteral("K/E"));
    tapAll(QStringLiteral("x"));
    // The three selected characters, 001, count as room: x replaces them, leaving five characters
    // under the limit of 7.
    EXPECT_EQ(edit->text(), QStringLiteral("testx"));
}
