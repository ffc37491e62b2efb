/*
 * Paints a trigger expression as a chain of boxes and keeps the boxes in a hit list for taps.
 * setExpression copies the items and drops the old hit list. paintEvent lays the items out and
 * calls drawItem for each one, which draws a box and records its hit entry. mousePressEvent
 * searches the list built by the last paint to select an item. After each paint the widget resizes
 * itself from the drawn extent and emits where the last item ended.
 */
#include "gui/visualization/cwalarmexpr.h"

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "datahub/datamanager.h"
#include "ui_cwalarmexpr.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kStartX = 10;
constexpr int kStartY = 20;
constexpr int kLineHeight = 40;
constexpr int kIndentPerDepth = 20;
constexpr int kBoxOffset = 6;
constexpr int kGrowRight = 20;
constexpr int kGrowBottom = 50;

}  // namespace

CWAlarmExpr::CWAlarmExpr(QWidget* parent) : QWidget(parent), ui(new Ui::CWAlarmExpr)
{
    ui->setupUi(this);  // names the widget "CWAlarmExpr" only when it has no name yet
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // drawItem measures text with this font, so box sizes follow the 18 px size.
    QFont itemFont = font();
    itemFont.setPixelSize(18);
    setFont(itemFont);
}

CWAlarmExpr::~CWAlarmExpr()
{
    delete ui;
}

// Only logic boxes are opaque (alpha 255). Every other kind has alpha 0, so its fill and outline
// do not show and only the white text is visible, unless the box is selected.
QColor CWAlarmExpr::kindColor(int kind)
{
    switch (kind) {
    case TE_OPEN_BRACKET:
    case TE_CLOSE_BRACKET:
        return QColor(136, 136, 136, 0);
    case TE_SIGNAL:
        return QColor(115, 99, 90, 0);
    case TE_DIGIT:
    case TE_DECIMAL_POINT:
    case TE_MINUS:
        return QColor(112, 146, 190, 0);
    case TE_OPERATOR:
        return QColor(88, 88, 88, 0);
    case TE_LOGIC:
        return QColor(173, 48, 48, 255);
    default:
        return QColor(255, 255, 255, 0);
    }
}

// raw chooses how numbers read: the stored text as typed, or the value reformatted to 6
// significant digits, e.g. 1.2345678 becomes 1.23457.
QString CWAlarmExpr::itemText(const _ExprItem& item, int eventIndex, bool raw)
{
    switch (item.type) {
    case TE_OPEN_BRACKET:
        return QStringLiteral(" (");
    case TE_CLOSE_BRACKET:
        return QStringLiteral(" )");
    case TE_SIGNAL: {
        const int key = item.data.toInt();
        DataManager* hub = DataManager::getInstance();
        if (eventIndex >= kPresetTriggerSlots)
            return hub->getPolicySignalName(key);
        // Triggers are the normal chart's.
        ChartStore& normal = hub->chart(ChartKind::Normal);
        return normal.getGraphInfo(normal.getPresetName(), key).signalName;
    }
    case TE_DIGIT: {
        const QString number = raw ? item.data.toString() : QString::number(item.data.toDouble(), 'g', 6);
        return QLatin1Char(' ') + number + QLatin1Char(' ');
    }
    case TE_OPERATOR:
        return QStringLiteral("  ") + item.data.toString() + QStringLiteral("  ");
    case TE_MINUS:
    case TE_LOGIC:
        return item.data.toString();
    default:
        return QString();
    }
}

void CWAlarmExpr::setExpression(const QStack<_ExprItem>* items, int eventIndex)
{
    // A null pointer leaves an empty copy, and paintEvent then draws nothing. Clearing the hit
    // list means taps before the next paint select nothing stale.
    m_hasItems = items != nullptr;
    m_items = items ? *items : QStack<_ExprItem>();
    m_eventIndex = eventIndex;
    m_hitList.clear();
    update();
}

void CWAlarmExpr::clearSelection()
{
    // editModeEnabled(false) is emitted only when something was selected, so repeated clears stay
    // silent.
    if (m_selected == -1)
        return;
    m_selected = -1;
    emit editModeEnabled(false);
    update();
}

