// Draws the visualization page's images (preset page, alarm page, raw CAN
// view) into a folder:
//   zav_viz_image_gen <output folder>
// Every image is drawn here from code, in the product's one look: dark slate
// panels, a blue accent, white captions, rounded corners.

#include "gui/images/imagekit.h"

#include <QGuiApplication>
#include <QPainterPath>

#include <cstdio>

namespace {

using namespace imagekit;

// Light panel colours for drawPanel, and the dim gradient shared by disabled dark buttons and
// disabled keys.
const QColor kLightPanelTop(0xe9, 0xed, 0xf2);
const QColor kLightPanelBottom(0xd3, 0xd9, 0xe1);
const QColor kDisabledTop(0x2b, 0x2f, 0x36);
const QColor kDisabledBottom(0x22, 0x25, 0x2b);

enum class State { Normal, Pressed, Disabled };

void drawBackground()
{
    QImage image = canvas(1024, 560);
    QPainter p(&image);
    fillVertical(p, QRectF(0, 0, 1024, 560), kBackgroundTop, kBackgroundBottom);
    p.end();
    save(image, QStringLiteral("common/common_bg.png"));
}

void drawButton(const QString& name, int w, int h, State state, qreal radius = 6)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A 0.5 inset with size w-1 by h-1 puts the 1-pixel border on the outermost pixels. Disabled
    // passes no border colour or width.
    const QRectF r(0.5, 0.5, w - 1, h - 1);
    switch (state) {
    case State::Normal:
        fillRounded(p, r, radius, QColor(0xf4, 0xf6, 0xf9), QColor(0xc9, 0xd1, 0xdc), kBorder, 1);
        break;
    case State::Pressed:
        fillRounded(p, r, radius, kAccent, kAccentDark, kBorder, 1);
        break;
    case State::Disabled:
        fillRounded(p, r, radius, QColor(0x8a, 0x90, 0x99), QColor(0x70, 0x76, 0x7f));
        break;
    }
    p.end();
    save(image, name);
}

void drawDarkButton(const QString& name, int w, int h, State state)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Normal and Pressed share the top colour and differ only in the bottom one. Disabled also
    // dims the border to white at alpha 30.
    const QRectF r(1, 1, w - 2, h - 2);
    if (state == State::Disabled)
        fillRounded(p, r, 6, kDisabledTop, kDisabledBottom, QColor(255, 255, 255, 30), 1);
    else
        fillRounded(p, r, 6, kTileTop, state == State::Pressed ? kTilePressedBottom : kTileBottom, kBorder, 1);
    p.end();
    save(image, name);
}

void drawPanel(const QString& name, int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(0.5, 0.5, w - 1, h - 1), 8, kLightPanelTop, kLightPanelBottom, kBorder, 1);
    p.end();
    save(image, name);
}

void drawFill(const QString& name, int w, int h, const QColor& top, const QColor& bottom)
{
    // With equal top and bottom colours this gives a flat fill. For example, separate.png is a 4 x
    // 4 square of kBorder.
    QImage image = canvas(w, h);
    QPainter p(&image);
    fillVertical(p, QRectF(0, 0, w, h), top, bottom);
    p.end();
    save(image, name);
}

void drawSearch(const QString& name, bool pressed)
{
    QImage image = canvas(50, 50);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = pressed ? kAccentDark : QColor(0x3a, 0x43, 0x51);
    p.setPen(QPen(ink, 3));
    // The lens is a circle of radius 9 around (21, 21). The handle is a thicker round-capped line
    // running down and to the right from the lens edge.
    p.drawEllipse(QPointF(21, 21), 9, 9);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28, 28), QPointF(37, 37));
    p.end();
    save(image, name);
}

