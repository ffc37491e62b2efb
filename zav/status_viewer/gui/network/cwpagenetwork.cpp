/*
 * Runs the network page: three switches bring Ethernet (eth0), LTE (eth1) and Wi-Fi up or down,
 * save their state in the ORVA network settings and are replayed from those settings at
 * construction. Connection checkers report link changes to connChanged, which sets the route
 * metric and publishes the state to ORVA, while a ping checker tracks internet reachability and
 * asks the Wi-Fi handler to reconnect after repeated failures. The Wi-Fi handler exists only while
 * its switch is on; its scan results are merged with the saved networks into a sorted list whose
 * rows are reused.
 */
#include "gui/network/cwpagenetwork.h"

#include "gui/network/cwwifilist.h"
#include "gui/network/demowirelessnetwork.h"
#include "gui/images/network/netresources.h"
#include "gui/popup/cwmsgpopup.h"
#include "gui/network/cwpasspopup.h"
#include "lte/ltemanager.h"
#include "network/netlink.h"
#include "network/supplicanthandler.h"
#include "services/orva.h"
#include "platform/command_runner.h"
#include "ui_cwpagenetwork.h"
#include "services/viewerlog.h"

#include <QListWidgetItem>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace {

const QString kEthernetIface = QStringLiteral("eth0");
const QString kLteIface = QStringLiteral("eth1");
const QString kBuiltInWifiIface = QStringLiteral("wlan0");
const QString kDongleWifiIface = QStringLiteral("wlan1");
// Wi-Fi is recognised by this mark anywhere in the name, so both the built-in wlan0 and the
// dongle's wlan1 count as Wi-Fi in connChanged.
const QString kWifiIfaceMark = QStringLiteral("wlan");

// Default-route metrics at start; a lower metric is the preferred route.
constexpr int kEthernetMetric = 1;
constexpr int kBuiltInWifiMetric = 20;
constexpr int kLteMetric = 30;

// Asks whether the USB Wi-Fi dongle is there by bringing it up.
constexpr int kDongleCheckTimeoutMs = 5000;

// The signal of an entry in the saved list that is out of range.
const QString kNoSignal = QStringLiteral("0");

// One factory shared by every page object, empty until setWirelessFactory fills it; while it is
// non-empty switchWifiOn takes its handlers from it.
CWPageNetwork::WirelessFactory& wirelessFactory()
{
    static CWPageNetwork::WirelessFactory factory;
    return factory;
}

}  // namespace

void CWPageNetwork::setWirelessFactory(WirelessFactory factory)
{
    wirelessFactory() = std::move(factory);
}

