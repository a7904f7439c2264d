// Draws the set-up wizard's pictures into a folder (the client's resource folder):
//   quor-make-wizard-pictures <folder>
// The pictures are committed; this program is how they were made and how to remake them.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

// Set once in main from the command line before any save call; every output path is built from it.
QString folder;

// The callback draws in w by h logical units on an image twice that size, so setup_background at
// 600 by 420 becomes a 1200 by 840 pixel file. The file is named name.png with no size suffix.
void save(const QString& name, int w, int h, const std::function<void(QPainter&)>& draw) {
    // Drawn at twice the size, so they stay sharp on high-density screens.
    QImage image(w * 2, h * 2, QImage::Format_ARGB32_Premultiplied);
    // Areas the callback leaves untouched stay transparent in the file.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Lets every drawing below use logical units while landing on the doubled pixels.
        p.scale(2, 2);
        // The painter's scope ends right after this, so painting is finished before the image is
        // saved.
        draw(p);
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failed write is only reported on stderr; the remaining pictures are still drawn, and main
    // still returns 0.
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
}

// Colours shared by the drawing helpers and the pictures below.
const QColor kInk(0x3a, 0x3f, 0x44);
const QColor kAccent(0x1f, 0x7a, 0xd6);
const QColor kAccentLight(0xd6, 0xe8, 0xfa);
const QColor kLine(0xb8, 0xc2, 0xce);

// A page background: light, a soft glow at the top, a thin accent line along the top edge.
void background(QPainter& p, int w, int h, const QColor& top, const QColor& bottom) {
    // A vertical gradient from the top colour at y 0 to the bottom colour at y h.
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(QRectF(0, 0, w, h), fill);
    // The glow's centre sits above the picture, at -63 for a height of 420, and its radius is 360
    // for a width of 600. Only the circle's lower part falls inside, brightening the top middle
    // and fading to transparent.
    QRadialGradient glow(QPointF(w / 2.0, -h * 0.15), w * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, 200));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
    // Drawn last so the glow does not pale the 3-unit accent bar, which is 6 pixels in the file.
    p.fillRect(QRectF(0, 0, w, 3), kAccent);
}

// A dark rounded frame with an ink outline, and glass inset 6 units on every side with a diagonal
// gradient from light blue to the accent.
void screen(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 2.5));
    p.setBrush(QColor(0x2c, 0x33, 0x3a));
    p.drawRoundedRect(r, 6, 6);
    QLinearGradient glass(r.topLeft(), r.bottomRight());
    glass.setColorAt(0, QColor(0x6c, 0xb4, 0xf2));
    glass.setColorAt(1, kAccent);
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRoundedRect(r.adjusted(6, 6, -6, -6), 2, 2);
}

void laptop(QPainter& p, const QRectF& area) {
    // The lid spans the middle 72 percent of the width and runs from 12 to 68 percent of the
    // height. For the area (10, 18, 150, 115) it is 108 by 64.4 at (31, 31.8), with its bottom at
    // 96.2.
    const QRectF lid(area.x() + area.width() * 0.14, area.y() + area.height() * 0.12,
                     area.width() * 0.72, area.height() * 0.56);
    screen(p, lid);
    QPainterPath base;
    // The base is a trapezoid from 4 to 16 units below the lid, inset 4 percent at its top edge
    // and 10 percent at its bottom, so it narrows toward the viewer.
    base.moveTo(area.x() + area.width() * 0.04, lid.bottom() + 4);
    base.lineTo(area.right() - area.width() * 0.04, lid.bottom() + 4);
    base.lineTo(area.right() - area.width() * 0.1, lid.bottom() + 16);
    base.lineTo(area.x() + area.width() * 0.1, lid.bottom() + 16);
    base.closeSubpath();
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xdf, 0xe4, 0xea));
    p.drawPath(base);
}

void desktop(QPainter& p, const QRectF& r) {
    screen(p, r);
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    const double cx = r.center().x();
    // The stand's neck runs 8 units down from just under the screen, and a 24-unit foot sits one
    // unit below it.
    p.drawLine(QPointF(cx, r.bottom() + 1), QPointF(cx, r.bottom() + 9));
    p.drawLine(QPointF(cx - 12, r.bottom() + 10), QPointF(cx + 12, r.bottom() + 10));
}

