#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageHiddenMenu;
}

// The hidden service menu.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageHiddenMenu : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageHiddenMenu(QWidget* parent = nullptr);
    ~CWPageHiddenMenu() override;


public slots:
    void retranslate() override;

signals:
    void reflashPage();
    void policyUpdated();
    void reqChangePage(EN_PAGES enPage);
    void vehicleChanged();

private:
    Ui::CWPageHiddenMenu* ui;  // owned
};
