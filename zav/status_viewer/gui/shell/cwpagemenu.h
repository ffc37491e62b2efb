#pragma once

#include "gui/shell/ipage.h"

#include <array>

namespace Ui {
class CWPageMenu;
}

// The main menu: seven image buttons to the other pages, the device serial
// number and the service contact line. It brings up the data side of the
// viewer and starts the logger engine when the main window starts, whichever
// page that opens on; its first entry asks for the firmware checks. The
// hidden service menu opens after a tap sequence on the logo and the contact
// line.
class CWPageMenu : public IPage {
    Q_OBJECT
public:
    // The hidden-menu tap sequence: logo, logo, contact line, contact line,
    // logo. The first four taps fill the step slots; the fifth opens it.
    enum GestureButton { GestureLogo = 0, GestureCall = 1 };
    static constexpr std::array<int, 5> kGestureSequence = {GestureLogo, GestureLogo, GestureCall, GestureCall,
                                                            GestureLogo};

    explicit CWPageMenu(QWidget* parent = nullptr);
    ~CWPageMenu() override;

    // The page was entered at least once (the shell's launch check reads it).
    bool isStarted() const { return m_entered; }
    // Brings up the data side of the viewer, once per page object: the
    // trigger and layout files, the chart acquisition threads, the last
    // presets (power first), then the logger engine. The main window calls
    // it at start-up, whichever page the window opens on: collecting never
    // waits for a page to be visited.
    void startDataSide();
    bool isDataSideStarted() const { return m_dataSideStarted; }
    void setKIVOMenu(bool enable);
    void updateBaseSN();
    void startZav_trans();
    void openHiddenMenu();
    void resetGesture();
    // Number of gesture steps taken so far (0-4).
    int gestureSteps() const;

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

    void btnHomeClicked();
    void btnStatusClicked();
    void btnEventLogClicked();
    void btnNetworkClicked();
    void btnSettingClicked();
    void btnInformationClicked();
    void btnPowerClicked();
    void btnVisualizationClicked();
    void btnHiddenMenuClicked();
    void btnLogoClicked();
    void btnCallClicked();
    void getFD(uint fd);
    void getAliveSignal();
    void recvLogFormEventlog(QString text);
    void LoadStorage();

signals:
    void reqChangePage(EN_PAGES enPage);
    void updatefirmware(int updateType, bool isShowPopup);
    void startDaqThread();
    void startLastVisualization();
    void startPwrLastVisualization();
    void deliverFD(uint fd);
    void requestSendAlive();
    void passEventToMainWin(QString text);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void gestureTap(int button);

    Ui::CWPageMenu* ui;  // owned
    bool m_entered = false;
    bool m_dataSideStarted = false;
    bool m_logoTapped = false;  // the last gesture tap was on the logo
    bool m_callTapped = false;  // the last gesture tap was on the contact line
    std::array<int, 4> m_steps{{-1, -1, -1, -1}};
};
