#include <QKeyEvent>
#include <QTimer>

#include "about/links.h"
#include "support/window_fixture.h"

using namespace pulsoro;
using namespace pulsoro::testing;

namespace {

const QPoint kInfoButton(103, 154);
// Places on the panel, in pixels.
const QPoint kFreeSpot(50, 130);
const QPoint kLink0(20, 47);
const QPoint kLink1(20, 97);
const QPoint kSwitch(20, 170);
const QPoint kCredit0(20, 75);
const QPoint kCredit1(20, 20);
const QPoint kLogo(20, 270);
const QPoint kCloseStrip(130, 150);

class AboutPanel : public MainWindowFixture {
protected:
    void clickInfo()
    {
        QTest::mouseClick(handle(), Qt::LeftButton, {}, kInfoButton);
    }
    SplashWindow &shownPanel()
    {
        clickInfo();
        EXPECT_TRUE(frmSplash.exists() && frmSplash.window().isVisible());
        return frmSplash.window();
    }
    static QWindow *on(SplashWindow &panel) { return panel.windowHandle(); }
    static void key(SplashWindow &panel, int qtKey, const QString &text)
    {
        QKeyEvent down(QEvent::KeyPress, qtKey, {}, text);
        QCoreApplication::sendEvent(&panel, &down);
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(AboutPanel, LivesHiddenFromStartThenShownThenAbsentAndIsMadeAnewEachTime)
{
    load();
    ASSERT_TRUE(frmSplash.exists()) << "the load step creates the panel";
    EXPECT_FALSE(frmSplash.window().isVisible());

    SplashWindow &first = shownPanel();
    EXPECT_EQ(first.geometry(), QRect(0, 0, 152, 290));
    EXPECT_TRUE(first.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(first.windowType(), Qt::Tool);
    first.move(300, 200);
    first.label("Label1", 0).setCaption("changed");

    clickInfo();
    EXPECT_FALSE(frmSplash.exists()) << "the second click destroys it";
    flushDeletes();

    SplashWindow &second = shownPanel();
    EXPECT_EQ(second.geometry(), QRect(0, 0, 152, 290)) << "placed again";
    EXPECT_EQ(second.label("Label1", 0).caption(), QString::fromUtf8(links::kSecondCredit))
        << "nothing of the earlier window survives";
}

TEST_F(AboutPanel, MovingTheMainWindowLeavesThePanelWhereItIs)
{
    load();
    SplashWindow &panel = shownPanel();
    window->move(0, 0);
    EXPECT_EQ(panel.pos(), QPoint(0, 0));
    EXPECT_TRUE(panel.isVisible());
}

struct Gesture {
    const char *what;
    std::function<void(SplashWindow &)> act;
    bool closes;
};

TEST_F(AboutPanel, CloseGesturesCloseAndPressesOnItsContentDoNot)
{
    const Gesture gestures[] = {
        {"left press on a free spot closes before the release",
         [](SplashWindow &p) { QTest::mousePress(on(p), Qt::LeftButton, {}, kFreeSpot); }, true},
        {"right press on a free spot does nothing at the press",
         [](SplashWindow &p) { QTest::mousePress(on(p), Qt::RightButton, {}, kFreeSpot); }, false},
        {"right click on a free spot",
         [](SplashWindow &p) { QTest::mouseClick(on(p), Qt::RightButton, {}, kFreeSpot); }, true},
        {"a character key", [](SplashWindow &p) { key(p, Qt::Key_A, "a"); }, true},
        {"Escape yields a character too", [](SplashWindow &p) { key(p, Qt::Key_Escape, "\x1b"); }, true},
        {"an arrow key yields none", [](SplashWindow &p) { key(p, Qt::Key_Left, {}); }, false},
        {"a function key yields none", [](SplashWindow &p) { key(p, Qt::Key_F5, {}); }, false},
        {"click on the close strip",
         [](SplashWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kCloseStrip); }, true},
        {"click on a credit", [](SplashWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kCredit0); }, false},
        {"click on the other credit",
         [](SplashWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kCredit1); }, false},
        {"click on the logo", [](SplashWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kLogo); }, false},
        {"press on a link", [](SplashWindow &p) { QTest::mousePress(on(p), Qt::LeftButton, {}, kLink0); }, false},
        {"click on the switch", [](SplashWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kSwitch); }, false},
    };
    for (const auto &g : gestures) {
        SCOPED_TRACE(g.what);
        load();
        SplashWindow &panel = shownPanel();
        g.act(panel);
        EXPECT_EQ(!frmSplash.exists(), g.closes);
        if (frmSplash.exists())
            frmSplash.unload();
        releaseAllButtons(handle());
        window.reset();
        flushDeletes();
    }
}

