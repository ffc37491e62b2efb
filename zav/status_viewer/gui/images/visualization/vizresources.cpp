/*
 * Registers the visualization images compiled in as Qt resources, doing the registration only once
 * however often it is called.
 */
#include "gui/images/visualization/vizresources.h"

#include <QtGlobal>

static void initVisualizationImages()
{
    Q_INIT_RESOURCE(zav_viz_images);
}

void zav::gui::initVisualizationResources()
{
    static const bool done = (initVisualizationImages(), true);
    Q_UNUSED(done)
}
