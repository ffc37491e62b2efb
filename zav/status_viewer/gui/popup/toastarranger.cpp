#include "gui/popup/toastarranger.h"

#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
// Toasts stay below the top bar.
constexpr int kTopBarHeight = 40;
// The object name of a mark, a child of the widget it marks.
constexpr char kAreaMarkName[] = "toastUncoveredAreaMark";
}  // namespace

// Watches one marked widget, as a child of it: the mark goes with the
// widget. It joins the arranger of the window the widget shows in; a change
// is answered from the event loop, after the change is complete and before
// the screen is painted.
class ToastArranger::AreaMark : public QObject {
public:
    explicit AreaMark(QWidget* area) : QObject(area), m_area(area)
    {
        setObjectName(QLatin1String(kAreaMarkName));
        area->installEventFilter(this);
    }
    ~AreaMark() override
    {
        if (m_arranger)
            m_arranger->forgetArea(m_area);
    }

    // The arranger of the window the widget is in now takes it over.
    void join()
    {
        ToastArranger* arranger = ToastArranger::of(m_area);
        if (arranger == m_arranger)
            return;
        if (m_arranger)
            m_arranger->forgetArea(m_area);
        m_arranger = arranger;
        m_arranger->adoptArea(m_area);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_area)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            join();
            m_arranger->arrangeSoon();
            break;
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (m_arranger)
                m_arranger->arrangeSoon();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_area;
    QPointer<ToastArranger> m_arranger;  // of the window it last showed in; null before
};

ToastArranger::ToastArranger(QWidget* window) : QObject(window), m_window(window) {}

ToastArranger* ToastArranger::of(QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    if (auto* arranger = window->findChild<ToastArranger*>(QString(), Qt::FindDirectChildrenOnly))
        return arranger;
    return new ToastArranger(window);
}

void ToastArranger::keepUncovered(QWidget* area)
{
    if (!area || area->findChild<QObject*>(QLatin1String(kAreaMarkName), Qt::FindDirectChildrenOnly))
        return;
    auto* mark = new AreaMark(area);
    if (area->isVisible())
        mark->join();
}

void ToastArranger::adoptArea(QWidget* area)
{
    if (!m_areas.contains(area))
        m_areas.append(area);
}

void ToastArranger::forgetArea(QWidget* area)
{
    m_areas.removeAll(area);
}

void ToastArranger::arrangeSoon()
{
    QMetaObject::invokeMethod(this, &ToastArranger::arrange, Qt::QueuedConnection);
}

QList<QRect> ToastArranger::uncoveredAreas() const
{
    QList<QRect> areas;
    for (const QPointer<QWidget>& area : m_areas)
        if (area && area->window() == m_window && area->isVisibleTo(m_window))
            areas << QRect(area->mapTo(m_window, QPoint(0, 0)), area->size());
    return areas;
}

QRect ToastArranger::freePlace(const QRect& home, const QList<QRect>& taken, const QRect& bounds)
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

// ---- Geometry of a toast, in window coordinates ---------------------------

namespace {
// Where the box's parent lies in the window.
QPoint parentOffset(const QLabel* box, const QWidget* window)
{
    const QWidget* host = box->parentWidget();
    return host && host != window ? host->mapTo(window, QPoint(0, 0)) : QPoint(0, 0);
}
}  // namespace

QRect ToastArranger::homeOf(const ArrangedToast* toast) const
{
    return toast->home().translated(parentOffset(toast->label(), m_window));
}

QRect ToastArranger::boundsOf(const ArrangedToast* toast) const
{
    const QWidget* host = toast->label()->parentWidget();
    if (!host)
        return QRect();
    const QRect rows(0, kTopBarHeight, host->width(), host->height() - kTopBarHeight);
    return rows.translated(parentOffset(toast->label(), m_window));
}

QRect ToastArranger::boxOf(const ArrangedToast* toast) const
{
    return toast->label()->geometry().translated(parentOffset(toast->label(), m_window));
}

void ToastArranger::moveBox(ArrangedToast* toast, const QRect& inWindow) const
{
    toast->label()->setGeometry(inWindow.translated(-parentOffset(toast->label(), m_window)));
}

// ---- The live toasts -------------------------------------------------------

bool ToastArranger::isOnScreen(const LiveToast& live)
{
    return !live.waiting && live.toast->label() && !live.toast->label()->isHidden();
}

bool ToastArranger::takesPart(const LiveToast& live)
{
    return live.toast->label() && (live.waiting || !live.toast->label()->isHidden());
}

