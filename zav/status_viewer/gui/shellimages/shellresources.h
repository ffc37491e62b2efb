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
}  // namespace zav::gui
