// The skinned window's hit testing, capture, coordinates and pointers, on a
// small layout of its own.
#include <array>

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <gtest/gtest.h>

#include "skin/layouts.h"
#include "skin/skin_window.h"
#include "support/qt_print.h"
#include "support/window_fixture.h"

using namespace skin;

namespace {

// Topmost first: "top" overlaps "under"; "mute" has no handlers; "hidden" is
// invisible and lies over the bare corner; two members of an array.
constexpr std::array kLayout{
    LayoutRow{.name = "top", .index = -1, .kind = Kind::Image, .left = 150, .top = 150, .width = 300, .height = 300},
    LayoutRow{.name = "under", .index = -1, .kind = Kind::Label, .left = 300, .top = 300, .width = 600, .height = 600, .caption = "x"},
    LayoutRow{.name = "mute", .index = -1, .kind = Kind::Image, .left = 1200, .top = 150, .width = 300, .height = 300},
    LayoutRow{.name = "hidden", .index = -1, .kind = Kind::Shape, .left = 1500, .top = 1500, .width = 300, .height = 300, .visible = false},
    LayoutRow{.name = "arr", .index = 0, .kind = Kind::Image, .left = 150, .top = 1200, .width = 150, .height = 150},
    LayoutRow{.name = "arr", .index = 1, .kind = Kind::Image, .left = 450, .top = 1200, .width = 150, .height = 150,
              .cursor = pictures::kHandPointer, .cursorHotX = 12, .cursorHotY = 9},
};

// Each handler appends one line to log in the order it is called, so a test can compare a whole
// sequence of events at once. Only the presses of "top", "under" and the bare window also store
// their arguments in last.
class Probe : public SkinWindow {
public:
    Probe() : SkinWindow(kLayout, pictures::kMainSkin, Qt::Window | Qt::FramelessWindowHint)
    {
        // The furthest layout edge is at 1800 twips, 1800 / 15 = 120 pixels, so a window of 200
        // pixels leaves bare points such as (150, 150) for the form handlers.
        setFixedSize(200, 200);
        for (const char *name : {"top", "under"}) {
            Control &c = find(name);
            // name is captured by value: it points to a string literal, so it stays valid after
            // the loop variable is gone.
            c.onMouseDown = [this, name](const MouseArgs &e) { log << QString("%1 down %2").arg(name).arg(e.button); last = e; };
            c.onMouseUp = [this, name](const MouseArgs &e) { log << QString("%1 up %2").arg(name).arg(e.button); };
            c.onClick = [this, name](int) { log << QString("%1 click").arg(name); };
        }
        // The line uses the index carried by the event, not i, so the log shows what the window
        // really reports for an array member.
        for (int i : {0, 1})
            find("arr", i).onMouseDown = [this](const MouseArgs &e) { log << QString("arr(%1) down").arg(e.index); };
    }
    QStringList log;
    MouseArgs last{};

protected:
    void faceMousePressed(const MouseArgs &e) override { log << QString("form down %1").arg(e.button); last = e; }
    void faceMouseMoved(const MouseArgs &e) override
    {
        // Moves with no button held are dropped, so bringing the pointer into place adds nothing
        // to the log.
        if (e.button)
            log << QString("form move %1").arg(e.button);
    }
    void faceMouseReleased(const MouseArgs &e) override { log << QString("form up %1").arg(e.button); }
    void faceClicked() override { log << "form click"; }
};

class SkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // windowHandle() is null until the window has been created natively, so show() must come
        // before any use of h().
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    // Some tests end with a button still down, and QTest remembers pressed buttons across the
    // whole process, so the next test would inherit them.
    void TearDown() override { pulsoro::testing::releaseAllButtons(h()); }
    QWindow *h() { return w.windowHandle(); }
    Probe w;
};

struct HitCase {
    QPoint at;
    const char *expected; // the log line of the press
};

