/*
 * Builds and fills the channel message list. The constructor sets up the panel, styles the table
 * and fills it empty; each setCollectionMessages call builds a fresh model from the map, puts it
 * in the table view, then frees the previous model and its selection model. A press that reaches
 * the popup itself hides it, while the table and its row header keep their own presses.
 */
#include "gui/status/cwstatuspopuplist.h"

#include "gui/popup/toastarranger.h"
#include "gui/images/status/statusresources.h"

#include "ui_cwstatuspopuplist.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QItemSelectionModel>
#include <QStandardItemModel>

namespace {

// With the three columns the table's content is 45 + 206 + 206 + 173 = 630 pixels wide.
constexpr int kRowNumberWidth = 45;
constexpr int kColumnWidths[] = {206, 206, 173};
constexpr int kColumnCount = 3;

const char kScrollBarStyle[] =
    "QScrollBar:vertical{border:0px;background:white;width:30px;margin:0px 0px 0px 0px;}"
    "QScrollBar::handle:vertical{background:rgb(163, 162, 167);min-height:50px;}"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height:0px;border:0px;}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background:rgba(255,255,255,150);}";

}  // namespace

CWStatusPopupList::CWStatusPopupList(QWidget* parent) : QWidget(parent), ui(new Ui::CWStatusPopupList)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->widget);
    setGeometry(0, 0, 1024, 560);
    setAttribute(Qt::WA_NoMousePropagation);
    // Presses on the cells, the row numbers and the scroll bar stay in the table.
    ui->tableView->setAttribute(Qt::WA_NoMousePropagation);
    ui->tableView->verticalHeader()->setAttribute(Qt::WA_NoMousePropagation);
    ui->tableView->verticalHeader()->setFixedWidth(kRowNumberWidth);
    ui->tableView->verticalScrollBar()->setStyleSheet(QLatin1String(kScrollBarStyle));
    // An empty fill gives the table its three columns and their widths before the first real fill.
    setCollectionMessages(0, {});
}

CWStatusPopupList::~CWStatusPopupList()
{
    delete ui;
}

void CWStatusPopupList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void CWStatusPopupList::setCollectionMessages(int count, const std::map<std::uint32_t, CollectionMessage>& messages)
{
    Q_UNUSED(count)  // the map holds the messages; the count only repeats its size
    auto* model = new QStandardItemModel(0, kColumnCount, this);
    for (const auto& entry : messages) {
        const CollectionMessage& message = entry.second;
        QList<QStandardItem*> row;
        // QString::number in base 16 gives lowercase digits with no padding: identifier 255 shows
        // as "0xff".
        row << new QStandardItem(QStringLiteral("0x") + QString::number(message.getMessageId(), 16))
            << new QStandardItem(QString::fromStdString(message.getMessageName()))
            << new QStandardItem(QString::number(message.getCollectionSpeed()));
        // Inserting each row at the top reverses the map's ascending key order: keys 0x100 then
        // 0x200 end up as rows 0x200, 0x100.
        model->insertRow(0, row);
    }
    // Taken before setModel, since setModel gives the view another selection model.
    QItemSelectionModel* oldSelection = ui->tableView->selectionModel();
    ui->tableView->setModel(model);
    // The view made a new selection model and refers to neither old object.
    delete oldSelection;
    // On the first fill m_model is null and the delete does nothing; the old model goes only after
    // the view shows the new one.
    delete m_model;
    m_model = model;
    for (int column = 0; column < kColumnCount; ++column)
        ui->tableView->setColumnWidth(column, kColumnWidths[column]);
}

void CWStatusPopupList::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    hide();
}
