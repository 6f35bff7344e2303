// The accessible tree of both windows: names, roles, places, the tempo as a
// label's text with an event on every change that is shown, and the press
// action.
#include <algorithm>
#include <vector>

#include <QAccessible>

#include "about/links.h"
#include "support/window_fixture.h"
#include "support/window_geometry.h"

using namespace pulsoro;
using namespace pulsoro::testing;
using namespace pulsoro::testing::geometry;

namespace {

// One event as plain values, copied out because Qt's event object need not outlive the handler
// call. For types that record() does not look into, name and value stay empty.
struct Seen {
    QAccessible::Event type;
    QString name;
    QVariant value;
};

// Qt's update handler is a bare function pointer with no room for a context, so record() finds the
// running test's list through this global. It points into the fixture, owns nothing, and is null
// outside SetUp() to TearDown().
std::vector<Seen> *g_seen = nullptr;

// Stands in for the previous handler and does not pass events on to it.
void record(QAccessibleEvent *event)
{
    if (!g_seen)
        return;
    // Only the events read below are looked into. Asking for the interface
    // of another would have Qt build one and keep it: Qt 6.11 sends
    // ParentChanged from QWidget's constructor, before the control is one,
    // and the tests would then read a plain widget's interface, not what a
    // client sees.
    const QAccessible::Event type = event->type();
    if (type != QAccessible::NameChanged && type != QAccessible::ValueChanged && type != QAccessible::TextUpdated) {
        // The type is still kept, but the empty name lets tests that filter by control name pass
        // over the entry.
        g_seen->push_back({type, QString(), QVariant()});
        return;
    }
    QAccessibleInterface *iface = event->accessibleInterface();
    // Stays an invalid QVariant for NameChanged. The casts below hold because the type is tested
    // first: the event class follows from its type.
    QVariant value;
    if (event->type() == QAccessible::ValueChanged)
        value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
    if (event->type() == QAccessible::TextUpdated)
        value = static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
    // The name is read while the event is being sent, so an entry shows what a client asking at
    // that moment would get, not the name the control has later.
    g_seen->push_back({event->type(), iface ? iface->text(QAccessible::Name) : QString(), value});
}

// Searches direct children and returns the first match, so a second control of the same name would
// go unnoticed. The parent must not be null; no match gives null.
QAccessibleInterface *childNamed(QAccessibleInterface *parent, const QString &name)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (QAccessibleInterface *c = parent->child(i); c && c->text(QAccessible::Name) == name)
            return c;
    return nullptr;
}

