#pragma once

#include "gui/shell/ipage.h"

#include <QString>

#include <array>
#include <cstdint>

class CWDevStatusPopup;
class CWSlideText;
class CWStatusPopup;
class CWStatusPopupList;
class GetNonTransFileInfoThread;
class QLabel;
class QPushButton;

namespace Ui {
class CWPageStatus;
}

// When the bus loads are worth showing: the engine counts its rewrites of
// the load table; a table whose counter has stood still for more than three
// refreshes is stale and shows "-". The refresh number runs modulo 2^32 from
// 0, so the first three refreshes show "-" as well.
class StatusLoadRule {
public:
    // One refresh with the engine's counter; true when the loads are shown.
    bool refresh(std::uint32_t loadUpdateCount);

private:
    std::uint32_t m_lastCount = 0;
    std::uint32_t m_lastChange = 0;
    std::uint32_t m_refresh = 0;
};

// The collection status page: per channel its name, volume, bus load, CCP
// mark and collection mode; the CCP/XCP, J1979 and diagnostic states; the
// extension-module channels; the collected, sent and not-yet-sent volumes.
// It only reads (status block, policy, data hub, recording totals); its
// popups send the commands. Refreshed once a second while current.
class CWPageStatus : public IPage {
    Q_OBJECT
public:
    static constexpr int kChannelRows = 6;   // CAN channels 0-5
    static constexpr int kModuleRows = 4;    // extension-module slots 0-3
    static constexpr int kModuleCells = 10;  // channel cells per module row
    static constexpr std::uint64_t kBytesPerMebibyte = 1048576;

    explicit CWPageStatus(QWidget* parent = nullptr);
    ~CWPageStatus() override;

    void updatePolicyInfo();

    CWStatusPopup* statusPopup() const { return m_statusPopup; }
    CWStatusPopupList* messageListPopup() const { return m_listPopup; }
    CWDevStatusPopup* devStatusPopup() const { return m_devPopup; }
    GetNonTransFileInfoThread* nonTransCounter() const { return m_counter; }

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

signals:
    void reqChangePage(EN_PAGES enPage);

private slots:
    void btnCollect1Clicked();
    void btnCollect2Clicked();
    void btnCollect3Clicked();
    void btnCollect4Clicked();
    void btnCollect5Clicked();
    void btnCollect6Clicked();
    void btnDiagClicked();
    void btnExtInfoClicked();
    void btnDevStatusClicked();
    void showEcuReprogramPage();
    void swiped();

private:
    struct ChannelRow {
        QLabel* name = nullptr;
        QLabel* volume = nullptr;
        QLabel* load = nullptr;
        QLabel* mark = nullptr;
        QLabel* mode = nullptr;
        QPushButton* button = nullptr;
    };
    struct ModuleRow {
        QLabel* typeName = nullptr;
        std::array<QLabel*, kModuleCells> cells{};
    };
    struct AppRow {
        QLabel* stateName = nullptr;
        CWSlideText* stateText = nullptr;
        QString cachedText;
    };

    void buildChannelTable();
    void buildModuleTable();
    void updateAppStates();
    void updateChannelStatus();
    void updateExtModuleStatus();
    void updateDataVolumes();
    void updateCollectionModes();
    void updateAppAvailability();
    void setExtChannelIcons(int row, int count, std::uint32_t mask);
    void showCollectionMessageList(int channel);

    Ui::CWPageStatus* ui;                            // owned
    CWDevStatusPopup* m_devPopup = nullptr;          // child
    CWStatusPopupList* m_listPopup = nullptr;        // child
    CWStatusPopup* m_statusPopup = nullptr;          // child
    GetNonTransFileInfoThread* m_counter = nullptr;  // owned, no parent; stopped and joined before deletion
    std::array<ChannelRow, kChannelRows> m_channels;
    std::array<ModuleRow, kModuleRows> m_modules;
    std::array<AppRow, 3> m_apps;
    StatusLoadRule m_loadRule;
};
