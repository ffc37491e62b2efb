// Draws the images of the collection status page, its popups and the
// extension-module pages into a folder:
//   zav_status_image_gen <output folder>
// Every image is drawn here from code, in the product's one look: dark slate
// panels, a blue accent, white captions, rounded corners.

#include "gui/images/gifwriter.h"
#include "gui/images/imagekit.h"

#include <QPainterPath>
#include <QtMath>

namespace {

using namespace imagekit;

// The header band colours used by drawTable and by the standalone table_4_top image.
const QColor kHeaderTop(0x3b, 0x30, 0x5d);
const QColor kHeaderBottom(0x2c, 0x24, 0x47);
// The row colours of the dark first column are alternately kRowEven and kRowOdd, at alpha 220. The
// data cells alternate between the opaque light kCellEven and kCellOdd.
const QColor kRowEven(0x2f, 0x36, 0x42, 220);
const QColor kRowOdd(0x27, 0x2d, 0x37, 220);
const QColor kGridLine(0x5b, 0x64, 0x72);
const QColor kCellEven(0xe9, 0xed, 0xf2);
const QColor kCellOdd(0xd9, 0xdf, 0xe7);
const QColor kGreen(0x19, 0xa6, 0x6a);
const QColor kGreenDark(0x0f, 0x6e, 0x46);
const QColor kRed(0xd0, 0x45, 0x45);
const QColor kRedDark(0x8c, 0x26, 0x26);

enum class State { Normal, Pressed, Disabled };

// A table: a header band of headerHeight, a dark first column (white
// captions) and light data columns (dark values), rows at the given tops.
void drawTable(const QString& name, int w, int h, int headerHeight, const QList<int>& columnLefts,
               const QList<int>& rowTops)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    fillVertical(p, QRectF(0, 0, w, headerHeight), kHeaderTop, kHeaderBottom);
    // The first entry of columnLefts is the right edge of the dark first column. With no columns,
    // that column has width 0 and every row is light.
    const int firstColumnRight = columnLefts.isEmpty() ? 0 : columnLefts.first();
    for (int i = 0; i < rowTops.size(); ++i) {
        const int top = rowTops[i];
        // Each row runs to the next row's top, and the last row runs to the image bottom. For
        // example, table_all2 has rows at 45, 90 and 135 with h 180, so its last row covers 135 to
        // 180.
        const int bottom = i + 1 < rowTops.size() ? rowTops[i + 1] : h;
        // i % 2 alternates the shades, so the first row (i = 0) uses the even colours.
        p.fillRect(QRect(0, top, firstColumnRight, bottom - top), i % 2 ? kRowOdd : kRowEven);
        p.fillRect(QRect(firstColumnRight, top, w - firstColumnRight, bottom - top), i % 2 ? kCellOdd : kCellEven);
    }
    // The grid is drawn after all the fills so that the lines stay on top. A column at x 0 is
    // skipped because the outer border covers that edge.
    p.setPen(QPen(kGridLine, 1));
    for (int top : rowTops)
        p.drawLine(0, top, w, top);
    for (int left : columnLefts)
        if (left > 0)
            p.drawLine(left, 0, left, h);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(Qt::NoBrush);
    // The 0.5 offset and the size w-1 by h-1 put the 1-pixel border exactly on the outermost pixel
    // rows and columns.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    p.end();
    save(image, name);
}

// top and bottom apply only to Normal. Pressed always uses the accent gradient and Disabled a
// fixed grey, whatever colours are passed.
void drawButton(const QString& name, int w, int h, const QColor& top, const QColor& bottom, State state,
                qreal radius = 8)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel inset keeps the 1.5-pixel border inside the canvas.
    const QRectF r(1, 1, w - 2, h - 2);
    switch (state) {
    case State::Normal:
        fillRounded(p, r, radius, top, bottom, kBorder, 1.5);
        break;
    case State::Pressed:
        fillRounded(p, r, radius, kAccent, kAccentDark, kBorder, 1.5);
        break;
    case State::Disabled:
        fillRounded(p, r, radius, QColor(0x4a, 0x4f, 0x57), QColor(0x3a, 0x3e, 0x45), QColor(255, 255, 255, 40), 1);
        break;
    }
    p.end();
    save(image, name);
}

// A large status button with a lamp in its lower half.
void drawStateButton(const QString& name, const QColor& lamp, bool pressed)
{
    QImage image = canvas(206, 130);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(1, 1, 204, 128), 10, pressed ? kAccent : kTileTop, pressed ? kAccentDark : kTileBottom,
                kBorder, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(lamp);
    // The lamp is centred at x 103, the middle of the 206-pixel width, in the lower half. A small
    // translucent white disc 5 pixels up and left of its centre acts as a highlight.
    p.drawEllipse(QPointF(103, 92), 16, 16);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(QPointF(98, 87), 5, 5);
    p.end();
    save(image, name);
}

