/*
 * Registers the page image resources once per process, however often called.
 */
#include "gui/pageimages/pageresources.h"

#include <QtGlobal>

static void initPageImages()
{
    Q_INIT_RESOURCE(zav_page_images);
}

void zav::gui::initPageResources()
{
    static const bool done = (initPageImages(), true);
    Q_UNUSED(done)
}
