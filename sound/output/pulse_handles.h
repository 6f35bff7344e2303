// Owners of libpulse's objects, so that every way out of a function lets go
// of them the one right way.
#pragma once

#include <memory>

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

namespace pulsoro::pulse {

struct FreeLoop {
    void operator()(pa_mainloop *loop) const { pa_mainloop_free(loop); }
};
struct FreeProplist {
    void operator()(pa_proplist *list) const { pa_proplist_free(list); }
};
// A context is closed before it is let go: the server then forgets it and
// every stream made on it, also one it has not answered for yet.
struct CloseContext {
    void operator()(pa_context *context) const
    {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
// A stream says nothing more once let go; a stream the server accepted is
// ended there too. (One the server has not answered for yet cannot be: see
// PulseEngine::play.)
struct CloseStream {
    void operator()(pa_stream *stream) const
    {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

using Loop = std::unique_ptr<pa_mainloop, FreeLoop>;
using Proplist = std::unique_ptr<pa_proplist, FreeProplist>;
using Context = std::unique_ptr<pa_context, CloseContext>;
using Stream = std::unique_ptr<pa_stream, CloseStream>;

} // namespace pulsoro::pulse
