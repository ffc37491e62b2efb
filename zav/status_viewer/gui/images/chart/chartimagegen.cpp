// Draws the chart menus' images into a folder:
//   zav_chart_image_gen <output folder>
// The menu buttons are 267 x 60 tiles: a light tile for the normal state
// (black caption) and a dark, lit tile for a pressed or open entry (green
// caption), in the product's look. The chart page's controls: the menu
// button face (119 x 80), the time-scale dial (63 x 63) and the play and
// pause faces of the play switch (62 x 63).

#include "gui/images/imagekit.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

using namespace imagekit;

constexpr int kTileWidth = 267;
constexpr int kTileHeight = 60;

void drawNormalTile()
{
    QImage image = canvas(kTileWidth, kTileHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(1, 1, kTileWidth - 2, kTileHeight - 2), 6, QColor(0xe8, 0xee, 0xf6), QColor(0xb9, 0xc6, 0xd8),
                QColor(0x7d, 0x93, 0xb3), 1.5);
    // A soft highlight over the upper half.
    QLinearGradient shine(0, 2, 0, kTileHeight / 2);
    shine.setColorAt(0, QColor(255, 255, 255, 120));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(QRectF(3, 3, kTileWidth - 6, kTileHeight / 2 - 2), 5, 5);
    p.end();
    save(image, QStringLiteral("visualization/chart/menu_list_normal.png"));
}

void drawSelectTile()
{
    QImage image = canvas(kTileWidth, kTileHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(1, 1, kTileWidth - 2, kTileHeight - 2), 6, QColor(0x1c, 0x2a, 0x5e), QColor(0x0b, 0x10, 0x33),
                kAccent, 2);
    // The lit edge on the left that marks the chosen entry.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0xff, 0x00, 200));
    p.drawRoundedRect(QRectF(6, 10, 5, kTileHeight - 20), 2, 2);
    p.end();
    save(image, QStringLiteral("visualization/chart/menu_list_select.png"));
}

constexpr int kMenuWidth = 119;
constexpr int kMenuHeight = 80;
constexpr int kKnob = 63;
constexpr int kSwitchWidth = 62;
const QColor kControlInk(0xf2, 0xf5, 0xf9);

void drawMenuButton()
{
    QImage image = canvas(kMenuWidth, kMenuHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kControlInk);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(39, 26 + i * 12, 41, 5), 2.5, 2.5);
    p.end();
    save(image, QStringLiteral("visualization/chart/menu.png"));
}

// A round face in the bar's blue with a light rim.
void drawFace(QPainter& p, int w, int h)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, QColor(0x2a, 0x4c, 0xc8));
    fill.setColorAt(1, QColor(0x0b, 0x1d, 0x7a));
    p.setBrush(fill);
    p.setPen(QPen(kAccent, 2));
    p.drawEllipse(QRectF(3, 3, w - 6, h - 6));
}

void drawDial()
{
    QImage image = canvas(kKnob, kKnob);
    QPainter p(&image);
    drawFace(p, kKnob, kKnob);
    const QPointF centre(kKnob / 2.0, kKnob / 2.0);
    p.setPen(QPen(kControlInk, 2, Qt::SolidLine, Qt::RoundCap));
    // Six ticks, one per time scale, and the pointer at the first.
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(-120 + i * 48);
        p.drawLine(QPointF(0, -24), QPointF(0, -19));
        p.restore();
    }
    p.save();
    p.translate(centre);
    p.rotate(-120);
    p.setPen(QPen(QColor(0x00, 0xff, 0x00), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 0), QPointF(0, -16));
    p.restore();
    p.setBrush(kControlInk);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 4, 4);
    p.end();
    save(image, QStringLiteral("visualization/chart/dial.png"));
}

void drawPlay()
{
    QImage image = canvas(kSwitchWidth, kKnob);
    QPainter p(&image);
    drawFace(p, kSwitchWidth, kKnob);
    p.setPen(Qt::NoPen);
    p.setBrush(kControlInk);
    const QPointF triangle[] = {{24, 18}, {24, 45}, {46, 31.5}};
    p.drawPolygon(triangle, 3);
    p.end();
    save(image, QStringLiteral("visualization/chart/play.png"));
}

void drawPause()
{
    QImage image = canvas(kSwitchWidth, kKnob);
    QPainter p(&image);
    drawFace(p, kSwitchWidth, kKnob);
    p.setPen(Qt::NoPen);
    p.setBrush(kControlInk);
    p.drawRoundedRect(QRectF(21, 19, 7, 25), 2, 2);
    p.drawRoundedRect(QRectF(34, 19, 7, 25), 2, 2);
    p.end();
    save(image, QStringLiteral("visualization/chart/pause.png"));
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    setOutputDir(QString::fromLocal8Bit(argv[1]));
    drawNormalTile();
    drawSelectTile();
    drawMenuButton();
    drawDial();
    drawPlay();
    drawPause();
    return exitCode();
}
