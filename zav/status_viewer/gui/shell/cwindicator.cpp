#include "gui/shell/cwindicator.h"

#include "gui/controls/cwlistlabel.h"
#include "gui/controls/textfit.h"
#include "gui/shell/guiconst.h"
#include "gui/shell/shellservices.h"
#include "gui/images/shell/shellresources.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/orva.h"
#include "ui_cwindicator.h"
#include "zavControl/zavcontroller.h"
#include "engine/policy/policy_info.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>

#include <iterator>

namespace {

// Index of the charging-full battery icon; the bar shows it whatever the
// readings are (the readings are still taken, so the level average moves).
constexpr int kBatteryChargingFull = 9;
constexpr int kVehicleLabelPoints = 16;
constexpr int kVehicleLabelMinPoints = 10;
constexpr int kStorageLabelPoints = 14;
constexpr int kStorageLabelMinPoints = 10;
// Space between the vehicle label and the storage text that follows it.
constexpr int kStorageLabelGap = 10;
constexpr int kPolicyLabelPoints = 14;
constexpr int kPolicyLabelMinPoints = 10;
// Added to the form's style of the policy label while no policy is in force.
constexpr char kNoPolicyColour[] = "\ncolor: #ff5050;";

}  // namespace

const QString CWIndicator::kVehicleInfoSeparator = QStringLiteral("!#%&(@$^*)");

CWIndicator::CWIndicator(QWidget* parent) : QWidget(parent), ui(new Ui::CWIndicator)
{
    zav::gui::initWidgetResources();
    zav::gui::initShellResources();
    ui->setupUi(this);
    connect(ui->btnPageMove, &QPushButton::clicked, this, &CWIndicator::onClickedPageChange);
    ui->labCin->setStyleSheet(QStringLiteral("background:transparent; color: white;"));
    ui->labStorage->setIndent(kStorageLabelGap);
    m_policyLabelSheet = ui->labPolicyVer->styleSheet();

    const QFont small(FONT_TELLIS_L, 12);

    m_network = makeList(ui->labNetwork, QRect(0, 0, 131, 40), QRect(0, 10, 20, 18), QRect(30, 0, 101, 40));
    m_network->setFont(small);
    m_network->setStyleSheet(QStringLiteral("color: white;"));
    addIcon(m_network, QString());
    for (const QString& icon : {ICON_CONNECT, ICON_WIFI_NON, ICON_WIFI_ON_1, ICON_WIFI_ON_2, ICON_WIFI_ON_FULL,
                                ICON_LTE_ON_1, ICON_LTE_ON_2, ICON_LTE_ON_3, ICON_LTE_ON_4, ICON_LTE_ON_FULL})
        addIcon(m_network, icon);

    m_battery = makeList(ui->labBattery, QRect(0, 0, 100, 40), QRect(0, 0, 30, 18), QRect(0, 0, 0, 0));
    m_battery->setFont(small);
    m_battery->setStyleSheet(QStringLiteral("color: white; padding-left;"));
    for (int level = 0; level <= 4; ++level) {
        addIcon(m_battery, ICON_BATTERY_TEMPLATE.arg(level));
        addIcon(m_battery, ICON_BATTERY_CHARGE_TEMPLATE.arg(level));
    }

    m_update = makeList(ui->labUpdate, QRect(0, 0, 26, 26), QRect(0, 0, 26, 26), QRect(0, 0, 0, 0));
    addIcon(m_update, QString());
    addIcon(m_update, ICON_UPDATE);

    m_pcSync = makeList(ui->labPCSync, QRect(0, 0, 26, 26), QRect(0, 0, 26, 26), QRect(0, 0, 0, 0));
    addIcon(m_pcSync, QString());
    addIcon(m_pcSync, ICON_SYNC);

    updateIndicator();
}

CWIndicator::~CWIndicator()
{
    delete ui;
}

CWListLabel* CWIndicator::makeList(QWidget* parent, const QRect& geometry, const QRect& iconRect, const QRect& textRect)
{
    auto* list = new CWListLabel(parent);
    list->setGeometry(geometry);
    list->setIconRect(iconRect.x(), iconRect.y(), iconRect.width(), iconRect.height());
    list->setTextRect(textRect.x(), textRect.y(), textRect.width(), textRect.height());
    list->setIndex(0);
    return list;
}

void CWIndicator::addIcon(CWListLabel* list, const QString& path)
{
    m_pixmaps.push_back(path.isEmpty() ? std::make_unique<QPixmap>() : std::make_unique<QPixmap>(path));
    list->addItem(m_pixmaps.back().get(), QString());
}

int CWIndicator::networkIconIndex(bool internet, bool wired, bool wifi, int wifiLevel, bool lte,
                                  const QString& lteLevel)
{
    if (!internet)
        return 0;
    if (wired)
        return 1;
    if (wifi)
        return 2 + wifiLevel;
    if (lte)
        return 6 + lteLevel.toInt();  // text that is not a decimal number counts as 0
    return 0;
}

QString CWIndicator::syncStateText(quint8 letter, quint8 flag)
{
    const char character = static_cast<char>(letter);
    QString text = QString(QLatin1Char(static_cast<signed char>(character) < 'A' ? ' ' : character)).toLower();
    if (flag != 0)
        text.prepend(QLatin1Char('L'));
    return text;
}

