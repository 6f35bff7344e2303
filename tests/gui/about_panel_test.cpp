/*
 * Drives the about panel with synthetic mouse and key events and checks when it exists, where it
 * stands and what it shows. A test calls start(), then shownPanel(), which clicks the info spot of
 * the main window and hands back the panel's window; later events go to that window. The fixture's
 * aboutPanel outlives the windows it makes, so it is what a test asks once a gesture may have
 * closed one. A reference from shownPanel() is good only until its panel closes.
 */
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "about/links.h"
#include "support/window_fixture.h"
#include "support/window_geometry.h"

using namespace pulsoro;
using namespace pulsoro::testing;

namespace {

using namespace pulsoro::testing::geometry;

class AboutPanelTest : public MainWindowFixture {
protected:
    // The same click opens and closes: it shows a hidden or absent panel and destroys a shown one.
    void clickInfo() { QTest::mouseClick(handle(), Qt::LeftButton, {}, kOnInfo); }
    // Call it only while no panel is on screen, as the click would close a shown one. EXPECT is
    // used because gtest's ASSERT macros return without a value, which a function returning a
    // reference cannot do.
    AboutWindow &shownPanel()
    {
        clickInfo();
        EXPECT_TRUE(aboutPanel.exists() && aboutPanel.window().isVisible());
        return aboutPanel.window();
    }
    // Mouse events sent to the native window, not to a child widget, let Qt find the control under
    // the point, as with a real click.
    static QWindow *on(AboutWindow &panel) { return panel.windowHandle(); }
    // Sends the press straight to the panel, whatever has the focus, and returns once it is
    // handled. The text is passed separately because it decides the outcome: a key with text
    // closes the panel, one with empty text does not.
    static void key(AboutWindow &panel, int qtKey, const QString &text)
    {
        QKeyEvent down(QEvent::KeyPress, qtKey, {}, text);
        QCoreApplication::sendEvent(&panel, &down);
    }
    // What a text control of the panel shows.
    static QString textAt(AboutWindow &panel, QPoint at)
    {
        // childAt() gives null where there is no child; both casts then give null too, and the
        // test fails below with the point.
        QWidget *control = panel.childAt(at);
        if (auto *label = qobject_cast<QLabel *>(control))
            return label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            return button->text();
        ADD_FAILURE() << "no text at " << at.x() << "," << at.y();
        return {};
    }
    // Objects given to deleteLater() are freed only when their DeferredDelete event is delivered,
    // which needs help here as no event loop runs; nullptr means for every receiver.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(AboutPanelTest, LivesHiddenFromStartThenShownThenAbsentAndIsMadeAnewEachTime)
{
    start();
    ASSERT_TRUE(aboutPanel.exists()) << "the start creates the panel";
    EXPECT_FALSE(aboutPanel.window().isVisible());

    AboutWindow &first = shownPanel();
    EXPECT_EQ(first.geometry(), QRect(QPoint(0, 0), kAboutShown));
    EXPECT_TRUE(first.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(first.windowType(), Qt::Tool);
    // The move and the changed caption mark this window: were it merely hidden and shown again,
    // the checks on the second one would find them.
    first.move(300, 200);
    qobject_cast<QLabel *>(first.childAt(kOnCredit0))->setText("changed");

    clickInfo();
    EXPECT_FALSE(aboutPanel.exists()) << "the second click destroys it";
    flushDeletes();

    AboutWindow &second = shownPanel();
    EXPECT_EQ(second.geometry(), QRect(QPoint(0, 0), kAboutShown)) << "placed again";
    EXPECT_EQ(textAt(second, kOnCredit0), QString::fromUtf8(links::kSecondCredit))
        << "nothing of the earlier window survives";
}

TEST_F(AboutPanelTest, MovingTheMainWindowLeavesThePanelWhereItIs)
{
    start();
    AboutWindow &panel = shownPanel();
    window->move(0, 0);
    EXPECT_EQ(panel.pos(), QPoint(0, 0));
    EXPECT_TRUE(panel.isVisible());
}

// `closes` tells whether the panel must be gone as soon as `act` returns, with no event loop run
// in between.
struct Gesture {
    const char *what;
    std::function<void(AboutWindow &)> act;
    bool closes;
};

TEST_F(AboutPanelTest, CloseGesturesCloseAndPressesOnItsContentDoNot)
{
    const Gesture gestures[] = {
        {"left press on a free spot closes before the release",
         [](AboutWindow &p) { QTest::mousePress(on(p), Qt::LeftButton, {}, kOnAboutGround); }, true},
        {"right press on a free spot does nothing at the press",
         [](AboutWindow &p) { QTest::mousePress(on(p), Qt::RightButton, {}, kOnAboutGround); }, false},
        {"right click on a free spot",
         [](AboutWindow &p) { QTest::mouseClick(on(p), Qt::RightButton, {}, kOnAboutGround); }, true},
        {"a character key", [](AboutWindow &p) { key(p, Qt::Key_A, "a"); }, true},
        {"Escape yields a character too", [](AboutWindow &p) { key(p, Qt::Key_Escape, "\x1b"); }, true},
        {"an arrow key yields none", [](AboutWindow &p) { key(p, Qt::Key_Left, {}); }, false},
        {"a function key yields none", [](AboutWindow &p) { key(p, Qt::Key_F5, {}); }, false},
        {"click on the close strip",
         [](AboutWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kOnCloseStrip); }, true},
        {"click on a credit", [](AboutWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kOnCredit0); }, false},
        {"click on the other credit", [](AboutWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kOnCredit1); },
         false},
        {"click on the logo", [](AboutWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kOnLogo); }, false},
        {"press on a link", [](AboutWindow &p) { QTest::mousePress(on(p), Qt::LeftButton, {}, kOnLink0); }, false},
        {"click on the switch", [](AboutWindow &p) { QTest::mouseClick(on(p), Qt::LeftButton, {}, kOnSwitch); }, false},
    };
    // Every gesture gets its own start and panel, so one that closes the panel cannot affect the
    // next.
    for (const auto &g : gestures) {
        SCOPED_TRACE(g.what);
        start();
        AboutWindow &panel = shownPanel();
        g.act(panel);
        EXPECT_EQ(!aboutPanel.exists(), g.closes);
        if (aboutPanel.exists())
            aboutPanel.close();
        // Some gestures only press, so the button is still down. The release goes through the main
        // window's handle and must come before the window is reset.
        releaseAllButtons(handle());
        window.reset();
        flushDeletes();
    }
}

