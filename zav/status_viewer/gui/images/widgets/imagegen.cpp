// Draws the viewer's images (popup panels and buttons, keyboard keys, top-bar
// and Wi-Fi icons, the loader and power-off animations) into a folder:
//   zav_image_gen <output folder>
// Every image is drawn here from code; the build runs this tool and compiles
// its output into the widget library's resources. One look throughout: dark
// slate panels, a blue accent, white captions, rounded corners.

#include "gui/images/gifwriter.h"
#include "gui/images/imagekit.h"
#include "gui/virtualKeyboard/vkkeylayout.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

#include <cstdio>

namespace {

using namespace imagekit;


// ---- Popups ----------------------------------------------------------------

void drawPanel(int w, int h, const QString& name)
{
    // The rounded shape is inset 1.5 pixels on every side, so a 430x261 panel fills a 427x258
    // rectangle and its outline stays inside the image.
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(1.5, 1.5, w - 3, h - 3), 14, kPanelTop, kPanelBottom, kBorder, 2);
    // A thin accent line under the top edge.
    p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 110), 2));
    // Runs 22 pixels in from each side, clear of the 14-pixel corner radius; for the 430-wide
    // panel it spans x 22 to 408.
    p.drawLine(QPointF(22, 8), QPointF(w - 22, 8));
    p.end();
    // The name is used as given under popup/, so callers pass it with its extension.
    save(image, QStringLiteral("popup/%1").arg(name));
}

enum class ButtonMark { None, Check, Cross };

