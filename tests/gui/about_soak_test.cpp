// A thousand openings and closings of the about panel leave nothing behind;
// under the sanitizer build LeakSanitizer checks the memory at exit.
#include <QApplication>
#include <QKeyEvent>

#include "support/window_fixture.h"

using namespace pulsoro::testing;

namespace {

using AboutSoak = MainWindowFixture;

TEST_F(AboutSoak, OpeningAndClosingAThousandTimesLeavesNoWindowBehind)
{
    load();
    const QPoint info(103, 154);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    for (int i = 0; i < 1000; ++i) {
        QTest::mouseClick(handle(), Qt::LeftButton, {}, info); // opens
        ASSERT_TRUE(aboutPanel.window().isVisible()) << "cycle " << i;
        // Closed from inside its own handler, by a key on the panel.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, {}, QStringLiteral("x"));
        QCoreApplication::sendEvent(&aboutPanel.window(), &key);
        ASSERT_FALSE(aboutPanel.exists()) << "cycle " << i;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore - 1) << "the hidden panel of the start is gone too";
}

} // namespace