TEST_F(AboutPanelTest, LinksOpenTheirAddressesAndKeepThePanelOpen)
{
    start();
    AboutWindow &panel = shownPanel();
    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kOnLink0);
    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kOnLink1);
    // Comparing the whole list also checks the order, and that each click opened its address just
    // once.
    EXPECT_EQ(shell.opened, (QStringList{links::kMakerAddress, links::kPartnerAddress}));
    EXPECT_TRUE(aboutPanel.exists() && panel.isVisible());
}

TEST_F(AboutPanelTest, LinksAndLogoShowTheHandEverythingElseTheArrow)
{
    start();
    AboutWindow &panel = shownPanel();
    const QPoint hand(12, 9);
    for (QPoint p : {kOnLink0, kOnLink1, kOnLogo}) {
        QTest::mouseMove(on(panel), p);
        // Qt reports BitmapCursor for any cursor made from an image, so the hot spot is checked as
        // well to tell the hand.
        EXPECT_EQ(on(panel)->cursor().shape(), Qt::BitmapCursor) << p.x() << "," << p.y();
        EXPECT_EQ(on(panel)->cursor().hotSpot(), hand);
    }
    for (QPoint p : {kOnCredit0, kOnSwitch, kOnCloseStrip, kOnAboutGround}) {
        QTest::mouseMove(on(panel), p);
        EXPECT_EQ(on(panel)->cursor().shape(), Qt::ArrowCursor) << p.x() << "," << p.y();
    }
}