// The popup buttons' captions begin with blanks; the mark fills that space
// and ends before x 31 (kPopupButtonMarkRight of widgetresources.h).
void drawButtonMark(QPainter& p, ButtonMark mark)
{
    p.setPen(QPen(QColor(255, 255, 255, 230), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The check's rightmost point is x 29; with half of the 2.6 pen added it ends near 30.3. The
    // cross's right end at x 27 ends near 28.3.
    if (mark == ButtonMark::Check) {
        QPainterPath path;
        path.moveTo(15, 20);
        path.lineTo(20, 25);
        path.lineTo(29, 14);
        p.drawPath(path);
    } else if (mark == ButtonMark::Cross) {
        p.drawLine(QPointF(16, 14), QPointF(27, 25));
        p.drawLine(QPointF(16, 25), QPointF(27, 14));
    }
}

void drawButtonPair(const QString& normal, const QString& press, const QColor& top, const QColor& bottom,
                    ButtonMark mark)
{
    // Pass 0 writes the normal image and pass 1 the pressed one. Pressing shifts the gradient
    // down: the face starts at the old bottom colour and ends at that colour darkened by a factor
    // of 1.25.
    for (int pressed = 0; pressed < 2; ++pressed) {
        QImage image = canvas(100, 40);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor t = pressed ? bottom : top;
        const QColor b = pressed ? bottom.darker(125) : bottom;
        // The 98x38 shape leaves a one-pixel margin in the 100x40 image. The border is the face's
        // top colour, lightened.
        fillRounded(p, QRectF(1, 1, 98, 38), 8, t, b, t.lighter(125), 1);
        drawButtonMark(p, mark);
        p.end();
        save(image, QStringLiteral("popup/%1").arg(pressed ? press : normal));
    }
}

void drawPasswordField()
{
    // The lock glyph sits at the field's left end, at x 11 to 27 and y 12 to 34.
    QImage image = canvas(245, 47);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(1, 1, 243, 45), 8, kFieldTop, kFieldBottom, kNeutral, 1.5);
    drawLockGlyph(p, QRectF(11, 12, 16, 22), kFnCaption);
    p.end();
    save(image, QStringLiteral("popup/pw_bg.png"));
}

// ---- Animations ------------------------------------------------------------

// Renders frames on an opaque background and maps them onto a palette that
// ramps from the background (index 1) to the ink (index 255); exact
// background pixels become the transparent index 0. The animations are drawn
// in one ink, so every pixel is a blend of these two colours.
void writeRampGif(const QString& relative, int size, int frameCount, int delayCs, const QColor& background,
                  const QColor& ink, const std::function<void(QPainter&, int)>& draw)
{
    // Index 0 is the background and is later read back as transparent. Index i uses t = (i-1)/254,
    // so index 1 is the background colour, 128 is halfway and 255 is the ink.
    QVector<QRgb> palette(256);
    palette[0] = background.rgb();
    for (int i = 1; i < 256; ++i) {
        const qreal t = (i - 1) / 254.0;
        palette[i] = qRgb(qRound(background.red() + (ink.red() - background.red()) * t),
                          qRound(background.green() + (ink.green() - background.green()) * t),
                          qRound(background.blue() + (ink.blue() - background.blue()) * t));
    }
    // The ink minus background vector and its squared length, used below to project each pixel
    // onto the ramp.
    const int dr = ink.red() - background.red();
    const int dg = ink.green() - background.green();
    const int db = ink.blue() - background.blue();
    const qreal norm = qreal(dr) * dr + qreal(dg) * dg + qreal(db) * db;

    QVector<QByteArray> frames;
    for (int f = 0; f < frameCount; ++f) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(background);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, f);
        p.end();
        // Every entry starts at the transparent index 0, so pixels that are skipped stay
        // transparent.
        QByteArray indexes(size * size, '\0');
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb c = image.pixel(x, y);
                // Only pixels exactly equal to the background, ignoring alpha, are skipped. A
                // pixel that lands just off the background gets index 1, which has the same colour
                // but is opaque.
                if ((c & 0xFFFFFF) == (background.rgb() & 0xFFFFFF))
                    continue;
                // Projects the pixel's offset from the background onto the ink direction. A pixel
                // halfway along gives t = 0.5, which maps to 1 + 127 = 128. Anti-aliased colours
                // off the line go to the nearest ramp step, and the clamp keeps the index between
                // 1 and 255.
                const qreal t = ((qRed(c) - background.red()) * qreal(dr) +
                                 (qGreen(c) - background.green()) * qreal(dg) +
                                 (qBlue(c) - background.blue()) * qreal(db)) /
                                norm;
                indexes[y * size + x] = static_cast<char>(1 + qBound(0, qRound(t * 254), 254));
            }
        }
        frames << indexes;
    }
    const QString path = outPath(relative);
    // On a write failure the error is counted and the read-back check is skipped.
    if (!writeAnimatedGif(path, size, size, palette, frames, delayCs, 0)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(relative));
        countFailure();
        return;
    }
    // Read it back: a GIF that does not decode to exactly the frames drawn is
    // a build failure (this checks the LZW coder on every build).
    QImageReader reader(path);
    int decoded = 0;
    while (reader.canRead()) {
        // Converting to ARGB32 gives every decoded frame the same format, so alpha and whole-pixel
        // comparisons below mean the same thing.
        const QImage frame = reader.read().convertToFormat(QImage::Format_ARGB32);
        // Stops at the first frame that does not decode.
        if (frame.isNull() || decoded >= frames.size())
            break;
        const QByteArray& indexes = frames.at(decoded);
        for (int i = 0; i < size * size; ++i) {
            const int index = static_cast<quint8>(indexes.at(i));
            const QRgb got = frame.pixel(i % size, i / size);
            // Index 0 must decode with zero alpha. Any other index must equal its palette colour
            // made fully opaque.
            const bool same = index == 0 ? qAlpha(got) == 0 : got == (palette.at(index) | 0xFF000000u);
            if (!same) {
                // Reports only the first mismatch. The pixel number is row-major, so pixel 185 of
                // a 90-wide frame is x 5, y 2.
                std::fprintf(stderr, "%s: frame %d pixel %d decodes wrong\n", qPrintable(relative), decoded, i);
                countFailure();
                return;
            }
        }
        ++decoded;
    }
    // Fewer decoded frames than drawn frames also counts as a failure.
    if (decoded != frameCount) {
        std::fprintf(stderr, "%s: decoded %d of %d frames\n", qPrintable(relative), decoded, frameCount);
        countFailure();
    }
}

