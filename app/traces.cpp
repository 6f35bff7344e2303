/*
 * Writes timing and input diagnostics to stderr, stamped from one monotonic clock so that lines of
 * different traces can be compared. The sound trace wraps a player and times each call. The input
 * trace watches at two depths, native X events and Qt events, and both filters return false so
 * that delivery goes on unchanged. The stall probe infers a busy event loop from late timer ticks.
 * Both installers use qApp, so the application object must exist before they are called.
 */
#include "app/traces.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string_view>
#include <time.h>

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace pulsoro {

namespace {

// Monotonic milliseconds with a fraction, to line traces up with each other.
double stamp()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 12 s and 345,600,000 ns give 12345.6 ms.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

bool traceEnabled(const char *variable)
{
    // Unset, empty and exactly "0" mean off; any other text turns the trace on, even "false" or
    // "00".
    const char *value = std::getenv(variable);
    return value && *value && std::string_view(value) != "0";
}

namespace {

// Runs step and writes it: "pulsoro: sound open /a/b.wav (at ... ms, took ... ms)".
template <typename Step>
void traced(const char *name, const QString &path, Step step)
{
    // Taken before the step, so "at" is the moment of the call. The line itself is written after
    // the step returns, so a step that hangs leaves no line.
    const double asked = stamp();
    step();
    // Held in a local because constData() points into it until fprintf is done.
    const QByteArray shown = path.isEmpty() ? QByteArray() : " " + path.toUtf8();
    std::fprintf(stderr, "pulsoro: sound %s%s (at %.3f ms, took %.3f ms)\n", name, shown.constData(), asked,
                 stamp() - asked);
}

} // namespace

void TracingPlayer::stop() { traced("stop", {}, [this] { inner_.stop(); }); }
void TracingPlayer::close() { traced("close", {}, [this] { inner_.close(); }); }
// Capturing path by reference is fine because traced runs the step before it returns.
void TracingPlayer::open(const QString &path) { traced("open", path, [&] { inner_.open(path); }); }
void TracingPlayer::play() { traced("play", {}, [this] { inner_.play(); }); }
void TracingPlayer::prepare() { traced("prepare", {}, [this] { inner_.prepare(); }); }

namespace {

// A null result also serves as the filter's test: event types without a name here are not traced.
const char *eventName(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress: return "press";
    case QEvent::MouseButtonDblClick: return "double-click";
    case QEvent::MouseButtonRelease: return "release";
    case QEvent::KeyPress: return "key-press";
    case QEvent::KeyRelease: return "key-release";
    default: return nullptr;
    }
}

class InputTrace : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // Each event shows twice: at the window handle, then at the widget
        // it is meant for. An event that stops at the handle was dropped.
        const char *name = eventName(event->type());
        // The filter sees every event type delivered in the application, so the unwanted ones
        // leave before any text is built.
        if (!name)
            return false;
        QByteArray window;
        // A widget reports the title of its top-level window, so an event on a button still names
        // the window it sits in. Receivers that are neither widget nor window handle are skipped.
        if (auto *widget = qobject_cast<QWidget *>(receiver))
            window = widget->window()->windowTitle().toUtf8();
        else if (auto *handle = qobject_cast<QWindow *>(receiver))
            window = handle->title().toUtf8();
        else
            return false;
        const char *cls = receiver->metaObject()->className();
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            std::fprintf(stderr, "pulsoro: input %s key 0x%x%s to %s in \"%s\" at %.3f ms, server %llu ms\n", name,
                         key->key(), key->isAutoRepeat() ? " (repeat)" : "", cls, window.constData(), stamp(),
                         static_cast<unsigned long long>(key->timestamp()));
        } else {
            // The cast holds because eventName lets five types through and the two key types were
            // taken above, which leaves the three mouse types.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Relative to the receiver, so one click can show different coordinates at the window
            // handle and at a child widget.
            const QPointF at = mouse->position();
            std::fprintf(stderr, "pulsoro: input %s button %d at %.0f,%.0f to %s in \"%s\"%s at %.3f ms, server %llu ms\n",
                         name, int(mouse->button()), at.x(), at.y(), cls, window.constData(),
                         QApplication::activePopupWidget() ? " (a popup is open)" : "", stamp(),
                         static_cast<unsigned long long>(mouse->timestamp()));
        }
        return false;
    }
};

} // namespace