TEST_F(SkinWindowTest, PressGoesToTheTopmostControlUnderThePointer)
{
    // In pixels, "top" covers 10 to 29 both ways and "under" 20 to 59, so (25, 25) lies in both
    // and (50, 50) only in "under". (105, 105) is 1575 twips, inside the "hidden" shape that
    // starts at 1500.
    const HitCase cases[] = {
        {{25, 25}, "top down 1"},     // where top and under overlap
        {{12, 12}, "top down 1"},     // top alone
        {{50, 50}, "under down 1"},   // under alone
        {{10, 10}, "top down 1"},     // top's first pixel
        {{9, 9}, "form down 1"},      // just outside everything
        {{105, 105}, "form down 1"},  // under an invisible shape: the window
        {{12, 82}, "arr(0) down"},
        {{32, 82}, "arr(1) down"},    // arrays get the member's index
    };
    for (const auto &c : cases) {
        w.log.clear();
        QTest::mousePress(h(), Qt::LeftButton, {}, c.at);
        QTest::mouseRelease(h(), Qt::LeftButton, {}, c.at);
        ASSERT_FALSE(w.log.isEmpty()) << c.at.x() << "," << c.at.y();
        // Only the first line counts, because the release may add "up" and "click" lines after it.
        EXPECT_EQ(w.log.first(), c.expected) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(SkinWindowTest, AControlWithoutHandlersSwallowsTheMouse)
{
    // (85, 15) lies in "mute", which spans 80 to 99 across. The move and release at (150, 150) are
    // over the bare window, yet the form handlers must not see them either.
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(85, 15));
    QTest::mouseMove(h(), QPoint(150, 150));
    QTest::mouseRelease(h(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_TRUE(w.log.isEmpty()) << w.log.join("; ").toStdString();
}

TEST_F(SkinWindowTest, PositionsReachHandlersInTwips)
{
    QTest::mousePress(h(), Qt::RightButton, Qt::ShiftModifier, QPoint(13, 17));
    // 13 * 15 = 195 and 17 * 15 = 255. The point is inside "top", whose corner is at (10, 10), so
    // positions count from the window's corner; from the control's own they would be 45 and 105.
    EXPECT_FLOAT_EQ(w.last.x, 195.0f);
    EXPECT_FLOAT_EQ(w.last.y, 255.0f);
    EXPECT_EQ(w.last.button, kRightButton);
    EXPECT_EQ(w.last.shift, kShiftMask);
}

TEST_F(SkinWindowTest, ThePressedTargetKeepsTheMouseUntilRelease)
{
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseMove(h(), QPoint(150, 150));
    QTest::mouseRelease(h(), Qt::LeftButton, {}, QPoint(150, 150));
    // The move leaves no line because "top" has no move handler here.
    EXPECT_EQ(w.log, (QStringList{"top down 1", "top up 1"})) << "no click when released elsewhere";

    w.log.clear();
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(150, 150));
    QTest::mouseMove(h(), QPoint(15, 15));
    QTest::mouseRelease(h(), Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(w.log, (QStringList{"form down 1", "form move 1", "form up 1"}))
        << "a drag that ends over a control stays the window's";
}

TEST_F(SkinWindowTest, APressAfterALostReleaseFindsItsOwnTarget)
{
    // A modal dialog opened by a press takes its release: the release goes
    // to another window, and the next press must find its own target.
    QWidget dialog;
    dialog.resize(50, 50);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    w.log.clear();
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(50, 50));
    // A capture left over from the first press would give "top down 1" here.
    EXPECT_EQ(w.log, QStringList{"under down 1"});
}

TEST_F(SkinWindowTest, ClicksNeedPressAndReleaseOnTheSameTarget)
{
    QTest::mouseClick(h(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(w.log, (QStringList{"under down 1", "under up 1", "under click"}));
    w.log.clear();
    QTest::mouseClick(h(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(w.log, (QStringList{"form down 1", "form up 1", "form click"}));
}

TEST_F(SkinWindowTest, MoveReportsTheSumOfTheButtonsHeld)
{
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(150, 150));
    QTest::mousePress(h(), Qt::RightButton, {}, QPoint(150, 150));
    QTest::mouseMove(h(), QPoint(160, 160));
    // Left is 1 and right is 2, so a move with both held reports 3.
    EXPECT_EQ(w.log.last(), "form move 3");
}

TEST_F(SkinWindowTest, TheControlCollectionIsTheLayoutInOrder)
{
    // This must be fatal: the loop indexes kLayout up to controlCount(), and a larger count would
    // read past its end.
    ASSERT_EQ(w.controlCount(), static_cast<int>(kLayout.size()));
    for (int i = 0; i < w.controlCount(); ++i) {
        EXPECT_EQ(w.control(i).name(), QString::fromLatin1(kLayout[i].name));
        EXPECT_EQ(w.control(i).index(), kLayout[i].index);
        // Every measure in kLayout is a multiple of 15, so the division to pixels is exact, such
        // as 150 / 15 = 10.
        EXPECT_EQ(w.control(i).geometry(),
                  QRect(kLayout[i].left / 15, kLayout[i].top / 15, kLayout[i].width / 15, kLayout[i].height / 15));
    }
    EXPECT_THROW(w.find("arr", 2), std::out_of_range);
    // "top" is an image, so asking for it as a label throws although the name exists.
    EXPECT_THROW(w.label("top"), std::logic_error);
}

TEST_F(SkinWindowTest, ShapesCarryNoToolTipAndOthersShowTheirs)
{
    EXPECT_FALSE(w.shape("hidden").setToolTipText("no"));
    EXPECT_TRUE(w.shape("hidden").toolTip().isEmpty());
    ASSERT_TRUE(w.image("top").setToolTipText("on top"));

    // Qt asks the widget under the resting pointer.
    QTest::mouseMove(h(), QPoint(15, 15));
    // The first point is relative to the receiving widget: (15, 15) less the corner of "top" at
    // (10, 10) gives (5, 5). Sending the event directly avoids waiting for Qt's tooltip delay.
    QHelpEvent over(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(15, 15)));
    QCoreApplication::sendEvent(w.childAt(QPoint(15, 15)), &over);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "on top");

    ASSERT_EQ(w.childAt(QPoint(150, 150)), nullptr);
    QTest::mouseMove(h(), QPoint(150, 150));
    // Qt may hide a tooltip with a delay, so the test polls instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); })) << "no control, no tooltip";
}

TEST_F(SkinWindowTest, ThePointerFollowsTheControlUnderIt)
{
    // What the window system is given for the pointer.
    QTest::mouseMove(h(), QPoint(32, 82));
    EXPECT_EQ(h()->cursor().shape(), Qt::BitmapCursor);
    // The hot spot is the one given in the row of arr(1), which covers pixels 30 to 39 across and
    // 80 to 89 down.
    EXPECT_EQ(h()->cursor().hotSpot(), QPoint(12, 9));
    QTest::mouseMove(h(), QPoint(12, 82));
    // arr(0) names no cursor in its row, so the picture must not linger from its neighbour.
    EXPECT_EQ(h()->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
