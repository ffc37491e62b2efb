#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageEcuReprogram;
}

// The ECU reprogramming page; left only through the top bar's back button.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageEcuReprogram : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageEcuReprogram(QWidget* parent = nullptr);
    ~CWPageEcuReprogram() override;

    void clearServerReprogData();

public slots:
    void retranslate() override;

signals:
    void reprogramStarted(int state);
    void reprogramStopped();

private:
    Ui::CWPageEcuReprogram* ui;  // owned
};
