#pragma once

#include <QString>
#include <QWidget>

namespace zav::gui {

// Gives a widget a style sheet unless it has that one already. Every
// QWidget::setStyleSheet() call repolishes the widget, the same sheet
// included, so the pages' refresh ticks restyle through here.
inline void setStyleSheetIfChanged(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

}  // namespace zav::gui