// Records accessibility events around a main window test. A test has to create the window, by
// start() or by hand, before mainTree() or anything built on it is used.
class AccessibleTree : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Set before the handler goes in, so that record() has a list from its first event on.
        g_seen = &seen;
        previous = QAccessible::installUpdateHandler(record);
    }
    void TearDown() override
    {
        // Undone in reverse: the handler goes first, then the pointer to the list, and the base
        // class last, so that events sent while it cleans up are not recorded here.
        QAccessible::installUpdateHandler(previous);
        g_seen = nullptr;
        MainWindowFixture::TearDown();
    }

    QAccessibleInterface *mainTree() { return QAccessible::queryAccessibleInterface(window.get()); }

    // A missing control fails the test but does not stop it: null is still returned, and a caller
    // that goes on to use the result should assert on it first.
    QAccessibleInterface *mainChild(const char *name)
    {
        QAccessibleInterface *c = childNamed(mainTree(), QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // The press action animates a click: the release follows a moment
    // later, which this waits for.
    void press(QAccessibleInterface *iface)
    {
        // ASSERT returns from press() alone; the calling test carries on after the failure. The
        // interface passed in must not be null.
        ASSERT_NE(iface->actionInterface(), nullptr) << qPrintable(iface->text(QAccessible::Name));
        // Taken before the action, since the interface may be deleted by it. Afterwards the
        // control is looked up by this id, which yields null once it is gone, and that counts as
        // released.
        const QAccessible::Id id = QAccessible::uniqueId(iface);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press may close the window that held the control.
        EXPECT_TRUE(QTest::qWaitFor(
            [id] {
                QAccessibleInterface *still = QAccessible::accessibleInterface(id);
                return !still || !still->state().pressed;
            },
            2000));
    }

    // An end of -1 stands for the end of the text.
    QString tempoText() { return mainChild("Tempo")->textInterface()->text(0, -1); }

    // Qt delivers accessibility events only while an accessibility bus
    // listens; offscreen there is none. tests/desktop/a11y_session.sh runs
    // this binary again on X with a private bus, where they must arrive.
    bool eventsDelivered()
    {
        // The bridge switches on once it has reached the bus.
        if (qEnvironmentVariableIsSet("PULSORO_A11Y_BUS") &&
            QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            return true;
        // Reached without the variable, or when the wait ran out. Accessibility may be active
        // without the private bus, and then events arrive as well.
        if (QAccessible::isActive())
            return true;
        // With the variable set, an inactive bus is a failure; without it, false merely tells the
        // caller to leave out its event checks.
        EXPECT_FALSE(qEnvironmentVariableIsSet("PULSORO_A11Y_BUS")) << "the accessibility bus is not active";
        return false;
    }

    std::vector<Seen> seen;
    QAccessible::UpdateHandler previous = nullptr;
};

TEST_F(AccessibleTree, MainWindowNamesEveryButtonAndTheDisplayAtTheirPlaces)
{
    start();
    QAccessibleInterface *tree = mainTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Window);

    struct Row {
        const char *name;
        QAccessible::Role role;
        QRect place; // client pixels
    };
    // Looked up by name, so their order is free. As the names differ and the count must agree,
    // finding all five leaves no room for an unlisted child.
    const Row rows[] = {
        {"About Pulsoro", QAccessible::Button, kInfoButton}, {"Quit", QAccessible::Button, kQuitSpot},
        {"Minimize", QAccessible::Button, kMinimizeSpot},    {"Tap", QAccessible::Button, kTapButton},
        {"Tempo", QAccessible::StaticText, kTempoDisplay},
    };
    ASSERT_EQ(tree->childCount(), static_cast<int>(std::size(rows))) << "pictures and sources stay out";
    for (const Row &r : rows) {
        QAccessibleInterface *c = mainChild(r.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->role(), r.role) << r.name;
        // Accessible rectangles are in screen coordinates, hence the mapping of the corner; the
        // size carries over unchanged.
        EXPECT_EQ(c->rect(), QRect(window->mapToGlobal(r.place.topLeft()), r.place.size())) << r.name;
        EXPECT_EQ(c->parent(), tree) << r.name;
        EXPECT_EQ(tree->child(tree->indexOfChild(c)), c) << r.name;
        EXPECT_FALSE(c->state().invisible) << r.name;
        EXPECT_EQ(c->actionInterface() != nullptr, r.role == QAccessible::Button) << r.name;
        EXPECT_EQ(c->valueInterface(), nullptr) << r.name << ": nothing here is a value in a range";
        // Compared as a string_view so that the characters count, not the pointers.
        EXPECT_EQ(c->textInterface() != nullptr, r.name == std::string_view("Tempo")) << r.name;
    }
    // The topmost control under a point answers, as for the mouse.
    const QPoint onInfo = window->mapToGlobal(kOnInfo);
    EXPECT_EQ(tree->childAt(onInfo.x(), onInfo.y()), mainChild("About Pulsoro"));
    const QPoint titleBand = window->mapToGlobal(kOnTitleBand);
    // The title band belongs to the window itself, so no child answers there.
    EXPECT_EQ(tree->childAt(titleBand.x(), titleBand.y()), nullptr);
}

// Taps at these steps of the clock, and the tempo each leaves shown.
struct TapStep {
    // Milliseconds since the step before: 60000 / 500 gives 120 BPM.
    std::uint32_t after;
    const char *shown;
};
// The order matters, as each step starts from what the earlier ones left shown. 60000 / 600 = 100
// and 60000 / 400 = 150 are far enough from the shown tempo to replace it.
const TapStep kTaps[] = {
    {0, "120"}, // the first tap reads 0 BPM: not shown
    {500, "120"}, // 120 BPM: shown, but the text does not change
    {600, "100"}, {610, "100"}, // 98 BPM: within 5 %, not shown
    {400, "150"},
};

TEST_F(AccessibleTree, TempoIsALabelWhoseTextFollowsTheDisplay)
{
    start();
    QAccessibleInterface *display = mainChild("Tempo");
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->state().readOnly);
    EXPECT_EQ(display->actionInterface(), nullptr) << "a label offers no actions";
    // Fetched once and read again after every tap below, so the same interface has to follow the
    // display rather than keep the text it began with.
    QAccessibleTextInterface *text = display->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, -1), "120");
    EXPECT_EQ(text->characterCount(), 3);
    // The start is included and the end is not: 1 to 2 of "120" is "2". A reversed range, or one
    // past the end, gives an empty string.
    EXPECT_EQ(text->text(1, 2), "2");
    EXPECT_EQ(text->text(2, 1), "");
    EXPECT_EQ(text->text(5, 9), "");
    EXPECT_EQ(text->selectionCount(), 0);
    for (const TapStep &s : kTaps) {
        clock.now += s.after;
        click(kOnTap);
        EXPECT_EQ(text->text(0, -1), s.shown);
        EXPECT_EQ(display->text(QAccessible::Name), "Tempo") << "the name says what it is, whatever it shows";
    }
}

