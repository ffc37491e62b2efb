/*
 * Shows a toast: a centred label laid on the parent widget and sized from its font and text.
 * showPopup() hands the toast to its label's ToastArranger. startDisplay() shows the label, starts
 * the expiry timer and schedules the fade steps; waitForPlace() hides the label and cancels them.
 * The testTime steps go from a translucent lighter gray (testTime1) to an opaque dark one
 * (testTime3). At expiry the toast leaves the arranger, deletes its label and deletes itself
 * later.
 */
#include "cwtoastpopup.h"

#include "gui/controls/widgettiming.h"

#include <QFont>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {
constexpr int kDefaultDisplayMs = 5000;
constexpr int kScreenCentreX = 512;
constexpr int kBoxBaseY = 405;
constexpr int kPaddingWidth = 60;
constexpr int kPaddingHeight = 40;
// The fade steps fall this long after the display starts, and before it
// ends.
constexpr int kFadeStepMs = 100;

QFont toastFont()
{
    QFont font(QStringLiteral("Tellis M"));
    font.setPointSize(12);
    return font;
}
}  // namespace

QRect CWToastPopup::boxFor(const QString& text)
{
    const QFontMetrics metrics(toastFont());
    // Each newline starts a line, so "a\nb" is two lines and the box is as wide as the longer of
    // them.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\n]")));
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int textHeight = static_cast<int>(lines.size()) * metrics.height();
    const int width = textWidth + kPaddingWidth;
    const int height = textHeight + kPaddingHeight;
    // The box is centred on x = 512, and its top lies half its height below y = 405. A one-line
    // text 200 px wide with 20 px lines gives a 260 x 60 box at (382, 435).
    return QRect(kScreenCentreX - width / 2, kBoxBaseY + height / 2, width, height);
}

CWToastPopup::CWToastPopup(QWidget* parent, const QString& text, int intervalT) : QObject(parent), m_text(text)
{
    // An empty text makes neither a label nor a timer, and showPopup() then deletes the toast.
    if (text.isEmpty())
        return;
    // An interval of 0 means the 5000 ms default.
    m_displayTime = intervalT != 0 ? intervalT : kDefaultDisplayMs;

    // The label is a child of the parent widget, not of the toast, so dismiss() deletes it
    // explicitly.
    m_label = new QLabel(text, parent);
    m_label->setFont(toastFont());
    m_label->setGeometry(boxFor(text));
    m_label->setAlignment(Qt::AlignCenter);
    // It only informs: a tap on it reaches the widget below.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_expiryTimer = new QTimer(this);
    m_expiryTimer->setInterval(zav::gui::scaledMs(m_displayTime));
    connect(m_expiryTimer, &QTimer::timeout, this, &CWToastPopup::expirePopup);
}

CWToastPopup::~CWToastPopup()
{
    if (m_arranger)
        m_arranger->release(this);
}

QRect CWToastPopup::home() const
{
    return boxFor(m_text);
}

void CWToastPopup::showPopup()
{
    if (!m_label) {
        // Nothing to show: an empty text made no box. Go away quietly.
        deleteLater();
        return;
    }
    if (m_arranger)
        return;  // shown once
    m_arranger = ToastArranger::of(m_label);
    m_arranger->show(this);
}

void CWToastPopup::startDisplay(bool fadeIn)
{
    using zav::gui::scaledMs;
    // The single-shot steps use m_fadeSteps as their context, so deleting it cancels every step
    // still pending from an earlier display.
    delete m_fadeSteps;
    m_fadeSteps = new QObject(this);
    const auto stepAt = [this](int ms, void (CWToastPopup::*step)()) {
        // Negative times are clamped to 0, so a display shorter than 200 ms runs its first
        // fade-out step at once.
        QTimer::singleShot(scaledMs(std::max(0, ms)), m_fadeSteps, [this, step] { (this->*step)(); });
    };
    m_expiryTimer->start();
    if (fadeIn) {
        stepAt(kFadeStepMs, &CWToastPopup::testTime1);
        stepAt(2 * kFadeStepMs, &CWToastPopup::testTime2);
        stepAt(3 * kFadeStepMs, &CWToastPopup::testTime3);
    } else {
        testTime3();
    }
    // With 5000 ms the label turns lighter at 4800 and 4900 ms and expires at 5000 ms.
    stepAt(m_displayTime - 2 * kFadeStepMs, &CWToastPopup::testTime2);
    stepAt(m_displayTime - kFadeStepMs, &CWToastPopup::testTime1);
    m_label->show();
    m_label->raise();
}

void CWToastPopup::waitForPlace()
{
    delete m_fadeSteps;
    m_fadeSteps = nullptr;
    // The next startDisplay() starts the full display time again.
    m_expiryTimer->stop();
    m_label->hide();
    m_label->setStyleSheet(QString());  // it fades in again when it shows
}

void CWToastPopup::testTime1()
{
    if (m_label)
        m_label->setStyleSheet(
            QStringLiteral("background:rgba(75, 75, 75, 150); color:rgb(255, 255, 255);border-radius: 5px;"));
}

void CWToastPopup::testTime2()
{
    if (m_label)
        m_label->setStyleSheet(
            QStringLiteral("background:rgba(51, 51, 51, 150); color:rgb(255, 255, 255);border-radius: 5px;"));
}

void CWToastPopup::testTime3()
{
    if (m_label)
        m_label->setStyleSheet(
            QStringLiteral("background:rgba(38, 38, 38, 255); color:rgb(255, 255, 255);border-radius: 5px;"));
}

void CWToastPopup::expirePopup()
{
    if (m_arranger)
        m_arranger->release(this);
    dismiss();
}

void CWToastPopup::dismiss()
{
    delete m_label.data();
    delete m_fadeSteps;
    m_fadeSteps = nullptr;
    // The expiry timer is a child of the toast and goes with it; deleting it
    // here, inside its own timeout, is left to deleteLater.
    if (m_expiryTimer)
        m_expiryTimer->stop();
    deleteLater();
}
