// The desktop icons painted by tools/artwork: from 16 to 64 px the window's
// own icons; each showing the glyph and standing out from light and dark
// panels alike; from 32 px up drawn smooth at its own size, not a small
// picture blown up. The SVG, drawn by a real renderer, is the same picture
// as the largest PNG.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kIcons = QStringLiteral(PULSORO_ICON_DIR);
const QString kName = QStringLiteral("example.kelvora.Pulsoro");

QImage icon(int size)
{
    return QImage(QStringLiteral("%1/%2x%2/apps/%3.png").arg(kIcons).arg(size).arg(kName))
        .convertToFormat(QImage::Format_ARGB32);
}

int luminance(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

// The icon over a ground of one colour, as a panel shows it.
QImage over(const QImage &image, QRgb ground)
{
    QImage out(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int a = qAlpha(c);
            const auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            out.setPixel(
                x, y, qRgb(mix(qRed(c), qRed(ground)), mix(qGreen(c), qGreen(ground)), mix(qBlue(c), qBlue(ground))));
        }
    return out;
}

const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
const int kSmoothSizes[] = {32, 48, 64, 128, 256};

// The glyph on its 16 x 16 grid.
constexpr std::array<std::string_view, 16> kGlyph{
    "................", ".......##.......", "................", "......####......",
    "................", ".....######.....", "................", "....########....",
    "................", "...##########...", ".......##.......", "....#..##..#....",
    "...###.##.###...", "....#..##..#....", ".......##.......", "................",
};

TEST(DesktopIcons, TheWindowsIconsAreTheDesktopIcons)
{
    for (int size : {16, 24, 32, 48, 64}) {
        const QImage window =
            QImage(QStringLiteral(":/skin/window_icon_%1.png").arg(size)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(window.isNull()) << size;
        EXPECT_EQ(icon(size), window) << size;
    }
}

TEST(DesktopIcons, EachIsDrawnAtItsOwnSizeNotBlownUp)
{
    for (int size : kSmoothSizes) {
        const QImage image = icon(size);
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // A nearest-neighbour blow-up of a 16 px picture is made of uniform
        // blocks of size / 16 pixels.
        const int block = size / 16;
        int uniform = 0;
        for (int by = 0; by < 16; ++by)
            for (int bx = 0; bx < 16; ++bx) {
                const QRgb first = image.pixel(bx * block, by * block);
                bool same = true;
                for (int y = 0; y < block && same; ++y)
                    for (int x = 0; x < block && same; ++x)
                        same = image.pixel(bx * block + x, by * block + y) == first;
                uniform += same;
            }
        EXPECT_LT(uniform, 256 / 2) << size << ": " << uniform << " of 256 blocks are uniform";
        // Smooth edges: the outline has partly covered pixels, and there
        // are shades between the colours.
        std::set<int> alphas;
        std::set<QRgb> colours;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                alphas.insert(qAlpha(image.pixel(x, y)));
                colours.insert(image.pixel(x, y));
            }
        EXPECT_GE(alphas.size(), 8u) << size << ": the outline is not anti-aliased";
        EXPECT_GE(colours.size(), 64u) << size;
    }
}

TEST(DesktopIcons, ShowTheGlyph)
{
    // The glyph's ink spans columns 3 to 12 and rows 1 to 14 of its grid.
    const QRect cells(3, 1, 10, 14);
    for (int size : kSizes) {
        const QImage image = icon(size);
        const auto green = [&](int x, int y) {
            const QRgb c = image.pixel(x, y);
            return qAlpha(c) > 128 && qGreen(c) > qRed(c) + 80 && qGreen(c) > qBlue(c) + 80;
        };
        QRect ink;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (green(x, y))
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << size << ": no glyph";
        // Each cell of the glyph's grid, laid over the drawn glyph, is
        // inked where the window icon is and bare where not; at 32 px a
        // cell is under two pixels, so its ink is weighed, not counted.
        const auto greenness = [&](int x, int y) {
            const QRgb c = image.pixel(x, y);
            const double g = (qGreen(c) - std::max(qRed(c), qBlue(c))) / 150.0;
            return std::clamp(g, 0.0, 1.0) * qAlpha(c) / 255.0;
        };
        for (int cy = 0; cy < cells.height(); ++cy)
            for (int cx = 0; cx < cells.width(); ++cx) {
                const double w = ink.width() / double(cells.width());
                const double h = ink.height() / double(cells.height());
                const double x0 = ink.left() + w * cx, y0 = ink.top() + h * cy;
                double sum = 0;
                int all = 0;
                for (int y = int(y0 + h * 0.2); y < int(std::ceil(y0 + h * 0.8)); ++y)
                    for (int x = int(x0 + w * 0.2); x < int(std::ceil(x0 + w * 0.8)); ++x) {
                        ++all;
                        sum += greenness(x, y);
                    }
                const double coverage = sum / std::max(all, 1);
                const bool want =
                    kGlyph[static_cast<std::size_t>(cells.top() + cy)][static_cast<std::size_t>(cells.left() + cx)] ==
                    '#';
                EXPECT_TRUE(want ? coverage > 0.5 : coverage < 0.3)
                    << size << " px, glyph cell " << cells.left() + cx << "," << cells.top() + cy << ": ink "
                    << coverage << (want ? ", wanted" : ", not wanted");
            }
    }
}

TEST(DesktopIcons, StandOutFromLightAndDarkPanels)
{
    struct Ground {
        const char *name;
        QRgb colour;
    };
    const Ground grounds[] = {{"white", qRgb(255, 255, 255)},
                              {"light grey", qRgb(236, 236, 236)},
                              {"dark grey", qRgb(48, 48, 48)},
                              {"black", qRgb(0, 0, 0)}};
    for (int size : kSizes) {
        const QImage image = icon(size);
        for (const Ground &g : grounds) {
            const QImage shown = over(image, g.colour);
            // Its outline: on every row and column through the icon, a
            // pixel that differs plainly from the panel lies within the
            // outer tenth of the side.
            const int reach = std::max(2, size / 10);
            int faint = 0, lines = 0;
            const auto plain = [&](int x, int y) {
                return std::abs(luminance(shown.pixel(x, y)) - luminance(g.colour)) > 60;
            };
            for (int i = size / 4; i < size * 3 / 4; ++i) {
                lines += 4;
                bool left = false, right = false, top = false, bottom = false;
                for (int d = 0; d < reach; ++d) {
                    left = left || plain(d, i);
                    right = right || plain(size - 1 - d, i);
                    top = top || plain(i, d);
                    bottom = bottom || plain(i, size - 1 - d);
                }
                faint += !left + !right + !top + !bottom;
            }
            EXPECT_EQ(faint, 0) << size << " px on " << g.name << ": " << faint << " of " << lines
                                << " edges fade into the panel";
        }
    }
}

TEST(DesktopIcons, TheScalableIconIsTheSamePicture)
{
    const QString svg = QStringLiteral("%1/scalable/apps/%2.svg").arg(kIcons, kName);
    ASSERT_TRUE(QFile::exists(svg));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("svg.png"));
    QProcess renderer;
    renderer.start(QStringLiteral("rsvg-convert"), {QStringLiteral("-w"), QStringLiteral("256"), QStringLiteral("-h"),
                                                    QStringLiteral("256"), svg, QStringLiteral("-o"), png});
    ASSERT_TRUE(renderer.waitForFinished(30000)) << "rsvg-convert (librsvg2-bin) did not run";
    ASSERT_EQ(renderer.exitCode(), 0) << renderer.readAllStandardError().toStdString();
    const QImage drawn = QImage(png).convertToFormat(QImage::Format_ARGB32);
    const QImage painted = icon(256);
    ASSERT_EQ(drawn.size(), painted.size());
    long long off = 0;
    int far = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb a = drawn.pixel(x, y), b = painted.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            off += d;
            far += d > 64;
        }
    EXPECT_LT(off / (256.0 * 256.0), 2.0) << "mean difference per pixel";
    EXPECT_LT(far, 256 * 256 / 200) << "pixels far from the PNG (edges may differ by anti-aliasing)";
}

} // namespace
