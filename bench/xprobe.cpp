// The bench's X client: injects presses with XTest and watches the screen by
// polling a rectangle with XShmGetImage, so that every target (the program and
// both baselines) is timed by the same outside observer.
//
//   xprobe latency NAME X Y W H COUNT HOLD_MS GAP_MS
//       taps the rectangle of window NAME; per tap prints
//       "press_us release_us": press to pressed picture on screen, release to
//       rest look back.
//   xprobe taps NAME X Y COUNT INTERVAL_US HOLD_MS
//       presses at exact intervals (absolute clock_nanosleep); prints the
//       monotonic time of every press in microseconds.
//   xprobe startup NAME REF.raw [learn] -- COMMAND...
//       starts COMMAND, waits for window NAME and times process start to the
//       first frame equal to REF.raw (learn: waits, then writes REF.raw);
//       prints "startup_us peak_rss_kb".
//   xprobe firstsample exec -- COMMAND...   or   xprobe firstsample return DIALOG
//       records the null sink's monitor through parec and times the start of
//       COMMAND (or the Return that closes window DIALOG) to the first
//       non-silent sample; prints "first_sample_us".
//   xprobe ping NAME SECONDS
//       answers for the window manager and sends _NET_WM_PING to window NAME
//       back to back; the reply needs the GUI thread, so the longest round
//       trip bounds its longest stall. Prints "count median_us p99_us max_us".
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
#include <optional>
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

Window waitWindow(Display *d, const std::string &name, int timeoutMs)
{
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
        info_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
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
    bool grab(int x, int y)
    {
        return XShmGetImage(d_, DefaultRootWindow(d_), image_, x, y, AllPlanes);
    }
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

int latency(Display *d, char **argv)
{
    const std::string name = argv[0];
    const int x = toInt(argv[1]), y = toInt(argv[2]), w = toInt(argv[3]), h = toInt(argv[4]);
    const int count = toInt(argv[5]), holdMs = toInt(argv[6]), gapMs = toInt(argv[7]);
    const Window win = waitWindow(d, name, 10000);
    Origin o = windowOrigin(d, win);
    o.x += x;
    o.y += y;
    XTestFakeMotionEvent(d, DefaultScreen(d), o.x + w / 2, o.y + h / 2, CurrentTime);
    XSync(d, False);
    sleepUs(300000);

    Grabber g(d, w, h);
    g.grab(o.x, o.y);
    const std::vector<char> rest = g.bytes();
    button(d, true);
    sleepUs(300000);
    g.grab(o.x, o.y);
    const std::vector<char> pressed = g.bytes();
    button(d, false);
    sleepUs(300000);
    if (pressed == rest)
        die("a press changes nothing in the rectangle of " + name);
    g.grab(o.x, o.y);
    if (!g.equals(rest))
        die("the release does not bring back the rest look of " + name);

    for (int i = 0; i < count; ++i) {
        std::int64_t t = nowUs();
        button(d, true);
        const std::int64_t down = waitFor(g, o, pressed, t, 1000000);
        sleepUs(holdMs * 1000);
        t = nowUs();
        button(d, false);
        const std::int64_t up = waitFor(g, o, rest, t, 1000000);
        std::printf("%lld %lld\n", static_cast<long long>(down), static_cast<long long>(up));
        sleepUs(gapMs * 1000);
    }
    return 0;
}

int taps(Display *d, char **argv)
{
    const std::string name = argv[0];
    const int x = toInt(argv[1]), y = toInt(argv[2]), count = toInt(argv[3]);
    const std::int64_t intervalUs = std::strtoll(argv[4], nullptr, 10);
    const int holdMs = toInt(argv[5]);
    const Window win = waitWindow(d, name, 10000);
    const Origin o = windowOrigin(d, win);
    XTestFakeMotionEvent(d, DefaultScreen(d), o.x + x, o.y + y, CurrentTime);
    XSync(d, False);
    sleepUs(200000);
    std::vector<std::int64_t> presses;
    presses.reserve(static_cast<size_t>(count));
    const std::int64_t start = nowUs() + 10000;
    for (int i = 0; i < count; ++i) {
        sleepUntilUs(start + i * intervalUs);
        presses.push_back(nowUs());
        button(d, true);
        sleepUs(holdMs * 1000);
        button(d, false);
    }
    XSync(d, False);
    for (std::int64_t t : presses)
        std::printf("%lld\n", static_cast<long long>(t));
    return 0;
}

long peakRssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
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
        sleepUs(500000);
    }
    const long rss = peakRssKb(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("%lld %ld\n", static_cast<long long>(firstFrame), rss);
    return 0;
}

