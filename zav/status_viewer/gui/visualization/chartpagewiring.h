#pragma once

#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"
#include "datahub/datamanager.h"

#include <QSignalBlocker>

#include <algorithm>

// What the normal and the power chart pages share beyond their charts: the
// wiring of the chart menu and the value-axis popup to the page's slots of
// the same names, and the time bar's scale and scroll range. GUI thread only.

template <typename Page>
void connectChartMenu(CWChartMenuPopup* menu, Page* page)
{
    QObject::connect(menu, &CWChartMenuPopup::leaveChartPage, page, &Page::leaveChartPage);
    QObject::connect(menu, &CWChartMenuPopup::showPresetPage, page, &Page::showPresetPage);
    QObject::connect(menu, &CWChartMenuPopup::changeTimeScale, page, &Page::changeTimeScale);
    QObject::connect(menu, &CWChartMenuPopup::captureScreen, page, &Page::captureByUser);
    QObject::connect(menu, &CWChartMenuPopup::splitChart, page, &Page::splitChart);
    QObject::connect(menu, &CWChartMenuPopup::moveRawCanPage, page, &Page::moveRawCanPage);
    QObject::connect(menu, &CWChartMenuPopup::moveAlarmSettingPage, page, &Page::moveAlarmSettingPage);
    QObject::connect(menu, &CWChartMenuPopup::toggleScreenMode, page, &Page::toggleScreenMode);
    QObject::connect(menu, &CWChartMenuPopup::toggleViewMode, page, &Page::toggleViewMode);
    QObject::connect(menu, &CWChartMenuPopup::layoutBtnPressed, page, &Page::updateLayoutInfo);
    QObject::connect(menu, &CWChartMenuPopup::toggleBeepMode, page, &Page::toggleBeepMode);
}

template <typename Page>
void connectValueAxisPopup(CWValueAxisPressedPopup* popup, Page* page)
{
    QObject::connect(popup, &CWValueAxisPressedPopup::autoScale, page, &Page::autoScale);
    QObject::connect(popup, &CWValueAxisPressedPopup::scaleToFit, page, &Page::scaleToFit);
    QObject::connect(popup, &CWValueAxisPressedPopup::scaleUp, page, &Page::scaleUp);
    QObject::connect(popup, &CWValueAxisPressedPopup::scaleDown, page, &Page::scaleDown);
    QObject::connect(popup, &CWValueAxisPressedPopup::defaultScale, page, &Page::defaultScale);
}

// The chart menu's beep button: switches the alarm sound and tells the
// alarm settings about it.
inline void toggleChartAlarmBeep()
{
    DataManager* hub = DataManager::getInstance();
    hub->setAlarmEnabled(!hub->getAlarmSetting().enabled);
    hub->updateAlarmInfo(false);
}

// The scroll range of a time bar: back to windowMs before the newest live
// sample (not below 0), up to the newest time less one span; the bar's
// value is the newest time, which the bar limits to its maximum. A range
// change is not a user scroll: the bar's signals are blocked meanwhile.
inline void setTimeBarRange(CWTimeAxisScrollBar* bar, int lastLiveMs, int windowMs, int span, int newest)
{
    const QSignalBlocker block(bar);
    bar->setMinimum(std::max(0, lastLiveMs - windowMs));
    bar->setMaximum(newest - span);
    bar->setSingleStep(span);
    bar->setPageStep(span);
    bar->setValue(newest);
}

// One row of the chart pages' time-scale table (all ms).
struct ChartTimeScale {
    int span;
    int majorTick;
    int minorTick;
    int labelInterval;
};

// The ticks, labels and window of a time bar.
inline void setTimeBarScale(CWTimeAxisScrollBar* bar, const ChartTimeScale& scale, int oldest, int newest, int endTime)
{
    bar->setMajorTickInterval(scale.majorTick);
    bar->setMinorTickInterval(scale.minorTick);
    bar->setMinTime(oldest);
    bar->setMaxTime(newest);
    bar->setTimeSpan(scale.span);
    bar->setEndTime(endTime);
    bar->setLabelInterval(scale.labelInterval);
}
