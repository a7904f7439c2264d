// Draws the position-adjustment panel's 42 preview pictures into a folder (the bundle's
// resource folder):
//   quor-make-position-adjust-pictures <folder>
// Each picture shows the nominal page dashed and the page as the values would move it: wider or
// narrower and taller or shorter (scale), shifted (position) or slanted (skew); the back side's
// pictures carry a "B", the front's an "F". The pictures are committed; this program is how they
// were made and how to remake them.

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>

namespace {

const QColor kInk(0x3a, 0x3f, 0x44);
const QColor kAccent(0x1f, 0x7a, 0xd6);
const QColor kBack(0xd6, 0x7a, 0x1f);
constexpr double kWidth = 32.0;
constexpr double kHeight = 42.0;
constexpr double kStep = 7.0;

QString folder;

void save(const QString& name, bool back, const QPolygonF& sheet) {
    QImage image(72, 72, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF nominal(36 - kWidth / 2, 36 - kHeight / 2, kWidth, kHeight);
        p.setPen(QPen(kInk, 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(nominal);
        const QColor colour = back ? kBack : kAccent;
        p.setPen(QPen(colour, 1.5));
        QColor fill = colour;
        fill.setAlpha(60);
        p.setBrush(fill);
        p.drawPolygon(sheet);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(58, 58, 12, 12), Qt::AlignCenter,
                   back ? QStringLiteral("B") : QStringLiteral("F"));
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
}

QPolygonF rect(double x, double y, double w, double h) {
    return QPolygonF(QRectF(x, y, w, h));
}

// -1, 0 or +1 for the letter of an axis: bigger / plus, neutral, smaller / minus.
int sign(QChar letter) {
    if (letter == QLatin1Char('b') || letter == QLatin1Char('p')) {
        return 1;
    }
    if (letter == QLatin1Char('s') || letter == QLatin1Char('m')) {
        return -1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    const char* scales[] = {"Non", "XbYn", "XnYb", "XbYb", "XbYs", "XsYn", "XnYs", "XsYs", "XsYb"};
    const char* positions[] = {"Non",  "XpYn", "XnYp", "XpYp", "XpYm",
                               "XmYn", "XnYm", "XmYm", "XmYp"};
    for (const bool back : {false, true}) {
        const QString side = back ? QStringLiteral("2") : QStringLiteral("1");
        for (const char* code : scales) {
            const QString c = QLatin1String(code);
            const int x = c == QLatin1String("Non") ? 0 : sign(c[1]);
            const int y = c == QLatin1String("Non") ? 0 : sign(c[3]);
            const double w = kWidth + 2 * kStep * x;
            const double h = kHeight + 2 * kStep * y;
            save(QStringLiteral("scale") + side + c + QStringLiteral("Image"), back,
                 rect(36 - w / 2, 36 - h / 2, w, h));
        }
        for (const char* code : positions) {
            const QString c = QLatin1String(code);
            const int x = c == QLatin1String("Non") ? 0 : sign(c[1]);
            // A positive vertical position moves the page down the sheet.
            const int y = c == QLatin1String("Non") ? 0 : sign(c[3]);
            save(QStringLiteral("position") + side + c + QStringLiteral("Image"), back,
                 rect(36 - kWidth / 2 + kStep * x, 36 - kHeight / 2 + kStep * y, kWidth, kHeight));
        }
        for (const auto& [name, lean] :
             {std::pair{"Non", 0}, std::pair{"Plus", 1}, std::pair{"Minus", -1}}) {
            const double top = 36 - kHeight / 2;
            const double left = 36 - kWidth / 2;
            const double shift = kStep * lean;
            QPolygonF sheet;
            sheet << QPointF(left + shift, top) << QPointF(left + kWidth + shift, top)
                  << QPointF(left + kWidth - shift, top + kHeight)
                  << QPointF(left - shift, top + kHeight);
            save(QStringLiteral("skew") + side + QLatin1String(name) + QStringLiteral("Image"),
                 back, sheet);
        }
    }
    return 0;
}
