#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPagePolicySetting;
}

// The vehicle-selection page: the vehicle list and the applied policy.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPagePolicySetting : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPagePolicySetting(QWidget* parent = nullptr);
    ~CWPagePolicySetting() override;


public slots:
    void retranslate() override;
    void policyUpdated();

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    Ui::CWPagePolicySetting* ui;  // owned
};
