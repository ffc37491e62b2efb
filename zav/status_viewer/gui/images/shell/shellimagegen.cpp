// Draws the shell's images (top bar, launch page, menu page) into a folder:
//   zav_shell_image_gen <output folder>
// Every image is drawn here from code, in the look of the common widgets:
// dark slate panels, a blue accent, white captions, rounded corners.

#include "gui/images/imagekit.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <functional>

namespace {

using namespace imagekit;


// ---- Backgrounds -------------------------------------------------------------

void drawTopBar()
{
    // A 1024 x 40 bar with a vertical gradient; its bottom row, y 39, gets a 2-pixel line in
    // kAccent's RGB at alpha 150, so the gradient shows through it.
    QImage image = canvas(1024, 40);
    QPainter p(&image);
    fillVertical(p, QRectF(0, 0, 1024, 40), kBarTop, kBarBottom);
    p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150), 2));
    p.drawLine(QPointF(0, 39), QPointF(1024, 39));
    // Separators between the bar's fields.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    // Each separator sits at x + 0.5, so the 1-pixel pen covers one pixel column instead of
    // blurring over two. The lines run from y 9 to y 31, which leaves 9 pixels clear at the top
    // and at the bottom of the 40-pixel bar.
    for (int x : {135, 582, 700, 785, 860, 938})
        p.drawLine(QPointF(x + 0.5, 9), QPointF(x + 0.5, 31));
    p.end();
    save(image, QStringLiteral("indicator/indicator_wifi_bg.png"));
}

void drawPageMove()
{
    QImage image = canvas(131, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The tab is a rectangle 118 wide whose right side comes to a point at (131, 20), the vertical
    // middle of the 40-pixel height.
    QPainterPath tab;
    tab.moveTo(0, 0);
    tab.lineTo(118, 0);
    tab.lineTo(131, 20);
    tab.lineTo(118, 40);
    tab.lineTo(0, 40);
    tab.closeSubpath();
    // The gradient runs from y 0 to y 40, the full height of the tab, so the first colour is the
    // top edge and the second the bottom.
    QLinearGradient g(0, 0, 0, 40);
    g.setColorAt(0, QColor(0x3b, 0x82, 0xe6));
    g.setColorAt(1, QColor(0x23, 0x5c, 0xb4));
    p.fillPath(tab, g);
    // The back chevron at the left edge.
    p.setPen(QPen(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(17, 12), QPointF(9, 20), QPointF(17, 28)}));
    p.end();
    save(image, QStringLiteral("indicator/pagemove.png"));
}

// withFooter adds a faint rule at y 480.5, which is 80 pixels above the bottom of the 560-pixel
// page and inset 20 pixels on each side.
void drawPageBackground(const QString& name, bool withFooter)
{
    QImage image = canvas(1024, 560);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillVertical(p, QRectF(0, 0, 1024, 560), kBackgroundTop, kBackgroundBottom);
    // The glow is centred at (820, 90) with radius 520. It fades from kAccent at alpha 45 to fully
    // transparent, so it lightens the upper right and leaves the lower left as the plain gradient.
    QRadialGradient glow(QPointF(820, 90), 520);
    glow.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 45));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, 1024, 560), glow);
    if (withFooter) {
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        p.drawLine(QPointF(20, 480.5), QPointF(1004, 480.5));
    }
    p.end();
    save(image, name);
}

void drawLaunchBackground()
{
    QImage image = canvas(1024, 560);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillVertical(p, QRectF(0, 0, 1024, 560), kBackgroundTop, kBackgroundBottom);
    // A large caption at alpha 50 and a muted subtitle below it. Both are centred across the full
    // width, in bands from y 120 to 240 and from y 230 to 270.
    p.setFont(captionFont(72));
    p.setPen(QColor(255, 255, 255, 50));
    p.drawText(QRectF(0, 120, 1024, 120), Qt::AlignCenter, QStringLiteral("ORVA"));
    p.setFont(captionFont(20, false));
    p.setPen(kMuted);
    p.drawText(QRectF(0, 230, 1024, 40), Qt::AlignCenter, QStringLiteral("Vehicle data logger"));
    p.end();
    save(image, QStringLiteral("launch/data_bg.png"));
}