CWPageNetwork::CWPageNetwork(QWidget* parent) : IPage(parent), ui(new Ui::CWPageNetwork)
{
    zav::gui::initNetworkResources();
    ui->setupUi(this);

    // Metrics for the three known interfaces; interfacePriority gives any other name 0.
    m_ifacePriority.insert(kEthernetIface, kEthernetMetric);
    m_ifacePriority.insert(kBuiltInWifiIface, kBuiltInWifiMetric);
    m_ifacePriority.insert(kLteIface, kLteMetric);

    // Scanning runs only while Wi-Fi is on: switchWifiOn starts this timer and switchWifiOff stops
    // it. The LTE timer below polls from switch-on until the modem is up.
    m_scanTimer = new QTimer(this);
    m_scanTimer->setInterval(kScanIntervalMs);
    connect(m_scanTimer, &QTimer::timeout, this, &CWPageNetwork::scanRequest);
    m_lteTimer = new QTimer(this);
    m_lteTimer->setInterval(kLteBringUpIntervalMs);
    connect(m_lteTimer, &QTimer::timeout, this, &CWPageNetwork::tryLteDeviceUp);

    // A failure is only logged; the page is built all the same.
    if (NetLink::getInstance()->startMonitoring() < 0)
        ZLOG() << "Netlink monitoring failed";

    m_eth.setIfaceName(kEthernetIface, true);
    m_eth.setRouteControl(true);
    connect(&m_eth, &IConnectionChecker::connectStateChangedSignal, this, &CWPageNetwork::connChanged);
    m_lte.setIfaceName(kLteIface, true);
    connect(&m_lte, &IConnectionChecker::connectStateChangedSignal, this, &CWPageNetwork::connChanged);

    m_listDelegate = new QStyledItemDelegate;
    ui->listBody->setItemDelegate(m_listDelegate);
    connect(ui->listBody, &QAbstractItemView::pressed, this, &CWPageNetwork::pressedAction);
    connect(ui->listBody, &CWListWidget::released, this, &CWPageNetwork::releasedAction);
    connect(ui->listBody, &CWListWidget::mouseLongPressed, this, &CWPageNetwork::longPressedAction);

    connect(ui->chkWifi, &QCheckBox::clicked, this, &CWPageNetwork::btnWifiClicked);
    connect(ui->chkEth, &QCheckBox::clicked, this, &CWPageNetwork::btnEthClicked);
    connect(ui->chkLte, &QCheckBox::clicked, this, &CWPageNetwork::btnLteClicked);
    // All three start off; the restore loop below turns on the ones saved as on.
    ui->chkLte->setChecked(false);
    ui->chkWifi->setChecked(false);
    ui->chkEth->setChecked(false);

    // The popups are created, hidden, before the restore loop, because a switch-on that fails
    // there shows its message through m_msgPopup.
    m_passPopup = new CWPassPopup(this);
    m_passPopup->clearAndHide();
    connect(m_passPopup, &CWPassPopup::accepted, this, &CWPageNetwork::applyPassword);
    connect(m_passPopup, &CWPassPopup::rejected, this, &CWPageNetwork::cancelPassword);

    m_addWifiPopup = new CWAddWifiPopup(this);
    m_addWifiPopup->clearAndHide();
    connect(ui->btnAddWifi, &QPushButton::clicked, this, &CWPageNetwork::btnAddWifiClicked);
    connect(m_addWifiPopup, &CWAddWifiPopup::addWifi, this, &CWPageNetwork::tryAddWifi);

    m_msgPopup = new CWMsgPopup(this);
    m_msgPopup->closePopup();

    // The switches come back as they were left: each one that was on runs
    // its switch-on as a click would.
    struct Restore {
        int index;
        QCheckBox* box;
        void (CWPageNetwork::*slot)();
    };
    const Restore restores[] = {
        {OrvaKey::Ethernet, ui->chkEth, &CWPageNetwork::btnEthClicked},
        {OrvaKey::WiFi, ui->chkWifi, &CWPageNetwork::btnWifiClicked},
        {OrvaKey::LTE, ui->chkLte, &CWPageNetwork::btnLteClicked},
    };
    // setChecked does not emit clicked, so each slot is called by hand, after setChecked because
    // every slot reads its box. The order is Ethernet, Wi-Fi, LTE.
    for (const Restore& restore : restores) {
        if (!ORVA::getSetting(OrvaKey::kGroupNetwork, restore.index).toBool())
            continue;
        restore.box->setChecked(true);
        (this->*restore.slot)();
    }

    // The internet check of the whole device: no interface bound.
    m_pingChecker.setIfaceName(QString());
    m_pingChecker.setEnabled(true);
    connect(&m_pingChecker, &PingChecker::notifyPingState, this, &CWPageNetwork::updateConnState);
    connect(&m_pingChecker, &PingChecker::pingFailed, this, &CWPageNetwork::internetCheckFailed);

    setUpdatesEnabled(false);
}

CWPageNetwork::~CWPageNetwork()
{
    // The Wi-Fi handler is disconnected and deleted first, while ui still exists.
    releaseWifiHandler();
    delete ui;
    delete m_listDelegate;
}

// ---- IPage -----------------------------------------------------------------------

void CWPageNetwork::enter(EN_PAGES previous)
{
    Q_UNUSED(previous)
    setUpdatesEnabled(true);
}

void CWPageNetwork::leave()
{
    setUpdatesEnabled(false);
    // Leaving the page hides any message and closes the add popup, which also wipes its password
    // field.
    m_msgPopup->hidePopup();
    m_addWifiPopup->clearAndHide();
}

void CWPageNetwork::setStatusLines(const QString& lines)
{
    // Kept so that retranslate can put the text back after retranslateUi resets the label from the
    // form.
    m_statusLines = lines;
    ui->labInfoTitle1->setText(lines);
}

