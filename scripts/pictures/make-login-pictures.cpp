// Draws the login page's pictures into a folder (the client's resource folder), each once at
// its own size and once at twice that size ("<name>@2x.png") for high-density screens:
//   quor-make-login-pictures <folder>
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
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

QString folder;

void save(const QString& name, int w, int h, const pictures::Draw& draw) {
    pictures::save(folder, name, w, h, draw);
}

const QColor kInk(0x3a, 0x3f, 0x44);
const QColor kMuted(0x7a, 0x84, 0x8f);
const QColor kAccent(0x1f, 0x7a, 0xd6);
const QColor kAccentDark(0x16, 0x5c, 0xa6);
const QColor kGreen(0x2e, 0x9d, 0x55);

// A padlock filling the square of side `s` at the origin.
void padlock(QPainter& p, double s, const QColor& body, const QColor& shackle) {
    p.setPen(QPen(shackle, s * 0.11, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath loop;
    loop.moveTo(s * 0.30, s * 0.48);
    loop.lineTo(s * 0.30, s * 0.32);
    loop.arcTo(QRectF(s * 0.30, s * 0.10, s * 0.40, s * 0.40), 180, -180);
    loop.lineTo(s * 0.70, s * 0.48);
    p.drawPath(loop);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(s * 0.18, s * 0.44, s * 0.64, s * 0.46), s * 0.08, s * 0.08);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.06, s * 0.06);
    p.drawRect(QRectF(s * 0.475, s * 0.64, s * 0.05, s * 0.14));
}

// The program's mark: a blue rounded square with a sheet coming out of a printer slot.
void mark(QPainter& p, const QRectF& r) {
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(0x3a, 0x92, 0xe8));
    fill.setColorAt(1, kAccentDark);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.width() * 0.22, r.width() * 0.22);
    const double u = r.width() / 56.0;
    const QPointF o = r.topLeft();
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(QRectF(o.x() + 10 * u, o.y() + 20 * u, 36 * u, 16 * u), 4 * u, 4 * u);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(o.x() + 17 * u, o.y() + 10 * u, 22 * u, 12 * u));
    p.drawRect(QRectF(o.x() + 17 * u, o.y() + 32 * u, 22 * u, 14 * u));
    p.setPen(QPen(kAccent, 1.6 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(o.x() + 21 * u, o.y() + 37 * u), QPointF(o.x() + 35 * u, o.y() + 37 * u));
    p.drawLine(QPointF(o.x() + 21 * u, o.y() + 41 * u), QPointF(o.x() + 31 * u, o.y() + 41 * u));
}

void chevron(QPainter& p, double s, bool right) {
    p.setPen(QPen(kAccent, s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    const double x0 = right ? s * 0.40 : s * 0.60;
    const double x1 = right ? s * 0.62 : s * 0.38;
    arrow.moveTo(x0, s * 0.28);
    arrow.lineTo(x1, s * 0.50);
    arrow.lineTo(x0, s * 0.72);
    p.drawPath(arrow);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    // The page behind the form: light, a soft glow at the top, a thin accent line on top.
    save(QStringLiteral("login_background"), 600, 420, [](QPainter& p) {
        QLinearGradient fill(0, 0, 0, 420);
        fill.setColorAt(0, QColor(0xf8, 0xfa, 0xfd));
        fill.setColorAt(1, QColor(0xe9, 0xef, 0xf6));
        p.fillRect(QRectF(0, 0, 600, 420), fill);
        QRadialGradient glow(QPointF(300, -60), 360);
        glow.setColorAt(0, QColor(255, 255, 255, 220));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(0, 0, 600, 420), glow);
        p.fillRect(QRectF(0, 0, 600, 3), kAccent);
    });

    // The mark above the form, with the name beside it.
    save(QStringLiteral("login_header"), 100, 56, [](QPainter& p) {
        mark(p, QRectF(0, 8, 40, 40));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(18);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRectF(45, 8, 55, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quor"));
    });

    // The password field's icon (the user field shares the panel's "user_icon").
    save(QStringLiteral("password_icon"), 24, 24,
         [](QPainter& p) { padlock(p, 24, kMuted, kMuted); });

    // The secure address's padlock beside the sign-on page's address.
    save(QStringLiteral("green_lock"), 22, 22, [](QPainter& p) { padlock(p, 22, kGreen, kGreen); });

    // The school pages' page-move buttons.
    save(QStringLiteral("school_back_button"), 20, 20, [](QPainter& p) { chevron(p, 20, false); });
    save(QStringLiteral("school_next_button"), 20, 20, [](QPainter& p) { chevron(p, 20, true); });
    return 0;
}
