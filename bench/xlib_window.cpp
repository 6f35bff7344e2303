// The X floor: a plain Xlib window that puts the face picture up on Expose,
// the pressed picture over the tap area on a left press and the face's own
// pixels back on release; Space does the same as the left button. Pictures
// are binary PPM files.
//   bench-xlib-window FACE.ppm PRESSED.ppm TX TY [X Y]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<char> pixels; // 32-bit BGRX, as a TrueColor ZPixmap wants
};

// Reads the header as whitespace-separated tokens and exits the program on a bad one, so callers
// get no error to check. A header with # comment lines fails here too, as a comment does not parse
// as a number.
Picture readPpm(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxval;
    // Exactly one whitespace byte separates maxval from the pixels. Left unread, it would shift
    // every colour by one byte.
    in.get();
    if (!in || magic != "P6" || maxval != 255) {
        std::fprintf(stderr, "bench-xlib-window: %s is no 8-bit binary PPM\n", path);
        std::exit(1);
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(p.width) * p.height * 3);
    in.read(reinterpret_cast<char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    p.pixels.resize(static_cast<size_t>(p.width) * p.height * 4);
    // PPM stores R, G, B; the image wants B, G, R and a padding byte. A red pixel FF 00 00 becomes
    // 00 00 FF 00.
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        p.pixels[i * 4 + 0] = static_cast<char>(rgb[i * 3 + 2]);
        p.pixels[i * 4 + 1] = static_cast<char>(rgb[i * 3 + 1]);
        p.pixels[i * 4 + 2] = static_cast<char>(rgb[i * 3 + 0]);
        p.pixels[i * 4 + 3] = 0;
    }
    return p;
}

// The XImage borrows p.pixels without copying, so p must outlive it and its vector must not be
// resized. XDestroyImage would free that memory behind the vector's back. Rows are packed at four
// bytes a pixel: 198 pixels give 792 bytes.
XImage *wrap(Display *d, Picture &p)
{
    const int screen = DefaultScreen(d);
    return XCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap, 0,
                        p.pixels.data(), static_cast<unsigned>(p.width), static_cast<unsigned>(p.height), 32,
                        p.width * 4);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: bench-xlib-window FACE.ppm PRESSED.ppm TX TY [X Y]\n");
        return 2;
    }
    Picture face = readPpm(argv[1]);
    Picture tap = readPpm(argv[2]);
    const int tx = std::atoi(argv[3]), ty = std::atoi(argv[4]);
    const int width = 198, height = 230;

    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench-xlib-window: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    // Centred by default: on a 1920x1080 screen this gives 861, 425.
    int x = (DisplayWidth(d, screen) - width) / 2, y = (DisplayHeight(d, screen) - height) / 2;
    if (argc == 7) {
        x = std::atoi(argv[5]);
        y = std::atoi(argv[6]);
    }
    XSetWindowAttributes attrs{};
    // With no background the server paints nothing of its own on mapping or exposure; the window's
    // pixels come from XPutImage alone.
    attrs.background_pixmap = None;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
    const Window w = XCreateWindow(d, RootWindow(d, screen), x, y, width, height, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixmap | CWEventMask, &attrs);
    XStoreName(d, w, "bench-xlib-window");
    XSizeHints hints{};
    // Equal minimum and maximum sizes ask the window manager to keep the size fixed. The hints are
    // set before mapping, when it reads them.
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(d, w, &hints);
    const GC gc = XCreateGC(d, w, 0, nullptr);
    XImage *faceImage = wrap(d, face);
    XImage *tapImage = wrap(d, tap);
    XMapWindow(d, w);

    const KeyCode space = XKeysymToKeycode(d, XK_space);
    bool pressed = false;
    auto down = [&] {
        pressed = true;
        XPutImage(d, w, gc, tapImage, 0, 0, tx, ty, static_cast<unsigned>(tap.width),
                  static_cast<unsigned>(tap.height));
    };
    // Source and destination offsets are the same, so just the face's pixels under the pressed
    // picture are restored.
    auto up = [&] {
        pressed = false;
        XPutImage(d, w, gc, faceImage, tx, ty, tx, ty, static_cast<unsigned>(tap.width),
                  static_cast<unsigned>(tap.height));
    };
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        // Each Expose names one rectangle, and only that part of the face is sent again.
        if (e.type == Expose) {
            XPutImage(d, w, gc, faceImage, e.xexpose.x, e.xexpose.y, e.xexpose.x, e.xexpose.y,
                      static_cast<unsigned>(e.xexpose.width), static_cast<unsigned>(e.xexpose.height));
            // The face may just have overwritten the pressed picture, so it goes back on top.
            if (pressed)
                XPutImage(d, w, gc, tapImage, 0, 0, tx, ty, static_cast<unsigned>(tap.width),
                          static_cast<unsigned>(tap.height));
        } else if (e.type == ButtonPress && e.xbutton.button == Button1 && !pressed && e.xbutton.x >= tx &&
                   e.xbutton.x < tx + tap.width && e.xbutton.y >= ty && e.xbutton.y < ty + tap.height) {
            down();
        } else if (e.type == ButtonRelease && e.xbutton.button == Button1 && pressed) {
            // No position check: a release outside the tap area must also end the press. Button
            // and Space share one flag, so whichever is released first ends it.
            up();
        } else if (e.type == KeyPress && e.xkey.keycode == space && !pressed) {
            down();
        } else if (e.type == KeyRelease && e.xkey.keycode == space && pressed) {
            up();
        }
        // XNextEvent flushes only when its queue is empty; this sends the picture at once even if
        // more events wait.
        XFlush(d);
    }
}
