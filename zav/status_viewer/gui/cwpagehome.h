#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageHome;
}

// The home page: channel and power state, storage control.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageHome : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageHome(QWidget* parent = nullptr);
    ~CWPageHome() override;

    void updatePolicyInfo();
    void checkSdCardState();
    void updatePowerState();

public slots:
    void retranslate() override;
    void popupConfirmed();
    void popupRejected();

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    Ui::CWPageHome* ui;  // owned
};
