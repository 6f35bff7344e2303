#include "platform/bus_probe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QtGlobal>

namespace pulsoro::bus {

namespace {

// The child tells the parent each bus before it asks it, one line a bus: a
// letter for the kind, then the address. "." once all have answered.
struct Kind {
    char letter;
    const char *name;
    const char *variable; // what takes it out of Qt's reach
};
constexpr Kind kKinds[] = {{'s', "session bus", "DBUS_SESSION_BUS_ADDRESS"},
                           {'l', "accessibility bus launcher", "AT_SPI_BUS_ADDRESS"},
                           {'a', "accessibility bus", "AT_SPI_BUS_ADDRESS"}};

// Connects and says hello, as Qt does; null when nothing listens there,
// which Qt then finds as quickly. Whatever answers but not as a bus (a
// refusal, garbage, a flood) ends the child: the bus is named as one that
// did not answer. Never closed: the child ends with _exit.
DBusConnection *hello(int out, char kind, const std::string &address)
{
    dprintf(out, "%c%s\n", kind, address.c_str());
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *bus = dbus_connection_open_private(address.c_str(), &error);
    if (bus && !dbus_bus_register(bus, &error))
        ::_exit(1);
    return bus;
}

// Where the session bus's launcher says the accessibility bus is, without
// starting a launcher; empty when there is none.
std::string launchersAddress(int out, const std::string &session, DBusConnection *bus)
{
    dprintf(out, "l%s\n", session.c_str());
    DBusMessage *call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    dbus_message_set_auto_start(call, false);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, DBUS_TIMEOUT_INFINITE, &error);
    const char *address = nullptr;
    return reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) ? address : "";
}

// The address at-spi's launcher leaves on the X screen's root window, which Qt's
// X platform reads.
std::string rootWindowAddress()
{
    int number = 0;
    xcb_connection_t *x = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(x))
        return {};
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (; screens.rem > 1 && number > 0; --number)
        xcb_screen_next(&screens);
    auto *atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, 10, "AT_SPI_BUS"), nullptr);
    auto *value = atom && atom->atom ? xcb_get_property_reply(x, xcb_get_property(x, 0, screens.data->root, atom->atom,
                                                                                  XCB_ATOM_STRING, 0, 1024), nullptr)
                                     : nullptr;
    return value ? std::string(static_cast<const char *>(xcb_get_property_value(value)),
                               std::size_t(xcb_get_property_value_length(value)))
                 : "";
}

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

struct Child {
    pid_t pid;
    std::string said;
};

} // namespace

void dropSilentBuses(int boundMs)
{
    // Qt 6's bus waits (seen in 6.4 and 6.8); other majors are left alone.
    if (std::strncmp(qVersion(), "6.", 2) != 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    std::string session = variable("DBUS_SESSION_BUS_ADDRESS");
    if (const std::string runtime = variable("XDG_RUNTIME_DIR"); session.empty() && !runtime.empty()) {
        // libdbus's own fall-back: the user's socket there.
        struct stat st {};
        const std::string path = runtime + "/bus";
        if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) {
            char *escaped = dbus_address_escape_value(path.c_str());
            session = std::string("unix:path=") + escaped;
            dbus_free(escaped);
        }
    }
    const std::string accessibility = variable("AT_SPI_BUS_ADDRESS"), platform = variable("QT_QPA_PLATFORM");
    const bool onX = platform.empty() ? !variable("DISPLAY").empty() && variable("WAYLAND_DISPLAY").empty()
                                      : platform.rfind("xcb", 0) == 0;

    std::vector<Child> children;
    std::vector<pollfd> pipes;
    const auto start = [&](const std::function<void(int)> &ask) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ask(ends[1]);
            dprintf(ends[1], ".\n");
            ::_exit(0);
        }
        ::close(ends[1]);
        if (pid < 0)
            return void(::close(ends[0])); // no child to spare: Qt asks unchecked
        children.push_back({pid, {}});
        pipes.push_back({ends[0], POLLIN, 0});
    };
    if (!session.empty())
        start([&](int out) {
            DBusConnection *bus = hello(out, 's', session);
            if (const std::string launched = bus && accessibility.empty() ? launchersAddress(out, session, bus) : "";
                !launched.empty())
                hello(out, 'a', launched);
        });
    if (!accessibility.empty())
        start([&](int out) { hello(out, 'a', accessibility); });
    else if (onX)
        start([&](int out) {
            if (const std::string address = rootWindowAddress(); !address.empty())
                hello(out, 'a', address);
        });

    for (std::size_t open = pipes.size(); open > 0;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (::poll(pipes.data(), pipes.size(), int(left.count())) < 0 && errno != EINTR))
            break;
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            char part[512];
            const ssize_t n = pipes[i].fd >= 0 && pipes[i].revents ? ::read(pipes[i].fd, part, sizeof part) : -2;
            if (n > 0 && children[i].said.size() < 65536) {
                children[i].said.append(part, std::size_t(n));
            } else if (n == 0 || (n == -1 && errno != EINTR)) {
                ::close(pipes[i].fd);
                pipes[i].fd = -1; // poll passes it over
                --open;
            }
        }
    }

    std::set<std::string> said;
    for (std::size_t i = 0; i < children.size(); ++i) {
        ::kill(children[i].pid, SIGKILL);
        while (::waitpid(children[i].pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (pipes[i].fd >= 0)
            ::close(pipes[i].fd);
        // Stuck or ended early: the last bus it named did not answer.
        const std::string &lines = children[i].said;
        const std::size_t end = lines.rfind('\n');
        const std::size_t begin = end == std::string::npos ? 0 : lines.rfind('\n', end - 1) + 1;
        if (end == std::string::npos || lines[begin] == '.')
            continue;
        for (const Kind &kind : kKinds)
            if (kind.letter == lines[begin] && said.insert(lines.substr(begin, end - begin)).second) {
                std::fprintf(stderr, "pulsoro: the %s at %s did not answer within %d ms; starting without it\n",
                             kind.name, lines.substr(begin + 1, end - begin - 1).c_str(), boundMs);
                setenv(kind.variable, kNoBusAddress, 1);
            }
    }
}

} // namespace pulsoro::bus
