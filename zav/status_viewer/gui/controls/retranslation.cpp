/*
 * Saves the text property of each kept widget, runs the retranslation, then writes each saved text
 * back to its widget in the same order.
 */
#include "gui/controls/retranslation.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace zav::gui {

void retranslateKeeping(const QList<QWidget*>& keep, const std::function<void()>& retranslate)
{
    QStringList texts;
    for (const QWidget* widget : keep)
        texts << widget->property("text").toString();
    retranslate();
    for (int i = 0; i < keep.size(); ++i)
        keep[i]->setProperty("text", texts[i]);
}

}  // namespace zav::gui
