// The bench's X client: injects presses with XTest and watches the screen by
// polling a rectangle with XShmGetImage, so that every target (the program and
// both baselines) is timed by the same outside observer.
//
// A target is NAME:PX:PY:WX:WY:WW:WH, the window's name, the point inside it
// where the pointer presses, and the rectangle inside it that is watched.
//
//   xprobe tappixels mouse|space ROUNDS SEED HOLD_MS TARGET...
//       taps the targets in turn, one tap each per round; a round lasts one
//       beat, its taps a fraction of the beat apart, each off by a little
//       (3 % of the beat); every 8 rounds a new tempo is drawn from 60-300 BPM
//       and the order turns by one. Per tap prints
//       "target input bpm press_us release_us at_us": press to pressed
//       picture on screen, release to rest look back (-1 when it did not come
//       in 1 s), and the time of the press.
//   xprobe taps COUNT INTERVAL_US HOLD_MS SEED TARGET...
//       presses every target COUNT times at the given interval, each press
//       shifted by a random part of a millisecond; the targets in a fixed
//       order, evenly spread over the interval. Prints "target press_us" per
//       press (CLOCK_MONOTONIC) after a line "offset BOOT_MINUS_MONO_US".
//   xprobe startup NAME REF.raw [learn] -- COMMAND...
//       starts COMMAND, waits for window NAME and times process start to the
//       first frame equal to REF.raw (learn: waits, then writes REF.raw);
//       1 s later prints "startup_us peak_rss_kb rss_kb".
//   xprobe firstsample WINDOW
//       records the null sink's monitor through parec, gives WINDOW the
//       focus and presses Return; prints the time from that press to the
//       first loud sample, "first_sample_us press_us". The sample's time comes from its
//       place in the recording, not from when parec handed it over.
//   xprobe ping NAME SECONDS OUT
//       acts as the window manager and sends _NET_WM_PING to window NAME
//       back to back; the reply needs the GUI thread, so a round trip bounds
//       its stall. Writes "send_us rtt_us" per ping to OUT (a ping that gets
//       no answer before the end counts from its send to the end) and prints
//       "count median_us p99_us max_us".
//   xprobe now
//       prints CLOCK_MONOTONIC in microseconds.
//   xprobe click X Y BUTTON   |   xprobe key KEYSYM
//       moves the pointer and clicks, or presses and releases a key; prints
//       the time of the press.
//   xprobe wait NAME shown|gone TIMEOUT_MS
//       polls until a viewable window NAME exists, or exists no more; prints
//       the time it saw that, fails after the timeout.
//   xprobe cycles X Y NAME COUNT HOLD_MS OUT
//       COUNT times: a right click at X Y, the window NAME mapped, HOLD_MS
//       later Escape, the window unmapped. The map is seen as it happens
//       (MapNotify on the root), not by polling. Writes "press_us shown_us"
//       per cycle to OUT, shown_us counted from the press.
//   xprobe xconnect COUNT
//       opens and closes an xcb connection COUNT times; prints
//       "median_us mean_us first_us rss_kb", the last what the first one left
//       in the process's RSS.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "xprobe: %s\n", what.c_str());
    std::exit(1);
}

std::int64_t nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void sleepUs(std::int64_t us)
{
    if (us <= 0)
        return;
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

void sleepUntilUs(std::int64_t us)
{
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

int toInt(const char *s) { return static_cast<int>(std::strtol(s, nullptr, 10)); }

std::optional<std::string> windowName(Display *d, Window w)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        std::string n(name);
        XFree(name);
        return n;
    }
    return std::nullopt;
}

// Depth-first search below root for a viewable window with this name.
Window findWindow(Display *d, Window parent, const std::string &name)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = n; i-- > 0 && !found;) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (windowName(d, children[i]) == name)
            found = children[i];
        else
            found = findWindow(d, children[i], name);
    }
    if (children)
        XFree(children);
    return found;
}

