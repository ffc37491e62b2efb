#pragma once

#include "gui/shell/cwobservedpage.h"

#include <QModelIndex>
#include <QStringList>
#include <QStyledItemDelegate>

class CWInputVehicleInfoPopup;
class CWMsgPopup;
class CWPagePolicySettingSearchBoxWidget;
class QHBoxLayout;
class QLabel;
class QStandardItemModel;
class QTableView;
class QTimer;

namespace Ui {
class CWPagePolicySetting;
}

// The vehicle table's cells: a translucent fill (lighter when selected) and
// the text in black, left-aligned and vertically centred.
class CItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The decisions of the vehicle selection page, without widgets.
namespace VehicleSelection {
// The keys that contain every keyword (case-insensitive), in their order.
QStringList filterKeys(const QStringList& keys, const QStringList& keywords);
// Whether applying a vehicle whose Field5 is `field5` rewrites the policy,
// given the stored VehcleInfoData (Field1, Field3, Field5, Field4).
bool policyMustBeRewritten(const QString& storedVehicleData, const QString& field5);
// Whether a keyword may be added to those in force (at most 3; none that
// already contains it, case-insensitive).
bool keywordAccepted(const QStringList& keywords, const QString& keyword);
}  // namespace VehicleSelection

// The vehicle selection page (page 8): the vehicle list as a three-column
// table narrowed by up to three keyword chips, the download of a new list
// from the collection server, and Apply, which stores the vehicle and, when
// its policy identity changes, writes its default policy, tells the engine
// and removes the engine's data files.
//
// It derives from the observed-page base for the shell's page observer (enter
// and updatePart are reported to it); the page itself is complete.
class CWPagePolicySetting : public CWObservedPage {
    Q_OBJECT
public:
    static constexpr int kMaxKeywords = 3;
    static constexpr int kDownloadTimeoutMs = 30000;
    static constexpr int kMessageMs = 3000;
    static constexpr int kErrorMs = 2000;

    explicit CWPagePolicySetting(QWidget* parent = nullptr);
    ~CWPagePolicySetting() override;

    // For tests and screenshots.
    QStringList shownKeys() const { return m_shownKeys; }
    QStringList keywords() const { return m_keywords; }
    QTableView* tableView() const { return m_tableView; }
    QLabel* emptyNotice() const { return m_emptyNotice; }
    QTimer* downloadTimer() const { return m_downloadTimer; }
    CWInputVehicleInfoPopup* inputPopup() const { return m_inputPopup; }
    CWMsgPopup* messagePopup() const { return m_msgPopup; }
    CWMsgPopup* errorPopup() const { return m_errorPopup; }
    QList<CWPagePolicySettingSearchBoxWidget*> chips() const;

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;

    void swiped();
    void btnApplyClicked();
    void btnRefreshClicked();
    void onSearchTextChanged(const QString& text);
    void onSearchBtnClicked();
    void onListSelected(const QModelIndex& index);
    void policyUpdated();
    void reqVehicleInfo(const QString& query);
    void downloadFailed();
    void syncRequestFailed(int msgId);
    void vehicleInfoUpdate();
    void restartDownTimer();
    void onDeleteBtnClicked(CWPagePolicySettingSearchBoxWidget* chip);
    void vehicleInfoLoaded(bool result);

signals:
    void reqChangePage(EN_PAGES enPage);
    void vehicleChanged();

private:
    void showVehicleList();
    void reloadKeys();
    void refreshTable();
    void fillTable();
    // Over an empty table: no list downloaded yet (and how to get one), or
    // no vehicle matching the keywords.
    void updateEmptyNotice();
    void installDelegate();
    void selectActiveVehicle();
    void applyKeywordFilter();
    void addKeywordChip(const QString& text);
    void startDownload();
    void startDownTimer();
    void setLoading(bool on, const QString& text);

    Ui::CWPagePolicySetting* ui;            // owned
    CWInputVehicleInfoPopup* m_inputPopup;  // child
    CWMsgPopup* m_msgPopup;                 // child
    CWMsgPopup* m_errorPopup;               // child
    QTimer* m_downloadTimer;                // child
    EN_PAGES m_previousPage = PAGE_LAUNCH;
    QStandardItemModel* m_model;      // child
    QHBoxLayout* m_keywordRow;        // the form's
    QTableView* m_tableView;          // the form's
    QLabel* m_emptyNotice = nullptr;  // over the table while it lists nothing; child of the table
    QString m_searchText;
    QStringList m_keywords;  // oldest first, at most kMaxKeywords
    QStringList m_allKeys;
    QStringList m_shownKeys;  // row r of the table is m_shownKeys[r]
    bool m_noSelection = false;
};
