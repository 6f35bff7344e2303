// Both windows on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2, set
// for this binary by tests/desktop/CMakeLists.txt): every picture is the one
// painted at twice the size, drawn pixel for pixel, while places, sizes and
// hit tests stay those of the layout in logical pixels.
#include <QGuiApplication>

#include "skin/layouts.h"
#include "support/window_fixture.h"

using namespace pulsoro;
using namespace pulsoro::testing;

namespace {

const QRect kPush(18, 120, 163, 95);
const QRect kInfo(91, 141, 25, 27);
const QRect kControl(155, 36, 43, 48);
const QRect kDisplay(44, 73, 112, 50);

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
    load();
    EXPECT_EQ(window->size(), QSize(198, 230));
    const QImage shot = grabbed(*window);
    ASSERT_EQ(shot.size(), QSize(396, 460));
    const QImage skin = large(skin::pictures::kMainSkin).copy(0, 0, 396, 460);
    EXPECT_EQ(differing(shot, {0, 0}, skin, device(kDisplay)), 0);
    EXPECT_NE(shot.copy(device(kDisplay)), skin.copy(device(kDisplay))) << "the digits are drawn";
}

TEST_F(HiDpi, PressesHitTheSameLogicalPlacesAndShowTheLargePressedPictures)
{
    struct Case {
        const char *what;
        QPoint press;   // logical pixels
        QRect place;    // where the pressed picture shows, logical
        const char *picture;
        QRect mayDiffer; // logical; the rest of the place must match exactly
    };
    const Case cases[] = {
        {"tap", {60, 190}, kPush, skin::pictures::kTapPressed, kDisplay.united(kInfo)},
        {"info", {100, 150}, kInfo, skin::pictures::kInfoPressed, {}},
        {"minimize", {163, 45}, kControl, skin::pictures::kMinimizePressed, {}},
        {"quit", {182, 66}, kControl, skin::pictures::kQuitPressed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load();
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
    load();
    const QPoint start = window->pos();
    press(QPoint(20, 10));
    moveTo(QPoint(50, 30));
    EXPECT_EQ(window->pos() - start, QPoint(30, 20)) << "the drag moves by logical pixels";
    // The pointer stays on the grabbed spot of the moved window.
    release(QPoint(20, 10));

    const QPoint before = window->pos();
    press(QPoint(60, 80)); // on the digits, above the tap button
    moveTo(QPoint(90, 100));
    release(QPoint(90, 100));
    EXPECT_EQ(window->pos(), before);
    EXPECT_EQ(window->label("tempoDisplay").caption(), "120");
}

TEST_F(HiDpi, AboutPanelShowsTheLargeAboutSkin)
{
    load();
    click(QPoint(100, 150));
    ASSERT_TRUE(aboutPanel.isShown());
    AboutWindow &panel = aboutPanel.window();
    EXPECT_EQ(panel.size(), QSize(152, 290));
    const QImage shot = grabbed(panel);
    // Right of the labels: the glowing line and the vertical name.
    const QRect strip(1680 / 15 - 8, 0, 150 - (1680 / 15 - 8), 290);
    EXPECT_EQ(differing(shot, device(strip).topLeft(), large(skin::pictures::kAboutSkin).copy(device(strip))), 0);
    const QRect logo(5, 265, 45, 13);
    EXPECT_EQ(differing(shot, device(logo).topLeft(), large(skin::pictures::kLogo)), 0);
}

} // namespace