// A name of the form 0x... is a window id.
Window waitWindow(Display *d, const std::string &name, int timeoutMs)
{
    if (name.rfind("0x", 0) == 0)
        return static_cast<Window>(std::strtoul(name.c_str(), nullptr, 16));
    const std::int64_t end = nowUs() + std::int64_t{timeoutMs} * 1000;
    while (nowUs() < end) {
        if (Window w = findWindow(d, DefaultRootWindow(d), name))
            return w;
        sleepUs(2000);
    }
    die("no window named " + name);
}

// A rectangle of the screen read through shared memory.
class Grabber {
public:
    Grabber(Display *d, int w, int h) : d_(d)
    {
        if (!XShmQueryExtension(d))
            die("the server has no MIT-SHM");
        const int screen = DefaultScreen(d);
        image_ = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                 nullptr, &info_, static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (!image_)
            die("XShmCreateImage failed");
        info_.shmid =
            shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        if (info_.shmid < 0)
            die("shmget failed");
        info_.shmaddr = image_->data = static_cast<char *>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(d, &info_);
        XSync(d, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    ~Grabber()
    {
        XShmDetach(d_, &info_);
        XDestroyImage(image_);
        shmdt(info_.shmaddr);
    }
    Grabber(const Grabber &) = delete;
    Grabber &operator=(const Grabber &) = delete;

    // Reads the rectangle at (x, y) of the root; false when it is off screen.
    bool grab(int x, int y) { return XShmGetImage(d_, DefaultRootWindow(d_), image_, x, y, AllPlanes); }
    std::vector<char> bytes() const
    {
        return {image_->data, image_->data + static_cast<size_t>(image_->bytes_per_line) * image_->height};
    }
    bool equals(const std::vector<char> &ref) const
    {
        return ref.size() == static_cast<size_t>(image_->bytes_per_line) * image_->height &&
               std::memcmp(ref.data(), image_->data, ref.size()) == 0;
    }

private:
    Display *d_;
    XImage *image_ = nullptr;
    XShmSegmentInfo info_{};
};

struct Origin {
    int x = 0, y = 0;
};

Origin windowOrigin(Display *d, Window w)
{
    Origin o;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &o.x, &o.y, &child);
    return o;
}

void button(Display *d, bool down)
{
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XFlush(d);
}

// Polls until the rectangle equals ref; the time it took, or -1 after limitUs.
std::int64_t waitFor(Grabber &g, Origin at, const std::vector<char> &ref, std::int64_t since, std::int64_t limitUs)
{
    for (;;) {
        g.grab(at.x, at.y);
        const std::int64_t t = nowUs();
        if (g.equals(ref))
            return t - since;
        if (t - since > limitUs)
            return -1;
    }
}

void key(Display *d, KeySym sym, bool down)
{
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
    XFlush(d);
}

struct Target {
    std::string name;
    int px = 0, py = 0; // where the pointer presses, in the window
    int wx = 0, wy = 0, ww = 0, wh = 0; // the watched rectangle, in the window
    Window window = 0;
    Origin origin; // of the window, on the screen
    std::unique_ptr<Grabber> grabber;
    std::vector<char> rest, pressed;
};

Target parseTarget(Display *d, const std::string &text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string p; std::getline(in, p, ':');)
        parts.push_back(p);
    if (parts.size() != 7 && parts.size() != 3)
        die("a target is NAME:PX:PY[:WX:WY:WW:WH], not " + text);
    Target t;
    t.name = parts[0];
    t.px = std::stoi(parts[1]);
    t.py = std::stoi(parts[2]);
    if (parts.size() == 7) {
        t.wx = std::stoi(parts[3]);
        t.wy = std::stoi(parts[4]);
        t.ww = std::stoi(parts[5]);
        t.wh = std::stoi(parts[6]);
    }
    t.window = waitWindow(d, t.name, 10000);
    t.origin = windowOrigin(d, t.window);
    return t;
}

// Puts the pointer on the target's press point and gives its window the keys.
void approach(Display *d, const Target &t)
{
    XTestFakeMotionEvent(d, DefaultScreen(d), t.origin.x + t.px, t.origin.y + t.py, CurrentTime);
    XSetInputFocus(d, t.window, RevertToPointerRoot, CurrentTime);
    XFlush(d);
}

