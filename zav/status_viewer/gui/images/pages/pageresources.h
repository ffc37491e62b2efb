#pragma once

// The images of the home, settings and information pages and of their
// popups are compiled into the static gui library as Qt resources; a static
// library's resource initialisers are dropped unless referenced, so those
// pages call this before they use an image. Safe to call often.
namespace zav::gui {
void initPageResources();
}  // namespace zav::gui