bool mapped(Display *d, Window w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

int firstSample(Display *d, int argc, char **argv)
{
    if (argc < 1)
        die("firstsample exec -- COMMAND... | firstsample return DIALOG");
    const bool viaDialog = std::strcmp(argv[0], "return") == 0;
    Window dialog = 0;
    if (viaDialog)
        dialog = waitWindow(d, argv[1], 10000);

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
    std::vector<std::int16_t> buf(4096);
    auto readSome = [&](int timeoutMs) -> ssize_t {
        pollfd p{in, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return 0;
        const ssize_t n = read(in, buf.data(), buf.size() * sizeof(std::int16_t));
        if (n <= 0)
            die("parec ended");
        return n;
    };
    // Let the recorder settle and drain what it had buffered.
    for (std::int64_t end = nowUs() + 700000; nowUs() < end;)
        readSome(10);

    pid_t player = 0;
    std::int64_t t0 = nowUs();
    if (viaDialog) {
        const KeyCode ret = XKeysymToKeycode(d, XK_Return);
        XTestFakeKeyEvent(d, ret, True, CurrentTime);
        XTestFakeKeyEvent(d, ret, False, CurrentTime);
        XFlush(d);
    } else {
        player = spawn(argv + 2, true);
    }
    std::int64_t found = -1, lastCheck = t0;
    while (found < 0 && nowUs() - t0 < 10000000) {
        const ssize_t n = readSome(5);
        const std::int64_t t = nowUs();
        if (n > 0) {
            const size_t samples = static_cast<size_t>(n) / sizeof(std::int16_t);
            for (size_t k = 0; k < samples; ++k)
                if (std::abs(buf[k]) > 64) {
                    const double after = static_cast<double>(samples - k) / 2.0; // frames still behind it
                    found = t - static_cast<std::int64_t>(after * 1e6 / 44100.0) - t0;
                    break;
                }
        }
        // A first Return may only close the name completer; press again
        // until the dialog is gone and time from the one that closed it.
        if (viaDialog && found < 0 && t - lastCheck > 300000) {
            lastCheck = t;
            if (mapped(d, dialog)) {
                const KeyCode ret = XKeysymToKeycode(d, XK_Return);
                t0 = nowUs();
                XTestFakeKeyEvent(d, ret, True, CurrentTime);
                XTestFakeKeyEvent(d, ret, False, CurrentTime);
                XFlush(d);
            }
        }
    }
    kill(rec, SIGTERM);
    waitpid(rec, nullptr, 0);
    if (player) {
        kill(player, SIGTERM);
        waitpid(player, nullptr, 0);
    }
    if (found < 0)
        die("no sound reached the sink");
    std::printf("%lld\n", static_cast<long long>(found));
    return 0;
}

int ping(Display *d, char **argv)
{
    const std::string name = argv[0];
    const double seconds = std::strtod(argv[1], nullptr);
    const Window win = waitWindow(d, name, 10000);
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom pingAtom = XInternAtom(d, "_NET_WM_PING", False);

    // The reply goes to the root with the redirect mask, which only the
    // window manager may select: there must be none.
    XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d, False);

    std::vector<std::int64_t> trips;
    const std::int64_t end = nowUs() + static_cast<std::int64_t>(seconds * 1e6);
    unsigned long serial = 1;
    while (nowUs() < end) {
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
        while (!answered) {
            XEvent r;
            XNextEvent(d, &r);
            if (r.type == ClientMessage && r.xclient.message_type == protocols &&
                static_cast<Atom>(r.xclient.data.l[0]) == pingAtom &&
                static_cast<unsigned long>(r.xclient.data.l[1]) == serial)
                answered = true;
            else if (r.type == MapRequest)
                XMapWindow(d, r.xmaprequest.window);
            else if (r.type == ConfigureRequest) {
                XWindowChanges c{r.xconfigurerequest.x, r.xconfigurerequest.y, r.xconfigurerequest.width,
                                 r.xconfigurerequest.height, r.xconfigurerequest.border_width, r.xconfigurerequest.above,
                                 r.xconfigurerequest.detail};
                XConfigureWindow(d, r.xconfigurerequest.window, static_cast<unsigned>(r.xconfigurerequest.value_mask), &c);
            }
        }
        trips.push_back(nowUs() - t);
        ++serial;
        sleepUs(1000);
    }
    std::sort(trips.begin(), trips.end());
    const auto at = [&](double q) { return trips[static_cast<size_t>(q * static_cast<double>(trips.size() - 1))]; };
    std::printf("%zu %lld %lld %lld\n", trips.size(), static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)),
                static_cast<long long>(trips.back()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        die("usage: xprobe latency|taps|startup|firstsample|ping ...");
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        die("cannot open the display");
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &ev, &er, &major, &minor))
        die("the server has no XTEST");
    const std::string cmd = argv[1];
    int status = 1;
    if (cmd == "latency" && argc == 10)
        status = latency(d, argv + 2);
    else if (cmd == "taps" && argc == 8)
        status = taps(d, argv + 2);
    else if (cmd == "startup" && argc >= 6)
        status = startup(d, argc - 2, argv + 2);
    else if (cmd == "firstsample")
        status = firstSample(d, argc - 2, argv + 2);
    else if (cmd == "ping" && argc == 4)
        status = ping(d, argv + 2);
    else
        die("bad arguments for " + cmd);
    XCloseDisplay(d);
    return status;
}
