#pragma once

#include "gui/shell/ipage.h"
#include "services/storageactions.h"

#include <QString>

#include <array>
#include <cstdint>

class CWQPopup;
class CWSDCardPopup;
class CWSlideText;
class QCheckBox;
class QLabel;
class QThread;
class QTimer;

namespace Ui {
class CWPageHome;
}

// The home page: one lamp per acquisition source (CAN 0-5, GPS, power input,
// four extension-module slots), the channel names of the policy, B+ and the
// ACC/IGN1/IGN2 inputs, the state of the three measurement applications, the
// use of internal storage and of the SD card, and the storage actions behind
// the two buttons at the bottom (erase internal data; mount, unmount, format
// the card, delete the logger's folder on it).
//
// Everything shown is polled from the status block. The storage actions run
// on a worker thread (format and unmount block for seconds); the page pauses
// collection for the ones that change files the engine writes, shows the
// loading overlay meanwhile, and reports each outcome in a toast.
class CWPageHome : public IPage {
    Q_OBJECT
public:
    static constexpr int kTickCount = 12;  // lamps: CAN 0-5, GPS, PWR, modules 0-3

    explicit CWPageHome(QWidget* parent = nullptr);
    ~CWPageHome() override;

    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

    void updatePowerState();
    void checkSdCardState();
    void updatePolicyInfo();
    void updateSdCardButton();

    // Runs one storage operation to its end on the calling thread and
    // returns its result code (no pause, no toast).
    int storageControl(int op);
    void showResultToast(int result);

    int sdCardState() const { return m_sdCardState; }
    int storageOp() const { return m_storageOp; }
    bool isRecheckAsked() const { return m_recheckAsked; }
    bool isStorageBusy() const { return m_worker != nullptr; }

signals:
    void reqChangePage(EN_PAGES enPage);
    // A storage action has ended (after its toast); result as storageControl.
    void storageActionFinished(int result);

public slots:
    void swiped();
    void drawChannelState();
    void btnInternalMemClicked();
    void btnSDCardClicked();
    void showReCheckPopup(int op);
    void popupConfirmed();
    void popupRejected();

private slots:
    void storageWorkerFinished();

private:
    void drawDiagState(int cell, int state);
    // A module cell's type name, in a font that lets the whole name fit.
    void showModuleName(CWSlideText* cell, const QString& name);
    void drawStorageUsage();
    void updateChannelNames();
    void askQuestion(const QString& text);
    void startStorageOp(int op);

    Ui::CWPageHome* ui;  // owned
    QString m_collectingText;
    QString m_stoppedText;
    int m_sdCardState = 0;  // 0 no card, 1 present not mounted, 2 mounted
    int m_storageOp = storage::OpNone;
    bool m_recheckAsked = false;
    QTimer* m_channelTimer = nullptr;        // child
    CWSDCardPopup* m_sdCardPopup = nullptr;  // child
    CWQPopup* m_questionPopup = nullptr;     // child
    std::array<QLabel*, 6> m_channelNameLabels{};
    std::array<QCheckBox*, kTickCount> m_channelLamps{};
    std::array<CWSlideText*, 4> m_moduleCells{};  // children of panCHInfo
    std::array<std::uint32_t, kTickCount> m_lastAcquiredTicks{};

    // The running storage action. m_worker is created, started and deleted on
    // the GUI thread; the worker thread writes m_workerOutcome, which the GUI
    // thread reads only after the thread's finished() signal.
    QThread* m_worker = nullptr;
    int m_workerOp = storage::OpNone;
    bool m_resumeCollection = false;  // GUI thread: this page paused collection
    storage::Outcome m_workerOutcome;
};
