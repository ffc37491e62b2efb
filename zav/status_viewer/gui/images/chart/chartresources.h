#pragma once

// The chart menus' images are compiled into the static chart library as Qt
// resources; a static library's resource initialisers are dropped unless
// referenced, so every menu calls this before it builds its form. Safe to
// call often.
namespace zav::gui {
void initChartResources();
}
