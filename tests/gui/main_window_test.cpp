#include <iterator>
#include <map>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>

#include "skin/layouts.h"
#include "skin/tempo_display.h"
#include "support/window_fixture.h"
#include "support/window_geometry.h"

using namespace pulsoro;
using namespace pulsoro::testing;
namespace pic = skin::pictures;

namespace {

using namespace pulsoro::testing::geometry;
const QRect kWholeClient(QPoint(0, 0), kMainClient);

class MainWindow : public MainWindowFixture {
protected:
    // The rectangle of the push button outside the info button, as a mask.
    static bool outsideInfo(int x, int y) { return !kInfoButton.contains(x, y); }

    // Whether the push area shows the given picture, apart from the info
    // button and the tempo digits' rows.
    bool pushShows(const QImage &expected)
    {
        const QImage got = shown(kTapButton);
        for (int y = 0; y < kTapButton.height(); ++y)
            for (int x = 0; x < kTapButton.width(); ++x) {
                // The grabbed image starts at the tap button's corner, while the excluded
                // rectangles are in window coordinates, so the offset is added before they are
                // asked.
                const QPoint p = kTapButton.topLeft() + QPoint(x, y);
                if (kInfoButton.contains(p) || kTempoDisplay.contains(p))
                    continue;
                if (got.pixel(x, y) != expected.pixel(x, y))
                    return false;
            }
        return true;
    }

    // Whether the tap button shows its lit picture (a tap is held).
    bool tapLit() { return pushShows(picture(pic::kTapPressed)); }

    // The digits the display shows.
    QString tempoShown()
    {
        auto *display = dynamic_cast<skin::TempoDisplay *>(controlAt(kOnTempo));
        EXPECT_NE(display, nullptr);
        return display ? display->text() : QString();
    }

    // A tap the given tempo after the previous one (0: after a long pause).
    void tapAt(int bpm)
    {
        clock.now += bpm ? 60000 / bpm : 70000;
        click(kOnTap);
    }

    // Sent directly to the window, so focus plays no part and the auto-repeat flag can be set by
    // hand.
    void key(QEvent::Type type, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false)
    {
        QKeyEvent e(type, Qt::Key_Space, mods, QStringLiteral(" "), autoRepeat);
        QCoreApplication::sendEvent(window.get(), &e);
    }
};

TEST_F(MainWindow, StartNamesTheWindowReadsSettingsAndCentresIt)
{
    start();
    EXPECT_EQ(windowText.texts, QStringList{"Pulsoro!"});
    EXPECT_EQ(journal.mid(0, 2), (QStringList{"get: LastPath", "get: BUBB"}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), kMainClient);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowType(), Qt::Window);
    const QRect screen = window->screen()->geometry();
    EXPECT_EQ(window->pos(), QPoint(screen.x() + (screen.width() - 198) / 2, screen.y() + (screen.height() - 230) / 2));
}

TEST_F(MainWindow, ItsIconIsDrawnAtEachSizeADesktopAsksFor)
{
    start();
    const QIcon icon = window->windowIcon();
    const QList<QSize> sizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    EXPECT_EQ(icon.availableSizes(), sizes);
    ASSERT_EQ(std::size(pic::kWindowIcons), std::size_t(sizes.size()));
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // Each size is its own picture, not another one scaled.
        const QImage drawn = QImage(QString::fromLatin1(pic::kWindowIcons[i])).convertToFormat(QImage::Format_ARGB32);
        const QImage given = icon.pixmap(sizes[i], 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(given, drawn) << pic::kWindowIcons[i];
    }
}

