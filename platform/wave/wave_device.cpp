#include "platform/wave/wave_device.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <pulse/channelmap.h>
#include <pulse/error.h>
#include <pulse/timeval.h>

#include "platform/wave/wave_file_reader.h"
#include "platform/wave/wave_output.h"
#include "platform/wave/wave_stream.h"

namespace pulsoro {

using mci::Error;
using mci::code;

// One open file and its stream to the server. Touched only in the audio
// thread.
//
// The stream asks for data itself (its write callback), a large chunk at a
// time, so the thread sleeps between chunks. At the end of the file the
// stream is drained: the server then plays what it holds even when that is
// less than it waits for before it starts (a short click).
struct WaveVoice {
    // The stream's buffer. Long, so that the server asks seldom; a stop does
    // not wait for it, as it drops the stream.
    static constexpr int kBufferMs = 1000;
    // The server starts a stream once it holds this much, and the first
    // chunk is no larger: what is written goes out only after the write
    // callback returns, so the sound starts after one short decode, and the
    // rest of the buffer follows at the server's next request.
    static constexpr int kStartMs = 10;

    explicit WaveVoice(std::shared_ptr<WaveOutput> out) : output(std::move(out)) {}

    std::shared_ptr<WaveOutput> output;
    std::string path;
    std::unique_ptr<WaveStream> stream;
    pa_sample_spec format{};
    pulse::Stream sink;
    bool ended = false;     // the whole file is with the server
    bool started = false;   // the first chunk went out
    bool saidFailure = false; // the file's reads failed, and a line said so
    std::string refusal;    // why the server ended the last stream
    pa_time_event *topUp = nullptr; // writes the rest after the first chunk
    static constexpr pa_usec_t kTopUpDelayUs = 1000;

    void dropTopUp()
    {
        if (topUp)
            output->api()->time_free(topUp);
        topUp = nullptr;
    }

    std::uint32_t open(const std::string &element)
    {
        auto opened = WaveStream::openFile(element);
        if (!opened.stream) {
            reportCannotPlay(element, opened.why);
            return code(opened.error);
        }
        format.format = PA_SAMPLE_FLOAT32LE;
        format.rate = std::uint32_t(opened.stream->sampleRate());
        format.channels = std::uint8_t(opened.stream->channels());
        if (!pa_sample_spec_valid(&format)) {
            reportCannotPlay(element, "the sound server takes no stream of its shape");
            return code(Error::InvalidFile);
        }
        if (!output->context())
            return code(Error::NoSoundOutput);
        path = element;
        stream = std::move(opened.stream);
        return code(Error::None);
    }