void drawLoader()
{
    constexpr int kDots = 12;
    // 12 frames of 90x90, one per dot position, each with a delay of 8. As GIF hundredths of a
    // second, one turn lasts 0.96 s.
    writeRampGif(QStringLiteral("popup/loader.gif"), 90, kDots, 8, kLoaderBackground, kAccent,
                 [](QPainter& p, int frame) {
                     for (int i = 0; i < kDots; ++i) {
                         // The head dot is full ink; the trail fades over half a turn.
                         const int age = (frame - i + kDots) % kDots;
                         const qreal strength = age < 6 ? 1.0 - age * 0.15 : 0.18;
                         // The -90° offset puts dot 0 at the top. Because y grows downward, rising
                         // angles move clockwise on screen.
                         const qreal angle = 2 * M_PI * i / kDots - M_PI / 2;
                         QColor c = kLoaderBackground;
                         // Blends by hand between the background and the accent, so every dot
                         // colour lies on the single-ink ramp that writeRampGif expects.
                         c.setRedF(c.redF() + (kAccent.redF() - c.redF()) * strength);
                         c.setGreenF(c.greenF() + (kAccent.greenF() - c.greenF()) * strength);
                         c.setBlueF(c.blueF() + (kAccent.blueF() - c.blueF()) * strength);
                         p.setPen(Qt::NoPen);
                         p.setBrush(c);
                         const qreal r = age == 0 ? 6.5 : 5.5;
                         // Centre (45, 45), ring radius 31: the largest dot reaches 45 + 31 + 6.5
                         // = 82.5, inside the 90-pixel frame.
                         p.drawEllipse(QPointF(45 + 31 * qCos(angle), 45 + 31 * qSin(angle)), r, r);
                     }
                 });
}

void drawPowerOffAnimation()
{
    constexpr int kFrames = 16;
    writeRampGif(
        QStringLiteral("common/power_off_ani.gif"), 90, kFrames, 6, kPowerOffBackground, kPowerOffInk,
        [](QPainter& p, int frame) {
            // The power symbol, still, inside a turning arc.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kPowerOffInk, 6, Qt::SolidLine, Qt::RoundCap));
            // Qt arc angles are in sixteenths of a degree. The arc starts at 120° and sweeps 240°
            // clockwise, leaving a 120° gap at the top where the vertical stroke goes.
            p.drawArc(QRectF(27, 28, 36, 36), 120 * 16, -240 * 16);
            p.drawLine(QPointF(45, 22), QPointF(45, 44));
            QColor faint = kPowerOffInk;
            // A colour 25% of the way from background to ink keeps the faint ring on the ramp; t =
            // 0.25 maps to index 1 + 64 = 65.
            faint.setRedF(kPowerOffBackground.redF() + (kPowerOffInk.redF() - kPowerOffBackground.redF()) * 0.25);
            faint.setGreenF(kPowerOffBackground.greenF() +
                            (kPowerOffInk.greenF() - kPowerOffBackground.greenF()) * 0.25);
            faint.setBlueF(kPowerOffBackground.blueF() + (kPowerOffInk.blueF() - kPowerOffBackground.blueF()) * 0.25);
            p.setPen(QPen(faint, 4));
            p.drawEllipse(QRectF(8, 8, 74, 74));
            p.setPen(QPen(kPowerOffInk, 4, Qt::SolidLine, Qt::RoundCap));
            // The 70° highlight starts at the top and moves clockwise by 360·16/16 = 360
            // sixteenths, which is 22.5° per frame. Frame 4 starts at 0°, the 3 o'clock position,
            // and the 16 frames make one full turn.
            p.drawArc(QRectF(8, 8, 74, 74), 90 * 16 - frame * (360 * 16 / kFrames), -70 * 16);
        });
}