void CWPageNetwork::retranslate()
{
    ui->retranslateUi(this);
    // Only once setStatusLines has run; an empty string set that way is reapplied too.
    if (m_statusLines)
        ui->labInfoTitle1->setText(*m_statusLines);
    m_addWifiPopup->retranslate();
    m_msgPopup->retranslate();
    m_passPopup->retranslate();
    // Rows are built in code, outside the form, so retranslateUi does not reach them.
    for (int i = 0; i < rowCount(); ++i) {
        if (CWWifiItem* each = row(i))
            each->retranslate();
    }
}

void CWPageNetwork::updatePart() {}

void CWPageNetwork::swiped()
{
    emit reqChangePage(PAGE_MENU);
}

// ---- Messages ----------------------------------------------------------------------

void CWPageNetwork::showMessage(const QString& text)
{
    m_msgPopup->closePopup();
    m_msgPopup->setTimeoutMode();
    m_msgPopup->setInterval(kMessageIntervalMs);
    m_msgPopup->setText(text);
    m_msgPopup->showPopup();
}

void CWPageNetwork::showSwitchFailure(const QString& text)
{
    m_msgPopup->setInterval(kMessageIntervalMs);
    m_msgPopup->setText(text);
    m_msgPopup->showPopup();
}

void CWPageNetwork::networkConnecting()
{
    m_msgPopup->setLoadingMode();
    m_msgPopup->setText(tr("Connecting.."));
    m_msgPopup->showPopup();
}

void CWPageNetwork::networkConnected()
{
    showMessage(tr("Connected"));
    // One status line per entry from the handler, each ending in a newline; empty when no handler
    // exists.
    QString lines;
    if (m_wifi) {
        for (const QString& line : m_wifi->getStatus())
            lines += line + QLatin1Char('\n');
    }
    setStatusLines(lines);
}

void CWPageNetwork::networkDisconnected()
{
    showMessage(tr("Disconnected"));
    setStatusLines(QString());
}

void CWPageNetwork::networkFailed()
{
    showMessage(tr("Connect failed"));
    setStatusLines(QString());
}

void CWPageNetwork::ethStatusChanged(bool on)
{
    ZLOG() << "#######  eth status changed : " << on;
}

void CWPageNetwork::wifiStatusChanged(bool on)
{
    ZLOG() << "#######  wifi status changed : " << on;
}

// ---- Switches ----------------------------------------------------------------------

void CWPageNetwork::saveNetworkSetting(int index, QVariant value)
{
    ORVA::updateSetting(OrvaKey::kGroupNetwork, index, value);
}

void CWPageNetwork::reportEthStatus(bool connected)
{
    // Three states: off whenever the box is unchecked, whatever the link says; otherwise connected
    // or disconnected.
    ORVA::setEthStatus(!ui->chkEth->isChecked() ? kNetStatusOff
                                                : (connected ? kNetStatusConnected : kNetStatusDisconnected));
}

void CWPageNetwork::btnEthClicked()
{
    bool on = false;
    if (ui->chkEth->isChecked()) {
        // A non-zero result is a failure: the box is unchecked again and the setting saved as off.
        if (m_eth.setIfaceState(true) != 0) {
            ui->chkEth->setChecked(false);
            showSwitchFailure(tr("eth0 on failed"));
        } else {
            on = true;
        }
    } else {
        m_eth.setIfaceState(false);
        ORVA::setNetConnected(kIfaceEthernet, false);
    }
    // Until connChanged reports eth0 up, a checked switch is reported as disconnected.
    reportEthStatus(false);
    saveNetworkSetting(OrvaKey::Ethernet, on);
}

QString CWPageNetwork::checkWifiDongleExist()
{
    // Runs "ifconfig wlan1 up" with a 5 s limit; success means the dongle is there, and it is left
    // up. Any failure falls back to wlan0.
    const zav::platform::CommandResult result = zav::platform::CommandRunner::instance().run(
        "ifconfig", {kDongleWifiIface.toStdString(), "up"}, kDongleCheckTimeoutMs);
    if (result.ok()) {
        ZLOG() << "wifi dongle detected";
        return kDongleWifiIface;
    }
    ZLOG() << "cannot find wifi dongle";
    return kBuiltInWifiIface;
}

