#pragma once

// The collection status page's and the extension-module page's images are
// compiled into the static gui library as Qt resources; a static library's
// resource initialisers are dropped unless referenced, so the pages call
// this before they use an image (it also initialises the common widget
// and background images they show). Safe to call often.
namespace zav::gui {
void initStatusResources();
}  // namespace zav::gui
