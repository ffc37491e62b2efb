// Draws the chart menus' images into a folder:
//   zav_chart_image_gen <output folder>
// The menu buttons are 267 x 60 tiles: a light tile for the normal state
// (black caption) and a dark, lit tile for a pressed or open entry (green
// caption), in the product's look.

#include "resources/generator/imagekit.h"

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
    return exitCode();
}
