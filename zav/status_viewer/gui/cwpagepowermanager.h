#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPagePowerManager;
}

// The power-manager page: load table and settings.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPagePowerManager : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPagePowerManager(QWidget* parent = nullptr);
    ~CWPagePowerManager() override;

    void applyLoadConfig();

public slots:
    void retranslate() override;

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    Ui::CWPagePowerManager* ui;  // owned
};
