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
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <pulse/pulseaudio.h>

#include "sound/bounds.h"
#include "sound/output/boundary.h"
#include "sound/output/wave_reader.h"

namespace pulsoro::sound {

namespace {

using Clock = std::chrono::steady_clock;

// Owners of libpulse's objects. A context is disconnected before it is let go: the
// server then forgets it and every stream made on it, also one it has not
// answered for yet. A stream says nothing more once let go, and one the
// server accepted is ended there too (for one it has not, see play()).
template <auto release>
struct Release {
    template <typename T>
    void operator()(T *object) const
    {
        release(object);
    }
};
void disconnectContext(pa_context *context)
{
    pa_context_disconnect(context);
    pa_context_unref(context);
}
void disconnectStream(pa_stream *stream)
{
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}
using Loop = std::unique_ptr<pa_mainloop, Release<pa_mainloop_free>>;
using Proplist = std::unique_ptr<pa_proplist, Release<pa_proplist_free>>;
using Context = std::unique_ptr<pa_context, Release<disconnectContext>>;
using Stream = std::unique_ptr<pa_stream, Release<disconnectStream>>;

// The program's side: its requests, and where the outcomes go.
class Host {
public:
    explicit Host(const PulsoroSoundHost &host) : host_(host) {}

    // The next request, false when none is queued.
    bool next(int &step, std::string &path)
    {
        const char *text = "";
        if (!host_.next(host_.requests, &step, &text))
            return false;
        path = text;
        return true;
    }
    bool hasWork() const { return host_.has_work(host_.requests) != 0; }
    bool quitting() const { return host_.quitting(host_.requests) != 0; }
    void setWake(void (*wake)(void *), void *arg) const { host_.set_wake(host_.requests, wake, arg); }
    const char *reader() const { return host_.reader; }

    // No sound output is said once per outage: after a connection or a
    // stream has worked again, the next loss is said again.
    void reportNoOutput(const std::string &why)
    {
        if (!saidNoOutput_)
            host_.report(host_.requests, PULSORO_SOUND_NO_OUTPUT, "", why.c_str());
        saidNoOutput_ = true;
    }
    void noteOutputBack() { saidNoOutput_ = false; }
    void report(int kind, const std::string &path, const std::string &why = {}) const
    {
        host_.report(host_.requests, kind, path.c_str(), why.c_str());
    }

private:
    const PulsoroSoundHost &host_;
    bool saidNoOutput_ = false;
};

class PulseEngine {
public:
    // The stream's buffer. Long, so that the server asks seldom; a stop does
    // not wait for it, as it drops the stream.
    static constexpr int kBufferMs = 1000;
    // The server asks once this much of it is free, not less: left to
    // itself it asks every 50 ms, and each ask wakes the sound thread.
    static constexpr int kRequestMs = 250;
    // The server starts a stream once it holds this much, and the first
    // chunk is no larger: what is written goes out only after the write
    // callback returns, so the sound starts after one short read, and the
    // rest of the buffer follows kTopUpDelayUs later.
    static constexpr int kStartMs = 10;
    static constexpr pa_usec_t kTopUpDelayUs = 1000;

    explicit PulseEngine(Host &host) : host_(host), readerProgram_(host.reader()) {}
    void run();

private:
    void handle(int step, const std::string &path);

    // The connection, made now when there is none or the last one failed.
    // Null, reported as no sound output, when no server answers by deadline.
    pa_context *context(Clock::time_point deadline);
    // Runs the loop (the server's callbacks, not the requests) until done()
    // or the deadline; waits for nothing once the quit is asked.
    bool runUntil(const std::function<bool()> &done, Clock::time_point deadline);
    pa_mainloop_api *api() { return pa_mainloop_get_api(loop_.get()); }

    void open(const std::string &path);
    void play();
    void feed(size_t bytes);
    void drain();
    void onState();
    std::string refused(pa_context *context) const;
    // Ends the sound at once; the file stays where it is.
    void stop();
    // Ends the sound and lets go of the file.
    void close();
    void dropTopUp();
    void dropDrain();