void press(Display *d, bool space, bool down)
{
    if (space)
        key(d, XK_space, down);
    else
        button(d, down);
}

int tapPixels(Display *d, int argc, char **argv)
{
    if (argc < 5)
        die("tappixels mouse|space ROUNDS SEED HOLD_MS TARGET...");
    const bool space = std::strcmp(argv[0], "space") == 0;
    const int rounds = toInt(argv[1]);
    std::mt19937 random(static_cast<unsigned>(toInt(argv[2])));
    const int holdMs = toInt(argv[3]);
    std::vector<Target> targets;
    for (int i = 4; i < argc; ++i)
        targets.push_back(parseTarget(d, argv[i]));

    // Learn each target's two looks: at rest, and while pressed.
    for (Target &t : targets) {
        const Origin at{t.origin.x + t.wx, t.origin.y + t.wy};
        t.grabber = std::make_unique<Grabber>(d, t.ww, t.wh);
        approach(d, t);
        XSync(d, False);
        sleepUs(300000);
        t.grabber->grab(at.x, at.y);
        t.rest = t.grabber->bytes();
        press(d, space, true);
        sleepUs(300000);
        t.grabber->grab(at.x, at.y);
        t.pressed = t.grabber->bytes();
        press(d, space, false);
        sleepUs(300000);
        if (t.pressed == t.rest)
            die("a press changes nothing in the watched rectangle of " + t.name);
        t.grabber->grab(at.x, at.y);
        if (!t.grabber->equals(t.rest))
            die("the release does not bring back the rest look of " + t.name);
    }

    // A hand keeps a tempo for a while, each tap a little off the beat; the
    // order of the windows turns with every new tempo.
    constexpr int kRoundsATempo = 8;
    std::uniform_int_distribution<int> tempo(60, 300);
    std::normal_distribution<double> spread(0.0, 0.03);
    const size_t n = targets.size();
    std::int64_t beat = nowUs() + 100000;
    int bpm = 0;
    size_t turn = 0;
    for (int r = 0; r < rounds; ++r) {
        if (r % kRoundsATempo == 0) {
            bpm = tempo(random);
            turn = static_cast<size_t>(r / kRoundsATempo) % n;
            approach(d, targets[turn]);
        }
        const std::int64_t interval = 60000000 / bpm;
        const std::int64_t slot = interval / static_cast<std::int64_t>(n);
        for (size_t k = 0; k < n; ++k) {
            const size_t which = (k + turn) % n;
            Target &t = targets[which];
            const Origin at{t.origin.x + t.wx, t.origin.y + t.wy};
            const double off = std::clamp(spread(random), -0.25, 0.25) * static_cast<double>(interval);
            const auto shift = static_cast<std::int64_t>(
                std::clamp(off, -0.25 * static_cast<double>(slot), 0.25 * static_cast<double>(slot)));
            sleepUntilUs(beat + static_cast<std::int64_t>(k) * slot + shift);
            std::int64_t since = nowUs();
            const std::int64_t pressedAt = since;
            press(d, space, true);
            const std::int64_t down = waitFor(*t.grabber, at, t.pressed, since, 1000000);
            sleepUntilUs(since + holdMs * 1000);
            since = nowUs();
            press(d, space, false);
            const std::int64_t up = waitFor(*t.grabber, at, t.rest, since, 1000000);
            std::printf("%zu %s %d %lld %lld %lld\n", which, space ? "space" : "mouse", bpm,
                        static_cast<long long>(down), static_cast<long long>(up), static_cast<long long>(pressedAt));
            // The hand goes on to the next window at once.
            approach(d, targets[(k + 1 + turn) % n]);
        }
        beat += interval;
        // A tap that came late or was lost leaves the schedule behind: the
        // next round starts afresh.
        if (beat < nowUs() + 20000)
            beat = nowUs() + 100000;
    }
    std::fflush(stdout);
    return 0;
}