void drawLogo()
{
    QImage image = canvas(160, 60);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The ring is made by painting a 32-pixel accent disc and then a 16-pixel disc in the
    // background colour on top of it. Both discs are centred on (22, 30), which leaves an 8-pixel
    // ring.
    p.drawEllipse(QRectF(6, 14, 32, 32));
    p.setBrush(kBackgroundBottom);
    p.drawEllipse(QRectF(14, 22, 16, 16));
    p.setFont(captionFont(28));
    p.setPen(kCaption);
    p.drawText(QRectF(46, 0, 114, 60), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("ORVA"));
    p.end();
    save(image, QStringLiteral("menu/logo.png"));
}

// ---- Menu tiles ------------------------------------------------------------------

using Glyph = std::function<void(QPainter&)>;

QPen glyphPen()
{
    // The shared stroke for outlined glyphs. Its round caps and joins keep polyline corners from
    // showing sharp mitres at this 6-pixel width.
    return QPen(kCaption, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Glyphs are drawn in a 100 x 100 box centred in the tile's upper part.
void glyphHome(QPainter& p)
{
    p.setPen(glyphPen());
    p.drawPolyline(QPolygonF({QPointF(10, 50), QPointF(50, 14), QPointF(90, 50)}));
    p.drawPolyline(QPolygonF({QPointF(22, 42), QPointF(22, 88), QPointF(78, 88), QPointF(78, 42)}));
    p.drawRect(QRectF(42, 62, 16, 26));
}

void glyphStatus(QPainter& p)
{
    p.setPen(glyphPen());
    p.drawRoundedRect(QRectF(14, 10, 72, 82), 8, 8);
    // Three rows at y 32, 52 and 72. Each row has a point, which the 6-pixel round pen draws as a
    // dot, and a line to its right.
    for (int row = 0; row < 3; ++row) {
        const qreal y = 32 + row * 20;
        p.drawPoint(QPointF(30, y));
        p.drawLine(QPointF(44, y), QPointF(72, y));
    }
}

void glyphVisualization(QPainter& p)
{
    p.setPen(glyphPen());
    p.drawPolyline(QPolygonF({QPointF(10, 10), QPointF(10, 90), QPointF(92, 90)}));
    p.setPen(QPen(kAccent.lighter(130), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(20, 70), QPointF(40, 44), QPointF(58, 60), QPointF(86, 22)}));
}

void glyphPower(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kCaption);
    p.drawPolygon(QPolygonF(
        {QPointF(58, 4), QPointF(20, 56), QPointF(46, 56), QPointF(38, 96), QPointF(80, 40), QPointF(54, 40)}));
}

