// The small pictures: window icon, hand pointer and the maker's logo.
#include "tools/artwork/artwork.h"

#include <array>
#include <string_view>

#include <QLinearGradient>
#include <QPainter>

namespace artwork {
namespace {

// A little tree of bars over a stem, flanked by two plus signs.
constexpr std::array<std::string_view, 16> kIconGlyph{
    "................",
    ".......##.......",
    "................",
    "......####......",
    "................",
    ".....######.....",
    "................",
    "....########....",
    "................",
    "...##########...",
    ".......##.......",
    "....#..##..#....",
    "...###.##.###...",
    "....#..##..#....",
    ".......##.......",
    "................",
};

// The inside of the hand; its outline is added around it. The index finger
// is the column pair 12-13, so the outline tops it at row 9.
constexpr std::array<std::string_view, 32> kHandInside{
    "................................", //  0
    "................................",
    "................................",
    "................................",
    "................................",
    "................................", //  5
    "................................",
    "................................",
    "................................",
    "................................",
    "............##..................", // 10
    "............##..................",
    "............##..................",
    "............##..................",
    "............##..................",
    "............##.##...............", // 15
    "............##.##.##............",
    "............##.##.##.##.........",
    "............##.##.##.##.........",
    ".......##...##.##.##.##.........",
    ".......###..###########.........", // 20
    "........###############.........",
    "........###############.........",
    ".........##############.........",
    ".........##############.........",
    "..........#############.........", // 25
    "..........############..........",
    "...........###########..........",
    "...........###########..........",
    "...........##########...........",
    "...........##########...........", // 30
    "...........##########...........",
};

} // namespace

QImage paintWindowIcon()
{
    QImage image = newImage(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (kIconGlyph[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage paintDesktopIcon(int size)
{
    const QImage glyph = paintWindowIcon();
    if (size == 16)
        return glyph;
    const int cell = size / 16;
    QImage image = glyph.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const auto inked = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < 16 && y < 16 && qAlpha(glyph.pixel(x, y)) != 0;
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                continue;
            // Within one glyph pixel of ink, measured in the large picture.
            bool near = false;
            for (int dy = -cell; dy <= cell && !near; ++dy)
                for (int dx = -cell; dx <= cell && !near; ++dx) {
                    const int gx = (x + dx) >= 0 ? (x + dx) / cell : -1;
                    const int gy = (y + dy) >= 0 ? (y + dy) / cell : -1;
                    near = inked(gx, gy) && (x + dx) < size && (y + dy) < size;
                }
            if (near)
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    return image;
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