std::int64_t bootMinusMonoUs()
{
    timespec b{}, m{};
    clock_gettime(CLOCK_MONOTONIC, &m);
    clock_gettime(CLOCK_BOOTTIME, &b);
    return (static_cast<std::int64_t>(b.tv_sec) - m.tv_sec) * 1000000 + (b.tv_nsec - m.tv_nsec) / 1000;
}

int taps(Display *d, int argc, char **argv)
{
    if (argc < 5)
        die("taps COUNT INTERVAL_US HOLD_MS SEED TARGET...");
    const int count = toInt(argv[0]);
    const std::int64_t intervalUs = std::strtoll(argv[1], nullptr, 10);
    const int holdMs = toInt(argv[2]);
    std::mt19937 random(static_cast<unsigned>(toInt(argv[3])));
    std::uniform_int_distribution<int> phase(0, 999);
    std::vector<Target> targets;
    for (int i = 4; i < argc; ++i)
        targets.push_back(parseTarget(d, argv[i]));
    const auto n = static_cast<std::int64_t>(targets.size());
    approach(d, targets[0]);
    XSync(d, False);
    sleepUs(200000);
    struct Press {
        size_t target;
        std::int64_t at;
    };
    std::vector<Press> presses;
    presses.reserve(static_cast<size_t>(count) * targets.size());
    const std::int64_t start = nowUs() + 10000;
    for (int i = 0; i < count; ++i) {
        for (std::int64_t k = 0; k < n; ++k) {
            sleepUntilUs(start + i * intervalUs + k * intervalUs / n + phase(random));
            const std::int64_t at = nowUs();
            button(d, true);
            presses.push_back({static_cast<size_t>(k), at});
            sleepUs(holdMs * 1000);
            button(d, false);
            approach(d, targets[static_cast<size_t>((k + 1) % n)]);
        }
    }
    XSync(d, False);
    std::printf("offset %lld\n", static_cast<long long>(bootMinusMonoUs()));
    for (const Press &p : presses)
        std::printf("%zu %lld\n", p.target, static_cast<long long>(p.at));
    return 0;
}

long statusKb(pid_t pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const size_t len = std::strlen(field);
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, len, field) == 0)
            return std::strtol(line.c_str() + len, nullptr, 10);
    return -1;
}

pid_t spawn(char **argv, bool quiet)
{
    const pid_t pid = fork();
    if (pid < 0)
        die("fork failed");
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        }
        execvp(argv[0], argv);
        std::perror("exec");
        _exit(127);
    }
    return pid;
}

int startup(Display *d, int argc, char **argv)
{
    const std::string name = argv[0];
    const std::string refPath = argv[1];
    int i = 2;
    const bool learn = i < argc && std::strcmp(argv[i], "learn") == 0;
    if (learn)
        ++i;
    if (i >= argc || std::strcmp(argv[i], "--") != 0)
        die("startup NAME REF [learn] -- COMMAND...");
    char **command = argv + i + 1;

    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    const std::int64_t t0 = nowUs();
    const pid_t pid = spawn(command, true);

    // The first map of a top-level window with that name.
    Window win = 0;
    while (!win) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify && windowName(d, e.xmap.window) == name)
            win = e.xmap.window;
        else if (e.type == MapNotify && !windowName(d, e.xmap.window)) {
            // The name may come after the map; look once more below.
            XSync(d, False);
            if (windowName(d, e.xmap.window) == name)
                win = e.xmap.window;
        }
    }
    XWindowAttributes a{};
    XGetWindowAttributes(d, win, &a);
    const Origin o = windowOrigin(d, win);
    Grabber g(d, a.width, a.height);
    std::int64_t firstFrame = -1;
    if (learn) {
        sleepUs(1500000);
        g.grab(o.x, o.y);
        const std::vector<char> ref = g.bytes();
        std::ofstream(refPath, std::ios::binary).write(ref.data(), static_cast<std::streamsize>(ref.size()));
    } else {
        std::ifstream in(refPath, std::ios::binary);
        const std::vector<char> ref{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        firstFrame = waitFor(g, o, ref, t0, 10000000);
        if (firstFrame < 0)
            die("the first frame of " + name + " never matched the learnt one");
        // Idle from here: what it holds once it has settled.
        sleepUs(1000000);
    }
    const long peak = statusKb(pid, "VmHWM:");
    const long rss = statusKb(pid, "VmRSS:");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("%lld %ld %ld\n", static_cast<long long>(firstFrame), peak, rss);
    return 0;
}

