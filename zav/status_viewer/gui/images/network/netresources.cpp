/*
 * Registers the network page's compiled-in images once, after making sure the widget and
 * visualization resources they use are registered.
 */
#include "gui/images/network/netresources.h"

#include "gui/images/visualization/vizresources.h"
#include "gui/images/widgets/widgetresources.h"

#include <QtGlobal>

static void initNetworkImages()
{
    Q_INIT_RESOURCE(zav_net_images);
}

void zav::gui::initNetworkResources()
{
    initWidgetResources();
    initVisualizationResources();
    static const bool done = (initNetworkImages(), true);
    Q_UNUSED(done)
}
