#pragma once

#include <QString>

// The common widgets' images and the two translation files are compiled into
// the static widget library as Qt resources. A static library's resource
// initialisers are dropped by the linker unless something references them, so
// each widget that uses an image calls this first; the main window calls it
// before it loads a translation. Safe to call often.
namespace zav::gui {

void initWidgetResources();

// Resource name of a translation by the Language setting (0 Korean,
// 1 English): ":/orva_lang_kr" or ":/orva_lang_en"; QTranslator::load adds
// ".qm". Empty for any other value.
QString translationResource(int language);

// Writes the two translation files into dir as "orva_lang_kr.qm" and
// "orva_lang_en.qm" (for a loader that reads them from the application
// directory), replacing files whose content differs. Returns false when a file
// could not be written.
bool exportTranslations(const QString& dir);

// The popups' yes and no button images (":/images/popup/yes_normal.png",
// "no_normal.png" and their pressed twins, 100 x 40) carry a check or a cross
// at their left; it ends at this x. A caption starts at least
// kPopupButtonCaptionGap to its right (its leading blanks make the room).
constexpr int kPopupButtonMarkRight = 31;
constexpr int kPopupButtonCaptionGap = 4;

}  // namespace zav::gui