void drawPowerOffBackground()
{
    // An opaque 1024x600 picture, saved below as BMP, unlike the other images, which are saved
    // through save's default format.
    QImage image(1024, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 600);
    g.setColorAt(0, QColor(0xf5, 0xf8, 0xfc));
    g.setColorAt(1, QColor(0xd8, 0xe1, 0xed));
    p.fillRect(image.rect(), g);
    // A soft halo behind the animation and the two text lines.
    QRadialGradient halo(QPointF(512, 430), 300);
    halo.setColorAt(0, QColor(255, 255, 255, 200));
    halo.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), halo);
    p.setPen(Qt::NoPen);
    p.setBrush(kPowerOffInk);
    // An 8-pixel strip of the animation's ink along the bottom edge, y 592 to 600.
    p.drawRect(QRectF(0, 592, 1024, 8));
    p.setPen(kPowerOffInk);
    p.setFont(captionFont(64));
    p.drawText(QRectF(0, 150, 1024, 120), Qt::AlignCenter, QStringLiteral("ZAV"));
    p.setPen(QColor(0x4a, 0x5d, 0x80));
    p.setFont(captionFont(22, false));
    p.drawText(QRectF(0, 250, 1024, 40), Qt::AlignCenter, QStringLiteral("Vehicle Data Logger"));
    p.end();
    save(image, QStringLiteral("common/power_off.bmp"), "BMP");
}

// ---- Keyboard ----------------------------------------------------------------

void drawArrowGlyph(QPainter& p, const QPointF& c, qreal size, bool left)
{
    // d mirrors every x offset, so the tip is at c.x + size for a right arrow and c.x - size for a
    // left one. With size 12 the head is 18 pixels tall and the shaft 7.2.
    const qreal d = left ? -1 : 1;
    QPainterPath path;
    path.moveTo(c.x() + d * size, c.y());
    path.lineTo(c.x() - d * size * 0.2, c.y() - size * 0.75);
    path.lineTo(c.x() - d * size * 0.2, c.y() - size * 0.3);
    path.lineTo(c.x() - d * size, c.y() - size * 0.3);
    path.lineTo(c.x() - d * size, c.y() + size * 0.3);
    path.lineTo(c.x() - d * size * 0.2, c.y() + size * 0.3);
    path.lineTo(c.x() - d * size * 0.2, c.y() + size * 0.75);
    path.closeSubpath();
    p.drawPath(path);
}

void drawShiftGlyph(QPainter& p, const QPointF& c, qreal size, bool filled, const QColor& color)
{
    QPainterPath path;
    // An upward block arrow: the point is at size above the centre and the stem ends 0.8·size
    // below it. It is filled only on shifted layouts.
    path.moveTo(c.x(), c.y() - size);
    path.lineTo(c.x() + size, c.y());
    path.lineTo(c.x() + size * 0.45, c.y());
    path.lineTo(c.x() + size * 0.45, c.y() + size * 0.8);
    path.lineTo(c.x() - size * 0.45, c.y() + size * 0.8);
    path.lineTo(c.x() - size * 0.45, c.y());
    path.lineTo(c.x() - size, c.y());
    path.closeSubpath();
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    p.drawPath(path);
}

void drawEnterGlyph(QPainter& p, const QPointF& c, qreal size, const QColor& color)
{
    p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    // The stroke goes down the right side and then left along y + 0.2·size; the separate head path
    // caps its left end.
    path.moveTo(c.x() + size, c.y() - size * 0.8);
    path.lineTo(c.x() + size, c.y() + size * 0.2);
    path.lineTo(c.x() - size, c.y() + size * 0.2);
    p.drawPath(path);
    QPainterPath head;
    head.moveTo(c.x() - size * 0.55, c.y() - size * 0.3);
    head.lineTo(c.x() - size, c.y() + size * 0.2);
    head.lineTo(c.x() - size * 0.55, c.y() + size * 0.7);
    p.drawPath(head);
}

