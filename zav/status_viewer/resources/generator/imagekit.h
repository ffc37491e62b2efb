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

}  // namespace imagekit
