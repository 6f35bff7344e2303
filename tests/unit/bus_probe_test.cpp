// The bus probe against real D-Bus daemons of the test's own (dbus-daemon,
// and the accessibility bus launcher of at-spi2-core): the answer of a
// running daemon, the bound on a stopped one, the address forms, and what
// the start-up makes of each bus.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/bus_probe.h"
#include "support/stderr_capture.h"

namespace pulsoro::bus {
namespace {

using Outcome = Probe::Outcome;
using Clock = std::chrono::steady_clock;

// A dbus-daemon listening at the given address, ended with the test.
class Daemon {
public:
    explicit Daemon(const std::string &listen)
    {
        const std::string command = "dbus-daemon --session --fork --print-pid=1 --address='" + listen + "'";
        FILE *out = ::popen(command.c_str(), "r");
        if (!out)
            return;
        char line[64] = {};
        if (std::fgets(line, sizeof line, out))
            pid_ = std::atoi(line);
        ::pclose(out);
    }
    ~Daemon()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGTERM);
        }
    }
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;
    bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
    void stop() { ::kill(pid_, SIGSTOP); }

private:
    pid_t pid_ = -1;
};

class BusProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(daemon.running()) << "dbus-daemon did not start (package dbus-daemon)";
    }
    std::string folder() const { return dir.path().toStdString(); }

    QTemporaryDir dir;
    // A comma in the name, escaped in the address as the bus library does.
    Daemon daemon{"unix:path=" + folder() + "/bus%2c1"};
};

TEST_F(BusProbeTest, ReadsEveryAddressFormAsTheBusLibraryDoes)
{
    const std::string bus = "unix:path=" + folder() + "/bus%2c1";
    const std::string missing = "unix:path=" + folder() + "/none";
    const struct {
        std::string addresses;
        Outcome expected;
        std::string where;
    } cases[] = {
        {bus, Outcome::Answered, folder() + "/bus,1"},
        {bus + ",guid=0123456789abcdef0123456789abcdef", Outcome::Answered, folder() + "/bus,1"},
        {missing + ";" + bus, Outcome::Answered, folder() + "/bus,1"}, // the next address, as libdbus tries it
        {missing, Outcome::NoServer, folder() + "/none"},
        {"tcp:host=127.0.0.1,port=9", Outcome::NotProbed, ""},
        {"unix:tmpdir=/tmp", Outcome::NotProbed, ""}, // a place to listen, not to connect
        {"", Outcome::NotProbed, ""},
    };
    for (const auto &c : cases) {
        const Probe p = probe(c.addresses, 1000, true);
        EXPECT_EQ(p.outcome, c.expected) << c.addresses;
        EXPECT_EQ(p.where, c.where) << c.addresses;
        // No launcher on this bus, and the probe did not start one.
        EXPECT_EQ(p.accessibilityAddress, "") << c.addresses;
    }
}

TEST_F(BusProbeTest, AbstractSocketAnswers)
{
    const std::string name = folder() + "/abstract";
    Daemon abstract("unix:abstract=" + name);
    ASSERT_TRUE(abstract.running());
    const Probe p = probe("unix:abstract=" + name, 1000, false);
    EXPECT_EQ(p.outcome, Outcome::Answered);
    EXPECT_EQ(p.where, "@" + name);
}

TEST_F(BusProbeTest, StoppedDaemonIsSilentAfterTheBound)
{
    daemon.stop();
    for (const bool askAccessibility : {false, true}) {
        const auto start = Clock::now();
        const Probe p = probe("unix:path=" + folder() + "/bus%2c1", 300, askAccessibility);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(p.outcome, Outcome::Silent);
        EXPECT_GE(ms, 290);
        EXPECT_LT(ms, 800) << "the bound of 300 ms was not kept";
    }
}

// The launcher of at-spi2-core on the test's bus: the session bus names the
// accessibility bus, as it does for Qt.
TEST_F(BusProbeTest, SessionBusNamesTheAccessibilityBus)
{
    const std::string bus = "unix:path=" + folder() + "/bus%2c1";
    const pid_t launcher = ::fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        unsetenv("DISPLAY");
        ::execl("/usr/libexec/at-spi-bus-launcher", "at-spi-bus-launcher", "--launch-immediately", nullptr);
        ::_exit(127);
    }
    Probe p;
    for (int i = 0; i < 100 && p.accessibilityAddress.empty(); ++i) {
        ::usleep(50000);
        p = probe(bus, 1000, true);
    }
    ::kill(launcher, SIGTERM);
    ::waitpid(launcher, nullptr, 0);
    EXPECT_EQ(p.outcome, Outcome::Answered);
    EXPECT_EQ(p.accessibilityAddress.rfind("unix:", 0), 0u) << "no accessibility bus address: " << p.accessibilityAddress;
}

// What the start-up makes of the buses: a silent one is taken out of Qt's
// reach with one line, one that answers is left alone without a word.
TEST_F(BusProbeTest, StartUpDropsOnlySilentBuses)
{
    Daemon accessibility("unix:path=" + folder() + "/a11y");
    ASSERT_TRUE(accessibility.running());
    const std::string session = "unix:path=" + folder() + "/bus%2c1";
    const std::string a11y = "unix:path=" + folder() + "/a11y";
    const struct {
        const char *name;
        bool stopSession;
        bool stopAccessibility;
    } cases[] = {
        {"both answer", false, false},
        {"accessibility bus stopped", false, true},
        {"both stopped", true, true},
    };
    const std::string log = folder() + "/stderr";
    for (const auto &c : cases) {
        if (c.stopSession)
            daemon.stop();
        if (c.stopAccessibility)
            accessibility.stop();
        setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
        setenv("AT_SPI_BUS_ADDRESS", a11y.c_str(), 1);
        test::StderrCapture capture(log);
        dropSilentBuses(200);
        const std::string said = capture.finish();
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), c.stopSession ? kNoBusAddress : session) << c.name;
        EXPECT_EQ(std::getenv("AT_SPI_BUS_ADDRESS"), c.stopAccessibility ? kNoBusAddress : a11y) << c.name;
        const std::string sessionLine = "pulsoro: the session bus at " + folder() +
                                        "/bus,1 did not answer within 200 ms; starting without it\n";
        const std::string a11yLine = "pulsoro: the accessibility bus at " + folder() +
                                     "/a11y did not answer within 200 ms; starting without it\n";
        EXPECT_EQ(said, (c.stopSession ? sessionLine : "") + (c.stopAccessibility ? a11yLine : "")) << c.name;
    }
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("AT_SPI_BUS_ADDRESS");
}

} // namespace
} // namespace pulsoro::bus
