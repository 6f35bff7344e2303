// Writes both windows, at rest and with each button held, as PNG files into
// the folder given, for comparing two builds pixel for pixel. The presses go
// through the window system's events, so that any build of the windows can
// be shot the same way; QT_SCALE_FACTOR=2 gives the large pictures.
//
//   window_shots FOLDER
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWindow>

#include "support/fake_services.h"

using namespace pulsoro;
using namespace pulsoro::testing;

namespace {

struct Shooter : FakeServices {
    QDir folder;

    bool save(QWidget &w, const char *name)
    {
        const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        const bool ok = w.grab().toImage().save(path);
        std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
        return ok;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_shots FOLDER\n");
        return 2;
    }
    Shooter s;
    s.folder = QDir(QString::fromLocal8Bit(argv[1]));
    s.folder.mkpath(QStringLiteral("."));
    s.clock.now = 100'000;
    bool ok = true;

    const MainWindowServices services = s.mainWindowServices();

    // Each button held, in a window of its own: its release acts wherever
    // the pointer is (minimize, quit, the panel).
    const struct {
        const char *name;
        QPoint at;
    } held[] = {
        {"main-tap-pressed", {60, 190}},
        {"main-info-pressed", {100, 150}},
        {"main-minimize-pressed", {163, 45}},
        {"main-quit-pressed", {182, 66}},
    };
    for (const auto &h : held) {
        MainWindow window(services, s.aboutPanel);
        window.start();
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, h.at);
        ok &= s.save(window, h.name);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, h.at);
        s.aboutPanel.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MainWindow window(services, s.aboutPanel);
    window.start();
    QWindow *handle = window.windowHandle();
    ok &= s.save(window, "main-rest");
    // After an info click the rest picture stays in the info button.
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(100, 150));
    s.aboutPanel.close();
    ok &= s.save(window, "main-after-info");

    // Two taps 500 ms apart: the display reads 120 again; a third at 400 ms
    // makes it 150.
    for (std::uint32_t at : {200'000u, 200'500u, 200'900u}) {
        s.clock.now = at;
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(60, 190));
    }
    ok &= s.save(window, "main-tempo-150");

    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(100, 150));
    if (!s.aboutPanel.isShown()) {
        std::fprintf(stderr, "the about panel did not open\n");
        return 1;
    }
    ok &= s.save(s.aboutPanel.window(), "about-rest");
    QWindow *panel = s.aboutPanel.window().windowHandle();
    // The switch, clicked: bubble help off.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 170));
    ok &= s.save(s.aboutPanel.window(), "about-bubble-help-off");
    return ok ? 0 : 1;
}