// One end of a search keyword chip (23 x 50): a half-rounded cap in the
// chip's translucent white, open towards the chip's middle.
void drawChipEnd(const QString& name, bool left)
{
    QImage image = canvas(23, 50);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 127));
    QPainterPath path;
    // The rounded rectangle is 46 wide, twice the canvas width. Placed at x 0 it leaves the left
    // half in view; placed at -23 it leaves the right half. A radius of 22 on a height of 50 makes
    // each cap almost a semicircle.
    path.addRoundedRect(QRectF(left ? 0 : -23, 0, 46, 50), 22, 22);
    p.drawPath(path);
    p.end();
    save(image, name);
}

// The chip's close button (26 x 26): a cross in a dark disc.
void drawChipClose(const QString& name, bool pressed)
{
    QImage image = canvas(26, 26);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? kAccentDark : QColor(0x3a, 0x43, 0x51));
    p.drawEllipse(QRectF(1, 1, 24, 24));
    p.setPen(QPen(kCaption, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Both strokes are symmetric about (13, 13), the disc's centre, so the cross sits in the
    // middle of the disc.
    p.drawLine(QPointF(8.5, 8.5), QPointF(17.5, 17.5));
    p.drawLine(QPointF(17.5, 8.5), QPointF(8.5, 17.5));
    p.end();
    save(image, name);
}

void drawFolder(const QString& name, bool open)
{
    QImage image = canvas(20, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0xa8, 0x3c));
    // The small tab at the top left is the same in both states. The open folder's body is a
    // trapezoid that narrows to x 16 at its foot; the closed folder's body is a rounded rectangle.
    p.drawRoundedRect(QRectF(2, 4, 8, 4), 1, 1);
    p.setBrush(open ? QColor(0xf2, 0xc2, 0x5a) : QColor(0xe8, 0xb4, 0x48));
    if (open) {
        QPainterPath path;
        path.moveTo(2, 7);
        path.lineTo(18, 7);
        path.lineTo(16, 17);
        path.lineTo(2, 17);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawRoundedRect(QRectF(2, 6, 16, 11), 1.5, 1.5);
    }
    p.end();
    save(image, name);
}

void drawDocument(const QString& name, bool checked)
{
    QImage image = canvas(20, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x55, 0x5f, 0x6d), 1));
    p.setBrush(Qt::white);
    QPainterPath page;
    // The page's top right corner is cut from (12, 2) to (16, 6) to look folded. The three text
    // lines sit at y 8.5, 11.5 and 14.5 so that the 1-pixel pen lands on whole pixels.
    page.moveTo(4, 2);
    page.lineTo(12, 2);
    page.lineTo(16, 6);
    page.lineTo(16, 18);
    page.lineTo(4, 18);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(QColor(0x9a, 0xa3, 0xaf), 1));
    for (int y : {8, 11, 14})
        p.drawLine(QPointF(6.5, y + 0.5), QPointF(13.5, y + 0.5));
    // When checked, a green disc with a white tick is drawn over the lower right of the page.
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0xa0, 0x4f));
        p.drawEllipse(QPointF(14, 14), 5.5, 5.5);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(11.5, 14), QPointF(13.5, 16), QPointF(16.5, 12)}));
    }
    p.end();
    save(image, name);
}

// The alarm keypad's Back and Apply keys carry pictures that read the same
// in every language: a backspace arrow (drawBackspaceGlyph) and a check mark.
void drawApplyGlyph(QPainter& p, const QPointF& c, const QColor& ink)
{
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The three points are offsets from c, so the check mark follows whatever centre the caller
    // passes.
    p.drawPolyline(
        QPolygonF({QPointF(c.x() - 14, c.y() + 1), QPointF(c.x() - 4, c.y() + 11), QPointF(c.x() + 15, c.y() - 11)}));
}

