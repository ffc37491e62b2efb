#include "gui/images/status/statusresources.h"

#include "gui/images/pages/pageresources.h"
#include "gui/images/visualization/vizresources.h"
#include "gui/images/widgets/widgetresources.h"

#include <QtGlobal>

static void initStatusImages()
{
    Q_INIT_RESOURCE(zav_status_images);
}

void zav::gui::initStatusResources()
{
    // The pages also show the common popup images, the page background and
    // the home page's channel lamps.
    zav::gui::initWidgetResources();
    zav::gui::initVisualizationResources();
    zav::gui::initPageResources();
    static const bool done = (initStatusImages(), true);
    Q_UNUSED(done)
}