int ignoreErrors(Display *, XErrorEvent *) { return 0; }

int firstSample(Display *d, int argc, char **argv)
{
    if (argc < 1)
        die("firstsample WINDOW");
    const Window window = waitWindow(d, argv[0], 10000);
    XSetErrorHandler(ignoreErrors);

    int fds[2];
    if (pipe(fds) != 0)
        die("pipe failed");
    const pid_t rec = fork();
    if (rec == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execlp("parec", "parec", "-d", "null.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
               "--latency-msec=2", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    const int in = fds[0];
    constexpr double kRate = 44100.0;
    std::vector<std::int16_t> buf(4096);
    std::int64_t frames = 0; // frames read so far
    size_t odd = 0; // bytes of an unfinished frame
    std::int64_t origin = INT64_MAX; // the monotonic time of frame 0
    std::int64_t loud = -1; // the first loud frame
    // Every read bounds the time of the recording's frame 0 from above: its
    // last frame was made before it arrived. The tightest bound wins.
    auto readSome = [&](int timeoutMs) {
        pollfd p{in, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return;
        const ssize_t n = read(in, reinterpret_cast<char *>(buf.data()) + odd, buf.size() * 2 - odd);
        const std::int64_t t = nowUs();
        if (n <= 0)
            die("parec ended");
        const size_t bytes = odd + static_cast<size_t>(n);
        const size_t whole = bytes / 4;
        if (loud < 0)
            for (size_t k = 0; k < whole * 2; ++k)
                if (std::abs(buf[k]) > 64) {
                    loud = frames + static_cast<std::int64_t>(k / 2);
                    break;
                }
        frames += static_cast<std::int64_t>(whole);
        origin = std::min(origin, t - static_cast<std::int64_t>(static_cast<double>(frames) * 1e6 / kRate));
        odd = bytes - whole * 4;
        std::memmove(buf.data(), reinterpret_cast<char *>(buf.data()) + whole * 4, odd);
    };
    // Let the recorder settle and learn its clock.
    for (std::int64_t end = nowUs() + 700000; nowUs() < end;)
        readSome(10);
    if (loud >= 0)
        die("the sink was not silent before the start");

    XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    for (std::int64_t end = nowUs() + 200000; nowUs() < end;)
        readSome(10);
    key(d, XK_Return, true);
    key(d, XK_Return, false);
    const std::int64_t t0 = nowUs();
    while (loud < 0 && nowUs() - t0 < 10000000)
        readSome(5);
    // A little more of the recording sharpens the clock.
    for (std::int64_t end = nowUs() + 300000; loud >= 0 && nowUs() < end;)
        readSome(10);
    kill(rec, SIGTERM);
    waitpid(rec, nullptr, 0);
    if (loud < 0)
        die("no sound reached the sink");
    const std::int64_t at = origin + static_cast<std::int64_t>(static_cast<double>(loud) * 1e6 / kRate);
    std::printf("%lld %lld\n", static_cast<long long>(at - t0), static_cast<long long>(t0));
    return 0;
}

volatile std::sig_atomic_t stopping = 0;

int ping(Display *d, char **argv)
{
    const std::string name = argv[0];
    const double seconds = std::strtod(argv[1], nullptr);
    std::ofstream log(argv[2]);
    const Window win = waitWindow(d, name, 10000);
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom pingAtom = XInternAtom(d, "_NET_WM_PING", False);
    XSetErrorHandler(ignoreErrors);
    std::signal(SIGTERM, [](int) { stopping = 1; });

    // The reply goes to the root with the redirect mask, which only the
    // window manager may select: there must be none.
    XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d, False);

    std::vector<std::int64_t> trips;
    const std::int64_t end = nowUs() + static_cast<std::int64_t>(seconds * 1e6);
    unsigned long serial = 1;
    while (nowUs() < end && !stopping) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = win;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(pingAtom);
        e.xclient.data.l[1] = static_cast<long>(serial);
        e.xclient.data.l[2] = static_cast<long>(win);
        const std::int64_t t = nowUs();
        XSendEvent(d, win, False, NoEventMask, &e);
        XFlush(d);
        bool answered = false;
        while (!answered && nowUs() < end && !stopping) {
            if (!XPending(d)) {
                pollfd p{ConnectionNumber(d), POLLIN, 0};
                poll(&p, 1, 20);
                continue;
            }
            XEvent r;
            XNextEvent(d, &r);
            if (r.type == ClientMessage && r.xclient.message_type == protocols &&
                static_cast<Atom>(r.xclient.data.l[0]) == pingAtom &&
                static_cast<unsigned long>(r.xclient.data.l[1]) == serial)
                answered = true;
            else if (r.type == MapRequest)
                XMapWindow(d, r.xmaprequest.window);
            else if (r.type == ConfigureRequest) {
                XWindowChanges c{r.xconfigurerequest.x,
                                 r.xconfigurerequest.y,
                                 r.xconfigurerequest.width,
                                 r.xconfigurerequest.height,
                                 r.xconfigurerequest.border_width,
                                 r.xconfigurerequest.above,
                                 r.xconfigurerequest.detail};
                XConfigureWindow(d, r.xconfigurerequest.window, static_cast<unsigned>(r.xconfigurerequest.value_mask),
                                 &c);
            }
        }
        const std::int64_t rtt = nowUs() - t;
        trips.push_back(rtt);
        log << t << ' ' << rtt << '\n';
        ++serial;
        sleepUs(1000);
    }
    log.flush();
    if (trips.empty())
        die("no ping was sent");
    std::sort(trips.begin(), trips.end());
    const auto at = [&](double q) { return trips[static_cast<size_t>(q * static_cast<double>(trips.size() - 1))]; };
    std::printf("%zu %lld %lld %lld\n", trips.size(), static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)),
                static_cast<long long>(trips.back()));
    return 0;
}

