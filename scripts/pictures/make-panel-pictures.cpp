// Draws the menu-bar panel's pictures into a folder (the client's resource folder):
//   quor-make-panel-pictures <folder>
// The pictures are committed; this program is how they were made and how to remake them.

#include "PictureFile.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Set from the first argument in main before any save runs; every picture is written into it.
QString folder;

void save(const QString& name, int w, int h, const pictures::Draw& draw) {
    pictures::save(folder, name, w, h, draw);
}

const QColor kInk(0x3a, 0x3f, 0x44);
const QColor kAccent(0x1f, 0x7a, 0xd6);

// A page with a folded corner; `band` colours the label strip carrying `label`.
void page(QPainter& p, const QColor& band, const QString& label) {
    // Edges sit on .5 coordinates so that, at scale 1, a 1-unit pen covers whole pixel rows and
    // columns instead of blurring across two.
    QPainterPath sheet;
    sheet.moveTo(6.5, 2.5);
    sheet.lineTo(20.5, 2.5);
    sheet.lineTo(27.5, 9.5);
    sheet.lineTo(27.5, 29.5);
    sheet.lineTo(6.5, 29.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0xb8, 0xbe, 0xc6), 1.0));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    // The fold triangle is drawn with the sheet's pen and a grey fill over the sheet's corner.
    QPainterPath fold;
    fold.moveTo(20.5, 2.5);
    fold.lineTo(20.5, 9.5);
    fold.lineTo(27.5, 9.5);
    p.setBrush(QColor(0xe4, 0xe8, 0xed));
    p.drawPath(fold);
    p.setPen(QPen(QColor(0xd5, 0xda, 0xe0), 1.0));
    // Three faint text lines at y 12, 14 and 16 sit above the label strip.
    for (int y = 12; y <= 16; y += 2) {
        p.drawLine(QPointF(9.5, y + 0.5), QPointF(24.5, y + 0.5));
    }
    // An empty label skips the strip, so band then goes unused. The progress and failed pictures
    // rely on this to get a plain page under their badge.
    if (!label.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        // The strip starts at x 3, left of the sheet's edge at 6.5, so it stands out past the
        // page.
        p.drawRoundedRect(QRectF(3, 18, 22, 9), 1.5, 1.5);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(7);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 18, 22, 9), Qt::AlignCenter, label);
    }
}

// The 14-unit circle sits in the 32-unit square's lower right corner, centred at (24, 24), over
// the page. mark draws with the white pen set here unless it sets its own.
void badge(QPainter& p, const QColor& colour, const std::function<void(QPainter&)>& mark) {
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(colour);
    p.drawEllipse(QRectF(17, 17, 14, 14));
    mark(p);
}

// The status item's "Q" (22 x 22, one size: the tray scales it). `rim`, when valid, is drawn
// around the glyph first: the white form has a dark one, so it reads on a light panel as well
// as on a dark one when the panel's colour is not known.
void trayGlyph(QPainter& p, const QColor& ink, const QColor& rim, bool active) {
    QPainterPath glyph;
    glyph.addEllipse(QPointF(10.5, 10.5), 7.0, 7.0);
    glyph.moveTo(13.5, 13.5);
    glyph.lineTo(17.5, 17.5);
    // The rim pass widens the 3-unit pen by 2, leaving 1 unit of rim colour on each side of the
    // ink stroke drawn over it.
    const auto stroke = [&](const QColor& colour, qreal widen) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 3.0 + widen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(glyph);
        if (active) {
            // A job on its way: the dot inside the ring.
            p.setPen(widen > 0 ? QPen(colour, widen) : Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QPointF(10.5, 10.5), 3.0, 3.0);
        }
    };
    // QColor() is invalid, so the black form made below gets no rim.
    if (rim.isValid()) {
        stroke(rim, 2.0);
    }
    stroke(ink, 0.0);
}

} // namespace

