#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageNetwork;
}

// The network page: Ethernet, Wi-Fi and LTE.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageNetwork : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageNetwork(QWidget* parent = nullptr);
    ~CWPageNetwork() override;

    void moveAddWifiPopup(bool keyboardShown);
    void movePassPopup(bool keyboardShown);

public slots:
    void retranslate() override;
    void applyPassword(QString password);
    void cancelPassword();

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    Ui::CWPageNetwork* ui;  // owned
};