int click(Display *d, char **argv)
{
    XTestFakeMotionEvent(d, DefaultScreen(d), toInt(argv[0]), toInt(argv[1]), CurrentTime);
    XSync(d, False);
    const auto b = static_cast<unsigned>(toInt(argv[2]));
    const std::int64_t t = nowUs();
    XTestFakeButtonEvent(d, b, True, CurrentTime);
    XTestFakeButtonEvent(d, b, False, CurrentTime);
    XSync(d, False);
    std::printf("%lld\n", static_cast<long long>(t));
    return 0;
}

int keyStroke(Display *d, const char *name)
{
    const KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol)
        die(std::string("no key ") + name);
    const std::int64_t t = nowUs();
    key(d, sym, true);
    key(d, sym, false);
    XSync(d, False);
    std::printf("%lld\n", static_cast<long long>(t));
    return 0;
}

int waitState(Display *d, char **argv)
{
    const std::string name = argv[0];
    const bool gone = std::strcmp(argv[1], "gone") == 0;
    XSetErrorHandler(ignoreErrors);
    const std::int64_t end = nowUs() + std::int64_t{toInt(argv[2])} * 1000;
    while (nowUs() < end) {
        const bool there = findWindow(d, DefaultRootWindow(d), name) != 0;
        const std::int64_t t = nowUs();
        if (there != gone) {
            std::printf("%lld\n", static_cast<long long>(t));
            return 0;
        }
        sleepUs(2000);
    }
    std::fprintf(stderr, "xprobe: window %s not %s in time\n", name.c_str(), gone ? "gone" : "shown");
    return 1;
}

