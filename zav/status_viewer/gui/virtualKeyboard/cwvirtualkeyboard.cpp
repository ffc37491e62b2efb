/*
 * Types into the target line edit from the on-screen keys. Key presses and releases reach
 * vkPressed and vkReleased, the repeat timer calls timeOver while a key is held, and both feed
 * processKey, which switches the layout, hides the keyboard, sends a key event or commits text.
 * Hangul jamo pass through m_automata, which rewrites compositionBuffer; the old run before the
 * cursor is replaced by the new one, with cursor tracking off around the edit so the keyboard's
 * own changes do not end the run. Any other cursor move, a non-Hangul key or hiding calls
 * resetInput.
 */
#include "cwvirtualkeyboard.h"

#include "gui/controls/widgettiming.h"
#include "gui/popup/toastarranger.h"
#include "gui/virtualKeyboard/cwvkbutton.h"
#include "gui/virtualKeyboard/vkkeylayout.h"
#include "gui/images/widgets/widgetresources.h"
#include "ui_cwvirtualkeyboard.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {
constexpr int kRepeatIntervalMs = 100;
constexpr int kFullNoticeMs = 1500;
constexpr int kFullNoticeHeight = 36;
constexpr int kFullNoticeWidth = 420;
// The run's record of a backspace that took a jamo off its last syllable.
constexpr QChar kRunBackspace = QChar(0x08);
// Ticks of the repeat timer that pass before the first repetition: the tick
// after the eleventh (1.2 s after the press) repeats, then every tick.
constexpr int kRepeatDelayTicks = 10;
}  // namespace

CWVirtualKeyboard::CWVirtualKeyboard(QWidget* parent) : QWidget(parent), ui(new Ui::CWVirtualKeyboard)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    setGeometry(0, 314, 1024, 286);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    hide();

    for (int i = 0; i < vkLayout::kKeyCount; ++i) {
        auto* key = new CWVKButton(ui->panVK);
        key->setGeometry(vkLayout::keyGeometry(i));
        key->setFocusPolicy(Qt::NoFocus);
        key->setAttribute(Qt::WA_NoMousePropagation);
        m_keys.append(key);
        connect(key, &QPushButton::pressed, this, &CWVirtualKeyboard::vkPressed);
        connect(key, &QPushButton::released, this, &CWVirtualKeyboard::vkReleased);
    }

    m_repeatTimer = new QTimer(this);
    m_repeatTimer->setInterval(zav::gui::scaledMs(kRepeatIntervalMs));
    connect(m_repeatTimer, &QTimer::timeout, this, &CWVirtualKeyboard::timeOver);

    // Just above the keyboard, over whatever the page shows there.
    m_fullNotice = new QLabel(parentWidget() ? parentWidget() : this);
    m_fullNotice->setObjectName(QStringLiteral("labFullNotice"));
    m_fullNotice->setAlignment(Qt::AlignCenter);
    m_fullNotice->setStyleSheet(
        QStringLiteral("background:rgba(160,30,30,230); color:white; border-radius:5px; font-size:14pt;"));
    // The notice lives in the parent's coordinates: with the keyboard at y 314 and 1024 wide it
    // sits at x (1024 - 420) / 2 = 302, y 314 - 36 - 4 = 274.
    m_fullNotice->setGeometry((width() - kFullNoticeWidth) / 2, y() - kFullNoticeHeight - 4, kFullNoticeWidth,
                              kFullNoticeHeight);
    m_fullNotice->hide();
    // Toasts never hide a key or the notice above the keys.
    ToastArranger::keepUncovered(this);
    ToastArranger::keepUncovered(m_fullNotice);
    m_fullNoticeTimer = new QTimer(this);
    m_fullNoticeTimer->setSingleShot(true);
    m_fullNoticeTimer->setInterval(zav::gui::scaledMs(kFullNoticeMs));
    connect(m_fullNoticeTimer, &QTimer::timeout, m_fullNotice, &QWidget::hide);

    // Both flags start false, so the first layout is the unshifted English one.
    updateKeyLayout();
}