void glyphNetwork(QPainter& p)
{
    p.setPen(glyphPen());
    for (int ring = 0; ring < 3; ++ring) {
        const qreal r = 24 + ring * 20;
        // There are three arcs of radius 24, 44 and 64, all centred on the dot at (50, 84). Qt
        // measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock. A
        // start of 45*16 and a span of 90*16 therefore give the upper quarter, from 45° to 135°.
        p.drawArc(QRectF(50 - r, 84 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kCaption);
    p.drawEllipse(QPointF(50, 84), 8, 8);
}

void glyphSetting(QPainter& p)
{
    QPainterPath gear;
    const QPointF c(50, 50);
    const int teeth = 8;
    // There are 16 points, 22.5° (π/8) apart. Even ones are tooth tips at radius 44 and odd ones
    // are roots at radius 34. Each point becomes a short flat edge from angle-half to angle+half,
    // with half = π/20.8. The first point starts the path and the rest extend it, giving one
    // outline of 32 vertices.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal angle = (i * M_PI) / teeth;
        const qreal r0 = (i % 2 == 0) ? 44 : 34;
        const qreal half = M_PI / (teeth * 2.6);
        const QPointF a = c + QPointF(r0 * qCos(angle - half), r0 * qSin(angle - half));
        const QPointF b = c + QPointF(r0 * qCos(angle + half), r0 * qSin(angle + half));
        if (i == 0)
            gear.moveTo(a);
        else
            gear.lineTo(a);
        gear.lineTo(b);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 15, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(kCaption);
    // Subtracting the 15-radius circle leaves the centre unpainted, so the tile shows through the
    // gear's hole.
    p.drawPath(gear.subtracted(hole));
}

void glyphInformation(QPainter& p)
{
    p.setPen(glyphPen());
    // An outlined circle, then a filled dot and a rounded bar below it, which form the letter
    // inside.
    p.drawEllipse(QRectF(8, 8, 84, 84));
    p.setPen(Qt::NoPen);
    p.setBrush(kCaption);
    p.drawEllipse(QPointF(50, 30), 6, 6);
    p.drawRoundedRect(QRectF(44, 42, 12, 36), 4, 4);
}

// A menu tile: its glyph only. The caption below the glyph is the button's
// own (translated) text, so it follows the user's language.
void drawTile(const QString& name, const Glyph& glyph, bool pressed)
{
    QImage image = canvas(186, 186);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile is inset 2 pixels on the 186-pixel canvas so that its 2-pixel border is not clipped
    // at the edges.
    const QRectF r(2, 2, 182, 182);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, pressed ? kAccentDark : kTileTop);
    g.setColorAt(1, pressed ? kTilePressedBottom : kTileBottom);
    p.setPen(QPen(pressed ? kBorder.lighter(120) : QColor(255, 255, 255, 35), 2));
    p.setBrush(g);
    p.drawRoundedRect(r, 18, 18);
    // Only the unpressed tile gets the accent stripe near its top; the pressed tile is marked by
    // its gradient and border instead.
    if (!pressed) {
        p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 160), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 12), QPointF(156, 12));
    }
    // save() and restore() keep the translate and scale local to the glyph. At a scale of 0.8, the
    // 100-unit glyph box becomes 80 pixels. It starts at x 53, which centres it, since (186 - 80)
    // / 2 = 53. It starts at y 34, in the tile's upper part.
    p.save();
    p.translate(53, 34);
    p.scale(0.8, 0.8);
    glyph(p);
    p.restore();
    p.end();
    save(image, QStringLiteral("menu/%1.png").arg(name));
}

void drawShellImages()
{
    drawTopBar();
    drawPageMove();
    drawLaunchBackground();
    drawPageBackground(QStringLiteral("menu/main_bg.png"), true);
    drawLogo();

    // Each entry names the file base names for the normal and pressed images, which share one
    // glyph. Seven entries therefore give 14 tiles.
    struct Tile {
        const char* normal;
        const char* pressed;
        Glyph glyph;
    };
    const Tile tiles[] = {
        {"home_normal", "home_press", glyphHome},
        {"status_normal", "status_press", glyphStatus},
        {"visualization_normal", "visualization_press", glyphVisualization},
        {"power_nomal", "power_press", glyphPower},
        {"network_normal", "network_press", glyphNetwork},
        {"setting_normal", "setting_press", glyphSetting},
        {"information_normal", "information_press", glyphInformation},
    };
    for (const Tile& tile : tiles) {
        drawTile(QLatin1String(tile.normal), tile.glyph, false);
        drawTile(QLatin1String(tile.pressed), tile.glyph, true);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The tool name and the draw routine go to runGenerator, whose return value becomes the
    // process exit code.
    return runGenerator(argc, argv, "zav_shell_image_gen", drawShellImages);
}
