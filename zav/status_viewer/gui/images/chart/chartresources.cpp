#include "gui/images/chart/chartresources.h"

#include "gui/images/widgets/widgetresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initChartImages()
{
    Q_INIT_RESOURCE(zav_chart_images);
}

void zav::gui::initChartResources()
{
    static const bool done = (initChartImages(), initWidgetResources(), true);
    Q_UNUSED(done)
}
