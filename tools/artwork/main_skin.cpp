// The main window's face: title band, marbled body, the round device with its
// display and tap crescent, the info button and the two window buttons.
#include "tools/artwork/artwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace artwork {
namespace {

using namespace main_geom;

// Seeded lattice noise, so that the marble comes out the same on every run.
std::uint32_t hash2(int x, int y, std::uint32_t seed)
{
    // Negative coordinates are fine: the casts and products wrap modulo 2^32, so each lattice
    // point has a fixed value for a given seed.
    std::uint32_t h = seed;
    h ^= static_cast<std::uint32_t>(x) * 0x8da6b343u;
    h ^= static_cast<std::uint32_t>(y) * 0xd8163841u;
    h = (h ^ (h >> 16)) * 0x7feb352du;
    h = (h ^ (h >> 15)) * 0x846ca68bu;
    return h ^ (h >> 16);
}

// The divisor is the largest 32-bit value, so the result covers 0 to 1 with both ends included.
double lattice(int x, int y, std::uint32_t seed) { return hash2(x, y, seed) / 4294967295.0; }

// The slope is zero at 0 and 1, so neighbouring noise cells join without a visible crease.
double smooth(double t) { return t * t * (3 - 2 * t); }

double valueNoise(double x, double y, std::uint32_t seed)
{
    // Floor, not a plain cast, because coordinates do go below zero: for -0.25 the cell is -1 and
    // the fraction 0.75, which smooth turns into 0.84. Truncation would give cell 0 and a negative
    // fraction.
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = smooth(x - x0);
    const double fy = smooth(y - y0);
    const double a = lattice(x0, y0, seed), b = lattice(x0 + 1, y0, seed);
    const double c = lattice(x0, y0 + 1, seed), d = lattice(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double fbm(double x, double y, std::uint32_t seed, int octaves)
{
    double sum = 0, amp = 1, norm = 0, freq = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x * freq, y * freq, seed + 977u * static_cast<std::uint32_t>(i));
        norm += amp;
        amp *= 0.5;
        freq *= 2;
    }
    return sum / norm;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// Clamps the weight, so callers may overshoot, and returns an opaque colour whatever the alpha of
// the inputs.
QRgb mixRgb(QRgb a, QRgb b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(qRound(mix(qRed(a), qRed(b), t)), qRound(mix(qGreen(a), qGreen(b), t)),
                qRound(mix(qBlue(a), qBlue(b), t)));
}

// The texture is a function of logical position; each pixel samples it at
// its own place, so a larger scale paints the same marble in finer pixels.
void paintMarble(QImage &image, int scale)
{
    constexpr QRgb kDark = qRgb(58, 72, 88);
    constexpr QRgb kMid = qRgb(100, 116, 134);
    constexpr QRgb kLight = qRgb(138, 152, 168);
    constexpr QRgb kVein = qRgb(196, 206, 218);
    for (int row = 0; row < image.height(); ++row) {
        // Whole QRgb values are written straight into the row, so the image must have a 32-bit
        // format.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        // Maps the pixel's centre back to logical units. Row 10 at scale 1 samples 10; at scale 2
        // the same place is covered by rows 20 and 21, which sample 9.75 and 10.25.
        const double y = (row + 0.5) / scale - 0.5;
        for (int col = 0; col < image.width(); ++col) {
            const double x = (col + 0.5) / scale - 0.5;
            // Clouds, swirled bands across them, and a few soft veins.
            const double t = fbm(x / 52.0, y / 52.0, 0x5eedu, 5);
            const double grain = fbm(x / 5.0, y / 5.0, 0xa11u, 2);
            // Adding the cloud value to the phase bends the bands; without it they would be
            // straight diagonal stripes.
            const double phase = (x * 0.6 + y * 1.0) / 21.0 + 8.0 * t;
            const double band = 0.5 + 0.5 * std::sin(phase);
            // Stretches the middle of the noise range over the full blend: 0.25 and below is dark,
            // 0.75 and above is the mid tone.
            QRgb c = mixRgb(kDark, kMid, smooth(std::clamp((t - 0.25) / 0.5, 0.0, 1.0)));
            c = mixRgb(c, kLight, std::pow(band, 3) * 0.55);
            // Peaks where the sine crosses zero, and the high power keeps the line thin: at a sine
            // of 0.1 the strength has already fallen to about 0.39.
            const double vein = std::pow(1 - std::abs(std::sin(phase * 0.5 + 0.7)), 9);
            c = mixRgb(c, kVein, vein * 0.46);
            // A second, fainter set of veins with its own seed, offset and direction, so it
            // crosses the first instead of following it.
            const double t2 = fbm(x / 28.0 + 7.3, y / 28.0 - 2.1, 0xbeefu, 4);
            const double phase2 = (x * 1.0 - y * 0.5) / 19.0 + 7.0 * t2;
            const double vein2 = std::pow(1 - std::abs(std::sin(phase2)), 14);
            c = mixRgb(c, kVein, vein2 * 0.18);
            // Grain pushes towards light or dark by its distance from 0.5, so it fades out at the
            // middle and mixes in at most 11 percent.
            c = mixRgb(c, grain > 0.5 ? kLight : kDark, std::abs(grain - 0.5) * 0.22);
            line[col] = c;
        }
    }
}

// Faint horizontal streaks for brushed metal, as a texture laid over a fill.
// A brush in logical pixels: its texture has scale times the pixels.
QBrush brushedStreaks(int scale)
{
    QImage image = newImage(kWidth * scale, kHeight * scale);
    for (int row = 0; row < image.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        const double y = (row + 0.5) / scale - 0.5;
        for (int col = 0; col < image.width(); ++col) {
            const double x = (col + 0.5) / scale - 0.5;
            // The noise cells are 24 logical pixels wide but only 0.8 high, which is what draws
            // them out into horizontal streaks.
            const double n = fbm(x / 24.0, y / 0.8, 0x57eeu, 3) - 0.5;
            // The noise lies between -0.5 and 0.5, so alpha stays at 35 or less. A value of 0.25
            // gives 17 and a faint white, -0.25 gives the same alpha in black. The colour channels
            // must not exceed alpha in this premultiplied format.
            const int alpha = std::clamp(static_cast<int>(std::abs(n) * 70), 0, 255);
            const int v = n > 0 ? alpha : 0; // premultiplied white or black
            line[col] = qRgba(v, v, v, alpha);
        }
    }
    QBrush brush(image);
    // Cancels the painter's own scaling, so one texture pixel lands on one device pixel. Without
    // it the streaks would come out scale times too large.
    brush.setTransform(QTransform::fromScale(1.0 / scale, 1.0 / scale));
    return brush;
}

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath facePath() { return circle(kDeviceCentre, kFaceRadius); }
QPainterPath dividerPath() { return circle(kDividerCentre, kDividerRadius); }
// The display and the crescent are the two parts of the face on either side of the divider circle,
// so moving the divider reshapes both and leaves no gap between them.
QPainterPath displayPath() { return facePath().intersected(dividerPath()); }
QPainterPath crescentPath() { return facePath().subtracted(dividerPath()); }

void paintTitleBand(QPainter &p)
{
    QLinearGradient band(0, 0, 0, 30);
    band.setColorAt(0.0, QColor(34, 37, 42));
    band.setColorAt(0.12, QColor(20, 22, 26));
    band.setColorAt(1.0, QColor(6, 7, 9));
    p.fillRect(QRect(0, 0, kWidth, 30), band);
    p.fillRect(QRect(0, 0, kWidth, 1), QColor(70, 74, 80));

    // Centred on the visible width, not the image width, since the rightmost columns are cut off.
    const QPainterPath name =
        centredAt(textPath(QStringLiteral("PULSORO"), QStringLiteral("Liberation Sans"), 25, 700, false, 4.5),
                  QPointF(kVisibleWidth / 2.0, 15.5));
    // The shadow goes down first, so the lettering covers all but its lower edge.
    p.fillPath(name.translated(0, 1.2), QColor(0, 0, 0, 200));
    // The gradient spans the lettering's own box, so its stops follow the text if the size
    // changes.
    QLinearGradient face(0, name.boundingRect().top(), 0, name.boundingRect().bottom());
    face.setColorAt(0.0, QColor(255, 255, 255));
    face.setColorAt(0.55, QColor(246, 248, 250));
    face.setColorAt(1.0, QColor(206, 212, 220));
    p.fillPath(name, face);

    p.fillRect(QRect(0, 30, kWidth, 1), Qt::white);
    // The band casts a little shadow onto the body.
    QLinearGradient shade(0, 31, 0, 35);
    shade.setColorAt(0, QColor(0, 0, 0, 110));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(0, 31, kWidth, 4), shade);
}

void paintBodyEdges(QPainter &p)
{
    // A bevel round the visible body; the two cut-off columns stay bare.
    p.fillRect(QRect(0, 31, 1, kHeight - 31), QColor(255, 255, 255, 60));
    p.fillRect(QRect(kVisibleWidth - 1, 31, 1, kHeight - 31), QColor(0, 0, 0, 90));
    p.fillRect(QRect(0, kHeight - 1, kVisibleWidth, 1), QColor(0, 0, 0, 90));
}

void paintScrew(QPainter &p, QPointF c)
{
    QRadialGradient shadow(c + QPointF(0.6, 0.9), 4.6);
    // The shadow is at full strength out to 0.6 of its radius, about 2.8, which the head mostly
    // hides; only the fading part shows, to the lower right.
    shadow.setColorAt(0.6, QColor(0, 0, 0, 120));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillPath(circle(c + QPointF(0.6, 0.9), 4.6), shadow);
    QLinearGradient head(c - QPointF(3, 3), c + QPointF(3, 3));
    head.setColorAt(0, QColor(236, 238, 242));
    head.setColorAt(1, QColor(110, 116, 124));
    p.fillPath(circle(c, 3.4), head);
    QPen slot(QColor(60, 64, 70), 1.1, Qt::SolidLine, Qt::RoundCap);
    p.setPen(slot);
    p.drawLine(c + QPointF(-2.1, 1.2), c + QPointF(2.1, -1.2));
    p.setPen(QPen(QColor(255, 255, 255, 120), 0.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-1.9, 1.9), c + QPointF(2.2, -0.5));
    // Restores the no-pen state that paintMainSkin sets, as the other painters that set a pen also
    // do.
    p.setPen(Qt::NoPen);
}

void paintDeviceRim(QPainter &p)
{
    const QPointF c = kDeviceCentre;
    QRadialGradient shadow(c + QPointF(1.5, 3.5), kRimRadius + 6);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 150));
    // This stop lies 3 pixels inside the rim's radius, so the shadow stays dark under the device
    // and fades over its last 9 pixels.
    shadow.setColorAt((kRimRadius - 3) / (kRimRadius + 6), QColor(0, 0, 0, 140));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillPath(circle(c + QPointF(1.5, 3.5), kRimRadius + 6), shadow);

    // 0.7 is close to the cosine of 45 degrees, so the gradients run from edge to edge of the rim
    // along its diagonal.
    const QPointF d(kRimRadius * 0.7, kRimRadius * 0.7);
    QLinearGradient outer(c - d, c + d);
    outer.setColorAt(0.0, QColor(226, 230, 236));
    outer.setColorAt(0.45, QColor(138, 146, 156));
    outer.setColorAt(1.0, QColor(44, 48, 56));
    p.fillPath(circle(c, kRimRadius), outer);

    // The discs are stacked from the outside in, and each leaves only a ring of the one before.
    // The lip runs dark to light, against the outer ring, so it seems to slope inwards.
    QLinearGradient lip(c - d, c + d);
    lip.setColorAt(0.0, QColor(56, 62, 70));
    lip.setColorAt(0.55, QColor(92, 100, 110));
    lip.setColorAt(1.0, QColor(170, 178, 188));
    p.fillPath(circle(c, kRimRadius - 2.2), lip);

    // Slightly larger than the face, so a dark line remains between the metal and the face painted
    // over it later.
    p.fillPath(circle(c, kFaceRadius + 1.2), QColor(14, 16, 20));
}

