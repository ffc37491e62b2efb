// Draws the images of the home, settings and information pages into a
// folder (the page background and the radio indicators of the popups come
// with the visualization images):
//   zav_page_image_gen <output folder>
// Every image is drawn here from code, in the look of the shell: dark slate
// panels, a blue accent, white captions, rounded corners.

#include "gui/images/imagekit.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>


namespace {

using namespace imagekit;

const QColor kHeaderTop(0x2f, 0x5f, 0xa8);
const QColor kHeaderBottom(0x22, 0x47, 0x82);
// Translucent white hairline, alpha 38 of 255, used for the table and cell dividers.
const QColor kLine(255, 255, 255, 38);
const QColor kGreen(0x3c, 0xd0, 0x6e);
const QColor kGrey(0x5a, 0x62, 0x6e);

// The painter lives on the heap and must be passed to finish(), which ends it, deletes it and
// saves the image; the image must not be used before then.
QPainter* begin(QImage& image)
{
    auto* p = new QPainter(&image);
    p->setRenderHint(QPainter::Antialiasing);
    return p;
}

void finish(QPainter* p, const QImage& image, const char* name)
{
    // Ending the painter before the save puts everything drawn into the image.
    p->end();
    delete p;
    save(image, QLatin1String(name));
}

// ---- Backgrounds -------------------------------------------------------------

// A rounded panel with a blue title band of titleHeight (0: none).
void drawPanel(const char* name, int w, int h, int titleHeight, qreal radius = 10)
{
    QImage image = canvas(w, h);
    QPainter* p = begin(image);
    // The half-pixel inset puts the 1 px border on pixel centres.
    fillRounded(*p, QRectF(0.5, 0.5, w - 1, h - 1), radius, kPanelTop, kPanelBottom, QColor(255, 255, 255, 30), 1);
    if (titleHeight > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
        // The band is clipped to the panel's outline so its upper corners follow the rounding;
        // since it is painted after the border, it covers the border along its height.
        p->setClipPath(clip);
        fillVertical(*p, QRectF(0, 0, w, titleHeight), kHeaderTop, kHeaderBottom);
        p->setClipping(false);
    }
    finish(p, image, name);
}

// ---- Home page ---------------------------------------------------------------

// The channel table: a title row, a number row, a name row and a lamp row in
// twelve columns of 82 px; title groups of 2, 4, 2 and 4 columns.
void drawChannelTable()
{
    QImage image = canvas(984, 180);
    QPainter* p = begin(image);
    fillRounded(*p, QRectF(0.5, 0.5, 983, 179), 10, kPanelTop, kPanelBottom, QColor(255, 255, 255, 30), 1);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0.5, 0.5, 983, 179), 10, 10);
    p->setClipPath(clip);
    // Rows, split by the lines at 45.5, 84.5 and 122.5: the title runs from 0 to 45, the number
    // row from 45 to 84 with its own fill, the name row from 84 to 122 and the lamp row from 122
    // to 180.
    fillVertical(*p, QRectF(0, 0, 984, 45), kHeaderTop, kHeaderBottom);
    fillVertical(*p, QRectF(0, 45, 984, 39), QColor(0x2b, 0x33, 0x40), QColor(0x27, 0x2e, 0x3a));
    p->setClipping(false);
    p->setPen(QPen(kLine, 1));
    for (qreal y : {45.5, 84.5, 122.5})
        p->drawLine(QPointF(0, y), QPointF(984, y));
    for (int col = 1; col < 12; ++col) {
        // 984 = 12 * 82, so column 6 gives x = 492.5. The group lines at columns 2, 6 and 8 are
        // brighter and run through the title row; the others start below it, at 45.
        const qreal x = 82 * col + 0.5;
        const bool group = col == 2 || col == 6 || col == 8;
        p->setPen(QPen(group ? QColor(255, 255, 255, 90) : kLine, 1));
        p->drawLine(QPointF(x, group ? 0 : 45), QPointF(x, 180));
    }
    finish(p, image, "home/table_all.png");
}

void drawHeaderBar(const char* name, int w, int h, int columns)
{
    QImage image = canvas(w, h);
    QPainter* p = begin(image);
    // The rectangle is 10 px taller than the image, so only its upper corners show rounded; with
    // no border passed, no outline is drawn.
    fillRounded(*p, QRectF(0.5, 0.5, w - 1, h + 10), 10, kHeaderTop, kHeaderBottom);
    p->setPen(QPen(QColor(255, 255, 255, 60), 1));
    for (int c = 1; c < columns; ++c) {
        // Dividers sit at equal fractions of w, inset 8 px at top and bottom. Width 480 gives
        // 120.5, 240.5 and 360.5 in 4 columns, and 160.5 and 320.5 in 3.
        const qreal x = qreal(w) * c / columns + 0.5;
        p->drawLine(QPointF(x, 8), QPointF(x, h - 8));
    }
    finish(p, image, name);
}