// Delete (the character after the cursor): the backspace picture mirrored.
void drawDeleteGlyph(QPainter& p, const QPointF& c, qreal size, const QColor& color)
{
    // Translating by 2·c.x and then scaling x by -1 maps each x to 2·c.x - x, a mirror about the
    // key's centre line. save/restore undoes the transform and any pen or brush changes made by
    // the backspace glyph.
    p.save();
    p.translate(2 * c.x(), 0);
    p.scale(-1, 1);
    drawBackspaceGlyph(p, c, size, color);
    p.restore();
}

// Close (hide the keyboard): a downward chevron under a key row.
void drawCloseGlyph(QPainter& p, const QPointF& c, qreal size, const QColor& color)
{
    p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Five dots, 0.45·size apart, above the chevron. With size 14 they span ±12.6 pixels at 9.8
    // above the centre.
    for (int dot = -2; dot <= 2; ++dot)
        p.drawPoint(QPointF(c.x() + dot * size * 0.45, c.y() - size * 0.7));
    p.drawPolyline(QPolygonF({QPointF(c.x() - size * 0.8, c.y() - size * 0.1), QPointF(c.x(), c.y() + size * 0.6),
                              QPointF(c.x() + size * 0.8, c.y() - size * 0.1)}));
}

bool isFunctionKey(const QString& key)
{
    // Built once. These strings must match what vkLayout::keyText returns: "\n" is the Enter key
    // and "K/E" the language toggle.
    static const QStringList kFunctionKeys = {
        QStringLiteral("close"), QStringLiteral("backspace"),  QStringLiteral("del"),         QStringLiteral("shift"),
        QStringLiteral("K/E"),   QStringLiteral("left_arrow"), QStringLiteral("right_arrow"), QStringLiteral("\n")};
    return kFunctionKeys.contains(key);
}

void drawKey(vkLayout::Layout layout, int index, bool pressed)
{
    const QRect geometry = vkLayout::keyGeometry(index);
    const QString key = vkLayout::keyText(layout, index);
    const bool shifted = layout == vkLayout::EnglishShifted || layout == vkLayout::KoreanShifted;
    const bool korean = layout == vkLayout::KoreanNormal || layout == vkLayout::KoreanShifted;
    // The image is exactly the key's geometry size.
    QImage image = canvas(geometry.width(), geometry.height());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The face is inset 3 pixels so the shadow, drawn 2 pixels lower, still fits in the image.
    const QRectF face(3, 3, geometry.width() - 6, geometry.height() - 6);
    const bool function = isFunctionKey(key);
    const bool enter = key == QLatin1String("\n");
    QColor top = function ? kFnKeyTop : kKeyTop;
    QColor bottom = function ? kFnKeyBottom : kKeyBottom;
    // Order matters: Enter's accent replaces the function-key colours, and the pressed colours
    // replace both.
    if (enter) {
        top = kAccentDark;
        bottom = kAccentDark.darker(120);
    }
    if (pressed) {
        top = kAccent;
        bottom = kAccentDark;
    }
    // Drop shadow, then the key face with a light top edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(face.translated(0, 2), 7, 7);
    fillRounded(p, face, 7, top, bottom, top.lighter(130), 1);

    // Pressed keys and Enter use the white caption on their accent face. Other function keys use
    // the function caption colour.
    const QColor ink = pressed || enter ? kCaption : (function ? kFnCaption : kCaption);
    const QPointF centre = face.center();
    p.setPen(ink);
    p.setBrush(ink);
    if (key == QLatin1String("shift")) {
        drawShiftGlyph(p, centre, 11, shifted, ink);
    } else if (key == QLatin1String("backspace")) {
        drawBackspaceGlyph(p, centre, 11, ink);
    } else if (key == QLatin1String("left_arrow") || key == QLatin1String("right_arrow")) {
        // Only the arrow's fill is drawn, with the ink brush set above.
        p.setPen(Qt::NoPen);
        drawArrowGlyph(p, centre, 12, key == QLatin1String("left_arrow"));
    } else if (enter) {
        // Pictures, not words, on the function keys: they read the same in
        // both languages of the screen.
        drawEnterGlyph(p, centre, 13, ink);
    } else if (key == QLatin1String("K/E")) {
        p.setFont(captionFont(17));
        // The toggle label's order flips with the layout's language.
        p.drawText(face, Qt::AlignCenter, korean ? QStringLiteral("한/A") : QStringLiteral("A/한"));
    } else if (key == QLatin1String("close")) {
        drawCloseGlyph(p, centre, 14, ink);
    } else if (key == QLatin1String("del")) {
        drawDeleteGlyph(p, centre, 11, ink);
    } else if (key == QLatin1String(" ")) {
        // The space bar shows an 80-pixel translucent line just below its centre.
        p.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), 120), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(centre.x() - 40, centre.y() + 6), QPointF(centre.x() + 40, centre.y() + 6));
    } else {
        // Compatibility jamo are drawn small in their fonts: give them more size.
        const bool jamo = key.size() == 1 && key.at(0).unicode() >= 0x3131 && key.at(0).unicode() <= 0x3163;
        p.setFont(captionFont(jamo ? 44 : (index < 13 ? 20 : 24)));
        p.drawText(face, Qt::AlignCenter, key);
    }
    p.end();
    // Files are numbered from 1: key index 0 of a layout is saved as
    // keyboard/<folder>/normal/1.png and keyboard/<folder>/action/1.png.
    save(image, QStringLiteral("keyboard/%1/%2/%3.png")
                    .arg(vkLayout::folder(layout), pressed ? QStringLiteral("action") : QStringLiteral("normal"))
                    .arg(index + 1));
}

