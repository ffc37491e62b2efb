/*
 * Drives the power page, which has two views in one widget: a monitoring view refreshed on a timer
 * and a settings grid of loads. Each tick rebuilds the load table from the power DBC channel and
 * the shared tables (powerLoadSettings, powerSensingTables). The settings grid is built once, on
 * the first tick that finds loads. It is then filled from the settings file, sent to the
 * controller and written back. Start, stop and saved settings go to the controller as ORVA
 * messages. The grid's four parallel widget lists are indexed by load position, the same index as
 * the settings table's entries.
 */
#include "gui/power/cwpagepowermanager.h"

#include "common/monitor_frame.h"
#include "datahub/datamanager.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/controls/textfit.h"
#include "gui/power/loadsettingsfile.h"
#include "gui/images/shell/shellresources.h"
#include "gui/images/visualization/vizresources.h"
#include "services/orva.h"
#include "parser/visualization/dbcparser.h"
#include "datahub/powersensingtables.h"
#include "ui_cwpagepowermanager.h"
#include "zavControl/zavcontroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

const char kScrollBarStyle[] =
    "QScrollBar:vertical { width: 45px; background: rgba(123,123,123,150); }"
    "QScrollBar::handle:vertical { width: 45px; min-height: 30px; background: rgba(235,235,235,150); }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }";

const char kMeasureBoxStyle[] =
    "QCheckBox { background: rgba(123,123,123,150); margin-bottom: 1px; }"
    "QCheckBox::indicator { width: 110px; height: 100px; padding-left: 5px; padding-top: 15px; padding-bottom: 15px; }"
    "QCheckBox::indicator:checked { image: url(:/images/network/on_button.png); }"
    "QCheckBox::indicator:unchecked { image: url(:/images/network/off_button.png); }";

const char kGridComboStyle[] =
    "QComboBox { color: white; font-size: 15pt; padding-left: 5px; margin-bottom: 1px; border: 0px;"
    " background: rgba(123,123,123,150); }"
    "QComboBox::drop-down { border: 0px; }"
    "QComboBox::down-arrow { width: 40px; height: 40px; left: -15px; image: url(:/images/setting/drop_normal.png); }"
    "QComboBox::down-arrow:on { image: url(:/images/setting/drop_press.png); }"
    "QComboBox QAbstractItemView { outline: 0px; }"
    "QComboBox QAbstractItemView::item { color: black; height: 50px; margin-top: -1px; padding-left: 5px;"
    " background-image: url(:/images/setting/droplist_normal.png); }"
    "QComboBox QAbstractItemView::item:hover { background-image: url(:/images/setting/droplist_press.png); }";

const char kGridLabelStyle[] =
    "QLabel { color: white; font-size: 10pt; padding-left: 5px; margin-bottom: 1px;"
    " background: rgba(123,123,123,150); }";

const char kStartButtonStyle[] =
    "QPushButton { border: 0px; background: url(%1); }QPushButton:pressed { border: 0px; background: url(%2); }";

// A caption that follows a unit starts this far after it.
constexpr int kCaptionGapPx = 6;
// A unit or bracket box a few pixels too narrow for its letters grows by at
// most this much toward its open side.
constexpr int kUnitGrowthPx = 5;

constexpr int kGridRowHeight = 70;
constexpr int kNameColumnWidth = 118;
constexpr int kGridColumnWidth = 120;
constexpr int kGridColumnsPerHalf = 4;
constexpr int kNumberColumnWidth = 40;
constexpr int kValueColumnWidth = 149;

// Grows a label toward the side its text opens to (the value before a
// right-aligned unit, the gap after a left-aligned one, both for a centred
// one) until its text fits at the design size.
void widenToFit(QLabel* label)
{
    // Grows one pixel per step, for at most kUnitGrowthPx steps, and stops as soon as the text
    // fits. A centred label needing three pixels grows left, right, then left.
    for (int grown = 0; grown < kUnitGrowthPx && !zav::gui::labelTextFits(label); ++grown) {
        QRect box = label->geometry();
        const Qt::Alignment align = label->alignment();
        if (align & Qt::AlignRight)
            box.setLeft(box.left() - 1);
        else if ((align & Qt::AlignHCenter) && grown % 2 == 0)
            box.setLeft(box.left() - 1);
        else
            box.setRight(box.right() + 1);
        label->setGeometry(box);
    }
}

