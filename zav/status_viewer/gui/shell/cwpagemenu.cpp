/*
 * Drives the main menu page. Its buttons emit page-change requests to the main window, and its
 * first entry asks for the two firmware checks. startDataSide brings up the alarm and layout data,
 * the acquisition thread, the last chart presets and the logger engine, once per page object. The
 * hidden page is reached by logo and contact-line taps: gestureTap records them in m_steps against
 * kGestureSequence, and resetGesture clears them on entry, on a wrong tap and on a press that
 * reaches the page itself. Painting is off from construction and after leave, and on only between
 * enter and leave.
 */
#include "gui/shell/cwpagemenu.h"

#include "datahub/datamanager.h"
#include "gui/controls/textfit.h"
#include "gui/shell/shellservices.h"
#include "gui/images/shell/shellresources.h"
#include "gui/images/widgets/widgetresources.h"
#include "ui_cwpagemenu.h"
#include "services/viewerlog.h"
#include "platform/device_paths.h"

#include <QFile>

#include <algorithm>

namespace {

// The footer's design sizes; a translation too long for its box is drawn
// smaller, down to the minimum.
constexpr int kFooterTitlePoints = 11;
constexpr int kCallCentrePoints = 10;
constexpr int kFooterMinimumPoints = 7;

// Shrinks each footer label's font from its design size, down to 7 points at most, until its text
// fits. It runs after setupUi and after retranslateUi because both set new label texts, and a
// longer text may need a smaller size.
void fitFooter(Ui::CWPageMenu* ui)
{
    zav::gui::fitLabelText(ui->label, kFooterTitlePoints, kFooterMinimumPoints);
    zav::gui::fitLabelText(ui->label_2, kCallCentrePoints, kFooterMinimumPoints);
}

}  // namespace

CWPageMenu::CWPageMenu(QWidget* parent) : IPage(parent), ui(new Ui::CWPageMenu)
{
    // The resources are registered before setupUi, so images the form refers to can be found while
    // it is built.
    zav::gui::initWidgetResources();
    zav::gui::initShellResources();
    ui->setupUi(this);
    fitFooter(ui);
    connect(ui->btnHome, &QPushButton::clicked, this, &CWPageMenu::btnHomeClicked);
    connect(ui->btnStatus, &QPushButton::clicked, this, &CWPageMenu::btnStatusClicked);
    connect(ui->btnNetwork, &QPushButton::clicked, this, &CWPageMenu::btnNetworkClicked);
    connect(ui->btnSetting, &QPushButton::clicked, this, &CWPageMenu::btnSettingClicked);
    connect(ui->btnInformation, &QPushButton::clicked, this, &CWPageMenu::btnInformationClicked);
    connect(ui->btnPower, &QPushButton::clicked, this, &CWPageMenu::btnPowerClicked);
    connect(ui->btnLogo, &QPushButton::clicked, this, &CWPageMenu::btnLogoClicked);
    connect(ui->btnCall, &QPushButton::clicked, this, &CWPageMenu::btnCallClicked);
    connect(ui->btnVisualization, &QPushButton::clicked, this, &CWPageMenu::btnVisualizationClicked);
    setUpdatesEnabled(false);
    resetGesture();
    setKIVOMenu(false);
}

CWPageMenu::~CWPageMenu()
{
    delete ui;
}

void CWPageMenu::enter(EN_PAGES)
{
    // Repainting resumes. Any half-made tap sequence from an earlier visit is dropped, so all five
    // taps must fall within one visit.
    setUpdatesEnabled(true);
    resetGesture();
    if (!m_entered) {
        // The firmware checks wait for the menu: the USB check may ask the
        // user a question, and on the vehicle selection there is another one
        // to answer first.
        m_entered = true;
        // Type 0 is asked with a popup and type 1 without. m_entered is never cleared, so each
        // request goes out once per page object.
        emit updatefirmware(0, true);
        emit updatefirmware(1, false);
    }
}

void CWPageMenu::startDataSide()
{
    if (m_dataSideStarted)
        return;
    // The flag is set before any work, so a second call made while this one is still running
    // returns at once.
    m_dataSideStarted = true;
    DataManager* hub = DataManager::getInstance();
    hub->loadAlarmInfo();
    hub->loadLayoutInfo();
    emit startDaqThread();
    ChartStore& normal = hub->chart(ChartKind::Normal);
    ChartStore& power = hub->chart(ChartKind::Power);
    const QString lastPreset = normal.getLastPresetName();
    const QString lastPwrPreset = power.getLastPresetName();
    // A power-supply item (stored type 8) in either chart needs the
    // power values (B+, ACC, IGN) fed to it.
    const auto holdsPowerInputs = [](const QList<PresetInfo>& items) {
        return std::any_of(items.begin(), items.end(), [](const PresetInfo& item) { return item.type == 8; });
    };
    // A last preset is restored only when its name is non-empty and still listed, so the name of a
    // deleted preset is ignored. The power chart goes first. Example: last power preset "P1"
    // holding an item of type 8 emits startPwrLastVisualization and turns on the power feed of the
    // power chart only.
    if (!lastPwrPreset.isEmpty() && power.getPresetNameList().contains(lastPwrPreset)) {
        emit startPwrLastVisualization();
        if (holdsPowerInputs(power.getPresetInfo(lastPwrPreset)))
            power.setUsePwrData(true);
    }
    // Same check for the normal chart. Its power feed is decided separately from the power
    // chart's.
    if (!lastPreset.isEmpty() && normal.getPresetNameList().contains(lastPreset)) {
        emit startLastVisualization();
        if (holdsPowerInputs(normal.getPresetInfo(lastPreset)))
            normal.setUsePwrData(true);
    }
    // The engine start is requested only after both charts are restored. The started flag is set
    // right after the request.
    startZav_trans();
    shellServices().setEngineStarted(true);
    LoadStorage();
}