TEST_F(MainWindow, AtRestTheWindowIsTheSkinWithOneHundredTwentyOnTheDisplay)
{
    start();
    EXPECT_EQ(tempoShown(), "120");
    const QImage skinShown = shown(kWholeClient);
    const QImage skin = crop(pic::kMainSkin, kWholeClient);
    for (int y = 0; y < 230; ++y) {
        for (int x = 0; x < 198; ++x) {
            if (!kTempoDisplay.contains(x, y)) {
                ASSERT_EQ(skinShown.pixel(x, y), skin.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_NE(shown(kTempoDisplay), crop(pic::kMainSkin, kTempoDisplay)) << "the digits are drawn";
}

TEST_F(MainWindow, TapShowsThePressedPicturesAndReleaseRestoresTheSkin)
{
    start();
    press(kOnTap);
    EXPECT_TRUE(tapLit());
    EXPECT_EQ(shown(kInfoButton), picture(pic::kInfoRest)) << "the info button stays visible over the lit tap button";
    release(kOnTap);
    EXPECT_TRUE(pushShows(crop(pic::kMainSkin, kTapButton)));
    EXPECT_EQ(shown(kInfoButton), crop(pic::kMainSkin, kInfoButton));

    // A click of the info button while Space holds a tap ends in its rest
    // look over the lit tap button.
    key(QEvent::KeyPress);
    press(kOnInfo);
    EXPECT_EQ(shown(kInfoButton), picture(pic::kInfoPressed));
    release(kOnInfo);
    aboutPanel.close();
    EXPECT_EQ(shown(kInfoButton), picture(pic::kInfoRest));
    EXPECT_TRUE(tapLit());
    key(QEvent::KeyRelease);
    EXPECT_EQ(shown(kInfoButton), crop(pic::kMainSkin, kInfoButton));
}

TEST_F(MainWindow, InfoButtonShowsPressedThenRestPictureAndLeavesTheTapUnlit)
{
    start();
    press(kInfoButton.center());
    EXPECT_EQ(shown(kInfoButton), picture(pic::kInfoPressed));
    EXPECT_FALSE(tapLit());
    release(kInfoButton.center());
    EXPECT_EQ(shown(kInfoButton), picture(pic::kInfoRest));
    EXPECT_TRUE(pushShows(crop(pic::kMainSkin, kTapButton)));
    EXPECT_EQ(clock.readings, 0) << "a press on the info button never taps";
}

struct HotSpotCase {
    const char *what;
    QPoint at;
    const char *pressedPicture; // nullptr: nothing changes
};

TEST_F(MainWindow, HotSpotsShowTheirPressedPictureWhereTheyAreTopmost)
{
    const HotSpotCase cases[] = {
        {"minimize", kOnMinimize, pic::kMinimizePressed},
        {"quit", kOnQuit, pic::kQuitPressed},
        {"the pixel both share belongs to quit", kQuitSpot.topLeft(), pic::kQuitPressed},
        {"the window buttons outside both hot spots", kOnWindowButtons, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        const QPoint before = window->pos();
        const int endsBefore = process.ends;
        press(c.at);
        if (c.pressedPicture)
            EXPECT_EQ(shown(kWindowButtons), picture(c.pressedPicture));
        else
            EXPECT_EQ(shown(kWindowButtons), crop(pic::kMainSkin, kWindowButtons));
        if (!c.pressedPicture) {
            moveTo(c.at + QPoint(-30, 20));
            release(c.at + QPoint(-30, 20));
            EXPECT_EQ(window->pos(), before) << "neither acts nor drags";
            EXPECT_EQ(process.ends, endsBefore);
            EXPECT_FALSE(window->isMinimized());
        }
        releaseAllButtons(handle());
        window.reset();
    }
}

TEST_F(MainWindow, MinimizeActsOnReleaseWhereverThePointerIs)
{
    start();
    press(kOnMinimize, Qt::RightButton);
    moveTo(QPoint(20, 200));
    release(QPoint(20, 200), Qt::RightButton);
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(shown(kWindowButtons), crop(pic::kMainSkin, kWindowButtons)) << "the pressed look is gone";
    EXPECT_EQ(process.ends, 0);
}

TEST_F(MainWindow, QuitStopsPlaybackWritesSettingsUnloadsAndEnds)
{
    settings.values[FakeSettingsStore::address("Kelvora", "FoundURL", "LastPath")] = "/music";
    start();
    journal.clear();
    player.steps.clear();
    press(kOnQuit);
    moveTo(QPoint(100, 20));
    release(QPoint(100, 20));
    EXPECT_EQ(journal, (QStringList{"player: stop", "player: close", "save: LastPath=/music", "save: BUBB=True",
                                    "flush", "player: stop", "player: close", "end"}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindow, ClosingByAnotherRouteStopsPlaybackAndWritesNoSettings)
{
    start();
    journal.clear();
    window->close();
    EXPECT_EQ(journal, (QStringList{"player: stop", "player: close"}));
}

TEST_F(MainWindow, DraggingTheBackgroundKeepsTheGrabbedPointUnderThePointer)
{
    start();
    const QPoint start = window->pos();
    press(kOnTitleBand);
    moveTo(kOnTitleBand + QPoint(25, 40));
    EXPECT_EQ(window->pos(), start + QPoint(25, 40));
    release(kOnTitleBand);

    // Bare skin below the device drags too, and nothing limits the position.
    const QPoint bare(8, 222);
    press(bare);
    moveTo(bare + QPoint(-300, -500));
    EXPECT_EQ(window->pos(), start + QPoint(-275, -460));
    release(bare);
    moveTo(bare + QPoint(10, 10));
    EXPECT_EQ(window->pos(), start + QPoint(-275, -460)) << "the drag ends with the release";
}

// Under a compositing window manager a move takes effect a moment later;
// until then the window system reports the pointer relative to the window's
// old place. Such an event must not carry the window further than the
// pointer went.
TEST_F(MainWindow, DragFollowsThePointerWhileAMoveIsStillOnItsWay)
{
    start();
    const QPoint start = window->pos();
    press(kOnTitleBand);
    const auto moveEvent = [this](QPoint global, QPoint windowAt) {
        QMouseEvent e(QEvent::MouseMove, QPointF(global - windowAt), QPointF(global - windowAt), QPointF(global),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &e);
    };
    const QPoint grabbed = start + kOnTitleBand;
    moveEvent(grabbed + QPoint(-5, -3), start);
    EXPECT_EQ(window->pos(), start + QPoint(-5, -3));
    moveEvent(grabbed + QPoint(-10, -6), start); // the first move is not in place yet
    EXPECT_EQ(window->pos(), start + QPoint(-10, -6));
    moveEvent(grabbed + QPoint(-15, -9), start + QPoint(-10, -6));
    EXPECT_EQ(window->pos(), start + QPoint(-15, -9));
    release(kOnTitleBand);
}

TEST_F(MainWindow, OnlyTheLeftButtonAloneDrags)
{
    start();
    const QPoint start = window->pos();
    press(kOnTitleBand, Qt::RightButton);
    moveTo(kOnTitleBand + QPoint(30, 30));
    release(kOnTitleBand + QPoint(30, 30), Qt::RightButton);
    EXPECT_EQ(window->pos(), start) << "right button";

    press(kOnTitleBand, Qt::LeftButton);
    press(kOnTitleBand, Qt::RightButton);
    moveTo(kOnTitleBand + QPoint(30, 30));
    EXPECT_EQ(window->pos(), start) << "left and right together";
}

TEST_F(MainWindow, PressesOnTheDigitsNeitherTapNorDrag)
{
    start();
    const QPoint start = window->pos();
    press(kOnTempo);
    moveTo(kOnTempo + QPoint(30, 20));
    release(kOnTempo + QPoint(30, 20));
    EXPECT_EQ(window->pos(), start);
    EXPECT_EQ(clock.readings, 0);
    // The tap button is on top where the two share rows.
    const QRect shared = kTapButton & kTempoDisplay;
    ASSERT_FALSE(shared.isEmpty());
    press(QPoint(shared.center().x() - 20, shared.center().y()));
    EXPECT_TRUE(tapLit());
}

TEST_F(MainWindow, TapsMeasureFromTheSecondReadingOfThePreviousTap)
{
    start();
    const auto tapAt = [&](std::uint32_t first, std::uint32_t second) {
        clock.queued = {first, second};
        click(kOnTap);
    };
    tapAt(100'000, 100'002);
    EXPECT_EQ(tempoShown(), "120") << "the first tap measures from clock 0: tempo 0 stays hidden";
    tapAt(100'502, 100'600); // 500 ms: 120, the same text
    EXPECT_EQ(tempoShown(), "120");
    // 400 ms after the second reading: 150. From the first it would be 498
    // ms, 120 again, and stay hidden.
    tapAt(101'000, 101'000);
    EXPECT_EQ(tempoShown(), "150");
    tapAt(101'000 + 70'000, 0); // a long pause gives 0, shown after 150
    EXPECT_EQ(tempoShown(), "0");
    EXPECT_EQ(clock.readings, 8) << "two readings per tap";
}

TEST_F(MainWindow, TapWithinOneClockTickIsNotMeasured)
{
    start();
    clock.queued = {100'000, 100'000, 100'500, 100'500};
    click(kOnTap);
    click(kOnTap);
    clock.queued = {100'500};
    press(kOnTap); // 0 ms after the previous reading
    EXPECT_TRUE(tapLit()) << "held all the same";
    release(kOnTap);
    EXPECT_FALSE(tapLit());
    EXPECT_EQ(tempoShown(), "120");
    EXPECT_EQ(clock.readings, 5);
    // The next tap is timed from the one before the unmeasured one.
    clock.now = 100'900;
    click(kOnTap);
    EXPECT_EQ(tempoShown(), "150");
}

TEST_F(MainWindow, LargeTempoStaysInsideTheDisplay)
{
    start();
    clock.queued = {100'000, 100'000, 100'001, 100'001};
    click(kOnTap);
    click(kOnTap);
    EXPECT_EQ(tempoShown(), "60000");
    const QImage all = shown(kWholeClient);
    const QImage skin = crop(pic::kMainSkin, kWholeClient);
    for (int y = 0; y < 230; ++y) {
        for (int x = 0; x < 198; ++x) {
            if (!kTempoDisplay.contains(x, y)) {
                ASSERT_EQ(all.pixel(x, y), skin.pixel(x, y)) << "the label does not grow: " << x << "," << y;
            }
        }
    }
}

TEST_F(MainWindow, EveryPressOfADoubleClickIsATap)
{
    start();
    clock.queued = {100'000, 100'000, 100'250, 100'250};
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, kOnTap);
    EXPECT_EQ(clock.readings, 4);
    EXPECT_FALSE(tapLit());
}

TEST_F(MainWindow, WhileATapIsHeldOtherPressesCountForNothing)
{
    start();
    press(kOnTap);
    press(kOnTap, Qt::RightButton);
    press(kOnTap, Qt::MiddleButton);
    EXPECT_EQ(clock.readings, 2);
    EXPECT_TRUE(dialog.shown.empty()) << "no chooser while a tap is held";
    EXPECT_TRUE(player.steps.empty());
    release(kOnTap, Qt::MiddleButton);
    EXPECT_FALSE(tapLit()) << "any release ends the tap";
}

TEST_F(MainWindow, MiddlePressDoesNothingAndReleaseWithoutPressIsHarmless)
{
    start();
    click(kOnTap, Qt::MiddleButton);
    release(kOnTap);
    EXPECT_EQ(clock.readings, 0);
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_FALSE(tapLit());
}

TEST_F(MainWindow, RightPressOpensTheChooser)
{
    start();
    player.steps.clear();
    click(kOnTap, Qt::RightButton);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].dialogTitle, "Load WaveFile");
    EXPECT_EQ(player.steps, (QStringList{"stop", "close"}));
    EXPECT_EQ(clock.readings, 0);
}

// A chooser shown in a window of its own under the pointer, cancelled after
// the pointer went onto it; the window opens a menu of its own, as the views
// of Qt's dialog do.
class ChooserWithAMenu : public IFileDialog {
public:
    explicit ChooserWithAMenu(QStringList &journal) : journal_(journal)
    {
        window.resize(200, 100);
        window.setContextMenuPolicy(Qt::CustomContextMenu);
        menu.addAction(QStringLiteral("Rename"));
        QObject::connect(&window, &QWidget::customContextMenuRequested, &window,
                         [this](QPoint at) { menu.popup(window.mapToGlobal(at)); });
    }

    std::optional<QString> showOpen(QWidget *, const OpenDialogOptions &) override
    {
        journal_ << "chooser";
        window.show();
        QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, QPoint(50, 50));
        QTest::mouseMove(window.windowHandle(), QPoint(60, 50));
        window.hide();
        return std::nullopt;
    }

    QWidget window;
    QMenu menu;

private:
    QStringList &journal_;
};

// Where context-menu events go, in the journal: the main window or the
// chooser.
class ContextMenuWatch : public QObject {
public:
    ContextMenuWatch(QStringList &journal, const QWidget &main, const QWidget &chooser)
        : journal_(journal), main_(main), chooser_(chooser)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(receiver);
        if (event->type() != QEvent::ContextMenu || !widget)
            return false;
        const QString entry = widget->window() == &main_      ? "context menu in the main window"
                              : widget->window() == &chooser_ ? "context menu in the chooser"
                                                              : "context menu elsewhere";
        // An ignored event goes on to the parents: one entry for it.
        if (journal_.isEmpty() || journal_.last() != entry)
            journal_ << entry;
        return false;
    }

private:
    QStringList &journal_;
    const QWidget &main_;
    const QWidget &chooser_;
};

// Qt follows a right press with a context-menu event: it must be over
// before the chooser's loop runs. Qt 6.4 and 6.8 send it to the pressed
// widget even then; Qt 6.11 sends it to the widget the pointer last moved
// on, the chooser, whose menu then takes the next click.
TEST_F(MainWindow, TheChooserOpensOnceQtIsDoneWithTheRightPress)
{
    QStringList order;
    ChooserWithAMenu chooser(order);
    window = std::make_unique<pulsoro::MainWindow>(
        MainWindowServices{clock, chooser, messageBox, settings, windowText, process, player}, aboutPanel);
    window->start();
    ContextMenuWatch watch(order, *window, chooser.window);

    // The pointer moves onto the button before the press, as a user's does:
    // Qt 6.11 sends the context-menu event to the widget it last moved on.
    moveTo(kOnTap + QPoint(1, 1));
    press(kOnTap, Qt::RightButton);
    EXPECT_EQ(order, (QStringList{"context menu in the main window", "chooser"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened after the chooser";
    click(kOnTap);
    EXPECT_EQ(clock.readings, 2) << "the first click after the chooser is a tap";
    // A menu the fault left open would take the next test's clicks.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

TEST_F(MainWindow, SpaceTapsWithAnyModifierAndAutoRepeatCountsForNothing)
{
    start();
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier},
                                       Qt::KeyboardModifiers{Qt::ControlModifier}}) {
        const int before = clock.readings;
        clock.now += 1000;
        key(QEvent::KeyPress, mods);
        EXPECT_TRUE(tapLit());
        // X11 repeats a held key as release and press pairs.
        for (int i = 0; i < 5; ++i) {
            key(QEvent::KeyRelease, mods, true);
            key(QEvent::KeyPress, mods, true);
        }
        EXPECT_TRUE(tapLit()) << "still held";
        key(QEvent::KeyRelease, mods);
        EXPECT_TRUE(pushShows(crop(pic::kMainSkin, kTapButton)));
        EXPECT_EQ(clock.readings - before, 2) << "one tap";
    }
}

TEST_F(MainWindow, ToolTipsOnSetTheFiveHintsAndOffSweepsBothWindows)
{
    start();
    const struct {
        QPoint at;
        const char *hint;
    } hints[] = {
        {kOnTap, "Left button or space -> 'klick', right button -> select wavfile"},
        {kOnMinimize, "Minimize"},
        {kOnQuit, "Quit"},
        {kOnTempo, "Current beats per minute"},
        {kOnInfo, "About Pulsoro"},
    };
    for (const auto &h : hints)
        EXPECT_EQ(controlAt(h.at)->toolTip(), h.hint);
    int withTips = 0;
    for (QWidget *control : window->findChildren<QWidget *>())
        withTips += !control->toolTip().isEmpty();
    EXPECT_EQ(withTips, 5);

    QWidget *credit = aboutPanel.window().childAt(kOnCredit0);
    ASSERT_NE(credit, nullptr);
    credit->setToolTip("stray");
    window->setToolTips(false);
    for (QWidget *control : window->findChildren<QWidget *>())
        EXPECT_TRUE(control->toolTip().isEmpty());
    EXPECT_TRUE(credit->toolTip().isEmpty());
}

} // namespace

namespace {

// A repaint of part of the window shows there what a full repaint shows,
// whatever the display reads: the tempo label is left out of repaints that
// miss its digits, and must never be left out of one that touches them.
TEST_F(MainWindow, PartialRepaintsMatchTheFullPicture)
{
    start();
    const QRect regions[] = {kTempoDisplay, kTapButton, kTapButton & kTempoDisplay, QRect(kOnTempo, QSize(30, 20)),
                             kWholeClient};
    click(kOnTap); // the first tap reads 0 BPM: "120" stays
    for (int bpm : {120, 60000, 0, 8, 1000}) {
        tapAt(bpm);
        const QString caption = tempoShown();
        ASSERT_EQ(caption, QString::number(bpm));
        const QImage full = shown(kWholeClient);
        for (const QRect &r : regions) {
            QImage part(kMainClient, QImage::Format_RGB32);
            part.fill(Qt::magenta);
            window->render(&part, r.topLeft(), QRegion(r)); // the region lands at the offset
            EXPECT_EQ(part.copy(r), full.copy(r))
                << caption.toStdString() << " in " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        }
    }
}

// What the window paints, frame by frame.
class FrameLog : public QObject {
public:
    QStringList log;
    std::map<QObject *, QString> names;
    // Paints wholly inside it are left out: the strip of the display that
    // the tap button overlaps is repainted with the button, without digits.
    QRect ignored;

private:
    bool inside(QObject *o, const QRegion &region) const
    {
        // A paint region is in the widget's own coordinates; adding pos() turns it into window
        // coordinates, in which the ignored rectangle is given. This holds for direct children of
        // the window.
        return ignored.contains(region.translated(static_cast<QWidget *>(o)->pos()).boundingRect());
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Qt sends UpdateRequest to the top-level window to start a repaint pass, so it marks
        // where one frame ends and the next begins.
        if (e->type() == QEvent::UpdateRequest)
            log << "frame";
        else if (e->type() == QEvent::Paint && names.count(o) && !inside(o, static_cast<QPaintEvent *>(e)->region()))
            log << names[o];
        // False lets the event go on to its receiver; the filter only watches.
        return false;
    }
};

// A press that changes the tempo shows the pressed button in one frame and
// the new digits in the next: the button does not wait for the text.
TEST_F(MainWindow, ANewTempoIsPaintedInTheFrameAfterThePressedButton)
{
    start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (std::uint32_t after : {0u, 500u}) {
        clock.now += after;
        click(kOnTap);
    }
    QCoreApplication::processEvents();
    FrameLog frames;
    QWidget *tap = controlAt(kOnTap);
    QWidget *digits = controlAt(kOnTempo);
    frames.names = {{tap, "tap"}, {digits, "digits"}};
    frames.ignored = kTapButton & kTempoDisplay;
    for (QObject *o :
         {static_cast<QObject *>(window.get()), static_cast<QObject *>(tap), static_cast<QObject *>(digits)})
        o->installEventFilter(&frames);

    clock.now += 400;
    press(kOnTap);
    EXPECT_EQ(tempoShown(), "150") << "the text changes at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.log.count("frame") >= 2 && frames.log.contains("digits"); }, 2000));
    EXPECT_EQ(frames.log.mid(0, 4), (QStringList{"frame", "tap", "frame", "digits"}));
    release(kOnTap);
}

// What reaches the screen after each change of the display, with and without
// a pressed picture changing with it, is what a full repaint shows.
TEST_F(MainWindow, TheScreenShowsEveryNewTempoWhole)
{
    start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto onScreen = [&] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Taps whose tempo is shown: 0, then 120, 8, 60000, 0, 1000, 100, 150 BPM.
    for (std::uint32_t after : {0u, 500u, 7500u, 1u, 70000u, 60u, 600u, 400u}) {
        clock.now += after;
        press(kOnTap);
        EXPECT_EQ(onScreen(), shown(kWholeClient)) << tempoShown().toStdString() << " pressed";
        release(kOnTap);
        EXPECT_EQ(onScreen(), shown(kWholeClient)) << tempoShown().toStdString() << " released";
    }
    EXPECT_EQ(tempoShown(), "150");
}

// Counts the tooltip requests a window gets.
class ToolTipRequests : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        count += e->type() == QEvent::ToolTip;
        return false;
    }
};

// The pointer resting on the tap button while the about panel is the
// active window: the tap button's hint shows with bubble help on, and no
// hint shows with it off.
TEST_F(MainWindow, ToolTipsShowAlsoWhileAnotherWindowIsActive)
{
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    aboutPanel.show();
    QWidget *panel = &aboutPanel.window();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel; }));
    ASSERT_FALSE(window->isActiveWindow());
    ToolTipRequests requests;
    window->installEventFilter(&requests);

    const QPoint overPush(40, 200);
    ASSERT_EQ(controlAt(overPush), controlAt(kOnTap));
    QToolTip::hideText();
    moveTo(overPush - QPoint(3, 3));
    moveTo(overPush);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), "Left button or space -> 'klick', right button -> select wavfile");

    window->setToolTips(false);
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    const int before = requests.count;
    moveTo(overPush + QPoint(3, 3));
    moveTo(overPush);
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count > before; }, 5000)) << "the pointer rested";
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(QApplication::activeWindow(), panel);
    aboutPanel.close();
}

} // namespace
