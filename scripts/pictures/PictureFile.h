#pragma once

// What the picture programs share: a drawing written as a PNG at one scale, and a picture
// written at its own size and at twice that size ("<name>@2x.png") for high-density screens.

#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <functional>

namespace pictures {

using Draw = std::function<void(QPainter&)>;

inline void saveAt(const QString& path, int w, int h, int scale, const Draw& draw) {
    QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        draw(p);
    }
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
}

inline void save(const QString& folder, const QString& name, int w, int h, const Draw& draw) {
    saveAt(folder + QLatin1Char('/') + name + QStringLiteral(".png"), w, h, 1, draw);
    saveAt(folder + QLatin1Char('/') + name + QStringLiteral("@2x.png"), w, h, 2, draw);
}

} // namespace pictures
