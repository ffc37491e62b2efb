/*
 * Turns presses into gestures: a press records its point and starts the long-press timer, a move
 * beyond the tolerance cancels it, and a timeout emits LongPressed with the stored point and key.
 * A release always cancels the timer, and it emits clicked when it ends inside the widget.
 */
#include "cwrecognizetouchgesture.h"

#include "gui/controls/widgettiming.h"
#include "ui_cwrecognizetouchgesture.h"

#include <QMouseEvent>
#include <QTimer>

namespace {
constexpr int kLongPressMs = 350;
constexpr int kMoveTolerancePx = 15;
}  // namespace

CWRecognizeTouchGesture::CWRecognizeTouchGesture(QWidget* parent) : QWidget(parent), ui(new Ui::CWRecognizeTouchGesture)
{
    ui->setupUi(this);
    pressPos = QPoint();
    m_longPressTimer = new QTimer(this);
    connect(m_longPressTimer, &QTimer::timeout, this, &CWRecognizeTouchGesture::timeout);
    pressed = false;
}

CWRecognizeTouchGesture::~CWRecognizeTouchGesture()
{
    delete ui;
}

bool CWRecognizeTouchGesture::isLongPressArmed() const
{
    return m_longPressTimer->isActive();
}

void CWRecognizeTouchGesture::cancelLongPress()
{
    if (m_longPressTimer->isActive())
        m_longPressTimer->stop();
    pressPos = QPoint();
}

void CWRecognizeTouchGesture::mousePressEvent(QMouseEvent* event)
{
    pressPos = event->pos();
    pressed = true;
    m_longPressTimer->start(zav::gui::scaledMs(kLongPressMs));
    update();
}

void CWRecognizeTouchGesture::mouseMoveEvent(QMouseEvent* event)
{
    // A cleared press point means the long press has already been cancelled or has fired, so later
    // moves are ignored.
    if (pressPos.isNull())
        return;
    const QPoint d = event->pos() - pressPos;
    if (qAbs(d.x()) > kMoveTolerancePx || qAbs(d.y()) > kMoveTolerancePx)
        cancelLongPress();
}

void CWRecognizeTouchGesture::mouseReleaseEvent(QMouseEvent* event)
{
    pressed = false;
    cancelLongPress();
    update();
    const QPoint p = event->pos();
    if (p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() < height())
        emit clicked();
}

void CWRecognizeTouchGesture::timeout()
{
    // Emits before cancelling, because cancelLongPress clears the press point that the signal
    // carries.
    emit LongPressed(pressPos, m_key);
    cancelLongPress();
}
