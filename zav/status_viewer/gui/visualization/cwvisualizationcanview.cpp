#include "gui/visualization/cwvisualizationcanview.h"

#include "gui/images/visualization/vizresources.h"
#include "gui/visualization/fixedrowheader.h"
#include "gui/visualization/rawcantablemodel.h"
#include "ui_cwvisualizationcanview.h"
#include "services/viewerlog.h"

#include <QDateTime>
#include <QHeaderView>

#include <ctime>

namespace {

constexpr int kColumnCount = RawCanTableModel::kColumnCount;
constexpr int kColumnWidths[kColumnCount] = {318, 150, 150, 345};

// Now, in ms since 1970, from the kernel's coarse clock: a value it keeps in
// memory for the taking, to a few milliseconds, which is ample for a time
// shown in seconds and a fraction of a fine clock's price on every frame.
qint64 coarseNowMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        return QDateTime::currentMSecsSinceEpoch();
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

static_assert(CWVisualizationCanView::kMaxRows == RawCanTableModel::kMaxRows);

CWVisualizationCanView::CWVisualizationCanView(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWVisualizationCanView), m_model(new RawCanTableModel(this))
{
    zav::gui::initVisualizationResources();
    ui->setupUi(this);
    installRowHeader();
    ui->tableVCanData->setModel(m_model);
    ui->tableVCanData->setSelectionMode(QAbstractItemView::NoSelection);
    ui->tableVCanData->setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnWidths();
    connect(ui->btnPlayPause, &QPushButton::clicked, this, &CWVisualizationCanView::togglePausePlay);
    connect(ui->radioSort_ID, &QRadioButton::clicked, this, &CWVisualizationCanView::radioIDClicked);
    connect(ui->radioSort_Time, &QRadioButton::clicked, this, &CWVisualizationCanView::radioTimeClicked);
    toggleViewMode(CAN_VIEW_BY_ID);
    ui->btnPlayPause->setText(tr("Pause"));
    m_playing = true;
}

CWVisualizationCanView::~CWVisualizationCanView()
{
    delete ui;
}

void CWVisualizationCanView::retranslate()
{
    ui->retranslateUi(this);
    ui->btnPlayPause->setText(m_playing ? tr("Pause") : tr("Play"));
}

QString CWVisualizationCanView::idText(quint32 id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

QString CWVisualizationCanView::dataText(const QByteArray& data)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString text;
    text.reserve(2 + data.size() * 3);
    text += QLatin1String("0x");
    for (char c : data) {
        const auto byte = static_cast<quint8>(c);
        text += QLatin1Char(kHex[byte >> 4]);
        text += QLatin1Char(kHex[byte & 0x0F]);
        text += QLatin1Char(' ');
    }
    return text;
}

QString CWVisualizationCanView::timeText(const QDateTime& time)
{
    // "yyyy/MM/dd AP hh:mm:ss": the 12-hour clock after the morning or
    // afternoon marker, which reads in the language shown.
    const int hour = time.time().hour();
    const int clockHour = hour % 12 == 0 ? 12 : hour % 12;
    return time.toString(QStringLiteral("yyyy/MM/dd ")) + (hour < 12 ? tr("AM") : tr("PM")) +
           QStringLiteral(" %1").arg(clockHour, 2, 10, QLatin1Char('0')) + time.toString(QStringLiteral(":mm:ss"));
}

void CWVisualizationCanView::addCanData(RawCanData data)
{
    if (!m_playing || !isVisible())
        return;
    m_model->addFrame(data, coarseNowMs());
}

void CWVisualizationCanView::installRowHeader()
{
    // Rows of one fixed height, in a header that the rows cut at the bottom
    // cost no pass over the rows left. It takes the form's header settings:
    // hidden, no highlighting, the style's row height.
    QHeaderView* formHeader = ui->tableVCanData->verticalHeader();
    auto* rows = new FixedRowHeader(ui->tableVCanData);
    rows->setDefaultSectionSize(formHeader->defaultSectionSize());
    rows->setHighlightSections(formHeader->highlightSections());
    rows->setVisible(!formHeader->isHidden());
    ui->tableVCanData->setVerticalHeader(rows);
}

void CWVisualizationCanView::setColumnWidths()
{
    for (int column = 0; column < kColumnCount; ++column)
        ui->tableVCanData->setColumnWidth(column, kColumnWidths[column]);
}

void CWVisualizationCanView::togglePausePlay()
{
    m_playing = !m_playing;
    ui->btnPlayPause->setText(m_playing ? tr("Pause") : tr("Play"));
    tellShowing();
}

void CWVisualizationCanView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tellShowing();
}

void CWVisualizationCanView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    tellShowing();
}

void CWVisualizationCanView::tellShowing()
{
    const bool showing = isShowingFrames();
    if (showing == m_toldShowing)
        return;
    m_toldShowing = showing;
    emit showingChanged(showing);
}

void CWVisualizationCanView::radioIDClicked()
{
    toggleViewMode(CAN_VIEW_BY_ID);
}

void CWVisualizationCanView::radioTimeClicked()
{
    toggleViewMode(CAN_VIEW_BY_TIME);
}

void CWVisualizationCanView::toggleViewMode(EN_CAN_VIEW_MODE mode)
{
    if (mode != CAN_VIEW_BY_ID && mode != CAN_VIEW_BY_TIME) {
        ZLOG() << "CWVisualizationCanView::toggleViewMode"
               << ": unknown mode : " << int(mode);
        return;
    }
    m_viewMode = mode;
    m_model->clear(mode == CAN_VIEW_BY_ID);
    setColumnWidths();
}