void drawKey(const QString& image, const QString& caption, State state)
{
    QImage key = canvas(88, 78);
    QPainter p(&key);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(3, 3, 82, 72);
    QColor ink = kCaption;
    switch (state) {
    case State::Normal:
        fillRounded(p, r, 10, kTileTop, kTileBottom, QColor(255, 255, 255, 40), 1);
        break;
    case State::Pressed:
        fillRounded(p, r, 10, kAccent, kTilePressedBottom, kBorder, 2);
        break;
    case State::Disabled:
        fillRounded(p, r, 10, kDisabledTop, kDisabledBottom, QColor(255, 255, 255, 20), 1);
        ink = QColor(0x6b, 0x72, 0x7d);
        break;
    }
    // The image name picks the picture: "back" and "apply" get glyphs, and every other key gets
    // its caption as text. Captions longer than 3 characters would get 20 points instead of 28. In
    // the table below, only Back and Apply are that long, and both are drawn as glyphs.
    if (image == QLatin1String("back")) {
        drawBackspaceGlyph(p, r.center(), 13, ink, 2.6);
    } else if (image == QLatin1String("apply")) {
        drawApplyGlyph(p, r.center(), ink);
    } else {
        p.setPen(ink);
        p.setFont(captionFont(caption.size() > 3 ? 20 : 28));
        p.drawText(r, Qt::AlignCenter, caption);
    }
    p.end();
    // For example, key "16" in the Pressed state is saved as visualization/alarm/cur_btn-16_p.png.
    const char* suffix = state == State::Normal ? "n" : state == State::Pressed ? "p" : "d";
    save(key, QStringLiteral("visualization/alarm/cur_btn-%1_%2.png").arg(image, QLatin1String(suffix)));
}

void drawSwitch(const QString& name, bool on)
{
    QImage image = canvas(170, 43);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The track is 130 x 31, and a radius of 15.5 (half its height) gives it fully round ends. The
    // knob, radius 13, sits 16 pixels in from either end: at 20 + 16 = 36 when off and at 150 - 16
    // = 134 when on.
    const QRectF track(20, 6, 130, 31);
    fillRounded(p, track, 15.5, on ? kAccent : QColor(0x5a, 0x62, 0x6e), on ? kAccentDark : QColor(0x3e, 0x44, 0x4d));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The knob's side and the track's colour tell the state; no word, so the
    // switch reads the same in every language.
    p.drawEllipse(QPointF(on ? 134 : 36, 21.5), 13, 13);
    p.end();
    save(image, name);
}

void drawRadio(const QString& name, bool on)
{
    QImage image = canvas(28, 28);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // An outlined ring on a dark fill. When on, the ring turns to the accent colour and a
    // 6.5-radius accent dot fills its middle.
    p.setPen(QPen(on ? kAccent : QColor(0xb8, 0xc0, 0xcc), 2));
    p.setBrush(QColor(0x1d, 0x23, 0x2c));
    p.drawEllipse(QPointF(14, 14), 12, 12);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(14, 14), 6.5, 6.5);
    }
    p.end();
    save(image, name);
}

void drawDropDown(const QString& name, bool pressed)
{
    QImage image = canvas(30, 43);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? kAccent : kCaption);
    // A small downward triangle centred on x 15 of the 30-pixel width. Only its colour changes
    // when pressed.
    p.drawPolygon(QPolygonF({QPointF(8, 18), QPointF(22, 18), QPointF(15, 26)}));
    p.end();
    save(image, name);
}

// The power page's square buttons (settings, graph, start/stop): a tile
// with a state-coloured stripe at its foot.
void drawPowerButton(const QString& name, const QColor& stripe, bool pressed)
{
    QImage image = canvas(140, 65);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, 138, 63);
    // The raised look follows the press state, while the stripe colour, passed in, tells which
    // button this is.
    fillRounded(p, r, 6, pressed ? kAccent : kTileTop, pressed ? kAccentDark : kTileBottom, kBorder, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(stripe);
    p.drawRoundedRect(QRectF(10, 52, 120, 6), 3, 3);
    p.end();
    save(image, name);
}

