#pragma once

// The shell's images (top bar, launch and menu pages) are compiled into the
// static gui library as Qt resources; a static library's resource
// initialisers are dropped unless referenced, so the shell's widgets call
// this before they use an image. Safe to call often.
namespace zav::gui {
void initShellResources();
// The product's font families (Tellis L, M, B) are not installed on a
// desktop; they are drawn with NanumGothic (Hangul and a narrow Latin), then
// DejaVu Sans.
void installFontSubstitutes();

// Qt turns font points into pixels with the screen's logical dpi, which
// differs between desktops (72 on some VNC servers, 100 on Xvfb, 120 on
// large monitors) while the forms place every text box in pixels. On a
// desktop the logical dpi is therefore fixed, so that a text is equally wide
// on every display. Takes effect only before the application object exists.
constexpr int kDesktopLogicalDpi = 96;
void fixDesktopLogicalDpi();
}  // namespace zav::gui