TEST_F(AboutPanel, LinksOpenTheirAddressesAndKeepThePanelOpen)
{
    load();
    SplashWindow &panel = shownPanel();
    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kLink0);
    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kLink1);
    EXPECT_EQ(shell.opened, (QStringList{links::kMakerAddress, links::kPartnerAddress}));
    EXPECT_TRUE(frmSplash.exists() && panel.isVisible());
}

TEST_F(AboutPanel, LinksAndLogoShowTheHandEverythingElseTheArrow)
{
    load();
    SplashWindow &panel = shownPanel();
    const QPoint hand(12, 9);
    for (QPoint p : {kLink0, kLink1, kLogo}) {
        QTest::mouseMove(on(panel), p);
        EXPECT_EQ(panel.cursor().shape(), Qt::BitmapCursor) << p.x() << "," << p.y();
        EXPECT_EQ(panel.cursor().hotSpot(), hand);
    }
    for (QPoint p : {kCredit0, kSwitch, kCloseStrip, kFreeSpot}) {
        QTest::mouseMove(on(panel), p);
        EXPECT_EQ(panel.cursor().shape(), Qt::ArrowCursor) << p.x() << "," << p.y();
    }
}

TEST_F(AboutPanel, TwoClicksOnTheSwitchRestoreStateCaptionAndToolTips)
{
    load();
    SplashWindow &panel = shownPanel();
    auto &caption = panel.label("lblBeschriftung");
    EXPECT_TRUE(module.bBubbleHelp);
    EXPECT_EQ(caption.caption(), "Bubblehelp : ON");

    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kSwitch);
    EXPECT_FALSE(module.bBubbleHelp);
    EXPECT_EQ(caption.caption(), "Bubblehelp : OFF");
    EXPECT_TRUE(window->image("imgPush").toolTipText().isEmpty());

    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kSwitch);
    EXPECT_TRUE(module.bBubbleHelp);
    EXPECT_EQ(caption.caption(), "Bubblehelp : ON");
    EXPECT_EQ(window->image("imgSteuerung", 1).toolTipText(), "Quit");
    EXPECT_TRUE(journal.filter("save:").isEmpty()) << "the flag is stored only at the orderly quit";
}

TEST_F(AboutPanel, AFreshPanelShowsTheCurrentState)
{
    load();
    SplashWindow &panel = shownPanel();
    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kSwitch);
    key(panel, Qt::Key_Space, " ");
    flushDeletes();
    EXPECT_EQ(shownPanel().label("lblBeschriftung").caption(), "Bubblehelp : OFF");
    QTest::mouseClick(on(frmSplash.window()), Qt::LeftButton, {}, kSwitch);
    EXPECT_EQ(frmSplash.window().label("lblBeschriftung").caption(), "Bubblehelp : ON");
    EXPECT_EQ(window->image("imgInfo").toolTipText(), "About Pulsoro");
}

TEST_F(AboutPanel, WithTheMainWindowClosedTheProcessEndsWhenThePanelCloses)
{
    // The event loop's own verdict: 0 when it ended because no window is
    // left on screen, 2 when the fallback timer had to end it.
    const auto runLoop = [](int fallbackMs) {
        QTimer::singleShot(fallbackMs, [] { QCoreApplication::exit(2); });
        return QCoreApplication::exec();
    };
    load();
    SplashWindow &panel = shownPanel();
    QTimer::singleShot(0, [this] { window->close(); });
    EXPECT_EQ(runLoop(300), 2) << "the shown panel keeps the process";
    QTimer::singleShot(0, [&panel] { key(panel, Qt::Key_A, "a"); });
    EXPECT_EQ(runLoop(5000), 0) << "closing the panel ends it";
}

TEST_F(AboutPanel, ClosedByTheWindowManagerItIsDestroyedNotHidden)
{
    load();
    shownPanel().close();
    EXPECT_FALSE(frmSplash.exists());
}

TEST_F(AboutPanel, StoredOffStartsWithoutToolTips)
{
    settings.values[FakeSettingsStore::address("Kelvora", "FoundURL", "BUBB")] = "False";
    load();
    EXPECT_FALSE(module.bBubbleHelp);
    for (int i = 0; i < window->controlCount(); ++i)
        EXPECT_TRUE(window->control(i).toolTipText().isEmpty());
    EXPECT_EQ(shownPanel().label("lblBeschriftung").caption(), "Bubblehelp : OFF");
}

} // namespace
