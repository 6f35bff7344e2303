/*
 * Talks to the X server over Qt's own xcb connection to set a window's state hints and the
 * client's key repeat mode. Both public functions fetch the connection first and return quietly
 * when there is none.
 */
#include "platform/x11_hints.h"

#include <array>
#include <cstring>

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>
// xkb.h names a struct member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace pulsoro {
namespace {

// Null before the application object exists, and also when Qt runs on another platform than X11.
xcb_connection_t *connection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 asks it to create the atom if it is not yet known.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

void setSkipTaskbar(QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // winId() creates the native window if needed, so the property can be set before the window is
    // shown.
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Qt keeps the states it does not manage itself when it maps the window.
    const std::array<xcb_atom_t, 2> states{internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, internAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    // xcb buffers requests; without the flush this one could stay unsent.
    xcb_flush(c);
}

void useDetectableAutoRepeat()
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The flag is passed as both mask and value, so the other per-client flags stay untouched.
    auto cookie = xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
    std::free(xcb_xkb_per_client_flags_reply(c, cookie, nullptr));
}

} // namespace pulsoro
