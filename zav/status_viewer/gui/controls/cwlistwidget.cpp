/*
 * Makes a list for touch use: a press starts the long-press timer, a release stops it and resets
 * the drag state, and a timeout reports the current item. Dragging past the threshold emits
 * mouseMoved once per press, and the vertical scroll bar shows only between the first move and the
 * release.
 */
#include "cwlistwidget.h"

#include "gui/controls/widgettiming.h"
#include "gui/controls/touchscroll.h"
#include "ui_cwlistwidget.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace {
// A drag counts as a move (mouseMoved) once it has gone this far from the
// press point, measured as the larger of the x and y distances.
constexpr int kMoveThresholdPx = 40;
}  // namespace

CWListWidget::CWListWidget(QWidget* parent) : QListWidget(parent), ui(new Ui::CWListWidget)
{
    ui->setupUi(this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 7px; border: 0px; margin: 0px 0px 0px 0px; }"
        "QScrollBar::handle:vertical { background-color: #323232; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background-color: rgba(120,120,120,255); }"));
    moved = false;
    connect(&m_longPressTimer, &QTimer::timeout, this, &CWListWidget::pressedTimeout);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    zav::gui::grabTouchScrolling(viewport());
    longPressInterval = 1500;
}

CWListWidget::~CWListWidget()
{
    delete ui;
}

void CWListWidget::mousePressEvent(QMouseEvent* event)
{
    pressPos = lastPos = event->pos();
    // The interval is read at each press, so setLongPressInterval takes effect from the next
    // press.
    m_longPressTimer.setInterval(zav::gui::scaledMs(longPressInterval));
    m_longPressTimer.start();
    QListWidget::mousePressEvent(event);
}

void CWListWidget::mouseMoveEvent(QMouseEvent* event)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QPoint d = event->pos() - pressPos;
    // The moved flag limits the signal to one per press. After a press at (0,0), a move to (30,45)
    // passes the threshold because 45 > 40.
    if (!moved && std::max(qAbs(d.x()), qAbs(d.y())) > kMoveThresholdPx) {
        moved = true;
        emit mouseMoved();
    }
    lastPos = event->pos();
    QListWidget::mouseMoveEvent(event);
}

void CWListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (m_longPressTimer.isActive())
        m_longPressTimer.stop();
    pressPos = lastPos = QPoint(0, 0);
    moved = false;
    emit released();
    QListWidget::mouseReleaseEvent(event);
}

void CWListWidget::pressedTimeout()
{
    // Stops the timer so a long press fires only once per press.
    m_longPressTimer.stop();
    emit mouseLongPressed(currentItem());
}
