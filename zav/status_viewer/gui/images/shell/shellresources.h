#pragma once

#include <QPixmapCache>
#include <QStringList>

// The shell's images (top bar, launch and menu pages) are compiled into the
// static gui library as Qt resources; a static library's resource
// initialisers are dropped unless referenced, so the shell's widgets call
// this before they use an image. Safe to call often.
namespace zav::gui {
void initShellResources();
// The product's font families (Tellis L, M, B) are not installed on a
// desktop; they are drawn with NanumGothic (Hangul and a narrow Latin), then
// DejaVu Sans.
QStringList fontSubstitutes();
void installFontSubstitutes();

// Qt turns font points into pixels with the screen's logical dpi, which
// differs between desktops (72 on some VNC servers, 100 on Xvfb, 120 on
// large monitors) while the forms place every text box in pixels. On a
// desktop the logical dpi is therefore fixed, so that a text is equally wide
// on every display. Takes effect only before the application object exists.
constexpr int kDesktopLogicalDpi = 96;
void fixDesktopLogicalDpi();

// The style sheets draw the pages, popups and keyboards from about 11 MB of
// decoded images, past the 10 MB Qt's pixmap cache keeps by default: every
// window or page built again then decoded most of its images again. The
// cache holds all of them. Called once the application object exists.
constexpr int kPixmapCacheKiB = 32 * 1024;
inline void sizePixmapCache()
{
    QPixmapCache::setCacheLimit(kPixmapCacheKiB);
}
}  // namespace zav::gui