bool isOn(const QString& field)
{
    // Only the exact text "1" counts as on. Empty or any other text is off.
    return field == QLatin1String("1");
}

QString onField(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The runs of consecutive loads with the same message id, as [first, end)
// position pairs, at most kPwrLoadConfigCount of them.
QVector<QPair<int, int>> messageRuns(const PowerLoadSettingsTable& table)
{
    QVector<QPair<int, int>> runs;
    int position = 0;
    // Runs are capped at kPwrLoadConfigCount, so loads after the last allowed run belong to no
    // run. Example: ids 5, 5, 7, 5 give [0,2), [2,3), [3,4).
    while (position < table.count && runs.size() < kPwrLoadConfigCount) {
        // Ids are compared as their low 16 bits after toUInt. An id that does not parse counts as
        // 0, so neighbouring unparsable ids form one run.
        const std::uint16_t id = std::uint16_t(table.entries[position].id.toUInt());
        const int first = position;
        while (position < table.count && std::uint16_t(table.entries[position].id.toUInt()) == id)
            ++position;
        runs.append(qMakePair(first, position));
    }
    return runs;
}

}  // namespace

CWPagePowerManager::CWPagePowerManager(QWidget* parent)
    : CWObservedPage(PAGE_POWER_MANAGER, parent), ui(new Ui::CWPagePowerManager)
{
    zav::gui::initShellResources();
    zav::gui::initVisualizationResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    // The unit boxes are widened before fitTexts runs, so the fit works on the grown geometry.
    widenUnits();

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CWPagePowerManager::slotMainDataUpdate);
    // Each tick rebuilds the load table and, while measuring runs, advances the elapsed time by
    // one tick.
    m_timer->start(kRefreshMs);

    m_cycleNames = powerCycleNames();
    m_typeNames = powerTypeNames();
    setLoadingVisible(false);

    ui->comboallcycle->setItemDelegate(new QStyledItemDelegate(ui->comboallcycle));
    ui->comboallcycle->addItems(m_cycleNames);

    connect(ui->btnStart, &QPushButton::clicked, this, &CWPagePowerManager::btnStartStopClicked);
    connect(ui->btnsetting, &QPushButton::clicked, this, &CWPagePowerManager::btnSettingPopupClicked);
    connect(ui->btnok, &QPushButton::clicked, this, &CWPagePowerManager::btnSettingSaveClicked);
    connect(ui->btnexit, &QPushButton::clicked, this, &CWPagePowerManager::btnSettingCancleClicked);
    connect(ui->btnGraph, &QPushButton::clicked, this, &CWPagePowerManager::btnGraphClicked);
    connect(ui->cballcheck, &QCheckBox::clicked, this, &CWPagePowerManager::btnAllClicked);
    connect(ui->comboallcycle, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CWPagePowerManager::btnAllClicked);
    connect(ui->cballapply, &QCheckBox::clicked, this, &CWPagePowerManager::btnAllClicked);

    ui->pansetting->hide();
    m_running = false;
    // Starts the shared table at zero loads, so the first tick that finds loads sizes the grid
    // from them.
    powerLoadSettings().count = 0;
    // The model must exist before refreshLoadTable, because buildLoadTable hands its rows to
    // m_model.
    setUpLoadTable();
    refreshLoadTable();
    fitTexts();
}

CWPagePowerManager::~CWPagePowerManager()
{
    deleteGrid();
    delete ui;
}

