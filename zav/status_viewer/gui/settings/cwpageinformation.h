#pragma once

#include "gui/shell/ipage.h"

#include <QString>

class CWIpInputPopup;
class CWPortInputPopup;
class VersionToolJob;

namespace Ui {
class CWPageInformation;
}

// The information page: versions (read from the install tools), the device
// and its policy, the collection server (changed here through the address
// and port popups) and the time server, the clock and the time since start.
// Refreshed every second while current.
class CWPageInformation : public IPage {
    Q_OBJECT
public:
    // The offset of the version in the second line of a tool's output.
    static constexpr int kVersionOffset = 13;
    static constexpr char kProtocolVersion[] = ": 2";
    static constexpr char kTimeServer[] = "216.239.35.0";

    explicit CWPageInformation(QWidget* parent = nullptr);
    ~CWPageInformation() override;

    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

    // The version in a tool's output: the second line from offset on, or
    // "No Version Info" when the output has fewer than three lines.
    static QString parseVersion(const QString& output, int offset);
    // ": hh:mm:ss" for a time since start in milliseconds (hours unbounded).
    static QString elapsedText(qint64 milliseconds);
    // The phone line: ": <number> (<network state>)" while the modem port is
    // open, else ":".
    static QString ctnText(bool modemOpen, const QString& phoneNumber, const QString& networkState);
    // A dotted IPv4 address of four decimal fields 0-255.
    static bool isValidIp(const QString& ip);
    // A decimal port 0-65535.
    static bool isValidPort(const QString& port);

    // Move the address or the port popup's panel out of the on-screen
    // keyboard's way (true) or back (false).
    void moveIpPopup(bool keyboardShown);
    void movePortPopup(bool keyboardShown);

    // Starts reading the tool versions (on a worker thread) unless a read
    // runs or has completed; versionsRead() follows.
    void readVersions();

signals:
    void reqChangePage(EN_PAGES enPage);
    void versionsRead();

public slots:
    void factoryFinished(int exitCode);
    void recoverFinished(int exitCode);
    void rootfsFinished(int exitCode);
    void cpuFinished(int exitCode);
    void btnIpClicked();
    void btnPortClicked();
    void changeIp(QString ip);
    void changPort(QString port);

private:
    void versionsArrived(const QStringList& outputs);
    void updateInfo();
    void applyVersions();

    Ui::CWPageInformation* ui;                     // owned
    CWIpInputPopup* m_ipInputPopup = nullptr;      // child
    CWPortInputPopup* m_portInputPopup = nullptr;  // child

    VersionToolJob* m_versionJob = nullptr;  // child; its queries run on its worker
    bool m_versionsDone = false;
    QString m_factoryOutput;
    QString m_recoverOutput;
    QString m_rootfsOutput;
    QString m_cpuOutput;
};