    std::uint32_t play()
    {
        // Playing, or played to the end: the file goes on from where it is,
        // which is what it already does.
        if (sink && pa_stream_get_state(sink.get()) == PA_STREAM_READY)
            return code(Error::None);
        halt();
        if (ended)
            return code(Error::None);
        pa_context *context = output->context();
        if (!context)
            return code(Error::NoSoundOutput);

        pa_channel_map map{};
        pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_WAVEEX);
        started = false;
        refusal.clear();
        pulse::Proplist properties(pa_proplist_new());
        pa_proplist_sets(properties.get(), PA_PROP_MEDIA_ROLE, "music");
        sink.reset(pa_stream_new_with_proplist(context, "wave", &format, &map, properties.get()));
        if (!sink) {
            reportNoSoundOutput(refused(context));
            return code(Error::NoSoundOutput);
        }
        pa_stream_set_write_callback(
            sink.get(), [](pa_stream *, size_t bytes, void *self) { static_cast<WaveVoice *>(self)->feed(bytes); }, this);
        pa_stream_set_state_callback(
            sink.get(), [](pa_stream *, void *self) { static_cast<WaveVoice *>(self)->onState(); }, this);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(kBufferMs) * 1000, &format));
        attr.prebuf = std::uint32_t(pa_usec_to_bytes(pa_usec_t(kStartMs) * 1000, &format));
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);
        if (pa_stream_connect_playback(sink.get(), nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
            reportNoSoundOutput(refused(context));
            halt();
            return code(Error::NoSoundOutput);
        }
        const auto deadline = WaveOutput::Clock::now() + std::chrono::milliseconds(WaveOutput::kServerTimeoutMs);
        output->runUntil([this] { return !sink || pa_stream_get_state(sink.get()) != PA_STREAM_CREATING; }, deadline);
        if (sink && pa_stream_get_state(sink.get()) == PA_STREAM_CREATING) {
            // The server will make the stream once it answers again, and
            // nobody could end it there then: end the whole connection.
            reportNoSoundOutput("the sound server does not answer");
            halt();
            output->dropConnection();
            return code(Error::NoSoundOutput);
        }
        if (!sink || pa_stream_get_state(sink.get()) != PA_STREAM_READY) {
            reportNoSoundOutput(refusal.empty() ? "the sound server went away" : refusal);
            halt();
            return code(Error::NoSoundOutput);
        }
        noteSoundOutputBack();
        return code(Error::None);
    }

    // Why a stream failed: the whole connection went, or the server said no
    // to the stream, or ended it.
    std::string refused(pa_context *context) const
    {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return "the sound server went away";
        return std::string(started ? "the sound server ended the stream: " : "the sound server refused the stream: ")
               + pa_strerror(pa_context_errno(context));
    }

    void onState()
    {
        const pa_stream_state_t state = pa_stream_get_state(sink.get());
        if (state == PA_STREAM_FAILED) {
            refusal = refused(pa_stream_get_context(sink.get()));
            reportNoSoundOutput(refusal);
            halt();
        } else if (state == PA_STREAM_TERMINATED) {
            halt(); // our own connection was closed
        }
    }

    // Hands the server what it asked for, in whole frames.
    void feed(size_t bytes)
    {
        const size_t frame = size_t(stream->bytesPerFrame());
        if (!started) {
            started = true;
            const size_t first = std::max(frame, size_t(pa_usec_to_bytes(pa_usec_t(kStartMs) * 1000, &format)));
            if (bytes > first) {
                // The rest of what was asked for follows once the first
                // chunk is out: a server need not ask again for it.
                bytes = first;
                timeval when{};
                pa_timeval_add(pa_gettimeofday(&when), kTopUpDelayUs);
                pa_mainloop_api *api = output->api();
                topUp = api->time_new(api, &when, [](pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
                    auto *voice = static_cast<WaveVoice *>(self);
                    voice->dropTopUp();
                    if (voice->sink)
                        voice->feed(pa_stream_writable_size(voice->sink.get()));
                }, this);
            }
        }
        while (!ended && sink && bytes >= frame) {
            void *data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(sink.get(), &data, &size) < 0 || !data)
                return;
            size = std::min(size, bytes) / frame * frame;
            if (size == 0) {
                pa_stream_cancel_write(sink.get());
                return;
            }
            std::int64_t got = 0;
            {
                WaveOutput::Reading reading(*output);
                got = stream->read(static_cast<char *>(data), std::int64_t(size));
            }
            if (got > 0 && pa_stream_write(sink.get(), data, size_t(got), nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            if (got <= 0)
                pa_stream_cancel_write(sink.get());
            if (got < std::int64_t(size)) {
                finish();
                return;
            }
            bytes -= size_t(got);
        }
    }

    void finish()
    {
        ended = true;
        if (const std::string why = stream->failure(); !why.empty() && !saidFailure) {
            saidFailure = true;
            reportCannotPlay(path, why);
        }
        if (pa_operation *drain = pa_stream_drain(sink.get(), nullptr, nullptr))
            pa_operation_unref(drain);
    }

    // Ends the sound at once; the file stays where it is.
    void halt()
    {
        dropTopUp();
        sink.reset();
    }

    std::uint32_t stop()
    {
        if (!stream)
            return code(Error::None);
        halt();
        return code(Error::None);
    }

    void close()
    {
        halt();
        stream.reset();
    }
};

WaveDevice::WaveDevice(std::shared_ptr<WaveOutput> output)
    : output_(std::move(output)), voice_(std::make_shared<WaveVoice>(output_))
{
}

WaveDevice::~WaveDevice()
{
    if (opened_)
        output_->post([voice = voice_] { voice->close(); });
}

std::uint32_t WaveDevice::open(const std::string &element)
{
    opened_ = true;
    const auto answer = output_->call([voice = voice_, element] { return voice->open(element); });
    return answer.value_or(code(Error::NoSoundOutput));
}

std::uint32_t WaveDevice::play()
{
    const auto answer = output_->call([voice = voice_] { return voice->play(); });
    return answer.value_or(code(Error::NoSoundOutput));
}

std::uint32_t WaveDevice::stop()
{
    const auto answer = output_->call([voice = voice_] { return voice->stop(); });
    return answer.value_or(code(Error::NoSoundOutput));
}

// An audio thread that the system refused is asked for again: the next
// file plays once the system has one to give.
std::shared_ptr<WaveOutput> WaveDriver::output()
{
    if (!output_ || !output_->running())
        output_ = std::make_shared<WaveOutput>();
    return output_;
}

std::unique_ptr<IMciDevice> WaveDriver::makeDevice() { return std::make_unique<WaveDevice>(output()); }

void WaveDriver::prepare()
{
    output()->post([output = output_] {
        static_cast<void>(output->context());
        WaveFileReader::startSpare();
    });
}

void WaveDriver::shutdown()
{
    if (output_)
        output_->stop();
    output_.reset();
}

} // namespace pulsoro
