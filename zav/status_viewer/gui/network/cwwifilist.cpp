/*
 * Shows one Wi-Fi list row and keeps every field the page sets, so the page can read the row back
 * later. The setters that change what is seen update the label, the delete button, the check panel
 * or the gauge at once. The gauge picks one of eight pixmaps from the signal text and the row's
 * flags. The stripe type is stored apart from the selected look, so a lit row goes back to its own
 * stripe.
 */
#include "gui/network/cwwifilist.h"

#include "gui/controls/cwlistlabel.h"
#include "gui/shell/guiconst.h"
#include "gui/images/network/netresources.h"
#include "ui_cwwifilist.h"

namespace {

// The eight icons are the four signal levels without a lock (0 to 3), then the same four with a
// lock (kLockOffset 4 to 7).
static_assert(CWWifiItem::kIconCount == kWifiListIconCount, "one pixmap per list icon");

const QRect kGaugeRect(0, 0, 44, 35);

// Signal thresholds of the gauge's levels (a quality of 0..100).
constexpr int kLevel3From = 75;
constexpr int kLevel2From = 50;
constexpr int kLevel1From = 25;

struct RowLook {
    const char* rowStyle;
    const char* ssidStyle;
};
const RowLook kRowLooks[] = {
    {"background-image:url(:/images/network/Wifi/list_bg1.png)", "background:transparent;color:black"},
    {"background-image:url(:/images/network/Wifi/list_bg2.png)", "background:transparent;color:black"},
    {"background-image:url(:/images/network/Wifi/list_bg_select.png)", "background:transparent;color:rgb(00, 255, 00)"},
};

}  // namespace

CWWifiItem::CWWifiItem(QWidget* parent) : QWidget(parent), ui(new Ui::CWWifiList)
{
    zav::gui::initNetworkResources();
    ui->setupUi(this);
    m_saved = false;
    connect(ui->btnDelete, &QPushButton::clicked, this, &CWWifiItem::btnDeleteClicked);
    ui->btnDelete->hide();
    initGauge();
}

CWWifiItem::~CWWifiItem()
{
    delete ui;
}

void CWWifiItem::initGauge()
{
    ui->panChkImg->hide();
    m_selected = false;
    m_connected = false;
    m_gauge = new CWListLabel(ui->labWifiGauge);
    m_gauge->setGeometry(kGaugeRect);
    m_gauge->setIconRect(0, 0, kGaugeRect.width(), kGaugeRect.height());
    // A zero text rectangle, so the gauge draws only its icon.
    m_gauge->setTextRect(0, 0, 0, 0);
    // The gauge is handed pointers into m_icons, and a std::array never moves its elements, so
    // those pointers stay valid as long as the row exists.
    for (int i = 0; i < kIconCount; ++i) {
        m_icons[size_t(i)] = QPixmap(wifiListIcon(i));
        m_gauge->addItem(&m_icons[size_t(i)], QString());
    }
    m_gauge->setIndex(kNoIcon);
}

int CWWifiItem::gaugeIcon(const QString& signal, bool secured)
{
    const int level = signal.toInt();  // 0 when not a number
    if (level <= 0)
        return kNoIcon;
    // A signal from 1 to 24 still shows the empty-bars icon; only 0 or a non-number shows nothing.
    // For example, "82" on a secured network gives kIconLevel3 (3) plus 4, which is icon 7, and
    // "31" on an open network gives kIconLevel1 (1).
    int icon = kIconNone;
    if (level >= kLevel3From)
        icon = kIconLevel3;
    else if (level >= kLevel2From)
        icon = kIconLevel2;
    else if (level >= kLevel1From)
        icon = kIconLevel1;
    return secured ? icon + kLockOffset : icon;
}

bool CWWifiItem::isSecured(const QString& flags)
{
    // Key management and cipher names of secured networks; an open network
    // lists only "[ESS]" (and perhaps "[WPS]", "[P2P]").
    static const QLatin1String kSecurityNames[] = {QLatin1String("WEP"), QLatin1String("WPA"), QLatin1String("RSN"),
                                                   QLatin1String("SAE"), QLatin1String("EAP"), QLatin1String("PSK")};
    // A plain substring test, so "WPA" also matches "WPA2".
    for (const QLatin1String& name : kSecurityNames) {
        if (flags.contains(name))
            return true;
    }
    return false;
}

int CWWifiItem::gaugeIndex() const
{
    return m_gauge->index();
}

void CWWifiItem::setBackgroundType(int type)
{
    if (type < kBackgroundOdd || type > kBackgroundSelected)
        return;
    setStyleSheet(QLatin1String(kRowLooks[type].rowStyle));
    ui->labSSID->setStyleSheet(QLatin1String(kRowLooks[type].ssidStyle));
    // The selected look is not stored. Example: after type 1 and then setSelected(true),
    // m_backgroundType is still 1, and setSelected(false) applies it again.
    if (type != kBackgroundSelected)
        m_backgroundType = type;
}

void CWWifiItem::setSsid(const QString& ssid)
{
    m_ssid = ssid;
    ui->labSSID->setText(ssid);
}

void CWWifiItem::setSignal(const QString& signal)
{
    m_signal = signal;
    m_gauge->setIndex(gaugeIcon(signal, isSecured(m_flags)));
    m_gauge->update();
}

void CWWifiItem::setSaved(bool saved)
{
    m_saved = saved;
    ui->btnDelete->setVisible(saved);
}

void CWWifiItem::setConnected(bool connected)
{
    m_connected = connected;
    ui->panChkImg->setVisible(connected);
}

void CWWifiItem::setSelected(bool selected)
{
    m_selected = selected;
    ui->panChkImg->setVisible(selected);
    setBackgroundType(selected ? kBackgroundSelected : m_backgroundType);
}

void CWWifiItem::setPressed(bool pressed)
{
    // A press on a selected row leaves it lit when the press ends.
    setBackgroundType(pressed || m_selected ? kBackgroundSelected : m_backgroundType);
}

void CWWifiItem::retranslate()
{
    ui->retranslateUi(this);
    // retranslateUi resets the name label to the form's text, so the SSID is set again.
    ui->labSSID->setText(m_ssid);
}

void CWWifiItem::btnDeleteClicked()
{
    emit deleteItem(this);
}