TEST_F(AboutPanelTest, TwoClicksOnTheSwitchRestoreStateCaptionAndToolTips)
{
    start();
    AboutWindow &panel = shownPanel();
    EXPECT_TRUE(aboutPanel.bubbleHelp());
    EXPECT_EQ(textAt(panel, kOnSwitch), "Bubblehelp : ON");

    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kOnSwitch);
    EXPECT_FALSE(aboutPanel.bubbleHelp());
    EXPECT_EQ(textAt(panel, kOnSwitch), "Bubblehelp : OFF");
    EXPECT_TRUE(controlAt(kOnTap)->toolTip().isEmpty());

    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kOnSwitch);
    EXPECT_TRUE(aboutPanel.bubbleHelp());
    EXPECT_EQ(textAt(panel, kOnSwitch), "Bubblehelp : ON");
    EXPECT_EQ(controlAt(kOnQuit)->toolTip(), "Quit");
    EXPECT_TRUE(journal.filter("save:").isEmpty()) << "the flag is stored only at the orderly quit";
}

TEST_F(AboutPanelTest, AFreshPanelShowsTheCurrentState)
{
    start();
    AboutWindow &panel = shownPanel();
    QTest::mouseClick(on(panel), Qt::LeftButton, {}, kOnSwitch);
    // A space is a character too, so this closes the panel; `panel` must not be used after it.
    key(panel, Qt::Key_Space, " ");
    flushDeletes();
    EXPECT_EQ(textAt(shownPanel(), kOnSwitch), "Bubblehelp : OFF");
    QTest::mouseClick(on(aboutPanel.window()), Qt::LeftButton, {}, kOnSwitch);
    EXPECT_EQ(textAt(aboutPanel.window(), kOnSwitch), "Bubblehelp : ON");
    EXPECT_EQ(controlAt(kOnInfo)->toolTip(), "About Pulsoro");
}

TEST_F(AboutPanelTest, WithTheMainWindowClosedTheProcessEndsWhenThePanelCloses)
{
    // The event loop's own verdict: 0 when it ended because no window is
    // left on screen, 2 when the fallback timer had to end it.
    const auto runLoop = [](int fallbackMs) {
        QTimer::singleShot(fallbackMs, [] { QCoreApplication::exit(2); });
        return QCoreApplication::exec();
    };
    start();
    AboutWindow &panel = shownPanel();
    // Queued, so that the close happens inside exec(): the end of the last window can only end a
    // loop that is running.
    QTimer::singleShot(0, [this] { window->close(); });
    EXPECT_EQ(runLoop(300), 2) << "the shown panel keeps the process";
    QTimer::singleShot(0, [&panel] { key(panel, Qt::Key_A, "a"); });
    EXPECT_EQ(runLoop(5000), 0) << "closing the panel ends it";
}

TEST_F(AboutPanelTest, ClosedByTheWindowManagerItIsDestroyedNotHidden)
{
    start();
    shownPanel().close();
    EXPECT_FALSE(aboutPanel.exists());
}

TEST_F(AboutPanelTest, StoredOffStartsWithoutToolTips)
{
    // Must be stored before start(), after which the flag is already expected to be off.
    settings.values[FakeSettingsStore::address("Kelvora", "FoundURL", "BUBB")] = "False";
    start();
    EXPECT_FALSE(aboutPanel.bubbleHelp());
    for (QWidget *control : window->findChildren<QWidget *>())
        EXPECT_TRUE(control->toolTip().isEmpty());
    EXPECT_EQ(textAt(shownPanel(), kOnSwitch), "Bubblehelp : OFF");
}

} // namespace
