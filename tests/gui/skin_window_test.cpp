// The skinned window and its buttons, on a small window of their own: hit
// testing and stacking, capture, clicks, the three looks, the press action of
// assistive technology and tooltips.
#include <QAccessible>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <gtest/gtest.h>

#include "skin/button.h"
#include "skin/layouts.h"
#include "skin/skin_window.h"
#include "support/qt_print.h"
#include "support/window_fixture.h"

using namespace skin;

namespace {

// "top" overlaps "under"; "mute" has no handlers. Sizes are those of the
// info button's pictures, which "top" shows.
constexpr ButtonRow kTop{.place = {10, 10, 25, 27},
                         .accessibleName = "top",
                         .restPicture = pictures::kInfoRest,
                         .pressedPicture = pictures::kInfoPressed};
constexpr ButtonRow kUnder{.place = {20, 20, 40, 40}, .accessibleName = "under"};
constexpr ButtonRow kMute{.place = {80, 10, 20, 20}, .accessibleName = "mute"};

class Probe : public SkinWindow {
public:
    Probe() : SkinWindow(pictures::kMainSkin, Qt::Window | Qt::FramelessWindowHint)
    {
        setFixedSize(200, 200);
        stackTopmostFirst({&top, &under, &mute});
        for (auto [button, name] : {std::pair{&top, "top"}, std::pair{&under, "under"}}) {
            button->onPress = [this, name](Qt::MouseButton b) { log << QString("%1 down %2").arg(name).arg(int(b)); };
            button->onRelease = [this, name](Qt::MouseButton b) { log << QString("%1 up %2").arg(name).arg(int(b)); };
            button->onClick = [this, name] { log << QString("%1 click").arg(name); };
        }
    }
    QStringList log;
    // Made in the opposite order to their stacking.
    Button mute{*this, kMute};
    Button under{*this, kUnder};
    Button top{*this, kTop};

protected:
    void mousePressEvent(QMouseEvent *e) override { log << QString("window down %1").arg(int(e->button())); }
    void mouseMoveEvent(QMouseEvent *e) override { log << QString("window move %1").arg(int(e->buttons())); }
    void mouseReleaseEvent(QMouseEvent *e) override { log << QString("window up %1").arg(int(e->button())); }
};

class SkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    void TearDown() override { pulsoro::testing::releaseAllButtons(h()); }
    QWindow *h() { return w.windowHandle(); }
    QImage shown(QRect r) { return w.grab(r).toImage().convertToFormat(QImage::Format_RGB32); }
    static QImage picture(const char *resource)
    {
        return QImage(QString::fromLatin1(resource)).convertToFormat(QImage::Format_RGB32);
    }
    Probe w;
};

TEST_F(SkinWindowTest, PressGoesToTheTopmostButtonUnderThePointerWithItsButton)
{
    const struct {
        QPoint at;
        Qt::MouseButton button;
        const char *expected; // the log line of the press
    } cases[] = {
        {{25, 25}, Qt::LeftButton, "top down 1"}, // where top and under overlap
        {{10, 10}, Qt::RightButton, "top down 2"}, // top's first pixel
        {{50, 50}, Qt::MiddleButton, "under down 4"}, // under alone
        {{9, 9}, Qt::LeftButton, "window down 1"}, // just outside everything
    };
    for (const auto &c : cases) {
        w.log.clear();
        QTest::mousePress(h(), c.button, {}, c.at);
        QTest::mouseRelease(h(), c.button, {}, c.at);
        ASSERT_FALSE(w.log.isEmpty()) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(w.log.first(), c.expected) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(SkinWindowTest, AButtonWithoutHandlersSwallowsTheMouse)
{
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(85, 15));
    QTest::mouseMove(h(), QPoint(150, 150));
    QTest::mouseRelease(h(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_TRUE(w.log.isEmpty()) << w.log.join("; ").toStdString();
}

TEST_F(SkinWindowTest, ThePressedTargetKeepsTheMouseUntilReleaseAndClicksEndOverIt)
{
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseMove(h(), QPoint(150, 150));
    QTest::mouseRelease(h(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(w.log, (QStringList{"top down 1", "top up 1"})) << "no click when released elsewhere";

    w.log.clear();
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(150, 150));
    QTest::mouseMove(h(), QPoint(15, 15));
    QTest::mouseRelease(h(), Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(w.log, (QStringList{"window down 1", "window move 1", "window up 1"}))
        << "a drag that ends over a button stays the window's";

    w.log.clear();
    QTest::mouseClick(h(), Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(w.log, (QStringList{"under down 2", "under up 2", "under click"})) << "any button clicks";

    // Released over the part of "under" that "top" covers: not a click of
    // "under".
    w.log.clear();
    QTest::mousePress(h(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(h(), QPoint(25, 25));
    QTest::mouseRelease(h(), Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_EQ(w.log, (QStringList{"under down 1", "under up 1"}));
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

TEST_F(SkinWindowTest, EachLookPaintsItsPictureOrLetsTheFaceShow)
{
    const QRect at = kTop.place;
    const QImage face = picture(pictures::kMainSkin).copy(at);
    const struct {
        Button::Look look;
        QImage expected;
    } looks[] = {
        {Button::Look::Rest, picture(pictures::kInfoRest)},
        {Button::Look::Pressed, picture(pictures::kInfoPressed)},
        {Button::Look::Bare, face},
    };
    ASSERT_NE(picture(pictures::kInfoPressed), face);
    for (const auto &l : looks) {
        w.top.setLook(l.look);
        EXPECT_EQ(w.top.look(), l.look);
        EXPECT_EQ(shown(at), l.expected) << int(l.look);
    }
    // A button without pictures shows the face in every look.
    w.under.setLook(Button::Look::Pressed);
    EXPECT_EQ(shown(QRect(40, 40, 20, 20)), picture(pictures::kMainSkin).copy(QRect(40, 40, 20, 20)));
}

// Qt's own press action animates a click: the press at once, the release
// and the click a moment later, all as the left button.
TEST_F(SkinWindowTest, ThePressActionOfAssistiveTechnologyIsALeftClick)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&w.under);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), "under");
    ASSERT_NE(iface->actionInterface(), nullptr);
    EXPECT_EQ(iface->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()})
        << "no focus action: the buttons take no focus";
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(w.log, QStringList{"under down 1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.log.size() == 3; }, 2000));
    EXPECT_EQ(w.log, (QStringList{"under down 1", "under up 1", "under click"}));
}

TEST_F(SkinWindowTest, AButtonsToolTipShowsOverItAndNoneOverTheFace)
{
    w.top.setToolTip("on top");
    // Qt asks the widget under the resting pointer.
    QTest::mouseMove(h(), QPoint(15, 15));
    QHelpEvent over(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(15, 15)));
    QCoreApplication::sendEvent(w.childAt(QPoint(15, 15)), &over);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "on top");

    ASSERT_EQ(w.childAt(QPoint(150, 150)), nullptr);
    QTest::mouseMove(h(), QPoint(150, 150));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); })) << "no control, no tooltip";
}

} // namespace