void CWPagePowerManager::retranslate()
{
    // The form's texts, then the texts the page writes itself.
    ui->retranslateUi(this);
    // setStartButtonState does nothing when the state is unchanged. It is fooled here by setting
    // m_startState to the opposite state, so the retranslated button text and style are written
    // again.
    const StartState state = m_startState;
    m_startState = state == StartState::Running ? StartState::Stopped : StartState::Running;
    // Stopping clears the elapsed time inside setStartButtonState, so the time is saved and put
    // back to survive the repaint.
    const PowerElapsedTime elapsed = m_elapsed;
    setStartButtonState(state);
    m_elapsed = elapsed;
    showElapsedTime();
    refreshLoadTable();
    // The summary reads the grid's widgets, so it is only rewritten once the grid exists.
    if (!m_loadLabels.isEmpty())
        updateSettingSummary();
    fitTexts();
}

void CWPagePowerManager::widenUnits()
{
    for (QLabel* unit : {ui->temp_1, ui->temp_2, ui->temp_3, ui->temp_4, ui->temp_5, ui->temp_6, ui->temp_7, ui->temp_8,
                         ui->temp_9, ui->temp_10, ui->lbtitle3_2Val_3, ui->lbtitle3_2Val_4, ui->lbtitle3_3Val_3,
                         ui->lbtitle3_3Val_4, ui->lbtitle3_4Val_4, ui->lbtitle3_4Val_5})
        widenToFit(unit);
}

void CWPagePowerManager::fitTexts()
{
    // The gap is set as a left margin before fitting, so each caption is fitted with the gap
    // already taken.
    for (QLabel* caption : {ui->lbtitle1_2, ui->lbtitle1_3, ui->lbtitle1_4, ui->lbtitle2_2, ui->lbtitle2_3,
                            ui->lbtitle2_4, ui->lbtitle2_5})
        caption->setContentsMargins(kCaptionGapPx, 0, 0, 0);
    zav::gui::fitTexts(this, zav::gui::kMinimumTextPoints);
}

void CWPagePowerManager::setLoadingVisible(bool visible)
{
    ui->loadWidget->setVisible(visible);
}

void CWPagePowerManager::showSettingsView(bool show)
{
    ui->panmain->setVisible(!show);
    ui->pansetting->setVisible(show);
}

// ---- Monitoring view ---------------------------------------------------

void CWPagePowerManager::slotMainDataUpdate()
{
    refreshLoadTable();
    if (!m_running)
        return;
    // Time only counts while running. Once stopped, the display keeps refreshing but the counter
    // stands still.
    m_elapsed.addTick();
    showElapsedTime();
}

void CWPagePowerManager::showElapsedTime()
{
    QString text;
    // Hours are left out while zero. The same text goes to both the generator and the battery
    // panel.
    if (m_elapsed.hours != 0)
        text = tr("%1시간 ").arg(m_elapsed.hours);
    text += tr("%1분").arg(m_elapsed.minutes);
    ui->lbtitle1_4Val->setText(text);
    ui->lbtitle2_5Val->setText(text);
}

// The load table's look, set once: the model stays and only its rows change.
void CWPagePowerManager::setUpLoadTable()
{
    QTableView* view = ui->tableView;
    m_model = new DataModel(this);
    view->setModel(m_model);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->horizontalHeader()->setVisible(false);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    view->verticalScrollBar()->setStyleSheet(QLatin1String(kScrollBarStyle));
    view->horizontalHeader()->setStretchLastSection(true);
    view->setColumnWidth(0, kNumberColumnWidth);
    // Columns 1 to 5 get 149 px each after the 40 px number column, and the last section stretches
    // to fill what is left.
    for (int column = 1; column <= 5; ++column)
        view->setColumnWidth(column, kValueColumnWidth);
}

void CWPagePowerManager::refreshLoadTable()
{
    buildLoadTable();
    // Hides the loading overlay that resetPage shows, so the overlay is gone after the first tick
    // following a reset.
    setLoadingVisible(false);
}