int ToastArranger::indexOf(const ArrangedToast* toast) const
{
    for (int i = 0; i < m_live.size(); ++i)
        if (m_live[i].toast == toast)
            return i;
    return -1;
}

bool ToastArranger::isLive(const ArrangedToast* toast) const
{
    return indexOf(toast) >= 0;
}

bool ToastArranger::isWaiting(const ArrangedToast* toast) const
{
    const int index = indexOf(toast);
    return index >= 0 && m_live[index].waiting;
}

QList<QRect> ToastArranger::onScreenBoxes() const
{
    QList<QRect> boxes;
    for (const LiveToast& live : m_live)
        if (isOnScreen(live))
            boxes << boxOf(live.toast);
    return boxes;
}

void ToastArranger::dismissEntry(int index)
{
    ArrangedToast* toast = m_live.takeAt(index).toast;
    toast->dismiss();
}

bool ToastArranger::takeOverFrom(const QString& text)
{
    bool wasOnScreen = false;
    for (int i = m_live.size() - 1; i >= 0; --i) {
        if (!takesPart(m_live[i]) || m_live[i].toast->text() != text)
            continue;
        wasOnScreen = wasOnScreen || isOnScreen(m_live[i]);
        dismissEntry(i);
    }
    return wasOnScreen;
}

QRect ToastArranger::placeFor(const ArrangedToast* toast, const QList<QRect>& areas) const
{
    return freePlace(homeOf(toast), areas + onScreenBoxes(), boundsOf(toast));
}

// Where the toasts on screen fill the rows that the open areas leave, the
// oldest on screen give way until this one has a place. Where it is the
// areas that leave no place, nobody gives way and no place is found.
QRect ToastArranger::giveWay(const ArrangedToast* toast, const QList<QRect>& areas)
{
    const bool toastsInTheWay = placeFor(toast, {}).isNull();
    const bool areasLeaveRoom = !freePlace(homeOf(toast), areas, boundsOf(toast)).isNull();
    if (!toastsInTheWay || !areasLeaveRoom)
        return QRect();
    QRect place;
    for (int i = 0; place.isNull() && i < m_live.size();) {
        if (!isOnScreen(m_live[i])) {
            ++i;
            continue;
        }
        dismissEntry(i);
        place = placeFor(toast, areas);
    }
    return place;
}

void ToastArranger::dropOldestWaiting()
{
    int waiting = static_cast<int>(
        std::count_if(m_live.cbegin(), m_live.cend(), [](const LiveToast& live) { return live.waiting; }));
    for (int i = 0; waiting > kMaxWaitingToasts && i < m_live.size();) {
        if (!m_live[i].waiting) {
            ++i;
            continue;
        }
        dismissEntry(i);
        --waiting;
    }
}

// ---- The rules -------------------------------------------------------------

void ToastArranger::show(ArrangedToast* toast)
{
    if (isLive(toast))
        return;
    // The same text still alive: this one takes over and its time starts
    // again, so a repeating message is shown once; a box on screen already
    // does not fade in again.
    const bool repeatOnScreen = takeOverFrom(toast->text());
    const QList<QRect> areas = uncoveredAreas();
    QRect place = placeFor(toast, areas);
    if (place.isNull())
        place = giveWay(toast, areas);
    m_live.append({toast, place.isNull()});
    if (place.isNull()) {
        toast->waitForPlace();
        dropOldestWaiting();
        return;
    }
    moveBox(toast, place);
    toast->startDisplay(!repeatOnScreen);
}

void ToastArranger::release(ArrangedToast* toast)
{
    const int index = indexOf(toast);
    if (index < 0)
        return;
    m_live.removeAt(index);
    // The place this box leaves may be the one a waiting toast needs.
    if (std::any_of(m_live.cbegin(), m_live.cend(), [](const LiveToast& live) { return live.waiting; }))
        arrangeSoon();
}

void ToastArranger::arrange()
{
    if (m_live.isEmpty())
        return;
    QList<QRect> taken = uncoveredAreas();
    for (LiveToast& live : m_live) {
        if (!takesPart(live))
            continue;
        const QRect place = freePlace(homeOf(live.toast), taken, boundsOf(live.toast));
        if (place.isNull()) {
            if (!live.waiting) {
                live.waiting = true;
                live.toast->waitForPlace();
            }
            continue;
        }
        taken << place;
        moveBox(live.toast, place);
        if (live.waiting) {
            live.waiting = false;
            live.toast->startDisplay(true);
        }
    }
    dropOldestWaiting();
}
