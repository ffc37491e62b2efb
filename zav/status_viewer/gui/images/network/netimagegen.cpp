// Draws the network page's own images into a folder (the switches, the
// delete button and the signal gauges come with the visualization and the
// common widget images):
//   zav_net_image_gen <output folder>
// Every image is drawn here from code, in the look of the shell: dark slate
// panels, a blue accent, white captions, rounded corners. The Wi-Fi rows are
// light, because their network names are written in black.

#include "gui/images/imagekit.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

using namespace imagekit;

const QColor kHeaderTop(0x2f, 0x5f, 0xa8);
const QColor kHeaderBottom(0x22, 0x47, 0x82);
const QColor kRowLine(0x9a, 0xa6, 0xb5);
const QColor kGreen(0x3c, 0xd0, 0x6e);

// The head of the Wi-Fi list: a blue band with rounded upper corners.
void drawListTop()
{
    QImage image = canvas(653, 75);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    band.addRoundedRect(QRectF(0.5, 0.5, 652, 90), 10, 10);
    p.setClipRect(QRectF(0, 0, 653, 75));
    p.setClipPath(band, Qt::IntersectClip);
    fillVertical(p, QRectF(0, 0, 653, 75), kHeaderTop, kHeaderBottom);
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.drawLine(QPointF(10, 74.5), QPointF(643, 74.5));
    p.end();
    save(image, QStringLiteral("network/list_top_bg.png"));
}

// The add button: a rounded button with a plus sign left of its caption,
// which the form indents with blanks.
void drawAddButton(const QString& name, bool pressed)
{
    QImage image = canvas(102, 43);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, 100, 41);
    if (pressed)
        fillRounded(p, r, 8, kAccentDark, kAccentDark.darker(125), kBorder, 1);
    else
        fillRounded(p, r, 8, kTileTop, kTileBottom, kBorder, 1);
    p.setPen(QPen(pressed ? kCaption : kAccent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 21.5), QPointF(30, 21.5));
    p.drawLine(QPointF(23, 14.5), QPointF(23, 28.5));
    p.end();
    save(image, name);
}

// One stripe of the Wi-Fi list: a light row with a hairline at its foot.
void drawRow(const QString& name, const QColor& top, const QColor& bottom, const QColor& line)
{
    QImage image = canvas(653, 60);
    QPainter p(&image);
    fillVertical(p, QRectF(0, 0, 653, 60), top, bottom);
    p.setPen(QPen(line, 1));
    p.drawLine(QPointF(0, 59.5), QPointF(653, 59.5));
    p.end();
    save(image, name);
}

// The joined network's mark: a green tick.
void drawCheck()
{
    QImage image = canvas(14, 14);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGreen.darker(115), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2, 7.5), QPointF(5.5, 11), QPointF(12, 3)}));
    p.end();
    save(image, QStringLiteral("network/Wifi/check_icon.png"));
}

// ---- The add-network popup's fields --------------------------------------------
// A dark rounded field with a glyph in the 38 px left of the text.

void beginField(int w, QImage& image, QPainter& p)
{
    image = canvas(w, 47);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(1, 1, w - 2, 45), 8, kFieldTop, kFieldBottom, kNeutral, 1.5);
}

void drawSsidField()
{
    QImage image;
    QPainter p;
    beginField(245, image, p);
    // A small Wi-Fi fan.
    const QPointF base(19, 31);
    p.setPen(Qt::NoPen);
    p.setBrush(kFnCaption);
    p.drawEllipse(base, 2.2, 2.2);
    for (int arc = 1; arc <= 3; ++arc) {
        const qreal radius = 4.2 * arc + 1;
        p.setPen(QPen(kFnCaption, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(base.x() - radius, base.y() - radius, 2 * radius, 2 * radius), 45 * 16, 90 * 16);
    }
    p.end();
    save(image, QStringLiteral("popup/ssid_bg.png"));
}

void drawSecurityField()
{
    QImage image;
    QPainter p;
    beginField(244, image, p);
    // A shield.
    QPainterPath shield;
    shield.moveTo(19, 11);
    shield.lineTo(28, 14.5);
    shield.cubicTo(28, 24, 24.5, 31, 19, 35);
    shield.cubicTo(13.5, 31, 10, 24, 10, 14.5);
    shield.closeSubpath();
    p.setPen(QPen(kFnCaption, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(kFnCaption.red(), kFnCaption.green(), kFnCaption.blue(), 60));
    p.drawPath(shield);
    p.end();
    save(image, QStringLiteral("popup/security_bg.png"));
}

void drawAll()
{
    drawListTop();
    drawAddButton(QStringLiteral("network/add_normal.png"), false);
    drawAddButton(QStringLiteral("network/add_press.png"), true);
    drawRow(QStringLiteral("network/Wifi/list_bg1.png"), QColor(0xf4, 0xf6, 0xf9), QColor(0xea, 0xee, 0xf3), kRowLine);
    drawRow(QStringLiteral("network/Wifi/list_bg2.png"), QColor(0xe2, 0xe7, 0xee), QColor(0xd8, 0xde, 0xe6), kRowLine);
    drawRow(QStringLiteral("network/Wifi/list_bg_select.png"), kTileTop, kTileBottom, kBorder);
    drawCheck();
    drawSsidField();
    drawSecurityField();
}

}  // namespace

int main(int argc, char** argv)
{
    return runGenerator(argc, argv, "zav_net_image_gen", drawAll);
}