// The head is a disc 0.44 size wide, centred on at.x with its top at at.y. The shoulders are the
// upper half of a circle 0.9 size wide starting 0.52 size lower; Qt counts chord angles in
// sixteenths of a degree. For size 34 the head is about 15 wide, and the shoulders' flat edge lies
// 33 below at.
void person(QPainter& p, const QPointF& at, double size, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(at.x() - size * 0.22, at.y(), size * 0.44, size * 0.44));
    p.drawChord(QRectF(at.x() - size * 0.45, at.y() + size * 0.52, size * 0.9, size * 0.9), 0,
                180 * 16);
}

} // namespace

int main(int argc, char** argv) {
    // Created first because the QFont text drawing below needs a GUI application.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents; a failure is not checked here and shows up as
    // one "cannot write" message per picture.
    QDir().mkpath(folder);

    save(QStringLiteral("setup_background"), 600, 420, [](QPainter& p) {
        background(p, 600, 420, QColor(0xf7, 0xf9, 0xfc), QColor(0xe8, 0xee, 0xf5));
    });
    save(QStringLiteral("intro_background"), 600, 420, [](QPainter& p) {
        background(p, 600, 420, QColor(0xf9, 0xfb, 0xf7), QColor(0xe9, 0xf1, 0xec));
    });

    save(QStringLiteral("personal_computer"), 170, 135, [](QPainter& p) {
        // The person is centred at x 85, the middle of the 170-wide picture, and its
        // semi-transparent white sits over the laptop's glass.
        laptop(p, QRectF(10, 18, 150, 115));
        person(p, QPointF(85, 40), 34, QColor(255, 255, 255, 230));
    });
    save(QStringLiteral("public_computer"), 170, 135, [](QPainter& p) {
        // The one behind first, so the front ones cover its stand.
        desktop(p, QRectF(48, 16, 74, 52));
        // Both x 85 here and the front figures at 41 and 129 are the centres of their desktops:
        // 48+37, 4+37 and 92+37.
        person(p, QPointF(85, 26), 22, QColor(255, 255, 255, 230));
        desktop(p, QRectF(4, 56, 74, 52));
        desktop(p, QRectF(92, 56, 74, 52));
        for (const QPointF& at : {QPointF(41, 66), QPointF(129, 66)}) {
            person(p, at, 22, QColor(255, 255, 255, 230));
        }
    });

    save(QStringLiteral("setup_warning"), 32, 32, [](QPainter& p) {
        // A warning triangle inside the 32-unit square, with an exclamation mark made of a bar and
        // a dot; the dot is the round-capped pen's point.
        QPainterPath sign;
        sign.moveTo(16, 3);
        sign.lineTo(30, 28);
        sign.lineTo(2, 28);
        sign.closeSubpath();
        p.setPen(QPen(QColor(0xc9, 0x8a, 0x06), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xf6, 0xc3, 0x3c));
        p.drawPath(sign);
        p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 11), QPointF(16, 19));
        p.drawPoint(QPointF(16, 23.5));
    });

    // A speech bubble with a question mark over a printed sheet.
    save(QStringLiteral("setup_prompt"), 80, 80, [](QPainter& p) {
        p.setPen(QPen(kLine, 1.5));
        p.setBrush(Qt::white);
        // The sheet is drawn first so the bubble's tail overlaps it. Its five lines fall at y 42,
        // 48, 54, 60 and 66.
        p.drawRoundedRect(QRectF(14, 30, 40, 46), 3, 3);
        p.setPen(QPen(kAccentLight, 2));
        for (int y = 42; y <= 66; y += 6) {
            p.drawLine(QPointF(20, y), QPointF(48, y));
        }
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(36, 4, 40, 30), 10, 10);
        QPainterPath tail;
        tail.moveTo(46, 30);
        tail.lineTo(40, 42);
        tail.lineTo(56, 32);
        tail.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // Merging bubble and tail makes one outline, so both fill as a single shape.
        p.drawPath(bubble.united(tail));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // The text rectangle is the bubble's own, so the question mark is centred in the bubble.
        p.drawText(QRectF(36, 4, 40, 30), Qt::AlignCenter, QStringLiteral("?"));
    });

    // A person with a ticket: printing without an account.
    save(QStringLiteral("setup_guest"), 80, 80, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccentLight);
        p.drawEllipse(QRectF(2, 2, 76, 76));
        // A 44-unit figure on the light disc; the ticket drawn after it overlaps its lower right.
        person(p, QPointF(34, 14), 44, kAccent);
        p.setPen(QPen(QColor(0xc9, 0x8a, 0x06), 1.2));
        p.setBrush(QColor(0xf6, 0xc3, 0x3c));
        p.drawRoundedRect(QRectF(46, 44, 26, 16), 2, 2);
        p.setPen(QPen(kInk, 1.4));
        // Two ink lines of different length stand for text on the ticket.
        p.drawLine(QPointF(50, 50), QPointF(68, 50));
        p.drawLine(QPointF(50, 54), QPointF(62, 54));
    });

    // A printer with a sheet coming out.
    save(QStringLiteral("intro_print"), 140, 130, [](QPainter& p) {
        p.setPen(QPen(kLine, 1.5));
        p.setBrush(Qt::white);
        // The sheet is drawn before the printer body, so the body hides its lower part and it
        // seems to stand in the feed.
        p.drawRect(QRectF(38, 10, 64, 40));
        p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xdf, 0xe4, 0xea));
        p.drawRoundedRect(QRectF(14, 42, 112, 50), 8, 8);
        p.setBrush(QColor(0xc5, 0xcd, 0xd6));
        p.drawRect(QRectF(34, 78, 72, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0xa0, 0x5a));
        p.drawEllipse(QRectF(108, 52, 8, 8));
        p.setPen(QPen(kLine, 1.5));
        p.setBrush(Qt::white);
        // Drawn after the tray so the printed sheet lies in front of it.
        p.drawRect(QRectF(42, 86, 56, 38));
        p.setPen(QPen(kAccentLight, 3));
        // The loop stops once y passes 114, so it draws three lines, at 96, 103 and 110.
        for (int y = 96; y <= 114; y += 7) {
            p.drawLine(QPointF(50, y), QPointF(90, y));
        }
    });

    // A menu bar with the Quor item highlighted and its panel hanging below.
    save(QStringLiteral("intro_menubar"), 140, 130, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2c, 0x33, 0x3a));
        p.drawRoundedRect(QRectF(4, 8, 132, 18), 4, 4);
        p.setBrush(kAccent);
        // The highlighted item spans x 92 to 112 in the bar, with a white dot drawn inside it.
        p.drawRoundedRect(QRectF(92, 10, 20, 14), 3, 3);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(98, 13, 8, 8));
        QPainterPath panel;
        panel.addRoundedRect(QRectF(46, 34, 86, 90), 6, 6);
        QPainterPath arrow;
        arrow.moveTo(96, 28);
        arrow.lineTo(104, 36);
        arrow.lineTo(88, 36);
        arrow.closeSubpath();
        p.setPen(QPen(kLine, 1.2));
        p.setBrush(Qt::white);
        // Uniting the panel with the arrow lets the outline run around both without a line where
        // they meet.
        p.drawPath(panel.united(arrow));
        for (int row = 0; row < 3; ++row) {
            const double y = 46 + row * 24;
            p.setPen(Qt::NoPen);
            // Three rows at y 46, 70 and 94; the middle one gets a red square, the others the
            // accent colour.
            p.setBrush(row == 1 ? QColor(0xd6, 0x3b, 0x30) : kAccent);
            p.drawRoundedRect(QRectF(54, y, 12, 14), 2, 2);
            p.setBrush(QColor(0xcf, 0xd6, 0xde));
            p.drawRoundedRect(QRectF(72, y + 2, 50, 4), 2, 2);
            p.drawRoundedRect(QRectF(72, y + 9, 34, 3), 1.5, 1.5);
        }
    });
    return 0;
}
