// Hostile "wave" paths through the whole chooser path: the dialog (a fake
// that answers the path) → fileExists → playWave → the real player. For
// every path: no crash, every call comes back at once, one line says the
// file cannot be played unless it is a sound we mean to play, and a good
// file chosen right after it plays.
// The sound server of tests/audio/pulse_session.sh makes "plays" mean "no
// line at all"; without one, a line may say there is no sound output,
// unless PULSORO_REQUIRE_AUDIO=1.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "sound/player.h"
#include "support/audio_skip.h"
#include "support/fakes.h"
#include "support/player_lines.h"
#include "wave/play_wave.h"
#include "wave/wave_chooser.h"

namespace pulsoro {
namespace {

using Clock = std::chrono::steady_clock;

// Generous: a call that takes this long hangs (each returns at once). The
// real figure is reported.
constexpr double kHangMs = 2000;

// Fractions of a millisecond are kept, and the steady clock does not jump when the system time is
// set.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Passes the steps on to the real player and keeps each with how long the
// call took.
class TimedPlayer : public IWavePlayer {
public:
    // The name is the bare command; choose() looks for "open" among the steps to learn whether the
    // player was given a file.
    struct Step {
        std::string name;
        double ms;
    };
    // Keeps a reference, so the real player must live as long as calls are passed on.
    explicit TimedPlayer(IWavePlayer &real) : real_(real) {}
    void stop() override
    {
        time("stop", [this] { real_.stop(); });
    }
    void close() override
    {
        time("close", [this] { real_.close(); });
    }
    void open(const QString &path) override
    {
        // Capturing path by reference is enough, because time() runs the call before it returns.
        time("open", [&] { real_.open(path); });
    }
    void play() override
    {
        time("play", [this] { real_.play(); });
    }
    void prepare() override
    {
        time("prepare", [this] { real_.prepare(); });
    }
    std::vector<Step> steps;

private:
    // Reads the clock around the call and records the step once the call is back, so the list
    // shows the order in which calls ended. The list grows until someone clears it, as choose()
    // does before a press.
    template <typename Call>
    void time(const char *name, Call call)
    {
        const auto t0 = Clock::now();
        call();
        steps.push_back({name, msSince(t0)});
    }
    IWavePlayer &real_;
};

// Takes the path as raw bytes, so names that no QString can hold reach the file system unchanged.
// An existing file is emptied first, and a short write counts as failure.
bool writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands first so that it runs even when the write fell short; the other order would
    // leave the descriptor open.
    return ::close(fd) == 0 && ok;
}

// A short tone in the given libsndfile format.
bool writeSound(const QByteArray &path, int format, int channels = 1, int rate = 8000, double seconds = 0.05)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    // libsndfile takes rate, channels and format from info when writing and gives null for a
    // combination it cannot write, which then fails the case that asked for it.
    SNDFILE *file = sf_open(path.constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // The defaults give 0.05 * 8000 = 400 frames.
    const int frames = int(seconds * rate);
    std::vector<float> data(size_t(frames) * size_t(channels), 0.25f);
    // A square wave on the first channel: the sign changes every 10 frames, so a period is 20
    // frames, or 400 Hz at a rate of 8000. Further channels keep the constant 0.25 from the fill.
    for (int i = 0; i < frames; ++i)
        data[size_t(i) * size_t(channels)] = (i / 10) % 2 ? 0.25f : -0.25f;
    // The call counts frames, not samples, so the number of channels does not enter the
    // comparison.
    const bool ok = sf_writef_float(file, data.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

// Lowest byte first, as RIFF stores numbers, whatever the byte order of the machine: 8000 is
// 0x1f40 and becomes 40 1f 00 00.
void put32(QByteArray &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}
void put16(QByteArray &b, std::uint16_t v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

// A RIFF wave by hand, so that any field can lie.
struct Riff {
    std::uint16_t tag = 1; // PCM
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    // Changes the size written in the header and nothing else; the fmt fields that follow are 16
    // bytes in any case.
    std::uint32_t fmtSize = 16;
    std::uint32_t dataSize = 0xffffffff; // by default: what follows
    // The sample bytes really written. 1600 bytes are 800 samples of 16 bits, a tenth of a second
    // at the default rate.
    int dataBytes = 1600;

    // Builds the fmt fields first because the RIFF size depends on them. With the defaults that
    // size is 4 + 8 + 16 + 8 + 1600 = 1636, the whole file of 1644 bytes less the first 8. It is
    // worked out from what is written, so it stays true even when fmtSize or dataSize lies.
    QByteArray bytes() const
    {
        QByteArray fmt;
        put16(fmt, tag);
        put16(fmt, channels);
        put32(fmt, rate);
        // Bytes per second, 8000 * 1 * 2 = 16000 by default. The arithmetic is unsigned, so the
        // huge rate wraps round instead of overflowing.
        put32(fmt, rate * channels * (bits / 8u));
        // Cut to 16 bits: 65535 channels of 2 bytes make 131070, which is stored as 65534.
        put16(fmt, std::uint16_t(channels * (bits / 8u)));
        put16(fmt, bits);
        QByteArray b = "RIFF";
        put32(b, std::uint32_t(4 + 8 + fmt.size() + 8 + dataBytes));
        b += "WAVEfmt ";
        put32(b, fmtSize);
        b += fmt;
        b += "data";
        // 0xffffffff is the mark for the true length, so it cannot itself be a false claim; the 4
        // GiB case uses 0xfffffff0.
        put32(b, dataSize == 0xffffffff ? std::uint32_t(dataBytes) : dataSize);
        for (int i = 0; i < dataBytes; ++i)
            b.append(char((i / 20) % 2 ? 0x40 : 0xc0));
        return b;
    }
};

// The seed fixes the sequence, and the standard fixes what mt19937 yields for it, so a failing
// case fails with the same bytes next time.
QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(gen() & 0xff));
    return b;
}

// 0xff and 0xfe occur nowhere in valid UTF-8, and 0x80 cannot begin a character.
const QByteArray kNotUtf8 = "\xff\xfe\x80.wav";

// The values 0, 1 and 2 also index the counts array of the table test, so another outcome needs a
// larger array there.
enum class Outcome {
    NotFound, // the chooser says "File not found" and opens nothing
    Refused, // opened and played, and a line says it cannot be played
    Plays, // a sound under an odd name or in an odd format: it plays
};

const char *name(Outcome o)
{
    return o == Outcome::NotFound ? "not found" : o == Outcome::Refused ? "refused" : "plays";
}

struct Case {
    std::string what;
    QByteArray path; // as the file system knows it
    // The first entry also sorts the case: unless it is Plays, the case counts as one meant to
    // fail. With more than one entry the test prints which came about.
    std::vector<Outcome> allowed; // usually one
    std::function<bool(const QByteArray &)> make; // nothing: made elsewhere or not at all
};

// One real player serves all presses of a test, so anything a bad file leaves behind in it meets
// the good file chosen next. Paths are kept as bytes and become a QString at the press, as a
// dialog would answer them.
class HostileWave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = QFile::encodeName(dir.path());
        good = root + "/good tone.wav";
        ASSERT_TRUE(writeSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.3));
        // The lines come first because the player is built with their listener; TearDown takes the
        // two down in the opposite order.
        lines = std::make_unique<test::PlayerLines>();
        player = std::make_unique<sound::Player>(std::vector<sound::OutcomeListener>{lines->listener()});
        timed = std::make_unique<TimedPlayer>(*player);
        if (!pulsoro::testing::soundServerAnswers()) {
            // Comes after the player is made, and returns from SetUp with noServer still false,
            // since the looser judgement is not meant for this run.
            if (pulsoro::testing::audioRequired())
                FAIL() << "PULSORO_REQUIRE_AUDIO=1 but no sound server answers";
            noServer = true;
        }
    }
    // GoogleTest calls this even after a fatal failure in SetUp, when the pointers may still be
    // null; hence the checks.
    void TearDown() override
    {
        if (timed)
            playWave(*timed, QString()); // leave nothing playing
        if (player) {
            EXPECT_TRUE(player->shutdown());
        }
        // The player goes before the lines, whose listener it was given.
        player.reset();
        lines.reset();
        // Qt cannot name this one to remove it.
        ::unlink((root + "/" + kNotUtf8).constData());
    }

    struct Result {
        // Means something only when clear is true; an outcome that fits no pattern leaves this
        // default in place.
        Outcome outcome = Outcome::NotFound;
        bool clear = false; // the outcome is one of the three at all
        double ms = 0; // the whole chooser call
        std::string detail;
    };

    // One right press: the dialog answers path.
    Result choose(const QString &path)
    {
        // Cleared before the press and not after it, so the caller can still look at the steps of
        // the press just made.
        timed->steps.clear();
        messageBox.shown.clear();
        dialog.answer = path;
        const auto t0 = Clock::now();
        chooseWaveFile(nullptr, *timed, dialog, messageBox, lastFolder);
        Result r;
        // Read before the lines are settled, so ms holds the chooser call alone and not the wait
        // for the player's report.
        r.ms = msSince(t0);
        bool open = false;
        for (const auto &s : timed->steps) {
            open = open || s.name == "open";
            r.detail += "[" + s.name + "] ";
        }
        const std::string said = lines->settle(*player);
        r.detail += said;
        // True when the first newline is also the last character: "a\n" passes, "a\nb\n" does not.
        // The test for empty text is needed because size() - 1 would wrap round to npos there, the
        // very value find() returns.
        const bool oneLine = !said.empty() && said.find('\n') == said.size() - 1;
        if (!messageBox.shown.empty()) {
            r.outcome = Outcome::NotFound;
            // A box alone does not make a clear result: there must be exactly one, with this text,
            // no open step and no line from the player.
            r.clear =
                messageBox.shown.size() == 1 && messageBox.shown[0].text == "File not found" && !open && said.empty();
        } else if (open && oneLine && said.rfind("pulsoro: cannot play ", 0) == 0) {
            // rfind with position 0 compares the start of the text only, so the same words further
            // along do not count as a refusal.
            r.outcome = Outcome::Refused;
            r.clear = true;
        } else if (open && said.empty()) {
            // Success is judged by silence: the file was opened and no line came.
            r.outcome = Outcome::Plays;
            r.clear = true;
        } else if (noServer && open && (said.empty() || said.rfind("pulsoro: no sound output is available", 0) == 0)) {
            // Readable, but there is nothing to play it on.
            r.outcome = Outcome::Plays;
            r.clear = true;
        }
        // When no branch matched, clear is still false and detail holds the steps and lines for
        // the failure message.
        return r;
    }

    // The good file right after: it must play (with a server).
    void goodFilePlays(const std::string &after)
    {
        // This press replaces the recorded steps and boxes, so checks on the file before it must
        // be done by now.
        const Result r = choose(QFile::decodeName(good));
        EXPECT_TRUE(r.clear && r.outcome == Outcome::Plays) << "good file after " << after << ": " << r.detail;
        EXPECT_LT(r.ms, kHangMs) << after;
        maxMs = std::max(maxMs, r.ms);
    }

    QTemporaryDir dir;
    // Bytes, not QString, so that names which are not UTF-8 can be joined to the folder.
    QByteArray root, good;
    std::unique_ptr<test::PlayerLines> lines;
    std::unique_ptr<sound::Player> player;
    std::unique_ptr<TimedPlayer> timed;
    testing::FakeFileDialog dialog;
    testing::FakeMessageBox messageBox;
    // Starts empty and is carried from one press to the next, so a press begins with the folder an
    // earlier one left.
    QString lastFolder;
    // Widens what choose() takes as Plays: the line about missing sound output is then accepted as
    // well.
    bool noServer = false;
    double maxMs = 0;
};

