/*
 * Registers the shell's compiled-in image resources once, on the first call; later calls do
 * nothing.
 */
#include "gui/shellimages/shellresources.h"

#include <QtGlobal>

static void initShellImages()
{
    Q_INIT_RESOURCE(zav_shell_images);
}

void zav::gui::initShellResources()
{
    static const bool done = (initShellImages(), true);
    Q_UNUSED(done)
}
