#include "gui/images/pages/pageresources.h"

#include "gui/images/visualization/vizresources.h"

#include <QtGlobal>

static void initPageImages()
{
    Q_INIT_RESOURCE(zav_page_images);
}

void zav::gui::initPageResources()
{
    // The page background and the radio indicators are shared with the
    // visualization page.
    initVisualizationResources();
    static const bool done = (initPageImages(), true);
    Q_UNUSED(done)
}
