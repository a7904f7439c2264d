// Draws the colour-mode and special-colour panels' pictures into their bundles' resource
// folders, each once at its own size and once at twice that size ("<name>@2x.png"):
//   quor-make-dialog-pictures <colour-mode folder> <special-colour folder>
// The pictures are committed; this program is how they were made and how to remake them.

#include "PictureFile.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using pictures::save;

const QColor kInk(0x3a, 0x3f, 0x44);
const QColor kLine(0xb8, 0xc2, 0xce);
const QColor kCyan(0x1f, 0xa4, 0xd6);
const QColor kMagenta(0xd6, 0x3a, 0x8c);
const QColor kYellow(0xf2, 0xc2, 0x2e);
// The special toner (white or clear) drawn as a hatched pale layer, so it shows on paper.
const QColor kSpecial(0x9e, 0xb7, 0xd1);

// A sheet with a folded corner in the square of side s at (x, y).
QPainterPath sheet(double x, double y, double s) {
    QPainterPath path;
    path.moveTo(x + s * 0.18, y + s * 0.06);
    path.lineTo(x + s * 0.66, y + s * 0.06);
    path.lineTo(x + s * 0.84, y + s * 0.24);
    path.lineTo(x + s * 0.84, y + s * 0.94);
    path.lineTo(x + s * 0.18, y + s * 0.94);
    path.closeSubpath();
    return path;
}