void CWPagePowerManager::buildLoadTable()
{
    const QVector<PowerLoad> loads = collectPowerLoads(DBCParser::getInstance()->getDbcData(kPowerDbcChannel));
    PowerLoadSettingsTable& table = powerLoadSettings();
    PowerTableSnapshot snapshot;
    // With no loads, the default snapshot is kept, and its rows replace the model's. The settings
    // grid is not built in that case.
    if (!loads.isEmpty()) {
        fillNewLoadSettings(table, loads);
        // The entry just past the loads (capped at kMaxPowerLoads) gets "0" for its index, cycle
        // and on fields when its index is still empty.
        PowerLoadSetting& all = table.entries[qMin(table.count, kMaxPowerLoads)];
        if (all.index.isEmpty()) {
            all.index = QStringLiteral("0");
            all.cycle = QStringLiteral("0");
            all.on = QStringLiteral("0");
        }
        // Returns at once after the first build. Later ticks only recompute the snapshot.
        initSettingView(loads.size());
        snapshot = buildPowerSnapshot(loads, table, powerSensingTables(), m_measured);
        showFigures(snapshot);
    }
    m_model->setRows(snapshot.rows);
}

void CWPagePowerManager::showFigures(const PowerTableSnapshot& snapshot)
{
    ui->lbtitle1_1Val->setText(snapshot.generatorCurrent);
    ui->lbtitle1_3Val->setText(snapshot.generatorCharge);
    ui->lbtitle2_1Val->setText(snapshot.batteryCurrent);
    ui->lbtitle2_4Val->setText(snapshot.batteryCharge);

    const float batteryVoltage = ZAVController::getPwrBatteryVoltage();
    // Voltages and state of charge show up to six significant digits. The totals below show two
    // decimals.
    ui->lbtitle1_2Val->setText(tr("%1").arg(double(ZAVController::getPwrGeneratorVoltage()), 0, 'g', 6));
    ui->lbtitle2_2Val->setText(tr("%1").arg(double(batteryVoltage), 0, 'g', 6));
    ui->lbtitle2_3Val->setText(tr("%1").arg(double(ZAVController::getPwrBatterySoc()), 0, 'g', 6));
    // "Total: <A> [<W>]": the watts are those of the amperes beside them
    // (the loads' average currents) at the battery's voltage. Like the
    // averages they add up, they wait for the first START.
    const QString notMeasured = QLatin1String(kNotMeasured);
    // Example: 4.00 A on a 27.5 V battery shows 4.00 and 110.00. Until the first START, both show
    // kNotMeasured.
    ui->lbtitle3_1Val->setText(snapshot.measured ? QString::number(double(snapshot.typeTotal), 'f', 2) : notMeasured);
    ui->lbtitle3_1Val_2->setText(
        snapshot.measured ? QString::number(double(batteryVoltage) * double(snapshot.typeTotal), 'f', 2) : notMeasured);

    QLabel* const values[kPowerTypeCount] = {ui->lbtitle3_2Val, ui->lbtitle3_3Val, ui->lbtitle3_4Val};
    QLabel* const shares[kPowerTypeCount] = {ui->lbtitle3_2Val_2, ui->lbtitle3_3Val_2, ui->lbtitle3_4Val_2};
    for (int type = 0; type < kPowerTypeCount; ++type) {
        const PowerTypeFigure figure = snapshot.measured ? powerTypeFigure(snapshot.typeSums[type], snapshot.typeTotal)
                                                         : PowerTypeFigure{notMeasured, notMeasured};
        values[type]->setText(figure.value);
        shares[type]->setText(figure.share);
    }
    // The panel's texts are fitted again after each refresh, since every value may have changed
    // length.
    zav::gui::fitTexts(ui->panmain, zav::gui::kMinimumTextPoints);
}

// ---- Start/stop and graph ------------------------------------------------

void CWPagePowerManager::btnStartStopClicked()
{
    if (m_running) {
        m_running = false;
        setStartButtonState(StartState::Stopped);
        ORVA::getInstance()->sendToZavEmpty(MSG_POWER_STOP);
    } else {
        m_running = true;
        // m_measured stays true once set. Stopping, and resetPage too, leave the figures marked as
        // measured.
        m_measured = true;
        setStartButtonState(StartState::Running);
        // The button is switched before the message goes out, so its look follows the click even
        // if the controller does not answer.
        ORVA::getInstance()->sendToZavEmpty(MSG_POWER_START);
    }
}

