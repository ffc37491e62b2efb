#pragma once

#include "engine/storage/car_log_targets.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CWListLabel;

namespace Ui {
class CWIndicator;
}

// The 1024x40 top bar above every page: clock, applied vehicle, policy
// version, the storage the engine writes car logs to, network link and level,
// battery, update and PC-sync icons, the sync-state letters and the page-move
// (back) button. The main window refreshes it every second and feeds it the
// policy information and the back button's enabled state.
class CWIndicator : public QWidget {
    Q_OBJECT
public:
    // Separator of the fields of the VehcleInfoData setting.
    static const QString kVehicleInfoSeparator;

    explicit CWIndicator(QWidget* parent = nullptr);
    ~CWIndicator() override;

    void updateIndicator();
    void updateBattery();
    void updatePcSync();
    // Shows where the engine writes car logs (the refresh reads it from the
    // engine every second).
    void setStorage(CarLogTargets targets);
    void updatePolicyInfo();
    void setPageMoveEnabled(bool enabled);

    // Pure rules of the refresh, for the bar and its tests.
    // Network icon index from the link readings (0 none, 1 wired, 2-5 Wi-Fi
    // levels 0-3, 6-10 LTE levels 0-4).
    static int networkIconIndex(bool internet, bool wired, bool wifi, int wifiLevel, bool lte, const QString& lteLevel);
    // The sync-state text from the status block's letter and "L" flag.
    static QString syncStateText(quint8 letter, quint8 flag);
    // The vehicle label from the VehcleInfoData setting text.
    static QString vehicleLabel(const QString& vehicleInfoData);
    // The storage text for car-log targets, in the language loaded.
    static QString storageText(CarLogTargets targets);

    // What the bar shows (tests).
    int networkIndex() const;
    int batteryIndex() const;
    int updateIndex() const;
    int pcSyncIndex() const;

signals:
    void setchangedPage();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onClickedPageChange();

private:
    CWListLabel* makeList(QWidget* parent, const QRect& geometry, const QRect& iconRect, const QRect& textRect);
    void addIcon(CWListLabel* list, const QString& path);
    void fitVehicleLabel();
    void showStorageText();
    // "P.v<version>", or "No policy" while none is in force.
    void showPolicyVersion();

    Ui::CWIndicator* ui;                              // owned
    CWListLabel* m_network = nullptr;                 // child of labNetwork
    CWListLabel* m_battery = nullptr;                 // child of labBattery
    CWListLabel* m_update = nullptr;                  // child of labUpdate
    CWListLabel* m_pcSync = nullptr;                  // child of labPCSync
    std::vector<std::unique_ptr<QPixmap>> m_pixmaps;  // loaded once; the lists point into them
    std::optional<CarLogTargets> m_storage;           // last given to setStorage
    int m_policyVersion = 0;                          // of the policy in force, by updatePolicyInfo
    bool m_policyInForce = true;                      // by updatePolicyInfo; false: none was ever read
    QString m_policyLabelSheet;                       // the form's style of labPolicyVer
};
