#pragma once

#include <QByteArray>

#include <functional>

#include "gui/shell/ipage.h"

class CWMsgPopup;
class QIntValidator;
class QLineEdit;
class QTimer;

namespace Ui {
class CWPageHiddenMenu;
}

// The 6-byte payload of MSG_STD_ID_FILTER / MSG_EXT_ID_FILTER
// (common/monitor_frame.h):
//   +0 u8  1 = filter on, 0 = filter off
//   +1 u8  channel (0..7)
//   +2 u32 little-endian identifier (standard 1..0x7FF, extended 1..0x1FFFFFFF)
// Returns an empty array unless both texts are complete, in-range decimal
// numbers: a half-typed text is never sent.
QByteArray hiddenMenuFilterPayload(bool on, bool extended, const QString& channelText, const QString& idText);

// The maintenance menu (page 10): the event-log, inspection and CAN test
// pages, the hardware CAN identifier filters and the policy tools.
class CWPageHiddenMenu : public IPage {
    Q_OBJECT
public:
    static constexpr int kPolicyUpdateIntervalMs = 20000;
    static constexpr int kPopupIntervalMs = 3000;
    using FrameSender = std::function<void(quint8 type, const QByteArray& payload)>;

    explicit CWPageHiddenMenu(QWidget* parent = nullptr);
    ~CWPageHiddenMenu() override;

    // Where command frames go (default: ORVA::sendToZav); tests record them.
    void setFrameSender(FrameSender sender) { m_send = std::move(sender); }
    static bool isPolicyUpdateRunning();
    static void stopPolicyUpdateForTests();

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;

    void btnEventLogClicked();
    void btnBdDiagClicked();
    void btnPolicyUpdateClicked();
    void btnImportPolicyClicked();
    void btnBasicPolicyClicked();
    void btnInspectionClicked();
    void btnCANRxTxClicked();
    void btnNormalFilterOnClicked();
    void btnNormalFilterOffClicked();
    void btnExtendedFilterOnClicked();
    void btnExtendedFilterOffClicked();
    void setPolicyUpdate();

signals:
    void reflashPage();
    void policyUpdated();
    void reqChangePage(EN_PAGES enPage);
    void vehicleChanged();

private:
    void sendFilter(bool on, bool extended);

    Ui::CWPageHiddenMenu* ui;  // owned
    CWMsgPopup* m_popup = nullptr;
    FrameSender m_send;
};