void CWPagePowerManager::setStartButtonState(StartState state)
{
    if (state == m_startState)
        return;
    const bool running = state == StartState::Running;
    const QString normal = running ? QStringLiteral(":/images/status/diagnosis_normal_start.png")
                                   : QStringLiteral(":/images/status/diagnosis_normal_stop.png");
    const QString pressed = running ? QStringLiteral(":/images/status/diagnosis_pressed_start.png")
                                    : QStringLiteral(":/images/status/diagnosis_pressed_stop.png");
    ui->btnStart->setStyleSheet(QString::fromLatin1(kStartButtonStyle).arg(normal, pressed));
    // The button names the action it will take next: STOP while running, START while stopped.
    ui->btnStart->setText(running ? tr("STOP\n\n") : tr("START\n\n"));
    // Only a change to stopped clears the elapsed time. A new START then counts from zero.
    if (!running)
        m_elapsed.clear();
    m_startState = state;
}

void CWPagePowerManager::btnGraphClicked()
{
    DataManager* hub = DataManager::getInstance();
    hub->setChartMode(1);
    // The capture thread is only active when the power chart has signals. The page change is
    // requested after that.
    ChartPowerDAQThread::getInstance()->setActive(hub->chart(ChartKind::Power).hasSignals());
    emit reqChangePage(PAGE_VISUALIZATION);
}

// ---- Settings view -------------------------------------------------------

void CWPagePowerManager::deleteGrid()
{
    // The four lists are parallel, one entry per load. They are emptied together so that their
    // sizes stay equal.
    qDeleteAll(m_loadLabels);
    qDeleteAll(m_measureBoxes);
    qDeleteAll(m_cycleCombos);
    qDeleteAll(m_typeCombos);
    m_loadLabels.clear();
    m_measureBoxes.clear();
    m_cycleCombos.clear();
    m_typeCombos.clear();
}

void CWPagePowerManager::initSettingView(int loadCount)
{
    // An existing grid is kept. Only resetPage's deleteGrid lets the next tick build a new one.
    if (!m_loadLabels.isEmpty())
        return;
    deleteGrid();
    powerLoadSettings().count = qBound(0, loadCount, kMaxPowerLoads);
    const int count = powerLoadSettings().count;

    QTableWidget* grid = ui->tableWidget;
    // Two loads per row, left half and right half. Example: 7 loads give 4 rows, with loads 0 to 2
    // on the left (rows 0 to 2) and loads 3 to 6 on the right (rows 0 to 3).
    grid->setRowCount(count - count / 2);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    for (int column = 0; column < grid->columnCount(); ++column)
        grid->setColumnWidth(column, column % kGridColumnsPerHalf == 0 ? kNameColumnWidth : kGridColumnWidth);
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setVisible(false);
    grid->setShowGrid(false);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stands under the header row's last cell, so the rows are as
    // wide as the header whatever their number.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->verticalScrollBar()->setStyleSheet(QLatin1String(kScrollBarStyle));
    for (int load = 0; load < count; ++load)
        addGridRow(load, count);

    const QString path = powerload::settingsFilePath();
    loadSettingsFile(path);
    // The loaded settings go to the controller before any widget shows them.
    applyLoadConfig();
    applyDomainTypes();
    // With the panel hidden, this fills every grid widget from the table. Hiding the panel again
    // straight after leaves the widgets filled without showing the settings view.
    btnSettingPopupClicked();
    showSettingsView(false);
    // The table is written back right after it is read. The summary comes last because it reads
    // the widgets filled above.
    powerload::writeLoadSettings(path, powerLoadSettings());
    updateSettingSummary();
}