void paintDisplay(QPainter &p)
{
    const QPainterPath display = displayPath();
    p.fillPath(display, QColor(74, 94, 102));

    // Scan lines of the display glass.
    for (int y = kScanFirstRow; y <= kScanLastRow; y += 2) {
        // Each line is one logical pixel high with a one-pixel gap, and is clipped to the
        // display's curved outline.
        QPainterPath row;
        row.addRect(QRectF(0, y, kWidth, 1));
        p.fillPath(display.intersected(row), Qt::black);
    }

    // A faint reflection on the glass above the digits.
    QPainterPath glare;
    glare.addEllipse(QPointF(kDeviceCentre.x() - 8, 56), 64, 16);
    // Fades to nothing at the first scan line, so the reflection does not tint the rows below.
    QLinearGradient glareFill(0, 40, 0, kScanFirstRow);
    glareFill.setColorAt(0, QColor(255, 255, 255, 60));
    glareFill.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(display.intersected(glare), glareFill);

    // The display lies deeper than the rim: shadow along its upper edge.
    const QPainterPath face = facePath();
    // Taking a lowered, slightly smaller circle from the face leaves a sliver that is thickest at
    // the top: 5 plus 1, about 6 pixels. The next fill makes a thinner one of about 2.7, and where
    // they overlap the shadow deepens towards the rim.
    p.fillPath(display.intersected(face.subtracted(circle(kDeviceCentre + QPointF(0.8, 5.0), kFaceRadius - 1))),
               QColor(0, 0, 0, 70));
    p.fillPath(display.intersected(face.subtracted(circle(kDeviceCentre + QPointF(0.4, 2.2), kFaceRadius - 0.5))),
               QColor(0, 0, 0, 90));
    // A dark seam where the crescent meets the display.
    p.fillPath(display.subtracted(circle(kDividerCentre, kDividerRadius - 1.0)), QColor(0, 0, 0, 150));
    // The raised circle widens the seam to about 2.5 pixels at the bottom, a softer shade above
    // the one-pixel dark line.
    p.fillPath(display.subtracted(circle(kDividerCentre + QPointF(0, -1.5), kDividerRadius - 1.0)),
               QColor(0, 0, 0, 50));
}