CWVirtualKeyboard::~CWVirtualKeyboard()
{
    delete ui;
}

void CWVirtualKeyboard::setTargetEdit(QWidget* edit)
{
    // The old edit is disconnected first; otherwise its cursor moves would still end the new
    // target's run.
    if (m_target)
        trackCursor(false);
    // qobject_cast gives null for a null widget or anything that is not a QLineEdit, which leaves
    // no target.
    m_target = qobject_cast<QLineEdit*>(edit);
    if (m_target)
        trackCursor(true);
}

void CWVirtualKeyboard::resetInput()
{
    compositionLength = 0;
    compositionBuffer.clear();
    m_runKeys.clear();
    // Only the keyboard's record of the run is cleared; the characters already committed stay in
    // the target.
    m_automata.reset();
}

void CWVirtualKeyboard::updateKeyLayout()
{
    const vkLayout::Layout layout = vkLayout::layoutFor(m_korean, m_shift);
    const QString folder = vkLayout::folder(layout);
    // arg fills only %1, the lowest marker, so %2 stays literal until each key replaces it: key 0
    // gets image 1.png.
    const QString style = QStringLiteral(
                              "QPushButton { border: 0px; background-image: url(:/images/keyboard/%1/normal/%2.png); }"
                              " QPushButton:pressed { background-image: url(:/images/keyboard/%1/action/%2.png); }")
                              .arg(folder);
    for (int i = 0; i < m_keys.size(); ++i) {
        m_keys[i]->setKey(vkLayout::keyText(layout, i));
        // The copy is needed because replace changes the string in place.
        m_keys[i]->setStyleSheet(QString(style).replace(QLatin1String("%2"), QString::number(i + 1)));
    }
}

void CWVirtualKeyboard::vkPressed()
{
    if (m_repeatTimer->isActive())
        return;  // a second key pressed while another is held is ignored
    m_repeatTimer->start();
    auto* key = qobject_cast<CWVKButton*>(sender());
    // Without a CWVKButton sender the held key is empty, which processKey ignores.
    m_heldKey = key ? key->key() : QString();
    processKey(m_heldKey);
}

void CWVirtualKeyboard::vkReleased()
{
    // Any key's release stops the repeat, including that of a key whose press was ignored.
    m_repeatTimer->stop();
    m_repeatTicks = 0;
}

void CWVirtualKeyboard::vkClicked()
{
    vkReleased();
}

void CWVirtualKeyboard::timeOver()
{
    if (m_repeatTicks++ <= kRepeatDelayTicks)
        return;
    processKey(m_heldKey);
}

void CWVirtualKeyboard::cursorPositionChanged(int, int)
{
    // The run must stand just before the cursor, so a cursor move the keyboard did not make ends
    // it.
    resetInput();
}

void CWVirtualKeyboard::hideEvent(QHideEvent* event)
{
    if (m_target) {
        QLineEdit* target = m_target;
        trackCursor(false);
        m_target = nullptr;
        target->clearFocus();
    }
    resetInput();
    m_fullNotice->hide();
    QWidget::hideEvent(event);
}

