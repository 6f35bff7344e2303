// The pictures painted at twice the size for HiDPI screens: one beside every
// picture, exactly twice as large, and the same design: shrunk back to the
// small size they match the small picture but for the finer detail. (The
// window's icon has none: it comes at each size, and a 2x screen takes the
// one twice as large.)
#include <cmath>

#include <QImage>
#include <gtest/gtest.h>

#include "skin/layouts.h"

namespace {

namespace pic = skin::pictures;

QString largeName(const char *resource)
{
    QString path = QString::fromLatin1(resource);
    path.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    return path;
}

struct Likeness {
    double meanDifference; // per channel, 0..255
    double farOff; // share of pixels off by more than a quarter
};

// Each 2 x 2 block of the large picture, averaged, against the small pixel.
Likeness compare(const QImage &small, const QImage &large)
{
    double sum = 0;
    int far = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            double block[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = large.pixel(2 * x + dx, 2 * y + dy);
                    block[0] += qRed(p) / 4.0;
                    block[1] += qGreen(p) / 4.0;
                    block[2] += qBlue(p) / 4.0;
                    block[3] += qAlpha(p) / 4.0;
                }
            const QRgb s = small.pixel(x, y);
            const double d[4] = {std::abs(block[0] - qRed(s)), std::abs(block[1] - qGreen(s)),
                                 std::abs(block[2] - qBlue(s)), std::abs(block[3] - qAlpha(s))};
            const double worst = std::max({d[0], d[1], d[2], d[3]});
            sum += (d[0] + d[1] + d[2] + d[3]) / 4;
            far += worst > 64 ? 1 : 0;
        }
    const double n = double(small.width()) * small.height();
    return {sum / n, far / n};
}

TEST(LargePictures, EveryPictureHasOneTwiceAsLargeOfTheSameDesign)
{
    for (const char *resource :
         {pic::kMainSkin, pic::kTapPressed, pic::kMinimizePressed, pic::kQuitPressed, pic::kInfoRest, pic::kInfoLit,
          pic::kInfoPressed, pic::kAboutSkin, pic::kLogo, pic::kHandPointer}) {
        SCOPED_TRACE(resource);
        const QImage small = QImage(QString::fromLatin1(resource)).convertToFormat(QImage::Format_ARGB32);
        const QImage large = QImage(largeName(resource)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(small.isNull());
        ASSERT_FALSE(large.isNull());
        ASSERT_EQ(large.size(), small.size() * 2);
        const Likeness l = compare(small, large);
        RecordProperty(resource, QString::number(l.meanDifference, 'f', 2).toStdString());
        EXPECT_LT(l.meanDifference, 2.0);
        EXPECT_LT(l.farOff, 0.02);
    }
}

TEST(LargePictures, PixelGlyphsAreTheSmallOnesWithSquarePixels)
{
    for (const char *resource : {pic::kHandPointer}) {
        SCOPED_TRACE(resource);
        const QImage small = QImage(QString::fromLatin1(resource)).convertToFormat(QImage::Format_ARGB32);
        const QImage large = QImage(largeName(resource)).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(large, small.scaled(small.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
}

} // namespace