void CWPageNetwork::btnWifiClicked()
{
    bool on = false;
    // As with Ethernet, a failed switch-on unchecks the box and is saved as off.
    if (ui->chkWifi->isChecked()) {
        on = switchWifiOn();
        if (!on) {
            ui->chkWifi->setChecked(false);
            showSwitchFailure(tr("Wifi on failed"));
        }
    } else {
        switchWifiOff();
    }
    saveNetworkSetting(OrvaKey::WiFi, on);
}

bool CWPageNetwork::switchWifiOn()
{
    // Any earlier handler is dropped first, so at most one handler exists.
    releaseWifiHandler();
    const QString name = checkWifiDongleExist();
    IWirelessNetwork* handler = nullptr;
    // A factory set through setWirelessFactory comes first, then the demo handler when requested,
    // then SupplicantHandler.
    if (wirelessFactory())
        handler = wirelessFactory()();
    else if (DemoWirelessNetwork::isRequested())
        handler = new DemoWirelessNetwork;
    else
        handler = new SupplicantHandler;
    handler->setIfaceName(name, false);
    // ORVA learns the interface name before the bring-up and keeps it even if the bring-up fails.
    ORVA::setWifiInterface(name);
    if (handler->setIfaceState(true) != 0) {
        // A handler that could not bring its interface up has nothing to
        // offer; it is not kept.
        delete handler;
        return false;
    }
    // Signals are connected only for a handler that is kept.
    m_wifi = handler;
    ui->listBody->show();
    m_scanTimer->start();
    m_wifiOn = true;
    connect(m_wifi, &IConnectionChecker::connectStateChangedSignal, this, &CWPageNetwork::connChanged);
    connect(m_wifi, &IWirelessNetwork::scanResultEvent, this, &CWPageNetwork::updateList);
    connect(m_wifi, &IWirelessNetwork::connectingEvent, this, &CWPageNetwork::networkConnecting);
    return true;
}

void CWPageNetwork::switchWifiOff()
{
    ui->listBody->hide();
    m_scanTimer->stop();
    m_wifiOn = false;
    setStatusLines(QString());
    // The interface is brought down before the handler is deleted; ORVA is then told Wi-Fi is
    // disconnected with signal level 0.
    if (m_wifi)
        m_wifi->setIfaceState(false);
    releaseWifiHandler();
    ORVA::setNetConnected(kIfaceWifi, false);
    ORVA::setWifiSignalLevel(0);
}

void CWPageNetwork::releaseWifiHandler()
{
    if (!m_wifi)
        return;
    // Every connection from the handler to this page is cut before the delete.
    disconnect(m_wifi, nullptr, this, nullptr);
    delete m_wifi;
    m_wifi = nullptr;
}

void CWPageNetwork::btnLteClicked()
{
    bool on = false;
    // Switching on only starts the polling; the setting is saved as on even before a modem is
    // found, and the missing-modem message may show once again.
    if (ui->chkLte->isChecked()) {
        m_lteMissingShown = false;
        m_lteTimer->start();
        on = true;
    } else {
        m_lte.setIfaceState(false);
        m_lteTimer->stop();
        ORVA::getLTEManager()->close();
        ORVA::setNetConnected(kIfaceLte, false);
    }
    saveNetworkSetting(OrvaKey::LTE, on);
}

void CWPageNetwork::tryLteDeviceUp()
{
    // Two phases over the ticks: a tick that first sees the interface (getIfaceState() == 0) only
    // records it; a later tick brings it up. Example: tick 1 finds nothing and shows the message,
    // tick 2 finds eth1, tick 3 brings it up, opens the LTE manager and stops the timer.
    if (!m_lteIfacePresent) {
        if (m_lte.getIfaceState() == 0) {
            m_lteIfacePresent = true;
        } else if (!m_lteMissingShown) {
            // The switch stays on and the page keeps looking for the modem;
            // the user learns at once why nothing connects.
            m_lteMissingShown = true;
            showMessage(tr("No LTE modem found.\nLTE connects once a modem is attached."));
        }
        return;
    }
    // A failed bring-up keeps the timer running, so the next tick tries again.
    if (m_lte.setIfaceState(true) == 0) {
        ORVA::getLTEManager()->open();
        m_lteTimer->stop();
    }
}

