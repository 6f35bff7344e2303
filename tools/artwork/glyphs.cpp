// The small pictures: the program's icon, the hand pointer and the maker's logo.
#include "tools/artwork/artwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artwork {
namespace {

// The inside of the hand; its outline is added around it. The index finger
// is the column pair 12-13, so the outline tops it at row 9.
constexpr std::array<std::string_view, 32> kHandInside{
    "................................", //  0
    "................................", "................................",
    "................................", "................................",
    "................................", //  5
    "................................", "................................",
    "................................", "................................",
    "............##..................", // 10
    "............##..................", "............##..................",
    "............##..................", "............##..................",
    "............##.##...............", // 15
    "............##.##.##............", "............##.##.##.##.........",
    "............##.##.##.##.........", ".......##...##.##.##.##.........",
    ".......###..###########.........", // 20
    "........###############.........", "........###############.........",
    ".........##############.........", ".........##############.........",
    "..........#############.........", // 25
    "..........############..........", "...........###########..........",
    "...........###########..........", "...........##########...........",
    "...........##########...........", // 30
    "...........##########...........",
};

// The program's icon, drawn from shapes so that every size, and the SVG, is
// the same drawing: a little tree of five bars over a stem, flanked by two
// plus signs, in the display's green on a plate of the display's slate,
// framed by the crescent's silver, which shows on dark panels, and a dark
// line around that, which shows on light ones. Coordinates are fractions of
// the icon's side.
struct IconShape {
    QRectF rect;
    double radius;
};

constexpr QRgb kPlateTop = qRgb(86, 108, 117); // the display's slate, lit
constexpr QRgb kPlateBottom = qRgb(38, 49, 54); // and in shade
constexpr QRgb kRimTop = qRgb(236, 238, 240); // the crescent's silver
constexpr QRgb kRimBottom = qRgb(150, 156, 162);
constexpr QRgb kGlyph = qRgb(0, 208, 0); // the tempo digits' green
constexpr QRgb kOutline = qRgb(28, 36, 40);

constexpr double kPlateInset = 0.035;
constexpr double kPlateRadius = 0.19;
constexpr double kOutlineWidth = 0.025;
constexpr double kRimWidth = 0.045;

// The icon's outer edge; the outline, then the rim are the bands inside it.
QRectF outerRect() { return QRectF(kPlateInset, kPlateInset, 1 - 2 * kPlateInset, 1 - 2 * kPlateInset); }
QRectF rimRect() { return outerRect().adjusted(kOutlineWidth, kOutlineWidth, -kOutlineWidth, -kOutlineWidth); }
QRectF plateRect() { return rimRect().adjusted(kRimWidth, kRimWidth, -kRimWidth, -kRimWidth); }
constexpr double kRimRadius = kPlateRadius - kOutlineWidth;
constexpr double kInnerRadius = kRimRadius - kRimWidth;

// The glyph, cell by cell as rectangles on its 16 x 16 grid: five bars on
// every second row, 2 to 10 cells wide, a stem 2 wide and 5 long, a plus
// sign 3 across on each side of it. Mapped so that the glyph's middle (8, 8)
// lies at the plate's middle, 14 rows tall in 62 % of the side. Where a cell
// would be under 4 pixels (icons up to 64 px) it is a whole number of pixels
// on the pixel grid, so that the one-cell gaps between the bars stay open
// instead of blurring shut; size 0 is the drawing without a grid (the SVG).
std::vector<IconShape> glyphShapes(int size)
{
    double unit = 0.62 / 14;
    double left = 0.5 - 8 * unit, top = left;
    if (size > 0 && size * unit < 4) {
        const double pixels = std::max(1.0, std::round(size * unit));
        unit = pixels / size;
        left = top = std::round(size * (0.5 - 8 * unit)) / size;
    }
    const auto cell = [&](double x, double y, double w, double h) {
        return IconShape{QRectF(left + x * unit, top + y * unit, w * unit, h * unit), 0.28 * unit};
    };
    std::vector<IconShape> shapes;
    for (int i = 0; i < 5; ++i) {
        const double w = 2 + 2 * i;
        shapes.push_back(cell(8 - w / 2, 1 + 2 * i, w, 1));
    }
    shapes.push_back(cell(7, 10, 2, 5));
    for (double centre : {4.5, 11.5}) {
        shapes.push_back(cell(centre - 1.5, 12, 3, 1));
        shapes.push_back(cell(centre - 0.5, 11, 1, 3));
    }
    return shapes;
}

QString svgColour(QRgb c) { return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0')); }

// Whether the centre of pixel (x, y) lies in the square `inset` pixels in
// from each edge of a size x size picture, its corners rounded by radius r.
bool inRoundedSquare(int x, int y, int size, int inset, double r)
{
    const double lo = inset + r, hi = size - inset - r;
    const double cx = std::clamp(x + 0.5, lo, hi), cy = std::clamp(y + 0.5, lo, hi);
    return x >= inset && y >= inset && x < size - inset && y < size - inset &&
           std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r;
}

QRgb between(QRgb top, QRgb bottom, double t)
{
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return qRgb(mix(qRed(top), qRed(bottom)), mix(qGreen(top), qGreen(bottom)), mix(qBlue(top), qBlue(bottom)));
}

// Below 32 px the smooth drawing's bands would be fractions of a pixel and
// blur into one another: each band is a whole pixel, nothing is blended.
// At 16 px the glyph fills the plate's height, so the dark outline is left
// out; the slate plate is what shows on a light panel there.
QImage paintSmallIcon(int size)
{
    const int outline = size >= 24 ? 1 : 0;
    const double radius = size * 0.16;
    QImage image = newImage(size, size);
    for (int y = 0; y < size; ++y) {
        const double t = (y - outline) / double(std::max(1, size - 2 * outline - 1));
        for (int x = 0; x < size; ++x) {
            if (inRoundedSquare(x, y, size, outline + 1, radius - outline - 1))
                image.setPixel(x, y, between(kPlateTop, kPlateBottom, t));
            else if (inRoundedSquare(x, y, size, outline, radius - outline))
                image.setPixel(x, y, between(kRimTop, kRimBottom, t));
            else if (inRoundedSquare(x, y, size, 0, radius))
                image.setPixel(x, y, kOutline);
        }
    }
    // The glyph's cells are whole pixels at these sizes.
    for (const IconShape &shape : glyphShapes(size)) {
        const QRect cells = QRectF(shape.rect.topLeft() * size, shape.rect.size() * size).toRect();
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            for (int x = cells.left(); x <= cells.right(); ++x)
                image.setPixel(x, y, kGlyph);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QImage paintDesktopIcon(int size)
{
    if (size < 32)
        return paintSmallIcon(size);
    QImage image = newImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size, size);
    p.setPen(Qt::NoPen);

    p.setBrush(QColor(kOutline));
    p.drawRoundedRect(outerRect(), kPlateRadius, kPlateRadius);

    // The rim and the plate: each a rounded rectangle lit from the top.
    const auto shaded = [&p](const QRectF &r, qreal radius, QRgb top, QRgb bottom) {
        QLinearGradient light(0, r.top(), 0, r.bottom());
        light.setColorAt(0, QColor(top));
        light.setColorAt(1, QColor(bottom));
        p.setBrush(light);
        p.drawRoundedRect(r, radius, radius);
    };
    shaded(rimRect(), kRimRadius, kRimTop, kRimBottom);
    shaded(plateRect(), kInnerRadius, kPlateTop, kPlateBottom);

    // The plus signs' bars overlap: their union, not their difference.
    QPainterPath glyph;
    glyph.setFillRule(Qt::WindingFill);
    for (const IconShape &shape : glyphShapes(size))
        glyph.addRoundedRect(shape.rect, shape.radius, shape.radius);
    p.fillPath(glyph.simplified(), QColor(kGlyph));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QString desktopIconSvg()
{
    // The same shapes as paintDesktopIcon, on a 256 unit canvas.
    constexpr double side = 256;
    const auto n = [](double v) { return QString::number(v * side, 'f', 3); };
    const QRectF outer = rimRect();
    const QRectF inner = plateRect();
    QString svg;
    svg += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                          "viewBox=\"0 0 256 256\">\n"
                          "  <title>Pulsoro</title>\n  <defs>\n");
    svg += QStringLiteral("    <linearGradient id=\"rim\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"%1\" x2=\"0\" "
                          "y2=\"%2\"><stop offset=\"0\" stop-color=\"%3\"/><stop offset=\"1\" stop-color=\"%4\"/>"
                          "</linearGradient>\n")
               .arg(n(outer.top()), n(outer.bottom()), svgColour(kRimTop), svgColour(kRimBottom));
    svg +=
        QStringLiteral("    <linearGradient id=\"plate\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"%1\" x2=\"0\" "
                       "y2=\"%2\"><stop offset=\"0\" stop-color=\"%3\"/><stop offset=\"1\" stop-color=\"%4\"/>"
                       "</linearGradient>\n  </defs>\n")
            .arg(n(inner.top()), n(inner.bottom()), svgColour(kPlateTop), svgColour(kPlateBottom));
    const auto rect = [&](const QRectF &r, double radius, const QString &fill) {
        return QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>\n")
            .arg(n(r.x()), n(r.y()), n(r.width()), n(r.height()), n(radius), fill);
    };
    svg += rect(outerRect(), kPlateRadius, svgColour(kOutline));
    svg += rect(outer, kRimRadius, QStringLiteral("url(#rim)"));
    svg += rect(inner, kInnerRadius, QStringLiteral("url(#plate)"));
    svg += QStringLiteral("  <g fill=\"%1\">\n").arg(svgColour(kGlyph));
    for (const IconShape &shape : glyphShapes(0))
        svg += QStringLiteral("  ") + rect(shape.rect, shape.radius, svgColour(kGlyph));
    svg += QStringLiteral("  </g>\n</svg>\n");
    return svg;
}

QImage paintHandPointer()
{
    constexpr int kSize = 32;
    const auto inside = [](int x, int y) {
        return x >= 0 && y >= 0 && x < kSize && y < kSize &&
               kHandInside[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
    };
    const QRgb white = qRgb(255, 255, 255);
    const QRgb grey = qRgb(128, 128, 128);
    const QRgb silver = qRgb(192, 192, 192);

    QImage image = newImage(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (inside(x, y)) {
                image.setPixel(x, y, white);
                continue;
            }
            const bool insideRight = inside(x + 1, y);
            const bool insideLeft = inside(x - 1, y);
            const bool insideAboveOrBelow = inside(x, y - 1) || inside(x, y + 1);
            if (!insideRight && !insideLeft && !insideAboveOrBelow)
                continue;
            // Grey where the outline bounds the hand on its left, silver on
            // its right; tops and bottoms split at the finger's middle.
            bool left = insideRight && !insideLeft;
            if (!insideRight && !insideLeft)
                left = x <= 12;
            image.setPixel(x, y, left ? grey : silver);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage paintLogo(int scale)
{
    constexpr int kWidth = 45, kHeight = 13;
    QImage image = newImage(kWidth * scale, kHeight * scale);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    QLinearGradient ground(0, 0, kWidth, 0);
    ground.setColorAt(0.0, QColor(244, 112, 10));
    ground.setColorAt(0.55, QColor(252, 176, 20));
    ground.setColorAt(1.0, QColor(255, 232, 64));
    p.fillRect(QRect(0, 0, kWidth, kHeight), ground);
    QLinearGradient sheen(0, 0, 0, kHeight);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 90));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 0));
    sheen.setColorAt(1.0, QColor(120, 40, 0, 60));
    p.fillRect(QRect(0, 0, kWidth, kHeight), sheen);
    p.setPen(QPen(QColor(150, 60, 0, 150), 1));
    p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));
    p.setPen(Qt::NoPen);

    QPainterPath word = textPath(QStringLiteral("KELVORA"), QStringLiteral("Liberation Sans"), 20, 800, true, 0.5);
    const QRectF box(2.0, 2.0, kWidth - 4.0, kHeight - 4.0);
    const QRectF ink = word.boundingRect();
    word = QTransform::fromScale(box.width() / ink.width(), box.height() / ink.height()).map(word);
    word = centredAt(word, box.center());
    p.fillPath(word.translated(0.5, 0.6), QColor(255, 240, 180, 150));
    p.fillPath(word, QColor(46, 22, 6));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace artwork
