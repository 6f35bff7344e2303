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

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// In a child: names the bus on the pipe to the parent ("s", "l" or "a" for
// the session bus, the accessibility bus launcher or its bus, then the
// address), then connects and says hello as Qt does. Null when nothing
// listens there, which Qt finds as quickly; anything else that is not a
// bus's answer (a refusal, garbage, a flood) ends the child, and the parent
// names the bus as one that did not answer.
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
// starting one; empty when there is none.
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

// The address the launcher leaves on the X screen's root window, which Qt's
// X platform reads too.
std::string rootWindowAddress()
{
    int number = 0;
    xcb_connection_t *x = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(x))
        return xcb_disconnect(x), std::string();
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (; screens.rem > 1 && number > 0; --number)
        xcb_screen_next(&screens);
    auto *atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, 10, "AT_SPI_BUS"), nullptr);
    auto *value =
        atom && atom->atom
            ? xcb_get_property_reply(
                  x, xcb_get_property(x, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr)
            : nullptr;
    std::string address;
    if (value)
        address.assign(static_cast<const char *>(xcb_get_property_value(value)),
                       std::size_t(xcb_get_property_value_length(value)));
    std::free(atom);
    std::free(value);
    xcb_disconnect(x);
    return address;
}

} // namespace

void dropSilentBuses(int boundMs)
{
    // Qt 6's bus waits (seen in 6.4 and 6.8); other majors are left alone.
    if (std::strncmp(qVersion(), "6.", 2) != 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    std::string session = variable("DBUS_SESSION_BUS_ADDRESS");
    struct stat st {};
    const std::string runtime = variable("XDG_RUNTIME_DIR"), runtimeBus = runtime + "/bus"; // libdbus's fall-back
    if (session.empty() && !runtime.empty() && ::stat(runtimeBus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_uid == ::getuid()) {
        char *escaped = dbus_address_escape_value(runtimeBus.c_str());
        session = std::string("unix:path=") + escaped;
        dbus_free(escaped);
    }
    const std::string accessibility = variable("AT_SPI_BUS_ADDRESS"), platform = variable("QT_QPA_PLATFORM");
    const bool onX = platform.empty() ? !variable("DISPLAY").empty() && variable("WAYLAND_DISPLAY").empty()
                                      : platform.rfind("xcb", 0) == 0;

    // A child for each way Qt reaches a bus, all asked at once; each says on
    // its pipe which bus it asks next, and "." once all have answered.
    std::vector<pid_t> children;
    std::vector<pollfd> pipes;
    std::vector<std::string> said;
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
        children.push_back(pid);
        pipes.push_back({ends[0], POLLIN, 0});
        said.emplace_back();
    };
    if (!session.empty())
        start([&](int out) {
            DBusConnection *bus = hello(out, 's', session);
            if (const std::string launched = bus && accessibility.empty() ? launchersAddress(out, session, bus) : "";
                !launched.empty())
                hello(out, 'a', launched);
        });
    // The root window is read here: an X server that does not answer holds
    // Qt anyway, and most have nothing there, which spares a child.
    if (const std::string named = accessibility.empty() && onX ? rootWindowAddress() : accessibility; !named.empty())
        start([&](int out) { hello(out, 'a', named); });

    for (std::size_t open = pipes.size(); open > 0;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (::poll(pipes.data(), pipes.size(), int(left.count())) < 0 && errno != EINTR))
            break;
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            char part[512];
            const ssize_t n = pipes[i].fd >= 0 && pipes[i].revents ? ::read(pipes[i].fd, part, sizeof part) : -2;
            if (n > 0 && said[i].size() < 65536)
                said[i].append(part, std::size_t(n));
            // Done once it says so: its end is not waited for.
            if (n == 0 || (n == -1 && errno != EINTR) || (n > 0 && ("\n" + said[i]).ends_with("\n.\n"))) {
                ::close(pipes[i].fd);
                pipes[i].fd = -1; // poll passes it over
                --open;
            }
        }
    }

    std::set<std::string> told;
    for (std::size_t i = 0; i < children.size(); ++i) {
        ::kill(children[i], SIGKILL);
        while (::waitpid(children[i], nullptr, 0) < 0 && errno == EINTR) {
        }
        if (pipes[i].fd >= 0)
            ::close(pipes[i].fd);
        // Stuck or ended early: the last bus it named did not answer.
        const std::size_t end = said[i].rfind('\n');
        const std::size_t begin = end == std::string::npos ? 0 : said[i].rfind('\n', end - 1) + 1;
        const std::string line = end == std::string::npos ? "." : said[i].substr(begin, end - begin);
        if (line == "." || !told.insert(line).second)
            continue;
        const bool sessionBus = line[0] == 's';
        std::fprintf(stderr, "pulsoro: the %s at %s did not answer within %d ms; starting without it\n",
                     sessionBus       ? "session bus"
                     : line[0] == 'l' ? "accessibility bus launcher"
                                      : "accessibility bus",
                     line.c_str() + 1, boundMs);
        setenv(sessionBus ? "DBUS_SESSION_BUS_ADDRESS" : "AT_SPI_BUS_ADDRESS", kNoBusAddress, 1);
    }
}

} // namespace pulsoro::bus
