#pragma once

#include <QWidget>

#include <array>

#include "gui/service/firmwareimage.h"

class CWUpdatePopup;
class QLabel;
class QMovie;

namespace Ui {
class cwUpdateFirmware;
}

// The full-screen firmware updater. A check (mode 0: the USB image folder,
// mode 1: the over-the-air folder) looks for a newer image of every kind,
// offers the pending ones in a yes/no popup and, on yes, takes them in step
// order. Each install step is one argument-list command through the
// process-wide CommandRunner (on a desktop it is only logged). At the end, or
// on "no", or after a failure, the engine is stopped (it writes its buffered
// logs) and the process ends through the ProcessTerminator.
class cwUpdateFirmware : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUsbMode = 0;
    static constexpr int kOtaMode = 1;
    static constexpr int kCheckDelayMs = 3000;
    static constexpr int kErrorDelayMs = 3000;
    static constexpr int kEndDelayMs = 2000;

    // Search state of one mode; arrays by step index unless noted.
    struct ModeState {
        std::array<cwImageVerInfo, kFirmwareKindCount> imageVer;  // by version slot
        std::array<zav::platform::Command, kFirmwareKindCount> command;
        std::array<QString, kFirmwareKindCount> imageName;
        std::array<bool, kFirmwareKindCount> pending{};
        std::array<bool, kFirmwareKindCount> checkDone{};
        int pendingCount = 0;
        int failCount = 0;
    };

    explicit cwUpdateFirmware(QWidget* parent = nullptr);
    ~cwUpdateFirmware() override;

    void startUpdate(int mode, bool showPopup);
    void showOTAUpdatePopup();
    void showUpdatePopup();
    // The checks asked for so far, as "mode showPopup" texts.
    QStringList requests() const { return m_requests; }

    // Folders searched (tests point them into a temporary root).
    QStringList usbFolders() const { return m_usbFolders; }
    QString otaFolder() const { return m_otaFolder; }
    void setFolders(const QStringList& usbFolders, const QString& otaFolder, const QString& installedExtFolder);

    const ModeState& state(int mode) const { return mode == kOtaMode ? m_ota : m_usb; }
    const std::array<cwImageVerInfo, kFirmwareKindCount>& runningVersions() const { return m_runningVer; }
    QString popupText(int mode) const;
    QString progressText() const;
    // The USB install commands collected for the log, one per line.
    static QString updateCommandLog();

    // Runs one kind's search synchronously (step 3 of a check).
    void searchKind(FirmwareImageKind kind, int mode);

public slots:
    void checkGetVersion();
    void checkOTAGetVersion();
    void waitUpdateMessage();
    void waitOTAUpdateMessage();
    void lodingUpdateMessage();
    void lodingOTAUpdateMessage();
    void errorMessage();
    void errorRebootMessage();
    void rebootMessage();
    void cancelUpdate();
    void cancelOTAUpdate();

signals:
    void updateORVA_img();

private:
    ModeState& mutableState(int mode) { return mode == kOtaMode ? m_ota : m_usb; }
    void resetUpdateState(int mode);
    void scanInstalledExtension(FirmwareImageKind kind);
    void showPopupFor(int mode);
    void waitFor(int mode);
    void runSteps(int mode, bool first);
    bool runStep(int mode, int step, bool first);
    void finishAll(int mode);
    void endProcess();

    Ui::cwUpdateFirmware* ui;  // owned
    QMovie* m_loader = nullptr;
    CWUpdatePopup* m_usbPopup = nullptr;
    CWUpdatePopup* m_otaPopup = nullptr;
    QStringList m_usbFolders;
    QString m_otaFolder;
    QString m_installedExtFolder;
    std::array<cwImageVerInfo, kFirmwareKindCount> m_runningVer;  // by version slot
    QString m_installedAnalogPath;
    QString m_installedThermoPath;
    ModeState m_usb;
    ModeState m_ota;
    bool m_otaShowPopup = false;
    QStringList m_requests;
};