void drawKeyboard()
{
    // An opaque background strip with a 2-pixel accent line along its top.
    QImage image(1024, 286, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 286);
    g.setColorAt(0, QColor(0x20, 0x25, 0x2c));
    g.setColorAt(1, QColor(0x15, 0x18, 0x1d));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(kAccentDark, 2));
    p.drawLine(0, 1, 1024, 1);
    p.end();
    save(image, QStringLiteral("keyboard/keyboard_bg.png"));

    // The cast relies on layouts numbered 0 to kLayoutCount-1. This writes 2 · kLayoutCount ·
    // kKeyCount key images.
    for (int layout = 0; layout < vkLayout::kLayoutCount; ++layout) {
        for (int i = 0; i < vkLayout::kKeyCount; ++i) {
            drawKey(static_cast<vkLayout::Layout>(layout), i, false);
            drawKey(static_cast<vkLayout::Layout>(layout), i, true);
        }
    }
}

// ---- Top-bar and list icons ------------------------------------------------

QColor dim(const QColor& c)
{
    // Keeps the colour but sets alpha to 70 of 255, for unlit parts.
    return QColor(c.red(), c.green(), c.blue(), 70);
}

// Wi-Fi fan: a dot and three arcs; `lit` of the four parts are bright.
void drawWifiFan(QPainter& p, const QRectF& r, int lit, const QColor& ink)
{
    // For the 20x18 icon: base y = 18 - 1.44 = 16.56, unit = 4.86, dot radius 2.04, and arc radii
    // unit·(k + 0.35) = 6.56, 11.42 and 16.28. Each arc spans 45° to 135°.
    const QPointF base(r.center().x(), r.bottom() - r.height() * 0.08);
    const qreal unit = r.height() * 0.27;
    p.setPen(Qt::NoPen);
    // Parts light from the dot outward: the dot needs lit ≥ 1, and arc k needs lit > k. So lit 2
    // shows the dot and the first arc, and lit 4 shows everything.
    p.setBrush(lit >= 1 ? ink : dim(ink));
    p.drawEllipse(base, unit * 0.42, unit * 0.42);
    for (int arc = 1; arc <= 3; ++arc) {
        const qreal radius = unit * (arc + 0.35);
        p.setPen(QPen(lit > arc ? ink : dim(ink), unit * 0.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(base.x() - radius, base.y() - radius, 2 * radius, 2 * radius), 45 * 16, 90 * 16);
    }
}

void drawWifiIcons()
{
    const char* names[] = {"wifi_non", "wifi_on_1", "wifi_on_2", "wifi_on_full"};
    // No top-bar icon lights only the dot: the weakest connected icon already shows one arc.
    const int lit[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        QImage image = canvas(20, 18);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawWifiFan(p, QRectF(0, 0, 20, 18), lit[i], Qt::white);
        p.end();
        save(image, QStringLiteral("indicator/%1.png").arg(QLatin1String(names[i])));
    }
    // Wi-Fi list rows: levels 0..3, with and without lock.
    const char* listNames[] = {"non", "signal1", "signal2", "signal3"};
    for (int level = 0; level < 4; ++level) {
        for (int locked = 0; locked < 2; ++locked) {
            QImage image = canvas(40, 40);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Level 0 is all dim; otherwise level + 1 parts light, so signal1 shows the dot and
            // one arc and signal3 shows all four.
            drawWifiFan(p, QRectF(2, 4, 34, 30), level == 0 ? 0 : level + 1, kAccent);
            if (locked)
                drawLockGlyph(p, QRectF(26, 22, 12, 16), kCaption);
            p.end();
            save(image, QStringLiteral("network/Wifi/%1%2.png")
                            .arg(QLatin1String(listNames[level]), locked ? QStringLiteral("_lock") : QString()));
        }
    }
}

void drawLteIcons()
{
    const char* names[] = {"lte_non", "lte_on_1", "lte_on_2", "lte_on_3", "lte_on_4", "lte_on_full"};
    // Six icons for levels 0 to 5: bar b is bright when b < level, so level 5 lights all five.
    for (int level = 0; level <= 5; ++level) {
        QImage image = canvas(20, 18);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int bar = 0; bar < 5; ++bar) {
            // Heights 4, 7.5, 11, 14.5 and 18, all resting on y 18. The last bar spans x 16.2 to
            // 19 in the 20-pixel icon.
            const qreal h = 4 + bar * 3.5;
            p.setBrush(bar < level ? QColor(Qt::white) : dim(Qt::white));
            p.drawRoundedRect(QRectF(1 + bar * 3.8, 18 - h, 2.8, h), 0.8, 0.8);
        }
        p.end();
        save(image, QStringLiteral("indicator/%1.png").arg(QLatin1String(names[level])));
    }
}