// Returns the box's right edge, which becomes the next item's x, so items pack left to right with
// kBoxOffset gaps. A box is as wide as the text advance and as tall as the font height plus 10.
int CWAlarmExpr::drawItem(QPainter& painter, int x, int y, const QColor& color, const QString& text, int index)
{
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height() + 10;
    const QRect box(x + kBoxOffset, y, w, h);
    if (index == m_selected) {
        painter.setBrush(Qt::red);
        painter.setPen(Qt::white);
    } else {
        painter.setBrush(color);
        painter.setPen(color);
    }
    painter.drawRoundedRect(box, 0, 0);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(box.translated(0, 1), Qt::AlignCenter, text);
    // The entry records exactly the drawn box, so mousePressEvent tests the same rectangle that
    // was painted.
    m_hitList.append({box.left(), box.top(), w, h, index});
    return box.left() + w;
}

void CWAlarmExpr::paintEvent(QPaintEvent*)
{
    if (!m_hasItems)
        return;
    m_hitList.clear();
    // The first paint fixes the base size; later paints grow from it but never shrink below it.
    if (m_baseWidth == 0 && m_baseHeight == 0) {
        m_baseWidth = width();
        m_baseHeight = height();
    }
    QPainter painter(this);
    int x = kStartX;
    int y = kStartY;
    int depth = 0;
    int maxRight = 0;
    int maxY = 0;
    int lastRight = 0;
    int lastY = y;
    for (int i = 0; i < m_items.size(); ++i) {
        const _ExprItem& item = m_items.at(i);
        // Brackets change the depth before they are drawn, so a logic item's indent counts the
        // brackets still open before it.
        if (item.type == TE_OPEN_BRACKET)
            ++depth;
        else if (item.type == TE_CLOSE_BRACKET)
            --depth;
        else if (item.type == TE_LOGIC) {
            x = depth * kIndentPerDepth + kStartX;
            y += kLineHeight;
        }
        // Numbers show as typed while any item is selected and for the last item; otherwise they
        // are normalised.
        const bool raw = m_selected != -1 || i == m_items.size() - 1;
        x = drawItem(painter, x, y, kindColor(item.type), itemText(item, m_eventIndex, raw), i);
        maxRight = qMax(maxRight, x);
        maxY = qMax(maxY, y);
        lastRight = x;
        lastY = y;
    }
    painter.end();

    // Example with base 800 x 300: maxRight 900 and maxY 350 give 920 x 400, while maxRight 500
    // and maxY 100 give 800 x 300, since 150 < 300.
    const int w = m_baseWidth;
    const int h = m_baseHeight;
    QSize grown;
    if (maxRight >= w && maxY >= h)
        grown = QSize(maxRight + kGrowRight, maxY + kGrowBottom);
    else if (maxRight < w)
        grown = QSize(w, maxY + kGrowBottom < h ? h : maxY + kGrowBottom);
    else
        grown = QSize(maxRight + kGrowRight, h);
    // Resizing only on a real change avoids a resize on every paint.
    if (grown != size())
        resize(grown);
    // An axis reports 0 when the last item ends within the base size on it; otherwise it reports
    // the last item's right edge or line y.
    const int endX = lastRight >= w ? lastRight : 0;
    const int endY = lastY >= h ? lastY : 0;
    emit screenUpdated(endX + kBoxOffset, endY + 10);
}

void CWAlarmExpr::mousePressEvent(QMouseEvent* event)
{
    // Expressions of events from kPresetTriggerSlots on cannot be edited here: taps neither select
    // nor clear.
    if (m_eventIndex >= kPresetTriggerSlots)
        return;
    const QPoint p = event->pos();
    for (const HitEntry& entry : qAsConst(m_hitList)) {
        if (p.x() >= entry.left && p.x() < entry.left + entry.width && p.y() >= entry.top &&
            p.y() < entry.top + entry.height) {
            const int type = m_items.at(entry.index).type;
            // A tap on a bracket ends the search and then clears the selection, like a tap on
            // empty space.
            if (type != TE_OPEN_BRACKET && type != TE_CLOSE_BRACKET) {
                m_selected = entry.index;
                emit editModeEnabled(true);
                update();
                return;
            }
            break;
        }
    }
    clearSelection();
}
