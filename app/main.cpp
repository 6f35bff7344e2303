// Pulsoro: a tap-tempo meter. Creates the main window with the real platform
// services, runs its load step and dispatches events until the program ends.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QVersionNumber>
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

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool xServerReachable()
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    const bool ok = c && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

// Whether a compositor takes connections at WAYLAND_DISPLAY: a name in the
// runtime folder, or a path. A socket left by one that has gone does not.
bool waylandAnswers(const std::string &display)
{
    const std::string path = display[0] == '/' ? display : variable("XDG_RUNTIME_DIR") + "/" + display;
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool accepts = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return accepts;
}

// Picks the display Qt starts on, as Qt would but without its abort; empty
// when there is one, else why not. The about panel's place and the drag of
// the main window need the program to place its own windows, which Wayland
// does not allow: with XWayland there, X is used unless the user chose.
std::string chooseDisplay(const std::string &platform)
{
    const std::string wayland = variable("WAYLAND_DISPLAY"), display = variable("DISPLAY");
    const bool waylandLive = !wayland.empty() && waylandAnswers(wayland);
    if (!wayland.empty() && !waylandLive)
        unsetenv("WAYLAND_DISPLAY"); // a stale name: as if it were not set
    const std::string noWayland =
        wayland.empty() ? "WAYLAND_DISPLAY is not set" : "no compositor answers at WAYLAND_DISPLAY=" + wayland;
    const auto noX = [&]() -> std::string {
        if (display.empty())
            return "DISPLAY is not set";
        return xServerReachable() ? "" : "cannot connect to DISPLAY=" + display;
    };
    if (platform.find(';') != std::string::npos)
        return {}; // a list to try: Qt's to decide
    if (platform.rfind("wayland", 0) == 0 && wayland.empty()) // libwayland's default name
        return waylandAnswers("wayland-0") ? "" : "WAYLAND_DISPLAY is not set, and nothing answers at wayland-0";
    if (platform.rfind("wayland", 0) == 0)
        return waylandLive ? "" : noWayland;
    if (platform.rfind("xcb", 0) == 0)
        return noX();
    if (!platform.empty())
        return {}; // another platform: whether it starts, Qt says
    const std::string why = noX();
    if (why.empty() && !wayland.empty())
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (why.empty() || waylandLive)
        return {};
    return wayland.empty() ? why : why + ", and " + noWayland;
}

void sayNoDisplay(const std::string &platform, const std::string &why, const char *program)
{
    if (!platform.empty()) {
        std::fprintf(stderr, "pulsoro: the platform chosen in QT_QPA_PLATFORM=\"%s\" cannot start (%s)\n",
                     platform.c_str(), why.c_str());
        return;
    }
    std::fprintf(stderr,
                 "pulsoro: no display to show the window on (%s).\n"
                 "Start it from a desktop session, or under a virtual X server:\n"
                 "  xvfb-run -a %s\n",
                 why.c_str(), program);
}

// Qt's messages while QApplication is made are held: when no platform
// starts, Qt ends with a fatal message and an abort (a core dump), after
// lines about plugins and reinstalling; our one line says it instead.
// Otherwise they are passed on once it is made. Qt 6's abort (seen in 6.4
// and 6.8); under another major Qt's own messages stay.
struct HeldMessage {
    QtMsgType type;
    const char *category;
    QString text;
};
std::vector<HeldMessage> *heldMessages = nullptr;
std::mutex heldLock; // Qt's threads may speak too
std::string chosenPlatform;
const char *programName = "pulsoro";

// When the X server goes away, Qt says so and calls exit(1), which runs the
// static teardown while the sound and file threads still work; they then
// meet freed objects. End at once instead, as the orderly quit does.
// Qt 6's xcb plugin words it so (seen on 6.4 and 6.8); the text is all there
// is to tell, and tests/hardening/x_server_loss_test.sh checks it on each Qt.
QtMessageHandler qtMessages = nullptr;
void takeQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (std::lock_guard lock(heldLock); heldMessages) {
        if (type == QtFatalMsg) {
            sayNoDisplay(chosenPlatform, "Qt could not start it", programName);
            std::fflush(nullptr);
            std::_Exit(1);
        }
        return heldMessages->push_back({type, context.category, message});
    }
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
    programName = argv[0];
    chosenPlatform = variable("QT_QPA_PLATFORM");
    if (const std::string why = chooseDisplay(chosenPlatform); !why.empty()) {
        sayNoDisplay(chosenPlatform, why, argv[0]);
        return 1;
    }

    dropInvalidScaleFactor();
    pulsoro::bus::dropSilentBuses(pulsoro::bounds::kBusAnswerMs);
    qtMessages = qInstallMessageHandler(takeQtMessage);
    std::vector<HeldMessage> held;
    if (std::strncmp(qVersion(), "6.", 2) == 0)
        heldMessages = &held;
    QApplication app(argc, argv);
    {
        const std::lock_guard lock(heldLock);
        heldMessages = nullptr;
    }
    // What Qt has left of the arguments is none of its options: refused in
    // our words alone.
    if (const auto status = pulsoro::refuseUnknownArguments(argc, argv)) {
        // Qt 6.8 and later: QApplication's platform services start a D-Bus
        // call whose watcher only the event loop frees. Nothing of ours exists yet.
        if (QLibraryInfo::version() >= QVersionNumber(6, 8)) {
            std::fflush(nullptr);
            std::_Exit(*status);
        }
        return *status;
    }
    for (const HeldMessage &message : held)
        takeQtMessage(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category), message.text);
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