TEST_F(AccessibleTree, EveryChangeOfTheShownTempoIsAnnounced)
{
    // Asked before anything is started, as the skip leaves the test at once. A failure noted
    // inside eventsDelivered() still counts.
    if (!eventsDelivered())
        GTEST_SKIP() << "no accessibility bus: run by desktop.accessible_events";
    start();
    for (const TapStep &s : kTaps) {
        clock.now += s.after;
        click(kOnTap);
    }
    std::vector<QVariant> announced;
    for (const Seen &e : seen) {
        if (e.name != "Tempo")
            continue;
        EXPECT_NE(e.type, QAccessible::ValueChanged) << "the tempo is no value in a range";
        if (e.type == QAccessible::TextUpdated)
            announced.push_back(e.value);
    }
    // Five taps leave 120, 120, 100, 100, 150 shown, so the text changes twice. An event for an
    // unchanged text would add an entry and fail here.
    EXPECT_EQ(announced, (std::vector<QVariant>{QStringLiteral("100"), QStringLiteral("150")}));
}

TEST_F(AccessibleTree, PressingTapMeasuresATapAndMinimizeMinimizes)
{
    start();
    QAccessibleInterface *tap = mainChild("Tap");
    ASSERT_NE(tap, nullptr);
    press(tap);
    // press() has waited for the first release, so the clock moves between two complete taps:
    // 60000 / 600 = 100 BPM.
    clock.now += 600;
    press(tap);
    EXPECT_EQ(tempoText(), "100");
    // Two readings for each tap.
    EXPECT_EQ(clock.readings, 4) << "two taps, each released before the next";

    press(mainChild("Minimize"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->isMinimized(); }, 2000));
    EXPECT_EQ(process.ends, 0);
}

// The show-menu action is what a right click does, for those who cannot
// make one: Tap's opens the wave chooser, once the caller has its answer.
TEST_F(AccessibleTree, TapsShowMenuActionOpensTheChooserAsARightPressDoes)
{
    start();
    QAccessibleInterface *tap = mainChild("Tap");
    ASSERT_NE(tap, nullptr);
    QAccessibleActionInterface *actions = tap->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Lists compare in order, so press has to come first.
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}));
    for (const char *other : {"Minimize", "Quit", "About Pulsoro"})
        EXPECT_EQ(mainChild(other)->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()})
            << other;

    actions->doAction(QAccessibleActionInterface::showMenuAction());
    // Checked before the event loop runs again: doAction() has returned, and the chooser may open
    // only from the loop, which the next line runs.
    EXPECT_TRUE(dialog.shown.empty()) << "the modal chooser waits for the caller's answer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.shown.empty(); }, 2000));
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(clock.readings, 0) << "no tap was measured";
    EXPECT_EQ(tempoText(), "120");
}

// A dialog that, while it shows, is asked for the chooser again, as a
// screen reader may do.
class AskingAgainDialog : public FakeFileDialog {
public:
    // Has to be set before the chooser opens; showOpen() uses it unchecked.
    QAccessibleActionInterface *actions = nullptr;
    std::optional<QString> showOpen(QWidget *parent, const OpenDialogOptions &options) override
    {
        // The list is still empty during the first call, as the base class is called last. The
        // second request is therefore made from inside the first chooser.
        if (shown.empty()) {
            actions->doAction(QAccessibleActionInterface::showMenuAction());
            // The action is carried out later, from the event loop, so the loop must run here,
            // while this dialog still counts as open, for a second chooser to have its chance.
            QTest::qWait(100);
        }
        return FakeFileDialog::showOpen(parent, options);
    }
};

