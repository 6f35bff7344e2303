// The sound output: libpulse's main loop in the sound thread, the connection
// to the server, the one open file and its stream. The connection is made
// when it is first needed, and made again when the server went away and a
// stream is wanted again: a server that starts late or restarts is found by
// the next open.
//
// The stream asks for data itself (its write callback), a large chunk at a
// time, so the thread sleeps between chunks. At the end of the file the
// stream is drained: the server then plays what it holds even when that is
// less than it waits for before it starts (a short click).
#include "sound/output/engine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <pulse/pulseaudio.h>

#include "sound/bounds.h"
#include "sound/output/wave_reader.h"

namespace pulsoro::sound {

namespace {

using Clock = std::chrono::steady_clock;

// Owners of libpulse's objects. A context is closed before it is let go: the
// server then forgets it and every stream made on it, also one it has not
// answered for yet. A stream says nothing more once let go, and one the
// server accepted is ended there too (for one it has not, see play()).
template <auto release>
struct Release {
    template <typename T>
    void operator()(T *object) const { release(object); }
};
void closeContext(pa_context *context)
{
    pa_context_disconnect(context);
    pa_context_unref(context);
}
void closeStream(pa_stream *stream)
{
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}
using Loop = std::unique_ptr<pa_mainloop, Release<pa_mainloop_free>>;
using Proplist = std::unique_ptr<pa_proplist, Release<pa_proplist_free>>;
using Context = std::unique_ptr<pa_context, Release<closeContext>>;
using Stream = std::unique_ptr<pa_stream, Release<closeStream>>;

// The lines on stderr. No sound output is said once per outage: after a
// connection or a stream has worked again, the next loss is said again.
std::atomic<bool> saidNoOutput{false};

void reportNoSoundOutput(const std::string &why)
{
    if (!saidNoOutput.exchange(true))
        std::fprintf(stderr, "pulsoro: no sound output is available (%s)\n", why.c_str());
}

void noteSoundOutputBack() { saidNoOutput = false; }

void reportCannotPlay(const std::string &path, const std::string &why)
{
    std::fprintf(stderr, "pulsoro: cannot play %s: %s\n", path.c_str(), why.c_str());
}

class PulseEngine {
public:
    // The stream's buffer. Long, so that the server asks seldom; a stop does
    // not wait for it, as it drops the stream.
    static constexpr int kBufferMs = 1000;
    // The server starts a stream once it holds this much, and the first
    // chunk is no larger: what is written goes out only after the write
    // callback returns, so the sound starts after one short read, and the
    // rest of the buffer follows kTopUpDelayUs later.
    static constexpr int kStartMs = 10;
    static constexpr pa_usec_t kTopUpDelayUs = 1000;

    explicit PulseEngine(std::string readerProgram) : readerProgram_(std::move(readerProgram)) {}
    void run(Requests &requests);

private:
    void handle(const Request &request);

    // The connection, made now when there is none or the last one failed.
    // Null, after one line on stderr, when no server answers by deadline.
    pa_context *context(Clock::time_point deadline);
    // Runs the loop (the server's callbacks, not the requests) until done()
    // or the deadline; waits for nothing once the quit is asked.
    bool runUntil(const std::function<bool()> &done, Clock::time_point deadline);
    pa_mainloop_api *api() { return pa_mainloop_get_api(loop_.get()); }

    void open(const std::string &path);
    void play();
    void feed(size_t bytes);
    void finish();
    void onState();
    std::string refused(pa_context *context) const;
    // Ends the sound at once; the file stays where it is.
    void halt();
    void close();
    void dropTopUp();

