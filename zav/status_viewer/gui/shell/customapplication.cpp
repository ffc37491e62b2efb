#include "gui/shell/customapplication.h"

#include "gui/images/shell/shellresources.h"

#include "services/orva.h"

#include <QEvent>

customApplication::customApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    zav::gui::sizePixmapCache();
}

bool customApplication::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // false: the screen was dark and this press only woke it.
        if (!ORVA::getInstance()->restartScreenOffTimer())
            return false;
    }
    return QApplication::notify(receiver, event);
}
