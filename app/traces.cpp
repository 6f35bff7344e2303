#include "app/traces.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string_view>
#include <time.h>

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
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

bool traceEnabled(const char *variable)
{
    const char *value = std::getenv(variable);
    return value && *value && std::string_view(value) != "0";
}

std::uint32_t TracingMci::sendString(std::string_view command)
{
    const double sent = stamp();
    const std::uint32_t answer = inner_.sendString(command);
    std::fprintf(stderr, "pulsoro: mci \"%.*s\" -> %u (at %.3f ms, took %.3f ms)\n", int(command.size()),
                 command.data(), answer, sent, stamp() - sent);
    return answer;
}

void TracingMci::prepare(std::string_view extension)
{
    const double asked = stamp();
    inner_.prepare(extension);
    std::fprintf(stderr, "pulsoro: mci prepare \"%.*s\" (at %.3f ms, took %.3f ms)\n", int(extension.size()),
                 extension.data(), asked, stamp() - asked);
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
            const auto *mouse = static_cast<QMouseEvent *>(event);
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

void installInputTrace()
{
    qApp->installEventFilter(new InputTrace(qApp));
}

void installStallProbe()
{
    // A precise 1 ms timer fires late by as long as the thread was busy; the
    // worst lateness of each second is written, then forgotten.
    auto *tick = new QTimer(qApp);
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(1);
    struct State {
        double last = stamp();
        double windowStart = last;
        double worst = 0;
    };
    auto state = std::make_shared<State>();
    QObject::connect(tick, &QTimer::timeout, tick, [state] {
        const double now = stamp();
        state->worst = std::max(state->worst, now - state->last - 1.0);
        state->last = now;
        if (now - state->windowStart >= 1000.0) {
            std::fprintf(stderr, "pulsoro: stall %.3f ms (longest in the second before %.3f ms)\n", state->worst, now);
            state->windowStart = now;
            state->worst = 0;
        }
    });
    tick->start();
}

} // namespace pulsoro
