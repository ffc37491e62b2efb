#pragma once

// The common widgets' images and the two translation files are compiled into
// the static widget library as Qt resources. A static library's resource
// initialisers are dropped by the linker unless something references them, so
// each widget that uses an image calls this first; the main window calls it
// before it loads ":/orva_lang_kr" or ":/orva_lang_en". Safe to call often.
namespace zav::gui {
void initWidgetResources();
}