void drawLamp(const char* name, bool on)
{
    QImage image = canvas(59, 54);
    QPainter* p = begin(image);
    const QPointF centre(29.5, 27);
    // The gradient reaches 16 px but the disc only 13, so the disc's rim stops at 13/16 of it,
    // between kGreen at 0.6 and the dark stop at 1.
    QRadialGradient g(centre, 16);
    if (on) {
        g.setColorAt(0, QColor(0xb8, 0xff, 0xc8));
        g.setColorAt(0.6, kGreen);
        g.setColorAt(1, QColor(0x1c, 0x7a, 0x3c));
        // Only the lit lamp gets a halo. It has radius 26, is drawn first under the disc and fades
        // to transparent; 27 ± 26 just fits the 54 px height.
        QRadialGradient halo(centre, 26);
        halo.setColorAt(0, QColor(kGreen.red(), kGreen.green(), kGreen.blue(), 120));
        halo.setColorAt(1, QColor(0, 0, 0, 0));
        p->setPen(Qt::NoPen);
        p->setBrush(halo);
        p->drawEllipse(centre, 26, 26);
    } else {
        g.setColorAt(0, QColor(0x7a, 0x82, 0x8e));
        g.setColorAt(1, QColor(0x3a, 0x40, 0x4a));
    }
    p->setPen(QPen(QColor(0, 0, 0, 90), 1));
    p->setBrush(g);
    p->drawEllipse(centre, 13, 13);
    finish(p, image, name);
}

// A power cell: the input's lamp as a rounded bar at the bottom.
void drawPowerCell(const char* name, int state)  // 0 background, 1 on, 2 off
{
    QImage image = canvas(119, 54);
    QPainter* p = begin(image);
    fillVertical(*p, QRectF(0, 0, 119, 54), QColor(0x2b, 0x33, 0x40), QColor(0x22, 0x28, 0x32));
    p->setPen(QPen(kLine, 1));
    p->drawLine(QPointF(118.5, 0), QPointF(118.5, 54));
    p->drawLine(QPointF(0, 53.5), QPointF(119, 53.5));
    // State 0 leaves only the cell; 1 draws the green bar with a highlight, and any other value
    // draws the grey bar.
    if (state != 0) {
        const QColor colour = state == 1 ? kGreen : kGrey;
        // A 71 px bar at x 24 leaves 24 px on each side of the 119 px cell; radius 9, half its
        // height, gives round ends.
        fillRounded(*p, QRectF(24, 18, 71, 18), 9, colour.lighter(130), colour);
        if (state == 1) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, 90));
            p->drawRoundedRect(QRectF(28, 20, 63, 5), 2.5, 2.5);
        }
    }
    finish(p, image, name);
}

void drawDiagState(const char* name, bool running)
{
    QImage image = canvas(159, 54);
    QPainter* p = begin(image);
    fillVertical(*p, QRectF(0, 0, 159, 54), QColor(0x2b, 0x33, 0x40), QColor(0x22, 0x28, 0x32));
    p->setPen(QPen(kLine, 1));
    p->drawLine(QPointF(158.5, 0), QPointF(158.5, 54));
    const QColor colour = running ? kGreen : QColor(0xa1, 0xa1, 0xa1);
    p->setPen(QPen(colour, 2));
    p->setBrush(Qt::NoBrush);
    // A pill outline, 131 x 32 with radius 16, leaving 14 px left and right and 11 px above and
    // below in the 159 x 54 cell.
    p->drawRoundedRect(QRectF(14, 11, 131, 32), 16, 16);
    finish(p, image, name);
}

void drawUsageArea()
{
    QImage image = canvas(480, 70);
    QPainter* p = begin(image);
    fillRounded(*p, QRectF(0.5, 0.5, 479, 69), 10, kPanelTop, kPanelBottom, QColor(255, 255, 255, 30), 1);
    finish(p, image, "home/progress.png");
}

// The bar's background (the used part) and its chunk (the free part).
void drawBar(const char* name, const QColor& top, const QColor& bottom)
{
    QImage image = canvas(452, 21);
    QPainter* p = begin(image);
    fillRounded(*p, QRectF(0, 0, 452, 21), 10, top, bottom);
    finish(p, image, name);
}

// ---- Settings page ------------------------------------------------------------

void drawPushButton(const char* name, const QColor& top, const QColor& bottom)
{
    QImage image = canvas(220, 120);
    QPainter* p = begin(image);
    fillRounded(*p, QRectF(1, 1, 218, 118), 14, top, bottom, QColor(255, 255, 255, 120), 1.5);
    finish(p, image, name);
}

