#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageStatus;
}

// The collection status page: per-channel collection modes and states.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageStatus : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageStatus(QWidget* parent = nullptr);
    ~CWPageStatus() override;

    void updatePolicyInfo();

public slots:
    void retranslate() override;

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    Ui::CWPageStatus* ui;  // owned
};