void drawChannelIcon(const QString& name, bool collecting)
{
    QImage image = canvas(24, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 24, 32), kRowEven);
    p.setPen(QPen(kGridLine, 1));
    p.drawRect(QRectF(0.5, 0.5, 23, 31));
    p.setPen(Qt::NoPen);
    // The dot is green while collecting and grey otherwise. The icon's background matches the
    // table's even dark row.
    p.setBrush(collecting ? kGreen : QColor(0x55, 0x5b, 0x66));
    p.drawEllipse(QPointF(12, 24), 4, 4);
    p.end();
    save(image, name);
}

void drawPlayStop(const QString& name, bool stop)
{
    QImage image = canvas(51, 41);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(1, 1, 49, 39), 6, kTileTop, kTileBottom, kBorder, 1.5);
    p.setPen(Qt::NoPen);
    // The stop square spans 17 to 34 on x and 12 to 29 on y. The play triangle's tip is at (35,
    // 20.5), the vertical middle of the 41-pixel image.
    if (stop) {
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(17, 12, 17, 17), 2, 2);
    } else {
        p.setBrush(kGreen);
        QPainterPath triangle;
        triangle.moveTo(19, 10);
        triangle.lineTo(35, 20.5);
        triangle.lineTo(19, 31);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    p.end();
    save(image, name);
}

void drawOverlay(const QString& name, int w, int h, const QColor& color)
{
    QImage image = canvas(w, h);
    // No painter is needed: the whole canvas is filled with one colour, and that colour's alpha
    // makes the overlay translucent.
    image.fill(color);
    save(image, name);
}

// A popup's panel: rounded, the panel gradient, a 2-pixel border.
void drawPanel(const QString& name, int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(1, 1, w - 2, h - 2), 12, kPanelTop, kPanelBottom, kBorder, 2);
    p.end();
    save(image, name);
}

// The busy animation: eight dots on a ring, the head dot bright and the
// trail fading; 8 frames of 100 ms, on the loader panel colour.
void drawLoader()
{
    constexpr int kSize = 90;
    constexpr int kFrames = 8;
    QVector<QRgb> palette(256);
    // Palette index i blends linearly from kLoaderBackground at index 0 to kAccent at index 255.
    // For example, index 128 gives a colour about halfway between the two.
    for (int i = 0; i < 256; ++i) {
        const qreal t = i / 255.0;
        palette[i] = qRgb(qRound(kLoaderBackground.red() + (kAccent.red() - kLoaderBackground.red()) * t),
                          qRound(kLoaderBackground.green() + (kAccent.green() - kLoaderBackground.green()) * t),
                          qRound(kLoaderBackground.blue() + (kAccent.blue() - kLoaderBackground.blue()) * t));
    }
    QVector<QByteArray> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Each frame is painted in grayscale, so the gray value of a pixel can later serve
        // directly as its palette index.
        QImage image(kSize, kSize, QImage::Format_Grayscale8);
        image.fill(0);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int dot = 0; dot < kFrames; ++dot) {
            // age is how many frames ago the head passed this dot. In frame 2, dot 0 has age 2 and
            // level 255 - 72 = 183. The floor of 40 matters only at age 7, where 255 - 252 = 3
            // would be too dark. The head (age 0) is also larger, with radius 8 instead of 6.5.
            const int age = (frame - dot + kFrames) % kFrames;
            const int level = qMax(40, 255 - age * 36);
            // Subtracting π/2 puts dot 0 at the top. The dots sit on a ring of radius 30 around
            // the centre (45, 45).
            const qreal angle = 2 * M_PI * dot / kFrames - M_PI / 2;
            p.setBrush(QColor(level, level, level));
            p.drawEllipse(QPointF(45 + 30 * qCos(angle), 45 + 30 * qSin(angle)), age == 0 ? 8 : 6.5,
                          age == 0 ? 8 : 6.5);
        }
        p.end();
        // The indexes are stored row by row, one byte per pixel, at position y * kSize + x.
        QByteArray indexes(kSize * kSize, '\0');
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                indexes[y * kSize + x] = static_cast<char>(qGray(image.pixel(x, y)));
        frames << indexes;
    }
    // The 10 is each frame's delay. GIF counts delays in hundredths of a second, so 10 gives the
    // 100 ms per frame described above. If the write fails, countFailure records it instead of
    // stopping the remaining work.
    if (!writeAnimatedGif(outPath(QStringLiteral("status/loader.gif")), kSize, kSize, palette, frames, 10, -1))
        countFailure();
}

