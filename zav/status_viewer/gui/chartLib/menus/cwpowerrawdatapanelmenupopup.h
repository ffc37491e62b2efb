#pragma once

#include "gui/chartLib/menus/cwrawdatapanelmenupopup.h"

class QPushButton;

// The power charts' raw-data menu: the ordinary menu without its second move
// button. Its move button names the destination of the power charts' first
// two panels ("Move to Min/Max" on the value chart, "Move to Chart #1" on the
// min/max chart).
class CWPowerRawDataPanelMenuPopup : public CWRawDataPanelMenuPopup {
    Q_OBJECT
public:
    // Height of the four-button box.
    static constexpr int kPanelHeight = 250;

    explicit CWPowerRawDataPanelMenuPopup(QWidget* parent = nullptr);

    // The row's state before a showing: auto scale, visibility, whether the
    // signal has no range, and the index of the panel that holds it.
    void setMenuState(bool isAutoScale, bool isVisible, bool autoScaleOnly, int chartIndex);
    void setPrevEnabled(bool enabled);

private:
    QPushButton* button(const char* name) const;
};