void drawLinkIcons()
{
    for (int connected = 0; connected < 2; ++connected) {
        QImage image = canvas(20, 18);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = connected ? QColor(Qt::white) : dim(Qt::white).lighter();
        // A network plug: body, pins and cable.
        p.setPen(QPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(4, 3, 12, 9), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int pin = 0; pin < 4; ++pin)
            p.drawRect(QRectF(6 + pin * 2.3, 5, 1.2, 3));
        p.drawRect(QRectF(8.5, 12, 3, 5));
        if (!connected) {
            p.setPen(QPen(QColor(0xff, 0x6b, 0x6b), 2, Qt::SolidLine, Qt::RoundCap));
            // The disconnected plug is faded and crossed by a red slash.
            p.drawLine(QPointF(2, 16), QPointF(18, 1));
        }
        p.end();
        save(image, connected ? QStringLiteral("indicator/connect_icon.png")
                              : QStringLiteral("indicator/disconnect_icon.png"));
    }

    QImage update = canvas(26, 26);
    {
        QPainter p(&update);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(1, 1, 24, 24));
        p.setBrush(Qt::white);
        QPainterPath arrow;
        arrow.moveTo(13, 20);
        arrow.lineTo(7, 13);
        arrow.lineTo(10.5, 13);
        arrow.lineTo(10.5, 6);
        arrow.lineTo(15.5, 6);
        arrow.lineTo(15.5, 13);
        arrow.lineTo(19, 13);
        arrow.closeSubpath();
        p.drawPath(arrow);
    }
    save(update, QStringLiteral("indicator/update.png"));

    QImage sync = canvas(26, 26);
    {
        QPainter p(&sync);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Two 150° arcs with 30° gaps at 0–30° and 180–210°. The arrowheads below sit at the arc
        // ends beside those gaps.
        p.drawArc(QRectF(4, 4, 18, 18), 30 * 16, 150 * 16);
        p.drawArc(QRectF(4, 4, 18, 18), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath heads;
        heads.moveTo(21.8, 6.5);
        heads.lineTo(22.5, 13);
        heads.lineTo(16.5, 10.5);
        heads.closeSubpath();
        heads.moveTo(4.2, 19.5);
        heads.lineTo(3.5, 13);
        heads.lineTo(9.5, 15.5);
        heads.closeSubpath();
        p.drawPath(heads);
    }
    save(sync, QStringLiteral("indicator/sync_icon.png"));
}