void CWVirtualKeyboard::processKey(const QString& key)
{
    if (key == QLatin1String("shift")) {
        // Shift toggles; the K/E key switches language and always drops shift.
        m_shift = !m_shift;
        updateKeyLayout();
    } else if (key == QLatin1String("K/E")) {
        m_korean = !m_korean;
        m_shift = false;
        updateKeyLayout();
    } else if (key == QLatin1String("close")) {
        hide();
    } else if (key == QLatin1String("backspace")) {
        if (!m_target)
            return;
        // With a selection a real backspace deletes it and the run ends.
        if (m_target->hasSelectedText()) {
            sendKey(Qt::Key_Backspace);
            resetInput();
        } else if (m_automata.backspace(compositionBuffer)) {
            m_runKeys += kRunBackspace;
            trackCursor(false);
            sendCommit(QString(), compositionLength);
            sendCommit(compositionBuffer, 0);
            trackCursor(true);
        } else {
            sendKey(Qt::Key_Backspace);
            resetInput();
        }
    } else if (key == QLatin1String("del")) {
        sendKey(Qt::Key_Delete);
        resetInput();
    } else if (key == QLatin1String("left_arrow")) {
        sendKey(Qt::Key_Left);
        resetInput();
    } else if (key == QLatin1String("right_arrow")) {
        sendKey(Qt::Key_Right);
        resetInput();
    } else if (key == QLatin1String("\n")) {
        // The hide runs first, so by the time returnPressed is emitted the run has ended and the
        // target is released.
        hide();
        emit returnPressed();
    } else if (!key.isEmpty() && m_target) {
        const bool hangul = isHangul(key.at(0));
        // A jamo may not lengthen the run: with "가" typed, ㄴ makes "간" (grows 0), then ㅏ makes
        // "가나" (grows 1). Any other key grows the text by its own length.
        const int grows = hangul ? runLengthWith(key.at(0)) - compositionLength : key.size();
        if (grows > roomInTarget()) {
            showFullNotice();
            return;
        }
        // Tracking is off so the commits' own cursor moves do not reset the run halfway through.
        trackCursor(false);
        if (hangul) {
            // The empty commit removes the old run before the cursor; the new buffer is then
            // committed in its place.
            sendCommit(QString(), compositionLength);
            compositionLength = m_automata.input(compositionBuffer, compositionLength, key.at(0));
            m_runKeys += key.at(0);
            sendCommit(compositionBuffer, 0);
        } else {
            // Ending the run first makes the next jamo start a new run after this character.
            resetInput();
            sendCommit(key, 0);
        }
        trackCursor(true);
    }
}

void CWVirtualKeyboard::sendKey(int qtKey)
{
    if (!m_target)
        return;
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, QString(), false, 1);
    QCoreApplication::sendEvent(m_target.data(), &press);
}

void CWVirtualKeyboard::sendCommit(const QString& text, int replaceLength)
{
    if (!m_target)
        return;
    QInputMethodEvent event(QString(), {});
    // A negative start with the same length replaces that many characters ending at the cursor;
    // zero length is a plain insertion.
    event.setCommitString(text, -replaceLength, replaceLength);
    QCoreApplication::sendEvent(m_target.data(), &event);
}

int CWVirtualKeyboard::roomInTarget() const
{
    if (!m_target)
        return 0;
    return m_target->maxLength() - (m_target->text().size() - m_target->selectedText().size());
}

int CWVirtualKeyboard::runLengthWith(QChar jamo) const
{
    // The automata keep no copy of themselves: the run is replayed on a
    // scratch one.
    TESUAutomata scratch;
    QString run;
    int length = 0;
    // Replaying every recorded jamo and backspace brings the scratch automaton to the same state
    // as m_automata before the new jamo is tried.
    for (QChar key : m_runKeys) {
        if (key == kRunBackspace)
            scratch.backspace(run);
        else
            length = scratch.input(run, length, key);
    }
    return scratch.input(run, length, jamo);
}

void CWVirtualKeyboard::showFullNotice()
{
    if (!m_target)
        return;
    m_fullNotice->setText(tr("The field is full (at most %1 characters)").arg(m_target->maxLength()));
    m_fullNotice->raise();
    m_fullNotice->show();
    // Each refused character restarts the single-shot timer, so the notice stays 1.5 s after the
    // last one.
    m_fullNoticeTimer->start();
}

void CWVirtualKeyboard::trackCursor(bool on)
{
    if (!m_target)
        return;
    // UniqueConnection keeps repeated calls for the same edit from stacking connections.
    if (on)
        connect(m_target.data(), &QLineEdit::cursorPositionChanged, this, &CWVirtualKeyboard::cursorPositionChanged,
                Qt::UniqueConnection);
    else
        disconnect(m_target.data(), &QLineEdit::cursorPositionChanged, this, &CWVirtualKeyboard::cursorPositionChanged);
}