void drawSettingFrame(const char* name, int h)
{
    QImage image = canvas(490, h);
    QPainter* p = begin(image);
    fillRounded(*p, QRectF(0.5, 0.5, 489, h - 1), 10, kPanelTop, kPanelBottom, QColor(255, 255, 255, 30), 1);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0.5, 0.5, 489, h - 1), 10, 10);
    p->setClipPath(clip);
    // The title band is 49 px tall. The light value area fills the rest: 61 px for set_bg.png and
    // 76 px for set_bg2.png.
    fillVertical(*p, QRectF(0, 0, 490, 49), kHeaderTop, kHeaderBottom);
    // The value area is light: the combo boxes write black on it.
    fillVertical(*p, QRectF(0, 49, 490, h - 49), QColor(0xf4, 0xf6, 0xf9), QColor(0xd9, 0xde, 0xe5));
    finish(p, image, name);
}

void drawDropArrow(const char* name, bool pressed)
{
    QImage image = canvas(40, 40);
    QPainter* p = begin(image);
    p->setPen(Qt::NoPen);
    p->setBrush(pressed ? kAccent : QColor(0x58, 0x5d, 0x63));
    p->drawEllipse(QRectF(2, 2, 36, 36));
    p->setPen(QPen(kCaption, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A chevron centred on x 20, the middle of the 36 px disc.
    p->drawPolyline(QPolygonF({QPointF(12, 16), QPointF(20, 25), QPointF(28, 16)}));
    finish(p, image, name);
}

void drawDropListRow(const char* name, bool pressed)
{
    QImage image = canvas(490, 50);
    QPainter* p = begin(image);
    fillVertical(*p, QRectF(0, 0, 490, 50), pressed ? QColor(0xc9, 0xdc, 0xfa) : QColor(0xf2, 0xf4, 0xf7),
                 pressed ? QColor(0xa9, 0xc6, 0xf5) : QColor(0xe0, 0xe4, 0xea));
    finish(p, image, name);
}

void drawBacklightTrack()
{
    QImage image = canvas(490, 72);
    QPainter* p = begin(image);
    // The gradient spans the track's ends, 7 to 482, going from dark on the left to yellow on the
    // right.
    QLinearGradient g(7, 0, 482, 0);
    g.setColorAt(0, QColor(0x30, 0x36, 0x40));
    g.setColorAt(1, QColor(0xff, 0xd8, 0x4a));
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    p->drawRoundedRect(QRectF(7, 30, 475, 12), 6, 6);
    finish(p, image, "setting/backlight_bg.png");
}

void drawSliderHandle()
{
    QImage image = canvas(40, 40);
    QPainter* p = begin(image);
    // The gradient's centre sits up and left of the disc's centre at (20, 20), so the light spot
    // falls on the upper left.
    QRadialGradient g(QPointF(16, 14), 22);
    g.setColorAt(0, QColor(0xff, 0xff, 0xff));
    g.setColorAt(1, QColor(0xb8, 0xc2, 0xd0));
    p->setPen(QPen(kAccent, 2));
    p->setBrush(g);
    p->drawEllipse(QRectF(4, 4, 32, 32));
    finish(p, image, "setting/bar.png");
}

void drawAll()
{
    // Each call writes its own file; a failed save is counted and the rest are still drawn.
    drawChannelTable();
    drawHeaderBar("home/table2_top.png", 480, 46, 4);
    drawHeaderBar("home/table3_top.png", 480, 46, 3);
    drawLamp("home/channel_on.png", true);
    drawLamp("home/channel_off.png", false);
    drawPowerCell("home/power_bg.png", 0);
    drawPowerCell("home/power_on.png", 1);
    drawPowerCell("home/power_off.png", 2);
    drawDiagState("home/diag_ing2.png", true);
    drawDiagState("home/diag_stop2.png", false);
    drawUsageArea();
    drawBar("home/prgBarMemory.png", QColor(0x4f, 0x9b, 0xff), QColor(0x2a, 0x66, 0xc8));
    drawBar("home/prgBarSdcard.png", QColor(0xff, 0xb3, 0x4f), QColor(0xc8, 0x7a, 0x2a));
    drawBar("home/progress2.png", QColor(0x4a, 0x52, 0x5e), QColor(0x3a, 0x41, 0x4b));

    drawPushButton("setting/pushbutton_normal.png", QColor(0xf4, 0xf6, 0xf9), QColor(0xd6, 0xdc, 0xe4));
    drawPushButton("setting/pushbutton_press.png", QColor(0xb9, 0xd3, 0xfb), QColor(0x8c, 0xb5, 0xf2));
    drawPushButton("setting/pushbutton_disable.png", QColor(0x80, 0x86, 0x8e), QColor(0x66, 0x6c, 0x74));
    drawSettingFrame("setting/set_bg.png", 110);
    drawSettingFrame("setting/set_bg2.png", 125);
    drawDropArrow("setting/drop_normal.png", false);
    drawDropArrow("setting/drop_press.png", true);
    drawDropListRow("setting/droplist_normal.png", false);
    drawDropListRow("setting/droplist_press.png", true);
    drawBacklightTrack();
    drawSliderHandle();

    drawPanel("information/info_box.png", 490, 256, 40);
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 without an output folder; otherwise 0 when every image was saved, and 1 if any
    // failed.
    return imagekit::runGenerator(argc, argv, "zav_page_image_gen", drawAll);
}