// The same input as the X server hands it to the program, before Qt looks
// at it: an event seen here and not above was dropped inside Qt.
class XInputTrace : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        // Other platform plugins pass other message types; the cast below is valid for xcb events
        // alone.
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event sent by another client through SendEvent. Masking it makes
        // 0x82 count as 2, a key press, like the server's own.
        const int kind = event->response_type & 0x7f;
        switch (kind) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            // Press and release share one layout in xcb, so one cast serves both; the focus pair
            // below works the same way.
            const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
            std::fprintf(stderr, "pulsoro: input x %s code %u window 0x%x at %.3f ms\n",
                         kind == XCB_KEY_PRESS ? "key-press" : "key-release", key->detail, key->event, stamp());
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
            std::fprintf(stderr, "pulsoro: input x %s window 0x%x mode %u detail %u at %.3f ms\n",
                         kind == XCB_FOCUS_IN ? "focus-in" : "focus-out", focus->event, focus->mode, focus->detail,
                         stamp());
            break;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            // Map and unmap events have the same layout up to and including the window field, the
            // one read here.
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            std::fprintf(stderr, "pulsoro: input x %s window 0x%x at %.3f ms\n", kind == XCB_MAP_NOTIFY ? "map" : "unmap",
                         map->window, stamp());
            break;
        }
        case XCB_GE_GENERIC: {
            // The head of an XInput 2 device event.
            struct XiEvent {
                // The order and widths must match the event as X delivers it: 12 bytes up to
                // device, then five 32-bit fields, 32 bytes in all without padding.
                std::uint8_t responseType, extension;
                std::uint16_t sequence;
                std::uint32_t length;
                std::uint16_t type, device;
                std::uint32_t time, detail, root, event, child;
            };
            const auto *xi = reinterpret_cast<const XiEvent *>(event);
            // Stays null for the other generic events, so those write nothing.
            const char *name = nullptr;
            switch (xi->type) {
            case 4: name = "button-press"; break;
            case 5: name = "button-release"; break;
            case 7: name = "enter"; break;
            case 8: name = "leave"; break;
            default: break;
            }
            if (name) {
                std::fprintf(stderr, "pulsoro: input x %s %u window 0x%x at %.3f ms\n", name, xi->detail, xi->event,
                             stamp());
            }
            break;
        }
        default: break;
        }
        return false;
    }
};

void installInputTrace()
{
    // Owned by the application object and deleted with it. A second call would add another filter
    // and write each Qt event twice.
    qApp->installEventFilter(new InputTrace(qApp));
    // Qt does not take ownership of a native filter, so it is static to outlive this function.
    static XInputTrace xTrace;
    qApp->installNativeEventFilter(&xTrace);
}

void installStallProbe()
{
    // A precise 1 ms timer fires late by as long as the thread was busy; the
    // worst lateness of each second is written, then forgotten.
    auto *tick = new QTimer(qApp);
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(1);
    struct State {
        // Set at installation, not at the first tick, so work done between this call and the first
        // tick counts as a stall. It must stay declared before windowStart, which is initialised
        // from it.
        double last = stamp();
        double windowStart = last;
        double worst = 0;
    };
    // The lambda holds a copy of this pointer, which keeps the state alive for as long as the
    // connection exists.
    auto state = std::make_shared<State>();
    QObject::connect(tick, &QTimer::timeout, tick, [state] {
        const double now = stamp();
        // Lateness is the gap between ticks less the 1 ms interval: ticks at 100.0 and 117.5 give
        // 16.5. An early tick gives a negative value, which the starting 0 absorbs.
        state->worst = std::max(state->worst, now - state->last - 1.0);
        state->last = now;
        // Checked only when a tick arrives, so a 3 s stall gives one line of about 2999 ms, after
        // it has ended. Restarting the window from now avoids extra lines to catch up.
        if (now - state->windowStart >= 1000.0) {
            std::fprintf(stderr, "pulsoro: stall %.3f ms (longest in the second before %.3f ms)\n", state->worst, now);
            state->windowStart = now;
            state->worst = 0;
        }
    });
    tick->start();
}

} // namespace pulsoro