void CWPagePowerManager::addGridRow(int load, int loadCount)
{
    const int half = loadCount / 2;
    // Loads at half or beyond go to the right four columns. With an odd count, the right half
    // holds one load more.
    const bool right = load >= half;
    const int row = right ? load - half : load;
    const int column = right ? kGridColumnsPerHalf : 0;
    ui->tableWidget->setRowHeight(row, kGridRowHeight);

    auto* box = new QCheckBox(this);
    auto* cycle = new QComboBox(this);
    cycle->addItems(m_cycleNames);
    // The label shows the load's number until btnSettingPopupClicked writes the entry's name into
    // it.
    auto* label = new QLabel(QString::number(load), this);
    auto* type = new QComboBox(this);
    type->addItems(m_typeNames);
    m_measureBoxes.append(box);
    m_cycleCombos.append(cycle);
    m_loadLabels.append(label);
    m_typeCombos.append(type);

    // clicked and activated fire only on user input. The setChecked and setCurrentIndex calls made
    // by the sync and fill code therefore do not start another sync. Type combos have no handler;
    // save reads them.
    connect(box, &QCheckBox::clicked, this, &CWPagePowerManager::bQCheckBoxbtnClick);
    connect(cycle, QOverload<int>::of(&QComboBox::activated), this, &CWPagePowerManager::bQComboBoxbtnClick);

    box->setStyleSheet(QLatin1String(kMeasureBoxStyle));
    cycle->setStyleSheet(QLatin1String(kGridComboStyle));
    type->setStyleSheet(QLatin1String(kGridComboStyle));
    label->setStyleSheet(QLatin1String(kGridLabelStyle));
    cycle->setView(new QListView(cycle));
    type->setView(new QListView(type));

    ui->tableWidget->setCellWidget(row, column, label);
    ui->tableWidget->setCellWidget(row, column + 1, box);
    ui->tableWidget->setCellWidget(row, column + 2, cycle);
    ui->tableWidget->setCellWidget(row, column + 3, type);
}

void CWPagePowerManager::loadSettingsFile(const QString& path)
{
    PowerLoadSettingsTable& table = powerLoadSettings();
    std::optional<QString> damagedCopy;
    // On a failed read, a toast appears only when a damaged copy was kept. The all-loads widgets
    // are left as they were.
    if (!powerload::readLoadSettings(path, table, &damagedCopy)) {
        qDebug() << "CWPagePowerManager::initSettingView"
                 << "delete file path : " << path;
        if (damagedCopy)
            ORVA::getInstance()->showToast(
                DataManager::damagedFileNotice(
                    tr("Power load settings file has an error\nThe load settings are back to their defaults"), path,
                    *damagedCopy),
                DataManager::kDamagedFileNoticeMs);
        return;
    }
    const PowerLoadSetting& all = table.allLoads();
    ui->cballcheck->setChecked(all.on != QLatin1String("0"));
    // A cycle that is not a number reads as 0. Any out-of-range value is clamped into the combo's
    // range.
    ui->comboallcycle->setCurrentIndex(qBound(0, all.cycle.toInt(), kPowerCycleCount - 1));
    ui->cballapply->setChecked(all.index != QLatin1String("0"));
}

void CWPagePowerManager::applyDomainTypes()
{
    PowerLoadSettingsTable& table = powerLoadSettings();
    // The global function of the same name updates the table and returns positions. Each returned
    // position's type combo is then set to its entry's type.
    for (int position : ::applyDomainTypes(table, powerSensingTables()))
        m_typeCombos.value(position)->setCurrentIndex(table.entries[position].type);
}

void CWPagePowerManager::btnSettingPopupClicked()
{
    // The button toggles the view. A second press closes the panel without touching the widgets.
    if (ui->pansetting->isVisible()) {
        showSettingsView(false);
        return;
    }
    PowerLoadSettingsTable& table = powerLoadSettings();
    const PowerLoadSetting& all = table.allLoads();
    ui->cballcheck->setChecked(isOn(all.on));
    ui->comboallcycle->setCurrentIndex(qBound(0, all.cycle.toInt(), kPowerCycleCount - 1));
    const bool applyAll = isOn(all.index);
    ui->cballapply->setChecked(applyAll);
    for (int i = 0; i < m_measureBoxes.size(); ++i) {
        const PowerLoadSetting& entry = table.entries[i];
        // With apply-all on, every load shows the all-loads switch and cycle. Otherwise a load
        // that is off shows the first cycle whatever its stored cycle is.
        if (applyAll) {
            m_measureBoxes[i]->setChecked(isOn(all.on));
            m_cycleCombos[i]->setCurrentIndex(qBound(0, all.cycle.toInt(), kPowerCycleCount - 1));
        } else if (isOn(entry.on)) {
            m_measureBoxes[i]->setChecked(true);
            m_cycleCombos[i]->setCurrentIndex(qBound(0, entry.cycle.toInt(), kPowerCycleCount - 1));
        } else {
            m_measureBoxes[i]->setChecked(false);
            m_cycleCombos[i]->setCurrentIndex(0);
        }
        m_typeCombos[i]->setCurrentIndex(qBound(0, entry.type, kPowerTypeCount - 1));
        m_loadLabels[i]->setText(entry.name);
    }
    showSettingsView(true);
}