// Waits for a MapNotify (or UnmapNotify) below the root; for a map, of a
// window named name, whose id goes to *win. Returns its time, or -1.
std::int64_t waitMapped(Display *d, bool mapped, const std::string &name, Window *win, std::int64_t end)
{
    while (nowUs() < end) {
        if (!XPending(d)) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 20);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        const std::int64_t t = nowUs();
        if (mapped && e.type == MapNotify && windowName(d, e.xmap.window) == name) {
            *win = e.xmap.window;
            return t;
        }
        if (!mapped && ((e.type == UnmapNotify && e.xunmap.window == *win) ||
                        (e.type == DestroyNotify && e.xdestroywindow.window == *win)))
            return t;
    }
    return -1;
}

int cycles(Display *d, char **argv)
{
    const int x = toInt(argv[0]), y = toInt(argv[1]);
    const std::string name = argv[2];
    const int count = toInt(argv[3]), hold = toInt(argv[4]);
    std::ofstream log(argv[5]);
    XSetErrorHandler(ignoreErrors);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
    for (int i = 0; i < count; ++i) {
        const std::int64_t t = nowUs();
        XTestFakeButtonEvent(d, 3, True, CurrentTime);
        XTestFakeButtonEvent(d, 3, False, CurrentTime);
        XFlush(d);
        Window win = 0;
        const std::int64_t shown = waitMapped(d, true, name, &win, t + 10000000);
        if (shown < 0)
            die("cycle " + std::to_string(i) + ": no window " + name + " mapped");
        log << t << ' ' << shown - t << '\n';
        sleepUs(std::int64_t{hold} * 1000);
        key(d, XK_Escape, true);
        key(d, XK_Escape, false);
        XFlush(d);
        if (waitMapped(d, false, name, &win, nowUs() + 10000000) < 0)
            die("cycle " + std::to_string(i) + ": " + name + " stays mapped after Escape");
        sleepUs(20000);
    }
    return 0;
}

int xconnect(int count)
{
    const long before = statusKb(getpid(), "VmRSS:");
    long firstAfter = -1;
    std::vector<std::int64_t> took;
    for (int i = 0; i < count; ++i) {
        const std::int64_t t = nowUs();
        int screen = 0;
        xcb_connection_t *c = xcb_connect(nullptr, &screen);
        const bool ok = c && !xcb_connection_has_error(c);
        xcb_disconnect(c);
        took.push_back(nowUs() - t);
        if (!ok)
            die("xcb_connect failed");
        if (i == 0)
            firstAfter = statusKb(getpid(), "VmRSS:");
    }
    std::int64_t sum = 0;
    for (std::int64_t t : took)
        sum += t;
    std::sort(took.begin(), took.end());
    std::printf("%lld %lld %lld %ld\n", static_cast<long long>(took[took.size() / 2]),
                static_cast<long long>(sum / count), static_cast<long long>(took.front()), firstAfter - before);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        die("usage: xprobe tappixels|taps|startup|firstsample|ping|now|xconnect ...");
    const std::string cmd = argv[1];
    if (cmd == "now") {
        std::printf("%lld\n", static_cast<long long>(nowUs()));
        return 0;
    }
    if (cmd == "xconnect" && argc == 3)
        return xconnect(toInt(argv[2]));
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        die("cannot open the display");
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &ev, &er, &major, &minor))
        die("the server has no XTEST");
    int status = 1;
    if (cmd == "tappixels")
        status = tapPixels(d, argc - 2, argv + 2);
    else if (cmd == "taps")
        status = taps(d, argc - 2, argv + 2);
    else if (cmd == "startup" && argc >= 6)
        status = startup(d, argc - 2, argv + 2);
    else if (cmd == "firstsample")
        status = firstSample(d, argc - 2, argv + 2);
    else if (cmd == "click" && argc == 5)
        status = click(d, argv + 2);
    else if (cmd == "key" && argc == 3)
        status = keyStroke(d, argv[2]);
    else if (cmd == "wait" && argc == 5)
        status = waitState(d, argv + 2);
    else if (cmd == "cycles" && argc == 8)
        status = cycles(d, argv + 2);
    else if (cmd == "ping" && argc == 5)
        status = ping(d, argv + 2);
    else
        die("bad arguments for " + cmd);
    XCloseDisplay(d);
    return status;
}
