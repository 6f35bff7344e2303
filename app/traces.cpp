/*
 * Writes diagnostic lines to stderr about sound calls and about mouse and key input. TracingPlayer
 * forwards its calls to an inner player through traced, which times them, while InputTrace watches
 * events as a filter on the application object. Both take their times from stamp, so a key press
 * and the sound call it led to can be compared.
 */
#include "app/traces.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <time.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace pulsoro {

namespace {

// Monotonic milliseconds with a fraction, to line traces up with each other.
double stamp()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 12 s and 345678900 ns give 12345.6789, printed as 12345.679.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

bool traceEnabled(const char *variable)
{
    const char *value = std::getenv(variable);
    // Unset, empty and exactly "0" mean off; other text turns the trace on, even "no" or "00".
    return value && *value && std::string_view(value) != "0";
}

namespace {

// Runs step and writes it: "pulsoro: sound open /a/b.wav (at ... ms, took ... ms)".
template <typename Step>
void traced(const char *name, const QString &path, Step step)
{
    // The line is written only after step returns, so a call that hangs leaves none; "at" is the
    // time it began.
    const double asked = stamp();
    step();
    // The separating space belongs to the path, so calls without one print no stray gap.
    const QByteArray shown = path.isEmpty() ? QByteArray() : " " + path.toUtf8();
    std::fprintf(stderr, "pulsoro: sound %s%s (at %.3f ms, took %.3f ms)\n", name, shown.constData(), asked,
                 stamp() - asked);
}

} // namespace

void TracingPlayer::stop()
{
    traced("stop", {}, [this] { inner_.stop(); });
}
void TracingPlayer::close()
{
    traced("close", {}, [this] { inner_.close(); });
}
void TracingPlayer::open(const QString &path)
{
    traced("open", path, [&] { inner_.open(path); });
}
void TracingPlayer::play()
{
    traced("play", {}, [this] { inner_.play(); });
}
void TracingPlayer::prepare()
{
    traced("prepare", {}, [this] { inner_.prepare(); });
}

namespace {

const char *eventName(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress: return "press";
    case QEvent::MouseButtonDblClick: return "double-click";
    case QEvent::MouseButtonRelease: return "release";
    case QEvent::KeyPress: return "key-press";
    case QEvent::KeyRelease: return "key-release";
    // Null tells the filter to pass over the event without a line.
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
        if (!name)
            return false;
        QByteArray window;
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
            // This cast relies on eventName naming only key and mouse events; a type of another
            // class added there needs its own branch here.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPointF at = mouse->position();
            std::fprintf(stderr,
                         "pulsoro: input %s button %d at %.0f,%.0f to %s in \"%s\"%s at %.3f ms, server %llu ms\n",
                         name, int(mouse->button()), at.x(), at.y(), cls, window.constData(),
                         QApplication::activePopupWidget() ? " (a popup is open)" : "", stamp(),
                         static_cast<unsigned long long>(mouse->timestamp()));
        }
        // False lets the event travel on to its receiver; true would swallow it and change what is
        // being traced.
        return false;
    }
};

} // namespace

// Needs the QApplication to exist already, which then owns the filter as its parent. A second call
// would add another filter and print each line twice.
void installInputTrace() { qApp->installEventFilter(new InputTrace(qApp)); }

} // namespace pulsoro