// ---- Link and internet state ----------------------------------------------------

int CWPageNetwork::interfacePriority(const QString& iface)
{
    // An unknown name, such as the dongle's wlan1, is stored with metric 0, which ranks it ahead
    // of eth0's 1.
    auto it = m_ifacePriority.find(iface);
    if (it == m_ifacePriority.end())
        it = m_ifacePriority.insert(iface, 0);
    return it.value();
}

void CWPageNetwork::connChanged(bool connected, QString iface)
{
    // The metric is set only when a link comes up, on the route through that interface's current
    // gateway.
    if (connected) {
        const QByteArray name = iface.toLocal8Bit();
        const QByteArray gateway = NetLink::getGateway(name.constData()).toLatin1();
        NetLink::setInterfaceMetric(name.constData(), gateway.constData(), interfacePriority(iface));
    }

    int index = -1;
    if (iface == kEthernetIface) {
        index = kIfaceEthernet;
        reportEthStatus(connected);
    } else if (iface == kLteIface) {
        index = kIfaceLte;
    } else if (iface.contains(kWifiIfaceMark)) {
        index = kIfaceWifi;
        if (connected)
            networkConnected();
        else
            networkFailed();
        if (!connected)
            ORVA::setWifiSignalLevel(0);
        if (m_wifi)
            updateList(m_wifi->scanList());
    } else {
        ZLOG()
            << QStringLiteral("(%1) unknown iface name : %2").arg(QLatin1String("CWPageNetwork::connChanged"), iface);
    }
    if (index >= 0)
        ORVA::setNetConnected(index, connected);
}

void CWPageNetwork::updateConnState(bool ok)
{
    ORVA::setInternetConnected(ok);
    if (ok)
        m_failedInternetChecks = 0;
}

void CWPageNetwork::internetCheckFailed()
{
    // Counts failures in a row: if kReconnectAfterFailures were 3, the third consecutive failure
    // would reset the count and ask for a reconnect, and a success in between starts the count
    // over.
    if (++m_failedInternetChecks < kReconnectAfterFailures)
        return;
    m_failedInternetChecks = 0;
    // Only a handler that came up has a supplicant to reconnect through.
    if (m_wifi && m_wifiOn) {
        ZLOG() << "** Try connect !!";
        m_wifi->reconnect();
    }
}

// ---- The Wi-Fi list ------------------------------------------------------------------

void CWPageNetwork::scanRequest()
{
    // Scans are skipped while a join is under way or the page is not visible.
    if (m_wifiOn && m_wifi && !m_wifi->isConnecting() && isVisible())
        m_wifi->scan();
}

bool CWPageNetwork::scanItemLessThan(const ScanListItem& a, const ScanListItem& b)
{
    // Order: the connected network first, then in-range entries (signal above 0) before
    // out-of-range ones, then saved before unsaved, then the stronger signal. Out-of-range entries
    // compare equal, so the stable sort keeps their BSSID order. Example: unsaved "70" and saved
    // "40" put the saved "40" first; "abc" reads as 0 and sorts as out of range.
    if (a.connected != b.connected)
        return a.connected;
    const int sa = a.signal.toInt();  // 0 when not a number
    const int sb = b.signal.toInt();
    const bool aInRange = sa > 0;
    const bool bInRange = sb > 0;
    if (aInRange != bInRange)
        return aInRange;
    if (!aInRange)
        return false;  // both out of range: equal
    if (a.saved != b.saved)
        return a.saved;
    return sa > sb;
}

int CWPageNetwork::wifiLevelOf(const QString& signal)
{
    const int icon = CWWifiItem::gaugeIcon(signal, false);
    return icon < 0 ? 0 : icon;
}

CWWifiItem* CWPageNetwork::row(int position) const
{
    QListWidgetItem* item = ui->listBody->item(position);
    // Null past the last row or for an item without a CWWifiItem widget.
    return item ? qobject_cast<CWWifiItem*>(ui->listBody->itemWidget(item)) : nullptr;
}

CWWifiItem* CWPageNetwork::selectedRow() const
{
    return m_selectedRow;
}

int CWPageNetwork::rowCount() const
{
    return ui->listBody->count();
}

