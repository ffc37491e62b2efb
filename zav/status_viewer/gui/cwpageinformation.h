#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageInformation;
}

// The information page: device, versions and the collection server.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageInformation : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageInformation(QWidget* parent = nullptr);
    ~CWPageInformation() override;


public slots:
    void retranslate() override;
    void changeIp(QString ip);
    void changPort(QString port);

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    Ui::CWPageInformation* ui;  // owned
};