    const std::string readerProgram_;
    Requests *requests_ = nullptr;
    Loop loop_;
    Context context_;
    std::string path_;
    std::unique_ptr<WaveReader> file_;
    pa_sample_spec format_{};
    Stream sink_;
    bool ended_ = false;       // the whole file is with the server
    bool started_ = false;     // the first chunk went out
    pa_time_event *topUp_ = nullptr; // writes the rest after the first chunk
};

void PulseEngine::run(Requests &requests)
{
    requests_ = &requests;
    loop_.reset(pa_mainloop_new());
    if (!loop_) {
        reportNoSoundOutput("the sound library could not start its main loop");
        return;
    }
    pa_mainloop *loop = loop_.get();
    requests.setWake([loop] { pa_mainloop_wakeup(loop); });
    for (;;) {
        for (const Request &request : requests.take()) {
            // Past the quit only what ends the sound is done.
            const bool ends = request.step == Request::Step::Stop || request.step == Request::Step::Close;
            if (ends || !requests.quitting())
                handle(request);
        }
        if (requests.quitting())
            break;
        // Sleep until the server, the stream or a request wakes us. Preparing
        // forgets earlier wake-ups, so look for work once more after it; a
        // request queued after that look wakes the poll itself.
        if (pa_mainloop_prepare(loop, -1) < 0)
            break;
        if (requests.hasWork())
            pa_mainloop_wakeup(loop);
        if (pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            break;
    }
    close();
    context_.reset();
    // Nobody wakes the loop from here on, so it may go.
    requests.setWake({});
    loop_.reset();
}

void PulseEngine::handle(const Request &request)
{
    switch (request.step) {
    case Request::Step::Stop: halt(); break;
    case Request::Step::Close: close(); break;
    case Request::Step::Open: open(request.path); break;
    case Request::Step::Play: play(); break;
    case Request::Step::Prepare:
        static_cast<void>(context(Clock::now() + bounds::kServerAnswer));
        WaveReader::startSpare(readerProgram_);
        break;
    }
}

pa_context *PulseEngine::context(Clock::time_point deadline)
{
    // A server that went away since is tried afresh.
    const bool fresh = !context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()));
    if (fresh) {
        // Mixers show this name and icon, and the server keeps a volume set
        // for the program from one run to the next.
        Proplist properties(pa_proplist_new());
        pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, "Pulsoro");
        pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ID, "example.kelvora.Pulsoro");
        pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ICON_NAME, "example.kelvora.Pulsoro");
        context_.reset(pa_context_new_with_proplist(api(), "Pulsoro", properties.get()));
        // No autospawn: a server that is not running is not ours to start.
        if (context_ && pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            context_.reset();
    }
    if (pa_context *context = context_.get()) {
        runUntil([context] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }, deadline);
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            if (fresh)
                noteSoundOutputBack();
            return context;
        }
    }
    context_.reset();
    reportNoSoundOutput("no sound server answers");
    return nullptr;
}

bool PulseEngine::runUntil(const std::function<bool()> &done, Clock::time_point deadline)
{
    pa_mainloop *loop = loop_.get();
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0 || requests_->quitting())
            return false;
        // The quit wakes the poll; other requests wait for their turn.
        if (pa_mainloop_prepare(loop, int(std::min<long long>(left, 1'000'000))) < 0 || pa_mainloop_poll(loop) < 0
            || pa_mainloop_dispatch(loop) < 0)
            return done();
    }
    return true;
}

void PulseEngine::open(const std::string &path)
{
    auto opened = WaveReader::open(readerProgram_, path);
    if (!opened.reader) {
        reportCannotPlay(path, opened.why);
        return;
    }
    if (!context(Clock::now() + bounds::kServerAnswer))
        return;
    close();
    // Its shape is one the server takes: the reader refuses any other.
    format_ = {PA_SAMPLE_FLOAT32LE, std::uint32_t(opened.reader->sampleRate()), std::uint8_t(opened.reader->channels())};
    path_ = path;
    file_ = std::move(opened.reader);
    ended_ = false;
}