void CWPageNetwork::fillRow(CWWifiItem* row, int position, const ScanListItem& item)
{
    // Every field is written, empty and false ones too, because a reused row may still carry
    // another network's values.
    row->setBackgroundType(position % 2 ? CWWifiItem::kBackgroundOdd : CWWifiItem::kBackgroundEven);
    row->setSsid(item.ssid);
    row->setBssid(item.bssid);
    row->setFlags(item.flags);  // the gauge reads the flags
    row->setSignal(item.signal);
    row->setNetworkId(item.saved ? item.networkId : QString());
    row->setSaved(item.saved);
    row->setConnected(item.connected);
}

void CWPageNetwork::updateList(QMap<QString, ScanListItem>* scanList)
{
    // No refresh while a row is held or either popup is open: rows are reused by position, so a
    // refresh could put another network under the finger or under m_selectedRow.
    if (m_listPressed || !m_passPopup->isHidden() || !m_addWifiPopup->isHidden() || !m_wifiOn || !m_wifi || !scanList)
        return;

    // Saved networks are matched to scan entries by BSSID; a match gets its network id, the saved
    // mark and a connected mark from connectedBssid. A saved network missing from the scan is
    // added with signal "0", which sorts it among the out-of-range entries.
    QMap<QString, ScanListItem> merged = *scanList;
    const QMap<QString, SavedNetworkItem> saved = *m_wifi->loadSavedNetworks();
    const QString connectedBssid = m_wifi->connectedBssid();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        const SavedNetworkItem& network = it.value();
        auto found = merged.find(network.bssid);
        if (found != merged.end() && found->bssid == network.bssid) {
            found->networkId = network.networkId;
            found->saved = true;
            found->connected = network.bssid == connectedBssid;
        } else {
            ScanListItem outOfRange(network.ssid, network.bssid, QString(), kNoSignal, QString());
            outOfRange.saved = true;
            merged.insert(network.bssid, outOfRange);
        }
    }

    QList<ScanListItem> entries = merged.values();  // in BSSID order
    std::stable_sort(entries.begin(), entries.end(), &CWPageNetwork::scanItemLessThan);

    // The level comes from the connected entry, or stays 0 when none is connected.
    int level = 0;
    for (const ScanListItem& entry : entries) {
        if (entry.connected)
            level = wifiLevelOf(entry.signal);
    }
    ORVA::setWifiSignalLevel(level);

    const int n = entries.size();
    // Surplus rows are removed from the end, so the rows left keep positions 0 to n-1.
    for (int position = rowCount() - 1; position >= n; --position)
        delete ui->listBody->takeItem(position);  // the view deletes the row widget
    // Existing rows are refilled in place; only positions past the old count get new rows, which
    // addListItem appends in order.
    for (int i = 0; i < n; ++i) {
        if (CWWifiItem* existing = row(i))
            fillRow(existing, i, entries.at(i));
        else
            addListItem(entries.at(i));
    }
}

void CWPageNetwork::addListItem(const ScanListItem& item)
{
    auto* row = new CWWifiItem;
    const int position = rowCount();
    row->setBackgroundType(position % 2 ? CWWifiItem::kBackgroundOdd : CWWifiItem::kBackgroundEven);
    row->setSsid(item.ssid);
    row->setBssid(item.bssid);
    row->setFlags(item.flags);
    row->setSignal(item.signal);
    if (item.saved) {
        row->setNetworkId(item.networkId);
        row->setSaved(true);
    }
    if (item.connected)
        row->setConnected(true);
    connect(row, &CWWifiItem::deleteItem, this, &CWPageNetwork::deleteListItem);
    auto* listItem = new QListWidgetItem;
    listItem->setSizeHint(row->size());
    ui->listBody->addItem(listItem);
    ui->listBody->setItemWidget(listItem, row);
}

void CWPageNetwork::clearList()
{
    ui->listBody->clear();  // the view deletes the row widgets
}

void CWPageNetwork::deleteListItem(CWWifiItem* item)
{
    // The row is found by identity; its access point is removed from the handler by BSSID before
    // the row goes.
    for (int position = 0; position < rowCount(); ++position) {
        if (row(position) != item)
            continue;
        if (m_wifi)
            m_wifi->removeAp(item->getBssid());
        // The row is the sender of this call: the view deletes it later.
        delete ui->listBody->takeItem(position);
        break;
    }
    // The list is rebuilt from the last scan, unless updateList's own conditions skip it.
    if (m_wifi)
        updateList(m_wifi->scanList());
}

