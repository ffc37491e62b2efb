#pragma once

// What the product's image generators share: the palette of its one look
// (dark slate panels, a blue accent, white captions, rounded corners), the
// output folder with its failure count, and the basic drawing helpers.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <functional>

namespace imagekit {

inline const QColor kAccent(0x4f, 0x9b, 0xff);
inline const QColor kAccentDark(0x2a, 0x66, 0xc8);
inline const QColor kBorder(0x4f, 0x8f, 0xe0);
inline const QColor kCaption(0xf2, 0xf5, 0xf9);

// Popups, keys and the power-off screens.
inline const QColor kPanelTop(0x34, 0x3c, 0x48);
inline const QColor kPanelBottom(0x22, 0x28, 0x30);
inline const QColor kNeutral(0x5b, 0x64, 0x72);
inline const QColor kNeutralDark(0x40, 0x47, 0x52);
inline const QColor kTeal(0x19, 0xa6, 0x9a);
inline const QColor kTealDark(0x10, 0x74, 0x6c);
inline const QColor kKeyTop(0x4b, 0x53, 0x5f);
inline const QColor kKeyBottom(0x38, 0x3e, 0x48);
inline const QColor kFnKeyTop(0x30, 0x36, 0x3f);
inline const QColor kFnKeyBottom(0x25, 0x2a, 0x31);
inline const QColor kFnCaption(0xa8, 0xcb, 0xff);
inline const QColor kLoaderBackground(0x2a, 0x31, 0x3a);  // the panel behind the loader
inline const QColor kPowerOffBackground(0xe4, 0xea, 0xf2);
inline const QColor kPowerOffInk(0, 51, 153);  // the power-off texts' colour
// The dark input fields (password, SSID, security).
inline const QColor kFieldTop(0x1a, 0x1f, 0x26);
inline const QColor kFieldBottom(0x20, 0x26, 0x2e);

// The shell: page backgrounds, the top bar, the menu tiles.
inline const QColor kBackgroundTop(0x2a, 0x31, 0x3c);
inline const QColor kBackgroundBottom(0x16, 0x1a, 0x21);
inline const QColor kBarTop(0x1d, 0x23, 0x2c);
inline const QColor kBarBottom(0x10, 0x13, 0x18);
inline const QColor kTileTop(0x3a, 0x43, 0x51);
inline const QColor kTileBottom(0x26, 0x2c, 0x36);
inline const QColor kTilePressedBottom(0x1c, 0x48, 0x8f);
inline const QColor kMuted(0x8a, 0x94, 0xa3);

// The whole main() of a generator: the application object, the output
// folder from the command line ("<program> <output folder>"), then draw().
// Returns the exit code: 2 for a wrong call, else exitCode().
int runGenerator(int argc, char** argv, const char* program, const std::function<void()>& draw);

// Where the images go; set once by runGenerator().
void setOutputDir(const QString& dir);
// Absolute path of an output file; its folder is created.
QString outPath(const QString& relative);
// Writes an image; a failure is reported on stderr and counted.
void save(const QImage& image, const QString& relative, const char* format = "PNG");
void countFailure();
// Exit code of the generator: 0 when every image was written.
int exitCode();

// A transparent ARGB canvas.
QImage canvas(int w, int h);
// Latin captions in DejaVu Sans (a Korean font would draw the backslash as a
// won sign), Hangul from NanumGothic.
QFont captionFont(int pixelSize, bool bold = true);
// A rectangle filled with a top-to-bottom gradient.
void fillVertical(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom);
// A rounded rectangle with a top-to-bottom gradient and an optional border.
void fillRounded(QPainter& p, const QRectF& r, qreal radius, const QColor& top, const QColor& bottom,
                 const QColor& border = QColor(), qreal borderWidth = 0);
// A padlock filling r: a shackle over a rounded body.
void drawLockGlyph(QPainter& p, const QRectF& r, const QColor& color);
// A backspace key's picture centred on c: a left-pointing tag with a cross,
// size its half height in pixels.
void drawBackspaceGlyph(QPainter& p, const QPointF& c, qreal size, const QColor& color, qreal penWidth = 2.2);

}  // namespace imagekit
