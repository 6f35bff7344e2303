// The about panel's face: a glowing blue line down and round to the right,
// and the product name standing letter under letter beside it.
#include "tools/artwork/artwork.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>

namespace artwork {
namespace {

constexpr int kWidth = 150;
constexpr int kHeight = 300;
constexpr QRgb kLine = qRgb(110, 192, 255);

// The line's centre: down between columns 108 and 109, round a corner, and
// right between rows 277 and 278 past the edge.
constexpr double kLineX = 109.0;
constexpr double kLineTop = 25.0;
constexpr double kLineY = 278.0;
constexpr double kCorner = 8.0;
constexpr double kGlowReach = 6.0; // no light further than this from the centre

double distanceToSegment(double x, double y, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double t = std::clamp(((x - a.x()) * dx + (y - a.y()) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (a.x() + t * dx), y - (a.y() + t * dy));
}

double distanceToLine(double x, double y)
{
    const QPointF corner(kLineX + kCorner, kLineY - kCorner);
    const QPointF arcStart(kLineX, corner.y());
    const QPointF arcEnd(corner.x(), kLineY);
    double d = std::min(distanceToSegment(x, y, QPointF(kLineX, kLineTop), arcStart),
                        distanceToSegment(x, y, arcEnd, QPointF(kWidth + 20, kLineY)));
    if (x <= corner.x() && y >= corner.y()) // the corner's quarter
        d = std::min(d, std::abs(std::hypot(x - corner.x(), y - corner.y()) - kCorner));
    return d;
}

void paintLine(QImage &image, int scale)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double d = distanceToLine((x + 0.5) / scale, (y + 0.5) / scale);
            if (d >= kGlowReach)
                continue;
            const double core = std::clamp(1.5 - d, 0.0, 1.0);
            const double glow =
                0.42 * std::exp(-(d - 1) * (d - 1) / (2 * 1.8 * 1.8)) * std::clamp((kGlowReach - d) / 1.5, 0.0, 1.0);
            const double light = core + (1 - core) * glow;
            row[x] = qRgb(qRound(qRed(kLine) * light), qRound(qGreen(kLine) * light), qRound(qBlue(kLine) * light));
        }
    }
}

void paintName(QImage &image, int pixelScale)
{
    // Letters stand in slots from row 18 to row 256, between columns 117
    // and 143; one horizontal scale for all, so the O stays round.
    const QString name = QStringLiteral("PULSORO");
    constexpr double kTop = 18, kBottom = 257, kLeft = 117, kRight = 143;
    constexpr double kLetterHeight = 28;
    const double pitch = (kBottom - kTop - kLetterHeight) / (name.size() - 1);

    std::vector<QPainterPath> letters;
    double widest = 0, tallest = 0;
    for (const QChar ch : name) {
        letters.push_back(textPath(QString(ch), QStringLiteral("Liberation Sans"), 40, 700));
        widest = std::max(widest, letters.back().boundingRect().width());
        tallest = std::max(tallest, letters.back().boundingRect().height());
    }
    const QTransform scale = QTransform::fromScale((kRight - kLeft) / widest, kLetterHeight / tallest);

    QPainter p(&image);
    p.scale(pixelScale, pixelScale);
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const QPointF centre((kLeft + kRight) / 2, kTop + kLetterHeight / 2 + pitch * static_cast<double>(i));
        const QPainterPath letter = centredAt(scale.map(letters[i]), centre);
        p.fillPath(letter, Qt::white);
    }
}

} // namespace

QImage paintAboutSkin(int scale)
{
    QImage image(kWidth * scale, kHeight * scale, QImage::Format_RGB32);
    image.fill(Qt::black);
    paintLine(image, scale);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    paintName(image, scale);
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace artwork
