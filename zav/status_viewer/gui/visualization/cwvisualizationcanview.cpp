#include "gui/visualization/cwvisualizationcanview.h"

#include "gui/images/visualization/vizresources.h"
#include "ui_cwvisualizationcanview.h"
#include "services/viewerlog.h"

#include <QDateTime>
#include <QHeaderView>
#include <QStandardItemModel>

namespace {

constexpr int kColumnCount = 4;
constexpr int kColumnWidths[kColumnCount] = {318, 150, 150, 345};
constexpr int kTimeColumn = 0;
constexpr int kIdColumn = 1;
constexpr int kLengthColumn = 2;
constexpr int kDataColumn = 3;

}  // namespace

CWVisualizationCanView::CWVisualizationCanView(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWVisualizationCanView), m_model(new QStandardItemModel(this))
{
    zav::gui::initVisualizationResources();
    ui->setupUi(this);
    m_model->setColumnCount(kColumnCount);
    ui->tableVCanData->setModel(m_model);
    ui->tableVCanData->setSelectionMode(QAbstractItemView::NoSelection);
    ui->tableVCanData->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows of one fixed height: the hidden row header then never measures
    // contents while frames stream in.
    ui->tableVCanData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->tableVCanData->verticalHeader()->setDefaultSectionSize(
        ui->tableVCanData->verticalHeader()->defaultSectionSize());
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

// The time column shows seconds; formatting once per second keeps a flood of
// frames from formatting the same text thousands of times.
const QString& CWVisualizationCanView::currentTimeText()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / 1000;
    if (second != m_timeTextSecond) {
        m_timeTextSecond = second;
        m_timeText = timeText(QDateTime::fromMSecsSinceEpoch(second * 1000));
    }
    return m_timeText;
}

void CWVisualizationCanView::addCanData(RawCanData data)
{
    if (!m_playing || !isVisible())
        return;
    switch (m_viewMode) {
    case CAN_VIEW_BY_ID: {
        const auto found = m_rowOfId.constFind(data.id);
        if (found != m_rowOfId.constEnd())
            updateRow(static_cast<int>(m_insertCount - 1 - found.value()), data);
        else
            insertRow(data, idText(data.id));
        break;
    }
    case CAN_VIEW_BY_TIME:
        insertRow(data, idText(data.id));
        break;
    }
}

void CWVisualizationCanView::updateRow(int row, const RawCanData& data)
{
    m_model->item(row, kTimeColumn)->setText(currentTimeText());
    m_model->item(row, kLengthColumn)->setText(QString::number(data.info));
    m_model->item(row, kDataColumn)->setText(dataText(data.data));
}

void CWVisualizationCanView::insertRow(const RawCanData& data, const QString& id)
{
    QList<QStandardItem*> items;
    items.reserve(kColumnCount);
    items << new QStandardItem(currentTimeText()) << new QStandardItem(id)
          << new QStandardItem(QString::number(data.info)) << new QStandardItem(dataText(data.data));
    items[kIdColumn]->setData(data.id, Qt::UserRole);
    m_model->insertRow(0, items);
    if (m_viewMode == CAN_VIEW_BY_ID)
        m_rowOfId.insert(data.id, m_insertCount);
    ++m_insertCount;

    const int rows = m_model->rowCount();
    if (rows > kMaxRows) {
        if (m_viewMode == CAN_VIEW_BY_ID) {
            for (int row = kRowsAfterTrim; row < rows; ++row)
                m_rowOfId.remove(m_model->item(row, kIdColumn)->data(Qt::UserRole).toUInt());
        }
        m_model->removeRows(kRowsAfterTrim, rows - kRowsAfterTrim);
    }
}

void CWVisualizationCanView::setColumnWidths()
{
    for (int column = 0; column < kColumnCount; ++column)
        ui->tableVCanData->setColumnWidth(column, kColumnWidths[column]);
}

void CWVisualizationCanView::clearRows()
{
    m_model->clear();
    m_model->setColumnCount(kColumnCount);
    m_rowOfId.clear();
    m_insertCount = 0;
    setColumnWidths();
}

void CWVisualizationCanView::togglePausePlay()
{
    m_playing = !m_playing;
    ui->btnPlayPause->setText(m_playing ? tr("Pause") : tr("Play"));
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
    clearRows();
}