void CWPagePowerManager::btnSettingCancleClicked()
{
    showSettingsView(false);
}

void CWPagePowerManager::btnAllClicked()
{
    const PowerLoadSettingsTable& table = powerLoadSettings();
    // Also runs on every index change of the all-cycle combo, including changes made in code. With
    // apply-all off, unsaved per-load edits are replaced by the table's values.
    const bool applyAll = ui->cballapply->isChecked();
    const bool allOn = ui->cballcheck->isChecked();
    for (int i = 0; i < m_measureBoxes.size(); ++i) {
        if (!applyAll) {
            const PowerLoadSetting& entry = table.entries[i];
            m_measureBoxes[i]->setChecked(isOn(entry.on));
            m_cycleCombos[i]->setCurrentIndex(isOn(entry.on) ? qBound(0, entry.cycle.toInt(), kPowerCycleCount - 1)
                                                             : 0);
        } else {
            m_measureBoxes[i]->setChecked(allOn);
            m_cycleCombos[i]->setCurrentIndex(allOn ? ui->comboallcycle->currentIndex() : 0);
        }
    }
}

void CWPagePowerManager::bQCheckBoxbtnClick()
{
    // Touching one load turns apply-all off at once, both in the widget and in the in-memory
    // table. Cancelling does not undo it.
    if (ui->cballapply->isChecked()) {
        ui->cballapply->setChecked(false);
        powerLoadSettings().allLoads().index = QStringLiteral("0");
    }
    syncMessageGroups(true);
}

void CWPagePowerManager::bQComboBoxbtnClick()
{
    if (ui->cballapply->isChecked()) {
        ui->cballapply->setChecked(false);
        powerLoadSettings().allLoads().index = QStringLiteral("0");
    }
    syncMessageGroups(false);
}

void CWPagePowerManager::syncMessageGroups(bool checkBoxes)
{
    for (const QPair<int, int>& run : messageRuns(powerLoadSettings())) {
        // Runs are counted from the table, so each run's end is clamped to the number of grid
        // widgets.
        const int end = qMin(run.second, m_measureBoxes.size());
        if (checkBoxes) {
            int checked = 0;
            int unchecked = 0;
            for (int i = run.first; i < end; ++i)
                (m_measureBoxes[i]->isChecked() ? checked : unchecked)++;
            if (checked == 0 || unchecked == 0)
                continue;
            // The odd one out spreads to the rest of its message.
            const bool check = checked <= unchecked;
            for (int i = run.first; i < end; ++i)
                m_measureBoxes[i]->setChecked(check);
            continue;
        }
        int shown[kPowerCycleCount] = {0, 0, 0, 0};
        for (int i = run.first; i < end; ++i) {
            const int index = m_cycleCombos[i]->currentIndex();
            if (index >= 0 && index < kPowerCycleCount)
                ++shown[index];
        }
        // The lowest cycle shown by exactly one load in the run spreads to the whole run. Example:
        // [2, 2, 1] becomes [1, 1, 1]. A run of one load is set to its own cycle, which changes
        // nothing.
        for (int index = 0; index < kPowerCycleCount; ++index) {
            if (shown[index] != 1)
                continue;
            for (int i = run.first; i < end; ++i)
                m_cycleCombos[i]->setCurrentIndex(index);
            break;
        }
    }
}

