#pragma once

#include <QList>

#include <functional>

class QWidget;

namespace zav::gui {

// Runs a form's retranslation (a language loaded after the widget was built)
// while the given labels and buttons keep the texts the code gave them: a
// message an owner set, a value a refresh wrote, a look's caption.
void retranslateKeeping(const QList<QWidget*>& keep, const std::function<void()>& retranslate);

}  // namespace zav::gui
