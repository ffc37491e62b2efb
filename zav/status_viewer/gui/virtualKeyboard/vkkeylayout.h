#pragma once

#include <QRect>
#include <QString>

// The on-screen keyboard's key table: 56 keys in five rows on a 1024 x 286
// panel, and what each key types in the four layouts. Key number n (1..56)
// is index n - 1. Function keys carry their function's name ("close",
// "backspace", "del", "shift", "K/E", "left_arrow", "right_arrow"); the space
// bar types " " and the Enter key "\n". The Korean letter keys type Hangul
// compatibility jamo (U+3131..U+3163).
//
// Both the keyboard and the generator of its key images read this table.
namespace vkLayout {

constexpr int kKeyCount = 56;

enum Layout { EnglishNormal = 0, EnglishShifted = 1, KoreanNormal = 2, KoreanShifted = 3 };
constexpr int kLayoutCount = 4;

Layout layoutFor(bool korean, bool shift);
// Resource folder of a layout's key images: "eng", "eng_s", "kor", "kor_s".
QString folder(Layout layout);
// Geometry of key index (0..55) inside the keyboard panel.
QRect keyGeometry(int index);
// Text of key index (0..55) in a layout; empty for an index out of range.
QString keyText(Layout layout, int index);

}  // namespace vkLayout
