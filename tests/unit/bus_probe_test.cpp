// The start-up's bus check against real D-Bus daemons of the test's own
// (dbus-daemon, at-spi2-core's launcher) and against sockets that take the
// connection and then misbehave: what it leaves for Qt in the address
// variables and what it says. The real program with such buses is in
// tests/hardening/stalled_bus_test.sh.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/bus_probe.h"
#include "support/stderr_capture.h"

namespace pulsoro::bus {
namespace {

constexpr int kBoundMs = 300;

// A process of the test's own, killed with the test.
class Process {
public:
    explicit Process(pid_t pid = -1) : pid_(pid) {}
    ~Process()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    pid_t pid() const { return pid_; }
    void stop() const { ::kill(pid_, SIGSTOP); }

private:
    pid_t pid_;
};

// A dbus-daemon listening at the given address; its pid.
pid_t startDaemon(const std::string &listen)
{
    const std::string command = "dbus-daemon --session --fork --print-pid=1 --address='" + listen + "'";
    FILE *out = ::popen(command.c_str(), "r");
    char line[64] = {};
    const bool read = out && std::fgets(line, sizeof line, out);
    if (out)
        ::pclose(out);
    return read ? std::atoi(line) : -1;
}

// A listener at fd that takes every connection and treats it with behave.
pid_t serve(int fd, const std::function<void(int)> &behave)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;)
            if (const int client = ::accept(fd, nullptr, nullptr); client >= 0)
                behave(client);
    }
    ::close(fd);
    return pid;
}

int listenUnix(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::listen(fd, 8);
    return fd;
}

bool sendLine(int client, const char *line)
{
    return ::send(client, line, std::strlen(line), MSG_NOSIGNAL) == ssize_t(std::strlen(line));
}

class BusCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
            unsetenv(name);
        setenv("XDG_RUNTIME_DIR", folder().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("AT_SPI_BUS_ADDRESS");
    }
    std::string folder() const { return dir.path().toStdString(); }

    // Runs the check; what it said, and how long it took in milliseconds.
    std::string check(long *tookMs = nullptr)
    {
        test::StderrCapture capture(folder() + "/stderr");
        const auto start = std::chrono::steady_clock::now();
        dropSilentBuses(kBoundMs);
        if (tookMs)
            *tookMs =
                long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                         .count());
        return capture.finish();
    }
    static std::string line(const std::string &bus, const std::string &address)
    {
        return "pulsoro: the " + bus + " at " + address + " did not answer within " + std::to_string(kBoundMs) +
               " ms; starting without it\n";
    }
    static std::string variable(const char *name)
    {
        const char *value = std::getenv(name);
        return value ? value : "(unset)";
    }

    QTemporaryDir dir;
};

// Buses that answer, or fail at once as they will for Qt: nothing is said,
// nothing changed. A comma in the name is escaped as libdbus wants it.
TEST_F(BusCheckTest, AnsweringOrAbsentBusesAreLeftAlone)
{
    const std::string bus = "unix:path=" + folder() + "/bus%2c1";
    const Process daemon(startDaemon(bus));
    const Process abstract(startDaemon("unix:abstract=" + folder() + "/abstract"));
    ASSERT_GT(daemon.pid(), 0) << "dbus-daemon did not start (package dbus-daemon)";
    const std::string missing = "unix:path=" + folder() + "/none";
    for (const std::string &address :
         {bus, missing + ";" + bus, "unix:abstract=" + folder() + "/abstract", missing, std::string("nonsense")}) {
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("AT_SPI_BUS_ADDRESS", bus.c_str(), 1);
        EXPECT_EQ(check(), "") << address;
        EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), address);
        EXPECT_EQ(variable("AT_SPI_BUS_ADDRESS"), bus) << address;
    }
}

// Whatever a socket does after it took the connection, the check ends
// within about its bound, with one line, and Qt is kept from that bus.
TEST_F(BusCheckTest, ASocketThatDoesNotAnswerCostsTheBoundAndOneLine)
{
    const auto drip = [](int client) {
        for (const char c : std::string("OK 0123456789abcdef0123456789abcdef\r\n")) {
            ::usleep(40000);
            ::send(client, &c, 1, MSG_NOSIGNAL);
        }
        ::pause();
    };
    const struct {
        const char *name;
        std::function<void(int)> behave;
    } cases[] = {
        {"silent", [](int) { ::pause(); }},
        {"one line, then nothing",
         [](int c) {
             sendLine(c, "OK 0123456789abcdef0123456789abcdef\r\n");
             ::pause();
         }},
        {"garbage",
         [](int c) {
             sendLine(c, "\x01\xff garbage\r\n");
             ::pause();
         }},
        {"a flood",
         [](int c) {
             while (sendLine(c, "DATA 4142434445464748494a4b4c4d4e4f\r\n")) {
             }
         }},
        {"a slow drip", drip},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string path = folder() + "/hostile" + std::to_string(n++);
        const Process server(serve(listenUnix(path), c.behave));
        const std::string address = "unix:path=" + path;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        long took = 0;
        EXPECT_EQ(check(&took), line("session bus", address)) << c.name;
        EXPECT_LT(took, kBoundMs + 500) << c.name;
        EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), kNoBusAddress) << c.name;
    }
}