void CWPageMenu::leave()
{
    setUpdatesEnabled(false);
}

void CWPageMenu::retranslate()
{
    ui->retranslateUi(this);
    fitFooter(ui);
}

void CWPageMenu::updatePart()
{
    updateBaseSN();
}

void CWPageMenu::setKIVOMenu(bool)
{
    // The power button stays shown and enabled whatever the power modules say.
}

void CWPageMenu::updateBaseSN()
{
    // The label is refreshed on every call, even with an empty serial, which shows "S/N : ". The
    // file is written at most once: an existing file or an empty serial stops the method here. A
    // failed open is simply skipped, and the next call tries again.
    const QString serial = shellServices().serialNumber();
    ui->label_3->setText(tr("S/N : %1").arg(serial));
    const QString path = QString::fromStdString(zav::platform::DevicePaths::map("./base_sn.txt"));
    if (QFile::exists(path) || serial.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    file.write(serial.toUtf8());
    file.flush();
    file.close();
    qDebug("Create SN File : %s", qPrintable(serial));
}

void CWPageMenu::startZav_trans()
{
    qDebug("[UI] startZav_trans.\n");
    shellServices().startEngine();
}

void CWPageMenu::openHiddenMenu()
{
    emit reqChangePage(PAGE_HIDDEN_MENU);
}

void CWPageMenu::resetGesture()
{
    m_steps.fill(-1);
    m_logoTapped = false;
    m_callTapped = false;
}

int CWPageMenu::gestureSteps() const
{
    // Counts filled slots from the front. gestureTap fills them in order, so the count equals the
    // correct taps so far, 0 to 4.
    int steps = 0;
    while (steps < int(m_steps.size()) && m_steps[steps] != -1)
        ++steps;
    return steps;
}

void CWPageMenu::gestureTap(int button)
{
    const int step = gestureSteps();
    // step also indexes kGestureSequence, which has one more entry than m_steps. A wrong tap at
    // any step starts over from nothing; it is not counted as a new first tap. Example: logo,
    // logo, call, call fills all four slots; a following logo opens the hidden page, while a
    // following call resets.
    if (kGestureSequence[step] != button) {
        resetGesture();
        return;
    }
    if (step == int(m_steps.size())) {
        resetGesture();
        openHiddenMenu();
        return;
    }
    m_steps[step] = button;
    m_logoTapped = button == GestureLogo;
    m_callTapped = button == GestureCall;
}

void CWPageMenu::mousePressEvent(QMouseEvent*)
{
    // Buttons take their own presses, so only a press outside every button arrives here and
    // cancels the sequence.
    resetGesture();
}

void CWPageMenu::btnHomeClicked()
{
    emit reqChangePage(PAGE_HOME);
}
void CWPageMenu::btnStatusClicked()
{
    emit reqChangePage(PAGE_STATUS);
}
void CWPageMenu::btnEventLogClicked()
{
    emit reqChangePage(PAGE_EVENT_LOG);
}
void CWPageMenu::btnNetworkClicked()
{
    emit reqChangePage(PAGE_NETWORK);
}
void CWPageMenu::btnSettingClicked()
{
    emit reqChangePage(PAGE_SETTING);
}
void CWPageMenu::btnInformationClicked()
{
    emit reqChangePage(PAGE_INFORMATION);
}
void CWPageMenu::btnPowerClicked()
{
    emit reqChangePage(PAGE_POWER_MANAGER);
}
void CWPageMenu::btnHiddenMenuClicked()
{
    emit reqChangePage(PAGE_HIDDEN_MENU);
}

void CWPageMenu::btnVisualizationClicked()
{
    // The chart mode is set to 0 before the page change is requested.
    DataManager::getInstance()->setChartMode(0);
    emit reqChangePage(PAGE_VISUALIZATION);
}

void CWPageMenu::btnLogoClicked()
{
    gestureTap(GestureLogo);
}
void CWPageMenu::btnCallClicked()
{
    gestureTap(GestureCall);
}
void CWPageMenu::getFD(uint fd)
{
    // These relay slots only pass their input on as this page's signals, for the main window's
    // connections.
    emit deliverFD(fd);
}
void CWPageMenu::getAliveSignal()
{
    emit requestSendAlive();
}
void CWPageMenu::recvLogFormEventlog(QString text)
{
    emit passEventToMainWin(text);
}
void CWPageMenu::LoadStorage() {}
