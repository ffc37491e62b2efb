#pragma once

// The visualization page's images are compiled into the static gui library
// as Qt resources; a static library's resource initialisers are dropped
// unless referenced, so the page calls this before its views use an image.
// Safe to call often.
namespace zav::gui {
void initVisualizationResources();
}  // namespace zav::gui