int main(int argc, char** argv) {
    // QFont and text drawing need a QGuiApplication to exist before any picture is drawn.
    QGuiApplication app(argc, argv);
    // Without a folder argument the program prints usage and exits with 2, writing nothing.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents. If that fails, the failure shows only as the
    // "cannot write" messages from save.
    QDir().mkpath(folder);

    // Panel patterns: nearly white, a little over half opaque, with a faint grain.
    const auto pattern = [](const QColor& base, const QColor& grain) {
        // Returns a drawing for each colour pair, so one lambda makes both panel patterns.
        return [base, grain](QPainter& p) {
            // Source mode writes the grain pixels with their own alpha instead of blending them
            // over the semi-transparent base. Since the image starts transparent, the base itself
            // comes out the same either way.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(QRect(0, 0, 8, 8), base);
            // The grain pixels at (0, 0) and (4, 4) repeat diagonally when the 8 x 8 tile is
            // tiled. In the @2x file each becomes a 2 x 2 square.
            p.fillRect(QRect(0, 0, 1, 1), grain);
            p.fillRect(QRect(4, 4, 1, 1), grain);
        };
    };
    save(QStringLiteral("tooltip_login"), 8, 8,
         pattern(QColor(250, 251, 252, 150), QColor(240, 243, 246, 160)));
    save(QStringLiteral("quor_notification"), 8, 8,
         pattern(QColor(236, 244, 252, 150), QColor(226, 237, 250, 160)));

    // File types.
    const struct {
        // name is the file name without extension; label is the text on the band.
        const char* name;
        QColor band;
        const char* label;
    } types[] = {
        {"FileTypeDOC", QColor(0x2b, 0x5c, 0xb8), "DOC"},
        {"FileTypeXLS", QColor(0x1e, 0x7d, 0x45), "XLS"},
        {"FileTypePPT", QColor(0xd0, 0x5a, 0x25), "PPT"},
        {"FileTypePDF", QColor(0xc8, 0x2a, 0x2a), "PDF"},
        {"FileTypeRTF", QColor(0x5c, 0x6b, 0x7a), "RTF"},
        {"FileTypePNG", QColor(0x7a, 0x4c, 0xc2), "PNG"},
        {"FileTypeJPG", QColor(0x16, 0x8a, 0x8c), "JPG"},
    };
    for (const auto& type : types) {
        // Capturing type by reference is valid because save draws before returning, within this
        // iteration.
        save(QString::fromLatin1(type.name), 32, 32,
             [&](QPainter& p) { page(p, type.band, QString::fromLatin1(type.label)); });
    }
    // The generic file picture: a grey band with the label DOC.
    save(QStringLiteral("FileImageNormal"), 32, 32,
         [](QPainter& p) { page(p, QColor(0x8a, 0x93, 0x9d), QStringLiteral("DOC")); });
    save(QStringLiteral("FileImageProgress"), 32, 32, [](QPainter& p) {
        // An empty band and label give the plain page under the badge.
        page(p, {}, {});
        badge(p, kAccent, [](QPainter& q) {
            q.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // An upward arrow on the badge's centre line at x 24.
            q.drawLine(QPointF(24, 28), QPointF(24, 20.5));
            q.drawLine(QPointF(21, 23.5), QPointF(24, 20.5));
            q.drawLine(QPointF(27, 23.5), QPointF(24, 20.5));
        });
    });
    save(QStringLiteral("FileImageFailed"), 32, 32, [](QPainter& p) {
        page(p, {}, {});
        badge(p, QColor(0xd6, 0x3b, 0x30), [](QPainter& q) {
            q.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            // An exclamation mark; drawPoint with the 1.8-unit round-capped pen makes its dot.
            q.drawLine(QPointF(24, 20.5), QPointF(24, 25));
            q.drawPoint(QPointF(24, 27.8));
        });
    });

    // Job attributes (12 points).
    save(QStringLiteral("PrintFileColor"), 12, 12, [](QPainter& p) {
        // Three overlapping 6-unit circles, each in a different colour.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe8, 0x4a, 0x5f));
        p.drawEllipse(QRectF(1, 1, 6, 6));
        p.setBrush(QColor(0x2e, 0xa0, 0xe0));
        p.drawEllipse(QRectF(5, 1, 6, 6));
        p.setBrush(QColor(0xf2, 0xc1, 0x2e));
        p.drawEllipse(QRectF(3, 5, 6, 6));
    });
    save(QStringLiteral("PrintFileBW"), 12, 12, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        QPainterPath half;
        // From the top of the circle, the arc turns 180 degrees counter-clockwise through the left
        // side to the bottom. Closing it back to the top fills the left half with ink.
        half.moveTo(6, 1.5);
        half.arcTo(QRectF(1.5, 1.5, 9, 9), 90, 180);
        half.closeSubpath();
        p.setBrush(kInk);
        p.drawPath(half);
    });
    save(QStringLiteral("PrintFileOneSide"), 12, 12, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 7, 9));
    });
    save(QStringLiteral("PrintFileTwoSides"), 12, 12, [](QPainter& p) {
        // The grey back sheet is drawn first, so the white front sheet, offset down and left,
        // covers part of it.
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(QColor(0xdd, 0xe1, 0xe6));
        p.drawRect(QRectF(3.5, 0.5, 7, 9));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 7, 9));
    });

    // Panel controls.
    save(QStringLiteral("quor_logo"), 28, 28, [](QPainter& p) {
        // A rounded accent square carrying the same ring-and-tail shape as the tray glyph.
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(0, 0, 28, 28), 7, 7);
        p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(6.5, 6.5, 14, 14));
        p.drawLine(QPointF(17.5, 17.5), QPointF(22, 22));
    });
    save(QStringLiteral("user_icon"), 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8a, 0x93, 0x9d));
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.drawRoundedRect(QRectF(2, 9, 12, 6), 3, 3);
    });
    save(QStringLiteral("pwd_icon"), 16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(0x8a, 0x93, 0x9d), 1.6));
        p.setBrush(Qt::NoBrush);
        // drawArc takes angles in sixteenths of a degree, so 0 to 180 degrees is the upper half,
        // the shackle. The two short lines carry its ends down into the body at y 7.
        p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 6), QPointF(4.5, 7));
        p.drawLine(QPointF(11.5, 6), QPointF(11.5, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8a, 0x93, 0x9d));
        p.drawRoundedRect(QRectF(3, 7, 10, 8), 1.5, 1.5);
    });
    save(QStringLiteral("preferences"), 18, 18, [](QPainter& p) {
        // Moving the origin to the centre lets every tooth be drawn at the same spot and then
        // rotated around the middle.
        p.translate(9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        for (int i = 0; i < 8; ++i) {
            p.drawRoundedRect(QRectF(-1.6, -8, 3.2, 4), 0.8, 0.8);
            // Eight turns of 45 degrees make a full 360, so after the loop the transform is
            // unrotated again for the body.
            p.rotate(45);
        }
        p.drawEllipse(QRectF(-5.5, -5.5, 11, 11));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(-2.3, -2.3, 4.6, 4.6));
    });
    save(QStringLiteral("power"), 18, 18, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The arc starts at 120 degrees and runs 300, leaving a 60-degree gap at the top where the
        // vertical line stands.
        p.drawArc(QRectF(3, 3.5, 12, 12), 120 * 16, 300 * 16);
        p.drawLine(QPointF(9, 2), QPointF(9, 8.5));
    });
    save(QStringLiteral("web"), 18, 18, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 14, 14));
        // A narrower ellipse inside the circle and a horizontal line across it make the globe.
        p.drawEllipse(QRectF(6, 2, 6, 14));
        p.drawLine(QPointF(2, 9), QPointF(16, 9));
    });
    save(QStringLiteral("trash"), 14, 14, [](QPainter& p) {
        p.setPen(QPen(QColor(0x8a, 0x93, 0x9d), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The lid line comes first, then the handle as three segments above it, then the can with
        // two slots.
        p.drawLine(QPointF(2, 3.5), QPointF(12, 3.5));
        p.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 1.5));
        p.drawLine(QPointF(5.5, 1.5), QPointF(8.5, 1.5));
        p.drawLine(QPointF(8.5, 1.5), QPointF(8.5, 3.5));
        p.drawRoundedRect(QRectF(3.5, 3.5, 7, 9), 1, 1);
        p.drawLine(QPointF(6, 6), QPointF(6, 10));
        p.drawLine(QPointF(8, 6), QPointF(8, 10));
    });
    save(QStringLiteral("cancel_print"), 14, 14, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xb0, 0xb6, 0xbd));
        p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
    });
    save(QStringLiteral("copy"), 12, 12, [](QPainter& p) {
        p.setPen(QPen(kAccent, 1.1));
        p.setBrush(Qt::white);
        // The back sheet is drawn first, so the front sheet's white fill hides the back's
        // overlapping lines.
        p.drawRoundedRect(QRectF(3.5, 0.5, 7.5, 8.5), 1, 1);
        p.drawRoundedRect(QRectF(0.5, 3, 7.5, 8.5), 1, 1);
    });
    save(QStringLiteral("divider"), 240, 1,
         [](QPainter& p) { p.fillRect(QRect(0, 0, 240, 1), QColor(0, 0, 0, 28)); });
    // The status item: white for a dark panel (and an unknown one), black for a light one. At
    // twice the size as well: a dense screen's tray must not get the small one blown up.
    const QColor white(245, 245, 245);
    const QColor black(20, 20, 20);
    const QColor darkRim(20, 20, 20, 230);
    // Four files come out of this loop: DuzidUdi_White and DuzidUdi_Black, each also with the
    // -active suffix, which adds the dot in the ring.
    for (const bool active : {false, true}) {
        const QString suffix = active ? QStringLiteral("-active") : QString();
        save(QStringLiteral("DuzidUdi_White") + suffix, 22, 22,
             [&](QPainter& p) { trayGlyph(p, white, darkRim, active); });
        save(QStringLiteral("DuzidUdi_Black") + suffix, 22, 22,
             [&](QPainter& p) { trayGlyph(p, black, QColor(), active); });
    }
    return 0;
}
