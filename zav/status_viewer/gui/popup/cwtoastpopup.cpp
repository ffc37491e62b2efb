#include "cwtoastpopup.h"

#include "gui/controls/widgettiming.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int kDefaultDisplayMs = 5000;
constexpr int kScreenCentreX = 512;
constexpr int kBoxBaseY = 405;
constexpr int kPaddingWidth = 60;
constexpr int kPaddingHeight = 40;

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

CWToastPopup::CWToastPopup(QWidget* parent, const QString& text, int intervalT) : QObject(parent)
{
    if (text.isEmpty())
        return;
    m_displayTime = intervalT != 0 ? intervalT : kDefaultDisplayMs;

    m_label = new QLabel(text, parent);
    m_label->setFont(toastFont());
    m_label->setGeometry(boxFor(text));
    m_label->setAlignment(Qt::AlignCenter);

    m_expiryTimer = new QTimer(this);
    m_expiryTimer->setInterval(zav::gui::scaledMs(m_displayTime));
    connect(m_expiryTimer, &QTimer::timeout, this, &CWToastPopup::expirePopup);
}

void CWToastPopup::showPopup()
{
    if (!m_label) {
        // Nothing to show: an empty text made no box. Go away quietly.
        deleteLater();
        return;
    }
    using zav::gui::scaledMs;
    m_expiryTimer->start();
    QTimer::singleShot(scaledMs(100), this, &CWToastPopup::testTime1);
    QTimer::singleShot(scaledMs(200), this, &CWToastPopup::testTime2);
    QTimer::singleShot(scaledMs(300), this, &CWToastPopup::testTime3);
    QTimer::singleShot(scaledMs(std::max(0, m_displayTime - 200)), this, &CWToastPopup::testTime2);
    QTimer::singleShot(scaledMs(std::max(0, m_displayTime - 100)), this, &CWToastPopup::testTime1);
    m_label->show();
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
    delete m_label.data();
    // The expiry timer is a child of the toast and goes with it; deleting it
    // here, inside its own timeout, is left to deleteLater.
    if (m_expiryTimer)
        m_expiryTimer->stop();
    deleteLater();
}