QString CWIndicator::vehicleLabel(const QString& vehicleInfoData)
{
    const QStringList parts = vehicleInfoData.split(kVehicleInfoSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() > 3)
        return parts.at(1) + QStringLiteral(" : ") + parts.at(3);
    return QStringLiteral(" : ");
}

void CWIndicator::updateIndicator()
{
    ShellServices& services = shellServices();
    const CWListLabel* const icons[] = {m_network, m_battery, m_update, m_pcSync};
    int shownIcons[std::size(icons)];
    for (size_t i = 0; i < std::size(icons); ++i)
        shownIcons[i] = icons[i]->index();
    ui->labClock->setText(services.currentDateTime().toString(QStringLiteral("hh:mm")));

    const bool internet = services.isInternetConnected();
    // Each interface is asked only when the rules before it did not decide.
    int network = 0;
    if (internet) {
        if (services.isNetConnected(0))
            network = 1;
        else if (services.isNetConnected(1))
            network = networkIconIndex(true, false, true, services.wifiSignalLevel(), false, QString());
        else if (services.isNetConnected(2))
            network = networkIconIndex(true, false, false, 0, true, services.lteSignalLevel());
    }
    m_network->setIndex(network);

    // What the engine does, not what the settings say it should: the two part
    // when the settings file lost the vehicle while policy.info kept it.
    setStorage(services.carLogTargets());
    updateBattery();
    m_update->setIndex(services.isOTAUpdateAvailable() ? 1 : 0);
    updatePcSync();
    ui->labSyncState->setText(syncStateText(ZAVController::getSyncStateLetter(), ZAVController::getSyncStateFlag()));
    // The labels repaint themselves when their texts change; the icons are
    // repainted by the bar, once one of them shows another state (a second's
    // tick that changed nothing draws nothing).
    for (size_t i = 0; i < std::size(icons); ++i) {
        if (icons[i]->index() != shownIcons[i]) {
            update();
            break;
        }
    }
}

void CWIndicator::updateBattery()
{
    shellServices().batteryLevel();
    shellServices().batteryState();
    m_battery->setIndex(kBatteryChargingFull);
}

void CWIndicator::updatePcSync()
{
    m_pcSync->setIndex(ZAVController::getPcSyncState());
}

void CWIndicator::setStorage(CarLogTargets targets)
{
    // Kept: the text follows a language loaded later.
    m_storage = targets;
    showStorageText();
}

void CWIndicator::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        showStorageText();
        showPolicyVersion();
    }
    QWidget::changeEvent(event);
}

QString CWIndicator::storageText(CarLogTargets targets)
{
    if (targets.internal && targets.sdCard)
        return tr("Storage:Server+SD Card");
    if (targets.internal)
        return tr("Storage:Server");
    if (targets.sdCard)
        return tr("Storage:SD Card");
    return tr("Storage:None");
}

void CWIndicator::showStorageText()
{
    if (!m_storage)
        return;
    const QString text = storageText(*m_storage);
    if (text == ui->labStorage->text())
        return;
    ui->labStorage->setText(text);
    zav::gui::fitLabelText(ui->labStorage, kStorageLabelPoints, kStorageLabelMinPoints);
}

void CWIndicator::updatePolicyInfo()
{
    PolicyInfo* policyInfo = PolicyInfo::getInstance();
    const std::shared_ptr<const PolicyInfoRecord> policy = policyInfo->getRecord();
    m_policyVersion = policy ? policy->getPolicyVersion() : 0;
    // No policy was ever read (a broken policy.info on a new device): the
    // logger collects nothing, and the bar says so instead of a version.
    m_policyInForce = policyInfo->isLoaded();
    const QString vehicleInfo = ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::VehcleInfoData).toString();
    ui->labCin->setText(vehicleLabel(vehicleInfo));
    fitVehicleLabel();
    showPolicyVersion();
    ui->labPolicyVer->repaint();
}

void CWIndicator::showPolicyVersion()
{
    const QString sheet = m_policyInForce ? m_policyLabelSheet : m_policyLabelSheet + QLatin1String(kNoPolicyColour);
    if (ui->labPolicyVer->styleSheet() != sheet)
        ui->labPolicyVer->setStyleSheet(sheet);
    ui->labPolicyVer->setText(m_policyInForce ? QStringLiteral("P.v") + QString::number(m_policyVersion)
                                              : tr("No policy"));
    zav::gui::fitLabelText(ui->labPolicyVer, kPolicyLabelPoints, kPolicyLabelMinPoints);
}

void CWIndicator::fitVehicleLabel()
{
    // A VIN with its CIN is wider than the label at the form's 16 pt: the
    // font steps down (to 10 pt at the least) until the whole text fits.
    QFont font = ui->labCin->font();
    for (int points = kVehicleLabelPoints; points >= kVehicleLabelMinPoints; --points) {
        font.setPointSize(points);
        if (QFontMetrics(font).horizontalAdvance(ui->labCin->text()) <= ui->labCin->width())
            break;
    }
    ui->labCin->setFont(font);
}

void CWIndicator::setPageMoveEnabled(bool enabled)
{
    ui->btnPageMove->setEnabled(enabled);
}

void CWIndicator::onClickedPageChange()
{
    emit setchangedPage();
}

int CWIndicator::networkIndex() const
{
    return m_network->index();
}
int CWIndicator::batteryIndex() const
{
    return m_battery->index();
}
int CWIndicator::updateIndex() const
{
    return m_update->index();
}
int CWIndicator::pcSyncIndex() const
{
    return m_pcSync->index();
}
