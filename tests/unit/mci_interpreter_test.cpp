// The command grammar and its answers, against a device that records what it
// is asked to do.
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mci_interpreter.h"

namespace pulsoro {
namespace {

using mci::Error;
using Log = std::vector<std::string>;

// Stands in for a sound device and writes each call to a log shared with its driver and the test.
// The interpreter's only visible way to end a device is to destroy it, so the destructor is where
// a close becomes an entry. Holding a share of the log lets a device that outlives the test's own
// pointer still write that entry.
class RecordingDevice : public IMciDevice {
public:
    RecordingDevice(std::shared_ptr<Log> log, std::uint32_t openAnswer) : log_(std::move(log)), openAnswer_(openAnswer) {}
    ~RecordingDevice() override { log_->push_back("close " + element_); }

    std::uint32_t open(const std::string &element) override
    {
        // Kept even when the answer is a failure, so that the close of a device whose open failed
        // still names its path.
        element_ = element;
        log_->push_back("open " + element);
        return openAnswer_;
    }
    std::uint32_t play() override
    {
        log_->push_back("play " + element_);
        // Play and stop cannot fail here, so an error answered to either verb comes from the
        // interpreter itself.
        return 0;
    }
    std::uint32_t stop() override
    {
        log_->push_back("stop " + element_);
        return 0;
    }

private:
    std::shared_ptr<Log> log_;
    std::uint32_t openAnswer_;
    std::string element_;
};

class RecordingDriver : public IMciDriver {
public:
    explicit RecordingDriver(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    // Each device gets the answer as it stands at this moment; a later change of openAnswer does
    // not reach devices already made.
    std::unique_ptr<IMciDevice> makeDevice() override { return std::make_unique<RecordingDevice>(log_, openAnswer); }
    void shutdown() override { log_->push_back("shutdown"); }
    void prepare() override { log_->push_back("prepare"); }

    std::uint32_t openAnswer = 0;

private:
    std::shared_ptr<Log> log_;
};

struct Step {
    std::string command;
    Error answer;
};

// One run of commands on a fresh interpreter. A device still open after the last step is closed by
// the shutdown, so its "close" belongs in the list even when no step asks for it.
struct Case {
    const char *name;
    std::vector<Step> steps;
    Log devices; // what the devices saw, in order, up to the shutdown
    std::uint32_t openAnswer = 0;
};

// Found by GoogleTest through the argument's namespace; without it a failure would show the raw
// bytes of the struct instead of the case's name.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class MciInterpreterTest : public ::testing::TestWithParam<Case> {};

TEST_P(MciInterpreterTest, AnswersAndDrivesTheDevice)
{
    auto log = std::make_shared<Log>();
    auto driver = std::make_shared<RecordingDriver>(log);
    // Set before the first step, because an open makes its device with the value found then.
    driver->openAnswer = GetParam().openAnswer;
    MciInterpreter mci;
    mci.registerDriver(".wav", driver);

    // A wrong answer does not end the loop, so the later steps and the log are still checked.
    for (const Step &step : GetParam().steps)
        EXPECT_EQ(mci.sendString(step.command), mci::code(step.answer)) << step.command;
    mci.shutdown();
    // Comparing the whole log also catches a command that answers an error yet reaches a device:
    // "play wave wait" must answer ExtraParameter and leave no second "play" entry.
    Log expected = GetParam().devices;
    expected.push_back("shutdown");
    EXPECT_EQ(*log, expected);
}

// The length is given because a string built from the literal alone would end at the NUL: 9
// characters of "play wave", the NUL and 5 of " wait" make 15. The command has to answer like
// "play wave", not like "play wave wait".
const std::string kNul("play wave\0 wait", 15);

// The last " alias " divides path from name: "open /m/alias x/a alias b.wav alias wave" opens
// "/m/alias x/a alias b.wav". The extension counts only in the last part of the path, so
// "/m.wav/noext" finds no driver. An open refused for its alias, its extension or an extra word
// leaves no entry, while one refused by the device leaves "open" and "close". Case names become
// test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Commands, MciInterpreterTest,
    ::testing::Values(
        Case{"TheProgramsSequence",
             {{"Stop wave", Error::AliasNotOpen},
              {"close wave", Error::AliasNotOpen},
              {"open /music/a.wav alias wave", Error::None},
              {"play wave", Error::None},
              {"Stop wave", Error::None},
              {"close wave", Error::None},
              {"play wave", Error::AliasNotOpen}},
             {"open /music/a.wav", "play /music/a.wav", "stop /music/a.wav", "close /music/a.wav"}},
        Case{"BlanksStayInThePath",
             {{"open /my music/a  b .wav alias wave", Error::None}, {"play wave", Error::None}},
             {"open /my music/a  b .wav", "play /my music/a  b .wav", "close /my music/a  b .wav"}},
        Case{"AliasIsTakenFromTheEnd",
             {{"open /m/alias x/a alias b.wav alias wave", Error::None}, {"close wave", Error::None}},
             {"open /m/alias x/a alias b.wav", "close /m/alias x/a alias b.wav"}},
        Case{"KeywordsAndQuotesInThePathDoNothing",
             {{"open /m/\"wait\" notify 'x' type waveaudio.wav alias wave", Error::None},
              {"play wave", Error::None}},
             {"open /m/\"wait\" notify 'x' type waveaudio.wav", "play /m/\"wait\" notify 'x' type waveaudio.wav",
              "close /m/\"wait\" notify 'x' type waveaudio.wav"}},
        Case{"BytesThatAreNotUtf8",
             {{"open /m/caf\xe9 \xff\xfe.wav alias wave", Error::None}},
             {"open /m/caf\xe9 \xff\xfe.wav", "close /m/caf\xe9 \xff\xfe.wav"}},
        Case{"VerbsKeywordAndAliasInAnyCase",
             {{"OPEN /m/A.WAV ALIAS Wave", Error::None},
              {"Play WAVE", Error::None},
              {"sTOP wave", Error::None},
              {"Close wAvE", Error::None}},
             {"open /m/A.WAV", "play /m/A.WAV", "stop /m/A.WAV", "close /m/A.WAV"}},
        Case{"PlayAfterAFailedOpen",
             {{"open /m/bad.wav alias wave", Error::InvalidFile}, {"play wave", Error::AliasNotOpen}},
             {"open /m/bad.wav", "close /m/bad.wav"},
             mci::code(Error::InvalidFile)},
        Case{"NoDeviceForTheExtension",
             {{"open /m/a.mp3 alias wave", Error::NoDeviceForType},
              {"open /m/noext alias wave", Error::NoDeviceForType},
              {"open /m.wav/noext alias wave", Error::NoDeviceForType},
              {"open /m/a.wav/ alias wave", Error::NoDeviceForType},
              {"play wave", Error::AliasNotOpen}},
             {}},
        Case{"AliasAlreadyInUse",
             {{"open /m/a.wav alias wave", Error::None},
              {"open /m/b.wav alias WAVE", Error::AliasInUse},
              {"play wave", Error::None},
              {"close wave", Error::None},
              {"open /m/b.wav alias wave", Error::None}},
             {"open /m/a.wav", "play /m/a.wav", "close /m/a.wav", "open /m/b.wav", "close /m/b.wav"}},
        Case{"UnknownVerbs",
             {{"", Error::UnrecognizedCommand},
              {"   ", Error::UnrecognizedCommand},
              {"pause wave", Error::UnrecognizedCommand},
              {"seek wave to start", Error::UnrecognizedCommand},
              {"playwave", Error::UnrecognizedCommand}},
             {}},
        Case{"ExtraWordsDoNothing",
             {{"open /m/a.wav alias wave", Error::None},
              {"play wave wait", Error::ExtraParameter},
              {"play wave notify", Error::ExtraParameter},
              {"stop wave now", Error::ExtraParameter},
              {"close wave all", Error::ExtraParameter},
              {"open /m/b.wav alias other wait", Error::ExtraParameter},
              {kNul, Error::None}},
             {"open /m/a.wav", "play /m/a.wav", "close /m/a.wav"}},
        Case{"MissingParts",
             {{"play", Error::MissingParameter},
              {"close  ", Error::MissingParameter},
              {"open", Error::MissingParameter},
              {"open /m/a.wav", Error::MissingParameter},
              {"open /m/a.wav alias", Error::MissingParameter},
              {"open alias wave", Error::MissingParameter}},
             {}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(MciInterpreterShutdown, ClosesEveryDeviceAndEndsEachDriverOnce)
{
    auto log = std::make_shared<Log>();
    auto driver = std::make_shared<RecordingDriver>(log);
    MciInterpreter mci;
    mci.registerDriver(".wav", driver);
    // The same driver under a second extension: ending it once per registration would log
    // "shutdown" twice.
    mci.registerDriver(".WAVE", driver);
    ASSERT_EQ(mci.sendString("open /m/a.wav alias one"), 0u);
    ASSERT_EQ(mci.sendString("open /m/b.wave alias two"), 0u);

    mci.shutdown();
    // Two opens, two closes and one shutdown. This has to stop the test on failure, since the sort
    // below reaches up to the fifth entry.
    ASSERT_EQ(log->size(), 5u);
    std::sort(log->begin() + 2, log->begin() + 4); // the closing order is not ours to promise
    EXPECT_EQ(*log, (Log{"open /m/a.wav", "open /m/b.wave", "close /m/a.wav", "close /m/b.wave", "shutdown"}));
    // The shutdown forgets the aliases as well as the devices.
    EXPECT_EQ(mci.sendString("play one"), mci::code(Error::AliasNotOpen));

    log->clear();
    EXPECT_EQ(mci.sendString("open /m/c.wav alias one"), 0u); // still usable
    // Compared while the interpreter is still alive, so the device just opened has not logged its
    // close.
    EXPECT_EQ(*log, Log{"open /m/c.wav"});
}

// Three calls leave one entry: an extension without a driver, or an empty one, is passed over
// silently.
TEST(MciInterpreterPrepare, ReachesTheDriverOfTheExtensionOnly)
{
    auto log = std::make_shared<Log>();
    MciInterpreter mci;
    mci.registerDriver(".wav", std::make_shared<RecordingDriver>(log));
    mci.prepare(".WAV"); // extensions match in any case
    mci.prepare(".mid");
    mci.prepare("");
    EXPECT_EQ(*log, Log{"prepare"});
}

} // namespace
} // namespace pulsoro