// The other kinds of address libdbus reaches: a TCP port that takes the
// connection and says nothing, a program that says nothing on its stdout.
TEST_F(BusCheckTest, TcpAndProgramAddressesAreAskedToo)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), size), 0);
    ::listen(fd, 8); // never accepted: the kernel takes the connection alone
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    const std::string tcp = "tcp:host=127.0.0.1,port=" + std::to_string(ntohs(address.sin_port));
    for (const std::string &bus : {tcp, std::string("unixexec:path=/bin/sleep,argv1=2")}) {
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        EXPECT_EQ(check(), line("session bus", bus));
        EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), kNoBusAddress);
    }
    ::close(fd);
}

// Without DBUS_SESSION_BUS_ADDRESS the session bus is the runtime folder's,
// as libdbus finds it; a stopped daemon there is named by that address.
TEST_F(BusCheckTest, TheRuntimeFoldersBusStandsInForAnUnsetAddress)
{
    const Process daemon(startDaemon("unix:path=" + folder() + "/bus"));
    ASSERT_GT(daemon.pid(), 0);
    EXPECT_EQ(check(), "");
    EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), "(unset)");
    daemon.stop();
    EXPECT_EQ(check(), line("session bus", "unix:path=" + folder() + "/bus"));
    EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), kNoBusAddress);
}

// Both buses asked at once: two stopped daemons cost one bound, two lines.
TEST_F(BusCheckTest, BothBusesStoppedCostOneBound)
{
    const std::string session = "unix:path=" + folder() + "/session", a11y = "unix:path=" + folder() + "/a11y";
    const Process daemon(startDaemon(session)), accessibility(startDaemon(a11y));
    ASSERT_GT(daemon.pid(), 0);
    ASSERT_GT(accessibility.pid(), 0);
    daemon.stop();
    accessibility.stop();
    setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
    setenv("AT_SPI_BUS_ADDRESS", a11y.c_str(), 1);
    long took = 0;
    EXPECT_EQ(check(&took), line("session bus", session) + line("accessibility bus", a11y));
    EXPECT_LT(took, kBoundMs + 500);
    EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), kNoBusAddress);
    EXPECT_EQ(variable("AT_SPI_BUS_ADDRESS"), kNoBusAddress);
}

// at-spi2-core's launcher on the session bus: its bus answering, then the
// bus stopped, then the launcher itself stopped. Each time only the
// accessibility bus is kept from Qt, with a line naming what was stuck.
TEST_F(BusCheckTest, TheLaunchersBusAndTheLauncherItself)
{
    const std::string session = "unix:path=" + folder() + "/session";
    const Process daemon(startDaemon(session));
    ASSERT_GT(daemon.pid(), 0);
    const pid_t launcherPid = ::fork();
    if (launcherPid == 0) {
        setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
        ::execl("/usr/libexec/at-spi-bus-launcher", "at-spi-bus-launcher", "--launch-immediately", nullptr);
        ::_exit(127);
    }
    const Process launcher(launcherPid);
    // Its bus: the launcher's child, once it has one.
    std::string busPid;
    for (int i = 0; i < 100 && busPid.empty(); ++i) {
        ::usleep(50000);
        FILE *out = ::popen(("pgrep -P " + std::to_string(launcherPid) + " -x dbus-daemon").c_str(), "r");
        char text[32] = {};
        if (out && std::fgets(text, sizeof text, out))
            busPid = text;
        if (out)
            ::pclose(out);
    }
    ASSERT_FALSE(busPid.empty()) << "the launcher started no accessibility bus (package at-spi2-core)";
    // Its name taken on the session bus (asking starts nothing).
    const std::string owned = "DBUS_SESSION_BUS_ADDRESS='" + session +
                              "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                              "org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true'";
    bool named = false;
    for (int i = 0; i < 100 && !(named = std::system(owned.c_str()) == 0); ++i)
        ::usleep(50000);
    ASSERT_TRUE(named) << "the launcher did not take its name";

    setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
    EXPECT_EQ(check(), "");
    EXPECT_EQ(variable("AT_SPI_BUS_ADDRESS"), "(unset)");

    ::kill(std::stoi(busPid), SIGSTOP);
    const std::string said = check();
    EXPECT_EQ(said.rfind("pulsoro: the accessibility bus at unix:", 0), 0u) << said;
    EXPECT_EQ(variable("AT_SPI_BUS_ADDRESS"), kNoBusAddress);
    EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), session);
    ::kill(std::stoi(busPid), SIGCONT);

    unsetenv("AT_SPI_BUS_ADDRESS");
    launcher.stop();
    EXPECT_EQ(check(), line("accessibility bus launcher", session));
    EXPECT_EQ(variable("AT_SPI_BUS_ADDRESS"), kNoBusAddress);
    EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), session);
    ::kill(launcherPid, SIGCONT);
    ::kill(std::stoi(busPid), SIGTERM);
}

} // namespace
} // namespace pulsoro::bus
