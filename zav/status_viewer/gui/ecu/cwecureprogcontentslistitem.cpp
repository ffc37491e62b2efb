/*
 * Shows one reprogramming menu as a list row. setContents() takes the progress bar's colour, start
 * value and tap state from the menu's type through lookOf(), then clears the run fields. Each
 * later setReprogrammingState() call fills in the percentage, state name, message and elapsed
 * time. The static helpers percentOf, shortMessage and elapsedText do the formatting and need no
 * form. Clicks on the two buttons are forwarded as the row's signals.
 */
#include "gui/ecu/cwecureprogcontentslistitem.h"

#include "ecuReprogram/reprograminfo.h"
#include "ui_cwecureprogcontentslistitem.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"

#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// %1 is the chunk's colour.
const QString& progressBarStyleTemplate()
{
    // Built once, on first use; %1 takes a colour name or a gradient.
    static const QString style = QStringLiteral(
        "QProgressBar {"
        "    background-color:rgb(123,123,123);"
        "    color:white;"
        "}"
        "QProgressBar::chunk {"
        "    background: %1;"
        "    border-bottom-right-radius: 7px;border-bottom-left-radius: 7px;border: 1px solid black; }");
    return style;
}

constexpr char kAreaColour[] = "QLinearGradient( x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #78d, stop: 1 #46a )";
constexpr char kFunctionColour[] = "QLinearGradient( x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 green, stop: 1 white )";
constexpr char kNoKindColour[] = "black";
constexpr char kUnknownColour[] = "red";

constexpr int kFullBar = 100;
constexpr int kEmptyBar = 0;
constexpr int kMessageShownChars = 30;

}  // namespace

CWEcuReprogContentsListItem::CWEcuReprogContentsListItem(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWEcuReprogContentsListItem)
{
    ui->setupUi(this);
    ui->labItemName->setAlignment(Qt::AlignLeft);
    connect(ui->btnReprogram, &QPushButton::clicked, this, &CWEcuReprogContentsListItem::btnReprogramClicked);
    connect(ui->btnShowLog, &QPushButton::clicked, this, &CWEcuReprogContentsListItem::btnShowLogClicked);
}

CWEcuReprogContentsListItem::~CWEcuReprogContentsListItem()
{
    delete ui;
}

CWEcuReprogContentsListItem::TypeLook CWEcuReprogContentsListItem::lookOf(int type)
{
    // Defaults for an unknown type: a red, full bar whose button takes no taps.
    const char* colour = kUnknownColour;
    int value = kFullBar;
    bool enabled = false;
    bool known = true;
    switch (type) {
    case REPROG_MENU_AREA:
        colour = kAreaColour;
        // An area row starts empty and fills as progress reports arrive; a function row keeps the
        // full bar.
        value = kEmptyBar;
        enabled = true;
        break;
    case REPROG_MENU_FUNCTION:
        colour = kFunctionColour;
        enabled = true;
        break;
    // A menu of no kind shows a full black bar that takes no taps.
    case REPROG_MENU_NONE:
        colour = kNoKindColour;
        break;
    default:
        known = false;
        break;
    }
    // A field width of 0 with a blank fill inserts the colour text without padding.
    return {progressBarStyleTemplate().arg(QLatin1String(colour), 0, QLatin1Char(' ')), value, enabled, known};
}

void CWEcuReprogContentsListItem::setContents(int menuId, int type, QString& name)
{
    m_type = type;
    m_menuId = menuId;
    m_itemName = name;
    const TypeLook look = lookOf(type);
    // An unknown type is logged, yet the red look is still applied and the row still counts as
    // having contents.
    if (!look.known)
        ZLOG() << "CWEcuReprogContentsListItem::setContents : unknown type";
    ui->progressBar->setStyleSheet(look.styleSheet);
    ui->labItemName->setText(name);
    ui->labPercent->clear();
    ui->progressBar->setValue(look.value);
    ui->btnReprogram->setEnabled(look.enabled);
    m_hasContents = true;
    // With a total of 0, the bar and percentage keep what the look set. The state label gets code
    // 0's name, the message is emptied and the time reads 00:00.
    setReprogrammingState(0, 0, 0, 0, QString());
}

int CWEcuReprogContentsListItem::percentOf(int totSize, int curSize)
{
    // Truncated toward zero and not clamped to 0..100 (a report past the end
    // shows more); only kept inside int, as the engine's numbers are not
    // trusted.
    const double percent = std::trunc(double(curSize) / double(totSize) * 100.0);
    // Examples: 1 of 3 is 33.3 and gives 33; 512 of 2048 gives 25; 3000 of 2048 gives 146.
    return int(std::clamp(percent, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

QString CWEcuReprogContentsListItem::shortMessage(const QString& message)
{
    // A 35-character message becomes its first 30 characters plus "..", 32 in all; a message of
    // exactly 30 characters stays whole.
    if (message.size() > kMessageShownChars)
        return message.left(kMessageShownChars) + QStringLiteral("..");
    return message;
}

QString CWEcuReprogContentsListItem::elapsedText(int seconds)
{
    // Minutes are not folded into hours: 125 gives "02:05" and 3700 gives "61:40".
    return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

void CWEcuReprogContentsListItem::setReprogrammingState(int elapsedTime, int totSize, int curSize, int msg1,
                                                        QString msg2)
{
    // Only area rows with a nonzero total update the percentage and the bar. For example, 512 of
    // 2048 shows "25%(512KB/2048KB)" and sets the bar to 25.
    if (m_type == REPROG_MENU_AREA && totSize != 0) {
        const int percent = percentOf(totSize, curSize);
        ui->labPercent->setText(QString::asprintf("%d%%(%dKB/%dKB)", percent, curSize, totSize));
        ui->progressBar->setValue(percent);
    }
    ui->labMsg1->setText(ZAVController::getStateName(msg1));
    ui->labMsg2->setText(shortMessage(msg2));
    setElapsedTime(elapsedTime);
    // repaint() paints at once instead of on the next event-loop pass; hidden rows skip it.
    if (isVisible())
        repaint();
}

void CWEcuReprogContentsListItem::setElapsedTime(int seconds)
{
    m_elapsedTime = elapsedText(seconds);
    ui->labElapsedTime->setText(m_elapsedTime);
}

QString CWEcuReprogContentsListItem::getItemName() const
{
    // The label holds the name last passed to setContents().
    return ui->labItemName->text();
}

void CWEcuReprogContentsListItem::retranslate()
{
    // A row with contents skips the form's texts and keeps the name and run fields it was given.
    if (!m_hasContents)
        ui->retranslateUi(this);
}

void CWEcuReprogContentsListItem::btnReprogramClicked()
{
    emit reprogramItemSelected();
}

void CWEcuReprogContentsListItem::btnShowLogClicked()
{
    emit showMenuLog();
}