void paintCrescent(QPainter &p, bool lit, int scale)
{
    const QPainterPath crescent = crescentPath();
    // Starts 50 above the lowest point of the divider circle. Gradients pad beyond their ends, so
    // parts of the horns higher up keep the first colour.
    const double top = kDividerCentre.y() + kDividerRadius - 50; // near the horns
    const double bottom = kDeviceCentre.y() + kFaceRadius;
    QLinearGradient metal(0, top, 0, bottom);
    // Both looks use the same stop positions, so lighting changes the tint but not the shape of
    // the metal. Move a stop in one and the other needs the same move.
    if (lit) {
        metal.setColorAt(0.00, QColor(236, 255, 236));
        metal.setColorAt(0.35, QColor(184, 240, 184));
        metal.setColorAt(0.62, QColor(214, 252, 214));
        metal.setColorAt(0.85, QColor(150, 218, 150));
        metal.setColorAt(1.00, QColor(104, 176, 104));
    } else {
        metal.setColorAt(0.00, QColor(248, 249, 251));
        metal.setColorAt(0.35, QColor(196, 201, 208));
        metal.setColorAt(0.62, QColor(226, 229, 234));
        metal.setColorAt(0.85, QColor(164, 170, 178));
        metal.setColorAt(1.00, QColor(116, 122, 130));
    }
    p.fillPath(crescent, metal);
    // The streaks are mostly transparent and have to follow the metal fill, which would otherwise
    // hide them.
    p.fillPath(crescent, brushedStreaks(scale));

    // A soft sheen from the upper left.
    QRadialGradient sheen(kDeviceCentre + QPointF(-40, 62), 46);
    sheen.setColorAt(0, QColor(255, 255, 255, 90));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(crescent, sheen);

    // Lit upper edge, shaded lower edge against the rim.
    p.fillPath(crescent.intersected(circle(kDividerCentre, kDividerRadius + 1.3)), QColor(255, 255, 255, 210));
    // The circle is moved up and left, so what is left of the crescent is a thin sliver along its
    // lower right edge, about 2.4 pixels at the bottom.
    p.fillPath(crescent.subtracted(circle(kDeviceCentre + QPointF(-0.6, -1.4), kFaceRadius - 1.0)),
               QColor(0, 0, 0, 60));

    const QPainterPath word =
        centredAt(textPath(QStringLiteral("PUSH"), QStringLiteral("Liberation Sans"), 15.5, 700, false, 2.2),
                  QPointF(kDeviceCentre.x(), 192.5));
    if (lit) {
        // Half of the 3.2-wide stroke falls outside the letters and forms the glow; the opaque
        // fill below covers the inner half.
        p.setPen(QPen(QColor(0, 255, 40, 70), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(word);
        p.setPen(Qt::NoPen);
        p.fillPath(word.translated(0, 0.9), QColor(0, 90, 0, 170));
        p.fillPath(word, QColor(24, 236, 24));
    } else {
        // A light copy below and a dark one above make the word look engraved. The main fill comes
        // last, so only their edges show.
        p.fillPath(word.translated(0, 1.0), QColor(255, 255, 255, 210));
        p.fillPath(word.translated(0, -0.6), QColor(60, 64, 70, 120));
        p.fillPath(word, QColor(112, 117, 125));
    }
}

// A small round white button sunk in a socket, with a glyph.
struct RoundButton {
    // The socket and body fields are radii. The body needs to be more than 0.8 smaller than the
    // socket, because a dark ring of that width is painted round it.
    QPointF centre;
    double socket;
    double body;
};

void paintButtonBody(QPainter &p, const RoundButton &b, bool pressed)
{
    const QPointF c = b.centre;
    // Dark at the upper left and light at the lower right, the reverse of a raised shape, so the
    // socket looks sunk.
    QLinearGradient socket(c - QPointF(b.socket, b.socket), c + QPointF(b.socket, b.socket));
    socket.setColorAt(0, QColor(20, 24, 28, 230));
    socket.setColorAt(1, QColor(200, 210, 218, 200));
    p.fillPath(circle(c, b.socket), socket);
    p.fillPath(circle(c, b.body + 0.8), QColor(30, 34, 40));

    if (pressed) {
        // The highlight moves to the lower right when pressed and sits at the upper left
        // otherwise, as the light falls on a hollow or a dome.
        QRadialGradient face(c + QPointF(b.body * 0.35, b.body * 0.45), b.body * 1.5);
        face.setColorAt(0.0, QColor(246, 247, 249));
        face.setColorAt(0.6, QColor(214, 218, 224));
        face.setColorAt(1.0, QColor(164, 170, 178));
        p.fillPath(circle(c, b.body), face);
        // Pressed in: the rim shades its upper left.
        p.fillPath(circle(c, b.body).subtracted(circle(c + QPointF(0.9, 1.2), b.body - 0.6)), QColor(0, 0, 0, 110));
    } else {
        QRadialGradient face(c - QPointF(b.body * 0.4, b.body * 0.45), b.body * 1.6);
        face.setColorAt(0.0, QColor(255, 255, 255));
        face.setColorAt(0.45, QColor(242, 244, 246));
        face.setColorAt(1.0, QColor(170, 176, 184));
        p.fillPath(circle(c, b.body), face);
        // Subtracting a circle moved up and left leaves a dark sliver at the lower right; the next
        // fill mirrors it as a bright one at the upper left.
        p.fillPath(circle(c, b.body).subtracted(circle(c + QPointF(-0.7, -0.9), b.body - 0.5)),
                   QColor(60, 66, 74, 150));
        p.fillPath(circle(c, b.body).subtracted(circle(c + QPointF(0.7, 0.9), b.body - 0.5)),
                   QColor(255, 255, 255, 230));
    }
}

void paintInfoButton(QPainter &p, InfoLook look)
{
    // main.cpp uses these radii too: a lit button may differ from the skin only within 8.8 of the
    // centre, a pressed one within 11.0. Change them together, or its check may refuse the
    // pictures.
    const RoundButton b{kInfoCentre, 11.0, 8.8};
    const bool pressed = look == InfoLook::Pressed;
    paintButtonBody(p, b, pressed);
    // The glyph moves down and right with the pressed face.
    const QPointF shift = pressed ? QPointF(0.5, 0.8) : QPointF();
    const QPainterPath glyph = centredAt(textPath(QStringLiteral("i"), QStringLiteral("Liberation Serif"), 17, 700),
                                         b.centre + QPointF(0.1, 0.2) + shift);
    // Lit and pressed share the blue glyph, and only the pressed look changes the body under it.
    if (look == InfoLook::Rest) {
        p.fillPath(glyph.translated(0.4, 0.6), QColor(255, 255, 255, 200));
        p.fillPath(glyph, QColor(40, 44, 52));
    } else {
        p.fillPath(glyph.translated(0.4, 0.6), QColor(255, 255, 255, 160));
        p.fillPath(glyph, QColor(16, 96, 240));
    }
}

void paintWindowButton(QPainter &p, QPointF centre, bool isQuit, bool lit)
{
    const RoundButton b{centre, 8.6, 6.8};
    // The body is painted the same whether lit or not, so only the glyph and its glow can differ
    // from the skin.
    paintButtonBody(p, b, false);
    QPainterPath glyph;
    if (isQuit) {
        QPainterPathStroker stroker;
        stroker.setWidth(1.9);
        stroker.setCapStyle(Qt::RoundCap);
        QPainterPath cross;
        const double r = 2.7;
        cross.moveTo(centre + QPointF(-r, -r));
        cross.lineTo(centre + QPointF(r, r));
        cross.moveTo(centre + QPointF(r, -r));
        cross.lineTo(centre + QPointF(-r, r));
        // Turns the two crossing lines into one merged outline, so the cross can be filled and
        // stroked just like the bar of the other button.
        glyph = stroker.createStroke(cross).simplified();
    } else {
        glyph.addRect(QRectF(centre.x() - 3.5, centre.y() - 1, 7, 2));
    }
    if (lit) {
        const QColor glow = isQuit ? QColor(255, 40, 20, 80) : QColor(0, 255, 40, 80);
        // The glow must stay inside the 6.8 box that main.cpp allows. The cross reaches 2.7, plus
        // 0.95 for half its line and 1.3 for half the glow: 4.95 along each axis.
        p.setPen(QPen(glow, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(glyph);
        p.setPen(Qt::NoPen);
        p.fillPath(glyph, isQuit ? QColor(232, 22, 16) : QColor(20, 230, 20));
    } else {
        p.fillPath(glyph.translated(0.4, 0.6), QColor(255, 255, 255, 200));
        p.fillPath(glyph, QColor(40, 44, 52));
    }
}

} // namespace

QImage paintMainSkin(const MainLook &look, int scale)
{
    // The marble sets every pixel to an opaque colour, so the image needs no clearing first. It is
    // then converted to the premultiplied format for blending.
    QImage image(kWidth * scale, kHeight * scale, QImage::Format_RGB32);
    paintMarble(image, scale);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QPainter p(&image);
    // From here on the painters work in logical pixels; only the marble and the streak texture
    // handle the scale themselves.
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    paintTitleBand(p);
    paintBodyEdges(p);
    paintScrew(p, QPointF(10.5, 42.5));
    paintScrew(p, QPointF(10.5, 219.5));
    paintScrew(p, QPointF(187.5, 219.5));
    // Order matters from here: the rim's discs cover the whole face, the display and crescent are
    // painted over them, and the buttons come last.
    paintDeviceRim(p);
    paintDisplay(p);
    paintCrescent(p, look.tapLit, scale);
    // Without the button the bare skin shows in its place. main.cpp uses this for the pressed tap
    // picture and lists the button's box among the places that may differ.
    if (look.infoButton)
        paintInfoButton(p, look.info);
    paintWindowButton(p, kMinimizeCentre, false, look.minimizeLit);
    paintWindowButton(p, kQuitCentre, true, look.quitLit);
    // Finishes the painting before the pixels are read for the conversion.
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace artwork