void drawBatteryIcons()
{
    for (int level = 0; level <= 4; ++level) {
        for (int charging = 0; charging < 2; ++charging) {
            QImage image = canvas(30, 18);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::white, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(1, 2, 25, 14), 2.5, 2.5);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(26.5, 6, 2.5, 6), 1, 1);
            // Levels 0 and 1 are red and higher levels green. Cell c starts at x 3.5 + 5.5c, so
            // the fourth cell ends at 24.5, inside the body's right edge at 26.
            const QColor fill = level <= 1 ? QColor(0xff, 0x6b, 0x6b) : QColor(0x5e, 0xd8, 0x8a);
            p.setBrush(fill);
            for (int cell = 0; cell < level; ++cell)
                p.drawRect(QRectF(3.5 + cell * 5.5, 4.5, 4.5, 9));
            if (charging) {
                QPainterPath bolt;
                bolt.moveTo(15, 1);
                bolt.lineTo(9, 10);
                bolt.lineTo(13.5, 10);
                bolt.lineTo(12, 17);
                bolt.lineTo(18, 8);
                bolt.lineTo(13.5, 8);
                bolt.closeSubpath();
                // The dark outline keeps the yellow bolt visible over the filled cells.
                p.setPen(QPen(QColor(0x22, 0x28, 0x30), 1));
                p.setBrush(QColor(0xff, 0xd2, 0x4a));
                p.drawPath(bolt);
            }
            p.end();
            // Charging and plain icons go to different folders, such as
            // indicator/charge/battery3_c.png and indicator/extra/battery3.png.
            save(image, charging ? QStringLiteral("indicator/charge/battery%1_c.png").arg(level)
                                 : QStringLiteral("indicator/extra/battery%1.png").arg(level));
        }
    }
}

void drawCommonImages()
{
    drawPanel(430, 261, QStringLiteral("msbox_bg.png"));
    drawPanel(469, 188, QStringLiteral("message_bg.png"));
    drawPanel(430, 370, QStringLiteral("bg2.png"));  // the vehicle information popup
    // Yes and no carry a check and a cross; the third pair has no mark.
    drawButtonPair(QStringLiteral("yes_normal.png"), QStringLiteral("yes_press.png"), kAccent, kAccentDark,
                   ButtonMark::Check);
    drawButtonPair(QStringLiteral("no_normal.png"), QStringLiteral("no_press.png"), kNeutral, kNeutralDark,
                   ButtonMark::Cross);
    drawButtonPair(QStringLiteral("yes2_normal.png"), QStringLiteral("yes2_press.png"), kTeal, kTealDark,
                   ButtonMark::None);
    drawPasswordField();
    drawLoader();
    drawPowerOffAnimation();
    drawPowerOffBackground();
    drawKeyboard();
    drawWifiIcons();
    drawLteIcons();
    drawLinkIcons();
    drawBatteryIcons();
}

}  // namespace

int main(int argc, char** argv)
{
    // The shared runner gets the tool name and drawCommonImages, and its return value is the
    // process exit status.
    return runGenerator(argc, argv, "zav_image_gen", drawCommonImages);
}
