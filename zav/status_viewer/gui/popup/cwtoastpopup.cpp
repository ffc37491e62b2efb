#include "cwtoastpopup.h"

#include "gui/controls/widgettiming.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QList>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int kDefaultDisplayMs = 5000;
constexpr int kScreenCentreX = 512;
constexpr int kBoxBaseY = 405;
constexpr int kPaddingWidth = 60;
constexpr int kPaddingHeight = 40;
// Stacked toasts keep this much space between their boxes and stay below the
// top bar.
constexpr int kStackGap = 6;
constexpr int kTopBarHeight = 40;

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
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\n]")));
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int textHeight = static_cast<int>(lines.size()) * metrics.height();
    const int width = textWidth + kPaddingWidth;
    const int height = textHeight + kPaddingHeight;
    return QRect(kScreenCentreX - width / 2, kBoxBaseY + height / 2, width, height);
}

CWToastPopup::CWToastPopup(QWidget* parent, const QString& text, int intervalT) : QObject(parent), m_text(text)
{
    if (text.isEmpty())
        return;
    m_displayTime = intervalT != 0 ? intervalT : kDefaultDisplayMs;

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

QList<CWToastPopup*> CWToastPopup::shownSiblings() const
{
    QList<CWToastPopup*> shown;
    if (!parent())
        return shown;
    // Children keep their creation order: oldest first.
    const QList<CWToastPopup*> siblings = parent()->findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly);
    for (CWToastPopup* sibling : siblings)
        if (sibling != this && sibling->m_showing && sibling->m_label && !sibling->m_label->isHidden())
            shown << sibling;
    return shown;
}

QRect CWToastPopup::freePlace(const QList<CWToastPopup*>& shown) const
{
    QRect place = m_label->geometry();
    bool moved = true;
    while (moved) {
        moved = false;
        for (const CWToastPopup* other : shown) {
            const QRect taken = other->m_label->geometry().adjusted(0, -kStackGap, 0, kStackGap);
            if (!place.intersects(taken))
                continue;
            place.moveBottom(taken.top() - 1);
            moved = true;
            if (place.top() < kTopBarHeight)
                return QRect();
        }
    }
    return place;
}

void CWToastPopup::showPopup()
{
    if (!m_label) {
        // Nothing to show: an empty text made no box. Go away quietly.
        deleteLater();
        return;
    }
    if (m_showing)
        return;
    // The same text still on screen: this one takes its place and its time
    // starts again, so a repeating message is shown once.
    bool replacing = false;
    for (CWToastPopup* other : shownSiblings()) {
        if (other->m_text != m_text)
            continue;
        m_label->setGeometry(other->m_label->geometry());
        other->expirePopup();
        replacing = true;
    }
    if (!replacing) {
        QList<CWToastPopup*> shown = shownSiblings();
        QRect place = freePlace(shown);
        while (place.isEmpty() && !shown.isEmpty()) {
            shown.takeFirst()->expirePopup();  // the oldest gives way
            place = freePlace(shown);
        }
        m_label->setGeometry(place);
    }
    m_showing = true;

    using zav::gui::scaledMs;
    m_expiryTimer->start();
    if (replacing) {
        testTime3();  // the box is on screen already: no fade-in
    } else {
        QTimer::singleShot(scaledMs(100), this, &CWToastPopup::testTime1);
        QTimer::singleShot(scaledMs(200), this, &CWToastPopup::testTime2);
        QTimer::singleShot(scaledMs(300), this, &CWToastPopup::testTime3);
    }
    QTimer::singleShot(scaledMs(std::max(0, m_displayTime - 200)), this, &CWToastPopup::testTime2);
    QTimer::singleShot(scaledMs(std::max(0, m_displayTime - 100)), this, &CWToastPopup::testTime1);
    m_label->show();
    m_label->raise();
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
    m_showing = false;
    delete m_label.data();
    // The expiry timer is a child of the toast and goes with it; deleting it
    // here, inside its own timeout, is left to deleteLater.
    if (m_expiryTimer)
        m_expiryTimer->stop();
    deleteLater();
}
