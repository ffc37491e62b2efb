#pragma once

#include "gui/shell/ipage.h"

class CWMsgPopup;
class CWSelectPopup;

namespace Ui {
class CWPageSetting;
}

// The settings page: screen time-out, shutdown delay after ignition off,
// storage mode, backlight, language and time-sync source, all kept in the
// ORVA group of orva.config and applied at once. It also leads to vehicle
// selection and starts the over-the-air update.
//
// The storage mode is reconciled with the SD card and the kind of policy in
// force every second (setStorageEnvSetting): a vehicle's own policy lets the
// user choose while a card is present; the basic policy always stores on the
// card when there is one; without a card only the server is left. A card put
// back is switched on again at the first reconcile that sees it: the engine
// waits for that only kCardSwitchOnWaitMs (common/storage_mode.h). A change
// the card brings about is stored, told in the event log as what it is
// ("SD card: pulled; Storage = 0", "SD card: in; Storage = 1") and sent to
// the engine once; the switch-off for a pull of the card the user wants
// tells the engine that the card is away, not that the user wants no card,
// and the engine waits for it, also when it never saw it switched on. A
// card the launch's
// look saw in and wanted that is gone when the stored mode is first applied
// (initStorage) was pulled, and is told so. Only the user's own choice in
// the combo is a "Setting: Storage = …" line.
class CWPageSetting : public IPage {
    Q_OBJECT
public:
    // What the selection popup is choosing.
    enum SelectMode { SelectLanguage = 0, SelectTimeSync = 1, SelectNone = 2 };
    // Outcomes of a time synchronisation.
    enum TimeSyncOutcome { SyncNetworkFailed, SyncGpsFailed, SyncGpsNotConnected, SyncSucceeded };

    explicit CWPageSetting(QWidget* parent = nullptr);
    ~CWPageSetting() override;

    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

    void setStorageEnvSetting(bool sdPresent);
    void initStorage(int storage);

    int getShutdownIndex() const;
    int getStorageIndex() const;
    int selectMode() const { return m_selectMode; }
    CWSelectPopup* selectPopup() const { return m_selectPopup; }
    CWMsgPopup* messagePopup() const { return m_msgPopup; }

signals:
    void reqChangePage(EN_PAGES enPage);
    void unmountSDCardSignal(int mount);
    void noSDCard();
    void unMountSdCard();
    void shutdownTimeChanged(int idx);
    void languageSettingChanged(int langIdx);
    void startOTAPopupUI();

public slots:
    void selectedItemAction(int msgNum);
    void btnChangeLangClicked();
    void btnChangeTimeClicked();
    void btnUpdateClicked();
    void btnPolicyClicked();
    void sliderChanged(int value);
    void cmbScreeTimeoutIdxChanged(int index);
    void cmbShutdownIdxChanged(int index);
    void cmbStorageIdxChanged(int index);

private:
    void loadSettings();
    void setStorageComboMode(int mode);
    void showStorage(int storage);
    void changeStorageForCard(int storage, const char* event, quint8 why);
    void switchOffForACardAway();
    TimeSyncOutcome syncTime(int source);

    Ui::CWPageSetting* ui;                   // owned
    CWMsgPopup* m_msgPopup = nullptr;        // child
    CWSelectPopup* m_selectPopup = nullptr;  // child
    int m_selectMode = SelectNone;
    bool m_retranslating = false;
    bool m_lastSdState = false;
    bool m_settingsLoaded = false;
};