void CWPageNetwork::pressedAction(QModelIndex index)
{
    // Set until release, and by a long press until release or a cancelled password; updateList
    // does nothing while it is set.
    m_listPressed = true;
    // The press shows at once: the row lights up while it is held (joining
    // takes the list's long press).
    m_heldRow = qobject_cast<CWWifiItem*>(ui->listBody->indexWidget(index));
    if (m_heldRow)
        m_heldRow->setPressed(true);
}

void CWPageNetwork::releasedAction()
{
    m_listPressed = false;
    if (m_heldRow)
        m_heldRow->setPressed(false);
    m_heldRow = nullptr;
}

void CWPageNetwork::longPressedAction(QListWidgetItem* item)
{
    if (!item)
        return;
    m_listPressed = true;
    auto* pressed = qobject_cast<CWWifiItem*>(ui->listBody->itemWidget(item));
    if (!pressed)
        return;
    // A saved network joins with no password; any other opens the password popup, whose answer
    // applyPassword sends for m_selectedRow.
    if (pressed->isSaved()) {
        join(pressed->getSsid(), pressed->getBssid(), pressed->getFlags(), QString());
    } else {
        m_passPopup->setName(pressed->getSsid());
        m_passPopup->show();
        m_passPopup->raise();
    }
    m_selectedRow = pressed;
}

// ---- Joining ----------------------------------------------------------------------------

void CWPageNetwork::join(const QString& ssid, const QString& bssid, const QString& flags, const QString& password)
{
    if (!m_wifiOn || !m_wifi)
        return;
    // 0 means connectAp took the request; the outcome then comes through connChanged.
    if (m_wifi->connectAp(ssid, bssid, flags, password) == 0)
        return;
    // Refused before it reached the supplicant (an empty name, a password
    // the security cannot take); the reason names no password.
    const QString reason = IWirelessNetwork::validateJoin(ssid, flags, password);
    // A refusal with a reason shows "Connect failed", a newline and the reason; without one, only
    // "Connect failed".
    showMessage(reason.isEmpty() ? tr("Connect failed") : tr("Connect failed") + QLatin1Char('\n') + reason);
}

void CWPageNetwork::applyPassword(QString password)
{
    if (m_selectedRow)
        join(m_selectedRow->getSsid(), m_selectedRow->getBssid(), m_selectedRow->getFlags(), password);
}

void CWPageNetwork::cancelPassword()
{
    // A cancelled password lets list refreshes run again.
    m_listPressed = false;
}

// Maps the add popup's kind to the security text handed to join as flags; a kind outside the three
// gives an empty string.
QString CWPageNetwork::securityText(EN_WIFI_SECURITY_KIND kind)
{
    switch (kind) {
    case WIFI_SECURITY_NONE:
        return QStringLiteral("NONE");
    case WIFI_SECURITY_WEP:
        return QStringLiteral("WEP");
    case WIFI_SECURITY_WPA2_PSK:
        return QStringLiteral("WPA2-PSK");
    }
    return QString();
}

void CWPageNetwork::btnAddWifiClicked()
{
    m_addWifiPopup->show();
    m_addWifiPopup->raise();
}

void CWPageNetwork::tryAddWifi(QString ssid, EN_WIFI_SECURITY_KIND kind, QString password)
{
    if (!m_wifiOn || !m_wifi)
        return;
    const QString security = securityText(kind);
    // An unknown kind is logged but still joined with empty flags; join then shows any refusal.
    if (security.isEmpty())
        ZLOG() << "CWPageNetwork::tryAddWifi"
               << "not defined case";
    // A network added by hand has no BSSID, so an empty one is passed.
    join(ssid, QString(), security, password);
}

// ---- Popups -------------------------------------------------------------------------------

void CWPageNetwork::moveAddWifiPopup(bool keyboardShown)
{
    m_addWifiPopup->moveForKeyboard(keyboardShown);
}

void CWPageNetwork::movePassPopup(bool keyboardShown)
{
    m_passPopup->moveForKeyboard(keyboardShown);
}
