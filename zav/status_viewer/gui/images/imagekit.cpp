/*
 * Keeps the output folder and the failure count that the image generators share, and supplies
 * their common drawing helpers. runGenerator creates the application, passes the command-line
 * folder to setOutputDir, runs draw() and returns exitCode(). Each save() inside draw() resolves
 * its name through outPath() and counts its failures, so the folder must be set before the first
 * save.
 */
#include "imagekit.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainterPath>

#include <cstdio>

namespace imagekit {

namespace {
QString g_outDir;
// Counts unwritten images; a failure does not stop the generator, it only turns the exit code to
// 1.
int g_failures = 0;
}  // namespace

int runGenerator(int argc, char** argv, const char* program, const std::function<void()>& draw)
{
    QGuiApplication app(argc, argv);
    // Arguments after the folder are ignored.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", program);
        return 2;
    }
    setOutputDir(QString::fromLocal8Bit(argv[1]));
    draw();
    return exitCode();
}

void setOutputDir(const QString& dir)
{
    g_outDir = dir;
}

QString outPath(const QString& relative)
{
    const QString path = g_outDir + QLatin1Char('/') + relative;
    // The result of mkpath is not checked; a folder that cannot be made shows up later as a failed
    // save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

void save(const QImage& image, const QString& relative, const char* format)
{
    if (!image.save(outPath(relative), format)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(relative));
        countFailure();
    }
}

void countFailure()
{
    ++g_failures;
}

int exitCode()
{
    return g_failures == 0 ? 0 : 1;
}

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves the pixels of a new image uninitialised, so the canvas is cleared to
    // transparent.
    image.fill(Qt::transparent);
    return image;
}

QFont captionFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("NanumGothic")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void fillVertical(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

void fillRounded(QPainter& p, const QRectF& r, qreal radius, const QColor& top, const QColor& bottom,
                 const QColor& border, qreal borderWidth)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // The pen and brush stay set on the painter afterwards, so callers set their own before
    // drawing anything else.
    p.setPen(borderWidth > 0 ? QPen(border, borderWidth) : Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

void drawLockGlyph(QPainter& p, const QRectF& r, const QColor& color)
{
    p.setPen(QPen(color, r.width() * 0.14, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The shackle is the upper half (0 to 180 degrees, in sixteenths) of an ellipse 56% of r's
    // width and 60% of its height. Its legs run from that ellipse's mid-height down to 45% of r,
    // into the body that starts at 42%.
    const QRectF shackle(r.left() + r.width() * 0.22, r.top(), r.width() * 0.56, r.height() * 0.6);
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), r.top() + r.height() * 0.45));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), r.top() + r.height() * 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.42, r.width(), r.height() * 0.58), 2, 2);
}

void drawBackspaceGlyph(QPainter& p, const QPointF& c, qreal size, const QColor& color, qreal penWidth)
{
    QPainterPath path;
    // The tag reaches 1.4 * size left of c to its point and 1.2 * size right, and 0.8 * size up
    // and down, so size 10 gives a 26 x 16 outline. The cross is centred 0.25 * size right of c.
    path.moveTo(c.x() - size * 1.4, c.y());
    path.lineTo(c.x() - size * 0.7, c.y() - size * 0.8);
    path.lineTo(c.x() + size * 1.2, c.y() - size * 0.8);
    path.lineTo(c.x() + size * 1.2, c.y() + size * 0.8);
    path.lineTo(c.x() - size * 0.7, c.y() + size * 0.8);
    path.closeSubpath();
    p.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const qreal x0 = c.x() + size * 0.25;
    p.drawLine(QPointF(x0 - size * 0.4, c.y() - size * 0.4), QPointF(x0 + size * 0.4, c.y() + size * 0.4));
    p.drawLine(QPointF(x0 - size * 0.4, c.y() + size * 0.4), QPointF(x0 + size * 0.4, c.y() - size * 0.4));
}

}  // namespace imagekit