TEST_F(HostileWave, NothingBadPlaysAndTheNextGoodFileDoes)
{
    using O = Outcome;
    const QByteArray text = "This is not a sound, only some words.\n";
    // The contents are captured by value because the returned function runs much later, when the
    // argument given here is gone. The same holds for riff and sound below.
    auto bytes = [](QByteArray b) { return [b](const QByteArray &p) { return writeBytes(p, b); }; };
    auto riff = [](Riff r) { return [r](const QByteArray &p) { return writeBytes(p, r.bytes()); }; };
    auto sound = [](int format, int channels = 1, int rate = 8000) {
        return [=](const QByteArray &p) { return writeSound(p, format, channels, rate); };
    };
    const auto pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The 44 bytes are 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the head of the data
    // chunk. A cut at 30 therefore falls inside the fmt fields, and one at 36 right after them.
    const QByteArray header = Riff{}.bytes().left(44);
    const QByteArray r = root + "/";

    // Files stay in place from row to row and some rows build on earlier ones: words.wav/inner.wav
    // can lie "inside a file" only because words.wav was made before. Linux allows 255 bytes in a
    // name, so 251 + 4 just fits and 252 + 4 is one too many.
    std::vector<Case> cases = {
        // Content that is no wave, or a wave that lies.
        {"zero-length", r + "empty.wav", {O::Refused}, bytes("")},
        {"RIFF and nothing more", r + "riff.wav", {O::Refused}, bytes("RIFF")},
        {"header cut at 12 bytes", r + "cut12.wav", {O::Refused}, bytes(header.left(12))},
        {"header cut inside fmt", r + "cut30.wav", {O::Refused}, bytes(header.left(30))},
        {"header cut before data", r + "cut36.wav", {O::Refused}, bytes(header.left(36))},
        {"random bytes", r + "random.wav", {O::Refused}, bytes(randomBytes(4096, 1))},
        {"RIFF WAVE then random bytes",
         r + "riffrandom.wav",
         {O::Refused},
         bytes("RIFF\xff\xff\xff\x7fWAVE" + randomBytes(2000, 2))},
        {"text renamed .wav", r + "words.wav", {O::Refused}, bytes(text)},
        {"no channels", r + "ch0.wav", {O::Refused}, riff({.channels = 0})},
        {"no sample rate", r + "rate0.wav", {O::Refused}, riff({.rate = 0})},
        {"sample rate of 4 GHz", r + "rate4g.wav", {O::Refused}, riff({.rate = 0xfffffff0})},
        {"9 channels", r + "ch9.wav", {O::Refused}, sound(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 9)},
        {"65535 channels", r + "ch65535.wav", {O::Refused}, riff({.channels = 65535})},
        {"500 Hz", r + "rate500.wav", {O::Refused}, sound(pcm16, 1, 500)},
        {"0 bits per sample", r + "bits0.wav", {O::Refused}, riff({.bits = 0})},
        {"fmt chunk claims 4 GiB", r + "fmthuge.wav", {O::Refused}, riff({.fmtSize = 0xfffffff0})},
        {"MPEG inside RIFF", r + "mpeg.wav", {O::Refused}, riff({.tag = 0x55})},
        {"unknown format tag", r + "tag1234.wav", {O::Refused}, riff({.tag = 0x1234})},
        {"AIFF renamed .wav", r + "aiff.wav", {O::Refused}, sound(SF_FORMAT_AIFF | SF_FORMAT_PCM_16)},
        {"Sun au renamed .wav", r + "au.wav", {O::Refused}, sound(SF_FORMAT_AU | SF_FORMAT_PCM_16)},
        {"FLAC renamed .wav", r + "flac.wav", {O::Refused}, sound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        // Things that are not regular files.
        {"FIFO without writer",
         r + "fifo.wav",
         {O::Refused},
         [](const QByteArray &p) { return ::mkfifo(p.constData(), 0644) == 0; }},
        {"link to /dev/zero",
         r + "zero.wav",
         {O::Refused},
         [](const QByteArray &p) { return ::symlink("/dev/zero", p.constData()) == 0; }},
        {"/dev/null itself", "/dev/null", {O::Refused}, {}},
        {"folder named x.wav",
         r + "x.wav",
         {O::Refused},
         [](const QByteArray &p) { return ::mkdir(p.constData(), 0755) == 0; }},
        {"link loop",
         r + "loop1.wav",
         {O::NotFound},
         [r](const QByteArray &p) {
             // A link can be made before its target exists, so the first may point at the second;
             // together they lead round without end.
             return ::symlink((r + "loop2.wav").constData(), p.constData()) == 0 &&
                    ::symlink(p.constData(), (r + "loop2.wav").constData()) == 0;
         }},
        {"dangling link",
         r + "dangling.wav",
         {O::NotFound},
         [](const QByteArray &p) { return ::symlink("gone.wav", p.constData()) == 0; }},
        {"inside a file", r + "words.wav/inner.wav", {O::NotFound}, {}},
        {"name of 256 bytes", r + QByteArray(252, 'n') + ".wav", {O::NotFound}, {}},
        {"path of 5000 bytes", r + QByteArray(5000, 'p') + ".wav", {O::NotFound}, {}},
        {"empty path", "", {O::NotFound}, {}},
        {"the folder \".\"", r + ".", {O::Refused}, {}},
        {"a tone named .mp3", r + "tone.mp3", {O::Refused}, sound(pcm16)},
        // Names that read like command words: a bad file behind them must
        // not turn into the good one beside it.
        {"\" alias x\" before a good name", r + "good tone.wav alias x.wav", {O::Refused}, bytes(text)},
        {"\"wait\" after a good name", r + "good tone.wav wait.wav", {O::Refused}, bytes(text)},
        {"\"notify\" after a good name", r + "good tone.wav notify.wav", {O::Refused}, bytes(text)},
        {"name ending in \" alias wave\"", r + "x.wav alias wave", {O::Refused}, bytes(text)},
        // Good sounds under hostile names or in odd but readable formats.
        {"blanks", r + "  two  blanks .wav", {O::Plays}, sound(pcm16)},
        {"double quotes", r + "\"quoted\".wav", {O::Plays}, sound(pcm16)},
        {"single quotes", r + "it's.wav", {O::Plays}, sound(pcm16)},
        {"newline", r + "line\nbreak.wav", {O::Plays}, sound(pcm16)},
        {"tab", r + "tab\tbed.wav", {O::Plays}, sound(pcm16)},
        {"\" alias x\"", r + "a alias x.wav", {O::Plays}, sound(pcm16)},
        {"\"wait\"", r + "wait.wav", {O::Plays}, sound(pcm16)},
        {"\"wait\" and \"notify\" words", r + "x wait notify.wav", {O::Plays}, sound(pcm16)},
        {"upper-case .WAV", r + "LOUD.WAV", {O::Plays}, sound(pcm16)},
        {"name of 255 bytes", r + QByteArray(251, 'n') + ".wav", {O::Plays}, sound(pcm16)},
        {"UTF-8 name", r + "\xc3\xa9t\xc3\xa9 \xe2\x99\xaa.wav", {O::Plays}, sound(pcm16)},
        // Qt reads the name as UTF-8, so these bytes cannot be named back.
        {"bytes that are not UTF-8", r + kNotUtf8, {O::NotFound, O::Plays}, sound(pcm16)},
        {"mu-law", r + "ulaw.wav", {O::Plays}, sound(SF_FORMAT_WAV | SF_FORMAT_ULAW)},
        {"IMA ADPCM", r + "ima.wav", {O::Plays}, sound(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM)},
        {"MS ADPCM", r + "msadpcm.wav", {O::Plays}, sound(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM)},
        {"GSM 6.10", r + "gsm.wav", {O::Plays}, sound(SF_FORMAT_WAV | SF_FORMAT_GSM610)},
        {"64-bit float", r + "double.wav", {O::Plays}, sound(SF_FORMAT_WAV | SF_FORMAT_DOUBLE)},
        {"8-bit", r + "u8.wav", {O::Plays}, sound(SF_FORMAT_WAV | SF_FORMAT_PCM_U8)},
        {"WAVE_FORMAT_EXTENSIBLE, 8 channels", r + "ch8.wav", {O::Plays}, sound(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 8)},
        {"RF64", r + "rf64.wav", {O::Plays}, sound(SF_FORMAT_RF64 | SF_FORMAT_PCM_16)},
        // A header that claims more than there is: what is there plays.
        {"data chunk claims 4 GiB", r + "datahuge.wav", {O::Plays, O::Refused}, riff({.dataSize = 0xfffffff0})},
    };

    int counts[3] = {};
    int bad = 0;
    std::vector<double> times;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.make) {
            ASSERT_TRUE(c.make(c.path)) << "cannot make the file for " << c.what;
        }
        const Result res = choose(QFile::decodeName(c.path));
        // Checked apart from the allowed list: an unclear result still carries the default
        // NotFound and could match that list by chance.
        EXPECT_TRUE(res.clear) << res.detail;
        bool allowed = false;
        for (Outcome o : c.allowed)
            allowed = allowed || o == res.outcome;
        EXPECT_TRUE(allowed) << "got " << name(res.outcome) << ": " << res.detail;
        EXPECT_LT(res.ms, kHangMs) << res.detail;
        // Must come before goodFilePlays, whose press clears these steps.
        for (const auto &s : timed->steps)
            EXPECT_LT(s.ms, kHangMs) << s.name;
        ++counts[int(res.outcome)];
        if (c.allowed.size() > 1)
            std::printf("  %s: %s\n", c.what.c_str(), name(res.outcome));
        // Goes by the first allowed outcome, not by what happened: the data chunk that claims 4
        // GiB is never counted here, even when it is refused.
        if (c.allowed[0] != Outcome::Plays)
            ++bad;
        times.push_back(res.ms);
        maxMs = std::max(maxMs, res.ms);
        goodFilePlays(c.what);
    }

    // The median is read as times[size / 2], which needs sorted values; with an even count that is
    // the upper of the two in the middle.
    std::sort(times.begin(), times.end());
    // The presses of the good file are not among these times; they enter maxMs alone.
    const auto slow = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 100; });
    std::printf("hostile wave paths: %zu cases (%d meant to fail): %d not found, %d refused, %d played; "
                "chooser call median %.1f ms, max %.1f ms (with the good files), %ld over 100 ms%s\n",
                cases.size(), bad, counts[0], counts[1], counts[2], times[times.size() / 2], maxMs, long(slow),
                noServer ? "; no sound server" : "");
    // Fails when rows are taken out until fewer than 30 cases meant to fail are left, though the
    // remaining ones all pass.
    EXPECT_GE(bad, 30);
}

