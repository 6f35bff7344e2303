// A window that starts a command when it gets the Return key, so that a
// player is started by the same kind of event as the program's dialog:
//   bench-launcher NAME COMMAND...
// Each Return starts the command once more; the window reaps its children.
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-launcher NAME COMMAND...\n");
        return 2;
    }
    std::signal(SIGCHLD, SIG_IGN);
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench-launcher: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(d, screen);
    attrs.event_mask = KeyPressMask;
    const Window w = XCreateWindow(d, RootWindow(d, screen), 1000, 700, 64, 64, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    XStoreName(d, w, argv[1]);
    XMapWindow(d, w);
    XFlush(d);
    const KeyCode ret = XKeysymToKeycode(d, XK_Return);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != KeyPress || e.xkey.keycode != ret)
            continue;
        if (fork() == 0) {
            close(ConnectionNumber(d));
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
    }
}
