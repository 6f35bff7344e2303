#include "platform/wave/wave_device.h"

#include <algorithm>
#include <vector>

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

#include "platform/wave/wave_output.h"
#include "platform/wave/wave_stream.h"

namespace pulsoro {

using mci::Error;
using mci::code;

// One open file and its sink. Touched only in the audio thread, apart from
// the stream being handed over before the first task.
//
// The sink is fed in push mode, from a timer of this thread: in pull mode Qt
// asks for the first data only at its first 20 ms tick, so every start would
// be that much late.
struct WaveVoice {
    static constexpr qint64 kBufferUs = 250000;
    static constexpr int kFeedMs = 10; // well inside the buffer

    std::unique_ptr<WaveStream> stream;
    std::unique_ptr<QAudioSink> sink;
    QAudioDevice output;
    QIODevice *input = nullptr; // the sink's side we write to, while it plays
    std::unique_ptr<QTimer> feeder;
    std::vector<char> chunk;

    std::uint32_t open()
    {
        output = QMediaDevices::defaultAudioOutput();
        if (output.isNull()) {
            reportNoSoundOutput("no audio device");
            return code(Error::NoSoundOutput);
        }
        if (!output.isFormatSupported(stream->format()))
            return code(Error::InvalidFile);
        return code(Error::None);
    }

    std::uint32_t play()
    {
        if (!sink) {
            sink = std::make_unique<QAudioSink>(output, stream->format());
            // Short enough that starting and stopping are prompt; the sink is
            // fed from this thread, which does nothing else.
            sink->setBufferSize(stream->format().bytesForDuration(kBufferUs));
            // Only a lost server is acted on. Idle is not the end of the
            // sound: Qt reports it while ~200 ms are still buffered, so the
            // sink is left idle until stop or close.
            QObject::connect(sink.get(), &QAudioSink::stateChanged, sink.get(), [this] {
                if (sink->error() == QAudio::FatalError) {
                    reportNoSoundOutput("the sound server went away");
                    halt();
                }
            });
            feeder = std::make_unique<QTimer>();
            feeder->setInterval(kFeedMs);
            QObject::connect(feeder.get(), &QTimer::timeout, feeder.get(), [this] { feed(); });
        }
        // Playing, or played to the end: the file goes on from where it is,
        // which is what it already does.
        if (input && (sink->state() == QAudio::ActiveState || sink->state() == QAudio::IdleState))
            return code(Error::None);

        input = sink->start();
        // Without a server start() fails at once, without a state change.
        if (!input || sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
            reportNoSoundOutput(sink->error() == QAudio::FatalError ? "the sound server went away"
                                                                     : "the sound server refused the stream");
            halt();
            return code(Error::NoSoundOutput);
        }
        if (chunk.empty())
            chunk.resize(std::size_t(sink->bufferSize() > 0 ? sink->bufferSize() : stream->format().bytesForDuration(kBufferUs)));
        feed(); // the first samples go out now
        feeder->start();
        return code(Error::None);
    }

    // Tops the sink's buffer up from the file, in whole frames.
    void feed()
    {
        if (!input || !sink)
            return;
        const qint64 frame = stream->bytesPerFrame();
        qint64 room = sink->bytesFree();
        while (room >= frame) {
            const qint64 want = std::min<qint64>(room, qint64(chunk.size())) / frame * frame;
            const qint64 got = stream->read(chunk.data(), want);
            if (got <= 0) {
                feeder->stop(); // the end of the file: the sink plays out what it holds
                return;
            }
            const qint64 taken = input->write(chunk.data(), got);
            if (taken < got)
                return; // the sink went away meanwhile; its state says so
            room -= got;
        }
    }

    // Ends the sound and the feeding; the stream stays where it is.
    void halt()
    {
        if (feeder)
            feeder->stop();
        input = nullptr;
        if (sink && sink->state() != QAudio::StoppedState)
            sink->stop();
    }

    std::uint32_t stop()
    {
        halt();
        return code(Error::None);
    }

    void close()
    {
        halt();
        feeder.reset();
        sink.reset();
        stream.reset();
    }
};

WaveDevice::WaveDevice(std::shared_ptr<WaveOutput> output)
    : output_(std::move(output)), voice_(std::make_shared<WaveVoice>())
{
}

WaveDevice::~WaveDevice()
{
    if (!handedOver_)
        return;
    const auto hadSink = output_->call(
        [voice = voice_] {
            const bool had = voice->sink != nullptr;
            voice->close();
            return std::uint32_t(had);
        },
        WaveOutput::WhenBusy::Queue);
    if (hadSink.value_or(1))
        output_->noteSinkClosed();
}

std::uint32_t WaveDevice::open(const std::string &element)
{
    auto opened = WaveStream::openFile(element);
    if (!opened.stream)
        return code(opened.error);
    if (!output_->thread())
        return code(Error::NoSoundOutput);
    opened.stream->moveToThread(output_->thread());
    voice_->stream = std::move(opened.stream);
    handedOver_ = true;
    const auto answer = output_->call([voice = voice_] { return voice->open(); });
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

std::unique_ptr<IMciDevice> WaveDriver::makeDevice()
{
    if (!output_)
        output_ = std::make_shared<WaveOutput>();
    return std::make_unique<WaveDevice>(output_);
}

void WaveDriver::prepare()
{
    if (!output_)
        output_ = std::make_shared<WaveOutput>();
    // Qt's first look at the devices connects to the server, from this
    // thread, where the sinks will be made.
    output_->post([] { static_cast<void>(QMediaDevices::defaultAudioOutput()); });
}

void WaveDriver::shutdown()
{
    if (output_)
        output_->stop();
    output_.reset();
}

} // namespace pulsoro
