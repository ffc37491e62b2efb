#include "gui/widgetresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initZavWidgetResourceFiles()
{
    Q_INIT_RESOURCE(zav_widget_images);
    Q_INIT_RESOURCE(zav_translations);
}

namespace zav::gui {

void initWidgetResources()
{
    static const bool done = (initZavWidgetResourceFiles(), true);
    Q_UNUSED(done)
}

}  // namespace zav::gui
