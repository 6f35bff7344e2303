// Both windows on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2, set
// for this binary by tests/desktop/CMakeLists.txt): every picture is the one
// painted at twice the size, drawn pixel for pixel, while places, sizes and
// hit tests stay those of the layout in logical pixels.
#include <QGuiApplication>

#include "skin/layouts.h"
#include "support/window_fixture.h"
#include "support/window_geometry.h"

using namespace pulsoro;
using namespace pulsoro::testing;

namespace {

using namespace pulsoro::testing::geometry;

QImage large(const char *resource)
{
    QString path = QString::fromLatin1(resource);
    path.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    const QImage image(path);
    EXPECT_FALSE(image.isNull()) << qPrintable(path);
    return image.convertToFormat(QImage::Format_RGB32);
}

QRect device(QRect logical) { return QRect(logical.topLeft() * 2, logical.size() * 2); }

class HiDpi : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2";
    }

    // The whole window as rendered, in device pixels.
    QImage grabbed(QWidget &w)
    {
        const QPixmap shot = w.grab();
        EXPECT_EQ(shot.devicePixelRatio(), 2.0);
        return shot.toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Pixels of got and want (same size) that differ, outside a logical
    // rectangle of the window that may differ, given in device pixels of got.
    static int differing(const QImage &got, QPoint at, const QImage &want, QRect mayDiffer = {})
    {
        int n = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if (!mayDiffer.contains(at + QPoint(x, y)) && got.pixel(at + QPoint(x, y)) != want.pixel(x, y))
                    ++n;
        return n;
    }
};

TEST_F(HiDpi, AtRestTheWindowIsTheLargeSkinAtTheSameLogicalSize)
{
    start();
    EXPECT_EQ(window->size(), kMainClient);
    const QImage shot = grabbed(*window);
    ASSERT_EQ(shot.size(), kMainClient * 2);
    const QImage skin = large(skin::pictures::kMainSkin).copy(QRect(QPoint(0, 0), kMainClient * 2));
    EXPECT_EQ(differing(shot, {0, 0}, skin, device(kTempoDisplay)), 0);
    EXPECT_NE(shot.copy(device(kTempoDisplay)), skin.copy(device(kTempoDisplay))) << "the digits are drawn";
}

TEST_F(HiDpi, PressesHitTheSameLogicalPlacesAndShowTheLargePressedPictures)
{
    struct Case {
        const char *what;
        QPoint press; // logical pixels
        QRect place; // where the pressed picture shows, logical
        const char *picture;
        QRect mayDiffer; // logical; the rest of the place must match exactly
    };
    const Case cases[] = {
        {"tap", kOnTap, kTapButton, skin::pictures::kTapPressed, kTempoDisplay.united(kInfoButton)},
        {"info", kOnInfo, kInfoButton, skin::pictures::kInfoPressed, {}},
        {"minimize", kOnMinimize, kWindowButtons, skin::pictures::kMinimizePressed, {}},
        {"quit", kOnQuit, kWindowButtons, skin::pictures::kQuitPressed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        press(c.press);
        const QImage shot = grabbed(*window);
        EXPECT_EQ(differing(shot, device(c.place).topLeft(), large(c.picture), device(c.mayDiffer)), 0);
        // Release off the button, so that nothing acts.
        release(QPoint(5, 100));
        window.reset();
    }
}

TEST_F(HiDpi, TheTitleBandStillDragsAndTheDigitsStillTakeThePress)
{
    start();
    const QPoint start = window->pos();
    press(kOnTitleBand);
    moveTo(kOnTitleBand + QPoint(30, 20));
    EXPECT_EQ(window->pos() - start, QPoint(30, 20)) << "the drag moves by logical pixels";
    // The pointer stays on the grabbed spot of the moved window.
    release(kOnTitleBand);

    const QPoint before = window->pos();
    press(kOnTempo);
    moveTo(kOnTempo + QPoint(30, 20));
    release(kOnTempo + QPoint(30, 20));
    EXPECT_EQ(window->pos(), before);
    EXPECT_EQ(clock.readings, 0) << "no tap";
}

TEST_F(HiDpi, AboutPanelShowsTheLargeAboutSkin)
{
    start();
    click(kOnInfo);
    ASSERT_TRUE(aboutPanel.isShown());
    AboutWindow &panel = aboutPanel.window();
    EXPECT_EQ(panel.size(), kAboutShown);
    const QImage shot = grabbed(panel);
    // Right of the labels: the glowing line and the vertical name.
    const QRect closeStrip = kAbout.closeStrip.place;
    const QRect strip(closeStrip.left() - 8, 0, 150 - (closeStrip.left() - 8), kAboutShown.height());
    EXPECT_EQ(differing(shot, device(strip).topLeft(), large(skin::pictures::kAboutSkin).copy(device(strip))), 0);
    EXPECT_EQ(differing(shot, device(kLogo).topLeft(), large(skin::pictures::kLogo)), 0);
}

} // namespace
