#pragma once

// The network page's images are compiled into the static gui library as Qt
// resources; a static library's resource initialisers are dropped unless
// referenced, so the page, its rows and its popup call this before they use
// an image. Also brings the shared images they use (switches, the delete
// button, the page background, the signal gauges). Safe to call often.
namespace zav::gui {
void initNetworkResources();
}  // namespace zav::gui