void drawAll()
{
    // table_all1 has five 108-pixel columns across its 540 pixels and a 45-pixel header. Its rows
    // are 45 high, then 43 high from y 180.
    drawTable(QStringLiteral("status/table_all1.png"), 540, 310, 45, {108, 216, 324, 432},
              {45, 90, 135, 180, 223, 266});
    drawTable(QStringLiteral("status/table_all2.png"), 420, 180, 45, {108, 248}, {45, 90, 135});
    // With a header height of 0 there is no header band, and the rows start at y 0.
    drawTable(QStringLiteral("status/table_all3.png"), 420, 130, 0, {210}, {0, 43, 87});
    // An empty row list means only the header is filled. Because the header is as tall as the
    // image, the whole image is the header band with column lines across it.
    drawTable(QStringLiteral("status/top_list.png"), 663, 33, 33, {45, 251, 457}, {});
    {
        QImage image = canvas(157, 32);
        QPainter p(&image);
        fillVertical(p, QRectF(0, 0, 157, 32), kHeaderTop, kHeaderBottom);
        p.setPen(QPen(kGridLine, 1));
        p.drawRect(QRectF(0.5, 0.5, 156, 31));
        p.end();
        save(image, QStringLiteral("status/table_4_top.png"));
    }
    drawChannelIcon(QStringLiteral("status/table_icon_focus.png"), true);
    drawChannelIcon(QStringLiteral("status/table_icon_disable.png"), false);
    drawButton(QStringLiteral("status/diagnosis_normal.png"), 206, 130, kTileTop, kTileBottom, State::Normal, 10);
    drawButton(QStringLiteral("status/diagnosis_pressed.png"), 206, 130, kTileTop, kTileBottom, State::Pressed, 10);
    drawStateButton(QStringLiteral("status/diagnosis_normal_2.png"), kRed, false);
    drawStateButton(QStringLiteral("status/diagnosis_pressed_2.png"), kRed, true);
    drawStateButton(QStringLiteral("status/diagnosis_normal_3.png"), kGreen, false);
    drawStateButton(QStringLiteral("status/diagnosis_pressed_3.png"), kGreen, true);
    drawOverlay(QStringLiteral("status/diagnosis_normal_disable.png"), 206, 133, QColor(0x2a, 0x31, 0x3a, 250));
    drawButton(QStringLiteral("status/button_gather_noraml.png"), 107, 43, QColor(0xe9, 0xed, 0xf2),
               QColor(0xc3, 0xcb, 0xd6), State::Normal, 6);
    drawButton(QStringLiteral("status/button_gatehr_pressed.png"), 107, 43, kTileTop, kTileBottom, State::Pressed, 6);
    drawButton(QStringLiteral("status/ext_info_normal.png"), 131, 130, QColor(0xe9, 0xed, 0xf2),
               QColor(0xc3, 0xcb, 0xd6), State::Normal, 10);
    drawButton(QStringLiteral("status/ext_info_pressed.png"), 131, 130, kTileTop, kTileBottom, State::Pressed, 10);
    // Off: a flat outline on the page's own colour, so that it reads plainly
    // as "nothing to open" beside the raised tiles (its caption stays black
    // and all but vanishes).
    {
        // Passing the same colour as both gradient stops gives a flat fill inside a faint white
        // outline.
        QImage image = canvas(131, 130);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor flat(0x23, 0x28, 0x30);
        fillRounded(p, QRectF(1, 1, 129, 128), 10, flat, flat, QColor(255, 255, 255, 45), 1);
        p.end();
        save(image, QStringLiteral("status/ext_info_disabled.png"));
    }
    // A full-page 1024 x 560 overlay at alpha 190 that dims the page behind a popup.
    drawOverlay(QStringLiteral("status/status_popup_bg.png"), 1024, 560, QColor(0x0b, 0x0e, 0x13, 190));
    drawPanel(QStringLiteral("status/popup_bg.png"), 780, 150);
    // The measurement popup's notes on the Start buttons it cannot offer,
    // above its button panel (cwstatuspopup.ui: panStartNotes).
    drawPanel(QStringLiteral("status/popup_note_bg.png"), 780, 96);
    // The ECU history viewer's frame around its title and its text
    // (cwecureprogramhistory.ui: panViewerFrame).
    drawPanel(QStringLiteral("status/history_bg.png"), 863, 508);
    // The popup buttons use the default corner radius of 8.
    drawButton(QStringLiteral("status/popup_btn_normal.png"), 145, 120, QColor(0xf4, 0xf6, 0xf9),
               QColor(0xc9, 0xd1, 0xdc), State::Normal);
    drawButton(QStringLiteral("status/popup_btn_pressed.png"), 145, 120, kTileTop, kTileBottom, State::Pressed);
    drawButton(QStringLiteral("status/popup_btn_disabled.png"), 145, 120, kTileTop, kTileBottom, State::Disabled);
    drawPlayStop(QStringLiteral("status/play_icon.png"), false);
    drawPlayStop(QStringLiteral("status/stop_icon.png"), true);
    drawLoader();
}

}  // namespace

int main(int argc, char** argv)
{
    // The tool name and drawAll go to runGenerator, whose return value becomes the exit code.
    return runGenerator(argc, argv, "zav_status_image_gen", drawAll);
}