void drawTick(const QString& name, bool checked)
{
    QImage image = canvas(25, 25);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(checked ? kAccent : QColor(0xb8, 0xc0, 0xcc), 2));
    p.setBrush(checked ? kAccent : QColor(0x1d, 0x23, 0x2c));
    p.drawRoundedRect(QRectF(2, 2, 21, 21), 4, 4);
    // When checked, the box is filled with the accent colour and a white tick is drawn on it;
    // unchecked, it stays a dark box with a grey outline.
    if (checked) {
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(6.5, 12.5), QPointF(10.5, 17), QPointF(18.5, 7.5)}));
    }
    p.end();
    save(image, name);
}

void drawArrow(const QString& name, bool pressed)
{
    QImage image = canvas(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? kAccent : kCaption);
    // A downward triangle centred on x 20 of the 40-pixel canvas. Pressed changes only its colour.
    p.drawPolygon(QPolygonF({QPointF(12, 16), QPointF(28, 16), QPointF(20, 26)}));
    p.end();
    save(image, name);
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object is created before any painting, since the keys and captions draw text
    // with fonts. Without a folder argument, the tool prints its usage and exits with code 2.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zav_viz_image_gen <output folder>\n");
        return 2;
    }
    // The folder is set before any draw call, because every image below is named only by a path
    // relative to it.
    setOutputDir(QString::fromLocal8Bit(argv[1]));

    drawBackground();

    // Preset page.
    const QString preset = QStringLiteral("visualization/signal_preset/");
    // The preset page's separator and scroll images are flat fills; they use equal top and bottom
    // colours.
    drawFill(preset + "separate.png", 4, 4, kBorder, kBorder);
    drawSearch(preset + "search_normal.png", false);
    drawSearch(preset + "search_press.png", true);
    drawButton(preset + "btn_normal.png", 142, 43, State::Normal);
    drawButton(preset + "btn_press.png", 142, 43, State::Pressed);
    drawButton(preset + "btn_disabled.png", 142, 43, State::Disabled);
    drawPanel(preset + "signal_bg.png", 482, 452);
    drawPanel(preset + "preset_bg.png", 482, 402);
    drawFill(preset + "scroll.png", 28, 8, QColor(0xc4, 0xcb, 0xd5), QColor(0xc4, 0xcb, 0xd5));
    drawFill(preset + "scroll3.png", 28, 8, QColor(0x5f, 0x69, 0x78), QColor(0x5f, 0x69, 0x78));
    drawFolder(preset + "folder_icon.png", false);
    drawFolder(preset + "folder_open_icon.png", true);
    drawFill(preset + "line_edit.png", 8, 30, Qt::white, QColor(0xee, 0xf1, 0xf5));
    drawDocument(preset + "document.png", false);
    drawDocument(preset + "document_check_icon.png", true);

    // Alarm page.
    struct Key {
        const char* image;
        const char* caption;
    };
    // The image field names the file, and caption is the text drawn on the key. 24 keys in three
    // states give 72 images.
    const Key keys[] = {{"0", "0"},   {"1", "1"},  {"2", "2"},     {"3", "3"},   {"4", "4"},       {"5", "5"},
                        {"6", "6"},   {"7", "7"},  {"8", "8"},     {"9", "9"},   {"10", "("},      {"11", ")"},
                        {"12", "."},  {"13", "<"}, {"14", ">"},    {"15", "="},  {"16", "!="},     {"17", "<="},
                        {"18", ">="}, {"19", "-"}, {"and", "AND"}, {"or", "OR"}, {"back", "Back"}, {"apply", "Apply"}};
    for (const Key& key : keys) {
        for (State state : {State::Normal, State::Pressed, State::Disabled})
            drawKey(QLatin1String(key.image), QLatin1String(key.caption), state);
    }
    drawFill(QStringLiteral("visualization/alarm/alarm_cmb_bg.png"), 8, 43, kTileTop, kTileBottom);
    drawDarkButton(QStringLiteral("visualization/alarm/button1_n.png"), 585, 56, State::Normal);
    drawDarkButton(QStringLiteral("visualization/alarm/button1_p.png"), 585, 56, State::Pressed);
    drawDarkButton(QStringLiteral("visualization/alarm/button1_d.png"), 585, 56, State::Disabled);
    drawSwitch(QStringLiteral("network/on_button.png"), true);
    drawSwitch(QStringLiteral("network/off_button.png"), false);
    drawDropDown(QStringLiteral("popup/dropdown_normal.png"), false);
    drawDropDown(QStringLiteral("popup/dropdown_press.png"), true);

    // Raw CAN view.
    const QString raw = QStringLiteral("visualization/raw_candata/");
    // The raw CAN list headers use the dark button's Pressed gradient, at three widths.
    drawDarkButton(raw + "list_header1.png", 320, 33, State::Pressed);
    drawDarkButton(raw + "list_header2.png", 150, 33, State::Pressed);
    drawDarkButton(raw + "list_header3.png", 365, 33, State::Pressed);
    drawButton(raw + "btn_pause_n.png", 102, 44, State::Normal);
    drawButton(raw + "btn_pause_p.png", 102, 44, State::Pressed);
    drawRadio(QStringLiteral("setting/radio_on.png"), true);
    drawRadio(QStringLiteral("setting/radio_off.png"), false);
    drawFill(QStringLiteral("setting_policy/scroll_bg.png"), 25, 8, QColor(0x3a, 0x43, 0x51), QColor(0x3a, 0x43, 0x51));

    // Vehicle selection page: its buttons, search button and keyword chips.
    const QString policy = QStringLiteral("setting_policy/");
    drawButton(policy + "data_normal.png", 142, 42, State::Normal);
    drawButton(policy + "data_press.png", 142, 42, State::Pressed);
    drawSearch(policy + "search_normal.png", false);
    drawSearch(policy + "search_press.png", true);
    drawChipEnd(policy + "keyword_bg1.png", true);
    drawChipEnd(policy + "keyword_bg3.png", false);
    drawChipClose(policy + "close_normal.png", false);
    drawChipClose(policy + "close_press.png", true);
    // Power-manager page.
    drawPowerButton(QStringLiteral("status/diagnosis_normal_power.png"), kTeal, false);
    drawPowerButton(QStringLiteral("status/diagnosis_pressed_power.png"), kTeal, true);
    drawPowerButton(QStringLiteral("status/diagnosis_normal_stop.png"), QColor(0x5a, 0x62, 0x6e), false);
    drawPowerButton(QStringLiteral("status/diagnosis_pressed_stop.png"), QColor(0x5a, 0x62, 0x6e), true);
    drawPowerButton(QStringLiteral("status/diagnosis_normal_start.png"), QColor(0xe0, 0x55, 0x4f), false);
    drawPowerButton(QStringLiteral("status/diagnosis_pressed_start.png"), QColor(0xe0, 0x55, 0x4f), true);
    drawButton(QStringLiteral("network/Wifi/del_normal.png"), 100, 40, State::Normal);
    drawButton(QStringLiteral("network/Wifi/del_press.png"), 100, 40, State::Pressed);
    drawArrow(QStringLiteral("setting/drop_normal.png"), false);
    drawArrow(QStringLiteral("setting/drop_press.png"), true);
    drawFill(QStringLiteral("setting/droplist_normal.png"), 479, 50, QColor(0xf4, 0xf6, 0xf9),
             QColor(0xe3, 0xe8, 0xef));
    drawFill(QStringLiteral("setting/droplist_press.png"), 479, 50, QColor(0xbf, 0xd9, 0xff), QColor(0x9c, 0xc4, 0xff));
    drawTick(QStringLiteral("status/onchecked.png"), true);
    drawTick(QStringLiteral("status/unchecked.png"), false);
    // The exit code comes from imagekit's exitCode.
    return exitCode();
}