void paper(QPainter& p, const QPainterPath& page) {
    p.setPen(QPen(kLine, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(page);
}

// The document's colour objects: a circle, a square and a bar.
void objects(QPainter& p, double s, bool colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour ? kCyan : QColor(0xb0, 0xb6, 0xbd));
    p.drawEllipse(QRectF(s * 0.26, s * 0.30, s * 0.26, s * 0.26));
    p.setBrush(colour ? kMagenta : QColor(0x8c, 0x93, 0x9b));
    p.drawRect(QRectF(s * 0.50, s * 0.40, s * 0.24, s * 0.22));
    p.setBrush(colour ? kYellow : QColor(0xc8, 0xcd, 0xd2));
    p.drawRect(QRectF(s * 0.26, s * 0.70, s * 0.48, s * 0.10));
}

void specialLayer(QPainter& p, const QPainterPath& area) {
    p.save();
    p.setClipPath(area);
    QColor fill = kSpecial;
    fill.setAlpha(120);
    p.fillPath(area, fill);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    const QRectF box = area.boundingRect();
    for (double x = box.left() - box.height(); x < box.right(); x += 4.0) {
        p.drawLine(QPointF(x, box.bottom()), QPointF(x + box.height(), box.top()));
    }
    p.restore();
    p.setPen(QPen(kSpecial.darker(130), 1.0, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(area);
}

QPainterPath objectArea(double s) {
    QPainterPath area;
    area.addEllipse(QRectF(s * 0.26, s * 0.30, s * 0.26, s * 0.26));
    area.addRect(QRectF(s * 0.50, s * 0.40, s * 0.24, s * 0.22));
    area.addRect(QRectF(s * 0.26, s * 0.70, s * 0.48, s * 0.10));
    return area.simplified();
}

// One picture of the special colour's use on a page.
void pattern(QPainter& p, const std::function<QPainterPath(const QPainterPath&)>& special,
             bool colour = true) {
    const double s = 64;
    const QPainterPath page = sheet(0, 0, s);
    paper(p, page);
    objects(p, s, colour);
    const QPainterPath area = special(page);
    if (!area.isEmpty()) {
        specialLayer(p, area);
    }
}

// Two layers seen from the side, the top one over the bottom one.
void layers(QPainter& p, bool whiteOnTop) {
    const QRectF top(8, 14, 84, 14);
    const QRectF bottom(8, 32, 84, 14);
    QLinearGradient colour(0, 0, 100, 0);
    colour.setColorAt(0, kCyan);
    colour.setColorAt(0.5, kMagenta);
    colour.setColorAt(1, kYellow);
    p.setPen(QPen(kLine, 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 50, 92, 6)); // the medium
    const QRectF colourBand = whiteOnTop ? bottom : top;
    const QRectF whiteBand = whiteOnTop ? top : bottom;
    p.setBrush(colour);
    p.drawRoundedRect(colourBand, 3, 3);
    QPainterPath white;
    white.addRoundedRect(whiteBand, 3, 3);
    p.setBrush(Qt::white);
    p.drawPath(white);
    specialLayer(p, white);
}

// A page with a letter, mirrored or not.
void mirrored(QPainter& p, bool mirror) {
    const double s = 64;
    paper(p, sheet(0, 0, s));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    p.save();
    if (mirror) {
        p.translate(s, 0);
        p.scale(-1, 1);
    }
    p.drawText(QRectF(s * 0.18, s * 0.2, s * 0.66, s * 0.7), Qt::AlignCenter, QStringLiteral("R"));
    p.restore();
}

// A round badge with a symbol drawn by `symbol` inside.
void badge(QPainter& p, const QColor& colour, const std::function<void(QPainter&)>& symbol) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    symbol(p);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <colour-mode folder> <special-colour folder>\n", argv[0]);
        return 2;
    }
    const QString colourMode = QString::fromLocal8Bit(argv[1]);
    const QString special = QString::fromLocal8Bit(argv[2]);

    // Colour-mode recommendations.
    save(colourMode, QStringLiteral("RecommendAutomatic"), 32, 32, [](QPainter& p) {
        badge(p, kCyan.darker(115), [](QPainter& q) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(16);
            font.setBold(true);
            q.setFont(font);
            q.drawText(QRectF(1, 1, 30, 30), Qt::AlignCenter, QStringLiteral("A"));
        });
    });
    save(colourMode, QStringLiteral("RecommendOffice"), 32, 32, [](QPainter& p) {
        badge(p, QColor(0x2b, 0x5c, 0xb8), [](QPainter& q) {
            q.drawRect(QRectF(10, 8, 12, 16));
            q.drawLine(QPointF(13, 13), QPointF(19, 13));
            q.drawLine(QPointF(13, 17), QPointF(19, 17));
            q.drawLine(QPointF(13, 21), QPointF(17, 21));
        });
    });
    save(colourMode, QStringLiteral("RecommendGraphicPro"), 32, 32, [](QPainter& p) {
        badge(p, kMagenta, [](QPainter& q) {
            q.drawEllipse(QRectF(8, 8, 16, 16));
            q.setBrush(Qt::white);
            q.drawEllipse(QRectF(11, 11, 3, 3));
            q.drawEllipse(QRectF(17, 11, 3, 3));
            q.drawEllipse(QRectF(11, 17, 3, 3));
        });
    });
    save(colourMode, QStringLiteral("RecommendColorMatching"), 32, 32, [](QPainter& p) {
        badge(p, QColor(0x5c, 0x6b, 0x7a), [](QPainter& q) {
            q.drawEllipse(QRectF(9, 9, 14, 14));
            q.drawLine(QPointF(9, 23), QPointF(23, 9));
        });
    });

    // Special colour: where the special toner goes.
    save(special, QStringLiteral("SpecialColorBefore"), 64, 64,
         [](QPainter& p) { pattern(p, [](const QPainterPath&) { return QPainterPath(); }); });
    save(special, QStringLiteral("SpecialColorArrow"), 24, 24, [](QPainter& p) {
        p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(4, 12), QPointF(19, 12));
        p.drawLine(QPointF(13, 6), QPointF(19, 12));
        p.drawLine(QPointF(13, 18), QPointF(19, 12));
    });
    save(special, QStringLiteral("Pattern2-64"), 64, 64,
         [](QPainter& p) { pattern(p, [](const QPainterPath& page) { return page; }); });
    save(special, QStringLiteral("Pattern3-64"), 64, 64,
         [](QPainter& p) { pattern(p, [](const QPainterPath&) { return objectArea(64); }); });
    save(special, QStringLiteral("Pattern4-64"), 64, 64, [](QPainter& p) {
        pattern(p, [](const QPainterPath& page) {
            // The objects and the white of the page around them.
            QPainterPath area = objectArea(64);
            area.addRect(QRectF(64 * 0.22, 64 * 0.26, 64 * 0.56, 64 * 0.58));
            return area.simplified().intersected(page);
        });
    });
    save(special, QStringLiteral("Pattern5-64"), 64, 64, [](QPainter& p) {
        pattern(
            p, [](const QPainterPath&) { return objectArea(64); }, false);
    });
    save(special, QStringLiteral("Pattern8-64"), 64, 64, [](QPainter& p) {
        pattern(p, [](const QPainterPath&) {
            // Only the object the application marked.
            QPainterPath area;
            area.addEllipse(QRectF(64 * 0.26, 64 * 0.30, 64 * 0.26, 64 * 0.26));
            return area;
        });
    });
    save(special, QStringLiteral("Pattern6-100"), 100, 60, [](QPainter& p) { layers(p, true); });
    save(special, QStringLiteral("Pattern7-100"), 100, 60, [](QPainter& p) { layers(p, false); });
    save(special, QStringLiteral("Mirror_Left_B"), 64, 64, [](QPainter& p) { mirrored(p, true); });
    save(special, QStringLiteral("Mirror_Right_B"), 64, 64,
         [](QPainter& p) { mirrored(p, false); });
    return 0;
}
