#pragma once

#include "ecuReprogram/ecureprogrammanager.h"
#include "gui/shell/ipage.h"

#include <QString>
#include <QTimer>

class CWEcuReprogContentsListItem;
class CWEcuReprogListItem;
class CWEcuReprogramHistory;
class CWListWidget;
class CWQPopup;
class QListWidgetItem;

namespace Ui {
class CWPageEcuReprogram;
}

// The ECU reprogramming page (PAGE_ECU_REPROGRAM): imports packages from an
// SD card or USB stick, asks the collection server for packages, lists the
// packages and the menus of the selected one, starts a menu after checking
// the run conditions, follows and cancels the run, shows a package's history
// and a menu's engine log, and deletes packages.
//
// The package store and the run belong to the embedded EcuReprogramManager;
// the page turns taps into manager calls and the manager's signals into list
// updates and questions. It tells the main window about runs through
// reprogramStarted(type) and reprogramStopped(): the second follows exactly
// one first, once the announced run has ended (completed, failed or
// cancelled). Everything runs on the GUI thread.
class CWPageEcuReprogram : public IPage {
    Q_OBJECT
public:
    // What a "yes" on the question popup does.
    enum PopupState {
        kPopupStart = 0,   // queue the current menu
        kPopupCancel = 1,  // cancel the running menu
        kPopupDelete = 2,  // delete the held package
    };

    static constexpr int kDownloadWaitMs = 30000;
    // Error messages longer than this are cut to kErrorShownChars and "...".
    static constexpr int kErrorMaxChars = 33;
    static constexpr int kErrorShownChars = 30;

    explicit CWPageEcuReprogram(QWidget* parent = nullptr);
    ~CWPageEcuReprogram() override;

    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

    // The active vehicle changed: the server's packages go (a running
    // server package is cancelled first).
    void clearServerReprogData();

    // Package keys in list order: by source name ("pc", "sd", "server"),
    // then by file number; keys without a "/" last.
    static bool reprogKeyLessThan(const QString& left, const QString& right);
    // The style of a run-condition button for a check result (0 met,
    // 1 not met, 2 switched off).
    static QString conditionStyle(int result);
    // The B+ button's text for a voltage.
    static QString bPlusText(double voltage);
    // The error report's code: longer than 33 characters gives 30 and "...".
    static QString shortErrorCode(const QString& errCode);
    // The summary after an import from media: "import finished", then how
    // many archives were imported, repeated a stored package or were
    // refused, and each refused file with its reason.
    static QString importMessage(const EcuReprogramManager::ImportSummary& summary);
    // The overlay's text while an import runs: "importing data" and how far.
    static QString importProgressText(int done, int total);

    EcuReprogramManager& manager() { return m_manager; }
    CWListWidget* packageList() const { return m_reprogList; }
    CWListWidget* menuList() const { return m_contentsList; }
    CWQPopup* popup() const { return m_popup; }
    CWEcuReprogramHistory* historyViewer() const { return m_history; }
    CWEcuReprogListItem* selectedPackageRow() const { return m_selectedItem; }
    CWEcuReprogContentsListItem* currentMenuRow() const { return m_currentContentsItem; }
    int popupState() const { return m_popupState; }
    bool isDownloadWaiting() const { return m_downloadTimer->isActive(); }
    // <app>/reprogram/<key of the selected package>; empty without one.
    QString getReprogFolderPath() const;

signals:
    void reprogramStarted(int type);
    void reprogramStopped();

public slots:
    void copyReprogData();
    void btnReqEcuFileClicked();
    void btnIgnStateClicked();
    void btnBPlusStateClicked();
    void itemChanged(QListWidgetItem* selectedItem, QListWidgetItem* previousItem);
    void itemLongPressed(QListWidgetItem* selectedItem);
    void tryReprogramming();
    void popupConfirmed();
    void delReprogData();
    void showEcuFileHistory();
    void showMenuLog();
    void downloadFailed();
    void noEcuReprogramData();
    void ecuDownloadFailed();
    void importProgress(int done, int total);
    void importFinished();
    void updateList();
    void updateReprogrammingState(int elapsedTime, int totSize, int curSize, int msg1, QString msg2);
    void reprogramStartedAction(int type);
    void reprogramStoppedAction(bool succeed, QString errCode);
    void reprogramCalceled();

private:
    void updateRunConditions();
    void addReprogListItem(ReprogInfo& info, QMap<int, ReprogMenuItem>& menus, QString& key);
    void updateContentsList();
    void addContentsListItem(int menuId, ReprogMenuItem& menu);
    void selectRunningItem();
    void startEcuReprogram();
    void cancelEcuReprogram();
    void stopDownloadWait();
    void showQuestion(const char* source, bool yesEnabled);
    void endAnnouncedRun();
    CWEcuReprogListItem* packageRowAt(int row) const;
    CWEcuReprogContentsListItem* menuRowAt(int row) const;
    void removeLastRow(CWListWidget* list);

    Ui::CWPageEcuReprogram* ui;  // owned
    QTimer* m_downloadTimer;     // child of this page
    EcuReprogramManager m_manager;
    CWListWidget* m_contentsList;  // menus of the selected package; owned
    CWListWidget* m_reprogList;    // packages; owned
    CWQPopup* m_popup;             // owned
    CWEcuReprogListItem* m_selectedItem = nullptr;
    CWEcuReprogContentsListItem* m_currentContentsItem = nullptr;
    CWEcuReprogramHistory* m_history;  // owned
    int m_popupState = kPopupStart;

    // The run that reprogramStarted announced and reprogramStopped has not
    // closed yet.
    bool m_runAnnounced = false;
    // What the open question is about: the run the cancel question names
    // (package key and menu id) and the package the delete question names.
    QString m_cancelPath;
    int m_cancelMenuId = -1;
    QString m_deletePath;

    // The last state report of the running (or last) run, shown again on its
    // menu row whenever the menu list is rebuilt (a package tapped, the
    // history opened), so the row goes on saying how the run ended.
    struct RunReport {
        QString path;  // empty: none yet
        int menuId = -1;
        int elapsedTime = 0;
        int totSize = 0;
        int curSize = 0;
        int msg1 = 0;
        QString msg2;
    };
    RunReport m_lastReport;
    void showLastReport();
};
