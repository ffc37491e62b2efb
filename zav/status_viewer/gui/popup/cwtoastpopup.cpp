#include "cwtoastpopup.h"

#include "gui/controls/widgettiming.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QList>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
constexpr int kDefaultDisplayMs = 5000;
constexpr int kScreenCentreX = 512;
constexpr int kBoxBaseY = 405;
constexpr int kPaddingWidth = 60;
constexpr int kPaddingHeight = 40;
// Toasts stay below the top bar.
constexpr int kTopBarHeight = 40;

QFont toastFont()
{
    QFont font(QStringLiteral("Tellis M"));
    font.setPointSize(12);
    return font;
}

// The widgets toasts leave uncovered, of every window (GUI thread only).
// Never destroyed, so a widget that goes last of all still finds it.
QList<QWidget*>& markedAreas()
{
    static auto* areas = new QList<QWidget*>;
    return *areas;
}

// Watches one marked widget, a child of it: it goes with the widget. A
// change is answered from the event loop, after the change is complete and
// before the screen is painted; the answer is dropped with the window.
class UncoveredAreaWatcher : public QObject {
public:
    explicit UncoveredAreaWatcher(QWidget* area) : QObject(area), m_area(area)
    {
        markedAreas().append(area);
        area->installEventFilter(this);
    }
    ~UncoveredAreaWatcher() override { markedAreas().removeOne(m_area); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == m_area) {
                QWidget* window = m_area->window();
                QMetaObject::invokeMethod(
                    window, [window] { CWToastPopup::arrangeToasts(window); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_area;
};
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

QRect CWToastPopup::freePlace(const QRect& home, const QList<QRect>& taken, const QRect& bounds)
{
    QList<QRect> kept;
    for (const QRect& rect : taken)
        kept << rect.adjusted(0, -kToastGap, 0, kToastGap);
    const auto isFree = [&kept](const QRect& box) {
        return std::none_of(kept.cbegin(), kept.cend(), [&box](const QRect& rect) { return box.intersects(rect); });
    };
    if (isFree(home))
        return home;
    // The nearest free place touches an edge of something taken or of the
    // bounds.
    QList<int> tops = {bounds.top(), bounds.bottom() + 1 - home.height()};
    for (const QRect& rect : qAsConst(kept))
        tops << rect.top() - home.height() << rect.bottom() + 1;
    QRect best;
    int bestDistance = INT_MAX;
    for (int top : qAsConst(tops)) {
        const QRect box(home.left(), top, home.width(), home.height());
        if (box.top() < bounds.top() || box.bottom() > bounds.bottom() || !isFree(box))
            continue;
        const int distance = std::abs(top - home.top());
        if (distance < bestDistance || (distance == bestDistance && top < best.top())) {
            best = box;
            bestDistance = distance;
        }
    }
    return best;
}

void CWToastPopup::keepUncovered(QWidget* area)
{
    if (area && !markedAreas().contains(area))
        new UncoveredAreaWatcher(area);
}

QList<QRect> CWToastPopup::uncoveredAreas(const QWidget* parent)
{
    QList<QRect> areas;
    if (!parent)
        return areas;
    const QWidget* window = parent->window();
    for (const QWidget* area : qAsConst(markedAreas())) {
        if (area->window() != window || !area->isVisibleTo(window))
            continue;
        const QPoint inWindow = area->mapTo(window, QPoint(0, 0));
        areas << QRect(parent == window ? inWindow : parent->mapFrom(window, inWindow), area->size());
    }
    return areas;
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

QList<CWToastPopup*> CWToastPopup::liveSiblings() const
{
    QList<CWToastPopup*> live;
    if (!parent())
        return live;
    // Children keep their creation order: oldest first.
    const QList<CWToastPopup*> siblings = parent()->findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly);
    for (CWToastPopup* sibling : siblings)
        if (sibling != this && sibling->m_showing && (sibling->m_waiting || sibling->isOnScreen()))
            live << sibling;
    return live;
}

bool CWToastPopup::isOnScreen() const
{
    return m_showing && !m_waiting && m_label && !m_label->isHidden();
}

QRect CWToastPopup::home() const
{
    return boxFor(m_text);
}

QRect CWToastPopup::bounds() const
{
    const auto* host = qobject_cast<const QWidget*>(parent());
    const int height = host ? host->height() : kTopBarHeight;
    return QRect(0, kTopBarHeight, host ? host->width() : 0, height - kTopBarHeight);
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
    m_showing = true;
    // The same text still alive: this one takes over and its time starts
    // again, so a repeating message is shown once; a box on screen already
    // does not fade in again.
    bool repeatOnScreen = false;
    QList<CWToastPopup*> onScreen;
    for (CWToastPopup* other : liveSiblings()) {
        if (other->m_text == m_text) {
            repeatOnScreen = repeatOnScreen || other->isOnScreen();
            other->dismiss();
        } else if (other->isOnScreen()) {
            onScreen << other;
        }
    }
    const QList<QRect> areas = uncoveredAreas(qobject_cast<QWidget*>(parent()));
    const auto placeAmong = [&](const QList<QRect>& open) {
        QList<QRect> taken = open;
        for (const CWToastPopup* other : qAsConst(onScreen))
            taken << other->m_label->geometry();
        return freePlace(home(), taken, bounds());
    };
    QRect place = placeAmong(areas);
    // Where the open areas stand in the way, the toasts on screen stay and
    // this one waits for an area to close; where the toasts fill the screen,
    // the oldest gives way.
    if (place.isNull() && placeAmong({}).isNull() && !freePlace(home(), areas, bounds()).isNull()) {
        while (place.isNull() && !onScreen.isEmpty()) {
            onScreen.takeFirst()->dismiss();
            place = placeAmong(areas);
        }
    }
    if (place.isNull()) {
        waitForPlace();
        dropOldestWaiting(qobject_cast<QWidget*>(parent()));
        return;
    }
    m_label->setGeometry(place);
    startDisplay(!repeatOnScreen);
}

void CWToastPopup::startDisplay(bool fadeIn)
{
    using zav::gui::scaledMs;
    m_waiting = false;
    const int run = ++m_run;
    const auto step = [this, run](void (CWToastPopup::*slot)()) {
        return [this, run, slot] {
            if (run == m_run)
                (this->*slot)();
        };
    };
    m_expiryTimer->start();
    if (fadeIn) {
        QTimer::singleShot(scaledMs(100), this, step(&CWToastPopup::testTime1));
        QTimer::singleShot(scaledMs(200), this, step(&CWToastPopup::testTime2));
        QTimer::singleShot(scaledMs(300), this, step(&CWToastPopup::testTime3));
    } else {
        testTime3();
    }
    QTimer::singleShot(scaledMs(std::max(0, m_displayTime - 200)), this, step(&CWToastPopup::testTime2));
    QTimer::singleShot(scaledMs(std::max(0, m_displayTime - 100)), this, step(&CWToastPopup::testTime1));
    m_label->show();
    m_label->raise();
}

void CWToastPopup::waitForPlace()
{
    m_waiting = true;
    ++m_run;
    m_expiryTimer->stop();
    m_label->hide();
    m_label->setStyleSheet(QString());  // it fades in again when it shows
}

void CWToastPopup::dropOldestWaiting(QWidget* parent)
{
    if (!parent)
        return;
    QList<CWToastPopup*> waiting;
    for (CWToastPopup* toast : parent->findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly))
        if (toast->m_showing && toast->m_waiting)
            waiting << toast;
    while (waiting.size() > kMaxWaitingToasts)
        waiting.takeFirst()->dismiss();
}

void CWToastPopup::arrangeToasts(QWidget* parent)
{
    if (!parent)
        return;
    QList<CWToastPopup*> toasts;
    for (CWToastPopup* toast : parent->findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly))
        if (toast->m_showing && (toast->m_waiting || toast->isOnScreen()))
            toasts << toast;
    if (toasts.isEmpty())
        return;
    QList<QRect> taken = uncoveredAreas(parent);
    for (CWToastPopup* toast : qAsConst(toasts)) {
        const QRect place = freePlace(toast->home(), taken, toast->bounds());
        if (place.isNull()) {
            if (!toast->m_waiting)
                toast->waitForPlace();
            continue;
        }
        taken << place;
        toast->m_label->setGeometry(place);
        if (toast->m_waiting)
            toast->startDisplay(true);
    }
    dropOldestWaiting(parent);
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
    QWidget* host = qobject_cast<QWidget*>(parent());
    const QList<CWToastPopup*> others = liveSiblings();
    const bool othersWait = std::any_of(others.cbegin(), others.cend(),
                                        [](const CWToastPopup* other) { return other->m_waiting; });
    dismiss();
    // The place this box leaves may be the one a waiting toast needs.
    if (othersWait && host)
        QMetaObject::invokeMethod(
            host, [host] { CWToastPopup::arrangeToasts(host); }, Qt::QueuedConnection);
}

void CWToastPopup::dismiss()
{
    m_showing = false;
    m_waiting = false;
    ++m_run;
    delete m_label.data();
    // The expiry timer is a child of the toast and goes with it; deleting it
    // here, inside its own timeout, is left to deleteLater.
    if (m_expiryTimer)
        m_expiryTimer->stop();
    deleteLater();
}
