// Pulsoro: a tap-tempo meter. Creates the main window with the real platform
// services, runs its load step and dispatches events until the program ends.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <xcb/xcb.h>

#include "about/about_panel.h"
#include "app/command_line.h"
#include "app/qt_translations.h"
#include "app/traces.h"
#include "platform/bus_probe.h"
#include "platform/clock.h"
#include "platform/paint_thread.h"
#include "platform/qt_services.h"
#include "platform/standard_descriptors.h"
#include "platform/time_bounds.h"
#include "platform/x11_hints.h"
#include "settings/ini_store.h"
#include "sound/player.h"
#include "tempo/main_window.h"

namespace {

bool xServerReachable()
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    const bool ok = c && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

// The about panel's place and the drag of the main window need the program
// to place its own windows, which Wayland does not allow: on a Wayland
// session with XWayland, run on X unless the user chose a platform.
void preferX11()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return;
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *display = std::getenv("DISPLAY");
    if (wayland && *wayland && display && *display && xServerReachable())
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Qt aborts when it cannot reach a display; say so plainly instead.
bool displayReachable()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string_view(platform) != "xcb")
        return true; // the user chose another platform; let Qt decide
    if (std::getenv("WAYLAND_DISPLAY") && !(platform && *platform))
        return true;
    return xServerReachable();
}

// When the X server goes away, Qt says so and calls exit(1), which runs the
// static teardown while the sound and file threads still work; they then
// meet freed objects. End at once instead, as the orderly quit does.
// Qt 6's xcb plugin words it so (seen on 6.4 and 6.8); the text is all there
// is to tell, and tests/hardening/x_server_loss_test.sh checks it on each Qt.
QtMessageHandler qtMessages = nullptr;
void endOnLostDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qtMessages)
        qtMessages(type, context, message);
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// Qt takes any number it can parse as the scale factor: at zero it shows
// nothing, and a negative one crashes its painting. Such a factor, or text
// that is no number, is dropped before Qt reads it.
// Seen on Qt 6.4 and 6.8; tests/x11/scale_factor_test.sh checks each Qt.
void dropInvalidScaleFactor()
{
    const char *value = std::getenv("QT_SCALE_FACTOR");
    if (!value || !*value)
        return;
    char *end = nullptr;
    const double factor = std::strtod(value, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end != value && end && *end == '\0' && std::isfinite(factor) && factor > 0)
        return;
    std::fprintf(stderr, "pulsoro: QT_SCALE_FACTOR=\"%s\" is not a positive number; ignored, using 1\n", value);
    unsetenv("QT_SCALE_FACTOR");
}

} // namespace

int main(int argc, char **argv)
{
    pulsoro::openStandardDescriptors();
    if (const auto status = pulsoro::answerInfoArguments(argc, argv))
        return *status;
    preferX11();
    if (!displayReachable()) {
        const char *display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "pulsoro: no display to show the window on (%s).\n"
                     "Start it from a desktop session, or under a virtual X server:\n"
                     "  xvfb-run -a %s\n",
                     display && *display ? "cannot connect to DISPLAY" : "DISPLAY is not set", argv[0]);
        return 1;
    }

    dropInvalidScaleFactor();
    pulsoro::bus::dropSilentBuses(pulsoro::bounds::kBusAnswerMs);
    qtMessages = qInstallMessageHandler(endOnLostDisplay);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pulsoro"));
    // Ties the windows to the installed desktop entry (Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.kelvora.Pulsoro"));
    pulsoro::loadQtTranslations();
    pulsoro::useDetectableAutoRepeat();
    pulsoro::paintWithoutNewThreads();

    pulsoro::BootClock clock;
    pulsoro::sound::Player player;
    pulsoro::QtFileDialog dialog;
    pulsoro::QtMessageBox messageBox;
    pulsoro::settings::IniSettingsStore settings;
    pulsoro::QtWindowText windowText;
    pulsoro::QtShell shell;
    // The sound output is torn down before the event loop ends, while the
    // sound server's callbacks can still be answered.
    pulsoro::QtProcess process([&player] { player.shutdown(); });

    pulsoro::TracingPlayer tracingPlayer(player);
    const bool traceSound = pulsoro::traceEnabled("PULSORO_TRACE_SOUND");
    if (pulsoro::traceEnabled("PULSORO_TRACE_INPUT"))
        pulsoro::installInputTrace();

    pulsoro::IWavePlayer &sound = traceSound ? static_cast<pulsoro::IWavePlayer &>(tracingPlayer) : player;
    pulsoro::AboutPanel aboutPanel(shell);
    pulsoro::MainWindow window({clock, dialog, messageBox, settings, windowText, process, sound}, aboutPanel);
    window.setTapTrace(pulsoro::traceEnabled("PULSORO_TRACE_TAPS"));
    window.start();

    const int status = QApplication::exec();
    player.shutdown();
    // End here, without the toolkit's static teardown: the sound server
    // library can still deliver a notice while Qt frees its connection, and
    // that aborts the process. Everything worth keeping is written by now.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}