void PulseEngine::play()
{
    // Nothing open (its open failed and said why), playing, or played to
    // the end: nothing to do.
    if (!file_ || (sink_ && pa_stream_get_state(sink_.get()) == PA_STREAM_READY))
        return;
    halt();
    if (ended_)
        return;
    // The connection and the stream together answer by one deadline.
    const auto deadline = Clock::now() + bounds::kServerAnswer;
    pa_context *context = this->context(deadline);
    if (!context)
        return;

    pa_channel_map map{};
    pa_channel_map_init_extend(&map, format_.channels, PA_CHANNEL_MAP_WAVEEX);
    started_ = false;
    Proplist properties(pa_proplist_new());
    pa_proplist_sets(properties.get(), PA_PROP_MEDIA_ROLE, "music");
    sink_.reset(pa_stream_new_with_proplist(context, "wave", &format_, &map, properties.get()));
    if (!sink_) {
        reportNoSoundOutput(refused(context));
        return;
    }
    pa_stream_set_write_callback(
        sink_.get(), [](pa_stream *, size_t bytes, void *self) { static_cast<PulseEngine *>(self)->feed(bytes); }, this);
    pa_stream_set_state_callback(
        sink_.get(), [](pa_stream *, void *self) { static_cast<PulseEngine *>(self)->onState(); }, this);
    const auto bytes = [this](int ms) { return std::uint32_t(pa_usec_to_bytes(pa_usec_t(ms) * 1000, &format_)); };
    // The target length and the start threshold are ours; the rest is the
    // server's choice.
    pa_buffer_attr attr{std::uint32_t(-1), bytes(kBufferMs), bytes(kStartMs), std::uint32_t(-1), std::uint32_t(-1)};
    if (pa_stream_connect_playback(sink_.get(), nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
        reportNoSoundOutput(refused(context));
        halt();
        return;
    }
    runUntil([this] { return !sink_ || pa_stream_get_state(sink_.get()) != PA_STREAM_CREATING; }, deadline);
    if (!sink_)
        return; // refused or ended: onState() said why
    if (pa_stream_get_state(sink_.get()) == PA_STREAM_CREATING) {
        // The server will make the stream once it answers again, and nobody
        // could end it there then: end the whole connection, which the
        // server forgets with every stream made on it.
        if (!requests_->quitting())
            reportNoSoundOutput("the sound server does not answer");
        halt();
        context_.reset();
        return;
    }
    noteSoundOutputBack();
}

// Why a stream failed: the whole connection went, or the server said no to
// the stream, or ended it.
std::string PulseEngine::refused(pa_context *context) const
{
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        return "the sound server went away";
    return std::string(started_ ? "the sound server ended the stream: " : "the sound server refused the stream: ")
           + pa_strerror(pa_context_errno(context));
}

void PulseEngine::onState()
{
    const pa_stream_state_t state = pa_stream_get_state(sink_.get());
    if (state == PA_STREAM_FAILED) {
        reportNoSoundOutput(refused(pa_stream_get_context(sink_.get())));
        halt();
    } else if (state == PA_STREAM_TERMINATED) {
        halt(); // our own connection was closed
    }
}

// Hands the server what it asked for, in whole frames.
void PulseEngine::feed(size_t bytes)
{
    if (requests_->quitting())
        return; // no new read of the file: the quit ends the stream anyway
    const size_t frame = file_->bytesPerFrame();
    if (!started_) {
        started_ = true;
        const size_t first = std::max(frame, size_t(pa_usec_to_bytes(pa_usec_t(kStartMs) * 1000, &format_)));
        if (bytes > first) {
            // The rest of what was asked for follows once the first chunk
            // is out: a server need not ask again for it.
            bytes = first;
            timeval when{};
            pa_timeval_add(pa_gettimeofday(&when), kTopUpDelayUs);
            topUp_ = api()->time_new(api(), &when, [](pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
                auto *engine = static_cast<PulseEngine *>(self);
                engine->dropTopUp();
                if (engine->sink_)
                    engine->feed(pa_stream_writable_size(engine->sink_.get()));
            }, this);
        }
    }
    while (!ended_ && sink_ && bytes >= frame) {
        void *data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(sink_.get(), &data, &size) < 0 || !data)
            return;
        size = std::min(size, bytes) / frame * frame;
        if (size == 0) {
            pa_stream_cancel_write(sink_.get());
            return;
        }
        const size_t got = file_->read(static_cast<char *>(data), size);
        if (got > 0 && pa_stream_write(sink_.get(), data, got, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        if (got == 0)
            pa_stream_cancel_write(sink_.get());
        if (got < size) {
            finish();
            return;
        }
        bytes -= got;
    }
}

void PulseEngine::finish()
{
    ended_ = true;
    if (!file_->failure().empty())
        reportCannotPlay(path_, file_->failure());
    if (pa_operation *drain = pa_stream_drain(sink_.get(), nullptr, nullptr))
        pa_operation_unref(drain);
}

void PulseEngine::dropTopUp()
{
    if (topUp_)
        api()->time_free(topUp_);
    topUp_ = nullptr;
}

void PulseEngine::halt()
{
    dropTopUp();
    sink_.reset();
}

void PulseEngine::close()
{
    halt();
    file_.reset();
}

} // namespace

} // namespace pulsoro::sound

// The module's entry point (libpulsoro-wave.so).
extern "C" __attribute__((visibility("default"))) void pulsoro_sound_run_v3(pulsoro::sound::Requests &requests,
                                                                           const char *reader)
{
    pulsoro::sound::PulseEngine(reader).run(requests);
}