// Root reads every file whatever its mode, so as root the check runs in a
// child without root rights.
TEST_F(HostileWave, UnreadableFileIsRefused)
{
    // The test has two roles. With this variable set it is the child, which checks the one file
    // named there and makes no file of its own for it.
    if (const char *path = std::getenv("PULSORO_HOSTILE_UNREADABLE")) {
        // If the change of user had not worked, root would read the file and the result would say
        // nothing about permissions.
        ASSERT_NE(::geteuid(), 0u);
        const Result r = choose(QFile::decodeName(path));
        EXPECT_TRUE(r.clear && r.outcome == Outcome::Refused) << r.detail;
        EXPECT_LT(r.ms, kHangMs);
        return;
    }
    // QTemporaryDir makes its folder for the owner alone. The child runs as another user and must
    // pass through it, or the file could not be found instead of being refused.
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    const QByteArray locked = root + "/locked.wav";
    ASSERT_TRUE(writeSound(locked, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // The mode is taken away after the sound is written, so the content is good and the permission
    // is the one reason to refuse it.
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);

    if (::geteuid() != 0) {
        const Result r = choose(QFile::decodeName(locked));
        EXPECT_TRUE(r.clear && r.outcome == Outcome::Refused) << r.detail;
        goodFilePlays("the unreadable file");
        return;
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "running as root, which reads every file, and setpriv is not installed";
    QTemporaryDir home;
    // The child's user does not own this folder and needs write access to use it as its home.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0777), 0);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSORO_HOSTILE_UNREADABLE"), QFile::decodeName(locked));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    // The runtime folder inherited from root is not one the child's user can count on, so it gets
    // this one.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // With the value 1 passed on, SetUp in the child would fail if no sound server answers there;
    // a refusal can be judged without one.
    env.insert(QStringLiteral("PULSORO_REQUIRE_AUDIO"), QStringLiteral("0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter keeps the child to this one test, and the "--" ends setpriv's own options, so
    // what follows is the program and its arguments.
    child.start(setpriv,
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--", QCoreApplication::applicationFilePath(),
                 "--gtest_filter=HostileWave.UnreadableFileIsRefused"});
    // Also false when setpriv could not be started, so the output below is read from a child that
    // ran to its end.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // An exit code of 0 is not enough: GoogleTest also gives it when the filter matches nothing or
    // the test was skipped, and then reports 0 tests as passed.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

} // namespace
} // namespace pulsoro
