// A thousand openings and closings of the about panel leave nothing behind;
// under the sanitizer build LeakSanitizer checks the memory at exit.
#include <QApplication>

#include "support/window_fixture.h"

using namespace pulsoro::testing;

namespace {

using AboutSoak = MainWindowFixture;

TEST_F(AboutSoak, OpeningAndClosingAThousandTimesLeavesNoWindowBehind)
{
    start();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    cycleAboutPanel(1000, [](int) {});
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore - 1) << "the hidden panel of the start is gone too";
}

} // namespace