    Host &host_;
    const std::string readerProgram_;
    Loop loop_;
    Context context_;
    std::string path_;
    std::unique_ptr<WaveReader> file_;
    pa_sample_spec format_{};
    Stream stream_;
    bool allSent_ = false; // the whole file is with the server
    bool started_ = false; // the first chunk went out
    pa_time_event *topUp_ = nullptr; // writes the rest after the first chunk
    pa_operation *drain_ = nullptr; // until the server has played what it holds
};

// The server's names for the formats the reader sends.
pa_sample_format_t serverFormat(SampleFormat format)
{
    switch (format) {
    case SampleFormat::S16LE: return PA_SAMPLE_S16LE;
    case SampleFormat::S16BE: return PA_SAMPLE_S16BE;
    case SampleFormat::S24LE: return PA_SAMPLE_S24LE;
    case SampleFormat::S24BE: return PA_SAMPLE_S24BE;
    case SampleFormat::S32LE: return PA_SAMPLE_S32LE;
    case SampleFormat::S32BE: return PA_SAMPLE_S32BE;
    case SampleFormat::Float32NE: return PA_SAMPLE_FLOAT32NE;
    }
    return PA_SAMPLE_INVALID;
}

void PulseEngine::run()
{
    loop_.reset(pa_mainloop_new());
    if (!loop_) {
        host_.reportNoOutput("the sound library could not start its main loop");
        return;
    }
    pa_mainloop *loop = loop_.get();
    host_.setWake([](void *loop) { pa_mainloop_wakeup(static_cast<pa_mainloop *>(loop)); }, loop);
    for (;;) {
        int step = 0;
        std::string path;
        while (host_.next(step, path)) {
            // Past the quit only what ends the sound is done.
            if (step == PULSORO_SOUND_STOP || step == PULSORO_SOUND_CLOSE || !host_.quitting())
                handle(step, path);
        }
        if (host_.quitting())
            break;
        // Sleep until the server, the stream or a request wakes us. Preparing
        // forgets earlier wake-ups, so look for work once more after it; a
        // request queued after that look wakes the poll itself.
        if (pa_mainloop_prepare(loop, -1) < 0)
            break;
        if (host_.hasWork())
            pa_mainloop_wakeup(loop);
        if (pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            break;
    }
    close();
    context_.reset();
    // Nobody wakes the loop from here on, so it may go.
    host_.setWake(nullptr, nullptr);
    loop_.reset();
}

void PulseEngine::handle(int step, const std::string &path)
{
    switch (step) {
    case PULSORO_SOUND_STOP: stop(); break;
    case PULSORO_SOUND_CLOSE: close(); break;
    case PULSORO_SOUND_OPEN: open(path); break;
    case PULSORO_SOUND_PLAY: play(); break;
    case PULSORO_SOUND_PREPARE:
        static_cast<void>(context(Clock::now() + bounds::kServerAnswer));
        WaveReader::startSpare(readerProgram_);
        break;
    default: break; // not a step of this build's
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
        runUntil(
            [context] {
                const pa_context_state_t state = pa_context_get_state(context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline);
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            if (fresh)
                host_.noteOutputBack();
            return context;
        }
    }
    context_.reset();
    host_.reportNoOutput("no sound server answers");
    return nullptr;
}

bool PulseEngine::runUntil(const std::function<bool()> &done, Clock::time_point deadline)
{
    pa_mainloop *loop = loop_.get();
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0 || host_.quitting())
            return false;
        // The quit wakes the poll; other requests wait for their turn.
        if (pa_mainloop_prepare(loop, int(std::min<long long>(left, 1'000'000))) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return done();
    }
    return true;
}

void PulseEngine::open(const std::string &path)
{
    auto opened = WaveReader::open(readerProgram_, path);
    if (!opened.reader) {
        host_.report(PULSORO_SOUND_CANNOT_PLAY, path, opened.why);
        return;
    }
    if (!context(Clock::now() + bounds::kServerAnswer))
        return;
    close();
    // Its shape is one the server takes: the reader refuses any other.
    format_ = {serverFormat(opened.reader->sampleFormat()), std::uint32_t(opened.reader->sampleRate()),
               std::uint8_t(opened.reader->channels())};
    path_ = path;
    file_ = std::move(opened.reader);
    allSent_ = false;
}

void PulseEngine::play()
{
    // Nothing open (its open failed and said why), playing, or played to
    // the end: nothing to do.
    if (!file_ || (stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY))
        return;
    stop();
    if (allSent_)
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
    stream_.reset(pa_stream_new_with_proplist(context, "wave", &format_, &map, properties.get()));
    if (!stream_) {
        host_.reportNoOutput(refused(context));
        return;
    }
    pa_stream_set_write_callback(
        stream_.get(), [](pa_stream *, size_t bytes, void *self) { static_cast<PulseEngine *>(self)->feed(bytes); },
        this);
    pa_stream_set_state_callback(
        stream_.get(), [](pa_stream *, void *self) { static_cast<PulseEngine *>(self)->onState(); }, this);
    const auto bytes = [this](int ms) { return std::uint32_t(pa_usec_to_bytes(pa_usec_t(ms) * 1000, &format_)); };
    // The target length, the start threshold and the least request are
    // ours; the rest is the server's choice.
    pa_buffer_attr attr{std::uint32_t(-1), bytes(kBufferMs), bytes(kStartMs), bytes(kRequestMs), std::uint32_t(-1)};
    if (pa_stream_connect_playback(stream_.get(), nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
        host_.reportNoOutput(refused(context));
        stop();
        return;
    }
    runUntil([this] { return !stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_CREATING; }, deadline);
    if (!stream_)
        return; // refused or ended: onState() said why
    if (pa_stream_get_state(stream_.get()) == PA_STREAM_CREATING) {
        // The server will make the stream once it answers again, and nobody
        // could end it there then: end the whole connection, which the
        // server forgets with every stream made on it.
        if (!host_.quitting())
            host_.reportNoOutput("the sound server does not answer");
        stop();
        context_.reset();
        return;
    }
    host_.noteOutputBack();
}

// Why a stream failed: the whole connection went, or the server said no to
// the stream, or ended it.
std::string PulseEngine::refused(pa_context *context) const
{
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        return "the sound server went away";
    return std::string(started_ ? "the sound server ended the stream: " : "the sound server refused the stream: ") +
           pa_strerror(pa_context_errno(context));
}

void PulseEngine::onState()
{
    const pa_stream_state_t state = pa_stream_get_state(stream_.get());
    if (state == PA_STREAM_FAILED) {
        host_.reportNoOutput(refused(pa_stream_get_context(stream_.get())));
        stop();
    } else if (state == PA_STREAM_TERMINATED) {
        stop(); // our own connection was dropped
    }
}

// Hands the server what it asked for, in whole frames.
void PulseEngine::feed(size_t bytes)
{
    if (host_.quitting())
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
            topUp_ = api()->time_new(
                api(), &when,
                [](pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
                    auto *engine = static_cast<PulseEngine *>(self);
                    engine->dropTopUp();
                    if (engine->stream_)
                        engine->feed(pa_stream_writable_size(engine->stream_.get()));
                },
                this);
        }
    }
    while (!allSent_ && stream_ && bytes >= frame) {
        void *data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream_.get(), &data, &size) < 0 || !data)
            return;
        size = std::min(size, bytes) / frame * frame;
        if (size == 0) {
            pa_stream_cancel_write(stream_.get());
            return;
        }
        const size_t got = file_->read(static_cast<char *>(data), size);
        if (got > 0 && pa_stream_write(stream_.get(), data, got, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        if (got == 0)
            pa_stream_cancel_write(stream_.get());
        if (got < size) {
            drain();
            return;
        }
        bytes -= got;
    }
}

// The whole file is with the server: it plays what it holds, also when
// that is less than it waits for before it starts.
void PulseEngine::drain()
{
    allSent_ = true;
    // What was read plays; the file ends there.
    const bool failed = !file_->failure().empty();
    if (failed)
        host_.report(PULSORO_SOUND_STOPPED_EARLY, path_, file_->failure());
    dropDrain();
    const pa_stream_success_cb_t playedOut = [](pa_stream *, int success, void *self) {
        auto *engine = static_cast<PulseEngine *>(self);
        // Done: the reply's own reference ends it.
        pa_operation_unref(std::exchange(engine->drain_, nullptr));
        if (success)
            engine->host_.report(PULSORO_SOUND_PLAYED_OUT, engine->path_);
    };
    drain_ = pa_stream_drain(stream_.get(), failed ? nullptr : playedOut, this);
}

void PulseEngine::dropTopUp()
{
    if (topUp_)
        api()->time_free(topUp_);
    topUp_ = nullptr;
}

void PulseEngine::dropDrain()
{
    if (drain_) {
        // A stream let go first says nothing more of it.
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
    }
    drain_ = nullptr;
}

void PulseEngine::stop()
{
    dropTopUp();
    dropDrain();
    stream_.reset();
}

void PulseEngine::close()
{
    stop();
    file_.reset();
}

} // namespace

} // namespace pulsoro::sound

// The module's exports (libpulsoro-wave.so).
extern "C" {

__attribute__((visibility("default"))) extern const char pulsoro_sound_build[];
const char pulsoro_sound_build[] = PULSORO_SOUND_BUILD;

__attribute__((visibility("default"))) int pulsoro_sound_run(const PulsoroSoundHost *host)
{
    // The program checked our build; this is the other way round.
    if (host->size != sizeof(PulsoroSoundHost) || std::strcmp(host->build, PULSORO_SOUND_BUILD) != 0)
        return 1;
    pulsoro::sound::Host programSide(*host);
    pulsoro::sound::PulseEngine(programSide).run();
    return 0;
}

} // extern "C"
