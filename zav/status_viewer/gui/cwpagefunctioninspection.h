#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageFunctionInspection;
}

// The factory inspection page; left only through the top bar's back button.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageFunctionInspection : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageFunctionInspection(QWidget* parent = nullptr);
    ~CWPageFunctionInspection() override;


public slots:
    void retranslate() override;

private:
    Ui::CWPageFunctionInspection* ui;  // owned
};
