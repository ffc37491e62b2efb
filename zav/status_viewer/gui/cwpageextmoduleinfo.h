#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageExtModuleInfo;
}

// The extension-module page; left only through the top bar's back button.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageExtModuleInfo : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageExtModuleInfo(QWidget* parent = nullptr);
    ~CWPageExtModuleInfo() override;


public slots:
    void retranslate() override;

private:
    Ui::CWPageExtModuleInfo* ui;  // owned
};
