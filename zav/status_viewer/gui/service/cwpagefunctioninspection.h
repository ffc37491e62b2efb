#pragma once

#include <QByteArray>
#include <QStringList>

#include <array>
#include <functional>

#include "gui/shell/ipage.h"

class QPushButton;
class QTimer;
class VersionToolJob;

namespace Ui {
class CWPageFunctionInspection;
}

// The factory inspection checklist: items 1..38 (status block flags from
// offset 1420; item 0 switches the engine's filter check), shown as
// "[OK] text" / "[XX] text" lines.
namespace inspection {

inline constexpr int kItemCount = 39;  // 0..38
inline constexpr int kFilterCheckItem = 0;
inline constexpr int kCanFilterItem = 17;
inline constexpr int kFirmwareUpdatedItem = 20;
// A tool whose output carries no version is asked again at most this often
// per entry.
inline constexpr int kMaxToolAttempts = 3;
inline constexpr int kVersionColumn = 13;

QString itemText(int item);
QString checklistLine(int item, bool passed);
// The second line of a tool's output from column on, trimmed; empty unless
// the output has at least three lines.
QString versionFromOutput(const QString& output, int column);
// A version text has 3 or 4 dot-separated parts (after dropping "-rc.." and
// "v"): numeric major and minor and a known type letter, all of them.
bool versionVerification(const QString& text);

}  // namespace inspection

class CWPageFunctionInspection : public IPage {
    Q_OBJECT
public:
    using FrameSender = std::function<void(quint8 type, const QByteArray& payload)>;
    static constexpr int kTickMs = 2000;

    explicit CWPageFunctionInspection(QWidget* parent = nullptr);
    ~CWPageFunctionInspection() override;

    void setFrameSender(FrameSender sender) { m_send = std::move(sender); }
    QString checklistText() const;
    bool versionsVerified() const { return m_versionsVerified; }
    bool isCollectionPaused() const { return m_collectionPaused; }
    // BSP, Recovery, Factory, App, MCU.
    QStringList versions() const { return {m_bsp, m_recovery, m_factory, m_app, m_mcu}; }
    static QString inspResultPath();
    static QString fwCheckPath();

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;

    void timer_handler();
    void btnBaseVisualClicked();
    void btnThermoVisualClicked();
    void btnAnalogVisualClicked();
    void btnCanlinVisualClicked();
    void btnThermFWClicked();
    void btnAnalogFWClicked();
    void btnCanlinFWClicked();
    void btnBaseVerClicked();
    void btnThermocoupleVerClicked();
    void btnAnalogVerClicked();
    void btnCanlinVerClicked();
    void btnFilterCheckStartClicked();
    void btnFilterCheckStopClicked();
    void btnResetClicked();
    void btnFWUpdateClicked();
    void btnSaveFileClicked();

private:
    void setItem(int item, QPushButton* button);
    void readToolVersions();
    void toolVersionsArrived(const QStringList& versions);
    void updateVersions();
    void setDefaultVersions();
    void readFwCheckFile();
    void readInspectionResult();
    bool writeInspectionResult();
    void checkFirmwareUpdated();
    void endCollectionPause();

    Ui::CWPageFunctionInspection* ui;                    // owned
    std::array<bool, inspection::kItemCount> m_shown{};  // flags as last drawn
    QTimer* m_tick = nullptr;                            // present while entered
    VersionToolJob* m_versionJob = nullptr;              // child; its tools run on its worker
    QString m_bsp, m_recovery, m_factory, m_app, m_mcu;
    QStringList m_stored;  // fwCheck.txt: BSP, Recovery, Factory, App, MCU
    bool m_versionsVerified = false;
    bool m_collectionPaused = false;  // MSG_POWER_OFF_SYNC 1 sent by the firmware button
    FrameSender m_send;
};