TEST_F(AccessibleTree, WhileTheChooserIsOpenTheShowMenuActionDoesNothing)
{
    AskingAgainDialog asking;
    // Built by hand instead of through start(), to put the asking dialog in place of the fixture's
    // own.
    window = std::make_unique<MainWindow>(
        MainWindowServices{clock, asking, messageBox, settings, windowText, process, player}, aboutPanel);
    window->start();
    QAccessibleInterface *tap = mainChild("Tap");
    ASSERT_NE(tap, nullptr);
    asking.actions = tap->actionInterface();
    asking.actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asking.shown.empty(); }, 2000));
    // Gives a request put off until the first chooser closed time to show itself before the count.
    QTest::qWait(100);
    EXPECT_EQ(asking.shown.size(), 1u) << "no second chooser from inside the first";
}

TEST_F(AccessibleTree, PressingQuitEndsTheProgram)
{
    start();
    press(mainChild("Quit"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return process.ends == 1; }, 2000));
}

TEST_F(AccessibleTree, AboutPanelNamesItsLinksSwitchAndCredits)
{
    start();
    press(mainChild("About Pulsoro"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return aboutPanel.exists() && aboutPanel.isShown(); }, 2000));
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(&aboutPanel.window());
    ASSERT_NE(panel, nullptr);

    struct Row {
        const char *name;
        QAccessible::Role role;
    };
    const Row rows[] = {
        {"Kelvora", QAccessible::Graphic},
        {links::kPartnerCaption, QAccessible::Link},
        {"Bubblehelp : ON", QAccessible::Button},
        {"Close", QAccessible::Button},
        {links::kMakerCaption, QAccessible::Link},
        {links::kAuthorCredit, QAccessible::StaticText},
        {links::kSecondCredit, QAccessible::StaticText},
    };
    ASSERT_EQ(panel->childCount(), static_cast<int>(std::size(rows)));
    for (const Row &r : rows) {
        QAccessibleInterface *c = childNamed(panel, QString::fromUtf8(r.name));
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->role(), r.role) << r.name;
        // A picture or a text may have an action interface here as long as it lists no actions.
        EXPECT_EQ(c->actionInterface() && !c->actionInterface()->actionNames().isEmpty(),
                  r.role == QAccessible::Button || r.role == QAccessible::Link)
            << r.name;
    }
    EXPECT_TRUE(childNamed(panel, QString::fromLatin1(links::kMakerCaption))->state().linked);

    press(childNamed(panel, QStringLiteral("Bubblehelp : ON")));
    // The press renames the button, so it must be found again under its new name.
    QAccessibleInterface *toggled = childNamed(panel, QStringLiteral("Bubblehelp : OFF"));
    ASSERT_NE(toggled, nullptr);
    // Without a listening bus this one check is left out and the rest of the test still runs.
    if (eventsDelivered()) {
        const bool announced = std::any_of(seen.begin(), seen.end(), [](const Seen &e) {
            return e.type == QAccessible::NameChanged && e.name == "Bubblehelp : OFF";
        });
        EXPECT_TRUE(announced);
    }

    press(childNamed(panel, QString::fromLatin1(links::kMakerCaption)));
    EXPECT_EQ(shell.opened, QStringList{QString::fromLatin1(links::kMakerAddress)});

    press(childNamed(panel, QStringLiteral("Close")));
    // Needs no wait of its own: press() has run the event loop until the button was released or
    // gone.
    EXPECT_FALSE(aboutPanel.exists());
}

TEST_F(AccessibleTree, AControlsBubbleHelpIsItsDescription)
{
    start();
    // The description follows the switch at run time, so the control is asked again after each
    // change.
    window->setToolTips(true);
    EXPECT_FALSE(mainChild("Tap")->text(QAccessible::Description).isEmpty());
    window->setToolTips(false);
    EXPECT_TRUE(mainChild("Tap")->text(QAccessible::Description).isEmpty());
}

} // namespace