void CWPagePowerManager::btnSettingSaveClicked()
{
    PowerLoadSettingsTable& table = powerLoadSettings();
    PowerLoadSetting& all = table.allLoads();
    const bool applyAll = ui->cballapply->isChecked();
    const bool allOn = ui->cballcheck->isChecked();
    const int allCycle = ui->comboallcycle->currentIndex();
    all.index = onField(applyAll);
    all.cycle = QString::number(allCycle);
    all.on = onField(allOn);
    for (int i = 0; i < m_measureBoxes.size(); ++i) {
        PowerLoadSetting& entry = table.entries[i];
        if (applyAll) {
            // With apply-all on, the widgets are forced to the all-loads values first, so entry.on
            // below reads the forced state.
            m_measureBoxes[i]->setChecked(allOn);
            m_cycleCombos[i]->setCurrentIndex(allCycle);
            entry.cycle = all.cycle;
        } else {
            entry.cycle = QString::number(m_cycleCombos[i]->currentIndex());
        }
        entry.on = onField(m_measureBoxes[i]->isChecked());
        entry.type = m_typeCombos[i]->currentIndex();
    }
    // The controller gets the new settings before the file is written. A failed write only shows a
    // toast, and the controller and the in-memory table keep the new values.
    applyLoadConfig();
    const QString path = powerload::settingsFilePath();
    if (!powerload::writeLoadSettings(path, table))
        ORVA::getInstance()->showToast(DataManager::saveFailedNotice(path), DataManager::kSaveFailedNoticeMs);
    updateSettingSummary();
    showSettingsView(false);
}

void CWPagePowerManager::applyLoadConfig()
{
    noteCall(QStringLiteral("applyLoadConfig"));
    writeLoadConfig(buildLoadConfig(powerLoadSettings()));
    // The configuration is written first, then announced with a message that carries no payload.
    ORVA::getInstance()->sendToZavEmpty(MSG_POWER_LOAD_CONFIG);
}

void CWPagePowerManager::updateSettingSummary()
{
    int perCycle[kPowerCycleCount] = {0, 0, 0, 0};
    int measured = 0;
    const int loads = m_measureBoxes.size();
    // The summary reads the widgets, not the table. With apply-all on, every load counts as
    // measured even when the all-loads switch is off. In that case every cycle count is zero and
    // the list shows none.
    if (ui->cballapply->isChecked()) {
        measured = loads;
        if (ui->cballcheck->isChecked())
            perCycle[qBound(0, ui->comboallcycle->currentIndex(), kPowerCycleCount - 1)] = loads;
    } else {
        for (int i = 0; i < loads; ++i) {
            if (!m_measureBoxes[i]->isChecked())
                continue;
            ++measured;
            const int index = m_cycleCombos[i]->currentIndex();
            if (index >= 0 && index < kPowerCycleCount)
                ++perCycle[index];
        }
    }
    QStringList pieces;
    for (int index = 0; index < kPowerCycleCount; ++index)
        if (perCycle[index] > 0)
            pieces.append(m_cycleNames[index] + QLatin1Char(' ') + tr("%1").arg(perCycle[index]) + tr("개"));
    // Only cycles with at least one load are listed, in combo order, joined by commas.
    ui->lbobject->setText(pieces.isEmpty() ? tr("none") : pieces.join(QStringLiteral(", ")));
    ui->lblcycle->setText(QStringLiteral("%1/%2").arg(measured).arg(loads) + tr(" (센싱개수/총부하개수) "));
}

void CWPagePowerManager::resetPage()
{
    // The overlay stays up until the next tick's refreshLoadTable hides it.
    setLoadingVisible(true);
    // Deleting the grid lets the next tick with loads build it again through initSettingView.
    deleteGrid();
    powerLoadSettings().clear();
    m_elapsed.clear();
    clearPowerDomainLoadCounts();
    // m_running and m_measured are left as they are. Only the table, the elapsed time and the
    // sensing data are cleared.
    showSettingsView(false);
    PowerSensingTables& sensing = powerSensingTables();
    for (auto& source : sensing.compartmentSource)
        source = QPair<QString, QString>();
    for (auto& domain : sensing.domainLoad)
        for (auto& slot : domain)
            slot = QPair<QString, QString>();
}
